// The sample model installed as a printer driver in a fresh root, an open
// printer and model context, and a DEVMODE and settings block holding the
// model's defaults, with typed access to their settings.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace dmtest {

std::string Narrow(const WCHAR* s);

// Typed access to the settings of a DEVMODE and a settings block (either may
// be null when the setting lives in the other).
std::int64_t GetSetting(void* devmode, void* printerData, WORD id);
std::u16string GetSettingText(void* devmode, void* printerData, WORD id);
void SetSetting(void* devmode, void* printerData, WORD id, WORD type, std::int64_t value);
void SetSettingText(void* devmode, void* printerData, WORD id, const std::u16string& text);

class DevmodeTest : public ::testing::Test {
 protected:
  explicit DevmodeTest(tarn::testing::SampleDriverSetup setup = {.resourceFile = true}) : driver_(root_, setup) {}
  void SetUp() override;
  void TearDown() override;

  // Reopens the model from a source compiled at test time and rebuilds the
  // defaults.
  void UseModel(const std::string& source);
  void BuildDefaults();

  std::int64_t Get(WORD id) { return GetSetting(devmode_.data(), printerData_.data(), id); }
  std::u16string GetText(WORD id) { return GetSettingText(devmode_.data(), printerData_.data(), id); }
  void Set(WORD id, WORD type, std::int64_t value) { SetSetting(devmode_.data(), printerData_.data(), id, type, value); }
  void SetText(WORD id, const std::u16string& text) {
    SetSettingText(devmode_.data(), printerData_.data(), id, text);
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  std::vector<std::uint8_t> devmode_ = std::vector<std::uint8_t>(5896, 0);
  std::vector<std::uint8_t> printerData_ = std::vector<std::uint8_t>(6148, 0);
};

}  // namespace dmtest
