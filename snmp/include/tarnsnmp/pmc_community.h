// The read community the request object starts with: a machine setting beside
// the driver's scrambling key, the built-in community when the machine names
// none.
#pragma once

#include <tarnplat/wintypes.h>

#include <cstddef>

// Longest community the library holds (its field has room for the terminator).
constexpr std::size_t PMC_COMMUNITY_MAX = 255;

// The community every installation uses unless the machine names another.
inline constexpr char PMC_BUILTIN_READ_COMMUNITY[] = "mirdak";

// The machine's setting: a REG_SZ value under the driver's own key in
// HKEY_LOCAL_MACHINE (the key of datamodel/include/tarndm/driver_key.h), of 1
// to 255 printable ASCII characters. Absent (key or value): the built-in one.
inline constexpr char16_t PMC_READ_COMMUNITY_VALUE_NAME[] = u"ReadCommunity";

// Writes the read community in use, with its terminator, into out. 0, or -2
// (out left empty) when the setting is not a community, -1 when the registry
// cannot be read. Read on every call, so a change is seen at once.
LONG pmc_read_community_setting(char (&out)[PMC_COMMUNITY_MAX + 1]);

// The same for any text setting kept the community's way (a REG_SZ value of
// the driver's key, 1 to 255 printable ASCII characters): the value named
// value_name, or builtin when the machine names none. The SNMPv3 texts of
// the language monitor are read through it.
LONG pmc_read_community_setting(const char16_t* value_name, const char* builtin, char (&out)[PMC_COMMUNITY_MAX + 1]);

// A number kept the same way (a REG_DWORD value of the driver's key): the
// value, or builtin when absent; -2 when the value is of another type, -1
// when the registry cannot be read (*out then builtin). The language
// monitor's SNMPv3 levels are read through it.
LONG pmc_read_number_setting(const char16_t* value_name, DWORD builtin, DWORD* out);
