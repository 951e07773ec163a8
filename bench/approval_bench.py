"""An allowed headset against a hostile crowd on the player's network: how long the headset takes
to get in (connect to its 101, and to the answer to its first message) while 256 addresses hold
half-open connections and 16 more hold waiting clients that ping and press, and its aim's latency
then (a message sent to the move it makes, read from the log backend's line), each beside the
same with nobody attacking.

usage: approval_bench.py BIN_DIR [--rounds N] [--tries N] [--aims N] [--server-core C] [--client-core C]
       [--crowd-core C]
As root: the program runs in a network namespace of its own, the headset and the crowd in
another one joined to it by a veth pair. Rounds interleave a quiet and an attacked measurement;
medians with their spread (min..max). Before timing, the headset's aim must have moved the pointer
(its line) in both.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "net"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from cpu_bench import end_program  # noqa: E402
from program_test import free_port  # noqa: E402
from link_test import Namespaces  # noqa: E402
from said import Said  # noqa: E402
from approval_test import HEADSET, PEERS, Peer  # noqa: E402

CROWD = ["198.51.100.%d" % n for n in range(10, 138)] + ["203.0.113.%d" % n for n in range(10, 138)]
WAITING = ["203.0.113.%d" % n for n in range(200, 216)]


class Program:
    def __init__(self, bin_dir, net, core):
        self.work = tempfile.mkdtemp(prefix="vx-approval-bench-")
        shutil.copy(os.path.join(bin_dir, "VexlaronHeadless"), self.work)
        with open(os.path.join(self.work, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=%d\nInputBackend=log\n" % net.port)
        folder = os.path.join(self.work, "config", "vexlaron-server")
        os.makedirs(folder)
        with open(os.path.join(folder, "allowed-headsets"), "w") as f:
            f.write("address %s 2027-01-04 10:00 UTC | the headset\n" % HEADSET)
        env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        env.pop("DISPLAY", None)
        self.proc = subprocess.Popen(["ip", "netns", "exec", net.server, "taskset", "-c", str(core),
                                      os.path.join(self.work, "VexlaronHeadless")], env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.said = Said(self.proc.stdout)
        self.wait_line(lambda l: l.startswith("VexlaronHeadless: listening on port"), 20)

    def wait_line(self, wanted, timeout=5):
        """When the program printed the first line that wanted takes."""
        return self.said.until(wanted, timeout, "the program")[1]

    def stop(self):
        end_program(self.proc, self.work)


def percentiles(samples):
    samples = sorted(samples)
    return samples[len(samples) // 2], samples[len(samples) * 99 // 100]


def getting_in(net, tries, core):
    """Milliseconds from connecting to the 101, and to the first message's answer, measured by one
    process in the headset's namespace."""
    done = subprocess.run(["ip", "netns", "exec", net.peer, "taskset", "-c", str(core), sys.executable,
                           os.path.join(HERE, "peers", "getting_in.py"), "198.51.100.1", str(net.port), HEADSET,
                           str(tries)], capture_output=True, text=True, timeout=600, check=True)
    rows = [tuple(map(float, line.split())) for line in done.stdout.splitlines()]
    if len(rows) != tries:
        raise RuntimeError("the headset got in %d times of %d" % (len(rows), tries))
    return percentiles([r[0] for r in rows]), percentiles([r[1] for r in rows])


def aim_latency(program, net, count):
    """Microseconds from the headset's aim going out to the program's line of the move it made."""
    p = Peer(net, HEADSET)
    p.expect("upgraded")
    points = [("*1M50005000;", "dx=32785 dy=32795"), ("*1M25002500;", "dx=16392 dy=16397")]
    samples = []
    try:
        for n in range(count + 20):
            text, move = points[n % 2]
            t0 = time.perf_counter()
            p.send(text)
            at = program.wait_line(lambda l, m=move: m in l)
            if n >= 20:
                samples.append((at - t0) * 1e6)
            time.sleep(0.005)
    finally:
        p.close()
    return percentiles(samples)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--tries", type=int, default=50)
    parser.add_argument("--aims", type=int, default=200)
    parser.add_argument("--server-core", type=int, default=2)
    parser.add_argument("--client-core", type=int, default=3)
    parser.add_argument("--crowd-core", type=int, default=4)
    args = parser.parse_args()
    os.sched_setaffinity(0, {args.client_core})
    net = Namespaces()
    results = {k: [] for k in ("quiet", "attacked")}
    try:
        net.port = free_port()
        for a in CROWD + WAITING:
            net.inside(net.peer, "ip", "addr", "add", a + "/32", "dev", net.veth_peer)
        for r in range(args.rounds):
            for case in (("quiet", "attacked") if r % 2 == 0 else ("attacked", "quiet")):
                program = Program(args.bin_dir, net, args.server_core)
                crowd = []
                try:
                    # The aim reaches the log before anything is timed.
                    aim_latency(program, net, 2)
                    if case == "attacked":
                        for kind, addresses in (("halfopen", CROWD), ("waiting", WAITING)):
                            c = subprocess.Popen(["ip", "netns", "exec", net.peer, "taskset", "-c",
                                                  str(args.crowd_core), sys.executable,
                                                  os.path.join(PEERS, "crowd_peer.py"), "198.51.100.1",
                                                  str(net.port), kind, "1"] + addresses,
                                                 stdout=subprocess.PIPE, text=True)
                            crowd.append(c)
                            if c.stdout.readline().strip() != "ready":
                                raise RuntimeError("the crowd did not start")
                        time.sleep(2)
                    results[case].append(getting_in(net, args.tries, args.client_core) +
                                         (aim_latency(program, net, args.aims),))
                finally:
                    for c in crowd:
                        c.kill()
                        c.wait(10)
                    program.stop()
    finally:
        net.close()

    def med(values):
        return "%.2f (%.2f..%.2f)" % (statistics.median(values), min(values), max(values))

    print("%d rounds; the program on core %d, the crowd on core %d, the headset on core %d; a crowd of %d "
          "addresses with half-open connections and %d with waiting clients" %
          (args.rounds, args.server_core, args.crowd_core, args.client_core, len(CROWD), len(WAITING)))
    print("%-10s %-40s %-40s %s" % ("", "connect to 101, ms: p50 / p99 (over %d)" % args.tries,
                                    "to its first answer, ms: p50 / p99", "aim to move, us: p50 / p99"))
    for case in ("quiet", "attacked"):
        rows = results[case]
        print("%-10s %-40s %-40s %s" % (
            case, med([r[0][0] for r in rows]) + " / " + med([r[0][1] for r in rows]),
            med([r[1][0] for r in rows]) + " / " + med([r[1][1] for r in rows]),
            med([r[2][0] for r in rows]) + " / " + med([r[2][1] for r in rows])))


if __name__ == "__main__":
    main()
