"""The bitmap file writer the art scripts share: 24-bit BMP files, written
bottom row first with rows padded to four bytes, as the resource compiler
takes them."""
import struct


def write_bmp24(path, pixels):
    """pixels: rows top first of (r, g, b)."""
    h = len(pixels)
    w = len(pixels[0])
    stride = (w * 3 + 3) // 4 * 4
    rows = b""
    for row in reversed(pixels):
        data = b"".join(bytes((b, g, r)) for (r, g, b) in row)
        rows += data + b"\0" * (stride - len(data))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    filehdr = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(rows), 0, 0, 14 + 40)
    with open(path, "wb") as f:
        f.write(filehdr + header + rows)
