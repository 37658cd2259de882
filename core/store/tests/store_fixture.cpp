/*
 * Gives each test an installed sample driver, a second, locked printer and an open handle with
 * full access, and removes them afterwards. Handles opened through the helpers are collected and
 * closed in TearDown, so tests must not close them. The model context is opened from the main
 * handle when first asked for. The value helpers use the spooler's own data calls, so tests can
 * inspect or damage what the store wrote.
 */
#include "store_fixture.h"

namespace storetest {

void StoreTest::SetUp() {
  ASSERT_EQ(driver_.Install(), "");
  ASSERT_TRUE(tarn_AddPrinter(kLockedPrinter, tarn::testing::kSampleDriverName, u"LPT1:", PRINTER_ATTRIBUTE_LOCAL,
                              TRUE));
  printer_ = OpenPrinter();
  ASSERT_NE(printer_, nullptr);
}

void StoreTest::TearDown() {
  // The context was opened from a printer handle, so it is closed before the handles are.
  if (model_) ddd_CloseContext(model_);
  model_ = nullptr;
  for (HANDLE h : printers_) ClosePrinter(h);
  printers_.clear();
  driver_.Remove();
}

HANDLE StoreTest::OpenPrinter(const char16_t* name) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name), &h, &defaults)) return nullptr;
  printers_.push_back(h);
  return h;
}

HANDLE StoreTest::OpenLockedPrinter() {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(kLockedPrinter), &h, &defaults)) return nullptr;
  printers_.push_back(h);
  return h;
}

HANDLE StoreTest::OpenLockedPrinterAsAdmin() {
  // The caller is an administrator just while the handle is opened. The handle keeps the rights
  // granted then, so later writes through it still work.
  tarn_SetSpoolerCallerAdmin(1);
  HANDLE h = OpenPrinter(kLockedPrinter);
  tarn_SetSpoolerCallerAdmin(0);
  return h;
}

DddContext* StoreTest::Model() {
  if (!model_) model_ = ddd_OpenContext(printer_);
  return model_;
}

bool StoreTest::HasValue(HANDLE printer, const char16_t* name) {
  DWORD type = 0, needed = 0;
  const DWORD rc = GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed);
  // The call passes no buffer, so ERROR_MORE_DATA means that the value exists and holds data.
  return rc == ERROR_MORE_DATA || rc == ERROR_SUCCESS;
}

std::vector<std::uint8_t> StoreTest::Value(HANDLE printer, const char16_t* name) {
  DWORD type = 0, needed = 0;
  // The first call only learns the size. A missing value ends as an empty vector, like a value
  // without data.
  GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed);
  std::vector<std::uint8_t> data(needed);
  if (GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, data.data(), needed, &needed) != ERROR_SUCCESS)
    return {};
  return data;
}

bool StoreTest::SetValue(HANDLE printer, const char16_t* name, DWORD type, const std::vector<std::uint8_t>& data) {
  return SetPrinterDataW(printer, const_cast<LPWSTR>(name), type, const_cast<LPBYTE>(data.data()),
                         static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
}

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> v(n);
  // i * 7 repeats every 256 bytes, so i / 256 is added to tell chunks apart: with seed 0, byte 0
  // is 0 and byte 768 is 3.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 256);
  return v;
}

}  // namespace storetest
