// Conflict messages: resource texts filled with setting names and values,
// numbers shown with their scale, and the range checks behind the
// out-of-range answers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tarncore/typed_format.h"
#include "tarncst/cst_engine.h"

namespace tarncst {

// Resource strings of the conflict messages (texts in tarnres).
inline constexpr UINT kIdsConflictCaption = 265;
inline constexpr UINT kIdsRangeTenths = 300;  // out of range, shown in tenths
inline constexpr UINT kIdsRangeWhole = 301;   // out of range, whole numbers
inline constexpr UINT kIdsStampSelectName = 302;  // setting 298 without a value; stamp offer
inline constexpr UINT kIdsNameSuffix = 305;       // after the names of settings 327 and 328
inline constexpr UINT kIdsEmptyText5129 = 306;    // value text of an empty setting 5129
inline constexpr UINT kIdsStampOfferNone = 426;   // second part of the stamp offer
inline constexpr UINT kIdsRangeText = 700;    // setting name, lower bound, upper bound
inline constexpr UINT kIdsConflict = 701;     // name, value text, settings list
inline constexpr UINT kIdsPaperSizeMm = 703;  // width, length
inline constexpr UINT kIdsSizeRange = 704;    // smallest width, smallest length, largest width, largest length
inline constexpr UINT kIdsConflictChanges = 705;  // name, value text, conflict list, change list
inline constexpr UINT kIdsSettingLine = 706;  // setting name, value
inline constexpr UINT kIdsNotAvailable = 708;     // kinds 10 and 11: name, value text
inline constexpr UINT kIdsDerivedChange = 709;    // name, value text, derived value name, change list
inline constexpr UINT kIdsKind7 = 710;            // name, settings list
inline constexpr UINT kIdsValueChanges = 711;     // change list
inline constexpr UINT kIdsOptionsCleared = 717;   // options not installed, each with what it cleared
inline constexpr UINT kIdsChangedSettings = 712;  // settings list
inline constexpr UINT kIdsList19 = 713;           // message kind 19: settings list
inline constexpr UINT kIdsList18 = 714;           // message kind 18: settings list
inline constexpr UINT kIdsMessage17 = 715;        // name, value text, settings list
inline constexpr UINT kIdsMessage16 = 716;        // name, value text, settings list
inline constexpr UINT kIdsConflictNoValue = 724;         // name, settings list
inline constexpr UINT kIdsConflictChangesNoValue = 725;  // name, conflict list, change list
inline constexpr UINT kIdsAccountConflict = 2000;        // conflict list, change list
inline constexpr UINT kIdsOnOffName = 2001;              // settings 1296-1301 without a value
inline constexpr UINT kIdsOnOffOn = 2002;
inline constexpr UINT kIdsOnOffOff = 2003;
inline constexpr UINT kIdsName286 = 2004;
inline constexpr UINT kIdsSizeJoint = 2009;              // between a paper's name and its size
inline constexpr UINT kIdsMonitorOffer = 2016;           // monitor offer: the setting
inline constexpr UINT kIdsMonitorOfferKeep = 2017;       // ... the first choice
inline constexpr UINT kIdsMonitorOfferOff = 2018;        // ... the second choice
inline constexpr UINT kIdsNotSupported = 4733;           // kinds 12 and 13: name, value text
inline constexpr UINT kIdsDecimalSeparator = 9241;
inline constexpr UINT kIdsPaperSizeInch = 9247;  // width, length
inline constexpr int kDefaultTextCapacity = 1024;
// Value texts (cst_FormatValueText) and setting lines (cst_FormatSettingLine).
inline constexpr std::size_t kValueTextChars = 128;
inline constexpr std::size_t kSettingLineChars = 2 * kValueTextChars + 64;
// cst_BuildChangedIdsText: the list alone, not put into a format.
inline constexpr int kListAlone = -3;
// A change list names at most this many settings.
inline constexpr WORD kMaxChangeListSettings = 20;

// Answers of cst_CheckValueRange and cst_PrepareConflictMessage.
inline constexpr WORD kCstGoAhead = 9;
inline constexpr WORD kCstMessageDue = 11;
inline constexpr WORD kCstNoValue = 3;
inline constexpr int kAnswerResolution = 1;
inline constexpr int kAnswerRange = 2;
inline constexpr int kAnswerStamps = 3;
inline constexpr int kAnswerQuestion = 4;
// The caller's range flag: check the fixed ranges.
inline constexpr DWORD kRangeFixed = 4;

// cst_ShowResolutionMessage: go on, and the two answers the caller tells apart.
inline constexpr WORD kCstResolveGoOn = 9;
inline constexpr WORD kCstResolveRefused = 3;
inline constexpr WORD kCstResolveCancelled = 10;
// cst_ShowValueConflict.
inline constexpr WORD kCstValueShown = 4;
// cst_ShowDefaultsConflict.
inline constexpr WORD kCstDefaultsCancelled = 8;
// Message kinds of cst_BuildConflictText and cst_AskConflictMessage.
inline constexpr int kMsgWarningBit = 0x10;

}  // namespace tarncst

// What an out-of-range answer carries to its message.
struct CstRangeInfo {
  WCHAR text[128] = {};
  std::int32_t lower = 0;
  std::int32_t upper = 0;
  WORD valueType = 0;
  int wholeNumbers = 0;
  std::int32_t scale = 1;
  // inputs
  DWORD displayFlags = 0;  // bit 0 convert units for display, bit 1 stored-to-display; kRangeFixed
  int decimals = 0;
};

// A new heap text (std::free): resource string `id` with its placeholders
// filled. False, with no text, when the string cannot be loaded or the
// filled text does not stay below capacity - 1 characters.
bool cst_LoadFormattedString(HMODULE module, WCHAR** out, int capacity, UINT id,
                             std::span<const tarncore::FormatArg> args);
// `value` of `type` divided by `divisor`, keeping its sign: -5 / 10 is
// "-0.5" with the separator of string 9241. Texts are copied.
bool cst_FormatScaledNumber(bool wholeNumbers, WCHAR* out, std::size_t capacity, std::int32_t divisor, WORD type,
                            const void* value);
// The plain variant ("%ld.%ld", no padding) of some number settings.
bool cst_FormatPlainNumber(WCHAR* out, std::size_t capacity, std::int32_t divisor, WORD type, const void* value);
WORD cst_CheckValueRange(const CstSettingsRef* settings, const CstItem* item, const CstConflictReport* report,
                         int* answer, CstRangeInfo* range);
WORD cst_PrepareConflictMessage(HANDLE printer, const CstSettingsRef* settings, const CstItem* item,
                                const CstConflictReport* report, WORD checkCode, int* answer, CstRangeInfo* range);

// Display-unit flags of the page (uiu_GetUnitFlags): [0] inch units in use,
// [1] ranges rounded to tens. Null stands for neither.
using CstUnitFlags = const std::int32_t*;

// The display text of a setting (value null) or of one of its values into
// `out` (kValueTextChars). With `withRange`, sources and trays get their size
// range. False when a string or name is missing or the text does not fit.
bool cst_FormatValueText(int withRange, HMODULE module, const CstSettingsRef* settings, WCHAR* out, WORD functionId,
                         const void* value, CstUnitFlags units);
// "name: value" (format 706) into `out` (kSettingLineChars); an empty line
// for a setting whose name begins with "!".
bool cst_FormatSettingLine(int withRange, HMODULE module, const CstSettingsRef* settings, WCHAR* out,
                           WORD functionId, const void* value, CstUnitFlags units);
// The settings list of `ids` (count 0: up to the terminator) put into format
// `formatId`, or alone for kListAlone; an empty list gives an empty text.
// Heap text (std::free).
bool cst_BuildChangedIdsText(WCHAR** out, HMODULE module, const CstSettingsRef* settings, const WORD* ids,
                             WORD count, int formatId, CstUnitFlags units);
// Message kinds 16-19: the settings list of `ids` in formats 716, 715, 714, 713.
// Only kinds 16 and 17 name the pending setting `item`; 18 and 19 take none.
bool cst_BuildConflictText(WCHAR** out, int messageKind, HMODULE module, const CstSettingsRef* settings,
                           const CstItem* item, const WCHAR* nameText, const WCHAR* valueText, const WORD* ids,
                           CstUnitFlags units);
// The message of a report's conflict kind; the texts default to the changed
// setting's name and value text. `extraConflict` joins the conflict list,
// `extraChanges` the change list. Heap text (std::free).
bool cst_BuildRecordConflictText(WCHAR** out, bool withChanges, HMODULE module, const CstSettingsRef* settings,
                                 const CstItem* item, const WCHAR* nameText, const WCHAR* valueText,
                                 const WCHAR* extraConflict, const WCHAR* extraChanges,
                                 const CstConflictReport* report, CstUnitFlags units);
bool cst_BuildDerivedChangeText(WCHAR** out, HMODULE module, const CstSettingsRef* settings, const CstItem* item,
                                const WCHAR* nameText, const WCHAR* valueText, const CstConflictReport* report,
                                CstUnitFlags units);
bool cst_BuildKindText(WCHAR** out, HMODULE module, const CstSettingsRef* settings, const CstItem* item,
                       const WCHAR* nameText, const WCHAR* valueText, const CstConflictReport* report,
                       CstUnitFlags units);
// The lists of a report, appended to `out`: conflicting sub-conditions,
// involved settings, changes (false: a type mismatch of two targets or a
// line that could not be made). `listed` holds the settings already listed.
bool cst_AppendSubConditionList(std::u16string* out, HMODULE module, const CstSettingsRef* settings,
                                const CstItem* item, const CstConflictReport* report, std::vector<WORD>* listed,
                                CstUnitFlags units);
bool cst_AppendInvolvedList(std::u16string* out, HMODULE module, const CstSettingsRef* settings,
                            const CstItem* item, const CstConflictReport* report, std::vector<WORD>* listed,
                            CstUnitFlags units);
// `lowByte` 0: every kind-7 record of the report; else only records whose
// flags' low byte is that.
bool cst_AppendChangeList(std::u16string* out, HMODULE module, const CstSettingsRef* settings,
                          const CstConflictReport* report, WORD lowByte, CstUnitFlags units);

// --- message boxes (caption 265) ---------------------------------------------------------
WORD cst_ShowResolutionMessage(HWND owner, const CstSettingsRef* settings, const CstItem* item, const WCHAR* nameText,
                               const WCHAR* valueText, const WCHAR* changeList, const WCHAR* settingsList,
                               const CstConflictReport* report);
WORD cst_ShowValueConflict(HWND owner, const CstSettingsRef* settings, const void* unused,
                           const CstConflictReport* report);
WORD cst_ShowDefaultsConflict(HWND owner, DddContext* model, void* devmode, void* printerData, const WORD* ids,
                              int count);
bool cst_ShowIdConflict(HWND owner, const CstSettingsRef* settings, std::int32_t divisor, int wholeNumbers,
                        WORD functionId, const WCHAR* nameText, WORD valueType, std::int32_t lower,
                        std::int32_t upper, CstUnitFlags units);
int cst_AskConflictMessage(int messageKind, HWND owner, const CstSettingsRef* settings, const CstItem* item,
                           const WCHAR* nameText, const WCHAR* valueText, const void* reserved, const WORD* ids);
