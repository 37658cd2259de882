// The per-printer settings block: loading with the user's fields laid over,
// storing without them, the export that hands it out, and the driver files
// the spooler and other modules are told about.
#include <algorithm>
#include <cstring>

#include "migrate_internal.h"
#include "tarncore/core_base.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/migrate.h"
#include "tarndevmode/printer_data.h"
#include "tarndevmode/printer_info.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnplat/winspool.h"
#include "tarnstore/pd_blob.h"
#include "tarnstore/pd_user.h"

using namespace tarndevmode;
using namespace tarndevmode::detail;

namespace {

using tarndm::kPrinterDataSize;

constexpr std::uint16_t kIdAccountFlag = 0x142B;
// Blocks from this driver version on keep the user's fields in the user's
// record; older ones still carried them in the block.
constexpr std::uint16_t kVersionUserRecords = 0x4005;
// Models with this feature leave the texts of neutral user fields empty.
constexpr DWORD kFeatureEmptyNeutralTexts = 0x2000000;

// Lays the user's stored record (both groups) over a block.
void ApplyUserRecord(HANDLE printer, DddContext* ctx, std::uint8_t* block, bool accountFlag) {
  BYTE record[tarnstore::kUserSettingInfoSize];
  if (pd_LoadUserSettingInfo(printer, ctx, record, tarnstore::kUserBothGroups, accountFlag))
    pd_ApplyUserSettingInfo(block, record, tarnstore::kUserBothGroups);
}

// Lays the user's record over a loaded block, making the printer's identity
// first when the block is new enough and the caller may write the printer.
void SyncUserFields(HANDLE printer, DddContext* ctx, std::uint8_t* block) {
  std::int64_t version = 0, account = 0;
  ReadNumber(kIdBlockVersion, nullptr, block, &version);
  const bool accountFlag =
      version == tarndm::kDriverVersion && ReadNumber(kIdAccountFlag, nullptr, block, &account) && account == 1;

  auto* info = static_cast<PRINTER_INFO_2W*>(pd_GetPrinterInfo(printer, 2));
  Printer opened(info ? OpenPrinterForWriting(info->pPrinterName) : nullptr);
  // Without a handle of its own the caller's is used; only a refusal of
  // access makes the printer read-only.
  const bool writable = opened || GetLastError() != ERROR_ACCESS_DENIED;
  GlobalFree(info);
  HANDLE h = opened ? opened.get() : printer;

  BYTE id[tarnstore::kPrnIdSize];
  BYTE record[tarnstore::kUserSettingInfoSize];
  if (version >= kVersionUserRecords) {
    if (!pd_ReadPrnId(h, id) && writable && pd_CreatePrnId(h, id)) pd_StorePrnId(h, id);
    ApplyUserRecord(h, ctx, block, accountFlag);
  } else if (pd_ReadPrnId(h, id) && pd_HasUserSettingInfo(h, ctx)) {
    ApplyUserRecord(h, ctx, block, accountFlag);
  } else if (pd_BuildUserSettingInfo(h, ctx, block, record)) {
    // An older block still held the user's fields: they become the user's.
    pd_StoreUserSettingInfo(h, ctx, record, tarnstore::kUserBothGroups);
  }
}

// A printer whose block was never stored (none of its sheets was confirmed
// yet) loads the model's defaults; what a user confirmed in a document
// sheet meanwhile lives in that user's record and is laid over them, so it
// still goes with the user's jobs. Without a record of the user's the
// defaults stay as they are.
void LayUserRecordOverDefaults(HANDLE printer, DddContext* ctx, std::uint8_t* block) {
  BYTE id[tarnstore::kPrnIdSize];
  if (!pd_ReadPrnId(printer, id) || !pd_HasUserSettingInfo(printer, ctx)) return;
  std::int64_t account = 0;
  ApplyUserRecord(printer, ctx, block, ReadNumber(kIdAccountFlag, nullptr, block, &account) && account == 1);
}

// The stored block into dst, migrated when it is of another layout.
bool LoadStoredBlock(HANDLE printer, DddContext* ctx, void* dst) {
  DWORD stored = 0;
  if (!pd_ReadBlob(printer, tarnstore::kBlobPrinterData, nullptr, &stored)) return false;
  // Older layouts may be shorter or longer than the current block.
  const DWORD size = std::max(stored, kPrinterDataSize);
  Buffer block = NewBuffer(size);
  DWORD read = stored;
  if (!block || !pd_ReadBlob(printer, tarnstore::kBlobPrinterData, block.get(), &read)) return false;
  SyncUserFields(printer, ctx, block.get());
  std::int64_t revision = 0;
  if (ReadNumber(kIdBlockRevision, nullptr, block.get(), &revision) && revision == tarndm::kLayoutRevision) {
    std::memcpy(dst, block.get(), kPrinterDataSize);
    return true;
  }
  return pd_MigratePrinterData(block.get(), size, dst, ctx) != kMigrateFailed;
}

// A new buffer (GlobalFree) holding a text.
WCHAR* NewText(const WCHAR* a, std::size_t aChars, const WCHAR* b, std::size_t bChars) {
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, (aChars + bChars + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  std::copy_n(a, aChars, out);
  std::copy_n(b, bChars, out + aChars);
  return out;
}

// The model file's driver file name of a selector (ddd_FreeBuffer).
WCHAR* DriverFileName(HANDLE printer, int selector) {
  DddContext* ctx = ddd_OpenContext(printer);
  if (!ctx) return nullptr;
  WCHAR* name = nullptr;
  if (ddd_GetDriverFileName(&ctx->primary, selector, &name) != kDddOk) name = nullptr;
  ddd_CloseContext(ctx);
  return name;
}

}  // namespace

int pd_LoadPrinterData(HANDLE printer, void* dst, DddContext* context) {
  if (!printer || !dst || !context) return 0;
  bool loaded = LoadStoredBlock(printer, context, dst);
  if (!loaded) {
    Buffer devmode = NewBuffer(tarndm::kDriverDevmodeSize);
    loaded = devmode && fid_BuildDefaults(context, devmode.get(), dst, kDummyDeviceName);
    if (loaded) LayUserRecordOverDefaults(printer, context, static_cast<std::uint8_t*>(dst));
  }
  if (!loaded) return 0;
  cfg_ApplyOverrides(context->overrides, nullptr, dst, 1);
  return 1;
}

int pd_SavePrinterSettings(HANDLE printer, void* block, DddContext* context, int storeBlock) {
  pd_WriteUserModeDriverName(printer);
  if (!storeBlock) return 0;
  if (!block || !context) return 0;
  BYTE neutral[tarnstore::kUserSettingInfoSize];
  Buffer own = NewBuffer(kPrinterDataSize);
  if (!own || !pd_BuildUserSettingInfo(printer, context, block, neutral)) return 0;
  std::memcpy(own.get(), block, kPrinterDataSize);
  pd_NeutraliseUserFields(utl_HasModelFeature(&context->primary, kFeatureEmptyNeutralTexts) ? 1 : 0, neutral);
  const bool stored = pd_ApplyUserSettingInfo(block, neutral, tarnstore::kUserBothGroups) &&
                      pd_WriteBlob(printer, block, kPrinterDataSize, tarnstore::kBlobPrinterData);
  // The caller's block gets the user's own fields back, also when storing
  // failed: a failed store must not lose them.
  std::memcpy(block, own.get(), kPrinterDataSize);
  return stored ? 1 : 0;
}

TARN_EXPORT BOOL WINAPI GetUpgradedPrinterData(HANDLE printer, LPBYTE buffer, LPDWORD size) {
  trc_TraceEnter(u"GetUpgradedPrinterData");
  utl_AcquireResourceFile();
  BOOL answer = FALSE;
  if (size && !buffer) {
    if (*size == 0) {
      *size = kPrinterDataSize;
      answer = TRUE;
    }
  } else if (size && *size >= kPrinterDataSize) {
    // Loaded aside, so that a failure never hands out part of a block.
    Buffer block = NewBuffer(kPrinterDataSize);
    DddContext* ctx = block ? ddd_OpenContext(printer) : nullptr;
    if (ctx) {
      answer = pd_LoadPrinterData(printer, block.get(), ctx) ? TRUE : FALSE;
      ddd_CloseContext(ctx);
    }
    if (answer) std::memcpy(buffer, block.get(), kPrinterDataSize);
  }
  trc_TraceLeave(u"GetUpgradedPrinterData RetValue = %d", answer);
  utl_ReleaseResourceFile();
  return answer;
}

int pd_WriteUserModeDriverName(HANDLE printer) {
  WCHAR* name = DriverFileName(printer, kGraphicsDriverFileSelector);
  if (!name) return 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(pd_GetPrinterInfo(printer, 2));
  Printer opened(info ? OpenPrinterForWriting(info->pPrinterName) : nullptr);
  GlobalFree(info);
  const auto bytes = static_cast<DWORD>((utl_WideLength(name) + 1) * sizeof(WCHAR));
  const bool written = opened && SetPrinterDataW(opened.get(), const_cast<LPWSTR>(kUserModeDriverValue), REG_SZ,
                                                 reinterpret_cast<LPBYTE>(name), bytes) == ERROR_SUCCESS;
  ddd_FreeBuffer(name);
  return written ? 1 : 0;
}

WCHAR* utl_GetDriverDirectory(HANDLE printer) {
  auto* info = static_cast<DRIVER_INFO_2W*>(pd_GetPrinterDriverInfo(printer, 2));
  if (!info) return nullptr;
  WCHAR* out = nullptr;
  if (const WCHAR* path = info->pDriverPath) {
    static constexpr WCHAR kExtension[] = u".DLL";
    constexpr std::size_t kExtensionChars = 4;
    const std::size_t n = utl_WideLength(path);
    std::size_t dll = n;
    for (std::size_t i = 0; i + kExtensionChars <= n && dll == n; ++i) {
      if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path + i, kExtensionChars, kExtension, kExtensionChars) ==
          CSTR_EQUAL)
        dll = i;
    }
    std::size_t slash = dll;
    while (dll < n && slash > 0 && path[slash - 1] != u'\\') --slash;
    if (dll < n && slash > 0) out = NewText(path, slash, u"", 0);
  }
  GlobalFree(info);
  return out;
}

WCHAR* utl_GetDriverFilePath(HANDLE printer, int selector) {
  WCHAR* directory = utl_GetDriverDirectory(printer);
  if (!directory) return nullptr;
  WCHAR* name = DriverFileName(printer, selector);
  WCHAR* out = name ? NewText(directory, utl_WideLength(directory), name, utl_WideLength(name)) : nullptr;
  ddd_FreeBuffer(name);
  GlobalFree(directory);
  return out;
}
