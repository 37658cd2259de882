// The language monitor's machine settings as a test sets them, for test
// programs that see the monitor's own headers.
#pragma once

#include <gtest/gtest.h>

#include <tarnplat/winreg.h>

#include "lm_types.h"

namespace tarnlm::testing {

// One of the monitor's waits or bounds (REG_DWORD under its key).
inline void SetMonitorWait(const char16_t* name, DWORD ms) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, tarnlm::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &key, nullptr));
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ms), sizeof ms);
  RegCloseKey(key);
}

}  // namespace tarnlm::testing
