#!/usr/bin/env python3
"""Draws the preview pictures of pictures.rc: small bitmaps whose magenta
(255, 0, 255) areas are transparent when a picture is composed, the 8-bit
colour-adjustment sample, the background pattern and the preview icons. The
job type, manual feed, graphics and finishing pictures, named by their
numbers, are drawn by make_feature_art.py.

Run from anywhere: python3 make_art.py (writes beside itself)."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(HERE))
from bmpfile import write_bmp24, write_ico  # noqa: E402

MAGENTA = (255, 0, 255)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (128, 128, 128)
BLUE = (40, 90, 200)
RED = (200, 40, 40)
GREEN = (40, 160, 60)
YELLOW = (240, 200, 40)
LIGHT = (200, 200, 200)
DARK = (64, 64, 64)


def bmp24(name, pixels):
    """pixels: rows top first of (r, g, b)."""
    write_bmp24(os.path.join(HERE, name), pixels)


def bmp8(name, palette, indices):
    h = len(indices)
    w = len(indices[0])
    stride = (w + 3) // 4 * 4
    rows = b""
    for row in reversed(indices):
        rows += bytes(row) + b"\0" * (stride - w)
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835, len(palette), 0)
    off = 14 + 40 + len(table)
    filehdr = struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(filehdr + header + table + rows)


def ico(name, pixels):
    """An icon of 32 bits a pixel (16 or 32 pixels a side); magenta pixels
    are transparent."""
    write_ico(os.path.join(HERE, name), pixels, MAGENTA)


def canvas(w, h, fill=MAGENTA):
    return [[fill] * w for _ in range(h)]


def rect(img, x0, y0, x1, y1, colour, fill=None):
    for y in range(y0, y1):
        for x in range(x0, x1):
            edge = x in (x0, x1 - 1) or y in (y0, y1 - 1)
            if edge:
                img[y][x] = colour
            elif fill is not None:
                img[y][x] = fill


def dot(img, x, y, colour, size=2):
    for dy in range(size):
        for dx in range(size):
            if 0 <= y + dy < len(img) and 0 <= x + dx < len(img[0]):
                img[y + dy][x + dx] = colour


# The feature pictures beside the main page's combos sit in statics of
# 16 x 16 dialog units (24 x 26 pixels): their pages fit that in either
# orientation, as the job type's pictures do.
SMALL_W, SMALL_H = 18, 24


def page(w=SMALL_W, h=SMALL_H, landscape=False):
    if landscape:
        w, h = h, w
    img = canvas(w, h)
    rect(img, 1, 1, w - 1, h - 1, BLACK, WHITE)
    return img


def main():
    # The colour-adjustment sample: 8 bits, entries 2-97 colours, 98-113
    # greys, 114-127 blues (the ranges adjusted apart).
    palette = [BLACK, WHITE]
    for i in range(96):
        palette.append(((i * 8) % 256, (i * 5 + 60) % 256, (255 - i * 2) % 256))
    for i in range(16):
        palette.append((i * 16, i * 16, i * 16))
    for i in range(14):
        palette.append((20, 40 + i * 10, 120 + i * 9))
    palette += [(0, 0, 0)] * (256 - len(palette))
    indices = [[2 + (x + y * 4) % 126 for x in range(32)] for y in range(16)]
    bmp8("colour_sample.bmp", palette, indices)

    # The background pattern: two greys in a checker of 2-pixel squares.
    pattern = [[(192, 192, 192) if ((x // 2 + y // 2) % 2) else (160, 160, 160) for x in range(8)] for y in range(8)]
    bmp24("pattern.bmp", pattern)

    # Feature pictures: a page with marks.
    for land in (False, True):
        suffix = "l" if land else "p"
        img = page(landscape=land)
        bmp24("page_%s.bmp" % suffix, img)
        img = page(landscape=land)
        dot(img, 3, 3, BLACK)
        bmp24("staple_corner_%s.bmp" % suffix, img)
        img = page(landscape=land)
        w = len(img[0])
        dot(img, 3, 3, BLACK)
        dot(img, w - 5, 3, BLACK)
        bmp24("staple_two_%s.bmp" % suffix, img)
        img = page(landscape=land)
        for y in range(6, len(img) - 6, 8):
            dot(img, 3, y, GREY, 3)
        bmp24("punch_%s.bmp" % suffix, img)
        img = page(landscape=land)
        for x in range(3, len(img[0]) - 3):
            img[len(img) // 2][x] = BLUE
        bmp24("duplex_%s.bmp" % suffix, img)
        # Each staple and punch choice at its own corner or edge of the page
        # as the reader sees it: the staples 1 top left, 2 along the top, 3
        # top right and on clockwise to 8 along the left; the holes 1 left,
        # 2 top, 3 right, 4 bottom.
        h, w = len(img), len(img[0])
        corners = [(3, 3), (w - 5, 3), (w - 5, h - 5), (3, h - 5)]  # clockwise from top left
        for value in range(1, 9):
            img = page(landscape=land)
            first = (value - 1) // 2
            for corner in ([first] if value % 2 else [first, (first + 1) % 4]):
                dot(img, corners[corner][0], corners[corner][1], BLACK)
            bmp24("staple_%d_%s.bmp" % (value, suffix), img)
        for value, edge in enumerate(("left", "top", "right", "bottom"), start=1):
            img = page(landscape=land)
            if edge in ("left", "right"):
                for y in range(6, h - 6, 8):
                    dot(img, 3 if edge == "left" else w - 6, y, GREY, 3)
            else:
                for x in range(6, w - 6, 8):
                    dot(img, x, 3 if edge == "top" else h - 6, GREY, 3)
            bmp24("punch_%d_%s.bmp" % (value, suffix), img)
    for n, colour in enumerate((GREY, BLACK, RED)):
        img = page()
        rect(img, 4, 6, 14, 18, colour, colour)
        bmp24("colour_mode_%d.bmp" % n, img)
    for n in range(3):
        img = page(24, 32)
        for k in range(n + 1):
            rect(img, 4 + k * 5, 10, 8 + k * 5, 22, GREEN, GREEN)
        bmp24("fold_%d.bmp" % n, img)
    # The main page's small pictures (16 x 16 dialog units): the favourites
    # (a page with a star), the printer's status link (a printer with a
    # signal) and the guide (a page with a question mark).
    img = page()
    for y, (x0, x1) in enumerate(((8, 10), (8, 10), (4, 14), (5, 13), (6, 12), (6, 12), (5, 13), (5, 8), (10, 13))):
        for x in range(x0, x1):
            img[7 + y][x] = YELLOW
    bmp24("favorites.bmp", img)
    img = canvas(SMALL_W + 6, SMALL_H)
    rect(img, 2, 11, 22, 21, BLACK, LIGHT)
    rect(img, 6, 6, 18, 11, BLACK, WHITE)
    rect(img, 6, 17, 18, 19, DARK, DARK)
    for r in (2, 4):
        for x in range(12 - r, 13 + r):
            img[5 - r][x] = GREEN
    bmp24("status_link.bmp", img)
    img = page()
    for x, y in ((7, 6), (8, 5), (9, 5), (10, 5), (11, 6), (11, 7), (10, 8), (9, 9), (9, 10), (9, 11), (9, 15)):
        dot(img, x - 1, y + 1, BLUE)
    bmp24("guide.bmp", img)
    # Colour previews: a sample picture in grey, colour and matched colour.
    for n, colours in enumerate(((GREY, BLACK), (RED, BLUE), (GREEN, BLUE))):
        img = canvas(32, 24)
        rect(img, 1, 1, 31, 23, colours[1], WHITE)
        rect(img, 6, 6, 18, 18, colours[0], colours[0])
        bmp24("preview_%d.bmp" % n, img)

    # Page layout layers.
    bmp24("layout_sheet_p.bmp", page(32, 40))
    bmp24("layout_sheet_l.bmp", page(32, 40, True))
    for s in range(4):
        img = canvas(20, 26)
        cells = [(1, 1), (1, 2), (2, 1), (2, 2)][s]
        cw, ch = 20 // cells[0], 26 // cells[1]
        for i in range(cells[0]):
            for j in range(cells[1]):
                rect(img, i * cw, j * ch, (i + 1) * cw, (j + 1) * ch, GREY)
        bmp24("layout_pages_%d.bmp" % s, img)
    img = canvas(32, 40)
    rect(img, 0, 0, 32, 6, BLUE, BLUE)
    bmp24("layout_cover.bmp", img)
    for e in range(3):
        img = canvas(6, 6)
        dot(img, 1, 1, RED, 2 + e)
        bmp24("layout_side_%d.bmp" % e, img)
    img = canvas(8, 8)
    rect(img, 1, 1, 7, 7, GREEN)
    bmp24("layout_copies.bmp", img)
    img = canvas(8, 8)
    rect(img, 0, 0, 8, 8, BLUE)
    dot(img, 3, 3, BLUE)
    bmp24("layout_cover_duplex.bmp", img)
    for g in range(2):
        img = canvas(32, 2 + g)
        for x in range(0, 32, 2):
            img[0][x] = BLACK
        bmp24("layout_fold_%d.bmp" % g, img)
    for h in range(3):
        img = canvas(4, 12)
        rect(img, 0, 0, 4, 12, [RED, GREEN, BLUE][h])
        bmp24("layout_edge_%d.bmp" % h, img)

    # Preview icons.
    for n, colour in enumerate((GREY, BLUE, RED, GREEN)):
        img = canvas(16, 16)
        rect(img, 2, 1, 14, 15, BLACK, WHITE)
        for y in range(3, 13, 3):
            for x in range(4, 12):
                img[y][x] = colour
        ico("icon_%d.ico" % n, img)

    # The settings icon panel's cells (32 x 32), one for what each cell's
    # tip sums up: the orientation, the collation, the extra sheets (banner
    # and slip sheets), the overlay, the finishing and the page layout.
    for name, draw in (("panel_orientation", panel_orientation), ("panel_collate", panel_collate),
                       ("panel_sheets", panel_sheets), ("panel_overlay", panel_overlay),
                       ("panel_finishing", panel_finishing), ("panel_layout", panel_layout)):
        img = canvas(32, 32)
        draw(img)
        ico(name + ".ico", img)


def panel_page(img, x0, y0, x1, y1):
    """A white page with a black edge and three grey text lines."""
    rect(img, x0, y0, x1, y1, BLACK, WHITE)
    for y in range(y0 + 4, min(y1 - 3, y0 + 13), 4):
        for x in range(x0 + 3, x1 - 3):
            img[y][x] = GREY


def panel_orientation(img):
    panel_page(img, 7, 2, 25, 30)


def panel_collate(img):
    for n, (x, y) in enumerate(((2, 2), (8, 7), (14, 12))):
        panel_page(img, x, y, x + 16, y + 19)
        for yy in range(y + 13, y + 17):
            img[yy][x + 12 - n] = BLUE


def panel_sheets(img):
    panel_page(img, 10, 2, 29, 28)
    rect(img, 3, 8, 22, 30, BLACK, BLUE)


def panel_overlay(img):
    panel_page(img, 6, 2, 26, 30)
    for i in range(12):
        img[22 - i][10 + i] = RED
        img[23 - i][10 + i] = RED


def panel_finishing(img):
    panel_page(img, 6, 2, 26, 30)
    for i in range(6):
        img[5 + i][8 + i] = BLACK
        img[5 + i][9 + i] = BLACK
    for y in (16, 24):
        rect(img, 8, y, 11, y + 3, BLACK, BLACK)


def panel_layout(img):
    rect(img, 4, 2, 28, 30, BLACK, WHITE)
    for x0, y0 in ((6, 4), (17, 4), (6, 17), (17, 17)):
        rect(img, x0, y0, x0 + 9, y0 + 11, GREY, WHITE)
        for x in range(x0 + 2, x0 + 7):
            img[y0 + 3][x] = BLUE


if __name__ == "__main__":
    main()
