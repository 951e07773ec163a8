"""Who may play, on a real network: the program in a network namespace of its own, headsets and a
hostile crowd in another one joined to it by a veth pair (documentation addresses), the player's
answers given on this machine's own page in headless Chromium (run in the program's namespace),
on the overlay under Xvfb, and by a headset page's code.

usage: approval_test.py BIN_DIR [unittest arguments]
"""
import math
import os
import re
import shutil
import subprocess
import sys
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))

import devtools  # noqa: E402
from said import Said  # noqa: E402
import headless_test  # noqa: E402
import headset_test  # noqa: E402
import program_test  # noqa: E402
from link_test import LinkProgram, Namespaces  # noqa: E402
from program_test import free_port, wait_for  # noqa: E402

PEERS = os.path.join(HERE, "peers")
HEADSET = "198.51.100.2"
KEY_DOWN = "SendInput key vk=0 scan=30 flags=0x0008 time=0"  # Keys<n>=A, the default


class Peer:
    """A client of the protocol at an address of the peer namespace, talking on command."""

    def __init__(self, net, source, path="/"):
        self.proc = subprocess.Popen(["ip", "netns", "exec", net.peer, sys.executable,
                                      os.path.join(PEERS, "talking_peer.py"), "198.51.100.1", str(net.port), source,
                                      path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.said = Said(self.proc.stdout)

    def send(self, *texts):
        for t in texts:
            self.proc.stdin.write(t + "\n")
        self.proc.stdin.flush()

    def expect(self, start, timeout=10):
        """The first line that begins with start; fails on the peer's end or the time running out."""
        return self.said.until(start, timeout, "the peer")[0][-1]

    def confirmed(self):
        """Sends a configuration request and waits for its reply: the program has handled every
        message before it."""
        self.send("*1C;")
        self.expect('msg {"mt" : 1, ')

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(10)
        self.proc.stdin.close()
        self.proc.stdout.close()


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("ip"), "network namespaces need root and iproute2")
class ApprovalTest(LinkProgram):
    def setUp(self):
        super().setUp()
        self.net = Namespaces()
        self.addCleanup(self.net.close)
        self.net.port = self.port

    def start_program(self, settings=""):
        self.start("InputBackend=log\n" + settings, prefix=["ip", "netns", "exec", self.net.server])
        return self.read_until("VexlaronHeadless: listening on port", start=True)

    def restart_program(self, settings=""):
        self.assertEqual(self.stop(), 0)
        self.reader.join(10)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return self.start_program(settings)

    def peer(self, source=HEADSET, path="/"):
        p = Peer(self.net, source, path)
        self.addCleanup(p.close)
        self.assertEqual(p.expect(""), "upgraded")
        return p

    def said_so_far(self):
        """What the program printed until now, without waiting."""
        lines = []
        while not self.lines.empty():
            line = self.lines.get()
            if line is not None:
                lines.append(line)
        return lines

    def certificate_file(self):
        return os.path.join(self.work, "config", "vexlaron-server", "certificate.pem")

    def allowed_file(self):
        return os.path.join(self.work, "config", "vexlaron-server", "allowed-headsets")

    def managing_page(self):
        """This machine's own page, opened on it (in the program's namespace)."""
        browser = devtools.browser_for(self, launcher=["ip", "netns", "exec", self.net.server])
        page = browser.new_page()
        page.navigate("http://localhost:%d/" % self.port)
        return page

    def post_form(self, ns, url, origin, body):
        """A form's POST from namespace ns, as any page could send it; the status it gets."""
        code = """
import sys, urllib.request, urllib.error
request = urllib.request.Request(sys.argv[1], data=sys.argv[3].encode(), method="POST")
if sys.argv[2]:
    request.add_header("Origin", sys.argv[2])
try:
    print(urllib.request.urlopen(request, timeout=10).status)
except urllib.error.HTTPError as e:
    print(e.code)
"""
        done = subprocess.run(["ip", "netns", "exec", ns, sys.executable, "-c", code, url, origin or "", body],
                              capture_output=True, text=True, timeout=30)
        return int(done.stdout.strip() or "0")

    def press_and_answer(self, page, button, part):
        """Presses the page's button (Allow, Deny, Forget) in the row that holds part; the page
        comes back once the program acted."""
        found = page.evaluate("""(() => { for (const li of document.querySelectorAll('#who li'))
            if (li.textContent.includes(%r)) { const b = [...li.querySelectorAll('button')].find(
                (b) => b.textContent === %r); if (b) { b.id = 'vx-press'; return true; } } return false; })()"""
                              % (part, button))
        self.assertTrue(found, "no %s for %r on %s" % (button, part, page.evaluate("document.body.innerText")))
        page.click("#vx-press")
        page.wait_for("!document.getElementById('vx-press')", what="the page after the form")

    def test_a_headset_from_the_network_plays_only_once_allowed_on_this_machines_page(self):
        self.start_program()
        headset = self.peer()
        headset.send("*1M50005000;", "*1D03;", "*1U03;", "*1D05;")
        headset.confirmed()
        self.read_until("A headset at %s asks to play: allow it at http://localhost:%d/ on this machine"
                        % (HEADSET, self.port))
        self.assertFalse([l for l in self.said_so_far() if l.startswith("SendInput")],
                         "nothing a waiting headset sends reaches the desktop")
        page = self.managing_page()
        self.assertIn("A headset at %s asks to play" % HEADSET, page.evaluate("document.body.innerText"))
        self.press_and_answer(page, "Allow", HEADSET)
        self.read_until("Allowed to play: client at %s" % HEADSET)
        self.assertIn("client at %s, since " % HEADSET, page.evaluate("document.body.innerText"))
        headset.send("*1D03;")
        self.read_until(KEY_DOWN)
        # Known again after a restart, by its address.
        headset.close()
        self.restart_program()
        again = self.peer()
        again.send("*1D04;")
        self.assertNotIn("asks to play", " ".join(self.read_until(KEY_DOWN)))
        # Forgotten, it is closed, and waits when it comes back.
        page = self.managing_page()
        self.press_and_answer(page, "Forget", HEADSET)
        again.expect("closed")
        self.read_until("No longer allowed to play: client at %s" % HEADSET)
        self.peer()
        self.read_until("A headset at %s asks to play" % HEADSET, start=True)

    def test_deny_closes_the_headset_and_a_form_from_any_other_page_does_nothing(self):
        self.start_program()
        headset = self.peer()
        headset.confirmed()
        page = self.managing_page()
        # A form like the page's, sent by another page (its Origin) or from another machine.
        for ns, url, origin in ((self.net.server, "http://localhost:%d/allow" % self.port, "http://evil.example"),
                                (self.net.server, "http://localhost:%d/allow" % self.port, None),
                                (self.net.peer, "http://198.51.100.1:%d/allow" % self.port,
                                 "http://198.51.100.1:%d" % self.port)):
            with self.subTest(url=url, origin=origin):
                self.assertEqual(self.post_form(ns, url, origin, "id=1"), 403)
        self.assertIn("asks to play", page.evaluate("document.body.innerText"))
        self.press_and_answer(page, "Deny", HEADSET)
        headset.expect("closed")
        self.read_until("Not allowed to play: the headset at %s" % HEADSET)
        self.assertIn("No headset is waiting to play.", page.evaluate("document.body.innerText"))

    def test_a_list_written_by_hand_lets_its_headsets_in_and_a_damaged_one_no_one(self):
        os.makedirs(os.path.dirname(self.allowed_file()))
        with open(self.allowed_file(), "w") as f:
            f.write("# mine\naddress %s 2027-01-04 10:00 UTC | the tablet\n" % HEADSET)
        self.start_program()
        headset = self.peer()
        headset.send("*1D03;")
        self.read_until(KEY_DOWN)
        headset.close()
        with open(self.allowed_file(), "a") as f:
            f.write("address 198.51.100.9 oops\n")
        said = self.restart_program()
        self.assertTrue(any("does not read (line 3 is no allowed headset)" in l for l in said), said)
        self.assertTrue(os.path.exists(self.allowed_file() + ".damaged"))
        again = self.peer()
        again.send("*1D03;")
        again.confirmed()
        self.read_until("A headset at %s asks to play" % HEADSET, start=True)
        self.assertFalse([l for l in self.said_so_far() if l.startswith("SendInput")])

    def test_the_headset_page_is_allowed_by_its_code_and_known_again_at_another_address(self):
        self.start_program()
        url = "https://198.51.100.1:%d/" % self.port
        h = headset_test.Headset(self, url, launcher=("ip", "netns", "exec", self.net.peer))
        h.wait_state("allow the code")
        code = re.search(r"allow the code (\d{6}) there", h.state()).group(1)
        self.read_until("A headset at %s asks to play (its page shows the code %s)" % (HEADSET, code), start=True)
        page = self.managing_page()
        self.press_and_answer(page, "Allow", code)
        h.wait_state("Connected · controller 1: gun 1")
        self.assertTrue(h.page.evaluate("localStorage.getItem('vexlaron.token').length === 43"))
        h.start()
        h.button("right", "a-button", 1)
        h.wait_sent("*1d03;")
        self.read_until(KEY_DOWN)
        h.button("right", "a-button", 0)
        # The router gives the headset another address: its token lets it in there, unasked.
        self.assertEqual(self.stop(), 0)
        self.reader.join(10)
        # The page has seen its link go (else its old "Connected" would pass for the new link's).
        h.wait_state("Looking for the program")
        self.net.inside(self.net.peer, "ip", "addr", "del", HEADSET + "/24", "dev", self.net.veth_peer)
        self.net.inside(self.net.peer, "ip", "addr", "add", "198.51.100.3/24", "dev", self.net.veth_peer)
        self.start_program()
        h.wait_state("Connected · controller 1: gun 1", timeout=20)
        at = len(h.sent())
        h.button("right", "a-button", 1)
        h.wait_sent("*1d03;", at)
        lines = self.read_until(KEY_DOWN)
        self.assertTrue(any(l.startswith("Client connected from 198.51.100.3:") for l in lines), lines)
        self.assertFalse([l for l in lines if "asks to play" in l], lines)

    def test_an_allowed_headset_gets_in_and_plays_while_a_crowd_of_addresses_floods_the_server(self):
        """256 addresses hold half-open connections, and 16 more hold upgraded clients that ping and
        press: the allowed headset still gets in at once, every time, and its presses act."""
        crowd = ["198.51.100.%d" % n for n in range(10, 138)] + ["203.0.113.%d" % n for n in range(10, 138)]
        waiting = ["203.0.113.%d" % n for n in range(200, 216)]
        for a in crowd + waiting:
            self.net.inside(self.net.peer, "ip", "addr", "add", a + "/32", "dev", self.net.veth_peer)
        os.makedirs(os.path.dirname(self.allowed_file()))
        with open(self.allowed_file(), "w") as f:
            f.write("address %s 2027-01-04 10:00 UTC | the headset\n" % HEADSET)
        self.start_program()
        attackers = []
        for kind, addresses in (("halfopen", crowd), ("waiting", waiting)):
            p = subprocess.Popen(["ip", "netns", "exec", self.net.peer, sys.executable,
                                  os.path.join(PEERS, "crowd_peer.py"), "198.51.100.1", str(self.port), kind, "1"]
                                 + addresses, stdout=subprocess.PIPE, text=True)
            attackers.append(p)
            self.addCleanup(p.wait, 10)
            self.addCleanup(p.kill)
            self.assertEqual(p.stdout.readline().strip(), "ready")
        time.sleep(2)  # the pools full, the crowd coming back as fast as it is closed
        for attempt in range(5):
            started = time.monotonic()
            headset = Peer(self.net, HEADSET)
            self.assertEqual(headset.expect("", timeout=5), "upgraded", "attempt %d" % attempt)
            headset.send("*1D03;", "*1U03;")
            headset.confirmed()
            self.assertLess(time.monotonic() - started, 1.0, "attempt %d took too long" % attempt)
            self.read_until(KEY_DOWN)
            headset.close()
        self.assertFalse([l for l in self.said_so_far() if l.startswith("SendInput") and "scan=30" in l and
                          "0x0008" in l], "the crowd's presses reach nothing")

    def test_a_flood_of_presses_from_an_allowed_client_writes_a_few_lines_a_second(self):
        """VX_FLOOD_SECONDS=60 for the minute a player may meet; 3 s by default."""
        seconds = float(os.environ.get("VX_FLOOD_SECONDS", "3"))
        self.start_program()
        # A client on this machine plays at once; it floods from the program's own namespace.
        started = time.monotonic()
        flood = subprocess.Popen(["ip", "netns", "exec", self.net.server, sys.executable, "-c", """
import socket, sys, time, os
s = socket.create_connection(("127.0.0.1", %d))
s.sendall(b"GET / HTTP/1.1\\r\\nHost: x\\r\\nUpgrade: websocket\\r\\nConnection: Upgrade\\r\\n"
          b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\\r\\nSec-WebSocket-Version: 13\\r\\n\\r\\n")
s.recv(4096)
def frame(t):
    d = t.encode(); m = b"abcd"
    return bytes([0x81, 0x80 | len(d)]) + m + bytes(b ^ m[i %% 4] for i, b in enumerate(d))
burst = (frame("*1D03;") + frame("*1U03;")) * 500
end = time.monotonic() + %f
n = 0
while time.monotonic() < end:
    s.sendall(burst)
    n += 1000
print(n, flush=True)
""" % (self.port, seconds)], stdout=subprocess.PIPE, text=True)
        sent = int(flood.communicate(timeout=seconds + 60)[0])
        self.assertGreater(sent, 10000)
        time.sleep(1)
        logged = [l for l in self.said_so_far() if not l.startswith("SendInput")]
        elapsed = time.monotonic() - started
        presses = [l for l in logged if re.match(r"(down screen|button up onscreen) 3", l)]
        # 20 at once, then 4 a second, over all the time the program could have been writing them (a slow
        # machine goes on reading what the flood left in the socket's buffers after the flood ended).
        self.assertLessEqual(len(presses), 20 + 4 * (math.ceil(elapsed) + 1), (elapsed, logged[-5:]))
        self.assertTrue(any("lines of messages left out" in l or "more such lines left out" in l for l in presses),
                        presses[-3:])


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("ip"), "network namespaces need root and iproute2")
class OverlayApprovalTest(program_test.ProgramHarness):
    """The overlay program asks the player itself: it comes up with the headset's address and the
    Allow and Deny buttons."""

    def test_the_overlay_comes_up_to_ask_and_its_allow_button_lets_the_headset_play(self):
        net = Namespaces()
        self.addCleanup(net.close)
        folder, port = self.install()
        net.port = port
        env = dict(os.environ, DISPLAY=self.x.display, XDG_RUNTIME_DIR=self.runtime,
                   XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        env.pop("QT_QPA_PLATFORM", None)
        p = subprocess.Popen(["ip", "netns", "exec", net.server, os.path.join(folder, "VexlaronServer")],
                             cwd=self.work, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.procs.append(p)
        said = []
        threading.Thread(target=lambda: said.extend(line.strip() for line in p.stdout), daemon=True).start()
        def colour():
            """At 960, 1100; None while xwd cannot read the screen (as windows come and go)."""
            try:
                return program_test.screenshot(self.x)(960, 1100)
            except subprocess.CalledProcessError:
                return None
        headset = None
        for _ in range(100):
            headset = Peer(net, HEADSET)
            try:
                if headset.expect("", timeout=5) == "upgraded":
                    break
            except AssertionError:
                pass
            headset.close()
            headset = None
            time.sleep(0.2)
        self.assertIsNotNone(headset, "the program never listened")
        self.addCleanup(headset.close)
        headset.send("*1D03;")
        headset.confirmed()
        # Up by itself, over everything: the overlay's grey where the desktop was black (the
        # start's second of overlay does not reach this far: it is laid out at its design size).
        self.assertTrue(wait_for(lambda: colour() == program_test.GREY, 10), colour())
        self.assertNotIn(KEY_DOWN, said, "a waiting headset's press reached the desktop")
        self.x.run("xdotool", "mousemove", "491", "140", "click", "1")  # Allow, under the address line
        headset.send("*1D04;")
        headset.confirmed()
        self.assertTrue(wait_for(lambda: KEY_DOWN in said, 10), "the allowed headset's press reached nothing")


def main():
    headless_test.BIN_DIR = program_test.BIN_DIR = sys.argv.pop(1)
    unittest.main()


if __name__ == "__main__":
    main()
