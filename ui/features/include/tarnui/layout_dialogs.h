// Three table-driven dialogs of the paper and graphics pages: the page
// layout dialog (class 16, template 529, modal), the colour matching page
// (class 27, template 507, a page of the graphics page's nested sheet) and
// the binding and page offset page (class 29, template 2770, a page of the
// paper-options sheet).
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/page_tables.h"

namespace tarnui {

inline constexpr std::int32_t kDialogColourProfiles = 27;
inline constexpr int kIddColourProfiles = 507;

// The longest profile path the settings hold, in characters without the
// terminator (258 bytes with it).
inline constexpr int kProfilePathChars = 128;

extern const WndInfo kLayoutDialogEntry;     // class 16
extern const WndInfo kColourProfileEntry;    // class 27
extern const WndInfo kOffsetPageEntry;       // class 29
// The colour matching page as a page of a nested sheet.
extern const PageTemplate kColourProfileTemplate;

}  // namespace tarnui

INT_PTR CALLBACK dlg_Dialog16Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_SubPage27Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_SubPage29Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// 1 when the file at `path` (a wide path, checked as it is) is an ICC
// profile the printer can use; 0 after telling the user why not (381 with
// the path when it cannot be opened, else 388; caption 265).
int dlg_CheckProfileFile(HWND page, HMODULE module, LPCWSTR path);
// The open-file actions' callbacks: a usable file becomes the source (1303,
// 1832) or the printer's profile (1304 set, 1305 cleared, 1833). 1 accepted.
int dlg_AcceptSourceProfile(tarnui::CallContext* context, LPCWSTR path, std::uint16_t fileNameOffset,
                            std::uint16_t extensionOffset);
int dlg_AcceptPrinterProfile(tarnui::CallContext* context, LPCWSTR path, std::uint16_t fileNameOffset,
                             std::uint16_t extensionOffset);

// The picture of the binding illustration for binding choice index `index`
// (0-4) and setting 437, on control 1645 or 1646; 0 for none.
int dlg_BindingIcon(std::int32_t controlId, std::int32_t index, std::int32_t value437);
// The icon of binding picture `controlId` (1645 or 1646) for the page's
// settings 382 and 437, as uiu_SetStaticIconFromItem asks for it: kPicDone
// with the icon's ID (0 for a choice without a picture),
// kPicSettingUnreadable, or kPicFailed when the model lists no binding
// choices.
int dlg_BindingIconCallback(HWND page, std::int32_t controlId, int* iconId);

// Row handlers.
std::int32_t dlg_LayoutControlsHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_LayoutStateButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                          const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_LayoutSizeTextHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_SourceProfileComboHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_PrinterProfileComboHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                            const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_ProfileLabelHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_ProfileDefaultsHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_OffsetControlsHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_BindingIconHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const tarnui::ControlRow* row, const void* extra);
