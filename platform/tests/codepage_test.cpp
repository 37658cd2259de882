// Code pages: round trips, size queries, invalid input, default characters,
// the ANSI code page setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"

namespace {

// Spells each byte as two lowercase hex digits, high nibble first, so 0xE9 gives "e9". Expected
// bytes can then stand as plain text in the tables, and a mismatch prints legibly whatever the
// encoding.
std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // The loop variable is unsigned because a signed char of 0x80 or more would make the shift
  // negative and index outside the digit table.
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// Converts in two calls: a size query with no buffer, then the conversion into a string of just
// that size. The length is passed explicitly, so no terminator is counted. A result of 0 becomes a
// marker text, which shows up as a plain mismatch in the caller's comparison; empty input ends
// there too, since a length of 0 is refused.
std::u16string ToWide(UINT cp, const std::string& bytes, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return u"<error>";
  std::u16string out(static_cast<size_t>(n), u'\0');
  // The second call must report the same count as the size query, so every use of this helper also
  // checks that the two agree.
  EXPECT_EQ(MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), n), n);
  return out;
}

// The reverse of ToWide, with the same two calls. Both calls get the default character and the
// flag pointer, so the flag the caller sees is the one left by the real conversion. For CP_UTF8
// both must stay null or the call is refused.
std::string ToBytes(UINT cp, const std::u16string& text, BOOL* usedDefault = nullptr, const char* def = nullptr,
                    DWORD flags = 0) {
  int n = WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, def, usedDefault);
  if (n <= 0) return "<error>";
  std::string out(static_cast<size_t>(n), '\0');
  EXPECT_EQ(WideCharToMultiByte(cp, flags, text.data(), static_cast<int>(text.size()), out.data(), n, def,
                                usedDefault),
            n);
  return out;
}

// One text and its encoding in a code page, with the bytes written in the form Hex produces.
struct RoundTrip {
  UINT cp;
  const char16_t* text;
  const char* hex;
};

// Gives each test an empty platform root and no ANSI code page from the environment. The variable
// is removed before the reset, so that the platform starts again without it. The root member
// outlives TearDown, so the last reset here still runs under the temporary root.
class CodePageTest : public ::testing::Test {
 protected:
  tarn::testing::TempRoot root_;
  void SetUp() override {
    unsetenv("TARN_ANSI_CODEPAGE");
    tarn_ResetPlatform();
  }
  void TearDown() override {
    unsetenv("TARN_ANSI_CODEPAGE");
    tarn_ResetPlatform();
  }
};

TEST_F(CodePageTest, RoundTripsBothWays) {
  const RoundTrip cases[] = {
      {1252, u"\u00e9\u20ac", "e980"},
      {1252, u"plain ascii", "706c61696e206173636969"},
      {932, u"\u65e5\u672c\u8a9e", "93fa967b8cea"},           // 日本語
      {932, u"\uff71\uff72\uff73", "b1b2b3"},                  // half-width katakana
      {932, u"\uff76\uff9e\u6f22", "b6de8abf"},                // ｶﾞ漢
      {CP_UTF8, u"\u00e9\u20ac\U0001F600", "c3a9e282acf09f9880"},
      {20127, u"abc", "616263"},
      {1250, u"\u0159", "f8"},
      {1251, u"\u0416\u0436", "c6e6"},
      {1253, u"\u03a9\u03c9", "d9f9"},
      {28592, u"\u0159", "f8"},  // ISO-8859-2
      {28605, u"\u20ac", "a4"},  // ISO-8859-15
      {437, u"\u00e9", "82"},
      {874, u"\u0e01", "a1"},
  };
  // The bytes are compared with the table before they are converted back, since two matching
  // mistakes, one in each direction, would survive a bare round trip.
  for (const auto& c : cases) {
    std::string bytes = ToBytes(c.cp, c.text);
    EXPECT_EQ(Hex(bytes), c.hex) << "code page " << c.cp;
    EXPECT_EQ(ToWide(c.cp, bytes), c.text) << "code page " << c.cp;
  }
}

TEST_F(CodePageTest, LengthMinusOneCountsTheNulAndSizeQueries) {
  const char* jp = "\x93\xfa\x96\x7b";  // 日本
  // Four bytes make two characters, and the terminator makes three.
  EXPECT_EQ(MultiByteToWideChar(932, 0, jp, -1, nullptr, 0), 3);
  WCHAR w[3];
  ASSERT_EQ(MultiByteToWideChar(932, 0, jp, -1, w, 3), 3);
  EXPECT_EQ(std::u16string(w), u"\u65e5\u672c");
  // Room for both characters but not for the terminator, which is enough to fail the call.
  WCHAR small[2] = {u'x', u'y'};
  EXPECT_EQ(MultiByteToWideChar(932, 0, jp, -1, small, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  // Two characters of two bytes each plus a one-byte terminator: 2 * 2 + 1 = 5. The later call
  // with room for 4 fails for want of the terminator alone.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65e5\u672c", -1, nullptr, 0, nullptr, nullptr), 5);
  char a[5];
  ASSERT_EQ(WideCharToMultiByte(932, 0, u"\u65e5\u672c", -1, a, 5, nullptr, nullptr), 5);
  EXPECT_STREQ(a, jp);
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"\u65e5\u672c", -1, a, 4, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// Plain ASCII is answered without a converter: sizes, short buffers and the
// NUL of a -1 length behave as for any other text.
TEST_F(CodePageTest, PlainAsciiKeepsTheSizeAndBufferRules) {
  for (UINT cp : {UINT{1252}, UINT{932}, UINT{CP_UTF8}, UINT{20127}, UINT{CP_ACP}}) {
    SCOPED_TRACE(cp);
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "Letter", -1, nullptr, 0), 7);
    WCHAR w[7] = {};
    ASSERT_EQ(MultiByteToWideChar(cp, 0, "Letter", -1, w, 7), 7);
    EXPECT_EQ(std::u16string(w), u"Letter");
    WCHAR small[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
    // Clears the error left by the previous code page's round, so the check below cannot pass on
    // an old value.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "Letter", -1, small, 6), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(small[0], u'x');  // a short buffer receives nothing
    // With an explicit length no terminator is written. The buffer still holds "ter" from the
    // earlier call after the first three characters, which is why the comparison takes a count.
    EXPECT_EQ(MultiByteToWideChar(cp, 0, "Letter", 3, w, 7), 3);
    EXPECT_EQ(std::u16string(w, 3), u"Let");
  }
}

// Converters are kept between conversions: each conversion starts from the
// converter's initial state, whatever the one before it left (a UTF-7 text
// cut inside its shifted part), and interleaved code pages keep apart.
TEST_F(CodePageTest, EachConversionStartsAfresh) {
  // In "+AKM" the letters stand for 0, 10 and 12, six bits each; the first 16 bits are 0x00A3 and
  // two padding bits remain. The text has no closing "-", so if the shifted state leaked, the "A"
  // that opens the next case would be read as more base64.
  const struct {
    UINT cp;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {CP_UTF7, "+AKM", u"\u00a3"},  // ends inside the shifted part
      {CP_UTF7, "A+-B", u"A+B"},
      {932, "\x93\xfa\x96\x7b", u"\u65e5\u672c"},
      {1252, "\xe9t\xe9", u"\u00e9t\u00e9"},
      {1251, "\xc6", u"\u0416"},
  };
  // Repeating the table makes each code page come up again after all the others have been used.
  for (int round = 0; round < 3; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.cp);
      EXPECT_EQ(ToWide(c.cp, c.bytes), c.text);
      EXPECT_EQ(ToBytes(c.cp, c.text).empty(), false);
    }
  }
  // Round trips after all that still come out as they did before it.
  EXPECT_EQ(Hex(ToBytes(932, u"\u65e5\u672c\u8a9e")), "93fa967b8cea");
  EXPECT_EQ(Hex(ToBytes(1252, u"\u00e9\u20ac")), "e980");
}

TEST_F(CodePageTest, InvalidInput) {
  // Broken UTF-8: an error when asked, else U+FFFD.
  const char bad[] = "a\xc3(";
  // The length of 3 leaves out the array's terminator. 0xC3 opens a two-byte sequence, but "("
  // cannot continue it.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bad, 3, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // Only the broken lead byte is replaced; the "(" after it is kept as a character of its own.
  EXPECT_EQ(ToWide(CP_UTF8, std::string(bad, 3)), u"a\ufffd(");
  EXPECT_EQ(ToWide(CP_UTF8, "\xed\xa0\x80"), u"\ufffd\ufffd\ufffd");  // an encoded surrogate is not text
  // A 932 lead byte without a valid trail byte.
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x81\x20", 2, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  std::u16string lenient = ToWide(932, "\x81\x20");
  // Only the space is pinned down here; what the stray lead byte turns into is left open.
  EXPECT_EQ(lenient.back(), u' ');
  // The five undefined 1252 bytes are the C1 controls, both ways.
  EXPECT_EQ(ToWide(1252, "\x81\x8d", MB_ERR_INVALID_CHARS), u"\u0081\u008d");
  EXPECT_EQ(Hex(ToBytes(1252, u"\u0081\u009d")), "819d");
  // Unpaired surrogate to UTF-8.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"a\xd800", 2, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  // The bytes ef bf bd are U+FFFD in UTF-8, so without the flag the lone surrogate is replaced
  // rather than refused.
  EXPECT_EQ(Hex(ToBytes(CP_UTF8, std::u16string(u"a\xd800", 2))), "61efbfbd");
}

TEST_F(CodePageTest, DefaultCharacterForUnmappableText) {
  BOOL used = TRUE;
  EXPECT_EQ(ToBytes(1252, u"a\u0100b", &used), "a?b");
  EXPECT_TRUE(used);
  // The flag is still TRUE from the call before, so this shows that a clean conversion writes
  // FALSE. The literal is split because "\xe9b" would be read as one longer hex escape.
  EXPECT_EQ(ToBytes(1252, u"a\u00e9b", &used), "a\xe9" "b");
  EXPECT_FALSE(used);
  EXPECT_EQ(ToBytes(1252, u"\u65e5", &used, "*"), "*");
  EXPECT_TRUE(used);
  EXPECT_EQ(ToBytes(1252, u"\U0001F600", &used), "?");  // one default for the pair
  // UTF-8 takes no default character.
  char out[8];
  // The default character and the flag pointer are each refused on their own, so the two calls
  // pass one at a time.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", 1, out, 8, "?", nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", 1, out, 8, nullptr, &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(CodePageTest, WholeTextHelpers) {
  // Fixes what CP_ACP means for the table below.
  ASSERT_TRUE(tarn_SetAnsiCodePage(1252));
  // Rows that fail expect empty hex, because a failed conversion must also empty its output.
  const struct {
    const char* what;
    UINT cp;
    std::u16string_view text;
    bool strict;
    bool ok;
    const char* hex;
  } cases[] = {
      {"empty", CP_ACP, u"", false, true, ""},
      {"empty, strict", CP_UTF8, u"", true, true, ""},
      {"ANSI", CP_ACP, u"caf\u00e9 \u20ac", false, true, "636166e92080"},
      {"unmappable becomes the default", CP_ACP, u"a\u0100b", false, true, "613f62"},
      {"unmappable fails strict", CP_ACP, u"a\u0100b", true, false, ""},
      {"mappable passes strict", 1252, u"a\u00e9", true, true, "61e9"},
      {"double-byte", 932, u"a\u65e5", true, true, "6193fa"},
      {"no terminator taken", 1252, std::u16string_view(u"ab\0c", 4), false, true, "61620063"},
      {"UTF-8", CP_UTF8, u"\u00e9", true, true, "c3a9"},
      {"lone surrogate fails strict UTF-8", CP_UTF8, std::u16string_view(u"a\xd800", 2), true, false, ""},
      {"lone surrogate replaced otherwise", CP_UTF8, std::u16string_view(u"a\xd800", 2), false, true, "61efbfbd"},
      {"unknown code page", 12345, u"a", false, false, ""},
      {"unknown code page, empty text", 12345, u"", false, false, ""},
  };
  for (const auto& c : cases) {
    // Starting from a non-empty string shows that the helper replaces the old contents, on success
    // and on failure alike.
    std::string bytes = "stale";
    EXPECT_EQ(tarn_ToCodePage(c.cp, c.text, &bytes, c.strict), c.ok) << c.what;
    EXPECT_EQ(Hex(bytes), c.hex) << c.what;
    if (!c.ok) continue;
    std::u16string back = u"stale";
    EXPECT_TRUE(tarn_FromCodePage(c.cp, bytes, &back)) << c.what;
    if (c.strict) {
      EXPECT_EQ(back, c.text) << c.what;
    }
  }
  std::u16string wide = u"stale";
  EXPECT_FALSE(tarn_FromCodePage(12345, "a", &wide));
  EXPECT_TRUE(wide.empty());
  EXPECT_FALSE(tarn_ToCodePage(CP_ACP, u"a", nullptr));
  EXPECT_FALSE(tarn_FromCodePage(CP_ACP, "a", nullptr));
  // The ANSI code page is read at each call.
  ASSERT_TRUE(tarn_SetAnsiCodePage(CP_UTF8));
  // U+0100 has no place in 1252 and failed the strict row above; the same CP_ACP call now succeeds
  // with its UTF-8 bytes c4 80.
  std::string bytes;
  EXPECT_TRUE(tarn_ToCodePage(CP_ACP, u"\u0100", &bytes, true));
  EXPECT_EQ(Hex(bytes), "c480");
}

TEST_F(CodePageTest, BadArguments) {
  WCHAR w[4];
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 0, w, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(1252, 0, nullptr, 3, w, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A null output is accepted only as a size query, with a size of 0.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "abc", 3, w, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A flag that does not suit the code page gives its own error, distinct from that of a bad
  // argument.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "abc", 3, w, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  EXPECT_EQ(WideCharToMultiByte(1252, 0x8000000, u"abc", 3, nullptr, 0, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}

TEST_F(CodePageTest, AnsiCodePageIsASetting) {
  EXPECT_EQ(GetACP(), 1252u);
  EXPECT_EQ(GetOEMCP(), 1252u);
  EXPECT_EQ(Hex(ToBytes(CP_ACP, u"\u00e9")), "e9");
  setenv("TARN_ANSI_CODEPAGE", "932", 1);
  tarn_ResetPlatform();
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(Hex(ToBytes(CP_THREAD_ACP, u"\u65e5")), "93fa");
  // A code page set by call takes precedence over the environment's 932, and the OEM code page
  // follows it as well.
  EXPECT_TRUE(tarn_SetAnsiCodePage(CP_UTF8));
  EXPECT_EQ(GetACP(), 65001u);
  EXPECT_EQ(Hex(ToBytes(CP_OEMCP, u"\u00e9")), "c3a9");
  // An unknown code page is refused and the current one stays in force.
  EXPECT_FALSE(tarn_SetAnsiCodePage(12345));
  EXPECT_EQ(GetACP(), 65001u);
  EXPECT_TRUE(tarn_SetAnsiCodePage(0));  // back to the environment's choice
  EXPECT_EQ(GetACP(), 932u);
  // A value that names no code page falls back to the default of 1252.
  setenv("TARN_ANSI_CODEPAGE", "nonsense", 1);
  tarn_ResetPlatform();
  EXPECT_EQ(GetACP(), 1252u);

  EXPECT_TRUE(IsValidCodePage(932));
  EXPECT_TRUE(IsValidCodePage(1252));
  EXPECT_TRUE(IsValidCodePage(CP_UTF8));
  EXPECT_FALSE(IsValidCodePage(12345));
  // CP_ACP stands for whichever page is set and is not itself a code page, so it does not count as
  // valid.
  EXPECT_FALSE(IsValidCodePage(CP_ACP));
}

}  // namespace
