#!/usr/bin/env python3
"""Writes the glyph set of the Shift-JIS resident fonts (resource 260/6 of
the resource file) from code page 932.

Every code of the code page that stands for a character, from the space
on: single bytes 0x20-0x7E and 0xA1-0xDF, and double bytes (lead
0x81-0x9F or 0xE0-0xFC, trail 0x40-0x7E or 0x80-0xFC). A character that
several codes decode to keeps the code the code page encodes it as, so that
the glyph handles are the codes the driver writes for the characters.

Layout (little-endian): four 32-bit values (the byte size of the set, the
code page, the number of glyphs, the number of runs), the runs (first
character and count, 16-bit each) in character order, then one 16-bit glyph
handle (the code) per character of the runs, in the same order.

    python3 ui/res/gen/sjis_glyph_set.py ui/res/sjis_glyph_set.bin
"""
import struct
import sys

CODE_PAGE = 932


def codes():
    for b in list(range(0x20, 0x7F)) + list(range(0xA1, 0xE0)):
        yield bytes([b])
    for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
        for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
            yield bytes([lead, trail])


def glyphs():
    chars = {}
    for code in codes():
        try:
            text = code.decode("cp932")
        except UnicodeDecodeError:
            continue
        if len(text) != 1:
            continue
        c = ord(text)
        if c in chars:
            continue
        encoded = text.encode("cp932")
        chars[c] = int.from_bytes(encoded, "big")
    return sorted(chars.items())


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    table = glyphs()
    runs = []
    for c, _ in table:
        if runs and runs[-1][0] + runs[-1][1] == c:
            runs[-1][1] += 1
        else:
            runs.append([c, 1])
    body = b"".join(struct.pack("<HH", first, count) for first, count in runs)
    body += b"".join(struct.pack("<H", code) for _, code in table)
    size = 16 + len(body)
    with open(sys.argv[1], "wb") as out:
        out.write(struct.pack("<IIII", size, CODE_PAGE, len(table), len(runs)) + body)


if __name__ == "__main__":
    main()
