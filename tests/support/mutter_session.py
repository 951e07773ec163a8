"""What a test asks of GNOME's mutter through its own services on the session bus; run in its
session.

  mutter_session.py screenshot   the picture on its first monitor, as a PPM on standard output
  mutter_session.py key CODE     a press and release of the key CODE (the kernel's number), for
                                 the window with the keyboard's focus

mutter lets no program take a screenshot, but records a monitor into a PipeWire stream for its
screen-cast service (org.gnome.Mutter.ScreenCast): one frame of that stream is read here through
GStreamer's PipeWire source (PipeWire and its session manager must run in the session). Keys go
through its remote-desktop service (org.gnome.Mutter.RemoteDesktop)."""
import subprocess
import sys
import time

import dbus
import dbus.mainloop.glib
from gi.repository import GLib

MUTTER = "org.gnome.Mutter."


def service(bus, name, path, interface=None):
    return dbus.Interface(bus.get_object(MUTTER + name, path), interface or MUTTER + name)


def no_options():
    return dbus.Dictionary({}, signature="sv")


def screenshot(bus):
    _, monitors, _, _ = service(bus, "DisplayConfig", "/org/gnome/Mutter/DisplayConfig").GetCurrentState()
    session_path = service(bus, "ScreenCast", "/org/gnome/Mutter/ScreenCast").CreateSession(no_options())
    session = service(bus, "ScreenCast", session_path, MUTTER + "ScreenCast.Session")
    stream_path = session.RecordMonitor(monitors[0][0][0],
                                        dbus.Dictionary({"cursor-mode": dbus.UInt32(0)}, signature="sv"))
    stream = bus.get_object(MUTTER + "ScreenCast", stream_path)
    loop = GLib.MainLoop()
    node = []

    def added(node_id):
        node.append(int(node_id))
        loop.quit()
    stream.connect_to_signal("PipeWireStreamAdded", added, dbus_interface=MUTTER + "ScreenCast.Stream")
    session.Start()
    GLib.timeout_add_seconds(10, loop.quit)
    loop.run()
    if not node:
        sys.exit("mutter never offered the stream")
    size = dbus.Interface(stream, "org.freedesktop.DBus.Properties").Get(MUTTER + "ScreenCast.Stream", "Parameters")["size"]
    width, height = int(size[0]), int(size[1])
    frame = subprocess.run(["gst-launch-1.0", "-q", "pipewiresrc", "path=%d" % node[0], "num-buffers=1", "!",
                            "videoconvert", "!", "video/x-raw,format=RGB", "!", "fdsink", "fd=1"],
                           capture_output=True, timeout=20).stdout
    session.Stop()
    if len(frame) != width * height * 3:
        sys.exit("a frame of %d bytes, not %dx%d" % (len(frame), width, height))
    sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (width, height) + frame)


def key(bus, code):
    session_path = service(bus, "RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop").CreateSession()
    session = service(bus, "RemoteDesktop", session_path, MUTTER + "RemoteDesktop.Session")
    session.Start()
    # The session's first key makes its keyboard, which the window with the focus learns of by that
    # key's press already held: a Shift first, then the key.
    for each in (42, code):
        for pressed in (True, False):
            session.NotifyKeyboardKeycode(dbus.UInt32(each), pressed)
        time.sleep(1)
    session.Stop()


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    if sys.argv[1] == "screenshot":
        screenshot(bus)
    else:
        key(bus, int(sys.argv[2]))


if __name__ == "__main__":
    main()
