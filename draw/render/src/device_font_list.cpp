// The PDEV's device fonts: the fonts given to GDI (one block each) and the
// match list of every font record of the model, which text output and the
// substitution search pick resident fonts from.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "device_font_block.h"
#include "tarndraw/driver_only.h"
#include "tarndraw/pdev_settings.h"
#include "tarnplat/wingdi.h"
#include "tarnmodel/ddd_records.h"
#include "tarnrender/device_fonts.h"

namespace {

// Bytes before a record's value map.
constexpr std::uint32_t kRecordHeaderBytes = 6;

}  // namespace

// The count is zeroed before the checks, so a caller that overlooks the null return still loops
// over nothing. The array belongs to the PDEV and is gone after txt_FreeDeviceFontList or a
// rebuild.
const DeviceFontMatch* txt_DeviceFontMatches(const DriverPdev* pdev, std::uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (pdev == nullptr || pdev->deviceFonts.matches == nullptr || pdev->deviceFonts.matchCount == 0) return nullptr;
  if (count != nullptr) *count = pdev->deviceFonts.matchCount;
  return static_cast<const DeviceFontMatch*>(pdev->deviceFonts.matches);
}

// The index counts from 0, unlike face and record numbers, which count from 1. An index at or past
// the count gives null.
const DeviceFontMatch* txt_GetDeviceFontMatch(const DriverPdev* pdev, std::uint32_t index) {
  std::uint32_t count = 0;
  const DeviceFontMatch* matches = txt_DeviceFontMatches(pdev, &count);
  return matches != nullptr && index < count ? &matches[index] : nullptr;
}

// Faces count from 1 in the order the blocks were stored, so face 1 is fonts[0]. Face 0 and faces
// above the count give null.
DeviceFontBlock* txt_DeviceFontBlock(const DriverPdev* pdev, ULONG face) {
  if (pdev == nullptr || pdev->deviceFonts.fonts == nullptr || face == 0 || face > pdev->deviceFonts.count)
    return nullptr;
  return static_cast<DeviceFontBlock*>(pdev->deviceFonts.fonts[face - 1]);
}

// Face numbers and match indexes drift apart, because the builder makes a match for each record
// but no block for some of them. With records 1, 2 and 3 and no block for 2, face 2 belongs to
// matches[2]. The two lists are therefore joined by fontId, and the first match with that id wins.
// On -1 *index is left as it was.
int txt_MatchIndexOfFace(const DriverPdev* pdev, ULONG face, std::uint32_t* index) {
  const DeviceFontBlock* block = txt_DeviceFontBlock(pdev, face);
  std::uint32_t count = 0;
  const DeviceFontMatch* matches = txt_DeviceFontMatches(pdev, &count);
  if (block == nullptr || matches == nullptr || index == nullptr) return -1;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (matches[i].fontId == block->fontId) {
      *index = i;
      return 0;
    }
  }
  return -1;
}

// The blocks go before the array that points to them, and the struct is reset at the end, so a
// second call finds nothing to free. This also clears up a half-built list, since just the first
// d.count slots hold blocks.
void txt_FreeDeviceFontList(DriverPdev* pdev) {
  if (pdev == nullptr) return;
  DeviceFontData& d = pdev->deviceFonts;
  if (d.fonts != nullptr) {
    for (std::uint32_t i = 0; i < d.count; ++i)
      if (d.fonts[i] != nullptr) GlobalFree(d.fonts[i]);
    GlobalFree(d.fonts);
  }
  if (d.matches != nullptr) GlobalFree(d.matches);
  if (d.recordNumbers != nullptr) GlobalFree(d.recordNumbers);
  d = DeviceFontData{};
}

// On success the caller owns *record and has to free it with ddd_FreeRecordOfType. When the load
// or the map fails, the record is freed here.
int txt_OpenFontRecordMap(DriverPdev* pdev, std::uint32_t recordNumber, DddRecord** record, CodeMap* map) {
  if (pdev == nullptr || record == nullptr || map == nullptr || pdev->modelFile == nullptr || recordNumber == 0 ||
      recordNumber > 0xFFFF)
    return -1;
  *record = nullptr;
  if (ddd_LoadRecord(1, pdev->modelFile, pdev->modelFile2, tarnmodel::kKindFont,
                     static_cast<WORD>(recordNumber), record) != kDddOk ||
      *record == nullptr) {
    // Covers a load that reports an error yet leaves a record behind, which would otherwise leak.
    if (*record != nullptr) ddd_FreeRecordOfType(record, kRecOwnType);
    return -1;
  }
  DWORD bytes = 0;
  const BYTE* data = ddd_GetFontData(*record, &bytes);
  // The length is tested before the subtraction, which would wrap to a huge unsigned size for a
  // record shorter than its header. A record of exactly 6 bytes has no map and fails too.
  if (data == nullptr || bytes <= kRecordHeaderBytes ||
      txt_OpenCodeMap(data + kRecordHeaderBytes, map, bytes - kRecordHeaderBytes) != 0) {
    ddd_FreeRecordOfType(record, kRecOwnType);
    return -1;
  }
  return 0;
}

// --- building the lists ----------------------------------------------------------------------------

namespace {

// The second name kept to find consecutive duplicates (at most 80 bytes).
constexpr std::size_t kSecondNameBytes = 80;

// The families of the TrueType fonts installed on the screen.
int CALLBACK CollectTrueType(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM list) {
  // Other font types are passed over; the return value of 1 keeps the enumeration going.
  if ((type & TRUETYPE_FONTTYPE) != 0)
    reinterpret_cast<std::vector<std::u16string>*>(list)->emplace_back(font->lfFaceName);
  return 1;
}

// The callback runs inside the EnumFontFamiliesW call, so the address of the local vector is valid
// for as long as it is used.
std::vector<std::u16string> InstalledTrueTypeFamilies() {
  std::vector<std::u16string> families;
  EnumFontFamiliesW(nullptr, nullptr, CollectTrueType, reinterpret_cast<LPARAM>(&families));
  return families;
}

// The record's PCL XL name (typed entry 1): its first 16 ANSI bytes,
// blank padded; Courier for a record without one.
void PclName(const DddRecord* record, char out[17]) {
  WORD length = 0, type = 0;
  const void* value = nullptr;
  ULONG written = 0;
  if (ddd_GetRecordEntry(record, tarnrender::kFontEntryPclName, &length, &type, &value) == kDddOk &&
      type == tarnmodel::kValText && value != nullptr) {
    auto* text = const_cast<WCHAR*>(static_cast<const WCHAR*>(value));
    EngUnicodeToMultiByteN(out, tarnrender::kPclNameBytes, &written, text,
                           static_cast<ULONG>(std::char_traits<WCHAR>::length(text) * sizeof(WCHAR)));
  } else {
    written = static_cast<ULONG>(std::strlen(tarnrender::kDefaultPclName));
    std::memcpy(out, tarnrender::kDefaultPclName, written);
  }
  // Blanks fill the field from the end of the text: a name of 3 characters gets 13 of them, and
  // the terminator goes to out[16].
  std::memset(out + written, ' ', tarnrender::kPclNameBytes - written);
  out[tarnrender::kPclNameBytes] = 0;
}

// The record's symbol set (typed entry 2); 590 when 0 or missing.
std::uint16_t SymbolSet(const DddRecord* record) {
  WORD length = 0, type = 0;
  const void* value = nullptr;
  std::uint16_t set = 0;
  // A text value, or one shorter than two bytes, counts as missing. The value is copied out
  // bytewise because its pointer promises no alignment.
  if (ddd_GetRecordEntry(record, tarnrender::kFontEntrySymbolSet, &length, &type, &value) == kDddOk &&
      type != tarnmodel::kValText && value != nullptr && length >= sizeof set)
    std::memcpy(&set, value, sizeof set);
  return set != 0 ? set : tarnrender::kDefaultSymbolSet;
}

// Frees the loaded records on each way out of txt_BuildDeviceFontList, so data and name pointers
// taken from a record are good only until that function returns.
struct LoadedRecords {
  std::vector<DddRecord*> records;
  ~LoadedRecords() {
    for (DddRecord*& r : records) ddd_FreeRecordOfType(&r, kRecOwnType);
  }
};

template <typename T>
T* NewArray(std::size_t count) {
  // The memory is zero-filled, so font slots not yet used read as null. At least one element is
  // requested even for a count of 0.
  return static_cast<T*>(GlobalAlloc(GPTR, std::max<std::size_t>(count, 1) * sizeof(T)));
}

}  // namespace

// Returns 1 with a complete list and 0 without one. On a valid PDEV the old list is dropped first,
// so a 0 leaves no device fonts rather than outdated ones.
int txt_BuildDeviceFontList(DriverPdev* pdev) {
  if (!gd_IsValidPdev(pdev)) return 0;
  txt_FreeDeviceFontList(pdev);
  if (pdev->modelFile == nullptr) return 0;
  LoadedRecords loaded;
  // Record numbers have to run from 1 without a gap: with 1, 2 and 4 in the model, the loop ends
  // at 3 and 4 is not seen. The counter is wider than a WORD so that it can pass 0xFFFF and end
  // the loop.
  for (std::uint32_t n = 1; n <= 0xFFFF; ++n) {
    DddRecord* record = nullptr;
    if (ddd_LoadRecord(1, pdev->modelFile, pdev->modelFile2, tarnmodel::kKindFont, static_cast<WORD>(n), &record) !=
            kDddOk ||
        record == nullptr) {
      if (record != nullptr) ddd_FreeRecordOfType(&record, kRecOwnType);
      break;
    }
    loaded.records.push_back(record);
  }
  const std::size_t count = loaded.records.size();
  if (count == 0) return 0;
  const std::vector<std::u16string> trueType = InstalledTrueTypeFamilies();

  DeviceFontData& d = pdev->deviceFonts;
  d.fonts = NewArray<void*>(count);
  d.matches = NewArray<DeviceFontMatch>(count);
  d.recordNumbers = NewArray<std::uint32_t>(count);
  auto* matches = static_cast<DeviceFontMatch*>(d.matches);
  bool failed = d.fonts == nullptr || d.matches == nullptr || d.recordNumbers == nullptr;
  std::string previousSecond;
  for (std::size_t i = 0; i < count && !failed; ++i) {
    const DddRecord* record = loaded.records[i];
    const auto number = static_cast<std::uint32_t>(i + 1);
    d.recordNumbers[i] = number;
    d.recordCount = number;
    DWORD bytes = 0;
    const BYTE* data = ddd_GetFontData(record, &bytes);
    FontRecordFields f{};
    // One unreadable record fails the whole build; the partial lists are freed after the loop.
    if (data == nullptr || txt_ReadFontRecord(data, bytes, &f) != 0) {
      failed = true;
      break;
    }
    const std::string second(f.secondName, std::min(std::strlen(f.secondName), kSecondNameBytes));
    const WCHAR* name = ddd_GetRecordName(record);
    // Only neighbours are compared, and previousSecond also moves on for skipped records. Second
    // names A, A, A, B therefore give GDI one A and one B, unless a TrueType font of the same name
    // is installed.
    const bool duplicate = i > 0 && second == previousSecond;
    const bool installed =
        name != nullptr && std::find(trueType.begin(), trueType.end(), std::u16string(name)) != trueType.end();
    previousSecond = second;
    if (!duplicate && !installed) {
      DeviceFontBlock* block = txt_BuildDeviceFontData(data, bytes, number);
      if (block == nullptr) {
        failed = true;
        break;
      }
      // Blocks are packed without holes, so the position here can be lower than i. The count grows
      // only once the block exists, which keeps the cleanup exact.
      d.fonts[d.count++] = block;
    }
    DeviceFontMatch& m = matches[i];
    txt_AnsiToWideN(m.faceName, f.faceName, static_cast<int>(tarnrender::kFaceNameChars + 1));
    PclName(record, m.pclName);
    m.symbolSet = SymbolSet(record);
    m.fontId = f.fontId;
    m.charSet = f.charSet;
    m.pitchAndFamily = f.pitchAndFamily;
    m.weight = f.weight;
    m.italic = f.italic ? 1 : 0;
    m.recordNumber = number;
    d.matchCount = number;
  }
  if (failed) {
    txt_FreeDeviceFontList(pdev);
    return 0;
  }
  return 1;
}
