// tarn-print as a user runs it, each job decoded with the project's decoder:
// the document it prints, a JPEG whose header runs past the first piece,
// setting changes with an application's DEVMODE and in the printer's data,
// refusals, and many jobs and a sheet at once on one installation.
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

namespace {

namespace fs = std::filesystem;
using tarntool::testing::EnvChanges;
using tarntool::testing::InMountNamespace;
using tarntool::testing::ReadText;
using tarntool::testing::RunTool;
using tarntool::testing::StartedTool;
using tarntool::testing::ToolRun;

const std::string kPrint = TARN_PRINT_PROGRAM;
const std::string kUi = TARN_UI_PROGRAM;
const std::string kUistore = TARN_UISTORE_PROGRAM;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  const std::string text = ReadText(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::vector<const tarnpxl::Operator*> All(const tarnpxl::Job& job, const std::string& name) {
  std::vector<const tarnpxl::Operator*> found;
  for (const tarnpxl::Operator& op : job.operators)
    if (op.name == name) found.push_back(&op);
  return found;
}

// The angle the first page is turned by on its sheet (0 without a turn).
std::int64_t PageAngle(const tarnpxl::Job& job) {
  for (const tarnpxl::Operator* op : All(job, "SetPageRotation"))
    if (const tarnpxl::Attribute* a = op->Find("PageAngle")) return a->value.Int();
  return 0;
}

bool HasPjl(const tarnpxl::Job& job, const std::string& text) {
  return std::any_of(job.pjlHeader.begin(), job.pjlHeader.end(),
                     [&](const tarnpxl::PjlLine& l) { return l.text.find(text) != std::string::npos; });
}

// The PJL lines (of the header or the trailer) that begin with `prefix`.
std::vector<std::string> PjlLinesFrom(const std::vector<tarnpxl::PjlLine>& lines, const std::string& prefix) {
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

// A document name given over several lines is named on one: the job keeps
// its DNAME line.
TEST_F(PrintTest, ADocumentNameWithLineBreaksKeepsItsLine) {
  const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--doc", "Quarterly\r\nreport\n"}, "lines.pxl");
  EXPECT_TRUE(HasPjl(job, "@PJL COMMENT DNAME=Quarterly report")) << "the name's line is missing";
}

// The document: on every page the heading and the body in two downloaded
// TrueType faces and a line in the printer's resident face, lines and a
// dashed path, shapes filled under a clip, the photo as an image; the
// document's name in the job.
TEST_F(PrintTest, EveryPageCarriesTheDocument) {
  const tarnpxl::Job job = PrintAndDecode({"--pages", "2", "--doc", "Quarterly report"}, "document.pxl");
  EXPECT_TRUE(HasPjl(job, "@PJL COMMENT DNAME=Quarterly report"));
  ASSERT_EQ(2u, All(job, "BeginPage").size());
  // Operators per page, counted between BeginPage and EndPage.
  struct PageCounts {
    int fontHeaders = 0, texts = 0, residentFonts = 0, dashes = 0, images = 0, clips = 0, paths = 0;
  };
  std::vector<PageCounts> pages;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "BeginPage") pages.emplace_back();
    if (pages.empty()) continue;
    PageCounts& p = pages.back();
    if (op.name == "BeginFontHeader") ++p.fontHeaders;
    if (op.name == "Text" || op.name == "TextPath") ++p.texts;
    if (op.name == "SetFont") {
      const tarnpxl::Attribute* name = op.Find("FontName");
      if (name != nullptr && name->value.Text().rfind("Univers", 0) == 0) ++p.residentFonts;
    }
    if (op.name == "SetLineDash" && op.Find("LineDashStyle") != nullptr) ++p.dashes;
    if (op.name == "BeginImage") ++p.images;
    if (op.name == "SetClipReplace" || op.name == "SetClipIntersect" || op.name == "SetClipRectangle") ++p.clips;
    if (op.name == "BezierPath" || op.name == "BezierRelPath") ++p.paths;  // the wave, the leaf, the ellipse
  }
  ASSERT_EQ(2u, pages.size());
  for (const PageCounts& p : pages) {
    EXPECT_GE(p.fontHeaders, 2) << "two TrueType faces downloaded";
    EXPECT_GE(p.texts, 8) << "heading, body, non-Latin lines, resident line, footer";
    EXPECT_GE(p.residentFonts, 1);
    EXPECT_GE(p.dashes, 1);
    EXPECT_GE(p.images, 1) << "the photo";
    EXPECT_GE(p.clips, 1);
    EXPECT_GE(p.paths, 3);
  }
}

// A JPEG with an ICC profile of 3 KB in APP2 segments, as cameras write
// them, written by libjpeg: `width` x `height`, three components (RGB) or
// four (CMYK; libjpeg marks it Adobe's, its samples inverted), Huffman- or
// arithmetic-coded.
std::vector<std::uint8_t> JpegWithProfile(int width, int height, std::size_t profileBytes, int components = 3,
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

// The header of such a JPEG runs past the first 2 KB piece: it is placed
// whole on every page, its bytes as they are in the file.
TEST_F(PrintTest, AJpegWithAnIccProfileIsPlaced) {
  const std::vector<std::uint8_t> jpeg = JpegWithProfile(240, 160, 3 * 1024);
  ASSERT_GT(jpeg.size(), 3u * 1024);
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(File("icc.jpg").c_str(), "wb"), std::fclose);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(jpeg.size(), std::fwrite(jpeg.data(), 1, jpeg.size(), f.get()));
  }
  const tarnpxl::Job job = PrintAndDecode({"--pages", "2", "--jpeg", File("icc.jpg").string()}, "icc.pxl");
  int placed = 0;
  for (std::size_t i = 0; i < job.operators.size(); ++i) {
    const tarnpxl::Operator& op = job.operators[i];
    if (op.name != "BeginImage") continue;
    const tarnpxl::Attribute* w = op.Find("SourceWidth");
    const tarnpxl::Attribute* h = op.Find("SourceHeight");
    if (w == nullptr || h == nullptr || w->value.Int() != 240 || h->value.Int() != 160) continue;
    ++placed;
    // The image's data: the file's bytes.
    std::vector<std::uint8_t> data;
    for (std::size_t j = i + 1; j < job.operators.size() && job.operators[j].name != "EndImage"; ++j)
      if (job.operators[j].name == "ReadImage")
        data.insert(data.end(), job.operators[j].data.begin(), job.operators[j].data.end());
    EXPECT_TRUE(data == jpeg) << data.size() << " bytes of " << jpeg.size();
  }
  EXPECT_EQ(2, placed);
}

// JPEG files the job cannot carry as they are. A CMYK JPEG (no colour space
// of the job fits it) and an arithmetic-coded one (printers do not decode
// it) are left to the application by the driver: tarn-print draws it
// itself, a bitmap of the picture's size on every page, and its bytes are
// nowhere in the job. A file cut short (no scan, cut inside it)
// is refused before the job starts; one whose frame has no height is left
// to the application too, which cannot decode it: the job fails, named.
TEST_F(PrintTest, AJpegTheJobCannotCarryIsDrawnOrRefused) {
  const std::vector<std::uint8_t> rgb = JpegWithProfile(120, 80, 0);
  std::size_t scan = 0;
  for (std::size_t i = 2; scan == 0 && i + 1 < rgb.size(); ++i)
    if (rgb[i] == 0xFF && rgb[i + 1] == 0xDA) scan = i;
  ASSERT_GT(scan, 0u);
  std::vector<std::uint8_t> noHeight = rgb;
  std::size_t frame = 0;
  for (std::size_t i = 2; frame == 0 && i + 1 < rgb.size(); ++i)
    if (rgb[i] == 0xFF && rgb[i + 1] == 0xC0) frame = i;
  ASSERT_GT(frame, 0u);
  noHeight[frame + 5] = noHeight[frame + 6] = 0;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> jpeg;
    const char* failure;  // null: printed
  };
  const Case cases[] = {
      {"cmyk", JpegWithProfile(120, 80, 0, 4), nullptr},
      {"arithmetic", JpegWithProfile(120, 80, 0, 3, true), nullptr},
      {"no-scan", std::vector<std::uint8_t>(rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(scan)),
       "is no whole JPEG image: it is cut short or has no image data"},
      {"cut-in-scan", std::vector<std::uint8_t>(rgb.begin(), rgb.end() - 40),
       "is no whole JPEG image: it is cut short or has no image data"},
      {"no-height", noHeight, "the JPEG of page 1: the driver does not place it and it cannot be drawn: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = File(std::string(c.what) + ".jpg");
    {
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "wb"), std::fclose);
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(c.jpeg.size(), std::fwrite(c.jpeg.data(), 1, c.jpeg.size(), f.get()));
    }
    const fs::path output = File(std::string(c.what) + ".pxl");
    if (c.failure != nullptr) {
      const ToolRun run = Print({"--pages", "2", "--jpeg", file.string(), output.string()});
      EXPECT_EQ(1, run.status);
      EXPECT_NE(run.err.find(c.failure), std::string::npos) << run.err;
      EXPECT_EQ(run.err.find("(error "), std::string::npos) << "a cause the refusal does not have: " << run.err;
      EXPECT_EQ(run.out.find("printed"), std::string::npos) << run.out;
      continue;
    }
    const tarnpxl::Job job = PrintAndDecode({"--pages", "2", "--jpeg", file.string()}, output.filename().string());
    int drawn = 0;
    for (std::size_t i = 0; i < job.operators.size(); ++i) {
      const tarnpxl::Operator& op = job.operators[i];
      if (op.name == "ReadImage") {
        EXPECT_FALSE(op.data == c.jpeg) << "the file's bytes sent as they are";
      }
      if (op.name != "BeginImage") continue;
      const tarnpxl::Attribute* w = op.Find("DestinationSize");
      const tarnpxl::Attribute* source = op.Find("SourceWidth");
      if (source != nullptr && source->value.Int() == 120 && w != nullptr) ++drawn;
    }
    EXPECT_EQ(2, drawn) << "the picture drawn on both pages";
  }
}

// A JPEG file with bytes after its image (two, or more than a piece) is
// sent up to its end-of-image marker, which a printer needs to be the end
// of the data; a picture larger than the photo's box (4800 x 3200) is
// fitted into it with its proportions, a smaller one keeps its own size.
TEST_F(PrintTest, AJpegIsSentUpToItsEndAndFittedToThePhotosBox) {
  const std::vector<std::uint8_t> small = JpegWithProfile(120, 80, 0);
  std::vector<std::uint8_t> twoAfter = small, manyAfter = small;
  twoAfter.insert(twoAfter.end(), {0x00, 0x00});
  manyAfter.insert(manyAfter.end(), 5000, 0x11);
  const std::vector<std::uint8_t> large = JpegWithProfile(4800, 3200, 0);
  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& file;
    const std::vector<std::uint8_t>& image;  // what the job must carry
    int width, height;
  };
  const Case cases[] = {
      {"two-after", twoAfter, small, 120, 80},
      {"many-after", manyAfter, small, 120, 80},
      {"large", large, large, 4800, 3200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = File(std::string(c.what) + ".jpg");
    {
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(file.c_str(), "wb"), std::fclose);
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(c.file.size(), std::fwrite(c.file.data(), 1, c.file.size(), f.get()));
    }
    const tarnpxl::Job job = PrintAndDecode({"--pages", "2", "--jpeg", file.string()}, std::string(c.what) + ".pxl");
    int placed = 0;
    for (std::size_t i = 0; i < job.operators.size(); ++i) {
      const tarnpxl::Operator& op = job.operators[i];
      if (op.name != "BeginImage") continue;
      const tarnpxl::Attribute* source = op.Find("SourceWidth");
      if (source == nullptr || source->value.Int() != c.width) continue;
      ++placed;
      std::vector<std::uint8_t> data;
      for (std::size_t j = i + 1; j < job.operators.size() && job.operators[j].name != "EndImage"; ++j)
        if (job.operators[j].name == "ReadImage")
          data.insert(data.end(), job.operators[j].data.begin(), job.operators[j].data.end());
      EXPECT_TRUE(data == c.image) << data.size() << " bytes of " << c.image.size();
      const tarnpxl::Attribute* size = op.Find("DestinationSize");
      ASSERT_NE(size, nullptr);
      const std::int64_t w = size->value.Int(0), h = size->value.Int(1);
      if (c.width == 120) {
        EXPECT_EQ(120, w);
        EXPECT_EQ(80, h);
        continue;
      }
      // Within half the width of an A4 page at 600 dpi (the box is one of
      // two side by side), the proportions kept to a pixel.
      EXPECT_GT(w, 0);
      EXPECT_LT(w, 4960 / 2);
      EXPECT_LE(std::abs(w * c.height - h * c.width), std::int64_t{c.width});
    }
    EXPECT_EQ(2, placed);
  }
}

// --set with --devmode changes the DEVMODE given, whether the driver's own
// (one --save-devmode wrote) or an application's (220 bytes: three copies
// of A4), which keeps its own settings.
TEST_F(PrintTest, SetChangesTheGivenDevmode) {
  ASSERT_EQ(0, Print({"--save-devmode", File("driver.dm").string(), File("defaults.pxl").string()}).status);
  std::vector<std::uint8_t> app(220, 0);
  const char16_t name[] = u"Office";
  std::memcpy(app.data(), name, sizeof name - 2);
  const std::uint8_t fields[] = {0x01, 0x04, 0x00, 0x00, 220, 0, 0, 0, 0x02, 0x01, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 3, 0};
  std::memcpy(app.data() + 64, fields, sizeof fields);
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(File("app.dm").c_str(), "wb"), std::fclose);
    ASSERT_EQ(app.size(), std::fwrite(app.data(), 1, app.size(), f.get()));
  }
  struct Case {
    const char* devmode;
    bool threeCopies;
  } cases[] = {{"driver.dm", false}, {"app.dm", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.devmode);
    const std::string out = std::string(c.devmode) + ".pxl";
    const tarnpxl::Job plain = PrintAndDecode({"--devmode", File(c.devmode).string()}, "plain-" + out);
    const tarnpxl::Job changed = PrintAndDecode({"--devmode", File(c.devmode).string(), "--set", "7=2"}, out);
    EXPECT_EQ(0, PageAngle(plain));
    EXPECT_EQ(90, PageAngle(changed)) << "landscape";
    EXPECT_EQ(c.threeCopies, HasPjl(changed, "@PJL SET COPIES=3"));
  }
}

// The job without what differs from run to run: each line's offset, the
// time and the comments that carry times.
std::string StableListing(const tarnpxl::Job& job) {
  std::string out;
  std::istringstream lines(tarnpxl::Listing(job));
  for (std::string line; std::getline(lines, line);) {
    if (line.find("TIME=") != std::string::npos || line.find(" Comment ") != std::string::npos) continue;
    const std::size_t text = line.find(' ');
    out += (text == std::string::npos ? line : line.substr(text)) + "\n";
  }
  return out;
}

// The public header of a DEVMODE file.
DEVMODEW HeadOf(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  DEVMODEW head{};
  if (bytes.size() >= sizeof head) std::memcpy(&head, bytes.data(), sizeof head);
  else ADD_FAILURE() << path << " holds no DEVMODE";
  return head;
}

std::u16string FormName(const DEVMODEW& head) {
  const auto* end = std::find(std::begin(head.dmFormName), std::end(head.dmFormName), u'\0');
  return std::u16string(std::begin(head.dmFormName), end);
}

// A paper set on a DEVMODE given (the driver's defaults: Letter) changes
// every field that names the paper (code, form name, width and length): the
// DEVMODE is the one the same paper set on the defaults makes, and so is the
// job, on that paper.
TEST_F(PrintTest, APaperSetOnAGivenDevmodeReplacesItsPaper) {
  ASSERT_EQ(0, Print({"--save-devmode", File("letter.dm").string(), File("letter.pxl").string()}).status);
  struct Case {
    const char* set;
    const char* mediaSize;
  } cases[] = {{"8=9", "A4"}, {"8=5", "Legal"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    const tarnpxl::Job given = PrintAndDecode(
        {"--devmode", File("letter.dm").string(), "--set", c.set, "--save-devmode", File("given.dm").string()},
        "given.pxl");
    const tarnpxl::Job direct =
        PrintAndDecode({"--set", c.set, "--save-devmode", File("direct.dm").string()}, "direct.pxl");
    const DEVMODEW made = HeadOf(File("given.dm")), wanted = HeadOf(File("direct.dm"));
    EXPECT_EQ(wanted.dmPaperSize, made.dmPaperSize);
    EXPECT_EQ(wanted.dmPaperWidth, made.dmPaperWidth);
    EXPECT_EQ(wanted.dmPaperLength, made.dmPaperLength);
    EXPECT_EQ(FormName(wanted), FormName(made));
    EXPECT_NE(u"Letter", FormName(made));
    const auto pages = All(given, "BeginPage");
    ASSERT_FALSE(pages.empty());
    const tarnpxl::Attribute* size = pages[0]->Find("MediaSize");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(c.mediaSize, tarnpxl::EnumName(size->id, size->value.Int()));
    EXPECT_EQ(StableListing(direct), StableListing(given));
  }
}

// An application hands CreateDC the DEVMODE it kept (the driver's, saved
// with landscape, two-sided and the upper cassette) with a source,
// orientation or duplex the model does not list, marked in dmFields or not:
// every job prints, the field it spoiled at the model's choice (automatic
// source, portrait, one-sided), the others as saved; a field that is not
// marked is not read either.
TEST_F(PrintTest, AnUnlistedValueInAGivenDevmodeBecomesTheModelsChoice) {
  ASSERT_EQ(0, Print({"--set", "7=2", "--set", "16=2", "--set", "13=1", "--save-devmode", File("saved.dm").string(),
                      File("saved.pxl").string()})
                   .status);
  const std::vector<std::uint8_t> saved = ReadBytes(File("saved.dm"));
  ASSERT_GE(saved.size(), sizeof(DEVMODEW));
  enum Field { kSource, kOrientation, kDuplex };
  struct Case {
    Field field;
    std::int16_t value;
    bool marked;
  } cases[] = {{kSource, 3, true},       {kSource, 5, true},        {kSource, 11, true},     {kSource, 15, true},
               {kSource, 256, true},     {kOrientation, 0, true},   {kOrientation, 3, true}, {kOrientation, -1, true},
               {kDuplex, 0, true},       {kDuplex, 4, true},        {kDuplex, -1, true},     {kSource, 3, false},
               {kOrientation, 0, false}, {kDuplex, 4, false}};
  const auto mediaSource = [](const tarnpxl::Job& job) {
    const auto pages = All(job, "BeginPage");
    const tarnpxl::Attribute* a = pages.empty() ? nullptr : pages[0]->Find("MediaSource");
    return a != nullptr ? a->value.Int() : -1;
  };
  const std::int64_t automatic = mediaSource(PrintAndDecode({}, "plain.pxl"));
  const std::int64_t cassette = mediaSource(tarnpxl::DecodeJob(ReadBytes(File("saved.pxl"))));
  ASSERT_NE(automatic, cassette);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "field " << c.field << " = " << c.value
                                      << (c.marked ? ", marked" : ", not marked"));
    std::vector<std::uint8_t> bytes = saved;
    DEVMODEW head{};
    std::memcpy(&head, bytes.data(), sizeof head);
    const DWORD bit = c.field == kSource ? DM_DEFAULTSOURCE : c.field == kOrientation ? DM_ORIENTATION : DM_DUPLEX;
    (c.field == kSource ? head.dmDefaultSource : c.field == kOrientation ? head.dmOrientation : head.dmDuplex) =
        c.value;
    head.dmFields = c.marked ? head.dmFields | bit : head.dmFields & ~bit;
    std::memcpy(bytes.data(), &head, sizeof head);
    const std::string name = "case-" + std::to_string(++n);
    {
      std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(File(name + ".dm").c_str(), "wb"), std::fclose);
      ASSERT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f.get()));
    }
    const tarnpxl::Job job = PrintAndDecode({"--devmode", File(name + ".dm").string()}, name + ".pxl");
    EXPECT_EQ(1u, All(job, "BeginPage").size());
    EXPECT_EQ(c.field == kSource ? automatic : cassette, mediaSource(job));
    EXPECT_EQ(c.field == kOrientation ? 0 : 90, PageAngle(job));
    EXPECT_EQ(c.field != kDuplex, HasPjl(job, "@PJL SET DUPLEX=ON"));
    EXPECT_EQ(c.field == kDuplex, HasPjl(job, "@PJL SET DUPLEX=OFF"));
  }
}

// A number the printer's model does not offer (3 pages per sheet) is
// refused before anything prints (a wrong command line), whether it changes
// the model's defaults or a DEVMODE given; one it offers prints.
TEST_F(PrintTest, AValueTheModelDoesNotOfferIsRefusedBeforePrinting) {
  ASSERT_EQ(0, Print({"--save-devmode", File("driver.dm").string(), File("defaults.pxl").string()}).status);
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given ? "with --devmode" : "on the defaults");
    std::vector<std::string> args;
    if (given) args = {"--devmode", File("driver.dm").string()};
    args.insert(args.end(), {"--set", "295=3", File("three.pxl").string()});
    const ToolRun run = Print(args);
    EXPECT_EQ(2, run.status);
    EXPECT_NE(run.err.find("setting 295 cannot be 3: the printer's model offers 1, 2, 4, 8, 16 or 32"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(fs::exists(File("three.pxl")));
    args.end()[-2] = "295=4";
    args.back() = File("four.pxl").string();
    EXPECT_EQ(0, Print(args).status);
    EXPECT_TRUE(fs::exists(File("four.pxl")));
    fs::remove(File("four.pxl"));
  }
}

// How far apart the first two pages of a job lie on their sheet: the
// distance between their page origins along the sheet's length.
std::int64_t FirstSpreadWidth(const tarnpxl::Job& job) {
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

// A booklet gutter anywhere in the model's range (none to 30 mm, listed
// only as its lowest, highest and preset values) survives a DEVMODE handed
// back in: the job printed from the saved DEVMODE places its pages where the
// job that set the gutter itself does, and a wider gutter pushes the two
// pages of a sheet side further apart.
TEST_F(PrintTest, ABookletGutterInsideTheModelsRangeSurvivesTheDevmode) {
  namespace fid = tarncore::fid;
  constexpr int kBooklet = 2;
  const auto set = [](std::uint16_t id, int value) { return std::to_string(id) + "=" + std::to_string(value); };
  std::int64_t narrower = -1;
  for (const int gutter : {0, 100, 120, 130, 300}) {
    SCOPED_TRACE(gutter);
    const std::string name = std::to_string(gutter);
    const std::string saved = File("gutter-" + name + ".dm").string();
    const tarnpxl::Job direct =
        PrintAndDecode({"--pages", "4", "--set", set(fid::kLayout, kBooklet), "--set", set(fid::kBookletGutterOn, 1),
                        "--set", set(fid::kBookletGutter, gutter), "--save-devmode", saved},
                       "direct-" + name + ".pxl");
    const tarnpxl::Job merged = PrintAndDecode({"--pages", "4", "--devmode", saved}, "merged-" + name + ".pxl");
    const std::int64_t width = FirstSpreadWidth(direct);
    EXPECT_EQ(width, FirstSpreadWidth(merged)) << "the merged DEVMODE kept the gutter";
    EXPECT_GT(width, narrower) << "a wider gutter moves the pages apart";
    narrower = width;
  }
}

// A setting the printer's settings block holds (the PCL XL protocol
// version) is stored there before the job: the job is written in the
// version asked for, and so is the next job, which asks for nothing.
TEST_F(PrintTest, APrinterDataSettingIsStoredBeforeTheJob) {
  const auto version = [](const tarnpxl::Job& job) {
    return job.streamHeader ? job.streamHeader->text : std::string();
  };
  const tarnpxl::Job before = PrintAndDecode({}, "before.pxl");
  EXPECT_NE(version(before).find("QVTQL2-2.0.0"), std::string::npos) << version(before);
  const tarnpxl::Job changed = PrintAndDecode({"--set", "8205=0x02010000"}, "changed.pxl");
  EXPECT_NE(version(changed).find("QVTQL2-2.1.0"), std::string::npos) << version(changed);
  const tarnpxl::Job after = PrintAndDecode({}, "after.pxl");
  EXPECT_NE(version(after).find("QVTQL2-2.1.0"), std::string::npos) << version(after);
}

// The job note a user adds goes with the job as a job attribute, whether
// it was given at --set or typed in the document sheet and OK'd, and stays
// for the next job: the printer keeps it in the user's own settings.
// Quotes and line breaks in it end neither the quoted value nor the line.
TEST_F(PrintTest, TheJobNoteGoesWithTheJob) {
  const struct {
    const char* name;
    std::vector<std::string> sheetSteps;  // empty: the note is given at --set
    std::string note;
    std::string line;
  } cases[] = {
      {"at --set", {}, "Ring \"Bob\"\n@PJL SET DUPLEX=ON \xc3\xbc",
       "@PJL SET JOBATTR=\"@NOTE=Ring 'Bob' @PJL SET DUPLEX=ON \xc3\xbc\""},
      {"in the sheet", {"tab 5", "click 3292", "type 3294 Call Bob"}, "", "@PJL SET JOBATTR=\"@NOTE=Call Bob\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_ = {{"TARN_ROOT", (dir_ / (std::string("root-") + c.name)).string()}};
    std::vector<std::string> args;
    if (c.sheetSteps.empty()) {
      args = {"--set", "5146=1", "--set-text", "5147=" + c.note};
    } else {
      std::vector<std::string> ui = {"--document", "--apply"};
      for (const std::string& step : c.sheetSteps) ui.insert(ui.end(), {"--do", step});
      const ToolRun sheet = RunTool(kUi, ui, env_, dir_ / "sheet");
      ASSERT_EQ(0, sheet.status) << sheet.err;
    }
    const tarnpxl::Job job = PrintAndDecode(args, std::string(c.name) + ".pxl");
    const tarnpxl::Job next = PrintAndDecode({}, std::string(c.name) + "-next.pxl");
    for (const tarnpxl::Job* j : {&job, &next}) {
      ASSERT_FALSE(j->pjlHeader.empty());
      EXPECT_TRUE(std::any_of(j->pjlHeader.begin(), j->pjlHeader.end(),
                              [&](const tarnpxl::PjlLine& l) { return l.text == c.line; }));
      EXPECT_FALSE(std::any_of(j->pjlHeader.begin(), j->pjlHeader.end(),
                               [](const tarnpxl::PjlLine& l) { return l.text == "@PJL SET DUPLEX=ON"; }));
    }
  }
}

// A setting given with the wrong option is refused before anything is
// stored: a number for the job note (a text) would store an empty note over
// the user's, and a text for the orientation (a number) has no meaning. The
// note stored before stays for the next job.
TEST_F(PrintTest, ASettingGivenWithTheWrongOptionIsRefusedAndTheNoteStays) {
  const std::string line = "@PJL SET JOBATTR=\"@NOTE=Abc\"";
  const auto hasNote = [&line](const tarnpxl::Job& job) { return HasPjl(job, line); };
  EXPECT_TRUE(hasNote(PrintAndDecode({"--set", "5146=1", "--set-text", "5147=Abc"}, "a.pxl")));
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--set", "5147=3"}, "tarn-print: --set: setting 5147 holds a text; give it with --set-text 5147=TEXT\n"},
      {{"--set-text", "7=abc"}, "tarn-print: --set-text: no text setting 7\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    args.push_back(File("b.pxl").string());
    const ToolRun run = Print(args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(0u, run.err.find(c.message)) << run.err;
    EXPECT_FALSE(fs::exists(File("b.pxl")));
  }
  EXPECT_TRUE(hasNote(PrintAndDecode({}, "c.pxl")));
}

// A setting the printer's model does not have is refused, though the data
// model knows a place for it (483 shares its byte with 335, the model's
// own): nothing is stored there, and 335 keeps taking what its list offers.
TEST_F(PrintTest, ASettingTheModelDoesNotHaveIsRefused) {
  const ToolRun run = Print({"--set", "483=2", File("no.pxl").string()});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("tarn-print: setting 483: the printer's model has no such setting (its place holds the model's setting "
            "335)\n", run.err);
  EXPECT_FALSE(fs::exists(File("no.pxl")));
  const ToolRun both = Print({"--set", "335=1", "--set", "483=2", File("both.pxl").string()});
  EXPECT_EQ(2, both.status);
  EXPECT_EQ("tarn-print: setting 483: the printer's model has no such setting (its place holds the model's setting "
            "335)\n", both.err);
  PrintAndDecode({"--set", "335=1"}, "335.pxl");
  PrintAndDecode({"--set", "335=0"}, "335-0.pxl");
}

// What a refused paper says the setting takes is what it takes: every paper
// named prints, and the user-defined papers nobody has defined (which have
// no form) are not named. Each named paper is a case of its own (a print
// and its listing each), so that the program's shards share them out.
class PaperNamedAsOffered : public PrintTest, public ::testing::WithParamInterface<std::size_t> {
 protected:
  // The papers a refused paper names, as the refusal lists them.
  std::vector<std::string> OfferedPapers() {
    const ToolRun run = Print({"--set", "8=9999", File("none.pxl").string()});
    EXPECT_EQ(2, run.status);
    const std::string head = "tarn-print: setting 8 cannot be 9999: the printer's model offers ";
    EXPECT_EQ(0u, run.err.find(head)) << run.err;
    if (run.err.find(head) != 0) return {};
    std::string list = run.err.substr(head.size());
    list = list.substr(0, list.find('\n'));
    std::vector<std::string> papers;
    for (std::size_t at = 0; at < list.size();) {
      std::size_t end = list.find_first_of(", ", at);
      if (end == std::string::npos) end = list.size();
      const std::string word = list.substr(at, end - at);
      if (!word.empty() && word != "or") papers.push_back(word);
      at = end + 1;
    }
    return papers;
  }
};

// The sample's papers: the cases below print each of them.
const std::vector<std::string> kOfferedPapers = {"1", "5", "7", "8", "9", "11", "27", "256"};

TEST_F(PrintTest, ThePapersNamedAsOfferedAreTheModelsAndAnUndefinedOneIsRefused) {
  const ToolRun run = Print({"--set", "8=9999", File("none.pxl").string()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(run.err.find(std::string("offers ") + kOfferedPapers.front()), std::string::npos) << run.err;
  const ToolRun undefined = Print({"--set", "8=262", File("undefined.pxl").string()});
  EXPECT_EQ(2, undefined.status);
  EXPECT_NE(undefined.err.find("the printer has no form of that paper"), std::string::npos) << undefined.err;
}

TEST_P(PaperNamedAsOffered, Prints) {
  const std::vector<std::string> papers = OfferedPapers();
  EXPECT_EQ(kOfferedPapers, papers);
  ASSERT_LT(GetParam(), papers.size());
  const std::string& paper = papers[GetParam()];
  SCOPED_TRACE(paper);
  PrintAndDecode({"--set", "8=" + paper}, "paper-" + paper + ".pxl");
}

INSTANTIATE_TEST_SUITE_P(PrintTest, PaperNamedAsOffered, ::testing::Range(std::size_t{0}, kOfferedPapers.size()));

// Numbers on the command line: decimal, and 0x hexadecimal where an ID or a
// setting's value is meant; anything else is a wrong command line naming
// the argument. A leading 0 is decimal.
TEST_F(PrintTest, NumbersTakeOneSetOfForms) {
  const struct {
    std::vector<std::string> args;
    const char* refusal;  // null: prints
  } cases[] = {
      {{"--set", "7=2"}, nullptr},
      {{"--set", "0x7=0x2"}, nullptr},
      {{"--set", "007=2"}, nullptr},
      {{"--pages", "02"}, nullptr},
      {{"--set", " 7=2"}, "tarn-print: --set: \" 7\" is no setting ID\n"},
      {{"--set", "+7=2"}, "tarn-print: --set: \"+7\" is no setting ID\n"},
      {{"--set", "0x=2"}, "tarn-print: --set: \"0x\" is no setting ID\n"},
      {{"--set", "7=2 "}, "tarn-print: --set 7: \"2 \" is no 32-bit number\n"},
      {{"--set", "7=-0x2"}, "tarn-print: --set 7: \"-0x2\" is no 32-bit number\n"},
      {{"--pages", "0x2"}, "tarn-print: --pages takes a count from 1 to 9999, not \"0x2\"\n"},
      {{"--pages", "2pages"}, "tarn-print: --pages takes a count from 1 to 9999, not \"2pages\"\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    SCOPED_TRACE(args[0] + " " + args[1]);
    args.push_back(File("n.pxl").string());
    const ToolRun run = Print(args);
    if (c.refusal == nullptr) {
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_TRUE(fs::exists(File("n.pxl")));
    } else {
      EXPECT_EQ(2, run.status);
      EXPECT_EQ(0u, run.err.find(c.refusal)) << run.err;
      EXPECT_FALSE(fs::exists(File("n.pxl")));
    }
    fs::remove(File("n.pxl"));
  }
}

// The "Confidential" stamp chosen in the document sheet prints at the size
// its editor and preview show: 34 points of character height, 283 dots at
// the job's 600 dpi (the stamp stores its height negated, as a LOGFONT
// names a character height; a cell height would print it smaller).
TEST_F(PrintTest, AStampPrintsAtTheSizeItsSheetShows) {
  const ToolRun sheet = RunTool(
      kUi, {"--document", "--do", "tab 4", "--do", "select 1361 0", "--apply", "--save-devmode", File("stamp.dm").string()},
      env_, dir_ / "sheet");
  ASSERT_EQ(0, sheet.status) << sheet.err;
  ASSERT_NE(sheet.out.find("\"CONFIDENTIAL\""), std::string::npos) << sheet.out;
  const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", File("stamp.dm").string()}, "stamp.pxl");
  // The stamp is the page's last text: its twelve letters in the last font set.
  double size = 0;
  std::size_t letters = 0;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "SetFont") {
      if (const tarnpxl::Attribute* a = op.Find("CharSize")) size = a->value.items.at(0);
    } else if (op.name == "Text") {
      if (const tarnpxl::Attribute* a = op.Find("TextData")) letters = a->value.items.size();
    }
  }
  EXPECT_EQ(letters, 12u);
  EXPECT_NEAR(size, 34 * 600 / 72.0, 0.5);
}

// The operators of a job as written, each with its attributes and data,
// leaving out comments (they carry the time of the run).
std::vector<std::string> OperatorTexts(const tarnpxl::Job& job) {
  std::vector<std::string> texts;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "Comment") continue;
    std::string text = op.name;
    for (const tarnpxl::Attribute& a : op.attributes) {
      text += " " + a.name + "=";
      for (const double item : a.value.items) text += std::to_string(item) + ",";
    }
    text += " data=" + std::string(op.data.begin(), op.data.end());
    texts.push_back(text);
  }
  return texts;
}

// Every stamp the printer has (as tarn-probe lists them, in the order of the
// sheet's stamp list) named on the command line prints as it does when it
// is chosen in the document sheet: its text, colour, frame, place and font
// come with its name. A name the printer has no stamp of is refused as a
// wrong command line naming the stamps it has; with its text given it is a
// new stamp, started from the default one (one copy in the middle of the
// page, not the settings' bare defaults, which tile the page).
TEST_F(PrintTest, AStampNamedOnTheCommandLinePrintsAsTheSheetChoosesIt) {
  // The printer is installed by its first job.
  const std::size_t plainTexts = All(PrintAndDecode({}, "plain.pxl"), "Text").size();
  const ToolRun listed = RunTool(TARN_PROBE_PROGRAM, {"stamps", "Office TQ820"}, env_, dir_ / "probe");
  ASSERT_EQ(0, listed.status) << listed.err;
  std::vector<std::string> names;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);)
    if (line.find(" stamps") == std::string::npos) names.push_back(line);
  ASSERT_FALSE(names.empty());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const ToolRun sheet = RunTool(kUi, {"--document", "--do", "tab 4", "--do", "select 1361 " + std::to_string(i),
                                        "--apply", "--save-devmode", File("chosen.dm").string()},
                                  env_, dir_ / "sheet");
    ASSERT_EQ(0, sheet.status) << sheet.err;
    const tarnpxl::Job chosen = PrintAndDecode({"--devmode", File("chosen.dm").string()}, "chosen.pxl");
    const tarnpxl::Job named = PrintAndDecode({"--set-text", "297=" + names[i]}, "named.pxl");
    // One copy: its text once, or twice for a see-through stamp (its mesh,
    // then its colour).
    EXPECT_GT(All(named, "Text").size(), plainTexts);
    EXPECT_LE(All(named, "Text").size(), plainTexts + 2);
    EXPECT_EQ(OperatorTexts(named), OperatorTexts(chosen));
  }

  const ToolRun unknown = Print({"--set-text", "297=No such stamp", File("unknown.pxl").string()});
  EXPECT_EQ(2, unknown.status);
  std::string known;
  for (std::size_t i = 0; i < names.size(); ++i)
    known += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + ("\"" + names[i] + "\"");
  EXPECT_EQ(unknown.err, "tarn-print: setting 297 cannot be \"No such stamp\": the printer has no such stamp; its "
                         "stamps are " + known + " (a new stamp needs its text too: --set-text 299=TEXT)\n");
  EXPECT_FALSE(fs::exists(File("unknown.pxl")));

  const tarnpxl::Job fresh = PrintAndDecode({"--set-text", "297=Draft copy", "--set-text", "299=DRAFT COPY"}, "new.pxl");
  const std::vector<const tarnpxl::Operator*> texts = All(fresh, "Text");
  ASSERT_GT(texts.size(), plainTexts);
  ASSERT_LE(texts.size(), plainTexts + 2) << "one copy, not tiles";
  const tarnpxl::Attribute* letters = texts.back()->Find("TextData");
  ASSERT_NE(letters, nullptr);
  EXPECT_EQ(letters->value.items.size(), std::string("DRAFT COPY").size());
}

// A stamp named on the first run in a fresh data folder, before any other
// tool has read the printer's stamps: the store is made then, an unknown
// name is refused as such, and a new stamp with its text prints once.
TEST_F(PrintTest, AStampNamedOnTheFirstRunOfAFreshDataFolderIsJudgedByTheStore) {
  const ToolRun unknown = Print({"--pages", "1", "--set-text", "297=No such stamp", File("unknown.pxl").string()});
  EXPECT_EQ(2, unknown.status) << unknown.err;
  EXPECT_NE(unknown.err.find("the printer has no such stamp; its stamps are "), std::string::npos) << unknown.err;
  ASSERT_TRUE(fs::remove_all(dir_ / "root") > 0);
  const tarnpxl::Job fresh = PrintAndDecode({"--set-text", "297=Draft copy", "--set-text", "299=DRAFT COPY"}, "new.pxl");
  const std::vector<const tarnpxl::Operator*> texts = All(fresh, "Text");
  ASSERT_FALSE(texts.empty());
  const tarnpxl::Attribute* letters = texts.back()->Find("TextData");
  ASSERT_NE(letters, nullptr);
  EXPECT_EQ(letters->value.items.size(), std::string("DRAFT COPY").size());
}

// With the form store on, the document goes into the form file the job
// names (setting 1829, kept in the printer's device settings): a stream
// that decodes, carrying the page's drawing (its text and paths) for later
// pages to lie over. The next job finds the form file's name stored.
TEST_F(PrintTest, AFormStoreJobStoresTheForm) {
  const auto formFiles = [&] {
    std::vector<fs::path> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_ / "root"))
      if (entry.path().stem() == "LETTERHEAD") found.push_back(entry.path());
    return found;
  };
  ASSERT_EQ(0, Print({"--set-text", "1829=LETTERHEAD", "--set", "339=1", File("form.pxl").string()}).status);
  std::vector<fs::path> forms = formFiles();
  ASSERT_EQ(1u, forms.size());
  const tarnpxl::Job form = tarnpxl::DecodeJob(ReadBytes(forms[0]));
  EXPECT_TRUE(form.Ok());
  EXPECT_GE(All(form, "Text").size(), 8u);
  EXPECT_GE(All(form, "PaintPath").size(), 3u);
  fs::remove(forms[0]);
  const ToolRun again = Print({"--set", "339=1", File("again.pxl").string()});
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_EQ(1u, formFiles().size());
}

// A form store with no form file to store the form in is refused before
// anything is printed, naming the setting that is missing.
TEST_F(PrintTest, AFormStoreWithoutAFormFileIsRefused) {
  const ToolRun run = Print({"--set-text", "1829=", "--set", "339=1", File("form.pxl").string()});
  EXPECT_EQ(1, run.status);
  EXPECT_NE(run.err.find("no form file is named"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1829"), std::string::npos) << run.err;
}

// --escapes would send the plug-in's escapes a second time: refused.
TEST_F(PrintTest, EscapesAreRefusedSinceThePluginSendsThem) {
  const ToolRun run = Print({"--escapes", File("x.pxl").string()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(run.err.find("plug-in sends"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(File("x.pxl")));
}

// A temporary folder that fills up while a job keeps its pages in the page
// store (collated copies): nobody answers the driver's "try again?", so the
// job ends, and fails naming the folder that is full and the disk-full
// error once, not a stale one.
// A DEVMODE that does not fit where it is saved leaves the file there as it
// was and nothing beside it.
TEST_F(PrintTest, AFullDiskFailsTheJobWithTheDiskFullError) {
  ASSERT_EQ(0, Print({"--pages", "1", File("w.pxl").string()}).status);
  const std::string temp = (dir_ / "root" / "drive_c" / "temp").string();
  fs::create_directories(temp);
  fs::create_directories(File("small"));
  const auto run = InMountNamespace(
      "mount -t tmpfs -o size=64k tmpfs \"$1\" && exec \"$2\" --pages 3 --set 12=2 --set 18=1 \"$3\"",
      {temp, kPrint, File("job.pxl").string()}, env_, File("full"));
  if (!run) GTEST_SKIP() << "no mount namespace for a small tmpfs here";
  EXPECT_EQ(1, run->status) << run->err;
  EXPECT_NE(run->err.find(": the temporary folder C:\\temp\\ (" + temp + "): the disk is full (error 112)\n"),
            std::string::npos)
      << run->err;
  EXPECT_EQ(1, std::count(run->err.begin(), run->err.end(), '\n')) << run->err;
  EXPECT_EQ(std::string::npos, run->err.find("error 112: ")) << run->err;
  EXPECT_FALSE(fs::exists(File("job.pxl")));

  // The folder fills under a picture (the document's photo, or a CMYK JPEG
  // the tool draws itself) while the pages are kept for collated copies or
  // a booklet: the failure names the folder and the full disk too.
  {
    const std::vector<std::uint8_t> cmyk = JpegWithProfile(800, 600, 0, 4);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(File("cmyk.jpg").c_str(), "wb"), std::fclose);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(cmyk.size(), std::fwrite(cmyk.data(), 1, cmyk.size(), f.get()));
  }
  struct PictureCase {
    const char* what;
    std::vector<std::string> args;
    const char* where;
  };
  const PictureCase pictures[] = {
      {"collated copies", {"--set", "12=2", "--set", "18=1"}, "page 1: StretchDIBits failed"},
      {"booklet", {"--set", "321=2"}, "page 1: StretchDIBits failed"},
      {"CMYK JPEG, collated copies", {"--jpeg", File("cmyk.jpg").string(), "--set", "12=2", "--set", "18=1"},
       "the JPEG of page 1: StretchDIBits failed"},
  };
  for (const PictureCase& c : pictures) {
    SCOPED_TRACE(c.what);
    std::string script = "mount -t tmpfs -o size=128k tmpfs \"$1\" && exec \"$2\" --pages 3";
    std::vector<std::string> args = {temp, kPrint};
    for (const std::string& a : c.args) {
      args.push_back(a);
      script += " \"$" + std::to_string(args.size()) + "\"";
    }
    args.push_back(File("picture.pxl").string());
    script += " \"$" + std::to_string(args.size()) + "\"";
    const auto picture = InMountNamespace(script, args, env_, File("picture"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(1, picture->status) << picture->err;
    EXPECT_NE(picture->err.find(std::string(c.where) + ": the temporary folder C:\\temp\\ (" + temp +
                                "): the disk is full (error 112)\n"),
              std::string::npos)
        << picture->err;
    EXPECT_EQ(1, std::count(picture->err.begin(), picture->err.end(), '\n')) << picture->err;
    EXPECT_FALSE(fs::exists(File("picture.pxl")));
  }

  // A spool folder that fills under a plain job: the spooler's refusal is
  // the cause, with the error its write met (kept in the job's record: the
  // driver's calls after the refused write may have cleared it), whichever
  // page the disk filled on.
  const std::string spool = (dir_ / "root" / "drive_c" / "Windows" / "System32" / "spool" / "PRINTERS").string();
  ASSERT_TRUE(fs::is_directory(spool));
  for (const char* size : {"200k", "600k"}) {
    SCOPED_TRACE(size);
    const auto plain = InMountNamespace(
        std::string("mount -t tmpfs -o size=") + size + " tmpfs \"$1\" && exec \"$2\" --pages 3 \"$3\"",
        {spool, kPrint, File("plain.pxl").string()}, env_, File(std::string("spool-") + size));
    ASSERT_TRUE(plain);
    EXPECT_EQ(1, plain->status) << plain->err;
    EXPECT_NE(plain->err.find(": the spooler did not take the job's data: the disk is full (error 112)\n"),
              std::string::npos)
        << plain->err;
    EXPECT_EQ(1, std::count(plain->err.begin(), plain->err.end(), '\n')) << plain->err;
    EXPECT_FALSE(fs::exists(File("plain.pxl")));
  }

  // The smallest tmpfs (one page) holds less than a DEVMODE.
  const auto save = InMountNamespace(
      "mount -t tmpfs -o size=4k tmpfs \"$1\" && echo old > \"$1/keep.dm\" && \"$2\" --save-devmode \"$1/keep.dm\" "
      "\"$3\"; status=$?; cat \"$1/keep.dm\"; ls \"$1\"; exit $status",
      {File("small").string(), kPrint, File("saved.pxl").string()}, env_, File("save"));
  ASSERT_TRUE(save);
  EXPECT_EQ(1, save->status) << save->err;
  EXPECT_NE(save->err.find("cannot write " + File("small").string() + "/keep.dm: No space left on device"),
            std::string::npos)
      << save->err;
  EXPECT_EQ("old\nkeep.dm\n", save->out);
}

// Each failure is one line naming its cause, with the error set where it
// happened: the spooler refusing the job's data (not the drawing call that
// passed it on), an output folder that is not there (found when the job
// starts), a refused setting with its value, a DEVMODE file too short, a
// job header the job-attribute library gives no text for (not the drawing
// call that began the page).
TEST_F(PrintTest, EachFailureNamesItsCauseOnce) {
  std::ofstream(File("short.dm"), std::ios::binary) << std::string(100, '\0');
  const struct {
    const char* label;
    std::vector<std::string> args;
    std::optional<std::string> fault;  // TARN_WRITEPRINTER_FAULT
    fs::path output;
    std::string message;  // all of stderr
    int status = 1;       // 2: a setting refused, as a wrong command line
    EnvChanges switches = {};
  } cases[] = {
      {"a write the spooler refuses", {}, "1:fail", File("failed.pxl"),
       "tarn-print: page 1: the spooler did not take the job's data: the print job was cancelled (error 63)\n"},
      {"a spool folder that is full", {}, "2:full", File("failed.pxl"),
       "tarn-print: page 1: the spooler did not take the job's data: the disk is full (error 112)\n"},
      {"no output folder", {}, std::nullopt, File("no/such/folder/failed.pxl"),
       "tarn-print: cannot write " + File("no/such/folder/failed.pxl").string() + ": No such file or directory\n"},
      {"a refused paper", {"--set", "8=262"}, std::nullopt, File("failed.pxl"),
       "tarn-print: setting 8 cannot be 262: the printer has no form of that paper (nor a size for it)\n", 2},
      {"a DEVMODE file too short", {"--devmode", File("short.dm").string()}, std::nullopt, File("failed.pxl"),
       "tarn-print: " + File("short.dm").string() + " holds no DEVMODE (dmSize 0)\n"},
      {"a job-attribute library that gives no N-up text", {}, std::nullopt, File("failed.pxl"),
       "tarn-print: page 1: the job header could not be built: the job-attribute library (the model's driver file "
       "3) gave no text for an attribute the job needs: it cannot be loaded, lacks the entry, or answered failure "
       "(error -510)\n",
       1, {{"TARN_QJCL_FAIL", "Nup"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = c.args;
    args.push_back(c.output.string());
    EnvChanges env = env_;
    env["TARN_WRITEPRINTER_FAULT"] = c.fault;
    env.insert(c.switches.begin(), c.switches.end());
    const ToolRun run = RunTool(kPrint, args, env, dir_ / "failed");
    EXPECT_EQ(c.status, run.status);
    EXPECT_EQ(c.message, run.err);
    EXPECT_FALSE(fs::exists(c.output));
  }
}

// Every entry of the job-attribute library that the job's header asks for
// (as the library's log of a job shows them), answering failure: the host
// address drops out of the header and the job prints without it; any other
// fails the job, named as the header that could not be built.
TEST_F(PrintTest, AJobAttributeTheHeaderCannotHaveFailsTheJobNamingTheHeader) {
  EnvChanges logged = env_;
  logged["TARN_QJCL_LOG"] = File("qjcl.log").string();
  ASSERT_EQ(0, RunTool(kPrint, {File("logged.pxl").string()}, logged, dir_ / "logged").status);
  std::set<std::string> entries;
  std::istringstream lines(ReadText(File("qjcl.log")));
  for (std::string line; std::getline(lines, line);) entries.insert(line.substr(0, line.find(' ')));
  ASSERT_TRUE(entries.count("Nup") != 0 && entries.count("HostAddress") != 0) << ReadText(File("qjcl.log"));
  for (const std::string& entry : entries) {
    SCOPED_TRACE(entry);
    EnvChanges failing = env_;
    failing["TARN_QJCL_FAIL"] = entry;
    fs::remove(File("failing.pxl"));
    const ToolRun run = RunTool(kPrint, {File("failing.pxl").string()}, failing, dir_ / "failing");
    if (entry == "HostAddress") {
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_FALSE(HasPjl(tarnpxl::DecodeJob(ReadBytes(File("failing.pxl"))), "@HOAD="));
      continue;
    }
    EXPECT_EQ(1, run.status);
    EXPECT_EQ(run.err,
              "tarn-print: page 1: the job header could not be built: the job-attribute library (the model's driver "
              "file 3) gave no text for an attribute the job needs: it cannot be loaded, lacks the entry, or answered "
              "failure (error -510)\n");
    EXPECT_FALSE(fs::exists(File("failing.pxl")));
  }
}

// A refused setting names itself, its value and what it takes: a protocol
// version the job writer does not speak, a job note past the model's 127
// characters, a user-defined size outside the custom range (the length or
// width, not the paper code). Nothing prints; the limit itself prints.
TEST_F(PrintTest, ARefusedSettingNamesWhatItTakes) {
  const std::string note127(127, 'n'), note128(128, 'n');
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--set", "8205=3"}, "setting 8205 cannot be 3: it takes 0x02000000 to 0x02010000"},
      {{"--set", "5146=1", "--set-text", "5147=" + note128},
       "setting 5147 cannot be a text of 128 characters: it takes 0 to 127 characters"},
      {{"--set", "8=256", "--set", "9=2000", "--set", "10=3100"},
       "setting 10 cannot be 3100: a user-defined size takes 900 to 3048 (tenths of a millimetre)"},
      {{"--set", "8=256", "--set", "9=1400", "--set", "10=2000"},
       "setting 9 cannot be 1400: a user-defined size takes 1480 to 12000 (tenths of a millimetre)"},
      // The hard disk and the finisher are on or off: no other number is
      // taken as on.
      {{"--set", "0x1003=9"}, "setting 4099 cannot be 9: the printer's model offers 0 or 1"},
      {{"--set", "0x1003=-1"}, "setting 4099 cannot be -1: the printer's model offers 0 or 1"},
      {{"--set", "0x1002=7"}, "setting 4098 cannot be 7: the printer's model offers 0 or 1"},
      {{"--set", "0x1002=256"}, "setting 4098 cannot be 256: the printer's model offers 0 or 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    args.push_back(File("refused.pxl").string());
    const ToolRun run = Print(args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("tarn-print: " + c.message + "\n", run.err);
    EXPECT_FALSE(fs::exists(File("refused.pxl")));
  }
  PrintAndDecode({"--set", "5146=1", "--set-text", "5147=" + note127}, "note.pxl");
  PrintAndDecode({"--set", "8=256", "--set", "9=12000", "--set", "10=3048"}, "longest.pxl");
  // The finisher refused above was not fitted: stapling still needs it.
  const ToolRun staple = Print({"--set", "320=1", File("refused.pxl").string()});
  EXPECT_EQ(2, staple.status);
  EXPECT_NE(staple.err.find("Stapling needs the staple finisher."), std::string::npos) << staple.err;
}

// What killed tools leave behind (a job copied out beside the user's file,
// a module installed beside the driver's, a saved DEVMODE) carries the id of
// the process that wrote it: the next run removes such files of processes
// that have ended, and leaves a live writer's alone.
TEST_F(PrintTest, WhatKilledToolsLeftBehindIsRemovedByTheNextRun) {
  ASSERT_EQ(0, Print({"--pages", "1", File("first.pxl").string()}).status);
  fs::path driverDir;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "root"))
    if (e.path().filename() == "libtarnui.so") driverDir = e.path().parent_path();
  ASSERT_FALSE(driverDir.empty());
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  ASSERT_EQ(ended, waitpid(ended, nullptr, 0));
  const std::string dead = std::to_string(ended), live = std::to_string(getpid());
  const std::vector<fs::path> leftovers = {File("job.pxl.tarn-copy-" + dead + "-a1B2c3"),
                                           driverDir / ("libtarnui.so.new-" + dead),
                                           File("saved.dm.new-" + dead)};
  const fs::path inUse = File("job.pxl.tarn-copy-" + live + "-d4E5f6");
  for (const fs::path& f : leftovers) std::ofstream(f) << "half written";
  std::ofstream(inUse) << "being written";
  const ToolRun run = Print({"--save-devmode", File("saved.dm").string(), File("job.pxl").string()});
  ASSERT_EQ(0, run.status) << run.err;
  for (const fs::path& f : leftovers) EXPECT_FALSE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::exists(inUse));
  EXPECT_TRUE(tarnpxl::DecodeJob(ReadBytes(File("job.pxl"))).Ok());
  EXPECT_GT(fs::file_size(File("saved.dm")), 0u);
}

// Outputs that are no regular file: a named pipe gets the job (and the
// saved DEVMODE) for its reader and stays a pipe; a symbolic link leads both
// to the files it names and stays a link; a device node (the null device,
// made in the test's folder where this process may make one) takes them
// and stays that device.
TEST_F(PrintTest, OutputsIntoPipesAndDevicesAndThroughLinks) {
  const auto kind = [](const fs::path& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
  };
  tarn::testing::PipeReader jobReader(File("job.pipe"));
  tarn::testing::PipeReader devmodeReader(File("dm.pipe"));
  ASSERT_TRUE(jobReader.ok() && devmodeReader.ok());
  const ToolRun piped = Print({"--pages", "1", "--save-devmode", File("dm.pipe").string(), File("job.pipe").string()});
  const std::string job = jobReader.Collect(), devmode = devmodeReader.Collect();
  ASSERT_EQ(0, piped.status) << piped.err;
  const tarnpxl::Job decoded = tarnpxl::DecodeJob(std::vector<std::uint8_t>(job.begin(), job.end()));
  EXPECT_TRUE(decoded.Ok()) << (decoded.problems.empty() ? "" : decoded.problems[0].reason);
  EXPECT_EQ(1u, All(decoded, "BeginPage").size());
  EXPECT_GT(devmode.size(), 0u);
  EXPECT_EQ(static_cast<mode_t>(S_IFIFO), kind(File("job.pipe")));
  EXPECT_EQ(static_cast<mode_t>(S_IFIFO), kind(File("dm.pipe")));

  fs::create_directories(File("real"));
  fs::create_symlink("real/job.pxl", File("job.link"));
  fs::create_symlink(File("real/saved.dm"), File("dm.link"));
  const ToolRun linked = Print({"--pages", "1", "--save-devmode", File("dm.link").string(), File("job.link").string()});
  ASSERT_EQ(0, linked.status) << linked.err;
  EXPECT_EQ(static_cast<mode_t>(S_IFLNK), kind(File("job.link")));
  EXPECT_EQ(static_cast<mode_t>(S_IFLNK), kind(File("dm.link")));
  EXPECT_TRUE(tarnpxl::DecodeJob(ReadBytes(File("real/job.pxl"))).Ok());
  EXPECT_EQ(devmode, ReadText(File("real/saved.dm")));

  if (mknod(File("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device node may be made here: " << std::strerror(errno);
  const ToolRun nulled = Print({"--pages", "1", "--save-devmode", File("null").string(), File("null").string()});
  EXPECT_EQ(0, nulled.status) << nulled.err;
  struct stat st {};
  ASSERT_EQ(0, lstat(File("null").c_str(), &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(makedev(1, 3), st.st_rdev);
  EXPECT_EQ(0, st.st_size);
  // Nothing was staged beside any output.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename().string().find(".tarn-") != std::string::npos ||
        e.path().filename().string().find(".new-") != std::string::npos)
      names.push_back(e.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{}, names);
}

// A file the user may not write is refused by each writer, saying so, and
// stays as it was (also for root, whom its mode does not stop); a file that
// may be written is replaced and keeps its mode.
TEST_F(PrintTest, AFileTheUserMayNotWriteIsRefusedAndAReplacedOneKeepsItsMode) {
  const auto mode = [](const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  };
  const struct {
    const char* label;
    std::string program;
    std::function<std::vector<std::string>(const std::string&)> args;
    std::function<std::string(const std::string&)> refusal;  // all of stderr
  } writers[] = {
      {"tarn-print --save-devmode", kPrint,
       [&](const std::string& f) { return std::vector<std::string>{"--save-devmode", f, File("job.pxl").string()}; },
       [](const std::string& f) { return "tarn-print: cannot write " + f + ": Permission denied\n"; }},
      {"tarn-ui --save-devmode", kUi,
       [](const std::string& f) { return std::vector<std::string>{"--document", "--apply", "--save-devmode", f}; },
       [](const std::string& f) { return "tarn-ui: cannot write " + f + ": Permission denied\n"; }},
      {"tarn-print's job", kPrint, [](const std::string& f) { return std::vector<std::string>{"--pages", "1", f}; },
       [](const std::string& f) { return "tarn-print: cannot write " + f + ": Permission denied\n"; }},
  };
  int n = 0;
  for (const auto& w : writers) {
    SCOPED_TRACE(w.label);
    const fs::path locked = File("locked" + std::to_string(n)), open = File("open" + std::to_string(n));
    ++n;
    std::ofstream(locked) << "kept\n";
    std::ofstream(open) << "old\n";
    ASSERT_EQ(0, chmod(locked.c_str(), 0444));
    ASSERT_EQ(0, chmod(open.c_str(), 0640));
    const ToolRun refused = RunTool(w.program, w.args(locked.string()), env_, File("refused"));
    EXPECT_EQ(1, refused.status);
    EXPECT_NE(refused.err.find(w.refusal(locked.string())), std::string::npos) << refused.err;
    EXPECT_EQ("kept\n", ReadText(locked));
    EXPECT_EQ(0444u, mode(locked));
    const ToolRun replaced = RunTool(w.program, w.args(open.string()), env_, File("replaced"));
    EXPECT_EQ(0, replaced.status) << replaced.err;
    EXPECT_GT(fs::file_size(open), 4u);
    EXPECT_NE("old\n", ReadText(open));
    EXPECT_EQ(0640u, mode(open));
  }
}

// Each of the four writers (the job's output, both saved DEVMODEs, a
// favourite's export) as a plain user and as root, onto files of other
// owners in a world-writable folder and in a sticky one: a file the user may
// not write is refused before any work (the run's other output is not
// made); one that is written keeps its owner, group and mode.
TEST_F(PrintTest, EveryWriterAsksWhetherTheUserMayWriteAndKeepsTheOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other owners can only be set up by root";
  const passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user \"nobody\" to write as a plain user";
  std::string setpriv;
  for (const char* at : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (access(at, X_OK) == 0) setpriv = at;
  if (setpriv.empty()) GTEST_SKIP() << "no setpriv to run the tools as the plain user";
  const uid_t plain = nobody->pw_uid;
  const gid_t plainGroup = nobody->pw_gid;
  constexpr uid_t kOther = 4711;  // neither root nor the plain user
  ASSERT_EQ(0, chmod(dir_.c_str(), 0755));
  for (const char* folder : {"open", "plain-root"}) fs::create_directory(File(folder));
  ASSERT_EQ(0, chmod(File("open").c_str(), 0777));
  fs::create_directory(File("sticky"));
  ASSERT_EQ(0, chmod(File("sticky").c_str(), 01777));
  ASSERT_EQ(0, chown(File("plain-root").c_str(), plain, plainGroup));

  // Each user's own installation, with a favourite of its own to export.
  const auto run = [&](bool asRoot, const std::string& program, const std::vector<std::string>& args,
                       const std::string& stem) {
    if (asRoot) return RunTool(program, args, env_, File(stem));
    std::vector<std::string> all{"--reuid=" + std::to_string(plain), "--regid=" + std::to_string(plainGroup),
                                 "--clear-groups", program};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(setpriv, all, {{"TARN_ROOT", File("plain-root").string()}}, File(stem));
  };
  std::string favourite[2];
  for (const bool asRoot : {false, true}) {
    const std::string who = asRoot ? "root" : "plain";
    const ToolRun installed = run(asRoot, kPrint, {"--pages", "1", File("open/" + who + ".pxl").string()}, who);
    ASSERT_EQ(0, installed.status) << installed.err;
    const ToolRun saved = run(asRoot, kUistore, {"save", "Office TQ820", "Mine"}, who);
    ASSERT_EQ(0, saved.status) << saved.err;
    favourite[asRoot] = saved.out.substr(0, saved.out.find('\n'));
  }

  struct Writer {
    const char* label;
    std::string program;
    // The arguments writing `target`, with a second output `other` made only
    // once the work is done (empty: the writer has none).
    std::function<std::vector<std::string>(const std::string& target, const std::string& other, bool asRoot)> args;
    std::function<std::string(const std::string& target)> refusal;
  };
  const Writer writers[] = {
      {"tarn-print's job", kPrint,
       [](const std::string& t, const std::string& o, bool) {
         return std::vector<std::string>{"--pages", "1", "--save-devmode", o, t};
       },
       [](const std::string& t) { return "tarn-print: cannot write " + t + ": Permission denied\n"; }},
      {"tarn-print --save-devmode", kPrint,
       [](const std::string& t, const std::string& o, bool) {
         return std::vector<std::string>{"--pages", "1", "--save-devmode", t, o};
       },
       [](const std::string& t) { return "tarn-print: cannot write " + t + ": Permission denied\n"; }},
      {"tarn-ui --save-devmode", kUi,
       [](const std::string& t, const std::string& o, bool) {
         return std::vector<std::string>{"--document", "--apply", "--out", o, "--save-devmode", t};
       },
       [](const std::string& t) { return "tarn-ui: cannot write " + t + ": Permission denied\n"; }},
      {"tarn-uistore export", kUistore,
       [&](const std::string& t, const std::string&, bool asRoot) {
         return std::vector<std::string>{"export", "Office TQ820", favourite[asRoot], t};
       },
       [&](const std::string& t) {
         return "tarn-uistore: favourite " + favourite[0] + " cannot be exported to \"" + t +
                "\": the file may not be written\n";
       }},
  };
  struct Target {
    const char* label;
    bool asRoot;
    const char* folder;
    uid_t owner;
    mode_t mode;
    bool refused;
  };
  const Target targets[] = {
      {"another user's 644 file in a world-writable folder", false, "open", kOther, 0644, true},
      {"root's 600 file in a world-writable folder", false, "open", 0, 0600, true},
      {"another user's 644 file in a sticky folder", false, "sticky", kOther, 0644, true},
      {"another user's 666 file in a sticky folder", false, "sticky", kOther, 0666, false},
      {"the user's own 640 file in a sticky folder", false, "sticky", plain, 0640, false},
      {"a user's 600 file in a world-writable folder, as root", true, "open", kOther, 0600, false},
      {"a user's 640 file in a sticky folder, as root", true, "sticky", kOther, 0640, false},
  };
  int n = 0;
  for (const Writer& w : writers) {
    for (const Target& t : targets) {
      SCOPED_TRACE(std::string(w.label) + ": " + t.label);
      const std::string stem = "case" + std::to_string(n++);
      const std::string target = File(std::string(t.folder) + "/" + stem).string();
      const std::string other = File(std::string(t.asRoot ? "open" : "sticky") + "/" + stem + ".other").string();
      const gid_t group = t.owner == plain ? plainGroup : t.owner;
      std::ofstream(target) << "theirs\n";
      ASSERT_EQ(0, chown(target.c_str(), t.owner, group));
      ASSERT_EQ(0, chmod(target.c_str(), t.mode));
      const ToolRun r = run(t.asRoot, w.program, w.args(target, other, t.asRoot), stem);
      struct stat st {};
      ASSERT_EQ(0, stat(target.c_str(), &st));
      EXPECT_EQ(t.owner, st.st_uid);
      EXPECT_EQ(group, st.st_gid);
      EXPECT_EQ(t.mode, st.st_mode & 07777);
      if (t.refused) {
        EXPECT_EQ(1, r.status);
        EXPECT_EQ(w.refusal(target), r.err);
        EXPECT_EQ("theirs\n", ReadText(target));
        EXPECT_FALSE(fs::exists(other)) << "the work was done before the refusal";
      } else {
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_GT(fs::file_size(target), 7u);
      }
    }
  }
}

// An output that names a file the run reads (or the run's other output),
// also through a link, is a wrong command line: refused before anything is
// read or written, and the file stays as it was.
TEST_F(PrintTest, AnOutputThatIsAlsoAnInputIsRefused) {
  std::ofstream(File("in")) << "the input\n";
  fs::create_symlink(File("in"), File("in.link"));
  const std::string in = File("in").string(), link = File("in.link").string();
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {kPrint, {"--jpeg", in, in}, "the output " + in + " is the JPEG (--jpeg)"},
      {kPrint, {"--jpeg", in, link}, "the output " + link + " is the JPEG (--jpeg)"},
      {kPrint, {"--devmode", in, in}, "the output " + in + " is the DEVMODE read (--devmode)"},
      {kPrint, {"--devmode", in, "--save-devmode", link, File("job.pxl").string()},
       "--save-devmode " + link + " is the DEVMODE read (--devmode)"},
      {kPrint, {"--save-devmode", in, in}, "--save-devmode " + in + " is the output"},
      {kPrint, {"--save-devmode", File("new").string(), File("new").string()},
       "--save-devmode " + File("new").string() + " is the output"},
      {kUi, {"--document", "--apply", "--devmode", in, "--save-devmode", link},
       "--save-devmode " + link + " is the DEVMODE read (--devmode)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const ToolRun r = RunTool(c.program, c.args, env_, File("clash"));
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find(": " + c.said + "\n")) << r.err;
    EXPECT_EQ("the input\n", ReadText(File("in")));
    EXPECT_FALSE(fs::exists(File("new")));
    EXPECT_FALSE(fs::exists(File("job.pxl")));
  }
}

// The spooler's job files left in its folder (none once every job ended).
std::vector<std::string> SpoolFiles(const fs::path& root) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root / "drive_c" / "Windows" / "System32" / "spool" / "PRINTERS", ec))
    names.push_back(e.path().filename().string());
  return names;
}

// Whether the file holds `text` before `limit` passes.
bool WaitForText(const fs::path& file, const std::string& text,
                 std::chrono::steady_clock::duration limit = std::chrono::minutes(5)) {
  for (const auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    if (ReadText(file).find(text) != std::string::npos) return true;
  return false;
}

// Reads a named pipe to its end (all its writers gone).
std::string ReadPipe(const fs::path& pipe) {
  const int fd = open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
  std::string got;
  char buffer[65536];
  for (ssize_t n; fd >= 0 && ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
    if (n > 0) got.append(buffer, static_cast<std::size_t>(n));
  if (fd >= 0) close(fd);
  return got;
}

// Named pipes nobody reads yet: tarn-print says it waits for a reader of
// each (the saved DEVMODE's, then the job's) and writes each whole once
// its reader comes.
TEST_F(PrintTest, AnOutputPipeWithoutAReaderIsWaitedForSayingSo) {
  ASSERT_EQ(0, mkfifo(File("dm.pipe").c_str(), 0600));
  ASSERT_EQ(0, mkfifo(File("job.pipe").c_str(), 0600));
  StartedTool tool(kPrint, {"--pages", "1", "--save-devmode", File("dm.pipe").string(), File("job.pipe").string()},
                   env_, File("waiting"));
  const fs::path err = File("waiting.err");
  ASSERT_TRUE(WaitForText(err, "tarn-print: waiting for a reader of " + File("dm.pipe").string() + "\n"))
      << ReadText(err);
  const std::string devmode = ReadPipe(File("dm.pipe"));
  ASSERT_TRUE(WaitForText(err, "tarn-print: waiting for a reader of " + File("job.pipe").string() + "\n"))
      << ReadText(err);
  const std::string job = ReadPipe(File("job.pipe"));
  const ToolRun run = tool.Wait();
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_GT(devmode.size(), sizeof(DEVMODEW));
  EXPECT_TRUE(tarnpxl::DecodeJob(std::vector<std::uint8_t>(job.begin(), job.end())).Ok());
  EXPECT_EQ(std::vector<std::string>{}, SpoolFiles(dir_ / "root"));
}

// The reader of the job's pipe goes away part-way: tarn-print is not killed
// by the broken pipe but says what happened, exits 1 and leaves no spool
// files behind. The pipe holds one page, so the job cannot fit in it.
TEST_F(PrintTest, AnOutputPipeWhoseReaderGoesAwayFailsTheJobSayingSo) {
  const fs::path pipe = File("job.pipe");
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
  StartedTool tool(kPrint, {"--pages", "3", pipe.string()}, env_, File("gone"));
  // The first bytes of the job, then the reader closes its end.
  std::size_t got = 0;
  char buffer[1024];
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
       got == 0 && std::chrono::steady_clock::now() < end;) {
    const ssize_t n = read(reader, buffer, sizeof buffer);
    if (n > 0) got += static_cast<std::size_t>(n);
    else std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  close(reader);
  ASSERT_GT(got, 0u);
  const ToolRun run = tool.Wait();
  EXPECT_EQ(1, run.status) << run.err;
  EXPECT_EQ("tarn-print: the reader of " + pipe.string() + " went away before it had the whole job\n", run.err);
  EXPECT_EQ(std::vector<std::string>{}, SpoolFiles(dir_ / "root"));
  struct stat st {};
  ASSERT_EQ(0, lstat(pipe.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// An interrupt (SIGINT, SIGTERM) while tarn-print waits for the reader of
// its output pipe deletes the job: the tool says so and fails as a deleted
// job fails (exit status 1), the pipe gets nothing, and the spool folder
// holds nothing of the job (not only after the next job's sweep).
TEST_F(PrintTest, AnInterruptWhileTheOutputPipeWaitsDeletesTheJob) {
  const struct {
    int signal;
    const char* name;
  } interrupts[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
  for (const auto& i : interrupts) {
    SCOPED_TRACE(i.name);
    const fs::path pipe = File(std::string(i.name) + ".pipe");
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    StartedTool tool(kPrint, {"--pages", "1", pipe.string()}, env_, File(i.name));
    const fs::path err = File(std::string(i.name) + ".err");
    ASSERT_TRUE(WaitForText(err, "tarn-print: waiting for a reader of " + pipe.string() + "\n")) << ReadText(err);
    // The job is spooled whole meanwhile: its bytes and its record.
    std::vector<std::string> spooled = SpoolFiles(dir_ / "root");
    std::sort(spooled.begin(), spooled.end());
    ASSERT_EQ(2u, spooled.size());
    EXPECT_EQ(spooled[0].substr(0, 5) + ".SHD", spooled[0]);
    EXPECT_EQ(spooled[0].substr(0, 5) + ".SPL", spooled[1]);
    ASSERT_EQ(0, kill(tool.pid(), i.signal));
    const ToolRun run = tool.Wait();
    EXPECT_EQ(1, run.status) << run.err;
    const std::size_t said = run.err.find("tarn-print: interrupted: deleting the job\n");
    EXPECT_NE(std::string::npos, said) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(" was deleted\n", said)) << run.err;
    EXPECT_EQ(std::vector<std::string>{}, SpoolFiles(dir_ / "root"));
    // Still a pipe, and nothing was written into it: a reader finds no writer.
    struct stat st {};
    ASSERT_EQ(0, lstat(pipe.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    char byte = 0;
    EXPECT_EQ(0, read(reader, &byte, 1));
    close(reader);
  }
}

// A reader that opened the output pipe but reads nothing holds the job's
// copy once the pipe is full: one interrupt still deletes the job and ends
// the run (exit 1), leaving nothing in the spool folder, without a second.
TEST_F(PrintTest, AnInterruptWhileThePipesReaderReadsNothingDeletesTheJob) {
  const fs::path pipe = File("stalled.pipe");
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  StartedTool tool(kPrint, {"--pages", "6", pipe.string()}, env_, File("stalled"));
  const fs::path err = File("stalled.err");
  ASSERT_TRUE(WaitForText(err, "tarn-print: waiting for a reader of " + pipe.string() + "\n")) << ReadText(err);
  const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  // The writer has filled the pipe: it waits for a read that never comes.
  const int capacity = fcntl(reader, F_GETPIPE_SZ);
  ASSERT_GT(capacity, 0);
  int queued = 0;
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
       queued < capacity && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    ASSERT_EQ(0, ioctl(reader, FIONREAD, &queued));
  ASSERT_EQ(capacity, queued) << "the job fills the pipe";
  ASSERT_EQ(0, kill(tool.pid(), SIGINT));
  // A hang guard only: the run ends on its own once the job is deleted.
  siginfo_t info{};
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(5);
       info.si_pid == 0 && std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(20)))
    ASSERT_EQ(0, waitid(P_PID, static_cast<id_t>(tool.pid()), &info, WEXITED | WNOHANG | WNOWAIT));
  if (info.si_pid == 0) kill(tool.pid(), SIGKILL);
  const ToolRun run = tool.Wait();
  close(reader);
  ASSERT_NE(0, info.si_pid) << "one interrupt did not end the run";
  EXPECT_EQ(1, run.status) << run.err;
  const std::size_t said = run.err.find("tarn-print: interrupted: deleting the job\n");
  EXPECT_NE(std::string::npos, said) << run.err;
  EXPECT_NE(std::string::npos, run.err.find(" was deleted\n", said)) << run.err;
  EXPECT_EQ(std::vector<std::string>{}, SpoolFiles(dir_ / "root"));
}

// Eight jobs and a sheet start at once on one installation, three rounds:
// in the first all nine install the driver files and add the printer at
// once on a fresh installation; later starts check the installed files and
// find them there. Every job prints, each with its own settings (portrait or
// landscape, its own name), and the sheet stores the printer's settings
// meanwhile.
TEST_F(PrintTest, EightJobsAndASheetAtOnceAllSucceed) {
  constexpr int kJobs = 8;
  ASSERT_FALSE(fs::exists(dir_ / "root"));
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::unique_ptr<StartedTool>> jobs;
    for (int i = 0; i < kJobs; ++i) {
      const std::string name = "r" + std::to_string(round) + "-" + std::to_string(i);
      jobs.push_back(std::make_unique<StartedTool>(
          kPrint,
          std::vector<std::string>{"--doc", "job " + name, "--set", i % 2 == 0 ? "7=1" : "7=2",
                                   File(name + ".pxl").string()},
          env_, File(name)));
    }
    StartedTool sheet(kUi, {"--device", "--apply"}, env_, File("sheet-" + std::to_string(round)));
    for (int i = 0; i < kJobs; ++i) {
      const std::string name = "r" + std::to_string(round) + "-" + std::to_string(i);
      const ToolRun run = jobs[static_cast<std::size_t>(i)]->Wait();
      ASSERT_EQ(0, run.status) << name << ": " << run.err;
      const tarnpxl::Job job = tarnpxl::DecodeJob(ReadBytes(File(name + ".pxl")));
      EXPECT_TRUE(job.Ok()) << name;
      EXPECT_TRUE(HasPjl(job, "@PJL COMMENT DNAME=job " + name)) << name;
      EXPECT_EQ(1u, All(job, "BeginPage").size()) << name;
      EXPECT_EQ(i % 2 == 0 ? 0 : 90, PageAngle(job)) << name << ": its own orientation";
    }
    const ToolRun ui = sheet.Wait();
    EXPECT_EQ(0, ui.status) << ui.err;
  }
  // Every job was delivered to its file: the spool folder keeps nothing of
  // any of them.
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir_ / "root/drive_c/Windows/System32/spool/PRINTERS", ec))
    left.push_back(entry.path().filename().string());
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_TRUE(left.empty()) << left.size() << " files, the first " << left.front();
}

// A setting the model describes with no options of its own keeps its own
// range at --set: a zoom below 25 percent is refused before anything prints,
// naming the range; one inside it prints.
TEST_F(PrintTest, AValueOutsideTheSettingsOwnRangeIsRefused) {
  const ToolRun run = Print({"--set", "1281=1", "--set", "263=24", File("small.pxl").string()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(run.err.find("setting 263 cannot be 24: it takes 25 to 400"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(File("small.pxl")));
  const ToolRun over = Print({"--set", "1281=1", "--set", "263=401", File("large.pxl").string()});
  EXPECT_EQ(2, over.status);
  EXPECT_NE(over.err.find("setting 263 cannot be 401"), std::string::npos) << over.err;
  for (const char* zoom : {"263=25", "263=400"}) {
    SCOPED_TRACE(zoom);
    const tarnpxl::Job job = PrintAndDecode({"--set", "1281=1", "--set", zoom}, "zoom.pxl");
    EXPECT_EQ(1u, All(job, "BeginPage").size());
  }
}

// A number is taken whole: one that the setting's width would keep as
// another number (65539 in two bytes is 3, 65538 is 2, -65534 is 2, 257 in a
// byte is 1) is refused by tarn-print and by tarn-uistore alike, saying what
// the setting holds, before anything is printed or saved. The same values
// one width lower are taken. (Every setting of the dictionary is judged in
// the core's tests; here each tool shows it judges through them.)
TEST_F(PrintTest, ANumberIsTakenWholeOrRefusedByEveryTool) {
  // In range, the settings print and save as asked (and the printer is
  // installed for tarn-uistore).
  const tarnpxl::Job three = PrintAndDecode({"--pages", "1", "--set", "12=3"}, "three.pxl");
  EXPECT_TRUE(HasPjl(three, "@PJL SET COPIES=3"));
  const ToolRun kept = RunTool(kUistore, {"save", "Office TQ820", "Landscape", "7=2"}, env_, File("kept"));
  EXPECT_EQ(0, kept.status) << kept.err;
  const struct {
    const char* pair;
    const char* holds;
  } cases[] = {
      {"12=65539", "setting 12 holds -32768 to 32767, not 65539"},
      {"7=65538", "setting 7 holds -32768 to 32767, not 65538"},
      {"7=-65534", "setting 7 holds -32768 to 32767, not -65534"},
      {"270=257", "setting 270 holds 0 to 255, not 257"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pair);
    const ToolRun printed = Print({"--set", c.pair, File("wrapped.pxl").string()});
    EXPECT_EQ(2, printed.status);
    EXPECT_EQ(0u, printed.err.find(std::string("tarn-print: --set: ") + c.holds + "\n")) << printed.err;
    EXPECT_FALSE(fs::exists(File("wrapped.pxl")));
    const ToolRun saved = RunTool(kUistore, {"save", "Office TQ820", "Wrapped", c.pair}, env_, File("save"));
    EXPECT_EQ(2, saved.status);
    EXPECT_EQ(std::string("tarn-uistore: ") + c.holds + "\n", saved.err);
  }
  const ToolRun listed = RunTool(kUistore, {"favorites", "Office TQ820"}, env_, File("list"));
  EXPECT_EQ(0, listed.status) << listed.err;
  EXPECT_NE(std::string::npos, listed.out.find("Landscape")) << listed.out;
  EXPECT_EQ(std::string::npos, listed.out.find("Wrapped")) << listed.out;
}

// Job accounting on, each owner source that sends a typed name, in each
// account mode: the name typed in the device sheet is stored (the next
// sheet shows it), and every job sends it as the owner. The field stands
// with its label for each of these sources.
TEST_F(PrintTest, TheTypedOwnerNameOfEverySourceIsKeptAndSent) {
  // Job accounting switched on in the printer's settings.
  PrintAndDecode({"--pages", "1", "--set", "5203=1"}, "install.pxl");
  const struct {
    const char* mode;    // the account mode's entry
    const char* source;  // the owner source's entry
    const char* stored;  // the report's line of the owner source
    const char* name;    // the report's line of the typed name
  } cases[] = {
      {"0", "1", "5127 Owner name from: 4", "5121 Owner name: \"Carol4\""},
      {"0", "2", "5127 Owner name from: 6", "5121 Owner name: \"Carol6\""},
      {"0", "3", "5127 Owner name from: 7", "5121 Owner name: \"Carol7\""},
      {"1", "1", "5178 Owner name from: 4", "5150 Owner name: \"Dave4\""},
      {"1", "3", "5178 Owner name from: 7", "5150 Owner name: \"Dave7\""},
  };
  for (const auto& c : cases) {
    const std::string typed = std::string(c.name).substr(std::string(c.name).find('"') + 1,
                                                         std::string(c.name).size() - std::string(c.name).find('"') - 2);
    SCOPED_TRACE(std::string(c.stored) + ", " + typed);
    const ToolRun sheet = RunTool(kUi,
                                  {"--device", "--do", "tab 1", "--do", std::string("select 3474 ") + c.mode, "--do",
                                   std::string("select 1061 ") + c.source, "--do", "type 1343 " + typed, "--apply"},
                                  env_, File("sheet"));
    ASSERT_EQ(0, sheet.status) << sheet.err;
    EXPECT_NE(sheet.out.find(c.stored), std::string::npos) << sheet.out;
    EXPECT_NE(sheet.out.find(c.name), std::string::npos) << sheet.out;
    // Reopened untouched, the sheet stores the same name again.
    const ToolRun again = RunTool(kUi, {"--device", "--apply"}, env_, File("again"));
    ASSERT_EQ(0, again.status) << again.err;
    EXPECT_NE(again.out.find(c.name), std::string::npos) << again.out;
    const tarnpxl::Job job = PrintAndDecode({"--pages", "1"}, "owner.pxl");
    EXPECT_TRUE(HasPjl(job, ":" + typed + "\"")) << "the job owner is not " << typed;
  }
}

// A job type released with a user ID (Secure, Hold), chosen in the list
// past its details dialog, is refused when the page is left and at OK,
// naming what is missing; nothing is stored, so no job that the printer
// cannot release is made. With the ID given in the details it is taken.
TEST_F(PrintTest, AJobTypeNeedingAUserIdIsRefusedAtOkWithoutOne) {
  PrintAndDecode({"--pages", "1"}, "install.pxl");
  const struct {
    const char* entry;  // of the job type list
    const char* says;   // the refusal's words
    std::vector<std::string> details;
  } cases[] = {
      {"1", "Secure printing needs a user ID", {"click 3833", "type 1549 Bob", "type 1550 4321", "click 1092"}},
      {"2", "Sample printing needs a user ID", {"click 3833", "type 1549 Bob", "click 1092"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string pick = std::string("select 1699 ") + c.entry;
    const ToolRun ok = RunSheet({pick}, File("refused.dm").string());
    EXPECT_EQ(1, ok.status);
    EXPECT_NE(ok.err.find(std::string("the sheet refused OK and stored nothing: ") + c.says), std::string::npos)
        << ok.err;
    EXPECT_FALSE(fs::exists(File("refused.dm")));
    // Another tab: the page keeps the front.
    const ToolRun left = RunSheet({pick, "tab 2"}, File("refused.dm").string());
    EXPECT_EQ(1, left.status);
    EXPECT_NE(left.err.find("step failed: tab 2"), std::string::npos) << left.err;
    EXPECT_NE(left.out.find(c.says), std::string::npos) << left.out;
    EXPECT_FALSE(fs::exists(File("refused.dm")));
  }
  // Given in the details, the ID goes with the job (and stays the user's for
  // later sheets, so this comes after every refusal).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    const std::string pick = std::string("select 1699 ") + c.entry;
    std::vector<std::string> steps = {pick};
    steps.insert(steps.end(), c.details.begin(), c.details.end());
    const ToolRun given = RunSheet(steps, File("given.dm").string());
    ASSERT_EQ(0, given.status) << given.err;
    const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", File("given.dm").string()}, "given.pxl");
    EXPECT_TRUE(HasPjl(job, "@USID=Bob")) << "the user ID is not sent";
  }
}

// A password cut to the field's length is told by its length: the typed
// text stands on no output of tarn-ui, neither whole nor as much as the
// field kept.
TEST_F(PrintTest, APasswordTheFieldCutsIsNotEchoed) {
  PrintAndDecode({"--pages", "1"}, "install.pxl");
  const ToolRun run = RunTool(kUi,
                              {"--document", "--do", "select 1699 3", "--do", "click 3833", "--do", "type 1557 7",
                               "--do", "type 1558 906142", "--do", "key escape", "--apply"},
                              env_, File("sheet"));
  EXPECT_EQ(1, run.status);
  EXPECT_NE(run.err.find("field 1558 took 4 of the 6 characters typed"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("step failed: type 1558 (6 characters, not shown)"), std::string::npos) << run.err;
  for (const std::string& output : {run.out, run.err}) {
    EXPECT_EQ(output.find("9061"), std::string::npos) << output;
  }
}

// The document lays itself out on any paper the model offers: a
// user-defined size made in the document sheet, the smallest the model takes
// among them, prints the whole page (heading, body, the resident line,
// footer, the photo and the clipped shapes) on a page of that size.
TEST_F(PrintTest, TheDocumentPrintsWholeOnTheSmallestUserDefinedSize) {
  const struct {
    const char* width;
    const char* length;
    double mmWide, mmLong;
  } sizes[] = {{"90", "148", 90, 148}, {"120", "160", 120, 160}};
  for (const auto& size : sizes) {
    const std::string name = std::string(size.width) + "x" + size.length;
    SCOPED_TRACE(name);
    const std::string saved = File(name + ".dm").string();
    const ToolRun sheet = RunTool(kUi,
                                  {"--document", "--do", "click 3855", "--do", "select 1006 7", "--do",
                                   std::string("type 3791 ") + size.width, "--do",
                                   std::string("type 3792 ") + size.length, "--do", "click 1092", "--do",
                                   "click 1092", "--apply", "--save-devmode", saved},
                                  env_, dir_ / "sheet");
    ASSERT_EQ(0, sheet.status) << sheet.err;
    const ToolRun run = Print({"--devmode", saved, File(name + ".pxl").string()});
    ASSERT_EQ(0, run.status) << run.err;
    const tarnpxl::Job job = tarnpxl::DecodeJob(ReadBytes(File(name + ".pxl")));
    ASSERT_TRUE(job.Ok()) << (job.problems.empty() ? "" : job.problems[0].reason);
    ASSERT_EQ(1u, All(job, "BeginPage").size());
    // The page is the paper chosen, in millimetres.
    const tarnpxl::Attribute* media = All(job, "BeginPage")[0]->Find("CustomMediaSize");
    const tarnpxl::Attribute* units = All(job, "BeginPage")[0]->Find("CustomMediaSizeUnits");
    ASSERT_NE(media, nullptr);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->value.Int(), 1) << "millimetres";
    EXPECT_EQ(media->value.items, (std::vector<double>{size.mmWide, size.mmLong}));
    int texts = 0, images = 0, clips = 0;
    for (const tarnpxl::Operator& op : job.operators) {
      if (op.name == "Text" || op.name == "TextPath") ++texts;
      if (op.name == "BeginImage") ++images;
      if (op.name == "SetClipReplace" || op.name == "SetClipIntersect" || op.name == "SetClipRectangle") ++clips;
    }
    EXPECT_GE(texts, 8) << "heading, body, non-Latin lines, resident line, footer";
    EXPECT_GE(images, 1) << "the photo";
    EXPECT_GE(clips, 1) << "the shapes";
  }
}

// Two settings the model's rules do not allow together (a booklet with two
// pages a side) are refused at --set with the rule's own words; a DEVMODE
// handed in that holds them anyway is brought in line before the job, so
// the booklet prints (five pages on two sheets: four sides).
TEST_F(PrintTest, TheModelsRulesHoldForSetAndForAGivenDevmode) {
  const ToolRun run = Print({"--pages", "5", "--set", "321=2", "--set", "295=2", File("both.pxl").string()});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(run.err.find("setting 295 cannot be 2 with the other settings: Posters and booklets place one page on "
                         "each side of a sheet."),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(File("both.pxl")));
  // The rules see a change of the printer's settings block given beside:
  // folding without the finisher (0x1002) is refused as well.
  const ToolRun fold = Print({"--set", "0x1002=0", "--set", "342=1", File("fold.pxl").string()});
  EXPECT_EQ(2, fold.status);
  EXPECT_NE(fold.err.find("setting 342 cannot be 1 with the other settings: Folding needs the finisher."),
            std::string::npos)
      << fold.err;

  // Each setting alone is allowed; a DEVMODE with both is made from the
  // bytes each of them changes in the defaults.
  ASSERT_EQ(0, Print({"--save-devmode", File("plain.dm").string(), File("plain.pxl").string()}).status);
  ASSERT_EQ(0, Print({"--set", "321=2", "--save-devmode", File("booklet.dm").string(), File("b.pxl").string()}).status);
  ASSERT_EQ(0, Print({"--set", "295=2", "--save-devmode", File("two.dm").string(), File("t.pxl").string()}).status);
  std::vector<std::uint8_t> both = ReadBytes(File("plain.dm"));
  const std::vector<std::uint8_t> booklet = ReadBytes(File("booklet.dm")), two = ReadBytes(File("two.dm"));
  ASSERT_EQ(both.size(), booklet.size());
  ASSERT_EQ(both.size(), two.size());
  for (std::size_t i = 0; i < both.size(); ++i) {
    if (booklet[i] != both[i]) both[i] = booklet[i];
    else if (two[i] != both[i]) both[i] = two[i];
  }
  {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(File("both.dm").c_str(), "wb"), std::fclose);
    ASSERT_EQ(both.size(), std::fwrite(both.data(), 1, both.size(), f.get()));
  }
  const tarnpxl::Job job = PrintAndDecode({"--pages", "5", "--devmode", File("both.dm").string()}, "given.pxl");
  EXPECT_EQ(4u, All(job, "BeginPage").size());
}

// A rule of the model that only refuses (it sets nothing): a Mailbox job
// (334 = 3) needs the printer's hard disk (0x1003). Asked for with --set
// without the disk, it is refused with the rule's text before anything
// prints; a DEVMODE saved while the disk was there fails at StartDoc once
// the disk is gone, naming the rule, and prints again with the disk back.
TEST_F(PrintTest, ARuleThatOnlyRefusesHoldsForSetAndAtStartDoc) {
  const std::string rule = "Mailbox jobs are kept on the printer's hard disk.";
  const ToolRun set = Print({"--set", "0x1003=0", "--set", "334=3", File("mailbox.pxl").string()});
  EXPECT_EQ(2, set.status);
  EXPECT_EQ("tarn-print: setting 334 cannot be 3 with the other settings: " + rule + "\n", set.err);
  EXPECT_FALSE(fs::exists(File("mailbox.pxl")));

  const tarnpxl::Job kept =
      PrintAndDecode({"--set", "334=3", "--save-devmode", File("mailbox.dm").string()}, "with-disk.pxl");
  EXPECT_TRUE(std::any_of(kept.pjlTrailer.begin(), kept.pjlTrailer.end(), [](const tarnpxl::PjlLine& l) {
    return l.text.find("STOREDJOBTYPE=PERSONALBOX") != std::string::npos;
  }));
  ASSERT_EQ(0, Print({"--set", "0x1003=0", "--save-devmode", File("no-disk.dm").string(), File("no-disk.pxl").string()})
                   .status);
  const ToolRun given = Print({"--devmode", File("mailbox.dm").string(), File("given.pxl").string()});
  EXPECT_EQ(1, given.status);
  EXPECT_EQ("tarn-print: StartDoc failed: " + rule + "\n", given.err);
  EXPECT_FALSE(fs::exists(File("given.pxl")));
  // The same --set is refused on a DEVMODE given.
  const ToolRun both =
      Print({"--devmode", File("no-disk.dm").string(), "--set", "334=3", File("both.pxl").string()});
  EXPECT_EQ(2, both.status);
  EXPECT_NE(both.err.find(rule), std::string::npos) << both.err;
  ASSERT_EQ(0, Print({"--set", "0x1003=1", File("disk.pxl").string()}).status);
  PrintAndDecode({"--devmode", File("mailbox.dm").string()}, "disk-back.pxl");
}

// A Secure job (334 = 1) needs the user's name for the job (5129): without
// it, or with blanks only (which the sheet's edit refuses too), the job
// fails at StartDoc with the driver's own words; with it, it prints.
TEST_F(PrintTest, AJobTypeWithoutItsUserNameSaysWhatIsMissing) {
  for (const char* blank : {"", " ", "   ", "\xe3\x80\x80"}) {
    SCOPED_TRACE(std::string("name \"") + blank + "\"");
    std::vector<std::string> args = {"--set", "334=1"};
    if (*blank) args.insert(args.end(), {"--set-text", std::string("5129=") + blank});
    args.push_back(File("secure.pxl").string());
    const ToolRun run = Print(args);
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("tarn-print: StartDoc failed: This kind of job needs a user name. Enter one in the printing "
              "preferences, then print again.\n",
              run.err);
    EXPECT_FALSE(fs::exists(File("secure.pxl")));
  }
  const tarnpxl::Job named = PrintAndDecode({"--set", "334=1", "--set-text", "5129=ana"}, "named.pxl");
  EXPECT_EQ(1u, All(named, "BeginPage").size());
}

// The footers' "Page N of M" texts of a job, in stream order (the last
// 11-glyph text of each sheet side).
std::vector<std::vector<double>> Footers(const tarnpxl::Job& job) {
  std::vector<std::vector<double>> footers;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "BeginPage") footers.emplace_back();
    const tarnpxl::Attribute* data = op.Find("TextData");
    if (op.name == "Text" && data != nullptr && data->value.items.size() == 11 && !footers.empty())
      footers.back() = data->value.items;
  }
  return footers;
}

// "Order: Last page first" sends the pages last to first and says so in the
// job's information; "First page first" (the default) first to last. A
// footer "Page 3 of 3" repeats its digit's glyph, the others do not.
TEST_F(PrintTest, TheOrderChoiceDecidesWhichPageComesFirst) {
  const auto lastPage = [](const std::vector<double>& footer) { return footer.size() == 11 && footer[5] == footer[10]; };
  const auto jobInfo = [](const tarnpxl::Job& job, const std::string& text) {
    return std::any_of(job.pjlTrailer.begin(), job.pjlTrailer.end(),
                       [&](const tarnpxl::PjlLine& l) { return l.text.find(text) != std::string::npos; });
  };
  const tarnpxl::Job first = PrintAndDecode({"--pages", "3", "--doc", "Order", "--set", "331=0"}, "first.pxl");
  const tarnpxl::Job last = PrintAndDecode({"--pages", "3", "--doc", "Order", "--set", "331=1"}, "last.pxl");
  const auto firstFooters = Footers(first), lastFooters = Footers(last);
  ASSERT_EQ(3u, firstFooters.size());
  ASSERT_EQ(3u, lastFooters.size());
  EXPECT_FALSE(lastPage(firstFooters[0]));
  EXPECT_TRUE(lastPage(firstFooters[2]));
  EXPECT_TRUE(lastPage(lastFooters[0]));
  EXPECT_FALSE(lastPage(lastFooters[2]));
  EXPECT_TRUE(jobInfo(first, "PAGEORDER=1TON"));
  EXPECT_TRUE(jobInfo(last, "PAGEORDER=NTO1"));
}

// The Collate box of the document sheet, ticked with two copies, prints
// collated copies: the job asks the printer for them ("COLLATE=ON") and its
// pages come 1, 2, 1, 2. Left clear, the copies come uncollated, each page
// twice in its place.
TEST_F(PrintTest, TheCollateBoxTickedPrintsCollatedCopies) {
  const struct {
    const char* name;
    bool tick;
    const char* pjl;
  } cases[] = {{"ticked", true, "@PJL SET COLLATE=ON"}, {"left clear", false, "@PJL SET COLLATE=OFF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    env_ = {{"TARN_ROOT", (dir_ / (std::string("root-") + c.name)).string()}};
    const fs::path devmode = File(std::string(c.name) + ".dm");
    std::vector<std::string> ui = {"--document", "--do", "type 1011 2"};
    if (c.tick) ui.insert(ui.end(), {"--do", "click 1031"});
    ui.insert(ui.end(), {"--apply", "--save-devmode", devmode.string()});
    const ToolRun sheet = RunTool(kUi, ui, env_, dir_ / "sheet");
    ASSERT_EQ(0, sheet.status) << sheet.err;
    EXPECT_EQ(c.tick, sheet.out.find("18 Collate: 1") != std::string::npos) << sheet.out;
    const tarnpxl::Job job =
        PrintAndDecode({"--pages", "2", "--devmode", devmode.string()}, std::string(c.name) + ".pxl");
    EXPECT_TRUE(std::any_of(job.pjlHeader.begin(), job.pjlHeader.end(),
                            [&](const tarnpxl::PjlLine& l) { return l.text == c.pjl; }));
    const auto footers = Footers(job);
    if (c.tick) {
      ASSERT_EQ(4u, footers.size());
      EXPECT_NE(footers[0], footers[1]);
      EXPECT_EQ(footers[0], footers[2]);
      EXPECT_EQ(footers[1], footers[3]);
    } else {
      ASSERT_EQ(2u, footers.size());
      EXPECT_NE(footers[0], footers[1]);
      EXPECT_TRUE(std::any_of(job.pjlTrailer.begin(), job.pjlTrailer.end(), [](const tarnpxl::PjlLine& l) {
        return l.text.find("PAGECOPIES=2") != std::string::npos;
      }));
    }
  }
}

// Finishing chosen on the main page of the document sheet, on a printer
// with its finisher, reaches the job header: the staple and punch, and the
// output tray the finishing sends the sheets to. A job without them says
// no staple or punch and names the main tray.
TEST_F(PrintTest, FinishingChosenInTheSheetReachesTheJobHeader) {
  // The finisher fitted (the printer keeps that for later jobs).
  const tarnpxl::Job plain = PrintAndDecode({"--pages", "1", "--set", "0x1002=1"}, "plain.pxl");
  EXPECT_TRUE(HasPjl(plain, "@PJL SET OUTBIN=OUTTRAY1"));
  EXPECT_FALSE(HasPjl(plain, "@PJL SET STAPLE="));
  EXPECT_FALSE(HasPjl(plain, "@PJL SET PUNCH="));
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> pjl;
  };
  const Case cases[] = {
      {"staple top left", {"select 1018 1"}, {"@PJL SET STAPLE=TOPLEFT", "@PJL SET OUTBIN=OUTTRAY2"}},
      {"two staples on the left", {"select 1018 8"}, {"@PJL SET STAPLE=LEFTDUAL", "@PJL SET OUTBIN=OUTTRAY2"}},
      {"holes on the left", {"select 1019 1"}, {"@PJL SET PUNCH=TWO", "@PJL SET PUNCHPOSITION=LEFT"}},
      {"holes at the bottom, both sides", {"select 1012 1", "select 1019 4"},
       {"@PJL SET PUNCH=TWO", "@PJL SET PUNCHPOSITION=BOTTOM", "@PJL SET DUPLEX=ON"}},
      {"stapled and punched", {"select 1018 1", "select 1019 1"},
       {"@PJL SET STAPLE=TOPLEFT", "@PJL SET PUNCH=TWO", "@PJL SET OUTBIN=OUTTRAY2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved = File(std::string(c.name) + ".dm").string();
    const ToolRun sheet = RunSheet(c.steps, saved);
    ASSERT_EQ(0, sheet.status) << sheet.err;
    EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
    const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", saved}, std::string(c.name) + ".pxl");
    for (const std::string& line : c.pjl)
      EXPECT_TRUE(std::any_of(job.pjlHeader.begin(), job.pjlHeader.end(),
                              [&](const tarnpxl::PjlLine& l) { return l.text == line; }))
          << line;
  }
}

// Every entry of the paper-source list of the sheet's paper dialog, picked
// on a printer with its lower tray unit, reaches the job: the PJL header
// names the tray, and so do each page's begin (the printer's media source
// of the tray) and each page line of the job information (the tray's number
// there: 1 the upper cassette, 3 the lower one, 5 the bypass tray). The
// list has no entry beyond these. The same tray set on the command line
// (the paper source alone, as the sheet stores it) reaches the job too.
TEST_F(PrintTest, EveryTrayOfTheSheetsSourceListReachesTheJob) {
  // The lower tray unit fitted (the printer keeps that for later jobs).
  PrintAndDecode({"--pages", "1", "--set", "0x1001=1"}, "unit.pxl");
  const auto pick = [&](int entry, const std::string& devmode) {
    return RunTool(kUi,
                   {"--document", "--do", "click 3855", "--do", "select 1016 " + std::to_string(entry), "--do",
                    "click 1092", "--apply", "--save-devmode", devmode},
                   env_, dir_ / "sheet");
  };
  const struct {
    const char* name;
    const char* stored;  // the sheet's report of setting 265 (none: the default)
    const char* value;   // setting 265's value
    const char* pjl;
    const char* mediaSource;
    const char* inTray;
  } cases[] = {
      {"automatic", nullptr, "7", "@PJL SET MEDIASOURCE=AUTO", "AutoSelect", "INTRAY[0]"},
      {"tray 1 (bypass)", "265 Paper source: 4", "4", "@PJL SET MEDIASOURCE=TRAY1", "MultiPurposeTray", "INTRAY[5]"},
      {"tray 2", "265 Paper source: 1", "1", "@PJL SET MEDIASOURCE=TRAY2", "UpperCassette", "INTRAY[1]"},
      {"tray 3", "265 Paper source: 2", "2", "@PJL SET MEDIASOURCE=TRAY3", "LowerCassette", "INTRAY[3]"},
  };
  int entry = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string saved = File("source-" + std::to_string(entry) + ".dm").string();
    const ToolRun sheet = pick(entry++, saved);
    ASSERT_EQ(0, sheet.status) << sheet.err;
    EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
    if (c.stored != nullptr) {
      EXPECT_NE(sheet.out.find(c.stored), std::string::npos) << sheet.out;
    }
    const tarnpxl::Job sheetJob = PrintAndDecode({"--pages", "2", "--devmode", saved}, std::string(c.name) + ".pxl");
    const tarnpxl::Job setJob =
        PrintAndDecode({"--pages", "2", "--set", std::string("265=") + c.value}, std::string(c.name) + "-set.pxl");
    for (const tarnpxl::Job* printed : {&sheetJob, &setJob}) {
      SCOPED_TRACE(printed == &sheetJob ? "picked in the sheet" : "set on the command line");
      const tarnpxl::Job& job = *printed;
      EXPECT_EQ(PjlLinesFrom(job.pjlHeader, "@PJL SET MEDIASOURCE="), std::vector<std::string>{c.pjl});
      const auto pages = All(job, "BeginPage");
      ASSERT_EQ(2u, pages.size());
      for (const tarnpxl::Operator* page : pages) {
        const tarnpxl::Attribute* a = page->Find("MediaSource");
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(c.mediaSource, tarnpxl::EnumName(a->id, a->value.Int()));
      }
      std::size_t pageLines = 0;
      for (const std::string& line : PjlLinesFrom(job.pjlTrailer, "@PJL COMMENT QVJOBINFO PAGEINFO=")) {
        ++pageLines;
        EXPECT_NE(line.find(std::string(":") + c.inTray + ":"), std::string::npos) << line;
      }
      EXPECT_EQ(2u, pageLines);
    }
  }
  // The list holds these four entries and no more.
  const ToolRun beyond = pick(entry, File("beyond.dm").string());
  EXPECT_NE(0, beyond.status) << beyond.out;
}

// The first page's size when it is a custom one, in millimetres (empty
// for a named paper or other units).
std::vector<double> CustomPageSize(const tarnpxl::Job& job) {
  const auto pages = All(job, "BeginPage");
  const tarnpxl::Attribute* media = pages.empty() ? nullptr : pages[0]->Find("CustomMediaSize");
  const tarnpxl::Attribute* units = pages.empty() ? nullptr : pages[0]->Find("CustomMediaSizeUnits");
  if (media == nullptr || units == nullptr || units->value.Int() != 1) return {};
  return media->value.items;
}

// What one control of either sheet, changed alone, must do to the job:
// the decoded job then holds each header line and job-info text listed (and
// what the check says of its pages), and a job from an untouched sheet on
// the same printer holds none of them.
struct SheetChoice {
  const char* control;               // the page, the control and the choice, as the user sees them
  std::vector<std::string> device = {};  // steps on the device sheet, OK'd first (none: the printer as installed)
  std::vector<std::string> steps = {};   // steps on the document sheet
  std::vector<std::string> header = {};  // whole lines of the PJL header
  std::vector<std::string> info = {};    // texts of the job-info block
  bool (*pages)(const tarnpxl::Job&) = nullptr;  // what its pages show, when the header does not say it
  std::vector<std::string> printer = {};  // steps on the device sheet that are the change itself
  // What its pages show beside the untouched sheet's (the untouched job first).
  bool (*beside)(const tarnpxl::Job&, const tarnpxl::Job&) = nullptr;
  // A control that acts only within a layout (a booklet's gutter, a
  // poster's cut marks) is compared with the sheet set to that layout
  // alone: these document sheet steps make the job it is compared with
  // (none: the untouched sheet).
  std::vector<std::string> base = {};
  // The pages printed, for a control that needs more than two to show
  // (0: two, the second left blank). Those between the first and the last
  // are left blank: the checks read where the first and the last page lie.
  int printPages = 0;
  // An application's DEVMODE both sheets open with (tarn-print's --set
  // changes that make it; none: the sheet opens on its own settings).
  std::vector<std::string> application = {};
};

// Steps on the device sheet that install the finisher.
const std::vector<std::string> kFinisherFitted = {"tab 2", "select 1046 1", "select 3742 1"};

bool HasJobInfo(const tarnpxl::Job& job, const std::string& text) {
  return std::any_of(job.pjlTrailer.begin(), job.pjlTrailer.end(),
                     [&](const tarnpxl::PjlLine& l) { return l.text.find(text) != std::string::npos; });
}

bool HasHeaderLine(const tarnpxl::Job& job, const std::string& line) {
  return std::any_of(job.pjlHeader.begin(), job.pjlHeader.end(),
                     [&](const tarnpxl::PjlLine& l) { return l.text == line; });
}

// The owner the job names for the printer's accounting (what follows the
// owner attribute's kind, sheet and tray fields; empty without one).
std::string JobOwner(const tarnpxl::Job& job) {
  const std::string head = "@PJL SET JOBATTR=\"@JOWN=";
  for (const std::string& line : PjlLinesFrom(job.pjlHeader, head)) {
    std::string owner = line.substr(head.size());
    if (!owner.empty() && owner.back() == '"') owner.pop_back();
    for (int field = 0; field < 3 && owner.find(':') != std::string::npos; ++field)
      owner.erase(0, owner.find(':') + 1);
    return owner;
  }
  return {};
}

// The name the test runs under, as the computer's logon name.
std::string LogonName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? user->pw_name : std::string();
}

// Whether two jobs print the same: their decoded listings agree line for
// line, leaving out the byte offsets, the time the job was made and the
// writer's timing comments. A row whose control is set back to the
// default after another choice uses it: nothing of the other choice may
// outlive it.
bool PrintsAsTheUntouchedSheet(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const auto lines = [](const tarnpxl::Job& job) {
    std::vector<std::string> out;
    std::istringstream listing(tarnpxl::Listing(job));
    for (std::string line; std::getline(listing, line);) {
      const std::size_t text = line.find_first_not_of(' ', line.find(' '));
      line = text == std::string::npos ? std::string{} : line.substr(text);
      if (line.find("@PJL COMMENT TIME=") != std::string::npos || line.find("@PJL COMMENT DATE=") != std::string::npos ||
          line.rfind("Comment ", 0) == 0)
        continue;
      out.push_back(line);
    }
    return out;
  };
  return lines(before) == lines(after);
}

// The first page's scale (1 without a SetPageScale).
double PageScale(const tarnpxl::Job& job) {
  for (const tarnpxl::Operator* op : All(job, "SetPageScale"))
    if (const tarnpxl::Attribute* a = op->Find("PageScale")) return a->value.items.at(0);
  return 1;
}

// Whether the first page is scaled by `factor` (the job's scale is a 32-bit
// real, so to a thousandth).
bool ScaledBy(const tarnpxl::Job& job, double factor) { return std::abs(PageScale(job) - factor) < 1e-3; }

// The colour of the job's first solid brush (empty without one).
std::vector<double> FirstBrushColour(const tarnpxl::Job& job) {
  for (const tarnpxl::Operator* op : All(job, "SetBrushSource"))
    if (const tarnpxl::Attribute* a = op->Find("RGBColor")) return a->value.items;
  return {};
}

// The colour each text of the first page is drawn in, in order.
std::vector<std::vector<double>> TextColours(const tarnpxl::Job& job) {
  std::vector<std::vector<double>> out;
  std::vector<double> brush;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "EndPage") break;
    if (op.name == "SetBrushSource") {
      const tarnpxl::Attribute* a = op.Find("RGBColor");
      brush = a ? a->value.items : std::vector<double>{};
    } else if (op.name == "Text") {
      out.push_back(brush);
    }
  }
  return out;
}

// The solid colour the first page's last text is drawn in (empty when none
// is set before it).
std::vector<double> LastTextColour(const tarnpxl::Job& job) {
  const std::vector<std::vector<double>> colours = TextColours(job);
  return colours.empty() ? std::vector<double>{} : colours.back();
}

// Whether every page begins on the paper named (the printer's name of it).
bool EveryPageOn(const tarnpxl::Job& job, const std::string& paper) {
  const auto pages = All(job, "BeginPage");
  return !pages.empty() && std::all_of(pages.begin(), pages.end(), [&](const tarnpxl::Operator* page) {
    const tarnpxl::Attribute* a = page->Find("MediaSize");
    return a != nullptr && tarnpxl::EnumName(a->id, a->value.Int()) == paper;
  });
}

// A page's origin on its sheet (the first page's unless told), in the
// job's units.
tarnpxl::Point PageOrigin(const tarnpxl::Job& job, std::size_t page = 0) {
  for (const tarnpxl::Operator* op : All(job, "SetPageOrigin"))
    if (const tarnpxl::Attribute* a = op->Find("PageOrigin"); a != nullptr && page-- == 0)
      return {static_cast<std::int32_t>(a->value.Int(0)), static_cast<std::int32_t>(a->value.Int(1))};
  return {};
}

// A length in millimetres in the job's units (those of its session), to the
// nearest unit.
std::int32_t JobUnits(const tarnpxl::Job& job, double mm) {
  for (const tarnpxl::Operator* op : All(job, "BeginSession"))
    if (const tarnpxl::Attribute* a = op->Find("UnitsPerMeasure"))
      return static_cast<std::int32_t>(std::lround(mm / 25.4 * a->value.items.at(0)));
  return 0;
}

// Whether two lengths in the job's units agree to the unit or two that
// turning tenths of a millimetre into the job's units may lose.
bool NearlyEqual(double a, double b) { return std::abs(a - b) <= 2; }

// The sheet's width in the job's units, from the size the job's
// information gives its first page (in millimetres).
std::int32_t SheetWidth(const tarnpxl::Job& job) {
  for (const std::string& line : PjlLinesFrom(job.pjlTrailer, "@PJL COMMENT QVJOBINFO PAGEINFO=")) {
    const std::size_t size = line.find("SIZE[");
    if (size == std::string::npos) continue;
    const std::size_t from = line.find_first_of("0123456789", size);
    return JobUnits(job, std::stod(line.substr(from)));
  }
  return 0;
}

// Where the first page's footer ("Page N of M", its last text of 11
// glyphs, set flush with the right and bottom edges of what the page may
// print on) starts on its sheet, in the job's units ({0, 0} without one).
std::pair<double, double> FooterOnSheet(const tarnpxl::Job& job) {
  double x = 0, y = 0;
  std::pair<double, double> footer;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "EndPage") break;
    if (op.name == "SetCursor") {
      if (const tarnpxl::Attribute* a = op.Find("Point")) x = a->value.Int(0), y = a->value.Int(1);
    } else if (const tarnpxl::Attribute* data = op.Find("TextData");
               op.name == "Text" && data != nullptr && data->value.items.size() == 11) {
      footer = {PageOrigin(job).x + PageScale(job) * x, PageOrigin(job).y + PageScale(job) * y};
    }
  }
  return footer;
}

// Whether every page is on the user-defined size given in millimetres.
bool EveryPageOnUserSize(const tarnpxl::Job& job, double width, double length) {
  const auto pages = All(job, "BeginPage");
  return !pages.empty() && std::all_of(pages.begin(), pages.end(), [&](const tarnpxl::Operator* page) {
    const tarnpxl::Attribute* size = page->Find("CustomMediaSize");
    const tarnpxl::Attribute* units = page->Find("CustomMediaSizeUnits");
    return size != nullptr && units != nullptr && size->value.items == std::vector<double>{width, length} &&
           tarnpxl::EnumName(units->id, units->value.Int()) == "Millimeter";
  });
}

// Whether a blank banner sheet from the bypass tray comes first, without
// the blank back a two-sided job gives a banner on paper that takes both
// sides: the bypass tray holds thick paper, printed on one side only.
bool ABannerWithoutABackFromTheBypassTray(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const auto pages = All(after, "BeginPage");
  const auto source = [&](std::size_t page) {
    const tarnpxl::Attribute* a = pages[page]->Find("MediaSource");
    return a == nullptr ? std::string{} : std::string(tarnpxl::EnumName(a->id, a->value.Int()));
  };
  return pages.size() == All(before, "BeginPage").size() + 1 && source(0) == "MultiPurposeTray" &&
         source(1) != "MultiPurposeTray";
}

// Whether the first page's footer moved in from the right (across) or up
// from the bottom (not across) by a margin of the user's own of `mm`
// millimetres less the untouched sheet's printer margin on that side (the
// printer's margins are alike on every side, so the untouched page's
// origin gives them).
bool FooterMovedInBy(const tarnpxl::Job& before, const tarnpxl::Job& after, bool across, double mm) {
  const auto [x0, y0] = FooterOnSheet(before);
  const auto [x1, y1] = FooterOnSheet(after);
  const tarnpxl::Point printer = PageOrigin(before);
  return x0 > 0 && y0 > 0 &&
         (across ? NearlyEqual(x1, x0 - (JobUnits(after, mm) - printer.x))
                 : NearlyEqual(y1, y0 - (JobUnits(after, mm) - printer.y)));
}

// Whether the job's first page lies nearer the sheet's origin than its
// second: two pages share a turned sheet, and the default order puts the
// first page in the half farther from the origin (the reader's left).
bool FirstPageInTheSecondHalf(const tarnpxl::Job& job) {
  std::vector<std::int64_t> along;
  for (const tarnpxl::Operator* op : All(job, "SetPageOrigin"))
    if (const tarnpxl::Attribute* a = op->Find("PageOrigin")) along.push_back(a->value.Int(1));
  return PageAngle(job) == 90 && along.size() >= 2 && along[0] < along[1];
}

// Whether every sheet ends with a frame: four single lines, each drawn as a
// path of its own and starting where the one before ended, the last ending
// where the first began.
bool EverySheetFramed(const tarnpxl::Job& job) {
  std::size_t sheets = 0, framed = 0;
  std::vector<std::pair<tarnpxl::Point, tarnpxl::Point>> lines;  // of the sheet, in order
  tarnpxl::Point cursor;
  const auto point = [](const tarnpxl::Operator& op, const char* name) {
    const tarnpxl::Attribute* a = op.Find(name);
    return a ? tarnpxl::Point{static_cast<std::int32_t>(a->value.Int(0)), static_cast<std::int32_t>(a->value.Int(1))}
             : tarnpxl::Point{};
  };
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "BeginPage") {
      ++sheets;
      lines.clear();
    } else if (op.name == "SetCursor") {
      cursor = point(op, "Point");
    } else if (op.name == "LinePath" && op.Find("EndPoint") != nullptr) {
      lines.push_back({cursor, point(op, "EndPoint")});
    } else if (op.name == "EndPage" && lines.size() >= 4) {
      const auto last = lines.end() - 4;
      bool closed = last[3].second == last[0].first;
      for (int i = 0; i < 3; ++i) closed = closed && last[i].second == last[i + 1].first;
      if (closed) ++framed;
    }
  }
  return sheets > 0 && framed == sheets;
}

// A text stamp as the job draws it on the first page: each copy of its
// text (a see-through stamp draws each twice, its mesh and then its colour),
// where it lies, in what font and colour, and the frames around it.
struct DrawnStamp {
  struct Copy {
    std::vector<std::int64_t> glyphs;  // the font's codes of its characters
    double x = 0, y = 0;               // the start of its baseline on the page, in the job's units
    double alongX = 0, alongY = 0;     // its baseline's run to the last character's start
    std::string font;                  // the font's name ("Face Style:OL:B:I")
    double size = 0;                   // in the job's units
    std::int64_t angle = 0;            // degrees, anticlockwise
    std::vector<double> colour;        // red, green, blue
    bool pattern = false;              // drawn through a pattern (the see-through mesh)
  };
  struct Frame {
    tarnpxl::Point start;
    tarnpxl::PointRun run;
  };
  std::vector<Copy> copies;
  std::vector<Frame> frames;  // closed paths, as drawn (each pass)
  // The copies drawn in colour: the last pass of each.
  std::vector<const Copy*> Coloured() const {
    std::vector<const Copy*> out;
    for (const Copy& c : copies)
      if (!(c.pattern && c.colour == std::vector<double>{0, 0, 0})) out.push_back(&c);
    return out;
  }
};

// The stamp on the first page: what the job draws there beyond what the
// untouched sheet's job draws (the stamp goes over the page's own drawing,
// last: from where the two first pages part to the page's end), read with
// the page origin, cursor, font and brush in force.
DrawnStamp StampOnFirstPage(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  DrawnStamp stamp;
  const auto isEnd = [](const tarnpxl::Operator& op) { return op.name == "EndPage"; };
  const std::size_t to = static_cast<std::size_t>(
      std::find_if(after.operators.begin(), after.operators.end(), isEnd) - after.operators.begin());
  std::size_t from = 0;
  while (from < to && from < before.operators.size() && !isEnd(before.operators[from]) &&
         before.operators[from].name == after.operators[from].name)
    ++from;
  const auto point = [](const tarnpxl::Operator& op, const char* name) {
    const tarnpxl::Attribute* a = op.Find(name);
    return a ? tarnpxl::Point{static_cast<std::int32_t>(a->value.Int(0)), static_cast<std::int32_t>(a->value.Int(1))}
             : tarnpxl::Point{};
  };
  tarnpxl::Point origin, cursor;
  std::string font;
  double size = 0;
  std::int64_t angle = 0;
  std::vector<double> colour, palette;
  bool pattern = false;
  std::optional<DrawnStamp::Frame> path;
  for (std::size_t i = 0; i < to; ++i) {
    const tarnpxl::Operator& op = after.operators[i];
    if (op.name == "SetPageOrigin") origin = point(op, "PageOrigin");
    if (op.name == "SetCursor") cursor = point(op, "Point");
    if (op.name == "SetCharAngle")
      if (const tarnpxl::Attribute* a = op.Find("CharAngle")) angle = a->value.Int();
    if (op.name == "SetFont") {
      if (const tarnpxl::Attribute* a = op.Find("FontName")) font = a->value.Text();
      if (const tarnpxl::Attribute* a = op.Find("CharSize")) size = a->value.items.at(0);
    }
    if (op.name == "SetColorSpace")
      if (const tarnpxl::Attribute* a = op.Find("PaletteData")) palette = a->value.items;
    if (op.name == "SetBrushSource") {
      pattern = op.Find("PatternSelectID") != nullptr;
      if (const tarnpxl::Attribute* a = op.Find("RGBColor")) colour = a->value.items;
      if (pattern && palette.size() >= 3) colour.assign(palette.begin(), palette.begin() + 3);
    }
    if (i < from) continue;
    if (op.name == "Text") {
      DrawnStamp::Copy copy{{}, static_cast<double>(origin.x + cursor.x), static_cast<double>(origin.y + cursor.y),
                            0, 0, font, size, angle, colour, pattern};
      if (const tarnpxl::Attribute* a = op.Find("TextData"))
        for (const double g : a->value.items) copy.glyphs.push_back(static_cast<std::int64_t>(g));
      const tarnpxl::Attribute* dx = op.Find("XSpacingData");
      const tarnpxl::Attribute* dy = op.Find("YSpacingData");
      for (std::size_t k = 0; dx && k < dx->value.items.size(); ++k) copy.alongX += dx->value.items[k];
      for (std::size_t k = 0; dy && k < dy->value.items.size(); ++k) copy.alongY += dy->value.items[k];
      stamp.copies.push_back(copy);
    } else if (op.name == "NewPath") {
      path.reset();
    } else if ((op.name == "LineRelPath" || op.name == "BezierRelPath") && op.pointRun) {
      path = DrawnStamp::Frame{{origin.x + cursor.x, origin.y + cursor.y}, *op.pointRun};
    } else if (op.name == "CloseSubPath" && path) {
      stamp.frames.push_back(*path);
      path.reset();
    }
  }
  return stamp;
}

// Whether the glyph codes spell `text` as a font writes it: one code a
// character, the same code where the same character repeats.
bool Spells(const std::vector<std::int64_t>& glyphs, const std::string& text) {
  if (glyphs.size() != text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    for (std::size_t k = 0; k < text.size(); ++k)
      if ((glyphs[i] == glyphs[k]) != (text[i] == text[k])) return false;
  return true;
}

// The page's size in millimetres as the job information names it.
std::pair<double, double> PageSizeMm(const tarnpxl::Job& job) {
  for (const tarnpxl::PjlLine& l : job.pjlTrailer)
    if (const std::size_t at = l.text.find("SIZE["); at != std::string::npos) {
      double w = 0, h = 0;
      if (std::sscanf(l.text.c_str() + at, "SIZE[%lfX%lf]", &w, &h) == 2) return {w, h};
    }
  return {0, 0};
}

// The third of the page (0, 1, 2 across, and down) that holds the middle
// of the copy's baseline.
std::pair<int, int> ThirdOfThePage(const tarnpxl::Job& job, const DrawnStamp::Copy& copy) {
  const auto [w, h] = PageSizeMm(job);
  const double width = JobUnits(job, w), height = JobUnits(job, h);
  const auto third = [](double at, double whole) { return static_cast<int>(std::floor(3 * at / whole)); };
  return {third(copy.x + copy.alongX / 2, width), third(copy.y + copy.alongY / 2, height)};
}

// The stamp colour of a colour choice (1 red ... 7 black), as a job writes it.
std::vector<double> StampColourOfChoice(int choice) {
  for (const tarnui::ColourCode& c : tarnui::kColourCodeTable)
    if (c.code == choice)
      return {static_cast<double>(c.rgb & 0xFF), static_cast<double>((c.rgb >> 8) & 0xFF),
              static_cast<double>((c.rgb >> 16) & 0xFF)};
  return {};
}

// The size of a new text stamp (points), its angle (degrees) and its text:
// the editor starts from the default stamp.
constexpr double kNewStampPoints = 96;
constexpr std::int64_t kNewStampAngle = 45;
const std::string kNewStampText = "STAMP";

// One copy of the stamp, in colour, as a new text stamp prints when the
// control changed left it as the editor made it: its text at its size and
// angle, bold and upright, in red and light (see-through), in the middle of
// the page, without a frame.
bool PrintsAsTheNewStamp(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const DrawnStamp stamp = StampOnFirstPage(before, after);
  const auto coloured = stamp.Coloured();
  if (coloured.size() != 1 || stamp.copies.size() != 2 || !stamp.frames.empty()) return false;
  const DrawnStamp::Copy& c = *coloured[0];
  return Spells(c.glyphs, kNewStampText) && std::abs(c.size - JobUnits(after, kNewStampPoints * 25.4 / 72)) <= 1 &&
         c.angle == kNewStampAngle && c.font.ends_with(":B") && c.pattern && c.colour == StampColourOfChoice(1) &&
         ThirdOfThePage(after, c) == std::pair{1, 1};
}

// The stamp's one coloured copy, checked by `what` (false without one).
bool OneStampCopy(const tarnpxl::Job& before, const tarnpxl::Job& after,
                  const std::function<bool(const DrawnStamp::Copy&)>& what) {
  const DrawnStamp stamp = StampOnFirstPage(before, after);
  const auto coloured = stamp.Coloured();
  return coloured.size() == 1 && what(*coloured[0]);
}

// One copy of the stamp in the part of the page that a position names.
template <int kAcross, int kDown>
bool StampIn(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  return OneStampCopy(before, after, [&](const DrawnStamp::Copy& c) {
    return ThirdOfThePage(after, c) == std::pair{kAcross, kDown};
  });
}

// The stamp's one frame (each pass draws it): a closed path, its start
// and the points of its run made absolute.
std::vector<tarnpxl::Point> StampFrame(const DrawnStamp& stamp, bool curves) {
  if (stamp.frames.empty() || stamp.Coloured().size() != 1) return {};
  const DrawnStamp::Frame& f = stamp.frames.back();
  if (f.run.bezier != curves) return {};
  std::vector<tarnpxl::Point> points = {f.start};
  for (const tarnpxl::Point& p : tarnpxl::AbsolutePoints(f.run, f.start)) points.push_back(p);
  return points;
}

// Whether the middle of the copy's baseline lies inside the box of the points.
bool InsideTheBoxOf(const DrawnStamp::Copy& c, const std::vector<tarnpxl::Point>& points) {
  const auto [xs, xe] = std::minmax_element(points.begin(), points.end(),
                                            [](const tarnpxl::Point& a, const tarnpxl::Point& b) { return a.x < b.x; });
  const auto [ys, ye] = std::minmax_element(points.begin(), points.end(),
                                            [](const tarnpxl::Point& a, const tarnpxl::Point& b) { return a.y < b.y; });
  const double x = c.x + c.alongX / 2, y = c.y + c.alongY / 2;
  return x > xs->x && x < xe->x && y > ys->y && y < ye->y;
}

// The lines drawn dashed on each sheet of the job, one count a sheet: a
// dash style holds until a solid line is set.
std::vector<std::size_t> DashedLinesPerSheet(const tarnpxl::Job& job) {
  std::vector<std::size_t> sheets;
  bool dashed = false;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "BeginPage") sheets.push_back(0);
    else if (op.name == "SetLineDash") dashed = op.Find("LineDashStyle") != nullptr;
    else if (op.name == "LinePath" && op.Find("EndPoint") != nullptr && dashed && !sheets.empty()) ++sheets.back();
  }
  return sheets;
}

// Whether every tile of a poster gets its cut marks: twelve dashed lines
// more on each sheet (two at each corner, one at the middle of each edge).
bool CutMarksOnEveryTile(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const std::vector<std::size_t> was = DashedLinesPerSheet(before), is = DashedLinesPerSheet(after);
  bool marked = !was.empty() && was.size() == is.size();
  for (std::size_t i = 0; marked && i < is.size(); ++i) marked = is[i] == was[i] + 12;
  return marked;
}

// The sheet side (from 0) that carries the document's last page, read
// from the pages' footers "Page N of M": the space after "Page" comes
// again around "of", and on the last page N's glyphs are M's. -1 when no
// footer names the last page.
int SideOfTheLastPage(const tarnpxl::Job& job) {
  int side = -1;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "BeginPage") ++side;
    const tarnpxl::Attribute* data = op.Find("TextData");
    if (op.name != "Text" || data == nullptr || side < 0 || data->value.items.size() > 15) continue;
    const std::vector<double>& g = data->value.items;
    for (std::size_t of = 6; of + 4 < g.size(); ++of)
      if (g[of] == g[4] && g[of + 3] == g[4] && std::equal(g.begin() + 5, g.begin() + of, g.begin() + of + 4, g.end()))
        return side;
  }
  return -1;
}

// Whether a booklet is cut into subsets, each folded on its own: one
// booklet carries the last page on its first side, beside the first page;
// cut into subsets, the first side is the first subset's and the last page
// comes later, on as many sheets.
bool SplitIntoSubsets(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  return SideOfTheLastPage(before) == 0 && SideOfTheLastPage(after) > 0 &&
         All(before, "BeginPage").size() == All(after, "BeginPage").size();
}

// The turn of the first page within its sheet: the rotation its page
// transformation ends with (0 without one).
std::int64_t PageTurn(const tarnpxl::Job& job) {
  bool scaled = false;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "SetPageScale") scaled = true;
    else if (op.name == "SetPageRotation" && scaled)
      if (const tarnpxl::Attribute* a = op.Find("PageAngle")) return a->value.Int();
  }
  return 0;
}

// Whether the pages are turned upside down on their sheets.
bool TurnedUpsideDown(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  return PageTurn(after) == (PageTurn(before) + 180) % 360;
}

// Whether a booklet's gutter moves the two pages of a sheet side apart by
// twice its width (one on each side of the fold, to a unit either way),
// their size kept.
bool PagesApartBy(const tarnpxl::Job& before, const tarnpxl::Job& after, double mm) {
  const std::int64_t wider = FirstSpreadWidth(after) - FirstSpreadWidth(before);
  return std::abs(wider - 2 * JobUnits(after, mm)) <= 2 && PageScale(after) == PageScale(before);
}

// The picture the picture stamp rows give the stamp editor: a small 24-bit
// picture that says its own resolution (72 pixels per inch).
const fs::path& StampPicture() {
  static const fs::path path = fs::path(TARN_SOURCE_DIR) / "testdata" / "images" / "stamp-48x24.bmp";
  return path;
}

// The stamp picture's header, as the file holds it.
const BITMAPINFOHEADER& StampPictureHeader() {
  static const BITMAPINFOHEADER header = [] {
    BITMAPINFOHEADER h{};
    const std::vector<std::uint8_t> bytes = ReadBytes(StampPicture());
    if (bytes.size() >= tarnui::kBitmapFileHeaderSize + sizeof h)
      std::memcpy(&h, bytes.data() + tarnui::kBitmapFileHeaderSize, sizeof h);
    return h;
  }();
  return header;
}

// The steps that make a new picture stamp of the stamp picture in the
// stamp editor (a picture stamp needs its file), with `change` played
// before the editor's OK.
std::vector<std::string> NewPictureStamp(const std::vector<std::string>& change) {
  std::vector<std::string> steps = {"tab 4", "click 1357", "type 1474 " + StampPicture().string()};
  steps.insert(steps.end(), change.begin(), change.end());
  steps.push_back("click 1486");
  return steps;
}

// Something drawn on the first sheet: its box in the job's units from the
// sheet's top-left corner, and the raster operation it was drawn with.
struct Drawn {
  double x = 0, y = 0, width = 0, height = 0;
  std::int64_t rop = 0;
};

// Where the first page's drawing stands: the page origin (which a repeated
// stamp and each annotation move) plus the cursor.
struct PenPlace {
  double originX = 0, originY = 0, cursorX = 0, cursorY = 0;
  // Follows the operator; true when it moved the origin or the cursor.
  bool Follow(const tarnpxl::Operator& op) {
    if (const tarnpxl::Attribute* a = op.Find("PageOrigin"); a && op.name == "SetPageOrigin") {
      originX = static_cast<double>(a->value.Int(0));
      originY = static_cast<double>(a->value.Int(1));
      return true;
    }
    if (const tarnpxl::Attribute* p = op.Find("Point"); p && op.name == "SetCursor") {
      cursorX = static_cast<double>(p->value.Int(0));
      cursorY = static_cast<double>(p->value.Int(1));
      return true;
    }
    return false;
  }
  double X() const { return originX + cursorX; }
  double Y() const { return originY + cursorY; }
};

// Every copy of the stamp picture on the first page (an image of the
// picture's pixels) and where it lies on the sheet.
std::vector<Drawn> StampCopies(const tarnpxl::Job& job) {
  const BITMAPINFOHEADER& picture = StampPictureHeader();
  std::vector<Drawn> copies;
  PenPlace pen;
  std::int64_t rop = 0;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "EndPage") break;
    if (pen.Follow(op)) continue;
    if (const tarnpxl::Attribute* r = op.Find("ROP3"); r && op.name == "SetROP") {
      rop = r->value.Int();
    } else if (op.name == "BeginImage") {
      const tarnpxl::Attribute* w = op.Find("SourceWidth");
      const tarnpxl::Attribute* h = op.Find("SourceHeight");
      const tarnpxl::Attribute* size = op.Find("DestinationSize");
      if (w && h && size && w->value.Int() == picture.biWidth && h->value.Int() == std::abs(picture.biHeight))
        copies.push_back({pen.X(), pen.Y(), static_cast<double>(size->value.Int(0)),
                          static_cast<double>(size->value.Int(1)), rop});
    }
  }
  return copies;
}

// The first page's last text (the annotations are drawn last): where it
// lies on the sheet (its height the font's size above the base line), the
// font, the size and the character codes.
struct DrawnText {
  Drawn box;
  std::string font;
  double size = 0;
  std::vector<std::int64_t> codes;
};
std::optional<DrawnText> LastText(const tarnpxl::Job& job) {
  std::optional<DrawnText> last;
  std::string font;
  double size = 0;
  PenPlace pen;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "EndPage") break;
    if (pen.Follow(op)) continue;
    if (op.name == "SetFont" && op.Find("FontName") && op.Find("CharSize")) {
      font = op.Find("FontName")->value.Text();
      size = op.Find("CharSize")->value.items.at(0);
    } else if (op.name == "Text" && op.Find("TextData")) {
      DrawnText t;
      t.font = font;
      t.size = size;
      for (const double c : op.Find("TextData")->value.items) t.codes.push_back(static_cast<std::int64_t>(c));
      double width = 0;
      if (const tarnpxl::Attribute* spacing = op.Find("XSpacingData"))
        for (const double step : spacing->value.items) width += step;
      t.box = {pen.X(), pen.Y() - size, width, size};
      last = t;
    }
  }
  return last;
}

// The first page's sheet, in the job's units (the papers these rows print on).
std::optional<std::pair<double, double>> SheetSize(const tarnpxl::Job& job) {
  static const std::map<std::string, std::pair<double, double>, std::less<>> kMillimetres = {
      {"Letter", {215.9, 279.4}}, {"A4", {210, 297}}};
  const auto pages = All(job, "BeginPage");
  const tarnpxl::Attribute* a = pages.empty() ? nullptr : pages[0]->Find("MediaSize");
  if (a == nullptr) return std::nullopt;
  const auto paper = kMillimetres.find(tarnpxl::EnumName(a->id, a->value.Int()));
  if (paper == kMillimetres.end()) return std::nullopt;
  return std::make_pair(static_cast<double>(JobUnits(job, paper->second.first)),
                        static_cast<double>(JobUnits(job, paper->second.second)));
}

// Whether the middle of a box drawn on the job's first sheet lies in the
// sheet's given third across (0 left, 1 middle, 2 right) and down (0 top,
// 1 middle, 2 bottom).
bool InThirds(const tarnpxl::Job& job, const Drawn& box, int across, int down) {
  const auto sheet = SheetSize(job);
  if (!sheet) return false;
  const auto third = [](double middle, double extent) { return static_cast<int>(std::floor(middle * 3 / extent)); };
  return third(box.x + box.width / 2, sheet->first) == across && third(box.y + box.height / 2, sheet->second) == down;
}

// One copy of the stamp picture, in the given thirds of the sheet.
template <int Across, int Down>
bool OnePictureStampAt(const tarnpxl::Job& job) {
  const std::vector<Drawn> copies = StampCopies(job);
  return copies.size() == 1 && InThirds(job, copies[0], Across, Down);
}

// One copy of the stamp picture at the printed size a scale (per mille)
// gives it: its pixels at the picture's own resolution, times the scale,
// in whole dots of the job.
template <int PerMille>
bool OnePictureStampScaled(const tarnpxl::Job& job) {
  const BITMAPINFOHEADER& picture = StampPictureHeader();
  const auto printed = [&](LONG pixels, LONG perMetre) {
    return perMetre > 0 ? std::floor(std::abs(static_cast<double>(pixels)) / perMetre * PerMille *
                                     JobUnits(job, 25.4) / 25.4)
                        : -1;
  };
  const std::vector<Drawn> copies = StampCopies(job);
  return copies.size() == 1 && copies[0].width == printed(picture.biWidth, picture.biXPelsPerMeter) &&
         copies[0].height == printed(picture.biHeight, picture.biYPelsPerMeter);
}

// One copy of the stamp picture, drawn over the page as it is (not only
// darkening what lies under it).
bool OnePictureStampCovering(const tarnpxl::Job& job) {
  const std::vector<Drawn> copies = StampCopies(job);
  return copies.size() == 1 && copies[0].rop == ((SRCCOPY >> 16) & 0xFF);
}

// Copies of the stamp picture side by side over the whole sheet: a grid of
// columns and rows, every copy at its own place, from the sheet's top-left
// tenth to its bottom-right one.
bool PictureStampTiled(const tarnpxl::Job& job) {
  const std::vector<Drawn> copies = StampCopies(job);
  const auto sheet = SheetSize(job);
  if (copies.size() < 2 || !sheet) return false;
  std::set<double> columns, rows;
  std::set<std::pair<double, double>> places;
  double left = sheet->first, top = sheet->second, right = 0, bottom = 0;
  for (const Drawn& c : copies) {
    columns.insert(c.x);
    rows.insert(c.y);
    places.insert({c.x, c.y});
    left = std::min(left, c.x);
    top = std::min(top, c.y);
    right = std::max(right, c.x + c.width);
    bottom = std::max(bottom, c.y + c.height);
  }
  return places.size() == copies.size() && copies.size() == columns.size() * rows.size() &&
         left < sheet->first / 10 && top < sheet->second / 10 && right > sheet->first * 9 / 10 &&
         bottom > sheet->second * 9 / 10;
}

// The annotation a job has beside the untouched sheet's: its one text more,
// drawn last on the first page (after the page's own footer).
std::optional<DrawnText> Annotation(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  if (All(after, "Text").size() != All(before, "Text").size() + 1) return std::nullopt;
  return LastText(after);
}

// The annotation in the given thirds of the sheet.
template <int Across, int Down>
bool AnnotationAt(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const std::optional<DrawnText> text = Annotation(before, after);
  return text && InThirds(after, text->box, Across, Down);
}

// The style a downloaded font's name ends with ("B" bold, "I" italic, empty
// for none): "face:OL:style".
std::string FontStyle(const std::string& font) {
  const std::size_t outline = font.find(":OL:");
  return outline == std::string::npos ? std::string{} : font.substr(outline + 4);
}

// The annotation in a font of the style given.
template <char Style>
bool AnnotationStyled(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const std::optional<DrawnText> text = Annotation(before, after);
  return text && FontStyle(text->font) == std::string(1, Style);
}

// The colour of the first page's first pen (empty without one): the rule
// under the heading, a graphic drawn in the heading text's colour.
std::vector<double> FirstPenColour(const tarnpxl::Job& job) {
  for (const tarnpxl::Operator* op : All(job, "SetPenSource"))
    if (const tarnpxl::Attribute* a = op->Find("RGBColor")) return a->value.items;
  return {};
}

// Whether every channel of `is` is above that of `was` (both colours).
bool Brighter(const std::vector<double>& was, const std::vector<double>& is) {
  bool brighter = was.size() == 3 && is.size() == 3;
  for (std::size_t i = 0; brighter && i < 3; ++i) brighter = is[i] > was[i];
  return brighter;
}

// A mid grey the document draws text in, as the untouched sheet's job sends
// it, and the same text's colour in the changed job (empty when none).
std::pair<std::vector<double>, std::vector<double>> GreyText(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const auto was = TextColours(before), is = TextColours(after);
  for (std::size_t i = 0; i < was.size() && i < is.size(); ++i) {
    const std::vector<double>& c = was[i];
    if (c.size() == 3 && c[0] == c[1] && c[1] == c[2] && c[0] > 0 && c[0] < 255) return {c, is[i]};
  }
  return {};
}

// The image data of the job, joined in order.
std::vector<std::uint8_t> ImageData(const tarnpxl::Job& job) {
  std::vector<std::uint8_t> out;
  for (const tarnpxl::Operator* op : All(job, "ReadImage")) out.insert(out.end(), op->data.begin(), op->data.end());
  return out;
}

// An ICC profile a user would pick for the documents' colours (an RGB
// monitor profile of curves and a matrix). The setting holds a path of
// fewer than 128 characters, so the profile is picked from a copy in the
// temporary folder, however deep the source folder lies; the copy goes
// when the program ends.
std::string SourceProfile() {
  static const std::string path = [] {
    static const fs::path copy = fs::temp_directory_path() / ("tarn-print-tests-" + std::to_string(getpid()) + ".icc");
    fs::copy_file(fs::path(TARN_SOURCE_DIR) / "testdata" / "icc" / "matrix_gamma.icc", copy,
                  fs::copy_options::overwrite_existing);
    std::atexit([] {
      std::error_code ignored;
      fs::remove(copy, ignored);
    });
    return copy.string();
  }();
  return path;
}

// Whether text and graphics go through a colour profile while the photo
// goes as it was (`images`: the photo goes through one too).
bool ProfiledColours(const tarnpxl::Job& before, const tarnpxl::Job& after, bool images) {
  const bool photoSent = !ImageData(before).empty();
  return photoSent && FirstBrushColour(after) != FirstBrushColour(before) &&
         FirstPenColour(after) != FirstPenColour(before) && (ImageData(after) != ImageData(before)) == images;
}

// The names of the fonts the job's text is set in that it does not
// download: the printer's own.
std::set<std::string> ResidentFontsSet(const tarnpxl::Job& job) {
  std::set<std::string> downloaded, resident;
  for (const tarnpxl::StreamFont& font : tarnpxl::CollectFonts(job.operators)) downloaded.insert(font.name);
  for (const tarnpxl::Operator* op : All(job, "SetFont"))
    if (const tarnpxl::Attribute* a = op->Find("FontName")) {
      if (downloaded.count(a->value.Text()) == 0) resident.insert(a->value.Text());
    }
  return resident;
}

// The size (em height, in the job's units) the first SetFont that names a
// printer's font the untouched sheet's job does not use sets its text in;
// 0 without one.
double NewResidentFontSize(const tarnpxl::Job& before, const tarnpxl::Job& after) {
  const std::set<std::string> was = ResidentFontsSet(before), is = ResidentFontsSet(after);
  for (const tarnpxl::Operator* op : All(after, "SetFont")) {
    const tarnpxl::Attribute* name = op->Find("FontName");
    const tarnpxl::Attribute* size = op->Find("CharSize");
    if (name != nullptr && size != nullptr && is.count(name->value.Text()) == 1 && was.count(name->value.Text()) == 0)
      return size->value.items.at(0);
  }
  return 0;
}

// Every font the job downloads, by the technology its header names.
std::vector<int> DownloadedFontTechnologies(const tarnpxl::Job& job) {
  std::vector<int> out;
  for (const tarnpxl::StreamFont& font : tarnpxl::CollectFonts(job.operators))
    out.push_back(tarnpxl::DecodeFontHeader(font.header).technology);
  return out;
}

// Every control of both sheets that stores a setting the job reads, changed
// alone from an untouched sheet (or from a sheet set to the only layout it
// acts in), printed (two pages, the second left blank, unless the row asks
// for more) and decoded: the job differs from the untouched sheet's job as
// the control's name says. The paper sources, booklets and the rules between
// finishing choices have tables of their own; a row for another control
// goes into the list below.
// The rows of the test below: every control of either sheet that stores a
// setting the job reads, with what it must change.
const std::vector<SheetChoice>& SheetChoiceRows() {
  // Steps of the paper page's page layout dialog and of the main page's
  // booklet layout dialog: opened, the steps given played, OK'd.
  const auto inDialog = [](std::vector<std::string> opening, std::initializer_list<std::string> steps) {
    opening.insert(opening.end(), steps);
    opening.push_back("click 1092");
    return opening;
  };
  const auto pageLayout = [&](std::initializer_list<std::string> steps) {
    return inDialog({"tab 2", "click 1352"}, steps);
  };
  const auto bookletLayout = [&](std::initializer_list<std::string> steps) { return inDialog({"click 1003"}, steps); };
  static const std::vector<SheetChoice> rows = {
      // The main page.
      {"main: two-sided printing, long edge", {}, {"select 1012 1"},
       {"@PJL SET DUPLEX=ON", "@PJL SET BINDING=LONGEDGE"}, {"DUPLEXTYPE=DUPLEX"}},
      {"main: colour mode, greyscale", {}, {"select 1615 1"}, {"@PJL SET RENDERMODE=GRAYSCALE"}, {}},
      {"main: copies, 2", {}, {"type 1011 2"}, {"@PJL SET COPIES=2"}, {"PAGECOPIES=2"}},
      {"main: collate, with 2 copies", {}, {"type 1011 2", "click 1031"}, {"@PJL SET COLLATE=ON"}, {}},
      {"main: output, face down", {}, {"select 1214 1"}, {"@PJL SET OUTPUTFACE=FACEDOWN"}, {}},
      {"main: output, face up", {}, {"select 1214 2"}, {"@PJL SET OUTPUTFACE=FACEUP"}, {}},
      {"main: order, last page first", {}, {"select 1015 1"}, {}, {"PAGEORDER=NTO1"}},
      {"main: staple, top right", kFinisherFitted, {"select 1018 3"}, {"@PJL SET STAPLE=TOPRIGHT"}, {}},
      {"main: staple, two at the top", kFinisherFitted, {"select 1018 2"}, {"@PJL SET STAPLE=TOPDUAL"}, {}},
      {"main: staple, two on the right", kFinisherFitted, {"select 1018 4"}, {"@PJL SET STAPLE=RIGHTDUAL"}, {}},
      {"main: punch, top", kFinisherFitted, {"select 1019 2"}, {"@PJL SET PUNCHPOSITION=TOP"}, {}},
      {"main: punch, right", kFinisherFitted, {"select 1019 3"}, {"@PJL SET PUNCHPOSITION=RIGHT"}, {}},
      // The paper page.
      {"paper: orientation, landscape", {}, {"tab 2", "select 1355 1"}, {}, {},
       [](const tarnpxl::Job& job) { return PageAngle(job) == 90; }},
      // The page order shows with more than one page on a sheet; its third
      // entry fills the sheet from the other end.
      {"paper: page order, the first page on the right of two per sheet", {},
       {"tab 2", "select 1351 1", "select 1107 2"}, {}, {}, FirstPageInTheSecondHalf},
      {"paper: page borders", {}, {"tab 2", "click 3834"}, {}, {}, EverySheetFramed},
      {"paper: output paper, A5", {}, {"tab 2", "select 1008 3"}, {}, {"SIZE[148.0X210.0]"},
       [](const tarnpxl::Job& job) { return EveryPageOn(job, "A5") && PageScale(job) < 1; }},
      // Without the manual zoom a Letter page is shrunk to fit A4.
      {"paper: manual zoom, the page at its own size on A4", {}, {"tab 2", "select 1008 1", "click 1184"}, {},
       {"SIZE[210.0X297.0]"}, [](const tarnpxl::Job& job) { return EveryPageOn(job, "A4") && ScaledBy(job, 1); }},
      {"paper: zoom, 50 %", {}, {"tab 2", "click 1184", "type 1010 50"}, {}, {},
       [](const tarnpxl::Job& job) { return ScaledBy(job, 0.5); }},
      // The graphics page.
      {"graphics: colour mode, greyscale", {}, {"tab 3", "select 1079 1"}, {"@PJL SET RENDERMODE=GRAYSCALE"}, {}},
      {"graphics: print quality, fine text", {}, {"tab 3", "select 1080 1"}, {"@PJL SET PRINTQUALITY=FINETEXT"}, {}},
      {"graphics: print quality, photo", {}, {"tab 3", "select 1080 2"}, {"@PJL SET PRINTQUALITY=PHOTO"}, {}},
      {"graphics: print quality, draft", {}, {"tab 3", "select 1080 3"}, {"@PJL SET PRINTQUALITY=DRAFT"}, {}},
      {"graphics: halftone, dithering", {}, {"tab 3", "select 1093 1"},
       {"@PJL SET HALFTONE=DITHER", "@PJL SET DITHER=FINE"}, {}},
      {"graphics: dithering, coarse", {}, {"tab 3", "select 1093 1", "select 1224 1"},
       {"@PJL SET HALFTONE=DITHER", "@PJL SET DITHER=COARSE"}, {}},
      {"graphics: screen, fine", {}, {"tab 3", "select 1224 1"}, {"@PJL SET SCREEN=FINE"}, {}},
      {"graphics: screen, smooth", {}, {"tab 3", "select 1224 2"}, {"@PJL SET SCREEN=SMOOTH"}, {}},
      {"graphics: screen, text and lines", {}, {"tab 3", "select 1224 3"}, {"@PJL SET SCREEN=TEXT"}, {}},
      {"graphics: screen, photographs", {}, {"tab 3", "select 1224 4"}, {"@PJL SET SCREEN=PHOTO"}, {}},
      {"graphics: toner balance on, black middle tones a level up", {},
       {"tab 3", "click 1091", "click 1227", "spin 2604 up", "key enter"}, {"@PJL SET BLACKBALANCEMIDDLE=4096"}, {}},
      // The advanced page.
      {"advanced: skip blank pages", {}, {"tab 5", "click 3290"}, {}, {"LOGICALPAGES=1"},
       [](const tarnpxl::Job& job) { return All(job, "BeginPage").size() == 1; }},
      {"advanced: save toner", {}, {"tab 5", "click 1044"}, {}, {"TONERSAVE=ON"}},
      {"advanced: job note", {}, {"tab 5", "click 3292", "type 3294 Proofs"},
       {"@PJL SET JOBATTR=\"@NOTE=Proofs\""}, {}},
      // The settings list and its value: account mode keeps the user's and
      // the computer's names out of the job.
      {"advanced: settings list, account mode on", {}, {"tab 5", "select 3300 0", "select 3303 1"}, {}, {},
       [](const tarnpxl::Job& job) { return !HasPjl(job, "@LUNA=") && !HasPjl(job, "@HOAD="); }},
      {"advanced: output, print and keep on the hard disk", {}, {"tab 5", "select 3297 1"},
       {"@PJL SET STOREDJOBTYPE=QUICKCOPY"}, {"STOREDJOBTYPE=QUICKCOPY"}},
      // The watermark page's text stamp editor: a new stamp made with one
      // control changed from what the editor starts with (the default stamp:
      // its text large and turned, bold, light red, in the middle), kept with
      // OK and so chosen for the document.
      // The name names the stamp the document prints; the job carries the
      // stamp, not its name.
      {"text stamp: name", {}, {"tab 4", "click 1358", "type 1369 Mine", "key enter"}, {}, {}, nullptr, {},
       PrintsAsTheNewStamp},
      {"text stamp: text", {}, {"tab 4", "click 1358", "type 1388 PASS", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after, [](const DrawnStamp::Copy& c) { return Spells(c.glyphs, "PASS"); });
       }},
      // Another face of the list (the editor starts on Arial's metric twin
      // where Arial itself is not installed), bold still.
      {"text stamp: face", {}, {"tab 4", "click 1358", "select 1371 1", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after, [](const DrawnStamp::Copy& c) {
           return !c.font.starts_with("Liberation Sans") && !c.font.starts_with("Arial") && c.font.ends_with(":B") &&
                  Spells(c.glyphs, kNewStampText);
         });
       }},
      {"text stamp: size, 50 points", {}, {"tab 4", "click 1358", "type 1390 50", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after, [&](const DrawnStamp::Copy& c) {
           return std::abs(c.size - JobUnits(after, 50 * 25.4 / 72)) <= 1;
         });
       }},
      {"text stamp: bold off", {}, {"tab 4", "click 1358", "click 1435", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after, [](const DrawnStamp::Copy& c) {
           return !c.font.ends_with(":B") && c.font.find(" Bold") == std::string::npos;
         });
       }},
      {"text stamp: italic", {}, {"tab 4", "click 1358", "click 1436", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after, [](const DrawnStamp::Copy& c) { return c.font.ends_with(":B:I"); });
       }},
      // The fourth colour of the list, green.
      {"text stamp: colour, green", {}, {"tab 4", "click 1358", "select 1372 3", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after,
                             [](const DrawnStamp::Copy& c) { return c.colour == StampColourOfChoice(4); });
       }},
      // No frame (the default) after a rectangle.
      {"text stamp: frame, none", {}, {"tab 4", "click 1358", "click 1373", "click 1398", "key enter"}, {}, {},
       nullptr, {}, PrintsAsTheNewStamp},
      // A rectangle: four straight sides at right angles, turned with the
      // text, around it.
      {"text stamp: frame, rectangle", {}, {"tab 4", "click 1358", "click 1373", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const DrawnStamp stamp = StampOnFirstPage(before, after);
         const std::vector<tarnpxl::Point> p = StampFrame(stamp, false);
         if (p.size() != 4) return false;
         const double ax = p[1].x - p[0].x, ay = p[1].y - p[0].y, bx = p[2].x - p[1].x, by = p[2].y - p[1].y;
         const bool square = std::abs(ax * bx + ay * by) <= 0.01 * std::hypot(ax, ay) * std::hypot(bx, by);
         const bool closes = std::abs(p[3].x - p[2].x + ax) <= 2 && std::abs(p[3].y - p[2].y + ay) <= 2;
         return square && closes && ax != 0 && ay != 0 && InsideTheBoxOf(*stamp.Coloured()[0], p);
       }},
      // A circle: four quarter curves, as wide as high, around the text.
      {"text stamp: frame, circle", {}, {"tab 4", "click 1358", "click 1392", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const DrawnStamp stamp = StampOnFirstPage(before, after);
         const std::vector<tarnpxl::Point> p = StampFrame(stamp, true);
         if (p.size() != 13 || !(p.back() == p.front())) return false;
         const auto [xs, xe] = std::minmax_element(p.begin(), p.end(), [](auto& a, auto& b) { return a.x < b.x; });
         const auto [ys, ye] = std::minmax_element(p.begin(), p.end(), [](auto& a, auto& b) { return a.y < b.y; });
         return std::abs((xe->x - xs->x) - (ye->y - ys->y)) <= 2 && InsideTheBoxOf(*stamp.Coloured()[0], p);
       }},
      // Turned by 30 degrees instead of 45: the font's angle and the
      // baseline's run.
      {"text stamp: angle, 30 degrees", {}, {"tab 4", "click 1358", "type 1397 30", "key enter"}, {}, {}, nullptr,
       {}, [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return OneStampCopy(before, after, [](const DrawnStamp::Copy& c) {
           return c.angle == 30 && std::abs(std::atan2(-c.alongY, c.alongX) * 180 / std::numbers::pi - 30) < 1;
         });
       }},
      // The nine positions: the part of the page each names; the middle
      // (the default) after the top left.
      {"text stamp: position, top left", {}, {"tab 4", "click 1358", "click 1437", "key enter"}, {}, {}, nullptr, {},
       StampIn<0, 0>},
      {"text stamp: position, top", {}, {"tab 4", "click 1358", "click 1438", "key enter"}, {}, {}, nullptr, {},
       StampIn<1, 0>},
      {"text stamp: position, top right", {}, {"tab 4", "click 1358", "click 1439", "key enter"}, {}, {}, nullptr, {},
       StampIn<2, 0>},
      {"text stamp: position, left", {}, {"tab 4", "click 1358", "click 1440", "key enter"}, {}, {}, nullptr, {},
       StampIn<0, 1>},
      {"text stamp: position, centre", {}, {"tab 4", "click 1358", "click 1437", "click 1441", "key enter"}, {}, {},
       nullptr, {}, PrintsAsTheNewStamp},
      {"text stamp: position, right", {}, {"tab 4", "click 1358", "click 1442", "key enter"}, {}, {}, nullptr, {},
       StampIn<2, 1>},
      {"text stamp: position, bottom left", {}, {"tab 4", "click 1358", "click 1443", "key enter"}, {}, {}, nullptr,
       {}, StampIn<0, 2>},
      {"text stamp: position, bottom", {}, {"tab 4", "click 1358", "click 1444", "key enter"}, {}, {}, nullptr, {},
       StampIn<1, 2>},
      {"text stamp: position, bottom right", {}, {"tab 4", "click 1358", "click 1445", "key enter"}, {}, {}, nullptr,
       {}, StampIn<2, 2>},
      // Over the whole page: copies in rows and columns, a tile each.
      {"text stamp: repeat over the page", {}, {"tab 4", "click 1358", "click 1405", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         std::set<double> across, down;
         std::set<std::pair<double, double>> places;
         const DrawnStamp stamp = StampOnFirstPage(before, after);
         for (const DrawnStamp::Copy* c : stamp.Coloured()) {
           across.insert(c->x);
           down.insert(c->y);
           places.insert({c->x, c->y});
         }
         return across.size() >= 2 && down.size() >= 2 && places.size() == across.size() * down.size() &&
                places.size() == stamp.Coloured().size();
       }},
      // Light colours off: the stamp drawn once, in its own colour, not
      // through the see-through mesh.
      {"text stamp: light colours off", {}, {"tab 4", "click 1358", "click 1368", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const DrawnStamp stamp = StampOnFirstPage(before, after);
         return stamp.copies.size() == 1 && !stamp.copies[0].pattern &&
                stamp.copies[0].colour == StampColourOfChoice(1);
       }},
      // The dialogs of the main page's paper button.
      {"paper dialog: paper size, Legal", {}, {"click 3855", "select 1006 1", "click 1092"}, {}, {},
       [](const tarnpxl::Job& job) { return EveryPageOn(job, "Legal"); }},
      {"paper dialog: slip sheets, blank", {}, {"click 3855", "click 1001", "click 1211", "click 1092", "click 1092"},
       {}, {"SLIPSHEET=EMPTY"}},
      // The paper page's page layout dialog: a poster of four sheets a page,
      // each a quarter of the page at twice its size.
      {"page layout: poster", {}, {"tab 2", "click 1352", "click 1514", "click 1092"}, {}, {"POSTER=4"},
       [](const tarnpxl::Job& job) { return ScaledBy(job, 2); }},
      {"page layout: poster of nine sheets", {}, {"tab 2", "click 1352", "click 1514", "select 1476 1", "click 1092"},
       {}, {"POSTER=9"}, [](const tarnpxl::Job& job) { return ScaledBy(job, 3); }},
      // Normal after a poster: nothing of the poster outlives it.
      {"page layout: normal after a poster", {}, {"tab 2", "click 1352", "click 1514", "click 1513", "click 1092"}, {},
       {}, nullptr, {}, PrintsAsTheUntouchedSheet},
      // The page layout's poster and booklet choices, each beside the same
      // layout without it. A booklet's subsets show on more pages than the
      // finisher folds at once (five sheets, set on the printer) or than
      // the sheets given (five, preset); with one sheet given eight pages
      // make two subsets.
      {.control = "page layout: poster cut marks",
       .steps = pageLayout({"click 1514", "click 1477"}),
       .beside = CutMarksOnEveryTile,
       .base = pageLayout({"click 1514"})},
      {.control = "page layout: booklet, right to left",
       .steps = pageLayout({"click 1515", "click 1497"}),
       .beside = [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return PageAngle(after) == (PageAngle(before) + 180) % 360 && SideOfTheLastPage(after) == 0;
       },
       .base = pageLayout({"click 1515"}),
       .printPages = 4},
      {.control = "page layout: booklet, left to right after right to left",
       .steps = pageLayout({"click 1515", "click 1497", "click 1496"}),
       .beside = PrintsAsTheUntouchedSheet,
       .base = pageLayout({"click 1515"}),
       .printPages = 4},
      {.control = "page layout: booklet subsets, the finisher's",
       .device = {"tab 2", "select 1046 5", "select 3742 0"},
       .steps = pageLayout({"click 1515", "click 1517"}),
       .info = {"BOOKLETTYPE=TYPE[AUTODIVIDE]:THRESHOLD[5]"},
       .beside = SplitIntoSubsets,
       .base = pageLayout({"click 1515"}),
       .printPages = 24},
      {.control = "page layout: booklet subsets of the sheets given",
       .steps = pageLayout({"click 1515", "click 1518"}),
       .info = {"BOOKLETTYPE=TYPE[MANUALDIVIDE]:THRESHOLD[5]"},
       .beside = SplitIntoSubsets,
       .base = pageLayout({"click 1515"}),
       .printPages = 24},
      {.control = "page layout: booklet subsets of one sheet",
       .steps = pageLayout({"click 1515", "click 1518", "type 1501 1"}),
       .info = {"BOOKLETTYPE=TYPE[MANUALDIVIDE]:THRESHOLD[1]"},
       .beside = SplitIntoSubsets,
       .base = pageLayout({"click 1515", "click 1518"}),
       .printPages = 8},
      {.control = "page layout: one booklet after subsets",
       .steps = pageLayout({"click 1515", "click 1518", "type 1501 1", "click 1507"}),
       .beside = PrintsAsTheUntouchedSheet,
       .base = pageLayout({"click 1515"}),
       .printPages = 8},
      {.control = "page layout: booklet gutter",
       .steps = pageLayout({"click 1515", "click 1505"}),
       .beside = [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return FirstSpreadWidth(after) > FirstSpreadWidth(before) && PageScale(after) == PageScale(before);
       },
       .base = pageLayout({"click 1515"}),
       .printPages = 4},
      {.control = "page layout: booklet gutter, 20 mm",
       .steps = pageLayout({"click 1515", "click 1505", "type 1509 20"}),
       .beside = [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return PagesApartBy(before, after, 20); },
       .base = pageLayout({"click 1515"}),
       .printPages = 4},
      // Fitted beside the gutter, the pages shrink instead of running off
      // the sheet.
      {.control = "page layout: booklet pages fitted beside the gutter",
       .steps = pageLayout({"click 1515", "click 1505", "click 1506"}),
       .beside = [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return PageScale(after) < PageScale(before);
       },
       .base = pageLayout({"click 1515", "click 1505"}),
       .printPages = 4},
      {.control = "page layout: upside down, all pages",
       .steps = pageLayout({"select 2982 3"}),
       .beside = TurnedUpsideDown},
      // Taken as landscape pages, two pages lie on the sheet unturned.
      {.control = "page layout: pages, landscape, two per sheet",
       .steps = {"tab 2", "select 1351 1", "click 1352", "select 2984 2", "click 1092"},
       .beside = [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return PageAngle(before) == 90 && PageAngle(after) == 0;
       },
       .base = {"tab 2", "select 1351 1"}},
      // The main page's booklet layout dialog.
      {.control = "booklet layout: paper size, A5",
       .steps = bookletLayout({"select 1529 2"}),
       .pages = [](const tarnpxl::Job& job) { return EveryPageOn(job, "A5"); }},
      {.control = "booklet layout: orientation, landscape",
       .steps = bookletLayout({"select 1007 1"}),
       .pages = [](const tarnpxl::Job& job) { return PageAngle(job) == 90; }},
      {.control = "booklet layout: upside down, all pages",
       .steps = bookletLayout({"select 1779 3"}),
       .beside = TurnedUpsideDown},
      {.control = "booklet layout: left to right after right to left",
       .steps = bookletLayout({"click 1531", "click 1781", "click 1780"}),
       .beside = PrintsAsTheUntouchedSheet,
       .base = bookletLayout({"click 1531"}),
       .printPages = 4},
      // The graphics page's colour adjustment: brighter colours.
      {"colour adjustment: brightness +10", {}, {"tab 3", "click 1087", "type 1094 10", "key enter"}, {}, {}, nullptr,
       {}, [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return Brighter(FirstBrushColour(before), FirstBrushColour(after));
       }},
      // Saturation moves a colour away from grey; contrast darkens a dark one.
      {"colour adjustment: saturation +10", {}, {"tab 3", "click 1087", "type 1099 10", "key enter"}, {}, {}, nullptr,
       {}, [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const auto spread = [](const std::vector<double>& c) {
           return c.size() == 3 ? *std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end()) : -1.0;
         };
         return spread(FirstBrushColour(after)) > spread(FirstBrushColour(before)) && spread(FirstBrushColour(before)) > 0;
       }},
      {"colour adjustment: contrast +10", {}, {"tab 3", "click 1087", "type 1103 10", "key enter"}, {}, {}, nullptr,
       {}, [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const std::vector<double> was = FirstBrushColour(before), is = FirstBrushColour(after);
         bool darker = was.size() == 3 && is.size() == 3 && *std::max_element(was.begin(), was.end()) < 128;
         for (std::size_t i = 0; darker && i < 3; ++i) darker = is[i] < was[i];
         return darker;
       }},
      // Per object type: the heading's text and the rule under it share a
      // colour; the text's brightness (the type the list starts at) leaves
      // the rule alone, and the graphics' leaves the text.
      {"colour adjustment: per object type, text brighter", {},
       {"tab 3", "click 1087", "click 1317", "type 1094 10", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return Brighter(FirstBrushColour(before), FirstBrushColour(after)) &&
                FirstPenColour(after) == FirstPenColour(before);
       }},
      {"colour adjustment: per object type, graphics brighter", {},
       {"tab 3", "click 1087", "click 1317", "select 1098 1", "type 1094 10", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return Brighter(FirstPenColour(before), FirstPenColour(after)) &&
                FirstBrushColour(after) == FirstBrushColour(before);
       }},
      {"colour adjustment: same for all objects (the default) after a per-object value", {},
       {"tab 3", "click 1087", "click 1317", "type 1094 10", "click 1311", "key enter"}, {}, {}, nullptr, {},
       PrintsAsTheUntouchedSheet},
      // The toner balance: each tone range's level of the toner picked,
      // shown as steps from the middle level (0, level 4 of 7).
      {"toner balance: black light tones a step up", {},
       {"tab 3", "click 1091", "click 1227", "type 2600 1", "key enter"}, {"@PJL SET BLACKBALANCELIGHT=16"}, {}},
      {"toner balance: black middle tones two steps down", {},
       {"tab 3", "click 1091", "click 1227", "type 2601 -2", "key enter"}, {"@PJL SET BLACKBALANCEMIDDLE=512"}, {}},
      {"toner balance: black dark tones three steps up", {},
       {"tab 3", "click 1091", "click 1227", "type 2602 3", "key enter"}, {"@PJL SET BLACKBALANCEDARK=4194304"}, {}},
      {"toner balance: cyan middle tones two steps up, black's kept", {},
       {"tab 3", "click 1091", "click 1227", "select 1228 1", "type 2601 2", "key enter"},
       {"@PJL SET CYANBALANCEMIDDLE=8192", "@PJL SET BLACKBALANCEMIDDLE=2048"}, {}},
      // Colour matching. A monitor's white point tints the document's grey
      // text (5,000 K warm, 9,300 K cold); its gamma sets how light it is.
      {"colour matching: monitor simulation, a grey warmed by 5,000 K", {},
       {"tab 3", "click 1088", "click 1191", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const auto [was, is] = GreyText(before, after);
         return is.size() == 3 && is[0] > is[2];
       }},
      {"colour matching: monitor white point 9,300 K, a grey turned cold", {},
       {"tab 3", "click 1088", "click 1191", "select 1196 2", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const auto [was, is] = GreyText(before, after);
         return is.size() == 3 && is[2] > is[0];
       }},
      {"colour matching: monitor gamma 2.6, a grey darker", {},
       {"tab 3", "click 1088", "click 1191", "select 1195 4", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const auto [was, is] = GreyText(before, after);
         return Brighter(is, was);
       }},
      {"colour matching: none (the default) after a monitor simulation", {},
       {"tab 3", "click 1088", "click 1191", "click 1190", "key enter"}, {}, {}, nullptr, {}, PrintsAsTheUntouchedSheet},
      // ICC profiles: the source profile picked is the documents' (text
      // and graphics); the printer profile's first entry takes it for the
      // photos too; a source profile of none leaves the colours as they are.
      {"colour matching: ICC profiles, a source profile for text and graphics", {},
       {"tab 3", "click 1088", "click 1192", "choose-file " + SourceProfile(), "click 1000", "key enter"}, {}, {},
       nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return ProfiledColours(before, after, false); }},
      {"colour matching: ICC profiles, the source profile for the photos too", {},
       {"tab 3", "click 1088", "click 1192", "choose-file " + SourceProfile(), "click 1000", "select 1082 0",
        "key enter"},
       {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return ProfiledColours(before, after, true); }},
      {"colour matching: ICC profiles, no source profile after one was picked", {},
       {"tab 3", "click 1088", "click 1192", "choose-file " + SourceProfile(), "click 1000", "select 1081 0",
        "key enter"},
       {}, {}, nullptr, {}, PrintsAsTheUntouchedSheet},
      // The font settings: TrueType text sent as graphics uses none of the
      // printer's fonts; downloaded fonts as bitmaps.
      {"font settings: TrueType fonts sent as graphics", {}, {"tab 5", "click 3311", "click 1037", "click 1092"}, {},
       {}, [](const tarnpxl::Job& job) { return !All(job, "SetFont").empty() && ResidentFontsSet(job).empty(); }},
      {"font settings: printer fonts substituted (the default) after graphics", {},
       {"tab 5", "click 3311", "click 1037", "click 1036", "click 1092"}, {}, {}, nullptr, {},
       PrintsAsTheUntouchedSheet},
      // The default printer font: the document's line in the device's
      // default font goes in the printer's font named, at the size named.
      {"font settings: default printer font, Venspar Mono", {},
       {"tab 5", "click 3311", "select 871 2", "click 1092"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return NewResidentFontSize(before, after) > 0; }},
      {"font settings: default printer font at 14 points", {},
       {"tab 5", "click 3311", "select 871 2", "select 1390 3", "click 1092"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return std::abs(NewResidentFontSize(before, after) - JobUnits(after, 14 * 25.4 / 72)) <= 1;
       }},
      {"font settings: TrueType fonts downloaded as bitmaps", {}, {"tab 5", "click 3311", "click 3140", "click 1092"},
       {}, {}, [](const tarnpxl::Job& job) {
         const std::vector<int> fonts = DownloadedFontTechnologies(job);
         return !fonts.empty() && std::all_of(fonts.begin(), fonts.end(), [](int t) { return t == 254; });
       }},
      // The watermark page's annotations: the user's name on the page.
      {"annotations: the user name", {}, {"tab 4", "click 1091", "click 1369", "click 1092"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return All(after, "Text").size() == All(before, "Text").size() + 1;
       }},
      {"annotations: the user name in grey", {}, {"tab 4", "click 1091", "click 1369", "select 1587 1", "click 1092"}, {},
       {}, [](const tarnpxl::Job& job) { return LastTextColour(job) == std::vector<double>{128, 128, 128}; }},
      // The picture stamp editor: a new stamp of the stamp picture, which
      // the editor needs before its OK, then one control changed. Alone, the
      // picture prints once at its own size, in the middle of the sheet.
      {"picture stamp: the picture file", {}, NewPictureStamp({}), {}, {}, OnePictureStampScaled<1000>},
      {"picture stamp: scale 2500 per mille", {}, NewPictureStamp({"type 1484 2500"}), {}, {},
       OnePictureStampScaled<2500>},
      {"picture stamp: repeated over the page", {}, NewPictureStamp({"click 1405"}), {}, {}, PictureStampTiled},
      // A new picture stamp lets what lies under it show through; cleared,
      // the picture covers it.
      {"picture stamp: not transparent", {}, NewPictureStamp({"click 1368"}), {}, {}, OnePictureStampCovering},
      {"picture stamp: top left", {}, NewPictureStamp({"click 1437"}), {}, {}, OnePictureStampAt<0, 0>},
      {"picture stamp: top", {}, NewPictureStamp({"click 1438"}), {}, {}, OnePictureStampAt<1, 0>},
      {"picture stamp: top right", {}, NewPictureStamp({"click 1439"}), {}, {}, OnePictureStampAt<2, 0>},
      {"picture stamp: left", {}, NewPictureStamp({"click 1440"}), {}, {}, OnePictureStampAt<0, 1>},
      {"picture stamp: centre (the default) after top left", {}, NewPictureStamp({"click 1437", "click 1441"}), {},
       {}, OnePictureStampAt<1, 1>},
      {"picture stamp: right", {}, NewPictureStamp({"click 1442"}), {}, {}, OnePictureStampAt<2, 1>},
      {"picture stamp: bottom left", {}, NewPictureStamp({"click 1443"}), {}, {}, OnePictureStampAt<0, 2>},
      {"picture stamp: bottom", {}, NewPictureStamp({"click 1444"}), {}, {}, OnePictureStampAt<1, 2>},
      {"picture stamp: bottom right", {}, NewPictureStamp({"click 1445"}), {}, {}, OnePictureStampAt<2, 2>},
      // The annotations: the item picked in the list is the one printed (the
      // document's name, as the job's header names the document).
      {"annotations: the document's name", {}, {"tab 4", "click 1091", "select 1578 2", "click 1369", "click 1092"},
       {}, {}, nullptr, {}, [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const std::string field = "@PJL COMMENT DNAME=";
         const std::vector<std::string> names = PjlLinesFrom(after.pjlHeader, field);
         const std::optional<DrawnText> text = Annotation(before, after);
         return names.size() == 1 && text && Spells(text->codes, names[0].substr(field.size()));
       }},
      // The user's name at each of the six places (top left is the default).
      {"annotations: the user name at the top left (the default) after the top", {},
       {"tab 4", "click 1091", "click 1369", "click 1604", "click 1603", "click 1092"}, {}, {}, nullptr, {},
       AnnotationAt<0, 0>},
      {"annotations: the user name at the top", {}, {"tab 4", "click 1091", "click 1369", "click 1604", "click 1092"},
       {}, {}, nullptr, {}, AnnotationAt<1, 0>},
      {"annotations: the user name at the top right", {},
       {"tab 4", "click 1091", "click 1369", "click 1605", "click 1092"}, {}, {}, nullptr, {}, AnnotationAt<2, 0>},
      {"annotations: the user name at the bottom left", {},
       {"tab 4", "click 1091", "click 1369", "click 1606", "click 1092"}, {}, {}, nullptr, {}, AnnotationAt<0, 2>},
      {"annotations: the user name at the bottom", {},
       {"tab 4", "click 1091", "click 1369", "click 1607", "click 1092"}, {}, {}, nullptr, {}, AnnotationAt<1, 2>},
      {"annotations: the user name at the bottom right", {},
       {"tab 4", "click 1091", "click 1369", "click 1608", "click 1092"}, {}, {}, nullptr, {}, AnnotationAt<2, 2>},
      // The list's second face (the platform's fonts list DejaVu Sans there).
      {"annotations: the user name in the list's second face", {},
       {"tab 4", "click 1091", "click 1369", "select 1581 1", "click 1092"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const std::optional<DrawnText> text = Annotation(before, after);
         return text && text->font.rfind("DejaVu Sans:", 0) == 0;
       }},
      {"annotations: the user name in 12 points", {},
       {"tab 4", "click 1091", "click 1369", "select 1583 3", "click 1092"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const std::optional<DrawnText> text = Annotation(before, after);
         return text && std::abs(text->size - JobUnits(after, 12 * 25.4 / 72)) < 1;
       }},
      {"annotations: the user name in bold", {}, {"tab 4", "click 1091", "click 1369", "click 1584", "click 1092"}, {},
       {}, nullptr, {}, AnnotationStyled<'B'>},
      {"annotations: the user name in italics", {},
       {"tab 4", "click 1091", "click 1369", "click 1585", "click 1092"}, {}, {}, nullptr, {}, AnnotationStyled<'I'>},
      {"banner: a blank sheet first, from tray 2", {},
       {"click 3855", "click 1004", "select 1558 1", "select 1560 1", "click 1092", "click 1092"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const auto pages = All(after, "BeginPage");
         const tarnpxl::Attribute* source = pages.empty() ? nullptr : pages[0]->Find("MediaSource");
         return pages.size() == All(before, "BeginPage").size() + 1 && source != nullptr &&
                tarnpxl::EnumName(source->id, source->value.Int()) == "UpperCassette";
       }},
      {"slip sheets: printed ones", {},
       {"click 3855", "click 1001", "click 1211", "select 1213 1", "click 1092", "click 1092"}, {}, {"SLIPSHEET=COPY"}},
      // The printer inserts the slip sheets, so the job names their tray;
      // compared with slip sheets from the first tray in the list.
      {"slip sheets: from tray 2", {},
       {"click 3855", "click 1001", "click 1211", "select 1210 1", "click 1092", "click 1092"},
       {"@PJL SET SLIPSHEETSOURCE=TRAY2"}, {}, nullptr, {}, nullptr,
       {"click 3855", "click 1001", "click 1211", "click 1092", "click 1092"}},
      // The paper options: the binding margin is the page's distance from
      // the bound edge; the offset moves the page from where it would be.
      {"paper options: binding on the left, 20 mm", {}, {"tab 2", "click 1354", "select 1006 1", "type 1204 20", "key enter"},
       {}, {}, [](const tarnpxl::Job& job) { return PageOrigin(job).x == JobUnits(job, 20); }},
      {"paper options: page offset, 10 mm to the right", {},
       {"tab 2", "click 1354", "tab 2", "click 2787", "type 2774 10", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return PageOrigin(after).x == PageOrigin(before).x + JobUnits(after, 10) &&
                PageOrigin(after).y == PageOrigin(before).y;
       }},
      {"paper options: my own margins, 20 mm on the left", {},
       {"tab 2", "click 1354", "tab 3", "click 1658", "type 1666 20", "key enter"}, {}, {},
       [](const tarnpxl::Job& job) { return PageOrigin(job).x == JobUnits(job, 20); }},
      // Up: the offset is measured with the page's height upwards.
      {"paper options: page offset, 10 mm up", {},
       {"tab 2", "click 1354", "tab 2", "click 2787", "type 2778 10", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return PageOrigin(after).y == PageOrigin(before).y - JobUnits(after, 10) &&
                PageOrigin(after).x == PageOrigin(before).x;
       }},
      {"paper options: my own margins", {}, {"tab 2", "click 1354", "tab 3", "click 1658", "key enter"}, {}, {},
       nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return !(PageOrigin(after) == PageOrigin(before)); }},
      // The user-defined size prints when the paper list names it: the
      // dialog's button sets the size, picking the list's entry (which
      // shows the dialog again) prints on it.
      {"paper dialog: user-defined size, 200 mm wide", {},
       {"click 3855", "click 1816", "type 3791 200", "click 1092", "select 1006 7", "click 1092", "click 1092"}, {},
       {"SIZE[*200.0X297.0]"}, [](const tarnpxl::Job& job) { return EveryPageOnUserSize(job, 200, 297); }},
      {"paper dialog: user-defined size, 250 mm long", {},
       {"click 3855", "click 1816", "type 3792 250", "click 1092", "select 1006 7", "click 1092", "click 1092"}, {},
       {"SIZE[*210.0X250.0]"}, [](const tarnpxl::Job& job) { return EveryPageOnUserSize(job, 210, 250); }},
      // Fitted beside a binding margin, the page keeps its far edge where
      // the untouched page has it and shrinks to the room left.
      {"paper options: binding on the left, 20 mm, the page fitted beside it", {},
       {"tab 2", "click 1354", "select 1006 1", "type 1204 20", "click 1201", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const double width = SheetWidth(before) - 2 * PageOrigin(before).x;
         return PageOrigin(after).x == JobUnits(after, 20) && PageScale(after) < 1 &&
                NearlyEqual(PageOrigin(after).x + PageScale(after) * width, PageOrigin(before).x + width);
       }},
      // Two-sided along the long edge, the back's binding margin is on its
      // right: the second page moves left until it is 20 mm from that edge.
      {"paper options: binding on the left, 20 mm on the back", {},
       {"select 1012 1", "tab 2", "click 1354", "select 1006 1", "type 1010 20", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const tarnpxl::Point front = PageOrigin(after), back = PageOrigin(after, 1), was = PageOrigin(before);
         return front == was && back.y == was.y && back.x == was.x - (JobUnits(after, 20) - was.x);
       }},
      // A page at half its size leaves half the sheet's width free: the
      // binding on the left puts it on the right half of the front, and
      // the back, bound on its right, keeps it on the left.
      {"paper options: binding on the left of a page at 50 %, two-sided", {},
       {"select 1012 1", "tab 2", "click 1184", "type 1010 50", "click 1354", "tab 2", "select 1648 1", "key enter"},
       {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const tarnpxl::Point was = PageOrigin(before);
         const double free = (SheetWidth(before) - 2 * was.x) / 2.0;
         return ScaledBy(after, 0.5) && NearlyEqual(PageOrigin(after).x, was.x + free) &&
                PageOrigin(after).y == was.y && PageOrigin(after, 1) == was;
       }},
      // Off after an offset was typed: the typed offset stays stored but
      // moves nothing.
      {"paper options: page offset off after 10 mm to the right", {},
       {"tab 2", "click 1354", "tab 2", "click 2787", "type 2774 10", "click 2786", "key enter"}, {}, {}, nullptr, {},
       PrintsAsTheUntouchedSheet},
      {"paper options: my own margins, 20 mm on the right", {},
       {"tab 2", "click 1354", "tab 3", "click 1658", "type 1681 20", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return FooterMovedInBy(before, after, true, 20); }},
      {"paper options: my own margins, 20 mm at the top", {},
       {"tab 2", "click 1354", "tab 3", "click 1658", "type 1676 20", "key enter"}, {}, {},
       [](const tarnpxl::Job& job) { return PageOrigin(job).y == JobUnits(job, 20); }},
      {"paper options: my own margins, 20 mm at the bottom", {},
       {"tab 2", "click 1354", "tab 3", "click 1658", "type 1686 20", "key enter"}, {}, {}, nullptr, {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) { return FooterMovedInBy(before, after, false, 20); }},
      // The paper list picks the paper whose margins are edited: 20 mm
      // typed for Legal leaves the Letter page with the own margins' default,
      // alike on every side.
      {"paper options: my own margins, 20 mm on the left of Legal", {},
       {"tab 2", "click 1354", "tab 3", "click 1658", "select 1361 1", "type 1666 20", "key enter"}, {}, {}, nullptr,
       {},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         const tarnpxl::Point is = PageOrigin(after);
         return is.x == is.y && is.x != JobUnits(after, 20) && !(is == PageOrigin(before));
       }},
      // The bypass tray's media, chosen in the banner dialog or in the slip
      // sheets' dialog (one setting): thick paper takes one side only.
      {"banner: a blank sheet first from the bypass tray holding thick paper, two-sided", {},
       {"select 1012 1", "click 3855", "click 1004", "select 1558 1", "select 1562 2", "click 1092", "click 1092"}, {},
       {}, nullptr, {}, ABannerWithoutABackFromTheBypassTray},
      {"slip sheets: thick paper in the bypass tray, under a blank banner from it, two-sided", {},
       {"select 1012 1", "click 3855", "click 1004", "select 1558 1", "click 1092", "click 1001", "select 2711 2",
        "click 1092", "click 1092"},
       {}, {}, nullptr, {}, ABannerWithoutABackFromTheBypassTray},
      // The device sheet.
      {"device settings: black and white only", {}, {}, {"@PJL SET RENDERMODE=GRAYSCALE"}, {}, nullptr,
       {"select 3483 1"}},
      // Job accounting: the owner each job names, from the logon name or
      // the name typed for the printer's accounts (account mode 0) or for
      // the server's (mode 1).
      {"device settings: job accounting, the logon name as the owner", {}, {}, {}, {},
       [](const tarnpxl::Job& job) { return JobOwner(job).rfind(LogonName() + "@", 0) == 0; }, {"click 3484"}},
      {"device settings: owner name from the typed name", {}, {}, {}, {},
       [](const tarnpxl::Job& job) { return JobOwner(job) == "Carol"; },
       {"click 3484", "select 1061 3", "type 1343 Carol"}},
      {"device settings: account mode, the server's, owner from the user number", {}, {}, {}, {},
       [](const tarnpxl::Job& job) { return JobOwner(job) == "1234"; },
       {"click 3484", "select 3474 1", "select 1061 1", "type 1343 1234"}},
      // An installed option changes nothing by itself: it offers the
      // choices that need it.
      {"device options: the finisher installed, its staple chosen", {}, {"select 1018 1"},
       {"@PJL SET STAPLE=TOPLEFT"}, {}, nullptr, kFinisherFitted},
      {"device options: the lower tray unit installed, its tray chosen", {},
       {"click 3855", "select 1016 3", "click 1092"}, {"@PJL SET MEDIASOURCE=TRAY3"}, {}, nullptr,
       {"tab 2", "select 1046 0", "select 3742 1"}},
      // Keeping user-defined paper sizes: an application's user size (200 x
      // 280 mm, the sheet's own custom size 150 x 200 mm) prints at the
      // application's size, where the sheet would otherwise put its own.
      {"device settings: keep user-defined paper sizes", {}, {}, {}, {}, nullptr, {"tab 1", "click 3481"},
       [](const tarnpxl::Job& before, const tarnpxl::Job& after) {
         return CustomPageSize(after) == std::vector<double>{200, 280} &&
                CustomPageSize(before) == std::vector<double>{150, 200};
       },
       {}, 0, {"8=256", "10=2000", "9=2800", "1863=1500", "1864=2000"}},
  };
  return rows;
}

// The rows are shared out among thirty-two cases (every thirty-second row
// each, a few sheet runs and prints a row), as many as the program has
// shards, so that the shards share the work.
constexpr std::size_t kJobControlParts = 32;

class EveryJobControl : public PrintTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(EveryJobControl, ChangesTheJobAsItsNameSays) {
  const std::vector<SheetChoice>& rows = SheetChoiceRows();
  // The job compared with, by the device steps, the document sheet steps
  // and the pages printed.
  std::map<std::tuple<std::vector<std::string>, std::vector<std::string>, int>, tarnpxl::Job> untouched;
  for (std::size_t i = GetParam(); i < rows.size(); i += kJobControlParts) {
    const SheetChoice& row = rows[i];
    SCOPED_TRACE(row.control);
    const std::string n = std::to_string(i + 1);
    env_ = {{"TARN_ROOT", (dir_ / ("root-" + n)).string()}};
    const auto deviceSheet = [&](const std::vector<std::string>& steps) {
      if (steps.empty()) return;
      std::vector<std::string> args = {"--device"};
      for (const std::string& step : steps) args.insert(args.end(), {"--do", step});
      args.push_back("--apply");
      const ToolRun device = RunTool(kUi, args, env_, dir_ / "sheet");
      ASSERT_EQ(0, device.status) << device.err;
    };
    deviceSheet(row.device);
    std::vector<std::string> opened;
    if (!row.application.empty()) {
      const std::string app = File("application-" + n + ".dm").string();
      std::vector<std::string> args = {"--pages", "1", "--save-devmode", app};
      for (const std::string& change : row.application) args.insert(args.end(), {"--set", change});
      args.push_back(File("application-" + n + ".pxl").string());
      const ToolRun made = Print(args);
      ASSERT_EQ(0, made.status) << made.err;
      opened = {"--devmode", app};
    }
    const auto sheetJob = [&](const std::vector<std::string>& steps, const std::string& name) {
      const std::string saved = File(name + ".dm").string();
      std::vector<std::string> args = {"--document"};
      args.insert(args.end(), opened.begin(), opened.end());
      for (const std::string& step : steps) args.insert(args.end(), {"--do", step});
      args.insert(args.end(), {"--apply", "--save-devmode", saved});
      const ToolRun sheet = RunTool(kUi, args, env_, dir_ / "sheet");
      EXPECT_EQ(0, sheet.status) << sheet.err;
      EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
      std::vector<std::string> job = {"--pages", "2", "--blank-page", "2"};
      if (row.printPages != 0) {
        job = {"--pages", std::to_string(row.printPages)};
        for (int blank = 2; blank < row.printPages; ++blank) job.insert(job.end(), {"--blank-page", std::to_string(blank)});
      }
      job.insert(job.end(), {"--devmode", saved});
      return PrintAndDecode(job, name + ".pxl");
    };
    // The untouched job of the printer and the application's DEVMODE the row
    // starts from.
    std::vector<std::string> startsFrom = row.device;
    startsFrom.insert(startsFrom.end(), row.application.begin(), row.application.end());
    const auto key = std::make_tuple(startsFrom, row.base, row.printPages);
    if (untouched.count(key) == 0) untouched[key] = sheetJob(row.base, "untouched-" + n);
    const tarnpxl::Job& before = untouched[key];
    deviceSheet(row.printer);
    const tarnpxl::Job after = sheetJob(row.steps, "changed-" + n);
    for (const std::string& line : row.header) {
      EXPECT_TRUE(HasHeaderLine(after, line)) << line;
      EXPECT_FALSE(HasHeaderLine(before, line)) << line;
    }
    for (const std::string& text : row.info) {
      EXPECT_TRUE(HasJobInfo(after, text)) << text;
      EXPECT_FALSE(HasJobInfo(before, text)) << text;
    }
    if (row.pages) {
      EXPECT_TRUE(row.pages(after));
      EXPECT_FALSE(row.pages(before));
    }
    if (row.beside) {
      EXPECT_TRUE(row.beside(before, after));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PrintTest, EveryJobControl, ::testing::Range(std::size_t{0}, kJobControlParts));

// A printer set to black and white only in its device sheet shows it in
// the document sheet: the colour mode opens as greyscale and a colour
// choice is not taken; the job prints grey.
TEST_F(PrintTest, BlackAndWhiteOnlyShowsInTheDocumentSheet) {
  const ToolRun device = RunTool(kUi, {"--device", "--do", "select 3483 1", "--apply"}, env_, dir_ / "sheet");
  ASSERT_EQ(0, device.status) << device.err;
  EXPECT_NE(device.out.find("5202 Black and white only: 1"), std::string::npos) << device.out;
  const ToolRun sheet = RunTool(kUi,
                                {"--document", "--do", "tab 3", "--do", "select 1079 0", "--apply", "--save-devmode",
                                 File("grey.dm").string()},
                                env_, dir_ / "sheet");
  ASSERT_EQ(0, sheet.status) << sheet.err;
  EXPECT_NE(sheet.out.find("270 Colour mode: 1"), std::string::npos) << sheet.out;
  const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", File("grey.dm").string()}, "grey.pxl");
  EXPECT_TRUE(HasHeaderLine(job, "@PJL SET RENDERMODE=GRAYSCALE"));
  EXPECT_TRUE(HasJobInfo(job, "MODE[MONOCHROME]"));
}

// A control that can change nothing on this printer, and how a user would
// try it (the last step is the one that must fail).
struct NotOffered {
  const char* control;
  bool device;
  std::vector<std::string> steps;
};

const std::vector<NotOffered>& NotOfferedRows() {
  static const std::vector<NotOffered> rows = {
      // One language only: the list holds PCL XL alone.
      {"advanced: printer language", false, {"tab 5", "select 3295 1"}},
      // Taken only in a colour mode that decides per page, which this
      // printer does not have: both dimmed.
      {"graphics: detect colour pages automatically", false, {"tab 3", "click 1353"}},
      // No outside colour engine: the printer's own matching is the only
      // entry of the list.
      {"graphics: colour matching, vivid colours", false, {"tab 3", "select 1225 1"}},
      {"device settings: colour count hint", true, {"click 3470"}},
      // Tray 3 is the lower tray unit's, which is not fitted.
      {"device options: Tray 3", true, {"tab 2", "select 1739 1"}},
      // The first page on banner paper: every page comes from the
      // document's own source here, so the list has none and the blank
      // sheet alone.
      {"paper dialog: banner, first page", false, {"click 3855", "click 1004", "select 1558 2"}},
      // Buttons that would open nothing: the paper dialog's source and tray
      // dialogs (none is built) and the details of a normal job (it has none).
      {"paper dialog: sources", false, {"click 3855", "click 2832"}},
      {"paper dialog: trays", false, {"click 3855", "click 1008"}},
      {"main: details of a normal job", false, {"click 3833"}},
      // The finishing edge is a booklet's binding edge: outside a booklet
      // the staple and punch lists name their corner and edge themselves.
      {"main: finishing edge left, not a booklet", false, {"click 1763"}},
      {"main: finishing edge top, not a booklet", false, {"click 1764"}},
      {"main: finishing edge right, not a booklet", false, {"click 1769"}},
      // The form overlay is no feature of this model: the page hides its
      // choices and the form's file.
      {"watermark: form overlay, none", false, {"tab 4", "click 1365"}},
      {"watermark: form overlay, create a form", false, {"tab 4", "click 1366"}},
      {"watermark: form overlay, print over a form", false, {"tab 4", "click 1367"}},
      {"watermark: form overlay, the form's file", false, {"tab 4", "type 1539 LETTER"}},
      // Account mode is the only advanced setting this model lists (a new
      // entry needs a row of its own above); the scale shows only with its
      // switch selected in that list, which this model does not list.
      {"advanced: a second entry of the settings list", false, {"tab 5", "select 3300 1"}},
      {"advanced: scale", false, {"tab 5", "type 1010 50"}},
      // No form database on this model: the switch is hidden.
      {"device settings: use the form database", true, {"click 3480"}},
      // The reading direction orders a booklet's pages: a poster's tiles
      // have no such order.
      {"page layout: right to left, a poster", false, {"tab 2", "click 1352", "click 1514", "click 1497"}},
  };
  return rows;
}

// A control whose setting can take no effect on this printer is not
// offered: the step that would change it fails, and nothing is stored.
TEST_F(PrintTest, AControlThatCanChangeNothingOnThisPrinterIsNotOffered) {
  const std::vector<NotOffered>& rows = NotOfferedRows();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.control);
    std::vector<std::string> args = {row.device ? "--device" : "--document"};
    for (const std::string& step : row.steps) args.insert(args.end(), {"--do", step});
    args.push_back("--apply");
    const ToolRun sheet = RunTool(kUi, args, env_, dir_ / "sheet");
    EXPECT_EQ(1, sheet.status);
    EXPECT_NE(sheet.err.find("step failed: " + row.steps.back()), std::string::npos) << sheet.err;
  }
}

// The tabs of the document sheet, in order, by their dialog templates.
const std::vector<std::string> kDocumentTabTemplates = {"IDD_MAIN_PAGE", "IDD_PAPER_PAGE", "IDD_GRAPHICS_PAGE",
                                                        "IDD_WATERMARK_PAGE", "IDD_ADVANCED_PAGE"};

// A control of a template that holds a choice: the template's place in the
// list read (from 1), the control's number and name.
struct TemplateControl {
  int place;
  int id;
  std::string name;
};
using TabControl = TemplateControl;

// Every control of the templates named that holds a choice (a list, a check
// box, a radio button, a field the user may type into), read from the
// resource scripts the plug-in is built from: a control added to one of them
// is found here by itself.
std::vector<TemplateControl> ChoiceControlsOf(const std::vector<std::string>& templates) {
  const fs::path res = fs::path(TARN_SOURCE_DIR) / "ui" / "res";
  std::map<std::string, int> ids;
  for (const auto& entry : fs::directory_iterator(res)) {
    if (entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string define, name;
      long value = 0;
      if (words >> define >> name >> value && define == "#define") ids[name] = static_cast<int>(value);
    }
  }
  const std::set<std::string> kinds = {"COMBOBOX", "AUTOCHECKBOX", "AUTORADIOBUTTON", "EDITTEXT", "LISTBOX"};
  std::vector<TemplateControl> controls;
  for (const auto& entry : fs::directory_iterator(res)) {
    if (entry.path().extension() != ".rc") continue;
    std::ifstream in(entry.path());
    std::string line;
    int place = 0;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string first, second;
      words >> first >> second;
      if (second == "DIALOGEX") {
        const auto at = std::find(templates.begin(), templates.end(), first);
        place = at == templates.end() ? 0 : static_cast<int>(at - templates.begin()) + 1;
        continue;
      }
      if (first == "END" && line.rfind("END", 0) == 0) place = 0;
      if (place == 0 || kinds.count(first) == 0 || line.find("ES_READONLY") != std::string::npos) continue;
      // The name follows the kind, or the caption in quotes after it.
      std::size_t from = line.find(first) + first.size();
      if (const std::size_t quote = line.find('"', from); quote != std::string::npos)
        from = line.find('"', quote + 1) + 1;
      std::string name = line.substr(line.find_first_not_of(", ", from));
      name = name.substr(0, name.find(','));
      // A template may number its controls without names.
      if (!name.empty() && std::all_of(name.begin(), name.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        controls.push_back({place, std::stoi(name), name});
        continue;
      }
      const auto id = ids.find(name);
      if (id == ids.end()) {
        ADD_FAILURE() << name << " of " << entry.path() << " has no number";
        continue;
      }
      controls.push_back({place, id->second, name});
    }
  }
  return controls;
}

// Every control of the document sheet's tabs that holds a choice, by tab.
std::vector<TabControl> ChoiceControlsOfTheDocumentTabs() { return ChoiceControlsOf(kDocumentTabTemplates); }

// The tab controls a list of sheet steps changes (the steps' controls, each
// on the tab in front when it is played).
std::set<std::pair<int, int>> ControlsOfSteps(const std::vector<std::string>& steps) {
  std::set<std::pair<int, int>> out;
  int tab = 1;
  for (const std::string& step : steps) {
    std::istringstream words(step);
    std::string verb;
    int id = 0;
    words >> verb >> id;
    if (verb == "tab")
      tab = id;
    else if (verb == "select" || verb == "click" || verb == "type")
      out.insert({tab, id});
  }
  return out;
}

// Every control of the document sheet's tabs that holds a choice has a row
// of its own: a row of the table above (it changes the job as its name
// says), of the table of controls not offered, or of the lists below, each
// with the reason it has no row there. A control added to a tab without a
// row fails here until it gets one; a list entry for a control that is gone
// fails too.
TEST_F(PrintTest, EveryChoiceOfTheDocumentSheetsTabsHasARow) {
  std::set<std::pair<int, int>> rowed;
  for (const SheetChoice& row : SheetChoiceRows())
    for (const auto& c : ControlsOfSteps(row.steps)) rowed.insert(c);
  for (const NotOffered& row : NotOfferedRows())
    if (!row.device)
      for (const auto& c : ControlsOfSteps(row.steps)) rowed.insert(c);
  // Controls that store no setting the job reads, or whose rows are tables
  // of their own.
  const std::map<std::pair<int, int>, const char*> elsewhere = {
      {{1, 1013}, "the favourites: a favourite sets the other controls' settings"},
      {{1, 1699}, "the job type: its own tests (secure, proof, mailbox, hold, delayed)"},
      {{2, 1351}, "pages per sheet, poster and booklet: the booklet and N-up tables"},
      {{4, 1361}, "the stamp list: the stamp tests"},
      {{4, 1362}, "the stamp on the first page only: the stamp tests"},
  };
  // Controls that still need a row of the table above: each reads a setting
  // the job reads, and what it must change is still to be written down.
  const std::map<std::pair<int, int>, const char*> noRowYet = {
  };
  std::set<std::pair<int, int>> seen;
  for (const TabControl& c : ChoiceControlsOfTheDocumentTabs()) {
    const std::pair<int, int> key{c.place, c.id};
    seen.insert(key);
    if (rowed.count(key) || elsewhere.count(key) || noRowYet.count(key)) continue;
    ADD_FAILURE() << c.name << " (" << c.id << ") of tab " << c.place << " has no row";
  }
  EXPECT_GE(seen.size(), 30u) << "the tabs' templates were not read";
  for (const auto* list : {&elsewhere, &noRowYet})
    for (const auto& [key, why] : *list)
      EXPECT_EQ(seen.count(key), 1u) << "control " << key.second << " of tab " << key.first << " (" << why
                                     << ") is no choice of that tab";
}

// A dialog of a sheet, or a page of a sheet opened from it: its template,
// the window it opens from ("tab N" or another dialog's template), the
// button there that opens it, the step that must have been played before
// for that button to open this one (none: any), for a page of a sheet opened
// from the sheet, that sheet and the page's tab there (a button may open the
// sheet at another of its pages), and the buttons that close it (its OK and
// Cancel).
struct SheetDialog {
  std::string name;
  std::string from;
  int button;
  std::string after = {};
  std::string sheet = {};
  int page = 0;
  std::vector<int> closers = {1092, 1091};
};

const std::vector<SheetDialog>& DocumentSheetDialogs() {
  static const std::vector<SheetDialog> dialogs = {
      // The main page: paper, booklet layout, favourites and the job types'
      // details (the job type picked decides which).
      {"IDD_PIC_DIALOG53", "tab 1", 3855},
      {"IDD_BANNER_DIALOG", "IDD_PIC_DIALOG53", 1004},
      {"IDD_SLIP_SHEETS", "IDD_PIC_DIALOG53", 1001},
      {"IDD_CUSTOM_SIZE", "IDD_PIC_DIALOG53", 1816},
      {"IDD_LAYOUT_DIALOG", "tab 1", 1003},
      {"929", "tab 1", 1355},
      {"930", "tab 1", 1356},
      {"533", "tab 1", 3833, "select 1699 1"},
      {"3340", "tab 1", 3833, "select 1699 2"},
      {"3400", "tab 1", 3833, "select 1699 3"},
      {"3377", "tab 1", 3833, "select 1699 4"},
      // The paper page: the page layout and the paper options' three pages.
      {"IDD_PAPER_DIALOG", "tab 2", 1352},
      {"IDD_EDGE_SHIFT", "tab 2", 1354, {}, "paper options", 1},
      {"IDD_PAPER_OPTIONS_SECOND", "tab 2", 0, {}, "paper options", 2},
      {"IDD_MARGINS", "tab 2", 0, {}, "paper options", 3},
      // The graphics page: the colour adjustment sheet, opened at each page.
      {"IDD_COLOR_ADJUST", "tab 3", 1087, {}, "colour adjustment", 1},
      {"IDD_TONER_BALANCE", "tab 3", 1091, {}, "colour adjustment", 2},
      {"IDD_COLOUR_PROFILES", "tab 3", 1088, {}, "colour adjustment", 3},
      // The watermark page: the stamp editors and the annotations.
      {"IDD_TEXT_STAMP", "tab 4", 1358},
      {"IDD_BITMAP_STAMP", "tab 4", 1357},
      {"IDD_ANNOTATIONS", "tab 4", 1091},
      // The advanced page: the font settings.
      {"IDD_FONT_SETTINGS", "tab 5", 3311},
  };
  return dialogs;
}

// The dialog controls a list of steps on a sheet changes, by the sheet's
// table of dialogs: each step's control with the dialog in front when it is
// played (a tab's controls, as "tab N", only when asked: else they are left
// to ControlsOfSteps). A click on a listed button opens its dialog; its OK
// and Cancel, Enter and Escape close the dialog in front.
std::set<std::pair<std::string, int>> DialogControlsOfSteps(const std::vector<SheetDialog>& dialogs,
                                                            const std::vector<std::string>& steps,
                                                            bool tabsToo = false) {
  std::set<std::pair<std::string, int>> out;
  std::vector<const SheetDialog*> open;
  std::set<std::string> played;
  int tab = 1;
  const auto front = [&] { return open.empty() ? "tab " + std::to_string(tab) : open.back()->name; };
  for (const std::string& step : steps) {
    std::istringstream words(step);
    std::string verb, key;
    int id = 0;
    words >> verb;
    if (verb == "key") words >> key;
    else words >> id;
    if (verb == "tab") {
      if (open.empty()) {
        tab = id;
      } else {
        // A page of the sheet in front.
        for (const SheetDialog& d : dialogs)
          if (!open.back()->sheet.empty() && d.sheet == open.back()->sheet && d.page == id) open.back() = &d;
      }
    } else if ((verb == "key" && (key == "enter" || key == "escape")) ||
               (verb == "click" && !open.empty() &&
                std::count(open.back()->closers.begin(), open.back()->closers.end(), id) != 0)) {
      if (!open.empty()) open.pop_back();
    } else if (verb == "select" || verb == "click" || verb == "type") {
      const std::string place = front();
      if (!open.empty() || tabsToo) out.insert({place, id});
      if (verb == "click")
        for (const SheetDialog& d : dialogs)
          if (d.from == place && d.button == id && (d.after.empty() || played.count(d.after))) {
            open.push_back(&d);
            break;
          }
    }
    played.insert(step);
  }
  return out;
}

// Every control of the dialogs opened from the document sheet that holds a
// choice has a row of its own, as the tabs' controls do: a row of the table
// of job controls or of controls not offered (its steps open the dialog and
// change the control), or an entry of the lists below with the reason it
// has none there. A control added to one of these dialogs fails here until
// it gets one; a list entry for a control that is gone fails too.
TEST_F(PrintTest, EveryChoiceOfTheDocumentSheetsDialogsHasARow) {
  std::set<std::pair<std::string, int>> rowed;
  for (const SheetChoice& row : SheetChoiceRows())
    for (const auto& c : DialogControlsOfSteps(DocumentSheetDialogs(), row.steps)) rowed.insert(c);
  for (const NotOffered& row : NotOfferedRows())
    if (!row.device)
      for (const auto& c : DialogControlsOfSteps(DocumentSheetDialogs(), row.steps)) rowed.insert(c);
  // Controls that store no setting the job reads, or whose rows are tables
  // of their own.
  const std::map<std::pair<std::string, int>, const char*> elsewhere = {
      {{"IDD_CUSTOM_SIZE", 3804}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_CUSTOM_SIZE", 3805}, "the unit the distances are shown in: the job reads the distances"},
      {{"533", 1549}, "the secure job's details: the job types' own tests"},
      {{"533", 1550}, "the secure job's details: the job types' own tests"},
      {{"533", 1553}, "the secure job's details: the job types' own tests"},
      {{"533", 1552}, "the secure job's details: the job types' own tests"},
      {{"3340", 1549}, "the proof job's details: the job types' own tests"},
      {{"3340", 1553}, "the proof job's details: the job types' own tests"},
      {{"3340", 1552}, "the proof job's details: the job types' own tests"},
      {{"3400", 1557}, "the mailbox job's details: the job types' own tests"},
      {{"3400", 1558}, "the mailbox job's details: the job types' own tests"},
      {{"3400", 1553}, "the mailbox job's details: the job types' own tests"},
      {{"3400", 1552}, "the mailbox job's details: the job types' own tests"},
      {{"3377", 3371}, "the delayed job's details: the job types' own tests"},
      {{"3377", 3374}, "the delayed job's details: the job types' own tests"},
      {{"3377", 1553}, "the delayed job's details: the job types' own tests"},
      {{"3377", 1552}, "the delayed job's details: the job types' own tests"},
      {{"IDD_EDGE_SHIFT", 1757}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_EDGE_SHIFT", 1758}, "the unit the distances are shown in: the job reads the distances"},
      {{"929", 1698}, "a favourite's name, comment or list: no setting the job reads"},
      {{"929", 1700}, "a favourite's name, comment or list: no setting the job reads"},
      {{"IDD_PIC_DIALOG53", 1016}, "the paper source: its own table (EveryTrayOfTheSheetsSourceListReachesTheJob)"},
      {{"IDD_MARGINS", 1674}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_MARGINS", 1690}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_PAPER_OPTIONS_SECOND", 2782}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_PAPER_OPTIONS_SECOND", 2785}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_PAPER_DIALOG", 1515}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_PAPER_DIALOG", 1521}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_PAPER_DIALOG", 1752}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_PAPER_DIALOG", 1753}, "the unit the distances are shown in: the job reads the distances"},
      {{"IDD_PAPER_DIALOG", 2986}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_PAPER_DIALOG", 2987}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_LAYOUT_DIALOG", 1531}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_LAYOUT_DIALOG", 1009}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_LAYOUT_DIALOG", 1532}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_LAYOUT_DIALOG", 1781}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_LAYOUT_DIALOG", 1533}, "the booklet choices: their own table (TheBookletLayoutsChoicesReachTheJob)"},
      {{"IDD_LAYOUT_DIALOG", 1782},
       "the booklet layout, top to bottom: not offered, a booklet is bound on its left or right edge "
       "(TheBookletLayoutsChoicesReachTheJob)"},
      {{"930", 1707}, "a favourite's name, comment or list: no setting the job reads"},
      {{"930", 1705}, "a favourite's name, comment or list: no setting the job reads"},
      {{"930", 1702}, "a favourite's name, comment or list: no setting the job reads"},
      {{"IDD_BITMAP_STAMP", 1472}, "a picture stamp's name: names it in the stamp list; the job reads its picture"},
  };
  // Controls that still need a row: each reads a setting the job reads,
  // and what it must change is still to be written down.
  const std::map<std::pair<std::string, int>, const char*> noRowYet = {
  };
  std::vector<std::string> names;
  for (const SheetDialog& d : DocumentSheetDialogs()) names.push_back(d.name);
  std::set<std::pair<std::string, int>> seen;
  for (const TemplateControl& c : ChoiceControlsOf(names)) {
    const std::pair<std::string, int> key{names[c.place - 1], c.id};
    seen.insert(key);
    if (rowed.count(key) || elsewhere.count(key) || noRowYet.count(key)) continue;
    ADD_FAILURE() << c.name << " (" << c.id << ") of " << key.first << " has no row";
  }
  for (const std::string& name : names)
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const auto& key) { return key.first == name; }))
        << "no choice of " << name << " was read";
  for (const auto* list : {&elsewhere, &noRowYet})
    for (const auto& [key, why] : *list)
      EXPECT_EQ(seen.count(key), 1u) << "control " << key.second << " (" << why << ") is no choice of " << key.first;
}

// The steps that open a dialog of a sheet's table of dialogs on a fresh
// sheet, then close it and every dialog opened on the way with an Escape
// each, and bring the first tab to the front: an Escape that found no dialog
// would have closed the sheet, and that last step, played on it, would fail.
std::vector<std::string> StepsOpeningAndClosing(const std::vector<SheetDialog>& dialogs, const SheetDialog& d) {
  std::vector<const SheetDialog*> chain = {&d};
  while (chain.back()->from.rfind("tab ", 0) != 0) {
    const auto parent = std::find_if(dialogs.begin(), dialogs.end(),
                                     [&](const SheetDialog& p) { return p.name == chain.back()->from; });
    if (parent == dialogs.end()) {
      ADD_FAILURE() << d.name << " opens from " << chain.back()->from << ", which is no dialog of the table";
      return {};
    }
    chain.push_back(&*parent);
  }
  std::vector<std::string> steps = {chain.back()->from};
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    if (!(*at)->after.empty()) steps.push_back((*at)->after);
    steps.push_back("click " + std::to_string((*at)->button));
  }
  for (std::size_t i = 0; i < chain.size(); ++i) steps.push_back("key escape");
  steps.push_back("tab 1");
  return steps;
}

// Every dialog of a sheet's table opens from that sheet ("--document" or
// "--device") as listed, and closes, leaving the sheet to be cancelled.
void ExpectEveryDialogOpensAsListed(const std::vector<SheetDialog>& dialogs, const std::string& sheetKind,
                                    const EnvChanges& env, const fs::path& dir) {
  for (const SheetDialog& d : dialogs) {
    if (d.button == 0) continue;  // a page reached by its tab in a sheet opened at another
    SCOPED_TRACE(d.name);
    const std::vector<std::string> steps = StepsOpeningAndClosing(dialogs, d);
    ASSERT_FALSE(steps.empty());
    std::vector<std::string> args = {sheetKind};
    for (const std::string& step : steps) args.insert(args.end(), {"--do", step});
    args.push_back("--cancel");
    const ToolRun sheet = RunTool(kUi, args, env, dir);
    EXPECT_EQ(0, sheet.status) << sheet.err;
  }
}

// Every dialog of the table above opens from the document sheet as listed.
TEST_F(PrintTest, EveryDialogOfTheDocumentSheetOpensAsListed) {
  ExpectEveryDialogOpensAsListed(DocumentSheetDialogs(), "--document", env_, dir_ / "sheet");
}

// The tabs of the device sheet, in order, by their dialog templates.
const std::vector<std::string> kDeviceTabTemplates = {"IDD_DEVICE_SETTINGS_PAGE", "IDD_DEVICE_OPTIONS_PAGE"};

// The dialogs the device sheet's buttons open, as the document sheet's
// table lists its own.
const std::vector<SheetDialog>& DeviceSheetDialogs() {
  static const std::vector<SheetDialog> dialogs = {
      {"IDD_FONT_SUBSTITUTION", "tab 1", 1064, {}, {}, 0, {1307, 1308}},
      {"IDD_CUSTOM_PAPER", "tab 1", 1065, {}, {}, 0, {1306, 1305}},
  };
  return dialogs;
}

// Whether `name` is a test of this program (a list entry that names the
// test covering its control must name one that is there).
bool IsATestHere(const std::string& name) {
  const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j)
      if (suite.GetTestInfo(j)->name() == name) return true;
  }
  return false;
}

// Every control of the device sheet's tabs and of the dialogs its buttons
// open that holds a choice has a row, as the document sheet's have: a row of
// the table of job controls (its steps on the device sheet that are the
// change), of the table of controls not offered, or of the lists below with
// the reason it has none there; an entry naming the test that covers its
// control names a test of this program. A control added to the device sheet
// fails here until it gets one; a list entry for a control that is gone
// fails too.
TEST_F(PrintTest, EveryChoiceOfTheDeviceSheetHasARow) {
  using Key = std::pair<std::string, int>;  // "tab N" or the dialog's template, and the control
  std::set<Key> rowed;
  const auto add = [&](const std::vector<std::string>& steps) {
    for (const Key& c : DialogControlsOfSteps(DeviceSheetDialogs(), steps, true)) rowed.insert(c);
  };
  for (const SheetChoice& row : SheetChoiceRows()) add(row.printer);
  for (const NotOffered& row : NotOfferedRows())
    if (row.device) add(row.steps);
  // Controls that store no setting the job reads, or whose rows are tables
  // of their own (the test's name in brackets).
  const std::map<Key, const char*> elsewhere = {
      {{"tab 1", 1347}, "the account text: kept with the printer's settings, no job reads it"},
      {{"tab 1", 1063}, "who may change the annotations: a right in the document sheet, no setting the job reads"},
      {{"tab 2", 1743}, "a tray's paper: what the document sheet shows of the tray, the job names the tray"},
      {{"tab 2", 1744}, "a tray's feed direction: what the document sheet shows of the tray, the job names the tray"},
      {{"tab 2", 1741}, "a tray's media type: what the document sheet shows of the tray, the job names the tray"},
      {{"tab 2", 1753}, "the status monitor link: what the language monitor follows, no setting the job reads"},
      {{"IDD_FONT_SUBSTITUTION", 1223},
       "the substitution table's faces: their own test (TheFontSubstitutionTableDecidesThePrinterFontOfAFace)"},
      {{"IDD_FONT_SUBSTITUTION", 1268},
       "the substitution table's printer fonts: their own test (TheFontSubstitutionTableDecidesThePrinterFontOfAFace)"},
      {{"IDD_CUSTOM_PAPER", 1286},
       "the custom paper slots: an administrator's change (ACustomPaperSizeSetInTheDeviceSheetIsThePagesSize)"},
      {{"IDD_CUSTOM_PAPER", 1010},
       "a custom paper's width: an administrator's change (ACustomPaperSizeSetInTheDeviceSheetIsThePagesSize)"},
      {{"IDD_CUSTOM_PAPER", 1011},
       "a custom paper's length: an administrator's change (ACustomPaperSizeSetInTheDeviceSheetIsThePagesSize)"},
      {{"IDD_CUSTOM_PAPER", 1565}, "the unit the sizes are shown in: the job reads the sizes"},
      {{"IDD_CUSTOM_PAPER", 1566}, "the unit the sizes are shown in: the job reads the sizes"},
      {{"IDD_CUSTOM_PAPER", 1014}, "a custom paper's own name: it only names the paper, no job reads it"},
      {{"IDD_CUSTOM_PAPER", 1204}, "a custom paper's own name: it only names the paper, no job reads it"},
  };
  // Controls that still need a row: each reads a setting the job reads,
  // and what it must change is still to be written down.
  const std::map<Key, const char*> noRowYet = {
  };
  std::set<Key> seen;
  const auto check = [&](const Key& key, const std::string& name) {
    seen.insert(key);
    if (rowed.count(key) || elsewhere.count(key) || noRowYet.count(key)) return;
    ADD_FAILURE() << name << " (" << key.second << ") of " << key.first << " has no row";
  };
  for (const TemplateControl& c : ChoiceControlsOf(kDeviceTabTemplates))
    check({"tab " + std::to_string(c.place), c.id}, c.name);
  std::vector<std::string> names;
  for (const SheetDialog& d : DeviceSheetDialogs()) names.push_back(d.name);
  for (const TemplateControl& c : ChoiceControlsOf(names)) check({names[c.place - 1], c.id}, c.name);
  std::vector<std::string> places = names;
  for (std::size_t tab = 1; tab <= kDeviceTabTemplates.size(); ++tab) places.push_back("tab " + std::to_string(tab));
  for (const std::string& place : places)
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const Key& key) { return key.first == place; }))
        << "no choice of " << place << " was read";
  for (const auto* list : {&elsewhere, &noRowYet})
    for (const auto& [key, why] : *list)
      EXPECT_EQ(seen.count(key), 1u) << "control " << key.second << " (" << why << ") is no choice of " << key.first;
  for (const auto& [key, why] : elsewhere) {
    const std::string text = why;
    const std::size_t open = text.rfind('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) continue;
    const std::string test = text.substr(open + 1, close - open - 1);
    if (test.find(' ') == std::string::npos) {
      EXPECT_TRUE(IsATestHere(test)) << "control " << key.second << " of " << key.first << " names " << test
                                     << ", which is no test here";
    }
  }
}

// Every dialog of the device sheet's table opens from it as listed.
TEST_F(PrintTest, EveryDialogOfTheDeviceSheetOpensAsListed) {
  ExpectEveryDialogOpensAsListed(DeviceSheetDialogs(), "--device", env_, dir_ / "sheet");
}

// A custom paper's size set in the device sheet's dialog is the size of the
// page printed on it (from the bypass tray, the tray custom sizes go
// through): the first slot set to 180 x 250 mm prints a 180 x 250 mm page,
// which its untouched size (A4's) did not. The sizes are the computer's
// forms, so only an administrator may change them: for another user the
// fields are disabled and the step fails.
TEST_F(PrintTest, ACustomPaperSizeSetInTheDeviceSheetIsThePagesSize) {
  PrintAndDecode({"--pages", "1"}, "install.pxl");
  const auto onCustomPaper = [&](const std::string& name) {
    const std::string saved = File(name + ".dm").string();
    const ToolRun sheet = RunSheet({"click 3855", "select 1016 1", "select 1006 8", "click 1092"}, saved);
    EXPECT_EQ(0, sheet.status) << sheet.err;
    EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
    return CustomPageSize(PrintAndDecode({"--pages", "1", "--devmode", saved}, name + ".pxl"));
  };
  EXPECT_NE(onCustomPaper("untouched"), (std::vector<double>{180, 250}));
  const std::vector<std::string> steps = {"--device", "--do", "click 1065",    "--do", "select 1286 0", "--do",
                                          "type 1010 180", "--do", "type 1011 250", "--do", "click 1306",  "--apply"};
  EnvChanges notAdmin = env_;
  notAdmin["TARN_SPOOLER_ADMIN"] = std::nullopt;
  const ToolRun user = RunTool(kUi, steps, notAdmin, dir_ / "sheet");
  EXPECT_EQ(1, user.status);
  EXPECT_NE(user.err.find("step failed: type 1010 180"), std::string::npos) << user.err;
  EnvChanges admin = env_;
  admin["TARN_SPOOLER_ADMIN"] = "1";
  const ToolRun changed = RunTool(kUi, steps, admin, dir_ / "sheet");
  ASSERT_EQ(0, changed.status) << changed.err;
  EXPECT_EQ(onCustomPaper("changed"), (std::vector<double>{180, 250}));
}

// Every custom paper slot the device sheet offers prints at the size it
// holds: each slot set to a size of its own (one administrator's run), then
// chosen in the document sheet's paper list (from the bypass tray), printed
// and decoded. The slots are the device sheet's list's entries, so a slot
// added there joins the table by itself; the document sheet lists them in
// the same order after the first custom paper.
// The slots are shared out among four cases (every fourth slot each, a
// sheet run and a print a slot), so that the program's shards share them.
constexpr int kCustomSlotParts = 4;

class EveryCustomPaperSlot : public PrintTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryCustomPaperSlot, PrintsAtTheSizeItHolds) {
  PrintAndDecode({"--pages", "1"}, "install.pxl");
  EnvChanges admin = env_;
  admin["TARN_SPOOLER_ADMIN"] = "1";
  const ToolRun count =
      RunTool(kUi, {"--device", "--do", "click 1065", "--do", "select 1286 999", "--cancel"}, admin, dir_ / "sheet");
  const std::size_t at = count.err.find("has ");
  ASSERT_NE(at, std::string::npos) << count.err;
  const int slots = std::atoi(count.err.c_str() + at + 4);
  ASSERT_GE(slots, 1) << count.err;
  const auto sizeOf = [](int slot) { return std::vector<double>{100.0 + 5 * slot, 150.0 + 10 * slot}; };
  std::vector<std::string> steps = {"--device"};
  for (int slot = 0; slot < slots; ++slot) {
    const std::vector<double> size = sizeOf(slot);
    for (const std::string& step : {std::string("click 1065"), "select 1286 " + std::to_string(slot),
                                    "type 1010 " + std::to_string(static_cast<int>(size[0])),
                                    "type 1011 " + std::to_string(static_cast<int>(size[1])), std::string("click 1306")})
      steps.insert(steps.end(), {"--do", step});
  }
  steps.push_back("--apply");
  const ToolRun set = RunTool(kUi, steps, admin, dir_ / "sheet");
  ASSERT_EQ(0, set.status) << set.err;
  constexpr int kFirstCustomPaperEntry = 8;  // Custom Paper 1 in the document sheet's paper list
  for (int slot = GetParam(); slot < slots; slot += kCustomSlotParts) {
    SCOPED_TRACE("slot " + std::to_string(slot + 1));
    const std::string name = "slot" + std::to_string(slot + 1);
    const std::string saved = File(name + ".dm").string();
    const ToolRun sheet = RunSheet(
        {"click 3855", "select 1016 1", "select 1006 " + std::to_string(kFirstCustomPaperEntry + slot), "click 1092"},
        saved);
    ASSERT_EQ(0, sheet.status) << sheet.err;
    EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
    EXPECT_EQ(CustomPageSize(PrintAndDecode({"--pages", "1", "--devmode", saved}, name + ".pxl")), sizeOf(slot));
  }
}

INSTANTIATE_TEST_SUITE_P(PrintTest, EveryCustomPaperSlot, ::testing::Range(0, kCustomSlotParts));

// The user-defined paper given with its size as the custom-size settings
// (width, length) prints at that size, as with the size in the paper
// fields; the fields, given too, decide; another paper keeps its own size;
// a size beyond the model's range is refused.
TEST_F(PrintTest, AUserSizeGivenAsItsSettingsIsThePagesSize) {
  const std::string width = std::to_string(tarncore::fid::kUserPaperWidth) + "=",
                    length = std::to_string(tarncore::fid::kUserPaperLength) + "=";
  const struct {
    std::vector<std::string> sets;
    std::vector<double> size;  // empty: a named paper
  } cases[] = {
      {{"8=256", width + "2000", length + "2800"}, {200, 280}},
      {{"8=256", "10=2000", "9=2800"}, {200, 280}},
      {{"8=256", width + "1800", length + "2500", "10=2000", "9=2800"}, {200, 280}},
      {{"8=9", width + "2000", length + "2800"}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--pages", "1"};
    for (const std::string& set : c.sets) args.insert(args.end(), {"--set", set});
    SCOPED_TRACE(testing::PrintToString(c.sets));
    EXPECT_EQ(CustomPageSize(PrintAndDecode(args, "user.pxl")), c.size);
  }
  const ToolRun beyond = Print({"--set", "8=256", "--set", width + "200", "--set", length + "2800", File("beyond.pxl").string()});
  EXPECT_EQ(2, beyond.status) << beyond.err;
  EXPECT_FALSE(fs::exists(File("beyond.pxl")));
}

// The fonts a job's text is set in, each with the sizes it is set at.
std::map<std::string, std::multiset<double>> FontsSet(const tarnpxl::Job& job) {
  std::map<std::string, std::multiset<double>> fonts;
  for (const tarnpxl::Operator* op : All(job, "SetFont")) {
    const tarnpxl::Attribute* name = op->Find("FontName");
    const tarnpxl::Attribute* size = op->Find("CharSize");
    if (name != nullptr && size != nullptr) fonts[name->value.Text()].insert(size->value.items.at(0));
  }
  return fonts;
}

// The printer's font substitution table, edited in the device sheet's
// dialog, decides which printer font prints a TrueType face in a job that
// asks for printer fonts: the document's body face (the last of the
// dialog's faces) given the second printer font prints its runs in that
// font where the best match printed them before, and given no printer font
// again prints as before.
TEST_F(PrintTest, TheFontSubstitutionTableDecidesThePrinterFontOfAFace) {
  const std::vector<std::string> subst = {"--pages", "1", "--set", "17=3"};  // printer fonts for TrueType ones
  const auto table = [&](const std::string& font) {
    const ToolRun sheet = RunTool(kUi,
                                  {"--device", "--do", "click 1064", "--do", "select 1223 33", "--do",
                                   "select 1268 " + font, "--do", "click 1307", "--apply"},
                                  env_, dir_ / "sheet");
    ASSERT_EQ(0, sheet.status) << sheet.err;
  };
  const auto before = FontsSet(PrintAndDecode(subst, "before.pxl"));
  table("2");
  const auto mapped = FontsSet(PrintAndDecode(subst, "mapped.pxl"));
  table("0");
  const auto back = FontsSet(PrintAndDecode(subst, "back.pxl"));
  // One font more, set at the body's size only, in as many runs as the
  // best match's font lost at that size.
  std::vector<std::string> added;
  for (const auto& [name, sizes] : mapped)
    if (before.count(name) == 0) added.push_back(name);
  ASSERT_EQ(1u, added.size());
  const std::multiset<double>& sizes = mapped.at(added[0]);
  ASSERT_FALSE(sizes.empty());
  const double body = *sizes.begin();
  EXPECT_EQ(sizes.count(body), sizes.size()) << added[0] << " is set at more than the body's size";
  std::size_t lost = 0;
  for (const auto& [name, was] : before) {
    const std::size_t now = mapped.count(name) ? mapped.at(name).count(body) : 0;
    if (was.count(body) > now) lost += was.count(body) - now;
  }
  EXPECT_EQ(sizes.size(), lost);
  EXPECT_EQ(before, back);
}

// What the sheet reports after OK: the DEVMODE it hands back and its device
// part, each by the settings that differ from the model's defaults.
std::string ReturnedSettings(const std::string& report) {
  const std::size_t from = report.find("returned DEVMODE");
  return from == std::string::npos ? std::string() : report.substr(from);
}

// The values the printer's model offers for a setting, as tarn-print's
// refusal of one it does not offer lists them.
std::vector<int> OfferedValues(const ToolRun& refused, int id) {
  std::vector<int> values;
  const std::string head = "setting " + std::to_string(id) + " cannot be ";
  const std::size_t at = refused.err.find(head);
  const std::size_t from = refused.err.find("offers ", at);
  if (at == std::string::npos || from == std::string::npos) return values;
  std::istringstream list(refused.err.substr(from + 7, refused.err.find('\n', from) - from - 7));
  for (std::string word; list >> word;) {
    if (word == "or") continue;
    if (!word.empty() && word.back() == ',') word.pop_back();
    values.push_back(std::stoi(word));
  }
  return values;
}

// The printer's words for the staple and punch places in clockwise order:
// the staple choice v is the (v-1)th corner or edge, as the job
// information numbers them; the punch choices 1 to 4 name the left, top,
// right and bottom edges.
const std::vector<std::string> kStapleWords = {"TOPLEFT",     "TOPDUAL",    "TOPRIGHT",   "RIGHTDUAL",
                                               "BOTTOMRIGHT", "BOTTOMDUAL", "BOTTOMLEFT", "LEFTDUAL"};
const std::vector<std::string> kPunchEdgeWords = {"TOP", "RIGHT", "BOTTOM", "LEFT"};
struct FinishingKind {
  int id;
  const char* control;  // the main page's list
  const char* name;     // as the sheet's report names the setting
  const char* command;  // the header line that places it
  const std::vector<std::string>* ring;
  int firstOnRing;  // where choice 1 stands on the ring
};
const FinishingKind kFinishingKinds[] = {{320, "1018", "Staple", "@PJL SET STAPLE=", &kStapleWords, 0},
                                         {341, "1019", "Punch", "@PJL SET PUNCHPOSITION=", &kPunchEdgeWords, 3}};

// The word of the sheet's place where choice `value` of a page turned by
// `quarterTurns` lands: a page the job turns by 90 degrees shows its
// corners a quarter turn counterclockwise on the sheet, as a PCL XL
// interpreter draws it (its top left corner at the sheet's bottom left), a
// corner two steps back on the corner ring, an edge one on the edge ring.
std::string WhereOnSheet(const FinishingKind& kind, int value, int quarterTurns) {
  const int ring = static_cast<int>(kind.ring->size());
  const int at = ((kind.firstOnRing + value - 1 - quarterTurns * ring / 4) % ring + ring) % ring;
  return (*kind.ring)[static_cast<std::size_t>(at)];
}

// Every staple and punch choice the model offers, on a portrait and on a
// landscape page: the job header names the corner (or edge) of the sheet,
// read as the portrait page the printer makes, where the reader's chosen
// corner (or edge) of the page lands.
TEST_F(PrintTest, TheStapleAndHolesGoWhereTheReaderChoseThemOnTheTurnedPage) {
  ASSERT_EQ(0, Print({"--pages", "1", "--set", "0x1002=1", File("fitted.pxl").string()}).status);
  int rows = 0;
  for (const FinishingKind& kind : kFinishingKinds) {
    const std::string setting = std::to_string(kind.id);
    const std::vector<int> offered =
        OfferedValues(Print({"--pages", "1", "--set", setting + "=99", File("refused.pxl").string()}), kind.id);
    ASSERT_GE(offered.size(), 2u) << setting;
    for (const int value : offered) {
      if (value == 0) continue;
      ASSERT_LE(value, static_cast<int>(kind.ring->size())) << setting << " offers a choice with no place on the page";
      for (const int orientation : {1, 2}) {
        const std::string name = setting + "=" + std::to_string(value) + ", orientation " + std::to_string(orientation);
        SCOPED_TRACE(name);
        ++rows;
        const tarnpxl::Job job = PrintAndDecode(
            {"--pages", "1", "--set", "7=" + std::to_string(orientation), "--set", setting + "=" + std::to_string(value)},
            name + ".pxl");
        const std::int64_t angle = PageAngle(job);
        EXPECT_EQ(angle, orientation == 2 ? 90 : 0);
        EXPECT_EQ(PjlLinesFrom(job.pjlHeader, kind.command),
                  std::vector<std::string>{kind.command + WhereOnSheet(kind, value, static_cast<int>(angle / 90))});
      }
    }
  }
  EXPECT_GE(rows, 2 * (8 + 4));
}

// The same in the sheet, in either order: a choice made on the landscape
// page goes where the reader sees it; a choice made on the portrait page
// and then turned stays where it was on the sheet, and the sheet names it
// as the landscape page's reader sees it. Either way the job header puts
// the staple (or holes) at the corner (or edge) the sheet shows.
TEST_F(PrintTest, TheSheetShowsWhereTheStapleAndHolesGoInEitherOrder) {
  ASSERT_EQ(0, Print({"--pages", "1", "--set", "0x1002=1", File("fitted.pxl").string()}).status);
  const std::vector<std::string> landscape = {"tab 2", "select 1355 1", "tab 1"};
  // Each kind's choices (Off left out); one sheet takes a staple and a
  // punch choice together, the shorter list starting over.
  std::vector<std::vector<int>> choices;
  for (const FinishingKind& kind : kFinishingKinds) {
    const std::string setting = std::to_string(kind.id);
    std::vector<int> offered =
        OfferedValues(Print({"--pages", "1", "--set", setting + "=99", File("refused.pxl").string()}), kind.id);
    offered.erase(std::remove(offered.begin(), offered.end(), 0), offered.end());
    ASSERT_FALSE(offered.empty()) << setting;
    choices.push_back(offered);
  }
  const std::size_t rows = std::max(choices[0].size(), choices[1].size());
  for (std::size_t row = 0; row < rows; ++row) {
    for (const bool turnedFirst : {true, false}) {
      std::vector<std::string> steps;
      std::string name;
      for (std::size_t k = 0; k < choices.size(); ++k) {
        const int value = choices[k][row % choices[k].size()];
        steps.push_back(std::string("select ") + kFinishingKinds[k].control + " " + std::to_string(value));
        name += std::to_string(kFinishingKinds[k].id) + "=" + std::to_string(value) + " ";
      }
      name += turnedFirst ? "turned first" : "turned after";
      SCOPED_TRACE(name);
      steps.insert(turnedFirst ? steps.begin() : steps.end(), landscape.begin(), landscape.end());
      const std::string saved = File(name + ".dm").string();
      const ToolRun sheet = RunSheet(steps, saved);
      ASSERT_EQ(0, sheet.status) << sheet.err;
      EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
      const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", saved}, name + ".pxl");
      ASSERT_EQ(PageAngle(job), 90);
      const std::string returned = ReturnedSettings(sheet.out);
      for (std::size_t k = 0; k < choices.size(); ++k) {
        const FinishingKind& kind = kFinishingKinds[k];
        const int value = choices[k][row % choices[k].size()];
        // The choice the sheet shows once the page is landscape.
        const std::string line = "  " + std::to_string(kind.id) + " " + kind.name + ": ";
        const std::size_t at = returned.find(line);
        ASSERT_NE(at, std::string::npos) << returned;
        const int shown = std::atoi(returned.c_str() + at + line.size());
        if (turnedFirst)
          EXPECT_EQ(shown, value) << kind.name;
        else
          EXPECT_EQ(WhereOnSheet(kind, shown, 1), WhereOnSheet(kind, value, 0)) << kind.name << " moved on the sheet";
        EXPECT_EQ(PjlLinesFrom(job.pjlHeader, kind.command),
                  std::vector<std::string>{kind.command + WhereOnSheet(kind, shown, 1)});
      }
    }
  }
}

// A DEVMODE the sheet handed back with finishing chosen, given to the sheet
// again (as an application does when the user opens the preferences once
// more) and confirmed: no message, the same settings, the same job.
TEST_F(PrintTest, AFinishingDevmodeGivenBackToTheSheetIsKept) {
  ASSERT_EQ(0, Print({"--pages", "1", "--set", "0x1002=1", File("fitted.pxl").string()}).status);
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> pjl;
  };
  const Case cases[] = {
      {"staple top left", {"select 1018 1"}, {"@PJL SET STAPLE=TOPLEFT"}},
      {"two staples on the left", {"select 1018 8"}, {"@PJL SET STAPLE=LEFTDUAL"}},
      {"holes on the left", {"select 1019 1"}, {"@PJL SET PUNCH=TWO", "@PJL SET PUNCHPOSITION=LEFT"}},
      {"holes at the bottom, both sides", {"select 1012 1", "select 1019 4"}, {"@PJL SET PUNCHPOSITION=BOTTOM"}},
      {"stapled and punched", {"select 1018 1", "select 1019 1"}, {"@PJL SET STAPLE=TOPLEFT", "@PJL SET PUNCH=TWO"}},
      // The landscape page's top left corner is the sheet's bottom left.
      {"landscape, stapled", {"tab 2", "select 1355 1", "tab 1", "select 1018 1"}, {"@PJL SET STAPLE=BOTTOMLEFT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string first = File(std::string(c.name) + ".dm").string();
    const std::string again = File(std::string(c.name) + " again.dm").string();
    const ToolRun chosen = RunSheet(c.steps, first);
    ASSERT_EQ(0, chosen.status) << chosen.err;
    const ToolRun reopened =
        RunTool(kUi, {"--document", "--devmode", first, "--apply", "--save-devmode", again}, env_, dir_ / "sheet");
    ASSERT_EQ(0, reopened.status) << reopened.err;
    EXPECT_NE(reopened.out.find("message boxes: none"), std::string::npos) << reopened.out;
    EXPECT_EQ(ReturnedSettings(chosen.out), ReturnedSettings(reopened.out));
    const tarnpxl::Job before = PrintAndDecode({"--pages", "1", "--devmode", first}, std::string(c.name) + ".pxl");
    const tarnpxl::Job after =
        PrintAndDecode({"--pages", "1", "--devmode", again}, std::string(c.name) + " again.pxl");
    for (const std::string& line : c.pjl) EXPECT_TRUE(HasPjl(after, line)) << line;
    EXPECT_TRUE(StableListing(before) == StableListing(after)) << "the jobs differ";
  }
}

// A rule on two choices judges the pair whichever the user makes first, in
// the sheet: the second choice is refused saying why, or asked about with
// the change that ends the conflict (answered OK); either way the job gets
// the same settings. Turning the page keeps the staple and holes where they
// are on the sheet and names them as the turned page's reader sees them.
TEST_F(PrintTest, ARuleJudgesAPairWhicheverIsChosenFirst) {
  const std::vector<std::string> a5 = {"click 3855", "select 1006 5", "click 1092"};
  const std::vector<std::string> dl = {"click 3855", "select 1006 6", "click 1092"};
  const std::vector<std::string> landscape = {"tab 2", "select 1355 1", "tab 1"};
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    bool finisher;
    std::vector<std::string> steps;
    std::string message;  // what the sheet says ("" for nothing)
    std::vector<std::string> report, notReported, pjl, notSent;
  };
  const std::string a5Staple = "Staple cannot be changed while these settings are in effect:\nPaper size: A5";
  const std::string a5Punch = "Punch cannot be changed while these settings are in effect:\nPaper size: A5";
  const std::string toA5 = "Setting Paper size to A5 conflicts with these settings:";
  const Case cases[] = {
      {"no finisher, then punch", false, {"select 1019 1"},
       "Punch cannot be changed while these settings are in effect:\nFinisher: None", {}, {"341 Punch"}, {},
       {"@PJL SET PUNCH="}},
      {"A5, then staple", true, join(a5, {"select 1018 1"}), a5Staple, {"8 Paper size: 11"}, {"320 Staple"}, {},
       {"@PJL SET STAPLE="}},
      {"staple, then A5", true, join({"select 1018 1"}, a5), toA5, {"8 Paper size: 11"}, {"320 Staple"}, {},
       {"@PJL SET STAPLE="}},
      {"A5, then punch", true, join(a5, {"select 1019 1"}), a5Punch, {"8 Paper size: 11"}, {"341 Punch"}, {},
       {"@PJL SET PUNCH="}},
      {"punch, then A5", true, join({"select 1019 1"}, a5), toA5, {"8 Paper size: 11"}, {"341 Punch"}, {},
       {"@PJL SET PUNCH="}},
      {"DL, then two-sided", true, join(dl, {"select 1012 1"}),
       "Two-sided printing cannot be changed while these settings are in effect:\nPaper size: Envelope DL",
       {"8 Paper size: 27"}, {"16 "}, {"@PJL SET DUPLEX=OFF"}, {}},
      // Top left and the left edge of a portrait page are the top right
      // and the top edge of the page turned to landscape: the sheet's top
      // left corner and left edge still.
      {"staple and punch, then landscape", true, join({"select 1018 1", "select 1019 1"}, landscape), "",
       {"7 Orientation: 2", "320 Staple: 3", "341 Punch: 2"}, {},
       {"@PJL SET STAPLE=TOPLEFT", "@PJL SET PUNCH=TWO", "@PJL SET PUNCHPOSITION=LEFT"}, {}},
      // The landscape page's top left corner and left edge are the sheet's
      // bottom left corner and bottom edge.
      {"landscape, then staple and punch", true, join(landscape, {"select 1018 1", "select 1019 1"}), "",
       {"7 Orientation: 2", "320 Staple: 1", "341 Punch: 1"}, {},
       {"@PJL SET STAPLE=BOTTOMLEFT", "@PJL SET PUNCH=TWO", "@PJL SET PUNCHPOSITION=BOTTOM"}, {}},
      {"two staples on the left and holes at the bottom, then landscape", true,
       join({"select 1012 1", "select 1018 8", "select 1019 4"}, landscape), "",
       {"320 Staple: 2", "341 Punch: 1"}, {}, {"@PJL SET STAPLE=LEFTDUAL", "@PJL SET PUNCHPOSITION=BOTTOM"}, {}},
      {"landscape, then two staples on the left and holes at the bottom", true,
       join(landscape, {"select 1012 1", "select 1018 8", "select 1019 4"}), "",
       {"320 Staple: 8", "341 Punch: 4"}, {}, {"@PJL SET STAPLE=BOTTOMDUAL", "@PJL SET PUNCHPOSITION=RIGHT"}, {}},
  };
  bool fitted = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.finisher && !fitted) {
      ASSERT_EQ(0, Print({"--pages", "1", "--set", "0x1002=1", File("fitted.pxl").string()}).status);
      fitted = true;
    }
    const std::string saved = File(std::string(c.name) + ".dm").string();
    const ToolRun sheet = RunSheet(c.steps, saved);
    ASSERT_EQ(0, sheet.status) << sheet.err;
    if (c.message.empty())
      EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
    else
      EXPECT_NE(sheet.out.find(c.message), std::string::npos) << sheet.out;
    const std::string returned = ReturnedSettings(sheet.out);
    for (const std::string& line : c.report) EXPECT_NE(returned.find("  " + line), std::string::npos) << line;
    for (const std::string& line : c.notReported) EXPECT_EQ(returned.find("  " + line), std::string::npos) << line;
    const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", saved}, std::string(c.name) + ".pxl");
    for (const std::string& line : c.pjl) EXPECT_TRUE(HasPjl(job, line)) << line;
    for (const std::string& line : c.notSent) EXPECT_FALSE(HasPjl(job, line)) << line;
  }
  // Punching chosen with the finisher, printed once the finisher is gone:
  // the job is not punched.
  const std::string punched = File("punched.dm").string();
  ASSERT_EQ(0, RunSheet({"select 1019 1"}, punched).status);
  ASSERT_EQ(0, Print({"--pages", "1", "--set", "0x1002=0", File("removed.pxl").string()}).status);
  EXPECT_FALSE(HasPjl(PrintAndDecode({"--pages", "1", "--devmode", punched}, "punched.pxl"), "@PJL SET PUNCH="));
}

// The preset "Booklet on the finisher tray" picked in the document sheet
// prints a booklet: four pages on the two sides of one sheet, turned on the
// short edge as the fold needs (the header and the job information agree),
// and the job information says it is a booklet. Without the finisher it
// leaves on the main tray; with the finisher fitted, on the finisher's.
// The booklet preset leaves on the finisher tray: a printer without the
// finisher does not offer it (the favourites list ends before it), offers
// it once the finisher is installed, and prints it as a booklet on the
// finisher tray; removed again, the finisher takes the preset with it.
TEST_F(PrintTest, TheBookletPresetIsOfferedWithTheFinisherAndPrintsABooklet) {
  const std::string pick = "select 1013 4";  // the fifth preset
  const auto sheet = [&](const std::string& name) {
    return RunTool(kUi, {"--document", "--do", pick, "--apply", "--save-devmode", File(name).string()}, env_,
                   dir_ / "sheet");
  };
  const auto notOffered = [&](const std::string& name) {
    const ToolRun run = sheet(name);
    EXPECT_NE(0, run.status);
    EXPECT_NE(run.err.find("step failed: " + pick), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(File(name)));
  };
  notOffered("plain.dm");
  // The printer keeps the finisher for later jobs, and the sheet sees it.
  PrintAndDecode({"--pages", "1", "--set", "0x1002=1"}, "fitted.pxl");
  const ToolRun picked = sheet("finisher.dm");
  ASSERT_EQ(0, picked.status) << picked.err;
  EXPECT_NE(picked.out.find("message boxes: none"), std::string::npos) << picked.out;
  const tarnpxl::Job job = PrintAndDecode({"--pages", "4", "--devmode", File("finisher.dm").string()}, "finisher.pxl");
  const auto trailer = [&](const std::string& text) {
    return std::any_of(job.pjlTrailer.begin(), job.pjlTrailer.end(),
                       [&](const tarnpxl::PjlLine& l) { return l.text.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(trailer("QVJOBINFO BOOKLETTYPE=TYPE[NONEDIVIDE]"));
  EXPECT_TRUE(trailer("QVJOBINFO LOGICALPAGES=4"));
  EXPECT_TRUE(trailer("QVJOBINFO PHYSICALPAGES=2")) << "two sides of one sheet";
  EXPECT_TRUE(trailer("QVJOBINFO DUPLEXTYPE=TUMBLE"));
  EXPECT_EQ(2u, All(job, "BeginPage").size());
  EXPECT_TRUE(HasPjl(job, "@PJL SET DUPLEX=ON"));
  EXPECT_EQ(PjlLinesFrom(job.pjlHeader, "@PJL SET BINDING="), std::vector<std::string>{"@PJL SET BINDING=SHORTEDGE"});
  EXPECT_EQ(PjlLinesFrom(job.pjlHeader, "@PJL SET OUTBIN="), std::vector<std::string>{"@PJL SET OUTBIN=OUTTRAY2"});
  PrintAndDecode({"--pages", "1", "--set", "0x1002=0"}, "removed.pxl");
  notOffered("removed.dm");
}

// Each choice of the booklet layout dialog (the main page's "Back...") and
// the page layout's finisher choices, made alone in the sheet on a printer
// with its finisher, printed as a 4-page job and decoded: the job holds
// what the choice names. A choice that can have nothing to do on this
// printer is not offered (the step that picks it fails).
TEST_F(PrintTest, TheBookletLayoutsChoicesReachTheJob) {
  // The finisher fitted (the printer keeps that for later jobs).
  PrintAndDecode({"--pages", "1", "--set", "0x1002=1"}, "fitted.pxl");
  const std::vector<std::string> layout = {"click 1003"};  // the booklet layout dialog
  const std::vector<std::string> pageLayout = {"tab 2", "click 1352", "click 1515"};  // its booklet
  const auto sheet = [&](const std::string& name, std::vector<std::string> steps) {
    steps.push_back("click 1092");
    std::vector<std::string> args = {"--document"};
    for (const std::string& step : steps) args.insert(args.end(), {"--do", step});
    args.insert(args.end(), {"--apply", "--save-devmode", File(name + ".dm").string()});
    return RunTool(kUi, args, env_, dir_ / "sheet");
  };
  const auto with = [](std::vector<std::string> steps, std::initializer_list<std::string> more) {
    steps.insert(steps.end(), more);
    return steps;
  };
  struct Case {
    const char* name;
    std::vector<std::string> steps;
    bool booklet;                   // four pages on the two sides of one sheet
    std::vector<std::string> pjl;   // header lines the job holds
    std::vector<std::string> none;  // header lines it does not
  };
  const std::string fold = "@PJL SET FOLD=HALF", saddle = "@PJL SET STAPLE=SADDLE";
  const std::string finisherTray = "@PJL SET OUTBIN=OUTTRAY2", mainTray = "@PJL SET OUTBIN=OUTTRAY1";
  const std::string shortEdge = "@PJL SET BINDING=SHORTEDGE";
  const Case cases[] = {
      {"untouched", layout, false, {mainTray}, {fold, saddle, shortEdge}},
      {"print as a booklet", with(layout, {"click 1531"}), true, {shortEdge, finisherTray}, {fold, saddle}},
      {"right to left", with(layout, {"click 1531", "click 1781"}), true, {shortEdge}, {fold}},
      {"fold in half", with(layout, {"select 1532 1"}), false, {fold, finisherTray}, {saddle}},
      {"fold and staple", with(layout, {"select 1532 2"}), false, {fold, saddle, finisherTray}, {}},
      {"page layout booklet", pageLayout, true, {shortEdge, finisherTray}, {fold, saddle}},
      {"fold and staple the booklet", with(pageLayout, {"click 1521"}), true, {fold, saddle, finisherTray}, {}},
      {"page layout fold", with(pageLayout, {"select 2986 1"}), true, {fold, finisherTray}, {saddle}},
  };
  std::vector<std::int64_t> leftToRight;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun run = sheet(c.name, c.steps);
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_NE(run.out.find("message boxes: none"), std::string::npos) << run.out;
    // The two dialogs show one booklet choice.
    EXPECT_EQ(c.booklet, run.out.find("343 Print as a booklet: 1") != std::string::npos) << run.out;
    const tarnpxl::Job job = PrintAndDecode({"--pages", "4", "--devmode", File(std::string(c.name) + ".dm").string()},
                                            std::string(c.name) + ".pxl");
    EXPECT_EQ(c.booklet ? 2u : 4u, All(job, "BeginPage").size());
    EXPECT_FALSE(PjlLinesFrom(job.pjlTrailer, std::string("@PJL COMMENT QVJOBINFO BOOKLETTYPE=TYPE[") +
                                                  (c.booklet ? "NONEDIVIDE]" : "NOBOOKLET]"))
                     .empty());
    for (const std::string& line : c.pjl) EXPECT_EQ(PjlLinesFrom(job.pjlHeader, line), std::vector<std::string>{line});
    for (const std::string& line : c.none) EXPECT_TRUE(PjlLinesFrom(job.pjlHeader, line).empty()) << line;
    // The pages' turns on the sheet: a booklet read from the right starts on
    // the other half, turned the other way.
    std::vector<std::int64_t> angles;
    for (const tarnpxl::Operator* op : All(job, "SetPageRotation"))
      if (const tarnpxl::Attribute* a = op->Find("PageAngle")) angles.push_back(a->value.Int());
    if (std::string(c.name) == "print as a booklet") leftToRight = angles;
    if (std::string(c.name) == "right to left") {
      EXPECT_FALSE(leftToRight.empty());
      EXPECT_NE(angles, leftToRight);
    }
  }
  // Not offered on this printer: the cover pages, the sheet's size (a
  // booklet prints on the paper page's output paper) and orientation (the
  // fold decides it), and saddle stitching on its own (a folded and stapled
  // booklet is stitched), and binding on the top edge (the booklet's pages
  // go side by side on the sheet, bound on its left or right edge).
  for (const auto& steps : {with(layout, {"click 1533"}), with(layout, {"click 1530"}),
                            with(layout, {"select 1009 1"}), with(pageLayout, {"select 2987 1"}),
                            with(layout, {"click 1531", "click 1782"})}) {
    SCOPED_TRACE(steps.back());
    const ToolRun run = sheet("not-offered", steps);
    EXPECT_NE(0, run.status);
    EXPECT_NE(run.err.find("step failed: " + steps.back()), std::string::npos) << run.err;
  }
}

// A booklet prints on both sides turned on the short edge; leaving it gives
// back the two-sided choice made before it, whichever dialog lays the pages
// out as a booklet and leaves it: in one sheet, across two sheets and a
// saved DEVMODE, and through --set on a DEVMODE.
// One case for each entry of the main page's two-sided list (one-sided,
// long edge, short edge), so that the program's shards share the runs.
class LeavingABooklet : public PrintTest, public ::testing::WithParamInterface<int> {};

TEST_P(LeavingABooklet, GivesBackTheTwoSidedChoiceMadeBeforeIt) {
  const auto sides = [](const tarnpxl::Job& job) {
    std::vector<std::string> lines = PjlLinesFrom(job.pjlHeader, "@PJL SET DUPLEX=");
    for (const std::string& l : PjlLinesFrom(job.pjlHeader, "@PJL SET BINDING=")) lines.push_back(l);
    return lines;
  };
  const std::vector<std::string> shortEdge = {"@PJL SET DUPLEX=ON", "@PJL SET BINDING=SHORTEDGE"};
  struct Way {
    const char* name;
    std::string on, off;                  // --set
    std::vector<std::string> tick, clear;  // sheet steps
  };
  const Way ways[] = {
      {"booklet box", "343=1", "343=0", {"click 1003", "click 1531", "click 1092"},
       {"click 1003", "click 1531", "click 1092"}},
      {"page layout", "321=2", "321=0", {"tab 2", "click 1352", "click 1515", "click 1092"},
       {"tab 2", "click 1352", "click 1513", "click 1092"}},
  };
  {
    const int index = GetParam();
    const std::string chosen = "select 1012 " + std::to_string(index);
    const std::string value = std::to_string(index + 1);
    SCOPED_TRACE("two-sided setting " + value);
    const std::string before = File("before-" + value + ".dm").string();
    const std::vector<std::string> expected =
        sides(PrintAndDecode({"--pages", "1", "--set", "16=" + value, "--save-devmode", before}, "before.pxl"));
    ASSERT_FALSE(expected.empty());
    for (const Way& w : ways) {
      SCOPED_TRACE(w.name);
      // --set on a DEVMODE: laid out, then left.
      const std::string on = File("on.dm").string();
      EXPECT_EQ(sides(PrintAndDecode({"--pages", "1", "--devmode", before, "--set", w.on, "--save-devmode", on},
                                     "on.pxl")),
                shortEdge);
      EXPECT_EQ(sides(PrintAndDecode({"--pages", "1", "--devmode", on, "--set", w.off}, "off.pxl")), expected);
      // Given with the two-sided choice, in either order.
      EXPECT_EQ(sides(PrintAndDecode({"--pages", "1", "--set", "16=" + value, "--set", w.on}, "both.pxl")),
                shortEdge);
      // The sheet: ticked and cleared in one sheet, and in two.
      std::vector<std::string> steps = {chosen};
      steps.insert(steps.end(), w.tick.begin(), w.tick.end());
      const std::string ticked = File("ticked.dm").string();
      ASSERT_EQ(0, RunSheet(steps, ticked).status);
      EXPECT_EQ(sides(PrintAndDecode({"--pages", "1", "--devmode", ticked}, "ticked.pxl")), shortEdge);
      steps.insert(steps.end(), w.clear.begin(), w.clear.end());
      const std::string one = File("one.dm").string();
      ASSERT_EQ(0, RunSheet(steps, one).status);
      EXPECT_EQ(sides(PrintAndDecode({"--pages", "1", "--devmode", one}, "one.pxl")), expected);
      std::vector<std::string> again = {"--document", "--devmode", ticked};
      for (const std::string& step : w.clear) again.insert(again.end(), {"--do", step});
      const std::string two = File("two.dm").string();
      again.insert(again.end(), {"--apply", "--save-devmode", two});
      ASSERT_EQ(0, RunTool(kUi, again, env_, dir_ / "sheet").status);
      EXPECT_EQ(sides(PrintAndDecode({"--pages", "1", "--devmode", two}, "two.pxl")), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PrintTest, LeavingABooklet, ::testing::Range(0, 3));

// In a booklet the main page offers the finishing edge, the edge the
// booklet is bound on: its right edge makes the job the booklet layout's
// "Right to left" makes, the left edge the one it starts with, and the top
// edge is not offered.
TEST_F(PrintTest, TheMainPagesFinishingEdgeBindsABooklet) {
  const std::vector<std::string> booklet = {"click 1003", "click 1531", "click 1092"};
  const auto sheet = [&](const std::string& name, std::vector<std::string> steps) {
    std::vector<std::string> args = {"--document"};
    for (const std::string& step : steps) args.insert(args.end(), {"--do", step});
    args.insert(args.end(), {"--apply", "--save-devmode", File(name + ".dm").string()});
    return RunTool(kUi, args, env_, dir_ / "sheet");
  };
  const auto angles = [&](const std::string& name, std::vector<std::string> steps) {
    const ToolRun run = sheet(name, std::move(steps));
    EXPECT_EQ(0, run.status) << run.err;
    const tarnpxl::Job job =
        PrintAndDecode({"--pages", "4", "--devmode", File(name + ".dm").string()}, name + ".pxl");
    EXPECT_EQ(2u, All(job, "BeginPage").size());
    std::vector<std::int64_t> out;
    for (const tarnpxl::Operator* op : All(job, "SetPageRotation"))
      if (const tarnpxl::Attribute* a = op->Find("PageAngle")) out.push_back(a->value.Int());
    return out;
  };
  const auto with = [&](const char* step) {
    std::vector<std::string> steps = booklet;
    steps.push_back(step);
    return steps;
  };
  const std::vector<std::int64_t> left = angles("left", with("click 1763"));
  const std::vector<std::int64_t> right = angles("right", with("click 1769"));
  EXPECT_FALSE(left.empty());
  EXPECT_NE(left, right);
  EXPECT_EQ(left, angles("booklet", booklet));
  EXPECT_EQ(right, angles("dialog-right", {"click 1003", "click 1531", "click 1781", "click 1092"}));
  const ToolRun top = sheet("top", with("click 1764"));
  EXPECT_NE(0, top.status);
  EXPECT_NE(top.err.find("step failed: click 1764"), std::string::npos) << top.err;
}

// The toner balance, while it is on, sends each toner's level for the
// light, middle and dark tones (the level's bit in place in its tone's
// byte); a grey job sends black's alone, and with the balance off none goes.
TEST_F(PrintTest, TheTonerBalanceGoesWithTheJob) {
  struct Toner {
    const char* word;  // as the header names it
    int first;         // the light tones' setting; the middle and dark follow
    bool colour;
  };
  const Toner toners[] = {{"BLACK", 401, false}, {"CYAN", 392, true}, {"MAGENTA", 395, true}, {"YELLOW", 398, true}};
  const char* const ranges[] = {"LIGHT", "MIDDLE", "DARK"};
  constexpr int kLevels = 7, kBitsPerRange = 8;
  std::vector<std::string> set = {"--pages", "1", "--set", "1315=1"};
  std::vector<std::pair<std::string, bool>> lines;  // each line and whether only colour sends it
  int n = 0;
  for (const Toner& t : toners)
    for (int r = 0; r < 3; ++r, ++n) {
      // A level of its own for each, none of them the preset middle one.
      const int level = n % (kLevels - 1) + 1;
      const long value = 1L << ((level < 4 ? level - 1 : level) + kBitsPerRange * r);
      set.insert(set.end(), {"--set", std::to_string(t.first + r) + "=" + std::to_string(value)});
      lines.emplace_back(std::string("@PJL SET ") + t.word + "BALANCE" + ranges[r] + "=" + std::to_string(value),
                         t.colour);
    }
  std::vector<std::string> grey = set;
  grey.insert(grey.end(), {"--set", "270=1"});
  const tarnpxl::Job colourJob = PrintAndDecode(set, "balance.pxl");
  const tarnpxl::Job greyJob = PrintAndDecode(grey, "balance-grey.pxl");
  const tarnpxl::Job offJob = PrintAndDecode({"--pages", "1"}, "balance-off.pxl");
  for (const auto& [line, colourOnly] : lines) {
    SCOPED_TRACE(line);
    EXPECT_TRUE(HasHeaderLine(colourJob, line));
    EXPECT_EQ(!colourOnly, HasHeaderLine(greyJob, line));
  }
  for (const tarnpxl::Job* job : {&colourJob, &greyJob})
    EXPECT_EQ(PjlLinesFrom(job->pjlHeader, "@PJL SET BLACKBALANCE").size(), 3u);
  for (const Toner& t : toners)
    EXPECT_TRUE(PjlLinesFrom(offJob.pjlHeader, std::string("@PJL SET ") + t.word + "BALANCE").empty()) << t.word;
}

// Folding is the finisher's: without it the booklet layout offers none.
TEST_F(PrintTest, FoldingIsNotOfferedWithoutTheFinisher) {
  for (const char* entry : {"select 1532 1", "select 1532 2"}) {
    SCOPED_TRACE(entry);
    const ToolRun run = RunTool(kUi, {"--document", "--do", "click 1003", "--do", entry, "--do", "click 1092",
                                      "--apply"},
                                env_, dir_ / "sheet");
    EXPECT_NE(0, run.status);
    EXPECT_NE(run.err.find(std::string("step failed: ") + entry), std::string::npos) << run.err;
  }
}

// "Upside down: Landscape pages" turns the pages of a landscape job by half
// a turn and leaves a portrait job as it is.
TEST_F(PrintTest, UpsideDownTurnsTheLandscapePagesOnly) {
  const auto turns = [&](const std::string& name, bool landscape, bool upsideDown) {
    std::vector<std::string> args = {"--document", "--do", "click 1003"};
    if (landscape) args.insert(args.end(), {"--do", "select 1007 1"});
    if (upsideDown) args.insert(args.end(), {"--do", "select 1779 1"});
    args.insert(args.end(), {"--do", "click 1092", "--apply", "--save-devmode", File(name + ".dm").string()});
    const ToolRun run = RunTool(kUi, args, env_, dir_ / "sheet");
    EXPECT_EQ(0, run.status) << run.err;
    const tarnpxl::Job job = PrintAndDecode({"--pages", "2", "--devmode", File(name + ".dm").string()}, name + ".pxl");
    std::vector<std::vector<double>> placement;
    for (const tarnpxl::Operator& op : job.operators)
      if (op.name == "SetPageRotation" || op.name == "SetPageOrigin")
        for (const tarnpxl::Attribute& a : op.attributes) placement.push_back(a.value.items);
    EXPECT_FALSE(placement.empty());
    return placement;
  };
  EXPECT_NE(turns("landscape", true, false), turns("landscape-turned", true, true));
  EXPECT_EQ(turns("portrait", false, false), turns("portrait-turned", false, true));
}

// Hold chosen in the document sheet, with the user ID its details ask for,
// prints a held job (its job information says "PROOF"). On a printer
// without its hard disk the sheet refuses Hold, naming the disk, and the
// job prints at once.
TEST_F(PrintTest, HoldChosenInTheSheetPrintsAHeldJob) {
  const auto storedAs = [](const tarnpxl::Job& job, const std::string& kind) {
    return std::any_of(job.pjlTrailer.begin(), job.pjlTrailer.end(), [&](const tarnpxl::PjlLine& l) {
      return l.text.find("QVJOBINFO STOREDJOBTYPE=" + kind) != std::string::npos;
    });
  };
  const std::vector<std::string> hold = {"--document", "--do", "select 1699 2", "--do", "click 3833",
                                         "--do", "type 1549 Bob", "--do", "click 1092", "--apply",
                                         "--save-devmode", File("hold.dm").string()};
  const ToolRun sheet = RunTool(kUi, hold, env_, dir_ / "sheet");
  ASSERT_EQ(0, sheet.status) << sheet.err;
  EXPECT_NE(sheet.out.find("334 Job type: 2"), std::string::npos) << sheet.out;
  EXPECT_NE(sheet.out.find("message boxes: none"), std::string::npos) << sheet.out;
  const tarnpxl::Job held = PrintAndDecode({"--pages", "1", "--devmode", File("hold.dm").string()}, "hold.pxl");
  EXPECT_TRUE(storedAs(held, "PROOF"));
  // The header says so too, with the user ID the job is released with.
  EXPECT_TRUE(HasPjl(held, "@PJL SET STOREDJOBTYPE=PROOF"));
  EXPECT_TRUE(HasPjl(held, "@PJL SET JOBATTR=\"@USID=Bob\""));

  // The hard disk taken out (the printer keeps that for later jobs).
  PrintAndDecode({"--pages", "1", "--set", "0x1003=0"}, "nodisk.pxl");
  const ToolRun refused = RunTool(
      kUi, {"--document", "--do", "select 1699 2", "--apply", "--save-devmode", File("refused.dm").string()}, env_,
      dir_ / "sheet");
  ASSERT_EQ(0, refused.status) << refused.err;
  EXPECT_NE(refused.out.find("Job type cannot be set to Hold with these settings:\nHard disk: Not installed"),
            std::string::npos)
      << refused.out;
  EXPECT_EQ(refused.out.find("334 Job type"), std::string::npos) << refused.out;
  const tarnpxl::Job now = PrintAndDecode({"--pages", "1", "--devmode", File("refused.dm").string()}, "now.pxl");
  EXPECT_TRUE(storedAs(now, "IMMEDIATE"));
}

// A secure job and a mailbox job made in the document sheet, each with the
// PIN it is released with, print with what the printer checks: the kind of
// job, the user ID or the box, and the PIN, scrambled (unscrambled it is
// the PIN typed). The PIN stands as typed in no report of the sheet, no
// line of the trace log (switched on for every dump) and no line of the job.
TEST_F(PrintTest, StoredJobsSendTheirPinScrambledAndNothingShowsIt) {
  // The first job installs the driver; the trace log is then switched on.
  PrintAndDecode({"--pages", "1"}, "install.pxl");
  const fs::path driverDir = dir_ / "root/drive_c/Windows/System32/spool/DRIVERS/x64/3";
  ASSERT_TRUE(fs::is_directory(driverDir));
  {
    std::FILE* cfg = std::fopen((driverDir / "tarnz.cfg").string().c_str(), "wb");
    ASSERT_NE(cfg, nullptr);
    std::fputs("[LOG]\r\nLog=0x3F\r\n", cfg);
    std::fclose(cfg);
  }
  const fs::path logDir = dir_ / "root/drive_c/DEBUG_LOG";
  const struct {
    const char* name;
    std::vector<std::string> steps;
    std::vector<std::string> pjl;  // lines of the header
    std::string attribute;         // the PIN's
    std::string pin;
    std::string reported;          // the report's line for the PIN, when the DEVMODE holds it
  } cases[] = {
      {"secure",
       {"select 1699 1", "click 3833", "type 1549 bob", "type 1550 4321", "click 1092"},
       {"@PJL SET STOREDJOBTYPE=SECURITY", "@PJL SET JOBATTR=\"@USID=bob\""},
       "@PJL SET JOBATTR=\"@USPW=",
       "4321",
       ""},
      {"mailbox",
       {"select 1699 3", "click 3833", "type 1557 7", "type 1558 9876", "type 1552 Report", "click 1092"},
       {"@PJL SET STOREDJOBTYPE=PERSONALBOX", "@PJL SET JOBATTR=\"@MBOX=7\""},
       "@PJL SET JOBATTR=\"@MBPW=",
       "9876",
       "436 Box PIN: ********"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(logDir);
    const std::string saved = File(std::string(c.name) + ".dm").string();
    std::vector<std::string> args = {"--document"};
    for (const std::string& step : c.steps) args.insert(args.end(), {"--do", step});
    args.insert(args.end(), {"--apply", "--save-devmode", saved});
    const ToolRun sheet = RunTool(kUi, args, env_, dir_ / "sheet");
    ASSERT_EQ(0, sheet.status) << sheet.err;
    EXPECT_EQ(sheet.out.find(c.pin), std::string::npos) << sheet.out;
    if (!c.reported.empty()) {
      EXPECT_NE(sheet.out.find(c.reported), std::string::npos) << sheet.out;
    }
    const tarnpxl::Job job =
        PrintAndDecode({"--pages", "1", "--devmode", saved}, std::string(c.name) + ".pxl");
    for (const std::string& line : c.pjl) EXPECT_TRUE(HasPjl(job, line)) << line;
    std::string coded;
    for (const tarnpxl::PjlLine& l : job.pjlHeader) {
      EXPECT_EQ(l.text.find(c.pin), std::string::npos) << l.text;
      if (l.text.rfind(c.attribute, 0) == 0 && l.text.size() > c.attribute.size() && l.text.back() == '"')
        coded = l.text.substr(c.attribute.size(), l.text.size() - c.attribute.size() - 1);
    }
    ASSERT_FALSE(coded.empty());
    // The installation has no key setting of its own: the built-in key.
    std::vector<std::uint8_t> bytes(coded.size(), 0);
    std::int32_t length = 0;
    ASSERT_EQ(tarndm::scr_Base64Decode(coded.c_str(), static_cast<std::int32_t>(coded.size()), bytes.data(),
                                       &length, static_cast<std::int32_t>(bytes.size())),
              tarndm::kScrOk)
        << coded;
    std::string plain;
    for (std::int32_t i = 0; i < length; ++i)
      plain.push_back(static_cast<char>(bytes[static_cast<std::size_t>(i)] ^ tarndm::kDefaultScrambleKey[i % 4]));
    EXPECT_EQ(plain, c.pin);
    for (const tarnpxl::PjlLine& l : job.pjlTrailer) EXPECT_EQ(l.text.find(c.pin), std::string::npos) << l.text;
    // The trace log wrote its dumps, none with the PIN.
    std::size_t logged = 0;
    ASSERT_TRUE(fs::is_directory(logDir));
    for (const auto& entry : fs::recursive_directory_iterator(logDir)) {
      if (!entry.is_regular_file()) continue;
      const std::string text = ReadText(entry.path());
      logged += text.size();
      EXPECT_EQ(text.find(c.pin), std::string::npos) << entry.path();
    }
    EXPECT_GT(logged, 0u);
  }
}

// The "Confidential" stamp in light colours prints its word and its circle
// in one colour, the stamp's own orange-red (255, 51, 0): every coloured
// pattern the two see-through passes draw has it, and there are patterns
// for both the word and the circle.
TEST_F(PrintTest, ALightStampsFrameAndWordPrintInOneColour) {
  const ToolRun sheet = RunTool(
      kUi, {"--document", "--do", "tab 4", "--do", "select 1361 0", "--apply", "--save-devmode", File("stamp.dm").string()},
      env_, dir_ / "sheet");
  ASSERT_EQ(0, sheet.status) << sheet.err;
  const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", File("stamp.dm").string()}, "stamp.pxl");
  std::vector<std::vector<double>> colours;
  std::size_t penPatterns = 0, brushPatterns = 0;
  for (const tarnpxl::Operator& op : job.operators) {
    if (op.name == "SetColorSpace") {
      const tarnpxl::Attribute* palette = op.Find("PaletteData");
      // The second pass: the colour where the mesh is set, black elsewhere.
      if (palette != nullptr && palette->value.items.size() == 6 && palette->value.items[3] == 0 &&
          palette->value.items[4] == 0 && palette->value.items[5] == 0)
        colours.emplace_back(palette->value.items.begin(), palette->value.items.begin() + 3);
    } else if (op.name == "SetPenSource" && op.Find("PatternSelectID") != nullptr) {
      ++penPatterns;
    } else if (op.name == "SetBrushSource" && op.Find("PatternSelectID") != nullptr) {
      ++brushPatterns;
    }
  }
  EXPECT_GT(penPatterns, 0u);
  EXPECT_GT(brushPatterns, 0u);
  ASSERT_FALSE(colours.empty());
  for (const auto& c : colours) EXPECT_EQ(c, (std::vector<double>{255, 51, 0}));
}

}  // namespace

namespace {

// The text of the message the sheet showed, as its report gives it (empty
// when it showed none).
std::string ShownMessages(const std::string& report) {
  const std::size_t from = report.find("message boxes:");
  const std::size_t to = report.find("returned DEVMODE");
  return from == std::string::npos ? std::string() : report.substr(from, to == std::string::npos ? to : to - from);
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace

// A choice made while the printer had the option it needs, met by the
// printer once the option is gone: printed from the saved DEVMODE the job
// carries nothing for the option and leaves on a tray the printer has;
// given to the sheet again, OK clears the choice and says so once, naming
// each changed setting once. Chosen beside the missing option on the
// command line, in either order, it is refused with the rule's text.
TEST_F(PrintTest, AChoiceThatOutlivesItsOptionPrintsWithoutItInEveryOrder) {
  const struct {
    const char* name;
    const char* option;                // the installed option, as --set names it
    std::vector<std::string> steps;    // the choice in the document sheet
    std::string set;                   // the choice as --set gives it
    std::string notSent;               // a header line the job then must not carry
    std::string listed;                // the line the sheet's message lists once
    std::string rule;                  // the rule's text when --set meets the missing option
  } cases[] = {
      {"staple", "0x1002", {"select 1018 1"}, "320=1", "@PJL SET STAPLE=", "Staple: Off",
       "Stapling needs the staple finisher."},
      {"punch", "0x1002", {"select 1019 1"}, "341=2", "@PJL SET PUNCH=", "Punch: Off",
       "Punching needs the finisher."},
      // Folding is never listed itself: the tray it sent the sheets to is.
      {"fold", "0x1002", {}, "342=1", "@PJL SET FOLD=", "Output tray: Main tray", "Folding needs the finisher."},
      {"tray 3", "0x1001", {"click 3855", "select 1016 3", "click 1092"}, "265=2", "@PJL SET MEDIASOURCE=TRAY3",
       "Paper source: Automatic selection", "Tray 3 needs the lower tray unit."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string fitted = std::string(c.option) + "=1", removed = std::string(c.option) + "=0";
    ASSERT_EQ(0, Print({"--pages", "1", "--set", fitted, File(std::string(c.name) + "-fit.pxl").string()}).status);
    const std::string chosen = File(std::string(c.name) + ".dm").string();
    if (c.steps.empty()) {
      ASSERT_EQ(0, Print({"--pages", "1", "--set", c.set, "--save-devmode", chosen,
                          File(std::string(c.name) + "-chosen.pxl").string()})
                       .status);
    } else {
      const ToolRun sheet = RunSheet(c.steps, chosen);
      ASSERT_EQ(0, sheet.status) << sheet.err;
    }
    // The option goes (the printer keeps that for later jobs).
    ASSERT_EQ(0, Print({"--pages", "1", "--set", removed, File(std::string(c.name) + "-gone.pxl").string()}).status);
    const tarnpxl::Job job = PrintAndDecode({"--pages", "1", "--devmode", chosen}, std::string(c.name) + "-dm.pxl");
    EXPECT_FALSE(HasPjl(job, c.notSent));
    EXPECT_FALSE(HasPjl(job, "@PJL SET OUTBIN=OUTTRAY2"));
    EXPECT_FALSE(HasPjl(job, "@PJL SET FOLD="));
    EXPECT_FALSE(HasPjl(job, "@PJL SET STAPLE="));

    const std::string again = File(std::string(c.name) + "-again.dm").string();
    const ToolRun reopened =
        RunTool(kUi, {"--document", "--devmode", chosen, "--apply", "--save-devmode", again}, env_, dir_ / "sheet");
    ASSERT_EQ(0, reopened.status) << reopened.err;
    const std::string shown = ShownMessages(reopened.out);
    EXPECT_EQ(1u, Occurrences(shown, "These settings were changed to match your choice:")) << reopened.out;
    EXPECT_EQ(1u, Occurrences(shown, c.listed)) << reopened.out;
    const tarnpxl::Job sheetJob =
        PrintAndDecode({"--pages", "1", "--devmode", again}, std::string(c.name) + "-again.pxl");
    EXPECT_FALSE(HasPjl(sheetJob, c.notSent));
    EXPECT_FALSE(HasPjl(sheetJob, "@PJL SET OUTBIN=OUTTRAY2"));
    // Given again, the sheet has nothing more to say.
    const ToolRun third = RunTool(kUi, {"--document", "--devmode", again, "--apply"}, env_, dir_ / "sheet");
    ASSERT_EQ(0, third.status) << third.err;
    EXPECT_NE(third.out.find("message boxes: none"), std::string::npos) << third.out;

    for (const auto& order : {std::vector<std::string>{"--set", c.set, "--set", removed},
                              std::vector<std::string>{"--set", removed, "--set", c.set}}) {
      std::vector<std::string> args = order;
      args.push_back(File(std::string(c.name) + "-set.pxl").string());
      const ToolRun set = Print(args);
      EXPECT_EQ(2, set.status);
      EXPECT_NE(set.err.find(c.rule), std::string::npos) << set.err;
      EXPECT_FALSE(fs::exists(File(std::string(c.name) + "-set.pxl")));
    }
    ASSERT_EQ(0, Print({"--pages", "1", "--set", fitted, File(std::string(c.name) + "-back.pxl").string()}).status);
  }
}

// A pair of choices one rule excludes is refused whichever comes last, with
// the rule's text: on the command line, and on a DEVMODE that holds the
// first given with the second; the job never carries both.
TEST_F(PrintTest, APairIsRefusedWhicheverComesLast) {
  ASSERT_EQ(0, Print({"--pages", "1", "--set", "0x1002=1", File("fitted.pxl").string()}).status);
  const struct {
    const char* name;
    std::string first, second;
    std::string rule;
  } pairs[] = {
      {"booklet and two per sheet", "321=2", "295=2", "Posters and booklets place one page on each side of a sheet."},
      {"booklet box and two per sheet", "343=1", "295=2",
       "Posters and booklets place one page on each side of a sheet."},
      {"poster and four per sheet", "321=1", "295=4", "Posters and booklets place one page on each side of a sheet."},
      {"fold and staple beside a corner staple", "342=2", "320=1",
       "A folded and stapled set is stapled on the fold only."},
      {"DL and two-sided", "8=27", "16=2", "Envelopes cannot be printed on both sides."},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.name);
    for (const bool swapped : {false, true}) {
      SCOPED_TRACE(swapped ? "second first" : "first first");
      const std::string& a = swapped ? p.second : p.first;
      const std::string& b = swapped ? p.first : p.second;
      const ToolRun both = Print({"--pages", "1", "--set", a, "--set", b, File("both.pxl").string()});
      EXPECT_EQ(2, both.status);
      EXPECT_NE(both.err.find(p.rule), std::string::npos) << both.err;
      EXPECT_FALSE(fs::exists(File("both.pxl")));
      // The first saved in a DEVMODE, the second given with it.
      const std::string saved = File("first.dm").string();
      const ToolRun first = Print({"--pages", "1", "--set", a, "--save-devmode", saved, File("first.pxl").string()});
      ASSERT_EQ(0, first.status) << first.err;
      const ToolRun given = Print({"--pages", "1", "--devmode", saved, "--set", b, File("given.pxl").string()});
      EXPECT_EQ(2, given.status);
      EXPECT_NE(given.err.find(p.rule), std::string::npos) << given.err;
      EXPECT_FALSE(fs::exists(File("given.pxl")));
    }
  }
  // Black and white only is the printer's: given beside a colour choice it
  // refuses the colour, in either order.
  for (const auto& order : {std::vector<std::string>{"--set", "5202=1", "--set", "270=2"},
                            std::vector<std::string>{"--set", "270=2", "--set", "5202=1"}}) {
    std::vector<std::string> args = order;
    args.push_back(File("colour.pxl").string());
    const ToolRun run = Print(args);
    EXPECT_EQ(2, run.status);
    EXPECT_NE(run.err.find("This printer prints in black and white only."), std::string::npos) << run.err;
  }
}
