// Where a sheet was opened from: the host window's title against the
// driver's defaults caption, the built-in preferences captions and the
// printer interface's own caption (read from a stand-in module, as data).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "tarncore/core_base.h"
#include "tarncore/utils.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/shellfolder.h"
#include "tarnplat/windows.h"
#include "tarnplat/winlocale.h"
#include "tarnplat/winuser.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/window.h"
#include "tarnui/sheet_host.h"

namespace {

// The caption string of the printer-interface stand-in.
constexpr const char16_t* kStandInCaption = u"Printer Setup Sheet";
constexpr const char16_t* kStandInGermanCaption = u"Druckerseite einrichten";

// Reads a whole file as raw bytes. A path that cannot be opened gives an empty vector, not an
// error, so a caller that needs the module has to check for that.
std::vector<char> StandInBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes `bytes` to the Windows path, making its folders.
bool WriteFileAt(const std::u16string& path, const std::vector<char>& bytes) {
  // Starting at index 3 skips the drive root. For C:\A\B\x.dll the loop makes C:\A, then C:\A\B.
  // Results are ignored because a folder that already exists also makes the call fail; a folder
  // still missing shows up when the file is created.
  for (std::size_t i = 3; i < path.size(); ++i)
    if (path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  // A short write counts as failure too, so a truncated module is not mistaken for an installed
  // one.
  return ok && written == bytes.size();
}

std::u16string SystemFolder() {
  // The buffer starts zeroed, so if the call writes nothing the result is an empty string.
  WCHAR folder[MAX_PATH + 1] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return folder;
}

std::u16string WindowsFolder() {
  WCHAR folder[MAX_PATH + 1] = {};
  SHGetFolderPathW(nullptr, CSIDL_WINDOWS, nullptr, SHGFP_TYPE_CURRENT, folder);
  return folder;
}

// The ASSERT macros require a void function, and a failure leaves only this helper, not the test
// that called it.
void SetUiLanguageValue(const char16_t* value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, tarnui::kDesktopKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // The registry takes the size of a string in bytes with its terminator: "0407" is (4 + 1) * 2 =
  // 10.
  const DWORD bytes = static_cast<DWORD>((std::char_traits<char16_t>::length(value) + 1) * sizeof(char16_t));
  ASSERT_EQ(RegSetValueExW(key, tarnui::kMultiUiLanguageValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// Gives each test a top-level window to hang its host windows under. The window model, locale and
// OS settings outlive a single test, so TearDown resets them before the base fixture is taken
// down; otherwise the OS version one test sets would reach the next.
class SheetHostTest : public uiplugintest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    // This title holds none of the tested captions, so it cannot produce a match by itself.
    top_ = CreateWindowExW(0, WC_DIALOG, u"Printers", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top_, nullptr);
  }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    tarnplat::ResetLocaleAndOsSettings();
    SamplePrinterTest::TearDown();
  }
  // A window titled `title` under the top-level window and a sheet frame
  // under it; the frame is what the sheet knows.
  HWND SheetUnder(const char16_t* title) {
    HWND host = CreateWindowExW(0, WC_DIALOG, title, WS_CHILD, 0, 0, 200, 100, top_, nullptr, nullptr, nullptr);
    // The frame's own title matches no caption either, so a recognised caption has to come from a
    // window above it.
    return CreateWindowExW(0, WC_DIALOG, u"Sheet", WS_CHILD, 0, 0, 100, 50, host, nullptr, nullptr, nullptr);
  }
  HWND top_ = nullptr;
};

// The flags are weighed as well as the title: the first and third cases share one title, yet 0x21
// gives an application's sheet and 0x11 a built-in caption.
TEST_F(SheetHostTest, CaptionsDecideTheClassInTheirOrder) {
  // The module has to be in place before the loop, since the printer interface's caption is read
  // from it.
  ASSERT_TRUE(WriteFileAt(SystemFolder() + u"\\printui.dll", StandInBytes(TARN_PRINTUI_STANDIN)));
  struct Case {
    const char* name;
    const char16_t* title;
    WORD flags;
    int expected;
  };
  const Case cases[] = {
      {"an application's document sheet has no title test", u"Office TQ820 Printing Preferences", 0x21,
       tarnui::kHostApplication},
      {"the driver's defaults caption", u"Office TQ820 Printing Defaults", 0x11, tarnui::kHostDefaultsCaption},
      {"a built-in caption", u"Office TQ820 Printing Preferences", 0x11, tarnui::kHostBuiltinCaption},
      {"a built-in caption of another language", u"Office TQ820 Druckeinstellungen", 0x11,
       tarnui::kHostBuiltinCaption},
      {"the last built-in caption", u"\u041D\u0430\u0441\u0442\u0440\u043E\u0439\u043A\u0438 \u0434\u0440\u0443\u043A\u0443",
       0x11, tarnui::kHostBuiltinCaption},
      {"the right-to-left caption with its marks",
       u"\u200F\u200F\u0627\u0646\u062E\u0641\u0627\u0636 \u0645\u0633\u062D\u0648\u0642 \u0627\u0644\u062D\u0628\u0631",
       0x11, tarnui::kHostBuiltinCaption},
      {"the printer interface's caption", u"Office TQ820 Printer Setup Sheet", 0x11, tarnui::kHostPrintUiCaption},
      {"no caption at all", u"Office TQ820 Properties", 0x11, tarnui::kHostUnknown},
  };
  for (const Case& c : cases) {
    HWND sheet = SheetUnder(c.title);
    ASSERT_NE(sheet, nullptr) << c.name;
    EXPECT_EQ(ui_ClassifySheetHost(sheet, u"Office TQ820", c.flags), c.expected) << c.name;
  }
  // No window: no title to find.
  EXPECT_EQ(ui_ClassifySheetHost(nullptr, u"Office TQ820", 0x11), tarnui::kHostUnknown);
}

TEST_F(SheetHostTest, TheThirtyCaptionsAreKnownInOrder) {
  // Fatal on purpose: the fixed indexes below, up to 27, are only meaningful if the table has its
  // full length.
  ASSERT_EQ(tarnui::kPreferencesCaptionCount, 30u);
  EXPECT_EQ(std::u16string(tarnui::kPreferencesCaptions[0]), u"\u5370\u5237\u8A2D\u5B9A");
  EXPECT_EQ(std::u16string(tarnui::kPreferencesCaptions[1]), u"Printing Preferences");
  EXPECT_EQ(std::u16string(tarnui::kPreferencesCaptions[7]), u"Druckeinstellungen");
  EXPECT_EQ(std::u16string(tarnui::kPreferencesCaptions[27]), u"Utskriftsinst\u00E4llningar f\u00F6r");
  for (std::size_t i = 0; i < tarnui::kPreferencesCaptionCount; ++i) {
    // Each caption alone as a title is recognised.
    HWND sheet = SheetUnder(tarnui::kPreferencesCaptions[i]);
    EXPECT_EQ(ui_ClassifySheetHost(sheet, u"Office TQ820", 0x11), tarnui::kHostBuiltinCaption) << i;
  }
}

// A printer's name may itself contain the caption, so one occurrence in the title could be just
// the name. A second one is then needed: the title "Printing Preferences" for a printer of that
// name gives 0, the doubled title gives 1. For "Lab", or with no name given, one occurrence is
// enough.
TEST_F(SheetHostTest, APrinterNamedAfterTheCaptionNeedsItTwice) {
  struct Case {
    const char* name;
    const char16_t* title;
    const char16_t* printer;
    int expected;
  };
  const Case cases[] = {
      {"found once, printer name without it", u"Lab Printing Preferences", u"Lab", 1},
      {"not found", u"Lab Properties", u"Lab", 0},
      {"printer name holds it, title once", u"Printing Preferences", u"Printing Preferences", 0},
      {"printer name holds it, title twice", u"Printing Preferences Printing Preferences", u"Printing Preferences", 1},
      {"no printer name", u"Printing Preferences", nullptr, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ui_TitleContains(c.title, u"Printing Preferences", c.printer), c.expected) << c.name;
  // An empty caption (a string that could not be loaded) matches nothing.
  EXPECT_EQ(ui_TitleContains(u"Anything", u"", nullptr), 0);
  // Through the whole classification: once is only the printer's name.
  HWND once = SheetUnder(u"Printing Preferences");
  EXPECT_EQ(ui_ClassifySheetHost(once, u"Printing Preferences", 0x11), tarnui::kHostUnknown);
  HWND twice = SheetUnder(u"Printing Preferences Printing Preferences");
  EXPECT_EQ(ui_ClassifySheetHost(twice, u"Printing Preferences", 0x11), tarnui::kHostBuiltinCaption);
}

// The steps build on each other: no module, then the module, then a language value without its
// pack, then the pack. Reordering them changes what each return value proves.
TEST_F(SheetHostTest, PrintUiCaptionFollowsTheUserLanguage) {
  WCHAR caption[tarnui::kHostTitleChars] = {};
  EXPECT_EQ(ui_LoadPrintUiCaption(caption, tarnui::kHostTitleChars), 0) << "no module yet";
  const std::vector<char> bytes = StandInBytes(TARN_PRINTUI_STANDIN);
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(WriteFileAt(SystemFolder() + u"\\printui.dll", bytes));
  ASSERT_EQ(ui_LoadPrintUiCaption(caption, tarnui::kHostTitleChars), 1);
  EXPECT_EQ(std::u16string(caption), kStandInCaption);
  // A short buffer takes what fits and the terminator.
  WCHAR shortBuffer[8] = {};
  // Eight elements hold the seven letters of "Printer" and the terminator. Truncation still
  // returns 1, so the return value does not tell a caller that the caption was cut.
  ASSERT_EQ(ui_LoadPrintUiCaption(shortBuffer, 8), 1);
  EXPECT_EQ(std::u16string(shortBuffer), u"Printer");

  // The user's interface language sends the search to its language pack.
  SetUiLanguageValue(u"0407");
  // The module with the English caption is still in the system folder, so 0 shows that the search
  // does not fall back to it.
  EXPECT_EQ(ui_LoadPrintUiCaption(caption, tarnui::kHostTitleChars), 0) << "no language pack yet";
  // The folder name has to equal the language value written above, 0407.
  ASSERT_TRUE(WriteFileAt(WindowsFolder() + u"\\MUI\\Fallback\\0407\\printui.dll.mui",
                          StandInBytes(TARN_PRINTUI_GERMAN_STANDIN)));
  ASSERT_EQ(ui_LoadPrintUiCaption(caption, tarnui::kHostTitleChars), 1);
  EXPECT_EQ(std::u16string(caption), kStandInGermanCaption);
}

TEST_F(SheetHostTest, BeforeXpOnlyTheShellsWindowsAreTested) {
  tarnplat::OsVersionSetting version;
  // Version 5.0 is Windows 2000, just below XP's 5.1.
  version.major = 5;
  version.minor = 0;
  tarnplat::SetOsVersion(version);
  // The top-level window of this program is not the shell's: whatever the
  // title and flags, an application's sheet.
  HWND sheet = SheetUnder(u"Office TQ820 Printing Preferences");
  // In the caption test the same title, printer and flags give the built-in class; only the OS
  // version differs here.
  EXPECT_EQ(ui_ClassifySheetHost(sheet, u"Office TQ820", 0x11), tarnui::kHostApplication);
  EXPECT_EQ(ui_ClassifySheetHost(sheet, u"Office TQ820", 0x01), tarnui::kHostApplication);
  // With no window the result is also an application's sheet, whereas the caption test, which sets
  // no version, expects unknown for the same call.
  EXPECT_EQ(ui_ClassifySheetHost(nullptr, u"Office TQ820", 0x11), tarnui::kHostApplication);
}

}  // namespace
