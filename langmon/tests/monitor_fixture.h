// A fresh platform root and the monitor initialised as the spooler does it,
// for the monitor's tests. Ports opened through OpenPort close with the test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <tarnplat/testing/temp_root.h>

#include "lm_types.h"

namespace tarnlm::testing {

// Brings the monitor up through its own entry point and drives it through the function table that
// it returns, as a spooler would. The registry callbacks are stubs: a key can be opened and
// closed, but no value is ever found. SetUp must succeed before a port is opened, and TearDown
// closes the ports still listed in open_ before it shuts the monitor down.
inline LONG WINAPI NoRegistryValue(HANDLE, LPCWSTR, PDWORD, PBYTE, PDWORD, HANDLE) { return ERROR_FILE_NOT_FOUND; }
inline LONG WINAPI OpenAnyKey(HANDLE, LPCWSTR, REGSAM, PHANDLE key, HANDLE) {
  *key = reinterpret_cast<HANDLE>(3);
  return ERROR_SUCCESS;
}
inline LONG WINAPI CloseAnyKey(HANDLE, HANDLE) { return ERROR_SUCCESS; }

class MonitorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    mon_ProcessAttach();
    reg_.cbSize = sizeof(reg_);
    reg_.fpQueryValue = NoRegistryValue;
    reg_.fpOpenKey = OpenAnyKey;
    reg_.fpCloseKey = CloseAnyKey;
    // The handles 1 and 2 are mere markers, which the stub callbacks ignore. The structure points
    // to reg_, a member, so that it stays valid until after the shutdown.
    init_ = {sizeof(MONITORINIT), reinterpret_cast<HANDLE>(1), reinterpret_cast<HANDLE>(2), &reg_, TRUE, nullptr};
    table_ = mon_InitializePrintMonitor2(&init_, &monitor_);
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override {
    for (HANDLE h : open_) table_->pfnClosePort(h);
    table_->pfnShutdown(monitor_);
  }

  // Opens a port over a port monitor's table; null when the monitor refuses.
  PortContext* OpenPort(const char16_t* name, const MONITOR2& portMonitor, HANDLE portMonitorHandle = nullptr,
                        const char16_t* printer = u"Office") {
    // The call takes writable pointers, so it gets local copies and cannot change the caller's
    // strings or table.
    std::u16string n = name, p = printer;
    MONITOR2 copy = portMonitor;
    HANDLE h = nullptr;
    if (!table_->pfnOpenPortEx(monitor_, portMonitorHandle, n.data(), p.data(), &h, &copy)) return nullptr;
    open_.push_back(h);
    // The handle the monitor gives out is the address of its PortContext, which lets a test look
    // into the port's state.
    return static_cast<PortContext*>(h);
  }
  BOOL ClosePort(HANDLE h) {
    // Taken off the list first, or TearDown would close the same handle a second time.
    std::erase(open_, h);
    return table_->pfnClosePort(h);
  }
  static void SetPortMode(DWORD mode) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    RegSetValueExW(key, kPortModeValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), sizeof(mode));
    RegCloseKey(key);
  }
  static void DeletePortMode() {
    HKEY key = nullptr;
    // Without the key there is no value to delete, so this counts as done and not as a failure.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, kPortModeValue);
    RegCloseKey(key);
  }

  tarn::testing::TempRoot root_;
  MONITORREG reg_{};
  MONITORINIT init_{};
  HANDLE monitor_ = nullptr;
  LPMONITOR2 table_ = nullptr;
  std::vector<HANDLE> open_;
};

}  // namespace tarnlm::testing
