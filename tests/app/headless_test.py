"""VexlaronHeadless started from a copy of the build, with and without an X server.

usage: headless_test.py BIN_DIR [unittest arguments]
"""
import asyncio
import os
import queue
import shutil
import socket
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import websocket
import websockets

from program_test import send_and_confirm, CENTRE_MOVE, Xvfb, free_port, port_open, wait_for

BIN_DIR = None
HANDSHAKE = (b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")


def masked_frame(text):
    data = text.encode()
    mask = b"\x81\x86\x37\x3d"
    return bytes([0x81, 0x80 | len(data)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


class HeadlessProgram(unittest.TestCase):
    """Starts VexlaronHeadless from a copy of the build with a settings file of the test's own and
    collects what it prints, line by line, as it prints it."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vx-headless-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.port = free_port()
        self.proc = None

    def tearDown(self):
        if self.proc:
            if self.proc.poll() is None:
                self.proc.kill()
                self.proc.wait(10)
            self.reader.join(10)
            self.proc.stdout.close()
            self.proc.stderr.close()

    def start(self, settings="", display=None, prefix=(), port=None, args=()):
        exe = os.path.join(self.work, "VexlaronHeadless")
        shutil.copy(os.path.join(BIN_DIR, "VexlaronHeadless"), exe)
        if settings is not None:
            with open(os.path.join(self.work, "Ostrivalen.ini"), "w") as f:
                f.write("[MAIN]\nServerPort=%s\n%s" % (port or self.port, settings))
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        # The user's own settings folder is never looked at.
        env["XDG_CONFIG_HOME"] = os.path.join(self.work, "config")
        if display:
            env["DISPLAY"] = display
        self.proc = subprocess.Popen(list(prefix) + [exe] + list(args), env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        return self.proc

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def read_until(self, wanted, timeout=20.0, start=False):
        """The lines printed up to the first that is (or, with start, begins with) wanted."""
        seen = []
        deadline = time.monotonic() + timeout
        while True:
            try:
                line = self.lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                line = None
            if line is None:
                ended = self.proc.poll() is not None
                told = self.proc.stderr.read() if ended else ""
                self.fail("never printed %r; printed %r%s" % (wanted, seen, "; it ended: " + told if ended else ""))
            seen.append(line)
            if line == wanted or (start and line.startswith(wanted)):
                return seen

    def rest_of_output(self):
        """Everything printed from here to the program's end."""
        self.reader.join(10)
        rest = []
        while not self.lines.empty():
            line = self.lines.get()
            if line is not None:
                rest.append(line)
        return rest

    def send(self, *texts):
        return send_and_confirm(self.port, *texts)

    def stop(self, sig=signal.SIGTERM):
        self.proc.send_signal(sig)
        return self.proc.wait(10)


class HeadlessTest(HeadlessProgram):
    def test_where_nothing_can_inject_it_says_what_to_do_and_ends(self):
        """A service started before its device or its desktop: status 1, so its manager restarts it."""
        if os.access("/dev/uinput", os.W_OK):
            self.skipTest("this machine has a usable /dev/uinput")
        self.start("InputBackend=auto\n")
        self.assertEqual(self.proc.wait(10), 1)
        told = self.proc.stderr.read()
        self.assertTrue(told.startswith("VexlaronHeadless: neither /dev/uinput nor an X display can be used"), told)
        self.assertIn("InputBackend=log prints the input instead", told)
        self.assertFalse(port_open(self.port))

    def test_dry_run_when_chosen(self):
        self.start("InputBackend=log\n")
        self.read_until("Input backend: log")
        self.assertTrue(wait_for(lambda: port_open(self.port)))
        self.send("*1M50005000;")
        self.read_until(CENTRE_MOVE)
        self.assertEqual(self.stop(), 0)
        self.assertIn("VexlaronHeadless: stopping", self.rest_of_output())

    def test_xtest_moves_the_pointer_of_an_x_server(self):
        if os.access("/dev/uinput", os.W_OK):
            self.skipTest("auto would choose uinput here")
        x = Xvfb()
        self.addCleanup(x.stop)
        x.run("xdotool", "mousemove", "100", "100")
        self.start("InputBackend=auto\n", display=x.display)
        self.read_until("Input backend: xtest")
        self.assertTrue(wait_for(lambda: port_open(self.port)))
        self.send("*1M50005000;")
        self.assertTrue(x.run("xdotool", "getmouselocation").stdout.startswith("x:960 y:600 "))
        self.assertEqual(self.stop(signal.SIGINT), 0)

    def test_joysticks_are_opened_and_freed_in_order(self):
        self.start("InputBackend=log\n[KEYS]\nuseVJOYButtons=1\nVJOY1_ID=1\nVJOY2_ID=2\n")
        self.assertEqual(self.read_until("AcquireVJD id=2")[-2:], ["AcquireVJD id=1", "AcquireVJD id=2"])
        self.assertTrue(wait_for(lambda: port_open(self.port)))
        self.send("*1D05;")
        self.read_until("SetBtn on=-1 id=1 button=5")
        self.assertEqual(self.stop(), 0)
        out = [l for l in self.rest_of_output() if l.startswith("RelinquishVJD")]
        self.assertEqual(out, ["RelinquishVJD id=1", "RelinquishVJD id=2"])

    def test_after_the_stop_begins_only_releases_are_injected(self):
        """SIGTERM while three clients stream aim and button messages to the joystick: once the
        program says it is stopping, nothing is injected but the releases of what was held, and
        nothing at all once the joysticks are relinquished."""
        self.start("InputBackend=log\n[KEYS]\nuseVJOYButtons=1\nVJOY1_ID=1\nVJOY2_ID=2\n")
        self.read_until("VexlaronHeadless: listening on port", start=True)
        stop = threading.Event()

        def stream(first):
            with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
                s.sendall(HANDSHAKE)
                s.recv(4096)
                s.sendall(masked_frame(first))
                i = 0
                try:
                    while not stop.is_set():
                        i += 1
                        s.sendall(masked_frame("*1M%04d5000;" % (i % 10000)) +
                                  masked_frame("*1D03;" if i % 2 else "*1U03;"))
                except OSError:
                    pass

        senders = [threading.Thread(target=stream, args=(first,), daemon=True)
                   for first in ("*1D05;", "*1d07;", "*1M50005000;")]
        for t in senders:
            t.start()
        self.read_until("SetBtn on=-1 id=1 button=17")
        time.sleep(0.5)
        self.assertEqual(self.stop(), 0)
        stop.set()
        out = self.rest_of_output()
        after = out[out.index("VexlaronHeadless: stopping"):]
        injected = [l for l in after if l.split(" ")[0] in ("SendInput", "SetBtn", "SetAxis", "SetCursorPos")]
        released = [l for l in injected if l.startswith("SetBtn on=0 id=1 ")]
        self.assertEqual(injected, released, "only releases after the stop begins")
        self.assertIn("SetBtn on=0 id=1 button=5", released)
        self.assertIn("SetBtn on=0 id=1 button=17", released)
        gone = after.index("RelinquishVJD id=1")
        self.assertFalse([l for l in after[gone:] if l in injected], "nothing after the joysticks are freed")

    def test_settings_that_cannot_be_read_stop_the_start(self):
        """A folder, or a file the user may not read, named as the settings: the path and the
        reason on standard error, exit 1, nothing started."""
        self.start(args=("--settings", self.work))
        self.assertEqual(self.proc.wait(10), 1)
        self.assertEqual(self.proc.stderr.read(), "VexlaronHeadless: cannot read %s: Is a directory\n" % self.work)
        if os.geteuid() == 0:
            # Root reads every file: the program runs as nobody, whom the file shuts out.
            os.chmod(self.work, 0o755)
            secret = os.path.join(self.work, "secret.ini")
            with open(secret, "w") as f:
                f.write("[MAIN]\nServerPort=%d\n" % self.port)
            os.chmod(secret, 0o600)
            self.tearDown()
            self.start(args=("--settings", secret),
                       prefix=["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"])
            self.assertEqual(self.proc.wait(10), 1)
            self.assertEqual(self.proc.stderr.read(),
                             "VexlaronHeadless: cannot read %s: Permission denied\n" % secret)
        self.assertFalse(port_open(self.port))

    def test_a_port_that_cannot_be_one_stops_the_start(self):
        for port in ("84752", "65536", "-1", "0"):
            with self.subTest(port):
                self.start("InputBackend=log\n", port=port)
                self.assertEqual(self.proc.wait(10), 1)
                self.assertEqual(self.proc.stderr.read(), "VexlaronHeadless: ServerPort=%s in [MAIN] cannot be "
                                                          "used: it must be 1 to 65535.\n" % port)
                self.tearDown()
        self.assertFalse(port_open(19216), "84752 is not taken modulo 65536")

    def test_a_file_without_the_programs_sections_is_told_and_starts(self):
        with open(os.path.join(self.work, "Ostrivalen.ini"), "w") as f:
            f.write("[Game]\nServerPort=1\n")
        self.start(settings=None)
        self.read_until("%s/Ostrivalen.ini has none of the sections [MAIN], [MONITOR], [VRHEADSET], [KEYS]: every "
                        "setting has its default." % self.work)
        self.stop()

    def test_smoothing_and_the_game_area(self):
        """Smoothing=oneeuro and a game area over the middle half, through one real connection:
        the first aim lands where it points and a jump is eased in; after an X the next aim lands
        where it points again; beside the area the pointer stays and button 3 is off-screen 13."""
        self.start("InputBackend=log\n[MONITOR]\nSmoothing=oneeuro\nGameArea=25,0,50,100\n"
                   "[KEYS]\nKeys3_1=66\nKeys13_1=67\n")
        self.read_until("VexlaronHeadless: listening on port", start=True)
        ws = websocket.create_connection("ws://127.0.0.1:%d/" % self.port, timeout=10)
        self.addCleanup(ws.close)
        for text in ("*1M50005000;", "*1M60005000;", "*1X;", "*1M70005000;", "*1M10005000;", "*1D03;"):
            ws.send(text)
        seen = self.read_until("down off screen 13")
        moves = [int(line.split()[2][3:]) for line in seen if line.startswith("SendInput mouse ")]
        def absolute(aim):  # SendInput's x for an aim inside the area, unsmoothed
            return round(round(1920 * (aim * 100 / 9999 - 25) / 50) * 65535 / 1919)
        self.assertEqual(len(moves), 3, seen)
        self.assertEqual(moves[0], absolute(5000))
        self.assertTrue(absolute(5000) < moves[1] < absolute(6000), (moves, absolute(6000)))
        self.assertEqual(moves[2], absolute(7000))
        self.assertIn("SendInput key vk=0 scan=46 flags=0x0008 time=0", seen)

    def test_a_headset_per_player(self):
        """Players=headsets with two guns, over real connections: two headsets sending *1M drive
        guns 1 and 2; the second's *1C; is answered to it alone; a third drives nothing; the gun
        the second leaves goes to the third, which waited, with what the second held released; a
        fourth then waits."""
        self.start("InputBackend=log\nGuns=2\nPlayers=headsets\n[KEYS]\nKeys3_2=66\n")
        self.read_until("VexlaronHeadless: listening on port", start=True)
        centre = "SendInput mouse dx=32785 dy=32795 data=0 flags=0x8001 time=0"

        async def session():
            async def headset():
                ws = await websockets.connect("ws://127.0.0.1:%d/" % self.port, close_timeout=1)
                return ws, self.read_until("Player 127.0.0.1:", start=True)
            first, second, third = [(await headset())[0] for _ in range(3)]
            await first.send("*1M50005000;")
            # Each headset is served on its own connection: gun 1's move is seen before the
            # second headset sends, so the order below is the program's, not the scheduler's.
            seen = self.read_until(centre)
            await second.send("*1M50005000;")
            await second.send("*1D03;")
            await third.send("*1M50005000;")
            await second.send("*1C;")
            reply = await second.recv()
            await third.send("*1C;")
            third_reply = await third.recv()
            seen += self.read_until("down screen 3")
            first_got_one = None
            try:
                first_got_one = await asyncio.wait_for(first.recv(), 0.5)
            except asyncio.TimeoutError:
                pass
            await second.close()
            after = self.read_until("Client disconnected from", start=True)
            after += self.read_until("Player 127.0.0.1:", start=True)
            fourth, arrived = await headset()
            after += arrived
            await fourth.send("*1M50005000;")
            await third.send("*1M50005000;")
            await third.send("*1C;")
            await third.recv()
            after += self.read_until("gun 2: " + centre)
            for ws in (first, third, fourth):
                await ws.close()
            return reply, third_reply, first_got_one, seen, after

        reply, third_reply, first_got_one, seen, after = asyncio.run(session())
        self.assertTrue(reply.startswith('{"mt" : 1, '))
        self.assertTrue(third_reply.startswith('{"mt" : 1, '), "a headset without a gun is answered")
        self.assertIsNone(first_got_one, "the other headsets' replies are their own")
        moves = [l for l in seen if l.endswith(centre)]
        self.assertEqual(moves, [centre, "gun 2: " + centre], "guns 1 and 2, and nothing for the third")
        self.assertEqual([l for l in after if l.endswith(centre)], ["gun 2: " + centre],
                         "the third headset's move, and nothing for the fourth")
        self.assertTrue(any(l.endswith("has no gun: all 2 are taken (Guns), so it is answered but drives nothing until "
                                       "one is free") for l in after), "the fourth waits")
        self.assertIn("gun 2: SendInput key vk=0 scan=48 flags=0x0008 time=0", seen)
        self.assertIn("gun 2: SendInput key vk=0 scan=48 flags=0x000a time=0", after, "released on leaving")
        self.assertTrue(any(l.startswith("Player 127.0.0.1:") and l.endswith(" has gun 2") for l in after), after)
        self.stop()

    def test_missing_settings_file(self):
        self.start(settings=None)
        self.assertEqual(self.proc.wait(10), 1)
        missing = "ERROR:  no Ostrivalen.ini settings found (looked for %s/Ostrivalen.ini)" % self.work
        self.assertIn(missing, self.rest_of_output())

    def test_command_line(self):
        exe = os.path.join(BIN_DIR, "VexlaronHeadless")
        run = lambda *a: subprocess.run([exe, *a], capture_output=True, text=True, timeout=10)
        version = run("--version")
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, r"^VexlaronHeadless \d+\.\d+\.\d+\n$")
        help = run("--help")
        self.assertEqual(help.returncode, 0)
        self.assertIn("--settings FILE", help.stdout)
        self.assertIn("Ostrivalen.ini", help.stdout)
        wrong = run("--frobnicate")
        self.assertEqual(wrong.returncode, 2)
        self.assertIn("usage: VexlaronHeadless", wrong.stderr)
        # --settings names the file; the one beside the program is not read.
        other = os.path.join(self.work, "elsewhere.ini")
        with open(other, "w") as f:
            f.write("[MAIN]\nServerPort=%d\nInputBackend=log\n" % self.port)
        self.start("InputBackend=telepathy\n", args=("--settings", other))
        self.read_until("VexlaronHeadless: listening on port %d; Ctrl+C ends it" % self.port)
        # SIGHUP, a service's reload, reads the file it named again, and the program runs on.
        self.proc.send_signal(signal.SIGHUP)
        self.read_until("Settings reloaded from " + other)
        self.assertTrue(port_open(self.port))
        self.assertEqual(self.stop(signal.SIGINT), 0)

    def test_named_backend_that_cannot_start(self):
        if os.access("/dev/uinput", os.W_OK):
            self.skipTest("this machine has a usable /dev/uinput")
        self.start("InputBackend=uinput\n")
        self.assertEqual(self.proc.wait(10), 1)
        self.assertIn("/dev/uinput", self.proc.stderr.read())
        self.assertFalse(port_open(self.port), "nothing was started")


if __name__ == "__main__":
    BIN_DIR = sys.argv.pop(1)
    unittest.main()
