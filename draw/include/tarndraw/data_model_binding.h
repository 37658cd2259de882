// The graphics driver's binding of the settings data-model library. The
// driver carries no data-model core of its own: it loads tarndm64 from its
// own folder when a PDEV is enabled and binds dma_GetValue, dma_SetValue and
// the library's table of lookups (dma_GetDriverEntries) by name. The fid_*
// functions and the other data-model lookups of the core reach the library
// through the table this binding installs (dml_InstallIntoCore); while no
// library is bound, every one of them fails and is traced.
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarndm/dm_entries.h"
#include "tarnplat/windows.h"

// Process-wide, changed only under the data-model lock slot. Reads and sets
// run without it: the entries do not change while a PDEV holds a reference.
struct DataModelBinding {
  std::uint16_t refCount;            // PDEVs holding the binding
  HMODULE library;                   // tarndm64; null when not loaded
  tarncore::DmGetValueFn getEntry;   // dma_GetValue; null when not bound
  tarncore::DmSetValueFn setEntry;   // dma_SetValue; null when not bound
  const tarndm::DriverEntries* entries;  // the library's table; null when not bound
};

// Binds the library named by string 32766 of `driverModule`, from the
// driver's own folder: 1 bound (or one more reference), 0 failed (nothing
// stays loaded; the next PDEV tries again).
int dml_LoadLibrary(HMODULE driverModule);
// Drops one reference; the last one unloads the library and clears the entries.
void dml_FreeLibrary();
// fid_GetValue through the bound library: the pseudo IDs are answered
// without it; texts and fonts become addresses. 16 when not bound.
std::uint16_t dml_GetValue(std::uint16_t id, void* devmode, void* printerData, std::uint16_t* type,
                           std::int32_t* size, tarncore::FidValueHolder* holder);
// dma_SetValue of the bound library; 16 when not bound.
std::uint16_t dml_SetValue(std::uint16_t id, void* devmode, void* printerData, std::uint16_t type,
                           std::int32_t size, const void* value);
// -1 without a DEVMODE; else sets through the library when bound and answers 0
// whatever happened.
std::int32_t dml_SetValueV(void* devmode, void* printerData, std::uint16_t id, std::uint16_t type,
                           std::int32_t size, tarncore::FidArg value);
// Makes the core's fid_* functions and data-model lookups go through this
// binding, from now on and across later binds and unbinds.
void dml_InstallIntoCore();
// Stops that routing and leaves the core with no table installed (a host
// that carries a data model of its own installs it next).
void dml_RemoveFromCore();
// A copy of the binding's state, taken under its lock.
DataModelBinding dml_GetBinding();
