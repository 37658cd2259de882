// Printers on ports of the stand-in port monitor, with the test language
// monitor (test_langmon.cpp) at hand.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "loopback_peer.h"
#include "spool_fixture.h"
#include "tarnplat/winsplp.h"

namespace tarn::testing {

inline constexpr const char16_t* kTestMonitor = u"Tarn Test Language Monitor";
inline constexpr const char16_t* kTestMonitorKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\Tarn Test Language Monitor";

class PortFixture : public SpoolerFixture {
 protected:
  // The ports jobs opened close with the test, before its root goes.
  void TearDown() override {
    tarn_ClosePrinterPorts();
    SpoolerFixture::TearDown();
  }

  // Prints bytes as one job on the printer; answers the job's id (0: the
  // job could not be started).
  DWORD PrintJob(const char16_t* printer, const std::string& bytes, const char16_t* document = u"Port job") {
    HANDLE h = Open(printer, 0);
    if (!h) return 0;
    DOC_INFO_1W doc{const_cast<LPWSTR>(document), nullptr, nullptr};
    DWORD id = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&doc));
    DWORD written = 0;
    EXPECT_TRUE(WritePrinter(h, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()), &written));
    EXPECT_TRUE(EndDocPrinter(h));
    return id;
  }

  // Adds a printer of the fixture's driver on a port.
  static void AddPrinter(const char16_t* name, const char16_t* port) {
    ASSERT_TRUE(tarn_AddPrinter(name, kDriver, port, PRINTER_ATTRIBUTE_LOCAL, FALSE)) << GetLastError();
  }

  // Puts the test language monitor's module into the driver directory (the
  // spooler loads it from there, by its Windows name) and names it the
  // driver's monitor.
  void InstallTestMonitor() {
    std::string dir;
    ASSERT_TRUE(tarn_MapPath(kDriverDir, dir));
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(TEST_LANGMON_MODULE, dir + "/libtarntestlm.so",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(tarn_SetPrinterDriverMonitor(kDriver, kTestMonitor, u"tarntestlm.dll")) << GetLastError();
  }

  static void SetMonitorDword(const char16_t* name, DWORD value) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kTestMonitorKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &k, nullptr));
    RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(k);
  }

  // The test monitor's record of its calls, one line each.
  static std::string MonitorCalls() {
    WCHAR buf[8192] = {};
    DWORD size = sizeof buf - sizeof(WCHAR);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kTestMonitorKey, u"Calls", RRF_RT_REG_SZ, nullptr, buf, &size) !=
        ERROR_SUCCESS)
      return {};
    return tarn_ToUtf8(buf);
  }

  // The bytes of a file named by a Windows-style path.
  static std::string FileBytes(const char16_t* path) {
    std::string mapped;
    if (!tarn_MapPath(path, mapped)) return {};
    std::ifstream in(mapped, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  static tarnplat::SpoolJob Job(DWORD id) {
    tarnplat::SpoolJob job;
    EXPECT_TRUE(tarnplat::ReadSpoolJob(id, &job));
    return job;
  }

  // Every byte value, a few times over.
  static std::string AllBytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return s;
  }
};

}  // namespace tarn::testing
