// One benchmark page each way, as tarn-bench prints it: the driver's job
// decodes to one page carrying the page's texts, shapes and photo, and
// Ghostscript's output of the same page as PostScript is a PCL XL stream.
// Nothing here is timed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bench_host.h"
#include "bench_page.h"
#include "tarndraw/xl_codes.h"
#include "tarnpxl/image.h"
#include "tarnpxl/pxldump.h"

namespace {

using namespace tarnbench;

std::map<std::string, int> OperatorCounts(const tarnpxl::Job& job) {
  std::map<std::string, int> counts;
  for (const tarnpxl::Operator& op : job.operators) ++counts[op.name];
  return counts;
}

// For a look by hand: both outputs go to the folder TARN_BENCH_OUT names.
void KeepForLooking(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  if (const char* dir = std::getenv("TARN_BENCH_OUT"))
    WriteFile(std::string(dir) + "/" + name, std::string(bytes.begin(), bytes.end()));
}

std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BenchSmoke : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(host_.Start(), ""); }
  DriverHost host_;
};

TEST_F(BenchSmoke, TheDriversPageDecodesWithItsObjects) {
  struct Case {
    const char* name;
    int compression;
  };
  for (const Case& c : {Case{"JPEG", kCompressionJpeg}, Case{"lossless", kCompressionLossless}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> devmode = host_.Devmode(c.compression);
    ASSERT_FALSE(devmode.empty());
    const DriverJob job = host_.PrintJob(devmode, 1, true);
    ASSERT_EQ(job.error, "");
    ASSERT_EQ(job.bytes, job.data.size());
    KeepForLooking(std::string("driver-") + c.name + ".prn", job.data);
    const tarnpxl::Job decoded = tarnpxl::DecodeJob(job.data.data(), job.data.size());
    for (const tarnpxl::Problem& p : decoded.problems) ADD_FAILURE() << p.reason << " at offset " << p.offset;
    ASSERT_TRUE(decoded.streamHeader.has_value());
    std::map<std::string, int> n = OperatorCounts(decoded);
    EXPECT_EQ(n["BeginPage"], 1);
    EXPECT_EQ(n["EndPage"], 1);
    // One Text operator a line, both faces downloaded once.
    EXPECT_EQ(n["Text"], kTextLines);
    EXPECT_EQ(n["BeginFontHeader"], 2);
    // A quarter of the shapes each: rectangles, ellipses, polylines, Bézier figures.
    EXPECT_EQ(n["Rectangle"], kShapes / kShapeKinds);
    EXPECT_EQ(n["Ellipse"], kShapes / kShapeKinds);
    EXPECT_EQ(n["BezierPath"] + n["BezierRelPath"], kShapes / kShapeKinds);
    // The photo: one image, whole, compressed as the setting asks.
    ASSERT_EQ(job.photosDrawn, 1);
    EXPECT_EQ(n["BeginImage"], 1);
    const tarnpxl::ImageDecode images = tarnpxl::DecodeImages(decoded.operators);
    for (const tarnpxl::Problem& p : images.problems) ADD_FAILURE() << p.reason << " at offset " << p.offset;
    ASSERT_EQ(images.images.size(), 1u);
    const tarnpxl::DecodedImage& photo = images.images[0];
    EXPECT_EQ(photo.width, static_cast<std::uint32_t>(kPhotoWidth));
    EXPECT_EQ(photo.height, static_cast<std::uint32_t>(kPhotoHeight));
    EXPECT_EQ(photo.rows.size(), static_cast<std::size_t>(kPhotoHeight));
    ASSERT_FALSE(photo.compressModes.empty());
    for (std::uint8_t mode : photo.compressModes)
      EXPECT_EQ(mode == xlenum::kJPEGCompression, c.compression == kCompressionJpeg) << int{mode};
  }
}

TEST_F(BenchSmoke, GhostscriptsPageIsAPclXlStream) {
  const std::string gs = FindGhostscript();
  if (gs.empty()) GTEST_SKIP() << "gs not found on PATH: the Ghostscript half is not checked (CI installs it)";
  const std::string input = host_.WorkDir() + "/page.ps", output = host_.WorkDir() + "/page.pxl";
  ASSERT_TRUE(WriteFile(input, PostScriptDocument(1)));
  const GhostscriptRun run = RunGhostscript(gs, input, output);
  ASSERT_EQ(run.error, "");
  const std::vector<std::uint8_t> bytes = ReadAll(output);
  ASSERT_EQ(run.bytes, bytes.size());
  KeepForLooking("ghostscript.pxl", bytes);
  const tarnpxl::Job decoded = tarnpxl::DecodeJob(bytes.data(), bytes.size());
  ASSERT_TRUE(decoded.streamHeader.has_value());
  EXPECT_EQ(decoded.streamHeader->text.rfind(") HP-PCL XL;", 0), 0u) << decoded.streamHeader->text;
  std::map<std::string, int> n = OperatorCounts(decoded);
  EXPECT_EQ(n["BeginPage"], 1);
  EXPECT_EQ(n["EndPage"], 1);
}

}  // namespace
