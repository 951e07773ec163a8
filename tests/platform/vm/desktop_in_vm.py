"""Inside the VM, in the build machine's own root: the headless program on uinput with four guns,
one headset per gun, and Debian's udev, libinput and SDL looking at its devices as a player's
desktop and games would.

usage: desktop_in_vm.py BIN_DIR RULES_FILE SDL_PROBE
Prints a line per check and, last, "DESKTOP-RESULT 0" when all passed.
"""
import fcntl
import glob
import os
import shutil
import socket
import struct
import subprocess
import sys
import time

BIN_DIR, RULES, SDL_PROBE = sys.argv[1:4]
FAILED = []


def check(name, ok, detail=""):
    print("%s %s%s" % ("ok  " if ok else "FAIL", name, "" if ok else ": " + str(detail)), flush=True)
    if not ok:
        FAILED.append(name)


def ioc_read(nr, size):
    return (2 << 30) | (size << 16) | (ord("E") << 8) | nr


def device(node):
    """Name, phys, (bus, vendor, product, version) and ABS_X's resolution, as a program reads them."""
    fd = os.open(node, os.O_RDONLY | os.O_NONBLOCK)
    try:
        name = fcntl.ioctl(fd, ioc_read(0x06, 256), bytes(256)).split(b"\0")[0].decode()
        try:
            phys = fcntl.ioctl(fd, ioc_read(0x07, 256), bytes(256)).split(b"\0")[0].decode()
        except OSError:
            phys = ""
        ids = struct.unpack("4H", fcntl.ioctl(fd, ioc_read(0x02, 8), bytes(8)))
        try:
            resolution = struct.unpack("6i", fcntl.ioctl(fd, ioc_read(0x40, 24), bytes(24)))[5]
        except OSError:
            resolution = None
        return name, phys, ids, resolution
    finally:
        os.close(fd)


def events(fd):
    """Everything queued, reports left out: (type, code, value)."""
    out = []
    while True:
        try:
            data = os.read(fd, 24 * 64)
        except BlockingIOError:
            return out
        for i in range(0, len(data), 24):
            _, _, kind, code, value = struct.unpack("qqHHi", data[i:i + 24])
            if kind != 0:
                out.append((kind, code, value))


def frame(text):
    data = text.encode()
    mask = b"\x11\x22\x33\x44"
    return bytes([0x81, 0x80 | len(data)]) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


def headset(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    s.sendall(b"GET / HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n")
    reply = b""
    while b"\r\n\r\n" not in reply:
        reply += s.recv(4096)
    assert reply.startswith(b"HTTP/1.1 101 "), reply
    return s


def confirm(s):
    """A configuration request and its reply: every text before it has been handled."""
    s.sendall(frame("*1C;"))
    head = s.recv(2)
    length = head[1] & 0x7F
    if length == 126:
        length = struct.unpack(">H", s.recv(2))[0]
    data = b""
    while len(data) < length:
        data += s.recv(length - len(data))
    return data.decode()


# What SDL names each button index of the gamepad, as the README's table gives it (18 and 19 are
# extra buttons its game-controller interface has no control for).
PAD_CONTROLS = {1: "button a", 2: "button b", 3: "button x", 4: "button y", 5: "button leftshoulder",
                6: "button rightshoulder", 7: "button back", 8: "button start", 9: "button guide",
                10: "button leftstick", 11: "button rightstick", 12: "button dpup", 13: "button dpdown",
                14: "button dpleft", 15: "button dpright", 16: "axis lefttrigger", 17: "axis righttrigger"}


def start_listening(settings):
    """The headless program with the settings file given, once it listens (or has ended)."""
    program = subprocess.Popen([os.path.join(BIN_DIR, "VexlaronHeadless"), "--settings", settings],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               env=dict(os.environ, HOME="/tmp", XDG_CONFIG_HOME="/tmp"))
    for line in program.stdout:
        if line.startswith("VexlaronHeadless: listening") or program.poll() is not None:
            break
    return program


def gamepad_as_sdl_sees_it(port):
    """One gun whose buttons are its gamepad's: SDL reads the sticks at rest before any aim, and
    each button index as the control the table names."""
    with open("/tmp/Pad.ini", "w") as f:
        f.write("[MAIN]\nServerPort=%d\nInputBackend=uinput\n[MONITOR]\nScreenWidthCM=48\nScreenHeightCM=30\n"
                "[KEYS]\nJoystickKind=gamepad\nVJOY1_ID=1\nuseVJOYButtons=1\n" % port)
    program = start_listening("/tmp/Pad.ini")
    subprocess.run(["udevadm", "settle", "--timeout=60"], check=True)
    probe = subprocess.Popen([SDL_PROBE, "watch", "30"], stdout=subprocess.PIPE, text=True)
    rest = []
    for line in probe.stdout:
        if line.strip() == "ready":
            break
        rest.append(line.strip())
    pad = [l for l in rest if l.startswith("rest Vexlaron gamepad 1 ")]
    values = [int(v) for v in pad[0].split()[5::2]] if pad else []
    check("SDL: the pad's sticks rest in the middle before any aim", len(values) == 4 and
          all(abs(v) < 2000 for v in values), rest)
    s = headset(port)
    for n in range(1, 20):
        s.sendall(frame("*1D%02d;" % n) + frame("*1U%02d;" % n))
        confirm(s)
    time.sleep(1)
    s.close()
    program.terminate()
    program.wait(30)
    probe.kill()
    seen = [l.strip() for l in probe.stdout]
    for n, control in PAD_CONTROLS.items():
        kind, name = control.split()
        pressed = "%s Vexlaron gamepad 1 %s %s" % (kind, name, "1" if kind == "button" else "32767")
        check("SDL: index %d is %s" % (n, name), pressed in seen, seen)


def start_system():
    """The loopback network and udev with the package's rule, as the VM's system."""
    # udev's tools do nothing in a chroot unless told that this one is the system.
    os.environ["SYSTEMD_IGNORE_CHROOT"] = "1"
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    os.makedirs("/run/udev/rules.d", exist_ok=True)
    shutil.copy(RULES, "/run/udev/rules.d/")
    subprocess.run(["/lib/systemd/systemd-udevd", "--daemon"], check=True)


def main():
    start_system()
    port = 18890
    with open("/tmp/Ostrivalen.ini", "w") as f:
        f.write("[MAIN]\nServerPort=%d\nInputBackend=uinput\nGuns=4\nPlayers=headsets\n"
                "[MONITOR]\nScreenWidthCM=48\nScreenHeightCM=30\n[KEYS]\nJoystickKind=gamepad\n"
                "VJOY2_ID=2\nVJOY3_ID=3\nVJOY4_ID=4\n" % port +
                "".join("Keys1_%d=1\n" % g for g in range(1, 5)))
    program = start_listening("/tmp/Ostrivalen.ini")
    subprocess.run(["udevadm", "trigger", "--subsystem-match=input", "--action=add"], check=True)
    subprocess.run(["udevadm", "settle", "--timeout=60"], check=True)

    nodes = {}
    for node in sorted(glob.glob("/dev/input/event*")):
        name, phys, ids, resolution = device(node)
        nodes[name] = (node, phys, ids, resolution)
    guns = ["Vexlaron gun %d" % g for g in range(1, 5)]
    pads = ["Vexlaron gamepad %d" % j for j in range(2, 5)]
    check("every device exists", all(n in nodes for n in guns + pads + ["Vexlaron mouse", "Vexlaron keyboard"]),
          sorted(nodes))

    # What each device says of itself, as read from it.
    for g, name in enumerate(guns, 1):
        node, phys, ids, resolution = nodes[name]
        check(name + ": phys, ids, resolution", (phys, ids[1:], resolution) == ("vexlaron/gun%d" % g, (0x1209, 0x5647, g), 4),
              (phys, ids, resolution))
    for j, name in enumerate(pads, 2):
        node, phys, ids, resolution = nodes[name]
        check(name + ": phys, ids, resolution", (phys, ids[1:], resolution) == ("vexlaron/joy%d" % j, (0x1209, 0x5700 + j, j), 0),
              (phys, ids, resolution))

    # udev: the guns are mice that the user at the seat may read, the pads joysticks.
    for name in guns + pads:
        props = dict(l.split("=", 1) for l in subprocess.run(
            ["udevadm", "info", "--query=property", "--name=" + nodes[name][0]], capture_output=True,
            text=True).stdout.split("\n") if "=" in l)
        if name in guns:
            check(name + ": udev", props.get("ID_INPUT_MOUSE") == "1" and ":uaccess:" in props.get("TAGS", ""),
                  {k: v for k, v in props.items() if k.startswith(("ID_INPUT", "TAGS"))})
        else:
            check(name + ": udev", props.get("ID_INPUT_JOYSTICK") == "1", props)

    # libinput: each gun a pointer in a device group of its own; the pads are not its.
    listed = subprocess.run(["libinput", "list-devices"], capture_output=True, text=True).stdout
    blocks = {b.split("\n")[0].split(":", 1)[1].strip(): b for b in listed.split("\n\n") if b.startswith("Device:")}
    groups = set()
    for name in guns:
        block = blocks.get(name, "")
        fields = {l.split(":", 1)[0].strip(): l.split(":", 1)[1].strip() for l in block.split("\n") if ":" in l}
        groups.add(fields.get("Group"))
        check(name + ": libinput", "pointer" in fields.get("Capabilities", ""), block or listed)
    check("libinput: a device group per gun", len(groups) == 4 and None not in groups, groups)
    # The monitor's size as libinput reports it, from the axes' range and resolution.
    for name in guns:
        block = blocks.get(name, "")
        fields = {l.split(":", 1)[0].strip(): l.split(":", 1)[1].strip() for l in block.split("\n") if ":" in l}
        check(name + ": libinput's size is the monitor's", fields.get("Size") == "480x300mm", fields.get("Size"))

    # udev's names that stay from one start to the next.
    for name in guns + pads:
        link = "/dev/input/vexlaron-%s-event" % nodes[name][1].split("/")[1]
        check(name + ": " + link, os.path.realpath(link) == nodes[name][0], (link, nodes[name][0]))
    check("libinput: the pads are not pointers", not any(p in blocks for p in pads), sorted(blocks))

    # Four headsets, a gun each: each gun's aim and trigger on its own device only.
    readers = {name: os.open(nodes[name][0], os.O_RDONLY | os.O_NONBLOCK) for name in guns}
    players = [headset(port) for _ in guns]
    for g, s in enumerate(players, 1):
        s.sendall(frame("*1M%04d1000;" % (2000 * g)) + frame("*1D01;") + frame("*1U01;"))
        confirm(s)
    for g, name in enumerate(guns, 1):
        got = events(readers[name])
        x = round(1920 * 2000 * g / 9999)
        check(name + ": its own aim and trigger", got == [(3, 0, x), (3, 1, 120), (1, 0x110, 1), (1, 0x110, 0)], got)

    # SDL, as a game sees the pads.
    sdl = subprocess.run([SDL_PROBE], capture_output=True, text=True, timeout=120).stdout
    controllers = [l for l in sdl.splitlines() if l.startswith("joystick Vexlaron gamepad") and "|controller 1|" in l]
    check("SDL: each pad a game controller", len(controllers) == 3, sdl)
    named = sorted(l.split("|name ")[1].split("|")[0] for l in controllers)
    check("SDL: each controller its own name", named == pads, named)

    for s in players:
        s.close()
    program.terminate()
    program.wait(30)
    gamepad_as_sdl_sees_it(port + 1)
    print("DESKTOP-RESULT %d" % (1 if FAILED else 0), flush=True)


if __name__ == "__main__":
    try:
        main()
    except Exception as e:  # the VM powers off either way; say why
        print("FAIL the test itself: %r" % e, flush=True)
        print("DESKTOP-RESULT 1", flush=True)
