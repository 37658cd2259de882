// The stand-in "compstui.dll" as a printer interface uses it: loaded by name,
// its CommonPropertySheetUIW runs a PROPSHEETUI callback of the caller in the
// process's one window model, and a page's Apply reaches the callback as
// SET_RESULT through CPSFUNC_SET_RESULT.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/dialog_ids.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/compstui.h"
#include "tarnplat/resource.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"

namespace {

using tarnplat::UiDriver;

// Signature of the one export the tests call. GetProcAddress returns an untyped pointer, so the
// cast in SetUp has to match this calling convention and these arguments exactly.
typedef LONG(WINAPI* CommonSheetFn)(HWND, PFNPROPSHEETUI, LPARAM, LPDWORD);

// What the callback heard: "init", "header", "result <n>", "destroy <ok>".
std::vector<std::string> g_heard;
// SheetUi stores the sheet handle here, and the function table pointer below, on
// PROPSHEETUI_REASON_INIT. PageProc gets no PROPSHEETUI_INFO of its own and reads them on Apply,
// so init has to run first.
HANDLE g_sheet = nullptr;
PFNCOMPROPSHEET g_functions = nullptr;

// The page tells its parent sheet about an edit with PSM_CHANGED, which enables Apply. Without it
// the test's click on Apply would meet a disabled button.
INT_PTR CALLBACK PageProc(HWND page, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND && LOWORD(wp) == IDC_EDIT && HIWORD(wp) == EN_CHANGE)
    SendMessageW(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
  // lp points to an NMHDR only under WM_NOTIFY, so the message test must stay before the cast.
  if (msg == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lp)->code == PSN_APPLY) {
    g_functions(g_sheet, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(page), CPSUI_OK);
    // TRUE only says the message was handled. The sheet reads the page's real answer from
    // DWLP_MSGRESULT, here that the apply succeeded.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, PSNRET_NOERROR);
    return TRUE;
  }
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// lParam changes its meaning with the reason: a header to fill in, a SET_RESULT_INFO to read, or
// for destroy a plain number that goes into the log.
LONG CALLBACK SheetUi(PPROPSHEETUI_INFO info, LPARAM lParam) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      g_heard.push_back("init");
      g_sheet = info->hComPropSheet;
      g_functions = info->pfnComPropSheet;
      PROPSHEETPAGEW page{};
      page.dwSize = sizeof page;
      page.hInstance = GetModuleHandleW(nullptr);
      page.pszTemplate = MAKEINTRESOURCEW(IDD_PAGE);
      page.pfnDlgProc = PageProc;
      HPROPSHEETPAGE handle = CreatePropertySheetPageW(&page);
      // Adding the page answers zero or less on failure or a positive value otherwise; zero is
      // turned into -1 so that init itself reports the failure.
      return info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                   reinterpret_cast<LPARAM>(handle), 0) != 0
                 ? 1
                 : -1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER:
      g_heard.push_back("header");
      reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam)->pTitle = u"Module";
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT:
      g_heard.push_back("result " + std::to_string(reinterpret_cast<const SET_RESULT_INFO*>(lParam)->Result));
      return 1;
    case PROPSHEETUI_REASON_DESTROY:
      g_heard.push_back("destroy " + std::to_string(lParam));
      return 1;
    default:
      return 1;
  }
}

class CompstuiModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_heard and the record of function table calls outlive a test, so both are emptied before
    // the module is used.
    g_heard.clear();
    tarnplat::ResetComPropSheetCalls();
    module_ = LoadLibraryW(u"compstui.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
    show_ = reinterpret_cast<CommonSheetFn>(GetProcAddress(module_, "CommonPropertySheetUIW"));
    ASSERT_NE(show_, nullptr);
  }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    // Google Test runs TearDown even when an ASSERT ended SetUp early, so module_ may still be
    // null here.
    if (module_) FreeLibrary(module_);
  }
  HMODULE module_ = nullptr;
  CommonSheetFn show_ = nullptr;
};

TEST_F(CompstuiModuleTest, ApplyReachesSetResultThroughTheModule) {
  // Starts at -1 so that a step that did not run cannot be taken for a count of zero results.
  int resultsAfterApply = -1;
  UiDriver driver;
  // The steps are queued before the sheet is shown because show_ returns only once the sheet has
  // closed; they play while it is up.
  driver.Queue({UiDriver::TypeInto(IDC_EDIT, u"changed"), UiDriver::Click(IDC_PS_APPLYNOW),
                UiDriver::Do("note results", [&](HWND) {
                  resultsAfterApply = static_cast<int>(std::count(g_heard.begin(), g_heard.end(), "result 1"));
                  return true;
                }),
                UiDriver::Click(IDOK)});
  // 99 is neither CPSUI_OK nor CPSUI_CANCEL, so the later check proves that the call wrote the
  // result.
  DWORD result = 99;
  EXPECT_EQ(show_(nullptr, SheetUi, 7, &result), 1);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(driver.Failures().empty());
  // Apply alone gave the callback its result; OK applied once more and closed.
  EXPECT_EQ(resultsAfterApply, 1);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"init", "header", "result 1", "result 1", "destroy 1"}));
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
  // The module's host served the calls in the one model: this program's
  // record of the function table has them.
  const auto calls = tarnplat::ComPropSheetCalls();
  // One call adds the page, and Apply and OK each set a result: 1 + 2 = 3. The header and destroy
  // reasons add none.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].function, static_cast<UINT>(CPSFUNC_ADD_HPROPSHEETPAGE));
  EXPECT_EQ(calls[1].function, static_cast<UINT>(CPSFUNC_SET_RESULT));
  EXPECT_EQ(calls[1].lParam2, CPSUI_OK);
  EXPECT_EQ(calls[2].function, static_cast<UINT>(CPSFUNC_SET_RESULT));
}

TEST_F(CompstuiModuleTest, CancelledSheetAnswersCancelWithoutResult) {
  UiDriver driver;
  driver.Queue({UiDriver::Click(IDCANCEL)});
  DWORD result = 99;
  EXPECT_EQ(show_(nullptr, SheetUi, 7, &result), 1);
  EXPECT_TRUE(driver.Failures().empty());
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_CANCEL));
  // Cancel sends the page no PSN_APPLY, so no "result" line appears and destroy carries 0 instead
  // of 1.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"init", "header", "destroy 0"}));
}

TEST_F(CompstuiModuleTest, MissingCallbackFailsWithoutASheet) {
  DWORD result = 99;
  EXPECT_EQ(show_(nullptr, nullptr, 0, &result), ERR_CPSUI_GETLASTERROR);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The result is written on failure too: 99 has become CPSUI_CANCEL, while the return value sends
  // the caller to GetLastError.
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_CANCEL));
  EXPECT_TRUE(g_heard.empty());
}

}  // namespace
