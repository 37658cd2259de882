// Picture bitmaps: packed DIBs from the resource file and the model
// database checked and made into bitmaps, and the layer lists that carry
// them through one paint.

#include <cstring>
#include <vector>

#include "tarnplat/resource.h"
#include "tarnplat/winbase.h"
#include "tarnui/picture_compose.h"
#include "tarnui/ui_windows.h"

namespace tarnui {
namespace {

// Checks packed DIBs, turns them into bitmaps and wraps those in layer lists. prv_CheckPackedDib
// comes first on every path, and the later copies rely on the sizes it has measured against the
// buffer. A resource picture passes from prv_LoadPictureBitmap through prv_LoadBitmapResource to
// prv_CreateDibBitmap, which also accepts a DIB from elsewhere. A palette made on the way is
// handed back through the caller's pointer and reused by later layers. A list owns its bitmaps
// until prv_FreeGdiObjectList releases both.
constexpr std::size_t kInfoHeaderBytes = sizeof(BITMAPINFOHEADER);
constexpr std::size_t kMaskBytes = 3 * sizeof(DWORD);
constexpr std::uint32_t kMaxColours = 256;

bool KnownBits(unsigned bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The checked DIB widened to a 40-byte header (masks and colours after it),
// the form every bitmap call here is given.
std::vector<BYTE> NormalisedInfo(const BYTE* dib, const DibLayout& layout) {
  // Relies on a layout that prv_CheckPackedDib filled in for these same bytes; nothing is measured
  // again here.
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, kInfoHeaderBytes);
  const std::size_t masks = h.biCompression == BI_BITFIELDS ? kMaskBytes : 0;
  const std::size_t colours = static_cast<std::size_t>(layout.colours) * sizeof(RGBQUAD);
  std::vector<BYTE> info(kInfoHeaderBytes + masks + colours);
  h.biSize = static_cast<DWORD>(kInfoHeaderBytes);
  h.biClrUsed = layout.colours;
  std::memcpy(info.data(), &h, kInfoHeaderBytes);
  // The masks of a longer header stand where a 40-byte header's follow it;
  // the colours come after the whole header (and the masks of a short one).
  if (masks) std::memcpy(info.data() + kInfoHeaderBytes, dib + kInfoHeaderBytes, masks);
  // The colours end where the header part ends, so counting back finds them after any header
  // length. With 256 colours and a 40-byte header that is 1064 - 1024 = 40.
  if (colours) std::memcpy(info.data() + kInfoHeaderBytes + masks, dib + layout.headerBytes - colours, colours);
  return info;
}

}  // namespace
}  // namespace tarnui

using namespace tarnui;

// Fills in the layout only on success, and a caller that wants just the verdict may pass null. The
// height keeps its sign.
bool prv_CheckPackedDib(const void* dib, std::size_t bytes, DibLayout* layout) {
  if (!dib || bytes < kInfoHeaderBytes) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, kInfoHeaderBytes);
  if (h.biSize < kInfoHeaderBytes || h.biSize > bytes) return false;
  if (h.biPlanes != 1 || !KnownBits(h.biBitCount)) return false;
  const bool masks = h.biCompression == BI_BITFIELDS;
  if (h.biCompression != BI_RGB && !(masks && (h.biBitCount == 16 || h.biBitCount == 32))) return false;
  if (h.biWidth <= 0 || h.biWidth > kMaxPictureSide) return false;
  // Widened to 64 bits before the sign change, because the lowest 32-bit number has no positive
  // counterpart. A negative height marks a top-down image.
  const std::int64_t height = h.biHeight < 0 ? -static_cast<std::int64_t>(h.biHeight) : h.biHeight;
  if (height == 0 || height > kMaxPictureSide) return false;
  std::uint32_t colours = h.biClrUsed;
  if (h.biBitCount <= 8) {
    const std::uint32_t most = 1u << h.biBitCount;
    // Zero stands for a full table, so a 4-bit picture gets 16 colours.
    if (colours == 0) colours = most;
    if (colours > most) return false;
  } else if (colours > kMaxColours) {
    return false;
  }
  // A 40-byte header is followed by its masks; longer headers hold them.
  const std::size_t maskRoom = (masks && h.biSize == kInfoHeaderBytes) ? kMaskBytes : 0;
  const std::uint64_t headerBytes =
      static_cast<std::uint64_t>(h.biSize) + maskRoom + static_cast<std::uint64_t>(colours) * sizeof(RGBQUAD);
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives
  // 16 bytes.
  const std::uint64_t rowBytes = (static_cast<std::uint64_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  const std::uint64_t imageBytes = rowBytes * static_cast<std::uint64_t>(height);
  // The first test must come first, since it keeps the unsigned subtraction from wrapping round.
  if (headerBytes > bytes || imageBytes > bytes - headerBytes) return false;
  if (layout) {
    layout->width = h.biWidth;
    layout->height = h.biHeight;
    layout->bits = h.biBitCount;
    layout->colours = colours;
    layout->headerBytes = static_cast<std::size_t>(headerBytes);
    layout->rowBytes = static_cast<std::size_t>(rowBytes);
    layout->imageBytes = static_cast<std::size_t>(imageBytes);
  }
  return true;
}

// Stops at the first entry without a bitmap, so a list must end with one. A null list returns 1.
int prv_FreeGdiObjectList(PictureLayer* layers) {
  if (!layers) return 1;
  for (PictureLayer* l = layers; l->bitmap; ++l) DeleteObject(l->bitmap);
  GlobalFree(layers);
  return 0;
}

// Takes over the bitmap, even on failure, when it is deleted. The second entry is the end mark.
PictureLayer* prv_MakeOneLayerList(HBITMAP bitmap) {
  auto* list = static_cast<PictureLayer*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, 2 * sizeof(PictureLayer)));
  if (!list) {
    if (bitmap) DeleteObject(bitmap);
    return nullptr;
  }
  list[0] = PictureLayer{bitmap, 0, 0};
  list[1] = PictureLayer{nullptr, 0, 0};
  return list;
}

int prv_CreatePaletteFromDib(const void* dib, std::size_t bytes, HPALETTE* palette) {
  if (!palette) return kPicBadArgument;
  // An existing palette is kept, so the first one made serves the whole paint.
  if (*palette) return kPicDone;
  DibLayout layout;
  if (!prv_CheckPackedDib(dib, bytes, &layout) || layout.colours == 0) return kPicNoResource;
  const std::vector<BYTE> info = NormalisedInfo(static_cast<const BYTE*>(dib), layout);
  *palette = uiu_CreateDibPalette(info.data());
  return *palette ? kPicDone : kPicNoResource;
}

int prv_CreateDibBitmap(HMODULE, HWND, const void* dib, std::size_t bytes, HPALETTE* palette, HBITMAP* out) {
  if (!out) return kPicBadArgument;
  *out = nullptr;
  DibLayout layout;
  if (!prv_CheckPackedDib(dib, bytes, &layout)) return kPicBadArgument;
  const auto* base = static_cast<const BYTE*>(dib);
  // An 8-bit picture is drawn through its palette, which every layer of the
  // paint shares; the first 8-bit layer makes it.
  if (layout.bits == 8 && palette && !*palette) {
    // A palette made here stays with the caller even if the bitmap below fails.
    const int rc = prv_CreatePaletteFromDib(dib, bytes, palette);
    if (rc != kPicDone) return kPicNoMemory;
  }
  const std::vector<BYTE> info = NormalisedInfo(base, layout);
  void* bits = nullptr;
  // No device context is needed, because the colours are given as RGB values. Without a file
  // mapping the system allocates the pixel memory.
  HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  if (!bitmap || !bits) {
    if (bitmap) DeleteObject(bitmap);
    return kPicFailed;
  }
  // One copy is enough: the section has the same width, depth and height sign, so the rows match.
  std::memcpy(bits, base + layout.headerBytes, layout.imageBytes);
  *out = bitmap;
  return kPicDone;
}

// The resource's size is passed on as the limit for the DIB check. Resource memory belongs to the
// module and is not freed here.
int prv_LoadBitmapResource(HMODULE module, HWND window, std::int32_t id, HPALETTE* palette, HBITMAP* out) {
  if (!out) return kPicBadArgument;
  *out = nullptr;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), RT_BITMAP);
  if (!found) return kPicNoResource;
  HGLOBAL loaded = LoadResource(module, found);
  const DWORD size = SizeofResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data || size == 0) return kPicNoResource;
  return prv_CreateDibBitmap(module, window, data, size, palette, out);
}

int prv_LoadPictureBitmap(HMODULE module, HWND page, std::int32_t controlId, std::int32_t bitmapId,
                          PictureLayer** layers, HPALETTE* palette) {
  if (!layers) return kPicBadArgument;
  *layers = nullptr;
  if (bitmapId == 0 || !GetDlgItem(page, controlId)) return kPicFailed;
  HBITMAP bitmap = nullptr;
  const int rc = prv_LoadBitmapResource(module, page, bitmapId, palette, &bitmap);
  // The loader's code is passed on unchanged, so a missing resource stays distinct from a failed
  // bitmap.
  if (rc != kPicDone) return rc;
  *layers = prv_MakeOneLayerList(bitmap);
  return *layers ? kPicDone : kPicNoMemory;
}
