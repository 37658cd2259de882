// The driver-wide font data: one glyph set of the 256 single-byte codes that
// every device font hands the engine, and the critical section that guards it.
#include "tarncore/core_base.h"
#include "tarnrender/render.h"

namespace {

// The engine's glyph set for code page 0 (the ANSI code page), codes 0..255.
constexpr INT kGlyphSetCodePage = 0;
constexpr INT kGlyphSetFirstCode = 0;
constexpr INT kGlyphSetCodes = 256;

CRITICAL_SECTION g_fontLock;
bool g_fontLockReady = false;
FD_GLYPHSET* g_glyphSet = nullptr;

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
  LeaveCriticalSection(&g_fontLock);
  DeleteCriticalSection(&g_fontLock);
  g_fontLockReady = false;
}

FD_GLYPHSET* txt_GetGlyphSet() { return g_glyphSet; }
