// Test support for everything that takes a PDEV: the sample driver installed
// in a fresh root with its resource file and the settings data-model
// library (tarndm64) beside it, and PDEVs built the way the driver enables
// one: a private heap, the zero-filled DriverPdev with both signatures, its
// printerData from pd_LoadPrinterData, the printer's model database open,
// the document part of the model's default settings, the paper geometry.
//
//   class MyTest : public ddtest::PdevTest {};
//   TEST_F(MyTest, Something) {
//     SetSetting(pdev_, tarndraw::fid::kOrientation, 2);
//     ASSERT_EQ(1, gd_ComputePaperGeometry(pdev_));
//   }
//
// The program carries the driver's strings (draw/res/tarndraw.rc: the name
// of the data-model library); tarn_ddi_test in draw/ddi/CMakeLists.txt adds
// them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarndraw/pdev.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace ddtest {

// What MakePdev does beyond the allocation.
struct PdevSetup {
  // Compute the paper geometry, as the driver's enable does.
  bool geometry = true;
};

// Builds a PDEV for the printer (opened by the caller, kept open while the
// PDEV lives) the way the driver's enable does; null, with the reason as a
// test failure, when a step fails. Binds tarndm64 (one reference per PDEV).
// logPixels is the resolution times the scale, a scale of 0 counting as 100.
DriverPdev* MakePdev(HANDLE printer, PdevSetup setup = {});
// Frees what the PDEV owns, its heap and its binding reference.
void FreePdev(DriverPdev* pdev);

// Setting access by FunctionID through the bound library, in the setting's
// own type. A failed set or read is a test failure.
void SetSetting(DriverPdev* pdev, std::uint16_t id, std::int64_t value);
void SetSettingText(DriverPdev* pdev, std::uint16_t id, const std::u16string& text);
std::int64_t GetSetting(DriverPdev* pdev, std::uint16_t id);

class PdevTest : public ::testing::Test {
 protected:
  PdevTest();
  // Installs the driver, opens the sample printer and makes pdev_.
  void SetUp() override;
  void TearDown() override;

  // Installs a printer on a model compiled from `source` (sample files keep
  // their names; the model goes to <file>.DDD with its shared file
  // <file>F.DDD) and opens it; null on failure. Closed in TearDown.
  HANDLE AddModelPrinter(const std::string& source, const std::string& file, const char16_t* printerName);
  // Adds a spooler form (0.001 mm) as an administrator would.
  void AddForm(const char16_t* name, LONG width, LONG length, RECTL imageableArea);
  // Replaces pdev_ with a PDEV of another printer.
  void UsePrinter(HANDLE printer, PdevSetup setup = {});

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_;
  HANDLE printer_ = nullptr;
  DriverPdev* pdev_ = nullptr;

 private:
  std::vector<HANDLE> extraPrinters_;
};

}  // namespace ddtest
