#!/usr/bin/env python3
"""Placeholder pictures for the bitmap resources until the assets generator
makes the real ones: a start-up picture (640 x 480) and a window icon (32 x 32),
written as 24-bit bottom-up .bmp files."""
import struct
import sys


def write_bmp(path, width, height, pixel):
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - width * 3)
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def startup(x, y):
    # Dark blue field with a lighter band across the middle.
    if 200 <= y < 280:
        return (40, 80, 160)
    return (8, 12, 32 + y // 16)


def icon(x, y):
    inside = 4 <= x < 28 and 4 <= y < 28
    return (230, 60, 60) if inside else (20, 20, 20)


out = sys.argv[1]
write_bmp(out + "/startup107.bmp", 640, 480, startup)
write_bmp(out + "/icon102.bmp", 32, 32, icon)
