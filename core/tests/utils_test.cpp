/*
 * Checks the utl_ helpers for platform and locale queries, text conversion, units, strings and
 * profile files, plus the public-number mapping and the gray conversion. Tests that depend on the
 * machine use a fixture that simulates OS version, locale, logon name and the C: drive. Several
 * helpers keep their first answer for the whole process, so a test has to change the setting,
 * reset the caches and only then query. Ownership differs too: blocks from the converters are
 * released with GlobalFree, duplicated strings with std::free.
 */
#include "tarncore/utils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/core_test_support.h"
#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnplat/testing/temp_root.h"

using namespace std::string_literals;

namespace {

// Fixture for tests that change process-wide settings. It resets them on both sides of a test, so
// neither an earlier suite nor a test in this one can leak its locale, OS version or cached
// answers into the next.
class Utils : public coretest::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    tarnplat::ResetLocaleAndOsSettings();
    tarncore::testing::ResetProcessCaches();
  }
  void TearDown() override {
    // A test may have switched the ANSI code page, which is global to the process. It is set back
    // to 0 here, before the base class tears down its own part.
    tarn_SetAnsiCodePage(0);
    tarnplat::ResetLocaleAndOsSettings();
    tarncore::testing::ResetProcessCaches();
    CoreTest::TearDown();
  }
  // Pretends to run on the given OS version. The reset belongs to the change: without it a helper
  // could go on answering for the previous version.
  void Os(DWORD platform, DWORD major, DWORD minor) {
    tarnplat::OsVersionSetting v;
    v.platform_id = platform;
    v.major = major;
    v.minor = minor;
    tarnplat::SetOsVersion(v);
    tarncore::testing::ResetProcessCaches();
  }
  // Keeps the locale at 0x0409 and overrides just its country code, so a test can pick any code,
  // even one no real locale has. It also drops cached answers, which makes a second call with the
  // same code useful.
  void Country(const char16_t* code) {
    tarnplat::SetUserLcid(0x0409);
    tarnplat::SetLocaleOverride(0x0409, LOCALE_ICOUNTRY, code);
    tarncore::testing::ResetProcessCaches();
  }
  // Backs the simulated C: drive: a file written under drive_c() is opened by the helpers as
  // C:\name.
  tarn::testing::TempRoot root_;
};

TEST_F(Utils, PlatformCodes) {
  // Codes stop rising at the newest known release of a platform: 5.0 on the WINDOWS platform still
  // gives 0x102 like 4.10, and NT 10.0 gives 0x202 like NT 5.0. Win32s has code 0 and nevertheless
  // counts as a later release.
  struct Case {
    DWORD platform, major, minor;
    std::uint16_t code;
    int later;
  } cases[] = {
      {VER_PLATFORM_WIN32_WINDOWS, 3, 10, 0x100, 0}, {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0x101, 0},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x102, 1}, {VER_PLATFORM_WIN32_WINDOWS, 5, 0, 0x102, 1},
      {VER_PLATFORM_WIN32_NT, 3, 51, 0x200, 0},      {VER_PLATFORM_WIN32_NT, 4, 0, 0x201, 0},
      {VER_PLATFORM_WIN32_NT, 5, 0, 0x202, 1},       {VER_PLATFORM_WIN32_NT, 10, 0, 0x202, 1},
      {VER_PLATFORM_WIN32s, 3, 1, 0, 1},
  };
  for (const Case& c : cases) {
    Os(c.platform, c.major, c.minor);
    // Seeded with a value no row expects, so the 0 for Win32s must really have been written.
    std::uint16_t code = 0xFFFF;
    EXPECT_EQ(utl_GetPlatformCode(&code), 1);
    EXPECT_EQ(code, c.code) << c.major << "." << c.minor;
    std::uint32_t out = 0;
    EXPECT_EQ(utl_IsLaterOsRelease(&out), c.later) << c.major << "." << c.minor;
    // The out value carries the same answer as the return value, as 512 or 0.
    EXPECT_EQ(out, c.later == 1 ? 512u : 0u);
  }
  EXPECT_EQ(utl_GetPlatformCode(nullptr), -1);
}

TEST_F(Utils, VersionAnswersAreCachedOncePerProcess) {
  // NT 5.1 is Windows XP, so it passes the XP check and fails those for Vista and Windows 8. These
  // calls also fill the caches that the next step relies on.
  Os(VER_PLATFORM_WIN32_NT, 5, 1);
  EXPECT_TRUE(utl_IsWindowsXpOrLater());
  EXPECT_FALSE(utl_IsWindowsVistaOrLater());
  EXPECT_FALSE(utl_IsWindows8OrLater());
  EXPECT_TRUE(utl_IsOsVersionAtLeast(5, 0));
  EXPECT_FALSE(utl_IsOsVersionAtLeast(6, 0));
  tarnplat::OsVersionSetting v;
  v.major = 10;
  tarnplat::SetOsVersion(v);  // the cached answers stay
  EXPECT_FALSE(utl_IsWindowsVistaOrLater());
  EXPECT_TRUE(utl_IsOsVersionAtLeast(6, 2));  // not cached
  // Once the caches are dropped, the same questions are answered from version 10.
  tarncore::testing::ResetProcessCaches();
  EXPECT_TRUE(utl_IsWindowsVistaOrLater());
  EXPECT_TRUE(utl_IsWindows8OrLater());
  // No ieframe module here: not a protected-mode process.
  EXPECT_FALSE(utl_IsProtectedModeProcess());
}

TEST_F(Utils, CountryClassesAndPaperRegion) {
  // Here cls is the class without remapping, remapped the class when remapping is asked for, sub
  // the subclass and region the paper region. Region does not follow from class: 52 and 55 are
  // both class 3, yet their regions are 1 and 2.
  struct Case {
    const char16_t* code;
    std::uint8_t cls, remapped, sub;
    int region;
  } cases[] = {
      {u"81", 1, 1, 0, 2},  {u"593", 3, 0, 0, 2}, {u"1", 4, 4, 0, 1},   {u"86", 2, 1, 1, 2},
      {u"852", 2, 1, 1, 2}, {u"49", 0, 0, 0, 2},  {u"999", 0, 0, 0, 2}, {u"52", 3, 0, 0, 1},
      {u"55", 3, 0, 0, 2},  {u"500", 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    Country(c.code);
    // Order matters: the first call decides what is cached. For 86 it stores 2, so asking with
    // true still gives 2; only after Country() clears the cache does true give the remapped 1.
    EXPECT_EQ(utl_GetCountryClass(false), c.cls) << static_cast<int>(c.cls);
    EXPECT_EQ(utl_GetCountryClass(true), c.cls) << "cached with the first call's remap";
    Country(c.code);
    EXPECT_EQ(utl_GetCountryClass(true), c.remapped);
    EXPECT_EQ(utl_GetCountrySubClass(), c.sub);
    EXPECT_EQ(utl_GetPaperRegion(1), c.region) << static_cast<int>(c.cls) << "/" << c.region;
    // With argument 0 the country plays no part: even code 1, whose region is 1, gives 2.
    EXPECT_EQ(utl_GetPaperRegion(0), 2);
  }
}

TEST_F(Utils, UnreadableLocale) {
  tarnplat::SetUserLcid(0x7A7A);  // not a locale the platform knows
  tarncore::testing::ResetProcessCaches();
  // 254 marks a country that could not be read, distinct from class 0, which readable codes such
  // as 49 get. The paper region has no such marker and falls back to 2.
  EXPECT_EQ(utl_GetCountryClass(false), 254);
  EXPECT_EQ(utl_GetCountrySubClass(), 254);
  EXPECT_EQ(utl_GetPaperRegion(1), 2);
}

TEST_F(Utils, GraphicsDriverImposesThePaperRegion) {
  Country(u"49");
  EXPECT_EQ(utl_GetPaperRegion(1), 2);
  // An imposed region wins over the one derived from the country, here 1 over 2. A value outside
  // the accepted set is refused and leaves the earlier choice in force.
  EXPECT_TRUE(utl_SetPaperRegion(1));
  EXPECT_EQ(utl_GetPaperRegion(1), 1);
  EXPECT_FALSE(utl_SetPaperRegion(3));
  EXPECT_EQ(utl_GetPaperRegion(1), 1);
}

TEST_F(Utils, ResolveCodePage) {
  EXPECT_EQ(utl_ResolveCodePage(0), GetACP());
  EXPECT_EQ(utl_ResolveCodePage(CP_UTF8), static_cast<UINT>(CP_UTF8));
  EXPECT_EQ(utl_ResolveCodePage(932), 932u);
  // A code page the system doesn't know falls back to the ANSI one instead of failing, just as 0
  // does.
  EXPECT_EQ(utl_ResolveCodePage(12345), GetACP());
}

TEST_F(Utils, CodePage1252) {
  ASSERT_TRUE(tarn_SetAnsiCodePage(1252));
  char* bytes = nullptr;
  int length = 0;
  ASSERT_EQ(utl_WideToMultiByteAlloc(u"caf\u00e9 \u20ac", &bytes, &length, 0), 1);
  // The two directions count differently: the byte length leaves out the NUL, 6 for six
  // characters, while the wide count below includes it and is 7.
  EXPECT_EQ(length, 6);
  EXPECT_STREQ(bytes, "caf\xE9 \x80");
  WCHAR* wide = nullptr;
  int count = 0;
  ASSERT_EQ(utl_MultiByteToWideAlloc(bytes, &wide, &count, 1252), 1);
  EXPECT_EQ(count, 7);  // with the NUL
  EXPECT_EQ(std::u16string(wide), u"caf\u00e9 \u20ac");
  GlobalFree(wide);
  GlobalFree(bytes);
  EXPECT_EQ(utl_MultiByteCharCount(0, nullptr, "caf\xE9", 0), 4);
  // A null buffer of size 0 asks for the space needed: four bytes of text plus the NUL.
  EXPECT_EQ(utl_WideToMultiByteBuf(1252, u"caf\u00e9", nullptr, 0), 5);
}

TEST_F(Utils, StrictConversionAllocatesNothingForUnmappableText) {
  ASSERT_TRUE(tarn_SetAnsiCodePage(1252));
  // The odd starting values show what a failed strict call touches: the pointer is cleared, so a
  // caller can't free garbage, while the length stays as it was.
  char* bytes = reinterpret_cast<char*>(1);
  int length = -1;
  EXPECT_EQ(utl_WideToMultiByteAlloc(u"a\u0100", &bytes, &length, CP_ACP, true), 0);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(length, -1);
  ASSERT_EQ(utl_WideToMultiByteAlloc(u"a\u0100", &bytes, &length, CP_ACP), 1);  // replaced without strict
  EXPECT_STREQ(bytes, "a?");
  EXPECT_EQ(length, 2);
  GlobalFree(bytes);
  // Empty text is a success even in strict mode. It yields an allocated empty string that must be
  // freed, so a null pointer means failure and not "nothing to convert".
  ASSERT_EQ(utl_WideToMultiByteAlloc(u"", &bytes, &length, CP_ACP, true), 1);
  EXPECT_STREQ(bytes, "");
  EXPECT_EQ(length, 0);
  GlobalFree(bytes);
  WCHAR* wide = nullptr;
  int count = 0;
  ASSERT_EQ(utl_MultiByteToWideAlloc("", &wide, &count, CP_ACP), 1);
  EXPECT_EQ(std::u16string(wide), u"");
  EXPECT_EQ(count, 1);  // with the NUL
  GlobalFree(wide);
}

TEST_F(Utils, CodePage932) {
  ASSERT_TRUE(tarn_SetAnsiCodePage(932));
  // Five bytes for three characters: one single byte, then two pairs of lead and trail byte.
  const char sjis[] = "a\x93\xfa\x96\x7b";  // a 日本
  EXPECT_EQ(utl_MultiByteCharCount(0, nullptr, sjis, 0), 3);
  EXPECT_EQ(utl_MultiByteCharCount(932, nullptr, "a\x93", 0), 2);  // a lone lead byte counts once
  WCHAR out[8];
  // The filler makes a missing terminator visible: without a NUL after the second character the
  // comparison would run on into '#'.
  std::fill(std::begin(out), std::end(out), u'#');
  // The limit of 2 counts characters without the NUL, so the buffer needs room for three units.
  // The return value is the full count of 3, not the number written.
  EXPECT_EQ(utl_MultiByteCharCount(932, out, sjis, 2), 3);
  EXPECT_EQ(std::u16string(out), u"a\u65e5");  // converted and cut after two characters

  // One byte for 'a', two for each kanji and one for the NUL make 6.
  EXPECT_EQ(utl_WideToMultiByteBuf(932, u"a\u65e5\u672c", nullptr, 0), 6);
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(utl_WideToMultiByteBuf(932, u"a\u65e5\u672c", buffer, 8), 6);
  EXPECT_STREQ(buffer, sjis);
  std::memset(buffer, '#', sizeof buffer);
  // Four bytes hold 'a', one two-byte kanji and the NUL. The result is still the full 6, so a
  // caller detects truncation by comparing it with the buffer size.
  EXPECT_EQ(utl_WideToMultiByteBuf(932, u"a\u65e5\u672c", buffer, 4), 6);  // only whole characters that fit
  EXPECT_STREQ(buffer, "a\x93\xfa");
  // A negative size, or a null buffer with a nonzero size, is refused with 0. Only null together
  // with size 0 is a size query.
  EXPECT_EQ(utl_WideToMultiByteBuf(932, u"a", buffer, -1), 0);
  EXPECT_EQ(utl_WideToMultiByteBuf(932, u"a", nullptr, 4), 0);

  char* ansi = utl_WideToMultiByteNew(0, u"\u65e5\u672c");
  ASSERT_NE(ansi, nullptr);
  EXPECT_STREQ(ansi, "\x93\xfa\x96\x7b");
  GlobalFree(ansi);
  int count = 0;
  WCHAR* wide = utl_MultiByteToWideNew(0, sjis, &count);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"a\u65e5\u672c");
  GlobalFree(wide);
  int size = 0;
  char* utf8 = utl_AnsiToUtf8New(sjis, &size);
  ASSERT_NE(utf8, nullptr);
  EXPECT_STREQ(utf8, "a\xE6\x97\xA5\xE6\x9C\xAC");
  // The size includes the NUL: one byte, two kanji of three bytes each and the terminator.
  EXPECT_EQ(size, 8);
  GlobalFree(utf8);
  // Code page 0 means the current ANSI page, 932 here. The same byte 0x93 starts a pair in 932 but
  // is a complete character in 1252.
  EXPECT_TRUE(utl_IsLeadByte(0, 0x93));
  EXPECT_FALSE(utl_IsLeadByte(0, 0x61));
  EXPECT_FALSE(utl_IsLeadByte(1252, 0x93));
}

TEST_F(Utils, Utf8Lengths) {
  // The last character is a surrogate pair in UTF-16 and must become one four-byte sequence, not
  // two of three bytes. The final 1 is the NUL.
  EXPECT_EQ(utl_WideToUtf8Buf(u"a\u00e9\u20ac\U0001F600", nullptr, 0), 1 + 2 + 3 + 4 + 1);
  int size = 0;
  char* utf8 = utl_WideToUtf8New(u"\u00e9", &size);
  ASSERT_NE(utf8, nullptr);
  EXPECT_EQ(size, 3);
  EXPECT_STREQ(utf8, "\xC3\xA9");
  GlobalFree(utf8);
}

TEST_F(Utils, UserName) {
  // The buffer and the returned text can differ: leading blanks, the ideographic space U+3000
  // included, stay in the buffer but are skipped in the result. A logon that is blank or the
  // system account gives null and leaves UnknownUser in the buffer.
  struct Case {
    const char16_t* logon;
    const char16_t* expectedBuffer;
    const char16_t* expectedResult;  // null: UnknownUser
  } cases[] = {
      {u"alice", u"alice", u"alice"},
      {u"  \u3000bob", u"  \u3000bob", u"bob"},
      {u"   ", u"UnknownUser", nullptr},
      {u"System", u"UnknownUser", nullptr},
  };
  for (const Case& c : cases) {
    tarnplat::SetUserName(c.logon);
    WCHAR buffer[64] = {};
    DWORD capacity = 64;
    WCHAR* result = utl_GetUserName(buffer, &capacity);
    EXPECT_EQ(std::u16string(buffer), c.expectedBuffer);
    if (c.expectedResult == nullptr) {
      EXPECT_EQ(result, nullptr);
    } else {
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(std::u16string(result), c.expectedResult);
    }
  }
}

TEST_F(Utils, UserNameFallsBackToTheDefaultLogon) {
  HKEY key = nullptr;
  // Winlogon's DefaultUserName is consulted when the logon is the system account. The previous
  // test has no such value, which is why "System" ends as UnknownUser there.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char16_t name[] = u"carol";
  // sizeof counts the terminating NUL as well, which REG_SZ data should contain.
  ASSERT_EQ(RegSetValueExW(key, u"DefaultUserName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name), sizeof name),
            ERROR_SUCCESS);
  RegCloseKey(key);
  tarnplat::SetUserName(u"SYSTEM");
  WCHAR buffer[64] = {};
  DWORD capacity = 64;
  WCHAR* result = utl_GetUserName(buffer, &capacity);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(std::u16string(result), u"carol");
  // Too long for the buffer: not taken.
  capacity = 4;
  // "carol" needs six units with its NUL, so the registry name is dropped whole rather than cut.
  // The UnknownUser text is cut instead, to three characters and a NUL.
  EXPECT_EQ(utl_GetUserName(buffer, &capacity), nullptr);
  EXPECT_EQ(std::u16string(buffer), u"Unk");
}

TEST(UtilsUnits, Conversions) {
  // 254 tenths of a millimetre are one inch, or 100 hundredths. Results are rounded to the nearest
  // unit: 2970 gives 1169.3 and so 1169, while 1 hundredth is 2.54 and becomes 3.
  EXPECT_EQ(utl_MmTenthsToInchHundredths(-254), -100);
  EXPECT_EQ(utl_MmTenthsToInchHundredths(2970), 1169);
  EXPECT_EQ(utl_InchHundredthsToMmTenths(100), 254);
  EXPECT_EQ(utl_InchHundredthsToMmTenths(1), 3);
  EXPECT_EQ(utl_InchHundredthsToMmTenths(-1100), -2794);
  int high = 0, low = 0;
  // 1234 splits into 12 and 34. With true the second part keeps only its tens digit, 3. Both out
  // pointers are required.
  EXPECT_EQ(utl_SplitDecimal(false, 1234, &high, &low), 1);
  EXPECT_EQ(high, 12);
  EXPECT_EQ(low, 34);
  EXPECT_EQ(utl_SplitDecimal(true, 1234, &high, &low), 1);
  EXPECT_EQ(low, 3);
  EXPECT_EQ(utl_SplitDecimal(true, 1234, nullptr, &low), 0);
  // Four characters for each started group of three bytes, plus the NUL: 1 byte needs 4 + 1, 12
  // bytes need 16 + 1. A negative size returns -10, so check the sign before allocating.
  EXPECT_EQ(utl_Base64EncodedSize(0), 1);
  EXPECT_EQ(utl_Base64EncodedSize(1), 5);
  EXPECT_EQ(utl_Base64EncodedSize(12), 17);
  EXPECT_EQ(utl_Base64EncodedSize(-1), -10);
}

TEST(UtilsUnits, ParseNumber) {
  // The whole text must be digits: a sign, a leading blank, a trailing letter or a bare "0x"
  // fails. Decimal overflow is not a failure; 4294967296 is 2 to the 32nd and wraps to 0.
  struct Case {
    const char16_t* text;
    int ok;
    std::uint32_t value;
  } cases[] = {
      {u"0x1F", 1, 31},   {u"0XfF", 1, 255},       {u"42", 1, 42},  {u"0x", 0, 0},
      {u"12a", 0, 0},     {u"", 0, 0},             {u"-5", 0, 0},   {u" 5", 0, 0},
      {u"4294967296", 1, 0}, {u"0x80000003", 1, 0x80000003u},
  };
  for (const Case& c : cases) {
    std::uint32_t v = 0;
    EXPECT_EQ(utl_ParseNumber(c.text, &v), c.ok);
    // On failure the out value is left unchecked, so callers should not rely on it.
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
  std::uint32_t v = 0;
  EXPECT_EQ(utl_ParseNumber(nullptr, &v), 0);
}

TEST(UtilsUnits, LimitResolutionForLongPaper) {
  std::vector<std::uint8_t> dm(tarndm::kDriverDevmodeSize, 0);
  // Fields are reached by raw byte offset, which matches DEVMODEW: 80 is the paper length, 82 the
  // width, 90 the print quality and 96 the Y resolution. memcpy avoids any alignment demand on the
  // byte buffer.
  auto put = [&](std::size_t at, std::int16_t v) { std::memcpy(dm.data() + at, &v, 2); };
  auto get = [&](std::size_t at) {
    std::int16_t v;
    std::memcpy(&v, dm.data() + at, 2);
    return v;
  };
  // The limit shrinks as the paper grows; in these rows limit times length is about 7,110,000.
  // Quality then drops to a step that fits under it: 790 gives 600, 474 gives 300, and both 237
  // and 222 give 200.
  struct Case {
    std::int16_t length, width, quality;
    int result;
    std::int16_t quality_after, y_after;
  } cases[] = {
      {9000, 2100, 1200, 1, 600, 600},   // limit 790
      {2970, 2100, 1200, 1, 1200, 1200},  // limit 2394: unchanged
      {15000, 2100, 1200, 1, 300, 300},   // limit 474
      {30000, 2100, 600, 1, 200, 200},    // limit 237
      {32000, 2100, 600, 1, 200, 200},    // limit 222
      {0, 0, 600, 0, 600, 600},           // no size: nothing to limit by
  };
  for (const Case& c : cases) {
    std::fill(dm.begin(), dm.end(), 0);
    put(80, c.length);
    put(82, c.width);
    put(90, c.quality);
    put(96, c.quality);
    // The return value says whether a limit could be worked out, not whether anything changed: the
    // 2970 row returns 1 with its quality intact.
    EXPECT_EQ(utl_LimitResolutionForPaperLength(dm.data()), c.result) << c.length;
    EXPECT_EQ(get(90), c.quality_after) << c.length;
    EXPECT_EQ(get(96), c.y_after) << c.length;
  }
}

TEST(UtilsUnits, LimitUsesTheLongerSide) {
  std::vector<std::uint8_t> dm(tarndm::kDriverDevmodeSize, 0);
  // The unusable length of -5 must not hide the width. 9000 is the longer side, gives the limit
  // 790 and brings 1200 down to 600.
  const std::int16_t negative = -5, width = 9000, quality = 1200;
  std::memcpy(dm.data() + 80, &negative, 2);
  std::memcpy(dm.data() + 82, &width, 2);
  std::memcpy(dm.data() + 90, &quality, 2);
  EXPECT_EQ(utl_LimitResolutionForPaperLength(dm.data()), 1);
  std::int16_t after = 0;
  std::memcpy(&after, dm.data() + 90, 2);
  EXPECT_EQ(after, 600);
  EXPECT_EQ(utl_LimitResolutionForPaperLength(nullptr), 0);
}

TEST(UtilsStrings, AppendAndBoundedLengths) {
  WCHAR buffer[8] = u"abc";
  // The capacity of 8 includes the NUL, so only "defg" fits after "abc". Appending to a full
  // buffer changes nothing.
  utl_AppendString(buffer, 8, u"defghij");
  EXPECT_EQ(std::u16string(buffer), u"abcdefg");
  utl_AppendString(buffer, 8, u"x");
  EXPECT_EQ(std::u16string(buffer), u"abcdefg");
  // The bound caps the result, so a text longer than it reports the bound itself.
  EXPECT_EQ(utl_WideLengthBounded(u"abcdef", 4), 4u);
  EXPECT_EQ(utl_WideLengthBounded(u"ab", 4), 2u);
  EXPECT_EQ(utl_AnsiLengthBounded("abcdef", 3), 3u);
  EXPECT_EQ(utl_AnsiLengthBounded(nullptr, 3), 0u);
  void* block = GlobalAlloc(GPTR, 40);
  EXPECT_EQ(utl_GlobalBufferSize(block), 40u);
  EXPECT_EQ(utl_GlobalBufferSize(nullptr), 0u);
  utl_GlobalFreeIfSet(block);
  utl_GlobalFreeIfSet(nullptr);
}

TEST(UtilsStrings, CopiesAndComparisons) {
  EXPECT_EQ(utl_WideLength(u"abc"), 3u);
  EXPECT_EQ(utl_WideLength(nullptr), 0u);
  WCHAR* copy = utl_DupWide(u"Letter");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"Letter");
  // These copies come from the C heap, unlike the converters' blocks, and must not go to
  // GlobalFree.
  std::free(copy);
  EXPECT_EQ(utl_DupWide(nullptr), nullptr);
  copy = utl_DupWideChars(u"A4 Extra", 2);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::u16string(copy), u"A4");
  std::free(copy);

  // Comparison is exact in case and trailing blanks. Null equals nothing, not even another null,
  // so two absent texts don't count as the same.
  const struct {
    const char16_t* a;
    const char16_t* b;
    bool same;
  } cases[] = {{u"A4", u"A4", true},  {u"A4", u"a4", false}, {u"A4", u"A4 ", false},
               {u"", u"", true},      {nullptr, u"", false}, {nullptr, nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(utl_SameText(c.a, c.b), c.same) << (c.a ? "a" : "null a");

  // Fixed fields: a text ends at its NUL or at the end of the field.
  const WCHAR full[4] = {u'a', u'b', u'c', u'd'};  // no terminator
  const WCHAR fullOther[4] = {u'a', u'b', u'c', u'x'};
  const struct {
    const char* what;
    const WCHAR* a;
    const WCHAR* b;
    std::size_t n;
    bool ignoreCase, same;
  } bounded[] = {
      {"both empty", u"", u"", 4, false, true},
      {"empty field", u"abc", u"xyz", 0, false, true},
      {"equal", u"abc", u"abc", 4, false, true},
      {"case counts", u"abc", u"ABC", 4, false, false},
      {"case ignored", u"abc", u"ABC", 4, true, true},
      {"beyond ASCII, case ignored", u"\u00e9t\u00e9", u"\u00c9T\u00c9", 4, true, true},
      {"beyond ASCII, case counts", u"\u00e9", u"\u00c9", 4, false, false},
      {"one text longer", u"ab", u"abc", 4, false, false},
      {"a longer text is cut at the field", u"abcd", u"abcx", 3, false, true},
      {"unterminated fields alike", full, full, 4, false, true},
      {"unterminated fields differ in the last unit", full, fullOther, 4, false, false},
      {"unterminated against terminated", full, u"abc", 4, false, false},
      {"null text", nullptr, u"", 4, false, false},
  };
  for (const auto& c : bounded) EXPECT_EQ(utl_SameTextBounded(c.a, c.b, c.n, c.ignoreCase), c.same) << c.what;

  // The s suffix keeps the embedded NULs; a plain literal would end at "General". The list ends
  // with an empty entry, whose NUL comes from c_str().
  const std::u16string list = u"General\0Log\0"s;
  EXPECT_TRUE(utl_ListHasText(list.c_str(), u"LOG"));
  EXPECT_TRUE(utl_ListHasText(list.c_str(), u"general"));
  // Entries match whole, ignoring case, so a prefix such as "Lo" is not found.
  EXPECT_FALSE(utl_ListHasText(list.c_str(), u"Lo"));
  EXPECT_FALSE(utl_ListHasText(u"", u""));
  EXPECT_FALSE(utl_ListHasText(nullptr, u"Log"));
}

TEST_F(Utils, ProfileListsAndValuesAreWhole) {
  std::filesystem::create_directories(root_.drive_c());
  // Far more than a first guess at the buffer size, so the reader must grow it.
  std::string text = "[LOG]\r\nLog = 0x3\r\nLOGOUT.DDMID=1\r\nlogout.ddmid = \"2\"\r\nNoValue\r\n";
  for (int i = 0; i < 2000; ++i) text += "k" + std::to_string(i) + "=v\r\n";
  text += "LOGOUT.DDMID='3'\r\n[Second]\r\n[log]\r\nLOGOUT.DDMID=4\r\n";
  // Binary mode writes the \r\n pairs exactly as spelled above.
  std::ofstream(root_.drive_c() + "/t.ini", std::ios::binary) << text;
  const char16_t* file = u"C:\\t.ini";

  std::u16string list;
  ASSERT_TRUE(utl_ReadProfileList(file, nullptr, &list));
  // Without a section name the list holds the section names. Both spellings of the log section
  // appear, each in its own case.
  EXPECT_EQ(list, u"LOG\0Second\0log\0"s);
  ASSERT_TRUE(utl_ReadProfileList(file, u"log", &list));
  // A section's lines lose the blanks around '=' but keep their quotes and their order. Quotes are
  // removed only when values are read by key.
  const std::u16string first = u"Log=0x3\0LOGOUT.DDMID=1\0logout.ddmid=\"2\"\0NoValue\0k0=v\0"s;
  const std::u16string last = u"\0k1999=v\0LOGOUT.DDMID='3'\0"s;
  // The 2000 filler entries alone take 14,890 units. This check also guards the substr below,
  // whose start would wrap around if the list were shorter than the expected tail.
  ASSERT_GT(list.size(), 8 * 1024u);
  EXPECT_EQ(list.substr(0, first.size()), first);
  EXPECT_EQ(list.substr(list.size() - last.size()), last);

  std::vector<std::u16string> values;
  // The 4 from the later [log] section must not appear.
  ASSERT_TRUE(utl_ReadProfileValues(file, u"Log", u"logout.ddmid", &values));
  // Every line of the key in the first section of that name; quotes go.
  EXPECT_EQ(values, (std::vector<std::u16string>{u"1", u"2", u"3"}));
  ASSERT_TRUE(utl_ReadProfileValues(file, u"LOG", u"Log", &values));
  EXPECT_EQ(values, (std::vector<std::u16string>{u"0x3"}));
  // A line without '=' has no value to return. Like a missing section, this is a successful read
  // with an empty result; only an unreadable file returns false.
  ASSERT_TRUE(utl_ReadProfileValues(file, u"LOG", u"NoValue", &values));
  EXPECT_TRUE(values.empty());
  ASSERT_TRUE(utl_ReadProfileValues(file, u"Missing", u"Log", &values));
  EXPECT_TRUE(values.empty());

  // The list still holds the entries read above, so this shows that a failed read clears its
  // output.
  EXPECT_FALSE(utl_ReadProfileList(u"C:\\missing.ini", nullptr, &list));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(utl_ReadProfileValues(u"C:\\missing.ini", u"LOG", u"Log", &values));
  EXPECT_TRUE(values.empty());
}

TEST_F(Utils, FileAge) {
  std::filesystem::create_directories(root_.drive_c());
  const std::string file = root_.drive_c() + "/age.txt";
  std::ofstream(file) << "x";
  EXPECT_FALSE(utl_IsFileOlderThan(u"C:\\age.txt", 3600));
  // The age is in seconds: a file two hours old is past 3600 but not past 10800.
  std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  EXPECT_TRUE(utl_IsFileOlderThan(u"C:\\age.txt", 3600));
  EXPECT_FALSE(utl_IsFileOlderThan(u"C:\\age.txt", 3 * 3600));
  // A missing file is not old, even with an age limit of 0, so false doesn't prove that the file
  // exists.
  EXPECT_FALSE(utl_IsFileOlderThan(u"C:\\missing.txt", 0));
}

TEST(UtilsPublicNumbers, Map) {
  // The same number can map differently by version: 0x1C1 becomes 0x0501 at 0x5003 but stays 0x1C1
  // at 0x5002. Since 0x0501 is itself a number that maps to 0x2009, a result must not be mapped a
  // second time.
  struct Case {
    std::uint16_t number;
    std::uint16_t version;
    int ok;
    std::uint16_t id;
  } cases[] = {
      {0x000C, 0x5003, 1, 0x000C}, {0x0121, 0x5003, 1, 0x0728}, {0x1C1, 0x5003, 1, 0x0501},
      {0x1C1, 0x5002, 1, 0x01C1}, {0x0501, 0x5003, 1, 0x2009}, {0x0501, 0x5002, 1, 0x0501},
      {0x0532, 0x5002, 1, 0x0532}, {0x0533, 0x5002, 1, 0x1729}, {0x023A, 0x5003, 0, 0},
      {0x9001, 0x5003, 0, 0},     {0x0427, 0x5003, 1, 0x1427},
  };
  for (const Case& c : cases) {
    std::uint16_t id = 0;
    EXPECT_EQ(fid_PublicToInternalId(c.number, &id, c.version), c.ok) << std::hex << c.number;
    if (c.ok) {
      EXPECT_EQ(id, c.id) << std::hex << c.number;
    }
  }
  std::uint16_t number = 0;
  // The way back takes no version. An id without a public number, such as 0x0300, returns 0, as
  // does a null out pointer.
  EXPECT_EQ(fid_InternalToPublicId(0x1427, &number), 1);
  EXPECT_EQ(number, 0x0427);
  EXPECT_EQ(fid_InternalToPublicId(0x0728, &number), 1);
  EXPECT_EQ(number, 0x0121);
  EXPECT_EQ(fid_InternalToPublicId(0x0300, &number), 0);
  EXPECT_EQ(fid_InternalToPublicId(0x0728, nullptr), 0);
}

TEST(UtilsPixels, RgbToGray) {
  // Four packed RGB pixels, read as a 2 by 2 image.
  const std::uint8_t rgb[] = {7, 7, 7, 255, 0, 0, 0, 255, 0, 10, 20, 30};
  std::uint8_t gray[4] = {};
  adj_RgbToGray(rgb, gray, 2, 2);
  // The weights 85, 86 and 85 add up to 256, so a neutral pixel keeps its value after the shift by
  // 8.
  EXPECT_EQ(gray[0], 7);
  EXPECT_EQ(gray[1], (255 * 85) >> 8);
  EXPECT_EQ(gray[2], (255 * 86) >> 8);
  // Red and blue share a weight: 40 * 85 + 20 * 86 is 5120, which shifts down to 20.
  EXPECT_EQ(gray[3], ((10 + 30) * 85 + 20 * 86) >> 8);
}

}  // namespace
