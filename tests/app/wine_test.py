"""The Windows build end to end: VexlaronHeadless.exe under Wine on a 1920x1200 Xvfb, driven by a
Linux-side WebSocket client; the X pointer must land where Windows puts it.

usage: wine_test.py BUILD_WINDOWS_BIN_DIR [unittest arguments]
WINEPREFIX names the prefix to use (its first start takes about ten seconds).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

from program_test import send_and_confirm, Xvfb, free_port, port_open, wait_for

BIN_DIR = None


class WineTest(unittest.TestCase):
    def setUp(self):
        self.x = Xvfb()
        self.addCleanup(self.x.stop)
        self.work = tempfile.mkdtemp(prefix="vx-wine-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.port = free_port()

    def start(self, settings, folder=""):
        where = os.path.join(self.work, folder)
        os.makedirs(where, exist_ok=True)
        shutil.copy(os.path.join(BIN_DIR, "VexlaronHeadless.exe"), where)
        with open(os.path.join(where, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\r\nServerPort=%d\r\n%s" % (self.port, settings))
        env = dict(os.environ, DISPLAY=self.x.display, WINEDEBUG="-all")
        p = subprocess.Popen(["wine", os.path.join(where, "VexlaronHeadless.exe")], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

        def finish():
            p.kill()
            p.wait(10)
            p.stdout.close()
        self.addCleanup(finish)
        self.assertTrue(wait_for(lambda: port_open(self.port), 60), "the server under Wine never listened")
        return p

    def send(self, *texts):
        return send_and_confirm(self.port, *texts)

    def pointer(self):
        return self.x.run("xdotool", "getmouselocation").stdout.split()[:2]

    def test_aim_moves_the_pointer_through_sendinput(self):
        # Wine skips a warp to where it believes the pointer already is, and until it has looked at
        # the X pointer it believes it is at the desktop's centre: on a slow machine an aim at the
        # centre first would not move anything. So the pointer starts elsewhere and the centre
        # comes last.
        self.x.run("xdotool", "mousemove", "100", "100")
        p = self.start("InputBackend=auto\r\n")
        self.assertEqual(p.stdout.readline().strip(), "Input backend: windows")
        for aim, where in (("*1M25007500;", ["x:480", "y:900"]), ("*1M75002500;", ["x:1440", "y:300"]),
                           ("*1M50005000;", ["x:960", "y:600"])):
            reply = self.send(aim)
            self.assertTrue(reply.startswith('{"mt" : 1, '), reply)
            self.assertTrue(wait_for(lambda: self.pointer() == where, 5), (aim, self.pointer()))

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
        self.assertTrue(self.send("*1C;").startswith('{"mt" : 1, '))


if __name__ == "__main__":
    BIN_DIR = sys.argv.pop(1)
    unittest.main()
