// Locale, UI language, OS version and user name answers, with the defaults
// and with settings a test chooses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tarnplat/win32ext.h"
#include "tarnplat/windows.h"

namespace {

// Gives each test the default settings, whatever the environment of the test run holds. The
// settings are shared by the whole process, so tests change them through the tarnplat setters or
// through the variables followed by a reset.
class LocaleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The variables go first, because the reset takes its starting values from them. In the other
    // order, a value set outside would survive into the test.
    for (const char* v : {"TARN_USER_LCID", "TARN_SYSTEM_LCID", "TARN_UI_LANGUAGE", "TARN_OS_VERSION",
                          "TARN_USER_NAME"})
      unsetenv(v);
    tarnplat::ResetLocaleAndOsSettings();
  }
  // The same cleaning again, so that variables and settings from the last test do not reach other
  // tests in this program.
  void TearDown() override { SetUp(); }
};

// Reads an answer as text. The returned length includes the NUL, which is checked and then
// dropped: for "JP" n is 3, buf[2] is 0 and the string has 2 characters. A failure becomes
// "<fail>", which matches no expected answer.
std::u16string Info(LCID lcid, LCTYPE type) {
  WCHAR buf[80];
  int n = GetLocaleInfoW(lcid, type, buf, 80);
  if (n <= 0) return u"<fail>";
  EXPECT_EQ(buf[n - 1], 0);
  return std::u16string(buf, static_cast<std::size_t>(n - 1));
}

// Reads an answer in its number form, where the buffer receives a DWORD instead of text. The size
// is still counted in WCHARs, so the four bytes are passed and returned as 2. The odd starting
// value makes an output that was never written stand out.
DWORD Number(LCID lcid, LCTYPE type) {
  DWORD v = 0xDEADBEEF;
  EXPECT_EQ(GetLocaleInfoW(lcid, type | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&v), 2), 2);
  return v;
}

TEST_F(LocaleTest, DefaultsAreEnglishUnitedStates) {
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0409u);
  EXPECT_EQ(GetUserDefaultUILanguage(), 0x0409);
  EXPECT_EQ(GetUserDefaultLangID(), 0x0409);
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"1");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME), u"en");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME), u"US");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE), u"1");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_IMEASURE), u"1");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE), u"1252");
  // This answer is hexadecimal text with four digits, unlike the country code, which is decimal.
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE), u"0409");
  EXPECT_EQ(Info(LOCALE_SYSTEM_DEFAULT, LOCALE_SNAME), u"en-US");
}

TEST_F(LocaleTest, AnswersFollowTheChosenLocale) {
  // The rows vary country, paper size, code page and decimal sign separately. 0x0C0C, for
  // instance, is French but has the Canadian country code and paper size.
  const struct {
    LCID lcid;
    const char16_t* country_code;
    const char16_t* iso;
    const char16_t* paper;
    const char16_t* ansi;
    const char16_t* decimal;
  } cases[] = {
      {0x0411, u"81", u"JP", u"9", u"932", u"."},  {0x0407, u"49", u"DE", u"9", u"1252", u","},
      {0x0C0C, u"2", u"CA", u"1", u"1252", u","},  {0x300A, u"593", u"EC", u"1", u"1252", u","},
      {0x040D, u"972", u"IL", u"9", u"1255", u"."}, {0x0804, u"86", u"CN", u"9", u"936", u"."},
      {0x0419, u"7", u"RU", u"9", u"1251", u","},
  };
  // The first three answers are asked through the user default, the last two by the locale's own
  // id, so both ways of naming a locale are covered.
  for (const auto& c : cases) {
    tarnplat::SetUserLcid(c.lcid);
    EXPECT_EQ(GetUserDefaultLCID(), c.lcid);
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), c.country_code) << std::hex << c.lcid;
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_SISO3166CTRYNAME), c.iso) << std::hex << c.lcid;
    EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE), c.paper) << std::hex << c.lcid;
    EXPECT_EQ(Info(c.lcid, LOCALE_IDEFAULTANSICODEPAGE), c.ansi) << std::hex << c.lcid;
    EXPECT_EQ(Info(c.lcid, LOCALE_SDECIMAL), c.decimal) << std::hex << c.lcid;
  }
  // A language alone means its main country; a sort order changes nothing.
  EXPECT_EQ(Info(0x0007, LOCALE_SISO3166CTRYNAME), u"DE");
  // MAKELCID puts the sort order above the low 16 bits, giving 0x10411; the language part is still
  // 0x0411.
  EXPECT_EQ(Info(MAKELCID(0x0411, 1), LOCALE_ICOUNTRY), u"81");
  // The system locale stays where it was.
  EXPECT_EQ(Info(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY), u"1");
}

TEST_F(LocaleTest, NumbersAndSizesAreAnsweredTheWin32Way) {
  tarnplat::SetUserLcid(0x0411);
  EXPECT_EQ(Number(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), 81u);
  // The number is the value of the hexadecimal text "0411", that is 1041, not decimal 411.
  EXPECT_EQ(Number(LOCALE_USER_DEFAULT, LOCALE_ILANGUAGE), 0x0411u);
  EXPECT_EQ(Number(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE), 9u);
  // Measuring: the length with the NUL.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLISHCOUNTRYNAME, nullptr, 0), 6);
  // "Japan" needs 6 with its NUL, so 5 is one short. The call must fail rather than cut the text.
  WCHAR small[5] = {u'#', u'#', u'#', u'#', u'#'};
  SetLastError(0);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLISHCOUNTRYNAME, small, 5), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  WCHAR exact[6];
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLISHCOUNTRYNAME, exact, 6), 6);
  EXPECT_EQ(std::u16string(exact), u"Japan");
  // A text answer has no number form.
  DWORD v = 0;
  // The decimal sign is text, so asking for its number is an error in the flags, not in the
  // buffer.
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL | LOCALE_RETURN_NUMBER, reinterpret_cast<LPWSTR>(&v), 2),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST_F(LocaleTest, AnsiAnswersCountBytes) {
  char buf[16];
  // "Germany" is 7 bytes and the NUL makes 8, so a buffer of 7 is refused below.
  EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_SENGLISHCOUNTRYNAME, buf, 16), 8);
  EXPECT_EQ(std::string(buf), "Germany");
  EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_SENGLISHCOUNTRYNAME, nullptr, 0), 8);
  EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_SENGLISHCOUNTRYNAME, buf, 7), 0);
  DWORD v = 0;
  // The ANSI form counts the DWORD as 4 bytes, where the wide form counts it as 2 characters.
  EXPECT_EQ(GetLocaleInfoA(0x0407, LOCALE_ICOUNTRY | LOCALE_RETURN_NUMBER, reinterpret_cast<LPSTR>(&v), 4), 4);
  EXPECT_EQ(v, 49u);
}

TEST_F(LocaleTest, UnknownLocalesAndTypesFail) {
  WCHAR buf[16];
  SetLastError(0);
  // The two kinds of failure differ: an unknown locale gives ERROR_INVALID_PARAMETER, an unknown
  // type ERROR_INVALID_FLAGS.
  EXPECT_EQ(GetLocaleInfoW(0x0477, LOCALE_ICOUNTRY, buf, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A user locale the system does not know: the default locale cannot be read.
  tarnplat::SetUserLcid(0x0477);
  EXPECT_EQ(GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, buf, 16), 0);
  EXPECT_EQ(GetLocaleInfoW(0x0409, 0x7777, buf, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  // A null buffer is accepted only together with size 0, which asks for the length.
  EXPECT_EQ(GetLocaleInfoW(0x0409, LOCALE_ICOUNTRY, nullptr, 16), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(IsValidLocale(0x0477, LCID_SUPPORTED));
  EXPECT_TRUE(IsValidLocale(0x0411, LCID_INSTALLED));
}

TEST_F(LocaleTest, AUserOverrideReplacesOneAnswer) {
  // The override belongs to one locale and one type. It shows through LOCALE_USER_DEFAULT because
  // the default user locale is 0x0409, and the country code stays as it was.
  tarnplat::SetLocaleOverride(0x0409, LOCALE_IPAPERSIZE, u"9");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE), u"9");
  EXPECT_EQ(Number(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE), 9u);
  // LOCALE_NOUSEROVERRIDE reaches past the override to the locale's own value.
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE | LOCALE_NOUSEROVERRIDE), u"1");
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY), u"1");
  tarnplat::ResetLocaleAndOsSettings();
  EXPECT_EQ(Info(LOCALE_USER_DEFAULT, LOCALE_IPAPERSIZE), u"1");
}

TEST_F(LocaleTest, EnvironmentChoosesTheStartingSettings) {
  setenv("TARN_USER_LCID", "0x0411", 1);
  setenv("TARN_UI_LANGUAGE", "1037", 1);
  setenv("TARN_OS_VERSION", "6.1.7601", 1);
  setenv("TARN_USER_NAME", "akiko", 1);
  // The variables take effect through this reset, so it has to follow the setenv calls.
  tarnplat::ResetLocaleAndOsSettings();
  EXPECT_EQ(GetUserDefaultLCID(), 0x0411u);
  // TARN_SYSTEM_LCID is not set, so the system locale follows TARN_USER_LCID. SetUserLcid, in
  // contrast, moves the user locale alone.
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0411u);
  EXPECT_EQ(GetUserDefaultUILanguage(), 1037);
  OSVERSIONINFOW vi{};
  // The caller must fill in the size first, since it tells the call which record it was given.
  vi.dwOSVersionInfoSize = sizeof vi;
  ASSERT_TRUE(GetVersionExW(&vi));
  EXPECT_EQ(vi.dwMajorVersion, 6u);
  EXPECT_EQ(vi.dwMinorVersion, 1u);
  EXPECT_EQ(vi.dwBuildNumber, 7601u);
  WCHAR name[16];
  DWORD n = 16;
  ASSERT_TRUE(GetUserNameW(name, &n));
  EXPECT_EQ(std::u16string(name), u"akiko");
  // Nonsense in the environment leaves the default.
  setenv("TARN_USER_LCID", "Japanese", 1);
  tarnplat::ResetLocaleAndOsSettings();
  EXPECT_EQ(GetUserDefaultLCID(), 0x0409u);
}

// A number is decimal, or hexadecimal after 0x: a leading 0 does not make
// it octal, and what is no whole number leaves the default.
TEST_F(LocaleTest, ALocaleNumberIsDecimalOrHexadecimalAfter0x) {
  // 1041 is 0x0411. "0411" must give decimal 411, where octal would give 265. Signs and spaces are
  // refused, although strtoul would skip a leading space and take a sign. 4294967296 is 2 to the
  // 32nd, one more than an LCID can hold.
  const struct {
    const char* text;
    LCID lcid;
  } cases[] = {{"0x0411", 0x0411}, {"0X411", 0x0411}, {"1041", 0x0411}, {"01041", 0x0411}, {"0411", 411},
               {"0x", 0x0409},     {"-1", 0x0409},    {"+1041", 0x0409}, {" 1041", 0x0409}, {"1041 ", 0x0409},
               {"4294967296", 0x0409}, {"", 0x0409}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    setenv("TARN_SYSTEM_LCID", c.text, 1);
    tarnplat::ResetLocaleAndOsSettings();
    EXPECT_EQ(GetSystemDefaultLCID(), c.lcid);
  }
}

TEST_F(LocaleTest, VersionRecordsAreFilledByTheirSize) {
  OSVERSIONINFOEXW ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  // The longer record begins with the fields of the shorter one, so the cast is valid, and the
  // size set above asks for the extra fields too.
  ASSERT_TRUE(GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 10u);
  EXPECT_EQ(ex.dwMinorVersion, 0u);
  EXPECT_EQ(ex.dwBuildNumber, 19045u);
  EXPECT_EQ(ex.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
  EXPECT_EQ(ex.szCSDVersion[0], 0);
  // The major version is in the low byte, the minor in the next and the build in the high word:
  // 0x4A65000A for 10.0.19045.
  EXPECT_EQ(GetVersion(), 10u | (19045u << 16));

  OSVERSIONINFOW wrong{};
  // Fits neither record size, so the call has to refuse it.
  wrong.dwOSVersionInfoSize = sizeof wrong - 4;
  SetLastError(0);
  EXPECT_FALSE(GetVersionExW(&wrong));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Tells whether the system version is at least major.minor, by asking VerifyVersionInfoW for
// "greater or equal" on both fields. The minor version counts only when the major ones are equal.
bool AtLeast(DWORD major, DWORD minor) {
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  v.dwMajorVersion = major;
  v.dwMinorVersion = minor;
  // Must start at zero, because each condition is added to the bits already there.
  DWORDLONG mask = 0;
  VER_SET_CONDITION(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
  VER_SET_CONDITION(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&v, VER_MAJORVERSION | VER_MINORVERSION, mask) != FALSE;
}

TEST_F(LocaleTest, VersionChecksCompareMajorAndMinorTogether) {
  const struct {
    DWORD sys_major, sys_minor, major, minor;
    bool expected;
  } cases[] = {
      {10, 0, 5, 1, true},  {10, 0, 6, 0, true},  {10, 0, 6, 2, true},  {10, 0, 10, 0, true},
      {10, 0, 10, 1, false}, {6, 1, 6, 0, true},  {6, 1, 6, 2, false},  {5, 1, 5, 1, true},
      {5, 0, 5, 1, false},  {6, 0, 5, 2, true},  // a higher major wins whatever the minor
  };
  for (const auto& c : cases) {
    // Only major and minor are chosen; the other fields keep the defaults of OsVersionSetting.
    tarnplat::OsVersionSetting os;
    os.major = c.sys_major;
    os.minor = c.sys_minor;
    tarnplat::SetOsVersion(os);
    EXPECT_EQ(AtLeast(c.major, c.minor), c.expected)
        << c.sys_major << "." << c.sys_minor << " >= " << c.major << "." << c.minor;
  }
  SetLastError(0);
  tarnplat::SetOsVersion({});
  EXPECT_FALSE(AtLeast(11, 0));
  // This code means that the version was compared and found too low, as opposed to a call with bad
  // arguments.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OLD_WIN_VERSION));
}

TEST_F(LocaleTest, VersionChecksOfOtherFields) {
  OSVERSIONINFOEXW v{};
  v.dwOSVersionInfoSize = sizeof v;
  v.dwBuildNumber = 19045;
  v.dwPlatformId = VER_PLATFORM_WIN32_NT;
  // The function returns the new mask instead of changing its argument, so the result is passed on
  // to add the second condition.
  DWORDLONG mask = VerSetConditionMask(0, VER_BUILDNUMBER, VER_EQUAL);
  mask = VerSetConditionMask(mask, VER_PLATFORMID, VER_EQUAL);
  EXPECT_TRUE(VerifyVersionInfoW(&v, VER_BUILDNUMBER | VER_PLATFORMID, mask));
  v.dwBuildNumber = 19046;
  EXPECT_FALSE(VerifyVersionInfoW(&v, VER_BUILDNUMBER | VER_PLATFORMID, mask));
  // The system's value is on the left of the comparison: 19045 is less than the 19046 in v, so
  // this holds.
  mask = VerSetConditionMask(0, VER_BUILDNUMBER, VER_LESS);
  EXPECT_TRUE(VerifyVersionInfoW(&v, VER_BUILDNUMBER, mask));
  SetLastError(0);
  // With no field named there is nothing to compare, which is an error in the arguments.
  EXPECT_FALSE(VerifyVersionInfoW(&v, 0, mask));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
  // The build number is to be checked, but the mask holds no condition for it, so the check fails.
  EXPECT_FALSE(VerifyVersionInfoW(&v, VER_BUILDNUMBER, 0));
  // Each field takes three bits of the mask.
  EXPECT_EQ(VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL), 3ull << 3);
  EXPECT_EQ(VerSetConditionMask(0, VER_SERVICEPACKMAJOR, VER_EQUAL), 1ull << 15);
}

TEST_F(LocaleTest, UserNameBuffersAreSizedInCharacters) {
  tarnplat::SetUserName(u"Printer User");
  WCHAR buf[32];
  // "Printer User" has 12 characters and needs 13 with the NUL. The failed call replaces the 5
  // with that size, so a caller can allocate and try again.
  DWORD n = 5;
  SetLastError(0);
  EXPECT_FALSE(GetUserNameW(buf, &n));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(n, 13u);
  n = 13;
  ASSERT_TRUE(GetUserNameW(buf, &n));
  EXPECT_EQ(n, 13u);
  EXPECT_EQ(std::u16string(buf), u"Printer User");
  tarnplat::SetUserName(u"");
  // n is both input and output, and the last call left 13 in it, so the full capacity is put back.
  n = 32;
  EXPECT_FALSE(GetUserNameW(buf, &n));
  EXPECT_FALSE(GetUserNameW(buf, nullptr));
}

}  // namespace
