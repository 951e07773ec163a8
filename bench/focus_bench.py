"""How soon a profile follows the focus: openbox under Xvfb, two windows (xcalc, xlogo) with a
profile each, the headless program on the log backend watching the foreground. Each switch is
`xdotool windowactivate --sync` (it returns once the window manager has made the window active);
the time is from starting xdotool to the program printing "Profile <name>", beside the floor: from
starting xdotool to its return.

usage: focus_bench.py BIN_DIR [--switches N] [--rounds N] [--server-core C] [--client-core C]
Before anything is timed, a first switch must have chosen the right profile. Each round is a new
program; the table gives the median, p99 and maximum of all switches with the rounds' spread.
"""
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "app"))
from cpu_bench import bench_arguments  # noqa: E402
from program_test import Xvfb, free_port, wait_for  # noqa: E402

SETTINGS = ("InputBackend=log\n[PROFILE Calculator]\nMatch=exe:xcalc\nKeys3_1=67\n"
            "[PROFILE Logo]\nMatch=exe:xlogo\nKeys3_1=68\n")
GOAL_P99_MS = 50


class Desktop:
    def __init__(self):
        self.x = Xvfb("1280x800")
        self.openbox = self.x.window_manager()
        env = dict(os.environ, DISPLAY=self.x.display)
        self.apps = [subprocess.Popen([name], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                     for name in ("xcalc", "xlogo")]
        self.windows = {}
        for name in ("xcalc", "xlogo"):
            found = wait_for(lambda: self.x.run("xdotool", "search", "--onlyvisible", "--classname", name,
                                                check=False).stdout.split(), 20)
            if not found:
                raise RuntimeError(name + " never showed a window")
            self.windows[name] = found[0]

    def activate(self, name):
        self.x.run("xdotool", "windowactivate", "--sync", self.windows[name])

    def stop(self):
        for p in self.apps + [self.openbox]:
            p.kill()
            p.wait(10)
        self.x.stop()


class Program:
    def __init__(self, bin_dir, display, core):
        self.work = tempfile.mkdtemp(prefix="vx-focus-")
        shutil.copy(os.path.join(bin_dir, "VexlaronHeadless"), self.work)
        with open(os.path.join(self.work, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=%d\n%s" % (free_port(), SETTINGS))
        env = {k: v for k, v in os.environ.items() if k != "WAYLAND_DISPLAY"}
        env.update(DISPLAY=display, XDG_CONFIG_HOME=self.work)
        self.proc = subprocess.Popen(["taskset", "-c", str(core), os.path.join(self.work, "VexlaronHeadless")],
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put((time.monotonic(), line.strip()))

    def wait_line(self, start, timeout=5):
        deadline = time.monotonic() + timeout
        while True:
            at, line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            if line.startswith(start):
                return at, line

    def stop(self):
        self.proc.terminate()
        self.proc.wait(10)
        shutil.rmtree(self.work, True)


def run(bin_dir, desktop, switches, core):
    program = Program(bin_dir, desktop.x.display, core)
    try:
        program.wait_line("VexlaronHeadless: listening on port", 20)
        # What comes out is checked before anything counts.
        desktop.activate("xlogo")
        desktop.activate("xcalc")
        _, line = program.wait_line("Profile Calculator")
        if line != "Profile Calculator (exe:xcalc)":
            raise RuntimeError("the first switch said %r" % line)
        time.sleep(0.2)
        while not program.lines.empty():
            program.lines.get()
        program_ms, floor_ms = [], []
        for i in range(switches):
            name, profile = (("xlogo", "Logo"), ("xcalc", "Calculator"))[i % 2]
            t0 = time.monotonic()
            desktop.activate(name)
            t1 = time.monotonic()
            at, _ = program.wait_line("Profile " + profile)
            floor_ms.append((t1 - t0) * 1000)
            program_ms.append((at - t0) * 1000)
        return program_ms, floor_ms
    finally:
        program.stop()


def p99(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * 0.99))]


def main():
    parser = bench_arguments(rounds=3)
    parser.add_argument("--switches", type=int, default=100)
    args = parser.parse_args()
    os.sched_setaffinity(0, {args.client_core})
    desktop = Desktop()
    try:
        rounds = [run(args.bin_dir, desktop, args.switches, args.server_core) for _ in range(args.rounds)]
    finally:
        desktop.stop()

    def row(name, index):
        per_round = [(statistics.median(r[index]), p99(r[index]), max(r[index])) for r in rounds]
        cells = []
        for k in range(3):
            values = [p[k] for p in per_round]
            cells.append("%7.1f (%.1f..%.1f)" % (statistics.median(values), min(values), max(values)))
        print("%-28s %-24s %-24s %s" % (name, *cells))

    print("%d focus switches under openbox, %d rounds; ms from starting xdotool" % (args.switches, args.rounds))
    print("%-28s %-24s %-24s %s" % ("", "median", "p99", "max"))
    row("xdotool --sync returns (floor)", 1)
    row("profile applied", 0)
    worst = statistics.median(p99(r[0]) for r in rounds)
    print("profile p99 %.1f ms (goal under %d)" % (worst, GOAL_P99_MS))


if __name__ == "__main__":
    main()
