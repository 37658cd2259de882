// A fax through the whole print path: an application's DC on a fax printer,
// the GDI front, the plug-in's document events (libtarnui.so handing over
// the stored recipients) and the graphics driver (libtarndraw.so) writing
// the spooler jobs. With a cover sheet each of three recipients gets a job
// of its own; without one, one job names them all.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fax_test_support.h"
#include "host_fixture.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"

namespace {

namespace fid = tarndraw::fid;

constexpr const char16_t* kFaxPrinter = u"Fax TQ820";
constexpr const char* kTemplateName = "VTQFAX.CVT";

class FaxHostTest : public dditest::DriverHost {
 protected:
  void SetUp() override {
    DriverHost::SetUp();
    ASSERT_TRUE(driver_.CopyIn(TARN_MODULE_DIR "/libtarnui.so", "libtarnui.so"));
    std::string errors;
    ASSERT_TRUE(driver_.Compile(faxtest::FaxModelSource(kTemplateName), "VTQFAX.DDD", "VTQFAXF.DDD", &errors))
        << errors;
    ASSERT_TRUE(driver_.AddPrinter(kFaxPrinter, u"Fax TQ820 driver", u"VTQFAX.DDD"));
    // The cover template: bytes the driver copies as they are.
    ASSERT_TRUE(driver_.Write(kTemplateName, std::string("TPL") + std::string(600, '\x07')));
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kFaxPrinter), &fax_, &defaults));
    StoreRecipients(3);
  }
  void TearDown() override {
    if (fax_) ClosePrinter(fax_);
    DriverHost::TearDown();
  }

  // The recipient list as the property pages keep it in printer data.
  void StoreRecipients(std::uint16_t count) {
    const std::vector<std::uint8_t> block = faxtest::Block(count);
    const DWORD size = static_cast<DWORD>(block.size());
    ASSERT_EQ(SetPrinterDataW(fax_, const_cast<LPWSTR>(u"FaxSendListSize"), REG_DWORD,
                              reinterpret_cast<BYTE*>(const_cast<DWORD*>(&size)), sizeof size),
              static_cast<DWORD>(ERROR_SUCCESS));
    constexpr DWORD kChunk = 768;
    for (DWORD at = 0, n = 1; at < size; at += kChunk, ++n) {
      const std::u16string name = u"FaxSendList" + std::u16string(1, static_cast<char16_t>(u'0' + n));
      ASSERT_LT(n, 10u);
      ASSERT_EQ(SetPrinterDataW(fax_, const_cast<LPWSTR>(name.c_str()), REG_BINARY,
                                const_cast<BYTE*>(block.data() + at), std::min(kChunk, size - at)),
                static_cast<DWORD>(ERROR_SUCCESS));
    }
  }

  // Prints one page on the fax printer with the cover sheet on or off and
  // answers the spooler jobs the document left.
  // With accounting the headers come from the plug-in's header set, one
  // per job.
  std::vector<DWORD> PrintFax(int cover, int accounting) {
    tarndevmode::DcDevmodeRequest request;
    request.overrides = {dditest::Set(fid::kFaxCoverSheet, cover), dditest::Set(fid::kFaxCoverImage, 0),
                         dditest::Set(fid::kFaxRecipientCount, 3), dditest::Set(fid::kFaxCommonRecipient, 0),
                         dditest::Set(fid::kFaxCoverOnly, 0), dditest::Set(fid::kAccountMode, accounting)};
    const std::vector<std::uint8_t> devmode = tarndevmode::dm_BuildDcDevmode(fax_, request);
    EXPECT_EQ(devmode.size(), tarndm::kDcDevmodeSize);
    const std::vector<DWORD> before = tarnplat::SpoolJobIds(kFaxPrinter);
    HDC dc = CreateDCW(nullptr, kFaxPrinter, nullptr, reinterpret_cast<const DEVMODEW*>(devmode.data()));
    EXPECT_NE(dc, nullptr);
    if (!dc) return {};
    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = u"Fax";
    EXPECT_GT(StartDocW(dc, &doc), 0);
    EXPECT_GT(StartPage(dc), 0);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    std::vector<DWORD> jobs;
    for (DWORD id : tarnplat::SpoolJobIds(kFaxPrinter))
      if (std::find(before.begin(), before.end(), id) == before.end()) jobs.push_back(id);
    return jobs;
  }

  HANDLE fax_ = nullptr;
};

TEST_F(FaxHostTest, ACoverForEachOfThreeRecipientsGivesThreeJobs) {
  for (const int accounting : {0, 1}) {
    const std::vector<DWORD> jobs = PrintFax(1, accounting);
    ASSERT_EQ(jobs.size(), 3u) << accounting;
    // Each job's header names its own recipient, and only that one.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(jobs[i]);
      const std::string text(bytes.begin(), bytes.end());
      const std::size_t at = text.find("@FANU=");
      EXPECT_EQ(at, text.find("@FANU=" + std::to_string(i + 1) + "{")) << i << " " << accounting;
      EXPECT_EQ(text.find("@FANU=", at + 1), std::string::npos) << i << " " << accounting;
    }
  }
}

TEST_F(FaxHostTest, WithoutACoverOneJobNamesAllRecipients) {
  for (const int accounting : {0, 1}) {
    const std::vector<DWORD> jobs = PrintFax(0, accounting);
    ASSERT_EQ(jobs.size(), 1u) << accounting;
    const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(jobs[0]);
    const std::string text(bytes.begin(), bytes.end());
    for (int n = 1; n <= 3; ++n)
      EXPECT_NE(text.find("@FANU=" + std::to_string(n) + "{"), std::string::npos) << n << " " << accounting;
  }
}

}  // namespace
