// The UI plug-in's private escapes as it sends them during a document,
// through ExtEscape on a device context of the sample printer made by the
// GDI front: STARTDOCPRE, the settings batch of STARTDOCPOST, the page
// start, the overlays asked for and drawn at the page end and at the
// document end. Every escape must succeed, and the job that reaches the
// spooler carries the PJL header the batch handed over.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tarndraw/escape.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/tarnspool.h"
#include "tarnpxl/pxldump.h"

namespace {

namespace esc = tarndraw::esc;
using dditest::DriverHost;
using Bytes = std::vector<char>;

constexpr char kHeader[] =
    "\x1B%-12345X@PJL JOB MODE=PRINTER\r\n@PJL COMMENT DNAME=Sent with the batch\r\n@PJL SET RESOLUTION=600\r\n";

// A set of one header holding kHeader, without placeholders.
Bytes HeaderSet() {
  const std::uint32_t n = 1, b = 256, length = sizeof kHeader - 1;
  Bytes set(esc::kHeaderSetHeadSize + (b + 12) * n, 0);
  const std::uint32_t head[6] = {n, b, 24, 24 + b, 24 + b + 4, 24 + b + 8};
  std::memcpy(set.data(), head, sizeof head);
  std::memcpy(set.data() + 24, &length, 4);
  std::memcpy(set.data() + 28, kHeader, length);
  return set;
}

class PluginEscapes : public DriverHost {
 protected:
  // One escape as the plug-in sends it; it succeeds when it answers above 0.
  int Send(std::uint32_t code, const void* in, std::size_t inSize, void* out = nullptr, std::size_t outSize = 0) {
    return ExtEscape(dc_, static_cast<int>(code), static_cast<int>(inSize), static_cast<LPCSTR>(in),
                     static_cast<int>(outSize), static_cast<LPSTR>(out));
  }
  template <typename T>
  int SendValue(std::uint32_t code, T value) {
    return Send(code, &value, sizeof value);
  }

  HDC dc_ = nullptr;
};

TEST_F(PluginEscapes, TheDocumentsEscapesInThePluginsOrder) {
  // A job annotated per sheet: an annotation text and its font, the user name printed.
  dditest::DcOverride text = dditest::Set(tarndraw::fid::kStampName, 0);
  text.text = u"Internal";
  dditest::DcOverride font = dditest::Set(tarndraw::fid::kStampText, 0);
  font.text = u"Arial";
  dc_ = CreateDc(Devmode({text, font, dditest::Set(tarndraw::fid::kStampRepeat, 1),
                          dditest::Set(tarndraw::fid::kAnnotationValueTakenFirst, 1)}));
  ASSERT_NE(dc_, nullptr) << "error " << lastError_;

  // STARTDOCPRE.
  Bytes settings(esc::kSettingsSize), image(esc::kExtStateImageSize);
  std::uint32_t u32 = 0;
  EXPECT_GT(SendValue(esc::kStartDocPre, std::uint32_t{1}), 0);
  EXPECT_GT(Send(esc::kGetSettings, nullptr, 0, settings.data(), settings.size()), 0);
  EXPECT_GT(Send(esc::kGetExtState, nullptr, 0, image.data(), image.size()), 0);
  std::uint16_t sub = esc::kBlobBSize;
  EXPECT_GT(Send(esc::kGetBlobB, &sub, sizeof sub, &u32, sizeof u32), 0);
  EXPECT_EQ(0u, u32);  // no stored-job block yet
  EXPECT_GT(Send(esc::kFaxModel, nullptr, 0, &u32, sizeof u32), 0);
  EXPECT_EQ(0u, u32);  // the sample is no fax model
  EXPECT_GT(Send(esc::kSetSettings, settings.data(), settings.size()), 0);

  DOCINFOW doc{sizeof(DOCINFOW), u"Escapes", nullptr, nullptr, 0};
  const int job = StartDocW(dc_, &doc);
  ASSERT_GT(job, 0);

  // STARTDOCPOST: the shared-queue question, then the batch.
  u32 = 7;
  EXPECT_GT(Send(esc::kJobStartState, nullptr, 0, &u32, sizeof u32), 0);
  EXPECT_EQ(0u, u32);  // the job has started since STARTDOCPRE
  Bytes printerData(esc::kPrinterDataSize);
  EXPECT_GT(Send(esc::kGetPrinterData, nullptr, 0, printerData.data(), printerData.size()), 0);
  EXPECT_GT(SendValue(esc::kSettingsBatch, esc::kBatchOpen), 0);
  EXPECT_GT(SendValue(esc::kPaperRegion, std::uint8_t{2}), 0);
  std::u16string name(261, u'\0');
  name.replace(0, 11, u"From the UI");
  EXPECT_GT(Send(esc::kDocumentName, name.data(), name.size() * 2), 0);
  EXPECT_GT(Send(esc::kSetSettings, settings.data(), settings.size()), 0);
  EXPECT_GT(Send(esc::kSetPrinterData, printerData.data(), printerData.size()), 0);
  Bytes record(esc::kAnnotationRecordSize, 0);
  std::memcpy(record.data() + esc::kPartOffset[esc::kPartUser], u"alice", 12);
  EXPECT_GT(Send(esc::kSetAnnotationRecord, record.data(), record.size()), 0);
  EXPECT_GT(Send(esc::kSetExtState, image.data(), image.size()), 0);
  EXPECT_GT(SendValue(esc::kSkipFormFileWrite, std::uint32_t{1}), 0);
  Bytes fax(1442, 0);  // an empty destination list: kept only on a fax model
  std::memcpy(fax.data(), u"DFAX001", 16);
  EXPECT_GT(Send(esc::kFaxSendList, fax.data(), fax.size()), 0);
  const Bytes set = HeaderSet();
  EXPECT_GT(Send(esc::kPjlHeaderSet, set.data(), set.size()), 0);
  const Bytes identity(esc::kDestinationBlockSize, 0);
  EXPECT_GT(Send(esc::kDestinationBlock, identity.data(), identity.size()), 0);
  const char blob[] = "stored job";
  EXPECT_GT(Send(esc::kSetBlobA, blob, sizeof blob), 0);
  EXPECT_GT(Send(esc::kSetBlobB, blob, sizeof blob), 0);
  EXPECT_GT(SendValue(esc::kStoredJobValue, std::uint64_t{77}), 0);
  EXPECT_GT(Send(esc::kSetBlobC, blob, sizeof blob), 0);
  EXPECT_GT(SendValue(esc::kSettingsBatch, esc::kBatchClose), 0);

  DriverPdev* pdev = Pdev(dc_);
  ASSERT_NE(pdev, nullptr);
  EXPECT_EQ(u"From the UI", std::u16string(reinterpret_cast<const char16_t*>(pdev->jobSettings.documentName)));
  EXPECT_EQ(sizeof blob, pdev->blobBSize);
  EXPECT_EQ(1, pdev->jobSettings.annotatePerSheet);
  EXPECT_EQ(1, pdev->jobSettings.annotationValuesSet);

  // A page: its margins at the start; at its end the overlays due are asked
  // for and drawn in their brackets, placed by offsets.
  ASSERT_GT(StartPage(dc_), 0);
  const std::uint16_t margins[5] = {256, 46, 46, 46, 46};
  EXPECT_GT(Send(esc::kPageMargins, margins, sizeof margins), 0);
  const std::int32_t origin[2] = {0, 0};
  EXPECT_GT(Send(esc::kOverlayOffset, origin, sizeof origin), 0);  // the page starts for the overlay
  esc::AnnotationPlacement placement{};
  const std::uint32_t pageEnd = 0;
  EXPECT_GT(Send(esc::kAnnotationPlacement, &pageEnd, sizeof pageEnd, &placement, sizeof placement), 0);
  EXPECT_EQ(1u, placement.sheetWatermark);
  EXPECT_EQ(1u, placement.annotations);
  EXPECT_GT(placement.paperArea[2], placement.paperArea[0]);
  EXPECT_GT(SendValue(esc::kAnnotationBracket, esc::kBracketOpen), 0);
  EXPECT_GT(Send(esc::kOverlayOffset, origin, sizeof origin), 0);
  EXPECT_GT(SendValue(esc::kAnnotationBracket, std::uint32_t{0}), 0);
  EXPECT_GT(SendValue(esc::kOverlayBracket, std::uint32_t{1}), 0);
  Bytes annotation(esc::kAnnotationRecordSize);
  EXPECT_GT(Send(esc::kGetAnnotationRecord, nullptr, 0, annotation.data(), annotation.size()), 0);
  EXPECT_EQ(u"alice", std::u16string(reinterpret_cast<const char16_t*>(annotation.data() + 16)));
  std::uint16_t sheetNo = 0;
  EXPECT_GT(Send(esc::kAnnotationSheetNo, nullptr, 0, &sheetNo, sizeof sheetNo), 0);
  std::uint32_t jobId = 0;
  EXPECT_GT(Send(esc::kJobId, nullptr, 0, &jobId, sizeof jobId), 0);
  EXPECT_EQ(static_cast<std::uint32_t>(job), jobId);
  EXPECT_GT(SendValue(esc::kOverlayBracket, std::uint32_t{0}), 0);
  ASSERT_GT(EndPage(dc_), 0);

  // The document end asks once more.
  EXPECT_GT(Send(esc::kAnnotationPlacement, nullptr, 0, &placement, sizeof placement), 0);
  ASSERT_GT(EndDoc(dc_), 0);

  const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(static_cast<DWORD>(job));
  const std::string header = kHeader;
  ASSERT_GE(bytes.size(), header.size());
  EXPECT_EQ(header, std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header.size())));
  const tarnpxl::Job decoded = DecodeSpoolJob(job);
  EXPECT_EQ(3u, decoded.pjlHeader.size());
  int pages = 0;
  for (const tarnpxl::Operator& op : decoded.operators) pages += op.name == "BeginPage" ? 1 : 0;
  EXPECT_EQ(1, pages);
}

}  // namespace
