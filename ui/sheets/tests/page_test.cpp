// Pages built from control rows over the resource file's test template, run
// headlessly: a property sheet through the common property-sheet host
// (activate, type, apply, reset), a modal dialog with its common buttons,
// read-only mode and a picture of the page.

#include <png.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "devmode_fixture.h"
#include "sheet_test_page.h"
#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/setting_ids.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_records.h"
#include "tarnplat/compstui.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winreg.h"
#include "tarnstore/pd_user.h"
#include "tarnplat/win32ext.h"
#include "tarncst/cst_apply.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/favorites.h"
#include "tarnmodel/ddd_caps.h"
#include "tarncst/cst_services.h"
#include "tarnplat/htmlhelp.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnui/margins.h"
#include "tarnui/page_tables.h"
#include "tarnui/row_support.h"
#include "tarnui/ui_text.h"

namespace {

using tarnplat::UiDriver;
using tarnui::CallContext;
using tarnui::ControlRow;

// The page class is the index of a page's record in the sheet's table, so the three numbers must
// be distinct and inside the table.
constexpr std::int32_t kTestPageClass = 60;
constexpr std::int32_t kSecondPageClass = 59;
constexpr std::int32_t kDialogClass = 58;
// The events named "refresh 12" in the tests carry this number.
constexpr std::uint16_t kFidCopies = 12;
constexpr std::uint16_t kFidPaper = 8;
// The upper end of the range that CopiesRow accepts; the label text "Copies (1-999)" repeats it
// and must change with it.
constexpr int kMaxCopies = 999;

// What the rows and the stand-in item store saw.
struct Log {
  // One text for each thing seen, in the order it happened. The tests mostly count equal texts
  // instead of comparing the whole list.
  std::vector<std::string> events;
  int collateClicks = 0;
  int setResults = 0;
  // Stays -1 until the host has passed on a result.
  LRESULT lastResult = -1;
  std::int32_t tabHelpContext = 0;
  // Set while CopiesRow fills the field itself, so that the EN_CHANGE this causes is not taken for
  // typing.
  bool settingText = false;
  void Add(std::string e) { events.push_back(std::move(e)); }
  // Compares the whole text, so counting "validate 1" does not include "validate 12".
  int Count(const std::string& e) const {
    int n = 0;
    for (const auto& x : events) n += x == e ? 1 : 0;
    return n;
  }
};
// The rows and the item store are plain functions without a link to the fixture and reach the log
// through this pointer. It is valid between SetUp and TearDown of PageTest.
Log* g_log = nullptr;

// For WM_NOTIFY only, since lParam is read as an NMHDR. A code without a name of its own, such as
// PSN_HELP, becomes "notify".
std::string NotifyName(LPARAM lParam) {
  switch (reinterpret_cast<const NMHDR*>(lParam)->code) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_APPLY: return "apply";
    case PSN_RESET: return "reset";
    default: return "notify";
  }
}

// Gives -1 when the context has no settings, a value that is no valid number of copies.
std::int64_t ReadCopies(CallContext* context) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData)) return -1;
  return dmtest::GetSetting(devmode, printerData, kFidCopies);
}

// The number field: shows the copies setting, takes a typed number at once
// (a change the page must refresh for) and refuses to let the page go
// while it holds a number out of range.
std::int32_t CopiesRow(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                       const void*) {
  HWND page = pg_GetCallWindow(context);
  switch (message) {
    case WM_NOTIFY:
      if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE) {
        // SetDlgItemInt raises EN_CHANGE before it returns. Without the flag, merely showing the
        // page would store the number again, report a change and enable Apply.
        g_log->settingText = true;
        SetDlgItemInt(page, row->controlId, static_cast<UINT>(ReadCopies(context)), FALSE);
        g_log->settingText = false;
        return 0;
      }
      // Apply, reset and the other notifications need nothing from this row. PSN_KILLACTIVE goes
      // on into the check used for UIM_VALIDATE, where the answer 1 refuses to leave.
      if (reinterpret_cast<const NMHDR*>(lParam)->code != PSN_KILLACTIVE) return 0;
      [[fallthrough]];
    case tarnui::UIM_VALIDATE: {
      BOOL ok = FALSE;
      // An empty field, or text that is not a number, gives 0 with ok false and is logged as
      // "validate 0", just like a typed 0. Both are refused; 1 and 999 are the outermost numbers
      // that pass.
      const UINT n = GetDlgItemInt(page, row->controlId, &ok, FALSE);
      g_log->Add("validate " + std::to_string(n));
      return ok && n >= 1 && n <= kMaxCopies ? 0 : 1;
    }
    case WM_COMMAND: {
      // The high word of wParam is the control's notification code; focus changes of the edit
      // arrive as WM_COMMAND too and are ignored.
      if (HIWORD(wParam) != EN_CHANGE || g_log->settingText) return 0;
      BOOL ok = FALSE;
      const UINT n = GetDlgItemInt(page, row->controlId, &ok, FALSE);
      // A number out of range is not stored and not reported here, because the user may still be
      // typing. The settings keep the last good number and the refusal waits until the page is
      // left.
      if (!ok || n < 1 || n > kMaxCopies) return 0;
      void* devmode = nullptr;
      void* printerData = nullptr;
      pg_GetCallSettings(context, &devmode, &printerData);
      // The setting is written before the change is reported, since the refresh that follows reads
      // the labels from the settings.
      dmtest::SetSetting(devmode, printerData, kFidCopies, tarndm::kTypeShort, n);
      // Room for two IDs from zeroed memory, so the entry after the changed ID is 0. The list is
      // handed over with pg_SetChangeResult and is not freed here.
      auto* changed = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, 2 * sizeof(std::uint16_t)));
      changed[0] = kFidCopies;
      // The row does not refresh anything itself. It leaves the change in the context, and the
      // framework then calls the store's refresh, which logs "refresh 12".
      pg_SetChangeResult(context, 1, changed, row);
      return 0;
    }
    default:
      return 0;
  }
}

// Changes no setting and reports no change, so a click here leads to no refresh; the tests read
// the click counter.
std::int32_t CollateRow(CallContext*, UINT message, WPARAM wParam, LPARAM, const ControlRow*, const void*) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) ++g_log->collateClicks;
  return 0;
}

// The value text: the model's name of the current paper.
std::int32_t PaperRow(CallContext* context, UINT message, WPARAM, LPARAM lParam, const ControlRow* row, const void*) {
  // The message is tested before lParam is read as an NMHDR. With UIM_REFRESH the same parameter
  // carries the list of changed IDs.
  const bool show = (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE) ||
                    message == tarnui::UIM_REFRESH;
  if (!show) return 0;
  void* devmode = nullptr;
  void* printerData = nullptr;
  DddContext* model = pg_GetCallModel(context);
  if (!model || !pg_GetCallSettings(context, &devmode, &printerData)) return 1;
  const auto paper = static_cast<std::uint32_t>(dmtest::GetSetting(devmode, printerData, kFidPaper));
  WCHAR* name = nullptr;
  // A paper without a name leaves the text as it was.
  if (ddd_GetValueName(&model->primary, &model->shared, kFidPaper, &paper, &name) == 0 && name)
    SetDlgItemTextW(pg_GetCallWindow(context), row->controlId, name);
  // The name belongs to the caller. free accepts null, so one call serves found and missing names.
  std::free(name);
  return 0;
}

// A page-level row: hears every row message.
std::int32_t PageRow(CallContext*, UINT message, WPARAM, LPARAM lParam, const ControlRow*, const void*) {
  // Each message of interest becomes one event, and the counts in the tests rely on this row being
  // called once for a walk over the page's rows. It belongs to no control, so a command from a
  // control does not lead to it.
  if (message == WM_NOTIFY) g_log->Add("page " + NotifyName(lParam));
  if (message == WM_INITDIALOG) g_log->Add("page init");
  if (message == tarnui::UIM_REFRESH) g_log->Add("page refresh");
  if (message == tarnui::UIM_RESETDISPLAY) g_log->Add("page resetdisplay");
  return 0;
}

// The two flags ask for a refresh when the page is activated and again after a change.
const tarnui::ControlItem kCopiesItems[] = {{kFidCopies, tarnui::kRefreshOnActivate | tarnui::kRefreshAfterChange}};
const tarnui::ControlItem kPaperItems[] = {{kFidPaper, tarnui::kRefreshOnActivate | tarnui::kRefreshAfterChange}};
// A row refers to its flags by address, so the value needs an object that lives as long as the
// table.
const std::uint8_t kLabelByState = tarnui::kRowLabelByState;

// The order matters because the tables below take a number of rows from the start: the second page
// takes 1 and gets the page row alone, the dialog takes 3 and has no paper row, the first page
// takes all 4.
const ControlRow kTestRows[] = {
    {tarnui::kNoControl, 0, nullptr, tarnui::kKindNone, PageRow, nullptr, tarnui::kNoControl, tarnui::kNoControl,
     nullptr},
    {IDC_TEST_COPIES, 1, kCopiesItems, tarnui::kKindEdit, CopiesRow, nullptr, IDC_TEST_COPIES_LABEL,
     tarnui::kNoControl, nullptr},
    {IDC_TEST_COLLATE, 0, nullptr, tarnui::kKindCheckBox, CollateRow, nullptr, tarnui::kNoControl,
     tarnui::kNoControl, &kLabelByState},
    {IDC_TEST_PAPER, 1, kPaperItems, tarnui::kKindStatic, PaperRow, nullptr, IDC_TEST_PAPER_LABEL,
     tarnui::kNoControl, nullptr},
};
// A pair of zeros ends the map. The Defaults button is left out on purpose of the help test, which
// expects no help call for it.
const tarnui::HelpMapEntry kTestHelp[] = {{IDC_TEST_COPIES, 7001}, {IDC_TEST_COLLATE, 7002}, {0, 0}};
// Controls without a row that read-only mode has to treat as well, ended by kNoControl.
const std::int32_t kReadOnlyExtra[] = {IDC_TEST_GROUP, tarnui::kNoControl};

const tarnui::PageControls kTestControls{kTestRows, 4, tarnui::kTabHelpContext, kTestHelp, kReadOnlyExtra, 0};
const tarnui::PageControls kSecondControls{kTestRows, 1, tarnui::kTabHelpContext, nullptr, nullptr, 0};
// 4242 is the context number that the help test expects for the dialog as a whole, as opposed to
// the numbers of its controls in the map.
const tarnui::PageControls kDialogControls{kTestRows, 3, 4242, kTestHelp, nullptr, 0};

// The path of each message: the lookup turns it into a handler for this kind of page, and the
// dispatch calls it with the page class. A message without a slot gives 0 and stays with the
// dialog manager. The class is a constant here because a dialog procedure has no data of its own
// before WM_INITDIALOG.
INT_PTR CALLBACK TestPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  tarnui::PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, tarnui::kPageKindSheet, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, kTestPageClass, tarnui::kPageKindSheet, handler);
}

// Uses the same template as the first page. The class 59 alone gives it other rows, so it can be
// left without a check of the copies field.
INT_PTR CALLBACK SecondPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  tarnui::PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, tarnui::kPageKindSheet, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, kSecondPageClass, tarnui::kPageKindSheet, handler);
}

// With the modal kind, IDOK and the other common buttons reach the common rows, and the activation
// comes from the framework, since no property sheet sends PSN_SETACTIVE to a dialog.
INT_PTR CALLBACK TestDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  tarnui::PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, tarnui::kPageKindModal, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, kDialogClass, tarnui::kPageKindModal, handler);
}

const tarnui::PageTemplate kTestTemplate{IDD_FRAMEWORK_TEST_PAGE, TestPageProc, kTestPageClass, tarnui::kNoControl,
                                         0, nullptr, 0};
const tarnui::WndInfo kTestEntry{kTestPageClass, &kTestControls, &kTestTemplate};
// No page template, because the dialog is not a tab of the sheet. It needs an entry only to have
// its rows in the sheet's table.
const tarnui::WndInfo kDialogEntry{kDialogClass, &kDialogControls, nullptr};
const tarnui::WndInfo* const kDialogs[] = {&kDialogEntry};
// The dialog is listed as a sub-entry of the second page. That is how its record gets into the
// table although kEntries does not name it.
const tarnui::PageTemplate kSecondTemplate{IDD_FRAMEWORK_TEST_PAGE, SecondPageProc, kSecondPageClass,
                                           tarnui::kNoControl, 0, kDialogs, 1};
const tarnui::WndInfo kSecondEntry{kSecondPageClass, &kSecondControls, &kSecondTemplate};
// SheetCallback adds the pages in this order, so TabToPage(1) selects the second entry.
const tarnui::WndInfo* const kEntries[] = {&kTestEntry, &kSecondEntry};

// The item store as the framework sees it: records and, on a refresh,
// marks the sheet changed and sends the refresh to every row as the real
// store does.
const tarnui::ItemStoreOps kRecordingStore = {
    [](HWND, CallContext*, tarnui::SheetSession*, const ControlRow*, std::int32_t) {
      g_log->Add("build");
      return 1;
    },
    [](CallContext*, const ControlRow*, std::int32_t) {
      g_log->Add("release");
      return 1;
    },
    [](CallContext*, const ControlRow*, std::int32_t) { return 1; },
    [](CallContext*, const ControlRow*, std::int32_t) { return 1; },
    [](CallContext*, const ControlRow*, std::int32_t, std::int16_t, const std::uint16_t*) { return 1; },
    [](CallContext* context, const std::uint16_t* changed) {
      // Logs the first changed ID, or 0 when no list is given.
      g_log->Add("refresh " + std::to_string(changed ? changed[0] : 0));
      HWND page = pg_GetCallWindow(context);
      std::int16_t kind = 0;
      pg_GetCallPageKind(context, &kind);
      // PSM_CHANGED makes the frame enable its Apply button. A modal dialog has no such frame, and
      // a nested sheet is not reported either.
      if (kind == tarnui::kPageKindSheet) SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
      std::int32_t pageClass = 0;
      pg_GetCallPageClass(context, &pageClass);
      // The rows hear the refresh with the change list, then the labels are built anew. That
      // brings the copies label to its "several" text after a number above 1 was typed.
      pg_CallRowHandlers(context, tarnui::UIM_REFRESH, 0, reinterpret_cast<LPARAM>(changed),
                         pg_GetPageRows(page, pageClass), pg_GetPageRowCount(page, pageClass), 0);
      pg_UpdateRowLabels(context, pg_GetPageRows(page, pageClass), pg_GetPageRowCount(page, pageClass), 1);
      return 1;
    },
    [](CallContext* context, UINT, WPARAM, LPARAM, const ControlRow* row) {
      g_log->Add("cycle " + std::to_string(row->controlId));
      auto* changed = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, 2 * sizeof(std::uint16_t)));
      // Reads the first item without a look at itemCount, so a picture click must go to a row that
      // has items. The setting itself is not changed; the report alone is enough to cause a
      // refresh.
      changed[0] = row->items[0].functionId;
      pg_SetChangeResult(context, 1, changed, row);
      return 1;
    },
    [](HWND, const ControlRow* row) { return row->itemCount > 0 ? row->items[0].functionId : std::uint16_t{0}; },
    [](HWND, const ControlRow*, std::int16_t* state, std::int32_t* value) {
      *state = 0;
      *value = 0;
      return 1;
    },
    [](CallContext* context, const ControlRow* row, int) -> WCHAR* {
      // Labels name the value the row shows; the copies label carries its range.
      if (row->items[0].functionId != kFidCopies) return nullptr;
      std::u16string text = u"Copies (1-999):";
      // Gives the label two forms, so a test can see that it was rebuilt: with 1 copy the plain
      // text, with 5 the one ending in "several:".
      if (ReadCopies(context) > 1) text = u"Copies (1-999), several:";
      // One character more than the text for the terminating zero. The caller gets the block.
      auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
      std::char_traits<char16_t>::copy(out, text.c_str(), text.size() + 1);
      return out;
    },
    nullptr,
};

// Holds at most 255 characters and the terminating zero; a longer text is cut by GetWindowTextW.
std::u16string Text(HWND window) {
  WCHAR buffer[256] = {};
  GetWindowTextW(window, buffer, 256);
  return buffer;
}

}  // namespace
LONG CALLBACK SheetCallback(PROPSHEETUI_INFO* info, LPARAM lParam);
namespace {

// Puts a sheet state, its tables, a settings copy and a session together over the base fixture's
// printer, model and settings blocks. Tests change the members before they call RunSheet, which
// hands the session to the pages.
class PageTest : public dmtest::DevmodeTest {
 protected:
  void SetUp() override {
    DevmodeTest::SetUp();
    // Set before the store is installed, because the store's functions and the rows write to the
    // log without a test for null.
    g_log = &log_;
    pg_SetItemStore(&kRecordingStore);
    cst_InstallStoreServices();  // as the plug-in does: the margin checks' paper sizes
    sheet_.model = model_;
    sheet_.printer = printer_;
    sheet_.printerName = tarn::testing::kSamplePrinterName;
    // 1 lets the user change the settings; the read-only test sets 0.
    sheet_.permission = 1;
    sheet_.sheetKind = tarnui::kSheetDocument;
    ASSERT_EQ(pg_LoadSheetFlags(&sheet_, model_), 1);
    ASSERT_EQ(pg_LoadMeasureSystem(&sheet_), 1);
    sheet_.tables = pg_CreateSheetTables(kEntries, 2);
    ASSERT_NE(sheet_.tables, nullptr);
    // The copy must have its two buffers before the blocks of the base fixture can be copied into
    // them.
    ASSERT_EQ(itm_InitSettingsCopy(&settings_), 1);
    std::memcpy(settings_.devmode, devmode_.data(), devmode_.size());
    std::memcpy(settings_.printerData, printerData_.data(), printerData_.size());
    // The session refers to sheet_ by address, as the tests see when they compare pg_GetSheetState
    // with &sheet_. The sheet must therefore not be moved or replaced while the session lives.
    session_ = itm_CreateSheetSession(nullptr, &sheet_, &settings_, nullptr);
    ASSERT_NE(session_, nullptr);
    // The record of host calls is process-wide. Without the reset the first test's count of result
    // calls would include those of earlier tests.
    tarnplat::ResetComPropSheetCalls();
  }
  void TearDown() override {
    // The windows go first, since their procedures use the session, the store and the log. The
    // session goes before the settings and tables it works on, and g_log is cleared after the
    // calls that might still write to it.
    tarnplat::ResetWindowModel();
    itm_DestroySheetSession(&session_);
    itm_FreeSettingsCopy(&settings_);
    pg_FreeSheetTables(sheet_.tables);
    uiu_WarningListFree(&sheet_.warnings);
    pg_SetItemStore(nullptr);
    cst_RemoveStoreServices();
    g_log = nullptr;
    DevmodeTest::TearDown();
  }
  // Reads the session's settings and not the edit field, so a test can tell a stored number from
  // one that is merely shown.
  std::int64_t CurrentCopies() {
    return dmtest::GetSetting(session_->current.devmode, session_->current.printerData, kFidCopies);
  }
  // Runs the sheet through the common host with the driver's steps; the
  // host's answer.
  LONG RunSheet(std::vector<UiDriver::Step> steps);

 public:  // the host's callback reaches them too
  Log log_;
  tarnui::SheetState sheet_;
  tarnui::SettingsCopy settings_;
  tarnui::SheetSession* session_ = nullptr;
  std::vector<HPROPSHEETPAGE> pages_;
};

// SheetCallback gets no pointer to the fixture, as RunSheet passes 0 for its parameter. This is
// set just while RunSheet is running.
PageTest* g_test = nullptr;

}  // namespace

// The host calls this with a reason: first to add the pages, then for the window title, and once
// for each result a page reports. The return value 1 means success, -1 stops the sheet.
LONG CALLBACK SheetCallback(PROPSHEETUI_INFO* info, LPARAM lParam) {
  tarnui::SheetState& sheet = g_test->sheet_;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      // Kept so that pages can call the host after this function has returned; an apply reports
      // its result through them.
      sheet.hostCallback = info->pfnComPropSheet;
      sheet.hostHandle = info->hComPropSheet;
      for (const tarnui::WndInfo* entry : kEntries) {
        PROPSHEETPAGEW page{};
        page.dwSize = sizeof page;
        page.dwFlags = PSP_USETITLE;
        page.pszTitle = entry == &kTestEntry ? u"Framework" : u"Second";
        page.hInstance = static_cast<HINSTANCE>(pg_GetResourceModule());
        page.pszTemplate = MAKEINTRESOURCEW(static_cast<WORD>(entry->page->templateId));
        page.pfnDlgProc = entry->page->procedure;
        // Reaches the page with WM_INITDIALOG inside the PROPSHEETPAGE that lParam points to. A
        // modal dialog gets the session as lParam itself, so the init handlers of the two kinds
        // have to unpack it differently.
        page.lParam = reinterpret_cast<LPARAM>(g_test->session_);
        HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
        const LONG_PTR added = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                                     reinterpret_cast<LPARAM>(handle), 0);
        if (!added) return -1;
        // Only the first page's handle is kept, though both pages are added.
        if (!sheet.firstPage) sheet.firstPage = added;
      }
      info->Result = 1;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(lParam);
      header->pTitle = u"Office TQ820 Printing Preferences";
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      const auto* result = reinterpret_cast<const SET_RESULT_INFO*>(lParam);
      // Counts each result, so that a repeated one, as when Cancel follows Apply, can be told from
      // a single report.
      ++g_log->setResults;
      g_log->lastResult = result->Result;
      // Also handed back to the host as the result of the whole sheet.
      info->Result = static_cast<ULONG_PTR>(result->Result);
      return 1;
    }
    default:
      return 1;
  }
}

namespace {

// The host call is modal and returns when the frame is closed. The steps must therefore be queued
// before it, and the last of them has to close the sheet.
LONG PageTest::RunSheet(std::vector<UiDriver::Step> steps) {
  g_test = this;
  UiDriver driver;
  driver.Queue(std::move(steps));
  DWORD result = 0;
  const LONG answer = CommonPropertySheetUIW(nullptr, SheetCallback, 0, &result);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(driver.Failures().empty()) << driver.Failures().front();
  // Steps left over mean that the sheet closed too early and some checks never ran.
  EXPECT_EQ(driver.Pending(), 0u);
  g_test = nullptr;
  return answer;
}

// The step reports success to the driver in any case; failures go through the test framework. An
// ASSERT inside the check leaves only that function, so the remaining steps still run and close
// the window.
UiDriver::Step Check(std::string what, std::function<void(HWND)> check) {
  return UiDriver::Do(std::move(what), [check](HWND frame) {
    check(frame);
    return true;
  });
}

// Controls of a page are children of the page and not of the frame, so tests look them up here.
// The frame's own buttons, such as Apply, are looked up in the frame.
HWND CurrentPage(HWND frame) { return reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0)); }

// Follows the number of copies through the sheet: 1 at the start, 5 typed and applied, 7 typed and
// given up by Cancel, 5 at the end. Each stage checks a different holder of the value: the field,
// the current settings, the saved copy and the host.
TEST_F(PageTest, SheetShowsValuesAppliesAndReportsThroughTheHost) {
  RunSheet({
      Check("shown",
            [&](HWND frame) {
              HWND page = CurrentPage(frame);
              ASSERT_NE(page, nullptr);
              EXPECT_EQ(GetDlgItemInt(page, IDC_TEST_COPIES, nullptr, FALSE), 1u);
              EXPECT_EQ(Text(GetDlgItem(page, IDC_TEST_PAPER)), u"A4");
              EXPECT_EQ(Text(GetDlgItem(page, IDC_TEST_COPIES_LABEL)), u"Copies (1-999):");
              EXPECT_EQ(pg_GetSheetState(page), &sheet_);
              // The frame keeps a record of its own behind DWLP_USER: not a page.
              EXPECT_NE(GetWindowLongPtrW(frame, DWLP_USER), 0);
              EXPECT_EQ(pg_GetSheetState(frame), nullptr);
              EXPECT_EQ(pg_GetPageData(frame), nullptr);
              // SetUp created the session without an owner, so this value was set by the page's
              // init.
              EXPECT_EQ(session_->owner, frame);  // the frame became the owner at init
              EXPECT_EQ(sheet_.currentPageClass, kTestPageClass);
              EXPECT_NE(pg_GetTooltipWindow(&sheet_, tarnui::kPageKindSheet), nullptr);
            }),
      UiDriver::TypeInto(IDC_TEST_COPIES, u"5"),
      Check("changed",
            [&](HWND frame) {
              // The number is in the current settings as soon as it is typed, before Apply. Cancel
              // therefore has to restore settings and cannot just drop the field's text.
              EXPECT_EQ(CurrentCopies(), 5);
              EXPECT_TRUE(IsWindowEnabled(GetDlgItem(frame, IDC_PS_APPLYNOW)));
              EXPECT_EQ(Text(GetDlgItem(CurrentPage(frame), IDC_TEST_COPIES_LABEL)), u"Copies (1-999), several:");
            }),
      UiDriver::Click(IDC_PS_APPLYNOW),
      Check("applied",
            [&](HWND) {
              EXPECT_EQ(log_.setResults, 1);
              EXPECT_EQ(log_.lastResult, CPSUI_OK);
              // Apply keeps a copy of the settings while the sheet stays open. It is the state
              // that a later Cancel goes back to.
              EXPECT_TRUE(itm_IsSettingsCopyValid(&session_->saved));
              EXPECT_EQ(dmtest::GetSetting(session_->saved.devmode, session_->saved.printerData, kFidCopies), 5);
              EXPECT_EQ(sheet_.resultReported, 1);
            }),
      UiDriver::TypeInto(IDC_TEST_COPIES, u"7"),
      UiDriver::Click(IDCANCEL),
  });
  // Cancel after Apply goes back to the applied state and repeats OK.
  EXPECT_EQ(CurrentCopies(), 5);
  EXPECT_EQ(log_.setResults, 2);
  EXPECT_EQ(log_.lastResult, CPSUI_OK);
  // One refresh for the typed 5 and one for the typed 7. Going back at Cancel causes none; it
  // sends UIM_RESETDISPLAY once instead.
  EXPECT_EQ(log_.Count("refresh 12"), 2);
  EXPECT_EQ(log_.Count("page refresh"), 2);
  EXPECT_EQ(log_.Count("page resetdisplay"), 1);
  EXPECT_EQ(log_.Count("page reset"), 1);
  // The host's function table saw the page added and both results.
  int setResultCalls = 0;
  // Counted from the host's side, this must agree with the 2 results that the callback received.
  for (const auto& call : tarnplat::ComPropSheetCalls()) setResultCalls += call.function == CPSFUNC_SET_RESULT;
  EXPECT_EQ(setResultCalls, 2);
}

// OK applies and closes in one go. No Cancel can follow, so no saved copy is kept, in contrast to
// the Apply button.
TEST_F(PageTest, OkAppliesWithoutKeepingACopy) {
  RunSheet({UiDriver::TypeInto(IDC_TEST_COPIES, u"3"), UiDriver::Click(IDOK)});
  EXPECT_EQ(CurrentCopies(), 3);
  EXPECT_EQ(log_.setResults, 1);
  EXPECT_FALSE(itm_IsSettingsCopyValid(&session_->saved));
  EXPECT_EQ(log_.Count("page apply"), 1);
  EXPECT_EQ(log_.Count("release"), 1);  // the page's caches go with the apply
  EXPECT_EQ(pg_GetPageRecord(nullptr, kTestPageClass), nullptr);
  // The mark is in the sheet's private copy of the record; kTestControls is constant and keeps its
  // 0.
  EXPECT_EQ(sheet_.tables->pageRecords[kTestPageClass]->dirty, 1);
}

// No result was ever reported, so there is no applied state. The settings go from 4 back to the 1
// the sheet was opened with, and the host hears nothing.
TEST_F(PageTest, CancelWithoutApplyRestoresTheInitialSettings) {
  RunSheet({UiDriver::TypeInto(IDC_TEST_COPIES, u"4"), UiDriver::Click(IDCANCEL)});
  EXPECT_EQ(CurrentCopies(), 1);
  EXPECT_EQ(log_.setResults, 0);
}

// The typed 0 is never stored. Leaving asks CopiesRow, which logs "validate 0" and refuses, and
// the framework activates the same page again, which puts the stored 1 back in the field. The
// second attempt logs "validate 1" and succeeds.
TEST_F(PageTest, RefusedKillActivationKeepsThePageAndShowsItAgain) {
  HWND firstPage = nullptr;
  RunSheet({
      Check("first",
            [&](HWND frame) {
              firstPage = CurrentPage(frame);
              EXPECT_EQ(sheet_.committedUnit, 0);
              // The unit takes effect in two steps: unit holds the choice and committedUnit
              // follows at a real activation. The test uses this to tell a change of page from
              // showing the same page again.
              sheet_.unit = 1;  // a unit chosen on this page, taken at the next activation
            }),
      UiDriver::TypeInto(IDC_TEST_COPIES, u"0"),
      UiDriver::TabToPage(1),
      Check("stayed",
            [&](HWND frame) {
              EXPECT_EQ(CurrentPage(frame), firstPage);
              EXPECT_EQ(sheet_.committedUnit, 0);  // the re-activation does not take it
              // Shown again from the settings, which never took the 0.
              EXPECT_EQ(GetDlgItemInt(firstPage, IDC_TEST_COPIES, nullptr, FALSE), 1u);
            }),
      UiDriver::TabToPage(1),
      Check("left",
            [&](HWND frame) {
              EXPECT_NE(CurrentPage(frame), firstPage);
              EXPECT_EQ(sheet_.committedUnit, 1);
              EXPECT_EQ(sheet_.currentPageClass, kSecondPageClass);
            }),
      UiDriver::Click(IDCANCEL),
  });
  EXPECT_EQ(log_.Count("validate 0"), 1);
  EXPECT_EQ(log_.Count("validate 1"), 1);
  // Re-activation after the refusal plus the two real activations.
  EXPECT_EQ(log_.Count("page setactive"), 3);
}

TEST_F(PageTest, PictureOfThePageHasTheFramesSize) {
  const std::string path = ::testing::TempDir() + "sheets_test_page.png";
  RunSheet({Check("picture",
                  [&](HWND frame) {
                    ASSERT_TRUE(tarnplat::WriteWindowPng(frame, path));
                    // With this environment variable set, a second copy of the picture stays for
                    // inspection; the one in the temporary directory is removed at the end.
                    if (const char* keep = std::getenv("TARN_SHEETS_PICTURE"))
                      tarnplat::WriteWindowPng(frame, keep);
                    RECT r{};
                    GetWindowRect(frame, &r);
                    FILE* f = std::fopen(path.c_str(), "rb");
                    ASSERT_NE(f, nullptr);
                    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
                    png_infop info = png_create_info_struct(png);
                    png_uint_32 width = 0, height = 0;
                    // libpng reports an error by jumping back to this setjmp with a value other
                    // than 0. The reading is skipped then, and both ways reach the clean-up below.
                    if (setjmp(png_jmpbuf(png)) == 0) {
                      png_init_io(png, f);
                      // Reads the header up to the image data, which is enough for the width and
                      // height; no pixels are decoded.
                      png_read_info(png, info);
                      width = png_get_image_width(png, info);
                      height = png_get_image_height(png, info);
                    }
                    png_destroy_read_struct(&png, &info, nullptr);
                    std::fclose(f);
                    EXPECT_EQ(static_cast<LONG>(width), r.right - r.left);
                    EXPECT_EQ(static_cast<LONG>(height), r.bottom - r.top);
                    // Two sizes of 0 would also be equal, so an empty picture needs a check of its
                    // own.
                    EXPECT_GT(width, 0u);
                  }),
            UiDriver::Click(IDCANCEL)});
  std::remove(path.c_str());
}

// The push-button kind's default handler, as the control kit will give it:
// OK and cancel end the dialog.
std::int32_t TestPushButton(CallContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow*,
                            const void* extra) {
  // The common rows point extra at their action number; a push button without one has nothing to
  // do here.
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED || !extra) return 0;
  const std::int32_t action = *static_cast<const std::int32_t*>(extra);
  g_log->Add("action " + std::to_string(action));
  // Other actions, such as 3 and 6 of the common rows, are logged and leave the dialog open.
  // EndDialog is called at once, without PSN_APPLY or PSN_RESET, which the tooltip test makes use
  // of.
  if (action == tarnui::kActionOk || action == tarnui::kActionCancel)
    EndDialog(pg_GetCallWindow(context), action == tarnui::kActionOk ? IDOK : IDCANCEL);
  return 0;
}

// PageTest with a default handler for push buttons. Without it the common OK and cancel rows would
// have nothing to call, and a modal dialog could not be closed by its buttons.
class DialogTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    pg_SetKindDefaultHandler(tarnui::kKindPushButton, TestPushButton);
  }
  void TearDown() override {
    // The handler is process-wide and writes to g_log, so it is removed before the base class
    // clears that pointer.
    pg_SetKindDefaultHandler(tarnui::kKindPushButton, nullptr);
    PageTest::TearDown();
  }
  // The dialog as a page's push button opens it: owned by the page.
  INT_PTR RunDialog(std::vector<UiDriver::Step> steps) {
    // DialogBoxParamW returns when the dialog has ended, so the steps are queued first and one of
    // them must press a button that ends it.
    UiDriver driver;
    driver.Queue(std::move(steps));
    HWND opener = CreateWindowExW(0, WC_DIALOG, u"opener", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
    // For a modal dialog the owner is the window that opened it, which a page's button would have
    // set before the call.
    session_->owner = opener;
    const INT_PTR r = DialogBoxParamW(static_cast<HINSTANCE>(pg_GetResourceModule()),
                                      MAKEINTRESOURCEW(IDD_FRAMEWORK_TEST_DIALOG), opener, TestDialogProc,
                                      reinterpret_cast<LPARAM>(session_));
    DestroyWindow(opener);
    EXPECT_TRUE(driver.Failures().empty()) << driver.Failures().front();
    return r;
  }
};

// No property sheet is involved, so the single "page setactive" is sent by the framework during
// init. The copies field shows 1 only because of it: CopiesRow fills the field at PSN_SETACTIVE.
TEST_F(DialogTest, ModalDialogIsActivatedAtInitAndItsCommonButtonsAct) {
  const INT_PTR r = RunDialog({
      Check("activated",
            [&](HWND dialog) {
              EXPECT_EQ(GetDlgItemInt(dialog, IDC_TEST_COPIES, nullptr, FALSE), 1u);
              EXPECT_EQ(Text(GetDlgItem(dialog, IDC_TEST_COPIES_LABEL)), u"Copies (1-999):");
              EXPECT_EQ(pg_GetTooltipWindow(&sheet_, tarnui::kPageKindModal) != nullptr, true);
            }),
      UiDriver::Click(IDC_TEST_COLLATE),
      UiDriver::Click(tarnui::kIdOk),
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(log_.collateClicks, 1);
  EXPECT_EQ(log_.Count("action 1"), 1);
  EXPECT_EQ(log_.Count("page init"), 1);
  EXPECT_EQ(log_.Count("page setactive"), 1);
}

// With permission 0 the flags of each row decide. The common rows for OK and cancel carry
// kRowAlwaysEnabled and stay usable, while the Defaults button and the copies field have no flags
// and are disabled. Disabled controls stay visible so that the values can still be read.
TEST_F(DialogTest, ReadOnlyKeepsOkCancelAndHelpUsable) {
  sheet_.permission = 0;
  const INT_PTR r = RunDialog({
      Check("read-only",
            [&](HWND dialog) {
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, tarnui::kIdDefaults)));
              EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, tarnui::kIdOk)));
              EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, tarnui::kIdCancel)));
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_TEST_COPIES)));  // a row without flags
              EXPECT_TRUE(IsWindowVisible(GetDlgItem(dialog, IDC_TEST_COPIES)));
              // A label-by-state row is left as its control is.
              EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_TEST_COLLATE)));
              // The copies label of a row without flags is shown disabled.
              EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_TEST_COPIES_LABEL)));
            }),
      UiDriver::Click(tarnui::kIdCancel),
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(log_.Count("action 2"), 1);
}

// The extension of the help path selects the help system: .hlp goes to WinHelp, .chm to HTML Help.
// Three requests are sent in the first dialog and two calls are expected, because the Defaults
// button is not in the help map.
TEST_F(DialogTest, HelpFollowsTheHelpFileKind) {
  // 17 is the 16 characters of the path and the terminating zero; the second path below has the
  // same length.
  std::char_traits<char16_t>::copy(sheet_.helpPath, u"C:\\drv\\tq820.hlp", 17);
  tarnplat::ResetHelpCalls();
  RunDialog({
      Check("help",
            [&](HWND dialog) {
              // Help for the dialog as a whole uses the record's context number, 4242. Help for
              // one control arrives as WM_HELP with the control in hItemHandle.
              NMHDR help{dialog, 0, PSN_HELP};
              SendMessageW(dialog, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&help));
              HELPINFO info{};
              info.cbSize = sizeof info;
              info.hItemHandle = GetDlgItem(dialog, IDC_TEST_COLLATE);
              SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
              info.hItemHandle = GetDlgItem(dialog, tarnui::kIdDefaults);  // not in the help map
              SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            }),
      UiDriver::Click(tarnui::kIdCancel),
  });
  const auto calls = tarnplat::HelpCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[0].html);
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(calls[0].data, 4242u);
  EXPECT_EQ(calls[1].command, static_cast<UINT>(HELP_WM_HELP));
  // WinHelp gets the whole map and finds the control's entry itself. The address is the same as in
  // the constant table, so the sheet's copy of the record shares the map.
  EXPECT_EQ(calls[1].data, reinterpret_cast<ULONG_PTR>(kDialogControls.helpMap));

  std::char_traits<char16_t>::copy(sheet_.helpPath, u"C:\\drv\\tq820.chm", 17);
  tarnplat::ResetHelpCalls();
  RunDialog({
      Check("html help",
            [&](HWND dialog) {
              HELPINFO info{};
              info.cbSize = sizeof info;
              info.hItemHandle = GetDlgItem(dialog, IDC_TEST_COPIES);
              SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            }),
      UiDriver::Click(tarnui::kIdCancel),
  });
  const auto html = tarnplat::HelpCalls();
  ASSERT_EQ(html.size(), 1u);
  EXPECT_TRUE(html[0].html);
  EXPECT_EQ(html[0].command, static_cast<UINT>(HH_HELP_CONTEXT));
  // HTML Help gets no map here. The framework looks the control up in it and passes the number
  // found, 7001 for the copies field.
  EXPECT_EQ(html[0].data, 7001u);
}

// The click names its control in wParam. The store's cycle function reports ID 12 as changed, and
// that report brings the one refresh. The click with the unknown ID 4321 must add to neither
// count.
TEST_F(DialogTest, PictureClickCyclesTheRowAndRefreshes) {
  RunDialog({
      Check("click",
            [&](HWND dialog) {
              SendMessageW(dialog, tarnui::UIM_PICTURECLICK, IDC_TEST_COPIES, 0);
              SendMessageW(dialog, tarnui::UIM_PICTURECLICK, 4321, 0);  // no such row: nothing
            }),
      UiDriver::Click(tarnui::kIdCancel),
  });
  EXPECT_EQ(log_.Count("cycle " + std::to_string(IDC_TEST_COPIES)), 1);
  EXPECT_EQ(log_.Count("refresh 12"), 1);
  EXPECT_EQ(log_.Count("page refresh"), 1);
}

// The queue holds two texts and UIM_SHOWWARNINGS is posted twice. The first message shows both
// boxes and empties the queue, the second finds nothing, so the log has 2 boxes and not 4.
TEST_F(DialogTest, QueuedWarningsShowOnceWithTheWarningCaption) {
  tarn::testing::MessageBoxRecorder recorder;
  sheet_.warnings = static_cast<WCHAR**>(GlobalAlloc(GPTR, 2 * sizeof(WCHAR*)));
  for (int i = 0; i < 2; ++i) {
    sheet_.warnings[i] = static_cast<WCHAR*>(GlobalAlloc(GPTR, 16 * sizeof(WCHAR)));
    // The counts 6 and 7 include the terminating zero.
    std::char_traits<char16_t>::copy(sheet_.warnings[i], i == 0 ? u"first" : u"second", i == 0 ? 6 : 7);
  }
  RunDialog({
      Check("post", [&](HWND dialog) { PostMessageW(dialog, tarnui::UIM_SHOWWARNINGS, 0, 0); }),
      Check("posted again", [&](HWND dialog) { PostMessageW(dialog, tarnui::UIM_SHOWWARNINGS, 0, 0); }),
      UiDriver::Click(tarnui::kIdCancel),
  });
  const auto boxes = tarnplat::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"Printer settings");
  EXPECT_EQ(boxes[0].text, u"first");
  EXPECT_EQ(boxes[1].text, u"second");
  EXPECT_EQ(boxes[0].type & MB_ICONWARNING, static_cast<UINT>(MB_ICONWARNING));
  // The list was freed and the pointer cleared, so the uiu_WarningListFree in TearDown does not
  // meet it again.
  EXPECT_EQ(sheet_.warnings, nullptr);
}

// The check at opening belongs to the sheet and not to a page. Two pages are initialised here, and
// skipValidation is the mark that keeps the second from repeating it.
TEST_F(PageTest, OpenCheckRunsOnceForTheSheet) {
  sheet_.sheetKind = tarnui::kSheetDevice;
  RunSheet({UiDriver::TabToPage(1), UiDriver::Click(IDCANCEL)});
  EXPECT_EQ(sheet_.skipValidation, 1);
  // Pages are created when they are first shown, so the count of 2 depends on the step that goes
  // to the second tab.
  EXPECT_EQ(log_.Count("build"), 2);  // each page built its caches at init
  // A sheet whose check already ran does not run it again.
  sheet_.skipValidation = 1;
  EXPECT_EQ(pg_ValidateOnOpen(nullptr, session_), 0);
  EXPECT_EQ(pg_ValidateOnOpen(nullptr, nullptr), 0);
}

TEST_F(PageTest, StoredJobIsDroppedAtApplyWithTheStartingBlock) {
  constexpr std::uint16_t kStoredJob = tarnui::kFidStoredJob;
  dmtest::SetSetting(session_->current.devmode, session_->current.printerData, kStoredJob, tarndm::kTypeInt32, 1);
  // Makes sure the setting was really stored; otherwise the 0 expected after the apply would prove
  // nothing.
  ASSERT_EQ(dmtest::GetSetting(session_->current.devmode, session_->current.printerData, kStoredJob), 1);
  // The block is added after the session was created, so the sheet's starting state has none. The
  // apply goes back to that state, here to null and size 0.
  session_->current.blob = GlobalAlloc(GPTR, 4);
  session_->current.blobSize = 4;
  RunSheet({UiDriver::Click(IDOK)});
  EXPECT_EQ(dmtest::GetSetting(session_->current.devmode, session_->current.printerData, kStoredJob), 0);
  EXPECT_EQ(session_->current.blob, nullptr);  // the sheet started without one
  EXPECT_EQ(session_->current.blobSize, 0);
  EXPECT_EQ(log_.setResults, 1);
}

// Three paths that must end in 1: the paper the settings start with, a user-defined size, and a
// sheet state without a model. The settings that come out are not compared.
TEST_F(PageTest, FinalisationRunsForUserAndModelPapers) {
  void* devmode = session_->current.devmode;
  void* printerData = session_->current.printerData;
  EXPECT_EQ(pg_FinaliseSettings(nullptr, &sheet_, devmode, printerData), 1);
  dmtest::SetSetting(devmode, printerData, tarncst::kFidPaperSize, tarndm::kTypeShort, tarncst::kFidUserSize);
  EXPECT_EQ(pg_FinaliseSettings(nullptr, &sheet_, devmode, printerData), 1);
  tarnui::SheetState noModel;
  EXPECT_EQ(pg_FinaliseSettings(nullptr, &noModel, devmode, printerData), 1);
}

TEST_F(PageTest, HelpPathIsTakenWholeOrNotAtAll) {
  std::vector<BYTE> buffer(4096);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 3, buffer.data(), static_cast<DWORD>(buffer.size()), &needed));
  // The strings of the record lie inside buffer, so buffer has to stay unchanged as long as the
  // lambda below uses info.
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  const std::u16string dir = driver_.DirWin();
  // Installs the same driver again with its own files and a different help file name; nothing else
  // of the entry changes.
  auto reinstall = [&](const std::u16string& help) {
    return tarn_InstallPrinterDriver(info->pName, dir.c_str(), info->pDriverPath, info->pDataFile,
                                     info->pConfigFile, help.c_str());
  };
  ASSERT_TRUE(reinstall(u"tq820.chm"));
  ASSERT_EQ(pg_LoadHelpFilePath(nullptr, &sheet_), 1);
  const std::u16string path = sheet_.helpPath;
  // The last 10 characters are the backslash and the 9 of the file name. This shows that a
  // directory was put in front of the bare name.
  EXPECT_EQ(path.substr(path.size() - 10), u"\\tq820.chm");
  // A path that does not fit the sheet's buffer is refused, not cut.
  ASSERT_TRUE(reinstall(std::u16string(300, u'h') + u".chm"));
  // The name alone has 304 characters, more than the sheet's buffer takes.
  EXPECT_EQ(pg_LoadHelpFilePath(nullptr, &sheet_), 0);
  // The refusal also clears the path loaded before. Otherwise the sheet would go on offering the
  // help file of the earlier installation.
  EXPECT_EQ(sheet_.helpPath[0], 0);
  tarnui::SheetState noPrinter;
  EXPECT_EQ(pg_LoadHelpFilePath(nullptr, &noPrinter), 0);
  EXPECT_EQ(pg_GetDriverHelpFile(nullptr), nullptr);
}

TEST(SheetStateAccessors, UserTextFitsInAnsiBytes) {
  tarnui::SheetState sheet;
  // 127 characters is the longest text taken and 128 the first refused, which leaves room for a
  // terminating zero in 128.
  EXPECT_EQ(pg_SetUserText(&sheet, std::u16string(127, u'a').c_str()), 1);
  EXPECT_EQ(std::char_traits<char16_t>::length(sheet.userText), 127u);
  EXPECT_EQ(pg_SetUserText(&sheet, std::u16string(128, u'b').c_str()), 0);
  EXPECT_EQ(sheet.userText[0], u'a');  // unchanged
  WCHAR* text = nullptr;
  ASSERT_EQ(pg_GetUserText(&sheet, &text), 1);
  // The getter gives the address of the sheet's own buffer, so the caller must not free it.
  EXPECT_EQ(text, sheet.userText);
  EXPECT_EQ(pg_SetUserText(nullptr, u"x"), 0);
  // Kind 1 has its own tooltip window; the other kinds share one.
  HWND a = reinterpret_cast<HWND>(std::uintptr_t{1});
  // The two handles are just distinct numbers. They are stored and compared, and no window
  // function may be called with them.
  HWND b = reinterpret_cast<HWND>(std::uintptr_t{2});
  pg_SetTooltipWindow(&sheet, 1, a);
  // Stored for kind 3 and read back for kind 4 below, which shows the shared place.
  pg_SetTooltipWindow(&sheet, 3, b);
  EXPECT_EQ(pg_GetTooltipWindow(&sheet, 1), a);
  EXPECT_EQ(pg_GetTooltipWindow(&sheet, 4), b);
  EXPECT_EQ(pg_GetCurrentPageClass(nullptr), -1);
  sheet.unit = 1;
  pg_CommitUnit(&sheet);
  EXPECT_EQ(sheet.committedUnit, 1);
  // The size is given in bytes, here for three titles. The two that stay null must not disturb the
  // freeing.
  ASSERT_NE(pg_AllocTitleTable(&sheet, 3 * sizeof(WCHAR*)), nullptr);
  sheet.titleTable[0] = static_cast<WCHAR*>(GlobalAlloc(GPTR, 8));
  EXPECT_EQ(pg_FreeTitleTable(&sheet), 1);  // frees the string too (ASan)
  EXPECT_EQ(sheet.titleTable, nullptr);
}

// What a label shows by the item's state: with the user's permission the
// state decides; without it the row's flags do.
TEST(SheetStateAccessors, ShowControlByState) {
  // The parent has to be visible, because IsWindowVisible answers for a child only if its parents
  // are visible too.
  HWND parent =
      CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND control = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, parent,
                                 reinterpret_cast<HMENU>(std::uintptr_t{300}), nullptr, nullptr);
  HWND label = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 20, 10, 10, parent,
                               reinterpret_cast<HMENU>(std::uintptr_t{301}), nullptr, nullptr);
  // A pointer to a byte without bits is not the same as no pointer: with counted the label is left
  // alone, with null it is disabled or hidden.
  const std::uint8_t always = tarnui::kRowAlwaysEnabled, byState = tarnui::kRowLabelByState, counted = 0;
  // With permission 1, state 0 enables, 1 and 15 disable, and 6 hides the label. With permission 0
  // and no flags it is disabled, or hidden in state 6. With kRowLabelByState it is enabled or
  // disabled as its control is, and state 6 still hides it.
  const struct {
    const std::uint8_t* flags;
    int permission;
    std::int16_t state;
    bool controlEnabled;
    bool visible;
    bool enabled;
  } cases[] = {
      {nullptr, 1, 0, true, true, true},     {nullptr, 1, 1, true, true, false},
      {nullptr, 1, 15, true, true, false},   {nullptr, 1, 6, true, false, false},
      {nullptr, 0, 0, true, true, false},    {nullptr, 0, 6, true, false, false},
      {&byState, 0, 0, false, true, false},  {&byState, 0, 0, true, true, true},
      {&byState, 0, 6, true, false, true},   {&always, 0, 6, true, true, true},   // left alone
      {&counted, 0, 6, true, true, true},                                           // left alone
  };
  for (const auto& c : cases) {
    // Each case starts from a visible, enabled label. Otherwise the cases that expect it to be
    // left alone would see what the case before them did.
    ShowWindow(label, SW_SHOW);
    EnableWindow(label, TRUE);
    EnableWindow(control, c.controlEnabled ? TRUE : FALSE);
    const ControlRow row{300, 0, nullptr, tarnui::kKindCheckBox, nullptr, nullptr, 301, -3, c.flags};
    pg_ShowControlByState(label, &row, c.permission, c.state);
    EXPECT_EQ(IsWindowVisible(label) != FALSE, c.visible) << int(c.state) << " " << c.permission;
    EXPECT_EQ(IsWindowEnabled(label) != FALSE, c.enabled) << int(c.state) << " " << c.permission;
  }
  // These tests use no fixture, so the windows are dropped here.
  tarnplat::ResetWindowModel();
}

// The first point is the centre of the check box in screen coordinates, as WM_CONTEXTMENU carries
// it. The second lies 200 pixels left of the box, where no mapped control is, and must cause no
// call.
TEST_F(DialogTest, ContextHelpFindsTheControlUnderTheCursor) {
  std::char_traits<char16_t>::copy(sheet_.helpPath, u"C:\\drv\\tq820.hlp", 17);
  tarnplat::ResetHelpCalls();
  HWND check = nullptr;
  RunDialog({
      Check("context menu",
            [&](HWND dialog) {
              check = GetDlgItem(dialog, IDC_TEST_COLLATE);
              RECT r{};
              GetWindowRect(check, &r);
              const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
              SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(check), at);
              SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dialog), MAKELPARAM(r.left - 200, 1));
            }),
      UiDriver::Click(tarnui::kIdCancel),
  });
  const auto calls = tarnplat::HelpCalls();
  ASSERT_EQ(calls.size(), 1u);  // nothing for a point over no mapped control
  // The help call is made for the control itself and not for the dialog, although the dialog
  // received the message.
  EXPECT_EQ(calls[0].caller, check);
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXTMENU));
  EXPECT_EQ(calls[0].data, reinterpret_cast<ULONG_PTR>(kDialogControls.helpMap));
}

// Slot 21, WM_DESTROY, has a default handler for sheet pages alone, and it sends HELP_QUIT. The
// count therefore equals the number of sheet pages that were really created.
TEST_F(PageTest, ClosingASheetPageQuitsWinHelp) {
  std::char_traits<char16_t>::copy(sheet_.helpPath, u"C:\\drv\\tq820.hlp", 17);
  tarnplat::ResetHelpCalls();
  RunSheet({UiDriver::Click(IDCANCEL)});
  std::size_t quits = 0;
  for (const auto& call : tarnplat::HelpCalls()) quits += call.command == static_cast<UINT>(HELP_QUIT);
  EXPECT_EQ(quits, 1u);  // the page that was made; the second tab never was
}

// Passes a class that has no record in the test's tables, so the dispatch finds no rows for the
// dialog.
INT_PTR CALLBACK OpenerDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  tarnui::PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, tarnui::kPageKindModal, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, tarnui::kPageClassOpenerGives, tarnui::kPageKindModal, handler);
}

// Having no rows must not stop the activation itself: the unit is committed and the current class
// recorded. The cancel button still works, because the common rows are searched without a page
// record too.
TEST_F(DialogTest, DialogWithoutPageRecordIsActivatedWithoutRows) {
  sheet_.unit = 1;
  sheet_.committedUnit = 0;
  UiDriver driver;
  driver.Queue({UiDriver::Click(tarnui::kIdCancel)});
  DialogBoxParamW(static_cast<HINSTANCE>(pg_GetResourceModule()), MAKEINTRESOURCEW(IDD_FRAMEWORK_TEST_DIALOG),
                  nullptr, OpenerDialogProc, reinterpret_cast<LPARAM>(session_));
  EXPECT_EQ(sheet_.committedUnit, 1);  // the unit is taken
  EXPECT_EQ(sheet_.currentPageClass, tarnui::kPageClassOpenerGives);
  EXPECT_EQ(log_.Count("page init"), 0);
  EXPECT_EQ(log_.Count("page setactive"), 0);
}

// Same class and rows as TestPageProc but the nested kind, so what differs in the test below comes
// from the kind alone.
INT_PTR CALLBACK NestedPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  tarnui::PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, tarnui::kPageKindNested, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, kTestPageClass, tarnui::kPageKindNested, handler);
}

TEST_F(PageTest, NestedSheetPageKeepsItsOpenersOwner) {
  HWND opener = CreateWindowExW(0, WC_DIALOG, u"opener", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                nullptr, nullptr);
  // Set before the sheet opens. A sheet page would replace it with its frame, and the check after
  // the sheet shows that a nested page does not.
  session_->owner = opener;
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof page;
  page.hInstance = static_cast<HINSTANCE>(pg_GetResourceModule());
  page.pszTemplate = MAKEINTRESOURCEW(IDD_FRAMEWORK_TEST_PAGE);
  page.pfnDlgProc = NestedPageProc;
  page.lParam = reinterpret_cast<LPARAM>(session_);
  HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_NOAPPLYNOW;
  header.hwndParent = opener;
  header.pszCaption = u"Nested";
  header.nPages = 1;
  // Without PSH_PROPSHEETPAGE in the flags the header takes handles. The sheet destroys the page
  // with itself, so the test does not.
  header.phpage = &handle;
  UiDriver driver;
  driver.Queue({Check("shown",
                      [&](HWND frame) {
                        HWND current = CurrentPage(frame);
                        EXPECT_EQ(GetDlgItemInt(current, IDC_TEST_COPIES, nullptr, FALSE), 1u);
                        EXPECT_EQ(pg_GetRecordWindow(nullptr), nullptr);
                      }),
                UiDriver::TypeInto(IDC_TEST_COPIES, u"9"), UiDriver::Click(IDOK)});
  PropertySheetW(&header);
  EXPECT_TRUE(driver.Failures().empty());
  EXPECT_EQ(session_->owner, opener);  // not replaced by the nested frame
  EXPECT_EQ(CurrentCopies(), 9);
  // The typed 9 is in the shared session all the same. The page that opened the nested sheet is
  // the one to report it.
  EXPECT_EQ(log_.setResults, 0);  // only sheet pages report to the host
  EXPECT_EQ(log_.Count("page apply"), 1);
  // Its own tooltip slot: the one shared by the kinds other than sheet pages,
  // dropped by the apply.
  EXPECT_EQ(pg_GetTooltipWindow(&sheet_, tarnui::kPageKindNested), nullptr);
  DestroyWindow(opener);
}

TEST_F(PageTest, SubclassRecordsKeepTheirObjectsUntilRemoved) {
  HWND page = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  // The calls below get only the child window. The sheet is found through its parent, whose user
  // data must therefore hold the session.
  SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<LONG_PTR>(session_));
  HWND picture = CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 10, 10, page,
                                 reinterpret_cast<HMENU>(std::uintptr_t{1500}), nullptr, nullptr);
  HWND other = CreateWindowExW(0, u"Static", u"", WS_CHILD, 0, 0, 10, 10, page,
                               reinterpret_cast<HMENU>(std::uintptr_t{1501}), nullptr, nullptr);
  HBRUSH a = CreateSolidBrush(0x0000FF), b = CreateSolidBrush(0x00FF00);
  ASSERT_EQ(pg_AddSubclassRecord(picture, a, b, 3, 4), 1);
  ASSERT_EQ(pg_AddSubclassRecord(other, nullptr, nullptr, 5, 6), 1);
  tarnui::SubclassRecord* found = pg_FindSubclassRecord(picture);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->values[1], 4);
  EXPECT_EQ(pg_FindSubclassRecord(other)->values[0], 5);
  // Records are listed in the order they were added, so 1501 comes after the record of control
  // 1500.
  EXPECT_EQ(sheet_.subclassRecords->next->controlId, 1501);  // appended at the end
  ASSERT_EQ(pg_RemoveBrushRecord(&sheet_, 1500), 1);
  EXPECT_EQ(pg_FindSubclassRecord(picture), nullptr);
  // Deleting the brush again fails, which shows that it was deleted with the record. A brush
  // handed to a record must not be deleted by the caller.
  EXPECT_FALSE(DeleteObject(a));  // deleted with the record
  // The record is already gone, so the second removal answers 0 and leaves the other record in
  // place.
  EXPECT_EQ(pg_RemoveBrushRecord(&sheet_, 1500), 0);
  EXPECT_EQ(pg_RemoveBrushRecord(&sheet_, 1501), 1);
  EXPECT_EQ(sheet_.subclassRecords, nullptr);
  EXPECT_EQ(pg_AddSubclassRecord(nullptr, nullptr, nullptr, 0, 0), 0);

  // The links come from zeroed memory, so the second one's next pointer is null and ends the
  // chain.
  auto* first = static_cast<tarnui::DcChainLink*>(GlobalAlloc(GPTR, sizeof(tarnui::DcChainLink)));
  auto* second = static_cast<tarnui::DcChainLink*>(GlobalAlloc(GPTR, sizeof(tarnui::DcChainLink)));
  first->dc = CreateCompatibleDC(nullptr);
  first->next = second;
  second->dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(pg_FreeDcChain(first), 1);  // ASan sees the links freed
  EXPECT_EQ(pg_FreeDcChain(nullptr), 0);
}

TEST_F(PageTest, ComComponentIsProbedOnceIntoTheSheet) {
  // A value the probe cannot give, so the 0 read back must have been written by it.
  sheet_.comComponentAvailable = 7;
  ASSERT_EQ(pg_CheckComComponent(&sheet_, model_), 1);
  std::int32_t available = -1;
  ASSERT_EQ(pg_GetComComponentAvailable(&sheet_, &available), 1);
  // Two results are kept apart: the call succeeds with 1, and the component is reported as absent
  // with 0.
  EXPECT_EQ(available, 0);  // nothing registers the component here
  EXPECT_EQ(pg_CheckComComponent(&sheet_, nullptr), 0);
  EXPECT_EQ(pg_GetComComponentAvailable(nullptr, &available), 0);
}

TEST_F(PageTest, ApplyForgetsTheFavouritesSelection) {
  // The per-user key is named by the printer's identity, which only an
  // administrator's handle can make.
  tarn_SetSpoolerCallerAdmin(1);
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &admin, &defaults));
  // The right is needed only while the printer is opened; the sheet then runs with the handle and
  // without the administrator setting.
  tarn_SetSpoolerCallerAdmin(0);
  // The sheet must use this handle, since the key is named through it and the apply has to find
  // the same one.
  sheet_.printer = admin;
  HKEY key = nullptr;
  ASSERT_TRUE(pd_OpenUserKey(admin, model_, tarndevmode::kFavoriteKey, &key));
  const DWORD position = 3;
  ASSERT_EQ(RegSetValueExW(key, tarnui::kFavoriteSelPosition, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&position),
                           sizeof position),
            ERROR_SUCCESS);
  // Closed before the sheet runs and opened again afterwards, so the check reads what the apply
  // left in the registry.
  RegCloseKey(key);
  RunSheet({UiDriver::Click(IDOK)});
  ASSERT_TRUE(pd_OpenUserKey(admin, model_, tarndevmode::kFavoriteKey, &key));
  // Only the value is gone. The key itself still opens, so other favourites data under it is not
  // removed along with the selection.
  EXPECT_EQ(RegQueryValueExW(key, tarnui::kFavoriteSelPosition, nullptr, nullptr, nullptr, nullptr),
            ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  ClosePrinter(admin);
}

// The call refuses a negative index and a null table. It is given no count, so staying below the
// end of the table is up to the caller.
TEST(PageTables, PageEntriesByIndex) {
  const tarnui::PageTemplate entries[2] = {{100, nullptr, 1, -3, 0, nullptr, 0}, {101, nullptr, 2, -3, 0, nullptr, 0}};
  EXPECT_EQ(pg_PageEntryAt(entries, 1), &entries[1]);
  EXPECT_EQ(pg_PageEntryAt(entries, -1), nullptr);
  EXPECT_EQ(pg_PageEntryAt(nullptr, 0), nullptr);
}

// The edit lies inside a group box whose rectangle covers the same point. The search must give the
// edit and not stop at the box around it.
TEST_F(PageTest, ContextHelpOverAControlInsideAGroupBox) {
  std::char_traits<char16_t>::copy(sheet_.helpPath, u"C:\\drv\\tq820.hlp", 17);
  tarnplat::ResetHelpCalls();
  HWND edit = nullptr;
  RunSheet({Check("context menu",
                  [&](HWND frame) {
                    HWND page = CurrentPage(frame);
                    edit = GetDlgItem(page, IDC_TEST_COPIES);
                    RECT r{};
                    GetWindowRect(edit, &r);
                    SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit),
                                 MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
                  }),
            UiDriver::Click(IDCANCEL)});
  // Closing the sheet page adds a HELP_QUIT call to the same log, so the context-menu calls are
  // picked out before they are counted.
  std::vector<tarnplat::HelpCall> menus;
  for (const auto& call : tarnplat::HelpCalls())
    if (call.command == static_cast<UINT>(HELP_CONTEXTMENU)) menus.push_back(call);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].caller, edit);
  EXPECT_EQ(menus[0].data, reinterpret_cast<ULONG_PTR>(kTestControls.helpMap));
}

TEST_F(DialogTest, NextDialogTakesTheModelsTitle) {
  // The title is asked for by setting ID: 12 gives the model's name for it, "Copies". It serves
  // one dialog and is set back to 0, so the next one keeps the caption of its template.
  sheet_.nextTitle = kFidCopies;
  RunDialog({
      Check("title", [&](HWND dialog) { EXPECT_EQ(Text(dialog), u"Copies"); }),
      UiDriver::Click(tarnui::kIdCancel),
  });
  EXPECT_EQ(sheet_.nextTitle, 0);
  sheet_.nextTitle = 0x7FFF;  // no such record: the template's caption stays, the number goes
  RunDialog({
      Check("no title", [&](HWND dialog) { EXPECT_EQ(Text(dialog), u"Framework dialog"); }),
      UiDriver::Click(tarnui::kIdCancel),
  });
  EXPECT_EQ(sheet_.nextTitle, 0);
}

// The handler of the OK button ends the dialog directly, so no apply or reset clears the tooltip's
// place in the sheet. Its window dies with the dialog and a stale handle stays behind. The second
// dialog must notice this and create a new window.
TEST_F(DialogTest, ADialogClosedWithoutResetGetsANewTooltipNextTime) {
  HWND first = nullptr, second = nullptr;
  RunDialog({Check("first", [&](HWND) { first = pg_GetTooltipWindow(&sheet_, tarnui::kPageKindModal); }),
             UiDriver::Click(tarnui::kIdOk)});  // the test's OK ends the dialog without apply
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(IsWindow(first));
  RunDialog({Check("second", [&](HWND) { second = pg_GetTooltipWindow(&sheet_, tarnui::kPageKindModal); }),
             UiDriver::Click(tarnui::kIdOk)});
  EXPECT_NE(second, nullptr);
  EXPECT_NE(second, first);
}

}  // namespace

// A setting read as a number keeps the sign of a signed type, stays positive
// for an unsigned one, and a text is refused rather than read as a number.
class PageItemValueTest : public dmtest::DevmodeTest {};

// The cases pick values whose top bit is set. The short -2 would read as 65534 if taken as
// unsigned, and the byte 200 as -56 if taken as signed. The small values 7 and 1 come out the same
// either way.
TEST_F(PageItemValueTest, NumbersAreWidenedByTheirTypeAndTextsAreRefused) {
  // Filled by hand with the two settings blocks, which is as much of a context as this call needs.
  tarnui::CallContext context;
  context.devmode = devmode_.data();
  context.printerData = printerData_.data();
  struct Case {
    std::uint16_t id;
    WORD type;
    std::int64_t stored;
  };
  const Case cases[] = {
      {kFidCopies, tarndm::kTypeShort, -2},
      {kFidCopies, tarndm::kTypeShort, 7},
      {tarnui::kFidMarginStore, tarndm::kTypeByte, 200},
      {tarnui::kFidMarginStore, tarndm::kTypeByte, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Set(c.id, c.type, c.stored);
    // On success the 12345 must be overwritten; after the refused text further down it must still
    // be there.
    std::int64_t value = 12345;
    ASSERT_EQ(uiu_GetPageItemValue(&context, c.id, &value), 1);
    EXPECT_EQ(value, c.stored);
  }
  SetText(tarncore::fid::kDeviceAddress, u"printer.local");
  std::int64_t value = 12345;
  EXPECT_EQ(uiu_GetPageItemValue(&context, tarncore::fid::kDeviceAddress, &value), 0);
  EXPECT_EQ(value, 12345);
  // A context without settings blocks is refused like a null one.
  tarnui::CallContext empty;
  EXPECT_EQ(uiu_GetPageItemValue(&empty, kFidCopies, &value), 0);
  EXPECT_EQ(uiu_GetPageItemValue(nullptr, kFidCopies, &value), 0);
}
