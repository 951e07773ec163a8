"""What the crosshair costs under a Wayland compositor: CPU share of one core of the program and
the compositor together (what the program asks the compositor to compose is paid there), while
one client aims at 90 messages a second round the monitor's middle, for the program with its
crosshair (layer surfaces on sway, its overlay hidden, through XWayland) beside the headless
program on the same desktop, which shows nothing: the floor of the goal (at most 1.5 times).

usage: wayland_crosshair_bench.py BIN_DIR [--pointer] [--seconds S] [--rounds N] [--server-core C]
                                  [--client-core C] [--x-core C]
With --pointer the compositor's pointer follows each aim, as a gun's absolute uinput device moves
it on a player's desktop (uinput is not there outside the VM: a virtual pointer, the test tool
wayland_click --follow on the client's core, moves it instead, its own CPU not counted; before a
round is timed, a program under sway must see the pointer where it was sent): every
program then pays the compositor for the moving pointer, as the X benchmark's floor pays the X
server; without it the program's aims move nothing.
Each round starts a headless sway of its own (as the user vxsway when run by root), pinned to the
x core, and each program on the server core; the client runs on the client core. Rounds are
interleaved (each program once per round) and the table gives medians with their spread. Before a
round is timed, the crosshair must stand on the aimed pixel in the compositor's screenshot, and
the headless program must have answered a configuration request.
"""
import glob
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "app"))
sys.path.insert(0, HERE)
from cpu_bench import bench_arguments, circling, cpu_seconds, frame, open_client, paced, paired_ratio  # noqa: E402
from program_test import free_port, port_open, wait_for  # noqa: E402
from wayland_test import Sway, pixel_of  # noqa: E402


def session_pids(sway):
    """sway and everything it started (XWayland among them)."""
    found = [sway.proc.pid]
    for status in glob.glob("/proc/[0-9]*/status"):
        try:
            with open(status) as f:
                ppid = next(int(line.split()[1]) for line in f if line.startswith("PPid:"))
        except (OSError, StopIteration):
            continue
        if ppid in found:
            found.append(int(status.split("/")[2]))
    return found


def screenshot_pixel(env, x, y):
    return pixel_of(subprocess.run(["grim", "-t", "ppm", "-"], env=env, capture_output=True, timeout=30).stdout, x, y)


def pointer_follows(env, bin_dir, follower):
    """Whether the compositor's pointer goes where the follower sends it, as a program under it sees
    the pointer (the test tool wayland_pointer, a surface over the whole output for the moment)."""
    probe = subprocess.Popen([os.path.join(bin_dir, "test-tools", "wayland_pointer")], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        if probe.stdout.readline().split() != ["READY"]:
            return False
        for point in ("190 100", "200 100"):  # a pointer just given to a compositor tells where it is once it moves
            follower.stdin.write(point + "\n")
        follower.stdin.flush()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if probe.stdout.readline().split() == ["POINTER", "200", "100"]:
                return True
        return False
    finally:
        probe.kill()
        probe.wait(10)


def run(name, bin_dir, args):
    sway = Sway()
    work = tempfile.mkdtemp(prefix="vx-wlbench-")
    proc = None
    try:
        os.sched_setaffinity(sway.proc.pid, {args.x_core})
        exe = "VexlaronHeadless" if name == "headless" else "VexlaronServer"
        shutil.copy(os.path.join(bin_dir, exe), work)
        shutil.copytree(os.path.join(bin_dir, "media"), os.path.join(work, "media"))
        port = free_port()
        with open(os.path.join(work, "Ostrivalen.ini"), "w") as f:
            f.write("[MAIN]\nServerPort=%d\nInputBackend=log\n[MONITOR]\nCrosshair=%d\n" % (port, name == "crosshair"))
        env = dict(os.environ, WAYLAND_DISPLAY=sway.wayland, DISPLAY=sway.display, XDG_RUNTIME_DIR=work,
                   XDG_CONFIG_HOME=work, QT_QPA_PLATFORM="xcb")
        proc = subprocess.Popen(["taskset", "-c", str(args.server_core), os.path.join(work, exe)], cwd=work, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: port_open(port), 30):
            raise RuntimeError(name + " never listened")
        time.sleep(2.5)  # the overlay's start-up timer and its hiding
        s = open_client(port)
        s.sendall(frame("*1M50005000;") + frame("*1C;"))
        if b'"mt" : 1' not in s.recv(4096):
            raise RuntimeError(name + " never answered the configuration request")
        if name == "crosshair" and not wait_for(lambda: screenshot_pixel(env, 640, 360) == (255, 0, 0), 10):
            raise RuntimeError("no crosshair at the aim")
        follower = None
        if args.pointer:
            follower = subprocess.Popen([os.path.join(bin_dir, "test-tools", "wayland_click"), "--follow", "1280", "720"],
                                        env=env, stdin=subprocess.PIPE, text=True)
            if not pointer_follows(env, bin_dir, follower):
                raise RuntimeError("the compositor's pointer never followed")
        time.sleep(0.5)
        session = session_pids(sway)
        program0, session0 = cpu_seconds([proc.pid]), cpu_seconds(session)

        def aim(n):
            text = circling(n)
            s.sendall(frame(text))
            if follower:
                follower.stdin.write("%d %d\n" % (int(text[3:7]) * 1280 // 10000, int(text[7:11]) * 720 // 10000))
                follower.stdin.flush()
        elapsed = paced(args.seconds, aim)
        program = 100.0 * (cpu_seconds([proc.pid]) - program0) / elapsed
        compositor = 100.0 * (cpu_seconds(session) - session0) / elapsed
        s.close()
        if follower:
            follower.stdin.close()
            follower.wait(10)
        return program + compositor, program, compositor
    finally:
        if proc:
            proc.terminate()
            try:
                proc.wait(20)
            except subprocess.TimeoutExpired:
                proc.kill()
        sway.stop()
        shutil.rmtree(work, True)


def main():
    parser = bench_arguments(rounds=5, seconds=10)
    parser.add_argument("--pointer", action="store_true")
    args = parser.parse_args()
    os.sched_setaffinity(0, {args.client_core})
    names = ["headless", "overlay hidden", "crosshair"]
    cpu = {n: [] for n in names}
    for _ in range(args.rounds):
        for name in names:
            cpu[name].append(run(name, args.bin_dir, args))
    print("90 messages/s, one client, %.0f s per measurement, %d rounds; CPU in %% of one core, the program's and "
          "the compositor's (sway with XWayland)%s" % (args.seconds, args.rounds,
                                                       "; the pointer follows the aims" if args.pointer else ""))
    print("%-10s %-22s %-22s %s" % ("program", "CPU", "the program's", "the compositor's"))

    def med(values):
        return "%6.2f (%.2f..%.2f)" % (statistics.median(values), min(values), max(values))
    for name in names:
        rows = cpu[name]
        print("%-10s %-22s %-22s %s" % (name, med([r[0] for r in rows]), med([r[1] for r in rows]),
                                        med([r[2] for r in rows])))
    total = {n: statistics.median(r[0] for r in cpu[n]) for n in names}
    print("crosshair / headless: %.2f (goal: at most 1.5); round by round: %s" % (
        total["crosshair"] / total["headless"],
        paired_ratio([r[0] for r in cpu["crosshair"]], [r[0] for r in cpu["headless"]])))


if __name__ == "__main__":
    main()
