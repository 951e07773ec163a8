"""Inside the VM, in the build machine's own root: a Wayland compositor (sway, headless, reading
the VM's input devices through libinput as a desktop does) and the headless program on uinput:
a gun's aim moves the compositor's pointer onto the aimed pixel of its output, as a program under
the compositor sees it (wayland_pointer, a surface over the whole output).

usage: sway_in_vm.py BIN_DIR RULES_FILE SDL_PROBE
Prints a line per check and, last, "DESKTOP-RESULT 0" when all passed.
"""
import os
import pwd
import queue
import shutil
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_in_vm  # noqa: E402  (the same arguments)
from desktop_in_vm import check, confirm, frame, headset  # noqa: E402

BIN_DIR = sys.argv[1]
USER = "vxsway"  # sway refuses root; test.sh makes this user on the build machine


def as_user():
    user = pwd.getpwnam(USER)
    os.setgid(user.pw_gid)
    os.setuid(user.pw_uid)


def main():
    desktop_in_vm.start_system()
    # The seat, as a login would give it: seatd hands the compositor its devices (no VT here).
    seatd = subprocess.Popen(["seatd", "-u", USER, "-g", USER, "-l", "error"], env=dict(os.environ, SEATD_VTBOUND="0"))
    deadline = time.monotonic() + 30
    while not os.path.exists("/run/seatd.sock") and time.monotonic() < deadline:
        time.sleep(0.2)
    runtime = "/tmp/sway"
    os.makedirs(runtime)
    shutil.chown(runtime, USER)
    os.chmod(runtime, 0o700)
    with open(os.path.join(runtime, "config"), "w") as f:
        f.write("output HEADLESS-1 resolution 1280x720\nxwayland disable\n")
    env = {"HOME": "/tmp", "XDG_RUNTIME_DIR": runtime, "PATH": "/usr/bin:/bin", "WLR_BACKENDS": "headless,libinput",
           "WLR_RENDERER": "pixman", "LIBSEAT_BACKEND": "seatd",
           "WLR_LIBINPUT_NO_DEVICES": "1"}  # the program makes them later
    log = open("/tmp/sway.log", "w")
    sway = subprocess.Popen(["sway", "-c", os.path.join(runtime, "config")], env=env, cwd="/tmp", stdout=log,
                            stderr=log, preexec_fn=as_user)
    deadline = time.monotonic() + 120
    sockets = []
    while time.monotonic() < deadline and sway.poll() is None and not sockets:
        sockets = [f for f in os.listdir(runtime) if f.startswith("wayland-") and not f.endswith(".lock")]
        time.sleep(0.5)
    if not sockets:
        with open("/tmp/sway.log") as f:
            check("sway starts on the VM's devices", False, f.read()[-1500:])
        return
    wayland = os.path.join(runtime, sockets[0])
    # The socket comes before every global of the compositor's: the probe tries again until they are.
    for _ in range(30):
        probe = subprocess.Popen([os.path.join(BIN_DIR, "test-tools", "wayland_pointer")],
                                 env=dict(os.environ, WAYLAND_DISPLAY=wayland, XDG_RUNTIME_DIR=runtime),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = probe.stdout.readline().split()
        if first == ["READY"]:
            break
        said = probe.stderr.read()
        probe.wait()
        time.sleep(1)
    if first != ["READY"]:
        with open("/tmp/sway.log") as f:
            said += f.read()[-1500:]
    check("a surface over the output shows", first == ["READY"], said if first != ["READY"] else "")
    lines = queue.Queue()
    threading.Thread(target=lambda: [lines.put(line.split()) for line in probe.stdout], daemon=True).start()

    port = 18891
    with open("/tmp/sway.ini", "w") as f:
        f.write("[MAIN]\nServerPort=%d\nInputBackend=uinput\n" % port)
    os.environ["WAYLAND_DISPLAY"] = wayland
    program = desktop_in_vm.start_listening("/tmp/sway.ini")
    subprocess.run(["udevadm", "trigger", "--subsystem-match=input", "--action=add"], check=True)
    subprocess.run(["udevadm", "settle", "--timeout=60"], check=True)
    time.sleep(3)  # the compositor opens the new devices as udev tells it of them
    s = headset(port)

    def pointer_after(text, want):
        """Where the compositor's pointer stands once the aim text is handled."""
        s.sendall(frame(text))
        confirm(s)
        at = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            try:
                seen = lines.get(timeout=max(0.0, deadline - time.monotonic()))
            except queue.Empty:
                break
            if seen[:1] == ["POINTER"]:
                at = (int(seen[1]), int(seen[2]))
                if abs(at[0] - want[0]) <= 1 and abs(at[1] - want[1]) <= 1:
                    break
        return at

    for text, want in (("*1M50005000;", (640, 360)), ("*1M25007500;", (320, 540)), ("*1M00000000;", (0, 0)),
                       ("*1M99999999;", (1279, 719))):
        at = pointer_after(text, want)
        check("the aim %s puts the compositor's pointer at %r" % (text, want),
              at is not None and abs(at[0] - want[0]) <= 1 and abs(at[1] - want[1]) <= 1, at)
    s.close()
    program.terminate()
    program.wait(30)
    probe.terminate()
    sway.terminate()
    seatd.terminate()


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # the VM powers off either way; say why
        check("the test itself", False, repr(e))
    print("DESKTOP-RESULT %d" % (1 if desktop_in_vm.FAILED else 0), flush=True)
