// The state of the escapes the driver offers applications (ExtEscapeState),
// kept in the PDEV and moved with the job on a reset.
#pragma once

#include <cstdint>

struct ExtEscapeState {
  std::uint32_t extEnabled;
  std::uint32_t extVersion;
  std::uint32_t extLayoutFlags;
  std::uint32_t extModeAllowed;
  std::uint16_t passSeqCounter;
  std::uint16_t passSeqId;
  std::uint32_t passTotal;
  std::uint32_t passReceived;
  std::int16_t ovNupCount, ovNupOrder, ovNupOrient, ovPoster, ovPosterTiles, ovDuplex;  // -1: no override
  std::uint16_t extVariant;
  std::uint32_t extMode;
  std::uint32_t savedValid;
  std::uint16_t savedNupCount, savedNupOrder, savedNupOrient, savedPoster, savedPosterTiles, savedDuplex,
      savedColourMode;
};

// Sets the state up when GDIINFO is filled: switched off, no overrides.
void gd_ExtStateInit(ExtEscapeState* state, std::uint32_t version, std::uint32_t layoutFlags,
                     std::uint32_t modeAllowed);
