// Run-time binding of IP Helper for this library: loaded once per process
// and kept; the entry points it resolves are process-wide. A missing entry
// stays null, and its users treat the facility as absent.
#pragma once

#include <tarnplat/iphlpapi.h>
#include <tarnplat/windows.h>
#include <tarnplat/wintypes.h>

namespace NPmcIpHelpAPI {

struct EntryPoints {
  LPFN_GETBESTINTERFACEEX GetBestInterfaceEx;
  LPFN_GETADAPTERSINFO GetAdaptersInfo;
  LPFN_GETADAPTERSADDRESSES GetAdaptersAddresses;
};

// The library file loaded.
inline constexpr char kLibraryName[] = "iphlpapi.dll";

// Loads the library (the first successful time only, under a lock) and binds
// its entries: 0, or -10 when it cannot be loaded (tried again next time).
LONG load();
// Resolves the entries of the module by name; a missing one stays null and
// is logged in the "socket" category at level Error. Always 0.
LONG set_api(HMODULE module);
// The entry points bound so far (all null before a successful load).
const EntryPoints& api();

}  // namespace NPmcIpHelpAPI
