#!/usr/bin/env python3
"""The standings web page as a browser shows it.

Runs a night of the sample game with the built programs (the clock frozen),
with a configuration that asks for the HTML page and the JSON file, then opens
the page in headless Chromium through its DevTools pipe and checks what a
visitor gets: the visible text line by line is the plain bulletin's, named
lines have the colour page's colours, no request leaves the page, a phone's
width scrolls only the page's block, a player's name holding markup shows as
text, and a screenshot is not blank.

  check_page.py MIDNIGHT TALLYGEN SAMPLE-FOLDER [SCREENSHOT.png]
"""

import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

CONFIG = (b"The Harbour Light BBS\r\nBULLETIN.TXT\r\nBULLETIN.ANS\r\n10\r\n"
          b"HTML=standings.html\r\nJSON=standings.json\r\n")
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def faketime_library():
    for folder in ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"):
        path = os.path.join(folder, "faketime", "libfaketime.so.1")
        if os.path.exists(path):
            return path
    sys.exit("check_page.py: libfaketime is not installed")


def run_night(midnight, tallygen, sample, game, players=None):
    shutil.copytree(sample, game)
    with open(os.path.join(game, "TALLYGEN.CFG"), "wb") as f:
        f.write(CONFIG)
    if players is not None:
        with open(os.path.join(game, "qrvuser.dat"), "wb") as f:
            f.write(players)
    env = dict(os.environ, LD_PRELOAD=faketime_library(), FAKETIME_DONT_FAKE_MONOTONIC="1",
               NO_FAKE_STAT="1", ASAN_OPTIONS="verify_asan_link_order=0:detect_leaks=0")
    for program, when in ((midnight, "2026-12-22 00:00:49"), (tallygen, "2026-12-22 00:10:00")):
        done = subprocess.run([program], cwd=game, env=dict(env, FAKETIME=when),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode != 0:
            sys.exit("check_page.py: %s failed: %s" % (program, done.stderr.decode()))


class Browser:
    """Headless Chromium spoken to over --remote-debugging-pipe (fd 3 in, fd 4 out)."""

    def __init__(self, profile):
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        if not chromium:
            sys.exit("check_page.py: chromium is not installed (tools/install-deps.sh test)")
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()
        args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + profile, "--remote-debugging-pipe",
                "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses to start as root without it

        def pipes():
            os.dup2(to_browser_r, 3)
            os.dup2(from_browser_w, 4)

        self.process = subprocess.Popen(args, preexec_fn=pipes, pass_fds=(3, 4),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []

    def _message(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self._message()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def wait_for(self, method):
        for i, event in enumerate(self.events):
            if event.get("method") == method:
                return self.events.pop(i)
        while True:
            event = self._message()
            if event.get("method") == method:
                return event
            self.events.append(event)

    def close(self):
        try:
            self.send("Browser.close")
        except (RuntimeError, OSError):
            pass
        self.process.wait(timeout=30)


def open_page(browser, path, width):
    target = browser.send("Target.createTarget", {"url": "about:blank"})["targetId"]
    session = browser.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
    for domain in ("Page.enable", "Network.enable", "Runtime.enable"):
        browser.send(domain, session=session)
    browser.send("Emulation.setDeviceMetricsOverride",
                 {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": width < 600},
                 session=session)
    browser.send("Page.navigate", {"url": "file://" + path}, session=session)
    browser.wait_for("Page.loadEventFired")
    return session


def evaluate(browser, session, expression):
    result = browser.send("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                          session=session)
    return result["result"].get("value")


def distinct_pixels(png):
    """How many different colours a PNG screenshot holds (8-bit RGB or RGBA)."""
    pos, idat, width, height, channels = 8, b"", 0, 0, 4
    while pos < len(png):
        length = int.from_bytes(png[pos:pos + 4], "big")
        kind, data = png[pos + 4:pos + 8], png[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = int.from_bytes(data[0:4], "big"), int.from_bytes(data[4:8], "big")
            channels = {2: 3, 6: 4}[data[9]]
        elif kind == b"IDAT":
            idat += data
        pos += 12 + length
    raw, stride, previous, colours = zlib.decompress(idat), width * channels, None, set()
    for row in range(height):
        line = raw[row * (stride + 1):(row + 1) * (stride + 1)]
        kind, cur = line[0], bytearray(line[1:])
        prev = previous or bytearray(stride)
        for i in range(stride):
            a = cur[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if kind == 1:
                cur[i] = (cur[i] + a) & 255
            elif kind == 2:
                cur[i] = (cur[i] + b) & 255
            elif kind == 3:
                cur[i] = (cur[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                cur[i] = (cur[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        for x in range(0, stride, channels * 7):
            colours.add(bytes(cur[x:x + 3]))
        previous = cur
    return len(colours)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    midnight, tallygen, sample = (os.path.abspath(a) for a in sys.argv[1:4])
    screenshot = sys.argv[4] if len(sys.argv) > 4 else None
    scratch = tempfile.mkdtemp(prefix="qx-browser-")
    browser = None
    try:
        game = os.path.join(scratch, "game")
        run_night(midnight, tallygen, sample, game)
        with open(os.path.join(game, "BULLETIN.TXT"), "rb") as f:
            plain = f.read().decode("cp437").split("\r\n")[:-1]
        json.load(open(os.path.join(game, "standings.json"), encoding="utf-8"))

        browser = Browser(os.path.join(scratch, "profile"))
        page = os.path.join(game, "standings.html")
        session = open_page(browser, page, 1000)
        shown = evaluate(browser, session, "document.querySelector('pre').innerText")
        lines = shown.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        check(lines == plain, "the page's text is not the plain bulletin's, line by line")
        for i, (a, b) in enumerate(zip(lines, plain)):
            if a != b:
                print("  line %d: page %r, bulletin %r" % (i + 1, a, b), file=sys.stderr)
                break

        # The colour page's colours (PC palette) of a few named lines.
        colour_of = """(text) => { for (const s of document.querySelectorAll('pre span'))
            if (s.textContent.includes(text)) { const c = getComputedStyle(s);
              return [c.color, c.backgroundColor]; } return null; }"""
        named = [("Current Standings on ", ["rgb(170, 0, 0)", "rgb(170, 170, 170)"]),
                 ("Today's Top News Story:", ["rgb(0, 170, 0)", "rgb(0, 0, 0)"]),
                 ("Quorvane Index for the Past Five Days:", ["rgb(255, 85, 85)", "rgb(0, 0, 0)"]),
                 ("Ezekiel Thorncastle-Morav", ["rgb(85, 85, 255)", "rgb(0, 0, 0)"]),
                 ("New Trader", ["rgb(85, 255, 255)", "rgb(0, 0, 0)"])]
        for text, colours in named:
            got = evaluate(browser, session, "(%s)(%s)" % (colour_of, json.dumps(text)))
            check(got == colours, "%r is shown in %s, not %s" % (text, got, colours))

        requests = [e["params"]["request"]["url"] for e in browser.events
                    if e.get("method") == "Network.requestWillBeSent"]
        check(all(url == "file://" + page for url in requests),
              "requests left the page: %s" % [u for u in requests if u != "file://" + page])
        check(evaluate(browser, session, "document.scripts.length") == 0, "the page has a script")
        check(evaluate(browser, session, "document.documentElement.lang") == "en", "no language")
        check(evaluate(browser, session, "document.querySelectorAll('table tbody tr').length") == 10,
              "the table for screen readers does not hold the ten listed players")

        if screenshot:
            shot = base64.b64decode(browser.send("Page.captureScreenshot", {"format": "png"},
                                                 session=session)["data"])
            with open(screenshot, "wb") as f:
                f.write(shot)
        shot = base64.b64decode(browser.send("Page.captureScreenshot", {"format": "png"},
                                             session=session)["data"])
        check(distinct_pixels(shot) >= 6, "the screenshot is blank")

        # A phone: the page as a whole does not scroll sideways; the block may.
        phone = open_page(browser, page, 390)
        check(evaluate(browser, phone,
                       "document.documentElement.scrollWidth <= window.innerWidth") is True,
              "the page scrolls sideways on a phone")
        check(evaluate(browser, phone, "(() => { const p = document.querySelector('.page');"
                                       " return p.scrollWidth > p.clientWidth; })()") is True,
              "the 80-column block does not scroll on its own on a phone")

        # A player's name holding markup shows as text and runs nothing.
        with open(os.path.join(sample, "qrvuser.dat"), "rb") as f:
            players = f.read().replace(b"Odalys Ferro", b"<script>alert(1) & Co", 1)
        hostile = os.path.join(scratch, "hostile")
        run_night(midnight, tallygen, sample, hostile, players)
        session = open_page(browser, os.path.join(hostile, "standings.html"), 1000)
        check(evaluate(browser, session, "document.scripts.length") == 0,
              "a name's <script> became a script")
        text = evaluate(browser, session, "document.querySelector('pre').innerText")
        check("<script>alert(1) & Co" in text, "a name's markup does not show as text")
    finally:
        if browser:
            browser.close()
        shutil.rmtree(scratch, ignore_errors=True)
    if failures:
        print("%d failed" % len(failures), file=sys.stderr)
        return 1
    print("the web page holds: text, colours, no requests, phone width, escaped names")
    return 0


if __name__ == "__main__":
    sys.exit(main())
