// Cursors: the system's shapes as shared handles and the current cursor.
// Nothing draws a pointer; the current cursor is what a window last asked
// for, which tests read back.
#include <atomic>
#include <cstdint>

#include "tarnplat/tarnplat.h"
#include "tarnplat/windows.h"
#include "model_table.h"
#include "user_internal.h"

namespace {

// One handle per offered shape: the address of its slot.
struct SystemCursor {
  std::uintptr_t id;
  char slot;
};
SystemCursor g_cursors[] = {{32512, 0}, {32514, 0}, {32649, 0}};
std::atomic<HCURSOR> g_current{nullptr};

}  // namespace

namespace tarnplat::user::local {

HCURSOR WINAPI LoadCursorWImpl(HINSTANCE hInstance, LPCWSTR lpCursorName) {
  const auto id = reinterpret_cast<std::uintptr_t>(lpCursorName);
  if (hInstance == nullptr && IS_INTRESOURCE(lpCursorName))
    for (SystemCursor& c : g_cursors)
      if (c.id == id) return static_cast<HCURSOR>(&c.slot);
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HCURSOR WINAPI SetCursorImpl(HCURSOR hCursor) { return g_current.exchange(hCursor); }

HCURSOR WINAPI GetCursorImpl() { return g_current.load(); }

}  // namespace tarnplat::user::local
