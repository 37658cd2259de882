// Reads every byte of what the model reader hands out: each text is measured
// and read with its terminator, each value read to its stated size, so that
// AddressSanitizer sees a text without its terminator or a value shorter than
// it claims. Used by the corruption tests and by the fuzz target (built with
// clang from the reader's sources only, so this header needs nothing more).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tarnmodel/ddd_records.h"

namespace modelread {

// Where the bytes read go, so that no read is left out.
inline volatile unsigned g_sink = 0;

inline void Bytes(const void* p, std::size_t n) {
  if (!p) return;
  const auto* b = static_cast<const BYTE*>(p);
  unsigned sum = 0;
  for (std::size_t i = 0; i < n; ++i) sum += b[i];
  g_sink = g_sink + sum;
}

inline void Text(const WCHAR* s) {
  if (s) Bytes(s, (std::char_traits<char16_t>::length(s) + 1) * sizeof(WCHAR));
}

inline void Text(const DddText& t) {
  if (!t.s) return;
  Bytes(t.s, t.bytes);
  Text(t.s);
}

template <typename T>
void Numbers(const std::vector<T>& v) {
  Bytes(v.data(), v.size() * sizeof(T));
}

// A value of `type` and its stated size in bytes; a text is measured too.
inline void Value(const void* v, unsigned type, std::size_t bytes) {
  if (!v) return;
  Bytes(v, bytes);
  if (type == tarnmodel::kValText) Text(static_cast<const WCHAR*>(v));
}

inline void Value(const DddTypedValue& v) { Value(v.data, v.type, static_cast<std::size_t>(v.length) * v.count); }
inline void Value(const DddListValue& v) { Value(v.address(), v.type, v.length); }

// A value handed out without its size (defaults, option value copies): a
// text up to its terminator, anything else its type's width and at least
// `least` bytes, the size the reader promises for it.
inline void Unsized(const void* v, unsigned type, std::size_t least) {
  if (!v) return;
  if (type == tarnmodel::kValText) return Text(static_cast<const WCHAR*>(v));
  std::size_t width = tarnmodel::ValueTypeWidth(type);
  Bytes(v, width > least ? width : least);
}

inline void Conditions(const std::vector<DddConditionEntry>& conditions) {
  for (const auto& c : conditions) Value(c.entry.value);
}

// Everything a record holds, by its type.
inline void Record(const DddRecord* r) {
  if (!r) return;
  using namespace tarnmodel;
  switch (r->type) {
    case kRecHeader: {
      auto* h = static_cast<const DddHeaderRecord*>(r);
      Text(h->title);
      Text(h->modelName);
      Text(h->sharedName);
      break;
    }
    case kKindDeviceSetting:
    case kKindSetting: {
      auto* s = static_cast<const DddSettingRecord*>(r);
      Text(s->name);
      Numbers(s->optionIds);
      Numbers(s->constraints7);
      Numbers(s->constraints8);
      Text(s->note);
      break;
    }
    case kKindSourceList:
    case kKindBinList: {
      auto* l = static_cast<const DddListRecord*>(r);
      Text(l->name);
      Numbers(l->firstList);
      Numbers(l->secondList);
      Text(l->note);
      break;
    }
    case kKindConstraint:
    case kKindFollowConstraint: {
      auto* c = static_cast<const DddConstraintRecord*>(r);
      Value(c->head.value);
      Text(c->text);
      Conditions(c->conditions);
      for (const auto& t : c->targets) Value(t.value);
      break;
    }
    case kKindPlacedPicture:
      Conditions(static_cast<const DddPlacedPictureRecord*>(r)->conditions);
      break;
    case kKindPaper:
      Text(static_cast<const DddPaperRecord*>(r)->name);
      break;
    case kKindFont: {
      auto* f = static_cast<const DddFontRecord*>(r);
      Text(f->name);
      Text(f->text);
      for (const auto& t : f->alternatives) Text(t);
      for (const auto& t : f->secondTexts) Text(t);
      Numbers(f->data);
      for (const auto& v : f->values) Value(v);
      break;
    }
    case kKindPicture:
      Numbers(static_cast<const DddPictureRecord*>(r)->dib);
      break;
    case kKindDeviceOption:
    case kKindOption: {
      auto* o = static_cast<const DddOptionRecord*>(r);
      Text(o->name);
      Numbers(o->constraints7);
      Numbers(o->constraints8);
      Value(o->value);
      break;
    }
    case kKindPjlCommand: {
      auto* p = static_cast<const DddPjlCommandRecord*>(r);
      Conditions(p->conditions);
      Text(p->command);
      Text(p->fixedValue);
      break;
    }
    case kKindSequence: {
      auto* s = static_cast<const DddSequenceRecord*>(r);
      Conditions(s->conditions);
      Numbers(s->data);
      break;
    }
    case kKindIcon:
    case kRecIconData:
      Numbers(static_cast<const DddIconData*>(r)->bytes);
      break;
    case kKindGroup: {
      auto* g = static_cast<const DddGroupRecord*>(r);
      Text(g->name);
      Text(g->note);
      break;
    }
    case kKindValueList: {
      auto* v = static_cast<const DddValueListRecord*>(r);
      Bytes(v->elements, static_cast<std::size_t>(v->count) * v->elementSize);
      break;
    }
    case kKindPreset: {
      auto* p = static_cast<const DddPresetRecord*>(r);
      Text(p->name);
      for (const auto& e : p->entries) Value(e.value);
      break;
    }
    case kKindTable: {
      auto* t = static_cast<const DddTableRecord*>(r);
      for (const auto& s : t->texts) Text(s);
      for (const auto& v : t->values) Value(v);
      break;
    }
    case kKindTripleRule: {
      auto* t = static_cast<const DddTripleRuleRecord*>(r);
      Conditions(t->conditions);
      Numbers(t->triples);
      break;
    }
    case kRecOptionInfo: {
      auto* info = static_cast<const DddOptionInfo*>(r);
      Text(info->name);
      Unsized(info->value, info->valueType, 1);
      Record(info->icon);
      break;
    }
    default:  // kind 17 holds numbers only
      break;
  }
}

}  // namespace modelread
