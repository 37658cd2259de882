// The stamp's settings as the stamp editor and the stamp preview read them:
// a devmode and printer data pair, and its numbers and font.
#pragma once

#include <cstdint>
#include <cstring>

#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarndm/dm_core.h"
#include "tarnplat/wingdi.h"
#include "tarnui/stamp_sync.h"

namespace tarnui::stamp_settings {

struct Settings {
  void* devmode = nullptr;
  void* printerData = nullptr;
};

// A number setting of any width; false for a missing setting, a string or a
// font.
inline bool ReadNumber(const Settings& s, std::uint16_t id, std::int64_t* out) {
  return fid_GetNumber(id, s.devmode, s.printerData, out);
}

// The stamp's font; false when it is missing or not a font.
inline bool ReadFont(const Settings& s, LOGFONTW* out) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(kFidStampFont, s.devmode, s.printerData, &type, &size, &holder) != tarndm::kDmaOk ||
      type != tarndm::kTypeLogFont || !holder.Pointer())
    return false;
  std::memcpy(out, holder.Pointer(), sizeof *out);
  return true;
}

}  // namespace tarnui::stamp_settings
