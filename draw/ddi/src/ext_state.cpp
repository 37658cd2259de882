// The state of the escapes the driver offers applications, and how its
// overrides reach the job's settings for the length of the job.
#include <cstring>

#include "tarncore/fid.h"
#include "tarndraw/data_model_binding.h"
#include "tarndraw/ext_escape.h"
#include "tarndraw/pdev.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"

namespace {

using namespace tarndraw;

constexpr std::int16_t kNoOverride = -1;
constexpr std::int16_t kColourModePerPage = 0;

// The settings the overrides stand for, each with its saved value and its
// override (none for the colour mode, which follows extMode).
struct OverriddenSetting {
  std::uint16_t id;
  std::uint16_t ExtEscapeState::*saved;
  std::int16_t ExtEscapeState::*override;
};
constexpr OverriddenSetting kOverridden[] = {
    {fid::kDuplex, &ExtEscapeState::savedDuplex, &ExtEscapeState::ovDuplex},
    {fid::kPagesPerSheet, &ExtEscapeState::savedNupCount, &ExtEscapeState::ovNupCount},
    {fid::kNupOrder, &ExtEscapeState::savedNupOrder, &ExtEscapeState::ovNupOrder},
    {fid::kDocOrientation, &ExtEscapeState::savedNupOrient, &ExtEscapeState::ovNupOrient},
    {fid::kLayout, &ExtEscapeState::savedPoster, &ExtEscapeState::ovPoster},
    {fid::kPosterTiles, &ExtEscapeState::savedPosterTiles, &ExtEscapeState::ovPosterTiles},
    {fid::kColourMode, &ExtEscapeState::savedColourMode, nullptr},
};

// Writes the value in the setting's own type and size.
int Write(DriverPdev* pdev, std::uint16_t id, std::uint16_t value) {
  tarncore::FidValueHolder holder;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  if (dml_GetValue(id, pdev->devmode, pdev->printerData, &type, &size, &holder) != 0 || size <= 0 ||
      size > static_cast<std::int32_t>(sizeof holder.bytes))
    return -1;
  // Signed settings take -1 and the like as their own negative values.
  holder.SetRaw(static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(value))));
  return dml_SetValue(id, pdev->devmode, pdev->printerData, type, size, holder.bytes) == 0 ? 0 : -1;
}

}  // namespace

void gd_ExtStateInit(ExtEscapeState* state, std::uint32_t version, std::uint32_t layoutFlags,
                     std::uint32_t modeAllowed) {
  if (state == nullptr) return;
  std::memset(state, 0, sizeof *state);
  state->extVersion = version;
  state->extLayoutFlags = layoutFlags;
  state->extModeAllowed = modeAllowed;
  state->ovNupCount = state->ovNupOrder = state->ovNupOrient = kNoOverride;
  state->ovPoster = state->ovPosterTiles = state->ovDuplex = kNoOverride;
  state->extVariant = static_cast<std::uint16_t>(kNoOverride);
}

int gd_ExtStateApply(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  ExtEscapeState& s = pdev->extState;
  // A second job header on the same settings starts from the job's own values.
  if (s.savedValid != 0 && gd_ExtStateRestore(pdev) != 0) return -1;
  for (const OverriddenSetting& o : kOverridden)
    s.*o.saved = static_cast<std::uint16_t>(gd_GetSettingShort(pdev, o.id));
  s.savedValid = 1;
  int rc = 0;
  for (const OverriddenSetting& o : kOverridden)
    if (o.override != nullptr && s.*o.override != kNoOverride)
      rc |= Write(pdev, o.id, static_cast<std::uint16_t>(s.*o.override));
  if (s.extMode != 0) rc |= Write(pdev, fid::kColourMode, kColourModePerPage);
  return rc;
}

int gd_ExtStateRestore(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  ExtEscapeState& s = pdev->extState;
  if (s.savedValid == 0) return 0;
  int rc = 0;
  for (const OverriddenSetting& o : kOverridden) rc |= Write(pdev, o.id, s.*o.saved);
  if (rc == 0) s.savedValid = 0;
  return rc;
}
