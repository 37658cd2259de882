// Shared between the DEVMODE sources: the FunctionIDs they name, and
// reading and writing one setting as a number in the setting's own type.
#pragma once

#include <cstdint>

#include "tarncore/data_model.h"
#include "tarncore/setting_ids.h"
#include "tarncore/utils.h"
#include "tarncst/cst_engine.h"
#include "tarndm/dm_core.h"

namespace tarndevmode {

// FunctionIDs of the public DEVMODE fields.
inline constexpr std::uint16_t kFidDmSpecVersion = 0x0002;
inline constexpr std::uint16_t kFidDmDriverVersion = 0x0003;
inline constexpr std::uint16_t kFidDmSize = 0x0004;
inline constexpr std::uint16_t kFidDmDriverExtra = tarncore::fid::kDriverExtra;
inline constexpr std::uint16_t kFidDmFields = tarncore::fid::kDevmodeFields;
inline constexpr std::uint16_t kFidDmOrientation = tarncore::fid::kOrientation;
inline constexpr std::uint16_t kFidDmPaperSize = tarncst::kFidPaperSize;
inline constexpr std::uint16_t kFidDmPaperLength = tarncore::fid::kPaperLength;
inline constexpr std::uint16_t kFidDmPaperWidth = tarncore::fid::kPaperWidth;
inline constexpr std::uint16_t kFidDmScale = tarncore::fid::kScale;
inline constexpr std::uint16_t kFidDmCopies = tarncore::fid::kCopies;
inline constexpr std::uint16_t kFidDmDefaultSource = tarncst::kFidPaperSource;
inline constexpr std::uint16_t kFidDmResolution = 0x000E;  // print quality and Y resolution packed
inline constexpr std::uint16_t kFidDmColor = tarncore::fid::kColor;
inline constexpr std::uint16_t kFidDmDuplex = tarncore::fid::kDuplex;
inline constexpr std::uint16_t kFidDmTTOption = tarncore::fid::kTrueTypeOption;
inline constexpr std::uint16_t kFidDmCollate = tarncore::fid::kCollate;
inline constexpr std::uint16_t kFidDmFormName = tarncore::fid::kFormName;
inline constexpr std::uint16_t kFidDmPrintQuality = tarncore::fid::kResolution;
inline constexpr std::uint16_t kFidDmYResolution = tarncore::fid::kResolutionY;
inline constexpr std::uint16_t kFidDmIcmMethod = 0x0016;
inline constexpr std::uint16_t kFidDmIcmIntent = 0x0017;
inline constexpr std::uint16_t kFidDmMediaType = 0x0018;
inline constexpr std::uint16_t kFidDmDitherType = 0x0019;

// Private settings the rules read or keep in step.
inline constexpr std::uint16_t kFidPrivateVersion = 0x0101;
inline constexpr std::uint16_t kFidLayoutRevision = 0x0102;
inline constexpr std::uint16_t kFidModelName = tarncore::fid::kModelName;
inline constexpr std::uint16_t kFidBinSetting = tarncst::kFidInputSource;
inline constexpr std::uint16_t kFidMediaSetting = 0x0184;   // the two settings the form database's
inline constexpr std::uint16_t kFidMediaSetting2 = 0x01C5;  // media type goes into
inline constexpr std::uint16_t kFidColorMode = tarncore::fid::kColourMode;
inline constexpr std::uint16_t kFidTrueTypeMode = tarncore::fid::kTrueTypeMode;
inline constexpr std::uint16_t kFidIcmMode = 0x0125;
inline constexpr std::uint16_t kFidMonochrome = 0x0159;
inline constexpr std::uint16_t kFidBinSyncMode = 0x01C9;
inline constexpr std::uint16_t kFidScaleEnabled = 0x052C;
inline constexpr std::uint16_t kFidPaperOrder = 0x0533;
inline constexpr std::uint16_t kFidPaperCodeFirst = 0x0549;
inline constexpr std::uint16_t kFidKeepUserSize = 0x1450;
inline constexpr std::uint16_t kFidFormDbMerge = 0x1451;
inline constexpr std::uint16_t kFidForceColorMode = tarncore::fid::kColourModeFixed;

// Frees a conflict report (for std::unique_ptr).
struct ReportDeleter {
  void operator()(CstConflictReport* r) const { cst_FreeConflictReport(r); }
};

// Frees a GlobalAlloc block (for std::unique_ptr).
struct GlobalDeleter {
  void operator()(void* p) const { GlobalFree(p); }
};

// The setting's value as a number; false when it cannot be read as one.
inline bool ReadNumber(std::uint16_t id, void* devmode, void* printerData, std::int64_t* out) {
  const CstSettingsRef settings{nullptr, devmode, printerData};
  return cst_ReadSettingNumber(&settings, nullptr, id, out) == tarndm::kDmaOk;
}

// Writes a number in the setting's own type and size.
inline bool WriteNumber(std::uint16_t id, void* devmode, void* printerData, std::int64_t value) {
  tarndm::LookupResult row;
  if (dmr_LookupId(id, devmode, printerData, &row) != tarndm::kDmaOk) return false;
  tarncore::FidValueHolder holder;
  holder.SetRaw(static_cast<std::uint64_t>(value));
  return fid_SetValueSized(id, devmode, printerData, -1, row.presented ? row.presented : row.type, holder.bytes);
}

// Writes a text setting (the text and its NUL).
inline bool WriteText(std::uint16_t id, void* devmode, void* printerData, const WCHAR* text) {
  const auto size = static_cast<std::int32_t>((utl_WideLength(text) + 1) * sizeof(WCHAR));
  return fid_SetValueSized(id, devmode, printerData, size, tarndm::kTypeString, &text);
}

// Adds and removes bits of a DEVMODE's dmFields.
inline bool UpdateDmFields(void* devmode, DWORD set, DWORD clear) {
  std::int64_t fields = 0;
  if (!ReadNumber(kFidDmFields, devmode, nullptr, &fields)) return false;
  return WriteNumber(kFidDmFields, devmode, nullptr, (static_cast<DWORD>(fields) & ~clear) | set);
}

}  // namespace tarndevmode
