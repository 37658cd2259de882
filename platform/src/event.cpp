// Events and mutexes, unnamed or named (kernel_objects.h).
#include <string>

#include "kernel_objects.h"

namespace {

using namespace tarn::detail::kobj;

// Implements the Win32 event and mutex calls on shared kernel objects whose State holds the signal
// flag or the owner and recursion count. The ANSI entry points widen the name and call the wide
// ones, which go through CreateObject or OpenObject to get an object and then a handle for it.
// Later calls turn the handle back into an object with Acquire, change State under its lock,
// announce changes that may let a waiter go on, and Release the object.
struct EventInit {
  bool manualReset;
  bool initialState;
};

void InitEvent(State* s, void* arg) {
  const auto* init = static_cast<const EventInit*>(arg);
  s->manualReset = init->manualReset ? 1 : 0;
  s->signalled = init->initialState ? 1 : 0;
}

// Writes nothing when the caller did not ask for ownership. Otherwise recursion starts at 1, so a
// single ReleaseMutex frees the mutex.
void InitMutex(State* s, void* arg) {
  if (*static_cast<const bool*>(arg)) {
    s->ownerPid = CurrentPid();
    s->ownerTid = CurrentTid();
    s->recursion = 1;
  }
}

// Create* of both kinds: an unnamed object, or the named one (made when it is
// not there; ERROR_ALREADY_EXISTS when it was, and then the arguments are
// not applied).
HANDLE CreateObject(Kind kind, LPCWSTR rawName, void (*init)(State*, void*), void* initArg) {
  const char16_t* name = nullptr;
  if (!NormalizeName(rawName, &name)) return nullptr;
  Object* o = nullptr;
  bool existed = false;
  // A successful NormalizeName can still leave name null, which selects the unnamed object here.
  if (name) {
    o = OpenNamed(name, kind, true, &existed, init, initArg);
  } else {
    o = NewObject(kind);
    if (o) init(o->state, initArg);
  }
  if (!o) return nullptr;
  HANDLE h = AddHandle(o);
  // Set last, and only on success, so that a failed AddHandle does not have its error overwritten.
  if (h) SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return h;
}

HANDLE OpenObject(Kind kind, LPCWSTR rawName) {
  const char16_t* name = nullptr;
  if (!rawName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!NormalizeName(rawName, &name)) return nullptr;
  // Unlike CreateObject, opening needs a name to look up, so one that normalizes to nothing is an
  // error.
  if (!name) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  bool existed = false;
  Object* o = OpenNamed(name, kind, false, &existed, nullptr, nullptr);
  if (!o) return nullptr;
  HANDLE h = AddHandle(o);
  if (h) SetLastError(ERROR_SUCCESS);
  return h;
}

BOOL SetSignalled(HANDLE h, bool signalled) {
  Object* o = Acquire(h, kEvent);
  if (!o) return FALSE;
  Lock(&o->state->lock);
  o->state->signalled = signalled ? 1 : 0;
  Unlock(&o->state->lock);
  // Only setting can release a waiter, so a reset is not announced.
  if (signalled) NotifyChange();
  Release(o);
  return TRUE;
}

// The ANSI forms: the name converted from the ANSI code page, then the wide form.
template <class Call>
HANDLE WithWideName(LPCSTR name, Call call) {
  // Lives until call returns, so a wide pointer into it stays valid throughout.
  std::u16string buffer;
  LPCWSTR wide = nullptr;
  if (!WidenName(name, buffer, &wide)) return nullptr;
  return call(wide);
}

}  // namespace

extern "C" {

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  EventInit init{bManualReset != FALSE, bInitialState != FALSE};
  return CreateObject(kEvent, lpName, InitEvent, &init);
}

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
  return WithWideName(lpName, [&](LPCWSTR name) { return CreateEventW(sa, bManualReset, bInitialState, name); });
}

HANDLE WINAPI OpenEventW(DWORD, BOOL, LPCWSTR lpName) { return OpenObject(kEvent, lpName); }

HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
  return WithWideName(lpName, [&](LPCWSTR name) { return OpenEventW(dwDesiredAccess, bInheritHandle, name); });
}

BOOL WINAPI SetEvent(HANDLE hEvent) { return SetSignalled(hEvent, true); }
BOOL WINAPI ResetEvent(HANDLE hEvent) { return SetSignalled(hEvent, false); }

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  bool owner = bInitialOwner != FALSE;
  return CreateObject(kMutex, lpName, InitMutex, &owner);
}

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL bInitialOwner, LPCSTR lpName) {
  return WithWideName(lpName, [&](LPCWSTR name) { return CreateMutexW(sa, bInitialOwner, name); });
}

HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR lpName) { return OpenObject(kMutex, lpName); }

HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName) {
  return WithWideName(lpName, [&](LPCWSTR name) { return OpenMutexW(dwDesiredAccess, bInheritHandle, name); });
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
  Object* o = Acquire(hMutex, kMutex);
  if (!o) return FALSE;
  State* s = o->state;
  Lock(&s->lock);
  const bool owner = IsOwner(s) && s->recursion > 0;
  bool freed = false;
  // The owner test comes first, so a foreign thread never lowers the count. With recursion 2, the
  // first release leaves 1 and keeps the owner; the second reaches 0, clears it and notifies.
  if (owner && --s->recursion == 0) {
    s->ownerPid = 0;
    s->ownerTid = 0;
    freed = true;
  }
  Unlock(&s->lock);
  if (freed) NotifyChange();
  Release(o);
  // Uses the result taken under the lock, because State may have changed hands since.
  if (!owner) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
