// The printer's device ID and its binary status block: the key-value
// fields, the STS field's Base64 block and what it says about the printer
// (status words, errors, supplies, trays, options, memory, printer buffer);
// and the installed-option and tray tables those fields and the PJL
// configuration reply share.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "lm_status.h"
#include "tarnplat/byte_order.h"

namespace tarnlm {

namespace {

// One record of the option list as it lies in the stored variable: a DWORD count comes first, then
// that many of these, copied to and from a vector as raw bytes.
struct OptEntry {
  WORD id;
  WORD second;
  DWORD value;
};
// Because whole arrays of entries are copied with memcpy, padding or a changed field width would
// shift every entry after the first.
static_assert(sizeof(OptEntry) == kOptEntrySize);

// Returns a copy of the list, so callers can edit it without touching the row until WriteOptions
// stores it back. A missing row or one without data reads as an empty list; otherwise the leading
// count must agree with the stored size. The callers hold the port lock across read and write, so
// that no other change is lost in between.
std::vector<OptEntry> ReadOptions(const StatusVariable* row) {
  std::vector<OptEntry> out;
  if (!row || !row->data) return out;
  DWORD count;
  std::memcpy(&count, row->data, sizeof(count));
  out.resize(count);
  if (count) std::memcpy(out.data(), row->data + sizeof(DWORD), count * sizeof(OptEntry));
  return out;
}

// Rebuilds the whole block, count first, and replaces the row's value with it. An empty list is
// stored as a count of 0 in four bytes, not as a missing value. The row is marked changed only
// once the store succeeded.
bool WriteOptions(StatusVariable* row, const std::vector<OptEntry>& entries) {
  std::vector<BYTE> block(sizeof(DWORD) + entries.size() * sizeof(OptEntry));
  const DWORD count = static_cast<DWORD>(entries.size());
  std::memcpy(block.data(), &count, sizeof(count));
  if (count) std::memcpy(block.data() + sizeof(DWORD), entries.data(), entries.size() * sizeof(OptEntry));
  if (!mon_StoreStatusVar(row, block.data(), static_cast<DWORD>(block.size()), false)) return false;
  row->changed = 1;
  return true;
}

}  // namespace

// Adds an option unless an entry with the same id and second is there already; that entry keeps
// its value even when the new one differs, and the result is false. Repeating the call with the
// same option therefore neither grows the list nor marks it changed.
bool mon_SetOptConfigEntry(PortContext* ctx, WORD id, WORD second, DWORD value) {
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrinterOptConfig, ctx);
  bool changed = false;
  if (row) {
    std::vector<OptEntry> entries = ReadOptions(row);
    const bool present = std::any_of(entries.begin(), entries.end(),
                                     [&](const OptEntry& e) { return e.id == id && e.second == second; });
    if (!present) {
      // The first entry stays first; a new one goes behind the first entry
      // of a greater or equal id whose successor's id is smaller.
      size_t at = entries.size();
      // Inserting id 3 into ids 5, 3, 1 stops at the pair 3 and 1 and gives 5, 3, 3, 1. Without
      // such a pair the entry goes to the end. Writing the bound as i + 1 keeps an empty list from
      // wrapping the unsigned size.
      for (size_t i = 0; i + 1 < entries.size(); ++i) {
        if (entries[i].id >= id && entries[i + 1].id < id) {
          at = i + 1;
          break;
        }
      }
      entries.insert(entries.begin() + static_cast<ptrdiff_t>(at), OptEntry{id, second, value});
      changed = WriteOptions(row, entries);
    }
  }
  mon_LeaveLock(ctx);
  return changed;
}

// Drops every entry that matches both id and second. The block is written back, and the row
// marked, only when the list became shorter, so removing an absent option costs no update.
bool mon_RemoveOptConfigEntry(PortContext* ctx, WORD id, WORD second) {
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrinterOptConfig, ctx);
  bool changed = false;
  if (row && row->data) {
    std::vector<OptEntry> entries = ReadOptions(row);
    const size_t before = entries.size();
    std::erase_if(entries, [&](const OptEntry& e) { return e.id == id && e.second == second; });
    if (entries.size() != before) changed = WriteOptions(row, entries);
  }
  mon_LeaveLock(ctx);
  return changed;
}

// Changes the class of one tray inside the stored block, using the entry layout ApplyTrays writes:
// tray code in bytes 0-1, class in bytes 2-3. Only the first entry with the tray's code is looked
// at, and an equal class leaves the row unmarked. An unknown tray is not added; the result is then
// false.
bool mon_SetBinConfigClass(PortContext* ctx, WORD tray, WORD cls) {
  mon_EnterLock(ctx);
  StatusVariable* row = mon_FindStatusVar(var::kPrinterBinConfig, ctx);
  bool changed = false;
  if (row && row->data) {
    DWORD count;
    std::memcpy(&count, row->data, sizeof(count));
    for (DWORD i = 0; i < count; ++i) {
      BYTE* entry = row->data + sizeof(DWORD) + i * kBinEntrySize;
      WORD code, current;
      std::memcpy(&code, entry, 2);
      std::memcpy(&current, entry + 2, 2);
      if (code != tray) continue;
      if (current != cls) {
        std::memcpy(entry + 2, &cls, 2);
        row->changed = 1;
        changed = true;
      }
      break;
    }
  }
  mon_LeaveLock(ctx);
  return changed;
}

// --- the STS field ---------------------------------------------------------------------

namespace {

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // Padding counts as a zero digit of the alphabet, so '=' is decoded within a group and is not
  // skipped as a separator.
  if (c == '=') return 0;
  return -1;
}

WORD Be16(const BYTE* p, size_t at) { return tarnplat::GetBe16(p + at); }
DWORD Be32(const BYTE* p, size_t at) { return tarnplat::GetBe32(p + at); }

}  // namespace

// Decodes groups of four characters into three bytes each, skipping characters outside the
// alphabet only between groups. Of the 90 characters at most 22 groups fit, which give 66 bytes
// and leave two characters for separators. The block must be filled exactly. On false it may
// already hold some decoded bytes, so callers use it only after true.
bool mon_DecodeStsField(const char* value, size_t length, BYTE block[kStsBlockSize]) {
  if (!value || length != kStsFieldChars) return false;
  size_t out = 0;
  size_t pos = 0;
  while (pos < kStsFieldChars) {
    if (Base64Value(static_cast<unsigned char>(value[pos])) < 0) {
      ++pos;  // a separator between groups
      continue;
    }
    // A group must lie wholly within the field and the alphabet.
    if (pos + 4 > kStsFieldChars || out + 3 > kStsBlockSize) return false;
    int v[4];
    for (size_t i = 0; i < 4; ++i) {
      v[i] = Base64Value(static_cast<unsigned char>(value[pos + i]));
      if (v[i] < 0) return false;
    }
    // Four 6-bit digits make 24 bits, the first digit on top. "QUJD" has the digits 16, 20, 9 and
    // 3 and gives the bytes 0x41, 0x42 and 0x43.
    const DWORD bits = (DWORD(v[0]) << 18) | (DWORD(v[1]) << 12) | (DWORD(v[2]) << 6) | DWORD(v[3]);
    block[out++] = static_cast<BYTE>(bits >> 16);
    block[out++] = static_cast<BYTE>(bits >> 8);
    block[out++] = static_cast<BYTE>(bits);
    pos += 4;
  }
  return out == kStsBlockSize;
}

// Picks the big-endian fields out of the decoded block. Several of them start at odd offsets (15,
// 17, 25), so they are read through a byte pointer and not by laying a struct over the block.
StsStatusBlock mon_ReadStatusBlock(const BYTE b[kStsBlockSize]) {
  StsStatusBlock s{};
  s.rawCode = Be32(b, 0);
  s.hwErrorHigh = Be16(b, 4);
  s.hwErrorLow = Be16(b, 6);
  s.hwErrorDetail = Be32(b, 8);
  s.variant = b[12];
  s.printerState = b[13];
  s.memoryUnits = b[14];
  s.cover = Be16(b, 15);
  for (size_t i = 0; i < 4; ++i) s.toner[i] = Be16(b, 17 + 2 * i);
  for (size_t i = 0; i < 3; ++i) s.drum[i] = Be16(b, 25 + 2 * i);
  // Tray records are 6 bytes apart, at 36, 42 and 48, and only the first word of each is taken.
  for (size_t i = 0; i < kTraySlots; ++i) s.tray[i] = Be16(b, 36 + 6 * i);
  s.feeder = Be16(b, 54);
  s.options = Be16(b, 56);
  s.paperJam = Be32(b, 58);
  s.bufferUnitKb = b[62];
  // The byte is signed: 0xFF is read as -1, which ApplySupplies counts as no free unit.
  s.bufferFreeUnits = static_cast<int8_t>(b[63]);
  return s;
}

// --- status codes -------------------------------------------------------------------------

namespace {

// A run of raw status codes, both ends included, that share one internal code.
struct Range {
  WORD from, to;
  BYTE code;
};
constexpr Range kRemapBase[] = {
    {0, 68, 7},      {69, 69, 4},     {70, 82, 9},     {83, 91, 34},    {92, 109, 18},   {110, 114, 12},
    {115, 116, 34},  {117, 120, 19},  {121, 124, 21},  {125, 125, 20},  {126, 130, 13},  {131, 131, 15},
    {132, 135, 19},  {136, 136, 24},  {137, 138, 20},  {139, 139, 12},  {140, 141, 10},  {142, 142, 11},
    {143, 143, 32},  {144, 144, 23},  {145, 145, 22},  {146, 146, 32},  {147, 149, 39},  {150, 151, 18},
    {152, 152, 26},  {153, 153, 27},  {154, 155, 28},  {156, 158, 29},  {159, 159, 27},  {160, 176, 0},
    {177, 178, 34},  {179, 180, 37},  {181, 181, 4},   {182, 186, 39},  {187, 188, 47},  {189, 192, 43},
    {193, 195, 44},  {196, 196, 49},  {197, 197, 51},  {198, 202, 49},  {203, 203, 37},  {204, 212, 49},
    {213, 215, 0},
};
// The variant tables list only the codes that differ from the base. Raw code 176, for example,
// becomes 0 in variant 0 and 34 in variants 1 and 2.
constexpr Range kRemapVariant1[] = {
    {176, 176, 34}, {178, 178, 37}, {180, 180, 4},  {181, 181, 39}, {186, 186, 47}, {188, 188, 43}, {192, 192, 44},
    {195, 195, 49}, {196, 196, 51}, {197, 197, 49}, {202, 202, 37}, {203, 203, 49}, {212, 215, 7},
};
constexpr Range kRemapVariant2[] = {
    {175, 176, 34}, {177, 178, 37}, {179, 179, 4},  {180, 181, 39}, {185, 186, 47}, {187, 188, 43},
    {191, 192, 44}, {194, 194, 49}, {195, 195, 51}, {197, 197, 49}, {201, 201, 37}, {203, 203, 49},
    {211, 211, 0},  {212, 213, 20}, {214, 214, 12},
};

template <size_t N>
constexpr void ApplyRanges(std::array<BYTE, kRawStatusCodes>& table, const Range (&ranges)[N]) {
  // The table is built at compile time, so a range that runs past kRawStatusCodes stops the build
  // instead of writing outside the array.
  for (const Range& r : ranges) {
    for (WORD c = r.from; c <= r.to; ++c) table[c] = r.code;
  }
}
// The base ranges must go into every variant first, since the variant ranges then overwrite single
// codes. In the other order the base, which covers 0 to 215 without a gap, would wipe them out.
constexpr std::array<std::array<BYTE, kRawStatusCodes>, kRemapVariants> MakeRemap() {
  std::array<std::array<BYTE, kRawStatusCodes>, kRemapVariants> t{};
  for (auto& v : t) ApplyRanges(v, kRemapBase);
  ApplyRanges(t[1], kRemapVariant1);
  ApplyRanges(t[2], kRemapVariant2);
  return t;
}
constexpr auto kStatusCodeRemap = MakeRemap();

// Maps an internal code to its icon state and the three printer status words. It is searched from
// the top by mon_LookupStatusCode, so the rows need no order, but a repeated code would be found
// only in its first row.
constexpr StatusCodeRow kStatusCodeTable[] = {
    {7, 1, {0, 0x80, 0}},          {9, 1, {0, 0, 0x8000000}},  {10, 1, {0, 0, 0x8000}},
    {11, 1, {0x200, 0, 0x1}},      {48, 2, {0x200, 0, 0x1}},   {12, 1, {0, 0, 0x2000}},
    {13, 1, {0x8000, 0, 0}},       {14, 1, {0, 0x80000000, 0}}, {15, 1, {0x4000, 0, 0}},
    {16, 1, {0, 0x4, 0}},          {17, 1, {0, 0x8, 0}},       {18, 1, {0, 0, 0x10000}},
    {19, 1, {0, 0, 0x4000}},       {20, 1, {0, 0, 0x4000}},    {22, 1, {0, 0, 0x4000000}},
    {23, 1, {0, 0, 0x40000}},      {51, 2, {0x100, 0, 0x1}},   {24, 1, {0x20, 0, 0}},
    {26, 1, {0, 0, 0x200000}},     {27, 1, {0x1000, 0, 0}},    {28, 1, {0x2000, 0, 0}},
    {29, 1, {0x40, 0, 0}},         {30, 1, {0x40000, 0, 0}},   {21, 1, {0, 0x200000, 0}},
    {31, 1, {0, 0, 0x1000000}},    {32, 1, {0, 0, 0x40000000}}, {33, 1, {0, 0, 0x800000}},
    {34, 1, {0, 0, 0x1000}},       {36, 2, {0, 0, 0x201}},     {37, 0, {0, 0, 0x11}},
    {38, 0, {0, 0, 0x11}},         {39, 0, {0, 0, 0x9}},       {42, 2, {0, 0, 0x801}},
    {43, 2, {0, 0, 0x3}},          {44, 2, {0, 0, 0x3}},       {45, 2, {0, 0, 0x20001}},
    {46, 0, {0, 0, 0x1}},          {47, 0, {0, 0, 0x41}},      {49, 0, {0, 0, 0x1}},
};

// Maps the printer's paper size code to the paper id of the tray and no-paper variables and to the
// media fields of the device configuration. Codes 2 and 28 share paper id 9 but have length and
// width exchanged and another feed value.
struct TrayMedia {
  WORD sizeCode, paperId;
  DWORD mediaSize, length, width;
  WORD feed;
};
constexpr DWORD kUnknownLength = 0xFFFFFFFF;
constexpr TrayMedia kTrayMediaTable[] = {
    {1, 8, 24, 4200, 2970, 3},          {2, 9, 25, 2970, 2100, 3},          {3, 11, 26, 2100, 1480, 3},
    {4, 12, 45, 3640, 2570, 3},         {5, 13, 46, 2570, 1820, 3},         {6, 1, 1, 2794, 2159, 3},
    {7, 4, 10001, 4318, 2794, 3},       {8, 41, 10002, 3302, 2159, 3},      {9, 5, 2, 3556, 2159, 3},
    {10, 1234, 10012, 4530, 3280, 3},   {11, 58, 10009, 4572, 3048, 3},     {12, 1236, 10011, 4572, 3200, 3},
    {13, 7, 10014, 1842, 2667, 3},      {14, 6, 10, 2159, 1397, 3},         {15, 43, 10003, 1480, 1000, 3},
    {16, 69, 10015, 2000, 1480, 3},     {17, 20, 5, 2413, 1048, 3},         {18, 37, 12, 1905, 984, 3},
    {19, 28, 66, 2290, 1620, 3},        {20, 27, 70, 2200, 1100, 3},        {21, 31, 10015, 1620, 1140, 3},
    {22, 1237, 10015, 1480, 980, 3},    {23, 91, 10015, 2350, 1050, 3},     {24, 1239, 10015, 2350, 1200, 3},
    {25, 256, 10004, kUnknownLength, kUnknownLength, 1},
    {26, 1238, 10015, kUnknownLength, kUnknownLength, 1},
    {27, 73, 10015, 2350, 1200, 3},     {28, 9, 25, 2100, 2970, 2},         {29, 4, 10001, 2794, 4318, 3},
    {30, 37, 12, 984, 1905, 2},         {31, 27, 70, 1100, 2200, 2},        {32, 31, 10015, 1140, 1620, 2},
    {33, 1237, 10015, 980, 1480, 2},
    {0, 0xFFFF, 10000, kUnknownLength, kUnknownLength, 3},  // every other code
};

// One key gives two values: mediaValue goes into the status variables, trayValue into the device
// configuration. Key 13, for example, gives 19 and 31.
struct TrayState {
  BYTE key, mediaValue, trayValue;
};
constexpr TrayState kTrayStateTable[] = {
    {1, 0, 1},    {2, 2, 2},    {3, 6, 3},    {4, 1, 4},    {5, 15, 5},   {6, 4, 6},    {7, 5, 7},
    {8, 23, 8},   {9, 15, 9},   {10, 13, 10}, {11, 12, 11}, {12, 24, 12}, {13, 19, 31}, {14, 3, 14},
    {15, 7, 15},  {16, 19, 34}, {17, 0, 17},  {18, 19, 32}, {19, 19, 33}, {20, 1, 20},  {21, 19, 35},
    {22, 4, 22},  {23, 5, 23},  {24, 23, 24}, {25, 15, 25}, {26, 13, 26}, {27, 12, 27}, {28, 24, 28},
    {29, 15, 29}, {30, 3, 30},  {31, 19, 31}, {32, 19, 32}, {33, 19, 33}, {34, 19, 34}, {35, 19, 35},
    {0, 15, 0},  // every other key
};

// The row with size code 0 ends the search and is also the answer for every code not listed, so it
// must stay last in the table. There is always a row to return.
const TrayMedia& MediaOf(unsigned code) {
  const TrayMedia* row = kTrayMediaTable;
  while (row->sizeCode && row->sizeCode != code) ++row;
  return *row;
}
// Works as MediaOf does: the last row, with key 0, both stops the loop and serves unknown keys.
const TrayState& StateOf(unsigned key) {
  const TrayState* row = kTrayStateTable;
  while (row->key && row->key != key) ++row;
  return *row;
}

// Supply state codes 0-10 and their ranks; a rank of 15 or less means the
// level cannot be trusted.
constexpr WORD kSupplyRank[] = {49, 12, 19, 43, 14, 15, 46, 13, 19, 21, 19};
constexpr WORD kRankForcesLevel = 15;
// A state beyond the table takes the rank of state 0, which is 49 and so never forces a level.
WORD RankOf(BYTE state) { return state < std::size(kSupplyRank) ? kSupplyRank[state] : kSupplyRank[0]; }

constexpr BYTE kLevelUnreported = 0x77;
constexpr BYTE kLevelUnreportedShown = 254;
constexpr BYTE kLevelForced = 0xFF;
constexpr WORD kTrayCodes[kTraySlots] = {2001, 1, 2};
constexpr WORD kTrayClassCodes[4] = {0, 2001, 1, 3};
// Indexed by three bits of the feeder word, so all eight entries must be there.
constexpr WORD kFeederCodes[8] = {2001, 1, 2, 3, 4, 0, 0, 0};
// Indexed by bits 12 and 13 of a tray word; 0x00 is the value ApplyTrays takes for an empty tray.
constexpr BYTE kPaperLevels[4] = {0xFD, 0xFD, 0x00, 0xFE};
constexpr WORD kTrayClassOne = 1;
constexpr WORD kTrayClassOneLevelBit = 0x2000;
constexpr DWORD kInputTrayKind = 3;
constexpr DWORD kFirstInputTrayKind = 5;

// Turns the low two bits into a state: 0, 1, 2 and 3 become 1, 2, 3 and 0.
BYTE BaseState(BYTE low) { return (low & 3) == 3 ? 0 : static_cast<BYTE>((low & 3) + 1); }

// Stores a value by name; marked when it changed.
bool Store(PortContext* ctx, const char* name, const void* value, DWORD size) {
  return mon_SetStatusVar(ctx, name, value, size);
}

}  // namespace

// The raw code and the variant come straight from the printer's block, so both are checked before
// they index the table. Anything outside it becomes kUnknownStatusCode.
DWORD mon_RemapStatusCode(DWORD raw, BYTE variant) {
  if (raw >= kRawStatusCodes || variant >= kRemapVariants) return kUnknownStatusCode;
  return kStatusCodeRemap[variant][raw];
}

// A code without a row yields icon state 0 and three zero words, which clears the printer status
// instead of keeping the previous one.
StatusCodeRow mon_LookupStatusCode(DWORD code) {
  for (const StatusCodeRow& row : kStatusCodeTable) {
    if (row.code == code) return row;
  }
  return StatusCodeRow{code, 0, {0, 0, 0}};
}

// The tests run by precedence, and the first that holds decides. Base state 1 wins over all flags;
// the unreported level 0x77 counts only when no flag is set. Word 0x3201 gives 10, or 2 when
// supplyIndexed is true, while 0x3241 gives 7 either way because of bit 0x40.
BYTE mon_TonerState(WORD word, bool supplyIndexed) {
  const BYTE high = static_cast<BYTE>(word >> 8), low = static_cast<BYTE>(word);
  BYTE s = BaseState(low);
  if (!supplyIndexed && s == 2) s = 10;
  if (s == 1) return s;
  if (low & 0x40) return 7;
  if (high & 0x80) return 9;
  if (low & 0x80) return 8;
  if (low & 0x04) return 3;
  if ((high & 0x7F) == kLevelUnreported) return 6;
  return s;
}

// Like mon_TonerState, but looks only at the low byte, and bit 0x04 does not override base state
// 2: 0x05 stays 2, while 0x07, whose base state is 0, becomes 3.
BYTE mon_DrumState(WORD word) {
  const BYTE low = static_cast<BYTE>(word);
  const BYTE s = BaseState(low);
  if (s == 1) return s;
  if (low & 0x40) return 7;
  if (low & 0x80) return 5;
  if ((low & 0x04) && s != 2) return 3;
  return s;
}

namespace {

// Rebuilds the tray list, the device configuration's trays and the no-paper record from the block.
// It may also refine *internal, the status code, and so has to run before ApplyStatusCode uses
// that code.
void ApplyTrays(PortContext* ctx, const StsStatusBlock& b, DWORD* internal) {
  PortStatusSide* side = mon_Status(ctx);
  DeviceConfig& config = side->config;
  // Room for the count, which is known only after the loop and filled in then.
  std::vector<BYTE> bins(sizeof(DWORD));
  DWORD count = 0;
  for (size_t k = 0; k < kTraySlots; ++k) {
    WORD word = b.tray[k];
    const WORD cls = (word >> 14) & 3;
    // Class 0 means there is nothing to list for this slot, so the stored list can be shorter than
    // kTraySlots.
    if (cls == 0) continue;
    // Setting bit 13 leaves only the last two paper levels possible for this class. Word 0x4102
    // has class 1 and becomes 0x6102: size code 2 gives paper id 9, state key 2 gives media value
    // 2, and level index 2 gives 0x00.
    if (cls == kTrayClassOne) word |= kTrayClassOneLevelBit;
    const TrayMedia& media = MediaOf(word & 0x1F);
    const TrayState& state = StateOf((word >> 7) & 0x1F);
    BYTE entry[kBinEntrySize] = {};
    std::memcpy(entry, &kTrayCodes[k], 2);
    std::memcpy(entry + 2, &kTrayClassCodes[cls], 2);
    std::memcpy(entry + 4, &media.paperId, 2);
    entry[6] = kPaperLevels[(word >> 12) & 3];
    entry[7] = state.mediaValue;
    bins.insert(bins.end(), entry, entry + sizeof(entry));
    ++count;
    const DWORD number = static_cast<DWORD>(k + 1);
    // The configuration takes width before length, the reverse of the order in TrayMedia.
    config.trays[k] = {number, kInputTrayKind, number, state.trayValue, media.mediaSize, media.width, media.length,
                       media.feed};
  }
  // The first slot has a kind of its own. This must follow the loop, which writes kInputTrayKind
  // to every slot it fills.
  config.trays[0].trayNumber = config.trays[0].trayNumber2 = 1;
  config.trays[0].kind = kFirstInputTrayKind;
  config.trayCount = count;
  std::memcpy(bins.data(), &count, sizeof(count));
  Store(ctx, var::kPrinterBinConfig, bins.data(), static_cast<DWORD>(bins.size()));

  // The feeder word is laid out differently from a tray word: code in the top three bits, state
  // key in bits 8-11, size code in the low byte. 0x2102 gives feeder 1, state key 1 and paper id
  // 9.
  const WORD feederCode = kFeederCodes[(b.feeder >> 13) & 7];
  if (ctx->jobsHead) mon_SetStatusDword(ctx, var::kCurrentFeeder, feederCode);
  BYTE noPaper[8] = {};
  const WORD paperId = MediaOf(b.feeder & 0xFF).paperId;
  std::memcpy(noPaper, &feederCode, 2);
  std::memcpy(noPaper + 2, &paperId, 2);
  noPaper[4] = StateOf((b.feeder >> 8) & 0xF).mediaValue;
  Store(ctx, var::kErrNoPaper2, noPaper, sizeof(noPaper));

  // The test of count guarantees a first entry to fall back on. The entries are pointed at only
  // now because the inserts in the loop above may move the vector's storage.
  if (ctx->jobsHead && *internal == kCodeNoPaper && count) {
    // The feeder's tray (else the first) reports it empty: say so.
    const BYTE* entries = bins.data() + sizeof(DWORD);
    const BYTE* chosen = entries;
    for (DWORD i = 0; i < count; ++i) {
      WORD code;
      std::memcpy(&code, entries + i * kBinEntrySize, 2);
      if (code == feederCode) {
        chosen = entries + i * kBinEntrySize;
        break;
      }
    }
    if (chosen[6] == 0x00) *internal = kCodeNoPaperTrayEmpty;
  }
}

// Brings the option list and the configuration flags in line with the option bits. With 0x4003 the
// duplex and hard disk entries are added if absent, the kOptOption3001 entry is removed and
// ramDisk becomes 1. The RAM disk bit sets only its flag and has no entry here.
void ApplyOptions(PortContext* ctx, WORD options) {
  DeviceConfig& config = mon_Status(ctx)->config;
  const struct {
    WORD bit, id;
    DWORD value;
    WORD* flag;
  } rows[] = {
      {0x1, kOptDuplex, 0, &config.duplex},
      {0x2, kOptHardDisk, 1, &config.hardDisk},
      {0x4, kOptOption3001, 1, nullptr},
  };
  for (const auto& r : rows) {
    const bool on = (options & r.bit) != 0;
    if (on) {
      mon_SetOptConfigEntry(ctx, r.id, r.id, r.value);
    } else {
      mon_RemoveOptConfigEntry(ctx, r.id, r.id);
    }
    if (r.flag) *r.flag = on ? 1 : 0;
  }
  config.ramDisk = (options & 0x4000) ? 1 : 0;
}

// Derives the supply states first, then the levels, because a state can make its level unusable.
// It also hands the printer's buffer figures to the port context.
void ApplySupplies(PortContext* ctx, const StsStatusBlock& b, bool supplyIndexed) {
  const DWORD hw = (DWORD{b.hwErrorHigh} << 16) | b.hwErrorLow;
  mon_SetStatusDword(ctx, var::kErrHwError, hw);
  mon_SetStatusDword(ctx, var::kErrHwErrorDetail, b.hwErrorDetail);
  // Bytes 0-3 hold the toner states, 4 and 6 the states of drum words 2 and 1; 5 and 7 stay 0.
  // Each half is read as a little-endian DWORD, so the first state lands in the lowest byte
  // whatever the host's byte order.
  BYTE s[8] = {};
  for (size_t i = 0; i < 4; ++i) s[i] = mon_TonerState(b.toner[i], supplyIndexed);
  s[4] = mon_DrumState(b.drum[2]);
  s[6] = BaseState(static_cast<BYTE>(b.drum[1]));
  mon_SetStatusDword(ctx, var::kErrSupplies, tarnplat::GetLe32(s));
  mon_SetStatusDword(ctx, var::kErrPeriodicChange, tarnplat::GetLe32(s + 4));

  BYTE toner[4], drums[4] = {};
  for (size_t i = 0; i < 4; ++i) {
    const BYTE level = static_cast<BYTE>((b.toner[i] >> 8) & 0x7F);
    toner[i] = level == kLevelUnreported ? kLevelUnreportedShown : level;
  }
  // The drum words are stored in reverse order: the last one comes first. The level of word 0 has
  // no state computed for it and so is never forced.
  drums[0] = static_cast<BYTE>((b.drum[2] >> 8) & 0x7F);
  drums[1] = static_cast<BYTE>((b.drum[1] >> 8) & 0x7F);
  drums[2] = static_cast<BYTE>((b.drum[0] >> 8) & 0x7F);
  WORD lowest = RankOf(s[0]);
  for (size_t i = 1; i <= 6; ++i) lowest = std::min(lowest, RankOf(s[i]));
  bool forced = false;
  // States 1, 4, 5 and 7 have ranks of 15 or less. A toner word of 0x3240 has state 1, rank 12, so
  // 0xFF is stored in place of its level 0x32; 0x3201 has rank 19 at most and keeps 50.
  if (lowest <= kRankForcesLevel) {
    for (size_t i = 0; i < 4; ++i) {
      if (RankOf(s[i]) <= kRankForcesLevel) toner[i] = kLevelForced;
    }
    if (RankOf(s[4]) <= kRankForcesLevel) drums[0] = kLevelForced;
    if (RankOf(s[6]) <= kRankForcesLevel) drums[1] = kLevelForced;
    forced = true;
  }
  Store(ctx, var::kTonerRemain, toner, sizeof(toner));
  Store(ctx, var::kCruRemain, drums, sizeof(drums));
  // Marks both rows even when the stored bytes are the same as before, so a forced level counts as
  // a change on every status block that reports it.
  if (forced) {
    mon_EnterLock(ctx);
    for (const char* name : {var::kTonerRemain, var::kCruRemain}) {
      if (StatusVariable* row = mon_FindStatusVar(name, ctx)) row->changed = 1;
    }
    mon_LeaveLock(ctx);
  }
  // The printer buffer the write engine paces itself by; a negative count
  // of free units means none free.
  ctx->bufferUnitKb = b.bufferUnitKb;
  ctx->bufferFreeUnits = b.bufferFreeUnits;
  const DWORD freeUnits = b.bufferFreeUnits > 0 ? static_cast<DWORD>(b.bufferFreeUnits) : 0;
  // Units are given in KB: 3 free units of 64 KB make 196608 bytes. The largest product, 127 * 255
  // * 1024, fits a DWORD.
  ctx->bufferFreeBytes = freeUnits * DWORD{b.bufferUnitKb} * 1024;
}

// Turns the final code into the end-of-job mark, the jobs' cancelled bit, the printer status words
// and the icon. It expects the code as ApplyTrays left it.
void ApplyStatusCode(PortContext* ctx, DWORD code, const StsStatusBlock& b) {
  PortStatusSide* side = mon_Status(ctx);
  const bool active = (ctx->flags & kFlagJobActive) != 0;
  const bool cancelling = (ctx->flags & (kFlagDeleting | kFlagDiscardRest)) != 0;
  if (code == kCodeTonerLow || code == 46 || code == 47 || code == 49) {
    if (!active || cancelling) side->jobEndSeen = true;
    // A printer idle while jobs are still followed: after a few such polls
    // they will never be reported, so they are cancelled.
    if (!ctx->jobsHead || active) {
      // The count starts again when no job is followed or one is being sent. Otherwise it must
      // already stand at kNoProgressPolls when a poll arrives for the jobs to be finished. Codes
      // outside this group leave it as it is.
      side->noProgressPolls = 0;
    } else if (side->noProgressPolls >= kNoProgressPolls) {
      mon_FinishJob(ctx, true);
      side->noProgressPolls = 0;
    } else {
      ++side->noProgressPolls;
    }
  }
  if (code == kCodeHardwareError) side->jobEndSeen = true;
  if (b.printerState == kPrinterStateIdle && code != kCodeStandBy && !ctx->jobsHead) side->jobEndSeen = true;
  if (code == kCodeJobCancelled) {
    // The bit follows the printer's report, except that while a job is being deleted or its rest
    // discarded another code does not take it away.
    mon_ChangeJobStatusBits(ctx, kJobStatusCancelled, true);
  } else if (!cancelling) {
    mon_ChangeJobStatusBits(ctx, kJobStatusCancelled, false);
  }
  const StatusCodeRow row = mon_LookupStatusCode(code);
  mon_SetPrinterStatusWords(ctx, row.words);
  mon_SetStatusDword(ctx, var::kIconState, row.iconState);
}

}  // namespace

// Applies one decoded block to everything the port knows of its printer. The code is remapped
// first, ApplyTrays may then change it, and ApplyStatusCode comes last to use the result. The lock
// is taken for short steps and not held over the helpers, some of which, such as
// mon_SetOptConfigEntry, take it themselves.
void mon_ApplyStatusBlock(PortContext* ctx, const StsStatusBlock& b) {
  PortStatusSide* side = mon_Status(ctx);
  if (!side) return;
  mon_EnterLock(ctx);
  if (StatusVariable* row = mon_FindStatusVar(var::kFwStatus, ctx)) {
    mon_StoreStatusVar(row, &b.rawCode, sizeof(b.rawCode), true);
    row->changed = 1;
  }
  mon_LeaveLock(ctx);
  // These raw codes let mon_TonerState report state 2 as it is; with other codes it becomes 10.
  const bool supplyIndexed = b.rawCode >= 117 && b.rawCode <= 120;
  DWORD code = mon_RemapStatusCode(b.rawCode, b.variant);
  mon_EnterLock(ctx);
  side->statusCodeMark = code == kCodeTonerOut || code == kCodeTonerLow;
  mon_LeaveLock(ctx);
  // Memory comes in units of 32 MB: 8 units are 256 MB or 262144 KB. With zero units the
  // configuration is set to 0, but the status variable keeps its last value.
  const DWORD mb = DWORD{b.memoryUnits} * 32;
  side->config.memoryMb = mb;
  side->config.memoryKb = mb * 1024;
  if (b.memoryUnits) mon_SetStatusDword(ctx, var::kPrinterMemory, mb * 1024);
  // The low three bits are inverted for the variable: a cover word of 7 is stored as 0, and 5 as
  // 2.
  mon_SetStatusDword(ctx, var::kErrCoverOpen, DWORD{b.cover} ^ 7u);
  mon_SetStatusDword(ctx, var::kErrPaperJam, b.paperJam);
  ApplyTrays(ctx, b, &code);
  ApplyOptions(ctx, b.options);
  ApplySupplies(ctx, b, supplyIndexed);
  ApplyStatusCode(ctx, code, b);
}

// --- the device ID's fields -------------------------------------------------------------

namespace {

struct Emulation {
  const char* name;
  DWORD id;
};
// The entry with a null name ends the search and must stay last.
constexpr Emulation kEmulationTable[] = {{"NPDL", 0}, {"NMPS-C", 5}, {nullptr, 0}};
// One less than the block, so the text always ends in a zero byte.
constexpr size_t kIdTextMax = 63;
constexpr size_t kIdTextBlock = 64;

// Calls f(key, value, valueLength) for every key:value; pair of the ID,
// reading nothing beyond its length.
template <class F>
void ForEachField(const char* id, size_t length, F f) {
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && id[end] != ';') ++end;
    size_t k = at;
    while (k < end && id[k] == ' ') ++k;
    // Only the first colon divides the pair; later ones belong to the value. A pair without a
    // colon is passed over, and a last pair without its ';' still counts. The key is handed on
    // with its colon, without leading blanks, while the value points into the ID and has no
    // terminator.
    const char* colon = static_cast<const char*>(std::memchr(id + k, ':', end - k));
    if (colon) {
      const std::string key(id + k, static_cast<size_t>(colon - (id + k)) + 1);
      f(key, colon + 1, static_cast<size_t>(id + end - (colon + 1)));
    }
    at = end + 1;
  }
}

// Cuts the text to 63 characters and stores the full zero-filled block, so nothing of a longer
// earlier text remains behind a shorter one.
bool StoreText(PortContext* ctx, const char* name, const char* value, size_t length) {
  char block[kIdTextBlock] = {};
  std::memcpy(block, value, std::min(length, kIdTextMax));
  return Store(ctx, name, block, sizeof(block));
}

}  // namespace

// Stores the fields in the order the ID gives them, ignoring other keys. It does not check the
// model; mon_PollDeviceId does so before calling it.
void mon_ParseDeviceId(PortContext* ctx, const char* id, size_t length) {
  PortStatusSide* side = mon_Status(ctx);
  if (!side || !id) return;
  ForEachField(id, length, [&](const std::string& key, const char* value, size_t n) {
    if (key == "MANUFACTURER:" || key == "MFG:") {
      StoreText(ctx, var::kPrinterManufacturer, value, n);
    } else if (key == "MDL:") {
      StoreText(ctx, var::kPrinterModel, value, n);
      std::memset(side->config.systemName, 0, sizeof(side->config.systemName));
      std::memcpy(side->config.systemName, value, std::min(n, sizeof(side->config.systemName)));
    } else if (key == "CMD:") {
      std::vector<DWORD> ids;
      // Names are looked for at every position, so any separator between them will do.
      // "NMPS-C,NPDL" yields 5 and 0, which are sorted and stored behind their count as 2, 0, 5,
      // twelve bytes in all. A value without a known name stores just the count 0.
      for (size_t at = 0; at < n;) {
        const Emulation* match = nullptr;
        for (const Emulation* e = kEmulationTable; e->name; ++e) {
          const size_t len = std::strlen(e->name);
          if (len <= n - at && std::memcmp(value + at, e->name, len) == 0) {
            match = e;
            break;
          }
        }
        if (match) {
          ids.push_back(match->id);
          at += std::strlen(match->name);
        } else {
          ++at;
        }
      }
      std::stable_sort(ids.begin(), ids.end());
      ids.insert(ids.begin(), static_cast<DWORD>(ids.size()));
      Store(ctx, var::kEmulationInfo, ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)));
    } else if (key == "STS:") {
      BYTE block[kStsBlockSize] = {};
      // A field that does not decode changes nothing: the last status stays, and neither the push
      // nor the publishing takes place.
      if (mon_DecodeStsField(value, n, block)) {
        mon_ApplyStatusBlock(ctx, mon_ReadStatusBlock(block));
        mon_PushChangedStatusVars(ctx);
        mon_PublishPrinterStatus(ctx);
      }
    }
  });
}

// For a printer of another model only the maker and the model name are kept; its status and
// command fields are not read. Either spelling of a key is taken, and if both occur the later one
// stays. The variables are pushed only if one of the texts changed.
void mon_StoreUnknownDeviceId(PortContext* ctx, const char* id, size_t length) {
  bool changed = false;
  ForEachField(id, length, [&](const std::string& key, const char* value, size_t n) {
    if (key == "MANUFACTURER:" || key == "MFG:") changed |= StoreText(ctx, var::kPrinterManufacturer, value, n);
    if (key == "MODEL:" || key == "MDL:") changed |= StoreText(ctx, var::kPrinterModel, value, n);
  });
  if (changed) mon_PushChangedStatusVars(ctx);
}

// Replaces the three status words by 0, the given bit and whatever printing bit was set, so all
// other conditions are dropped. The row is marked even if the words are the same. The new status
// is pushed before the error and supply variables are reset, and published at the end.
void mon_EnterOfflineState(PortContext* ctx, DWORD offlineBit) {
  DWORD words[kStatusWords];
  mon_GetPrinterStatusWords(ctx, words);
  const DWORD next[kStatusWords] = {0, offlineBit, words[2] & kWord2Printing};
  mon_EnterLock(ctx);
  if (StatusVariable* row = mon_FindStatusVar(var::kPrinterStatus, ctx)) {
    mon_StoreStatusVar(row, next, sizeof(next), false);
    row->changed = 1;
  }
  mon_LeaveLock(ctx);
  mon_PushChangedStatusVars(ctx);
  mon_ResetErrorVars(ctx, true);
  mon_ResetSupplyVars(ctx, true);
  mon_PublishPrinterStatus(ctx);
}

// Ends the followed jobs as cancelled: the bit is set, left for kCancelBitPauseMs, then cleared
// unless a job is being sent whose header is already written. The pause holds up the calling
// thread, but with no followed job the method returns at once.
void mon_CancelFollowedJobs(PortContext* ctx) {
  if (!ctx->jobsHead) return;
  mon_ChangeJobStatusBits(ctx, kJobStatusCancelled, true);
  Sleep(kCancelBitPauseMs);
  if (!((ctx->flags & kFlagJobActive) && (ctx->flags & kFlagHeaderWritten))) {
    mon_ChangeJobStatusBits(ctx, kJobStatusCancelled, false);
  }
  mon_FinishJob(ctx, true);
}

}  // namespace tarnlm
