// The stamp editors: four modal dialogs of the framework (page kind 4) that
// make and change the user's stamps. A text stamp (new: 18, stored: 19,
// template 525) and a picture stamp (new: 50, stored: 51, template 526).
// Each dialog works on its own settings copy (the stamp fields of
// tarnui/stamp_sync.h); OK checks the name against the user's stamp store
// and stores the stamp there. The watermark page opens them through push
// buttons with the modal-dialog action and the templates below.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// Page classes (dialog indexes).
inline constexpr std::int32_t kDialogNewTextStamp = 18;
inline constexpr std::int32_t kDialogEditTextStamp = 19;
inline constexpr std::int32_t kDialogNewBitmapStamp = 50;
inline constexpr std::int32_t kDialogEditBitmapStamp = 51;

// Help contexts of the text and the picture dialogs.
inline constexpr std::int32_t kTextStampHelpContext = 7250;
inline constexpr std::int32_t kBitmapStampHelpContext = 17120;

// The settings the editors show besides the stored stamp fields: the face,
// size, weight and slant of the stamp font (inside its LOGFONTW), the angle
// in tenths of a degree, the colour of the colour choice's custom entry,
// the orientation the preview draws the paper in and the resolution it
// scales the font with.
inline constexpr std::uint16_t kFidStampFace = 305;
inline constexpr std::uint16_t kFidStampSize = 306;
inline constexpr std::uint16_t kFidStampWeight = 307;
inline constexpr std::uint16_t kFidStampItalic = 308;
inline constexpr std::uint16_t kFidStampAngle = 311;
inline constexpr std::uint16_t kFidStampWidth = 319;
inline constexpr std::uint16_t kFidStampCustomColour = 1855;

// The colour choice: codes 1-7 are fixed colours, 8 the custom colour.
inline constexpr int kStampColourCustom = 8;
// The colour dialog's custom colours besides the first one.
inline constexpr COLORREF kWhite = 0xFFFFFF;

// A stamp name holds at most this many ANSI bytes (a double-byte character
// is never cut).
inline constexpr int kStampNameBytes = 32;
// A picture path holds at most this many ANSI bytes, and this many
// characters with its terminator (the stored form's room).
inline constexpr int kStampPathBytes = 260;
inline constexpr int kStampPathChars = 261;
// Weights of the bold check box.
inline constexpr LONG kWeightNormal = 400;
inline constexpr LONG kWeightBold = 700;

// What OK did with the stamp (stp_CheckAndStoreStamp).
enum class StampOkResult : int {
  kStored,        // stored; the dialog closes
  kAcceptedOnly,  // the store answered something unexpected: the dialog closes, nothing stored
  kRefused,       // the user was told why; the dialog stays open
};

extern const WndInfo kNewTextStampEntry;
extern const WndInfo kEditTextStampEntry;
extern const WndInfo kNewBitmapStampEntry;
extern const WndInfo kEditBitmapStampEntry;
extern const PageTemplate kNewTextStampDialog;
extern const PageTemplate kEditTextStampDialog;
extern const PageTemplate kNewBitmapStampDialog;
extern const PageTemplate kEditBitmapStampDialog;

}  // namespace tarnui

INT_PTR CALLBACK stp_NewTextStampDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK stp_EditTextStampDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK stp_NewBitmapStampDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK stp_EditBitmapStampDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// True when every character of the text is a blank (U+0020), also for an
// empty text.
bool stp_IsBlankText(LPCWSTR text);
// The name a new text stamp takes from its text: the text cut to
// kStampNameBytes ANSI bytes, never inside a double-byte character, into
// `out` (room for tarnstore::kStampNameChars characters). 1 on success.
int stp_NameFromText(LPCWSTR text, WCHAR* out);

// OK's work: the name of the settings' stamp checked against the store of
// the page's printer (`pageClass` picks the kind of check and whether the
// stamp's own name at opening may be kept), the user asked or told, and
// the stamp stored. `openedName` is the name the dialog opened with.
tarnui::StampOkResult stp_CheckAndStoreStamp(HWND page, std::int32_t pageClass, DddContext* model, void* devmode,
                                             void* printerData, LPCWSTR openedName);

// Row handlers.
std::int32_t stp_StampDialogPageHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_StampNameHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_StampTextHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_StampFaceHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_StampColorChoiceHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_ChooseStampColor(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_StampChoiceButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                          const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_PositionRadioHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_StampNumberEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_StampNumberScrollHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                          const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_BitmapPathHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_BrowseStampBitmap(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_StampDialogOkHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_StampDefaultsHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
