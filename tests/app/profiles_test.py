"""Settings profiles chosen by what runs, through the headless program with the log backend: the
game a real MAME reports, and the program a real window manager (openbox, under Xvfb) puts in the
foreground as xdotool activates one window, then another.

usage: profiles_test.py BIN_DIR [unittest arguments]
The keys a step injects are read from what the program prints: B (scan 48) is the base's key for
button 3, the profiles give C (46) and D (32).
"""
import json
import os
import queue
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

import websocket

import headless_test
from program_test import Xvfb, port_open, wait_for

KEY = {"B": 48, "C": 46, "D": 32}


def down(key):
    return "SendInput key vk=0 scan=%d flags=0x0008 time=0" % KEY[key]


def up(key):
    return "SendInput key vk=0 scan=%d flags=0x000a time=0" % KEY[key]


def keys_in(lines):
    return [line for line in lines if line.startswith("SendInput key ")]


class ProfileProgram(headless_test.HeadlessProgram):
    def connect(self):
        """A headset that stays connected: a release on a change of profile is the program's own. It
        reads all the while (its replies into self.replies), so it answers the program's pings while
        it holds a button still, as a headset's program does."""
        ws = websocket.create_connection("ws://127.0.0.1:%d/" % self.port, timeout=None, enable_multithread=True)
        self.addCleanup(ws.close)
        self.replies = queue.Queue()

        def read():
            try:
                while True:
                    self.replies.put(ws.recv())
            except (websocket.WebSocketException, OSError):
                pass
        threading.Thread(target=read, daemon=True).start()
        self.read_until("Client connected from", start=True)
        return ws

    def press(self, ws, text):
        """Sends a button text and returns the keys it injected."""
        ws.send(text)
        logged = ("down screen %d" if text[2] == "D" else "button up onscreen %d") % int(text[3:5])
        return keys_in(self.read_until(logged))


class MameProfileTest(ProfileProgram):
    """MAME's output server listens on port 8000 of the loopback, whatever the test would like."""
    SETTINGS = ("InputBackend=log\nMameOutputs=127.0.0.1:8000\n[VRHEADSET]\nUpdateRateFPS=90\n[KEYS]\nKeys3_1=66\n"
                "[PROFILE Tennis]\nMatch=mame:tennis\nKeys3_1=68\n"
                "[PROFILE Pong]\nMatch=mame:pong\nKeys3_1=67\nUpdateRateFPS=30\nMouseMode=delta\n")

    def run_mame(self, game, seconds):
        scratch = tempfile.mkdtemp(prefix="vx-mame-", dir=self.work)  # MAME writes its cfg and nvram here
        env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        mame = subprocess.Popen(["/usr/games/mame", game, "-output", "network", "-video", "none", "-sound", "none",
                                 "-seconds_to_run", str(seconds), "-skip_gameinfo"],
                                cwd=scratch, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (mame.poll() is None and mame.kill(), mame.wait(30)))
        return mame

    def test_the_game_mame_runs_chooses_its_profile_and_the_base_returns_after(self):
        self.start(self.SETTINGS)
        self.read_until("VexlaronHeadless: listening on port", start=True)
        ws = self.connect()
        self.assertEqual(self.press(ws, "*1D03;"), [down("B")])
        mame = self.run_mame("pong", 6)
        seen = self.read_until("Profile Pong (mame:pong)", timeout=60)
        self.assertIn("MAME outputs: game pong", seen, "the link's state is in the debug log")
        self.assertEqual(keys_in(seen), [up("B")], "what was held under the base went up at the change")
        # The headset learns of the profile's rate without asking.
        self.assertEqual(json.loads(self.replies.get(timeout=10))["FPS"], 30)
        # The profile's relative mode starts at the aim: the pointer is placed there, and the next
        # aim moves it by the hand's own motion, not by the whole aim from a stale origin.
        ws.send("*1M50005000;")
        self.assertIn("SetCursorPos x=960 y=600", self.read_until("SetCursorPos", start=True))
        ws.send("*1M50105000;")
        self.assertEqual(self.read_until("SendInput mouse", start=True)[-1],
                         "SendInput mouse dx=2 dy=0 data=0 flags=0x0001 time=0")
        self.assertEqual(self.press(ws, "*1D03;"), [down("C")])
        self.assertEqual(self.press(ws, "*1U03;"), [up("C")])
        self.assertEqual(self.press(ws, "*1D03;"), [down("C")])
        seen = self.read_until("Profile none", timeout=60)
        self.assertIn("MAME outputs: the game stopped", seen)
        self.assertEqual(keys_in(seen), [up("C")])
        self.assertEqual(json.loads(self.replies.get(timeout=10))["FPS"], 90)
        self.assertEqual(self.press(ws, "*1D03;"), [down("B")])
        self.assertEqual(mame.wait(60), 0)
        self.assertEqual(self.stop(), 0)


class ForegroundProfileTest(ProfileProgram):
    SETTINGS = ("InputBackend=log\n[KEYS]\nKeys3_1=66\n"
                "[PROFILE Calculator]\nMatch=exe:xcalc\nKeys3_1=67\n"
                "[PROFILE Logo]\nMatch=mame:xlogo, exe:XLOGO\nKeys3_1=68\n"
                "[PROFILE Never]\nMatch=exe:xlogo\nKeys3_1=69\n"
                "[PROFILE Editor]\nMatch=exe:/usr/bin/xedit\nKeys3_1=69\n")

    def setUp(self):
        super().setUp()
        self.x = Xvfb("1280x800")
        self.addCleanup(self.x.stop)
        openbox = self.x.window_manager()
        self.addCleanup(lambda: (openbox.terminate(), openbox.wait(10)))
        apps = {name: self.spawn(name) for name in ("xcalc", "xlogo", "xedit")}
        self.pids = {name: p.pid for name, p in apps.items()}
        self.windows = {name: self.window_of(p) for name, p in apps.items()}

    def spawn(self, *args):
        p = subprocess.Popen(list(args), env=dict(os.environ, DISPLAY=self.x.display), stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (p.kill(), p.wait(10)))
        return p

    def window_of(self, proc):
        name = os.path.basename(proc.args[0])
        found = wait_for(lambda: self.x.run("xdotool", "search", "--onlyvisible", "--classname", name,
                                            check=False).stdout.split())
        self.assertTrue(found, "%s never showed a window" % name)
        return found[0]

    def activate(self, name):
        self.x.run("xdotool", "windowactivate", "--sync", self.windows[name])

    def test_the_profile_follows_the_focus_and_held_buttons_go_up_at_each_change(self):
        self.activate("xedit")  # no profile names it
        self.start(self.SETTINGS, display=self.x.display)
        self.read_until("VexlaronHeadless: listening on port", start=True)
        ws = self.connect()
        self.assertEqual(self.press(ws, "*1D03;"), [down("B")])
        self.activate("xcalc")
        self.assertEqual(keys_in(self.read_until("Profile Calculator (exe:xcalc)")), [up("B")])
        self.assertEqual(self.press(ws, "*1D03;"), [down("C")])
        # The first match in the file's order wins; names are compared without letter case.
        self.activate("xlogo")
        self.assertEqual(keys_in(self.read_until("Profile Logo (exe:xlogo)")), [up("C")])
        self.assertEqual(self.press(ws, "*1D03;"), [down("D")])
        self.activate("xedit")
        self.assertEqual(keys_in(self.read_until("Profile none")), [up("D")])
        self.assertEqual(self.press(ws, "*1D03;"), [down("B")])
        self.assertEqual(self.press(ws, "*1U03;"), [up("B")])
        self.assertEqual(self.stop(), 0)
        self.assertNotIn("Profile", " ".join(self.rest_of_output()), "a change nobody made")

    def test_a_window_that_names_its_process_late_is_matched_by_its_path(self):
        """xedit names no process (_NET_WM_PID): its WM_CLASS name cannot match a path. Once its
        window names its process, the watch sees the property change and the path matches."""
        self.activate("xedit")
        self.start(self.SETTINGS, display=self.x.display)
        self.read_until("VexlaronHeadless: listening on port", start=True)
        self.x.run("xprop", "-id", self.windows["xedit"], "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID",
                   str(self.pids["xedit"]))
        self.read_until("Profile Editor (exe:/usr/bin/xedit)")
        self.assertEqual(self.stop(), 0)

    def test_the_watch_says_it_lost_the_x_server_and_comes_back_with_it(self):
        """A restarted X session (or a service started before the desktop) is watched again."""
        self.activate("xcalc")
        self.start(self.SETTINGS, display=self.x.display)
        self.read_until("Profile Calculator (exe:xcalc)")
        self.x.restart()
        seen = self.read_until("Profile none")
        self.assertIn("The foreground watch lost X display %s; trying again every few seconds" % self.x.display, seen)
        openbox = self.x.window_manager()
        self.addCleanup(lambda: (openbox.terminate(), openbox.wait(10)))
        logo = self.window_of(self.spawn("xlogo"))
        self.x.run("xdotool", "windowactivate", "--sync", logo)
        seen = self.read_until("Profile Logo (exe:xlogo)", timeout=30)
        self.assertIn("The foreground program is watched on X display " + self.x.display, seen)
        self.assertEqual(self.stop(), 0)

    def test_a_profile_given_on_the_command_line_holds_whatever_has_the_focus(self):
        self.activate("xcalc")
        self.start(self.SETTINGS, display=self.x.display, args=["--profile", "logo"])
        self.read_until("VexlaronHeadless: listening on port", start=True)
        ws = self.connect()
        self.assertEqual(self.press(ws, "*1D03;"), [down("D")])
        self.activate("xedit")
        self.assertEqual(self.press(ws, "*1U03;"), [up("D")])
        self.assertEqual(self.stop(), 0)
        self.assertNotIn("Profile", " ".join(self.rest_of_output()))

    def rewrite(self, settings, port=None):
        with open(os.path.join(self.work, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=%s\n%s" % (port or self.port, settings))

    def test_sighup_reads_the_file_again_and_keeps_what_cannot_change_now(self):
        """A changed profile applies at once, after what was held under the old one is released;
        the headset learns of the new rate; a new port is named and waits for a restart; a file
        that no longer reads changes nothing; a file without the profiles leaves the base."""
        self.activate("xcalc")
        self.start(self.SETTINGS, display=self.x.display)
        if "Profile Calculator (exe:xcalc)" not in self.read_until("VexlaronHeadless: listening on port", start=True):
            self.read_until("Profile Calculator (exe:xcalc)")
        ws = self.connect()
        self.assertEqual(self.press(ws, "*1D03;"), [down("C")])
        other = headless_test.free_port()
        self.rewrite(self.SETTINGS.replace("Match=exe:xcalc\nKeys3_1=67", "Match=exe:xcalc\nKeys3_1=68") +
                     "[VRHEADSET]\nUpdateRateFPS=90\n", port=other)
        self.proc.send_signal(signal.SIGHUP)
        seen = self.read_until("Profile Calculator (exe:xcalc)")
        self.assertIn("Settings reloaded from " + os.path.join(self.work, "Ostrivalen.ini"), seen)
        self.assertIn("ServerPort in [MAIN] cannot change while the program runs: restart to apply ServerPort.", seen)
        self.assertEqual(keys_in(seen), [up("C")], "what was held went up before the new keys apply")
        self.assertEqual(json.loads(self.replies.get(timeout=10))["FPS"], 90, "the headset learns of the new rate at once")
        self.assertEqual(self.press(ws, "*1D03;"), [down("D")])
        self.assertTrue(port_open(self.port) and not port_open(other), "the server stays where it was")

        self.rewrite("[MAIN\n")
        self.proc.send_signal(signal.SIGHUP)
        seen = self.read_until("The settings were not reloaded, the running ones stay: ", start=True)
        self.assertIn("line 3", seen[-1], "it says why")
        self.assertEqual(keys_in(seen), [], "nothing changed, nothing released")
        self.assertEqual(self.press(ws, "*1U03;"), [up("D")])

        # The same port, now named as it runs, is no change; the profiles are gone.
        self.rewrite("InputBackend=log\n[KEYS]\nKeys3_1=66\n")
        self.proc.send_signal(signal.SIGHUP)
        seen = self.read_until("Profile none")
        self.assertFalse([l for l in seen if "restart to apply" in l], seen)
        self.assertEqual(self.press(ws, "*1D03;"), [down("B")])
        self.assertEqual(self.stop(), 0)

    def test_the_first_profiles_a_reload_brings_start_the_watch(self):
        self.activate("xcalc")
        self.start("InputBackend=log\n[KEYS]\nKeys3_1=66\n", display=self.x.display)
        self.read_until("VexlaronHeadless: listening on port", start=True)
        ws = self.connect()
        self.assertEqual(self.press(ws, "*1D03;"), [down("B")])
        self.rewrite(self.SETTINGS)
        self.proc.send_signal(signal.SIGHUP)
        seen = self.read_until("Profile Calculator (exe:xcalc)")
        self.assertEqual(keys_in(seen), [up("B")])
        self.assertEqual(self.press(ws, "*1D03;"), [down("C")])
        self.activate("xedit")
        self.assertEqual(keys_in(self.read_until("Profile none")), [up("C")])
        self.assertEqual(self.stop(), 0)


class ProfileSettingsTest(headless_test.HeadlessProgram):
    def test_what_a_profile_may_not_hold_stops_the_start(self):
        cases = [
            ("[PROFILE A]\nMatch=exe:a\nServerPort=9000\n", "ServerPort in [PROFILE A] cannot change while the program runs"),
            ("[PROFILE A]\nMatch=exe:a\nKey3_1=66\n", "Key3_1 in [PROFILE A] is no setting"),
            ("[PROFILE A]\nMatch=window:a\n", "Match in [PROFILE A] takes exe:<program file or path>, app:<app id or window class> and mame:<game>"),
            ("MameOutputs=8000\n", "MameOutputs=8000 in [MAIN] cannot be used"),
            ("[MONITOR]\nGameArea=12.5,0,75,100\nAspect43=1\n", "GameArea and Aspect43=1 cannot be used together"),
            ("[MONITOR]\nAspect43=1\n[PROFILE A]\nMatch=exe:a\nGameArea=0,12,100,76\n",
             "GameArea and Aspect43=1 (with [PROFILE A]) cannot be used together"),
            ("[MONITOR]\nSmoothMinCutoff=0\n", "SmoothMinCutoff=0 in [MONITOR] cannot be used: it must be 0.01 to 100"),
        ]
        for settings, told in cases:
            with self.subTest(told):
                self.start("InputBackend=log\n" + settings)
                self.assertEqual(self.proc.wait(10), 1)
                self.assertIn(told, self.proc.stderr.read())
                self.tearDown()
                self.setUp()

    def test_a_profile_the_file_does_not_have_stops_the_start(self):
        self.start("InputBackend=log\n[PROFILE A]\nMatch=exe:a\n", args=["--profile", "B"])
        self.assertEqual(self.proc.wait(10), 1)
        self.assertIn("--profile B: ", self.proc.stderr.read())


if __name__ == "__main__":
    headless_test.BIN_DIR = sys.argv.pop(1)
    unittest.main()
