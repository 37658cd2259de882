// Copies, collation and duplex as a printer meets them: documents printed
// through the GDI front into libtarndraw.so, read back from the spooler and
// decoded. What a printer prints is the stream's sides times the header's
// copy count; it must be the copies asked for, each copy of a duplex job on
// sheets of its own, and the job-info page list must name the sides the
// stream holds, in order.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tarncore/setting_ids.h"
#include "tarndraw/escape.h"
#include "tarndraw/xl_codes.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"
#include "tarnpxl/pxldump.h"

namespace {

using dditest::DcOverride;
using dditest::DriverHost;
using dditest::Set;
namespace fid = tarncore::fid;

// The sample's feature word 0 with 0x20000 added, which once decided the
// header's copy count apart from the driver's own collation.
constexpr char kWord0WithCopiesBit[] = "section 26 0x0047001E";
constexpr char16_t kVariantPrinter[] = u"Office TQ820 copies bit";
constexpr std::int64_t kSimplex = 1, kLongEdge = 2;
constexpr char kBlankSideComment[] = "QVCC=00";
constexpr char kBlank = 0;  // a side without a page of the document

// One side of the stream: BeginPage to EndPage.
struct Side {
  int page = kBlank;  // 1-based page of the document, or kBlank
};

struct Printed {
  std::vector<int> sides;            // page per side in stream order (kBlank for a blank)
  int headerCopies = 0;              // @PJL SET COPIES=
  std::vector<std::string> jobInfoPages;  // PAGEINFO= values in order
  long physicalPages = -1;           // PHYSICALPAGES=
  long estimatedSheets = -1;         // ESTIMATEDSHEETS=
};

std::string ValueAfter(const std::string& line, const std::string& key) {
  const std::size_t at = line.find(key);
  return at == std::string::npos ? std::string() : line.substr(at + key.size());
}

// Page k of a document draws k rectangles, so that the sides of the stream
// tell which page they hold by their number of Rectangle operators.
Printed Decode(const tarnpxl::Job& job) {
  Printed out;
  for (const tarnpxl::PjlLine& l : job.pjlHeader) {
    const std::string v = ValueAfter(l.text, "@PJL SET COPIES=");
    if (!v.empty()) out.headerCopies = std::stoi(v);
  }
  bool inPage = false, blankComment = false;
  int rectangles = 0;
  for (const tarnpxl::Operator& o : job.operators) {
    if (o.name == "BeginPage") {
      inPage = true;
      blankComment = false;
      rectangles = 0;
    } else if (o.name == "Rectangle" && inPage) {
      ++rectangles;
    } else if (o.name == "Comment" && inPage) {
      const tarnpxl::Attribute* data = o.Find("CommentData");
      if (data != nullptr && data->value.Text() == kBlankSideComment) blankComment = true;
    } else if (o.name == "EndPage") {
      EXPECT_TRUE(inPage) << "EndPage without BeginPage";
      EXPECT_FALSE(blankComment && rectangles > 0) << "a blank side with drawing";
      out.sides.push_back(blankComment ? kBlank : rectangles);
      inPage = false;
    }
  }
  for (const tarnpxl::PjlLine& l : job.pjlTrailer) {
    if (!l.jobInfo) continue;
    std::string v = ValueAfter(l.text, "PAGEINFO=");
    if (!v.empty()) out.jobInfoPages.push_back(v);
    v = ValueAfter(l.text, "PHYSICALPAGES=");
    if (!v.empty()) out.physicalPages = std::stol(v);
    v = ValueAfter(l.text, "ESTIMATEDSHEETS=");
    if (!v.empty()) out.estimatedSheets = std::stol(v);
  }
  return out;
}

std::string Show(const std::vector<int>& sides) {
  std::string s;
  for (int p : sides) s += p == kBlank ? "-" : std::to_string(p);
  return s;
}

class CopiesThroughTheFront : public DriverHost {
 protected:
  void SetUp() override {
    DriverHost::SetUp();
    if (HasFatalFailure()) return;
    // The sample with the copies bit, installed as a further printer.
    AddFeatureVariant(kWord0WithCopiesBit, "VTQ820C.DDD", "VTQ820CF.DDD", kVariantPrinter,
                      u"Venspar TQ820 copies bit", &variant_);
  }
  void TearDown() override {
    if (variant_ != nullptr) ClosePrinter(variant_);
    DriverHost::TearDown();
  }

  // Prints `pages` pages (page k draws k rectangles) on the sample or its
  // variant and decodes the spooled job.
  Printed Print(bool copiesBit, const std::vector<DcOverride>& settings, int pages) {
    HDC dc = copiesBit ? CreateVariantDc(variant_, kVariantPrinter, settings) : CreateDc(Devmode(settings));
    EXPECT_NE(dc, nullptr);
    if (dc == nullptr) return {};
    DOCINFOW doc{sizeof(DOCINFOW), u"Copies", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    EXPECT_GT(job, 0);
    for (int page = 1; page <= pages; ++page) {
      EXPECT_GT(StartPage(dc), 0);
      for (int k = 0; k < page; ++k) EXPECT_TRUE(Rectangle(dc, 100 + 300 * k, 100, 300 + 300 * k, 300));
      EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    return Decode(DecodeSpoolJob(job));
  }

  HANDLE variant_ = nullptr;
};

// Every combination of copies, collation, duplex, page count and the copies
// bit: the printer prints the copies asked for, copies of a duplex job start
// on a fresh sheet, and the job info lists the sides of the stream.
TEST_F(CopiesThroughTheFront, EveryCombinationPrintsTheCopiesAskedFor) {
  for (const bool copiesBit : {false, true}) {
    for (const std::int64_t copies : {1, 3}) {
      for (const std::int64_t collate : {0, 1}) {
        for (const std::int64_t duplex : {kSimplex, kLongEdge}) {
          for (const int pages : {1, 2, 3}) {
            SCOPED_TRACE("copies bit " + std::to_string(copiesBit) + ", copies " + std::to_string(copies) +
                         ", collate " + std::to_string(collate) + ", duplex " + std::to_string(duplex) + ", " +
                         std::to_string(pages) + " pages");
            const Printed p = Print(
                copiesBit, {Set(fid::kCopies, copies), Set(fid::kCollate, collate), Set(fid::kDuplex, duplex)},
                pages);
            ASSERT_FALSE(p.sides.empty());
            SCOPED_TRACE("sides " + Show(p.sides) + ", header copies " + std::to_string(p.headerCopies));
            ASSERT_GT(p.headerCopies, 0);
            ASSERT_EQ(copies % p.headerCopies, 0);
            const int streamCopies = static_cast<int>(copies / p.headerCopies);

            // The document's pages, once per copy the stream holds.
            std::vector<int> expected, printed;
            for (int c = 0; c < streamCopies; ++c)
              for (int page = 1; page <= pages; ++page) expected.push_back(page);
            std::copy_if(p.sides.begin(), p.sides.end(), std::back_inserter(printed),
                         [](int s) { return s != kBlank; });
            EXPECT_EQ(expected, printed);

            // Where each copy of the stream starts, and the sides of one copy.
            std::vector<std::size_t> starts;
            for (std::size_t i = 0; i < p.sides.size(); ++i)
              if (p.sides[i] == 1) starts.push_back(i);
            ASSERT_EQ(starts.size(), static_cast<std::size_t>(streamCopies));
            const std::size_t sidesOfOneCopy = streamCopies > 1 ? starts[1] : p.sides.size();
            EXPECT_EQ(p.sides.size() * static_cast<std::size_t>(p.headerCopies),
                      static_cast<std::size_t>(copies) * sidesOfOneCopy);
            if (duplex == kLongEdge) {
              for (std::size_t start : starts) EXPECT_EQ(start % 2, 0u) << "a copy starts on a back side";
            }
            // Collated copies come out collated: by the driver or by the printer.
            if (copies > 1 && collate == 1) {
              EXPECT_TRUE(streamCopies == copies || pages == 1 || p.headerCopies == copies);
            }

            // One job-info page entry per side, in order; blanks are EMPTY.
            ASSERT_EQ(p.jobInfoPages.size(), p.sides.size());
            long physical = 0;
            for (std::size_t i = 0; i < p.sides.size(); ++i) {
              const bool empty = p.jobInfoPages[i].find("MODE[EMPTY]") != std::string::npos;
              EXPECT_EQ(empty, p.sides[i] == kBlank) << "side " << i << ": " << p.jobInfoPages[i];
              physical += empty ? 0 : 1;
            }
            EXPECT_EQ(p.physicalPages, physical);
            const long sheets = static_cast<long>((p.sides.size() + static_cast<std::size_t>(duplex) - 1) /
                                                  static_cast<std::size_t>(duplex));
            EXPECT_EQ(p.estimatedSheets, sheets * p.headerCopies);
          }
        }
      }
    }
  }
}

// The sample at its defaults but for duplex and two collated copies: an
// odd-page document gets a blank back on every copy, on either output tray,
// and also on paper the model cannot turn (the header still asks the printer
// for duplex, so the next copy must not start on that back).
TEST_F(CopiesThroughTheFront, OddPageCollatedDuplexCopiesGetTheirBlankBacks) {
  constexpr std::int64_t kMainTray = 1, kFinisherTray = 2, kEnvelopeDl = 27;
  const struct {
    const char* what;
    std::vector<DcOverride> more;
  } cases[] = {
      {"the sample's defaults", {}},
      {"main output tray", {Set(fid::kOutputTray, kMainTray)}},
      {"finisher tray", {Set(fid::kOutputTray, kFinisherTray)}},
      {"an envelope the model prints on one side only", {Set(fid::kPaperSize, kEnvelopeDl)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DcOverride> settings{Set(fid::kDuplex, kLongEdge), Set(fid::kCopies, 2), Set(fid::kCollate, 1)};
    settings.insert(settings.end(), c.more.begin(), c.more.end());
    const Printed p = Print(false, settings, 3);
    EXPECT_EQ(Show(p.sides), "123-123-");
    EXPECT_EQ(p.headerCopies, 1);
    EXPECT_EQ(p.jobInfoPages.size(), 8u);
  }
}

// A job whose last write finds the disk full fails at EndDoc: the spooler
// drops it, so nothing half written reaches a printer and no spool file stays.
TEST_F(CopiesThroughTheFront, AJobThatFailsAtEndDocIsNeverDelivered) {
  const std::vector<DcOverride> settings{Set(fid::kDuplex, kLongEdge), Set(fid::kCopies, 2), Set(fid::kCollate, 1)};
  auto print = [&](int* endDoc, DWORD* error) {
    HDC dc = CreateDc(Devmode(settings));
    EXPECT_NE(dc, nullptr);
    if (dc == nullptr) return 0;
    DOCINFOW doc{sizeof(DOCINFOW), u"Disk full", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    EXPECT_GT(job, 0);
    for (int page = 1; page <= 3; ++page) {
      EXPECT_GT(StartPage(dc), 0);
      EXPECT_TRUE(Rectangle(dc, 100, 100, 300, 300));
      EXPECT_GT(EndPage(dc), 0);
    }
    SetLastError(0);
    *endDoc = EndDoc(dc);
    *error = GetLastError();
    return job;
  };
  int endDoc = 0;
  DWORD error = 0;
  const int whole = print(&endDoc, &error);
  ASSERT_GT(endDoc, 0);
  tarnplat::SpoolJob record;
  ASSERT_TRUE(tarnplat::ReadSpoolJob(static_cast<DWORD>(whole), &record));
  const std::size_t writes = record.writes.size();
  ASSERT_GT(writes, 0u);

  // The same job with its last write failing (the stored copies are written at EndDoc).
  ASSERT_TRUE(tarn_SetWritePrinterFault((std::to_string(writes) + ":full").c_str()));
  const int failed = print(&endDoc, &error);
  tarn_SetWritePrinterFault(nullptr);
  EXPECT_LE(endDoc, 0);
  EXPECT_EQ(static_cast<DWORD>(ERROR_DISK_FULL), error);
  ASSERT_TRUE(tarnplat::ReadSpoolJob(static_cast<DWORD>(failed), &record));
  EXPECT_EQ(tarnplat::SpoolJob::State::kAborted, record.state);
  EXPECT_EQ(tarnplat::PortOutcome::kNone, record.port);
  EXPECT_TRUE(tarnplat::SpoolJobBytes(static_cast<DWORD>(failed)).empty());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(record.spoolFile.c_str()));
}

// Pages per sheet the model does not list are refused when they are set; a
// DEVMODE made without that check still fails StartDoc with a reason.
TEST_F(DriverHost, UnlistedPagesPerSheetAreRefusedWhenSet) {
  for (const std::int64_t pages : {3, 6, 9}) {
    SCOPED_TRACE(pages);
    tarndevmode::DcDevmodeRequest request;
    request.overrides = {Set(fid::kPagesPerSheet, pages)};
    WORD refused = 0;
    EXPECT_TRUE(tarndevmode::dm_BuildCheckedDcDevmode(printer_, request, &refused).empty());
    EXPECT_EQ(fid::kPagesPerSheet, refused);

    HDC dc = CreateDc(Devmode({Set(fid::kPagesPerSheet, pages)}));
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Unlisted", nullptr, nullptr, 0};
    SetLastError(0);
    EXPECT_EQ(SP_ERROR, StartDocW(dc, &doc));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  }
  for (const std::int64_t pages : {1, 2, 4, 8, 16, 32}) {
    tarndevmode::DcDevmodeRequest request;
    request.overrides = {Set(fid::kPagesPerSheet, pages)};
    WORD refused = 1;
    EXPECT_FALSE(tarndevmode::dm_BuildCheckedDcDevmode(printer_, request, &refused).empty()) << pages;
    EXPECT_EQ(0, refused);
  }
}

// A call the driver fails says why: never error 0, never an error left
// over from an earlier call.
TEST_F(DriverHost, EveryFailureOfTheDriverSaysWhy) {
  // A DEVMODE of another driver's size, without the settings this driver needs.
  std::vector<std::uint8_t> foreign(sizeof(DEVMODEW), 0);
  auto* pub = reinterpret_cast<DEVMODEW*>(foreign.data());
  pub->dmSpecVersion = DM_SPECVERSION;
  pub->dmSize = sizeof(DEVMODEW);
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateDc(foreign), nullptr);
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), lastError_);

  HDC dc = CreateDc(Devmode());
  ASSERT_NE(dc, nullptr);
  std::uint8_t out[8] = {};
  struct Row {
    const char* what;
    ULONG escape;
    int outSize;
    int answer;
    DWORD error;
  };
  const Row rows[] = {
      {"a private escape given the wrong size", tarndraw::esc::kSidesWritten, 1, -1, ERROR_INVALID_PARAMETER},
      {"an escape the driver does not know", 0x5FFF, 0, 0, ERROR_NOT_SUPPORTED},
  };
  for (const Row& r : rows) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(r.answer, ExtEscape(dc, static_cast<int>(r.escape), 0, nullptr, r.outSize,
                                  reinterpret_cast<LPSTR>(out)))
        << r.what;
    EXPECT_EQ(r.error, GetLastError()) << r.what;
  }
  // The same escape with the right size answers.
  EXPECT_EQ(1, ExtEscape(dc, static_cast<int>(tarndraw::esc::kSidesWritten), 0, nullptr, sizeof(std::uint16_t),
                         reinterpret_cast<LPSTR>(out)));
}

// The paper code set alone moves the job to that paper, as the form name does.
TEST_F(DriverHost, ThePaperCodeSetAloneIsThePaperOfTheJob) {
  constexpr std::int64_t kA4 = 9, kA5 = 11;
  for (const std::int64_t code : {kA4, kA5}) {
    SCOPED_TRACE(code);
    const std::vector<std::uint8_t> dm = Devmode({Set(fid::kPaperSize, code)});
    ASSERT_FALSE(dm.empty());
    const auto* pub = reinterpret_cast<const DEVMODEW*>(dm.data());
    EXPECT_EQ(code, pub->dmPaperSize);
    EXPECT_EQ(std::u16string(code == kA4 ? u"A4" : u"A5"), std::u16string(pub->dmFormName));
    HDC dc = CreateDc(dm);
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"Paper", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    const tarnpxl::Job decoded = DecodeSpoolJob(job);
    const tarnpxl::Operator* begin = nullptr;
    for (const tarnpxl::Operator& o : decoded.operators)
      if (o.name == "BeginPage") begin = &o;
    ASSERT_NE(begin, nullptr);
    const tarnpxl::Attribute* size = begin->Find("MediaSize");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(code == kA4 ? xlenum::kA4Paper : xlenum::kA5Paper, size->value.Int());
  }
}

}  // namespace
