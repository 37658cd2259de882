// The device settings page over the sample model: the custom paper button
// opens the dialog of the twenty sizes with the page's session, the form
// database row follows the model, and the default owner name.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "custompaper_ids.h"
#include "devices_ids.h"
#include "feature_sheet.h"
#include "graphics_ids.h"
#include "page_set_ids.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/advanced_page.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/custom_papers.h"
#include "tarnui/item_store.h"
#include "tarnui/device_pages.h"
#include "tarnui/font_dialogs.h"
#include "tarnui/graphics_page.h"
#include "tarnui/guide_pages.h"
#include "tarnui/page_sets.h"
#include "tarnui/push_buttons.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/watermark_page.h"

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

// The switch that enables the owner edits (the account mode and the owner
// sources come from the sample model itself).
const char kAccountSettings[] = R"(
record option @o_acct_off
  name  "Off"
  value bool 0
end
record option @o_acct_on
  name  "On"
  value bool 1
end
record setting @s_acct_on id 5203
  name      "Job accounting"
  list-kind 1
  default   2
  option    @o_acct_off @o_acct_on
end
record option @o_department_min
  name  "Shortest"
  value i16 0
end
record option @o_department_max
  name  "Longest"
  value i16 32
end
record option @o_department_preset
  name  "Preset"
  value text ""
end
record setting @s_department id 5166
  name      "Department"
  list-kind 6
  default   3
  option    @o_department_min @o_department_max @o_department_preset
end
record setting @s_check_a id 5168
  name      "Check A"
  list-kind 1
  default   1
  option    @o_acct_off @o_acct_on
end
)";

class DeviceSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_InstallControlKit();
    sheet_testing::OpenModelSheet(driver_, tarn::testing::SampleModelSourceWith(std::string(kFormDbSetting) + kAccountSettings), "MAIN.DDD", "MAINFAM.DDD",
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
    RunTab(IDD_DEVICE_SETTINGS_PAGE, dlg_DeviceSettingsTabProc, std::move(steps));
  }
  void RunTab(std::uintptr_t templateId, DLGPROC procedure, std::vector<UiDriver::Step> steps) {
    feature_testing::RunResourcePage(session_, templateId, procedure, u"Device", std::move(steps));
  }
  static UiDriver::Step Look(std::function<void(HWND)> look) {
    return UiDriver::Do("look", [look](HWND window) {
      look(window);
      return true;
    });
  }
  static HWND PageOf(HWND frame) { return reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0)); }

  // Settings of the session before the page opens, or of the page while it is open.
  static void SetNumber(void* devmode, void* printerData, std::uint16_t id, std::int64_t value) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    ASSERT_EQ(fid_GetValue(id, devmode, printerData, &type, &size, &holder), tarndm::kDmaOk) << id;
    ASSERT_EQ(fid_SetValueTypedV(devmode, printerData, id, type, value), 0) << id;
  }
  static std::int64_t GetNumber(void* devmode, void* printerData, std::uint16_t id) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return -1;
    return static_cast<std::int64_t>(fid_GetValueOfType(devmode, printerData, id, type));
  }
  static void SetText(void* devmode, void* printerData, std::uint16_t id, const WCHAR* text) {
    ASSERT_TRUE(fid_SetValueSized(id, devmode, printerData, -1, 6, &text)) << id;
  }
  static std::u16string GetText(void* devmode, void* printerData, std::uint16_t id) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk || !holder.Pointer())
      return u"<none>";
    return static_cast<const WCHAR*>(holder.Pointer());
  }
  // A typed owner name at source 7 of the first set.
  void PrepareTypedOwner(const std::u16string& name) {
    SetNumber(session_->current.devmode, session_->current.printerData, kFidAccountMode, 0);
    SetNumber(session_->current.devmode, session_->current.printerData, kFidOwnerSourceA, 7);
    SetText(session_->current.devmode, session_->current.printerData, kFidOwnerNameA, name.c_str());
  }
  // A step that reads the owner source and the typed name of the open page.
  static UiDriver::Step ReadOwner(std::int64_t* source, std::u16string* name) {
    return Look([source, name](HWND frame) {
      void* devmode = nullptr;
      void* printerData = nullptr;
      ASSERT_TRUE(pg_GetPageSettings(PageOf(frame), &devmode, &printerData));
      *source = GetNumber(devmode, printerData, kFidOwnerSourceA);
      *name = GetText(devmode, printerData, kFidOwnerNameA);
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
  std::u16string first, firstLine;
  RunPage({
      UiDriver::Click(IDC_DEVSET_CUSTOM_PAPER),
      Look([&](HWND dialog) {
        lines = static_cast<int>(SendDlgItemMessageW(dialog, IDC_CPAP_LIST, LB_GETCOUNT, 0, 0));
        WCHAR text[64] = {};
        GetDlgItemTextW(dialog, IDC_CPAP_WIDTH, text, 64);
        first = text;
        WCHAR line[128] = {};
        SendDlgItemMessageW(dialog, IDC_CPAP_LIST, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
        firstLine = line;
      }),
      UiDriver::Click(IDC_CPAP_CANCEL),
  });
  EXPECT_EQ(lines, kCustomPaperSlots);
  EXPECT_EQ(first, u"210.0");
  // The slot's form name, its size in whole millimetres and its user name.
  EXPECT_EQ(firstLine.rfind(u"Custom Paper 1\t210 x 297 mm\t", 0), 0u)
      << std::string(firstLine.begin(), firstLine.end());
}

TEST_F(DeviceSettings, TheFormDatabaseRowIsHiddenWithoutADatabase) {
  ASSERT_EQ(model_->formDb, nullptr);
  RunPage({Look([&](HWND frame) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(page, IDC_DEVSET_FORM_DB)));
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(page, IDC_DEVSET_CUSTOM_PAPER)));
  })});
}

TEST_F(DeviceSettings, TheAccountModeChoosesTheSettingOfEveryPairedRow) {
  struct Case {
    std::int64_t mode;
    std::uint16_t source;
  } const cases[] = {{0, kFidOwnerSourceA}, {1, kFidOwnerSourceB}};
  for (const Case& c : cases) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder h;
    fid_GetValue(kFidAccountMode, session_->current.devmode, session_->current.printerData, &type, &size, &h);
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, kFidAccountMode, type,
                                 c.mode),
              0);
    RunPage({Look([&](HWND frame) {
      HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
      const ControlRow* row = ctl_FindRowById(page, PGC_DEVICE_SETTINGS, IDC_ACCT_OWNER_SOURCE);
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(itm_GetRowActiveItem(page, row), c.source) << c.mode;
    })});
  }
}

TEST_F(DeviceSettings, OwnerSourceZeroShowsTheLogonNameReadOnly) {
  WCHAR logon[64] = {};
  ASSERT_EQ(dlg_GetDefaultOwnerName(kOwnerNameBytes, nullptr, 0, logon, 64), 1);
  struct Case {
    bool flag;        // owner source 0 has a text of its own
    bool shown;
  } const cases[] = {{true, true}, {false, false}};
  for (const Case& c : cases) {
    if (c.flag) {
      sheet_.flags.words[0] |= kSheetFlagDefaultOwner;
    } else {
      sheet_.flags.words[0] &= ~kSheetFlagDefaultOwner;
    }
    RunPage({Look([&](HWND frame) {
      HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
      HWND edit = GetDlgItem(page, IDC_ACCT_OWNER_NAME);
      EXPECT_EQ(IsWindowVisible(edit) != FALSE, c.shown) << c.flag;
      if (c.shown) {
        WCHAR text[64] = {};
        GetWindowTextW(edit, text, 64);
        EXPECT_EQ(std::u16string(text), std::u16string(logon));
        EXPECT_NE(GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY, 0);
      }
    })});
  }
}

TEST_F(DeviceSettings, TheAccountDialogIsReadOnlyInModeZeroWithoutPermission) {
  struct Case {
    std::int32_t permission;
    bool enabled;
  } const cases[] = {{0, false}, {1, true}};
  for (const Case& c : cases) {
    sheet_.permission = c.permission;
    RunPage({
        UiDriver::Do("open dialog 47",
                     [&](HWND frame) {
                       HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
                       DialogBoxParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(IDD_ACCOUNT_SETTINGS), page,
                                       dlg_AccountSettingsDialogProc, reinterpret_cast<LPARAM>(session_));
                       return true;
                     }),
        Look([&](HWND dialog) {
          for (int id : {IDC_ACCT_OWNER_SOURCE, IDC_ACCT_DEPARTMENT, IDC_ACCT_CHECK_A, IDC_ACCT_DEFAULTS}) {
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE, c.enabled) << c.permission << " " << id;
          }
        }),
        UiDriver::Click(1091),
    });
  }
}

// With the accounts in their dialog, OK of the dialog with the printer not
// asking for the owner (prompt switch 0) and no owner name typed shows
// message 5191 and keeps the dialog; with a name it closes without a word.
TEST_F(DeviceSettings, TheAccountDialogAsksForAnOwnerNameTheJobsNeed) {
  sheet_.flags.words[0] |= kSheetFlagAccountDialog;
  for (const char16_t* name : {u"", u"Carol"}) {
    SCOPED_TRACE(testing::Message() << "name \"" << tarn_ToUtf8(name) << "\"");
    PrepareTypedOwner(name);
    SetNumber(session_->current.devmode, session_->current.printerData, kFidAccountEnabled, 1);
    SetNumber(session_->current.devmode, session_->current.printerData, 5164, 0);
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    bool stayed = false;
    RunPage({
        UiDriver::Do("open dialog 47",
                     [&](HWND frame) {
                       DialogBoxParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(IDD_ACCOUNT_SETTINGS), PageOf(frame),
                                       dlg_AccountSettingsDialogProc, reinterpret_cast<LPARAM>(session_));
                       return true;
                     }),
        UiDriver::Click(IDC_ACCT_OK),
        Look([&](HWND window) {
          stayed = GetDlgItem(window, IDC_ACCT_OK) != nullptr;
          if (stayed) PostMessageW(window, WM_COMMAND, 1091, 0);
        }),
    });
    const std::vector<tarnplat::MessageBoxCall> boxes = tarnplat::MessageBoxLog();
    EXPECT_EQ(stayed, name[0] == 0);
    ASSERT_EQ(boxes.size(), name[0] == 0 ? 1u : 0u);
    if (name[0] != 0) continue;
    WCHAR text[256] = {};
    LoadStringW(pg_GetResourceModule(), kIdsOwnerRequired, text, 256);
    EXPECT_EQ(boxes[0].text, std::u16string(text));
    EXPECT_EQ(boxes[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
  }
}

// On the page, a typed owner source whose name is empty (or blanks) would
// send every job without an owner: leaving the page (and OK, which leaves
// it first) is refused with a message saying what to do; with a name typed
// the page is left without a word.
TEST_F(DeviceSettings, AnEmptyTypedOwnerNameKeepsThePage) {
  for (const char16_t* name : {u"", u"   ", u"Carol"}) {
    SCOPED_TRACE(testing::Message() << "name \"" << tarn_ToUtf8(name) << "\"");
    const bool empty = std::u16string(name).find_first_not_of(u' ') == std::u16string::npos;
    PrepareTypedOwner(name);
    SetNumber(session_->current.devmode, session_->current.printerData, kFidAccountEnabled, 1);
    SetNumber(session_->current.devmode, session_->current.printerData, 5164, 0);
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    LRESULT result = -1;
    RunPage({Look([&](HWND frame) {
      HWND page = PageOf(frame);
      NMHDR header{frame, 0, static_cast<UINT>(PSN_KILLACTIVE)};
      SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
      result = GetWindowLongPtrW(page, DWLP_MSGRESULT);
    })});
    EXPECT_EQ(result, empty ? 1 : 0);
    const std::vector<tarnplat::MessageBoxCall> boxes = tarnplat::MessageBoxLog();
    ASSERT_EQ(boxes.size(), empty ? 1u : 0u);
    if (!empty) continue;
    WCHAR text[256] = {};
    LoadStringW(pg_GetResourceModule(), kIdsOwnerNotTyped, text, 256);
    EXPECT_FALSE(std::u16string(text).empty());
    EXPECT_EQ(boxes[0].text, std::u16string(text));
  }
}

// The sheet's tables hold the tab and what its template reaches, nothing
// more (as the plug-in builds them): every dialog a button of the tab opens
// must have its rows there and must close on Cancel and on Esc, before the
// next step runs against the tab.
TEST_F(DeviceSettings, EveryDialogATabButtonOpensClosesOnCancelAndEscape) {
  const TarnInstalledFont fonts[] = {
      {u"DejaVu Sans", u"Book", "", 0, TRUETYPE_FONTTYPE},
      {u"DejaVu Serif", u"Book", "", 0, TRUETYPE_FONTTYPE},
  };
  ASSERT_TRUE(tarn_SetInstalledFonts(fonts, static_cast<ULONG>(std::size(fonts))));
  struct Case {
    const WndInfo* tab;
    DLGPROC procedure;
    int button;
    int shownControl;  // a control only the opened dialog has
    int closeButton;   // 0: Esc
  } const cases[] = {
      {&kDeviceSettingsEntry, dlg_DeviceSettingsTabProc, IDC_DEVSET_FONTS, IDC_FSUB_LIST, IDC_FSUB_CANCEL},
      {&kDeviceSettingsEntry, dlg_DeviceSettingsTabProc, IDC_DEVSET_FONTS, IDC_FSUB_LIST, 0},
      {&kDeviceSettingsEntry, dlg_DeviceSettingsTabProc, IDC_DEVSET_CUSTOM_PAPER, IDC_CPAP_LIST, IDC_CPAP_CANCEL},
      {&kDeviceSettingsEntry, dlg_DeviceSettingsTabProc, IDC_DEVSET_CUSTOM_PAPER, IDC_CPAP_LIST, 0},
      {&kDeviceSettingsAccountsEntry, dlg_DeviceSettingsExTabProc, IDC_DEVSET_FONTS, IDC_FSUB_LIST, 0},
      {&kDeviceSettingsAccountsEntry, dlg_DeviceSettingsExTabProc, IDC_DEVSET_ACCOUNT_BUTTON, IDC_ACCT_DEPARTMENT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "tab " << c.tab->pageClass << " button " << c.button << " close "
                                      << c.closeButton);
    pg_FreeSheetTables(sheet_.tables);
    sheet_.tables = pg_CreateSheetTables(&c.tab, 1);
    ASSERT_NE(sheet_.tables, nullptr);
    sheet_.currentPageClass = c.tab->pageClass;
    HWND dialog = nullptr;
    bool gone = false;
    RunTab(c.tab->page->templateId, c.procedure,
           {
               UiDriver::Click(c.button),
               Look([&](HWND window) {
                 if (GetDlgItem(window, c.shownControl)) dialog = window;
               }),
               c.closeButton ? UiDriver::Click(c.closeButton) : UiDriver::PressKey(VK_ESCAPE),
               Look([&](HWND window) {
                 gone = dialog && window != dialog && tarnplat::CurrentModalWindow() != dialog;
               }),
           });
    EXPECT_NE(dialog, nullptr) << "the dialog did not open";
    EXPECT_TRUE(gone) << "the dialog was still open after it was closed";
  }
  tarn_SetInstalledFonts(nullptr, 0);
}

// What the sheet's tables hold for a tab alone is what its template
// reaches; every dialog or nested sheet page a button of a feature tab
// opens through the framework must be among it, or the dialog comes up
// without its rows (no settings shown, no way to close it).
TEST(FeatureTabs, EveryDialogAButtonOpensHasItsRowsInTheSheetTables) {
  const WndInfo* const tabs[] = {&kDeviceOptionsEntry,  &kDeviceSettingsEntry,   &kDeviceSettingsAccountsEntry,
                                 &kGraphicsPageEntry,   &kGraphicsMonoPageEntry, &kAdvancedPageEntry,
                                 &kFaxPageEntry,        &kFaxCompactPageEntry,   &kWatermarkPageEntry};
  int checked = 0;
  for (const WndInfo* tab : tabs) {
    SheetTables* tables = pg_CreateSheetTables(&tab, 1);
    ASSERT_NE(tables, nullptr);
    for (std::int32_t i = 0; i < tab->controls->rowCount; ++i) {
      const ControlRow& row = tab->controls->rows[i];
      if (row.kind != kKindPushButton || !row.extra) continue;
      const auto* action = static_cast<const PushButtonAction*>(row.extra);
      std::vector<std::int32_t> reached;
      if (action->action == kActionModalDialog && action->target) {
        const PageTemplate* dialog = static_cast<const ModalDialogTarget*>(action->target)->dialog;
        // The custom paper dialog keeps its own state and has no rows.
        if (dialog && dialog->pageClass != kDialogCustomPaper) reached.push_back(dialog->pageClass);
      } else if (action->action == kActionNestedSheet && action->target) {
        const auto* sheet = static_cast<const NestedSheetTarget*>(action->target);
        for (int n = 0; n < sheet->pageCount; ++n)
          if (const PageTemplate* page = pg_PageEntryAt(sheet->pages, n)) reached.push_back(page->pageClass);
      }
      for (std::int32_t pageClass : reached) {
        ++checked;
        ASSERT_GE(pageClass, 0);
        ASSERT_LT(pageClass, kPageClassCount);
        EXPECT_NE(tables->pageRecords[pageClass], nullptr)
            << "tab " << tab->pageClass << " button " << row.controlId << " opens class " << pageClass;
      }
    }
    pg_FreeSheetTables(tables);
  }
  // The device tabs' font, account and the graphics page's sheets at least.
  EXPECT_GE(checked, 5);
}

TEST_F(DeviceSettings, TheCombosListTheModelsOptions) {
  struct Case {
    int control;
    int entries;
    const char16_t* shown;
  } const cases[] = {{IDC_ACCT_MODE, 2, u"Set by the administrator"},
                     {IDC_ACCT_OWNER_SOURCE, 4, u"Logon user name"},
                     {IDC_DEVSET_SPOOL, 2, u"Every user"},
                     {IDC_DEVSET_PASS, 2, u"Off"}};
  RunPage({Look([&](HWND frame) {
    HWND page = PageOf(frame);
    for (const Case& c : cases) {
      HWND combo = GetDlgItem(page, c.control);
      ASSERT_NE(combo, nullptr) << c.control;
      EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), c.entries) << c.control;
      WCHAR text[128] = {};
      GetWindowTextW(combo, text, 128);
      EXPECT_EQ(std::u16string(text), std::u16string(c.shown)) << c.control;
    }
  })});
}

// The typed-name source is shown as itself, not as the first entry whose
// text merely starts with its text, and opening the list keeps it.
TEST_F(DeviceSettings, TheOwnerSourceShowsTheExactEntry) {
  PrepareTypedOwner(u"Name");
  std::u16string shown;
  std::int64_t source = -1;
  std::u16string stored;
  RunPage({
      Look([&](HWND frame) {
        WCHAR text[128] = {};
        GetDlgItemTextW(PageOf(frame), IDC_ACCT_OWNER_SOURCE, text, 128);
        shown = text;
      }),
      UiDriver::SelectItem(IDC_ACCT_OWNER_SOURCE, 3),
      ReadOwner(&source, &stored),
  });
  EXPECT_EQ(shown, u"Typed name");
  EXPECT_EQ(source, 7);
  EXPECT_EQ(stored, u"Name");
}

// Every owner source whose jobs carry a typed name (the owner attribute
// takes the set's name for sources 1 and 4 to 7) shows the name's field
// with its label, in both account modes; the logon source (without its own
// text) shows neither. The table is the combo's own entries.
TEST_F(DeviceSettings, EverySourceThatSendsATypedNameShowsItsFieldWithItsLabel) {
  LRESULT entries = 0;
  RunPage({Look([&](HWND frame) { entries = SendDlgItemMessageW(PageOf(frame), IDC_ACCT_OWNER_SOURCE, CB_GETCOUNT, 0, 0); })});
  ASSERT_GE(entries, 4);
  int typedSources = 0;
  for (std::int64_t mode : {0, 1}) {
    for (int index = 0; index < entries; ++index) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " entry " << index);
      SetNumber(session_->current.devmode, session_->current.printerData, kFidAccountMode, mode);
      SetNumber(session_->current.devmode, session_->current.printerData, kFidAccountEnabled, 1);
      std::int64_t source = -1;
      bool field = false, label = false;
      RunPage({UiDriver::SelectItem(IDC_ACCT_OWNER_SOURCE, index), Look([&](HWND frame) {
                 void* devmode = nullptr;
                 void* printerData = nullptr;
                 ASSERT_TRUE(pg_GetPageSettings(PageOf(frame), &devmode, &printerData));
                 source = GetNumber(devmode, printerData, mode == 0 ? kFidOwnerSourceA : kFidOwnerSourceB);
                 field = IsWindowVisible(GetDlgItem(PageOf(frame), IDC_ACCT_OWNER_NAME)) != FALSE;
                 // A label a user sees: shown, with its text.
                 HWND labelWindow = GetDlgItem(PageOf(frame), IDC_ACCT_OWNER_NAME_LABEL);
                 label = IsWindowVisible(labelWindow) != FALSE && GetWindowTextLengthW(labelWindow) > 0;
               })});
      const bool sendsTypedName = source == 1 || (source >= 4 && source <= 7);
      typedSources += sendsTypedName;
      EXPECT_EQ(field, sendsTypedName) << "source " << source;
      EXPECT_EQ(label, field) << "source " << source;
    }
  }
  EXPECT_GE(typedSources, 6);  // 4, 6 and 7 of each set
}

// Owner sources 4 and 6 send the typed name with a suffix: a name too long
// for the shorter limit is cut once the user agrees; cancelling puts the
// previous source back and keeps the name.
TEST_F(DeviceSettings, ALongOwnerNameIsCutForSourcesFourAndSix) {
  const std::u16string name = u"Abcdefghijklmnopqrstuvwxyz0123";  // 30 bytes, within the full limit
  const std::u16string cut = name.substr(0, kOwnerNameBytes - kOwnerSuffixBytes);
  struct Case {
    int index;  // in the owner source combo: 1 is source 4, 2 is source 6
    int answer;
    std::int64_t source;  // afterwards
    std::u16string stored;
  } const cases[] = {{1, IDOK, 4, cut}, {2, IDOK, 6, cut}, {1, IDCANCEL, 7, name}, {2, IDCANCEL, 7, name}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " answer " << c.answer);
    PrepareTypedOwner(name);
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    std::u16string shown;
    std::int64_t source = -1;
    std::u16string stored;
    RunPage({
        Look([&](HWND frame) {
          WCHAR text[64] = {};
          GetDlgItemTextW(PageOf(frame), IDC_ACCT_OWNER_NAME, text, 64);
          shown = text;
        }),
        UiDriver::AnswerNextMessageBox(c.answer),
        UiDriver::SelectItem(IDC_ACCT_OWNER_SOURCE, c.index),
        ReadOwner(&source, &stored),
    });
    EXPECT_EQ(shown, name);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(stored, c.stored);
    const std::vector<tarnplat::MessageBoxCall> boxes = tarnplat::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(u"\"" + name + u"\""), std::u16string::npos);
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONINFORMATION | MB_OKCANCEL));
    tarnplat::ResetMessageBoxes();
  }
}

// A name that fits the shorter limit is kept without a question, and the
// typed-name source itself keeps the full limit.
TEST_F(DeviceSettings, AnOwnerNameThatFitsIsKeptWithoutAsking) {
  const std::u16string longName = u"Abcdefghijklmnopqrstuvwxyz0123";
  struct Case {
    std::u16string name;
    int index;
    std::int64_t source;
  } const cases[] = {{u"Short name", 1, 4}, {u"Short name", 2, 6}, {longName, 3, 7}, {longName, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index);
    PrepareTypedOwner(c.name);
    if (c.index == 3) SetNumber(session_->current.devmode, session_->current.printerData, kFidOwnerSourceA, 4);
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    std::int64_t source = -1;
    std::u16string stored;
    RunPage({UiDriver::SelectItem(IDC_ACCT_OWNER_SOURCE, c.index), ReadOwner(&source, &stored)});
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(stored, c.name);
    EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
    tarnplat::ResetMessageBoxes();
  }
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
