// DEVMODE conversion, document properties from an application's DEVMODE,
// printer events, the upgrade of stored data and the administrator test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarndevmode/device_blocks.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/winspool.h"
#include "tarnstore/pd_blob.h"
#include "tarndevmode/printer_data.h"
#include "tarnplat/msgbox.h"
#include "tarnui/plugin.h"

namespace {

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarn::testing::SampleDriverSetup setup;
    setup.resourceFile = true;
    driver_ = std::make_unique<tarn::testing::SampleDriver>(root_, setup);
    ASSERT_EQ(driver_->Install(), "");
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(Name(), &printer_, &defaults));
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    driver_->Remove();
  }
  static LPWSTR Name() { return const_cast<LPWSTR>(tarn::testing::kSamplePrinterName); }
  // The printer's settings as an application gets them.
  std::vector<std::uint8_t> PrinterDevmode() {
    std::vector<std::uint8_t> dm(tarnui::kDocumentPartBytes, 0);
    EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, Name(), reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, DM_COPY),
              IDOK);
    return dm;
  }

  tarn::testing::TempRoot root_;
  std::unique_ptr<tarn::testing::SampleDriver> driver_;
  HANDLE printer_ = nullptr;
};

TEST_F(ConvertTest, ConvertDevModeWantsRoomForTheDocumentPart) {
  std::vector<std::uint8_t> in = PrinterDevmode();
  std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0x5A);
  LONG size = 220;
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(Name(), reinterpret_cast<DEVMODEW*>(in.data()),
                                 reinterpret_cast<DEVMODEW*>(out.data()), &size, 1));
  EXPECT_EQ(size, 1604);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));  // kept across the exit trace
  EXPECT_EQ(out, std::vector<std::uint8_t>(tarnui::kDocumentPartBytes, 0x5A));

  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(nullptr, nullptr, nullptr, &size, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(const_cast<LPWSTR>(u"No such printer"), nullptr, nullptr, &size, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  size = 1604;
  EXPECT_TRUE(DrvConvertDevMode(Name(), reinterpret_cast<DEVMODEW*>(in.data()),
                                reinterpret_cast<DEVMODEW*>(out.data()), &size, 1));
  EXPECT_EQ(std::memcmp(in.data(), out.data(), tarnui::kDocumentPartBytes), 0);
}

}  // namespace
