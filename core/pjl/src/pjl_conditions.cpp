// Which command records of the model go into a job header: the conditions
// each record carries over the job's settings, and the repeat filter that
// writes records sharing a key only once.
#include <cstring>

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarnpjl/pjl.h"
#include "pjl_internal.h"

using tarncore::FidValueHolder;

namespace {

// Types 1 and 6 are in neither group, because pjl_CompareConditionValue handles them before it
// asks.
bool IsSignedType(std::uint16_t t) { return t == 2 || t == 4 || t == 10; }
bool IsUnsignedType(std::uint16_t t) { return t == 3 || t == 5 || t == 8; }

// Returns 0 for a type without a fixed width here, such as the text type 6.
std::int32_t WidthOfType(std::uint16_t t) {
  switch (t) {
    case 1: case 4: case 5: case 10: return 4;
    case 2: case 3: return 2;
    case 8: return 1;
    default: return 0;
  }
}

// Copies the bytes because listed values may lie at unaligned addresses, then widens with the
// sign: FF FF gives -1 here and 65535 in ReadUnsigned. A size other than 1, 2 or 4 reads 8 bytes.
std::int64_t ReadSigned(const void* p, std::uint32_t size) {
  switch (size) {
    case 1: { std::int8_t v; std::memcpy(&v, p, 1); return v; }
    case 2: { std::int16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { std::int32_t v; std::memcpy(&v, p, 4); return v; }
    default: { std::int64_t v; std::memcpy(&v, p, 8); return v; }
  }
}

std::uint64_t ReadUnsigned(const void* p, std::uint32_t size) {
  switch (size) {
    case 1: { std::uint8_t v; std::memcpy(&v, p, 1); return v; }
    case 2: { std::uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { std::uint32_t v; std::memcpy(&v, p, 4); return v; }
    default: { std::uint64_t v; std::memcpy(&v, p, 8); return v; }
  }
}

// For numbers these codes all mean equal. Types 1 and 6 accept only code 1 for it.
bool IsEqualComparison(std::uint8_t c) { return c == 1 || c == 7 || c == 8 || c == 10 || c == 11 || c == 12; }

// Connectors 3, 4 and 6 close a group.
bool ClosesGroup(std::uint8_t connector) { return connector == 3 || connector == 4 || connector == 6; }

// Returns the list's size when no closing connector follows, so callers that add 1 simply leave
// their loop.
std::size_t NextGroupEnd(const std::vector<DddConditionEntry>& c, std::size_t from) {
  std::size_t j = from;
  while (j < c.size() && !ClosesGroup(c[j].connector)) ++j;
  return j;
}

// One condition: 1 holds, 0 does not, negative on error.
int TestCondition(DddConditionEntry& cond, const PjlJobContext* context, DddFile* primary) {
  DddTypedValue& value = cond.entry.value;
  const bool fromList = value.type == 128;
  if (fromList) {  // a shared value list, loaded on first use
    // The list lives in the model file, so without a file it cannot be resolved and the test is an
    // error, not a false.
    if (primary == nullptr || ddd_LoadRecordValues(primary, &value) != kDddOk) return kPjlErrShortList;
  }
  // An inline condition without usable values does not hold, whatever its comparison. Text of type
  // 6 is one value and its count is not looked at.
  if (!fromList && (value.type == 0 || value.data == nullptr || (value.type != 6 && value.count == 0))) return 0;
  FidValueHolder holder;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  const std::uint16_t rc = fid_GetValue(cond.entry.functionId, context->settings, context->printerData, &type,
                                        &size, &holder);
  if (rc == tarndm::kDmaNoRange) return kPjlErrUnavailable;
  if (rc != tarndm::kDmaOk) return kPjlErrRead;

  const std::uint8_t cmp = cond.entry.comparison;
  const std::uint16_t n = value.data == nullptr ? 0 : (value.type == 6 ? 1 : value.count);
  // Reached only for a shared list that loaded empty. Nothing can equal the setting, so "not
  // equal" holds and "equal" does not; an ordering has nothing to compare with.
  if (n == 0) {
    if (cmp == 2) return 1;
    if (cmp == 1) return 0;
    return kPjlErrShortList;
  }
  // Text is reached through the holder's pointer, while numbers sit in its own bytes.
  const void* current = (type == 6) ? holder.Pointer() : static_cast<const void*>(holder.bytes);
  // One match is enough, except for "not equal", which needs all values to differ. With the list
  // 1, 2, 3 and a setting of 2, code 1 returns 1 at the second value and code 2 returns 0 there.
  for (std::uint16_t i = 0; i < n; ++i) {
    const void* listed = value.type == 6
                             ? value.data
                             : static_cast<const std::uint8_t*>(value.data) + static_cast<std::size_t>(i) * value.length;
    const int r = pjl_CompareConditionValue(value.type, listed, value.length, cmp, type, current, size);
    if (r < 0) return r;
    if (cmp == 2) {
      // "not equal" fails at the first listed value that equals the setting
      if (r == 0) return 0;
    } else if (r == 1) {
      return 1;
    }
  }
  return cmp == 2 ? 1 : 0;
}

// kTrue settles the whole record. kFalse ends only the current group: the caller goes on behind
// it, as it does for kGoOn.
enum class Decision { kGoOn, kTrue, kFalse };

// Skips forward from condition k with a status; `at` receives the condition
// where the skip stopped.
Decision SkipForward(const std::vector<DddConditionEntry>& c, std::size_t k, bool status, std::uint8_t stop,
                     std::size_t* at) {
  // Starts at k itself, so the connector of the condition just tested is looked at first.
  std::size_t j = k;
  while (j < c.size()) {
    const std::uint8_t cn = c[j].connector;
    if (cn == 3 || cn == 4) {
      *at = j;
      return status ? Decision::kTrue : Decision::kFalse;
    }
    if (cn == 5) {
      // After connector 5 a true status passes over the rest of the group, while a false one
      // resumes right behind the connector.
      if (status) j = NextGroupEnd(c, j + 1);
      *at = j;
      return Decision::kGoOn;
    }
    // Connector 6 closes a group and inverts its result.
    if (cn == 6) {
      *at = j;
      return status ? Decision::kFalse : Decision::kTrue;
    }
    if (cn == stop) {
      *at = j;
      return Decision::kGoOn;
    }
    ++j;
  }
  *at = c.size();
  return status ? Decision::kTrue : Decision::kFalse;
}

bool TextEquals(const WCHAR* a, const WCHAR* b) {
  // A null text equals only another null.
  if (a == nullptr || b == nullptr) return a == b;
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// Looks for the first n characters of needle, which need not end there; the key passed in is a
// slice of a longer text.
bool TextContains(const WCHAR* hay, const WCHAR* needle, std::size_t n) {
  if (n == 0) return true;
  for (; *hay; ++hay) {
    std::size_t i = 0;
    while (i < n && hay[i] && hay[i] == needle[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

// Copies at most 127 characters and the NUL.
void Remember(WCHAR* slot, const WCHAR* text, std::size_t n) {
  std::size_t i = 0;
  for (; i < n && i < 127 && text[i]; ++i) slot[i] = text[i];
  slot[i] = 0;
}

}  // namespace

// The listed value stands on the left: with 10 listed and a setting of 7, codes 3 and 4 hold, 5
// and 6 do not. An unknown code is a negative error.
int pjl_CompareSigned(std::uint8_t comparison, std::int64_t listed, std::int64_t current) {
  if (IsEqualComparison(comparison)) return listed == current;
  switch (comparison) {
    case 2: return listed != current;
    case 3: return listed > current;
    case 4: return listed >= current;
    case 5: return listed < current;
    case 6: return listed <= current;
    default: return kPjlErrComparison;
  }
}

int pjl_CompareUnsigned(std::uint8_t comparison, std::uint64_t listed, std::uint64_t current) {
  if (IsEqualComparison(comparison)) return listed == current;
  switch (comparison) {
    case 2: return listed != current;
    case 3: return listed > current;
    case 4: return listed >= current;
    case 5: return listed < current;
    case 6: return listed <= current;
    default: return kPjlErrComparison;
  }
}

// Returns 1, 0 or a negative error. Both sides must have the same type; nothing is converted
// between types, only widths may differ.
int pjl_CompareConditionValue(std::uint16_t listedType, const void* listed, std::uint32_t size,
                              std::uint8_t comparison, std::uint16_t currentType, const void* current,
                              std::int32_t currentSize) {
  if (listed == nullptr || current == nullptr) return kPjlErrRead;
  if (listedType != currentType) return kPjlErrTypeMismatch;
  if (currentType == 1 || currentType == 6) {
    // Types 1 and 6 have no order, so codes other than equal and not equal are errors.
    if (comparison != 1 && comparison != 2) return kPjlErrBoolCompare;
    bool equal;
    if (currentType == 6) {
      equal = tarnpjl::CopyUnaligned(listed) == tarnpjl::CopyUnaligned(current);
    } else {
      if (currentSize != 4) return kPjlErrSize;
      equal = ReadUnsigned(listed, size == 0 ? 4 : size) == ReadUnsigned(current, 4);
    }
    return comparison == 1 ? equal : !equal;
  }
  if (!IsSignedType(currentType) && !IsUnsignedType(currentType)) return kPjlErrValueType;
  if (currentSize != WidthOfType(currentType)) return kPjlErrSize;
  // A listed value may be narrower than the setting: one byte 5 matches a 2-byte 5, since both are
  // widened to 64 bits. An unusual size falls back to the setting's width.
  const std::uint32_t listedSize = (size == 1 || size == 2 || size == 4) ? size : static_cast<std::uint32_t>(currentSize);
  if (IsSignedType(currentType))
    return pjl_CompareSigned(comparison, ReadSigned(listed, listedSize),
                             ReadSigned(current, static_cast<std::uint32_t>(currentSize)));
  return pjl_CompareUnsigned(comparison, ReadUnsigned(listed, listedSize),
                             ReadUnsigned(current, static_cast<std::uint32_t>(currentSize)));
}

// Returns 1 if the record applies, 0 if not, negative on error. Conditions are read left to right,
// and connectors 3, 4 and 6 end a group. The record is not const because testing may load shared
// value lists into it.
int pjl_RecordConditionsHold(DddPjlCommandRecord* record, const PjlJobContext* context, DddFile* primary) {
  if (record == nullptr || context == nullptr) return kPjlErrRead;
  std::vector<DddConditionEntry>& c = record->conditions;
  if (c.empty()) return 1;
  if (primary == nullptr) primary = record->file;
  std::size_t k = 0;
  while (k < c.size()) {
    const int test = TestCondition(c[k], context, primary);
    if (test < 0) return test;
    const std::uint8_t cn = c[k].connector;
    bool r = test == 1;
    // Connectors 5 and 6 use the condition's opposite.
    if (cn == 5 || cn == 6) r = !r;
    std::size_t at = 0;
    Decision d = Decision::kGoOn;
    switch (cn) {
      case 1:
        if (r) {
          ++k;
          continue;
        }
        // A failed "and" drops what follows up to the group's end or a connector 5. For A 1 B 2 C
        // with A false, neither B nor C is tested, so it reads as A and (B or C).
        d = SkipForward(c, k, false, 0, &at);
        break;
      case 2:
        if (!r) {
          ++k;
          continue;
        }
        // A true "or" skips its alternatives up to the next connector 1. For A 2 B 1 C with A
        // true, B is skipped and C is still tested: (A or B) and C.
        d = SkipForward(c, k, true, 1, &at);
        break;
      case 3:
        // Groups ending in connector 3 are alternatives: a true one decides the record, a false
        // one leaves it to the next group.
        if (r) return 1;
        ++k;
        continue;
      case 4:
      case 6:
        // Connectors 4 and 6 are final: conditions after them are not tried once their own
        // condition has been tested.
        return r ? 1 : 0;
      case 5:
        if (r) {
          ++k;
        } else {
          // When the condition on a connector 5 holds, the rest of its group is passed over and
          // testing resumes in the next one.
          k = NextGroupEnd(c, k + 1) + 1;
        }
        continue;
      default:
        return kPjlErrConnector;
    }
    if (d == Decision::kTrue) return 1;
    k = at + 1;
  }
  return 0;
}

bool pjl_IsMarkerRecord(const DddPjlCommandRecord* record) {
  return record != nullptr && record->command.s != nullptr && record->command.s[0] == u'%';
}

// Compares the record's key with the last one remembered, not with a full history. Returns 1 if
// the key matches or has just been stored, 0 if the record bypasses the filter.
int pjl_IsRecordWritten(const DddPjlCommandRecord* record, const PjlJobContext* /*context*/,
                        PjlRecordFilter* filter, std::uint32_t featureWord0) {
  if (record == nullptr || filter == nullptr) return 0;
  const WCHAR* command = record->command.s ? record->command.s : u"";
  const WCHAR* fixed = record->fixedValue.s;
  const bool jobattr = (featureWord0 & kPjlFeatureJobAttr) != 0;

  const WCHAR* key = command;
  std::size_t keyLength = tarnpjl::WideLength(command);
  WCHAR* slot = filter->lastCommand;
  bool equal;
  // With the job attribute feature the fixed value can supply the key, which then has its own
  // slot; otherwise the command text is the key.
  if (jobattr && fixed != nullptr && fixed[0] != 0) {
    if (record->functionId != 0) {
      key = fixed;
      keyLength = tarnpjl::WideLength(fixed);
      slot = filter->lastAttribute;
      equal = TextEquals(filter->lastAttribute, fixed);
    } else if (TextEquals(command, u"@PJL SET JOBATTR=")) {
      // An opening quote is not part of the name.
      const WCHAR* start = fixed[0] == u'"' ? fixed + 1 : fixed;
      const WCHAR* eq = start;
      while (*eq && *eq != u'=') ++eq;
      if (*eq != u'=') return 0;  // no attribute name: always written
      key = start;
      // The equals sign belongs to the key: "STAPLE=ON" gives STAPLE= with length 7, which is not
      // found in STAPLEMODE=.
      keyLength = static_cast<std::size_t>(eq - start) + 1;
      slot = filter->lastAttribute;
      equal = TextContains(filter->lastAttribute, key, keyLength);
    } else {
      equal = TextEquals(filter->lastCommand, command);
    }
  } else {
    equal = TextEquals(filter->lastCommand, command);
  }
  // Until something has been stored, a match means nothing: an empty command would equal an empty
  // slot.
  if (equal && filter->remembered) return 1;
  if ((filter->options & 1u) == 0) return 0;
  // The format number is taken from the primary file if the record's file has one.
  const DddFile* file = record->file != nullptr && record->file->primary != nullptr ? record->file->primary : record->file;
  const bool flagsReadable = file != nullptr && file->formatNumber >= 1280;
  // From format 1280 on, bit 0 of the record's word exempts it. It returns before Remember, so the
  // stored key stays as it was.
  if (flagsReadable && (record->word & 1u) != 0) return 0;
  Remember(slot, key, keyLength);
  filter->remembered = 1;
  return 1;
}
