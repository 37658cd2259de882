// Site overrides of the model configuration file: which settings are fixed
// (enforced) or preselected (default), and how their controls are displayed.

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodelctx/cfg_overrides.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

// Turns the site's configuration lines into a set of fixed or preselected settings and applies
// that set to a DEVMODE and its PrinterData. Loading goes from these name tables through the
// section's text to two packed lists: entries for single settings, and options that each stand for
// a group of settings. Queries look at options that are on before entries, and applying writes
// options last, so both give options priority. Numbers from the file pass through kValueMap before
// they reach a setting. The caller owns the loaded set and releases it with cfg_FreeOverrides.
const CfgFeatureKey kCfgFeatureKeyTable[kCfgFeatureKeyCount] = {
    {u"Special1", 5153, 0},
    {u"ColorMode", 270, 0},
    {u"JobType", 334, 0},
    {u"duplex", 16, 0},
    {u"banner", 332, 0},
    {u"staple", 320, 0},
    {u"punch", 341, 0},
    {u"fonttype", 1335, 0},
    {u"font_subst", 292, 0},
    {u"AccountMode", 5163, 0},
    {u"popup_admin", 5164, 0},
    {u"popup_user", 5165, 0},
    {u"Option_HiCapacityTray", 4097, 0},
    {u"Option_SideTray", 4108, 0},
    {u"Option_FoldedPaperTray", 4121, 0},
    {u"Option_BookletTray", 4122, 0},
    {u"Option_Interposer", 4110, 0},
    {u"Punch_Hole", 4363, 0},
    {u"Option_Duplex", 4103, 0},
    {u"Option_OCT", 4098, 0},
    {u"Option_HardDisk", 4099, 0},
    {u"Option_MemorySelect", 4355, 0},
    {u"Option_FaxKit", 4125, 0},
    {u"Paper_Setting", 4356, 0},
    {u"Paper_Switch_8K16K", 4358, 0},
    {u"Option_Glossy", 4127, 0},
    {u"Option_Exit2", 4126, 0},
    {u"Option_PBExp", 4113, 0},
    {u"Option_InTray", 4357, 0},
    {u"Option_Finisher", 4359, 0},
};

// Several words share a number, and its meaning depends on the feature: "gray", "dimout" and
// "hole3" are all 1. The lookup does not check that a word suits its feature.
const CfgValueWord kCfgValueWordTable[kCfgValueWordCount] = {
    {u"on", 1},           {u"off", 0},           {u"true", 1},
    {u"false", 0},        {u"auto_color", 0},    {u"gray", 1},
    {u"color", 2},        {u"hide", 0},          {u"dimout", 1},
    {u"show", 2},         {u"normal_print", 0},  {u"secure_print", 1},
    {u"sample_print", 2}, {u"box_print", 3},     {u"delay_print", 4},
    {u"hole2", 0},        {u"hole3", 1},         {u"ab13in_series", 0},
    {u"ab_series", 1},    {u"ab8k16k_series", 2}, {u"ab13in14in_series", 3},
    {u"inch_series", 4},  {u"trad", 0},          {u"simp", 1},
    {u"option0", 0},      {u"option1", 1},       {u"option2", 2},
    {u"option3", 3},      {u"option4", 4},       {u"option5", 5},
    {u"option6", 6},      {u"option7", 7},       {u"option8", 8},
    {u"option9", 9},      {u"LightFinisher", 1}, {u"FinisherA", 10},
    {u"FinisherB", 2},    {u"FinisherC", 3},     {u"FinisherD", 4},
};

// These keys carry their equals sign because they go straight to ini_FindKeyValue, while feature
// names first get a suffix such as ".default=".
const CfgOptionKey kCfgOptionKeyTable[kCfgOptionKeyCount] = {
    {u"USE_SPECIAL1=", kCfgOptionUseSpecial1},
    {u"MONOCOLOR_PRINT=", kCfgOptionMonocolorPrint},
    {u"SECURE_PRINT=", kCfgOptionSecurePrint},
    {u"LOG=", kCfgOptionLog},
};

namespace {

// Rows of one option must stay next to each other, since cfg_GetOptionEntries returns a pointer to
// the first row and a count. kCfgOptionLog has no row, so switching it on changes no setting here.
const CfgOptionEntry kOptionEntries[] = {
    {kCfgOptionUseSpecial1, 5153, 1, kCfgEnforced | kCfgShow},
    {kCfgOptionMonocolorPrint, 270, 1, kCfgEnforced | kCfgDim},
    {kCfgOptionMonocolorPrint, 4129, 0, kCfgEnforced},
    {kCfgOptionSecurePrint, 334, 1, kCfgEnforced},
    {kCfgOptionSecurePrint, 4099, 1, kCfgEnforced},
};

// Left is the number parsed from the configuration file, right the number stored in the setting.
struct ValuePair {
  std::int32_t config;
  std::int32_t setting;
};

struct ValueMapRow {
  std::uint16_t functionId;
  const ValuePair* pairs;
  int count;
};

// Pairs that map a number to itself still matter: they limit what is accepted. Here 2 has no pair
// and is refused.
constexpr ValuePair kOnOff[] = {{1, 1}, {0, 0}};
constexpr ValuePair kColour[] = {{0, 0}, {2, 2}, {1, 1}};
constexpr ValuePair kId0To4[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
// The setting counts from 1 while the file counts from 0: "duplex.enforced=option1" parses to 1
// and stores 2.
constexpr ValuePair kDuplex[] = {{0, 1}, {1, 2}, {2, 3}};
constexpr ValuePair kId0To2[] = {{0, 0}, {1, 1}, {2, 2}};
// Values 9 and 10 trade places, so "staple.default=10" stores 9.
constexpr ValuePair kStaple[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4},  {5, 5},
                                 {6, 6}, {7, 7}, {8, 8}, {9, 10}, {10, 9}, {11, 11}};
constexpr ValuePair kId0To5[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
// The order is reversed: 0 in the file stores 2, and 2 stores 0.
constexpr ValuePair kFontSubst[] = {{0, 2}, {1, 1}, {2, 0}};
constexpr ValuePair kZeroOne[] = {{0, 0}, {1, 1}};
constexpr ValuePair kId0To3[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}};
constexpr ValuePair kId0To9[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}};
constexpr ValuePair kFinisher[] = {{0, 0}, {1, 1}, {10, 10}, {2, 2}, {3, 3}, {4, 4}};

#define TARN_ROW(id, pairs) {id, pairs, static_cast<int>(sizeof(pairs) / sizeof(pairs[0]))}
// Each feature ID above has a row, and 4129 is added because only an option sets it. A new feature
// or option ID needs a row too, or its value is loaded but never applied.
const ValueMapRow kValueMap[] = {
    TARN_ROW(5153, kOnOff), TARN_ROW(4129, kOnOff), TARN_ROW(1335, kOnOff), TARN_ROW(4097, kOnOff),
    TARN_ROW(4108, kOnOff), TARN_ROW(4121, kOnOff), TARN_ROW(4122, kOnOff), TARN_ROW(4110, kOnOff),
    TARN_ROW(4103, kOnOff), TARN_ROW(4099, kOnOff), TARN_ROW(4125, kOnOff), TARN_ROW(4098, kOnOff),
    TARN_ROW(4127, kOnOff), TARN_ROW(4126, kOnOff), TARN_ROW(4113, kOnOff), TARN_ROW(270, kColour),
    TARN_ROW(334, kId0To4), TARN_ROW(16, kDuplex),   TARN_ROW(332, kId0To2), TARN_ROW(320, kStaple),
    TARN_ROW(341, kId0To5), TARN_ROW(292, kFontSubst), TARN_ROW(5163, kZeroOne), TARN_ROW(5164, kZeroOne),
    TARN_ROW(5165, kZeroOne), TARN_ROW(4358, kZeroOne), TARN_ROW(4363, kId0To3), TARN_ROW(4356, kId0To4),
    TARN_ROW(4355, kId0To9), TARN_ROW(4357, kId0To5), TARN_ROW(4359, kFinisher),
};
#undef TARN_ROW
static_assert(sizeof(kValueMap) / sizeof(kValueMap[0]) == 31);

// Only exactly 1 counts as on, so "on", "true" and "1" work, but an option set to 2 is ignored.
bool OptionIsOn(const CfgOptionValue& o) { return o.value == 1; }

// Packs the collected lists (front first) into one set.
CfgOverrideSet* PackOverrides(const std::vector<CfgOverrideEntry>& entries, const std::vector<CfgOptionValue>& options) {
  // Zeroed memory leaves both pointers null and both counts 0, so cfg_FreeOverrides can release a
  // half-built set.
  auto* set = static_cast<CfgOverrideSet*>(std::calloc(1, sizeof(CfgOverrideSet)));
  if (!set) return nullptr;
  if (!entries.empty()) {
    set->entries = static_cast<CfgOverrideEntry*>(std::malloc(entries.size() * sizeof(CfgOverrideEntry)));
    if (!set->entries) {
      cfg_FreeOverrides(set);
      return nullptr;
    }
    std::memcpy(set->entries, entries.data(), entries.size() * sizeof(CfgOverrideEntry));
  }
  if (!options.empty()) {
    set->options = static_cast<CfgOptionValue*>(std::malloc(options.size() * sizeof(CfgOptionValue)));
    if (!set->options) {
      cfg_FreeOverrides(set);
      return nullptr;
    }
    std::memcpy(set->options, options.data(), options.size() * sizeof(CfgOptionValue));
  }
  set->entryCount = static_cast<std::uint16_t>(entries.size());
  set->optionCount = static_cast<std::uint16_t>(options.size());
  return set;
}

}  // namespace

// Null means that no lines could be read or memory ran out. A section without any known key still
// gives a set, with both counts 0.
CfgOverrideSet* ini_LoadOverrides(LPCWSTR modelName, LPCWSTR path, const CfgFeatureKey* features,
                                  int featureCount, const CfgValueWord* words, int wordCount,
                                  const CfgOptionKey* options, int optionCount) {
  WCHAR* sectionName = ini_SelectSection(path, modelName);
  if (!sectionName) return nullptr;
  std::u16string lines;
  const bool read = utl_ReadProfileList(path, sectionName, &lines);
  std::free(sectionName);
  if (!read || lines.empty()) return nullptr;
  const WCHAR* section = lines.c_str();
  CfgOverrideSet* set = nullptr;
  try {
    // Each new item goes to the front, so the lists end up in reverse table order.
    std::vector<CfgOverrideEntry> entries;
    // Value and display flags of a feature are gathered into one entry, so each table row adds at
    // most one.
    for (int i = 0; features && i < featureCount; ++i) {
      std::int32_t value = 0;
      std::int16_t flags = 0;
      ini_ReadDefaultOrEnforced(section, words, wordCount, features[i].key, &value, &flags);
      WCHAR text[kIniMaxValueChars + 1];
      std::u16string key = std::u16string(features[i].key) + u".display=";
      if (ini_FindKeyValue(section, key.c_str(), text)) {
        std::int32_t display = -1;
        // A failed parse sets display to 0, which would mean hide, so the result must be tested
        // before the number is used.
        if (ini_ParseValueWord(words, wordCount, text, &display)) {
          // Only the number counts: "duplex.display=dimout" and "duplex.display=1" set the same
          // flag.
          if (display == 0) flags = static_cast<std::int16_t>(flags | kCfgHide);
          if (display == 1) flags = static_cast<std::int16_t>(flags | kCfgDim);
          if (display == 2) flags = static_cast<std::int16_t>(flags | kCfgShow);
        }
      }
      // Zero flags mean that the section had no usable key for this feature. An entry may hold
      // display flags alone; its value is then 0 and is never applied.
      if (flags != 0) {
        entries.insert(entries.begin(),
                       CfgOverrideEntry{static_cast<std::int16_t>(features[i].functionId), value, flags});
      }
    }
    std::vector<CfgOptionValue> opts;
    for (int i = 0; options && i < optionCount; ++i) {
      WCHAR text[kIniMaxValueChars + 1];
      std::int32_t value = 0;
      // An option whose text cannot be parsed is dropped, whereas a feature with an unknown word
      // is kept with value 0.
      if (ini_FindKeyValue(section, options[i].key, text) && ini_ParseValueWord(words, wordCount, text, &value)) {
        opts.insert(opts.begin(), CfgOptionValue{options[i].option, value});
      }
    }
    set = PackOverrides(entries, opts);
  } catch (const std::bad_alloc&) {
    set = nullptr;
  }
  return set;
}

CfgOverrideSet* cfg_LoadModelOverrides(LPCWSTR modelName, LPCWSTR path) {
  // No file (or one without sections): nothing to load, nothing to reload.
  WCHAR* section = ini_SelectSection(path, modelName);
  if (!section) return nullptr;
  std::free(section);
  CfgOverrideSet* set = ini_LoadOverrides(modelName, path, kCfgFeatureKeyTable, kCfgFeatureKeyCount,
                                          kCfgValueWordTable, kCfgValueWordCount, kCfgOptionKeyTable,
                                          kCfgOptionKeyCount);
  // This runs even when the load above returned null, as long as a section name could be chosen.
  trc_ReloadSettings();
  return set;
}

void cfg_FreeOverrides(CfgOverrideSet* set) {
  if (!set) return;
  std::free(set->entries);
  std::free(set->options);
  std::free(set);
}

// Only the first COMMENT value of the model's section is used; if it is empty the result is null,
// even when further values follow. The caller frees the string.
WCHAR* cfg_GetModelComment(LPCWSTR modelName, LPCWSTR path) {
  WCHAR* section = ini_SelectSection(path, modelName);
  if (!section) return nullptr;
  std::vector<std::u16string> values;
  const bool read = utl_ReadProfileValues(path, section, u"COMMENT", &values);
  std::free(section);
  if (!read || values.empty() || values.front().empty()) return nullptr;
  return utl_DupWideChars(values.front().data(), values.front().size());
}

// The result points into the static table and must not be freed. An option without rows gives null
// and a count of 0, so loops over the count need no null test.
const CfgOptionEntry* cfg_GetOptionEntries(std::int16_t option, int* count) {
  if (count) *count = 0;
  const CfgOptionEntry* first = nullptr;
  int n = 0;
  for (const CfgOptionEntry& e : kOptionEntries) {
    if (e.option != option) continue;
    if (!first) first = &e;
    ++n;
  }
  if (count) *count = n;
  return first;
}

// Either output pointer may be null, and neither is written when the setting has no entry. The
// value is the file's number, before cfg_MapValueWord.
int cfg_FindOverride(std::uint16_t functionId, const CfgOverrideSet* set, std::int32_t* value, std::int16_t* flags) {
  if (!set) return 0;
  for (std::uint16_t i = 0; i < set->entryCount; ++i) {
    const CfgOverrideEntry& e = set->entries[i];
    // IDs are stored signed, so the cast back to unsigned is needed for an ID above 32767 to
    // match.
    if (static_cast<std::uint16_t>(e.functionId) != functionId) continue;
    if (value) *value = e.value;
    if (flags) *flags = e.flags;
    return 1;
  }
  return 0;
}

// Finds the setting among the rows of the options that are on. With "MONOCOLOR_PRINT=on", setting
// 270 gives value 1 with the enforced and dim flags, and 4129 gives 0 with enforced.
int cfg_FindOptionOverride(std::uint16_t functionId, const CfgOverrideSet* set, std::int32_t* value,
                           std::int16_t* flags) {
  if (!set) return 0;
  for (std::uint16_t i = 0; i < set->optionCount; ++i) {
    if (!OptionIsOn(set->options[i])) continue;
    int count = 0;
    const CfgOptionEntry* e = cfg_GetOptionEntries(set->options[i].option, &count);
    for (int k = 0; k < count; ++k) {
      if (e[k].functionId != functionId) continue;
      if (value) *value = e[k].value;
      if (flags) *flags = e[k].flags;
      return 1;
    }
  }
  return 0;
}

namespace {
// An option that is on beats the section's entry for the same setting.
int FindAny(std::uint16_t functionId, const CfgOverrideSet* set, std::int32_t* value, std::int16_t* flags) {
  if (cfg_FindOptionOverride(functionId, set, value, flags)) return 1;
  return cfg_FindOverride(functionId, set, value, flags);
}
}  // namespace

int cfg_GetOverrideFlags(std::uint16_t functionId, const CfgOverrideSet* set, std::int16_t* flags) {
  std::int16_t f = 0;
  if (!FindAny(functionId, set, nullptr, &f)) return 0;
  if (flags) *flags = f;
  return 1;
}

// A setting that is only preselected, hidden or dimmed gives 0; the enforced bit alone decides.
int cfg_IsSettingEnforced(std::uint16_t functionId, const CfgOverrideSet* set) {
  std::int16_t f = 0;
  return cfg_GetOverrideFlags(functionId, set, &f) && (f & kCfgEnforced) ? 1 : 0;
}

// Mode 0 accepts default and enforced values, mode 1 only enforced ones, and any other mode
// nothing. With a default flag alone, mode 0 maps the value and mode 1 returns 0.
int cfg_MapValueWord(int mode, std::uint16_t functionId, std::int16_t flags, std::int32_t value, std::int32_t* out) {
  if (!out) return 0;
  if (mode == 0) {
    if (!(flags & (kCfgDefault | kCfgEnforced))) return 0;
  } else if (mode == 1) {
    if (!(flags & kCfgEnforced)) return 0;
  } else {
    return 0;
  }
  for (const ValueMapRow& row : kValueMap) {
    if (row.functionId != functionId) continue;
    for (int i = 0; i < row.count; ++i) {
      if (row.pairs[i].config == value) {
        *out = row.pairs[i].setting;
        return 1;
      }
    }
    // A function ID has one row, so a value without a pair there is final, and *out keeps what it
    // held.
    return 0;
  }
  return 0;
}

int cfg_GetOverrideValue(std::uint16_t functionId, const CfgOverrideSet* set, tarncore::FidValueHolder* holder,
                         std::uint16_t type) {
  if (!set || !holder) return 0;
  std::int32_t value = 0;
  std::int16_t flags = 0;
  if (!FindAny(functionId, set, &value, &flags)) return 0;
  std::int32_t mapped = 0;
  // Mode 0 lets preselected values through as well as enforced ones, and an entry with display
  // flags alone stops here.
  if (!cfg_MapValueWord(0, functionId, flags, value, &mapped)) return 0;
  // Texts and fonts are never overridden; the holder stays as it was.
  if (type == tarndm::kTypeString || type == tarndm::kTypeLogFont) return 0;
  // Working on a copy keeps the caller's holder unchanged if the conversion fails.
  tarncore::FidValueHolder copy = *holder;
  if (!fid_CopyValueToHolder(type, &copy, &mapped)) return 0;
  *holder = copy;
  return 1;
}

int cfg_ApplyOverrideValue(std::uint16_t functionId, std::int32_t value, void* devmode, void* printerData) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder current;
  // The current value itself is not used. The read supplies the type and size that the write below
  // needs, and an ID that cannot be read is left alone.
  if (fid_GetValue(functionId, devmode, printerData, &type, &size, &current) != tarndm::kDmaOk) return 0;
  if (type == tarndm::kTypeString || type == tarndm::kTypeLogFont) return 0;
  tarncore::FidValueHolder holder;
  if (!fid_CopyValueToHolder(type, &holder, &value)) return 0;
  return fid_SetValue(functionId, devmode, printerData, type, size, holder.bytes) == tarndm::kDmaOk ? 1 : 0;
}

// Returns 1 for any set, even if single values had no mapping or could not be written; 0 means
// only that there was no set.
int cfg_ApplyOverrides(const CfgOverrideSet* set, void* devmode, void* printerData, int mode) {
  if (!set) return 0;
  for (std::uint16_t i = 0; i < set->entryCount; ++i) {
    const CfgOverrideEntry& e = set->entries[i];
    std::int32_t mapped = 0;
    auto id = static_cast<std::uint16_t>(e.functionId);
    if (cfg_MapValueWord(mode, id, e.flags, e.value, &mapped)) cfg_ApplyOverrideValue(id, mapped, devmode, printerData);
  }
  // Options come after the entries, so for a setting named by both the option's value is the one
  // that stays. This matches the order in FindAny.
  for (std::uint16_t i = 0; i < set->optionCount; ++i) {
    if (!OptionIsOn(set->options[i])) continue;
    int count = 0;
    const CfgOptionEntry* e = cfg_GetOptionEntries(set->options[i].option, &count);
    for (int k = 0; k < count; ++k) {
      std::int32_t mapped = 0;
      if (cfg_MapValueWord(mode, e[k].functionId, e[k].flags, e[k].value, &mapped))
        cfg_ApplyOverrideValue(e[k].functionId, mapped, devmode, printerData);
    }
  }
  return 1;
}

// Builds the path from the shared file name in the model's header, with the text after the last
// dot replaced: "a.b.dat" becomes "a.b.cfg" in the module directory. The caller frees the result.
WCHAR* cfg_GetModelCfgPath(DddContext* context) {
  if (!context || !context->primary.loaded) return nullptr;
  DddHeaderRecord* header = nullptr;
  if (ddd_ReadHeader(&context->primary, &header) != kDddOk || !header) return nullptr;
  // The name is copied before the header record is released below, because the record supplies the
  // text.
  std::u16string name = header->sharedName ? std::u16string(header->sharedName) : std::u16string();
  DddRecord* rec = header;
  ddd_FreeRecordOfType(&rec, -1);
  std::size_t dot = name.rfind(u'.');
  // Without a dot there is no extension to replace, and the model has no configuration path. An
  // absent shared name ends here too, as an empty text.
  if (dot == std::u16string::npos) return nullptr;
  // The name comes from the model file: a name that reaches out of the
  // module directory is not a configuration file of this model.
  if (name.find_first_of(u"\\/:") != std::u16string::npos) return nullptr;
  WCHAR dir[MAX_PATH + 1] = {};
  // The size is given in bytes, not characters.
  if (!utl_GetModuleDirectory(dir, sizeof dir)) return nullptr;
  // No separator is added, so the directory text has to end with one.
  std::u16string path = std::u16string(dir) + name.substr(0, dot + 1) + u"cfg";
  return utl_DupWideChars(path.data(), path.size());
}
