// The Colonnade web page: a client of the program's WebSocket API for every control centre of
// the site. It shows what the program reports (each centre's link, lines, cabinets and groups,
// the standing alarms and the latest events) and asks before every action; an action shows
// "sent" until the program says what the cabinets did. A show of the show folder can be sent
// to a centre by its name.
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
// What the program reported last, by centre name in the site's order: each centre's link, its
// lines by letter (each with cabinets and groups), its standing alarms by source and its
// latest events.
let centres = new Map();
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

const LINK_WORDS = { up: "Control centre connected", connecting: "Connecting to the control centre",
  lost: "Control centre link lost", failed: "Control centre link failed",
  offline: "Not connected to the control centre",
  unreachable: "Colonnade is not reachable: what shows here is from before" };

function linkText(link) {
  return (LINK_WORDS[link.state] || link.state) + (link.address ? " (" + link.address + ")" : "")
    + (link.reason ? ": " + link.reason : "");
}

// The line under the bar: the link of the only centre, or of a site the first centre whose
// link is not up (every centre's own shows at its head).
function showLink(link) {
  const p = document.getElementById("link");
  const several = centres.size > 1;
  let shown = link;
  if (!shown) {
    const down = [...centres.values()].find((c) => c.link.state !== "up");
    shown = down ? Object.assign({ centre: down.name }, down.link)
      : { state: "up", text: several ? "Every control centre connected (" + centres.size + ")" : "" };
    if (!down && !several && centres.size)
      shown = centres.values().next().value.link;
  }
  p.textContent = shown.text || ((several && shown.centre ? shown.centre + ": " : "") + linkText(shown));
  p.className = "link" + (shown.state === "up" ? "" : " bad");
}

function connect() {
  const host = location.hostname.includes(":") ? "[" + location.hostname + "]" : location.hostname;
  socket = new WebSocket("ws://" + host + ":" + socketPort + "/?token=" + encodeURIComponent(token));
  socket.onopen = () => {
    retries = 0;
    showConnection("Connected", true);
    showReachable(true);
    send({ type: "subscribe", centre: "*", topics: ["cabinets", "lines", "groups", "link", "events"] });
    askState();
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

// The state of every centre of the site.
function askState() {
  send({ type: "state", centre: "*", id: nextId++ });
}

function send(message) {
  if (!socket || socket.readyState !== WebSocket.OPEN)
    return false;
  socket.send(JSON.stringify(message));
  return true;
}

// A centre as the page keeps it, from its part of the site's state.
function centreOf(state, index) {
  const lines = new Map();
  for (const l of state.lines || []) {
    const cabinets = new Map((l.cabinets || []).map((c) => [c.cabinet, c]));
    const groups = new Map((l.groups || []).map((g) => [g.group, g]));
    lines.set(l.line, { line: l.line, muted: l.muted, cabinets, groups });
  }
  const alarms = new Map((state.alarms || []).map((a) => [alarmSource(a), a]));
  return { name: state.centre, index, link: state.link || { state: "offline" }, lines, alarms,
    events: state.events || [] };
}

// What an alarm is about: a later event of the same cabinet (or link) and kind ends it.
function alarmSource(e) {
  return e.cabinet + "/" + e.kind;
}

// The centre a change names; the first when it names none.
function centreNamed(name) {
  return name === undefined ? centres.values().next().value : centres.get(name);
}

function take(m) {
  if (m.type === "site") {
    centres = new Map((m.centres || []).map((c, i) => [c.centre, centreOf(c, i)]));
    showLink();
    drawAll();
    return;
  }
  if (m.type === "answer") {
    answered(m);
    return;
  }
  const c = centreNamed(m.centre);
  if (!c)
    return;
  switch (m.type) {
  case "cabinet": {
    const l = c.lines.get(m.line);
    if (!l)
      return;
    l.cabinets.set(m.cabinet, m);
    if (m.group && !l.groups.has(m.group))
      askState(); // a group the page does not know yet
    draw();
    break;
  }
  case "line": {
    const l = c.lines.get(m.line);
    if (!l)
      return;
    l.muted = m.muted;
    if (m.count !== l.cabinets.size)
      askState();
    draw();
    break;
  }
  case "group": {
    const l = c.lines.get(m.line);
    if (!l)
      return;
    l.groups.set(m.group, m);
    draw();
    break;
  }
  case "link":
    c.link = m;
    showLink(centres.size > 1 ? undefined : m);
    askState(); // the lamps follow the link
    break;
  case "event":
    c.events.push(m);
    c.events.splice(0, Math.max(0, c.events.length - MAX_EVENTS));
    if (m.severity === "alarm")
      c.alarms.set(alarmSource(m), m);
    else
      c.alarms.delete(alarmSource(m));
    showEvents();
    showAlarms();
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
  if (p.show && m.cabinets)
    showCabinets(m.cabinets);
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

// The keys of a centre's controls and their elements: the first centre's as they always
// were ("A-2"), another's after its place in the site ("c1-A-2").
function keyOf(centre, rest) {
  return (centre.index ? "c" + centre.index + "-" : "") + rest;
}

// "line A" of the only centre, "Delay 1 line A" of a site.
function lineWords(centre, line) {
  return (centres.size > 1 ? centre.name + " " : "") + "line " + line;
}

function muteCabinet(centre, line, c) {
  const mute = !c.muted;
  ask((mute ? "Mute " : "Unmute ") + lineWords(centre, line) + " cabinet " + c.cabinet + " (" + cabinetName(c) + ")?",
    mute ? "Mute" : "Unmute",
    () => act(keyOf(centre, line + "-" + c.cabinet),
      { type: "mute", centre: centre.name, line, cabinet: c.cabinet, mute }));
}

function muteLine(centre, l) {
  const mute = !l.muted;
  ask((mute ? "Mute" : "Unmute") + " every cabinet of " + lineWords(centre, l.line) + "?",
    mute ? "Mute line" : "Unmute line",
    () => act(keyOf(centre, l.line), { type: "mute", centre: centre.name, line: l.line, mute, confirm: true }));
}

function stepGain(centre, line, g, step) {
  const from = g.target !== undefined && g.target !== null ? g.target : g.db;
  const db = Math.max(MIN_DB, Math.min(MAX_DB, from + step));
  if (db === from)
    return;
  const p = act(keyOf(centre, line + "-" + g.group), { type: "gain", centre: centre.name, line, group: g.group, db });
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

function drawCabinet(centre, line, c) {
  const key = keyOf(centre, line + "-" + c.cabinet);
  const facts = el("div", { className: "facts" },
    el("span", { className: "tag", textContent: c.group ? "Group " + c.group : "no group" }),
    el("span", { className: "tag " + (c.online ? "online" : "offline"), textContent: c.online ? "online" : "offline" }),
    el("span", { textContent: c.temperature !== undefined ? c.temperature + " °C" : "", hidden: c.temperature === undefined }),
    el("span", { className: "tag muted", textContent: "muted", hidden: !c.muted }));
  if (c.lamps)
    facts.append(lamp("status", c.lamps.status), lamp("signal", c.lamps.signal), lamp("limit", c.lamps.limit));
  const button = el("button", { id: "mute-" + key, type: "button",
    className: "act" + (c.muted ? " unmute" : ""), textContent: c.muted ? "Unmute" : "Mute" });
  button.onclick = () => muteCabinet(centre, line, c);
  return el("li", { id: "cab-" + key, className: "cabinet" },
    el("div", { className: "cab-main" },
      el("span", { className: "cab-id", textContent: c.cabinet }),
      el("span", { className: "cab-name", textContent: cabinetName(c) }), facts),
    actions(key, [button]));
}

function drawGroup(centre, line, g) {
  const key = keyOf(centre, line + "-" + g.group);
  const down = el("button", { id: "gain-" + key + "-down", type: "button", className: "plain",
    textContent: "−" + GAIN_STEP_DB + " dB", ariaLabel: "Group " + g.group + " gain down " + GAIN_STEP_DB + " dB" });
  const up = el("button", { id: "gain-" + key + "-up", type: "button", className: "plain",
    textContent: "+" + GAIN_STEP_DB + " dB", ariaLabel: "Group " + g.group + " gain up " + GAIN_STEP_DB + " dB" });
  down.onclick = () => stepGain(centre, line, g, -GAIN_STEP_DB);
  up.onclick = () => stepGain(centre, line, g, GAIN_STEP_DB);
  return el("li", { id: "group-" + key, className: "group" },
    el("span", { className: "group-name", textContent: "Group " + g.group }),
    actions(key, [el("span", { id: "db-" + key, className: "db", textContent: g.db + " dB" }), down, up]));
}

function drawLine(centre, l) {
  const key = keyOf(centre, l.line);
  const button = el("button", { id: "mute-" + key, type: "button",
    className: "act" + (l.muted ? " unmute" : ""), textContent: l.muted ? "Unmute line" : "Mute line" });
  button.onclick = () => muteLine(centre, l);
  const cabinets = [...l.cabinets.values()].sort((a, b) => b.cabinet - a.cabinet); // top first
  return el("article", { id: "line-" + key, className: "line" },
    el("div", { className: "line-head" },
      el("h2", { textContent: "Line " + l.line }),
      el("span", { className: "tag muted", textContent: "muted", hidden: !l.muted }),
      actions(key, [button])),
    el("ul", { className: "groups" }, ...[...l.groups.values()].map((g) => drawGroup(centre, l.line, g))),
    el("ul", { className: "cabinets" }, ...cabinets.map((c) => drawCabinet(centre, l.line, c))));
}

// A centre's lines under its name and link state; the only centre's lines alone, as before
// sites.
function drawCentre(centre) {
  const shown = [...centre.lines.values()].filter((l) => l.cabinets.size > 0);
  const head = el("div", { className: "centre-head", hidden: centres.size < 2 },
    el("h2", { textContent: centre.name }),
    el("span", { id: "link-" + centre.index, className: "tag link-state" + (centre.link.state === "up" ? "" : " down"),
      role: "status", textContent: linkText(centre.link) }));
  const body = el("div", { className: "lines" }, ...shown.map((l) => drawLine(centre, l)));
  if (!shown.length)
    body.append(el("p", { textContent: "No cabinets on the panel." }));
  return el("section", { id: "centre-" + centre.index, className: "centre", ariaLabel: centre.name }, head, body);
}

function draw() {
  const next = el("section", { id: "lines", className: "centres", ariaLabel: "Lines" },
    ...[...centres.values()].map(drawCentre));
  patch(document.getElementById("lines"), next);
  drawShowCentres();
  showReachable(socket !== null && socket.readyState === WebSocket.OPEN);
}

function drawAll() {
  draw();
  showEvents();
  showAlarms();
}

// "Delay 1: " before what happened at a centre of a site.
function centrePrefix(e) {
  return centres.size > 1 && e.centre ? e.centre + ": " : "";
}

function eventItem(e) {
  const time = (e.time || "").slice(11, 19);
  return el("li", { className: e.severity || "info" },
    el("time", { dateTime: e.time || "", textContent: time }),
    centrePrefix(e) + (e.cabinet && e.cabinet !== "-" ? e.cabinet + ": " : "") + (e.words || ""));
}

// The latest events of every centre, newest first.
function showEvents() {
  const all = [...centres.values()].flatMap((c) => c.events);
  all.sort((a, b) => (a.time < b.time ? 1 : a.time > b.time ? -1 : 0));
  document.getElementById("events").replaceChildren(...all.slice(0, MAX_EVENTS).map(eventItem));
}

// The alarms that stand at every centre, newest first, each with its date and time.
function showAlarms() {
  const all = [...centres.values()].flatMap((c) => [...c.alarms.values()]);
  all.sort((a, b) => (a.time < b.time ? 1 : a.time > b.time ? -1 : 0));
  const list = document.getElementById("alarms");
  list.replaceChildren(...all.map((a) => {
    const item = eventItem(a);
    item.firstChild.textContent = (a.time || "").slice(0, 10) + " " + (a.time || "").slice(11, 19);
    return item;
  }));
  document.getElementById("noAlarm").hidden = all.length > 0;
  // In the bar, so that an alarm below the lines is seen at once.
  const count = document.getElementById("alarmCount");
  count.textContent = all.length === 1 ? "1 alarm" : all.length + " alarms";
  count.title = count.textContent + " standing: see the list below the lines";
  count.hidden = all.length === 0;
}

// The centres a show can be sent to; the choice shows in a site alone.
function drawShowCentres() {
  const choice = document.getElementById("showCentre");
  const names = [...centres.keys()];
  if ([...choice.options].map((o) => o.value).join("\n") !== names.join("\n"))
    choice.replaceChildren(...names.map((n) => el("option", { value: n, textContent: n })));
  document.getElementById("showCentreField").hidden = names.length < 2;
}

// Sends a show of the program's show folder by its name, after asking; its outcome shows with
// every cabinet that did not take it.
function sendShow(event) {
  event.preventDefault();
  const name = document.getElementById("showName").value.trim();
  if (!name)
    return;
  const centre = document.getElementById("showCentre").value || undefined;
  const where = centres.size > 1 && centre ? " to " + centre : "";
  ask("Send the show " + name + where + "? Only what differs from the cabinets is sent.", "Send show", () => {
    document.getElementById("showCabinets").replaceChildren();
    const p = act("show", { type: "send_show", name, centre, confirm: true });
    if (p)
      p.show = true;
  });
}

function showCabinets(cabinets) {
  document.getElementById("showCabinets").replaceChildren(...cabinets
    .filter((c) => c.outcome !== "verified" && c.outcome !== "unchanged")
    .map((c) => el("li", { textContent: "Line " + c.line + " cabinet " + c.cabinet + ": " + c.outcome
      + (c.fields ? " (" + c.fields.join(", ") + ")" : "") + (c.reason ? ": " + c.reason : "") })));
}

document.getElementById("showForm").addEventListener("submit", sendShow);
document.addEventListener("keydown", (e) => {
  if (e.key === "Escape")
    document.getElementById("confirmNo").click();
});
connect();
