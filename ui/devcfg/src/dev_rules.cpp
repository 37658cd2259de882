// The model's device-configuration rules, the tray assignment and the tray
// mapping, and the query that gathers everything into one result.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/fid.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnui/devcfg.h"
#include "tarnui/sheet_session.h"
#include "tarnui/trays.h"
#include "tarnui/ui_units.h"
#include "devcfg_internal.h"

using namespace tarnui;
using namespace tarnmodel;

namespace {

// Rule kinds and flags of the model's rule records.
constexpr BYTE kRuleMapped = 129;
constexpr BYTE kRuleGroupOption = 3;
// The first two flags change how the attribute is read or used. The others choose the mapping
// method, and MappedRule tests them in a fixed order (packed, equal16, at least, bits, equal8,
// typed), so the first one set there decides when a record carries several.
constexpr WORD kFlagUseIndex = 0x1;
constexpr WORD kFlagNoValue = 0x8;
constexpr WORD kFlagPacked = 0x40;
constexpr WORD kFlagEqual16 = 0x80;
constexpr WORD kFlagAtLeast = 0x100;
constexpr WORD kFlagEqual8 = 0x200;
constexpr WORD kFlagBits = 0x400;
constexpr WORD kFlagTyped = 0x800;
constexpr size_t kMaxBitNames = 32;

// Connectors of condition entries.
constexpr BYTE kJoinOr = 2;
// Both end codes close a clause in the same way. A connector that is neither "or" nor an end is
// treated as "and" by EvaluateConditions.
constexpr BYTE kJoinEnd = 3;
constexpr BYTE kJoinEnd2 = 4;

// Five numbers (paper, short side, long side, feed direction, media type) and one text for a
// custom media name.
constexpr int kTraySlots = 6;
constexpr WORD kTrayValueType = kValUInt16;
constexpr DWORD kTrayValueSize = 2;
// Language monitor dimensions are multiplied by this, so 2100 becomes 210000 micrometres;
// dimensions from the library are used as they come.
constexpr int kDimScaleFromMonitor = 100;  // 0.1 mm to micrometres
constexpr LONG kUmPerTenth = 100;

// Owns one loaded model record for a scope. The loops below leave an iteration by continue, break
// or return, and the destructor frees the record on each of these ways. References taken into the
// record must not outlive it, so values that are kept are copied out first.
struct Released {
  DddRecord* r = nullptr;
  ~Released() {
    if (r) ddd_FreeRecordOfType(&r, kRecOwnType);
  }
};

bool IsEnd(BYTE connector) { return connector == kJoinEnd || connector == kJoinEnd2; }

// The bytes a value of a type must have to be compared; 0 for others.
DWORD CompareWidth(WORD type) {
  // This is also the test for "is a number": texts and unlisted types give 0, which the callers
  // treat as not comparable or as the number 0.
  switch (type) {
    case kValBool:
    case kValInt32:
    case kValUInt32:
    case kValInt:
      return 4;
    case kValInt16:
    case kValUInt16:
      return 2;
    case kValByte:
      return 1;
    default:
      return 0;
  }
}

bool IsSignedType(WORD type) { return type == kValInt16 || type == kValInt32 || type == kValInt; }

// Widens a stored number to 64 bits by its own type, so one signed result can carry both kinds.
// The bits 0xFFFFFFFF become -1 as kValInt32 but 4294967295 as kValUInt32. The caller must have
// checked that CompareWidth(type) bytes are readable at p; memcpy avoids any demand on their
// alignment.
std::int64_t SignedOf(WORD type, const void* p) {
  switch (CompareWidth(type)) {
    case 4: {
      std::int32_t v;
      std::memcpy(&v, p, 4);
      return IsSignedType(type) ? v : static_cast<std::int64_t>(static_cast<std::uint32_t>(v));
    }
    case 2: {
      std::int16_t v;
      std::memcpy(&v, p, 2);
      return IsSignedType(type) ? v : static_cast<std::int64_t>(static_cast<std::uint16_t>(v));
    }
    case 1:
      return *static_cast<const BYTE*>(p);
    default:
      return 0;
  }
}

// A number of a list value (texts and odd types read as 0).
std::int64_t NumberOf(const DddListValue& v) {
  const void* p = v.address();
  if (!p || v.length < CompareWidth(v.type) || !CompareWidth(v.type)) return 0;
  return SignedOf(v.type, p);
}

// The rule record, not the attribute, decides which setting is written and with what type and
// size. The number is stored as given; callers narrow it beforehand where the mapping method calls
// for 8 or 16 bits.
ConfigSettingValue NumberValue(const DddTableRecord& rule, std::uint64_t number) {
  ConfigSettingValue out;
  out.functionId = rule.sub;
  out.type = rule.valueType;
  out.size = rule.valueSize;
  out.value = number;
  return out;
}

// A direct rule: the one attribute as the rule's value.
bool DirectRule(HANDLE printer, ConfigDevice* device, const DddTableRecord& rule, WORD flags, WORD index,
                ConfigSettingValue* out) {
  // A direct rule has exactly one attribute name, and its mode byte doubles as the attribute kind
  // to ask for. With kFlagNoValue the attribute must still be readable, but the setting then gets
  // 0 or an empty text, so the rule only tells that the device answered.
  if (rule.texts.size() != 1) return false;
  DeviceAttribute a;
  const std::string name = devcfg::ToAnsi(rule.texts[0].s);
  if (!dev_ReadDeviceAttribute(rule.mode, printer, device, name.c_str(), index, &a)) return false;
  const bool copy = !(flags & kFlagNoValue);
  if (rule.valueType == kValText) {
    // Without the value, a text setting still gets a valid (empty) text.
    if (!devcfg::MakeTextValue(rule.sub, copy && a.kind == kAttrText ? a.text : u"", out)) return false;
    return true;
  }
  *out = NumberValue(rule, copy && a.kind != kAttrText ? a.number : 0);
  return true;
}

// Turns attributes into a setting value through the record's table, whose values alternate key,
// result, key, result. An odd value at the end is ignored. False means that the rule yields no
// setting: the name count is wrong, a read failed, or an equality table has no matching key.
bool MappedRule(HANDLE printer, ConfigDevice* device, const DddTableRecord& rule, WORD flags, WORD index,
                ConfigSettingValue* out) {
  const size_t names = rule.texts.size();
  const size_t pairs = rule.values.size() / 2;
  if (pairs == 0) return false;
  auto key = [&](size_t i) -> const DddListValue& { return rule.values[2 * i]; };
  auto val = [&](size_t i) -> const DddListValue& { return rule.values[2 * i + 1]; };
  auto read = [&](size_t n, DWORD kind, DeviceAttribute* a) {
    const std::string name = devcfg::ToAnsi(rule.texts[n].s);
    return dev_ReadDeviceAttribute(kind, printer, device, name.c_str(), index, a) != 0;
  };
  // Three numbers are packed one byte each, the first name highest, so they compare in order of
  // importance like the parts of a version. 1, 2 and 3 give 0x010203 = 66051; with the keys
  // 0x010000 and 0x020000 the second pair is chosen, as the first key is not greater.
  if (flags & kFlagPacked) {
    if (names != 3) return false;
    std::uint32_t packed = 0;
    for (size_t n = 0; n < 3; ++n) {
      DeviceAttribute a;
      if (!read(n, kAttrInt, &a)) return false;
      packed = (packed << 8) | (a.number & 0xFF);
    }
    // The keys are exclusive upper bounds searched in list order, so they have to ascend for the
    // ranges to make sense. A number at or above every key falls to the last pair.
    size_t chosen = pairs - 1;
    for (size_t i = 0; i < pairs; ++i)
      if (static_cast<std::uint32_t>(NumberOf(key(i))) > packed) {
        chosen = i;
        break;
      }
    *out = NumberValue(rule, static_cast<std::uint16_t>(NumberOf(val(chosen))));
    return true;
  }
  // Exact lookup with a 16-bit result. Without a matching key the rule gives nothing, unlike the
  // range methods, which fall back to the last pair.
  if (flags & kFlagEqual16) {
    DeviceAttribute a;
    if (names != 1 || !read(0, kAttrInt, &a)) return false;
    for (size_t i = 0; i < pairs; ++i)
      if (NumberOf(key(i)) == static_cast<std::int32_t>(a.number)) {
        *out = NumberValue(rule, static_cast<std::uint16_t>(NumberOf(val(i))));
        return true;
      }
    return false;
  }
  if (flags & kFlagAtLeast) {
    DeviceAttribute a;
    if (names != 1 || !read(0, kAttrInt, &a)) return false;
    // Here the keys are inclusive upper bounds. With the keys 100, 250 and 500, an attribute of
    // 120 takes the pair of 250, 250 takes the same one, and 600 takes the last pair.
    size_t chosen = pairs - 1;
    for (size_t i = 0; i < pairs; ++i)
      if (NumberOf(key(i)) >= static_cast<std::int32_t>(a.number)) {
        chosen = i;
        break;
      }
    *out = NumberValue(rule, static_cast<std::uint16_t>(NumberOf(val(chosen))));
    return true;
  }
  if (flags & kFlagBits) {
    // Each name supplies one bit of a 32-bit mask, which is why more than 32 names are refused: a
    // larger shift would be undefined.
    if (names < 1 || names > kMaxBitNames) return false;
    std::uint32_t mask = 0;
    for (size_t n = 0; n < names; ++n) {
      DeviceAttribute a;
      if (!read(n, kAttrBool, &a)) return false;
      // The position of the name is the bit number. With three names of which the first and third
      // are true, the mask is 1 + 4 = 5, and the pair with key 5 is wanted.
      if (a.number) mask |= 1u << n;
    }
    // A combination that is not in the table still succeeds, with the value 0. A failed read of
    // any single name has already ended the rule by then.
    std::uint8_t value = 0;
    for (size_t i = 0; i < pairs; ++i)
      if (static_cast<std::uint32_t>(NumberOf(key(i))) == mask) {
        value = static_cast<std::uint8_t>(NumberOf(val(i)));
        break;
      }
    *out = NumberValue(rule, value);
    return true;
  }
  if (flags & kFlagEqual8) {
    DeviceAttribute a;
    if (names != 1 || !read(0, kAttrInt, &a)) return false;
    for (size_t i = 0; i < pairs; ++i)
      if (NumberOf(key(i)) == static_cast<std::int32_t>(a.number)) {
        *out = NumberValue(rule, static_cast<std::uint8_t>(NumberOf(val(i))));
        return true;
      }
    return false;
  }
  // The first key's type says how the attribute is read. This works because the attribute kinds
  // use the same numbers as the setting value types.
  if (flags & kFlagTyped) {
    const WORD kind = key(0).type;
    if (names != 1 || (kind != kAttrBool && kind != kAttrInt && kind != kAttrUInt)) return false;
    DeviceAttribute a;
    if (!read(0, kind, &a)) return false;
    tarncore::FidValueHolder attr;
    std::memcpy(attr.bytes, &a.number, 4);
    for (size_t i = 0; i < pairs; ++i) {
      // Pairs whose key has another type or fewer than four bytes are passed over, since both
      // sides are compared as four-byte values of the same kind.
      if (key(i).type != kind || !key(i).address() || key(i).length < 4) continue;
      tarncore::FidValueHolder k;
      std::memcpy(k.bytes, key(i).address(), 4);
      if (fid_CompareValues(kind, &k, &attr) != 0) continue;
      const DddListValue& v = val(i);
      if (v.type == kValText) {
        return devcfg::MakeTextValue(rule.sub, static_cast<const WCHAR*>(v.address()), out);
      }
      // The result's bytes are copied into the low end of a zeroed 64-bit number, at most eight of
      // them, so shorter values leave the upper bytes 0.
      std::uint64_t whole = 0;
      if (v.address()) std::memcpy(&whole, v.address(), v.length < 8 ? v.length : 8);
      *out = NumberValue(rule, whole);
      return true;
    }
    return false;
  }
  return false;
}

// Turns a failed allocation into false, so that the caller still holds the value and can free its
// text.
bool Append(std::vector<ConfigSettingValue>* list, const ConfigSettingValue& v) {
  try {
    list->push_back(v);
    return true;
  } catch (...) {
    return false;
  }
}

// Null stands for an empty list as well as for lack of memory; callers tell them apart by the
// list's size. The copy takes over the text addresses, so after success the array owns the texts
// and the vector must not free them too.
ConfigSettingValue* ToArray(const std::vector<ConfigSettingValue>& list) {
  if (list.empty()) return nullptr;
  auto* out = static_cast<ConfigSettingValue*>(std::calloc(list.size(), sizeof(ConfigSettingValue)));
  if (out) std::memcpy(out, list.data(), list.size() * sizeof(ConfigSettingValue));
  return out;
}

void FreeList(ConfigSettingValue* list, DWORD count) {
  if (!list) return;
  for (DWORD i = 0; i < count; ++i) dev_FreeSettingValue(&list[i]);
  std::free(list);
}

// Frees the texts as well as the entries; meant for lists whose values were not handed to a result
// array.
void FreeVector(std::vector<ConfigSettingValue>* list) {
  for (ConfigSettingValue& v : *list) dev_FreeSettingValue(&v);
  list->clear();
}

// --- tray assignment -----------------------------------------------------------------

struct TrayOption {
  // One input source of the model with its size limits and accepted paper codes. deviceTray stays
  // 0 until AssignTrayOptions finds a row for the code, and 0 keeps the option from matching any
  // device tray.
  WORD code = 0;
  DddPoint minSize, maxSize;
  std::vector<WORD> accepted;
  WORD deviceTray = 0;
};

// 1 true, 0 false, -1 error.
int EvaluateEntry(const DddConditionEntry& c, DWORD optionCount, const ConfigSettingValue* options) {
  // An entry without a value is simply false, but an entry whose setting is missing among the
  // options is an error, because the condition cannot be decided. The first option with the
  // setting's id answers.
  const DddTypedEntry& e = c.entry;
  if (e.value.type == 0 || !e.value.data) return 0;
  if (!optionCount || !options) return -1;
  for (DWORD i = 0; i < optionCount; ++i) {
    if (options[i].functionId != e.functionId) continue;
    return dev_CompareTypedValues(e.comparison, e.value.type, e.value.data, e.value.length, options[i]);
  }
  return -1;
}

// 1 the record holds, 0 it does not, -1 error.
int EvaluateConditions(const DddTripleRuleRecord& record, DWORD optionCount, const ConfigSettingValue* options) {
  // "Or" binds tighter than "and", and an end connector closes a clause; one true clause is
  // enough. For the entries A or, B and, C end, D end this reads ((A or B) and C) or D. If A is
  // true, B is skipped and C decides; if A and B are both false, C is skipped and D is tried.
  const auto& c = record.conditions;
  if (c.empty()) return 1;
  bool lastTrue = false;
  size_t i = 0;
  while (i < c.size()) {
    const int r = EvaluateEntry(c[i], optionCount, options);
    // An error ends the whole record, but entries skipped by a decided "or" or a failed clause are
    // not evaluated and so cannot raise one.
    if (r < 0) return -1;
    const BYTE join = c[i].connector;
    if (r == 1) {
      if (IsEnd(join)) return 1;
      if (join == kJoinOr) {
        while (i < c.size() && c[i].connector == kJoinOr) ++i;  // the rest of the chain
        if (i >= c.size()) return 1;
        // The loop stops on the last member of the chain, whose connector is no longer "or" and
        // says what follows the whole chain. An end there means that the clause holds.
        if (IsEnd(c[i].connector)) return 1;
      }
      lastTrue = true;
      ++i;
      continue;
    }
    lastTrue = false;
    if (join == kJoinOr) {
      ++i;
      continue;
    }
    // The clause fails: go on after its end entry.
    while (i < c.size() && !IsEnd(c[i].connector)) ++i;
    ++i;
  }
  // Reached when the list runs out without a true clause having met its end connector. The record
  // then holds only if the last entry evaluated was true.
  return lastTrue ? 1 : 0;
}

// Links each input source to the device tray number it stands for under the options found. Records
// are tried in order, and the first one that holds and has a row for the source's code wins. A
// record that holds without such a row lets the search go on.
void AssignTrayOptions(DddContext* model, std::vector<TrayOption>* trays, DWORD optionCount,
                       const ConfigSettingValue* options) {
  const WORD records = ddd_GetRecordCount(&model->primary, kKindTripleRule);
  for (TrayOption& t : *trays) {
    for (WORD n = 1; n <= records; ++n) {
      Released rec;
      if (ddd_LoadRecord(0, &model->primary, &model->shared, kKindTripleRule, n, &rec.r) != kDddOk || !rec.r) break;
      const auto& record = static_cast<const DddTripleRuleRecord&>(*rec.r);
      const int holds = EvaluateConditions(record, optionCount, options);
      // An undecidable or unloadable record stops the search for this source, which then stays
      // unassigned at 0; the other sources are still tried.
      if (holds < 0) break;
      if (!holds) continue;
      bool found = false;
      for (const DddTriple& row : record.triples)
        if (row.a == t.code) {
          t.deviceTray = row.b;
          found = true;
          break;
        }
      if (found) break;
    }
  }
}

// --- tray mapping -----------------------------------------------------------------------

struct ModelPaper {
  // Width and length are in 0.1 mm, the unit that Within and ChooseTrayPaper compare against.
  WORD code, width, length;
};
struct ModelMedia {
  WORD code;
  std::u16string name;
};
// Dimensions in micrometres, held in 64 bits: the monitor's tenths are
// scaled, and a device may report anything.
struct DeviceTray {
  // One tray as the device reports it. index is the device's own tray number, matched against
  // TrayOption::deviceTray; it is not the position in the list.
  LONG index = 0, direction = 0;
  std::int64_t feed = 0, cross = 0;
  std::u16string media;
};

bool ReadModelLists(DddContext* model, std::vector<ModelPaper>* papers, std::vector<ModelMedia>* media,
                    std::vector<TrayOption>* trays) {
  const WORD paperCount = ddd_GetRecordCount(&model->primary, kKindPaper);
  const WORD mediaCount = ddd_GetRecordCount(&model->primary, kKindGroup);
  const WORD sourceCount = ddd_GetRecordCount(&model->primary, kKindSourceList);
  // The mapping needs papers, media types and sources, so a model lacking any of them gives no
  // tray configuration. A record that fails to load also fails the whole read instead of leaving a
  // gap.
  if (!paperCount || !mediaCount || !sourceCount) return false;
  for (WORD n = 1; n <= paperCount; ++n) {
    Released rec;
    DddPoint size;
    if (ddd_LoadRecord(0, &model->primary, &model->shared, kKindPaper, n, &rec.r) != kDddOk || !rec.r ||
        ddd_GetPaperSizePart(rec.r, &size) != kDddOk)
      return false;
    papers->push_back({rec.r->id, size.x, size.y});
  }
  for (WORD n = 1; n <= mediaCount; ++n) {
    Released rec;
    if (ddd_LoadRecord(0, &model->primary, &model->shared, kKindGroup, n, &rec.r) != kDddOk || !rec.r) return false;
    const auto& g = static_cast<const DddGroupRecord&>(*rec.r);
    // The name is copied because the record, and its text with it, is freed at the end of this
    // iteration.
    std::u16string name = g.name.s ? g.name.s : u"";
    if (name.size() > static_cast<size_t>(kAttrTextChars)) return false;
    media->push_back({rec.r->id, std::move(name)});
  }
  for (WORD n = 1; n <= sourceCount; ++n) {
    Released rec;
    if (ddd_LoadRecord(0, &model->primary, &model->shared, kKindSourceList, n, &rec.r) != kDddOk || !rec.r) return false;
    const auto& s = static_cast<const DddListRecord&>(*rec.r);
    TrayOption t;
    t.code = rec.r->id;
    t.minSize = s.first;
    t.maxSize = s.second;
    t.accepted = s.firstList;
    trays->push_back(std::move(t));
  }
  return true;
}

// Reads the tray count, then five attributes for each tray by its zero-based position. One failed
// read fails the whole list, so no half-read tray reaches the mapping.
bool ReadDeviceTrays(HANDLE printer, ConfigDevice* device, std::vector<DeviceTray>* out) {
  DeviceAttribute a;
  if (!dev_ReadDeviceAttribute(kAttrInt, printer, device, kAttrTrayCount, 0, &a)) return false;
  const auto count = static_cast<LONG>(a.number);
  // The position is passed as a WORD, so the count is limited to what that can address. Zero is
  // valid and gives an empty list.
  if (count < 0 || count > 0xFFFF) return false;
  const LONG scale = printer ? kDimScaleFromMonitor : 1;
  for (LONG i = 0; i < count; ++i) {
    const WORD at = static_cast<WORD>(i);
    DeviceTray t;
    std::int64_t values[4] = {};
    const char* names[] = {kAttrTrayIndex, kAttrTrayDirection, kAttrTrayFeedDim, kAttrTrayCrossDim};
    for (int f = 0; f < 4; ++f) {
      if (!dev_ReadDeviceAttribute(kAttrInt, printer, device, names[f], at, &a)) return false;
      // The bits are read back as signed, so a negative dimension stays negative and
      // ChooseTrayPaper can turn it into kPaperUnknown.
      values[f] = static_cast<std::int32_t>(a.number);
    }
    t.index = static_cast<LONG>(values[0]);
    t.direction = static_cast<LONG>(values[1]);
    t.feed = values[2];
    t.cross = values[3];
    // The product needs more than 32 bits for large reports: 30000000 tenths times 100 is
    // 3000000000.
    t.feed *= scale;
    t.cross *= scale;
    if (!dev_ReadDeviceAttribute(kAttrText, printer, device, kAttrTrayMediaType, at, &a)) return false;
    t.media = a.text;
    out->push_back(std::move(t));
  }
  return true;
}

// Compares a model size in 0.1 mm with a device size in micrometres, at most 1 mm apart either
// way. 2100 against 210900 differs by 900 and matches; against 211001 it does not.
bool Within(std::int64_t tenths, std::int64_t micrometres) {
  const std::int64_t d = tenths * kUmPerTenth - micrometres;
  return (d < 0 ? -d : d) <= kSizeToleranceUm;
}

WORD ChooseTrayPaper(const DeviceTray& t, const TrayOption& option, const std::vector<ModelPaper>& papers,
                     DWORD customCount, const CustomPaperSize* custom, WORD* shortSide, WORD* longSide) {
  *shortSide = *longSide = 0;
  // Both sides stay 0 when the report is negative or too large for a WORD in tenths; on the later
  // returns they hold the real size, even when the paper is unknown.
  if (t.feed < 0 || t.cross < 0) return kPaperUnknown;
  // Orientation is dropped for the size search, so feed 297000 and cross 210000 become 2100 by
  // 2970 tenths. FeedDirection keeps the orientation separately.
  const std::int64_t shortUm = t.feed < t.cross ? t.feed : t.cross;
  const std::int64_t longUm = t.feed < t.cross ? t.cross : t.feed;
  const std::int64_t shortTenths = shortUm / kUmPerTenth, longTenths = longUm / kUmPerTenth;
  if (shortTenths > 0xFFFF || longTenths > 0xFFFF) return kPaperUnknown;
  *shortSide = static_cast<WORD>(shortTenths);
  *longSide = static_cast<WORD>(longTenths);
  auto accepted = [&](WORD code) {
    for (WORD c : option.accepted)
      if (c == code) return true;
    return false;
  };
  // The first pass wants the exact size in tenths, the second accepts 1 mm of difference, so a
  // near size earlier in the list cannot displace an exact one. Papers with a custom code are left
  // out of both passes.
  for (int pass = 0; pass < 2; ++pass) {
    for (const ModelPaper& p : papers) {
      if (utl_IsCustomPaperCode(p.code)) continue;
      const bool match = pass == 0 ? (p.width == shortTenths && p.length == longTenths)
                                   : (Within(p.width, shortUm) && Within(p.length, longUm));
      if (!match) continue;
      if (accepted(p.code)) return p.code;
      // If that paper is not accepted by the source, the pass ends, and the next pass, the user's
      // custom sizes and the source's limits are tried in turn.
      break;  // the first paper of that size decides
    }
  }
  // The user's own sizes come before the general tray size, so a match reports the specific custom
  // code. They are not checked against the accepted list.
  for (DWORD i = 0; custom && i < customCount; ++i)
    if (Within(custom[i].width, shortUm) && Within(custom[i].length, longUm)) return custom[i].code;
  // The size fits the source's limits but no known paper, so the tray gets its own user size, and
  // the two side values carry the measurements.
  if (shortTenths >= option.minSize.x && shortTenths <= option.maxSize.x && longTenths >= option.minSize.y &&
      longTenths <= option.maxSize.y)
    return kPaperTrayCustom;
  return kPaperUnknown;
}

// Gives the setting's value 1 or 2. For direction 1 the dimensions decide: feed 210000 and cross
// 297000 give 2 normally and 1 when reversed, while equal sides give 2 in both cases. Otherwise
// only direction 2, or 3 when reversed, gives 2.
WORD FeedDirection(const DeviceTray& t, bool reversed) {
  if (t.direction == 1) {
    const bool two = reversed ? t.feed >= t.cross : t.cross >= t.feed;
    return two ? 2 : 1;
  }
  return t.direction == (reversed ? 3 : 2) ? 2 : 1;
}

WORD MatchMediaType(const DeviceTray& t, const std::vector<ModelMedia>& media, std::u16string* customName) {
  customName->clear();
  for (const ModelMedia& m : media) {
    if (m.code >= kMediaCustomFirst && m.code <= kMediaCustomLast) {
      // A custom type is reported as its model name with the user's name in brackets. If the
      // model's name is "User 1", the text "User 1(Label)" gives the custom name "Label". The last
      // closing bracket counts, so the user's name may contain brackets itself.
      const std::u16string head = m.name + u"(";
      const size_t close = t.media.rfind(u')');
      if (t.media.rfind(head, 0) != 0 || close == std::u16string::npos || close < head.size()) continue;
      *customName = t.media.substr(head.size(), close - head.size());
      return m.code;
    }
    if (m.name == t.media) return m.code;
  }
  return kMediaNoMatch;
}

}  // namespace

// Gives 1 or 0, and -1 for an operator without a meaning here, such as 0 or 9. Several operator
// codes share plain equality.
int dev_CompareSigned(int op, std::int64_t left, std::int64_t right) {
  switch (op) {
    case 1: case 7: case 8: case 10: case 11: case 12: return left == right;
    case 2: return left != right;
    case 3: return left > right;
    case 4: return left >= right;
    case 5: return left < right;
    case 6: return left <= right;
    default: return -1;
  }
}

// Kept apart from the signed form because the same bits order differently: all bits set is the
// largest number here but -1 there.
int dev_CompareUnsigned(int op, std::uint64_t left, std::uint64_t right) {
  switch (op) {
    case 1: case 7: case 8: case 10: case 11: case 12: return left == right;
    case 2: return left != right;
    case 3: return left > right;
    case 4: return left >= right;
    case 5: return left < right;
    case 6: return left <= right;
    default: return -1;
  }
}

int dev_CompareTypedValues(int op, WORD leftType, const void* left, WORD leftSize, const ConfigSettingValue& right) {
  // Types must be identical; nothing is converted. The -1 travels through EvaluateEntry and
  // EvaluateConditions and leaves the tray option unassigned.
  if (!left || leftType != right.type) return -1;
  if (leftType == kValText) {
    // Texts can only be equal (1) or different (2); the comparison is exact, including case.
    if (op != 1 && op != 2) return -1;
    const auto* r = reinterpret_cast<const WCHAR*>(static_cast<std::uintptr_t>(right.value));
    if (!r) return -1;
    const bool equal = std::u16string(static_cast<const WCHAR*>(left)) == r;
    return op == 1 ? equal : !equal;
  }
  const DWORD width = CompareWidth(leftType);
  if (!width || right.size != width || leftSize < width) return -1;
  const std::int64_t l = SignedOf(leftType, left);
  // Reads the low bytes of the 64-bit value in place, which relies on the little-endian layout of
  // Windows.
  const std::int64_t r = SignedOf(leftType, &right.value);
  if (leftType == kValBool) {
    if (op != 1 && op != 2) return -1;
    return dev_CompareUnsigned(op, static_cast<std::uint64_t>(l), static_cast<std::uint64_t>(r));
  }
  if (IsSignedType(leftType)) return dev_CompareSigned(op, l, r);
  return dev_CompareUnsigned(op, static_cast<std::uint64_t>(l), static_cast<std::uint64_t>(r));
}

// Runs the model's table records against the device and sorts the results into two arrays. A rule
// that cannot be loaded or yields nothing is skipped without failing the call; only lack of memory
// for the lists fails it. On success the caller owns both arrays and their texts.
int dev_ApplyConfigRules(HANDLE printer, ConfigDevice* device, DddContext* model, DWORD* optionCount,
                         ConfigSettingValue** options, DWORD* otherCount, ConfigSettingValue** others) {
  if (!model || !optionCount || !options || !otherCount || !others) return 0;
  *optionCount = *otherCount = 0;
  *options = *others = nullptr;
  std::vector<ConfigSettingValue> optionList, otherList;
  const WORD count = ddd_GetRecordCount(&model->primary, kKindTable);
  bool ok = true;
  for (WORD n = 1; n <= count && ok; ++n) {
    Released rec;
    if (ddd_LoadRecord(0, &model->primary, &model->shared, kKindTable, n, &rec.r) != kDddOk || !rec.r) continue;
    const auto& rule = static_cast<const DddTableRecord&>(*rec.r);
    WORD flags = 0;
    if (ddd_GetVersionedRecordWord(rec.r, &flags) != kDddOk) continue;
    // Without the flag the attribute is read at index 0.
    const WORD index = (flags & kFlagUseIndex) ? rule.extra : 0;
    ConfigSettingValue v;
    const bool got = rule.mode == kRuleMapped ? MappedRule(printer, device, rule, flags, index, &v)
                                              : DirectRule(printer, device, rule, flags, index, &v);
    if (!got) continue;
    // Only the option list is later used to evaluate the tray conditions; the other values just go
    // into the result.
    ok = Append(rule.key == kRuleGroupOption ? &optionList : &otherList, v);
    if (!ok) dev_FreeSettingValue(&v);
  }
  ConfigSettingValue* a = ok ? ToArray(optionList) : nullptr;
  ConfigSettingValue* b = ok ? ToArray(otherList) : nullptr;
  if (!ok || (!optionList.empty() && !a) || (!otherList.empty() && !b)) {
    // The arrays are only shallow copies at this point, so they are freed plainly and the texts
    // are freed once, through the vectors.
    std::free(a);
    std::free(b);
    FreeVector(&optionList);
    FreeVector(&otherList);
    return 0;
  }
  *options = a;
  *optionCount = static_cast<DWORD>(optionList.size());
  *others = b;
  *otherCount = static_cast<DWORD>(otherList.size());
  return 1;
}

// Needs the options from dev_ApplyConfigRules, because they decide which source stands for which
// device tray. Each matched tray then gets six slots in the output. False leaves *trays null and
// *trayCount 0.
bool dev_CollectTrayConfiguration(HANDLE printer, ConfigDevice* device, DddContext* model, DWORD customCount,
                                  const CustomPaperSize* customSizes, DWORD* trayCount, ConfigSettingValue** trays,
                                  DWORD optionCount, const ConfigSettingValue* options) {
  if (!model || !trayCount || !trays) return false;
  *trayCount = 0;
  *trays = nullptr;
  std::vector<ModelPaper> papers;
  std::vector<ModelMedia> media;
  std::vector<TrayOption> trayOptions;
  std::vector<DeviceTray> deviceTrays;
  if (!ReadModelLists(model, &papers, &media, &trayOptions)) return false;
  AssignTrayOptions(model, &trayOptions, optionCount, options);
  if (!ReadDeviceTrays(printer, device, &deviceTrays)) return false;
  // A device without trays is a success with no slots.
  if (deviceTrays.empty()) return true;
  // Zeroed memory matters: a slot that is not written keeps functionId 0, the mark for an empty
  // slot.
  auto* out = static_cast<ConfigSettingValue*>(std::calloc(deviceTrays.size() * kTraySlots, sizeof(ConfigSettingValue)));
  if (!out) return false;
  const bool reversed = utl_HasModelFeature(&model->primary, FeatureBit(kFeatureFeedAlongIsLong));
  size_t slot = 0;
  bool ok = true;
  for (const DeviceTray& t : deviceTrays) {
    const TrayOption* option = nullptr;
    for (const TrayOption& o : trayOptions)
      if (o.deviceTray != 0 && o.deviceTray == t.index) {
        option = &o;
        break;
      }
    std::uint16_t ids[5] = {};
    // A tray without an assigned source or without setting ids takes no slots, and the next one
    // moves up. The count still covers all device trays, so the unused slots lie empty at the end.
    if (!option || !dlg_GetTraySettingIds(option->code, ids)) continue;
    WORD shortSide = 0, longSide = 0;
    const WORD paper = ChooseTrayPaper(t, *option, papers, customCount, customSizes, &shortSide, &longSide);
    std::u16string customName;
    const WORD mediaCode = MatchMediaType(t, media, &customName);
    const WORD values[5] = {paper, shortSide, longSide, FeedDirection(t, reversed), mediaCode};
    // The ids come in another order than the values: paper, feed direction, media type, short
    // side, long side. This line pairs each value with its own setting.
    const WORD targets[5] = {ids[0], ids[3], ids[4], ids[1], ids[2]};
    for (int k = 0; k < 5; ++k)
      out[slot + static_cast<size_t>(k)] = {targets[k], kTrayValueType, kTrayValueSize, values[k]};
    if (mediaCode >= kMediaCustomFirst && mediaCode <= kMediaCustomLast && !customName.empty()) {
      // The media code picks the name's setting: code 13 gives 6400 + 1 = 6401 and code 17 gives
      // 6405. Trays that report the same custom type write the same setting id.
      ok = devcfg::MakeTextValue(static_cast<WORD>(kFidCustomMediaNameBase + (mediaCode - 12)), customName,
                                 &out[slot + 5]);
      if (!ok) break;
    }
    slot += kTraySlots;
  }
  *trayCount = static_cast<DWORD>(deviceTrays.size() * kTraySlots);
  if (!ok) {
    // Frees the names already made for earlier trays together with the array.
    FreeList(out, *trayCount);
    *trayCount = 0;
    return false;
  }
  *trays = out;
  return true;
}

int dev_CollectCustomPaperSizes(int* slot, void* printerData, WORD* code, WORD* width, WORD* length, WCHAR* name,
                                DWORD nameChars) {
  if (!slot) return 0;
  // The size query: it tells the caller how many slots to go through, without needing any settings
  // block.
  if (*slot == 0 && !code && !width && !length && !name) {
    *slot = kCustomSlots;
    return 1;
  }
  if (*slot < 1 || *slot > kCustomSlots || !printerData) return 0;
  const WORD s = static_cast<WORD>(*slot);
  tarncore::FidValueHolder w, l, n;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  // Slots count from 1, so slot 1 reads the settings 5889, 5909 and 5929, and slot 20 reads 5908,
  // 5928 and 5948. The bases lie 20 apart, so the three ranges do not overlap.
  if (fid_GetValue(static_cast<WORD>(kFidCustomWidthBase + s), nullptr, printerData, &type, &size, &w) != 0) return 0;
  const WORD wv = static_cast<WORD>(fid_ValueToDword(type, &w));
  if (fid_GetValue(static_cast<WORD>(kFidCustomLengthBase + s), nullptr, printerData, &type, &size, &l) != 0) return 0;
  const WORD lv = static_cast<WORD>(fid_ValueToDword(type, &l));
  if (fid_GetValue(static_cast<WORD>(kFidCustomNameBase + s), nullptr, printerData, &type, &size, &n) != 0 ||
      type != kAttrText)
    return 0;
  // Outputs are written only after all three reads have succeeded, so a failure leaves the
  // caller's variables as they were.
  if (width) *width = wv;
  if (length) *length = lv;
  if (name && nameChars) {
    const WCHAR* text = nullptr;
    std::memcpy(&text, n.bytes, sizeof text);
    DWORD i = 0;
    // Copies at most nameChars - 1 characters, which leaves room for the terminator; a longer name
    // is cut.
    for (; text && text[i] && i + 1 < nameChars; ++i) name[i] = text[i];
    name[i] = 0;
  }
  // The paper code is numbered from 0, the slot from 1.
  const WORD c = utl_CustomPaperCode(static_cast<DWORD>(s - 1));
  if (code) *code = c;
  return c;
}

// Frees everything the result owns, then resets it, so no counts or addresses remain that point to
// freed memory.
void dev_FreeConfigResult(DeviceConfigResult* result) {
  if (!result) return;
  dev_FreeSettingValue(&result->address);
  dev_FreeSettingValue(&result->community);
  dev_FreeSettingValue(&result->snmpVersion);
  FreeList(result->options, result->optionCount);
  FreeList(result->trays, result->trayCount);
  FreeList(result->others, result->otherCount);
  *result = DeviceConfigResult{};
}

// Gathers the whole configuration in a local result and hands it over only when every step has
// succeeded. The order matters: the source is chosen first, and the rules run before the trays,
// which need their options.
int dev_QueryDeviceConfiguration(const DeviceConfigContext& context, LPCWSTR portName, LPCWSTR modelName,
                                 LPCWSTR printerName, DWORD customCount, const CustomPaperSize* customSizes,
                                 DeviceConfigResult* result) {
  if (!result || !context.model) return 0;
  *result = DeviceConfigResult{};
  DeviceConfigResult r;
  // From here on a null printer means "ask the library". The queue handle is kept only if it is
  // local and bidirectional, and then no device is opened and the address setting stays empty.
  HANDLE printer = context.printer && dev_IsLocalBidiPort(context.printer, context.model) ? context.printer : nullptr;
  ConfigDevice* device = nullptr;
  bool ok = true;
  if (!printer) {
    DeviceConfigLibraryInfo info;
    ok = dev_GetConfigLibraryInfo(context.model, portName, modelName, printerName, &info) != 0;
    if (ok) device = dev_OpenConfigDevice(context, info, kModeReadConfiguration, nullptr);
    // The texts are needed only for opening, so they are freed here whether or not that worked.
    dev_FreeConfigLibraryInfo(&info);
    ok = device && dev_ReadNetworkAddress(device, &r.address);
  }
  ok = ok && dev_ApplyConfigRules(printer, device, context.model, &r.optionCount, &r.options, &r.otherCount,
                                  &r.others);
  ok = ok && dev_CollectTrayConfiguration(printer, device, context.model, customCount, customSizes, &r.trayCount,
                                          &r.trays, r.optionCount, r.options);
  DddFile* file = &context.model->primary;
  if (ok && utl_HasModelFeature(file, FeatureBit(kFeatureCommunity)))
    ok = dev_ReadCommunityName(printer, device, &r.community) != 0;
  // On a local queue the version is not read but set to 255, the mark that the monitor was the
  // source. From the library only the low byte of the number is kept.
  if (ok && utl_HasModelFeature(file, FeatureBit(kFeatureSnmpVersion))) {
    BYTE version = kSnmpVersionFromMonitor;
    if (!printer) {
      DeviceAttribute a;
      ok = dev_ReadDeviceAttribute(kAttrInt, nullptr, device, kAttrSnmpVersion, 0, &a) != 0;
      version = static_cast<BYTE>(a.number & 0xFF);
    }
    if (ok) r.snmpVersion = {kFidSnmpVersion, kValByte, 1, version};
  }
  // Runs on success and failure alike, after the last attribute read. On a local queue the device
  // is null here.
  dev_CloseConfigDevice(device);
  if (!ok) {
    // Releases whatever the steps before the failure had already stored, so the caller gets an
    // empty result and nothing to free.
    dev_FreeConfigResult(&r);
    return 0;
  }
  *result = r;
  return 1;
}

int dev_QueryDeviceConfiguration(HWND page, DddContext* model, LPCWSTR portName, LPCWSTR modelName,
                                 LPCWSTR printerName, DWORD customCount, const CustomPaperSize* customSizes,
                                 DeviceConfigResult* result) {
  // Collects the context from the page and passes it to the form above. Without a sheet the
  // printer stays null, which leads to the library; without a known language the id stays 0.
  DeviceConfigContext context;
  context.owner = page;
  context.model = model;
  const SheetState* sheet = pg_GetSheetState(page);
  context.hasSheet = sheet != nullptr;
  context.printer = sheet ? sheet->printer : nullptr;
  pg_GetPageSettings(page, &context.devmode, &context.printerData);
  int language = 0;
  if (utl_GetUiLanguageId(&language)) context.langId = static_cast<WORD>(language);
  return dev_QueryDeviceConfiguration(context, portName, modelName, printerName, customCount, customSizes, result);
}
