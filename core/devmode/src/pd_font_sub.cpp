// The font substitution table: built from the model's font records, stored
// in printer data, looked up and edited by the property pages.
#include <cstring>
#include <string>

#include "tarndevmode/device_blocks.h"
#include "tarnmodel/ddd_format.h"
#include "tarnstore/pd_blob.h"

using namespace tarndevmode;

namespace {

using Table = std::u16string;  // the pairs and their NULs, without the final empty text

// Each pair of a table whose end is known, or of one whose end the caller
// vouches for (`end` null). False when a text runs past `end`.
template <typename Visit>
bool ForEachPair(const WCHAR* table, const WCHAR* end, Visit visit, const WCHAR** last = nullptr) {
  const WCHAR* p = table;
  auto textEnd = [&](const WCHAR* q) -> const WCHAR* {
    while (end == nullptr || q < end) {
      if (*q == 0) return q;
      ++q;
    }
    return nullptr;
  };
  for (;;) {
    if (end != nullptr && p >= end) return false;
    if (*p == 0) break;  // the final empty text
    const WCHAR* faceEnd = textEnd(p);
    if (faceEnd == nullptr || (end != nullptr && faceEnd + 1 >= end)) return false;
    const WCHAR* nameEnd = textEnd(faceEnd + 1);
    if (nameEnd == nullptr) return false;
    if (!visit(p, faceEnd + 1)) return true;
    p = nameEnd + 1;
  }
  if (last) *last = p;
  return true;
}

void AppendPair(Table* out, const WCHAR* face, const WCHAR* name) {
  out->append(face).push_back(0);
  out->append(name).push_back(0);
}

// A new buffer with the pairs and the final empty text.
WCHAR* NewTable(const Table& pairs) {
  auto* out = static_cast<WCHAR*>(GlobalAlloc(GPTR, (pairs.size() + 1) * sizeof(WCHAR)));
  if (out != nullptr) std::memcpy(out, pairs.data(), pairs.size() * sizeof(WCHAR));
  return out;
}

// Bytes of a table up to and including its final empty text.
DWORD TableBytes(const WCHAR* table) {
  const WCHAR* last = nullptr;
  ForEachPair(table, nullptr, [](const WCHAR*, const WCHAR*) { return true; }, &last);
  return static_cast<DWORD>((last - table + 1) * sizeof(WCHAR));
}

}  // namespace

WCHAR* pd_BuildFontSubTable(DddContext* context) {
  if (context == nullptr) return nullptr;
  Table pairs;
  for (WORD position = 1;; ++position) {
    DddRecord* record = nullptr;
    const WORD rc = ddd_LoadRecord(0, &context->primary, &context->shared, tarnmodel::kKindFont, position, &record);
    if (rc == kDddNotFound) break;
    if (rc != kDddOk || record == nullptr) return nullptr;
    const WCHAR* name = ddd_GetRecordName(record);
    const bool named = name != nullptr && *name != 0;
    for (WORD n = 1; named; ++n) {
      const WCHAR* alternative = ddd_GetFontName(record, n);
      if (alternative == nullptr) break;
      AppendPair(&pairs, alternative, name);
    }
    ddd_FreeRecordOfType(&record, kRecOwnType);
    if (!named) return nullptr;
    if (position == 0xFFFF) break;
  }
  return NewTable(pairs);
}

const WCHAR* pd_FindFontSubEntry(const WCHAR* table, const WCHAR* face) {
  if (table == nullptr || face == nullptr) return nullptr;
  const WCHAR* found = nullptr;
  ForEachPair(table, nullptr, [&](const WCHAR* f, const WCHAR* name) {
    if (std::u16string_view(f) != face) return true;
    found = name;
    return false;
  });
  return found;
}

WCHAR* pd_ReplaceFontSubEntry(const WCHAR* table, const WCHAR* face, const WCHAR* newName) {
  if (table == nullptr || face == nullptr || *face == 0) return nullptr;
  if (newName != nullptr &&
      std::char_traits<WCHAR>::length(face) + std::char_traits<WCHAR>::length(newName) + 2 > kFontSubPairChars)
    return nullptr;
  Table pairs;
  bool replaced = false;
  ForEachPair(table, nullptr, [&](const WCHAR* f, const WCHAR* name) {
    if (!replaced && std::u16string_view(f) == face) {
      replaced = true;
      if (newName != nullptr) AppendPair(&pairs, f, newName);
    } else {
      AppendPair(&pairs, f, name);
    }
    return true;
  });
  if (!replaced && newName != nullptr) AppendPair(&pairs, face, newName);
  return NewTable(pairs);
}

WCHAR* pd_ReadFontSubTable(HANDLE printer) {
  DWORD size = 0;
  if (!pd_ReadBlob(printer, tarnstore::kBlobFontSubTable, nullptr, &size)) return nullptr;
  auto* table = static_cast<WCHAR*>(GlobalAlloc(GPTR, size));
  if (table == nullptr) return nullptr;
  DWORD got = size;
  // The stored bytes are untrusted: the table must end inside them.
  if (!pd_ReadBlob(printer, tarnstore::kBlobFontSubTable, table, &got) ||
      !ForEachPair(table, table + got / sizeof(WCHAR), [](const WCHAR*, const WCHAR*) { return true; })) {
    GlobalFree(table);
    return nullptr;
  }
  return table;
}

WCHAR* pd_GetFontSubTable(HANDLE printer, DddContext* given) {
  if (WCHAR* stored = pd_ReadFontSubTable(printer)) return stored;
  if (printer == nullptr) return nullptr;
  // Opening the model again reads the driver's registry entries and its files.
  if (given != nullptr) return pd_BuildFontSubTable(given);
  DddContext* context = ddd_OpenContext(printer);
  if (context == nullptr) return nullptr;
  WCHAR* built = pd_BuildFontSubTable(context);
  ddd_CloseContext(context);
  return built;
}

int pd_WriteFontSubTable(HANDLE printer, const WCHAR* table) {
  if (table == nullptr) return 0;
  return pd_WriteBlob(printer, table, TableBytes(table), tarnstore::kBlobFontSubTable);
}

int pd_EnsureFontSubTable(HANDLE printer, DddContext* context) {
  if (WCHAR* stored = pd_ReadFontSubTable(printer)) {
    GlobalFree(stored);
    return 1;
  }
  WCHAR* built = pd_BuildFontSubTable(context);
  if (built == nullptr) return 0;
  const int written = pd_WriteFontSubTable(printer, built);
  GlobalFree(built);
  return written;
}
