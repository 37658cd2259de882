// The print host of the benchmark: the sample driver and printer installed
// in a temporary root with libtarndraw.so and its companions copied into the
// driver folder, jobs printed through the GDI front into the spooler
// stand-in, and Ghostscript run on the same page as PostScript.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarnplat/testing/temp_root.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/windows.h"

namespace tarnbench {

// Image compression (setting 330) values the benchmark prints with.
inline constexpr int kCompressionLossless = 1;
inline constexpr int kCompressionJpeg = 2;

struct DriverJob {
  std::string error;          // empty when every call succeeded
  int photosDrawn = 0;        // pages whose photo the driver took
  std::uint64_t bytes = 0;    // the spooled job's size
  std::vector<BYTE> data;     // the job's bytes, when asked for
};

class DriverHost {
 public:
  DriverHost();
  ~DriverHost();
  DriverHost(const DriverHost&) = delete;
  DriverHost& operator=(const DriverHost&) = delete;

  // Installs the driver and the page's fonts; empty on success, else what
  // failed.
  std::string Start();
  // A DcDevmode of the sample printer with image compression `compression`;
  // empty when it could not be built.
  std::vector<std::uint8_t> Devmode(int compression);
  // One job of `pages` benchmark pages; the spool file is removed after its
  // size (and, with keepData, its bytes) are taken.
  DriverJob PrintJob(const std::vector<std::uint8_t>& devmode, int pages, bool keepData);
  // A folder for the benchmark's own files, removed with the host.
  std::string WorkDir() const { return root_.path() + "/bench"; }

 private:
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_;
  HANDLE printer_ = nullptr;
};

// Ghostscript on the command path, or empty when there is none.
std::string FindGhostscript();

struct GhostscriptRun {
  std::string error;        // empty when gs ran and exited 0
  std::uint64_t bytes = 0;  // its output's size
};
// `gs` turns the PostScript file `input` into PCL XL (pxlcolor, 600 dpi) in
// `output`.
GhostscriptRun RunGhostscript(const std::string& gs, const std::string& input, const std::string& output);

bool WriteFile(const std::string& path, const std::string& bytes);

}  // namespace tarnbench
