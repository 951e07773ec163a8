"""KWin's screen, as it composes it, written to standard output as a PPM picture (as grim -t ppm
writes one): taken through KWin's own screenshot service on the session bus (ScreenShot2), which
the test's KWin lets any program use.

usage: kwin_screenshot.py  (with DBUS_SESSION_BUS_ADDRESS naming KWin's session bus)
"""
import os
import sys
import threading

import dbus


def main():
    shots = dbus.Interface(dbus.SessionBus().get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                           "org.kde.KWin.ScreenShot2")
    reading, writing = os.pipe()
    picture = []
    # KWin writes the picture while it answers: read it meanwhile, a pipe holds far less.
    reader = threading.Thread(target=lambda: picture.append(os.fdopen(reading, "rb").read()))
    reader.start()
    try:
        told = shots.CaptureActiveScreen({"native-resolution": True}, dbus.types.UnixFd(writing))
    finally:
        os.close(writing)
        reader.join()
    width, height, stride = int(told["width"]), int(told["height"]), int(told["stride"])
    if int(told["format"]) not in (4, 5, 6):  # QImage's 32-bit formats, blue first in memory
        sys.exit("a picture in format %d" % told["format"])
    data = picture[0]
    rows = bytearray()
    for y in range(height):
        row = data[y * stride:y * stride + 4 * width]
        rgb = bytearray(3 * width)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
        rows += rgb
    sys.stdout.buffer.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(rows))


if __name__ == "__main__":
    main()
