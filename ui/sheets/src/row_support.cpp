#include "tarnui/row_support.h"

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"

int uiu_GetPageItemValue(const tarnui::CallContext* context, std::uint16_t id, std::int64_t* value) {
  if (!value) return 0;
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetCallSettings(context, &devmode, &printerData) || !devmode) return 0;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return 0;
  switch (type) {
    case tarndm::kTypeDword:
      *value = fid_ValueToDword(type, &holder);
      return 1;
    case tarndm::kTypeInt32:
    case tarndm::kTypeLong:
    case tarndm::kTypeInt:
    case tarndm::kTypeShort:
    case tarndm::kTypeWord:
    case tarndm::kTypeByte:
      *value = fid_ValueToInt(type, &holder);
      return 1;
    default:
      return 0;
  }
}
