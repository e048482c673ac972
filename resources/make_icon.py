#!/usr/bin/env python3
"""Writes vantrel.ico: one 32 x 32 icon in the 16 standard colours.

The picture is a profile file: a page with a folded corner, a section header
in brackets and key=value lines below it. Run it again after changing the
picture and commit the .ico with it:

    python3 resources/make_icon.py resources/vantrel.ico
"""

import struct
import sys

# The 16-colour palette of Windows icons, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]

# One character per pixel; '.' is transparent, the others name palette entries.
COLOURS = {'k': 0, 'r': 1, 'g': 2, 'n': 4, 't': 6, 's': 7, 'd': 8, 'b': 12, 'w': 15}

PICTURE = [
    "................................",
    "....kkkkkkkkkkkkkkkkkkk.........",
    "....kwwwwwwwwwwwwwwwwwkk........",
    "....kwwwwwwwwwwwwwwwwwksk.......",
    "....kwwwwwwwwwwwwwwwwwkwsk......",
    "....kwwnnwwwwwwwwwnnwwkwwsk.....",
    "....kwwnwwbbbbbbbwwnwwkkkkkk....",
    "....kwwnwwbbbbbbbwwnwwwssssk....",
    "....kwwnnwwwwwwwwwnnwwwwwwwkd...",
    "....kwwwwwwwwwwwwwwwwwwwwwwkd...",
    "....kwwttttttwdwkkkkkkkwwwwkd...",
    "....kwwwwwwwwwwwwwwwwwwwwwwkd...",
    "....kwwtttttwwdwkkkkkkkkkwwkd...",
    "....kwwwwwwwwwwwwwwwwwwwwwwkd...",
    "....kwwttttttttwdwkkkkkwwwwkd...",
    "....kwwwwwwwwwwwwwwwwwwwwwwkd...",
    "....kwwwwwwwwwwwwwwwwwwwwwwkd...",
    "....kwwnnwwwwwwwwwwwnnwwwwwkd...",
    "....kwwnwwrrrrrrrrrwwnwwwwwkd...",
    "....kwwnwwrrrrrrrrrwwnwwwwwkd...",
    "....kwwnnwwwwwwwwwwwnnwwwwwkd...",
    "....kwwwwwwwwwwwwwwwwwwwwwwkd...",
    "....kwwtttttttwdwkkkkkkkkwwkd...",
    "....kwwwwwwwwwwwwwwwwwwwwwwkd...",
    "....kwwttttwdwkkkkkkkkkkkwwkd...",
    "....kwwwwwwwwwwwwwwwwwwwwwwkd...",
    "....kwwtttttttttwdwkkkkwwwwkd...",
    "....kwwwwwwwwwwwwwwwwwwwwwwkd...",
    "....kwwwwwwwwwwwwwwwwwwwwwwkd...",
    "....kkkkkkkkkkkkkkkkkkkkkkkkd...",
    ".....ddddddddddddddddddddddddd..",
    "................................",
]


def icon_bytes():
    assert len(PICTURE) == 32 and all(len(row) == 32 for row in PICTURE)
    colour = []  # 4 bits per pixel, bottom row first
    mask = []  # 1 bit per pixel, set where transparent
    for row in reversed(PICTURE):
        indices = [COLOURS.get(c, 0) for c in row]
        colour += [indices[i] << 4 | indices[i + 1] for i in range(0, 32, 2)]
        bits = ''.join('1' if c == '.' else '0' for c in row)
        mask += [int(bits[i:i + 8], 2) for i in range(0, 32, 8)]
    palette = b''.join(struct.pack('<4B', b, g, r, 0) for r, g, b in PALETTE)
    # The image's header counts the colour and the mask halves: height 64.
    header = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 4, 0, len(colour) + len(mask), 0, 0, 16,
                         0)
    image = header + palette + bytes(colour) + bytes(mask)
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', 32, 32, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit('usage: make_icon.py OUTPUT.ico')
    with open(sys.argv[1], 'wb') as out:
        out.write(icon_bytes())
