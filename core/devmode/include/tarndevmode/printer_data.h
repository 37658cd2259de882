// The per-printer settings block "PrinterData" and the printer's DEVMODE.
//
// Every print queue keeps one 6148-byte PrinterData block as the printer-data
// blob "PrinterData". Some of its fields belong to the user: they live in the
// user's UserSettingInfo record, are laid over the block whenever it is
// loaded, and are neutralised in the stored blob, so that the blob never
// holds one user's identity.
#pragma once

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

namespace tarndevmode {

// Device name of the defaults of a block that belongs to no DEVMODE.
inline constexpr const WCHAR* kDummyDeviceName = u"DummyName";

// Printer data value naming the graphics driver module for the spooler, and
// the model file's driver file selector it is taken from.
inline constexpr const WCHAR* kUserModeDriverValue = u"SPLUserModePrinterDriver";
inline constexpr int kGraphicsDriverFileSelector = 2;

// Conversion modes of DrvConvertDevMode.
inline constexpr DWORD kConvertDevmode = 1;        // CDM_CONVERT
inline constexpr DWORD kConvertDevmode351 = 2;     // CDM_CONVERT351
inline constexpr DWORD kConvertDriverDefault = 4;  // CDM_DRIVER_DEFAULT

// Answers of dm_ConvertDevmode.
inline constexpr int kConvertedFieldByField = 1;
inline constexpr int kConvertedCopied = 2;
inline constexpr int kConvertedDefaults = 3;
inline constexpr int kConvertBufferTooSmall = -1;
inline constexpr int kConvertFailed = -2;

}  // namespace tarndevmode

// Loads the printer's block (user fields laid over, migrated, or defaults)
// into `dst` (at least 6148 bytes). 1 loaded, 0 failure.
int pd_LoadPrinterData(HANDLE printer, void* dst, DddContext* context);

// Writes the user-mode driver name; with storeBlock also stores the block
// with neutral user fields (the caller's block keeps its own). The answer of
// the last step, 0 without storeBlock.
int pd_SavePrinterSettings(HANDLE printer, void* block, DddContext* context, int storeBlock);

// The export: the printer's block in the current layout. With a null buffer
// and *size 0, *size := 6148 and TRUE. FALSE for a null size, a buffer below
// 6148 bytes or a failed load.
TARN_EXPORT BOOL WINAPI GetUpgradedPrinterData(HANDLE printer, LPBYTE buffer, LPDWORD size);

// Printer data "SPLUserModePrinterDriver" := the model's graphics driver
// module, written through a handle with full access. 1 when written.
int pd_WriteUserModeDriverName(HANDLE printer);

// The directory of the driver DLL with its trailing backslash, or the driver
// directory followed by the model file's driver file name of a selector; new
// buffers (GlobalFree), null when there is none.
WCHAR* utl_GetDriverDirectory(HANDLE printer);
WCHAR* utl_GetDriverFilePath(HANDLE printer, int selector);

// The printer's PRINTER_INFO_2 (GlobalFree) whose pDevMode points to
// devmodeBuffer, which receives the printer's DEVMODE in the current layout
// (*size bytes of room; defaults when the printer has none). *converted := 1
// on success. Null on failure.
void* dm_GetPrinterInfoWithDevmode(HANDLE printer, DddContext* context, void* devmodeBuffer, DWORD* size,
                                   int* converted);

// DevQueryPrintEx: 1 when the DEVMODE's version fields are this driver's.
int dm_QueryPrintCheck(const void* devmode);

// The core of DrvConvertDevMode: 1 converted, 2 copied, 3 defaults; -1 a too
// small *size (set to 1604, ERROR_INSUFFICIENT_BUFFER); -2 failure.
int dm_ConvertDevmode(LPCWSTR printerName, DddContext* context, const void* src, void* dst, DWORD* size, DWORD mode);

// The property sheets' once-per-process hook: the check always answers 0, so
// the action (which does nothing and answers 1) never runs from there.
int dm_OnceCheckStub(HANDLE printer);
int dm_OnceActionStub(HANDLE printer);
