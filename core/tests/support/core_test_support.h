// Shared set-up of the core tests: a layout with its slots, the test program
// as the deliverable module, and swapping of the program's resources.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tarncore/core_base.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/windows.h"

namespace coretest {

inline void DropResourceFile() {
  while (utl_ResourceFileRefCount() > 0) utl_ReleaseResourceFile();
}

inline void DeleteAllSlots() {
  for (int s = 0; s < tarncore::kMaxLockSlots; ++s) utl_DeleteLock(s);
}

inline void UseLayout(const tarncore::CoreLayout& layout) {
  DeleteAllSlots();
  ASSERT_TRUE(core_SetLayout(layout));
  for (int s = 0; s < layout.lockSlotCount; ++s) ASSERT_EQ(utl_InitLock(s), 1) << s;
}

// Makes the compiled selector `name` (a .jrq beside the test program) the
// program's own resources, so that string 32767 names another resource file.
inline void UseSelector(const std::string& name) {
  static std::map<std::string, std::string> images;  // registered images must stay alive
  auto& image = images[name];
  if (image.empty()) image = tarn::testing::ReadTextFile(std::string(CORE_TEST_RES_DIR) + "/" + name + ".jrq");
  ASSERT_FALSE(image.empty()) << name;
  DropResourceFile();
  ASSERT_TRUE(tarnplat::RegisterModuleResources(GetModuleHandleW(nullptr), image.data(), image.size()));
  utl_SetModuleHandle(GetModuleHandleW(nullptr));
}

// The usual state: tarnui's layout, the default selector, no resource file held.
class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseLayout(tarncore::kTarnuiLayout);
    UseSelector("sel_default");
  }
  void TearDown() override {
    DropResourceFile();
    UseSelector("sel_default");
  }
};

}  // namespace coretest
