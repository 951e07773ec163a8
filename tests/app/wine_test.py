"""The Windows build end to end: VexlaronHeadless.exe under Wine on a 1920x1200 Xvfb, driven by a
Linux-side WebSocket client; the X pointer must land where Windows puts it.

usage: wine_test.py BUILD_WINDOWS_BIN_DIR [unittest arguments]
WINEPREFIX names the prefix to use (its first start takes about ten seconds). The tests restart
its Wine server: Wine's desktop process keeps the X display it was started with, and every
program of that server draws and warps through it, so all tests share one X server, on which a
fresh Wine server's desktop is started before the first test and stopped after the last.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from program_test import send_and_confirm, Xvfb, free_port, port_open, wait_for

BIN_DIR = None


def wine_desktop(display):
    """A fresh Wine server whose desktop and services run on display; their output goes nowhere,
    since they outlive whichever program would otherwise have started them."""
    subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL, timeout=60)
    subprocess.run(["wineserver", "-p"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)
    subprocess.run(["wine", "wineboot"], env=dict(os.environ, DISPLAY=display, WINEDEBUG="-all"),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=120)


class WineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = Xvfb()
        try:
            wine_desktop(cls.x.display)
        except BaseException:
            cls.x.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL, timeout=60)
        cls.x.stop()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="vx-wine-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.port = free_port()

    def start(self, settings, folder="", env=None):
        where = os.path.join(self.work, folder)
        os.makedirs(where, exist_ok=True)
        shutil.copy(os.path.join(BIN_DIR, "VexlaronHeadless.exe"), where)
        with open(os.path.join(where, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\r\nServerPort=%d\r\n%s" % (self.port, settings))
        env = dict(os.environ, DISPLAY=self.x.display, WINEDEBUG="-all", **(env or {}))
        p = subprocess.Popen(["wine", os.path.join(where, "VexlaronHeadless.exe")], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

        def finish():
            p.kill()
            p.wait(10)
            p.stdout.close()
        self.addCleanup(finish)
        self.assertTrue(wait_for(lambda: port_open(self.port), 60), "the server under Wine never listened")
        return p

    def forget_wines_pointer(self):
        """Wine skips a warp to where it believes the pointer already is, and that belief goes from
        one program to the next (it starts at the desktop's centre). So a test's first aim goes to
        a corner no check uses, and every checked aim differs from the one before it."""
        self.send("*1M00000000;")

    def send(self, *texts):
        return send_and_confirm(self.port, *texts)

    def pointer(self):
        return self.x.run("xdotool", "getmouselocation").stdout.split()[:2]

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

    def test_two_guns_without_a_joystick_for_gun_2_are_told(self):
        p = self.start("InputBackend=auto\r\nGuns=2\r\n")
        lines = [p.stdout.readline().strip() for _ in range(2)]
        self.assertEqual(lines[0], "Input backend: windows")
        self.assertIn("Gun 2 has nothing to aim with", lines[1])
        self.assertTrue(self.send("*2M50005000;").startswith('{"mt" : 1, '))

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
        return wait_for(lambda: os.path.exists(fed) and open(fed).read().startswith("AcquireVJD id=1"), 5)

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


if __name__ == "__main__":
    BIN_DIR = sys.argv.pop(1)
    unittest.main()
