// Bitmap (.bmp) files read into packed DIBs, checked as outside input, and
// greyed for black-only printers when the caller asks.
#include "tarnui/bitmap_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "tarncore/typed_format.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/winbase.h"
#include "tarnui/ui_text.h"

namespace {

using tarnui::kBitmapCoreHeaderSize;
using tarnui::kBitmapFileHeaderSize;
using tarnui::kBitmapInfoHeaderSize;
using tarnui::kBitmapMaskBytes;

// The BITMAPCOREHEADER's fields after its size.
constexpr std::size_t kCoreWidthAt = 4, kCoreHeightAt = 6, kCorePlanesAt = 8, kCoreBitsAt = 10;
// Bytes of one colour entry in a core file and in a packed DIB.
constexpr std::uint64_t kCoreEntryBytes = 3, kQuadBytes = sizeof(RGBQUAD);
// Default channel masks of 16- and 32-bit pictures without BI_BITFIELDS
// (red, green, blue).
constexpr std::uint32_t kMasks16[3] = {0x7C00, 0x03E0, 0x001F};
constexpr std::uint32_t kMasks32[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// Characters of a formatted warning beyond its path: the text around it.
constexpr int kMessageChars = 512;

// The path whose failure was reported last: a file that keeps failing
// (a preview repainted, every page of a job) warns once.
std::mutex g_reportLock;
// Guarded by g_reportLock. Just one path is remembered, so failures that alternate between two
// files are reported each time.
std::u16string g_lastFailedPath;

// The lock covers only the comparison and the store. It is released before the warning is built
// and shown, so another thread that reports a failure does not wait behind an open message. The
// path is remembered before the text is loaded, so a warning that could not be formatted is not
// tried again for the same path.
void Report(HWND owner, UINT messageId, const char16_t* path) {
  const std::u16string name = path ? path : u"";
  {
    std::lock_guard<std::mutex> lock(g_reportLock);
    if (name == g_lastFailedPath) return;
    g_lastFailedPath = name;
  }
  WCHAR* text = nullptr;
  const tarncore::FormatArg args[] = {reinterpret_cast<LPCWSTR>(name.c_str())};
  // Clipping the path length keeps the sum well inside an int. A path of 20 characters asks for 20
  // + 512 = 532.
  const int capacity = static_cast<int>(std::min<std::size_t>(name.size(), 0x10000)) + kMessageChars;
  if (!uiu_LoadFormattedString(owner, &text, capacity, messageId, args)) return;
  uiu_ShowResourceMessage(owner, static_cast<int>(tarnui::kIdsBitmapCaption), nullptr, MB_ICONWARNING,
                          tarnui::kTextGiven, text);
  // The formatted text comes back as a global block that belongs to this function.
  GlobalFree(text);
}

// Called after a successful load so that a later failure of the same file warns again. A different
// remembered path stays as it is. The path must not be null, since it is compared as a string.
void ForgetFailure(const char16_t* path) {
  std::lock_guard<std::mutex> lock(g_reportLock);
  if (g_lastFailedPath == path) g_lastFailedPath.clear();
}

bool IsSupportedDepth(WORD bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Bytes of one row (padded to 4 bytes) times the rows; false when that does
// not fit the limit of a stamp picture.
bool ComputeImageSize(const BITMAPINFOHEADER& h, std::uint64_t* size) {
  // A negative height is legal and marks a top-down picture, so only zero and the smallest LONG,
  // which has no positive counterpart in that type, are refused.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == std::numeric_limits<LONG>::min()) return false;
  // A row of 5 pixels at 24 bits has 120 bits: (120 + 31) / 32 = 4 words, times 4 = 16 bytes,
  // which is 15 bytes of pixels and one of padding.
  const std::uint64_t stride = (static_cast<std::uint64_t>(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  const std::uint64_t rows = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(h.biHeight)));
  // Dividing the limit instead of multiplying first means the product can't overflow before it is
  // checked. The stride is zero only for a bit count of 0, and that test keeps the division valid.
  if (stride != 0 && rows > tarnui::kMaxBitmapImageBytes / stride) return false;
  *size = stride * rows;
  return true;
}

std::int64_t FilePosition(HANDLE file) {
  LONG high = 0;
  // INVALID_SET_FILE_POINTER is also a possible low half of a real position, so only the last
  // error tells the two apart. It has to be cleared first, or an older error would turn a good
  // result into a failure.
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return (static_cast<std::int64_t>(high) << 32) | low;
}

bool SetFilePosition(HANDLE file, std::int64_t at) {
  LONG high = static_cast<LONG>(at >> 32);
  SetLastError(NO_ERROR);
  // The low half is passed as a bare bit pattern; because a high half is given, the two are joined
  // to one 64-bit position.
  const DWORD low = SetFilePointer(file, static_cast<LONG>(at & 0xFFFFFFFF), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

std::int64_t FileSize(HANDLE file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

// All or nothing: a short read counts as failure. Size zero succeeds without touching the file,
// which a picture without colours relies on, and a size beyond a DWORD is refused instead of being
// cut by the cast.
bool ReadExactly(HANDLE file, void* buffer, std::uint64_t size) {
  if (size == 0) return true;
  if (size > std::numeric_limits<DWORD>::max()) return false;
  return stp_ReadFileChunked(file, buffer, static_cast<DWORD>(size)) == size;
}

// Copied out and back because the entry lies in a plain byte buffer. An entry that is already grey
// is left untouched, its reserved byte included; a changed one gets a reserved byte of zero.
void GreyQuad(std::uint8_t* quad) {
  RGBQUAD q;
  std::memcpy(&q, quad, sizeof q);
  if (q.rgbRed == q.rgbGreen && q.rgbGreen == q.rgbBlue) return;
  const std::uint8_t g = stp_GreyOf(q.rgbRed, q.rgbGreen, q.rgbBlue);
  q = RGBQUAD{g, g, g, 0};
  std::memcpy(quad, &q, sizeof q);
}

// For 0x03E0 the result is 5. The test for a zero mask is what ends the loop when no bit is set,
// and the result is then 0.
std::uint32_t LowestBit(std::uint32_t mask) {
  std::uint32_t shift = 0;
  while (mask && !(mask & 1u)) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// A 16- or 32-bit pixel greyed through its channel masks: each channel's
// share of its full scale averaged, and the average put back in every
// channel; bits outside the masks are kept.
std::uint32_t GreyMaskedPixel(std::uint32_t pixel, const std::uint32_t masks[3]) {
  double sum = 0;
  std::uint32_t shifts[3], fulls[3];
  // With the default 16-bit masks, pure red 0x7C00 has shift 10 and full scale 31, so its share is
  // 1 and the average 1/3. Each channel then gets 31 / 3 rounded to 10, and the pixel becomes
  // 0x294A.
  for (int c = 0; c < 3; ++c) {
    shifts[c] = LowestBit(masks[c]);
    fulls[c] = masks[c] >> shifts[c];
    // A channel with an empty mask would divide by zero, so it adds nothing; the sum is still
    // divided by three.
    if (fulls[c]) sum += static_cast<double>((pixel & masks[c]) >> shifts[c]) / fulls[c];
  }
  const double average = sum / 3;
  std::uint32_t out = pixel & ~(masks[0] | masks[1] | masks[2]);
  for (int c = 0; c < 3; ++c) {
    const auto value = static_cast<std::uint32_t>(std::lround(average * fulls[c]));
    // Masking again keeps the value inside its channel even if the mask has gaps.
    out |= (value << shifts[c]) & masks[c];
  }
  return out;
}

// Greys pixels in place for 16, 24 and 32 bits; other depths pass through unchanged. Null
// fieldMasks selects the default masks of the depth. Since every row is treated alike, top-down
// and bottom-up pictures need no distinction.
void GreyRows(const BITMAPINFOHEADER& h, const std::uint32_t* fieldMasks, std::uint8_t* rows) {
  std::uint64_t imageSize = 0;
  if (!ComputeImageSize(h, &imageSize)) return;
  const std::uint64_t width = static_cast<std::uint64_t>(h.biWidth);
  const std::uint64_t height = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(h.biHeight)));
  // Exact, because ComputeImageSize returned stride times rows and refuses a height of zero.
  const std::uint64_t stride = imageSize / height;
  const std::uint32_t* masks = fieldMasks ? fieldMasks : (h.biBitCount == 16 ? kMasks16 : kMasks32);
  for (std::uint64_t y = 0; y < height; ++y) {
    std::uint8_t* row = rows + y * stride;
    for (std::uint64_t x = 0; x < width; ++x) {
      if (h.biBitCount == 24) {
        std::uint8_t* p = row + x * 3;  // blue, green, red
        if (p[0] == p[1] && p[1] == p[2]) continue;
        // The three arguments are read before the first store, so the chained assignment does not
        // disturb its own input.
        p[0] = p[1] = p[2] = stp_GreyOf(p[2], p[1], p[0]);
      } else if (h.biBitCount == 16) {
        std::uint16_t v;
        std::memcpy(&v, row + x * 2, 2);
        v = static_cast<std::uint16_t>(GreyMaskedPixel(v, masks));
        std::memcpy(row + x * 2, &v, 2);
      } else if (h.biBitCount == 32) {
        std::uint32_t v;
        std::memcpy(&v, row + x * 4, 4);
        v = GreyMaskedPixel(v, masks);
        std::memcpy(row + x * 4, &v, 4);
      }
    }
  }
}

}  // namespace

// The weights 85, 86 and 85 add up to 256, so the shift by 8 leaves an equal triple unchanged:
// 255, 255, 255 gives 255. Pure red 255 gives 21675 >> 8 = 84, pure green 21930 >> 8 = 85.
std::uint8_t stp_GreyOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return static_cast<std::uint8_t>(((red + blue) * 85 + green * 86) >> 8);
}

// A stated count wins and is not bounded here; stp_ReadDibHeader checks it. Without one, a depth
// of 8 means 256 entries, and depths above 8 mean no table.
std::uint32_t stp_GetDibColorCount(const BITMAPINFOHEADER& header) {
  if (header.biClrUsed != 0) return header.biClrUsed;
  if (header.biBitCount == 1 || header.biBitCount == 4 || header.biBitCount == 8) return 1u << header.biBitCount;
  return 0;
}

// The colour masks count as part of the table. 256 colours take 768 bytes in a core file and 1024
// bytes as RGBQUADs.
std::uint64_t stp_GetDibColorTableSize(const BITMAPINFOHEADER& header) {
  const std::uint64_t count = stp_GetDibColorCount(header);
  if (header.biSize == kBitmapCoreHeaderSize) return count * kCoreEntryBytes;
  return count * kQuadBytes + (header.biCompression == BI_BITFIELDS ? kBitmapMaskBytes : 0);
}

bool stp_GetDibHeader(const std::vector<std::uint8_t>& block, BITMAPINFOHEADER* header) {
  if (!header || block.size() < sizeof *header) return false;
  std::memcpy(header, block.data(), sizeof *header);
  std::uint64_t size = 0;
  // Only the caller's copy is completed; the block keeps its zero. A core header is left out
  // because its fields lie elsewhere. If no size can be computed the field stays zero and the call
  // still succeeds.
  if (header->biSizeImage == 0 && header->biSize != kBitmapCoreHeaderSize && ComputeImageSize(*header, &size))
    header->biSizeImage = static_cast<DWORD>(size);
  return true;
}

// Returns the full size or 0, never a partial count. A piece that comes back short ends the read
// as a failure, and by then the buffer may be partly filled.
DWORD stp_ReadFileChunked(HANDLE file, void* buffer, DWORD size) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  DWORD done = 0;
  while (done < size) {
    const DWORD piece = std::min<DWORD>(size - done, tarnui::kBitmapReadChunk);
    DWORD read = 0;
    if (!ReadFile(file, out + done, piece, &read, nullptr) || read != piece) return 0;
    done += piece;
  }
  return size;
}

bool stp_ReadDibHeader(HANDLE file, bool* reported, HWND owner, const char16_t* path, bool grey,
                       std::vector<std::uint8_t>* block) {
  // The bitmap is read from the file's current position, and the offsets in it count from there.
  // On success the block holds a 40-byte header, any masks and the colours as RGBQUADs, and the
  // file stands at the rows, ready for stp_ReadDibBits. On a late failure the block may keep
  // partial content, which the caller must discard.
  if (reported) *reported = false;
  if (!block) return false;
  block->clear();
  const std::int64_t start = FilePosition(file);
  const std::int64_t fileSize = FileSize(file);
  if (start < 0 || fileSize < 0) return false;
  std::uint8_t fileHeader[kBitmapFileHeaderSize];
  if (!ReadExactly(file, fileHeader, sizeof fileHeader)) return false;
  std::uint16_t type;
  std::uint32_t offBits;
  std::memcpy(&type, fileHeader, sizeof type);
  std::memcpy(&offBits, fileHeader + tarnui::kBitmapFileOffBitsAt, sizeof offBits);
  if (type != tarnui::kBitmapFileType) {
    // Only for a wrong signature is the position put back. The flag then tells the caller not to
    // warn a second time, and it is set even if Report stayed silent about a repeated path.
    SetFilePosition(file, start);
    Report(owner, tarnui::kIdsBitmapCannotOpen, path);
    if (reported) *reported = true;
    return false;
  }

  // The header's own size first: it tells which layout follows.
  std::uint8_t raw[tarnui::kBitmapV5HeaderSize] = {};
  if (!ReadExactly(file, raw, sizeof(DWORD))) return false;
  DWORD headerSize;
  std::memcpy(&headerSize, raw, sizeof headerSize);
  const bool core = headerSize == kBitmapCoreHeaderSize;
  // Only these four sizes pass. That keeps the subtraction below from wrapping and the second read
  // inside raw, which has room for the largest of them.
  if (!core && headerSize != kBitmapInfoHeaderSize && headerSize != tarnui::kBitmapV4HeaderSize &&
      headerSize != tarnui::kBitmapV5HeaderSize)
    return false;
  if (!ReadExactly(file, raw + sizeof(DWORD), headerSize - sizeof(DWORD))) return false;

  BITMAPINFOHEADER h{};
  if (core) {
    // Core dimensions are unsigned 16-bit values, so the height is never negative and the picture
    // is always bottom-up.
    WORD width, height, planes, bits;
    std::memcpy(&width, raw + kCoreWidthAt, 2);
    std::memcpy(&height, raw + kCoreHeightAt, 2);
    std::memcpy(&planes, raw + kCorePlanesAt, 2);
    std::memcpy(&bits, raw + kCoreBitsAt, 2);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = planes;
    h.biBitCount = bits;
    h.biCompression = BI_RGB;
  } else {
    // The later headers begin with the same fields, so this copy fits all three. Of what follows
    // them, only the masks are used.
    std::memcpy(&h, raw, sizeof h);
  }
  const bool fields = h.biCompression == BI_BITFIELDS;
  if (h.biPlanes != 1 || !IsSupportedDepth(h.biBitCount) ||
      !(h.biCompression == BI_RGB || (fields && (h.biBitCount == 16 || h.biBitCount == 32))))
    return false;
  std::uint64_t imageSize = 0;
  if (!ComputeImageSize(h, &imageSize)) return false;
  // A stated image size may be larger (padding at the end), never smaller
  // than the rows the picture needs.
  if (h.biSizeImage != 0) {
    // A picture of 5 by 2 pixels at 24 bits needs 32 bytes: a stated 34 is accepted and all 34 are
    // read, while 30 is refused.
    if (h.biSizeImage < imageSize || h.biSizeImage > tarnui::kMaxBitmapImageBytes) return false;
    imageSize = h.biSizeImage;
  }
  const std::uint64_t colours = stp_GetDibColorCount(h);
  // At 32 bits a DWORD count can't exceed the number of pixel values, so there only the check
  // against the file's length limits it.
  if (h.biBitCount < 32 && colours > (std::uint64_t{1} << h.biBitCount)) return false;
  // From here on the header describes the packed DIB, not the file: whichever header was read, a
  // 40-byte one comes out.
  h.biSize = kBitmapInfoHeaderSize;
  h.biSizeImage = static_cast<DWORD>(imageSize);
  if (core) h.biClrUsed = h.biClrImportant = static_cast<DWORD>(colours);
  if (h.biClrUsed == 0 && h.biBitCount <= 8) h.biClrUsed = static_cast<DWORD>(colours);

  // Masks: after a 40-byte header in the file, inside the later headers.
  const bool masksInFile = fields && headerSize == kBitmapInfoHeaderSize;
  const std::uint64_t entryBytes = core ? kCoreEntryBytes : kQuadBytes;
  const std::uint64_t tableInFile = colours * entryBytes + (masksInFile ? kBitmapMaskBytes : 0);
  // With a 40-byte header and no masks, a 24-bit picture without colours ends its table at 14 + 40
  // = 54, and one with 256 colours at 54 + 1024 = 1078.
  const std::uint64_t tableEnd = kBitmapFileHeaderSize + headerSize + tableInFile;
  const std::uint64_t available = static_cast<std::uint64_t>(fileSize - start);
  // An offset of zero means the rows follow the table directly. In the check below, rowsAt is
  // compared with the available bytes before it is subtracted from them, so the difference can't
  // wrap.
  const std::uint64_t rowsAt = offBits != 0 ? offBits : tableEnd;
  // Colours and rows must both be in the file, the rows after the colours.
  if (tableEnd > available || rowsAt < tableEnd || rowsAt > available || imageSize > available - rowsAt)
    return false;

  const std::size_t masksBytes = fields ? kBitmapMaskBytes : 0;
  // Allocated only once the colours are known to fit in the file, so a huge stated count fails
  // earlier. The table has room for four bytes per entry even when the file holds three.
  block->assign(sizeof h + masksBytes + static_cast<std::size_t>(colours * kQuadBytes), 0);
  std::memcpy(block->data(), &h, sizeof h);
  std::uint8_t* masks = block->data() + sizeof h;
  std::uint8_t* table = masks + masksBytes;
  if (fields) {
    if (masksInFile) {
      if (!ReadExactly(file, masks, kBitmapMaskBytes)) return false;
    } else {
      // The later headers keep their masks right behind the first 40 bytes, and those are already
      // in raw.
      std::memcpy(masks, raw + kBitmapInfoHeaderSize, kBitmapMaskBytes);
    }
  }
  if (!ReadExactly(file, table, colours * entryBytes)) return false;
  if (core) {
    // Three-byte entries widened in place, from the back so none is
    // overwritten before it is moved.
    for (std::uint64_t i = colours; i-- > 0;) {
      std::uint8_t entry[kCoreEntryBytes];
      // The entry is copied out first because source and target can overlap: entry 1 moves from
      // bytes 3-5 to 4-7.
      std::memcpy(entry, table + i * kCoreEntryBytes, sizeof entry);
      const RGBQUAD q{entry[0], entry[1], entry[2], 0};
      std::memcpy(table + i * kQuadBytes, &q, sizeof q);
    }
  }
  if (grey)
    for (std::uint64_t i = 0; i < colours; ++i) GreyQuad(table + i * kQuadBytes);
  // Skips any gap between the colours and the rows.
  if (!SetFilePosition(file, start + static_cast<std::int64_t>(rowsAt))) return false;
  return true;
}

// Needs the block and the file position exactly as stp_ReadDibHeader left them. The rows are
// appended behind the colours, which completes the packed DIB; a failed read empties the block.
bool stp_ReadDibBits(HANDLE file, bool grey, std::vector<std::uint8_t>* block) {
  BITMAPINFOHEADER h;
  if (!block || !stp_GetDibHeader(*block, &h)) return false;
  // Kept as an offset, since growing the vector may move its storage.
  const std::size_t start = block->size();
  block->resize(start + h.biSizeImage);
  if (!ReadExactly(file, block->data() + start, h.biSizeImage)) {
    block->clear();
    return false;
  }
  // At 8 bits or fewer the pixels are indexes into a table that was greyed with the header, so
  // changing them would pick wrong colours.
  if (grey && h.biClrUsed == 0 && h.biBitCount > 8) {
    std::uint32_t fieldMasks[3];
    const bool fields = h.biCompression == BI_BITFIELDS;
    if (fields) std::memcpy(fieldMasks, block->data() + sizeof h, sizeof fieldMasks);
    GreyRows(h, fields ? fieldMasks : nullptr, block->data() + start);
  }
  return true;
}

bool stp_LoadBitmapFile(const char16_t* path, HWND owner, bool grey, std::vector<std::uint8_t>* packedDib) {
  if (!packedDib) return false;
  packedDib->clear();
  if (!path || !*path) return false;
  // Share mode 0 makes the open fail while another handle has the file open for access, and keeps
  // others out until it is closed.
  HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Report(owner, tarnui::kIdsBitmapCannotOpen, path);
    return false;
  }
  bool reported = false;
  // The order matters: the rows are read only if the header was accepted and left the file at
  // them.
  const bool ok = stp_ReadDibHeader(file, &reported, owner, path, grey, packedDib) &&
                  stp_ReadDibBits(file, grey, packedDib);
  CloseHandle(file);
  if (!ok) {
    packedDib->clear();
    if (!reported) Report(owner, tarnui::kIdsBitmapUnreadable, path);
    return false;
  }
  // Reached only when the whole picture was read, so the next failure of this path is news again.
  ForgetFailure(path);
  return true;
}
