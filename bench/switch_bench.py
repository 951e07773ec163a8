"""Gun 1's aim latency while the profile switches, on real uinput devices: the headless programs
given, each as its own process in one VM (the kernel of tests/platform/vm, two processors,
qemu pinned to the cores given), with two guns, gun 2 on a gamepad device that every switch frees
and makes anew (bench/switch_in_vm.py does the work inside). A scripted emulator output server
changes the game every 400 ms, SWITCHES times; a headset streams aims to gun 1 at 90 a second
before (steady) and during the switches, and each aim is timed from its send to its event on gun
1's device. Rounds interleave the programs; the table gives medians over the rounds with their
spread (min..max). The VM emulates its processors, so the times are many times a real machine's:
what counts is each program beside its own steady phase.

usage: switch_bench.py NAME=BIN_DIR [NAME=BIN_DIR ...] [--rounds N] [--switches N] [--cores C]
       [--cache DIR]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKOUT = os.path.dirname(HERE)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("programs", nargs="+", help="NAME=BIN_DIR, a folder with VexlaronHeadless")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--switches", type=int, default=20)
    parser.add_argument("--cores", default="2-4")
    parser.add_argument("--cache", default=os.path.join(CHECKOUT, "build", "vm"))
    args = parser.parse_args()
    share = tempfile.mkdtemp(prefix="vx-switch-")
    try:
        for spec in args.programs:
            name, folder = spec.split("=", 1)
            os.makedirs(os.path.join(share, name))
            shutil.copy(os.path.join(folder, "VexlaronHeadless"), os.path.join(share, name))
        with open(os.path.join(share, "run.txt"), "w") as f:
            f.write("%d %d\n" % (args.rounds, args.switches))
        script = os.path.join(HERE, "switch_in_vm.py")
        run = subprocess.run(["taskset", "-c", args.cores, os.path.join(CHECKOUT, "tests", "platform", "vm", "run_desktop_vm.sh"),
                              share, args.cache, script, os.path.relpath(script, CHECKOUT)],
                             env=dict(os.environ, VX_VM_CPUS="2"), capture_output=True, text=True)
    finally:
        shutil.rmtree(share, True)
    rows = {}
    for line in run.stdout.splitlines():
        if line.startswith("SWITCH-BENCH-ERROR"):
            sys.exit(line)
        m = re.match(r"LATENCY (\S+) (\S+) ([\d.]+) ([\d.]+) ([\d.]+) (\d+) round=\d+ switches=(\d+)", line)
        if m:
            rows.setdefault((m.group(1), m.group(2)), []).append([float(v) for v in m.groups()[2:]])
    if not rows:
        sys.exit("the VM gave no figures:\n" + run.stdout[-3000:] + run.stderr[-2000:])
    print("%d rounds, %d switches each, aims at 90/s; ms from send to gun 1's event, medians over the rounds (min..max)"
          % (args.rounds, args.switches))
    print("%-10s %-10s %-24s %-24s %-24s %s" % ("program", "phase", "p50", "p99", "max", "aims, switches"))
    for (name, phase), runs in sorted(rows.items()):
        cells = []
        for i in range(3):
            values = [r[i] for r in runs]
            cells.append("%7.2f (%.2f..%.2f)" % (statistics.median(values), min(values), max(values)))
        print("%-10s %-10s %-24s %-24s %-24s %d, %d" % (name, phase, *cells, int(runs[0][3]), int(runs[0][4])))


if __name__ == "__main__":
    main()
