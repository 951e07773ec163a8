"""How still and how quick the aim is, raw beside smoothed: a synthetic hand streamed to the
headless program on the log backend at 90 messages a second, the injected positions read back.

usage: aim_bench.py BIN_DIR [--rounds N] [--server-core C] [--client-core C] [--seconds-at-rest S]
The hand holds a point still with an 8 Hz tremor of 3 pixels and noise of 0.7 pixels (RMS), then
sweeps across the monitor at half a width a second and back at one width a second. Rest jitter
is the RMS distance of the injected points from their mean while the hand holds still; lag is
how far the injected point trails the hand's intended path during the steady part of a sweep,
in milliseconds at the sweep's speed. Each round runs the program once with Smoothing=off (the
floor: what the hand itself does) and once with Smoothing=oneeuro at its defaults, each its own
process pinned to one core, the client on another; every round's hand is its own (a seed per
round), the same for both. Before a stream counts, its first aim must have come out exactly where
it points.
"""
import math
import os
import random
import shutil
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "app"))
from cpu_bench import RATE, bench_arguments, frame, open_client, start_log_headless  # noqa: E402
from program_test import free_port, port_open, wait_for  # noqa: E402

WIDTH, HEIGHT = 1920, 1200  # the headless program's monitor without a display
TREMOR_HZ, TREMOR_PX, NOISE_PX = 8.0, 3.0, 0.7
GOAL_JITTER, GOAL_LAG_MS = 0.25, 15.0


def hand(seed, rest_seconds):
    """[(phase, intended x px, intended y px, speed px/s, x px, y px)] at RATE a second."""
    r = random.Random(seed)
    phase = r.uniform(0, 2 * math.pi)
    points = []

    def add(name, ix, iy, speed):
        t = len(points) / RATE
        x = ix + TREMOR_PX * math.sin(2 * math.pi * TREMOR_HZ * t + phase) + r.gauss(0, NOISE_PX)
        y = iy + TREMOR_PX * math.cos(2 * math.pi * TREMOR_HZ * 1.07 * t + phase) + r.gauss(0, NOISE_PX)
        points.append((name, ix, iy, speed, x, y))

    for _ in range(int(rest_seconds * RATE)):
        add("rest", WIDTH / 2, HEIGHT / 2, 0)
    for _ in range(int(0.5 * RATE)):  # the hand goes to the left edge and settles there
        add("settle", 0.05 * WIDTH, HEIGHT / 2, 0)
    for name, start, end, speed in (("sweep 0.5", 0.05, 0.95, 0.5), ("sweep 1", 0.95, 0.05, 1.0)):
        n = int(abs(end - start) / speed * RATE)
        for i in range(n):
            add(name, (start + (end - start) * i / n) * WIDTH, HEIGHT / 2, speed * WIDTH)
    return points


def aim_text(x, y):
    clamp = lambda v: max(0, min(9999, int(round(v))))
    return "*1M%04d%04d;" % (clamp(x / WIDTH * 9999), clamp(y / HEIGHT * 9999))


class Program:
    """The headless program on the log backend; its absolute moves read back as pixels."""

    def __init__(self, bin_dir, smoothing, core):
        self.port = free_port()
        self.work, self.proc = start_log_headless(bin_dir, self.port, "[MONITOR]\nSmoothing=%s\n" % smoothing, core,
                                                  "vx-aim-")
        self.moves = []
        threading.Thread(target=self._read, daemon=True).start()
        if not wait_for(lambda: port_open(self.port), 20):
            raise RuntimeError("the program never listened")
        self.sock = open_client(self.port)

    def _read(self):
        # "SendInput mouse dx=32785 dy=32795 data=0 flags=0x8001 time=0": 0..65535 over 0..W-1 pixels
        for line in self.proc.stdout:
            if line.startswith("SendInput mouse ") and "flags=0x8001" in line:
                fields = dict(f.split("=") for f in line.split()[2:4])
                self.moves.append((int(fields["dx"]) * (WIDTH - 1) / 65535, int(fields["dy"]) * (HEIGHT - 1) / 65535))

    def stream(self, points):
        start = time.monotonic()
        for n, p in enumerate(points):
            delay = start + n / RATE - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            self.sock.sendall(frame(aim_text(p[4], p[5])))
        if not wait_for(lambda: len(self.moves) >= len(points) + 1, 10):
            raise RuntimeError("%d moves came out for %d aims" % (len(self.moves) - 1, len(points)))
        return self.moves[1:len(points) + 1]

    def stop(self):
        self.sock.close()
        self.proc.terminate()
        self.proc.wait(10)
        shutil.rmtree(self.work, True)


def measure(points, moves):
    rest = [m for p, m in zip(points, moves) if p[0] == "rest"][RATE // 2:]  # once the start has settled
    cx = statistics.fmean(m[0] for m in rest)
    cy = statistics.fmean(m[1] for m in rest)
    jitter = math.sqrt(statistics.fmean((m[0] - cx) ** 2 + (m[1] - cy) ** 2 for m in rest))
    lags = {}
    for name in ("sweep 0.5", "sweep 1"):
        sweep = [(p, m) for p, m in zip(points, moves) if p[0] == name]
        steady = sweep[int(len(sweep) * 0.3):int(len(sweep) * 0.9)]
        direction = 1 if steady[-1][0][1] > steady[0][0][1] else -1
        lags[name] = statistics.fmean(direction * (p[1] - m[0]) / p[3] * 1000 for p, m in steady)
    return jitter, lags["sweep 0.5"], lags["sweep 1"]


def run(bin_dir, smoothing, seed, args):
    program = Program(bin_dir, smoothing, args.server_core)
    try:
        # What comes out is checked before anything counts: the first aim lands where it points.
        first = (WIDTH / 4, HEIGHT / 4)
        program.sock.sendall(frame(aim_text(*first)))
        if not wait_for(lambda: program.moves, 5):
            raise RuntimeError("no move came out")
        got = program.moves[0]
        if abs(got[0] - first[0]) > 1.5 or abs(got[1] - first[1]) > 1.5:
            raise RuntimeError("the first aim came out at %r, not at %r" % (got, first))
        time.sleep(0.3)  # longer than the smoothing's restart gap
        points = hand(seed, args.seconds_at_rest)
        return measure(points, program.stream(points))
    finally:
        program.stop()


def main():
    parser = bench_arguments(rounds=5)
    parser.add_argument("--seconds-at-rest", type=float, default=3)
    args = parser.parse_args()
    os.sched_setaffinity(0, {args.client_core})
    results = {"off": [], "oneeuro": []}
    for seed in range(1, args.rounds + 1):
        for smoothing in results:
            results[smoothing].append(run(args.bin_dir, smoothing, seed, args))

    def med(values):
        return "%6.2f (%.2f..%.2f)" % (statistics.median(values), min(values), max(values))

    print("a hand at %d messages/s: still with an %.0f Hz tremor of %.0f px and %.1f px of noise, then sweeps;"
          " %d rounds" % (RATE, TREMOR_HZ, TREMOR_PX, NOISE_PX, args.rounds))
    print("%-18s %-24s %-26s %s" % ("Smoothing", "rest jitter, px RMS", "lag at 0.5 width/s, ms", "lag at 1 width/s, ms"))
    for smoothing, rows in results.items():
        print("%-18s %-24s %-26s %s" % (smoothing + (" (floor)" if smoothing == "off" else ""),
                                        med([r[0] for r in rows]), med([r[1] for r in rows]),
                                        med([r[2] for r in rows])))
    ratio = statistics.median(r[0] for r in results["oneeuro"]) / statistics.median(r[0] for r in results["off"])
    lag = statistics.median(r[2] for r in results["oneeuro"])
    print("smoothed / raw rest jitter %.2f (goal at most %.2f); smoothed lag at 1 width/s %.1f ms (goal at most %.0f)"
          % (ratio, GOAL_JITTER, lag, GOAL_LAG_MS))


if __name__ == "__main__":
    main()
