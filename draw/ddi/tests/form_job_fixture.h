// Test support for whole jobs around form files: a PDEV of the sample
// printer in portrait colour, the driver's resource file, a fixed clock, and
// jobs run through the job bodies into real spooler jobs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdev_fixture.h"
#include "pjl_support.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarndraw/ddi.h"
#include "tarndraw/job.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winlocale.h"

namespace formtest {

// Form-mode setting values.
inline constexpr std::int64_t kFormStore = 1;    // store the form
inline constexpr std::int64_t kFormOverlay = 2;  // print over the form
// Colour-mode setting values.
inline constexpr std::int64_t kColourPerPage = 0;
inline constexpr std::int64_t kColourColour = 2;

// The shared documents folder the form files of bare names go to (with its
// trailing backslash).
inline std::u16string SharedFormFolder() {
  WCHAR* folder = utl_DupSharedFolderPath();
  EXPECT_NE(folder, nullptr);
  std::u16string text = folder != nullptr ? folder : u"";
  GlobalFree(folder);
  return text;
}

class FormJobTest : public ddtest::PdevTest {
 protected:
  void SetUp() override {
    setenv("TARN_FIXED_CLOCK", "2026-12-13T18:30:05,1000", 1);
    ddtest::PdevTest::SetUp();
    ASSERT_NE(pdev_, nullptr);
    tarncore::testing::SetModuleDirectory((pjltest::WinPath(TARN_MODULE_DIR) + u"\\").c_str());
    tarnplat::SetUserName(u"alice");
    surface_.dhpdev = pdev_;
    ddtest::SetSetting(pdev_, tarndraw::fid::kColourMode, kColourColour);
    ddtest::SetSetting(pdev_, tarndraw::fid::kOrientation, 1);
    ddtest::SetSetting(pdev_, tarndraw::fid::kDocOrientation, 1);
  }
  void TearDown() override {
    if (pdev_ != nullptr) job_FreeJobState(pdev_);
    if (job_ != 0) EndDocPrinter(printer_);
    ddtest::PdevTest::TearDown();
    unsetenv("TARN_FIXED_CLOCK");
  }

  // The form mode, the form-file setting and the job's resolution.
  void SetForm(std::int64_t formMode, const std::u16string& setting, int resolution) {
    ddtest::SetSetting(pdev_, tarndraw::fid::kFormMode, formMode);
    ddtest::SetSettingText(pdev_, tarndraw::fid::kFormFile, setting);
    ddtest::SetSetting(pdev_, tarndraw::fid::kResolution, resolution);
    ddtest::SetSetting(pdev_, tarndraw::fid::kResolutionY, resolution);
  }
  // A spooler job and the driver's StartDoc on it; StartDoc's answer.
  bool StartDoc() {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"Letter"), nullptr, nullptr};
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(0u, job_);
    return job_StartDoc(&surface_, const_cast<LPWSTR>(u"Letter"), job_) == TRUE;
  }
  // Ends the spooler job; its bytes.
  std::vector<BYTE> Spooled() {
    EXPECT_TRUE(EndDocPrinter(printer_));
    const DWORD job = job_;
    job_ = 0;
    return tarnplat::SpoolJobBytes(job);
  }

  SURFOBJ surface_{};
  DWORD job_ = 0;
};

}  // namespace formtest
