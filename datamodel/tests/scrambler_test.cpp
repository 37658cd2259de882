// Scrambler and Base64 coder: RFC 4648 vectors, result codes, bounds and
// round trips with the default key (each scrambler test on a fresh machine
// root, whose registry names no key).

#include <gtest/gtest.h>

#include <cstdint>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tarndm/scrambler.h"
#include "tarnplat/testing/temp_root.h"

namespace tarndm {
namespace {

// Checks the Base64 coder and the XOR scrambler by their result codes, the lengths they report and
// the bytes they leave behind. Most Base64 tests go through the two helpers here, which size the
// buffers and turn the reported length into a string; tests of null arguments and of tight output
// room call the coder directly. On a refused input the decoding helper still hands back what was
// decoded, so a test can pin both the code and the partial output. The scrambler tests run on a
// fixture with its own temporary root and end with text round trips through both layers.
std::string Encode(const std::string& in, std::int32_t* rc = nullptr) {
  // Leaves at least four characters more than the coding needs: 3 bytes code to 4 characters and
  // get 12, 1 byte codes to 4 and gets 8. A refusal seen through this helper is therefore not for
  // lack of room.
  std::vector<char> out(in.size() / 3 * 4 + 8, '#');
  std::int32_t written = -1;
  const std::int32_t r = scr_Base64Encode(reinterpret_cast<const std::uint8_t*>(in.data()),
                                          static_cast<std::int32_t>(in.size()), out.data(), &written,
                                          static_cast<std::int32_t>(out.size()));
  if (rc != nullptr) *rc = r;
  // The coder's output is taken by its reported length, not by a terminator. A failure gives an
  // empty string, so a caller that wants the reason must pass rc.
  return r == kScrOk ? std::string(out.data(), static_cast<std::size_t>(written)) : std::string();
}

// Decodes from a heap buffer of exactly the given length (no terminator), so
// that any read past the input is caught by the address sanitizer.
std::int32_t Decode(const std::string& in, std::string* out, std::int32_t length = -1) {
  const std::size_t n = in.size();
  std::unique_ptr<char[]> exact(new char[n == 0 ? 1 : n]);
  std::memcpy(exact.get(), in.data(), n);
  // The default of -1 means the whole string. A caller may pass a shorter length to end the input
  // early, but not a longer one, since the block holds only n characters.
  const std::int32_t len = length < 0 ? static_cast<std::int32_t>(n) : length;
  // Room for three bytes per started group of four characters and one more: a length of 7 gives 2
  // * 3 + 1 = 7 bytes.
  std::vector<std::uint8_t> buf(static_cast<std::size_t>((len + 3) / 4 * 3 + 1), 0xEE);
  std::int32_t written = -1;
  const std::int32_t rc = scr_Base64Decode(exact.get(), len, buf.data(), &written,
                                           static_cast<std::int32_t>(buf.size()));
  // Copies the output on failure too, since the tests for malformed input compare the bytes
  // decoded before the fault. If the call was refused without setting written, it is still -1 and
  // the result is empty.
  out->assign(reinterpret_cast<const char*>(buf.data()), written < 0 ? 0 : static_cast<std::size_t>(written));
  return rc;
}

struct Vector {
  const char* plain;
  const char* base64;
};

// RFC 4648, section 10.
constexpr Vector kRfc4648[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                               {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                               {"foobar", "Zm9vYmFy"}};

TEST(Base64, Rfc4648Vectors) {
  for (const auto& v : kRfc4648) {
    std::string decoded;
    if (*v.plain == '\0') {
      // The coder refuses empty input; an empty text has nothing to code.
      std::int32_t rc = 0;
      Encode(v.plain, &rc);
      EXPECT_EQ(rc, kScrBadLength);
      EXPECT_EQ(Decode(v.base64, &decoded), kScrBadLength);
      continue;
    }
    std::int32_t rc = -99;
    EXPECT_EQ(Encode(v.plain, &rc), v.base64) << v.plain;
    EXPECT_EQ(rc, kScrOk);
    EXPECT_EQ(Decode(v.base64, &decoded), kScrOk) << v.base64;
    EXPECT_EQ(decoded, v.plain);
  }
}

TEST(Base64, EncodeExamplesAndOutputSize) {
  EXPECT_EQ(Encode("abc"), "YWJj");
  EXPECT_EQ(Encode("a"), "YQ==");
  EXPECT_EQ(Encode("ab"), "YWI=");
  // The bits 000000 001111 111111 111110 give the values 0, 15, 63 and 62, so this covers the last
  // two characters of the alphabet. The explicit length is needed because the first byte is NUL.
  EXPECT_EQ(Encode(std::string("\x00\xFF\xFE", 3)), "AP/+");

  const std::uint8_t a = 'a';
  char out[4] = {'#', '#', '#', '#'};
  std::int32_t written = -1;
  EXPECT_EQ(scr_Base64Encode(&a, 1, out, &written, 3), kScrOutputTooSmall);
  EXPECT_EQ(scr_Base64Encode(&a, 1, out, &written, 4), kScrOk);
  EXPECT_EQ(written, 4);
  EXPECT_EQ(std::string(out, 4), "YQ==");  // exactly four characters, no terminator needed
}

// Each call has one fault only, so the test does not fix which check comes first when there are
// several. An output size of 0 counts as a bad length, whereas a size that is positive but too
// small gives kScrOutputTooSmall.
TEST(Base64, EncodeErrors) {
  const std::uint8_t in[3] = {1, 2, 3};
  char out[8];
  std::int32_t written = 0;
  EXPECT_EQ(scr_Base64Encode(nullptr, 3, out, &written, 8), kScrNullArgument);
  EXPECT_EQ(scr_Base64Encode(in, 3, nullptr, &written, 8), kScrNullArgument);
  EXPECT_EQ(scr_Base64Encode(in, 3, out, nullptr, 8), kScrNullArgument);
  EXPECT_EQ(scr_Base64Encode(in, 0, out, &written, 8), kScrBadLength);
  EXPECT_EQ(scr_Base64Encode(in, -1, out, &written, 8), kScrBadLength);
  EXPECT_EQ(scr_Base64Encode(in, 3, out, &written, 0), kScrBadLength);
}

// White space may stand before, between and after the characters of a group; it does not count
// towards the four.
TEST(Base64, DecodeExamples) {
  struct Case {
    const char* in;
    std::int32_t rc;
    std::string out;
  } cases[] = {
      {"YW Jj", kScrOk, "abc"},
      {"\t Y\nW\rJ\vj\f ", kScrOk, "abc"},
      {"YQ==", kScrOk, "a"},
      {"YWI=", kScrOk, "ab"},
      {"YWJjZA==", kScrOk, "abcd"},
      {"YWJjZA== \r\n", kScrOk, "abcd"},  // white space may follow the padding
      {"AP/+", kScrOk, std::string("\x00\xFF\xFE", 3)},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Decode(c.in, &out), c.rc) << c.in;
    EXPECT_EQ(out, c.out) << c.in;
  }
}

// The expected prefixes show when a byte comes out: the first byte of a group once its third
// character is accepted, the second once the fourth is. So "YQ" gives nothing, while "YQ=" gives
// "a" although both are cut short. After complete padding only white space may follow, not even
// another valid group.
TEST(Base64, DecodeRefusesCutShortInputAndDataAfterPadding) {
  struct Case {
    const char* in;
    std::string before;  // bytes decoded before the fault was seen
  } cases[] = {
      {"Y", ""},         {"YQ", ""},           {"YWJ", "a"},          {"YQ=", "a"},
      {"YWI", "a"},      {"YWJjZA", "abc"},    {"YWJjZ", "abc"},      {"YWJjZGU", "abcd"},
      {"YW Jj ZA ", "abc"},                    {"YWJjZA==ignored", "abcd"},
      {"YQ==YQ==", "a"}, {"YWI=x", "ab"},      {"YQ== =", "a"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Decode(c.in, &out), kScrMalformed) << c.in;
    EXPECT_EQ(out, c.before) << c.in;
  }
}

// Covers the '-' and '_' of the URL-safe alphabet, a control character that is not white space,
// bytes above 0x7F, which are negative where char is signed, and '=' in the first or second place
// of a group. In "YQ=A" the padding has begun, so a letter can no longer follow.
TEST(Base64, DecodeRejectsCharactersOutsideTheAlphabet) {
  struct Case {
    std::string in;
    std::string before;  // bytes decoded before the bad character
  } cases[] = {
      {"YW*j", ""},          {"YWJj*WJj", "abc"}, {"Y-Jj", ""},          {"YWJ_", "a"},
      {"=WJj", ""},          {"Y=Jj", ""},        {"YQ=A", "a"},         {"YWJj\x80WJj", "abc"},
      {"\xFFWJj", ""},       {"YW.j", ""},        {"YWJjYW\x01j", "abc"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(Decode(c.in, &out), kScrMalformed) << c.in;
    EXPECT_EQ(out, c.before) << c.in;
  }
}

TEST(Base64, DecodeNeverReadsPastItsLength) {
  std::string out;
  // Only the first group is inside the given length.
  EXPECT_EQ(Decode("YWJjZGVm", &out, 4), kScrOk);
  EXPECT_EQ(out, "abc");
  // A length that ends inside a group: the group is cut short there.
  EXPECT_EQ(Decode("YWJjZGVm", &out, 7), kScrMalformed);
  // The seven characters are "YWJj" and "ZGV": the first group gives "abc", and the V lets out the
  // 'd'. The 'e' would need the fourth character, which lies beyond the length.
  EXPECT_EQ(out, "abcd");
  // Trailing white space up to the end of the buffer.
  EXPECT_EQ(Decode("YWJj    ", &out), kScrOk);
  EXPECT_EQ(out, "abc");
  // A NUL ends the text before the length does.
  EXPECT_EQ(Decode(std::string("YWJj\0ZGVm", 9), &out), kScrOk);
  EXPECT_EQ(out, "abc");
}

TEST(Base64, DecodeErrors) {
  std::uint8_t out[6];
  std::int32_t written = 7;
  EXPECT_EQ(scr_Base64Decode(nullptr, 4, out, &written, 6), kScrNullArgument);
  EXPECT_EQ(scr_Base64Decode("YWJj", 4, nullptr, &written, 6), kScrNullArgument);
  EXPECT_EQ(scr_Base64Decode("YWJj", 4, out, nullptr, 6), kScrNullArgument);
  EXPECT_EQ(scr_Base64Decode("YWJj", 0, out, &written, 6), kScrBadLength);
  EXPECT_EQ(scr_Base64Decode("YWJj", -4, out, &written, 6), kScrBadLength);
  EXPECT_EQ(scr_Base64Decode("YWJj", 4, out, &written, 0), kScrBadLength);
  // Eight characters need room for six bytes.
  EXPECT_EQ(scr_Base64Decode("YWJjZGVm", 8, out, &written, 5), kScrOutputTooSmall);
  EXPECT_EQ(scr_Base64Decode("YWJjZGVm", 8, out, &written, 6), kScrOk);
  EXPECT_EQ(written, 6);
  EXPECT_EQ(std::memcmp(out, "abcdef", 6), 0);
}

// Tries each byte value and -1, which must not be skipped. The values 9 to 13 are tab, line feed,
// vertical tab, form feed and carriage return; NUL is not among them because it ends the text.
TEST(Base64, SkippedCharacters) {
  for (int c = -1; c < 256; ++c) {
    const bool want = c == ' ' || (c >= 9 && c <= 13);
    EXPECT_EQ(scr_IsSkippedByDecoder(c), want) << c;
  }
}

// GoogleTest builds a new fixture object for each test, so root_ exists before the test body runs
// and is gone before the next test starts.
class Scrambler : public ::testing::Test {
 protected:
  tarn::testing::TempRoot root_;
};

TEST_F(Scrambler, XorIsItsOwnInverseAndUsesTheKey) {
  const std::uint8_t in[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0x5A};
  std::uint8_t once[9], twice[9];
  std::int32_t written = 0;
  ASSERT_EQ(scr_XorScramble(in, 9, once, &written, 9), kScrOk);
  EXPECT_EQ(written, 9);
  // Zero bytes XORed with the key leave the key itself, which shows that it repeats every four
  // bytes. The ninth byte, index 8, starts a third group of one byte and so meets key byte 0
  // again.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(once[i], kDefaultScrambleKey[i % 4]) << i;
  EXPECT_EQ(once[8], 0x5A ^ kDefaultScrambleKey[0]);
  ASSERT_EQ(scr_XorScramble(once, 9, twice, &written, 9), kScrOk);
  EXPECT_EQ(std::memcmp(in, twice, 9), 0);

  std::uint8_t key[4] = {};
  ASSERT_EQ(scr_GetKey(key), kScrOk);
  EXPECT_EQ(std::memcmp(key, kDefaultScrambleKey, 4), 0);
  EXPECT_EQ(scr_GetKey(nullptr), kScrNullArgument);
}

// Input and output may be the same buffer. The check between the two passes makes sure that the
// text did change, as two calls that did nothing would also end with "secret".
TEST_F(Scrambler, XorInPlace) {
  std::uint8_t buf[6] = {'s', 'e', 'c', 'r', 'e', 't'};
  std::int32_t written = 0;
  ASSERT_EQ(scr_XorScramble(buf, 6, buf, &written, 6), kScrOk);
  EXPECT_NE(std::memcmp(buf, "secret", 6), 0);
  ASSERT_EQ(scr_XorScramble(buf, 6, buf, &written, 6), kScrOk);
  EXPECT_EQ(std::memcmp(buf, "secret", 6), 0);
}

TEST_F(Scrambler, XorErrors) {
  const std::uint8_t in[6] = {1, 2, 3, 4, 5, 6};
  std::uint8_t out[6] = {};
  std::int32_t written = -1;
  EXPECT_EQ(scr_XorScramble(in, 0, out, &written, 6), kScrBadLength);
  EXPECT_EQ(scr_XorScramble(in, -1, out, &written, 6), kScrBadLength);
  EXPECT_EQ(scr_XorScramble(in, 6, out, &written, 0), kScrBadLength);
  EXPECT_EQ(scr_XorScramble(nullptr, 6, out, &written, 6), kScrNullArgument);
  EXPECT_EQ(scr_XorScramble(in, 6, nullptr, &written, 6), kScrNullArgument);
  EXPECT_EQ(scr_XorScramble(in, 6, out, nullptr, 6), kScrNullArgument);
  // Room for five of six bytes: the first group of four is done, then it stops.
  std::memset(out, 0, sizeof out);
  EXPECT_EQ(scr_XorScramble(in, 6, out, &written, 5), kScrOutputTooSmall);
  // On failure written counts the finished groups. The fifth byte would fit, but its group of two
  // does not, so none of that group is stored.
  EXPECT_EQ(written, 4);
  EXPECT_EQ(out[4], 0);
  EXPECT_EQ(scr_XorScramble(in, 6, out, &written, 3), kScrOutputTooSmall);
  // With room for three bytes not even the first group fits, and the count left by the call before
  // is reset to 0.
  EXPECT_EQ(written, 0);
}

TEST_F(Scrambler, RoundTrips) {
  const std::string texts[] = {"",
                               "a",
                               "pw",
                               "PIN",
                               "1234",
                               "user@example.com",
                               std::string("\x00\x01\xFF\x80 binary", 11),
                               std::string(173, 'Q')};
  for (const auto& t : texts) {
    std::string scrambled, back;
    ASSERT_TRUE(ScrambleToBase64(t, &scrambled)) << t;
    // Four characters for each started group of three bytes: 173 bytes give 175 / 3 * 4 = 232. The
    // empty text gives 0 and succeeds here, though the Base64 calls themselves refuse a length of
    // 0.
    EXPECT_EQ(scrambled.size(), (t.size() + 2) / 3 * 4);
    // An empty string is found in any string, so the search would fail for it.
    if (!t.empty()) {
      EXPECT_EQ(scrambled.find(t), std::string::npos);
    }
    for (char c : scrambled) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '=');
    ASSERT_TRUE(UnscrambleFromBase64(scrambled, &back)) << scrambled;
    EXPECT_EQ(back, t);
  }
  std::string out = "stale";
  EXPECT_FALSE(UnscrambleFromBase64("not*base64", &out));
  EXPECT_FALSE(ScrambleToBase64("x", nullptr));
}

// A key is exactly eight hexadecimal digits in either case, the first pair being byte 0. The
// prefixed and the space-led texts have eight characters too, but are refused for what they
// contain.
TEST_F(Scrambler, ParseKeySetting) {
  struct Case {
    const char* text;
    bool ok;
    std::uint8_t key[4];
  } cases[] = {{"5a3c96e1", true, {0x5A, 0x3C, 0x96, 0xE1}},
               {"00FFa0B9", true, {0x00, 0xFF, 0xA0, 0xB9}},
               {"5a3c96e", false, {}},
               {"5a3c96e1f", false, {}},
               {"0x5a3c96", false, {}},
               {"5a3c96zz", false, {}},
               {" 5a3c96e", false, {}},
               {"", false, {}},
               {nullptr, false, {}}};
  for (const auto& c : cases) {
    std::uint8_t key[4] = {1, 2, 3, 4};
    EXPECT_EQ(scr_ParseKey(c.text, key), c.ok) << (c.text ? c.text : "(null)");
    // A refused text must leave the caller's key as it was, even "5a3c96zz", whose first three
    // pairs are valid.
    const std::uint8_t untouched[4] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(key, c.ok ? c.key : untouched, 4), 0) << (c.text ? c.text : "(null)");
  }
}

}  // namespace
}  // namespace tarndm
