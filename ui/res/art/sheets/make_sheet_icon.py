#!/usr/bin/env python3
"""Draws the property sheets' icon (64082): a printer with a sheet of paper,
16x16 and 32x32, 32 bits per pixel with an AND mask. Run from this folder."""
import struct


def image(size):
    px = []
    for y in range(size):
        row = []
        for x in range(size):
            u, v = x / size, y / size
            colour = None
            if 0.30 <= u <= 0.70 and 0.08 <= v <= 0.45:
                colour = (255, 255, 255) if (0.34 <= u <= 0.66 and 0.12 <= v <= 0.45) else (90, 90, 90)
                if 0.38 <= u <= 0.62 and int(v * size) % 3 == 0 and v > 0.18:
                    colour = (70, 110, 200)
            elif 0.10 <= u <= 0.90 and 0.42 <= v <= 0.80:
                colour = (60, 64, 72) if (u < 0.13 or u > 0.87 or v < 0.45 or v > 0.77) else (150, 156, 168)
                if 0.75 <= u <= 0.82 and 0.50 <= v <= 0.56:
                    colour = (60, 200, 90)
            elif 0.26 <= u <= 0.74 and 0.80 < v <= 0.92:
                colour = (235, 235, 235)
            row.append(colour)
        px.append(row)
    return px


def entry(size):
    px = image(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b''
    for y in reversed(range(size)):
        for x in range(size):
            c = px[y][x]
            xor += struct.pack('BBBB', c[2], c[1], c[0], 255) if c else b'\0\0\0\0'
    stride = ((size + 31) // 32) * 4
    mask = b''
    for y in reversed(range(size)):
        bits = 0
        row = bytearray(stride)
        for x in range(size):
            if px[y][x] is None:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row)
    return header + xor + mask


def main():
    sizes = [16, 32]
    data = [entry(s) for s in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for s, d in zip(sizes, data):
        out += struct.pack('<BBBBHHII', s, s, 0, 0, 1, 32, len(d), offset)
        offset += len(d)
    with open('sheet.ico', 'wb') as f:
        f.write(out + b''.join(data))


if __name__ == '__main__':
    main()
