// The window table of this process (one for every copy of the platform,
// window_table.h).
#include "tarnplat/tarnplat.h"
#include "tarnplat/window.h"
#include "window_table.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "tarnplat/windows.h"

namespace {

struct Window {
  HWND parent = nullptr;
  HWND owner = nullptr;  // a top-level window's owner
  HINSTANCE instance = nullptr;
};

constexpr std::uint32_t kSerialBits = 16;
constexpr std::uint32_t kSerialMask = (1u << kSerialBits) - 1;

struct Table {
  std::mutex mu;
  const tarnplat::WindowHooks* hooks = nullptr;
  std::unordered_map<std::uintptr_t, Window> windows;
  std::uint32_t lastSerial = 0;
};

Table& T() {
  static Table* t = tarn_Kept(new Table);  // lives past static destructors
  return *t;
}

std::uintptr_t Key(HWND w) { return reinterpret_cast<std::uintptr_t>(w); }

// The next free handle of this process; null when every serial is in use.
// Caller holds the table's lock.
HWND NextHandle(Table& t) {
  const std::uintptr_t process = (GetCurrentProcessId() & 0xFFFFu) << kSerialBits;
  for (std::uint32_t tries = 0; tries < kSerialMask; ++tries) {
    t.lastSerial = t.lastSerial % kSerialMask + 1;  // 1 .. 65535, never 0
    const std::uintptr_t value = process | t.lastSerial;
    if (t.windows.find(value) == t.windows.end()) return reinterpret_cast<HWND>(value);
  }
  return nullptr;
}

// The entry of a window, or null (with the last error set). Caller holds the lock.
const Window* Find(Table& t, HWND w) {
  const auto it = t.windows.find(Key(w));
  if (w == nullptr || it == t.windows.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

namespace tarnplat::win32ext::local {

HWND CreateTableWindow(HWND parent, HINSTANCE instance, HWND owner) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  if (parent != nullptr && Find(t, parent) == nullptr) return nullptr;
  if (parent == nullptr && owner != nullptr) {
    const Window* o = Find(t, owner);
    if (o == nullptr) return nullptr;
    // A window is owned by a top-level window, never by a child.
    while (o->parent != nullptr) {
      owner = o->parent;
      o = &t.windows.at(Key(owner));
    }
  }
  const HWND w = NextHandle(t);
  if (w == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  t.windows[Key(w)] = Window{parent, parent == nullptr ? owner : nullptr, instance};
  return w;
}

BOOL SetTableParent(HWND window, HWND parent) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  if (Find(t, window) == nullptr) return FALSE;
  if (parent != nullptr) {
    // Walk up from the new parent: meeting the window would make it its own ancestor.
    for (HWND up = parent; up != nullptr;) {
      const Window* w = Find(t, up);
      if (w == nullptr) return FALSE;
      if (up == window) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      up = w->parent;
    }
  }
  Window& w = t.windows.at(Key(window));
  w.parent = parent;
  w.owner = nullptr;
  return TRUE;
}

void SetWindowHooks(const WindowHooks* hooks) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  t.hooks = hooks;
}

const WindowHooks* CurrentWindowHooks() {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  return t.hooks;
}


BOOL WINAPI IsWindow(HWND hWnd) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  return hWnd != nullptr && t.windows.count(Key(hWnd)) != 0 ? TRUE : FALSE;
}

HWND WINAPI GetParent(HWND hWnd) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  const Window* w = Find(t, hWnd);
  if (w == nullptr) return nullptr;
  return w->parent != nullptr ? w->parent : w->owner;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mu);
  const Window* w = Find(t, hwnd);
  if (w == nullptr) return nullptr;
  switch (gaFlags) {
    case GA_PARENT:
      return w->parent;
    case GA_ROOT:
    case GA_ROOTOWNER: {
      HWND root = hwnd;
      while (w->parent != nullptr) {  // a parent is destroyed with its children, so it is there
        root = w->parent;
        w = &t.windows.at(Key(root));
      }
      // Owned windows go with their owner, so an owner is there as well.
      while (gaFlags == GA_ROOTOWNER && w->owner != nullptr) {
        root = w->owner;
        w = &t.windows.at(Key(root));
      }
      return root;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
  Table& t = T();
  std::unique_lock<std::mutex> lock(t.mu);
  const Window* w = Find(t, hWnd);
  if (w == nullptr) return 0;
  if (nIndex == GWLP_HINSTANCE) return reinterpret_cast<LONG_PTR>(w->instance);
  const tarnplat::WindowHooks* hooks = t.hooks;
  lock.unlock();  // the window model answers the other indexes
  LONG_PTR value = 0;
  if (hooks != nullptr && hooks->getLong != nullptr && hooks->getLong(hWnd, nIndex, &value)) return value;
  SetLastError(ERROR_INVALID_INDEX);
  return 0;
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  Table& t = T();
  std::unique_lock<std::mutex> lock(t.mu);
  if (Find(t, hWnd) == nullptr) return FALSE;
  // The window, the windows it owns and, level by level, every window below them.
  std::vector<std::uintptr_t> doomed{Key(hWnd)};
  for (std::size_t i = 0; i < doomed.size(); ++i)
    for (const auto& [key, window] : t.windows)
      if (Key(window.parent) == doomed[i] || Key(window.owner) == doomed[i]) doomed.push_back(key);
  const tarnplat::WindowHooks* hooks = t.hooks;
  if (hooks != nullptr && hooks->destroying != nullptr) {
    // The window model sends its destroy messages with the table unlocked,
    // since window procedures call back into it.
    std::vector<HWND> handles;
    for (std::uintptr_t key : doomed) handles.push_back(reinterpret_cast<HWND>(key));
    lock.unlock();
    hooks->destroying(handles.data(), handles.size());
    lock.lock();
  }
  for (std::uintptr_t key : doomed) t.windows.erase(key);
  return TRUE;
}

}  // namespace tarnplat::win32ext::local
