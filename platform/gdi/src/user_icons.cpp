// Icons as GDI sees them (tarnplat/winuser_gdi.h): the window model keeps
// an icon's mask and image (CreateIcon); here they become bitmaps, are drawn
// through memory device contexts, and are loaded from a module's
// resources. Everything goes through the exported GDI and window-model
// calls, so it reaches the process's one front and one model whichever
// copy of the platform runs it.
#include <algorithm>
#include <cstring>
#include <vector>

#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser_gdi.h"

namespace {

// Converts icons between three forms: packed resource images, GDI bitmaps, and the bit rows the
// window model keeps. Loading runs from LoadImageW through the group directory to one image and
// ends in CreateIcon. CreateIconIndirect and GetIconInfo trade bitmaps for those rows, and
// DrawIconEx turns the rows back into temporary bitmaps and blits them. On the way in, masks
// become 1-bit rows and colour images 32-bit rows, both top row first with 16-bit padding, so code
// that reads DIBs has to repad and reorder them.
constexpr int kMaskBits = 1;
// Colour images are brought to this one depth, so an icon loaded from a 4-bit or 24-bit resource
// is handed to CreateIcon with 32 bits a pixel.
constexpr int kImageBits = 32;
// The largest icon side the window model keeps.
constexpr int kMaxIconSide = 256;
// The longest colour table an indexed DIB can need, that of 8 bits a pixel. ReadPackedDib refuses
// a header that claims more.
constexpr int kMaxColours = 256;

// Row bytes of a device-dependent bitmap (16-bit padding) and a DIB (32).
std::size_t DeviceRow(int width, int bits) {
  // Rounds the bits up to whole 16-bit words. A 1-bit row 33 pixels wide gives (33 + 15) / 16 = 3
  // words, 6 bytes.
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 15) / 16 * 2;
}
std::size_t DibRow(int width, int bits) {
  // Rounds up to whole 32-bit words. The same 33-pixel row gives (33 + 31) / 32 = 2 words, 8
  // bytes, two more than the device row. At 32 bits a pixel both functions give width * 4.
  return (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
}

// A BITMAPINFO with room for a full colour table. GetDIBits writes the table after the header for
// formats of up to 8 bits, and a plain BITMAPINFO has space for one entry.
struct BitmapInfo256 {
  BITMAPINFOHEADER header;
  RGBQUAD colours[kMaxColours];
};

// A bitmap's pixels as `bits`-bit device rows, top row first; false when it
// is no bitmap.
bool DeviceRows(HBITMAP bitmap, int bits, int* width, int* height, std::vector<BYTE>* rows) {
  // The outputs width and height are written on success only, so callers must test the result
  // before using them.
  BITMAP bm{};
  // GetObjectW returns the number of bytes it filled in. Fewer than a whole BITMAP means the
  // handle names something else.
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof bm, &bm) < static_cast<int>(sizeof bm) || bm.bmWidth <= 0 ||
      bm.bmHeight <= 0)
    return false;
  BitmapInfo256 info{};
  // The negative height asks GetDIBits for top-down rows, whichever way the bitmap itself is
  // stored.
  info.header = {sizeof(BITMAPINFOHEADER), bm.bmWidth, -bm.bmHeight, 1, static_cast<WORD>(bits), BI_RGB, 0, 0, 0, 0,
                 0};
  std::vector<BYTE> dib(DibRow(bm.bmWidth, bits) * static_cast<std::size_t>(bm.bmHeight));
  // A count of rows other than the full height is a failure, so a partly filled buffer is never
  // passed on.
  if (GetDIBits(nullptr, bitmap, 0, static_cast<UINT>(bm.bmHeight), dib.data(), reinterpret_cast<BITMAPINFO*>(&info),
                DIB_RGB_COLORS) != bm.bmHeight)
    return false;
  // Both strides hold the same pixels and differ in padding alone. The device stride is never the
  // longer one, so copying `to` bytes from each DIB row stays inside that row.
  const std::size_t from = DibRow(bm.bmWidth, bits), to = DeviceRow(bm.bmWidth, bits);
  rows->assign(to * static_cast<std::size_t>(bm.bmHeight), 0);
  for (LONG y = 0; y < bm.bmHeight; ++y)
    std::memcpy(rows->data() + to * static_cast<std::size_t>(y), dib.data() + from * static_cast<std::size_t>(y), to);
  *width = bm.bmWidth;
  *height = bm.bmHeight;
  return true;
}

// The icon's mask and image as 32-bit device rows (a monochrome icon's
// image is black and white).
bool ImageRows(const tarnplat::IconView& v, std::vector<BYTE>* image) {
  // Goes through a real bitmap so that GDI does the conversion from the icon's own depth. The
  // bitmap is temporary and is deleted whether or not the conversion worked.
  HBITMAP colour = CreateBitmap(v.width, v.height, 1, v.bitsPixel, v.colourBits.data());
  if (colour == nullptr) return false;
  int w = 0, h = 0;
  const bool done = DeviceRows(colour, kImageBits, &w, &h, image);
  DeleteObject(colour);
  return done;
}

// Draws one of the icon's bitmaps with the raster operation, the mask's
// bits in black (0) and white (1) whatever the destination's colours are.
bool Blit(HDC hdc, int x, int y, int cx, int cy, HBITMAP bitmap, int sourceY, int w, int h, DWORD rop) {
  // A bitmap can be a blit's source only while it is selected into a memory device context, so one
  // is made for this single draw.
  HDC memory = CreateCompatibleDC(hdc);
  if (memory == nullptr) return false;
  HGDIOBJ old = SelectObject(memory, bitmap);
  // When a 1-bit source is drawn on a colour destination, GDI shows 0 bits in the destination's
  // text colour and 1 bits in its background colour. Both are set here and put back after the
  // blit, since the device context belongs to the caller.
  const COLORREF text = SetTextColor(hdc, RGB(0, 0, 0));
  const COLORREF back = SetBkColor(hdc, RGB(255, 255, 255));
  const BOOL done = old != nullptr && StretchBlt(hdc, x, y, cx, cy, memory, 0, sourceY, w, h, rop);
  SetTextColor(hdc, text);
  SetBkColor(hdc, back);
  // The bitmap must leave the memory context before the caller deletes it, because GDI does not
  // delete a bitmap that is still selected.
  if (old != nullptr) SelectObject(memory, old);
  DeleteDC(memory);
  return done;
}

// --- resources ---------------------------------------------------------------------------------
// A resource's bytes; false (with the last error) when the module has none.
bool ResourceBytes(HINSTANCE module, LPCWSTR name, LPCWSTR type, const BYTE** data, DWORD* size) {
  // The returned pointer refers to the module's own resource data. Callers read from it or copy it
  // and must not free it.
  HRSRC found = FindResourceW(module, name, type);
  if (found == nullptr) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  HGLOBAL loaded = LoadResource(module, found);
  *data = static_cast<const BYTE*>(LockResource(loaded));
  *size = SizeofResource(module, found);
  // An empty resource counts as a missing one, so after success the callers have at least one byte
  // to read.
  if (*data == nullptr || *size == 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  return true;
}

// A packed DIB's header and the size of its colour table; false for one
// that does not fit its `size` bytes.
bool ReadPackedDib(const BYTE* data, DWORD size, BITMAPINFOHEADER* header, std::size_t* colourBytes,
                   LONG imageHeight) {
  // The height is a separate argument because an icon's biHeight counts the image and the mask
  // together. Icon code passes half of it, bitmap code the whole.
  if (size < sizeof *header) return false;
  std::memcpy(header, data, sizeof *header);
  const int bits = header->biBitCount;
  // biSize may be larger than the basic header, as in later header versions, and the colour table
  // is then looked for after that larger size. BI_BITFIELDS is accepted for 16 and 32 bits a
  // pixel, where three channel masks follow the header.
  if (header->biSize < sizeof *header || header->biSize > size || header->biWidth <= 0 || header->biPlanes != 1 ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) ||
      (header->biCompression != BI_RGB && !(header->biCompression == BI_BITFIELDS && (bits == 16 || bits == 32))))
    return false;
  // A biClrUsed of 0 means the full table: 4 bits give 1 << 4 = 16 entries. Formats above 8 bits
  // count no table entries here, even if biClrUsed is set.
  const DWORD colours = bits <= 8 ? (header->biClrUsed != 0 ? header->biClrUsed : 1u << bits) : 0;
  if (colours > static_cast<DWORD>(kMaxColours)) return false;
  *colourBytes = colours * sizeof(RGBQUAD) + (header->biCompression == BI_BITFIELDS ? 3 * sizeof(DWORD) : 0);
  // Widened to 64 bits before the sign is changed, because the most negative 32-bit height has no
  // positive counterpart in 32 bits.
  const std::size_t rows = static_cast<std::size_t>(imageHeight < 0 ? -static_cast<std::int64_t>(imageHeight)
                                                                     : imageHeight);
  // A 5 by 3 image of 24 bits with a 40-byte header has rows of 16 bytes and no table, so it needs
  // 40 + 0 + 16 * 3 = 88 bytes.
  const std::size_t need =
      header->biSize + *colourBytes + DibRow(header->biWidth, bits) * rows;
  // Each side may be at most 32768 pixels, and the header, colours and rows must all lie within
  // the resource.
  return header->biWidth <= 0x8000 && rows <= 0x8000 && need <= size;
}

HBITMAP BitmapFromResource(HINSTANCE module, LPCWSTR name, UINT flags) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!ResourceBytes(module, name, RT_BITMAP, &data, &size)) return nullptr;
  BITMAPINFOHEADER header;
  std::size_t colourBytes = 0;
  if (size < sizeof header) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // Read here first because the next call takes header.biHeight by value as an argument, before it
  // fills in the header itself.
  std::memcpy(&header, data, sizeof header);
  if (!ReadPackedDib(data, size, &header, &colourBytes, header.biHeight) || header.biHeight == 0) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The header and colours are copied out: resource data need not be aligned.
  std::vector<BYTE> info(data, data + header.biSize + colourBytes);
  const BYTE* bits = data + header.biSize + colourBytes;
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  // Without LR_CREATEDIBSECTION the result is a bitmap compatible with the screen, its pixels
  // converted through the colour table. With the flag it is a DIB section that keeps the
  // resource's own format.
  if ((flags & LR_CREATEDIBSECTION) == 0) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateDIBitmap(screen, &header, CBM_INIT, bits, bmi, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bitmap;
  }
  void* pixels = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (section == nullptr) return nullptr;
  // A negative height marks a top-down DIB. The sign matters to the row order but not to the
  // number of bytes to copy.
  const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  // The section was created from the same header, so its stride and row order match the resource's
  // and the rows can be copied in one block.
  std::memcpy(pixels, bits, DibRow(header.biWidth, header.biBitCount) * static_cast<std::size_t>(height));
  return section;
}

// One icon image (RT_ICON): a DIB twice as high as the icon, the colour
// image above the mask, both bottom-up.
HICON IconFromImage(HINSTANCE module, const BYTE* data, DWORD size) {
  BITMAPINFOHEADER header;
  std::size_t colourBytes = 0;
  if (size < sizeof header) return nullptr;
  std::memcpy(&header, data, sizeof header);
  // A 32 by 32 icon is stored with biHeight 64, and half of that is the real height.
  const LONG height = header.biHeight / 2;
  // Top-down images are refused, since the mask code below counts its rows from the bottom. The
  // side limits keep the icon within what the window model accepts.
  if (header.biHeight <= 0 || height <= 0 || height > kMaxIconSide || header.biWidth > kMaxIconSide ||
      !ReadPackedDib(data, size, &header, &colourBytes, height))
    return nullptr;
  // ReadPackedDib has checked the space for the colour rows alone, so the mask's rows are added to
  // the sum below before either block is read.
  const int width = header.biWidth;
  // The mask's rows follow the image's.
  if (header.biSize + colourBytes + (DibRow(width, header.biBitCount) + DibRow(width, kMaskBits)) *
                                        static_cast<std::size_t>(height) >
      size)
    return nullptr;
  // The colour image through a DIB section, which reads its colour table and
  // masks; then as 32-bit rows.
  std::vector<BYTE> info(data, data + header.biSize + colourBytes);
  auto* bmi = reinterpret_cast<BITMAPINFO*>(info.data());
  // The copied header is changed to describe the colour image by itself. Left at the doubled
  // height, the section would take in the mask as well. The stored image size may count the mask
  // too, so it is cleared.
  bmi->bmiHeader.biHeight = height;
  bmi->bmiHeader.biSizeImage = 0;
  void* pixels = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, bmi, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (section == nullptr) return nullptr;
  const BYTE* colourRows = data + header.biSize + colourBytes;
  const std::size_t colourStride = DibRow(width, header.biBitCount);
  // Source and section are both bottom-up with the same stride, so no reordering is needed here.
  // DeviceRows turns the image top-down afterwards.
  std::memcpy(pixels, colourRows, colourStride * static_cast<std::size_t>(height));
  std::vector<BYTE> image;
  int w = 0, h = 0;
  const bool converted = DeviceRows(section, kImageBits, &w, &h, &image);
  DeleteObject(section);
  if (!converted) return nullptr;
  const BYTE* maskRows = colourRows + colourStride * static_cast<std::size_t>(height);
  // The two strides can differ: a mask 16 pixels wide takes 4 bytes a row in the resource and 2 in
  // the rows CreateIcon gets.
  const std::size_t maskStride = DibRow(width, kMaskBits), andStride = DeviceRow(width, kMaskBits);
  std::vector<BYTE> mask(andStride * static_cast<std::size_t>(height));
  // Flips the mask, which DeviceRows does not handle. With a height of 32, output row 0 comes from
  // stored row 31. The mask must end up in the same order as the image, or the two would not line
  // up.
  for (LONG y = 0; y < height; ++y)
    std::memcpy(mask.data() + andStride * static_cast<std::size_t>(y),
                maskRows + maskStride * static_cast<std::size_t>(height - 1 - y), andStride);
  return CreateIcon(module, width, height, 1, kImageBits, mask.data(), image.data());
}

#pragma pack(push, 2)
// The head of an RT_GROUP_ICON resource, followed directly by `count` entries.
struct GroupIconHeader {
  WORD reserved;
  WORD type;
  WORD count;
};
// One image the group offers; `id` names the RT_ICON resource that holds it. Natural alignment
// would pad this struct to 16 bytes, and the 2-byte packing keeps it at the 14 bytes the resource
// uses.
struct GroupIconEntry {
  BYTE width;
  BYTE height;
  BYTE colourCount;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytesInRes;
  WORD id;
};
#pragma pack(pop)
static_assert(sizeof(GroupIconHeader) == 6 && sizeof(GroupIconEntry) == 14, "icon group layout");

// Works in two steps: the group resource lists the sizes and depths on offer, then the chosen
// entry's id leads to the RT_ICON resource that IconFromImage decodes.
HICON IconFromResource(HINSTANCE module, LPCWSTR name, int cx, int cy, UINT flags) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!ResourceBytes(module, name, RT_GROUP_ICON, &data, &size)) return nullptr;
  GroupIconHeader group;
  if (size < sizeof group) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  std::memcpy(&group, data, sizeof group);
  // The whole directory must be present before entries are read. Three entries need 6 + 3 * 14 =
  // 48 bytes.
  if (group.count == 0 || size < sizeof group + group.count * sizeof(GroupIconEntry)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto side = [](BYTE b) { return b == 0 ? kMaxIconSide : static_cast<int>(b); };  // 0 means 256
  GroupIconEntry first;
  std::memcpy(&first, data + sizeof group, sizeof first);
  // A size of 0 means the standard icon size when LR_DEFAULTSIZE is set, and otherwise the size of
  // the group's first entry. Each side is settled separately.
  if (cx == 0) cx = (flags & LR_DEFAULTSIZE) != 0 ? TARN_ICON_SIZE : side(first.width);
  if (cy == 0) cy = (flags & LR_DEFAULTSIZE) != 0 ? TARN_ICON_SIZE : side(first.height);
  // The nearest size, then the most bits a pixel.
  GroupIconEntry best = first;
  // A negative distance means that nothing has been chosen yet, so the first entry is always
  // taken.
  long bestDistance = -1;
  for (WORD i = 0; i < group.count; ++i) {
    GroupIconEntry e;
    // Entries are copied out because, at 14 bytes each, they need not be aligned for their DWORD
    // field.
    std::memcpy(&e, data + sizeof group + i * sizeof e, sizeof e);
    const long distance = std::labs(side(e.width) - cx) + std::labs(side(e.height) - cy);
    // For a wanted 32 by 32 and entries of 16 by 16 at 32 bits, 32 by 32 at 8 bits and 32 by 32 at
    // 32 bits, the distances are 32, 0 and 0. The second replaces the first by distance, and the
    // third replaces the second by depth. A full tie keeps the earlier entry.
    if (bestDistance < 0 || distance < bestDistance || (distance == bestDistance && e.bitCount > best.bitCount)) {
      best = e;
      bestDistance = distance;
    }
  }
  const BYTE* image = nullptr;
  DWORD imageSize = 0;
  if (!ResourceBytes(module, MAKEINTRESOURCEW(best.id), RT_ICON, &image, &imageSize)) return nullptr;
  HICON icon = IconFromImage(module, image, imageSize);
  // IconFromImage returns null on bad data without setting an error itself, so one code is set
  // here for its failures.
  if (icon == nullptr) SetLastError(ERROR_INVALID_DATA);
  return icon;
}

}  // namespace

extern "C" {

HICON WINAPI CreateIconIndirect(PICONINFO piconinfo) {
  if (piconinfo == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int maskWidth = 0, maskHeight = 0;
  std::vector<BYTE> mask;
  // The mask is required for both kinds of icon. DeviceRows refuses a null handle, so a missing
  // mask ends here too.
  if (!DeviceRows(piconinfo->hbmMask, kMaskBits, &maskWidth, &maskHeight, &mask)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (piconinfo->hbmColor == nullptr) {
    // Monochrome: the AND mask above the XOR image, one bit each.
    const int height = maskHeight / 2;
    if (height <= 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // Offset of the XOR image in the rows. A mask bitmap 16 wide and 32 high describes a 16 by 16
    // icon, whose second half starts at 2 * 16 = 32 bytes.
    const std::size_t half = DeviceRow(maskWidth, kMaskBits) * static_cast<std::size_t>(height);
    return CreateIcon(nullptr, maskWidth, height, 1, kMaskBits, mask.data(), mask.data() + half);
  }
  int width = 0, height = 0;
  std::vector<BYTE> image;
  // Mask and image must have the same size, because CreateIcon gets one width and height for both
  // buffers.
  if (!DeviceRows(piconinfo->hbmColor, kImageBits, &width, &height, &image) || width != maskWidth ||
      height != maskHeight) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateIcon(nullptr, width, height, 1, kImageBits, mask.data(), image.data());
}

// The bitmaps handed back are new ones that the caller must delete. The hot spot is reported as
// the icon's centre, (16, 16) for a 32 by 32 icon.
BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo) {
  tarnplat::IconView v;
  if (piconinfo == nullptr || !tarnplat::GetIconView(hIcon, &v)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *piconinfo = ICONINFO{TRUE, static_cast<DWORD>(v.width / 2), static_cast<DWORD>(v.height / 2), nullptr, nullptr};
  // Rebuilds the double-height layout that CreateIconIndirect takes for monochrome icons: the AND
  // rows come first, the XOR rows after them, and hbmColor stays null.
  if (v.bitsPixel == kMaskBits) {
    std::vector<BYTE> both(v.andBits);
    both.insert(both.end(), v.colourBits.begin(), v.colourBits.end());
    piconinfo->hbmMask = CreateBitmap(v.width, v.height * 2, 1, kMaskBits, both.data());
    return piconinfo->hbmMask != nullptr;
  }
  piconinfo->hbmMask = CreateBitmap(v.width, v.height, 1, kMaskBits, v.andBits.data());
  piconinfo->hbmColor = CreateBitmap(v.width, v.height, 1, v.bitsPixel, v.colourBits.data());
  // If one of the two bitmaps could not be made, the other is deleted and both fields are cleared,
  // so a failed call leaves the caller nothing to free.
  if (piconinfo->hbmMask == nullptr || piconinfo->hbmColor == nullptr) {
    if (piconinfo->hbmMask != nullptr) DeleteObject(piconinfo->hbmMask);
    if (piconinfo->hbmColor != nullptr) DeleteObject(piconinfo->hbmColor);
    piconinfo->hbmMask = piconinfo->hbmColor = nullptr;
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DrawIconEx(HDC hdc, int xLeft, int yTop, HICON hIcon, int cxWidth, int cyWidth, UINT, HBRUSH,
                       UINT diFlags) {
  tarnplat::IconView v;
  if (!tarnplat::GetIconView(hIcon, &v)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // DI_NORMAL is DI_MASK and DI_IMAGE together, so this refuses a call that asks for neither.
  if ((diFlags & DI_NORMAL) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool defaultSize = (diFlags & DI_DEFAULTSIZE) != 0;
  // An explicit size wins, then the standard size if DI_DEFAULTSIZE is set, then the icon's own
  // size. Width and height are decided independently.
  const int cx = cxWidth != 0 ? cxWidth : defaultSize ? TARN_ICON_SIZE : v.width;
  const int cy = cyWidth != 0 ? cyWidth : defaultSize ? TARN_ICON_SIZE : v.height;
  std::vector<BYTE> image;
  if (!ImageRows(v, &image)) return FALSE;
  HBITMAP mask = CreateBitmap(v.width, v.height, 1, kMaskBits, v.andBits.data());
  HBITMAP colour = CreateBitmap(v.width, v.height, 1, kImageBits, image.data());
  bool done = mask != nullptr && colour != nullptr;
  // The order matters. AND with the mask blackens the destination where mask bits are 0 and keeps
  // it where they are 1. XOR then puts the image into the black parts. Where the mask is 1, a
  // black image pixel leaves the destination as it was and a white one inverts it.
  if (done && (diFlags & DI_MASK) != 0) done = Blit(hdc, xLeft, yTop, cx, cy, mask, 0, v.width, v.height, SRCAND);
  if (done && (diFlags & DI_IMAGE) != 0)
    done = Blit(hdc, xLeft, yTop, cx, cy, colour, 0, v.width, v.height,
                (diFlags & DI_MASK) != 0 ? SRCINVERT : SRCCOPY);
  if (mask != nullptr) DeleteObject(mask);
  if (colour != nullptr) DeleteObject(colour);
  return done;
}

BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon) { return DrawIconEx(hDC, X, Y, hIcon, 0, 0, 0, nullptr, DI_NORMAL); }

HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad) {
  // The name may be an integer identifier in pointer form, so it is compared with null and passed
  // on but not read as text here.
  if (name == nullptr || (fuLoad & LR_LOADFROMFILE) != 0 || cx < 0 || cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  switch (type) {
    case IMAGE_BITMAP: return BitmapFromResource(hInst, name, fuLoad);
    case IMAGE_ICON: return IconFromResource(hInst, name, cx, cy, fuLoad);
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
  // Zero sizes with LR_DEFAULTSIZE make IconFromResource look for TARN_ICON_SIZE on both sides.
  return static_cast<HICON>(LoadImageW(hInstance, lpIconName, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
}

HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
  // With no flags set, this takes the screen-compatible path and not the DIB section.
  return static_cast<HBITMAP>(LoadImageW(hInstance, lpBitmapName, IMAGE_BITMAP, 0, 0, 0));
}

}  // extern "C"
