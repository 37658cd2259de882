// The sample driver installed in the spooler stand-in with the language
// monitor as its port monitor's companion: libtarnlm.so and the status
// manager stand-in copied into the driver folder (the monitor loads the
// manager from there), and the model registered for status variables.
// For test programs built with TARN_MODULE_DIR and TARNSTAT_DIR.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <tarnplat/tarnspool.h>
#include <tarnplat/winreg.h>
#include <tarnplat/winspool.h>

namespace tarnlm::testing {

inline constexpr const char16_t* kMonitoredDriver = u"QV Venspar TQ820 d PCL 6";
inline constexpr const char16_t* kMonitoredDriverDir = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3";
inline constexpr const char16_t* kMonitoredModelKey =
    u"SOFTWARE\\Tamber Quillon\\Stelvane-AP\\Printers\\Venspar TQ820 d PCL 6\\Status Variables";

// Installs it; `dir` receives the driver folder on the file system.
inline void InstallMonitoredDriver(std::string* dir) {
  ASSERT_TRUE(tarn_InstallPrinterDriver(kMonitoredDriver, kMonitoredDriverDir, u"tarndraw.dll", u"VTQ820.DDD",
                                        u"tarnui.dll", u"tarnui.hlp"));
  ASSERT_TRUE(tarn_MapPath(kMonitoredDriverDir, *dir));
  std::filesystem::create_directories(*dir);
  std::filesystem::copy_file(std::string(TARN_MODULE_DIR) + "/libtarnlm.so", *dir + "/libtarnlm.so",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::copy_file(std::string(TARNSTAT_DIR) + "/libtarnstat.so", *dir + "/libtarnstat.so",
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(tarn_SetPrinterDriverMonitor(kMonitoredDriver, u"Stelvane Language Monitor", u"tarnlm.dll"))
      << GetLastError();
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMonitoredModelKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                           nullptr, &k, nullptr));
  RegCloseKey(k);
}

// How often the spooler heard the job was printed (LAST_PAGE_EJECTED).
inline size_t EjectedReports(const tarnplat::SpoolJob& job) {
  return static_cast<size_t>(
      std::count(job.controls.begin(), job.controls.end(), static_cast<DWORD>(JOB_CONTROL_LAST_PAGE_EJECTED)));
}

}  // namespace tarnlm::testing
