#!/usr/bin/python3
"""The program's web page for a phone or tablet, in headless Chromium, against colonnade-rig.

The program runs as a user would start it (connected to the rig, the panel laid out, the
remote control on with a kept token); the rig prints every frame it receives, which is where
the tests read what reached the cabinets."""

import argparse
import http.client
import os
import re
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

ARGS = None
WAIT_S = 60  # a ceiling for sentinels on a busy machine, never a measured time

CMD_GAIN, CMD_PANEL_MUTE, CMD_LINE_MUTE, CMD_SNAPSHOT = 1, 30, 37, 11

# The chip texts each action shows, as the page wrote them.
RECORD_CHIPS = """
window.seen = window.seen || {};
if (!window.chipWatcher) {
  window.chipWatcher = new MutationObserver(() => {
    for (const chip of document.querySelectorAll('[id^="status-"]')) {
      const list = window.seen[chip.id] = window.seen[chip.id] || [];
      if (chip.textContent && list[list.length - 1] !== chip.textContent)
        list.push(chip.textContent);
    }
  });
  window.chipWatcher.observe(document.body, {subtree: true, childList: true, characterData: true});
}
"""

# Every visible text's contrast with the colour behind it (the first opaque background up the
# tree), as WCAG computes it; the lowest few, with their texts.
LOWEST_CONTRASTS = """
function rgb(text) { return text.match(/[\\d.]+/g).map(Number); }
function luminance(c) {
  const [r, g, b] = c.slice(0, 3).map((v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function behind(e) {
  for (; e; e = e.parentElement) {
    const c = rgb(getComputedStyle(e).backgroundColor);
    if (c.length < 4 || c[3] === 1) return c;
  }
  return [255, 255, 255];
}
const found = [];
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let n = walker.nextNode(); n; n = walker.nextNode()) {
  const e = n.parentElement;
  if (!n.textContent.trim() || !e.getClientRects().length || e.closest('[hidden]')) continue;
  const a = luminance(rgb(getComputedStyle(e).color)), b = luminance(behind(e));
  found.push([(Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05), n.textContent.trim().slice(0, 40)]);
}
found.sort((x, y) => x[0] - y[0]);
return found.slice(0, 5);
"""

# What a thumb cannot use or the screen cannot hold: buttons under 44 x 44 CSS pixels and the
# page's width beyond the viewport.
LAYOUT_FAULTS = """
const faults = [];
if (document.documentElement.scrollWidth > window.innerWidth)
  faults.push('page wider than the screen: ' + document.documentElement.scrollWidth + ' > ' + window.innerWidth);
for (const b of document.querySelectorAll('button')) {
  const r = b.getBoundingClientRect();
  if (r.width && (r.width < 44 || r.height < 44)) faults.push(b.id + ' is ' + r.width + ' x ' + r.height);
  if (r.right > window.innerWidth + 0.5) faults.push(b.id + ' reaches past the right edge');
}
return faults;
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Rig:
    """colonnade-rig on 127.0.0.1, every received frame printed to its log: the demo
    installation, or the one of `installation` (a JSON file)."""

    def __init__(self, work, delay_ms, name="rig", installation=None):
        self.log_path = os.path.join(work, name + ".log")
        self.panel = os.path.join(work, name + ".LPan")
        log = open(self.log_path, "w")
        # Line B's group cabinets take gains but never echo them: a gain there cannot be
        # verified.
        own = ["--installation", installation] if installation else [
            "--swallow-setting-echoes", "2/0,2/1,2/2,2/3"]
        self.process = subprocess.Popen(
            [ARGS.rig, "--host", "127.0.0.1", "--port", "0", "--discovery-port", "0",
             "--meters-hz", "0", "--verbose", "--write-panel", self.panel,
             "--delay-ms", str(delay_ms)] + own,
            stdout=subprocess.PIPE, stderr=log, text=True)
        line = self.process.stdout.readline()
        found = re.search(r"TCP 127\.0\.0\.1:(\d+)", line)
        if not found:
            raise RuntimeError("the rig did not start: " + line)
        self.port = int(found.group(1))

    def frames_in(self, command):
        """The frames of `command` the rig received, as bytes."""
        frames = []
        with open(self.log_path) as log:
            for line in log:
                # "<ms since start> in <hex>"
                found = re.match(r"\s*\d+ in (.*)$", line)
                if found:
                    frame = bytes.fromhex(found.group(1))
                    if len(frame) > 11 and (frame[9] << 8 | frame[10]) == command:
                        frames.append(frame)
        return frames

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Served:
    """A process serving the page (its `process`, `page_port` and `token`)."""

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait()

    def address(self, token=None):
        token = self.token if token is None else token
        return f"http://127.0.0.1:{self.page_port}/" + (f"?token={token}" if token != "" else "")


class Program(Served):
    """The program, connected to the rig (or a site: the first rig's centre "Main" and the
    others' "Delay 1", "Delay 2"...), with the remote control and its page on."""

    def __init__(self, work, rig, others=()):
        self.work, self.rig, self.others = work, rig, others
        self.shows = os.path.join(work, "shows")
        os.makedirs(self.shows, exist_ok=True)
        self.token = secrets.token_hex(16)
        self.page_port, self.socket_port, self.osc_port = free_port(), free_port(), free_port()
        self.discovery_port = free_port()
        config = os.path.join(work, "config", "Colonnade")
        os.makedirs(os.path.join(config, "Colonnade"), exist_ok=True)
        with open(os.path.join(config, "Colonnade.conf"), "w") as conf:
            conf.write("[remote]\nenabled=true\nkeepToken=true\n"
                       f"webSocketPort={self.socket_port}\noscPort={self.osc_port}\n"
                       f"pagePort={self.page_port}\nshowFolder={self.shows}\n")
        token_file = os.path.join(config, "Colonnade", "remote-token")
        descriptor = os.open(token_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.write(descriptor, self.token.encode())
        os.close(descriptor)
        self.start()

    def start(self):
        tmp = os.path.join(self.work, "tmp")
        os.makedirs(tmp, exist_ok=True)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                   XDG_DATA_HOME=os.path.join(self.work, "data"), TMPDIR=tmp,
                   QT_QPA_PLATFORM="offscreen", COLONNADE_MESSAGES="stderr")
        links = ["--connect", f"127.0.0.1:{self.rig.port}"]
        if self.others:
            links = ["--centre", f"Main=127.0.0.1:{self.rig.port}"]
            for n, other in enumerate(self.others, 1):
                links += ["--centre", f"Delay {n}=127.0.0.1:{other.port}"]
        self.process = subprocess.Popen(
            [ARGS.program] + links + ["--panel", self.rig.panel,
             "--discovery-target", f"127.0.0.1:{self.discovery_port}"],
            env=env, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(self.work, "program.log"), "a"))
        wait_for_port(self.process, self.page_port, "the program ended: see program.log")



class ServiceProcess(Served):
    """colonnade-service with no display, its configuration file naming a centre for each rig
    ("Main", "Delay"...), the remote control and its page on with a kept token."""

    def __init__(self, work, rigs):
        self.work = work
        state = os.path.join(work, "state")
        os.makedirs(state, exist_ok=True)
        self.token = secrets.token_hex(16)
        self.page_port, self.socket_port, self.osc_port = free_port(), free_port(), free_port()
        self.config = os.path.join(work, "service.conf")
        with open(self.config, "w") as conf:
            conf.write(f"state-folder = {state}\nwebsocket-port = {self.socket_port}\n"
                       f"page-port = {self.page_port}\nosc-port = {self.osc_port}\n")
            for name, rig in zip(("Main", "Delay"), rigs):
                conf.write(f"centre = {name}=127.0.0.1:{rig.port}\n")
        descriptor = os.open(os.path.join(state, "remote-token"),
                             os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.write(descriptor, self.token.encode())
        os.close(descriptor)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "STATE_DIRECTORY",
                            "RUNTIME_DIRECTORY")}
        env["HOME"] = os.path.join(work, "home")  # never made: nothing may come from there
        self.process = subprocess.Popen(
            [ARGS.service, "--config", self.config], env=env, stdout=subprocess.DEVNULL,
            stderr=open(os.path.join(work, "service.log"), "a"))
        wait_for_port(self.process, self.page_port, "the service ended: see service.log")



def wait_for_port(process, port, ended):
    """The sentinel of a start: the page's port answers."""
    while True:
        if process.poll() is not None:
            raise RuntimeError(ended)
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            try:
                process.wait(timeout=0.1)
            except subprocess.TimeoutExpired:
                pass


def get(port, path, host=None):
    """One GET at the page's port: status, headers and body as the socket carried them."""
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=WAIT_S)
    connection.putrequest("GET", path, skip_host=True)
    connection.putheader("Host", host or f"127.0.0.1:{port}")
    connection.endheaders()
    response = connection.getresponse()
    result = response.status, dict(response.getheaders()), response.read().decode()
    connection.close()
    return result


def browser():
    options = Options()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--disable-gpu", "--no-first-run", "--disable-extensions",
                     "--disable-background-networking", "--disable-sync", "--hide-scrollbars",
                     "--window-size=1024,768", "--force-color-profile=srgb"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


class PageTest(unittest.TestCase):
    """What the page's tests share: the browser at the program's page and reading it."""

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        cls.program.stop()
        cls.rig.stop()

    def setUp(self):
        self.viewport(1024, 768)
        self.open()

    def viewport(self, width, height):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": 1, "mobile": width < 600})

    def open(self, token=None):
        self.driver.get(self.program.address(token))
        if token is None:
            self.wait_text("cab-A-0", "Main L bottom")
            # After the program restarts, a line is muted only once one of its cabinets
            # answered again: wait for one on every line.
            for cabinet in ("A-0", "B-1", "C-2"):
                self.wait_text("cab-" + cabinet, "online")
            self.driver.execute_script(RECORD_CHIPS)

    def wait_text(self, element_id, text):
        """Waits until the element holds `text`; its text."""
        def holds(driver):
            shown = self.text_of(element_id)
            return shown is not None and text in shown and shown
        try:
            return WebDriverWait(self.driver, WAIT_S, poll_frequency=0.05).until(holds)
        except TimeoutException:
            self.fail(f"{element_id} never showed {text!r}; it shows {self.text_of(element_id)!r}")

    def text_of(self, element_id):
        """The element's text as the page shows it now (the page redraws its lists)."""
        return self.driver.execute_script(
            "const e = document.getElementById(arguments[0]); return e ? e.innerText : null",
            element_id)

    def tap(self, element_id):
        self.driver.find_element(By.ID, element_id).click()

    def seen(self, chip):
        """Every text the chip showed, in order, since the page opened."""
        return self.driver.execute_script(f"return (window.seen || {{}})['{chip}'] || []")



class WebPage(PageTest):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(ARGS.work, ignore_errors=True)
        os.makedirs(ARGS.work)
        cls.rig = Rig(ARGS.work, ARGS.delay_ms)
        cls.program = Program(ARGS.work, cls.rig)
        cls.driver = browser()

    def test_page_lists_the_rigs_cabinets(self):
        # (cabinet, name, what else its row shows): from the rig's demo installation.
        cases = [
            ("A-0", "Main L bottom", ["Group A", "online", "40 °C"]),
            ("A-3", "Main L 3", ["Group A", "online"]),
            ("A-5", "Main L top", ["no group"]),
            ("B-1", "Main R 5", ["Group B", "online", "50 °C"]),
            ("C-2", "Sub 2", ["Group C", "online"]),
            ("C-3", "Sub 1", ["offline"]),  # never answers
        ]
        for cabinet, name, facts in cases:
            with self.subTest(cabinet=cabinet):
                self.wait_text("cab-" + cabinet, name)
                for fact in facts:
                    self.wait_text("cab-" + cabinet, fact)
        self.assertEqual(len(self.driver.find_elements(By.CSS_SELECTOR, "li.cabinet")), 16)
        self.assertFalse(self.driver.find_elements(By.ID, "line-D"))
        # Lamps: the status lamp of an answering cabinet is lime, a bad ROM's red.
        lamp = "#cab-{} .lamp[title^='status']"
        self.assertEqual(self.driver.find_element(By.CSS_SELECTOR, lamp.format("A-0"))
                         .get_attribute("title"), "status: lime")
        WebDriverWait(self.driver, WAIT_S).until(lambda d: d.find_element(
            By.CSS_SELECTOR, lamp.format("A-5")).get_attribute("title") == "status: red")
        self.wait_text("db-A-A", "0 dB")

    def test_a_mute_asks_first_then_reaches_the_rig_and_shows_confirmed(self):
        # (what is tapped, its chip, the frame's command, line and, for a cabinet, its ID)
        cases = [("mute-A-2", "status-A-2", CMD_PANEL_MUTE, 1, 2),
                 ("mute-C", "status-C", CMD_LINE_MUTE, 3, None)]
        for button, chip, command, line, cabinet in cases:
            with self.subTest(button=button):
                def frames():
                    return [f for f in self.rig.frames_in(command)
                            if f[7] >> 4 == line and (cabinet is None or f[8] == cabinet)]
                before = len(frames())
                # Asked on the page; Cancel sends nothing.
                self.tap(button)
                question = self.driver.find_element(By.ID, "confirmText").text
                self.assertTrue(question.startswith("Mute"), question)
                self.tap("confirmNo")
                self.assertFalse(self.driver.find_element(By.ID, "confirm").is_displayed())
                for muted, audio_on in ((True, 0), (False, 1)):
                    shown = len(self.seen(chip))
                    self.tap(button)
                    self.tap("confirmYes")
                    self.wait_text(chip, "confirmed")
                    sent = frames()[before:]
                    # One frame for the confirmed tap only: the cancelled one sent nothing.
                    self.assertEqual(len(sent), 1, [f.hex() for f in sent])
                    self.assertEqual(sent[0][11], audio_on)
                    self.assertEqual(self.seen(chip)[shown:], ["sent", "confirmed"])
                    self.wait_text(button, "Unmute" if muted else "Mute")
                    before += 1

    def test_a_group_gain_step_reaches_the_rig_and_shows_verified(self):
        self.wait_text("db-A-A", "0 dB")
        for button, shown, step in (("gain-A-A-down", "-1 dB", 60), ("gain-A-A-up", "0 dB", 61)):
            with self.subTest(button=button):
                before = len(self.rig.frames_in(CMD_GAIN))
                seen = len(self.seen("status-A-A"))
                self.tap(button)
                self.wait_text("status-A-A", "verified")
                gains = [f for f in self.rig.frames_in(CMD_GAIN)[before:] if f[7] >> 4 == 1]
                self.assertEqual([f[11] for f in gains], [step])
                self.assertEqual(self.seen("status-A-A")[seen:], ["sent", "verified"])
                self.wait_text("db-A-A", shown)
        # At 0 dB the page asks for nothing louder.
        before = len(self.rig.frames_in(CMD_GAIN))
        seen = self.seen("status-A-A")
        self.tap("gain-A-A-up")
        self.assertEqual(self.seen("status-A-A"), seen)
        self.assertEqual(len(self.rig.frames_in(CMD_GAIN)), before)

    def test_a_gain_the_cabinets_never_echo_shows_no_answer(self):
        self.wait_text("db-B-B", "0 dB")
        self.tap("gain-B-B-down")
        self.wait_text("status-B-B", "no answer")
        self.assertEqual(self.seen("status-B-B"), ["sent", "no answer"])
        self.wait_text("detail-B-B", "did not echo")
        # Back to 0 dB, so that a rerun starts where this one did.
        self.wait_text("db-B-B", "-1 dB")
        self.tap("gain-B-B-up")
        self.wait_text("db-B-B", "0 dB")

    def test_without_the_right_token_the_page_asks_for_it_and_holds_no_data(self):
        for token in ("", "0" * 32, self.program.token[:-1], self.program.token.upper()):
            with self.subTest(token=token):
                status, headers, body = get(self.program.page_port,
                                            "/" + (f"?token={token}" if token else ""))
                self.assertEqual(status, 401)
                self.assertIn('id="tokenForm"', body)
                for secret in (self.program.token, str(self.program.socket_port), "Main L"):
                    self.assertNotIn(secret, body)
                self.open(token)
                self.assertTrue(self.driver.find_element(By.ID, "tokenForm").is_displayed())
                self.assertFalse(self.driver.find_elements(By.ID, "lines"))
        # The form opens the page with the token typed in.
        self.driver.find_element(By.ID, "token").send_keys(self.program.token)
        self.tap("tokenOpen")
        self.wait_text("cab-A-0", "Main L bottom")

    def test_the_page_answers_its_own_host_only(self):
        port = self.program.page_port
        path = f"/?token={self.program.token}"
        for host, status in ((f"127.0.0.1:{port}", 200), (f"localhost:{port}", 200),
                             (f"attacker.example:{port}", 403), (f"127.0.0.1:{port + 1}", 403)):
            with self.subTest(host=host):
                got, headers, body = get(port, path, host)
                self.assertEqual(got, status)
                self.assertEqual("Main L" in body or "data-socket-port" in body, status == 200)
                self.assertEqual(headers["Referrer-Policy"], "no-referrer")
                self.assertIn("default-src 'none'", headers["Content-Security-Policy"])

    def test_the_page_listens_on_loopback_only(self):
        listening = set()
        with open("/proc/net/tcp") as table:
            for row in table.readlines()[1:]:
                local, state = row.split()[1], row.split()[3]
                address, port = local.split(":")
                if state == "0A" and int(port, 16) == self.program.page_port:
                    listening.add(address)
        self.assertEqual(listening, {"0100007F"})

    def test_phone_and_tablet_sizes_fit_a_thumb_and_read_in_daylight(self):
        for width, height in ((375, 667), (1024, 768)):
            with self.subTest(size=f"{width}x{height}"):
                self.viewport(width, height)
                self.driver.refresh()
                self.wait_text("cab-A-0", "Main L bottom")
                self.wait_text("connection", "Connected")
                self.assertEqual(self.driver.execute_script(LAYOUT_FAULTS), [])
                lowest = self.driver.execute_script(LOWEST_CONTRASTS)
                self.assertGreaterEqual(lowest[0][0], 4.5, lowest)
                if width < 600:
                    # The demo's 16 cabinets on a phone: within two screens.
                    bottom = self.driver.execute_script(
                        "return Math.max(...[...document.querySelectorAll('.cabinet')]"
                        ".map((c) => c.getBoundingClientRect().bottom + window.scrollY))")
                    self.assertLessEqual(bottom, 2 * height)
                if ARGS.screenshots:
                    os.makedirs(ARGS.screenshots, exist_ok=True)
                    self.driver.save_screenshot(
                        os.path.join(ARGS.screenshots, f"webpage-{width}x{height}.png"))
                # The question on the page, too.
                self.tap("mute-A-1")
                lowest = self.driver.execute_script(LOWEST_CONTRASTS)
                self.assertGreaterEqual(lowest[0][0], 4.5, lowest)
                self.assertEqual(self.driver.execute_script(LAYOUT_FAULTS), [])
                self.tap("confirmNo")

    def test_a_lost_connection_says_so_and_comes_back(self):
        self.program.stop()
        self.wait_text("connection", "Connection lost, trying again")
        self.assertIn("lost", self.driver.find_element(By.ID, "connection").get_attribute("class"))
        # What shows is from before: said, greyed, and nothing can be tapped.
        self.wait_text("link", "Colonnade is not reachable")
        self.assertIn("unreachable", self.driver.find_element(By.TAG_NAME, "body").get_attribute("class"))
        self.assertFalse(self.driver.find_element(By.ID, "mute-A-1").is_enabled())
        lowest = self.driver.execute_script(LOWEST_CONTRASTS)
        self.assertGreaterEqual(lowest[0][0], 4.5, lowest)
        self.program.start()
        self.wait_text("connection", "Connected")
        self.wait_text("cab-A-0", "online")
        self.wait_text("link", "Control centre connected")
        self.assertTrue(self.driver.find_element(By.ID, "mute-A-1").is_enabled())

    def test_the_phones_dark_setting_is_followed_and_reads_as_well(self):
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
            "features": [{"name": "prefers-color-scheme", "value": "dark"}]})
        try:
            self.driver.refresh()
            self.wait_text("cab-A-0", "Main L bottom")
            self.assertEqual(self.driver.execute_script(
                "return getComputedStyle(document.body).backgroundColor"), "rgb(18, 18, 18)")
            lowest = self.driver.execute_script(LOWEST_CONTRASTS)
            self.assertGreaterEqual(lowest[0][0], 4.5, lowest)
        finally:
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


# The second rig of a site: its bottom cabinet runs at 75 degC.
HOT_INSTALLATION = """{"cabinets": [
  {"line": 1, "id": 0, "name": "Hot 1", "group": 1, "temperature": 16},
  {"line": 1, "id": 1, "name": "Cool 2", "group": 1}]}"""


class WebPageOfASite(PageTest):
    """The page of a site of two centres, each on its own rig: lines grouped by centre with
    each centre's link state, the standing alarms with their times and centres, every
    centre's latest events, and a show sent by name to a chosen centre."""

    @classmethod
    def setUpClass(cls):
        work = os.path.join(ARGS.work, "site")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        hot = os.path.join(work, "hot.json")
        with open(hot, "w") as f:
            f.write(HOT_INSTALLATION)
        cls.rig = Rig(work, ARGS.delay_ms)
        cls.delay_rig = Rig(work, ARGS.delay_ms, "delay-rig", hot)
        # The second rig's settings as a show of the show folder, read before the program
        # takes the rig's one link.
        shows = os.path.join(work, "shows")
        os.makedirs(shows, exist_ok=True)
        subprocess.run([ARGS.cli, "backup", "--connect", f"127.0.0.1:{cls.delay_rig.port}",
                        os.path.join(shows, "Delay hall.LShow")],
                       check=True, stdout=subprocess.DEVNULL, timeout=WAIT_S,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        cls.program = Program(work, cls.rig, [cls.delay_rig])
        cls.driver = browser()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.delay_rig.stop()

    def test_lines_are_grouped_by_centre_each_with_its_link_state(self):
        self.wait_text("centre-0", "Main")
        self.wait_text("centre-1", "Delay 1")
        for centre in ("0", "1"):
            self.wait_text("link-" + centre, "Control centre connected")
        self.wait_text("link", "Every control centre connected (2)")
        # The first centre's lines under its name; the second has no panel laid out.
        self.assertTrue(self.driver.find_element(By.CSS_SELECTOR, "#centre-0 #cab-A-0").is_displayed())
        self.wait_text("centre-1", "No cabinets on the panel.")
        # The centres' heads, the alarms and the show's form fit a phone and read in daylight.
        self.viewport(375, 667)
        self.wait_text("alarmCount", "alarms")
        self.assertEqual(self.driver.execute_script(LAYOUT_FAULTS), [])
        lowest = self.driver.execute_script(LOWEST_CONTRASTS)
        self.assertGreaterEqual(lowest[0][0], 4.5, lowest)
        if ARGS.screenshots:
            os.makedirs(ARGS.screenshots, exist_ok=True)
            self.driver.save_screenshot(os.path.join(ARGS.screenshots, "webpage-site-375x667.png"))

    def test_standing_alarms_show_with_their_date_time_and_centre(self):
        shown = self.wait_text("alarms", "Delay 1: 1/0 Hot 1: temperature 75 °C")
        self.assertRegex(shown, r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")
        # The first rig's bad ROM stands too, named by its centre.
        self.wait_text("alarms", "Main: 1/5 Main L top: bad ROM reported")
        self.assertTrue(self.driver.find_element(By.ID, "noAlarm").get_attribute("hidden"))
        self.wait_text("alarmCount", "alarms")

    def test_the_latest_events_of_every_centre_show_with_their_centre(self):
        self.wait_text("events", f"Main: link: link up to 127.0.0.1:{self.rig.port}")
        self.wait_text("events", f"Delay 1: link: link up to 127.0.0.1:{self.delay_rig.port}")

    def test_a_show_sent_by_name_asks_first_and_shows_its_outcome(self):
        snapshots = [len(r.frames_in(CMD_SNAPSHOT)) for r in (self.rig, self.delay_rig)]
        # Only the site's pages offer the choice of centre.
        self.assertTrue(self.driver.find_element(By.ID, "showCentre").is_displayed())
        self.driver.find_element(By.ID, "showName").send_keys("Nowhere")
        Select(self.driver.find_element(By.ID, "showCentre")).select_by_visible_text("Delay 1")
        self.tap("showSend")
        self.assertEqual(self.driver.find_element(By.ID, "confirmText").text,
                         "Send the show Nowhere to Delay 1? Only what differs from the cabinets is sent.")
        self.tap("confirmNo")
        self.tap("showSend")
        self.tap("confirmYes")
        self.wait_text("status-show", "refused")
        self.wait_text("detail-show", "the show folder holds no show Nowhere.LShow")
        self.assertEqual(self.seen("status-show"), ["sent", "refused"])
        self.assertEqual([len(r.frames_in(CMD_SNAPSHOT)) for r in (self.rig, self.delay_rig)],
                         snapshots)
        # A show the folder holds: every cabinet of the second rig is read and holds it already.
        name = self.driver.find_element(By.ID, "showName")
        name.clear()
        name.send_keys("Delay hall")
        self.tap("showSend")
        self.tap("confirmYes")
        self.wait_text("status-show", "verified")
        self.wait_text("detail-show", "2 unchanged")
        self.assertEqual(self.seen("status-show")[-2:], ["sent", "verified"])
        self.assertEqual([len(r.frames_in(CMD_SNAPSHOT)) for r in (self.rig, self.delay_rig)],
                         snapshots)
        self.assertEqual(self.text_of("showCabinets"), "")

    def test_zz_a_centre_whose_link_is_lost_says_so_at_its_head_and_its_alarm_stands(self):
        # Named to run last in the class: the second rig stops for good.
        self.wait_text("link-1", "Control centre connected")
        self.delay_rig.stop()
        self.wait_text("link-1", "Control centre link lost")
        self.wait_text("link", "Delay 1: Control centre link lost")
        self.wait_text("link-0", "Control centre connected")
        self.wait_text("alarms", "Delay 1: link:")


class WebPageOfAService(PageTest):
    """The page that colonnade-service serves for a site of two centres, each on its own rig
    (the demo installation, laid out as the cabinets report): both centres with their link
    states, and a mute reaching the rig of the centre it was tapped under, and no other."""

    @classmethod
    def setUpClass(cls):
        work = os.path.join(ARGS.work, "service")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        cls.rig = Rig(work, ARGS.delay_ms)
        cls.delay_rig = Rig(work, ARGS.delay_ms, "delay-rig")
        cls.program = ServiceProcess(work, [cls.rig, cls.delay_rig])
        cls.driver = browser()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.delay_rig.stop()

    def open(self, token=None):
        self.driver.get(self.program.address(token))
        for cabinet in ("A-2", "c1-A-2"):
            self.wait_text("cab-" + cabinet, "online")
        self.driver.execute_script(RECORD_CHIPS)

    def test_the_page_loads_with_the_token_and_shows_both_centres_with_their_link_states(self):
        self.wait_text("centre-0", "Main")
        self.wait_text("centre-1", "Delay")
        for centre in ("0", "1"):
            self.wait_text("link-" + centre, "Control centre connected")
        self.wait_text("link", "Every control centre connected (2)")
        self.assertTrue(self.driver.find_element(
            By.CSS_SELECTOR, "#centre-1 #cab-c1-A-2").is_displayed())
        status, headers, body = get(self.program.page_port, "/")
        self.assertEqual(status, 401)
        self.assertNotIn(self.program.token, body)

    def test_a_mute_reaches_the_rig_of_its_centre_only(self):
        # (what is tapped, the rig it must reach, the rig it must not)
        cases = [("c1-A-2", self.delay_rig, self.rig), ("A-2", self.rig, self.delay_rig)]
        for key, rig, other in cases:
            with self.subTest(key=key):
                def frames(r):
                    return [f for f in r.frames_in(CMD_PANEL_MUTE) if f[7] >> 4 == 1 and f[8] == 2]
                before, untouched = len(frames(rig)), len(frames(other))
                for audio_on in (0, 1):
                    self.tap("mute-" + key)
                    self.tap("confirmYes")
                    self.wait_text("status-" + key, "confirmed")
                    sent = frames(rig)[before:]
                    self.assertEqual([f[11] for f in sent], [audio_on])
                    self.assertEqual(len(frames(other)), untouched)
                    self.wait_text("mute-" + key, "Mute" if audio_on else "Unmute")
                    before += 1


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--rig", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--work", required=True)
    parser.add_argument("--screenshots")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
