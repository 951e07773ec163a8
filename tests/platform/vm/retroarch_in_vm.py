"""Inside the VM, in the build machine's own root: RetroArch (its udev input and joypad drivers)
lists the headless program's four guns and their gamepads, start after start, in gun order. It
keeps a player's device by its index in that list, and its udev drivers list devices by their
sysfs names as text, where input100 comes before input99: each start is placed where the kernel's
device numbers cross into more digits (99 to 100, 999 to 1000), with devices made and freed before it
to get there.

usage: retroarch_in_vm.py BIN_DIR RULES_FILE SDL_PROBE
Prints a line per check and, last, "DESKTOP-RESULT 0" when all passed.
"""
import fcntl
import os
import re
import signal
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_in_vm  # noqa: E402  (the same arguments)
from desktop_in_vm import check, start_listening  # noqa: E402

UI_SET_EVBIT = 0x40045564
UI_SET_KEYBIT = 0x40045565
UI_DEV_CREATE = 0x5501
UI_DEV_DESTROY = 0x5502
UI_DEV_SETUP = 0x405c5503


def ui_get_sysname(size):
    return (2 << 30) | (size << 16) | (ord("U") << 8) | 44


def next_number():
    """The number the kernel gives the next input device: a throw-away device is made (and freed)
    to read it, which moves it on by one."""
    fd = os.open("/dev/uinput", os.O_RDWR)
    try:
        fcntl.ioctl(fd, UI_SET_EVBIT, 1)  # EV_KEY
        fcntl.ioctl(fd, UI_SET_KEYBIT, 30)  # KEY_A
        fcntl.ioctl(fd, UI_DEV_SETUP, struct.pack("4H80sI", 6, 0x1209, 1, 1, b"numbering probe", 0))
        fcntl.ioctl(fd, UI_DEV_CREATE)
        name = fcntl.ioctl(fd, ui_get_sysname(64), bytes(64)).split(b"\0")[0].decode()
        fcntl.ioctl(fd, UI_DEV_DESTROY)
        return int(name[len("input"):]) + 1
    finally:
        os.close(fd)


def retroarch_lists():
    """The mice and the pads RetroArch's udev drivers find, by index, as it logs them."""
    config = "/tmp/retroarch.cfg"
    with open(config, "w") as f:
        f.write('video_driver = "null"\naudio_driver = "null"\ninput_driver = "udev"\n'
                'input_joypad_driver = "udev"\nmenu_driver = "null"\nconfig_save_on_exit = "false"\n'
                
                'suspend_screensaver_enable = "false"\ngamemode_enable = "false"\naudio_enable = "false"\n')
    # A session bus of its own: GameMode's library ends the program where it finds none.
    ra = subprocess.Popen(["dbus-run-session", "--", "retroarch", "--verbose", "--config", config], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, env=dict(os.environ, HOME="/tmp"),
                          start_new_session=True)
    stop = lambda: os.killpg(ra.pid, signal.SIGKILL)
    said = []
    # Killed if it never lists them all, which ends the reading below.
    timer = threading.Timer(60, stop)
    timer.start()
    try:
        for line in ra.stdout:
            said.append(line.rstrip())
            if len([l for l in said if "[udev]: Pad #" in l]) >= 4:
                break
    finally:
        timer.cancel()
        stop()
        ra.wait()
    mice = [m.group(2) for m in (re.search(r'\[udev\]: Mouse #(\d+): "([^"]*)"', l) for l in said) if m]
    # A pad's line names its node, whose device's name is the pad's.
    pads = {}
    for line in said:
        m = re.search(r"\[udev\]: Pad #(\d+) \(/dev/input/(event\d+)\)", line)
        if m:
            with open("/sys/class/input/%s/device/name" % m.group(2)) as f:
                pads[int(m.group(1))] = f.read().strip()
    return mice, [pads[p] for p in sorted(pads)], said


def main():
    desktop_in_vm.start_system()
    port = 18890
    with open("/tmp/Ostrivalen.ini", "w") as f:
        f.write("[MAIN]\nServerPort=%d\nInputBackend=uinput\nGuns=4\nPlayers=headsets\n"
                "[MONITOR]\nScreenWidthCM=48\nScreenHeightCM=30\n[KEYS]\nJoystickKind=gamepad\n"
                "useVJOYButtons=1\nVJOY1_ID=1\nVJOY2_ID=2\nVJOY3_ID=3\nVJOY4_ID=4\n" % port)
    guns = ["Vexlaron gun %d" % g for g in range(1, 5)] + ["Vexlaron mouse"]
    pads = ["Vexlaron gamepad %d" % g for g in range(1, 5)]
    # Each start a few numbers before a power of ten, so that its devices would cross it: the guns'
    # (97 to 100 for four guns, then the mouse and the keyboard), then the pads' (992: the guns, the
    # mouse and the keyboard before 1000, the pads 998 to 1001).
    for boundary, before in ((100, 3), (1000, 8)):
        started = time.monotonic()
        number = next_number()
        while number < boundary - before:
            number = next_number()
        check("the start comes before input%d" % boundary, number == boundary - before, number)
        print("(%.1f s to reach input%d)" % (time.monotonic() - started, number), flush=True)
        program = start_listening("/tmp/Ostrivalen.ini")
        subprocess.run(["udevadm", "settle", "--timeout=60"], check=True)
        mice, listed_pads, said = retroarch_lists()
        ours = [m for m in mice if m.startswith("Vexlaron")]
        check("RetroArch lists the guns in gun order, then the mouse (from input%d)" % number, ours == guns, ours)
        check("RetroArch lists the gamepads in gun order (from input%d)" % number, listed_pads == pads,
              "%r\n%s" % (listed_pads, "\n".join(l for l in said if "Vexlaron" in l or "pad" in l.lower())))
        check("the links name each gun's device", all(os.path.exists("/dev/input/vexlaron-gun%d-event" % g)
                                                      for g in range(1, 5)), os.listdir("/dev/input"))
        program.terminate()
        program.wait(30)
        subprocess.run(["udevadm", "settle", "--timeout=60"], check=True)
    print("DESKTOP-RESULT %d" % len(desktop_in_vm.FAILED), flush=True)


if __name__ == "__main__":
    main()
