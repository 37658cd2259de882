// The ICC input-profile reader. A profile is outside input (any file the
// user names), so every count, grid size, offset and size is checked
// against its tag and the file before it is read; the reader allocates only
// the fixed-size table of the transform it builds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "colour_math.h"
#include "tarncore/color_adjust.h"
#include "tarnplat/byte_order.h"
#include "tarnrender/colour_state.h"

namespace {
using namespace tarnrender;
using namespace tarnrender::detail;
using tarncore::IccCheckResult;

constexpr std::size_t kHeaderSize = 128;
constexpr std::size_t kTagCountSize = 4;
constexpr std::size_t kTagEntrySize = 12;  // signature, offset, size
// Header fields.
constexpr std::size_t kClassAt = 12, kColourSpaceAt = 16, kConnectionAt = 20, kSignatureAt = 36;
// Tag types and their fields.
constexpr std::size_t kXyzTagSize = 20;    // type, reserved, three s15Fixed16
constexpr std::size_t kCurveCountAt = 8;   // "curv": 32-bit entry count, then 16-bit entries
constexpr std::size_t kCurveDataAt = 12;
constexpr std::size_t kLutInputsAt = 8, kLutOutputsAt = 9, kLutGridAt = 10;
constexpr std::size_t kMft1TablesAt = 48;  // after the (unused) matrix
constexpr std::size_t kMft1Entries = 256;
constexpr std::size_t kMft2InEntriesAt = 48, kMft2OutEntriesAt = 50, kMft2TablesAt = 52;
constexpr std::size_t kMft2MinEntries = 2, kMft2MaxEntries = 4096;
constexpr int kLutChannels = 3;
constexpr int kMinGridPoints = 2;
// Output tables are resampled to this many entries.
constexpr int kOutputEntries = 4096;
// Legacy 16-bit Lab encoding and 16-bit XYZ encoding of a LUT's output.
constexpr double kLabLightnessScale = 652.8, kLabAxisScale = 256.0, kLabAxisOffset = 128.0;
constexpr double kXyzScale = 32768.0;
// CIE Lab inverse breakpoints.
constexpr double kLabCubeBreak = 0.206893, kLabLinearSlope = 7.787;
// A curve's single entry is a gamma in unsigned 8.8.
constexpr double kGammaScale = 256.0;

bool Is(const std::uint8_t* p, const char* sig) { return std::memcmp(p, sig, 4) == 0; }
using tarnplat::GetBe16;
using tarnplat::GetBe32;
double S15Fixed16(const std::uint8_t* p) { return static_cast<std::int32_t>(GetBe32(p)) / 65536.0; }

// One tag's bytes, inside the file.
struct Tag {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};

// A 1-D table of `entries` values (8-bit or big-endian 16-bit, normalised
// to 0..1) read by linear interpolation at x in 0..1.
struct Table1D {
  const std::uint8_t* data;
  std::size_t entries;
  bool wide;
  double At(std::size_t i) const { return wide ? GetBe16(data + 2 * i) / 65535.0 : data[i] / 255.0; }
  double Sample(double x) const {
    const double pos = std::clamp(x, 0.0, 1.0) * static_cast<double>(entries - 1);
    const auto lo = static_cast<std::size_t>(pos);
    if (lo + 1 >= entries) return At(entries - 1);
    const double f = pos - static_cast<double>(lo);
    return At(lo) + (At(lo + 1) - At(lo)) * f;
  }
};

std::uint16_t ToU16(double normalised) {
  return static_cast<std::uint16_t>(std::lround(std::clamp(normalised, 0.0, 1.0) * 65535.0));
}

// A "curv" tag into a 256-entry input curve.
int ReadCurve(const Tag& tag, std::uint16_t curve[kCurveEntries]) {
  if (tag.size < kCurveDataAt || !Is(tag.data, "curv")) return tarncore::kIccWrongConnectionSpace;
  const std::uint32_t count = GetBe32(tag.data + kCurveCountAt);
  if (count > (tag.size - kCurveDataAt) / 2) return tarncore::kIccWrongConnectionSpace;
  const std::uint8_t* entries = tag.data + kCurveDataAt;
  if (count == 0) {
    for (int i = 0; i < kCurveEntries; ++i) curve[i] = static_cast<std::uint16_t>(i * 257);
  } else if (count == 1) {
    const double gamma = GetBe16(entries) / kGammaScale;
    for (int i = 0; i < kCurveEntries; ++i)
      curve[i] = static_cast<std::uint16_t>(std::floor(65535.0 * std::clamp(std::pow(i / 255.0, gamma), 0.0, 1.0)));
  } else if (count == kCurveEntries) {
    for (int i = 0; i < kCurveEntries; ++i) curve[i] = GetBe16(entries + 2 * i);
  } else {
    const Table1D table{entries, count, true};
    for (int i = 0; i < kCurveEntries; ++i) curve[i] = ToU16(table.Sample(i / 255.0));
  }
  return 0;
}

int ReadXyz(const Tag& tag, Vec3* out) {
  if (tag.size < kXyzTagSize || !Is(tag.data, "XYZ ")) return tarncore::kIccWrongConnectionSpace;
  *out = {S15Fixed16(tag.data + 8), S15Fixed16(tag.data + 12), S15Fixed16(tag.data + 16)};
  return 0;
}

// An "A2B0" LUT with its tables located and bounded.
struct Lut {
  int grid = 0;
  bool wide = false;  // mft2: 16-bit values
  Table1D input[3]{};
  const std::uint8_t* clut = nullptr;
  Table1D output[3]{};
  double ClutAt(std::size_t r, std::size_t g, std::size_t b, int ch) const {
    const std::size_t n = static_cast<std::size_t>(grid);
    const std::size_t i = ((r * n + g) * n + b) * kLutChannels + ch;
    return wide ? GetBe16(clut + 2 * i) / 65535.0 : clut[i] / 255.0;
  }
};

int ReadLut(const Tag& tag, Lut* lut) {
  if (tag.size < kMft1TablesAt) return tarncore::kIccWrongConnectionSpace;
  const bool mft1 = Is(tag.data, "mft1");
  if (!mft1 && !Is(tag.data, "mft2")) return tarncore::kIccWrongConnectionSpace;
  if (tag.data[kLutInputsAt] != kLutChannels || tag.data[kLutOutputsAt] != kLutChannels)
    return tarncore::kIccWrongConnectionSpace;
  lut->grid = tag.data[kLutGridAt];
  if (lut->grid < kMinGridPoints) return tarncore::kIccWrongConnectionSpace;
  lut->wide = !mft1;
  std::size_t inEntries = kMft1Entries, outEntries = kMft1Entries, at = kMft1TablesAt;
  if (!mft1) {
    if (tag.size < kMft2TablesAt) return tarncore::kIccWrongConnectionSpace;
    inEntries = GetBe16(tag.data + kMft2InEntriesAt);
    outEntries = GetBe16(tag.data + kMft2OutEntriesAt);
    if (inEntries < kMft2MinEntries || inEntries > kMft2MaxEntries || outEntries < kMft2MinEntries ||
        outEntries > kMft2MaxEntries)
      return tarncore::kIccWrongConnectionSpace;
    at = kMft2TablesAt;
  }
  const std::size_t unit = mft1 ? 1 : 2;
  const auto g = static_cast<std::size_t>(lut->grid);  // at most 255: no overflow below
  const std::size_t need = at + unit * (kLutChannels * inEntries + g * g * g * kLutChannels + kLutChannels * outEntries);
  if (need > tag.size) return tarncore::kIccWrongConnectionSpace;
  for (int c = 0; c < kLutChannels; ++c) lut->input[c] = {tag.data + at + unit * inEntries * c, inEntries, !mft1};
  lut->clut = tag.data + at + unit * inEntries * kLutChannels;
  const std::uint8_t* outputs = lut->clut + unit * g * g * g * kLutChannels;
  for (int c = 0; c < kLutChannels; ++c) lut->output[c] = {outputs + unit * outEntries * c, outEntries, !mft1};
  return 0;
}

// The grid value at a point of the input space (each 0..1), tetrahedral.
void InterpolateClut(const Lut& lut, const double at[3], double out[3]) {
  const double last = lut.grid - 1;
  std::size_t base[3];
  double f[3];
  for (int c = 0; c < 3; ++c) {
    const double pos = std::clamp(at[c], 0.0, 1.0) * last;
    base[c] = std::min(static_cast<std::size_t>(pos), static_cast<std::size_t>(lut.grid - 2));
    f[c] = pos - static_cast<double>(base[c]);
  }
  int order[3] = {0, 1, 2};
  std::sort(order, order + 3, [&](int a, int b) { return f[a] > f[b]; });
  const int v1 = 4 >> order[0], v2 = v1 | (4 >> order[1]);
  const double w[4] = {1.0 - f[order[0]], f[order[0]] - f[order[1]], f[order[1]] - f[order[2]], f[order[2]]};
  const int vertex[4] = {0, v1, v2, 7};
  for (int ch = 0; ch < 3; ++ch) {
    double sum = 0;
    for (int k = 0; k < 4; ++k) {
      const int v = vertex[k];
      sum += w[k] * lut.ClutAt(base[0] + ((v >> 2) & 1), base[1] + ((v >> 1) & 1), base[2] + (v & 1), ch);
    }
    out[ch] = sum;
  }
}

double LabInverse(double t) { return t > kLabCubeBreak ? t * t * t : (t - 16.0 / 116.0) / kLabLinearSlope; }

// The 17 x 17 x 17 table of a LUT profile: linear sRGB values, 16 bits.
// The table gives colours of the connection space, whose white is D50
// whatever the profile's media white: they are adapted from there.
int BuildLutTable(ColourTransform* transform, const Lut& lut, bool lab) {
  Mat3 adapt{};
  if (!AdaptToSrgb(kPcsWhite, &adapt)) return tarncore::kIccWrongConnectionSpace;
  transform->table.reset(new (std::nothrow) std::uint16_t[kLutValues]);
  if (transform->table == nullptr) return tarncore::kIccNoMemory;
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < kCurveEntries; ++i) transform->curve[c][i] = ToU16(lut.input[c].Sample(i / 255.0));
  // The output tables resampled to a fixed size, so that a table of any
  // length costs the same per grid point.
  static_assert(kOutputEntries > 1);
  std::unique_ptr<double[]> outputs(new (std::nothrow) double[3 * kOutputEntries]);
  if (outputs == nullptr) return tarncore::kIccNoMemory;
  double* output[3] = {outputs.get(), outputs.get() + kOutputEntries, outputs.get() + 2 * kOutputEntries};
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < kOutputEntries; ++i)
      output[c][i] = lut.output[c].Sample(static_cast<double>(i) / (kOutputEntries - 1));
  std::uint16_t* cell = transform->table.get();
  for (int r = 0; r < kLutPoints; ++r)
    for (int g = 0; g < kLutPoints; ++g)
      for (int b = 0; b < kLutPoints; ++b, cell += 3) {
        const double at[3] = {r / 16.0, g / 16.0, b / 16.0};
        double grid[3];
        InterpolateClut(lut, at, grid);
        double v[3];
        for (int c = 0; c < 3; ++c) {
          const auto idx = static_cast<std::size_t>(std::lround(std::clamp(grid[c], 0.0, 1.0) * (kOutputEntries - 1)));
          v[c] = output[c][idx] * 65535.0;
        }
        Vec3 xyz{};
        if (lab) {
          const double L = v[0] / kLabLightnessScale, a = v[1] / kLabAxisScale - kLabAxisOffset,
                       bb = v[2] / kLabAxisScale - kLabAxisOffset;
          const double fy = (L + 16.0) / 116.0, fx = fy + a / 500.0, fz = fy - bb / 200.0;
          xyz = {kPcsWhite[0] * LabInverse(fx), kPcsWhite[1] * LabInverse(fy), kPcsWhite[2] * LabInverse(fz)};
        } else {
          xyz = {v[0] / kXyzScale, v[1] / kXyzScale, v[2] / kXyzScale};
        }
        const Vec3 rgb = Apply(adapt, xyz);
        for (int c = 0; c < 3; ++c)
          cell[c] = static_cast<std::uint16_t>(std::clamp(std::floor(65535.0 * rgb[c]), 0.0, 65535.0));
      }
  transform->mode = kTransformTable;
  return 0;
}

// The colorants are colours of the connection space, adapted to its D50
// white (with the adaptation the profile's "chad" tag records, when it has
// one), not to the media white of "wtpt". Full drive of all three is the
// device's white: taking that to D65 by Bradford maps the profile's white
// to sRGB's, which for colorants adapted to D50 is the adaptation from the
// connection space's white, and for older profiles whose colorants were
// never adapted the one from their own white.
int BuildMatrix(ColourTransform* transform, const Vec3 colorant[3]) {
  Mat3 c{};
  Vec3 deviceWhite{};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      c[row * 3 + col] = colorant[col][row];
      deviceWhite[row] += colorant[col][row];
    }
    if (!std::isfinite(deviceWhite[row]) || std::fabs(deviceWhite[row]) < 1e-9)
      return tarncore::kIccWrongConnectionSpace;
  }
  Mat3 adapt{};
  if (!AdaptToSrgb(deviceWhite, &adapt)) return tarncore::kIccWrongConnectionSpace;
  StoreMatrix(Multiply(adapt, c), transform->matrix);
  transform->mode = kTransformMatrix;
  return 0;
}

int Parse(ColourTransform* transform, const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderSize + kTagCountSize) return tarncore::kIccShortHeader;
  if (!Is(data + kSignatureAt, "acsp")) return tarncore::kIccNoSignature;
  if (!Is(data + kColourSpaceAt, "RGB ")) return tarncore::kIccWrongClassOrSpace;
  const bool lab = Is(data + kConnectionAt, "Lab ");
  if (!lab && !Is(data + kConnectionAt, "XYZ ")) return tarncore::kIccWrongConnectionSpace;
  const bool scanner = Is(data + kClassAt, "scnr");
  // A monitor profile is read only through its colorants, which need XYZ.
  if (!scanner && !(Is(data + kClassAt, "mntr") && !lab)) return tarncore::kIccWrongClassOrSpace;

  const std::uint32_t count = GetBe32(data + kHeaderSize);
  if (count > (size - kHeaderSize - kTagCountSize) / kTagEntrySize) return tarncore::kIccShortHeader;
  const char* const kColorants[3] = {"rXYZ", "gXYZ", "bXYZ"};
  const char* const kCurves[3] = {"rTRC", "gTRC", "bTRC"};
  bool haveColorant[3] = {}, haveCurve[3] = {}, haveWhite = false, haveLut = false;
  Vec3 colorant[3]{}, white{};
  Lut lut;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = data + kHeaderSize + kTagCountSize + i * kTagEntrySize;
    const std::uint32_t offset = GetBe32(entry + 4), length = GetBe32(entry + 8);
    const bool known = Is(entry, "A2B0") || Is(entry, "wtpt") || std::any_of(kColorants, kColorants + 3, [&](const char* s) {
                         return Is(entry, s);
                       }) || std::any_of(kCurves, kCurves + 3, [&](const char* s) { return Is(entry, s); });
    if (!known) continue;
    if (offset > size || length > size - offset) return tarncore::kIccWrongConnectionSpace;
    const Tag tag{data + offset, length};
    int rc = 0;
    if (Is(entry, "A2B0")) {
      rc = ReadLut(tag, &lut);
      haveLut = rc == 0;
    } else if (Is(entry, "wtpt")) {
      rc = ReadXyz(tag, &white);
      haveWhite = rc == 0;
    }
    for (int c = 0; c < 3; ++c) {
      if (Is(entry, kColorants[c])) {
        rc = ReadXyz(tag, &colorant[c]);
        haveColorant[c] = rc == 0;
      } else if (Is(entry, kCurves[c])) {
        rc = ReadCurve(tag, transform->curve[c]);
        haveCurve[c] = rc == 0;
      }
    }
    if (rc != 0) return rc;
  }
  // The media white is required of a profile but not used: the colours of
  // the connection space are relative to its own white.
  if (scanner && haveLut && haveWhite) return BuildLutTable(transform, lut, lab);
  const bool all = haveWhite && std::all_of(haveColorant, haveColorant + 3, [](bool b) { return b; }) &&
                   std::all_of(haveCurve, haveCurve + 3, [](bool b) { return b; });
  if (!all) return tarncore::kIccWrongConnectionSpace;
  return BuildMatrix(transform, colorant);
}

// Profiles are small; a larger file is not one the driver can use.
constexpr DWORD kMaxProfileBytes = 16u << 20;

}  // namespace

int clr_ParseIccProfile(ColourTransform* transform, const std::uint8_t* data, std::size_t size) {
  if (transform == nullptr) return tarncore::kIccNoPath;
  clr_ResetTransform(transform);
  if (data == nullptr) return tarncore::kIccShortHeader;
  const int rc = Parse(transform, data, size);
  if (rc != 0) clr_ResetTransform(transform);
  return rc;
}

int clr_LoadIccProfile(ColourTransform* transform, const char* path) {
  if (transform == nullptr || path == nullptr) return tarncore::kIccNoPath;
  clr_ResetTransform(transform);
  WCHAR wide[MAX_PATH + 1] = {};
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, MAX_PATH + 1) == 0) return tarncore::kIccCannotOpen;
  HANDLE file = CreateFileW(wide, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return tarncore::kIccCannotOpen;
  int rc = 0;
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  std::unique_ptr<std::uint8_t[]> bytes;
  if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
    rc = tarncore::kIccShortHeader;
  } else if (high != 0 || size > kMaxProfileBytes) {
    rc = tarncore::kIccWrongConnectionSpace;
  } else {
    bytes.reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
    if (bytes == nullptr) rc = tarncore::kIccNoMemory;
  }
  DWORD total = 0;
  while (rc == 0 && total < size) {
    DWORD got = 0;
    if (!ReadFile(file, bytes.get() + total, size - total, &got, nullptr) || got == 0) {
      rc = tarncore::kIccShortHeader;
      break;
    }
    total += got;
  }
  const BOOL closed = CloseHandle(file);
  if (rc == 0 && !closed) rc = tarncore::kIccCloseFailed;
  if (rc != 0) return rc;
  return clr_ParseIccProfile(transform, bytes.get(), size);
}
