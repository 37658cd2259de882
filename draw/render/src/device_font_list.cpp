// The PDEV's device fonts: the fonts given to GDI (one block each) and the
// match list of every font record of the model, which text output and the
// substitution search pick resident fonts from.
#include <cstring>

#include "device_font_block.h"
#include "tarnmodel/ddd_records.h"
#include "tarnrender/device_fonts.h"

namespace {

// Bytes before a record's value map.
constexpr std::uint32_t kRecordHeaderBytes = 6;

}  // namespace

const DeviceFontMatch* txt_DeviceFontMatches(const DriverPdev* pdev, std::uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (pdev == nullptr || pdev->deviceFonts.matches == nullptr || pdev->deviceFonts.matchCount == 0) return nullptr;
  if (count != nullptr) *count = pdev->deviceFonts.matchCount;
  return static_cast<const DeviceFontMatch*>(pdev->deviceFonts.matches);
}

const DeviceFontMatch* txt_GetDeviceFontMatch(const DriverPdev* pdev, std::uint32_t index) {
  std::uint32_t count = 0;
  const DeviceFontMatch* matches = txt_DeviceFontMatches(pdev, &count);
  return matches != nullptr && index < count ? &matches[index] : nullptr;
}

DeviceFontBlock* txt_DeviceFontBlock(const DriverPdev* pdev, ULONG face) {
  if (pdev == nullptr || pdev->deviceFonts.fonts == nullptr || face == 0 || face > pdev->deviceFonts.count)
    return nullptr;
  return static_cast<DeviceFontBlock*>(pdev->deviceFonts.fonts[face - 1]);
}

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

int txt_OpenFontRecordMap(DriverPdev* pdev, std::uint32_t recordNumber, DddRecord** record, CodeMap* map) {
  if (pdev == nullptr || record == nullptr || map == nullptr || pdev->modelFile == nullptr || recordNumber == 0 ||
      recordNumber > 0xFFFF)
    return -1;
  *record = nullptr;
  if (ddd_LoadRecord(1, pdev->modelFile, pdev->modelFile2, tarnmodel::kKindFont,
                     static_cast<WORD>(recordNumber), record) != kDddOk ||
      *record == nullptr) {
    if (*record != nullptr) ddd_FreeRecordOfType(record, kRecOwnType);
    return -1;
  }
  DWORD bytes = 0;
  const BYTE* data = ddd_GetFontData(*record, &bytes);
  if (data == nullptr || bytes <= kRecordHeaderBytes ||
      txt_OpenCodeMap(data + kRecordHeaderBytes, map, bytes - kRecordHeaderBytes) != 0) {
    ddd_FreeRecordOfType(record, kRecOwnType);
    return -1;
  }
  return 0;
}
