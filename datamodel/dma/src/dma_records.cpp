// Record lists: stamps, text sets, paper margins and fax addresses.
//
// The tool owns every list and grows it itself; the library moves one
// record's fields into the current settings, stores the current settings into
// a record, marks records deleted and names them.

#include <cstdio>
#include <cstring>
#include <iterator>

#include "dma_common.h"

using namespace tarndm;
using namespace tarndm::detail;

namespace tarndm {
namespace {

// The last two columns are the byte offset and size inside the record, so they must follow the
// layout of StampRecord: the row at 66 with 130 bytes ends at 196, where the next one starts. The
// first row must stay the record's name, because KeyField takes it by position.
constexpr DmaFieldRow kStampFields[] = {
    {0x0129, kTypeString, 0, 0, 66},   {0x012B, kTypeString, 0, 66, 130}, {0x012D, kTypeDword, 0, 196, 4},
    {0x012C, kTypeByte, kTypeWord, 200, 1}, {0x0507, kTypeInt32, 0, 204, 4}, {0x012E, kTypeByte, kTypeWord, 208, 1},
    {0x012F, kTypeWord, 0, 210, 2},    {0x0508, kTypeInt32, 0, 212, 4},   {0x0130, kTypeLogFont, 0, 216, 92},
};

// The first row is the key here too. Its 82 bytes hold 40 characters and a NUL, which is the
// longest name SetRecordKey accepts.
constexpr DmaFieldRow kTextSetFields[] = {
    {0x071B, kTypeString, 0, 0, 82},    {0x071C, kTypeString, 0, 82, 82},  {0x071D, kTypeString, 0, 164, 418},
    {0x071E, kTypeString, 0, 582, 62},  {0x071F, kTypeString, 0, 644, 62},
};

// The margins in settings order S1-S4, at their place in a 16-byte block.
constexpr DmaFieldRow kMarginFields[] = {
    {0x0723, kTypeLong, 0, 0, 4},
    {0x0724, kTypeLong, 0, 4, 4},
    {0x0722, kTypeLong, 0, 8, 4},
    {0x0721, kTypeLong, 0, 12, 4},
};
// The paper code is kept out of kMarginFields, so applying a margin record changes the four
// margins but not setting 0x0720.
constexpr DmaFieldRow kMarginKey = {0x0720, kTypeWord, 0, 0, 2};
constexpr std::uint32_t kMarginValuesOffset = offsetof(PaperMarginEntry, margins);

// Fax rows have no key row: KeyField returns null for this kind, and its records are reached by
// number.
constexpr DmaFieldRow kFaxFields[] = {
    {0x0702, kTypeWord, 0, 0, 2},      {0x0703, kTypeString, 0, 2, 258},   {0x0704, kTypeWord, 0, 260, 2},
    {0x0705, kTypeString, 0, 262, 82}, {0x0706, kTypeString, 0, 344, 166}, {0x0712, kTypeWord, 0, 510, 2},
    {0x0713, kTypeWord, 0, 512, 2},    {0x0714, kTypeWord, 0, 514, 2},     {0x0715, kTypeString, 0, 516, 18},
    {0x0716, kTypeWord, 0, 534, 2},    {0x0717, kTypeWord, 0, 536, 2},     {0x0718, kTypeString, 0, 538, 120},
    {0x0719, kTypeString, 0, 658, 42}, {0x071A, kTypeString, 0, 700, 42},
};

// Sizes the image in DMA_ApplyData and the wide buffers for text fields. A kind with records
// larger than FaxAddressEntry would overrun the image, so this must grow with it.
constexpr std::uint32_t kMaxRecordSize = sizeof(FaxAddressEntry);

// Flag masks for dma_FindRecordByKey: records in use only (the deleted bit is
// masked out), or records in use and deleted ones alike.
constexpr BYTE kMatchInUse = 0xFD;
// The masks are tested with a bitwise AND, so a record whose flag byte is 0 matches neither of
// them.
constexpr BYTE kMatchInUseOrDeleted = 0xFF;
constexpr std::uint16_t kFaxCountId = 0x017C;
constexpr std::uint16_t kOrientationId = 0x0007;

// The field that names a record of a kind.
const DmaFieldRow* KeyField(std::uint32_t kind) {
  switch (kind) {
    case DMA_KIND_STAMP: return &kStampFields[0];
    case DMA_KIND_TEXTSET: return &kTextSetFields[0];
    case DMA_KIND_MARGIN: return &kMarginKey;
    default: return nullptr;
  }
}

}  // namespace

// The rows drive both directions, from record to settings and back. For an unknown kind, and for
// DMA_KIND_FAXHEADER, the count is 0 and the result null.
const DmaFieldRow* dma_RecordFields(std::uint32_t kind, std::size_t* count) {
  switch (kind) {
    case DMA_KIND_STAMP: *count = std::size(kStampFields); return kStampFields;
    case DMA_KIND_TEXTSET: *count = std::size(kTextSetFields); return kTextSetFields;
    case DMA_KIND_MARGIN: *count = std::size(kMarginFields); return kMarginFields;
    case DMA_KIND_FAXADDRESS: *count = std::size(kFaxFields); return kFaxFields;
    default: *count = 0; return nullptr;
  }
}

std::uint32_t dma_RecordSize(std::uint32_t kind) {
  switch (kind) {
    case DMA_KIND_STAMP: return sizeof(StampRecord);
    case DMA_KIND_TEXTSET: return sizeof(TextSetRecord);
    case DMA_KIND_MARGIN: return sizeof(PaperMarginEntry);
    case DMA_KIND_FAXADDRESS: return sizeof(FaxAddressEntry);
    case DMA_KIND_FAXHEADER: return sizeof(FaxAddressHeader);
    default: return 0;
  }
}

// Reorders four margins between settings order and record order. Each map is its own inverse, so
// direction is checked but does not alter the result. With orientation 1, (10, 20, 30, 40) becomes
// (10, 20, 40, 30) and a second call restores it; with orientation 2 it becomes (30, 40, 10, 20).
int dma_OrientMarginRecord(int direction, int orientation, const LONG in[4], LONG out[4]) {
  // Index of the source value for each output position.
  static constexpr int kPortrait[4] = {0, 1, 3, 2};       // E = (S1, S2, S4, S3), its own inverse
  static constexpr int kToLandscape[4] = {2, 3, 0, 1};    // E = (S3, S4, S1, S2), its own inverse
  if ((direction != 1 && direction != 2) || (orientation != 1 && orientation != 2)) return DMA_ERR_BUFFER;
  const int* map = orientation == 1 ? kPortrait : kToLandscape;
  // The temporary lets in and out be the same array.
  LONG tmp[4];
  for (int i = 0; i < 4; ++i) tmp[i] = in[map[i]];
  std::memcpy(out, tmp, sizeof(tmp));
  return 0;
}

// Returns the record's key as newly allocated ANSI text that the caller must release with
// GlobalFree. A margin's paper code becomes plain decimal, so 9 gives "9". Null means a kind
// without a key, a null record or a failed conversion or allocation.
char* dma_GetRecordKeyText(std::uint32_t kind, const BYTE* record) {
  const DmaFieldRow* key = KeyField(kind);
  if (key == nullptr || record == nullptr) return nullptr;
  if (key->type == kTypeString) {
    WCHAR wide[kMaxRecordSize / 2 + 1];
    CopyWideField(record + key->offset, key->size, wide);
    char* out = nullptr;
    if (!dma_WideToAnsiAlloc(wide, &out, nullptr, CP_ACP)) return nullptr;
    return out;
  }
  if (key->type == kTypeWord) {
    char text[16];
    const int len = std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(Load16(record + key->offset)));
    auto* out = static_cast<char*>(GlobalAlloc(GPTR, static_cast<SIZE_T>(len) + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, text, static_cast<std::size_t>(len) + 1);
    return out;
  }
  return nullptr;
}

// Walks the list in order and returns the first record whose key text equals key and whose flag
// shares a bit with mask. The comparison is by text, so "09" does not find paper code 9. index is
// written only on a match and may be null. Callers check the list with ListUsable first, since the
// arrays are not checked here.
BYTE* dma_FindRecordByKey(std::uint32_t kind, const RecordList* list, LPCSTR key, BYTE mask, std::uint32_t* index) {
  if (list == nullptr || key == nullptr) return nullptr;
  for (std::uint32_t i = 0; i < list->count; ++i) {
    BYTE* record = list->records + static_cast<std::size_t>(i) * list->stride;
    GlobalPtr<char> text(dma_GetRecordKeyText(kind, record));
    // A record whose key cannot be turned into text ends the whole search, and callers then report
    // it as not found.
    if (text.get() == nullptr) return nullptr;
    if (std::strcmp(text.get(), key) == 0 && (list->flags[i] & mask) != 0) {
      if (index != nullptr) *index = i;
      return record;
    }
  }
  return nullptr;
}

LONG dma_SetFaxHeaderString(std::uint16_t dmaId, void* faxHeader, LPCSTR text) {
  if (faxHeader == nullptr) return DMA_ERR_UNKNOWN_ID;
  if (dmaId != DMA_ID_FAX_TITLE && dmaId != DMA_ID_FAX_TEXT) return DMA_ERR_UNKNOWN_ID;
  if (text == nullptr) return DMA_ERR_FAILED;
  GlobalPtr<WCHAR> wide;
  int wlen = 0;
  if (!dma_AnsiToWideAlloc(text, wide.out(), &wlen, CP_ACP)) return DMA_ERR_FAILED;
  auto* header = static_cast<BYTE*>(faxHeader);
  std::size_t offset = offsetof(FaxAddressHeader, title);
  int maxChars = 40;
  if (dmaId == DMA_ID_FAX_TEXT) {
    offset = offsetof(FaxAddressHeader, text);
    maxChars = 670;
  }
  // The limit counts UTF-16 units after conversion, without the NUL. Checking it before the copies
  // leaves the header unchanged when the text is too long.
  if (wlen > maxChars) return DMA_ERR_TOO_LONG;
  std::memcpy(header + offset, wide.get(), (static_cast<std::size_t>(wlen) + 1) * sizeof(WCHAR));
  // The signature is written along with the text, because DMA_GetFaxAddressNum accepts a header
  // only when it is there.
  std::memcpy(header, kSigFax, sizeof(kSigFax));
  return DMA_OK;
}

}  // namespace tarndm

namespace {

// A list the library may walk: records at least as large as the kind's and
// both arrays present whenever it holds anything.
bool ListUsable(const RecordList* list, std::uint32_t kind) {
  // An empty list passes even with null arrays, so callers must compare their index with count
  // before touching flags or records.
  if (list->count == 0) return true;
  // The stride may be larger than the record the library knows. Records are therefore always
  // stepped by stride, while only dma_RecordSize bytes are copied.
  return list->flags != nullptr && list->records != nullptr && list->stride >= dma_RecordSize(kind);
}

LONG NotFound(std::uint32_t kind) {
  if (kind == DMA_KIND_MARGIN) return DMA_ERR_NO_MARGIN;
  if (kind == DMA_KIND_FAXADDRESS) return DMA_ERR_NO_FAX_RECORD;
  return DMA_ERR_NO_RECORD;
}

// The value is cut to 16 bits and not checked here. dma_OrientMarginRecord refuses whatever is not
// 1 or 2.
bool ReadOrientation(const DmaContext* ctx, int* orientation) {
  std::uint64_t v = 0;
  if (!GetScalar(ctx, kOrientationId, &v)) return false;
  *orientation = static_cast<std::int16_t>(v & 0xFFFF);
  return true;
}

// Writes one record field into the current settings.
bool WriteField(DmaContext* ctx, const DmaFieldRow& f, const BYTE* slot) {
  BYTE holder[8] = {};
  if (f.type == kTypeString) {
    WCHAR wide[kMaxRecordSize / 2 + 1];
    const std::size_t n = CopyWideField(slot, f.size, wide);
    const WCHAR* ptr = wide;
    // For text and fonts, holder carries a pointer to the data and not the data itself, so wide
    // has to stay alive until dma_SetValue returns. The size passed counts bytes with the NUL:
    // five units give 12.
    std::memcpy(holder, &ptr, sizeof(ptr));
    return dma_SetValue(f.fid, ctx->devmode, ctx->printerData, kTypeString, static_cast<std::int32_t>(2 * (n + 1)),
                        holder) == kDmaOk;
  }
  if (f.type == kTypeLogFont) {
    LOGFONTW font;
    // The font is copied into a local first because slot points into raw record bytes, which need
    // not be aligned for LOGFONTW.
    std::memcpy(&font, slot, sizeof(font));
    const LOGFONTW* ptr = &font;
    std::memcpy(holder, &ptr, sizeof(ptr));
    return dma_SetValue(f.fid, ctx->devmode, ctx->printerData, kTypeLogFont, static_cast<std::int32_t>(sizeof(font)),
                        holder) == kDmaOk;
  }
  std::uint32_t width = 0;
  // A type wider than its slot would read into the next field, so it is refused.
  if (!dma_TypeSize(f.fid, f.type, &width) || width > f.size) return false;
  std::memcpy(holder, slot, width);
  return dma_SetValue(f.fid, ctx->devmode, ctx->printerData, f.type, static_cast<std::int32_t>(width), holder) ==
         kDmaOk;
}

// Reads one setting into its record slot.
bool CollectField(const DmaContext* ctx, const DmaFieldRow& f, BYTE* slot) {
  if (f.type == kTypeString || f.type == kTypeLogFont) {
    LookupResult row;
    if (dma_LookupId(f.fid, ctx->devmode, ctx->printerData, &row) != kDmaOk) return false;
    // The shorter of the two sizes is copied. The slot is zeroed beforehand, so no bytes of an
    // older, longer text remain behind a shorter one.
    const std::uint32_t n = row.size < f.size ? row.size : f.size;
    std::memset(slot, 0, f.size);
    std::memcpy(slot, row.address, n);
    return true;
  }
  std::uint64_t v = 0;
  if (!GetScalar(ctx, f.fid, &v)) return false;
  // Takes the low f.size bytes of the value, which relies on little-endian order. Scalar rows are
  // 1, 2 or 4 bytes, so the 8-byte source is large enough.
  std::memcpy(slot, &v, f.size);
  return true;
}

// Fields are set one after another, and a failure stops at once without undoing those already set.
// Callers must expect partly changed settings after DMA_ERR_FAILED.
LONG ApplyRecordFields(DmaContext* ctx, std::uint32_t kind, const BYTE* record) {
  std::size_t count = 0;
  const DmaFieldRow* table = dma_RecordFields(kind, &count);
  if (kind == DMA_KIND_MARGIN) {
    int orientation = 0;
    // Margins are turned according to the orientation in the current settings, not one kept with
    // the record. The same record can therefore give different margins once the orientation has
    // changed.
    if (!ReadOrientation(ctx, &orientation)) return DMA_ERR_FAILED;
    LONG stored[4], settings[4];
    std::memcpy(stored, record + kMarginValuesOffset, sizeof(stored));
    // For orientation 1, a stored (10, 20, 40, 30) becomes (10, 20, 30, 40), and the rows then
    // send 10 to 0x0723, 20 to 0x0724, 30 to 0x0722 and 40 to 0x0721.
    if (dma_OrientMarginRecord(2, orientation, stored, settings) != 0) return DMA_ERR_FAILED;
    BYTE block[16];
    std::memcpy(block, settings, sizeof(block));
    for (std::size_t i = 0; i < count; ++i) {
      if (!WriteField(ctx, table[i], block + table[i].offset)) return DMA_ERR_FAILED;
    }
    return DMA_OK;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!WriteField(ctx, table[i], record + table[i].offset)) return DMA_ERR_FAILED;
  }
  return DMA_OK;
}

// dma_CollectRecordFields: the current settings into a record image.
LONG CollectRecordFields(const DmaContext* ctx, std::uint32_t kind, BYTE* record) {
  std::size_t count = 0;
  const DmaFieldRow* table = dma_RecordFields(kind, &count);
  if (kind == DMA_KIND_MARGIN) {
    BYTE block[16] = {};
    for (std::size_t i = 0; i < count; ++i) {
      if (!CollectField(ctx, table[i], block + table[i].offset)) return DMA_ERR_FAILED;
    }
    int orientation = 0;
    if (!ReadOrientation(ctx, &orientation)) return DMA_ERR_FAILED;
    LONG settings[4], stored[4];
    std::memcpy(settings, block, sizeof(settings));
    if (dma_OrientMarginRecord(1, orientation, settings, stored) != 0) return DMA_ERR_FAILED;
    // Only the four margins are replaced. The paper code in the image is left for SetRecordKey to
    // fill.
    std::memcpy(record + kMarginValuesOffset, stored, sizeof(stored));
    return DMA_OK;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!CollectField(ctx, table[i], record + table[i].offset)) return DMA_ERR_FAILED;
  }
  return DMA_OK;
}

// A paper code given as text: at most 5 characters, a digit first, digits read
// up to the first non-digit, 1-65535.
bool ParsePaperCode(LPCSTR key, std::uint16_t* code) {
  // strnlen looks at 6 characters at most, enough to tell that a key is too long. An empty key
  // fails the digit test. "12ab" gives 12, while "70000" is refused by the range check below; five
  // digits cannot overflow v.
  if (strnlen(key, 6) > 5 || key[0] < '0' || key[0] > '9') return false;
  std::uint32_t v = 0;
  for (const char* p = key; *p >= '0' && *p <= '9'; ++p) v = v * 10 + static_cast<std::uint32_t>(*p - '0');
  if (v < 1 || v > 65535) return false;
  *code = static_cast<std::uint16_t>(v);
  return true;
}

// Writes the key into a record image (kinds 2, 3, 4).
bool SetRecordKey(std::uint32_t kind, LPCSTR key, BYTE* record) {
  const DmaFieldRow* f = KeyField(kind);
  if (kind == DMA_KIND_MARGIN) {
    std::uint16_t code = 0;
    if (!ParsePaperCode(key, &code)) return false;
    Store16(record + f->offset, code);
    Store16(record + f->offset + 2, 0);
    return true;
  }
  GlobalPtr<WCHAR> wide;
  int wlen = 0;
  if (!dma_AnsiToWideAlloc(key, wide.out(), &wlen, CP_ACP)) return false;
  const std::size_t bytes = (static_cast<std::size_t>(wlen) + 1) * sizeof(WCHAR);
  // bytes includes the NUL, so a stamp name may have 32 characters in its 66-byte field. Longer
  // names are refused, not cut.
  if (bytes > f->size) return false;
  std::memset(record + f->offset, 0, f->size);
  std::memcpy(record + f->offset, wide.get(), bytes);
  return true;
}

// For fax addresses the key pointer is not a string: its value is the record number, counted from
// 1. It must never be dereferenced.
std::uint32_t FaxIndex(LPCSTR key) { return static_cast<std::uint32_t>(reinterpret_cast<UINT_PTR>(key)); }

}  // namespace

// Loads one record into the current settings and leaves the list as it is. Fax addresses are
// chosen by number, the other kinds by the first record in use with that key.
TARN_EXPORT LONG DMA_AccessibleData(DmaContext* ctx, DWORD kind, LPCSTR key) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr) return DMA_ERR_FAILED;
    RecordList* list = ListOfKind(ctx, kind);
    if (list == nullptr) return DMA_ERR_BAD_KIND;
    if (!ListUsable(list, kind)) return DMA_ERR_FAILED;
    const BYTE* record = nullptr;
    if (kind == DMA_KIND_FAXADDRESS) {
      const std::uint32_t index = FaxIndex(key);
      // The bounds are tested before flags is read, which also covers an empty list with null
      // arrays. Number 3 means index 2, and a deleted record is refused like an empty one.
      if (index == 0 || index > list->count || list->flags[index - 1] != DMA_RECORD_IN_USE)
        return DMA_ERR_NO_FAX_RECORD;
      record = list->records + static_cast<std::size_t>(index - 1) * list->stride;
    } else {
      if (key == nullptr) return DMA_ERR_FAILED;
      record = dma_FindRecordByKey(kind, list, key, kMatchInUse, nullptr);
      if (record == nullptr) return NotFound(kind);
    }
    return ApplyRecordFields(ctx, kind, record);
  });
}

// Stores the current settings into a record. Mode 0 overwrites an existing one, and mode 1 fills
// the last one, which the tool must have appended and counted before the call. Either way the
// record ends up marked as in use.
TARN_EXPORT LONG DMA_ApplyData(DmaContext* ctx, DWORD kind, DWORD mode, LPCSTR key) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr) return DMA_ERR_FAILED;
    RecordList* list = ListOfKind(ctx, kind);
    if (list == nullptr) return DMA_ERR_BAD_KIND;
    if (!ListUsable(list, kind)) return DMA_ERR_FAILED;
    if (kind != DMA_KIND_FAXADDRESS && key == nullptr) return DMA_ERR_FAILED;
    std::uint32_t index = 0;
    if (mode == 0) {
      if (kind == DMA_KIND_FAXADDRESS) {
        const std::uint32_t n = FaxIndex(key);
        // Unlike DMA_AccessibleData, this refuses only empty records, so a deleted fax address can
        // be overwritten and comes back into use.
        if (n == 0 || n > list->count || list->flags[n - 1] == DMA_RECORD_EMPTY) return DMA_ERR_NO_FAX_RECORD;
        index = n - 1;
      } else if (dma_FindRecordByKey(kind, list, key, kMatchInUseOrDeleted, &index) == nullptr) {
        return NotFound(kind);
      }
    } else if (mode == 1) {
      if (list->count == 0) return NotFound(kind);  // nothing was appended
      index = list->count - 1;
    } else {
      return DMA_ERR_BAD_MODE;
    }
    // Work on a copy so that a failure leaves the tool's record as it was.
    const std::uint32_t recordSize = dma_RecordSize(kind);
    BYTE* record = list->records + static_cast<std::size_t>(index) * list->stride;
    BYTE image[kMaxRecordSize];
    // Starting from the old bytes keeps whatever no field row covers, such as the gap after the
    // one-byte field at offset 200 of a stamp.
    std::memcpy(image, record, recordSize);
    if (CollectRecordFields(ctx, kind, image) != DMA_OK) return DMA_ERR_FAILED;
    // This must come after collecting: for stamps and text sets the first row has just put the
    // name from the settings into the key field, and the caller's key has to replace it.
    if (kind != DMA_KIND_FAXADDRESS && !SetRecordKey(kind, key, image)) return DMA_ERR_FAILED;
    std::memcpy(record, image, recordSize);
    list->flags[index] = DMA_RECORD_IN_USE;
    if (kind == DMA_KIND_FAXADDRESS && ctx->faxHeader != nullptr)
      std::memcpy(ctx->faxHeader, kSigFax, sizeof(kSigFax));
    return DMA_OK;
  });
}

TARN_EXPORT LONG DMA_DeleteData(DmaContext* ctx, DWORD kind, LPCSTR key) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr) return DMA_ERR_FAILED;
    if (kind == DMA_KIND_FAXADDRESS) return DMA_ERR_BAD_KIND;
    RecordList* list = ListOfKind(ctx, kind);
    if (list == nullptr) return DMA_ERR_BAD_KIND;
    if (!ListUsable(list, kind) || key == nullptr) return DMA_ERR_FAILED;
    // Only a record in use can be deleted: a deleted one of the same key
    // before it must not hide it.
    std::uint32_t index = 0;
    if (dma_FindRecordByKey(kind, list, key, kMatchInUse, &index) == nullptr) return NotFound(kind);
    // Only the flag changes. The record's bytes and the list's count stay, so DMA_ApplyData in
    // mode 0 can still find the record by its key and bring it back.
    list->flags[index] = DMA_RECORD_DELETED;
    return DMA_OK;
  });
}

// size is the buffer's capacity on entry. If buffer is null or too small, size receives the length
// needed with the NUL and the result is DMA_ERR_BUFFER; paper code 9 needs 2. On success size is
// not updated.
TARN_EXPORT LONG DMA_GetNameFromInfo(const void* record, DWORD kind, DWORD* size, LPSTR buffer) {
  return Guarded([&]() -> LONG {
    if (kind != DMA_KIND_STAMP && kind != DMA_KIND_TEXTSET && kind != DMA_KIND_MARGIN) return DMA_ERR_BAD_KIND;
    if (record == nullptr || size == nullptr) return DMA_ERR_FAILED;
    GlobalPtr<char> text(dma_GetRecordKeyText(kind, static_cast<const BYTE*>(record)));
    if (text.get() == nullptr) return DMA_ERR_FAILED;
    const DWORD need = static_cast<DWORD>(std::strlen(text.get())) + 1;
    if (buffer == nullptr || *size < need) {
      *size = need;
      return DMA_ERR_BUFFER;
    }
    std::memcpy(buffer, text.get(), need);
    return DMA_OK;
  });
}

TARN_EXPORT LONG DMA_GetFaxAddressNum(const void* faxHeader, WORD* count) {
  return Guarded([&]() -> LONG {
    if (faxHeader == nullptr || count == nullptr) return DMA_ERR_FAILED;
    const auto* header = static_cast<const BYTE*>(faxHeader);
    // The signature is checked first, so a header that was never filled in gives an error and not
    // a meaningless count.
    if (!HasSignature(header, kSigFax)) return DMA_ERR_FAILED;
    *count = Load16(header + offsetof(FaxAddressHeader, count));
    return DMA_OK;
  });
}

// Sets the fax address count both in the settings and in the tool's header. With relative set, n
// is added to the current setting and may be negative: 5 with n = -2 gives 3.
TARN_EXPORT LONG DMA_SetFaxAddressNum(DmaContext* ctx, LONG n, BOOL relative) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr || ctx->faxHeader == nullptr) return DMA_ERR_FAILED;
    // The sum is formed in 64 bits so that a large n plus the current count cannot overflow before
    // the range check.
    std::int64_t total = n;
    if (relative) {
      std::uint64_t current = 0;
      if (!GetScalar(ctx, kFaxCountId, &current)) return DMA_ERR_FAILED;
      total += static_cast<std::int64_t>(current & 0xFFFF);
    }
    if (total < 0 || total > 0xFFFF) return DMA_ERR_FAILED;
    BYTE holder[8] = {};
    Store16(holder, static_cast<std::uint16_t>(total));
    // The setting is written before the header, so if it is refused the header keeps its old
    // count.
    if (dma_SetValue(kFaxCountId, ctx->devmode, ctx->printerData, kTypeWord, 2, holder) != kDmaOk)
      return DMA_ERR_FAILED;
    Store16(static_cast<BYTE*>(ctx->faxHeader) + offsetof(FaxAddressHeader, count),
            static_cast<std::uint16_t>(total));
    return DMA_OK;
  });
}
