// libtarndraw.so as a print host sees it: its exports and function table,
// device contexts made through the GDI front for the sample printer, what
// GetDeviceCaps answers, documents started, aborted and ended, device
// contexts reset in and between documents, the job settings built at
// StartDoc, and the driver's trace log.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host_fixture.h"
#include "tarnplat/tarnspool.h"
#include "tarnpxl/pxldump.h"
#include "tarnplat/testing/exports_check.h"

namespace {

using dditest::DcOverride;
using dditest::DriverHost;
using dditest::Set;

// The library is checked by file name against the list in TARN_TARNDRAW_EXPORTS, so a changed set
// of exports has to be matched in that list.
TEST(DrawExports, ExactlyTheDdiEntriesAndTheLoaderEntry) {
  tarn::testing::CheckExports("libtarndraw.so", TARN_TARNDRAW_EXPORTS);
}

using EnableDriverFn = BOOL(WINAPI*)(ULONG, ULONG, DRVENABLEDATA*);
using DisableDriverFn = void(WINAPI*)();
using QueryDriverInfoFn = BOOL(WINAPI*)(DWORD, PVOID, DWORD, PDWORD);

// Loads the driver library directly instead of through CreateDc, so a test can hand its entry
// points versions and sizes of its own choosing. The library stays loaded for the whole test body,
// which keeps the function pointers valid.
class LoadedDriver : public DriverHost {
 protected:
  void SetUp() override {
    DriverHost::SetUp();
    // The base fixture is set up before the library is loaded, and TearDown undoes the two in the
    // opposite order. A failed ASSERT in SetUp skips the test body.
    module_ = LoadLibraryW(DriverPath().c_str());
    ASSERT_NE(module_, nullptr);
    enable_ = reinterpret_cast<EnableDriverFn>(GetProcAddress(module_, "DrvEnableDriver"));
    disable_ = reinterpret_cast<DisableDriverFn>(GetProcAddress(module_, "DrvDisableDriver"));
    ASSERT_NE(enable_, nullptr);
    ASSERT_NE(disable_, nullptr);
  }
  void TearDown() override {
    // TearDown runs even when SetUp stopped at a failed load, so module_ can still be null here.
    if (module_ != nullptr) FreeLibrary(module_);
    DriverHost::TearDown();
  }
  HMODULE module_ = nullptr;
  // Both pointers lead into module_ and must not be called after FreeLibrary.
  EnableDriverFn enable_ = nullptr;
  DisableDriverFn disable_ = nullptr;
};

// Compares the table position by position, so a function added to or moved in the driver's table
// needs the same change in the rows here. The order is the table's own, not ascending: index 7
// stands between 0 and 1.
TEST_F(LoadedDriver, FunctionTableInTheEngineOrder) {
  DRVENABLEDATA data{};
  ASSERT_TRUE(enable_(DDI_DRIVER_VERSION_NT4, sizeof data, &data));
  EXPECT_EQ(data.iDriverVersion, 0x20000u);
  // Must stop the test on a mismatch: the loop below runs to data.c and indexes the 26 rows with
  // it, so a larger count would read past them.
  ASSERT_EQ(data.c, 26u);
  struct Row {
    ULONG index;
    const char* name;
  };
  const Row rows[] = {{0, "DrvEnablePDEV"},        {7, "DrvResetPDEV"},          {1, "DrvCompletePDEV"},
                      {2, "DrvDisablePDEV"},       {3, "DrvEnableSurface"},      {4, "DrvDisableSurface"},
                      {18, "DrvBitBlt"},           {20, "DrvStretchBlt"},        {19, "DrvCopyBits"},
                      {23, "DrvTextOut"},          {26, "DrvQueryFont"},         {27, "DrvQueryFontTree"},
                      {28, "DrvQueryFontData"},    {53, "DrvQueryAdvanceWidths"}, {32, "DrvSendPage"},
                      {14, "DrvStrokePath"},       {15, "DrvFillPath"},          {16, "DrvStrokeAndFillPath"},
                      {12, "DrvRealizeBrush"},     {33, "DrvStartPage"},         {35, "DrvStartDoc"},
                      {24, "DrvEscape"},           {34, "DrvEndDoc"},            {37, "DrvGetGlyphMode"},
                      {69, "DrvStretchBltROP"},    {74, "DrvTransparentBlt"}};
  for (ULONG i = 0; i < data.c; ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(data.pdrvfn[i].iFunc, rows[i].index);
    ASSERT_NE(data.pdrvfn[i].pfn, nullptr);
    FARPROC exported = GetProcAddress(module_, rows[i].name);
    // For an exported function, the table must hold the very address that a lookup by name gives.
    // The one exception has to be missing from the exports while its table pointer is still set.
    if (rows[i].index == INDEX_DrvTransparentBlt) {
      EXPECT_EQ(exported, nullptr);  // reached through the table only
    } else {
      EXPECT_EQ(reinterpret_cast<void*>(data.pdrvfn[i].pfn), reinterpret_cast<void*>(exported));
    }
  }
  // Pairs with the successful enable_ above and has to come before TearDown frees the library.
  disable_();
}

// Each limit is tested just below the accepted value: version 0x1FFFF with a sufficient size of 16
// bytes, then the accepted version 0x20000 with 15 bytes. The last case fails on both counts.
TEST_F(LoadedDriver, OldEnginesAndShortRecordsAreRefused) {
  struct Case {
    ULONG version;
    ULONG size;
  };
  for (const Case& c : {Case{0x1FFFF, 16}, Case{0x20000, 15}, Case{0, 0}}) {
    SCOPED_TRACE(c.version);
    DRVENABLEDATA data;
    // The pattern makes any write to the record visible: four untouched bytes of 0xAB read back as
    // 0xABABABAB in the checks below.
    std::memset(&data, 0xAB, sizeof data);
    // Clears the thread's last error, so that a code left by an earlier call cannot pass for the
    // driver's answer.
    SetLastError(0);
    EXPECT_FALSE(enable_(c.version, c.size, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_DRIVER_LEVEL));
    EXPECT_EQ(data.iDriverVersion, 0xABABABABu);  // nothing filled
    EXPECT_EQ(data.c, 0xABABABABu);
  }
}

TEST_F(LoadedDriver, DriverInformationAsksForFourBytes) {
  auto query = reinterpret_cast<QueryDriverInfoFn>(GetProcAddress(module_, "DrvQueryDriverInfo"));
  ASSERT_NE(query, nullptr);
  struct Case {
    DWORD mode;
    DWORD size;
    BOOL result;
    DWORD needed;
    DWORD error;
  };
  // A buffer of 3 bytes fails but still reports that 4 are needed. An unknown mode fails earlier
  // in meaning: it leaves the needed size alone, hence the 99 the variable starts with.
  const Case cases[] = {{DRVQUERY_USERMODE, 4, TRUE, 4, 0},
                        {DRVQUERY_USERMODE, 3, FALSE, 4, ERROR_INSUFFICIENT_BUFFER},
                        {2, 4, FALSE, 99, ERROR_INVALID_PARAMETER}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    DWORD buffer = 0, needed = 99;
    SetLastError(0);
    EXPECT_EQ(query(c.mode, &buffer, c.size, &needed), c.result);
    EXPECT_EQ(needed, c.needed);
    // The error code counts only after a failure; the 0 in the successful row is never compared.
    if (!c.result) {
      EXPECT_EQ(GetLastError(), c.error);
    }
    // On success the buffer receives 1; a refused call must leave it at 0.
    EXPECT_EQ(buffer, c.result ? 1u : 0u);
  }
}

TEST_F(DriverHost, A4At600DotsPerInch) {
  HDC dc = CreateDc(Devmode());
  ASSERT_NE(dc, nullptr) << "error " << lastError_;
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
  // 210 x 297 mm at 600 dpi, rounded.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 4961);
  // 297 mm / 25.4 x 600 is 7015.7, so 7016; the width is 210 / 25.4 x 600 = 4960.6, so 4961.
  // Truncating would make both one pixel short.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 7016);
  // The diagonal of the two resolutions: the square root of 600² + 600² is 848.5, cut to 848.
  EXPECT_EQ(GetDeviceCaps(dc, ASPECTXY), 848);
  EXPECT_EQ(GetDeviceCaps(dc, TEXTCAPS), 0x19F7);
  EXPECT_GT(GetDeviceCaps(dc, HORZRES), 0);
  // HORZRES is the printable width, which has to be narrower than the 4961 pixels of the whole
  // sheet.
  EXPECT_LT(GetDeviceCaps(dc, HORZRES), 4961);
  TarnDcInfo info{};
  ASSERT_TRUE(tarn_GetDcInfo(dc, &info));
  EXPECT_NE(info.surface, nullptr);
  EXPECT_EQ(info.devInfo.iDitherFormat, static_cast<ULONG>(BMF_24BPP));
  EXPECT_NE(info.devInfo.hpalDefault, nullptr);
}

// The enabled driver offers the model's resident fonts, less one installed
// as a TrueType family, with the default font the settings name.
TEST_F(DriverHost, DeviceFontsOfTheModelAndTheirDefaultFont) {
  HDC dc = CreateDc(Devmode({Set(384, 0x5A20), Set(385, 100)}));
  ASSERT_NE(dc, nullptr) << "error " << lastError_;
  EXPECT_EQ(GetDeviceCaps(dc, NUMFONTS), 2);
  TarnDcInfo info{};
  ASSERT_TRUE(tarn_GetDcInfo(dc, &info));
  EXPECT_TRUE(std::u16string(info.devInfo.lfDefaultFont.lfFaceName) == u"Venspar Mono");
  // 10 x 600 / 72 is 83.3, so 83. The minus sign marks a character height, without internal
  // leading, rather than a cell height.
  EXPECT_EQ(info.devInfo.lfDefaultFont.lfHeight, -83);  // 10 points at 600 dpi
  EXPECT_EQ(info.devInfo.lfDefaultFont.lfPitchAndFamily, 0x31);
  // The font the DC starts with, and the device's default font asked for,
  // are that font.
  for (int stock : {SYSTEM_FONT, DEVICE_DEFAULT_FONT}) {
    ASSERT_NE(SelectObject(dc, GetStockObject(stock)), nullptr);
    WCHAR face[LF_FACESIZE] = {};
    ASSERT_GT(GetTextFaceW(dc, LF_FACESIZE, face), 0);
    EXPECT_TRUE(std::u16string(face) == u"Venspar Mono") << stock;
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dc, &tm));
    // The cell height less its internal leading is the character height, so this matches the -83
    // of the default font above.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 83) << stock;
  }

  TarnInstalledFont installed{};
  // copy() writes no terminator. The record is zeroed first and at most LF_FACESIZE - 1 characters
  // are copied, so the name always ends in a zero.
  std::u16string(u"Venspar Sans").copy(installed.family, LF_FACESIZE - 1);
  installed.fontType = TRUETYPE_FONTTYPE;
  ASSERT_TRUE(tarn_SetInstalledFonts(&installed, 1));
  HDC hidden = CreateDc(Devmode());
  // The list is emptied before the result is looked at, so a failed assertion cannot leave the
  // font installed for later tests. The device context made meanwhile must still report one font
  // afterwards.
  tarn_SetInstalledFonts(nullptr, 0);
  ASSERT_NE(hidden, nullptr) << "error " << lastError_;
  EXPECT_EQ(GetDeviceCaps(hidden, NUMFONTS), 1);
}

TEST_F(DriverHost, DevmodesOtherThanThePluginsAreRefused) {
  std::vector<std::uint8_t> plain = Devmode();
  plain.resize(tarndm::kDriverDevmodeSize);
  // The length and dmDriverExtra change together, since a DEVMODE states in this field how many
  // private bytes follow its public part.
  reinterpret_cast<DEVMODEW*>(plain.data())->dmDriverExtra = tarndm::kDriverExtraSize;
  EXPECT_EQ(CreateDc(plain), nullptr);
  std::vector<std::uint8_t> marker23 = Devmode();
  // Only this byte differs from a devmode the driver accepts, so the refusal can be put down to
  // the marker.
  marker23[tarndm::kDcMarkerOffset] = 23;
  EXPECT_EQ(CreateDc(marker23), nullptr);
  // The driver was unloaded after each refusal and loads again.
  EXPECT_NE(CreateDc(Devmode()), nullptr);
}

TEST_F(DriverHost, StartDocBuildsTheJobAndEndDocFreesIt) {
  HDC dc = CreateDc(Devmode({Set(12, 2)}));
  ASSERT_NE(dc, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"Quarterly report", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  DriverPdev* pdev = Pdev(dc);
  ASSERT_NE(pdev, nullptr);
  // The driver must keep the same job number that StartDocW gave the application.
  EXPECT_EQ(pdev->jobId, static_cast<std::uint32_t>(job));
  EXPECT_NE(pdev->ddiState & tarndraw::kDdiDocumentStarted, 0u);
  EXPECT_EQ(pdev->jobSettings.copies, 2);
  EXPECT_EQ(std::u16string(pdev->jobSettings.documentName), u"Quarterly report");
  EXPECT_EQ(pdev->jobSettings.jobData, pdev->printerHandle);
  EXPECT_NE(pdev->stream, nullptr);
  EXPECT_GT(EndDoc(dc), 0);
  // The device context is still alive after EndDoc, so its PDEV can be read here: the document's
  // stream is gone and the started bit is cleared, while the PDEV itself remains.
  EXPECT_EQ(pdev->stream, nullptr);
  EXPECT_EQ(pdev->ddiState & tarndraw::kDdiDocumentStarted, 0u);
}

// Each row makes a device context with its own settings and looks at the job settings right after
// StartDoc. The rows that must not start still get a device context: the refusal comes from
// StartDoc, not from CreateDc.
TEST_F(DriverHost, JobSettingsAsStartDocBuildsThem) {
  struct Case {
    const char* what;
    std::vector<DcOverride> settings;
    bool starts;
    // A plain function pointer, so the lambdas in the table cannot capture. It may be null only
    // where starts is false, because the successful branch calls it without a test.
    void (*check)(const JobSettings&);
  };
  const Case cases[] = {
      // Colour decided per page: the pages wait in the page store until
      // their colour is known.
      {"automatic colour per page", {Set(270, 3), Set(1289, 1)}, true,
       [](const JobSettings& s) { EXPECT_EQ(s.colourMode, 0); }},
      {"colour without detection", {Set(270, 3), Set(1289, 0)}, true,
       [](const JobSettings& s) { EXPECT_EQ(s.colourMode, 2); }},
      {"short-edge duplex", {Set(16, 3)}, true,
       [](const JobSettings& s) { EXPECT_EQ(s.sidesPerSheet, 2); }},
      {"four pages a sheet", {Set(295, 4), Set(262, 267)}, true,
       [](const JobSettings& s) {
         EXPECT_EQ(s.pagesPerSheet, 4);
         EXPECT_EQ(s.followDocumentPaper, 0);
         EXPECT_EQ(s.perPageTray, 0);
       }},
      {"one copy never collates in the driver", {Set(12, 1), Set(18, 1)},
       true, [](const JobSettings& s) { EXPECT_EQ(s.collateByDriver, 0); }},
      {"no annotation values", {}, true,
       [](const JobSettings& s) {
         // -1 stands for a value that was not given; with no annotation settings all entries hold
         // it and the set flag stays 0.
         for (std::int16_t v : s.annotationValues) EXPECT_EQ(v, -1);
         EXPECT_EQ(s.annotationValuesSet, 0);
       }},
      {"three pages a sheet", {Set(295, 3)}, false, nullptr},
      {"poster of 6 x 6", {Set(321, 1), Set(296, 0x0606)}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HDC dc = CreateDc(Devmode(c.settings));
    ASSERT_NE(dc, nullptr);
    DOCINFOW doc{sizeof(DOCINFOW), u"settings", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    DriverPdev* pdev = Pdev(dc);
    ASSERT_NE(pdev, nullptr);
    if (c.starts) {
      ASSERT_GT(job, 0);
      c.check(pdev->jobSettings);
      EXPECT_GT(EndDoc(dc), 0);
    } else {
      EXPECT_EQ(job, SP_ERROR);
      // The failure is kept in the PDEV's state, which outlasts the StartDoc call.
      EXPECT_NE(pdev->ddiState & tarndraw::kDdiJobFailed, 0u);
      if (c.check) c.check(pdev->jobSettings);
      // Every later page is refused.
      EXPECT_LE(StartPage(dc), 0);
    }
  }
}

// Follows the state bits through a document: the page bit is set by StartPage and cleared by
// EndPage, and AbortDoc then drops the stream and the started bit just as EndDoc does.
TEST_F(DriverHost, AbortDocEndsTheDocumentAfterAPage) {
  HDC dc = CreateDc(Devmode());
  ASSERT_NE(dc, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"pages", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &doc), 0);
  EXPECT_GT(StartPage(dc), 0);
  DriverPdev* pdev = Pdev(dc);
  EXPECT_NE(pdev->ddiState & tarndraw::kDdiPageOpen, 0u);
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_EQ(pdev->ddiState & tarndraw::kDdiPageOpen, 0u);
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_EQ(pdev->stream, nullptr);
  EXPECT_EQ(pdev->ddiState & tarndraw::kDdiDocumentStarted, 0u);
}

TEST_F(DriverHost, ResetInTheMiddleOfADocumentKeepsTheJob) {
  HDC dc = CreateDc(Devmode());
  ASSERT_NE(dc, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"reset", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  DriverPdev* before = Pdev(dc);
  // The stream and cache pointers are saved before the reset, because the old PDEV is replaced by
  // it; afterwards its pointer serves only for comparing addresses.
  XlOutputStream* stream = before->stream;
  ASSERT_NE(stream, nullptr);
  PageCtmCache* cache = before->pageCtmCache;

  // The temporary devmode lives until the end of the full expression, so its data stays valid
  // during the call. A successful reset returns the same handle.
  ASSERT_EQ(ResetDCW(dc, reinterpret_cast<const DEVMODEW*>(Devmode({Set(7, 2)}).data())), dc);
  DriverPdev* after = Pdev(dc);
  ASSERT_NE(after, before);
  // The next StartDoc (made by the front on the new surface) kept the job.
  EXPECT_EQ(after->stream, stream);
  EXPECT_EQ(after->pageCtmCache, cache);
  EXPECT_EQ(after->jobId, static_cast<std::uint32_t>(job));
  EXPECT_EQ(std::u16string(after->jobSettings.documentName), u"reset");
  EXPECT_NE(after->ddiState & tarndraw::kDdiResetContinues, 0u);
  EXPECT_NE(after->ddiState & tarndraw::kDdiDocumentStarted, 0u);
  EXPECT_EQ(after->documentPaper.rotated, 1);  // the new DEVMODE's landscape
  EXPECT_GT(StartPage(dc), 0);
  // The continue bit lasts from the reset to the next StartPage, which clears it.
  EXPECT_EQ(after->ddiState & tarndraw::kDdiResetContinues, 0u);
  EXPECT_GT(AbortDoc(dc), 0);
}

TEST_F(DriverHost, ResetAfterTheFirstPageGoesOnWithTheSameJob) {
  HDC dc = CreateDc(Devmode());
  ASSERT_NE(dc, nullptr);
  DOCINFOW doc{sizeof(DOCINFOW), u"reset after a page", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);  // the job header and the first page are written
  ASSERT_EQ(ResetDCW(dc, reinterpret_cast<const DEVMODEW*>(Devmode({Set(7, 2)}).data())), dc);
  ASSERT_GT(StartPage(dc), 0);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  const tarnpxl::Job decoded = DecodeSpoolJob(job);
  // One header, one session: the second page is the same job's, turned for
  // the new DEVMODE's landscape.
  std::size_t headers = 0;
  // Adds 1 for each header line that holds the text; a job started anew by the reset would make
  // the sum 2.
  for (const tarnpxl::PjlLine& line : decoded.pjlHeader) headers += line.text.find("@PJL JOB") != std::string::npos;
  EXPECT_EQ(headers, 1u);
  std::vector<std::string> names;
  std::vector<std::int64_t> angles;
  for (const tarnpxl::Operator& o : decoded.operators) {
    if (o.name == "BeginSession" || o.name == "BeginPage" || o.name == "EndPage" || o.name == "EndSession")
      names.push_back(o.name);
    // Angles are collected in stream order, so the first belongs to the portrait page and the last
    // to the page after the reset.
    if (o.name == "SetPageRotation" && o.Find("PageAngle") != nullptr) angles.push_back(o.Find("PageAngle")->value.Int());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"BeginSession", "BeginPage", "EndPage", "BeginPage", "EndPage",
                                             "EndSession"}));
  // Guards front() and back(), which are undefined on an empty vector.
  ASSERT_FALSE(angles.empty());
  EXPECT_EQ(angles.front(), 0);
  EXPECT_EQ(angles.back(), 90);
}

// A refused reset must change nothing: the call returns null, the device context keeps the same
// PDEV, and that PDEV still answers with its resolution.
TEST_F(DriverHost, ResetThatTheDriverRefusesKeepsTheOldDeviceContext) {
  HDC dc = CreateDc(Devmode());
  ASSERT_NE(dc, nullptr);
  DriverPdev* before = Pdev(dc);
  std::vector<std::uint8_t> bad = Devmode();
  bad[tarndm::kDcMarkerOffset] = 23;
  EXPECT_EQ(ResetDCW(dc, reinterpret_cast<const DEVMODEW*>(bad.data())), nullptr);
  EXPECT_EQ(Pdev(dc), before);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
}

TEST_F(DriverHost, TraceOfDriverEnable) {
  // Tracing has to be on before the device context is made, since the first lines expected come
  // from enabling the driver during CreateDc.
  EnableTrace();
  HDC dc = CreateDc(Devmode());
  ASSERT_NE(dc, nullptr);
  const std::vector<std::string> lines = TraceLines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "IN <<DrvEnableDriver");
  EXPECT_EQ(lines[1], "OUT>>DrvEnableDriver RetValue = 1");
  EXPECT_EQ(lines[2], "");
  // The PDEV's entry follows.
  EXPECT_EQ(lines.size() > 3 ? lines[3] : "", "IN <<DrvEnablePDEV");
}

// A document of two empty pages through the front reaches the spooler as a
// whole job that decodes without a fault.
TEST_F(DriverHost, TwoPagesReachTheSpooler) {
  HDC dc = CreateDc(Devmode());
  ASSERT_NE(dc, nullptr) << "error " << lastError_;
  DOCINFOW doc{sizeof(DOCINFOW), u"Two pages", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &doc);
  ASSERT_GT(job, 0);
  for (int page = 0; page < 2; ++page) {
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
  }
  ASSERT_GT(EndDoc(dc), 0);
  const tarnpxl::Job decoded = DecodeSpoolJob(job);
  // The raw bytes are needed only for the file written at the end; the checks use the decoded job.
  const std::vector<BYTE> bytes = tarnplat::SpoolJobBytes(static_cast<DWORD>(job));
  EXPECT_FALSE(decoded.pjlHeader.empty());
  EXPECT_TRUE(decoded.streamHeader.has_value());
  std::vector<std::string> names;
  for (const tarnpxl::Operator& o : decoded.operators)
    if (o.name == "BeginSession" || o.name == "BeginPage" || o.name == "EndPage" || o.name == "EndSession")
      names.push_back(o.name);
  EXPECT_EQ(names, (std::vector<std::string>{"BeginSession", "BeginPage", "EndPage", "BeginPage", "EndPage",
                                             "EndSession"}));
  // Beside the build, for a look with an interpreter by hand.
  if (FILE* f = std::fopen(TARN_BINARY_DIR "/draw/front-two-pages.pxl", "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// Documents whose pages go through the page store reach the spooler as
// whole jobs with their pages replayed: copies, tiles, booklet sides.
TEST_F(DriverHost, StoredPagesReachTheSpoolerReplayed) {
  // The printed count follows from the layout: 2 pages x 2 copies give 4, a poster of 2 x 2
  // spreads 1 page over 4 sheets, and a booklet puts 4 pages on 2 sides. Reverse order and colour
  // per page leave the count as it was.
  struct Case {
    const char* what;
    std::vector<DcOverride> settings;
    int pages;
    int printed;  // BeginPage operators
  } cases[] = {
      {"two copies collated by the driver", {Set(12, 2), Set(18, 1)}, 2, 4},
      {"reverse order", {Set(1312, 1)}, 3, 3},
      {"colour decided per page", {Set(270, 3), Set(1289, 1)}, 2, 2},
      {"poster of 2 x 2", {Set(321, 1), Set(296, 0x0202)}, 1, 4},
      {"booklet of four pages", {Set(321, 2)}, 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HDC dc = CreateDc(Devmode(c.settings));
    ASSERT_NE(dc, nullptr) << "error " << lastError_;
    DOCINFOW doc{sizeof(DOCINFOW), u"Stored", nullptr, nullptr, 0};
    const int job = StartDocW(dc, &doc);
    ASSERT_GT(job, 0);
    for (int page = 0; page < c.pages; ++page) {
      ASSERT_GT(StartPage(dc), 0);
      ASSERT_GT(EndPage(dc), 0);
    }
    ASSERT_GT(EndDoc(dc), 0);
    const tarnpxl::Job decoded = DecodeSpoolJob(job);
    int begins = 0, ends = 0;
    for (const tarnpxl::Operator& o : decoded.operators) {
      begins += o.name == "BeginPage" ? 1 : 0;
      ends += o.name == "EndPage" ? 1 : 0;
    }
    // Begins and ends are counted apart, so a replayed page that is left open fails the second
    // check even when the first one holds.
    EXPECT_EQ(c.printed, begins);
    EXPECT_EQ(c.printed, ends);
  }
}

}  // namespace
