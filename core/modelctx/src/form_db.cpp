// The form database: rules of section [DME,n] of the model configuration
// file for translating and merging six public fields of an application's
// DEVMODE.

#include <cstdlib>
#include <new>
#include <string>

#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/cfg_overrides.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/form_db.h"
#include "tarnplat/windows.h"

namespace {

// Loads translation and merge rules from one configuration section into six tables and applies
// them to DEVMODE fields. Each table starts with built-in defaults, which lines such as
// bin.TRAY1=8 then override; without the section the defaults stand. The map functions turn an
// input code into an output code, while the fields functions set or clear bits of dmFields. Tables
// are found by position, so the table list, the database's array and the position constants must
// keep one order. The database owns its maps until cfg_FreeFormDb.
struct NamedCode {
  const char16_t* name;
  std::int32_t code;
};

// These codes are bit masks, which cfg_ApplyFormDbFields clears or sets in dmFields.
constexpr NamedCode kFieldsEntries[] = {
    {u"ORIENTATION", 0x1},       {u"PAPERSIZE", 0x2},       {u"PAPERLENGTH", 0x4},    {u"PAPERWIDTH", 0x8},
    {u"SCALE", 0x10},            {u"COPIES", 0x100},        {u"DEFAULTSOURCE", 0x200}, {u"PRINTQUALITY", 0x400},
    {u"COLOR", 0x800},           {u"DUPLEX", 0x1000},       {u"YRESOLUTION", 0x2000}, {u"TTOPTION", 0x4000},
    {u"COLLATE", 0x8000},        {u"FORMNAME", 0x10000},    {u"ICMMETHOD", 0x800000}, {u"ICMINTENT", 0x1000000},
    {u"MEDIATYPE", 0x2000000},   {u"DITHERTYPE", 0x4000000},
};
constexpr NamedCode kCollateEntries[] = {{u"COLLATE_TRUE", 1}, {u"COLLATE_FALSE", 0}};
constexpr NamedCode kBinEntries[] = {
    {u"AUTO", 7},           {u"TRAY1", 1},          {u"TRAY2", 3},           {u"TRAY3", 2},
    {u"TRAY4", 257},        {u"PRINTER", 259},      {u"MANUAL", 4},          {u"MANUAL_CONFIRM", 260},
    {u"LARGECAPACITY", 11}, {u"LARGECAPACITY2", 268}, {u"TRAY3_LARGE", 261}, {u"TRAY4_LARGE", 262},
    {u"INTERPORSER", 264},  {u"TRAY2-1", 265},      {u"TRAY2-2", 266},       {u"TRAY2-3", 267},
    {u"TRAY1_LCASSETTE", 269}, {u"TRAY2_LCASSETTE", 270}, {u"TRAY1_LARGE", 272}, {u"TRAY2_LARGE", 271},
};
constexpr NamedCode kMediaEntries[] = {
    {u"PAPER_NORMAL", 0},   {u"PAPER_THICK", 1},    {u"PAPER_SUPERTHICK", 2}, {u"PAPER_OHP", 3},
    {u"PAPER_DEFINE1", 13}, {u"PAPER_DEFINE2", 14}, {u"PAPER_DEFINE3", 15},   {u"PAPER_DEFINE4", 16},
    {u"PAPER_DEFINE5", 17},
};

// The output comes first: {1, 14} turns input 14 into 1. Several inputs may share one output.
struct Pair {
  std::int32_t output, input;
};
constexpr Pair kWindowsBin[] = {
    {7, 7},     {1, 14},    {1, 8},     {1, 9},     {3, 3},     {2, 2},     {257, 257}, {259, 259}, {4, 4},
    {4, 5},     {4, 6},     {4, 11},    {4, 10},    {260, 260}, {11, 11},   {268, 268}, {261, 261}, {262, 262},
    {264, 264}, {265, 265}, {266, 266}, {267, 267}, {269, 269}, {270, 270}, {272, 272}, {271, 271},
};
// Input 2 appears twice. cfg_FormDbMapValue prefers entries whose sides differ, so {3, 2} beats
// {2, 2} and input 2 gives 3.
constexpr Pair kWindowsMedia[] = {{0, 1}, {1, 3}, {2, 2}, {3, 2}, {13, 13}, {14, 14}, {15, 15}, {16, 16}, {17, 17}};

// Tells ReadTable which settings a table accepts; a line for a setting without its bit is ignored.
enum Attr : unsigned { kMerge = 1, kMode = 2, kDefault = 4, kWindows = 8 };

// One row describes a table's defaults and the names it accepts. A setting the row's attrs leave
// out has -1 as its default.
struct TableSpec {
  std::uint16_t functionId;
  const char16_t* name;
  std::int16_t merge, def, mode, windows;
  unsigned attrs;
  const NamedCode* entries;
  int entryCount;
  const Pair* windowsMap;
  int windowsCount;
};

#define N(a) static_cast<int>(sizeof(a) / sizeof(a[0]))
// Resolution and color list no entries, so they have no map and carry settings only.
const TableSpec kTables[kFormDbTableCount] = {
    {6, u"fields", -1, -1, -1, -1, 0, kFieldsEntries, N(kFieldsEntries), nullptr, 0},
    {18, u"collate", 1, 0, -1, -1, kMerge | kDefault, kCollateEntries, N(kCollateEntries), nullptr, 0},
    {14, u"resolution", 1, 0, 0, -1, kMerge | kMode | kDefault, nullptr, 0, nullptr, 0},
    {13, u"bin", 1, 0, -1, 0, kMerge | kDefault | kWindows, kBinEntries, N(kBinEntries), kWindowsBin, N(kWindowsBin)},
    {24, u"media", 0, 0, -1, 0, kMerge | kDefault | kWindows, kMediaEntries, N(kMediaEntries), kWindowsMedia,
     N(kWindowsMedia)},
    {15, u"color", -1, -1, 0, -1, kMode, nullptr, 0, nullptr, 0},
};
#undef N

// The closing "=" belongs to the key. Since lines are matched by how they begin, it keeps
// "bin.TRAY1=" from also finding "bin.TRAY1_LARGE=5".
std::u16string DottedKey(const char16_t* a, const char16_t* b) { return std::u16string(a) + u"." + b + u"="; }

// The number (whole: decimal or "0x" and hexadecimal digits) of the last
// line of the section that begins with the key.
bool LastNumber(const WCHAR* section, const std::u16string& key, std::int32_t* out) {
  if (!section) return false;
  WCHAR* value = nullptr;
  int line = ini_FindNthKey(1, 1, section, key.c_str(), &value);
  std::uint32_t v = 0;
  bool ok = line > 0 && utl_ParseNumber(value, &v);
  std::free(value);
  // Written only on success, so a missing or unreadable line leaves the caller's default alone.
  // Parsing is unsigned, and 0xFFFFFFFF arrives as -1.
  if (ok) *out = static_cast<std::int32_t>(v);
  return ok;
}

// Replaces the whole map. The new one is allocated before the old one is freed, so a failure
// leaves the table as it was.
bool SetMap(FormDbTable* t, const Pair* pairs, int count) {
  // At least one element is requested, because calloc may answer a size of zero with null, which
  // would look like a failure.
  auto* map = static_cast<FormDbMapEntry*>(std::calloc(count ? count : 1, sizeof(FormDbMapEntry)));
  if (!map) return false;
  for (int i = 0; i < count; ++i) map[i] = {pairs[i].output, pairs[i].input, pairs[i].output != pairs[i].input};
  std::free(t->map);
  t->map = map;
  t->mapCount = static_cast<std::uint16_t>(count);
  return true;
}

bool AppendEntry(FormDbTable* t, std::int32_t output, std::int32_t input) {
  // The result goes to a separate pointer because a failed realloc leaves the old block alive, and
  // the table must still own it.
  auto* map = static_cast<FormDbMapEntry*>(std::realloc(t->map, (t->mapCount + 1u) * sizeof(FormDbMapEntry)));
  if (!map) return false;
  t->map = map;
  t->map[t->mapCount++] = {output, input, static_cast<std::uint8_t>(output != input)};
  return true;
}

// Sets the table to its built-in state before the section is read. It returns false only when
// memory runs out.
bool InitTable(FormDbTable* t, const TableSpec& spec) {
  t->functionId = spec.functionId;
  t->found = 0;
  t->merge = spec.merge;
  t->defaultValue = spec.def;
  t->mode = spec.mode;
  t->windowsValue = spec.windows;
  t->map = nullptr;
  t->mapCount = 0;
  if (spec.entryCount == 0) return true;
  t->map = static_cast<FormDbMapEntry*>(std::calloc(spec.entryCount, sizeof(FormDbMapEntry)));
  if (!t->map) return false;
  t->mapCount = static_cast<std::uint16_t>(spec.entryCount);
  const bool fields = spec.functionId == 6;
  for (int i = 0; i < spec.entryCount; ++i) {
    // The fields table starts with "leave the bit alone" (input 0); the
    // others translate every known code to itself.
    t->map[i] = {spec.entries[i].code, fields ? 0 : spec.entries[i].code, 0};
  }
  return true;
}

// Applies the section's lines on top of the defaults. Missing or unreadable lines are skipped;
// false means that memory ran out.
bool ReadTable(FormDbTable* t, const TableSpec& spec, const WCHAR* section) {
  const struct {
    unsigned attr;
    const char16_t* key;
    std::int16_t* field;
  } attrs[] = {{kMerge, u"merge", &t->merge},
               {kMode, u"mode", &t->mode},
               {kDefault, u"default", &t->defaultValue},
               {kWindows, u"WindowsValue", &t->windowsValue}};
  for (const auto& a : attrs) {
    if (!(spec.attrs & a.attr)) continue;
    std::int32_t v = 0;
    // The setting is stored in 16 bits, so larger numbers lose their upper part.
    if (LastNumber(section, DottedKey(spec.name, a.key), &v)) {
      *a.field = static_cast<std::int16_t>(v);
      t->found = 1;
    }
  }
  // This must come after the settings, which decide it, and before the entries, which then edit
  // the Windows map instead of having their changes replaced by it.
  if (t->windowsValue == 1 && spec.windowsMap) {
    if (!SetMap(t, spec.windowsMap, spec.windowsCount)) return false;
  }
  // Bin and media may give one name several input codes, so each of their lines counts. In the
  // other tables the last line for a name wins.
  const bool many = spec.functionId == 13 || spec.functionId == 24;
  for (int i = 0; i < spec.entryCount; ++i) {
    const std::int32_t code = spec.entries[i].code;
    std::u16string key = DottedKey(spec.name, spec.entries[i].name);
    if (!many) {
      std::int32_t v = 0;
      if (!LastNumber(section, key, &v)) continue;
      for (std::uint16_t k = 0; k < t->mapCount; ++k) {
        // The output is the fixed side here, and the line supplies the input. For the fields table
        // that input is the action: "fields.DUPLEX=1" stores 1 beside 0x1000.
        if (t->map[k].output == code) {
          t->map[k].input = v;
          break;
        }
      }
      t->found = 1;
      continue;
    }
    for (int start = 1;;) {
      WCHAR* value = nullptr;
      int line = ini_FindNthKey(start, 0, section, key.c_str(), &value);
      if (line <= 0) break;
      // The search position moves on before the number is parsed, so an unreadable line can be
      // skipped without finding it again.
      start = line + 1;
      std::uint32_t whole = 0;
      bool ok = utl_ParseNumber(value, &whole);
      std::free(value);
      if (!ok) continue;
      const auto n = static_cast<std::int32_t>(whole);
      t->found = 1;
      bool updated = false;
      for (std::uint16_t k = 0; k < t->mapCount; ++k) {
        // A known input gets a new output: "bin.TRAY2=1" turns {1, 1} into {3, 1}. Names are
        // handled in table order, so if two claim the same input, the later name in the table
        // wins, wherever its line stands in the file.
        if (t->map[k].input == n) {
          t->map[k].output = code;
          t->map[k].differs = static_cast<std::uint8_t>(code != n);
          updated = true;
          break;
        }
      }
      // An input not yet in the map is added: with the default map, "bin.TRAY1=15" appends {1,
      // 15}.
      if (!updated && !AppendEntry(t, code, n)) return false;
    }
  }
  return true;
}

}  // namespace

// Null means no usable file or no memory. A database whose present flag is not set means that the
// file lacks the section, and its tables hold the defaults.
FormDb* cfg_LoadFormDb(LPCWSTR path, int n) {
  // No file (or one without sections) is no form database.
  std::u16string names;
  if (!utl_ReadProfileList(path, nullptr, &names) || names.empty()) return nullptr;
  auto* db = new (std::nothrow) FormDb;
  if (!db) return nullptr;
  for (int i = 0; i < kFormDbTableCount; ++i) {
    if (!InitTable(&db->tables[i], kTables[i])) {
      cfg_FreeFormDb(db);
      return nullptr;
    }
  }
  std::u16string name = u"DME,";
  for (char c : std::to_string(n)) name.push_back(static_cast<char16_t>(c));
  if (!utl_ListHasText(names.c_str(), name.c_str())) return db;
  // Set before the lines are read, so an empty section still counts as present.
  db->present = 1;
  std::u16string lines;
  if (!utl_ReadProfileList(path, name.c_str(), &lines) || lines.empty()) return db;
  const WCHAR* section = lines.c_str();
  bool ok = true;
  for (int i = 0; ok && i < kFormDbTableCount; ++i) ok = ReadTable(&db->tables[i], kTables[i], section);
  std::int32_t mode = 0;
  // Only the low byte is kept, so 257 is stored as 1.
  if (ok && LastNumber(section, u"formdb.mode=", &mode)) db->mode = static_cast<std::uint8_t>(mode & 0xFF);
  // A table that ran out of memory discards the whole database instead of leaving some tables only
  // partly overridden.
  if (!ok) {
    cfg_FreeFormDb(db);
    return nullptr;
  }
  return db;
}

// Accepts null, so ddd_CloseContext can pass a context that has no form database.
int cfg_FreeFormDb(FormDb* db) {
  if (!db) return 1;
  for (FormDbTable& t : db->tables) std::free(t.map);
  delete db;
  return 1;
}

int cfg_FormDbPresent(const FormDb* db) { return db ? db->present : 0; }

int cfg_IsFormDbMode1(const FormDb* db) { return db && db->mode == 1 ? 1 : 0; }

// Positions 1 to 4 are the tables that have a merge rule: collate, resolution, bin and media.
// Returns -1 without a database and -2 for another position.
int cfg_GetFormDbMerge(const FormDb* db, int position, std::int16_t* out) {
  if (!db) return -1;
  if (position < 1 || position > 4) return -2;
  if (out) *out = db->tables[position].merge;
  return 1;
}

// Only resolution and color have a mode.
int cfg_GetFormDbMode(const FormDb* db, int position, std::int16_t* out) {
  if (!db) return -1;
  if (position != kFormDbResolution && position != kFormDbColor) return -2;
  if (out) *out = db->tables[position].mode;
  return 1;
}

// Looks first for an entry that changes the input, then for one that keeps it, so a real
// translation beats an identity entry wherever it stands. In the Windows bin map, input 11 gives 4
// although {11, 11} is present.
int cfg_FormDbMapValue(const FormDbTable* table, std::int32_t input, std::int32_t* out) {
  if (!table || !out) return -1;
  for (std::uint16_t i = 0; i < table->mapCount; ++i) {
    if (table->map[i].differs == 1 && table->map[i].input == input) {
      *out = table->map[i].output;
      return 1;
    }
  }
  // The second pass also takes entries not marked as differing, such as the identity ones.
  for (std::uint16_t i = 0; i < table->mapCount; ++i) {
    if (table->map[i].input == input) {
      *out = table->map[i].output;
      return 1;
    }
  }
  *out = table->defaultValue != 0 ? table->defaultValue : input;
  return 1;
}

// Reads collate, bin and media in turn, translates each value and writes it back. A failure
// returns -5 at once, and fields already written stay translated.
int cfg_ApplyFormDbMaps(const FormDb* db, void* devmode) {
  if (!db || !devmode) return -1;
  for (int position : {kFormDbCollate, kFormDbBin, kFormDbMedia}) {
    const FormDbTable& t = db->tables[position];
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(t.functionId, devmode, nullptr, &type, &size, &holder) != tarndm::kDmaOk) return -5;
    std::int32_t mapped = 0;
    cfg_FormDbMapValue(&t, fid_ValueToInt(type, &holder), &mapped);
    tarncore::FidValueHolder out;
    // The result is packed again in the field's own type, so it can be written with the type and
    // size that were read.
    if (!fid_CopyValueToHolder(type, &out, &mapped)) return -5;
    if (fid_SetValue(t.functionId, devmode, nullptr, type, size, out.bytes) != tarndm::kDmaOk) return -5;
  }
  return 1;
}

// Input 1 clears a bit, input 2 sets it and other inputs leave it alone. With DUPLEX at 1 and
// SCALE at 2, 0x1003 loses 0x1000 and gains 0x10, giving 0x13.
int cfg_ApplyFormDbFields(const FormDb* db, DWORD dmFields, DWORD* out) {
  if (!db || !out) return -1;
  const FormDbTable& t = db->tables[kFormDbFields];
  DWORD fields = dmFields;
  for (std::uint16_t i = 0; i < t.mapCount; ++i) {
    const auto bit = static_cast<DWORD>(t.map[i].output);
    if (t.map[i].input == 1) fields &= ~bit;
    if (t.map[i].input == 2) fields |= bit;
  }
  *out = fields;
  return 1;
}

// Applies the fields table first and the merge rules after it, so for the bits both cover, the
// merge rule has the last word.
int cfg_MergeFormDbFields(const FormDb* db, DWORD dmFields, std::int32_t collateValue, DWORD* out) {
  DWORD fields = 0;
  int rc = cfg_ApplyFormDbFields(db, dmFields, &fields);
  if (rc != 1) return rc;
  switch (db->tables[kFormDbCollate].merge) {
    case 1:
      fields |= kDmCollate;
      break;
    case 0:
      fields &= ~kDmCollate;
      break;
    case 2: {
      std::int32_t mapped = 0;
      cfg_FormDbMapValue(&db->tables[kFormDbCollate], collateValue, &mapped);
      if (mapped == 0)
        fields |= kDmCollate;
      else
        fields &= ~kDmCollate;
      break;
    }
    // Other collate rules keep the bit as the fields table left it.
    default:
      break;
  }
  const struct {
    int position;
    DWORD bits;
  } rest[] = {{kFormDbResolution, kDmResolutionBits}, {kFormDbBin, kDmDefaultSource}, {kFormDbMedia, kDmMediaType}};
  for (const auto& r : rest) {
    // There is no "leave alone" here: any rule but 1 clears the bits. With the defaults,
    // resolution and bin are set and media is cleared.
    if (db->tables[r.position].merge == 1)
      fields |= r.bits;
    else
      fields &= ~r.bits;
  }
  *out = fields;
  return 1;
}

// The name handed out is a constant of the table list and must not be freed. An unknown ID returns
// 0 and leaves out unchanged.
int cfg_FormDbTableName(std::uint16_t functionId, const char16_t** out) {
  for (const TableSpec& t : kTables) {
    if (t.functionId == functionId) {
      if (out) *out = t.name;
      return 1;
    }
  }
  return 0;
}

// The result includes the closing "=", so "bin" and "TRAY1" give "bin.TRAY1=".
WCHAR* cfg_MakeDottedKey(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return nullptr;
  std::u16string key = DottedKey(a, b);
  return utl_DupWideChars(key.data(), key.size());
}

// The setting counts only in form database mode 1. A result of 0 may mean another mode, a failed
// read or a stored 0.
int cfg_GetCatalogSetting(DddContext* context, void* printerData) {
  if (!context || !cfg_IsFormDbMode1(context->formDb)) return 0;
  std::int64_t value = 0;
  return fid_GetNumber(5201, nullptr, printerData, &value) ? static_cast<int>(value) : 0;
}
