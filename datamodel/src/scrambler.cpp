// Scrambled texts: XOR with a 4-byte key, then Base64 (RFC 4648 alphabet).

#include "tarndm/scrambler.h"

#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "tarnplat/hex_digit.h"

#ifdef TARN_HAVE_REGISTRY
#include "tarnplat/winreg.h"
#endif

namespace tarndm {
namespace {

// Turns plain text into scrambled Base64 text and back. The two string functions at the end drive
// the work: one XORs and then encodes, the other decodes and then XORs again, which restores the
// text because the same XOR applied twice cancels out. Every XOR pass fetches the key anew, so
// both directions need the same key in force. The buffer functions report a status code and a
// written count, which the string functions reduce to true or false.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotInAlphabet = 0xFF;

// Characters of a key setting: two hex digits a byte.
constexpr std::size_t kKeyDigits = 8;

#ifdef TARN_HAVE_REGISTRY
// The machine's key setting, when there is one. kScrOk with `key` set (left
// at the built-in key when the setting is absent), or kScrBadKey when the
// setting is not a key or the registry cannot be read.
std::int32_t ReadKeySetting(std::uint8_t key[4]) {
  // Room for one character more than a key, so a longer text is seen as such.
  WCHAR text[kKeyDigits + 2] = {};
  DWORD size = sizeof(text);
  DWORD type = REG_NONE;
  // `size` is in bytes. A text that does not fit the ten-character buffer makes the call fail and
  // so ends as kScrBadKey; a nine-character text fits and is turned down by scr_ParseKey for its
  // length.
  const LSTATUS rc = RegGetValueW(HKEY_LOCAL_MACHINE, kScrambleKeyRegistryPath, kScrambleKeyValueName,
                                  RRF_RT_ANY | RRF_NOEXPAND, &type, text, &size);
  if (rc == ERROR_FILE_NOT_FOUND) return kScrOk;
  if (rc != ERROR_SUCCESS || type != REG_SZ) return kScrBadKey;
  char ascii[kKeyDigits + 2] = {};
  // At most nine characters are copied, so `ascii` keeps a closing zero, which scr_ParseKey needs
  // to measure the text.
  for (std::size_t i = 0; i + 1 < std::size(text) && text[i] != 0; ++i) {
    // Without this test the cast would keep only the low byte, and U+0141 would pass as the hex
    // digit 'A' (0x41).
    if (text[i] > 0x7F) return kScrBadKey;
    ascii[i] = static_cast<char>(text[i]);
  }
  return scr_ParseKey(ascii, key) ? kScrOk : kScrBadKey;
}
#endif

// Gives the position of a character in kAlphabet: 'a' is 26, '0' is 52. Real values end at 63, so
// the 0xFF marker cannot clash with one.
std::uint8_t AlphabetValue(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return kNotInAlphabet;
}

// Reads the decoder's input one significant character at a time and never
// looks at or beyond `length`.
class Base64Reader {
 public:
  enum Kind { kEnd, kValue, kPad, kBad };

  Base64Reader(const char* in, std::int32_t length) : in_(in), length_(length) {}

  // Meeting the end does not move the position, so further calls keep returning kEnd. A zero byte
  // ends the text even when `length` goes on. '=' must be tested before the alphabet lookup, which
  // would class it as kBad.
  Kind Next(std::uint8_t* value) {
    while (pos_ < length_ && scr_IsSkippedByDecoder(static_cast<unsigned char>(in_[pos_]))) ++pos_;
    if (pos_ >= length_ || in_[pos_] == '\0') return kEnd;
    const auto c = static_cast<unsigned char>(in_[pos_++]);
    if (c == '=') return kPad;
    *value = AlphabetValue(c);
    return *value == kNotInAlphabet ? kBad : kValue;
  }

 private:
  const char* in_;
  std::int32_t length_;
  std::int32_t pos_ = 0;
};

}  // namespace

// Needs a zero-terminated text of exactly eight hex digits, in memory order: "1A2B3C4D" gives the
// bytes 0x1A, 0x2B, 0x3C, 0x4D.
bool scr_ParseKey(const char* text, std::uint8_t key[4]) {
  if (text == nullptr || key == nullptr) return false;
  if (std::strlen(text) != kKeyDigits) return false;
  std::uint8_t parsed[4];
  for (int i = 0; i < 4; ++i) {
    const int hi = tarnplat::HexDigitValue(text[2 * i]);
    const int lo = tarnplat::HexDigitValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    parsed[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  // Copied only after all four bytes have parsed, so a refused text leaves the caller's key as it
  // was.
  std::memcpy(key, parsed, sizeof parsed);
  return true;
}

std::int32_t scr_GetKey(std::uint8_t key[4]) {
  if (key == nullptr) return kScrNullArgument;
  // The built-in key goes in first because ReadKeySetting changes `key` only when it finds a valid
  // setting.
  std::memcpy(key, kDefaultScrambleKey, sizeof kDefaultScrambleKey);
#ifdef TARN_HAVE_REGISTRY
  if (const std::int32_t rc = ReadKeySetting(key); rc != kScrOk) {
    std::memset(key, 0, sizeof kDefaultScrambleKey);  // never a usable key on failure
    return rc;
  }
#endif
  return kScrOk;
}

// Byte n is XORed with key byte n % 4. `in` and `out` may be the same buffer, as each byte is read
// before its own place is written; UnscrambleFromBase64 relies on this.
std::int32_t scr_XorScramble(const std::uint8_t* in, std::int32_t length, std::uint8_t* out,
                             std::int32_t* written, std::int32_t outSize) {
  if (in == nullptr || out == nullptr || written == nullptr) return kScrNullArgument;
  *written = 0;
  if (length <= 0 || outSize <= 0) return kScrBadLength;
  std::uint8_t key[4];
  if (const std::int32_t rc = scr_GetKey(key); rc != kScrOk) return rc;
  // Groups of four bytes line up with the key; each group is checked
  // against the output size before it is written.
  std::int32_t done = 0;
  while (done < length) {
    const std::int32_t group = length - done < 4 ? length - done : 4;
    // Groups already written stay in `out` and are counted: length 6 with outSize 5 writes four
    // bytes, then fails here with `*written` at 4.
    if (done + group > outSize) return kScrOutputTooSmall;
    for (std::int32_t i = 0; i < group; ++i) out[done + i] = static_cast<std::uint8_t>(in[done + i] ^ key[i]);
    done += group;
    *written = done;
  }
  return kScrOk;
}

std::int32_t scr_Base64Encode(const std::uint8_t* in, std::int32_t n, char* out,
                              std::int32_t* written, std::int32_t outSize) {
  if (in == nullptr || out == nullptr || written == nullptr) return kScrNullArgument;
  *written = 0;
  if (n <= 0 || outSize <= 0) return kScrBadLength;
  // Four characters for every three bytes begun, so 4 bytes need 8. The 64-bit sum keeps a large n
  // from overflowing. No closing zero is counted or written.
  const std::int64_t need = (static_cast<std::int64_t>(n) + 2) / 3 * 4;
  if (outSize < need) return kScrOutputTooSmall;
  std::int32_t w = 0;
  for (std::int32_t i = 0; i < n; i += 3) {
    const std::int32_t left = n - i;
    const std::uint32_t b0 = in[i];
    const std::uint32_t b1 = left > 1 ? in[i + 1] : 0;
    const std::uint32_t b2 = left > 2 ? in[i + 2] : 0;
    // Missing bytes count as zero and their characters become '='. The single byte 0x4D gives
    // 0x4D0000, hence the indexes 19 and 16 and the text "TQ==".
    const std::uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
    out[w++] = kAlphabet[(triple >> 18) & 0x3F];
    out[w++] = kAlphabet[(triple >> 12) & 0x3F];
    out[w++] = left > 1 ? kAlphabet[(triple >> 6) & 0x3F] : '=';
    out[w++] = left > 2 ? kAlphabet[triple & 0x3F] : '=';
  }
  *written = w;
  return kScrOk;
}

// Decodes group by group and updates `*written` after each byte, so a malformed text still reports
// how many bytes came out before the fault was met.
std::int32_t scr_Base64Decode(const char* in, std::int32_t length, std::uint8_t* out,
                              std::int32_t* written, std::int32_t outSize) {
  if (in == nullptr || out == nullptr || written == nullptr) return kScrNullArgument;
  *written = 0;
  if (length <= 0 || outSize <= 0) return kScrBadLength;
  // Counts every input character, including white space and padding, so this is an upper bound
  // that lets the loop write without further size checks. "TQ==" therefore needs room for 3 bytes
  // although it yields 1.
  const std::int64_t groups = (static_cast<std::int64_t>(length) + 3) / 4;
  if (outSize < groups * 3) return kScrOutputTooSmall;

  Base64Reader reader(in, length);
  // After padding only white space may follow up to the end of the text.
  const auto endsHere = [&reader] {
    std::uint8_t ignored = 0;
    return reader.Next(&ignored) == Base64Reader::kEnd ? kScrOk : kScrMalformed;
  };
  std::int32_t w = 0;
  for (;;) {
    // The text may end only between groups; a group cut short is malformed.
    std::uint8_t v1 = 0, v2 = 0, v3 = 0, v4 = 0;
    if (const Base64Reader::Kind k1 = reader.Next(&v1); k1 != Base64Reader::kValue)
      return k1 == Base64Reader::kEnd ? kScrOk : kScrMalformed;
    if (reader.Next(&v2) != Base64Reader::kValue) return kScrMalformed;
    const Base64Reader::Kind k3 = reader.Next(&v3);
    if (k3 != Base64Reader::kValue && k3 != Base64Reader::kPad) return kScrMalformed;
    // For "TQ==" v1 is 19 and v2 is 16, so this gives 76 | 1 = 0x4D.
    out[w++] = static_cast<std::uint8_t>((v1 << 2) | (v2 >> 4));
    *written = w;
    const Base64Reader::Kind k4 = reader.Next(&v4);
    if (k4 != Base64Reader::kValue && k4 != Base64Reader::kPad) return kScrMalformed;
    if (k3 == Base64Reader::kPad) {
      // After "=" only a second "=" may complete the group.
      if (k4 != Base64Reader::kPad) return kScrMalformed;
      return endsHere();
    }
    out[w++] = static_cast<std::uint8_t>((v2 << 4) | (v3 >> 2));
    *written = w;
    if (k4 == Base64Reader::kPad) return endsHere();
    out[w++] = static_cast<std::uint8_t>((v3 << 6) | v4);
    *written = w;
  }
}

// Codes 9 to 13 are tab, line feed, vertical tab, form feed and carriage return, so text broken
// into lines still decodes.
bool scr_IsSkippedByDecoder(int c) { return (c >= 9 && c <= 13) || c == ' '; }

// `base64` must not be the same object as `plain`, because it is cleared before the input is read.
// It stays empty on every failure after that.
bool ScrambleToBase64(const std::string& plain, std::string* base64) {
  if (base64 == nullptr) return false;
  try {
    base64->clear();
    if (plain.empty()) return true;
    // Keeps the encoded length within 32 bits: the largest size let through, 1610612730, encodes
    // to 2147483640 characters.
    if (plain.size() > static_cast<std::size_t>(INT32_MAX / 4 * 3 - 3)) return false;
    const auto n = static_cast<std::int32_t>(plain.size());
    std::string mixed(plain.size(), '\0');
    std::int32_t written = 0;
    if (scr_XorScramble(reinterpret_cast<const std::uint8_t*>(plain.data()), n,
                        reinterpret_cast<std::uint8_t*>(mixed.data()), &written, n) != kScrOk)
      return false;
    std::string text(static_cast<std::size_t>((n + 2) / 3 * 4), '\0');
    if (scr_Base64Encode(reinterpret_cast<const std::uint8_t*>(mixed.data()), n, text.data(), &written,
                         static_cast<std::int32_t>(text.size())) != kScrOk)
      return false;
    text.resize(static_cast<std::size_t>(written));
    *base64 = std::move(text);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Mirrors ScrambleToBase64, including the need for two separate strings. `plain` receives the
// result only after both steps have succeeded.
bool UnscrambleFromBase64(const std::string& base64, std::string* plain) {
  if (plain == nullptr) return false;
  try {
    plain->clear();
    if (base64.empty()) return true;
    // Leaves room for the `length + 3` below to stay within a 32-bit integer.
    if (base64.size() > static_cast<std::size_t>(INT32_MAX - 3)) return false;
    const auto length = static_cast<std::int32_t>(base64.size());
    std::string bytes(static_cast<std::size_t>((length + 3) / 4 * 3), '\0');
    std::int32_t written = 0;
    if (scr_Base64Decode(base64.data(), length, reinterpret_cast<std::uint8_t*>(bytes.data()), &written,
                         static_cast<std::int32_t>(bytes.size())) != kScrOk)
      return false;
    bytes.resize(static_cast<std::size_t>(written));
    // Text made only of white space decodes to zero bytes, a length scr_XorScramble refuses, so it
    // is skipped and the result is an empty string. `written` is passed by value as length and
    // size, so resetting it through the pointer inside the call does no harm.
    if (written > 0 &&
        scr_XorScramble(reinterpret_cast<const std::uint8_t*>(bytes.data()), written,
                        reinterpret_cast<std::uint8_t*>(bytes.data()), &written, written) != kScrOk)
      return false;
    *plain = std::move(bytes);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace tarndm
