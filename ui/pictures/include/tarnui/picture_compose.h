// Drawing preview pictures: bitmaps from resources and from the model's
// packed DIBs (8-bit ones through a palette shared by every layer of one
// paint), layer lists, and their composition onto a control with magenta
// as the transparent colour.
//
// Packed DIBs from the model database or a resource file are outside
// input: each is checked (header, colour table, rows) against the bytes it
// came in before any of it is read.
//
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnplat/wingdi.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser.h"
#include "tarnui/pictures.h"

namespace tarnui {

// Where the parts of a checked packed DIB are.
struct DibLayout {
  std::int32_t width = 0;
  std::int32_t height = 0;  // rows; the header's sign says top-down
  std::uint16_t bits = 0;
  std::uint32_t colours = 0;       // entries of the colour table
  std::size_t headerBytes = 0;     // header, masks and colour table
  std::size_t rowBytes = 0;        // one row, padded to 32 bits
  std::size_t imageBytes = 0;      // every row
};
// The largest side of a picture bitmap.
inline constexpr std::int32_t kMaxPictureSide = 0x7FFF;

}  // namespace tarnui

// True when `bytes` bytes at `dib` hold a whole packed DIB: a 40-byte (or
// longer) info header, one plane of 1, 4, 8, 16, 24 or 32 bits, uncompressed
// (BI_BITFIELDS for 16 and 32 bits), at most 2^bits colours (256 beyond 8
// bits), sides of 1 to kMaxPictureSide, and the colour table and every row
// inside the bytes. Fills *layout when given.
bool prv_CheckPackedDib(const void* dib, std::size_t bytes, tarnui::DibLayout* layout);

// Deletes every bitmap of the list and frees it: 1 for a null list, else 0.
int prv_FreeGdiObjectList(tarnui::PictureLayer* layers);
// A one-layer list at (0, 0) holding `bitmap` (owned by the list from then
// on); null without memory (the bitmap is deleted then).
tarnui::PictureLayer* prv_MakeOneLayerList(HBITMAP bitmap);

// The palette of an 8-bit DIB (its colour table), made once: a palette
// already in *palette is kept. 0, or kPicNoResource when the DIB gives none.
int prv_CreatePaletteFromDib(const void* dib, std::size_t bytes, HPALETTE* palette);
// A bitmap of the packed DIB for drawing on `window`'s screen: 8-bit DIBs
// through the shared palette (made from this DIB when *palette is null).
// 0 done, kPicBadArgument for a DIB that does not check, kPicNoMemory,
// kPicFailed.
int prv_CreateDibBitmap(HMODULE module, HWND window, const void* dib, std::size_t bytes, HPALETTE* palette,
                        HBITMAP* out);
// The RT_BITMAP resource `id` of the module as a bitmap (as above). 0,
// kPicNoResource when there is none, kPicNoMemory, kPicFailed.
int prv_LoadBitmapResource(HMODULE module, HWND window, std::int32_t id, HPALETTE* palette, HBITMAP* out);
// A one-layer list at (0, 0) with bitmap `bitmapId` for the page's control:
// kPicFailed without the control or for ID 0, else as prv_LoadBitmapResource.
int prv_LoadPictureBitmap(HMODULE module, HWND page, std::int32_t controlId, std::int32_t bitmapId,
                          tarnui::PictureLayer** layers, HPALETTE* palette);
