// Every page and dialog of the topic opens headless and draws. With
// TARN_UI_PICTURES naming a folder, their pictures are written there as PNGs
// for people to look at (advanced page, dialogs 21, 10, 20 and 25, the about
// box in both variants, the three guide pages, the fax page).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "advanced_fixture.h"
#include "advanced_ids.h"
#include "page_set_ids.h"
#include "tarnplat/snapshot.h"
#include "tarnui/about_box.h"
#include "tarnui/advanced_page.h"
#include "tarnui/guide_pages.h"

namespace pictures_tests {

using namespace tarnui;
using advanced_testing::ModelSheet;
using tarnplat::UiDriver;

// Dialogs are created directly with the session as their creation parameter, while pages run in a
// sheet with Frame steps between clicks. Both ways end in Picture, which checks a window's drawing
// before it writes a file.
class Pictures : public ModelSheet {
 protected:
  // Draws the window; writes it when pictures are asked for.
  void Picture(HWND window, const std::string& name) {
    tarnplat::Picture picture;
    // A failed ASSERT leaves only this helper, so Dialog still goes on to destroy its window.
    ASSERT_TRUE(tarnplat::DrawWindow(window, &picture)) << name;
    EXPECT_GT(picture.width, 50) << name;
    EXPECT_GT(picture.height, 50) << name;
    // Something besides the background was drawn.
    bool varied = false;
    // Each byte is compared with the same channel of the first pixel: byte 7 with byte 1, for
    // example. The loop starts at 3 because the first pixel would only be compared with itself.
    for (std::size_t i = 3; i < picture.rgb.size() && !varied; ++i) varied = picture.rgb[i] != picture.rgb[i % 3];
    EXPECT_TRUE(varied) << name;
    // getenv gives null when the variable is unset, so a plain run checks the drawing and writes
    // nothing.
    if (const char* dir = std::getenv("TARN_UI_PICTURES")) {
      EXPECT_TRUE(tarnplat::WriteWindowPng(window, std::string(dir) + "/" + name + ".png")) << name;
    }
  }
  void Dialog(UINT templateId, DLGPROC procedure, const std::string& name, HINSTANCE module = nullptr) {
    // CreateDialogParamW makes a modeless dialog, which is why it ends with DestroyWindow and not
    // EndDialog.
    HWND dialog = CreateDialogParamW(module ? module : pg_GetResourceModule(), MAKEINTRESOURCEW(templateId), nullptr,
                                     procedure, reinterpret_cast<LPARAM>(session_));
    ASSERT_NE(dialog, nullptr) << name;
    ShowWindow(dialog, SW_SHOW);
    SendMessageW(dialog, WM_PAINT, 0, 0);
    Picture(dialog, name);
    DestroyWindow(dialog);
  }
  UiDriver::Step Frame(const std::string& name) {
    // The step runs after Frame has returned, so it holds its own copy of the name.
    return UiDriver::Do("picture", [this, name](HWND frame) {
      Picture(frame, name);
      return true;
    });
  }
};

TEST_F(Pictures, DialogsDraw) {
  Dialog(IDD_BANNER_DIALOG, dlg_BannerDialogProc, "dialog-21-banner");
  Dialog(IDD_SLIP_SHEETS, dlg_Dialog10Proc, "dialog-10-slip-sheets");
  Dialog(IDD_LAYOUT_DIALOG, dlg_Dialog20Proc, "dialog-20-layout");
  Dialog(IDD_ANNOTATIONS, dlg_Dialog25Proc, "dialog-25-annotations");
  Dialog(IDD_ABOUT_BOX, abt_AboutDialogProc, "dialog-8-about-logo");
  Dialog(IDD_PLAIN_ABOUT_TEST, abt_AboutDialogProc, "dialog-8-about-plain", GetModuleHandleW(nullptr));
}

TEST_F(Pictures, PagesDraw) {
  RunPages({&kAdvancedPageTemplate}, {Frame("page-13-advanced"), UiDriver::Click(IDC_ADV_NOTE_ON),
                                      Frame("page-13-advanced-note-on")});
  // Set after the advanced page was drawn and before the fax pages open, so only the latter see
  // it.
  SetNumber(kFidFaxInstalled, 1);
  RunPages({&kFaxPageTemplate}, {Frame("page-52-fax")});
  RunPages({&kFaxCompactPageTemplate}, {Frame("page-52-fax-compact")});
  static const PageTemplate kGuide1{IDD_GUIDE_FIRST, gde_GuidePage1Proc, kDialogGuide1, kNoControl, 0, nullptr, 0};
  static const PageTemplate kGuide2{IDD_GUIDE_SECOND, gde_GuidePage2Proc, kDialogGuide2, kNoControl, 0, nullptr, 0};
  static const PageTemplate kGuide3{IDD_GUIDE_THIRD, gde_GuidePage3Proc, kDialogGuide3, kNoControl, 0, nullptr, 0};
  auto press = [](int button) {
    return UiDriver::Do("press", [button](HWND frame) {
      SendMessageW(frame, PSM_PRESSBUTTON, static_cast<WPARAM>(button), 0);
      return true;
    });
  };
  // PSBTN_NEXT needs the wizard style; the pages follow one another in the order of this list.
  RunPages({&kGuide1, &kGuide2, &kGuide3},
           {Frame("page-58-guide"), press(PSBTN_NEXT), Frame("page-59-guide"), press(PSBTN_NEXT),
            Frame("page-60-guide")},
           PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_WIZARDHASFINISH);
}

}  // namespace pictures_tests
