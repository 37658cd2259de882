// Property sheets and the common property-sheet host, driven as a user
// would: what pages hear, in order, and what the sheet answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/dialog_ids.h"
#include "message_log.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/compstui.h"
#include "tarnplat/htmlhelp.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"

namespace {

using tarn::testing::Log;
using tarn::testing::WindowModelTest;
using tarnplat::UiDriver;

// The running program's own module, where the sheet looks up the IDD_PAGE template.
HINSTANCE SheetSelf() { return GetModuleHandleW(nullptr); }

// Short name for a notification code, so the expected logs read as words. PSN codes are small
// negative numbers held in a UINT, so an unlisted one is cast back to int: 4294967096 is logged as
// "-200".
std::string Psn(UINT code) {
  switch (code) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_APPLY: return "apply";
    case PSN_RESET: return "reset";
    case PSN_HELP: return "help";
    case PSN_WIZNEXT: return "wiznext";
    case PSN_WIZBACK: return "wizback";
    case PSN_WIZFINISH: return "wizfinish";
    case PSN_QUERYCANCEL: return "querycancel";
    default: return std::to_string(static_cast<int>(code));
  }
}

// Set by a compstui test: where a page reports its result when applied.
HANDLE g_hostHandle = nullptr;
// Null means there is no host, and PageProc then reports nothing. SheetUi sets it together with
// g_hostHandle. SetUp and the end of the compstui test clear it, so that a later plain sheet does
// not call into a host that has already ended.
PFNCOMPROPSHEET g_hostFunctions = nullptr;

// A page: logs "page<n> <notification>"; refuses to be left while its
// edit says "bad"; tells the frame of every edit.
INT_PTR CALLBACK PageProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Read at each use and not once on entry: WM_INITDIALOG stores the index only after this line,
  // so a value taken here would log page 1's init as "page0".
  const auto index = [&] { return std::to_string(GetWindowLongPtrW(h, DWLP_USER)); };
  switch (msg) {
    case WM_INITDIALOG:
      // A property page's WM_INITDIALOG carries its PROPSHEETPAGEW, whose lParam is the index
      // given to Page().
      SetWindowLongPtrW(h, DWLP_USER, reinterpret_cast<const PROPSHEETPAGEW*>(lp)->lParam);
      Log().push_back("page" + index() + " init");
      return TRUE;
    case WM_COMMAND:
      // PSM_CHANGED marks the page as edited, which is what enables the frame's Apply button. The
      // page is a direct child of the frame, so GetParent reaches it.
      if (LOWORD(wp) == IDC_EDIT && HIWORD(wp) == EN_CHANGE) SendMessageW(GetParent(h), PSM_CHANGED, reinterpret_cast<WPARAM>(h), 0);
      return TRUE;
    case WM_NOTIFY: {
      // Only hdr is common to all notifications. The lParam behind it is read further down only
      // once the code is known to be PSN_APPLY.
      const auto* n = reinterpret_cast<const PSHNOTIFY*>(lp);
      std::string line = "page" + index() + " " + Psn(n->hdr.code);
      // The lParam of PSN_APPLY is nonzero when OK is closing the sheet and zero when Apply leaves
      // it open.
      if (n->hdr.code == PSN_APPLY) line += n->lParam ? " closing" : " staying";
      Log().push_back(line);
      if (n->hdr.code == PSN_KILLACTIVE) {
        WCHAR text[16];
        GetDlgItemTextW(h, IDC_EDIT, text, 16);
        // TRUE refuses to give up the page, FALSE lets it go. The value counts only because the
        // procedure then returns TRUE, and FALSE has to be written too, or an earlier refusal
        // would still stand.
        SetWindowLongPtrW(h, DWLP_MSGRESULT, std::u16string(text) == u"bad" ? TRUE : FALSE);
      }
      // Inside a compstui host the page reports CPSUI_OK under its own window handle; the host
      // passes that on to SheetUi as PROPSHEETUI_REASON_SET_RESULT.
      if (n->hdr.code == PSN_APPLY && g_hostFunctions != nullptr)
        g_hostFunctions(g_hostHandle, CPSFUNC_SET_RESULT, reinterpret_cast<LPARAM>(h), CPSUI_OK);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

int g_callbacks[3] = {0, 0, 0};  // ADDREF, RELEASE, CREATE
// Counts the page's life events by message number; the bound keeps larger message numbers out of
// the three-entry array. The return value matters for PSPCB_CREATE, where 0 would stop the page
// from being made.
UINT CALLBACK PageCallback(HWND, UINT msg, PROPSHEETPAGEW*) {
  if (msg < 3) ++g_callbacks[msg];
  return 1;
}

// A page record that tests may still change before use. The two flags are what make pszTitle and
// pfnCallback count. The title is kept as a bare pointer, so it has to outlive the record, as the
// literals passed here do.
PROPSHEETPAGEW Page(int index, const char16_t* title) {
  PROPSHEETPAGEW p{};
  p.dwSize = sizeof p;
  p.dwFlags = PSP_USETITLE | PSP_USECALLBACK;
  p.hInstance = SheetSelf();
  p.pszTemplate = MAKEINTRESOURCEW(IDD_PAGE);
  p.pszTitle = title;
  p.pfnDlgProc = PageProc;
  p.lParam = index;
  p.pfnCallback = PageCallback;
  return p;
}

// Adds to the empty window model what sheets need: zeroed callback counts, no compstui host, and
// empty records of help and host calls. Run() plays one sheet from start to end and leaves the
// driver's complaints in failures_.
class PropSheetTest : public WindowModelTest {
 protected:
  void SetUp() override {
    WindowModelTest::SetUp();
    for (int& c : g_callbacks) c = 0;
    g_hostFunctions = nullptr;
    tarnplat::ResetHelpCalls();
    tarnplat::ResetComPropSheetCalls();
  }
  // Runs a two-page sheet with these steps; the sheet's answer.
  INT_PTR Run(DWORD flags, std::vector<UiDriver::Step> steps, UINT start = 0) {
    // These locals can back the sheet because PropertySheetW is modal: it returns only when the
    // sheet has ended. For the same reason the steps must be queued before the call, as nothing
    // after it runs while the sheet is open.
    PROPSHEETPAGEW pages[2] = {Page(0, u"General"), Page(1, u"Paper")};
    PROPSHEETHEADERW h{};
    h.dwSize = sizeof h;
    // PSH_PROPSHEETPAGE says that the pages come as records in ppsp and not as handles in phpage.
    h.dwFlags = PSH_PROPSHEETPAGE | flags;
    h.hInstance = SheetSelf();
    h.pszCaption = u"Printer";
    h.nPages = 2;
    h.nStartPage = start;
    h.ppsp = pages;
    UiDriver driver;
    driver.Queue(std::move(steps));
    const INT_PTR r = PropertySheetW(&h);
    // Kept in the fixture because the driver goes away when Run() returns.
    failures_ = driver.Failures();
    return r;
  }
  std::vector<std::string> failures_;
};

TEST_F(PropSheetTest, ActivateApplyAndOkReachThePagesInOrder) {
  struct Case {
    const char* what;
    DWORD flags;
    std::vector<UiDriver::Step> steps;
    INT_PTR result;
    std::vector<std::string> heard;
  };
  std::vector<Case> cases;
  // Apply and OK both ask the page to let go before they apply, hence killactive twice. The edit
  // comes first because Apply is disabled until something changes.
  cases.push_back({"type, apply, then OK",
                   0,
                   {UiDriver::TypeInto(IDC_EDIT, u"x"), UiDriver::Click(IDC_PS_APPLYNOW), UiDriver::Click(IDOK)},
                   1,
                   {"page0 init", "page0 setactive", "page0 killactive", "page0 apply staying", "page0 killactive",
                    "page0 apply closing"}});
  // Page 1 is made only when its tab is first chosen, so its init follows page 0's killactive. The
  // current page alone is asked querycancel; then both pages made are reset, in page order.
  cases.push_back({"cancel resets every page made",
                   0,
                   {UiDriver::TabToPage(1), UiDriver::Click(IDCANCEL)},
                   0,
                   {"page0 init", "page0 setactive", "page0 killactive", "page1 init", "page1 setactive",
                    "page1 querycancel", "page0 reset", "page1 reset"}});
  // The three killactives are the tab click, the first OK and the second OK. The first two are
  // refused while the edit says "bad", so page 1 is never made and nothing is applied until the
  // text is "ok".
  cases.push_back({"an invalid entry keeps the page",
                   0,
                   {UiDriver::TypeInto(IDC_EDIT, u"bad"), UiDriver::TabToPage(1), UiDriver::Click(IDOK),
                    UiDriver::TypeInto(IDC_EDIT, u"ok"), UiDriver::Click(IDOK)},
                   1,
                   {"page0 init", "page0 setactive", "page0 killactive", "page0 killactive", "page0 killactive",
                    "page0 apply closing"}});
  cases.push_back({"help goes to the current page",
                   PSH_HASHELP,
                   {UiDriver::Click(IDHELP), UiDriver::Click(IDCANCEL)},
                   0,
                   {"page0 init", "page0 setactive", "page0 help", "page0 querycancel", "page0 reset"}});
  // With no steps queued the sheet does not wait for ever: it ends as if Cancel had been clicked,
  // with the same notifications and result 0.
  cases.push_back({"nobody acting cancels",
                   0,
                   {},
                   0,
                   {"page0 init", "page0 setactive", "page0 querycancel", "page0 reset"}});
  // Not const, because each case's steps are moved into Run(). The log is cleared for each case,
  // since SetUp does so only once per test.
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Log().clear();
    EXPECT_EQ(Run(c.flags, std::move(c.steps)), c.result);
    // front() is reached only when the check fails, so never on an empty list.
    EXPECT_TRUE(failures_.empty()) << failures_.front();
    EXPECT_EQ(Log(), c.heard);
  }
}

TEST_F(PropSheetTest, FrameButtonsStartPageAndPageCallbacks) {
  HWND frame = nullptr;
  // Both start as the opposite of what is expected, so a step that never ran fails the test.
  bool applyEnabledAtStart = true, applyEnabledAfterEdit = false;
  const INT_PTR r = Run(0,
                        {UiDriver::Do("look", [&](HWND f) {
                           frame = f;
                           applyEnabledAtStart = IsWindowEnabled(GetDlgItem(f, IDC_PS_APPLYNOW));
                           return true;
                         }),
                         UiDriver::TypeInto(IDC_EDIT, u"5"), UiDriver::Do("look again", [&](HWND f) {
                           applyEnabledAfterEdit = IsWindowEnabled(GetDlgItem(f, IDC_PS_APPLYNOW));
                           // The pages are children of the frame.
                           HWND page = reinterpret_cast<HWND>(SendMessageW(f, PSM_GETCURRENTPAGEHWND, 0, 0));
                           return GetParent(page) == f && GetDlgItem(f, IDC_PS_TABCONTROL) != nullptr;
                         }),
                         UiDriver::Click(IDCANCEL)},
                        1);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(failures_.empty());
  EXPECT_NE(frame, nullptr);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_FALSE(applyEnabledAtStart);
  EXPECT_TRUE(applyEnabledAfterEdit);
  EXPECT_EQ(Log().front(), "page1 init");  // the start page is the only one made
  // Both pages are referenced and released, though only the start page gets a dialog: 2, 1 and 2.
  EXPECT_EQ(g_callbacks[PSPCB_ADDREF], 2);
  EXPECT_EQ(g_callbacks[PSPCB_CREATE], 1);
  EXPECT_EQ(g_callbacks[PSPCB_RELEASE], 2);
  // Without Apply there is no Apply button.
  Run(PSH_NOAPPLYNOW, {UiDriver::Do("no apply", [](HWND f) { return GetDlgItem(f, IDC_PS_APPLYNOW) == nullptr; })});
  EXPECT_TRUE(failures_.empty());
}

// Wizard moves send wiznext and wizback in place of killactive. PageProc sets no answer to them,
// and 0 lets the move go ahead. Back on page 0 there is setactive but no second init, because the
// page still exists.
TEST_F(PropSheetTest, WizardStepsAndFinishes) {
  Log().clear();
  EXPECT_EQ(Run(PSH_WIZARD | PSH_WIZARDHASFINISH,
                {UiDriver::Click(IDC_PS_NEXT), UiDriver::Click(IDC_PS_BACK), UiDriver::Click(IDC_PS_FINISH)}),
            1);
  EXPECT_TRUE(failures_.empty());
  EXPECT_EQ(Log(), (std::vector<std::string>{"page0 init", "page0 setactive", "page0 wiznext", "page1 init",
                                             "page1 setactive", "page1 wizback", "page0 setactive",
                                             "page0 wizfinish"}));
}

TEST_F(PropSheetTest, BadHeadersFail) {
  PROPSHEETHEADERW h{};
  // A size one byte off is enough to fail. The size is then put right and the page count set to 0,
  // which fails as well.
  h.dwSize = sizeof h - 1;
  h.nPages = 1;
  EXPECT_EQ(PropertySheetW(&h), -1);
  h.dwSize = sizeof h;
  h.nPages = 0;
  EXPECT_EQ(PropertySheetW(&h), -1);
  PROPSHEETPAGEW small = Page(0, u"x");
  small.dwSize = 12;  // a record of another size is not ours
  EXPECT_EQ(CreatePropertySheetPageW(&small), nullptr);
  // A refused record must not be referenced, as no release would ever follow.
  EXPECT_EQ(g_callbacks[PSPCB_ADDREF], 0);
  // A page whose template is not there fails the sheet, and is released.
  PROPSHEETPAGEW missing = Page(0, u"x");
  missing.pszTemplate = MAKEINTRESOURCEW(4242);
  // Making the handle succeeds, because the template is looked up only when the sheet creates the
  // page.
  HPROPSHEETPAGE page = CreatePropertySheetPageW(&missing);
  // Without PSH_PROPSHEETPAGE the sheet takes handles from phpage.
  h.dwFlags = 0;
  h.nPages = 1;
  h.phpage = &page;
  EXPECT_EQ(PropertySheetW(&h), -1);
  // The sheet takes over the handle even when it fails, so the test must not destroy the page
  // itself.
  EXPECT_EQ(g_callbacks[PSPCB_RELEASE], 1);
}

// The PROPSHEETUI callback of a printer interface, as the host sees it.
std::vector<std::string> g_reasons;
// The host calls this once per reason, and lParam points to a different record for each. INIT adds
// the pages, GET_INFO_HEADER names the sheet and SET_RESULT takes a page's answer; each reason is
// logged by number.
LONG CALLBACK SheetUi(PPROPSHEETUI_INFO info, LPARAM lParam) {
  g_reasons.push_back(std::to_string(info->Reason));
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      g_hostHandle = info->hComPropSheet;
      g_hostFunctions = info->pfnComPropSheet;
      PROPSHEETPAGEW p = Page(0, u"General");
      // Adds the first page as a record and the second as a ready-made handle, to cover both
      // routes. A zero answer means that the page was not added, and -1 then reports the failed
      // start to the host.
      if (info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW, reinterpret_cast<LPARAM>(&p), 0) == 0)
        return -1;
      PROPSHEETPAGEW q = Page(1, u"Paper");
      HPROPSHEETPAGE h = CreatePropertySheetPageW(&q);
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(h), 0);
      info->Result = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* header = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
      header->pTitle = u"Tarn";
      // Asks the host to add its own word to the title: "Tarn" is shown as "Tarn Properties".
      header->Flags = PSUIHDRF_PROPTITLE;
      return 1;
    }
    case PROPSHEETUI_REASON_SET_RESULT: {
      const auto* r = reinterpret_cast<const SET_RESULT_INFO*>(lParam);
      // Replaces the 0 stored at INIT, so CPSUI_OK from the page is what the caller of
      // CommonPropertySheetUIW reads.
      info->Result = static_cast<ULONG_PTR>(r->Result);
      // Extends the entry pushed on entry to this call, giving "3 result 1".
      g_reasons.back() += " result " + std::to_string(r->Result);
      return 1;
    }
    default:
      return 1;
  }
}

TEST_F(PropSheetTest, CompstuiHostCallsTheCallbackAndServesItsFunctions) {
  g_reasons.clear();
  UiDriver driver;
  driver.Queue({UiDriver::Do("title", [](HWND f) {
                  WCHAR t[32];
                  GetWindowTextW(f, t, 32);
                  return std::u16string(t) == u"Tarn Properties";
                }),
                UiDriver::TypeInto(IDC_EDIT, u"2"), UiDriver::Click(IDOK)});
  // A value that the sheet does not produce, to show that the call writes the result.
  DWORD result = 99;
  EXPECT_EQ(CommonPropertySheetUIW(nullptr, SheetUi, 5, &result), 1);
  EXPECT_TRUE(driver.Failures().empty());
  EXPECT_EQ(result, static_cast<DWORD>(CPSUI_OK));
  // In order: init, info header, the page's result on OK, destroy. There is one result only,
  // because page 1 was never opened and so never applied.
  EXPECT_EQ(g_reasons, (std::vector<std::string>{"0", "1", "3 result 1", "2"}));
  const auto calls = tarnplat::ComPropSheetCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].function, static_cast<UINT>(CPSFUNC_ADD_PROPSHEETPAGEW));
  EXPECT_EQ(calls[1].function, static_cast<UINT>(CPSFUNC_ADD_HPROPSHEETPAGE));
  EXPECT_EQ(calls[2].function, static_cast<UINT>(CPSFUNC_SET_RESULT));
  EXPECT_EQ(calls[2].lParam2, CPSUI_OK);
  EXPECT_EQ(g_callbacks[PSPCB_RELEASE], 2);
  g_hostFunctions = nullptr;
}

// Help calls are recorded with their file, command and data, in call order. SetUp empties the
// record, so exactly these two are found.
TEST_F(PropSheetTest, HelpStandInsRecord) {
  EXPECT_TRUE(WinHelpW(nullptr, u"C:\\tarn.hlp", HELP_CONTEXT, 1234));
  EXPECT_EQ(HtmlHelpW(nullptr, u"C:\\tarn.chm", HH_HELP_CONTEXT, 77), nullptr);
  const auto calls = tarnplat::HelpCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[0].html);
  EXPECT_EQ(calls[0].file, u"C:\\tarn.hlp");
  EXPECT_EQ(calls[0].data, 1234u);
  EXPECT_TRUE(calls[1].html);
  EXPECT_EQ(calls[1].command, static_cast<UINT>(HH_HELP_CONTEXT));
}

}  // namespace

TEST_F(PropSheetTest, TabTextIsTheTitleOrElseTheTemplatesCaption) {
  PROPSHEETPAGEW pages[2] = {Page(0, u"General"), Page(1, nullptr)};
  // Page() always sets PSP_USETITLE. It has to be cleared here, or the null title would count as
  // the title.
  pages[1].dwFlags &= ~static_cast<DWORD>(PSP_USETITLE);
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  h.dwFlags = PSH_PROPSHEETPAGE;
  h.pszCaption = u"Printer";
  h.nPages = 2;
  h.ppsp = pages;
  std::vector<std::u16string> texts;
  UiDriver driver;
  driver.Queue({UiDriver::Do("read tabs",
                             [&](HWND frame) {
                               HWND tab = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETTABCONTROL, 0, 0));
                               const auto n = SendMessageW(tab, TCM_GETITEMCOUNT, 0, 0);
                               for (LRESULT i = 0; i < n; ++i) {
                                 // A fresh buffer for each tab: the control writes the text into
                                 // it, at most 32 characters with the terminator, and it is copied
                                 // into texts before it goes out of scope.
                                 WCHAR text[32] = {};
                                 TCITEMW item{};
                                 item.mask = TCIF_TEXT;
                                 item.pszText = text;
                                 item.cchTextMax = 32;
                                 SendMessageW(tab, TCM_GETITEMW, static_cast<WPARAM>(i),
                                              reinterpret_cast<LPARAM>(&item));
                                 texts.emplace_back(text);
                               }
                               return true;
                             }),
                UiDriver::Click(IDCANCEL)});
  PropertySheetW(&h);
  EXPECT_TRUE(driver.Failures().empty());
  // The second tab falls back to "Page", the caption in the IDD_PAGE template.
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"General", u"Page"}));
}
