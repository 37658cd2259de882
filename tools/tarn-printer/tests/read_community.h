// The community the language monitor's SNMP reads with, as a test of
// `tarn-printer` sets it on the installation the tool made.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tarndm/driver_key.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/winreg.h"
#include "tarnsnmp/pmc_community.h"

namespace tarnprinter_testing {

inline void SetReadCommunity(const char* text) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDriverRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  const std::u16string community = tarn_FromUtf8(text);
  RegSetValueExW(key, PMC_READ_COMMUNITY_VALUE_NAME, 0, REG_SZ, reinterpret_cast<const BYTE*>(community.c_str()),
                 static_cast<DWORD>((community.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
}

}  // namespace tarnprinter_testing
