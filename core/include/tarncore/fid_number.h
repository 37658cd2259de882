// A setting read as a number from a DEVMODE and printer data the caller
// holds. Every reader that wants "the setting's value as a number" goes
// through here, so that each value type is widened one way only: signed
// types keep their sign, unsigned ones stay positive.
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"

// The number a holder carries for a value of `type`: the DWORD type through
// fid_ValueToDword, every other integer type through fid_ValueToInt. False,
// and `out` left alone, for texts, fonts and types without a width.
inline bool fid_ValueToNumber(std::uint16_t type, const tarncore::FidValueHolder* holder, std::int64_t* out) {
  if (holder == nullptr || out == nullptr) return false;
  switch (type) {
    case tarndm::kTypeDword:
      *out = fid_ValueToDword(type, holder);
      return true;
    case tarndm::kTypeInt32:
    case tarndm::kTypeLong:
    case tarndm::kTypeInt:
    case tarndm::kTypeShort:
    case tarndm::kTypeWord:
    case tarndm::kTypeByte:
      *out = fid_ValueToInt(type, holder);
      return true;
    default:
      return false;
  }
}

// The setting's value widened by its type. False, and `out` left alone, when
// the setting cannot be read or is a text or a font.
inline bool fid_GetNumber(std::uint16_t id, void* devmode, void* printerData, std::int64_t* out) {
  if (out == nullptr) return false;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  return fid_ValueToNumber(type, &holder, out);
}
