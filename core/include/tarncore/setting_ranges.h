// The ranges some number settings keep on every model: the values the page
// placement can lay out, the TrueType options a DEVMODE can name. A model that lists options for such a setting
// narrows it further; a model that leaves the setting out leaves this range
// as the whole check, so a value outside it is refused when it is set rather
// than failing the job's first page.
#pragma once

#include <cstdint>

#include "tarncore/setting_ids.h"

namespace tarncore::fid {

inline constexpr std::int16_t kZoomPercentMin = 25;
inline constexpr std::int16_t kZoomPercentMax = 400;
inline constexpr std::int16_t kNupOrderMax = 6;
// The PCL XL protocol versions the job writer speaks (2.0 and 2.1, as
// major << 24 | minor << 16).
inline constexpr std::int32_t kProtocolVersionFirst = 0x02000000;
inline constexpr std::int32_t kProtocolVersionLast = 0x02010000;

struct SettingRange {
  std::uint16_t id;
  std::int32_t low, high;
};

inline constexpr SettingRange kSettingRanges[] = {
    {kZoomPercent, kZoomPercentMin, kZoomPercentMax},
    {kNupOrder, 0, kNupOrderMax},
    {kProtocolVersion, kProtocolVersionFirst, kProtocolVersionLast},
    {kTrueTypeOption, kTrueTypeOptionFirst, kTrueTypeOptionLast},
};

// The range of setting `id`, or null when it keeps none of its own.
constexpr const SettingRange* FindSettingRange(std::uint16_t id) {
  for (const SettingRange& r : kSettingRanges)
    if (r.id == id) return &r;
  return nullptr;
}

}  // namespace tarncore::fid
