// Saved device-context states, the mapping calls the front offers, and the
// simple text and polygon calls built on the drawing calls.
#include <map>
#include <mutex>
#include <vector>

#include "front_internal.h"

namespace tarn::gdi::front {
namespace {

// Keeps a stack of saved drawing states per device context and offers mapping, text and polygon
// calls over the drawing state and path calls. SaveDC pushes a copy of the current state, and
// RestoreDC copies one back and drops it with those saved after it. g_savedLock guards the map of
// stacks, not the live states. The polygon calls check their input, then build one path from
// Polyline and CloseFigure.
std::mutex g_savedLock;
// The saved states of each device context (printer or memory), oldest first.
std::map<const void*, std::vector<DrawState>> g_saved;

}  // namespace

void ForgetSavedStates(const void* dc) {
  std::lock_guard<std::mutex> lock(g_savedLock);
  g_saved.erase(dc);
}

// Tests for the key alone, which works because RestoreDC erases a stack once it is empty.
bool HasSavedStates(const void* dc) {
  std::lock_guard<std::mutex> lock(g_savedLock);
  return g_saved.count(dc) != 0;
}

}  // namespace tarn::gdi::front

using namespace tarn::gdi::front;

namespace tarn::gdi::front::local {

int WINAPI SaveDC(HDC hdc) {
  DrawState* state = StateOf(hdc);
  if (!state) return 0;
  std::lock_guard<std::mutex> lock(g_savedLock);
  auto& stack = g_saved[hdc];
  stack.push_back(*state);
  // The new depth doubles as the level RestoreDC accepts, counted from 1.
  return static_cast<int>(stack.size());
}

BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC) {
  DrawState* state = StateOf(hdc);
  if (!state) return FALSE;
  std::lock_guard<std::mutex> lock(g_savedLock);
  auto found = g_saved.find(hdc);
  const long long depth = found == g_saved.end() ? 0 : static_cast<long long>(found->second.size());
  // Negative values count back from the newest: at depth 3, -1 gives level 3 and -3 gives level 1.
  // An argument of 0 is refused, as is a level outside the stack.
  const long long level = nSavedDC < 0 ? depth + 1 + nSavedDC : nSavedDC;
  if (nSavedDC == 0 || level < 1 || level > depth) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& stack = found->second;
  *state = stack[static_cast<std::size_t>(level - 1)];
  // Restoring level 2 of 3 leaves just level 1; the restored state is used up.
  stack.resize(static_cast<std::size_t>(level - 1));
  if (stack.empty()) g_saved.erase(found);
  return TRUE;
}

int WINAPI SetMapMode(HDC hdc, int iMode) {
  if (!StateOf(hdc)) return 0;
  if (iMode != MM_TEXT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The answer is the previous mode, which can be no other, since no other is accepted.
  return MM_TEXT;
}

BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt) {
  if (DrawState* memory = MemoryState(hdc)) {
    // Memory device contexts move their logical origin on the bitmap.
    if (lppt) *lppt = memory->viewportOrigin;
    memory->viewportOrigin = POINT{x, y};
    return TRUE;
  }
  if (!FindDc(hdc)) return FALSE;
  // A printer context has a fixed origin: setting (0, 0) succeeds and other values are refused.
  if (x != 0 || y != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lppt) *lppt = POINT{0, 0};
  return TRUE;
}

BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint) {
  if (!StateOf(hdc) || !lppoint) {
    if (!lppoint) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lppoint = POINT{0, 0};
  return TRUE;
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
  // Negative counts are stopped before the cast, where -1 would become 4294967295. A null string
  // is fine when the count is 0.
  if (c < 0 || (c > 0 && !lpString)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, static_cast<UINT>(c), nullptr);
}

BOOL WINAPI Polygon(HDC hdc, const POINT* apt, int cpt) {
  const INT counts[1] = {cpt};
  return local::PolyPolygon(hdc, apt, counts, 1);
}

BOOL WINAPI PolyPolygon(HDC hdc, const POINT* apt, const INT* asz, int csz) {
  if (IsMemoryDc(hdc)) return MemoryPolyPolygon(hdc, apt, asz, csz);
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (!apt || !asz || csz <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Counts are checked before a path is begun, so a bad one cannot leave earlier figures behind.
  for (int i = 0; i < csz; ++i)
    if (asz[i] < 2) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  // Each polygon is a closed figure of one path, filled and outlined at once.
  auto figures = [&] {
    const POINT* at = apt;
    for (int i = 0; i < csz; ++i) {
      if (!local::Polyline(hdc, at, asz[i]) || !CloseFigure(hdc)) return false;
      // The points lie end to end: with counts 3 and 4, the second figure starts at apt[3].
      at += asz[i];
    }
    return true;
  };
  // With a path already open, the figures join it and the caller decides when to draw it.
  if (dc->draw.inPath) return figures();
  if (!BeginPath(hdc)) return FALSE;
  if (!figures() || !EndPath(hdc)) {
    // Discards the half-built path so that it does not linger in the context.
    AbortPath(hdc);
    return FALSE;
  }
  return StrokeAndFillPath(hdc);
}

}  // namespace tarn::gdi::front::local
