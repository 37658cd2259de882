#!/usr/bin/env python3
"""Draws the margin and binding pictures of the paper-options pages.

Each picture is a 24x24 sheet of paper (white, grey border) with a blue bar
marking an edge: the margin being edited or the side that is bound. Run it
in this folder; it writes the .bmp files the resource script names.
"""
import struct

SIZE = 24
PAPER = (255, 255, 255)
EDGE = (128, 128, 128)
MARK = (200, 90, 30)  # blue in BGR order
BACK = (240, 240, 240)


def picture(name, side, landscape=False, dots=0):
    w, h = (18, 14) if landscape else (14, 18)
    x0, y0 = (SIZE - w) // 2, (SIZE - h) // 2
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            inside = x0 <= x < x0 + w and y0 <= y < y0 + h
            border = inside and (x in (x0, x0 + w - 1) or y in (y0, y0 + h - 1))
            colour = BACK
            if inside:
                colour = EDGE if border else PAPER
                mark = {
                    "left": x0 + 1 <= x <= x0 + 3,
                    "right": x0 + w - 4 <= x <= x0 + w - 2,
                    "top": y0 + 1 <= y <= y0 + 3,
                    "bottom": y0 + h - 4 <= y <= y0 + h - 2,
                }[side]
                if mark and not border:
                    colour = MARK
                # Small dots tell the variants of a side apart.
                if dots and y == y0 + h // 2 and x0 + 5 <= x < x0 + 5 + 2 * dots and (x - x0) % 2 == 1:
                    colour = EDGE
            row.append(colour)
        rows.append(row)
    stride = (SIZE * 3 + 3) & ~3
    pixels = b""
    for row in reversed(rows):
        line = b"".join(struct.pack("BBB", *c) for c in row)
        pixels += line + b"\0" * (stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    data = b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels
    with open(name, "wb") as f:
        f.write(data)


# Margin pictures: the side, portrait and landscape.
for name, side, landscape in [("876.bmp", "left", False), ("882.bmp", "right", False), ("881.bmp", "right", True),
                              ("884.bmp", "top", False), ("883.bmp", "top", True), ("880.bmp", "bottom", False),
                              ("879.bmp", "bottom", True)]:
    picture(name, side, landscape)
# Binding pictures: the bound side, with dots for the variants.
for number, side, dots in [(875, "left", 1), (885, "top", 1), (886, "top", 2), (887, "left", 2),
                           (888, "right", 1), (889, "right", 2), (890, "bottom", 1), (891, "left", 3),
                           (892, "left", 4), (893, "top", 3), (894, "bottom", 2), (1001, "left", 0),
                           (1002, "right", 0), (1003, "top", 0), (1004, "bottom", 0), (1005, "top", 4)]:
    picture(f"{number}.bmp", side, False, dots)
