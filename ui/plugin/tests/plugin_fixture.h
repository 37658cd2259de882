// Test support: the sample driver and its printer installed in a fresh
// root with the resource file, the printer open with full access, and
// printers of variants of the sample model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/winspool.h"

namespace uiplugintest {

class SamplePrinterTest : public ::testing::Test {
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

  // Installs `printer` on a model compiled from the sample's source with the
  // first `from` replaced by `to` (an empty `to` removes the rest of that
  // line too). False when the text is not there or the model does not build.
  bool AddVariant(const char16_t* printer, const std::string& from, const std::string& to) {
    std::string source = tarn::testing::SampleModelSource();
    const auto at = source.find(from);
    if (at == std::string::npos) return false;
    source.replace(at, to.empty() ? source.find('\n', at) - at : from.size(), to);
    const std::string file = "VARIANT" + std::to_string(++variants_);
    std::string errors;
    if (!driver_->Compile(source, file + ".DDD", file + "F.DDD", &errors)) {
      ADD_FAILURE() << errors;
      return false;
    }
    const std::u16string driverName = std::u16string(printer) + u" driver";
    std::u16string dataFile;
    for (char c : file + ".DDD") dataFile.push_back(static_cast<char16_t>(c));
    return driver_->AddPrinter(printer, driverName.c_str(), dataFile.c_str());
  }

  // Stores a number setting in the printer's settings block, as the device
  // sheet would (an installed option, the status link...).
  void SetPrinterSetting(std::uint16_t id, std::int64_t value) {
    DddContext* model = ddd_OpenContext(printer_);
    ASSERT_NE(model, nullptr);
    std::vector<std::uint8_t> block(tarndm::kPrinterDataSize, 0);
    std::vector<std::uint8_t> devmode(tarndm::kDriverDevmodeSize, 0);
    ASSERT_TRUE(pd_LoadPrinterData(printer_, block.data(), model));
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    ASSERT_EQ(fid_GetValue(id, devmode.data(), block.data(), &type, &size, &holder), tarndm::kDmaOk);
    ASSERT_EQ(fid_SetValueTypedV(devmode.data(), block.data(), id, type, value), tarndm::kDmaOk);
    ASSERT_TRUE(pd_SavePrinterSettings(printer_, block.data(), model, 1));
    ddd_CloseContext(model);
  }

  tarn::testing::TempRoot root_;
  std::unique_ptr<tarn::testing::SampleDriver> driver_;
  HANDLE printer_ = nullptr;
  int variants_ = 0;
};

}  // namespace uiplugintest
