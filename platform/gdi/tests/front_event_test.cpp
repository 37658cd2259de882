// The front's document events to the printer's plug-in: their order around
// the driver's calls, the job id, a failing event failing its call, and the
// plug-in's escapes on its event's device context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fake_plugin.h"
#include "front_fixture.h"
#include "tarnplat/winddiui.h"

namespace {

class FrontEventTest : public gditest::FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    std::u16string file = driverFile_.substr(0, driverFile_.rfind(u'\\')) + u"\\fakeui.dll";
    plugin_ = LoadLibraryW(file.c_str());
    ASSERT_NE(plugin_, nullptr) << GetLastError();
    reset_ = reinterpret_cast<FakeUi_Reset_fn>(GetProcAddress(plugin_, "FakeUi_Reset"));
    events_ = reinterpret_cast<FakeUi_GetEvents_fn>(GetProcAddress(plugin_, "FakeUi_GetEvents"));
    escapeAnswer_ = reinterpret_cast<FakeUi_EscapeAnswer_fn>(GetProcAddress(plugin_, "FakeUi_EscapeAnswer"));
    drawAtEndDoc_ = reinterpret_cast<FakeUi_DrawAtEndDoc_fn>(GetProcAddress(plugin_, "FakeUi_DrawAtEndDoc"));
    drawResults_ = reinterpret_cast<FakeUi_DrawResults_fn>(GetProcAddress(plugin_, "FakeUi_DrawResults"));
    stockObject_ = reinterpret_cast<FakeUi_StockObject_fn>(GetProcAddress(plugin_, "FakeUi_StockObject"));
    ASSERT_TRUE(reset_ && events_ && escapeAnswer_ && drawAtEndDoc_ && drawResults_ && stockObject_);
    reset_(0, 1);
  }
  void TearDown() override {
    if (plugin_) FreeLibrary(plugin_);
    FrontTest::TearDown();
  }
  std::vector<FakePluginEvent> Events() {
    std::vector<FakePluginEvent> events(events_(nullptr, 0));
    events_(events.data(), static_cast<ULONG>(events.size()));
    return events;
  }
  std::vector<int> EventCodes() {
    std::vector<int> codes;
    for (const FakePluginEvent& e : Events()) codes.push_back(e.event);
    return codes;
  }

  HMODULE plugin_ = nullptr;
  FakeUi_Reset_fn reset_ = nullptr;
  FakeUi_GetEvents_fn events_ = nullptr;
  FakeUi_EscapeAnswer_fn escapeAnswer_ = nullptr;
  FakeUi_DrawAtEndDoc_fn drawAtEndDoc_ = nullptr;
  FakeUi_DrawResults_fn drawResults_ = nullptr;
  FakeUi_StockObject_fn stockObject_ = nullptr;
};

TEST_F(FrontEventTest, EventsOfADocument) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  const int job = StartDocument(dc, u"events");
  ASSERT_GT(job, 0);
  ASSERT_EQ(StartPage(dc), 1);
  ASSERT_EQ(EndPage(dc), 1);
  ASSERT_EQ(EndDoc(dc), 1);
  ASSERT_TRUE(DeleteDC(dc));
  const std::vector<int> expected = {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_STARTDOCPRE, DOCUMENTEVENT_STARTDOCPOST,
                                     DOCUMENTEVENT_STARTPAGE,   DOCUMENTEVENT_ENDPAGE,     DOCUMENTEVENT_ENDDOCPRE,
                                     DOCUMENTEVENT_DELETEDC};
  EXPECT_EQ(EventCodes(), expected);
  const auto events = Events();
  // One printer handle for the DC's life; the job id after StartDoc.
  for (const FakePluginEvent& e : events) EXPECT_EQ(e.printer, events[0].printer);
  EXPECT_NE(events[0].printer, nullptr);
  EXPECT_FALSE(events[0].withDc);  // the DC does not exist yet
  EXPECT_TRUE(events[1].withDc);
  EXPECT_EQ(events[2].value, static_cast<DWORD>(job));
  // The plug-in's copy of the platform reached the driver of the host's DC.
  EXPECT_EQ(escapeAnswer_(), static_cast<int>(kFakeEscapeAnswer + kFakePluginEscape));
}

TEST_F(FrontEventTest, AFailingEventFailsItsCall) {
  struct Case {
    int event;
    bool createFails, startDocFails, startPageFails;
  } const cases[] = {
      {DOCUMENTEVENT_CREATEDCPRE, true, false, false},
      {DOCUMENTEVENT_STARTDOCPRE, false, true, false},
      {DOCUMENTEVENT_STARTDOCPOST, false, true, false},
      {DOCUMENTEVENT_STARTPAGE, false, false, true},
  };
  for (const Case& c : cases) {
    reset_(c.event, 0);
    HDC dc = Open();
    EXPECT_EQ(dc == nullptr, c.createFails) << c.event;
    if (!dc) continue;
    const int job = StartDocument(dc, u"refused");
    EXPECT_EQ(job <= 0, c.startDocFails) << c.event;
    if (job > 0) {
      EXPECT_EQ(StartPage(dc) <= 0, c.startPageFails) << c.event;
      EXPECT_EQ(AbortDoc(dc), 1) << c.event;
    }
    EXPECT_TRUE(DeleteDC(dc));
    if (c.event == DOCUMENTEVENT_STARTDOCPOST) {
      // The started document was aborted: the driver ended it so.
      const auto ends = DriverCalls(INDEX_DrvEndDoc);
      ASSERT_FALSE(ends.empty());
      EXPECT_EQ(ends.back().value, static_cast<ULONG>(ED_ABORTDOC));
    }
  }
}

TEST_F(FrontEventTest, ThePlugInsCopyDrawsOnTheHostsDeviceContext) {
  // One front per process: the plug-in's copy of the platform knows the
  // host's device contexts and objects, and the host uses the plug-in's.
  EXPECT_EQ(stockObject_(BLACK_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(stockObject_(SYSTEM_FONT), GetStockObject(SYSTEM_FONT));
  TarnInstalledFont dejaVu{};
  const std::u16string family = u"DejaVu Sans", style = u"Book";
  std::copy(family.begin(), family.end(), dejaVu.family);
  std::copy(style.begin(), style.end(), dejaVu.style);
  std::strcpy(dejaVu.path, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  dejaVu.fontType = TRUETYPE_FONTTYPE;
  ASSERT_TRUE(tarn_SetInstalledFonts(&dejaVu, 1));
  reset_(0, 0);
  drawAtEndDoc_(1);
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  ASSERT_GT(StartDocument(dc, u"drawn by the plug-in"), 0);
  ASSERT_EQ(StartPage(dc), 1);
  ASSERT_EQ(EndPage(dc), 1);
  ASSERT_EQ(EndDoc(dc), 1);
  ASSERT_TRUE(DeleteDC(dc));
  tarn_SetInstalledFonts(nullptr, 0);

  std::vector<int> results(drawResults_(nullptr, 0));
  drawResults_(results.data(), static_cast<ULONG>(results.size()));
  ASSERT_EQ(results.size(), 14u);
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], 1) << "call " << i;
  // The plug-in's page reached the driver after the application's, with
  // its text and its frame; its own page calls raised no events.
  std::vector<ULONG> order;
  for (const FakeDriverCall& c : DriverCalls()) {
    if (c.index == INDEX_DrvStartPage || c.index == INDEX_DrvSendPage || c.index == INDEX_DrvTextOut ||
        c.index == INDEX_DrvStrokePath || c.index == INDEX_DrvEndDoc)
      order.push_back(c.index);
  }
  const std::vector<ULONG> expected = {INDEX_DrvStartPage, INDEX_DrvSendPage,   INDEX_DrvStartPage, INDEX_DrvTextOut,
                                       INDEX_DrvStrokePath, INDEX_DrvSendPage, INDEX_DrvEndDoc};
  EXPECT_EQ(order, expected);
  const std::vector<int> events = {DOCUMENTEVENT_CREATEDCPRE, DOCUMENTEVENT_STARTDOCPRE, DOCUMENTEVENT_STARTDOCPOST,
                                   DOCUMENTEVENT_STARTPAGE,   DOCUMENTEVENT_ENDPAGE,     DOCUMENTEVENT_ENDDOCPRE,
                                   DOCUMENTEVENT_DELETEDC};
  EXPECT_EQ(EventCodes(), events);
}

}  // namespace
