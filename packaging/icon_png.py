#!/usr/bin/env python3
"""Writes the program's icon as a PNG for the desktop's icon theme.

    icon_png.py ICON.ico SIZE OUTPUT.png

Reads the one image of ICON.ico, the icon the Windows program carries (a
palette image with its transparency mask), and scales it to SIZE x SIZE by
repeating pixels, so that a larger icon stays as sharp as the small one. SIZE
must be a whole multiple of the icon's own size. The PNG holds no time stamp:
the same icon gives the same bytes.
"""

import struct
import sys
import zlib


def read_icon(path):
    """The icon's pixels, top row first, as (red, green, blue, alpha) tuples."""
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    if reserved != 0 or kind != 1 or count != 1:
        sys.exit(f"{path}: not an icon file with one image")
    offset = struct.unpack_from("<I", data, 6 + 12)[0]
    (header_size, width, double_height, planes, bits, compression) = struct.unpack_from(
        "<IiiHHI", data, offset)
    height = double_height // 2
    if header_size != 40 or planes != 1 or compression != 0 or bits not in (1, 4, 8):
        sys.exit(f"{path}: only uncompressed palette images are read")
    colours = struct.unpack_from("<I", data, offset + 32)[0] or 1 << bits
    palette_at = offset + header_size
    palette = [struct.unpack_from("<BBBx", data, palette_at + 4 * i)[::-1] for i in range(colours)]
    # Rows are stored bottom first, each padded to 4 bytes: the colour image, then the mask.
    colour_stride = (width * bits + 31) // 32 * 4
    mask_stride = (width + 31) // 32 * 4
    colour_at = palette_at + 4 * colours
    mask_at = colour_at + colour_stride * height

    def bit_field(row_start, x, size):
        bit = x * size
        byte = data[row_start + bit // 8]
        return byte >> (8 - size - bit % 8) & ((1 << size) - 1)

    rows = []
    for y in reversed(range(height)):
        row = []
        for x in range(width):
            index = bit_field(colour_at + y * colour_stride, x, bits)
            transparent = bit_field(mask_at + y * mask_stride, x, 1)
            row.append(palette[index] + ((0,) if transparent else (255,)))
        rows.append(row)
    return rows


def png_bytes(rows, size):
    if size % len(rows) != 0 or size % len(rows[0]) != 0:
        sys.exit(f"{size} is not a whole multiple of the icon's size")
    scale_y, scale_x = size // len(rows), size // len(rows[0])
    raw = bytearray()
    for row in rows:
        line = b"".join(bytes(pixel) * scale_x for pixel in row)
        raw += (b"\0" + line) * scale_y  # filter type 0 on every line

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(
            ">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: icon_png.py ICON.ico SIZE OUTPUT.png")
    picture = read_icon(sys.argv[1])
    with open(sys.argv[3], "wb") as out:
        out.write(png_bytes(picture, int(sys.argv[2])))
