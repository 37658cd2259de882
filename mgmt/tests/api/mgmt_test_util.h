// Helpers shared by the management library's API tests, over the SNMP
// library's shared test helpers.
#pragma once

#include "driver_setting.h"
#include "log_capture.h"
#include "scoped_env.h"

#include <tarnmgmt/qrt_trace.h>
#include <tarnplat/winreg.h>

#include <string>

namespace mgmttest {

using snmptest::ScopedEnv;

// A text among the machine's settings.
inline void SetSetting(const char16_t* name, const std::u16string& text) {
  snmptest::set_driver_setting(name, REG_SZ, text);
}

inline std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Every logger, "QRT" included, written to a file for the scope.
class LogCapture : public snmptest::LogCapture {
 public:
  LogCapture(std::string path, const char* appender_name)
      : snmptest::LogCapture(std::move(path), appender_name, {QRT_LOG_CATEGORY}) {}
};

}  // namespace mgmttest
