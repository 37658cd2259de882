// Initialisation-file readers of the model configuration file, over the
// platform's profile functions (case-insensitive sections and keys).

#include <cstdlib>
#include <cstring>
#include <string>

#include "tarnmodelctx/cfg_overrides.h"
#include "tarnplat/windows.h"
#include "tarnplat/winprofile.h"

namespace {

// Reads an initialisation file through the Windows profile functions and turns its text into
// section lines, values and numbers. The functions that open the file ask for its size first,
// because zero ends the work and the size bounds the answer buffer. The key searches walk section
// text as ini_ReadSection returns it: NUL-separated lines ended by an empty one.
// ini_ReadDefaultOrEnforced ties the steps together by building a key, searching for it and
// parsing what follows. Strings handed back are allocated with malloc and belong to the caller.
WCHAR* Dup(const char16_t* s, std::size_t n) {
  auto* out = static_cast<WCHAR*>(std::malloc((n + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  if (n) std::memcpy(out, s, n * sizeof(WCHAR));
  out[n] = 0;
  return out;
}

std::size_t Len(const WCHAR* s) {
  std::size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// The length test comes first, so a prefix longer than the line is refused before any character is
// compared.
bool StartsWithNoCase(const WCHAR* line, std::size_t lineLen, const WCHAR* prefix, std::size_t prefixLen) {
  if (lineLen < prefixLen) return false;
  for (std::size_t i = 0; i < prefixLen; ++i) {
    if (tarn_ToUpperW(line[i]) != tarn_ToUpperW(prefix[i])) return false;
  }
  return true;
}

bool EqualNoCase(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    if (tarn_ToUpperW(*a) != tarn_ToUpperW(*b)) return false;
    // Both texts have just compared equal here, so one NUL means both ended; texts of different
    // length already differ where the shorter one stops.
    if (*a == 0) return true;
  }
}

// Characters a profile answer may take: the file's byte count bounds the
// characters of any ANSI, UTF-8 or UTF-16 text, plus room for the list ends.
DWORD AnswerCapacity(DWORD fileBytes) { return fileBytes + 4; }

}  // namespace

// Zero stands for every failure as well as for an empty file, so callers need only one test before
// they size a buffer.
DWORD ini_GetFileSize(LPCWSTR path) {
  if (!path) return 0;
  // Sharing for read and write lets the size be taken while another program has the file open for
  // editing.
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  DWORD low = GetFileSize(h, &high);
  CloseHandle(h);
  if (low == INVALID_FILE_SIZE || high != 0) return 0;
  // Configuration files are small; anything huge is not one.
  if (low > (1u << 24)) return 0;
  return low;
}

int ini_HasSection(LPCWSTR path, LPCWSTR name) {
  if (!path || !name) return 0;
  DWORD size = ini_GetFileSize(path);
  if (size == 0) return 0;
  DWORD cap = AnswerCapacity(size);
  // The zero fill matters: if the profile call writes nothing, the walk below sees an empty list
  // and stops at once.
  auto* names = static_cast<WCHAR*>(std::calloc(cap, sizeof(WCHAR)));
  if (!names) return 0;
  GetPrivateProfileSectionNamesW(names, cap, path);
  int found = 0;
  for (WCHAR* p = names; *p; p += Len(p) + 1) {
    if (EqualNoCase(p, name)) {
      found = 1;
      break;
    }
  }
  std::free(names);
  return found;
}

// Spaces, slashes and hyphens become underscores before the lookup, so model "A 20/B-1" is served
// by section "A_20_B_1". The size is only tested for zero here.
WCHAR* ini_SelectSection(LPCWSTR path, DWORD size, LPCWSTR modelName) {
  if (!path || size == 0) return nullptr;
  std::u16string section;
  if (modelName) {
    for (const WCHAR* p = modelName; *p; ++p) {
      section.push_back(*p == u' ' || *p == u'/' || *p == u'-' ? u'_' : *p);
    }
  }
  // The fallback name is returned without checking that the file has such a section; a later read
  // then simply finds nothing.
  if (section.empty() || !ini_HasSection(path, section.c_str())) section = u"default";
  return Dup(section.data(), section.size());
}

WCHAR* ini_ReadSection(LPCWSTR path, LPCWSTR section) {
  if (!path || !section) return nullptr;
  DWORD size = ini_GetFileSize(path);
  if (size == 0) return nullptr;
  DWORD cap = AnswerCapacity(size);
  auto* buf = static_cast<WCHAR*>(std::calloc(cap, sizeof(WCHAR)));
  if (!buf) return nullptr;
  DWORD n = GetPrivateProfileSectionW(section, buf, cap, path);
  // A missing section and one without lines both give null, so a non-null result has at least one
  // line.
  if (n == 0 || buf[0] == 0) {
    std::free(buf);
    return nullptr;
  }
  return buf;
}

// Looks in the one section chosen for the model; a key absent there is not sought again in the
// default section. A missing key and an empty value both give null.
WCHAR* ini_ReadModelKey(LPCWSTR modelName, LPCWSTR path, LPCWSTR key) {
  if (!path || !key) return nullptr;
  DWORD size = ini_GetFileSize(path);
  if (size == 0) return nullptr;
  WCHAR* section = ini_SelectSection(path, size, modelName);
  if (!section) return nullptr;
  DWORD cap = AnswerCapacity(size);
  auto* buf = static_cast<WCHAR*>(std::calloc(cap, sizeof(WCHAR)));
  if (!buf) {
    std::free(section);
    return nullptr;
  }
  DWORD n = GetPrivateProfileStringW(section, key, u"", buf, cap, path);
  std::free(section);
  if (n == 0 || buf[0] == 0) {
    std::free(buf);
    return nullptr;
  }
  return buf;
}

// The key must include its equals sign, or a key that merely begins the same way would match. The
// buffer needs kIniMaxValueChars + 1 characters.
int ini_FindKeyValue(const WCHAR* section, LPCWSTR keyWithEquals, WCHAR* out) {
  if (!section || !keyWithEquals || !out) return 0;
  out[0] = 0;
  std::size_t keyLen = Len(keyWithEquals);
  if (keyLen == 0 || keyLen >= kIniMaxKeyChars) return 0;
  for (const WCHAR* line = section; *line; line += Len(line) + 1) {
    std::size_t lineLen = Len(line);
    if (lineLen <= keyLen || !StartsWithNoCase(line, lineLen, keyWithEquals, keyLen)) continue;
    // For "duplex.default=option1" the line has 22 characters and the key 15, which leaves the 7
    // of "option1".
    std::size_t valueLen = lineLen - keyLen;
    if (valueLen > kIniMaxValueChars) valueLen = kIniMaxValueChars - 1;
    std::memcpy(out, line + keyLen, valueLen * sizeof(WCHAR));
    out[valueLen] = 0;
    return 1;
  }
  return 0;
}

// Lines count from 1, and the result is the line number of the match. Passing that number plus one
// as startLine continues the search. The caller must set *out to null before each call.
int ini_FindNthKey(int startLine, int last, const WCHAR* section, LPCWSTR keyWithEquals, WCHAR** out) {
  if (!section || !keyWithEquals || !out || *out) return 0;
  std::size_t keyLen = Len(keyWithEquals);
  if (keyLen == 0) return 0;
  int lineNo = 0;
  int foundLine = 0;
  const WCHAR* foundValue = nullptr;
  for (const WCHAR* line = section; *line; line += Len(line) + 1) {
    ++lineNo;
    if (lineNo < startLine) continue;
    std::size_t lineLen = Len(line);
    if (lineLen <= keyLen || !StartsWithNoCase(line, lineLen, keyWithEquals, keyLen)) continue;
    foundLine = lineNo;
    foundValue = line + keyLen;
    // With last set the scan goes on, so a later match replaces an earlier one.
    if (!last) break;
  }
  if (!foundLine) return 0;
  *out = Dup(foundValue, Len(foundValue));
  return *out ? foundLine : 0;
}

int ini_ParseValueWord(const CfgValueWord* table, int tableCount, LPCWSTR text, std::int32_t* out) {
  if (!text || !out) return 0;
  *out = 0;
  for (int i = 0; table && i < tableCount; ++i) {
    if (EqualNoCase(text, table[i].word)) {
      *out = table[i].value;
      return 1;
    }
  }
  // Only a leading digit is accepted, so "-1" fails, while "12abc" gives 12 because the loop below
  // stops at the first other character.
  if (*text < u'0' || *text > u'9') return 0;
  std::uint32_t v = 0;  // wraps on absurdly long digit runs, never overflows
  for (const WCHAR* p = text; *p >= u'0' && *p <= u'9'; ++p) v = v * 10u + static_cast<std::uint32_t>(*p - u'0');
  *out = static_cast<std::int32_t>(v);
  return 1;
}

// The flag is added to those already in *flags, so the caller must start it at zero. Without a
// matching key the flags stay as they were.
int ini_ReadDefaultOrEnforced(const WCHAR* section, const CfgValueWord* words, int wordCount, LPCWSTR featureKey,
                              std::int32_t* out, std::int16_t* flags) {
  if (!section || !featureKey || !out || !flags) return 0;
  *out = 0;
  WCHAR value[kIniMaxValueChars + 1];
  std::u16string key = std::u16string(featureKey) + u".enforced=";
  if (ini_FindKeyValue(section, key.c_str(), value)) {
    std::int32_t v = 0;
    // The parse result is not tested: an unknown word counts as value 0, and the setting is still
    // marked enforced.
    ini_ParseValueWord(words, wordCount, value, &v);
    *out = v;
    *flags = static_cast<std::int16_t>(*flags | kCfgEnforced);
    return 1;
  }
  key = std::u16string(featureKey) + u".default=";
  if (ini_FindKeyValue(section, key.c_str(), value)) {
    std::int32_t v = 0;
    ini_ParseValueWord(words, wordCount, value, &v);
    *out = v;
    *flags = static_cast<std::int16_t>(*flags | kCfgDefault);
    return 1;
  }
  return 0;
}
