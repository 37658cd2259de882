#!/usr/bin/env python3
"""Draws the stamp previews' paper pictures: a white sheet of 106 x 151
units inside a two-unit frame (a grey border and a darker shadow), portrait
and landscape, as 24-bit bitmaps."""
import struct

FRAME = 2
SHORT, LONG = 106, 151


def bmp(width, height, pixel):
    stride = (width * 3 + 3) & ~3
    rows = b""
    for y in range(height - 1, -1, -1):  # bottom-up
        row = b"".join(bytes(reversed(pixel(x, y))) for x in range(width))
        rows += row + b"\0" * (stride - width * 3)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 3780, 3780, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + 40 + len(rows), 0, 0, 54) + header + rows


def paper(width, height):
    def pixel(x, y):
        inside = FRAME <= x < width - FRAME and FRAME <= y < height - FRAME
        if inside:
            return (255, 255, 255)
        if x >= width - FRAME or y >= height - FRAME:
            return (96, 96, 96)  # the shadow right and below
        return (160, 160, 160)
    return bmp(width, height, pixel)


open("paper_portrait.bmp", "wb").write(paper(SHORT + 2 * FRAME, LONG + 2 * FRAME))
open("paper_landscape.bmp", "wb").write(paper(LONG + 2 * FRAME, SHORT + 2 * FRAME))
