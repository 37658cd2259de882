// DEVMODE conversion, document properties without a sheet, printer events,
// the upgrade of a printer's stored data and the administrator test.

#include <cstring>
#include <memory>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/device_blocks.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnplat/security.h"
#include "tarnplat/winspool.h"
#include "tarnstore/pd_user.h"
#include "tarnui/plugin.h"
#include "tarnui/property_sheets.h"
#include "tarnui/status_monitor.h"
#include "plugin_internal.h"

namespace {

using tarnui::ContextHolder;
using tarnui::ExportBracket;
using tarnui::GlobalHolder;

// Owns a printer handle for one scope. get() returns null when the open failed, so callers test it
// first. Copying is disabled because two owners would close the same handle twice.
class PrinterHandle {
 public:
  PrinterHandle(LPWSTR name, ACCESS_MASK access) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    // An access of 0 passes no defaults at all, which opens the printer with the system's default
    // rights.
    if (!OpenPrinterW(name, &handle_, access ? &defaults : nullptr)) handle_ = nullptr;
  }
  ~PrinterHandle() {
    if (handle_) ClosePrinter(handle_);
  }
  PrinterHandle(const PrinterHandle&) = delete;
  PrinterHandle& operator=(const PrinterHandle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// Printer data written at every upgrade: whether the model's job-owner tool
// applies (model feature 43).
constexpr const WCHAR* kJobOwnerToolValue = u"SupportJobOwnerTool";
// Works out to 0xFFFF002B.
constexpr DWORD kFeatureJobOwnerTool = 0xFFFF0000u + 43;

// The most recipients whose fax list an upgrade stores: its size is kept
// in 16 bits on the way.
constexpr std::uint16_t kMaxUpgradeRecipients = 86;
// Ties the limit to the block layout: 86 recipients must be the largest count whose size fits 16
// bits. A change to the layout stops the build here until the limit is adjusted.
static_assert(tarndevmode::FaxBlockSize(kMaxUpgradeRecipients) <= 0xFFFF &&
              tarndevmode::FaxBlockSize(kMaxUpgradeRecipients + 1) > 0xFFFF);

// Reads the printer's identity or makes and stores a new one.
void EnsurePrinterIdentity(HANDLE printer) {
  // A failure to make or store the identity is not reported; the callers carry on without one.
  BYTE id[16] = {};
  if (pd_ReadPrnId(printer, id)) return;
  if (pd_CreatePrnId(printer, id)) pd_StorePrnId(printer, id);
}

// The number of bytes of pdmOut to fill; 0 when even the public DEVMODE
// does not fit the caller's block.
DWORD OutputLength(DOCUMENTPROPERTYHEADER* header, void* devmode, void* printerData, DddContext* context) {
  // With the by-block setting on and a known size for the output block, that size decides.
  // Otherwise the caller's input DEVMODE is the guide, and without a usable one the whole document
  // part is assumed.
  std::uint32_t byBlock = 0;
  const SIZE_T outBlock = utl_GlobalBufferSize(header->pdmOut);
  if (tarnui::ReadSettingNumber(tarnui::kFidOutputLengthByBlock, devmode, printerData, &byBlock) && byBlock &&
      outBlock != 0) {
    // The block's own size says what may be written; no probing of the
    // caller's memory.
    if (outBlock >= tarnui::kDocumentPartBytes) return tarnui::kDocumentPartBytes;
    // A block that holds the public DEVMODE but not the whole document part gets the public part
    // alone. A smaller one gives 0, which ui_MergeDocumentProperties turns into -1.
    return outBlock >= tarnui::kPublicDevmodeBytes ? tarnui::kPublicDevmodeBytes : 0;
  }
  // An input without driver extra bytes marks a caller that deals in the public part only, so the
  // answer has the same extent.
  DEVMODEW* in = header->pdmIn;
  if (in && fid_CheckValue(context, tarnui::kFidDmSize, in, printerData, tarndevmode::kMergeForDocument) &&
      fid_CheckValue(context, tarnui::kFidDmSpecVersion, in, printerData, tarndevmode::kMergeForDocument))
    return in->dmDriverExtra == 0 ? tarnui::kPublicDevmodeBytes : tarnui::kDocumentPartBytes;
  return tarnui::kDocumentPartBytes;
}

}  // namespace

// Starts from the printer's own settings, merges the caller's DEVMODE over them and copies the
// result out. Returns the needed size when fMode is 0 or there is no output block, 1 when done and
// -1 on failure. cbOut is set in all cases but a null header.
LONG ui_MergeDocumentProperties(DOCUMENTPROPERTYHEADER* header) {
  if (!header) return -1;
  header->cbOut = tarnui::kDocumentPartBytes;
  if (header->fMode == 0 || !header->pdmOut) return static_cast<LONG>(tarnui::kDocumentPartBytes);
  // A mode that asks neither for update nor for copy succeeds without writing to pdmOut.
  if (!(header->fMode & (DM_UPDATE | DM_COPY))) return 1;

  ContextHolder context(ddd_OpenContext(header->hPrinter));
  GlobalHolder devmode(dm_AllocDevmode(tarndevmode::kWholeDevmodeKind));
  GlobalHolder printerData(GlobalAlloc(GPTR, tarndm::kPrinterDataSize));
  if (!context || !devmode || !printerData) return -1;
  DWORD size = tarnui::kDocumentPartBytes;
  int converted = 0;
  // The call fills devmode with the printer's settings. The returned block serves only as a sign
  // of success, so it is released at once.
  void* info = dm_GetPrinterInfoWithDevmode(header->hPrinter, context.get(), devmode.get(), &size, &converted);
  if (!info) return -1;
  GlobalFree(info);
  if (!pd_LoadPrinterData(header->hPrinter, printerData.get(), context.get())) return -1;

  DEVMODEW* in = header->pdmIn;
  trc_DumpPublicDevmode(u"<INPUT  DEVMODE>", in);
  // With no input, an input that fails the size check, or DM_USER_DEFAULT, the printer's settings
  // go out unmerged.
  if (in && !(header->fMode & DM_USER_DEFAULT) &&
      fid_CheckValue(context.get(), tarnui::kFidDmSize, in, printerData.get(), tarndevmode::kMergeForDocument)) {
    if (!dm_MergeDevmode(context.get(), devmode.get(), in, tarnui::CallerDevmodeBytes(in), printerData.get(),
                         header->hPrinter, tarndevmode::kMergeForDocument))
      return -1;
    // From Windows 8 on, the caller's colour choice replaces whatever the merge made of it,
    // provided dmFields marks it as set.
    if (utl_IsWindows8OrLater() && (in->dmFields & DM_COLOR))
      static_cast<DEVMODEW*>(devmode.get())->dmColor = in->dmColor;
  }
  const DWORD length = OutputLength(header, devmode.get(), printerData.get(), context.get());
  if (length == 0) return -1;
  std::memcpy(header->pdmOut, devmode.get(), length);
  // Only the public part was copied, so the extra size must be 0; otherwise the header would
  // announce driver bytes that were not written.
  if (length != tarnui::kDocumentPartBytes) header->pdmOut->dmDriverExtra = 0;
  trc_DumpPublicDevmode(u"<OUTPUT DEVMODE>", header->pdmOut);
  return 1;
}

// Checks the arguments and the size, opens the model for the named printer and leaves the
// conversion to dm_ConvertDevmode. On a size that is too small, the needed one is returned through
// size so that the caller can try again.
TARN_EXPORT BOOL WINAPI DrvConvertDevMode(LPWSTR printerName, DEVMODEW* in, DEVMODEW* out, LONG* size, DWORD mode) {
  ExportBracket bracket(u"DrvConvertDevMode");
  BOOL result = FALSE;
  if (!printerName || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else if (*size < static_cast<LONG>(tarnui::kDocumentPartBytes)) {
    *size = static_cast<LONG>(tarnui::kDocumentPartBytes);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
  } else {
    ContextHolder context;
    {
      // The handle is needed only while the context is opened and is closed before the conversion,
      // which takes the printer's name instead.
      PrinterHandle printer(printerName, 0);
      if (printer.get()) context.reset(ddd_OpenContext(printer.get()));
    }
    if (!context) {
      SetLastError(ERROR_INVALID_PARAMETER);
    } else {
      DWORD bytes = static_cast<DWORD>(*size);
      const int answer = dm_ConvertDevmode(printerName, context.get(), in, out, &bytes, mode);
      *size = static_cast<LONG>(bytes);
      // Just these two answers count as failure; any other one returns TRUE.
      result = answer == tarndevmode::kConvertBufferTooSmall || answer == tarndevmode::kConvertFailed ? FALSE : TRUE;
    }
  }
  bracket.Leave(u"DrvConvertDevMode RetValue = %d", result);
  return result;
}

// Handles a new connection and a new printer, and ignores other events. The answer is TRUE even
// when the printer cannot be opened or a step fails.
TARN_EXPORT BOOL WINAPI DrvPrinterEvent(LPWSTR printerName, INT event, DWORD, LPARAM) {
  ExportBracket bracket(u"DrvPrinterEvent");
  PrinterHandle printer(printerName, PRINTER_ALL_ACCESS);
  if (printer.get()) {
    if (event == PRINTER_EVENT_ADD_CONNECTION) {
      pd_WriteUserModeDriverName(printer.get());
    } else if (event == PRINTER_EVENT_INITIALIZE) {
      ContextHolder context(ddd_OpenContext(printer.get()));
      if (context) {
        pd_WriteUserModeDriverName(printer.get());
        // The identity comes before the key base is stored, since the key base path is built from
        // it.
        EnsurePrinterIdentity(printer.get());
        ui_UpgradePrinterData(printer.get(), context.get(), 1);
        ui_AddModelForms(printer.get(), context.get());
        // Where the outside status monitor finds this queue's key.
        dev_StoreMonitorKeyBase(printer.get(), context.get(), nullptr);
      }
    }
  }
  bracket.Leave(u"DrvPrinterEvent");
  return TRUE;
}

// Accepts level 1 only. The result is that of ui_UpgradePrinterData; a failure to add forms does
// not change it.
TARN_EXPORT BOOL WINAPI DrvUpgradePrinter(DWORD level, LPBYTE info) {
  ExportBracket bracket(u"DrvUpgradePrinter");
  BOOL result = FALSE;
  auto* upgrade = reinterpret_cast<DRIVER_UPGRADE_INFO_1*>(info);
  constexpr DWORD kUpgradeLevel = 1;
  if (level != kUpgradeLevel || !upgrade) {
    SetLastError(ERROR_INVALID_PARAMETER);
  } else {
    PrinterHandle printer(upgrade->pPrinterName, PRINTER_ALL_ACCESS);
    if (!printer.get()) {
      SetLastError(ERROR_INVALID_PARAMETER);
    } else {
      ContextHolder context(ddd_OpenContext(printer.get()));
      if (context) {
        EnsurePrinterIdentity(printer.get());
        ui_AddModelForms(printer.get(), context.get());
        result = ui_UpgradePrinterData(printer.get(), context.get(), 1) ? TRUE : FALSE;
      }
    }
  }
  bracket.Leave(u"DrvUpgradePrinter RetValue = %d", result);
  return result;
}

// With full set to 0 it sees to the font substitution table and reports success regardless.
// Otherwise it loads the stored printer data and device settings and writes them back, then
// records the job-owner tool and the font table. A failing step returns 0, and what earlier steps
// stored remains.
int ui_UpgradePrinterData(HANDLE printer, DddContext* context, int full) {
  if (!printer || !context) return 0;
  if (!full) {
    // The table is a convenience; a printer without one still prints.
    pd_EnsureFontSubTable(printer, context);
    return 1;
  }

  GlobalHolder printerData(GlobalAlloc(GPTR, tarndm::kPrinterDataSize));
  if (!printerData || !pd_LoadPrinterData(printer, printerData.get(), context) ||
      !pd_SavePrinterSettings(printer, printerData.get(), context, 1))
    return 0;

  std::vector<std::uint8_t> devicePart(tarndm::kDevicePartSize);
  void* fax = nullptr;
  void* tmb = nullptr;
  DWORD tmbSize = 0;
  if (!pd_LoadDeviceSettings(printer, context, nullptr, tarndevmode::kStorePrinterData, &fax, devicePart.data(), &tmb,
                             &tmbSize)) {
    // The stored settings could not be loaded, so the default device part is saved with neither a
    // fax list nor the tmb block.
    fax = tmb = nullptr;
    tmbSize = 0;
    if (!pd_GetDefaultDevicePart(printer, devicePart.data())) return 0;
  }
  // From here the holders own both blocks, so every return below frees them.
  GlobalHolder faxHolder(fax), tmbHolder(tmb);
  DWORD faxSize = 0;
  if (fax) {
    std::uint16_t count = 0;
    // Copied bytewise because the count's place inside the block need not be aligned for a 16-bit
    // read.
    std::memcpy(&count, static_cast<const std::uint8_t*>(fax) + tarndevmode::kFaxCountOffset, sizeof(count));
    // A longer list would not survive the 16-bit size: it is not rewritten
    // cut short.
    if (count > kMaxUpgradeRecipients) return 0;
    faxSize = tarndevmode::FaxBlockSize(count);
  }
  if (!pd_SaveDeviceSettings(printer, context, nullptr, tarndevmode::kStorePrinterData, fax, faxSize,
                             devicePart.data(), tmb, tmbSize))
    return 0;

  // When the model's features cannot be read, 0 is written, so the value never keeps an outdated
  // answer.
  ModelFeatureBits features;
  DWORD jobOwner =
      utl_GetModelFeatureBits(&context->primary, &features) && utl_TestFeatureBit(&features, kFeatureJobOwnerTool) ? 1
                                                                                                                   : 0;
  if (SetPrinterDataW(printer, const_cast<LPWSTR>(kJobOwnerToolValue), REG_DWORD, reinterpret_cast<BYTE*>(&jobOwner),
                      sizeof(jobOwner)) != ERROR_SUCCESS)
    return 0;
  // In the full upgrade a failing font table does count against the result.
  return pd_EnsureFontSubTable(printer, context) ? 1 : 0;
}

