// The scramble key kept in the machine's registry: the built-in key when the
// machine names none, the machine's key when it names one, and a refusal when
// the setting is not a key. Builds without a registry have nothing to test
// here (they always use the built-in key, see scrambler_test.cpp).

#include "tarndm/scrambler.h"

#ifdef TARN_HAVE_REGISTRY

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarnplat/testing/temp_root.h"
#include "tarnplat/winreg.h"

namespace tarndm {
namespace {

using namespace std::string_literals;

class ScrambleKey : public ::testing::Test {
 protected:
  HKEY CreateDriverKey() {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kScrambleKeyRegistryPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, nullptr),
              ERROR_SUCCESS);
    return k;
  }
  void SetSetting(DWORD type, const void* data, std::size_t bytes) {
    HKEY k = CreateDriverKey();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(RegSetValueExW(k, kScrambleKeyValueName, 0, type, static_cast<const BYTE*>(data),
                             static_cast<DWORD>(bytes)),
              ERROR_SUCCESS);
    RegCloseKey(k);
  }
  void SetText(const std::u16string& text, DWORD type = REG_SZ) {
    SetSetting(type, text.c_str(), (text.size() + 1) * sizeof(char16_t));
  }

  // The key in use and the scrambled form of "abcd" it gives, both checked.
  void ExpectKey(const std::uint8_t (&want)[4], const char* abcd, const std::string& label) {
    std::uint8_t key[4] = {};
    ASSERT_EQ(scr_GetKey(key), kScrOk) << label;
    EXPECT_EQ(std::memcmp(key, want, 4), 0) << label;
    std::string scrambled, back;
    ASSERT_TRUE(ScrambleToBase64("abcd", &scrambled)) << label;
    EXPECT_EQ(scrambled, abcd) << label;
    ASSERT_TRUE(UnscrambleFromBase64(scrambled, &back)) << label;
    EXPECT_EQ(back, "abcd") << label;
  }

  tarn::testing::TempRoot root_;
};

// "abcd" XOR 4b 9e 27 d3 = 2a fc 44 b7.
constexpr char kAbcdWithBuiltInKey[] = "KvxEtw==";

TEST_F(ScrambleKey, BuiltInKeyWhenTheMachineNamesNone) {
  ExpectKey(kDefaultScrambleKey, kAbcdWithBuiltInKey, "no driver key");
  HKEY k = CreateDriverKey();
  ASSERT_NE(k, nullptr);
  const DWORD other = 7;
  ASSERT_EQ(RegSetValueExW(k, u"OtherSetting", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&other), sizeof other),
            ERROR_SUCCESS);
  RegCloseKey(k);
  ExpectKey(kDefaultScrambleKey, kAbcdWithBuiltInKey, "driver key without the value");
}

TEST_F(ScrambleKey, TheMachineSettingNamesTheKey) {
  struct Case {
    const char16_t* setting;
    std::uint8_t key[4];
    const char* abcd;  // "abcd" scrambled with that key
  } cases[] = {
      {u"5a3c96e1", {0x5A, 0x3C, 0x96, 0xE1}, "O171hQ=="},
      {u"00FFa0B9", {0x00, 0xFF, 0xA0, 0xB9}, "YZ3D3Q=="},
      {u"00000000", {0, 0, 0, 0}, "YWJjZA=="},
  };
  for (const Case& c : cases) {
    SetText(c.setting);
    ExpectKey(c.key, c.abcd, std::string(c.abcd));
  }
}

TEST_F(ScrambleKey, AChangedSettingIsSeenAtOnce) {
  // What one process stores, another reads back with the same key: the key
  // is the machine's, read on every call, never one kept per process.
  SetText(u"5a3c96e1");
  std::string first;
  ASSERT_TRUE(ScrambleToBase64("abcd", &first));
  EXPECT_EQ(first, "O171hQ==");
  SetText(u"00000000");
  std::string second;
  ASSERT_TRUE(ScrambleToBase64("abcd", &second));
  EXPECT_EQ(second, "YWJjZA==");

  HKEY k = CreateDriverKey();
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(RegDeleteValueW(k, kScrambleKeyValueName), ERROR_SUCCESS);
  RegCloseKey(k);
  ExpectKey(kDefaultScrambleKey, kAbcdWithBuiltInKey, "value removed");
}

TEST_F(ScrambleKey, AMalformedSettingIsRefused) {
  struct Case {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
  };
  const auto text = [](const std::u16string& t) {
    const auto* p = reinterpret_cast<const BYTE*>(t.c_str());
    return std::vector<BYTE>(p, p + (t.size() + 1) * sizeof(char16_t));
  };
  const Case cases[] = {
      {"not hex", REG_SZ, text(u"5a3c96zz")},
      {"seven digits", REG_SZ, text(u"5a3c96e")},
      {"nine digits", REG_SZ, text(u"5a3c96e1f")},
      {"far too long", REG_SZ, text(u"5a3c96e15a3c96e15a3c96e15a3c96e1")},
      {"empty", REG_SZ, text(u"")},
      {"leading blank", REG_SZ, text(u" 5a3c96e")},
      {"trailing blank", REG_SZ, text(u"5a3c96e1 ")},
      {"hex prefix", REG_SZ, text(u"0x5a3c96")},
      {"non-ASCII digit", REG_SZ, text(u"5a3c96e\uFF11")},
      {"expandable text", REG_EXPAND_SZ, text(u"5a3c96e1")},
      {"text list", REG_MULTI_SZ, text(u"5a3c96e1\0"s)},
      {"number", REG_DWORD, {0xE1, 0x96, 0x3C, 0x5A}},
      {"bytes", REG_BINARY, {0x5A, 0x3C, 0x96, 0xE1}},
  };
  for (const Case& c : cases) {
    SetSetting(c.type, c.data.data(), c.data.size());

    std::uint8_t key[4] = {1, 2, 3, 4};
    EXPECT_EQ(scr_GetKey(key), kScrBadKey) << c.name;
    const std::uint8_t zeros[4] = {};
    EXPECT_EQ(std::memcmp(key, zeros, 4), 0) << c.name;

    const std::uint8_t in[5] = {'s', 'e', 'c', 'r', 't'};
    std::uint8_t out[5] = {9, 9, 9, 9, 9};
    std::int32_t written = -1;
    EXPECT_EQ(scr_XorScramble(in, 5, out, &written, 5), kScrBadKey) << c.name;
    EXPECT_EQ(written, 0) << c.name;
    EXPECT_EQ(out[0], 9) << c.name;  // nothing written

    std::string result = "stale";
    EXPECT_FALSE(ScrambleToBase64("abcd", &result)) << c.name;
    EXPECT_FALSE(UnscrambleFromBase64(kAbcdWithBuiltInKey, &result)) << c.name;
  }
}

}  // namespace
}  // namespace tarndm

#endif  // TARN_HAVE_REGISTRY
