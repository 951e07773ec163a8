"""What more guns cost: CPU share of one core with one gun and one client beside four guns with a
headset each (Players=headsets), every client at 90 aim messages a second, beside the floor with
one and four streams; and gun 1's aim latency with the three other guns streaming beside it alone.

usage: guns_bench.py BIN_DIR [--seconds S] [--rounds N] [--server-core C] [--client-core C]
The CPU cases run the headless program on the log backend, whose every injected record is a line
read back here, so each gun's records really go out; before anything is timed each client's
aim must have come out on its own gun. The latency cases run it on XTest, where gun 1 moves the
X pointer and the other guns reach no device, so what gun 1 waits for is only the other guns'
messages. Each program runs as its own process pinned to one core, the clients on another;
rounds are interleaved and the table gives medians with their spread (min..max).
"""
import os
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
from cpu_bench import (RATE, Program, bench_arguments, check_moves_pointer, circling,  # noqa: E402
                       latencies, paced, start_log_headless)
from program_test import Xvfb, free_port, wait_for  # noqa: E402


class LogProgram(Program):
    """The headless program on the log backend, its lines counted as they come."""

    def __init__(self, guns, core):
        self.name, self.port, self.websocket = "headless, %d gun(s)" % guns, free_port(), True
        self.work, self.proc = start_log_headless(BIN_DIR, self.port, "Guns=%d\nPlayers=headsets\n" % guns, core,
                                                  "vx-guns-")
        self.seen, self.lines = [], 0
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not wait_for(self.listening, 20):
            raise RuntimeError(self.name + " never listened")

    def _read(self):
        for line in self.proc.stdout:
            self.lines += 1
            if len(self.seen) < 1000:
                self.seen.append(line.rstrip("\n"))


class XTestProgram(Program):
    """The headless program on XTest with four guns and a headset each."""

    def __init__(self, display, core):
        self.name, self.port, self.websocket = "headless, 4 guns", free_port(), True
        self.work = tempfile.mkdtemp(prefix="vx-guns-")
        shutil.copy(os.path.join(BIN_DIR, "VexlaronHeadless"), self.work)
        with open(os.path.join(self.work, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=%d\nInputBackend=xtest\nGuns=4\nPlayers=headsets\n" % self.port)
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=self.work)
        self.proc = subprocess.Popen(["taskset", "-c", str(core), os.path.join(self.work, "VexlaronHeadless")],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(self.listening, 20):
            raise RuntimeError(self.name + " never listened")


def stream(program, socks, seconds):
    """Every client at RATE a second, each aiming somewhere of its own, then gone; returns the CPU
    share."""
    time.sleep(0.3)
    cpu0, _, _ = program.counters()

    def step(n):
        for k, s in enumerate(socks):
            program.send(s, circling(n, k))
    elapsed = paced(seconds, step)
    cpu1, _, _ = program.counters()
    for s in socks:
        s.close()
    return 100.0 * (cpu1 - cpu0) / elapsed


def log_case(guns, seconds, core):
    program = LogProgram(guns, core)
    try:
        socks = [program.connect() for _ in range(guns)]  # one at a time: gun 1, 2, ...
        for k, s in enumerate(socks):
            program.send(s, "*1M%04d0001;" % (1000 * (k + 1)))
        # Each client's aim came out on its own gun before anything is timed.
        want = ["SendInput mouse"] + ["gun %d: SendInput mouse" % g for g in range(2, guns + 1)]
        if not wait_for(lambda: all(any(l.startswith(w) for l in program.seen) for w in want), 10):
            raise RuntimeError("%s: not every gun's aim came out: %r" % (program.name, program.seen[-10:]))
        return stream(program, socks, seconds)
    finally:
        program.stop()


def floor_case(streams, seconds, core):
    x = Xvfb()
    program = Program("floor", BIN_DIR, x, core, with_x_cpu=False)  # as the log backend's: no X server
    try:
        check_moves_pointer(program, x)
        return stream(program, socks=[program.connect() for _ in range(streams)], seconds=seconds)
    finally:
        program.stop()
        x.stop()


def latency_case(others, core):
    """Gun 1's latency, with `others` headsets streaming for guns 2 to 4 beside it."""
    x = Xvfb()
    program = XTestProgram(x.display, core) if others else Program("headless", BIN_DIR, x, core)
    stop = threading.Event()
    try:
        check_moves_pointer(program, x)  # the first headset: gun 1
        first = program.connect()  # keeps gun 1 while the others stream
        socks = [program.connect() for _ in range(others)]
        first.close()

        def background():
            n = 0
            start = time.monotonic()
            while not stop.is_set():
                time.sleep(max(0.0, start + n / RATE - time.monotonic()))
                for s in socks:
                    program.send(s, "*1M%04d%04d;" % (1000 + n % 8000, 3000))
                n += 1
        streamer = threading.Thread(target=background, daemon=True)
        streamer.start()
        return latencies(program, x.display)
    finally:
        stop.set()
        program.stop()
        x.stop()


def main():
    global BIN_DIR
    args = bench_arguments(rounds=3, seconds=10).parse_args()
    BIN_DIR = args.bin_dir
    os.sched_setaffinity(0, {args.client_core})
    cases = {"floor, 1 stream": lambda: floor_case(1, args.seconds, args.server_core),
             "floor, 4 streams": lambda: floor_case(4, args.seconds, args.server_core),
             "headless, 1 gun": lambda: log_case(1, args.seconds, args.server_core),
             "headless, 4 guns": lambda: log_case(4, args.seconds, args.server_core),
             "gun 1 alone": lambda: latency_case(0, args.server_core),
             "gun 1 beside 3": lambda: latency_case(3, args.server_core)}
    results = {name: [] for name in cases}
    for _ in range(args.rounds):
        for name, run in cases.items():
            results[name].append(run())

    def med(values):
        return "%6.2f (%.2f..%.2f)" % (statistics.median(values), min(values), max(values))

    print("%d messages/s per client, %.0f s per measurement, %d rounds; CPU in %% of one core" %
          (RATE, args.seconds, args.rounds))
    for name in ("floor, 1 stream", "floor, 4 streams", "headless, 1 gun", "headless, 4 guns"):
        print("%-18s %s" % (name, med(results[name])))
    m = {name: statistics.median(results[name]) for name in results if "gun 1" not in name}
    print("4 guns / 1 gun %.2f (goal at most 4); floor 4 streams / 1 stream %.2f" %
          (m["headless, 4 guns"] / m["headless, 1 gun"], m["floor, 4 streams"] / m["floor, 1 stream"]))
    print()
    print("gun 1's aim latency, message sent -> X pointer on the pixel, us   p50 median (spread)   p99 median (spread)")
    for name in ("gun 1 alone", "gun 1 beside 3"):
        rows = results[name]
        print("%-16s %s   %s" % (name, med([r[0] for r in rows]), med([r[1] for r in rows])))
    alone = statistics.median(r[0] for r in results["gun 1 alone"])
    beside = statistics.median(r[0] for r in results["gun 1 beside 3"])
    print("beside 3 / alone (p50) %.2f" % (beside / alone))


if __name__ == "__main__":
    main()
