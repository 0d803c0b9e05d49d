#!/usr/bin/env python3
"""Makes the picture at the left of the installer's finish page from the application icon.

    make-wizard-picture.py OUTPUT.bmp ICON-256.png

The Modern UI's wizard picture: 164 x 314 pixels, a 24-bit Windows bitmap. The icon, halved
to 128 x 128, stands near the top on a white ground, the colour of the page beside it.
The PNG is read by make-icon.py's reader, so the build needs nothing beyond python3.
"""
import os
import runpy
import struct
import sys

WIDTH, HEIGHT = 164, 314
ICON, TOP = 128, 48
GROUND = (255, 255, 255)


def png_reader():
    here = os.path.dirname(os.path.abspath(__file__))
    return runpy.run_path(os.path.join(here, "make-icon.py"))["read_png_rgba"]


def halved(width, rows):
    """Each 2 x 2 block of RGBA pixels as one, averaged with its alpha as weight."""
    out = []
    for y in range(0, len(rows), 2):
        line = []
        for x in range(0, width, 2):
            block = [rows[y + dy][4 * (x + dx):4 * (x + dx) + 4] for dy in (0, 1) for dx in (0, 1)]
            alpha = sum(p[3] for p in block)
            colour = [sum(p[c] * p[3] for p in block) // alpha if alpha else 0 for c in range(3)]
            line.append((*colour, alpha // 4))
        out.append(line)
    return out


def main(argv):
    if len(argv) != 3:
        raise SystemExit("usage: make-wizard-picture.py OUTPUT.bmp ICON-256.png")
    with open(argv[2], "rb") as f:
        width, height, rows = png_reader()(f.read(), argv[2])
    if (width, height) != (2 * ICON, 2 * ICON):
        raise SystemExit(f"{argv[2]}: the icon must be {2 * ICON} x {2 * ICON}")
    icon = halved(width, rows)
    left = (WIDTH - ICON) // 2
    stride = (3 * WIDTH + 3) // 4 * 4
    pixels = bytearray()
    for y in reversed(range(HEIGHT)):  # a bitmap's rows go bottom-up
        line = bytearray()
        for x in range(WIDTH):
            r, g, b = GROUND
            if TOP <= y < TOP + ICON and left <= x < left + ICON:
                *colour, a = icon[y - TOP][x - left]
                r, g, b = ((c * a + ground * (255 - a)) // 255 for c, ground in zip(colour, GROUND))
            line += bytes((b, g, r))
        pixels += line + bytes(stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    file_header = struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(pixels), 0, 0, 14 + len(header))
    with open(argv[1], "wb") as f:
        f.write(file_header + header + pixels)


if __name__ == "__main__":
    main(sys.argv)
