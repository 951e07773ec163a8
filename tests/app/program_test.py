"""VexlaronServer started as a user would, under a real X server (Xvfb, 1920x1200).

usage: program_test.py BIN_DIR [unittest arguments]
Each test copies BIN_DIR to a temporary folder with its own settings file, starts the program
there on its own Xvfb display, and talks to it with Python's websockets client.
"""
import asyncio
import functools
import os
import queue
import random
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import websocket
import websockets

BIN_DIR = None
CENTRE_MOVE = "SendInput mouse dx=32785 dy=32795 data=0 flags=0x8001 time=0"


# The ports free_port() may choose from that a browser refuses to open a page on (Chromium and
# Firefox: net::ERR_UNSAFE_PORT).
BROWSERS_REFUSE = {10080}


def free_port():
    """A port for a program to listen on, below the system's range of ports for outgoing
    connections: a port the system hands out (bind to 0) is one that any client connecting
    meanwhile may be given as its own, and the program's bind then fails. Never one a browser
    refuses, as the tests open the program's pages in one."""
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        ephemeral = int(f.read().split()[0])
    while True:
        port = random.randrange(10000, ephemeral)
        if port in BROWSERS_REFUSE:
            continue
        with socket.socket() as s:
            try:
                s.bind(("0.0.0.0", port))
            except OSError:
                continue
        # Free on IPv6 too, as the programs listen on both.
        with socket.socket(socket.AF_INET6) as s6:
            try:
                s6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
                s6.bind(("::", port))
            except OSError:
                continue
        return port


def wait_for(check, timeout=10.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.05)
    return None


def stop_process(p):
    """Ends p as a service manager would (SIGTERM, then SIGKILL after 10 s) and closes its pipes."""
    if p.poll() is None:
        p.terminate()
    try:
        p.wait(10)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait(10)
    for pipe in (p.stdin, p.stdout, p.stderr):
        if pipe:
            pipe.close()


def port_open(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def send_and_confirm(port, *texts):
    """Sends the texts, then a configuration request, and returns its reply: by then the server
    has handled every text before it."""
    async def talk():
        async with websockets.connect("ws://127.0.0.1:%d/" % port, close_timeout=0.2) as ws:
            for t in texts:
                await ws.send(t)
            await ws.send("*1C;")
            return await ws.recv()
    return asyncio.run(talk())


async def send_confirmed(ws, *texts):
    """On an open connection: the texts, then a configuration request whose reply says that the
    server has handled them all."""
    for t in texts + ("*1C;",):
        await ws.send(t)
    await ws.recv()


class Xvfb:
    """A private X server. Tests run in parallel, so each picks display numbers of its own, and
    takes the number once the server says it listens there (-displayfd: it writes the number when
    it accepts clients, and ends if another server has it). Its lock file is no sign: one left by a
    server killed earlier names that server's pid, which a new server can have again."""

    def __init__(self, size="1920x1200", server=None, env=None, first=200, options=()):
        """server: another X server's command line after its display (Xephyr's, in windows on the
        display that env names), started the same way; options: more of Xvfb's."""
        first += os.getpid() % 500
        for n in range(first, first + 50):
            proc = self._listening([server[0] if server else "Xvfb", ":%d" % n] +
                                   (server[1:] if server else ["-screen", "0", size + "x24"] + list(options)), env)
            if proc:
                self.proc, self.display = proc, ":%d" % n
                return
        raise RuntimeError("no free X display")

    @staticmethod
    def _listening(command, env=None):
        """The X server command starts, once it says it accepts clients; None if it ends first."""
        told, tell = os.pipe()
        try:
            proc = subprocess.Popen(command + ["-displayfd", str(tell), "-noreset", "-nolisten", "tcp"], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(tell,))
            os.close(tell)
            tell = None
            said = b""
            deadline = time.monotonic() + 30
            while not said.endswith(b"\n") and time.monotonic() < deadline:
                if select.select([told], [], [], deadline - time.monotonic())[0]:
                    more = os.read(told, 64)
                    if not more:
                        break
                    said += more
        finally:
            os.close(told)
            if tell is not None:
                os.close(tell)
        if said.endswith(b"\n"):
            return proc
        proc.kill()
        proc.wait()
        return None

    def run(self, *args, check=True):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(list(args), env=env, capture_output=True, text=True, check=check, timeout=30)

    def window_manager(self):
        """openbox on this display, once it manages windows. Its --startup command runs when it
        has taken over the screen; a window mapped before that, while it starts, can stay
        unmapped for good (its root window property shows up earlier, so it is no sign)."""
        folder = tempfile.mkdtemp(prefix="vx-openbox-")
        ready = os.path.join(folder, "ready")
        said = []
        # Once in a few thousand starts beside a loaded suite, openbox ended at once: it is asked
        # again, and what it said is told if it never starts.
        for _ in range(3):
            with open(os.path.join(folder, "said"), "w+") as told:
                proc = subprocess.Popen(["openbox", "--startup", "touch " + ready],
                                        env=dict(os.environ, DISPLAY=self.display), stdout=subprocess.DEVNULL,
                                        stderr=told)
                started = wait_for(lambda: os.path.exists(ready) or proc.poll() is not None, 30)
                if started and os.path.exists(ready):
                    shutil.rmtree(folder)
                    return proc
                proc.kill()
                proc.wait()
                told.seek(0)
                said.append("exit %s: %s" % (proc.returncode, told.read().strip()))
            if not started:
                break
        shutil.rmtree(folder)
        raise RuntimeError("openbox never started: " + "; ".join(said))

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)

    def restart(self):
        """A new X server on the same display, as a restarted session has it, once the old one has
        gone."""
        self.stop()
        size = self.proc.args[4]
        for _ in range(20):
            proc = self._listening(["Xvfb", self.display, "-screen", "0", size])
            if proc:
                self.proc = proc
                return
            time.sleep(0.2)
        raise RuntimeError("no X server on %s again" % self.display)


def screenshot(x):
    """The Xvfb screen as a function (x, y) -> (r, g, b), read from xwd's dump: 32-bit pixels, or
    24-bit ones where windows of another depth (a 32-bit one with alpha) made xwd compose them."""
    data = subprocess.run(["xwd", "-root", "-silent", "-display", x.display], capture_output=True, check=True,
                          timeout=30).stdout
    field = lambda i: int.from_bytes(data[4 * i:4 * i + 4], "big")
    header, byte_order, bits, line, ncolors = field(0), field(7), field(11), field(12), field(19)
    if bits not in (24, 32):
        raise RuntimeError("xwd gave %d bits per pixel" % bits)
    start, size = header + 12 * ncolors, bits // 8

    def pixel(px, py):
        o = start + py * line + px * size
        value = int.from_bytes(data[o:o + size], "little" if byte_order == 0 else "big")
        return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)
    return pixel


TEAL, GREY, RED = (0, 128, 128), (128, 128, 128), (255, 0, 0)
MARKER_RED, GUN2_YELLOW = (220, 0, 0), (255, 200, 0)  # the pointer picture's solid parts
GUN3_GREEN, GUN4_BLUE = (48, 192, 48), (32, 144, 255)


class ProgramHarness(unittest.TestCase):
    """A test's own X server and work folder, and the program installed there and started."""

    def setUp(self):
        self.x = Xvfb()
        self.addCleanup(self.x.stop)
        self.work = tempfile.mkdtemp(prefix="vx-program-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.runtime = os.path.join(self.work, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.procs = []

    def tearDown(self):
        for p in self.procs:
            if p.poll() is None:
                p.kill()
                p.wait(10)
            p.stdout.close()
            p.stderr.close()

    def install(self, name="a", port=None, ini=True):
        folder = os.path.join(self.work, name)
        shutil.copytree(BIN_DIR, folder, ignore=shutil.ignore_patterns("*_tests", "*_bench", "make_media"))
        port = port or free_port()
        path = os.path.join(folder, "Ostrivalen.ini")
        if ini:
            with open(path, "w") as f:
                f.write("[MAIN]\nServerPort=%d\nInputBackend=log\n" % port)
        else:
            os.remove(path)
        return folder, port

    def start(self, folder, *args, prefix=()):
        env = dict(os.environ, DISPLAY=self.x.display, XDG_RUNTIME_DIR=self.runtime,
                   XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        env.pop("QT_QPA_PLATFORM", None)
        p = subprocess.Popen([*prefix, os.path.join(folder, "VexlaronServer"), *args], cwd=self.work, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.procs.append(p)
        return p

    def started(self, *args, settings="", name="a"):
        folder, port = self.install(name)
        with open(os.path.join(folder, "Ostrivalen.ini"), "a") as f:
            f.write(settings)
        p = self.start(folder, *args)
        # The start waits a second for the first show; a loaded machine (a whole suite at once,
        # under the sanitizers) takes several more.
        if not wait_for(lambda: port_open(port) or p.poll() is not None, 30) or p.poll() is not None:
            if p.poll() is None:
                p.kill()
            self.fail("the aim server never listened (exit %s); the program said: %s" % (p.wait(10), p.stderr.read()))
        return p, port

    def find_window(self, name):
        found = wait_for(lambda: self.x.run("xdotool", "search", "--name", name, check=False).stdout.split())
        self.assertTrue(found, "no window named " + name)
        return found[0]


class ProgramTest(ProgramHarness):
    def test_reply_and_dry_run(self):
        p, port = self.started()

        async def talk():
            async with websockets.connect("ws://127.0.0.1:%d/" % port, close_timeout=0.2) as ws:
                await ws.send("*1C;")
                reply = await ws.recv()
                await ws.send("*1M50005000;")
                return reply

        reply = asyncio.run(talk())
        self.assertEqual(reply, '{"mt" : 1, "ServerType": 1, "ScaleX": 1.000, "ScaleY":1.000, "ScaleZ":0.050, '
                                '"RotX": 0.000, "RotY": 0.000, "RotZ": 0.000, "CalibDist": 0.300, "FPS":60 }')
        # Before the dry run's lines, where to point the headset.
        lines = iter(p.stdout.readline, "")
        notes = []
        for line in lines:
            if line.strip() == CENTRE_MOVE:
                break
            notes.append(line)
        self.assertTrue(any(n.startswith("VexlaronServer: AllowFrom lets in ") for n in notes), notes)

    def told_in_a_message_box_and_ends(self, p, expected, status=1):
        """On a bare X server (no window manager, the pointer in a corner, away from the box) the box has
        the keyboard: Return closes it."""
        self.assertTrue(wait_for(lambda: p.stderr.readline().strip() == expected), "no message " + expected)
        # The message box, titled with the application's name.
        box = wait_for(lambda: self.x.run("xdotool", "search", "--onlyvisible", "--name", "^Ostrivalen$",
                                          check=False).stdout.split())
        self.assertTrue(box, "no message box")
        self.assertIsNone(p.poll(), "the program waits for the message to be read")
        # Painted on the screen, not a black rectangle: its light face at its corners.
        geometry = self.x.run("xdotool", "getwindowgeometry", "--shell", box[0]).stdout
        g = dict(line.split("=") for line in geometry.split())
        x, y, w, h = (int(g[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        corners = [(x + 4, y + h - 4), (x + w - 4, y + 4)]
        self.assertTrue(wait_for(lambda: all(min(screenshot(self.x)(*c)) > 180 for c in corners), 5),
                        "the box is not painted: %r" % [screenshot(self.x)(*c) for c in corners])
        # One Return, as a player presses it once the box shows.
        self.x.run("xdotool", "mousemove", "0", "0")
        self.x.run("xdotool", "key", "Return")
        self.assertEqual(p.wait(10), status)

    def test_missing_settings_file_is_reported_and_ends(self):
        folder, _ = self.install(ini=False)
        p = self.start(folder)
        self.told_in_a_message_box_and_ends(
            p, "VexlaronServer: ERROR:  no Ostrivalen.ini settings found (looked for %s/Ostrivalen.ini)" % folder)

    def test_settings_that_cannot_be_used_are_reported_and_end(self):
        folder, port = self.install()
        p = self.start(folder, "--settings", self.work)
        self.told_in_a_message_box_and_ends(p, "VexlaronServer: cannot read %s: Is a directory" % self.work)
        with open(os.path.join(folder, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=84752\nInputBackend=log\n")
        p = self.start(folder)
        self.told_in_a_message_box_and_ends(
            p, "VexlaronServer: ServerPort=84752 in [MAIN] cannot be used: it must be 1 to 65535.")
        self.assertFalse(port_open(port))

    def test_second_copy_without_arguments_says_so_and_ends(self):
        """A copy that ended without a word looked like one that never started."""
        first, port = self.started()
        folder, _ = self.install("b")
        for args in ((), ("--settings", os.path.join(folder, "Ostrivalen.ini"))):
            second = self.start(folder, *args)
            self.told_in_a_message_box_and_ends(
                second, "VexlaronServer: VexlaronServer is running already (its icon is in the tray; hold the menu "
                        "button for 2.5 s to bring its overlay up), so this copy ends. To run a second one, start it "
                        "with two arguments.", status=0)
        self.assertIsNone(first.poll())
        self.assertTrue(port_open(port))

    def test_an_error_late_in_the_start_is_told_and_ends_the_program(self):
        """Nothing would listen, yet the single instance would be held: after the box it ends with 1."""
        holder = socket.socket()
        holder.bind(("0.0.0.0", 0))
        holder.listen()
        self.addCleanup(holder.close)
        folder, _ = self.install(port=holder.getsockname()[1])
        p = self.start(folder)
        self.told_in_a_message_box_and_ends(
            p, "VexlaronServer: Could not bind socket to port %d: Address already in use" % holder.getsockname()[1])
        again, port = self.started(name="c")
        self.assertTrue(port_open(port), "the next start is not kept out")

    def test_a_failed_start_without_a_display_ends_at_once(self):
        """./run.sh's dry run (Qt's offscreen platform) has no one to read a box: the error goes to
        standard error and the program ends with 1 (it waited for ever on a box nobody saw)."""
        holder = socket.socket()
        holder.bind(("0.0.0.0", 0))
        holder.listen()
        self.addCleanup(holder.close)
        folder, _ = self.install(port=holder.getsockname()[1])
        for settings, told in (("", "Could not bind socket to port %d: Address already in use" % holder.getsockname()[1]),
                               ("AllowFrom=lan,\n", "AllowFrom has an empty entry"),
                               ("[KEYS]\nKeys3_1=Fire\n", "Keys3_1=Fire in [KEYS] cannot be used")):
            with open(os.path.join(folder, "Ostrivalen.ini"), "w") as f:
                f.write("[MAIN]\nServerPort=%d\nInputBackend=log\n%s" % (holder.getsockname()[1], settings))
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_RUNTIME_DIR=self.runtime,
                       XDG_CONFIG_HOME=os.path.join(self.work, "config"))
            env.pop("DISPLAY", None)
            done = subprocess.run([os.path.join(folder, "VexlaronServer")], env=env, cwd=self.work,
                                  capture_output=True, text=True, timeout=30)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn(told, done.stderr)

    def test_a_warning_of_the_start_asks_no_one_and_the_server_listens(self):
        """Two guns on XTest's one pointer: gun 2 has nothing to aim with. A start at login has no one
        to press OK, so the warning goes to the log and the server listens without a message box."""
        folder, port = self.install()
        with open(os.path.join(folder, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=%d\nInputBackend=xtest\nGuns=2\n" % port)
        p = self.start(folder)
        self.assertTrue(wait_for(lambda: port_open(port) or p.poll() is not None, 30) and p.poll() is None,
                        "the server never listened")
        self.assertFalse(self.x.run("xdotool", "search", "--onlyvisible", "--name", "^Ostrivalen$", check=False).stdout.split(),
                         "a message box came up")
        p.terminate()
        self.assertEqual(p.wait(10), 0)
        self.assertIn("VexlaronServer: Warning: Gun 2 has nothing to aim with", p.stderr.read())

    def test_second_copy_with_two_arguments_runs(self):
        self.started()
        folder, port = self.install("b")
        second = self.start(folder, "one", "two")
        self.assertTrue(wait_for(lambda: port_open(port)), "the second copy's server never listened")
        self.assertIsNone(second.poll())

    def test_overlay_stays_on_top_and_takes_no_focus(self):
        self.started("keep-shown")
        window = self.find_window("VexlaronMain")
        props = self.x.run("xprop", "-id", window).stdout
        self.assertIn("_NET_WM_STATE_ABOVE", props)
        self.assertIn("Client accepts input or input focus: False", props)
        # A click on the overlay must not give it the keyboard focus.
        self.x.run("xdotool", "mousemove", "700", "900", "click", "1")
        time.sleep(0.3)
        focus = self.x.run("xdotool", "getwindowfocus", check=False)
        self.assertFalse(focus.returncode == 0 and focus.stdout.strip() == window, "the overlay took the focus")

    def map_state(self, window):
        out = self.x.run("xwininfo", "-id", window, check=False).stdout
        return [l.split(":", 1)[1].strip() for l in out.splitlines() if "Map State:" in l][0]

    def test_menu_press_hides_the_overlay_without_a_window_manager(self):
        """A bare X session (a light-gun cabinet) has no window manager to honour a minimise."""
        p, port = self.started()
        window = self.find_window("VexlaronMain")
        self.assertTrue(wait_for(lambda: self.map_state(window) == "IsUnMapped"), "start-up never hid the overlay")
        # The menu button held for 2.5 s brings the overlay up; pressed again, it hides it. One
        # connection throughout, as a headset keeps it: a client that leaves releases its buttons.
        async def menu():
            async with websockets.connect("ws://127.0.0.1:%d/" % port, close_timeout=0.2) as ws:
                confirmed = functools.partial(send_confirmed, ws)
                await confirmed("*1D05;")
                await asyncio.sleep(2.6)
                await confirmed("*1M50005000;", "*1U05;")
                shown = await asyncio.to_thread(wait_for, lambda: self.map_state(window) == "IsViewable", 3)
                await asyncio.sleep(0.3)
                await confirmed("*1D05;", "*1U05;")
                return shown
        self.assertTrue(asyncio.run(menu()), "the hold did not show the overlay")
        self.assertTrue(wait_for(lambda: self.map_state(window) == "IsUnMapped", 3), "the overlay stayed mapped")
        time.sleep(0.5)
        self.assertEqual(self.map_state(window), "IsUnMapped", "the overlay came back by itself")
        # Hidden, the trigger sends its key instead of clicking the mouse.
        send_and_confirm(port, "*1D01;")
        lines = []
        while not lines or lines[-1] != "SendInput key vk=0 scan=30 flags=0x0008 time=0":
            line = p.stdout.readline().strip()
            self.assertTrue(line, "no key for the trigger; printed %r" % lines)
            lines.append(line)
            self.assertFalse(line.startswith("SendInput mouse"), "the trigger clicked: %r" % lines)

    def test_overlay_colours_and_circles_as_seen_on_the_screen(self):
        """What a player sees: the whole background changes colour with the aim, and a held
        button's circle fills while it is held."""
        p, port = self.started("keep-shown")
        window = self.find_window("VexlaronMain")
        self.assertTrue(wait_for(lambda: self.map_state(window) == "IsViewable"))
        time.sleep(1.5)  # start-up done, first paint done
        far = (600, 700)  # clear of the controls and of the pointer image at the centre
        self.assertTrue(wait_for(lambda: screenshot(self.x)(*far) == GREY, 3), "not grey before any aim")

        async def session():
            async with websockets.connect("ws://127.0.0.1:%d/" % port, close_timeout=0.2) as ws:
                confirmed = functools.partial(send_confirmed, ws)
                await confirmed("*1M50005000;")
                teal = await asyncio.to_thread(wait_for, lambda: screenshot(self.x)(*far) == TEAL, 3)
                await confirmed("*1D03;")  # on-screen button 3: circle 3 at x = 300
                held = await asyncio.to_thread(wait_for, lambda: screenshot(self.x)(300 + 8, 200 + 12) == RED, 3)
                await confirmed("*1U03;", "*1X;")
                grey = await asyncio.to_thread(wait_for, lambda: screenshot(self.x)(*far) == GREY, 3)
                return teal, held, grey
        teal, held, grey = asyncio.run(session())
        self.assertTrue(teal, "the background did not turn teal when the aim became valid")
        self.assertTrue(held, "circle 3 did not fill while held")
        self.assertTrue(grey, "the background did not turn grey when the aim was lost: %r" % (screenshot(self.x)(*far),))
        self.assertNotEqual(screenshot(self.x)(300 + 8, 200 + 12), RED, "circle 3 stayed filled after release")

    @staticmethod
    def debug_log_place(width, height, guns):
        """Where the overlay puts the debug log's check box and the log itself, (left, top) each: at
        their design distance from the centred target, as one below the rows of circles where they
        would cover one, and left of the screen's edge."""
        dx, dy = (width - 100) // 2 - 525, (height - 100) // 2 - 352
        box, log = [864 + dx, 131 + dy], [680 + dx, 154 + dy]
        top = max(134, min(200, height // 2 - 50 - 8 - 23 - 50 * (guns - 1)))
        rows_top, rows_bottom = top - 21, top + 50 * (guns - 1) - 21 + 44
        if box[1] < rows_bottom and log[1] + 97 > rows_top:
            shift = rows_bottom + 8 - box[1]
            box[1] += shift
            log[1] += shift
        over = log[0] + 401 - (width - 8)
        if over > 0:
            box[0] -= over
            log[0] -= over
        return box, log

    def test_on_small_monitors_every_circle_shows(self):
        """At 1024x768, 1280x720, 1280x800, 1366x768 and 1920x1080, with one gun and with four and
        the debug log shown, circles 1, 11 and 19 of every row fill on the screen while held:
        nothing covers them (the drawing shrinks, the lists and the log stand below the rows) and
        none is off the screen; the log covers neither the centred target nor the address line."""
        colours = [RED, GUN2_YELLOW, GUN3_GREEN, GUN4_BLUE]
        for size in ("1024x768", "1280x720", "1280x800", "1366x768", "1920x1080"):
            width, height = (int(v) for v in size.split("x"))
            first = max(29, min(200, width - 8 - 43 - 900))  # as the overlay places the circles
            for guns in (1, 4):
                with self.subTest(size=size, guns=guns):
                    self.x.stop()
                    self.x = Xvfb(size)
                    p, port = self.started("keep-shown", settings="Guns=%d\n" % guns, name="%s-%d" % (size, guns))
                    window = self.find_window("VexlaronMain")
                    self.assertTrue(wait_for(lambda: self.map_state(window) == "IsViewable"))
                    time.sleep(1.5)  # start-up done, first paint done
                    (box_x, box_y), (log_x, log_y) = self.debug_log_place(width, height, guns)
                    self.x.run("xdotool", "mousemove", str(box_x + 6), str(box_y + 8), "click", "1")
                    top = max(134, min(200, height // 2 - 50 - 8 - 23 - 50 * (guns - 1)))  # above the target
                    spots = [(first + 50 * (i - 1) + 8, top + 50 * row + 12, colours[row])
                             for row in range(guns) for i in (1, 11, 19)]

                    async def session():
                        async with websockets.connect("ws://127.0.0.1:%d/" % port, close_timeout=0.2) as ws:
                            await send_confirmed(ws, *["*%dD%02d;" % (row + 1, i) for row in range(guns)
                                                       for i in (1, 11, 19)])
                            return await asyncio.to_thread(
                                wait_for, lambda: all(screenshot(self.x)(x, y) == c for x, y, c in spots), 3)
                    shown = asyncio.run(session())
                    shot = screenshot(self.x)
                    self.assertTrue(shown, [(x, y, shot(x, y)) for x, y, _ in spots])
                    # The log's white box at its edges, beside its text and left of its scroll bar.
                    for spot in ((log_x + 3, log_y + 2), (log_x + 380, log_y + 2), (log_x + 200, log_y + 94)):
                        self.assertGreater(min(shot(*spot)), 230, "the debug log is not shown whole at %r" % (spot,))
                    self.assertEqual(shot(width // 2, height // 2), (0, 0, 0), "the target's centre is covered")
                    p.kill()
                    p.wait(10)
        self.x.stop()

    def test_the_start_up_flash_is_laid_out_for_the_screen(self):
        """On a bare X server of 1024x768 the overlay shows for a moment as the program starts: the
        whole row of circles is on the screen then (circle 19's ring), not laid out for a larger
        window and cut off."""
        self.x.stop()
        self.x = Xvfb("1024x768")
        self.addCleanup(self.x.stop)
        folder, _ = self.install()
        self.start(folder)
        ring = [(x, 200) for x in range(73 + 900 + 17, 73 + 900 + 23)]  # circle 19's right edge at 1024 wide
        def ring_seen():  # on the overlay's grey, inside the ring as beside it
            shot = screenshot(self.x)
            return (shot(973, 186) == GREY and shot(1010, 200) == GREY and
                    any(max(shot(*at)) < 80 for at in ring))
        self.assertTrue(wait_for(ring_seen, 10), "circle 19 never showed while the overlay flashed")

    def test_four_addresses_and_more_fit_on_the_address_line_of_a_small_monitor(self):
        """A machine with six addresses (Wi-Fi, cable, a VPN, IPv6) at 1024x768: the line under the
        title wraps and shrinks to hold the first four and the fingerprint, and no character of it
        is cut at the screen's edges or below its band."""
        self.x.stop()
        self.x = Xvfb("1024x768")
        self.addCleanup(self.x.stop)
        ns = "vx-addr-%d" % os.getpid()
        subprocess.run(["ip", "netns", "add", ns], check=True)
        self.addCleanup(subprocess.run, ["ip", "netns", "del", ns])
        inside = lambda *c: subprocess.run(["ip", "-n", ns, *c], check=True)
        inside("link", "set", "lo", "up")
        for i, address in enumerate(("192.168.1.23/24", "10.0.0.5/8", "172.20.0.5/16", "fd00::23/64",
                                     "2001:db8::23/64", "2001:db8:1234:5678:9abc:def0:1234:5678/64")):
            inside("link", "add", "vxa%d" % i, "type", "veth", "peer", "name", "vxb%d" % i)
            inside("link", "set", "vxa%d" % i, "up")
            inside("addr", "add", address, "dev", "vxa%d" % i, *(["nodad"] if ":" in address else []))
        folder, _ = self.install()
        self.start(folder, "keep-shown", prefix=["ip", "netns", "exec", ns])
        band = range(46, 46 + 48)
        dark = lambda c: max(c) < 100

        seen = {}

        def laid_out():  # a picture taken while a paint is under way may hold half of each
            shot = screenshot(self.x)
            shown = shot(5, 130) == GREY and shot(1018, 130) == GREY  # the overlay, not the bare root
            if not shown or sum(dark(shot(x, y)) for x in range(0, 1024, 2) for y in band[::3]) < 200:
                return False
            seen["at an edge"] = [(x, y) for x in (0, 1, 1022, 1023) for y in band if dark(shot(x, y))]
            seen["below the band"] = [(x, y) for x in range(1024) for y in (band[-1] + 1, band[-1] + 3)
                                      if dark(shot(x, y))]
            return not any(seen.values())
        self.assertTrue(wait_for(laid_out, 15), "the address line is cut: %r" % (seen or "no address line",))

    def test_two_guns_as_seen_on_the_screen(self):
        """Each gun's pointer image at its own aim, gun 2's in its own colour, and gun 2's row of
        circles below gun 1's."""
        p, port = self.started("keep-shown", settings="Guns=2\n")
        window = self.find_window("VexlaronMain")
        self.assertTrue(wait_for(lambda: self.map_state(window) == "IsViewable"))
        time.sleep(1.5)  # start-up done, pictures loaded
        # Each marker's upper arm, solid in the picture, 35 pixels above its aim point.
        gun1_arm, gun2_arm = (960, 600 - 35), (480, 900 - 35)

        async def session():
            async with websockets.connect("ws://127.0.0.1:%d/" % port, close_timeout=0.2) as ws:
                await send_confirmed(ws, "*1M50005000;", "*2M25007500;")
                both = await asyncio.to_thread(
                    wait_for, lambda: (screenshot(self.x)(*gun1_arm), screenshot(self.x)(*gun2_arm)) ==
                    (MARKER_RED, GUN2_YELLOW), 3)
                await send_confirmed(ws, "*2D03;")  # gun 2's circle 3: x = 300, second row
                row2 = await asyncio.to_thread(
                    wait_for, lambda: screenshot(self.x)(300 + 8, 250 + 12) == GUN2_YELLOW, 3)
                return both, row2
        both, row2 = asyncio.run(session())
        shot = screenshot(self.x)
        self.assertTrue(both, "markers: %r %r" % (shot(*gun1_arm), shot(*gun2_arm)))
        self.assertTrue(row2, "gun 2's circle 3 did not fill: %r" % (shot(300 + 8, 250 + 12),))
        self.assertNotEqual(shot(300 + 8, 200 + 12), RED, "gun 1's circle 3 filled for gun 2's press")

    def test_four_headsets_as_seen_on_the_screen(self):
        """Four headsets, a gun each: four markers at their aims in their colours, and each gun's
        row of circles filling in its colour while its player holds a button."""
        p, port = self.started("keep-shown", settings="Guns=4\nPlayers=headsets\n")
        window = self.find_window("VexlaronMain")
        self.assertTrue(wait_for(lambda: self.map_state(window) == "IsViewable"))
        time.sleep(1.5)  # start-up done, pictures loaded
        aims = {"*1M50005000;": (960, 600), "*1M25007500;": (480, 900), "*1M75003750;": (1440, 450),
                "*1M25003750;": (480, 450)}
        colours = [MARKER_RED, GUN2_YELLOW, GUN3_GREEN, GUN4_BLUE]

        async def session():
            players = []
            for _ in range(4):  # one at a time, so that each takes the next gun
                players.append(await websockets.connect("ws://127.0.0.1:%d/" % port, close_timeout=0.2))
                await send_confirmed(players[-1])
            for ws, aim in zip(players, aims):
                await send_confirmed(ws, aim, "*1D03;")
            arms = [(x, y - 35) for x, y in aims.values()]  # each marker's upper arm, solid
            seen = await asyncio.to_thread(wait_for, lambda: [screenshot(self.x)(*a) for a in arms] == colours, 3)
            rows = await asyncio.to_thread(
                wait_for, lambda: [screenshot(self.x)(300 + 8, 200 + 50 * g + 12) for g in range(4)] == [RED] + colours[1:], 3)
            for ws in players:
                await ws.close()
            return seen, rows, arms
        seen, rows, arms = asyncio.run(session())
        shot = screenshot(self.x)
        self.assertTrue(seen, "markers: %r" % [shot(*a) for a in arms])
        self.assertTrue(rows, "circles 3: %r" % [shot(300 + 8, 200 + 50 * g + 12) for g in range(4)])

    def test_the_crosshair_shows_the_aim_and_lets_clicks_through(self):
        """Crosshair=1 with the overlay hidden: a red mark on gun 1's aim, drawn on the screen by
        the X server (no compositor); a click on it reaches the window beneath (xev, which prints
        its button presses), which keeps the focus; the mark follows the aim and goes with an X."""
        env = dict(os.environ, DISPLAY=self.x.display)
        xev = subprocess.Popen(["stdbuf", "-oL", "xev", "-geometry", "800x600+560+300", "-event", "button",
                                "-name", "beneath"], env=env, stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (xev.kill(), xev.wait(10), xev.stdout.close()))
        beneath = self.find_window("beneath")
        self.x.run("xdotool", "windowfocus", "--sync", beneath)
        aim = self.hidden_with_a_crosshair("")
        aim("*1M50005000;")  # 960, 600
        self.assertTrue(wait_for(lambda: screenshot(self.x)(968, 600) == RED, 5), "no crosshair at the aim")
        shot = screenshot(self.x)
        self.assertEqual(shot(960, 600), RED, "the aim's own pixel")
        self.assertEqual(shot(960, 592), RED, "the arm above")
        self.assertEqual(shot(968, 602), (0, 0, 0), "its black edge")
        self.assertNotIn(shot(968, 604), (RED, (0, 0, 0)), "beside the arm the window beneath shows")
        self.assertTrue(self.find_window("Vexlaron crosshair 1"))
        # A click on the mark's own pixels goes to the window beneath it.
        presses = queue.Queue()
        threading.Thread(target=lambda: [presses.put(l) for l in xev.stdout if l.startswith("ButtonPress")],
                         daemon=True).start()
        self.x.run("xdotool", "mousemove", "968", "600", "click", "1")
        try:
            self.assertIn("window 0x%x," % int(beneath), presses.get(timeout=5))
        except queue.Empty:
            self.fail("the click never reached the window beneath the crosshair")
        self.assertEqual(self.x.run("xdotool", "getwindowfocus").stdout.strip(), beneath)
        aim("*1M25002500;")  # 480, 300
        self.assertTrue(wait_for(lambda: screenshot(self.x)(488, 300) == RED, 5), "the crosshair did not follow")
        self.assertNotEqual(screenshot(self.x)(968, 600), RED, "it left its old place")
        aim("*1X;")
        self.assertTrue(wait_for(lambda: screenshot(self.x)(488, 300) != RED, 5), "it stayed after an X")

    def crosshair_over_a_window(self, settings, window_manager=False, compositor=False):
        """The program with a crosshair, hidden, and a white window (xlogo, whose black X runs
        corner to corner) under the top middle of the screen; returns the websocket's aim."""
        env = dict(os.environ, DISPLAY=self.x.display)
        if window_manager:
            openbox = self.x.window_manager()
            self.addCleanup(lambda: (openbox.terminate(), openbox.wait(10)))
        if compositor:
            # Shadows asked for, as a desktop's own settings would: picom 9 draws them around every
            # window it is not told to leave alone.
            picom = subprocess.Popen(["picom", "--shadow", "--backend", "xrender", "--config", "/dev/null"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(lambda: (picom.terminate(), picom.wait(10)))
        self.game = subprocess.Popen(["xlogo", "-geometry", "800x600+560+100", "-bg", "white", "-name", "game"],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (self.game.kill(), self.game.wait(10)))
        game = self.find_window("game")
        return self.hidden_with_a_crosshair(settings), game

    def hidden_with_a_crosshair(self, settings):
        """The program started with Crosshair=1 and the settings lines after it, once its overlay
        hid; returns a function that sends an aim and returns when it was handled."""
        p, port = self.started(settings="[MONITOR]\nCrosshair=1\n" + settings)
        window = self.find_window("VexlaronMain")
        self.assertTrue(wait_for(lambda: self.map_state(window) == "IsUnMapped"), "start-up never hid the overlay")
        ws = websocket.create_connection("ws://127.0.0.1:%d/" % port, timeout=10)
        self.addCleanup(ws.close)

        def aim(text):
            ws.send(text)
            ws.send("*1C;")
            ws.recv()
        return aim

    def test_the_crosshair_stands_where_the_gun_points_and_stays_on_top_without_a_window_manager(self):
        """With a game area the pointer is spread over the monitor, but the crosshair stands on the
        picture where the gun points: 25 % across is x=480, not the spread 320. A window raised over
        it (a game raising itself, no window manager) has it raised again without a new aim."""
        aim, game = self.crosshair_over_a_window("GameArea=12.5,0,75,100\n")
        aim("*1M25001667;")  # 480, 200: over the white window
        self.assertTrue(wait_for(lambda: screenshot(self.x)(488, 200) == RED, 5), "no crosshair at the aim")
        self.assertNotEqual(screenshot(self.x)(328, 200), RED, "drawn at the spread position")
        aim("*1M50001667;")  # 960, 200: the white window's top middle
        self.assertTrue(wait_for(lambda: screenshot(self.x)(968, 200) == RED, 5), "the crosshair did not follow")
        self.x.run("xdotool", "windowraise", game)
        time.sleep(0.5)
        self.assertEqual(screenshot(self.x)(968, 200), RED, "the raised window covers the crosshair")

    def test_the_crosshair_under_a_compositor_has_no_shadow_and_stays_above_the_focused_game(self):
        aim, game = self.crosshair_over_a_window("", window_manager=True, compositor=True)
        self.x.run("xdotool", "windowactivate", "--sync", game)
        aim("*1M50001667;")  # 960, 200
        self.assertTrue(wait_for(lambda: screenshot(self.x)(968, 200) == RED, 5), "no crosshair at the aim")
        self.x.run("xdotool", "windowactivate", "--sync", game)
        self.x.run("xdotool", "windowraise", game)
        time.sleep(0.5)
        shot = screenshot(self.x)
        self.assertEqual(shot(968, 200), RED, "the game covers the crosshair")
        # Around the mark the white window shows as it is: a shadow darkens it for 15 pixels.
        around = [shot(960 + dx, 200 + dy) for dx in range(-24, 25, 4) for dy in (-22, -19, 19, 22)]
        self.assertEqual(around, [(255, 255, 255)] * len(around), "a shadow around the crosshair")

    def test_stop_signals_end_the_program_as_stop_close_does(self):
        """Held buttons released, then the joysticks relinquished, then exit 0."""
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            folder, port = self.install(name="sig%d" % sig)
            with open(os.path.join(folder, "Ostrivalen.ini"), "a") as f:
                f.write("[KEYS]\nuseVJOYButtons=1\nVJOY1_ID=1\n")
            p = self.start(folder)
            self.assertTrue(wait_for(lambda: port_open(port)))

            async def hold():
                async with websockets.connect("ws://127.0.0.1:%d/" % port, close_timeout=0.2) as ws:
                    await send_confirmed(ws, "*1D03;")
                    p.send_signal(sig)
                    code = await asyncio.to_thread(p.wait, 10)
                    self.assertEqual(code, 0, "signal %d; the program said: %s" % (sig, p.stderr.read() if code else ""))
            asyncio.run(hold())
            out = [l for l in p.stdout.read().splitlines() if l.startswith(("SetBtn", "RelinquishVJD"))]
            self.assertEqual(out, ["SetBtn on=-1 id=1 button=3", "SetBtn on=0 id=1 button=3", "RelinquishVJD id=1"],
                             "signal %d" % sig)

    def test_command_line(self):
        exe = os.path.join(BIN_DIR, "VexlaronServer")
        version = subprocess.run([exe, "--version"], capture_output=True, text=True, timeout=10)
        self.assertEqual((version.returncode, version.stdout.split()[0]), (0, "VexlaronServer"))
        help = subprocess.run([exe, "--help"], capture_output=True, text=True, timeout=10)
        self.assertEqual(help.returncode, 0)
        self.assertIn("--settings FILE", help.stdout)
        wrong = subprocess.run([exe, "--no-such-option"], capture_output=True, text=True, timeout=10)
        self.assertEqual(wrong.returncode, 2)
        self.assertIn("usage: VexlaronServer", wrong.stderr)

    def test_without_a_desktop_it_says_why_it_ends(self):
        """A DISPLAY that cannot be opened and no Wayland compositor, or neither named: the program
        says so and ends, instead of the toolkit's abort."""
        exe = os.path.join(BIN_DIR, "VexlaronServer")
        for display, told in ((":987", "the X display :987 (DISPLAY) cannot be opened, and there is no Wayland "
                                        "compositor (WAYLAND_DISPLAY) to show the overlay on."),
                              (None, "there is no desktop here: neither DISPLAY nor WAYLAND_DISPLAY names one")):
            env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
            for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
                env.pop(name, None)
            if display:
                env["DISPLAY"] = display
            done = subprocess.run([exe], env=env, cwd=self.work, capture_output=True, text=True, timeout=20)
            self.assertEqual(done.returncode, 1, done.stderr)
            self.assertIn("VexlaronServer: cannot start: " + told, done.stderr)

    def test_closing_with_three_clients_connected_ends_promptly(self):
        p, port = self.started("keep-shown")
        clients = [socket.create_connection(("127.0.0.1", port)) for _ in range(3)]
        self.addCleanup(lambda: [c.close() for c in clients])
        self.find_window("VexlaronMain")
        time.sleep(0.3)
        # The "Stop/Close Program" button, anchored to the bottom of the 1920x1200 overlay.
        self.x.run("xdotool", "mousemove", "532", "1148", "click", "1")
        self.assertEqual(p.wait(8), 0)
        for c in clients:
            c.settimeout(2)
            self.assertEqual(c.recv(1), b"", "the connection was closed")


if __name__ == "__main__":
    BIN_DIR = sys.argv.pop(1)
    unittest.main()
