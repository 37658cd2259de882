// The GDI front's test fixture: a printer whose driver file is the fake
// printer driver (fake_driver.h), with the test's own hold on the fake to
// reach its controls and its record of calls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_driver.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"

namespace gditest {

inline constexpr const char16_t* kPrinter = u"Fake Printer";
inline constexpr const char16_t* kDriverName = u"Fake Raster";
inline constexpr ULONG kEnableDriver = TARN_DDI_CALL_ENABLE_DRIVER;
inline constexpr ULONG kDisableDriver = TARN_DDI_CALL_DISABLE_DRIVER;
// A last error of the driver's own, so that nothing else could have set it.
inline constexpr DWORD kDriverError = 0x20004711;

inline DEVMODEW Devmode(const char16_t* name, SHORT dpi) {
  DEVMODEW dm{};
  std::u16string n(name);
  std::memcpy(dm.dmDeviceName, n.c_str(), (n.size() + 1) * sizeof(WCHAR));
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = DM_PRINTQUALITY;
  dm.dmPrintQuality = dpi;
  return dm;
}

inline std::u16string Text(const WCHAR* s) { return s; }

class FrontTest : public ::testing::Test {
 protected:
  tarn::testing::TempRoot root_;
  std::u16string driverFile_;
  HMODULE fake_ = nullptr;
  FakeDrv_Fail_fn fail_ = nullptr;
  FakeDrv_SetOptions_fn setOptions_ = nullptr;
  FakeDrv_GetCalls_fn getCalls_ = nullptr;
  FakeDrv_LivePdevs_fn livePdevs_ = nullptr;
  FakeDrv_GetDrawCalls_fn getDrawCalls_ = nullptr;
  ULONG objects_ = 0;

  void SetUp() override {
    std::string file = GDI_FAKE_DRIVER;
    size_t slash = file.rfind('/');
    std::u16string dir = tarn_UnmapPath(file.substr(0, slash));
    std::u16string name = tarn_FromUtf8(file.substr(slash + 1));
    driverFile_ = dir + u"\\" + name;
    ASSERT_TRUE(tarn_InstallPrinterDriver(kDriverName, dir.c_str(), name.c_str(), u"FAKE.DDD", u"fakeui.dll", nullptr));
    ASSERT_TRUE(tarn_AddPrinter(kPrinter, kDriverName, u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, FALSE));
    DEVMODEW dm = Devmode(u"printer default", 0);
    ASSERT_TRUE(tarn_SetPrinterDevMode(kPrinter, &dm));
    HoldDriver();
    objects_ = tarn_CountEngineObjects();
  }

  void TearDown() override {
    EXPECT_EQ(tarn_CountEngineObjects(), objects_) << "engine objects left behind";
    if (livePdevs_) {
      EXPECT_EQ(livePdevs_(), 0u);
    }
    ReleaseDriver();
  }

  // The test's own load of the fake, to reach its controls (and keep its
  // record of calls across the front's unloads).
  void HoldDriver() {
    fake_ = LoadLibraryW(driverFile_.c_str());
    ASSERT_NE(fake_, nullptr) << GetLastError();
    auto reset = reinterpret_cast<FakeDrv_Reset_fn>(GetProcAddress(fake_, "FakeDrv_Reset"));
    fail_ = reinterpret_cast<FakeDrv_Fail_fn>(GetProcAddress(fake_, "FakeDrv_Fail"));
    setOptions_ = reinterpret_cast<FakeDrv_SetOptions_fn>(GetProcAddress(fake_, "FakeDrv_SetOptions"));
    getCalls_ = reinterpret_cast<FakeDrv_GetCalls_fn>(GetProcAddress(fake_, "FakeDrv_GetCalls"));
    livePdevs_ = reinterpret_cast<FakeDrv_LivePdevs_fn>(GetProcAddress(fake_, "FakeDrv_LivePdevs"));
    getDrawCalls_ = reinterpret_cast<FakeDrv_GetDrawCalls_fn>(GetProcAddress(fake_, "FakeDrv_GetDrawCalls"));
    ASSERT_TRUE(reset && fail_ && setOptions_ && getCalls_ && livePdevs_ && getDrawCalls_);
    reset();
  }
  void ReleaseDriver() {
    if (fake_) FreeLibrary(fake_);
    fake_ = nullptr;
    fail_ = nullptr;
    setOptions_ = nullptr;
    getCalls_ = nullptr;
    livePdevs_ = nullptr;
    getDrawCalls_ = nullptr;
  }

  std::vector<FakeDriverCall> DriverCalls() {
    std::vector<FakeDriverCall> calls(getCalls_(nullptr, 0));
    getCalls_(calls.data(), static_cast<ULONG>(calls.size()));
    return calls;
  }
  // The driver's calls of one entry, in order.
  std::vector<FakeDriverCall> DriverCalls(ULONG index) {
    std::vector<FakeDriverCall> picked;
    for (const FakeDriverCall& c : DriverCalls())
      if (c.index == index) picked.push_back(c);
    return picked;
  }

  // What the driver's drawing calls were handed, in order.
  std::vector<FakeDrawCall> DrawCalls() {
    std::vector<FakeDrawCall> calls(getDrawCalls_(nullptr, 0));
    getDrawCalls_(calls.data(), static_cast<ULONG>(calls.size()));
    return calls;
  }

  static std::vector<ULONG> StopRecording() {
    std::vector<ULONG> calls(4096);
    ULONG n = tarn_StopRecordingDdiCalls(calls.data(), static_cast<ULONG>(calls.size()));
    calls.resize(n);
    return calls;
  }

  static HDC Open(const DEVMODEW* dm = nullptr) { return CreateDCW(nullptr, kPrinter, nullptr, dm); }

  static TarnDcInfo Info(HDC dc) {
    TarnDcInfo info{};
    EXPECT_TRUE(tarn_GetDcInfo(dc, &info));
    return info;
  }

  static int StartDocument(HDC dc, const char16_t* name) {
    DOCINFOW doc{sizeof(DOCINFOW), name, nullptr, nullptr, 0};
    return StartDocW(dc, &doc);
  }

  // A device context with a document started (its job in *job); null when
  // either fails.
  static HDC OpenInDocument(const char16_t* name, int* job) {
    HDC dc = Open();
    *job = dc ? StartDocument(dc, name) : SP_ERROR;
    EXPECT_GT(*job, 0);
    if (dc && *job <= 0) DeleteDC(dc);
    return *job > 0 ? dc : nullptr;
  }

  static tarnplat::SpoolJob Job(DWORD id) {
    tarnplat::SpoolJob job;
    EXPECT_TRUE(tarnplat::ReadSpoolJob(id, &job));
    return job;
  }
};

}  // namespace gditest
