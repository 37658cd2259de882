// The guide (a three-step wizard of pages 58, 59 and 60, opened from the
// main page) and the fax phonebook button.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/page_tables.h"

namespace tarnui {

inline constexpr std::int32_t kDialogGuide1 = 58;
inline constexpr std::int32_t kDialogGuide2 = 59;
inline constexpr std::int32_t kDialogGuide3 = 60;

// The setting that tells the model's constraints which step shows (0
// outside the guide) and the guide's choices.
inline constexpr std::uint16_t kFidGuideStep = 1887;
inline constexpr std::uint16_t kFidGuideChoice = 1882;
inline constexpr std::uint16_t kFidGuideListA = 1883;
inline constexpr std::uint16_t kFidGuideListB = 1884;
inline constexpr std::uint16_t kFidGuideListC = 1885;
inline constexpr std::uint16_t kFidGuideText = 1886;
inline constexpr std::uint16_t kFidGuideStatus = 0x9036;
// The note field's text margins, pixels on each side.
inline constexpr int kGuideNoteMargin = 3;

// The wizard buttons each page asks for.
inline constexpr LPARAM kGuideButtonsFirst = PSWIZB_NEXT;
inline constexpr LPARAM kGuideButtonsSecond = PSWIZB_BACK | PSWIZB_NEXT;
inline constexpr LPARAM kGuideButtonsLast = PSWIZB_BACK | PSWIZB_FINISH;

// The fax phonebook: its settings, strings and the library's entry.
inline constexpr std::uint16_t kFidFaxInstalled = 4125;
inline constexpr std::uint16_t kFidFaxJobType = 334;
inline constexpr std::int64_t kJobTypeFax = 5;
inline constexpr int kSharedFolderPhoneBooks = 3;  // utl_GetSharedDocumentsPath
inline constexpr UINT kIdsPhoneBookKey = 9368;
inline constexpr UINT kIdsPhoneBookLibrary = 9370;
inline constexpr int kPhoneBookKeyChars = 127;
inline constexpr int kPhoneBookPathChars = 260;
inline constexpr const char* kPhoneBookEntry = "uiPhonebook";

// The fax page's settings: how faxes are sent, their resolution and the
// cover sheet.
inline constexpr std::uint16_t kFidFaxSendMode = 1803;
inline constexpr std::uint16_t kFidFaxResolution = 1860;
inline constexpr std::uint16_t kFidFaxCover = 1859;

extern const WndInfo kFaxPageEntry;         // template 517
extern const WndInfo kFaxCompactPageEntry;  // template 6011, without the resolution
extern const PageTemplate kFaxPageTemplate;
extern const PageTemplate kFaxCompactPageTemplate;
extern const WndInfo kGuidePage1Entry;
extern const WndInfo kGuidePage2Entry;
extern const WndInfo kGuidePage3Entry;

}  // namespace tarnui

// The guide pages' procedures (nested pages of a wizard sheet).
INT_PTR CALLBACK gde_GuidePage1Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK gde_GuidePage2Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK gde_GuidePage3Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Puts `step` into setting 1887 through the constraints and resolves the
// change; 1 when set, 0 when the constraints refused (1887 unchanged).
int gde_SetGuideStep(HWND page, tarnui::CallContext* context, std::int32_t step);
// Sizes a step label to its step bitmap, over its step picture.
int gde_PlaceStepLabel(HWND page, std::int32_t labelId, std::int32_t pictureId, std::int32_t bitmapId);
// Centres a static text vertically on its own text.
int gde_CentreStaticText(HWND page, std::int32_t controlId);
// The last page's note field shows its vertical scroll bar only while its
// text is longer than the field shows at once; 1 when the bar shows.
int gde_UpdateNoteScrollBar(HWND page);

// The fax page's procedure (page class 52), its buttons and the phonebook
// button's handler.
INT_PTR CALLBACK dlg_FaxFeaturePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
int pbk_UpdateFaxPageButtons(tarnui::CallContext* context);
std::int32_t pbk_OpenFaxPhonebook(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const void* extra);
// The phonebook folder (made, with every folder on its way) and the HKCU
// key naming it; then the outside library, when it loads. 1 when the folder
// and key were made.
int pbk_PreparePhoneBook(HWND owner);
