// The document and device sheets: the PROPSHEETUI callback, the sheet
// session behind the pages, and its teardown.

#include "tarnui/property_sheets.h"

#include <cstring>
#include <new>
#include <string>

#include "plugin_internal.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarncst/cst_engine.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/device_blocks.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_data.h"
#include "tarndevmode/temp_records.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/form_db.h"
#include "tarnpjl/ovm.h"
#include "tarnplat/winspool.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/doc_events.h"
#include "tarnui/favorites_state.h"
#include "tarnui/page_sets.h"
#include "tarnui/page_tables.h"
#include "tarnui/picture_window.h"
#include "tarnui/plugin.h"
#include "tarnui/status_monitor.h"
#include "tarnui/tooltips.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

namespace {

using tarnui::ContextHolder;
using tarnui::SettingsCopy;
using tarnui::SheetSession;
using tarnui::SheetState;

WCHAR* CopyText(LPCWSTR text) {
  if (!text) return nullptr;
  const std::size_t n = utl_WideLength(text) + 1;
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, n * sizeof(WCHAR)));
  if (copy) std::memcpy(copy, text, n * sizeof(WCHAR));
  return copy;
}

// The 20 custom paper slots of the printer block from the spooler's forms
// (0.001 mm to 0.1 mm); a slot whose form is missing shows as A4.
bool LoadCustomPaperSlots(HANDLE printer, void* devmode, void* printerData) {
  for (int slot = 0; slot < tarnui::kCustomPaperSlotCount; ++slot) {
    WCHAR name[64] = {};
    if (!utl_FormatCustomPaperName(slot, name, 64)) return false;
    std::int32_t width = tarnui::kMissingCustomFormWidth;
    std::int32_t length = tarnui::kMissingCustomFormLength;
    DWORD needed = 0;
    GetFormW(printer, name, 1, nullptr, 0, &needed);
    if (needed >= sizeof(FORM_INFO_1W)) {
      tarnui::GlobalHolder form(GlobalAlloc(GPTR, needed));
      if (!form) return false;
      DWORD used = 0;
      if (GetFormW(printer, name, 1, static_cast<LPBYTE>(form.get()), needed, &used)) {
        const auto* info = static_cast<const FORM_INFO_1W*>(form.get());
        width = info->Size.cx / tarnui::kFormUnitsPerModelUnit;
        length = info->Size.cy / tarnui::kFormUnitsPerModelUnit;
      }
    }
    if (!tarnui::WriteSettingNumber(static_cast<std::uint16_t>(tarncst::kFidCustomWidthBase + slot), devmode,
                                    printerData, static_cast<std::uint32_t>(width)) ||
        !tarnui::WriteSettingNumber(static_cast<std::uint16_t>(tarncst::kFidCustomLengthBase + slot), devmode,
                                    printerData, static_cast<std::uint32_t>(length)))
      return false;
  }
  return true;
}

// Whether the document monitor is in use: it answers and the model turns
// it on by default.
std::int32_t DocumentMonitorInUse(DddContext* model) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  if (fid_GetDefaultValue(model, tarncore::fid::kMonitorJob, &type, &size, &value) != 1) return 0;
  const bool on = type == tarndm::kTypeInt32 && static_cast<std::uint32_t>(value.Raw()) != 0;
  fid_FreeDefaultValue(tarncore::fid::kMonitorJob, &value, type);
  return on && ovm_ProbePellic() ? 1 : 0;
}

// The device part of the new settings: the document's own file when setting
// 374 names a usable one (else the path is emptied), then the store setting
// 439 names, then the model's defaults. The stored-job block comes with it.
void LoadDevicePart(HANDLE printer, DddContext* model, SettingsCopy* settings) {
  auto* devicePart = static_cast<BYTE*>(settings->devmode) + tarndm::kDocumentPartSize;
  void* block = nullptr;
  DWORD blockBytes = 0;
  std::u16string path;
  bool loaded = false;
  if (tarnui::ReadSettingText(tarncore::fid::kDocPropFile, settings->devmode, nullptr, &path) && !path.empty()) {
    loaded = tarnui::IsUsableDocPropFile(path) &&
             ui_ReadDocPropFile(printer, model, path.c_str(), 0, nullptr, devicePart, &block, &blockBytes) == 1;
    if (!loaded) {
      const char16_t* empty = u"";
      fid_SetValue(tarncore::fid::kDocPropFile, settings->devmode, nullptr, tarndm::kTypeString, sizeof(WCHAR), &empty);
    }
  }
  if (!loaded) {
    const int store = tarnui::SettingNumber(tarnui::kFidDeviceStorePerUser, settings->devmode, nullptr) ==
                              tarnui::kDeviceInFileOrUserKey
                          ? tarndevmode::kStorePerUser
                          : tarndevmode::kStorePrinterData;
    loaded = ui_ReadDocPropFile(printer, model, nullptr, store, nullptr, devicePart, &block, &blockBytes) == 1;
  }
  if (!loaded) {
    pd_GetDefaultDevicePart(printer, devicePart);
    if (block) GlobalFree(block);
    return;
  }
  settings->blob = block;
  settings->blobSize = static_cast<std::int32_t>(blockBytes);
}

// What the framework keeps in the state besides the tables.
void FreeFrameworkLists(SheetState* sheet) {
  uiu_WarningListFree(&sheet->warnings);
  // The pages' tooltip records: made when a page first shows, kept for the
  // sheet's life.
  ctl_FreeHotspotRecord(sheet);
  ctl_FreeIconPanelTips(sheet);
  pg_FreeSheetRecords(sheet);
}

struct SheetArgs {
  DWORD mode = 0;          // document sheets: the header's fMode
  DWORD deviceFlags = 0;   // device sheets: the header's Flags
};

// The page entries of the sheet, the pages made from them and handed to the
// host. 1 when every page was added; 0 when the list or the pages could not
// be made (nothing was added); -1 when the host refused a page (the pages
// before it were added and refer to the session).
int AddPages(int type, SheetSession* session, tarnui::PageCallback pageCallback) {
  SheetState* sheet = session->sheet;
  const std::int16_t kind = type == tarnui::kSheetTypeDocument ? tarnui::kPageSetDocument : tarnui::kPageSetDevice;
  const auto modelKind = static_cast<std::int16_t>(utl_GetModelKind(&sheet->model->primary));
  std::int16_t count = 0;
  const tarnui::WndInfo** entries = pg_AllocWndInfoList(session->current.devmode, session->current.printerData, kind,
                                                        sheet, &count, 0, modelKind);
  if (!entries) return 0;
  auto freeEntries = [&]() { GlobalFree(entries); };
  if (!pg_FillWndInfoList(session->current.devmode, session->current.printerData, kind, sheet, entries, 0,
                          modelKind)) {
    freeEntries();
    return 0;
  }
  if (type == tarnui::kSheetTypeDocument)
    dev_OnDocumentSheetStart(sheet->printer, sheet->model, session->current.devmode, session->current.printerData);

  // A sheet that never reaches the host gives its open-sheet count back.
  auto notShown = [&](PROPSHEETPAGEW* pages) {
    if (pages) GlobalFree(pages);
    freeEntries();
    if (type == tarnui::kSheetTypeDocument)
      dev_OnDocumentSheetEnd(sheet->printer, sheet->model, session->current.devmode, session->current.printerData);
    return 0;
  };
  std::int32_t pageCount = 0;
  PROPSHEETPAGEW* pages = pg_BuildPropSheetPages(entries, sheet, count, &pageCount);
  if (!pages || pageCount <= 0) return notShown(pages);
  sheet->hostPages = static_cast<LPARAM*>(GlobalAlloc(GPTR, sizeof(LPARAM) * static_cast<std::size_t>(pageCount)));
  if (!sheet->hostPages) return notShown(pages);
  int added = 1;
  for (std::int32_t i = 0; i < pageCount; ++i) {
    PROPSHEETPAGEW& page = pages[i];
    page.dwSize = tarnui::kPropSheetPageBytes;
    page.dwFlags |= PSP_USECALLBACK;
    page.hInstance = static_cast<HINSTANCE>(utl_GetResourceModule());
    page.lParam = reinterpret_cast<LPARAM>(session);
    page.pfnCallback = pageCallback;
    HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
    const LONG_PTR answer =
        handle ? sheet->hostCallback(sheet->hostHandle, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(handle), 0)
               : 0;
    if (!answer) {
      // A page the host did not take is ours to free.
      if (handle) DestroyPropertySheetPage(handle);
      added = -1;
      break;
    }
    sheet->hostPages[sheet->hostPageCount++] = answer;
    if (!sheet->firstPage) sheet->firstPage = answer;
  }
  GlobalFree(pages);
  pg_LoadHelpFilePath(nullptr, sheet);
  sheet->tables = pg_CreateSheetTables(entries, count);
  // Once a page went to the host, DESTROY comes and ends the sheet.
  if (!sheet->tables && sheet->hostPageCount == 0) return notShown(nullptr);
  freeEntries();
  return sheet->tables ? added : -1;
}

LONG InitSheet(int type, PROPSHEETUI_INFO* info, LPARAM lParamInit, tarnui::PageCallback pageCallback) {
  SheetArgs args;
  SheetSession* session = nullptr;
  if (type == tarnui::kSheetTypeDocument) {
    const auto* header = reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(lParamInit);
    if (!header) return -1;
    args.mode = header->fMode;
    session = ui_CreateSheet(header->hPrinter, header->pdmIn, header->fMode);
  } else {
    const auto* header = reinterpret_cast<const DEVICEPROPERTYHEADER*>(lParamInit);
    if (!header) return -1;
    args.deviceFlags = header->Flags;
    session = ui_CreateSheet(header->hPrinter, nullptr, 0);
  }
  if (!session) return -1;
  SheetState* sheet = session->sheet;

  utl_AcquireResourceFile();  // released at DESTROY
  auto fail = [&]() {
    ui_DestroySheet(session);
    utl_ReleaseResourceFile();
    return -1;
  };
  // The pages' rows reach the item store and the control kit through the
  // framework's tables.
  ctl_InstallControlKit();
  ui_InstallPages();
  prv_RegisterPictureKind();
  if (!sheet->model) sheet->model = ddd_OpenContext(sheet->printer);
  if (!sheet->model) return fail();
  sheet->hostCallback = info->pfnComPropSheet;
  sheet->hostHandle = info->hComPropSheet;

  if (type == tarnui::kSheetTypeDocument) {
    sheet->sheetKind = tarnui::kSheetDocument;
    sheet->permission = (args.mode & DM_NOPERMISSION) ? 0 : 1;
    sheet->sheetFlags = (args.mode & DM_USER_DEFAULT) ? tarnui::kSheetFlagsPrinterDefaults : tarnui::kSheetFlagsDocument;
    if (cfg_BuildPaperCatalog(sheet->printer, sheet->model, session->current.printerData) <= 0) return fail();
  } else {
    sheet->sheetKind = tarnui::kSheetDevice;
    sheet->sheetFlags = tarnui::kSheetFlagsDevice;
    sheet->permission = (args.deviceFlags & DPS_NOPERMISSION) ? 0 : 1;
  }
  if (!pg_LoadSheetFlags(sheet, sheet->model)) return fail();
  pg_LoadMeasureSystem(sheet);
  pg_ClearSkipValidation(sheet);
  pg_CheckComComponent(sheet, sheet->model);

  const int added = AddPages(type, session, pageCallback);
  if (added == 0) return fail();
  // Pages the host took refer to the session; the host ends the sheet with
  // DESTROY, which frees it, also after a refused page.
  info->UserData = reinterpret_cast<ULONG_PTR>(session);
  if (added < 0) return -1;
  info->Result = 0;
  return 1;
}

}  // namespace

LONG ui_PropSheetUICallback(int type, PROPSHEETUI_INFO* info, LPARAM lParam, LPARAM lParamInit,
                            tarnui::PageCallback pageCallback) {
  if (!info) return -1;
  if (info->Reason == PROPSHEETUI_REASON_INIT) return InitSheet(type, info, lParamInit, pageCallback);
  auto* session = reinterpret_cast<SheetSession*>(info->UserData);
  if (!session) return -1;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      if (!header) return -1;
      header->Flags = tarnui::kInfoHeaderFlags;
      header->hInst = static_cast<HINSTANCE>(utl_GetResourceModule());
      header->IconID = tarnui::kSheetIconId;
      LPCWSTR title = nullptr;
      if (lParamInit)
        title = type == tarnui::kSheetTypeDocument
                    ? reinterpret_cast<const DOCUMENTPROPERTYHEADER*>(lParamInit)->pszPrinterName
                    : reinterpret_cast<const DEVICEPROPERTYHEADER*>(lParamInit)->pszPrinterName;
      // A header without a name (an application that passed none) still
      // gets the sheet's title from the printer it was opened for.
      header->pTitle = title ? title : (session->sheet ? session->sheet->printerName : nullptr);
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY: {
      if (SheetState* sheet = session->sheet) {
        if (type == tarnui::kSheetTypeDocument)
          dev_OnDocumentSheetEnd(sheet->printer, sheet->model, session->current.devmode, session->current.printerData);
        fav_SaveSheetSettingsOnClose(sheet, session->current.devmode, session->current.printerData,
                                     sheet->applied);
      }
      ui_DestroySheet(session);
      info->UserData = 0;
      utl_ReleaseResourceFile();
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT:
      return 0;
    default:
      return -1;
  }
}

SheetSession* ui_CreateSheet(HANDLE printer, const DEVMODEW* devmode, DWORD /*mode*/) {
  ContextHolder context(ddd_OpenContext(printer));
  if (!context) return nullptr;
  SettingsCopy settings;
  if (!itm_InitSettingsCopy(&settings)) return nullptr;
  SheetState* sheet = nullptr;
  WCHAR* printerName = nullptr;
  WCHAR* registryPath = nullptr;
  auto fail = [&]() -> SheetSession* {
    if (sheet) {
      fav_DestroyFavoritesState(sheet);
      pg_FreePortName(sheet);
      delete sheet;
    }
    if (printerName) GlobalFree(printerName);
    if (registryPath) GlobalFree(registryPath);
    itm_FreeSettingsCopy(&settings);
    return nullptr;
  };

  DWORD size = tarnui::kDocumentPartBytes;
  int converted = 0;
  auto* info =
      static_cast<PRINTER_INFO_2W*>(dm_GetPrinterInfoWithDevmode(printer, context.get(), settings.devmode, &size, &converted));
  if (!info) return fail();
  printerName = CopyText(info->pPrinterName);
  GlobalFree(info);
  if (!printerName) return fail();
  if (!pd_LoadPrinterData(printer, settings.printerData, context.get())) return fail();
  auto* in = const_cast<DEVMODEW*>(devmode);
  if (in && fid_CheckValue(context.get(), tarnui::kFidDmSize, in, settings.printerData, tarndevmode::kMergeForDocument) &&
      !dm_MergeDevmode(context.get(), settings.devmode, in, tarnui::CallerDevmodeBytes(in), settings.printerData,
                       printer, tarndevmode::kMergeForDocument))
    return fail();
  // A printer set to black and white only after its DEVMODE was stored
  // holds the colour mode at grey: the sheet opens showing that.
  if (!dm_SyncColorSetting(settings.devmode, settings.printerData)) return fail();
  ui_AddModelForms(printer, context.get());
  if (!LoadCustomPaperSlots(printer, settings.devmode, settings.printerData)) return fail();

  const std::int32_t monitor = DocumentMonitorInUse(context.get());
  WCHAR* section = ddd_GetSectionString(&context->primary, tarnui::kSectionModelRegistryPath, 0);
  if (!section) return fail();
  registryPath = CopyText(section);
  ddd_FreeBuffer(section);
  if (!registryPath) return fail();

  sheet = new (std::nothrow) SheetState{};
  if (!sheet) return fail();
  sheet->printer = printer;
  sheet->documentMonitor = monitor;
  sheet->printerName = printerName;
  sheet->modelRegistryPath = registryPath;
  if (!pg_LoadPortName(sheet) || !fav_CreateFavoritesState(sheet)) return fail();
  printerName = nullptr;  // the state owns them now
  registryPath = nullptr;

  pd_CleanTempFiles(context.get(), nullptr, nullptr);
  LoadDevicePart(printer, context.get(), &settings);
  context.reset();
  SheetSession* session = itm_CreateSheetSession(nullptr, sheet, &settings, nullptr);
  if (!session) {
    printerName = const_cast<WCHAR*>(sheet->printerName);
    registryPath = sheet->modelRegistryPath;
    return fail();
  }
  itm_FreeSettingsCopy(&settings);
  return session;
}

void ui_DestroySheet(SheetSession* session) {
  if (!session) return;
  if (SheetState* sheet = session->sheet) {
    if (sheet->model) {
      cfg_FreePaperCatalog(sheet->model);
      ddd_CloseContext(sheet->model);
      sheet->model = nullptr;
    }
    if (sheet->printerName) GlobalFree(const_cast<WCHAR*>(sheet->printerName));
    if (sheet->hostPages) GlobalFree(sheet->hostPages);
    if (sheet->modelRegistryPath) GlobalFree(sheet->modelRegistryPath);
    fav_DestroyFavoritesState(sheet);
    pg_FreeSheetTables(sheet->tables);
    FreeFrameworkLists(sheet);
    session->sheet = nullptr;
    delete sheet;
  }
  itm_DestroySheetSession(&session);
}
