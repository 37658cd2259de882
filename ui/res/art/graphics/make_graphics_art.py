#!/usr/bin/env python3
"""Draws the three pictures beside the colour adjustment rows: brightness
(dark to light), saturation (grey to full colour) and contrast (flat to
sharp stripes). Small 24-bit bitmaps the page stretches over its controls.

Run from anywhere: python3 make_graphics_art.py (writes beside itself)."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(HERE))
from bmpfile import write_bmp24  # noqa: E402

W, H = 16, 14


def bmp24(name, pixels):
    """pixels: rows top first of (r, g, b)."""
    write_bmp24(os.path.join(HERE, name), pixels)


def mix(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def brightness():
    return [[mix((0, 0, 0), (255, 255, 255), x / (W - 1)) for x in range(W)] for _ in range(H)]


def saturation():
    return [[mix((128, 128, 128), (220, 30, 30), x / (W - 1)) for x in range(W)] for _ in range(H)]


def contrast():
    rows = []
    for y in range(H):
        row = []
        for x in range(W):
            t = x / (W - 1)
            light = mix((150, 150, 150), (255, 255, 255), t)
            dark = mix((110, 110, 110), (0, 0, 0), t)
            row.append(light if (y // 2) % 2 == 0 else dark)
        rows.append(row)
    return rows


bmp24("adjust_brightness.bmp", brightness())
bmp24("adjust_saturation.bmp", saturation())
bmp24("adjust_contrast.bmp", contrast())
