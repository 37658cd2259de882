// Bitmap (.bmp) files read into packed device-independent bitmaps: the
// stamp pictures of the watermark page's preview and of the print-time
// stamp drawing.
//
// A packed DIB here is one buffer: a 40-byte BITMAPINFOHEADER, the colour
// table (RGBQUADs; three 32-bit masks first for BI_BITFIELDS), then the
// pixel rows, ready for StretchDIBits. A file with the older 12-byte core
// header is widened to that layout on reading.
//
// Every file is outside input: the loader accepts 1, 4, 8, 16, 24 and 32
// bits per pixel, uncompressed (BI_BITFIELDS for 16 and 32 bits), at most
// 2^bits colours, and only when the header, the colours and every row
// (stride x |height|, computed without overflow) are present in the file.
// Top-down pictures (negative height) load like bottom-up ones.
//
// Greying (for printers that print in black only) is asked for per call:
// a coloured palette entry, and each pixel of a 16-, 24- or 32-bit picture
// without palette, becomes its grey.
#pragma once

#include <cstdint>
#include <vector>

#include "tarnplat/wingdi.h"
#include "tarnplat/wintypes.h"

namespace tarnui {

// Resource strings of the loader's messages: the file cannot be opened or is
// not a bitmap (%1s: its path), the file cannot be read, and their caption.
inline constexpr UINT kIdsBitmapUnreadable = 9363;
inline constexpr UINT kIdsBitmapCannotOpen = 9364;
inline constexpr UINT kIdsBitmapCaption = 9365;

// Pieces in which files are read.
inline constexpr DWORD kBitmapReadChunk = 0x8000;
// A stamp is a small picture: larger pixel data is not read into memory.
inline constexpr std::uint64_t kMaxBitmapImageBytes = 64u << 20;

// File layout.
inline constexpr std::uint16_t kBitmapFileType = 0x4D42;  // "BM"
inline constexpr std::size_t kBitmapFileHeaderSize = 14;
inline constexpr std::size_t kBitmapFileOffBitsAt = 10;
inline constexpr DWORD kBitmapCoreHeaderSize = 12;
inline constexpr DWORD kBitmapInfoHeaderSize = 40;
// The later headers (V4, V5): their first 40 bytes are an info header and
// their BI_BITFIELDS masks sit where a 40-byte header's masks follow it.
inline constexpr DWORD kBitmapV4HeaderSize = 108;
inline constexpr DWORD kBitmapV5HeaderSize = 124;
inline constexpr std::size_t kBitmapMaskBytes = 12;

}  // namespace tarnui

// The packed DIB of a .bmp file into `packedDib`; false when it cannot be
// opened, is not a bitmap or cannot be read. A failure shows a warning owned
// by `owner` unless this path is the one whose failure was reported last.
bool stp_LoadBitmapFile(const char16_t* path, HWND owner, bool grey, std::vector<std::uint8_t>* packedDib);

// The file header, info header, colour table and masks from the file's
// position into `block` (a packed DIB without rows). `*reported` is set
// when a wrong file type was already warned about (owner, path: the
// warning's). The file is left at the first row. False on failure.
bool stp_ReadDibHeader(HANDLE file, bool* reported, HWND owner, const char16_t* path, bool grey,
                       std::vector<std::uint8_t>* block);
// Appends the rows (the header's image size) to `block`, greyed when asked
// for a picture without palette; false (block emptied) on failure.
bool stp_ReadDibBits(HANDLE file, bool grey, std::vector<std::uint8_t>* block);
// ReadFile in pieces of kBitmapReadChunk bytes: `size`, or 0 on any short read.
DWORD stp_ReadFileChunked(HANDLE file, void* buffer, DWORD size);

// The packed DIB's header with its image size filled in when 0; false when
// the block is shorter than a header.
bool stp_GetDibHeader(const std::vector<std::uint8_t>& block, BITMAPINFOHEADER* header);
// The colour count (biClrUsed, else 2, 16 or 256 for 1, 4 or 8 bits, else
// 0) and the colour table's size in bytes (3 per entry for a core header,
// else 4, plus the masks for BI_BITFIELDS).
std::uint32_t stp_GetDibColorCount(const BITMAPINFOHEADER& header);
std::uint64_t stp_GetDibColorTableSize(const BITMAPINFOHEADER& header);

// The grey of a colour, as the printer's black-only output renders it.
std::uint8_t stp_GreyOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
