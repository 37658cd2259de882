// The cover sheet's layout: four tables (title, recipient, sender, message)
// in two variants give every text its place, size and line limits; texts
// are wrapped by ANSI bytes and laid out line by line.
#include <cmath>
#include <cstring>
#include <string>

#include "tarncore/core_base.h"
#include "tarndraw/fax.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/resource.h"
#include "tarnplat/windows.h"
#include "tarnplat/winnls.h"

using tarndraw::fax::CoverLayoutRow;
namespace fx = tarndraw::fax;

namespace {

// Resource strings of the cover's labels.
constexpr std::int16_t kLabelHonorific1 = 1770;  // 1771 the second choice
// RowText adds the switch value minus 1 to the first label, so the two choices must keep
// consecutive numbers.
constexpr std::int16_t kLabelSuffix1 = 1772;     // 1773 the second choice
// The label pairs here and below are indexed by the layout variant.
constexpr std::int16_t kLabelTitle[2] = {1774, 1775};
constexpr std::int16_t kLabelRecipient[2] = {1776, 1777};
constexpr std::int16_t kLabelFaxNumber[2] = {1778, 1779};
constexpr std::int16_t kLabelSender[2] = {1780, 1781};
constexpr std::int16_t kLabelPhone[2] = {1782, 1783};
constexpr std::int16_t kLabelSenderFax[2] = {1784, 1785};
constexpr std::int16_t kLabelSubject[2] = {1786, 1787};
constexpr std::int16_t kLabelComment[2] = {1788, 1789};

using K = fx::RowKind;
// Ends the walk in fax_LayoutCoverSheet, which has no row count to go by; a table without it would
// be read past its end. Shorter variants are padded with it.
constexpr CoverLayoutRow kEnd = {K::kRowEnd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// A label is a single line. With right set, x is the right edge of the text and not its start.
constexpr CoverLayoutRow Label(std::int16_t label, std::int16_t size, std::int16_t x, std::int16_t y,
                               std::int16_t right = 0) {
  return {K::kRowLabel, label, fx::kStyleRegular, right, 0, size, x, y, 0, 1, 0};
}
// lineBytes takes effect when lines is 2 or more, because fax_LayoutItem doesn't wrap single-line
// rows. The 40 of the name rows therefore cuts nothing.
constexpr CoverLayoutRow Text(fx::RowKind kind, std::int16_t size, std::int16_t x, std::int16_t y,
                              std::int16_t lineBytes, std::int16_t lines, std::int16_t pitch, std::int16_t right = 0,
                              std::int16_t label = 0) {
  return {kind, label, fx::kStyleRegular, right, 0, size, x, y, lineBytes, lines, pitch};
}

constexpr CoverLayoutRow kTitle[2][3] = {
    {Label(kLabelTitle[0], 100, 1750, 518, 1), Text(K::kRowDate, 100, 1397, 518, 0, 1, 0, 1), kEnd},
    {Label(kLabelTitle[1], 100, 1750, 518, 1), Text(K::kRowDate, 100, 1715, 518, 0, 1, 0, 1), kEnd},
};
// Variant 1 has no honorific and no second suffix, and fills the unused places with end rows.
constexpr CoverLayoutRow kRecipient[2][8] = {
    {Label(kLabelRecipient[0], 110, 350, 680), Text(K::kRowName, 145, 680, 669, 40, 1, 0),
     Text(K::kRowHonorific, 120, 1708, 676, 0, 1, 0, 0, kLabelHonorific1), Text(K::kRowSecondText, 90, 680, 762, 40, 2, 40),
     Text(K::kRowSecondSuffix, 90, 1750, 762, 0, 1, 0, 1, kLabelSuffix1),
     Text(K::kRowFaxLabel, 90, 350, 870, 0, 1, 0, 0, kLabelFaxNumber[0]), Text(K::kRowFaxNumber, 120, 680, 864, 100, 1, 0),
     kEnd},
    {Label(kLabelRecipient[1], 110, 350, 680), Text(K::kRowName, 145, 680, 669, 40, 1, 0),
     Text(K::kRowSecondText, 90, 680, 762, 40, 2, 40), Text(K::kRowFaxLabel, 90, 350, 870, 0, 1, 0, 0, kLabelFaxNumber[1]),
     Text(K::kRowFaxNumber, 120, 680, 864, 100, 1, 0), kEnd, kEnd, kEnd},
};
constexpr CoverLayoutRow SenderRows(int v, int i) {
  const CoverLayoutRow rows[8] = {Label(kLabelSender[v], 110, 350, 1021),
                                  Text(K::kRowName, 145, 680, 1010, 40, 1, 0),
                                  Text(K::kRowSecondText, 90, 680, 1101, 40, 5, 40),
                                  Label(kLabelPhone[v], 90, 350, 1335),
                                  Text(K::kRowPhone, 140, 680, 1323, 30, 1, 0),
                                  Label(kLabelSenderFax[v], 90, 350, 1418),
                                  Text(K::kRowFaxNumber, 140, 680, 1406, 30, 1, 0),
                                  kEnd};
  return rows[i];
}
constexpr CoverLayoutRow kSender[2][8] = {
    {SenderRows(0, 0), SenderRows(0, 1), SenderRows(0, 2), SenderRows(0, 3), SenderRows(0, 4), SenderRows(0, 5),
     SenderRows(0, 6), SenderRows(0, 7)},
    {SenderRows(1, 0), SenderRows(1, 1), SenderRows(1, 2), SenderRows(1, 3), SenderRows(1, 4), SenderRows(1, 5),
     SenderRows(1, 6), SenderRows(1, 7)},
};
// The comment takes up to 16 lines of 40 bytes, 49 apart, so its last line lies at 1744 + 15 * 49
// = 2479.
constexpr CoverLayoutRow MessageRows(int v, int i) {
  const CoverLayoutRow rows[5] = {Label(kLabelSubject[v], 100, 350, 1650), Text(K::kRowSubject, 130, 680, 1640, 40, 1, 0),
                                  Label(kLabelComment[v], 90, 350, 1744),
                                  Text(K::kRowComment, 110, 680, 1744, 40, 16, 49), kEnd};
  return rows[i];
}
constexpr CoverLayoutRow kMessage[2][5] = {
    {MessageRows(0, 0), MessageRows(0, 1), MessageRows(0, 2), MessageRows(0, 3), MessageRows(0, 4)},
    {MessageRows(1, 0), MessageRows(1, 1), MessageRows(1, 2), MessageRows(1, 3), MessageRows(1, 4)},
};

// Entry kind of a literal address (no fax number), line selectors.
constexpr WORD kEntryLiteralAddress = 1;
constexpr WORD kLineSelector1 = 1;
constexpr WORD kLineSelector2 = 2;

// Layout measures: a point in tenths of a millimetre, half an em per byte of
// a right-aligned text, the ascent of the cover fonts (thousandths of an em).
constexpr double kMillimetresPerPoint = 25.4 / 72;
constexpr double kHalfEm = 0.5;
constexpr double kAscent = 860.0 / 1000;
// A long destination is shrunk to fill this width (millimetres); from this
// many bytes on.
constexpr double kDestinationWidth = 107;
constexpr double kPointInMillimetres = 0.35277777777777775;
// Counted over the whole fax number text, prefix included. At 52 bytes the size becomes 107 / 52 *
// 2 / 0.35278 * 10 = 116 after truncation, and at 100 bytes 60.
constexpr std::size_t kShrinkFromBytes = 52;
// Per-record bytes of the encoded texts (see the cover writer).
constexpr int kEncodedLead = 19, kEncodedFont = 4, kEncodedSize = 26, kEncodedTextLead = 15, kEncodedPerByte = 5;

// Null selects the resource strings. It is shared by all layouts, so a replacement stays in force
// until fax_SetLabelReader is called again.
FaxLabelReader gLabelReader = nullptr;

int ReadResourceLabel(int number, WCHAR* out, int capacity) {
  return LoadStringW(utl_GetResourceModule(), static_cast<UINT>(number), out, capacity);
}

// The ANSI bytes of one character (one or two; 0 when it has none).
std::string AnsiOf(WCHAR c) {
  char bytes[8];
  const int n = WideCharToMultiByte(CP_ACP, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
  return n > 0 ? std::string(bytes, static_cast<std::size_t>(n)) : std::string();
}

// Adds up the bytes character by character, the way fax_PrepareTextLine converts them, so sizes
// computed from it match what is encoded.
std::size_t AnsiLength(const WCHAR* text) {
  std::size_t n = 0;
  for (; *text != 0; ++text) n += AnsiOf(*text).size();
  return n;
}

// Holds references and pointers to the caller's objects, so it must not outlive the
// fax_LayoutCoverSheet call that builds it.
struct LayoutContext {
  const FaxRecipient& recipient;
  const CoverSettings& cover;
  const PrefixSettings& prefixes;
  CoverTextRecord* records;
  std::size_t* count;
};

std::u16string LabelText(int number) {
  WCHAR text[fx::kMaxLabelChars + 1] = {};
  FaxLabelReader reader = gLabelReader != nullptr ? gLabelReader : ReadResourceLabel;
  // A label that can't be read becomes empty text, and the layout then skips its row without
  // failing.
  if (reader(number, text, fx::kMaxLabelChars + 1) <= 0) return {};
  return text;
}

// Stops at chars even without a terminator, so a completely filled field isn't read past its end.
std::u16string Field(const WCHAR* text, std::size_t chars) {
  std::size_t n = 0;
  while (n < chars && text[n] != 0) ++n;
  return std::u16string(text, n);
}

// The text a row takes; empty when it takes none.
std::u16string RowText(const LayoutContext& c, int table, const CoverLayoutRow& row) {
  const FaxAddressEntry& e = c.recipient.entry;
  const bool common = c.cover.commonRecipient == 1;
  // A literal address has no fax number, and a common recipient stands for several, so neither
  // prints the number or its label.
  const bool numbered = e.setting0702 != kEntryLiteralAddress && !common;
  // Dates and labels are handled alike in the tables. The other kinds depend on the table: a name
  // row is the recipient in table 1 and the sender in table 2.
  switch (row.kind) {
    case K::kRowDate:
      return Field(c.cover.date, fx::kDateChars);
    case K::kRowLabel:
      return LabelText(row.label);
    default:
      break;
  }
  if (table == 1) {
    switch (row.kind) {
      case K::kRowName:
        return common ? Field(c.cover.commonText, fx::kCommonRecipientChars) : Field(e.text0705, 41);
      case K::kRowHonorific:
        if (common || (c.cover.honorificSwitch != 1 && c.cover.honorificSwitch != 2)) return {};
        // Switch 1 gives label 1770 and switch 2 gives 1771; other values leave the row out.
        return LabelText(row.label + c.cover.honorificSwitch - 1);
      case K::kRowSecondText:
        return common ? std::u16string() : Field(e.text0706, 83);
      case K::kRowSecondSuffix:
        if (common || (c.cover.suffixSwitch != 1 && c.cover.suffixSwitch != 2)) return {};
        return LabelText(row.label + c.cover.suffixSwitch - 1);
      case K::kRowFaxLabel:
        return numbered ? LabelText(row.label) : std::u16string();
      case K::kRowFaxNumber: {
        if (!numbered) return {};
        std::u16string prefix;
        if (c.cover.prefixSwitch == 1) {
          // Selector 2 goes with prefix1 and selector 1 with prefix2, matching the crossed
          // assignment in fax_ReadPrefixSettings. Other selectors add no prefix.
          if (e.setting0704 == kLineSelector2) prefix = Field(c.prefixes.prefix1, fx::kPrefixChars);
          else if (e.setting0704 == kLineSelector1) prefix = Field(c.prefixes.prefix2, fx::kPrefixChars);
        }
        return prefix + Field(e.text0703, 129);
      }
      default:
        return {};
    }
  }
  if (table == 2) {
    switch (row.kind) {
      case K::kRowName:
        return Field(c.cover.senderName, fx::kSenderNameChars);
      case K::kRowSecondText:
        return Field(c.cover.senderAddress, fx::kSenderAddressChars);
      case K::kRowPhone:
        return Field(c.cover.senderPhone, fx::kSenderPhoneChars);
      case K::kRowFaxNumber:
        return Field(c.cover.senderFax, fx::kSenderPhoneChars);
      default:
        return {};
    }
  }
  if (table == 3) {
    if (row.kind == K::kRowSubject) return Field(c.recipient.subject, fx::kSubjectChars);
    if (row.kind == K::kRowComment) return Field(c.recipient.comment, fx::kCommentChars);
  }
  return {};
}

}  // namespace

// Nonzero variants all use the second set. An unknown table gives null, which fax_LayoutCoverSheet
// doesn't test for, so kLayoutTables must not exceed the four cases here.
const CoverLayoutRow* tarndraw::fax::fax_LayoutTable(int table, int variant) {
  const int v = variant == 0 ? 0 : 1;
  switch (table) {
    case 0: return kTitle[v];
    case 1: return kRecipient[v];
    case 2: return kSender[v];
    case 3: return kMessage[v];
    default: return nullptr;
  }
}

// Passing null brings the resource strings back.
void fax_SetLabelReader(FaxLabelReader reader) { gLabelReader = reader; }

// Appends one line, or returns -1 when the list is full or the conversion fails. Text beyond the
// record's limits is dropped and still counts as success.
int fax_AddLine(const char* bytes, std::size_t length, FaxLines* lines) {
  if (bytes == nullptr || lines == nullptr || lines->count >= fx::kMaxCoverLines) return -1;
  // The caller's bytes come with a length, while the conversion takes a zero-terminated string.
  const std::string ansi(bytes, length);
  WCHAR* wide = nullptr;
  int chars = 0;
  if (!pjl_AnsiToWide(ansi.c_str(), &wide, &chars)) return -1;
  // Cut on a character edge to the longest line a record keeps.
  WCHAR* out = lines->text[lines->count];
  std::memset(out, 0, sizeof lines->text[0]);
  std::size_t used = 0, n = 0;
  for (const WCHAR* p = wide; *p != 0 && n < fx::kLineChars; ++p) {
    const std::size_t step = AnsiOf(*p).size();
    // The byte limit is tested before the character is stored, so a two-byte character with one
    // byte of room left is dropped whole and not split.
    if (used + step > fx::kMaxLineBytes) break;
    out[n++] = *p;
    used += step;
  }
  GlobalFree(wide);
  ++lines->count;
  return 0;
}

// Breaks by byte count alone, not at spaces. Text left over after maxLines lines is dropped and
// the result is still 0; a maxLines of 0 or less gives no lines.
int fax_WrapText(const WCHAR* text, int lineBytes, int maxLines, FaxLines* out) {
  if (text == nullptr || out == nullptr || lineBytes <= 0) return -1;
  out->count = 0;
  const std::size_t limit = std::min<std::size_t>(static_cast<std::size_t>(maxLines > 0 ? maxLines : 0),
                                                  fx::kMaxCoverLines);
  std::string line;
  for (const WCHAR* p = text; *p != 0 && out->count < limit;) {
    // Just the pair breaks a line; a lone CR or LF is handled as an ordinary character.
    if (p[0] == u'\r' && p[1] == u'\n') {
      if (fax_AddLine(line.data(), line.size(), out) != 0) return -1;
      line.clear();
      p += 2;
      continue;
    }
    const std::string ch = AnsiOf(*p);
    if (ch.empty()) return -1;
    // With 39 of 40 bytes used, a two-byte character closes the line at 39 bytes. p isn't
    // advanced, so the next pass takes the same character again on an empty line.
    if (line.size() + ch.size() > static_cast<std::size_t>(lineBytes)) {
      if (fax_AddLine(line.data(), line.size(), out) != 0) return -1;
      line.clear();
      continue;  // the character starts the next line
    }
    line += ch;
    ++p;
  }
  // The last line has no break after it to flush it; the limit is tested again because the loop
  // may have stopped on it.
  if (!line.empty() && out->count < limit && fax_AddLine(line.data(), line.size(), out) != 0) return -1;
  return 0;
}

int fax_LayoutItem(const WCHAR* text, const CoverLayoutRow& row, CoverTextRecord* records, std::size_t* count) {
  if (text == nullptr || records == nullptr || count == nullptr) return -1;
  FaxLines lines{};
  // Single-line rows skip the wrapping, so they are cut by the limits in fax_AddLine. Characters
  // without ANSI bytes are left out here, whereas fax_WrapText fails on them.
  if (row.maxLines < 2) {
    std::string ansi;
    for (const WCHAR* p = text; *p != 0; ++p) ansi += AnsiOf(*p);
    if (fax_AddLine(ansi.data(), ansi.size(), &lines) != 0) return -1;
  } else if (fax_WrapText(text, row.lineBytes, row.maxLines, &lines) != 0) {
    return -1;
  }
  // Size 145 is 14.5 points, or 5.12 mm. The factors of 10 further down turn millimetres into the
  // tenths that positions use.
  const double em = row.size / 10.0 * kMillimetresPerPoint;  // millimetres
  std::int16_t size = row.size;
  if (row.kind == K::kRowFaxNumber) {
    const std::size_t bytes = AnsiLength(text);
    if (bytes >= kShrinkFromBytes)
      size = static_cast<std::int16_t>(std::trunc(kDestinationWidth / static_cast<double>(bytes) * 2 /
                                                  kPointInMillimetres * 10));
  }
  for (std::size_t i = 0; i < lines.count; ++i) {
    // A full array fails the layout, but the records added before stay counted, so the caller must
    // go by the return value.
    if (*count >= fx::kMaxCoverLines) return -1;
    CoverTextRecord& r = records[*count];
    r = CoverTextRecord{};
    // The third line of a sender address with pitch 40 sits 80 below the row's own place.
    const int shift = static_cast<int>(i) * row.pitch;
    int x = row.x;
    // The width is estimated, not measured: a 10-byte date of size 100 takes 10 * 0.5 * 3.528 mm =
    // 176 tenths, so a right edge of 1397 starts the text at 1221.
    if (row.rightAligned == 1)
      x -= static_cast<int>(std::trunc(em * (static_cast<double>(AnsiLength(lines.text[i])) * kHalfEm) * 10));
    int y = row.y + shift;
    // Moves the line up by the ascent, for example 30 tenths at size 100. It uses the row's size,
    // not the shrunk one.
    if (row.baseline == fx::kBaselineShift) y -= static_cast<int>(std::trunc(em * kAscent * 10));
    r.x = static_cast<std::int16_t>(x);
    r.y = static_cast<std::int16_t>(y);
    r.size = size;
    r.style = row.style;
    std::memcpy(r.text, lines.text[i], sizeof r.text);
    ++*count;
  }
  return 0;
}

// Records come out in table order, then row order, which is also the order they are encoded in.
// records must have room for kMaxCoverLines entries.
int fax_LayoutCoverSheet(const FaxRecipient& recipient, const CoverSettings& cover, const PrefixSettings& prefixes,
                         CoverTextRecord* records, std::size_t* count) {
  if (records == nullptr || count == nullptr) return -1;
  *count = 0;
  const LayoutContext c{recipient, cover, prefixes, records, count};
  for (int table = 0; table < fx::kLayoutTables; ++table) {
    for (const CoverLayoutRow* row = fx::fax_LayoutTable(table, static_cast<int>(cover.variant));
         row->kind != K::kRowEnd; ++row) {
      const std::u16string text = RowText(c, table, *row);
      // Skipping a row moves nothing else, because each row has its own fixed place on the sheet.
      if (text.empty()) continue;
      if (fax_LayoutItem(text.c_str(), *row, records, count) != 0) return -1;
    }
  }
  return 0;
}

// Runs the same layout as fax_EncodeCoverText and adds up what that would write, so the two must
// change together. A single 10-byte ASCII line needs 19 + 4 + 26 + 15 + 50 = 114 bytes.
int fax_CoverTextSize(const FaxRecipient& recipient, const CoverSettings& cover, const PrefixSettings& prefixes) {
  CoverTextRecord records[fx::kMaxCoverLines];
  std::size_t count = 0;
  if (fax_LayoutCoverSheet(recipient, cover, prefixes, records, &count) != 0) return -1;
  int size = kEncodedLead;
  std::int16_t style = 0, pointSize = 0;
  for (std::size_t i = 0; i < count; ++i) {
    // Follows the encoder's rule for font and size records, including the forced font record on
    // the first line. Counting fewer than it writes would make the buffer too small and fail the
    // encoding.
    if (i == 0 || records[i].style != style) size += kEncodedFont;
    if (records[i].size != pointSize) size += kEncodedSize;
    style = records[i].style;
    pointSize = records[i].size;
    // Five bytes per text byte cover the byte itself and a 4-byte advance. A two-byte character
    // has one advance, so it is counted 4 bytes too high and never too low.
    size += kEncodedTextLead + kEncodedPerByte * static_cast<int>(AnsiLength(records[i].text));
  }
  return size;
}
