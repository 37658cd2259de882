// The document events through DrvDocumentEvent, with the graphics driver
// played by a recording receiver.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "tarncore/fid.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnui/doc_events.h"
#include "tarnui/plugin.h"
#include "escape_recorder.h"
#include "plugin_fixture.h"

namespace {

namespace esc = tarndraw::esc;
using uiplugintest::Receiver;
using uiplugintest::Sent;

class DocEventTest : public uiplugintest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    settings_.assign(tarndm::kDriverDevmodeSize, 0);
    uiplugintest::g_receiver = &receiver_;
    evt_SetEscapeFunction(uiplugintest::Record);
  }
  void TearDown() override {
    DrvDocumentEvent(printer_, Dc(), tarnui::kEventDeleteDc, 0, nullptr, 0, nullptr);
    evt_SetEscapeFunction(nullptr);
    uiplugintest::g_receiver = nullptr;
    SamplePrinterTest::TearDown();
  }
  HDC Dc() const { return reinterpret_cast<HDC>(0x4321); }
  int Event(int event, void* in, void* out = nullptr) {
    return DrvDocumentEvent(printer_, Dc(), event, sizeof(void*), in, sizeof(void*), out);
  }
  // CREATEDCPRE with `app`: the DcDevmode handed out (null when none).
  DEVMODEW* CreateDc(DEVMODEW* app, int* result) {
    DEVMODEW* out = nullptr;
    *result = Event(tarnui::kEventCreateDcPre, &app, &out);
    return out;
  }
  // CREATEDCPRE/POST with the printer's settings, which the receiver then
  // answers 0x5002 with.
  void OpenDc() {
    int result = 0;
    DEVMODEW* dc = CreateDc(nullptr, &result);
    ASSERT_EQ(result, 1);
    std::memcpy(settings_.data(), dc, settings_.size());
    receiver_.settings = settings_.data();
    Event(tarnui::kEventCreateDcPost, &dc);
  }
  std::vector<std::uint32_t> Codes() const {
    std::vector<std::uint32_t> codes;
    for (const Sent& s : receiver_.sent) codes.push_back(s.code);
    return codes;
  }

  Receiver receiver_;
  std::vector<std::uint8_t> settings_;
};

TEST_F(DocEventTest, CreateDcHandsOutADcDevmodeAndLeavesTheApplicationsAlone) {
  DEVMODEW app{};
  app.dmSize = 220;
  app.dmFields = DM_COPIES;
  app.dmCopies = 3;
  const DEVMODEW before = app;
  int result = 0;
  DEVMODEW* dc = CreateDc(&app, &result);
  ASSERT_EQ(result, 1);
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(evt_IsDcDevmode(dc));
  EXPECT_EQ(dc->dmCopies, 3);
  EXPECT_EQ(std::memcmp(&app, &before, sizeof app), 0);
  // A DcDevmode passes a reset unchanged: result 1, nothing handed out.
  DEVMODEW* again = nullptr;
  EXPECT_EQ(Event(tarnui::kEventResetDcPre, &dc, &again), 1);
  EXPECT_EQ(again, nullptr);
  // GDI hands the DEVMODE back after the DC is made; it is freed there.
  EXPECT_EQ(Event(tarnui::kEventCreateDcPost, &dc), 1);
  DEVMODEW* none = nullptr;
  EXPECT_EQ(Event(tarnui::kEventCreateDcPost, &none), 1);
}

TEST_F(DocEventTest, RecordsLiveFromCreateToDelete) {
  EXPECT_EQ(evt_FindDocRecord(printer_), nullptr);
  int result = 0;
  DEVMODEW* dc = CreateDc(nullptr, &result);
  ASSERT_EQ(result, 1);
  Event(tarnui::kEventCreateDcPost, &dc);
  DocEventRecord* record = evt_FindDocRecord(printer_);
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->context, nullptr);
  EXPECT_EQ(Event(tarnui::kEventDeleteDc, nullptr), 1);
  EXPECT_EQ(evt_FindDocRecord(printer_), nullptr);
  // A handle without record: still 1.
  EXPECT_EQ(Event(tarnui::kEventDeleteDc, nullptr), 1);
}

TEST_F(DocEventTest, UnknownEventsAndMissingArguments) {
  EXPECT_EQ(DrvDocumentEvent(nullptr, Dc(), tarnui::kEventStartPage, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(Event(99, nullptr), 0);
  // Without a record the page and document events fail.
  EXPECT_EQ(Event(tarnui::kEventStartPage, nullptr), -1);
  EXPECT_EQ(Event(tarnui::kEventStartDocPost, nullptr), -1);
  EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, tarnui::kEventEndPage, 0, nullptr, 0, nullptr), -1);
  EXPECT_TRUE(receiver_.sent.empty());
}

TEST_F(DocEventTest, StartDocReadsTheJobAndStartDocPostHandsItOver) {
  ASSERT_NO_FATAL_FAILURE(OpenDc());

  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Quarterly report";
  DOCINFOW* docPointer = &doc;
  ASSERT_EQ(Event(tarnui::kEventStartDocPre, &docPointer), 1);
  const std::vector<std::uint32_t> pre = {esc::kStartDocPre, esc::kGetSettings, esc::kGetExtState,
                                          esc::kGetBlobB,    esc::kFaxModel,    esc::kSetSettings};
  EXPECT_EQ(Codes(), pre);
  EXPECT_EQ(receiver_.sent[0].in, (std::vector<std::uint8_t>{1, 0, 0, 0}));

  receiver_.sent.clear();
  DWORD jobId = 7;
  ASSERT_EQ(Event(tarnui::kEventStartDocPost, &jobId), 1);
  ASSERT_GE(receiver_.sent.size(), 3u);
  EXPECT_EQ(receiver_.sent[0].code, esc::kJobStartState);
  const Sent* name = nullptr;
  for (const Sent& s : receiver_.sent)
    if (s.code == esc::kDocumentName) name = &s;
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(name->in.data())), u"Quarterly report");
  EXPECT_EQ(receiver_.sent.back().code, esc::kSettingsBatch);
}

TEST_F(DocEventTest, StartPageSendsDefaultMarginsForAPaperOfNoModel) {
  ASSERT_NO_FATAL_FAILURE(OpenDc());
  ASSERT_EQ(Event(tarnui::kEventStartPage, nullptr), 1);
  ASSERT_EQ(Codes(), (std::vector<std::uint32_t>{esc::kGetSettings, esc::kPageMargins}));
  std::uint16_t record[5] = {};
  ASSERT_EQ(receiver_.sent[1].in.size(), sizeof record);
  std::memcpy(record, receiver_.sent[1].in.data(), sizeof record);
  EXPECT_EQ(record[0], 256);
  for (int i = 1; i < 5; ++i) EXPECT_EQ(record[i], 46) << i;
  // Without the settings the page does not start.
  receiver_.settings = nullptr;
  EXPECT_EQ(Event(tarnui::kEventStartPage, nullptr), -1);
}

TEST_F(DocEventTest, OverlaysAskWhatIsDueAndReadTheSettingsOnlyThen) {
  ASSERT_NO_FATAL_FAILURE(OpenDc());
  struct Case {
    int event;
    std::uint32_t sheet, page, annotations;
    std::vector<std::uint32_t> codes;
  } const cases[] = {
      {tarnui::kEventEndPage, 0, 0, 0, {esc::kAnnotationPlacement}},
      {tarnui::kEventEndDocPre, 0, 0, 0, {esc::kAnnotationPlacement}},
      {tarnui::kEventEndPage, 0, 1, 0, {esc::kAnnotationPlacement, esc::kGetSettings}},
      {tarnui::kEventEndDocPre, 1, 0, 1, {esc::kAnnotationPlacement, esc::kGetSettings}},
  };
  for (const Case& c : cases) {
    receiver_.sent.clear();
    receiver_.placement = {};
    receiver_.placement.sheetWatermark = c.sheet;
    receiver_.placement.pageWatermark = c.page;
    receiver_.placement.annotations = c.annotations;
    EXPECT_EQ(Event(c.event, nullptr), 1) << c.event;
    std::vector<std::uint32_t> asked;
    for (const Sent& s : receiver_.sent) asked.push_back(s.code);
    // The drawing itself sends its own brackets after these.
    ASSERT_GE(asked.size(), c.codes.size());
    asked.resize(c.codes.size());
    EXPECT_EQ(asked, c.codes) << c.event;
    // 0x5001 asks with the moment: 0 at a page end, 1 at the document end.
    const std::uint32_t when = c.event == tarnui::kEventEndDocPre ? 1 : 0;
    EXPECT_EQ(receiver_.sent[0].in, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(when), 0, 0, 0}));
  }
}

}  // namespace
