// The DC's DEVMODE, the print-time adjustments of the job settings and the
// hand-over of a job's settings to the graphics driver, against a recording
// receiver that answers as the graphics driver does.

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/winspool.h"
#include "tarndraw/setting_ids.h"
#include "tarnui/doc_events.h"
#include "escape_recorder.h"
#include "plugin_fixture.h"

namespace {

namespace esc = tarndraw::esc;
using uiplugintest::g_receiver;
using uiplugintest::Receiver;
using uiplugintest::Sent;

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

class EscapeSenderTest : public uiplugintest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    // The header builder loads the job-attribute library from the module
    // directory.
    std::u16string modules = u"Z:";
    for (char c : std::string(TARN_MODULE_DIR)) modules.push_back(c == '/' ? u'\\' : static_cast<char16_t>(c));
    tarncore::testing::SetModuleDirectory((modules + u"\\").c_str());
    record_ = std::make_unique<DocEventRecord>();
    record_->printer = printer_;
    record_->context = ddd_OpenContext(printer_);
    ASSERT_NE(record_->context, nullptr);
    ASSERT_TRUE(pd_LoadPrinterData(printer_, record_->printerData, record_->context));
    dc_ = std::make_unique<tarnui::DcDevmode>();
    ASSERT_EQ(evt_BuildDcDevmode(printer_, record_->context, record_->printerData, nullptr, dc_.get()), 1);
    std::memcpy(record_->settings, dc_->settings, sizeof record_->settings);
    record_->startDoc = 1;
    g_receiver = &receiver_;
    receiver_.settings = record_->settings;
    evt_SetEscapeFunction(uiplugintest::Record);
  }
  void TearDown() override {
    evt_SetEscapeFunction(nullptr);
    tarncore::testing::SetModuleDirectory(nullptr);
    g_receiver = nullptr;
    if (record_) {
      evt_FreeDocJobData(record_.get());
      if (record_->context) ddd_CloseContext(record_->context);
    }
    SamplePrinterTest::TearDown();
  }
  void Set(std::uint16_t id, std::uint32_t value) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    ASSERT_EQ(fid_GetValue(id, record_->settings, record_->printerData, &type, &size, &holder), tarndm::kDmaOk) << id;
    ASSERT_EQ(fid_SetValueTypedV(record_->settings, record_->printerData, id, type, value), tarndm::kDmaOk) << id;
  }
  std::uint32_t Get(std::uint16_t id) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    EXPECT_EQ(fid_GetValue(id, record_->settings, record_->printerData, &type, &size, &holder), tarndm::kDmaOk) << id;
    return fid_ValueToDword(type, &holder);
  }
  std::vector<std::uint32_t> Codes() const {
    std::vector<std::uint32_t> codes;
    for (const Sent& s : receiver_.sent) codes.push_back(s.code);
    return codes;
  }
  const Sent* Find(std::uint32_t code) const {
    for (const Sent& s : receiver_.sent)
      if (s.code == code) return &s;
    return nullptr;
  }
  HDC Dc() const { return reinterpret_cast<HDC>(0x1234); }

  Receiver receiver_;
  std::unique_ptr<DocEventRecord> record_;
  std::unique_ptr<tarnui::DcDevmode> dc_;
};

TEST_F(EscapeSenderTest, DcDevmodeCarriesItsMarkerAndSizes) {
  const auto* pub = reinterpret_cast<const DEVMODEW*>(dc_.get());
  EXPECT_EQ(pub->dmSize + pub->dmDriverExtra, tarndm::kDcDevmodeSize);
  EXPECT_EQ(dc_->marker, tarndm::kDcDevmodeMarker);
  EXPECT_EQ(dc_->reserved, 0);
  EXPECT_TRUE(evt_IsDcDevmode(pub));
  // Sizes alone do not make a DcDevmode, nor the marker with other sizes.
  auto copy = std::make_unique<tarnui::DcDevmode>(*dc_);
  copy->marker = 0;
  EXPECT_FALSE(evt_IsDcDevmode(reinterpret_cast<const DEVMODEW*>(copy.get())));
  copy->marker = tarndm::kDcDevmodeMarker;
  reinterpret_cast<DEVMODEW*>(copy.get())->dmDriverExtra = static_cast<WORD>(tarndm::kDriverExtraSize);
  EXPECT_FALSE(evt_IsDcDevmode(reinterpret_cast<const DEVMODEW*>(copy.get())));
  EXPECT_FALSE(evt_IsDcDevmode(nullptr));
}

TEST_F(EscapeSenderTest, ApplicationMonochromeRequest) {
  Set(tarncore::fid::kColourMode, 0);  // the driver prints in colour
  struct Case {
    bool windows8;
    WORD dmSize;
    DWORD fields;
    short colour;
    std::uint32_t colourMode;
  } const cases[] = {
      {true, 212, DM_COLOR, 1, 1},   // a current application asks for monochrome
      {true, 188, DM_COLOR, 1, 0},   // too short to carry dmColor
      {true, 212, 0, 1, 0},          // dmColor not valid
      {true, 212, DM_COLOR, 2, 0},   // colour asked
      {false, 212, DM_COLOR, 1, 0},  // before Windows 8 the driver's mode stays
  };
  const std::uint32_t before = Get(tarncore::fid::kColourMode);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> settings(record_->settings, record_->settings + sizeof record_->settings);
    DEVMODEW app{};
    app.dmSize = c.dmSize;
    app.dmFields = c.fields;
    app.dmColor = c.colour;
    EXPECT_EQ(evt_ApplyAppColorRequestOn(c.windows8, &app, settings.data()), 1);
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    ASSERT_EQ(fid_GetValue(tarncore::fid::kColourMode, settings.data(), record_->printerData, &type, &size, &holder),
              tarndm::kDmaOk);
    EXPECT_EQ(fid_ValueToDword(type, &holder), c.colourMode ? 1u : before) << c.dmSize << " " << c.windows8;
    EXPECT_EQ(app.dmSize, c.dmSize);  // the application's DEVMODE stays as it was
  }
}

TEST_F(EscapeSenderTest, NormaliseClearsAccountingForExcludedJobs) {
  // Without accounting nothing changes.
  Set(tarncore::fid::kAccountMode, 0);
  Set(tarncore::fid::kPrintFileJob, 1);
  EXPECT_EQ(evt_NormaliseJobSettings(record_->context, record_->settings, record_->printerData), 1);
  EXPECT_EQ(Get(tarncore::fid::kPrintFileJob), 1u);
  // A shared-queue job cannot be accounted.
  Set(tarncore::fid::kAccountMode, 1);
  EXPECT_EQ(evt_NormaliseJobSettings(record_->context, record_->settings, record_->printerData), 1);
  EXPECT_EQ(Get(tarncore::fid::kAccountMode), 0u);
  // An accounted job keeps its mode.
  Set(tarncore::fid::kPrintFileJob, 0);
  Set(tarncore::fid::kAccountMode, 1);
  EXPECT_EQ(evt_NormaliseJobSettings(record_->context, record_->settings, record_->printerData), 1);
  EXPECT_EQ(Get(tarncore::fid::kAccountMode), 1u);
}

TEST_F(EscapeSenderTest, BatchOrderAndSizes) {
  ASSERT_EQ(Get(tarncore::fid::kAccountMode), 0u);
  EXPECT_EQ(evt_SendJobSettingsFor(record_.get(), Dc()), 1);
  const std::vector<std::uint32_t> order = {
      esc::kGetSettings,   esc::kSettingsBatch,       esc::kPaperRegion, esc::kDocumentName,
      esc::kSetSettings,   esc::kSetPrinterData,      esc::kSetAnnotationRecord,
      esc::kSetExtState,   esc::kDestinationBlock,    esc::kSettingsBatch};
  EXPECT_EQ(Codes(), order);
  const std::uint32_t sizes[] = {0,   esc::kU16Size,        esc::kPaperRegionSize, 522,
                                 esc::kSettingsSize, esc::kPrinterDataSize, esc::kAnnotationRecordSize,
                                 esc::kExtStateImageSize, esc::kDestinationBlockSize, esc::kU16Size};
  for (std::size_t i = 0; i < receiver_.sent.size() && i < std::size(sizes); ++i)
    EXPECT_EQ(receiver_.sent[i].size, sizes[i]) << i;
  // The batch opens with 0 and closes with 1; the region is 1 or 2.
  EXPECT_EQ(receiver_.sent[1].in, (std::vector<std::uint8_t>{0, 0}));
  EXPECT_EQ(receiver_.sent.back().in, (std::vector<std::uint8_t>{1, 0}));
  EXPECT_TRUE(receiver_.sent[2].in[0] == 1 || receiver_.sent[2].in[0] == 2);
  // Without accounting there is no header set.
  EXPECT_EQ(Find(esc::kPjlHeaderSet), nullptr);
  EXPECT_EQ(Find(esc::kSkipFormFileWrite), nullptr);
}

TEST_F(EscapeSenderTest, SharedQueueMessageOnlyAfterAcceptedWarning) {
  record_->warningShown = 1;
  EXPECT_EQ(evt_SendJobSettingsFor(record_.get(), Dc()), 1);
  const auto codes = Codes();
  const auto at = std::find(codes.begin(), codes.end(), esc::kSkipFormFileWrite);
  ASSERT_NE(at, codes.end());
  EXPECT_EQ(*(at - 1), esc::kSetExtState);
  EXPECT_EQ(U32(receiver_.sent[at - codes.begin()].in, 0), 1u);
}

TEST_F(EscapeSenderTest, WithoutModelContextNoRegionButTheBatchCloses) {
  ddd_CloseContext(record_->context);
  record_->context = nullptr;
  EXPECT_EQ(evt_SendJobSettingsFor(record_.get(), Dc()), -1);
  EXPECT_EQ(Find(esc::kPaperRegion), nullptr);
  ASSERT_FALSE(receiver_.sent.empty());
  EXPECT_EQ(receiver_.sent.back().code, esc::kSettingsBatch);
  EXPECT_EQ(receiver_.sent.back().in, (std::vector<std::uint8_t>{1, 0}));
}

TEST_F(EscapeSenderTest, NothingBeforeStartDocAndMinusOneWithoutRecord) {
  record_->startDoc = 0;
  EXPECT_EQ(evt_SendJobSettingsFor(record_.get(), Dc()), 1);
  EXPECT_TRUE(receiver_.sent.empty());
  EXPECT_EQ(evt_SendJobSettingsFor(nullptr, Dc()), -1);
}

TEST_F(EscapeSenderTest, HeaderSetSizes) {
  const int b = pjl_HeaderBufferSize(record_->context);
  ASSERT_GT(b, 0);
  struct Case {
    std::uint32_t recipientMode;
    std::uint32_t oneJob;
    std::uint32_t recipients;
    std::uint32_t cover;
    std::uint32_t n;
  } const cases[] = {
      {0, 0, 0, 0, 1},  // an ordinary job: one header
      {1, 0, 3, 1, 3},  // sent per recipient, each with a cover: one header each
      {1, 0, 3, 0, 1},  // without a cover: one job naming all recipients
      {1, 1, 3, 1, 1},  // one common job naming all recipients
  };
  for (const Case& c : cases) {
    receiver_.sent.clear();
    receiver_.recipientMode = c.recipientMode;
    Set(tarncore::fid::kAccountMode, 1);
    Set(tarncore::fid::kFaxCommonRecipient, c.oneJob);
    Set(tarncore::fid::kFaxRecipientCount, c.recipients);
    Set(tarndraw::fid::kFaxCoverSheet, c.cover);
    Set(tarndraw::fid::kFaxCoverOnly, 0);
    record_->recipientMode = c.recipientMode;
    EXPECT_EQ(evt_SendJobSettingsFor(record_.get(), Dc()), 1) << c.n;
    const Sent* set = Find(esc::kPjlHeaderSet);
    ASSERT_NE(set, nullptr) << c.n;
    const std::uint32_t ub = static_cast<std::uint32_t>(b);
    EXPECT_EQ(set->size, (ub + 12) * c.n + 24);
    EXPECT_EQ(U32(set->in, 0), c.n);
    EXPECT_EQ(U32(set->in, 4), ub);
    EXPECT_EQ(U32(set->in, 8), 24u);
    EXPECT_EQ(U32(set->in, 12), 24 + c.n * ub);
    EXPECT_EQ(U32(set->in, 16), 24 + c.n * ub + 4 * c.n);
    EXPECT_EQ(U32(set->in, 20), 24 + c.n * ub + 8 * c.n);
    // Every header reads back through the checked reader the receiver uses.
    for (std::uint32_t i = 0; i < c.n; ++i) {
      PjlHeaderView view;
      ASSERT_TRUE(pjl_HeaderSetEntry(set->in.data(), set->in.size(), i, &view)) << i;
      EXPECT_GT(view.length, 0u);
      EXPECT_EQ(std::string(view.text, 5), "\x1b%-12");
    }
    // The fax list goes along only when the job is sent per recipient.
    EXPECT_EQ(Find(esc::kFaxSendList) != nullptr, c.recipientMode != 0);
  }
}

TEST_F(EscapeSenderTest, CurrentJobFromTheDriversJobId) {
  std::u16string name = u"current job";
  DOC_INFO_1W doc{name.data(), nullptr, nullptr};
  const DWORD job = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
  ASSERT_NE(job, 0u);
  receiver_.jobId = job;
  auto* info = static_cast<JOB_INFO_1W*>(evt_GetCurrentJob(printer_, Dc(), 1));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->JobId, job);
  EXPECT_EQ(std::u16string(info->pDocument), name);
  GlobalFree(info);
  // No job id, or one the spooler does not know: no job.
  receiver_.jobId = 0;
  EXPECT_EQ(evt_GetCurrentJob(printer_, Dc(), 1), nullptr);
  receiver_.jobId = job + 1000;
  EXPECT_EQ(evt_GetCurrentJob(printer_, Dc(), 1), nullptr);
  AbortPrinter(printer_);
}

TEST_F(EscapeSenderTest, MonitorRegistrationOnlyWhenAsked) {
  // Accounting alone, or with the monitor asked but no monitor installed:
  // nothing registered, no ids kept, the job goes on.
  Set(tarncore::fid::kAccountMode, 1);
  EXPECT_EQ(evt_RegisterMonitorJobs(record_.get()), 1);
  EXPECT_EQ(record_->monitorJobs, nullptr);
  EXPECT_EQ(evt_RegisterMonitorJobs(nullptr), -1);
}

// One header (and monitor job) per recipient exactly when the graphics
// driver sends a job per recipient: two or more recipients, no common job,
// a cover sheet, not the cover alone.
TEST_F(EscapeSenderTest, JobCountFollowsTheRecipientRule) {
  struct Case {
    std::uint32_t recipientMode, oneJob, recipients, cover, coverOnly, count;
  } const cases[] = {
      {0, 0, 5, 1, 0, 1}, {1, 0, 3, 1, 0, 3}, {1, 0, 2, 1, 0, 2}, {1, 0, 3, 0, 0, 1},
      {1, 1, 3, 1, 0, 1}, {1, 0, 1, 1, 0, 1}, {1, 0, 3, 1, 1, 1},
  };
  for (const Case& c : cases) {
    Set(tarncore::fid::kFaxCommonRecipient, c.oneJob);
    Set(tarncore::fid::kFaxRecipientCount, c.recipients);
    Set(tarndraw::fid::kFaxCoverSheet, c.cover);
    Set(tarndraw::fid::kFaxCoverOnly, c.coverOnly);
    EXPECT_EQ(evt_JobCount(c.recipientMode, record_->settings, record_->printerData), c.count) << c.recipients;
  }
}

}  // namespace
