// The driver-wide font data: one glyph set of the 256 single-byte codes that
// every device font hands the engine, the glyph set of the Shift-JIS device
// fonts (read from the resource file on first use), and the critical
// section that guards them.
#include <cstddef>
#include <cstring>

#include "tarncore/core_base.h"
#include "tarnplat/byte_order.h"
#include "tarnrender/device_fonts.h"
#include "tarnrender/render.h"

namespace {

// The engine's glyph set for code page 0 (the ANSI code page), codes 0..255.
constexpr INT kGlyphSetCodePage = 0;
constexpr INT kGlyphSetFirstCode = 0;
constexpr INT kGlyphSetCodes = 256;

// The Shift-JIS glyph set in the resource file: four 32-bit values (the
// set's size, its code page, its glyph count, its run count), the runs
// (first character, count; 16-bit each), then a 16-bit glyph handle per
// character of the runs.
constexpr int kShiftJisSetType = 260;
constexpr int kShiftJisSetName = 6;
constexpr std::size_t kShiftJisHeadBytes = 16;
constexpr std::size_t kShiftJisRunBytes = 4;
constexpr std::size_t kShiftJisHandleBytes = 2;

CRITICAL_SECTION g_fontLock;
bool g_fontLockReady = false;
FD_GLYPHSET* g_glyphSet = nullptr;
FD_GLYPHSET* g_shiftJisSet = nullptr;  // GlobalAlloc'ed

using tarnplat::GetLe16;
using tarnplat::GetLe32;

// The engine's form of the resource's set; null when the resource is not
// one whole, consistent set.
FD_GLYPHSET* ReadShiftJisSet(const std::uint8_t* data, ULONG size) {
  if (data == nullptr || size < kShiftJisHeadBytes || GetLe32(data) != size) return nullptr;
  const std::uint32_t glyphs = GetLe32(data + 8);
  const std::uint32_t runs = GetLe32(data + 12);
  if (runs == 0 || std::uint64_t{runs} * kShiftJisRunBytes + std::uint64_t{glyphs} * kShiftJisHandleBytes !=
                       size - kShiftJisHeadBytes)
    return nullptr;
  const std::uint8_t* runData = data + kShiftJisHeadBytes;
  const std::uint8_t* handleData = runData + std::size_t{runs} * kShiftJisRunBytes;
  std::uint64_t total = 0;
  for (std::uint32_t r = 0; r < runs; ++r) total += GetLe16(runData + std::size_t{r} * kShiftJisRunBytes + 2);
  if (total != glyphs) return nullptr;

  const std::size_t handlesAt = offsetof(FD_GLYPHSET, awcrun) + std::size_t{runs} * sizeof(WCRUN);
  const std::size_t bytes = handlesAt + std::size_t{glyphs} * sizeof(HGLYPH);
  auto* set = static_cast<FD_GLYPHSET*>(GlobalAlloc(GPTR, bytes));
  if (set == nullptr) return nullptr;
  set->cjThis = static_cast<ULONG>(bytes);
  set->flAccel = GS_16BIT_HANDLES;
  set->cGlyphsSupported = glyphs;
  set->cRuns = runs;
  auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<std::uint8_t*>(set) + handlesAt);
  for (std::uint32_t g = 0; g < glyphs; ++g) handles[g] = GetLe16(handleData + std::size_t{g} * kShiftJisHandleBytes);
  for (std::uint32_t r = 0; r < runs; ++r) {
    const std::uint8_t* run = runData + std::size_t{r} * kShiftJisRunBytes;
    set->awcrun[r].wcLow = GetLe16(run);
    set->awcrun[r].cGlyphs = GetLe16(run + 2);
    set->awcrun[r].phg = handles;
    handles += set->awcrun[r].cGlyphs;
  }
  return set;
}

}  // namespace

bool txt_GlobalInit() {
  if (g_fontLockReady) return g_glyphSet != nullptr;
  if (!InitializeCriticalSectionAndSpinCount(&g_fontLock, tarncore::kLockSpinCount)) return false;
  g_fontLockReady = true;
  EnterCriticalSection(&g_fontLock);
  g_glyphSet = EngComputeGlyphSet(kGlyphSetCodePage, kGlyphSetFirstCode, kGlyphSetCodes);
  const bool made = g_glyphSet != nullptr;
  LeaveCriticalSection(&g_fontLock);
  if (!made) {
    // The driver does not start; nothing of it stays behind.
    DeleteCriticalSection(&g_fontLock);
    g_fontLockReady = false;
  }
  return made;
}

void txt_GlobalFree() {
  if (!g_fontLockReady) return;
  EnterCriticalSection(&g_fontLock);
  if (g_glyphSet != nullptr) EngFreeGlyphSet(g_glyphSet);
  g_glyphSet = nullptr;
  if (g_shiftJisSet != nullptr) GlobalFree(g_shiftJisSet);
  g_shiftJisSet = nullptr;
  LeaveCriticalSection(&g_fontLock);
  DeleteCriticalSection(&g_fontLock);
  g_fontLockReady = false;
}

FD_GLYPHSET* txt_GetGlyphSet() { return g_glyphSet; }

FD_GLYPHSET* txt_GetShiftJisGlyphSet() {
  if (!g_fontLockReady) return nullptr;
  EnterCriticalSection(&g_fontLock);
  if (g_shiftJisSet == nullptr) {
    ULONG size = 0;
    const auto* data = static_cast<const std::uint8_t*>(
        EngFindResource(utl_GetResourceModule(), kShiftJisSetName, kShiftJisSetType, &size));
    g_shiftJisSet = ReadShiftJisSet(data, size);
  }
  FD_GLYPHSET* set = g_shiftJisSet;
  LeaveCriticalSection(&g_fontLock);
  return set;
}
