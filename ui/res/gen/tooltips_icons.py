#!/usr/bin/env python3
"""Draws the feed icons of the paper-source lists (icons 1011 and 1012 of
the resource file): a 16 x 16 sheet of paper with an arrow showing which
edge goes into the printer first. 1011: the long edge leads (the sheet
lies across the arrow); 1012: the short edge leads (the sheet stands).

Writes ui/res/art/tooltips/feed_long.ico and feed_short.ico (32 bits a
pixel with an AND mask). Run from anywhere; the output is checked in.
"""
import os
import struct

SIZE = 16
BLACK = (0, 0, 0, 255)
WHITE = (255, 255, 255, 255)
BLUE = (0, 90, 200, 255)


def draw(long_edge):
    pixels = [[None] * SIZE for _ in range(SIZE)]  # None: transparent
    # The sheet: wide when its long edge leads, tall otherwise.
    if long_edge:
        left, top, right, bottom = 1, 5, 14, 13
    else:
        left, top, right, bottom = 4, 2, 12, 14
    for y in range(top, bottom + 1):
        for x in range(left, right + 1):
            edge = x in (left, right) or y in (top, bottom)
            pixels[y][x] = BLACK if edge else WHITE
    # The arrow above the sheet, pointing up (the feed direction).
    centre = (left + right) // 2
    tip = 0
    for y in range(tip, top):
        pixels[y][centre] = BLUE
    for d in range(1, 3):
        y = tip + d
        if y < top:
            for x in (centre - d, centre + d):
                if 0 <= x < SIZE:
                    pixels[y][x] = BLUE
    return pixels


def ico(pixels):
    # Colour rows bottom-up, BGRA; then the AND mask (1 = transparent),
    # rows padded to four bytes.
    colour = bytearray()
    mask = bytearray()
    for y in reversed(range(SIZE)):
        bits = 0
        for x in range(SIZE):
            p = pixels[y][x]
            if p is None:
                colour += bytes((0, 0, 0, 0))
                bits |= 1 << (SIZE - 1 - x)
            else:
                r, g, b, a = p
                colour += bytes((b, g, r, a))
        row = bits.to_bytes(SIZE // 8, 'big')
        mask += row + bytes((4 - len(row) % 4) % 4)
    header = struct.pack('<IiiHHIIiiII', 40, SIZE, SIZE * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + bytes(colour) + bytes(mask)
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', SIZE, SIZE, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(here, '..', 'art', 'tooltips')
    os.makedirs(out, exist_ok=True)
    for name, long_edge in (('feed_long.ico', True), ('feed_short.ico', False)):
        with open(os.path.join(out, name), 'wb') as f:
            f.write(ico(draw(long_edge)))


if __name__ == '__main__':
    main()
