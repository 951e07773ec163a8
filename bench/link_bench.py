"""What misbehaving peers cost the others, against the headless program run as its own process.

usage: link_bench.py SERVER [--rounds N] [--trips N] [--server-core C] [--client-core C]
SERVER is a VexlaronHeadless binary (this build's, or an older one's to compare). It runs with
the log backend in a folder of its own, pinned to one core; this client runs on another.

Figures, each checked before it is timed (every reply is one whole frame with the configuration
text, and nothing else arrives):
 - round trip of *1C; for one reading client, alone and beside 20 clients that never read, in
   interleaved rounds: medians of the rounds' p50 and p99, with their spread (min..max);
 - the stall gap: the longest any round trip takes while the 20 non-readers' buffers fill up;
 - threads and resident memory of the server with 2000 idle connections open to it, and how many
   of them it kept.
"""
import argparse
import os
import resource
import shutil
import socket
import statistics
import subprocess
import tempfile
import time

HANDSHAKE = (b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
REQUEST = bytes([0x81, 0x84, 1, 2, 3, 4]) + bytes(b ^ k for b, k in zip(b"*1C;", b"\x01\x02\x03\x04"))
REPLY_TEXT = ('{"mt" : 1, "ServerType": 1, "ScaleX": 1.000, "ScaleY":1.000, "ScaleZ":0.050, "RotX": 0.000, '
              '"RotY": 0.000, "RotZ": 0.000, "CalibDist": 0.300, "FPS":60 }').encode()
# 152 bytes of text: the 2-byte length form.
REPLY = bytes([0x81, 126]) + len(REPLY_TEXT).to_bytes(2, "big") + REPLY_TEXT


def connect(port, upgrade=True, rcvbuf=None):
    s = socket.socket()
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    s.connect(("127.0.0.1", port))
    if upgrade:
        s.sendall(HANDSHAKE)
        reply = b""
        while b"\r\n\r\n" not in reply:
            chunk = s.recv(4096)
            if not chunk:
                raise RuntimeError("closed during the handshake")
            reply += chunk
        if not reply.startswith(b"HTTP/1.1 101 ") or not reply.endswith(b"\r\n\r\n"):
            raise RuntimeError("unexpected handshake reply %r" % reply)
    return s


def read_exactly(s, n):
    data = b""
    while len(data) < n:
        chunk = s.recv(n - len(data))
        if not chunk:
            raise RuntimeError("closed")
        data += chunk
    return data


def round_trip(s):
    start = time.perf_counter_ns()
    s.sendall(REQUEST)
    got = read_exactly(s, len(REPLY))
    took = time.perf_counter_ns() - start
    if got != REPLY:
        raise RuntimeError("wrong reply %r" % got)
    return took / 1000.0


def nothing_more(s):
    s.setblocking(False)
    try:
        extra = s.recv(1)
    except BlockingIOError:
        extra = None
    s.setblocking(True)
    if extra:
        raise RuntimeError("bytes left unread after a reply")


def percentile(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(p / 100.0 * len(values)))]


class Server:
    def __init__(self, binary, core, settings=""):
        self.work = tempfile.mkdtemp(prefix="vx-bench-")
        exe = os.path.join(self.work, "VexlaronHeadless")
        shutil.copy(binary, exe)
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        with open(os.path.join(self.work, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=%d\nInputBackend=log\n%s" % (self.port, settings))
        self.proc = subprocess.Popen(["taskset", "-c", str(core), exe], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.2).close()
                return
            except OSError:
                time.sleep(0.05)
        raise RuntimeError("server did not start")

    def status(self, key):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith(key + ":"):
                    return int(line.split()[1])
        return 0

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        shutil.rmtree(self.work, True)


def round_trips(binary, args):
    server = Server(binary, args.server_core, "MaxClients=64\n")
    try:
        reader = connect(server.port)
        for _ in range(200):  # warm-up, and the check of what comes back
            round_trip(reader)
        nothing_more(reader)
        alone, beside = [], []
        stallers = []
        for r in range(args.rounds):
            for crowd in (False, True):
                if crowd and not stallers:
                    stallers = [connect(server.port, rcvbuf=4096) for _ in range(20)]
                if not crowd and stallers:
                    for s in stallers:
                        s.close()
                    stallers = []
                    time.sleep(0.2)
                trips = [round_trip(reader) for _ in range(args.trips)]
                (beside if crowd else alone).append((percentile(trips, 50), percentile(trips, 99)))
        nothing_more(reader)
        for s in stallers:
            s.close()
        # The stall gap: 20 fresh non-readers, and enough replies to fill their buffers and more.
        stallers = [connect(server.port, rcvbuf=4096) for _ in range(20)]
        gap = max(round_trip(reader) for _ in range(40000))
        nothing_more(reader)
        late_start = time.perf_counter()
        connect(server.port).close()
        late = (time.perf_counter() - late_start) * 1e6
        for s in stallers:
            s.close()
        return alone, beside, gap, late
    finally:
        server.stop()


def idle_connections(binary, args):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, 4200), max(hard, 4200)))
    server = Server(binary, args.server_core)
    try:
        base_threads, base_rss = server.status("Threads"), server.status("VmRSS")
        idle = [connect(server.port, upgrade=False) for _ in range(2000)]
        time.sleep(2)
        threads, rss = server.status("Threads"), server.status("VmRSS")
        alive = 0
        for s in idle:
            s.setblocking(False)
            try:
                alive += s.recv(1) != b""
            except BlockingIOError:
                alive += 1
            except OSError:
                pass
            s.close()
        return base_threads, base_rss, threads, rss, alive
    finally:
        server.stop()


def spread(pairs, index):
    values = [p[index] for p in pairs]
    return "%8.1f  (%.1f..%.1f)" % (statistics.median(values), min(values), max(values))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("server")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--trips", type=int, default=2000)
    parser.add_argument("--server-core", type=int, default=2)
    parser.add_argument("--client-core", type=int, default=3)
    args = parser.parse_args()
    os.sched_setaffinity(0, {args.client_core})
    alone, beside, gap, late = round_trips(args.server, args)
    print("*1C; round trip, one reading client, us      p50 median (spread)        p99 median (spread)")
    print("alone (the floor)                          %s   %s" % (spread(alone, 0), spread(alone, 1)))
    print("beside 20 clients that never read          %s   %s" % (spread(beside, 0), spread(beside, 1)))
    ratio = statistics.median(p[0] for p in beside) / statistics.median(p[0] for p in alone)
    print("p50 ratio to the floor                     %8.2f" % ratio)
    print("stall gap while 20 non-readers fill up     %8.1f us (longest of 40000 round trips)" % gap)
    print("handshake of a new client after that       %8.1f us" % late)
    base_threads, base_rss, threads, rss, alive = idle_connections(args.server, args)
    print("2000 idle connections: threads %d -> %d, resident memory %d -> %d KiB, %d kept open"
          % (base_threads, threads, base_rss, rss, alive))


if __name__ == "__main__":
    main()
