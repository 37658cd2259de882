// The reader of a resident font's model record. The record comes from the
// model file, which the driver does not trust: every offset, name and table
// is checked against the record before it is used.
#include <cstring>

#include "device_font_block.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/hex_digit.h"

namespace {

// The fixed fields, from the start of the record.
constexpr std::uint32_t kAspectY = 10;
constexpr std::uint32_t kAspectX = 12;
constexpr std::uint32_t kAscender = 14;
constexpr std::uint32_t kDescenderRef = 16;
constexpr std::uint32_t kLineGapRef = 18;
constexpr std::uint32_t kItalic = 20;
constexpr std::uint32_t kUnderline = 21;
constexpr std::uint32_t kStrikeOut = 22;
constexpr std::uint32_t kWeight = 23;
constexpr std::uint32_t kCharSet = 25;
constexpr std::uint32_t kPitchAndFamily = 30;
constexpr std::uint32_t kAverageWidth = 31;
constexpr std::uint32_t kMaximumWidth = 33;
constexpr std::uint32_t kFirstChar = 35;
constexpr std::uint32_t kLastChar = 36;
constexpr std::uint32_t kDefaultChar = 37;
constexpr std::uint32_t kBreakChar = 38;
constexpr std::uint32_t kNamesAt = 45;
constexpr std::uint32_t kMetricsAt = 59;
constexpr std::uint32_t kWidthsAt = 63;
constexpr std::uint32_t kKerningAt = 71;
constexpr std::uint32_t kIdentifierAt = 79;
// The last fixed field is the 4-byte offset at 79, so the fields end at 83. A field added beyond
// it needs a larger value here, because the single check against this size covers the unchecked
// reads of the fixed part.
constexpr std::uint32_t kFixedFields = 83;
// Offsets count from the end of the 6-byte record head.
constexpr std::uint32_t kHeadBytes = 6;
// Without an offset the metrics block follows the fixed fields.
constexpr std::uint32_t kDefaultMetrics = 81;
constexpr std::uint32_t kMetricsBytes = 52;
constexpr std::uint32_t kKerningEntryBytes = 4;

// U8, U16 and U32 read without a check, so the caller has to establish the range first with Fits
// or Place.
struct Reader {
  const std::uint8_t* data;
  std::uint32_t size;
  // Both operands are 64 bits wide, so a large 32-bit offset plus a length cannot wrap around and
  // appear to fit.
  bool Fits(std::uint64_t at, std::uint64_t bytes) const { return at + bytes <= size; }
  std::uint8_t U8(std::uint32_t at) const { return data[at]; }
  std::uint16_t U16(std::uint32_t at) const { return tarnplat::GetLe16(data + at); }
  std::uint32_t U32(std::uint32_t at) const { return tarnplat::GetLe32(data + at); }
  // The absolute place of a stored offset; false when it lies outside.
  bool Place(std::uint32_t field, std::uint64_t bytes, std::uint32_t* at) const {
    // The offset is widened before the head is added: a stored 0xFFFFFFFF becomes 4294967301 and
    // is refused, where 32-bit arithmetic would give 5.
    const std::uint64_t place = static_cast<std::uint64_t>(U32(field)) + kHeadBytes;
    if (!Fits(place, bytes)) return false;
    *at = static_cast<std::uint32_t>(place);
    return true;
  }
  // A zero-terminated text at `at`; null when it does not end inside.
  const char* Text(std::uint32_t at) const {
    // Refuses a start at the very end of the record as well, which happens when the text before it
    // ends on the last byte.
    if (at >= size) return nullptr;
    const void* end = std::memchr(data + at, 0, size - at);
    return end != nullptr ? reinterpret_cast<const char*>(data + at) : nullptr;
  }
};

}  // namespace

// Returns 0 and fills *out only when the whole record passes; on -1 *out is unchanged. The names
// and tables in *out point into data, so the record has to outlive them.
int txt_ReadFontRecord(const std::uint8_t* data, std::uint32_t size, FontRecordFields* out) {
  if (data == nullptr || out == nullptr) return -1;
  const Reader r{data, size};
  if (!r.Fits(0, kFixedFields)) return -1;
  FontRecordFields f{};
  f.aspectX = static_cast<std::int16_t>(r.U16(kAspectX));
  f.aspectY = static_cast<std::int16_t>(r.U16(kAspectY));
  f.ascender = static_cast<std::int16_t>(r.U16(kAscender));
  const std::int32_t descenderRef = static_cast<std::int16_t>(r.U16(kDescenderRef));
  // The stored values are turned into distances: ascender 800, descender reference 20 and line gap
  // reference 90 give a descender of 20 - 800 + 1000 = 220 and a line gap of 90 - 20 = 70.
  f.descender = descenderRef - f.ascender + 1000;
  f.lineGap = static_cast<std::int16_t>(r.U16(kLineGapRef)) - descenderRef;
  if (f.lineGap < 0) f.lineGap = 0;
  f.italic = r.U8(kItalic) != 0;
  f.underline = r.U8(kUnderline) != 0;
  f.strikeOut = r.U8(kStrikeOut) != 0;
  f.weight = r.U16(kWeight);
  f.charSet = r.U8(kCharSet);
  f.pitchAndFamily = r.U8(kPitchAndFamily);
  f.averageWidth = r.U16(kAverageWidth);
  f.maximumWidth = r.U16(kMaximumWidth);
  f.firstChar = r.U8(kFirstChar);
  f.lastChar = r.U8(kLastChar);
  // Ensures the width table below has at least one entry.
  if (f.lastChar < f.firstChar) return -1;
  // Both characters are stored as distances from firstChar: first 32 and stored 31 give 63. The
  // sum is kept in an unsigned so that 200 + 100 = 300 is rejected instead of being cut to 44.
  const unsigned defaultChar = f.firstChar + r.U8(kDefaultChar);
  const unsigned breakChar = f.firstChar + r.U8(kBreakChar);
  if (defaultChar > 0xFF || breakChar > 0xFF) return -1;
  f.defaultChar = static_cast<std::uint8_t>(defaultChar);
  f.breakChar = static_cast<std::uint8_t>(breakChar);

  std::uint32_t at = 0;
  if (!r.Place(kNamesAt, 1, &at) || (f.faceName = r.Text(at)) == nullptr) return -1;
  // The second name starts right after the terminator of the first. strlen stays inside the record
  // because Text has already found that terminator.
  const std::uint32_t second = at + static_cast<std::uint32_t>(std::strlen(f.faceName)) + 1;
  if ((f.secondName = r.Text(second)) == nullptr) return -1;

  if (r.U32(kMetricsAt) == 0) {
    if (!r.Fits(kHeadBytes + kDefaultMetrics, kMetricsBytes)) return -1;
    f.metrics = data + kHeadBytes + kDefaultMetrics;
  } else {
    if (!r.Place(kMetricsAt, kMetricsBytes, &at)) return -1;
    f.metrics = data + at;
  }
  if (r.U32(kWidthsAt) != 0) {
    // Two bytes per character, both ends included: 32 to 126 makes 95 entries and 190 bytes.
    const std::uint32_t count = static_cast<std::uint32_t>(f.lastChar - f.firstChar) + 1;
    if (!r.Place(kWidthsAt, std::uint64_t{count} * 2, &at)) return -1;
    f.widths = data + at;
  }
  if (r.U32(kKerningAt) != 0) {
    // The table is a 2-byte pair count followed by the entries, so the count is checked and read
    // before the size is known. Ten pairs need 2 + 40 bytes.
    if (!r.Place(kKerningAt, 2, &at)) return -1;
    f.kerningPairs = r.U16(at);
    if (!r.Fits(std::uint64_t{at} + 2, std::uint64_t{f.kerningPairs} * kKerningEntryBytes)) return -1;
    f.kerning = data + at + 2;
  }
  if (r.U32(kIdentifierAt) != 0) {
    const char* id = nullptr;
    if (!r.Place(kIdentifierAt, 1, &at) || (id = r.Text(at)) == nullptr) return -1;
    std::uint32_t value = 0;
    // The identifier is hexadecimal text: "1A2B" gives 6699. Beyond eight digits the leading ones
    // are shifted out, and a character that is no hex digit makes the value 0xFFFFFFFF.
    for (const char* p = id; *p != 0; ++p) {
      const int d = tarnplat::HexDigitValue(*p);
      if (d < 0) {
        value = 0xFFFFFFFFu;
        break;
      }
      value = value << 4 | static_cast<std::uint32_t>(d);
    }
    f.fontId = value;
  }
  *out = f;
  return 0;
}

// Gives 0 for a record without a width table, a character outside firstChar to lastChar, or an
// entry with the absent bit set, so callers cannot tell these cases apart.
std::uint16_t txt_RecordWidth(const FontRecordFields& f, std::uint8_t c) {
  if (f.widths == nullptr || c < f.firstChar || c > f.lastChar) return 0;
  const std::uint8_t* w = f.widths + static_cast<std::size_t>(c - f.firstChar) * 2;
  const std::uint16_t v = tarnplat::GetLe16(w);
  return (v & kWidthAbsentBit) != 0 ? 0 : v;
}
