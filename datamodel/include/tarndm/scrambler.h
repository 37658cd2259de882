// Reversible scrambling of short secrets (XOR with a 4-byte key, then Base64).
//
// Used for values that must not sit in settings files as plain text. This is
// obfuscation, not encryption: anyone holding the key can undo it.
#pragma once

#include <cstdint>
#include <string>

#include "tarndm/driver_key.h"

namespace tarndm {

// Result codes of the scrambler and the Base64 coder.
inline constexpr std::int32_t kScrOk = 0;
inline constexpr std::int32_t kScrNullArgument = -1;  // a required pointer is null
inline constexpr std::int32_t kScrBadLength = -2;     // a length or buffer size of 0 or less
inline constexpr std::int32_t kScrOutputTooSmall = -3;
// The decoder's input is not Base64: a character outside the alphabet, "="
// where no padding can stand, a group cut short, or data after the padding.
inline constexpr std::int32_t kScrMalformed = -4;

// The machine's key setting is not a key, or the registry cannot be read: the
// scrambler refuses to work rather than use a key other than the machine's.
inline constexpr std::int32_t kScrBadKey = -5;

// The key every installation uses unless the machine's key setting names
// another. Texts stored or sent by one installation are read back with its
// key, so changing it makes earlier scrambled texts unreadable.
inline constexpr std::uint8_t kDefaultScrambleKey[4] = {0x4B, 0x9E, 0x27, 0xD3};

// The machine's key setting: a REG_SZ value under the driver's own key in
// HKEY_LOCAL_MACHINE, exactly 8 hex digits, first byte first (e.g.
// "5a3c96e1"). One place for the whole machine, so every process and module
// scrambles alike. Absent (key or value): the built-in key. Builds without a
// registry (the 32-bit one) always use the built-in key.
inline constexpr const char16_t* kScrambleKeyRegistryPath = kDriverRegistryKey;
inline constexpr char16_t kScrambleKeyValueName[] = u"ScrambleKey";

// Parses a key setting; false (and `key` untouched) when it is not 8 hex digits.
bool scr_ParseKey(const char* text, std::uint8_t key[4]);

// The key in use, read from the machine's setting on every call (never kept,
// so a change is seen at once by every process). kScrOk with the key, or
// kScrBadKey (with `key` zeroed) when the setting is not a key or cannot be
// read; kScrNullArgument for a null `key`.
std::int32_t scr_GetKey(std::uint8_t key[4]);

// XOR `length` bytes of `in` with the scramble key (byte i with key[i % 4]).
// `out` may equal `in`. Returns kScrOk or a negative code (kScrBadKey when
// the machine's key setting is unusable; nothing is written then).
std::int32_t scr_XorScramble(const std::uint8_t* in, std::int32_t length, std::uint8_t* out,
                             std::int32_t* written, std::int32_t outSize);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) of `n` bytes:
// 4 * ceil(n / 3) characters, no terminating NUL. Returns kScrOk or a negative code.
std::int32_t scr_Base64Encode(const std::uint8_t* in, std::int32_t n, char* out,
                              std::int32_t* written, std::int32_t outSize);

// Decode Base64, reading at most `length` characters (a NUL ends the text
// earlier). `outSize` must hold 3 bytes for every 4 input characters or part of
// 4 ((length + 3) / 4 * 3), else kScrOutputTooSmall. White space is
// skipped. The text is whole groups of four characters, the last one
// possibly padded with "=" and then followed by nothing but white space.
// Anything else (a character outside the alphabet, "=" where no padding can
// stand, a group cut short by the end of the text, data after the padding)
// gives kScrMalformed with `written` at the bytes decoded before it.
std::int32_t scr_Base64Decode(const char* in, std::int32_t length, std::uint8_t* out,
                              std::int32_t* written, std::int32_t outSize);

// True for characters the decoder skips (white space).
bool scr_IsSkippedByDecoder(int c);

// Convenience: scramble bytes and return their Base64 text; false on error.
// An empty text gives an empty result (the routines above refuse length 0).
bool ScrambleToBase64(const std::string& plain, std::string* base64);
// Convenience: decode Base64 and unscramble; false on malformed input.
// An empty text gives an empty result.
bool UnscrambleFromBase64(const std::string& base64, std::string* plain);

}  // namespace tarndm
