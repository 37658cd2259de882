// Pixels of the front's bitmaps: reading and writing one pixel of a DIB's
// rows in any of its formats, turning raw values into colours and back,
// and the raster operations. Memory device contexts draw with these
// (front_memory.cpp). Not for callers.
#pragma once

#include "front_internal.h"

namespace tarn::gdi::raster {

using Pixels = front::GdiObject::Pattern;

// Bits a pixel of a BMF_* format has; 0 for an unknown format.
int BitsOf(ULONG format);
// The BMF_* format of a bit count; 0 for a count no bitmap has.
ULONG FormatOfBits(int bits);
// The mask of a raw value of the format (every bit a pixel holds).
ULONG RawMask(const Pixels& p);

// The raw value of the pixel at (x, y), rows counted from the top; the
// caller keeps (x, y) inside the bitmap.
ULONG ReadRaw(const Pixels& p, LONG x, LONG y);
void WriteRaw(Pixels& p, LONG x, LONG y, ULONG raw);

// The colour of a raw value (RGB; a colour-table entry for indexed
// formats, black past the table's end).
COLORREF ColourOfRaw(const Pixels& p, ULONG raw);
// The raw value that shows a colour: the nearest colour-table entry for
// indexed formats (the first of equals), the channels packed by the masks
// otherwise.
ULONG RawOfColour(const Pixels& p, COLORREF colour);
// The same for an exact colour only: 0xFFFFFFFF when an indexed bitmap has
// no entry of exactly that colour.
ULONG ExactRawOfColour(const Pixels& p, COLORREF colour);

// A ROP3 applied bit by bit to pattern, source and destination values.
ULONG Rop3(BYTE rop, ULONG pattern, ULONG source, ULONG destination);
// True when the ROP3 reads the source or the pattern.
bool RopReadsSource(BYTE rop);
bool RopReadsPattern(BYTE rop);

// Zero-filled pixels of the size and format with the given colours (for
// indexed formats) or the format's usual masks; false without memory or for
// a size past the front's limit.
bool MakePixels(LONG width, LONG height, int bits, const COLORREF* colours, ULONG colourCount, bool topDown,
                Pixels* out);
// The colour table a bitmap of `bits` (1, 4 or 8) has when nobody gives it
// one: black and white; the 16 VGA colours; the 20 system colours, a colour
// cube and greys.
std::vector<COLORREF> DefaultColours(int bits);

}  // namespace tarn::gdi::raster
