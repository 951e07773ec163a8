"""How still and how quick the aim is, raw beside smoothed: a synthetic hand streamed to the
headless program on the log backend at 72, 90 and 120 messages a second, the injected positions
read back.

usage: aim_bench.py BIN_DIR [--rounds N] [--rates 72,90,120] [--server-core C] [--client-core C]
                    [--seconds-at-rest S]
The hand holds a point still with an 8 Hz tremor of 3 pixels and noise of 0.7 pixels (RMS), then
sweeps across the monitor at half a width a second and back at one width a second, flicks 40 % of
a width at once, and sweeps once more while a Wi-Fi stall holds 100 ms of its messages and hands
them over together. Figures:
- rest jitter: the RMS distance of the injected points from their mean while the hand holds still;
- lag: how far the injected point trails the hand's intended path in the steady part of a sweep,
  in ms at the sweep's speed;
- pan start: ms from the start of the slow sweep until the pointer has moved 20 px;
- flick: ms from the flick until the pointer stands within 5 px of where the hand went;
- burst: px the pointer stands behind the hand's intended point once the bunched messages are in.
Each round runs, per rate, the program with Smoothing=off (the floor: what the hand itself does),
with the filter's former defaults and with its defaults now, each its own process pinned to one
core, the client on another; every round's hand is its own (a seed per round), the same for all.
Before a stream counts, its first aim must have come out exactly where it points.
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
from cpu_bench import bench_arguments, frame, open_client, start_log_headless  # noqa: E402
from program_test import free_port, port_open, wait_for  # noqa: E402

WIDTH, HEIGHT = 1920, 1200  # the headless program's monitor without a display
TREMOR_HZ, TREMOR_PX, NOISE_PX = 8.0, 3.0, 0.7
GOAL_JITTER, GOAL_LAG_MS = 0.25, 15.0
STALL_S = 0.1
# Smoothing settings: the floor, the filter's former defaults, its defaults now (the table's).
SETTINGS = {
    "off": "Smoothing=off\n",
    "oneeuro 1/0.007/1": "Smoothing=oneeuro\nSmoothMinCutoff=1\nSmoothBeta=0.007\nSmoothDCutoff=1\n",
    "oneeuro defaults": "Smoothing=oneeuro\n",
}


def hand(seed, rest_seconds, rate):
    """[(phase, intended x px, intended y px, speed px/s, x px, y px)] at rate a second."""
    r = random.Random(seed)
    phase = r.uniform(0, 2 * math.pi)
    points = []

    def add(name, ix, iy, speed):
        t = len(points) / rate
        x = ix + TREMOR_PX * math.sin(2 * math.pi * TREMOR_HZ * t + phase) + r.gauss(0, NOISE_PX)
        y = iy + TREMOR_PX * math.cos(2 * math.pi * TREMOR_HZ * 1.07 * t + phase) + r.gauss(0, NOISE_PX)
        points.append((name, ix, iy, speed, x, y))

    def sweep(name, start, end, speed):
        n = int(abs(end - start) / speed * rate)
        for i in range(n):
            add(name, (start + (end - start) * i / n) * WIDTH, HEIGHT / 2, speed * WIDTH)

    def hold(name, x, seconds):
        for _ in range(int(seconds * rate)):
            add(name, x * WIDTH, HEIGHT / 2, 0)

    hold("rest", 0.5, rest_seconds)
    hold("settle", 0.05, 0.5)  # the hand goes to the left edge and settles there
    sweep("sweep 0.5", 0.05, 0.95, 0.5)
    sweep("sweep 1", 0.95, 0.05, 1.0)
    hold("before flick", 0.3, 0.5)
    hold("flick", 0.7, 0.5)
    sweep("sweep burst", 0.05, 0.95, 1.0)
    return points


def aim_text(x, y):
    clamp = lambda v: max(0, min(9999, int(round(v))))
    return "*1M%04d%04d;" % (clamp(x / WIDTH * 9999), clamp(y / HEIGHT * 9999))


def burst_span(points, rate):
    """The indices of the messages the stall holds back: 100 ms from the middle of the last sweep."""
    sweep = [i for i, p in enumerate(points) if p[0] == "sweep burst"]
    first = sweep[len(sweep) // 2]
    return first, first + int(STALL_S * rate)


class Program:
    """The headless program on the log backend; its absolute moves read back as pixels."""

    def __init__(self, bin_dir, settings, rate, core):
        self.port = free_port()
        self.work, self.proc = start_log_headless(
            bin_dir, self.port, "[VRHEADSET]\nUpdateRateFPS=%d\n[MONITOR]\n%s" % (rate, settings), core, "vx-aim-")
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

    def stream(self, points, rate):
        """Each message at its time, but those of the stall at its end, in one write."""
        held_from, held_to = burst_span(points, rate)
        start = time.monotonic()
        n = 0
        while n < len(points):
            delay = start + n / rate - time.monotonic()
            if n == held_from:
                n = held_to  # the stall: the held messages go with the one at its end
                delay = start + n / rate - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            texts = points[held_from:held_to + 1] if n == held_to else [points[n]]
            self.sock.sendall(b"".join(frame(aim_text(p[4], p[5])) for p in texts))
            n += 1
        if not wait_for(lambda: len(self.moves) >= len(points) + 1, 10):
            raise RuntimeError("%d moves came out for %d aims" % (len(self.moves) - 1, len(points)))
        return self.moves[1:len(points) + 1]

    def stop(self):
        self.sock.close()
        self.proc.terminate()
        self.proc.wait(10)
        shutil.rmtree(self.work, True)


def measure(points, moves, rate):
    pairs = list(zip(points, moves))
    rest = [m for p, m in pairs if p[0] == "rest"][rate // 2:]  # once the start has settled
    cx = statistics.fmean(m[0] for m in rest)
    cy = statistics.fmean(m[1] for m in rest)
    jitter = math.sqrt(statistics.fmean((m[0] - cx) ** 2 + (m[1] - cy) ** 2 for m in rest))
    lags = {}
    for name in ("sweep 0.5", "sweep 1"):
        sweep = [(p, m) for p, m in pairs if p[0] == name]
        steady = sweep[int(len(sweep) * 0.3):int(len(sweep) * 0.9)]
        direction = 1 if steady[-1][0][1] > steady[0][0][1] else -1
        lags[name] = statistics.fmean(direction * (p[1] - m[0]) / p[3] * 1000 for p, m in steady)
    settled = [m[0] for p, m in pairs if p[0] == "settle"][-1]
    slow = [i for i, (p, _) in enumerate(pairs) if p[0] == "sweep 0.5"]
    pan = next((k for k, i in enumerate(slow) if pairs[i][1][0] - settled >= 20), len(slow)) / rate * 1000
    flick = [(p, m) for p, m in pairs if p[0] == "flick"]
    target = flick[0][0][1]
    reached = next((k for k, (_, m) in enumerate(flick) if abs(m[0] - target) <= 5), len(flick))
    _, held_to = burst_span(points, rate)
    burst = points[held_to][1] - moves[held_to][0]
    return jitter, lags["sweep 0.5"], lags["sweep 1"], pan, reached / rate * 1000, burst


def run(bin_dir, settings, rate, seed, args):
    program = Program(bin_dir, settings, rate, args.server_core)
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
        points = hand(seed, args.seconds_at_rest, rate)
        return measure(points, program.stream(points, rate), rate)
    finally:
        program.stop()


def main():
    parser = bench_arguments(rounds=5)
    parser.add_argument("--seconds-at-rest", type=float, default=3)
    parser.add_argument("--rates", default="72,90,120")
    args = parser.parse_args()
    os.sched_setaffinity(0, {args.client_core})
    rates = [int(r) for r in args.rates.split(",")]
    results = {(rate, name): [] for rate in rates for name in SETTINGS}
    for seed in range(1, args.rounds + 1):
        for rate in rates:
            for name, settings in SETTINGS.items():
                results[(rate, name)].append(run(args.bin_dir, settings, rate, seed, args))

    def med(values, digits=2):
        return "%6.*f (%.*f..%.*f)" % (digits, statistics.median(values), digits, min(values), digits, max(values))

    print("a hand still with an %.0f Hz tremor of %.0f px and %.1f px of noise, then sweeps, a flick and a"
          " stall of %d ms; %d rounds" % (TREMOR_HZ, TREMOR_PX, NOISE_PX, STALL_S * 1000, args.rounds))
    columns = ("rest jitter, px", "lag 0.5 w/s, ms", "lag 1 w/s, ms", "pan start, ms", "flick, ms",
               "burst, px behind")
    print("%-4s %-18s " % ("rate", "Smoothing") + " ".join("%-19s" % c for c in columns))
    for (rate, name), rows in results.items():
        cells = [med([r[k] for r in rows], 1 if k >= 3 else 2) for k in range(6)]
        print("%-4d %-18s " % (rate, name + (" (floor)" if name == "off" else "")) +
              " ".join("%-19s" % c for c in cells))
    for rate in rates:
        floor = statistics.median(r[0] for r in results[(rate, "off")])
        ratio = statistics.median(r[0] for r in results[(rate, "oneeuro defaults")]) / floor
        lag = statistics.median(r[2] for r in results[(rate, "oneeuro defaults")])
        print("%d/s: defaults' rest jitter / raw %.2f (goal at most %.2f); lag at 1 width/s %.1f ms (goal at most %.0f)"
              % (rate, ratio, GOAL_JITTER, lag, GOAL_LAG_MS))


if __name__ == "__main__":
    main()
