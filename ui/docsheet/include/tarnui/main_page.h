// The document sheet's main page (page class 1) in its three variants: the
// row tables of templates 518 (the usual page), 3856 (an output summary
// instead of the finishing rows, finisher mode 2) and 580 (paper size,
// source and banner on the page, finisher mode 3), the sub-tables that
// choose a button's dialog at run time, the help maps and the page's own
// row handlers. The favourites combo is in favorites_combo.h.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnmodel/ddd_caps.h"
#include "tarnplat/windows.h"
#include "tarnui/dialog_ids.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// The dialogs the page's buttons open (their page class is the dialog index).
inline constexpr std::int32_t kDialogFavoriteSave = 35;
inline constexpr std::int32_t kDialogFavoriteManager = 36;
inline constexpr std::int32_t kDialogGuideFirst = 58;
inline constexpr int kIddFavoriteSave = 929;
inline constexpr int kIddFavoriteManager = 930;
inline constexpr int kIddGuideFirst = 3942;
inline constexpr int kIddGuideSecond = 3943;
inline constexpr int kIddGuideThird = 3970;

// Pseudo settings that name the page's buttons to the constraint engine.
inline constexpr std::uint16_t kFidBackPagesButton = 0x9004;
inline constexpr std::uint16_t kFidBannerButton = 0x900A;
inline constexpr std::uint16_t kFidPaperTypeButton = 0x9012;
inline constexpr std::uint16_t kFidFavoritePresets = 0x9018;
inline constexpr std::uint16_t kFidJobDetailsButton = 0x9020;
inline constexpr std::uint16_t kFidPrinterStatusButton = 0x9021;
inline constexpr std::uint16_t kFidCustomSizeButton = 0x9028;
inline constexpr std::uint16_t kFidGuideButton = 0x9035;

// Settings the page's handlers read.
inline constexpr std::uint16_t kFidMainJobType = 334;
inline constexpr std::uint16_t kFidMainPaperSize = 8;
inline constexpr std::uint16_t kFidMainCopies = 12;

// Job types of setting 334 the page treats apart.
inline constexpr std::int64_t kJobTypeWithoutOutput = 5;  // no output summary, no finishing dialog
// The paper size value of the user's own size.
inline constexpr std::int64_t kPaperSizeCustom = 256;

// The model bit under which the details dialogs require nothing; leaving
// the page then checks the job-type details instead.
inline constexpr DWORD kFeatureCheckDetailsOnLeave = FeatureBit(46);
// The sheet flag that opens the details dialog after the job type changed.
inline constexpr DWORD kSheetFlagDetailsAfterChange = 0x10000000;

// Job types whose details are checked when the page is left, besides the
// secure, sample and box types of the details dialogs (job_type_dialogs.h).
inline constexpr std::int64_t kJobTypeSecureAlt = 7;
inline constexpr std::int64_t kJobTypeSampleAlt = 8;
// The texts the details need: the user ID of a secure or sample job and the
// box number of a box job.
inline constexpr std::uint16_t kFidJobIdText = 5129;
inline constexpr std::uint16_t kFidBoxNumberText = 435;
// The messages that keep the user on the page (caption 265).
inline constexpr UINT kIdsDetailsCaption = 265;
inline constexpr UINT kIdsBoxNumberMissing = 4726;
inline constexpr UINT kIdsSecureIdMissing = 4727;
inline constexpr UINT kIdsSampleIdMissing = 4728;
inline constexpr UINT kIdsSecureAltIdMissing = 4734;
inline constexpr UINT kIdsSampleAltIdMissing = 4735;
// The value text of a required detail that was left empty.
inline constexpr UINT kIdsDetailNotEntered = 740;

// Rows of the sub-tables.
inline constexpr int kJobTypeSubRows = 7;
inline constexpr int kFeatureLevelSubRows = 3;

// The page's entries in its three variants, and its templates.
extern const WndInfo kMainPageEntry;          // template 518
extern const WndInfo kMainPageOutputEntry;    // template 3856
extern const WndInfo kMainPageExtendedEntry;  // template 580
extern const PageTemplate kMainPageTemplate;
extern const PageTemplate kMainPageOutputTemplate;
extern const PageTemplate kMainPageExtendedTemplate;
// The variant's entry for a finisher mode (uiu_GetModeFromItem4359).
const WndInfo* mp_MainPageEntryForMode(int finisherMode);

// The sub-tables: the row a button uses for a job type (334) or a feature
// level (0-2); null beyond the table.
const ControlRow* mp_JobTypeSubRow(std::int64_t jobType);
const ControlRow* mp_FeatureLevelSubRow(int level);

}  // namespace tarnui

// The page procedure of all three variants.
INT_PTR CALLBACK dlg_MainPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR dlg_MainPageInitDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                               tarnui::DispatchFrame* frame);
INT_PTR dlg_MainPageSetActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                              tarnui::DispatchFrame* frame);

// Row handlers (the framework's contract: context, message, wParam, lParam,
// row, extra).
std::int32_t dlg_JobDetailsButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_ButtonLeaveHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_FeatureLevelButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_SummaryTextHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_OutputSummaryHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_OutputButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_CopiesEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_PaperSizeComboHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_ComboStatesHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const tarnui::ControlRow* row, const void* extra);

// A text setting whose first character is 0 (false for other value types).
bool dlg_IsTextSettingEmpty(tarnui::CallContext* context, std::uint16_t functionId);
// When the page becomes active: true when the site enforces the job type
// (334), it is a secure or sample type (1, 2, 7, 8) and its user ID (5129)
// is empty, so that the details dialog opens at once.
bool dlg_NeedsJobDetailsOnEnter(tarnui::CallContext* context);
// When the page is left: the message of a job type whose required text is
// empty (shown); true when one was shown and the page must stay.
bool dlg_CheckJobDetailsOnLeave(tarnui::CallContext* context);
// Tells the user that the job type (`jobTypeId`, shown with its current
// option) needs the detail setting `detailId`; 1 when the message was shown.
int dlg_ShowMissingDetailMessage(tarnui::CallContext* context, std::uint16_t jobTypeId, std::uint16_t detailId);

// With the leave-check model bit, lets the next kill-activation of the page
// pass without the job-type checks (a dialog is about to open); 1.
int dlg_AllowNextLeave(tarnui::CallContext* context);
// After a refresh: when the paper size became the user's own size on the
// paper size combo, posts the row command that opens the custom size dialog.
int dlg_PaperSizeChangeCheck(tarnui::CallContext* context, std::int32_t controlId);
// Rebuilds the cached option list of a setting from the model, keeping its
// reference count; 1 on success (also when nothing holds it).
int dlg_RebuildOptionListRefs(tarnui::CallContext* context, std::uint16_t functionId);
