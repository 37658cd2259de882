// The details dialogs of the job types: the identity and password of a
// secure job, the identity of a sample job, the box number and password of
// a box job and the print time of a delayed job, each with the document
// name the printer keeps the job under. They are modal dialogs of the
// table-driven framework (page kind 4): plain rows, plus the handlers that
// choose text formats at run time, require fields, fall back to normal
// printing on cancel, limit the box number and wrap the time.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarncore/setting_ids.h"
#include "tarncst/cst_apply.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnplat/windows.h"
#include "tarnui/edit_format.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// Page classes (the dialog index) and templates.
inline constexpr std::int32_t kDialogSecurePrint = 22;
inline constexpr std::int32_t kDialogSamplePrint = 42;
inline constexpr std::int32_t kDialogDelayPrint = 43;
inline constexpr std::int32_t kDialogBoxPrint = 44;
inline constexpr int kIddSecurePrint = 533;
inline constexpr int kIddSamplePrint = 3340;
inline constexpr int kIddDelayPrint = 3377;
inline constexpr int kIddBoxPrint = 3400;

// Job types (setting 334) with a details dialog.
inline constexpr std::uint32_t kJobTypeNormal = 0;
inline constexpr std::uint32_t kJobTypeSecure = 1;
inline constexpr std::uint32_t kJobTypeSample = 2;
inline constexpr std::uint32_t kJobTypeBox = 3;
inline constexpr std::uint32_t kJobTypeDelay = 4;

// Controls.
inline constexpr int kIdcJobUserId = 1549;
inline constexpr int kIdcJobUserIdLabel = 1545;
inline constexpr int kIdcJobPassword = 1550;
inline constexpr int kIdcJobPasswordLabel = 1546;
inline constexpr int kIdcJobBoxNumber = 1557;
inline constexpr int kIdcJobBoxNumberLabel = 1551;
inline constexpr int kIdcJobBoxNumberHint = 1559;
inline constexpr int kIdcJobBoxPassword = 1558;
inline constexpr int kIdcJobBoxPasswordLabel = 1556;
inline constexpr int kIdcJobBoxPasswordHint = 1560;
inline constexpr int kIdcJobHours = 3371;
inline constexpr int kIdcJobHoursLabel = 3370;
inline constexpr int kIdcJobHoursSpin = 3372;
inline constexpr int kIdcJobMinutes = 3374;
inline constexpr int kIdcJobMinutesLabel = 3373;
inline constexpr int kIdcJobMinutesSpin = 3375;
inline constexpr int kIdcJobDocNameChoice = 1553;
inline constexpr int kIdcJobDocNameChoiceLabel = 1547;
inline constexpr int kIdcJobDocName = 1552;
inline constexpr int kIdcJobDocNameLabel = 1548;
inline constexpr int kIdcJobDescription = 1555;
inline constexpr int kIdcJobDescriptionFrame = 1554;

// Settings.
using tarncst::kFidJobType;
inline constexpr std::uint16_t kFidJobUserId = tarncst::kFidJobTypeText;
inline constexpr std::uint16_t kFidJobPin = tarncore::fid::kJobPin;  // four digits
inline constexpr std::uint16_t kFidJobPassword = 5159;     // twelve characters, stored scrambled
inline constexpr std::uint16_t kFidBoxNumber = 435;
inline constexpr std::uint16_t kFidBoxPin = tarncore::fid::kBoxPin;  // four digits
inline constexpr std::uint16_t kFidBoxPassword = 1858;     // twenty characters, stored scrambled
inline constexpr std::uint16_t kFidPrintHour = 451;
inline constexpr std::uint16_t kFidPrintMinute = 452;
inline constexpr std::uint16_t kFidDocNameChoice = 335;
inline constexpr std::uint16_t kFidDocName = 1831;

// Sheet flags (model feature words) the dialogs read.
inline constexpr DWORD kSheetFlagLongNames = 0x2;           // 24-character IDs and document names
inline constexpr DWORD kSheetFlagLongPasswords = 0x40000000; // scrambled passwords instead of PINs
inline constexpr DWORD kSheetFlagNothingRequired = FeatureBit(46);

// Resource strings.
inline constexpr UINT kIdsBoxNumberRange = 446;   // (list name, 1, limit)
inline constexpr UINT kIdsDocNameRequired = 4723;
inline constexpr UINT kIdsBoxNumberChars = 4726;
inline constexpr UINT kIdsDetailsNotEntered = 4737;  // (job type chosen, the job type's new line)
// The box number's limit when the model names none.
inline constexpr std::int32_t kDefaultBoxLimit = 500;
// jtd_IsEditEmpty reads this many characters.
inline constexpr int kEmptyCheckChars = 24;

// The dialogs' table entries, for the sheet tables and the opener's rows.
extern const WndInfo kSecurePrintEntry;
extern const WndInfo kSamplePrintEntry;
extern const WndInfo kDelayPrintEntry;
extern const WndInfo kBoxPrintEntry;
extern const PageTemplate kSecurePrintDialog;
extern const PageTemplate kSamplePrintDialog;
extern const PageTemplate kDelayPrintDialog;
extern const PageTemplate kBoxPrintDialog;
// The dialog of a job type (1-4); null for the others.
const PageTemplate* jtd_DialogForJobType(std::uint32_t jobType);

// The edit formats chosen at run time.
struct JobTypeFormats {
  static const EditFormat kUserIdLong;
  static const EditFormat kUserIdShort;
  static const EditFormat kPassword;
  static const EditFormat kPin;
  static const EditFormat kBoxPassword;
  static const EditFormat kBoxPin;
  static const EditFormat kDocNameLong;
  static const EditFormat kDocNameShort;
};

}  // namespace tarnui

INT_PTR CALLBACK jtd_SecurePrintDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK jtd_SamplePrintDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK jtd_DelayPrintDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK jtd_BoxPrintDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

INT_PTR jtd_OnInitDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                         tarnui::DispatchFrame* frame);
std::int32_t jtd_UserIdEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t jtd_PasswordEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const tarnui::ControlRow* row, const void* extra);
std::int32_t jtd_BoxPasswordEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row, const void* extra);
std::int32_t jtd_DocNameEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const tarnui::ControlRow* row, const void* extra);
std::int32_t jtd_BoxNumberEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
std::int32_t jtd_TimeEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const tarnui::ControlRow* row, const void* extra);
std::int32_t jtd_TimeSpinHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const tarnui::ControlRow* row, const void* extra);
std::int32_t jtd_BoxOkButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const tarnui::ControlRow* row, const void* extra);
std::int32_t jtd_DefaultsButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);

// 1 when the box number is accepted (an empty one is).
int jtd_CheckBoxNumber(tarnui::CallContext* context, const tarnui::ControlRow* row,
                       const tarnui::EditFormat** format);
// The box number's upper limit: the number after the last carriage return
// of the first entry text of the box number's list, else kDefaultBoxLimit.
std::int32_t jtd_BoxNumberLimit(tarnui::CallContext* context);
void jtd_ShowTwoDigitTime(tarnui::CallContext* context);
bool jtd_IsEditEmpty(tarnui::CallContext* context, int control);
// The name part of an option entry text (before its last carriage return;
// the whole text without one) as a new GlobalAlloc text in *out. 1, or 0
// without memory or arguments.
int jtd_CopyEntryName(LPCWSTR entryText, WCHAR** out);
// The description part (after the last carriage return; empty without one).
int jtd_CopyEntryDescription(LPCWSTR entryText, WCHAR** out);
void jtd_ClearPassword(tarnui::CallContext* context);
// Tells the user and turns the job type back to normal printing (unless
// the configuration enforces it). 0 on a failed write.
int jtd_FallBackToNormalPrint(tarnui::CallContext* context);
void jtd_WarnMissingField(tarnui::CallContext* context, std::uint16_t setting);
// Resets the listed settings to their defaults in the dialog's settings and
// refreshes the dialog as after a change made by `row`. 1 when every one
// was reset.
int dlg_RestoreItemDefaults(tarnui::CallContext* context, const tarnui::ControlRow* row, const std::uint16_t* ids,
                            std::int32_t count);
