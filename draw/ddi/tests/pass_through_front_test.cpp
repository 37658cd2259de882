// JPEG pass-through as an application uses it: ExtEscape on a device
// context of the sample printer made by the GDI front, the image sent in
// pieces, each piece after the first carrying the id the first one
// answered. The spooled job is decoded with the project's decoder, its
// images decoded too: every image the driver took must decode whole in
// the job, and every one it refused leaves nothing in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "jpeg_encode.h"
#include "tarndraw/ext_escape.h"
#include "tarndraw/ext_payload.h"
#include "tarnplat/tarnspool.h"
#include "tarnpxl/image.h"
#include "tarnpxl/pxldump.h"

namespace {

using JpegBytes = std::vector<std::uint8_t>;

// How a test JPEG is coded.
struct Coding {
  int components = 3;        // 1 gray, 3 RGB, 4 CMYK
  bool progressive = false;
  bool arithmetic = false;
  unsigned restartRows = 0;  // a restart marker every so many MCU rows (0: none)
  bool optimize = false;     // Huffman tables made for the image
  bool scanPerComponent = false;  // sequential, each component in a scan of its own
};

// A `width` x `height` picture of a gradient and a seed's noise, coded by libjpeg.
JpegBytes MakeJpeg(int width, int height, const Coding& coding, unsigned seed = 1) {
  const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(coding.components);
  std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(height));
  for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
    for (std::size_t i = 0; i < stride; ++i)
      pixels[y * stride + i] = static_cast<std::uint8_t>((i * 3 + y * 5 + seed * 17 + ((i * seed) % 7) * 9) & 0xFF);
  tarnpxl::test::JpegCoding how;
  how.quality = 85;
  how.progressive = coding.progressive;
  how.arithmetic = coding.arithmetic;
  how.restartRows = coding.restartRows;
  how.optimize = coding.optimize;
  how.scanPerComponent = coding.scanPerComponent;
  return tarnpxl::test::EncodeJpeg(pixels.data(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                   tarnpxl::test::SpaceOf(coding.components), coding.components, how);
}

// The marker code of the JPEG's frame header (0xC0 baseline, 0xC2
// progressive, 0xC9 arithmetic, ...), 0 when none is found.
std::uint8_t FrameKind(const JpegBytes& jpeg) {
  JpegFrame frame{};
  return job_JpegFrame(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()), &frame) == 0 ? frame.kind : 0;
}

class PassThroughFront : public dditest::DriverHost {
 protected:
  // A document with its first page started and the extension escapes on.
  void Start() {
    dc_ = CreateDc(Devmode());
    ASSERT_NE(dc_, nullptr) << "error " << lastError_;
    DOCINFOW doc{sizeof(DOCINFOW), u"Pass-through", nullptr, nullptr, 0};
    job_ = StartDocW(dc_, &doc);
    ASSERT_GT(job_, 0);
    ASSERT_GT(StartPage(dc_), 0);
    const std::uint8_t on[tarndraw::kExtControlRecordSize] = {tarndraw::kExtControlRecordSize, 0, 0, 0,
                                                               tarndraw::kExtControlOn, 0, 0, 0};
    ASSERT_EQ(tarndraw::kExtOk, ExtEscape(dc_, static_cast<int>(tarndraw::kEscExtControl), sizeof on,
                                          reinterpret_cast<LPCSTR>(on), 0, nullptr));
  }

  // Sends `jpeg` (its announced length: all its bytes) in pieces of
  // `pieceSize`, as an application does: the first piece holds at least
  // the header up to the frame header, and its answer is a refusal (the
  // not-handled answer or any other at or below 0) or else the sequence's
  // id; every later piece must answer the id. The first piece's answer.
  int Place(const JpegBytes& jpeg, int width, int height, int x, int y, std::uint32_t pieceSize) {
    PassThroughImage image;
    image.imageLength = static_cast<std::uint32_t>(jpeg.size());
    image.sourceWidth = image.destWidth = static_cast<std::uint16_t>(width);
    image.sourceHeight = image.destHeight = static_cast<std::uint16_t>(height);
    image.destX = static_cast<std::int16_t>(x);
    image.destY = static_cast<std::int16_t>(y);
    // The shortest start of the data that holds the frame header.
    std::uint32_t header = 2;
    JpegFrame frame{};
    while (header < image.imageLength && job_JpegFrame(jpeg.data(), header, &frame) != 0) ++header;
    int first = 0;
    for (std::uint32_t at = 0; at < image.imageLength;) {
      const std::uint32_t length = std::min(at == 0 ? std::max(pieceSize, header) : pieceSize, image.imageLength - at);
      const JpegBytes block = ext_BuildPassThroughPiece(image, at, jpeg.data() + at, length);
      const int answer = ExtEscape(dc_, static_cast<int>(tarndraw::kEscExtPassThrough), static_cast<int>(block.size()),
                                   reinterpret_cast<LPCSTR>(block.data()), 0, nullptr);
      if (at == 0) {
        first = answer;
        // Refused: the application draws the picture itself.
        if (answer == tarndraw::kExtNotHandled || answer <= 0) return answer;
        image.sequenceId = static_cast<std::uint16_t>(answer);
      } else {
        EXPECT_EQ(first, answer) << "piece at byte " << at;
        if (answer != first) return answer;
      }
      at += length;
    }
    return first;
  }

  // Ends the page and the document; the job decoded (faults fail the test),
  // its images decoded (faults fail the test).
  tarnpxl::Job Finish(tarnpxl::ImageDecode* images) {
    EXPECT_GT(EndPage(dc_), 0);
    EXPECT_GT(EndDoc(dc_), 0);
    tarnpxl::Job job = DecodeSpoolJob(job_);
    *images = tarnpxl::DecodeImages(job.operators, job.streamHeader ? job.streamHeader->offset : 0);
    for (const tarnpxl::Problem& problem : images->problems)
      ADD_FAILURE() << problem.reason << " at offset " << problem.offset;
    return job;
  }

  // The data of each JPEG image of the job, in order.
  static std::vector<JpegBytes> JpegData(const tarnpxl::Job& job) {
    std::vector<JpegBytes> found;
    for (const tarnpxl::Operator& op : job.operators) {
      if (op.name != "ReadImage") continue;
      const tarnpxl::Attribute* mode = op.Find("CompressMode");
      if (mode != nullptr && mode->value.Int() == 2) found.push_back(op.data);
    }
    return found;
  }

  // Sends the first `sent` bytes of `jpeg`, announced whole, in pieces of
  // `pieceSize`; every piece answers the sequence's id.
  void PlaceCut(const JpegBytes& jpeg, int width, int height, std::uint32_t sent, std::uint32_t pieceSize) {
    PassThroughImage image;
    image.imageLength = static_cast<std::uint32_t>(jpeg.size());
    image.sourceWidth = image.destWidth = static_cast<std::uint16_t>(width);
    image.sourceHeight = image.destHeight = static_cast<std::uint16_t>(height);
    image.destX = 600;
    image.destY = 900;
    JpegFrame frame{};
    std::uint32_t header = 2;
    while (header < image.imageLength && job_JpegFrame(jpeg.data(), header, &frame) != 0) ++header;
    for (std::uint32_t at = 0; at < sent;) {
      const std::uint32_t length = std::min(at == 0 ? std::max(pieceSize, header) : pieceSize, sent - at);
      const JpegBytes block = ext_BuildPassThroughPiece(image, at, jpeg.data() + at, length);
      const int answer = ExtEscape(dc_, static_cast<int>(tarndraw::kEscExtPassThrough), static_cast<int>(block.size()),
                                   reinterpret_cast<LPCSTR>(block.data()), 0, nullptr);
      ASSERT_GT(answer, 0) << "piece at byte " << at;
      if (at == 0) image.sequenceId = static_cast<std::uint16_t>(answer);
      ASSERT_EQ(image.sequenceId, answer) << "piece at byte " << at;
      at += length;
    }
  }

  HDC dc_ = nullptr;
  int job_ = 0;
};

// Many more images than any answer code in one job: each first piece
// answers a new id that its later pieces carry, and every image arrives
// whole and decodes (the 251st as the first).
TEST_F(PassThroughFront, ThreeHundredImagesInOneJobDecodeWhole) {
  Start();
  constexpr int kImages = 300, kPerPage = 100, kSide = 24;
  std::vector<JpegBytes> sent;
  std::vector<int> ids;
  for (int i = 0; i < kImages; ++i) {
    if (i != 0 && i % kPerPage == 0) {
      ASSERT_GT(EndPage(dc_), 0);
      ASSERT_GT(StartPage(dc_), 0);
    }
    sent.push_back(MakeJpeg(kSide, kSide, Coding{.components = i % 2 == 0 ? 3 : 1}, static_cast<unsigned>(i)));
    const int n = i % kPerPage;
    // Pieces of a third of the image: three or four escapes each.
    const auto piece = static_cast<std::uint32_t>(sent.back().size() / 3);
    const int id = Place(sent.back(), kSide, kSide, 100 + (n % 10) * 400, 200 + (n / 10) * 400, piece);
    ASSERT_NE(tarndraw::kExtNotHandled, id) << "image " << i + 1 << " left to the application";
    ASSERT_GT(id, 0) << "image " << i + 1 << " refused";
    ids.push_back(id);
  }
  // Ids told apart: each a new one.
  std::vector<int> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
  EXPECT_EQ(kImages, sorted.back() - sorted.front() + 1) << "one id after the other";

  tarnpxl::ImageDecode images;
  const tarnpxl::Job job = Finish(&images);
  EXPECT_EQ(sent, JpegData(job));
  int begun = 0, ended = 0, pages = 0;
  for (const tarnpxl::Operator& op : job.operators) {
    begun += op.name == "BeginImage" ? 1 : 0;
    ended += op.name == "EndImage" ? 1 : 0;
    pages += op.name == "BeginPage" ? 1 : 0;
  }
  EXPECT_EQ(kImages / kPerPage, pages);
  EXPECT_EQ(kImages, ended);
  EXPECT_EQ(begun, ended);
  int decoded = 0;
  for (const tarnpxl::DecodedImage& image : images.images)
    decoded += image.width == kSide && image.height == kSide && image.rows.size() == kSide ? 1 : 0;
  EXPECT_EQ(kImages, decoded);
}

// JPEG kinds through the escape, each in one piece and in small pieces:
// what a printer decodes is taken and arrives as the image, up to its
// end-of-image marker, and decodes whole; what it does not is refused at
// the first piece with nothing written, the application's to draw.
TEST_F(PassThroughFront, EachJpegKindIsPrintedWholeOrRefusedBeforeAnythingIsWritten) {
  const JpegBytes baseline = MakeJpeg(64, 48, Coding{});
  JpegBytes twoAfter = baseline, manyAfter = baseline;
  twoAfter.insert(twoAfter.end(), {0x00, 0x00});
  // More bytes after the end than a piece: some pieces hold nothing of the image.
  for (int i = 0; i < 300; ++i) manyAfter.push_back(static_cast<std::uint8_t>(i));
  struct Case {
    const char* what;
    JpegBytes jpeg;
    std::uint8_t kind;  // its frame header's marker, to be sure libjpeg made what is meant
    bool printed;
    std::size_t imageBytes;  // the image up to its end-of-image marker
  };
  const Case cases[] = {
      {"baseline gray", MakeJpeg(64, 48, Coding{.components = 1}), 0xC0, true, 0},
      {"baseline RGB", baseline, 0xC0, true, 0},
      {"baseline RGB, tables of its own", MakeJpeg(64, 48, Coding{.optimize = true}), 0xC0, true, 0},
      {"progressive RGB", MakeJpeg(64, 48, Coding{.progressive = true}), 0xC2, true, 0},
      {"progressive gray", MakeJpeg(64, 48, Coding{.components = 1, .progressive = true}), 0xC2, true, 0},
      {"restart markers every row", MakeJpeg(64, 48, Coding{.restartRows = 1}), 0xC0, true, 0},
      {"two bytes after the end", twoAfter, 0xC0, true, baseline.size()},
      {"300 bytes after the end", manyAfter, 0xC0, true, baseline.size()},
      {"arithmetic baseline", MakeJpeg(64, 48, Coding{.arithmetic = true}), 0xC9, false, 0},
      {"arithmetic progressive", MakeJpeg(64, 48, Coding{.progressive = true, .arithmetic = true}), 0xCA, false, 0},
      {"arithmetic gray", MakeJpeg(64, 48, Coding{.components = 1, .arithmetic = true}), 0xC9, false, 0},
      {"CMYK", MakeJpeg(64, 48, Coding{.components = 4}), 0xC0, false, 0},
  };
  for (const std::uint32_t pieceSize : {0x10000u, 97u}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(pieceSize));
      ASSERT_EQ(c.kind, FrameKind(c.jpeg));
      Start();
      const int answer = Place(c.jpeg, 64, 48, 300, 300, pieceSize);
      tarnpxl::ImageDecode images;
      const tarnpxl::Job job = Finish(&images);
      const std::vector<JpegBytes> data = JpegData(job);
      if (!c.printed) {
        EXPECT_EQ(tarndraw::kExtNotHandled, answer);
        EXPECT_TRUE(data.empty());
        EXPECT_TRUE(images.images.empty());
        continue;
      }
      EXPECT_GT(answer, 0);
      ASSERT_EQ(1u, data.size());
      ASSERT_EQ(c.jpeg.size(), data[0].size()) << "the announced length is kept";
      if (c.imageBytes == 0) {
        EXPECT_EQ(c.jpeg, data[0]);
      } else {
        // The image up to its end-of-image marker, then a comment or fill
        // bytes and the marker in place of what followed it.
        JpegBytes expected(c.jpeg.begin(), c.jpeg.begin() + static_cast<std::ptrdiff_t>(c.imageBytes) - 2);
        EXPECT_EQ(expected, JpegBytes(data[0].begin(), data[0].begin() + static_cast<std::ptrdiff_t>(expected.size())));
        EXPECT_EQ((JpegBytes{0xFF, 0xD9}), JpegBytes(data[0].end() - 2, data[0].end()));
      }
      ASSERT_EQ(1u, images.images.size());
      EXPECT_EQ(48u, images.images[0].rows.size());
      EXPECT_EQ(64u, images.images[0].width);
    }
  }
}

// Bytes after the end-of-image marker that the application counts in the
// image's length: the image is sent up to the marker, and the rest of the
// announced length is made of comment segments (fill bytes where fewer than
// four are left) and the marker, which a printer's decoder reads to the
// end. A run of fill bytes a kilobyte or more long (as the rest was once
// sent) made GhostPCL print nothing more of the job. The jobs are written
// to $TARN_PASS_THROUGH_JOB_OUT<after>.prn when it is set, to be rendered.
TEST_F(PassThroughFront, BytesAfterTheEndMarkerLeaveAnImageEveryDecoderReads) {
  const JpegBytes image = MakeJpeg(64, 48, Coding{});
  for (const std::uint32_t after : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 1423u, 1424u, 65536u, 65537u, 65539u, 65540u, 200000u}) {
    for (const std::uint32_t pieceSize : {0x10000u, 997u}) {
      SCOPED_TRACE(std::to_string(after) + " bytes after the end, pieces of " + std::to_string(pieceSize));
      JpegBytes jpeg = image;
      for (std::uint32_t i = 0; i < after; ++i) jpeg.push_back(static_cast<std::uint8_t>(i * 7));
      Start();
      EXPECT_GT(Place(jpeg, 64, 48, 300, 300, pieceSize), 0);
      tarnpxl::ImageDecode images;
      const tarnpxl::Job job = Finish(&images);  // a fault of the decoder fails the test
      if (const char* out = std::getenv("TARN_PASS_THROUGH_JOB_OUT"); out && pieceSize == 0x10000u) {
        const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(static_cast<DWORD>(job_));
        std::ofstream(std::string(out) + std::to_string(after) + ".prn", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      }
      const std::vector<JpegBytes> data = JpegData(job);
      ASSERT_EQ(1u, data.size());
      const JpegBytes& sent = data[0];
      ASSERT_EQ(jpeg.size(), sent.size()) << "the announced length is kept";
      // The image up to its marker, then what stands for the rest.
      const std::size_t body = image.size() - 2;
      ASSERT_EQ(JpegBytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(body)),
                JpegBytes(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(body)));
      std::size_t at = body;
      std::size_t fill = 0;
      while (at < sent.size() && sent[at] == 0xFF && at + 1 < sent.size() && sent[at + 1] == 0xFF) {
        ++fill;
        ++at;
      }
      EXPECT_LT(fill, 4u) << "fill bytes only where no comment fits";
      while (at + 4 <= sent.size() && sent[at] == 0xFF && sent[at + 1] == 0xFE) {
        const std::size_t counted = static_cast<std::size_t>(sent[at + 2]) << 8 | sent[at + 3];
        ASSERT_GE(counted, 2u);
        at += 2 + counted;
      }
      EXPECT_EQ(sent.size() - 2, at) << "comments end at the marker";
      EXPECT_EQ((JpegBytes{0xFF, 0xD9}), JpegBytes(sent.end() - 2, sent.end()));
      ASSERT_EQ(1u, images.images.size());
      EXPECT_EQ(48u, images.images[0].rows.size());
    }
  }
}

// Where a JPEG's markers lie: the offset of each marker's 0xFF, in order,
// those in its coded data included.
std::vector<std::uint32_t> MarkerOffsets(const JpegBytes& jpeg) {
  std::vector<std::uint32_t> found;
  for (std::uint32_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] != 0x00 && jpeg[i + 1] != 0xFF) found.push_back(i);
  return found;
}

// An application stops sending a pass-through image part way and goes on:
// ends the page, draws text or shapes, starts another image or ends the
// document. Whatever comes next, the open image is ended first (made up to
// its announced length, then EndImage), so that the job decodes clean with
// every page, the image decodes, and what was drawn after it follows the
// image instead of landing in its data. An image cut before its coded data
// starts has no picture and no decoder could end its header: it is left out
// whole, and the page keeps the rest. Cuts at every part of the image:
// inside each header segment, at the scan's start and middle, before, in
// and after the end-of-image marker. The jobs are written to
// $TARN_PASS_THROUGH_CUT_OUT<cut>-<next>.prn when it is set, to be rendered.
TEST_F(PassThroughFront, AnImageCutShortIsEndedBeforeWhateverTheApplicationDoesNext) {
  JpegBytes jpeg = MakeJpeg(240, 160, Coding{});
  const std::uint32_t whole = static_cast<std::uint32_t>(jpeg.size());
  JpegBytes trailing = jpeg;  // bytes after the end marker, announced and never sent
  trailing.insert(trailing.end(), 40, 0x11);
  std::vector<std::pair<const JpegBytes*, std::uint32_t>> cuts;
  for (const std::uint32_t marker : MarkerOffsets(jpeg)) {
    if (marker == 0) continue;
    // In the segment or data before the marker, on its 0xFF and on its code.
    for (const std::uint32_t at : {marker - 1, marker, marker + 1, marker + 3})
      if (at < whole) cuts.emplace_back(&jpeg, at);
  }
  for (const std::uint32_t at : {whole / 2, whole - 2, whole - 1}) cuts.emplace_back(&jpeg, at);
  for (const std::uint32_t at : {whole, whole + 1, whole + 39}) cuts.emplace_back(&trailing, at);
  enum class Next { kPageEnd, kText, kShapes, kAnotherImage, kDocumentEnd };
  const std::pair<Next, const char*> nexts[] = {{Next::kPageEnd, "page end"},
                                                {Next::kText, "text"},
                                                {Next::kShapes, "shapes"},
                                                {Next::kAnotherImage, "another image"},
                                                {Next::kDocumentEnd, "document end"}};
  const JpegBytes second = MakeJpeg(32, 24, Coding{.components = 1});
  for (const auto& [image, cut] : cuts) {
    // The frame header must be in the first piece: shorter cuts are refused at once.
    JpegFrame frame{};
    if (job_JpegFrame(image->data(), cut, &frame) != 0) continue;
    for (const auto& [next, name] : nexts) {
      SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(image->size()) + " bytes, then " +
                   name);
      Start();
      PlaceCut(*image, 240, 160, cut, 700);
      switch (next) {
        case Next::kText: {
          SelectObject(dc_, Keep(dditest::Font(u"DejaVu Sans", 100)));
          const std::u16string text = u"After the image";
          ASSERT_TRUE(ExtTextOutW(dc_, 300, 300, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr));
          break;
        }
        case Next::kShapes:
          SelectObject(dc_, Keep(CreateSolidBrush(RGB(0, 0, 200))));
          ASSERT_TRUE(Rectangle(dc_, 300, 300, 1500, 700));
          ASSERT_TRUE(Ellipse(dc_, 1600, 300, 2400, 700));
          break;
        case Next::kAnotherImage:
          ASSERT_GT(Place(second, 32, 24, 300, 300, 0x10000), 0);
          break;
        default:
          break;
      }
      if (next != Next::kDocumentEnd) {
        ASSERT_GT(EndPage(dc_), 0);
        // A second page that keeps its own content.
        ASSERT_GT(StartPage(dc_), 0);
        ASSERT_TRUE(Rectangle(dc_, 300, 300, 900, 900));
      }
      tarnpxl::ImageDecode images;
      const tarnpxl::Job job = Finish(&images);
      if (const char* out = std::getenv("TARN_PASS_THROUGH_CUT_OUT")) {
        const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(static_cast<DWORD>(job_));
        std::ofstream(std::string(out) + std::to_string(cut) + "-" + std::to_string(static_cast<int>(next)) + ".prn",
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      }
      // The operators in order: the cut image's data block is whole and
      // ended before anything else.
      std::vector<std::string> names;
      for (const tarnpxl::Operator& op : job.operators) names.push_back(op.name);
      const std::size_t pages = static_cast<std::size_t>(std::count(names.begin(), names.end(), "BeginPage"));
      EXPECT_EQ(next == Next::kDocumentEnd ? 1u : 2u, pages);
      EXPECT_EQ(pages, static_cast<std::size_t>(std::count(names.begin(), names.end(), "EndPage")));
      const std::vector<JpegBytes> data = JpegData(job);
      if (cut < job_JpegCodedDataStart(image->data(), whole)) {
        EXPECT_EQ(next == Next::kAnotherImage ? std::vector<JpegBytes>{second} : std::vector<JpegBytes>{}, data);
        continue;
      }
      const auto begin = std::find(names.begin(), names.end(), "BeginImage");
      ASSERT_NE(names.end(), begin);
      ASSERT_LT(begin + 2, names.end());
      EXPECT_EQ("ReadImage", *(begin + 1));
      EXPECT_EQ("EndImage", *(begin + 2));
      ASSERT_FALSE(data.empty());
      EXPECT_EQ(image->size(), data[0].size()) << "the announced length is kept";
      const std::uint32_t imageBytes = std::min<std::uint32_t>(cut, whole - 2);
      EXPECT_EQ(JpegBytes(image->begin(), image->begin() + imageBytes - (cut == whole - 1 ? 1 : 0)),
                JpegBytes(data[0].begin(), data[0].begin() + imageBytes - (cut == whole - 1 ? 1 : 0)))
          << "what was sent is kept";
      EXPECT_EQ((JpegBytes{0xFF, 0xD9}), JpegBytes(data[0].end() - 2, data[0].end()));
      const auto after = [&](const char* op) { return std::find(begin + 3, names.end(), op) != names.end(); };
      switch (next) {
        case Next::kText: EXPECT_TRUE(after("Text") || after("TextPath")); break;
        case Next::kShapes: EXPECT_TRUE(after("Rectangle") && after("Ellipse")); break;
        case Next::kAnotherImage:
          ASSERT_EQ(2u, images.images.size());
          EXPECT_EQ(second, data.back());
          break;
        default: break;
      }
      ASSERT_FALSE(images.images.empty());
      EXPECT_EQ(160u, images.images[0].rows.size());
    }
  }
}

}  // namespace

namespace {

// A run of `count` fill bytes (0xFF) before the marker at `at`.
JpegBytes WithFill(const JpegBytes& jpeg, std::uint32_t at, std::uint32_t count) {
  JpegBytes filled(jpeg.begin(), jpeg.begin() + at);
  filled.insert(filled.end(), count, 0xFF);
  filled.insert(filled.end(), jpeg.begin() + at, jpeg.end());
  return filled;
}

// JPEGs with a run of fill bytes before each kind of marker (header
// segments, the scans of a progressive image, restart markers, the end),
// sent through the escape in one piece and in pieces that cut the runs: the
// driver drops the fill bytes, so the image it writes is the JPEG as if it
// had none, made up to its announced length before its end marker, and it
// decodes whole. GhostPCL printed no page of a job that carried such a run.
TEST_F(PassThroughFront, FillBytesBeforeAnyMarkerAreDroppedAndTheImageDecodes) {
  const JpegBytes kinds[] = {MakeJpeg(240, 160, Coding{}), MakeJpeg(240, 160, Coding{.restartRows = 4}),
                             MakeJpeg(240, 160, Coding{.components = 1, .progressive = true})};
  for (const JpegBytes& jpeg : kinds) {
    std::vector<std::uint8_t> done;  // one case per kind of marker
    for (const std::uint32_t marker : MarkerOffsets(jpeg)) {
      const std::uint8_t kind = jpeg[marker + 1];
      if (marker == 0 || std::find(done.begin(), done.end(), kind) != done.end()) continue;
      done.push_back(kind);
      for (const std::uint32_t count : {1u, 2u, 3u, 4u, 1009u, 5000u}) {
        for (const std::uint32_t pieceSize : {0x10000u, 997u}) {
          SCOPED_TRACE(std::to_string(count) + " fill bytes before marker 0x" + std::to_string(kind) + " at " +
                       std::to_string(marker) + ", pieces of " + std::to_string(pieceSize));
          const JpegBytes filled = WithFill(jpeg, marker, count);
          Start();
          ASSERT_GT(Place(filled, 240, 160, 300, 300, pieceSize), 0);
          tarnpxl::ImageDecode images;
          const tarnpxl::Job job = Finish(&images);
          const std::vector<JpegBytes> data = JpegData(job);
          ASSERT_EQ(1u, data.size());
          ASSERT_EQ(filled.size(), data[0].size()) << "the announced length is kept";
          const std::size_t body = jpeg.size() - 2;
          EXPECT_EQ(JpegBytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(body)),
                    JpegBytes(data[0].begin(), data[0].begin() + static_cast<std::ptrdiff_t>(body)));
          EXPECT_EQ((JpegBytes{0xFF, 0xD9}), JpegBytes(data[0].end() - 2, data[0].end()));
          ASSERT_EQ(1u, images.images.size());
          EXPECT_EQ(160u, images.images[0].rows.size());
        }
      }
    }
  }
}

}  // namespace

namespace {

// A JPEG's parts as it lays them out: a marker with its segment, or the
// coded data of a scan (code 0), [start, end) of the data.
struct JpegPart {
  std::uint32_t start, end;
  std::uint8_t code;
};

// Marker codes: start and end of image, start of scan, the restart markers.
constexpr std::uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kRstFirst = 0xD0, kRstLast = 0xD7;
bool IsRestart(std::uint8_t code) { return code >= kRstFirst && code <= kRstLast; }
bool StandsAlone(std::uint8_t code) { return code == kSoi || code == kEoi || IsRestart(code); }

// The parts of a JPEG as libjpeg writes it (no fill bytes), from its start
// to its end-of-image marker: each scan's coded data runs from its header
// to the next marker, restart markers being parts of their own.
std::vector<JpegPart> JpegParts(const JpegBytes& jpeg) {
  std::vector<JpegPart> parts;
  const auto size = static_cast<std::uint32_t>(jpeg.size());
  bool coded = false;
  for (std::uint32_t at = 0; at + 1 < size;) {
    if (coded) {
      std::uint32_t end = at;
      while (end + 1 < size && !(jpeg[end] == 0xFF && jpeg[end + 1] != 0x00)) ++end;
      if (end > at) parts.push_back({at, end, 0});
      at = end;
      coded = false;
      continue;
    }
    const std::uint8_t code = jpeg[at + 1];
    if (jpeg[at] != 0xFF || (!StandsAlone(code) && at + 4 > size)) {
      ADD_FAILURE() << "no marker at byte " << at;
      break;
    }
    const std::uint32_t end = StandsAlone(code) ? at + 2 : at + 2 + (std::uint32_t{jpeg[at + 2]} << 8 | jpeg[at + 3]);
    parts.push_back({at, end, code});
    at = end;
    coded = code == kSos || IsRestart(code);
    if (code == kEoi) break;
  }
  return parts;
}

// Where to cut a JPEG: at every boundary of its parts, in the middle and
// at the last byte of each scan's coded data, after every byte of every
// marker and segment after the first scan's data has started (the tables,
// restart intervals and headers of the scans that follow), and whole.
// Cuts before the frame header is whole are left out (such a first piece
// is refused at once).
std::vector<std::uint32_t> CutPoints(const JpegBytes& jpeg, const std::vector<JpegPart>& parts) {
  std::vector<std::uint32_t> cuts;
  const auto firstData = std::find_if(parts.begin(), parts.end(), [](const JpegPart& p) { return p.code == 0; });
  const std::uint32_t scanned = firstData == parts.end() ? UINT32_MAX : firstData->start;
  for (const JpegPart& p : parts) {
    cuts.push_back(p.start);
    if (p.code == 0) {
      cuts.push_back(p.start + (p.end - p.start) / 2);
      cuts.push_back(p.end - 1);
    } else if (p.start > scanned) {
      for (std::uint32_t at = p.start + 1; at < p.end; ++at) cuts.push_back(at);
    }
  }
  if (!parts.empty()) cuts.push_back(parts.back().end);
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  JpegFrame frame{};
  std::erase_if(cuts, [&](std::uint32_t cut) { return job_JpegFrame(jpeg.data(), cut, &frame) != 0; });
  return cuts;
}

// How much of the first `cut` bytes an image cut there keeps: all of them,
// less a marker or segment the cut leaves open (the part is left out whole)
// or, in coded data, an 0xFF whose marker or stuffing never came.
std::uint32_t KeptOf(const JpegBytes& jpeg, const std::vector<JpegPart>& parts, std::uint32_t cut) {
  for (const JpegPart& p : parts)
    if (p.start < cut && cut < p.end) return p.code != 0 ? p.start : cut - (jpeg[cut - 1] == 0xFF ? 1 : 0);
  return cut;
}

// Whether `data` from `from` on is what makes an image up to its announced
// length: fewer than four fill bytes or comment segments, then the
// end-of-image marker last.
::testing::AssertionResult MadeUpFrom(const JpegBytes& data, std::size_t from) {
  if (from + 2 > data.size()) return ::testing::AssertionFailure() << "no room for the end-of-image marker";
  std::size_t at = from;
  while (at + 2 < data.size() && data[at] == 0xFF && data[at + 1] == 0xFF) ++at;
  if (at - from >= 4) return ::testing::AssertionFailure() << at - from << " fill bytes where a comment fits";
  while (at + 4 <= data.size() && data[at] == 0xFF && data[at + 1] == 0xFE) {
    const std::size_t counted = std::size_t{data[at + 2]} << 8 | data[at + 3];
    if (counted < 2) return ::testing::AssertionFailure() << "comment of length " << counted << " at " << at;
    at += 2 + counted;
  }
  if (at != data.size() - 2 || data[at] != 0xFF || data[at + 1] != kEoi)
    return ::testing::AssertionFailure() << "the made-up bytes from " << from << " do not end in the end-of-image "
                                         << "marker at " << data.size() - 2 << " (stop at " << at << ")";
  return ::testing::AssertionSuccess();
}

// The images cut at every part of their marker structure, one kind a row:
// single-scan images, progressive ones (tables before every scan, and a
// restart interval that changes between scans, a comment and an
// application segment after the first scan) and sequential ones with a
// scan per component.
struct CutImage {
  const char* name;
  Coding coding;
  std::uint8_t kind;  // the frame header's marker, to be sure libjpeg made what is meant
  std::size_t scans;
  std::uint8_t later;  // a marker segment it has after its first scan's data (0: none)
  bool commentBetweenScans = false;  // a comment and an application segment after the first scan
};
constexpr std::uint8_t kDht = 0xC4, kDri = 0xDD, kCom = 0xFE;
const CutImage kCutImages[] = {
    {"baseline RGB", Coding{}, 0xC0, 1, 0},
    {"baseline gray, restart every row", Coding{.components = 1, .restartRows = 1}, 0xC0, 1, 0},
    {"progressive RGB", Coding{.progressive = true}, 0xC2, 10, kDht},
    {"progressive RGB, restart every row", Coding{.progressive = true, .restartRows = 1}, 0xC2, 10, kDri},
    {"progressive gray", Coding{.components = 1, .progressive = true}, 0xC2, 6, kDht},
    {"progressive gray, a comment between scans", Coding{.components = 1, .progressive = true}, 0xC2, 6, kCom, true},
    {"a scan per component", Coding{.scanPerComponent = true}, 0xC0, 3, kDht},
    {"a scan per component, restart every row", Coding{.restartRows = 1, .scanPerComponent = true}, 0xC0, 3, kDri},
    {"a scan per component, tables of its own", Coding{.optimize = true, .scanPerComponent = true}, 0xC0, 3, kDht},
};
constexpr int kCutWidth = 48, kCutHeight = 32;

class PassThroughCuts : public PassThroughFront, public ::testing::WithParamInterface<int> {};

// An application sends each image of a kind announced whole but cut at one
// of its cut points, and ends the page, by turns after drawing a shape or
// placing a whole image; a job holds a page per cut, then one of its own. Every page is in the job, and every image the driver began is
// in it as sent up to the cut, less a marker segment the cut left open,
// made up to its announced length with comments and the end-of-image
// marker, and decodes with every row. A cut inside a table, a restart
// interval or a scan header after the first scan once left the segment open
// before the made-up bytes, which a decoder read as its rest: the image did
// not decode, and GhostPCL printed no page of the job. The jobs are written
// to $TARN_PASS_THROUGH_CUTS_OUT<kind>.prn when it is set, to be rendered.
TEST_P(PassThroughCuts, EveryPageOfAJobOfImagesCutAtEachPartPrints) {
  const int kind = GetParam();
  const CutImage& c = kCutImages[kind];
  SCOPED_TRACE(c.name);
  JpegBytes jpeg = MakeJpeg(kCutWidth, kCutHeight, c.coding);
  ASSERT_EQ(c.kind, FrameKind(jpeg));
  if (c.commentBetweenScans) {
    const std::vector<JpegPart> made = JpegParts(jpeg);
    const auto data = std::find_if(made.begin(), made.end(), [](const JpegPart& p) { return p.code == 0; });
    ASSERT_NE(made.end(), data);
    ASSERT_NE(made.end(), data + 1);
    const JpegBytes segments = {0xFF, 0xFE, 0x00, 0x08, 'b', 'e', 't', 'w', 'e', 'n',
                                0xFF, 0xE1, 0x00, 0x06, 0x01, 0x02, 0x03, 0x04};
    jpeg.insert(jpeg.begin() + (data + 1)->start, segments.begin(), segments.end());
  }
  const std::vector<JpegPart> parts = JpegParts(jpeg);
  ASSERT_EQ(c.scans, static_cast<std::size_t>(std::count_if(parts.begin(), parts.end(),
                                                             [](const JpegPart& p) { return p.code == kSos; })));
  const auto firstData = std::find_if(parts.begin(), parts.end(), [](const JpegPart& p) { return p.code == 0; });
  ASSERT_NE(parts.end(), firstData);
  if (c.later != 0) {
    ASSERT_NE(parts.end(), std::find_if(firstData, parts.end(), [&c](const JpegPart& p) { return p.code == c.later; }))
        << "no marker 0x" << std::hex << int{c.later} << " after the first scan";
  }
  const std::vector<std::uint32_t> cuts = CutPoints(jpeg, parts);
  ASSERT_FALSE(cuts.empty());
  const std::uint32_t codedStart = job_JpegCodedDataStart(jpeg.data(), static_cast<std::uint32_t>(jpeg.size()));

  // What the application does after the cut, by turns: ends the page,
  // draws a shape, or places a whole image.
  const JpegBytes whole = MakeJpeg(kCutWidth, kCutHeight, Coding{.components = 1}, 7);
  const auto placesWhole = [](std::size_t i) { return i % 3 == 2; };
  Start();
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    // In one piece, and in pieces that cut the segments too.
    constexpr std::uint32_t kPieceSizes[] = {61, 0x10000, 7, 1009};
    PlaceCut(jpeg, kCutWidth, kCutHeight, cuts[i], kPieceSizes[i % std::size(kPieceSizes)]);
    if (i % 3 == 1) {
      ASSERT_TRUE(Rectangle(dc_, 300, 300, 900, 900));
    }
    if (placesWhole(i)) {
      ASSERT_GT(Place(whole, kCutWidth, kCutHeight, 300, 300, 0x10000), 0);
    }
    ASSERT_GT(EndPage(dc_), 0);
    ASSERT_GT(StartPage(dc_), 0);
  }
  ASSERT_TRUE(Rectangle(dc_, 300, 300, 900, 900));
  tarnpxl::ImageDecode images;
  const tarnpxl::Job job = Finish(&images);  // an image that does not decode fails the test
  if (const char* out = std::getenv("TARN_PASS_THROUGH_CUTS_OUT")) {
    const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(static_cast<DWORD>(job_));
    std::ofstream(std::string(out) + std::to_string(kind) + ".prn", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  EXPECT_TRUE(job.problems.empty()) << job.problems.front().reason;

  // The JPEG data of each page.
  std::vector<std::vector<JpegBytes>> pages;
  std::size_t ended = 0;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "BeginPage") pages.emplace_back();
    ended += op.name == "EndPage" ? 1 : 0;
    const tarnpxl::Attribute* mode = op.Find("CompressMode");
    if (op.name == "ReadImage" && mode != nullptr && mode->value.Int() == 2 && !pages.empty())
      pages.back().push_back(op.data);
  }
  ASSERT_EQ(cuts.size() + 1, pages.size()) << "a page per cut and the last";
  EXPECT_EQ(pages.size(), ended);
  EXPECT_TRUE(pages.back().empty());
  std::size_t begun = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const std::uint32_t cut = cuts[i];
    SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(jpeg.size()) + " bytes");
    if (placesWhole(i)) {
      ASSERT_FALSE(pages[i].empty());
      EXPECT_EQ(whole, pages[i].back()) << "the image after the cut one";
      pages[i].pop_back();
      ++begun;
    }
    if (cut < codedStart) {
      EXPECT_TRUE(pages[i].empty()) << "an image without coded data is left out";
      continue;
    }
    ASSERT_EQ(1u, pages[i].size());
    ++begun;
    const JpegBytes& data = pages[i][0];
    ASSERT_EQ(jpeg.size(), data.size()) << "the announced length is kept";
    if (cut == jpeg.size()) {
      EXPECT_EQ(jpeg, data);
      continue;
    }
    const std::uint32_t kept = KeptOf(jpeg, parts, cut);
    EXPECT_EQ(JpegBytes(jpeg.begin(), jpeg.begin() + kept), JpegBytes(data.begin(), data.begin() + kept));
    EXPECT_TRUE(MadeUpFrom(data, kept));
  }
  ASSERT_EQ(begun, images.images.size());
  for (const tarnpxl::DecodedImage& image : images.images) {
    EXPECT_EQ(static_cast<std::uint32_t>(kCutWidth), image.width);
    EXPECT_EQ(static_cast<std::size_t>(kCutHeight), image.rows.size());
  }
}

INSTANTIATE_TEST_SUITE_P(EachKind, PassThroughCuts, ::testing::Range(0, static_cast<int>(std::size(kCutImages))));

}  // namespace
