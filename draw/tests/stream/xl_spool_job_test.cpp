// The writer and the output stream together: a small job written through a
// stream into the spooler stand-in, read back from its spool file and decoded;
// and a write that fails in the middle of an operation.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "stream_fixture.h"
#include "tarndraw/pdev.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnpxl/pxldump.h"

using namespace tarndraw::testing;

namespace {

using Bytes = std::vector<BYTE>;

constexpr char kUel[] = "\x1b%-12345X";
constexpr char kPjlHeader[] = "\x1b%-12345X@PJL ENTER LANGUAGE=PCLXL\r\n";
constexpr char kStreamHeader[] = ") HP-PCL XL;2;1;Tarn spool test\n";

class XlSpoolJobTest : public StreamFixture {
 protected:
  void SetUp() override {
    StreamFixture::SetUp();
    pdev_.stream = stream_;
    xl_InvalidateStateCache(&pdev_);
  }
  int Text(const char* text) { return xl_PutBytes(&pdev_, static_cast<std::uint32_t>(std::strlen(text)), text); }
  DriverPdev pdev_;
};

TEST_F(XlSpoolJobTest, JobReachesTheSpoolerAndDecodes) {
  DriverPdev* p = &pdev_;
  int rc = Text(kPjlHeader);
  rc |= Text(kStreamHeader);
  rc |= xl_BeginSession(p, 600, 600, xlenum::kInch, xlenum::kBackChAndErrPage);
  rc |= xl_OpenDataSource(p, xlenum::kDefaultDataSource, xlenum::kBinaryLowByteFirst);
  rc |= xl_BeginPage(p, xlenum::kPortraitOrientation, xlenum::kAutoSelect, xlenum::kA4Paper, 0, 0, 0, nullptr,
                     kXlOmit, kXlOmit, kXlOmit, kXlOmit);
  rc |= xl_SetColorSpace(p, xlenum::kRGB);
  rc |= xl_SetBrushRgb(p, 0, 120, 220);
  rc |= xl_SetPenNull(p);
  rc |= xl_Rectangle(p, {600, 600}, {3000, 1800});
  // A long zigzag: more points than one run holds, so it needs several.
  std::vector<XlPoint> zig(70000);
  for (std::size_t i = 0; i < zig.size(); ++i)
    zig[i] = {600 + static_cast<std::int32_t>(i / 28), (i % 2) ? 2400 : 2600};
  XlPoint cur{600, 2600};
  rc |= xl_SetPenRgb(p, 200, 0, 0);
  rc |= xl_SetBrushNull(p);
  rc |= xl_NewPath(p);
  rc |= xl_SetCursor(p, cur);
  rc |= xl_LinePathPoints(p, static_cast<std::uint32_t>(zig.size()), zig.data(), &cur);
  rc |= xl_PaintPath(p);
  rc |= xl_EndPage(p, 1);
  rc |= xl_CloseDataSource(p);
  rc |= xl_EndSession(p);
  rc |= Text(kUel);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(spl_StreamClose(stream_), 0);
  const Bytes job = EndJob();

  // Every call but possibly the last was a full stream buffer or more.
  const std::vector<DWORD> asked = CallsAsked();
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(CallsTaken(), asked);

  const tarnpxl::Job decoded = tarnpxl::DecodeJob(job);
  for (const tarnpxl::Problem& problem : decoded.problems)
    ADD_FAILURE() << problem.reason << " at offset " << problem.offset;
  ASSERT_EQ(decoded.pjlHeader.size(), 1u);
  ASSERT_TRUE(decoded.streamHeader.has_value());
  std::vector<std::string> names;
  for (const tarnpxl::Operator& o : decoded.operators) names.push_back(o.name);
  const std::vector<std::string> expected = {
      "BeginSession", "OpenDataSource", "BeginPage", "SetColorSpace", "SetBrushSource", "SetPenSource",
      "Rectangle",    "SetPenSource",   "SetBrushSource", "NewPath", "SetCursor", "LineRelPath",
      "LineRelPath",     "PaintPath",      "EndPage",  "CloseDataSource", "EndSession"};
  EXPECT_EQ(names, expected);
  // The zigzag comes back whole from its two runs.
  std::vector<tarnpxl::Point> points;
  tarnpxl::Point at{600, 2600};
  for (const tarnpxl::Operator& o : decoded.operators) {
    if (!o.pointRun) continue;
    for (const tarnpxl::Point& q : tarnpxl::AbsolutePoints(*o.pointRun, at)) points.push_back(q);
    at = points.back();
  }
  ASSERT_EQ(points.size(), zig.size());
  for (std::size_t i = 0; i < zig.size(); ++i) {
    ASSERT_EQ(points[i].x, zig[i].x) << i;
    ASSERT_EQ(points[i].y, zig[i].y) << i;
  }

  // Beside the build, for a look with an interpreter by hand.
  const std::string path = std::string(TARN_BINARY_DIR) + "/draw/xlw-spool-job.pxl";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(job.data(), 1, job.size(), f);
    std::fclose(f);
  }
}

// A write that fails stops the operation where it failed: the origin steps
// before it reach the spooler, nothing after it is even buffered.
TEST_F(XlSpoolJobTest, FailedWriteStopsTheOperation) {
  // Two 8-byte origin steps fill the buffer; the third sends it (call 1),
  // then itself (call 2), which fails.
  const Bytes filler = Pattern(tarndraw::kStreamBufferSize - 16);
  ASSERT_EQ(spl_Write(stream_, static_cast<std::uint32_t>(filler.size()), filler.data()),
            static_cast<std::int32_t>(filler.size()));
  ASSERT_TRUE(tarn_SetWritePrinterFault("2:fail"));
  EXPECT_EQ(xl_SetCursor(&pdev_, {100000, 5}), -1);
  EXPECT_EQ(stream_->fill, 0u);
  EXPECT_EQ(CallsAsked(), (std::vector<DWORD>{tarndraw::kStreamBufferSize, 8}));
  const Bytes job = EndJob();
  ASSERT_EQ(job.size(), tarndraw::kStreamBufferSize);
  const Bytes steps(job.begin() + static_cast<std::ptrdiff_t>(filler.size()), job.end());
  const tarnpxl::Job decoded = tarnpxl::DecodeTokens(steps);
  EXPECT_TRUE(decoded.Ok());
  ASSERT_EQ(decoded.operators.size(), 2u);
  for (const tarnpxl::Operator& o : decoded.operators) EXPECT_EQ(o.tag, xlop::kSetPageOrigin);
}

// The writer builds an operator in the buffer's free room when it fits
// there, but the spooler must get exactly what writing each operator (in
// pieces of at most 256 bytes, a large data block on its own) would send:
// the same bytes in the same WritePrinter calls, whatever the buffer held.
TEST_F(XlSpoolJobTest, OperatorsReachTheSpoolerAsTheirWritesWould) {
  constexpr std::uint32_t kBuffer = tarndraw::kStreamBufferSize;
  enum Kind { kWords, kBytes, kPenWidth };
  struct Item {
    const char* name;
    Kind kind;                          // uint16 array, ubyte array, or a packed state operator
    std::uint16_t count;
    std::vector<std::uint32_t> pieces;  // the writes it makes
  };
  const Item items[] = {
      {"short words", kWords, 2, {7}},
      {"long words", kWords, 200, {255, 148}},  // 403 bytes; a value never straddles a piece
      {"bytes", kBytes, 100, {103}},
      {"byte block", kBytes, 600, {4, 600}},   // header, then the block alone
      {"pen width", kPenWidth, 0x1234, {6}},   // stored with one 8-byte move when 8 bytes are free
  };
  for (std::uint32_t prefill : {0u, 1000u, 1700u, 1900u, 2040u, 2041u, 2042u, 2043u, 2045u, kBuffer}) {
    for (const Item& item : items) {
      SCOPED_TRACE(std::string(item.name) + " after " + std::to_string(prefill));
      NewJob();
      pdev_.stream = stream_;
      const Bytes before = Pattern(prefill, prefill + 1);
      ASSERT_EQ(spl_Write(stream_, prefill, before.data()), static_cast<std::int32_t>(prefill));
      Bytes expected = before;
      if (item.kind == kPenWidth) {
        xl_InvalidateStateCache(&pdev_);
        ASSERT_EQ(xl_SetPenWidth(&pdev_, item.count), 0);
        expected.insert(expected.end(), {xltag::kUInt16, static_cast<BYTE>(item.count),
                                         static_cast<BYTE>(item.count >> 8), xltag::kAttrUByte,
                                         static_cast<BYTE>(xlattr::kPenWidth), xlop::kSetPenWidth});
      } else if (item.kind == kWords) {
        std::vector<std::uint16_t> v(item.count);
        for (std::uint16_t i = 0; i < item.count; ++i) v[i] = static_cast<std::uint16_t>(i * 771 + 5);
        ASSERT_EQ(xl_PutUInt16Array(&pdev_, item.count, v.data()), 0);
        expected.insert(expected.end(), {xltag::kUInt16Array, xltag::kUByte, static_cast<BYTE>(item.count)});
        for (std::uint16_t w : v) expected.insert(expected.end(), {static_cast<BYTE>(w), static_cast<BYTE>(w >> 8)});
      } else {
        const Bytes v = Pattern(item.count, 77);
        ASSERT_EQ(xl_PutUByteArray(&pdev_, item.count, v.data()), 0);
        expected.push_back(xltag::kUByteArray);
        if (item.count < 256) expected.insert(expected.end(), {xltag::kUByte, static_cast<BYTE>(item.count)});
        else expected.insert(expected.end(), {xltag::kUInt16, static_cast<BYTE>(item.count),
                                              static_cast<BYTE>(item.count >> 8)});
        expected.insert(expected.end(), v.begin(), v.end());
      }
      ASSERT_EQ(spl_Flush(stream_), 0);
      // The stream's own rule: a write that fits is buffered; else the
      // buffer is sent, then the write itself.
      std::vector<DWORD> calls;
      std::uint32_t fill = prefill;
      for (std::uint32_t n : item.pieces) {
        if (fill + n <= kBuffer) {
          fill += n;
          continue;
        }
        if (fill != 0) calls.push_back(fill);
        calls.push_back(n);
        fill = 0;
      }
      if (fill != 0) calls.push_back(fill);
      EXPECT_EQ(CallsAsked(), calls);
      EXPECT_EQ(EndJob(), expected);
    }
  }
}

}  // namespace
