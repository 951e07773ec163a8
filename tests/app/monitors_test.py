"""The game's monitor wherever it stands: the programs on an X server with two monitors (Xvfb's
screen split by RandR monitors: the primary one 1920x1200 at 0,0 and a TV 1280x1024 at 1920,0),
aiming through XTest. An aim at each corner of the chosen monitor puts the X pointer on that
monitor's corner pixel.

usage: monitors_test.py BIN_DIR [unittest arguments]
"""
import functools
import json
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import websocket

from program_test import Xvfb, free_port, port_open, send_and_confirm, stop_process, wait_for

BIN_DIR = None
PRIMARY = (0, 0, 1920, 1200)  # left, top, width, height
TV = (1920, 0, 1280, 1024)
CORNERS = {"*1M00000000;": (0, 0), "*1M99990000;": (1, 0), "*1M00009999;": (0, 1), "*1M99999999;": (1, 1)}


def desk_only(x):
    """x's screen cut to the desk's monitor, as before a TV is switched on."""
    x.run("xrandr", "--setmonitor", "DESK", "1920/520x1200/325+0+0", "screen")
    x.run("xrandr", "--newmode", "desk", "0", "1920", "0", "0", "0", "1200", "0", "0", "0")
    x.run("xrandr", "--addmode", "screen", "desk")
    x.run("xrandr", "--output", "screen", "--primary", "--mode", "desk", "--fb", "1920x1200")


def tv_on(x):
    """The TV beside the desk: a monitor more, and the screen grown to hold it (which the X server
    tells its clients of, as a monitor plugged in)."""
    x.run("xrandr", "--setmonitor", "TV", "1280/1000x1024/800+1920+0", "none")
    x.run("xrandr", "--output", "screen", "--mode", "3200x1200", "--fb", "3200x1200")


def tv_off(x):
    x.run("xrandr", "--delmonitor", "TV")
    x.run("xrandr", "--output", "screen", "--mode", "desk", "--fb", "1920x1200")


def tv_left_of_the_desk(x):
    """The TV at the root window's corner, the primary desk monitor right of it: the desktop's 0,0
    (the primary's corner) is 1280 pixels into the root window. Returns the TV's monitor number."""
    x.run("xrandr", "--setmonitor", "DESK", "1920/520x1200/325+1280+0", "screen")
    x.run("xrandr", "--setmonitor", "TV", "1280/1000x1024/800+0+0", "none")
    x.run("xrandr", "--output", "screen", "--primary")
    listed = x.run("xrandr", "--listmonitors").stdout.splitlines()[1:]
    return next(int(line.split(":")[0]) for line in listed if " TV " in line)


def two_monitors(x):
    """x's screen as two RandR monitors; the first (on the screen's own output) is the primary."""
    x.run("xrandr", "--setmonitor", "DESK", "1920/520x1200/325+0+0", "screen")
    x.run("xrandr", "--setmonitor", "TV", "1280/1000x1024/800+1920+0", "none")
    x.run("xrandr", "--output", "screen", "--primary")
    listed = x.run("xrandr", "--listmonitors").stdout
    if "Monitors: 2" not in listed:
        raise RuntimeError("the X server would not split its screen: " + listed)


class TwoMonitorsTest(unittest.TestCase):
    def setUp(self):
        self.x = Xvfb("3200x1200")
        self.addCleanup(self.x.stop)
        self.work = tempfile.mkdtemp(prefix="vx-monitors-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def start(self, program, settings, *args):
        """program (VexlaronHeadless or VexlaronServer) from a folder of its own on XTest, with the
        settings lines after [MAIN]'s; returns its port once it listens."""
        folder = os.path.join(self.work, program)
        os.mkdir(folder)
        shutil.copy(os.path.join(BIN_DIR, program), folder)
        shutil.copytree(os.path.join(BIN_DIR, "media"), os.path.join(folder, "media"))
        port = free_port()
        with open(os.path.join(folder, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=%d\nInputBackend=xtest\n%s" % (port, settings))
        env = dict(os.environ, DISPLAY=self.x.display, XDG_RUNTIME_DIR=self.work,
                   XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        env.pop("QT_QPA_PLATFORM", None)
        p = subprocess.Popen([os.path.join(folder, program), *args], cwd=folder, env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(line.rstrip("\n")) for line in p.stdout], daemon=True).start()

        self.addCleanup(stop_process, p)
        self.program = p
        if not wait_for(lambda: port_open(port) or p.poll() is not None, 30) or p.poll() is not None:
            self.fail("%s never listened: %s" % (program, p.stderr.read() if p.poll() is not None else ""))
        return port

    def pointer(self):
        return tuple(int(v.split(":")[1]) for v in self.x.run("xdotool", "getmouselocation").stdout.split()[:2])

    def corners_reached(self, port, monitor):
        """Where each corner aim put the X pointer, beside the monitor's corner pixel."""
        left, top, width, height = monitor
        seen = {}
        for aim, (right, bottom) in CORNERS.items():
            send_and_confirm(port, aim)
            seen[aim] = (self.pointer(), (left + right * (width - 1), top + bottom * (height - 1)))
        return seen

    def assert_corners(self, port, monitor):
        for aim, (at, corner) in self.corners_reached(port, monitor).items():
            self.assertEqual(at, corner, "%s put the pointer at %r, not on the monitor's corner %r" % (aim, at, corner))

    def window_geometry(self, name, *search):
        """Left, top, width and height of the first window named name, as xdotool reads them;
        None while there is none."""
        found = self.x.run("xdotool", "search", *search, "--name", name, check=False).stdout.split()
        if not found:
            return None
        told = dict(line.split("=") for line in self.x.run("xdotool", "getwindowgeometry", "--shell",
                                                            found[0]).stdout.split())
        return int(told["X"]), int(told["Y"]), int(told["WIDTH"]), int(told["HEIGHT"])

    def said(self, text, timeout=10):
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            try:
                seen.append(self.lines.get(timeout=max(0.0, deadline - time.monotonic())))
            except queue.Empty:
                break
            if seen[-1] == text:
                return
        self.fail("never said %r; said %r" % (text, seen))

    def aims_at(self, port, monitor):
        """The aim has moved to monitor: its corner aim lands on its corner pixel (asked again
        while the program hears of the change)."""
        left, top, width, height = monitor
        far = (left + width - 1, top + height - 1)
        reached = wait_for(lambda: send_and_confirm(port, "*1M50005000;", "*1M99999999;") and self.pointer() == far, 10)
        self.assertTrue(reached, "the far corner's aim stands at %r, not at %r" % (self.pointer(), far))
        self.assert_corners(port, monitor)

    def test_a_tv_switched_on_and_off_while_the_headless_program_runs(self):
        desk_only(self.x)
        port = self.start("VexlaronHeadless", "[MONITOR]\nDisplayID=1\n")
        tv_on(self.x)
        self.said("Aiming at monitor 1 (1280x1024 at 1920,0).")
        self.aims_at(port, TV)
        tv_off(self.x)
        self.said("Monitor 1 is not there: aiming at the primary monitor (1920x1200 at 0,0) until it is.")
        self.aims_at(port, PRIMARY)
        tv_on(self.x)
        self.aims_at(port, TV)

    def test_a_tv_switched_on_while_the_program_with_its_overlay_runs(self):
        desk_only(self.x)
        port = self.start("VexlaronServer", "[MONITOR]\nDisplayID=1\n")
        tv_on(self.x)
        self.aims_at(port, TV)

    def test_a_reload_that_names_another_monitor_aims_there_at_once(self):
        two_monitors(self.x)
        port = self.start("VexlaronHeadless", "[MONITOR]\nDisplayID=0\n")
        self.aims_at(port, PRIMARY)
        # A reload and a profile's switch apply the settings alike.
        ini = os.path.join(self.work, "VexlaronHeadless", "Ostrivalen.ini")
        with open(ini) as f:
            text = f.read().replace("DisplayID=0", "DisplayID=1")
        with open(ini, "w") as f:
            f.write(text)
        self.program.send_signal(signal.SIGHUP)
        self.said("Aiming at monitor 1 (1280x1024 at 1920,0).")
        self.aims_at(port, TV)

    def test_the_crosshair_stands_on_a_tv_left_of_the_primary_monitor(self):
        tv = tv_left_of_the_desk(self.x)
        port = self.start("VexlaronServer", "[MONITOR]\nDisplayID=%d\nCrosshair=1\n" % tv)
        self.assert_corners(port, (0, 0, 1280, 1024))
        send_and_confirm(port, "*1M50005000;")

        def mark():
            place = self.window_geometry("Vexlaron crosshair 1")
            return place and (place[0] + 15, place[1] + 15)
        self.assertTrue(wait_for(lambda: mark() == (640, 512), 5),
                        "the crosshair's centre stands at %r, not at the TV's centre (640, 512)" % (mark(),))

    def test_the_overlay_covers_a_tv_left_of_the_primary_monitor(self):
        """Started with an argument, the overlay shows at once, full screen on the chosen monitor."""
        tv = tv_left_of_the_desk(self.x)
        self.start("VexlaronServer", "[MONITOR]\nDisplayID=%d\n" % tv, "shown")
        overlay = functools.partial(self.window_geometry, "VexlaronMain", "--onlyvisible")
        self.assertTrue(wait_for(lambda: overlay() == (0, 0, 1280, 1024), 10),
                        "the overlay stands at %r, not over the TV" % (overlay(),))

    def test_the_headless_program_aims_at_every_corner_of_the_tv(self):
        two_monitors(self.x)
        port = self.start("VexlaronHeadless", "[MONITOR]\nDisplayID=1\n")
        self.said("Gun 1 aims at monitor 1 (1280x1024 at 1920,0).")
        self.assert_corners(port, TV)

    def test_a_tv_missing_at_the_start_is_told_and_the_aim_goes_to_the_primary_monitor(self):
        """A desk wider than the 1920x1200 the aim knew before any monitor: its far corner is reached,
        and the TV, once on, takes the aim."""
        self.x.run("xrandr", "--newmode", "desk2400", "0", "2400", "0", "0", "0", "1200", "0", "0", "0")
        self.x.run("xrandr", "--addmode", "screen", "desk2400")
        self.x.run("xrandr", "--output", "screen", "--primary", "--mode", "desk2400", "--fb", "2400x1200")
        self.x.run("xrandr", "--setmonitor", "DESK", "2400/650x1200/325+0+0", "screen")
        port = self.start("VexlaronHeadless", "[MONITOR]\nDisplayID=1\n")
        self.said("Monitor 1 is not there: aiming at the primary monitor (2400x1200 at 0,0) until it is.")
        self.assert_corners(port, (0, 0, 2400, 1200))
        self.x.run("xrandr", "--setmonitor", "TV", "800/400x600/300+2400+0", "none")
        self.x.run("xrandr", "--output", "screen", "--mode", "3200x1200", "--fb", "3200x1200")
        self.said("Aiming at monitor 1 (800x600 at 2400,0).")
        self.aims_at(port, (2400, 0, 800, 600))

    def test_the_primary_monitors_far_corner_stays_on_it(self):
        """The aim at 9999 is one past the last pixel: beside another monitor it stops at the edge."""
        two_monitors(self.x)
        port = self.start("VexlaronHeadless", "[MONITOR]\nDisplayID=0\n")
        self.assert_corners(port, PRIMARY)

    def test_each_headset_is_told_the_size_its_own_guns_monitor_reports(self):
        """Players=headsets, three guns: gun 1 on the TV (a monitor without an output, its size
        given), gun 2 on one that reports none (the settings' 100 cm, not the TV's), gun 3 on the
        desk's monitor set up by hand on an output that reports none (the size it was given, as
        RandR's monitor list has it)."""
        self.x.run("xrandr", "--setmonitor", "DESK", "1920/520x1200/325+0+0", "screen")
        self.x.run("xrandr", "--setmonitor", "TV", "1280/1210x720/680+1920+0", "none")
        self.x.run("xrandr", "--setmonitor", "SIDE", "640/0x480/0+1920+720", "none")
        self.x.run("xrandr", "--output", "screen", "--primary")
        port = self.start("VexlaronHeadless", "Guns=3\nPlayers=headsets\n[MONITOR]\nDisplayID=1\nDisplayID_2=2\n"
                          "DisplayID_3=0\nScreenWidthCM=auto\nScreenHeightCM=auto\n")
        told = []
        for _ in range(3):  # one after the other: the guns in the order the headsets came
            headset = websocket.create_connection("ws://127.0.0.1:%d/" % port, timeout=10)
            self.addCleanup(headset.close)
            headset.send("*1C;")
            reply = json.loads(headset.recv())
            told.append((reply["ScaleX"], reply["ScaleY"]))
        self.assertEqual(told, [(1.21, 0.68), (1.0, 1.0), (0.52, 0.325)])

    def test_the_program_with_its_overlay_aims_at_the_tv(self):
        two_monitors(self.x)
        port = self.start("VexlaronServer", "[MONITOR]\nDisplayID=1\n")
        self.assert_corners(port, TV)

    def test_a_gun_with_a_monitor_of_its_own_aims_there_and_the_overlay_stays(self):
        """DisplayID_1 sends gun 1 to the TV; the overlay stays on the monitor DisplayID names."""
        two_monitors(self.x)
        port = self.start("VexlaronServer", "[MONITOR]\nDisplayID=0\nDisplayID_1=1\n", "shown")
        self.assert_corners(port, TV)
        overlay = functools.partial(self.window_geometry, "VexlaronMain", "--onlyvisible")
        self.assertTrue(wait_for(lambda: overlay() == (0, 0, 1920, 1200), 10),
                        "the overlay stands at %r, not over the desk's monitor" % (overlay(),))


if __name__ == "__main__":
    BIN_DIR = sys.argv.pop(1)
    unittest.main()
