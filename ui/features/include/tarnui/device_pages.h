// The device sheet's pages: the device settings page (page class 5,
// template 501; its variant 46, template 3580, with the account settings
// dialog 47) with the job owner and accounting settings, and the device
// options page (page class 6, template 503): the installable options, the
// paper of each tray, the printer's network address, the status-monitor
// link and the button that reads the configuration from the printer.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/job_type_dialogs.h"
#include "tarnui/page_sets.h"
#include "tarnui/page_tables.h"
#include "tarnui/ui_text.h"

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

// --- device settings page, its variant and the account dialog -----------------------------
// Entries of the device settings page (template 501), its variant (3580)
// and the account settings dialog (class 47).
extern const WndInfo kDeviceSettingsEntry;
extern const WndInfo kDeviceSettingsAccountsEntry;
extern const WndInfo kAccountSettingsEntry;

inline constexpr std::int32_t kDialogCustomPaper = 24;
inline constexpr std::int32_t kDialogAccountSettings = 47;
inline constexpr std::int32_t kAccountDialogHelp = 42570;

inline constexpr std::uint16_t kFidAccountEnabled = 5203;  // enables the owner edits and the account button
inline constexpr std::uint16_t kFidAccountMode = 5163;     // 0: the first setting of each pair, 1: the second
inline constexpr std::uint16_t kFidOwnerSourceA = 5127;
inline constexpr std::uint16_t kFidOwnerSourceB = 5178;
inline constexpr std::uint16_t kFidOwnerNameA = 5121;  // the name typed for source 7 of each set
inline constexpr std::uint16_t kFidOwnerNameB = 5150;
inline constexpr std::uint16_t kFidDefaultOwner = 0x9017;  // shows the logon name, read-only

// Sheet flags of the account rows.
inline constexpr DWORD kSheetFlagDefaultOwner = 0x1000000;   // owner source 0 shows a text
// (kSheetFlagAccountDialog of the page sets: the variant with the account
// dialog.) The sheet flag of numeric passwords also makes the owner text
// digits only.
inline constexpr DWORD kSheetFlagNumericOwner = kSheetFlagLongPasswords;
// Model features of the account dialog.
inline constexpr DWORD kFeatureNoAccountTexts = 0xFFFF0000u + 44;
inline constexpr DWORD kFeatureNoDepartment = 0xFFFF0000u + 58;

// An owner name read from the logon when the logon name does not fit.
inline constexpr const char16_t* kUnknownOwner = u"UnknownUser";
inline constexpr int kOwnerNameBytes = 32;   // limit of an owner edit without a range
inline constexpr int kOwnerSuffixBytes = 9;  // what owner sources 4 and 6 add to the name

inline constexpr UINT kIdsAccountCaption = 265;
inline constexpr UINT kIdsConfirmTruncate = 492;  // (the typed text)
inline constexpr UINT kIdsOwnerRequired = 5191;
// A source that sends a typed owner name, with none typed.
inline constexpr UINT kIdsOwnerNotTyped = 5195;
inline constexpr UINT kIdsPrinterNotReached = 5194;

}  // namespace tarnui

INT_PTR CALLBACK dlg_DeviceSettingsTabProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_DeviceSettingsExTabProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_AccountSettingsDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The logon user name ("UnknownUser" when it fails the field's character
// check with `lists`, which may be null), cut to `limit` ANSI bytes. 1 when
// copied out.
int dlg_GetDefaultOwnerName(int limit, const tarnui::CharClassLists* lists, DWORD flags, WCHAR* out, std::size_t chars);
// Asks whether an owner text longer than `limit` may be cut: 3 cut and
// stored, 0 cancelled (the previous owner source is back), 1 otherwise.
int dlg_ConfirmTruncateText(tarnui::CallContext* context, std::uint16_t setting, int limit,
                            const tarnui::ControlRow* row);

std::int32_t dlg_AccountPairHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*, const void*);
std::int32_t dlg_OwnerTextEditHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                      const void*);
std::int32_t dlg_OwnerNameEditHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                      const void*);
std::int32_t dlg_AccountDefaultsHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                        const void*);
std::int32_t dlg_AccountButtonHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                      const void*);
std::int32_t dlg_AccountDialogPageHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*,
                                          const void*);
std::int32_t dlg_FormDbItemHandler(tarnui::CallContext*, UINT, WPARAM, LPARAM, const tarnui::ControlRow*, const void*);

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
