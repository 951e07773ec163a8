"""The Windows build end to end under Wine on a 1920x1200 Xvfb, driven by Linux-side WebSocket
clients: VexlaronHeadless.exe, whose aim must land the X pointer where Windows puts it; the overlay
program VexlaronServer.exe as a player sees it (screenshots of the X screen, clicks with xdotool,
its controls read from outside by test-tools/window_controls.exe); the portable zip and the installer.

usage: wine_test.py BUILD_WINDOWS_BIN_DIR [unittest arguments]
The packages are looked for in BUILD_WINDOWS_BIN_DIR/../packages.
WINEPREFIX names the prefix to use (its first start takes about ten seconds). The tests restart
its Wine server: Wine's desktop process keeps the X display it was started with, and every
program of that server draws and warps through it, so all tests share one X server, on which a
fresh Wine server's desktop is started before the first test and stopped after the last.
"""
import asyncio
import functools
import glob
import json
import os
import queue
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import zipfile

import websocket
import websockets

from program_test import (send_and_confirm, send_confirmed, screenshot, Xvfb, free_port, port_open, wait_for,
                          GREY, TEAL, RED, MARKER_RED)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "net"))
import tls_test  # noqa: E402  (the TLS checks, run here against the Windows program)

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from said import Said  # noqa: E402

BIN_DIR = None
# The overlay's controls in design order; window_controls.exe names them by id, 100 + their place.
# The overlay's controls in design order (app/overlay/OverlayDesign.cpp), whose places in it are
# the native controls' ids from 100 on.
DESIGN_ORDER = ["Image1", "Label1", "ConnectLabel", "Target", "GunPointer", "GunPointer2", "GunPointer3", "GunPointer4",
                "MouseMoveLabel", "msgCountlabel", "ProfileLabel", "PlayerLabel1", "PlayerLabel2", "PlayerLabel3", "PlayerLabel4",
                "Memo1", "DebugCheckBox", "ExitButton", "Button2", "OnlyMouseX", "OnlyMouseY", "NoMouse",
                "ToggleMoveBut", "PosType", "MouseModeBox", "AspectBox", "AskLabel", "AllowButton", "DenyButton",
                "ForgetButton"]
C_DOWN, C_UP = "SendInput key vk=0 scan=46 flags=0x0008 time=0", "SendInput key vk=0 scan=46 flags=0x000a time=0"
D_DOWN, D_UP = "SendInput key vk=0 scan=32 flags=0x0008 time=0", "SendInput key vk=0 scan=32 flags=0x000a time=0"
TARGET_BLACK = (0, 0, 0)  # the target picture's ring, 35 pixels above its centre


def wine_desktop(display):
    """A fresh Wine server whose desktop and services run on display; their output goes nowhere,
    since they outlive whichever program would otherwise have started them."""
    stop_wine()
    subprocess.run(["wineserver", "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)
    subprocess.run(["wine", "wineboot"], env=dict(os.environ, DISPLAY=display, WINEDEBUG="-all"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=120)


def stop_wine():
    """Ends the Wine server and waits until it has: a new one started meanwhile would be told
    apart from it by nothing."""
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL, timeout=60)
    subprocess.run(["wineserver", "-w"], stderr=subprocess.DEVNULL, timeout=60)


X = None


def setUpModule():
    """One X server and one Wine desktop on it for every test here."""
    global X
    X = Xvfb()
    try:
        wine_desktop(X.display)
    except BaseException:
        X.stop()
        raise


def tearDownModule():
    stop_wine()
    X.stop()


class WineDesktopTest(unittest.TestCase):
    """The shared X server and Wine desktop; a work folder and a port of its own for each test."""
    @property
    def x(self):
        return X

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vx-wine-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.port = free_port()

    def run_program(self, exe, *args, env=None, stdout=subprocess.PIPE, stderr=None):
        """Wine and the program's standard error go to a file, told when the program fails to
        start, unless the test reads it (stderr=subprocess.PIPE)."""
        env = dict(os.environ, DISPLAY=self.x.display, WINEDEBUG="-all", **(env or {}))
        if stderr is None:
            env["WINEDEBUG"] = "err+all,fixme-all"
            self.errors = os.path.join(self.work, "stderr-%d.txt" % len(os.listdir(self.work)))
            stderr = open(self.errors, "w")
            self.addCleanup(stderr.close)
        p = subprocess.Popen(["wine", exe, *args], env=env, stdout=stdout, stderr=stderr, text=True)
        self.last = p

        def finish():
            if p.poll() is None:
                p.kill()
            p.wait(10)
            for pipe in (p.stdout, p.stderr):
                if pipe:
                    pipe.close()
        self.addCleanup(finish)
        return p

    def install(self, program, settings, folder="", port=None):
        """program and its pictures in the work folder (or a folder in it), with a settings file."""
        where = os.path.join(self.work, folder)
        os.makedirs(where, exist_ok=True)
        shutil.copy(os.path.join(BIN_DIR, program), where)
        shutil.copytree(os.path.join(BIN_DIR, "media"), os.path.join(where, "media"), dirs_exist_ok=True)
        with open(os.path.join(where, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\r\nServerPort=%d\r\n%s" % (port or self.port, settings))
        return os.path.join(where, program)

    def listening(self, port=None):
        if wait_for(lambda: port_open(port or self.port), 60):
            return
        told = open(self.errors).read()[-3000:] if getattr(self, "errors", None) else ""
        self.fail("the server under Wine never listened (exit %r); its standard error:\n%s" % (self.last.poll(), told))

    def send(self, *texts):
        return send_and_confirm(self.port, *texts)

    def pointer(self):
        return self.x.run("xdotool", "getmouselocation").stdout.split()[:2]

    def offer_a_second_resolution(self):
        """1600x1000 beside the X server's own 1920x1200, for display_mode."""
        self.x.run("xrandr", "--newmode", "vx1600", "0", "1600", "0", "0", "0", "1000", "0", "0", "0", check=False)
        self.x.run("xrandr", "--addmode", "screen", "vx1600", check=False)

    def display_mode(self, width, height):
        """The primary monitor's resolution set as a game sets it (test-tools/display_mode.exe)."""
        told = subprocess.run(["wine", os.path.join(BIN_DIR, "test-tools", "display_mode.exe"), str(width), str(height)],
                              env=dict(os.environ, DISPLAY=self.x.display, WINEDEBUG="-all"), capture_output=True,
                              text=True, timeout=60).stdout.strip()
        self.assertEqual(told, "changed")

    def forget_wines_pointer(self):
        """Wine skips a warp to where it believes the pointer already is, and that belief goes from
        one program to the next (it starts at the desktop's centre). So a test's first aim goes to
        a corner no check uses, and every checked aim differs from the one before it."""
        self.send("*1M00000000;")


class WineTest(WineDesktopTest):
    def start(self, settings, folder="", env=None):
        p = self.run_program(self.install("VexlaronHeadless.exe", settings, folder), env=env)
        self.listening()
        return p

    def test_aim_moves_the_pointer_through_sendinput(self):
        p = self.start("InputBackend=auto\r\n")
        self.assertEqual(p.stdout.readline().strip(), "Input backend: windows")
        self.forget_wines_pointer()
        for aim, where in (("*1M25007500;", ["x:480", "y:900"]), ("*1M75002500;", ["x:1440", "y:300"]),
                           ("*1M50005000;", ["x:960", "y:600"])):
            reply = self.send(aim)
            self.assertTrue(reply.startswith('{"mt" : 1, '), reply)
            self.assertTrue(wait_for(lambda: self.pointer() == where, 5), (aim, self.pointer()))

    def test_two_guns_gun_1_moves_the_pointer_and_gun_2_feeds_its_joystick(self):
        """Windows has one cursor: gun 2 aims through joystick 2's axes (a stand-in feeder library,
        since the driver cannot exist here)."""
        shutil.copy(os.path.join(BIN_DIR, "test-feeder", "vJoyInterface.dll"), self.work)
        fed = os.path.join(self.work, "fed.txt")
        p = self.start("InputBackend=auto\r\nGuns=2\r\n[KEYS]\r\nuseVJOYButtons=1\r\nVJOY1_ID=1\r\n"
                       "VJOY2_ID=2\r\n", env={"VX_TEST_FEEDER_LOG": "Z:" + fed.replace("/", "\\")})
        self.assertEqual(p.stdout.readline().strip(), "Input backend: windows")
        self.forget_wines_pointer()
        self.send("*1M25007500;")
        self.assertTrue(wait_for(lambda: self.pointer() == ["x:480", "y:900"], 5), self.pointer())
        self.send("*2M50002500;", "*2D03;", "*1D04;", "*2u05;")
        # The client leaves after its last message: what it still holds is let go, gun by gun.
        expected = ["AcquireVJD id=1", "AcquireVJD id=2",
                    "SetAxis value=16384 id=2 axis=0x30", "SetAxis value=8192 id=2 axis=0x31",
                    "SetBtn on=-1 id=2 button=3", "SetBtn on=-1 id=1 button=4", "SetBtn on=0 id=2 button=15",
                    "SetBtn on=0 id=1 button=4", "SetBtn on=0 id=2 button=3"]

        def fed_lines():
            with open(fed) as f:
                return f.read().split("\n")[:-1]
        self.assertTrue(wait_for(lambda: fed_lines() == expected, 5), fed_lines())
        self.assertEqual(self.pointer(), ["x:480", "y:900"], "gun 2 left the pointer to gun 1")

    def test_four_guns_each_after_the_first_feeds_its_own_joystick(self):
        """Guns 2 to 4 aim through the axes of joysticks 2 to 4 and press their buttons; gun 1 keeps
        the cursor."""
        shutil.copy(os.path.join(BIN_DIR, "test-feeder", "vJoyInterface.dll"), self.work)
        fed = os.path.join(self.work, "fed.txt")
        p = self.start("InputBackend=auto\r\nGuns=4\r\n[KEYS]\r\nuseVJOYButtons=1\r\nVJOY1_ID=1\r\nVJOY2_ID=2\r\n"
                       "VJOY3_ID=3\r\nVJOY4_ID=4\r\n", env={"VX_TEST_FEEDER_LOG": "Z:" + fed.replace("/", "\\")})
        self.assertEqual(p.stdout.readline().strip(), "Input backend: windows")
        self.forget_wines_pointer()
        self.send("*1M25007500;")
        self.assertTrue(wait_for(lambda: self.pointer() == ["x:480", "y:900"], 5), self.pointer())
        self.send("*2M50002500;", "*3M25005000;", "*4M75007500;", "*3D03;", "*3U03;", "*4d05;", "*4u05;")
        expected = ["AcquireVJD id=%d" % j for j in range(1, 5)] + [
            "SetAxis value=16384 id=2 axis=0x30", "SetAxis value=8192 id=2 axis=0x31",
            "SetAxis value=8192 id=3 axis=0x30", "SetAxis value=16384 id=3 axis=0x31",
            "SetAxis value=24575 id=4 axis=0x30", "SetAxis value=24575 id=4 axis=0x31",
            "SetBtn on=-1 id=3 button=3", "SetBtn on=0 id=3 button=3",
            "SetBtn on=-1 id=4 button=15", "SetBtn on=0 id=4 button=15"]

        def fed_lines():
            with open(fed) as f:
                return f.read().split("\n")[:-1]
        self.assertTrue(wait_for(lambda: fed_lines() == expected, 5), fed_lines())
        self.assertEqual(self.pointer(), ["x:480", "y:900"], "the other guns left the pointer to gun 1")

    def test_two_guns_without_a_joystick_for_gun_2_are_told(self):
        """Windows has one pointer: gun 2 aims with nothing, and a mouse button in its key map
        would click where gun 1 aims."""
        p = self.start("InputBackend=auto\r\nGuns=2\r\n[KEYS]\r\nKeys3_2=2\r\n")
        lines = []
        while not lines or "listening" not in lines[-1]:
            lines.append(p.stdout.readline().strip())
        self.assertEqual(lines[0], "Input backend: windows")
        self.assertIn("Gun 2 has nothing to aim with", lines[1])
        self.assertIn("Keys3_2=2 is a mouse button, and this desktop has a single pointer: gun 2's button 3 clicks "
                      "where gun 1 aims. Give guns after the first keys or joystick buttons here.", lines)
        self.assertTrue(self.send("*2M50005000;").startswith('{"mt" : 1, '))

    def test_monitor_size_auto_where_the_monitor_has_no_edid(self):
        """Wine's monitors carry no EDID: auto is 100 cm, and the log names the monitor."""
        p = self.start("InputBackend=log\r\n[MONITOR]\r\nScreenWidthCM=auto\r\nScreenHeightCM=AUTO\r\n")
        self.assertRegex(p.stdout.readline().strip(),
                         r"^Warning: the primary monitor \(\d+x\d+ at 0,0\) reports no size; using 100\.0 x 100\.0 cm\. "
                         r"Measure the picture and write ScreenWidthCM and ScreenHeightCM in centimetres\.$")
        self.assertIn('"ScaleX": 1.000, "ScaleY":1.000,', self.send("*1C;"))

    def test_a_new_resolution_is_heard_and_the_monitor_chosen_again(self):
        """A game sets the monitor's resolution (as the tool does here): Windows tells every window,
        and the program aims at the monitor as it is now, and says so."""
        self.offer_a_second_resolution()
        p = self.start("InputBackend=auto\r\n")
        self.addCleanup(self.display_mode, 1920, 1200)
        for width, height in ((1600, 1000), (1920, 1200)):
            self.display_mode(width, height)
            wanted, lines = "Aiming at the primary monitor (%dx%d at 0,0)." % (width, height), []
            while not lines or lines[-1] != wanted:
                line = p.stdout.readline()
                self.assertTrue(line, "never said %r; said %r" % (wanted, lines))
                lines.append(line.strip())

    def test_program_folder_with_a_name_outside_ascii(self):
        """The path stays wide from GetModuleFileNameW to the settings file."""
        p = self.start("InputBackend=log\r\n", folder="Jos\u00e9 \u4e00")
        self.assertEqual(p.stdout.readline().strip(), "Input backend: log")
        self.assertTrue(self.send("*1C;").startswith('{"mt" : 1, '))

    def test_missing_joystick_library_is_reported_and_start_up_goes_on(self):
        p = self.start("InputBackend=auto\r\n[KEYS]\r\nuseVJOYButtons=1\r\nVJOY1_ID=1\r\n")
        lines = [p.stdout.readline().strip() for _ in range(2)]
        self.assertEqual(lines[0], "Input backend: windows")
        self.assertIn("vJoyInterface.dll was not found", lines[1])
        # Where it looked: beside the program and in the driver's default folder.
        self.assertIn("Z:%s\\vJoyInterface.dll" % self.work.replace("/", "\\"), lines[1])
        self.assertIn("\\vJoy\\x64\\vJoyInterface.dll", lines[1])
        self.assertTrue(self.send("*1C;").startswith('{"mt" : 1, '))

    def joystick_found_in(self, folder):
        """Puts the stand-in feeder library in folder and tells whether the program fed it."""
        os.makedirs(folder, exist_ok=True)
        shutil.copy(os.path.join(BIN_DIR, "test-feeder", "vJoyInterface.dll"), folder)
        fed = os.path.join(self.work, "fed.txt")
        p = self.start("InputBackend=auto\r\n[KEYS]\r\nuseVJOYButtons=1\r\nVJOY1_ID=1\r\n",
                       env={"VX_TEST_FEEDER_LOG": "Z:" + fed.replace("/", "\\")})
        self.assertEqual(p.stdout.readline().strip(), "Input backend: windows")
        self.send("*1C;")
        def fed_first():
            if not os.path.exists(fed):
                return False
            with open(fed) as f:
                return f.read().startswith("AcquireVJD id=1")
        return wait_for(fed_first, 5)

    def test_joystick_library_where_the_driver_recorded_it(self):
        folder = os.path.join(self.work, "driver")
        key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{8E31F76F-74C3-47F1-9550-E041EEDC5FBB}_is1"
        subprocess.run(["wine", "reg", "add", key, "/v", "InstallLocation", "/d", "Z:" + folder.replace("/", "\\"),
                        "/f"], check=True, capture_output=True, timeout=60)
        self.addCleanup(subprocess.run, ["wine", "reg", "delete", key, "/f"], capture_output=True, timeout=60)
        self.assertTrue(self.joystick_found_in(os.path.join(folder, "x64")))

    def test_joystick_library_in_the_drivers_default_folder(self):
        folder = os.path.join(os.environ["WINEPREFIX"], "drive_c", "Program Files", "vJoy")
        self.addCleanup(shutil.rmtree, folder, True)
        self.assertTrue(self.joystick_found_in(os.path.join(folder, "x64")))


class WineForegroundTest(WineDesktopTest):
    """Profiles chosen by the Windows program in the foreground, as a window manager (openbox, for
    this class only) activates one window, then another."""
    SETTINGS = ("InputBackend=log\r\n[KEYS]\r\nKeys3_1=66\r\n[PROFILE Pad]\r\nMatch=exe:notepad.exe\r\n"
                "Keys3_1=67\r\n[PROFILE Mines]\r\nMatch=exe:WineMine.exe\r\nKeys3_1=68\r\n")

    def setUp(self):
        super().setUp()
        openbox = self.x.window_manager()
        self.addCleanup(lambda: (openbox.terminate(), openbox.wait(10)))
        self.windows = {}
        for program, title in (("notepad", "Notepad"), ("winemine", "WineMine")):
            self.run_program(program, stdout=subprocess.DEVNULL)
            found = wait_for(lambda: self.x.run("xdotool", "search", "--onlyvisible", "--name", title,
                                                check=False).stdout.split(), 60)
            self.assertTrue(found, "%s never showed its window" % program)
            self.windows[program] = found[0]

    def activate(self, program):
        self.x.run("xdotool", "windowactivate", "--sync", self.windows[program])

    def read_until(self, p, wanted):
        """The program's lines up to wanted; a line never printed fails on the test's time limit."""
        seen = []
        while not seen or seen[-1] != wanted:
            line = p.stdout.readline()
            self.assertTrue(line, "never printed %r; printed %r" % (wanted, seen))
            seen.append(line.rstrip("\r\n"))
        return seen

    def keys(self, lines):
        return [line for line in lines if line.startswith("SendInput key ")]

    def test_the_profile_follows_the_program_in_the_foreground(self):
        self.activate("notepad")
        p = self.run_program(self.install("VexlaronHeadless.exe", self.SETTINGS))
        self.read_until(p, "Profile Pad (exe:notepad.exe)")
        self.listening()
        ws = websocket.create_connection("ws://127.0.0.1:%d/" % self.port, timeout=30)
        self.addCleanup(ws.close)
        ws.send("*1D03;")
        self.assertEqual(self.keys(self.read_until(p, "down screen 3")), [C_DOWN])
        self.activate("winemine")
        self.assertEqual(self.keys(self.read_until(p, "Profile Mines (exe:winemine.exe)")), [C_UP],
                         "what was held under the old profile went up at the change")
        ws.send("*1D03;")
        self.assertEqual(self.keys(self.read_until(p, "down screen 3")), [D_DOWN])
        self.activate("notepad")
        self.assertEqual(self.keys(self.read_until(p, "Profile Pad (exe:notepad.exe)")), [D_UP])

    def test_the_linux_program_names_a_windows_program_by_its_own_file(self):
        """Under Wine the foreground window's process runs Wine's loader; the program is the
        Windows one it names."""
        linux_bin = os.environ.get("VX_LINUX_BIN")
        if not linux_bin:
            self.skipTest("VX_LINUX_BIN names no Linux build")
        exe = os.path.join(self.work, "VexlaronHeadless")
        shutil.copy(os.path.join(linux_bin, "VexlaronHeadless"), exe)
        with open(os.path.join(self.work, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=%d\n%s" % (self.port, self.SETTINGS.replace("\r\n", "\n")))
        self.activate("winemine")
        env = dict(os.environ, DISPLAY=self.x.display, XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        env.pop("WAYLAND_DISPLAY", None)
        p = subprocess.Popen([exe], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (p.kill(), p.wait(10), p.stdout.close()))
        self.read_until(p, "Profile Mines (exe:winemine.exe)")
        self.activate("notepad")
        self.read_until(p, "Profile Pad (exe:notepad.exe)")


class WineOverlayTest(WineDesktopTest):
    """VexlaronServer.exe, the Win32 overlay, as a player sees and uses it."""

    def start(self, *args, settings="InputBackend=log\r\n", folder="", listen=True):
        p = self.run_program(self.install("VexlaronServer.exe", settings, folder), *args)
        if listen:
            self.listening()
        return p

    def window(self):
        """The overlay's window and controls as the system sees them: {"window": line, name: line}
        with the controls under their design names (their ids, from 100, follow the design order)."""
        out = subprocess.run(["wine", os.path.join(BIN_DIR, "test-tools", "window_controls.exe"), "VexlaronMain"],
                             env=dict(os.environ, DISPLAY=self.x.display, WINEDEBUG="-all"), capture_output=True,
                             text=True, timeout=60)
        lines = out.stdout.splitlines()
        found = {}
        for line in lines:
            kind, rest = line.split(" ", 1)
            if kind == "window":
                found["window"] = rest
            else:
                number, rest = rest.split(" ", 1)
                found[DESIGN_ORDER[int(number) - 100]] = rest
        return found

    def shown(self):
        return self.window().get("window", "").startswith("visible 0,0 1920x1200 ")

    def hidden(self):
        return self.window().get("window", "").startswith("hidden ")

    def test_the_shown_overlay_follows_a_new_resolution(self):
        self.offer_a_second_resolution()
        self.start("keep-shown")
        self.assertTrue(wait_for(self.shown, 30), self.window())
        self.addCleanup(self.display_mode, 1920, 1200)
        self.display_mode(1600, 1000)
        self.assertTrue(wait_for(lambda: self.window().get("window", "").startswith("visible 0,0 1600x1000 "), 10),
                        self.window().get("window"))

    def test_overlay_as_a_player_sees_it(self):
        """Grey before any aim with the target centred; teal once aimed, the pointer image on the aim
        and the real pointer moved there through SendInput; circle 13 red while off-screen button 3
        is held; and the controls where, and as, the design has them."""
        self.start("keep-shown", settings="InputBackend=auto\r\n")
        self.assertTrue(wait_for(self.shown, 30), self.window())
        time.sleep(1.5)  # start-up done, pictures loaded, first paint done
        far, target_ring = (600, 700), (960, 600 - 35)
        self.assertTrue(wait_for(lambda: screenshot(self.x)(*far) == GREY, 5), "not grey before any aim")
        self.assertEqual(screenshot(self.x)(*target_ring), TARGET_BLACK, "the target is not centred")
        controls = self.window()
        self.assertIn("exstyle=0x8040008 ", controls["window"], "topmost, never activated, on the taskbar")
        for name, expected in (("ExitButton", "Button visible 448,1117 169x62 Stop/Close Program"),
                               ("Button2", "Button visible 27,1117 169x62 Hide Form"),
                               ("DebugCheckBox", "Button visible 1249,329 145x17 Show Debug Log"),  # beside the target
                               ("Memo1", "Edit hidden 1065,352 401x97 log:"),
                               ("AspectBox", "ListBox visible 27,765 393x204 [Full Screen]|4:3 Mode"),
                               ("MouseModeBox", "ListBox hidden 27,475 393x204 [Mouse Absolute]|JoyStick Axis"),
                               ("PosType", "Static hidden 24,578 294x82 using Mouse POS"),
                               ("ToggleMoveBut", "Button hidden 24,152 169x81 Change Mouse Mode")):
            self.assertEqual(controls[name], expected, name)

        async def session():
            async with websockets.connect("ws://127.0.0.1:%d/" % self.port, close_timeout=0.2) as ws:
                confirmed = functools.partial(send_confirmed, ws)
                await confirmed("*1M00000000;")  # see forget_wines_pointer
                await confirmed("*1M50005000;")
                teal = await asyncio.to_thread(wait_for, lambda: screenshot(self.x)(*far) == TEAL, 5)
                marker = screenshot(self.x)(*target_ring)
                moved = self.pointer()
                await confirmed("*1d03;")  # off-screen button 3 is button 13: circle 13 at x = 800
                held = await asyncio.to_thread(wait_for, lambda: screenshot(self.x)(800 + 8, 200 + 12) == RED, 5)
                others = screenshot(self.x)(300 + 8, 200 + 12)
                await confirmed("*1u03;")
                released = await asyncio.to_thread(wait_for, lambda: screenshot(self.x)(800 + 8, 200 + 12) != RED, 5)
                return teal, marker, moved, held, others, released
        teal, marker, moved, held, others, released = asyncio.run(session())
        self.assertTrue(teal, "the background did not turn teal when the aim became valid")
        self.assertEqual(marker, MARKER_RED, "the pointer image is not on the aim")
        self.assertEqual(moved, ["x:960", "y:600"], "SendInput did not move the pointer")
        self.assertTrue(held, "circle 13 did not fill while off-screen button 3 was held")
        self.assertNotEqual(others, RED, "circle 3 filled for button 13")
        self.assertTrue(released, "circle 13 stayed filled after release")

    def test_the_crosshair_shows_the_aim_and_lets_clicks_through(self):
        """Crosshair=1 with the overlay hidden: a red mark on gun 1's aim on the X screen, and a
        click on it reaches the program's window beneath it (test-tools/click_target.exe, which
        tells its clicks), as a game's window would get it."""
        target = self.run_program(os.path.join(BIN_DIR, "test-tools", "click_target.exe"), "560", "300", "800", "600")
        self.assertEqual(target.stdout.readline().strip(), "ready")
        self.start(settings="InputBackend=log\r\n[MONITOR]\r\nCrosshair=1\r\n")
        self.assertTrue(wait_for(self.hidden, 30), self.window())
        ws = websocket.create_connection("ws://127.0.0.1:%d/" % self.port, timeout=30)
        self.addCleanup(ws.close)
        ws.send("*1M50005000;")  # 960, 600
        self.assertTrue(wait_for(lambda: screenshot(self.x)(968, 600) == RED, 10), "no crosshair at the aim")
        self.assertEqual(screenshot(self.x)(960, 592), RED, "the arm above")
        self.x.run("xdotool", "mousemove", "968", "600", "click", "1")
        clicks = queue.Queue()
        threading.Thread(target=lambda: clicks.put(target.stdout.readline().strip()), daemon=True).start()
        try:
            self.assertEqual(clicks.get(timeout=5), "click %d %d" % (968 - 560, 600 - 300))
        except queue.Empty:
            self.fail("the click never reached the window beneath the crosshair")
        ws.send("*1M25002500;")  # 480, 300
        self.assertTrue(wait_for(lambda: screenshot(self.x)(488, 300) == RED, 10), "the crosshair did not follow")

    def test_debug_log_shows_clients_once_its_box_is_ticked(self):
        p = self.start("keep-shown")
        self.assertTrue(wait_for(self.shown, 30))
        time.sleep(1.5)
        self.send()  # before the box is ticked: shown once it is
        self.x.run("xdotool", "mousemove", "1255", "337", "click", "1")  # the check box's square
        self.assertTrue(wait_for(lambda: self.window()["Memo1"].startswith("Edit visible "), 5), self.window())
        self.assertIn("checked", self.window()["DebugCheckBox"])
        # The start's own check of the port, the client before the box was ticked, the one after.
        connected = lambda: self.window()["Memo1"].count("\\nClient connected from 127.0.0.1:")
        before = connected()
        self.send()
        self.assertTrue(wait_for(lambda: connected() == before + 1, 5), self.window()["Memo1"])
        self.assertGreaterEqual(before, 2, self.window()["Memo1"])
        memo = self.window()["Memo1"]
        self.assertTrue(memo.split(" ", 4)[4].startswith("log:\\n"), memo)
        self.assertIn("\\nAllowFrom lets in ", memo, "the start-up's lines, from before the box was ticked")
        focus = self.x.run("xdotool", "getwindowfocus", check=False).stdout.strip()
        overlay = self.x.run("xdotool", "search", "--name", "VexlaronMain", check=False).stdout.split()
        self.assertNotIn(focus, overlay, "the click gave the overlay the focus")
        self.assertIsNone(p.poll())

    def test_stop_close_with_three_clients_connected_ends_promptly(self):
        p = self.start("keep-shown")
        clients = [socket.create_connection(("127.0.0.1", self.port)) for _ in range(3)]
        self.addCleanup(lambda: [c.close() for c in clients])
        self.assertTrue(wait_for(self.shown, 30))
        time.sleep(0.5)
        self.x.run("xdotool", "mousemove", "532", "1148", "click", "1")  # "Stop/Close Program"
        self.assertEqual(p.wait(8), 0)
        for c in clients:
            c.settimeout(2)
            self.assertEqual(c.recv(1), b"", "the connection was closed")

    def test_second_copy_without_arguments_says_so_and_ends(self):
        self.start()
        second = self.run_program(self.install("VexlaronServer.exe", "InputBackend=log\r\n", "b", free_port()),
                                  stderr=subprocess.PIPE)
        self.assertTrue(wait_for(lambda: second.stderr.readline().startswith(
            "VexlaronServer: VexlaronServer is running already (its icon is in the tray"), 30), "no word of it")
        box = wait_for(lambda: self.x.run("xdotool", "search", "--onlyvisible", "--name", "^Ostrivalen$",
                                          check=False).stdout.split(), 10)
        self.assertTrue(box, "no message box titled Ostrivalen")
        self.x.run("xdotool", "key", "--window", box[-1], "Return")
        self.assertEqual(second.wait(15), 0)
        self.assertTrue(self.send().startswith('{"mt" : 1, '), "the first copy still answers")

    def test_tray_icon_brings_the_overlay_up_and_hide_form_hides_it(self):
        """Wine shows the tray in a window of its own on an X server without one."""
        self.start()
        self.assertTrue(wait_for(self.hidden, 30), "start-up without arguments did not hide the overlay")
        tray = self.x.run("xdotool", "search", "--onlyvisible", "--name", "Wine System Tray", check=False).stdout.split()
        self.assertTrue(tray, "no tray icon")
        where = self.x.run("xdotool", "getwindowgeometry", "--shell", tray[0]).stdout
        at = dict(l.split("=") for l in where.split())
        self.x.run("xdotool", "mousemove", str(int(at["X"]) + 10), str(int(at["Y"]) + 10), "click", "1")
        self.assertTrue(wait_for(self.shown, 5), "the tray icon's click did not bring the overlay up")
        self.x.run("xdotool", "mousemove", "111", "1148", "click", "1")  # "Hide Form"
        self.assertTrue(wait_for(self.hidden, 5), "Hide Form did not hide the overlay")
        self.assertTrue(self.send().startswith('{"mt" : 1, '), "hidden, it still serves")

    def test_the_tray_menu_reloads_the_settings(self):
        """A right click on the tray icon opens its menu; "Reload settings" reads the file again,
        and the headset's next reply has the new rate."""
        self.start(settings="InputBackend=log\r\n[VRHEADSET]\r\nUpdateRateFPS=60\r\n")
        self.assertTrue(wait_for(self.hidden, 30))
        self.assertEqual(json.loads(self.send())["FPS"], 60)
        with open(os.path.join(self.work, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\r\nServerPort=%d\r\nInputBackend=log\r\n[VRHEADSET]\r\nUpdateRateFPS=90\r\n" % self.port)
        tray = self.x.run("xdotool", "search", "--onlyvisible", "--name", "Wine System Tray", check=False).stdout.split()
        self.assertTrue(tray, "no tray icon")
        at = dict(l.split("=") for l in self.x.run("xdotool", "getwindowgeometry", "--shell", tray[0]).stdout.split())
        x, y = int(at["X"]) + 10, int(at["Y"]) + 10
        self.x.run("xdotool", "mousemove", str(x), str(y), "click", "3")
        # The menu opens at the pointer: Show Form, Hide Form, Reload settings; Up from none is the last.
        time.sleep(1)
        self.x.run("xdotool", "key", "Up", "Return")
        self.assertTrue(wait_for(lambda: json.loads(self.send())["FPS"] == 90, 10), "the file was not read again")

    def test_missing_settings_file_is_told_in_a_message_box_and_ends(self):
        exe = self.install("VexlaronServer.exe", "")
        os.remove(os.path.join(self.work, "Ostrivalen.ini"))
        p = self.run_program(exe, stderr=subprocess.PIPE)
        expected = "VexlaronServer: ERROR:  no Ostrivalen.ini settings found (looked for Z:%s\\Ostrivalen.ini)" % (
            self.work.replace("/", "\\"))
        self.assertTrue(wait_for(lambda: p.stderr.readline().strip() == expected, 30), "no message")
        box = wait_for(lambda: self.x.run("xdotool", "search", "--onlyvisible", "--name", "^Ostrivalen$",
                                          check=False).stdout.split(), 10)
        self.assertTrue(box, "no message box titled Ostrivalen")
        self.assertIsNone(p.poll(), "the program waits for the message to be read")
        self.x.run("xdotool", "key", "--window", box[0], "Return")
        self.assertEqual(p.wait(10), 1)

    def test_second_copy_with_two_arguments_runs(self):
        self.start()
        port = free_port()
        second = self.run_program(self.install("VexlaronServer.exe", "InputBackend=log\r\n", "b", port), "one",
                                  "two")
        self.listening(port)
        self.assertIsNone(second.poll())

    def test_menu_hold_brings_the_overlay_up_and_a_press_hides_it(self):
        self.start()
        self.assertTrue(wait_for(self.hidden, 30), "start-up without arguments did not hide the overlay")

        async def menu():
            async with websockets.connect("ws://127.0.0.1:%d/" % self.port, close_timeout=0.2) as ws:
                confirmed = functools.partial(send_confirmed, ws)
                await confirmed("*1D05;")
                await asyncio.sleep(2.6)
                await confirmed("*1M50005000;", "*1U05;")
                shown = await asyncio.to_thread(wait_for, self.shown, 5)
                await confirmed("*1D05;", "*1U05;")
                hidden = await asyncio.to_thread(wait_for, self.hidden, 5)
                return shown, hidden
        shown, hidden = asyncio.run(menu())
        self.assertTrue(shown, "the hold did not bring the overlay up")
        self.assertTrue(hidden, "the press did not hide it")


class WineTlsTest(WineDesktopTest, tls_test.TlsTest):
    """TLS on the Windows program's port, with the same checks as the Linux program's: OpenSSL
    built from Debian's source for Windows, against Python's ssl and websockets."""

    def setUp(self):
        WineDesktopTest.setUp(self)
        self.proc = None  # the Linux harness's; Wine's programs end with their test

    def start_server(self, settings=""):
        self.program = self.run_program(self.install("VexlaronHeadless.exe", "InputBackend=log\r\n" +
                                                     settings.replace("\n", "\r\n")))
        self.said = Said(self.program.stdout)
        lines = self.output_until("VexlaronHeadless: listening on port")
        kept = [re.search(r"(?:certificate for the headset page|TLS certificate): (.+?), its SHA-256", l)
                for l in lines]
        kept = [k.group(1) for k in kept if k]
        if kept:
            self.kept = subprocess.run(["winepath", "-u", kept[0]], capture_output=True, text=True,
                                       env=dict(os.environ, WINEDEBUG="-all"), check=True).stdout.strip()
        return lines

    def output_until(self, prefix, timeout=60):
        return self.said.until(prefix, timeout, "the Windows program")[0]

    def restart_server(self):
        self.program.kill()
        self.program.wait(30)
        self.assertTrue(wait_for(lambda: not port_open(self.port), 30))

    def certificate_file(self):
        return self.kept

    def machine_name(self):
        return socket.gethostname()

    def test_the_headset_page_plays_through_the_windows_program(self):
        sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
        import headset_test
        self.start_server(headset_test.SETTINGS.replace("InputBackend=log\n", ""))
        h = headset_test.Headset(self, "https://127.0.0.1:%d/" % self.port)
        h.wait_state("Connected · controller 1: gun 1")
        h.start()
        h.calibrate()
        h.aim("right", headset_test.on_monitor(0.25, 0.25))
        h.wait_sent("*1M25002500;")
        self.output_until(headset_test.move(2500, 2500))
        h.button("right", "trigger", 1)
        h.wait_sent("*1D01;")
        self.output_until(headset_test.key(headset_test.DIGIT1, True))


class WinePackagesTest(WineDesktopTest):
    """The packages as a player uses them: the portable zip unpacked anywhere, and the installer,
    silently: a per-user install, the program it installed running, and the uninstaller."""
    RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"
    UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VexlaronServer"

    def setUp(self):
        super().setUp()
        found = glob.glob(os.path.join(BIN_DIR, "..", "packages", "VexlaronServer-*-setup.exe"))
        self.assertEqual(len(found), 1, "build the windows_packages target first")
        self.setup_exe = found[0]
        self.zip = self.setup_exe.replace("-setup.exe", "-win64.zip")
        self.users = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")
        self.addCleanup(self.remove_everything)

    def remove_everything(self):
        for place in self.installed_folders():
            shutil.rmtree(place, True)
        for key in (self.UNINSTALL_KEY,):
            self.wine("reg", "delete", key, "/f")
        self.wine("reg", "delete", self.RUN_KEY, "/v", "VexlaronServer", "/f")

    def wine(self, *args, timeout=120):
        return subprocess.run(["wine", *args], env=dict(os.environ, DISPLAY=self.x.display, WINEDEBUG="-all"),
                              capture_output=True, text=True, timeout=timeout)

    def installed_folders(self):
        return glob.glob(os.path.join(self.users, "*", "AppData", "Local", "Programs", "VexlaronServer"))

    def in_start_menu(self):
        return glob.glob(os.path.join(self.users, "*", "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                                      "Programs", "VexlaronServer.lnk"))

    def install(self, *options):
        self.assertEqual(self.wine(self.setup_exe, "/S", *options).returncode, 0)
        folders = self.installed_folders()
        self.assertEqual(len(folders), 1, "not installed into %LOCALAPPDATA%\\Programs\\VexlaronServer")
        return folders[0]

    def uninstall(self, folder):
        # The uninstaller runs from a copy of itself, so its end is seen in the files it removes.
        self.assertEqual(self.wine(os.path.join(folder, "Uninstall.exe"), "/S").returncode, 0)
        return wait_for(lambda: not os.path.exists(os.path.join(folder, "Uninstall.exe")), 60)

    def use_port(self, settings):
        """The default settings file, changed as a player would: this test's port, nothing injected."""
        with open(settings, newline="") as f:
            text = f.read()
        self.assertIn("ServerPort=8889\r\n", text, "the default settings, with Windows line ends")
        with open(settings, "w", newline="") as f:
            f.write(text.replace("ServerPort=8889", "ServerPort=%d" % self.port).replace("InputBackend=auto",
                                                                                        "InputBackend=log"))

    def test_portable_zip_runs_where_it_is_unpacked(self):
        with zipfile.ZipFile(self.zip) as z:
            names = z.namelist()
            z.extractall(self.work)
        top = os.path.basename(self.zip)[:-len(".zip")]
        for part in ("VexlaronServer.exe", "VexlaronHeadless.exe", "Ostrivalen.ini", "README.txt",
                     "media/target_black.png", "media/target_red.png", "LICENSES/VexlaronServer.txt",
                     "LICENSES/mingw-w64-runtime.txt", "LICENSES/gcc-runtime-libraries.txt"):
            self.assertIn(top + "/" + part, names)
        self.assertFalse([n for n in names if n.lower().endswith(".dll")], "the programs need no DLL of ours")
        folder = os.path.join(self.work, top)
        with open(os.path.join(folder, "README.txt"), newline="") as f:
            guide = f.read()
        self.assertIn("The headset's address\r\n", guide, "the player's guide")
        self.assertNotIn("\n## ", guide, "not the developers' Markdown")
        with open(os.path.join(folder, "LICENSES", "VexlaronServer.txt")) as f:
            self.assertIn("Permission is hereby granted, free of charge", f.read(), "the MIT licence")
        # Each program carries the project's version in its version resource.
        version = re.search(r"VexlaronServer-(\d+\.\d+\.\d+)-win64", top).group(1)
        for program in ("VexlaronServer.exe", "VexlaronHeadless.exe"):
            with open(os.path.join(folder, program), "rb") as f:
                data = f.read()
            self.assertIn(("ProductVersion\0" + version + "\0").encode("utf-16le"), data, program)
        with open(os.path.join(folder, "Ostrivalen.ini"), newline="") as f:
            keys = [l.split("=")[0] for l in f.read().split("\r\n") if "=" in l and not l.startswith(";")]
        self.assertIn("Keys19_2", keys, "every key is in the default settings")
        self.use_port(os.path.join(folder, "Ostrivalen.ini"))
        self.run_program(os.path.join(folder, "VexlaronServer.exe"), "keep-shown")
        self.listening()
        self.assertTrue(self.send("*1C;").startswith('{"mt" : 1, '))

    def test_install_run_and_uninstall_keeping_changed_settings(self):
        folder = self.install("/AUTOSTART")
        for part in ("VexlaronServer.exe", "VexlaronHeadless.exe", "Ostrivalen.ini", "README.txt", "Uninstall.exe",
                     "media/target_black.png", "media/target_red.png", "LICENSES/VexlaronServer.txt"):
            self.assertTrue(os.path.isfile(os.path.join(folder, part)), part)
        self.assertTrue(self.in_start_menu(), "no Start-menu entry")
        run = self.wine("reg", "query", self.RUN_KEY, "/v", "VexlaronServer").stdout
        self.assertIn("\\Programs\\VexlaronServer\\VexlaronServer.exe", run, "/AUTOSTART: no start with Windows")
        self.assertIn("Uninstall.exe", self.wine("reg", "query", self.UNINSTALL_KEY).stdout)

        # The player changes the settings (the installed file is theirs to write), then starts the
        # program as the Start menu would: no arguments, hidden in the tray, answering clients.
        self.use_port(os.path.join(folder, "Ostrivalen.ini"))
        p = self.run_program(os.path.join(folder, "VexlaronServer.exe"))
        self.listening()
        self.assertTrue(self.send("*1C;").startswith('{"mt" : 1, '))

        # Uninstalled while it runs: the program is asked to end, then its files go; the changed
        # settings stay.
        self.assertTrue(self.uninstall(folder), "the uninstaller did not finish")
        self.assertEqual(p.wait(15), 0, "the running program was not ended as Stop/Close ends it")
        self.assertEqual(sorted(os.listdir(folder)), ["Ostrivalen.ini"])
        self.assertFalse(self.in_start_menu())
        self.assertNotIn("VexlaronServer", self.wine("reg", "query", self.RUN_KEY).stdout)
        self.assertNotEqual(self.wine("reg", "query", self.UNINSTALL_KEY).returncode, 0)

    def test_uninstall_of_untouched_install_leaves_nothing(self):
        folder = self.install()
        self.assertNotIn("VexlaronServer", self.wine("reg", "query", self.RUN_KEY).stdout,
                         "started with Windows without being asked to")
        self.assertTrue(self.uninstall(folder))
        gone = wait_for(lambda: not os.path.exists(folder), 10)
        self.assertTrue(gone, gone or os.listdir(folder))


class WineTwoMonitorsTest(WineDesktopTest):
    """Two monitors as Wine sees them: Xephyr's two screens side by side through Xinerama (the
    desk's 1920x1200 at 0,0, a TV's 1280x1024 at 1920,0), on the module's X server. Wine reads
    them through Xinerama once it is told not to ask RandR, which gives it a single monitor here."""
    DESK, TV = (0, 0, 1920, 1200), (1920, 0, 1280, 1024)

    @classmethod
    def setUpClass(cls):
        cls.xephyr = Xephyr(X.display)
        try:
            cls.use_xrandr(False)
            wine_desktop(cls.xephyr.display)
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        stop_wine()
        cls.use_xrandr(True)
        cls.xephyr.stop()
        wine_desktop(X.display)

    @staticmethod
    def use_xrandr(on):
        key = r"HKCU\Software\Wine\X11 Driver"
        args = ["add", key, "/v", "UseXRandR", "/d", "N", "/f"] if not on else ["delete", key, "/v", "UseXRandR", "/f"]
        subprocess.run(["wine", "reg", *args], env=dict(os.environ, WINEDEBUG="-all"), stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=60)

    @property
    def x(self):
        return self.xephyr

    def assert_corners(self, monitor):
        left, top, width, height = monitor
        self.send("*1M50005000;")
        for aim, (right, bottom) in (("*1M00000000;", (0, 0)), ("*1M99990000;", (1, 0)), ("*1M99999999;", (1, 1)),
                                     ("*1M00009999;", (0, 1))):
            self.send(aim)
            corner = ["x:%d" % (left + right * (width - 1)), "y:%d" % (top + bottom * (height - 1))]
            self.assertTrue(wait_for(lambda: self.pointer() == corner, 5),
                            "%s put the pointer at %s, not on the monitor's corner %s" % (aim, self.pointer(), corner))

    def start(self, display_id):
        self.run_program(self.install("VexlaronHeadless.exe", "InputBackend=auto\r\n[MONITOR]\r\nDisplayID=%d\r\n"
                                      % display_id))
        self.listening()

    def test_the_cursor_reaches_every_corner_of_the_tv(self):
        self.start(1)
        self.assert_corners(self.TV)

    def test_the_overlay_shows_on_the_tv(self):
        self.run_program(self.install("VexlaronServer.exe", "InputBackend=log\r\n[MONITOR]\r\nDisplayID=1\r\n"),
                         "keep-shown")
        self.listening()

        def window():
            out = subprocess.run(["wine", os.path.join(BIN_DIR, "test-tools", "window_controls.exe"), "VexlaronMain"],
                                 env=dict(os.environ, DISPLAY=self.x.display, WINEDEBUG="-all"), capture_output=True,
                                 text=True, timeout=60).stdout
            return next((line for line in out.splitlines() if line.startswith("window ")), "")
        self.assertTrue(wait_for(lambda: window().startswith("window visible 1920,0 1280x1024 "), 30), window())

    def test_the_desks_far_corner_stays_on_it(self):
        """The aim at 9999 is one past the last pixel: beside the TV it stops at the desk's edge."""
        self.start(0)
        self.assert_corners(self.DESK)


def Xephyr(host):
    """A nested X server with two screens side by side as one Xinerama desktop, in windows on the
    display host."""
    return Xvfb(server=["Xephyr", "+xinerama", "-screen", "1920x1200", "-origin", "1920,0", "-screen", "1280x1024"],
                env=dict(os.environ, DISPLAY=host), first=750)


if __name__ == "__main__":
    BIN_DIR = sys.argv.pop(1)
    unittest.main()
