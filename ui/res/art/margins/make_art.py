#!/usr/bin/env python3
"""Draws the margin and binding pictures of the paper-options pages.

The margin pictures are 24x24 bitmaps of a sheet of paper (white, grey
border) with a blue bar marking the margin being edited; the binding
pictures are 24x24 icons of the front or back of a sheet with its bound
edge. Run it in this folder; it writes the .bmp and .ico files the resource
script names.
"""
import os
import struct
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from bmpfile import write_ico  # noqa: E402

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
# Binding pictures: icons of the sheet's front (white) or back (grey) with
# the bound edge marked and two holes on it; the text lines stand at the
# top of a page printed upright and at its bottom when it is turned. "None"
# shows the page without an edge. Each picture is (front, edge, turned).
def binding_icon(number, front, side, turned):
    w, h = 14, 20
    x0, y0 = (SIZE - w) // 2, (SIZE - h) // 2
    magenta = (255, 0, 255)
    paper = (255, 255, 255) if front else (215, 215, 215)
    blue = (30, 90, 200)
    ink = (96, 96, 96)
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            colour = magenta
            if x0 <= x < x0 + w and y0 <= y < y0 + h:
                border = x in (x0, x0 + w - 1) or y in (y0, y0 + h - 1)
                colour = (0, 0, 0) if border else paper
                if not border:
                    bar = {
                        "left": x0 + 1 <= x <= x0 + 2,
                        "right": x0 + w - 3 <= x <= x0 + w - 2,
                        "top": y0 + 1 <= y <= y0 + 2,
                        "bottom": y0 + h - 3 <= y <= y0 + h - 2,
                        None: False,
                    }[side]
                    hole = {
                        "left": x == x0 + 4 and y in (y0 + 6, y0 + h - 7),
                        "right": x == x0 + w - 5 and y in (y0 + 6, y0 + h - 7),
                        "top": y == y0 + 4 and x in (x0 + 4, x0 + w - 5),
                        "bottom": y == y0 + h - 5 and x in (x0 + 4, x0 + w - 5),
                        None: False,
                    }[side]
                    lines = (y0 + 6, y0 + 9, y0 + 12) if not turned else (y0 + h - 7, y0 + h - 10, y0 + h - 13)
                    if bar:
                        colour = blue
                    elif hole:
                        colour = (0, 0, 0)
                    elif y in lines and x0 + 6 <= x <= x0 + w - 6:
                        colour = ink
            row.append(colour)
        rows.append(row)
    write_ico(os.path.join(os.path.dirname(os.path.abspath(__file__)), f"b{number}.ico"), rows, magenta)


# The edge the back of a sheet is bound on when it is turned about its long
# side, and the edge a page turned upside down is bound on.
MIRROR = {"left": "right", "right": "left", "top": "top", "bottom": "bottom", None: None}
TURN = {"left": "right", "right": "left", "top": "bottom", "bottom": "top", None: None}
# Per binding choice (none, left, top, right, bottom): the icon numbers of the
# front (upright, turned) and of the back (as bound, turned).
CHOICES = [(None, (893, 1003), (891, 892)), ("left", (875, 1001), (897, 898)), ("top", (896, 1004), (894, 895)),
           ("right", (890, 1002), (888, 889)), ("bottom", (887, 1005), (885, 886))]
for side, (front, front_turned), (back, back_turned) in CHOICES:
    binding_icon(front, True, side, False)
    binding_icon(front_turned, True, TURN[side], True)
    binding_icon(back, False, MIRROR[side], False)
    binding_icon(back_turned, False, TURN[MIRROR[side]], True)
