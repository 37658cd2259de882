// The driver's own key under HKEY_LOCAL_MACHINE: machine-wide settings of
// the driver (the scrambling key) and the graphics driver's temporary-file
// records (until a model names a key of its own) live beneath it.
#pragma once

inline constexpr char16_t kDriverRegistryKey[] = u"Software\\Tamber Quillon\\QV QZN Printer Driver";
