// The printer's own DEVMODE in the current layout, the DevQueryPrintEx check
// and the core of DrvConvertDevMode.
#include <cstddef>
#include <cstring>

#include "migrate_internal.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/migrate.h"
#include "tarndevmode/printer_data.h"
#include "tarndevmode/printer_info.h"
#include "tarndm/dm_core.h"
#include "tarnplat/winspool.h"

using namespace tarndevmode;
using namespace tarndevmode::detail;

namespace {

using tarndm::kDocumentPartSize;

// The byte count a DEVMODE handed in through the system vouches for.
DWORD VouchedSize(const void* devmode) {
  // The fields are copied out bytewise, so the source needs no alignment, but it must be readable
  // up to the end of dmDriverExtra.
  WORD size = 0, extra = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(devmode);
  std::memcpy(&size, bytes + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, bytes + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  // Widening before the addition keeps the sum from wrapping at 16 bits: 65535 + 1 gives 65536,
  // not 0.
  return static_cast<DWORD>(size) + extra;
}

// Answers of dm_MigrateDevmode as DrvConvertDevMode gives them.
int ConvertAnswer(int migrated) {
  switch (migrated) {
    case kMigrateConverted:
      return kConvertedFieldByField;
    case kMigrateCopied:
      return kConvertedCopied;
    case kMigrateDefaults:
      return kConvertedDefaults;
    default:
      return kConvertFailed;
  }
}

// The printer's default DEVMODE with its settings block's paper in line.
int DriverDefault(LPCWSTR printerName, DddContext* ctx, void* dst) {
  // The defaults are built in a scratch block of the full driver size, because dst is only known
  // to hold the document part.
  Buffer devmode = NewBuffer(tarndm::kDriverDevmodeSize);
  Buffer printerData = NewBuffer(tarndm::kPrinterDataSize);
  if (!devmode || !printerData) return kConvertFailed;
  bool ok = fid_BuildDefaults(ctx, devmode.get(), nullptr, printerName);
  HANDLE opened = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(printerName), &opened, nullptr)) {
    Printer printer(opened);
    // With ok last in the chain, the printer data is loaded and the form name updated even after
    // fid_BuildDefaults failed; the failure still reaches the result. The load must come first,
    // since dm_UpdateFormName works on that data.
    ok = pd_LoadPrinterData(printer.get(), printerData.get(), ctx) &&
         dm_UpdateFormName(ctx, printer.get(), devmode.get(), printerData.get()) && ok;
  } else {
    ok = false;
  }
  // The copy happens on failure too, so callers must go by the return value and not by what dst
  // holds.
  std::memcpy(dst, devmode.get(), kDocumentPartSize);
  return ok ? kConvertedDefaults : kConvertFailed;
}

}  // namespace

// On entry *size is the capacity of dst; once the context and mode are accepted it becomes
// kDocumentPartSize, both on success and when the buffer is too small. A caller can therefore ask
// for the size with *size = 0 and call again.
int dm_ConvertDevmode(LPCWSTR printerName, DddContext* context, const void* src, void* dst, DWORD* size, DWORD mode) {
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return kConvertFailed;
  }
  if (!context) return kConvertFailed;
  if (mode != kConvertDevmode && mode != kConvertDriverDefault) return kConvertFailed;
  if (*size < kDocumentPartSize) {
    *size = kDocumentPartSize;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return kConvertBufferTooSmall;
  }
  *size = kDocumentPartSize;
  // This mode ignores src, so a null src fails only in the other one.
  if (mode == kConvertDriverDefault) return dst ? DriverDefault(printerName, context, dst) : kConvertFailed;
  if (!src || !dst) return kConvertFailed;
  return ConvertAnswer(dm_MigrateDevmode(src, VouchedSize(src), dst, printerName, context));
}

// On success the caller owns the returned block, to be released with GlobalFree. Its pDevMode
// points into devmodeBuffer, which must outlive it.
void* dm_GetPrinterInfoWithDevmode(HANDLE printer, DddContext* context, void* devmodeBuffer, DWORD* size,
                                   int* converted) {
  if (converted) *converted = 0;
  if (!printer || !context || !devmodeBuffer || !size || !converted) return nullptr;
  auto* info = static_cast<PRINTER_INFO_2W*>(pd_GetPrinterInfo(printer, 2));
  if (!info) return nullptr;
  Buffer defaults;
  const void* devmode = info->pDevMode;
  if (!devmode) {
    defaults = NewBuffer(tarndm::kDriverDevmodeSize);
    if (defaults && fid_BuildDefaults(context, defaults.get(), nullptr, info->pPrinterName)) devmode = defaults.get();
  }
  const int answer = devmode
                         ? dm_ConvertDevmode(info->pPrinterName, context, devmode, devmodeBuffer, size, kConvertDevmode)
                         : kConvertFailed;
  // This relies on the success answers lying together between these two bounds, with failure and
  // buffer-too-small outside them.
  if (answer < kConvertedFieldByField || answer > kConvertedDefaults) {
    GlobalFree(info);
    return nullptr;
  }
  *converted = 1;
  // Overrides go in after the conversion, which would otherwise overwrite them.
  cfg_ApplyOverrides(context->overrides, devmodeBuffer, nullptr, 1);
  info->pDevMode = static_cast<DEVMODEW*>(devmodeBuffer);
  return info;
}

int dm_QueryPrintCheck(const void* devmode) {
  if (!devmode) return 0;
  // In this order: a DEVMODE too short for its private header fails on its
  // sizes before the layout revision is read.
  static constexpr std::uint16_t kChecked[] = {kFidDmSpecVersion, kFidDmSize, kFidDmDriverExtra, kFidLayoutRevision};
  for (std::uint16_t id : kChecked) {
    if (!fid_CheckValue(nullptr, id, const_cast<void*>(devmode), nullptr, 2)) return 0;
  }
  return 1;
}

int dm_OnceCheckStub(HANDLE) { return 0; }

int dm_OnceActionStub(HANDLE) { return 1; }
