// The device sheet's device options page (page class 6, template 503): the
// installable options, the paper of each tray, the printer's network
// address, the status-monitor link and the button that reads the
// configuration from the printer.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/page_tables.h"

namespace tarnui {

inline constexpr std::int32_t kPageClassDeviceOptions = 6;

// Settings the page reads and writes.
inline constexpr std::uint16_t kFidSelectedTray = 8208;
inline constexpr std::uint16_t kFidStatusLink = 5199;
inline constexpr std::uint16_t kFidConfigureButton = 0x901F;
inline constexpr std::uint16_t kFidFirstTypeName = 6401;   // media codes 13-17
inline constexpr std::uint16_t kFidFirstTrayPaper = 6145;  // 15 trays' paper settings
inline constexpr int kTrayPaperSettings = 15;
// The paper option of a tray's own user size: offered only while chosen.
inline constexpr std::uint16_t kTrayUserPaperValue = 275;
// Slot states of a tray option the tray list does not start on.
inline constexpr std::int16_t kTraySlotSkipA = 1;
inline constexpr std::int16_t kTraySlotSkipB = 6;
// The installable options of list 1046.
inline constexpr int kInstallableOptionCount = 44;

// The page's entry (installed for template 503).
extern const WndInfo kDeviceOptionsEntry;

}  // namespace tarnui

INT_PTR CALLBACK dlg_DeviceOptionsTabProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Reads the configuration from the printer and applies it to the page's
// settings: the address (shown in the address edit), the community and the
// SNMP version where the model has them, the rule values as user changes
// (constraints run) and the tray values directly; the tray paper lists are
// rebuilt. 1 when the configuration was read and applied; 0 otherwise, and
// then nothing was changed.
int dlg_ConfigureFromPrinter(tarnui::CallContext* context, const tarnui::ControlRow* row);

// Row handlers of the page.
std::int32_t dlg_OptionValueComboHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                         const void*);
std::int32_t dlg_TrayListHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*, const void*);
std::int32_t dlg_TrayItemComboHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                      const void*);
std::int32_t dlg_TypeNameEditHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                     const void*);
std::int32_t dlg_AddressEditHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                    const void*);
std::int32_t dlg_ConfigureButtonHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                        const void*);
std::int32_t dlg_StatusLinkHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                   const void*);
