// The sheet exports and what they store when a sheet is confirmed: the
// document sheet's device part in the document's own file, the user's key
// or printer data; the device sheet's printer settings; and the printer
// properties' permission probe.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin_internal.h"
#include "tarncore/fid.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarndevmode/device_blocks.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_data.h"
#include "tarndevmode/printer_info.h"
#include "tarndevmode/temp_records.h"
#include "tarndm/dm_core.h"
#include "tarnplat/winspool.h"
#include "tarnstore/pd_blob.h"
#include "tarnstore/pd_user.h"
#include "tarnui/doc_events.h"
#include "tarnui/plugin.h"
#include "tarnui/property_sheets.h"
#include "tarnui/sheet_host.h"

namespace {

using tarnui::ExportBracket;
using tarnui::GlobalHolder;
using tarnui::SheetSession;
using tarnui::SheetState;

// The pages' callback: page lifetimes are the host's.
UINT CALLBACK PageCallback(HWND, UINT, LPPROPSHEETPAGEW) { return 1; }

struct PrinterCloser {
  void operator()(HANDLE printer) const {
    if (printer) ClosePrinter(printer);
  }
};
using OwnedPrinter = std::unique_ptr<void, PrinterCloser>;

// The document sheet's storage after a confirmed change: where the device
// part goes depends on the window the sheet was opened from. The output
// DEVMODE gets the document part, with setting 439 and the file's path.
bool StoreDocumentSettings(SheetSession* session, DOCUMENTPROPERTYHEADER* header) {
  SheetState* sheet = session->sheet;
  if (!sheet || !header->pdmOut) return false;
  void* devmode = session->current.devmode;
  dm_CopyDevmode(header->pdmOut, devmode, tarndevmode::kDocumentPartKind);
  GlobalHolder info(pd_GetPrinterInfo(sheet->printer, 2));
  if (!info) return false;

  std::u16string path;
  int store = tarndevmode::kStorePrinterData;
  BYTE where = tarnui::kDeviceInPrinterData;
  int userMode = tarnui::kUserSettingsShared;
  const int host = ui_ClassifySheetHost(session->owner, sheet->printerName, sheet->sheetFlags);
  if (host == tarnui::kHostApplication) {
    tarnui::ReadSettingText(tarncore::fid::kDocPropFile, devmode, nullptr, &path);
    if (path.empty() && !ui_MakeDocPropFile(nullptr, devmode, &path)) return false;
    store = 0;
    where = tarnui::kDeviceInFileOrUserKey;
    userMode = tarnui::kUserSettingsPerUser;
  } else if (host != tarnui::kHostUnknown) {
    store = tarndevmode::kStorePerUser;
    where = tarnui::kDeviceInFileOrUserKey;
    userMode = tarnui::kUserSettingsPerUser;
  }
  if (!tarnui::WriteSettingNumber(tarnui::kFidDeviceStorePerUser, devmode, nullptr, where)) return false;

  HANDLE opened = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  auto* printerInfo = static_cast<PRINTER_INFO_2W*>(info.get());
  if (!OpenPrinterW(printerInfo->pPrinterName, &opened, host == tarnui::kHostUnknown ? &all : nullptr))
    return false;
  OwnedPrinter printer(opened);
  const void* devicePart = static_cast<const BYTE*>(devmode) + tarndm::kDocumentPartSize;
  ui_WriteDocPropFile(opened, sheet->model, path.empty() ? nullptr : path.c_str(), store, nullptr, devicePart,
                      session->current.blob, static_cast<DWORD>(session->current.blobSize));
  if (!path.empty()) pd_TrackTempFile(sheet->model, session->owner, path.c_str());
  BYTE record[tarnstore::kUserSettingInfoSize] = {};
  if (pd_BuildUserSettingInfo(opened, sheet->model, session->current.printerData, record))
    pd_StoreUserSettingInfo(opened, sheet->model, record, userMode);
  printer.reset();
  dm_CopyDevmode(header->pdmOut, devmode, tarndevmode::kDocumentPartKind);
  return true;
}

LONG DocumentSheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (!info) return lParam ? ui_MergeDocumentProperties(reinterpret_cast<DOCUMENTPROPERTYHEADER*>(lParam)) : -1;
  if (!info->lParamInit) return -1;
  const LONG answer =
      ui_PropSheetUICallback(tarnui::kSheetTypeDocument, info, lParam, info->lParamInit, PageCallback);
  if (answer != 0 || info->Reason != PROPSHEETUI_REASON_SET_RESULT) return answer;
  auto* session = reinterpret_cast<SheetSession*>(info->UserData);
  const auto* result = reinterpret_cast<const SET_RESULT_INFO*>(lParam);
  if (!session || !result) return -1;
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info->lParamInit);
  if (result->Result == CPSUI_OK && (header->fMode & tarnui::kModeUpdateOrCopy) &&
      !StoreDocumentSettings(session, header))
    return -1;
  info->Result = static_cast<ULONG_PTR>(result->Result);
  return 1;
}

LONG DeviceSheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (!info || !info->lParamInit) return -1;
  const LONG answer = ui_PropSheetUICallback(tarnui::kSheetTypeDevice, info, lParam, info->lParamInit, PageCallback);
  if (answer != 0 || info->Reason != PROPSHEETUI_REASON_SET_RESULT) return answer;
  auto* session = reinterpret_cast<SheetSession*>(info->UserData);
  const auto* result = reinterpret_cast<const SET_RESULT_INFO*>(lParam);
  if (!session || !result || !ui_SaveDeviceSettings(session)) return -1;
  info->Result = static_cast<ULONG_PTR>(result->Result);
  return 1;
}

// The stored printer block's layout revision, read from a zeroed block of
// full size (a stored blob may be shorter than the current layout).
bool StoredBlockRevision(HANDLE printer, std::uint32_t* revision) {
  DWORD size = 0;
  if (!pd_ReadBlob(printer, tarnstore::kBlobPrinterData, nullptr, &size) || size == 0) return false;
  const DWORD room = std::max<DWORD>(size, tarndm::kPrinterDataSize);
  GlobalHolder block(GlobalAlloc(GPTR, room));
  if (!block) return false;
  DWORD read = size;
  if (!pd_ReadBlob(printer, tarnstore::kBlobPrinterData, block.get(), &read)) return false;
  return tarnui::ReadSettingNumber(tarnui::kFidPrinterBlockRevision, nullptr, block.get(), revision);
}

}  // namespace

int ui_MakeDocPropFile(LPCWSTR folder, void* devmode, std::u16string* path) {
  if (!devmode || !path) return 0;
  WCHAR temp[MAX_PATH + 1] = {};
  if (!folder) {
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) return 0;
    folder = temp;
  }
  // The name is built in a buffer of full path length; only a name that
  // fits setting 374 is kept, a longer one is removed again.
  WCHAR name[MAX_PATH + 1] = {};
  if (GetTempFileNameW(folder, tarnui::kDocPropFilePrefix, 0, name) == 0) return 0;
  const std::size_t length = utl_WideLength(name);
  const char16_t* value = name;
  if (length > tarnui::kDocPropPathChars ||
      fid_SetValue(tarncore::fid::kDocPropFile, devmode, nullptr, tarndm::kTypeString,
                   static_cast<std::int32_t>((length + 1) * sizeof(WCHAR)), &value) != tarndm::kDmaOk) {
    DeleteFileW(name);
    return 0;
  }
  path->assign(name, length);
  return 1;
}

BOOL ui_SaveDeviceSettings(SheetSession* session) {
  if (!session || !session->sheet) return FALSE;
  SheetState* sheet = session->sheet;
  void* printerData = session->current.printerData;
  HANDLE printer = sheet->printer;
  OwnedPrinter opened;
  if (GlobalHolder info{pd_GetPrinterInfo(sheet->printer, 2)}) {
    HANDLE handle = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (OpenPrinterW(static_cast<PRINTER_INFO_2W*>(info.get())->pPrinterName, &handle, &all)) {
      opened.reset(handle);
      printer = handle;
    }
  }
  std::uint32_t stored = 0, current = 0;
  // Settings of an older layout than the printer's stored block would
  // overwrite what a newer driver wrote: nothing is stored then.
  if (StoredBlockRevision(printer, &stored) &&
      tarnui::ReadSettingNumber(tarnui::kFidPrinterBlockRevision, nullptr, printerData, &current) && current < stored)
    return TRUE;
  BYTE record[tarnstore::kUserSettingInfoSize] = {};
  if (pd_BuildUserSettingInfo(printer, sheet->model, printerData, record))
    pd_StoreUserSettingInfo(printer, sheet->model, record, tarnui::kUserSettingsDeviceSheet);
  // The printer's block takes what the user changed and keeps the rest as
  // stored: the sheet's copy also holds what it only shows (the custom
  // paper slots read from the spooler's forms, a missing form shown as its
  // stand-in size), which would otherwise be written over the block.
  std::vector<BYTE> block(static_cast<const BYTE*>(printerData),
                          static_cast<const BYTE*>(printerData) + tarndm::kPrinterDataSize);
  const auto* shown = static_cast<const BYTE*>(session->initial.printerData);
  std::vector<BYTE> kept(tarndm::kPrinterDataSize, 0);
  if (shown && pd_LoadPrinterData(printer, kept.data(), sheet->model) == 1) {
    for (std::size_t i = 0; i < kept.size(); ++i)
      if (block[i] == shown[i]) block[i] = kept[i];
  }
  pd_SavePrinterSettings(printer, block.data(), sheet->model, sheet->permission);
  opened.reset();
  ui_PublishDsCapabilities(sheet->printer, printerData);
  return TRUE;
}

int ui_WriteDocPropFile(HANDLE printer, DddContext* model, LPCWSTR path, int store, const void* faxList,
                        const void* devicePart, const void* storedJob, DWORD storedJobBytes) {
  if ((!printer && !path) || !devicePart) return 0;
  const DWORD faxBytes = 0;  // no fax list travels with a sheet's settings
  return pd_SaveDeviceSettings(printer, model, path, store, faxList, faxBytes, devicePart,
                               storedJobBytes ? storedJob : nullptr, storedJobBytes);
}

int ui_ReadDocPropFile(HANDLE printer, DddContext* model, LPCWSTR path, int store, void** faxList, void* devicePart,
                       void** storedJob, DWORD* storedJobBytes) {
  if ((!printer && !path) || !devicePart) return 0;
  return pd_LoadDeviceSettings(printer, model, path, store, faxList, devicePart, storedJob, storedJobBytes);
}

int ui_LoadStoredDevicePart(HANDLE printer, DddContext* model, void* settings, void* printerData, void* devicePart,
                            void** storedJob, DWORD* storedJobBytes) {
  if (!settings || !devicePart) return 0;
  std::u16string path;
  tarnui::ReadSettingText(tarncore::fid::kDocPropFile, settings, printerData, &path);
  if (tarnui::IsUsableDocPropFile(path) &&
      pd_LoadDeviceSettings(printer, model, path.c_str(), tarndevmode::kStorePrinterData, nullptr, devicePart,
                            storedJob, storedJobBytes) == 1)
    return 1;
  const int store = tarnui::SettingNumber(tarnui::kFidDeviceStorePerUser, settings, printerData) ==
                            tarnui::kDeviceInFileOrUserKey
                        ? tarndevmode::kStorePerUser
                        : tarndevmode::kStorePrinterData;
  if (pd_LoadDeviceSettings(printer, model, nullptr, store, nullptr, devicePart, storedJob, storedJobBytes) == 1)
    return 1;
  pd_GetDefaultDevicePart(printer, devicePart);
  return 0;
}

TARN_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  ExportBracket bracket(u"DrvDocumentPropertySheets");
  const LONG result = DocumentSheets(info, lParam);
  bracket.Leave(u"DrvDocumentPropertySheets RetValue = %ld", result);
  return result;
}

TARN_EXPORT LONG WINAPI DrvDevicePropertySheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  ExportBracket bracket(u"DrvDevicePropertySheets");
  const LONG result = DeviceSheets(info, lParam);
  bracket.Leave(u"DrvDevicePropertySheets RetValue = %ld", result);
  return result;
}

TARN_EXPORT BOOL WINAPI PrinterProperties(HWND owner, HANDLE printer) {
  ExportBracket bracket(u"PrinterProperties");
  // Whether the user may change the printer: a write of printer data tells.
  DWORD probe = 1;
  DEVICEPROPERTYHEADER header{};
  header.cbSize = sizeof(header);
  header.hPrinter = printer;
  header.pszPrinterName = nullptr;
  if (SetPrinterDataW(printer, const_cast<LPWSTR>(tarnui::kPermissionProbeValue), REG_DWORD,
                      reinterpret_cast<BYTE*>(&probe), sizeof(probe)) != ERROR_SUCCESS)
    header.Flags = DPS_NOPERMISSION;
  LONG sheetResult = 0;
  const LONG shown = ui_CallCommonPropertySheet(owner, reinterpret_cast<void*>(&DrvDevicePropertySheets),
                                                reinterpret_cast<LPARAM>(&header), &sheetResult);
  const BOOL result = shown >= 0 && sheetResult != 0 ? TRUE : FALSE;
  bracket.Leave(u"PrinterProperties RetValue = %d", result);
  return result;
}
