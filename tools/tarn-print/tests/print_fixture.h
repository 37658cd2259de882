// The shared fixture of the tarn-print tests: every case prints into an
// installation of its own, runs the tools as a user does and decodes the
// job with the project's decoder.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "jpeg_encode.h"
#include "run_tool.h"
#include "tarnplat/testing/pipe_reader.h"
#include "tarncore/setting_ids.h"
#include "tarndm/scrambler.h"
#include "tarnplat/wingdi_types.h"
#include "tarnui/bitmap_file.h"
#include "tarnpxl/fonts.h"
#include "tarnpxl/pxldump.h"
#include "tarnui/option_list.h"

namespace tarnprinttest {

namespace fs = std::filesystem;

using tarntool::testing::EnvChanges;

using tarntool::testing::InMountNamespace;

using tarntool::testing::ReadText;

using tarntool::testing::RunTool;

using tarntool::testing::StartedTool;

using tarntool::testing::ToolRun;

inline const std::string kPrint = TARN_PRINT_PROGRAM;

inline const std::string kUi = TARN_UI_PROGRAM;

inline const std::string kUistore = TARN_UISTORE_PROGRAM;

inline std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

inline std::vector<const tarnpxl::Operator*> All(const tarnpxl::Job& job, const std::string& name) {
  std::vector<const tarnpxl::Operator*> found;
  for (const tarnpxl::Operator& op : job.operators)
    if (op.name == name) found.push_back(&op);
  return found;
}

// The angle the first page is turned by on its sheet (0 without a turn).
inline std::int64_t PageAngle(const tarnpxl::Job& job) {
  for (const tarnpxl::Operator* op : All(job, "SetPageRotation"))
    if (const tarnpxl::Attribute* a = op->Find("PageAngle")) return a->value.Int();
  return 0;
}

inline bool HasPjl(const tarnpxl::Job& job, const std::string& text) {
  return std::any_of(job.pjlHeader.begin(), job.pjlHeader.end(),
                     [&](const tarnpxl::PjlLine& l) { return l.text.find(text) != std::string::npos; });
}

// The PJL lines (of the header or the trailer) that begin with `prefix`.
inline std::vector<std::string> PjlLinesFrom(const std::vector<tarnpxl::PjlLine>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const tarnpxl::PjlLine& l : lines)
    if (l.text.rfind(prefix, 0) == 0) found.push_back(l.text);
  return found;
}

// Each test prints into an installation of its own.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarn-print-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    env_ = {{"TARN_ROOT", (dir_ / "root").string()}};
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  ToolRun Print(const std::vector<std::string>& args) { return RunTool(kPrint, args, env_, dir_ / "print"); }
  fs::path File(const std::string& name) const { return dir_ / name; }
  // The document sheet with these steps, OK'd, its DEVMODE saved as `saved`.
  ToolRun RunSheet(const std::vector<std::string>& steps, const std::string& saved) {
    std::vector<std::string> args = {"--document"};
    for (const std::string& step : steps) args.insert(args.end(), {"--do", step});
    args.insert(args.end(), {"--apply", "--save-devmode", saved});
    return RunTool(kUi, args, env_, dir_ / "sheet");
  }
  // Prints and decodes; the decoded job (asserting it printed and decodes cleanly).
  tarnpxl::Job PrintAndDecode(std::vector<std::string> args, const std::string& name) {
    args.push_back(File(name).string());
    const ToolRun run = Print(args);
    EXPECT_EQ(0, run.status) << run.err;
    tarnpxl::Job job = tarnpxl::DecodeJob(ReadBytes(File(name)));
    EXPECT_TRUE(job.Ok()) << (job.problems.empty() ? "" : job.problems[0].reason);
    return job;
  }

  fs::path dir_;
  EnvChanges env_;
};

// A JPEG with an ICC profile of 3 KB in APP2 segments, as cameras write
// them, written by libjpeg: `width` x `height`, three components (RGB) or
// four (CMYK; libjpeg marks it Adobe's, its samples inverted), Huffman- or
// arithmetic-coded.
inline std::vector<std::uint8_t> JpegWithProfile(int width, int height, std::size_t profileBytes, int components = 3,
                                          bool arithmetic = false) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * components), 0);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y * width * components);
    for (int x = 0; x < width; ++x) {
      row[components * x] = static_cast<std::uint8_t>(x * 255 / width);
      row[components * x + 1] = static_cast<std::uint8_t>(y * 255 / height);
      row[components * x + 2] = static_cast<std::uint8_t>(128);
    }
  }
  tarnpxl::test::JpegCoding how;
  how.arithmetic = arithmetic;
  // The profile's marker: "ICC_PROFILE", a zero, its sequence number and
  // count, then the profile's bytes.
  how.app2 = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  for (std::size_t i = 0; i < profileBytes; ++i) how.app2.push_back(static_cast<std::uint8_t>(i * 7));
  return tarnpxl::test::EncodeJpeg(pixels.data(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                   components == 4 ? JCS_CMYK : JCS_RGB, components, how);
}

// The job without what differs from run to run: each line's offset, the
// time and the comments that carry times.
inline std::string StableListing(const tarnpxl::Job& job) {
  std::string out;
  std::istringstream lines(tarnpxl::Listing(job));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("TIME=") != std::string::npos || line.find(" Comment ") != std::string::npos) continue;
    const std::size_t text = line.find(' ');
    out += (text == std::string::npos ? line : line.substr(text)) + "\n";
  }
  return out;
}

// How far apart the first two pages of a job lie on their sheet: the
// distance between their page origins along the sheet's length.
inline std::int64_t FirstSpreadWidth(const tarnpxl::Job& job) {
  std::vector<std::int64_t> along;
  for (const tarnpxl::Operator* op : All(job, "SetPageOrigin"))
    if (const tarnpxl::Attribute* a = op->Find("PageOrigin"); a && a->value.items.size() == 2)
      along.push_back(a->value.Int(1));
  if (along.size() < 2) {
    ADD_FAILURE() << "fewer than two page origins";
    return 0;
  }
  return std::abs(along[0] - along[1]);
}

// The first page's size when it is a custom one, in millimetres (empty
// for a named paper or other units).
inline std::vector<double> CustomPageSize(const tarnpxl::Job& job) {
  const auto pages = All(job, "BeginPage");
  const tarnpxl::Attribute* media = pages.empty() ? nullptr : pages[0]->Find("CustomMediaSize");
  const tarnpxl::Attribute* units = pages.empty() ? nullptr : pages[0]->Find("CustomMediaSizeUnits");
  if (media == nullptr || units == nullptr || units->value.Int() != 1) return {};
  return media->value.items;
}

inline bool HasHeaderLine(const tarnpxl::Job& job, const std::string& line) {
  return std::any_of(job.pjlHeader.begin(), job.pjlHeader.end(),
                     [&](const tarnpxl::PjlLine& l) { return l.text == line; });
}

// What the sheet reports after OK: the DEVMODE it hands back and its device
// part, each by the settings that differ from the model's defaults.
inline std::string ReturnedSettings(const std::string& report) {
  const std::size_t from = report.find("returned DEVMODE");
  return from == std::string::npos ? std::string() : report.substr(from);
}

}  // namespace tarnprinttest
