// The device settings page over the sample model: the custom paper button
// opens the dialog of the twenty sizes with the page's session, the form
// database row follows the model, and the default owner name.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "custompaper_ids.h"
#include "devices_ids.h"
#include "page_set_ids.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/custom_papers.h"
#include "tarnui/device_pages.h"
#include "tarnui/page_sets.h"
#include "tarnui/testing/model_sheet.h"

namespace device_settings_tests {

using namespace tarnui;
using tarnplat::UiDriver;

// The form database switch as a setting of the model.
const char kFormDbSetting[] = R"(
record option @o_formdb_off
  name  "Off"
  value bool 0
end
record option @o_formdb_on
  name  "On"
  value bool 1
end
record setting @s_formdb id 5201
  name      "Form database"
  list-kind 1
  default   1
  option    @o_formdb_off @o_formdb_on
end
)";

class DeviceSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_InstallControlKit();
    sheet_testing::OpenModelSheet(driver_, tarn::testing::SampleModelSource() + kFormDbSetting, "MAIN.DDD", "MAINFAM.DDD",
                                  {0, 1, PGC_DEVICE_SETTINGS}, {&kDeviceSettingsEntry, &kAccountSettingsEntry},
                                  &model_, &printer_, &sheet_, &session_);
    if (HasFatalFailure()) return;
    sheet_.printerName = tarn::testing::kSamplePrinterName;
    prepared_ = true;
  }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    if (prepared_) {
      itm_DestroySheetSession(&session_);
      pg_FreeSheetTables(sheet_.tables);
      ddd_CloseContext(model_);
      ClosePrinter(printer_);
      driver_.Remove();
    }
    ctl_UninstallControlKit();
  }

  void RunPage(std::vector<UiDriver::Step> steps) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.hInstance = pg_GetResourceModule();
    page.pszTemplate = MAKEINTRESOURCEW(IDD_DEVICE_SETTINGS_PAGE);
    page.pfnDlgProc = dlg_DeviceSettingsTabProc;
    page.lParam = reinterpret_cast<LPARAM>(session_);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.pszCaption = u"Device";
    header.nPages = 1;
    header.ppsp = &page;
    steps.push_back(UiDriver::Click(IDCANCEL));
    UiDriver driver;
    driver.Queue(std::move(steps));
    PropertySheetW(&header);
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
  }
  static UiDriver::Step Look(std::function<void(HWND)> look) {
    return UiDriver::Do("look", [look](HWND window) {
      look(window);
      return true;
    });
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  bool prepared_ = false;
};

TEST_F(DeviceSettings, TheCustomPaperButtonOpensTheTwentySizes) {
  int lines = -1;
  std::u16string first;
  RunPage({
      UiDriver::Click(IDC_DEVSET_CUSTOM_PAPER),
      Look([&](HWND dialog) {
        lines = static_cast<int>(SendDlgItemMessageW(dialog, IDC_CPAP_LIST, LB_GETCOUNT, 0, 0));
        WCHAR text[64] = {};
        GetDlgItemTextW(dialog, IDC_CPAP_WIDTH, text, 64);
        first = text;
      }),
      UiDriver::Click(IDC_CPAP_CANCEL),
  });
  EXPECT_EQ(lines, kCustomPaperSlots);
  EXPECT_EQ(first, u"210.0");
}

TEST_F(DeviceSettings, TheFormDatabaseRowIsHiddenWithoutADatabase) {
  ASSERT_EQ(model_->formDb, nullptr);
  RunPage({Look([&](HWND frame) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_DEVSET_FORM_DB)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_DEVSET_CUSTOM_PAPER)));
  })});
}

TEST(DefaultOwner, TheLogonNameCutToTheLimit) {
  WCHAR name[64] = {};
  ASSERT_EQ(dlg_GetDefaultOwnerName(32, nullptr, 0, name, 64), 1);
  EXPECT_NE(name[0], 0);
  WCHAR shortName[64] = {};
  ASSERT_EQ(dlg_GetDefaultOwnerName(3, nullptr, 0, shortName, 64), 1);
  EXPECT_EQ(std::u16string(shortName), std::u16string(name).substr(0, 3));
  EXPECT_EQ(dlg_GetDefaultOwnerName(32, nullptr, 0, name, 2), 0);  // does not fit the caller's buffer
  EXPECT_EQ(dlg_GetDefaultOwnerName(0, nullptr, 0, name, 64), 0);
}

}  // namespace device_settings_tests
