// The document events GDI sends around a printer DC of this driver: one
// record per printer handle from CREATEDCPRE to DELETEDC, the DEVMODE the
// DC is created with, the job's settings read back and handed over at
// StartDoc, and the page margins at every StartPage.

#include <cstring>
#include <new>

#include "tarncore/core_base.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarndevmode/device_blocks.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_data.h"
#include "tarndevmode/printer_info.h"
#include "tarncore/fid.h"
#include "tarncore/setting_ids.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/winstr.h"
#include "tarnplat/resource.h"
#include "tarnplat/winspool.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodelctx/form_db.h"
#include "tarndevmode/temp_records.h"
#include "tarnplat/winnls.h"
#include "tarnui/doc_events.h"
#include "tarnui/margins.h"
#include "tarnui/page_tables.h"
#include "tarnui/print_checks.h"
#include "tarnui/property_sheets.h"
#include "tarnui/watermark.h"
#include "plugin_internal.h"

namespace esc = tarndraw::esc;

namespace {

DocEventRecord* g_records = nullptr;

constexpr std::size_t kModulePathChars = 261;
constexpr std::size_t kDocumentNameChars = 260;
constexpr DWORD kComputerNameChars = 261;
constexpr std::size_t kPrinterNameChars = 260;
constexpr DWORD kUserNameBytes = 514;

// JobIdentityBlock: computer, document, user and printer names (wide).
constexpr std::size_t kIdentityComputer = 0;
constexpr std::size_t kIdentityDocument = 522;
constexpr std::size_t kIdentityUser = 1076;
constexpr std::size_t kIdentityPrinter = 1590;

// The text of the shared-queue warning.
constexpr UINT kSharedQueueWarningText = 3;
constexpr int kSharedQueueWarningChars = 260;
constexpr std::uint16_t kFidDeviceName = tarncore::fid::kDeviceName;

// Copies at most `chars` characters and a terminator.
void CopyWide(WCHAR* to, const WCHAR* from, std::size_t chars) {
  lstrcpynW(to, from ? from : u"", static_cast<int>(chars + 1));
}

void CopyWideAt(std::uint8_t* block, std::size_t at, const WCHAR* from, std::size_t chars) {
  WCHAR text[kModulePathChars] = {};
  CopyWide(text, from, chars < kModulePathChars - 1 ? chars : kModulePathChars - 1);
  std::size_t n = 0;
  while (text[n]) ++n;
  std::memcpy(block + at, text, (n + 1) * sizeof(WCHAR));
}

// Clears what one job leaves in the record.
void ResetRecord(DocEventRecord* r) {
  r->startDoc = 0;
  r->recipientMode = 0;
  r->sharedQueue = 0;
  r->warningShown = 0;
  r->documentName[0] = 0;
  r->userName[0] = 0;
  std::memset(r->annotation, 0, 4);
  std::memset(r->extState, 0, sizeof r->extState);
  std::memset(r->jobIdentity, 0, sizeof r->jobIdentity);
}

DocEventRecord* NewRecord(HANDLE printer) {
  void* block = GlobalAlloc(GPTR, sizeof(DocEventRecord));
  if (!block) return nullptr;
  auto* r = new (block) DocEventRecord{};
  r->printer = printer;
  // Keep this module loaded while the DC lives, also when the spooler lets
  // go of its own reference.
  WCHAR path[kModulePathChars] = {};
  if (GetModuleFileNameW(utl_GetModuleHandle(), path, kModulePathChars) != 0) r->pinnedModule = LoadLibraryW(path);
  return r;
}

// The printer's PRINTER_INFO_2 (GlobalFree), or null.
PRINTER_INFO_2W* PrinterInfo(HANDLE printer) { return static_cast<PRINTER_INFO_2W*>(pd_GetPrinterInfo(printer, 2)); }

int FillJobIdentity(DocEventRecord* r) {
  WCHAR computer[kComputerNameChars] = {};
  DWORD size = kComputerNameChars;
  if (!GetComputerNameW(computer, &size)) return -1;
  CopyWideAt(r->jobIdentity, kIdentityComputer, computer, kComputerNameChars - 1);
  CopyWideAt(r->jobIdentity, kIdentityDocument, r->documentName, kDocumentNameChars);
  WCHAR user[kUserNameBytes / sizeof(WCHAR)] = {};
  DWORD userSize = kUserNameBytes;
  utl_GetUserName(user, &userSize);
  CopyWideAt(r->jobIdentity, kIdentityUser, user, kUserNameBytes / sizeof(WCHAR) - 1);
  PRINTER_INFO_2W* info = PrinterInfo(r->printer);
  if (!info) return -1;
  CopyWideAt(r->jobIdentity, kIdentityPrinter, info->pPrinterName, kPrinterNameChars);
  GlobalFree(info);
  return 1;
}

// Reloads the device part of the record's settings (and, when asked, the
// stored-job block kept with it): the document's file, else the store the
// settings name, else the model's defaults.
void ReloadDevicePart(HANDLE printer, DocEventRecord* r, bool withStoredJob) {
  void* devicePart = r->settings + tarndm::kDocumentPartSize;
  void* block = nullptr;
  DWORD blockBytes = 0;
  const bool loaded = ui_LoadStoredDevicePart(printer, r->context, r->settings, r->printerData, devicePart,
                                              withStoredJob ? &block : nullptr, &blockBytes) == 1;
  if (loaded && block) {
    if (r->storedJob) GlobalFree(r->storedJob);
    r->storedJob = static_cast<std::uint8_t*>(block);
    r->storedJobBytes = blockBytes;
  } else if (block) {
    GlobalFree(block);
  }
}

}  // namespace

int evt_GetPaperMargins(HANDLE printer, WORD code, bool perUser, std::uint16_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = tarnui::kPageDefaultMargin;
  DocEventRecord* r = evt_FindDocRecord(printer);
  if (!r || !r->context) return -1;
  LONG stored[4] = {};
  bool found = false;
  if (perUser) {
    WCHAR* modelPath = nullptr;
    if (ddd_GetRegistryPath(&r->context->primary, 0, &modelPath) == kDddOk && modelPath)
      found = mrg_ReadUserMargins(printer, r->context, modelPath, code, stored) == 1;
    ddd_FreeBuffer(modelPath);
  }
  if (!found) {
    tarnui::PaperMarginList* list = mrg_LoadMarginList(printer);
    if (list) {
      found = mrg_FindMarginsInList(printer, list, code, stored) == 1;
      mrg_FreeMarginList(list);
    }
  }
  if (!found) mrg_GetDefaultMargins(stored);
  // Stored order is top, bottom, left, right; the record's left, right, top, bottom.
  const int order[4] = {2, 3, 0, 1};
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint16_t>(stored[order[i]] & 0xFFFF);
  return 0;
}

int evt_FillMarginRecord(HANDLE printer, void* settings, void* printerData, tarndm::DevmodeMarginRecord* record) {
  if (!settings || !record) return 0;
  if (tarnui::SettingNumber(tarncore::fid::kCustomMargins, settings, printerData) == 0) return 0;
  const auto* devmode = static_cast<const DEVMODEW*>(settings);
  WORD code = 0;
  if (cfg_FindModelPaperForForm(printer, static_cast<DWORD>(devmode->dmPaperSize), &code) != 1) return 0;
  record->paperSize = static_cast<std::uint16_t>(devmode->dmPaperSize);
  record->paperId = code;
  evt_GetPaperMargins(printer, code, tarnui::SettingNumber(tarnui::kFidMarginStore, settings, printerData) == 1,
                      record->margins);
  return 1;
}

DocEventRecord* evt_FindDocRecord(HANDLE printer) {
  tarncore::SlotLock lock(tarncore::kUiSlotDocumentEvents);
  DocEventRecord* r = g_records;
  while (r && r->printer != printer) r = r->next;
  if (r && !r->context) r->context = ddd_OpenContext(printer);
  return r;
}

int evt_PrepareDcDevmode(HANDLE printer, const DEVMODEW* in, DEVMODEW** out) {
  // Every DEVMODE is merged, a DcDevmode too: one an application kept in a
  // file may hold values the model does not offer, or fields it did not
  // mark, which the driver must not read as they stand.
  DocEventRecord* r = evt_FindDocRecord(printer);
  if (!r || !r->context || !out) return -1;
  tarnui::GlobalHolder printerData(GlobalAlloc(GPTR, tarndm::kPrinterDataSize));
  if (!printerData || !pd_LoadPrinterData(printer, printerData.get(), r->context)) return -1;
  void* block = GlobalAlloc(GPTR, sizeof(tarnui::DcDevmode));
  if (!block) return -1;
  auto* dc = static_cast<tarnui::DcDevmode*>(block);
  if (evt_BuildDcDevmode(printer, r->context, printerData.get(), in, dc) != 1) {
    GlobalFree(block);
    return -1;
  }
  *out = static_cast<DEVMODEW*>(block);
  return 1;
}

int evt_OnCreateDcPre(HANDLE printer, const DEVMODEW* in, DEVMODEW** out) {
  {
    tarncore::SlotLock lock(tarncore::kUiSlotDocumentEvents);
    DocEventRecord* r = NewRecord(printer);
    if (!r) return -1;
    r->next = g_records;
    g_records = r;
  }
  return evt_PrepareDcDevmode(printer, in, out);
}

int evt_OnDeleteDc(HANDLE printer) {
  DocEventRecord* r = nullptr;
  {
    tarncore::SlotLock lock(tarncore::kUiSlotDocumentEvents);
    for (DocEventRecord** at = &g_records; *at; at = &(*at)->next)
      if ((*at)->printer == printer) {
        r = *at;
        *at = r->next;
        break;
      }
  }
  if (!r) return 1;
  evt_FreeDocJobData(r);
  if (r->context) ddd_CloseContext(r->context);
  const HMODULE pinned = r->pinnedModule;
  GlobalFree(r);
  // Last: the module may go with this reference.
  if (pinned) FreeLibrary(pinned);
  return 1;
}

int evt_OnStartDocPre(HANDLE printer, HDC dc, const DOCINFOW* doc) {
  DocEventRecord* r = dc ? evt_FindDocRecord(printer) : nullptr;
  if (!r) return -1;
  evt_FreeDocJobData(r);
  ResetRecord(r);
  if (!r->context) return -1;
  r->startDoc = 1;
  if (!evt_Escape(dc, esc::kStartDocPre, esc::kU32Size, &r->startDoc)) return -1;
  if (!evt_Escape(dc, esc::kGetSettings, 0, nullptr, esc::kSettingsSize, r->settings)) return -1;
  if (doc) {
    CopyWide(r->documentName, doc->lpszDocName, kDocumentNameChars);
    if (FillJobIdentity(r) != 1) return -1;
  }
  if (!pd_LoadPrinterData(printer, r->printerData, r->context)) return -1;
  DWORD userSize = sizeof r->userName;
  utl_GetUserName(r->userName, &userSize);
  if (!evt_Escape(dc, esc::kGetExtState, 0, nullptr, esc::kExtStateImageSize, r->extState)) return -1;
  // The graphics driver's stored-job block: its size, then its bytes; a
  // job goes on without it.
  std::uint32_t storedBytes = 0;
  const std::uint16_t askSize = esc::kBlobBSize;
  if (evt_Escape(dc, esc::kGetBlobB, esc::kU16Size, &askSize, esc::kU32Size, &storedBytes) && storedBytes != 0) {
    auto* block = static_cast<std::uint8_t*>(GlobalAlloc(GPTR, storedBytes));
    const std::uint16_t askCopy = esc::kBlobBCopy;
    if (block && evt_Escape(dc, esc::kGetBlobB, esc::kU16Size, &askCopy, storedBytes, block)) {
      if (r->driverStoredJob) GlobalFree(r->driverStoredJob);
      r->driverStoredJob = block;
      r->driverStoredJobBytes = storedBytes;
    } else if (block) {
      GlobalFree(block);
    }
  }
  pd_CleanTempFiles(r->context, nullptr, nullptr);
  // A job with a stored-job block (the driver's, or asked by the settings)
  // reads the device part together with the block kept beside it.
  const bool storedJob = r->driverStoredJob != nullptr ||
                         tarnui::SettingNumber(tarnui::kFidStoredJob, r->settings, r->printerData) != 0;
  ReloadDevicePart(printer, r, storedJob);
  int result = 1;
  if (storedJob) {
    if ((!r->storedJob || r->storedJobBytes == 0) && r->driverStoredJob) {
      auto* copy = static_cast<std::uint8_t*>(GlobalAlloc(GPTR, r->driverStoredJobBytes));
      if (copy) {
        std::memcpy(copy, r->driverStoredJob, r->driverStoredJobBytes);
        if (r->storedJob) GlobalFree(r->storedJob);
        r->storedJob = copy;
        r->storedJobBytes = r->driverStoredJobBytes;
      } else {
        result = -1;  // the job still goes through the remaining steps
      }
    }
    std::u16string modelName;
    if (!r->context->primary.loaded ||
        !tarnui::ReadSettingText(tarncore::fid::kModelName, r->settings, r->printerData, &modelName) ||
        modelName.empty())
      return -1;
  }
  if (!evt_Escape(dc, esc::kFaxModel, 0, nullptr, esc::kU32Size, &r->recipientMode)) return -1;
  // A job sent per recipient hands the driver the stored recipient list.
  if (r->recipientMode) {
    std::uint16_t count = 0;
    r->faxList = pjl_LoadFaxDestinations(printer, nullptr, 0, nullptr, &count);
    r->faxListBytes = r->faxList ? tarndevmode::FaxBlockSize(count) : 0;
  }
  // The checks and prompts decide the event's answer, yet the settings are
  // still normalised and sent back so that the driver holds the latest.
  if (result == 1) result = tarnui::evt_StartFax(dc, printer, doc, r->context);
  if (result == 1) result = tarnui::evt_CheckJobTypeAllowed(dc, printer);
  if (result == 1 && tarnui::auth_PromptAtPrint(printer, dc, r->settings, r->printerData, r->context) == -1) result = -1;
  evt_NormaliseJobSettings(r->context, r->settings, r->printerData);
  // Settings that never passed through the sheet (an application's or a
  // tool's DEVMODE) are brought in line with the model's rules as the sheet
  // would have done: a combination the model forbids does not reach the job.
  if (dm_ApplyModelRules(printer, r->context, r->settings, r->printerData, nullptr) != 1) {
    trc_Printf(u"StartDoc: the model's rules could not be applied to the job's settings");
    result = -1;
  }
  // A combination that a rule only refuses (it sets nothing to mend it)
  // stops the job, named to the user.
  if (result == 1) result = tarnui::evt_CheckModelRefusals(printer, r->context, r->settings, r->printerData);
  if (!evt_Escape(dc, esc::kSetSettings, esc::kSettingsSize, r->settings)) result = -1;
  if (tarnui::evt_BuildAnnotationRecord(r->annotation, printer, dc, r->settings, r->printerData, r->documentName,
                                r->context) == -1)
    result = -1;
  return result;
}

int evt_CheckSharedQueueWarning(HANDLE printer, HDC dc) {
  DocEventRecord* r = evt_FindDocRecord(printer);
  if (!r || r->startDoc == 0) return -1;
  if (!evt_Escape(dc, esc::kJobStartState, 0, nullptr, esc::kU32Size, &r->sharedQueue)) return -1;
  if (r->sharedQueue == 0 ||
      (tarnui::SettingNumber(tarncore::fid::kPrintFileJob, r->settings, r->printerData) & 0xFFFF) != 1)
    return 1;
  PRINTER_INFO_2W* info = PrinterInfo(printer);
  if (!info) return 1;
  const DWORD attributes = info->Attributes;
  GlobalFree(info);
  if ((attributes & PRINTER_ATTRIBUTE_SHARED) == 0 || (attributes & PRINTER_ATTRIBUTE_NETWORK) == 0) return 1;
  WCHAR text[kSharedQueueWarningChars + 1] = {};
  LoadStringW(utl_GetResourceModule(), kSharedQueueWarningText, text, kSharedQueueWarningChars);
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder caption;
  const WCHAR* captionText = nullptr;
  if (fid_GetValue(kFidDeviceName, r->settings, r->printerData, &type, &size, &caption) == tarndm::kDmaOk)
    captionText = static_cast<const WCHAR*>(caption.Pointer());
  const int answer = MessageBoxW(GetActiveWindow(), text, captionText, MB_OKCANCEL | MB_ICONWARNING);
  // Only an accepted warning is passed on (0x502B): a cancelled job sends
  // nothing, also when its DC is reset afterwards.
  if (answer == IDCANCEL) return -1;
  r->warningShown = 1;
  return 1;
}

int evt_OnStartDocPost(HANDLE printer, HDC dc, DWORD jobId) {
  if (!dc) return -1;
  if (evt_CheckSharedQueueWarning(printer, dc) != 1) return -1;
  evt_RegisterMonitorJobs(evt_FindDocRecord(printer));  // the job goes on without the monitor
  tarnui::evt_LaunchHelperProgram(printer, dc, jobId);
  return evt_SendJobSettings(printer, dc);
}

int evt_SendJobSettings(HANDLE printer, HDC dc) { return evt_SendJobSettingsFor(evt_FindDocRecord(printer), dc); }

int evt_OnStartPage(HANDLE printer, HDC dc) {
  DocEventRecord* r = dc ? evt_FindDocRecord(printer) : nullptr;
  if (!r) return -1;
  if (!evt_Escape(dc, esc::kGetSettings, 0, nullptr, esc::kSettingsSize, r->settings)) return -1;
  // A paper that is no model paper carries the default margins; a model
  // paper its own, as the user or the printer keeps them.
  std::uint16_t record[5] = {tarnui::kNoModelPaper, tarnui::kPageDefaultMargin, tarnui::kPageDefaultMargin,
                             tarnui::kPageDefaultMargin, tarnui::kPageDefaultMargin};
  const auto* devmode = reinterpret_cast<const DEVMODEW*>(r->settings);
  WORD code = 0;
  std::uint16_t margins[4] = {};
  if (cfg_FindModelPaperForForm(printer, static_cast<DWORD>(devmode->dmPaperSize), &code) == 1 &&
      evt_GetPaperMargins(printer, code,
                          tarnui::SettingNumber(tarnui::kFidMarginStore, r->settings, r->printerData) == 1,
                          margins) == 0) {
    record[0] = code;
    std::memcpy(record + 1, margins, sizeof margins);
  }
  return evt_Escape(dc, esc::kPageMargins, esc::kPageMarginRecordSize, record) ? 1 : -1;
}

int evt_DrawPageOverlays(HANDLE printer, HDC dc, std::uint32_t when) {
  DocEventRecord* r = evt_FindDocRecord(printer);
  if (!r) return -1;
  esc::AnnotationPlacement placement{};
  if (!evt_Escape(dc, esc::kAnnotationPlacement, esc::kU32Size, &when, esc::kPlacementSize, &placement)) return 1;
  if (!placement.sheetWatermark && !placement.pageWatermark && !placement.annotations) return 1;
  if (!evt_Escape(dc, esc::kGetSettings, 0, nullptr, esc::kSettingsSize, r->settings)) return 1;
  const bool atDocumentEnd = when == esc::kPlacementAtDocumentEnd;
  bool pageBegun = false;
  // At the document's end the sheet watermark and the annotations go on a
  // page of their own, begun once.
  auto beginPage = [&] {
    if (atDocumentEnd && !pageBegun) pageBegun = StartPage(dc) > 0;
  };
  int result = 1;
  if (placement.pageWatermark) result = tarnui::wmk_DrawWatermark(dc, r->settings, &placement);
  if (placement.sheetWatermark) {
    beginPage();
    result = tarnui::wmk_DrawWatermark(dc, r->settings, &placement);
  }
  if (placement.annotations) {
    beginPage();
    result = tarnui::wmk_DrawAnnotations(printer, dc, r->settings, &placement);
  }
  if (pageBegun) EndPage(dc);
  return result;
}

int evt_DocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, PVOID in, ULONG outSize, PVOID out) {
  (void)inSize;
  (void)outSize;
  switch (event) {
    case tarnui::kEventCreateDcPre:
      return evt_OnCreateDcPre(printer, in ? *static_cast<DEVMODEW**>(in) : nullptr, static_cast<DEVMODEW**>(out));
    case tarnui::kEventCreateDcPost:
    case tarnui::kEventResetDcPost: {
      DEVMODEW* handedOut = in ? *static_cast<DEVMODEW**>(in) : nullptr;
      if (handedOut) GlobalFree(handedOut);
      return event == tarnui::kEventCreateDcPost ? 1 : evt_SendJobSettings(printer, dc);
    }
    case tarnui::kEventResetDcPre:
      return evt_PrepareDcDevmode(printer, in ? *static_cast<DEVMODEW**>(in) : nullptr,
                                  static_cast<DEVMODEW**>(out));
    case tarnui::kEventStartDocPre:
      return evt_OnStartDocPre(printer, dc, in ? *static_cast<DOCINFOW**>(in) : nullptr);
    case tarnui::kEventStartPage:
      return evt_OnStartPage(printer, dc);
    case tarnui::kEventEndPage:
    case tarnui::kEventEndDocPre:
      return dc ? evt_DrawPageOverlays(printer, dc, event == tarnui::kEventEndDocPre ? esc::kPlacementAtDocumentEnd : 0)
                : -1;
    case tarnui::kEventDeleteDc:
      return evt_OnDeleteDc(printer);
    case tarnui::kEventStartDocPost:
      return evt_OnStartDocPost(printer, dc, in ? *static_cast<DWORD*>(in) : 0);
    default:
      return 0;
  }
}
