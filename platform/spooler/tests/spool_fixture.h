// A fresh platform root with one driver and two printers installed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"

namespace tarn::testing {

inline constexpr const char16_t* kDriver = u"Venspar TQ820 d";
inline constexpr const char16_t* kDriverDir = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3";
inline constexpr const char16_t* kOffice = u"Office TQ820";
inline constexpr const char16_t* kLocked = u"Locked TQ820";

class SpoolerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    tarn_SetSpoolerCallerAdmin(0);
    ASSERT_TRUE(tarn_InstallPrinterDriver(kDriver, kDriverDir, u"tarndraw.dll", u"VTQ820.DDD", u"tarnui.dll",
                                          u"tarnui.hlp"));
    ASSERT_TRUE(tarn_AddPrinter(kOffice, kDriver, u"IP_10.0.0.5",
                                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE));
    ASSERT_TRUE(tarn_AddPrinter(kLocked, kDriver, u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, TRUE));
  }
  void TearDown() override {
    for (HANDLE h : handles_) ClosePrinter(h);
    tarn_SetSpoolerCallerAdmin(-1);
  }

  // Opens a printer with the given access (0: no defaults); closed at the end.
  HANDLE Open(const char16_t* name, ACCESS_MASK access) {
    HANDLE h = nullptr;
    PRINTER_DEFAULTSW d{nullptr, nullptr, access};
    if (!OpenPrinterW(const_cast<LPWSTR>(name), &h, access ? &d : nullptr)) return nullptr;
    handles_.push_back(h);
    return h;
  }

  TempRoot root_;

 private:
  std::vector<HANDLE> handles_;
};

// Calls a Win32-style "fill my buffer" function twice: first to learn the
// size (which must fail with ERROR_INSUFFICIENT_BUFFER), then for real.
template <class F>
std::vector<BYTE> QueryRecord(F&& call) {
  DWORD needed = 0;
  SetLastError(0);
  EXPECT_FALSE(call(nullptr, 0, &needed));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), GetLastError());
  std::vector<BYTE> buf(needed);
  DWORD again = 0;
  EXPECT_TRUE(call(buf.data(), needed, &again));
  EXPECT_EQ(needed, again);
  return buf;
}

// True when the string lies entirely inside the buffer.
inline bool InBuffer(const std::vector<BYTE>& buf, const void* p, size_t bytes) {
  auto* b = static_cast<const BYTE*>(p);
  return b >= buf.data() && b + bytes <= buf.data() + buf.size();
}
inline bool StringInBuffer(const std::vector<BYTE>& buf, LPCWSTR s) {
  return s && InBuffer(buf, s, (std::u16string(s).size() + 1) * sizeof(WCHAR));
}

}  // namespace tarn::testing
