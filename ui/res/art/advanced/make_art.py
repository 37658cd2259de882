#!/usr/bin/env python3
"""Draws the guide's bitmaps: the three step marks (current, later, done), an
arrow-shaped band the step label lies on, and the illustrations of the
guide's first choice (one, two and four pages on a sheet); and the note icon
of the banner dialog (a white "i" on a blue disc).

Run from anywhere: python3 make_art.py (writes beside itself)."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(HERE))
from bmpfile import write_bmp24, write_ico  # noqa: E402

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (160, 160, 160)
BLUE = (60, 110, 210)
PALE = (200, 215, 240)
GREEN = (70, 160, 90)
MAGENTA = (255, 0, 255)  # the icons' transparent colour


def bmp24(name, pixels):
    """pixels: rows top first of (r, g, b)."""
    write_bmp24(os.path.join(HERE, name), pixels)


def note():
    """16 x 16: a blue disc with a white "i" (its dot, then its stem)."""
    size = 16
    rows = [[MAGENTA] * size for _ in range(size)]
    for y in range(size):
        for x in range(size):
            dx, dy = x - 7.5, y - 7.5
            if dx * dx + dy * dy <= 7.6 * 7.6:
                rows[y][x] = BLUE
    for y, x0, x1 in [(3, 7, 9), (4, 7, 9)] + [(y, 7, 9) for y in range(6, 12)] + [(12, 6, 10)]:
        for x in range(x0, x1):
            rows[y][x] = WHITE
    return rows


def step(colour):
    """A band 120 x 28 ending in an arrow point 21 pixels long."""
    w, h, point = 120, 28, 21
    rows = []
    for y in range(h):
        reach = w - point + (point * (h // 2 - abs(y - h // 2))) // (h // 2)
        rows.append([colour if x < reach else WHITE for x in range(w)])
    return rows


def sheet(pages):
    """A 64 x 80 sheet holding 1, 2 or 4 page blocks."""
    w, h = 64, 80
    rows = [[WHITE] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            if x in (0, w - 1) or y in (0, h - 1):
                rows[y][x] = BLACK
    cols, lines = {1: (1, 1), 2: (1, 2), 4: (2, 2)}[pages]
    cw, ch = (w - 8) // cols, (h - 8) // lines
    for c in range(cols):
        for r in range(lines):
            for y in range(6 + r * ch, 2 + (r + 1) * ch):
                for x in range(6 + c * cw, 2 + (c + 1) * cw):
                    rows[y][x] = BLUE if (y // 4) % 2 else PALE
    return rows


bmp24("step_current.bmp", step(BLUE))
bmp24("step_later.bmp", step(GREY))
bmp24("step_done.bmp", step(GREEN))
bmp24("choice_0.bmp", sheet(1))
bmp24("choice_1.bmp", sheet(2))
bmp24("choice_2.bmp", sheet(4))
write_ico(os.path.join(HERE, "note.ico"), note(), MAGENTA)
