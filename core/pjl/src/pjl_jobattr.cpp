// The marker record's blocks: the booklet placeholder, the job-control
// attribute group (texts from the job-attribute library, fax options, a fax
// job text file) and one fax destination line per recipient.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/winnls.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winstr.h"
#include "pjl_internal.h"

using tarnpjl::AnsiText;
using tarnpjl::Build;
using tarnpjl::Setting;
using tarnpjl::SettingText;

namespace {

constexpr std::size_t kMaxFaxTextBytes = 9600;

// --- job-attribute library -----------------------------------------------------------
using NupFn = BOOL (*)(WORD, char*, WORD*, DWORD*);
using HostAddressFn = BOOL (*)(char*, WORD*, DWORD*);
using HostNameFn = BOOL (*)(DWORD, char*, WORD*, DWORD, DWORD*);
using OwnerFromUserHostFn = BOOL (*)(WORD, WORD, WORD, char*, WORD*, DWORD*);
using OwnerFromInputFn = BOOL (*)(WORD, const char*, WORD, WORD, char*, WORD*, DWORD*);

// Loads the library on the first call and keeps the handle in the build, so later attributes share
// one load until ReleaseQjcl. A failure isn't remembered: b->qjcl stays null and the next
// attribute tries again.
HMODULE QjclModule(Build* b) {
  if (b->qjcl != nullptr) return b->qjcl;
  WCHAR* file = nullptr;
  if (ddd_GetDriverFileName(&b->model->primary, 3, &file) != kDddOk || file == nullptr) return nullptr;
  WCHAR dir[MAX_PATH + 1] = {};
  std::u16string path;
  // The name is copied into path before its buffer is freed. If the module directory can't be
  // read, path stays empty and the check below gives up, so a bare file name is not passed to
  // LoadLibraryW.
  if (utl_GetModuleDirectory(dir, sizeof dir)) path = std::u16string(dir) + file;
  ddd_FreeBuffer(file);
  if (path.empty() || path.size() >= MAX_PATH) return nullptr;
  b->qjcl = LoadLibraryW(path.c_str());
  return b->qjcl;
}

// A library that does not load and an export that is not found both give null, so callers have one
// case to test. Fn must match the export's real signature, since the cast checks nothing.
template <typename Fn>
Fn QjclEntry(Build* b, const char* name) {
  HMODULE m = QjclModule(b);
  return m ? reinterpret_cast<Fn>(GetProcAddress(m, name)) : nullptr;
}

// Wraps a library answer: cleaned, and in the quoted command set behind
// the JOBATTR keyword.
int WriteAttributeText(Build* b, char* answer, std::size_t size) {
  // The last byte is forced to NUL before the text is scanned, so an answer that fills its buffer
  // still ends inside it. This is why callers pass the full array size and not the length the
  // library reports.
  answer[size - 1] = 0;
  pjl_CleanAnsiValue(answer);
  if (answer[0] == 0) return 0;
  // The length is noted before the first piece, so that a failure in a later piece can take back
  // the whole attribute. WriteQjclGroup carries on after some host address errors, and half an
  // attribute must not stay in the header then.
  const std::size_t mark = b->out->length;
  int total = 0;
  int rc = 0;
  // The comma operator puts the call and the addition under the same if. Failed pieces add nothing
  // to total, and once rc is negative the remaining pieces are skipped.
  if (b->jobattr) rc = pjl_AppendAnsi("@PJL SET JOBATTR=\"", b->out), total += rc > 0 ? rc : 0;
  if (rc >= 0) rc = pjl_AppendAnsi(answer, b->out), total += rc > 0 ? rc : 0;
  if (rc >= 0 && b->jobattr) rc = pjl_AppendAnsi("\"", b->out), total += rc > 0 ? rc : 0;
  if (rc < 0) {
    // Resetting the length alone is not enough: the NUL has to move back too, so that the buffer
    // still reads as a string ending at its length.
    b->out->length = mark;
    b->out->base[mark] = 0;
    return rc;
  }
  return total;
}

// Ends a line that was really written. Zero (nothing to write) and negative codes pass through
// unchanged, so a skipped attribute leaves no blank line; otherwise the result counts the line end
// as well.
int LineEndIf(Build* b, int written) {
  if (written <= 0) return written;
  const int le = tarnpjl::AppendLineEnd(b->out);
  return le < 0 ? le : written + le;
}

bool IsMailbox(Build* b) { return pjl_IsMailboxJob(&b->features, b->context->settings, b->context->printerData); }

// Picks a library code from three settings and writes the answer. Setting 321 is looked at first;
// if it yields no code, setting 295 decides, and if that has no match either, nothing is written
// and the library is not called.
int WriteNupAttr(Build* b) {
  const PjlJobContext* c = b->context;
  const auto s296 = static_cast<std::uint16_t>(Setting(c, 296, 3));
  const auto s321 = static_cast<std::uint16_t>(Setting(c, 321, 3));
  int code = -1;
  if (s321 == 2 && !IsMailbox(b)) {
    code = 1;
  } else if (s321 == 1) {
    static constexpr std::uint16_t from[] = {258, 259, 260, 514, 771, 1028};
    static constexpr int to[] = {7, 13, 8, 8, 10, 11};
    // With 321 at 1, a 296 value of 514 gives code 8. A value that is not in the table leaves code
    // at -1, so the choice falls through to setting 295 below.
    for (int i = 0; i < 6; ++i)
      if (from[i] == s296) code = to[i];
  }
  if (code < 0) {
    const auto s295 = static_cast<std::uint16_t>(Setting(c, 295, 3));
    static constexpr std::uint16_t from[] = {1, 2, 4, 8, 16, 32};
    static constexpr int to[] = {0, 1, 2, 4, 6, 12};
    // Both arrays are read by the same index and must stay in step: a 295 value of 4 is at index 2
    // and gives code 2, while 16 is at index 4 and gives 6.
    for (int i = 0; i < 6; ++i)
      if (from[i] == s295) code = to[i];
  }
  if (code < 0) return 0;
  auto fn = QjclEntry<NupFn>(b, "DHGetQJCLStringOfNup");
  char answer[18] = {};
  WORD size = sizeof answer;
  DWORD value = 0;
  if (fn == nullptr || !fn(static_cast<WORD>(code), answer, &size, &value)) return kPjlErrAttribute;
  return WriteAttributeText(b, answer, sizeof answer);
}

// Shared by the host address and host name writers, so both are left out under the same condition.
// Setting 5203 at 1 overrides 1333 and keeps them in.
bool HostAttributesHidden(Build* b) { return Setting(b->context, 5203, 5) != 1 && Setting(b->context, 1333, 5) == 1; }

int WriteHostAddressAttr(Build* b) {
  if (HostAttributesHidden(b)) return 0;
  auto fn = QjclEntry<HostAddressFn>(b, "DHGetQJCLStringOfHostAddress");
  char answer[48] = {};
  WORD size = sizeof answer;
  DWORD value = 0;
  if (fn == nullptr || !fn(answer, &size, &value)) return kPjlErrAttribute;
  return WriteAttributeText(b, answer, sizeof answer);
}

int WriteHostNameAttr(Build* b) {
  if (HostAttributesHidden(b)) return 0;
  auto fn = QjclEntry<HostNameFn>(b, "DHGetQJCLStringOfHostNameEx");
  char answer[47] = {};
  WORD size = sizeof answer;
  DWORD value = 0;
  if (fn == nullptr || !fn(32, answer, &size, 0, &value)) return kPjlErrAttribute;
  return WriteAttributeText(b, answer, sizeof answer);
}

// Turns the tray settings into the library's code in two steps: first choose which of two settings
// names the source, then map it. Sources without a case of their own become 11.
WORD OwnerTrayCode(Build* b) {
  const PjlJobContext* c = b->context;
  const auto a = static_cast<std::uint16_t>(Setting(c, 265, 3));
  const auto s13 = static_cast<std::uint16_t>(Setting(c, 13, 2));
  std::uint16_t source;
  if (b->w0 & kPjlFeatureOwnerTray)
    source = s13 == 15 ? a : s13;
  else
    source = a == 258 ? s13 : a;
  // These two sources are split further by setting 388: 3 gives 9, the values 1, 2, 7 and 8 give
  // 10, and the rest, including an unreadable setting that reads as 0, give 8.
  if (source == 4 || source == 260) {
    const auto s388 = Setting(c, 388, 3);
    if (s388 == 3) return 9;
    if (s388 == 1 || s388 == 2 || s388 == 7 || s388 == 8) return 10;
    return 8;
  }
  switch (source) {
    case 7: return 0;
    case 1: return 1;
    case 3: return 2;
    case 265: return 3;
    case 266: return 4;
    case 267: return 5;
    case 2: return 6;
    case 257: return 7;
    default: return 11;
  }
}

// Works in three stages: read the mode and a possible override, derive the kind, sheet and tray
// arguments, then choose the library call. It writes nothing unless setting 5203 is 1.
int WriteJobOwnerAttr(Build* b) {
  const PjlJobContext* c = b->context;
  if (Setting(c, 5203, 5) != 1) return 0;
  // A nonzero value here switches the mode, the override switch and the owner text to a second set
  // of setting ids. The three choices on m must agree, or the mode of one set would be combined
  // with the text of the other.
  const auto m = static_cast<std::uint8_t>(Setting(c, 5163, 8));
  const auto mode = static_cast<std::uint16_t>(Setting(c, m != 0 ? 5178 : 5127, 3));
  std::string overrideOwner;
  bool haveOverride = false;
  // The override needs both the model's feature bit and the job's switch. Once set, it wins over
  // the mode when the library call is chosen, and its text is either a fixed name or setting 5174.
  if ((b->w0 & kPjlFeatureOwnerOverride) && Setting(c, m != 0 ? 5165 : 5164, 8) == 1) {
    haveOverride = true;
    overrideOwner =
        Setting(c, 5183, 8) == 1 ? std::string("UnknownUser") : AnsiText(SettingText(c, 5174).c_str());
  }
  WORD kind = 0, sheet = 0, tray = 0;
  // For models with either feature bit, sheet and tray stay 0 and the mode does not affect the
  // kind. For the others the mode must map to kind 3 or 4; mode 2 or one above 7 ends here with
  // nothing written, even with an override.
  if (b->w0 & (kPjlFeatureNupAttr | kPjlFeatureHostAddress)) {
    kind = (b->w0 & kPjlFeatureHostName) ? 5 : 1;
  } else {
    sheet = static_cast<WORD>(Setting(c, 295, 3));
    const auto s321 = Setting(c, 321, 3);
    // Only a sheet value of 1 is replaced: setting 321 at 1 makes it 100, and at 2 makes it 2
    // unless this is a mailbox job. A sheet value of 4 is passed on as 4.
    if (sheet == 1 && s321 == 1)
      sheet = 100;
    else if (sheet == 1 && s321 == 2 && !IsMailbox(b))
      sheet = 2;
    tray = OwnerTrayCode(b);
    if (mode == 0 || mode == 1 || mode == 5 || mode == 7)
      kind = 3;
    else if (mode == 3 || mode == 4 || mode == 6)
      kind = 4;
    else
      return 0;
  }
  char answer[47] = {};
  WORD size = sizeof answer;
  DWORD value = 0;
  BOOL ok;
  if (haveOverride) {
    auto fn = QjclEntry<OwnerFromInputFn>(b, "DHGetQJCLStringOfJobOwnerFromInputA");
    ok = fn != nullptr && fn(kind, overrideOwner.c_str(), sheet, tray, answer, &size, &value);
  } else if (mode == 0 || mode == 3) {
    auto fn = QjclEntry<OwnerFromUserHostFn>(b, "DHGetQJCLStringOfJobOwnerStringFromUserHostName");
    ok = fn != nullptr && fn(kind, sheet, tray, answer, &size, &value);
  } else if (mode == 1 || (mode >= 4 && mode <= 7)) {
    const std::string owner = AnsiText(SettingText(c, m != 0 ? 5150 : 5121).c_str());
    auto fn = QjclEntry<OwnerFromInputFn>(b, "DHGetQJCLStringOfJobOwnerFromInputA");
    ok = fn != nullptr && fn(kind, owner.c_str(), sheet, tray, answer, &size, &value);
  } else {
    return 0;
  }
  if (!ok) return kPjlErrAttribute;
  return WriteAttributeText(b, answer, sizeof answer);
}

bool FaxLinesOn(Build* b) { return Setting(b->context, 334, 3) == 5 && Setting(b->context, 4125, 5) == 1; }

// Writes one of four option lines, chosen by an index that WriteQjclGroup runs from 0 to 3. It
// returns 0 when fax lines are off, so LineEndIf adds nothing.
int WriteFaxOptionLine(Build* b, int which) {
  if (!FaxLinesOn(b)) return 0;
  const PjlJobContext* c = b->context;
  const auto s1803 = Setting(c, 1803, 3);
  std::string line;
  switch (which) {
    case 0:
      line = std::string("@PJL SET RESOLUTION=") + (s1803 == 2 ? "400" : s1803 == 3 ? "600" : "200");
      break;
    case 1: {
      static const char* words[] = {"NORMAL", "FINE", "SUPERFINE", "ULTRAFINE"};
      // The value is unsigned, so this one comparison keeps the index within the four words. A
      // value of 2 gives SUPERFINE, and 4 or more falls back to NORMAL.
      line = std::string("@PJL SET JOBATTR=\"@FARE=") + (s1803 <= 3 ? words[s1803] : "NORMAL") + "\"";
      break;
    }
    case 2: {
      const auto v = Setting(c, 1860, 3);
      line = std::string("@PJL SET JOBATTR=\"@TRRE=") + (v == 1 ? "ONERROR" : v == 2 ? "ON" : "OFF") + "\"";
      break;
    }
    default:
      line = std::string("@PJL SET JOBATTR=\"@TXHE=") + (Setting(c, 1859, 3) == 1 ? "ON" : "OFF") + "\"";
      break;
  }
  return pjl_AppendAnsi(line.c_str(), b->out);
}

// The fax job text that the fax dialog left in a driver temporary file:
// read once, written as one cleaned line, and deleted once the header is
// built. The header's bound holds kMaxFaxTextBytes of it, as many bytes as
// are read; in UTF-8 the same characters may take up to three times that,
// so the line keeps the whole characters that fit its share and the room left.
int InsertFaxHelperText(Build* b) {
  PjlJobContext* c = b->context;
  if (Setting(c, 334, 3) != 5 || Setting(c, 4125, 5) == 0) return 0;
  std::u16string name = SettingText(c, 375);
  // The name in setting 375 takes precedence and is also stored under 1799, the setting read when
  // 375 is empty. The size is in bytes with the NUL: a name of 10 characters is passed as 22.
  if (!name.empty()) {
    const WCHAR* text = name.c_str();
    fid_SetValue(1799, c->settings, c->printerData, 6, static_cast<std::int32_t>((name.size() + 1) * 2), &text);
  } else {
    name = SettingText(c, 1799);
  }
  // This test has to come before the file is opened. The name is recorded for deletion further
  // down, so a file the test rejects is neither read into the header nor deleted.
  if (name.empty() || !tarnpjl::IsDriverTempFile(name.c_str())) return 0;
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  std::string bytes(kMaxFaxTextBytes, '\0');
  DWORD got = 0;
  if (!ReadFile(file, bytes.data(), static_cast<DWORD>(kMaxFaxTextBytes), &got, nullptr)) got = 0;
  CloseHandle(file);
  // Recorded before the empty checks, so that a file with no text in it is still deleted after the
  // build.
  b->readFile = name;
  bytes.resize(got);
  // The text ends at its first NUL, because the conversion below takes a NUL-terminated string and
  // the unread part of the buffer must not count.
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  if (bytes.empty()) return 0;
  WCHAR* wide = nullptr;
  int count = 0;
  if (!pjl_AnsiToWide(bytes.c_str(), &wide, &count)) return kPjlErrConvert;
  const std::size_t left = b->out->Remaining();
  const std::size_t room = left > 2 ? left - 2 : 0;  // the line end and the NUL stay
  const int n = tarnpjl::AppendValueWithin(wide, std::min(kMaxFaxTextBytes, room), b->out);
  GlobalFree(wide);
  return LineEndIf(b, n);
}

// --- fax destination lines ---------------------------------------------------------------
std::u16string EntryText(const std::uint8_t* entry, std::size_t offset, std::size_t bytes) {
  // Reads a fixed field that may fill its whole width without a NUL, so the byte count also ends
  // the loop: a field of 18 bytes gives at most 9 characters. Characters are copied bytewise
  // because the entry is a plain byte array with no alignment to rely on.
  std::u16string s;
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    char16_t ch;
    std::memcpy(&ch, entry + offset + i, 2);
    if (ch == 0) break;
    s.push_back(ch);
  }
  return s;
}

std::uint16_t EntryWord(const std::uint8_t* entry, std::size_t offset) {
  std::uint16_t v;
  std::memcpy(&v, entry + offset, 2);
  return v;
}

// Destination texts become line pieces: cleaned like every value, and the
// item braces are kept for the line's own structure.
std::u16string PieceText(std::u16string s) {
  pjl_CleanValue(s.data());
  // Braces inside a text would end or open an item in the finished line, so "a{b}" becomes "a(b)".
  // The builder adds its own braces after this step.
  for (auto& ch : s) {
    if (ch == u'{') ch = u'(';
    if (ch == u'}') ch = u')';
  }
  return s;
}

std::string PieceAnsi(const std::u16string& s) { return AnsiText(PieceText(s).c_str()); }

}  // namespace

namespace tarnpjl {

// Clearing the handle makes a second call harmless and lets QjclModule load the library again if
// it is needed later.
void ReleaseQjcl(Build* b) {
  if (b->qjcl != nullptr) {
    FreeLibrary(b->qjcl);
    b->qjcl = nullptr;
  }
}

int WriteBookletPlaceholder(Build* b) {
  if (IsMailbox(b)) return 0;
  const std::uint16_t v = b->context->bookletValue;
  // A known value is written as its real text. Zero means it is not known yet, and blanks hold the
  // place. The quoted text takes 25 characters plus the digits, at most 30 for a 16-bit value, so
  // the 38 blanks have room for it.
  if (v > 0) return pjl_AppendAnsi(BookletText(b->jobattr, v).c_str(), b->out);
  const std::string blanks(b->jobattr ? tarnpjl::kBookletBlanksQuoted : tarnpjl::kBookletBlanksPlain, ' ');
  return pjl_AppendAnsi(blanks.c_str(), b->out);
}

std::string BookletText(bool jobattr, unsigned value) {
  char text[48];
  if (jobattr)
    std::snprintf(text, sizeof text, "@PJL SET JOBATTR=\"@BKTP=%u\"", value);
  else
    std::snprintf(text, sizeof text, "@BKTP=%u", value);
  return text;
}

// Writes the optional attributes in a fixed order and returns the bytes added, measured from the
// output length, so the writers' own counts serve only as error checks and need no adding up here.
int WriteQjclGroup(Build* b) {
  const std::size_t start = b->out->length;
  int rc;
  if (b->w0 & kPjlFeatureNupAttr) {
    rc = LineEndIf(b, WriteNupAttr(b));
    if (rc < 0) return rc;
  }
  if (b->w0 & kPjlFeatureHostAddress) {
    rc = WriteHostAddressAttr(b);
    // Unlike the other attributes, a host address the library can't supply is left out and the
    // group goes on; running out of room still stops it.
    if (rc > 0) rc = LineEndIf(b, rc);
    if (rc == kPjlErrNoRoom) return rc;  // a full buffer is not an optional attribute
  }
  for (int which = 0; which < 4; ++which) {
    rc = LineEndIf(b, WriteFaxOptionLine(b, which));
    if (rc < 0) return rc;
  }
  rc = LineEndIf(b, WriteJobOwnerAttr(b));
  if (rc < 0) return rc;
  // Not wrapped in LineEndIf, because this writer ends its own line and a second line end would
  // leave an empty one.
  rc = InsertFaxHelperText(b);
  if (rc < 0) return rc;
  if (b->w0 & kPjlFeatureHostName) {
    rc = LineEndIf(b, WriteHostNameAttr(b));
    if (rc < 0) return rc;
  }
  return static_cast<int>(b->out->length - start);
}

int WriteFaxDestinations(Build* b) {
  PjlJobContext* c = b->context;
  const PjlFaxRange* range = c->faxRange;
  if (range == nullptr) return 0;
  const auto n = static_cast<std::uint16_t>(Setting(c, 380, 3));
  // The range is inclusive and zero-based, so with 3 destinations the largest last index is 2. A
  // count of 0 always fails here, as last can't be below it.
  if (range->first > range->last || range->last >= n) return kPjlErrNotFound;
  PjlFaxPrefixes head;
  auto effective = [c](std::uint16_t id) {
    return static_cast<std::uint16_t>(fid_GetEffectiveInt(c->settings, c->printerData, id));
  };
  // The limit of 6 includes the NUL, so at most five characters of a prefix are kept.
  auto prefix = [c](std::uint16_t id, WCHAR* out) { lstrcpynW(out, SettingText(c, id).c_str(), 6); };
  prefix(5141, head.prefix2);
  head.flag2 = effective(5142);
  prefix(5143, head.prefix1);
  head.flag1 = effective(5144);
  head.flagNone = effective(5145);
  std::uint8_t header[kFaxHeaderSize];
  if (!pjl_CopyFaxHeader(range->block, header)) return kPjlErrNotFound;
  const std::uint16_t count = EntryWord(header, 16);
  // The block must hold the same count as the job's settings. If they differ the block does not
  // belong to these settings, and no lines are written, without an error. When they agree, the
  // range check above also holds for the block.
  if (count != n) return 0;
  if (range->blockBytes != 0 && range->blockBytes < kFaxHeaderSize + kFaxEntrySize * static_cast<std::size_t>(count))
    return kPjlErrNotFound;
  const int kind = (b->w0 & kPjlFeatureFaxEntry) ? 2 : 1;
  int total = 0;
  for (std::uint32_t i = range->first; i <= range->last; ++i) {
    std::uint8_t entry[kFaxEntrySize];
    if (!pjl_CopyFaxDestination(range->block, static_cast<std::uint16_t>(i), entry)) return kPjlErrNotFound;
    char line[512];
    int size = 0;
    if (!pjl_BuildFaxDestinationLine(kind, entry, &head, sizeof line, b->jobattr, false, line, &size))
      return kPjlErrNotFound;
    const int rc = pjl_AppendAnsi(line, b->out);
    if (rc < 0) return rc;
    total += rc;
  }
  return total;
}

}  // namespace tarnpjl

// Turns a comma list of one- or two-digit numbers into four-digit groups without separators:
// "9,12" becomes "00090012". An empty list gives an empty text and succeeds, but an empty part, as
// in "9,", fails. On failure out is left untouched.
int pjl_FormatFaxTimeList(const WCHAR* list, WCHAR* out, std::size_t capacity) {
  if (list == nullptr || out == nullptr || capacity == 0) return 0;
  std::u16string result;
  const std::u16string text(list);
  if (!text.empty()) {
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = text.find(u',', start);
      const std::u16string part = text.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
      if (part.empty() || part.size() > 2) return 0;
      for (char16_t ch : part)
        if (ch < u'0' || ch > u'9') return 0;
      // The length check above keeps 4 - part.size() from going below 2; with a part longer than
      // four characters the unsigned subtraction would wrap.
      result += std::u16string(4 - part.size(), u'0') + part;
      if (comma == std::u16string::npos) break;
      start = comma + 1;
    }
  }
  // Eighty characters are twenty groups of four. The capacity is in characters and must include
  // the NUL.
  if (result.size() > 80 || result.size() + 1 > capacity) return 0;
  std::memcpy(out, result.c_str(), (result.size() + 1) * sizeof(WCHAR));
  return 1;
}

namespace {
// A text that kind-2 lines carry in its stored (scrambled) form: what is
// written, and the plain text that the limits count.
void CodedPiece(int kind, bool decode, const std::u16string& stored, std::string* written, std::string* plain) {
  *written = PieceAnsi(stored);
  *plain = *written;
  // For kind 2, decode tells which form the entry holds. If true, the stored text is already
  // coded: it is written as it is and decoded just for counting. If false, it is plain: it is
  // counted as it is and coded for writing. Other kinds use the same text for both.
  if (kind != 2 || stored.empty()) return;
  WCHAR* other = nullptr;
  if (decode) {
    if (utl_CodeStoredString(0, stored.c_str(), &other) && other) *plain = PieceAnsi(other);
  } else if (utl_CodeStoredString(1, stored.c_str(), &other) && other) {
    *written = PieceAnsi(other);
  }
  if (other) GlobalFree(other);
}
}  // namespace

// Builds one line from an entry, or just measures it when output is null. It returns 0 on failure,
// with size left at -1. Items are kept twice, as written and as counted, because coded texts may
// differ in length from the plain texts the limits apply to.
int pjl_BuildFaxDestinationLine(int kind, const std::uint8_t* entry, const PjlFaxPrefixes* head,
                                std::size_t capacity, bool jobattr, bool decode, char* output, int* size) {
  if (size) *size = -1;
  if (entry == nullptr || head == nullptr) return 0;
  std::string lead;
  std::string items;             // items before item 5, as written
  std::size_t countedItems = 0;  // their length with plain texts
  std::string tail;              // items 5 and 6, as written
  std::size_t countedTail = 0;
  const std::u16string destination = EntryText(entry, 2, 258);
  // This type of entry becomes a quoted destination with no prefix and no items, so the selector
  // and the other fields are not read.
  if (EntryWord(entry, 0) == 1) {
    lead = "'" + PieceAnsi(destination) + "'";
  } else {
    const std::uint16_t selector = EntryWord(entry, 260);
    std::u16string prefix;
    std::uint16_t flag;
    if (selector == 2) {
      prefix = head->prefix2;
      flag = head->flag2;
    } else if (selector == 1) {
      prefix = head->prefix1;
      flag = head->flag1;
    } else {
      flag = head->flagNone;
    }
    lead = PieceAnsi(prefix + destination);
    if (lead.empty()) return 0;
    char text[32];
    const std::uint16_t extra = EntryWord(entry, 512);
    if (extra == 2) {
      WCHAR times[81] = {};
      if (!pjl_FormatFaxTimeList(EntryText(entry, 538, 120).c_str(), times, 81)) return 0;
      // The time list follows these digits directly. Words 5 and 1 with the list "9" give "100051"
      // and then "0009", so the item is {1000510009}.
      std::snprintf(text, sizeof text, "%d%04d%d", 1, static_cast<int>(EntryWord(entry, 534)),
                    EntryWord(entry, 536) == 1 ? 1 : 0);
      const std::string item = "{" + std::string(text) + AnsiText(times) + "}";
      items += item;
      countedItems += item.size();
    } else if (extra == 1) {
      std::snprintf(text, sizeof text, "%d%04d", 4, static_cast<int>(EntryWord(entry, 514)));
      std::string written, plain;
      CodedPiece(kind, decode, EntryText(entry, 516, 18), &written, &plain);
      items += "{" + std::string(text) + written + "}";
      countedItems += 2 + std::strlen(text) + plain.size();
    }
    std::snprintf(text, sizeof text, "{%d%d}", 2, flag != 0 ? 1 : 0);
    items += text;
    countedItems += std::strlen(text);
    const std::uint16_t mode3 = EntryWord(entry, 510);
    if (mode3 > 2) return 0;
    // The values 0, 1 and 2 become 0, 2 and 4, so a stored 1 gives {32}. Larger ones were refused
    // above.
    std::snprintf(text, sizeof text, "{%d%d}", 3, mode3 == 0 ? 0 : mode3 == 1 ? 2 : 4);
    items += text;
    countedItems += std::strlen(text);
    const std::string item5 = PieceAnsi(EntryText(entry, 658, 42));
    if (!item5.empty()) {
      tail += "{5" + item5 + "}";
      // The 3 counts the two braces and the item digit. An empty text leaves the whole item out.
      countedTail += item5.size() + 3;
    }
    std::string written6, plain6;
    CodedPiece(kind, decode, EntryText(entry, 700, 42), &written6, &plain6);
    if (!written6.empty()) {
      tail += "{6" + written6 + "}";
      countedTail += plain6.size() + 3;
    }
  }
  // The tail has its own limit, apart from the 128 for the lead and the first items. Items 5 and 6
  // hold up to 21 characters each; both full would count 21 + 3 + 21 + 3 = 48 in single-byte text,
  // which is refused, while 46 passes.
  if (lead.size() + countedItems > 128 || countedTail >= 47) return 0;
  if (output == nullptr) {
    // The measured size leaves out items 5 and 6, the keyword, the quotes and the line end, so it
    // is not the buffer size needed for output. The size given after writing is the whole line
    // without its NUL.
    if (size) *size = static_cast<int>(lead.size() + countedItems);
    return 1;
  }
  std::string line;
  if (jobattr) line += "@PJL SET JOBATTR=\"";
  line += kind == 2 ? "@FAEN=" : "@FANU=";
  line += lead + items + tail;
  if (jobattr) line += "\"";
  line += "\r\n";
  if (line.size() + 1 > capacity) return 0;
  std::memcpy(output, line.c_str(), line.size() + 1);
  if (size) *size = static_cast<int>(line.size());
  return 1;
}

// --- destination blocks --------------------------------------------------------------------
namespace {
// The compared size includes the terminating NUL: eight 16-bit units, or 16 bytes, right up to the
// count at offset 16. The caller must first make sure the block is at least that long.
bool HasSignature(const std::uint8_t* block) {
  static const char16_t sig[] = u"DFAX001";
  return std::memcmp(block, sig, sizeof sig) == 0;
}
}  // namespace

// Gathers the bytes from the given source or, when that is null, from the printer's data, then
// checks them and returns a copy. The caller owns the copy and releases it with
// pjl_FreeFaxDestinations. count is set only on success.
std::uint8_t* pjl_LoadFaxDestinations(HANDLE printer, void* /*reserved*/, std::size_t length,
                                      const std::uint8_t* source, std::uint16_t* count) {
  std::string bytes;
  if (source != nullptr) {
    bytes.assign(reinterpret_cast<const char*>(source), length);
  } else {
    // The printer-data blob: "FaxSendListSize" and the chunks "FaxSendList1" ...
    if (printer == nullptr) return nullptr;
    DWORD type = 0, needed = 0, total = 0;
    if (GetPrinterDataW(printer, const_cast<LPWSTR>(u"FaxSendListSize"), &type, reinterpret_cast<BYTE*>(&total), 4,
                        &needed) != ERROR_SUCCESS || type != REG_DWORD || total > 99u * 768u)
      return nullptr;
    // Chunks are numbered from 1 and read until the announced total is reached: a total of 2000
    // could arrive as 768, 768 and 464 bytes. The total was limited to 99 full chunks above, and
    // the sum must match it exactly below.
    for (DWORD i = 1; i <= 99 && bytes.size() < total; ++i) {
      WCHAR name[32];
      wsprintfW(name, u"FaxSendList%u", static_cast<unsigned>(i));
      BYTE part[768];
      DWORD got = 0;
      if (GetPrinterDataW(printer, name, &type, part, sizeof part, &got) != ERROR_SUCCESS || got > sizeof part)
        return nullptr;
      bytes.append(reinterpret_cast<const char*>(part), got);
    }
    if (bytes.size() != total) return nullptr;
  }
  // The length test has to come first, since the signature test and the read of the count both
  // need a complete header.
  if (bytes.size() < kFaxHeaderSize || !HasSignature(reinterpret_cast<const std::uint8_t*>(bytes.data())))
    return nullptr;
  std::uint16_t n;
  std::memcpy(&n, bytes.data() + 16, 2);
  // A block shorter than its count says is cut to the entries it holds.
  const std::size_t entries = (bytes.size() - kFaxHeaderSize) / kFaxEntrySize;
  if (n > entries) return nullptr;
  auto* block = static_cast<std::uint8_t*>(GlobalAlloc(GPTR, bytes.size()));
  if (block == nullptr) return nullptr;
  std::memcpy(block, bytes.data(), bytes.size());
  if (count) *count = n;
  return block;
}

int pjl_FreeFaxDestinations(std::uint8_t* block) {
  if (block) GlobalFree(block);
  return 1;
}

// Copies the fixed header without looking at its signature or count. The block must hold at least
// kFaxHeaderSize bytes.
int pjl_CopyFaxHeader(const std::uint8_t* block, std::uint8_t* out) {
  if (block == nullptr || out == nullptr) return 0;
  std::memcpy(out, block, kFaxHeaderSize);
  return 1;
}

int pjl_CopyFaxDestination(const std::uint8_t* block, std::uint16_t n, std::uint8_t* out) {
  if (block == nullptr || out == nullptr) return 0;
  std::uint16_t count;
  std::memcpy(&count, block + 16, 2);
  // Entries are numbered from 0, so the index must be below the count. The check relies on the
  // block's own count; the block must really hold that many entries.
  if (n >= count) return 0;
  std::memcpy(out, block + kFaxHeaderSize + kFaxEntrySize * static_cast<std::size_t>(n), kFaxEntrySize);
  return 1;
}

int pjl_WideToAnsi(const WCHAR* text, char** out, int* length) {
  int bytes = 0;
  if (!utl_WideToMultiByteAlloc(text, out, &bytes, CP_ACP)) return 0;
  if (length) *length = bytes;
  return 1;
}

// Converts from the ANSI code page into a newly allocated text that the caller frees with
// GlobalFree, as InsertFaxHelperText does. count may be null and is set only on success.
int pjl_AnsiToWide(const char* text, WCHAR** out, int* count) {
  int chars = 0;
  if (!utl_MultiByteToWideAlloc(text, out, &chars, CP_ACP)) return 0;
  if (count) *count = chars;
  return 1;
}
