// The GDI front against a fake printer driver installed through the spooler:
// the DDI calls of each GDI call in order, failures undone, ResetDC, device
// capabilities, escapes, the spooler job, and the driver's load and unload.
#include "front_fixture.h"

namespace {

using namespace gditest;

// Runs a one-page document from Open to DeleteDC and checks it in three places: the engine's
// recording, the fake driver's own log and the spooler's job. Recording starts before Open and
// stops after DeleteDC, because kEnableDriver and kDisableDriver are part of the expected list.
TEST_F(FrontTest, DocumentCallOrder) {
  tarn_StartRecordingDdiCalls();
  HDC dc = Open();
  ASSERT_NE(dc, nullptr) << GetLastError();
  int job = StartDocument(dc, u"Quarterly report");
  ASSERT_GT(job, 0);
  EXPECT_EQ(StartPage(dc), 1);
  // Info is read while the page is still open; after EndPage and EndDoc the inPage and inDocument
  // flags could not be seen set.
  TarnDcInfo info = Info(dc);
  EXPECT_TRUE(info.inDocument);
  EXPECT_TRUE(info.inPage);
  EXPECT_EQ(info.jobId, static_cast<DWORD>(job));
  EXPECT_EQ(EndPage(dc), 1);
  EXPECT_EQ(EndDoc(dc), 1);
  EXPECT_TRUE(DeleteDC(dc));
  const std::vector<ULONG> recorded = StopRecording();
  EXPECT_EQ(recorded, (std::vector<ULONG>{kEnableDriver, INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV,
                                          INDEX_DrvEnableSurface, INDEX_DrvStartDoc, INDEX_DrvStartPage,
                                          INDEX_DrvSendPage, INDEX_DrvEndDoc, INDEX_DrvDisableSurface,
                                          INDEX_DrvDisablePDEV, kDisableDriver}));
  // The driver saw the same.
  std::vector<ULONG> seen;
  // The driver keeps its own log, so equality means that no call was recorded without reaching it,
  // and that it received none outside the recorded span.
  for (const FakeDriverCall& c : DriverCalls()) seen.push_back(c.index);
  EXPECT_EQ(seen, recorded);

  // The document reached the spooler: one job, one page, complete.
  tarnplat::SpoolJob spooled = Job(job);
  EXPECT_EQ(spooled.document, u"Quarterly report");
  EXPECT_EQ(spooled.datatype, u"RAW");
  EXPECT_EQ(spooled.state, tarnplat::SpoolJob::State::kComplete);
  EXPECT_EQ(spooled.pagesStarted, 1u);
  EXPECT_EQ(spooled.pagesEnded, 1u);
  auto startDoc = DriverCalls(INDEX_DrvStartDoc);
  ASSERT_EQ(startDoc.size(), 1u);
  // The driver is handed the spooler's job number, the same one StartDocument returned to the
  // application.
  EXPECT_EQ(startDoc[0].value, static_cast<ULONG>(job));
  EXPECT_EQ(Text(startDoc[0].text), u"Quarterly report");
  auto endDoc = DriverCalls(INDEX_DrvEndDoc);
  ASSERT_EQ(endDoc.size(), 1u);
  // Zero is the flag value of a normal end. An aborted document ends through the same DrvEndDoc,
  // but with ED_ABORTDOC as its value.
  EXPECT_EQ(endDoc[0].value, 0u);
  EXPECT_EQ(DriverCalls(kEnableDriver).at(0).value, static_cast<ULONG>(DDI_DRIVER_VERSION_NT4));
}

// What DrvEnablePDEV and the document calls are handed: the engine device,
// printer name and handle, the DEVMODE, and a SURFOBJ of the driver's
// device surface, which the driver made and erased through its own copy of
// the engine services.
TEST_F(FrontTest, WhatTheDriverIsHanded) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  TarnDcInfo info = Info(dc);
  EXPECT_EQ(info.driver, GetModuleHandleW(driverFile_.c_str()));
  // objects_ is the count from before this device context, so the test measures the difference and
  // does not depend on objects that already existed.
  EXPECT_EQ(tarn_CountEngineObjects(), objects_ + 2);  // the engine device and the surface

  auto enable = DriverCalls(INDEX_DrvEnablePDEV);
  ASSERT_EQ(enable.size(), 1u);
  EXPECT_EQ(Text(enable[0].text), kPrinter);
  EXPECT_EQ(enable[0].printer, info.printer);
  EXPECT_EQ(Text(enable[0].devmodeName), u"printer default");
  auto complete = DriverCalls(INDEX_DrvCompletePDEV);
  ASSERT_EQ(complete.size(), 1u);
  EXPECT_EQ(complete[0].pdev, info.pdev);
  // DrvCompletePDEV ties the two handles together: it gets the PDEV that DrvEnablePDEV returned
  // and the same engine device that was passed to DrvEnablePDEV.
  EXPECT_EQ(complete[0].hdev, enable[0].hdev);

  TarnSurfaceInfo surface{};
  ASSERT_TRUE(tarn_GetSurfaceInfo(info.surface, &surface));
  // The fake driver uses its PDEV value as the handle of its surface too, so finding that value
  // here, and again in DrvStartPage below, shows that the engine carries the handle through
  // unchanged.
  EXPECT_EQ(surface.dhsurf, info.pdev);
  EXPECT_EQ(surface.hdev, enable[0].hdev);
  EXPECT_EQ(surface.format, static_cast<ULONG>(BMF_24BPP));

  ASSERT_GT(StartDocument(dc, u"doc"), 0);
  ASSERT_EQ(StartPage(dc), 1);
  auto startPage = DriverCalls(INDEX_DrvStartPage);
  ASSERT_EQ(startPage.size(), 1u);
  EXPECT_EQ(startPage[0].pdev, info.pdev);
  EXPECT_EQ(startPage[0].surface, info.surface);
  EXPECT_EQ(startPage[0].dhsurf, info.pdev);
  // The type is that of a device surface, although the format checked above is 24 bits per pixel.
  EXPECT_EQ(startPage[0].type, STYPE_DEVICE);
  EXPECT_EQ(startPage[0].size.cx, surface.size.cx);
  EXPECT_EQ(startPage[0].size.cy, surface.size.cy);
  RECTL erased{};
  ULONG colour = 0;
  // The driver's erase is read back from the engine's record of the surface. It must reach the
  // full surface width and use white, 0xFFFFFF.
  ASSERT_EQ(tarn_GetSurfaceErases(info.surface, &erased, &colour, 1), 1u);
  EXPECT_EQ(erased.right, surface.size.cx);
  EXPECT_EQ(colour, 0xFFFFFFu);
  EXPECT_EQ(EndPage(dc), 1);
  EXPECT_EQ(EndDoc(dc), 1);
  EXPECT_TRUE(DeleteDC(dc));
}

// Checks which DEVMODE reaches DrvEnablePDEV: one passed to CreateDC wins over the printer's
// default, the default is used when none is passed, and with neither the driver sees an empty
// device name.
TEST_F(FrontTest, DevmodeGivenOrThePrinters) {
  DEVMODEW given = Devmode(u"application's", 300);
  struct Case {
    const char* what;
    bool printerHasOne;
    const DEVMODEW* dm;
    const char16_t* seen;
  } cases[] = {{"given", true, &given, u"application's"},
               {"the printer's", true, nullptr, u"printer default"},
               {"none at all", false, nullptr, u""}};
  // The case with no default has to stay last. It removes the printer's DEVMODE and the loop does
  // not put it back, so a later case that expects the default would fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.printerHasOne) {
      ASSERT_TRUE(tarn_SetPrinterDevMode(kPrinter, nullptr));
    }
    HDC dc = Open(c.dm);
    ASSERT_NE(dc, nullptr);
    auto enable = DriverCalls(INDEX_DrvEnablePDEV);
    ASSERT_FALSE(enable.empty());
    // The driver's log grows from case to case, so the last entry is the one that belongs to this
    // Open.
    EXPECT_EQ(Text(enable.back().devmodeName), c.seen);
    EXPECT_TRUE(DeleteDC(dc));
  }
}

// The driver reads a whole public DEVMODE whatever dmSize says: a shorter
// one reaches it padded with zeros, never as the caller's short buffer.
TEST_F(FrontTest, ShortDevmodeIsPadded) {
  // Cutting at dmFields keeps the device name and dmSize but drops the resolution fields. In the
  // standard layout that is 72 bytes: 32 UTF-16 units of name and four WORDs.
  constexpr size_t kShort = offsetof(DEVMODEW, dmFields);
  DEVMODEW full = Devmode(u"short one", 0);
  full.dmSize = kShort;
  // The block is exactly kShort bytes long, so a read of the whole structure from the caller's
  // pointer would run off the allocation. dmSize is set before the copy so that the short block
  // carries its own length.
  std::unique_ptr<BYTE[]> shortDm(new BYTE[kShort]);
  std::memcpy(shortDm.get(), &full, kShort);
  HDC dc = Open(reinterpret_cast<const DEVMODEW*>(shortDm.get()));
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(Text(DriverCalls(INDEX_DrvEnablePDEV).at(0).devmodeName), u"short one");
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), static_cast<int>(kFakeDefaultDpi));  // dmPrintQuality read as 0
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(FrontTest, DeviceCapsFromTheDriversGdiInfo) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  // Millimetres become dots at 25.4 mm to the inch, written as 10 / 254 to stay in integers: 254
  // mm at 100 dpi gives 254 * 100 * 10 / 254 = 1000 dots. Multiplying before dividing keeps the
  // fraction of an inch until the end.
  const int dots = static_cast<int>(kFakeHorzSize * kFakeDefaultDpi * 10 / 254);
  // Two rows are not plain copies of a driver value. ASPECTXY is the diagonal of the two aspects,
  // the root of 100 * 100 + 100 * 100, about 141.4 and cut to 141. Index 9999 is no known
  // capability and must answer 0.
  struct Case {
    int index;
    int value;
  } cases[] = {{DRIVERVERSION, kFakeGdiVersion},
               {TECHNOLOGY, DT_RASPRINTER},
               {HORZSIZE, kFakeHorzSize},
               {VERTSIZE, kFakeVertSize},
               {HORZRES, dots},
               {VERTRES, static_cast<int>(kFakeVertSize * kFakeDefaultDpi * 10 / 254)},
               {BITSPIXEL, 24},
               {PLANES, 1},
               {NUMCOLORS, 256},
               {NUMFONTS, kFakeFonts},
               {TEXTCAPS, TC_RA_ABLE | TC_UA_ABLE},
               {ASPECTX, 100},
               {ASPECTY, 100},
               {ASPECTXY, 141},
               {LOGPIXELSX, kFakeDefaultDpi},
               {LOGPIXELSY, kFakeDefaultDpi},
               {SIZEPALETTE, 0},
               {COLORRES, 24},
               {PHYSICALWIDTH, kFakePhysWidth},
               {PHYSICALHEIGHT, kFakePhysHeight},
               {PHYSICALOFFSETX, kFakeOffsetX},
               {PHYSICALOFFSETY, kFakeOffsetY},
               {SCALINGFACTORX, 0},
               {9999, 0}};
  // The index is streamed into the message because the loop sets no trace; without it a failure
  // would not tell which row it came from.
  for (const Case& c : cases) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << c.index;
  EXPECT_EQ(Info(dc).gdiInfo.ulHorzRes, static_cast<ULONG>(dots));
  EXPECT_TRUE(DeleteDC(dc));
}

// ResetDC builds a complete second PDEV and surface before it takes the old pair down, with
// DrvResetPDEV between enabling and completing the new PDEV. Within a document DrvStartDoc is
// repeated on the new surface, and no DrvEndDoc is sent to the old one.
TEST_F(FrontTest, ResetDcCallOrder) {
  struct Case {
    bool inDocument;
    std::vector<ULONG> calls;
  } cases[] = {
      {false,
       {INDEX_DrvEnablePDEV, INDEX_DrvResetPDEV, INDEX_DrvCompletePDEV, INDEX_DrvEnableSurface,
        INDEX_DrvDisableSurface, INDEX_DrvDisablePDEV}},
      {true,
       {INDEX_DrvEnablePDEV, INDEX_DrvResetPDEV, INDEX_DrvCompletePDEV, INDEX_DrvEnableSurface, INDEX_DrvStartDoc,
        INDEX_DrvDisableSurface, INDEX_DrvDisablePDEV}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inDocument ? "in a document" : "between documents");
    HDC dc = Open();
    ASSERT_NE(dc, nullptr);
    int job = c.inDocument ? StartDocument(dc, u"reset me") : 0;
    if (c.inDocument) {
      ASSERT_GT(job, 0);
    }
    // The state is saved after the document has started, so that jobId can be compared as well: a
    // reset must keep the same spooler job.
    const TarnDcInfo before = Info(dc);

    DEVMODEW dm = Devmode(u"landscape now", 300);
    // Recording begins after Open and StartDocument, so the expected lists hold the calls of the
    // reset alone.
    tarn_StartRecordingDdiCalls();
    // Success returns the handle that was passed in. The application keeps using the same HDC
    // while the PDEV and surface behind it are replaced, as the two inequality checks below show.
    EXPECT_EQ(ResetDCW(dc, &dm), dc);
    EXPECT_EQ(StopRecording(), c.calls);

    const TarnDcInfo after = Info(dc);
    EXPECT_NE(after.pdev, before.pdev);
    EXPECT_NE(after.surface, before.surface);
    EXPECT_EQ(after.inDocument, c.inDocument);
    EXPECT_EQ(after.jobId, before.jobId);
    // The new resolution comes from the DEVMODE given to ResetDCW, which shows that GetDeviceCaps
    // now answers from the new PDEV.
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
    auto reset = DriverCalls(INDEX_DrvResetPDEV);
    ASSERT_FALSE(reset.empty());
    // DrvResetPDEV sees both PDEVs, the old one first, so the driver can carry state across. The
    // one disabled afterwards must be the old one.
    EXPECT_EQ(reset.back().pdev, before.pdev);
    EXPECT_EQ(reset.back().newPdev, after.pdev);
    auto disabled = DriverCalls(INDEX_DrvDisablePDEV);
    ASSERT_FALSE(disabled.empty());
    EXPECT_EQ(disabled.back().pdev, before.pdev);
    if (c.inDocument) {
      auto startDoc = DriverCalls(INDEX_DrvStartDoc);
      // One entry is from StartDocument and the other from the reset. The log covers the whole
      // test, so the count of two also relies on no other case starting a document.
      ASSERT_EQ(startDoc.size(), 2u);
      EXPECT_EQ(startDoc[1].pdev, after.pdev);
      EXPECT_EQ(startDoc[1].surface, after.surface);
      EXPECT_EQ(startDoc[1].value, static_cast<ULONG>(job));
      EXPECT_EQ(Text(startDoc[1].text), u"reset me");
      // The document goes on, and ends, on the new PDEV.
      EXPECT_EQ(EndDoc(dc), 1);
      EXPECT_EQ(DriverCalls(INDEX_DrvEndDoc).back().pdev, after.pdev);
      EXPECT_EQ(Job(job).state, tarnplat::SpoolJob::State::kComplete);
    }
    // Still one device and one surface: the old pair is gone by the time ResetDCW returns.
    EXPECT_EQ(tarn_CountEngineObjects(), objects_ + 2);
    EXPECT_TRUE(DeleteDC(dc));
  }
}

// When the driver refuses DrvResetPDEV, ResetDC gives up the new PDEV and leaves the device
// context as it was, with its document still running.
TEST_F(FrontTest, RefusedResetKeepsTheOldPdev) {
  int job = 0;
  HDC dc = OpenInDocument(u"kept", &job);
  ASSERT_NE(dc, nullptr);
  const TarnDcInfo before = Info(dc);
  // The failure is armed after OpenInDocument, and it names the one call that creating a device
  // context does not make.
  fail_(INDEX_DrvResetPDEV, kDriverError);

  DEVMODEW dm = Devmode(u"refused", 300);
  tarn_StartRecordingDdiCalls();
  SetLastError(0);
  EXPECT_EQ(ResetDCW(dc, &dm), nullptr);
  EXPECT_EQ(GetLastError(), kDriverError);
  // The new PDEV is dropped before it was completed or given a surface, so DrvDisablePDEV is its
  // whole clean-up and no DrvDisableSurface appears.
  EXPECT_EQ(StopRecording(), (std::vector<ULONG>{INDEX_DrvEnablePDEV, INDEX_DrvResetPDEV, INDEX_DrvDisablePDEV}));
  // The PDEV that goes away is the new one, the reverse of a reset that succeeds.
  EXPECT_EQ(DriverCalls(INDEX_DrvDisablePDEV).back().pdev, DriverCalls(INDEX_DrvResetPDEV).back().newPdev);

  const TarnDcInfo after = Info(dc);
  EXPECT_EQ(after.pdev, before.pdev);
  EXPECT_EQ(after.surface, before.surface);
  // The 300 dpi asked for never takes effect; the old PDEV's values still answer.
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), static_cast<int>(kFakeDefaultDpi));
  EXPECT_EQ(tarn_CountEngineObjects(), objects_ + 2);
  // The driver's own count of live PDEVs confirms what the engine's object count says: one is
  // left, and the document then ends on it.
  EXPECT_EQ(livePdevs_(), 1u);
  EXPECT_EQ(EndDoc(dc), 1);
  EXPECT_EQ(DriverCalls(INDEX_DrvEndDoc).back().pdev, before.pdev);
  EXPECT_EQ(Job(job).state, tarnplat::SpoolJob::State::kComplete);
  EXPECT_TRUE(DeleteDC(dc));
}

// A step of CreateDC that fails undoes the steps before it and leaves the
// driver's last error.
TEST_F(FrontTest, FailedCreateIsUndone) {
  // Each list ends with the calls that undo the steps already done, in reverse order. The failing
  // step gets no counterpart: a refused DrvEnableSurface is followed by DrvDisablePDEV but not
  // DrvDisableSurface, and a refused kEnableDriver by nothing.
  struct Case {
    ULONG failing;
    std::vector<ULONG> calls;
  } cases[] = {
      {kEnableDriver, {kEnableDriver}},
      {INDEX_DrvEnablePDEV, {kEnableDriver, INDEX_DrvEnablePDEV, kDisableDriver}},
      {INDEX_DrvEnableSurface,
       {kEnableDriver, INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvEnableSurface, INDEX_DrvDisablePDEV,
        kDisableDriver}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    FakeDrv_Reset_fn reset = reinterpret_cast<FakeDrv_Reset_fn>(GetProcAddress(fake_, "FakeDrv_Reset"));
    // The reset has to come before fail_. It returns the fake to a working state, so the failure
    // armed in the previous round does not carry over into this one.
    reset();
    fail_(c.failing, kDriverError);
    tarn_StartRecordingDdiCalls();
    // Cleared first, so that the error read after Open must have been set by this call.
    SetLastError(0);
    EXPECT_EQ(Open(), nullptr);
    EXPECT_EQ(GetLastError(), kDriverError);
    EXPECT_EQ(StopRecording(), c.calls);
    EXPECT_EQ(livePdevs_(), 0u);
    // The count is back at the fixture's starting value, without the two objects that a live
    // device context holds.
    EXPECT_EQ(tarn_CountEngineObjects(), objects_);
  }
  // Nothing held on to the printer: a working driver opens it again.
  FakeDrv_Reset_fn reset = reinterpret_cast<FakeDrv_Reset_fn>(GetProcAddress(fake_, "FakeDrv_Reset"));
  reset();
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(DeleteDC(dc));
}

// The spooler job is created before the driver is asked, so a refused DrvStartDoc leaves a job
// behind that has to be aborted. The driver's log proves the order, as it already holds the job's
// number.
TEST_F(FrontTest, RefusedStartDocDeletesTheJob) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  fail_(INDEX_DrvStartDoc, kDriverError);
  SetLastError(0);
  EXPECT_EQ(StartDocument(dc, u"never printed"), SP_ERROR);
  EXPECT_EQ(GetLastError(), kDriverError);
  // StartDocument returned SP_ERROR and not a number, so the job is found through the printer's
  // list.
  std::vector<DWORD> jobs = tarnplat::SpoolJobIds(kPrinter);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(Job(jobs[0]).state, tarnplat::SpoolJob::State::kAborted);
  EXPECT_TRUE(tarnplat::SpoolJobBytes(jobs[0]).empty());
  EXPECT_EQ(DriverCalls(INDEX_DrvStartDoc).at(0).value, jobs[0]);
  EXPECT_FALSE(Info(dc).inDocument);
  EXPECT_EQ(Info(dc).jobId, 0u);

  // No document runs: nothing to end.
  tarn_StartRecordingDdiCalls();
  // The refusal leaves the device context outside any document. EndDoc therefore fails without
  // reaching the driver, and DeleteDC sends no DrvEndDoc, which is why the list starts at
  // DrvDisableSurface.
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(StopRecording(),
            (std::vector<ULONG>{INDEX_DrvDisableSurface, INDEX_DrvDisablePDEV, kDisableDriver}));
}

// A page the driver refuses to send is still over: EndPage reports the driver's error but closes
// the page in the device context and in the spooler, and the document can go on to a normal end.
TEST_F(FrontTest, RefusedSendPageFailsEndPage) {
  int job = 0;
  HDC dc = OpenInDocument(u"pages", &job);
  ASSERT_NE(dc, nullptr);
  ASSERT_EQ(StartPage(dc), 1);
  fail_(INDEX_DrvSendPage, kDriverError);
  SetLastError(0);
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  EXPECT_EQ(GetLastError(), kDriverError);
  EXPECT_FALSE(Info(dc).inPage);
  EXPECT_EQ(Job(job).pagesEnded, 1u);  // the spooler's page is closed all the same
  // Without an open page there is nothing to send.
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  // One call in the log, from the first EndPage. The second failed before it got to the driver.
  EXPECT_EQ(DriverCalls(INDEX_DrvSendPage).size(), 1u);
  EXPECT_EQ(EndDoc(dc), 1);
  EXPECT_TRUE(DeleteDC(dc));
}

// Deleting a device context in the middle of a page acts as an abort. The open page is not sent,
// so no DrvSendPage appears, and DrvEndDoc comes while the surface still exists.
TEST_F(FrontTest, DeleteDcAbortsARunningDocument) {
  int job = 0;
  HDC dc = OpenInDocument(u"abandoned", &job);
  ASSERT_NE(dc, nullptr);
  ASSERT_EQ(StartPage(dc), 1);
  tarn_StartRecordingDdiCalls();
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(StopRecording(), (std::vector<ULONG>{INDEX_DrvEndDoc, INDEX_DrvDisableSurface, INDEX_DrvDisablePDEV,
                                                 kDisableDriver}));
  EXPECT_EQ(DriverCalls(INDEX_DrvEndDoc).at(0).value, static_cast<ULONG>(ED_ABORTDOC));
  EXPECT_EQ(Job(job).state, tarnplat::SpoolJob::State::kAborted);
}

// AbortDoc ends the document alone. PDEV and surface stay up, so DrvEndDoc is the one call
// recorded and the same device context can start another document.
TEST_F(FrontTest, AbortDoc) {
  int job = 0;
  HDC dc = OpenInDocument(u"aborted", &job);
  ASSERT_NE(dc, nullptr);
  tarn_StartRecordingDdiCalls();
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_EQ(StopRecording(), (std::vector<ULONG>{INDEX_DrvEndDoc}));
  EXPECT_EQ(DriverCalls(INDEX_DrvEndDoc).at(0).value, static_cast<ULONG>(ED_ABORTDOC));
  EXPECT_EQ(Job(job).state, tarnplat::SpoolJob::State::kAborted);
  EXPECT_FALSE(Info(dc).inDocument);
  // A second abort finds no running document and fails, just as EndDoc does after a refused start.
  EXPECT_EQ(AbortDoc(dc), SP_ERROR);
  // The device context prints the next document.
  int next = StartDocument(dc, u"next");
  EXPECT_GT(next, 0);
  EXPECT_EQ(EndDoc(dc), 1);
  EXPECT_EQ(Job(next).state, tarnplat::SpoolJob::State::kComplete);
  EXPECT_TRUE(DeleteDC(dc));
}

// The driver is enabled with its first device context and disabled and
// unloaded with its last.
TEST_F(FrontTest, DriverUnloadsWithItsLastDc) {
  // The fixture keeps a hold on the driver module, which would hide the unload. It is given up
  // first, and the check below confirms that nothing else keeps the module loaded.
  ReleaseDriver();
  ASSERT_EQ(GetModuleHandleW(driverFile_.c_str()), nullptr);
  tarn_StartRecordingDdiCalls();
  HDC first = Open();
  HDC second = Open();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Info(first).driver, Info(second).driver);
  EXPECT_TRUE(DeleteDC(first));
  // GetModuleHandleW adds no reference, so asking whether the driver is loaded does not itself
  // keep it loaded.
  EXPECT_NE(GetModuleHandleW(driverFile_.c_str()), nullptr);
  EXPECT_TRUE(DeleteDC(second));
  EXPECT_EQ(GetModuleHandleW(driverFile_.c_str()), nullptr);
  const ULONG pdev[] = {INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvEnableSurface};
  const ULONG down[] = {INDEX_DrvDisableSurface, INDEX_DrvDisablePDEV};
  // Twelve calls: one enable, three for each of the two device contexts, two for each on the way
  // down, one disable. The second Open adds no second kEnableDriver.
  std::vector<ULONG> expected{kEnableDriver};
  expected.insert(expected.end(), std::begin(pdev), std::end(pdev));
  expected.insert(expected.end(), std::begin(pdev), std::end(pdev));
  expected.insert(expected.end(), std::begin(down), std::end(down));
  expected.insert(expected.end(), std::begin(down), std::end(down));
  expected.push_back(kDisableDriver);
  EXPECT_EQ(StopRecording(), expected);

  // Loaded again, it is enabled again.
  tarn_StartRecordingDdiCalls();
  HDC again = Open();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(DeleteDC(again));
  std::vector<ULONG> calls = StopRecording();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), kEnableDriver);
  EXPECT_EQ(calls.back(), kDisableDriver);
  HoldDriver();  // for the fixture's checks
}

// Device contexts of one driver made, used and deleted on several threads
// at once: the driver stays enabled once while one of them lives.
TEST_F(FrontTest, DeviceContextsOnSeveralThreads) {
  tarn_StartRecordingDdiCalls();
  // The keeper is made before the threads and deleted after they have joined, so the number of
  // device contexts cannot fall to zero in between. Without it the driver could be disabled and
  // enabled again between rounds, and the counts of one below would not hold.
  HDC keeper = Open();
  ASSERT_NE(keeper, nullptr);
  constexpr int kThreads = 4, kRounds = 5;
  // The outer vector has its full size before any thread starts and each thread appends to its own
  // element, so no lock is needed. The lists are read after the join.
  std::vector<std::vector<int>> jobs(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&jobs, t] {
      for (int round = 0; round < kRounds; ++round) {
        HDC dc = Open();
        // A thread reports trouble by leaving its list short; the size check after the join turns
        // that into a test failure.
        if (!dc) return;
        int job = StartDocument(dc, u"threaded");
        // The chain stops at the first failing call, so a job is listed when its whole document
        // succeeded. DeleteDC follows in both cases.
        if (job > 0 && StartPage(dc) == 1 && EndPage(dc) == 1 && EndDoc(dc) == 1) jobs[t].push_back(job);
        DeleteDC(dc);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(DeleteDC(keeper));
  std::vector<ULONG> calls = StopRecording();
  // Calls from different threads interleave differently on each run, so the test counts the
  // enables and disables and checks the last call instead of comparing a full list.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), kEnableDriver), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), kDisableDriver), 1);
  EXPECT_EQ(calls.back(), kDisableDriver);
  for (int t = 0; t < kThreads; ++t) {
    // Every round must have printed: 4 threads with 5 rounds each make 20 documents, all of them
    // complete in the spooler.
    ASSERT_EQ(jobs[t].size(), static_cast<size_t>(kRounds)) << "thread " << t;
    for (int job : jobs[t]) EXPECT_EQ(Job(job).state, tarnplat::SpoolJob::State::kComplete);
  }
}

TEST_F(FrontTest, ExtEscape) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  const char in[4] = {'a', 'b', 'c', 'd'};
  char out[8] = {};
  tarn_StartRecordingDdiCalls();
  // The return value is the fake driver's own answer with the escape number added, so it shows
  // that both the number and the answer pass through unchanged. Four bytes come back into a zeroed
  // buffer of eight, which leaves the terminator that std::string needs.
  EXPECT_EQ(ExtEscape(dc, PASSTHROUGH, 4, in, 8, out), static_cast<int>(kFakeEscapeAnswer + PASSTHROUGH));
  EXPECT_EQ(std::string(out), "abcd");
  EXPECT_EQ(StopRecording(), (std::vector<ULONG>{INDEX_DrvEscape}));
  EXPECT_EQ(DriverCalls(INDEX_DrvEscape).at(0).value, static_cast<ULONG>(PASSTHROUGH));
  EXPECT_EQ(DriverCalls(INDEX_DrvEscape).at(0).type, STYPE_DEVICE);

  // Sizes that do not match their buffers never reach the driver.
  struct Case {
    int cjIn;
    const char* pIn;
    int cjOut;
    char* pOut;
  } bad[] = {{-1, in, 0, nullptr}, {4, nullptr, 0, nullptr}, {0, nullptr, -8, out}, {0, nullptr, 8, nullptr}};
  // The rows are a negative input size, an input size without a buffer, a negative output size,
  // and an output size without a buffer.
  for (const Case& c : bad) {
    SetLastError(0);
    EXPECT_LT(ExtEscape(dc, PASSTHROUGH, c.cjIn, c.pIn, c.cjOut, c.pOut), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // The one entry is from the valid call above.
  EXPECT_EQ(DriverCalls(INDEX_DrvEscape).size(), 1u);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(FrontTest, ExtEscapeWithoutDriverEscapeAnswersZero) {
  // Set before Open, because that is where the driver is enabled.
  setOptions_(kFakeNoEscape);
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  char out[4] = {};
  tarn_StartRecordingDdiCalls();
  // A driver without DrvEscape is not an error: the answer is 0, where a bad handle or bad sizes
  // give a negative number.
  EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, 0, nullptr, 4, out), 0);
  EXPECT_TRUE(StopRecording().empty());
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(FrontTest, UnknownDeviceContextsAreRefused) {
  HDC dc = Open();
  ASSERT_NE(dc, nullptr);
  // The deleted handle is one of the bad values below. No other device context is created before
  // the loop, so its value cannot have come back into use.
  ASSERT_TRUE(DeleteDC(dc));
  int notADc = 0;
  DEVMODEW dm = Devmode(u"x", 300);
  DOCINFOW doc{sizeof(DOCINFOW), u"x", nullptr, nullptr, 0};
  // Three kinds of bad handle: null, one already deleted, and a pointer to something that never
  // was a device context. Each function has its own failure value, SP_ERROR, null, 0, FALSE or a
  // negative number, while the other arguments are valid so that the handle is the reason.
  for (HDC bad : {static_cast<HDC>(nullptr), dc, static_cast<HDC>(&notADc)}) {
    SetLastError(0);
    EXPECT_FALSE(DeleteDC(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(StartDocW(bad, &doc), SP_ERROR);
    EXPECT_EQ(StartPage(bad), SP_ERROR);
    EXPECT_EQ(EndPage(bad), SP_ERROR);
    EXPECT_EQ(EndDoc(bad), SP_ERROR);
    EXPECT_EQ(AbortDoc(bad), SP_ERROR);
    EXPECT_EQ(ResetDCW(bad, &dm), nullptr);
    EXPECT_LT(ExtEscape(bad, QUERYESCSUPPORT, 0, nullptr, 0, nullptr), 0);
    EXPECT_EQ(GetDeviceCaps(bad, HORZRES), 0);
    TarnDcInfo info{};
    EXPECT_FALSE(tarn_GetDcInfo(bad, &info));
  }
  SetLastError(0);
  // An unknown printer name and a missing one are told apart by their last error.
  EXPECT_EQ(CreateDCW(nullptr, u"No Such Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME));
  EXPECT_EQ(CreateDCW(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// Logical palettes keep their entries until DeleteObject; they are not
// objects a device context selects.
TEST(FrontPalettes, EntriesReadBackAndBadPalettesFail) {
  // LOGPALETTE already contains one PALETTEENTRY, so room for two more makes three. The alignas is
  // needed because a BYTE array has no alignment of its own.
  alignas(LOGPALETTE) BYTE storage[sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY)] = {};
  auto* lp = reinterpret_cast<LOGPALETTE*>(storage);
  lp->palVersion = kLogPaletteVersion;
  lp->palNumEntries = 3;
  // The entries become (0, 1, 7), (10, 2, 7) and (20, 3, 7), so red and green each identify the
  // entry they were read from.
  for (BYTE i = 0; i < 3; ++i) lp->palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>(10 * i), static_cast<BYTE>(i + 1), 7, 0};
  HPALETTE palette = CreatePalette(lp);
  ASSERT_NE(palette, nullptr);
  // A null buffer with a count of zero asks for the number of entries.
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
  PALETTEENTRY got[4] = {};
  // Four are asked for from index 1, but entries 1 and 2 are all that remain. got[0] is therefore
  // entry 1 with red 10, and got[1] is entry 2 with green 3.
  EXPECT_EQ(GetPaletteEntries(palette, 1, 4, got), 2u);
  EXPECT_EQ(got[0].peRed, 10);
  EXPECT_EQ(got[1].peGreen, 3);
  // A start index equal to the number of entries is past the end and copies nothing.
  EXPECT_EQ(GetPaletteEntries(palette, 3, 1, got), 0u);
  EXPECT_TRUE(DeleteObject(palette));
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 0u);
  lp->palVersion = 0x200;
  EXPECT_EQ(CreatePalette(lp), nullptr);
  // The version is put back before the count is set to zero, so that each bad palette has a single
  // thing wrong with it.
  lp->palVersion = kLogPaletteVersion;
  lp->palNumEntries = 0;
  EXPECT_EQ(CreatePalette(lp), nullptr);
  EXPECT_EQ(CreatePalette(nullptr), nullptr);
}

}  // namespace
