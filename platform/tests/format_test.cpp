// The wsprintf formatter and the StringCchPrintf forms.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tarnplat/windows.h"

namespace {

// Each row keeps its call in a lambda, because the variadic arguments differ in number and type
// from row to row and could not be stored as plain data.
struct WCase {
  const char* what;
  std::u16string expected;
  std::function<int(LPWSTR)> run;
};

// Copying up to the NUL makes the comparisons below look at the text; two LPCWSTR values would
// compare as addresses.
std::u16string W(LPCWSTR s) { return std::u16string(s); }

TEST(WsprintfW, TableOfConversions) {
  // The narrow rows need a known code page: in 1252 the byte E9 is U+00E9. The page is
  // process-wide state for later tests, so it is set back with 0 at the end.
  tarn_SetAnsiCodePage(1252);
  // Short forms cut the argument to 16 bits: 65535 under %hd reads as -1, and 65537 under %hu
  // leaves 65537 - 65536 = 1. The row with %I64X followed by %d proves that all 64 bits are
  // consumed, since otherwise the 9 would be read from the wrong place.
  const WCase cases[] = {
      {"d", u"42", [](LPWSTR b) { return wsprintfW(b, u"%d", 42); }},
      {"i", u"-3", [](LPWSTR b) { return wsprintfW(b, u"%i", -3); }},
      {"width", u"   42", [](LPWSTR b) { return wsprintfW(b, u"%5d", 42); }},
      {"left", u"42   |", [](LPWSTR b) { return wsprintfW(b, u"%-5d|", 42); }},
      {"zero pad after sign", u"-0042", [](LPWSTR b) { return wsprintfW(b, u"%05d", -42); }},
      {"precision digits", u"0007", [](LPWSTR b) { return wsprintfW(b, u"%.4d", 7); }},
      {"u of -1", u"4294967295", [](LPWSTR b) { return wsprintfW(b, u"%u", -1); }},
      {"x", u"ff", [](LPWSTR b) { return wsprintfW(b, u"%x", 255); }},
      {"X", u"FF", [](LPWSTR b) { return wsprintfW(b, u"%X", 255); }},
      {"#x", u"0xff", [](LPWSTR b) { return wsprintfW(b, u"%#x", 255); }},
      {"#X", u"0XFF", [](LPWSTR b) { return wsprintfW(b, u"%#X", 255); }},
      {"#x of 0", u"0", [](LPWSTR b) { return wsprintfW(b, u"%#x", 0); }},
      {"08X", u"00ABCDEF", [](LPWSTR b) { return wsprintfW(b, u"%08X", 0xABCDEF); }},
      {"ld", u"-5", [](LPWSTR b) { return wsprintfW(b, u"%ld", static_cast<LONG>(-5)); }},
      {"lu", u"7", [](LPWSTR b) { return wsprintfW(b, u"%lu", static_cast<ULONG>(7)); }},
      {"lx", u"abc", [](LPWSTR b) { return wsprintfW(b, u"%lx", static_cast<ULONG>(0xABC)); }},
      {"hd", u"-1", [](LPWSTR b) { return wsprintfW(b, u"%hd", 65535); }},
      {"hu", u"1", [](LPWSTR b) { return wsprintfW(b, u"%hu", 65537); }},
      {"I64d", u"-1234567890123",
       [](LPWSTR b) { return wsprintfW(b, u"%I64d", static_cast<LONGLONG>(-1234567890123LL)); }},
      {"I64u", u"18446744073709551615",
       [](LPWSTR b) { return wsprintfW(b, u"%I64u", static_cast<ULONGLONG>(~0ULL)); }},
      {"I64X then d", u"1234567890AB 9",
       [](LPWSTR b) { return wsprintfW(b, u"%I64X %d", static_cast<ULONGLONG>(0x1234567890ABULL), 9); }},
      {"c wide", u"\u00e9", [](LPWSTR b) { return wsprintfW(b, u"%c", u'\u00e9'); }},
      {"lc", u"\u03a9", [](LPWSTR b) { return wsprintfW(b, u"%lc", u'\u03a9'); }},
      {"C narrow", u"A", [](LPWSTR b) { return wsprintfW(b, u"%C", 'A'); }},
      {"hc narrow", u"\u00e9", [](LPWSTR b) { return wsprintfW(b, u"%hc", '\xe9'); }},
      {"s wide", u"wide", [](LPWSTR b) { return wsprintfW(b, u"%s", u"wide"); }},
      {"S narrow", u"caf\u00e9", [](LPWSTR b) { return wsprintfW(b, u"%S", "caf\xe9"); }},
      {"hs narrow", u"nar", [](LPWSTR b) { return wsprintfW(b, u"%hs", "nar"); }},
      {"ls wide", u"wi", [](LPWSTR b) { return wsprintfW(b, u"%ls", u"wi"); }},
      {"precision cuts s", u"ab", [](LPWSTR b) { return wsprintfW(b, u"%.2s", u"abcdef"); }},
      {"width s", u"    ab|", [](LPWSTR b) { return wsprintfW(b, u"%6s|", u"ab"); }},
      {"left s", u"ab    |", [](LPWSTR b) { return wsprintfW(b, u"%-6s|", u"ab"); }},
      {"null s", u"(null)", [](LPWSTR b) { return wsprintfW(b, u"%s", static_cast<LPCWSTR>(nullptr)); }},
      {"percent", u"100%", [](LPWSTR b) { return wsprintfW(b, u"100%%"); }},
      {"unknown conversion", u"f", [](LPWSTR b) { return wsprintfW(b, u"%f"); }},
      {"mixed", u"[x=  7|name|0x1f]",
       [](LPWSTR b) { return wsprintfW(b, u"[x=%3d|%s|%#x]", 7, u"name", 31); }},
  };
  for (const auto& c : cases) {
    WCHAR buf[WSPRINTF_MAX];
    // The filler exposes a missing terminator: '#' characters would then follow the expected text.
    std::fill(std::begin(buf), std::end(buf), u'#');
    int n = c.run(buf);
    EXPECT_EQ(W(buf), c.expected) << c.what;
    // The result counts characters without the NUL, so "   42" gives 5.
    EXPECT_EQ(n, static_cast<int>(c.expected.size())) << c.what;
  }
  tarn_SetAnsiCodePage(0);
}

// Here %s and %c take narrow arguments and %S and %C wide ones, while the l and h prefixes name
// the width outright and mean the same in both forms.
TEST(WsprintfA, NarrowRulesAreTheReverse) {
  tarn_SetAnsiCodePage(1252);
  char buf[WSPRINTF_MAX];
  // The é converts to a single byte in 1252, so the total is 1+1+2+1+1+1+1 = 8.
  EXPECT_EQ(wsprintfA(buf, "%s|%S|%ls|%hs", "n", u"w\u00e9", u"l", "h"), 8);
  EXPECT_STREQ(buf, "n|w\xe9|l|h");
  EXPECT_EQ(wsprintfA(buf, "%c%C%5d", 'x', u'\u00e9', -12), 7);
  EXPECT_STREQ(buf, "x\xe9  -12");
  tarn_SetAnsiCodePage(0);
}

TEST(WsprintfW, OutputStopsAt1024CharactersWithTheNul) {
  std::u16string big(3000, u'a');
  // The 16 extra elements give an overrun somewhere to show up without leaving the array.
  WCHAR buf[WSPRINTF_MAX + 16];
  std::fill(std::begin(buf), std::end(buf), u'#');
  // A cut is not reported as an error: the result is the 1023 characters written, not the 3000
  // asked for.
  EXPECT_EQ(wsprintfW(buf, u"%s", big.c_str()), WSPRINTF_MAX - 1);
  EXPECT_EQ(buf[WSPRINTF_MAX - 1], u'\0');
  EXPECT_EQ(buf[WSPRINTF_MAX], u'#');  // nothing written past the cap
  EXPECT_EQ(W(buf), big.substr(0, WSPRINTF_MAX - 1));
  // Padding is capped the same way.
  EXPECT_EQ(wsprintfW(buf, u"%2000d", 1), WSPRINTF_MAX - 1);
  // The filler dates from before the first call, so this holds only if neither call wrote past the
  // cap.
  EXPECT_EQ(buf[WSPRINTF_MAX], u'#');

  char abuf[WSPRINTF_MAX + 16];
  std::fill(std::begin(abuf), std::end(abuf), '#');
  std::string bigA(1500, 'z');
  // The long text is the format itself, which shows that literal characters count towards the cap
  // too. It has no percent sign, so no argument is read.
  EXPECT_EQ(wsprintfA(abuf, bigA.c_str()), WSPRINTF_MAX - 1);
  EXPECT_EQ(abuf[WSPRINTF_MAX - 1], '\0');
  EXPECT_EQ(abuf[WSPRINTF_MAX], '#');
}

// A variadic function cannot pass its own "..." on, so this turns it into the va_list that
// wvsprintfW takes.
int CallV(LPWSTR out, LPCWSTR fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = wvsprintfW(out, fmt, args);
  va_end(args);
  return n;
}

TEST(WsprintfW, VaListForm) {
  WCHAR buf[64];
  EXPECT_EQ(CallV(buf, u"%s-%d", u"a", 5), 3);
  EXPECT_EQ(W(buf), u"a-5");
}

TEST(StringCchPrintf, BoundedAndExtended) {
  WCHAR buf[8];
  EXPECT_EQ(StringCchPrintfW(buf, 8, u"%d-%s", 12, u"ab"), S_OK);
  EXPECT_EQ(W(buf), u"12-ab");
  // Ten characters do not fit in 8, yet the buffer still receives the first 7 and a terminator
  // along with the error.
  EXPECT_EQ(StringCchPrintfW(buf, 8, u"%s", u"0123456789"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(W(buf), u"0123456");
  EXPECT_EQ(StringCchPrintfW(buf, 8, u"%s", u"0123456"), S_OK);  // exactly fits
  // A capacity of 0 has no room even for the terminator, and gets a different error from text that
  // is too long.
  EXPECT_EQ(StringCchPrintfW(buf, 0, u"x"), STRSAFE_E_INVALID_PARAMETER);
  WCHAR big[64];
  // These conversions go beyond the wsprintf table, where %f printed just "f". The star takes its
  // width from the arguments, so 5 and then 42 give three spaces and "42".
  EXPECT_EQ(StringCchPrintfW(big, 64, u"%.2f|%*d|%zu|%lld", 3.14159, 5, 42, static_cast<size_t>(7), -8LL), S_OK);
  EXPECT_EQ(W(big), u"3.14|   42|7|-8");
  char a[6];
  EXPECT_EQ(StringCchPrintfA(a, 6, "%s", "abcdefgh"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_STREQ(a, "abcde");
  EXPECT_EQ(StringCchPrintfA(a, 6, "%03d", 7), S_OK);
  EXPECT_STREQ(a, "007");
}

}  // namespace
