"""The .deb as a Linux player meets it: built by CPack, checked by lintian and appstreamcli,
installed with apt-get, its programs run from /usr/bin (the headless one with its settings made in
a fresh XDG_CONFIG_HOME, the GUI under Xvfb), and removed again without a trace. Needs root.

usage: deb_test.py BUILD_DIR [unittest arguments]
"""
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "app"))
from program_test import Xvfb, free_port, port_open, send_and_confirm, wait_for  # noqa: E402

BUILD = None
APT = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
CHECKOUT = os.path.join(HERE, "..", "..")
LOCKED = ("Could not get lock", "Unable to lock", "Unable to acquire the dpkg")


def run(*args, **kw):
    return subprocess.run(list(args), capture_output=True, text=True, timeout=kw.pop("timeout", 300), **kw)


def apt_get(*args, wait=240):
    """apt-get that waits, up to wait seconds (inside this test's own time), while another apt or
    dpkg holds any of its locks: DPkg::Lock::Timeout covers dpkg's alone."""
    deadline = time.monotonic() + wait
    while True:
        done = run("apt-get", "-o", "DPkg::Lock::Timeout=%d" % wait, *args, env=APT)
        if done.returncode == 0 or not any(l in done.stderr for l in LOCKED) or time.monotonic() > deadline:
            return done
        time.sleep(3)


def hold_lock(path, seconds):
    """Another apt at work, as apt itself locks: an fcntl lock on path for a while."""
    return subprocess.Popen([sys.executable, "-c", "import fcntl, sys, time\n"
                             "f = open(sys.argv[1], 'w'); fcntl.lockf(f, fcntl.LOCK_EX); print('held', flush=True)\n"
                             "time.sleep(float(sys.argv[2]))", path, str(seconds)], stdout=subprocess.PIPE, text=True)


@unittest.skipUnless(os.geteuid() == 0, "installing a package needs root")
class DebTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for old in glob.glob(os.path.join(BUILD, "vexlaron-server_*.deb")):
            os.remove(old)
        made = run("cpack", "-G", "DEB", cwd=BUILD)
        if made.returncode != 0:
            raise RuntimeError("cpack failed: " + made.stdout + made.stderr)
        cls.deb = glob.glob(os.path.join(BUILD, "vexlaron-server_*.deb"))[0]
        if run("dpkg", "-s", "vexlaron-server").returncode == 0:
            apt_get("remove", "-y", "vexlaron-server")

    def test_lintian_reports_nothing(self):
        """No error, no warning, not even the informational tags (hardening, .comment sections)."""
        out = run("lintian", "--no-cfg", "--display-info", "--fail-on", "error,warning,info", self.deb)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        self.assertEqual(out.stdout.strip(), "")

    def test_metainfo_validates(self):
        unpacked = tempfile.mkdtemp(prefix="vx-deb-")
        self.addCleanup(shutil.rmtree, unpacked, True)
        run("dpkg-deb", "-x", self.deb, unpacked)
        metainfo = glob.glob(os.path.join(unpacked, "usr/share/metainfo/*.metainfo.xml"))
        self.assertEqual(len(metainfo), 1)
        out = run("appstreamcli", "validate", "--no-net", metainfo[0])
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)

    def test_apt_waits_while_another_apt_holds_any_lock(self):
        """The archives' lock held (another apt downloading): our apt-get waits for it, here and in
        tools/deps.sh, instead of failing in a second."""
        for call in (lambda: apt_get("clean"),
                     lambda: run("bash", "-c", "source tools/deps.sh && vx_apt_get clean", cwd=CHECKOUT)):
            holder = hold_lock("/var/cache/apt/archives/lock", 4)
            self.addCleanup(holder.kill)
            self.assertEqual(holder.stdout.readline().strip(), "held")
            began = time.monotonic()
            done = call()
            self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
            self.assertGreater(time.monotonic() - began, 2, "it did not meet the lock")
            holder.wait(10)

    def test_an_install_under_a_prefix_stays_under_it(self):
        """cmake --install with a prefix of one's own puts nothing beside it (the udev rule went
        to /lib/udev whatever the prefix); the package keeps Debian's places."""
        prefix = tempfile.mkdtemp(prefix="vx prefix ")
        self.addCleanup(shutil.rmtree, prefix, True)
        out = run("cmake", "--install", BUILD, "--prefix", prefix)
        self.assertEqual(out.returncode, 0, out.stdout + out.stderr)
        with open(os.path.join(BUILD, "install_manifest.txt")) as f:
            placed = f.read().split("\n")
        self.assertIn(os.path.join(prefix, "lib/udev/rules.d/60-vexlaron-uinput.rules"), placed)
        self.assertIn(os.path.join(prefix, "lib/modules-load.d/vexlaron-uinput.conf"), placed)
        self.assertEqual([p for p in placed if p and not p.startswith(prefix + "/")], [])
        listed = run("dpkg-deb", "-c", self.deb).stdout
        self.assertIn(" ./lib/udev/rules.d/60-vexlaron-uinput.rules", listed)
        self.assertIn(" ./usr/lib/modules-load.d/vexlaron-uinput.conf", listed)

    def test_install_run_and_remove(self):
        installed = apt_get("install", "-y", os.path.abspath(self.deb))
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        files = [f for f in run("dpkg", "-L", "vexlaron-server").stdout.splitlines() if os.path.isfile(f)]
        try:
            self.assertIn("/usr/bin/VexlaronServer", files)
            with open("/usr/lib/systemd/user/vexlaron-headless.service") as f:
                self.assertIn("ExecStart=/usr/bin/VexlaronHeadless\n", f.read())
            version = run("/usr/bin/VexlaronHeadless", "--version")
            self.assertEqual((version.returncode, version.stdout.split()[0]), (0, "VexlaronHeadless"))
            self.manual_pages_name_every_option()
            self.user_service_is_sandboxed()
            self.run_installed_programs()
        finally:
            removed = apt_get("remove", "-y", "vexlaron-server")
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertEqual([f for f in files if os.path.exists(f)], [], "left behind")
        # A package with maintainer scripts stays known to dpkg ("config-files") until purged; it
        # holds no files then.
        status = run("dpkg-query", "-W", "-f=${Status}", "vexlaron-server").stdout
        self.assertNotIn("installed", status.replace("config-files", ""), status)

    def manual_pages_name_every_option(self):
        for program in ("VexlaronHeadless", "VexlaronServer"):
            page = run("man", "-P", "cat", program, env=dict(os.environ, MANWIDTH="100")).stdout
            self.assertIn(program, page)
            options = [w for w in run("/usr/bin/" + program, "--help").stdout.split() if w.startswith("--")]
            self.assertTrue(options)
            for option in options:
                self.assertIn(option.replace("-", "‐") if option not in page else option, page, program)

    def user_service_is_sandboxed(self):
        """The unit needs no session, and systemd rates it well below an unsandboxed 9.8."""
        unit = "/usr/lib/systemd/user/vexlaron-headless.service"
        with open(unit) as f:
            text = f.read()
        self.assertNotIn("graphical-session", text)
        self.assertIn("WantedBy=default.target", text)
        runtime = tempfile.mkdtemp(prefix="vx-runtime-")
        self.addCleanup(shutil.rmtree, runtime, True)
        os.chmod(runtime, 0o700)
        rated = run("systemd-analyze", "security", "--offline=true", "--user", unit,
                    env=dict(os.environ, XDG_RUNTIME_DIR=runtime))
        level = [l for l in rated.stdout.splitlines() if "Overall exposure level" in l]
        self.assertEqual(len(level), 1, rated.stdout + rated.stderr)
        self.assertLess(float(level[0].split(":")[1].split()[0]), 7.0, level[0])

    def run_installed_programs(self):
        home = tempfile.mkdtemp(prefix="vx-home-")
        self.addCleanup(shutil.rmtree, home, True)
        config = os.path.join(home, "config")
        runtime = os.path.join(home, "runtime")
        os.mkdir(runtime, 0o700)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        env.update(HOME=home, XDG_CONFIG_HOME=config, XDG_RUNTIME_DIR=runtime)
        # First start: the settings file is made from the installed default, and said so.
        first = subprocess.Popen(["/usr/bin/VexlaronHeadless"], env=env, stdout=subprocess.PIPE, text=True)
        line = first.stdout.readline().strip()
        first.send_signal(signal.SIGTERM)
        first.wait(10)
        first.stdout.close()
        settings = os.path.join(config, "vexlaron-server", "Ostrivalen.ini")
        self.assertEqual(line, "Created %s from /usr/share/vexlaron-server/Ostrivalen.ini" % settings)
        port = free_port()
        with open(settings) as f:
            text = f.read().replace("ServerPort=8889", "ServerPort=%d" % port).replace("InputBackend=auto",
                                                                                       "InputBackend=log")
        with open(settings, "w") as f:
            f.write(text)
        headless = subprocess.Popen(["/usr/bin/VexlaronHeadless"], env=env, stdout=subprocess.DEVNULL)
        try:
            self.assertTrue(wait_for(lambda: port_open(port)), "the installed headless program never listened")
            self.assertTrue(send_and_confirm(port).startswith('{"mt" : 1, '))
        finally:
            headless.send_signal(signal.SIGTERM)
            self.assertEqual(headless.wait(10), 0)
        # The GUI from /usr/bin, with its pictures from /usr/share, under Xvfb.
        x = Xvfb()
        self.addCleanup(x.stop)
        gui = subprocess.Popen(["/usr/bin/VexlaronServer"], env=dict(env, DISPLAY=x.display),
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            self.assertTrue(wait_for(lambda: port_open(port), 20), "the installed GUI program never listened")
            self.assertTrue(send_and_confirm(port).startswith('{"mt" : 1, '))
        finally:
            gui.send_signal(signal.SIGTERM)
            code = gui.wait(10)
            errors = gui.stderr.read()
            gui.stderr.close()
        self.assertEqual(code, 0)
        self.assertNotIn("Cannot load the picture", errors)


if __name__ == "__main__":
    BUILD = sys.argv.pop(1)
    unittest.main()
