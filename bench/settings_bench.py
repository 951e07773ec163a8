"""How long the headless program takes from its start to listening, with a settings file of many
keys or many profiles, beside a floor: the same program with the smallest file. Reading the file
was linear in neither (every key looked up through a list), so large files took seconds to
minutes.

usage: settings_bench.py BIN_DIR [--rounds N] [--server-core C]
Each program runs as its own process pinned to one core; the cases are interleaved (each once per
round) and the table gives medians with their spread (min..max). Before anything is timed, each
case must have started and answered a configuration request.
"""
import os
import shutil
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from cpu_bench import bench_arguments, open_client, frame, start_log_headless  # noqa: E402
from program_test import free_port, port_open  # noqa: E402

CASES = [
    ("floor: the smallest file", ""),
    ("30,000 unknown keys", "".join("Unknown%d=1\n" % i for i in range(30000))),
    ("100,000 unknown keys", "".join("Unknown%d=1\n" % i for i in range(100000))),
    ("10,000 profiles", "".join("[PROFILE p%d]\nMatch=mame:g%d\nGuns=1\n" % (i, i) for i in range(10000))),
]


def start_to_listening(bin_dir, settings, core):
    """Seconds from the program's start to its port answering; the program is checked to answer
    a configuration request before it is stopped."""
    port = free_port()
    began = time.monotonic()
    work, proc = start_log_headless(bin_dir, port, settings, core, "vx-settings-bench-")
    try:
        # Polled every 2 ms: the figures of a small file are tens of milliseconds.
        while not port_open(port):
            if proc.poll() is not None or time.monotonic() - began > 300:
                raise RuntimeError("never listened with %d bytes of settings" % len(settings))
            time.sleep(0.002)
        took = time.monotonic() - began
        s = open_client(port)
        s.sendall(frame("*1C;"))
        if b'{"mt" : 1, ' not in s.recv(4096):
            raise RuntimeError("no configuration reply")
        s.close()
        return took
    finally:
        proc.terminate()
        proc.wait(20)
        shutil.rmtree(work, True)


def main():
    args = bench_arguments(rounds=5).parse_args()
    bin_dir = args.bin_dir
    for name, settings in CASES:
        start_to_listening(bin_dir, settings, args.server_core)  # checked once before timing
    times = {name: [] for name, _ in CASES}
    for _ in range(args.rounds):
        for name, settings in CASES:
            times[name].append(start_to_listening(bin_dir, settings, args.server_core))
    print("start to listening, %d interleaved rounds, pinned to core %d" % (args.rounds, args.server_core))
    print("%-26s %10s %20s" % ("case", "median s", "spread s"))
    for name, _ in CASES:
        t = times[name]
        print("%-26s %10.3f %9.3f..%-9.3f" % (name, statistics.median(t), min(t), max(t)))


if __name__ == "__main__":
    main()
