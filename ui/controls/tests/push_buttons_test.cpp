// Push buttons on a sheet page of the window model, with the real item store
// over the sample model and the UI driver acting as the user: file choosers,
// nested dialogs and sheets, restoring the defaults, opening a document,
// and the path macros of file choosers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "res/push_buttons_test_ids.h"
#include "sheet_test_page.h"
#include "tarncore/fid.h"
#include "tarncst/cst_messages.h"
#include "tarncst/cst_rules.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/commdlg.h"
#include "tarnplat/htmlhelp.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/shellapi.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/wingdi_types.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/item_store.h"
#include "tarnui/push_buttons.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/testing/page_in_sheet.h"

namespace {

using namespace tarnui;
using tarnplat::UiDriver;

constexpr std::int32_t kMainClass = 30;
constexpr std::int32_t kNestedClass = 33;
constexpr std::int32_t kDialogClass = 34;

constexpr WORD kFidDuplex = 16;
constexpr WORD kFidResolution = 14;
constexpr WORD kFidStaple = 0x0140;
constexpr std::int64_t kRes600 = 0x02580258, kRes1200 = 0x04B004B0;
constexpr WORD kFidOrientation = 7;
constexpr std::int64_t kSimplex = 1, kLongEdge = 2;
constexpr std::int64_t kPortrait = 1, kLandscape = 2;

// The picture's settings: its folder and name, its file name, and a full path.
constexpr WORD kFidPictureFolder = 1829;
constexpr WORD kFidPictureName = 338;
constexpr WORD kFidPicturePath = 1832;

// Strings of the resource file the tests name.
constexpr std::int32_t kIdsNameChars = 9380;
constexpr std::int32_t kIdsPictureTitle = 9381;
constexpr std::int32_t kIdsPictureFilter = 9382;
constexpr std::int32_t kIdsPicturePattern = 9383;
constexpr std::int32_t kIdsPictureExtension = 9384;
constexpr std::int32_t kIdsManual = 9385;
constexpr std::int32_t kIdsPictureSheet = 9386;
// Character classes: digits, letters, blank/hyphen/full stop/underscore.
const UINT kNameClasses[] = {9219, 9220, 9221, 0};
const CharRule kNameRule = {kNameClasses, nullptr, nullptr, nullptr, kIdsNameChars};

constexpr std::int32_t kMaxName = 8;
constexpr std::int32_t kMaxFolder = 127;
constexpr std::int32_t kMaxPath = 128;

const FileDialogTarget kPictureTarget = {
    kIdsPictureFilter, kIdsPicturePattern, 1, kMaxName, kMaxFolder, kMaxPath,
    static_cast<std::int32_t>(kIdsFileNameLength), kNoWarning, 0, kNoControl, 0, kIdsPictureTitle,
    kFileDialogDefaultFlags, kIdsPictureExtension, nullptr, kFidPictureFolder, kFidPictureName, kFidPicturePath,
    static_cast<std::uint8_t>(kFileCutExtension | kFileCheckFileNameLength | kFileCheckDirectoryLength |
                              kFileCheckFileNameChars),
    nullptr, &kNameRule};

template <std::int32_t PageClass, std::int16_t Kind>
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, Kind, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, PageClass, Kind, handler);
}

// The nested dialog and the nested sheet's page show one check box for the
// resolution.
const ControlItem kResolutionItems[] = {{kFidResolution, 3}};
const ControlRow kResolutionRows[] = {
    {IDC_TEST_COLLATE, 1, kResolutionItems, kKindCheckBox, nullptr, nullptr, kNoControl, kNoControl, nullptr}};
const PageControls kNestedControls = {kResolutionRows, 1, kTabHelpContext, nullptr, nullptr, 0};
const PageControls kDialogControls = {kResolutionRows, 1, kTabHelpContext, nullptr, nullptr, 0};
const PageTemplate kDialogPage = {IDD_FRAMEWORK_TEST_DIALOG, PageProc<kDialogClass, kPageKindModal>, kDialogClass,
                                  kNoControl, 0, nullptr, 0};
const PageTemplate kNestedPage = {IDD_FRAMEWORK_TEST_PAGE, PageProc<kNestedClass, kPageKindNested>, kNestedClass,
                                  kNoControl, 0, nullptr, 0};

// A guide page: a sheet with one is a wizard.
constexpr std::int32_t kGuideClass = kPageClassFirstGuide;
const PageTemplate kGuidePage = {IDD_FRAMEWORK_TEST_PAGE, PageProc<kGuideClass, kPageKindNested>, kGuideClass,
                                 kNoControl, 0, nullptr, 0};
const NestedSheetTarget kGuideTarget = {&kGuidePage, 1, kNoControl, 0, 0, kIdsPictureSheet, 0};

// The framework's test dialog with its number field bound to the gutter
// (the model's range).
constexpr WORD kFidGutter = 268;
constexpr std::int32_t kGutterDialogClass = 35;
const ControlItem kGutterItems[] = {{kFidGutter, 3}};
// Checked when the dialog is confirmed, not when the field is left.
const EditFormat kGutterFormat = {static_cast<std::uint16_t>(kEditNumber | kEditRejectSign), 3, nullptr, nullptr,
                                  kCheckAtValidate | kCheckAtKillActive, nullptr};
const EditFormat* const kGutterExtra[] = {&kGutterFormat};
const ControlRow kGutterRows[] = {
    {IDC_TEST_COPIES, 1, kGutterItems, kKindEdit, nullptr, kGutterExtra, kNoControl, kNoControl, nullptr}};
const PageControls kGutterControls = {kGutterRows, 1, kTabHelpContext, nullptr, nullptr, 0};
const PageTemplate kGutterPage = {IDD_FRAMEWORK_TEST_DIALOG, PageProc<kGutterDialogClass, kPageKindModal>, kGutterDialogClass,
                                  kNoControl, 0, nullptr, 0};
const ModalDialogTarget kGutterTarget = {&kGutterPage, 0, 0};

const ModalDialogTarget kDialogTarget = {&kDialogPage, 0, 0};
// The stamp dialog's pre-check: the engine counts the printer's stored
// stamps (the pseudo setting of the stamp count).
constexpr std::uint16_t kFidStampCount = 0x9001;
constexpr int kStampRoom = 32;
const ModalDialogTarget kCheckedDialogTarget = {&kDialogPage, kPreCheckBeforeOpening, kFidStampCount};
int g_storedStamps = 0;
int CountStamps(HANDLE, int* count, DddContext*) {
  *count = g_storedStamps;
  return 1;
}
const NestedSheetTarget kSheetTarget = {&kNestedPage, 1, kNoControl, 0, 0, kIdsPictureSheet, 0};
const DocumentTarget kManual = {kIdsManual};
const DocumentTarget kModelManual = {kModelDocument};
const PushButtonAction kOpenModelManual = {kActionOpenDocument, &kModelManual};
const PushButtonAction kOpenGuide = {kActionNestedSheet, &kGuideTarget};
const PushButtonAction kOpenGutter = {kActionModalDialog, &kGutterTarget};
const PushButtonAction kOpenChecked = {kActionModalDialog, &kCheckedDialogTarget};

const PushButtonAction kChoose = {kActionOpenFile, &kPictureTarget};
const PushButtonAction kOpenDialog = {kActionModalDialog, &kDialogTarget};
const PushButtonAction kOpenSheet = {kActionNestedSheet, &kSheetTarget};
const PushButtonAction kOpenManual = {kActionOpenDocument, &kManual};

const ControlItem kDuplexItems[] = {{kFidDuplex, 3}};
const ControlRow kMainRows[] = {
    {IDC_PB_PAPER, 1, kDuplexItems, kKindStatic, nullptr, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_PB_CHOOSE, 0, nullptr, kKindPushButton, nullptr, &kChoose, kNoControl, kNoControl, nullptr},
    {IDC_PB_DIALOG, 0, nullptr, kKindPushButton, nullptr, &kOpenDialog, kNoControl, kNoControl, nullptr},
    {IDC_PB_SHEET, 0, nullptr, kKindPushButton, nullptr, &kOpenSheet, kNoControl, kNoControl, nullptr},
    {IDC_PB_MANUAL, 0, nullptr, kKindPushButton, nullptr, &kOpenManual, kNoControl, kNoControl, nullptr},
    {IDC_PB_MODEL_DOC, 0, nullptr, kKindPushButton, nullptr, &kOpenModelManual, kNoControl, kNoControl, nullptr},
    {IDC_PB_GUIDE, 0, nullptr, kKindPushButton, nullptr, &kOpenGuide, kNoControl, kNoControl, nullptr},
    {IDC_PB_GUTTER_DIALOG, 0, nullptr, kKindPushButton, nullptr, &kOpenGutter, kNoControl, kNoControl, nullptr},
    {IDC_PB_CHECKED_DIALOG, 0, nullptr, kKindPushButton, nullptr, &kOpenChecked, kNoControl, kNoControl, nullptr},
};
const PageControls kMainControls = {kMainRows, sizeof kMainRows / sizeof kMainRows[0], kTabHelpContext, nullptr,
                                    nullptr, 0};
const WndInfo kMainEntry = {kMainClass, &kMainControls, nullptr};
const WndInfo kNestedEntry = {kNestedClass, &kNestedControls, nullptr};
const WndInfo kDialogEntry = {kDialogClass, &kDialogControls, nullptr};
const WndInfo kGuideEntry = {kGuideClass, &kNestedControls, nullptr};
const WndInfo kGutterEntry = {kGutterDialogClass, &kGutterControls, nullptr};

// One-sided printing needs portrait pages in this variant of the sample
// model: choosing it turns the pages back to portrait.
const char kSimplexPortrait[] = R"(
record constraint @c_simplex_portrait
  trigger 16 eq i16 1
  flags   1
  text    "One-sided printing needs portrait pages."
  when    7 ne i16 1 join end
  target  7 eq i16 1
end
)";

// The conflict pass also needs every setting to have an option list kind:
// the sample model's two free texts get one.
std::string ModelSource(bool simplexPortrait) {
  std::string source = tarn::testing::SampleModelSourceWith(tarn::testing::RangedGutterSettingSource());
  if (!simplexPortrait) return source;
  for (const char* name : {"Stamp name", "Form folder"}) {
    const std::string line = std::string("  name      \"") + name + "\"\n";
    const std::size_t named = source.find(line);
    if (named == std::string::npos) return {};
    source.insert(named + line.size(), "  list-kind 3\n");
  }
  const std::string simplex = "record option @o_simplex\n  name  \"Off\"\n  value i16 1\n";
  const std::size_t at = source.find(simplex);
  if (at == std::string::npos) return {};
  source.insert(at + simplex.size(), "  constraint @c_simplex_portrait\n");
  return source + kSimplexPortrait;
}

std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The bytes of one settings copy.
struct Snapshot {
  std::vector<BYTE> devmode;
  std::vector<BYTE> printerData;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const SettingsCopy& copy) {
  const auto* dm = static_cast<const DEVMODEW*>(copy.devmode);
  const auto* bytes = static_cast<const BYTE*>(copy.devmode);
  const auto* data = static_cast<const BYTE*>(copy.printerData);
  Snapshot s;
  s.devmode.assign(bytes, bytes + dm->dmSize + dm->dmDriverExtra);
  s.printerData.assign(data, data + tarndm::kPrinterDataSize);
  return s;
}

class PushButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_InstallControlKit();
    tarnplat::ResetFileDialogs();
    tarnplat::ResetShellCalls();
  }

  void TearDown() override {
    tarnplat::ResetWindowModel();
    tarnplat::ResetFileDialogs();
    tarnplat::ResetShellCalls();
    if (prepared_) {
      tarnui::sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    }
    ctl_UninstallControlKit();
  }

  void Prepare(bool envelopeDefault = false) {
    tarnui::sheet_testing::OpenModelSheet(driver_, ModelSource(envelopeDefault), "PB.DDD", "PBFAM.DDD",
                                    {kUnitMm, 1, kMainClass},
                                    {&kMainEntry, &kNestedEntry, &kDialogEntry, &kGuideEntry, &kGutterEntry}, &model_,
                                    &printer_, &sheet_, &session_);
    if (HasFatalFailure()) return;
    // No stapling: the sample printer has no finisher.
    Set(kFidStaple, 0);
    prepared_ = true;
  }

  WORD TypeOf(WORD id) { return tarnui::sheet_testing::SettingType(session_, id); }
  void Set(WORD id, std::int64_t value) {
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id, TypeOf(id), value), 0)
        << id;
  }
  std::int64_t Get(WORD id) { return tarnui::sheet_testing::SettingValue(session_, id); }
  std::u16string Text(WORD id) {
    WORD type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder h;
    if (fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &h) != 0 ||
        type != tarndm::kTypeString)
      return u"<unreadable>";
    return static_cast<const WCHAR*>(h.Pointer());
  }
  std::u16string Resource(UINT id) {
    WCHAR buffer[512] = {};
    const int n = LoadStringW(pg_GetResourceModule(), id, buffer, 512);
    return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  }

  // Runs the page in a property sheet with the user's steps; OK ends it.
  void Run(std::vector<UiDriver::Step> steps) {
    EXPECT_EQ(tarnui::sheet_testing::RunPageInSheet(session_, IDD_PB_PAGE, PageProc<kMainClass, kPageKindSheet>,
                                                    u"Buttons", std::move(steps)),
              0u);
  }

  UiDriver::Step Snap(Snapshot* out) {
    return UiDriver::Do("snapshot", [this, out](HWND) {
      *out = Take(session_->current);
      return true;
    });
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  tarn::testing::MessageBoxRecorder boxes_;
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
  bool prepared_ = false;
};

// --- path macros -------------------------------------------------------------------------------

struct MacroCase {
  const char16_t* text;
  bool expands;
  const char16_t* result;
};

TEST_F(PushButtons, PathMacrosExpandToTheWindowsSystemFolder) {
  const std::u16string longPrefix(250, u'a');
  const MacroCase cases[] = {
      {u"%SYSTEM%", true, u"C:\\Windows\\System32"},
      {u"%ICM%", true, u"C:\\Windows\\System32\\Spool\\Drivers\\Color"},
      {u"%DRIVER%", true, u"C:\\Windows\\System32\\Spool\\Drivers\\x64\\3"},
      // Text before the macro stays and text after its closing sign
      // follows the folder; only the first macro is expanded.
      {u"X:%ICM%\\profile.icc", true, u"X:C:\\Windows\\System32\\Spool\\Drivers\\Color\\profile.icc"},
      {u"%ICM%\\x.icm", true, u"C:\\Windows\\System32\\Spool\\Drivers\\Color\\x.icm"},
      {u"%DRIVER%\\sub\\a.dll", true, u"C:\\Windows\\System32\\Spool\\Drivers\\x64\\3\\sub\\a.dll"},
      {u"%SYSTEM%%ICM%", true, u"C:\\Windows\\System32%ICM%"},
      {u"C:\\Profiles", true, u"C:\\Profiles"},
      {u"", true, u""},
      {u"%%", false, nullptr},
      {u"%icm%", false, nullptr},
      {u"%TEMP%", false, nullptr},
      {u"%SYSTEM", false, nullptr},
      {u"C:\\50%", false, nullptr},
  };
  for (const MacroCase& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    WCHAR* out = reinterpret_cast<WCHAR*>(1);
    ASSERT_EQ(ctl_ExpandPathMacro(c.text, &out), c.expands ? 1 : 0);
    if (!c.expands) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out), c.result);
    GlobalFree(out);
  }
  // A result past 260 characters fails; one of exactly 260 does not.
  const std::u16string system = u"C:\\Windows\\System32";
  WCHAR* out = nullptr;
  const std::u16string fits = std::u16string(260 - system.size(), u'a') + u"%SYSTEM%";
  ASSERT_EQ(ctl_ExpandPathMacro(fits.c_str(), &out), 1);
  EXPECT_EQ(std::u16string(out).size(), 260u);
  GlobalFree(out);
  const std::u16string tooLong = longPrefix + u"%SYSTEM%";
  EXPECT_EQ(ctl_ExpandPathMacro(tooLong.c_str(), &out), 0);
  EXPECT_EQ(ctl_ExpandPathMacro(nullptr, &out), 0);
}

// --- file dialogs -------------------------------------------------------------------------------------

// A path that does not fit, a name with a character the rule refuses and a
// name past eight characters are each refused with their warning, and the
// dialog comes back each time; the next name is stored into all three
// settings, without its extension.
TEST_F(PushButtons, FileChooserRefusesWhatDoesNotFitAndStoresTheThreeTargets) {
  Prepare();
  const std::u16string longPath = u"C:\\" + std::u16string(290, u'p') + u"\\logo.bmp";
  ASSERT_GT(longPath.size(), 300u);
  const std::u16string refused[] = {longPath, u"C:\\Pictures\\a+b.bmp", u"C:\\Pictures\\ninechars.bmp"};
  for (const std::u16string& path : refused) tarnplat::PushFileDialogAnswer(path);
  tarnplat::PushFileDialogAnswer(u"C:\\Pictures\\logo.bmp");
  tarnplat::PushMessageBoxAnswers({IDOK, IDOK, IDOK});
  tarnplat::StartRecordingFileDialogs();
  const std::u16string folderBefore = Text(kFidPictureFolder);

  Run({UiDriver::Click(IDC_PB_CHOOSE)});

  const auto dialogs = tarnplat::FileDialogLog();
  ASSERT_EQ(dialogs.size(), 4u);
  for (const auto& d : dialogs) {
    EXPECT_FALSE(d.save);
    EXPECT_EQ(d.title, Resource(kIdsPictureTitle));
    EXPECT_EQ(d.flags, static_cast<DWORD>(OFN_READONLY | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON));
  }
  const auto shown = tarnplat::MessageBoxLog();
  ASSERT_EQ(shown.size(), 3u);
  const std::u16string lengthText = u"at most " + U16(std::to_string(kMaxFolder)) + u" bytes";
  const std::u16string expected[] = {lengthText, Resource(kIdsNameChars), lengthText};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(std::string(shown[i].text.begin(), shown[i].text.end()));
    EXPECT_NE(shown[i].text.find(expected[i]), std::u16string::npos);
    EXPECT_EQ(shown[i].caption, Resource(tarncst::kIdsConflictCaption));
    EXPECT_TRUE(shown[i].type & MB_ICONWARNING);
  }
  EXPECT_NE(Text(kFidPictureFolder), folderBefore);
  EXPECT_EQ(Text(kFidPictureName), u"logo");
  EXPECT_EQ(Text(kFidPictureFolder), u"C:\\Pictures\\logo");
  EXPECT_EQ(Text(kFidPicturePath), u"C:\\Pictures\\logo");
}

TEST_F(PushButtons, CancelledFileChooserChangesNothing) {
  Prepare();
  tarnplat::PushFileDialogAnswer(u"");
  Snapshot before, after;
  Run({Snap(&before), UiDriver::Click(IDC_PB_CHOOSE), Snap(&after)});
  EXPECT_TRUE(before == after);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

// --- nested dialogs and sheets ------------------------------------------------------------------------

struct NestedCase {
  int openButton;
  int confirmButton;  // in the nested window
  bool copiedBack;
};

class PushButtonsNested : public PushButtons, public ::testing::WithParamInterface<NestedCase> {};

// The nested window works on its own copy: cancel leaves the page's
// settings as they were; OK hands back exactly what was changed there.
TEST_P(PushButtonsNested, CopiesBackOnlyWhenConfirmed) {
  const NestedCase& c = GetParam();
  Prepare();
  Set(kFidResolution, kRes600);
  Snapshot before, after;
  Run({Snap(&before), UiDriver::Click(c.openButton), UiDriver::Click(IDC_TEST_COLLATE),
       UiDriver::Click(c.confirmButton), Snap(&after)});
  if (!c.copiedBack) {
    EXPECT_TRUE(before == after);
    return;
  }
  EXPECT_FALSE(before == after);
  // With the one setting the user changed put back, nothing else differs.
  SettingsCopy scratch;
  ASSERT_TRUE(itm_InitSettingsCopy(&scratch));
  std::memcpy(scratch.devmode, after.devmode.data(), after.devmode.size());
  std::memcpy(scratch.printerData, after.printerData.data(), after.printerData.size());
  EXPECT_EQ(static_cast<std::int64_t>(
                fid_GetValueOfType(scratch.devmode, scratch.printerData, kFidResolution, TypeOf(kFidResolution))),
            kRes1200);
  ASSERT_EQ(fid_SetValueTypedV(scratch.devmode, scratch.printerData, kFidResolution, TypeOf(kFidResolution), kRes600),
            0);
  EXPECT_TRUE(Take(scratch) == before);
  itm_FreeSettingsCopy(&scratch);
}

INSTANTIATE_TEST_SUITE_P(DialogsAndSheets, PushButtonsNested,
                         ::testing::Values(NestedCase{IDC_PB_DIALOG, kIdOk, true},
                                           NestedCase{IDC_PB_DIALOG, kIdCancel, false},
                                           NestedCase{IDC_PB_SHEET, IDOK, true},
                                           NestedCase{IDC_PB_SHEET, IDCANCEL, false}));

// The nested sheet has the title string as its caption and no Apply button.
TEST_F(PushButtons, NestedSheetHasItsTitleAndNoApply) {
  Prepare();
  std::u16string caption;
  bool hasApply = true;
  Run({UiDriver::Click(IDC_PB_SHEET), UiDriver::Do("look at the sheet",
                                                   [&](HWND frame) {
                                                     WCHAR text[128] = {};
                                                     GetWindowTextW(frame, text, 128);
                                                     caption = text;
                                                     hasApply = GetDlgItem(frame, IDC_PS_APPLYNOW) != nullptr;
                                                     return true;
                                                   }),
       UiDriver::Click(IDCANCEL)});
  EXPECT_EQ(caption, Resource(kIdsPictureSheet));
  EXPECT_FALSE(hasApply);
}

// --- restore defaults -----------------------------------------------------------------------------------

struct DefaultsCase {
  std::int64_t orientation;  // before the click (two-sided printing is on)
  int answer;                // to the question, when one is asked
  std::size_t questions;
  bool restored;             // the defaults were kept
  std::int64_t orientationAfter;
};

class PushButtonsDefaults : public PushButtons, public ::testing::WithParamInterface<DefaultsCase> {};

// The page's default is one-sided printing, which needs portrait pages: the
// conflict pass turns the pages back to portrait, which the user did not
// ask for, so the restore asks once; cancel puts everything back. When the
// restore changes nothing else, it asks nothing.
TEST_P(PushButtonsDefaults, AsksOnceForWhatTheConflictPassChanged) {
  const DefaultsCase& c = GetParam();
  Prepare(true);
  Set(kFidDuplex, kLongEdge);
  Set(kFidOrientation, c.orientation);
  tarnplat::PushMessageBoxAnswer(c.answer);
  Snapshot before, after;
  std::int64_t duplex = 0, orientation = 0;
  int pass = 0;
  Run({Snap(&before), UiDriver::Click(kIdDefaults), Snap(&after), UiDriver::Do("read the settings", [&](HWND) {
         duplex = Get(kFidDuplex);
         orientation = Get(kFidOrientation);
         // What the page holds now has no conflict left.
         tarndevmode::ConflictMemoryEntry memory[tarndevmode::kConflictMemoryEntries] = {};
         WORD lastId = 0;
         WORD* changed = nullptr;
         pass = dm_ResolveAllConflicts(pg_GetResourceModule(), printer_, model_, session_->current.devmode,
                                       session_->current.printerData, &changed, nullptr, memory, &lastId);
         std::free(changed);
         return true;
       })});
  EXPECT_EQ(pass, tarndevmode::kConflictsResolved);
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), c.questions);
  if (!c.restored) {
    EXPECT_TRUE(before == after);
    return;
  }
  EXPECT_EQ(duplex, kSimplex);
  EXPECT_EQ(orientation, c.orientationAfter);
}

INSTANTIATE_TEST_SUITE_P(Answers, PushButtonsDefaults,
                         ::testing::Values(DefaultsCase{kLandscape, IDOK, 1, true, kPortrait},
                                           DefaultsCase{kLandscape, IDCANCEL, 1, false, kLandscape},
                                           DefaultsCase{kPortrait, IDOK, 0, true, kPortrait}));

// --- documents ----------------------------------------------------------------------------------------------

TEST_F(PushButtons, ManualOpensWithTheShell) {
  Prepare();
  Run({UiDriver::Click(IDC_PB_MANUAL)});
  const auto calls = tarnplat::ShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].verb, u"open");
  EXPECT_EQ(calls[0].file, Resource(kIdsManual));
  EXPECT_EQ(calls[0].parameters, u"");
  EXPECT_EQ(calls[0].show, SW_SHOW);
}

// The document the model file names (its section 29) opens with the shell.
TEST_F(PushButtons, ModelDocumentOpensWithTheShell) {
  Prepare();
  WCHAR* named = nullptr;
  ASSERT_EQ(ddd_ReadSectionString(&model_->primary, kSectionDocument, 0, &named), kDddOk);
  ASSERT_NE(named, nullptr);
  const std::u16string document(named);
  ddd_FreeBuffer(named);
  ASSERT_FALSE(document.empty());
  Run({UiDriver::Click(IDC_PB_MODEL_DOC)});
  const auto calls = tarnplat::ShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].verb, u"open");
  EXPECT_EQ(calls[0].file, document);
  EXPECT_EQ(calls[0].parameters, u"");
}

// A sheet with a guide page is a wizard: Back and Next, no Apply; leaving it
// with Cancel hands nothing back.
TEST_F(PushButtons, SheetWithGuidePageIsAWizard) {
  Prepare();
  bool hasNext = false, hasBack = false, hasApply = true;
  Snapshot before, after;
  Run({Snap(&before), UiDriver::Click(IDC_PB_GUIDE),
       UiDriver::Do("look at the sheet",
                    [&](HWND frame) {
                      hasNext = GetDlgItem(frame, IDC_PS_NEXT) != nullptr;
                      hasBack = GetDlgItem(frame, IDC_PS_BACK) != nullptr;
                      hasApply = GetDlgItem(frame, IDC_PS_APPLYNOW) != nullptr;
                      return true;
                    }),
       UiDriver::Click(IDC_TEST_COLLATE), UiDriver::Click(IDCANCEL), Snap(&after)});
  EXPECT_TRUE(hasNext);
  EXPECT_TRUE(hasBack);
  EXPECT_FALSE(hasApply);
  EXPECT_TRUE(before == after);
}

// OK of a dialog (Enter: the focus stays in the field) whose number field
// holds a value out of range is refused with the field's warning and the
// dialog stays; a valid value closes it and comes back to the page.
TEST_F(PushButtons, DialogOkRefusedWhileAFieldIsInvalid) {
  Prepare();
  Set(kFidGutter, 10);
  tarnplat::PushMessageBoxAnswers({IDOK, IDOK});
  bool stillOpen = false;
  std::int64_t whileOpen = -1;
  Run({UiDriver::Click(IDC_PB_GUTTER_DIALOG), UiDriver::TypeInto(IDC_TEST_COPIES, u"999"),
       UiDriver::PressKey(VK_RETURN),
       UiDriver::Do("the dialog is still there",
                    [&](HWND frame) {
                      stillOpen = UiDriver::FindControl(frame, IDC_TEST_COPIES) != nullptr;
                      whileOpen = Get(kFidGutter);
                      return true;
                    }),
       UiDriver::Do("clear the field",
                    [](HWND frame) { return SetWindowTextW(UiDriver::FindControl(frame, IDC_TEST_COPIES), u"") != 0; }),
       UiDriver::TypeInto(IDC_TEST_COPIES, u"50"), UiDriver::Click(kIdOk)});
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(whileOpen, 10);  // the page's own settings wait for the dialog
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), 1u);  // the range warning, once
  EXPECT_EQ(Get(kFidGutter), 50);
}

struct PreCheckCase {
  int storedStamps;
  int answer;  // to the engine's message, when it shows one
  std::size_t messages;
  bool opened;
};

class PushButtonsPreCheck : public PushButtons, public ::testing::WithParamInterface<PreCheckCase> {};

// The engine judges the dialog's pseudo setting before the dialog opens:
// with no room for another stamp it says so and the dialog stays shut.
TEST_P(PushButtonsPreCheck, DialogOpensOnlyPastTheEnginesCheck) {
  const PreCheckCase& c = GetParam();
  Prepare();
  CstStampStore store;
  store.countStamps = CountStamps;
  cst_SetStampStore(&store);
  g_storedStamps = c.storedStamps;
  tarnplat::PushMessageBoxAnswer(c.answer);
  bool opened = false;
  Run({UiDriver::Click(IDC_PB_CHECKED_DIALOG), UiDriver::Do("is the dialog open", [&](HWND frame) {
         opened = UiDriver::FindControl(frame, IDC_TEST_COPIES) != nullptr;
         if (opened) SendMessageW(frame, WM_COMMAND, MAKEWPARAM(kIdCancel, BN_CLICKED), 0);
         return true;
       })});
  cst_SetStampStore(nullptr);
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), c.messages);
  EXPECT_EQ(opened, c.opened);
}

INSTANTIATE_TEST_SUITE_P(Stamps, PushButtonsPreCheck,
                         ::testing::Values(PreCheckCase{kStampRoom, IDOK, 1, false},
                                           PreCheckCase{kStampRoom, IDCANCEL, 1, false},
                                           PreCheckCase{kStampRoom - 1, IDOK, 0, true}));

// The page's help button shows the page's help context.
TEST_F(PushButtons, HelpButtonShowsThePagesHelp) {
  Prepare();
  const std::u16string help = u"C:\\Help\\tarn.chm";
  std::copy(help.begin(), help.end(), sheet_.helpPath);
  tarnplat::ResetHelpCalls();
  Run({UiDriver::Click(kIdHelp)});
  const auto calls = tarnplat::HelpCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].html);
  EXPECT_EQ(calls[0].file, help);
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HH_HELP_CONTEXT));
  EXPECT_EQ(calls[0].data, static_cast<ULONG_PTR>(kTabHelpContext));
  tarnplat::ResetHelpCalls();
}

// The kit's registration makes the handler every push button's default.
TEST_F(PushButtons, KitRegistersThePushButtonHandler) {
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindPushButton), ctl_PushButtonProc);
  ctl_UninstallControlKit();
  EXPECT_EQ(pg_GetKindDefaultHandler(kKindPushButton), nullptr);
  ctl_InstallControlKit();
}

}  // namespace
