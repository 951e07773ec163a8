"""The headset's own page, played through the real program: Debian's chromium, headless, with an
emulated Quest 3 and both its controllers (npm iwer, installed into the page before its own
scripts), opens the page over HTTPS from the program; controller poses and presses go in, and
what the program injects (the log backend's records, or the X pointer) comes out.

usage: headset_test.py BIN_DIR [unittest arguments]
"""
import asyncio
import json
import math
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

import devtools  # noqa: E402
import headless_test  # noqa: E402
import program_test  # noqa: E402
from program_test import free_port, wait_for  # noqa: E402

import websocket  # noqa: E402

IWER = os.path.join(HERE, "node_modules", "iwer", "build", "iwer.min.js")

# Before the page's own scripts: the emulated headset, and a record of what the page sends and
# receives on its WebSocket.
HEADSET = """;
window.vxDevice = new IWER.XRDevice(IWER.metaQuest3);
vxDevice.installRuntime({ forceInstall: true });
window.vxSent = [];
window.vxReceived = [];
window.WebSocket = class extends window.WebSocket {
  constructor(url, protocols) {
    super(url, protocols);
    this.addEventListener('message', (e) => vxReceived.push(e.data));
  }
  send(text) {
    vxSent.push(text);
    return super.send(text);
  }
};
"""

AHEAD = [0, 0, 0, 1]
# The monitor is 50 by 30 cm; calibrated from 30 cm at eye height, it stands here.
CENTRE = (0.0, 1.2, -0.3)
WIDTH, HEIGHT = 0.5, 0.3
HOLD = (0.0, 1.2, 0.0)
# The page plays from this machine's network address, as a headset on the network: the tests of
# what it does run on a closed network (Approval=off); approval_test.py asks the player.
SETTINGS = ("InputBackend=log\nApproval=off\n[MONITOR]\nScreenWidthCM=50\nScreenHeightCM=30\n[KEYS]\nKeys1_1=Digit1\n"
            "Keys11_1=R\nKeys12_1=G\nKeys3_1=Digit3\nKeys1_2=Digit2\n")
DIGIT1, DIGIT2, DIGIT3, R, G = 2, 3, 4, 19, 34  # their set-1 scan codes


def key(scan, down, gun=1):
    line = "SendInput key vk=0 scan=%d flags=0x%04x time=0" % (scan, 0x0008 if down else 0x000a)
    return line if gun == 1 else "gun %d: %s" % (gun, line)


def move(x, y, gun=1, width=1920, height=1200):
    """The absolute move the program injects for an aim at x, y (0..9999) on a monitor at 0,0."""
    px, py = round(width * x / 9999), round(height * y / 9999)
    line = "SendInput mouse dx=%d dy=%d data=0 flags=0x8001 time=0" % (round(px * 65535 / (width - 1)),
                                                                       round(py * 65535 / (height - 1)))
    return line if gun == 1 else "gun %d: %s" % (gun, line)


def looking(origin, target):
    """The orientation whose -z axis points from origin to target: a turn about y after a tilt
    about x."""
    d = [t - o for t, o in zip(target, origin)]
    n = math.sqrt(sum(c * c for c in d))
    x, y, z = (c / n for c in d)
    yaw, pitch = math.atan2(-x, -z), math.asin(y)
    qy = (0.0, math.sin(yaw / 2), 0.0, math.cos(yaw / 2))
    qx = (math.sin(pitch / 2), 0.0, 0.0, math.cos(pitch / 2))
    return [qy[3] * qx[0], qy[1] * qx[3], -qy[1] * qx[0], qy[3] * qx[3]]


def on_monitor(u, v):
    """The point u, v (0..1 from the left and the top) of the calibrated monitor."""
    return (CENTRE[0] + (u - 0.5) * WIDTH, CENTRE[1] + (0.5 - v) * HEIGHT, CENTRE[2])


def spki_pin(certificate):
    """The certificate's key as Chromium's --ignore-certificate-errors-spki-list takes it: the
    browser then trusts this certificate, as a player who accepted it once, and no other."""
    der = subprocess.run(["openssl", "x509", "-in", certificate, "-pubkey", "-noout"], capture_output=True,
                         check=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=der, capture_output=True,
                         check=True).stdout
    return subprocess.run(["openssl", "dgst", "-sha256", "-binary"], input=der, capture_output=True,
                          check=True).stdout


class Headset:
    """The emulated headset in a page of the browser."""

    def __init__(self, test, url, launcher=()):
        import base64
        if not os.path.exists(IWER):
            test.skipTest("npm iwer is not installed in tests/web")
        self.browser = devtools.browser_for(
            test, ["--ignore-certificate-errors-spki-list=" +
                   base64.b64encode(spki_pin(test.certificate_file())).decode()], launcher=launcher)
        self.page = self.browser.new_page()
        with open(IWER) as f:
            self.page.add_init_script(f.read() + HEADSET)
        self.open(url)

    def open(self, url):
        self.page.navigate(url)
        self.page.wait_for("document.getElementById('start') && !document.getElementById('start').disabled",
                           what="the page ready to start")

    def start(self):
        self.page.click("#start")
        return self.page.wait_for("document.body.dataset.session", what="a WebXR session")

    def state(self):
        return self.page.evaluate("document.getElementById('link').textContent")

    def wait_state(self, part, timeout=15):
        return self.page.wait_for("document.getElementById('link').textContent.includes(%s)" % json.dumps(part),
                                  timeout, "the page saying %r" % part)

    def pose(self, hand, position, orientation):
        self.page.evaluate("(() => { const c = vxDevice.controllers.%s; c.position.set(%s);"
                           " c.quaternion.set(%s); return true; })()" %
                           (hand, ", ".join(map(repr, position)), ", ".join(map(repr, orientation))))

    def aim(self, hand, target, origin=HOLD):
        self.pose(hand, origin, looking(origin, target))

    def button(self, hand, name, value):
        self.page.evaluate("vxDevice.controllers.%s.updateButtonValue(%s, %s), true" % (hand, json.dumps(name), value))

    def stick(self, hand, x, y):
        self.page.evaluate("vxDevice.controllers.%s.updateAxes('thumbstick', %s, %s), true" % (hand, x, y))

    def sent(self):
        return self.page.evaluate("vxSent.slice()")

    def received(self):
        return self.page.evaluate("vxReceived.slice()")

    def wait_sent(self, text, after=0, timeout=10):
        """Waits until the page sent text (after its first `after` texts); the texts from there."""
        found = self.page.wait_for("vxSent.indexOf(%s, %d) >= 0" % (json.dumps(text), after), timeout,
                                   "the page sending %s" % text)
        sent = self.sent()
        return sent[after:] if found else sent

    def last_pulse(self, hand):
        return self.page.evaluate("(() => { const a = vxDevice.controllers.%s.inputSource.gamepad.hapticActuators[0];"
                                  " return a && a[IWER.P_GAMEPAD].lastPulse; })()" % hand)

    def calibrate(self, hand="right"):
        """Aims at the monitor's centre from 30 cm and presses the grip once."""
        self.aim(hand, CENTRE)
        time.sleep(0.1)
        self.button(hand, "squeeze", 1)
        time.sleep(0.1)
        self.button(hand, "squeeze", 0)
        self.wait_state("Calibrated")


class HeadsetPageTest(headless_test.HeadlessProgram):
    """The headless program with the log backend, its page opened by this machine's own address
    over HTTPS, as a headset on the network opens it."""

    def start_program(self, settings=SETTINGS):
        self.start(settings)
        said = self.read_until("VexlaronHeadless: listening on port", start=True)
        pages = [re.search(r"(https://\S+)", l).group(1) for l in said
                 if l.startswith("A headset's browser on the network opens the headset page at https://")]
        self.page_url = pages[0] if pages else "https://127.0.0.1:%d/" % self.port
        return said

    def certificate_file(self):
        return os.path.join(self.work, "config", "vexlaron-server", "certificate.pem")

    def headset(self):
        headset = Headset(self, self.page_url)
        headset.wait_state("Connected")
        # The README's picture of the page, as a player sees it before Start.
        if os.environ.get("VX_KEEP_SCREENSHOTS"):
            headset.page.send("Emulation.setDeviceMetricsOverride", {"width": 820, "height": 1000,
                                                                     "deviceScaleFactor": 1, "mobile": False})
            headset.page.screenshot(os.path.join(os.environ["VX_KEEP_SCREENSHOTS"], "headset-page.png"))
            headset.page.send("Emulation.clearDeviceMetricsOverride")
        headset.start()
        return headset

    def test_the_page_calibrates_aims_and_shoots_through_the_program(self):
        self.start_program()
        h = self.headset()
        self.assertEqual(h.page.evaluate("document.body.dataset.session"), "immersive-ar")
        self.assertIn("controller 1: gun 1", h.state())
        self.assertIn("Hold the stick pressed for 2.5 s", h.state())
        # Uncalibrated, the controller points at no monitor: the grip press is an off-screen one,
        # and the page calibrates by itself, the program having no overlay to answer it.
        h.calibrate()
        sent = h.sent()
        self.assertIn("*1d02;", sent)
        self.assertIn("*1u02;", sent)
        self.read_until(key(G, True))
        self.read_until(key(G, False))
        for (u, v) in ((0.25, 0.25), (0.5, 0.5), (0.001, 0.001), (0.999, 0.999), (0.75, 0.5)):
            x, y = round(u * 9999), round(v * 9999)
            text = "*1M%04d%04d;" % (x, y)
            with self.subTest(aim=text):
                at = len(h.sent())
                h.aim("right", on_monitor(u, v))
                h.wait_sent(text, at)
                self.read_until(move(x, y))
        # Still: nothing more is sent.
        at = len(h.sent())
        time.sleep(1)
        self.assertEqual(h.sent()[at:], [], "a still controller sends nothing")
        # The trigger on the monitor: a shot, and a short pulse in the hand.
        h.button("right", "trigger", 1)
        h.wait_sent("*1D01;", at)
        self.read_until(key(DIGIT1, True))
        self.assertEqual(h.last_pulse("right")["value"], 0.6)
        h.button("right", "trigger", 0)
        h.wait_sent("*1U01;", at)
        self.read_until(key(DIGIT1, False))
        # Pointing away: told once; a press there is the off-screen one (a reload), and it is let
        # go the same way after the aim came back onto the monitor.
        at = len(h.sent())
        h.aim("right", (1.0, 1.2, 0.0))
        h.wait_sent("*1X;", at)
        time.sleep(0.5)
        self.assertEqual(h.sent()[at:], ["*1X;"])
        h.button("right", "trigger", 1)
        h.wait_sent("*1d01;", at)
        self.read_until(key(R, True))
        h.aim("right", CENTRE)
        h.wait_sent("*1M50005000;", at)
        h.button("right", "trigger", 0)
        h.wait_sent("*1u01;", at)
        self.read_until(key(R, False))
        # The face buttons and the stick's directions have their numbers.
        at = len(h.sent())
        h.button("right", "a-button", 1)
        h.wait_sent("*1D03;", at)
        self.read_until(key(DIGIT3, True))
        h.button("right", "a-button", 0)
        h.stick("right", 0, -0.9)
        h.wait_sent("*1D06;", at)
        h.stick("right", 0, 0)
        h.wait_sent("*1U06;", at)
        self.assertEqual([t for t in h.sent()[at:] if t[2] in "DUdu"], ["*1D03;", "*1U03;", "*1D06;", "*1U06;"])
        self.assertEqual([m for m in h.page.messages() if "exception" in m], [])

    def test_two_controllers_drive_two_guns_and_trade_places_when_swapped(self):
        self.start_program(SETTINGS.replace("[MONITOR]", "Guns=2\n[MONITOR]"))
        h = self.headset()
        h.wait_state("controller 1: gun 1 · controller 2: gun 2")
        h.calibrate("right")
        at = len(h.sent())
        h.aim("left", on_monitor(0.25, 0.75), origin=(-0.1, 1.2, 0.0))
        h.aim("right", on_monitor(0.5, 0.5))
        h.wait_sent("*2M25007499;", at)
        self.read_until(move(2500, 7499, gun=2))
        h.button("left", "trigger", 1)
        h.wait_sent("*2D01;", at)
        self.read_until(key(DIGIT2, True, gun=2))
        h.button("left", "trigger", 0)
        h.wait_sent("*2U01;", at)
        self.read_until(key(DIGIT2, False, gun=2))
        # Swapped on the page (which the session's own view covers here), the left hand is gun 1.
        h.page.evaluate("document.getElementById('swap').click(), true")
        at = len(h.sent())
        h.aim("left", on_monitor(0.5, 0.25), origin=HOLD)
        h.wait_sent("*1M50002500;", at)
        self.read_until(move(5000, 2500))

    def test_a_restart_of_the_program_while_the_trigger_is_held(self):
        """The link drops with the trigger held: the program lets go of the key, the page of the
        press. The page finds the program again by itself, and the held trigger shoots only once
        it was let go and pressed again."""
        self.start_program()
        h = self.headset()
        h.calibrate()
        h.aim("right", CENTRE)
        h.button("right", "trigger", 1)
        h.wait_sent("*1D01;")
        self.read_until(key(DIGIT1, True))
        self.assertEqual(self.stop(), 0)
        self.assertIn(key(DIGIT1, False), self.rest_of_output())
        h.wait_state("Looking for the program")
        self.start_program()
        h.wait_state("Connected", timeout=20)
        at = len(h.sent())
        h.aim("right", on_monitor(0.4, 0.5))
        h.wait_sent("*1M%04d5000;" % round(0.4 * 9999), at)
        h.button("right", "trigger", 0)
        time.sleep(0.3)
        h.button("right", "trigger", 1)
        h.wait_sent("*1D01;", at)
        presses = [t for t in h.sent()[at:] if t[2] in "DUdu"]
        self.assertEqual(presses, ["*1D01;"], "no release for a press the program let go of already")
        lines = self.read_until(key(DIGIT1, True))
        self.assertNotIn(key(DIGIT1, False), lines)

    def test_the_calibration_is_kept_for_the_next_start_of_the_page(self):
        self.start_program()
        h = self.headset()
        h.calibrate()
        h.open(self.page_url)
        h.wait_state("Calibrated")
        h.start()
        at = len(h.sent())
        h.aim("right", on_monitor(0.25, 0.5))
        h.wait_sent("*1M25005000;", at)
        self.assertNotIn("*1d02;", h.sent()[at:])

    def test_a_games_recoil_pulses_the_controller_of_its_gun_and_no_other_client_hears_of_it(self):
        """An emulator's output server (MAME's protocol; no game with a recoil output runs here
        without its ROM, so a small server speaks for it) turns gun 2's recoil on."""
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        self.addCleanup(listener.close)
        emulator = {}

        def serve():
            conn, _ = listener.accept()
            emulator["conn"] = conn
            conn.sendall(b"mame_start = testgun\r")
        threading.Thread(target=serve, daemon=True).start()
        self.start_program(SETTINGS.replace("[MONITOR]", "Guns=2\nMameOutputs=127.0.0.1:%d\n[MONITOR]" %
                                            listener.getsockname()[1]) +
                           "[VRHEADSET]\nRumble_1=gun1_recoil\nRumble_2=gun2_recoil\n")
        other = websocket.create_connection("ws://127.0.0.1:%d/" % self.port, timeout=10)
        self.addCleanup(other.close)
        h = self.headset()
        h.wait_state("controller 2: gun 2")
        self.assertTrue(wait_for(lambda: "conn" in emulator, 10), "the program connects to the emulator")
        self.read_until("MAME outputs: game testgun")
        emulator["conn"].sendall(b"gun2_recoil = 1\r")
        pulse = {"value": 1, "duration": 80}
        self.assertTrue(wait_for(lambda: (h.last_pulse("left") or {}).get("duration") == 80, 10),
                        h.received())
        self.assertEqual({k: h.last_pulse("left")[k] for k in pulse}, pulse)
        self.assertIsNone(h.last_pulse("right"), "gun 1's controller felt nothing")
        self.assertIn('{"mt": 3, "gun": 2, "pulse": 1.000, "ms": 80}', h.received())
        # The output stays on: no second pulse until it went off and on again.
        emulator["conn"].sendall(b"gun2_recoil = 1\rgun1_recoil = 0\rgun1_recoil = 1\r")
        self.assertTrue(wait_for(lambda: h.last_pulse("right"), 10))
        self.assertEqual(sum(1 for m in h.received() if m.startswith('{"mt": 3')), 2)
        # A client of the protocol gets only the protocol's replies.
        other.send("*1C;")
        other.settimeout(2)
        heard = []
        try:
            while True:
                heard.append(other.recv())
        except websocket.WebSocketTimeoutException:
            pass
        self.assertTrue(heard and all(m.startswith('{"mt" : 1, ') for m in heard), heard)

    def test_over_plain_http_from_another_machine_the_page_says_where_the_secure_one_is(self):
        said = self.start_program()
        if self.page_url.startswith("https://127.0.0.1"):
            self.skipTest("this machine has no address but loopback")
        insecure = self.page_url.replace("https://", "http://")
        browser = devtools.browser_for(self)
        page = browser.new_page()
        page.navigate(insecure)
        self.assertFalse(page.evaluate("window.isSecureContext"))
        text = page.evaluate("document.body.innerText")
        self.assertIn("open %s in the headset's browser" % self.page_url, text)
        fingerprint = re.search(r"fingerprint ([0-9A-F:]{95})", " ".join(said)).group(1)
        self.assertIn(fingerprint, text)
        self.assertEqual(page.evaluate("document.scripts.length"), 0)
        self.assertIsNone(page.evaluate("document.getElementById('start')"))


class HeadsetOverlayTest(program_test.ProgramHarness):
    """The overlay program under Xvfb: the menu hold brings the target up, the grip press there
    calibrates the page by the program's answer, and the X pointer follows the aim."""

    def certificate_file(self):
        return os.path.join(self.work, "config", "vexlaron-server", "certificate.pem")

    def test_the_overlay_calibrates_the_page_and_the_pointer_follows_the_aim(self):
        folder, port = self.install()
        with open(os.path.join(folder, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=%d\nInputBackend=xtest\n[MONITOR]\nScreenWidthCM=50\nScreenHeightCM=30\n" % port)
        p = self.start(folder)
        self.assertTrue(wait_for(lambda: program_test.port_open(port) or p.poll() is not None, 30) and p.poll() is None,
                        "the program listens")
        h = Headset(self, "https://127.0.0.1:%d/" % port)
        h.wait_state("Connected")
        h.start()
        pointer = lambda: self.x.run("xdotool", "getmouselocation").stdout.split()[:2]  # noqa: E731
        # The menu button (the stick pressed) held 2.5 s brings the overlay up: the page tells the
        # program it is still held while nothing else moves.
        h.aim("right", CENTRE)
        h.button("right", "thumbstick", 1)
        time.sleep(2.8)
        h.button("right", "thumbstick", 0)
        h.wait_sent("*1u05;")
        # The grip press the overlay answers with its calibration event.
        h.button("right", "squeeze", 1)
        time.sleep(0.1)
        h.button("right", "squeeze", 0)
        h.wait_state("Calibrated")
        self.assertIn('{"mt": 2 }', h.received())
        # The menu button again hides the overlay; then the aim moves the X pointer.
        h.button("right", "thumbstick", 1)
        time.sleep(0.2)
        h.button("right", "thumbstick", 0)
        for (u, v), where in (((0.25, 0.25), ["x:480", "y:300"]), ((0.75, 0.5), ["x:1440", "y:600"])):
            h.aim("right", on_monitor(u, v))
            self.assertTrue(wait_for(lambda: pointer() == where, 10), (u, v, pointer()))


def main():
    headless_test.BIN_DIR = program_test.BIN_DIR = sys.argv.pop(1)
    unittest.main()


if __name__ == "__main__":
    main()
