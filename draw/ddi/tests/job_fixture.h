// Test support for whole print jobs through the driver's job entries
// (StartDoc, StartPage, a drawing call's page start, SendPage, EndDoc) on a
// PDEV of the sample printer: a fixed clock (trace comments are the same at
// every run), the job-attribute library found in the module directory, a
// surface on the PDEV, colour pages, StartDoc on a new spooler job, what the
// spooler received, and its decoding where every decoder fault fails the
// test.
//
//   class MyTest : public ddtest::JobTest {};
//   TEST_F(MyTest, Something) {
//     ASSERT_TRUE(StartDoc());
//     ASSERT_TRUE(Page());
//     ASSERT_TRUE(EndDoc());
//     const tarnpxl::Job job = Decode(Spooled());
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pdev_fixture.h"
#include "pjl_support.h"
#include "tarncore/core_base.h"
#include "tarndraw/ddi.h"
#include "tarndraw/job.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winlocale.h"
#include "tarnpxl/pxldump.h"

namespace ddtest {

// The clock of every job here: trace comments are the same at every run.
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
    // Colour pages: the page begins carry the colour hint.
    SetSetting(pdev_, tarndraw::fid::kColourMode, 2);
    SetSetting(pdev_, tarndraw::fid::kOrientation, 1);
    SetSetting(pdev_, tarndraw::fid::kDocOrientation, 1);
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
  // One GDI page: StartPage, a drawing call's page start when `drawn`, SendPage.
  bool Page(bool drawn = true) {
    if (!job_StartPage(&surface_)) return false;
    if (drawn && job_EnsurePageStarted(pdev_) != 0) return false;
    return job_SendPage(&surface_) == TRUE;
  }
  bool EndDoc() { return job_EndDoc(&surface_, 0) == TRUE; }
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
  static std::vector<std::string> Names(const tarnpxl::Job& job) {
    std::vector<std::string> names;
    for (const tarnpxl::Operator& op : job.operators) names.push_back(op.name);
    return names;
  }
  static int Count(const std::vector<std::string>& names, const std::string& name) {
    int n = 0;
    for (const std::string& s : names) n += s == name ? 1 : 0;
    return n;
  }
  // The operators after the last Comment whose text is `marker`, up to the
  // page's end or the next comment (a page end's trace).
  static std::vector<tarnpxl::Operator> AfterMarker(const tarnpxl::Job& job, const std::string& marker) {
    std::vector<tarnpxl::Operator> ops;
    bool marked = false;
    for (const tarnpxl::Operator& op : job.operators) {
      const bool comment = op.name == "Comment";
      if (comment && op.Find("CommentData") != nullptr && op.Find("CommentData")->value.Text() == marker) {
        marked = true;
        ops.clear();
        continue;
      }
      if (!marked) continue;
      if (op.name == "EndPage" || comment) break;
      ops.push_back(op);
    }
    return ops;
  }
  // Comments' texts in stream order.
  static std::vector<std::string> Comments(const tarnpxl::Job& job) {
    std::vector<std::string> texts;
    for (const tarnpxl::Operator& op : job.operators) {
      if (op.name != "Comment") continue;
      const tarnpxl::Attribute* a = op.Find("CommentData");
      texts.push_back(a != nullptr ? a->value.Text() : std::string());
    }
    return texts;
  }

  SURFOBJ surface_{};
  DWORD job_ = 0;
};

}  // namespace ddtest
