// A setting read as a number from a DEVMODE and printer data the caller
// holds. Every reader that wants "the setting's value as a number" goes
// through here, so that each value type is widened one way only: signed
// types keep their sign, unsigned ones stay positive.
#pragma once

#include <cstdint>
#include <limits>

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"

// The numbers a value of `type` holds as they are, by its width and sign: a
// number outside them would be stored as another one (65539 in two bytes
// is 3). The plain 32-bit integer (type 1) has no sign of its own, so both
// readings of its 32 bits are its numbers. False for texts, fonts and types
// without a width.
inline bool fid_NumberRangeOfType(std::uint16_t type, std::int64_t* low, std::int64_t* high) {
  std::int64_t lo = 0, hi = 0;
  switch (type) {
    case tarndm::kTypeInt32:
      lo = std::numeric_limits<std::int32_t>::min();
      hi = std::numeric_limits<std::uint32_t>::max();
      break;
    case tarndm::kTypeLong:
    case tarndm::kTypeInt:
      lo = std::numeric_limits<std::int32_t>::min();
      hi = std::numeric_limits<std::int32_t>::max();
      break;
    case tarndm::kTypeDword:
      hi = std::numeric_limits<std::uint32_t>::max();
      break;
    case tarndm::kTypeShort:
      lo = std::numeric_limits<std::int16_t>::min();
      hi = std::numeric_limits<std::int16_t>::max();
      break;
    case tarndm::kTypeWord:
      hi = std::numeric_limits<std::uint16_t>::max();
      break;
    case tarndm::kTypeByte:
      hi = std::numeric_limits<std::uint8_t>::max();
      break;
    default:
      return false;
  }
  if (low != nullptr) *low = lo;
  if (high != nullptr) *high = hi;
  return true;
}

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
