// Whether a run of text can stay in a resident font: the character fixes
// of the font's character set, then the resident font's character ranges
// (or, for Shift-JIS fonts, the record's own value map). A run that cannot
// is downloaded instead, as outlines or as bitmaps.
#include <cstring>
#include <iterator>

#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_records.h"
#include "tarnrender/device_fonts.h"

namespace {

// Builds one row of the font table at compile time. A string literal of 16 characters arrives with
// N = 17, its terminating zero included, so a name padded wrongly stops the build rather than
// becoming a row that no lookup finds.
template <std::size_t N>
constexpr ResidentFontRow Row(const char (&name)[N], const UnicodeRange* ranges) {
  static_assert(N == sizeof(ResidentFontRow::name) + 1, "a resident font's name has 16 characters");
  ResidentFontRow row{};
  // Copies 16 characters and leaves the literal's zero behind, because the name field has no room
  // for it. A row's name is therefore not a C string and must be compared by length.
  for (std::size_t i = 0; i + 1 < N; ++i) row.name[i] = name[i];
  row.ranges = ranges;
  return row;
}

// The character ranges of the resident fonts; fonts of one design share a list.
constexpr UnicodeRange kRangesA[] = {{0x0020, 32}, {0x0041, 29}, {0x0060, 27}, {0x00A0, 4}, {0x00A5, 1}, {0x00A7, 2}, {0x00AA, 4}, {0x00B0, 5}, {0x00B7, 81}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 2}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xFB00, 5}, {0, 0}};
// Each entry is a first character and a count, and an entry with count 0 ends the list. {0x0020,
// 28} covers 0x20 to 0x3B, so with the two single entries after it this list lacks 0x3C, 0x3E and
// 0x40. That is how it differs from kRangesA, which takes 0x20 to 0x3F whole.
constexpr UnicodeRange kRangesB[] = {{0x0020, 28}, {0x003D, 1}, {0x003F, 1}, {0x0041, 29}, {0x0060, 27}, {0x00A0, 4}, {0x00A5, 1}, {0x00A7, 2}, {0x00AA, 4}, {0x00B0, 5}, {0x00B7, 81}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 2}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xFB00, 5}, {0, 0}};
// {0x0020, 95} is the whole of printable ASCII, 0x20 to 0x7E, and {0x00A0, 104} runs from 0xA0 to
// 0x107. The entry 0xF232 is the one difference from kRangesD.
constexpr UnicodeRange kRangesC[] = {{0x0020, 95}, {0x00A0, 104}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 3}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A3, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2113, 1}, {0x2122, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xF232, 1}, {0xFB00, 5}, {0, 0}};
constexpr UnicodeRange kRangesD[] = {{0x0020, 95}, {0x00A0, 104}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 3}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A3, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2113, 1}, {0x2122, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xFB00, 5}, {0, 0}};
// kRangesB without 0x00AC: {0x00AA, 4} is split here into 0xAA to 0xAB and 0xAD alone.
constexpr UnicodeRange kRangesE[] = {{0x0020, 28}, {0x003D, 1}, {0x003F, 1}, {0x0041, 29}, {0x0060, 27}, {0x00A0, 4}, {0x00A5, 1}, {0x00A7, 2}, {0x00AA, 2}, {0x00AD, 1}, {0x00B0, 5}, {0x00B7, 81}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 2}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xFB00, 5}, {0, 0}};
constexpr UnicodeRange kRangesF[] = {{0x0020, 28}, {0x003D, 1}, {0x003F, 32}, {0x0060, 30}, {0x00A0, 6}, {0x00A7, 2}, {0x00AA, 4}, {0x00B0, 5}, {0x00B6, 82}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 2}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x203C, 1}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A3, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2113, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0x221F, 1}, {0x2310, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xFB00, 5}, {0, 0}};
// kRangesE with 0x7B and 0x7D added; 0x7C stays out, which is why 0x7D has an entry of its own.
constexpr UnicodeRange kRangesG[] = {{0x0020, 28}, {0x003D, 1}, {0x003F, 1}, {0x0041, 29}, {0x0060, 28}, {0x007D, 1}, {0x00A0, 4}, {0x00A5, 1}, {0x00A7, 2}, {0x00AA, 2}, {0x00AD, 1}, {0x00B0, 5}, {0x00B7, 81}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 2}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xFB00, 5}, {0, 0}};
constexpr UnicodeRange kRangesH[] = {{0x0020, 28}, {0x003D, 1}, {0x003F, 31}, {0x0060, 28}, {0x007D, 1}, {0x00A0, 6}, {0x00A7, 8}, {0x00B0, 5}, {0x00B6, 82}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 2}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x203C, 1}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A3, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2113, 1}, {0x2122, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0x221F, 1}, {0x2310, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xFB00, 5}, {0, 0}};
constexpr UnicodeRange kRangesI[] = {{0x0020, 28}, {0x003D, 1}, {0x003F, 31}, {0x0060, 28}, {0x007D, 1}, {0x00A0, 4}, {0x00A5, 1}, {0x00A7, 2}, {0x00AA, 4}, {0x00B0, 5}, {0x00B7, 81}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 2}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xFB00, 5}, {0, 0}};
// kRangesK with 0xF219 added.
constexpr UnicodeRange kRangesJ[] = {{0x0020, 28}, {0x003D, 1}, {0x003F, 31}, {0x0060, 27}, {0x00A0, 4}, {0x00A5, 1}, {0x00A7, 2}, {0x00AA, 4}, {0x00B0, 5}, {0x00B7, 81}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 2}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xF219, 1}, {0xFB00, 5}, {0, 0}};
constexpr UnicodeRange kRangesK[] = {{0x0020, 28}, {0x003D, 1}, {0x003F, 31}, {0x0060, 27}, {0x00A0, 4}, {0x00A5, 1}, {0x00A7, 2}, {0x00AA, 4}, {0x00B0, 5}, {0x00B7, 81}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 2}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xFB00, 5}, {0, 0}};
// kRangesD without 0x20A3.
constexpr UnicodeRange kRangesL[] = {{0x0020, 95}, {0x00A0, 104}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 3}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2113, 1}, {0x2122, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xFB00, 5}, {0, 0}};
// kRangesL with 0x2310 added.
constexpr UnicodeRange kRangesM[] = {{0x0020, 95}, {0x00A0, 104}, {0x010C, 8}, {0x0116, 6}, {0x011E, 2}, {0x0122, 2}, {0x0128, 4}, {0x012E, 6}, {0x0136, 24}, {0x0150, 12}, {0x015E, 14}, {0x016E, 6}, {0x0178, 7}, {0x0192, 1}, {0x02C6, 2}, {0x02C9, 1}, {0x02D8, 6}, {0x2002, 2}, {0x2009, 1}, {0x2013, 2}, {0x2018, 3}, {0x201C, 3}, {0x2020, 3}, {0x2026, 1}, {0x2030, 1}, {0x2032, 2}, {0x2039, 2}, {0x2070, 1}, {0x2074, 6}, {0x207F, 1}, {0x20A7, 1}, {0x20AC, 1}, {0x2105, 1}, {0x2113, 1}, {0x2122, 1}, {0x2212, 1}, {0x2215, 1}, {0x2219, 1}, {0x2310, 1}, {0xEFED, 13}, {0xF001, 2}, {0xF151, 1}, {0xF170, 2}, {0xFB00, 5}, {0, 0}};
// In this list and the three after it, the glyphs stand mostly at 0xF000 plus their byte code,
// while the spaces keep their ordinary values. The coverage check has to try both places for that
// reason.
constexpr UnicodeRange kRangesN[] = {{0x0020, 1}, {0x00A0, 1}, {0x2002, 2}, {0x2009, 1}, {0xF000, 1}, {0xF021, 95}, {0xF0A0, 95}, {0, 0}};
// {0xF0A0, 80} ends at 0xF0EF and the next entry starts at 0xF0F1, so 0xF0F0 is left out.
constexpr UnicodeRange kRangesO[] = {{0x0020, 1}, {0x00A0, 1}, {0x2002, 2}, {0x2009, 1}, {0xF000, 1}, {0xF021, 94}, {0xF0A0, 80}, {0xF0F1, 14}, {0, 0}};
constexpr UnicodeRange kRangesP[] = {{0x0020, 1}, {0x00A0, 1}, {0x2002, 2}, {0x2009, 1}, {0xF021, 94}, {0xF080, 14}, {0xF0A1, 79}, {0xF0F1, 14}, {0, 0}};
// {0xF228, 8} lies above 0xF0FF, so the character fix does not fold these eight and they are
// looked up as they stand.
constexpr UnicodeRange kRangesQ[] = {{0x0020, 1}, {0x00A0, 1}, {0x2002, 2}, {0x2009, 1}, {0xF021, 94}, {0xF080, 128}, {0xF228, 8}, {0, 0}};
// Names match byte for byte, the padding spaces inside them included, so the spacing of a row must
// not be tidied. The searches stop at the first row whose ranges are null; a new row has to go
// before the empty one and needs a list.
constexpr ResidentFontRow kResidentFontRows[] = {
    Row("Albertus      Md", kRangesA),
    Row("Albertus      Xb", kRangesB),
    Row("AntiqOlive      ", kRangesB),
    Row("AntiqOlive    It", kRangesB),
    Row("AntiqOlive    Bd", kRangesB),
    Row("Arial           ", kRangesC),
    Row("Arial         It", kRangesC),
    Row("Arial         Bd", kRangesD),
    Row("Arial       BdIt", kRangesD),
    Row("Clarendon   CdBd", kRangesE),
    Row("Coronet         ", kRangesF),
    Row("Courier         ", kRangesG),
    Row("Courier       It", kRangesG),
    Row("Courier       Bd", kRangesG),
    Row("Courier     BdIt", kRangesG),
    Row("Garamond Antiqua", kRangesE),
    Row("Garamond    Krsv", kRangesE),
    Row("Garamond     Hlb", kRangesE),
    Row("Garamond KrsvHlb", kRangesE),
    Row("LetterGothic    ", kRangesG),
    Row("LetterGothic  It", kRangesG),
    Row("LetterGothic  Bd", kRangesG),
    Row("Marigold        ", kRangesH),
    Row("CG Omega        ", kRangesI),
    Row("CG Omega      It", kRangesI),
    Row("CG Omega      Bd", kRangesI),
    Row("CG Omega    BdIt", kRangesI),
    Row("Symbol          ", kRangesN),
    Row("CG Times        ", kRangesB),
    Row("CG Times      It", kRangesB),
    Row("CG Times      Bd", kRangesB),
    Row("CG Times    BdIt", kRangesB),
    Row("TimesNewRmn     ", kRangesD),
    Row("TimesNewRmn   It", kRangesD),
    Row("TimesNewRmn   Bd", kRangesD),
    Row("TimesNewRmn BdIt", kRangesD),
    Row("Univers       Md", kRangesB),
    Row("Univers     MdIt", kRangesB),
    Row("Univers       Bd", kRangesB),
    Row("Univers     BdIt", kRangesB),
    Row("Univers     CdMd", kRangesJ),
    Row("Univers   CdMdIt", kRangesJ),
    Row("Univers     CdBd", kRangesK),
    Row("Univers   CdBdIt", kRangesK),
    Row("ITCAvantGard  Bk", kRangesL),
    Row("ITCAvantGardBkOb", kRangesL),
    Row("ITCAvantGard  Db", kRangesL),
    Row("ITCAvantGardDbOb", kRangesL),
    Row("ITCBookman    Lt", kRangesL),
    Row("ITCBookman  LtIt", kRangesL),
    Row("Bookman       Db", kRangesL),
    Row("Bookman     DbIt", kRangesL),
    Row("CourierPS       ", kRangesM),
    Row("CourierPS     Ob", kRangesM),
    Row("CourierPS     Bd", kRangesM),
    Row("CourierPS   BdOb", kRangesM),
    Row("Helvetica       ", kRangesL),
    Row("Helvetica     Ob", kRangesL),
    Row("Helvetica     Bd", kRangesL),
    Row("Helvetica   BdOb", kRangesL),
    Row("Helvetica     Nr", kRangesL),
    Row("Helvetica   NrOb", kRangesL),
    Row("Helvetica   NrBd", kRangesL),
    Row("Helvetica NrBdOb", kRangesL),
    Row("NwCentSchlbk Rmn", kRangesL),
    Row("NwCentSchlbk  It", kRangesL),
    Row("NwCentSchlbk  Bd", kRangesL),
    Row("NwCentSchlbkBdIt", kRangesL),
    Row("Palatino     Rmn", kRangesL),
    Row("Palatino      It", kRangesL),
    Row("Palatino      Bd", kRangesL),
    Row("Palatino    BdIt", kRangesL),
    Row("SymbolPS        ", kRangesO),
    Row("Times        Rmn", kRangesL),
    Row("Times         It", kRangesL),
    Row("Times         Bd", kRangesL),
    Row("Times       BdIt", kRangesL),
    Row("ZapfChanceryMdIt", kRangesL),
    Row("ZapfDingbats    ", kRangesP),
    Row("Wingdings       ", kRangesQ),
    ResidentFontRow{},  // the end
};

// Character fixes before the check.
constexpr WCHAR kNoBreakSpace = 0x00A0;
constexpr WCHAR kSpace = 0x0020;
constexpr WCHAR kYenSign = 0x00A5;
constexpr WCHAR kBackslash = 0x005C;  // the yen sign's place in Shift-JIS
constexpr WCHAR kSymbolAreaFirst = 0xF000;  // symbol fonts' private-use copy of 0x00-0xFF
// Private-use characters above this, such as 0xF228, are not folded to a byte.
constexpr WCHAR kSymbolAreaLast = 0xF0FF;
constexpr UINT kShiftJisCodePage = 932;

// Roman-8: ASCII below 0x80; the characters of codes 0xA0-0xFF (0: none).
constexpr WCHAR kRoman8AsciiEnd = 0x80;
constexpr int kRoman8UpperFirst = 0xA0;
// The position gives the code: entry i belongs to code 0xA0 + i, and the 96 entries reach 0xFF.
// 0x00A5 is entry 28, so its code is 0xBC. Inserting or dropping an entry would shift the codes of
// those behind it.
constexpr WCHAR kRoman8Upper[] = {
    0x00A0, 0x00C0, 0x00C2, 0x00C8, 0x00CA, 0x00CB, 0x00CE, 0x00CF,
    0x00B4, 0x02CB, 0x02C6, 0x00A8, 0x02DC, 0x00D9, 0x00DB, 0x20A4,
    0x00AF, 0x00DD, 0x00FD, 0x00B0, 0x00C7, 0x00E7, 0x00D1, 0x00F1,
    0x00A1, 0x00BF, 0x00A4, 0x00A3, 0x00A5, 0x00A7, 0x0192, 0x00A2,
    0x00E2, 0x00EA, 0x00F4, 0x00FB, 0x00E1, 0x00E9, 0x00F3, 0x00FA,
    0x00E0, 0x00E8, 0x00F2, 0x00F9, 0x00E4, 0x00EB, 0x00F6, 0x00FC,
    0x00C5, 0x00EE, 0x00D8, 0x00C6, 0x00E5, 0x00ED, 0x00F8, 0x00E6,
    0x00C4, 0x00EC, 0x00D6, 0x00DC, 0x00C9, 0x00EF, 0x00DF, 0x00D4,
    0x00C1, 0x00C3, 0x00E3, 0x00D0, 0x00F0, 0x00CD, 0x00CC, 0x00D3,
    0x00D2, 0x00D5, 0x00F5, 0x0160, 0x0161, 0x00DA, 0x0178, 0x00FF,
    0x00DE, 0x00FE, 0x00B7, 0x00B5, 0x00B6, 0x00BE, 0x2014, 0x00BC,
    0x00BD, 0x00AA, 0x00BA, 0x00AB, 0x25A0, 0x00BB, 0x00B1, 0x0000,
};

}  // namespace

// The rows are static, so the caller frees nothing; there is no count, and a walk ends at the row
// with null ranges.
const ResidentFontRow* txt_ResidentFontTable() { return kResidentFontRows; }

// Finds a font's row by its 16-character name, case and padding included. Only the first 16
// characters are looked at, so a longer text matches when it begins with a row's name. The answer
// points into the static table.
const ResidentFontRow* txt_FindResidentFont(const char* pclName) {
  // Every name has 16 characters: a shorter text names no resident font
  // (and is not read past its end).
  if (pclName == nullptr || strnlen(pclName, sizeof ResidentFontRow::name) != sizeof ResidentFontRow::name)
    return nullptr;
  // The name has no terminating zero, hence memcmp over its size; the empty last row ends the loop
  // before it is compared.
  for (const ResidentFontRow* row = kResidentFontRows; row->ranges != nullptr; ++row)
    if (std::memcmp(row->name, pclName, sizeof row->name) == 0) return row;
  return nullptr;
}

// Whether a list holds a character; a null list holds none. The entries are tried one after the
// other, so the result does not depend on their order, but an entry with count 0 hides whatever
// follows it.
bool txt_RangesHold(const UnicodeRange* ranges, WCHAR c) {
  if (ranges == nullptr) return false;
  // The end of a range is exclusive and worked out in 32 bits, so a range that reaches 0xFFFF
  // would not wrap to 0. For {0x0041, 29} the test is 0x41 <= c < 0x5E.
  for (const UnicodeRange* r = ranges; r->count != 0; ++r)
    if (c >= r->first && static_cast<std::uint32_t>(c) < static_cast<std::uint32_t>(r->first) + r->count)
      return true;
  return false;
}

namespace {

// The character as the printer's font takes it.
WCHAR FixCharacter(std::uint8_t charSet, WCHAR c) {
  if (charSet == tarnrender::kCharSetShiftJis) {
    if (c == kNoBreakSpace) return kSpace;
    if (c == kYenSign) return kBackslash;
  } else if (charSet == tarnrender::kCharSetSymbol) {
    // 0xF041 becomes 0x41, the byte code of the glyph. The coverage check puts the 0xF000 back
    // when it searches the range lists.
    if (c >= kSymbolAreaFirst && c <= kSymbolAreaLast) return static_cast<WCHAR>(c & 0xFF);
  }
  return c;
}

// A Shift-JIS font holds a character when the character has a Shift-JIS
// code and the record's value map gives that code a width.
bool ShiftJisHolds(CodeMap* map, WCHAR c) {
  char bytes[2] = {};
  BOOL usedDefault = FALSE;
  // Converts one UTF-16 unit by itself. For a character without a code Windows writes a default
  // character and still reports success, so usedDefault is what tells a real code from a
  // substitute.
  const int n = WideCharToMultiByte(kShiftJisCodePage, 0, &c, 1, bytes, sizeof bytes, nullptr, &usedDefault);
  if (n <= 0 || usedDefault) return false;
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  // One byte is the code itself; two bytes are joined with the lead byte high. U+3042 gives 0x82
  // and 0xA0, so the code is 0x82A0. The casts to unsigned keep bytes from 0x80 up from being
  // sign-extended into the high half.
  const std::uint16_t code =
      n == 2 ? static_cast<std::uint16_t>(lead << 8 | static_cast<std::uint8_t>(bytes[1])) : lead;
  // Zero counts as not held, the same as a negative answer.
  return txt_MapCharCode(map, code) > 0;
}

}  // namespace

// The code of a character in a symbol set, or -1 when the set lacks it. Only Roman-8 can answer
// -1; for other sets the character is its own code.
int txt_SymbolSetCode(std::uint16_t symbolSet, WCHAR c) {
  if (symbolSet != tarnrender::kSymbolSetRoman8 || c < kRoman8AsciiEnd) return c;
  if (c == 0) return -1;
  // U+00E9 is entry 37, so its code is 0xA0 + 37 = 0xC5. Characters 0x80 to 0x9F and others such
  // as U+20AC are not in the table and give -1.
  for (std::size_t i = 0; i < std::size(kRoman8Upper); ++i)
    if (kRoman8Upper[i] == c) return kRoman8UpperFirst + static_cast<int>(i);
  return -1;
}

// Turns a run into codes of one symbol set. symbolSet is read and may be changed, so the caller
// has to look at it again before using the codes. The codes array needs room for count entries; an
// empty run changes nothing.
void txt_ResidentRunCodes(std::uint16_t* symbolSet, const WCHAR* chars, ULONG count, std::uint16_t* codes) {
  for (ULONG i = 0; i < count; ++i) {
    const int code = txt_SymbolSetCode(*symbolSet, chars[i]);
    if (code < 0) {
      *symbolSet = tarnrender::kSymbolSetUnicode;
      // Starts again from the first character, since the codes already written belong to the old
      // set. In Roman-8 the run 0x41, 0xE9, 0x20AC first gives 0x41 and 0xC5; the third has no
      // code, so the result is 0x41, 0xE9, 0x20AC in Unicode.
      for (ULONG j = 0; j < count; ++j) codes[j] = chars[j];
      return;
    }
    codes[i] = static_cast<std::uint16_t>(code);
  }
}

// Decides whether a run stays in its resident font: characters are fixed first, then Shift-JIS
// fonts are checked against their record and others against the range table. Returns 0 when
// decided and -1 on bad arguments, no match or a record that does not open. *kind is written only
// when the run has to leave, so the caller sets it beforehand to the value that means staying.
int txt_CheckDeviceFontCoverage(DriverPdev* pdev, FONTOBJ* font, std::uint32_t deviceIndex, WCHAR* chars,
                                ULONG count, int* kind) {
  // A null chars is accepted for an empty run only; a null font is allowed and is treated as
  // neither a device font nor TrueType.
  if (!gd_IsValidPdev(pdev) || kind == nullptr || (count != 0 && chars == nullptr)) return -1;
  const DeviceFontMatch* match = txt_GetDeviceFontMatch(pdev, deviceIndex);
  if (match == nullptr) return -1;
  // Rewrites the caller's buffer, and does so before the checks because they test the fixed
  // characters. The change remains for device fonts, for runs that leave and when a later step
  // returns -1.
  for (ULONG i = 0; i < count; ++i) chars[i] = FixCharacter(match->charSet, chars[i]);
  // The application chose the printer's font itself: it holds what is asked.
  if (font != nullptr && (font->flFontType & FO_TYPE_DEVICE) != 0) return 0;

  const bool trueType = font != nullptr && (font->flFontType & FO_TYPE_TRUETYPE) != 0;
  // How a run leaves: as outlines only for a TrueType font with the bitmap setting at 0, otherwise
  // as bitmaps. A null font therefore goes as bitmaps.
  const int leave = trueType && gd_GetSettingInt(pdev, tarndraw::fid::kTrueTypeAsBitmaps) == 0
                        ? tarnrender::kRunDownloadOutline
                        : tarnrender::kRunDownloadBitmap;
  // These fonts do not use the name table: what they hold is read from the font's own record, so a
  // font without a row can still keep its run.
  if (match->charSet == tarnrender::kCharSetShiftJis) {
    DddRecord* record = nullptr;
    CodeMap map;
    if (txt_OpenFontRecordMap(pdev, match->recordNumber, &record, &map) != 0) return -1;
    for (ULONG i = 0; i < count; ++i) {
      if (!ShiftJisHolds(&map, chars[i])) {
        *kind = leave;
        // One missing character sends the whole run away. This leaves the loop rather than the
        // function so that the record is still released below.
        break;
      }
    }
    // The map is used up to the end of the loop, so the record is given back only after it.
    ddd_FreeRecordOfType(&record, kRecOwnType);
    return 0;
  }
  // Null when the font has no row; the tests below rely on checking that before they touch the
  // ranges.
  const ResidentFontRow* row = txt_FindResidentFont(match->pclName);
  for (ULONG i = 0; i < count; ++i) {
    // The ranges list a symbol font's characters in their private-use
    // place, where the application gave them before the fix.
    // A character the font's symbol set lacks cannot be asked for in it.
    const WCHAR c = chars[i];
    // A symbol font's character is tried as it stands and then in the 0xF000 area. 0xF041 was
    // fixed to 0x41, which kRangesN lacks, but 0xF041 lies in {0xF021, 95}, so it is held. The
    // direct try is needed too: 0xF020 becomes 0x20, which is listed only as 0x20.
    const bool held = row != nullptr && txt_SymbolSetCode(match->symbolSet, c) >= 0 &&
                      (txt_RangesHold(row->ranges, c) ||
                       (match->charSet == tarnrender::kCharSetSymbol && c <= 0xFF &&
                        txt_RangesHold(row->ranges, static_cast<WCHAR>(kSymbolAreaFirst | c))));
    if (!held) {
      *kind = leave;
      break;
    }
  }
  // The loop has already done this for a run with characters; here an empty run in a font without
  // a row is sent away as well.
  if (row == nullptr) *kind = leave;
  return 0;
}
