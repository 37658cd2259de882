// Helpers shared by the management library's tests.
#pragma once

#include <gtest/gtest.h>

#include <tarndm/driver_key.h>
#include <tarnplat/winreg.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace mgmttest {

// Sets a REG_SZ value under the driver's key (the machine's settings).
inline void SetSetting(const char16_t* name, const std::u16string& text, DWORD type = REG_SZ) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDriverRegistryKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(k, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// An environment variable set for a scope and restored after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = std::string(old);
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

}  // namespace mgmttest
