// Test support for whole print jobs through the driver's job entries on a
// PDEV of the sample printer: a fixed clock (trace comments are the same at
// every run), the job-attribute library found in the module directory, a
// surface on the PDEV, colour pages (a job of per-page colour needs the page
// store), StartDoc on a new spooler job, what the spooler received, and its
// decoding where every decoder fault fails the test.
//
//   class MyTest : public ddtest::JobTest {};
//   TEST_F(MyTest, Something) {
//     ASSERT_TRUE(StartDoc());
//     ...
//     ASSERT_TRUE(job_EndDoc(&surface_, 0));
//     const tarnpxl::Job job = Decode(Spooled());
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pdev_fixture.h"
#include "pjl_support.h"
#include "tarncore/core_base.h"
#include "tarndraw/ddi.h"
#include "tarndraw/job.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winlocale.h"
#include "tarnpxl/pxldump.h"

namespace ddtest {

inline constexpr char kFixedClock[] = "2026-12-13T18:30:05,1000";

class JobTest : public PdevTest {
 protected:
  void SetUp() override {
    setenv("TARN_FIXED_CLOCK", kFixedClock, 1);
    PdevTest::SetUp();
    ASSERT_NE(pdev_, nullptr);
    tarncore::testing::SetModuleDirectory((pjltest::WinPath(TARN_MODULE_DIR) + u"\\").c_str());
    tarnplat::SetUserName(u"alice");
    surface_.dhpdev = pdev_;
    SetSetting(pdev_, tarndraw::fid::kColourMode, 2);
    SetSetting(pdev_, tarndraw::fid::kOrientation, 1);
  }
  void TearDown() override {
    if (pdev_ != nullptr) job_FreeJobState(pdev_);
    if (job_ != 0) EndDocPrinter(printer_);
    tarn_SetWritePrinterFault(nullptr);
    PdevTest::TearDown();
    unsetenv("TARN_FIXED_CLOCK");
  }

  // StartDoc on a new spooler job, as the engine calls it.
  bool StartDoc(const char16_t* name = u"Report") {
    DOC_INFO_1W doc{const_cast<LPWSTR>(name), nullptr, nullptr};
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    EXPECT_NE(0u, job_);
    return job_StartDoc(&surface_, const_cast<LPWSTR>(name), job_) == TRUE;
  }
  // What the spooler received.
  std::vector<BYTE> Spooled() {
    EXPECT_TRUE(EndDocPrinter(printer_));
    const DWORD job = job_;
    job_ = 0;
    return tarnplat::SpoolJobBytes(job);
  }
  // The decoded job; every decoder fault fails the test.
  static tarnpxl::Job Decode(const std::vector<BYTE>& bytes) {
    tarnpxl::Job job = tarnpxl::DecodeJob(bytes);
    for (const tarnpxl::Problem& problem : job.problems)
      ADD_FAILURE() << problem.reason << " at offset " << problem.offset;
    return job;
  }

  SURFOBJ surface_{};
  DWORD job_ = 0;
};

}  // namespace ddtest
