#!/usr/bin/env python3
"""Makes the Windows application icon (.ico) from the project's PNG icons.

    make-icon.py OUTPUT.ico INPUT.png...

Sizes below 256 go in as 32-bit device-independent bitmaps with an AND mask, the form
every Windows version and every resource tool reads; 256 x 256 goes in as the PNG
itself, as Windows stores it from Vista on. Only Python's standard library is used, so
the build needs nothing beyond python3. The inputs must be 8-bit RGBA PNGs without
interlacing (what packaging/icons holds).
"""
import struct
import sys
import zlib


def read_png_rgba(data, name):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"{name}: not a PNG")
    pos = 8
    header = None
    idat = b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        raise SystemExit(f"{name}: no IHDR")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour != 6 or interlace != 0:
        raise SystemExit(f"{name}: needs an 8-bit RGBA PNG without interlacing")
    raw = zlib.decompress(idat)
    stride = width * 4
    rows = []
    previous = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up = previous[i]
            upper_left = previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else upper_left
                line[i] = (line[i] + predictor) & 0xFF
            elif kind != 0:
                raise SystemExit(f"{name}: unknown PNG filter {kind}")
        rows.append(bytes(line))
        previous = line
    return width, height, rows


def bitmap_entry(width, height, rows):
    """BITMAPINFOHEADER, BGRA pixels bottom-up, then the 1-bit AND mask (set where clear)."""
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    mask = bytearray()
    mask_stride = ((width + 31) // 32) * 4
    for row in reversed(rows):
        mask_row = bytearray(mask_stride)
        for x in range(width):
            r, g, b, a = row[4 * x:4 * x + 4]
            pixels += bytes((b, g, r, a))
            if a == 0:
                mask_row[x // 8] |= 0x80 >> (x % 8)
        mask += mask_row
    return info + bytes(pixels) + bytes(mask)


def main(argv):
    if len(argv) < 3:
        raise SystemExit("usage: make-icon.py OUTPUT.ico INPUT.png...")
    entries = []
    for name in argv[2:]:
        with open(name, "rb") as f:
            data = f.read()
        width, height, rows = read_png_rgba(data, name)
        if width != height or width > 256:
            raise SystemExit(f"{name}: an icon is square and at most 256 pixels")
        image = data if width == 256 else bitmap_entry(width, height, rows)
        entries.append((width, image))
    entries.sort(key=lambda entry: entry[0])

    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for width, image in entries:
        size_byte = width % 256  # 0 stands for 256
        out += struct.pack("<BBBBHHII", size_byte, size_byte, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for _, image in entries:
        out += image
    with open(argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main(sys.argv)
