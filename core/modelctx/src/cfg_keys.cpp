// Key matching in the model configuration file: which section serves a
// model, and the keys of its lines as the profile functions give them
// ("key=value", NUL-separated, ended by an empty text).

#include <cstring>
#include <string>

#include "tarncore/utils.h"
#include "tarnmodelctx/cfg_overrides.h"
#include "tarnplat/windows.h"

namespace {

// Keys compare as the profile functions compare them, with the system's
// upper-casing.
constexpr TarnCaseRule kKeyCase = TarnCaseRule::kSystem;

}  // namespace

// Chooses a model's section in the configuration file and finds and parses the keys in its lines.
// Callers first get a section name, read that section as a NUL-separated list, and then pass the
// list to the searches, which never open the file themselves. ini_ReadDefaultOrEnforced is the top
// step: it adds a suffix to a feature name, looks the key up with ini_FindKeyValue and converts
// the text with ini_ParseValueWord. Null from the section choice means that the file gave no
// section names.
WCHAR* ini_SelectSection(LPCWSTR path, LPCWSTR modelName) {
  std::u16string names;
  if (!utl_ReadProfileList(path, nullptr, &names) || names.empty()) return nullptr;
  std::u16string section;
  if (modelName) {
    for (const WCHAR* p = modelName; *p; ++p) {
      section.push_back(*p == u' ' || *p == u'/' || *p == u'-' ? u'_' : *p);
    }
  }
  if (section.empty() || !utl_ListHasText(names.c_str(), section.c_str())) section = u"default";
  return utl_DupWideChars(section.data(), section.size());
}

int ini_FindKeyValue(const WCHAR* section, LPCWSTR keyWithEquals, WCHAR* out) {
  if (!section || !keyWithEquals || !out) return 0;
  // Clearing the buffer first means that a key that is not found leaves an empty text, not the
  // previous value.
  out[0] = 0;
  std::size_t keyLen = utl_WideLength(keyWithEquals);
  if (keyLen == 0 || keyLen >= kIniMaxKeyChars) return 0;
  for (const WCHAR* line = section; *line; line += utl_WideLength(line) + 1) {
    std::size_t lineLen = utl_WideLength(line);
    // A line that ends right after the equals sign is passed over, so a later line with the same
    // key and a value can still match.
    if (lineLen <= keyLen || !tarn_StartsWithNoCase({line, lineLen}, {keyWithEquals, keyLen}, kKeyCase)) continue;
    std::size_t valueLen = lineLen - keyLen;
    if (valueLen > kIniMaxValueChars) valueLen = kIniMaxValueChars - 1;
    std::memcpy(out, line + keyLen, valueLen * sizeof(WCHAR));
    out[valueLen] = 0;
    return 1;
  }
  return 0;
}

// Unlike ini_FindKeyValue, this copies the value at its full length into a new string, which the
// caller frees.
int ini_FindNthKey(int startLine, int last, const WCHAR* section, LPCWSTR keyWithEquals, WCHAR** out) {
  if (!section || !keyWithEquals || !out || *out) return 0;
  std::size_t keyLen = utl_WideLength(keyWithEquals);
  if (keyLen == 0) return 0;
  int lineNo = 0;
  int foundLine = 0;
  const WCHAR* foundValue = nullptr;
  for (const WCHAR* line = section; *line; line += utl_WideLength(line) + 1) {
    ++lineNo;
    if (lineNo < startLine) continue;
    std::size_t lineLen = utl_WideLength(line);
    if (lineLen <= keyLen || !tarn_StartsWithNoCase({line, lineLen}, {keyWithEquals, keyLen}, kKeyCase)) continue;
    foundLine = lineNo;
    foundValue = line + keyLen;
    if (!last) break;
  }
  if (!foundLine) return 0;
  *out = utl_DupWide(foundValue);
  // A failed copy returns 0, just as when there is no match, so a nonzero line number guarantees a
  // string.
  return *out ? foundLine : 0;
}

int ini_ParseValueWord(const CfgValueWord* table, int tableCount, LPCWSTR text, std::int32_t* out) {
  if (!text || !out) return 0;
  *out = 0;
  for (int i = 0; table && i < tableCount; ++i) {
    // The whole text must match a word. Words are tried before digits, and a null table leaves
    // only the digits.
    if (lstrcmpiW(text, table[i].word) == 0) {
      *out = table[i].value;
      return 1;
    }
  }
  if (*text < u'0' || *text > u'9') return 0;
  std::uint32_t v = 0;  // wraps on absurdly long digit runs, never overflows
  for (const WCHAR* p = text; *p >= u'0' && *p <= u'9'; ++p) v = v * 10u + static_cast<std::uint32_t>(*p - u'0');
  *out = static_cast<std::int32_t>(v);
  return 1;
}

int ini_ReadDefaultOrEnforced(const WCHAR* section, const CfgValueWord* words, int wordCount, LPCWSTR featureKey,
                              std::int32_t* out, std::int16_t* flags) {
  if (!section || !featureKey || !out || !flags) return 0;
  *out = 0;
  // An enforced value beats a default one.
  const struct {
    const char16_t* suffix;
    std::int16_t flag;
  } kinds[] = {{u".enforced=", kCfgEnforced}, {u".default=", kCfgDefault}};
  for (const auto& kind : kinds) {
    WCHAR value[kIniMaxValueChars + 1];
    const std::u16string key = std::u16string(featureKey) + kind.suffix;
    // A key without a value counts as absent, so an empty enforced line lets the default line be
    // used.
    if (!ini_FindKeyValue(section, key.c_str(), value)) continue;
    std::int32_t v = 0;
    ini_ParseValueWord(words, wordCount, value, &v);
    *out = v;
    *flags = static_cast<std::int16_t>(*flags | kind.flag);
    return 1;
  }
  return 0;
}
