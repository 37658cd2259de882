// Model records: parsing of record bodies, release, and the queries built on
// them. All reads go through the bounds-checked readers of the file reader.

#include "tarnmodel/ddd_records.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "ddd_internal.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_format.h"
#include "ddd_host.h"

using namespace tarnmodel;
using namespace tarnmodel::detail;

// --- value holders ----------------------------------------------------------------

DddText::~DddText() { std::free(s); }

// Ownership moves with the pointer: the source is left with null data and not owning, so the
// buffer is freed once. Its type, length and count keep their old numbers, so whether a moved-from
// value holds something has to be judged by data.
DddTypedValue::DddTypedValue(DddTypedValue&& o) noexcept
    : type(o.type), length(o.length), data(o.data), count(o.count), owned(o.owned) {
  o.data = nullptr;
  o.owned = false;
}

DddTypedValue& DddTypedValue::operator=(DddTypedValue&& o) noexcept {
  // Without this test a self-assignment would free its own buffer in reset() and lose the value.
  if (this != &o) {
    reset();
    type = o.type, length = o.length, data = o.data, count = o.count, owned = o.owned;
    o.data = nullptr;
    o.owned = false;
  }
  return *this;
}

// Frees the buffer only when the value owns it; a pointer into the file's data copy is just
// dropped. The type is left as it was, so code that refills the value has to set it.
void DddTypedValue::reset() {
  if (owned) std::free(data);
  data = nullptr;
  owned = false;
  count = 0;
  length = 0;
}

DddTypedValue::~DddTypedValue() { reset(); }

// The slot bytes are copied because address() of an in-slot value points into the object itself.
// An address taken before the move still refers to the old object and must be asked for again.
DddListValue::DddListValue(DddListValue&& o) noexcept
    : tag(o.tag), type(o.type), length(o.length), inSlot(o.inSlot), outOfLine(o.outOfLine), ownsText(o.ownsText) {
  std::memcpy(slot, o.slot, sizeof(slot));
  o.outOfLine = nullptr;
  o.ownsText = false;
}

// ownsText decides here, not outOfLine: a long value also uses outOfLine but belongs to the file's
// data, and freeing it would corrupt the heap.
DddListValue::~DddListValue() {
  if (ownsText) std::free(const_cast<void*>(outOfLine));
}

// The name and value come from malloc in ddd_CopyOptionValue while the icon is a record made with
// new, so they need different releases. Null members are harmless, which lets ddd_BuildOptionInfo
// delete a half-filled object.
DddOptionInfo::~DddOptionInfo() {
  std::free(name);
  std::free(value);
  delete icon;
}

namespace {

struct Failure {
  WORD code;
};

// Parser of one record body; throws Failure (caught at the entry points) on
// the first unreadable or inconsistent field.
class Parser {
 public:
  // The parser has no position of its own: it reads at the file's cursor, so locating another
  // record in the same file moves this parser too. The format number is that of the file holding
  // the body and decides which optional fields are read.
  Parser(DddFile* f, bool full) : f_(f), full_(full), format_(f->formatNumber) {}

  void check(WORD rc) {
    if (rc != kDddOk) throw Failure{rc};
  }
  BYTE u8() {
    BYTE v = 0;
    check(ReadU8(f_, &v));
    return v;
  }
  WORD u16() {
    WORD v = 0;
    check(ReadU16(f_, &v));
    return v;
  }
  DWORD u32() {
    DWORD v = 0;
    check(ReadU32(f_, &v));
    return v;
  }
  void skip(DWORD n) { check(Skip(f_, n)); }
  // The next `n` bytes where they stand in the file's data copy.
  BYTE* inPlace(DWORD n) {
    // The sum is made in 64 bits because a damaged length could wrap a 32-bit one: cursor 100 plus
    // 0xFFFFFFFF would give 99 and pass the test.
    if (static_cast<std::uint64_t>(f_->cursor) + n > f_->size) throw Failure{kDddFailed};
    BYTE* at = f_->data + f_->cursor;
    f_->cursor += n;
    return at;
  }
  // Makes a copy, so the result stays valid after the file is released, unlike the pointer from
  // inPlace.
  std::vector<BYTE> bytes(DWORD n) {
    const BYTE* at = inPlace(n);
    return std::vector<BYTE>(at, at + n);
  }
  // The count goes in as the stored byte length and comes back as the size of the decoded text,
  // which is what t.bytes keeps. A length of 0 reads nothing and leaves the text null.
  void text(DddText& t, WORD n) {
    if (n == 0) return;
    DWORD count = n;
    check(ReadDisplayText(count, &t.s));
    t.bytes = count;
  }
  void text(DddText& t) { text(t, u16()); }
  WORD ReadDisplayText(DWORD& count, WCHAR** s) { return ddd_ReadDisplayText(f_, &count, s); }

  // Typed value. A stored length that differs from the width of a type
  // with a fixed width marks a damaged record: reading the width anyway
  // would take bytes of the next field, or pass the end of the file.
  void typedValue(DddTypedValue& v) {
    // The stored form is a type byte, a two-byte length and then the value bytes. With length 0
    // the value ends here, with null data and count 0; later code takes that as no value.
    v.type = u8();
    WORD length = u16();
    v.length = length;
    if (length == 0) return;
    // A width of 0 stands for a type without a fixed width, for which the stored length is
    // accepted as it is.
    WORD width = ValueTypeWidth(v.type);
    if (width != 0 && length != width) throw Failure{kDddFailed};
    if (v.type == kValBool || v.type == kValInt) {
      BYTE raw[4] = {0, 0, 0, 0};
      check(ReadBytes(f_, raw, length));
      auto* buf = static_cast<std::uint32_t*>(std::malloc(4));
      if (!buf) throw Failure{kDddNoMemory};
      // A boolean is reduced to 0 or 1, so a stored 0xFF becomes 1. ValueMatches compares all 4
      // bytes and would otherwise miss a query of 1.
      if (v.type == kValBool) {
        *buf = raw[0] ? 1 : 0;
      } else {
        std::memcpy(buf, raw, 4);
      }
      v.data = buf;
      v.owned = true;
      v.length = 4;
    } else if (v.type == kValText) {
      DWORD count = length;
      WCHAR* s = nullptr;
      check(ReadDisplayText(count, &s));
      // The value's length is what callers copy: a text whose UTF-16 form
      // and terminator do not fit it would be handed on unterminated.
      if (count > kMaxValueBytes) {
        std::free(s);
        throw Failure{kDddFailed};
      }
      v.data = s;
      v.owned = true;
      // The length now describes the decoded text and no longer the bytes in the file: three
      // UTF-16 characters and the terminator give 8.
      v.length = static_cast<WORD>(count);
    } else {
      v.data = inPlace(length);
    }
    v.count = 1;
  }

  // A typed value inside a list: texts by pointer, values up to 8 bytes in
  // the element's own slot, longer ones left in the file's data (out of line)
  // so that no value is ever copied past its slot.
  void listValue(DddListValue& lv) {
    // Going through typedValue applies the same width and bounds checks to list elements. The
    // temporary owns the 4-byte buffers of booleans and integers and frees them on return, after
    // their bytes were copied to the slot.
    DddTypedValue v;
    typedValue(v);
    lv.type = v.type;
    lv.length = v.length;
    if (v.type == kValText && v.data) {
      lv.outOfLine = v.data;
      lv.ownsText = true;
      // The string now belongs to the list value. Leaving it with the temporary would free it at
      // the end of this method and leave outOfLine dangling.
      v.data = nullptr;
      v.owned = false;
    } else if (v.length <= sizeof(lv.slot)) {
      // A value of length 0 comes here too, a missing text included. Nothing is copied, the slot
      // stays zeroed, and address() still gives a non-null pointer to it.
      if (v.data) std::memcpy(lv.slot, v.data, v.length);
      lv.inSlot = true;
    } else {
      lv.outOfLine = v.data;
    }
  }

  void typedEntry(DddTypedEntry& e) {
    e.reserved = u16();
    e.comparison = u8();
    e.functionId = u16();
    typedValue(e.value);
  }
  void condition(DddConditionEntry& c) {
    typedEntry(c.entry);
    c.connector = u8();
  }

  WORD listHead() {
    // The size is not needed when the elements are parsed one after the other; skipList uses it to
    // jump over a whole list instead.
    skip(4);  // size word
    return u16();
  }
  // A count read from the file must fit the bytes that remain, so a damaged
  // count is refused before anything is allocated for it.
  void fits(DWORD count, DWORD minElementSize) {
    // The cursor must not be past the end of the data, or the unsigned subtraction would wrap to a
    // huge remainder. As an example, 1000 conditions of at least 9 bytes are refused when fewer
    // than 9000 bytes are left.
    if (static_cast<std::uint64_t>(count) * minElementSize > f_->size - f_->cursor) throw Failure{kDddFailed};
  }
  // `n` elements of at least `minElementSize` bytes each, each filled in
  // place by `readOne`.
  template <typename T, typename ReadOne>
  std::vector<T> counted(WORD n, DWORD minElementSize, ReadOne readOne) {
    fits(n, minElementSize);
    std::vector<T> v;
    // With the space reserved, elements are built where they stay and are not moved while the list
    // is read. If readOne throws, the vector destroys the elements read so far with the memory
    // they own.
    v.reserve(n);
    for (WORD i = 0; i < n; ++i) {
      v.emplace_back();
      readOne(v.back());
    }
    return v;
  }
  // A list: size word, count, elements.
  template <typename T, typename ReadOne>
  std::vector<T> list(DWORD minElementSize, ReadOne readOne) {
    return counted<T>(listHead(), minElementSize, readOne);
  }
  std::vector<WORD> numbers() {
    return list<WORD>(2, [&](WORD& w) { w = u16(); });
  }
  std::vector<DddConditionEntry> conditions() {
    // The shortest condition takes 9 bytes: reserved 2, comparison 1, function id 2, value type 1,
    // value length 2 with no value bytes, connector 1. A larger minimum would refuse lists that
    // hold empty values.
    return list<DddConditionEntry>(9, [&](DddConditionEntry& c) { condition(c); });
  }
  std::vector<DddTypedEntry> entries() {
    // The same sum as for a condition but without the connector byte, which gives 8.
    return list<DddTypedEntry>(8, [&](DddTypedEntry& e) { typedEntry(e); });
  }
  std::vector<DddListValue> listValues(WORD n) {
    // A type byte and a two-byte length are the least a value can take, as an empty one has no
    // further bytes.
    return counted<DddListValue>(n, 3, [&](DddListValue& lv) { listValue(lv); });
  }
  void skipList() {
    // The size word counts the bytes after itself, the element count included, so one skip lands
    // on the field behind the list.
    DWORD size = u32();
    skip(size);
  }

  DddFile* f_;
  bool full_;
  DWORD format_;
};

DddPoint ReadPoint(Parser& p) {
  DddPoint pt;
  pt.x = p.u16();
  pt.y = p.u16();
  return pt;
}

// Both points of the point-pair record `id`, found through the primary index.
void ResolvePair(DddFile* primary, DddFile* shared, WORD id, DddPoint& a, DddPoint& b) {
  BYTE fb = 0;
  // Locating the pair moves the cursor of the file that holds it, and fb tells which one that is.
  // A pair that cannot be found or read is thrown as a Failure, so this must run beneath Guarded.
  WORD rc = ddd_LocateRecord(0, primary, shared, kFileBytePrimary, kKindPointPair, id, &fb);
  if (rc != kDddOk) throw Failure{rc};
  Parser p(fb == kFileBytePrimary ? primary : shared, false);
  // These are the 4 leading bytes and the 2-byte id that ParseRecord reads at the start of a body;
  // the points follow directly.
  p.skip(6);
  a = ReadPoint(p);
  b = ReadPoint(p);
}

// Parses the record body at the cursor of `f` (which holds it).
DddRecord* ParseRecord(bool full, DddFile* primary, DddFile* shared, DddFile* f, int kind, BYTE fileByte) {
  Parser p(f, full);
  std::unique_ptr<DddRecord> rec;
  // The record is handed to rec as soon as it exists. Any field that throws later then deletes the
  // half-filled record and what it owns.
  auto make = [&](auto* r) {
    rec.reset(r);
    return r;
  };
  p.skip(4);
  WORD id = p.u16();
  switch (kind) {
    case kKindDeviceSetting:
    case kKindSetting: {
      auto* r = make(new DddSettingRecord);
      // ddd_ReadModelDefault walks this same field order with fixed skips, and ddd_ReadRecordName
      // relies on the name coming first. A change in the layout here has to be made there as well.
      p.text(r->name);
      r->listKind = p.u8();
      r->defaultOption = p.u16();
      r->sizeRangeId = p.u16();
      r->optionIds = p.numbers();
      r->constraints7 = p.numbers();
      r->constraints8 = p.numbers();
      r->iconId = p.u16();
      // Bodies of lower formats end before this field; reading it anyway would take bytes that
      // belong to whatever follows the record.
      if (p.format_ >= kFormat1024) p.text(r->note);
      break;
    }
    case kKindSourceList:
    case kKindBinList: {
      auto* r = make(new DddListRecord);
      p.text(r->name);
      r->pairId = p.u16();
      r->value = p.u16();
      r->firstList = p.numbers();
      r->secondList = p.numbers();
      if (p.format_ >= kFormat512) r->flag = p.u8();
      if (p.format_ >= kFormat1024) p.text(r->note);
      // The pair is resolved after the last field because locating it can move the cursor of the
      // file being parsed. A field read after this line could come from the wrong place.
      ResolvePair(primary, shared, r->pairId, r->first, r->second);
      break;
    }
    case kKindConstraint:
    case kKindFollowConstraint: {
      auto* r = make(new DddConstraintRecord);
      p.typedEntry(r->head);
      r->value = p.u16();
      p.text(r->text);
      r->conditions = p.conditions();
      r->targets = p.entries();
      break;
    }
    case kKindPlacedPicture: {
      auto* r = make(new DddPlacedPictureRecord);
      r->conditions = p.conditions();
      r->x = p.u16();
      r->y = p.u16();
      r->pictureId = p.u16();
      break;
    }
    case kKindPaper: {
      auto* r = make(new DddPaperRecord);
      p.text(r->name);
      r->paperClass = p.u8();
      r->sizePairId = p.u16();
      r->rangePairId = p.u16();
      r->marginPairId = p.u16();
      r->word1 = p.u16();
      r->word2 = p.u16();
      // Each format step adds fields at the end of the body, so the tests must stay in rising
      // order and ahead of the pair lookups. A file of format 512 has byte2 and fourthPairId but
      // leaves word3 at 0.
      if (p.format_ >= kFormat512) {
        r->byte2 = p.u8();
        r->fourthPairId = p.u16();
      }
      if (p.format_ >= kFormat1280) r->word3 = p.u16();
      ResolvePair(primary, shared, r->sizePairId, r->size, r->sizeSecond);
      ResolvePair(primary, shared, r->marginPairId, r->marginLeftBottom, r->marginRightTop);
      ResolvePair(primary, shared, r->rangePairId, r->minSize, r->maxSize);
      // An id of 0 means there is no fourth pair, which also holds below format 512 where the
      // member keeps its initial 0. The other three pairs are required: if one of them cannot be
      // resolved, the whole paper fails to load.
      if (r->fourthPairId) ResolvePair(primary, shared, r->fourthPairId, r->fourthA, r->fourthB);
      break;
    }
    case kKindFont: {
      auto* r = make(new DddFontRecord);
      p.text(r->name);
      p.text(r->text);
      for (auto* list : {&r->alternatives, &r->secondTexts}) {
        // All the lengths first, then the texts.
        std::vector<WORD> counts = p.counted<WORD>(p.u16(), 2, [&](WORD& w) { w = p.u16(); });
        list->reserve(counts.size());
        // An entry is added even for a length of 0, so positions match the stored list: lengths 5,
        // 0 and 7 give three entries with a null text in the middle.
        for (WORD n : counts) {
          list->emplace_back();
          p.text(list->back(), n);
        }
      }
      p.skip(p.u16());
      DWORD s = p.u32();
      r->dataSize = s;
      // Both branches leave the cursor behind the data block, so the fields after it are read
      // correctly either way. A short load still checks that the block lies within the file.
      if (p.full_) {
        r->data = p.bytes(s);
      } else {
        p.skip(s);
      }
      r->word = p.u16();
      if (p.format_ >= kFormat1024) r->values = p.listValues(p.u16());
      break;
    }
    case kKindPicture: {
      auto* r = make(new DddPictureRecord);
      r->format = p.u8();
      if (r->format != 1 && r->format != 2) throw Failure{kDddFailed};
      r->width = p.u16();
      r->height = p.u16();
      p.skip(p.u16());
      DWORD s = p.u32();
      if (p.full_) {
        // Without this test a block shorter than 14 bytes would make s - 14 wrap to a huge length.
        // A block of 1014 bytes leaves 1000 in dib.
        if (s < 14) throw Failure{kDddFailed};
        p.skip(14);
        r->dib = p.bytes(s - 14);
      } else {
        p.skip(s);
      }
      break;
    }
    case kKindDeviceOption:
    case kKindOption: {
      auto* r = make(new DddOptionRecord);
      p.text(r->name);
      r->linkedKind = p.u16();
      r->linkedId = p.u16();
      if (p.full_) {
        r->sizeRangeId = p.u16();
        r->constraints7 = p.numbers();
        r->constraints8 = p.numbers();
      } else {
        // The three skips cover exactly the fields the full branch reads, so the typed value
        // starts at the same place in both. The constraint lists then stay empty, which a caller
        // cannot tell from an option without constraints.
        p.skip(2);
        p.skipList();
        p.skipList();
      }
      p.typedValue(r->value);
      r->iconId = p.u16();
      break;
    }
    case kKindPjlCommand: {
      auto* r = make(new DddPjlCommandRecord);
      r->functionId = p.u16();
      r->conditions = p.conditions();
      p.text(r->command);
      p.text(r->fixedValue);
      if (p.format_ >= kFormat1280) r->word = p.u16();
      break;
    }
    case kKindSequence: {
      auto* r = make(new DddSequenceRecord);
      r->conditions = p.conditions();
      r->byte1 = p.u8();
      r->byte2 = p.u8();
      r->data = p.bytes(p.u16());
      break;
    }
    case kKindPointPair: {
      auto* r = make(new DddPointPairRecord);
      r->first = ReadPoint(p);
      r->second = ReadPoint(p);
      break;
    }
    case kKindIcon: {
      auto* r = make(new DddIconData);
      r->bytes = p.bytes(p.u16());
      break;
    }
    case kKindGroup: {
      if (p.format_ < kFormat512) throw Failure{kDddFailed};
      auto* r = make(new DddGroupRecord);
      p.text(r->name);
      r->flag = p.u8();
      if (p.format_ >= kFormat1024) p.text(r->note);
      break;
    }
    case kKindValueList: {
      auto* r = make(new DddValueListRecord);
      r->word = p.u16();
      r->elementType = p.u8();
      r->elementSize = p.u16();
      p.skip(4);
      r->count = p.u16();
      // The elements are not copied: the pointer lives as long as the file's data, not as long as
      // this record. The product cannot overflow, since 65535 times 65535 still fits in 32 bits.
      r->elements = p.inPlace(static_cast<DWORD>(r->count) * r->elementSize);
      break;
    }
    case kKindPreset: {
      auto* r = make(new DddPresetRecord);
      p.text(r->name);
      // An entry takes at least 5 bytes: a two-byte function id and the 3 bytes of an empty value.
      r->entries = p.list<DddPresetEntry>(5, [&](DddPresetEntry& e) {
        e.functionId = p.u16();
        p.listValue(e.value);
      });
      break;
    }
    case kKindTable: {
      auto* r = make(new DddTableRecord);
      r->key = p.u16();
      r->sub = p.u16();
      r->valueType = p.u8();
      r->valueSize = p.u16();
      // typedValue widens a stored boolean to 4 bytes, so the size the record reports is changed
      // to match the values it hands out.
      if (r->valueType == kValBool) r->valueSize = 4;
      r->mode = p.u8();
      r->level = p.u16();
      r->extra = p.u16();
      r->texts = p.list<DddText>(2, [&](DddText& t) { p.text(t); });
      r->values = p.listValues(p.listHead());
      break;
    }
    case kKindTripleRule: {
      auto* r = make(new DddTripleRuleRecord);
      r->conditions = p.conditions();
      r->triples = p.list<DddTriple>(6, [&](DddTriple& t) {
        t.a = p.u16();
        t.b = p.u16();
        t.c = p.u16();
      });
      break;
    }
    default:
      throw Failure{kDddFailed};
  }
  rec->id = id;
  // The type is the kind the caller asked for, not something read from the body. The accessors and
  // ddd_FreeRecordOfType choose the class by it, so it has to agree with the case that built the
  // record.
  rec->type = static_cast<WORD>(kind);
  rec->source = fileByte;
  rec->file = f;
  return rec.release();
}

// Runs `body` and turns a parse failure or a lack of memory into its code.
template <typename F>
WORD Guarded(F&& body) {
  // Parser exceptions end here, so callers of the ddd_ functions see return codes. Stack unwinding
  // has by then released the records, texts and lists the body was building.
  try {
    return body();
  } catch (const Failure& e) {
    return e.code;
  } catch (const std::bad_alloc&) {
    return kDddNoMemory;
  }
}

WORD LoadAtCursor(bool full, DddFile* primary, DddFile* shared, int kind, BYTE fileByte, DddRecord** out) {
  // A locate call must have succeeded just before, since parsing starts at wherever the cursor of
  // this file stands. On failure the caller's pointer is not written and keeps the null set
  // earlier.
  DddFile* holder = fileByte == kFileBytePrimary ? primary : shared;
  return Guarded([&]() -> WORD {
    *out = ParseRecord(full, primary, shared, holder, kind, fileByte);
    return kDddOk;
  });
}

bool IsSettingKind(int k) { return k == kKindDeviceSetting || k == kKindSetting; }
bool IsOptionKind(int k) { return k == kKindDeviceOption || k == kKindOption; }

WCHAR* CopyString(const WCHAR* s) {
  // A null input gives an empty string, so a null result has one meaning, lack of memory.
  if (!s) s = u"";
  std::size_t n = 0;
  while (s[n]) ++n;
  auto* out = static_cast<WCHAR*>(std::malloc((n + 1) * sizeof(WCHAR)));
  if (out) std::memcpy(out, s, (n + 1) * sizeof(WCHAR));
  return out;
}

}  // namespace

// --- loading and freeing -----------------------------------------------------------

WORD ddd_LoadRecord(int full, DddFile* primary, DddFile* shared, int kind, WORD position, DddRecord** out) {
  if (!out) return kDddFailed;
  *out = nullptr;
  // Positions count from 1. Here the record is chosen by its position among those of its kind,
  // whereas ddd_LoadRecordAt looks for its id.
  if (!primary || !shared || position == 0) return kDddFailed;
  BYTE fb = 0;
  WORD rc = ddd_LocateRecord(1, primary, shared, kFileBytePrimary, kind, position, &fb);
  if (rc != kDddOk) return rc;
  return LoadAtCursor(full != 0, primary, shared, kind, fb, out);
}

WORD ddd_LoadRecordAt(int full, DddFile* primary, DddFile* shared, int kind, WORD id, WORD subIndex,
                      DddRecord** out) {
  if (!out) return kDddFailed;
  *out = nullptr;
  if (!primary || !shared) return kDddFailed;
  BYTE fb = 0;
  WORD rc = ddd_LocateRecordById(primary, shared, kFileBytePrimary, kind, id, subIndex, &fb);
  if (rc != kDddOk) return rc;
  int parsedKind = kind;
  // A non-zero subIndex selects an option below the setting, so the body found has the option
  // layout. Parsing it by the caller's kind would read the fields in the wrong order.
  if (subIndex != 0) parsedKind = kind == kKindDeviceSetting ? kKindDeviceOption : kKindOption;
  return LoadAtCursor(full != 0, primary, shared, parsedKind, fb, out);
}

WORD ddd_FreeRecordOfType(void* ref, int type) {
  if (!ref) return kDddFailed;
  // The argument is the address of the caller's pointer variable, not the pointer itself. That is
  // what allows it to be cleared after the release, so that a second call finds null and is
  // refused.
  void** slot = static_cast<void**>(ref);
  void* p = *slot;
  if (!p) return kDddFailed;
  // Records are made with new, buffers with malloc: each is released only
  // by its own free, and only when it is what the caller names.
  DddRecord* record = LiveRecord(p);
  if (type == kRecBuffer) {
    if (record) return kDddFailed;
    ddd_FreeBuffer(p);
  } else {
    bool recordType = type == kRecOwnType || type == kRecHeader ||
                      (type >= kKindDeviceSetting && type <= kKindTripleRule) || type == kRecIconData ||
                      type == kRecOptionInfo;
    // The stored type has to match exactly. An icon from ddd_GetIcon carries 522, so it is
    // released as kRecIconData or kRecOwnType and refused as kind 18.
    if (!recordType || !record || (type != kRecOwnType && record->type != type)) return kDddFailed;
    delete record;
  }
  *slot = nullptr;
  return kDddOk;
}

// --- FunctionID mapping --------------------------------------------------------------

void ddd_MapFunctionId(WORD id, const void* value, int* kind, WORD* number) {
  // An id that none of the branches below picks is an ordinary setting whose record number is the
  // id itself.
  int k = kKindSetting;
  WORD n = id;
  // Only the record-number IDs carry a 16-bit record number as their value;
  // any other value may be narrower (a byte setting) and is not read.
  const bool numbered = id == 0x8001 || id == 0x8002 || id == 0x8003 || id == 0x800B;
  WORD v = 0;
  if (value && numbered) std::memcpy(&v, value, 2);
  if (id == 1 || id == 259) {
    // Kind 1 is no record to load: ddd_GetItemForValue answers it with the model name from the
    // file header.
    k = 1;
  } else if (id >= 274 && id <= 277) {
    // Four neighbouring ids share one setting record, so 276 is looked up as 274. The two groups
    // after it work the same way with 278 and 282.
    n = 274;
  } else if (id >= 278 && id <= 281) {
    n = 278;
  } else if (id >= 282 && id <= 285) {
    n = 282;
  } else if (id >= 0x1001 && id <= 0x1113 && id != 0x1021 && !(id >= 0x110B && id <= 0x110D)) {
    // The number stays the id. 0x1021 and 0x110B to 0x110D lie inside the range but are left out
    // and remain ordinary settings.
    k = kKindDeviceSetting;
  } else if (id == 0x8001) {
    // The record number is the value itself, so a value of 9 asks for paper 9. Without a value the
    // number is 0 and just the kind is of use, which is how ddd_GetOptionItem uses it.
    k = kKindPaper, n = v;
  } else if (id == 0x8002) {
    k = kKindSourceList, n = v;
  } else if (id == 0x8003) {
    k = kKindBinList, n = v;
  } else if (id == 0x800B) {
    k = kKindGroup, n = v;
  }
  if (kind) *kind = k;
  if (number) *number = n;
}

// --- queries ----------------------------------------------------------------------------

namespace {

// Compares an option's value with a query value by the option's type.
bool ValueMatches(const DddTypedValue& v, const void* query) {
  // The query carries no type of its own: it is read at the width of the option's type, so the
  // caller must supply at least that many bytes, and a terminated string for a text. An option
  // without a value matches nothing.
  if (!v.data || !query) return false;
  switch (v.type) {
    case kValBool:
    case kValInt32:
    case kValUInt32:
    case kValInt: {
      std::uint32_t a, b;
      // Values may stand at odd addresses in the file's data and queries may come from any buffer,
      // so both are copied out instead of being read through a wider pointer.
      std::memcpy(&a, v.data, 4);
      std::memcpy(&b, query, 4);
      return a == b;
    }
    case kValInt16:
    case kValUInt16: {
      std::uint16_t a, b;
      std::memcpy(&a, v.data, 2);
      std::memcpy(&b, query, 2);
      return a == b;
    }
    case kValText: {
      const auto* a = static_cast<const WCHAR*>(v.data);
      const auto* b = static_cast<const WCHAR*>(query);
      while (*a && *a == *b) ++a, ++b;
      // The loop stops at the first difference or at the end of the option's text, and the texts
      // are equal only if both ended there. For A4 against A4R it compares the terminator with R
      // and answers false.
      return *a == *b;
    }
    case kValFloat: {
      float a, b;
      std::memcpy(&a, v.data, 4);
      std::memcpy(&b, query, 4);
      return a == b;  // unordered values never compare equal
    }
    case kValByte:
      return *static_cast<const BYTE*>(v.data) == *static_cast<const BYTE*>(query);
    default:
      return false;
  }
}

}  // namespace

WORD ddd_LoadOptionRecord(int full, DddFile* primary, DddFile* shared, DddRecord* setting, WORD n, int* kind,
                          DddRecord** out) {
  if (!out) return kDddFailed;
  *out = nullptr;
  if (!setting || !IsSettingKind(setting->type)) return kDddFailed;
  if (n == 0) return kDddFailed;
  auto* s = static_cast<DddSettingRecord*>(setting);
  // n counts from 1. A number past the end gives kDddNotFound while 0 gives kDddFailed, so a
  // caller counting upwards can tell the end of the list from a bad call.
  if (n > s->optionIds.size()) return kDddNotFound;
  int ok = setting->type == kKindDeviceSetting ? kKindDeviceOption : kKindOption;
  WORD rc = ddd_LoadRecordAt(full, primary, shared, ok, s->optionIds[n - 1], 0, out);
  if (rc == kDddOk && kind) *kind = ok;
  return rc;
}

WORD ddd_FindOptionByValue(int full, DddFile* primary, DddFile* shared, DddRecord* setting, const void* value,
                           int* kind, DddRecord** out) {
  if (!out) return kDddFailed;
  *out = nullptr;
  if (!setting || !IsSettingKind(setting->type) || !value) return kDddFailed;
  auto* s = static_cast<DddSettingRecord*>(setting);
  if (s->optionIds.empty()) return kDddNotFound;
  int ok = setting->type == kKindDeviceSetting ? kKindDeviceOption : kKindOption;
  // Options are tried in list order and the first match wins, so of two options with the same
  // value the earlier is returned. An option that cannot be loaded ends the search with its error,
  // even if a later one would match.
  for (WORD position : s->optionIds) {
    DddRecord* r = nullptr;
    WORD rc = ddd_LoadRecord(full, primary, shared, ok, position, &r);
    if (rc != kDddOk) return rc;
    if (ValueMatches(static_cast<DddOptionRecord*>(r)->value, value)) {
      *out = r;
      if (kind) *kind = ok;
      return kDddOk;
    }
    // A record that did not match belongs to this loop; only the matching one passes to the
    // caller.
    delete r;
  }
  return kDddNotFound;
}

WORD ddd_GetItemForValue(int full, DddFile* primary, DddFile* shared, WORD functionId, const void* value,
                         int* kind, void** out) {
  if (!out) return kDddFailed;
  *out = nullptr;
  if (!Usable(primary) || !shared) return kDddFailed;
  int k = 0;
  WORD number = 0;
  ddd_MapFunctionId(functionId, value, &k, &number);
  if (k == 1) {
    if (primary->size < kHeaderSize) return kDddFailed;
    // The item is a text here, not a record, and kind is left unwritten. A caller has to tell the
    // two apart by mapping the id, as ddd_GetValueName does, because they are released
    // differently.
    WCHAR* name = AnsiToNewString(primary->data + kModelNameOffset, kModelNameSize);
    if (!name) return kDddNoMemory;
    *out = name;
    return kDddOk;
  }
  // With a value, a setting id yields the option holding that value; without one, the code below
  // returns the setting record itself.
  if (IsSettingKind(k) && value) {
    DddRecord* setting = nullptr;
    WORD rc = ddd_LoadRecordAt(full, primary, shared, k, number, 0, &setting);
    if (rc != kDddOk) return rc;
    DddRecord* option = nullptr;
    rc = ddd_FindOptionByValue(full, primary, shared, setting, value, kind, &option);
    // The setting was needed just for its list of option ids. The option keeps no reference to it,
    // so it can go before the result of the search is looked at.
    delete setting;
    if (rc == kDddOk) *out = option;
    return rc;
  }
  DddRecord* r = nullptr;
  WORD rc = ddd_LoadRecordAt(full, primary, shared, k, number, 0, &r);
  if (rc == kDddOk) {
    *out = r;
    if (kind) *kind = k;
  }
  return rc;
}

WORD ddd_GetOptionItem(int full, DddFile* primary, DddFile* shared, WORD functionId, WORD n, int* kind,
                       DddRecord** out) {
  if (!out) return kDddFailed;
  *out = nullptr;
  if (n == 0) return kDddFailed;
  int k = 0;
  WORD number = 0;
  // No value is passed because n selects the item. For the ids that carry a record number only the
  // kind matters, and n is then taken as the position among the records of that kind.
  ddd_MapFunctionId(functionId, nullptr, &k, &number);
  if (IsSettingKind(k)) {
    DddRecord* setting = nullptr;
    WORD rc = ddd_LoadRecordAt(full, primary, shared, k, number, 0, &setting);
    if (rc != kDddOk) return rc;
    rc = ddd_LoadOptionRecord(full, primary, shared, setting, n, kind, out);
    delete setting;
    return rc;
  }
  if (k == kKindSourceList || k == kKindBinList || k == kKindPaper) {
    WORD rc = ddd_LoadRecord(full, primary, shared, k, n, out);
    if (rc == kDddOk && kind) *kind = k;
    return rc;
  }
  // A group or the model name ends up here: neither is handled as a numbered list by this query.
  return kDddNotFound;
}

WORD ddd_GetLinkedRecord(int full, DddFile* primary, DddFile* shared, DddRecord* option, int* type,
                         DddRecord** out) {
  if (!out) return kDddFailed;
  *out = nullptr;
  if (!option || !IsOptionKind(option->type)) return kDddFailed;
  auto* o = static_cast<DddOptionRecord*>(option);
  // Kind and id of the target both come from the option's body, so the caller learns the record's
  // class from type and must not assume one.
  WORD rc = ddd_LoadRecordAt(full, primary, shared, o->linkedKind, o->linkedId, 0, out);
  if (rc == kDddOk && type) *type = o->linkedKind;
  return rc;
}

const WCHAR* ddd_GetRecordName(const DddRecord* r) {
  // The returned text belongs to the record and is gone when the record is released. Null can mean
  // no record, a kind without a case below, or a record whose name is missing.
  if (!r) return nullptr;
  switch (r->type) {
    case kKindDeviceSetting:
    case kKindSetting:
      return static_cast<const DddSettingRecord*>(r)->name.s;
    case kKindSourceList:
    case kKindBinList:
      return static_cast<const DddListRecord*>(r)->name.s;
    case kKindPaper:
      return static_cast<const DddPaperRecord*>(r)->name.s;
    case kKindFont:
      return static_cast<const DddFontRecord*>(r)->name.s;
    case kKindDeviceOption:
    case kKindOption:
      return static_cast<const DddOptionRecord*>(r)->name.s;
    default:
      return nullptr;
  }
}

WORD ddd_ReadRecordName(DddFile* primary, DddFile* shared, int kind, WORD id, WORD subIndex, WCHAR** text) {
  if (!text) return kDddFailed;
  *text = nullptr;
  // The kinds let through all begin their fields with the name. That is why the text can be read
  // right after the 6 leading bytes, without parsing the rest of the body.
  bool named = IsSettingKind(kind) || kind == kKindSourceList || kind == kKindBinList || kind == kKindPaper ||
               kind == kKindFont || IsOptionKind(kind);
  if (!named) return kDddFailed;
  BYTE fb = 0;
  WORD rc = ddd_LocateRecordById(primary, shared, kFileBytePrimary, kind, id, subIndex, &fb);
  if (rc != kDddOk) return rc;
  DddFile* holder = fb == kFileBytePrimary ? primary : shared;
  WORD n = 0;
  if (Skip(holder, 6) != kDddOk || ReadU16(holder, &n) != kDddOk) return kDddFailed;
  if (n == 0) return kDddNotFound;
  DWORD count = n;
  WCHAR* s = nullptr;
  rc = ddd_ReadDisplayText(holder, &count, &s);
  if (rc != kDddOk) return rc;
  // A text that decodes to nothing is answered like a stored length of 0, so a successful call
  // hands out at least one character.
  if (s[0] == 0) {
    std::free(s);
    return kDddNotFound;
  }
  *text = s;
  return kDddOk;
}

WORD ddd_GetValueName(DddFile* primary, DddFile* shared, WORD functionId, const void* value, WCHAR** text) {
  if (!text) return kDddFailed;
  *text = nullptr;
  void* item = nullptr;
  int kind = 0;
  WORD rc = ddd_GetItemForValue(0, primary, shared, functionId, value, &kind, &item);
  if (rc != kDddOk) return rc;
  int k = 0;
  // The mapping is repeated to learn whether the item is the model name, which is passed on as it
  // is, or a record, whose name has to be copied.
  ddd_MapFunctionId(functionId, value, &k, nullptr);
  if (k == 1) {
    *text = static_cast<WCHAR*>(item);
    return kDddOk;
  }
  auto* r = static_cast<DddRecord*>(item);
  const WCHAR* name = ddd_GetRecordName(r);
  // The copy must be made before the record is deleted, since the name lives inside it. The name
  // pointer is afterwards tested against null but no longer read through.
  WCHAR* copy = name ? CopyString(name) : nullptr;
  delete r;
  if (!name) return kDddFailed;
  if (!copy) return kDddNoMemory;
  *text = copy;
  return kDddOk;
}

WORD ddd_ReadModelDefault(DddFile* primary, DddFile* shared, WORD functionId, void** value, WORD* type) {
  if (!value || !type) return kDddFailed;
  *value = nullptr;
  *type = 0;
  int k = 0;
  WORD number = 0;
  ddd_MapFunctionId(functionId, nullptr, &k, &number);
  if (!IsSettingKind(k)) return kDddFailed;
  // Number 0 comes from function id 0, which maps to itself as an ordinary setting.
  if (number == 0) return kDddNotFound;
  return Guarded([&]() -> WORD {
    BYTE fb = 0;
    WORD rc = ddd_LocateRecord(0, primary, shared, kFileBytePrimary, k, number, &fb);
    if (rc != kDddOk) return rc;
    Parser p(fb == kFileBytePrimary ? primary : shared, false);
    // Walks the setting body field by field: 6 leading bytes, the name, 1 byte listKind, the
    // default's number d, then 6 bytes for sizeRangeId and the list's size word, and the option
    // count c.
    p.skip(6);
    p.skip(p.u16());
    p.skip(1);
    WORD d = p.u16();
    p.skip(6);
    WORD c = p.u16();
    // d counts from 1 within the option list. With d = 3 the next skip passes two ids, 4 bytes,
    // and the third id is read; without this test d = 0 would turn the skip into a huge one.
    if (d < 1 || d > c) return kDddFailed;
    p.skip(static_cast<DWORD>(d - 1) * 2);
    WORD optionId = p.u16();
    int ok = k == kKindDeviceSetting ? kKindDeviceOption : kKindOption;
    rc = ddd_LocateRecord(0, primary, shared, kFileBytePrimary, ok, optionId, &fb);
    if (rc != kDddOk) return rc;
    Parser q(fb == kFileBytePrimary ? primary : shared, false);
    q.skip(6);
    q.skip(q.u16());
    // These 6 bytes are linkedKind, linkedId and sizeRangeId. The two lists after them are the
    // constraint lists, and the value follows, in the order ParseRecord uses for an option.
    q.skip(6);
    q.skipList();
    q.skipList();
    DddTypedValue v;
    q.typedValue(v);
    // An option without a value gives no default. Otherwise the value is copied, as v may point
    // into the file's data or own a buffer that is freed on return.
    if (v.length == 0 || !v.data) return kDddNotFound;
    // At least 4 bytes, so that callers and the locale adjustments may store
    // a 16- or 32-bit number into a default of any width.
    void* copy = std::calloc(v.length < 4 ? 4 : v.length, 1);
    if (!copy) return kDddNoMemory;
    std::memcpy(copy, v.data, v.length);
    *value = copy;
    *type = v.type;
    return kDddOk;
  });
}

namespace {

int DefaultPaperRegion(int) { return 2; }
BYTE UnknownClass(bool) { return 254; }
BYTE UnknownSubClass() { return 254; }
int NoUiLanguage(int*) { return 0; }
BOOL ShellSharedDocuments(WCHAR* buffer, DWORD chars) { return host::SharedDocumentsFolder(buffer, chars); }

// The members are called without a null test, so each must always hold a function.
// ddd_SetDefaultEnvironment keeps to this by putting these same defaults in place of missing ones.
DddDefaultEnvironment g_environment = {DefaultPaperRegion, UnknownClass, UnknownSubClass, ShellSharedDocuments,
                                       NoUiLanguage};

// The model gives letter-region paper defaults and the user is in one.
bool LetterRegionDefaults(DddFile* primary) {
  // The region is asked for only when the model has the feature bit, because the second test is
  // skipped when the first one fails.
  return (ddd_GetSectionValue(primary, tarnmodel::kSectionFeatureWord0, 4, 0) & kFeatureRegionPaperDefaults) != 0 &&
         g_environment.paperRegion(1) == 1;
}

bool IsTrayPaperSetting(WORD functionId) {
  // With 6145 and 15 the range runs from 6145 to 6159; 6160 is already outside.
  return functionId >= kFirstTrayPaperSetting && functionId < kFirstTrayPaperSetting + kTrayPaperSettings;
}

// Whether one of the setting's options holds the paper code (read at the
// width of the option's value, so the query is kept 8 bytes wide).
bool OffersValue(DddFile* primary, DddFile* shared, WORD functionId, WORD code) {
  const std::uint64_t query = code;
  void* item = nullptr;
  int kind = 0;
  // A setting that cannot be read counts as not offering the value, so an unreadable list leaves
  // the model's default in place.
  if (ddd_GetItemForValue(0, primary, shared, functionId, &query, &kind, &item) != kDddOk || !item) return false;
  delete static_cast<DddRecord*>(item);
  return true;
}

}  // namespace

void ddd_SetDefaultEnvironment(const DddDefaultEnvironment* environment) {
  // A call replaces the whole set and does not merge with an earlier one: members left null return
  // to the built-in answers, and a null argument resets them all.
  DddDefaultEnvironment e = environment ? *environment : DddDefaultEnvironment{};
  g_environment.paperRegion = e.paperRegion ? e.paperRegion : DefaultPaperRegion;
  g_environment.countryClass = e.countryClass ? e.countryClass : UnknownClass;
  g_environment.countrySubClass = e.countrySubClass ? e.countrySubClass : UnknownSubClass;
  g_environment.sharedDocumentsFolder = e.sharedDocumentsFolder ? e.sharedDocumentsFolder : ShellSharedDocuments;
  g_environment.uiLanguage = e.uiLanguage ? e.uiLanguage : NoUiLanguage;
}

WORD ddd_ReadIdDefault(DddFile* primary, DddFile* shared, WORD functionId, void** value, WORD* type) {
  WORD rc = ddd_ReadModelDefault(primary, shared, functionId, value, type);
  if (rc != kDddOk) return rc;
  auto* bytes = static_cast<BYTE*>(*value);
  if (functionId == 8 || functionId == 327 || functionId == 1824 || functionId == 1883) {
    if (LetterRegionDefaults(primary)) {
      WORD paper = functionId == 327 ? kPaperTabloid : kPaperLetter;
      // Two bytes are written whatever the setting's own width. This relies on
      // ddd_ReadModelDefault giving a buffer of at least 4 bytes; the type it reported stays
      // unchanged.
      std::memcpy(bytes, &paper, 2);
      if (functionId == 327) return kDddOk;
    }
  }
  // A tray's paper follows the region as the document's paper does, but only
  // to a paper the tray takes: a default outside its list would show blank.
  if (IsTrayPaperSetting(functionId) && LetterRegionDefaults(primary) &&
      OffersValue(primary, shared, functionId, kPaperLetter)) {
    const WORD paper = kPaperLetter;
    std::memcpy(bytes, &paper, 2);
  }
  if (functionId == 0x1104 && utl_HasModelFeature(primary, FeatureBit(32))) {
    // The second feature bit becomes the remap argument of the query. An answer of 254 means
    // unknown and leaves the model's default.
    BYTE c = g_environment.countryClass(utl_HasModelFeature(primary, FeatureBit(39)));
    if (c != 254) bytes[0] = c;
  }
  if (functionId == 0x1106 && utl_HasModelFeature(primary, FeatureBit(33))) {
    BYTE c = g_environment.countrySubClass();
    if (c != 254) bytes[0] = c;
  }
  if (functionId == 1829) {
    WCHAR folder[MAX_PATH + 2] = {};
    if (!g_environment.sharedDocumentsFolder(folder, MAX_PATH + 2)) {
      // The model's value has already been read into the caller's pointer, so it is freed and both
      // outputs are cleared. The caller then never sees a value together with a failure code.
      ddd_FreeBuffer(*value);
      *value = nullptr;
      *type = 0;
      return kDddFailed;
    }
    WCHAR* copy = CopyString(folder);
    if (!copy) {
      ddd_FreeBuffer(*value);
      *value = nullptr;
      *type = 0;
      return kDddNoMemory;
    }
    // The old buffer goes only after the copy exists. The folder replaces the model's value
    // entirely, and the type becomes text to match it.
    ddd_FreeBuffer(*value);
    *value = copy;
    *type = kValText;
  }
  if (functionId == 1804) {
    int language = 0;
    // The first byte is set to 1 only when the language could be read and is not 1041. With an
    // unreadable language the model's own default stands.
    if (g_environment.uiLanguage(&language) && language != 1041) bytes[0] = 1;
  }
  return kDddOk;
}

WORD ddd_CopyOptionValue(const DddRecord* r, WCHAR** name, void** value, WORD* type) {
  if (!r || !name || !value || !type) return kDddFailed;
  *name = nullptr;
  *value = nullptr;
  *type = 0;
  bool known = IsSettingKind(r->type) || r->type == kKindSourceList || r->type == kKindBinList ||
               r->type == kKindPaper || IsOptionKind(r->type);
  if (!known) return kDddFailed;
  WCHAR* n = CopyString(ddd_GetRecordName(r));
  if (!n) return kDddNoMemory;
  // A setting has a name but no value of its own, so the value stays null and the type 0 although
  // the call succeeds.
  if (IsSettingKind(r->type)) {
    *name = n;
    return kDddOk;
  }
  if (!IsOptionKind(r->type)) {
    // For lists and papers the value is the record id as a 16-bit number, the same form in which
    // ddd_MapFunctionId takes it back for ids such as 0x8001.
    auto* v = static_cast<WORD*>(std::malloc(2));
    if (!v) {
      std::free(n);
      return kDddNoMemory;
    }
    *v = r->id;
    *name = n;
    *value = v;
    *type = kValUInt16;
    return kDddOk;
  }
  const DddTypedValue& tv = static_cast<const DddOptionRecord*>(r)->value;
  // An option without a value still succeeds, with a null value and its stored type, so callers
  // have to test the pointer before reading it.
  if (tv.length && tv.data) {
    void* v = std::malloc(tv.length);
    if (!v) {
      std::free(n);
      return kDddNoMemory;
    }
    std::memcpy(v, tv.data, tv.length);
    *value = v;
  }
  *type = tv.type;
  *name = n;
  return kDddOk;
}

WORD ddd_GetOptionValue(DddFile* primary, DddFile* shared, WORD functionId, WORD n, WCHAR** name, void** value,
                        WORD* type) {
  if (!name || !value || !type) return kDddFailed;
  *name = nullptr;
  *value = nullptr;
  if (n == 0) return kDddFailed;
  DddRecord* r = nullptr;
  WORD rc = ddd_GetOptionItem(0, primary, shared, functionId, n, nullptr, &r);
  if (rc != kDddOk) return rc;
  rc = ddd_CopyOptionValue(r, name, value, type);
  // The name and value are copies of the record's, so the record can be released whether or not
  // the copying succeeded.
  delete r;
  return rc;
}

WORD ddd_GetIcon(DddFile* primary, DddFile* shared, const DddRecord* r, DddIconData** out) {
  if (!out) return kDddFailed;
  *out = nullptr;
  if (!r) return kDddFailed;
  WORD iconId;
  if (IsSettingKind(r->type)) {
    iconId = static_cast<const DddSettingRecord*>(r)->iconId;
  } else if (IsOptionKind(r->type)) {
    iconId = static_cast<const DddOptionRecord*>(r)->iconId;
  } else {
    return kDddFailed;
  }
  // Icon id 0 means the record has no icon. This gets its own code so that ddd_BuildOptionInfo can
  // carry on without one.
  if (iconId == 0) return kDddNotFound;
  DddRecord* icon = nullptr;
  WORD rc = ddd_LoadRecordAt(0, primary, shared, kKindIcon, iconId, 0, &icon);
  if (rc != kDddOk) return rc;
  // The record was loaded as kind 18 and is handed out as type 522. From here on
  // ddd_FreeRecordOfType accepts it under the new type.
  icon->type = kRecIconData;
  *out = static_cast<DddIconData*>(icon);
  return kDddOk;
}

WORD ddd_BuildOptionInfo(DddFile* primary, DddFile* shared, WORD functionId, WORD n, DddOptionInfo** out) {
  if (!out) return kDddFailed;
  *out = nullptr;
  DddRecord* r = nullptr;
  WORD rc;
  if (n == 0) {
    void* item = nullptr;
    int k = 0;
    ddd_MapFunctionId(functionId, nullptr, &k, nullptr);
    // For this kind ddd_GetItemForValue would return a plain text, and the cast to a record below
    // would be wrong.
    if (k == 1) return kDddFailed;
    rc = ddd_GetItemForValue(0, primary, shared, functionId, nullptr, nullptr, &item);
    r = static_cast<DddRecord*>(item);
  } else {
    rc = ddd_GetOptionItem(0, primary, shared, functionId, n, nullptr, &r);
  }
  if (rc != kDddOk) return rc;
  // The source record is released on every way out; the info object keeps copies and does not
  // refer to it.
  std::unique_ptr<DddRecord> hold(r);
  auto* info = new (std::nothrow) DddOptionInfo();
  if (!info) return kDddNoMemory;
  info->type = kRecOptionInfo;
  info->id = r->id;
  info->source = r->source;
  info->file = r->file;
  rc = ddd_CopyOptionValue(r, &info->name, &info->value, &info->valueType);
  if (rc == kDddOk && (IsSettingKind(r->type) || IsOptionKind(r->type))) {
    WORD irc = ddd_GetIcon(primary, shared, r, &info->icon);
    // A missing icon is no error and leaves icon null. Other failures, such as an unreadable icon
    // record, make the whole call fail.
    if (irc != kDddOk && irc != kDddNotFound) rc = irc;
  }
  if (rc != kDddOk) {
    delete info;
    return rc;
  }
  *out = info;
  return kDddOk;
}

WORD ddd_LoadRecordValues(DddFile* primary, DddTypedValue* value) {
  if (!value) return kDddFailed;
  // Any other type, or an empty value, is left untouched and reported as success, so a caller can
  // pass values without sorting out the references first.
  if (value->type != kValListRef || !value->data) return kDddOk;
  if (!Usable(primary)) return kDddFailed;
  WORD position;
  // The position has to be taken out now, because value->data is released or dropped by the reset
  // further down.
  std::memcpy(&position, value->data, 2);
  DWORD saved = primary->cursor;
  DddRecord* r = nullptr;
  // Index and body both come from the primary file.
  BYTE fb = 0;
  WORD rc = ddd_LocateRecord(1, primary, primary, kFileBytePrimary, kKindValueList, position, &fb);
  if (rc == kDddOk && fb != kFileBytePrimary) rc = kDddFailed;
  if (rc == kDddOk) rc = LoadAtCursor(false, primary, primary, kKindValueList, fb, &r);
  // The cursor goes back on success and failure alike, so a caller that is partway through the
  // primary file can go on reading.
  primary->cursor = saved;
  if (rc != kDddOk) return rc;
  std::unique_ptr<DddRecord> hold(r);
  auto* vl = static_cast<DddValueListRecord*>(r);
  // The elements are handed out where they stand in the file: as texts they
  // would be bytes without a terminator.
  if (vl->elementType == kValText) return kDddFailed;
  if (vl->elementType == kValBool || vl->elementType == kValInt) {
    // The loop below copies 4 bytes from each element. With narrower ones it would run into the
    // next element and, at the last, past the end of the list.
    if (vl->elementType == kValInt && vl->elementSize < 4) return kDddFailed;
    if (vl->elementSize == 0) return kDddFailed;
    auto* arr = static_cast<std::uint32_t*>(std::malloc(vl->count ? vl->count * 4u : 4u));
    if (!arr) return kDddNoMemory;
    for (WORD i = 0; i < vl->count; ++i) {
      // Elements stand elementSize bytes apart in the file: with a size of 4, element number 3
      // counted from 0 starts at byte 12. The result array is packed at 4 bytes each whatever that
      // size is.
      const BYTE* e = vl->elements + static_cast<std::size_t>(i) * vl->elementSize;
      if (vl->elementType == kValBool) {
        arr[i] = e[0] ? 1 : 0;
      } else {
        std::memcpy(&arr[i], e, 4);
      }
    }
    // The reset comes only after the new array is complete, so a failure before this point leaves
    // the caller's reference value as it was.
    value->reset();
    value->type = vl->elementType;
    value->length = 4;
    value->data = arr;
    value->owned = true;
    value->count = vl->count;
    return kDddOk;
  }
  value->reset();
  value->type = vl->elementType;
  value->length = vl->elementSize;
  // The pointer stays good after the record is deleted because it leads into the file's data copy,
  // so it must not be used after the file is released. count tells how many elements follow.
  value->data = const_cast<BYTE*>(vl->elements);
  value->owned = false;
  value->count = vl->count;
  return kDddOk;
}

// A new copy of the bitmap of picture record `id`; the optional outputs are
// written only when the copy is made.
static WORD CopyPicture(DddFile* primary, DddFile* shared, WORD id, BYTE** bitmap, WORD* width, WORD* height,
                        DWORD* bytes) {
  DddRecord* r = nullptr;
  // A full load is required: a short one leaves dib empty and would give a picture without bytes.
  WORD rc = ddd_LoadRecordAt(1, primary, shared, kKindPicture, id, 0, &r);
  if (rc != kDddOk) return rc;
  std::unique_ptr<DddRecord> hold(r);
  auto* pic = static_cast<DddPictureRecord*>(r);
  // An empty bitmap still gets one byte, so a null result of malloc can be taken as lack of
  // memory.
  BYTE* out = static_cast<BYTE*>(std::malloc(pic->dib.empty() ? 1 : pic->dib.size()));
  if (!out) return kDddNoMemory;
  if (!pic->dib.empty()) std::memcpy(out, pic->dib.data(), pic->dib.size());
  if (width) *width = pic->width;
  if (height) *height = pic->height;
  if (bytes) *bytes = static_cast<DWORD>(pic->dib.size());
  *bitmap = out;
  return kDddOk;
}

BYTE* ddd_GetSectionPicture(DddFile* primary, DddFile* shared, int section, WORD* width, WORD* height,
                            DWORD* bytes) {
  if (section != 1 && section != 40) return nullptr;
  WORD id = static_cast<WORD>(ddd_GetSectionValue(primary, section, 2, 0));
  // An id of 0, also the fallback passed to the section query, means no picture. The result cannot
  // tell this from a failed load, as both give null.
  if (id == 0) return nullptr;
  BYTE* out = nullptr;
  return CopyPicture(primary, shared, id, &out, width, height, bytes) == kDddOk ? out : nullptr;
}

WORD ddd_GetPlacedPicture(DddFile* primary, DddFile* shared, const DddRecord* placed, WORD* x, WORD* y,
                          BYTE** bitmap, DWORD* bytes) {
  if (!bitmap) return kDddFailed;
  *bitmap = nullptr;
  if (!placed || placed->type != kKindPlacedPicture) return kDddFailed;
  auto* pp = static_cast<const DddPlacedPictureRecord*>(placed);
  WORD rc = CopyPicture(primary, shared, pp->pictureId, bitmap, nullptr, nullptr, bytes);
  if (rc != kDddOk) return rc;
  // The position is written only after the bitmap was copied, so on failure x and y keep what the
  // caller had in them.
  if (x) *x = pp->x;
  if (y) *y = pp->y;
  return kDddOk;
}

// --- field accessors ------------------------------------------------------------------

namespace {

template <typename T>
const T* As(const DddRecord* r, int t1, int t2 = -100) {
  // The cast below is valid only because the type was tested first. The default of -100 for t2 is
  // no record type in use here, so a caller that names one kind matches just that one.
  if (!r || (r->type != t1 && r->type != t2)) return nullptr;
  return static_cast<const T*>(r);
}

WORD Point(const DddPoint* src, DddPoint* out) {
  // The accessors pass a null source when the record has the wrong type, so a wrong type and a
  // missing output both end in kDddFailed.
  if (!src || !out) return kDddFailed;
  *out = *src;
  return kDddOk;
}

WORD Nth(const std::vector<WORD>& v, WORD n, WORD* out) {
  if (!out || n == 0) return kDddFailed;
  // n counts from 1: in a list of three, 3 gives the last element and 4 gives kDddNotFound.
  if (n > v.size()) return kDddNotFound;
  *out = v[n - 1];
  return kDddOk;
}

}  // namespace

WORD ddd_GetListRecordPartA(const DddRecord* r, DddPoint* out) {
  auto* l = As<DddListRecord>(r, kKindSourceList, kKindBinList);
  return Point(l ? &l->first : nullptr, out);
}

WORD ddd_GetListRecordPartB(const DddRecord* r, DddPoint* out) {
  auto* l = As<DddListRecord>(r, kKindSourceList, kKindBinList);
  return Point(l ? &l->second : nullptr, out);
}

WORD ddd_GetListRecordItem(const DddRecord* r, WORD n, WORD* out) {
  auto* l = As<DddListRecord>(r, kKindSourceList, kKindBinList);
  return l ? Nth(l->firstList, n, out) : static_cast<WORD>(kDddFailed);
}

WORD ddd_GetListRecordItemValue(const DddRecord* r, WORD n, WORD* out) {
  auto* l = As<DddListRecord>(r, kKindSourceList, kKindBinList);
  return l ? Nth(l->secondList, n, out) : static_cast<WORD>(kDddFailed);
}

WORD ddd_GetPaperSizePart(const DddRecord* r, DddPoint* out) {
  auto* p = As<DddPaperRecord>(r, kKindPaper);
  return Point(p ? &p->size : nullptr, out);
}

WORD ddd_GetPaperSizeSecond(const DddRecord* r, DddPoint* out) {
  auto* p = As<DddPaperRecord>(r, kKindPaper);
  return Point(p ? &p->sizeSecond : nullptr, out);
}

WORD ddd_GetPaperMargins(const DddRecord* r, DddPoint* leftBottom, DddPoint* rightTop) {
  auto* p = As<DddPaperRecord>(r, kKindPaper);
  if (!p || !leftBottom || !rightTop) return kDddFailed;
  *leftBottom = p->marginLeftBottom;
  *rightTop = p->marginRightTop;
  return kDddOk;
}

WORD ddd_GetPaperMinSize(const DddRecord* r, DddPoint* out) {
  auto* p = As<DddPaperRecord>(r, kKindPaper);
  return Point(p ? &p->minSize : nullptr, out);
}

WORD ddd_GetPaperMaxSize(const DddRecord* r, DddPoint* out) {
  auto* p = As<DddPaperRecord>(r, kKindPaper);
  return Point(p ? &p->maxSize : nullptr, out);
}

const WCHAR* ddd_GetFontName(const DddRecord* r, WORD n) {
  auto* f = As<DddFontRecord>(r, kKindFont);
  // The names come from the alternatives list and not from the record's own name. A stored entry
  // without text gives null as well, so null does not prove that the list has ended.
  if (!f || n == 0 || n > f->alternatives.size()) return nullptr;
  return f->alternatives[n - 1].s;
}

const BYTE* ddd_GetFontData(const DddRecord* r, DWORD* bytes) {
  auto* f = As<DddFontRecord>(r, kKindFont);
  // After a short load the data is empty and the answer is null with bytes left unwritten,
  // although dataSize in the record still tells the size of the block.
  if (!f || f->data.empty()) return nullptr;
  if (bytes) *bytes = static_cast<DWORD>(f->data.size());
  return f->data.data();
}

static const std::vector<DddListValue>* EntriesOf(const DddRecord* r) {
  // Fonts and tables both keep a list of values, and this is the one place that decides which
  // kinds the two entry accessors below accept.
  if (auto* f = As<DddFontRecord>(r, kKindFont)) return &f->values;
  if (auto* t = As<DddTableRecord>(r, kKindTable)) return &t->values;
  return nullptr;
}

WORD ddd_GetRecordEntryCount(const DddRecord* r) {
  auto* v = EntriesOf(r);
  // 0 stands both for an empty list and for a record of another kind. The cast loses nothing, as
  // the parser took the count from a 16-bit field.
  return v ? static_cast<WORD>(v->size()) : 0;
}

WORD ddd_GetRecordEntry(const DddRecord* r, WORD n, WORD* length, WORD* type, const void** value) {
  auto* v = EntriesOf(r);
  if (!v || !length || !type || !value || n == 0) return kDddFailed;
  if (n > v->size()) return kDddNotFound;
  // The value pointer handed out leads into the record's slot or text, or into the file's data for
  // a long value. It must not be used after the record or the file is released.
  const DddListValue& e = (*v)[n - 1];
  *length = e.length;
  *type = e.type;
  *value = e.address();
  return kDddOk;
}

const WCHAR* ddd_GetPjlCommandText(const DddRecord* r) {
  auto* p = As<DddPjlCommandRecord>(r, kKindPjlCommand);
  return p ? p->command.s : nullptr;
}

const WCHAR* ddd_GetPjlFixedValue(const DddRecord* r) {
  auto* p = As<DddPjlCommandRecord>(r, kKindPjlCommand);
  return p ? p->fixedValue.s : nullptr;
}

WORD ddd_GetKind19Byte(const DddRecord* r, BYTE* out) {
  auto* g = As<DddGroupRecord>(r, kKindGroup);
  // The format asked here is the process-wide number, not that of the record's file. A record that
  // was parsed without trouble can therefore still be refused.
  if (!g || !out || ddd_CurrentFormatNumber() < kFormat512) return kDddFailed;
  *out = g->flag;
  return kDddOk;
}

WORD ddd_GetPresetCount(const DddRecord* r, WORD* out) {
  auto* p = As<DddPresetRecord>(r, kKindPreset);
  if (!p || !out || ddd_CurrentFormatNumber() < kFormatPresets) return kDddFailed;
  *out = static_cast<WORD>(p->entries.size());
  return kDddOk;
}

WORD ddd_GetPresetEntry(const DddRecord* r, WORD n, WORD* functionId, WORD* length, WORD* type,
                        const void** value) {
  auto* p = As<DddPresetRecord>(r, kKindPreset);
  // Every output is required, and the format is tested before n. Below the preset format the
  // answer is kDddFailed even for an entry that exists.
  if (!p || !functionId || !length || !type || !value || ddd_CurrentFormatNumber() < kFormatPresets) {
    return kDddFailed;
  }
  if (n == 0) return kDddFailed;
  if (n > p->entries.size()) return kDddNotFound;
  const DddPresetEntry& e = p->entries[n - 1];
  *functionId = e.functionId;
  *length = e.value.length;
  *type = e.value.type;
  *value = e.value.address();
  return kDddOk;
}

const WCHAR* ddd_GetKind22Text(const DddRecord* r, WORD n) {
  auto* t = As<DddTableRecord>(r, kKindTable);
  if (!t || n == 0 || n > t->texts.size()) return nullptr;
  return t->texts[n - 1].s;
}

WORD ddd_GetVersionedRecordWord(const DddRecord* r, WORD* out) {
  if (!r || !out) return kDddFailed;
  // Each kind has its own lowest format for its word. Below it the call fails instead of returning
  // a 0 that could be taken for a stored value.
  DWORD current = ddd_CurrentFormatNumber();
  switch (r->type) {
    case kKindPaper:
      if (current < kFormat1280) return kDddFailed;
      *out = static_cast<const DddPaperRecord*>(r)->word3;
      return kDddOk;
    case kKindFont:
      if (current < kFormatFontWord) return kDddFailed;
      *out = static_cast<const DddFontRecord*>(r)->word;
      return kDddOk;
    case kKindPjlCommand:
      if (current < kFormat1280) return kDddFailed;
      *out = static_cast<const DddPjlCommandRecord*>(r)->word;
      return kDddOk;
    case kKindTable:
      if (current < kFormatTableWord) return kDddFailed;
      *out = static_cast<const DddTableRecord*>(r)->level;
      return kDddOk;
    default:
      return kDddFailed;
  }
}

WORD ddd_CheckCustomSizeLimit(DddFile* primary, DddFile* shared, WORD paperCode, WORD width, WORD length) {
  DddRecord* r = nullptr;
  // The id is looked up as a paper record. A paper that is missing and a file that cannot be read
  // give the same answer, 2.
  if (ddd_LoadRecordAt(0, primary, shared, kKindPaper, paperCode, 0, &r) != kDddOk) return 2;
  std::unique_ptr<DddRecord> hold(r);
  DddPoint lo, hi;
  if (ddd_GetPaperSizePart(r, &lo) != kDddOk || ddd_GetPaperSizeSecond(r, &hi) != kDddOk) return 2;
  // Both limits are included and the sides are not swapped. With limits of 100 by 150 and 300 by
  // 450, a size of 100 by 450 fits, while 450 by 100 does not.
  bool fits = width >= lo.x && width <= hi.x && length >= lo.y && length <= hi.y;
  return fits ? 0 : 1;
}
