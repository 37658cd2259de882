// The plug-in's entry points: its export list and start-up, the bounded
// message formatter, document properties without a sheet, colour profiles,
// the DEVMODE check before printing and the directory values.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/trace.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/testing/exports_check.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/winspool.h"
#include "tarndevmode/printer_data.h"
#include "tarnplat/msgbox.h"
#include "tarnui/plugin.h"
#include "plugin_fixture.h"

namespace {

TEST(PluginModule, ExportsExactlyItsList) { tarn::testing::CheckExports("libtarnui.so", TARN_TARNUI_EXPORTS); }

// The functions are looked up in the loaded module and not called by name, so that each call runs
// on that module's own state. The output buffer starts as zeros, which means the dmSize check can
// pass only if the merge filled in the header.
TEST(PluginModule, LoadingRunsDllInitialize) {
  tarn::testing::TempRoot root;
  tarn::testing::SampleDriver driver(root);
  ASSERT_EQ(driver.Install(), "");
  // The module has a core of its own: only its entry point can have wired
  // it, so a merge that needs the model reader shows that it ran.
  HMODULE module = LoadLibraryA(TARN_MODULE_DIR "/libtarnui.so");
  ASSERT_NE(module, nullptr);
  auto properties = reinterpret_cast<decltype(&DrvDocumentProperties)>(GetProcAddress(module, "DrvDocumentProperties"));
  ASSERT_NE(properties, nullptr);
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer, nullptr));
  std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0);
  EXPECT_EQ(properties(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(out.data()), nullptr, DM_COPY), IDOK);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmSize, sizeof(DEVMODEW));
  ClosePrinter(printer);
  auto initialize = reinterpret_cast<decltype(&DllInitialize)>(GetProcAddress(module, "DllInitialize"));
  ASSERT_NE(initialize, nullptr);
  // Windows passes reasons 0 to 3 to a DLL's entry point, so 7 matches none of them.
  EXPECT_EQ(initialize(module, 7, nullptr), TRUE);  // other reasons change nothing
  // Both function pointers lead into the module, so unloading comes after the last call through
  // them.
  EXPECT_TRUE(FreeLibrary(module));
  driver.Remove();
}

// The text has 26 characters. The return value counts the characters written without the
// terminator, while `needed` counts the whole text with it, so it is 27 in every case, whatever
// the buffer. With size 10 the result is "Invalid D", which is 9 characters plus the terminator.
TEST(FormatMessage, WritesWithinTheBufferAndReportsTheWholeSize) {
  struct Case {
    const char* name;
    DWORD size;
    // When false, a null pointer is passed together with a size that is not zero, which separates
    // a missing buffer from an empty one.
    bool buffer;
    const char16_t* expected;  // null: nothing written
    int written;
  };
  const Case cases[] = {
      {"a 10-character buffer takes 9 characters and the terminator", 10, true, u"Invalid D", 9},
      {"a buffer of the needed size takes the whole text", 27, true, u"Invalid DEVMODE structure.", 26},
      {"size 0 writes nothing", 0, true, nullptr, 0},
      {"a null buffer writes nothing", 10, false, nullptr, 0},
      {"size 1 writes the terminator only", 1, true, u"", 0},
  };
  for (const Case& c : cases) {
    WCHAR buffer[40];
    // The marker character does not occur in the text, so any position that still holds it was not
    // written.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    DWORD needed = 0;
    const int written = ui_FormatMessage(nullptr, c.buffer ? buffer : nullptr, c.size, &needed,
                                         tarnui::kInvalidDevmodeText, {});
    EXPECT_EQ(written, c.written) << c.name;
    EXPECT_EQ(needed, 27u) << c.name;
    if (c.expected) {
      EXPECT_EQ(std::u16string(buffer), c.expected) << c.name;
    } else {
      EXPECT_EQ(buffer[0], u'#') << c.name;
    }
    // The first position after the stated size must still hold the marker: index 10 for size 10,
    // index 27 for size 27. For size 0 this is the very first character. The bound of 39 keeps the
    // index inside the array if a case with a larger size is added.
    EXPECT_EQ(buffer[c.size < 40 ? c.size : 39], u'#') << c.name;  // nothing past the buffer
  }
}

// Six arguments serve the six conversions from %s to %c. The null string prints as one space, the
// unknown %q prints its letter and has no argument of its own, and %% gives a percent sign. That
// makes 20 characters, or 21 with the terminator.
TEST(FormatMessage, Conversions) {
  WCHAR buffer[64] = {};
  DWORD needed = 0;
  // A typed variable makes this a null string; a bare nullptr would not say which kind of argument
  // is meant.
  const char16_t* none = nullptr;
  const tarncore::FormatArg args[] = {u"tray", none, -5, 255u, 255u, static_cast<unsigned>(u'Z')};
  const int written = ui_FormatMessage(nullptr, buffer, 64, &needed, u"%s|%s|%d|%x|%X|%c|%q%%", args);
  EXPECT_EQ(std::u16string(buffer), u"tray| |-5|ff|FF|Z|q%");
  EXPECT_EQ(written, 20);
  EXPECT_EQ(needed, 21u);
}

// The plug-in's exports on the installed sample printer.
using PluginTest = uiplugintest::SamplePrinterTest;

// Mode 0 is the size query a caller makes before it allocates. The buffer is filled with 0xA5 and
// compared as a whole, so a single changed byte would show. The advanced call answers the same
// size when it has no output DEVMODE.
TEST_F(PluginTest, DocumentPropertiesWithModeZeroAnswerTheSizeAndTouchNothing) {
  std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0xA5);
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, Name(), dm,
                                  nullptr, 0),
            1604);
  EXPECT_EQ(out, std::vector<std::uint8_t>(tarnui::kDocumentPartBytes, 0xA5));
  EXPECT_EQ(DrvAdvancedDocumentProperties(nullptr, printer_, nullptr, nullptr, nullptr), 1604);
}

TEST_F(PluginTest, DocumentPropertiesCopyThePrinterSettings) {
  std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(out.data());
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), dm,
                                  nullptr, DM_COPY),
            IDOK);
  EXPECT_EQ(dm->dmSize, sizeof(DEVMODEW));
  // The two parts add up to the size that mode 0 answers, so a buffer allocated from that answer
  // holds the complete DEVMODE.
  EXPECT_EQ(dm->dmSize + dm->dmDriverExtra, 1604);
  // Asking for the sheet without one: the sheet cannot be shown.
  EXPECT_EQ(DrvAdvancedDocumentProperties(nullptr, printer_, nullptr, dm, nullptr), 0);
}

// Sizes are in bytes, not characters. On success the size keeps the caller's value, 64 in the
// first case, and is not lowered to what was used; only the short buffer gets it rewritten. The
// flags are set only when a name was delivered.
TEST_F(PluginTest, ColourProfile) {
  struct Case {
    const char* name;
    ULONG mode;
    ULONG size;
    BOOL result;
    ULONG sizeAfter;
    DWORD error;
    const char16_t* name16;  // expected buffer text, null: untouched
  };
  // sizeof includes the terminator: 12 characters and the terminator at 2 bytes each give 26. The
  // short case passes 24, just one character too few.
  const ULONG needed = sizeof(u"VTQ820CL.ICM");
  const Case cases[] = {
      {"the device profile's file", QCP_DEVICEPROFILE, 64, TRUE, 64, 0, u"VTQ820CL.ICM"},
      {"exactly the needed size", QCP_DEVICEPROFILE, needed, TRUE, needed, 0, u"VTQ820CL.ICM"},
      {"a short buffer gets the needed size", QCP_DEVICEPROFILE, needed - 2, FALSE, needed, ERROR_INSUFFICIENT_BUFFER,
       nullptr},
      {"another query mode", QCP_SOURCEPROFILE, 64, FALSE, 64, 0, nullptr},
  };
  std::vector<std::uint8_t> devmode(tarnui::kDocumentPartBytes, 0);
  for (const Case& c : cases) {
    WCHAR buffer[32];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    ULONG size = c.size, flags = 0;
    // The last error persists between calls, so the code left by the short-buffer case would
    // otherwise still be there when the next case is checked.
    SetLastError(0);
    EXPECT_EQ(DrvQueryColorProfile(printer_, reinterpret_cast<DEVMODEW*>(devmode.data()), c.mode, buffer, &size,
                                   &flags),
              c.result)
        << c.name;
    EXPECT_EQ(size, c.sizeAfter) << c.name;
    // Only a short buffer reports an error of its own.
    if (c.error) {
      EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    else EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) << c.name;
    if (c.name16) {
      EXPECT_EQ(std::u16string(buffer), c.name16) << c.name;
      EXPECT_EQ(flags, static_cast<ULONG>(QCP_PROFILEDISK)) << c.name;
    } else {
      EXPECT_EQ(buffer[0], u'#') << c.name;
      EXPECT_EQ(flags, 0u) << c.name;
    }
  }
  WCHAR buffer[32] = {};
  ULONG size = 64, flags = 0;
  // Mode 0 is QCP_DEVICEPROFILE, the mode that succeeds above, so these refusals come from the
  // missing DEVMODE and the missing printer.
  EXPECT_FALSE(DrvQueryColorProfile(printer_, nullptr, 0, buffer, &size, &flags));  // no DEVMODE
  EXPECT_FALSE(DrvQueryColorProfile(nullptr, reinterpret_cast<DEVMODEW*>(devmode.data()), 0, buffer, &size, &flags));
}

TEST_F(PluginTest, ColourProfileOfAModelWithoutOne) {
  // With an empty replacement, AddVariant removes the text from "section 13 " to the end of that
  // line, which leaves a model that builds but names no profile.
  ASSERT_TRUE(AddVariant(u"Variant TQ820", "section 13 ", ""));
  HANDLE variant = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Variant TQ820"), &variant, nullptr));
  std::vector<std::uint8_t> devmode(tarnui::kDocumentPartBytes, 0);
  WCHAR buffer[32] = {};
  ULONG size = 64, flags = 0;
  SetLastError(0);
  EXPECT_FALSE(DrvQueryColorProfile(variant, reinterpret_cast<DEVMODEW*>(devmode.data()), 0, buffer, &size, &flags));
  // A caller takes this error as a request to retry with a larger buffer, which could not help
  // when there is no profile. The size stays at 64 for the same reason.
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, 64u);
  EXPECT_EQ(buffer[0], 0);  // untouched
  ClosePrinter(variant);
}

TEST_F(PluginTest, DevQueryPrintExRefusesAForeignDevmodeWithABoundedMessage) {
  std::vector<std::uint8_t> foreign(tarnui::kDocumentPartBytes, 0);
  auto* dm = reinterpret_cast<DEVMODEW*>(foreign.data());
  dm->dmSpecVersion = 0x0300;
  dm->dmSize = sizeof(DEVMODEW);
  WCHAR text[16];
  std::fill(std::begin(text), std::end(text), u'#');
  // The call is told about 10 of the 16 characters, which leaves text[10] as the guard that must
  // keep its marker.
  DEVQUERYPRINT_INFO info{sizeof(DEVQUERYPRINT_INFO), 1, printer_, dm, text, 10, 0};
  EXPECT_FALSE(DevQueryPrintEx(&info));
  EXPECT_EQ(std::u16string(text), u"Invalid D");
  EXPECT_EQ(text[10], u'#');
  EXPECT_EQ(info.cchNeeded, 27u);

  // Without a buffer the call is still refused and still reports the size. cchNeeded is cleared
  // first so that the 27 cannot be left over from the previous call.
  info.pszErrorStr = nullptr;
  info.cchErrorStr = 0;
  info.cchNeeded = 0;
  EXPECT_FALSE(DevQueryPrintEx(&info));
  EXPECT_EQ(info.cchNeeded, 27u);

  // The printer's own DEVMODE, and none at all, print.
  std::vector<std::uint8_t> own(tarnui::kDocumentPartBytes, 0);
  ASSERT_EQ(DrvDocumentProperties(nullptr, printer_, nullptr, reinterpret_cast<DEVMODEW*>(own.data()), nullptr,
                                  DM_COPY),
            IDOK);
  // The same structure is used again with only the DEVMODE exchanged, so the change from refusal
  // to approval depends on that pointer alone.
  info.pDevMode = reinterpret_cast<DEVMODEW*>(own.data());
  EXPECT_TRUE(DevQueryPrintEx(&info));
  info.pDevMode = nullptr;
  EXPECT_TRUE(DevQueryPrintEx(&info));
  EXPECT_FALSE(DevQueryPrintEx(nullptr));
}

TEST_F(PluginTest, DeviceCapabilitiesAnswerThroughTheCore) {
  // The number of papers, then the papers themselves.
  const DWORD count = DrvDeviceCapabilities(printer_, nullptr, DC_PAPERS, nullptr, nullptr);
  // Failure is 0xFFFFFFFF, a huge number when unsigned. Read as LONG it is -1 and stops the test
  // before the vector is sized from it.
  ASSERT_GT(static_cast<LONG>(count), 0);
  std::vector<WORD> papers(count, 0);
  EXPECT_EQ(DrvDeviceCapabilities(printer_, nullptr, DC_PAPERS, papers.data(), nullptr), count);
  EXPECT_NE(papers[0], 0);
  EXPECT_EQ(DrvDeviceCapabilities(printer_, nullptr, 0x7FFF, nullptr, nullptr), 0xFFFFFFFFu);  // no such index
}

// The duplex value follows the duplex unit. The stapling value is 1 when one of the staple units
// or the finisher is present and the stapler setting is on: finisher 2 with stapler 1 gives 1,
// finisher 2 with stapler 0 gives 0, and stapler 1 with no unit also gives 0.
TEST_F(PluginTest, DirectoryValuesFollowTheSettings) {
  std::vector<std::uint8_t> base(tarndm::kPrinterDataSize, 0);
  DWORD size = static_cast<DWORD>(base.size());
  ASSERT_TRUE(GetUpgradedPrinterData(printer_, base.data(), &size));
  struct Case {
    // The widths match the types passed to fid_SetValue below (4-byte integer, byte, word),
    // because the value is handed over as a bare address with its size.
    std::int32_t duplex, stapleA, stapleB;
    std::uint8_t finisher;
    std::uint16_t stapler;
    BYTE duplexValue, staplingValue;
  };
  const Case cases[] = {
      {1, 0, 0, 0, 1, 1, 0},  // a duplex unit, nothing that staples
      {0, 1, 0, 0, 1, 0, 1},  // a stapling unit that works
      {0, 0, 1, 0, 1, 0, 1},
      {0, 0, 0, 2, 1, 0, 1},  // a finisher that works
      {0, 0, 0, 2, 0, 0, 0},  // a finisher whose stapler does not
      {0, 0, 0, 0, 1, 0, 0},  // a stapler without a unit to hold it
  };
  for (const Case& c : cases) {
    // Each case starts from a copy of the stored settings, so no unit set by an earlier row
    // carries over.
    std::vector<std::uint8_t> block = base;
    // These settings belong to the printer's block, so no DEVMODE is passed.
    ASSERT_EQ(fid_SetValue(tarnui::kFidDuplexUnit, nullptr, block.data(), tarndm::kTypeInt32, 4, &c.duplex),
              tarndm::kDmaOk);
    ASSERT_EQ(fid_SetValue(tarnui::kFidStapleUnitA, nullptr, block.data(), tarndm::kTypeInt32, 4, &c.stapleA),
              tarndm::kDmaOk);
    ASSERT_EQ(fid_SetValue(tarnui::kFidStapleUnitB, nullptr, block.data(), tarndm::kTypeInt32, 4, &c.stapleB),
              tarndm::kDmaOk);
    ASSERT_EQ(fid_SetValue(tarnui::kFidFinisherKind, nullptr, block.data(), tarndm::kTypeByte, 1, &c.finisher),
              tarndm::kDmaOk);
    ASSERT_EQ(fid_SetValue(tarnui::kFidStaplerSupport, nullptr, block.data(), tarndm::kTypeWord, 2, &c.stapler),
              tarndm::kDmaOk);
    EXPECT_TRUE(ui_PublishDsCapabilities(printer_, block.data()));
    const struct {
      const char16_t* name;
      BYTE expected;
    } values[] = {{tarnui::kDsDuplexValue, c.duplexValue}, {tarnui::kDsStaplingValue, c.staplingValue}};
    for (const auto& v : values) {
      // Neither expected value is 0xFF, so a read that leaves the byte alone cannot pass as a
      // result.
      BYTE value = 0xFF;
      DWORD type = 0, needed = 0;
      ASSERT_EQ(GetPrinterDataExW(printer_, tarnui::kDsDriverKey, v.name, &type, &value, 1, &needed), ERROR_SUCCESS);
      EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
      EXPECT_EQ(needed, 1u);
      // The finisher is widened to int because a stream would print a byte as a character.
      EXPECT_EQ(value, v.expected) << c.duplex << c.stapleA << c.stapleB << int{c.finisher} << c.stapler;
    }
  }
}

// The sheet exports answer -1 when their parameter is 0. Event 1 is DOCUMENTEVENT_CREATEDCPRE,
// which works on input and output buffers; with neither it fails, with or without a printer.
TEST_F(PluginTest, SheetExportsWithoutSheetInformation) {
  EXPECT_EQ(DrvDevicePropertySheets(nullptr, 0), -1);
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, 0), -1);
  EXPECT_EQ(DrvDocumentEvent(printer_, nullptr, 1, 0, nullptr, 0, nullptr), -1);
  EXPECT_EQ(DrvDocumentEvent(nullptr, nullptr, 1, 0, nullptr, 0, nullptr), -1);
  // Without a sheet, the document sheet's export merges the header.
  std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0);
  // The mode holds DM_COPY without DM_PROMPT, so no sheet is asked for: the export merges the
  // settings into the output buffer, answers 1 and puts the number of bytes in cbOut.
  DOCUMENTPROPERTYHEADER header{sizeof(header), 0, printer_, nullptr, nullptr,
                                reinterpret_cast<DEVMODEW*>(out.data()), 0, DM_COPY};
  EXPECT_EQ(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 1);
  EXPECT_EQ(header.cbOut, 1604u);
}

// Every export's bracket: its entry and exit lines, and no resource-file
// reference left behind.
TEST_F(PluginTest, ExportsTraceTheirBracket) {
  std::vector<std::u16string> lines;
  // The sink keeps a reference to `lines`, a local of this test, which is why it is taken out
  // again at the end.
  tarncore::SetTraceDebuggerSink([&](const std::u16string& line) { lines.push_back(line); });
  ASSERT_TRUE(driver_->Write("tarnz.cfg", "[LOG]\r\nLog=0x80000003\r\n"));
  // The reset follows the writing of the configuration file, so that tracing starts over with the
  // log setting just stored.
  tarncore::testing::ResetTrace();
  // The count is compared with its value before the calls and not with zero, as references may
  // already be held at this point.
  const std::uint32_t references = utl_ResourceFileRefCount();

  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; the printer reaches
    // them as the argument.
    void (*call)(HANDLE printer);
    std::vector<std::u16string> expected;  // pieces of the lines, in order
  };
  // The pieces are searched for inside the lines, so other text around them does not matter. In
  // the last case the line break directly after the name shows that no return value was traced.
  const Case cases[] = {
      {"a sheet export without sheet information",
       [](HANDLE) { EXPECT_EQ(DrvDevicePropertySheets(nullptr, 0), -1); },
       {u"IN <<DrvDevicePropertySheets", u"OUT>>DrvDevicePropertySheets RetValue = -1"}},
      {"a document event without a printer: the entry line only",
       [](HANDLE) { EXPECT_EQ(DrvDocumentEvent(nullptr, nullptr, 1, 0, nullptr, 0, nullptr), -1); },
       {u"IN <<DrvDocumentEvent"}},
      {"document properties answer their size",
       [](HANDLE printer) { EXPECT_EQ(DrvDocumentProperties(nullptr, printer, nullptr, nullptr, nullptr, 0), 1604); },
       {u"IN <<DrvDocumentProperties", u"OUT>>DrvDocumentProperties RetValue = 1604"}},
      {"device capabilities in hexadecimal",
       [](HANDLE printer) { DrvDeviceCapabilities(printer, nullptr, 0x7FFF, nullptr, nullptr); },
       {u"IN <<DrvDeviceCapabilities", u"OUT>>DrvDeviceCapabilities RetValue = 0xFFFFFFFF"}},
      {"printer events have no value",
       [](HANDLE) { DrvPrinterEvent(const_cast<LPWSTR>(u"No such printer"), PRINTER_EVENT_DELETE, 0, 0); },
       {u"IN <<DrvPrinterEvent", u"OUT>>DrvPrinterEvent\r\n"}},
  };
  for (const Case& c : cases) {
    lines.clear();
    c.call(printer_);
    // The exact count catches extra lines as well as missing ones, such as an exit line for the
    // event without a printer. It also keeps the index into `expected` within range.
    ASSERT_EQ(lines.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_NE(lines[i].find(c.expected[i]), std::u16string::npos) << c.name << " line " << i;
    EXPECT_EQ(utl_ResourceFileRefCount(), references) << c.name;
  }
  // The second reset keeps the trace state built up here from reaching later tests.
  tarncore::SetTraceDebuggerSink(nullptr);
  tarncore::testing::ResetTrace();
}

}  // namespace
