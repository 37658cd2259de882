// Scalars, texts and log fonts by public number.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "dma_test_support.h"
#include "tarndm/scrambler.h"
#include "tarnplat/winbase.h"
#ifdef TARN_HAVE_REGISTRY
#include "tarnplat/winreg.h"
#endif

using namespace tarndm;
using dmatest::DmaFixture;

namespace {

using DmaValues = DmaFixture;

// Public numbers and function IDs are separate ranges that partly overlap: public 0x01C1 is
// function 0x0501, while public 0x0501 is function 0x2009. Each value is written by public number
// and then checked through both routes.
TEST_F(DmaValues, ScalarRoundTripsByPublicNumber) {
  struct Case {
    WORD dmaId;
    std::uint16_t fid;
    LONG value;
    LONGLONG expected;  // as read back
  };
  const Case cases[] = {
      {0x000C, 0x000C, 3, 3},                  // dmCopies, signed 16-bit
      {0x0007, 0x0007, 2, 2},                  // orientation
      {0x0150, 0x0150, 0xFF, 0xFF},            // byte presented as u16, zero-extended
      {0x01C1, 0x0501, 1, 1},                  // bit
      {0x01C4, 0x0504, 1, 1},                  // inverted bit reads back as written
      {0x0111, 0x0111, -2, 0xFFFFFFFE},        // DWORD, zero-extended
      {0x0501, 0x2009, 123456, 123456},        // printer block, 32-bit
      {0x0301, 0x1001, 1, 1},                  // installed-option bit
      {0x000E, 0x000E, (600 << 16) | 300, (600 << 16) | 300},  // quality and Y resolution packed
      {0x000E, 0x000E, static_cast<LONG>(0xFFFCFFFFu), 0xFFFCFFFF},  // quality -4, Y resolution -1
  };
  for (const Case& c : cases) {
    ASSERT_EQ(DMA_SetValue(&ctx, c.dmaId, c.value), DMA_OK) << std::hex << c.dmaId;
    // The pattern in the upper half shows that the call stores just the low 32 bits. Callers must
    // therefore clear the variable themselves before using all 64, and a value such as -2 is not
    // sign-extended.
    LONGLONG v = 0x1122334455667788LL;
    ASSERT_EQ(DMA_GetValue(&ctx, c.dmaId, &v), DMA_OK) << std::hex << c.dmaId;
    EXPECT_EQ(static_cast<std::uint32_t>(v), static_cast<std::uint32_t>(c.expected)) << std::hex << c.dmaId;
    EXPECT_EQ(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32), 0x11223344u)
        << "the high half is the caller's";
    // The internal read must agree in its low 32 bits, for the packed number too: quality 600 lies
    // in the high half and Y resolution 300 in the low one.
    EXPECT_EQ(static_cast<std::uint32_t>(Get(c.fid)), static_cast<std::uint32_t>(c.expected)) << std::hex << c.fid;
  }
  SHORT copies = 0;
  // Checks the real DEVMODE member, so a matching error in the set and get calls would not go
  // unnoticed.
  std::memcpy(&copies, devmode.data() + offsetof(DEVMODEW, dmCopies), 2);
  EXPECT_EQ(copies, 3);
}

// A number that is no scalar gets a code saying what it is instead, and get and set must answer
// alike.
TEST_F(DmaValues, ScalarCallResultCodes) {
  struct Case {
    WORD dmaId;
    LONG expected;
  };
  const Case cases[] = {
      {0x0103, DMA_ERR_IS_TEXT},    {0x0130, DMA_ERR_IS_LOGFONT}, {0x023A, DMA_ERR_UNKNOWN_ID},
      {0x0000, DMA_ERR_UNKNOWN_ID}, {0xA001, DMA_ERR_IS_TEXT},    {0xA002, DMA_ERR_IS_TEXT},
      {0x9001, DMA_ERR_IS_TEXT},
  };
  for (const Case& c : cases) {
    LONGLONG v = 0;
    EXPECT_EQ(DMA_GetValue(&ctx, c.dmaId, &v), c.expected) << std::hex << c.dmaId;
    EXPECT_EQ(DMA_SetValue(&ctx, c.dmaId, 1), c.expected) << std::hex << c.dmaId;
  }
  LONGLONG v = 0;
  EXPECT_EQ(DMA_GetValue(nullptr, 0x000C, &v), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_SetValue(nullptr, 0x000C, 1), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_GetValue(&ctx, 0x000C, nullptr), DMA_ERR_FAILED);
  // A derived setting that cannot follow its source: the core refuses.
  EXPECT_EQ(DMA_SetValue(&ctx, 0x010B, 9), DMA_ERR_FAILED);
  // A printer-block setting without a printer block.
  ctx.printerData = nullptr;
  EXPECT_EQ(DMA_GetValue(&ctx, 0x0501, &v), DMA_ERR_FAILED);
  // Settings in the DEVMODE do not need the printer block and keep working without it.
  EXPECT_EQ(DMA_GetValue(&ctx, 0x000C, &v), DMA_OK);
}

// DMA_GetStringData asks for room for the whole field, not for the text in it. Sizes count
// characters and include the NUL.
TEST_F(DmaValues, TextRoundTripAndSizes) {
  DWORD size = 0;
  EXPECT_EQ(DMA_GetStringData(&ctx, 0x0103, nullptr, &size), DMA_ERR_BUFFER);
  EXPECT_EQ(size, 32u);  // 64-byte field, in characters
  ASSERT_EQ(DMA_SetStringData(&ctx, 0x0103, "Model 5000", 11), DMA_OK);
  EXPECT_EQ(WideField(0x0103), u"Model 5000");
  EXPECT_EQ(GetText(0x0103), "Model 5000");

  char small[8];
  size = sizeof(small);
  // Eight is refused because it is below the field's 32 characters, and the call puts the needed
  // size into the variable.
  EXPECT_EQ(DMA_GetStringData(&ctx, 0x0103, small, &size), DMA_ERR_BUFFER);
  EXPECT_EQ(size, 32u);
  size = 5;
  // A null buffer counts as a size query only together with size 0.
  EXPECT_EQ(DMA_GetStringData(&ctx, 0x0103, nullptr, &size), DMA_ERR_FAILED);

  const std::string longest(31, 'x');
  // 31 characters and the NUL fill the field exactly; one character more is refused below.
  EXPECT_EQ(DMA_SetStringData(&ctx, 0x0103, longest.c_str(), 32), DMA_OK);
  EXPECT_EQ(GetText(0x0103), longest);
  const std::string tooLong(32, 'y');
  EXPECT_EQ(DMA_SetStringData(&ctx, 0x0103, tooLong.c_str(), 33), DMA_ERR_TOO_LONG);
  // A length that understates the text still never overruns the field.
  EXPECT_EQ(DMA_SetStringData(&ctx, 0x0103, tooLong.c_str(), 4), DMA_ERR_TOO_LONG);
  // The refused calls must not have touched the stored text.
  EXPECT_EQ(GetText(0x0103), longest);
}

// This field holds narrow text, so it is stored without widening and its size of 49 is in bytes as
// well as characters.
TEST_F(DmaValues, AnsiFieldKeepsItsBytes) {
  DWORD size = 0;
  EXPECT_EQ(DMA_GetStringData(&ctx, 0x0149, nullptr, &size), DMA_ERR_BUFFER);
  EXPECT_EQ(size, 49u);
  ASSERT_EQ(DMA_SetStringData(&ctx, 0x0149, "plain ansi", 11), DMA_OK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FieldAddress(0x0149))), "plain ansi");
  char buf[49];
  size = sizeof(buf);
  ASSERT_EQ(DMA_GetStringData(&ctx, 0x0149, buf, &size), DMA_OK);
  EXPECT_STREQ(buf, "plain ansi");
  // The text is short, but the stated length of 50 exceeds the field's 49 and is refused for that
  // alone.
  EXPECT_EQ(DMA_SetStringData(&ctx, 0x0149, "x", 50), DMA_ERR_TOO_LONG);
  size = 0;
  char len[16];
  EXPECT_EQ(DMA_GetStringData_StrLength(&ctx, 0x0149, nullptr, &size), DMA_ERR_BUFFER);
  // The StrLength form counts the text and its NUL, 10 + 1, instead of the field.
  EXPECT_EQ(size, 11u);
  size = sizeof(len);
  ASSERT_EQ(DMA_GetStringData_StrLength(&ctx, 0x0149, len, &size), DMA_OK);
  EXPECT_STREQ(len, "plain ansi");
}

// All four text calls must classify a number in the same way, whether they read or write.
TEST_F(DmaValues, TextCallResultCodes) {
  struct Case {
    WORD dmaId;
    LONG expected;
  };
  const Case cases[] = {{0x000C, DMA_ERR_NOT_TEXT},
                        {0x0130, DMA_ERR_IS_LOGFONT},
                        {0x023A, DMA_ERR_UNKNOWN_ID},
                        {0x9000, DMA_ERR_UNKNOWN_ID}};
  for (const Case& c : cases) {
    char buf[64];
    DWORD size = sizeof(buf);
    EXPECT_EQ(DMA_GetStringData(&ctx, c.dmaId, buf, &size), c.expected) << std::hex << c.dmaId;
    EXPECT_EQ(DMA_SetStringData(&ctx, c.dmaId, "a", 2), c.expected) << std::hex << c.dmaId;
    EXPECT_EQ(DMA_GetStringData_StrLength(&ctx, c.dmaId, buf, &size), c.expected) << std::hex << c.dmaId;
    EXPECT_EQ(DMA_SetStringData_StrLength(&ctx, c.dmaId, "a"), c.expected) << std::hex << c.dmaId;
  }
  EXPECT_EQ(DMA_SetStringData(&ctx, 0x0103, nullptr, 0), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_SetStringData_StrLength(&ctx, 0x0103, nullptr), DMA_ERR_FAILED);
  // The missing context is reported before the equally missing size pointer is used.
  EXPECT_EQ(DMA_GetStringData(nullptr, 0x0103, nullptr, nullptr), DMA_ERR_FAILED);
}

// The length is the limit of what may be read from the caller, and the NUL has to lie within it.
// For "abcd" with its NUL, length 5 is accepted and length 4 refused. The rule must hold for wide,
// narrow, scrambled and fax header texts alike, since each is a target here.
TEST_F(DmaValues, SetStringDataReadsNoMoreThanItsLength) {
  struct Target {
    WORD dmaId;
    WORD readBack;   // the number that reads the stored text
    bool scrambled;  // stored in its scrambled form
  } targets[] = {{0x0103, 0x0103, false}, {0x0149, 0x0149, false}, {0x9001, 0x0427, true}, {0xA001, 0xA001, false}};
  struct Case {
    const char* name;
    // The explicit size of 5 in the table keeps the NUL as part of the string's data.
    std::string bytes;  // the caller's whole buffer
    DWORD length;
    LONG rc;
  } cases[] = {
      {"no terminator within the length", "abcde", 5, DMA_ERR_TOO_LONG},
      {"terminator in the last byte", std::string("abcd\0", 5), 5, DMA_OK},
      {"terminator just past the length", std::string("abcd\0", 5), 4, DMA_ERR_TOO_LONG},
      {"length short of the text", std::string("abcd\0", 5), 2, DMA_ERR_TOO_LONG},
  };
  // Gives the form a text should have when read back, which is the scrambled one for write-only
  // numbers.
  const auto stored = [](const Target& t, const std::string& text) {
    std::string scrambled;
    EXPECT_TRUE(ScrambleToBase64(text, &scrambled));
    return t.scrambled ? scrambled : text;
  };
  for (const Target& t : targets) {
    for (const Case& c : cases) {
      // Stores a known text before each case, so a refused call can be recognised by "keep" still
      // being there.
      ASSERT_EQ(DMA_SetStringData(&ctx, t.dmaId, "keep", 5), DMA_OK) << std::hex << t.dmaId;
      // A heap block of exactly the caller's bytes: any read past it is
      // caught by the address sanitizer.
      std::unique_ptr<char[]> exact(new char[c.bytes.size()]);
      std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
      EXPECT_EQ(DMA_SetStringData(&ctx, t.dmaId, exact.get(), c.length), c.rc) << c.name << ", " << std::hex << t.dmaId;
      EXPECT_EQ(GetText(t.readBack), stored(t, c.rc == DMA_OK ? "abcd" : "keep"))
          << c.name << ", " << std::hex << t.dmaId;
    }
  }
}

TEST_F(DmaValues, StrLengthCallsSizeByTheText) {
  ASSERT_EQ(DMA_SetStringData_StrLength(&ctx, 0x0103, "ABC"), DMA_OK);
  DWORD size = 0;
  EXPECT_EQ(DMA_GetStringData_StrLength(&ctx, 0x0103, nullptr, &size), DMA_ERR_BUFFER);
  // "ABC" and its NUL, although the field itself would hold 32.
  EXPECT_EQ(size, 4u);
  char buf[4];
  size = 3;
  EXPECT_EQ(DMA_GetStringData_StrLength(&ctx, 0x0103, buf, &size), DMA_ERR_BUFFER);
  // A buffer that is too small gets the needed size here as well.
  EXPECT_EQ(size, 4u);
  size = 7;
  EXPECT_EQ(DMA_GetStringData_StrLength(&ctx, 0x0103, nullptr, &size), DMA_ERR_FAILED);
  size = sizeof(buf);
  ASSERT_EQ(DMA_GetStringData_StrLength(&ctx, 0x0103, buf, &size), DMA_OK);
  EXPECT_STREQ(buf, "ABC");
  // The field is cleared before the new text goes in.
  ASSERT_EQ(DMA_SetStringData(&ctx, 0x0103, "longer text", 12), DMA_OK);
  ASSERT_EQ(DMA_SetStringData_StrLength(&ctx, 0x0103, "Z"), DMA_OK);
  // Z and its NUL cover bytes 0 to 3. Byte 4 held the third character of "longer text" and would
  // still hold it if the field were not cleared.
  EXPECT_EQ(FieldAddress(0x0103)[4], 0);
  // Without a length argument the field alone sets the limit, 31 characters and the NUL.
  EXPECT_EQ(DMA_SetStringData_StrLength(&ctx, 0x0103, std::string(32, 'q').c_str()), DMA_ERR_TOO_LONG);
  EXPECT_EQ(DMA_SetStringData_StrLength(&ctx, 0x0103, std::string(31, 'q').c_str()), DMA_OK);
}

// A number of the 0x9000 range takes plain text and stores it scrambled. The plain text cannot be
// read back through it; only the ordinary number shows the stored form.
TEST_F(DmaValues, WriteOnlyNumbersStoreScrambledText) {
  ASSERT_EQ(DMA_SetStringData(&ctx, 0x9001, "secret-12345", 13), DMA_OK);
  std::string expected;
  ASSERT_TRUE(ScrambleToBase64("secret-12345", &expected));
  // Base64 turns each 3 bytes into 4 characters, so 12 become 16.
  EXPECT_EQ(expected.size(), 16u);
  EXPECT_EQ(GetText(0x0427), expected);  // the ordinary number reads the stored form
  EXPECT_EQ(GetText(0x0427).find("secret"), std::string::npos);

  char buf[64];
  DWORD size = sizeof(buf);
  // Reading fails even with enough room, while the size query below still works.
  EXPECT_EQ(DMA_GetStringData(&ctx, 0x9001, buf, &size), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_GetStringData_StrLength(&ctx, 0x9001, buf, &size), DMA_ERR_FAILED);
  size = 0;
  EXPECT_EQ(DMA_GetStringData(&ctx, 0x9001, nullptr, &size), DMA_ERR_BUFFER);
  // The largest plain text is 12 characters and its NUL.
  EXPECT_EQ(size, 13u);

  // The first call states a length above 13, the second passes 13 characters with no NUL among
  // them; neither changes the stored text.
  EXPECT_EQ(DMA_SetStringData(&ctx, 0x9001, "abc", 14), DMA_ERR_TOO_LONG);
  EXPECT_EQ(DMA_SetStringData(&ctx, 0x9001, "secret-123456", 13), DMA_ERR_TOO_LONG);
  EXPECT_EQ(GetText(0x0427), expected);

  // The StrLength form scrambles as well.
  ASSERT_EQ(DMA_SetStringData_StrLength(&ctx, 0x9004, "pin"), DMA_OK);
  std::string pin;
  ASSERT_TRUE(ScrambleToBase64("pin", &pin));
  // The stored field is known here by its function ID, so it is converted to the public number
  // that GetText expects.
  EXPECT_EQ(GetText(dma_InternalToPublicId(0x1437)), pin);

  // An empty text clears the stored form.
  ASSERT_EQ(DMA_SetStringData(&ctx, 0x9001, "", 1), DMA_OK);
  EXPECT_EQ(GetText(0x0427), "");
}

#ifdef TARN_HAVE_REGISTRY
TEST_F(DmaValues, WriteOnlyNumbersFailWhenTheMachineKeyIsMalformed) {
  // Stored while the built-in key still applies, so there is an earlier value that the failing
  // calls could damage.
  ASSERT_EQ(DMA_SetStringData(&ctx, 0x9001, "before", 7), DMA_OK);
  const std::string stored = GetText(0x0427);
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kScrambleKeyRegistryPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            ERROR_SUCCESS);
  const std::u16string bad = u"5a3c96zz";
  // The registry takes the size in bytes with the NUL included: 8 characters give 18.
  ASSERT_EQ(RegSetValueExW(k, kScrambleKeyValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(bad.c_str()),
                           static_cast<DWORD>((bad.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(k);
  // Scrambled with some other key the text could not be read back: refused.
  EXPECT_EQ(DMA_SetStringData(&ctx, 0x9001, "after", 6), DMA_ERR_FAILED);
  EXPECT_EQ(DMA_SetStringData_StrLength(&ctx, 0x9001, "after"), DMA_ERR_FAILED);
  // The failure must come before the field is cleared, or the old text would be lost.
  EXPECT_EQ(GetText(0x0427), stored);
  // Plain texts do not depend on the key.
  EXPECT_EQ(DMA_SetStringData(&ctx, 0x0103, "plain", 6), DMA_OK);
}
#endif

// The limit has to follow from the scrambled length. Base64 makes 172 characters of 129 bytes but
// 176 of 130, so 129 is the longest text accepted.
TEST_F(DmaValues, LongWriteOnlyTextsAreCheckedForTheirScrambledLength) {
  DWORD size = 0;
  EXPECT_EQ(DMA_GetStringData(&ctx, 0x9009, nullptr, &size), DMA_ERR_BUFFER);
  EXPECT_EQ(size, 130u);
  const std::string fits(129, 'k');
  ASSERT_EQ(DMA_SetStringData(&ctx, 0x9009, fits.c_str(), 130), DMA_OK);
  std::string expected;
  ASSERT_TRUE(ScrambleToBase64(fits, &expected));
  EXPECT_EQ(GetText(0x0458), expected);
  // 172 is the length of the longest accepted scrambled form; as plain text it is still too long,
  // because it grows when encoded.
  for (std::size_t n : {130u, 150u, 172u}) {
    const std::string text(n, 'm');
    EXPECT_EQ(DMA_SetStringData(&ctx, 0x9009, text.c_str(), static_cast<DWORD>(n + 1)), DMA_ERR_TOO_LONG) << n;
    // Understating the length as 10 does not get a long text through either.
    EXPECT_EQ(DMA_SetStringData(&ctx, 0x900A, text.c_str(), 10), DMA_ERR_TOO_LONG) << n;
  }
  EXPECT_EQ(GetText(0x0458), expected);  // unchanged
}

// The texts of the fax block have numbers of their own and live in the fax header, not among the
// settings.
TEST_F(DmaValues, FaxHeaderTexts) {
  ASSERT_EQ(DMA_SetStringData(&ctx, 0xA001, "Cover title", 12), DMA_OK);
  EXPECT_EQ(dmatest::WideOf(FaxHeader()->title, 41), u"Cover title");
  EXPECT_EQ(GetText(0xA001), "Cover title");
  DWORD size = 0;
  EXPECT_EQ(DMA_GetStringData(&ctx, 0xA001, nullptr, &size), DMA_ERR_BUFFER);
  // The size follows the text here, 11 characters and the NUL, not the 41 of the title field.
  EXPECT_EQ(size, 12u);

  EXPECT_EQ(DMA_SetStringData(&ctx, 0xA001, std::string(40, 't').c_str(), 41), DMA_OK);
  // The title holds 40 characters and a NUL; the second text holds 670 and a NUL.
  EXPECT_EQ(DMA_SetStringData(&ctx, 0xA001, std::string(41, 't').c_str(), 42), DMA_ERR_TOO_LONG);
  EXPECT_EQ(DMA_SetStringData(&ctx, 0xA002, std::string(670, 'u').c_str(), 671), DMA_OK);
  EXPECT_EQ(GetText(0xA002), std::string(670, 'u'));
  EXPECT_EQ(DMA_SetStringData(&ctx, 0xA002, std::string(671, 'u').c_str(), 672), DMA_ERR_TOO_LONG);

  // Clears the signature to show that writing a header text restores it.
  std::memset(fax.data(), 0, 16);
  ASSERT_EQ(DMA_SetStringData(&ctx, 0xA002, "x", 2), DMA_OK);
  EXPECT_EQ(std::memcmp(fax.data(), u"DFAX001", 16), 0);  // the signature is written again

  ctx.faxHeader = nullptr;
  // Without a fax header these numbers count as unknown, not as a failed call.
  EXPECT_EQ(DMA_SetStringData(&ctx, 0xA001, "x", 2), DMA_ERR_UNKNOWN_ID);
  EXPECT_EQ(DMA_GetStringData(&ctx, 0xA001, nullptr, &size), DMA_ERR_UNKNOWN_ID);
  EXPECT_EQ(dma_SetFaxHeaderString(0xA003, fax.data(), "x"), DMA_ERR_UNKNOWN_ID);
}

// The font goes in and comes out as LOGFONTA but is stored as LOGFONTW. The height of 70000 does
// not fit in 16 bits and so shows that no value is narrowed on the way.
TEST_F(DmaValues, LogFontRoundTripKeepsFullValues) {
  DWORD size = 0;
  EXPECT_EQ(DMA_GetLogFontData(&ctx, 0x0130, nullptr, &size), DMA_ERR_BUFFER);
  EXPECT_EQ(size, 60u);
  // Zeroing the whole structure also clears the face name behind its NUL, which the byte
  // comparison at the end relies on.
  LOGFONTA in{};
  in.lfHeight = 70000;
  in.lfWidth = -12;
  in.lfEscapement = 900;
  in.lfOrientation = 900;
  in.lfWeight = 700;
  in.lfItalic = 1;
  in.lfCharSet = 128;
  in.lfPitchAndFamily = 0x22;
  std::strcpy(in.lfFaceName, "Arial Narrow");
  ASSERT_EQ(DMA_SetLogFontData(&ctx, 0x0130, &in, sizeof(in)), DMA_OK);
  LOGFONTW stored;
  std::memcpy(&stored, FieldAddress(0x0130), sizeof(stored));
  EXPECT_EQ(stored.lfHeight, 70000);
  EXPECT_EQ(stored.lfWidth, -12);
  EXPECT_EQ(dmatest::WideOf(stored.lfFaceName, 32), u"Arial Narrow");

  LOGFONTA out;
  // The filler reveals bytes the call does not write, the rest of the face name included.
  std::memset(&out, 0x5A, sizeof(out));
  size = sizeof(out);
  ASSERT_EQ(DMA_GetLogFontData(&ctx, 0x0130, &out, &size), DMA_OK);
  EXPECT_EQ(std::memcmp(&in, &out, sizeof(in)), 0);
  EXPECT_EQ(Get(0x0132), 70000u);  // the font's height as its own setting
}

// As with the other calls, a number of another type is answered with what it is. For a font number
// the size must be exactly that of a LOGFONTA, 60 bytes.
TEST_F(DmaValues, LogFontCallResultCodes) {
  LOGFONTA f{};
  DWORD size = sizeof(f);
  const std::pair<WORD, LONG> cases[] = {{0x000C, DMA_ERR_NOT_TEXT},
                                         {0x0103, DMA_ERR_IS_TEXT},
                                         {0xA001, DMA_ERR_IS_TEXT},
                                         {0x023A, DMA_ERR_UNKNOWN_ID}};
  for (const auto& [id, expected] : cases) {
    EXPECT_EQ(DMA_GetLogFontData(&ctx, id, &f, &size), expected) << std::hex << id;
    EXPECT_EQ(DMA_SetLogFontData(&ctx, id, &f, sizeof(f)), expected) << std::hex << id;
  }
  // One byte too many and one too few have different codes, and a null font of the right size has
  // a third.
  EXPECT_EQ(DMA_SetLogFontData(&ctx, 0x0165, &f, 61), DMA_ERR_TOO_LONG);
  EXPECT_EQ(DMA_SetLogFontData(&ctx, 0x0165, &f, 59), DMA_ERR_BUFFER);
  EXPECT_EQ(DMA_SetLogFontData(&ctx, 0x0165, nullptr, 60), DMA_ERR_FAILED);
  size = 59;
  EXPECT_EQ(DMA_GetLogFontData(&ctx, 0x0165, &f, &size), DMA_ERR_BUFFER);
  size = 3;
  // As with texts, a null buffer together with a size other than 0 is an error.
  EXPECT_EQ(DMA_GetLogFontData(&ctx, 0x0165, nullptr, &size), DMA_ERR_FAILED);
  std::memset(f.lfFaceName, 'F', sizeof(f.lfFaceName));  // 32 characters leave no room for the NUL
  EXPECT_EQ(DMA_SetLogFontData(&ctx, 0x0165, &f, sizeof(f)), DMA_ERR_TOO_LONG);
}

// Both conversions allocate the result and hand it to the caller, who frees it with GlobalFree.
// The reported length leaves out the NUL.
TEST(DmaTextConversion, NewBuffersAndCodePageFallback) {
  for (const UINT cp : {0u, 1252u, 4242u /* unknown: the ANSI code page is used */}) {
    LPWSTR wide = nullptr;
    int wlen = -1;
    ASSERT_TRUE(dma_AnsiToWideAlloc("Tarn", &wide, &wlen, cp)) << cp;
    EXPECT_EQ(wlen, 4);
    EXPECT_EQ(std::u16string(wide), u"Tarn");
    LPSTR ansi = nullptr;
    int alen = -1;
    ASSERT_TRUE(dma_WideToAnsiAlloc(wide, &ansi, &alen, cp)) << cp;
    EXPECT_EQ(alen, 4);
    EXPECT_STREQ(ansi, "Tarn");
    GlobalFree(ansi);
    GlobalFree(wide);
  }
  // Starting from a non-null value shows that a failed conversion sets the result to null, so a
  // caller may test or free it.
  LPSTR out = reinterpret_cast<LPSTR>(1);
  EXPECT_FALSE(dma_WideToAnsiAlloc(nullptr, &out, nullptr, 0));
  EXPECT_EQ(out, nullptr);
  LPWSTR wout = nullptr;
  EXPECT_FALSE(dma_AnsiToWideAlloc(nullptr, &wout, nullptr, 0));
}

}  // namespace
