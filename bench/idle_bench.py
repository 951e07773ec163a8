"""What the program wakes for while nothing happens: voluntary context switches a second of all
the headless program's threads, with an emulator link (MameOutputs) and a profile by program and
by game, under openbox on Xvfb with a window in the foreground; while no emulator listens, and
while one is connected and says nothing. Beside the floor: the same program with neither the link
nor profiles (its server and address watch alone).

usage: idle_bench.py BIN_DIR [--seconds S] [--rounds N] [--server-core C] [--client-core C]
Before anything is counted, the profile must have followed the foreground window and the link
must have said what it does. Rounds are interleaved; the table gives medians with their spread.
"""
import os
import queue
import shutil
import socket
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
from program_test import Xvfb, free_port  # noqa: E402


class Headless:
    def __init__(self, bin_dir, display, settings, core):
        self.work = tempfile.mkdtemp(prefix="vx-idle-")
        shutil.copy(os.path.join(bin_dir, "VexlaronHeadless"), self.work)
        with open(os.path.join(self.work, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=%d\nInputBackend=log\n%s" % (free_port(), settings))
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=self.work)
        env.pop("WAYLAND_DISPLAY", None)
        self.proc = subprocess.Popen(["taskset", "-c", str(core), os.path.join(self.work, "VexlaronHeadless")],
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.lines = queue.Queue()
        threading.Thread(target=lambda: [self.lines.put(l.rstrip("\n")) for l in self.proc.stdout],
                         daemon=True).start()

    def wait_for_lines(self, *starts, timeout=20):
        """Until a line beginning with each of starts has been printed, in any order."""
        left = list(starts)
        deadline = time.monotonic() + timeout
        while left and time.monotonic() < deadline:
            try:
                line = self.lines.get(timeout=0.2)
            except queue.Empty:
                continue
            left = [s for s in left if not line.startswith(s)]
        if left:
            raise RuntimeError("the program never printed %r" % left)

    def wake_ups(self, seconds):
        def voluntary():
            total = 0
            for task in os.listdir("/proc/%d/task" % self.proc.pid):
                with open("/proc/%d/task/%s/status" % (self.proc.pid, task)) as f:
                    total += sum(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches"))
            return total
        before = voluntary()
        time.sleep(seconds)
        return (voluntary() - before) / seconds

    def stop(self):
        self.proc.terminate()
        self.proc.wait(20)
        shutil.rmtree(self.work, True)


def main():
    args = bench_arguments(rounds=5, seconds=10).parse_args()
    os.sched_setaffinity(0, {args.client_core})
    x = Xvfb("1280x800")
    openbox = x.window_manager()
    calc = subprocess.Popen(["xcalc"], env=dict(os.environ, DISPLAY=x.display), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    time.sleep(1.5)
    x.run("xdotool", "search", "--sync", "--onlyvisible", "--classname", "xcalc", "windowactivate", "--sync")
    results = {"floor": [], "link waiting": [], "link connected": []}
    try:
        for _ in range(args.rounds):
            floor = Headless(args.bin_dir, x.display, "", args.server_core)
            try:
                floor.wait_for_lines("VexlaronHeadless: listening")
                time.sleep(1)
                results["floor"].append(floor.wake_ups(args.seconds))
            finally:
                floor.stop()
            port = free_port()
            program = Headless(args.bin_dir, x.display,
                               "MameOutputs=127.0.0.1:%d\n[PROFILE Calc]\nMatch=exe:xcalc, mame:pong\nKeys3_1=67\n" % port,
                               args.server_core)
            try:
                program.wait_for_lines("Profile Calc (exe:xcalc)", "MAME outputs: no emulator at")
                time.sleep(1)
                results["link waiting"].append(program.wake_ups(args.seconds))
                with socket.create_server(("127.0.0.1", port)) as server:
                    peer, _ = server.accept()
                    with peer:
                        program.wait_for_lines("MAME outputs: connected to")
                        time.sleep(1)
                        results["link connected"].append(program.wake_ups(args.seconds))
            finally:
                program.stop()
    finally:
        calc.kill()
        openbox.terminate()
        x.stop()
    print("idle wake-ups a second (voluntary context switches, all threads), %d rounds of %.0f s" %
          (args.rounds, args.seconds))
    for name, values in results.items():
        print("%-16s %5.2f (%.2f..%.2f)" % (name, statistics.median(values), min(values), max(values)))
    print("goal: the link's one attempt a second while no emulator runs, none while one is connected")


if __name__ == "__main__":
    main()
