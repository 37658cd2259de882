#!/usr/bin/python3
"""Makes the small fixture fonts of the font-download tests.

Run with Debian's python3-fonttools (/usr/bin/python3 make_fixtures.py) in
this folder; the fonts it makes are committed beside it, so the tests never
need fontTools. Every font is small and made from nothing but this script.

  two_member.ttc          two TrueType fonts in one collection
  composite.ttf           simple glyphs, composites of them (offsets, scales,
                          a 2x2 matrix) and a composite of a composite
  no_hhea.ttf             a TrueType font without its hhea table
  cff.otf                 a CFF-flavoured OpenType font
  cff_table_in_ttf.ttf    a TrueType font that also carries a CFF table
  hostile_*.ttf / .ttc    fonts a document could bring to break the reader
"""
import array
import io
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable
from fontTools.ttLib.tables import ttProgram
from fontTools.ttLib.ttCollection import TTCollection

UPEM = 1000


def fixed_dates(fb):
    # The same bytes at every run: no clock in the head table.
    fb.updateHead(created=3029529600, modified=3029529600)  # 2000-01-01
    fb.font.recalcTimestamp = False


def box(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def triangle(pen, x0, y0, x1, y1):
    pen.moveTo((x0, y0))
    pen.lineTo(((x0 + x1) // 2, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def simple(draw):
    pen = TTGlyphPen(None)
    draw(pen)
    return pen.glyph()


def composite(glyphs, parts):
    pen = TTGlyphPen(glyphs)
    for name, transform in parts:
        pen.addComponent(name, transform)
    return pen.glyph()


def truetype(family, glyphs, order, cmap, keep_hhea=True):
    fb = FontBuilder(UPEM, isTTF=True)
    fixed_dates(fb)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    metrics = {}
    for name in order:
        g = glyphs[name]
        g.recalcBounds(fb.font["glyf"])
        metrics[name] = (600, getattr(g, "xMin", 0))
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": "Regular", "fullName": family + " Regular",
                       "psName": family.replace(" ", "") + "-Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    # Programs and control values, so the header carries every table it can.
    for tag in ("fpgm", "prep"):
        table = newTable(tag)
        program = ttProgram.Program()
        program.fromAssembly(["PUSHB[ ]", "0", "POP[ ]"])
        table.program = program
        fb.font[tag] = table
    cvt = newTable("cvt ")
    cvt.values = array.array("h", [0, 100, 200])
    fb.font["cvt "] = cvt
    out = io.BytesIO()
    fb.font.save(out)
    if not keep_hhea:
        # hmtx is compiled from hhea's count: write the file by hand without it.
        return drop_table(out.getvalue(), b"hhea")
    return out.getvalue()


def drop_table(data, tag):
    """The sfnt without one table (the others stay where they lie)."""
    version, count = struct.unpack(">IH", data[:6])
    records = [data[12 + 16 * i:28 + 16 * i] for i in range(count)]
    kept = [r for r in records if r[:4] != tag]
    n = len(kept)
    power = 1
    while power * 2 <= n:
        power *= 2
    sr = power * 16
    es = power.bit_length() - 1
    head = struct.pack(">IHHHH", version, n, sr, es, n * 16 - sr)
    directory = head + b"".join(kept)
    # Pad the directory back to its old size so every offset stays right.
    directory += b"\0" * (12 + 16 * count - len(directory))
    return directory + data[12 + 16 * count:]


def table_offset(data, tag, start=0):
    count = struct.unpack(">H", data[start + 4:start + 6])[0]
    for i in range(count):
        r = data[start + 12 + 16 * i:start + 28 + 16 * i]
        if r[:4] == tag:
            return start + 12 + 16 * i, struct.unpack(">I", r[8:12])[0], struct.unpack(">I", r[12:16])[0]
    raise KeyError(tag)


def glyph_offset(data, index):
    """Offset in the file of glyph `index`'s program (long or short loca)."""
    font = TTFont(io.BytesIO(data))
    long_loca = font["head"].indexToLocFormat == 1
    _, loca, _ = table_offset(data, b"loca")
    _, glyf, _ = table_offset(data, b"glyf")
    if long_loca:
        at = struct.unpack(">I", data[loca + 4 * index:loca + 4 * index + 4])[0]
    else:
        at = 2 * struct.unpack(">H", data[loca + 2 * index:loca + 2 * index + 2])[0]
    return glyf + at


def basic_glyphs():
    glyphs = {
        ".notdef": simple(lambda p: box(p, 50, 0, 450, 700)),
        "A": simple(lambda p: triangle(p, 0, 0, 600, 700)),
        "B": simple(lambda p: box(p, 100, 0, 500, 700)),
    }
    return glyphs


def composite_font():
    g = basic_glyphs()
    g["C"] = composite(g, [("A", (1, 0, 0, 1, 0, 0)), ("B", (1, 0, 0, 1, 300, -200))])
    g["D"] = composite(g, [("C", (1, 0, 0, 1, 20, 30)), ("A", (0.5, 0, 0, 0.5, 0, 0))])
    g["E"] = composite(g, [("A", (0.5, 0, 0, 0.75, 10, 10))])
    g["F"] = composite(g, [("B", (0.5, 0.25, -0.25, 0.5, 0, 0))])
    order = [".notdef", "A", "B", "C", "D", "E", "F"]
    cmap = {ord(c): c for c in "ABCDEF"}
    return truetype("Tarn Composite", g, order, cmap)


def chain_font(length):
    """Glyph i+1 is a composite of glyph i: nested `length` deep."""
    g = basic_glyphs()
    order = [".notdef", "A", "B"]
    previous = "A"
    for i in range(length):
        name = "N%02d" % i
        g[name] = composite(g, [(previous, (1, 0, 0, 1, 1, 0))])
        order.append(name)
        previous = name
    return truetype("Tarn Chain", g, order, {ord("A"): "A"})


def cff_font():
    fb = FontBuilder(UPEM, isTTF=False)
    fixed_dates(fb)
    order = [".notdef", "A"]
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({ord("A"): "A"})
    strings = {}
    for name in order:
        pen = T2CharStringPen(600, None)
        box(pen, 100, 0, 500, 700)
        strings[name] = pen.getCharString()
    fb.setupCFF("TarnCff-Regular", {"FullName": "Tarn Cff Regular"}, strings, {})
    fb.setupHorizontalMetrics({n: (600, 100) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Tarn Cff", "styleName": "Regular", "fullName": "Tarn Cff Regular"})
    fb.setupOS2()
    fb.setupPost()
    out = io.BytesIO()
    fb.font.save(out)
    return out.getvalue()


def with_cff_table(ttf, cff):
    """The TrueType font with the CFF font's 'CFF ' table added to it."""
    font = TTFont(io.BytesIO(ttf))
    font["CFF "] = TTFont(io.BytesIO(cff))["CFF "]
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def patched(data, edits):
    b = bytearray(data)
    for at, value in edits:
        b[at:at + len(value)] = value
    return bytes(b)


def main():
    out = {}
    g1 = basic_glyphs()
    one = truetype("Tarn One", g1, [".notdef", "A", "B"], {ord("A"): "A", ord("B"): "B"})
    g2 = basic_glyphs()
    g2["A"] = simple(lambda p: box(p, 0, 0, 300, 300))
    two = truetype("Tarn Two", g2, [".notdef", "A", "B"], {ord("A"): "A", ord("B"): "B"})
    collection = TTCollection()
    collection.fonts = [TTFont(io.BytesIO(one)), TTFont(io.BytesIO(two))]
    buf = io.BytesIO()
    collection.save(buf)
    out["two_member.ttc"] = buf.getvalue()

    comp = composite_font()
    out["composite.ttf"] = comp
    out["no_hhea.ttf"] = drop_table(one, b"hhea")
    cff = cff_font()
    out["cff.otf"] = cff
    out["cff_table_in_ttf.ttf"] = with_cff_table(one, cff)

    # A table record that points past the end of the file.
    record, _, _ = table_offset(comp, b"hmtx")
    out["hostile_table_outside.ttf"] = patched(comp, [(record + 8, struct.pack(">I", len(comp) + 16))])
    # A table whose length runs past the end of the file.
    record, _, _ = table_offset(comp, b"prep")
    out["hostile_length_outside.ttf"] = patched(comp, [(record + 12, struct.pack(">I", 0xFFFFFFF0))])
    # The last loca entry past the end of glyf.
    font = TTFont(io.BytesIO(comp))
    _, loca, _ = table_offset(comp, b"loca")
    _, _, glyf_length = table_offset(comp, b"glyf")
    n = font["maxp"].numGlyphs
    if font["head"].indexToLocFormat == 0:
        edit = (loca + 2 * n, struct.pack(">H", (glyf_length + 64) // 2))
    else:
        edit = (loca + 4 * n, struct.pack(">I", glyf_length + 64))
    out["hostile_loca_outside.ttf"] = patched(comp, [edit])
    # Composite C (glyph 3) made of itself; D (4) holds C, and C holds D.
    c = glyph_offset(comp, 3)
    out["hostile_composite_self.ttf"] = patched(comp, [(c + 12, struct.pack(">H", 3))])
    d = glyph_offset(comp, 4)
    out["hostile_composite_cycle.ttf"] = patched(comp, [(c + 12, struct.pack(">H", 4)), (d + 12, struct.pack(">H", 3))])
    # A component glyph id at numGlyphs.
    out["hostile_component_range.ttf"] = patched(comp, [(c + 12, struct.pack(">H", n))])
    # A component record that says more follow at the glyph's end.
    e = glyph_offset(comp, 5)
    flags = struct.unpack(">H", comp[e + 10:e + 12])[0]
    out["hostile_composite_truncated.ttf"] = patched(comp, [(e + 10, struct.pack(">H", flags | 0x20))])
    # Composites nested 20 deep.
    out["hostile_deep_composite.ttf"] = chain_font(20)
    # maxp claims more glyphs than loca has.
    _, maxp, _ = table_offset(comp, b"maxp")
    out["hostile_glyph_count.ttf"] = patched(comp, [(maxp + 4, struct.pack(">H", 0xFFFF))])
    # A collection whose second member lies past the end of the file.
    ttc = out["two_member.ttc"]
    out["hostile_ttc_member_outside.ttc"] = patched(ttc, [(16, struct.pack(">I", len(ttc) + 100))])
    # A collection claiming a huge member count.
    out["hostile_ttc_count.ttc"] = patched(ttc, [(8, struct.pack(">I", 0x40000000))])
    # A directory claiming more records than the file holds.
    out["hostile_directory_count.ttf"] = patched(comp, [(4, struct.pack(">H", 0xFFFF))])

    for name, data in out.items():
        with open(name, "wb") as f:
            f.write(data)
    print("\n".join(sorted(out)))


if __name__ == "__main__":
    sys.exit(main())
