// The colour matching page's profile checks and combos (profiles made with
// Little CMS, and headers spoiled on purpose), the binding and offset page
// and the page layout dialog over the sample model, driven as a user would.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "feature_sheet.h"
#include "layout_ids.h"
#include "paperpage_ids.h"
#include "tarncore/utils.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/layout_dialogs.h"
#include "tarnui/paper_page.h"
#include "tarnui/testing/model_sheet.h"

namespace layout_dialog_tests {

using namespace tarnui;
using tarnplat::UiDriver;

// Two-state settings, the binding choice and its variant and the offsets;
// the layout kind (321) is the sample's own.
std::string Choice(int id, const std::string& type, std::vector<int> values) {
  // The option records are written straight into the output while their names gather in `options`,
  // because the setting record that follows has to list them by name. Choice(459, "u8", {0, 1})
  // gives the records @o_459_0 and @o_459_1 and then @s_459, whose option line names both.
  std::string out;
  std::string options;
  for (int v : values) {
    const std::string name = "@o_" + std::to_string(id) + "_" + std::to_string(v);
    out += "record option " + name + "\n  name  \"Value " + std::to_string(v) + "\"\n  value " + type + " " +
           std::to_string(v) + "\nend\n";
    options += " " + name;
  }
  // The list kind depends only on how many values there are: exactly two give 1, as for 459, and
  // any other number gives 2, as for 382 with its five values.
  out += "record setting @s_" + std::to_string(id) + " id " + std::to_string(id) + "\n  name      \"Setting " +
         std::to_string(id) + "\"\n  list-kind " + (values.size() == 2 ? "1" : "2") +
         "\n  default   1\n  option   " + options + "\nend\n";
  return out;
}
// A range is spelled as three option records that the setting names in the order least, most,
// step. All three carry the same type, so it must be able to hold `low`: the offsets go down to
// -500 and need a signed one. The step is fixed at 1.
std::string Range(int id, const std::string& type, int low, int high) {
  const std::string n = std::to_string(id);
  return "record option @o_" + n + "_min\n  name \"Least\"\n  value " + type + " " + std::to_string(low) +
         "\nend\nrecord option @o_" + n + "_max\n  name \"Most\"\n  value " + type + " " + std::to_string(high) +
         "\nend\nrecord option @o_" + n + "_step\n  name \"Step\"\n  value " + type + " 1\nend\n" +
         "record setting @s_" + n + " id " + n + "\n  name      \"Offset " + n +
         "\"\n  list-kind 4\n  default   1\n  option    @o_" + n + "_min @o_" + n + "_max @o_" + n + "_step\nend\n";
}
// Extra records for the sample model. The tests also use 321, 1305, 1832, 1833 and 4364, which are
// not added here, so they have to come from the sample itself; adding one of them here as well
// would define it twice.
std::string Settings() {
  return Choice(382, "u8", {0, 1, 2, 3, 4}) + Choice(459, "u8", {0, 1}) + Range(460, "i16", -500, 500) +
         Range(461, "i16", -500, 500) + Choice(286, "u8", {0, 1, 2}) + Choice(1303, "u8", {0, 1}) +
         Choice(1304, "u8", {0, 1});
}

// Gives each test its own root folder, driver and open session. The value helpers read and write
// the current values of `session_`, the same session the pages and the dialog run on, so a test
// can prepare a setting before a page opens and see from a later step what a click changed.
class LayoutSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_InstallControlKit();
    sheet_testing::OpenModelSheet(driver_, tarn::testing::SampleModelSourceWith(Settings()), "MAIN.DDD",
                                  "MAINFAM.DDD", {0, 1, 0},
                                  {&kOffsetPageEntry, &kColourProfileEntry, &kLayoutDialogEntry}, &model_,
                                  &printer_, &sheet_, &session_);
    // A fatal failure inside OpenModelSheet ends only that function, so it has to be asked for
    // here before the session is relied on.
    if (HasFatalFailure()) return;
    // Set only once the sheet is open. Google Test runs TearDown even after a failed SetUp, and
    // this flag keeps it from closing a sheet that never opened.
    prepared_ = true;
    std::filesystem::create_directories(root_.drive_c() + "/icc");
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the window model is reset while the model, printer and
    // session still exist, then these are closed, and the control kit goes last.
    tarnplat::ResetWindowModel();
    if (prepared_) {
      sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    }
    ctl_UninstallControlKit();
  }

  std::int64_t Number(WORD id) { return sheet_testing::SettingValue(session_, id); }
  // The value is stored with the type the model gives the setting, so callers need not know
  // whether an id is a u8 or an i16. A failed ASSERT returns from this helper only; the calling
  // test runs on, already marked as failed.
  void SetNumber(WORD id, std::int64_t value) {
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id,
                                 sheet_testing::SettingType(session_, id), value),
              0);
  }
  void SetPath(WORD id, const std::u16string& path) {
    tarncore::FidValueHolder holder;
    holder.SetPointer(path.c_str());
    // The size is in bytes and includes the terminator: C:\icc\gone.icc has 15 characters, so (15
    // + 1) * 2 = 32.
    ASSERT_EQ(fid_SetValue(id, session_->current.devmode, session_->current.printerData, tarndm::kTypeString,
                           static_cast<std::int32_t>((path.size() + 1) * 2), holder.bytes),
              tarndm::kDmaOk);
  }
  std::u16string Path(WORD id) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    EXPECT_EQ(fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &holder),
              tarndm::kDmaOk);
    const auto* text = static_cast<const char16_t*>(holder.Pointer());
    // A null pointer reads as an empty string, so a path that is not set and one that is set to
    // nothing look the same to the tests.
    return text ? text : u"";
  }

  // A page of a nested sheet, on its own.
  void RunPage(std::uintptr_t templateId, DLGPROC procedure, std::int32_t pageClass,
               std::vector<UiDriver::Step> steps) {
    // The page is opened directly and not from a parent page, so its class has to be put into the
    // sheet state before it runs.
    sheet_.currentPageClass = pageClass;
    feature_testing::RunResourcePage(session_, templateId, procedure, u"Options", std::move(steps));
  }
  static UiDriver::Step Look(std::function<void(HWND)> look) { return feature_testing::LookAtPage(std::move(look)); }
  // Expected texts come from the resources, so the tests hold for whatever wording or language is
  // loaded. The zeroed buffer turns an unknown id into an empty string.
  std::u16string String(UINT id) {
    WCHAR text[256] = {};
    LoadStringW(pg_GetResourceModule(), id, text, 256);
    return text;
  }

  // Writes a profile made by `make` as C:\icc\<name>; its Windows path.
  std::u16string Profile(const std::string& name, cmsHPROFILE profile) {
    // Takes over the handle and closes it after saving, so a caller must pass a fresh profile each
    // time. The name is widened byte by byte for the returned path, which is right for ASCII names
    // only.
    const std::string file = root_.drive_c() + "/icc/" + name;
    EXPECT_TRUE(cmsSaveProfileToFile(profile, file.c_str()));
    cmsCloseProfile(profile);
    return u"C:\\icc\\" + std::u16string(name.begin(), name.end());
  }
  // Spoils `count` bytes at `offset` of a profile written by Profile().
  void Spoil(const std::string& name, std::size_t offset, const std::string& bytes) {
    // Opening for both input and output keeps the existing contents; output alone would empty the
    // file. The bytes are replaced in place, so the rest of the profile stays valid and just the
    // chosen field is wrong.
    std::fstream file(root_.drive_c() + "/icc/" + name, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // Must stay ahead of `driver_`, which is built from it: members are made in this order and
  // destroyed in reverse.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  bool prepared_ = false;
};

// --- the profile check ----------------------------------------------------------------------------

TEST_F(LayoutSheet, ProfileFilesTheCheckAcceptsOrRefuses) {
  const std::u16string srgb = Profile("srgb.icc", cmsCreate_sRGBProfile());
  const std::u16string lab = Profile("lab.icc", cmsCreateLab4Profile(nullptr));
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  const std::u16string gray = Profile("gray.icc", cmsCreateGrayProfile(cmsD50_xyY(), gamma));
  cmsFreeToneCurve(gamma);
  const std::u16string unsigned_ = Profile("nosig.icc", cmsCreate_sRGBProfile());
  // Each spoiled copy starts as a good sRGB profile and differs in one four-byte field of the ICC
  // header: the signature at 36, the device class at 12, the colour space at 16 or the connection
  // space at 20. A refusal can therefore be put down to that field alone.
  Spoil("nosig.icc", 36, "xxxx");
  const std::u16string printer = Profile("output.icc", cmsCreate_sRGBProfile());
  Spoil("output.icc", 12, "prtr");
  const std::u16string cmyk = Profile("cmyk.icc", cmsCreate_sRGBProfile());
  Spoil("cmyk.icc", 16, "CMYK");
  const std::u16string pcs = Profile("pcs.icc", cmsCreate_sRGBProfile());
  Spoil("pcs.icc", 20, "RGB ");
  const std::u16string scanner = Profile("scanner.icc", cmsCreate_sRGBProfile());
  // The counterpart of the output profile above: the same field is changed, but the scanner class
  // is accepted.
  Spoil("scanner.icc", 12, "scnr");
  {
    // Four bytes, far less than the 128 of a profile header. The file does open, so the answer
    // expected is 388 and not 381. The inner block closes it before the check reads it.
    std::ofstream shortFile(root_.drive_c() + "/icc/short.icc", std::ios::binary);
    shortFile << "acsp";
  }
  // A name the ANSI code page cannot spell, deep enough that its ANSI form
  // would pass 128 bytes: the wide path is checked as it is.
  const std::string deep = "icc/" + std::string(120, 'd');
  std::filesystem::create_directories(root_.drive_c() + "/" + deep);
  std::filesystem::copy_file(root_.drive_c() + "/icc/srgb.icc",
                             root_.drive_c() + "/" + deep + "/\xe8\x89\xb2\xe5\xbd\xa9.icc");
  // The same file as the UTF-8 name above, as Windows spells it. It has 7 + 120 + 1 + 2 + 4 = 134
  // characters.
  const std::u16string wide = u"C:\\icc\\" + std::u16string(120, u'd') + u"\\\u8272\u5f69.icc";

  struct Case {
    std::u16string path;
    int usable;
    UINT message;  // 0 none, 381 cannot be opened, 388 unusable
  } const cases[] = {
      {srgb, 1, 0},         {scanner, 1, 0},    {wide, 1, 0},      {lab, 0, 388},
      {gray, 0, 388},       {unsigned_, 0, 388}, {printer, 0, 388}, {cmyk, 0, 388},
      {pcs, 0, 388},        {u"C:\\icc\\short.icc", 0, 388},       {u"C:\\icc\\gone.icc", 0, 381},
  };
  HWND owner = CreateWindowExW(0, WC_DIALOG, u"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    // Cleared for each case, so the log compared below holds only the boxes of that one check.
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    EXPECT_EQ(dlg_CheckProfileFile(owner, pg_GetResourceModule(), c.path.c_str()), c.usable);
    const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
    if (c.message == 0) {
      EXPECT_TRUE(log.empty());
      continue;
    }
    // Has to be fatal, since log[0] is read next. It also ends the whole test, so later cases are
    // not tried.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].caption, String(265));
    EXPECT_EQ(log[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    if (c.message == 381)
      EXPECT_EQ(log[0].text, String(381) + u"\n" + c.path);
    else
      EXPECT_EQ(log[0].text, String(388));
  }
}

TEST_F(LayoutSheet, AStoredSourceProfileThatIsGoneIsDroppedWhenThePageOpens) {
  const std::u16string kept = Profile("kept.icc", cmsCreate_sRGBProfile());
  struct Case {
    std::u16string path;
    std::u16string shownPath;
    int selection;
    int flag;
  } const cases[] = {
      {kept, kept, 1, 1},
      {u"C:\\icc\\gone.icc", u"", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
    SetPath(1832, c.path);
    // The flag starts at 1 in both cases, so the 0 expected for the missing file can only come
    // from opening the page.
    SetNumber(1303, 1);
    RunPage(IDD_COLOUR_PROFILES, dlg_SubPage27Proc, kDialogColourProfiles, {Look([&](HWND page) {
              EXPECT_EQ(SendDlgItemMessageW(page, IDC_PROFILE_SOURCE, CB_GETCURSEL, 0, 0), c.selection);
              // The entry for the stored file exists only while the file is usable: two entries
              // with the second selected for kept.icc, a single one for gone.icc.
              EXPECT_EQ(SendDlgItemMessageW(page, IDC_PROFILE_SOURCE, CB_GETCOUNT, 0, 0), c.flag ? 2 : 1);
              EXPECT_EQ(Path(1832), c.shownPath);
              EXPECT_EQ(Number(1303), c.flag);
            })});
  }
}

TEST_F(LayoutSheet, ThePrinterProfileChoiceSetsItsFlags) {
  const std::u16string file = Profile("printer.icc", cmsCreate_sRGBProfile());
  SetPath(1833, file);
  SetNumber(1304, 1);
  SetNumber(1305, 0);
  struct Step {
    int entry;
    std::int64_t on;
    // Entry 0 sets both flags, entry 1 clears both, and entry 2, the stored file, sets 1304 alone.
    // The page opens on entry 2, so playing 0, 1, 2 changes the selection at every step.
    std::int64_t builtin;
  } const steps[] = {{0, 1, 1}, {1, 0, 0}, {2, 1, 0}};
  std::vector<UiDriver::Step> play = {Look([&](HWND page) {
    EXPECT_EQ(SendDlgItemMessageW(page, IDC_PROFILE_PRINTER, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendDlgItemMessageW(page, IDC_PROFILE_PRINTER, CB_GETCURSEL, 0, 0), 2);
  })};
  for (const Step& s : steps) {
    play.push_back(UiDriver::SelectItem(IDC_PROFILE_PRINTER, s.entry));
    // `s` is captured by value because the step runs inside RunPage, after this loop and its
    // variable are gone.
    play.push_back(Look([&, s](HWND) {
      EXPECT_EQ(Number(1304), s.on) << s.entry;
      EXPECT_EQ(Number(1305), s.builtin) << s.entry;
    }));
  }
  RunPage(IDD_COLOUR_PROFILES, dlg_SubPage27Proc, kDialogColourProfiles, std::move(play));
}

TEST_F(LayoutSheet, ThePrinterProfileIsChosenThroughTheFileDialog) {
  const std::u16string file = Profile("picked.icc", cmsCreate_sRGBProfile());
  const std::u16string spoiled = Profile("spoiled.icc", cmsCreate_sRGBProfile());
  Spoil("spoiled.icc", 36, "none");
  // Both flags start at 0, so the 1 seen in 1304 afterwards comes from taking the file.
  SetNumber(1304, 0);
  SetNumber(1305, 0);
  RunPage(IDD_COLOUR_PROFILES, dlg_SubPage27Proc, kDialogColourProfiles,
          {UiDriver::ChooseFile(spoiled), UiDriver::ChooseFile(file),
           UiDriver::Click(IDC_PROFILE_PRINTER_BROWSE), Look([&](HWND page) {
             EXPECT_EQ(Path(1833), file);
             EXPECT_EQ(Number(1304), 1);
             EXPECT_EQ(Number(1305), 0);
             EXPECT_EQ(SendDlgItemMessageW(page, IDC_PROFILE_PRINTER, CB_GETCURSEL, 0, 0), 2);
           })});
  // The spoiled file was refused: why, then the file dialog's own word that
  // the file was not taken; the dialog came back for another choice.
  const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].text, String(388));
  EXPECT_EQ(log[1].text, String(386));
}

TEST_F(LayoutSheet, AcceptingAChosenFileStoresItsWholePath) {
  const std::u16string file = Profile("chosen.icc", cmsCreate_sRGBProfile());
  RunPage(IDD_COLOUR_PROFILES, dlg_SubPage27Proc, kDialogColourProfiles,
          {UiDriver::Do("choose", [&](HWND frame) {
            HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
            // The accept functions are called directly here, not through the page's own dispatch,
            // so the test has to build the call context itself.
            CallContext context;
            pg_InitCallContext(&context, page, frame, kDialogColourProfiles, 0, kPageKindNested);
            EXPECT_EQ(dlg_AcceptPrinterProfile(&context, file.c_str(), 0, 0), 1);
            // A file that cannot be opened is answered with 0 and leaves the source path empty,
            // while the printer path accepted just before stays stored.
            EXPECT_EQ(dlg_AcceptSourceProfile(&context, u"C:\\icc\\gone.icc", 0, 0), 0);
            EXPECT_EQ(Path(1833), file);
            EXPECT_EQ(Number(1304), 1);
            EXPECT_EQ(Number(1305), 0);
            EXPECT_EQ(Path(1832), u"");
            utl_GlobalFreeIfSet(context.changedIds);  // the reported changes, as the dispatch frees them
            return true;
          })});
}

// --- binding and offsets --------------------------------------------------------------------------

TEST(BindingIcon, PicturesByChoiceAndVariant) {
  // The picture depends on control, choice and variant together: 1645 with choice 0 gives 893 for
  // variant 0 but 1003 for variant 2. A choice outside 0 to 4, or another control such as 1647,
  // gives 0 for no picture.
  struct Case {
    std::int32_t control, index, variant;
    int picture;
  } const cases[] = {
      {1645, 0, 0, 893}, {1645, 0, 2, 1003}, {1645, 1, 3, 1001}, {1645, 2, 1, 896}, {1645, 3, 2, 1002},
      {1645, 4, 0, 887}, {1646, 0, 0, 891},  {1646, 0, 1, 892},  {1646, 1, 3, 898}, {1646, 2, 2, 894},
      {1646, 3, 1, 889}, {1646, 4, 2, 885},  {1646, 4, 3, 886},  {1645, 5, 0, 0},   {1645, -1, 0, 0},
      {1647, 0, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dlg_BindingIcon(c.control, c.index, c.variant), c.picture) << c.control << " " << c.index << " "
                                                                          << c.variant;
}

// Typing -2.5 and then clicking the other field stores -25, so the setting counts tenths of the
// shown unit. The cast to 16 bits there compares the value as signed, however it was widened on
// reading.
TEST_F(LayoutSheet, OffsetsShowOnlyWhenSwitchedOn) {
  const int offsetControls[] = {IDC_OFFSET_X, IDC_OFFSET_Y, IDC_OFFSET_X_SPIN, IDC_OFFSET_Y_SPIN,
                                IDC_OFFSET_UNIT_MM, IDC_OFFSET_UNIT_INCH};
  SetNumber(459, 0);
  SetNumber(382, 1);
  auto shown = [&](bool expected) {
    // `expected` is copied because the step outlives this call; the list of controls may be held
    // by reference since it lives until RunPage returns.
    return Look([&, expected](HWND page) {
      for (int id : offsetControls) EXPECT_EQ(IsWindowVisible(GetDlgItem(page, id)) != FALSE, expected) << id;
      // Checked in both states: the binding picture has to be there whether the offsets show or
      // not.
      EXPECT_NE(SendDlgItemMessageW(page, IDC_OFFSET_BINDING_FRONT, STM_GETICON, 0, 0), 0);
    });
  };
  // Another binding picked while the offset is off refreshes the page's
  // rows: the offsets stay hidden.
  RunPage(IDD_PAPER_OPTIONS_SECOND, dlg_SubPage29Proc, kDialogPaperOptionsSecond,
          {shown(false), UiDriver::SelectItem(IDC_OFFSET_BINDING, 2), Look([&](HWND) { EXPECT_EQ(Number(382), 2); }),
           shown(false), UiDriver::Click(IDC_OFFSET_ON), Look([&](HWND) { EXPECT_EQ(Number(459), 1); }),
           shown(true), UiDriver::TypeInto(IDC_OFFSET_X, u"-2.5"), UiDriver::Click(IDC_OFFSET_Y),
           Look([&](HWND) { EXPECT_EQ(static_cast<std::int16_t>(Number(460)), -25); }), UiDriver::Click(IDC_OFFSET_OFF), shown(false)});
}

// --- the page layout dialog ----------------------------------------------------------------------------

TEST_F(LayoutSheet, TheSizedLayoutShowsItsControls) {
  SetNumber(321, 0);
  const int sized[] = {IDC_LAYOUT_SIZE_GROUP, IDC_LAYOUT_SIZE_FRAME, IDC_LAYOUT_PICTURE_A, IDC_LAYOUT_PICTURE_B,
                       IDC_LAYOUT_SIZE_RANGE};
  auto shown = [&](bool expected) {
    return UiDriver::Do("look", [&, expected](HWND dialog) {
      for (int id : sized) EXPECT_EQ(IsWindowVisible(GetDlgItem(dialog, id)) != FALSE, expected) << id;
      return true;
    });
  };
  // Set before the dialog opens. The first step reads the text before any click, so opening the
  // dialog must already have turned 2 into "2 per side (8 pages)".
  SetNumber(4364, 2);
  // DialogBoxParamW returns only when the dialog ends, so all steps are queued beforehand and the
  // last one must close it; without the cancel the test would hang.
  UiDriver driver;
  driver.Queue({UiDriver::Do("size text", [&](HWND dialog) {
                  WCHAR text[64] = {};
                  GetDlgItemTextW(dialog, IDC_LAYOUT_SIZE_TEXT, text, 64);
                  EXPECT_EQ(std::u16string(text), u"2 per side (8 pages)");
                  return true;
                }),
                shown(false), UiDriver::Click(IDC_LAYOUT_KIND_SIZED),
                UiDriver::Do("kind", [&](HWND) {
                  // Read while the dialog is still open: the click itself stores the kind, without
                  // waiting for a confirmation.
                  EXPECT_EQ(Number(321), 2);
                  return true;
                }),
                shown(true), UiDriver::Click(IDC_LAYOUT_KIND_NONE), shown(false), UiDriver::Click(kIdCancel)});
  sheet_.currentPageClass = kDialogPaper;
  DialogBoxParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(IDD_PAPER_DIALOG), nullptr, dlg_Dialog16Proc,
                  reinterpret_cast<LPARAM>(session_));
  // Steps run inside the dialog's own loop, so those the driver could not carry out are collected
  // there and turned into test failures here.
  for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
}

}  // namespace layout_dialog_tests
