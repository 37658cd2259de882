// The resource file and sample driver the control kit's tests read their
// strings (decimal sign, character classes, warnings) from.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/temp_root.h"

namespace tarnui::testing {

class WithResources : public ::testing::Test {
 protected:
  void SetUp() override {
    tarn::testing::SampleDriverSetup setup;
    setup.resourceFile = true;
    setup.installPrinter = false;
    driver_ = std::make_unique<tarn::testing::SampleDriver>(root_, setup);
    ASSERT_EQ(driver_->Install(), "");
  }
  void TearDown() override { driver_->Remove(); }
  tarn::testing::TempRoot root_;
  std::unique_ptr<tarn::testing::SampleDriver> driver_;
};

}  // namespace tarnui::testing
