// A fresh platform root with one printer whose job the test starts, and a
// stream open on it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tarndraw/xl_stream.h"
#include "../spool_printer.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace tarndraw::testing {

inline constexpr const char16_t* kPrinter = u"Stream TQ820";

class StreamFixture : public ::testing::Test {
 protected:
  // The boxes the stream shows, recorded from the end of SetUp on.
  std::optional<tarn::testing::MessageBoxRecorder> boxes_;
  void SetUp() override {
    ASSERT_TRUE(OpenSpoolerPrinter(kPrinter, &printer_));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"stream test"), nullptr, nullptr};
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(0u, job_);
    stream_ = spl_StreamCreate(nullptr);
    ASSERT_NE(nullptr, stream_);
    ASSERT_EQ(0, spl_StreamOpen(stream_, printer_));
    boxes_.emplace();
  }
  void TearDown() override {
    spl_StreamFree(stream_);
    if (printer_) ClosePrinter(printer_);
    tarn_SetWritePrinterFault(nullptr);
    tarnplat::ResetMessageBoxes();
  }

  // Starts over with a new job and a new stream open on it.
  void NewJob() {
    spl_StreamFree(stream_);
    stream_ = nullptr;
    EndDocPrinter(printer_);  // the job before, unless the test ended it
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"next"), nullptr, nullptr};
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(0u, job_);
    stream_ = spl_StreamCreate(nullptr);
    ASSERT_EQ(0, spl_StreamOpen(stream_, printer_));
  }

  // Ends the job and answers what the spooler received.
  std::vector<BYTE> EndJob() {
    EXPECT_TRUE(EndDocPrinter(printer_));
    return tarnplat::SpoolJobBytes(job_);
  }
  // The sizes of the WritePrinter calls so far: asked, and taken.
  std::vector<DWORD> CallsAsked() const { return Calls(false); }
  std::vector<DWORD> CallsTaken() const { return Calls(true); }

  static std::vector<BYTE> Pattern(size_t n, unsigned seed = 1) {
    std::vector<BYTE> v(n);
    unsigned x = seed * 2654435761u + 1;
    for (auto& b : v) {
      x = x * 1103515245u + 12345u;
      b = static_cast<BYTE>(x >> 16);
    }
    return v;
  }

  tarn::testing::TempRoot root_;
  HANDLE printer_ = nullptr;
  DWORD job_ = 0;
  XlOutputStream* stream_ = nullptr;

 private:
  std::vector<DWORD> Calls(bool taken) const {
    tarnplat::SpoolJob job;
    EXPECT_TRUE(tarnplat::ReadSpoolJob(job_, &job));
    std::vector<DWORD> out;
    for (const auto& w : job.writes) out.push_back(taken ? w.written : w.asked);
    return out;
  }
};

}  // namespace tarndraw::testing
