// One window model for the process: windows, dialogs and pages made by a
// second copy of the platform (a library loaded as a plug-in is) are found,
// sent messages, played by the UI driver and closed through this program's
// copy, and the test scripts reach the boxes the second copy shows.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "data/dialog_ids.h"
#include "second_copy.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/shellapi.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser.h"

namespace {

using tarnplat::UiDriver;

class OneModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    peer_ = LoadLibraryW(tarn_UnmapPath(USER_PEER_LIB).c_str());
    ASSERT_NE(peer_, nullptr) << GetLastError();
    createPage_ = Find<peer_CreatePage_fn>("peer_CreatePage");
    createChild_ = Find<peer_CreateChild_fn>("peer_CreateChild");
    runSample_ = Find<peer_RunSample_fn>("peer_RunSample");
    count_ = Find<peer_Count_fn>("peer_Count");
    reset_ = Find<peer_Reset_fn>("peer_Reset");
    isWindow_ = Find<peer_IsWindow_fn>("peer_IsWindow");
    getInt_ = Find<peer_GetDlgItemInt_fn>("peer_GetDlgItemInt");
    messageBox_ = Find<peer_MessageBox_fn>("peer_MessageBox");
    openDocument_ = Find<peer_OpenDocument_fn>("peer_OpenDocument");
    ASSERT_TRUE(createPage_ && createChild_ && runSample_ && count_ && reset_ && isWindow_ && getInt_ &&
                messageBox_ && openDocument_);
    reset_();
    // The second copy uses the model before this program's copy does: in the
    // process's first test its copy publishes the model, and its module must
    // stay loaded past FreeLibrary for every later test.
    early_ = createChild_(nullptr, 0);
    ASSERT_NE(early_, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"HostFrame";
    RegisterClassW(&wc);
    frame_ = CreateWindowExW(0, u"HostFrame", u"Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(frame_, nullptr);
  }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    tarnplat::ResetMessageBoxes();
    tarnplat::ResetShellCalls();
    if (peer_) FreeLibrary(peer_);
  }
  template <typename F>
  F Find(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(peer_, name));
  }

  HMODULE peer_ = nullptr;
  HWND early_ = nullptr;
  HWND frame_ = nullptr;
  peer_CreatePage_fn createPage_ = nullptr;
  peer_CreateChild_fn createChild_ = nullptr;
  peer_RunSample_fn runSample_ = nullptr;
  peer_Count_fn count_ = nullptr;
  peer_Reset_fn reset_ = nullptr;
  peer_IsWindow_fn isWindow_ = nullptr;
  peer_GetDlgItemInt_fn getInt_ = nullptr;
  peer_MessageBox_fn messageBox_ = nullptr;
  peer_OpenDocument_fn openDocument_ = nullptr;
};

TEST_F(OneModelTest, PageOfTheSecondCopyIsAChildOfTheHostFrame) {
  HWND page = createPage_(peer_, frame_);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(IsWindow(page));
  EXPECT_EQ(GetParent(page), frame_);
  EXPECT_EQ(GetAncestor(page, GA_ROOT), frame_);
  EXPECT_EQ(GetWindow(frame_, GW_CHILD), page);
  EXPECT_EQ(count_(WM_INITDIALOG, 0, 0), 1);

  // The host writes, the second copy reads, and the other way round.
  HWND edit = GetDlgItem(page, IDC_EDIT);
  ASSERT_NE(edit, nullptr);
  EXPECT_TRUE(SetDlgItemTextW(page, IDC_EDIT, u"42"));
  EXPECT_EQ(getInt_(page, IDC_EDIT), 42u);
  EXPECT_EQ(count_(WM_COMMAND, IDC_EDIT, EN_CHANGE), 1);

  // The host shows the page, as a sheet shows its current page, and its UI
  // driver types into it.
  ShowWindow(page, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(page));
  UiDriver driver;
  driver.Queue({UiDriver::TypeInto(IDC_EDIT, u"7"), UiDriver::Click(IDC_CHECK)});
  EXPECT_TRUE(driver.RunOn(frame_));
  EXPECT_TRUE(driver.Failures().empty());
  EXPECT_EQ(getInt_(page, IDC_EDIT), 7u);
  EXPECT_EQ(IsDlgButtonChecked(page, IDC_CHECK), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(count_(WM_COMMAND, IDC_CHECK, BN_CLICKED), 1);

  // Closing the host's frame closes the page the second copy made.
  EXPECT_TRUE(DestroyWindow(frame_));
  EXPECT_FALSE(isWindow_(page));
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(count_(WM_DESTROY, 0, 0), 1);
}

TEST_F(OneModelTest, WindowOfTheSecondCopysClassAnswersTheHost) {
  HWND child = createChild_(frame_, 55);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetDlgItem(frame_, 55), child);
  EXPECT_EQ(UiDriver::FindControl(frame_, 55), child);
  WCHAR name[32] = {};
  ASSERT_GT(GetClassNameW(child, name, 32), 0);
  EXPECT_EQ(std::u16string(name), u"PeerWindow");
  EXPECT_EQ(SendMessageW(child, kPeerAsk, 3, 4), 3 + 4 + kPeerAnswerBase);
  EXPECT_TRUE(DestroyWindow(child));
  EXPECT_FALSE(isWindow_(child));
  EXPECT_EQ(count_(WM_DESTROY, 0, 0), 1);
}

TEST_F(OneModelTest, ResettingTheModelRemovesTheSecondCopysWindows) {
  HWND top = createChild_(nullptr, 0);
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(IsWindow(top));
  tarnplat::ResetWindowModel();
  for (HWND gone : {top, early_, frame_}) {
    EXPECT_FALSE(isWindow_(gone));
    EXPECT_FALSE(IsWindow(gone));
  }
}

TEST_F(OneModelTest, CopyThatPublishedTheModelStaysLoaded) {
  // Every test's second copy came first (SetUp), so it serves the process.
  ASSERT_TRUE(FreeLibrary(peer_));
  peer_ = nullptr;
  void* still = dlopen(USER_PEER_LIB, RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_NE(still, nullptr);
  if (still != nullptr) dlclose(still);
  EXPECT_TRUE(IsWindow(early_));
  EXPECT_EQ(SendMessageW(early_, kPeerAsk, 1, 2), 1 + 2 + kPeerAnswerBase);
}

TEST_F(OneModelTest, ModalDialogOfTheSecondCopyPlaysTheHostDriver) {
  UiDriver driver;
  driver.Queue({UiDriver::TypeInto(IDC_EDIT, u"5"), UiDriver::Click(IDOK)});
  EXPECT_EQ(runSample_(peer_, frame_), 1005);
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_TRUE(driver.Failures().empty());
  EXPECT_EQ(count_(WM_COMMAND, IDOK, BN_CLICKED), 1);
  EXPECT_EQ(tarnplat::CurrentModalWindow(), nullptr);
}

TEST_F(OneModelTest, MessageBoxScriptOfTheHostAnswersTheSecondCopy) {
  tarnplat::StartRecordingMessageBoxes();
  tarnplat::PushMessageBoxAnswer(IDNO);
  EXPECT_EQ(messageBox_(frame_, u"Overwrite?"), IDNO);
  EXPECT_EQ(tarnplat::PendingMessageBoxAnswers(), 0u);
  const auto log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, u"Overwrite?");
  EXPECT_EQ(log[0].owner, frame_);
  EXPECT_TRUE(log[0].scripted);
}

TEST_F(OneModelTest, ShellCallsOfTheSecondCopyAreRecordedForTheHost) {
  tarnplat::ResetShellCalls();
  const auto opened = reinterpret_cast<std::uintptr_t>(openDocument_(frame_, u"http://192.0.2.1/"));
  EXPECT_GT(opened, static_cast<std::uintptr_t>(SE_ERR_SUCCESS_LIMIT));
  auto calls = tarnplat::ShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].owner, frame_);
  EXPECT_EQ(calls[0].verb, u"open");
  EXPECT_EQ(calls[0].file, u"http://192.0.2.1/");
  // The host's failure setting reaches the second copy too.
  tarnplat::FailShellCalls();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(openDocument_(frame_, u"http://192.0.2.1/")),
            static_cast<std::uintptr_t>(SE_ERR_NOASSOC));
  EXPECT_EQ(tarnplat::ShellCalls().size(), 2u);
}

INT_PTR CALLBACK QuietDialogProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A resource file loaded as data by one copy of the platform is a module
// of the process: the other copy reads its resources and makes dialogs from
// its templates, and either may free it.
TEST_F(OneModelTest, DataFilesOfOneCopyServeTheOther) {
  auto loadData = Find<peer_LoadDataFile_fn>("peer_LoadDataFile");
  auto freeLibrary = Find<peer_FreeLibrary_fn>("peer_FreeLibrary");
  auto hasDialog = Find<peer_HasDialog_fn>("peer_HasDialog");
  ASSERT_TRUE(loadData && freeLibrary && hasDialog);
  const std::u16string file = tarn_UnmapPath(USER_PEER_RES);
  // Loaded by the peer's copy, read and used by this program's.
  HMODULE byPeer = loadData(file.c_str());
  ASSERT_NE(byPeer, nullptr);
  EXPECT_NE(FindResourceW(byPeer, MAKEINTRESOURCEW(IDD_SAMPLE), RT_DIALOG), nullptr);
  WCHAR path[MAX_PATH] = {};
  EXPECT_GT(GetModuleFileNameW(byPeer, path, MAX_PATH), 0u);
  HWND dialog = CreateDialogParamW(byPeer, MAKEINTRESOURCEW(IDD_SAMPLE), frame_, QuietDialogProc, 0);
  EXPECT_NE(dialog, nullptr) << "the model's copy finds the template";
  if (dialog != nullptr) DestroyWindow(dialog);
  EXPECT_TRUE(FreeLibrary(byPeer)) << "freed by the other copy";
  EXPECT_EQ(FindResourceW(byPeer, MAKEINTRESOURCEW(IDD_SAMPLE), RT_DIALOG), nullptr);
  // Loaded by this program's copy, read by the peer's.
  HMODULE byHost = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(byHost, nullptr);
  EXPECT_TRUE(hasDialog(byHost, IDD_SAMPLE));
  EXPECT_FALSE(hasDialog(byHost, 9999));
  EXPECT_TRUE(freeLibrary(byHost));
  EXPECT_FALSE(hasDialog(byHost, IDD_SAMPLE)) << "gone for every copy";
}

}  // namespace
