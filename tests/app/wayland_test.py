"""The programs on a Wayland desktop: a real compositor (sway, headless, run as a user of its own,
since it refuses root) with XWayland, an X program (xcalc) and a native Wayland one (foot) in its
session, the focus moved between them by the compositor itself (swaymsg), what it shows read from
its screenshots (grim), and a click made through its virtual pointer. KDE Plasma's compositor
(KWin, virtual) and GNOME's (mutter, headless) likewise, as far as each lets a test see.

usage: wayland_test.py BIN_DIR [unittest arguments]
Needs sway, foot, XWayland, xcalc and grim; kwin_wayland, weston's demo clients and python3-dbus
for KWin; mutter, PipeWire with WirePlumber, GStreamer's PipeWire source, python3-gi and xterm for
mutter; run by root, a user named vxsway (test.sh makes it).
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import websocket

import headless_test
import profiles_test
import program_test
from program_test import free_port, port_open, send_and_confirm, stop_process, wait_for

# sway refuses to run as root: a test run by root runs it as this user, made by test.sh.
USER = "vxsway" if os.geteuid() == 0 else None
TRAY_MENU = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support", "tray_menu.py")
# A program run as the compositor's user, as a player's desktop runs it.
AS_USER = ("setpriv", "--reuid", USER, "--regid", USER, "--init-groups", "--") if USER else ()
HERE = os.path.dirname(os.path.abspath(__file__))
# The app id weston's demo programs give their windows.
WESTON_DEMO = "org.freedesktop.weston.eventdemo"


# The overlay's background, without an aim and with one.
OVERLAY = ((128, 128, 128), (0, 128, 128))


def pixel_of(ppm, x, y):
    """The colour at x, y of a PPM picture (P6, 8 bits)."""
    magic, size, _, pixels = ppm.split(b"\n", 3)
    width = int(size.split()[0])
    at = (y * width + x) * 3
    return tuple(pixels[at:at + 3])


def install_gui(work, settings="", port=None):
    """VexlaronServer and its pictures copied into work, beside a settings file for the log backend on
    port (a free one where none is given) with the settings lines after [MAIN]'s; returns the port."""
    shutil.copy(os.path.join(program_test.BIN_DIR, "VexlaronServer"), work)
    shutil.copytree(os.path.join(program_test.BIN_DIR, "media"), os.path.join(work, "media"))
    port = port or free_port()
    with open(os.path.join(work, "Ostrivalen.ini"), "w") as f:
        f.write("[MAIN]\nServerPort=%d\nInputBackend=log\n%s" % (port, settings))
    return port


class Sway:
    """A headless sway session with XWayland, as USER, in a runtime folder of its own. With a tray,
    the session has a bus of its own and waybar, a bar whose tray hosts StatusNotifier items, along
    the output's top (30 pixels)."""

    def __init__(self, tray=False, outputs=1):
        self.runtime = tempfile.mkdtemp(prefix="vx-sway-")
        if USER:
            shutil.chown(self.runtime, USER)
        as_user = ["runuser", "-u", USER, "--"] if USER else []
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write("output HEADLESS-1 resolution 1280x720 position 0 0\nxwayland enable\n")
            # More outputs to the right of the first, in a row.
            for n in range(2, outputs + 1):
                f.write("output HEADLESS-%d resolution 1280x720 position %d 0\n" % (n, 1280 * (n - 1)))
            if tray:
                bar = os.path.join(self.runtime, "waybar.json")
                with open(bar, "w") as b:
                    json.dump({"position": "top", "height": 30, "modules-right": ["tray"], "tray": {"icon-size": 24}}, b)
                style = os.path.join(self.runtime, "waybar.css")
                with open(style, "w") as b:
                    b.write("window#waybar { background: #202020; }\n")
                f.write("exec waybar -c %s -s %s\n" % (bar, style))
        env = {"HOME": os.path.expanduser("~" + (USER or "")), "XDG_RUNTIME_DIR": self.runtime,
               "PATH": "/usr/bin:/bin", "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_HEADLESS_OUTPUTS": str(outputs)}
        self.bus = None
        if tray:
            self.bus = "unix:path=" + os.path.join(self.runtime, "bus")
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus
            self.dbus = subprocess.Popen(as_user + ["dbus-daemon", "--session", "--nofork", "--address=" + self.bus],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for(lambda: os.path.exists(os.path.join(self.runtime, "bus")), 10)
        self.proc = subprocess.Popen(as_user + ["env", "-i"] + ["%s=%s" % kv for kv in env.items()] + ["sway", "-c", config],
                                     # The session's programs start where it does: in a folder its user may enter.
                                     cwd=self.runtime, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: self.socket() or self.proc.poll() is not None, 30) or not self.socket():
            self.stop()
            raise RuntimeError("sway never started")
        self.wayland = os.path.join(self.runtime, "wayland-1")
        # XWayland's display, as the session's programs get it; it lets this test's user (root) in.
        told = os.path.join(self.runtime, "display")
        self.run("exec", "sh -c 'echo $DISPLAY > %s; xhost +si:localuser:root; touch %s.done'" % (told, told))
        if not wait_for(lambda: os.path.exists(told + ".done"), 30):
            self.stop()
            raise RuntimeError("no XWayland in the session")
        with open(told) as f:
            self.display = f.read().strip()
        # The bar up, as a desktop's is before its programs start: its tray's watcher on the bus.
        if tray and not wait_for(lambda: "org.kde.StatusNotifierWatcher" in subprocess.run(
                list(AS_USER) + ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                 "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
                env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=self.bus), capture_output=True, text=True).stdout, 30):
            self.stop()
            raise RuntimeError("waybar's tray never started")

    def socket(self):
        found = [f for f in os.listdir(self.runtime) if f.startswith("sway-ipc.")]
        return os.path.join(self.runtime, found[0]) if found else None

    def run(self, *args):
        return subprocess.run(["swaymsg", "-s", self.socket()] + list(args), capture_output=True, text=True,
                              timeout=30)

    def windows(self):
        """app_id (Wayland) or X class of each window, and which has the focus."""
        found = {}

        def walk(node):
            if node.get("pid"):
                name = node.get("app_id") or node.get("window_properties", {}).get("class")
                found[name] = node.get("focused", False)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(json.loads(self.run("-t", "get_tree").stdout))
        return found

    def focus(self, criteria, name):
        self.run(criteria, "focus")
        if not wait_for(lambda: self.windows().get(name), 10):
            raise RuntimeError("%s never took the focus: %r" % (name, self.windows()))

    def stop(self):
        for proc in [self.proc] + ([self.dbus] if self.bus else []):
            stop_process(proc)
        shutil.rmtree(self.runtime, True)


class GroupSession:
    """A compositor started in a process group of its own (with its session bus and the programs it
    started), in a runtime folder of its own: stopped together."""

    def session_script(self, also=""):
        """The command the compositor runs in its session: it says the session's X display and bus
        (in the file returned, then the file beside it), lets this test's user (root) and USER into
        the X display, runs also, and stays. Returns the script and the file."""
        told = os.path.join(self.runtime, "session")
        inside = os.path.join(self.runtime, "inside.sh")
        with open(inside, "w") as f:
            f.write("#!/bin/sh\necho \"$DISPLAY\" > %s\necho \"$DBUS_SESSION_BUS_ADDRESS\" >> %s\n"
                    "xhost +si:localuser:root%s\n%stouch %s.done\nexec sleep 600\n"
                    % (told, told, " +si:localuser:" + USER if USER else "", also, told))
        os.chmod(inside, 0o755)
        return inside, told

    def user_env(self):
        """The environment of a program in the session."""
        return dict(os.environ, WAYLAND_DISPLAY=self.wayland, DISPLAY=self.display, XDG_RUNTIME_DIR=self.runtime,
                    DBUS_SESSION_BUS_ADDRESS=self.bus)

    def start(self, *command, output=subprocess.DEVNULL):
        """command in the session, as its user, from the session's folder (USER may not enter the
        one this test runs from), its standard output to output."""
        return subprocess.Popen(list(AS_USER) + list(command), env=self.user_env(), cwd=self.runtime,
                                stdout=output, stderr=subprocess.DEVNULL)

    def run(self, *command):
        """command in the session as start() runs it, waited for, what it says kept."""
        return subprocess.run(list(AS_USER) + list(command), env=self.user_env(), cwd=self.runtime,
                              capture_output=True, timeout=40)

    def helper(self, script, *args):
        """What the script of tests/support says to args, run in the session."""
        path = os.path.join(self.runtime, script)
        if not os.path.exists(path):
            shutil.copy(os.path.join(HERE, "..", "support", script), path)
        done = self.run(sys.executable, path, *args)
        done.check_returncode()
        return done.stdout

    def launch(self, command, told, name, output=subprocess.DEVNULL):
        """Starts command in a group of its own and waits until its session has written told (and
        told.done beside it); returns what it wrote there."""
        self.proc = subprocess.Popen(command, cwd=self.runtime, stdout=output, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        if not wait_for(lambda: os.path.exists(told + ".done") or self.proc.poll() is not None, 60) or \
                not os.path.exists(told + ".done"):
            self.stop()
            raise RuntimeError(name + " never started with XWayland")
        with open(told) as f:
            return f.read()

    def stop(self):
        try:
            os.killpg(self.proc.pid, 15)
        except ProcessLookupError:
            pass
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.proc.pid, 9)
            self.proc.wait(10)
        shutil.rmtree(self.runtime, True)


class Mutter(GroupSession):
    """GNOME's compositor, headless, with XWayland, a session bus of its own and PipeWire (with its
    session manager) for mutter's screen casts, as USER: a desktop without the layer shell or a
    window list for other programs."""

    def __init__(self):
        self.runtime = tempfile.mkdtemp(prefix="vx-mutter-")
        if USER:
            shutil.chown(self.runtime, USER)
        inside, told = self.session_script("pipewire & wireplumber &\n")
        env = {"HOME": os.path.expanduser("~" + (USER or "")), "XDG_RUNTIME_DIR": self.runtime,
               "PATH": "/usr/bin:/bin"}
        self.display, self.bus = self.launch((["runuser", "-u", USER, "--"] if USER else []) + ["env", "-i"] +
                                             ["%s=%s" % kv for kv in env.items()] +
                                             ["dbus-run-session", "--", "mutter", "--headless", "--wayland",
                                              "--virtual-monitor", "1280x720", "--wayland-display=wayland-vx",
                                              "--", inside], told, "mutter").split()
        self.wayland = os.path.join(self.runtime, "wayland-vx")

    def screenshot(self):
        """What mutter shows, read from its screen cast. A cast that a loaded machine (two cores, the
        whole suite) could not start in time is asked for again."""
        for attempt in range(3):
            try:
                return self.helper("mutter_session.py", "screenshot")
            except subprocess.CalledProcessError as e:
                failed = e
                time.sleep(1)
        raise AssertionError("mutter's screen cast gave no picture: %s" % (failed.stderr or b"").decode(errors="replace")[-2000:])

    def key(self, code):
        """The key of the kernel's code pressed and let go, for the window with the keyboard's focus."""
        self.helper("mutter_session.py", "key", str(code))


class KWin(GroupSession):
    """KDE Plasma's compositor, virtual (no screen), with XWayland and a session bus of its own, as
    USER. Its screenshot service is open to every program here (KWIN_SCREENSHOT_NO_PERMISSION_CHECKS).
    Its window list it gives only to the program a desktop entry asks for it, named by its path, and
    run by its own user: the entry here is the package's for the headless program, naming granted.
    Scripts run in it tell what it knows (the window with the focus) in its log."""

    def __init__(self, granted=None):
        self.runtime = tempfile.mkdtemp(prefix="vx-kwin-")
        if USER:
            shutil.chown(self.runtime, USER)
        share = os.path.join(self.runtime, "share")
        os.makedirs(os.path.join(share, "applications"))
        if granted:
            with open(os.path.join(HERE, "..", "..", "packaging", "org.vexlaron.VexlaronHeadless.desktop.in")) as f:
                entry = f.read().replace("@CMAKE_INSTALL_FULL_BINDIR@/VexlaronHeadless", granted)
            with open(os.path.join(share, "applications", "org.vexlaron.VexlaronHeadless.desktop"), "w") as f:
                f.write(entry)
        # The test's clicks and keys come through KWin's fake input, which it gives likewise.
        for tool in ("wayland_click", "wayland_keys"):
            shutil.copy(os.path.join(program_test.BIN_DIR, "test-tools", tool), self.runtime)
            with open(os.path.join(share, "applications", tool + ".desktop"), "w") as f:
                f.write("[Desktop Entry]\nType=Application\nName=%s\nExec=%s\nNoDisplay=true\n"
                        "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n" % (tool, os.path.join(self.runtime, tool)))
        self.clicker = os.path.join(self.runtime, "wayland_click")
        # The installed file carries a capability (raising its limits) that a machine whose bounding set
        # lacks it refuses to start; a copy starts without it.
        kwin = os.path.join(self.runtime, "kwin_wayland")
        shutil.copy(shutil.which("kwin_wayland"), kwin)
        inside, told = self.session_script()
        env = {"HOME": os.path.expanduser("~" + (USER or "")), "XDG_RUNTIME_DIR": self.runtime,
               "XDG_DATA_DIRS": share + ":/usr/share", "XDG_CACHE_HOME": os.path.join(self.runtime, "cache"),
               "PATH": "/usr/bin:/bin", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
               "QT_LOGGING_RULES": "kwin_scripting.debug=true"}
        as_user = (["runuser", "-u", USER, "--"] if USER else []) + ["env", "-i"] + ["%s=%s" % kv for kv in env.items()]
        # KWin finds desktop entries in KDE's cache of them, built here first.
        subprocess.run(as_user + ["kbuildsycoca5", "--noincremental"], cwd=self.runtime, capture_output=True,
                       timeout=120, check=True)
        self.log = os.path.join(self.runtime, "kwin.log")
        with open(self.log, "w") as log:
            self.display, self.bus = self.launch(
                as_user + ["dbus-run-session", "--", kwin, "--virtual", "--xwayland", "--width", "1280", "--height",
                           "720", "--socket", "wayland-vx", "--exit-with-session", inside], told, "KWin", log).split()
        self.wayland = os.path.join(self.runtime, "wayland-vx")
        self.scripts = 0

    def click(self, x, y):
        """A left click at x, y of the output, through KWin's fake input."""
        return self.run(self.clicker, str(x), str(y), "1280", "720")

    def script(self, text):
        """Runs a KWin script (its JavaScript) and returns what its print() calls wrote."""
        self.scripts += 1
        name = "vx%d" % self.scripts
        path = os.path.join(self.runtime, name + ".js")
        with open(path, "w") as f:
            f.write(text.replace("print(", "print(\"%s \" + " % name))
        os.chmod(path, 0o644)
        send = ["dbus-send", "--session", "--print-reply", "--dest=org.kde.KWin", "/Scripting"]
        for call in (["org.kde.kwin.Scripting.loadScript", "string:" + path, "string:" + name],
                     ["org.kde.kwin.Scripting.start"]):
            self.run(*send, *call).check_returncode()
        said = []
        wait_for(lambda: said.extend(self.said(name)) or said, 5)
        self.run(*send, "org.kde.kwin.Scripting.unloadScript", "string:" + name)
        return said

    def said(self, name):
        with open(self.log, errors="replace") as f:
            return [line.split(name + " ", 1)[1].strip() for line in f if line.startswith("js: " + name + " ")]

    def windows(self):
        """The resource class (an X window's, or a Wayland window's app id) of each window, and which
        has the focus."""
        said = self.script("for (const w of workspace.clientList())\n"
                           "    print(w.resourceClass + '|' + (w == workspace.activeClient));\n"
                           "print('end');\n")
        return dict((name, active == "true") for name, active in (line.rsplit("|", 1) for line in said if line != "end"))

    def focus(self, name):
        self.script("for (const w of workspace.clientList())\n"
                    "    if (w.resourceClass == '%s') workspace.activeClient = w;\nprint('done');\n" % name)
        if not wait_for(lambda: self.windows().get(name), 10):
            raise RuntimeError("%s never took the focus: %r" % (name, self.windows()))

    def fullscreen(self, name):
        self.script("for (const w of workspace.clientList())\n"
                    "    if (w.resourceClass == '%s') w.fullScreen = true;\nprint('done');\n" % name)

    def screenshot(self):
        return self.helper("kwin_screenshot.py")


@unittest.skipUnless(shutil.which("mutter"), "GNOME's compositor (mutter) is not installed")
class MutterTest(headless_test.HeadlessProgram):
    """Where the compositor offers neither the layer shell nor a window list, the program says what
    it can do: profiles follow X programs through XWayland, and the overlay is an XWayland window of
    its own, seen above a full-screen X game (xterm) on what mutter records of its monitor."""

    def setUp(self):
        super().setUp()
        self.mutter = Mutter()
        self.addCleanup(self.mutter.stop)

    def test_profiles_follow_x_programs_and_the_log_says_so(self):
        self.start("InputBackend=log\n[PROFILE Calculator]\nMatch=exe:xcalc\n", display=self.mutter.display,
                   prefix=("env", "WAYLAND_DISPLAY=" + self.mutter.wayland))
        seen = self.read_until("VexlaronHeadless: listening on port", start=True)
        self.assertIn("Under Wayland the program in the foreground is known for X programs only (through XWayland): "
                      "a native Wayland window counts as none, and profiles follow X programs and the emulator's game",
                      seen)

    def show_over(self, game_command, game_colour, focus, while_shown=lambda: None):
        """The program's overlay shown over a full-screen game, seen above it and then gone, the X
        window with the focus (none for a Wayland game) kept the game's throughout; while_shown is
        run while the overlay is up. Returns where the program's lines go."""
        env = self.mutter.user_env()
        self.addCleanup(stop_process, self.mutter.start(*game_command))

        def seen():
            """The colours at two corners of what mutter shows, and the X window with the focus."""
            picture = self.mutter.screenshot()
            active = subprocess.run(["xdotool", "getactivewindow", "getwindowname"], env=env, capture_output=True,
                                    text=True).stdout.strip()
            return pixel_of(picture, 100, 100), pixel_of(picture, 1279, 719), active
        self.assertTrue(wait_for(lambda: seen() == (game_colour, game_colour, focus), 30),
                        "the game is not full screen with the focus: %r" % (seen(),))
        install_gui(self.work, "[MONITOR]\nCrosshair=1\n", self.port)
        env = dict(os.environ, WAYLAND_DISPLAY=self.mutter.wayland, DISPLAY=self.mutter.display,
                   XDG_RUNTIME_DIR=self.work)
        env.pop("QT_QPA_PLATFORM", None)
        said = os.path.join(self.work, "said.txt")
        with open(said, "w") as err:
            p = subprocess.Popen([os.path.join(self.work, "VexlaronServer"), "shown"], cwd=self.work, env=env,
                                 stdout=subprocess.DEVNULL, stderr=err)
        self.addCleanup(stop_process, p)
        self.assertTrue(wait_for(lambda: port_open(self.port) or p.poll() is not None, 30) and p.poll() is None,
                        "the program never listened")

        def overlay():
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "VexlaronMain"], env=env,
                                   capture_output=True, text=True).stdout.split()
            if not found:
                return None
            told = subprocess.run(["xwininfo", "-id", found[0]], env=env, capture_output=True, text=True).stdout
            return ("Override Redirect State: yes" in told, "-geometry 1280x720+0+0" in told)
        self.assertTrue(wait_for(lambda: overlay() == (True, True), 20),
                        "no overlay over the monitor: %r" % (overlay(),))
        overlay_colours = OVERLAY
        self.assertTrue(wait_for(lambda: seen()[0] in overlay_colours, 10), "no overlay above the game: %r" % (seen(),))
        above = seen()
        self.assertEqual(above[1], above[0], "the overlay covers the monitor whole")
        self.assertEqual(above[2], focus, "the game lost the focus")
        while_shown()
        send_and_confirm(self.port, "*1D05;", "*1U05;")
        self.assertTrue(wait_for(lambda: overlay() is None, 10), "the menu press did not hide the overlay")
        self.assertTrue(wait_for(lambda: seen() == (game_colour, game_colour, focus), 10),
                        "the game is not seen again: %r" % (seen(),))
        return said

    def test_the_overlay_covers_a_full_screen_x_game_which_keeps_the_focus_and_the_crosshair_says_it_cannot_be(self):
        said = self.show_over(["xterm", "-fullscreen", "-bg", "rgb:20/40/60"], (32, 64, 96), "xterm")
        # Hidden, the overlay leaves the aim to the crosshair, for which mutter has no layer.
        send_and_confirm(self.port, "*1M40004000;")
        told = "VexlaronServer: The crosshair cannot be shown here: this compositor offers no layer shell"

        def said_text():
            with open(said) as f:
                return f.read()
        self.assertTrue(wait_for(lambda: told in said_text(), 10), said_text()[-2000:])

    def test_the_overlay_covers_a_full_screen_wayland_game_which_keeps_the_keyboard(self):
        # The terminal hands what is typed to its program, which keeps it.
        keys = os.path.join(self.mutter.runtime, "keys")
        open(keys, "w").close()
        os.chmod(keys, 0o666)
        game = os.path.join(self.mutter.runtime, "game.sh")
        with open(game, "w") as f:
            f.write("#!/bin/sh\nstty raw -echo\nexec dd bs=1 of=%s 2>/dev/null\n" % keys)
        os.chmod(game, 0o755)

        def typed():
            with open(keys) as f:
                return f.read()

        def type_into_the_game():
            self.mutter.key(30)  # KEY_A
            self.assertTrue(wait_for(lambda: typed() == "a", 10), "the game did not get the key: %r" % typed())
        self.show_over(["foot", "--fullscreen", game], (17, 17, 17), "", type_into_the_game)


class WaylandProfileTest(profiles_test.ProfileProgram):
    SETTINGS = ("InputBackend=log\n[KEYS]\nKeys3_1=66\n[PROFILE Calculator]\nMatch=exe:xcalc\nKeys3_1=67\n"
                "[PROFILE Terminal]\nMatch=app:foot\nKeys3_1=68\n")

    def setUp(self):
        super().setUp()
        self.sway = Sway()
        self.addCleanup(self.sway.stop)
        for program, name in (("xcalc", "XCalc"), ("foot", "foot")):
            told = os.path.join(self.sway.runtime, program + ".log")
            self.sway.run("exec", "%s 2> %s" % (program, told))
            if not wait_for(lambda: name in self.sway.windows(), 60):
                said = open(told).read()[-2000:] if os.path.exists(told) else "(nothing)"
                self.fail("%s never showed a window: %r; it said: %s" % (program, self.sway.windows(), said))

    def test_the_profile_follows_wayland_windows_by_app_id_and_x_programs_by_their_file(self):
        """sway's window list names the native window (app:foot); XWayland names the X program's file
        (exe:xcalc), which the window list's app id (its class) ties to the window the focus is on."""
        self.sway.focus("[app_id=foot]", "foot")
        self.start(self.SETTINGS, display=self.sway.display, prefix=("env", "WAYLAND_DISPLAY=" + self.sway.wayland))
        seen = self.read_until("VexlaronHeadless: listening on port", start=True)
        self.assertIn("Under Wayland the window in the foreground is known from the compositor's window list: app: "
                      "rules name its app id (an X window's class), and exe: rules match X programs (through XWayland)",
                      seen)
        self.read_until("Profile Terminal (app:foot)", timeout=10)
        ws = self.connect()
        self.assertEqual(self.press(ws, "*1D03;"), [profiles_test.down("D")], "the Wayland window's profile")
        self.sway.focus("[class=XCalc]", "XCalc")
        seen = self.read_until("Profile Calculator (exe:xcalc)", timeout=10)
        self.assertEqual(profiles_test.keys_in(seen), [profiles_test.up("D")])
        self.assertEqual(self.press(ws, "*1D03;"), [profiles_test.down("C")])
        self.sway.focus("[app_id=foot]", "foot")
        seen = self.read_until("Profile Terminal (app:foot)", timeout=10)
        self.assertEqual(profiles_test.keys_in(seen), [profiles_test.up("C")])
        self.assertEqual(self.stop(), 0)


class WaylandInputTest(headless_test.HeadlessProgram):
    def setUp(self):
        super().setUp()
        self.sway = Sway()
        self.addCleanup(self.sway.stop)

    def test_xtest_chosen_under_wayland_says_what_it_cannot_reach_and_how_to_get_uinput(self):
        if os.access("/dev/uinput", os.W_OK):
            self.skipTest("this machine has a usable /dev/uinput")
        self.start("InputBackend=auto\n", display=self.sway.display,
                   prefix=("env", "WAYLAND_DISPLAY=" + self.sway.wayland))
        seen = self.read_until("VexlaronHeadless: listening on port", start=True)
        self.assertIn("Input backend: xtest", seen)
        self.assertIn("Under Wayland XTest reaches X programs only (through XWayland), not the native Wayland "
                      "windows: give this user access to /dev/uinput (the package's udev rule does so for the user "
                      "at the seat; a cabinet without a login gives its account a group of its own, as the README "
                      "says), and start the program again", seen)


class WaylandMonitorsTest(headless_test.HeadlessProgram):
    """The headless program under Wayland without XWayland: its monitors are the compositor's
    outputs, and it hears of their changes."""

    def setUp(self):
        super().setUp()
        self.sway = Sway()
        self.addCleanup(self.sway.stop)

    def test_the_monitors_are_the_compositors_outputs_and_follow_their_changes(self):
        self.start("InputBackend=log\n[MONITOR]\nScreenWidthCM=auto\nScreenHeightCM=auto\n",
                   prefix=("env", "WAYLAND_DISPLAY=" + self.sway.wayland))
        seen = self.read_until("VexlaronHeadless: listening on port", start=True)
        self.assertTrue(any(line.startswith("Warning: the primary monitor (1280x720 at 0,0) reports no size")
                            for line in seen), seen)
        self.sway.run("output", "HEADLESS-1", "mode", "1920x1080")
        self.read_until("Aiming at the primary monitor (1920x1080 at 0,0).", timeout=10)
        # A fractional scale: the output's logical size, not its mode over the whole scale it tells.
        self.sway.run("output", "HEADLESS-1", "scale", "1.5")
        self.read_until("Aiming at the primary monitor (1280x720 at 0,0).", timeout=10)


class SwayProgram(unittest.TestCase):
    """The program with its overlay in a sway session, its toolkit's platform chosen by the program
    itself, as a player's desktop leaves it to."""
    OUTPUTS = 1

    def setUp(self):
        self.sway = Sway(outputs=self.OUTPUTS)
        self.addCleanup(self.sway.stop)
        self.work = tempfile.mkdtemp(prefix="vx-wayland-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.env = dict(os.environ, WAYLAND_DISPLAY=self.sway.wayland, DISPLAY=self.sway.display,
                        XDG_RUNTIME_DIR=self.work)
        self.env.pop("QT_QPA_PLATFORM", None)

    def record(self, name):
        """A file in the session's folder that the session's programs may write; returns its path."""
        path = os.path.join(self.sway.runtime, name)
        open(path, "w").close()
        os.chmod(path, 0o666)
        return path

    def start(self, settings="[MONITOR]\nCrosshair=1\n"):
        """The program with its overlay, with the settings lines after [MAIN]'s; returns its port."""
        port = install_gui(self.work, settings)
        p = subprocess.Popen([os.path.join(self.work, "VexlaronServer")], cwd=self.work, env=self.env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(stop_process, p)
        self.program = p
        if not wait_for(lambda: port_open(port) or p.poll() is not None, 30) or p.poll() is not None:
            self.fail("the program never listened: %s" % (p.stderr.read() if p.poll() is not None else ""))
        return port

    def pixel(self, x, y):
        """The colour at x, y on the compositor's screenshot."""
        return pixel_of(subprocess.run(["grim", "-t", "ppm", "-"], env=self.env, capture_output=True,
                                       timeout=30).stdout, x, y)

    def game_colour(self):
        """The game's colour at 100, 100 once the start-up's overlay went (it shows for a second
        after the start, and a loaded machine takes longer)."""
        game = wait_for(lambda: (lambda p: p if p not in OVERLAY else None)(self.pixel(100, 100)), 30)
        self.assertTrue(game, "the overlay stayed up after the start")
        return game

    def menu_hold(self, port):
        """The menu button held as long as it takes to bring the overlay up, on a link kept open
        (a link that ends lets go of its presses); returns the link once the overlay shows."""
        headset = websocket.create_connection("ws://127.0.0.1:%d/" % port, timeout=10)
        self.addCleanup(headset.close)
        headset.send("*1D05;")
        time.sleep(2.7)
        headset.send("*1M50005000;")  # the first message after the hold brings it up
        self.assertTrue(wait_for(lambda: self.pixel(100, 100) in OVERLAY, 10),
                        "no overlay above the game: %r there" % (self.pixel(100, 100),))
        return headset

    def menu_press(self, headset):
        """Ends the hold and presses the menu button again: the overlay goes."""
        for text in ("*1U05;", "*1D05;", "*1U05;"):
            headset.send(text)


class WaylandCrosshairTest(SwayProgram):
    """The crosshair and the overlay above a full-screen Wayland game (foot, reporting the clicks it
    gets)."""

    def setUp(self):
        super().setUp()
        self.clicks = self.record("clicks")
        game = os.path.join(self.sway.runtime, "game.sh")
        with open(game, "w") as f:
            # The terminal reports each click to its program (X10 mouse reporting), which keeps it.
            f.write("#!/bin/sh\nprintf '\\033[?1000h'\nstty raw -echo\nexec dd bs=1 of=%s 2>/dev/null\n" % self.clicks)
        os.chmod(game, 0o755)
        self.sway.run("exec", "foot " + game)
        if not wait_for(lambda: "foot" in self.sway.windows(), 60):
            self.fail("the game never showed a window: %r" % self.sway.windows())
        self.sway.run("[app_id=foot]", "fullscreen", "enable")

    def test_the_crosshair_stands_above_a_full_screen_game_which_keeps_the_focus_and_the_clicks(self):
        port = self.start()
        red = (255, 0, 0)
        send_and_confirm(port, "*1M50005000;")
        self.assertTrue(wait_for(lambda: self.pixel(640, 360) == red, 10),
                        "no crosshair at the aim: %r there" % (self.pixel(640, 360),))
        self.assertTrue(self.sway.windows().get("foot"), "the game lost the focus: %r" % self.sway.windows())
        # Aims far faster than the output's frames, the last at 2500 2500: the mark stays at the last.
        send_and_confirm(port, *("*1M%04d%04d;" % (v, v) for v in range(4750, 2499, -250)))
        self.assertTrue(wait_for(lambda: self.pixel(320, 180) == red and self.pixel(640, 360) != red, 10),
                        "the crosshair did not follow the aim: %r at the last aim" % (self.pixel(320, 180),))
        # A click at the crosshair goes through it to the game.
        click = subprocess.run([os.path.join(program_test.BIN_DIR, "test-tools", "wayland_click"),
                                "320", "180", "1280", "720"], env=self.env, capture_output=True, text=True, timeout=30)
        self.assertEqual(click.returncode, 0, click.stderr)
        self.assertTrue(wait_for(lambda: b"\x1b[M " in open(self.clicks, "rb").read(), 10),
                        "the game never got the click: %r" % open(self.clicks, "rb").read())
        send_and_confirm(port, "*1X;")
        self.assertTrue(wait_for(lambda: self.pixel(320, 180) != red, 10), "the crosshair stayed off screen")


    def test_the_menu_hold_brings_the_overlay_up_above_the_full_screen_game_which_keeps_the_focus(self):
        port = self.start("")
        game = self.game_colour()
        headset = self.menu_hold(port)
        self.assertEqual(self.pixel(1279, 719), self.pixel(100, 100), "the overlay covers the output whole")
        self.assertTrue(self.sway.windows().get("foot"), "the game lost the focus: %r" % self.sway.windows())
        self.menu_press(headset)
        self.assertTrue(wait_for(lambda: self.pixel(100, 100) == game, 10), "the overlay did not go")
        self.assertTrue(self.sway.windows().get("foot"))


def event_demo_told(told):
    """How often weston's event demo logged that it lost the focus, and how many a's it got."""
    return told.count(b"focus lost"), told.count(b"key: 30, unicode: 97, state: pressed")


class WaylandToolkitTest(SwayProgram):
    """The toolkit's platform where XWayland cannot be reached."""

    def test_a_display_that_cannot_be_opened_leaves_the_overlay_to_wayland_and_is_told(self):
        self.env["DISPLAY"] = ":987"  # left over from another session
        # Under the leak checker: Mesa's driver, which Qt's Wayland platform loads, is gone by the
        # end, and only a full unwinding names the library that leaks there (the suppressions').
        if "LSAN_OPTIONS" in self.env:
            self.env["LSAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
        self.start("")
        # The start goes on after the port listens (the certificate, slow under the sanitizers): a
        # stop before it ends is a start that failed.
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(self.program.stderr), daemon=True)
        reader.start()
        wait_for(lambda: any(l.startswith("VexlaronServer: TLS certificate: ") for l in lines), 60)
        self.program.terminate()
        self.program.wait(20)
        reader.join(10)
        said = "".join(lines)
        self.assertEqual(self.program.returncode, 0, said)
        self.assertIn("VexlaronServer: The overlay speaks Wayland: the X display :987 (DISPLAY) cannot be opened.", said)
        self.assertIn("Under this Wayland desktop without XWayland the overlay is a plain window", said)


class WaylandOutputsTest(SwayProgram):
    """The crosshair on whichever of sway's outputs a gun aims at: two side by side, the second
    the TV (monitor 1), seen on the compositor's screenshot of them both."""
    OUTPUTS = 2

    def test_each_guns_crosshair_shows_on_the_output_it_aims_at(self):
        port = self.start("Guns=2\n[MONITOR]\nCrosshair=1\nDisplayID=1\nDisplayID_2=0\n")
        red, yellow = (255, 0, 0), (255, 200, 0)
        send_and_confirm(port, "*1M50005000;", "*2M50005000;")
        self.assertTrue(wait_for(lambda: self.pixel(1280 + 640, 360) == red, 10),
                        "no crosshair at gun 1's aim on the TV: %r there" % (self.pixel(1280 + 640, 360),))
        self.assertTrue(wait_for(lambda: self.pixel(640, 360) == yellow, 10),
                        "no crosshair at gun 2's aim on the first output: %r there" % (self.pixel(640, 360),))
        # Gun 1 to the TV's top-left quarter, and its mark along with it.
        send_and_confirm(port, "*1M25002500;")
        self.assertTrue(wait_for(lambda: self.pixel(1280 + 320, 180) == red and self.pixel(1280 + 640, 360) != red, 10),
                        "the crosshair on the TV did not follow the aim")

    def test_an_output_that_comes_while_the_program_runs_shows_its_guns_crosshair(self):
        port = self.start("[MONITOR]\nCrosshair=1\nDisplayID=2\n")
        red = (255, 0, 0)
        # Gun 1 aims at the primary until its monitor comes, then at the new one.
        send_and_confirm(port, "*1M50005000;")
        self.assertTrue(wait_for(lambda: self.pixel(640, 360) == red, 10), "no crosshair on the primary")
        self.sway.run("create_output")
        self.sway.run("output", "HEADLESS-3", "resolution", "1280x720", "position", "2560", "0")
        self.assertTrue(wait_for(lambda: [send_and_confirm(port, "*1M50005000;")] and self.pixel(2560 + 640, 360) == red, 20),
                        "no crosshair on the output that came: %r there" % (self.pixel(2560 + 640, 360),))
        # Each output draws its own frames: the primary's next one is without the mark.
        self.assertTrue(wait_for(lambda: self.pixel(640, 360) != red, 10), "a mark stayed on the primary")


class Keyboard:
    """The player's keyboard (tests/support/wayland_keys): one for the whole test, kept while it
    runs, as the session's user."""

    def __init__(self, test, tool, env, folder):
        self.proc = subprocess.Popen(list(AS_USER) + [tool], env=env, cwd=folder, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True)
        test.addCleanup(stop_process, self.proc)
        test.assertEqual(self.proc.stdout.readline().strip(), "ready", "no keyboard")
        self.test = test

    def type_a(self):
        """KEY_A pressed and let go; back once the compositor has it."""
        self.proc.stdin.write("30\n")
        self.proc.stdin.flush()
        self.test.assertEqual(self.proc.stdout.readline().strip(), "ok")


class Game:
    """A full-screen game that tells what it gets itself: its focus coming and going, and the keys
    typed into it, in a file. A terminal is told both (focus reporting, then what is typed: the
    terminal's program keeps it raw); weston's event demo logs them."""
    TERMINAL = "#!/bin/sh\nprintf '\\033[?1004h'\nstty raw -echo\nexec dd bs=1 of=%s 2>/dev/null\n"

    def __init__(self, test, kind):
        self.record = test.record("game-record")
        script = os.path.join(test.sway.runtime, "game.sh")
        with open(script, "w") as f:
            f.write(self.TERMINAL % self.record)
        os.chmod(script, 0o755)
        command, self.criteria, self.name = {
            "foot": ("foot " + script, "[app_id=foot]", "foot"),
            "xterm": ("xterm -e " + script, "[class=XTerm]", "XTerm"),
            "eventdemo": ("stdbuf -oL weston-eventdemo --log-focus --log-key > " + self.record,
                          "[app_id=%s]" % WESTON_DEMO, WESTON_DEMO),
        }[kind]
        self.terminal = kind != "eventdemo"
        test.sway.run("exec", command)
        if not wait_for(lambda: self.name in test.sway.windows(), 60):
            test.fail("%s never showed a window: %r" % (kind, test.sway.windows()))
        test.sway.run(self.criteria, "fullscreen", "enable")
        test.sway.focus(self.criteria, self.name)

    def seen(self):
        """How often the game lost the focus, and how many a's were typed into it."""
        with open(self.record, "rb") as f:
            told = f.read()
        if self.terminal:
            return told.count(b"\x1b[O"), told.count(b"a")
        return event_demo_told(told)


class WaylandKeyboardTest(SwayProgram):
    """While the overlay shows, the full-screen game keeps the keyboard: the keys the player types
    reach it, and it is never told it lost the focus, as the game itself says (not as the
    compositor's tree does). A native Wayland terminal (foot), an X one under XWayland (xterm) and
    weston's event demo, typed into on one virtual keyboard kept for the whole test."""

    def setUp(self):
        super().setUp()
        self.keyboard = Keyboard(self, os.path.join(program_test.BIN_DIR, "test-tools", "wayland_keys"),
                                 dict(self.env, XDG_RUNTIME_DIR=self.sway.runtime), self.sway.runtime)

    def assert_keys_reach(self, kind):
        """Keys typed before, while and after the overlay shows (twice) all reach the game, which
        never loses the focus."""
        game = Game(self, kind)
        lost = game.seen()[0]
        port = self.start("")
        colour = self.game_colour()
        self.keyboard.type_a()
        self.assertTrue(wait_for(lambda: game.seen()[1] == 1, 10), "the game gets no keys: %r" % (game.seen(),))
        for shown in range(2):
            headset = self.menu_hold(port)
            for _ in range(2):
                self.keyboard.type_a()
            typed = wait_for(lambda: game.seen()[1] == 3 + 2 * shown or None, 5)
            self.assertTrue(typed, "keys typed while the overlay shows did not reach the game: %r" % (game.seen(),))
            self.menu_press(headset)
            headset.close()
            self.assertTrue(wait_for(lambda: self.pixel(100, 100) == colour, 10), "the overlay did not go")
        self.assertEqual(game.seen(), (lost, 5), "the game lost the focus to the overlay")

    def test_a_native_wayland_terminal_keeps_the_keyboard(self):
        self.assert_keys_reach("foot")

    def test_an_x_terminal_under_xwayland_keeps_the_keyboard(self):
        self.assert_keys_reach("xterm")

    def test_weston_s_event_demo_keeps_the_keyboard(self):
        self.assert_keys_reach("eventdemo")

    def test_the_game_keeps_the_keyboard_where_the_players_toolkits_are_told_to_speak_wayland(self):
        # Many sway users set it for their Qt programs: the overlay is XWayland's all the same.
        self.env["QT_QPA_PLATFORM"] = "wayland"
        self.assert_keys_reach("foot")


@unittest.skipUnless(shutil.which("waybar"), "waybar is not installed")
class WaylandTrayTest(unittest.TestCase):
    """The tray icon under Wayland: a StatusNotifier item, shown by a bar that hosts them (waybar on
    sway), whose click brings the overlay up."""

    def test_the_tray_icon_is_a_statusnotifier_item_whose_click_brings_the_overlay_up_which_leaves_the_bar_in_reach(self):
        sway = Sway(tray=True)
        self.addCleanup(sway.stop)
        work = tempfile.mkdtemp(prefix="vx-tray-")
        self.addCleanup(shutil.rmtree, work, True)
        os.chmod(work, 0o755)
        port = install_gui(work)
        # SWAYSOCK as sway gives it to the programs it starts.
        env = dict(os.environ, WAYLAND_DISPLAY=sway.wayland, DISPLAY=sway.display, XDG_RUNTIME_DIR=sway.runtime,
                   DBUS_SESSION_BUS_ADDRESS=sway.bus, SWAYSOCK=sway.socket())
        env.pop("QT_QPA_PLATFORM", None)
        shot = lambda: subprocess.run(["grim", "-t", "ppm", "-"], env=env, capture_output=True, timeout=30).stdout
        bar = pixel_of(shot(), 5, 5)
        desk = pixel_of(shot(), 100, 100)
        # The session bus is its user's: the program runs as that user, as on a player's desktop.
        p = subprocess.Popen(list(AS_USER) + [os.path.join(work, "VexlaronServer")], cwd=work, env=env,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(stop_process, p)
        self.assertTrue(wait_for(lambda: port_open(port) or p.poll() is not None, 30) and p.poll() is None,
                        "the program never listened")

        def items():
            told = subprocess.run(list(AS_USER) + ["dbus-send", "--session", "--print-reply",
                                                   "--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                                   "org.freedesktop.DBus.Properties.Get",
                                                   "string:org.kde.StatusNotifierWatcher",
                                                   "string:RegisteredStatusNotifierItems"],
                                  env=env, capture_output=True, text=True, timeout=30).stdout
            return "/StatusNotifierItem" in told
        self.assertTrue(wait_for(items, 20), "no StatusNotifier item registered with the bar's tray")

        def icon():
            picture = shot()
            drawn = [(x, y) for y in range(0, 30) for x in range(1200, 1280) if pixel_of(picture, x, y) != bar]
            return (sum(x for x, _ in drawn) // len(drawn), sum(y for _, y in drawn) // len(drawn)) if drawn else None
        self.assertTrue(wait_for(icon, 20), "the bar shows no icon")
        x, y = icon()
        self.assertEqual(pixel_of(shot(), 100, 100), desk, "the overlay is up before the click")
        click = subprocess.run([os.path.join(program_test.BIN_DIR, "test-tools", "wayland_click"), str(x), str(y),
                                "1280", "720"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(click.returncode, 0, click.stderr)
        overlay = ((128, 128, 128), (0, 128, 128))
        self.assertTrue(wait_for(lambda: pixel_of(shot(), 100, 100) in overlay, 10),
                        "the click on the tray icon did not bring the overlay up: %r" % (pixel_of(shot(), 100, 100),))
        # The overlay leaves the bar uncovered: the icon is there, and a click on it reaches the bar, which
        # tells the item (its Activate, as a bus monitor sees it).
        self.assertEqual(pixel_of(shot(), 5, 5), bar, "the overlay covers the bar")
        self.assertEqual(icon(), (x, y), "the overlay covers the tray's icon")
        monitor = subprocess.Popen(list(AS_USER) + ["dbus-monitor", "--session",
                                                    "type='method_call',interface='org.kde.StatusNotifierItem'"],
                                   env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(stop_process, monitor)
        time.sleep(0.5)  # the monitor listening
        click = subprocess.run([os.path.join(program_test.BIN_DIR, "test-tools", "wayland_click"), str(x), str(y),
                                "1280", "720"], env=env, capture_output=True, text=True, timeout=30)
        self.assertEqual(click.returncode, 0, click.stderr)
        time.sleep(1)
        monitor.terminate()
        self.assertIn("member=Activate", monitor.communicate(timeout=10)[0],
                      "the second click on the icon never reached the bar")
        # Its menu, as the bar opens it, hides the overlay and shows it again; the script where the
        # session's user may read it.
        shutil.copy(TRAY_MENU, sway.runtime)
        script = os.path.join(sway.runtime, os.path.basename(TRAY_MENU))
        os.chmod(script, 0o644)
        menu = lambda label: subprocess.run(list(AS_USER) + ["/usr/bin/python3", script, label], env=env,
                                            capture_output=True, text=True, timeout=30)
        chosen = menu("Hide Form")
        self.assertEqual(chosen.returncode, 0, chosen.stdout + chosen.stderr)
        self.assertTrue(wait_for(lambda: pixel_of(shot(), 100, 100) == desk, 10), "Hide Form left the overlay up")
        chosen = menu("Show Form")
        self.assertEqual(chosen.returncode, 0, chosen.stdout + chosen.stderr)
        self.assertTrue(wait_for(lambda: pixel_of(shot(), 100, 100) in overlay, 10), "Show Form did not show it")
        # Over a full-screen game, which hides the bars, it covers the whole output, as the game does.
        self.assertEqual(menu("Hide Form").returncode, 0)
        self.assertTrue(wait_for(lambda: pixel_of(shot(), 100, 100) == desk, 10))
        sway.run("exec", "foot")
        self.assertTrue(wait_for(lambda: "foot" in sway.windows(), 30), sway.windows())
        sway.run("[app_id=foot]", "fullscreen", "enable")
        self.assertTrue(wait_for(lambda: pixel_of(shot(), 5, 5) != bar, 10), "foot is not full screen")
        self.assertEqual(menu("Show Form").returncode, 0)
        self.assertTrue(wait_for(lambda: pixel_of(shot(), 5, 5) in overlay, 10),
                        "the overlay leaves a strip of the full-screen game: %r" % (pixel_of(shot(), 5, 5),))


@unittest.skipUnless(shutil.which("kwin_wayland"), "KDE Plasma's compositor (kwin_wayland) is not installed")
class KWinProfileTest(profiles_test.ProfileProgram):
    """KDE Plasma's window list, granted by the package's desktop entry, names each window's process:
    exe: rules match native Wayland programs there too (a weston demo), and X programs through XWayland
    (xcalc, whose window names no process)."""
    SETTINGS = ("InputBackend=log\n[KEYS]\nKeys3_1=66\n[PROFILE Calculator]\nMatch=exe:xcalc\nKeys3_1=67\n"
                "[PROFILE Demo]\nMatch=exe:weston-eventdemo\nKeys3_1=68\n")

    def setUp(self):
        super().setUp()
        os.chmod(self.work, 0o755)
        self.kwin = KWin(granted=os.path.join(self.work, "VexlaronHeadless"))
        self.addCleanup(self.kwin.stop)
        for command, name in ((["xcalc"], "xcalc"), (["weston-eventdemo"], WESTON_DEMO)):
            self.addCleanup(stop_process, self.kwin.start(*command))
            if not wait_for(lambda: name in self.kwin.windows(), 60):
                self.fail("%s never showed a window: %r" % (name, self.kwin.windows()))

    def test_the_profile_follows_native_and_x_programs_by_their_files(self):
        self.kwin.focus(WESTON_DEMO)
        self.start(self.SETTINGS, display=self.kwin.display,
                   prefix=AS_USER + ("env", "WAYLAND_DISPLAY=" + self.kwin.wayland, "XDG_RUNTIME_DIR=" + self.kwin.runtime))
        seen = self.read_until("VexlaronHeadless: listening on port", start=True)
        self.assertIn("Under Wayland the window in the foreground is known from KDE Plasma's window list: app: rules "
                      "name its app id, and exe: rules match its program, native Wayland and X programs alike", seen)
        self.read_until("Profile Demo (exe:weston-eventdemo)", timeout=10)
        ws = self.connect()
        self.assertEqual(self.press(ws, "*1D03;"), [profiles_test.down("D")], "the Wayland program's profile")
        self.kwin.focus("xcalc")
        seen = self.read_until("Profile Calculator (exe:xcalc)", timeout=10)
        self.assertEqual(profiles_test.keys_in(seen), [profiles_test.up("D")])
        self.assertEqual(self.press(ws, "*1D03;"), [profiles_test.down("C")])
        self.kwin.focus(WESTON_DEMO)
        seen = self.read_until("Profile Demo (exe:weston-eventdemo)", timeout=10)
        self.assertEqual(profiles_test.keys_in(seen), [profiles_test.up("C")])
        self.assertEqual(self.stop(), 0)

    def test_a_program_no_desktop_entry_names_is_told_why_it_gets_no_window_list(self):
        # The program run from a file beside the one the entry names ($0 is the start's own).
        shutil.copy(os.path.join(program_test.BIN_DIR, "VexlaronHeadless"), os.path.join(self.work, "elsewhere"))
        self.start(self.SETTINGS, display=self.kwin.display,
                   prefix=AS_USER + ("env", "WAYLAND_DISPLAY=" + self.kwin.wayland, "XDG_RUNTIME_DIR=" + self.kwin.runtime,
                                     "XDG_CURRENT_DESKTOP=KDE", "sh", "-c", 'exec "${0%/*}/elsewhere"'))
        seen = self.read_until("VexlaronHeadless: listening on port", start=True)
        self.assertIn("KDE Plasma lists its windows only to a program whose desktop entry asks for them, named by the "
                      "path it runs from: the package's entries do so for the programs it installs", seen)
        self.assertIn("Under Wayland the program in the foreground is known for X programs only (through XWayland): a "
                      "native Wayland window counts as none, and profiles follow X programs and the emulator's game", seen)


@unittest.skipUnless(shutil.which("kwin_wayland"), "KDE Plasma's compositor (kwin_wayland) is not installed")
class KWinTrayTest(unittest.TestCase):
    """The overlay program under KDE Plasma, run from a path no desktop entry names: what the
    desktop keeps from it is said where the player looks, on standard error and in the tray's tip
    (read from its StatusNotifier item, registered with a tray of the test's own)."""

    def test_profiles_that_follow_x_programs_only_are_told_in_the_tip_and_on_standard_error(self):
        kwin = KWin()
        self.addCleanup(kwin.stop)
        items = os.path.join(kwin.runtime, "items")
        with open(items, "w") as output:
            os.chmod(items, 0o666)
            shutil.copy(os.path.join(HERE, "..", "support", "sni_watcher.py"), kwin.runtime)
            self.addCleanup(stop_process, kwin.start(sys.executable, os.path.join(kwin.runtime, "sni_watcher.py"),
                                                     output=output))
        self.assertTrue(wait_for(lambda: "ready" in open(items).read(), 20), "the tray never started")
        work = tempfile.mkdtemp(prefix="vx-kwin-tray-")
        self.addCleanup(shutil.rmtree, work, True)
        os.chmod(work, 0o755)
        port = install_gui(work, "[PROFILE Calculator]\nMatch=exe:xcalc\n")
        env = dict(kwin.user_env(), XDG_CURRENT_DESKTOP="KDE")
        env.pop("QT_QPA_PLATFORM", None)
        said = os.path.join(kwin.runtime, "said")
        with open(said, "w") as err:
            os.chmod(said, 0o666)
            # The session bus is its user's: the program runs as that user, as on a player's desktop.
            p = subprocess.Popen(list(AS_USER) + [os.path.join(work, "VexlaronServer")], cwd=work, env=env,
                                 stdout=subprocess.DEVNULL, stderr=err)
        self.addCleanup(stop_process, p)
        self.assertTrue(wait_for(lambda: port_open(port) or p.poll() is not None, 30) and p.poll() is None,
                        "the program never listened")
        item = wait_for(lambda: [line.split()[1:] for line in open(items) if line.startswith("item ")], 20)
        self.assertTrue(item, "no tray icon registered: %s" % open(said).read()[-3000:])
        service, path = item[0]
        limit = ("KDE Plasma lists its windows only to a program whose desktop entry asks for them, named by the "
                 "path it runs from")

        def tip():
            return kwin.run("dbus-send", "--session", "--print-reply", "--dest=" + service, path,
                            "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem",
                            "string:ToolTip").stdout.decode(errors="replace")
        self.assertTrue(wait_for(lambda: limit in tip(), 20), tip())
        self.assertIn("known for X programs only (through XWayland)", tip())
        self.assertTrue(wait_for(lambda: "VexlaronServer: " + limit in open(said).read(), 10), open(said).read())


@unittest.skipUnless(shutil.which("kwin_wayland"), "KDE Plasma's compositor (kwin_wayland) is not installed")
class KWinCrosshairTest(unittest.TestCase):
    """The crosshair and the overlay above a full-screen Wayland program (a weston demo, saying the
    clicks it gets) on KDE Plasma's compositor, seen on its own screenshots."""

    def setUp(self):
        self.kwin = KWin()
        self.addCleanup(self.kwin.stop)
        # The game says each click it gets, a line at a time.
        self.clicks = os.path.join(self.kwin.runtime, "clicks")
        with open(self.clicks, "w") as output:
            os.chmod(self.clicks, 0o666)
            self.addCleanup(stop_process, self.kwin.start("stdbuf", "-oL", "weston-eventdemo", "--log-button",
                                                          "--log-focus", "--log-key", output=output))
        if not wait_for(lambda: WESTON_DEMO in self.kwin.windows(), 60):
            self.fail("the game never showed a window: %r" % self.kwin.windows())
        self.kwin.fullscreen(WESTON_DEMO)
        self.work = tempfile.mkdtemp(prefix="vx-kwin-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.env = dict(os.environ, WAYLAND_DISPLAY=self.kwin.wayland, DISPLAY=self.kwin.display,
                        XDG_RUNTIME_DIR=self.work)
        self.env.pop("QT_QPA_PLATFORM", None)

    start = SwayProgram.start

    def pixel(self, x, y):
        return pixel_of(self.kwin.screenshot(), x, y)

    game_colour = SwayProgram.game_colour
    menu_hold = SwayProgram.menu_hold
    menu_press = SwayProgram.menu_press

    def test_the_crosshair_and_the_overlay_stand_above_the_full_screen_game_which_keeps_the_focus_and_the_clicks(self):
        port = self.start()
        red = (255, 0, 0)
        game = self.game_colour()
        send_and_confirm(port, "*1M50005000;")
        self.assertTrue(wait_for(lambda: self.pixel(640, 360) == red, 10),
                        "no crosshair at the aim: %r there" % (self.pixel(640, 360),))
        send_and_confirm(port, "*1M25002500;")
        self.assertTrue(wait_for(lambda: self.pixel(320, 180) == red and self.pixel(640, 360) != red, 10),
                        "the crosshair did not follow the aim")
        self.assertTrue(self.kwin.windows().get(WESTON_DEMO), "the game lost the focus: %r" % self.kwin.windows())
        # A click at the crosshair goes through it to the game.
        click = self.kwin.click(320, 180)
        self.assertEqual(click.returncode, 0, click.stderr)
        self.assertTrue(wait_for(lambda: "button: 272, state: pressed, x: 320, y: 180" in open(self.clicks).read(), 10),
                        "the game never got the click: %r" % open(self.clicks).read())
        # The player's keys reach the game while the overlay shows, and it never hears it lost the focus.
        keyboard = Keyboard(self, os.path.join(self.kwin.runtime, "wayland_keys"), self.kwin.user_env(),
                            self.kwin.runtime)
        told = lambda: event_demo_told(open(self.clicks, "rb").read())  # noqa: E731
        lost = told()[0]
        headset = self.menu_hold(port)
        self.assertEqual(self.pixel(1279, 719), self.pixel(100, 100), "the overlay covers the output whole")
        keyboard.type_a()
        self.assertTrue(wait_for(lambda: told()[1] == 1, 10), "a key typed while the overlay shows: %r" % (told(),))
        self.menu_press(headset)
        self.assertTrue(wait_for(lambda: self.pixel(100, 100) == game, 10), "the overlay did not go")
        self.assertEqual(told(), (lost, 1), "the game lost the focus to the overlay")


if __name__ == "__main__":
    headless_test.BIN_DIR = profiles_test.BIN_DIR = program_test.BIN_DIR = sys.argv.pop(1)
    unittest.main()
