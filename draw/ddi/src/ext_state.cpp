// The state of the escapes the driver offers applications.
#include <cstring>

#include "tarndraw/ext_escape.h"

namespace {
constexpr std::int16_t kNoOverride = -1;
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
