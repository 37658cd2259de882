// Model configuration file: a plain initialisation file beside the model
// database in which a site fixes (enforces) or preselects (default) some
// settings and decides whether their controls are hidden, dimmed or shown.
// Read once per model context into a CfgOverrideSet, through the profile
// functions; also the key matching of section lines that the form database
// uses.
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarnplat/wintypes.h"

struct DddContext;

// Override flags of one setting.
enum CfgOverrideFlag : std::int16_t {
  kCfgDefault = 1,
  kCfgEnforced = 2,
  kCfgHide = 4,
  kCfgDim = 8,
  kCfgShow = 16,
};

// Option numbers of the option keys.
enum CfgOption : std::int16_t {
  kCfgOptionUseSpecial1 = 0,
  kCfgOptionMonocolorPrint = 1,
  kCfgOptionSecurePrint = 2,
  kCfgOptionLog = 999,
};

struct CfgFeatureKey {
  const char16_t* key;
  std::uint16_t functionId;
  std::uint16_t reserved;  // always 0
};

struct CfgValueWord {
  const char16_t* word;
  std::int32_t value;
};

struct CfgOptionKey {
  const char16_t* key;  // with its "="
  std::int16_t option;
};

struct CfgOverrideEntry {
  std::int16_t functionId;
  std::int32_t value;  // configuration value, before mapping
  std::int16_t flags;
};

struct CfgOptionValue {
  std::int16_t option;
  std::int32_t value;
};

struct CfgOverrideSet {
  std::uint16_t entryCount = 0;
  std::uint16_t optionCount = 0;
  CfgOverrideEntry* entries = nullptr;
  CfgOptionValue* options = nullptr;
};

// An entry implied by an option that is on.
struct CfgOptionEntry {
  std::int16_t option;
  std::uint16_t functionId;
  std::int32_t value;
  std::int16_t flags;
};

// The fixed tables.
inline constexpr int kCfgFeatureKeyCount = 30;
inline constexpr int kCfgValueWordCount = 39;
inline constexpr int kCfgOptionKeyCount = 4;
extern const CfgFeatureKey kCfgFeatureKeyTable[kCfgFeatureKeyCount];
extern const CfgValueWord kCfgValueWordTable[kCfgValueWordCount];
extern const CfgOptionKey kCfgOptionKeyTable[kCfgOptionKeyCount];

// Keys of at least this many characters (the "=" included) never match.
inline constexpr std::size_t kIniMaxKeyChars = 47;
// Values longer than this are cut to one character less.
inline constexpr std::size_t kIniMaxValueChars = 32;

// --- model configuration ------------------------------------------------------
// New string (free with std::free): the module directory and the model file
// header's shared-file name with everything after its last dot replaced by
// "cfg". Null when the header or the module directory cannot be read or the
// name has no dot.
WCHAR* cfg_GetModelCfgPath(DddContext* context);
// Null when the file is missing, empty, its section holds nothing, or memory
// runs out. The trace settings are read again afterwards.
CfgOverrideSet* cfg_LoadModelOverrides(LPCWSTR modelName, LPCWSTR path);
void cfg_FreeOverrides(CfgOverrideSet* set);
// The "COMMENT" value of the model's section (std::free), null when absent or empty.
WCHAR* cfg_GetModelComment(LPCWSTR modelName, LPCWSTR path);

int cfg_GetOverrideFlags(std::uint16_t functionId, const CfgOverrideSet* set, std::int16_t* flags);
int cfg_IsSettingEnforced(std::uint16_t functionId, const CfgOverrideSet* set);
int cfg_GetOverrideValue(std::uint16_t functionId, const CfgOverrideSet* set, tarncore::FidValueHolder* holder,
                         std::uint16_t type);
// mode 0: default and enforced entries; mode 1: enforced entries only.
int cfg_ApplyOverrides(const CfgOverrideSet* set, void* devmode, void* printerData, int mode);
int cfg_ApplyOverrideValue(std::uint16_t functionId, std::int32_t value, void* devmode, void* printerData);
int cfg_MapValueWord(int mode, std::uint16_t functionId, std::int16_t flags, std::int32_t value, std::int32_t* out);
// 1 with value and flags when found.
int cfg_FindOverride(std::uint16_t functionId, const CfgOverrideSet* set, std::int32_t* value, std::int16_t* flags);
int cfg_FindOptionOverride(std::uint16_t functionId, const CfgOverrideSet* set, std::int32_t* value,
                           std::int16_t* flags);
// The implied entries of an option (none for option 999 or unknown ones).
const CfgOptionEntry* cfg_GetOptionEntries(std::int16_t option, int* count);

// --- sections and keys -----------------------------------------------------------
// Strings handed out are new buffers released with std::free. A `section`
// is a section's key=value lines as utl_ReadProfileList gives them:
// NUL-separated and ended by an empty string.
// The section that serves the model: its name with ' ', '/' and '-' made
// '_', when the file has it (without regard to case), else "default". Null
// when the file is missing or has no section.
WCHAR* ini_SelectSection(LPCWSTR path, LPCWSTR modelName);
// `out` receives up to kIniMaxValueChars characters and a NUL (33 characters).
int ini_FindKeyValue(const WCHAR* section, LPCWSTR keyWithEquals, WCHAR* out);
// 1-based line number of the match, 0 when none; refuses a non-null *out.
int ini_FindNthKey(int startLine, int last, const WCHAR* section, LPCWSTR keyWithEquals, WCHAR** out);
int ini_ParseValueWord(const CfgValueWord* table, int tableCount, LPCWSTR text, std::int32_t* out);
int ini_ReadDefaultOrEnforced(const WCHAR* section, const CfgValueWord* words, int wordCount, LPCWSTR featureKey,
                              std::int32_t* out, std::int16_t* flags);
CfgOverrideSet* ini_LoadOverrides(LPCWSTR modelName, LPCWSTR path, const CfgFeatureKey* features,
                                  int featureCount, const CfgValueWord* words, int wordCount,
                                  const CfgOptionKey* options, int optionCount);
