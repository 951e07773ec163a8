"""What the program costs while a player aims: CPU share of one core (the program's and its X
server's together: what the program asks the X server to draw is paid there), the program's
wake-ups per second and resident memory of each program under a paced load of aim messages,
beside a floor that does nothing but read the messages from plain TCP and move the X pointer with
XTest; and the aim's latency, from sending a message to the X server's pointer standing on the
aimed pixel (read by XQueryPointer in a loop from this process, the same for every program).

usage: cpu_bench.py BIN_DIR [--seconds S] [--rounds N] [--server-core C] [--client-core C] [--x-core C]
Each program runs as its own process on its own Xvfb (drawing no cursor), the program pinned to
one core and the X server to another; the clients run on a third. Rounds are interleaved (every
program once per round) and the table gives medians with their spread (min..max). Before any
round is timed, every program must have moved the X pointer to the aimed point.
"""
import argparse
import ctypes
import ctypes.util
import glob
import math
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "app"))
from program_test import Xvfb, free_port, port_open, wait_for  # noqa: E402

HANDSHAKE = (b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
RATE = 90


def frame(text):
    data = text.encode()
    return bytes([0x81, 0x80 | len(data), 1, 2, 3, 4]) + bytes(b ^ (i % 4 + 1) for i, b in enumerate(data))


def open_client(port, websocket=True, tls=None):
    """A client socket on port, without Nagle's delay, over TLS with the ssl context tls where
    given; upgraded to WebSocket unless told not to."""
    s = socket.create_connection(("127.0.0.1", port))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    if tls:
        s = tls.wrap_socket(s, server_hostname="localhost")
    if websocket:
        s.sendall(HANDSHAKE)
        reply = b""
        while b"\r\n\r\n" not in reply:
            reply += s.recv(4096)
        if not reply.startswith(b"HTTP/1.1 101 "):
            raise RuntimeError("no upgrade: %r" % reply)
    return s


def cpu_seconds(pids):
    """CPU seconds of every thread of the processes pids (None ones skipped), from schedstat's run
    time in nanoseconds, where stat's ticks are 10 ms."""
    total = 0.0
    for pid in pids:
        if pid is None:
            continue
        for task in glob.glob("/proc/%d/task/*/schedstat" % pid):
            try:
                with open(task) as f:
                    total += int(f.read().split()[0]) / 1e9
            except OSError:
                pass
    return total


def start_log_headless(bin_dir, port, settings, core, prefix):
    """The headless program from a folder of its own, on the log backend and no display, listening
    on port with the given settings lines after [MAIN]'s first, pinned to core, its standard output
    piped. Returns the folder and the process."""
    work = tempfile.mkdtemp(prefix=prefix)
    shutil.copy(os.path.join(bin_dir, "VexlaronHeadless"), work)
    with open(os.path.join(work, "Ostrivalen.ini"), "w") as f:
        f.write("[MAIN]\nServerPort=%d\nInputBackend=log\n%s" % (port, settings))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["XDG_CONFIG_HOME"] = work
    proc = subprocess.Popen(["taskset", "-c", str(core), os.path.join(work, "VexlaronHeadless")], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return work, proc


class Program:
    def __init__(self, name, bin_dir, x, core, with_x_cpu=True):
        display = x.display
        self.x_pid = x.proc.pid if with_x_cpu else None
        self.name, self.port = name, free_port()
        self.work = tempfile.mkdtemp(prefix="vx-cpu-")
        env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=self.work)
        env.pop("QT_QPA_PLATFORM", None)
        if name == "floor":
            argv = [os.path.join(bin_dir, "xtest_floor"), str(self.port)]
            self.websocket = False
        else:
            exe = "VexlaronHeadless" if name == "headless" else "VexlaronServer"
            shutil.copy(os.path.join(bin_dir, exe), self.work)
            shutil.copytree(os.path.join(bin_dir, "media"), os.path.join(self.work, "media"))
            with open(os.path.join(self.work, "Ostrivalen.ini"), "w") as f:
                f.write("[MAIN]\nServerPort=%d\nInputBackend=xtest\n" % self.port)
                if name == "crosshair":
                    f.write("[MONITOR]\nCrosshair=1\n")
            argv = [os.path.join(self.work, exe)] + (["keep-shown"] if name == "overlay shown" else [])
            self.websocket = True
        self.proc = subprocess.Popen(["taskset", "-c", str(core)] + argv, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        if not wait_for(self.listening, 20):
            raise RuntimeError(name + " never listened")
        time.sleep(2.5)  # the GUI's start-up timer, and its hiding to the tray

    def listening(self):
        return port_open(self.port)

    def connect(self):
        return open_client(self.port, self.websocket)

    def send(self, s, text):
        s.sendall(frame(text) if self.websocket else text.encode())

    def counters(self):
        """CPU seconds of the program and (where counted) its X server, the program's context
        switches (all threads), its resident KiB."""
        cpu = cpu_seconds((self.proc.pid, getattr(self, "x_pid", None)))
        switches = 0
        for status in glob.glob("/proc/%d/task/*/status" % self.proc.pid):
            try:
                with open(status) as f:
                    for line in f:
                        if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                            switches += int(line.split()[1])
            except OSError:
                pass
        rss = 0
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1])
        return cpu, switches, rss

    def stop(self):
        end_program(self.proc, self.work)


def end_program(proc, work):
    """Ends a benchmarked program (SIGTERM, then SIGKILL after 20 s) and removes its folder."""
    proc.terminate()
    try:
        proc.wait(20)
    except subprocess.TimeoutExpired:
        proc.kill()
    shutil.rmtree(work, True)


class PointerWatch:
    """XQueryPointer through libX11, as fast as a client can ask."""

    def __init__(self, display):
        self.x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XQueryPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.d = self.x11.XOpenDisplay(display.encode())
        self.root = self.x11.XDefaultRootWindow(self.d)
        self.v = [ctypes.c_int() for _ in range(4)]
        self.w = [ctypes.c_ulong() for _ in range(2)]
        self.mask = ctypes.c_uint()

    def at(self):
        self.x11.XQueryPointer(self.d, self.root, ctypes.byref(self.w[0]), ctypes.byref(self.w[1]),
                               ctypes.byref(self.v[0]), ctypes.byref(self.v[1]), ctypes.byref(self.v[2]),
                               ctypes.byref(self.v[3]), ctypes.byref(self.mask))
        return self.v[0].value, self.v[1].value

    def close(self):
        self.x11.XCloseDisplay(self.d)


def latencies(program, display, count=400):
    """Microseconds from sending each aim to the pointer standing on its pixel; the two points are
    ones where the floor's integer mapping and the program's rounding agree."""
    watch = PointerWatch(display)
    s = program.connect()
    points = [("*1M50005000;", (960, 600)), ("*1M25002500;", (480, 300))]
    samples = []
    try:
        for n in range(count + 50):
            text, want = points[n % 2]
            t0 = time.perf_counter()
            program.send(s, text)
            deadline = t0 + 1.0
            while watch.at() != want:
                if time.perf_counter() > deadline:
                    raise RuntimeError("%s: the pointer never reached %r" % (program.name, want))
            if n >= 50:
                samples.append((time.perf_counter() - t0) * 1e6)
            time.sleep(0.005)
    finally:
        s.close()
        watch.close()
    samples.sort()
    return samples[len(samples) // 2], samples[len(samples) * 99 // 100]


def check_moves_pointer(program, x):
    x.run("xdotool", "mousemove", "10", "10")
    s = program.connect()
    program.send(s, "*1M50005000;")
    moved = wait_for(lambda: x.run("xdotool", "getmouselocation").stdout.split()[:2] in (["x:960", "y:600"],
                                                                                    ["x:959", "y:599"]), 5)
    s.close()
    if not moved:
        raise RuntimeError("%s did not move the pointer" % program.name)


def paced(seconds, step):
    """step(n) for n = 0, 1, ... at RATE a second for the given seconds; returns how long it took."""
    start = time.monotonic()
    n = 0
    while True:
        due = start + n / RATE
        now = time.monotonic()
        if due - start >= seconds:
            break
        if due > now:
            time.sleep(due - now)
        step(n)
        n += 1
    return time.monotonic() - start


def circling(n, phase=0.0):
    """An aim going round the monitor's middle once in three seconds."""
    angle = n / RATE * 2 * math.pi / 3 + phase
    return "*1M%04d%04d;" % (5000 + 3000 * math.cos(angle), 5000 + 3000 * math.sin(angle))


def measure(program, clients, seconds):
    socks = [program.connect() for _ in range(clients)]
    time.sleep(0.3)
    cpu0, sw0, _ = program.counters()

    def step(n):
        for s in socks:
            program.send(s, circling(n))
    elapsed = paced(seconds, step)
    cpu1, sw1, rss = program.counters()
    for s in socks:
        s.close()
    time.sleep(0.3)
    return 100.0 * (cpu1 - cpu0) / elapsed, (sw1 - sw0) / elapsed, rss


def paired_ratio(values, floors):
    """The ratios of each round's value to the same round's floor, as "median (min..max)". The
    rounds interleave the programs, so each ratio is of measurements minutes apart at most, and a
    load on the machine that comes and goes weighs on both of them: the ratio of the medians
    mixes rounds of different loads."""
    ratios = [v / f for v, f in zip(values, floors)]
    return "%.2f (%.2f..%.2f)" % (statistics.median(ratios), min(ratios), max(ratios))


def bench_arguments(rounds, seconds=None):
    """The arguments every benchmark here takes: the programs' folder, rounds, the seconds of each
    measurement where it has them, and the cores of the programs and of the clients."""
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir")
    if seconds is not None:
        parser.add_argument("--seconds", type=float, default=seconds)
    parser.add_argument("--rounds", type=int, default=rounds)
    parser.add_argument("--server-core", type=int, default=2)
    parser.add_argument("--client-core", type=int, default=3)
    parser.add_argument("--x-core", type=int, default=4)
    return parser


def main():
    args = bench_arguments(rounds=5, seconds=10).parse_args()
    os.sched_setaffinity(0, {args.client_core})
    names = ["floor", "headless", "overlay hidden", "crosshair", "overlay shown"]
    results = {(n, k): [] for n in names for k in ("idle", 1, 2, "latency")}
    for _ in range(args.rounds):
        for name in names:
            # Without a cursor: Xvfb draws its cursor in software, under the pointer at every move, and
            # only once a window has shown (for the GUI programs, not for the floor), while a desktop's
            # X server moves the cursor of its graphics card's own plane.
            x = Xvfb(options=("-nocursor",))
            os.sched_setaffinity(x.proc.pid, {args.x_core})
            program = Program(name, args.bin_dir, x, args.server_core)
            try:
                check_moves_pointer(program, x)
                if name == "crosshair" and not wait_for(lambda: x.run("xdotool", "search", "--name",
                                                                     "Vexlaron crosshair 1", check=False).stdout, 5):
                    raise RuntimeError("the crosshair never showed")
                time.sleep(0.5)
                cpu0, sw0, _ = program.counters()
                time.sleep(args.seconds)
                cpu1, sw1, rss = program.counters()
                results[(name, "idle")].append((100.0 * (cpu1 - cpu0) / args.seconds, (sw1 - sw0) / args.seconds, rss))
                for clients in (1, 2):
                    results[(name, clients)].append(measure(program, clients, args.seconds))
                results[(name, "latency")].append(latencies(program, x.display))
            finally:
                program.stop()
                x.stop()

    def med(values):
        return "%6.2f (%.2f..%.2f)" % (statistics.median(values), min(values), max(values))

    print("%d messages/s per client, %.0f s per measurement, %d rounds; CPU in %% of one core, the program's "
          "and its X server's" % (RATE, args.seconds, args.rounds))
    print("%-16s %-22s %-22s %-22s %-20s %s" % ("program", "idle CPU", "1 client CPU", "2 clients CPU",
                                                "idle wake-ups/s", "RSS KiB"))
    for name in names:
        print("%-16s %-22s %-22s %-22s %-20s %d" % (
            name, med([r[0] for r in results[(name, "idle")]]), med([r[0] for r in results[(name, 1)]]),
            med([r[0] for r in results[(name, 2)]]), med([r[1] for r in results[(name, "idle")]]),
            statistics.median(r[2] for r in results[(name, 1)])))
    cpu = {(n, k): statistics.median(r[0] for r in results[(n, k)]) for n in names for k in (1, 2)}
    for k in (1, 2):
        print("%d client(s), CPU / floor's: %s (goal: the shown overlay at most 1.5)" % (
            k, "; ".join("%s %.2f" % (n, cpu[(n, k)] / cpu[("floor", k)]) for n in names[1:])))
        floors = [r[0] for r in results[("floor", k)]]
        print("%d client(s), CPU / floor's round by round: %s" % (
            k, "; ".join("%s %s" % (n, paired_ratio([r[0] for r in results[(n, k)]], floors)) for n in names[1:])))
    print()
    print("aim latency, message sent -> X pointer on the pixel, us   p50 median (spread)   p99 median (spread)")
    floor50 = statistics.median(r[0] for r in results[("floor", "latency")])
    for name in names:
        rows = results[(name, "latency")]
        print("%-16s %s   %s   p50/floor %.2f" % (name, med([r[0] for r in rows]), med([r[1] for r in rows]),
                                                 statistics.median(r[0] for r in rows) / floor50))


if __name__ == "__main__":
    main()
