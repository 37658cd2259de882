// The job types' details dialogs opened as modal dialogs from a sheet page
// of the window model, over the real item store and a variant of the sample
// model, with the UI driver acting as the user.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/htmlhelp.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/job_type_dialogs.h"
#include "tarnui/push_buttons.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/testing/page_in_sheet.h"

namespace {

using namespace tarnui;
using tarnplat::UiDriver;

// The page class has to agree in three places: the PageProc instance that dispatches for it, the
// kMainEntry record and the sheet description in Prepare.
constexpr std::int32_t kMainClass = 30;
constexpr int kIddMainPage = 430;
constexpr int kIdcOpenSecure = 1401;
constexpr int kIdcOpenSample = 1402;
constexpr int kIdcOpenBox = 1403;
constexpr int kIdcOpenDelay = 1404;

// A dialog procedure has no parameter for the page class or kind, so both are template arguments
// and an instance can be passed as a plain function pointer, as Run does.
template <std::int32_t PageClass, std::int16_t Kind>
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  // Returning 0 tells the dialog manager that the message was not handled, so it takes the default
  // course.
  if (!pg_LookupDefaultHandler(message, wParam, lParam, Kind, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, PageClass, Kind, handler);
}

// The records link by pointer from target to action to row to kMainControls to kMainEntry. They
// live at namespace scope, so they stay valid as long as a sheet may read them.
const ModalDialogTarget kSecureTarget = {&kSecurePrintDialog, 0, 0};
const ModalDialogTarget kSampleTarget = {&kSamplePrintDialog, 0, 0};
const ModalDialogTarget kBoxTarget = {&kBoxPrintDialog, 0, 0};
const ModalDialogTarget kDelayTarget = {&kDelayPrintDialog, 0, 0};
const PushButtonAction kOpenSecure = {kActionModalDialog, &kSecureTarget};
const PushButtonAction kOpenSample = {kActionModalDialog, &kSampleTarget};
const PushButtonAction kOpenBox = {kActionModalDialog, &kBoxTarget};
const PushButtonAction kOpenDelay = {kActionModalDialog, &kDelayTarget};
const ControlRow kMainRows[] = {
    {kIdcOpenSecure, 0, nullptr, kKindPushButton, nullptr, &kOpenSecure, kNoControl, kNoControl, nullptr},
    {kIdcOpenSample, 0, nullptr, kKindPushButton, nullptr, &kOpenSample, kNoControl, kNoControl, nullptr},
    {kIdcOpenBox, 0, nullptr, kKindPushButton, nullptr, &kOpenBox, kNoControl, kNoControl, nullptr},
    {kIdcOpenDelay, 0, nullptr, kKindPushButton, nullptr, &kOpenDelay, kNoControl, kNoControl, nullptr},
};
// The 4 is the row count of kMainRows and is not derived from the array; adding or removing a row
// means changing it here too.
const PageControls kMainControls = {kMainRows, 4, kTabHelpContext, nullptr, nullptr, 0};
const WndInfo kMainEntry = {kMainClass, &kMainControls, nullptr};

// A text setting whose option records 1 and 2 are its length limits and 3
// its preset.
std::string TextSetting(const std::string& label, int id, int minimum, int maximum, const std::string& preset,
                        const std::string& firstName = "\"Shortest\"") {
  // The label serves three times: in the record names, as the setting's visible name and, through
  // that name, in expected messages such as "userid: (no text)". It must therefore be unique
  // within the model. "default 3" picks the third entry of the option list, the _def record. With
  // "pin", 0 and 4 the options are @o_pin_min = 0, @o_pin_max = 4 and @o_pin_def = empty text.
  return "record option @o_" + label + "_min\n  name " + firstName + "\n  value i16 " + std::to_string(minimum) +
         "\nend\nrecord option @o_" + label + "_max\n  name \"Longest\"\n  value i16 " + std::to_string(maximum) +
         "\nend\nrecord option @o_" + label + "_def\n  name \"Preset\"\n  value text \"" + preset +
         "\"\nend\nrecord setting @s_" + label + " id " + std::to_string(id) + "\n  name \"" + label +
         "\"\n  list-kind 6\n  default 3\n  option @o_" + label + "_min @o_" + label + "_max @o_" + label +
         "_def\nend\n";
}

// A byte setting with a range.
std::string RangeSetting(const std::string& label, int id, int low, int high, int preset) {
  // This has the same three-option layout as TextSetting, but with numbers stored as u8, so the
  // bounds and the preset must lie within 0 to 255. The hour becomes low 0, high 23 and preset 7.
  return "record option @o_" + label + "_lo\n  name \"Low\"\n  value u8 " + std::to_string(low) +
         "\nend\nrecord option @o_" + label + "_hi\n  name \"High\"\n  value u8 " + std::to_string(high) +
         "\nend\nrecord option @o_" + label + "_def\n  name \"Preset\"\n  value u8 " + std::to_string(preset) +
         "\nend\nrecord setting @s_" + label + " id " + std::to_string(id) + "\n  name \"" + label +
         "\"\n  list-kind 4\n  default 3\n  option @o_" + label + "_lo @o_" + label + "_hi @o_" + label +
         "_def\nend\n";
}

// The model's shortest PIN is `pinMinimum` characters.
std::string ModelSource(int pinMinimum) {
  // The sample's own identity, box and time settings make way for these.
  std::string source = tarn::testing::SampleModelSourceWithout({kFidJobUserId, kFidJobPin, kFidJobPassword,
                                                                kFidBoxNumber, kFidBoxPin, kFidBoxPassword,
                                                                kFidDocName, kFidPrintHour, kFidPrintMinute});
  // This must match the sample model character for character, including the constraint line,
  // because the whole span is located by a text search and then replaced.
  const std::string secure =
      "  name       \"Secure print\\rThe printer keeps the job until you give your user ID and PIN at its "
      "panel.\"\n  constraint @c_secure_grey @c_secure_account\n";
  const std::size_t named = source.find(secure);
  // An empty result reports that the sample no longer holds the expected text, instead of going on
  // with a model that was not adapted.
  if (named == std::string::npos) return {};
  // The secure job type carries a description after its name, and no
  // constraint keeps it from the sample's default settings.
  source.replace(named, secure.size(), "  name       res:2:620\n");
  const std::string anchor = "record setting @s_account id 1333";
  // The anchor is looked up only after the replacement above, which changes the length of the text
  // and would shift a position found earlier.
  const std::size_t at = source.find(anchor);
  if (at == std::string::npos) return {};
  // The new settings go in directly before the account setting. The first number pair gives
  // lengths in characters, not values: a box number may have up to 3 characters, so "301" can be
  // typed and has to be refused by a check other than the length. Only pinMinimum varies between
  // tests.
  source.insert(at, TextSetting("userid", kFidJobUserId, 1, 24, "guest") + TextSetting("pin", kFidJobPin, pinMinimum, 4, "") +
                        TextSetting("password", kFidJobPassword, 0, 12, "") +
                        TextSetting("boxnumber", kFidBoxNumber, 0, 3, "", "res:2:621") +
                        TextSetting("boxpin", kFidBoxPin, 0, 4, "") + TextSetting("boxpassword", kFidBoxPassword, 0, 20, "") +
                        TextSetting("docname", kFidDocName, 0, 24, "") + RangeSetting("hour", kFidPrintHour, 0, 23, 7) +
                        RangeSetting("minute", kFidPrintMinute, 0, 59, 30));
  return source;
}

// Fixture for tests that follow one pattern: Prepare opens the sheet, the setters write straight
// into the session's current settings, Run plays user steps against the page and its dialog, and
// the getters and the message box log are compared afterwards.
class JobTypeDialogs : public ::testing::Test {
 protected:
  // The sheet is not opened here, because its model depends on the PIN minimum that the test
  // passes to Prepare.
  void SetUp() override { ctl_InstallControlKit(); }
  // The sheet over the model variant. A PIN with a minimum length cannot be
  // typed digit by digit (the field checks every keystroke), so only the
  // tests of the required PIN ask for one.
  void Prepare(int pinMinimum = 0) {
    // Besides the test's own page, the sheet needs the entries of the four detail dialogs that the
    // page's buttons open.
    tarnui::sheet_testing::OpenModelSheet(driver_, ModelSource(pinMinimum), "JT.DDD", "JTFAM.DDD", {kUnitMm, 1, kMainClass},
                                          {&kMainEntry, &kSecurePrintEntry, &kSamplePrintEntry, &kDelayPrintEntry,
                                           &kBoxPrintEntry},
                                          &model_, &printer_, &sheet_, &session_);
    // A fatal assertion in a called function ends only that function, so it has to be tested for
    // here. Returning early leaves prepared_ false, and TearDown then does not close a sheet that
    // was not fully opened.
    if (HasFatalFailure()) return;
    prepared_ = true;
    // Tests start with all feature bits clear, whatever opening the sheet has put there; those
    // that need a bit set it themselves.
    sheet_.flags = ModelFeatureBits{};
  }
  void TearDown() override {
    // The window model is reset before the sheet, model and printer are closed, and the control
    // kit goes last, in the reverse of the order in which they were set up.
    tarnplat::ResetWindowModel();
    if (prepared_) {
      tarnui::sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    }
    ctl_UninstallControlKit();
  }

  // Secure and sample jobs are kept by the settings check only with a user
  // ID: the job type comes with one.
  void SetJobType(std::uint32_t type, const std::u16string& user = u"owner") {
    SetNumber(kFidJobType, type);
    SetText(kFidJobUserId, user);
  }
  void SetNumber(WORD id, std::int64_t value) {
    // The type comes from the model, so callers can pass a plain number whatever width the setting
    // is stored in. The assertion ends only this helper; the calling test carries on with a
    // recorded failure.
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id,
                                 sheet_testing::SettingType(session_, id), value),
              0)
        << id;
  }
  std::int64_t Number(WORD id) { return sheet_testing::SettingValue(session_, id); }
  void SetText(WORD id, const std::u16string& text) {
    const char16_t* value = text.c_str();
    // The size is in bytes and includes the terminator, so u"owner" gives (5 + 1) * 2 = 12. The
    // value argument is the address of the string pointer, not the string itself.
    ASSERT_EQ(fid_SetValue(id, session_->current.devmode, session_->current.printerData, tarndm::kTypeString,
                           static_cast<std::int32_t>((text.size() + 1) * 2), &value),
              0)
        << id;
  }
  std::u16string Text(WORD id) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder h;
    // A failed read or a wrong type yields a marker that no test expects, so it cannot be mistaken
    // for an empty setting.
    if (fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &h) != 0 ||
        type != tarndm::kTypeString)
      return u"<unreadable>";
    // The conversion to the return type copies the text while the holder is still alive.
    return static_cast<const WCHAR*>(h.Pointer());
  }
  std::u16string Plain(WORD id) {
    WCHAR* plain = nullptr;
    std::u16string out = u"?";
    // The decoded text arrives in a buffer that the caller releases with GlobalFree. If decoding
    // fails the result stays "?", which makes the comparison in the test fail.
    if (utl_CodeStoredString(tarncore::kCodeShow, Text(id).c_str(), &plain) == 1 && plain) out = plain;
    if (plain) GlobalFree(plain);
    return out;
  }

  // Opens the page in a property sheet, plays the steps (the first opens a
  // dialog) and closes the sheet with OK.
  void Run(std::vector<UiDriver::Step> steps) {
    // This is a non-fatal check, so the test goes on to its own expectations, and their output
    // helps to explain a failed run.
    EXPECT_EQ(tarnui::sheet_testing::RunPageInSheet(session_, kIddMainPage, PageProc<kMainClass, kPageKindSheet>,
                                                    u"Job", std::move(steps)),
              0u);
  }
  // Wraps a pure observation as a step that always succeeds. What it sees is passed out through
  // captured variables and checked after Run, so variables captured by reference must outlive the
  // Run call.
  static UiDriver::Step Look(std::function<void(HWND)> look) {
    return UiDriver::Do("look", [look](HWND dialog) {
      look(dialog);
      return true;
    });
  }
  static std::u16string TextOf(HWND dialog, int id) {
    // The count given to GetDlgItemTextW includes the terminator, so at most 126 characters come
    // back and longer text is cut off.
    WCHAR text[128] = {};
    GetDlgItemTextW(dialog, id, text, 127);
    return text;
  }
  std::string Dump() const {
    std::string out;
    for (const auto& box : tarnplat::MessageBoxLog()) out += tarn_ToUtf8(box.text) + " | ";
    return out;
  }
  // Returns a copy of all the texts logged so far. The log carries over from one Run to the next,
  // so a test with several runs either counts on cumulative sizes or resets the log in between.
  std::vector<std::u16string> Boxes() const {
    std::vector<std::u16string> out;
    for (const auto& box : tarnplat::MessageBoxLog()) out.push_back(box.text);
    return out;
  }

  // The declaration order matters: driver_ is constructed from root_, so root_ must come first,
  // and it is then destroyed after the driver.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  // Prepare has these filled in by OpenModelSheet, and TearDown gives them back through
  // CloseModelSheet; the tests only borrow them.
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  bool prepared_ = false;
};

// With several carriage returns the last one divides: "a\rb\rc" gives the name "a\rb" and the
// description "c". Without one, the whole entry is the name and the description is empty, not
// null.
TEST(JobTypeTexts, EntryTextsSplitAtTheirLastCarriageReturn) {
  struct Case {
    const char16_t* entry;
    const char16_t* name;
    const char16_t* description;
  } const cases[] = {
      {u"Secure print\rKept until released", u"Secure print", u"Kept until released"},
      {u"a\rb\rc", u"a\rb", u"c"},
      {u"Normal print", u"Normal print", u""},
      {u"", u"", u""},
  };
  for (const Case& c : cases) {
    WCHAR* name = nullptr;
    WCHAR* description = nullptr;
    // These checks are fatal because the pointers are turned into strings below, which needs valid
    // buffers. Both results belong to the caller and are freed with GlobalFree.
    ASSERT_EQ(jtd_CopyEntryName(c.entry, &name), 1);
    ASSERT_EQ(jtd_CopyEntryDescription(c.entry, &description), 1);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(std::u16string(description), c.description);
    GlobalFree(name);
    GlobalFree(description);
  }
  WCHAR* out = nullptr;
  EXPECT_EQ(jtd_CopyEntryName(nullptr, &out), 0);
  EXPECT_EQ(jtd_DialogForJobType(kJobTypeSecure), &kSecurePrintDialog);
  EXPECT_EQ(jtd_DialogForJobType(kJobTypeSample), &kSamplePrintDialog);
  EXPECT_EQ(jtd_DialogForJobType(kJobTypeBox), &kBoxPrintDialog);
  EXPECT_EQ(jtd_DialogForJobType(kJobTypeDelay), &kDelayPrintDialog);
  // A null result means that the job type has no details dialog; the value 5 gets the same answer
  // as normal printing.
  EXPECT_EQ(jtd_DialogForJobType(kJobTypeNormal), nullptr);
  EXPECT_EQ(jtd_DialogForJobType(5), nullptr);
}

TEST_F(JobTypeDialogs, SecureDetailsAreTakenAtOkWithTheDescriptionShown) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  SetJobType(kJobTypeSecure);
  std::u16string description;
  Run({UiDriver::Click(kIdcOpenSecure), Look([&](HWND dialog) { description = TextOf(dialog, kIdcJobDescription); }),
       UiDriver::TypeInto(kIdcJobUserId, u"alice"), UiDriver::TypeInto(kIdcJobPassword, u"1234"),
       UiDriver::TypeInto(kIdcJobDocName, u"report"), UiDriver::Click(kIdOk)});
  EXPECT_EQ(description, u"The printer keeps the job until its password is entered at the printer.");
  EXPECT_EQ(Text(kFidJobUserId), u"alice");
  // With the sheet flags clear, the password field edits the PIN setting and not the password
  // setting.
  EXPECT_EQ(Text(kFidJobPin), u"1234");
  EXPECT_EQ(Text(kFidDocName), u"report");
  EXPECT_EQ(Number(kFidJobType), kJobTypeSecure);
  EXPECT_TRUE(Boxes().empty()) << Dump();
}

// The flags decide both the length limits and which setting lies behind the password field.
// Without flags the user ID stops at 8 characters although the model allows 24. Long names raise
// it and the document name to 24. Long passwords switch the field from the PIN, with 4 characters,
// to the password setting, with 12, and leave the names at 8 and 12.
TEST_F(JobTypeDialogs, FormatsFollowTheSheetFlags) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  struct Case {
    DWORD flags;
    LRESULT userLimit, passwordLimit, docNameLimit;
    bool scrambled;
  } const cases[] = {
      {0, 8, 4, 12, false},
      {kSheetFlagLongNames, 24, 4, 24, false},
      {kSheetFlagLongPasswords, 8, 12, 12, true},
  };
  SetJobType(kJobTypeSecure);
  for (const Case& c : cases) {
    sheet_.flags.words[0] = c.flags;
    LRESULT user = 0, password = 0, docName = 0;
    Run({UiDriver::Click(kIdcOpenSecure), Look([&](HWND dialog) {
           user = SendDlgItemMessageW(dialog, kIdcJobUserId, EM_GETLIMITTEXT, 0, 0);
           password = SendDlgItemMessageW(dialog, kIdcJobPassword, EM_GETLIMITTEXT, 0, 0);
           docName = SendDlgItemMessageW(dialog, kIdcJobDocName, EM_GETLIMITTEXT, 0, 0);
         }),
         UiDriver::TypeInto(kIdcJobUserId, u"bob"), UiDriver::TypeInto(kIdcJobPassword, u"5678"),
         UiDriver::Click(kIdOk)});
    EXPECT_EQ(user, c.userLimit) << c.flags;
    EXPECT_EQ(password, c.passwordLimit) << c.flags;
    EXPECT_EQ(docName, c.docNameLimit) << c.flags;
    if (c.scrambled) {
      // The long password is stored in coded form, so the raw text must differ from what was typed
      // and only decoding it gives "5678" back.
      EXPECT_NE(Text(kFidJobPassword), u"5678");
      EXPECT_EQ(Plain(kFidJobPassword), u"5678");
    } else {
      EXPECT_EQ(Text(kFidJobPin), u"5678");
    }
  }
}

// The three message boxes follow the steps: OK without a user ID, OK with "carol" but no PIN, then
// Cancel with the PIN still missing, which also sets the job type back to normal.
TEST_F(JobTypeDialogs, RequiredFieldsKeepTheDialogOpen) {
  ASSERT_NO_FATAL_FAILURE(Prepare(4));
  SetJobType(kJobTypeSecure);
  // This starts as false so that the test also fails if the first look never runs; the second look
  // can only keep it true, not make it true.
  bool open = false;
  Run({UiDriver::Click(kIdcOpenSecure), UiDriver::TypeInto(kIdcJobUserId, u""), UiDriver::Click(kIdOk),
       Look([&](HWND dialog) { open = GetDlgItem(dialog, kIdcJobUserId) != nullptr; }),
       // The PIN is required too (its model minimum is 4): still no OK, and
       // cancelling turns the job back to normal printing.
       UiDriver::TypeInto(kIdcJobUserId, u"carol"), UiDriver::Click(kIdOk),
       Look([&](HWND dialog) { open = open && GetDlgItem(dialog, kIdcJobPassword) != nullptr; }),
       UiDriver::Click(kIdCancel)});
  EXPECT_TRUE(open);
  ASSERT_EQ(Boxes().size(), 3u) << Dump();
  EXPECT_EQ(Boxes()[0], u"Job type cannot be set to Secure print with these settings:\nuserid: (no text)\n");
  EXPECT_EQ(Boxes()[1], u"Job type cannot be set to Secure print with these settings:\npin: (no text)\n");
  EXPECT_EQ(Boxes()[2],
            u"The details that Secure print needs were not entered, so this setting was changed back:\n"
            u"Job type: Normal print\n");
  EXPECT_EQ(Number(kFidJobType), kJobTypeNormal);
}

TEST_F(JobTypeDialogs, CancelWithoutTheRequiredFieldsFallsBackToNormalPrinting) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  // The job type is chosen on the page (after the sheet's first check) and
  // the details are left empty.
  auto choose = [this](std::uint32_t type, const std::u16string& user) {
    // The type and user ID are captured by value because the step runs later, inside the sheet.
    // The setters' assertions end only the setters, so a failure is turned into a failed step
    // here.
    return UiDriver::Do("choose the job type", [this, type, user](HWND) {
      SetJobType(type, user);
      return !HasFailure();
    });
  };
  Run({choose(kJobTypeSample, u""), UiDriver::Click(kIdcOpenSample), UiDriver::Click(kIdCancel)});
  EXPECT_EQ(Number(kFidJobType), kJobTypeNormal);
  ASSERT_EQ(Boxes().size(), 1u) << Dump();
  // The message names the job type the user chose, not the one it falls
  // back to.
  const std::u16string head = u"The details that ";
  const std::u16string tail = u" needs were not entered, so this setting was changed back:\nJob type: Normal print\n";
  const std::u16string box = Boxes()[0];
  // The unsigned subtractions below would wrap around if the box were shorter than its fixed
  // parts, so this check must be fatal and come first.
  ASSERT_GT(box.size(), head.size() + tail.size()) << Dump();
  EXPECT_EQ(box.substr(0, head.size()), head);
  EXPECT_EQ(box.substr(box.size() - tail.size()), tail);
  const std::u16string chosen = box.substr(head.size(), box.size() - head.size() - tail.size());
  EXPECT_NE(chosen, u"Normal print");
  // Filled in, a cancel changes nothing.
  Run({choose(kJobTypeSample, u"dave"), UiDriver::Click(kIdcOpenSample), UiDriver::Click(kIdCancel)});
  EXPECT_EQ(Number(kFidJobType), kJobTypeSample);
  // Where nothing is required, nothing falls back.
  sheet_.flags.words[1] = 1u << 14;  // feature bit 46
  Run({choose(kJobTypeSample, u""), UiDriver::Click(kIdcOpenSample), UiDriver::Click(kIdCancel)});
  EXPECT_EQ(Number(kFidJobType), kJobTypeSample);
  // The log is not reset between these runs, so a count still at 1 shows that the last two cancels
  // raised no message.
  EXPECT_EQ(Boxes().size(), 1u) << Dump();
  // A box job without a box number falls back too.
  sheet_.flags.words[1] = 0;
  Run({choose(kJobTypeBox, u""), UiDriver::Do("no box number", [this](HWND) {
         SetText(kFidBoxNumber, u"");
         return true;
       }),
       UiDriver::Click(kIdcOpenBox), UiDriver::Click(kIdCancel)});
  EXPECT_EQ(Number(kFidJobType), kJobTypeNormal);
  EXPECT_EQ(Boxes().size(), 2u) << Dump();
}

// Feature bit 46 is needed here, because with required fields OK would refuse the empty user ID
// and nothing would be stored.
TEST_F(JobTypeDialogs, EmptyingTheUserIdClearsThePassword) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  sheet_.flags.words[1] = 1u << 14;  // nothing required
  SetJobType(kJobTypeSecure);
  SetText(kFidJobUserId, u"erin");
  SetText(kFidJobPin, u"1111");
  Run({UiDriver::Click(kIdcOpenSecure), UiDriver::TypeInto(kIdcJobUserId, u""), UiDriver::Click(kIdOk)});
  EXPECT_EQ(Text(kFidJobUserId), u"");
  EXPECT_EQ(Text(kFidJobPin), u"");
}

TEST_F(JobTypeDialogs, DefaultsResetTheIdentity) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  SetJobType(kJobTypeSecure, u"frank");
  SetText(kFidDocName, u"kept");
  std::u16string shown;
  // The field is read between Defaults and OK, which shows that the button already refreshes the
  // open dialog, before OK stores the values.
  Run({UiDriver::Click(kIdcOpenSecure), UiDriver::TypeInto(kIdcJobPassword, u"2222"), UiDriver::Click(kIdDefaults),
       Look([&](HWND dialog) { shown = TextOf(dialog, kIdcJobUserId); }), UiDriver::Click(kIdOk)});
  // The user ID has a model default; a setting without one (the PIN) is
  // left as it is, as the page's own restore leaves it.
  EXPECT_EQ(shown, u"guest");
  EXPECT_EQ(Text(kFidJobUserId), u"guest");
  EXPECT_EQ(Text(kFidJobPin), u"2222");
  EXPECT_EQ(Text(kFidDocName), u"kept");
}

// The range includes both ends: 1 and 300 are accepted, while 0 and 301, just outside it, are
// refused like a negative number and a letter. All of the inputs fit the three-character limit, so
// each reaches the check whole.
TEST_F(JobTypeDialogs, BoxNumbersOutsideTheModelsRangeAreRefused) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  SetJobType(kJobTypeBox);
  SetText(kFidDocName, u"box job");
  struct Case {
    const char16_t* typed;
    bool accepted;
  } const cases[] = {{u"0", false}, {u"301", false}, {u"-1", false}, {u"x", false}, {u"300", true}, {u"1", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(tarn_ToUtf8(c.typed));
    // The log is cleared and recording started again for each case, so that Boxes()[0] is this
    // case's first message and not one left by an earlier case.
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    // A known valid number that is never typed below, so finding the typed value or "12"
    // afterwards proves that the dialog wrote it.
    SetText(kFidBoxNumber, u"7");
    bool open = false;
    std::vector<UiDriver::Step> steps = {UiDriver::Click(kIdcOpenBox), UiDriver::TypeInto(kIdcJobBoxNumber, c.typed),
                                         UiDriver::Click(kIdOk)};
    if (!c.accepted) {
      // Refused: the dialog stays; a number in range then goes through.
      steps.push_back(Look([&](HWND dialog) { open = GetDlgItem(dialog, kIdcJobBoxNumber) != nullptr; }));
      // The sheet can only be closed after the dialog, so a refused case ends with a valid number
      // and a second OK.
      steps.push_back(UiDriver::TypeInto(kIdcJobBoxNumber, u"12"));
      steps.push_back(UiDriver::Click(kIdOk));
    }
    Run(steps);
    if (c.accepted) {
      EXPECT_EQ(Text(kFidBoxNumber), c.typed);
      EXPECT_TRUE(Boxes().empty()) << Dump();
    } else {
      EXPECT_TRUE(open);
      EXPECT_EQ(Text(kFidBoxNumber), u"12");
      ASSERT_FALSE(Boxes().empty());
      EXPECT_EQ(Boxes()[0], u"boxnumber must be a number from 1 to 300.");
    }
  }
  // The box number is required: an empty one passes the range check but
  // not the field, unless the sheet requires nothing.
  tarnplat::ResetMessageBoxes();
  tarnplat::StartRecordingMessageBoxes();
  Run({UiDriver::Click(kIdcOpenBox), UiDriver::TypeInto(kIdcJobBoxNumber, u""), UiDriver::Click(kIdOk),
       UiDriver::TypeInto(kIdcJobBoxNumber, u"9"), UiDriver::Click(kIdOk)});
  EXPECT_EQ(Text(kFidBoxNumber), u"9");
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes()[0], u"Enter the box number in digits.");
  sheet_.flags.words[1] = 1u << 14;  // feature bit 46
  tarnplat::ResetMessageBoxes();
  tarnplat::StartRecordingMessageBoxes();
  Run({UiDriver::Click(kIdcOpenBox), UiDriver::TypeInto(kIdcJobBoxNumber, u""), UiDriver::Click(kIdOk)});
  EXPECT_EQ(Text(kFidBoxNumber), u"");
  EXPECT_TRUE(Boxes().empty()) << Dump();
}

// The user ID and box number are filled in beforehand, leaving the document name as the one
// missing detail; the single message box therefore belongs to it.
TEST_F(JobTypeDialogs, ABoxJobNeedsADocumentName) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  SetJobType(kJobTypeBox);
  SetText(kFidBoxNumber, u"5");
  SetText(kFidDocName, u"");
  bool open = false;
  Run({UiDriver::Click(kIdcOpenBox), UiDriver::Click(kIdOk),
       Look([&](HWND dialog) { open = GetDlgItem(dialog, kIdcJobDocName) != nullptr; }),
       UiDriver::TypeInto(kIdcJobDocName, u"scan"), UiDriver::Click(kIdOk)});
  EXPECT_TRUE(open);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], u"Enter a document name for the box.");
  EXPECT_EQ(Text(kFidDocName), u"scan");
}

// From 00 a step down gives 59, a step up returns to 00, and the last step down leaves 59 for OK
// to store. The hour stays 7, so wrapping the minutes does not carry into the hours.
TEST_F(JobTypeDialogs, TimesShowTwoDigitsAndTheSpinWraps) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  SetJobType(kJobTypeDelay);
  SetNumber(kFidPrintHour, 7);
  SetNumber(kFidPrintMinute, 0);
  std::u16string hour, minute, wrapped, back;
  Run({UiDriver::Click(kIdcOpenDelay), Look([&](HWND dialog) {
         hour = TextOf(dialog, kIdcJobHours);
         minute = TextOf(dialog, kIdcJobMinutes);
       }),
       UiDriver::Spin(kIdcJobMinutesSpin, false), Look([&](HWND dialog) { wrapped = TextOf(dialog, kIdcJobMinutes); }),
       UiDriver::Spin(kIdcJobMinutesSpin, true), Look([&](HWND dialog) { back = TextOf(dialog, kIdcJobMinutes); }),
       UiDriver::Spin(kIdcJobMinutesSpin, false), UiDriver::Click(kIdOk)});
  EXPECT_EQ(hour, u"07");
  EXPECT_EQ(minute, u"00");
  EXPECT_EQ(wrapped, u"59");
  EXPECT_EQ(back, u"00");
  EXPECT_EQ(Number(kFidPrintMinute), 59);
  EXPECT_EQ(Number(kFidPrintHour), 7);
}

TEST_F(JobTypeDialogs, HelpFollowsEachDialogsMap) {
  ASSERT_NO_FATAL_FAILURE(Prepare());
  const std::u16string help = u"C:\\drv\\tq820.chm";
  // The extra character copies the terminator along with the path.
  std::char_traits<char16_t>::copy(sheet_.helpPath, help.c_str(), help.size() + 1);
  struct Case {
    std::uint32_t jobType;
    int opener;
    int control;
    DWORD_PTR helpId;
  } const cases[] = {
      {kJobTypeSecure, kIdcOpenSecure, kIdcJobPassword, 90020}, {kJobTypeSecure, kIdcOpenSecure, kIdDefaults, 1190},
      {kJobTypeSample, kIdcOpenSample, kIdcJobUserId, 90010},   {kJobTypeBox, kIdcOpenBox, kIdcJobBoxNumber, 90120},
      {kJobTypeBox, kIdcOpenBox, kIdcJobBoxPassword, 90110},    {kJobTypeDelay, kIdcOpenDelay, kIdcJobMinutes, 90140},
      {kJobTypeDelay, kIdcOpenDelay, kIdcJobHoursSpin, 90130},  {kJobTypeDelay, kIdcOpenDelay, kIdDefaults, 1540},
  };
  for (const Case& c : cases) {
    // The details that the job types require are filled in, so that the closing Cancel finds
    // nothing missing and does not fall back to normal printing.
    SetJobType(c.jobType);
    SetText(kFidBoxNumber, u"3");
    SetText(kFidDocName, u"doc");
    tarnplat::ResetHelpCalls();
    const int control = c.control;
    Run({UiDriver::Click(c.opener), UiDriver::Do("F1", [control](HWND dialog) {
           HELPINFO info{};
           info.cbSize = sizeof info;
           info.iContextType = HELPINFO_WINDOW;
           info.iCtrlId = control;
           // If the dialog lacks the control this handle is null and the step fails, so a wrong ID
           // in the table is not taken for a help problem.
           info.hItemHandle = GetDlgItem(dialog, control);
           SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
           return info.hItemHandle != nullptr;
         }),
         UiDriver::Click(kIdCancel)});
    const auto calls = tarnplat::HelpCalls();
    // Exactly one call is expected, so both a missing and a repeated help request fail; the check
    // is fatal because the first entry is read next.
    ASSERT_EQ(calls.size(), 1u) << control;
    EXPECT_EQ(calls[0].data, c.helpId) << control;
  }
}

}  // namespace
