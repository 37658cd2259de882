// Annotations: the record of texts built at document start and refreshed per
// page (user, host or owner, document, page number, date, time), and its
// lines drawn as text stamps on the printer DC.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_internal.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/typed_format.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/resource.h"
#include "tarnmodel/ddd_format.h"
#include "tarnui/doc_events.h"
#include "tarnui/watermark.h"

namespace tarnui {
namespace {

namespace esc = tarndraw::esc;
namespace fid = tarndraw::fid;

// Resource strings: the word after a page number, the time, and the date in
// the three orders a locale writes it (month, day or year first).
constexpr UINT kIdsPageSuffix = 5145;
constexpr UINT kIdsTime = 5178;
constexpr UINT kIdsDateMonthFirst = 5179;
constexpr UINT kIdsDateDayFirst = 5180;
constexpr UINT kIdsDateYearFirst = 5181;
constexpr int kPageSuffixChars = 9;
// DateText cuts its result to this length, whatever the resource pattern adds.
constexpr int kDateChars = 11;
// Serves both as the longest pattern loaded from the resources and as the longest date text built
// from one; buffers add one for the terminator.
constexpr int kPatternChars = 63;
// ANSI bytes the record keeps of the user and of the host text.
constexpr int kUserBytes = 63;
constexpr int kHostBytes = 31;
constexpr std::size_t kDocumentChars = 260;
// Room for a user name of 256 characters and its terminator.
constexpr DWORD kUserNameChars = 257;
// Stands in for the computer name when GetComputerNameW fails, so the host text keeps its
// user\host form.
const char16_t kUnknownHost[] = u"UnkownHost";

// The annotation settings of each record item, in record order.
constexpr std::uint16_t kItemFlag[kItemCount] = {kFidAnnotateUser, kFidAnnotateHost, kFidAnnotateDocument,
                                                 kFidAnnotatePage, kFidAnnotateDate, kFidAnnotateTime};

// Looks at the low byte alone, and that byte must be exactly 1: 0x0101 is on, 0 and 2 are off.
bool IsOn(std::uint16_t id, const void* settings) {
  return (SettingNumber(id, const_cast<void*>(settings), nullptr) & 0xFF) == 1;
}

// The item's position setting (an alignment code, or -1: not printed).
std::int16_t PositionSetting(int item, const void* settings) {
  // The position settings have consecutive ids in record item order, so the item index is simply
  // added to the first. The cast keeps 16 bits and brings the sign back: a stored 0xFFFF becomes
  // -1.
  return static_cast<std::int16_t>(
      SettingNumber(static_cast<std::uint16_t>(kFidAnnotationPositionFirst + item), const_cast<void*>(settings),
                    nullptr));
}

// Positions are packed two bytes apiece in item order, so item 3 sits 6 bytes after the first. The
// record is a plain byte block, hence the memcpy instead of a typed store.
void SetPosition(std::uint8_t* record, int item, std::int16_t position) {
  std::memcpy(record + esc::kRecordValuesOffset + 2 * item, &position, sizeof position);
}

// This flag is what Filled tests. While it is zero the drawing code prints nothing from the
// record, and wmk_BuildAnnotationRecord falls back to the spooler's job.
void MarkFilled(std::uint8_t* record) {
  const std::uint32_t one = 1;
  std::memcpy(record + esc::kRecordValuesSetOffset, &one, sizeof one);
}

std::uint32_t Filled(const std::uint8_t* record) {
  std::uint32_t v;
  std::memcpy(&v, record + esc::kRecordValuesSetOffset, sizeof v);
  return v;
}

// A text setting of either block, read no further than its field.
std::u16string SettingText(std::uint16_t id, void* settings, void* printerData) {
  // A setting that is missing, empty or unreadable gives an empty string, so callers cannot tell
  // these cases apart; OwnerText passes that on and its caller then uses the job's user.
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  std::u16string text;
  if (fid_GetValue(id, settings, printerData, &type, &size, &holder) != tarndm::kDmaOk || size <= 0) return text;
  const auto* field = static_cast<const std::uint8_t*>(holder.Pointer());
  // The null check sits in the loop condition, so a field without a pointer also ends as empty
  // text. The last byte of an odd size is skipped.
  for (std::int32_t i = 0; field && i + 1 < size; i += 2) {
    char16_t c;
    std::memcpy(&c, field + i, sizeof c);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

// The limit counts characters without the terminator, which is why the buffer and the LoadStringW
// call get one more. A string that is not in the resources gives an empty text.
std::u16string ResourceText(UINT id, int chars) {
  std::u16string text(static_cast<std::size_t>(chars) + 1, u'\0');
  const int n = LoadStringW(utl_GetResourceModule(), id, reinterpret_cast<LPWSTR>(text.data()), chars + 1);
  text.resize(n > 0 ? static_cast<std::size_t>(std::min(n, chars)) : 0);
  return text;
}

// The text after a round trip through the ANSI code page in `bytes` bytes
// (empty when it does not fit).
std::u16string AnsiLimited(const std::u16string& text, int bytes) {
  std::u16string out(static_cast<std::size_t>(bytes) + 1, u'\0');
  evt_CopyAnsiLimited(text.c_str(), out.data(), bytes);
  // The string was made at full length and padded with nulls; it is cut at the first one, so that
  // later size checks and joins see the real text.
  out.resize(std::char_traits<char16_t>::length(out.c_str()));
  return out;
}

std::u16string Number(int v, const char16_t* format) { return tarncore::Format(format, v); }

// The date pattern of a locale's date order (0 month first, 1 day first,
// 2 year first); any other order writes the year first.
UINT DatePattern(int order) {
  switch (order) {
    case 0: return kIdsDateMonthFirst;
    case 1: return kIdsDateDayFirst;
    default: return kIdsDateYearFirst;
  }
}
// The platform has no locale to ask for its date order.
constexpr int kUnknownDateOrder = -1;

// The unknown order selects the year-first pattern through the default case of DatePattern. The
// result is shortened to 11 characters, which fits a form such as 2024/03/05 with its 10.
std::u16string DateText(const SYSTEMTIME& t) {
  const std::u16string pattern = ResourceText(DatePattern(kUnknownDateOrder), kPatternChars);
  // Month and day are padded to two digits, so March 5 gives "03" and "05", while the year is
  // written as it is.
  const std::u16string year = Number(t.wYear, u"%d"), month = Number(t.wMonth, u"%02d"), day = Number(t.wDay, u"%02d");
  WCHAR out[kPatternChars + 1] = {};
  // Year, month and day are passed in this fixed order for each pattern; the pattern's numbered
  // places decide where they appear. A new pattern must number its places accordingly.
  utl_FormatPositional(out, kPatternChars + 1, reinterpret_cast<const WCHAR*>(pattern.c_str()),
                       reinterpret_cast<const WCHAR*>(year.c_str()), reinterpret_cast<const WCHAR*>(month.c_str()),
                       reinterpret_cast<const WCHAR*>(day.c_str()));
  std::u16string text(reinterpret_cast<const char16_t*>(out));
  if (text.size() > static_cast<std::size_t>(kDateChars)) text.resize(kDateChars);
  return text;
}

std::u16string TimeText(const SYSTEMTIME& t) {
  // Formatted into a string of its own size: the pattern is outside text.
  return tarncore::Format(ResourceText(kIdsTime, kPatternChars).c_str(), int{t.wHour}, int{t.wMinute});
}

// The owner the job is counted to, when the printer's settings name one
// other than the job's user; empty otherwise.
std::u16string OwnerText(void* settings, void* printerData, bool overrides) {
  // Just the low byte carries the account mode; 0 selects the owner settings and other values lead
  // to the account owner settings below.
  const std::uint32_t accountMode = SettingNumber(fid::kOwnerAccountMode, settings, printerData) & 0xFF;
  const auto mode = [&](std::uint16_t id) {
    return static_cast<std::uint16_t>(SettingNumber(id, settings, printerData));
  };
  // When overrides are supported, a set override flag decides at once: its text is returned even
  // if empty, and the mode settings below are not looked at.
  if (overrides) {
    const std::uint16_t overrideFlag = accountMode == 0 ? fid::kOwnerOverride : fid::kAccountOwnerOverride;
    if ((SettingNumber(overrideFlag, settings, printerData) & 0xFF) == 1)
      return SettingText(fid::kOverrideOwnerText, settings, printerData);
  }
  if (accountMode == 0 && mode(fid::kOwnerMode) == fid::kOwnerModeFromText)
    return SettingText(fid::kOwnerText, settings, printerData);
  // With overrides, each non-zero account mode uses the account owner text; without them only mode
  // 1 does. An account mode of 2 therefore gives that text in the first case and an empty string
  // in the second.
  if ((overrides ? accountMode != 0 : accountMode == 1) && mode(fid::kAccountOwnerMode) == fid::kOwnerModeFromText)
    return SettingText(fid::kAccountOwnerText, settings, printerData);
  return {};
}

// False means that the printer has no document record or the record has no model context;
// overrides is then left untouched, so the caller has to give up instead of using it.
bool OwnerOverrides(HANDLE printer, bool* overrides) {
  DocEventRecord* r = evt_FindDocRecord(printer);
  if (!r || !r->context) return false;
  *overrides = (ddd_GetSectionValue(&r->context->primary, tarnmodel::kSectionFeatureWord0, 4, 0) & kFeatureOwnerOverride) != 0;
  return true;
}

std::u16string Text(LPCWSTR text) { return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u""; }

}  // namespace

// Stores texts but no positions. wmk_BuildAnnotationRecord adds the positions and the page number
// later, so a record from here must pass through it before it is drawn. The answer is 1 on each
// path, even when there was no record or no settings to work with.
int evt_BuildAnnotationRecord(void* record, HANDLE printer, HDC, const void* settings, const void* printerData,
                              const char16_t* documentName, DddContext* context) {
  (void)printer;
  (void)printerData;
  if (!record || !settings) return 1;
  auto* out = static_cast<std::uint8_t*>(record);
  bool any = false;
  WCHAR userBuffer[kUserNameChars] = {};
  std::u16string user;
  bool userRead = false;
  // The user and host items both need the name; the flag makes sure it is looked up at most once,
  // and not at all when both are off.
  auto readUser = [&] {
    if (userRead) return;
    DWORD capacity = kUserNameChars;
    const WCHAR* name = utl_GetUserName(userBuffer, &capacity);
    // Falls back to the buffer, which was zeroed at the start, when the call returns no pointer.
    user = Text(name ? name : userBuffer);
    userRead = true;
  };
  if (IsOn(kFidAnnotateUser, settings)) {
    readUser();
    wmk_SetRecordText(out, esc::kPartUser, AnsiLimited(user, kUserBytes));
    any = true;
  }
  if (IsOn(kFidAnnotateHost, settings)) {
    readUser();
    // Without the override feature the text is user and computer joined by a backslash, such as
    // guest\PC7; with it the user name stands alone, in line with wmk_FillHostAndOwner.
    std::u16string host = user;
    const bool overrides =
        context && (ddd_GetSectionValue(&context->primary, tarnmodel::kSectionFeatureWord0, 4, 0) & kFeatureOwnerOverride) != 0;
    if (!overrides) {
      WCHAR computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
      DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
      host += u"\\";
      host += GetComputerNameW(computer, &size) ? Text(computer) : std::u16string(kUnknownHost);
    }
    wmk_SetRecordText(out, esc::kPartHost, AnsiLimited(host, kHostBytes));
    any = true;
  }
  if (IsOn(kFidAnnotateDocument, settings)) {
    std::u16string document = documentName ? documentName : u"";
    if (document.size() > kDocumentChars) document.resize(kDocumentChars);
    wmk_SetRecordText(out, esc::kPartDocument, document);
    any = true;
  }
  // There is no page yet, so no number is stored, but the record must still count as filled.
  // Otherwise a job with only the page number on would lose the prepared record and take the
  // spooler path.
  if (IsOn(kFidAnnotatePage, settings)) any = true;
  const bool date = IsOn(kFidAnnotateDate, settings), time = IsOn(kFidAnnotateTime, settings);
  if (date || time) {
    // One reading of the clock serves both items, so that a date and a time printed together
    // cannot come from two sides of midnight.
    SYSTEMTIME now{};
    GetLocalTime(&now);
    if (date) wmk_SetRecordText(out, esc::kPartDate, DateText(now));
    if (time) wmk_SetRecordText(out, esc::kPartTime, TimeText(now));
    any = true;
  }
  // With no item on, the flag stays as it was, and a zeroed record remains unfilled.
  if (any) MarkFilled(out);
  return 1;
}

// Returns 1 when the page item is off and 0 when the DC does not answer. The number is read into a
// local first, so a failed escape leaves both number and position in the record unchanged.
int wmk_FillPageNumber(HDC dc, void* record, const void* settings) {
  if (!IsOn(kFidAnnotatePage, settings)) return 1;
  std::uint16_t page = 0;
  if (!evt_Escape(dc, esc::kAnnotationSheetNo, 0, nullptr, esc::kU16Size, &page)) return 0;
  auto* out = static_cast<std::uint8_t*>(record);
  std::memcpy(out + esc::kRecordSheetNoOffset, &page, sizeof page);
  SetPosition(out, kItemPage, PositionSetting(kItemPage, settings));
  return 1;
}

// Uses the time the job was submitted, not the current time. The spooler gives it in UTC, hence
// the way through FILETIME to local time. Without a job, or if a conversion fails, it returns 0
// before touching the record.
int wmk_FillJobTime(void* record, const JOB_INFO_1W* job, const void* settings) {
  const bool date = IsOn(kFidAnnotateDate, settings), time = IsOn(kFidAnnotateTime, settings);
  if (!date && !time) return 1;
  if (!job) return 0;
  FILETIME utc{}, local{};
  SYSTEMTIME t{};
  if (!SystemTimeToFileTime(&job->Submitted, &utc) || !FileTimeToLocalFileTime(&utc, &local) ||
      !FileTimeToSystemTime(&local, &t))
    return 0;
  auto* out = static_cast<std::uint8_t*>(record);
  if (date) {
    wmk_SetRecordText(out, esc::kPartDate, DateText(t));
    SetPosition(out, kItemDate, PositionSetting(kItemDate, settings));
  }
  if (time) {
    wmk_SetRecordText(out, esc::kPartTime, TimeText(t));
    SetPosition(out, kItemTime, PositionSetting(kItemTime, settings));
  }
  return 1;
}

// Gathers everything that can fail before it writes: a DC that does not hand over the printer
// data, or a printer without a document record, gives 0 and an unchanged record. With the item off
// it answers 1 and does nothing.
int wmk_FillHostAndOwner(HANDLE printer, HDC dc, void* record, const JOB_INFO_1W* job, const void* settings) {
  if (!IsOn(kFidAnnotateHost, settings)) return 1;
  std::vector<std::uint8_t> printerData(esc::kPrinterDataSize);
  if (!evt_Escape(dc, esc::kGetPrinterData, 0, nullptr, esc::kPrinterDataSize, printerData.data())) return 0;
  bool overrides = false;
  if (!OwnerOverrides(printer, &overrides)) return 0;
  const std::u16string user = job ? Text(job->pUserName) : u"";
  std::u16string text = OwnerText(const_cast<void*>(settings), printerData.data(), overrides);
  // A configured owner comes first. Otherwise it is the user alone where overrides are supported,
  // or user\machine where they are not. Without a job both names are empty and just the backslash
  // is left.
  if (text.empty()) text = overrides ? user : user + u"\\" + (job ? Text(job->pMachineName) : u"");
  auto* out = static_cast<std::uint8_t*>(record);
  wmk_SetRecordText(out, esc::kPartHost, AnsiLimited(text, kHostBytes));
  SetPosition(out, kItemHost, PositionSetting(kItemHost, settings));
  return 1;
}

// Takes one of two ways: the record prepared at document start is completed for this page and
// copied out, or, if none is filled, a new one is built from the spooler's job information. Both
// need the printer's document record; without it, or without a job on the second way, the answer
// is 0.
int wmk_BuildAnnotationRecord(HANDLE printer, HDC dc, void* record, const void* settings) {
  if (!record) return 0;
  DocEventRecord* r = evt_FindDocRecord(printer);
  if (!r) return 0;
  auto* out = static_cast<std::uint8_t*>(record);
  if (Filled(r->annotation) != 0) {
    // The record built at document start names no positions: each item
    // that is on takes its position setting, so that nothing is printed
    // at a position no one chose.
    for (int item = 0; item < kItemCount; ++item)
      SetPosition(r->annotation, item, IsOn(kItemFlag[item], settings) ? PositionSetting(item, settings) : kNoPosition);
    // The outcome is not checked: if the DC gives no page number, the stored one stays, and the
    // record is still delivered. This works on the document's own record, so the copy below has to
    // come after it.
    wmk_FillPageNumber(dc, r->annotation, settings);
    std::memcpy(out, r->annotation, esc::kAnnotationRecordSize);
    return 1;
  }
  // The holder owns the job block, and job and its strings point into it, so it has to live until
  // the last item has been filled.
  GlobalHolder held(evt_GetCurrentJob(printer, dc, 1));
  const auto* job = static_cast<const JOB_INFO_1W*>(held.get());
  if (!job) return 0;
  std::memset(out, 0, esc::kAnnotationRecordSize);
  // Zeroed memory would leave the items at position 0 instead of marked as not printed. Each item
  // is switched off first, and just those filled below get a position.
  for (int item = 0; item < kItemCount; ++item) SetPosition(out, item, kNoPosition);
  if (IsOn(kFidAnnotateUser, settings)) {
    wmk_SetRecordText(out, esc::kPartUser, AnsiLimited(Text(job->pUserName), kUserBytes));
    SetPosition(out, kItemUser, PositionSetting(kItemUser, settings));
    MarkFilled(out);
  }
  // An item that cannot be filled is left out without failing the rest; it keeps its not-printed
  // position. The function returns 1 even if nothing was filled, and the drawing code then sees an
  // unfilled record.
  if (IsOn(kFidAnnotateHost, settings) && wmk_FillHostAndOwner(printer, dc, out, job, settings) == 1) MarkFilled(out);
  if (IsOn(kFidAnnotateDocument, settings)) {
    std::u16string document = Text(job->pDocument);
    // Limits the name to 260 characters; wmk_SetRecordText cuts it further if the part of the
    // record is smaller.
    if (document.size() > kDocumentChars) document.resize(kDocumentChars);
    wmk_SetRecordText(out, esc::kPartDocument, document);
    SetPosition(out, kItemDocument, PositionSetting(kItemDocument, settings));
    MarkFilled(out);
  }
  if (IsOn(kFidAnnotatePage, settings) && wmk_FillPageNumber(dc, out, settings) == 1) MarkFilled(out);
  if ((IsOn(kFidAnnotateDate, settings) || IsOn(kFidAnnotateTime, settings)) &&
      wmk_FillJobTime(out, job, settings) == 1)
    MarkFilled(out);
  return 1;
}

// Opens the overlay bracket but does not close it; wmk_DrawAnnotations does that, and any other
// caller has to do the same. Returns 1 for an unfilled record and -1 when the bracket cannot be
// opened.
int wmk_DrawAnnotationLines(HDC dc, const std::uint8_t* record, const LOGFONTW& font, COLORREF colour, int resolution,
                            const AnnotationPlacement* placement) {
  if (Filled(record) == 0) return 1;
  const std::uint32_t open = esc::kBracketOpen;
  if (!evt_Escape(dc, esc::kOverlayBracket, sizeof open, &open)) return -1;
  int result = 1;
  for (const AnnotationLine& line : wmk_JoinAnnotationLines(record, ResourceText(kIdsPageSuffix, kPageSuffixChars))) {
    // Only -1 stops the loop. Another result is overwritten by the next line, so the function
    // reports the last stamp drawn.
    result = wmk_DrawTextStamp(dc, placement, resolution, line.position, &font, line.text.c_str(), colour, kFrameNone,
                               false);
    if (result == -1) break;
  }
  return result;
}

int wmk_DrawAnnotations(HANDLE printer, HDC dc, const void* settings, const AnnotationPlacement* placement) {
  std::uint8_t record[esc::kAnnotationRecordSize] = {};
  // This value stands when there is no record or the annotation font cannot be read.
  int result = -1;
  // The DC is asked for its record first; one is built here only when it has none to give, as the
  // second call is skipped once the first succeeds.
  const bool haveRecord =
      evt_Escape(dc, esc::kGetAnnotationRecord, 0, nullptr, esc::kAnnotationRecordSize, record) ||
      wmk_BuildAnnotationRecord(printer, dc, record, settings) == 1;
  LOGFONTW font{};
  // Tested before the font is read, so that a page without annotations succeeds even when the font
  // setting is missing.
  if (haveRecord && Filled(record) == 0) {
    result = 1;
  } else if (haveRecord && wmk_ReadFontSetting(settings, kFidAnnotationFont, &font)) {
    const COLORREF colour = SettingNumber(kFidAnnotationColour, const_cast<void*>(settings), nullptr);
    const int resolution = static_cast<int>(SettingNumber(kFidResolution, const_cast<void*>(settings), nullptr));
    result = wmk_DrawAnnotationLines(dc, record, font, colour, resolution, placement);
  }
  // The overlay flag is cleared on every path, even where it was never set.
  const std::uint32_t close = 0;
  evt_Escape(dc, esc::kOverlayBracket, sizeof close, &close);
  return result;
}

}  // namespace tarnui
