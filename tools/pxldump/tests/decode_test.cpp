// Decoding of PCL XL tokens and jobs: faults with their offsets, values of
// every data type, embedded data and point runs, and the protocol tables.
#include <gtest/gtest.h>

#include <cstdio>

#include <algorithm>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "../src/tables.h"
#include "pxl_bytes.h"
#include "tarnpxl/pxldump.h"

namespace tarnpxl {
namespace {

using test::Concat;
using test::Hex;

// The leading ')' selects low byte first, so the multi-byte values of jobs built on this header
// read as in the bare token tests. Its length is part of many expected offsets below: the first
// token of such a job lies at 21, and a longer or shorter text here would shift those numbers.
constexpr const char* kHeader = ") HP-PCL XL;2;1;test\n";  // 21 bytes

// One input and the first fault it must give. The input is either bare tokens or a whole job, and
// the offset counts from the first byte of that input, so for a job the text before the hex bytes
// counts too.
struct FaultCase {
  // Becomes the last part of the test's name, so it must be unique in the table and keep to
  // characters that googletest accepts there.
  const char* name;
  bool job;             // DecodeJob (else DecodeTokens of the hex bytes)
  const char* text;     // job only: text before the hex bytes
  // Bytes in hex. The spaces and bars only set tokens apart and add nothing to an offset: in "C0
  // 00 F8 86 | 07" the 07 lies at 4.
  const char* hex;
  std::size_t offset;   // of the first problem
  // Matched as a substring, so a row may name just the telling part and leave out the counts that
  // follow it.
  const char* reason;   // part of its reason
};

// The offset shows which token gets the blame. Missing data is reported at the operator's tag,
// data of the wrong length at its length tag: with "C2 03000000 F8 8C 5C", ReadStream lies at 5 +
// 2 = 7 and its data at 8. A bad NumberOfPoints or PointType is reported where its value starts.
// Point data is measured as points times two coordinates times their size, so 2 points of
// PointType 1 announce 2 * 2 * 1 = 4 bytes, and of PointType 3 they announce 8.
const FaultCase kFaults[] = {
    {"UnknownTag", false, "", "C0 00 F8 86 | 07", 4, "unknown tag 0x07"},
    {"WhiteSpaceBetweenTokens", false, "", "85 | 0A | 85", 1, "white space 0x0A between tokens"},
    {"UnknownOperator", false, "", "85 | 45", 1, "unknown operator 0x45"},
    {"ReservedOperatorAtEnd", false, "", "BE", 0, "unknown operator 0xBE"},
    {"UnknownAttribute", false, "", "C0 00 F8 FE 85", 2, "unknown attribute 0xFE"},
    {"UnknownLongAttribute", false, "", "C0 00 F9 00 01 85", 2, "unknown attribute 0x0100"},
    {"AttributeNotTaken", false, "", "D1 5802 5802 F8 89 | C0 00 F8 28 | 41", 7,
     "BeginSession does not take Orientation"},
    {"ClassThreeAttributeNotTaken", false, "", "C0 00 F8 1D 6A", 0, "SetColorSpace does not take AllObjectTypes"},
    {"TruncatedScalar", false, "", "85 | C1 05", 1, "truncated uint16 value: 2 bytes needed, 1 present"},
    {"TruncatedReal", false, "", "C5 00 00", 0, "truncated real32 value"},
    {"TruncatedBox", false, "", "E3 01 00 02 00 03 00", 0, "truncated sint16_box value: 8 bytes needed, 6 present"},
    {"TruncatedArrayLength", false, "", "C8", 0, "truncated ubyte_array length"},
    {"TruncatedArrayLongLength", false, "", "C9 C1 05", 0, "truncated uint16_array length"},
    {"TruncatedArrayItems", false, "", "C9 C0 03 01 00 02 00", 0, "truncated uint16_array value: 6 bytes needed, 4"},
    {"ArrayLengthOfWrongType", false, "", "C8 C2 01 00 00 00 41", 1, "length is not a ubyte or uint16 value"},
    {"TruncatedAttributeId", false, "", "C0 00 F9 01", 2, "truncated attribute identifier"},
    {"ValueAtEnd", false, "", "C0 00", 0, "value without an attribute identifier"},
    {"ValueWithoutAttribute", false, "", "C0 00 85", 2, "value not followed by an attribute identifier"},
    {"AttributeIdWithoutValue", false, "", "F8 86 85", 0, "attribute identifier without a value"},
    {"AttributesWithoutOperator", false, "", "85 | C0 00 F8 86", 1, "attributes without an operator"},
    {"DataAfterNoOperator", false, "", "FB 01 00 | 85", 0, "embedded data that follows no operator"},
    {"DataForOperatorWithout", false, "", "85 FB 01 00", 1, "NewPath takes no embedded data"},
    {"TruncatedDataLength", false, "", "C2 03000000 F8 8C 5C | FA 03 00", 8, "truncated embedded data length"},
    {"TruncatedData", false, "", "C2 05000000 F8 8C 5C | FB 05 01 02", 8,
     "truncated embedded data: 5 bytes announced, 2 present"},
    {"StreamDataLengthDiffers", false, "", "C2 03000000 F8 8C 5C | FB 02 01 02 | 5D", 8,
     "embedded data of 2 bytes, StreamDataLength announced 3"},
    {"ReadStreamWithoutData", false, "", "C2 03000000 F8 8C 5C | 5D", 7, "ReadStream without embedded data"},
    {"StreamDataLengthNaN", false, "", "C5 0000C07F F8 8C 5C | FB 00", 8,
     "embedded data of 0 bytes, StreamDataLength announced nan"},
    {"FontHeaderLengthDiffers", false, "", "C1 0400 F8 A7 50 | FB 03 01 02 03", 6,
     "FontHeaderLength announced 4"},
    {"CharDataSizeDiffers", false, "", "C1 4100 F8 A2 C2 05000000 F8 A3 53 | FA 04000000 01 02 03 04", 13,
     "embedded data of 4 bytes, CharDataSize announced 5"},
    {"NumberOfPointsDiffers", false, "", "C1 0200 F8 4D C0 01 F8 50 9D | FB 02 01 01", 10,
     "NumberOfPoints 2 announced 4"},
    {"NumberOfPointsWithoutData", false, "", "C1 0200 F8 4D C0 03 F8 50 93", 9,
     "embedded data of none, NumberOfPoints 2 announced 8"},
    {"NumberOfPointsHuge", false, "", "C5 CAF24971 F8 4D C0 01 F8 50 9B FB 00", 0,
     "NumberOfPoints 1e+30 is not a point count"},
    {"NumberOfPointsNegative", false, "", "C4 00000080 F8 4D C0 01 F8 50 9B FB 00", 0,
     "NumberOfPoints -2147483648 is not a point count"},
    {"NumberOfPointsFraction", false, "", "C5 0000C03F F8 4D C0 01 F8 50 9B FB 02 01 01", 0,
     "NumberOfPoints 1.5 is not a point count"},
    {"PointTypeOutOfRange", false, "", "C1 0100 F8 4D C0 07 F8 50 9B FB 02 01 01", 5, "PointType 7 is not a point type"},
    {"PointsWithoutPointType", false, "", "C1 0100 F8 4D 9B FB 02 01 01", 5, "LinePath with NumberOfPoints but no PointType"},
    {"PointDataWithoutCount", false, "", "D0 01 01 F8 45 9B FB 02 01 01", 6, "LinePath without NumberOfPoints takes no"},
    {"ReadImageWithoutData", false, "", "C1 0000 F8 6D C1 0100 F8 63 C0 00 F8 65 B1", 14, "ReadImage without embedded data"},
    {"JobWithoutStreamHeader", true, "\x1b%-12345X@PJL ENTER LANGUAGE=PCLXL\n", "", 35, "no PCL XL stream header"},
    {"StreamHeaderWithoutLineFeed", true, ") HP-PCL XL;2;1;x", "", 0, "stream header line without a line feed"},
    {"StreamHeaderMalformed", true, "@PJL\n) HP-PCL XL;two;1;x\n", "85", 5, "stream header without"},
    {"AsciiBinding", true, "' HP-PCL XL;2;1;x\n", "", 0, "ASCII binding"},
    {"FaultAfterStreamHeader", true, ") HP-PCL XL;2;1;test\n", "85 | C1 05", 22, "truncated uint16 value"},
    {"BrokenUelInPclXl", true, ") HP-PCL XL;2;1;test\n", "85 | 1B 25 2D", 22, "unknown tag 0x1B"},
};

// Empty because the cases share no set-up; it only ties the parameter type to the test below.
class PxlFault : public testing::TestWithParam<FaultCase> {};

// Runs once for each row of kFaults. Only the first problem is compared, so a row may cause
// further ones without failing.
TEST_P(PxlFault, IsReportedWithOffsetAndReason) {
  const FaultCase& c = GetParam();
  // The two entry points differ in what they expect first: DecodeJob looks for a stream header
  // line, while DecodeTokens starts at a token and reads low byte first without one.
  Job job = c.job ? DecodeJob(Concat(c.text, Hex(c.hex))) : DecodeTokens(Hex(c.hex));
  // Must be an ASSERT: it leaves the test when no fault was found, before problems[0] is read from
  // an empty list.
  ASSERT_FALSE(job.Ok()) << Listing(job);
  EXPECT_EQ(job.problems[0].offset, c.offset) << job.problems[0].reason;
  EXPECT_NE(job.problems[0].reason.find(c.reason), std::string::npos) << job.problems[0].reason;
  // A fault has to reach the reader of the listing as well, not just the list of problems.
  EXPECT_NE(Listing(job).find("error at "), std::string::npos);
}

// The lambda replaces googletest's running numbers with the row's name, so a failing case can be
// found and filtered by name, and inserting a row does not rename the others.
INSTANTIATE_TEST_SUITE_P(Cases, PxlFault, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

// Guards the difference between faults whose length is known, after which decoding can go on at
// the next token, and those that leave the position of the next token unknown.
TEST(PxlDecode, GoesOnAfterFaultsItCanStepOver) {
  // An unknown operator, an unknown attribute, an attribute not taken, data
  // of the wrong length and white space: every operator after them is still decoded.
  Job job = DecodeTokens(Hex("45 | C0 00 F8 FE 85 | C0 01 F8 28 86 | C2 02000000 F8 8C 5C FB 01 00 | 5D | 20 | 84"));
  // The unknown 0x45 counts as an operator too, with an empty name. That is why six are expected,
  // and why NewPath is at index 1 and not 0.
  ASSERT_EQ(job.operators.size(), 6u);
  EXPECT_EQ(job.operators[0].name, "");
  EXPECT_EQ(job.operators[1].name, "NewPath");
  EXPECT_EQ(job.operators[4].name, "EndStream");
  EXPECT_EQ(job.operators[5].name, "CloseSubPath");
  std::vector<std::size_t> offsets;
  for (const auto& p : job.problems) offsets.push_back(p.offset);
  // The unknown attribute is reported at its identifier tag (3), but the attribute that is not
  // taken at the start of its value (6). The short data is reported at its length tag (19) and the
  // white space at its own byte (23).
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 3, 6, 19, 23}));
}

// The counterpart of the test above. A sint16_xy needs 2 * 2 = 4 bytes and only 01 00 86 are left,
// so the 86 belongs to the cut value and must not show up as a second operator. One problem at 1,
// the value's tag, is the whole outcome.
TEST(PxlDecode, StopsAtATruncatedValue) {
  Job job = DecodeTokens(Hex("85 | D3 01 00 | 86"));
  EXPECT_EQ(job.operators.size(), 1u);
  ASSERT_EQ(job.problems.size(), 1u);
  EXPECT_EQ(job.problems[0].offset, 1u);
}

// Covers each element type as scalar, array, xy pair and box. Signed types get values with the top
// bit set, so that a missing sign extension shows: FE FF must give -2 as sint16, not 65534.
TEST(PxlDecode, EveryDataTypeDecodes) {
  struct Case {
    const char* hex;
    const char* type;
    // Doubles, as in the decoded value. They hold each 32-bit integer exactly, and the real32
    // samples are sums of powers of two (1.5, -2.25, -0.5), so the items can be compared for
    // equality without a tolerance.
    std::vector<double> items;
  };
  // The arrays carry their own length as a tagged value, either ubyte or uint16. "CB C1 02 00 00
  // 80 FF 7F" is a length of 2 in the uint16 form, then 0x8000 and 0x7FFF, which are -32768 and
  // 32767.
  const Case cases[] = {
      {"C0 FF", "ubyte", {255}},
      {"C1 34 12", "uint16", {0x1234}},
      {"C2 78 56 34 12", "uint32", {0x12345678}},
      {"C3 FE FF", "sint16", {-2}},
      {"C4 FE FF FF FF", "sint32", {-2}},
      {"C5 00 00 C0 3F", "real32", {1.5}},
      {"C8 C0 02 41 42", "ubyte_array", {0x41, 0x42}},
      {"C9 C0 02 01 00 FF FF", "uint16_array", {1, 65535}},
      {"CA C0 01 FF FF FF FF", "uint32_array", {4294967295.0}},
      {"CB C1 02 00 00 80 FF 7F", "sint16_array", {-32768, 32767}},
      {"CC C0 01 00 00 00 80", "sint32_array", {-2147483648.0}},
      {"CD C0 01 00 00 10 C0", "real32_array", {-2.25}},
      {"D0 FF 00", "ubyte_xy", {255, 0}},
      {"D1 00 01 FF FF", "uint16_xy", {256, 65535}},
      {"D2 01 00 00 00 02 00 00 00", "uint32_xy", {1, 2}},
      {"D3 FF FF 00 01", "sint16_xy", {-1, 256}},
      {"D4 FF FF FF FF 02 00 00 00", "sint32_xy", {-1, 2}},
      {"D5 00 00 80 3F 00 00 00 BF", "real32_xy", {1, -0.5}},
      {"E0 01 02 03 04", "ubyte_box", {1, 2, 3, 4}},
      {"E1 01 00 02 00 03 00 04 00", "uint16_box", {1, 2, 3, 4}},
      {"E2 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00", "uint32_box", {1, 2, 3, 4}},
      {"E3 FF FF 02 00 03 00 04 00", "sint16_box", {-1, 2, 3, 4}},
      {"E4 FF FF FF FF 02 00 00 00 03 00 00 00 04 00 00 00", "sint32_box", {-1, 2, 3, 4}},
      {"E5 00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40", "real32_box", {1, 2, 3, 4}},
  };
  // An ASSERT that fails in the loop ends the whole test, so later rows are not tried; the type
  // name in the message tells which row it was.
  for (const Case& c : cases) {
    // Any attribute will do: the value is decoded whatever it names (Comment takes CommentData).
    std::vector<std::uint8_t> bytes = Hex(c.hex);
    // Completes the token sequence: a value with no attribute identifier after it, or attributes
    // with no operator, would be a fault of its own and hide what the value decoded to.
    for (std::uint8_t b : Hex("F8 81 47")) bytes.push_back(b);
    Job job = DecodeTokens(bytes);
    ASSERT_TRUE(job.Ok()) << c.type << "\n" << Listing(job);
    ASSERT_EQ(job.operators.size(), 1u);
    const Value& v = job.operators[0].attributes.at(0).value;
    EXPECT_EQ(v.typeName, c.type);
    EXPECT_EQ(v.items, c.items) << c.type;
  }
}

// The binding must reach more than attribute values: the four-byte data length after FA and the
// coordinates inside the point data are swapped as well. Read low byte first, C1 00 01 would be
// 256 points instead of 1, and the data length would be 0x02000000.
TEST(PxlDecode, HighByteFirstBindingReadsBigEndian) {
  Job job = DecodeJob(Concat("( HP-PCL XL;2;1;x\n",
                             Hex("C1 00 01 F8 4D C0 02 F8 50 9B FB 04 01 02 03 04 | "
                                 "C2 00 00 00 02 F8 8C 5C FA 00 00 00 02 AA BB")));
  ASSERT_TRUE(job.Ok()) << Listing(job);
  ASSERT_EQ(job.operators.size(), 2u);
  // The run is optional, so it is checked before the next line looks inside it.
  ASSERT_TRUE(job.operators[0].pointRun);
  EXPECT_EQ(job.operators[0].pointRun->points, (std::vector<Point>{{0x0102, 0x0304}}));
  EXPECT_EQ(job.operators[1].Find("StreamDataLength")->value.Int(), 2);
  // Plain embedded data is bytes, not numbers, so it keeps its order whatever the binding is.
  EXPECT_EQ(job.operators[1].data, Hex("AA BB"));
}

// Tests both sides of the border between the forms: 255 is the largest length that fits the single
// byte after FB, and 256 needs the four bytes after FA, written 00 01 00 00 with the low byte
// first.
TEST(PxlDecode, EmbeddedDataInBothLengthForms) {
  std::vector<std::uint8_t> shortForm = Hex("C2 FF000000 F8 8C 5C FB FF");
  // Appends the announced number of filler bytes, so that the data ends exactly at the end of the
  // input.
  shortForm.resize(shortForm.size() + 255, 0x11);
  std::vector<std::uint8_t> longForm = Hex("C2 00010000 F8 8C 5C FA 00 01 00 00");
  longForm.resize(longForm.size() + 256, 0x22);
  Job a = DecodeTokens(shortForm);
  Job b = DecodeTokens(longForm);
  ASSERT_TRUE(a.Ok()) << Listing(a);
  ASSERT_TRUE(b.Ok()) << Listing(b);
  EXPECT_EQ(a.operators[0].data, std::vector<std::uint8_t>(255, 0x11));
  EXPECT_EQ(b.operators[0].data, std::vector<std::uint8_t>(256, 0x22));
  // dataOffset is the place of the length tag, not of the first data byte: the value takes 5
  // bytes, the identifier 2 and the operator 1, so FA lies at 8, while the data itself starts at
  // 13.
  EXPECT_EQ(b.operators[0].dataOffset, 8u);
}

// The point type decides how the bytes become numbers, and the operator decides what the points
// mean: 9D and 95 are relative, 93 and 95 are curves.
TEST(PxlDecode, PointRunsOfEveryPointType) {
  struct Case {
    const char* hex;
    bool relative;
    bool bezier;
    std::vector<Point> points;
  };
  // The first two rows hold the same data bytes and differ in signedness: FF 00 80 7F is (255, 0),
  // (128, 127) for type 0 and (-1, 0), (-128, 127) for type 1. The lengths follow from the counts:
  // 3 points of two sint16 coordinates are 3 * 2 * 2 = 12 bytes, hence 0C.
  const Case cases[] = {
      {"C1 0200 F8 4D C0 00 F8 50 9B FB 04 | FF 00 80 7F", false, false, {{255, 0}, {128, 127}}},
      {"C1 0200 F8 4D C0 01 F8 50 9D FB 04 | FF 00 80 7F", true, false, {{-1, 0}, {-128, 127}}},
      {"C1 0100 F8 4D C0 02 F8 50 9B FB 04 | FF FF 00 80", false, false, {{65535, 32768}}},
      {"C1 0100 F8 4D C0 03 F8 50 9D FB 04 | FF FF 00 80", true, false, {{-1, -32768}}},
      {"C1 0300 F8 4D C0 03 F8 50 93 FB 0C | 0100 0200 0300 0400 0500 0600", false, true,
       {{1, 2}, {3, 4}, {5, 6}}},
      {"C1 0300 F8 4D C0 01 F8 50 95 FB 06 | 01 02 03 04 05 06", true, true, {{1, 2}, {3, 4}, {5, 6}}},
  };
  for (const Case& c : cases) {
    Job job = DecodeTokens(Hex(c.hex));
    ASSERT_TRUE(job.Ok()) << c.hex << "\n" << Listing(job);
    ASSERT_TRUE(job.operators[0].pointRun) << c.hex;
    EXPECT_EQ(job.operators[0].pointRun->relative, c.relative) << c.hex;
    EXPECT_EQ(job.operators[0].pointRun->bezier, c.bezier) << c.hex;
    EXPECT_EQ(job.operators[0].pointRun->points, c.points) << c.hex;
  }
}

// A LinePath with just an EndPoint is valid without data. Code that walks over path operators must
// therefore expect the run to be absent and take the point from the attribute.
TEST(PxlDecode, SinglePointPathOperatorsCarryNoRun) {
  Job job = DecodeTokens(Hex("D3 FF FF 00 01 F8 45 9B"));
  ASSERT_TRUE(job.Ok()) << Listing(job);
  EXPECT_FALSE(job.operators[0].pointRun);
  EXPECT_FALSE(job.operators[0].hasData);
}

// Relative runs need the position where they start, given as the second argument. Lines and curves
// add up their steps differently, so both are traced here with numbers.
TEST(PxlDecode, AbsolutePointsFollowLineAndCurveSteps) {
  // Each step of a line counts from the point before it: (100, 200) plus (10, 0) is (110, 200),
  // plus (0, 10) is (110, 210), plus (-5, -5) is (105, 205).
  PointRun line{true, false, 1, {{10, 0}, {0, 10}, {-5, -5}}};
  EXPECT_EQ(AbsolutePoints(line, {100, 200}), (std::vector<Point>{{110, 200}, {110, 210}, {105, 205}}));
  // Each curve's three points are steps from the curve's start.
  PointRun curves{true, true, 1, {{1, 0}, {2, 0}, {3, 0}, {1, 1}, {2, 2}, {3, 3}}};
  // The first curve starts at (10, 10) and ends at (13, 10), which becomes the start of the
  // second: its points are (13, 10) plus (1, 1), (2, 2) and (3, 3). Adding up as for lines would
  // already put the second point at (13, 10).
  EXPECT_EQ(AbsolutePoints(curves, {10, 10}),
            (std::vector<Point>{{11, 10}, {12, 10}, {13, 10}, {14, 11}, {15, 12}, {16, 13}}));
  // An absolute run comes back unchanged and the start position has no effect on it.
  PointRun absolute{false, true, 3, {{7, 8}}};
  EXPECT_EQ(AbsolutePoints(absolute, {1, 1}), absolute.points);
}

// ESC is no tag, so it ends the tokens only as part of the complete exit sequence; a broken one is
// an unknown tag, as BrokenUelInPclXl above shows. Here the sequence starts at 2, right after the
// two operators.
TEST(PxlDecode, UniversalExitEndsPclXlInTokensToo) {
  std::vector<std::uint8_t> bytes = Hex("85 86");
  std::string trailer = "\x1b%-12345X@PJL EOJ\n";
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  Job job = DecodeTokens(bytes);
  ASSERT_TRUE(job.Ok()) << Listing(job);
  EXPECT_EQ(job.operators.size(), 2u);
  ASSERT_EQ(job.pjlTrailer.size(), 1u);
  EXPECT_EQ(job.pjlTrailer[0].offset, 2u);
  // The exit sequence stays at the front of the line it begins, and the line feed that ends the
  // line is not part of the text.
  EXPECT_EQ(job.pjlTrailer[0].text, "\x1b%-12345X@PJL EOJ");
}

// A job whose every token decodes may still be cut short: the end shows
// it. Cut after a page (no EndSession, no trailer), after its session (no
// universal exit after the PCL XL data), or with a trailer that does not end
// the PJL job its header began, or without the line feed that ends its
// last PJL line, it has a fault at its end; whole, none.
TEST(PxlDecode, AJobCutShortBetweenTokensIsAFault) {
  // Turns bytes into a string of the same length, so that the pieces of a job can be put together
  // with +.
  const auto text = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
  const std::string head = "\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\n" + std::string(kHeader);
  const std::string page = text(Hex("41 | 43 | 44"));  // BeginSession, BeginPage, EndPage
  const std::string end = text(Hex("42"));              // EndSession
  const std::string exit = "\x1b%-12345X";
  const std::size_t dataStart = head.size();
  // Ends in a bare exit sequence with no line feed after it, which is allowed: just a PJL line has
  // to be closed by one.
  const std::string whole = head + page + end + exit + "@PJL EOJ\r\n" + exit;
  // A trailer that does not end the job is reported at the very end: 4 token bytes, 9 of the exit
  // sequence and 11 of "@PJL EOJX\r\n" after dataStart. That row also shows that EOJ has to match
  // as a whole word. A missing line feed is reported where the open line starts, which is at its
  // exit sequence, dataStart + 4.
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::pair<std::size_t, std::string>> faults;  // offset, part of the reason
  } cases[] = {
      {"whole", head + page + end + exit + "@PJL EOJ\r\n" + exit, {}},
      {"cut after EndPage", head + page,
       {{dataStart + 3, "ends inside a session"}, {dataStart + 3, "no universal exit"}}},
      {"cut after EndSession", head + page + end, {{dataStart + 4, "no universal exit"}}},
      {"the plain command set's end", head + page + end + exit + "@EOJO\r\n", {}},
      {"no end of the job in the trailer", head + page + end + exit + "@PJL EOJX\r\n",
       {{dataStart + 4 + exit.size() + 11, "does not end it"}}},
      {"ends with a line feed", head + page + end + exit + "@PJL EOJ\n", {}},
      {"the last line feed missing", head + page + end + exit + "@PJL EOJ",
       {{dataStart + 4, "does not end in a line feed"}}},
      {"the last line feed missing after the plain command set's end", head + page + end + exit + "@EOJO\r",
       {{dataStart + 4, "does not end in a line feed"}}},
      // Two jobs in one file: the second one's stream is no trailer data.
      {"two jobs", whole + whole, {{whole.size() + head.size() - std::string(kHeader).size(), "more than one job"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Job job = DecodeJob(Concat(c.bytes, {}));
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const Problem& p : job.problems) found.emplace_back(p.offset, p.reason);
    // Compares the complete list, unlike the fault table above, so an extra fault fails the case
    // too. The equal sizes also allow one index for both lists in the loop below.
    ASSERT_EQ(found.size(), c.faults.size()) << Listing(job);
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].first, c.faults[i].first) << found[i].second;
      EXPECT_NE(found[i].second.find(c.faults[i].second), std::string::npos) << found[i].second;
    }
  }
  // Tokens alone, or a job without PJL around it, need no trailer.
  EXPECT_TRUE(DecodeTokens(Hex("41 | 43 | 44 | 42")).Ok());
  EXPECT_TRUE(DecodeJob(Concat(kHeader, Hex("41 | 43 | 44 | 42"))).Ok());
}

TEST(PxlDecode, StepsOverTheRawSpansItIsGiven) {
  // NewPath and PaintPath around 6 raw bytes that would read as tokens ("A" is
  // BeginSession; 0x07 is no tag at all).
  const std::vector<std::uint8_t> bytes = Concat(kHeader, Hex("85 | 41 52 41 4C 01 07 | 86"));
  // The header line takes 21 bytes and NewPath one, so the span starts at 22, directly between two
  // tokens; with its 6 bytes PaintPath follows at 28.
  const RawSpan cover{22, 6};
  Job job = DecodeJob(bytes, {cover});
  ASSERT_TRUE(job.Ok()) << Listing(job);
  ASSERT_EQ(job.operators.size(), 2u);
  EXPECT_EQ(job.operators[1].tagOffset, 28u);
  EXPECT_EQ(job.rawSpans, std::vector<RawSpan>{cover});
  EXPECT_NE(Listing(job).find("000021  NewPath\n000022  raw 6\n000028  PaintPath\n"), std::string::npos)
      << Listing(job);
  // The same bytes without the span are faulty, which proves that the success above comes from
  // stepping over them.
  EXPECT_FALSE(DecodeJob(bytes).Ok()) << Listing(DecodeJob(bytes));

  // A span inside the ubyte value "C0 00", one longer than what is left, and
  // one after the end of a job that decodes to its end. Spans that name
  // PJL bytes (the header, the stream header line, the trailer) or bytes the
  // decoding never reached are not stepped over, and each says why.
  const std::vector<std::uint8_t> value = Concat(kHeader, Hex("C0 00 F8 86 | 41"));
  // Four operators after the header line make 25 bytes, the size that the reason for a span after
  // the end quotes.
  const std::vector<std::uint8_t> clean = Concat(kHeader, Hex("41 | 43 | 44 | 42"));
  const std::string uel = "\x1b%-12345X";
  const std::string head = uel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\n";  // 46 bytes
  std::vector<std::uint8_t> pjl = Concat(head + kHeader, Hex("41 | 43 | 44 | 42"));  // tokens at 67, UEL at 71
  const std::string trailer = uel + "@PJL EOJ\r\n" + uel;
  pjl.insert(pjl.end(), trailer.begin(), trailer.end());
  // An unknown tag at 23 stops the decoding.
  const std::vector<std::uint8_t> stopped = Concat(kHeader, Hex("85 | 07 | 86 | 41 | 42"));
  const std::vector<std::uint8_t> noXl = Concat("@PJL JOB\r\n@PJL EOJ\r\n", {});
  struct Case {
    const char* name;
    // A reference, so the byte vectors above must outlive the table; as locals declared before it
    // they do.
    const std::vector<std::uint8_t>& bytes;
    RawSpan span;
    std::size_t offset;
    const char* reason;
  } cases[] = {
      {"inside a token", value, {22, 1}, 22, "does not start between tokens"},
      {"past the end", bytes, {22, 8}, 22, "runs past the end"},
      {"after the end", clean, {99999999, 10}, 99999999, "starts past the end of the job (25 bytes)"},
      {"in the PJL header", pjl, {12, 3}, 12,
       "raw span of 3 bytes lies before the PCL XL tokens (the PJL header and the stream header line end at 67): "
       "only bytes between PCL XL tokens are stepped over"},
      {"in the stream header line", pjl, {50, 2}, 50, "lies before the PCL XL tokens"},
      {"in the PJL trailer", pjl, {80, 4}, 80,
       "raw span of 4 bytes lies in the PJL trailer, after the PCL XL data (it ends at 71): only bytes between PCL XL "
       "tokens are stepped over"},
      {"after a fault", stopped, {25, 1}, 25,
       "raw span of 1 bytes was not reached: the PCL XL data could not be read on from 22"},
      {"in a job without PCL XL", noXl, {3, 2}, 3, "raw span of 2 bytes lies in a job whose PCL XL tokens are not read"},
  };
  // The rows hit the borders of the rule. {22, 8} ends at 30 in a job of 29 bytes. In the PJL job
  // the tokens fill 67 to 70, so 50 is too early and 80 too late. In the stopped job the unknown
  // tag at 22 ends the reading, so a span at 25 is never reached.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job bad = DecodeJob(c.bytes, {c.span});
    ASSERT_FALSE(bad.problems.empty());
    // Searches the list instead of taking its first entry, because an unused span can come along
    // with faults of the job itself, such as the unknown tag.
    const auto hit = std::find_if(bad.problems.begin(), bad.problems.end(), [&c](const Problem& p) {
      return p.offset == c.offset && p.reason.find(c.reason) != std::string::npos;
    });
    EXPECT_NE(hit, bad.problems.end()) << Listing(bad);
  }
}

// Bytes that are no PJL line before the stream header or after the job are
// listed as data, by their length, not as PJL lines of raw bytes.
TEST(PxlListing, BinaryBytesOutsideTheStreamAreDataNotPjl) {
  // The length is given because the text contains a NUL; without it the string would end after
  // "junk", at 8 bytes instead of 10.
  const std::string junk("\x01\x02\xFF\xFEjunk\x00\x7F", 10);
  std::vector<std::uint8_t> bytes(junk.begin(), junk.end());
  // Closes the junk as a line of its own. It lies at 10, so the PJL line after it starts at 11,
  // the offset expected in the listing.
  bytes.push_back('\n');
  const std::string pjl = "\x1b%-12345X@PJL ENTER LANGUAGE=PCLXL\r\n";
  bytes.insert(bytes.end(), pjl.begin(), pjl.end());
  const std::string header = kHeader;
  bytes.insert(bytes.end(), header.begin(), header.end());
  const std::string listing = Listing(DecodeJob(bytes));
  EXPECT_NE(listing.find("000000  DATA     10 bytes that are no PJL\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("000011  PJL      <UEL>@PJL ENTER LANGUAGE=PCLXL\\r\n"), std::string::npos) << listing;
  // The listing may tell how many such bytes there are but must not print them.
  EXPECT_EQ(listing.find("junk"), std::string::npos) << listing;
}

// The numbers that were once given wrongly elsewhere, and a sample of the
// rest, against the protocol reference.
TEST(PxlTables, NamesOfProtocolNumbers) {
  EXPECT_EQ(OperatorName(0x78), "SetPaintTxMode");
  EXPECT_EQ(OperatorName(0x7C), "SetSourceTxMode");
  EXPECT_EQ(OperatorName(0x7D), "SetCharBoldValue");
  EXPECT_EQ(OperatorName(0x41), "BeginSession");
  EXPECT_EQ(OperatorName(0xBF), "PassThrough");
  // Numbers inside the operators' range may still be unassigned. They give an empty name, which is
  // also how the unknown operator looked in the decoded job above.
  EXPECT_EQ(OperatorName(0x45), "");
  EXPECT_EQ(OperatorName(0xB7), "");
  EXPECT_EQ(AttributeName(41), "PageAngle");
  EXPECT_EQ(AttributeName(42), "PageOrigin");
  EXPECT_EQ(AttributeName(43), "PageScale");
  EXPECT_EQ(AttributeName(129), "CommentData");
  EXPECT_EQ(AttributeName(177), "CharBoldValue");
  EXPECT_EQ(AttributeName(1), "");
  EXPECT_EQ(DataTypeName(0xD3), "sint16_xy");
  EXPECT_EQ(DataTypeName(0xC6), "");
  // An enumeration value is looked up under its attribute's id, here 3. A number that this
  // attribute does not define gives an empty name, as the next line checks.
  EXPECT_EQ(EnumName(3, 6), "sRGB");
  EXPECT_EQ(EnumName(3, 0), "");
  EXPECT_EQ(EnumName(80, 1), "SByte");
  EXPECT_EQ(EnumName(37, 96), "DefaultPaperSize");
  EXPECT_TRUE(OperatorTakes(0x63, 11));   // SetBrushSource RGBColor
  EXPECT_TRUE(OperatorTakes(0x79, 5));    // SetPenSource NullPen
  EXPECT_FALSE(OperatorTakes(0x79, 4));   // SetPenSource NullBrush
  // A tag that is no operator takes no attribute at all, so the query needs no check of the tag
  // beforehand.
  EXPECT_FALSE(OperatorTakes(0x45, 4));
}

// "A B C" -> {"A", "B", "C"}.
std::vector<std::string> Words(const std::string& list) {
  // Splits at single spaces. An empty list gives no words, and two spaces in a row would give an
  // empty word between them.
  std::vector<std::string> words;
  for (std::size_t start = 0; start < list.size();) {
    // For the last word find returns npos, which min turns into the end of the list. In "A B C"
    // the words end at 1, 3 and 5, and the start after that, 6, ends the loop.
    std::size_t end = std::min(list.find(' ', start), list.size());
    words.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// Every attribute the driver's writer sends with each operator is one that
// operator takes.
TEST(PxlTables, OperatorsTakeWhatTheWriterSends) {
  // Operator tags with attribute names as the tables spell them. When the writer starts to send
  // another attribute, its name belongs here, so that the dump tool does not report the driver's
  // own output as faulty.
  const std::pair<std::uint8_t, const char*> kWritten[] = {
      {0x41, "UnitsPerMeasure Measure ErrorReport"},
      {0x48, "SourceType DataOrg"},
      {0x43, "Orientation MediaSource MediaSize CustomMediaSize CustomMediaSizeUnits MediaType MediaDestination "
             "SimplexPageMode DuplexPageMode DuplexPageSide"},
      {0x44, "PageCopies"},
      {0x47, "CommentData"},
      {0x5B, "StreamName"},
      {0x5C, "StreamDataLength"},
      {0x5E, "StreamName"},
      {0x75, "PageOrigin"},
      {0x76, "PageAngle"},
      {0x77, "PageScale"},
      {0x6A, "ColorSpace PaletteDepth PaletteData"},
      {0x63, "NullBrush GrayLevel RGBColor PatternSelectID PatternOrigin NewDestinationSize"},
      {0x79, "NullPen GrayLevel RGBColor PatternSelectID PatternOrigin NewDestinationSize"},
      {0xB3, "ColorMapping ColorDepth SourceWidth SourceHeight DestinationSize PatternDefineID PatternPersistence"},
      {0xB4, "StartLine BlockHeight CompressMode PadBytesMultiple"},
      {0x6E, "FillMode"},
      {0x71, "LineCapStyle"},
      {0x72, "LineJoinStyle"},
      {0x73, "MiterLength"},
      {0x70, "SolidLine LineDashStyle DashOffset"},
      {0x7A, "PenWidth"},
      {0x62, "ClipRegion"},
      {0x68, "ClipRegion BoundingBox"},
      {0x7F, "ClipMode"},
      {0x78, "TxMode"},
      {0x7C, "TxMode"},
      {0x7B, "ROP3"},
      {0x6B, "Point"},
      {0x9B, "EndPoint NumberOfPoints PointType"},
      {0x9D, "NumberOfPoints PointType"},
      {0x93, "NumberOfPoints PointType"},
      {0x95, "NumberOfPoints PointType"},
      {0xA0, "BoundingBox"},
      {0x98, "BoundingBox"},
      {0xB0, "ColorMapping ColorDepth SourceWidth SourceHeight DestinationSize"},
      {0xB1, "StartLine BlockHeight CompressMode PadBytesMultiple"},
      {0x4F, "FontName FontFormat"},
      {0x50, "FontHeaderLength"},
      {0x52, "FontName"},
      {0x53, "CharCode CharDataSize"},
      {0x55, "FontName"},
      {0x6F, "FontName CharSize SymbolSet"},
      {0x64, "CharAngle"},
      {0x65, "CharScale"},
      {0x66, "CharShear"},
      {0x7D, "CharBoldValue"},
      {0x81, "CharSubModeArray"},
      {0x56, "WritingMode"},
      {0xA8, "TextData XSpacingData YSpacingData"},
  };
  // Goes from name to id through FindAttribute and then asks OperatorTakes by number, so a
  // misspelt name fails at the lookup and a missing permission at the check after it.
  for (const auto& [tag, names] : kWritten) {
    const detail::OperatorInfo* op = detail::FindOperator(tag);
    // The tag is printed as an int because a uint8_t would be written to the message as a
    // character.
    ASSERT_NE(op, nullptr) << int{tag};
    for (const std::string& name : Words(names)) {
      const detail::AttributeInfo* attr = detail::FindAttribute(name);
      ASSERT_NE(attr, nullptr) << name;
      EXPECT_TRUE(OperatorTakes(tag, attr->id)) << op->name << " " << name;
    }
  }
}

// Checks the operator table against itself and against the attribute table. The attribute lists
// are plain text, so the compiler would not notice a misspelt name in them.
TEST(PxlTables, OperatorListsNameKnownAttributes) {
  std::set<int> tags;
  for (const auto& op : detail::Operators()) {
    // insert reports whether the tag was new, so a tag entered twice fails here with the name of
    // its second entry.
    EXPECT_TRUE(tags.insert(op.tag).second) << op.name;
    EXPECT_TRUE(op.tag >= 0x41 && op.tag <= 0xBF) << op.name;
    for (const std::string& name : Words(op.attributes))
      EXPECT_NE(detail::FindAttribute(name), nullptr) << op.name << ": " << name;
    // Null for operators with no attribute that announces a length. Where there is one, the
    // operator must also take it, or a correct job would be reported for sending it.
    if (op.lengthAttribute) {
      EXPECT_TRUE(detail::Takes(op, op.lengthAttribute)) << op.name;
    }
  }
  // Catches an operator dropped by mistake; adding or removing a table entry means changing this
  // number too.
  EXPECT_EQ(tags.size(), 83u);  // every operator of the reference
}


// --- stream definitions ----------------------------------------------------------------------

namespace streams {

// BeginStream or ExecStream of a name (the writer's long name form), and
// ReadStream of some data with a one-byte length prefix.
std::vector<std::uint8_t> Named(std::string_view name, const char* op) {
  // The name is a ubyte array whose length is in the uint16 form. The high byte of the length is
  // always written as 0, so names may have up to 255 characters. "MACRO" gives 4 + 5 + 2 + 1 = 12
  // bytes, on which offsets below depend.
  std::vector<std::uint8_t> out = Hex("C8 C1");
  out.push_back(static_cast<std::uint8_t>(name.size()));
  out.push_back(0);
  out.insert(out.end(), name.begin(), name.end());
  std::vector<std::uint8_t> tail = Hex(std::string("F8 8B ") + op);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}
// Adds 10 bytes in front of the data: 5 for the StreamDataLength value, 2 for its identifier, 1
// for ReadStream and 2 for the length tag and byte.
std::vector<std::uint8_t> Read(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> out = Hex("C2");
  // Lowest byte first, to match the ')' binding of the jobs that these pieces go into.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
  std::vector<std::uint8_t> tail = Hex("F8 8C 5C FB");
  out.insert(out.end(), tail.begin(), tail.end());
  // The same size once more, as the embedded length. One byte holds up to 255, and within that
  // range it agrees with the announced length above.
  out.push_back(static_cast<std::uint8_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A form body: its header line, SetPageOrigin (sint16_xy 100,-200), NewPath.
const std::vector<std::uint8_t> kBody = Concat(") HP-PCL XL;2;1;form\n", Hex("D3 6400 38FF F8 2A 75 | 85"));

}  // namespace streams

TEST(PxlStreams, DefinitionsInPiecesAreDecodedWhole) {
  using namespace streams;
  // The body split inside SetPageOrigin's value over two ReadStream operators.
  const std::vector<std::uint8_t> first(kBody.begin(), kBody.begin() + 24);
  // Byte 24 is the first byte of the y coordinate: the header line ends at 21, then come the tag
  // and the two bytes of x. Neither piece can be decoded alone, so the test passes only if the
  // data is joined before it is decoded.
  const std::vector<std::uint8_t> second(kBody.begin() + 24, kBody.end());
  const Job job = DecodeTokens(
      Join({Named("MACRO", "5B"), Read(first), Read(second), Hex("5D"), Hex("61"), Named("MACRO", "5E"), Hex("60")}));
  ASSERT_TRUE(job.Ok()) << Listing(job);
  ASSERT_EQ(job.streams.size(), 1u);
  const StreamDefinition& macro = job.streams[0];
  EXPECT_EQ(macro.name, "MACRO");
  // The definition's offset is a place in the job, where the name value of its BeginStream starts,
  // while the offsets of its operators below count in the joined data.
  EXPECT_EQ(macro.offset, 0u);
  EXPECT_EQ(macro.data, kBody);
  ASSERT_TRUE(macro.streamHeader);
  EXPECT_EQ(macro.streamHeader->text, ") HP-PCL XL;2;1;form");
  ASSERT_EQ(macro.operators.size(), 2u);
  EXPECT_EQ(macro.operators[0].name, "SetPageOrigin");
  EXPECT_EQ(macro.operators[0].offset, 21u);  // counted in the stream's data
  // 64 00 is 0x0064, which is 100, and 38 FF is 0xFF38, which is -200 as a signed value.
  EXPECT_EQ(macro.operators[0].Find("PageOrigin")->value.items, (std::vector<double>{100, -200}));
  EXPECT_EQ(macro.operators[1].name, "NewPath");
  // The result points into the job's own list of streams, so it is valid only as long as the job
  // is. A name that was never defined gives null.
  EXPECT_EQ(job.FindStream("MACRO"), &macro);
  EXPECT_EQ(job.FindStream("ROTBK"), nullptr);
  // The listing shows the stream's lines after its EndStream.
  const std::string listing = Listing(job);
  // Lines of a stream are set off by a bar and carry stream offsets. SetPageOrigin takes 8 bytes
  // from 21, so NewPath follows at 29.
  EXPECT_NE(listing.find("EndStream\n  | 000000  XL       ) HP-PCL XL;2;1;form\n"
                         "  | 000021  SetPageOrigin PageOrigin:sint16_xy=100,-200\n"
                         "  | 000029  NewPath\n"),
            std::string::npos)
      << listing;
}

// A stream is decoded from its joined data, yet its faults must be found in the job, so an offset
// has to be mapped back to the ReadStream piece that it came from.
TEST(PxlStreams, FaultsOfStreamsAreReportedWhereTheyLieInTheJob) {
  using namespace streams;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t offset;
    const char* reason;
  };
  const std::vector<std::uint8_t> begin = Named("MACRO", "5B");  // 12 bytes
  // In the second piece of data: a truncated value after the header line.
  const std::vector<std::uint8_t> header(kBody.begin(), kBody.begin() + 21);
  // The first token of the second piece: 12 bytes of BeginStream, 10 + 21 of the first ReadStream
  // and the 10 bytes in front of the second one's data give 53.
  const std::size_t secondData = begin.size() + Read(header).size() + 10;  // after C2 n F8 8C 5C FB len
  // Offsets here leave out the job's header line. In FaultInSecondPiece the cut value is the
  // second byte of its piece, so it lies at 54, though at 22 in the joined data. An ExecStream of
  // an unknown name is blamed at its operator tag, a definition left open at its start.
  const Case cases[] = {
      {"ExecStreamNotDefined", Join({Named("FORM", "5E")}), 10, "ExecStream of \"FORM\", which is not defined"},
      {"DataWithoutHeaderLine", Join({begin, Read(Hex("85")), Hex("5D")}), 22,
       "in stream \"MACRO\": stream data without a stream header line"},
      {"FaultInSecondPiece", Join({begin, Read(header), Read(Hex("85 C1 05")), Hex("5D")}), secondData + 1,
       "in stream \"MACRO\": truncated uint16 value"},
      {"BeginStreamInsideADefinition", Join({begin, Named("ROTBK", "5B"), Hex("5D")}), 23,
       "BeginStream inside the definition of \"MACRO\""},
      {"DefinitionNotEnded", Join({begin, Read(kBody)}), 0, "stream \"MACRO\" defined without EndStream"},
  };
  // Tokens alone (a writer test's fragments) may execute or begin streams
  // defined elsewhere.
  EXPECT_TRUE(DecodeTokens(Join({Named("FORM", "5E")})).Ok());
  // The definition is still open when the tokens end, which is a fault only in a whole job, as
  // DefinitionNotEnded shows.
  EXPECT_TRUE(DecodeTokens(Join({begin, Read(kBody)})).Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // As a whole job after its header line (21 bytes).
    const Job job = DecodeJob(Concat(kHeader, c.bytes));
    ASSERT_FALSE(job.Ok());
    // The cases run behind a header line of 21 bytes, which moves each offset by that much.
    EXPECT_EQ(job.problems[0].offset, c.offset + 21) << Listing(job);
    EXPECT_NE(job.problems[0].reason.find(c.reason), std::string::npos) << job.problems[0].reason;
  }
}

// A job read from its file as it is decoded (as tarn-pxldump reads it)
// decodes as the same bytes decoded whole: the same listing, operator by
// operator, and the same faults, also where a PJL line, an attribute or an
// operator's data is longer than what is read ahead of a token, where a job
// is cut short inside them, and with raw spans stepped over.
TEST(PxlDecodeFile, AJobReadAsItIsDecodedListsAsTheWholeJob) {
  using namespace streams;
  const std::string uel = "\x1b%-12345X";
  const std::string head = uel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCLXL\r\n";
  const std::vector<std::uint8_t> page = Hex("41 | 43 | 44 | 42");
  const std::string trailer = uel + "@PJL EOJ\r\n" + uel;
  // Puts the PJL lines, the stream header line, the tokens and the trailer together in this order.
  // With head as the first part, the tokens start at head.size() + 21.
  auto job = [&](const std::string& before, const std::vector<std::uint8_t>& tokens, const std::string& after) {
    std::vector<std::uint8_t> out(before.begin(), before.end());
    const std::vector<std::uint8_t> body = Concat(kHeader, tokens);
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), after.begin(), after.end());
    return out;
  };
  // 3 << 20 is 3145728 bytes.
  const std::vector<std::uint8_t> big(3 << 20, 0xFF);  // more than is read ahead of a token; no tag
  const std::vector<std::uint8_t> longArray = Concat("", Hex("C8 C1 FFFF"));
  std::vector<std::uint8_t> arrayTokens = longArray;
  // 65535 items to match the length FFFF. The filler 0x20 would be a white space fault if it were
  // taken for a token, so reading that loses its place inside the array shows up in the problems.
  arrayTokens.insert(arrayTokens.end(), 0xFFFF, 0x20);
  const std::vector<std::uint8_t> arrayAttr = Join({arrayTokens, Hex("F8 A8 | 41")});
  const std::vector<std::uint8_t> whole = job(head, page, trailer);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<RawSpan> raw;
  } cases[] = {
      {"a whole job", whole, {}},
      {"a job cut short", std::vector<std::uint8_t>(whole.begin(), whole.end() - 12), {}},
      {"a PJL line of 3 MB", job(head + std::string(3 << 20, 'x') + "\n", page, trailer), {}},
      {"a job of one PJL line without its end", std::vector<std::uint8_t>(3 << 20, 'x'), {}},
      {"a stream of 3 MB", job(head, Join({Named("MACRO", "5B"), Read(big), Hex("5D"), page}), trailer), {}},
      {"embedded data cut short", [&] {
         std::vector<std::uint8_t> b = job(head, Join({Named("MACRO", "5B"), Read(big)}), "");
         b.resize(b.size() - 1000);
         return b;
       }(), {}},
      {"an array of 65535 items", job(head, arrayAttr, trailer), {}},
      {"raw spans, one past the end", job(head, Join({Hex("85"), std::vector<std::uint8_t>(5 << 20, 7), page}), trailer),
       {{head.size() + 22, 5 << 20}, {whole.size() + (5 << 20) + 100, 4}}},
      {"a raw span inside a token", job(head, page, trailer), {{head.size() + 20, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Decoding from memory serves as the reference for reading from the file.
    const Job expected = DecodeJob(c.bytes, c.raw);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(c.bytes.data(), 1, c.bytes.size(), file), c.bytes.size());
    // Needed after writing: it moves back to the first byte, and C streams require such a
    // positioning call between writing and reading.
    std::rewind(file);
    Job read;
    // One writer serves the whole job: it gets the operators one at a time, in order, and appends
    // to the same text.
    ListingWriter writer;
    std::string listing;
    std::size_t operators = 0;
    DecodeJobFile(
        file, c.bytes.size(), c.raw,
        [&](Operator&& op, const Job& sofar) {
          // Guards the index into the expected operators. An ASSERT inside the lambda leaves only
          // the lambda, so decoding goes on and the failure is still recorded.
          ASSERT_LT(operators, expected.operators.size());
          EXPECT_EQ(op.offset, expected.operators[operators].offset);
          // Compared here because the operator is handed over and not stored in the job; after the
          // callback its data can no longer be looked up there.
          EXPECT_EQ(op.data, expected.operators[operators].data);
          ++operators;
          writer.Add(op, sofar, &listing);
        },
        &read);
    // Closed before the checks that may leave the test early; closing also removes the temporary
    // file.
    std::fclose(file);
    // Comes after DecodeJobFile, when the job's trailer and problems are known; the text is
    // compared only after this call.
    writer.Finish(read, &listing);
    EXPECT_EQ(operators, expected.operators.size());
    // Keeping the operators would bring back the memory use that reading piece by piece avoids.
    EXPECT_TRUE(read.operators.empty()) << "handed on, not kept";
    EXPECT_EQ(listing, Listing(expected));
    // Must hold before the loop, which uses one index for both lists of problems.
    ASSERT_EQ(read.problems.size(), expected.problems.size());
    for (std::size_t i = 0; i < read.problems.size(); ++i) {
      EXPECT_EQ(read.problems[i].offset, expected.problems[i].offset);
      EXPECT_EQ(read.problems[i].reason, expected.problems[i].reason);
    }
  }
}

}  // namespace
}  // namespace tarnpxl
