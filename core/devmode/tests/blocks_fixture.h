// The devmode fixture with the printer opened with full access, as the
// property sheets that write printer data open it.
#pragma once

#include "devmode_fixture.h"
#include "tarnplat/winspool.h"

namespace dmtest {

class FullAccessTest : public DevmodeTest {
 protected:
  void SetUp() override {
    DevmodeTest::SetUp();
    ClosePrinter(printer_);
    PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, &full));
  }
};

}  // namespace dmtest
