// The document events through DrvDocumentEvent, with the graphics driver
// played by a recording receiver.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "tarncore/fid.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnui/doc_events.h"
#include "tarncore/messages.h"
#include "tarndevmode/device_blocks.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/winreg.h"
#include "tarnui/margins.h"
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
  // A DcDevmode is merged again at a reset, as any DEVMODE: a new one is
  // handed out with what it holds, a source the model does not list (3)
  // replaced by the model's choice.
  const short source = dc->dmDefaultSource;
  dc->dmDefaultSource = 3;
  DEVMODEW* again = nullptr;
  EXPECT_EQ(Event(tarnui::kEventResetDcPre, &dc, &again), 1);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(evt_IsDcDevmode(again));
  EXPECT_EQ(again->dmCopies, 3);
  EXPECT_EQ(again->dmDefaultSource, source);
  GlobalFree(again);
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
  // A form number the spooler does not have is no model paper.
  reinterpret_cast<DEVMODEW*>(settings_.data())->dmPaperSize = 30000;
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

// A model paper carries its own margins: the printer's list holds them in
// stored order (top, bottom, left, right); the record sends left, right,
// top, bottom.
TEST_F(DocEventTest, StartPageAndTheDcDevmodeCarryTheMarginsOfAModelPaper) {
  ASSERT_NO_FATAL_FAILURE(OpenDc());
  auto* devmode = reinterpret_cast<DEVMODEW*>(settings_.data());
  WORD code = 0;
  ASSERT_EQ(cfg_FindModelPaperForForm(printer_, static_cast<DWORD>(devmode->dmPaperSize), &code), 1);
  auto* list = mrg_LoadMarginList(printer_);
  if (!list) list = static_cast<tarnui::PaperMarginList*>(GlobalAlloc(GPTR, sizeof(tarnui::PaperMarginList)));
  ASSERT_NE(list, nullptr);
  const LONG stored[4] = {50, 60, 70, 80};
  ASSERT_EQ(mrg_PutMarginsInList(printer_, list, code, stored), 1);
  ASSERT_EQ(mrg_SaveMarginList(printer_, list), 1);
  mrg_FreeMarginList(list);
  ASSERT_EQ(fid_SetValueTypedV(settings_.data(), nullptr, tarnui::kFidMarginStore, tarndm::kTypeByte, 0),
            tarndm::kDmaOk);

  ASSERT_EQ(Event(tarnui::kEventStartPage, nullptr), 1);
  ASSERT_EQ(Codes(), (std::vector<std::uint32_t>{esc::kGetSettings, esc::kPageMargins}));
  std::uint16_t record[5] = {};
  std::memcpy(record, receiver_.sent[1].in.data(), sizeof record);
  EXPECT_EQ(std::vector<std::uint16_t>(record, record + 5), (std::vector<std::uint16_t>{code, 70, 80, 50, 60}));

  // The DcDevmode's record, only when the settings ask for it.
  DocEventRecord* r = evt_FindDocRecord(printer_);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(pd_LoadPrinterData(printer_, r->printerData, r->context), 1);
  for (const std::uint32_t wanted : {0u, 1u}) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    ASSERT_EQ(fid_GetValue(tarncore::fid::kCustomMargins, settings_.data(), r->printerData, &type, &size, &holder),
              tarndm::kDmaOk);
    ASSERT_EQ(fid_SetValueTypedV(settings_.data(), r->printerData, tarncore::fid::kCustomMargins, type, wanted),
              tarndm::kDmaOk);
    tarndm::DevmodeMarginRecord margin{};
    EXPECT_EQ(evt_FillMarginRecord(printer_, settings_.data(), r->printerData, &margin), wanted ? 1 : 0);
    const tarndm::DevmodeMarginRecord expected =
        wanted ? tarndm::DevmodeMarginRecord{static_cast<std::uint16_t>(devmode->dmPaperSize), code, {70, 80, 50, 60}}
               : tarndm::DevmodeMarginRecord{};
    EXPECT_EQ(std::memcmp(&margin, &expected, sizeof margin), 0) << wanted;
  }
}

// The document's own device settings file is read only when it is one of
// the driver's temporary files; a file elsewhere or a pipe leaves the
// device part to the printer's store.
TEST_F(DocEventTest, StartDocReadsTheDocumentsDeviceFileOnlyFromTheTemporaryFolder) {
  ASSERT_NO_FATAL_FAILURE(OpenDc());
  constexpr std::size_t kMarkAt = tarndm::kDevicePartSize - 1;
  std::vector<std::uint8_t> devicePart(settings_.begin() + tarndm::kDocumentPartSize, settings_.end());
  const std::uint8_t usual = devicePart[kMarkAt];
  devicePart[kMarkAt] = static_cast<std::uint8_t>(usual ^ 0x5A);
  WCHAR temp[MAX_PATH + 1] = {};
  ASSERT_EQ(utl_MakeTempFileName(temp, nullptr), 1);
  ASSERT_EQ(pd_WriteDocPropFile(temp, nullptr, 0, devicePart.data(), tarndm::kDevicePartSize, nullptr, 0), 1);
  std::string tempHost, outsideHost;
  ASSERT_TRUE(tarn_MapPath(std::u16string(temp), tempHost));
  const std::u16string outside = u"C:\\Users\\Public\\QVP1.tmp";
  ASSERT_TRUE(tarn_MapPath(outside, outsideHost));
  std::filesystem::create_directories(std::filesystem::path(outsideHost).parent_path());
  std::filesystem::copy_file(tempHost, outsideHost);

  struct Case {
    std::u16string path;
    bool read;
  } const cases[] = {
      {temp, true},
      {outside, false},
      {u"\\\\.\\pipe\\" + std::u16string(temp), false},
      {u"", false},
  };
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Device file";
  DOCINFOW* docPointer = &doc;
  for (const Case& c : cases) {
    const char16_t* path = c.path.c_str();
    ASSERT_EQ(fid_SetValue(tarncore::fid::kDocPropFile, settings_.data(), nullptr, tarndm::kTypeString,
                           static_cast<std::int32_t>((c.path.size() + 1) * 2), &path),
              tarndm::kDmaOk);
    receiver_.sent.clear();
    ASSERT_EQ(Event(tarnui::kEventStartDocPre, &docPointer), 1);
    const Sent* back = nullptr;
    for (const Sent& s : receiver_.sent)
      if (s.code == esc::kSetSettings) back = &s;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->in[tarndm::kDocumentPartSize + kMarkAt] != usual, c.read) << tarn_ToUtf8(c.path);
  }
}

// The graphics driver's stored-job block is kept with the job; when the
// device part brings none of its own, the driver's block stands for it.
TEST_F(DocEventTest, StartDocKeepsTheDriversStoredJobBlock) {
  ASSERT_NO_FATAL_FAILURE(OpenDc());
  receiver_.storedJob = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Stored";
  DOCINFOW* docPointer = &doc;
  ASSERT_EQ(Event(tarnui::kEventStartDocPre, &docPointer), 1);
  DocEventRecord* r = evt_FindDocRecord(printer_);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->driverStoredJobBytes, 9u);
  ASSERT_EQ(r->storedJobBytes, 9u);
  EXPECT_EQ(std::vector<std::uint8_t>(r->storedJob, r->storedJob + 9), receiver_.storedJob);
  EXPECT_NE(r->storedJob, r->driverStoredJob);
  // The next job starts without them.
  receiver_.storedJob.clear();
  ASSERT_EQ(Event(tarnui::kEventStartDocPre, &docPointer), 1);
  EXPECT_EQ(r->driverStoredJob, nullptr);
  EXPECT_EQ(r->storedJobBytes, 0u);
}

// The shared-queue warning: shown only for a shared network printer whose
// job asks for it; Cancel ends the job, OK goes on and passes the accepted
// warning on (0x502B), which nothing else sends.
TEST_F(DocEventTest, TheSharedQueueWarningIsPassedOnOnlyWhenAccepted) {
  ASSERT_NO_FATAL_FAILURE(OpenDc());
  {
    HKEY key = nullptr;
    const std::u16string path = std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + Name();
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    const DWORD attributes = PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_NETWORK;
    ASSERT_EQ(RegSetValueExW(key, u"Attributes", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&attributes),
                             sizeof attributes),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  ASSERT_EQ(fid_GetValue(tarncore::fid::kPrintFileJob, settings_.data(), nullptr, &type, &size, &holder),
            tarndm::kDmaOk);
  ASSERT_EQ(fid_SetValueTypedV(settings_.data(), nullptr, tarncore::fid::kPrintFileJob, type, 1), tarndm::kDmaOk);
  receiver_.jobStartState = 1;
  tarn::testing::MessageBoxRecorder boxes;
  DOCINFOW doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = u"Shared";
  DOCINFOW* docPointer = &doc;
  DWORD jobId = 3;
  auto skipSent = [&] {
    int n = 0;
    for (const Sent& s : receiver_.sent)
      if (s.code == esc::kSkipFormFileWrite) {
        EXPECT_EQ(s.in, (std::vector<std::uint8_t>{1, 0, 0, 0}));
        ++n;
      }
    return n;
  };

  tarnplat::PushMessageBoxAnswers({IDCANCEL});
  ASSERT_EQ(Event(tarnui::kEventStartDocPre, &docPointer), 1);
  receiver_.sent.clear();
  EXPECT_EQ(Event(tarnui::kEventStartDocPost, &jobId), -1);
  EXPECT_EQ(skipSent(), 0);
  EXPECT_EQ(Codes(), (std::vector<std::uint32_t>{esc::kJobStartState}));
  // A reset after the cancelled job still passes nothing on.
  DEVMODEW* none = nullptr;
  receiver_.sent.clear();
  Event(tarnui::kEventResetDcPost, &none);
  EXPECT_EQ(skipSent(), 0);

  tarnplat::PushMessageBoxAnswers({IDOK});
  ASSERT_EQ(Event(tarnui::kEventStartDocPre, &docPointer), 1);
  receiver_.sent.clear();
  EXPECT_EQ(Event(tarnui::kEventStartDocPost, &jobId), 1);
  EXPECT_EQ(skipSent(), 1);

  const auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FALSE(log[0].text.empty());
  EXPECT_EQ(log[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
  EXPECT_EQ(log[0].caption, std::u16string(Name()).substr(0, 31));

  // A printer of this computer shows nothing.
  receiver_.jobStartState = 0;
  ASSERT_EQ(Event(tarnui::kEventStartDocPre, &docPointer), 1);
  EXPECT_EQ(Event(tarnui::kEventStartDocPost, &jobId), 1);
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 2u);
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
