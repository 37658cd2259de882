// The job header of a model without the quoted job-attribute commands
// (feature word 0 without 0x40000): the plain command set, printed through
// the GDI front into libtarndraw.so and decoded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tarncore/setting_ids.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"
#include "tarnpxl/pxldump.h"

namespace {

using dditest::DcOverride;
using dditest::DriverHost;
using dditest::Set;

constexpr char kWord0Plain[] = "section 26 0x0041001E";  // without the quoted job-attribute commands
constexpr char16_t kPlainPrinter[] = u"Office TQ820 plain commands";

class PlainCommandSet : public DriverHost {
 protected:
  void SetUp() override {
    DriverHost::SetUp();
    if (HasFatalFailure()) return;
    AddFeatureVariant(kWord0Plain, "VTQ820P.DDD", "VTQ820PF.DDD", kPlainPrinter, u"Venspar TQ820 plain commands",
                      &plain_);
  }
  void TearDown() override {
    if (plain_ != nullptr) ClosePrinter(plain_);
    DriverHost::TearDown();
  }

  // Prints one page with a line of text on the plain model (or the sample)
  // and decodes the job.
  tarnpxl::Job Print(bool plainModel, const std::vector<DcOverride>& settings) {
    HDC dc = plainModel ? CreateVariantDc(plain_, kPlainPrinter, settings) : CreateDc(Devmode(settings));
    EXPECT_NE(dc, nullptr);
    if (dc == nullptr) return {};
    DOCINFOW doc{sizeof(DOCINFOW), u"Plain", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    EXPECT_GT(job, 0);
    EXPECT_GT(StartPage(dc), 0);
    SetLastError(0);
    const char16_t text[] = u"Plain header";
    EXPECT_TRUE(ExtTextOutW(dc, 300, 300, 0, nullptr, text, 12, nullptr)) << "error " << GetLastError();
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    // Beside the build, for a look with an interpreter by hand.
    if (plainModel) {
      const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(static_cast<DWORD>(job));
      if (FILE* f = std::fopen(TARN_BINARY_DIR "/draw/front-plain-header.pxl", "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
      }
    }
    return DecodeSpoolJob(job);
  }

  HANDLE plain_ = nullptr;
};

bool Has(const std::vector<tarnpxl::PjlLine>& lines, const std::string& text) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const tarnpxl::PjlLine& l) { return l.text.find(text) != std::string::npos; });
}

// The plain command set prints: the page and its text, the job-attribute
// values without quotes, "@EOJO" at the end. The paper record, which only a
// paper in setting 410 makes, is written in both forms when there is one.
TEST_F(PlainCommandSet, TheJobPrintsWithThePlainHeader) {
  const struct {
    bool plainModel;
    std::int64_t paper;  // setting 410; 0 none
  } cases[] = {{true, 0}, {true, 9}, {false, 0}, {false, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.plainModel ? "plain commands" : "quoted job attributes") + ", paper " +
                 std::to_string(c.paper));
    const tarnpxl::Job job = Print(c.plainModel, {Set(410, c.paper)});
    ASSERT_TRUE(job.Ok());
    EXPECT_EQ(1, std::count_if(job.operators.begin(), job.operators.end(),
                               [](const tarnpxl::Operator& o) { return o.name == "BeginPage"; }));
    EXPECT_EQ(1, std::count_if(job.operators.begin(), job.operators.end(),
                               [](const tarnpxl::Operator& o) { return o.name == "Text"; }));
    EXPECT_TRUE(Has(job.pjlHeader, "@PJL JOB MODE=PRINTER"));
    EXPECT_EQ(c.paper == 9, Has(job.pjlHeader, "@PJL SET PAPER=A4"));
    EXPECT_TRUE(Has(job.pjlHeader, "@PJL SET COPIES=1"));
    if (c.plainModel) {
      EXPECT_FALSE(Has(job.pjlHeader, "JOBATTR=\""));
      EXPECT_TRUE(Has(job.pjlTrailer, "@EOJO"));
      EXPECT_FALSE(Has(job.pjlTrailer, "@PJL EOJ"));
    } else {
      EXPECT_TRUE(Has(job.pjlHeader, "@PJL SET JOBATTR=\"@LUNA="));
      EXPECT_TRUE(Has(job.pjlTrailer, "@PJL EOJ"));
    }
  }
}

}  // namespace
