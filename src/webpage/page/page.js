// The Colonnade web page: a client of the program's WebSocket API. It shows what the program
// reports (lines, cabinets, groups, events and alarms) and asks before every action; an
// action shows "sent" until the program says what the cabinets did.
"use strict";

const MAX_EVENTS = 30;
const GAIN_STEP_DB = 1; // the cabinets' output gain moves in whole dB
const MIN_DB = -60, MAX_DB = 0;
const RETRY_MS = [1000, 2000, 4000, 5000];
const POLICY_VIOLATED = 1008; // the program's close code for a wrong or changed token
// The outcomes that end an action ("sent" and "unchanged" wait for the cabinets' answer);
// "superseded": a later request of the same setting went instead, neither success nor failure.
const FINAL = { confirmed: "good", verified: "good", differs: "bad", "no answer": "bad", refused: "bad",
  superseded: "neutral" };

const token = new URLSearchParams(location.search).get("token") || "";
const socketPort = document.body.dataset.socketPort;
let socket = null, retries = 0, nextId = 1;
// What the program reported last: lines by letter, each with cabinets and groups.
let lines = new Map();
// Actions waiting for their outcome, by id: where their status shows.
const pending = new Map();
// What an action on a cabinet, line or group last became, by its key, kept across redraws.
const outcomes = new Map();
// The latest action's id on each key: an older one that was superseded does not show.
const latest = new Map();

function el(tag, props, ...children) {
  const e = document.createElement(tag);
  Object.assign(e, props || {});
  for (const c of children)
    if (c !== null && c !== undefined)
      e.append(c);
  return e;
}

function showConnection(text, up) {
  const c = document.getElementById("connection");
  c.textContent = text;
  c.className = "connection " + (up ? "up" : "lost");
}

// Whether the program answers: while it does not, what the page shows is from before, greyed,
// and nothing can be tapped.
function showReachable(reachable) {
  document.body.classList.toggle("unreachable", !reachable);
  for (const b of document.querySelectorAll("main button"))
    b.disabled = !reachable;
  if (!reachable)
    showLink({ state: "unreachable" });
}

function showLink(link) {
  const p = document.getElementById("link");
  const words = { up: "Control centre connected", connecting: "Connecting to the control centre",
    lost: "Control centre link lost", failed: "Control centre link failed",
    offline: "Not connected to the control centre",
    unreachable: "Colonnade is not reachable: what shows here is from before" };
  p.textContent = (words[link.state] || link.state) + (link.address ? " (" + link.address + ")" : "")
    + (link.reason ? ": " + link.reason : "");
  p.className = "link" + (link.state === "up" ? "" : " bad");
}

function connect() {
  const host = location.hostname.includes(":") ? "[" + location.hostname + "]" : location.hostname;
  socket = new WebSocket("ws://" + host + ":" + socketPort + "/?token=" + encodeURIComponent(token));
  socket.onopen = () => {
    retries = 0;
    showConnection("Connected", true);
    showReachable(true);
    send({ type: "subscribe", topics: ["cabinets", "lines", "groups", "link", "events"] });
    send({ type: "state", id: nextId++ });
  };
  socket.onmessage = (m) => {
    let message;
    try { message = JSON.parse(m.data); } catch (e) { return; }
    take(message);
  };
  socket.onclose = (closed) => {
    socket = null;
    showReachable(false);
    for (const p of pending.values())
      setOutcome(p.key, "no answer", "the connection was lost before an answer");
    pending.clear();
    if (closed.code === POLICY_VIOLATED && /token/.test(closed.reason)) {
      showConnection("The token was refused: open the address Colonnade shows now", false);
      return;
    }
    const wait = RETRY_MS[Math.min(retries++, RETRY_MS.length - 1)];
    showConnection("Connection lost, trying again in " + wait / 1000 + " s", false);
    setTimeout(connect, wait);
  };
}

function send(message) {
  if (!socket || socket.readyState !== WebSocket.OPEN)
    return false;
  socket.send(JSON.stringify(message));
  return true;
}

function take(m) {
  switch (m.type) {
  case "state":
    lines = new Map();
    for (const l of m.lines || []) {
      const cabinets = new Map((l.cabinets || []).map((c) => [c.cabinet, c]));
      const groups = new Map((l.groups || []).map((g) => [g.group, g]));
      lines.set(l.line, { line: l.line, muted: l.muted, cabinets, groups });
    }
    if (m.link)
      showLink(m.link);
    showEvents(m.events || []);
    draw();
    break;
  case "cabinet": {
    const l = lines.get(m.line);
    if (!l)
      return;
    l.cabinets.set(m.cabinet, m);
    if (m.group && !l.groups.has(m.group))
      send({ type: "state", id: nextId++ }); // a group the page does not know yet
    draw();
    break;
  }
  case "line": {
    const l = lines.get(m.line);
    if (!l)
      return;
    l.muted = m.muted;
    if (m.count !== l.cabinets.size)
      send({ type: "state", id: nextId++ });
    draw();
    break;
  }
  case "group": {
    const l = lines.get(m.line);
    if (!l)
      return;
    l.groups.set(m.group, m);
    draw();
    break;
  }
  case "link":
    showLink(m);
    send({ type: "state", id: nextId++ }); // the lamps follow the link
    break;
  case "event":
    addEvent(m);
    break;
  case "answer":
    answered(m);
    break;
  }
}

function answered(m) {
  const p = pending.get(m.id);
  if (!p)
    return;
  if (m.outcome === "superseded" && latest.get(p.key) !== m.id) {
    pending.delete(m.id);
    return;
  }
  setOutcome(p.key, m.outcome, m.detail || "");
  if (FINAL[m.outcome]) {
    pending.delete(m.id);
    if (p.group)
      p.group.target = null;
  }
}

function setOutcome(key, outcome, detail) {
  outcomes.set(key, { outcome, detail });
  showOutcome(key);
}

function showOutcome(key) {
  const chip = document.getElementById("status-" + key);
  if (!chip)
    return;
  const [nextChip, nextDetail] = outcomeSpans(key);
  patch(chip, nextChip);
  patch(document.getElementById("detail-" + key), nextDetail);
}

function act(key, message) {
  message.id = nextId++;
  if (!send(message)) {
    setOutcome(key, "refused", "not connected to the program");
    return null;
  }
  const p = { key };
  pending.set(message.id, p);
  latest.set(key, message.id);
  setOutcome(key, "sent", "");
  return p;
}

// Asks on the page, then acts.
function ask(question, yes, then) {
  const box = document.getElementById("confirm");
  const yesButton = document.getElementById("confirmYes");
  const noButton = document.getElementById("confirmNo");
  document.getElementById("confirmText").textContent = question;
  yesButton.textContent = yes;
  const close = () => { box.hidden = true; yesButton.onclick = null; noButton.onclick = null; };
  yesButton.onclick = () => { close(); then(); };
  noButton.onclick = close;
  box.hidden = false;
  yesButton.focus();
}

function cabinetName(c) {
  return c.name || "cabinet " + c.cabinet;
}

function muteCabinet(line, c) {
  const mute = !c.muted;
  ask((mute ? "Mute " : "Unmute ") + "line " + line + " cabinet " + c.cabinet + " (" + cabinetName(c) + ")?",
    mute ? "Mute" : "Unmute",
    () => act(line + "-" + c.cabinet, { type: "mute", line, cabinet: c.cabinet, mute }));
}

function muteLine(l) {
  const mute = !l.muted;
  ask((mute ? "Mute" : "Unmute") + " every cabinet of line " + l.line + "?",
    mute ? "Mute line" : "Unmute line",
    () => act(l.line, { type: "mute", line: l.line, mute, confirm: true }));
}

function stepGain(line, g, step) {
  const from = g.target !== undefined && g.target !== null ? g.target : g.db;
  const db = Math.max(MIN_DB, Math.min(MAX_DB, from + step));
  if (db === from)
    return;
  const p = act(line + "-" + g.group, { type: "gain", line, group: g.group, db });
  if (p) {
    g.target = db;
    p.group = g;
  }
}

function lamp(name, colour) {
  return el("span", { className: "lamp " + colour, title: name + ": " + colour, textContent: name });
}

// The outcome of the latest action on `key` and its detail: "sent" until the cabinets' answer.
function outcomeSpans(key) {
  const o = outcomes.get(key) || { outcome: "", detail: "" };
  return [el("span", { id: "status-" + key, className: "chip " + (FINAL[o.outcome] || "sent"), role: "status",
    textContent: o.outcome }),
  el("span", { id: "detail-" + key, className: "detail", textContent: FINAL[o.outcome] ? o.detail : "" })];
}

function actions(key, buttons) {
  return el("div", { className: "actions" }, ...outcomeSpans(key), ...buttons);
}

// Makes `old` show what `next` shows, keeping the nodes that stay, so that a button under a
// finger is not replaced while the page follows the program's reports. The drawing keeps its
// shape (a part not shown is hidden, not left out), so that children pair up by position.
function patch(old, next) {
  if (old.nodeName !== next.nodeName || old.id !== next.id) {
    old.replaceWith(next);
    return;
  }
  if (old.nodeType === Node.TEXT_NODE) {
    if (old.data !== next.data)
      old.data = next.data;
    return;
  }
  for (const a of [...old.attributes])
    if (!next.hasAttribute(a.name))
      old.removeAttribute(a.name);
  for (const a of next.attributes)
    if (old.getAttribute(a.name) !== a.value)
      old.setAttribute(a.name, a.value);
  old.onclick = next.onclick;
  const was = [...old.childNodes], now = [...next.childNodes];
  now.forEach((n, i) => (i < was.length ? patch(was[i], n) : old.append(n)));
  was.slice(now.length).forEach((n) => n.remove());
}

function drawCabinet(line, c) {
  const key = line + "-" + c.cabinet;
  const facts = el("div", { className: "facts" },
    el("span", { className: "tag", textContent: c.group ? "Group " + c.group : "no group" }),
    el("span", { className: "tag " + (c.online ? "online" : "offline"), textContent: c.online ? "online" : "offline" }),
    el("span", { textContent: c.temperature !== undefined ? c.temperature + " °C" : "", hidden: c.temperature === undefined }),
    el("span", { className: "tag muted", textContent: "muted", hidden: !c.muted }));
  if (c.lamps)
    facts.append(lamp("status", c.lamps.status), lamp("signal", c.lamps.signal), lamp("limit", c.lamps.limit));
  const button = el("button", { id: "mute-" + key, type: "button",
    className: "act" + (c.muted ? " unmute" : ""), textContent: c.muted ? "Unmute" : "Mute" });
  button.onclick = () => muteCabinet(line, c);
  return el("li", { id: "cab-" + key, className: "cabinet" },
    el("div", { className: "cab-main" },
      el("span", { className: "cab-id", textContent: c.cabinet }),
      el("span", { className: "cab-name", textContent: cabinetName(c) }), facts),
    actions(key, [button]));
}

function drawGroup(line, g) {
  const key = line + "-" + g.group;
  const down = el("button", { id: "gain-" + key + "-down", type: "button", className: "plain",
    textContent: "−" + GAIN_STEP_DB + " dB", ariaLabel: "Group " + g.group + " gain down " + GAIN_STEP_DB + " dB" });
  const up = el("button", { id: "gain-" + key + "-up", type: "button", className: "plain",
    textContent: "+" + GAIN_STEP_DB + " dB", ariaLabel: "Group " + g.group + " gain up " + GAIN_STEP_DB + " dB" });
  down.onclick = () => stepGain(line, g, -GAIN_STEP_DB);
  up.onclick = () => stepGain(line, g, GAIN_STEP_DB);
  return el("li", { id: "group-" + key, className: "group" },
    el("span", { className: "group-name", textContent: "Group " + g.group }),
    actions(key, [el("span", { id: "db-" + key, className: "db", textContent: g.db + " dB" }), down, up]));
}

function drawLine(l) {
  const button = el("button", { id: "mute-" + l.line, type: "button",
    className: "act" + (l.muted ? " unmute" : ""), textContent: l.muted ? "Unmute line" : "Mute line" });
  button.onclick = () => muteLine(l);
  const cabinets = [...l.cabinets.values()].sort((a, b) => b.cabinet - a.cabinet); // top first
  return el("article", { id: "line-" + l.line, className: "line" },
    el("div", { className: "line-head" },
      el("h2", { textContent: "Line " + l.line }),
      el("span", { className: "tag muted", textContent: "muted", hidden: !l.muted }),
      actions(l.line, [button])),
    el("ul", { className: "groups" }, ...[...l.groups.values()].map((g) => drawGroup(l.line, g))),
    el("ul", { className: "cabinets" }, ...cabinets.map((c) => drawCabinet(l.line, c))));
}

function draw() {
  const shown = [...lines.values()].filter((l) => l.cabinets.size > 0);
  const next = el("section", { id: "lines", className: "lines", ariaLabel: "Lines" }, ...shown.map(drawLine));
  if (!shown.length)
    next.append(el("p", { textContent: "No cabinets on the panel." }));
  patch(document.getElementById("lines"), next);
  showReachable(socket !== null && socket.readyState === WebSocket.OPEN);
}

function eventItem(e) {
  const time = (e.time || "").slice(11, 19);
  return el("li", { className: e.severity || "info" },
    el("time", { textContent: time }),
    (e.cabinet && e.cabinet !== "-" ? e.cabinet + ": " : "") + (e.words || ""));
}

function showEvents(events) {
  const list = document.getElementById("events");
  list.replaceChildren(...events.slice(-MAX_EVENTS).reverse().map(eventItem));
}

function addEvent(e) {
  const list = document.getElementById("events");
  list.prepend(eventItem(e));
  while (list.children.length > MAX_EVENTS)
    list.lastChild.remove();
}

document.addEventListener("keydown", (e) => {
  if (e.key === "Escape")
    document.getElementById("confirmNo").click();
});
connect();
