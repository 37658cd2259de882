// The document and device property sheets: the PROPSHEETUI callback the
// common property-sheet host (compstui) calls for both, the sheet session it
// creates at INIT and frees at DESTROY, the storage done when a sheet is
// confirmed (SET_RESULT), and the copying of the model's papers into the
// spooler's form list.
//
// A sheet session lives from INIT to DESTROY in the host's UserData and runs
// on the host's UI thread; nothing here is locked.
#pragma once

#include <cstdint>
#include <string>

#include "tarncore/messages.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/compstui.h"
#include "tarnplat/winddiui.h"
#include "tarnplat/windows.h"
#include "tarnui/page_sets.h"
#include "tarnui/sheet_session.h"

namespace tarnui {

// Sheet types of ui_PropSheetUICallback (the page sets' sheet kinds).
inline constexpr int kSheetTypeDevice = kPageSetDevice;
inline constexpr int kSheetTypeDocument = kPageSetDocument;

// Sheet flags written at INIT (SheetState::sheetFlags). Bit 0x10 asks
// ui_ClassifySheetHost to look at the host window's title.
inline constexpr WORD kSheetFlagsDocument = 0x21;
inline constexpr WORD kSheetFlagsPrinterDefaults = 0x11;  // document sheet with DM_USER_DEFAULT
inline constexpr WORD kSheetFlagsDevice = 0x12;

// fMode bits of a DOCUMENTPROPERTYHEADER the sheets read.
inline constexpr DWORD kModeUpdateOrCopy = DM_UPDATE | DM_COPY;

// What the sheet header tells the host: its title is the printer's name,
// there is no Apply button of the host's own, and the sheet's icon.
inline constexpr WORD kInfoHeaderFlags = PSUIHDRF_PROPTITLE | PSUIHDRF_NOAPPLYNOW;
inline constexpr ULONG_PTR kSheetIconId = 64082;

// Spooler forms measure in 0.001 mm, the model in 0.1 mm.
inline constexpr LONG kFormUnitsPerModelUnit = 100;

// Custom paper slots read from the spooler's forms: a missing form shows
// as A4 (0.1 mm).
inline constexpr int kCustomPaperSlotCount = 20;
inline constexpr std::int32_t kMissingCustomFormWidth = 2100;
inline constexpr std::int32_t kMissingCustomFormLength = 2970;
// Forms added for custom paper codes: A4 (0.001 mm).
inline constexpr LONG kCustomFormWidth = 210000;
inline constexpr LONG kCustomFormLength = 297000;
// Model papers that never become spooler forms (the user-defined paper).
inline constexpr WORD kUserDefinedPaperCode = 256;

// Settings and model sections the sheets read or write.
inline constexpr std::uint16_t kFidPrinterBlockRevision = 0x200B;  // u16 of the printer block
inline constexpr int kSectionModelRegistryPath = 30;

// Where a confirmed document sheet keeps its device part: setting 439.
inline constexpr BYTE kDeviceInPrinterData = 0;
inline constexpr BYTE kDeviceInFileOrUserKey = 1;
// Storage modes of pd_StoreUserSettingInfo for the document and device sheets.
inline constexpr int kUserSettingsDeviceSheet = 1;
inline constexpr int kUserSettingsPerUser = 2;
inline constexpr int kUserSettingsShared = 3;

// The per-document file: made with this prefix in the user's temporary
// folder; its path must fit setting 374 (128 characters and a terminator).
inline constexpr const WCHAR* kDocPropFilePrefix = tarncore::kDocumentTempPrefix;
inline constexpr std::size_t kDocPropPathChars = 128;

// Printer data written as a probe of the user's permission to change the
// printer (REG_DWORD 1; it stays stored).
inline constexpr const WCHAR* kPermissionProbeValue = u"Permission";

// The PROPSHEETUI callback of both sheets; the sheet session is the info's
// UserData from INIT to DESTROY.
using PageCallback = UINT(CALLBACK*)(HWND, UINT, LPPROPSHEETPAGEW);

}  // namespace tarnui

// The sheets' callback: sheet type 2 document, 1 device; lParam is the
// reason's argument, lParamInit the DOCUMENTPROPERTYHEADER or
// DEVICEPROPERTYHEADER the sheet was asked for. INIT answers 1 with the
// pages added (-1 after a failure), GET_INFO_HEADER and DESTROY 1,
// SET_RESULT 0 (the exports store), anything else -1.
LONG ui_PropSheetUICallback(int type, PROPSHEETUI_INFO* info, LPARAM lParam, LPARAM lParamInit,
                            tarnui::PageCallback pageCallback);
// A new sheet session over the printer's settings, the caller's DEVMODE
// merged in (document sheets) and the device part from where it is kept;
// null when the model, printer data, merge, custom paper slots, model
// registry path or the sheet state cannot be had (nothing stays allocated).
tarnui::SheetSession* ui_CreateSheet(HANDLE printer, const DEVMODEW* devmode, DWORD mode);
// Frees the sheet state with everything it owns, then the session.
void ui_DestroySheet(tarnui::SheetSession* session);

// The device sheet's SET_RESULT storage: the printer's settings block (unless
// the stored block is of a newer revision than the sheet's), the shared user
// settings and the directory values. TRUE for a session, FALSE for none.
BOOL ui_SaveDeviceSettings(tarnui::SheetSession* session);

// Makes the per-document file in `folder` (null: the user's temporary
// folder) and names it in setting 374 of `devmode`. A name longer than the
// setting holds is removed again and nothing is stored. 1 with *path.
int ui_MakeDocPropFile(LPCWSTR folder, void* devmode, std::u16string* path);

// Thin wrappers over the device-settings store: with `path` the per-document
// file, else store 2 (printer data) or 3 (the per-user key). 0 without a
// printer handle and path, or without a device part.
int ui_WriteDocPropFile(HANDLE printer, DddContext* model, LPCWSTR path, int store, const void* faxList,
                        const void* devicePart, const void* storedJob, DWORD storedJobBytes);
int ui_ReadDocPropFile(HANDLE printer, DddContext* model, LPCWSTR path, int store, void** faxList, void* devicePart,
                       void** storedJob, DWORD* storedJobBytes);

// The device part that goes with a document's settings (a DEVMODE hands
// on only its document part): the document's own file when setting 374
// names a usable one, else the store setting 439 names (the user's key or
// printer data), read into `devicePart` with the stored-job block kept with
// it when `storedJob` is given. 1 when read from one of them; 0 when none
// answered, and `devicePart` then holds the model's defaults.
int ui_LoadStoredDevicePart(HANDLE printer, DddContext* model, void* settings, void* printerData, void* devicePart,
                            void** storedJob, DWORD* storedJobBytes);

// Copies the model's papers that the spooler lacks into its form list. 1
// when every needed form was added, 0 when one could not be.
int ui_AddModelForms(HANDLE printer, DddContext* model);
// Adds the form of one model paper under `formName`; TRUE when added.
BOOL ui_AddCustomForm(HANDLE printer, const DddRecord* paper, LPCWSTR formName);
