// Golden listing of the hand-made job in testdata/pxl, and what the
// structured API gives for the same job.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pxl_bytes.h"
#include "tarnpxl/pxldump.h"

namespace tarnpxl {
namespace {

// Gives the file's raw bytes. A file that cannot be opened is reported by name and comes back as
// an empty string, since a fatal ASSERT is not allowed in a function that returns a value.
std::string ReadFile(const std::string& name) {
  // Binary mode keeps CR LF pairs as they are on Windows; the offsets checked below count every
  // byte.
  std::ifstream in(std::string(TARN_SOURCE_DIR) + "/testdata/pxl/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The Job outlives `bytes`, which dies on return, so nothing in it may point into that buffer.
Job DecodeRectJob() {
  std::string bytes = ReadFile("rect-job.pxl");
  return DecodeJob(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(PxlListing, HandMadeJobMatchesGolden) {
  Job job = DecodeRectJob();
  EXPECT_TRUE(job.Ok());
  // Compared byte for byte, so a changed line end or column in the golden file fails too.
  EXPECT_EQ(Listing(job), ReadFile("rect-job.txt"));
}

TEST(PxlListing, HandMadeJobStructure) {
  Job job = DecodeRectJob();
  // Fatal, as the checks below index into the decoded lists.
  ASSERT_TRUE(job.Ok());

  ASSERT_EQ(job.pjlHeader.size(), 3u);
  // The nine-byte universal exit stays part of the first PJL line's text.
  EXPECT_EQ(job.pjlHeader[0].text, "\x1b%-12345X@PJL COMMENT DATE=01/02/2024");
  EXPECT_EQ(job.pjlHeader[2].offset, 65u);
  ASSERT_TRUE(job.streamHeader);
  EXPECT_EQ(job.streamHeader->offset, 91u);

  std::vector<std::string> names;
  for (const auto& op : job.operators) names.push_back(op.name);
  // The indexes used below (0, 3, 7, 12 and 13) rely on this order.
  EXPECT_EQ(names, (std::vector<std::string>{"BeginSession", "OpenDataSource", "BeginPage", "Comment",
                                             "SetColorSpace", "SetBrushSource", "SetPenSource", "Rectangle",
                                             "SetBrushSource", "SetPenSource", "SetPenWidth", "NewPath",
                                             "SetCursor", "LineRelPath", "PaintPath", "EndPage",
                                             "CloseDataSource", "EndSession"}));

  const Operator& session = job.operators[0];
  // An operator starts at its first attribute, with its own tag after them: here 15 bytes of
  // attributes, 147 to 161, then the tag at 162.
  EXPECT_EQ(session.offset, 147u);
  EXPECT_EQ(session.tagOffset, 162u);
  const Attribute* units = session.Find("UnitsPerMeasure");
  ASSERT_NE(units, nullptr);
  EXPECT_EQ(units->id, 137);
  EXPECT_EQ(units->value.typeName, "uint16_xy");
  EXPECT_EQ(units->value.items, (std::vector<double>{600, 600}));

  EXPECT_EQ(job.operators[3].Find("CommentData")->value.Text(), "hello");
  EXPECT_EQ(job.operators[7].Find("BoundingBox")->value.items, (std::vector<double>{600, 600, 1800, 1200}));

  // The path rebuilt from the cursor and the embedded relative points.
  const Operator& cursor = job.operators[12];
  const Operator& line = job.operators[13];
  ASSERT_TRUE(line.pointRun);
  EXPECT_TRUE(line.pointRun->relative);
  EXPECT_EQ(line.pointRun->pointType, 1);
  Point start{static_cast<std::int32_t>(cursor.Find("Point")->value.Int(0)),
              static_cast<std::int32_t>(cursor.Find("Point")->value.Int(1))};
  // The data bytes are signed steps, each from the point before: 64 00 is (+100, 0), 00 64 is (0,
  // +100) and 9C 00 is (-100, 0). From a cursor at (300, 300) they give the three points here; the
  // start itself is not among them.
  EXPECT_EQ(AbsolutePoints(*line.pointRun, start),
            (std::vector<Point>{{400, 300}, {400, 400}, {300, 400}}));
  EXPECT_EQ(line.data, test::Hex("64 00 00 64 9C 00"));

  ASSERT_EQ(job.pjlTrailer.size(), 4u);
  EXPECT_TRUE(job.pjlTrailer[0].jobInfo);
  EXPECT_TRUE(job.pjlTrailer[2].jobInfo);
  EXPECT_FALSE(job.pjlTrailer[3].jobInfo);
  EXPECT_EQ(job.pjlTrailer[3].text, "@PJL EOJ");
}

TEST(PxlListing, ControlBytesAndUnknownNamesAreShownReadably) {
  // Unknown attributes and operators are listed by number and decoding goes on past them, with the
  // errors gathered after the listing. The FontName bytes 01 22 appear as numbers because 01 is
  // not printable. The text takes 23 + 18 bytes, so the first operator is at 41.
  std::vector<std::uint8_t> job = test::Concat(
      "\x1b%-12345X@PJL SET A=1\r\n) HP-PCL XL;2;1;x\n",
      test::Hex("C8 C0 02 01 22 F8 A8 | C0 00 F8 FE | 52 | 45 | C5 0000C03F F8 B1 7D"));
  job.push_back(0x1B);  // an ESC that starts no universal exit is an unknown tag
  EXPECT_EQ(Listing(DecodeJob(job)),
            "000000  PJL      <UEL>@PJL SET A=1\\r\n"
            "000023  XL       ) HP-PCL XL;2;1;x\n"
            "000041  BeginChar FontName:ubyte_array[2]=1,34 attr0xFE:ubyte=0\n"
            "000053  op0x45\n"
            "000054  SetCharBoldValue CharBoldValue:real32=1.5\n"
            "error at 000050: unknown attribute 0xFE\n"
            "error at 000053: unknown operator 0x45\n"
            "error at 000062: unknown tag 0x1B\n");
}

// Colour bytes are numbers even where each is a printable letter: an RGB
// brush of 60,60,60 (the letters "<<<") and a palette of "AB"; a font name
// stays text.
TEST(PxlListing, ColourBytesAreListedAsNumbers) {
  // The same bytes 3C 3C 3C stand under two attribute ids, 0B and A8, so only the attribute can
  // decide between numbers and text.
  const std::vector<std::uint8_t> job = test::Concat(
      ") HP-PCL XL;2;1;x\n",
      test::Hex("C8 C0 03 3C 3C 3C F8 0B | 63 | C8 C0 02 41 42 F8 06 | 6A | C8 C0 03 3C 3C 3C F8 A8 | 6F"));
  const std::string listing = Listing(DecodeJob(job));
  EXPECT_NE(std::string::npos, listing.find("SetBrushSource RGBColor:ubyte_array[3]=60,60,60\n")) << listing;
  EXPECT_NE(std::string::npos, listing.find("SetColorSpace PaletteData:ubyte_array[2]=65,66\n")) << listing;
  EXPECT_NE(std::string::npos, listing.find("FontName:ubyte_array[3]=\"<<<\"")) << listing;
}

}  // namespace
}  // namespace tarnpxl
