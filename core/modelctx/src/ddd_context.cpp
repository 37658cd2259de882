// The model database context of one call and its typed queries.

#include "tarnmodelctx/ddd_context.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tarncore/utils.h"
#include "tarnmodel/ddd_format.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"

namespace {

// Answers questions about one printer model from two model files, primary and shared, held
// together in a context. The context is opened from a printer handle or a data file name, passed
// to the queries, and closed at the end, which frees what is attached to it. Queries call the
// model reader, map its code to the caller's error number and hand back values, copies or records
// for the caller to release. Paper queries follow a chain: a setting's value leads to an option
// record, and that to a linked record with size and name.
void SetError(std::uint16_t* error, std::uint16_t value) {
  if (error) *error = value;
}

// Options come in two kinds, and ddd_GetValueLinkedRecord follows a link from either but turns
// down other records.
bool IsOptionKind(int kind) { return kind == tarnmodel::kKindDeviceOption || kind == tarnmodel::kKindOption; }

// On success the buffer belongs to the caller, who releases it with ddd_FreeBuffer.
WORD ReadIdDefault(DddContext* c, WORD functionId, void** value, WORD* type) {
  return ddd_ReadIdDefault(&c->primary, &c->shared, functionId, value, type);
}

}  // namespace

// Reader codes without a case of their own become a general failure, so a new reader code stays
// indistinct to callers until it is given a case here.
std::uint16_t ddd_MapReaderError(WORD readerCode) {
  switch (readerCode) {
    case kDddOk:
      return kDddErrNone;
    case kDddNotFound:
      return kDddErrNotFound;
    case kDddNoMemory:
      return kDddErrNoMemory;
    default:
      return kDddErrFailure;
  }
}

// --- context ------------------------------------------------------------------------

WCHAR* ddd_GetDataFileName(HANDLE printer) {
  if (!printer) return nullptr;
  DWORD needed = 0;
  // The first call passes no buffer and only asks for the size. If it fails for another reason,
  // needed stays 0 and the next check ends the attempt.
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_2W)) return nullptr;
  BYTE* buf = static_cast<BYTE*>(std::malloc(needed));
  if (!buf) return nullptr;
  WCHAR* out = nullptr;
  if (GetPrinterDriverW(printer, nullptr, 2, buf, needed, &needed)) {
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buf);
    // pDataFile points into buf, so the name is copied before buf is freed. An empty name counts
    // as no data file. The caller releases the copy with std::free.
    if (info->pDataFile && info->pDataFile[0]) out = utl_DupWide(info->pDataFile);
  }
  std::free(buf);
  return out;
}

// Only the model files are required. Overrides and the form database are extras: if the
// configuration path, the model name or either load is missing, the context still opens without
// them.
DddContext* ddd_OpenContextForFile(LPCWSTR dataFile) {
  if (!dataFile) return nullptr;
  auto* c = new (std::nothrow) DddContext;
  if (!c) return nullptr;
  if (ddd_OpenModelFiles(dataFile, &c->primary, &c->shared) != kDddOk) {
    delete c;
    return nullptr;
  }
  WCHAR* path = cfg_GetModelCfgPath(c);
  if (path) {
    std::uint16_t error = 0;
    // The model name picks the overrides and comes from the primary file, so the files must be
    // open by now. An unreadable name skips the overrides but not the form database.
    WCHAR* model = ddd_GetModelName(c, &error);
    if (model) {
      c->overrides = cfg_LoadModelOverrides(model, path);
      std::free(model);
    }
    // The 1 selects section [DME,1].
    c->formDb = cfg_LoadFormDb(path, 1);
    std::free(path);
  }
  return c;
}

// The data file name is needed only while the context opens, so it is freed whether or not that
// succeeds.
DddContext* ddd_OpenContext(HANDLE printer) {
  WCHAR* dataFile = ddd_GetDataFileName(printer);
  if (!dataFile) return nullptr;
  DddContext* c = ddd_OpenContextForFile(dataFile);
  std::free(dataFile);
  return c;
}

// Frees the attached data before the context itself, because the pointers, and the paper catalog
// reached through the context, are lost with the delete.
void ddd_CloseContext(DddContext* context) {
  if (!context) return;
  if (context->shared.loaded) ddd_CloseFile(&context->shared);
  if (context->primary.loaded) ddd_CloseFile(&context->primary);
  cfg_FreeOverrides(context->overrides);
  cfg_FreeFormDb(context->formDb);
  cfg_FreePaperCatalog(context);
  delete context;
}

// --- defaults -------------------------------------------------------------------------

int ddd_GetIdDefault(DddContext* context, WORD functionId, std::uintptr_t* value, WORD* type,
                     std::uint16_t* error) {
  // Missing arguments return 0 without touching error, so callers should not read error after
  // passing null.
  if (!context || !value || !type) return 0;
  *value = 0;
  *type = 0;
  void* buffer = nullptr;
  WORD t = 0;
  WORD rc = ReadIdDefault(context, functionId, &buffer, &t);
  if (rc != kDddOk) {
    SetError(error, ddd_MapReaderError(rc));
    return 0;
  }
  // Text is not copied: the buffer's address travels as the integer value and ownership passes to
  // the caller, who gives value and type back to ddd_FreeIdDefault.
  if (t == tarnmodel::kValText) {
    *value = reinterpret_cast<std::uintptr_t>(buffer);
    *type = t;
    SetError(error, kDddErrNone);
    return 1;
  }
  // Only as many bytes as the value holds: a 16-bit default lands in the low
  // bits. Values without a fixed width give their first four bytes (the
  // reader's default buffers hold at least four).
  const WORD width = tarnmodel::ValueTypeWidth(t);
  // Starting from zero clears the bytes the copy does not reach. A two-byte default of -1
  // therefore arrives as 65535, not as a negative number.
  std::uint32_t v = 0;
  // Width 2 copies two bytes, while width 0 and widths of 4 or more copy four.
  std::memcpy(&v, buffer, width != 0 && width < 4 ? width : 4);
  ddd_FreeBuffer(buffer);
  *value = v;
  *type = t;
  SetError(error, kDddErrNone);
  return 1;
}

// The type must be the one returned with the value, since it decides whether the value is an
// address to free. A numeric default of 0 returns 0, with nothing to release.
int ddd_FreeIdDefault(std::uintptr_t value, WORD type) {
  if (!value) return 0;
  if (type == tarnmodel::kValText) ddd_FreeBuffer(reinterpret_cast<void*>(value));
  return 1;
}

// Unlike ddd_GetIdDefault, this gives out the raw buffer for every type, so numbers must be freed
// with ddd_FreeBuffer too.
int ddd_GetIdDefaultBuffer(DddContext* context, WORD functionId, void** buffer, WORD* type, std::uint16_t* error) {
  if (!context || !buffer) return 0;
  *buffer = nullptr;
  WORD t = 0;
  WORD rc = ReadIdDefault(context, functionId, buffer, &t);
  if (type) *type = t;
  SetError(error, ddd_MapReaderError(rc));
  return rc == kDddOk ? 1 : 0;
}

// Takes the setting's default value and looks up the paper linked to it. Both sizes are cleared
// first, so they read 0 after any failure.
int ddd_GetDefaultPaperSize(DddContext* context, WORD functionId, WORD* width, WORD* length,
                            std::uint16_t* error) {
  if (width) *width = 0;
  if (length) *length = 0;
  void* buffer = nullptr;
  if (!ddd_GetIdDefaultBuffer(context, functionId, &buffer, nullptr, error)) return 0;
  WORD sx = 0, sy = 0;
  int ok = ddd_GetValuePaperSize(context, functionId, buffer, width, length, &sx, &sy, error);
  ddd_FreeBuffer(buffer);
  return ok;
}

// Goes from the default value to its linked record and copies that record's name. The caller owns
// the copy.
WCHAR* ddd_GetDefaultOptionName(DddContext* context, WORD functionId, std::uint16_t* error) {
  void* buffer = nullptr;
  if (!ddd_GetIdDefaultBuffer(context, functionId, &buffer, nullptr, error)) return nullptr;
  int kind = 0;
  DddRecord* linked = ddd_GetValueLinkedRecord(context, functionId, buffer, &kind, error);
  ddd_FreeBuffer(buffer);
  if (!linked) return nullptr;
  const WCHAR* name = ddd_GetRecordName(linked);
  // The name belongs to the linked record, so the copy must come before the record is freed.
  WCHAR* copy = utl_DupWide(name);
  ddd_FreeRecord(linked);
  // A record without a name is a failure, while a name that could not be copied is a memory error.
  if (!name) {
    SetError(error, kDddErrFailure);
  } else if (!copy) {
    SetError(error, kDddErrNoMemory);
  } else {
    SetError(error, kDddErrNone);
  }
  return copy;
}

// --- records and options ---------------------------------------------------------------

bool ddd_HasSetting(DddContext* context, WORD functionId) {
  if (!context) return false;
  // These two IDs are reported as present without a lookup, because ddd_GetIdRecord refuses them
  // and would make them look missing.
  if (functionId == 1 || functionId == 259) return true;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  if (!ddd_GetIdRecord(context, functionId, nullptr, nullptr, nullptr, &record, &error)) return false;
  ddd_FreeRecord(record);
  return true;
}

// On success the caller owns the record and frees it with ddd_FreeRecord. The name is borrowed
// from the record and must not be used after that.
int ddd_GetIdRecord(DddContext* context, WORD functionId, BYTE* listKind, DWORD* optionCount, const WCHAR** name,
                    DddRecord** record, std::uint16_t* error) {
  if (listKind) *listKind = 0;
  if (optionCount) *optionCount = 0;
  if (name) *name = nullptr;
  if (record) *record = nullptr;
  if (!context || !record) return 0;
  if (functionId == 1 || functionId == 259) {  // a name, not a record
    SetError(error, kDddErrFailure);
    return 0;
  }
  int kind = 0;
  void* out = nullptr;
  // The null value asks for the setting itself instead of one of its options.
  WORD rc = ddd_GetItemForValue(1, &context->primary, &context->shared, functionId, nullptr, &kind, &out);
  if (rc != kDddOk || !out) {
    // A reader that reports success but gives no record is treated as failed, so a return of 0 is
    // not paired with "no error".
    SetError(error, ddd_MapReaderError(rc != kDddOk ? rc : WORD{kDddFailed}));
    return 0;
  }
  auto* r = static_cast<DddRecord*>(out);
  // Only setting records carry a list kind and option IDs; for other types both outputs stay 0.
  if (r->type == tarnmodel::kKindDeviceSetting || r->type == tarnmodel::kKindSetting) {
    auto* s = static_cast<DddSettingRecord*>(r);
    if (listKind) *listKind = s->listKind;
    if (optionCount) *optionCount = static_cast<DWORD>(s->optionIds.size());
  }
  if (name) *name = ddd_GetRecordName(r);
  *record = r;
  SetError(error, kDddErrNone);
  return 1;
}

// The pointer is passed by value, so the caller's own variable still holds the old address
// afterwards.
int ddd_FreeRecord(DddRecord* record) {
  if (!record) return 0;
  return ddd_FreeRecordOfType(&record, -1) == kDddOk ? 1 : 0;
}

// Option numbers start at 1, as the loop in ddd_FindPaperOption shows. A partly built info is
// released when the reader fails.
int ddd_GetOptionInfo(DddContext* context, WORD functionId, WORD n, DddOptionInfo** info, std::uint16_t* error) {
  if (!context || !info) return 0;
  *info = nullptr;
  WORD rc = ddd_BuildOptionInfo(&context->primary, &context->shared, functionId, n, info);
  SetError(error, ddd_MapReaderError(rc));
  if (rc != kDddOk) {
    if (*info) ddd_FreeRecordOfType(info, -1);
    return 0;
  }
  return 1;
}

// Clears the caller's pointer, so a second call finds null, frees nothing and still returns 1.
int ddd_FreeOptionInfo(DddOptionInfo** info) {
  if (!info) return 0;
  if (*info) ddd_FreeRecordOfType(info, -1);
  *info = nullptr;
  return 1;
}

// The pointers handed out are borrowed from info and end with ddd_FreeOptionInfo.
int ddd_GetOptionInfoFields(const DddOptionInfo* info, const void** value, const WCHAR** name, WORD* valueType,
                            const DddIconData** icon) {
  if (!info) return 0;
  if (value) *value = info->value;
  if (name) *name = info->name;
  if (valueType) *valueType = info->valueType;
  if (icon) *icon = info->icon;
  return 1;
}

// Fetches the item only to learn whether it exists, then frees it. Not found and a read failure
// both return 0.
int ddd_HasValueItem(DddContext* context, WORD functionId, const void* value) {
  if (!context) return 0;
  int kind = 0;
  void* out = nullptr;
  WORD rc = ddd_GetItemForValue(0, &context->primary, &context->shared, functionId, value, &kind, &out);
  if (out) {
    // IDs 1 and 259 answer a plain string, everything else a record.
    if (functionId == 1 || functionId == 259)
      ddd_FreeBuffer(out);
    else
      ddd_FreeRecordOfType(&out, -1);
  }
  return rc == kDddOk ? 1 : 0;
}

// Works in two lookups, from value to option and from option to linked record. The caller frees
// the result with ddd_FreeRecord; kind stays 0 unless both succeed.
DddRecord* ddd_GetValueLinkedRecord(DddContext* context, WORD functionId, const void* value, int* kind,
                                    std::uint16_t* error) {
  if (kind) *kind = 0;
  if (!context) return nullptr;
  if (functionId == 1 || functionId == 259) {
    SetError(error, kDddErrFailure);
    return nullptr;
  }
  int k = 0;
  void* out = nullptr;
  WORD rc = ddd_GetItemForValue(1, &context->primary, &context->shared, functionId, value, &k, &out);
  if (rc != kDddOk || !out) {
    SetError(error, ddd_MapReaderError(rc != kDddOk ? rc : WORD{kDddFailed}));
    return nullptr;
  }
  auto* option = static_cast<DddRecord*>(out);
  // The same lookup gives setting records to ddd_GetIdRecord, so the type is checked before the
  // link is followed.
  if (!IsOptionKind(option->type)) {
    ddd_FreeRecord(option);
    SetError(error, kDddErrFailure);
    return nullptr;
  }
  int type = 0;
  DddRecord* linked = nullptr;
  rc = ddd_GetLinkedRecord(1, &context->primary, &context->shared, option, &type, &linked);
  // The option has served its purpose once the link is read, so it is freed before the result is
  // judged.
  ddd_FreeRecord(option);
  if (rc != kDddOk || !linked) {
    SetError(error, ddd_MapReaderError(rc != kDddOk ? rc : WORD{kDddFailed}));
    return nullptr;
  }
  if (kind) *kind = type;
  SetError(error, kDddErrNone);
  return linked;
}

int ddd_GetValuePaperSize(DddContext* context, WORD functionId, const void* value, WORD* width, WORD* length,
                          WORD* secondX, WORD* secondY, std::uint16_t* error) {
  if (width) *width = 0;
  if (length) *length = 0;
  if (secondX) *secondX = 0;
  if (secondY) *secondY = 0;
  int kind = 0;
  // The detailed error is dropped on purpose of the call: whatever goes wrong, the caller sees
  // kDddErrFailure.
  DddRecord* r = ddd_GetValueLinkedRecord(context, functionId, value, &kind, nullptr);
  if (!r || r->type != tarnmodel::kKindPaper) {
    if (r) ddd_FreeRecord(r);
    SetError(error, kDddErrFailure);
    return 0;
  }
  auto* p = static_cast<DddPaperRecord*>(r);
  if (width) *width = p->size.x;
  if (length) *length = p->size.y;
  if (secondX) *secondX = p->sizeSecond.x;
  if (secondY) *secondY = p->sizeSecond.y;
  ddd_FreeRecord(r);
  SetError(error, kDddErrNone);
  return 1;
}

// Compares two sizes with a tolerance of 10 units per side, ignoring rotation. For 2100 x 2970
// against 2970 x 2105 the orientations differ, so the sides are compared crosswise, 2970 with 2970
// and 2100 with 2105, and they match.
int ddd_PaperSizesMatch(std::int32_t w1, std::int32_t l1, std::int32_t w2, std::int32_t l2) {
  // The 64-bit parameters keep the subtraction from overflowing for extreme 32-bit sizes.
  auto near = [](std::int64_t a, std::int64_t b) { return (a > b ? a - b : b - a) <= 10; };
  // A square is neither wide nor tall, so it takes the crosswise comparison below.
  bool sameOrientation = (w1 > l1 && w2 > l2) || (w1 < l1 && w2 < l2);
  if (sameOrientation) return near(w1, w2) && near(l1, l2) ? 1 : 0;
  return near(l1, w2) && near(w1, l2) ? 1 : 0;
}

// Walks the setting's options in list order and returns the first whose paper matches: by id in
// mode 1, by size in mode 2, by exact name in mode 3.
int ddd_FindPaperOption(DddContext* context, WORD functionId, int mode, const DddPaperMatch* query,
                        DddPaperMatch* result, std::uint16_t* error) {
  // The result is cleared before the query is read, so the two must not be the same object.
  if (result) *result = DddPaperMatch{};
  if (!context || !query || !result) {
    SetError(error, kDddErrFailure);
    return 0;
  }
  if (mode == 3 && !query->name) {
    SetError(error, kDddErrFailure);
    return 0;
  }
  DWORD count = 0;
  DddRecord* setting = nullptr;
  if (!ddd_GetIdRecord(context, functionId, nullptr, &count, nullptr, &setting, error)) return 0;
  ddd_FreeRecord(setting);
  // The mode is checked after the setting, so an unknown mode gives "not found" only when the
  // setting itself exists.
  if (mode < 1 || mode > 3) {
    SetError(error, kDddErrNotFound);
    return 0;
  }
  // Option numbers are passed as WORD. The wider counter and the 0xFFFF limit keep a long list
  // from wrapping back to 0.
  for (DWORD n = 1; n <= count && n <= 0xFFFF; ++n) {
    DddOptionInfo* info = nullptr;
    if (!ddd_GetOptionInfo(context, functionId, static_cast<WORD>(n), &info, error)) return 0;
    int kind = 0;
    DddRecord* linked = ddd_GetValueLinkedRecord(context, functionId, info->value, &kind, error);
    ddd_FreeOptionInfo(&info);
    // An option that cannot be followed ends the search with its error, while one linked to
    // something other than paper is merely skipped.
    if (!linked) return 0;
    if (linked->type != tarnmodel::kKindPaper) {
      ddd_FreeRecord(linked);
      continue;
    }
    auto* p = static_cast<DddPaperRecord*>(linked);
    bool match = false;
    if (mode == 1) {
      match = p->id == query->id;
    } else if (mode == 2) {
      match = ddd_PaperSizesMatch(p->size.x, p->size.y, query->width, query->length) != 0;
    } else {
      const WCHAR* a = p->name.s ? p->name.s : u"";
      const WCHAR* b = query->name;
      while (*a && *a == *b) ++a, ++b;
      // Equal only if both strings ended together: "A4" against "A4R" stops at the end of the
      // first and compares 0 with 'R'.
      match = *a == *b;
    }
    if (match) {
      // The copy is made before the result is filled, so a memory failure leaves the result empty.
      // The caller frees it with ddd_FreeHolderBuffer.
      WCHAR* name = utl_DupWide(p->name.s ? p->name.s : u"");
      if (!name) {
        ddd_FreeRecord(linked);
        SetError(error, kDddErrNoMemory);
        return 0;
      }
      result->id = p->id;
      result->width = p->size.x;
      result->length = p->size.y;
      result->name = name;
      ddd_FreeRecord(linked);
      SetError(error, kDddErrNone);
      return 1;
    }
    ddd_FreeRecord(linked);
  }
  SetError(error, kDddErrNotFound);
  return 0;
}

// Frees only the name, not the structure, and clears it so that a repeated call does nothing.
void ddd_FreeHolderBuffer(DddPaperMatch* match) {
  if (!match) return;
  std::free(match->name);
  match->name = nullptr;
}

// --- model values -------------------------------------------------------------------------

WCHAR* ddd_GetModelName(DddContext* context, std::uint16_t* error) {
  if (!context) {
    SetError(error, kDddErrFailure);
    return nullptr;
  }
  DddHeaderRecord* header = nullptr;
  WORD rc = ddd_ReadHeader(&context->primary, &header);
  if (rc != kDddOk || !header) {
    SetError(error, ddd_MapReaderError(rc != kDddOk ? rc : WORD{kDddFailed}));
    return nullptr;
  }
  // A header without a model name gives an empty string, not an error. The caller frees the copy
  // with std::free.
  WCHAR* copy = utl_DupWide(header->modelName ? header->modelName : u"");
  DddRecord* r = header;
  ddd_FreeRecordOfType(&r, -1);
  SetError(error, copy ? kDddErrNone : kDddErrNoMemory);
  return copy;
}

// Reduces the byte to three answers: unreadable or 0 gives 0xFFFF, 2 gives 2, and other values
// give 1, so 3 becomes 1.
WORD ddd_GetSection5Class(DddContext* context) {
  if (!context) return 0xFFFF;
  BYTE b = 0;
  if (ddd_ReadSectionItem(&context->primary, 5, 1, 0, &b) != kDddOk || b == 0) return 0xFFFF;
  return b == 2 ? 2 : 1;
}

// The int result leaves room for -1 as failure beside the byte values 0 to 255.
int ddd_GetSection7Byte(DddContext* context) {
  if (!context) return -1;
  BYTE b = 0;
  if (ddd_ReadSectionItem(&context->primary, 7, 1, 0, &b) != kDddOk) return -1;
  return b;
}

WORD ddd_GetMaxCopies(DddContext* context) {
  if (!context) return 0;
  return static_cast<WORD>(ddd_GetSectionValue(&context->primary, 4, 2, 0));
}
