// The document and device sheets run headlessly through the window model's
// compstui host on the sample printer: INIT with the page sets' tabs, the
// information header, a user's OK or Cancel, SET_RESULT's storage and
// DESTROY.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/memory_count.h"
#include "tarnplat/compstui.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarndevmode/printer_data.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnui/doc_events.h"
#include "tarnui/status_monitor.h"
#include "tarnui/plugin.h"
#include "tarnui/property_sheets.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_units.h"

namespace {

using tarnplat::UiDriver;

HWND CurrentPage(HWND frame) { return reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// What the sheet state said while the sheet was open.
struct Seen {
  bool open = false;
  WORD flags = 0;
  std::int32_t permission = -1;
  DWORD kind = 0;
  int pages = 0;
};

// The step copies the values out while the sheet is up, because the tests look at them only after
// the call that showed it has returned. It returns true even when the page has no sheet state, so
// that case shows up only as open staying false. The step keeps the bare pointer, so the Seen
// object must outlive the driver's run.
UiDriver::Step Look(Seen* seen) {
  return UiDriver::Do("look at the sheet", [seen](HWND frame) {
    HWND page = CurrentPage(frame);
    const tarnui::SheetState* sheet = pg_GetSheetState(page);
    if (!sheet) return true;
    seen->open = true;
    seen->flags = sheet->sheetFlags;
    seen->permission = sheet->permission;
    seen->kind = sheet->sheetKind;
    seen->pages = sheet->hostPageCount;
    return true;
  });
}

// Reads one text setting out of a devmode. A failed read gives a marker text, so it cannot pass
// for a setting that is merely empty; a null value pointer gives the empty string. The text is
// copied before the holder that supplies its pointer goes out of scope.
std::u16string RunTextSetting(void* devmode, std::uint16_t id) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, nullptr, &type, &size, &holder) != tarndm::kDmaOk) return u"<unreadable>";
  const auto* text = static_cast<const char16_t*>(holder.Pointer());
  return text ? std::u16string(text) : std::u16string();
}

class SheetRunTest : public uiplugintest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    ASSERT_TRUE(DrvPrinterEvent(Name(), PRINTER_EVENT_INITIALIZE, 0, 0));
    ASSERT_NE(std::getenv("TARN_MODULE_PATH"), nullptr) << "compstui is found through the module path";
  }
  void TearDown() override {
    // This runs even when a test stopped at a fatal assertion before its own reset, so its windows
    // do not carry over into the next test.
    tarnplat::ResetWindowModel();
    SamplePrinterTest::TearDown();
  }
  // Counts the entries in the host directory behind C:\temp whose names start with QVF. A
  // directory that cannot be opened gives an empty iteration and therefore 0, not an exception.
  std::size_t DocPropFiles() const {
    std::size_t n = 0;
    std::error_code ec;
    // A search from the back limited to position 0 can match only at the start, so it is a prefix
    // test; each match adds 1.
    for (const auto& e : std::filesystem::directory_iterator(root_.drive_c() + "/temp", ec))
      n += e.path().filename().string().rfind("QVF", 0) == 0;
    return n;
  }
  // Runs the sheet of `callback` with `lParam` through compstui, playing
  // the steps; the host's answer.
  LONG Show(void* callback, LPARAM lParam, std::vector<UiDriver::Step> steps, LONG* result) {
    // The steps must be queued before the call, because they play while the sheet is open and the
    // answer comes only after it closes. That is why callers end their steps with a click that
    // closes the sheet.
    UiDriver driver;
    driver.Queue(std::move(steps));
    const LONG answer = ui_CallCommonPropertySheet(nullptr, callback, lParam, result);
    // The message part is evaluated only when the expectation fails, so front() is not reached on
    // an empty list.
    EXPECT_TRUE(driver.Failures().empty()) << driver.Failures().front();
    // A step left over means the sheet closed, or never opened, before the whole script was
    // played.
    EXPECT_EQ(driver.Pending(), 0u);
    return answer;
  }
};

TEST_F(SheetRunTest, SheetFlagsAndPermissionFollowTheHeader) {
  struct Case {
    const char* name;
    bool document;
    DWORD mode;   // document: fMode
    WORD flags;   // device: header Flags
    WORD expectedFlags;
    std::int32_t expectedPermission;
  };
  // In this table a document sheet expects 0x21, or 0x11 once DM_USER_DEFAULT is added, and a
  // device sheet 0x12. Taking permission away, through fMode for a document and through Flags for
  // a device, leaves those flags alone and only turns the permission from 1 to 0.
  const Case cases[] = {
      {"an application's document sheet", true, DM_PROMPT | DM_COPY, 0, 0x21, 1},
      {"the printer's default preferences", true, DM_PROMPT | DM_COPY | DM_USER_DEFAULT, 0, 0x11, 1},
      {"a document sheet without permission", true, DM_PROMPT | DM_COPY | DM_NOPERMISSION, 0, 0x21, 0},
      {"the device sheet", false, 0, 0, 0x12, 1},
      {"the device sheet without permission", false, 0, DPS_NOPERMISSION, 0x12, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0);
    // Both headers are built for each case, but only the one matching c.document is passed on. The
    // input devmode is null, so the sheet gets no earlier settings from the caller.
    DOCUMENTPROPERTYHEADER document{sizeof(DOCUMENTPROPERTYHEADER), 0, printer_, Name(), nullptr,
                                    reinterpret_cast<DEVMODEW*>(out.data()), 0, c.mode};
    DEVICEPROPERTYHEADER device{sizeof(DEVICEPROPERTYHEADER), c.flags, printer_, nullptr};
    Seen seen;
    // CPSUI_CANCEL is 0, so starting from 77 shows that the result was really written.
    LONG result = 77;
    const LONG answer =
        c.document ? Show(reinterpret_cast<void*>(&DrvDocumentPropertySheets), reinterpret_cast<LPARAM>(&document),
                          {Look(&seen), UiDriver::Click(IDCANCEL)}, &result)
                   : Show(reinterpret_cast<void*>(&DrvDevicePropertySheets), reinterpret_cast<LPARAM>(&device),
                          {Look(&seen), UiDriver::Click(IDCANCEL)}, &result);
    EXPECT_EQ(answer, 1) << c.name;
    EXPECT_EQ(result, CPSUI_CANCEL) << c.name;
    ASSERT_TRUE(seen.open) << c.name;
    EXPECT_EQ(seen.flags, c.expectedFlags) << c.name;
    EXPECT_EQ(seen.permission, c.expectedPermission) << c.name;
    EXPECT_EQ(seen.kind, c.document ? tarnui::kSheetDocument : tarnui::kSheetDevice) << c.name;
    EXPECT_GT(seen.pages, 0) << c.name;
    tarnplat::ResetWindowModel();
  }
  EXPECT_EQ(DocPropFiles(), 0u) << "cancel stores nothing";
}

TEST_F(SheetRunTest, DocumentPropertiesWithPromptStoreTheConfirmedSheet) {
  std::vector<std::uint8_t> out(tarndm::kDriverDevmodeSize, 0);
  const std::uint32_t references = utl_ResourceFileRefCount();
  // Clears the recorded host calls, so the loop below counts only those made for this sheet.
  tarnplat::ResetComPropSheetCalls();
  Seen seen;
  UiDriver driver;
  driver.Queue({Look(&seen), UiDriver::Click(IDOK)});
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, Name(), reinterpret_cast<DEVMODEW*>(out.data()), nullptr,
                                  DM_PROMPT | DM_COPY),
            IDOK);
  EXPECT_TRUE(driver.Failures().empty());
  ASSERT_TRUE(seen.open);
  // OK reported the result through the host, and the export stored it: an
  // application's sheet keeps its device part in a file of its own.
  int setResults = 0, added = 0;
  // A page counts as added only when the host answered with a nonzero handle; the total must then
  // match the page count the sheet state held while open.
  for (const auto& call : tarnplat::ComPropSheetCalls()) {
    setResults += call.function == CPSFUNC_SET_RESULT;
    added += call.function == CPSFUNC_ADD_HPROPSHEETPAGE && call.answer != 0;
  }
  EXPECT_GE(setResults, 1);
  EXPECT_EQ(added, seen.pages);
  const std::u16string path = RunTextSetting(out.data(), tarncore::fid::kDocPropFile);
  EXPECT_EQ(path.rfind(u"C:\\temp\\QVF", 0), 0u);
  EXPECT_EQ(DocPropFiles(), 1u);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(out.data())->dmSize, sizeof(DEVMODEW));
  // DESTROY gave back the resource-file reference INIT took.
  EXPECT_EQ(utl_ResourceFileRefCount(), references);

  // The document opens its sheet again with what it kept: the sheet reads
  // the file it names and a confirmation writes that same file.
  std::vector<std::uint8_t> again(tarndm::kDriverDevmodeSize, 0);
  UiDriver reopen;
  reopen.Queue({UiDriver::Click(IDOK)});
  // The first output devmode now serves as input. Getting the same path back, with the file count
  // still at 1, shows that no second file was made.
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, Name(), reinterpret_cast<DEVMODEW*>(again.data()),
                                  reinterpret_cast<DEVMODEW*>(out.data()), DM_PROMPT | DM_COPY),
            IDOK);
  EXPECT_EQ(TextSetting(again.data(), tarncore::fid::kDocPropFile), path);
  EXPECT_EQ(DocPropFiles(), 1u);

  // Cancel: IDCANCEL, nothing stored.
  std::vector<std::uint8_t> cancelled(tarndm::kDriverDevmodeSize, 0);
  UiDriver cancel;
  cancel.Queue({UiDriver::Click(IDCANCEL)});
  EXPECT_EQ(DrvDocumentProperties(nullptr, printer_, Name(), reinterpret_cast<DEVMODEW*>(cancelled.data()), nullptr,
                                  DM_PROMPT | DM_COPY),
            IDCANCEL);
  // The buffer began as zeros and must still be all zeros; the one remaining file is the one from
  // the confirmed sheets.
  EXPECT_EQ(cancelled, std::vector<std::uint8_t>(tarndm::kDriverDevmodeSize, 0));
  EXPECT_EQ(DocPropFiles(), 1u);
}

int g_utilityStarts = 0;
// Takes the launcher's place: it counts the request, starts nothing and reports success. The count
// is a global because the function receives no context, so the test sets it to 0 first.
bool CountStart(LPCWSTR, std::u16string*) {
  ++g_utilityStarts;
  return true;
}

// An unreadable value or one of the wrong size gives 0xFFFFFFFF, which fails both the comparison
// with 1 and the one with 0.
DWORD OpenSheetCount(HANDLE printer) {
  std::vector<BYTE> value;
  if (dev_ReadMonitorValue(printer, &value, tarnui::kMonitorReferenceCounter) != tarnui::kMonitorValueRead ||
      value.size() != sizeof(DWORD))
    return 0xFFFFFFFF;
  DWORD n = 0;
  std::memcpy(&n, value.data(), sizeof n);
  return n;
}

TEST_F(SheetRunTest, DocumentSheetCountsItselfOpenForTheStatusMonitor) {
  // The printer's settings turn the status link on.
  SetPrinterSetting(tarncore::fid::kStatusLink, 1);
  // A fatal assertion inside a helper leaves only that helper, so the test has to check for it and
  // stop itself.
  if (HasFatalFailure()) return;

  g_utilityStarts = 0;
  tarnui::dev_SetProcessLauncher(CountStart);
  std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0);
  DOCUMENTPROPERTYHEADER document{sizeof(DOCUMENTPROPERTYHEADER), 0, printer_, Name(), nullptr,
                                  reinterpret_cast<DEVMODEW*>(out.data()), 0, DM_PROMPT | DM_COPY};
  // Starts at 0, so a counting step that never ran fails the comparison with 1 below.
  DWORD whileOpen = 0;
  LONG result = 0;
  Show(reinterpret_cast<void*>(&DrvDocumentPropertySheets), reinterpret_cast<LPARAM>(&document),
       {UiDriver::Do("count", [&](HWND) {
          whileOpen = OpenSheetCount(printer_);
          return true;
        }),
        UiDriver::Click(IDCANCEL)},
       &result);
  // Takes CountStart out before the checks, so that later tests do not launch through it.
  tarnui::dev_SetProcessLauncher(nullptr);
  EXPECT_EQ(whileOpen, 1u);
  EXPECT_EQ(OpenSheetCount(printer_), 0u);
  EXPECT_EQ(g_utilityStarts, 1);
}

TEST_F(SheetRunTest, PrinterPropertiesShowTheDeviceSheetReadOnlyWithoutPermission) {
  HANDLE user = nullptr;
  // The second handle is opened without printer defaults, so it asks for no administrative access;
  // the two cases differ only in the handle they pass.
  ASSERT_TRUE(OpenPrinterW(Name(), &user, nullptr));
  struct Case {
    const char* name;
    HANDLE printer;
    std::int32_t permission;
  };
  const Case cases[] = {{"an administrator", printer_, 1}, {"a user whose probe fails", user, 0}};
  for (const Case& c : cases) {
    Seen seen;
    UiDriver driver;
    driver.Queue({Look(&seen), UiDriver::Click(IDOK)});
    EXPECT_TRUE(PrinterProperties(nullptr, c.printer)) << c.name;
    EXPECT_TRUE(driver.Failures().empty()) << c.name;
    ASSERT_TRUE(seen.open) << c.name;
    // The flags are the same for both handles; only the permission tells the read-only sheet
    // apart.
    EXPECT_EQ(seen.flags, 0x12) << c.name;
    EXPECT_EQ(seen.permission, c.permission) << c.name;
    tarnplat::ResetWindowModel();
  }
  ClosePrinter(user);
}

// A sheet gives back every global block it took, its pages' tooltip
// records included. The first opening may fill the process's caches; every
// later one leaves the count of live blocks where it found it.
TEST_F(SheetRunTest, ASheetOpenedAndClosedLeavesNoGlobalBlockBehind) {
  struct Case {
    const char* name;
    bool document;
  };
  const Case cases[] = {{"the document sheet", true}, {"the device sheet", false}};
  for (const Case& c : cases) {
    // Declared outside the lambda so that the value survives it; each opening overwrites it, and
    // the check at the end sees the second one.
    bool hotspots = false;
    auto open = [&] {
      std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0);
      DOCUMENTPROPERTYHEADER document{sizeof(DOCUMENTPROPERTYHEADER), 0, printer_, Name(), nullptr,
                                      reinterpret_cast<DEVMODEW*>(out.data()), 0, DM_PROMPT | DM_COPY};
      DEVICEPROPERTYHEADER device{sizeof(DEVICEPROPERTYHEADER), 0, printer_, nullptr};
      const std::vector<UiDriver::Step> steps = {
          UiDriver::Do("look for the tooltip records",
                       [&](HWND frame) {
                         const tarnui::SheetState* sheet = pg_GetSheetState(CurrentPage(frame));
                         hotspots = sheet && pg_GetHotspotRecord(sheet);
                         return true;
                       }),
          UiDriver::Click(IDCANCEL)};
      LONG result = 0;
      if (c.document)
        Show(reinterpret_cast<void*>(&DrvDocumentPropertySheets), reinterpret_cast<LPARAM>(&document), steps, &result);
      else
        Show(reinterpret_cast<void*>(&DrvDevicePropertySheets), reinterpret_cast<LPARAM>(&device), steps, &result);
      EXPECT_EQ(result, CPSUI_CANCEL) << c.name;
      // The reset belongs to each opening, so windows left in the model are gone before the blocks
      // are counted.
      tarnplat::ResetWindowModel();
    };
    open();
    // The baseline is taken after one full opening. If that opening cached 3 blocks, they are in
    // both counts and cancel out, while a block lost by the second opening makes the later count 1
    // higher.
    const std::size_t before = tarn_CountGlobalBlocks();
    open();
    EXPECT_EQ(tarn_CountGlobalBlocks(), before) << c.name;
    // The document sheet's main page keeps a tooltip record while it is open.
    if (c.document) {
      // Without this check the equal counts could come from a sheet that never had a tooltip
      // record to give back.
      EXPECT_TRUE(hotspots);
    }
  }
}

}  // namespace
