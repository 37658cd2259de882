// Bit-block transfers: the one body behind CopyBits, BitBlt, StretchBlt,
// StretchBltROP and each pass of a transparent blit (solid and pattern
// fills, the engine's fall-backs, images), the image emitters with their
// row operations, and the transparent blit's mask passes.
#pragma once

#include <cstdint>

#include "tarnrender/downsample.h"
#include "tarnrender/image.h"
#include "tarnrender/render.h"

namespace tarnrender {
// BltKind: which engine call a blit comes from.
inline constexpr int kBltCopyBits = 0;
inline constexpr int kBltStretch = 1;
inline constexpr int kBltBitBlt = 2;
inline constexpr int kBltStretchRop = 3;
inline constexpr int kBltTransparentPass = 4;
// ROP modes of img_DrawImage: the code is a ROP3, or a whole ROP4.
inline constexpr int kRopModeRop3 = 2;
inline constexpr int kRopModeRop4 = 3;
// ROP3s and ROP4s the blit body knows by name.
inline constexpr std::uint8_t kRop3SourceCopy = 0xCC;
inline constexpr std::uint8_t kRop3PatternCopy = 0xF0;
inline constexpr std::uint8_t kRop3BrushWhereBlack = 0xB8;  // brush where the source is 0, else the destination
inline constexpr std::uint8_t kRop3BrushWhereWhite = 0xE2;  // brush where the source is 1, else the destination
inline constexpr ROP4 kRop4Black = 0x0000;
inline constexpr ROP4 kRop4White = 0xFFFF;
inline constexpr ROP4 kRop4Destination = 0xAAAA;
inline constexpr ROP4 kRop4SourceCopy = 0xCCCC;
inline constexpr ROP4 kRop4MaskedPattern = 0xAAF0;   // pattern where the mask is 1
inline constexpr ROP4 kRop4MaskedPattern2 = 0xAAA0;  // pattern AND dest where the mask is 1
inline constexpr ROP4 kRop4MaskedSource = 0xCCAA;    // source where the mask is 0
inline constexpr ROP4 kRop4SourcePaint = 0xEEEE;     // dest OR source (SRCPAINT)
inline constexpr ROP4 kRop4SourceAnd = 0x8888;       // dest AND source
inline constexpr ROP4 kRop4SourceInvert = 0x6666;    // dest XOR source
inline constexpr ROP4 kRop4DestAndNotSource = 0x2222;  // dest AND NOT source (no GDI name)

// Flags of img_ClassifyTranslation.
inline constexpr std::uint8_t kXlateTranslate = 0x2;  // every pixel through the translation
inline constexpr std::uint8_t kXlateSwap = 0x4;       // red and blue exchanged by byte moves
inline constexpr std::uint8_t kXlateDropFourth = 0x8; // 32-bit pixels: the first three bytes copied

// Targets of img_CopySourceRows.
inline constexpr int kRowsKeepDepth = 0;
inline constexpr int kRowsOneBit = 1;
// Mirroring flags of img_CopySourceRows.
inline constexpr std::uint8_t kMirrorX = 0x1;  // the destination's left edge lies right of its right edge
inline constexpr std::uint8_t kMirrorY = 0x2;  // its top edge lies below its bottom edge

// Engine colours of the two-tone and mask images.
inline constexpr ULONG kColourBlack = 0x000000;
inline constexpr ULONG kColourWhite = 0xFFFFFF;

// ImageRecord source kinds.
inline constexpr std::uint8_t kSourceNone = 1;
inline constexpr std::uint8_t kSourceBitmap = 2;
}  // namespace tarnrender

// Source extent of a blit: the absolute width and height of its source rectangle.
struct BltExtent {
  std::int32_t width;
  std::int32_t height;
};

// --- the blit body ------------------------------------------------------------------------------
// Draws one image (rop mode 2: `rop` a ROP3): the source clipped to its
// bitmap, ROP, brush and clip set, then one of the emitters. 1 or 0.
int img_DrawImage(DriverPdev* pdev, CLIPOBJ* clip, SURFOBJ* source, SURFOBJ* mask, BltExtent extent,
                  POINTL sourceOrigin, POINTL maskOrigin, const RECTL* target, XLATEOBJ* xlate, BRUSHOBJ* brush,
                  const POINTL* brushOrigin, int ropMode, std::uint8_t rop);
// Whether a fill of R may be cut to a one-rectangle clip instead of setting
// it: the source extent equals R's size and R sticks out of the clip.
bool img_CanIntersectClipRect(BltExtent extent, const CLIPOBJ* clip, const RECTL& r);
// R cut to the clip's bounds.
RECTL img_IntersectClipRect(const CLIPOBJ* clip, const RECTL& r);
// Bits per pixel of an engine bitmap format; 0 for an unknown one.
int img_FormatBitsPerPixel(ULONG format);
// 0 for the ROP3s that combine only source and destination, else 1.
int img_RopNeedsBrush(std::uint8_t rop3);

// --- row operations -----------------------------------------------------------------------------
// The raw value of pixel `index` of a row (1 bit: most significant first;
// 4 bits: high nibble first; 16, 24, 32 bits: little-endian).
ULONG img_ReadPixel(const BYTE* row, int bitsPerPixel, std::uint32_t index);
// Whether a non-empty source rectangle lies wholly inside the bitmap.
bool img_SourceRectInside(const SURFOBJ* source, BltExtent extent, POINTL origin);
// The first byte of row y of a bitmap (rows follow lDelta, which may be negative).
const BYTE* img_SourceRow(const SURFOBJ* source, std::int32_t y);
// How 16-, 24- and 32-bit pixels become three-byte ones (kXlate* flags); 0
// for palette formats and without a translation.
std::uint8_t img_ClassifyTranslation(XLATEOBJ* xlate, int bitsPerPixel);
// `count` 16-, 24- or 32-bit pixels into three-byte pixels (blue first).
void img_TranslateRowTo24(const BYTE* row, BYTE* out, XLATEOBJ* xlate, std::uint8_t flags, int bitsPerPixel,
                          std::uint32_t count);
// `count` pixels into one bit each (most significant first): 1 for white.
void img_TranslateRowTo1(const BYTE* row, BYTE* out, XLATEOBJ* xlate, std::uint8_t flags, int bitsPerPixel,
                         std::uint32_t count);
// `bits` bits of a row that starts `shift` bits into its first byte, moved
// so that they start at the most significant bit of out[0].
void img_AlignRowBits(const BYTE* row, BYTE* out, std::uint32_t bits, std::uint32_t shift);
// Reverses the `pixels` pixels of a row of `length` bytes in place (1, 4, 8
// or 24 bits a pixel).
void img_MirrorRow(BYTE* row, std::uint32_t pixels, std::uint32_t length, int bitsPerPixel);
// Exchanges the first and third byte of `count` three-byte pixels.
void img_SwapRedBlue(BYTE* pixels, std::size_t count);
// Copies the source rectangle into a packed, top-down block: the source's
// depth for 1-8 bits, else three bytes a pixel (target kRowsKeepDepth), or
// one bit a pixel, white 1 (kRowsOneBit). An active down-sampling plan
// (may be null) reduces kRowsKeepDepth rows to its target size; when the
// reducer loses a row the plan is abandoned and the rows are copied at
// source size. The block is locked; its handle goes to *handle. Null on
// failure (nothing left to free).
BYTE* img_CopySourceRows(SURFOBJ* source, BltExtent extent, POINTL origin, XLATEOBJ* xlate, int target,
                         HGLOBAL* handle, DownsamplePlan* plan, std::uint8_t mirror);
// Unlocks and frees a block of img_CopySourceRows.
void img_FreeRows(HGLOBAL handle);

// --- emitters ------------------------------------------------------------------------------------
// 1 when a blit is a black-and-white image over a solid brush (ROP3 0xB8 or
// 0xE2) that the two-tone emitter sends as a 1-bit image.
int img_IsTwoToneBlt(SURFOBJ* source, BltExtent extent, POINTL origin, XLATEOBJ* xlate, BRUSHOBJ* brush,
                     const POINTL* brushOrigin, int ropMode, std::uint8_t rop);
int img_EmitTwoToneImage(DriverPdev* pdev, SURFOBJ* source, BltExtent extent, POINTL origin, const RECTL* target,
                         XLATEOBJ* xlate, const float matrix[6], std::uint8_t rop, DownsamplePlan* plan);
// The image of a blit: rows copied, palette built, colours converted and
// tracked, then written (or deferred to the image cache). 1 (also when there
// is nothing to draw) or 0; any writer failure fails it.
int img_EmitImage(DriverPdev* pdev, SURFOBJ* source, SURFOBJ* mask, BltExtent extent, POINTL origin,
                  POINTL maskOrigin, const RECTL* target, XLATEOBJ* xlate, const float matrix[6], CLIPOBJ* clip,
                  DownsamplePlan* plan, int plainCopy);

// --- transparent blits ----------------------------------------------------------------------------
// The temporary objects of a transparent blit (zero-filled global memory).
// A copy of a surface's description with its own copy of the bits.
SURFOBJ* img_CopySurface(const SURFOBJ* source);
void img_FreeSurfaceCopy(SURFOBJ* copy);
// A 1-bit, top-down surface of the source's size, rows of (width + 7) / 8
// bytes, every bit 1.
SURFOBJ* img_CreateMaskSurface(const SURFOBJ* source);
// A table translation of two entries: black for 0, white for 1.
XLATEOBJ* img_CreateMonoXlate();
void img_FreeMonoXlate(XLATEOBJ* xlate);
// The raw source value that the translation turns into white, or -1.
std::int64_t img_FindWhiteIndex(const SURFOBJ* source, XLATEOBJ* xlate);
// Clears the mask bit of every pixel of the transparent colour and, when a
// white value exists, sets that pixel of the copy to it. 1 when a white
// value exists, 0 when not, -1 for a format it cannot read.
int img_BuildTransparentMask(const SURFOBJ* source, XLATEOBJ* xlate, ULONG transparentColour, SURFOBJ* copy,
                             SURFOBJ* mask);
