// The guide's wizard pages tell the model which step shows, and the fax
// phonebook button prepares the phonebook's folder and key before it hands
// over to the outside library.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "advanced_fixture.h"
#include "advanced_ids.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/winreg.h"
#include "tarnui/guide_pages.h"
#include "tarnui/picture_window.h"

namespace guide_pages_tests {

using namespace tarnui;
using advanced_testing::ModelSheet;
using tarnplat::UiDriver;

const PageTemplate kGuide1{IDD_GUIDE_FIRST, gde_GuidePage1Proc, kDialogGuide1, kNoControl, 0, nullptr, 0};
const PageTemplate kGuide2{IDD_GUIDE_SECOND, gde_GuidePage2Proc, kDialogGuide2, kNoControl, 0, nullptr, 0};
const PageTemplate kGuide3{IDD_GUIDE_THIRD, gde_GuidePage3Proc, kDialogGuide3, kNoControl, 0, nullptr, 0};

class GuideSheet : public ModelSheet {
 protected:
  static UiDriver::Step Press(int button) {
    return UiDriver::Do("press", [button](HWND frame) {
      SendMessageW(frame, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
      return true;
    });
  }
  // Notes the step setting and which wizard buttons are enabled.
  UiDriver::Step Note() {
    return UiDriver::Do("note", [this](HWND frame) {
      steps_.push_back(Number(kFidGuideStep));
      buttons_.push_back(std::string(IsWindowEnabled(GetDlgItem(frame, IDC_PS_BACK)) ? "B" : "-") +
                         (IsWindowEnabled(GetDlgItem(frame, IDC_PS_NEXT)) ? "N" : "-") +
                         (IsWindowEnabled(GetDlgItem(frame, IDC_PS_FINISH)) ? "F" : "-"));
      return true;
    });
  }
  // A step that lets the posted wizard-button message arrive first.
  static UiDriver::Step Settle() {
    return UiDriver::Do("settle", [](HWND) { return true; });
  }
  std::vector<std::int64_t> steps_;
  std::vector<std::string> buttons_;
};

TEST_F(GuideSheet, TheStepFollowsThePagesAndFinishEndsTheGuide) {
  // A value the guide never sets: a cancelled sheet would put it back.
  SetNumber(kFidGuideStep, 2);
  RunPages({&kGuide1, &kGuide2, &kGuide3},
           {Settle(), Note(), Press(PSBTN_NEXT), Settle(), Note(), Press(PSBTN_NEXT), Settle(), Note(),
            Press(PSBTN_BACK), Settle(), Note(), Press(PSBTN_NEXT), Settle(), Note(), Press(PSBTN_FINISH)},
           PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_WIZARDHASFINISH, false);
  EXPECT_EQ(steps_, (std::vector<std::int64_t>{1, 2, 3, 2, 3}));
  EXPECT_EQ(buttons_, (std::vector<std::string>{"-N-", "BN-", "B-F", "BN-", "B-F"}));
  // Finish: outside the guide again, and the sheet was confirmed.
  EXPECT_EQ(Number(kFidGuideStep), 0);
  EXPECT_EQ(outcome_, 1);
}

TEST_F(GuideSheet, StepLabelsLieOnTheirStepPictures) {
  RunPages({&kGuide1, &kGuide2, &kGuide3}, {Look([&](HWND page) {
             RECT label{}, picture{};
             GetWindowRect(GetDlgItem(page, IDC_G1_LABEL_2), &label);
             GetWindowRect(GetDlgItem(page, IDC_G1_STEP_2), &picture);
             // Three pixels in from the picture's left, as wide as the step
             // mark without its point (120 - 21).
             EXPECT_EQ(label.left, picture.left + 3);
             EXPECT_EQ(label.right - label.left, 99);
             EXPECT_LE(label.top, picture.top + 28);
             EXPECT_GE(label.top, picture.top);
           })},
           PSH_PROPSHEETPAGE | PSH_WIZARD);
}

// The last page's note field: 3-pixel margins, and a vertical scroll bar
// only while its text runs past the lines it shows.
TEST_F(GuideSheet, TheNoteHasMarginsAndAScrollBarOnlyForALongText) {
  bool found = false;
  LRESULT margins = 0;
  bool longShows = false, shortShows = true, barShows = true;
  int longAnswer = -1, shortAnswer = -1;
  RunPages({&kGuide1, &kGuide2, &kGuide3},
           {Press(PSBTN_NEXT), Settle(), Press(PSBTN_NEXT), Settle(), Look([&](HWND page) {
              HWND note = GetDlgItem(page, IDC_G3_NOTE);
              found = note != nullptr;
              if (!found) return;
              margins = SendMessageW(note, EM_GETMARGINS, 0, 0);
              // Activation left the bar as the current text asks.
              barShows = (GetWindowLongW(note, GWL_STYLE) & WS_VSCROLL) != 0;
              std::u16string text;
              for (int i = 0; i < 12; ++i) text += u"A line of the note\r\n";
              SetWindowTextW(note, text.c_str());
              longAnswer = gde_UpdateNoteScrollBar(page);
              longShows = (GetWindowLongW(note, GWL_STYLE) & WS_VSCROLL) != 0;
              SetWindowTextW(note, u"One line.");
              shortAnswer = gde_UpdateNoteScrollBar(page);
              shortShows = (GetWindowLongW(note, GWL_STYLE) & WS_VSCROLL) != 0;
            })},
           PSH_PROPSHEETPAGE | PSH_WIZARD);
  ASSERT_TRUE(found);
  EXPECT_EQ(margins, MAKELONG(kGuideNoteMargin, kGuideNoteMargin));
  EXPECT_FALSE(barShows);  // the model gives the note no text
  EXPECT_EQ(longAnswer, 1);
  EXPECT_TRUE(longShows);
  EXPECT_EQ(shortAnswer, 0);
  EXPECT_FALSE(shortShows);
}

// A step picture that paints has the label lying on it painted after it.
TEST_F(GuideSheet, AStepPictureRepaintsItsLabelAfterItself) {
  static int labelPaints = 0;
  static WNDPROC labelProc = nullptr;
  labelPaints = 0;
  int before = -1, after = -1;
  prv_RegisterPictureKind();  // the plug-in's picture rows, as the sheet has them
  RunPages({&kGuide1, &kGuide2, &kGuide3}, {Look([&](HWND page) {
             HWND label = GetDlgItem(page, IDC_G1_LABEL_2);
             HWND picture = GetDlgItem(page, IDC_G1_STEP_2);
             if (!label || !picture) return;
             labelProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                 label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                   if (m == WM_PAINT) ++labelPaints;
                   return CallWindowProcW(labelProc, h, m, w, l);
                 })));
             before = labelPaints;
             SendMessageW(picture, WM_PAINT, 0, 0);
             after = labelPaints;
             SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(labelProc));
           })},
           PSH_PROPSHEETPAGE | PSH_WIZARD);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(after, 1);
}

// --- the phonebook ------------------------------------------------------------------------------

class Phonebook : public ModelSheet {
 protected:
  void SetUp() override {
    ModelSheet::SetUp();
    if (HasFatalFailure()) return;
    log_ = root_.drive_c() + "/phonebook.log";
    ::setenv("TARN_PHONEBOOK_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("TARN_PHONEBOOK_LOG");
    std::error_code ec;
    if (!installed_.empty()) std::filesystem::remove(installed_, ec);
    ModelSheet::TearDown();
  }
  std::string Host(const std::u16string& path) {
    std::string host;
    EXPECT_TRUE(tarn_MapPath(path, host));
    return host;
  }
  void InstallLibrary() {
    WCHAR dir[MAX_PATH + 1] = {};
    ASSERT_EQ(utl_GetModuleDirectory(dir, sizeof dir), 1);
    // The platform's loader maps "tarnpbk.dll" to its shared-object name.
    installed_ = Host(dir) + "/libtarnpbk.so";
    std::filesystem::copy_file(TARN_PHONEBOOK_STANDIN, installed_, std::filesystem::copy_options::overwrite_existing);
  }
  std::u16string Folder() {
    WCHAR folder[MAX_PATH + 1] = {};
    EXPECT_EQ(utl_GetSharedDocumentsPath(kSharedFolderPhoneBooks, folder, MAX_PATH + 1), 1);
    return folder;
  }
  std::u16string KeyValue() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, String(kIdsPhoneBookKey).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return u"(no key)";
    WCHAR value[MAX_PATH + 1] = {};
    DWORD bytes = sizeof value - sizeof(WCHAR);
    DWORD type = 0;
    const LSTATUS read = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_SZ ? std::u16string(value) : u"(no value)";
  }
  std::string Log() {
    std::ifstream in(log_, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The button of the fax page, offered with the fax option.
  void ClickPhonebook() {
    SetNumber(kFidFaxInstalled, 1);
    RunPages({&kFaxPageTemplate}, {UiDriver::Click(IDC_FAX_PHONEBOOK)});
  }
  std::string log_;
  std::string installed_;
};

TEST_F(Phonebook, FolderAndKeyAreMadeEvenWithoutTheLibrary) {
  const std::u16string folder = Folder();
  ASSERT_FALSE(std::filesystem::exists(Host(folder)));
  ClickPhonebook();
  EXPECT_TRUE(std::filesystem::is_directory(Host(folder)));
  EXPECT_EQ(KeyValue(), folder);
  EXPECT_EQ(Log(), "");  // no library, no call, no message
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

TEST_F(Phonebook, TheLibraryGetsThePageAndTheKeyName) {
  InstallLibrary();
  ClickPhonebook();
  EXPECT_TRUE(std::filesystem::is_directory(Host(Folder())));
  EXPECT_EQ(KeyValue(), Folder());
  const std::u16string key = String(kIdsPhoneBookKey);
  EXPECT_EQ(Log(), "window=1 key=" + std::string(key.begin(), key.end()) + "\n");
}

TEST_F(Phonebook, TheFaxPageOffersThePhonebookWithTheFaxOption) {
  struct Case {
    std::int64_t faxOption, jobType;
    bool phonebook, defaults;
  } const cases[] = {{0, 1, false, false}, {1, 1, true, false}, {1, kJobTypeFax, true, true}, {0, kJobTypeFax, false, true}};
  for (const Case& c : cases) {
    SetNumber(kFidFaxInstalled, c.faxOption);
    SetNumber(kFidFaxJobType, c.jobType);
    RunPages({&kFaxPageTemplate}, {Look([&](HWND page) {
               EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_FAX_PHONEBOOK)));
               EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, IDC_FAX_PHONEBOOK)) != FALSE, c.phonebook) << c.faxOption;
               EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, kIdDefaults)) != FALSE, c.defaults) << c.jobType;
             })});
  }
}

}  // namespace guide_pages_tests
