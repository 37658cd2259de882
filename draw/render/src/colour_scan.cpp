// Whether what an object draws is gray: the gray tests, the scans of RGB and
// indexed rows, the recording of an image's colours in the page's table, and
// clr_TrackColour, which every drawing body calls with what it draws.
#include <algorithm>
#include <cstddef>

#include "tarndraw/job_settings.h"
#include "tarnrender/colour.h"

using tarnrender::kScanColour;
using tarnrender::kScanExact;
using tarnrender::kScanExactGray;
using tarnrender::kScanNearGray;
using tarnrender::kScanNotExamined;
using tarnrender::kScanTolerant;

namespace {

constexpr std::uint32_t kBytesPerRgbPixel = 3;
// clr_IsGray's tolerance by the mean's top two bits: light colours are told
// apart more finely.
constexpr int kGrayTolerance[4] = {5, 5, 5, 2};
// clr_RgbToGrayRows: weights of red, green and blue in 1/256.
constexpr unsigned kGrayWeightRed = 77, kGrayWeightGreen = 151, kGrayWeightBlue = 28;

bool ExactGray(const BYTE* p) { return p[0] == p[1] && p[1] == p[2]; }

bool PassesMode(const BYTE* p, int mode) {
  return mode == kScanExact ? ExactGray(p) : clr_IsGray(p[0], p[1], p[2]) != 0;
}

std::uint32_t Pack(const BYTE* p) {
  return static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
}

bool IndexedDepth(int bitsPerPixel) { return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8; }

std::size_t IndexedRowBytes(ULONG width, int bitsPerPixel) {
  return (static_cast<std::size_t>(width) * static_cast<unsigned>(bitsPerPixel) + 7) / 8;
}

// Index x of a row of 1-, 4- or 8-bit indices (most significant bits first).
unsigned IndexAt(const BYTE* row, ULONG x, int bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
      return (row[x / 8] >> (7 - x % 8)) & 1u;
    case 4:
      return x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0Fu;
    default:
      return row[x];
  }
}

}  // namespace

int clr_IsGray(BYTE a, BYTE b, BYTE c) {
  if (a == b && b == c) return 1;
  const float mean = (static_cast<float>(a) + b + c) / 3.0f;
  const int tolerance = kGrayTolerance[(static_cast<int>(mean) >> 6) & 3];
  const BYTE lo = std::min({a, b, c}), hi = std::max({a, b, c});
  return lo >= mean - static_cast<float>(tolerance) && hi <= mean + static_cast<float>(tolerance) ? 1 : 0;
}

int clr_ScanRgbRows(const BYTE* pixels, ULONG width, ULONG rows, int mode) {
  if (mode != kScanExact && mode != kScanTolerant) return kScanNotExamined;
  const int gray = mode == kScanExact ? kScanExactGray : kScanNearGray;
  const std::size_t count = static_cast<std::size_t>(width) * rows;
  if (count != 0 && pixels == nullptr) return kScanNotExamined;
  for (std::size_t i = 0; i < count; ++i)
    if (!PassesMode(pixels + i * kBytesPerRgbPixel, mode)) return kScanColour;
  return gray;
}

int clr_ScanIndexedRows(const BYTE* pixels, ULONG width, ULONG rows, int bitsPerPixel, const BYTE* palette,
                        ULONG entries, int mode) {
  if (!IndexedDepth(bitsPerPixel) || (mode != kScanExact && mode != kScanTolerant)) return kScanNotExamined;
  if (palette == nullptr && entries != 0) return kScanNotExamined;
  const int gray = mode == kScanExact ? kScanExactGray : kScanNearGray;
  bool allGray = true;
  for (ULONG e = 0; e < entries && allGray; ++e) allGray = PassesMode(palette + e * kBytesPerRgbPixel, mode);
  const ULONG reachable = 1u << bitsPerPixel;
  if (allGray && entries >= reachable) return gray;  // no index can name a colour
  if (width != 0 && rows != 0 && pixels == nullptr) return kScanNotExamined;
  const std::size_t rowBytes = IndexedRowBytes(width, bitsPerPixel);
  for (ULONG y = 0; y < rows; ++y) {
    const BYTE* row = pixels + y * rowBytes;
    for (ULONG x = 0; x < width; ++x) {
      const unsigned index = IndexAt(row, x, bitsPerPixel);
      // An index past the palette has no colour anyone knows: treat it as one.
      if (index >= entries || !PassesMode(palette + index * kBytesPerRgbPixel, mode)) return kScanColour;
    }
  }
  return gray;
}

int clr_RecheckRgbRows(int previous, int keepColour, const BYTE* pixels, ULONG width, ULONG rows, int bitsPerPixel) {
  if (previous == static_cast<int>(kScanExactGray)) return previous;
  if (previous == static_cast<int>(kScanColour) && keepColour != 0) return previous;
  if (bitsPerPixel != 24 || pixels == nullptr) return -1;
  return clr_ScanRgbRows(pixels, width, rows, kScanExact);
}

void clr_RgbToGrayRows(const BYTE* pixels, BYTE* out, ULONG width, ULONG rows) {
  if (pixels == nullptr || out == nullptr) return;
  const std::size_t count = static_cast<std::size_t>(width) * rows;
  for (std::size_t i = 0; i < count; ++i) {
    const BYTE* p = pixels + i * kBytesPerRgbPixel;  // blue, green, red
    out[i] = static_cast<BYTE>((kGrayWeightRed * p[2] + kGrayWeightGreen * p[1] + kGrayWeightBlue * p[0]) >> 8);
  }
}

int clr_ColourTableAddImage(ColourTable* table, const BYTE* rows, ULONG width, ULONG height, int bitsPerPixel,
                            int colourFlag, const BYTE* palette, ULONG entries) {
  if (table == nullptr || rows == nullptr || table->enabled == 0) return -1;
  if (bitsPerPixel == 24) {
    const std::size_t step = colourFlag != 0 ? kBytesPerRgbPixel : 1;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * step;
    for (ULONG y = 0; y < height && table->enabled != 0; ++y) {
      const BYTE* row = rows + y * rowBytes;
      for (ULONG x = 0; x < width && table->enabled != 0; ++x) {
        const BYTE* p = row + x * step;
        const std::uint32_t colour = colourFlag != 0 ? Pack(p) : p[0] * 0x010101u;
        if (clr_ColourTableAdd(table, colour) != 0) return -1;
      }
    }
    return 0;
  }
  if (!IndexedDepth(bitsPerPixel) || palette == nullptr) return -1;
  const std::size_t rowBytes = IndexedRowBytes(width, bitsPerPixel);
  for (ULONG y = 0; y < height && table->enabled != 0; ++y) {
    const BYTE* row = rows + y * rowBytes;
    bool seen[2] = {false, false};
    for (ULONG x = 0; x < width && table->enabled != 0; ++x) {
      const unsigned index = IndexAt(row, x, bitsPerPixel);
      if (index >= entries) return clr_ColourTableStop(table);  // a colour the table cannot know
      if (clr_ColourTableAdd(table, Pack(palette + index * kBytesPerRgbPixel)) != 0) return -1;
      if (bitsPerPixel == 1) {
        seen[index] = true;
        if (seen[0] && seen[1]) break;  // a 1-bit row has nothing more to show
      }
    }
  }
  return 0;
}

int job_IsColourDetectOff(const DriverPdev* pdev) {
  if (job_IsPageColourSettled(pdev) != 0) return 0;
  return pdev->jobSettings.autoColourDetect == 0 ? 1 : 0;
}

namespace {

// What an object draws, as the tracking reads it: RGB rows `stride` bytes
// apart (from `first`), or indexed rows back to back over a palette.
struct TrackedPixels {
  const BYTE* first;
  std::ptrdiff_t stride;
  ULONG width, height;
  const BYTE* palette;
  ULONG entries;
  bool rgb;
  int bitsPerPixel;
};

const BYTE* RowAt(const TrackedPixels& p, ULONG y) { return p.first + p.stride * static_cast<std::ptrdiff_t>(y); }

// The scan of every row: colour at the first row with a colour, else the
// gray answer (also for no rows).
int ScanRgb(const TrackedPixels& p, int mode) {
  const int none = clr_ScanRgbRows(p.first, p.width, 0, mode);
  if (none == static_cast<int>(kScanNotExamined)) return none;
  for (ULONG y = 0; y < p.height; ++y) {
    const int row = clr_ScanRgbRows(RowAt(p, y), p.width, 1, mode);
    if (row != none) return row;
  }
  return none;
}

// The pixels' colours into the page's table (which may stop taking them).
int AddToTable(ColourTable* table, const TrackedPixels& p) {
  if (!p.rgb)
    return clr_ColourTableAddImage(table, p.first, p.width, p.height, p.bitsPerPixel, tarnrender::kPixelsColour,
                                   p.palette, p.entries);
  if (table == nullptr || p.first == nullptr || table->enabled == 0) return -1;
  for (ULONG y = 0; y < p.height && table->enabled != 0; ++y)
    if (clr_ColourTableAddImage(table, RowAt(p, y), p.width, 1, p.bitsPerPixel, tarnrender::kPixelsColour, nullptr,
                                0) != 0)
      return -1;
  return 0;
}

int Track(std::uint32_t* pageColourFlag, ColourTable* table, DriverPdev* pdev, const TrackedPixels& p) {
  const bool readable = p.first != nullptr && (p.rgb || p.palette != nullptr);
  // A page whose colour is known needs no look at what is drawn on it. Its
  // table still counts the page's colours: the first colour settles the
  // page, and the hint must not stop at it.
  if (job_IsPageColourSettled(pdev) != 0) {
    if (pageColourFlag != nullptr) *pageColourFlag = kScanNotExamined;
    if (readable && table != nullptr && table->enabled != 0) AddToTable(table, p);
    return 0;
  }
  const int mode = job_IsColourDetectOff(pdev) != 0 ? kScanExact : kScanTolerant;
  int result = kScanNotExamined;
  if (readable && p.rgb)
    result = ScanRgb(p, mode);
  else if (readable)
    result = clr_ScanIndexedRows(p.first, p.width, p.height, p.bitsPerPixel, p.palette, p.entries, mode);
  // The result has to be kept for the colour conversion that follows.
  if (pageColourFlag == nullptr) return -1;
  *pageColourFlag = static_cast<std::uint32_t>(result);
  if (result == static_cast<int>(kScanNotExamined)) return -1;
  if (result == static_cast<int>(kScanColour) && job_MarkPageColour(pdev) != 0) return -1;
  if (table != nullptr && table->enabled != 0 && AddToTable(table, p) != 0) return -1;
  return 0;
}

}  // namespace

int clr_TrackColour(std::uint32_t* pageColourFlag, ColourTable* table, DriverPdev* pdev, const void* pixels,
                    ULONG width, ULONG height, const void* palette, ULONG paletteEntries, int imageKind,
                    int bitsPerPixel) {
  TrackedPixels p{};
  p.width = width;
  p.height = height;
  p.bitsPerPixel = bitsPerPixel;
  if (imageKind == tarnrender::kTrackRgb && bitsPerPixel == 24) {
    p.first = static_cast<const BYTE*>(pixels);
    p.stride = static_cast<std::ptrdiff_t>(width) * kBytesPerRgbPixel;
    p.rgb = true;
  } else if (imageKind == tarnrender::kTrackIndexed && IndexedDepth(bitsPerPixel)) {
    p.first = static_cast<const BYTE*>(pixels);
    p.palette = static_cast<const BYTE*>(palette);
    p.entries = paletteEntries;
  }
  return Track(pageColourFlag, table, pdev, p);
}

int clr_TrackColourRows(std::uint32_t* pageColourFlag, ColourTable* table, DriverPdev* pdev, const BYTE* first,
                        std::ptrdiff_t stride, ULONG width, ULONG height) {
  TrackedPixels p{};
  p.first = first;
  p.stride = stride;
  p.width = width;
  p.height = height;
  p.rgb = true;
  p.bitsPerPixel = 24;
  return Track(pageColourFlag, table, pdev, p);
}
