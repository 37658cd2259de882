// The PJL job header: command records of the model written in file order
// over the job's settings, with the comment lines and the placeholders the
// graphics driver fills in later; the trailer and the per-copy header set.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/setting_ids.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_format.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/winnls.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winstr.h"
#include "pjl_internal.h"

using tarnpjl::AnsiText;
using tarnpjl::Build;
using tarnpjl::Setting;

namespace {

// Counted in UTF-16 units before conversion, so the converted name can be longer than 255 bytes.
constexpr std::size_t kMaxDocumentNameChars = 255;
constexpr std::uint16_t kIdJobName = 0x9026;
constexpr std::uint16_t kIdDelayedTime = 0x8010;

// What a value writer produced: nothing, a value, or an error.
struct Value {
  int status = 0;  // 1 value, 0 nothing, negative error
  std::u16string wide;
  std::string ansi;
  // Tells which of the two texts counts when status is 1: AppendValueOf writes ansi when this is
  // set and wide otherwise, and the other text stays empty.
  bool isAnsi = false;
  static Value Nothing() { return {}; }
  static Value Error(int code) {
    Value v;
    v.status = code;
    return v;
  }
  static Value Wide(std::u16string s) {
    Value v;
    v.status = 1;
    v.wide = std::move(s);
    return v;
  }
  static Value Ansi(std::string s) {
    Value v;
    v.status = 1;
    v.isAnsi = true;
    v.ansi = std::move(s);
    return v;
  }
};

bool IsLead(unsigned char c) { return utl_IsLeadByte(0, c); }

// Not empty and not only white space (single-byte blanks and the full-width space).
bool HasVisibleText(const std::string& a) {
  std::size_t i = 0;
  while (i < a.size()) {
    const auto c = static_cast<unsigned char>(a[i]);
    // The pair 81 40 is tested before the single-byte test, because its second byte taken alone is
    // '@' and would count as visible. The bytes 20 81 40 20 therefore hold no visible text.
    if (c == 0x81 && i + 1 < a.size() && static_cast<unsigned char>(a[i + 1]) == 0x40) {
      i += 2;
    } else if (std::isspace(c)) {
      ++i;
    } else {
      return true;
    }
  }
  return false;
}

// Printable ASCII and the half-width katakana of Shift-JIS. The lead bytes of that encoding (81-9F
// and E0-FC) lie outside both ranges, so callers can test this first and not swallow half of a
// double-byte character.
bool IsPlainByte(unsigned char c) { return (c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xDF); }

// The document name for the DNAME comment: bounded, and written only when
// it is made of printable single bytes or double-byte characters.
bool DocumentNameQualifies(const std::string& a) {
  if (!HasVisibleText(a)) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto c = static_cast<unsigned char>(a[i]);
    if (IsPlainByte(c)) continue;
    // A lead byte takes the byte after it along. One that ends the text has no partner and falls
    // through to the refusal below.
    if (IsLead(c) && i + 1 < a.size()) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

std::u16string BoundedDocumentName(const WCHAR* name) {
  std::u16string s;
  if (name == nullptr) return s;
  // Stops at the NUL or after 255 units. A name of 300 units gives 255, or 254 when the last unit
  // kept is the first half of a surrogate pair.
  for (std::size_t i = 0; name[i] && i < kMaxDocumentNameChars; ++i) s.push_back(name[i]);
  // never end on the first half of a surrogate pair
  if (!s.empty() && s.back() >= 0xD800 && s.back() <= 0xDBFF) s.pop_back();
  return s;
}

// Job name: the document name when it passes the check; cut to 24 bytes
// when double-byte names are allowed, else refused above 12 bytes.
Value JobNameValue(const Build* b) {
  // The name is converted first and judged by its bytes, since the limits of 24 and 12 are in
  // bytes. A byte or pair that does not fit gives no value at all, not a shortened name.
  const std::u16string doc = BoundedDocumentName(b->context->documentName);
  const std::string a = AnsiText(doc.c_str());
  if (!HasVisibleText(a)) return Value::Nothing();
  const bool dbcs = (b->w0 & kPjlFeatureDbcsJobName) != 0;
  std::string kept;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto c = static_cast<unsigned char>(a[i]);
    if (IsPlainByte(c)) {
      // Only the double-byte form stops here, with what it has so far. Without that feature the
      // loop runs on, so a bad byte further back still refuses the name.
      if (dbcs && kept.size() + 1 > 24) break;
      kept.push_back(static_cast<char>(c));
      continue;
    }
    if (!dbcs || i + 1 >= a.size()) return Value::Nothing();
    const unsigned code = (static_cast<unsigned>(c) << 8) | static_cast<unsigned char>(a[i + 1]);
    // The pair is judged as one 16-bit number, lead byte first: 81 40 gives 0x8140, the lowest
    // accepted, and FC FC the highest.
    if (code < 0x8140 || code > 0xFCFC) return Value::Nothing();
    // A pair goes in whole or not at all. With 23 bytes kept it would make 25, so the name ends at
    // 23 and never on half a character.
    if (kept.size() + 2 > 24) break;
    kept.push_back(a[i]);
    kept.push_back(a[i + 1]);
    ++i;
  }
  // Tests the full length, not the kept one: 12 bytes are written as they stand, 13 give no job
  // name.
  if (!dbcs && a.size() > 12) return Value::Nothing();
  return Value::Ansi(kept);
}

// The logon user name, or "UnknownUser" when it is not fit for the printer.
Value UserNameValue(const Build* b) {
  const PjlJobContext* c = b->context;
  // Setting 5203 at 1 wins over 1333. Only when it is not 1 can 1333 at 1 keep the user name out
  // of the header.
  if (Setting(c, 5203, 5) != 1 && Setting(c, 1333, 5) == 1) return Value::Nothing();
  WCHAR buffer[513] = {};
  DWORD capacity = 513;
  const WCHAR* name = utl_GetUserName(buffer, &capacity);
  if (name == nullptr) return Value::Ansi("UnknownUser");
  const std::string a = AnsiText(name);
  std::string kept;
  bool visible = false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto ch = static_cast<unsigned char>(a[i]);
    if (IsPlainByte(ch)) {
      if (ch != 0x20) visible = true;
      // Bytes beyond 255 are dropped but still checked, so an unfit byte far back turns the whole
      // name into "UnknownUser".
      if (kept.size() + 1 <= 255) kept.push_back(a[i]);
      continue;
    }
    // IsPlainByte has already taken A1-DF, so of this range only 81-A0 and E0-FC arrive here as
    // lead bytes. A lead byte without a partner ends at the "UnknownUser" return below.
    if (ch >= 0x81 && ch <= 0xFC && i + 1 < a.size()) {
      const auto trail = static_cast<unsigned char>(a[i + 1]);
      if (trail < 0x40 || trail > 0xFC) return Value::Ansi("UnknownUser");
      // A full-width space is kept but does not count as visible, just as the blank above. A name
      // made only of the two ends as "UnknownUser".
      if (!(ch == 0x81 && trail == 0x40)) visible = true;
      if (kept.size() + 2 <= 255) {
        kept.push_back(a[i]);
        kept.push_back(a[i + 1]);
      }
      ++i;
      continue;
    }
    return Value::Ansi("UnknownUser");
  }
  if (!visible) return Value::Ansi("UnknownUser");
  return Value::Ansi(kept);
}

// Today's date, or tomorrow's when the requested time of day is already
// past: a request for the current minute prints today.
Value DelayedTimeValue(const Build* b) {
  const unsigned hour = static_cast<unsigned>(Setting(b->context, 451, 8) & 0xFF);
  const unsigned minute = static_cast<unsigned>(Setting(b->context, 452, 8) & 0xFF);
  SYSTEMTIME now{};
  {
    // The slot is held only for the clock read and let go at the end of this block, before the
    // date arithmetic.
    tarncore::SlotLock lock(tarnpjl::ClockSlot());
    tarnpjl::ReadLocalTime(&now);
  }
  SYSTEMTIME day = now;
  // Both times are compared as the number HHMM, seconds left out. At 14:30:50 a request for 14:30
  // compares 1430 with 1430 and stays today, while 14:29 is below it and moves to tomorrow.
  if (hour * 100 + minute < static_cast<unsigned>(now.wHour) * 100 + now.wMinute) {
    FILETIME ft;
    // Only the date of the result is used, so the time of day is set to noon, which stays clear of
    // both ends of the day when 24 hours are added.
    SYSTEMTIME midday = now;
    midday.wHour = 12;
    midday.wMinute = midday.wSecond = midday.wMilliseconds = 0;
    if (!SystemTimeToFileTime(&midday, &ft)) return Value::Nothing();
    // The two halves are joined into one 64-bit number so that the addition carries from the low
    // half into the high one.
    ULONGLONG ticks = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    // One day in units of 100 nanoseconds: 24 * 3600 * 10,000,000. Converting back settles the
    // ends of months and years, so 31 December becomes 1 January of the next year.
    ticks += 864000000000ULL;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    if (!FileTimeToSystemTime(&ft, &day)) return Value::Nothing();
  }
  char text[40];
  // The date comes from the computed day, the hour and minute from the request. A request for
  // 07:05 made at 09:00 on 31 December 2023 gives "2024:01:01:07:05".
  std::snprintf(text, sizeof text, "%04d:%02d:%02d:%02d:%02d", day.wYear, day.wMonth, day.wDay, hour, minute);
  return Value::Ansi(text);
}

struct PaperWord {
  std::uint16_t code;
  const char* text;
};
// Paper codes and the words the printer takes for them. PaperValue searches the table from the
// top, and a code without a row is an error that the caller sees, not a default paper. Custom
// codes never get here.
constexpr PaperWord kPaperWords[] = {
    {8, "A3"},          {9, "A4"},         {11, "A5"},         {70, "A6"},          {12, "B4"},
    {13, "B5"},         {1, "INCH85_11"},  {257, "8KAI"},      {43, "HAGAKI"},      {14, "INCH85_13"},
    {5, "INCH85_14"},   {3, "INCH11_17"},  {6, "INCH55_85"},   {259, "INCH8_10"},   {260, "INCH12_18"},
    {261, "SRA3"},      {258, "16KAI"},
};

// A custom paper: the spooler form of the custom slot, in millimetres.
Value CustomPaperValue(const Build* b, std::uint16_t code) {
  const PjlJobContext* c = b->context;
  // Setting 409 decides which setting holds the orientation: 412 when it is 4, 413 when it is 264.
  // With any other choice there is no custom paper to describe.
  const auto select = static_cast<std::uint16_t>(Setting(c, 409, 3));
  std::uint16_t orientationId;
  if (select == 4)
    orientationId = 412;
  else if (select == 264)
    orientationId = 413;
  else
    return Value::Error(kPjlErrNotFound);
  WCHAR formName[64] = {};
  if (!utl_FormatCustomPaperName(utl_CustomPaperSlot(code), formName, 64)) return Value::Error(kPjlErrNotFound);
  // GetFormW puts the structure at the front of the buffer and the form's name behind it, hence
  // more room than the structure needs and the alignment.
  alignas(8) BYTE buffer[512] = {};
  DWORD needed = 0;
  // Without a printer handle the form cannot be asked for. This, a form the spooler does not have
  // and a buffer too small all end in the same error.
  if (c->printer == nullptr || !GetFormW(c->printer, formName, 1, buffer, sizeof buffer, &needed))
    return Value::Error(kPjlErrNotFound);
  FORM_INFO_1W form;
  std::memcpy(&form, buffer, sizeof form);
  // Rounds to tenths of a millimetre first and then to whole ones. 215,900 becomes 2159 tenths and
  // then 216, and 297,000 becomes 2970 and then 297.
  const auto toMm = [](LONG micrometres) {
    const long tenths = (static_cast<long>(micrometres) + 50) / 100;
    return static_cast<unsigned short>((tenths + 5) / 10);
  };
  const unsigned short width = toMm(form.Size.cx);
  const unsigned short length = toMm(form.Size.cy);
  const auto orientation = static_cast<std::uint16_t>(Setting(c, orientationId, 3));
  char text[40];
  // The order of the two sizes carries the orientation. A form 210 wide and 297 long gives
  // "UNFIXED:210:297" when the orientation is 2 and "UNFIXED:297:210" otherwise.
  if (orientation == 2)
    std::snprintf(text, sizeof text, "UNFIXED:%hu:%hu", width, length);
  else
    std::snprintf(text, sizeof text, "UNFIXED:%hu:%hu", length, width);
  return Value::Ansi(text);
}

Value PaperValue(const Build* b, std::uint16_t id) {
  const auto code = static_cast<std::uint16_t>(Setting(b->context, id, 3));
  // Custom codes are settled first, because their size comes from the spooler and not from the
  // table.
  if (utl_IsCustomPaperCode(code)) return CustomPaperValue(b, code);
  for (const PaperWord& w : kPaperWords)
    if (w.code == code) return Value::Ansi(w.text);
  return Value::Error(kPjlErrNotFound);
}

Value FeedValue(const Build* b, std::uint16_t id) {
  const PjlJobContext* c = b->context;
  bool fromTray = false;
  // Setting 412 is used only when one of three pairs (404 with 407, 405 with 408, 406 with 409)
  // has its first setting at 1 and its second at 4. Otherwise record 412 is answered from setting
  // 438, just as record 438 is.
  if (id == 412) {
    fromTray = (Setting(c, 404, 3) == 1 && Setting(c, 407, 3) == 4) ||
               (Setting(c, 405, 3) == 1 && Setting(c, 408, 3) == 4) ||
               (Setting(c, 406, 3) == 1 && Setting(c, 409, 3) == 4);
  }
  const std::uint64_t source = fromTray ? Setting(c, 412, 3) : Setting(c, 438, 8);
  // Only 2 gives "SEF". Every other value, 0 included, gives "LEF".
  return Value::Ansi(source == 2 ? "SEF" : "LEF");
}

// The generic writer: the setting's value in the form of its type.
Value GenericValue(const Build* b, std::uint16_t id) {
  tarncore::FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  const std::uint16_t rc = fid_GetValue(id, b->context->settings, b->context->printerData, &type, &size, &h);
  // A setting that is not available gets its own code, apart from the other read failures. In the
  // plain command set either one ends the header.
  if (rc == tarndm::kDmaNoRange) return Value::Error(kPjlErrUnavailable);
  if (rc != tarndm::kDmaOk) return Value::Error(kPjlErrRead);
  char text[32];
  switch (type) {
    case 1:
      if (size != 4) return Value::Error(kPjlErrSize);
      // Exactly 1 is "ON". Any other value, even one that is not zero, is "OFF".
      return Value::Ansi(h.Low32() == 1 ? "ON" : "OFF");
    case 2: case 3: {
      // The size is checked before the two bytes are copied. The type then decides the sign: FF FF
      // is written as -1 for type 2 and as 65535 for type 3.
      if (size != 2) return Value::Error(kPjlErrSize);
      std::uint16_t v;
      std::memcpy(&v, h.bytes, 2);
      if (type == 2)
        std::snprintf(text, sizeof text, "%hd", static_cast<short>(v));
      else
        std::snprintf(text, sizeof text, "%hu", v);
      return Value::Ansi(text);
    }
    case 4: case 10:
      if (size != 4) return Value::Error(kPjlErrSize);
      std::snprintf(text, sizeof text, "%d", static_cast<std::int32_t>(h.Low32()));
      return Value::Ansi(text);
    case 5:
      if (size != 4) return Value::Error(kPjlErrSize);
      std::snprintf(text, sizeof text, "%u", h.Low32());
      return Value::Ansi(text);
    case 6:
      // The size is in bytes, so half of it is the length in characters. A size of zero or less is
      // passed on as 0 characters.
      return Value::Wide(tarnpjl::CopyUnaligned(h.Pointer(), static_cast<std::size_t>(size > 0 ? size / 2 : 0)));
    case 8:
      if (size != 1) return Value::Error(kPjlErrSize);
      std::snprintf(text, sizeof text, "%hd", static_cast<short>(h.bytes[0]));
      return Value::Ansi(text);
    // These two types are known but have no written form. They get a different code from the types
    // the switch does not know.
    case 7: case 9:
      return Value::Error(kPjlErrValueType);
    default:
      return Value::Error(kPjlErrWriterType);
  }
}

// A secret the setting keeps as typed goes out in its scrambled form, so
// the job shows it to no one who reads the spool file or the wire; the
// printer unscrambles it to check it. An empty one writes nothing.
Value ScrambledValue(const PjlJobContext* c, std::uint16_t id) {
  const std::u16string plain = tarnpjl::SettingText(c, id);
  WCHAR* coded = nullptr;
  if (!plain.empty() && utl_CodeStoredString(tarncore::kCodeStore, plain.c_str(), &coded) && coded != nullptr) {
    Value v = Value::Wide(coded);
    // The Value already holds its own copy, so the coded text, which belongs to this function, can
    // be freed before returning.
    GlobalFree(coded);
    return v;
  }
  return Value::Nothing();
}

// Model kind 2 counts as fax for every job. Kind 4 counts only while setting 334 is 5, so the
// answer can differ from job to job on one model.
bool IsFaxJobModel(const Build* b) {
  if (b->modelKind == 2) return true;
  return b->modelKind == 4 && Setting(b->context, 334, 3) == 5;
}

Value FaxValue(const Build* b, std::uint16_t id) {
  const PjlJobContext* c = b->context;
  // With 1800 at 1 the record carries the time from 1801 and 1802, so 7 and 5 give "07:05". With
  // any other value nothing is returned and RecordValue writes 1800 through the generic writer.
  if (id == 1800 && Setting(c, 1800, 3) == 1) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(Setting(c, 1801, 3)),
                  static_cast<int>(Setting(c, 1802, 3)));
    return Value::Ansi(text);
  }
  if (id == tarncore::fid::kFaxPassword) return ScrambledValue(c, id);
  return Value::Nothing();
}

// Ids with a rule of their own are settled in the switch. The others go through FaxValue when this
// is a fax job and then to GenericValue. The call is not free of side effects: record 329 changes
// the job's settings.
Value RecordValue(Build* b, std::uint16_t id) {
  PjlJobContext* c = b->context;
  switch (id) {
    case 12: {
      // The driver writes the collated copies itself: the printer prints one.
      if (pjl_DriverCollatesCopies(&b->features, c->settings, c->printerData)) return Value::Ansi("1");
      return GenericValue(b, id);
    }
    case 329: {
      // Setting 1321 other than 0 holds the text back, and setting 329 is then left as it is.
      if (Setting(c, 1321, 5) != 0) return Value::Nothing();
      const std::u16string text = tarnpjl::SettingText(c, 329);
      std::string a = AnsiText(text.c_str());
      if (a.empty()) return Value::Nothing();
      // The limit is 48 bytes after conversion: 48 stay as they are, 49 or more are cut to 48.
      if (a.size() >= 49) a.resize(48);
      static const WCHAR kEmpty[1] = {0};
      const WCHAR* empty = kEmpty;
      // The text has been copied by now, and the setting is overwritten with an empty one. The
      // size of 2 bytes is the NUL alone, and a text setting is passed as the address of a
      // pointer.
      fid_SetValue(329, c->settings, c->printerData, 6, 2, &empty);
      return Value::Ansi(a);
    }
    case 410: case 411:
      return PaperValue(b, id);
    case 412: case 438:
      return FeedValue(b, id);
    case 435: {
      const std::u16string text = tarnpjl::SettingText(c, 435);
      // Leading zeros are dropped: "0042" goes out as "42". A text of zeros only, or an empty one,
      // becomes empty, and WriteCommandRecord then leaves the record out in the quoted command
      // set.
      const std::size_t first = text.find_first_not_of(u'0');
      return Value::Wide(first == std::u16string::npos ? std::u16string() : text.substr(first));
    }
    case 1831: {
      // Setting 335 chooses the source of the job name: 0 takes the text of setting 1831, 1 takes
      // the document name, and any other value is an error.
      const auto mode = Setting(c, 335, 3);
      if (mode == 0) {
        // The probe comes first so that a setting that cannot be read is reported as not found,
        // not with the codes GenericValue would return.
        if (pjl_ProbeTextSetting(1831, c) < 0) return Value::Error(kPjlErrNotFound);
        return GenericValue(b, id);
      }
      if (mode == 1) return JobNameValue(b);
      return Value::Error(kPjlErrJobNameMode);
    }
    case kIdJobName:
      return JobNameValue(b);
    case 1834: {
      // One place for each id from 1834 to 1853, so the array cannot overflow however many of them
      // qualify. Widening the loop below means widening this too.
      std::uint16_t values[20];
      int n = 0;
      for (std::uint16_t s = 1834; s <= 1853; ++s) {
        const auto v = static_cast<std::uint16_t>(Setting(c, s, 3));
        // Values outside 2 to 9998 are passed over, which also drops unused entries at 0. The
        // settings 5, 2, 5, 0 end up as "2:5": repeats go out, the rest is sorted and joined with
        // colons.
        if (v < 2 || v > 9998) continue;
        bool seen = false;
        for (int i = 0; i < n; ++i) seen = seen || values[i] == v;
        if (!seen) values[n++] = v;
      }
      if (n == 0) return Value::Nothing();
      for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && values[j - 1] > values[j]; --j) std::swap(values[j - 1], values[j]);
      std::string text;
      for (int i = 0; i < n; ++i) {
        if (i) text += ':';
        text += std::to_string(values[i]);
      }
      return Value::Ansi(text);
    }
    case 8193:
      return UserNameValue(b);
    case 8201:
      if (c->monitorFlag != 1) return Value::Nothing();
      // The length is bounded by the array, so an id that fills it without a NUL is still read
      // only to its end.
      return Value::Ansi(std::string(c->monitorJobId, strnlen(c->monitorJobId, sizeof c->monitorJobId)));
    case kIdDelayedTime:
      return DelayedTimeValue(b);
    case tarncore::fid::kJobPin:
    case tarncore::fid::kBoxPin:
      return ScrambledValue(c, id);
    default:
      break;
  }
  if (IsFaxJobModel(b)) {
    Value v = FaxValue(b, id);
    if (v.status != 0) return v;
  }
  return GenericValue(b, id);
}

int AppendValueOf(const Value& v, PjlOutput* out) {
  return v.isAnsi ? pjl_AppendAnsiValue(v.ansi.c_str(), out) : pjl_AppendValue(v.wide.c_str(), out);
}

// Takes back everything written since `mark`, which must be an earlier length of the same output.
// The NUL is put back so the buffer still ends as a text there.
void Rewind(PjlOutput* out, std::size_t mark) {
  out->length = mark;
  out->base[mark] = 0;
}

// Returns 0 when the setting cannot be read. WriteCommandRecord compares only with 6, so such a
// setting is treated as one that needs no quotes.
std::uint16_t SettingType(const PjlJobContext* c, std::uint16_t id) {
  tarncore::FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  if (fid_GetValue(id, c->settings, c->printerData, &type, &size, &h) != tarndm::kDmaOk) return 0;
  return type;
}

// One command record: its command text and its value. Bytes written or a
// negative code.
int WriteCommandRecord(Build* b, const DddPjlCommandRecord* r) {
  const WCHAR* command = r->command.s;
  if (command == nullptr || *command == 0) return kPjlErrNoCommand;
  const WCHAR* fixed = r->fixedValue.s;
  const bool hasFixed = fixed != nullptr && *fixed != 0;
  PjlOutput* out = b->out;
  const std::size_t mark = out->length;
  // A record without a function id takes its value from the record itself, so a missing fixed
  // value is an error here, while in the branch below it is allowed.
  if (r->functionId == 0) {
    if (!hasFixed) return kPjlErrNoValue;
    const int n = pjl_AppendPair(command, fixed, out);
    return n;
  }
  std::u16string keyword = command;
  bool closeQuote = false;
  if (b->jobattr) {
    // The fixed value goes inside the quotes, ahead of the setting's value. Command X= with fixed
    // value A and setting value 5 gives X="A5".
    if (hasFixed) {
      keyword += u'"';
      keyword += fixed;
      // Without a fixed value only text settings are quoted. Setting 435 is the exception and goes
      // out bare.
      closeQuote = true;
    } else if (r->functionId != 435 && SettingType(b->context, r->functionId) == 6) {
      keyword += u'"';
      closeQuote = true;
    }
  }
  if (r->functionId == 8193 && keyword.size() > 289) keyword.resize(289);
  const Value v = RecordValue(b, r->functionId);
  if (v.status <= 0) {
    // In the quoted command set a record whose value is absent or in error is left out and the
    // header goes on. In the plain set the status is handed back, and an error ends the header.
    if (b->jobattr) return 0;
    return v.status;
  }
  // In the quoted command set an attribute without a value is left out.
  if (b->jobattr && (v.isAnsi ? v.ansi.empty() : v.wide.empty())) return 0;
  int n = pjl_AppendWide(keyword.c_str(), out);
  // The value is not tried once the command has failed. The error is carried along so that the
  // test below sees it.
  int m = n < 0 ? n : AppendValueOf(v, out);
  int q = (m < 0 || !closeQuote) ? 0 : pjl_AppendWide(u"\"", out);
  if (n < 0 || m < 0 || q < 0) {
    // A half-written command must not stay in the header, so the output goes back to where this
    // record began.
    Rewind(out, mark);
    // Text that cannot be converted costs the quoted command set just this one record. Other
    // failures, such as lack of room, are returned.
    if (b->jobattr && (n == kPjlErrConvert || m == kPjlErrConvert)) return 0;
    return n < 0 ? n : (m < 0 ? m : q);
  }
  // Measured from the growth of the output, since the number of characters before conversion need
  // not be the number of bytes after it.
  return static_cast<int>(out->length - mark);
}

// A placeholder line with the value known so far; `offset` receives where it starts.
int WritePlaceholderLine(Build* b, const tarnpjl::PlaceholderLine& line, unsigned value, std::uint32_t* offset) {
  // The offset is that of the line's first byte, where pjl_PatchPlaceholder later writes over it.
  // It cannot be 0, the mark for no placeholder, because BuildHeader writes the UEL first.
  const std::size_t at = b->out->length;
  const int n = pjl_AppendAnsi(tarnpjl::PlaceholderLineText(line, value).c_str(), b->out);
  if (n < 0) return n;
  *offset = static_cast<std::uint32_t>(at);
  const int le = tarnpjl::AppendLineEnd(b->out);
  return le < 0 ? le : n + le;
}

int WriteCommentLines(Build* b) {
  SYSTEMTIME now{};
  {
    tarncore::SlotLock lock(tarnpjl::ClockSlot());
    tarnpjl::ReadLocalTime(&now);
  }
  char line[64];
  // Month comes before day: 5 March 2024 is written as 03/05/2024.
  std::snprintf(line, sizeof line, "@PJL COMMENT DATE=%02d/%02d/%04d\n", now.wMonth, now.wDay, now.wYear);
  int rc = pjl_AppendAnsi(line, b->out);
  if (rc < 0) return rc;
  {
    tarncore::SlotLock lock(tarnpjl::ClockSlot());
    tarnpjl::ReadLocalTime(&now);
  }
  std::snprintf(line, sizeof line, "@PJL COMMENT TIME=%02d:%02d:%02d\n", now.wHour, now.wMinute, now.wSecond);
  rc = pjl_AppendAnsi(line, b->out);
  if (rc < 0) return rc;
  std::u16string name = BoundedDocumentName(b->context->documentName);
  // Control characters (a tab, an ESC, line breaks) are written as spaces,
  // as in every value: the name is judged as it is written, so that one of
  // them does not cost the name its line.
  pjl_CleanValue(name.data());
  if (DocumentNameQualifies(AnsiText(name.c_str()))) {
    rc = pjl_AppendWide(u"@PJL COMMENT DNAME=", b->out);
    if (rc >= 0) rc = pjl_AppendValue(name.c_str(), b->out);
    if (rc >= 0) rc = tarnpjl::AppendLineEnd(b->out);
    if (rc < 0) return rc;
  }
  return 0;
}

struct RecordHold {
  DddRecord* r = nullptr;
  ~RecordHold() {
    if (r) ddd_FreeRecordOfType(&r, -1);
  }
};

// Loads kind-15 record `position`: 1 loaded, 0 no more records, -110.
int LoadCommandRecord(DddContext* model, WORD position, DddPjlCommandRecord** out) {
  DddRecord* r = nullptr;
  const WORD rc = ddd_LoadRecord(1, &model->primary, &model->shared, 15, position, &r);
  if (rc == kDddNotFound) return 0;
  // An answer of success without a record is treated as a failure too, so callers may use the
  // pointer whenever they get 1.
  if (rc != kDddOk || r == nullptr) return kPjlErrRecord;
  *out = static_cast<DddPjlCommandRecord*>(r);
  return 1;
}

// Releases a record from LoadCommandRecord. The address of a local copy is passed, so the caller's
// own pointer is not cleared and must not be used afterwards.
int FreeCommandRecord(DddPjlCommandRecord* r) {
  DddRecord* rec = r;
  return ddd_FreeRecordOfType(&rec, -1) == kDddOk ? 0 : kPjlErrRecord;
}

// In UTF-8 mode the job mode line has to stand ahead of the comment lines, so the records are
// searched for it before the main pass. The search stops at the first one whose conditions hold.
// Running out of records is an error that ends the header.
int WriteJobModeLine(Build* b, PjlRecordFilter* filter) {
  for (WORD pos = 1;; ++pos) {
    DddPjlCommandRecord* r = nullptr;
    const int loaded = LoadCommandRecord(b->model, pos, &r);
    if (loaded < 0) return loaded;
    if (loaded == 0) return kPjlErrNotFound;
    int rc = 0;
    bool found = false;
    if (!pjl_IsRecordWritten(r, b->context, filter, b->w0)) {
      rc = pjl_RecordConditionsHold(r, b->context, &b->model->primary);
      if (rc == 1 && r->command.s != nullptr && std::u16string(r->command.s) == u"@PJL JOB MODE=") {
        found = true;
        rc = WriteCommandRecord(b, r);
        if (rc >= 0) {
          // Notes the command in the filter, which BuildHeader hands on to pjl_IsRecordWritten in
          // its main pass over the same records. At most 127 characters and the NUL are copied.
          lstrcpynW(filter->lastCommand, r->command.s, 128);
          filter->remembered = 1;
          const int le = tarnpjl::AppendLineEnd(b->out);
          if (le < 0) rc = le;
        }
      }
    }
    // The record is released before the result is looked at, so a failed write does not leak it.
    // The write's error is reported ahead of one from the release.
    const int freed = FreeCommandRecord(r);
    if (rc < 0) return rc;
    if (freed < 0) return freed;
    if (found) break;
  }
  const int rc = pjl_AppendAnsi("@PJL SET STRINGCODESET=UTF8\n", b->out);
  return rc < 0 ? rc : 0;
}

// Writes what a marker record stands for, in fixed order: booklet placeholder, attribute group,
// fax destinations. Each part ends its own lines, which is why BuildHeader adds no line end after
// this call.
int WriteMarker(Build* b) {
  PjlJobContext* c = b->context;
  PjlJobContext alone = *c;  // the booklet settings are read from the job settings alone
  alone.printerData = nullptr;
  if (Setting(&alone, 321, 3) == 2 && (b->w0 & kPjlFeatureBooklet) && Setting(&alone, 446, 8) == 1) {
    // Feature bit 45 decides which setting is the switch: 465, which must be 2, or 1328, which
    // must be 1.
    const bool bookletSwitch = utl_TestFeatureBit(&b->features, FeatureBit(45)) ? Setting(&alone, 465, 8) == 2
                                                                               : Setting(&alone, 1328, 5) == 1;
    if (bookletSwitch) {
      const std::size_t at = b->out->length;
      const int n = tarnpjl::WriteBookletPlaceholder(b);
      if (n < 0) return n;
      if (n > 0) {
        // The offset is recorded only while the value is still unknown. Once bookletValue is above
        // 0, 0 is stored and nothing is filled in later.
        c->bookletOffset = c->bookletValue > 0 ? 0 : static_cast<std::uint32_t>(at);
        const int le = tarnpjl::AppendLineEnd(b->out);
        if (le < 0) return le;
      }
    }
  }
  if (c->attributeGroup) {
    const int n = tarnpjl::WriteQjclGroup(b);
    if (n < 0) return n;
  }
  bool fax = b->modelKind == 2;
  // On kind 4 the settings are read with their error codes, so a failed read ends the header and
  // does not pass for a job without fax. Destinations are written when 334 is 5 and 4125 is not 0.
  if (b->modelKind == 4) {
    std::uint16_t jobType = 0;
    std::uint32_t faxOption = 0;
    int rc = pjl_GetSetting(334, c, 3, &jobType);
    if (rc < 0) return rc;
    rc = pjl_GetSetting(4125, c, 5, &faxOption);
    if (rc < 0) return rc;
    fax = jobType == 5 && faxOption != 0;
  }
  if (fax) {
    const int n = tarnpjl::WriteFaxDestinations(b);
    if (n < 0) return n;
  }
  return 0;
}

// Writes the parts in order: UEL, the job mode line in UTF-8 mode, the comment lines, up to two
// placeholder lines, then the command records by position. Any negative result ends it at once,
// with the text so far left in the output. The result is the length of the whole header.
int BuildHeader(Build* b) {
  PjlJobContext* c = b->context;
  std::uint16_t platform = 0;
  // The mode is chosen before any text is written, since all that follows goes out in that one
  // encoding.
  if (utl_GetPlatformCode(&platform) == 1 && platform != 257) pjl_SetUtf8Mode();
  const bool utf8 = pjl_GetEncodingMode() == 1;

  PjlRecordFilter filter;
  if (Setting(c, 336, 3) == 1) filter.options |= 1u;

  int rc = pjl_WriteUel(b->out);
  if (rc < 0) return rc;
  if (utf8) {
    rc = WriteJobModeLine(b, &filter);
    if (rc < 0) return rc;
  }
  rc = WriteCommentLines(b);
  if (rc < 0) return rc;

  PjlJobContext alone = *c;  // settings read from the job settings alone
  alone.printerData = nullptr;
  // The line is written only when the model has feature bit 55, setting 16 is not 1 and setting
  // 1365 is not 0. If any of these fails, the offset in the context stays as the caller set it.
  if (utl_TestFeatureBit(&b->features, FeatureBit(55)) && static_cast<std::int16_t>(Setting(&alone, 16, 2)) != 1 &&
      Setting(&alone, 1365, 5) != 0) {
    rc = WritePlaceholderLine(b, tarnpjl::kSide2StartLine, c->side2StartValue, &c->side2StartOffset);
    if (rc < 0) return rc;
  }
  // Besides the model's two feature bits and setting 4359, this needs 18 at 1 and 12 other than 1.
  // Setting 1344 blocks it only together with 4123 or 4099: with 1344 on and both of those 0 the
  // line is still written.
  if ((b->w0 & kPjlFeatureHcpn) && utl_TestFeatureBit(&b->features, FeatureBit(62)) && Setting(c, 4359, 8) != 0 &&
      (Setting(&alone, 1344, 5) == 0 || (Setting(c, 4123, 5) == 0 && Setting(c, 4099, 5) == 0)) &&
      static_cast<std::int16_t>(Setting(&alone, 18, 2)) == 1 && static_cast<std::int16_t>(Setting(&alone, 12, 2)) != 1) {
    rc = WritePlaceholderLine(b, tarnpjl::kHcpnLine, c->hcpnValue, &c->hcpnOffset);
    if (rc < 0) return rc;
  }

  // Positions count from 1, and the first one not found ends the pass. The order of the records in
  // the model is the order of the lines in the header.
  for (WORD pos = 1;; ++pos) {
    DddPjlCommandRecord* r = nullptr;
    const int loaded = LoadCommandRecord(b->model, pos, &r);
    if (loaded < 0) return loaded;
    if (loaded == 0) break;
    rc = 0;
    if (!pjl_IsRecordWritten(r, c, &filter, b->w0)) {
      rc = pjl_RecordConditionsHold(r, c, &b->model->primary);
      if (rc == 1) {
        if (pjl_IsMarkerRecord(r)) {
          rc = WriteMarker(b);
        } else {
          rc = WriteCommandRecord(b, r);
          // A record that wrote nothing returns 0 and gets no line end, so records left out do not
          // show up as blank lines.
          if (rc > 0) {
            const int le = tarnpjl::AppendLineEnd(b->out);
            if (le < 0) rc = le;
          }
        }
      }
    }
    const int freed = FreeCommandRecord(r);
    if (rc < 0) return rc;
    if (freed < 0) return freed;
  }
  return static_cast<int>(b->out->length);
}

std::uint32_t FeatureWord0(DddContext* model) { return ddd_GetSectionValue(&model->primary, tarnmodel::kSectionFeatureWord0, 4, 0); }
bool IsJobAttrForm(DddContext* model) { return (FeatureWord0(model) & kPjlFeatureJobAttr) != 0; }
const char* EojText(DddContext* model) { return IsJobAttrForm(model) ? "@PJL EOJ" : "@EOJO"; }

}  // namespace

// True when the driver writes the collated copies itself, in which case RecordValue tells the
// printer to print one. It needs more than one copy, the model's feature bit and collation
// switched on. The options below then decide.
bool pjl_DriverCollatesCopies(const ModelFeatureBits* features, void* devmode, void* printerData) {
  namespace fid = tarncore::fid;
  if (features == nullptr || devmode == nullptr) return false;
  auto plain = [&](std::uint16_t id, std::uint16_t type) { return fid_GetValueOfType(devmode, printerData, id, type); };
  auto effective = [&](std::uint16_t id) { return fid_GetEffectiveInt(devmode, printerData, id); };
  const auto copies = static_cast<std::uint16_t>(effective(fid::kCopies));
  if (copies <= 1) return false;
  if ((features->words[0] & kPjlFeatureDriverCollates) == 0) return false;
  if (static_cast<std::int16_t>(plain(fid::kCollate, tarndm::kTypeShort)) != 1) return false;
  bool optionA = static_cast<std::uint32_t>(plain(fid::kCollateOptionA, tarndm::kTypeInt32)) != 0;
  const bool optionB = static_cast<std::uint32_t>(plain(fid::kCollateOptionB, tarndm::kTypeInt32)) != 0;
  const bool optionC = static_cast<std::uint32_t>(effective(fid::kCollateOptionC)) != 0;
  const auto jobType = static_cast<std::uint16_t>(effective(fid::kJobType));
  const bool printerCollatesType = jobType == 1 || jobType == 2 || jobType == 7 || jobType == 8;
  // On models with this feature, job types other than 1, 2, 7 and 8 take option A from the setting
  // by job type: 1 there clears it, any other value sets it.
  if (utl_TestFeatureBit(features, kPjlFeatureCollateByJobType) && !printerCollatesType)
    optionA = static_cast<std::uint8_t>(plain(fid::kCollateByJobType, tarndm::kTypeByte)) != 1;
  // With option C off the driver collates. With it on, the driver collates only when A and B are
  // both off. For job type 3 on a model with the feature, C on, B off and the setting by job type
  // at 1, A is cleared and the answer is true.
  return !optionC || (!optionA && !optionB);
}

// Tells the state of a text setting without writing it: 101 empty, 102 with text, 103 another
// type. Negative codes mean it could not be read, and those are what RecordValue looks for.
int pjl_ProbeTextSetting(std::uint16_t id, const PjlJobContext* context) {
  if (context == nullptr) return kPjlErrRead;
  tarncore::FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  const std::uint16_t rc = fid_GetValue(id, context->settings, context->printerData, &type, &size, &h);
  if (rc == tarndm::kDmaNoRange) return kPjlErrUnavailable;
  if (rc != tarndm::kDmaOk) return kPjlErrRead;
  if (type != 6) return 103;
  // One character is enough to tell an empty text from one that is not.
  return tarnpjl::CopyUnaligned(h.Pointer(), 1).empty() ? 101 : 102;
}

int pjl_FaxDestinationAllowance(DddContext* model) {
  if (model == nullptr) return kPjlErrModelSize;
  const auto s24 = static_cast<std::uint16_t>(ddd_GetSectionValue(&model->primary, 24, 2, 0));
  const auto s25 = static_cast<std::uint16_t>(ddd_GetSectionValue(&model->primary, 25, 2, 0));
  // Both numbers must be there. A 0 in either means the model gives no size, which is an error and
  // not an allowance of 0.
  if (s24 == 0 || s25 == 0) return kPjlErrModelSize;
  return s24 * s25 + (IsJobAttrForm(model) ? 40 : 21);
}

// An upper bound for one header: the model's own figure, a fixed part and an allowance for each
// optional line the model may write. pjl_BuildHeaderSet uses it as the distance between headers,
// so a longer or new line in the header needs its share here.
int pjl_HeaderBufferSize(DddContext* model) {
  if (model == nullptr) return kPjlErrModelSize;
  const auto s2 = static_cast<std::int32_t>(ddd_GetSectionValue(&model->primary, 2, 4, 0));
  if (s2 <= 0) return kPjlErrModelSize;
  const std::uint32_t w = FeatureWord0(model);
  const bool j = (w & kPjlFeatureJobAttr) != 0;
  // Summed in 64 bits and compared with the 32-bit limit at the end. A model figure of 4096 with
  // no optional features, on a kind without fax, gives 4096 + 10603 + 47 = 14746.
  std::int64_t bound = static_cast<std::int64_t>(s2) + 10603;
  if (j) bound += 20;
  if (w & kPjlFeatureBooklet) bound += j ? 41 : 23;
  if (w & kPjlFeatureNupAttr) bound += j ? 37 : 18;
  if (w & kPjlFeatureHostAddress) bound += j ? 67 : 48;
  if (w & kPjlFeatureHostName) bound += j ? 66 : 47;
  bound += j ? 66 : 47;
  const int kind = utl_GetModelKind(&model->primary);
  if (kind == 2 || kind == 4) {
    const int fax = pjl_FaxDestinationAllowance(model);
    if (fax < 0) return fax;
    bound += fax;
  }
  if (bound > 0x7FFFFFFF) return kPjlErrModelSize;
  return static_cast<int>(bound);
}

int pjl_BuildJobHeader(DddContext* model, PjlJobContext* context, char* output, std::size_t capacity) {
  if (output == nullptr || capacity == 0) return kPjlErrNoOutput;
  // The output is made an empty text before the other arguments are checked, so a caller that gets
  // kPjlErrRead does not find old bytes there.
  output[0] = 0;
  if (model == nullptr || context == nullptr) return kPjlErrRead;
  PjlOutput out{output, capacity, 0};
  Build b;
  b.model = model;
  b.context = context;
  b.out = &out;
  utl_GetModelFeatureBits(&model->primary, &b.features);
  b.w0 = FeatureWord0(model);
  b.jobattr = (b.w0 & kPjlFeatureJobAttr) != 0;
  b.modelKind = utl_GetModelKind(&model->primary);
  const int rc = BuildHeader(&b);
  // Called after success and failure alike, before the result is looked at.
  tarnpjl::ReleaseQjcl(&b);
  // The file is deleted only after the header was built. After a failure it stays, so its text is
  // still there for another try.
  if (rc >= 0 && !b.readFile.empty()) DeleteFileW(b.readFile.c_str());
  return rc;
}

// The two sizes differ by 3, as do the closing texts: "@PJL EOJ" has 8 characters and "@EOJO" has
// 5.
int pjl_TrailerSize(DddContext* model) { return IsJobAttrForm(model) ? 23 : 20; }

int pjl_BuildTrailer(DddContext* model, char* output, std::size_t capacity) {
  PjlOutput out{output, capacity, 0};
  if (output == nullptr) return kPjlErrNoOutput;
  int rc = pjl_WriteUel(&out);
  if (rc >= 0) rc = pjl_AppendAnsi(EojText(model), &out);
  if (rc >= 0) rc = tarnpjl::AppendLineEnd(&out);
  return rc < 0 ? rc : static_cast<int>(out.length);
}

int pjl_UelSize() { return 14; }

int pjl_BuildUel(char* output, std::size_t capacity) {
  PjlOutput out{output, capacity, 0};
  return pjl_WriteUel(&out);
}

// Text, line end and 5 bytes to spare: 8 + 1 + 5 = 14 for "@PJL EOJ" and 5 + 1 + 5 = 11 for
// "@EOJO".
int pjl_EojLineSize(DddContext* model) { return static_cast<int>(std::strlen(EojText(model))) + 1 + 5; }

int pjl_BuildEojLine(DddContext* model, char* output, std::size_t capacity) {
  PjlOutput out{output, capacity, 0};
  if (output == nullptr) return kPjlErrNoOutput;
  int rc = pjl_AppendAnsi(EojText(model), &out);
  if (rc >= 0) rc = tarnpjl::AppendLineEnd(&out);
  return rc < 0 ? rc : static_cast<int>(out.length);
}

// --- header set -------------------------------------------------------------------------
namespace {
void Put32(std::uint8_t* p, std::uint32_t v) { tarnplat::PutLe32(p, v); }
std::uint32_t Get32(const std::uint8_t* p) { return tarnplat::GetLe32(p); }

// The graphics driver writes at the offsets a set names, so each one must
// be 0 (no placeholder) or hold its whole placeholder inside the header.
bool LineFits(std::uint32_t offset, const tarnpjl::PlaceholderLine& line, std::uint32_t length) {
  // Added in 64 bits, so an offset close to the 32-bit limit cannot wrap round and seem to fit.
  return offset == 0 || static_cast<std::uint64_t>(offset) + tarnpjl::Width(line) <= length;
}

// The booklet placeholder: a whole line of blanks, as wide as one command set writes it.
bool BookletFits(std::uint32_t offset, const char* text, std::uint32_t length) {
  if (offset == 0) return true;
  // The placeholder must begin a line. Offset 0 has returned above, so there is always a byte in
  // front to look at.
  if (offset >= length || text[offset - 1] != '\n') return false;
  std::uint32_t end = offset;
  while (end < length && text[end] == ' ') ++end;
  const std::uint32_t width = end - offset;
  return (width == tarnpjl::kBookletBlanksPlain || width == tarnpjl::kBookletBlanksQuoted) && end < length &&
         text[end] == '\n';
}
}  // namespace

// Room for a set: 24 bytes for six head words, then for each copy one block of `stride` bytes and
// 12 bytes for its three offsets. Two copies with a stride of 100 need 24 + 2 * 112 = 248. The
// result 0 means the numbers cannot make a set.
std::size_t pjl_HeaderSetSize(std::uint32_t n, std::uint32_t stride) {
  if (n == 0 || stride < 8) return 0;
  const std::uint64_t size = 24 + static_cast<std::uint64_t>(n) * (static_cast<std::uint64_t>(stride) + 12);
  if (size > 0x7FFFFFFF) return 0;
  return static_cast<std::size_t>(size);
}

int pjl_BuildHeaderSet(DddContext* model, const PjlJobContext* base, std::uint32_t copies,
                       const char (*jobIds)[64], bool perRecipient, const std::uint8_t* faxBlock,
                       std::uint8_t* set, std::size_t setBytes) {
  if (set == nullptr) return kPjlErrNoOutput;
  if (model == nullptr || base == nullptr || copies == 0) return kPjlErrRead;
  const int stride = pjl_HeaderBufferSize(model);
  if (stride < 0) return stride;
  const std::size_t total = pjl_HeaderSetSize(copies, static_cast<std::uint32_t>(stride));
  if (total == 0 || total > setBytes) return kPjlErrNoRoom;
  std::memset(set, 0, total);
  const std::uint32_t b = static_cast<std::uint32_t>(stride);
  // Where the offset tables start, right behind the last block. The check of the total above keeps
  // it within 32 bits.
  const std::uint32_t a = 24 + copies * b;
  // The head: number of copies, stride, start of the blocks, then the starts of the booklet,
  // side-2 and HCPN tables. Two copies with a stride of 100 put these at 224, 232 and 240. All
  // numbers are little-endian.
  Put32(set + 0, copies);
  Put32(set + 4, b);
  Put32(set + 8, 24);
  Put32(set + 12, a);
  Put32(set + 16, a + 4 * copies);
  Put32(set + 20, a + 8 * copies);
  for (std::uint32_t i = 0; i < copies; ++i) {
    // A fresh copy for each header, because building one writes its offsets into the context. The
    // caller's context stays as it was, and no offset carries over to the next header.
    PjlJobContext ctx = *base;
    ctx.bookletOffset = ctx.side2StartOffset = ctx.hcpnOffset = 0;
    // The values are not known yet. A bookletValue of 0 is also what makes WriteMarker record the
    // offset of the booklet placeholder.
    ctx.bookletValue = ctx.hcpnValue = ctx.side2StartValue = 0;
    ctx.attributeGroup = 1;
    if (jobIds != nullptr) {
      std::memcpy(ctx.monitorJobId, jobIds[i], 64);
      ctx.monitorJobId[63] = 0;
    }
    // Lives for one pass of the loop, like the context that points to it, so it must not be kept
    // beyond the build below.
    PjlFaxRange range;
    if (perRecipient) {
      // Header i names recipient i alone, so `copies` is the number of recipients in this case.
      range.first = range.last = static_cast<std::uint16_t>(i);
      range.block = faxBlock;
      ctx.faxRange = &range;
    }
    std::uint8_t* block = set + 24 + static_cast<std::size_t>(i) * b;
    // The block holds the length word, the header and its NUL.
    const int n = pjl_BuildJobHeader(model, &ctx, reinterpret_cast<char*>(block + 4), b - 4);
    if (n < 0) {
      // One failed header spoils the whole set. It is cleared so that pjl_HeaderSetEntry finds a
      // count of 0 and refuses it.
      std::memset(set, 0, total);
      return n;
    }
    Put32(block, static_cast<std::uint32_t>(n));
    Put32(set + a + 4 * i, ctx.bookletOffset);
    Put32(set + a + 4 * copies + 4 * i, ctx.side2StartOffset);
    Put32(set + a + 8 * copies + 4 * i, ctx.hcpnOffset);
  }
  return static_cast<int>(total);
}

bool pjl_HeaderSetEntry(const std::uint8_t* set, std::size_t setBytes, std::uint32_t i, PjlHeaderView* out) {
  if (set == nullptr || out == nullptr || setBytes < 24) return false;
  const std::uint32_t n = Get32(set);
  const std::uint32_t b = Get32(set + 4);
  const std::size_t total = pjl_HeaderSetSize(n, b);
  // The set's own numbers are checked against the real buffer before any place in it is worked out
  // from them.
  if (total == 0 || total > setBytes || i >= n) return false;
  const std::uint8_t* block = set + 24 + static_cast<std::size_t>(i) * b;
  const std::uint32_t length = Get32(block);
  // A block holds 4 bytes of length, the text and its NUL, so the text has at most b - 5 bytes: 95
  // for a stride of 100. The size check above refuses strides below 8, which keeps the subtraction
  // from wrapping.
  if (length > b - 5 || block[4 + length] != 0) return false;
  const std::size_t a = 24 + static_cast<std::size_t>(n) * b;
  const auto* text = reinterpret_cast<const char*>(block + 4);
  // The offsets count from the first byte of the text, not from the block or the set.
  const std::uint32_t booklet = Get32(set + a + 4 * i);
  const std::uint32_t side2Start = Get32(set + a + 4 * n + 4 * i);
  const std::uint32_t hcpn = Get32(set + a + 8 * n + 4 * i);
  if (!BookletFits(booklet, text, length) || !LineFits(side2Start, tarnpjl::kSide2StartLine, length) ||
      !LineFits(hcpn, tarnpjl::kHcpnLine, length))
    return false;
  // The view is filled only after every check has passed. Its text points into the set and is
  // valid as long as the set is.
  out->text = text;
  out->length = length;
  out->bookletOffset = booklet;
  out->side2StartOffset = side2Start;
  out->hcpnOffset = hcpn;
  return true;
}

// --- placeholders filled in later -----------------------------------------------------------
namespace tarnpjl {
std::string PlaceholderLineText(const PlaceholderLine& line, unsigned value) {
  char text[64];
  // The number is right-aligned with blanks to a fixed width, so a line written with 0 and the
  // same line with its final value are equally long, provided the value has no more than
  // kPlaceholderDigits digits.
  std::snprintf(text, sizeof text, "%s%*u%s", line.lead, kPlaceholderDigits, value, line.tail);
  return text;
}
}  // namespace tarnpjl

int pjl_PatchPlaceholder(PjlPlaceholder which, bool jobattr, std::uint16_t value, char* header,
                         std::uint32_t length, std::uint32_t offset) {
  if (header == nullptr) return kPjlErrNoOutput;
  // No placeholder was written, so there is nothing to fill in. This is not an error.
  if (offset == 0) return 0;
  if (offset >= length) return kPjlErrNoRoom;
  std::string text;
  std::size_t room = 0;
  switch (which) {
    case PjlPlaceholder::kBookletSides:
      // The room for the booklet text is the run of blanks found at the offset, counted in the
      // loop below, since the two command sets leave different widths.
      text = tarnpjl::BookletText(jobattr, value);
      while (offset + room < length && header[offset + room] == ' ') ++room;
      break;
    case PjlPlaceholder::kSide2Start:
      text = tarnpjl::PlaceholderLineText(tarnpjl::kSide2StartLine, value);
      // The width of the line, or what is left of the header when that is less.
      room = std::min<std::uint64_t>(tarnpjl::Width(tarnpjl::kSide2StartLine), length - offset);
      break;
    case PjlPlaceholder::kTotalPages:
      text = tarnpjl::PlaceholderLineText(tarnpjl::kHcpnLine, value);
      room = std::min<std::uint64_t>(tarnpjl::Width(tarnpjl::kHcpnLine), length - offset);
      break;
  }
  // Converted as the header's own text is; the NUL behind it is not copied.
  std::string converted(room + 1, '\0');
  // The text goes through a buffer of its own with the room as its limit, so one that does not fit
  // is refused before the header is touched.
  PjlOutput out{converted.data(), converted.size(), 0};
  const int n = pjl_AppendAnsi(text.c_str(), &out);
  if (n < 0) return n;
  // Only the bytes of the text are replaced. The header keeps its length, and the offsets of its
  // other placeholders stay right.
  std::memcpy(header + offset, converted.data(), static_cast<std::size_t>(n));
  return n;
}

// The texts are constants that the caller must not free. A result without a row, such as 0 or a
// length, gives null, so callers have to check.
const char* pjl_ErrorMeaning(int result) {
  struct Row {
    int result;
    const char* meaning;
  };
  static constexpr Row kMeanings[] = {
      {kPjlErrShortList, "a value list of the model database cannot be read"},
      {kPjlErrRecord, "a command record of the model database cannot be read"},
      {kPjlErrNoCommand, "a command record of the model database has no command"},
      {kPjlErrNoValue, "a command record of the model database names no value"},
      {kPjlErrModelSize, "the model database gives no size for the header"},
      {kPjlErrComparison, "a command record of the model database has an unknown comparison"},
      {kPjlErrValueType, "a setting's value cannot be compared or written"},
      {kPjlErrBoolCompare, "a command record of the model database orders a flag or a text"},
      {kPjlErrRead, "a setting cannot be read"},
      {kPjlErrWriterType, "a command record of the model database has an unknown value type"},
      {kPjlErrSize, "a setting's value does not fit its type"},
      {kPjlErrNoOutput, "there is no room for it"},
      {kPjlErrNegative, "a length is negative"},
      {kPjlErrNoRoom, "it is longer than the room the model database gives it"},
      {kPjlErrConvert, "a text cannot be converted to the printer's code page"},
      {kPjlErrUnavailable, "a setting it needs is not available"},
      {kPjlErrTypeMismatch, "a condition's type differs from its setting's"},
      {kPjlErrFaxArgs, "the fax destinations are missing"},
      {kPjlErrConnector, "a command record of the model database has an unknown connector"},
      {kPjlErrAttribute,
       "the job-attribute library (the model's driver file 3) gave no text for an attribute the job needs: it "
       "cannot be loaded, lacks the entry, or answered failure"},
      {kPjlErrNotFound, "something it names is not there (the job mode, the paper, a fax destination)"},
      {kPjlErrJobNameMode, "the job-name setting (335) is neither 0 nor 1"},
  };
  for (const Row& row : kMeanings)
    if (row.result == result) return row.meaning;
  return nullptr;
}
