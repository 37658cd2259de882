// The escapes the driver offers applications, called through their entry on
// a PDEV of the sample printer: switching on and the function table, page
// colour control, duplex and pages per sheet, the data block, the overrides'
// way into the job's settings, and JPEG pass-through written into a real
// spooler job, read back with the decoder and decoded again with libjpeg.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "jpeg_encode.h"
#include "job_fixture.h"
#include "tarndraw/ext_escape.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/byte_order.h"
#include "tarnpxl/pxldump.h"
#include "tarnrender/render.h"

namespace {

using namespace tarndraw;
using Bytes = std::vector<std::uint8_t>;

// Stores the low byte first, so PutU16(b, 4, 0x1304) leaves 0x04 at 4 and 0x13 at 5, whatever the
// byte order of the machine. The indexing is unchecked: `b` must already hold at + 2 bytes.
void PutU16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Two 16-bit stores, low half first; needs four bytes from `at`. The spoiling cases use it to
// overwrite single fields of a finished block.
void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
  PutU16(b, at, static_cast<std::uint16_t>(v));
  PutU16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
using tarnplat::GetLe16;
using tarnplat::GetLe32;

// --- JPEG images made and read with libjpeg -------------------------------------------------

struct Image {
  // Zeros mean that nothing was decoded: Decompress hands back such an image when the JPEG header
  // cannot be read, and the size checks of the tests then fail.
  int width = 0, height = 0, components = 0;
  Bytes pixels;
};

// Noise compresses badly, which the tests use to get long scans and a large file; the ramp
// compresses well. The ramp runs through 0 to 250 in steps of 7, so pixel 40 is 280 % 251 = 29.
Image Pattern(int width, int height, int components, bool noise) {
  // The product is taken in int before the cast, so the dimensions must stay small; the largest
  // here is 200 * 200 * 3 = 120,000.
  Image image{width, height, components, Bytes(static_cast<std::size_t>(width * height * components))};
  // A fixed seed gives the same pixels on each run, and so the same JPEG lengths and cut points
  // from the same libjpeg.
  std::mt19937 random(7);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = noise ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(i * 7 % 251);
  return image;
}

// The pixels go in as interleaved rows without padding, and the colour space follows from the
// component count alone: 1, 3 and 4 are used here.
Bytes Compress(const Image& image, int quality, bool progressive = false) {
  tarnpxl::test::JpegCoding how;
  how.quality = quality;
  how.progressive = progressive;
  return tarnpxl::test::EncodeJpeg(image.pixels.data(), static_cast<std::uint32_t>(image.width),
                                   static_cast<std::uint32_t>(image.height), tarnpxl::test::SpaceOf(image.components),
                                   image.components, how);
}

// Uses libjpeg's standard error manager, which ends the process on a fatal error instead of
// returning. Damage that libjpeg can fill in is only a warning there, and the decoder then still
// delivers all rows.
Image Decompress(const Bytes& jpeg) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr error{};
  // The error manager has to be in place before jpeg_create_decompress, which already reports its
  // own failures through it.
  d.err = jpeg_std_error(&error);
  jpeg_create_decompress(&d);
  // The memory source reads straight from `jpeg`, so the vector must stay alive and unchanged
  // until the decompressor is destroyed.
  jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  Image image;
  if (jpeg_read_header(&d, TRUE) == JPEG_HEADER_OK) {
    // The output_* fields are filled by jpeg_start_decompress; sizing the buffer from them earlier
    // would use unset values.
    jpeg_start_decompress(&d);
    image.width = static_cast<int>(d.output_width);
    image.height = static_cast<int>(d.output_height);
    image.components = d.output_components;
    const std::size_t stride = d.output_width * static_cast<std::size_t>(d.output_components);
    image.pixels.resize(stride * d.output_height);
    while (d.output_scanline < d.output_height) {
      // output_scanline advances with each read, so it serves both as the loop's counter and as
      // the place of the next row in the packed buffer.
      JSAMPLE* row = image.pixels.data() + d.output_scanline * stride;
      jpeg_read_scanlines(&d, &row, 1);
    }
    // Allowed only once all rows are read, which the loop above ensures; stopping early would be a
    // fatal error in libjpeg.
    jpeg_finish_decompress(&d);
  }
  jpeg_destroy_decompress(&d);
  return image;
}

// --- pass-through blocks ------------------------------------------------------------------------

// Where ext_BuildPassThroughPiece puts the parts (the data follows the
// bitmap header, or the clip when there is one).
constexpr std::uint32_t kDescAt = kPassPieceHeaderSize, kBitmapAt = kDescAt + kPassDescriptorSize,
                        kDataAt = kBitmapAt + kPassBitmapHeaderSize;  // without a clip

// One piece of a JPEG as a test describes it. The default size of 8 by 8 matches the frame header
// that FakeJpeg writes, so a test with fake data needs to give little more than imageLength.
struct PieceSpec {
  // The length of the whole JPEG, not of this piece; the driver measures all pieces of a sequence
  // against it.
  std::uint32_t imageLength = 0;
  std::uint32_t pieceOffset = 0;
  // 0 asks for a new sequence, which must start at offset 0; later pieces carry the id that the
  // first one was answered with.
  std::uint16_t sequenceId = 0;
  std::int16_t rotation = 0;
  std::uint16_t width = 8, height = 8;  // source and destination
  std::int16_t destX = 100, destY = 200;
  bool clip = false;
};

// A block carrying `bytes` as the piece.
Bytes Block(const PieceSpec& s, const std::uint8_t* bytes, std::uint32_t length) {
  PassThroughImage image;
  image.imageLength = s.imageLength;
  image.sequenceId = s.sequenceId;
  image.rotation = s.rotation;
  // Source and destination get the same size, so the image is placed unscaled and the frame size
  // can be compared directly with the operators in the job.
  image.sourceWidth = image.destWidth = s.width;
  image.sourceHeight = image.destHeight = s.height;
  image.destX = s.destX;
  image.destY = s.destY;
  image.hasClip = s.clip;
  // Filled in even without a clip; hasClip decides whether it counts. The byte-for-byte test looks
  // for these four numbers in the job's last clip rectangle.
  const std::int16_t clip[4] = {10, 20, 300, 400};
  std::copy(clip, clip + 4, image.clip);
  return ext_BuildPassThroughPiece(image, s.pieceOffset, bytes, length);
}

// JPEG-like data of `length` bytes whose frame header (three components)
// lies in its first 20 bytes.
Bytes FakeJpeg(std::uint32_t length, std::uint8_t components = 3) {
  // `length` must be at least 12, since the header is copied without a check. The filler 0x11
  // contains no 0xFF, so a marker walk meets no markers beyond those placed here, and there is no
  // end of image.
  Bytes b(length, 0x11);
  // Start of image, then a frame of 8-bit samples, 8 rows and 8 columns. The component entries
  // that complete its 17 bytes are left as filler.
  const std::uint8_t head[] = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08, components};
  std::memcpy(b.data(), head, sizeof head);
  // A start of scan after the frame header (17 bytes): the coded data follows it.
  constexpr std::size_t kScanAt = 4 + 0x11;
  // Its length, 0x0C, covers itself, the count, three component pairs and three closing bytes: 2 +
  // 1 + 6 + 3 = 12. With the marker the segment takes 14 bytes.
  const std::uint8_t scan[] = {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00};
  // The scan ends at 21 + 14 = 35, so data shorter than 35 bytes goes without one.
  if (length >= kScanAt + sizeof scan) std::memcpy(b.data() + kScanAt, scan, sizeof scan);
  return b;
}

// Adds short forms of the escapes to the job fixture. They hand back the driver's answer as a
// signed number: positive for success or a sequence id, 0 for a function that is not available,
// and negative for a refusal.
class ExtEscapeTest : public ddtest::JobTest {
 protected:
  // The size of `out` is passed as the room available, so a test asks for a too small output
  // simply by making the vector short. Without `out` the driver gets a size of 0 and a null
  // pointer.
  int Escape(std::uint32_t code, const Bytes& in, Bytes* out = nullptr) {
    return static_cast<int>(gd_ExtEscape(pdev_, code, static_cast<std::uint32_t>(in.size()), in.data(),
                                         out != nullptr ? static_cast<std::uint32_t>(out->size()) : 0,
                                         out != nullptr ? out->data() : nullptr));
  }
  // The 8-byte record shared by the control and layout escapes: its own size, then the command,
  // then one argument. Tests of a bad size overwrite the first field afterwards.
  static Bytes Record(std::uint16_t command, std::uint16_t value) {
    Bytes b(8, 0);
    PutU32(b, 0, 8);
    PutU16(b, 4, command);
    PutU16(b, 6, value);
    return b;
  }
  int Control(std::uint16_t command, std::uint16_t argument = 0, Bytes* out = nullptr) {
    return Escape(kEscExtControl, Record(command, argument), out);
  }
  int Layout(std::uint16_t command, std::uint16_t value, Bytes* out = nullptr) {
    return Escape(kEscExtLayout, Record(command, value), out);
  }
  // This escape takes a bare 16-bit value, low byte first, without the size and command of the
  // other records.
  int PageColour(std::uint16_t value) { return Escape(kEscExtPageColour, Bytes{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)}); }
  // Cuts the piece out of `data` and sets its offset to `from`, so a pieceOffset given in `s` has
  // no effect. from + length must lie within `data`.
  int Piece(const PieceSpec& s, const Bytes& data, std::uint32_t from, std::uint32_t length) {
    PieceSpec spec = s;
    spec.pieceOffset = from;
    return Escape(kEscExtPassThrough, Block(spec, data.data() + from, length));
  }

  // StartDoc and StartPage.
  bool StartDoc() { return JobTest::StartDoc(u"Pass") && job_StartPage(&surface_) == TRUE; }
  // SendPage, EndDoc, and the decoded job.
  tarnpxl::Job Finish() {
    // The function returns a value, so gtest's fatal assertions cannot be used here; after a
    // failure the job is still decoded.
    EXPECT_TRUE(job_SendPage(&surface_));
    EXPECT_TRUE(job_EndDoc(&surface_, 0));
    return Decode(Spooled());
  }
  // The pointers lead into job.operators, so the job must outlive them. This is why the tests keep
  // the result of Finish in a variable before they search it.
  static std::vector<const tarnpxl::Operator*> All(const tarnpxl::Job& job, const std::string& name) {
    std::vector<const tarnpxl::Operator*> found;
    for (const tarnpxl::Operator& op : job.operators)
      if (op.name == name) found.push_back(&op);
    return found;
  }
  // The operators from BeginImage to EndImage must follow each other.
  static void ExpectWholeImages(const tarnpxl::Job& job) {
    // Anything put between the three operators would break the image for a printer, for example a
    // graphics state change written while a sequence is still open.
    for (std::size_t i = 0; i < job.operators.size(); ++i) {
      if (job.operators[i].name != "BeginImage") continue;
      // Guards the two look-aheads below. A failure leaves only this helper; the calling test
      // carries on.
      ASSERT_LT(i + 2, job.operators.size());
      EXPECT_EQ("ReadImage", job.operators[i + 1].name);
      EXPECT_EQ("EndImage", job.operators[i + 2].name);
    }
  }
};

// --- switching on, the function table --------------------------------------------------------

TEST_F(ExtEscapeTest, ControlSwitchesOnAndOffAndRefusesBadRecords) {
  // While switched off, the query admits the control escape alone, since that is the way to switch
  // on the others.
  EXPECT_EQ(1u, gd_ExtEscapeQuery(pdev_, kEscExtControl));
  EXPECT_EQ(0u, gd_ExtEscapeQuery(pdev_, kEscExtPassThrough));
  EXPECT_EQ(1, Control(1));
  EXPECT_EQ(1u, pdev_->extState.extEnabled);
  for (std::uint32_t code : {kEscExtPassThrough, kEscExtPageColour, kEscExtLayout, kEscExtDataBlock})
    EXPECT_EQ(1u, gd_ExtEscapeQuery(pdev_, code)) << code;
  // A code between the supported ones stays unknown even when switched on.
  EXPECT_EQ(0u, gd_ExtEscapeQuery(pdev_, 0x1075));
  EXPECT_EQ(1, Control(2));
  EXPECT_EQ(0u, pdev_->extState.extEnabled);

  // The identification is answered although the escapes have just been switched off again. It
  // takes exactly four bytes, so three are refused.
  Bytes id(4, 0);
  EXPECT_EQ(1, Control(0x6585, 0, &id));
  EXPECT_EQ(kExtDriverIdentification, GetLe32(id.data()));
  Bytes shortOut(3, 0);
  EXPECT_EQ(-4, Control(0x6585, 0, &shortOut));
  EXPECT_EQ(-2, Control(4));

  // The record says 12 bytes but 8 are passed. Its command is 1, so the check of extEnabled after
  // the loop also shows that the command was not carried out before the size was checked.
  Bytes wrongSize = Record(1, 0);
  PutU32(wrongSize, 0, 12);
  for (const Bytes& bad : {Bytes(7, 0), wrongSize, Bytes{}}) EXPECT_EQ(-4, Escape(kEscExtControl, bad));
  EXPECT_EQ(0u, pdev_->extState.extEnabled);
  // A size of 8 with a null pointer must be refused before the record is read. The entry returns
  // an unsigned number, hence -4u.
  EXPECT_EQ(-4u, gd_ExtEscape(pdev_, kEscExtControl, 8, nullptr, 0, nullptr));
}

// Command 3 looks up a function for the current version and layout flags, and answers 1 with a
// filled record, or -3 when there is no row for it.
TEST_F(ExtEscapeTest, QueryAnswersTheRowOfTheFunction) {
  struct Case {
    std::uint32_t version;
    std::uint32_t layoutFlags;
    std::uint16_t function;
    int answer;
    std::uint16_t escape;
    std::uint32_t values[3];
  };
  // 0x1102 answers zeros at 2.0 and 16 at 2.1, so the version picks the row. For 0x1104 the layout
  // flags decide on two bits: 799 & ~0xC is 787 with the flags at 0, and the full 799 with the
  // first flag set.
  const Case cases[] = {
      {kXlProtocol20, 0, 0x1101, 1, 0x1071, {15, 65280, 65280}},
      {kXlProtocol20, 0, 0x1102, 1, 0x1072, {0, 0, 0}},  // the second row
      {kXlProtocol21, 0, 0x1102, 1, 0x1072, {16, 0, 0}},
      {kXlProtocol20, 0, 0x1103, -3, 0, {}},  // only from 2.1
      {kXlProtocol21, 0, 0x1103, 1, 0x1073, {31, 0, 0}},
      {kXlProtocol20, 0, 0x1104, 1, 0x1074, {799 & ~0xC, 139, 0}},
      {kXlProtocol20, 1, 0x1104, 1, 0x1074, {799, 139, 0}},
      {kXlProtocol20, 0, 0x1107, 1, 0x1077, {0, 0, 0}},
      {kXlProtocol20, 0, 0x1108, -3, 0, {}},
      {0x03000000, 0, 0x1101, -3, 0, {}},
  };
  for (const Case& c : cases) {
    pdev_->extState.extVersion = c.version;
    pdev_->extState.extLayoutFlags = c.layoutFlags;
    // A fill that no answer consists of, so a refused query can be shown to have left the output
    // untouched.
    Bytes out(18, 0xEE);
    ASSERT_EQ(c.answer, Control(3, c.function, &out)) << std::hex << c.function << " " << c.version;
    if (c.answer != 1) {
      EXPECT_EQ(Bytes(18, 0xEE), out);
      continue;
    }
    // The record is packed: its size at 0, the escape at 4 and the three values at 6, 10 and 14.
    // The values are not aligned, so they are read bytewise.
    EXPECT_EQ(18u, GetLe32(out.data()));
    EXPECT_EQ(c.escape, GetLe16(out.data() + 4));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.values[i], GetLe32(out.data() + 6 + 4 * i)) << i;
  }
  // The output must hold the record: 18 bytes, or more with 18 as its first value.
  pdev_->extState.extVersion = kXlProtocol20;
  // `large` is roomy enough but begins with 0, so it is refused; `announced` has the same length
  // and is accepted because it begins with 18.
  Bytes small(17, 0), large(24, 0), announced(24, 0);
  PutU32(announced, 0, 18);
  EXPECT_EQ(-4, Control(3, 0x1101, &small));
  EXPECT_EQ(-4, Control(3, 0x1101, &large));
  EXPECT_EQ(1, Control(3, 0x1101, &announced));
  // The byte after the record is still 0: the driver writes 18 bytes and not the whole room it was
  // given.
  EXPECT_EQ(0, announced[18]);
}

// gd_ExtEscapeSupported answers 0 for an available function and -1 for a withheld one, unlike the
// query escape, where 1 means yes.
TEST_F(ExtEscapeTest, FunctionsAreWithheldWhereTheSettingsSaySo) {
  pdev_->extState.extVersion = kXlProtocol21;
  ExtFunctionRecord row{};
  EXPECT_EQ(0, gd_ExtEscapeSupported(pdev_, kExtFnPageColour, &row));
  pdev_->colourModeLock = 1;
  EXPECT_EQ(-1, gd_ExtEscapeSupported(pdev_, kExtFnPageColour, &row));
  // The lock is lifted again so that the next refusal can only come from extModeAllowed.
  pdev_->colourModeLock = 0;
  pdev_->extState.extModeAllowed = 0;
  EXPECT_EQ(-1, gd_ExtEscapeSupported(pdev_, kExtFnPageColour, &row));
  // extModeAllowed concerns page colour only; pass-through remains available until the account
  // mode is set.
  EXPECT_EQ(0, gd_ExtEscapeSupported(pdev_, kExtFnPassThrough, &row));
  ddtest::SetSetting(pdev_, fid::kAccountMode, 1);
  EXPECT_EQ(-1, gd_ExtEscapeSupported(pdev_, kExtFnPassThrough, &row));
  // Without a PDEV there are no settings to consult, and even the control function is reported as
  // withheld.
  EXPECT_EQ(-1, gd_ExtEscapeSupported(nullptr, kExtFnControl, &row));
}

// --- page colour and layout -------------------------------------------------------------------

TEST_F(ExtEscapeTest, PageColourControl) {
  // The version is set by hand before switching on, because the table decides by version which
  // functions exist.
  pdev_->extState.extVersion = kXlProtocol21;
  EXPECT_EQ(0, PageColour(0x1201));  // switched off
  ASSERT_EQ(1, Control(1));
  struct Case {
    bool documentStarted;
    std::uint32_t mode;
    std::uint16_t value;
    int answer;
    std::uint32_t modeAfter;
    std::uint16_t variantAfter;
  };
  // 0x1201 and 0x1202 set the mode to 1 and 0 and are refused once the document has started.
  // 0x1203 to 0x1205 choose variant 1, 2 or 0 in a started document with mode 1. Values outside
  // this range answer -3, and a refusal changes neither field.
  const Case cases[] = {
      {false, 0, 0x1201, 1, 1, 0},       {true, 0, 0x1201, -6, 0, 9},   {true, 1, 0x1202, -6, 1, 9},
      {false, 1, 0x1202, 1, 0, 9},       {false, 0, 0x1203, -6, 0, 9},  {true, 1, 0x1203, 1, 1, 1},
      {true, 1, 0x1204, 1, 1, 2},        {true, 1, 0x1205, 1, 1, 0},    {false, 1, 0x1200, -3, 1, 9},
      {false, 1, 0x1206, -3, 1, 9},
  };
  for (const Case& c : cases) {
    // The document state is set directly, so the rules can be checked without starting a job.
    pdev_->ddiState = c.documentStarted ? kDdiDocumentStarted : 0;
    pdev_->extState.extMode = c.mode;
    // 9 is a variant that no command sets, so a 9 afterwards proves that the field was not
    // written.
    pdev_->extState.extVariant = 9;
    EXPECT_EQ(c.answer, PageColour(c.value)) << std::hex << c.value;
    EXPECT_EQ(c.modeAfter, pdev_->extState.extMode) << std::hex << c.value;
    EXPECT_EQ(c.variantAfter, pdev_->extState.extVariant) << std::hex << c.value;
  }
  pdev_->ddiState = 0;
  // One byte cannot hold the 16-bit value.
  EXPECT_EQ(-4, Escape(kEscExtPageColour, Bytes{0x01}));
}

// The layout escape only notes overrides in extState; the tests further down check how they get
// into the settings. -1 in an override field means that there is none.
TEST_F(ExtEscapeTest, LayoutOverridesAndAnswers) {
  EXPECT_EQ(0, Layout(0x1304, 4));  // switched off
  ASSERT_EQ(1, Control(1));
  const ExtEscapeState& s = pdev_->extState;

  // 3 is no possible number of pages per sheet. The refusal must leave the override unset rather
  // than half written.
  EXPECT_EQ(-5, Layout(0x1304, 3));
  EXPECT_EQ(-1, s.ovNupCount);
  struct Nup {
    std::uint16_t value;
    std::int16_t count, order;
  };
  // The count brings its own page order: 0 for one page, 1 for two and 3 for four or more. Each
  // accepted count also sets the orientation to 1, and poster and tiles to -1 and 0.
  for (const Nup& n : {Nup{1, 1, 0}, Nup{2, 2, 1}, Nup{4, 4, 3}, Nup{32, 32, 3}}) {
    EXPECT_EQ(1, Layout(0x1304, n.value));
    EXPECT_EQ(n.count, s.ovNupCount);
    EXPECT_EQ(n.order, s.ovNupOrder);
    EXPECT_EQ(1, s.ovNupOrient);
    EXPECT_EQ(-1, s.ovPoster);
    EXPECT_EQ(0, s.ovPosterTiles);
  }
  // A count of 0 withdraws the override, and with it the four fields that were set along with the
  // count.
  EXPECT_EQ(1, Layout(0x1304, 0));
  for (std::int16_t v : {s.ovNupCount, s.ovNupOrder, s.ovNupOrient, s.ovPoster, s.ovPosterTiles}) EXPECT_EQ(-1, v);

  // Without DM_DUPLEX in the devmode fields, single-sided printing can still be asked for, but
  // two-sided is refused with -6.
  ddtest::SetSetting(pdev_, fid::kDevmodeFields, 0);
  struct Duplex {
    std::uint16_t value;
    int answer;
    std::int16_t after;
  };
  // The cases build on each other: 0x1311 sets the override to 1, the two refusals leave it there,
  // and 0x1314 clears it to -1.
  for (const Duplex& d : {Duplex{0x1311, 1, 1}, Duplex{0x1312, -6, 1}, Duplex{0x1315, -5, 1}, Duplex{0x1314, 1, -1}})
    EXPECT_EQ(d.answer, Layout(0x1302, d.value)) << std::hex << d.value;
  ddtest::SetSetting(pdev_, fid::kDevmodeFields, DM_DUPLEX);
  EXPECT_EQ(1, Layout(0x1302, 0x1313));
  EXPECT_EQ(3, s.ovDuplex);

  Bytes out(2, 0);
  // The override is still 3 from the call above, yet the answers follow the setting: 0x1311,
  // 0x1312, 0x1313. The query therefore reports the stored setting and not the override.
  for (std::int16_t duplex : {1, 2, 3}) {
    ddtest::SetSetting(pdev_, fid::kDuplex, duplex);
    EXPECT_EQ(1, Layout(0x1301, 0, &out));
    EXPECT_EQ(0x1310 + duplex, GetLe16(out.data()));
  }
  ddtest::SetSetting(pdev_, fid::kLayout, 0);
  ddtest::SetSetting(pdev_, fid::kPagesPerSheet, 4);
  EXPECT_EQ(1, Layout(0x1303, 0, &out));
  EXPECT_EQ(4, GetLe16(out.data()));
  Bytes tooSmall(1, 0);
  EXPECT_EQ(-4, Layout(0x1303, 0, &tooSmall));
  // An answer with nowhere to go is refused in the same way as an output that is too small.
  EXPECT_EQ(-4, Layout(0x1301, 0, nullptr));
  EXPECT_EQ(-3, Layout(0x1305, 0));
  Bytes wrongSize = Record(0x1304, 4);
  // The size field says 9 while the record is 8 bytes long.
  PutU32(wrongSize, 0, 9);
  EXPECT_EQ(-4, Escape(kEscExtLayout, wrongSize));
}

TEST_F(ExtEscapeTest, OverridesReachTheSettingsForTheJobOnly) {
  // Includes settings that get no override in this test, so that the restore is checked on those
  // as well. The order matters: before[4] is used below as the kLayout value.
  const std::uint16_t ids[] = {fid::kDuplex, fid::kPagesPerSheet, fid::kNupOrder, fid::kDocOrientation,
                               fid::kLayout, fid::kPosterTiles, fid::kColourMode};
  std::vector<std::int64_t> before;
  for (std::uint16_t id : ids) before.push_back(ddtest::GetSetting(pdev_, id));
  ExtEscapeState& s = pdev_->extState;
  // The fields are set directly instead of through the escapes, so apply and restore are tested
  // without the rules of the escapes.
  s.ovDuplex = 2;
  s.ovNupCount = 4;
  s.ovNupOrder = 3;
  s.ovNupOrient = 1;
  s.extMode = 1;
  ASSERT_EQ(0, gd_ExtStateApply(pdev_));
  EXPECT_EQ(2, ddtest::GetSetting(pdev_, fid::kDuplex));
  EXPECT_EQ(4, ddtest::GetSetting(pdev_, fid::kPagesPerSheet));
  EXPECT_EQ(3, ddtest::GetSetting(pdev_, fid::kNupOrder));
  // With extMode at 1, the job's colour mode is expected to be 0.
  EXPECT_EQ(0, ddtest::GetSetting(pdev_, fid::kColourMode));
  EXPECT_EQ(before[4], ddtest::GetSetting(pdev_, fid::kLayout));  // no override
  // A second apply saves the job's own values, not the overrides.
  s.ovNupCount = 2;
  // If this call saved the current values again, it would save the 4 pages of the first apply as
  // the user's own, and the restore below would bring back 4 instead of the value in `before`.
  ASSERT_EQ(0, gd_ExtStateApply(pdev_));
  EXPECT_EQ(2, ddtest::GetSetting(pdev_, fid::kPagesPerSheet));
  ASSERT_EQ(0, gd_ExtStateRestore(pdev_));
  // savedValid tells whether there is something to restore. It must be cleared here, or a later
  // restore could write old values over newer ones.
  EXPECT_EQ(0u, s.savedValid);
  for (std::size_t i = 0; i < std::size(ids); ++i) EXPECT_EQ(before[i], ddtest::GetSetting(pdev_, ids[i])) << ids[i];
  EXPECT_EQ(0, gd_ExtStateRestore(pdev_));  // nothing saved: nothing written
}

TEST_F(ExtEscapeTest, ALayoutOverrideHoldsForTheJobAndIsUndoneAtItsEnd) {
  // The stored value is 1, so a 4 seen during the job can only come from the override.
  ddtest::SetSetting(pdev_, fid::kPagesPerSheet, 1);
  ASSERT_EQ(1, Control(1));
  ASSERT_EQ(1, Layout(0x1304, 4));
  ASSERT_TRUE(StartDoc());
  ASSERT_EQ(0, job_EnsurePageStarted(pdev_));
  // The override must reach both the copy that the job works with and the stored setting.
  EXPECT_EQ(4, pdev_->jobSettings.pagesPerSheet);
  EXPECT_EQ(4, ddtest::GetSetting(pdev_, fid::kPagesPerSheet));
  // Ending the document is what undoes the override; the decoded job itself is of no interest
  // here.
  Finish();
  EXPECT_EQ(1, ddtest::GetSetting(pdev_, fid::kPagesPerSheet));
  EXPECT_EQ(0u, pdev_->extState.savedValid);
}

// --- data block -------------------------------------------------------------------------------------

TEST_F(ExtEscapeTest, DataBlockIsKeptReplacedOrDropped) {
  // `n` is the length the block announces and `have` the number of bytes that really follow it, so
  // that the two can be made to disagree.
  auto block = [](std::uint32_t n, std::size_t have) {
    Bytes b(4 + have, 0x42);
    PutU32(b, 0, n);
    return b;
  };
  ASSERT_EQ(1, Escape(kEscExtDataBlock, block(6, 6)));
  // Fatal on purpose: the next line reads byte 5 of the stored block, which needs six bytes there.
  ASSERT_EQ(6u, pdev_->blobBSize);
  EXPECT_EQ(0x42, static_cast<std::uint8_t*>(pdev_->blobB)[5]);
  struct Case {
    std::uint32_t n;
    std::size_t have;
    int answer;
    std::uint32_t sizeAfter;
  };
  // Each case starts from the block the one before it left, so the order matters. The refusals
  // keep the first 6 bytes. For 0xFFFFFFFF, adding the 4 length bytes in 32 bits would give 3,
  // which the 20 bytes received would seem to satisfy.
  const Case cases[] = {
      {10, 9, -4, 6},            // the block's bytes were not all received
      {0xFFFFFFFF, 16, -4, 6},   // a length that would wrap the check
      {0xFFFD, 0xFFFD, -4, 6},   // above the longest block
      {0xFFFC, 0xFFFC, 1, 0xFFFC},
      {8, 8, 1, 8},
      {2, 2, -1, 0},             // drops the stored block
      {5, 5, 1, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer, Escape(kEscExtDataBlock, block(c.n, c.have))) << c.n;
    EXPECT_EQ(c.sizeAfter, pdev_->blobBSize) << c.n;
    // Size and pointer must change together: no pointer is left when the size is 0, and none is
    // missing otherwise.
    EXPECT_EQ(c.sizeAfter != 0, pdev_->blobB != nullptr) << c.n;
  }
  // Three bytes do not even hold the length field.
  EXPECT_EQ(-4, Escape(kEscExtDataBlock, Bytes(3, 0)));
}

// --- JPEG pass-through --------------------------------------------------------------------------

TEST_F(ExtEscapeTest, PassThroughIsOffUntilSwitchedOn) {
  const Bytes jpeg = FakeJpeg(150);
  EXPECT_EQ(0, Piece({.imageLength = 150}, jpeg, 0, 150));
  ASSERT_EQ(1, Control(1));
  // The account mode withholds pass-through although the escapes are now on. The answer is the
  // same 0 as for switched off.
  ddtest::SetSetting(pdev_, fid::kAccountMode, 1);
  EXPECT_EQ(0, Piece({.imageLength = 150}, jpeg, 0, 150));
  // Neither refusal opened a sequence.
  EXPECT_EQ(0, pdev_->extState.passSeqId);
}

// A sequence is opened by a piece with id 0 at offset 0 and closes by itself once the announced
// length has been received. In between, each piece must begin exactly where the last one ended.
TEST_F(ExtEscapeTest, PiecesOfASequenceAnswerItsIdAndMakeOneImage) {
  ASSERT_EQ(1, Control(1));
  ASSERT_TRUE(StartDoc());
  const Bytes jpeg = FakeJpeg(150);
  const PieceSpec first{.imageLength = 150};
  EXPECT_EQ(1, Piece(first, jpeg, 0, 100));
  EXPECT_EQ(1, pdev_->extState.passSeqId);
  // 100 bytes have arrived, so a piece at offset 90 does not fit. The sequence survives, and the
  // correct piece is then accepted.
  EXPECT_EQ(-4, Piece({.imageLength = 150, .sequenceId = 1}, jpeg, 90, 10));  // out of order: kept
  EXPECT_EQ(1, Piece({.imageLength = 150, .sequenceId = 1}, jpeg, 100, 50));
  EXPECT_EQ(0, pdev_->extState.passSeqId);  // closed
  EXPECT_EQ(2, Piece(first, jpeg, 0, 150));  // the next sequence, whole
  // Three components settle the page as colour.
  EXPECT_EQ(kPageColourColour, pdev_->job.pageColourState);
  const tarnpxl::Job job = Finish();
  const auto reads = All(job, "ReadImage");
  ASSERT_EQ(2u, reads.size());
  // Both images carry all 150 bytes in a single ReadImage, whether they came in two pieces or in
  // one.
  for (const tarnpxl::Operator* read : reads) EXPECT_EQ(jpeg, read->data);
  EXPECT_EQ(2u, All(job, "EndImage").size());
  ExpectWholeImages(job);
  const auto spaces = All(job, "SetColorSpace");
  ASSERT_FALSE(spaces.empty());
  // 6 is the colour space written for three components; a gray image gets 1.
  EXPECT_EQ(6, spaces.back()->Find("ColorSpace")->value.Int());
}

TEST_F(ExtEscapeTest, SequenceIdsWrapToOne) {
  ASSERT_EQ(1, Control(1));
  ASSERT_TRUE(StartDoc());
  // The next id would go past the maximum. It must become 1 and not 0, because 0 in a piece asks
  // for a new sequence.
  pdev_->extState.passSeqCounter = kPassSeqMax;
  const Bytes jpeg = FakeJpeg(40);
  EXPECT_EQ(1, Piece({.imageLength = 40}, jpeg, 0, 40));
  Finish();
}

// A sequence cut short still ends its image with the announced length.
TEST_F(ExtEscapeTest, ASequenceCutShortIsEndedWithItsAnnouncedLength) {
  // The ways in which a sequence ends early: the page ends, a piece carries an unknown id, a piece
  // with id 0 starts past offset 0, or a new sequence begins.
  enum class Cut { kPageEnd, kOtherId, kIdZeroElsewhere, kNewSequence };
  for (Cut cut : {Cut::kPageEnd, Cut::kOtherId, Cut::kIdZeroElsewhere, Cut::kNewSequence}) {
    SCOPED_TRACE(static_cast<int>(cut));
    ASSERT_EQ(1, Control(1));
    ASSERT_TRUE(StartDoc());
    const Bytes jpeg = FakeJpeg(150);
    // The id is taken from the answer because the loop runs several jobs in one test, and the
    // counter need not start at 1 in each.
    const int id = Piece({.imageLength = 150}, jpeg, 0, 100);
    ASSERT_GT(id, 0);
    // An unknown id is refused and also cancels the open sequence, unlike a wrong offset under the
    // right id, which leaves it open.
    if (cut == Cut::kOtherId) { EXPECT_EQ(-4, Piece({.imageLength = 150, .sequenceId = 77}, jpeg, 100, 50)); }
    if (cut == Cut::kIdZeroElsewhere) { EXPECT_EQ(-4, Piece({.imageLength = 150}, jpeg, 100, 50)); }
    // Offset 0 with id 0 is a valid start, so the old image is finished first and the new one gets
    // the next id.
    if (cut == Cut::kNewSequence) { EXPECT_EQ(id + 1, Piece({.imageLength = 150}, jpeg, 0, 150)); }
    if (cut != Cut::kPageEnd && cut != Cut::kNewSequence) {
      // The cancelled sequence takes no more pieces.
      EXPECT_EQ(-4, Piece({.imageLength = 150, .sequenceId = static_cast<std::uint16_t>(id)}, jpeg, 100, 50));
    }
    const tarnpxl::Job job = Finish();
    const auto reads = All(job, "ReadImage");
    ASSERT_FALSE(reads.empty());
    // The rest: a comment segment of zeros (its length, 46, counts itself)
    // and the end of the image, which a decoder reads to its end.
    Bytes expected(jpeg.begin(), jpeg.begin() + 100);
    // 50 of the 150 bytes are missing: 2 for the comment marker, 46 for the segment and 2 for the
    // end of the image.
    expected.insert(expected.end(), {0xFF, 0xFE, 0x00, 46});
    // 104 bytes are there by now, so this adds the 44 zeros which, with the 2 length bytes, make
    // up the 46.
    expected.resize(148, 0x00);
    expected.insert(expected.end(), {0xFF, 0xD9});
    // The image cut short is the first one in the job, also when a new sequence followed it.
    EXPECT_EQ(expected, reads[0]->data);
    EXPECT_EQ(reads.size(), All(job, "EndImage").size());
    ExpectWholeImages(job);
  }
}

// What a JPEG decoder makes of an image cut short: the whole image, its
// missing part filled in.
TEST_F(ExtEscapeTest, AJpegCutShortStillDecodesWhole) {
  ASSERT_EQ(1, Control(1));
  ASSERT_TRUE(StartDoc());
  const Bytes jpeg = Compress(Pattern(64, 48, 3, true), 90);
  const PieceSpec spec{.imageLength = static_cast<std::uint32_t>(jpeg.size()), .width = 64, .height = 48};
  // Half the file is enough for the headers and part of the scan, so the decoder has a real image
  // to complete.
  ASSERT_EQ(1, Piece(spec, jpeg, 0, static_cast<std::uint32_t>(jpeg.size() / 2)));
  const tarnpxl::Job job = Finish();
  const auto reads = All(job, "ReadImage");
  ASSERT_EQ(1u, reads.size());
  // The length was announced to the printer before the data came, so the filler must make up
  // exactly the missing bytes.
  ASSERT_EQ(jpeg.size(), reads[0]->data.size());
  const Image sent = Decompress(reads[0]->data);
  EXPECT_EQ(64, sent.width);
  EXPECT_EQ(48, sent.height);
  // A full set of pixels shows that the decoder reached the last row instead of giving up where
  // the data stops.
  EXPECT_EQ(64u * 48u * 3u, sent.pixels.size());
}

TEST_F(ExtEscapeTest, ExcessBytesAreRefusedBeforeWriting) {
  ASSERT_EQ(1, Control(1));
  ASSERT_TRUE(StartDoc());
  const Bytes jpeg = FakeJpeg(200);
  // 200 bytes are offered for an image of 150. Nothing may be opened or written.
  EXPECT_EQ(-4, Piece({.imageLength = 150}, jpeg, 0, 200));  // a first piece beyond its image
  EXPECT_EQ(0, pdev_->extState.passSeqId);
  const int id = Piece({.imageLength = 150}, jpeg, 0, 100);
  // The refused piece has used up no id, so this sequence is still number 1.
  ASSERT_EQ(1, id);
  const PieceSpec next{.imageLength = 150, .sequenceId = 1};
  // 100 + 60 = 160 is beyond the 150 announced. The piece is refused as a whole and not cut to
  // fit, so the sender can repeat it with the right length.
  EXPECT_EQ(-4, Piece(next, jpeg, 100, 60));  // 10 bytes too many: nothing written, still open
  EXPECT_EQ(1, pdev_->extState.passSeqId);
  EXPECT_EQ(1, Piece(next, jpeg, 100, 50));
  const tarnpxl::Job job = Finish();
  const auto reads = All(job, "ReadImage");
  ASSERT_EQ(1u, reads.size());
  EXPECT_EQ(Bytes(jpeg.begin(), jpeg.begin() + 150), reads[0]->data);
  ExpectWholeImages(job);
}

// Pieces that cannot be placed are refused before any image operator.
TEST_F(ExtEscapeTest, BadPiecesAreRefusedBeforeTheImageBegins) {
  const Bytes jpeg = FakeJpeg(64);
  const PieceSpec spec{.imageLength = 64};
  // One way of damaging a correct block and the answer expected for it. `spoil` is a plain
  // function pointer, so the lambdas can capture nothing and work from the constants and the block
  // alone.
  struct Case {
    const char* what;
    void (*spoil)(Bytes&);
    int answer;
  };
  // Offsets inside the block count from its start, those in the descriptor too. A block that
  // contradicts its own sizes gets -4, and one whose contents are merely unsuitable gets 0, -1 or
  // kExtNotHandled. Counted from kDataAt, byte 3 is the frame marker, 6 the sample precision, 7 to
  // 10 rows and columns, and 11 the component count.
  const Case cases[] = {
      {"total size beyond the input", [](Bytes& b) { PutU32(b, 0, static_cast<std::uint32_t>(b.size() + 1)); }, -4},
      {"total size below the header", [](Bytes& b) { PutU32(b, 0, 39); }, -4},
      {"descriptor crossing the end", [](Bytes& b) { PutU32(b, 8, static_cast<std::uint32_t>(b.size() - 8)); }, -4},
      {"bitmap header crossing the end",
       [](Bytes& b) { PutU32(b, kDescAt + 24, static_cast<std::uint32_t>(b.size() - 20)); }, -4},
      {"clip crossing the end", [](Bytes& b) { PutU32(b, 36, static_cast<std::uint32_t>(b.size() - 4)); }, -4},
      {"data beyond the block", [](Bytes& b) { PutU32(b, kDescAt + 20, kDataAt + 1); }, -4},
      {"data offset that would wrap", [](Bytes& b) { PutU32(b, kDescAt + 20, 0xFFFFFF00); }, -4},
      {"piece length that would wrap", [](Bytes& b) { PutU32(b, 20, 0xFFFFFFF0); }, -4},
      {"no data offset", [](Bytes& b) { PutU32(b, kDescAt + 20, 0); }, -4},
      {"no descriptor", [](Bytes& b) { PutU32(b, 8, 0); }, 0},
      {"descriptor beyond the block", [](Bytes& b) { PutU32(b, 8, 0x7FFFFFFF); }, 0},
      {"another raster operation", [](Bytes& b) { PutU32(b, kDescAt + 28, 0x660046); }, 0},
      {"source not at the origin", [](Bytes& b) { PutU16(b, kDescAt + 12, 1); }, kExtNotHandled},
      {"no bitmap header", [](Bytes& b) { PutU32(b, kDescAt + 24, 0); }, kExtNotHandled},
      {"bitmap of another size", [](Bytes& b) { PutU32(b, kBitmapAt + 4, 9); }, kExtNotHandled},
      {"rotation of 45 degrees", [](Bytes& b) { PutU16(b, 26, 45); }, kExtNotHandled},
      {"compression other than JPEG", [](Bytes& b) { PutU32(b, kBitmapAt + 16, 3); }, -1},
      {"JPEG without a frame header", [](Bytes& b) { b[kDataAt + 3] = 0xD9; }, -1},
      // Frames a job has no words for: the application draws those itself.
      {"CMYK frame", [](Bytes& b) { b[kDataAt + 11] = 4; }, kExtNotHandled},
      {"two-component frame", [](Bytes& b) { b[kDataAt + 11] = 2; }, kExtNotHandled},
      {"frame 0 rows high", [](Bytes& b) { b[kDataAt + 7] = b[kDataAt + 8] = 0; }, kExtNotHandled},
      {"frame 0 columns wide", [](Bytes& b) { b[kDataAt + 9] = b[kDataAt + 10] = 0; }, kExtNotHandled},
      {"12-bit samples", [](Bytes& b) { b[kDataAt + 6] = 12; }, kExtNotHandled},
      // Codings a printer does not decode.
      {"lossless frame", [](Bytes& b) { b[kDataAt + 3] = 0xC3; }, kExtNotHandled},
      {"hierarchical frame", [](Bytes& b) { b[kDataAt + 3] = 0xC5; }, kExtNotHandled},
      {"arithmetic-coded frame", [](Bytes& b) { b[kDataAt + 3] = 0xC9; }, kExtNotHandled},
      {"arithmetic-coded progressive frame", [](Bytes& b) { b[kDataAt + 3] = 0xCA; }, kExtNotHandled},
      {"arithmetic-coded lossless frame", [](Bytes& b) { b[kDataAt + 3] = 0xCB; }, kExtNotHandled},
  };
  // Each case runs a job of its own to its end, so an image operator found in it can only come
  // from that case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(1, Control(1));
    ASSERT_TRUE(StartDoc());
    // Built anew for each case, so the damage of one does not carry over to the next.
    Bytes block = Block(spec, jpeg.data(), 64);
    c.spoil(block);
    EXPECT_EQ(c.answer, Escape(kEscExtPassThrough, block));
    EXPECT_EQ(0, pdev_->extState.passSeqId);
    // Checked before the page ends, since ending the page would also close an image left open by
    // mistake.
    EXPECT_EQ(0u, pdev_->extState.passImageOpen);
    const tarnpxl::Job job = Finish();
    EXPECT_TRUE(All(job, "BeginImage").empty());
    EXPECT_TRUE(All(job, "ReadImage").empty());
  }
}

// A CMYK JPEG (libjpeg's own) is refused as one the driver does not place:
// nothing of it reaches the page, no sequence is left open, and the next
// image is placed as usual.
TEST_F(ExtEscapeTest, ACmykJpegIsLeftToTheApplication) {
  ASSERT_EQ(1, Control(1));
  ASSERT_TRUE(StartDoc());
  // Four components make SpaceOf choose a four-colour space, so the frame header is one written by
  // libjpeg and not put together by hand.
  const Bytes cmyk = Compress(Pattern(32, 24, 4, false), 90);
  const PieceSpec spec{.imageLength = static_cast<std::uint32_t>(cmyk.size()), .width = 32, .height = 24};
  EXPECT_EQ(kExtNotHandled, Piece(spec, cmyk, 0, static_cast<std::uint32_t>(cmyk.size())));
  EXPECT_EQ(0, pdev_->extState.passSeqId);
  EXPECT_EQ(0u, pdev_->extState.passImageOpen);
  const Bytes rgb = Compress(Pattern(32, 24, 3, false), 90);
  const PieceSpec next{.imageLength = static_cast<std::uint32_t>(rgb.size()), .width = 32, .height = 24};
  // The answer 1 also shows that the refused image took no sequence id.
  EXPECT_EQ(1, Piece(next, rgb, 0, static_cast<std::uint32_t>(rgb.size())));
  const tarnpxl::Job job = Finish();
  const auto reads = All(job, "ReadImage");
  ASSERT_EQ(1u, reads.size());
  EXPECT_EQ(rgb, reads[0]->data);
  ExpectWholeImages(job);
}

// The application's JPEG arrives in the job byte for byte and decodes to the same pixels.
TEST_F(ExtEscapeTest, JpegImagesArriveByteForByte) {
  struct Case {
    const char* what;
    Image image;
    int quality;
    std::vector<std::uint32_t> pieces;  // lengths; the last takes the rest
    std::int16_t rotation;
    bool clip;
    int colourSpace;
    std::int32_t pageColour;
  };
  // Gray leaves the page colour unset and uses colour space 1; colour settles the page and uses 6.
  // Between them the cases also cover rotations of 0, 90 and 180 degrees, and images with and
  // without a clip.
  const Case cases[] = {
      {"gray in pieces", Pattern(40, 24, 1, false), 90, {100, 50, 50}, 0, false, 1, kPageColourUnset},
      {"colour in pieces", Pattern(40, 24, 3, false), 90, {300, 50, 50}, 90, true, 6, kPageColourColour},
      {"colour, one piece over 70,000 bytes", Pattern(200, 200, 3, true), 100, {}, 180, false, 6, kPageColourColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes jpeg = Compress(c.image, c.quality);
    // More than a 16-bit length can hold, so a length narrowed anywhere on the way would show. The
    // check makes sure that the noise really produced such a file.
    if (c.pieces.empty()) { ASSERT_GT(jpeg.size(), 70000u); }
    ASSERT_EQ(1, Control(1));
    ASSERT_TRUE(StartDoc());
    // The page's colour is open, as in a job of per-page colour.
    ASSERT_EQ(0, job_EnsurePageStarted(pdev_));
    // Set after the page has started, so the value is the one that the first piece finds.
    pdev_->job.pageColourState = kPageColourUnset;
    ASSERT_EQ(0, job_IsPageColourSettled(pdev_));
    PieceSpec spec{.imageLength = static_cast<std::uint32_t>(jpeg.size()),
                   .rotation = c.rotation,
                   .width = static_cast<std::uint16_t>(c.image.width),
                   .height = static_cast<std::uint16_t>(c.image.height),
                   .clip = c.clip};
    std::uint32_t at = 0;
    int id = 0;
    for (std::size_t i = 0; at < jpeg.size(); ++i) {
      const std::uint32_t rest = static_cast<std::uint32_t>(jpeg.size()) - at;
      // The minimum keeps a piece within the data if libjpeg makes a file shorter than the listed
      // lengths add up to.
      const std::uint32_t length = i < c.pieces.size() ? std::min(c.pieces[i], rest) : rest;
      const int answer = Piece(spec, jpeg, at, length);
      // The first answer becomes the id of the sequence; each later piece must be answered with
      // the same number.
      if (i == 0) id = answer;
      ASSERT_GT(id, 0);
      ASSERT_EQ(id, answer) << "piece at " << at;
      // The first piece went out with id 0 to open the sequence, and from here on the pieces name
      // it.
      spec.sequenceId = static_cast<std::uint16_t>(id);
      at += length;
    }
    // Read before Finish, while the value still belongs to the page that holds the image.
    EXPECT_EQ(c.pageColour, pdev_->job.pageColourState);
    const tarnpxl::Job job = Finish();
    const auto reads = All(job, "ReadImage");
    ASSERT_EQ(1u, reads.size());
    EXPECT_EQ(jpeg, reads[0]->data);
    // 2 marks the data as JPEG, so the printer decodes it itself.
    EXPECT_EQ(2, reads[0]->Find("CompressMode")->value.Int());
    const auto begins = All(job, "BeginImage");
    ASSERT_EQ(1u, begins.size());
    EXPECT_EQ(c.image.width, begins[0]->Find("SourceWidth")->value.Int());
    EXPECT_EQ(c.image.height, begins[0]->Find("SourceHeight")->value.Int());
    // The last colour space set is the one in force for the image; earlier ones may belong to the
    // start of the page.
    EXPECT_EQ(c.colourSpace, All(job, "SetColorSpace").back()->Find("ColorSpace")->value.Int());
    // The piece's clip, or the printable area of the sample's A4 page at 600 dpi, and one.
    const auto clips = All(job, "SetClipRectangle");
    ASSERT_FALSE(clips.empty());
    // The last clip in the job applies to the image. Its values are left, top, right and bottom.
    const tarnpxl::Value& box = clips.back()->Find("BoundingBox")->value;
    EXPECT_EQ(c.clip ? 10 : 0, box.Int(0));
    EXPECT_EQ(c.clip ? 20 : 0, box.Int(1));
    EXPECT_EQ(c.clip ? 300 : 4763, box.Int(2));
    EXPECT_EQ(c.clip ? 400 : 6818, box.Int(3));
    ExpectWholeImages(job);
    // The page is turned for the image and back after it.
    if (c.rotation != 0) {
      std::vector<std::int64_t> angles;
      for (const tarnpxl::Operator* op : All(job, "SetPageRotation")) angles.push_back(op->Find("PageAngle")->value.Int());
      ASSERT_GE(angles.size(), 2u);
      // The two angles add up to a full turn, so the page ends as it began: 270 and then 90 for a
      // rotation of 90, and 180 twice for 180.
      EXPECT_EQ(360 - c.rotation, angles[angles.size() - 2]);
      EXPECT_EQ(c.rotation, angles.back());
    }
    // The comparison is with the decoded original and not with c.image, because JPEG is lossy and
    // the pixels differ from the pattern even without the driver.
    const Image original = Decompress(jpeg), sent = Decompress(reads[0]->data);
    EXPECT_EQ(c.image.width, sent.width);
    EXPECT_EQ(c.image.components, sent.components);
    EXPECT_EQ(original.pixels, sent.pixels);
  }
}

}  // namespace

namespace {

// --- fuzz seeds -------------------------------------------------------------------------------------

// The seeds of the payload fuzz targets (testdata/ext_payload), made here
// when TARN_EXT_PAYLOAD_SEEDS names the folder to write them to, and checked
// to be accepted by the readers.
TEST(PayloadSeeds, AreAcceptedByTheReaders) {
  // The stored seeds are read from the source tree, also when new ones are written elsewhere.
  // Fresh seeds are checked here only if the variable names this same folder.
  const std::string dir = std::string(TARN_SOURCE_DIR) + "/testdata/ext_payload";
  const Bytes fake = FakeJpeg(64);
  // With a clip, so the stored piece leads the reader through the optional part of the block as
  // well.
  const Bytes piece = Block({.imageLength = 64, .clip = true}, fake.data(), 64);
  const Bytes jpeg = Compress(Pattern(8, 8, 1, false), 75);
  const Bytes real = Block({.imageLength = static_cast<std::uint32_t>(jpeg.size())}, jpeg.data(),
                           static_cast<std::uint32_t>(jpeg.size()));
  // Four bytes of length and eight of data; the length is then written over the first four fill
  // bytes.
  Bytes data(4 + 8, 0x5A);
  PutU32(data, 0, 8);
  // A JPEG made by another libjpeg may differ in its bytes: that seed is
  // only read back.
  const struct {
    const char* name;
    const Bytes* bytes;
    bool exact;
  } seeds[] = {{"pass_through/piece.bin", &piece, true},
               {"pass_through/jpeg.bin", &real, false},
               {"data_block/block.bin", &data, true}};
  if (const char* out = std::getenv("TARN_EXT_PAYLOAD_SEEDS")) {
    for (const auto& seed : seeds) {
      // fopen creates no folders, so pass_through and data_block must already exist under the
      // named one.
      std::FILE* f = std::fopen((std::string(out) + "/" + seed.name).c_str(), "wb");
      ASSERT_NE(nullptr, f) << seed.name;
      std::fwrite(seed.bytes->data(), 1, seed.bytes->size(), f);
      std::fclose(f);
    }
  }
  for (const auto& seed : seeds) {
    SCOPED_TRACE(seed.name);
    std::FILE* f = std::fopen((dir + "/" + seed.name).c_str(), "rb");
    ASSERT_NE(nullptr, f);
    // A seed may have at most 200,000 bytes; a longer file would be cut there without notice.
    Bytes stored(200000);
    // The vector is shrunk to what was really read, so the comparison and the readers see the
    // file's true length.
    stored.resize(std::fread(stored.data(), 1, stored.size(), f));
    std::fclose(f);
    if (seed.exact) {
      EXPECT_EQ(*seed.bytes, stored);
    }
    PassThroughPiece p{};
    std::uint32_t length = 0;
    const std::uint8_t* bytes = nullptr;
    // The address of the seed's bytes decides which reader it belongs to; only the data block goes
    // to ext_ParseDataBlock.
    EXPECT_EQ(kPayloadOk, seed.bytes == &data ? ext_ParseDataBlock(stored.data(), stored.size(), &length, &bytes)
                                              : ext_ParsePassThrough(stored.data(), stored.size(), &p));
  }
  PassThroughPiece p{};
  // The blocks built in memory are checked as well, since the stored JPEG seed need not be equal
  // to them.
  ASSERT_EQ(kPayloadOk, ext_ParsePassThrough(real.data(), real.size(), &p));
  std::uint32_t components = 0;
  EXPECT_EQ(0, job_JpegComponents(p.data, p.pieceLength, &components));
  // One component, as the gray pattern was given to libjpeg.
  EXPECT_EQ(1u, components);
  ASSERT_EQ(kPayloadOk, ext_ParsePassThrough(piece.data(), piece.size(), &p));
  EXPECT_TRUE(p.hasClip);
  std::uint32_t length = 0;
  const std::uint8_t* bytes = nullptr;
  EXPECT_EQ(kPayloadOk, ext_ParseDataBlock(data.data(), data.size(), &length, &bytes));
  EXPECT_EQ(8u, length);
}

// The marker walk: where it finds the component count and where it stops.
TEST(JpegComponents, WalksTheMarkersToTheFrameHeader) {
  struct Case {
    const char* what;
    Bytes data;
    int result;
    std::uint32_t components;
  };
  // 0 means a frame was found, 1 that the markers ended without one, and -1 that the data is
  // damaged. A segment's length counts its own two bytes: in "segment skipped" 4 covers the length
  // and two data bytes, after which 0xFF 0xC1 follows. Restart markers have no length, and 0xC4
  // lies among the frame codes without being a frame.
  const Case cases[] = {
      {"frame header first", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x08, 8, 0, 8, 0, 8, 3}, 0, 3},
      {"progressive frame", {0xFF, 0xD8, 0xFF, 0xC2, 0x00, 0x08, 8, 0, 8, 0, 8, 1}, 0, 1},
      {"segment skipped", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 1, 2, 0xFF, 0xC1, 0x00, 0x08, 8, 0, 8, 0, 8, 4}, 0, 4},
      {"restart and fill bytes", {0xFF, 0xD8, 0xFF, 0xD0, 0xFF, 0xFF, 0xC0, 0x00, 0x08, 8, 0, 8, 0, 8, 3}, 0, 3},
      {"stuffed byte is no marker", {0xFF, 0xD8, 0x12, 0xFF, 0x00, 0xFF, 0xC0, 0x00, 0x08, 8, 0, 8, 0, 8, 1}, 0, 1},
      {"huffman table is no frame", {0xFF, 0xD8, 0xFF, 0xC4, 0x00, 0x02, 0xFF, 0xD9}, 1, 0},
      {"image ends first", {0xFF, 0xD8, 0xFF, 0xD9}, 1, 0},
      {"second start of image", {0xFF, 0xD8, 0xFF, 0xD8}, 1, 0},
      {"no start of image", {0xFF, 0xC0, 0x00, 0x08, 8, 0, 8, 0, 8, 3}, -1, 0},
      {"frame header cut short", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x08, 8, 0, 8, 0, 8}, -1, 0},
      {"frame segment too short", {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x05, 8, 0, 8, 0, 8, 3}, -1, 0},
      {"segment beyond the data", {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xF0, 0, 0}, -1, 0},
      {"segment length below two", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0, 0}, -1, 0},
      {"only the start", {0xFF, 0xD8}, -1, 0},
      {"empty", {}, -1, 0},
  };
  for (const Case& c : cases) {
    // Starts at 0 for each case, so the check below also shows that a failed walk leaves the count
    // alone.
    std::uint32_t components = 0;
    EXPECT_EQ(c.result, job_JpegComponents(c.data.data(), static_cast<std::uint32_t>(c.data.size()), &components))
        << c.what;
    EXPECT_EQ(c.components, components) << c.what;
  }
}

// Whole images as libjpeg writes them (baseline and progressive), and the
// same cut short anywhere: before the scan, inside its data, before the end.
TEST(JpegWhole, NeedsAFrameAScanAndTheEnd) {
  const Bytes baseline = Compress(Pattern(40, 30, 3, true), 85);
  const Bytes progressive = Compress(Pattern(40, 30, 3, true), 85, true);
  // Finds the first start of scan behind the two bytes that open the image, or gives the full size
  // if there is none.
  const auto sos = [](const Bytes& b) {
    for (std::size_t i = 2; i + 1 < b.size(); ++i)
      if (b[i] == 0xFF && b[i + 1] == 0xDA) return i;
    return b.size();
  };
  const std::size_t scan = sos(baseline);
  // Leaves room for the cuts below: scan + 5 must fall inside the scan's header, and the midpoint
  // inside its data.
  ASSERT_LT(scan + 20, baseline.size());
  Bytes trailing = baseline;
  trailing.insert(trailing.end(), {0x00, 0x12});
  // It starts and ends correctly and contains a scan, so only the missing frame can make it fail.
  Bytes scanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0xFF, 0xD9};
  struct Case {
    const char* what;
    Bytes data;
    bool whole;
  };
  const Case cases[] = {
      {"baseline", baseline, true},
      {"bytes after the end", trailing, true},
      {"progressive", progressive, true},
      {"progressive, cut after its first scans",
       Bytes(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(progressive.size() * 2 / 3)), false},
      {"no scan", Bytes(baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>(scan)), false},
      {"no scan, then the end",
       [&] {
         Bytes b(baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>(scan));
         // The end marker alone is not enough: without a scan there is no picture data.
         b.insert(b.end(), {0xFF, 0xD9});
         return b;
       }(),
       false},
      {"scan header cut", Bytes(baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>(scan + 5)), false},
      {"cut inside the scan", Bytes(baseline.begin(), baseline.begin() + static_cast<std::ptrdiff_t>((scan + baseline.size()) / 2)), false},
      {"no end of image", Bytes(baseline.begin(), baseline.end() - 2), false},
      {"a scan before any frame", scanFirst, false},
      {"not a JPEG", Bytes{0x89, 0x50, 0x4E, 0x47}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.whole, job_JpegWhole(c.data.data(), static_cast<std::uint32_t>(c.data.size()))) << c.what;
}

// A sender places an image by its frame's size: the walk reads it from what
// libjpeg wrote.
TEST(JpegFrame, GivesTheSizeLibjpegWrote) {
  // Width and height differ, so swapping them would show. 301 needs both bytes of its field, and
  // neither 301 nor 7 is a multiple of 8, so a size rounded up to whole blocks would show too.
  for (const auto& [width, height, components] : {std::tuple{64, 48, 3}, std::tuple{301, 7, 1}}) {
    const Bytes jpeg = Compress(Pattern(width, height, components, false), 80);
    JpegFrame frame{};
    ASSERT_EQ(0, job_JpegFrame(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()), &frame));
    EXPECT_EQ(width, frame.width);
    EXPECT_EQ(height, frame.height);
    EXPECT_EQ(components, frame.components);
    EXPECT_EQ(8, frame.precision);
    // The frames made here have 8-bit samples and one or three components, the kind a job can
    // describe; the refused frames of the pass-through test fall outside this.
    EXPECT_TRUE(job_JpegFrameDescribable(frame));
  }
}

}  // namespace
