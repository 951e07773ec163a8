"""./run.sh as a newcomer meets it: in a fresh copy of the checkout, in a folder whose name holds a
space and a letter outside ASCII, with nothing built yet.

usage: run_sh_test.py CHECKOUT [unittest arguments]
The copy holds the files git would commit (tracked, and new ones it does not ignore) as they are in
the work tree. ./run.sh builds there and starts the program with its default settings: once with no
display (the dry run), once under Xvfb. Each time the program answers a configuration request with
the default reply, and SIGTERM ends the program with status 0. It listens on a free port (a settings
file that sets ServerPort alone, the rest left to the defaults the shipped file holds too), so that
a copy of the program the player runs in the tray on the default port does not stop the test.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

from program_test import Xvfb, free_port, port_open, send_and_confirm, wait_for

CHECKOUT = None
DEFAULT_REPLY = ('{"mt" : 1, "ServerType": 1, "ScaleX": 1.000, "ScaleY":1.000, "ScaleZ":0.050, '
                 '"RotX": 0.000, "RotY": 0.000, "RotZ": 0.000, "CalibDist": 0.300, "FPS":60 }')


def copy_checkout(to):
    files = subprocess.run(["git", "-C", CHECKOUT, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           capture_output=True, check=True).stdout.split(b"\0")
    for name in filter(None, files):
        source = os.path.join(os.fsencode(CHECKOUT), name)
        if not os.path.lexists(source):
            continue  # deleted in the work tree, not yet in git
        target = os.path.join(os.fsencode(to), name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target, follow_symlinks=False)


class RunShTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="vx run Ä-")
        cls.clone = os.path.join(cls.work, "fresh clone")
        copy_checkout(cls.clone)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_sh(self, name, **env):
        """Starts ./run.sh and returns it with the list its output lines are gathered into."""
        self.port = free_port()
        settings = os.path.join(self.work, name + ".ini")
        with open(settings, "w") as f:
            f.write("[MAIN]\nServerPort=%d\n" % self.port)
        environment = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        environment.update(XDG_CONFIG_HOME=os.path.join(self.work, name + "-config"),
                           XDG_RUNTIME_DIR=tempfile.mkdtemp(prefix="vx-runtime-"), **env)
        proc = subprocess.Popen(["./run.sh", "--settings", settings], cwd=self.clone, env=environment, stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(proc.stdout), daemon=True)
        reader.start()
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return proc, lines, reader

    def answers_and_stops(self, proc, lines, reader):
        # A first build of the program takes minutes on two cores.
        started = wait_for(lambda: port_open(self.port) or proc.poll() is not None, 1200)
        output = lambda: b"".join(lines).decode(errors="replace")[-4000:]
        self.assertTrue(started and proc.poll() is None, "run.sh never served port %d:\n%s" % (self.port, output()))
        self.assertEqual(send_and_confirm(self.port), DEFAULT_REPLY)
        proc.send_signal(signal.SIGTERM)
        self.assertEqual(proc.wait(20), 0, output())
        reader.join(5)
        self.assertFalse(port_open(self.port))
        return output()

    def test_1_without_a_display_a_dry_run(self):
        out = self.answers_and_stops(*self.run_sh("dry"))
        self.assertIn("No display reachable", out)

    def test_2_under_an_x_server(self):
        x = Xvfb()
        self.addCleanup(x.proc.kill)
        out = self.answers_and_stops(*self.run_sh("x", DISPLAY=x.display))
        self.assertNotIn("No display reachable", out)


if __name__ == "__main__":
    CHECKOUT = os.path.abspath(sys.argv.pop(1))
    unittest.main()
