// The printer-interface plug-in (libtarnui.so): its exported entry points
// and the operations behind them that need no property sheet.
//
// Every export except DllInitialize runs in one bracket: an entry trace line
// with its name, one counted reference to the resource file for the call,
// the work, then the exit trace line with the result. The thread's last
// error the caller reads is the one the work left.
//
// The property sheets behind DrvDocumentPropertySheets,
// DrvDevicePropertySheets and PrinterProperties are in
// tarnui/property_sheets.h.
#pragma once

#include <cstdint>
#include <span>

#include "tarncore/typed_format.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/winddiui.h"
#include "tarnplat/windows.h"
#include "tarnui/status_tools.h"
#include "tarnui/ui_units.h"  // kFidFinisherKind

namespace tarnui {

// The document part of the driver's DEVMODE that the spooler and
// applications exchange, and the public DEVMODEW alone.
inline constexpr DWORD kDocumentPartBytes = 1604;
inline constexpr DWORD kPublicDevmodeBytes = 220;

// The message DevQueryPrintEx gives for a DEVMODE that is not the driver's.
inline constexpr const char16_t* kInvalidDevmodeText = u"Invalid DEVMODE structure.";

// Model section of the colour profile's file name.
inline constexpr int kSectionColourProfile = 13;

// Settings this part reads.
inline constexpr std::uint16_t kFidDuplexUnit = 4103;       // flag of the printer's block
inline constexpr std::uint16_t kFidStapleUnitA = 4101;      // flag
inline constexpr std::uint16_t kFidStapleUnitB = 4116;      // flag
inline constexpr std::uint16_t kFidStaplerSupport = 5134;   // 16-bit; 1 = stapling works
inline constexpr std::uint16_t kFidOutputLengthByBlock = 1341;
inline constexpr std::uint16_t kFidDmSpecVersion = 2;
inline constexpr std::uint16_t kFidDmSize = 4;

// Printer data key and values describing the printer to the directory.
inline constexpr const char16_t* kDsDriverKey = u"DsDriver";
inline constexpr const char16_t* kDsDuplexValue = u"printDuplexSupported";
inline constexpr const char16_t* kDsStaplingValue = u"printStaplingSupported";

// Lock slots the plug-in creates at process attach.
inline constexpr int kPluginLockSlots = 7;

}  // namespace tarnui

// The bounded formatter of DevQueryPrintEx: "%s" a wide text (null: a
// blank), "%d" "%u" "%x" "%X" a number, "%c" a character, "%!" a resource
// string by number (at most 256 characters); "%" before anything else
// writes that character. At most size - 1 characters and a terminator are
// written, so a null buffer or size 0 writes nothing; *needed (when given)
// is the whole text's length plus one. The number of characters written.
int ui_FormatMessage(HMODULE resources, WCHAR* buffer, DWORD size, DWORD* needed, const WCHAR* format,
                     std::span<const tarncore::FormatArg> args);

// Writes the "DsDriver" values of the printer from its settings block.
// TRUE when both were written; FALSE without the stapling value when the
// finisher setting cannot be read.
BOOL ui_PublishDsCapabilities(HANDLE printer, void* printerData);

// Installs the pages the page libraries build (job-type dialogs, feature
// dialogs) into the sheets' page sets, once per process; 1 when every one
// was taken. Sheet creation calls it before it builds the pages.
int ui_InstallPages();
// Puts the status-monitor opener (status monitor or the printer's web
// page) into the main page's status tools.
void ui_FillStatusPageTool(tarnui::MainPageStatusTools* tools);

// Document properties without a sheet: 1604 when there is nothing to fill,
// 1 when pdmOut was filled, -1 on failure. pdmIn is read no further than its
// own sizes; pdmOut receives 1604 bytes unless its block is known to be
// shorter or the application sent a public DEVMODE only (then 220, with
// dmDriverExtra 0).
LONG ui_MergeDocumentProperties(DOCUMENTPROPERTYHEADER* header);

// Rewrites the printer's stored data in this driver's form: full = the
// settings block, the device part with its fax and stored-job blocks, the
// job-owner flag and the font substitution table; otherwise the table only.
// 1 on success.
int ui_UpgradePrinterData(HANDLE printer, DddContext* context, int full);

// Non-zero when the process token's groups hold BUILTIN\Administrators.
int uiu_IsUserAdministrator();

// Shows compstui's common property sheet; its answer, -1 when compstui or
// its entry is missing (result then not written).
LONG ui_CallCommonPropertySheet(HWND owner, void* callback, LPARAM lParam, LONG* result);

// The exports (see tarnui.exports).
TARN_EXPORT BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID reserved);
TARN_EXPORT BOOL WINAPI DevQueryPrintEx(DEVQUERYPRINT_INFO* info);
TARN_EXPORT LONG WINAPI DrvDocumentProperties(HWND owner, HANDLE printer, LPWSTR deviceName, DEVMODEW* out,
                                              DEVMODEW* in, DWORD mode);
TARN_EXPORT LONG WINAPI DrvAdvancedDocumentProperties(HWND owner, HANDLE printer, LPWSTR deviceName, DEVMODEW* out,
                                                      DEVMODEW* in);
TARN_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
TARN_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam);
TARN_EXPORT BOOL WINAPI PrinterProperties(HWND owner, HANDLE printer);
TARN_EXPORT int WINAPI DrvDocumentEvent(HANDLE printer, void* dc, int event, ULONG inSize, PVOID in, ULONG outSize,
                                        PVOID out);
TARN_EXPORT DWORD WINAPI DrvDeviceCapabilities(HANDLE printer, LPWSTR deviceName, WORD capability, PVOID output,
                                               DEVMODEW* devmode);
TARN_EXPORT BOOL WINAPI DrvQueryColorProfile(HANDLE printer, DEVMODEW* devmode, ULONG queryMode, VOID* buffer,
                                             ULONG* size, ULONG* flags);
TARN_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode);
TARN_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, INT event, DWORD flags, LPARAM lParam);
TARN_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE info);
