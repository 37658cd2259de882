/*
 * Keeps a user's named stamp definitions as binary registry values and serves built-in ones from a
 * table of resource IDs. Calls that need the store open it through the Store class, whose
 * constructor runs stm_OpenStore: it opens the user's key, else copies a machine-wide template,
 * else writes the built-ins. Lookups then walk the values with FindStamp, which matches the name
 * inside the definition, not the value name. Nothing is cached between calls. When the store can't
 * be opened, reading and listing can still answer from the table.
 */
#include "tarnstore/stamps.h"

#include <cstring>
#include <iterator>

#include "tarncore/core_base.h"
#include "tarncore/utils.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/resource.h"
#include "tarnstore/pd_user.h"

namespace tarnstore {

namespace {

// Rows of the built-in table (string IDs and stored numbers).
constexpr StampRow kRows[] = {
    {1791, 1792, 0x33FF, 1, 1, 0, 0x0202, 0, {5149, 0, 5158, 5159, 700, 0, 0, 0, 1790, 0, 0, 2, 0, 1793}, 1000},
    {1794, 1795, 0x33FF, 1, 1, 2, 0x0202, 0, {5150, 0, 5160, 5161, 0, 0, 0, 0, 1790, 0, 0, 2, 0, 1796}, 1000},
    {1797, 1798, 0x33FF, 1, 0, 1, 0x0301, 0, {5151, 0, 5162, 5163, 700, 0, 0, 0, 1790, 0, 0, 2, 0, 1799}, 1000},
    {1800, 1801, 0x33FF, 1, 0, 1, 0x0301, 0, {5152, 0, 5164, 5165, 700, 0, 0, 0, 1790, 0, 0, 2, 0, 1802}, 1000},
    {1803, 1804, 0x33FF, 1, 0, 1, 0x0301, 0, {5153, 0, 5166, 5167, 700, 0, 0, 0, 1790, 0, 0, 2, 0, 1805}, 1000},
    {1806, 1807, 0x33FF, 1, 1, 0, 0x0202, 0, {5154, 0, 5168, 5169, 0, 0, 0, 0, 1790, 0, 0, 2, 0, 1808}, 1000},
    {1809, 1810, 0x33FF, 1, 1, 0, 0x0202, 0, {5155, 0, 5170, 5171, 0, 0, 0, 0, 1790, 0, 0, 2, 0, 1811}, 1000},
};
constexpr StampFontRow kDefaultFont = {5156, 0, 5172, 5173, 400, 0, 0, 0, 1790, 0, 0, 2, 0, 1812};

// The seven rows make kBuiltinStampCount 6, because row 0 is not counted as a built-in. Searches
// by name start at row 1; row 0 serves as the default, for instance when stm_ReadStamp gets no
// name.
static_assert(std::size(kRows) == kBuiltinStampCount + 1);

constexpr const WCHAR* kStampVersionText = u"0.01";
// The version text is stored as its four characters, without a terminator.
constexpr DWORD kStampVersionBytes = 8;
constexpr int kNumberChars = 11;
constexpr int kValueNameChars = 66;
// Appended to the model's registry path with no separator between, so that path has to end in a
// backslash.
constexpr const WCHAR* kTemplateSubkeys[] = {u"Stamps", u"Stamps\\Others"};
constexpr int kModelRegistryPathSelector = 0;  // model section 30

// A resource string into `out` (capacity with the NUL); "Undefined" when it is missing.
void LoadText(UINT id, WCHAR* out, int capacity) {
  HMODULE resources = utl_GetResourceModule();
  if (!resources || LoadStringW(resources, id, out, capacity) <= 0) lstrcpynW(out, kUndefinedText, capacity);
}

// A resource string read as a decimal number: optional sign, leading digits.
LONG LoadNumber(UINT id) {
  WCHAR text[kNumberChars + 1] = {};
  HMODULE resources = utl_GetResourceModule();
  if (!resources || LoadStringW(resources, id, text, kNumberChars + 1) <= 0) return 0;
  const WCHAR* p = text;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  // The bound ends the loop before a LONG can overflow: "-1234567890" stops after nine digits and
  // gives -123456789. Anything after the digits is ignored, and a text without digits gives 0.
  LONG value = 0;
  while (*p >= u'0' && *p <= u'9' && value < 100000000) value = value * 10 + (*p++ - u'0');
  return negative ? -value : value;
}

// Names compare within the 33 characters of the name field, which a
// malformed value may fill without a terminator.
bool SameName(const WCHAR* a, const WCHAR* b, bool ignoreCase) {
  return utl_SameTextBounded(a, b, kStampNameChars, ignoreCase);
}

// The name of a stamp as a value name: at most 32 characters.
void ValueName(const WCHAR* name, WCHAR out[kStampNameChars]) {
  // A name without a NUL is read no further than 32 characters, which leaves the 33rd for the
  // terminator.
  const std::size_t n = utl_WideLengthBounded(name, kStampNameChars - 1);
  std::memcpy(out, name, n * sizeof(WCHAR));
  out[n] = 0;
}

// Ends a stored text inside its field: what is read back is outside input,
// and a field without its NUL would take the bytes after it along.
template <std::size_t N>
void Terminate(WCHAR (&field)[N]) {
  field[N - 1] = 0;
}

void TerminateTexts(StampDefinition* d) {
  Terminate(d->record.name);
  Terminate(d->record.text);
  Terminate(d->record.font.lfFaceName);
  Terminate(d->bitmapPath);
}

// Walks the stamps of an open store in registry order. `visit` gets the
// value name and the definition and answers true to stop. 1 done, 9 when
// the enumeration failed.
template <typename Visit>
int ForEachStamp(HKEY key, Visit visit) {
  // The index moves on for skipped values too, so a foreign value can't stall the walk. Adding or
  // deleting values inside `visit` could shift the indexes; stm_DeleteStamp deletes only after its
  // walk has ended.
  for (DWORD i = 0;; ++i) {
    WCHAR name[kValueNameChars] = {};
    StampDefinition definition;
    std::memset(&definition, 0, sizeof definition);
    DWORD chars = kValueNameChars, type = 0, size = kStampDefinitionSize;
    const LSTATUS rc =
        RegEnumValueW(key, i, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(&definition), &size);
    if (rc == ERROR_NO_MORE_ITEMS) return kStmDone;
    if (rc == ERROR_MORE_DATA) continue;  // a longer name or value: not a stamp
    if (rc != ERROR_SUCCESS) return kStmEnumFailed;
    if (type != REG_BINARY || size != kStampDefinitionSize) continue;
    TerminateTexts(&definition);
    if (visit(name, definition)) return kStmDone;
  }
}

// Filled by FindStamp. `valueName` and `definition` may be used only when `found` is true, while
// `count` covers the stamps walked, matching or not.
struct Found {
  bool found = false;
  WCHAR valueName[kValueNameChars] = {};
  StampDefinition definition;
  int count = 0;
};

// Counts the stamps and finds the first whose name matches.
int FindStamp(HKEY key, const WCHAR* name, bool ignoreCase, Found* found) {
  return ForEachStamp(key, [&](const WCHAR* valueName, const StampDefinition& d) {
    ++found->count;
    if (!found->found && name && SameName(name, d.record.name, ignoreCase)) {
      found->found = true;
      lstrcpynW(found->valueName, valueName, kValueNameChars);
      found->definition = d;
    }
    return false;
  });
}

// Holds the opened key for the length of one call and closes it on every return path. Check
// status() before using key(). Opening may create the store, so even a call that only reads can
// write to the registry. Copying is barred because two owners would close the same key.
class Store {
 public:
  Store(HANDLE printer, DddContext* ctx) { status_ = stm_OpenStore(&key_, printer, ctx); }
  ~Store() {
    if (key_) RegCloseKey(key_);
  }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
  int status() const { return status_; }
  HKEY key() const { return key_; }

 private:
  HKEY key_ = nullptr;
  int status_;
};

int BuiltinRowOf(const WCHAR* name, bool ignoreCase) {
  if (!name) return 0;
  for (int row = 1; row <= kBuiltinStampCount; ++row) {
    WCHAR builtin[kStampNameChars] = {};
    LoadText(kRows[row].nameId, builtin, kStampNameChars);
    if (SameName(name, builtin, ignoreCase)) return row;
  }
  return 0;
}

// Compares field by field, so bytes after the NUL of a face name don't matter. lfQuality takes no
// part: fonts that differ only there count as equal.
bool SameFont(const LOGFONTW& a, const LOGFONTW& b) {
  return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement &&
         a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight && a.lfItalic == b.lfItalic &&
         a.lfUnderline == b.lfUnderline && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet &&
         a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision &&
         a.lfPitchAndFamily == b.lfPitchAndFamily && SameName(a.lfFaceName, b.lfFaceName, false);
}

}  // namespace

const StampRow& BuiltinStampRow(int row) { return kRows[row >= 0 && row <= kBuiltinStampCount ? row : 0]; }

}  // namespace tarnstore

using namespace tarnstore;

// Height, escapement, orientation, character set and face name are resource strings, so they can
// vary with the resources loaded; the rest comes from the row as it is. A missing number becomes 0
// and a missing face name "Undefined".
int stm_LoadFontSpec(LOGFONTW* out, const StampFontRow& row) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  out->lfHeight = LoadNumber(row.heightId);
  out->lfWidth = row.width;
  out->lfEscapement = LoadNumber(row.escapementId);
  out->lfOrientation = LoadNumber(row.orientationId);
  out->lfWeight = row.weight;
  out->lfItalic = row.italic;
  out->lfUnderline = row.underline;
  out->lfStrikeOut = row.strikeOut;
  out->lfCharSet = static_cast<BYTE>(LoadNumber(row.charSetId));
  out->lfOutPrecision = row.outPrecision;
  out->lfClipPrecision = row.clipPrecision;
  out->lfQuality = row.quality;
  out->lfPitchAndFamily = row.pitchAndFamily;
  LoadText(row.faceId, out->lfFaceName, static_cast<int>(std::size(out->lfFaceName)));
  return 1;
}

int stm_LoadDefaultFontSpec(LOGFONTW* out) { return stm_LoadFontSpec(out, kDefaultFont); }

// Accepts row 0 as well as the built-ins; any other row leaves `out` untouched. The bitmap path
// stays empty from the memset, which makes the result a text stamp to stm_CheckStampName.
int stm_LoadBuiltinStamp(StampDefinition* out, int row) {
  if (!out || row < 0 || row > kBuiltinStampCount) return 0;
  const StampRow& r = kRows[row];
  std::memset(out, 0, sizeof *out);
  LoadText(r.nameId, out->record.name, kStampNameChars);
  LoadText(r.textId, out->record.text, kStampTextChars);
  out->record.setting012D = r.setting012D;
  out->record.setting012C = r.setting012C;
  out->record.bit0507 = r.bit0507;
  out->record.setting012E = r.setting012E;
  out->record.setting012F = r.setting012F;
  out->record.bit0508 = r.bit0508;
  stm_LoadFontSpec(&out->record.font, r.font);
  out->setting0740 = r.setting0740;
  return 1;
}

bool stm_IsBuiltinName(LPCWSTR name) { return BuiltinRowOf(name, false) != 0; }

// On success the caller owns the path and frees it with GlobalFree, as stm_OpenStore does.
// Selector 0 stands for the stamps key, 1 for its Others subkey.
int stm_GetTemplateKeyPath(int selector, DddContext* ctx, WCHAR** path) {
  if (!path) return kStmNotFound;
  *path = nullptr;
  if (!ctx || selector < 0 || selector >= static_cast<int>(std::size(kTemplateSubkeys))) return kStmNotFound;
  WCHAR* base = nullptr;
  if (ddd_GetRegistryPath(&ctx->primary, kModelRegistryPathSelector, &base) != kDddOk || !base) return kStmNotFound;
  const std::size_t chars = utl_WideLengthBounded(base, kKeyPathCapacity) + lstrlenW(kTemplateSubkeys[selector]) + 1;
  auto* text = static_cast<WCHAR*>(GlobalAlloc(GPTR, chars * sizeof(WCHAR)));
  if (text) StringCchPrintfW(text, chars, u"%s%s", base, kTemplateSubkeys[selector]);
  ddd_FreeBuffer(base);
  if (!text) return kStmNotFound;
  *path = text;
  return kStmDone;
}

int stm_CreateStore(HKEY* key, HANDLE printer, DddContext* ctx) {
  if (!key) return kStmNotFound;
  *key = nullptr;
  WCHAR stamps[kKeyPathCapacity], others[kKeyPathCapacity];
  if (!pd_GetStampKeyPath(printer, ctx, stamps, kKeyPathCapacity, 0) ||
      !pd_GetStampKeyPath(printer, ctx, others, kKeyPathCapacity, 1))
    return kStmNotFound;
  HKEY store = nullptr, version = nullptr;
  // The steps form one chain: the first failure skips the remaining ones, the loop over the
  // built-in rows included, and leads to the cleanup below.
  bool ok = RegCreateKeyExW(HKEY_CURRENT_USER, stamps, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &store, nullptr) ==
                ERROR_SUCCESS &&
            RegCreateKeyExW(HKEY_CURRENT_USER, others, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &version, nullptr) ==
                ERROR_SUCCESS &&
            RegSetValueExW(version, kStampVersionValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(kStampVersionText),
                           kStampVersionBytes) == ERROR_SUCCESS;
  for (int row = 1; ok && row <= kBuiltinStampCount; ++row) {
    StampDefinition d;
    stm_LoadBuiltinStamp(&d, row);
    WCHAR name[kStampNameChars];
    ValueName(d.record.name, name);
    ok = RegSetValueExW(store, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(&d), kStampDefinitionSize) ==
         ERROR_SUCCESS;
  }
  if (version) RegCloseKey(version);
  if (!ok) {
    if (store) RegCloseKey(store);
    // A half-filled key must not stay, because the next stm_OpenStore would open it and take it
    // for a complete store.
    RegDeleteTreeW(HKEY_CURRENT_USER, stamps);
    return kStmWriteFailed;
  }
  *key = store;
  return kStmDone;
}

// An existing store is opened as it is, with neither template nor built-ins merged in, so a
// deleted stamp doesn't come back. Only when that open fails is the template in HKEY_LOCAL_MACHINE
// tried, and only without a template does stm_CreateStore run. On success the caller must close
// the key.
int stm_OpenStore(HKEY* key, HANDLE printer, DddContext* ctx) {
  if (!key) return kStmNotFound;
  *key = nullptr;
  WCHAR path[kKeyPathCapacity];
  if (!pd_GetStampKeyPath(printer, ctx, path, kKeyPathCapacity, 0)) return kStmNotFound;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, key) == ERROR_SUCCESS) return kStmDone;
  WCHAR* templatePath = nullptr;
  if (stm_GetTemplateKeyPath(0, ctx, &templatePath) != kStmDone) return kStmNotFound;
  HKEY source = nullptr;
  const bool haveTemplate = RegOpenKeyExW(HKEY_LOCAL_MACHINE, templatePath, 0, KEY_READ, &source) == ERROR_SUCCESS;
  GlobalFree(templatePath);
  if (haveTemplate) {
    const bool created =
        RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key, nullptr) ==
        ERROR_SUCCESS;
    if (created) pd_CopyRegistryTree(*key, source);
    RegCloseKey(source);
    return created ? kStmDone : kStmNoStore;
  }
  const int rc = stm_CreateStore(key, printer, ctx);
  return rc == kStmDone || rc == kStmNotFound ? rc : kStmNoStore;
}

int stm_CountStamps(HANDLE printer, int* count, DddContext* ctx) {
  if (!count) return kStmNotFound;
  Store store(printer, ctx);
  if (store.status() != kStmDone) return store.status();
  Found f;
  const int rc = FindStamp(store.key(), nullptr, false, &f);
  if (rc != kStmDone) return rc;
  *count = f.count;
  return kStmDone;
}

// A null name gives row 0. With `builtinsOnly` an unknown name also gives row 0 and kStmDone,
// since BuiltinRowOf answers 0 for it. Otherwise the stored definition wins even for a built-in
// name, and the table helps only when the store can't be opened; a built-in name absent from an
// open store is kStmNotFound.
int stm_ReadStamp(HANDLE printer, LPCWSTR name, StampDefinition* out, bool builtinsOnly, DddContext* ctx) {
  if (!out) return kStmNotFound;
  if (!name) return stm_LoadBuiltinStamp(out, 0) ? kStmDone : kStmNotFound;
  const int builtin = BuiltinRowOf(name, false);
  if (builtinsOnly) return stm_LoadBuiltinStamp(out, builtin) ? kStmDone : kStmNotFound;
  Store store(printer, ctx);
  if (store.status() != kStmDone) {
    if (!builtin) return kStmNoStore;
    return stm_LoadBuiltinStamp(out, builtin) ? kStmDone : kStmNotFound;
  }
  Found f;
  const int rc = FindStamp(store.key(), name, false, &f);
  if (rc != kStmDone) return rc;
  if (!f.found) return kStmNotFound;
  *out = f.definition;
  return kStmDone;
}

namespace {

// Appends names to a double-NUL list while they fit; the needed size grows regardless.
class NameList {
 public:
  // Without a buffer the capacity is 0, so nothing is written and the list only measures.
  NameList(WCHAR* buffer, DWORD capacityBytes) : buffer_(buffer), capacity_(buffer ? capacityBytes : 0) {}
  void Add(const WCHAR* name) {
    const DWORD bytes = static_cast<DWORD>((utl_WideLengthBounded(name, kStampNameChars - 1) + 1) * sizeof(WCHAR));
    // Two bytes are kept back for the closing NUL. "AB" and "CDE" take 6 and 8 bytes, 16 with the
    // close; given 14, "AB" is written and "CDE" is not. The needed size grows for skipped names
    // too, so no later, shorter name can slip into the gap.
    if (needed_ + bytes + sizeof(WCHAR) <= capacity_) {
      std::memcpy(reinterpret_cast<BYTE*>(buffer_) + needed_, name, bytes - sizeof(WCHAR));
      reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(buffer_) + needed_)[bytes / sizeof(WCHAR) - 1] = 0;
    }
    needed_ += bytes;
    ++count_;
  }
  // Closes the list; false when it did not fit.
  bool Close() {
    needed_ += sizeof(WCHAR);
    // The closing NUL is written only when everything fits, so the buffer is a proper list only if
    // this returns true. An empty list takes 2 bytes.
    if (needed_ <= capacity_) reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(buffer_) + needed_)[-1] = 0;
    return needed_ <= capacity_;
  }
  DWORD needed() const { return needed_; }
  int count() const { return count_; }

 private:
  WCHAR* buffer_;
  DWORD capacity_;
  DWORD needed_ = 0;
  int count_ = 0;
};

}  // namespace

// `byteSize` is the capacity on entry and the needed size on return. Asking for the size alone,
// with neither buffer nor count, is kStmDone; asking for the count without a buffer sets it but
// returns kStmBufferTooSmall.
int stm_ListBuiltinNames(WCHAR* buffer, int* count, DWORD* byteSize) {
  if (!byteSize) return kStmNotFound;
  NameList list(buffer, *byteSize);
  for (int row = 1; row <= kBuiltinStampCount; ++row) {
    WCHAR name[kStampNameChars] = {};
    LoadText(kRows[row].nameId, name, kStampNameChars);
    list.Add(name);
  }
  const bool fits = list.Close();
  *byteSize = list.needed();
  if (!buffer && !count) return kStmDone;
  if (count) *count = list.count();
  return fits && buffer ? kStmDone : kStmBufferTooSmall;
}

int stm_ListStampNames(HANDLE printer, WCHAR* buffer, int* count, DWORD* byteSize, DddContext* ctx) {
  if (!byteSize) return kStmNotFound;
  Store store(printer, ctx);
  if (store.status() != kStmDone) return stm_ListBuiltinNames(buffer, count, byteSize);
  NameList list(buffer, *byteSize);
  const int rc = ForEachStamp(store.key(), [&](const WCHAR*, const StampDefinition& d) {
    list.Add(d.record.name);
    return list.count() >= kMaxStamps;
  });
  const bool fits = list.Close();
  *byteSize = list.needed();
  // Size and count are handed back before the result is checked, so they are set even when the
  // walk failed or the buffer was too small. After a failed walk they cover only the names seen so
  // far.
  if (count) *count = list.count();
  if (rc != kStmDone) return rc;
  return fits ? kStmDone : kStmBufferTooSmall;
}

int stm_UserStampExists(HANDLE printer, LPCWSTR name, DddContext* ctx) {
  if (!name) return kStmNotFound;
  if (stm_IsBuiltinName(name)) return kStmBuiltinName;
  Store store(printer, ctx);
  if (store.status() != kStmDone) return kStmNoStore;
  Found f;
  const int rc = FindStamp(store.key(), name, false, &f);
  if (rc != kStmDone) return rc;
  return f.found ? kStmDone : kStmNotFound;
}

int stm_DeleteStamp(HANDLE printer, LPCWSTR name, DddContext* ctx) {
  if (!name) return kStmNotFound;
  if (stm_IsBuiltinName(name)) return kStmBuiltinName;
  Store store(printer, ctx);
  if (store.status() != kStmDone) return kStmNoStore;
  Found f;
  if (FindStamp(store.key(), name, false, &f) != kStmDone) return kStmDeleteFailed;
  if (!f.found) return kStmNotFound;
  return RegDeleteValueW(store.key(), f.valueName) == ERROR_SUCCESS ? kStmDone : kStmDeleteFailed;
}

// Tells whether a new stamp of this kind may take the name. Case is ignored, as it is in registry
// value names: "Draft" and "DRAFT" would land in the same value. For a stored stamp, a clash
// within the same kind has its own code and one with the other kind is kStmNameInUse. A free name
// still fails when the store is full.
int stm_CheckStampName(HANDLE printer, LPCWSTR name, DddContext* ctx, int kind) {
  if (!name) return kStmDone;
  if (BuiltinRowOf(name, true)) return kind == kStampCheckText ? kStmBuiltinTextName : kStmNameInUse;
  Store store(printer, ctx);
  if (store.status() != kStmDone) return kStmNoStore;
  Found f;
  const int rc = FindStamp(store.key(), name, true, &f);
  if (rc != kStmDone) return rc;
  if (!f.found) return f.count < kMaxStamps ? kStmDone : kStmStoreFull;
  // A picture stamp is one with a picture file (a text stamp stored with an
  // empty text is still a text stamp).
  const bool bitmap = f.definition.bitmapPath[0] != 0;
  if (kind == kStampCheckText) return bitmap ? kStmNameInUse : kStmTextStampNameInUse;
  if (kind == kStampCheckBitmap) return bitmap ? kStmBitmapNameInUse : kStmNameInUse;
  return kStmNameInUse;
}

int stm_SaveStamp(HANDLE printer, const StampDefinition* definition, DddContext* ctx) {
  if (!definition) return kStmNotFound;
  Store store(printer, ctx);
  if (store.status() != kStmDone) return store.status();
  Found f;
  const int rc = FindStamp(store.key(), definition->record.name, false, &f);
  if (rc != kStmDone) return rc;
  // Only a new name is held to the limit, so a stamp in a full store can still be replaced.
  if (!f.found && f.count >= kMaxStamps) return kStmStoreFull;
  WCHAR name[kStampNameChars];
  ValueName(definition->record.name, name);
  // A stamp already stored is written back under the value name it was found by; a fresh value
  // name could leave two values holding the same stamp name.
  return RegSetValueExW(store.key(), f.found ? f.valueName : name, 0, REG_BINARY,
                        reinterpret_cast<const BYTE*>(definition), kStampDefinitionSize) == ERROR_SUCCESS
             ? kStmDone
             : kStmWriteFailed;
}

// kStmDone means equal, kStmDiffers unequal, and kStmNotStored that no stamp has this name. Text,
// settings and font of the two records are compared; the bitmap path and setting0740 are not.
int stm_CompareWithStored(HANDLE printer, const StampDefinition* definition, DddContext* ctx) {
  if (!definition) return kStmNotFound;
  Store store(printer, ctx);
  if (store.status() != kStmDone) return kStmNoStore;
  Found f;
  const int rc = FindStamp(store.key(), definition->record.name, false, &f);
  if (rc != kStmDone) return rc;
  if (!f.found) return kStmNotStored;
  const StampRecord& a = definition->record;
  const StampRecord& b = f.definition.record;
  const bool equal = utl_SameTextBounded(a.text, b.text, kStampTextChars) && a.setting012D == b.setting012D &&
                     a.setting012C == b.setting012C && a.bit0507 == b.bit0507 && a.setting012E == b.setting012E &&
                     a.setting012F == b.setting012F && a.bit0508 == b.bit0508 && SameFont(a.font, b.font);
  return equal ? kStmDone : kStmDiffers;
}
