// The twenty custom paper sizes: edit texts in millimetres and inches,
// loading from the printer's forms, storing forms and settings (checked,
// and only for an administrator), and dialog 24 driven as a user would.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "custompaper_ids.h"
#include "page_set_ids.h"
#include "tarndefaults/fid_defaults.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/custom_papers.h"
#include "tarnui/device_pages.h"
#include "tarnui/page_sets.h"
#include "tarnui/testing/model_sheet.h"

namespace custom_papers_tests {

using namespace tarnui;
using tarnplat::UiDriver;

// The parser gives whole steps of the unit: tenths of a millimetre, so "99.5" becomes 995, and
// hundredths of an inch, so "8.5" is padded to 850. A decimal more than the unit has is refused
// rather than rounded, as with "99.55" in millimetres and "8.275" in inches. A sign, a second
// point, a letter or an empty text is refused too, while a trailing point as in "210." is
// accepted.
TEST(CustomPaperTexts, EditValuesInTheirUnitsSteps) {
  struct Case {
    const char16_t* text;
    std::int16_t unit;
    bool valid;
    std::int32_t value;
  } const cases[] = {
      {u"210.0", kUnitMm, true, 2100}, {u"210", kUnitMm, true, 2100},   {u"210.", kUnitMm, true, 2100},
      {u"99.5", kUnitMm, true, 995},   {u"99.55", kUnitMm, false, 0},   {u"8.27", kUnitInch, true, 827},
      {u"8.5", kUnitInch, true, 850},  {u"8.275", kUnitInch, false, 0}, {u"8.2.7", kUnitInch, false, 0},
      {u"-8", kUnitInch, false, 0},    {u"", kUnitMm, false, 0},        {u"1a", kUnitMm, false, 0},
  };
  for (const Case& c : cases) {
    std::int32_t value = -1;
    EXPECT_EQ(cpap_ParseEditValue(c.text, c.unit, &value), c.valid) << std::u16string(c.text).size();
    // For a refused text the result alone counts; the contents of the output value are not part of
    // what is checked.
    if (c.valid) {
      EXPECT_EQ(value, c.value);
    }
  }
  WCHAR text[16];
  cpap_FormatEditValue(2100, kUnitMm, text, 16);
  EXPECT_EQ(std::u16string(text), u"210.0");
  cpap_FormatEditValue(827, kUnitInch, text, 16);
  EXPECT_EQ(std::u16string(text), u"8.27");
  // The fraction keeps its leading zero: 805 has to read 8.05, since "8.5" would be parsed back as
  // 850.
  cpap_FormatEditValue(805, kUnitInch, text, 16);
  EXPECT_EQ(std::u16string(text), u"8.05");
}

// The limit is 14 bytes, and these names are plain ASCII, so one character is one byte here. A
// name that is too long is refused whole, not cut, and leaves the entry as it was. The empty name
// is valid and clears the field.
TEST(CustomPaperTexts, UserNamesCountAnsiBytes) {
  CustomPaperEntry entry;
  EXPECT_TRUE(cpap_TakeUserName(&entry, u"Glossy A4"));
  EXPECT_EQ(std::u16string(entry.userName), u"Glossy A4");
  EXPECT_TRUE(cpap_TakeUserName(&entry, u"12345678901234"));  // 14 bytes
  EXPECT_FALSE(cpap_TakeUserName(&entry, u"123456789012345"));  // 15 bytes: the old name stays
  EXPECT_EQ(std::u16string(entry.userName), u"12345678901234");
  EXPECT_TRUE(cpap_TakeUserName(&entry, u""));
  EXPECT_EQ(entry.userName[0], 0);
}


// The fixture opens the sample model as a sheet with a session and a printer handle, and gives
// three views of a size. Form reads the spooler's form in thousandths of a millimetre, Stored
// reads the printer's saved settings and Current reads the session's settings in memory, both in
// tenths. A save has to keep the three in step, so the tests compare them after each save.
// RunDialog drives the real dialog procedures with queued user steps.
class CustomPapers : public ::testing::Test {
 protected:
  // The controls are installed before the sheet is opened, and the administrator override comes
  // after the opening, because installing the driver would otherwise undo it.
  void SetUp() override {
    ctl_InstallControlKit();
    sheet_testing::OpenModelSheet(driver_, tarn::testing::SampleModelSource(), "MAIN.DDD",
                                  "MAINFAM.DDD", {0, 1, kPageClassDeviceOptions}, {&kDeviceOptionsEntry, &kCustomSizeDialogEntry}, &model_,
                                  &printer_, &sheet_, &session_);
    // OpenModelSheet reports its failures through the test framework, which does not leave this
    // method by itself. Returning here keeps prepared_ false, so TearDown does not close a sheet
    // that was never fully opened.
    if (HasFatalFailure()) return;
    sheet_.printerName = tarn::testing::kSamplePrinterName;
    // Installing the driver makes the caller a plain user; these tests
    // start as an administrator.
    tarn_SetSpoolerCallerAdmin(1);
    prepared_ = true;
  }
  // Runs even when SetUp stopped early. The form fault, the caller's rights and the window model
  // are changed through free functions and not held by the fixture, so they are reset without
  // looking at prepared_; otherwise one test's settings could reach the next.
  void TearDown() override {
    tarn_SetFormWriteFault(nullptr);
    tarn_SetSpoolerCallerAdmin(-1);
    tarnplat::ResetWindowModel();
    if (prepared_) {
      sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    }
    ctl_UninstallControlKit();
  }

  // Slots count from 0 here, while the trace messages and some remarks in the tests speak of slot
  // 1 for Name(0).
  static std::u16string Name(int slot) {
    WCHAR name[kCustomFormNameChars] = {};
    utl_FormatCustomPaperName(slot, name, kCustomFormNameChars);
    return name;
  }
  // The size of a spooler form in thousandths of a millimetre, or {0, 0}.
  SIZEL Form(const std::u16string& name) {
    // The first call has no buffer and just asks for the size. For a form that does not exist
    // needed stays below the structure's size, so {0, 0} is also the answer for "no such form",
    // and the tests use a width of 0 in that sense.
    DWORD needed = 0;
    GetFormW(printer_, const_cast<LPWSTR>(name.c_str()), 1, nullptr, 0, &needed);
    if (needed < sizeof(FORM_INFO_1W)) return {0, 0};
    std::vector<BYTE> buffer(needed);
    if (!GetFormW(printer_, const_cast<LPWSTR>(name.c_str()), 1, buffer.data(), needed, &needed)) return {0, 0};
    // The size is copied out by value, because the structure and its strings end with the buffer.
    return reinterpret_cast<const FORM_INFO_1W*>(buffer.data())->Size;
  }
  // Loads a fresh block from the printer each time, so it sees what was really saved and not what
  // the session holds. It gives -1 when the block cannot be loaded and -2 when the setting cannot
  // be read. A real value is cut to its low 16 bits and so is never negative, which keeps the two
  // errors distinct.
  std::int64_t Stored(WORD id) {
    std::vector<BYTE> block(tarndm::kPrinterDataSize);
    if (pd_LoadPrinterData(printer_, block.data(), model_) != 1) return -1;
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(id, nullptr, block.data(), &type, &size, &holder) != 0) return -2;
    return static_cast<std::int64_t>(holder.Raw() & 0xFFFF);
  }
  // Reads the session's working settings, which can differ from Stored until a save has written
  // both.
  std::int64_t Current(WORD id) {
    return static_cast<std::int64_t>(fid_GetValueOfType(session_->current.devmode, session_->current.printerData, id, 3));
  }

  // Opens dialog 24 from the device options page, plays the steps in it.
  void RunDialog(std::vector<UiDriver::Step> steps, int templateId = IDD_CUSTOM_PAPER,
                 DLGPROC procedure = cpap_CustomPaperDialogProc) {
    // A property sheet with the device options page is the host, so that the dialog gets a real
    // page as its owner, as it would in use.
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.hInstance = pg_GetResourceModule();
    page.pszTemplate = MAKEINTRESOURCEW(IDD_DEVICE_OPTIONS_PAGE);
    page.pfnDlgProc = dlg_DeviceOptionsTabProc;
    page.lParam = reinterpret_cast<LPARAM>(session_);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.pszCaption = u"Device";
    header.nPages = 1;
    header.ppsp = &page;
    std::vector<UiDriver::Step> all;
    // DialogBoxParamW does not return until the dialog closes, so this step is still running while
    // the driver plays the caller's steps inside the dialog. The template and procedure are
    // captured by value; result_ is set once the dialog has ended.
    all.push_back(UiDriver::Do("open the dialog", [&, templateId, procedure](HWND frame) {
      HWND owner = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
      result_ = DialogBoxParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(templateId), owner, procedure,
                                reinterpret_cast<LPARAM>(session_));
      return true;
    }));
    for (auto& s : steps) all.push_back(std::move(s));
    // This click closes the property sheet. The caller's steps therefore have to end the dialog
    // themselves, with its OK or Cancel button, before it is reached.
    all.push_back(UiDriver::Click(IDCANCEL));
    UiDriver driver;
    // The steps are queued first, because PropertySheetW returns only after the sheet has closed.
    driver.Queue(std::move(all));
    PropertySheetW(&header);
    // Steps the driver could not carry out are turned into test failures here; without this a
    // missing control could pass unnoticed.
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
  }
  // Wraps checks as a step that always counts as done, since the expectations inside report their
  // own failures. The step runs within RunDialog, so the checks may capture the test's locals by
  // reference.
  static UiDriver::Step Look(std::function<void(HWND)> look) {
    return UiDriver::Do("look", [look](HWND dialog) {
      look(dialog);
      return true;
    });
  }
  static std::u16string Text(HWND window, int id) {
    WCHAR text[256] = {};
    GetDlgItemTextW(window, id, text, 256);
    return text;
  }
  // The texts of the recorded boxes in order. Nothing here empties the log, so a test that runs
  // two dialogs sees the boxes of both.
  static std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> out;
    for (const auto& box : tarnplat::MessageBoxLog()) out.push_back(box.text);
    return out;
  }
  std::u16string String(UINT id) {
    WCHAR text[256] = {};
    LoadStringW(pg_GetResourceModule(), id, text, 256);
    return text;
  }

  // root_ is declared ahead of driver_ because the driver is built from it; members are destroyed
  // in reverse order, so the driver goes first.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  bool prepared_ = false;
  // The result of the latest dialog. A later RunDialog overwrites it, so it is checked after each
  // run.
  INT_PTR result_ = 0;
};

TEST_F(CustomPapers, LoadTakesFormsRangesAndNames) {
  // Slot 2's form exists with its own size; the others cannot be read.
  HANDLE admin = nullptr;
  // Adding a form needs the right to administer the printer, so the test opens a handle of its own
  // with full access.
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &admin, &access));
  const std::u16string name = Name(2);
  // The form is 1500 by 2500 mm, given in thousandths of a millimetre and loaded as 15000 by 25000
  // tenths. That is far above the range checked below, which shows that loading does not clamp a
  // form's size.
  FORM_INFO_1W form{FORM_PRINTER, const_cast<LPWSTR>(name.c_str()), {1500000, 2500000}, {0, 0, 1500000, 2500000}};
  ASSERT_TRUE(AddFormW(admin, 1, reinterpret_cast<LPBYTE>(&form)));
  ClosePrinter(admin);
  const WCHAR* stored = u"Glossy";
  // The text is passed through the address of a pointer to it, which is why stored is a variable
  // and not a literal in the call.
  ASSERT_TRUE(fid_SetValueSized(kFidCustomUserNameFirst + 2, session_->current.devmode, session_->current.printerData,
                                kCustomUserNameBytes, 6, &stored));
  CustomPaperList list;
  ASSERT_EQ(cpap_LoadCustomPapers(&sheet_, session_->current.devmode, session_->current.printerData, &list), 1);
  EXPECT_TRUE(list.mayWrite);
  // The sample's custom paper record gives the range: its smallest and
  // largest paper (not the printable part within the margins).
  EXPECT_EQ(list.minWidth, 900);
  EXPECT_EQ(list.minLength, 1480);
  EXPECT_EQ(list.maxWidth, 3048);
  EXPECT_EQ(list.maxLength, 12000);
  EXPECT_EQ(list.entries[0].code, 262);
  // The paper codes have a gap: slot 0 is 262, but slot 5 is 287, and 14 slots on slot 19 is 301.
  // A code can therefore not be computed as 262 plus the slot.
  EXPECT_EQ(list.entries[5].code, 287);
  EXPECT_EQ(list.entries[19].code, 301);
  EXPECT_EQ(std::u16string(list.entries[2].displayName), name);
  EXPECT_EQ(list.entries[2].width, 15000);
  EXPECT_EQ(list.entries[2].length, 25000);
  // A slot without a readable form falls back to the default size and does not make the load fail.
  EXPECT_EQ(list.entries[0].width, kCustomDefaultWidth);
  EXPECT_EQ(list.entries[0].length, kCustomDefaultLength);
  EXPECT_EQ(std::u16string(list.entries[2].userName), u"Glossy");
  // Without administrator rights the sizes are read-only.
  tarn_SetSpoolerCallerAdmin(0);
  ASSERT_EQ(cpap_LoadCustomPapers(&sheet_, session_->current.devmode, session_->current.printerData, &list), 1);
  EXPECT_FALSE(list.mayWrite);
}

// The list holds tenths of a millimetre and a form holds thousandths, so a size is multiplied by
// 100 on its way to the spooler: 1000 becomes 100000. Sizes and user names are saved by separate
// calls.
TEST_F(CustomPapers, SaveWritesFormsInThousandthsAndTheSettingsBoth) {
  CustomPaperList list;
  ASSERT_EQ(cpap_LoadCustomPapers(&sheet_, session_->current.devmode, session_->current.printerData, &list), 1);
  list.entries[0].width = 1000;
  list.entries[0].length = 1500;
  list.entries[7].width = 2000;
  list.entries[7].length = 3000;
  ASSERT_TRUE(cpap_TakeUserName(&list.entries[7], u"Card"));
  EXPECT_EQ(cpap_SaveCustomPapers(nullptr, &sheet_, session_->current.devmode, session_->current.printerData, &list), 1);
  EXPECT_EQ(cpap_SaveCustomPaperNames(nullptr, &sheet_, session_->current.devmode, session_->current.printerData, &list),
            1);
  EXPECT_EQ(Form(Name(0)).cx, 100000);
  EXPECT_EQ(Form(Name(0)).cy, 150000);
  EXPECT_EQ(Form(Name(7)).cx, 200000);
  EXPECT_EQ(Form(Name(19)).cx, 210000);  // added with the default size
  // The save updates the session's settings as well as the printer's, so that an open sheet shows
  // the new sizes without being loaded again.
  EXPECT_EQ(Current(kFidCustomWidthFirst), 1000);
  EXPECT_EQ(Current(kFidCustomLengthFirst + 7), 3000);
  EXPECT_EQ(Stored(kFidCustomWidthFirst), 1000);
  EXPECT_EQ(Stored(kFidCustomLengthFirst + 7), 3000);
  EXPECT_TRUE(Boxes().empty());
  // Saved again: the forms exist now and are changed in place.
  list.entries[0].width = 1200;
  // A slot now takes the path for a form that is already there; a second attempt to add it would
  // not change the width from 100000 to 120000.
  EXPECT_EQ(cpap_SaveCustomPapers(nullptr, &sheet_, session_->current.devmode, session_->current.printerData, &list), 1);
  EXPECT_EQ(Form(Name(0)).cx, 120000);
  EXPECT_EQ(Stored(kFidCustomWidthFirst), 1200);
}

// A failure in one slot does not stop the others. The result of 0 therefore means that some slot
// failed, not that nothing was saved.
TEST_F(CustomPapers, AFormTheSpoolerRefusesIsReportedAndItsSizeNotStored) {
  CustomPaperList list;
  ASSERT_EQ(cpap_LoadCustomPapers(&sheet_, session_->current.devmode, session_->current.printerData, &list), 1);
  // Taken before the save, since the refused slot has to keep this value.
  const std::int64_t before = Current(kFidCustomWidthFirst + 3);
  list.entries[3].width = 1111;
  list.entries[4].width = 1222;
  ASSERT_TRUE(tarn_SetFormWriteFault(Name(3).c_str()));
  EXPECT_EQ(cpap_SaveCustomPapers(nullptr, &sheet_, session_->current.devmode, session_->current.printerData, &list), 0);
  // The refused slot keeps its size; the others are stored with their forms.
  EXPECT_EQ(Current(kFidCustomWidthFirst + 3), before);
  EXPECT_NE(Stored(kFidCustomWidthFirst + 3), 1111);
  EXPECT_EQ(Form(Name(3)).cx, 0);
  EXPECT_EQ(Current(kFidCustomWidthFirst + 4), 1222);
  EXPECT_EQ(Form(Name(4)).cx, 122200);
  const auto boxes = Boxes();
  // One box for the one refused slot, naming its form so that the user can tell which size was not
  // stored.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(Name(3)), std::u16string::npos);
}

TEST_F(CustomPapers, WithoutAdministratorRightsNoFormOrSizeChanges) {
  // The rights have to be dropped before the load, because the load is what sets mayWrite in the
  // list.
  tarn_SetSpoolerCallerAdmin(0);
  CustomPaperList list;
  ASSERT_EQ(cpap_LoadCustomPapers(&sheet_, session_->current.devmode, session_->current.printerData, &list), 1);
  const std::int64_t before = Current(kFidCustomWidthFirst);
  list.entries[0].width = 1000;
  ASSERT_TRUE(cpap_TakeUserName(&list.entries[0], u"Mine"));
  // Having no right to write is not an error: the call gives 1 and leaves form and size alone. The
  // name, saved by the next call, is still taken into the settings.
  EXPECT_EQ(cpap_SaveCustomPapers(nullptr, &sheet_, session_->current.devmode, session_->current.printerData, &list), 1);
  EXPECT_EQ(cpap_SaveCustomPaperNames(nullptr, &sheet_, session_->current.devmode, session_->current.printerData, &list),
            1);
  EXPECT_EQ(Form(Name(0)).cx, 0);
  EXPECT_EQ(Current(kFidCustomWidthFirst), before);
  const auto* name = static_cast<const WCHAR*>(nullptr);
  tarncore::FidValueHolder holder;
  WORD type = 0;
  std::int32_t size = 0;
  // Read directly, because the Current helper returns numbers and this setting is a text.
  ASSERT_EQ(fid_GetValue(kFidCustomUserNameFirst, session_->current.devmode, session_->current.printerData, &type,
                         &size, &holder),
            0);
  name = static_cast<const WCHAR*>(holder.Pointer());
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string(name), u"Mine");
}

TEST_F(CustomPapers, SizesRefusedOutsideTheRangeOrAgainstTheOrder) {
  CustomPaperList list;
  ASSERT_EQ(cpap_LoadCustomPapers(&sheet_, session_->current.devmode, session_->current.printerData, &list), 1);
  // Slot 1 is the fixed starting point, 150.0 by 200.0 mm, for all the cases. The check does not
  // store the value it accepts: had the width of 1800 been kept, the later length of 1600 would be
  // refused as shorter than the width.
  list.entries[1].width = 1500;
  list.entries[1].length = 2000;
  struct Case {
    int axis;
    std::int32_t value;
    // The string id of the message that explains the refusal, or 0 when the value is accepted.
    // Both limits and order are tried: 1490 is above the smallest length of 1480 but below the
    // width of 1500, so it fails on the order, while 12010 fails on the range. The largest length,
    // 12000, is itself allowed.
    UINT refused;
  } const cases[] = {
      {kAxisWidth, 1800, 0},      {kAxisWidth, 2100, kIdsWidthAboveLength}, {kAxisWidth, 800, kIdsCustomRange},
      // The paper's limits, not its printable part's (81.6 to 296.4 mm).
      {kAxisWidth, 850, kIdsCustomRange},
      {kAxisLength, 1600, 0},     {kAxisLength, 1490, kIdsLengthBelowWidth}, {kAxisLength, 12010, kIdsCustomRange},
      {kAxisLength, 12000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cpap_CheckDimension(nullptr, &list, 1, c.axis, c.value), c.refused) << c.axis << " " << c.value;
}

TEST_F(CustomPapers, DialogStoresAnInchSizeInTenthsOfAMillimetreAndRefusesAWidthAboveTheLength) {
  RunDialog({
      UiDriver::Click(IDC_CPAP_INCH),
      UiDriver::SelectItem(IDC_CPAP_LIST, 1),
      Look([&](HWND dialog) {
        // The default 210.0 by 297.0 mm shown in inches: 210.0 / 25.4 is 8.268 and 297.0 / 25.4 is
        // 11.693, each rounded to two decimals.
        EXPECT_EQ(Text(dialog, IDC_CPAP_WIDTH), u"8.27");
        EXPECT_EQ(Text(dialog, IDC_CPAP_LENGTH), u"11.69");
        EXPECT_EQ(Text(dialog, IDC_CPAP_WIDTH_UNIT), String(kIdsUnitInch));
        EXPECT_EQ(Text(dialog, IDC_CPAP_LENGTH_UNIT), String(kIdsUnitInch));
      }),
      UiDriver::TypeInto(IDC_CPAP_WIDTH, u"8.5"),
      UiDriver::TypeInto(IDC_CPAP_LENGTH, u"11.69"),  // the width is committed as the focus moves
      UiDriver::Click(IDC_CPAP_OK),                   // the unchanged length keeps its millimetres
  });
  EXPECT_EQ(result_, kActionOk);
  // 8.5 inches is 215.9 mm; 11.69 inches would be 296.9 mm, the length stays 297.0 mm.
  EXPECT_EQ(Stored(kFidCustomWidthFirst + 1), 2159);
  EXPECT_EQ(Stored(kFidCustomLengthFirst + 1), 2970);
  EXPECT_EQ(Form(Name(1)).cx, 215900);
  EXPECT_EQ(Form(Name(1)).cy, 297000);
  EXPECT_TRUE(Boxes().empty());

  // The second dialog starts from the 215.9 by 297.0 mm just stored. A length of 10 inches is
  // 254.0 mm and still fits that width; the width of 10.5 inches is 266.7 mm and does not.
  RunDialog({
      UiDriver::Click(IDC_CPAP_INCH),
      UiDriver::SelectItem(IDC_CPAP_LIST, 1),
      UiDriver::TypeInto(IDC_CPAP_LENGTH, u"10"),
      UiDriver::TypeInto(IDC_CPAP_WIDTH, u"10.5"),
      UiDriver::Click(IDC_CPAP_LENGTH),  // leaving the width: wider than long is refused
      Look([&](HWND dialog) {
        // The refused text is replaced by the last accepted width, 215.9 mm or 8.50 inches, and
        // the focus goes back to the field, so the OK that follows stores a valid pair.
        EXPECT_EQ(Text(dialog, IDC_CPAP_WIDTH), u"8.50");
        EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_CPAP_WIDTH));
      }),
      UiDriver::Click(IDC_CPAP_OK),
  });
  EXPECT_EQ(result_, kActionOk);
  const auto boxes = Boxes();
  // The first dialog showed no box, so this single one belongs to the refused width.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], String(kIdsWidthAboveLength));
  EXPECT_EQ(Stored(kFidCustomWidthFirst + 1), 2159);
  EXPECT_EQ(Stored(kFidCustomLengthFirst + 1), 2540);
  EXPECT_EQ(Form(Name(1)).cy, 254000);
}

// Every slot picked in turn in one dialog, a size typed into each: each
// keeps its own. Picking a slot the list shows only once scrolled commits
// the size typed before (the list is written afresh), and the row clicked
// must still be the slot picked, not the one before it.
TEST_F(CustomPapers, EachSlotPickedInOneDialogKeepsTheSizeTypedIntoIt) {
  // The sizes run from 100 by 150 mm to 195 by 340 mm. They stay within the sample's range, and
  // each width also fits under the default length of 297 mm, which still applies when the width is
  // committed before the new length is typed.
  const auto width = [](int slot) { return 100 + 5 * slot; };    // millimetres
  const auto length = [](int slot) { return 150 + 10 * slot; };  // millimetres
  const auto mm = [](int value) { return tarn_FromUtf8(std::to_string(value)); };
  std::vector<UiDriver::Step> steps;
  for (int slot = 0; slot < kCustomPaperSlots; ++slot) {
    steps.push_back(UiDriver::SelectItem(IDC_CPAP_LIST, slot));
    // The slot is captured by value because the step runs inside RunDialog, after this loop has
    // ended.
    steps.push_back(Look([slot](HWND dialog) {
      EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_CPAP_LIST, LB_GETCURSEL, 0, 0), slot);
    }));
    steps.push_back(UiDriver::TypeInto(IDC_CPAP_WIDTH, mm(width(slot))));
    steps.push_back(UiDriver::TypeInto(IDC_CPAP_LENGTH, mm(length(slot))));
  }
  // The click on OK also commits the last length typed, which no later focus change would do.
  steps.push_back(UiDriver::Click(IDC_CPAP_OK));
  RunDialog(std::move(steps));
  EXPECT_EQ(result_, kActionOk);
  EXPECT_TRUE(Boxes().empty());
  for (int slot = 0; slot < kCustomPaperSlots; ++slot) {
    SCOPED_TRACE("slot " + std::to_string(slot + 1));
    // Settings are in tenths and forms in thousandths of a millimetre: the last slot's 195 mm is
    // stored as 1950 and its form is 195000 wide.
    EXPECT_EQ(Stored(static_cast<WORD>(kFidCustomWidthFirst + slot)), width(slot) * 10);
    EXPECT_EQ(Stored(static_cast<WORD>(kFidCustomLengthFirst + slot)), length(slot) * 10);
    EXPECT_EQ(Form(Name(slot)).cx, width(slot) * 1000);
    EXPECT_EQ(Form(Name(slot)).cy, length(slot) * 1000);
  }
  // Restoring the defaults selects the first slot again, and shows it.
  RunDialog({
      UiDriver::SelectItem(IDC_CPAP_LIST, kCustomPaperSlots - 1),
      UiDriver::Click(IDC_CPAP_DEFAULTS),
      Look([](HWND dialog) {
        EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_CPAP_LIST, LB_GETCURSEL, 0, 0), 0);
        // The selection alone would not prove that the row is visible: the list was scrolled to
        // the last slot, so the top row is checked too.
        EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_CPAP_LIST, LB_GETTOPINDEX, 0, 0), 0);
      }),
      UiDriver::Click(IDC_CPAP_CANCEL),
  });
  EXPECT_EQ(result_, kActionCancel);
}

TEST_F(CustomPapers, UpDownsStepOneUnitAndStopAtTheLength) {
  RunDialog({
      UiDriver::SelectItem(IDC_CPAP_LIST, 2),
      UiDriver::Spin(IDC_CPAP_WIDTH_SPIN, true),
      UiDriver::Spin(IDC_CPAP_WIDTH_SPIN, true),
      UiDriver::Spin(IDC_CPAP_LENGTH_SPIN, false),
      Look([&](HWND dialog) {
        // One step is 0.1 mm: two up from 210.0 give 210.2, and one down from 297.0 gives 296.9.
        EXPECT_EQ(Text(dialog, IDC_CPAP_WIDTH), u"210.2");
        EXPECT_EQ(Text(dialog, IDC_CPAP_LENGTH), u"296.9");
      }),
      UiDriver::TypeInto(IDC_CPAP_LENGTH, u"210.3"),
      UiDriver::Click(IDC_CPAP_WIDTH),
      UiDriver::Spin(IDC_CPAP_WIDTH_SPIN, true),
      UiDriver::Spin(IDC_CPAP_WIDTH_SPIN, true),  // the width stops at the length
      Look([&](HWND dialog) { EXPECT_EQ(Text(dialog, IDC_CPAP_WIDTH), u"210.3"); }),
      UiDriver::Click(IDC_CPAP_OK),
  });
  EXPECT_EQ(result_, kActionOk);
  // Width and length may be equal. The first step took the width from 210.2 to the length of
  // 210.3, and the second left it there without a message.
  EXPECT_EQ(Stored(kFidCustomWidthFirst + 2), 2103);
  EXPECT_EQ(Stored(kFidCustomLengthFirst + 2), 2103);
}

TEST_F(CustomPapers, TheDocumentsOwnSizeKeepsTheLengthAtLeastTheWidth) {
  // The paper size is set before the dialog opens. This dialog edits the size in the document's
  // own settings, not one of the twenty slots, so the results are read with Current and not from a
  // form.
  ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, kFidPaperSize, 2, 256), 0);
  // Starting at -1 makes the checks at the end fail if the step that fills them never runs.
  std::int64_t width = -1, length = -1;
  RunDialog(
      {
          UiDriver::TypeInto(IDC_CSIZE_WIDTH, u"100.0"),
          UiDriver::Click(IDC_CSIZE_LENGTH),
          UiDriver::TypeInto(IDC_CSIZE_LENGTH, u"250.0"),
          UiDriver::Click(IDC_CSIZE_WIDTH),
          Look([&](HWND) { EXPECT_TRUE(Boxes().empty()); }),
          UiDriver::TypeInto(IDC_CSIZE_WIDTH, u"300.0"),
          UiDriver::Click(IDC_CSIZE_LENGTH),  // leaving the width: wider than long is refused
          Look([&](HWND dialog) {
            EXPECT_EQ(Text(dialog, IDC_CSIZE_WIDTH), u"100.0");
            EXPECT_EQ(GetFocus(), GetDlgItem(dialog, IDC_CSIZE_WIDTH));
            // Read while the dialog is still open, which shows that a size reaches the settings
            // when its field loses the focus and not only on OK. The refused 300.0 has left the
            // width at 1000.
            width = Current(kFidCustomSizeWidth);
            length = Current(kFidCustomSizeLength);
          }),
          UiDriver::Click(1092),
      },
      IDD_CUSTOM_SIZE, cpap_CustomSizeDialogProc);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], String(kIdsWidthAboveLength));
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(length, 2500);
  EXPECT_EQ(result_, kActionOk);
}

TEST_F(CustomPapers, DefaultsOnAReadOnlyPrinterRenameTheSlotsButKeepTheirSizes) {
  // Every slot starts with a name of its own, so each rename shows.
  std::vector<std::u16string> given(kCustomPaperSlots);
  std::vector<std::int64_t> widths(kCustomPaperSlots);
  std::vector<std::int64_t> lengths(kCustomPaperSlots);
  for (int slot = 0; slot < kCustomPaperSlots; ++slot) {
    // Gives "Card A" to "Card T", one letter for each of the twenty slots.
    given[slot] = u"Card " + std::u16string(1, static_cast<char16_t>(u'A' + slot));
    const WCHAR* text = given[slot].c_str();
    ASSERT_TRUE(fid_SetValueSized(static_cast<std::uint16_t>(kFidCustomUserNameFirst + slot), session_->current.devmode,
                                  session_->current.printerData, kCustomUserNameBytes, 6, &text));
    // The sizes are noted before the dialog runs, because Defaults would change them on a printer
    // the caller may write to.
    widths[slot] = Current(static_cast<WORD>(kFidCustomWidthFirst + slot));
    lengths[slot] = Current(static_cast<WORD>(kFidCustomLengthFirst + slot));
  }
  tarn_SetSpoolerCallerAdmin(0);
  RunDialog({
      UiDriver::Click(IDC_CPAP_DEFAULTS),
      UiDriver::Click(IDC_CPAP_OK),
  });
  EXPECT_EQ(result_, kActionOk);
  for (int slot = 0; slot < kCustomPaperSlots; ++slot) {
    SCOPED_TRACE(slot);
    tarncore::FidValueHolder holder;
    WORD type = 0;
    std::int32_t size = 0;
    ASSERT_EQ(fid_GetValue(static_cast<std::uint16_t>(kFidCustomUserNameFirst + slot), session_->current.devmode,
                           session_->current.printerData, &type, &size, &holder),
              0);
    const auto* text = static_cast<const WCHAR*>(holder.Pointer());
    ASSERT_NE(text, nullptr);
    // The settings' default user name: the slot's form name, shortened to
    // the user name's length where it is longer (the later slots).
    WCHAR expected[kCustomFormNameChars] = {};
    ASSERT_EQ(fid_DefaultCustomPaperUserName(slot, expected, std::size(expected)), 1);
    EXPECT_EQ(std::u16string(text), std::u16string(expected));
    // Without this a default equal to the given name would let the test pass with no rename at
    // all.
    EXPECT_NE(std::u16string(text), given[slot]);
    EXPECT_EQ(Current(static_cast<WORD>(kFidCustomWidthFirst + slot)), widths[slot]);
    EXPECT_EQ(Current(static_cast<WORD>(kFidCustomLengthFirst + slot)), lengths[slot]);
    EXPECT_EQ(Form(Name(slot)).cx, 0);  // no form was written
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CustomPapers, DialogLetsOnlyAdministratorsRenameAndReportsARefusedForm) {
  // A slot that already has a user name makes the dialog open with the name box checked, as the
  // first step expects.
  const WCHAR* named = u"Card";
  ASSERT_TRUE(fid_SetValueSized(kFidCustomUserNameFirst, session_->current.devmode, session_->current.printerData,
                                kCustomUserNameBytes, 6, &named));
  // The dialog's line under the fields, as the user reads it.
  auto why = [](HWND dialog) {
    WCHAR text[256] = {};
    GetDlgItemTextW(dialog, IDC_CPAP_READ_ONLY, text, static_cast<int>(std::size(text)));
    // A hidden control can still hold its text, so the text counts only while the control is
    // visible.
    return IsWindowVisible(GetDlgItem(dialog, IDC_CPAP_READ_ONLY)) ? std::u16string(text) : std::u16string();
  };
  tarn_SetSpoolerCallerAdmin(0);
  RunDialog({
      Look([&](HWND dialog) {
        EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_CPAP_NAME_CHECK), BST_CHECKED);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_CPAP_NAME)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDC_CPAP_WIDTH)));
        // Who may change the sizes, with the group that gives the right.
        EXPECT_EQ(why(dialog), u"Only an administrator (root or a member of the group " +
                                   tarn_FromUtf8(TARN_PRINTER_ADMIN_GROUP) + u") can change these sizes.");
      }),
      UiDriver::Click(IDC_CPAP_CANCEL),
  });
  EXPECT_EQ(result_, kActionCancel);

  // The rights are changed between the two dialogs, so the second one opens with the fields
  // enabled.
  tarn_SetSpoolerCallerAdmin(1);
  ASSERT_TRUE(tarn_SetFormWriteFault(Name(0).c_str()));
  RunDialog({
      Look([&](HWND dialog) {
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDC_CPAP_NAME)));
        EXPECT_EQ(why(dialog), u"");  // nothing to explain
      }),
      UiDriver::Click(IDC_CPAP_OK),  // slot 1's form is refused: reported, the dialog stays
      Look([&](HWND dialog) { EXPECT_TRUE(IsWindowVisible(dialog)); }),
      UiDriver::Click(IDC_CPAP_CANCEL),
  });
  // The failed OK did not end the dialog; the result comes from the Cancel that followed.
  EXPECT_EQ(result_, kActionCancel);
  const auto boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find(Name(0)), std::u16string::npos);
}

}  // namespace custom_papers_tests
