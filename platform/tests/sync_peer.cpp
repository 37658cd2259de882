// Another process of the same data directory, for the tests of named events
// and mutexes. Commands (names in UTF-8):
//   set-event NAME          open the event and set it; exit 0, 2 when missing
//   wait-event NAME MS      open the event and wait; exit 0 signalled, 1 time-out, 2 missing
//   hold-mutex NAME         open the mutex, take it and end without releasing it; exit 0
//   end-watched NAME        return from main while a thread of the platform's and a
//                           std::thread wait for the main thread's own handle, and the
//                           main thread is in a cancellable wait; exit 0 (NAME unused)
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "tarnplat/windows.h"

int main(int argc, char** argv) {
  if (argc < 3) return 64;
  const std::string command = argv[1];
  const std::u16string name = tarn_FromUtf8(argv[2]);
  if (command == "set-event") {
    HANDLE h = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (!h) return 2;
    const BOOL set = SetEvent(h);
    CloseHandle(h);
    return set ? 0 : 3;
  }
  if (command == "wait-event" && argc >= 4) {
    HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, name.c_str());
    if (!h) return 2;
    const DWORD r = WaitForSingleObject(h, static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)));
    CloseHandle(h);
    return r == WAIT_OBJECT_0 ? 0 : 1;
  }
  if (command == "hold-mutex") {
    HANDLE h = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    if (!h) return 2;
    return WaitForSingleObject(h, 30000) == WAIT_OBJECT_0 ? 0 : 1;  // ends holding it
  }
  if (command == "end-watched") {
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                         DUPLICATE_SAME_ACCESS))
      return 3;
    auto watch = [](LPVOID h) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(h), INFINITE); };
    HANDLE watcher = CreateThread(nullptr, 0, watch, self, 0, nullptr);
    if (!watcher) return 4;
    std::thread([self, watch] { watch(self); }).detach();
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL)) return 5;
    tarn_BeginCancellableIo();
    return 0;  // the handles stay open, the waits go on
  }
  return 64;
}
