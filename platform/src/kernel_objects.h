// Threads, events and mutexes: the objects behind their handles, shared by
// the platform's own sources (thread.cpp, event.cpp, kernel_objects.cpp).
//
// Every copy of the platform in a process (each deliverable links one) sees
// one table of these handles: an event one module makes, another module
// signals. The table and the objects live in a process record
// (tarn_ProcessRecord, "TARN_KERNEL_OBJECTS") and in malloc memory, plain
// data only, since the copy that made an object may be unloaded while the
// others use it.
//
// A named object's state lives in a file mapped by every process of the same
// data directory (<root>/kernel_objects), so that it is one object across
// processes as well; unnamed objects keep the same state in their own block.
// Waits sleep on a futex "change count": the process's own for unnamed
// objects, the mapped file's when a named object is among them. Every change
// of any object bumps the process's count and the count of every file the
// process has mapped, so a wait over mixed objects wakes for each of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tarnplat/windows.h"

namespace tarn::detail::kobj {

enum Kind : std::uint32_t { kFree = 0, kEvent = 1, kMutex = 2, kThread = 3, kProcess = 4 };

// One process's handles on a named object.
struct Holder {
  std::int32_t pid;
  std::uint32_t count;
};
constexpr int kHolders = 16;
constexpr int kNameChars = MAX_PATH + 1;

// The state of one object. Fixed widths only: 32- and 64-bit processes map
// the same file.
struct State {
  std::uint32_t lock;  // futex lock guarding the fields below
  std::uint32_t kind;
  std::uint32_t manualReset;
  std::uint32_t signalled;  // event set; thread's routine returned
  std::int32_t ownerPid;    // mutex owner, 0 when free; a thread's own identity; a child's pid
  std::int32_t ownerTid;
  std::uint32_t recursion;
  std::uint32_t reserved;   // a child process's exit status once it ended
  Holder holders[kHolders];  // named objects only
  char16_t name[kNameChars];
  std::uint16_t pad;
};
static_assert(sizeof(State) == 32 + 8 * kHolders + 2 * kNameChars + 2, "State layout");

struct Segment;    // the mapped file of named objects
struct Mapping;    // this process's mapping of one such file

// One object as this process sees it (malloc memory, shared by every copy).
struct Object {
  std::uint64_t magic;
  std::uint32_t kind;
  std::uint32_t refs;  // handles, a running thread, waits in progress (under the record's lock)
  State* state;        // &own, or a slot of a mapped file
  Mapping* mapping;    // null for unnamed objects
  State own;
  // Threads only.
  std::uint32_t threadId;      // futex word: set by the thread when it starts
  std::uint32_t suspendCount;  // futex word: the thread waits while it is not 0
  std::int32_t priority;
  std::uint32_t exitCode;
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  // The thread's cancellable device wait: kIoPending while it is in one,
  // with kIoCancelled once another thread cancelled it.
  std::uint32_t io;
};
constexpr std::uint32_t kIoPending = 1, kIoCancelled = 2;

// A new object of `kind` with its own (unnamed) state and one reference.
Object* NewObject(Kind kind);
// The named object `name` (already without a Global\ or Local\ prefix) of
// `kind`: the existing one (*existed true) or, when `create`, a new one made
// by `init` under the file's lock. Null with the last error set otherwise.
Object* OpenNamed(const char16_t* name, Kind kind, bool create, bool* existed, void (*init)(State*, void*),
                  void* initArg);
// A handle for a reference the caller hands over.
HANDLE AddHandle(Object* object);
// The object behind a handle of this table, with a reference the caller
// gives back with Release; null (and ERROR_INVALID_HANDLE) otherwise, or
// when it is not of `kind` (kFree: any kind).
Object* Acquire(HANDLE handle, Kind kind);
void Release(Object* object);
// One more reference to an object the caller holds one of.
void AddReference(Object* object);
// CloseHandle of a handle of this table; false when it is not one.
bool CloseHandle(HANDLE handle);

// The futex lock of a State.
void Lock(std::uint32_t* word);
void Unlock(std::uint32_t* word);
// Wakes every wait after a change of any object.
void NotifyChange();
// The futex calls: wait while *word == expected, at most `ms` real
// milliseconds (INFINITE: no limit); wake every waiter.
void FutexWait(std::uint32_t* word, std::uint32_t expected, DWORD ms);
void FutexWakeAll(std::uint32_t* word);

// The calling thread's identity as mutexes record it.
std::int32_t CurrentPid();
std::int32_t CurrentTid();
// Whether the calling thread holds the mutex of this state (under its lock).
bool IsOwner(const State* s);

// The thread object of the calling thread (one the platform made, or one a
// thread it did not make was given on its first need), else null.
Object* CurrentThreadObject();
void SetCurrentThreadObject(Object* object);

// A child process (ownerPid) that has ended is reaped and its state marked
// signalled with its exit status; true when it has ended. Under the state's
// lock.
bool ReapChild(State* s);
// Keeps the pid of a running child whose last handle closed, to be reaped
// once it has ended (at a later CreateProcessW of this copy).
void ForgetChild(std::int32_t pid);

// A Win32 object name without "Global\" or "Local\"; false (last error set)
// when it is too long. An empty name stands for no name.
bool NormalizeName(LPCWSTR name, const char16_t** out);
// The same for an ANSI name (converted in the ANSI code page into `buffer`).
bool WidenName(LPCSTR name, std::u16string& buffer, LPCWSTR* out);

}  // namespace tarn::detail::kobj
