// Text services of the user interface.

#include "tarnui/ui_text.h"

#include <cstring>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/hex_digit.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnplat/resource.h"
#include "tarnplat/security.h"
#include "tarnplat/win32ext.h"
#include "tarnui/ui_units.h"

namespace {

// Characters of one resource string read for the signs of a number text.
constexpr int kSignChars = 6;
// Characters of a resource string read for messages and texts.
constexpr int kDefaultTextChars = 256;
constexpr int kCaptionChars = 128;
constexpr int kMessageChars = 256;
// Digits of the largest 32-bit texts.
constexpr int kMaxDigits = 10;

// Takes the length without the terminator and adds room for it; the block is zero-filled, so text
// copied in needs no terminator written.
WCHAR* AllocWide(std::size_t chars) { return static_cast<WCHAR*>(GlobalAlloc(GPTR, (chars + 1) * sizeof(WCHAR))); }

int LoadResourceText(UINT id, WCHAR* buffer, int capacity) {
  HMODULE resources = utl_GetResourceModule();
  // LoadStringW treats a capacity of 0 as a request for a pointer to the resource itself, so that
  // case must not reach it.
  if (!resources || capacity <= 0) return 0;
  buffer[0] = 0;
  return LoadStringW(resources, id, buffer, capacity);
}

// The first ANSI byte of a sign string (0 when it cannot be read).
char SignByte(UINT id) {
  WCHAR sign[kSignChars + 1] = {};
  if (LoadResourceText(id, sign, kSignChars + 1) <= 0) return 0;
  char* ansi = nullptr;
  int length = 0;
  char byte = 0;
  // Just the first byte is kept, so a sign is expected to be a single byte in the ANSI code page.
  // A result of 0 makes uiu_NormaliseNumberText ignore that sign.
  if (uiu_WideToAnsi(sign, &ansi, &length) && length > 0) byte = ansi[0];
  utl_GlobalFreeIfSet(ansi);
  return byte;
}

bool IsLead(std::uint8_t byte) { return utl_IsLeadByte(CP_ACP, byte); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A character-class list as bytes; `present` says whether it was given.
struct ByteList {
  // Separates a list that was not asked for, which sets no restriction, from one that was asked
  // for and failed to load, which has ok set to false.
  bool present = false;
  std::vector<std::uint8_t> bytes;
  bool ok = true;
};

ByteList LoadList(const UINT* ids) {
  ByteList list;
  if (!ids) return list;
  list.present = true;
  std::uint8_t* bytes = uiu_BuildCharClassBytes(ids);
  if (!bytes) {
    list.ok = false;
    return list;
  }
  // The length comes from the memory block, not from the number of parsed entries. The look-ups
  // below stop at an entry starting with zero, which uiu_BuildCharClassBytes puts at the end.
  const SIZE_T size = utl_GlobalBufferSize(bytes);
  list.bytes.assign(bytes, bytes + size);
  GlobalFree(bytes);
  return list;
}

// Entries are low and high byte pairs, both ends included: 20,7E admits 0x41, since 0x20 <= 0x41
// <= 0x7E. A zero low byte ends the list.
bool InSingleRanges(const std::vector<std::uint8_t>& list, std::uint8_t b) {
  for (std::size_t i = 0; i + 1 < list.size() && list[i] != 0; i += 2)
    if (b >= list[i] && b <= list[i + 1]) return true;
  return false;
}

// Four bytes make one range, high byte first: 81,40,9F,FC runs from 0x8140 to 0x9FFC. The code is
// compared as one number, so 0x8201 is inside although its trail byte is below 0x40.
bool InDoubleRanges(const std::vector<std::uint8_t>& list, std::uint16_t code) {
  for (std::size_t i = 0; i + 3 < list.size() && list[i] != 0; i += 4) {
    const std::uint16_t lo = tarnplat::GetBe16(&list[i]);
    const std::uint16_t hi = tarnplat::GetBe16(&list[i + 2]);
    if (code >= lo && code <= hi) return true;
  }
  return false;
}

bool InSingleBytes(const std::vector<std::uint8_t>& list, std::uint8_t b) {
  for (std::size_t i = 0; i < list.size() && list[i] != 0; ++i)
    if (list[i] == b) return true;
  return false;
}

// Unlike the range form, each two bytes name one exact character; the search moves by whole pairs
// so that a trail byte is not taken for a lead byte.
bool InBytePairs(const std::vector<std::uint8_t>& list, std::uint8_t lead, std::uint8_t trail) {
  for (std::size_t i = 0; i + 1 < list.size() && list[i] != 0; i += 2)
    if (list[i] == lead && list[i + 1] == trail) return true;
  return false;
}

}  // namespace

// Inches get one more decimal place than the other unit. For an id that is neither listed nor a
// custom-size dimension the result is 0 and decimals stays unchanged.
int uiu_GetDecimalPlaces(std::uint16_t id, int unit, int* decimals) {
  if (!decimals) return 0;
  const bool inch = unit == 1;
  switch (id) {
    case 460: case 461: case 1825: case 1826: case 1827: case 1828: case 1863: case 1864:
      *decimals = inch ? 2 : 1;
      return 1;
    case 268: case 269: case 324:
      *decimals = inch ? 1 : 0;
      return 1;
    default:
      if (!utl_IsCustomSizeDimensionId(id)) return 0;
      *decimals = inch ? 2 : 1;
      return 1;
  }
}

// Accepts an optional sign and one to ten digits, nothing else, not even blanks. The range is
// -2147483648 to 4294967295; values above the signed maximum keep their 32-bit pattern, so
// "4294967295" gives -1. On failure out is not written.
int uiu_ParseInt32(const char* text, std::int32_t* out) {
  if (!text || !out) return 0;
  const bool negative = text[0] == '-';
  const char* digits = text + (text[0] == '-' || text[0] == '+' ? 1 : 0);
  const std::size_t count = std::strlen(digits);
  // The length limit also keeps the accumulation below in 32 bits, together with the text
  // comparison. Leading zeros count, so eleven digits are refused whatever their value.
  if (count < 1 || count > static_cast<std::size_t>(kMaxDigits)) return 0;
  for (std::size_t i = 0; i < count; ++i)
    if (digits[i] < '0' || digits[i] > '9') return 0;
  // Ten digits are compared with the limit as text; equal lengths make
  // that a numeric comparison.
  if (count == static_cast<std::size_t>(kMaxDigits) &&
      std::strcmp(digits, negative ? "2147483648" : "4294967295") > 0)
    return 0;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value = value * 10 + static_cast<std::uint32_t>(digits[i] - '0');
  // Negating as unsigned also works for 2147483648, whose signed negation would start from a value
  // an int32 cannot hold.
  if (negative) value = 0u - value;
  *out = static_cast<std::int32_t>(value);
  return 1;
}

// Takes the sign and the decimal sign out of a number text so that mostly digits remain for the
// character checks. length is read as the input size and rewritten on success; out needs room for
// the input plus a terminator.
int uiu_NormaliseNumberText(DWORD flags, int maxDecimals, const char* text, int* length, char* out) {
  if (!text || !length || !out || *length < 0) return 0;
  const char plus = SignByte(tarnui::kIdsPlusSign), minus = SignByte(tarnui::kIdsMinusSign);
  const char decimal = SignByte(tarnui::kIdsDecimalSign);
  // Working on a copy lets out be the same buffer as text.
  std::string copy(text, static_cast<std::size_t>(*length));
  // The sign is looked at just when kTextSigned is set. Rejecting takes precedence over dropping,
  // and with neither flag the sign stays in the text.
  if ((flags & tarnui::kTextSigned) && !copy.empty() && ((plus && copy[0] == plus) || (minus && copy[0] == minus))) {
    if (flags & tarnui::kTextRejectSign) return 0;
    if (flags & tarnui::kTextDropSign) copy.erase(0, 1);
  }
  if ((flags & tarnui::kTextDecimal) && decimal) {
    const std::size_t at = copy.find(decimal);
    if (at != std::string::npos) {
      // A second decimal sign makes the text invalid.
      if (copy.find(decimal, at + 1) != std::string::npos) return 0;
      // With "." as the sign, "12.34" has 5 - 2 - 1 = 2 decimals: a limit of 1 refuses it, a limit
      // of 2 lets it through as "1234". kTextEmptyValid switches this limit off.
      const std::size_t after = copy.size() - at - 1;
      if (!(flags & tarnui::kTextEmptyValid) && after > static_cast<std::size_t>(maxDecimals < 0 ? 0 : maxDecimals))
        return 0;
      copy.erase(at, 1);
    }
  }
  std::memcpy(out, copy.data(), copy.size());
  out[copy.size()] = 0;
  *length = static_cast<int>(copy.size());
  // A text that consisted of nothing but signs, such as a lone decimal sign, counts as a failure,
  // although out has been written by then.
  return copy.empty() ? 0 : 1;
}

int uiu_WideToAnsi(LPCWSTR text, char** out, int* length) {
  // Cleared first, so a caller that started with an uninitialised pointer can still test or free
  // it after a failure.
  if (out) *out = nullptr;
  return utl_WideToMultiByteAlloc(text, out, length, CP_ACP);
}

int uiu_AnsiToWide(const char* text, WCHAR** out, int* length) {
  if (out) *out = nullptr;
  return utl_MultiByteToWideAlloc(text, out, length, CP_ACP);
}

int uiu_WideToAnsiStrict(LPCWSTR text, char** out, int* length) {
  if (out) *out = nullptr;
  return utl_WideToMultiByteAlloc(text, out, length, CP_ACP, true);
}

// Byte count in the ANSI code page. A result of 0 stands for a failed conversion as well as for an
// empty text.
std::uint16_t uiu_AnsiByteLength(LPCWSTR text) {
  char* ansi = nullptr;
  int length = 0;
  if (!uiu_WideToAnsiStrict(text, &ansi, &length)) return 0;
  GlobalFree(ansi);
  return static_cast<std::uint16_t>(length);
}

// Shortens text in place to at most limit ANSI bytes without splitting a double-byte character.
// The result is 1 just when the text was shortened; 0 covers both a text that already fits and a
// failure.
int uiu_TruncateToAnsiBytes(int limit, WCHAR* text) {
  if (!text || limit < 0) return 0;
  char* ansi = nullptr;
  int length = 0;
  if (!uiu_WideToAnsi(text, &ansi, &length)) return 0;
  int result = 0;
  if (length > limit) {
    int cut = 0;
    while (cut < limit) {
      // A lead byte followed by the terminator counts as one byte, which keeps the walk inside the
      // string.
      const int step = IsLead(static_cast<std::uint8_t>(ansi[cut])) && ansi[cut + 1] ? 2 : 1;
      // With two double-byte characters and a limit of 3, cut moves to 2 and the next step would
      // reach 4, so one whole character remains.
      if (cut + step > limit) break;
      cut += step;
    }
    ansi[cut] = 0;
    WCHAR* wide = nullptr;
    int count = 0;
    // The shorter text has no more characters than the original, so it
    // fits where the original was.
    if (uiu_AnsiToWide(ansi, &wide, &count)) {
      std::memcpy(text, wide, static_cast<std::size_t>(count) * sizeof(WCHAR));
      GlobalFree(wide);
      result = 1;
    }
  }
  GlobalFree(ansi);
  return result;
}

// Removes single-byte characters by compacting the ANSI form in place and converting it back. The
// caller's text is touched only after both conversions succeed.
int uiu_RemoveChars(WCHAR* text, LPCWSTR chars) {
  if (!text || !chars) return 0;
  char* ansi = nullptr;
  int length = 0;
  if (!uiu_WideToAnsi(text, &ansi, &length)) return 0;
  int kept = 0;
  for (int i = 0; i < length;) {
    const auto b = static_cast<std::uint8_t>(ansi[i]);
    // A trail byte can have the value of an ASCII character, for example a backslash in some code
    // pages, so both bytes are kept together and not compared with chars.
    if (IsLead(b) && i + 1 < length) {
      ansi[kept++] = ansi[i++];
      ansi[kept++] = ansi[i++];
      continue;
    }
    bool drop = false;
    // Characters from 0x80 upwards in chars have no effect, because their value is not their ANSI
    // byte.
    for (const WCHAR* c = chars; *c; ++c)
      if (*c < 0x80 && *c == b) drop = true;
    if (!drop) ansi[kept++] = ansi[i];
    ++i;
  }
  ansi[kept] = 0;
  WCHAR* wide = nullptr;
  int count = 0;
  const int ok = uiu_AnsiToWide(ansi, &wide, &count);
  GlobalFree(ansi);
  if (!ok) return 0;
  std::memcpy(text, wide, static_cast<std::size_t>(count) * sizeof(WCHAR));
  GlobalFree(wide);
  return 1;
}

// Joins the strings of a zero-terminated id array into one list and parses it. A string that is
// missing or empty fails the whole list, so a caller does not work with half of it. The caller
// frees the result with GlobalFree.
std::uint8_t* uiu_BuildCharClassBytes(const UINT* ids) {
  if (!ids) return nullptr;
  std::u16string joined;
  for (const UINT* id = ids; *id; ++id) {
    WCHAR part[tarnui::kMaxCharClassText + 1] = {};
    if (LoadResourceText(*id, part, tarnui::kMaxCharClassText + 1) <= 0) return nullptr;
    joined += part;
    joined += u',';
  }
  // Four zero bytes end the list for all its readers: they make a whole zero entry for the
  // double-byte ranges, the widest form, and stop the narrower ones as well.
  joined += u"0,0,0,0";
  // A list longer than the joined text may hold is a resource fault, not a
  // shorter list.
  if (joined.size() > static_cast<std::size_t>(tarnui::kMaxCharClassText)) return nullptr;
  // The first pass counts and the second writes, so the block is sized by the same rules that fill
  // it.
  const int count = uiu_ParseHexByteList(joined.c_str(), nullptr);
  auto* bytes = static_cast<std::uint8_t*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(count > 0 ? count : 1)));
  if (!bytes) return nullptr;
  uiu_ParseHexByteList(joined.c_str(), bytes);
  return bytes;
}

// Returns the number of bytes in a separated list of hexadecimal values; a null out just counts.
// out has no size argument, so the caller must provide enough room. Blanks around an entry are
// skipped but do not separate entries.
int uiu_ParseHexByteList(LPCWSTR text, std::uint8_t* out) {
  if (!text) return 0;
  int count = 0;
  const WCHAR* p = text;
  auto skipBlanks = [&p] {
    while (*p == u' ' || *p == u'\t') ++p;
  };
  while (true) {
    skipBlanks();
    std::uint32_t value = 0;
    // Tells an entry of 0 from an empty one: "41,,42" gives two bytes, while "41,0,42" gives
    // three.
    bool digits = false;
    for (;; ++p) {
      const int d = tarnplat::HexDigitValue(*p);
      if (d < 0) break;
      value = value << 4 | static_cast<std::uint32_t>(d);
      digits = true;
    }
    if (digits) {
      // Values beyond one byte keep their low eight bits, so "141" is stored as 0x41.
      if (out) out[count] = static_cast<std::uint8_t>(value);
      ++count;
    }
    skipBlanks();
    // A comma at the very end closes the list and adds no entry.
    if (*p == 0 || (p[0] == u',' && p[1] == 0)) break;
    ++p;  // the separator
  }
  return count;
}

// Checks a text in its ANSI form: first the number rules, if flags ask for them, then each
// character against the lists that were given. One character that fails a list makes the result 0.
int uiu_ValidateTextChars(LPCWSTR text, const tarnui::CharClassLists& lists, DWORD flags, int maxDecimals) {
  char* ansi = nullptr;
  int length = 0;
  if (!uiu_WideToAnsiStrict(text, &ansi, &length)) return 0;
  std::string bytes(ansi, static_cast<std::size_t>(length));
  GlobalFree(ansi);
  // An empty text is decided by kTextEmptyValid alone, before the number rules, which would refuse
  // it.
  if (bytes.empty()) return (flags & tarnui::kTextEmptyValid) ? 1 : 0;
  if (flags & (tarnui::kTextSigned | tarnui::kTextDecimal)) {
    std::string normal(bytes.size() + 1, '\0');
    int n = length;
    if (!uiu_NormaliseNumberText(flags, maxDecimals, bytes.c_str(), &n, normal.data())) return 0;
    // From here on the lists see the normalised text, so the allowed ranges need not contain a
    // decimal sign or a dropped sign.
    bytes.assign(normal.data(), static_cast<std::size_t>(n));
  }
  const ByteList allowedSingle = LoadList(lists.allowedSingle), allowedDouble = LoadList(lists.allowedDouble),
                 forbiddenSingle = LoadList(lists.forbiddenSingle), forbiddenDouble = LoadList(lists.forbiddenDouble);
  // A list that was asked for but cannot be read allows nothing rather
  // than everything.
  if (!allowedSingle.ok || !allowedDouble.ok || !forbiddenSingle.ok || !forbiddenDouble.ok) return 0;
  WCHAR blankText[16] = {};
  std::uint8_t blankLead = 0, blankTrail = 0;
  if (LoadResourceText(tarnui::kIdsDoubleByteBlank, blankText, 16) > 0) {
    std::uint8_t pair[4] = {};
    if (uiu_ParseHexByteList(blankText, pair) >= 2) blankLead = pair[0], blankTrail = pair[1];
  }
  std::size_t blanks = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    // A lead byte without a following byte falls through to the single-byte lists.
    if (IsLead(b) && i + 1 < bytes.size()) {
      const auto t = static_cast<std::uint8_t>(bytes[i + 1]);
      if (allowedDouble.present && !InDoubleRanges(allowedDouble.bytes, static_cast<std::uint16_t>(b << 8 | t)))
        return 0;
      if (forbiddenDouble.present && InBytePairs(forbiddenDouble.bytes, b, t)) return 0;
      // Counted in bytes, because the total is compared with the byte length at the end.
      if (blankLead && b == blankLead && t == blankTrail) blanks += 2;
      i += 2;
      continue;
    }
    if (allowedSingle.present && !InSingleRanges(allowedSingle.bytes, b)) return 0;
    if (forbiddenSingle.present && InSingleBytes(forbiddenSingle.bytes, b)) return 0;
    if (IsBlank(static_cast<char>(b))) ++blanks;
    ++i;
  }
  // Two spaces and one double-byte blank make 4 bytes and 4 blanks, so the text is refused; one
  // other character makes the counts differ.
  if ((flags & tarnui::kTextBlankInvalid) && blanks == bytes.size()) return 0;
  return 1;
}

// Appends as much of text as fits, with a terminator. A cut text also gives 1, so the result does
// not tell whether all of it was added.
int uiu_AppendText(WCHAR* buffer, LPCWSTR text, int capacity) {
  if (!buffer || !text || capacity <= 0) return 0;
  const int current = static_cast<int>(utl_WideLengthBounded(buffer, static_cast<std::size_t>(capacity)));
  // No terminator within capacity means there is no end to append to.
  if (current >= capacity) return 0;
  const int adding = static_cast<int>(utl_WideLength(text));
  // Strictly less leaves room for the terminator. With capacity 8 and 5 characters present, 2 more
  // are copied whole; 3 more go to lstrcpynW, which keeps 2 and the terminator.
  if (current + adding < capacity)
    std::memcpy(buffer + current, text, (static_cast<std::size_t>(adding) + 1) * sizeof(WCHAR));
  else
    lstrcpynW(buffer + current, text, capacity - current);
  return 1;
}

std::u16string uiu_QuoteCommandArgument(const std::u16string& argument) {
  // Backslashes count only before a quote: there they are doubled, and the
  // quote itself is escaped, so the argument always ends at our closing quote.
  std::u16string out = u"\"";
  std::size_t backslashes = 0;
  for (const char16_t c : argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // One backslash before a quote becomes three: two stand for the backslash and the third
      // escapes the quote.
      out.append(backslashes * 2 + 1, u'\\');
    } else {
      out.append(backslashes, u'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, u'\\');
  out.push_back(u'"');
  return out;
}

// Copies what lies between the first start and the last end character: "a(b(c)d)e" with
// parentheses gives "b(c)d". Nothing in between is a success with an empty string. The caller
// frees the copy with GlobalFree.
int uiu_ExtractBetween(WCHAR** out, int* length, LPCWSTR text, WCHAR start, WCHAR end) {
  if (!out || !length || !text) return 0;
  *out = nullptr;
  *length = 0;
  const std::u16string whole(text);
  if (whole.size() <= 1) return 0;
  const std::size_t from = whole.find(start);
  if (from == std::u16string::npos) return 0;
  std::size_t to = 0;
  if (from + 2 == whole.size() && whole[from + 1] == end) {
    to = from + 1;
  } else {
    to = whole.rfind(end);
    // Also refuses a single occurrence when start and end are the same character.
    if (to == std::u16string::npos || to <= from) return 0;
  }
  const std::size_t n = to - from - 1;
  WCHAR* copy = AllocWide(n);
  if (!copy) return 0;
  std::memcpy(copy, whole.data() + from + 1, n * sizeof(WCHAR));
  *out = copy;
  *length = static_cast<int>(n);
  return 1;
}

// Returns a pointer into path, not a copy. Only the backslash separates, so a path ending in one
// gives an empty name and one without any is returned whole.
LPCWSTR uiu_PathFileName(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p; ++p)
    if (*p == u'\\') name = p + 1;
  return name;
}

// Loads a template and fills in its arguments. capacity bounds the template as well as the result,
// and a value of 0 or less selects the default. On success the caller owns the text and frees it
// with GlobalFree; on failure out is null.
int uiu_LoadFormattedString(HWND, WCHAR** out, int capacity, UINT id, std::span<const tarncore::FormatArg> args) {
  if (!out) return 0;
  *out = nullptr;
  if (capacity <= 0) capacity = kDefaultTextChars;
  std::vector<WCHAR> format(static_cast<std::size_t>(capacity) + 1, 0);
  if (LoadResourceText(id, format.data(), capacity + 1) <= 0) return 0;
  WCHAR* text = AllocWide(static_cast<std::size_t>(capacity));
  if (!text) return 0;
  const int written = utl_FormatPositionalV(text, static_cast<std::size_t>(capacity), format.data(), args);
  // A result that reaches the last usable character may have been cut.
  if (written < 0 || written >= capacity - 1) {
    GlobalFree(text);
    return 0;
  }
  *out = text;
  return 1;
}

// Builds the hint showing the permitted minimum and maximum. The decimals choose how the bounds
// are formatted, and kRangeUnitNone chooses a pattern without a unit. out is an empty string
// whenever the result is 0 and the buffer is usable.
int uiu_FormatRangeText(std::int32_t minimum, std::int32_t maximum, int decimals, int unit, WCHAR* out,
                        std::size_t capacity) {
  if (!out || capacity == 0) return 0;
  out[0] = 0;
  // Value types of the bounds: a fixed-point number or a plain signed one.
  constexpr std::uint16_t kFixedPointType = 65, kSignedType = 4;
  const std::uint16_t type = decimals ? kFixedPointType : kSignedType;
  WCHAR* low = nullptr;
  WCHAR* high = nullptr;
  WCHAR pattern[kDefaultTextChars] = {};
  WCHAR unitText[kCaptionChars] = {};
  int result = 0;
  const bool count = unit == tarnui::kRangeUnitNone;
  // The chain stops at the first failure; low and high start as null and are released below
  // whichever step failed.
  if (uiu_FormatItemValue(&low, decimals, true, type, minimum) &&
      uiu_FormatItemValue(&high, decimals, true, type, maximum) &&
      LoadResourceText(count ? tarnui::kIdsCountRangeHint : tarnui::kIdsRangeHint, pattern, kDefaultTextChars) > 0 &&
      (count || LoadResourceText(unit == 1 ? tarnui::kIdsUnitInch : tarnui::kIdsUnitMm, unitText, kCaptionChars) > 0)) {
    // For a plain count unitText is still empty, so the same argument list serves both patterns.
    const int written = utl_FormatPositional(out, capacity, pattern, low, high, unitText);
    // A hint cut to the buffer would show a wrong bound.
    result = written > 0 && static_cast<std::size_t>(written) < capacity - 1 ? 1 : 0;
    if (!result) out[0] = 0;
  }
  utl_GlobalFreeIfSet(low);
  utl_GlobalFreeIfSet(high);
  return result;
}

// Caption and message can each come from a resource id or, with kTextGiven, from the caller. A
// text that cannot be had gives -1 without showing a box; otherwise the message box's own result
// is returned.
int uiu_ShowResourceMessage(HWND owner, int captionId, LPCWSTR caption, UINT style, int messageId, LPCWSTR message) {
  WCHAR captionText[kCaptionChars] = {};
  WCHAR messageText[kMessageChars] = {};
  if (captionId == tarnui::kTextGiven) {
    // A null caption is accepted and leaves the title empty, whereas a null message is an error.
    if (caption) lstrcpynW(captionText, caption, kCaptionChars);
  } else if (LoadResourceText(static_cast<UINT>(captionId), captionText, kCaptionChars) <= 0) {
    return -1;
  }
  if (messageId == tarnui::kTextGiven) {
    // A text the caller made (a path and the reason around it) is shown
    // whole: cut to the room of a resource string it could lose its reason.
    if (!message) return -1;
    return utl_MessageBox(owner, message, captionText, style);
  }
  if (LoadResourceText(static_cast<UINT>(messageId), messageText, kMessageChars) <= 0) return -1;
  return utl_MessageBox(owner, messageText, captionText, style);
}

// The list has two slots. Null with status 0 means no list or an empty slot; status 1 marks a slot
// out of range. The text still belongs to the list and goes with uiu_WarningListFree.
LPWSTR uiu_WarningListGet(WCHAR** list, int slot, int* status) {
  if (status) *status = 0;
  if (!list) return nullptr;
  if (slot < 0 || slot >= 2) {
    if (status) *status = 1;
    return nullptr;
  }
  return list[slot];
}

// Takes the address of the list pointer so that it can be reset; a second call then finds null and
// does nothing.
int uiu_WarningListFree(WCHAR*** list) {
  if (!list) return 0;
  if (*list) {
    utl_GlobalFreeIfSet((*list)[0]);
    utl_GlobalFreeIfSet((*list)[1]);
    GlobalFree(*list);
    *list = nullptr;
  }
  return 1;
}

// Side 4 stores all four values; sides 0 to 3 store a in that element and ignore b, c and d.
// Another side changes nothing yet still returns 1.
int uiu_SetMargins(std::int32_t* margins, int side, std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
  if (!margins) return 0;
  if (side == 4) {
    margins[0] = a, margins[1] = b, margins[2] = c, margins[3] = d;
  } else if (side >= 0 && side < 4) {
    margins[side] = a;
  }
  return 1;
}

int uiu_GetMargins(const std::int32_t* margins, int side, std::int32_t* a, std::int32_t* b, std::int32_t* c,
                   std::int32_t* d) {
  // a is needed for a single side too; the other three pointers may be null unless side is 4.
  if (!margins || !a) return 0;
  if (side == 4) {
    if (!b || !c || !d) return 0;
    *a = margins[0], *b = margins[1], *c = margins[2], *d = margins[3];
  } else if (side >= 0 && side < 4) {
    *a = margins[side];
  }
  return 1;
}

void uiu_CreateDirectoryPath(LPCWSTR path) {
  if (!path || !*path) return;
  const std::u16string whole(path);
  const std::size_t first = whole.find(u'\\');
  if (first != std::u16string::npos) {
    // Starts at the second backslash, so C:\a\b\c creates C:\a and C:\a\b here and the full path
    // below. Results are ignored because a directory that already exists makes the call fail as
    // well.
    for (std::size_t at = whole.find(u'\\', first + 1); at != std::u16string::npos; at = whole.find(u'\\', at + 1))
      CreateDirectoryW(whole.substr(0, at).c_str(), nullptr);
  }
  CreateDirectoryW(path, nullptr);
}

int uiu_IsDirectory(LPCWSTR path) {
  // Asked of the file system rather than by changing the process's
  // current directory, which other threads of the host rely on.
  if (!path) return 0;
  const DWORD attributes = GetFileAttributesW(path);
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so it must be ruled out
  // before the bit is tested.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int uiu_IsUserAdministrator() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &token)) return 0;
  constexpr DWORD kFirstTry = 1024;
  std::vector<BYTE> groups(kFirstTry);
  DWORD needed = 0;
  BOOL read = GetTokenInformation(token, TokenGroups, groups.data(), kFirstTry, &needed);
  // The group list varies in length; when the first buffer is too small, the call reports the size
  // needed and is repeated once with that size.
  if (!read && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > kFirstTry) {
    groups.resize(needed);
    read = GetTokenInformation(token, TokenGroups, groups.data(), needed, &needed);
  }
  CloseHandle(token);
  if (!read) return 0;
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  PSID administrators = nullptr;
  // Builds the well-known SID of the local Administrators group, S-1-5-32-544, which does not
  // depend on the language of the system as the group's name does.
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0,
                                0, &administrators))
    return 0;
  const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(groups.data());
  int found = 0;
  for (DWORD i = 0; i < list->GroupCount && !found; ++i)
    if (EqualSid(list->Groups[i].Sid, administrators)) found = 1;
  FreeSid(administrators);
  return found;
}

int uiu_CanWriteHklm() {
  // Asked of the process token: probing by writing a value into the
  // machine's registry would leave it behind whenever the delete fails.
  return uiu_IsUserAdministrator();
}
