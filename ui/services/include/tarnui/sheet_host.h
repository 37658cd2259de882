// Where a property sheet was opened from. A document sheet opened as a
// printer's printing preferences (from the shell's printer folder or the
// printer interface) keeps its settings per user or per printer; one opened
// by an application keeps them with the document. The sheet cannot ask its
// host, so it reads the title of the window it was opened in and compares it
// with the captions the preferences windows carry.
#pragma once

#include <cstddef>

#include "tarnplat/windows.h"

namespace tarnui {

// Answers of ui_ClassifySheetHost.
inline constexpr int kHostUnknown = 0;          // a printer window whose title is no preferences caption
inline constexpr int kHostApplication = 1;      // not opened from the printer interface
inline constexpr int kHostDefaultsCaption = 2;  // title holds resource string kIdsPrintingDefaultsCaption
inline constexpr int kHostBuiltinCaption = 3;   // title holds one of kPreferencesCaptions
inline constexpr int kHostPrintUiCaption = 4;   // title holds the printer interface's own caption

// Sheet flag that asks for the title test; without it (from Windows XP on)
// the sheet counts as an application's.
inline constexpr WORD kSheetFlagTestHostTitle = 0x10;

// Resource string (of the driver's resource file) with the caption of the
// printer's default-preferences window.
inline constexpr UINT kIdsPrintingDefaultsCaption = 751;

// The printer interface's module, its caption string and the user's
// interface-language value that redirects it to a language pack.
inline constexpr const WCHAR* kPrintUiModule = u"printui.dll";
inline constexpr UINT kIdsPrintUiCaption = 15380;
inline constexpr const WCHAR* kDesktopKey = u"Control Panel\\Desktop";
inline constexpr const WCHAR* kMultiUiLanguageValue = u"MultiUILanguageID";
// Module whose top-level windows are the shell's (before Windows XP).
inline constexpr const WCHAR* kShellModuleName = u"SHELL32";

// Window titles and captions are read into buffers of this many characters.
inline constexpr int kHostTitleChars = 260;

// The printing-preferences captions the sheet knows, searched in this order.
inline constexpr std::size_t kPreferencesCaptionCount = 30;
extern const WCHAR* const kPreferencesCaptions[kPreferencesCaptionCount];

}  // namespace tarnui

// 0-4 (tarnui::kHost*): the title of the window just below the top-level
// window above `window` decides, after the sheet flags (or, before Windows
// XP, the top-level window's module) said the title is worth testing.
int ui_ClassifySheetHost(HWND window, LPCWSTR printerName, WORD sheetFlags);
// 1 when `title` contains `pattern`; when the printer name contains the
// pattern too (a printer named after a caption), the title must contain it a
// second time after the first occurrence. An empty pattern (a caption that
// could not be loaded) matches nothing.
int ui_TitleContains(LPCWSTR title, LPCWSTR pattern, LPCWSTR printerName);
// The printer interface's caption (string 15380 of printui.dll, or of its
// language pack when the user chose an interface language), copied into
// `out` with at most `size` characters including the terminator. 1 with the
// caption; 0 when the module or its string cannot be loaded. The module is
// read as a data file: none of its code runs.
int ui_LoadPrintUiCaption(WCHAR* out, std::size_t size);
