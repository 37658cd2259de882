#!/usr/bin/env python3
"""Writes the tiny pictures the raster tests load as resources.

icons.ico: a 16 x 16 4-bit image (all green, opaque) and a 32 x 32 32-bit
image (red left half, blue right half; its top eight rows transparent).
picture.bmp: a 3 x 2 8-bit bitmap with three colours (rows: 0 1 2 / 2 1 0).
mono.bmp: an 8 x 1 1-bit bitmap, 1 0 1 0 0 0 0 0 (white, black, white...).
short_*.bin: damaged resources (rows promised but missing).
Run from this folder; the files are committed beside it.
"""
import struct


def row_bytes(width, bits):
    return (width * bits + 31) // 32 * 4


def info_header(width, height, bits, colours):
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, bits, 0, 0, 0, 0, colours, 0)


def pack_row(values, bits):
    out = bytearray()
    if bits == 32:
        for v in values:
            out += struct.pack('<I', v)
    elif bits in (1, 4, 8):
        acc, n = 0, 0
        for v in values:
            acc = acc << bits | v
            n += bits
            if n == 8:
                out.append(acc)
                acc, n = 0, 0
        if n:
            out.append(acc << (8 - n))
    while len(out) % 4:
        out.append(0)
    return bytes(out)


def icon_image(width, bits, colours, colour_rows, mask_rows):
    """colour_rows and mask_rows top first; written bottom-up."""
    data = info_header(width, width * 2, bits, len(colours))
    for r, g, b in colours:
        data += bytes((b, g, r, 0))
    for row in reversed(colour_rows):
        data += pack_row(row, bits)
    for row in reversed(mask_rows):
        data += pack_row(row, 1)
    return data


def write_ico(path, images):
    header = struct.pack('<HHH', 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b'', b''
    for width, bits, colour_count, blob in images:
        entries += struct.pack('<BBBBHHII', width % 256, width % 256, colour_count, 0, 1, bits, len(blob), offset)
        offset += len(blob)
        blobs += blob
    with open(path, 'wb') as f:
        f.write(header + entries + blobs)


def write_bmp(path, width, height, bits, colours, rows):
    data = info_header(width, height, bits, len(colours))
    for r, g, b in colours:
        data += bytes((b, g, r, 0))
    for row in reversed(rows):
        data += pack_row(row, bits)
    file_header = struct.pack('<2sIHHI', b'BM', 14 + len(data), 0, 0, 14 + 40 + 4 * len(colours))
    with open(path, 'wb') as f:
        f.write(file_header + data)


vga = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
       (0, 255, 255), (255, 255, 255)]
small = icon_image(16, 4, vga, [[10] * 16] * 16, [[0] * 16] * 16)
red, blue = 0x00FF0000, 0x000000FF
large = icon_image(32, 32, [], [[red] * 16 + [blue] * 16] * 32, [[1] * 32] * 8 + [[0] * 32] * 24)
write_ico('icons.ico', [(16, 4, 16, small), (32, 32, 0, large)])
write_bmp('picture.bmp', 3, 2, 8, [(255, 0, 0), (0, 255, 0), (0, 0, 255)], [[0, 1, 2], [2, 1, 0]])
write_bmp('mono.bmp', 8, 1, 1, [(0, 0, 0), (255, 255, 255)], [[1, 0, 1, 0, 0, 0, 0, 0]])

# Damaged resources: headers that promise more rows than there are bytes.
with open('short_icon.bin', 'wb') as f:
    f.write(info_header(32, 64, 32, 0) + bytes(100))
with open('short_group.bin', 'wb') as f:
    f.write(struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHIH', 32, 32, 0, 0, 1, 32, 140, 20))
with open('short_bitmap.bin', 'wb') as f:
    f.write(info_header(100, 100, 24, 0) + bytes(16))
