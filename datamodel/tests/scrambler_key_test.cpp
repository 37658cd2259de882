// The scramble key taken from the environment setting. This program is run
// with TARN_SCRAMBLE_KEY set (once to a valid key, once to an invalid one).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarndm/scrambler.h"

namespace tarndm {
namespace {

struct KeyCase {
  const char* setting;
  std::uint8_t key[4];
  const char* abcd;  // "abcd" scrambled with that key
};

// "abcd" XOR 5a 3c 96 e1 = 3b 5e f5 85 -> "O171hQ==".
constexpr KeyCase kValid{"5a3c96e1", {0x5A, 0x3C, 0x96, 0xE1}, "O171hQ=="};

TEST(ScrambleKey, TakenFromTheSettingOrDefault) {
  const char* setting = std::getenv(kScrambleKeyVariable);
  ASSERT_NE(setting, nullptr) << "run this program with " << kScrambleKeyVariable << " set";
  const bool valid = std::strcmp(setting, kValid.setting) == 0;
  const std::uint8_t* want = valid ? kValid.key : kDefaultScrambleKey;

  std::uint8_t key[4] = {};
  scr_GetKey(key);
  EXPECT_EQ(std::memcmp(key, want, 4), 0);

  const std::uint8_t zeros[5] = {};
  std::uint8_t out[5];
  std::int32_t written = 0;
  ASSERT_EQ(dma_XorScramble(zeros, 5, out, &written, 5), kScrOk);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], want[i % 4]) << i;

  std::string scrambled, back;
  ASSERT_TRUE(ScrambleToBase64("abcd", &scrambled));
  if (valid) {
    EXPECT_EQ(scrambled, kValid.abcd);
  }
  ASSERT_TRUE(UnscrambleFromBase64(scrambled, &back));
  EXPECT_EQ(back, "abcd");
}

TEST(ScrambleKey, RoundTripWithTheKeyInUse) {
  const std::string secret = "account 0042 / pin 7731";
  std::string scrambled, back;
  ASSERT_TRUE(ScrambleToBase64(secret, &scrambled));
  EXPECT_EQ(scrambled.find("0042"), std::string::npos);
  ASSERT_TRUE(UnscrambleFromBase64(scrambled, &back));
  EXPECT_EQ(back, secret);
}

}  // namespace
}  // namespace tarndm
