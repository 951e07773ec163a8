#!/usr/bin/env python3
"""Packs the icon's PNG sizes in packaging/icons/ into the Windows icon file beside them, each
size stored as PNG (what Windows reads since Vista, and Wine too). Run after make_media.sh."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging", "icons")
sizes = [16, 24, 32, 48, 64, 256]
images = [open(os.path.join(here, "vexlaron-server-%d.png" % s), "rb").read() for s in sizes]
out = struct.pack("<HHH", 0, 1, len(sizes))
offset = 6 + 16 * len(sizes)
for size, data in zip(sizes, images):
    out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(os.path.join(here, "vexlaron-server.ico"), "wb") as f:
    f.write(out + b"".join(images))
