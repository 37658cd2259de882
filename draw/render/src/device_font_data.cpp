// The block GDI sees of a resident font: its IFIMETRICS (names and the bold,
// italic and bold-italic simulations inside it), its 256 widths, its kerning
// pairs and a copy of its model record whose value map the queries read.
#include <algorithm>
#include <cstring>
#include <string>

#include "device_font_block.h"
#include "tarndraw/driver_only.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/wingdi.h"
#include "tarnrender/device_fonts.h"

namespace {

constexpr std::size_t kAlign = 8;
constexpr std::uint32_t kRecordHeadBytes = 6;
constexpr FWORD kEmUnits = 1000;
constexpr USHORT kDefaultWeight = 400;
constexpr USHORT kHeaviestWeight = 1000;
// The code page whose characters a single-byte font's IFIMETRICS describes.
constexpr UINT kWesternCodePage = 1252;
// What a Shift-JIS font gives as its character range, default and break.
constexpr WCHAR kShiftJisFirstChar = 0x0000;
constexpr WCHAR kShiftJisLastChar = 0xFFE5;
constexpr WCHAR kShiftJisDefaultChar = 0xFF65;
constexpr WCHAR kShiftJisBreakChar = 0x0020;
// Panose bytes the driver sets itself.
constexpr BYTE kPanoseMonospaced = 9;
constexpr BYTE kPanoseAnyProportion = 0;
// Simulations.
constexpr USHORT kBoldWeightGain = 300;
// The metrics block: sub- and superscript sizes and offsets, underscore and
// strike-out size and position, the lowest readable size, the italic angle
// (tenths of a degree), then the panose bytes.
constexpr std::size_t kSubscriptAt = 0;
constexpr std::size_t kSuperscriptAt = 8;
constexpr std::size_t kUnderscoreSizeAt = 16;
constexpr std::size_t kUnderscorePositionAt = 18;
constexpr std::size_t kStrikeoutSizeAt = 20;
constexpr std::size_t kStrikeoutPositionAt = 22;
constexpr std::size_t kLowestPpemAt = 24;
constexpr std::size_t kItalicAngleAt = 26;
constexpr std::size_t kPanoseAt = 32;
constexpr char kVendor[4] = {'U', 'n', 'k', 'n'};

std::size_t Aligned(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

FWORD Word(const std::uint8_t* p, std::size_t at) { return static_cast<FWORD>(tarnplat::GetLe16(p + at)); }

bool IsDoubleByte(std::uint8_t charSet) {
  return charSet == tarnrender::kCharSetShiftJis || charSet == tarnrender::kCharSetHangul ||
         charSet == tarnrender::kCharSetGb2312 || charSet == tarnrender::kCharSetBig5;
}

// The ANSI code page of a font's character set; the process's own for the
// default and symbol sets.
UINT CodePageOf(std::uint8_t charSet) {
  struct Pair {
    std::uint8_t charSet;
    UINT codePage;
  };
  static constexpr Pair kPairs[] = {{0, 1252},   {128, 932},  {129, 949},  {134, 936},  {136, 950},
                                    {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
                                    {186, 1257}, {204, 1251}, {222, 874},  {238, 1250}};
  for (const Pair& p : kPairs)
    if (p.charSet == charSet) return p.codePage;
  return CP_ACP;
}

WCHAR ToUnicode(UINT codePage, std::uint8_t code) {
  const char byte = static_cast<char>(code);
  WCHAR wc = 0;
  return MultiByteToWideChar(codePage, 0, &byte, 1, &wc, 1) == 1 ? wc : static_cast<WCHAR>(code);
}

// At most 32 characters of an ANSI name, wide and terminated.
std::u16string Wide(const char* ansi) {
  WCHAR buffer[tarnrender::kFaceNameChars + 1] = {};
  txt_AnsiToWideN(buffer, ansi, static_cast<int>(tarnrender::kFaceNameChars + 1));
  return std::u16string(buffer);
}

struct Layout {
  std::size_t metrics, fontSim, diffs, names[4], kerning, record, total;
  std::size_t ifiBytes;  // cjThis: the metrics with simulations and names
};

FONTDIFF Diff(const IFIMETRICS& ifi) {
  FONTDIFF d{};
  d.bWeight = ifi.panose.bWeight;
  d.usWinWeight = ifi.usWinWeight;
  d.fsSelection = ifi.fsSelection;
  d.fwdAveCharWidth = ifi.fwdAveCharWidth;
  d.fwdMaxCharInc = ifi.fwdMaxCharInc;
  d.ptlCaret = ifi.ptlCaret;
  return d;
}

// Where each part of the block lies: the block head, then the metrics with
// their simulations and the four names, the kerning pairs (and their end)
// and the record's copy. False when the parts do not add up.
bool PlanLayout(const FontRecordFields& f, std::uint32_t size, const std::u16string* const names[4], Layout* out) {
  Layout& l = *out;
  l = Layout{};
  l.metrics = Aligned(sizeof(DeviceFontBlock));
  l.fontSim = Aligned(sizeof(IFIMETRICS));
  l.diffs = l.fontSim + Aligned(sizeof(FONTSIM));
  std::size_t at = l.diffs + 3 * Aligned(sizeof(FONTDIFF));
  for (int i = 0; i < 4; ++i) {
    l.names[i] = at;
    at += (names[i]->size() + 1) * sizeof(WCHAR);
  }
  l.ifiBytes = Aligned(at);
  l.kerning = l.metrics + l.ifiBytes;
  const std::size_t kerningBytes = Aligned((std::size_t{f.kerningPairs} + 1) * sizeof(FD_KERNINGPAIR));
  l.record = l.kerning + kerningBytes;
  l.total = l.record + Aligned(size);
  // Every part accounted for, nothing between or past them.
  return l.total == l.metrics + l.ifiBytes + kerningBytes + Aligned(size);
}

// The advance of every code (the default character's outside the record's
// range; the fixed width without a width table). Answers the sum of the
// widths inside the range, for the average.
std::uint32_t FillWidths(const FontRecordFields& f, std::uint16_t fixedWidth, DeviceFontBlock* block) {
  std::uint32_t widthSum = 0;
  for (unsigned c = 0; c < 256; ++c) {
    std::uint16_t w = fixedWidth;
    if (f.widths != nullptr) {
      const bool inside = c >= f.firstChar && c <= f.lastChar;
      w = txt_RecordWidth(f, static_cast<std::uint8_t>(inside ? c : f.defaultChar));
      if (inside) widthSum += w;
    }
    block->widths[c] = w;
  }
  return widthSum;
}

// The engine's font metrics of the record: names, character set and pitch,
// weight and selection, vertical metrics, widths, script positions,
// character range, caret and panose.
void FillMetrics(const FontRecordFields& f, const Layout& l, const std::u16string* const names[4],
                 std::uint16_t fixedWidth, std::uint32_t widthSum, IFIMETRICS& ifi) {
  const bool shiftJis = f.charSet == tarnrender::kCharSetShiftJis;
  const bool fixedPitch = txt_RecordIsFixedPitch(f.pitchAndFamily);
  const bool doubleByte = IsDoubleByte(f.charSet);
  auto* ifiBase = reinterpret_cast<std::uint8_t*>(&ifi);
  ifi.cjThis = static_cast<ULONG>(l.ifiBytes);
  ifi.cjIfiExtra = 0;
  PTRDIFF* nameFields[4] = {&ifi.dpwszFamilyName, &ifi.dpwszStyleName, &ifi.dpwszFaceName, &ifi.dpwszUniqueName};
  for (int i = 0; i < 4; ++i) {
    const std::size_t offset = l.names[i];
    *nameFields[i] = static_cast<PTRDIFF>(offset);
    std::memcpy(ifiBase + offset, names[i]->c_str(), (names[i]->size() + 1) * sizeof(WCHAR));
  }
  ifi.dpFontSim = static_cast<PTRDIFF>(l.fontSim);
  ifi.jWinCharSet = f.charSet;
  ifi.jWinPitchAndFamily = txt_WindowsPitchAndFamily(f.pitchAndFamily);
  ifi.usWinWeight = f.weight == 0 || f.weight > kHeaviestWeight ? kDefaultWeight : f.weight;
  ifi.flInfo = FM_INFO_ARB_XFORMS | FM_INFO_TECH_OUTLINE_NOT_TRUETYPE | FM_INFO_RIGHT_HANDED;
  if (fixedPitch) {
    ifi.flInfo |= FM_INFO_CONSTANT_WIDTH | FM_INFO_OPTICALLY_FIXED_PITCH;
    if (doubleByte) ifi.flInfo |= FM_INFO_DBCS_FIXED_PITCH;
  }
  // An italic face says so, or the engine would slant it once more.
  ifi.fsSelection = static_cast<USHORT>((f.italic ? FM_SEL_ITALIC : 0) | (f.underline ? FM_SEL_UNDERSCORE : 0) |
                                        (f.strikeOut ? FM_SEL_STRIKEOUT : 0));
  ifi.fwdUnitsPerEm = kEmUnits;
  ifi.fwdLowestPPEm = Word(f.metrics, kLowestPpemAt);
  ifi.fwdWinAscender = static_cast<FWORD>(f.ascender);
  ifi.fwdWinDescender = static_cast<FWORD>(f.descender);
  ifi.fwdMacAscender = static_cast<FWORD>(f.ascender);
  ifi.fwdMacDescender = static_cast<FWORD>(-f.descender);
  ifi.fwdMacLineGap = static_cast<FWORD>(f.lineGap);
  ifi.fwdTypoAscender = static_cast<FWORD>(f.ascender);
  ifi.fwdTypoDescender = static_cast<FWORD>(-f.descender);
  ifi.fwdTypoLineGap = static_cast<FWORD>(f.lineGap);
  std::int32_t average = f.averageWidth;
  if (average == 0) {
    const std::uint32_t count = static_cast<std::uint32_t>(f.lastChar - f.firstChar) + 1;
    average = f.widths != nullptr ? static_cast<std::int32_t>((widthSum + count / 2) / count) : fixedWidth;
  }
  ifi.fwdAveCharWidth = static_cast<FWORD>(average);
  ifi.fwdMaxCharInc = static_cast<FWORD>(std::max<std::int32_t>(f.maximumWidth, average));
  ifi.fwdSubscriptXSize = Word(f.metrics, kSubscriptAt);
  ifi.fwdSubscriptYSize = Word(f.metrics, kSubscriptAt + 2);
  ifi.fwdSubscriptXOffset = Word(f.metrics, kSubscriptAt + 4);
  ifi.fwdSubscriptYOffset = Word(f.metrics, kSubscriptAt + 6);
  ifi.fwdSuperscriptXSize = Word(f.metrics, kSuperscriptAt);
  ifi.fwdSuperscriptYSize = Word(f.metrics, kSuperscriptAt + 2);
  ifi.fwdSuperscriptXOffset = Word(f.metrics, kSuperscriptAt + 4);
  ifi.fwdSuperscriptYOffset = Word(f.metrics, kSuperscriptAt + 6);
  ifi.fwdUnderscoreSize = Word(f.metrics, kUnderscoreSizeAt);
  ifi.fwdUnderscorePosition = Word(f.metrics, kUnderscorePositionAt);
  ifi.fwdStrikeoutSize = Word(f.metrics, kStrikeoutSizeAt);
  ifi.fwdStrikeoutPosition = Word(f.metrics, kStrikeoutPositionAt);
  ifi.chFirstChar = f.firstChar;
  ifi.chLastChar = f.lastChar;
  ifi.chDefaultChar = f.defaultChar;
  ifi.chBreakChar = f.breakChar;
  if (shiftJis) {
    ifi.wcFirstChar = kShiftJisFirstChar;
    ifi.wcLastChar = kShiftJisLastChar;
    ifi.wcDefaultChar = kShiftJisDefaultChar;
    ifi.wcBreakChar = kShiftJisBreakChar;
  } else {
    WCHAR low = 0xFFFF, high = 0;
    for (unsigned c = 0; c < 256; ++c) {
      const WCHAR wc = ToUnicode(kWesternCodePage, static_cast<std::uint8_t>(c));
      low = std::min(low, wc);
      high = std::max(high, wc);
    }
    ifi.wcFirstChar = low;
    ifi.wcLastChar = high;
    ifi.wcDefaultChar = ToUnicode(kWesternCodePage, f.defaultChar);
    ifi.wcBreakChar = ToUnicode(kWesternCodePage, f.breakChar);
  }
  ifi.lItalicAngle = Word(f.metrics, kItalicAngleAt);
  ifi.ptlBaseline = POINTL{1, 0};
  ifi.ptlAspect = POINTL{f.aspectX, f.aspectY};
  ifi.ptlCaret = ifi.lItalicAngle == 0 ? POINTL{0, 1} : POINTL{1, 2};
  ifi.rclFontBox = RECTL{0, f.ascender, ifi.fwdMaxCharInc, -f.descender};
  std::memcpy(ifi.achVendId, kVendor, sizeof kVendor);
  ifi.cKerningPairs = f.kerningPairs;
  std::memcpy(&ifi.panose, f.metrics + kPanoseAt, sizeof ifi.panose);
  ifi.panose.bProportion = fixedPitch ? kPanoseMonospaced : kPanoseAnyProportion;
  ifi.panose.bWeight = static_cast<BYTE>(ifi.usWinWeight / 100 + 1);
}

// The bold, italic and bold italic simulations, each a difference of the
// metrics.
void FillSimulations(const Layout& l, IFIMETRICS& ifi) {
  auto* ifiBase = reinterpret_cast<std::uint8_t*>(&ifi);
  auto& sim = *reinterpret_cast<FONTSIM*>(ifiBase + l.fontSim);
  const std::size_t diffStep = Aligned(sizeof(FONTDIFF));
  sim.dpBold = static_cast<PTRDIFF>(l.diffs);
  sim.dpItalic = static_cast<PTRDIFF>(l.diffs + diffStep);
  sim.dpBoldItalic = static_cast<PTRDIFF>(l.diffs + 2 * diffStep);
  FONTDIFF bold = Diff(ifi);
  bold.bWeight = static_cast<BYTE>(bold.bWeight + 1);
  bold.fsSelection |= FM_SEL_BOLD;
  bold.usWinWeight = static_cast<USHORT>(bold.usWinWeight + kBoldWeightGain);
  bold.fwdAveCharWidth = static_cast<FWORD>(bold.fwdAveCharWidth + 1);
  bold.fwdMaxCharInc = static_cast<FWORD>(bold.fwdMaxCharInc + 1);
  FONTDIFF italic = Diff(ifi);
  italic.fsSelection |= FM_SEL_ITALIC;
  italic.ptlCaret = POINTL{1, 3};
  FONTDIFF boldItalic = bold;
  boldItalic.fsSelection |= FM_SEL_ITALIC;
  boldItalic.ptlCaret = italic.ptlCaret;
  std::memcpy(ifiBase + sim.dpBold, &bold, sizeof bold);
  std::memcpy(ifiBase + sim.dpItalic, &italic, sizeof italic);
  std::memcpy(ifiBase + sim.dpBoldItalic, &boldItalic, sizeof boldItalic);
}

// The kerning pairs, in Unicode, ended by an all-zero pair.
void FillKerning(const FontRecordFields& f, DeviceFontBlock* block) {
  const UINT codePage = CodePageOf(f.charSet);
  FD_KERNINGPAIR* pairs = BlockKerning(block);
  for (std::uint16_t i = 0; i < f.kerningPairs; ++i) {
    const std::uint8_t* k = f.kerning + std::size_t{i} * 4;
    pairs[i].wcFirst = ToUnicode(codePage, k[0]);
    pairs[i].wcSecond = ToUnicode(codePage, k[1]);
    pairs[i].fwdKern = static_cast<FWORD>(tarnplat::GetLe16(k + 2));
  }
}

}  // namespace

DeviceFontBlock* txt_BuildDeviceFontData(const std::uint8_t* data, std::uint32_t size, std::uint32_t recordNumber) {
  FontRecordFields f{};
  if (size <= kRecordHeadBytes || txt_ReadFontRecord(data, size, &f) != 0) return nullptr;
  const std::u16string face = Wide(f.faceName);
  const std::u16string style = Wide(f.secondName);
  const std::u16string* const names[4] = {&face, &style, &face, &face};  // family, style, face, unique
  Layout l{};
  if (!PlanLayout(f, size, names, &l)) return nullptr;

  auto* block = static_cast<DeviceFontBlock*>(GlobalAlloc(GPTR, l.total));
  if (block == nullptr) return nullptr;
  block->size = static_cast<std::uint32_t>(l.total);
  block->fontId = f.fontId;
  block->recordNumber = recordNumber;
  block->metricsOffset = static_cast<std::uint32_t>(l.metrics);
  block->kerningOffset = static_cast<std::uint32_t>(l.kerning);
  block->kerningPairs = f.kerningPairs;
  block->recordOffset = static_cast<std::uint32_t>(l.record);
  block->recordBytes = size;
  block->charSet = f.charSet;
  block->pitchAndFamily = f.pitchAndFamily;
  auto* base = reinterpret_cast<std::uint8_t*>(block);
  std::memcpy(base + l.record, data, size);
  // The record copy's value map, bounded by the copy.
  block->mapOpen = txt_OpenCodeMap(base + l.record + kRecordHeadBytes, &block->map, size - kRecordHeadBytes) == 0;

  const std::uint16_t fixedWidth =
      IsDoubleByte(f.charSet) ? static_cast<std::uint16_t>(f.maximumWidth / 2) : f.maximumWidth;
  const std::uint32_t widthSum = FillWidths(f, fixedWidth, block);
  IFIMETRICS& ifi = *BlockMetrics(block);
  FillMetrics(f, l, names, fixedWidth, widthSum, ifi);
  FillSimulations(l, ifi);
  FillKerning(f, block);
  return block;
}

