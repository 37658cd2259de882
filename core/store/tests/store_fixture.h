// The sample model installed as a driver with a printer, the printer opened
// as a user with rights, and a second, administrator-only printer for the
// user without rights.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/as_user.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"

namespace storetest {

inline constexpr const char16_t* kPrinter = tarn::testing::kSamplePrinterName;
inline constexpr const char16_t* kLockedPrinter = u"Locked TQ820";

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  HANDLE OpenPrinter(const char16_t* name = kPrinter);
  // The printer installed for administrators only, opened by a plain user:
  // printer data can be read but not written.
  HANDLE OpenLockedPrinter();
  // The same printer opened by an administrator.
  HANDLE OpenLockedPrinterAsAdmin();
  DddContext* Model();

  // Raw printer data.
  bool HasValue(HANDLE printer, const char16_t* name);
  std::vector<std::uint8_t> Value(HANDLE printer, const char16_t* name);
  bool SetValue(HANDLE printer, const char16_t* name, DWORD type, const std::vector<std::uint8_t>& data);

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  HANDLE printer_ = nullptr;
  std::vector<HANDLE> printers_;
  DddContext* model_ = nullptr;
};

using tarn::testing::AsUser;

std::vector<std::uint8_t> Pattern(std::size_t n, std::uint8_t seed = 1);

}  // namespace storetest
