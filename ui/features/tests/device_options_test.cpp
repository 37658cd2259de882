// The device options page over a network printer whose configuration comes
// from the scripted stand-in of the outside library: "get information from
// the printer" stores the address, community, SNMP version and tray values
// and applies the rule values as user changes; a failed query changes none
// of them; the status link follows whether the printer answers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "devices_ids.h"
#include "feature_sheet.h"
#include "page_set_ids.h"
#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/devcfg.h"
#include "tarnui/device_pages.h"
#include "tarnui/item_store.h"
#include "tarnui/page_sets.h"
#include "tarnui/trays.h"

namespace device_options_tests {

using namespace tarnui;
using tarn::testing::ReadTextFile;
using tarn::testing::WriteTextFile;
using tarnplat::UiDriver;

constexpr const char16_t* kNetPrinter = u"Network TQ821";
constexpr const char16_t* kPort = u"IP_192.0.2.17";
constexpr std::uint16_t kFidHardDisk = 0x1003;

// The model of the device-configuration tests, with the hard-disk option
// as a setting of the page (so its rule value goes through the change path)
// and the status-monitor link.
const char kHardDiskSetting[] = R"(
record device-option @do_disk_absent
  name  "Not installed"
  value bool 0
end
record device-option @do_disk_present
  name  "Installed"
  value bool 1
end
record option @o_link_off
  name  "Off"
  value bool 0
end
record option @o_link_on
  name  "On"
  value bool 1
end
record setting @s_link id 5199
  name      "Status monitor link"
  list-kind 1
  default   1
  option    @o_link_off @o_link_on
end
record device-setting @ds_disk id 0x1003
  name      "Hard disk"
  list-kind 1
  default   1
  option    @do_disk_absent @do_disk_present
end
)";

std::map<std::string, std::string> Device() {
  return {
      {"_QVZADC_NetworkAddress 0", "192.0.2.17"},
      {"_QVZADC_CommunityName 0", "tq-read"},
      {"_QVZADC_SNMPVersion 0", "0x103"},
      {"HardDisk 0", "1"},
      {"MemorySize 2", "2048"},
      {"SysName 0", "TQ821 in room 4"},
      {"NumberOfInputTray 0", "2"},
      // Device tray 1: A4 in the bypass, "transparency".
      {"InputTrayIndex 0", "1"},
      {"InputTrayMediaDirection 0", "1"},
      {"InputTrayMediaDimFeedDirChosen 0", "297000"},
      {"InputTrayMediaDimXFeedDirChosen 0", "210000"},
      {"InputTrayMediaType 0", "transparency"},
      // Device tray 2: A5 in the upper cassette.
      {"InputTrayIndex 1", "2"},
      {"InputTrayMediaDirection 1", "2"},
      {"InputTrayMediaDimFeedDirChosen 1", "148000"},
      {"InputTrayMediaDimXFeedDirChosen 1", "210000"},
      {"InputTrayMediaType 1", "stationery"},
  };
}

class DeviceOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_InstallControlKit();
    ASSERT_EQ(driver_.Install(), "");
    std::string errors;
    const std::string source = ReadTextFile(TARN_DEVCFG_MODEL_SOURCE) + kHardDiskSetting + ExtraSource();
    ASSERT_TRUE(driver_.Compile(source, "VTQ821N.DDD", "", &errors)) << errors;
    ASSERT_TRUE(driver_.CopyIn(TARN_DEVCFG_STANDIN, "libtarncfg.so"));
    ASSERT_TRUE(tarn_AddPrinter(kNetPrinter, tarn::testing::kSampleDriverName, kPort, PRINTER_ATTRIBUTE_LOCAL, FALSE));
    log_ = root_.path() + "/qvzadc.log";
    script_ = root_.path() + "/qvzadc.script";
    setenv("TARN_QVZADC_LOG", log_.c_str(), 1);
    setenv("TARN_QVZADC_SCRIPT", script_.c_str(), 1);
    Script(Device());

    model_ = ddd_OpenContextForFile(driver_.PathWin(u"VTQ821N.DDD").c_str());
    ASSERT_NE(model_, nullptr);
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kNetPrinter), &printer_, nullptr));
    sheet_.printer = printer_;
    sheet_.model = model_;
    sheet_.unit = sheet_.committedUnit = 0;
    sheet_.permission = 1;
    sheet_.sheetKind = kSheetDevice;
    sheet_.currentPageClass = kPageClassDeviceOptions;
    ASSERT_TRUE(pg_LoadSheetFlags(&sheet_, model_));
    SettingsCopy settings;
    ASSERT_TRUE(itm_InitSettingsCopy(&settings));
    // The network model describes its device only: the document settings'
    // groups stop early, every other field still gets its default.
    fid_BuildDefaults(model_, settings.devmode, settings.printerData, kNetPrinter);
    session_ = itm_CreateSheetSession(nullptr, &sheet_, &settings, nullptr);
    itm_FreeSettingsCopy(&settings);
    ASSERT_NE(session_, nullptr);
    const WndInfo* entries[] = {&kDeviceOptionsEntry};
    sheet_.tables = pg_CreateSheetTables(entries, 1);
    ASSERT_NE(sheet_.tables, nullptr);
    prepared_ = true;
  }
  // Records a fixture adds to the model.
  virtual std::string ExtraSource() const { return ""; }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    if (prepared_) {
      pg_FreeSheetRecords(&sheet_);
      itm_DestroySheetSession(&session_);
      pg_FreeSheetTables(sheet_.tables);
    }
    if (model_) ddd_CloseContext(model_);
    if (printer_) ClosePrinter(printer_);
    unsetenv("TARN_QVZADC_LOG");
    unsetenv("TARN_QVZADC_SCRIPT");
    driver_.Remove();
    ctl_UninstallControlKit();
  }

  void Script(const std::map<std::string, std::string>& lines, const std::vector<std::string>& controls = {}) {
    std::string text;
    for (const auto& [k, v] : lines) text += k + " " + v + "\n";
    for (const std::string& c : controls) text += c + "\n";
    ASSERT_TRUE(WriteTextFile(script_, text));
  }

  std::int64_t Number(WORD id) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder h;
    fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &h);
    return static_cast<std::int64_t>(
        fid_GetValueOfType(session_->current.devmode, session_->current.printerData, id, type));
  }
  void SetNumber(WORD id, std::int64_t value) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder h;
    fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &h);
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id, type, value), 0);
  }
  std::u16string TextOf(WORD id) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder h;
    if (fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &h) != 0 ||
        type != kAttrText)
      return u"(none)";
    const auto* text = static_cast<const WCHAR*>(h.Pointer());
    return text ? std::u16string(text) : std::u16string();
  }
  void SetText(WORD id, const WCHAR* text) {
    ASSERT_TRUE(fid_SetValueSized(id, session_->current.devmode, session_->current.printerData, -1, kAttrText, &text));
  }

  void RunPage(std::vector<UiDriver::Step> steps) {
    feature_testing::RunResourcePage(session_, IDD_DEVICE_OPTIONS_PAGE, dlg_DeviceOptionsTabProc, u"Device",
                                     std::move(steps));
  }
  static UiDriver::Step Look(std::function<void(HWND)> look) { return feature_testing::LookAtPage(std::move(look)); }
  static std::u16string Text(HWND page, int id) {
    WCHAR text[256] = {};
    GetDlgItemTextW(page, id, text, 256);
    return text;
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {tarn::testing::kSpoolDriverDir, true, true}};
  std::string log_, script_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  bool prepared_ = false;
};

TEST_F(DeviceOptions, GetInformationStoresWhatThePrinterReports) {
  std::uint16_t bypass[5], upper[5];
  ASSERT_TRUE(dlg_GetTraySettingIds(1, bypass));
  ASSERT_TRUE(dlg_GetTraySettingIds(3, upper));
  ASSERT_EQ(Number(kFidHardDisk), 0);
  SetNumber(kFidStatusLink, 0);
  RunPage({
      Look([&](HWND page) { EXPECT_EQ(Text(page, IDC_DEVOPT_ADDRESS), u""); }),
      UiDriver::Click(IDC_DEVOPT_CONFIGURE),
      Look([&](HWND page) {
        EXPECT_EQ(Text(page, IDC_DEVOPT_ADDRESS), u"192.0.2.17");
        // The rule value went through the change path.
        EXPECT_EQ(Number(kFidHardDisk), 1);
        EXPECT_EQ(TextOf(kFidNetworkAddress), u"192.0.2.17");
        EXPECT_EQ(TextOf(kFidCommunity), u"tq-read");
        EXPECT_NE(Number(kFidSnmpVersion), 0);
        EXPECT_EQ(Number(kFidStatusLink), 1);
        // Trays: the paper and media type of each device tray.
        EXPECT_EQ(Number(bypass[0]), 9);
        EXPECT_EQ(Number(bypass[2]), 2);
        EXPECT_EQ(Number(upper[0]), 11);
        EXPECT_EQ(Number(upper[2]), 1);
      }),
  });
  // Cancel: the sheet keeps nothing of it.
  EXPECT_EQ(Number(kFidHardDisk), 0);
  EXPECT_EQ(TextOf(kFidNetworkAddress), u"");
  const std::string log = ReadTextFile(log_);
  EXPECT_NE(log.find("SelectDevice"), std::string::npos) << log;
}

// A printer that cannot be asked changes nothing: the printer's address
// stays in its field and in the settings, the community too, the link goes
// off, and the page says that the printer could not be reached.
TEST_F(DeviceOptions, AFailedQueryKeepsTheTypedAddressAndSaysSo) {
  std::uint16_t bypass[5];
  ASSERT_TRUE(dlg_GetTraySettingIds(1, bypass));
  Script(Device(), {"refuse SelectDevice"});
  SetText(kFidNetworkAddress, u"198.51.100.4");
  SetText(kFidCommunity, u"old");
  SetNumber(kFidStatusLink, 1);
  const std::int64_t paper = Number(bypass[0]);
  const std::int64_t media = Number(bypass[2]);
  tarnplat::ResetMessageBoxes();
  tarnplat::StartRecordingMessageBoxes();
  RunPage({
      Look([&](HWND page) { EXPECT_EQ(Text(page, IDC_DEVOPT_ADDRESS), u"198.51.100.4"); }),
      UiDriver::Click(IDC_DEVOPT_CONFIGURE),
      Look([&](HWND page) {
        EXPECT_EQ(Text(page, IDC_DEVOPT_ADDRESS), u"198.51.100.4");
        EXPECT_EQ(Number(kFidHardDisk), 0);
        EXPECT_EQ(Number(bypass[0]), paper);
        EXPECT_EQ(Number(bypass[2]), media);
        EXPECT_EQ(TextOf(kFidNetworkAddress), u"198.51.100.4");
        EXPECT_EQ(TextOf(kFidCommunity), u"old");
        EXPECT_EQ(Number(kFidStatusLink), 0);
      }),
  });
  const std::vector<tarnplat::MessageBoxCall> boxes = tarnplat::MessageBoxLog();
  tarnplat::ResetMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(u"could not be reached"), std::u16string::npos);
}

// Ticking the link asks the printer: the tick stays when it answers; when it
// cannot be reached the tick goes, with a message, and the address stays.
TEST_F(DeviceOptions, CheckingTheLinkReadsThePrinterAndUnchecksWhenItCannot) {
  struct Case {
    bool reachable;
    std::int64_t link;
    const char16_t* address;
    std::size_t messages;
  } const cases[] = {{true, 1, u"192.0.2.17", 0}, {false, 0, u"198.51.100.4", 1}};
  for (const Case& c : cases) {
    if (c.reachable) {
      Script(Device());
    } else {
      Script(Device(), {"refuse SelectDevice"});
    }
    SetNumber(kFidStatusLink, 0);
    SetText(kFidNetworkAddress, u"198.51.100.4");
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    RunPage({
        UiDriver::Click(IDC_DEVOPT_STATUS_LINK),
        Look([&](HWND page) {
          EXPECT_EQ(IsDlgButtonChecked(page, IDC_DEVOPT_STATUS_LINK) == BST_CHECKED, c.link == 1) << c.reachable;
          EXPECT_EQ(Number(kFidStatusLink), c.link) << c.reachable;
          EXPECT_EQ(TextOf(kFidNetworkAddress), c.address) << c.reachable;
          EXPECT_EQ(Text(page, IDC_DEVOPT_ADDRESS), c.address) << c.reachable;
        }),
    });
    EXPECT_EQ(tarnplat::MessageBoxLog().size(), c.messages) << c.reachable;
    tarnplat::ResetMessageBoxes();
  }
}

TEST_F(DeviceOptions, InstallingAnOptionClearsTheAddressAndCommunity) {
  SetText(kFidNetworkAddress, u"192.0.2.17");
  SetText(kFidCommunity, u"tq-read");
  RunPage({
      Look([&](HWND page) { EXPECT_EQ(Text(page, IDC_DEVOPT_ADDRESS), u"192.0.2.17"); }),
      UiDriver::SelectItem(IDC_DEVOPT_OPTION_LIST, 0),
      UiDriver::SelectItem(IDC_DEVOPT_OPTION_VALUE, 1),
      Look([&](HWND page) {
        EXPECT_EQ(Number(kFidHardDisk), 1);
        EXPECT_EQ(TextOf(kFidNetworkAddress), u"");
        EXPECT_EQ(TextOf(kFidCommunity), u"");
        EXPECT_EQ(Text(page, IDC_DEVOPT_ADDRESS), u"");
      }),
  });
}

// Two trays with their paper, feed and media settings and the first type
// name: the tray rows edit the settings of the tray picked in the list.
const char kTraySettings[] = R"(
record option @o_tray_one
  name  "Tray 1"
  value u16 1
end
record option @o_tray_two
  name  "Tray 2"
  value u16 3
end
record setting @s_tray id 8208
  name      "Paper source"
  list-kind 2
  default   1
  option    @o_tray_one @o_tray_two
end
record option @o_tray_a4
  name  "A4"
  value u16 9
end
record option @o_tray_user
  name  "Tray user size"
  value u16 275
end
record setting @s_tray1_paper id 6145
  name      "Paper size"
  list-kind 2
  default   1
  option    @o_tray_a4 @o_tray_user
end
record setting @s_tray2_paper id 6146
  name      "Paper size"
  list-kind 2
  default   1
  option    @o_tray_a4 @o_tray_user
end
record option @o_media_plain
  name  "Plain"
  value u16 1
end
record option @o_media_user1
  name  "User type 1"
  value u16 13
end
record setting @s_tray1_media id 6175
  name      "Media type"
  list-kind 2
  default   1
  option    @o_media_plain @o_media_user1
end
record setting @s_tray2_media id 6176
  name      "Media type"
  list-kind 2
  default   1
  option    @o_media_plain @o_media_user1
end
record option @o_type_name_1
  name  "Type name 1"
  value text "Recycled"
end
record setting @s_type_name_1 id 6401
  name      "Type name"
  default   1
  option    @o_type_name_1
end
)";

class DeviceOptionTrays : public DeviceOptions {
 protected:
  std::string ExtraSource() const override { return kTraySettings; }
  static std::vector<std::u16string> Entries(HWND page, int id) {
    std::vector<std::u16string> entries;
    HWND combo = GetDlgItem(page, id);
    const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT n = 0; n < count; ++n) {
      WCHAR text[128] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(n), reinterpret_cast<LPARAM>(text));
      entries.emplace_back(text);
    }
    return entries;
  }
};

// The tray's user size (shown with its size) is offered only while it is
// the tray's paper; picking another paper takes it out of the list.
TEST_F(DeviceOptionTrays, TheTrayUserSizeIsOfferedOnlyWhileItIsTheChoice) {
  struct Case {
    std::int64_t paper;
    std::size_t entries;
  } const cases[] = {{9, 1}, {275, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paper);
    SetNumber(6145, c.paper);
    std::vector<std::u16string> entries, afterPick;
    RunPage({
        Look([&](HWND page) { entries = Entries(page, IDC_DEVOPT_TRAY_PAPER); }),
        // Opening the list judges the options again; A4 is picked.
        UiDriver::SelectItem(IDC_DEVOPT_TRAY_PAPER, 0),
        Look([&](HWND page) { afterPick = Entries(page, IDC_DEVOPT_TRAY_PAPER); }),
    });
    ASSERT_EQ(entries.size(), c.entries);
    EXPECT_EQ(entries[0], u"A4");
    EXPECT_EQ(afterPick, std::vector<std::u16string>{u"A4"});
    EXPECT_EQ(Number(6145), 9);
  }
}

// Media types 13-17 show their type name; others show an empty, disabled edit.
TEST_F(DeviceOptionTrays, TheTypeNameFollowsTheMediaType) {
  struct Case {
    std::int64_t media;
    std::u16string shown;
  } const cases[] = {{1, u""}, {13, u"Recycled"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.media);
    SetNumber(6175, c.media);
    std::u16string shown;
    bool visible = false, enabled = true;
    RunPage({Look([&](HWND page) {
      shown = Text(page, IDC_DEVOPT_TYPE_NAME);
      visible = IsWindowVisible(GetDlgItem(page, IDC_DEVOPT_TYPE_NAME)) != FALSE;
      enabled = IsWindowEnabled(GetDlgItem(page, IDC_DEVOPT_TYPE_NAME)) != FALSE;
    })});
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(visible);
    EXPECT_FALSE(enabled);
  }
}

}  // namespace device_options_tests
