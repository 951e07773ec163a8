"""What an emulator link (MameOutputs) costs while its peer speaks no MAME output protocol: the CPU
share of one core that the headless program uses, all threads, while the port it names streams
random bytes, sends 64 KiB at a time without a line end, or accepts and closes at once; beside the
floor, a peer that speaks the protocol and then says nothing, as MAME between games.

usage: emulator_bench.py BIN_DIR [--seconds S] [--rounds N] [--server-core C] [--client-core C] [--before]
The program runs on one core, the peers on another. Before anything is timed, each program must
have said what its link met (connected to the quiet emulator; closed the foreign peers; --before,
for a build from before it closed them: connected). Rounds
are interleaved (every case once per round); the table gives medians with their spread (min..max).
"""
import os
import shutil
import socket
import statistics
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from cpu_bench import bench_arguments, cpu_seconds, start_log_headless  # noqa: E402
from program_test import free_port  # noqa: E402
from said import Said  # noqa: E402


def quiet(conn):
    conn.sendall(b"mame_start = ptblank\r\n")
    while conn.recv(4096):
        pass


def random_bytes(conn):
    block = os.urandom(65536)
    while True:
        conn.sendall(block)


def no_line_end(conn):
    block = b"x" * 65536
    while True:
        conn.sendall(block)


def close_at_once(conn):
    conn.close()


# What each peer does with every connection, and what the program must say of it first.
CASES = [("floor: a quiet emulator", quiet, "MAME outputs: connected to "),
         ("random bytes", random_bytes, "MAME outputs: 127.0.0.1:%d speaks no MAME output protocol"),
         ("64 KiB sends, no line end", no_line_end, "MAME outputs: 127.0.0.1:%d speaks no MAME output protocol"),
         ("accepts and closes", close_at_once, "MAME outputs: the emulator at 127.0.0.1:%d went away")]


class Peer:
    def __init__(self, behaviour):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._serve, args=(behaviour,), daemon=True).start()

    def _serve(self, behaviour):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._talk, args=(behaviour, conn), daemon=True).start()

    @staticmethod
    def _talk(behaviour, conn):
        try:
            behaviour(conn)
        except OSError:
            pass
        finally:
            conn.close()

    def stop(self):
        self.listener.close()


def main():
    parser = bench_arguments(rounds=5, seconds=10)
    parser.add_argument("--before", action="store_true")
    args = parser.parse_args()
    os.sched_setaffinity(0, {args.client_core})
    shares = {name: [] for name, _, _ in CASES}
    for _ in range(args.rounds):
        for name, behaviour, first in CASES:
            peer = Peer(behaviour)
            work, proc = start_log_headless(args.bin_dir, free_port(), "MameOutputs=127.0.0.1:%d\n" % peer.port,
                                            args.server_core, "vx-emulator-bench-")
            try:
                said = Said(proc.stdout)
                if args.before:
                    first = "MAME outputs: connected to "
                said.until(first % peer.port if "%d" in first else first, 20, "the program")
                time.sleep(1)  # past the first attempts
                before, at = cpu_seconds([proc.pid]), time.perf_counter()
                time.sleep(args.seconds)
                shares[name].append(100 * (cpu_seconds([proc.pid]) - before) / (time.perf_counter() - at))
            finally:
                proc.terminate()
                proc.wait(20)
                peer.stop()
                shutil.rmtree(work, True)
    print("emulator link: CPU share of one core (%%, the headless program's threads), %d rounds of %g s"
          % (args.rounds, args.seconds))
    for name, _, _ in CASES:
        s = shares[name]
        print("%-28s %6.2f (%.2f..%.2f)" % (name, statistics.median(s), min(s), max(s)))
    print("goal: a foreign peer costs what the quiet emulator does, within a few tenths of a percent")


if __name__ == "__main__":
    main()
