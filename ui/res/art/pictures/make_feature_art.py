#!/usr/bin/env python3
"""Draws the feature illustrations and the finishing pictures whose bitmaps
are named by their resource numbers: one bitmap per choice of the job type,
the manual feed direction, the colour class, the colour-matching method and
target and the outside colour engine, and the finishing table (pages per
sheet in each page order, poster tiles, booklets), each in portrait and
landscape, upright and turned by half a turn. Magenta (255, 0, 255) areas
are transparent when a picture is composed.

Writes ids/NNNN.bmp beside itself and the resource list ../../pictures_art.rc
that pictures.rc includes. Run from anywhere: python3 make_feature_art.py."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(HERE))
from bmpfile import write_bmp  # noqa: E402

OUT = os.path.join(HERE, "ids")
RC = os.path.join(HERE, "..", "..", "pictures_art.rc")

MAGENTA = (255, 0, 255)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (128, 128, 128)
LIGHT = (200, 200, 200)
DARK = (64, 64, 64)
BLUE = (40, 90, 200)
PALE = (170, 200, 240)
RED = (200, 40, 40)
GREEN = (40, 160, 60)
YELLOW = (240, 200, 40)
ORANGE = (240, 140, 30)
CYAN = (40, 190, 210)
PURPLE = (140, 60, 170)

written = {}


# --- drawing helpers -------------------------------------------------------------

def canvas(w, h, fill=MAGENTA):
    return [[fill] * w for _ in range(h)]


def put(img, x, y, colour):
    if 0 <= y < len(img) and 0 <= x < len(img[0]):
        img[y][x] = colour


def box(img, x0, y0, x1, y1, colour, fill=None):
    """Frame of [x0, x1) x [y0, y1), filled inside when fill is given."""
    for y in range(y0, y1):
        for x in range(x0, x1):
            if x in (x0, x1 - 1) or y in (y0, y1 - 1):
                put(img, x, y, colour)
            elif fill is not None:
                put(img, x, y, fill)


def solid(img, x0, y0, x1, y1, colour):
    box(img, x0, y0, x1, y1, colour, colour)


def line(img, x0, y0, x1, y1, colour):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        put(img, x0, y0, colour)
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def disc(img, cx, cy, r, colour, ring=None):
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if d <= r * r:
                put(img, x, y, colour)
                if ring is not None and d > (r - 1) ** 2:
                    put(img, x, y, ring)


def arrow_up(img, cx, y0, y1, colour):
    for y in range(y0, y1):
        put(img, cx, y, colour)
    for k in range(1, 4):
        put(img, cx - k, y0 + k, colour)
        put(img, cx + k, y0 + k, colour)


def text_lines(img, x0, y0, x1, y1, colour, step=3):
    for y in range(y0, y1, step):
        end = x1 if (y // step) % 3 else x1 - (x1 - x0) // 3
        for x in range(x0, end):
            put(img, x, y, colour)


def turned(img):
    """The picture turned by half a turn."""
    return [list(reversed(row)) for row in reversed(img)]


def sheet(w, h):
    img = canvas(w, h)
    box(img, 1, 1, w - 1, h - 1, BLACK, WHITE)
    return img


def save(bitmap_id, img):
    assert bitmap_id not in written, bitmap_id
    name = "%d.bmp" % bitmap_id
    write_bmp(os.path.join(OUT, name), img)
    written[bitmap_id] = name


# --- feature illustrations (24 x 26, the main page's picture size: a page
# with a mark) ------------------------------------------------------------------

FW, FH = 24, 26


def page_with_text():
    img = sheet(FW, FH)
    text_lines(img, 4, 4, 20, 11, GREY)
    return img


def padlock(img, cx, y, body):
    box(img, cx - 4, y, cx + 5, y + 6, BLACK, None)   # the shackle
    solid(img, cx - 6, y + 4, cx + 7, y + 12, body)
    box(img, cx - 6, y + 4, cx + 7, y + 12, BLACK)
    solid(img, cx, y + 7, cx + 1, y + 10, BLACK)


def stack():
    img = canvas(FW, FH)
    for k in (4, 2, 0):
        box(img, 1 + k, 1 + (4 - k), 19 + k, FH - 1 - k, BLACK, WHITE)
    text_lines(img, 4, 7, 16, 12, GREY)
    return img


def job_types():
    # Normal printing: a page of text.
    save(5352, page_with_text())
    # Secure printing: the page is locked until the user releases it.
    img = page_with_text()
    padlock(img, 12, 12, YELLOW)
    save(5353, img)
    # Sample printing: one copy first (a page in front of a stack, checked).
    img = stack()
    for k in range(5):
        put(img, 6 + k, 17 + k // 2, GREEN)
        put(img, 6 + k, 18 + k // 2, GREEN)
    for k in range(8):
        put(img, 11 + k, 19 - k, GREEN)
        put(img, 11 + k, 20 - k, GREEN)
    save(5354, img)
    # Box printing: the job is kept in a box of the printer.
    img = page_with_text()
    solid(img, 3, 14, 21, 24, BLUE)
    box(img, 3, 14, 21, 24, BLACK)
    solid(img, 9, 17, 15, 19, WHITE)
    save(5356, img)
    # Delayed printing: a clock.
    img = page_with_text()
    disc(img, 12, 18, 6, WHITE, BLACK)
    line(img, 12, 18, 12, 14, BLACK)
    line(img, 12, 18, 15, 18, RED)
    save(5355, img)
    # Fax: the page goes out over the line.
    img = page_with_text()
    for r in (3, 5, 7):
        for y in range(-r, r + 1):
            x = int((r * r - y * y) ** 0.5)
            put(img, 7 + x, 18 + y, BLUE)
    solid(img, 4, 16, 7, 21, BLACK)
    save(5357, img)
    # Secure printing with a user ID: the lock and the user.
    img = page_with_text()
    padlock(img, 9, 12, ORANGE)
    disc(img, 18, 15, 2, BLUE)
    solid(img, 15, 19, 22, 24, BLUE)
    save(5652, img)
    # Sample printing with a user ID: the stack and the user.
    img = stack()
    disc(img, 11, 15, 2, BLUE)
    solid(img, 7, 19, 16, 23, BLUE)
    save(5653, img)


def manual_feed():
    # Which edge of the sheet enters the manual tray first: a sheet on the
    # tray with the arrow of its way in.
    def feed(long_edge):
        img = canvas(FW, FH)
        solid(img, 1, 20, 23, 25, GREY)  # the tray
        left, right = (2, 22) if long_edge else (6, 18)
        box(img, left, 9 if long_edge else 4, right, 20, BLACK, WHITE)
        arrow_up(img, 12, 1 if long_edge else 0, 8 if long_edge else 4, RED)
        solid(img, left, 20, right, 21, RED)
        return img
    # Value 1 feeds the long edge first; the sheet flag swaps the values.
    save(5649, feed(True))
    save(5650, feed(False))
    save(5647, feed(True))
    save(5648, feed(False))


# --- graphics page (40 x 28) ---------------------------------------------------------------

def sample_frame():
    img = canvas(40, 28)
    box(img, 1, 1, 39, 27, BLACK, WHITE)
    return img


# What a colour class holds: the low byte the colour depth, the high byte
# the kind of document it is tuned for.
def colour_class(value, alt):
    colour = (value & 0xFF) == 8
    kind = value >> 8
    ink = [BLUE, RED, GREEN, ORANGE] if colour else [DARK, GREY, LIGHT, BLACK]
    img = sample_frame()
    if alt:
        box(img, 1, 1, 39, 27, BLUE)
        box(img, 2, 2, 38, 26, BLUE)
    if kind == 0:      # general: text and a shape
        text_lines(img, 4, 5, 20, 22, ink[3])
        solid(img, 24, 8, 35, 20, ink[0])
    elif kind == 1:    # text
        text_lines(img, 4, 5, 36, 24, ink[3], 2)
    elif kind == 2:    # fine lines
        for x in range(5, 36, 4):
            line(img, x, 4, 40 - x, 24, ink[x // 4 % 3])
    elif kind == 3:    # charts
        for i, hgt in enumerate((8, 14, 18, 11)):
            solid(img, 6 + i * 8, 24 - hgt, 11 + i * 8, 24, ink[i % 4])
    elif kind == 4:    # photographs: sun over hills
        disc(img, 30, 8, 4, YELLOW if colour else LIGHT)
        for x in range(2, 38):
            top = 16 + abs((x % 16) - 8) // 2
            for y in range(top, 26):
                put(img, x, y, ink[2] if colour else GREY)
    else:              # presentations: a pie
        disc(img, 20, 14, 9, ink[0])
        for y in range(5, 15):
            for x in range(20, 30):
                if (x - 20) ** 2 + (y - 14) ** 2 <= 81:
                    put(img, x, y, ink[1])
    return img


def swatches(img, colours, y0=6, y1=22):
    w = 32 // len(colours)
    for i, c in enumerate(colours):
        solid(img, 4 + i * w, y0, 4 + (i + 1) * w - 1, y1, c)


def matching_methods():
    # 1: the driver's own colours.
    img = sample_frame()
    swatches(img, [RED, GREEN, BLUE])
    save(5317, img)
    # 2: matched to the screen through profiles: a screen, an arrow, a page.
    img = sample_frame()
    box(img, 4, 6, 17, 16, BLACK, PALE)
    solid(img, 9, 16, 12, 19, BLACK)
    solid(img, 6, 19, 15, 21, BLACK)
    for x in range(18, 24):
        put(img, x, 12, RED)
    put(img, 22, 11, RED)
    put(img, 22, 13, RED)
    box(img, 26, 5, 35, 23, BLACK, WHITE)
    swatches_small = [RED, GREEN, BLUE]
    for i, c in enumerate(swatches_small):
        solid(img, 28, 7 + i * 5, 33, 11 + i * 5, c)
    save(5318, img)
    # 3: a tone curve over the colours.
    img = sample_frame()
    swatches(img, [PALE, CYAN, BLUE])
    for x in range(4, 36):
        put(img, x, 23 - ((x - 4) * (x - 4)) // 60, BLACK)
    save(5399, img)
    # 4: vivid colours.
    img = sample_frame()
    swatches(img, [RED, YELLOW, GREEN, CYAN, PURPLE])
    save(5320, img)


# The matching target: the colours as that target shows them.
MATCHING_TARGETS = {
    0: [RED, GREEN, BLUE],            # as the printer prints
    1: [ORANGE, YELLOW, RED],         # warm
    2: [CYAN, BLUE, PURPLE],          # cool
    3: [RED, YELLOW, GREEN, CYAN],    # vivid
    4: [PALE, LIGHT, WHITE],          # soft
    6: [DARK, BLUE, BLACK],           # dark
    8: [GREY, LIGHT, DARK],           # grey
    9: [GREEN, CYAN, YELLOW],         # natural
}


def matching_targets():
    for value, bitmap_id in ((0, 5321), (1, 5322), (2, 5323), (3, 5324), (4, 5325), (6, 5327), (8, 5329),
                             (9, 5330)):
        img = sample_frame()
        swatches(img, MATCHING_TARGETS[value], 4, 18)
        # A screen below the swatches: what the colours are matched to.
        box(img, 14, 19, 26, 25, BLACK, PALE)
        save(bitmap_id, img)


def colour_engine():
    # 0: no outside colour engine (the page goes as it is).
    img = sample_frame()
    text_lines(img, 4, 5, 36, 12, GREY)
    swatches(img, [RED, GREEN, BLUE], 15, 23)
    save(5334, img)
    # 3-6: the outside engine in its modes: a gear and one bar per mode.
    for mode, bitmap_id in ((3, 5337), (4, 5338), (5, 5339), (6, 5340)):
        img = sample_frame()
        disc(img, 12, 14, 7, GREY, BLACK)
        disc(img, 12, 14, 2, WHITE)
        for k in range(8):
            dx, dy = [(0, -8), (6, -6), (8, 0), (6, 6), (0, 8), (-6, 6), (-8, 0), (-6, -6)][k]
            solid(img, 12 + dx - 1, 14 + dy - 1, 12 + dx + 1, 14 + dy + 1, BLACK)
        for i in range(mode - 2):
            solid(img, 24 + i * 3, 20 - i * 4, 26 + i * 3, 24, [RED, GREEN, BLUE, ORANGE][i])
        save(bitmap_id, img)


def colour_classes():
    values = (264, 513, 1, 8, 769, 257, 776, 1032, 1288)
    for n, value in enumerate(values):
        save(5341 + n, colour_class(value, False))
        save(5400 + n, colour_class(value, True))


# --- finishing pictures (48 x 64 portrait, 64 x 48 landscape) ---------------------------

# The cells of an N-up sheet: (columns, rows) on a portrait sheet.
NUP_GRID = {1: (1, 1), 2: (1, 2), 4: (2, 2), 8: (2, 4), 16: (4, 4), 32: (4, 8)}
# Orders: the reading order of the cells. 1 and 3: across, then down;
# 2: the other way; 4: down, then across; 5: across from the right;
# 6: down from the right.
SHADES = [(20, 50, 140), (40, 90, 200), (90, 130, 220), (140, 170, 235), (190, 210, 245)]


def order_cells(cols, rows, order):
    if order in (1, 3):
        return [(c, r) for r in range(rows) for c in range(cols)]
    if order == 2:
        return list(reversed([(c, r) for r in range(rows) for c in range(cols)]))
    if order == 4:
        return [(c, r) for c in range(cols) for r in range(rows)]
    if order == 5:
        return [(c, r) for r in range(rows) for c in reversed(range(cols))]
    return [(c, r) for c in reversed(range(cols)) for r in range(rows)]


def nup(pages, order, frames, landscape):
    w, h = (64, 48) if landscape else (48, 64)
    img = sheet(w, h)
    cols, rows = NUP_GRID[pages]
    if landscape:
        cols, rows = rows, cols
    iw, ih = w - 6, h - 6
    cw, ch = iw // cols, ih // rows
    cells = order_cells(cols, rows, order)
    # The reading order: the first page darkest, the last lightest, and a
    # red line from the first cell's centre through the cells.
    centres = []
    for i, (c, r) in enumerate(cells):
        x0, y0 = 3 + c * cw, 3 + r * ch
        shade = SHADES[min(len(SHADES) - 1, i * len(SHADES) // max(1, len(cells)))]
        solid(img, x0 + 1, y0 + 1, x0 + cw - 1, y0 + ch - 1, shade if pages > 1 else WHITE)
        if frames:
            box(img, x0, y0, x0 + cw, y0 + ch, BLACK)
        centres.append((x0 + cw // 2, y0 + ch // 2))
    if pages == 1:
        text_lines(img, 8, 8, w - 8, h - 8, GREY, 4)
    else:
        for (a, b) in zip(centres, centres[1:]):
            line(img, a[0], a[1], b[0], b[1], RED)
        solid(img, centres[0][0] - 1, centres[0][1] - 1, centres[0][0] + 2, centres[0][1] + 2, RED)
    return img


def poster(tiles, marks, landscape):
    w, h = (64, 48) if landscape else (48, 64)
    img = sheet(w, h)
    n = tiles & 0xFF
    # The picture spread over the tiles: a disc in the middle.
    disc(img, w // 2, h // 2, min(w, h) // 3, ORANGE)
    cw, ch = (w - 4) / n, (h - 4) / n
    for i in range(1, n):
        x = int(2 + i * cw)
        y = int(2 + i * ch)
        for k in range(2, h - 2):
            if marks or k % 2:
                put(img, x, k, BLACK if marks else GREY)
        for k in range(2, w - 2):
            if marks or k % 2:
                put(img, k, y, BLACK if marks else GREY)
    if marks:  # cut marks outside the tiles' corners
        for i in range(n + 1):
            x = int(2 + i * cw)
            y = int(2 + i * ch)
            for k in (0, 1):
                put(img, x, k, RED)
                put(img, x, h - 1 - k, RED)
                put(img, k, y, RED)
                put(img, w - 1 - k, y, RED)
    return img


def booklet(spine_right, subsets, cover, landscape):
    """An open booklet: two pages either side of the spine."""
    w, h = (64, 48) if landscape else (48, 64)
    img = canvas(w, h)
    pw, ph = (w - 4) // 2, h - 12
    top = 6
    if subsets:  # booklets of a few sheets each: a second booklet behind
        box(img, 5, top - 4, 5 + 2 * pw, top - 4 + ph, GREY, LIGHT)
    left_colour = BLUE if spine_right else WHITE
    box(img, 2, top, 2 + pw, top + ph, BLACK, WHITE)
    box(img, 2 + pw - 1, top, 2 + 2 * pw, top + ph, BLACK, WHITE)
    text_lines(img, 5, top + 4, pw - 1, top + ph - 4, GREY, 4)
    text_lines(img, pw + 4, top + 4, 2 * pw - 1, top + ph - 4, GREY, 4)
    # The spine, and the page one opens first: the reading direction.
    for y in range(top, top + ph):
        put(img, 1 + pw, y, RED)
        put(img, 2 + pw, y, RED)
    first = (pw + 3, 2 * pw) if not spine_right else (3, pw)
    solid(img, first[0], top + ph - 6, first[1] - 1, top + ph - 2, left_colour if spine_right else BLUE)
    if cover:  # a cover around the pages
        box(img, 0, top - 2, w, top + ph + 2, GREEN)
    return img


def finishing():
    first = 5410

    def four(base, draw):
        # Portrait, portrait turned, landscape, landscape turned.
        save(base, draw(False))
        save(base + 1, turned(draw(False)))
        save(base + 2, draw(True))
        save(base + 3, turned(draw(True)))

    # Rows by pages per sheet and page order, each without and with frames
    # around the cells.
    # Row 0 is one page a sheet (row 1, its framed form, is the first row
    # of two pages a sheet).
    rows = [(1, 1, False)]
    for pages, orders in ((2, (1, 2)), (4, (3, 4, 5, 6)), (8, (3, 4, 5, 6)), (16, (3, 4, 5, 6)), (32, (3, 4, 5, 6))):
        for order in orders:
            rows += [(pages, order, False), (pages, order, True)]
    for n, (pages, order, frames) in enumerate(rows):
        four(first + n * 4, lambda land, p=pages, o=order, f=frames: nup(p, o, f, land))
    # Posters: 2 x 2, 3 x 3 and 4 x 4 tiles, without and with cut marks.
    for tiles, plain, marked in ((514, 5590, 5594), (771, 5598, 5602), (1028, 5606, 5610)):
        four(plain, lambda land, t=tiles: poster(t, False, land))
        four(marked, lambda land, t=tiles: poster(t, True, land))
    # Booklets: bound on the left or right, in subsets or not, with a cover
    # or not.
    for row in range(8):
        spine_right, subsets, cover = row >= 4, (row & 2) != 0, (row & 1) != 0
        four(5614 + row * 4, lambda land, a=spine_right, b=subsets, c=cover: booklet(a, b, c, land))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in os.listdir(OUT):
        if name.endswith(".bmp"):
            os.remove(os.path.join(OUT, name))
    job_types()
    manual_feed()
    matching_methods()
    matching_targets()
    colour_engine()
    colour_classes()
    finishing()
    with open(RC, "w") as f:
        f.write("// Generated by art/pictures/make_feature_art.py: the feature illustrations\n"
                "// and finishing pictures by their numbers. Included by pictures.rc.\n\n")
        for bitmap_id in sorted(written):
            f.write('%d BITMAP "art/pictures/ids/%s"\n' % (bitmap_id, written[bitmap_id]))


if __name__ == "__main__":
    main()
