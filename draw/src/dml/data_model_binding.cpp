#include "tarndraw/data_model_binding.h"

#include <string>

#include "tarncore/core_base.h"
#include "tarncore/trace.h"
#include "tarndm/dm_core.h"
#include "tarnplat/resource.h"

namespace {

constexpr int kLibraryNameChars = 260;

DataModelBinding g_binding{};
// Whether the core's access goes through this binding (dml_InstallIntoCore).
bool g_intoCore = false;

// The driver has no settings of its own to fall back on: a read or set
// while no library is bound fails, and says so in the trace.
void Unbound(const char16_t* what, std::uint16_t id) {
  trc_Printf(u"Setting %s without the data-model library bound: wFuncID[0x%04x]", what, static_cast<unsigned>(id));
}

// A read guards the library's call: a C++ exception that escapes it (the
// library is outside code, loaded from a file) becomes a failed read of
// type 1, traced, and never crosses into the driver's callers. Hardware
// faults inside the library are not caught here: this platform has no
// structured exceptions, and signal handlers cannot resume a faulted call.
std::uint16_t BoundGet(std::uint16_t id, void* devmode, void* printerData, std::uint16_t* type, std::int32_t* size,
                       void* value, std::uint16_t* area) {
  const tarncore::DmGetValueFn get = g_binding.getEntry;
  if (get == nullptr) {
    Unbound(u"read", id);
    return tarndm::kDmaFailed;
  }
  try {
    return get(id, devmode, printerData, type, size, value, area);
  } catch (...) {
    trc_Printf(u"An exception occurred in dma_GetValue. wFuncID[0x%04x]", static_cast<unsigned>(id));
    if (type != nullptr) *type = tarndm::kTypeInt32;
    return tarndm::kDmaFailed;
  }
}

std::uint16_t BoundSet(std::uint16_t id, void* devmode, void* printerData, std::uint16_t type, std::int32_t size,
                       const void* value) {
  const tarncore::DmSetValueFn set = g_binding.setEntry;
  if (set == nullptr) {
    Unbound(u"set", id);
    return tarndm::kDmaFailed;
  }
  return set(id, devmode, printerData, type, size, value);
}

// What the core is given: reads and sets always through the guard above;
// the lookups are the library's own while it is bound, and absent (so the
// core fails and traces them) while it is not.
constexpr tarndm::DriverEntries kUnbound = [] {
  tarndm::DriverEntries e{};
  e.size = sizeof(tarndm::DriverEntries);
  e.getValue = &BoundGet;
  e.setValue = &BoundSet;
  return e;
}();
tarndm::DriverEntries g_bound{};

// Hands the core the table for the binding's state; the caller holds the slot.
void Publish() {
  if (g_intoCore) fid_InstallDataModel(g_binding.entries != nullptr ? &g_bound : &kUnbound);
}

// Unloads what was loaded and clears the entries; the caller holds the slot.
void Unbind() {
  if (g_binding.library != nullptr) FreeLibrary(g_binding.library);
  g_binding = DataModelBinding{};
  Publish();
}

// The library's table when it is one this driver can use: at least as large
// as the one the driver knows, with every entry present.
const tarndm::DriverEntries* UsableTable(HMODULE library) {
  const auto get = reinterpret_cast<tarndm::GetDriverEntriesFn>(GetProcAddress(library, tarndm::kDriverEntriesExport));
  const tarndm::DriverEntries* table = get != nullptr ? get() : nullptr;
  if (table == nullptr || table->size < sizeof(tarndm::DriverEntries)) return nullptr;
  const bool complete = table->lookupId && table->typeSize && table->rangeTable && table->rangeCount &&
                        table->idMapRanges && table->isWriteOnlyId && table->orientMarginRecord &&
                        table->userSettingHeadFields && table->userSettingFirstGroup &&
                        table->userSettingSecondGroup && table->upgradeUserSettingInfo && table->writeAll &&
                        table->readWholeFile;
  return complete ? table : nullptr;
}

}  // namespace

int dml_LoadLibrary(HMODULE driverModule) {
  tarncore::SlotLock lock(tarncore::kDrawSlotDataModelBinding);
  if (g_binding.refCount != 0) {
    ++g_binding.refCount;
    return 1;
  }
  if (driverModule == nullptr) return 0;
  WCHAR name[kLibraryNameChars + 1] = {};
  WCHAR directory[MAX_PATH + 1] = {};
  if (LoadStringW(driverModule, tarncore::kIdsDataModelLibrary, name, kLibraryNameChars + 1) <= 0 ||
      !utl_GetModuleDirectory(directory, sizeof(directory)))
    return 0;
  const std::u16string path = std::u16string(directory) + name;
  g_binding.library = LoadLibraryW(path.c_str());
  if (g_binding.library != nullptr) {
    g_binding.getEntry =
        reinterpret_cast<tarncore::DmGetValueFn>(GetProcAddress(g_binding.library, "dma_GetValue"));
    g_binding.setEntry =
        reinterpret_cast<tarncore::DmSetValueFn>(GetProcAddress(g_binding.library, "dma_SetValue"));
    g_binding.entries = UsableTable(g_binding.library);
  }
  if (g_binding.library == nullptr || g_binding.getEntry == nullptr || g_binding.setEntry == nullptr ||
      g_binding.entries == nullptr) {
    Unbind();
    return 0;
  }
  g_bound = *g_binding.entries;
  g_bound.size = sizeof(tarndm::DriverEntries);
  g_bound.getValue = &BoundGet;
  g_bound.setValue = &BoundSet;
  g_binding.refCount = 1;
  Publish();
  return 1;
}

void dml_FreeLibrary() {
  tarncore::SlotLock lock(tarncore::kDrawSlotDataModelBinding);
  if (g_binding.refCount == 0) return;
  if (--g_binding.refCount == 0) Unbind();
}

std::uint16_t dml_GetValue(std::uint16_t id, void* devmode, void* printerData, std::uint16_t* type,
                           std::int32_t* size, tarncore::FidValueHolder* holder) {
  return fid_GetValueThrough(&BoundGet, id, devmode, printerData, type, size, holder);
}

std::uint16_t dml_SetValue(std::uint16_t id, void* devmode, void* printerData, std::uint16_t type,
                           std::int32_t size, const void* value) {
  return BoundSet(id, devmode, printerData, type, size, value);
}

std::int32_t dml_SetValueV(void* devmode, void* printerData, std::uint16_t id, std::uint16_t type,
                           std::int32_t size, tarncore::FidArg value) {
  if (devmode == nullptr) return -1;
  const tarncore::FidValueHolder slot = value.Holder();
  BoundSet(id, devmode, printerData, type, size, slot.bytes);
  return 0;
}

void dml_InstallIntoCore() {
  tarncore::SlotLock lock(tarncore::kDrawSlotDataModelBinding);
  g_intoCore = true;
  Publish();
}

void dml_RemoveFromCore() {
  tarncore::SlotLock lock(tarncore::kDrawSlotDataModelBinding);
  g_intoCore = false;
  fid_InstallDataModel(nullptr);
}

DataModelBinding dml_GetBinding() {
  tarncore::SlotLock lock(tarncore::kDrawSlotDataModelBinding);
  return g_binding;
}
