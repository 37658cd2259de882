// MD5 against the test suite of RFC 1321 and against OpenSSL's libcrypto.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarnstore/md5.h"

namespace {

// Writes each byte as two lowercase digits, high half first, so the byte 0x0c becomes "0c" and
// keeps its leading zero.
std::string Hex(const std::uint8_t* d, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s.push_back(kDigits[d[i] >> 4]);
    s.push_back(kDigits[d[i] & 15]);
  }
  return s;
}

std::string Md5Hex(const std::string& text) {
  std::uint8_t digest[tarnstore::kMd5DigestSize];
  md5_Digest(text.data(), text.size(), digest);
  return Hex(digest, sizeof digest);
}

TEST(Md5, Rfc1321TestSuite) {
  // The two longest inputs, 62 and 80 characters, need a second 64-byte block: MD5 appends at
  // least one padding byte and an 8-byte length, and 62 + 9 exceeds 64.
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(c.text), c.digest) << '"' << c.text << '"';
}

TEST(Md5, AgreesWithOpenSslOverLengths0To200) {
  // The range crosses the block ends at 64, 128 and 192, and the points just before them where the
  // padding spills over: 55 + 9 bytes fill one block, 56 + 9 need two.
  for (std::size_t n = 0; n <= 200; ++n) {
    std::vector<std::uint8_t> data(n);
    // The length is mixed into the bytes, so a longer input is not simply a shorter one extended.
    for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i * 131 + n);
    std::uint8_t ours[tarnstore::kMd5DigestSize];
    md5_Digest(data.data(), n, ours);
    std::uint8_t theirs[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(EVP_Digest(data.data(), n, theirs, &length, EVP_md5(), nullptr), 1);
    ASSERT_EQ(length, tarnstore::kMd5DigestSize);
    EXPECT_EQ(Hex(ours, 16), Hex(theirs, 16)) << "length " << n;
  }
}

TEST(Md5, PiecewiseUpdatesGiveTheSameDigest) {
  std::vector<std::uint8_t> data(200);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  std::uint8_t whole[16];
  md5_Digest(data.data(), data.size(), whole);
  // Piece sizes lie around the padding limit and the block size, so updates leave partly filled
  // blocks, end exactly on a block or span more than one.
  for (std::size_t piece : {1u, 7u, 55u, 56u, 63u, 64u, 65u, 128u}) {
    tarnstore::Md5Context context;
    md5_Init(&context);
    // The last piece is cut to what remains: pieces of 7 give 28 full updates, 196 bytes, and one
    // of 4.
    for (std::size_t at = 0; at < data.size(); at += piece)
      md5_Update(&context, data.data() + at, std::min(piece, data.size() - at));
    std::uint8_t split[16];
    md5_Final(&context, split);
    EXPECT_EQ(Hex(split, 16), Hex(whole, 16)) << "pieces of " << piece;
  }
}

}  // namespace
