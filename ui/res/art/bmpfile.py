"""The bitmap file writers the art scripts share: BMP files written bottom
row first with rows padded to four bytes, as the resource compiler takes
them. write_bmp24 writes 24 bits a pixel; write_bmp writes 4 bits a pixel
through a colour table when the picture has at most 16 colours (most of the
art does), else 24 bits. write_ico writes an icon file of one 32-bit image
whose pixels of the transparent colour are masked out."""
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


def write_bmp(path, pixels):
    """pixels: rows top first of (r, g, b); 4 bits a pixel when they fit."""
    colours = sorted({p for row in pixels for p in row})
    if len(colours) > 16:
        write_bmp24(path, pixels)
        return
    index = {c: i for i, c in enumerate(colours)}
    h = len(pixels)
    w = len(pixels[0])
    stride = ((w + 1) // 2 + 3) // 4 * 4
    rows = b""
    for row in reversed(pixels):
        packed = bytearray(stride)
        for x, p in enumerate(row):
            packed[x // 2] |= index[p] << (0 if x % 2 else 4)
        rows += bytes(packed)
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in colours)
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(rows), 2835, 2835, len(colours), 0)
    off = 14 + 40 + len(table)
    filehdr = struct.pack("<2sIHHI", b"BM", off + len(rows), 0, 0, off)
    with open(path, "wb") as f:
        f.write(filehdr + header + table + rows)


def write_ico(path, pixels, transparent):
    """pixels: rows top first of (r, g, b), at most 32 wide; pixels equal to
    `transparent` are let through by the mask (and black in the image)."""
    h = len(pixels)
    w = len(pixels[0])
    colour = b""
    mask = b""
    for row in reversed(pixels):
        # Black under the mask, as an icon is drawn: the mask keeps what lies
        # below and the image is then combined with it by exclusive or.
        colour += b"".join(bytes((0, 0, 0, 0)) if (r, g, b) == transparent else bytes((b, g, r, 255))
                           for (r, g, b) in row)
        bits = 0
        for x, p in enumerate(row):
            if p == transparent:
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + colour + mask
    icondir = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", w, h, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(icondir + entry + image)
