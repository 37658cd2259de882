// Helpers shared by the management library's tests.
#pragma once

#include <gtest/gtest.h>

#include <tarndm/driver_key.h>
#include <tarnmgmt/qrt_trace.h>
#include <tarnplat/winreg.h>
#include <tarnsnmp/pmc_log.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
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

// Every level of every logger ("QRT", "snmp", "socket" through the root)
// written to a file for the scope; back to nothing after it.
class LogCapture {
 public:
  LogCapture(std::string path, const char* appender_name) : path_(std::move(path)) {
    CPmcLogManager* m = pmc_log_manager();
    IPmcLogAppender* file = m->get_appender("file", appender_name);
    IPmcLogFileAppender* f = nullptr;
    file->query_interface(PMC_IID_LOG_FILE_APPENDER, reinterpret_cast<void**>(&f));
    EXPECT_NE(f, nullptr);
    if (f) f->set_file_name(path_.c_str());
    m->root()->add_appender(file);
    set_masks(PMC_LOG_ALL);
  }
  ~LogCapture() { set_masks(0); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string text() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  static void set_masks(LONG mask) {
    CPmcLogManager* m = pmc_log_manager();
    m->root()->set_level_mask(mask);
    m->get_logger(QRT_LOG_CATEGORY, nullptr)->set_level_mask(mask);
  }
  std::string path_;
};

}  // namespace mgmttest
