// Form overlays: the form file's name, the token table, the copier (its
// rescaling, rotation and where it stops), the stream definitions and their
// execution, on a PDEV of the sample printer writing into real spooler jobs
// that are read back with the decoder. Form files are made here by the
// helpers below (hand-made tokens, or the driver's own writer at 600 dpi).
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "form_files.h"
#include "form_job_fixture.h"
#include "pdev_fixture.h"
#include "pjl_support.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarndraw/form_overlay.h"
#include "tarndraw/ddi.h"
#include "tarndraw/job.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_place.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_stream.h"
#include "tarndraw/xl_writer.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winlocale.h"
#include "tarnpxl/pxldump.h"

namespace {

using namespace tarndraw;
using formtest::Bytes;
using formtest::Cat;
using formtest::kFormOverlay;
using formtest::SharedFormFolder;

std::u16string Resolved(const char16_t* text) {
  WCHAR* path = ovl_ResolveFormPath(text);
  if (path == nullptr) return u"<none>";
  std::u16string s = path;
  GlobalFree(path);
  return s;
}

// Capture and Job each start a spooler job of their own and end it through Spooled, which clears
// job_. That is why one test can run many of them in a row on the same PDEV.
class FormOverlayTest : public formtest::FormJobTest {
 protected:
  // The three calls report success differently: job_StartPage by a nonzero value,
  // job_EnsurePageStarted by 0 and job_SendPage by TRUE. The chain stops at the first one that
  // fails.
  bool Page() {
    return job_StartPage(&surface_) && job_EnsurePageStarted(pdev_) == 0 && job_SendPage(&surface_) == TRUE;
  }
  // What `write` puts into the stream of a job that is then abandoned.
  template <typename Write>
  Bytes Capture(Write write) {
    // When StartDoc fails, `write` never runs. Callers therefore preset their result variables to
    // a value that no success has, mostly -1, so that a skipped run cannot pass for a good one.
    if (!StartDoc()) return {};
    write();
    // The stream is closed before the job is ended, because writes fail once it is closed. The
    // captured bytes are then exactly what `write` produced, with no job ending behind them, and
    // the tests compare them byte for byte.
    EXPECT_EQ(0, spl_StreamClose(pdev_->stream));
    EXPECT_TRUE(job_EndDoc(&surface_, ED_ABORTDOC));
    return Spooled();
  }
  // A whole job of `pages` pages, decoded; every decoder fault fails the test.
  tarnpxl::Job Job(int pages) {
    // These are EXPECTs because a googletest ASSERT can't be used in a function that returns a
    // value. After a failure the job is still ended and decoded.
    EXPECT_TRUE(StartDoc());
    for (int i = 0; i < pages; ++i) EXPECT_TRUE(Page()) << i;
    EXPECT_TRUE(job_EndDoc(&surface_, 0) == TRUE);
    const std::vector<BYTE> bytes = Spooled();
    // With TARN_FORM_JOB_OUT set, the raw job is also kept on the host for inspection. Each call
    // rewrites the same file, so a test that runs several jobs leaves only its last one.
    if (const char* out = std::getenv("TARN_FORM_JOB_OUT")) formtest::WriteHostFile(out, bytes);
    tarnpxl::Job job = tarnpxl::DecodeJob(bytes);
    for (const tarnpxl::Problem& p : job.problems) ADD_FAILURE() << p.reason << " at offset " << p.offset;
    return job;
  }
  void UseForm(const std::u16string& setting, int resolution) { SetForm(kFormOverlay, setting, resolution); }
};

// --- the token table -----------------------------------------------------------------------------

TEST(FormTokenTable, ClassesSizesAndCountsByFirstByte) {
  // For values, size is the bytes of one element and count the number of elements: 0xD3 has 2 x 2,
  // so 4 bytes follow the tag. Arrays and data have count 0, since their length stands in the
  // stream itself; for data, size is the width of that length, as in FB 03 01 02 03 with a
  // one-byte length of 3.
  struct Row {
    std::uint8_t tag;
    FormTokenClass tokenClass;
    std::uint8_t size, count;
  } rows[] = {
      {0x41, FormTokenClass::kOperator, 0, 0},   {0xB9, FormTokenClass::kOperator, 0, 0},
      {0xFF, FormTokenClass::kOperator, 0, 0},   {0xBA, FormTokenClass::kNone, 0, 0},
      {0x40, FormTokenClass::kNone, 0, 0},       {0x1B, FormTokenClass::kNone, 0, 0},
      {0xC0, FormTokenClass::kValue, 1, 1},      {0xC3, FormTokenClass::kValue, 2, 1},
      {0xC5, FormTokenClass::kValue, 4, 1},      {0xD0, FormTokenClass::kValue, 1, 2},
      {0xD3, FormTokenClass::kValue, 2, 2},      {0xD5, FormTokenClass::kValue, 4, 2},
      {0xE1, FormTokenClass::kValue, 2, 4},      {0xE5, FormTokenClass::kValue, 4, 4},
      {0xC6, FormTokenClass::kValue, 0, 0},      {0xDF, FormTokenClass::kValue, 0, 0},
      {0xEF, FormTokenClass::kValue, 0, 0},      {0xC8, FormTokenClass::kArray, 1, 0},
      {0xCB, FormTokenClass::kArray, 2, 0},      {0xCD, FormTokenClass::kArray, 4, 0},
      {0xFB, FormTokenClass::kData, 1, 0},       {0xFA, FormTokenClass::kData, 4, 0},
      {0x29, FormTokenClass::kTextLine, 0, 0},   {0x27, FormTokenClass::kTextLine, 0, 0},
      {0xF8, FormTokenClass::kIdentifier, 0, 0}, {0xF9, FormTokenClass::kIdentifier, 0, 0},
      {0xF0, FormTokenClass::kNone, 0, 0},
  };
  for (const Row& r : rows) {
    // The cast makes the trace print a number; a uint8_t would be streamed as a character.
    SCOPED_TRACE(static_cast<int>(r.tag));
    const FormTokenClassRow& row = ovl_TokenClassOf(r.tag);
    EXPECT_EQ(row.tokenClass, r.tokenClass);
    EXPECT_EQ(row.elementSize, r.size);
    EXPECT_EQ(row.elementCount, r.count);
  }
}

// The fixtures in testdata/forms are what the helpers make (with
// TARN_WRITE_FORM_FIXTURES set, this test writes them).
TEST(FormFixtures, AreWhatTheHelpersMake) {
  for (const formtest::Fixture& f : formtest::Fixtures()) {
    SCOPED_TRACE(f.name);
    const std::string path = std::string(TARN_SOURCE_DIR "/testdata/forms/") + f.name;
    // The write comes before the read, so in this mode the comparison below checks the files just
    // written. WriteHostFile says nothing when it can't open a file; a missing one is caught by
    // the ASSERT after fopen.
    if (std::getenv("TARN_WRITE_FORM_FIXTURES") != nullptr) formtest::WriteHostFile(path.c_str(), f.bytes);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    formtest::Bytes bytes;
    // `c` has to be an int, so that the byte 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(file);
    // Both sides are compared as hex text, so that a mismatch prints readable bytes.
    EXPECT_EQ(formtest::ToHex(bytes), formtest::ToHex(f.bytes));
  }
}

// --- the form file's name ----------------------------------------------------------------------

TEST_F(FormOverlayTest, FormPathsAreTakenAsGivenOrPlacedInTheFormFolder) {
  const std::u16string folder = SharedFormFolder();
  // The expected paths are built by appending the name straight to the folder, so it must end with
  // a backslash.
  ASSERT_EQ(folder.back(), u'\\');
  const std::u16string tooLong(300, u'a');
  struct Case {
    const char16_t* text;
    std::u16string expected;
  } cases[] = {
      {u"C:\\forms\\letter", u"C:\\forms\\letter"},      // a drive path
      {u"letter", folder + u"letter"},                   // a name alone
      {u"\\forms\\letter", folder + u"forms\\letter"},   // no drive: under the folder
      {u"\\\\server\\forms\\letter", u"\\\\server\\forms\\letter"},
      {u"forms\\\\letter", u"forms\\\\letter"},          // a doubled backslash anywhere
      {u"C:letter", folder + u"C:letter"},               // a colon without a backslash after it
      {u"forms\\C:\\letter", folder + u"forms\\C:\\letter"},  // the first backslash follows no colon
      {tooLong.c_str(), u"<none>"},    // too long
  };
  for (const Case& c : cases) {
    // The text is narrowed character by character, which is enough for these ASCII cases, and cut
    // to 40 characters to keep the trace of the 300-character name short.
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)).substr(0, 40));
    EXPECT_EQ(Resolved(c.text), c.expected);
  }
  // A text of exactly kFormMaxPath characters is still accepted. Backslashes are used because a
  // doubled one makes the path count as given, so no folder is put in front to lengthen it.
  EXPECT_EQ(Resolved(std::u16string(kFormMaxPath, u'\\').c_str()), std::u16string(kFormMaxPath, u'\\'));
  EXPECT_EQ(ovl_ResolveFormPath(nullptr), nullptr);
}

// The setting holds the name without an extension. The lookup resolves it like any form path,
// appends ".xlf" and gives null when no such file exists or the setting is empty.
TEST_F(FormOverlayTest, FormFileNameHasTheExtensionAndMustExist) {
  const std::u16string folder = SharedFormFolder();
  formtest::WriteForm(folder + u"letter.xlf", formtest::HeaderLine());
  formtest::WriteForm(u"C:\\forms\\memo.xlf", formtest::HeaderLine());
  struct Case {
    std::u16string setting;
    std::u16string expected;
  } cases[] = {
      {u"letter", folder + u"letter.xlf"},
      {u"C:\\forms\\memo", u"C:\\forms\\memo.xlf"},
      {u"missing", u"<none>"},  // no file: no short name
      {u"", u"<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting.begin(), c.setting.end()));
    ddtest::SetSettingText(pdev_, fid::kFormFile, c.setting);
    WCHAR* name = ovl_GetFormFilePath(pdev_);
    EXPECT_EQ(name != nullptr ? std::u16string(name) : u"<none>", c.expected);
    // The caller owns the returned name. The free also runs for the null answers of the last two
    // cases, which GlobalFree ignores.
    GlobalFree(name);
  }
}

// --- the copier ------------------------------------------------------------------------------------

using namespace formtest;

// One run of the copier. The last three fields are what the copier should have read from the
// form's own comments; rows leave them at 0 when the form states no resolution or colour mode in a
// form that is read.
struct CopyCase {
  const char* name;
  Bytes body;              // after the stream header line
  FormCopyState job;       // job resolution, rotation, page size
  int ok;                  // ovl_CopyFormFile's answer
  Bytes expected;          // what is written after the header line (ok cases)
  std::uint16_t formX = 0, formY = 0, colour = 0;
};

// The page size matters only with `rotated`, where an origin is mirrored on the page: on a page of
// 1000 x 2000, (100, 200) becomes (900, 1800). A rotation directly after a scale is then turned by
// 180 degrees, 90 to 270 and -270 to -90, while a rotation that follows something else stays as it
// is.
FormCopyState JobAt(std::uint16_t x, std::uint16_t y, bool rotated = false, std::int32_t w = 0, std::int32_t h = 0) {
  FormCopyState s;
  s.jobResolutionX = x;
  s.jobResolutionY = y;
  s.rotated = rotated ? 1 : 0;
  s.pageWidth = w;
  s.pageHeight = h;
  return s;
}

// Origins and scales are multiplied by job resolution over form resolution, per axis: 100 at 600
// becomes 200 at 1200, and 3 at 1200 becomes 1.5 at 600, rounded to 2. Results must fit a signed
// 16-bit value, which the last rows break: 20000 x 2 = 40000, -16500 x 2 = -33000, and mirrored
// 30000 + 10000 = 40000. Without a stated form resolution nothing is rescaled.
std::vector<CopyCase> CopyCases() {
  // The common start of many rows; a row that uses it expects 600, 600 and 2 in its last three
  // fields.
  const Bytes at600 = Cat({Comment("FormResoX=600"), Comment("FormResoY=600"), Comment("ColorMode=2")});
  // The escape byte 0x1B belongs to no token class, and the copy ends there successfully instead
  // of failing as it does on a malformed token.
  const Bytes pjl = Text("\x1b%-12345X@PJL EOJ\r\n\x1b%-12345X");
  return {
      {"OriginAndScaleFollowTheJobResolution", Cat({at600, Origin(100, -50), Scale(1.5f, 2.0f)}), JobAt(1200, 1200), 1,
       Cat({at600, Origin(200, -100), Scale(3.0f, 4.0f)}), 600, 600, 2},
      {"EachAxisByItsOwnResolution",
       Cat({Comment("FormResoX=300"), Comment("FormResoY=600"), Origin(101, 33), Scale(1, 1)}), JobAt(600, 1200), 1,
       Cat({Comment("FormResoX=300"), Comment("FormResoY=600"), Origin(202, 66), Scale(2, 2)}), 300, 600},
      {"OriginRoundsHalfAwayFromZero", Cat({Comment("FormResoX=1200"), Comment("FormResoY=1200"), Origin(3, -3)}),
       JobAt(600, 600), 1, Cat({Comment("FormResoX=1200"), Comment("FormResoY=1200"), Origin(2, -2)}), 1200, 1200},
      {"UByteOriginIsLeftAlone", Cat({at600, OriginUByte(10, 20)}), JobAt(1200, 1200), 1, Cat({at600, OriginUByte(10, 20)}),
       600, 600, 2},
      {"UnknownFormResolutionLeavesValues", Cat({Origin(100, 50), Scale(1, 1)}), JobAt(1200, 1200), 1,
       Cat({Origin(100, 50), Scale(1, 1)})},
      {"RotatedAngleAfterScaleTurnsHalfway", Cat({Scale(1, 1), Angle(90), Origin(100, 200), Angle(90)}),
       JobAt(600, 600, true, 1000, 2000), 1, Cat({Scale(1, 1), Angle(270), Origin(900, 1800), Angle(90)})},
      {"RotatedNegativeAngleKeepsTheDividendsSign", Cat({Scale(1, 1), Angle(-270), Scale(1, 1), Angle(-90)}),
       JobAt(600, 600, true, 1000, 2000), 1, Cat({Scale(1, 1), Angle(-90), Scale(1, 1), Angle(90)})},
      {"UnrotatedAngleIsLeftAlone", Cat({Scale(1, 1), Angle(90)}), JobAt(600, 600), 1, Cat({Scale(1, 1), Angle(90)})},
      {"TrailingJobControlEndsTheCopy", Cat({at600, Origin(1, 1), pjl}), JobAt(600, 600), 1, Cat({at600, Origin(1, 1)}),
       600, 600, 2},
      {"EmbeddedDataIsCopied", Cat({Hex("C2 03000000 F8 8C 5C FB 03 01 02 03"), Hex("85")}), JobAt(600, 600), 1,
       Cat({Hex("C2 03000000 F8 8C 5C FB 03 01 02 03"), Hex("85")})},
      {"LongCommentIsNotReadForKeys", Comment("FormResoX=300 and more text beyond the key"), JobAt(600, 600), 1,
       Comment("FormResoX=300 and more text beyond the key")},
      // Failures: nothing of the form can be used.
      {"LoneIdentifierAtTheEnd", Cat({at600, Origin(1, 1), Hex("F8")}), JobAt(600, 600), 0, {}},
      {"IdentifierCutShortAtTheEnd", Cat({at600, Hex("C0 05 F8")}), JobAt(600, 600), 0, {}},
      {"ValueWithoutIdentifier", Cat({Hex("C0 05 85")}), JobAt(600, 600), 0, {}},
      {"TwoByteIdentifier", Cat({Hex("C0 05 F9 2A 00 75")}), JobAt(600, 600), 0, {}},
      {"ArrayCountNotAScalar", Hex("C8 D0 01 01 41 F8 81 47"), JobAt(600, 600), 0, {}},
      {"ArrayCountReal", Hex("C8 C5 0000803F 41 F8 81 47"), JobAt(600, 600), 0, {}},
      {"ArrayCountNegative", Hex("C8 C3 FFFF 41 F8 81 47"), JobAt(600, 600), 0, {}},
      {"ArrayCutShort", Hex("C8 C0 05 41 42"), JobAt(600, 600), 0, {}},
      {"DataCutShort", Hex("FA 10000000 01 02 03"), JobAt(600, 600), 0, {}},
      {"OriginBeyondSInt16", Cat({at600, Origin(20000, 0)}), JobAt(1200, 1200), 0, {}},
      {"NegativeOriginBeyondSInt16", Cat({at600, Origin(0, -16500)}), JobAt(1200, 1200), 0, {}},
      {"MirroredOriginBeyondSInt16", Cat({Origin(-10000, 0)}), JobAt(600, 600, true, 30000, 100), 0, {}},
  };
}

// Each case is run twice, first without a PDEV to measure and then into a real job. The file is
// rewritten for each case under the same name.
TEST_F(FormOverlayTest, CopiesAdjustAndStopWhereTheFormEnds) {
  const std::u16string file = u"C:\\forms\\case.xlf";
  for (const CopyCase& c : CopyCases()) {
    SCOPED_TRACE(c.name);
    const Bytes content = Cat({HeaderLine(), c.body});
    WriteForm(file, content);
    // The measuring pass counts exactly what the copy writes.
    FormCopyResult measured;
    // A null PDEV makes the copier walk the whole form and count without writing. The stream
    // definition depends on this count, because a stream's length has to be declared ahead of its
    // bytes.
    EXPECT_EQ(ovl_CopyFormFile(nullptr, file.c_str(), c.job, 0, &measured), c.ok);
    FormCopyResult copied;
    int ok = -1;
    const Bytes written = Capture([&] { ok = ovl_CopyFormFile(pdev_, file.c_str(), c.job, 0, &copied); });
    EXPECT_EQ(ok, c.ok);
    EXPECT_FALSE(copied.writeFailed);
    // This holds for failing cases too: both passes must give up at the same token, having counted
    // the same bytes.
    EXPECT_EQ(measured.bytesWritten, copied.bytesWritten);
    EXPECT_EQ(copied.bytesWritten, written.size());
    // A failed copy may already have written the tokens ahead of the bad one. Such rows list no
    // expected bytes, so only the answer and the counts are checked.
    if (c.ok == 0) continue;
    EXPECT_EQ(ToHex(written), ToHex(Cat({HeaderLine(), c.expected})));
    EXPECT_EQ(copied.resolutionX, c.formX);
    EXPECT_EQ(copied.resolutionY, c.formY);
    EXPECT_EQ(copied.colourMode, c.colour);
    // What was written decodes as a stream of its own.
    const tarnpxl::Job decoded = tarnpxl::DecodeJob(written);
    EXPECT_TRUE(decoded.Ok()) << tarnpxl::Listing(decoded);
  }
  // A missing file gives the same answer 0 as a malformed form, with nothing counted.
  FormCopyResult none;
  EXPECT_EQ(ovl_CopyFormFile(nullptr, u"C:\\forms\\missing.xlf", JobAt(600, 600), 0, &none), 0);
  EXPECT_EQ(none.bytesWritten, 0u);
}

// Tokens whose headers, values and identifiers straddle the reader's buffers
// are copied byte for byte, and rescaled where they lie.
TEST_F(FormOverlayTest, TokensAcrossBufferBoundariesAreCopiedWhole) {
  // Builds the form with its origins multiplied by `scale`, so body(2) is what a doubling copy of
  // body(1) must give. The largest origin is 699 x 2 = 1398, well inside 16 bits.
  auto body = [](int scale) {
    Bytes b = Cat({Comment("FormResoX=600"), Comment("FormResoY=600")});
    for (int i = 0; i < 700; ++i) {
      // Comment lengths run from 0 to 36 and repeat, which shifts the following tokens so that
      // buffer ends fall at varying places inside them.
      b = Cat({b, Comment(std::string(static_cast<std::size_t>(i % 37), 'x')), Origin(static_cast<std::int16_t>(i * scale),
                                                                                      static_cast<std::int16_t>(-i * scale))});
      // Eight times (i = 0, 97, ... 679) a block of 0x1300 = 4864 data bytes follows. The length
      // appears low byte first as 00 13 00 00, once as a value and once in front of the data.
      if (i % 97 == 0) b = Cat({b, Hex("C2 00130000 F8 8C 5C FA 00130000"), Bytes(0x1300, static_cast<std::uint8_t>(i))});
    }
    return b;
  };
  const std::u16string file = u"C:\\forms\\large.xlf";
  WriteForm(file, Cat({HeaderLine(), body(1)}));
  FormCopyResult copied;
  const Bytes written = Capture([&] { EXPECT_EQ(1, ovl_CopyFormFile(pdev_, file.c_str(), JobAt(1200, 1200), 0, &copied)); });
  const Bytes expected = Cat({HeaderLine(), body(2)});
  // Guards the point of the test: the form must span several read buffers. If kFormReadBuffer
  // grows, the loop count in `body` has to grow with it.
  ASSERT_GT(expected.size(), 3 * kFormReadBuffer);
  // Compared as a bool so that a failure does not print both byte vectors in full.
  EXPECT_EQ(written == expected, true);
  EXPECT_EQ(copied.bytesWritten, expected.size());
}

// A limit stops the copy after a whole token; one inside a token fails it.
TEST_F(FormOverlayTest, ALimitStopsTheCopyOnlyBetweenTokens) {
  const std::u16string file = u"C:\\forms\\limit.xlf";
  const Bytes content = Cat({HeaderLine(), Origin(1, 2), Hex("85"), Origin(3, 4)});
  WriteForm(file, content);
  // The + 1 is the single operator byte 85, so this limit falls exactly between that operator and
  // the second origin.
  const std::uint64_t afterNewPath = HeaderLine().size() + Origin(1, 2).size() + 1;
  FormCopyResult r;
  EXPECT_EQ(1, ovl_CopyFormFile(nullptr, file.c_str(), JobAt(600, 600), afterNewPath, &r));
  EXPECT_EQ(r.bytesWritten, afterNewPath);
  // The second origin takes 8 bytes: a tag, two 16-bit values and a 3-byte attribute with its
  // operator. Three bytes further is therefore in the middle of it, and the copy answers 0.
  EXPECT_EQ(0, ovl_CopyFormFile(nullptr, file.c_str(), JobAt(600, 600), afterNewPath + 3, &r));
  // A limit of 0 means no limit, and the whole file is copied.
  EXPECT_EQ(1, ovl_CopyFormFile(nullptr, file.c_str(), JobAt(600, 600), 0, &r));
  EXPECT_EQ(r.bytesWritten, content.size());
}

// --- the stream definitions and their execution ---------------------------------------------

TEST_F(FormOverlayTest, FormHeaderCommentsCarryResolutionAndColourMode) {
  // Only the codes 0x01 and 0x12 among these yield a colour mode of their own, 1 and 2; the other
  // two are written as 0.
  struct Case {
    std::int32_t code;
    const char* colour;
  } cases[] = {{0x01, "ColorMode=1"}, {0x12, "ColorMode=2"}, {0x00, "ColorMode=0"}, {0x13, "ColorMode=0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    int rc = 0;
    const Bytes written = Capture([&] {
      // Set inside the lambda, after StartDoc has run, so that starting the job can't overwrite
      // the values. The two axes differ to show that each comment takes its own.
      pdev_->pageRecord.resolutionX = 600;
      pdev_->pageRecord.resolutionY = 300;
      rc = ovl_CommentFormHeader(pdev_, c.code);
    });
    // Success is 1 here, while ovl_ExecFormStream and ovl_DefineFormStreams answer 0.
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(ToHex(written), ToHex(Cat({Comment("FormResoX=600"), Comment("FormResoY=300"), Comment(c.colour)})));
  }
}

// The turned stream is chosen when manual duplex is on, the side is odd (1 and 3 here, not 0), and
// exactly one of two things holds: binding is 2, or the tray is the manual one. With both or
// neither, the two turns cancel and "MACRO" is executed.
TEST_F(FormOverlayTest, RotatedBackSidesExecuteTheTurnedStream) {
  struct Case {
    std::uint32_t manualDuplex;
    std::uint16_t side;
    std::uint32_t binding;
    std::int16_t tray;
    const char* stream;
  } cases[] = {
      {1, 1, 2, kTrayAutomatic, "ROTBK"}, {1, 1, 1, kManualTray, "ROTBK"}, {1, 1, 1, kTrayAutomatic, "MACRO"},
      {1, 1, 2, kManualTray, "MACRO"},    {1, 0, 2, kTrayAutomatic, "MACRO"}, {1, 3, 2, kTrayAutomatic, "ROTBK"},
      {0, 1, 2, kTrayAutomatic, "MACRO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stream + std::to_string(c.binding) + "/" + std::to_string(c.tray) + "/" + std::to_string(c.side));
    int rc = -1;
    const Bytes written = Capture([&] {
      pdev_->jobSettings.manualDuplex = c.manualDuplex;
      pdev_->job.sideOnSheet = c.side;
      pdev_->pageRecord.binding = c.binding;
      pdev_->job.currentTray = c.tray;
      rc = ovl_ExecFormStream(pdev_);
    });
    EXPECT_EQ(rc, 0);
    // 61 is PushGS and 60 is PopGS. They enclose ExecStream so that the origin, scale and rotation
    // set by the form do not carry over to the page's own drawing.
    EXPECT_EQ(ToHex(written), ToHex(Cat({Hex("61"), Named(c.stream, "5E"), Hex("60")})));
  }
}

// Both streams declare exactly the bytes copied into them; the turned one has
// its origin mirrored on the page and its final rotation turned halfway.
TEST_F(FormOverlayTest, BothStreamsAreDefinedWithTheirExactLength) {
  // The order of the operators matters below: three comments at 0 to 2, the origin at 3, the scale
  // at 4 and the angle at 5. The angle stands directly after the scale, which is what makes it
  // turn in the second stream.
  const Bytes body = Cat({Comment("FormResoX=600"), Comment("FormResoY=600"), Comment("ColorMode=1"), Origin(100, 200),
                          Scale(1, 1), Angle(90), Hex("85")});
  // The job control text at the end is there to show that it is neither copied nor counted in the
  // declared length.
  WriteForm(SharedFormFolder() + u"letter.xlf", Cat({HeaderLine(), body, Text("\x1b%-12345X@PJL EOJ\r\n")}));
  UseForm(u"letter", 600);
  std::uint32_t length = 0, colour = 0;
  int rc = -1;
  const Bytes written = Capture([&] {
    pdev_->jobSettings.formOverlayMode = 1;
    // The job resolution used for rescaling is the page record's, set here to twice the form's
    // 600.
    pdev_->pageRecord.resolutionX = pdev_->pageRecord.resolutionY = 1200;
    // The paper size is in tenths of a millimetre, 254 to the inch: 2100 x 1200 / 254 gives 9921
    // dots and 2970 x 1200 / 254 gives 14031.
    pdev_->pageRecord.mediaPaper.width = 2100;
    pdev_->pageRecord.mediaPaper.length = 2970;
    rc = ovl_DefineFormStreams(pdev_, 1, &length, &colour, 1);
  });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(length, HeaderLine().size() + body.size());
  EXPECT_EQ(colour, 1u);
  // DecodeTokens is used because the captured bytes begin directly with the stream definition,
  // without a stream header line in front.
  const tarnpxl::Job job = tarnpxl::DecodeTokens(written);
  ASSERT_TRUE(job.Ok()) << tarnpxl::Listing(job);
  ASSERT_EQ(job.streams.size(), 2u);
  EXPECT_EQ(job.streams[0].name, "MACRO");
  EXPECT_EQ(job.streams[1].name, "ROTBK");
  // Rescaling and mirroring change values in place and never the size of a token, so one measured
  // length serves both streams.
  for (const tarnpxl::StreamDefinition& s : job.streams) EXPECT_EQ(s.data.size(), length);
  auto origin = [](const tarnpxl::StreamDefinition& s) { return s.operators.at(3).Find("PageOrigin")->value.items; };
  auto angle = [](const tarnpxl::StreamDefinition& s) { return s.operators.at(5).Find("PageAngle")->value.Int(); };
  EXPECT_EQ(origin(job.streams[0]), (std::vector<double>{200, 400}));
  EXPECT_EQ(angle(job.streams[0]), 90);
  // A4 at 1200 dpi: 9921 x 14031 dots.
  EXPECT_EQ(origin(job.streams[1]), (std::vector<double>{9921 - 200, 14031 - 400}));
  EXPECT_EQ(angle(job.streams[1]), 270);
}

// A form file that became shorter after it was measured: the stream still
// holds the declared bytes (filled up), so the job decodes, and it is marked
// unusable; one that grew is copied only up to the declared length.
TEST_F(FormOverlayTest, AStreamHoldsItsDeclaredLengthWhenTheFileChanged) {
  const std::u16string file = u"C:\\forms\\changed.xlf";
  const Bytes content = Cat({HeaderLine(), Origin(1, 2), Hex("85")});
  WriteForm(file, content);
  // `declared` plays the length measured earlier. Only the row with 5000 bytes too many is
  // unusable, because the file ends before the declared length is reached.
  struct Case {
    std::uint32_t declared;
    int usable;
  } cases[] = {{static_cast<std::uint32_t>(content.size()), 1},
               {static_cast<std::uint32_t>(content.size() + 5000), 0},
               {static_cast<std::uint32_t>(content.size() - 1), 1}};  // stops after Origin: the last byte is NewPath
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    int rc = -1;
    const Bytes written = Capture([&] { rc = ovl_DefineFormStream(pdev_, "MACRO", file.c_str(), c.declared, 0); });
    EXPECT_EQ(rc, c.usable);
    const tarnpxl::Job job = tarnpxl::DecodeTokens(written);
    ASSERT_EQ(job.streams.size(), 1u);
    // This must hold even for the unusable stream: a decoder takes the declared number of bytes as
    // stream data, and with fewer it would swallow the job's following tokens.
    EXPECT_EQ(job.streams[0].data.size(), c.declared);
    // The minimum keeps the range inside `content` when more was declared than the file holds.
    // Only this prefix is compared; the values of the filler bytes are not checked.
    const Bytes copied(content.begin(), content.begin() + std::min<std::size_t>(content.size(), c.declared));
    EXPECT_EQ(Bytes(job.streams[0].data.begin(), job.streams[0].data.begin() + copied.size()), copied);
  }
}

// Here a form that can't be used is no error: the answer is 0, both outputs are cleared and the
// job gets no bytes. The out-of-range row states 300 for the form, so 10000 x 1200 / 300 = 40000
// exceeds a signed 16-bit origin.
TEST_F(FormOverlayTest, FormsThatCannotBeUsedDefineNothing) {
  struct Case {
    const char* name;
    std::int64_t mode;
    const char16_t* setting;
    Bytes body;  // null: no file
    bool file;
  } cases[] = {
      {"NotOverlayMode", 0, u"letter", Origin(1, 1), true},
      {"NoFile", kFormOverlay, u"missing", {}, false},
      {"NoSetting", kFormOverlay, u"", {}, false},
      {"MalformedToken", kFormOverlay, u"letter", Hex("C0 05 85"), true},
      {"OriginOutOfRange", kFormOverlay, u"letter", Cat({Comment("FormResoX=300"), Origin(10000, 0)}), true},
      {"EmptyFile", kFormOverlay, u"letter", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty body writes a file of zero bytes, without even the header line. All rows with a
    // file share one name, and each rewrites it.
    if (c.file) WriteForm(SharedFormFolder() + u"letter.xlf", c.body.empty() ? Bytes{} : Cat({HeaderLine(), c.body}));
    ddtest::SetSettingText(pdev_, fid::kFormFile, c.setting);
    // Starting at 7 shows that the zeros expected below are really stored by the call.
    std::uint32_t length = 7, colour = 7;
    int rc = -1;
    const Bytes written = Capture([&] {
      pdev_->jobSettings.formOverlayMode = c.mode != 0 ? 1 : 0;
      pdev_->pageRecord.resolutionX = pdev_->pageRecord.resolutionY = 1200;
      rc = ovl_DefineFormStreams(pdev_, 1, &length, &colour, 1);
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(colour, 0u);
    // The form has to be measured to its end before BeginStream is written; otherwise a bad token
    // would leave half a definition in the job.
    EXPECT_TRUE(written.empty()) << ToHex(written);
  }
}

// A failed write answers -1, unlike an unusable form, which answers 0 and lets the job go on
// without an overlay.
TEST_F(FormOverlayTest, WriteFailuresAreReported) {
  WriteForm(SharedFormFolder() + u"letter.xlf", Cat({HeaderLine(), Origin(1, 1)}));
  ddtest::SetSettingText(pdev_, fid::kFormFile, u"letter");
  ASSERT_TRUE(StartDoc());
  pdev_->jobSettings.formOverlayMode = 1;
  ASSERT_EQ(0, spl_StreamClose(pdev_->stream));  // every write fails from here
  std::uint32_t length = 7, colour = 7;
  EXPECT_EQ(-1, ovl_DefineFormStreams(pdev_, 1, &length, &colour, 0));
  // The length is cleared on failure too, so that no later step takes the form for defined.
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(-1, ovl_ExecFormStream(pdev_));
  EXPECT_EQ(-1, ovl_CommentFormHeader(pdev_, 1));
  FormCopyResult r;
  EXPECT_EQ(0, ovl_CopyFormFile(pdev_, (SharedFormFolder() + u"letter.xlf").c_str(), JobAt(600, 600), 0, &r));
  // ovl_CopyFormFile answers 0 both for a bad form and for a failed write; this flag is what tells
  // them apart.
  EXPECT_TRUE(r.writeFailed);
  // Ending the job must still work with its stream already closed; Capture relies on the same
  // order. The spooler job itself is ended by TearDown, as job_ is still set.
  EXPECT_TRUE(job_EndDoc(&surface_, ED_ABORTDOC));
}

// --- whole jobs -----------------------------------------------------------------------------------

// A form the driver's writer made at 600 dpi, printed under a 1200 dpi job:
// "MACRO" is defined once before the first page, with its page origin and
// scale doubled, and executed on every page right after the page begins.
TEST_F(FormOverlayTest, FormMadeAt600IsOverlaidOnEveryPageOfA1200Job) {
  // The form is produced by the driver's own writer in a job that is thrown away. An ASSERT inside
  // the lambda leaves only the lambda, so the test itself continues after a failure.
  const Bytes form = Capture([&] {
    pdev_->pageRecord.resolutionX = pdev_->pageRecord.resolutionY = 600;
    ASSERT_EQ(1, ovl_CommentFormHeader(pdev_, kPageCodeGray));
    ASSERT_EQ(0, xl_SetPageOrigin(pdev_, 300, 450));
    ASSERT_EQ(0, xl_SetPageScale(pdev_, 1.0f, 1.0f));
    ASSERT_EQ(0, xl_PutBytes(pdev_, static_cast<std::uint32_t>(FormDrawing().size()), FormDrawing().data()));
  });
  // The captured bytes have no stream header line, and a form file must start with one.
  WriteForm(SharedFormFolder() + u"letter.xlf", Cat({HeaderLine(), form}));
  UseForm(u"letter", 1200);
  const tarnpxl::Job job = Job(3);
  EXPECT_EQ(pdev_->job.formLength, HeaderLine().size() + form.size());
  EXPECT_EQ(pdev_->job.formColourMode, 1u);
  ASSERT_EQ(job.streams.size(), 1u);
  const tarnpxl::StreamDefinition& macro = job.streams[0];
  EXPECT_EQ(macro.name, "MACRO");
  ASSERT_GE(macro.operators.size(), 5u);
  EXPECT_EQ(macro.operators[0].Find("CommentData")->value.Text(), "FormResoX=600");
  // Index 3 follows the three header comments. The job has 1200 against the form's 600, so 300 and
  // 450 become 600 and 900.
  EXPECT_EQ(macro.operators[3].Find("PageOrigin")->value.items, (std::vector<double>{600, 900}));
  EXPECT_EQ(macro.operators[4].Find("PageScale")->value.items, (std::vector<double>{2, 2}));
  // The definition before the first page; PushGS, ExecStream, PopGS after each page begin.
  std::vector<std::string> names;
  for (const tarnpxl::Operator& op : job.operators) names.push_back(op.name);
  std::size_t pages = 0, defined = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == "BeginStream") {
      ++defined;
      // A definition found after a page has begun would come too late for that page.
      EXPECT_EQ(pages, 0u);
    }
    if (names[i] != "BeginPage") continue;
    ++pages;
    // Keeps the look-ahead at the next three operators inside the list when a job ends right after
    // a page begin.
    ASSERT_LT(i + 3, names.size());
    EXPECT_EQ(names[i + 1], "PushGS");
    EXPECT_EQ(names[i + 2], "ExecStream");
    EXPECT_EQ(job.operators[i + 2].Find("StreamName")->value.Text(), "MACRO");
    EXPECT_EQ(names[i + 3], "PopGS");
  }
  EXPECT_EQ(pages, 3u);
  EXPECT_EQ(defined, 1u);
}

// Pages that go through the page store (copies collated by the driver,
// reverse order, colour decided per page) carry the form too: its streams
// are defined once before the first replayed page, and every page executes
// them, every copy included.
TEST_F(FormOverlayTest, StoredPagesAreOverlaidToo) {
  const Bytes form = Capture([&] {
    ASSERT_EQ(1, ovl_CommentFormHeader(pdev_, kPageCodeGray));
    ASSERT_EQ(0, xl_PutBytes(pdev_, static_cast<std::uint32_t>(FormDrawing().size()), FormDrawing().data()));
  });
  WriteForm(SharedFormFolder() + u"stored.xlf", Cat({HeaderLine(), form}));
  // `printed` is pages times copies, for example 2 pages in 3 copies give 6. Reversing the order
  // or deciding colour per page does not change the number.
  struct Case {
    const char* name;
    std::int64_t copies, reverse, colourMode;
    int pages;
    std::size_t printed;
  } cases[] = {
      {"two collated copies", 2, 0, formtest::kColourColour, 2, 4},
      {"reverse order", 1, 1, formtest::kColourColour, 3, 3},
      {"colour decided per page", 1, 0, formtest::kColourPerPage, 2, 2},
      {"collated, reversed, per page", 3, 1, formtest::kColourPerPage, 2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings stay on the PDEV from one row to the next, so every row sets all of them,
    // including those it leaves at their plain value.
    ddtest::SetSetting(pdev_, fid::kCopies, c.copies);
    ddtest::SetSetting(pdev_, fid::kCollate, 1);
    ddtest::SetSetting(pdev_, fid::kReverseOrder, c.reverse);
    ddtest::SetSetting(pdev_, fid::kColourMode, c.colourMode);
    UseForm(u"stored", 600);
    const tarnpxl::Job job = Job(c.pages);
    ASSERT_EQ(job.streams.size(), 1u);
    EXPECT_EQ(job.streams[0].name, "MACRO");
    std::size_t pages = 0, defined = 0;
    for (std::size_t i = 0; i < job.operators.size(); ++i) {
      const std::string& name = job.operators[i].name;
      if (name == "BeginStream") {
        ++defined;
        EXPECT_EQ(pages, 0u);
      }
      if (name != "BeginPage") continue;
      ++pages;
      ASSERT_LT(i + 3, job.operators.size());
      EXPECT_EQ(job.operators[i + 1].name, "PushGS");
      EXPECT_EQ(job.operators[i + 2].name, "ExecStream");
      EXPECT_EQ(job.operators[i + 3].name, "PopGS");
    }
    EXPECT_EQ(pages, c.printed);
    // Counted in the job's operators as well as in its streams: replaying the stored pages for
    // further copies must not repeat the definition.
    EXPECT_EQ(defined, 1u);
  }
}

// A form whose page origin does not fit the job's resolution is left out:
// the job prints its pages without overlay and without error.
TEST_F(FormOverlayTest, AFormThatDoesNotFitIsLeftOutOfTheJob) {
  // 16384 is the smallest origin that fails when doubled: 32768 is one more than a signed 16-bit
  // value can hold, while 16383 would give 32766 and fit.
  WriteForm(SharedFormFolder() + u"letter.xlf",
            Cat({HeaderLine(), Comment("FormResoX=600"), Comment("FormResoY=600"), Origin(16384, 0)}));
  UseForm(u"letter", 1200);
  const tarnpxl::Job job = Job(2);
  // A length of 0 goes with a job that has no form, and the loop below checks that no page
  // executes a stream that was never defined.
  EXPECT_EQ(pdev_->job.formLength, 0u);
  EXPECT_TRUE(job.streams.empty());
  int pages = 0;
  for (const tarnpxl::Operator& op : job.operators) {
    EXPECT_NE(op.name, "ExecStream");
    pages += op.name == "BeginPage" ? 1 : 0;
  }
  EXPECT_EQ(pages, 2);
}

}  // namespace
