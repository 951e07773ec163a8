"""Inside the VM (see switch_bench.py): gun 1's aim latency while the profile switches, for each
headless program in BIN_DIR's subfolders, on uinput with real devices.

usage: switch_in_vm.py BIN_DIR [ignored...]   (ROUNDS and SWITCHES from the environment of the
host's script are passed through BIN_DIR/run.txt: "rounds switches")
Every program runs as its own process with two guns, gun 2 on a gamepad whose device each profile
changes (2, 3, 4): a switch frees one device and makes another. A scripted emulator output server
changes the game every 400 ms; a headset streams aims to gun 1 at 90 a second, and a reader of gun
1's device times each aim from its send to its event. Rounds interleave the programs. Prints one
line per measurement ("LATENCY program phase p50 p99 max count") and "DESKTOP-RESULT 0" last.
"""
import fcntl
import glob
import os
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "platform", "vm"))
import desktop_in_vm  # noqa: E402  (the same arguments: the programs' folder first)
from desktop_in_vm import frame  # noqa: E402

BIN_DIR = sys.argv[1]
RATE = 90
GAME_EVERY = 0.4
MAME_PORT = 8000
SETTINGS = ("[MAIN]\nServerPort=%d\nInputBackend=uinput\nGuns=2\nMameOutputs=127.0.0.1:%d\n[KEYS]\n"
            "JoystickKind=gamepad\nVJOY2_ID=2\n"
            "[PROFILE Pong]\nMatch=mame:pong\nVJOY2_ID=3\n[PROFILE Breakout]\nMatch=mame:breakout\nVJOY2_ID=4\n")


def headset(port):
    s = desktop_in_vm.headset(port)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def node_named(name):
    for node in sorted(glob.glob("/dev/input/event*")):
        fd = os.open(node, os.O_RDONLY)
        try:
            if fcntl.ioctl(fd, (2 << 30) | (256 << 16) | (ord("E") << 8) | 0x06, bytes(256)).split(b"\0")[0].decode() == name:
                return node
        finally:
            os.close(fd)
    return None


def abs_maximum(fd):
    return struct.unpack("6i", fcntl.ioctl(fd, (2 << 30) | (24 << 16) | (ord("E") << 8) | 0x40, bytes(24)))[2]


class GameServer:
    """The emulator's output server: once the program connects, the game changes every 400 ms
    while switching is on, and each change is counted."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", MAME_PORT))
        self.listener.listen(1)
        self.switching = threading.Event()
        self.connected = threading.Event()
        self.stop = threading.Event()
        self.changes = 0
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        conn, _ = self.listener.accept()
        self.connected.set()
        games = ["pong", "breakout"]
        while not self.stop.is_set():
            if self.switching.wait(0.05):
                conn.sendall(("mame_start = %s\r" % games[self.changes % 2]).encode())
                self.changes += 1
                time.sleep(GAME_EVERY)
        conn.close()

    def close(self):
        self.stop.set()
        self.thread.join(5)
        self.listener.close()


def measure(name, program_path, switches):
    port = 18900
    work = "/tmp/" + name
    os.makedirs(work, exist_ok=True)
    settings = os.path.join(work, "Ostrivalen.ini")
    with open(settings, "w") as f:
        f.write(SETTINGS % (port, MAME_PORT))
    games = GameServer()
    program = subprocess.Popen([program_path, "--settings", settings], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, text=True, env=dict(os.environ, HOME=work, XDG_CONFIG_HOME=work))
    lines = []
    for line in program.stdout:
        lines.append(line)
        if line.startswith("VexlaronHeadless: listening") or program.poll() is not None:
            break
    threading.Thread(target=lambda: lines.extend(program.stdout), daemon=True).start()
    try:
        if not games.connected.wait(20):
            raise RuntimeError(name + ": the program never connected to the game server: " + "".join(lines))
        node = node_named("Vexlaron gun 1")
        fd = os.open(node, os.O_RDONLY)
        per_pixel = abs_maximum(fd) // 1919
        s = headset(port)
        sent = {}  # ABS_X value -> send time
        arrived = {}
        reading = threading.Event()
        reading.set()

        def read():
            while reading.is_set():
                data = os.read(fd, 24 * 64)
                now = time.monotonic()
                for i in range(0, len(data), 24):
                    _, _, kind, code, value = struct.unpack("qqHHi", data[i:i + 24])
                    if kind == 3 and code == 0 and value not in arrived:
                        arrived[value] = now
        reader = threading.Thread(target=read, daemon=True)
        reader.start()

        def stream(seconds, first):
            """Aims for the seconds given, each to a pixel of its own; returns the values sent."""
            sent.clear()
            arrived.clear()
            values = []
            start = time.monotonic()
            n = 0
            while time.monotonic() - start < seconds:
                due = start + n / RATE
                if due > time.monotonic():
                    time.sleep(due - time.monotonic())
                aim = 1000 + (first + 6 * n) % 8000  # 6 aims are more than a pixel
                value = round(1920 * aim / 9999) * per_pixel
                sent[value] = time.monotonic()
                s.sendall(frame("*1M%04d5000;" % aim))
                values.append(value)
                n += 1
            return values

        def latencies(values):
            time.sleep(0.5)
            missing = [v for v in values if v not in arrived]
            if missing:
                raise RuntimeError("%s: %d aims never reached gun 1's device" % (name, len(missing)))
            return sorted((arrived[v] - sent[v]) * 1000 for v in values)

        # Every aim must come out where it points before any is timed.
        first = stream(1.0, 0)
        latencies(first)
        quiet = latencies(stream(switches * GAME_EVERY, 100))
        games.switching.set()
        busy = stream(switches * GAME_EVERY, 4000)
        games.switching.clear()
        busy = latencies(busy)
        switched = sum(1 for line in lines if line.startswith(("Profile Pong", "Profile Breakout")))
        if switched < switches - 1:
            raise RuntimeError("%s switched %d times, not %d: %s" % (name, switched, switches, "".join(lines[-20:])))
        reading.clear()
        s.close()
        return quiet, busy, switched
    finally:
        program.terminate()
        program.wait(20)
        games.close()


def summary(samples):
    return samples[len(samples) // 2], samples[min(len(samples) - 1, len(samples) * 99 // 100)], samples[-1]


def main():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    rounds, switches = (int(v) for v in open(os.path.join(BIN_DIR, "run.txt")).read().split())
    programs = sorted(d for d in os.listdir(BIN_DIR) if os.path.isfile(os.path.join(BIN_DIR, d, "VexlaronHeadless")))
    for r in range(rounds):
        for name in programs:
            quiet, busy, switched = measure(name, os.path.join(BIN_DIR, name, "VexlaronHeadless"), switches)
            for phase, samples in (("steady", quiet), ("switching", busy)):
                print("LATENCY %s %s %.2f %.2f %.2f %d round=%d switches=%d" % (
                    name, phase, *summary(samples), len(samples), r, switched), flush=True)
    print("DESKTOP-RESULT 0", flush=True)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # the VM powers off either way; the host reads what went wrong
        print("SWITCH-BENCH-ERROR %s" % e, flush=True)
