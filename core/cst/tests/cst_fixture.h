// The sample model installed as a printer driver in a fresh root, its
// default settings, and typed access to them, for the constraint engine's
// tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarncst/cst_engine.h"
#include "tarncst/cst_rules.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace csttest {

std::string Narrow(const WCHAR* s);
std::vector<WORD> Ids(const ChangedIdList& list);

class CstTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Reopens the model from a source compiled at test time (the sample with
  // `extra` appended when `replaceWhole` is false) and rebuilds the defaults.
  void UseModel(const std::string& source);
  void BuildDefaults();
  CstSettingsRef Settings() { return CstSettingsRef{model_, devmode_.data(), printerData_.data()}; }

  std::int64_t Get(WORD id);
  std::u16string GetText(WORD id);
  void Set(WORD id, WORD type, std::int64_t value);
  void SetText(WORD id, const std::u16string& text);
  // The type fid_GetValue hands out for the setting.
  WORD TypeOf(WORD id);

  // One loaded constraint record by kind and position (freed at the end).
  DddConstraintRecord* Record(int kind, WORD position);
  // The position of the kind-7 or kind-8 record whose flags and trigger ID
  // are as given (0 when none).
  WORD FindRecord(int kind, WORD triggerId, WORD flags);
  // The value record of a setting's value (kinds 3, 4, 13, 14).
  DddRecord* ValueRecord(WORD id, const void* value);

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  std::vector<std::uint8_t> devmode_ = std::vector<std::uint8_t>(5896, 0);
  std::vector<std::uint8_t> printerData_ = std::vector<std::uint8_t>(6148, 0);
  std::vector<std::unique_ptr<DddRecord>> records_;
};

}  // namespace csttest
