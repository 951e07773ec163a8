"""The headset page and its TLS, measured beside the protocol's plain client path:
- the program's CPU share (its own and its X server's, % of one core) with one client aiming 90
  times a second over wss:// and over ws://;
- a TLS handshake's time (connect to the 101 over wss://) beside plain ws://;
- from a controller pose set in the headset page (headless Chromium, an emulated Quest 3) to the
  X pointer standing on the aimed pixel, beside a client of the protocol sending the same aim;
- the page's messages per second while the controller holds still and while it moves.

usage: headset_bench.py BIN_DIR [--seconds S] [--rounds N] [--server-core C] [--client-core C] [--x-core C]
                        [--browser-cores C,C] [--handshakes N] [--poses N]
The headless program runs on the xtest backend on its own Xvfb (no cursor), pinned to one core,
the X server to another, the browser (all its processes, rendering on the CPU with SwiftShader) to two more; the clients and this script,
which reads the pointer in a loop, to a fourth. Rounds interleave
the cases, and the table gives medians with their spread (min..max). Before anything is timed the
program must have moved the X pointer to the aimed pixel for each kind of client.
"""
import os
import shutil
import ssl
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "app"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from cpu_bench import (PointerWatch, bench_arguments, circling, cpu_seconds, end_program, frame,  # noqa: E402
                       open_client, paced, paired_ratio)
from program_test import Xvfb, free_port, port_open, wait_for  # noqa: E402
import headset_test  # noqa: E402


class Program:
    """VexlaronHeadless on xtest, its certificate made in a folder of its own."""

    def __init__(self, bin_dir, x, core, monitor=""):
        self.work = tempfile.mkdtemp(prefix="vx-headset-bench-")
        self.port = free_port()
        shutil.copy(os.path.join(bin_dir, "VexlaronHeadless"), self.work)
        with open(os.path.join(self.work, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=%d\nInputBackend=xtest\n%s" % (self.port, monitor))
        env = dict(os.environ, DISPLAY=x.display, XDG_CONFIG_HOME=os.path.join(self.work, "config"))
        self.proc = subprocess.Popen(["taskset", "-c", str(core), os.path.join(self.work, "VexlaronHeadless")],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.x_pid = x.proc.pid
        if not wait_for(lambda: port_open(self.port), 20):
            raise RuntimeError("the program never listened")
        self.context = ssl.create_default_context(cafile=self.certificate_file())

    def certificate_file(self):
        return os.path.join(self.work, "config", "vexlaron-server", "certificate.pem")

    def connect(self, secure):
        return open_client(self.port, tls=self.context if secure else None)

    def cpu(self):
        return cpu_seconds((self.proc.pid, self.x_pid))

    def stop(self):
        end_program(self.proc, self.work)


def check_aim(program, watch, secure):
    s = program.connect(secure)
    s.sendall(frame("*1M25002500;"))
    if not wait_for(lambda: watch.at() == (480, 300), 5):
        raise RuntimeError("the %s client's aim did not move the pointer" % ("wss" if secure else "ws"))
    s.close()


def cpu_share(program, secure, seconds):
    s = program.connect(secure)
    time.sleep(0.3)
    before = program.cpu()
    elapsed = paced(seconds, lambda n: s.sendall(frame(circling(n))))
    share = 100.0 * (program.cpu() - before) / elapsed
    s.close()
    time.sleep(0.3)
    return share


def handshakes(program, secure, count):
    samples = []
    for _ in range(count):
        t0 = time.perf_counter()
        s = program.connect(secure)
        samples.append((time.perf_counter() - t0) * 1e3)
        s.close()
    samples.sort()
    return samples[len(samples) // 2], samples[len(samples) * 99 // 100]


def protocol_latency(program, watch, count):
    """Microseconds from a client of the protocol sending an aim to the pointer on its pixel."""
    s = program.connect(False)
    points = [("*1M50005000;", (960, 600)), ("*1M25002500;", (480, 300))]
    samples = []
    for n in range(count + 20):
        text, want = points[n % 2]
        t0 = time.perf_counter()
        s.sendall(frame(text))
        while watch.at() != want:
            if time.perf_counter() - t0 > 1:
                raise RuntimeError("the pointer never reached %r" % (want,))
        if n >= 20:
            samples.append((time.perf_counter() - t0) * 1e6)
        time.sleep(0.01)
    s.close()
    samples.sort()
    return samples[len(samples) // 2], samples[len(samples) * 99 // 100]


class PageCase:
    """The headset page of program in Chromium, calibrated on a 50 by 30 cm monitor."""

    def __init__(self, program, test, cores):
        self.headset = headset_test.Headset(test, "https://127.0.0.1:%d/" % program.port,
                                            launcher=("taskset", "-c", cores))
        self.headset.wait_state("Connected")
        self.headset.start()
        self.headset.calibrate()

    def latency(self, watch, count):
        """Microseconds from a pose set in the page (through the DevTools protocol) to the pointer
        on the aimed pixel, and the page's own part of it: from the pose's setting to the aim's
        message leaving the page (its next frame, and the rate's pacing)."""
        page = self.headset.page
        page.evaluate("window.vxSentAt = []; const send = WebSocket.prototype.send;"
                      " WebSocket.prototype.send = function (t) { vxSentAt.push(performance.now());"
                      " return send.call(this, t); }; true")
        points = [((0.5, 0.5), (960, 600)), ((0.25, 0.25), (480, 300))]
        total, own = [], []
        for n in range(count + 10):
            (u, v), want = points[n % 2]
            orientation = headset_test.looking(headset_test.HOLD, headset_test.on_monitor(u, v))
            t0 = time.perf_counter()
            at = page.evaluate("(() => { vxDevice.controllers.right.quaternion.set(%s); return performance.now(); })()"
                               % ", ".join(map(repr, orientation)))
            while watch.at() != want:
                if time.perf_counter() - t0 > 2:
                    raise RuntimeError("the page's aim never reached %r" % (want,))
            if n >= 10:
                total.append((time.perf_counter() - t0) * 1e6)
                sent = page.evaluate("vxSentAt.find((t) => t > %r)" % at)
                own.append((sent - at) * 1e3)
            time.sleep(0.02)
        total.sort()
        own.sort()
        return (total[len(total) // 2], total[len(total) * 99 // 100]), (own[len(own) // 2], own[len(own) * 99 // 100])

    def rate(self, seconds, moving):
        """The page's messages a second, with the controller still or going round in the page."""
        page = self.headset.page
        page.evaluate("window.vxTurn = %s; true" % ("setInterval(() => { const a = performance.now() / 1500;"
                                                     " vxDevice.controllers.right.quaternion.set(0.05 * Math.sin(a),"
                                                     " 0.1 * Math.cos(a), 0, 1).normalize(); }, 4)"
                                                     if moving else "0"))
        time.sleep(0.5)
        before = page.evaluate("vxSent.length")
        time.sleep(seconds)
        after = page.evaluate("vxSent.length")
        page.evaluate("clearInterval(window.vxTurn), true")
        return (after - before) / seconds


class Harness:
    """What headset_test.Headset asks of a test: its certificate, skipping and cleaning up."""

    def __init__(self, program):
        self.program = program
        self.cleanups = []

    def certificate_file(self):
        return self.program.certificate_file()

    def skipTest(self, why):
        raise RuntimeError(why)

    def addCleanup(self, f, *args):
        self.cleanups.append((f, args))

    def close(self):
        for f, args in reversed(self.cleanups):
            f(*args)


def main():
    parser = bench_arguments(rounds=5, seconds=8)
    parser.add_argument("--handshakes", type=int, default=200)
    parser.add_argument("--poses", type=int, default=150)
    parser.add_argument("--browser-cores", default="5,6")
    args = parser.parse_args()
    os.sched_setaffinity(0, {args.client_core})
    results = {k: [] for k in ("cpu ws", "cpu wss", "hs ws", "hs wss", "lat protocol", "lat page", "lat page own",
                               "rate still", "rate moving")}
    monitor = "[MONITOR]\nScreenWidthCM=50\nScreenHeightCM=30\n"
    for r in range(args.rounds):
        x = Xvfb(options=("-nocursor",))
        os.sched_setaffinity(x.proc.pid, {args.x_core})
        program = Program(args.bin_dir, x, args.server_core, monitor)
        watch = PointerWatch(x.display)
        harness = Harness(program)
        try:
            for secure in (False, True):
                check_aim(program, watch, secure)
            # Each round starts with the other, so neither always runs on a warmer machine.
            for secure in ((False, True) if r % 2 == 0 else (True, False)):
                name = "wss" if secure else "ws"
                results["cpu " + name].append(cpu_share(program, secure, args.seconds))
                results["hs " + name].append(handshakes(program, secure, args.handshakes))
            results["lat protocol"].append(protocol_latency(program, watch, args.poses))
            page = PageCase(program, harness, args.browser_cores)
            if not wait_for(lambda: (page.headset.aim("right", headset_test.on_monitor(0.25, 0.25)) or True) and
                            watch.at() == (480, 300), 10):
                raise RuntimeError("the page's aim did not move the pointer")
            total, own = page.latency(watch, args.poses)
            results["lat page"].append(total)
            results["lat page own"].append(own)
            results["rate still"].append(page.rate(args.seconds, False))
            results["rate moving"].append(page.rate(args.seconds, True))
        finally:
            harness.close()
            watch.close()
            program.stop()
            x.stop()

    def med(values, unit=""):
        return "%.2f%s (%.2f..%.2f)" % (statistics.median(values), unit, min(values), max(values))

    print("%d rounds; the program on core %d, its X server on core %d, the browser on cores %s, the clients on core %d"
          % (args.rounds, args.server_core, args.x_core, args.browser_cores, args.client_core))
    print("CPU, %% of one core (the program's and its X server's), one client at 90 aims/s for %.0f s:"
          % args.seconds)
    print("  ws://  (floor) %s" % med(results["cpu ws"]))
    print("  wss://         %s   wss / ws: %.2f by the medians, %s round by round"
          % (med(results["cpu wss"]), statistics.median(results["cpu wss"]) / statistics.median(results["cpu ws"]),
             paired_ratio(results["cpu wss"], results["cpu ws"])))
    print("connect to the 101, ms, %d a round:  p50 median (spread)   p99 median (spread)" % args.handshakes)
    for k in ("ws", "wss"):
        rows = results["hs " + k]
        print("  %-14s %s   %s" % (k + ("://  (floor)" if k == "ws" else "://"), med([a for a, _ in rows]),
                                   med([b for _, b in rows])))
    print("aim to the X pointer on the pixel, us, %d a round:  p50 median (spread)   p99 median (spread)" % args.poses)
    for k, label in (("lat protocol", "protocol client's message (floor)"), ("lat page", "pose set in the page"),
                     ("lat page own", "of it, the page's: pose to message")):
        rows = results[k]
        print("  %-34s %s   %s" % (label, med([a for a, _ in rows]), med([b for _, b in rows])))
    print("the page's messages a second (UpdateRateFPS 60): still %s, moving %s"
          % (med(results["rate still"]), med(results["rate moving"])))


if __name__ == "__main__":
    main()
