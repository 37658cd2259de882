// Capability checks that read the job's settings (job type, custom paper
// size) through the settings dictionary.

#include <cstring>

#include "tarncore/data_model.h"
#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"

namespace {

// Answers questions about job type and paper size by reading settings by number, and copies the
// custom paper size to or from the regular one. Reads share one helper that narrows the value;
// writes share another that first asks the data model for the setting's type and width. A setting
// that cannot be read turns into the answer no or 0.
constexpr WORD kIdJobType = 334;
constexpr WORD kIdCustomWidth = 1863;
constexpr WORD kIdCustomLength = 1864;
constexpr WORD kIdPaperLength = 9;
constexpr WORD kIdPaperWidth = 10;
constexpr WORD kIdSetting5200 = 5200;

// Every caller keeps the low byte or word only.
bool ReadNumber(WORD id, void* devmode, void* printerData, DWORD* out) {
  std::int64_t v = 0;
  if (!fid_GetNumber(id, devmode, printerData, &v)) return false;
  *out = static_cast<DWORD>(v);
  return true;
}

// Writes a 16-bit number in the setting's own type.
bool WriteWord(WORD id, void* devmode, void* printerData, WORD v) {
  tarndm::LookupResult row;
  if (dmr_LookupId(id, devmode, printerData, &row) != tarndm::kDmaOk) return false;
  // A nonzero presented type takes precedence over the row's own type.
  std::uint16_t type = row.presented ? row.presented : row.type;
  std::uint32_t width = 0;
  // Two bytes are the least that hold the number, eight the most that fit the buffer.
  if (!dmr_TypeSize(id, type, &width) || width < 2 || width > 8) return false;
  // Zeroed so that wider settings get the number zero-extended: 2970 (0x0B9A) in a four-byte
  // setting becomes 9A 0B 00 00.
  std::uint8_t value[8] = {};
  std::memcpy(value, &v, 2);
  return fid_SetValue(id, devmode, printerData, type, static_cast<std::int32_t>(width), value) == tarndm::kDmaOk;
}

}  // namespace

// Kind 2 is a fax without looking at the settings, kind 4 only if the low byte of the job type is
// 5, and no other kind is.
bool utl_IsFaxJob(DddFile* model, void* devmode, void* printerData) {
  int kind = utl_GetModelKind(model);
  if (kind == 2) return true;
  if (kind != 4) return false;
  DWORD jobType = 0;
  return ReadNumber(kIdJobType, devmode, printerData, &jobType) && (jobType & 0xFF) == 5;
}

bool pjl_IsMailboxJob(const ModelFeatureBits* words, void* devmode, void* printerData) {
  if (!utl_TestFeatureBit(words, FeatureBit(42))) return false;
  DWORD jobType = 0;
  return ReadNumber(kIdJobType, devmode, printerData, &jobType) && (jobType & 0xFF) == 3;
}

int utl_GetCustomPaperSize(void* devmode, void* printerData, WORD* width, WORD* length) {
  if (!width || !length) return 0;
  DWORD w = 0, l = 0;
  // Both values are read before either output is written, so a failure leaves both outputs
  // untouched.
  if (!ReadNumber(kIdCustomWidth, devmode, printerData, &w) || !ReadNumber(kIdCustomLength, devmode, printerData, &l)) {
    return 0;
  }
  *width = static_cast<WORD>(w);
  *length = static_cast<WORD>(l);
  return 1;
}

// Direction 0 copies custom to regular size, 1 the reverse; other values are refused.
int utl_SyncCustomPaperSize(int direction, void* devmode, void* printerData) {
  WORD from[2], to[2];
  if (direction == 0) {
    from[0] = kIdCustomLength, to[0] = kIdPaperLength;
    from[1] = kIdCustomWidth, to[1] = kIdPaperWidth;
  } else if (direction == 1) {
    from[0] = kIdPaperLength, to[0] = kIdCustomLength;
    from[1] = kIdPaperWidth, to[1] = kIdCustomWidth;
  } else {
    return 0;
  }
  DWORD a = 0, b = 0;
  if (!ReadNumber(from[0], devmode, printerData, &a) || !ReadNumber(from[1], devmode, printerData, &b)) return 0;
  // Both sources are known by now, but a 0 from here on may mean that the length was written and
  // the width was not.
  if (!WriteWord(to[0], devmode, printerData, static_cast<WORD>(a)) ||
      !WriteWord(to[1], devmode, printerData, static_cast<WORD>(b))) {
    return 0;
  }
  return 1;
}

WORD utl_GetSetting5200(void* devmode, void* printerData) {
  DWORD v = 0;
  // A 0 stands for an unreadable setting as well as for a stored zero.
  return ReadNumber(kIdSetting5200, devmode, printerData, &v) ? static_cast<WORD>(v) : 0;
}
