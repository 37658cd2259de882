// Child processes: CreateProcessW over posix_spawn (never a shell), with the
// command line split as the C runtime splits it, and process handles that a
// wait sees signalled once the child has ended.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "tarnplat/tarnplat.h"
#include "internal.h"
#include "kernel_objects.h"

// Starts a child from a Windows command line and answers its exit code by polling. CreateProcessW
// splits the line, spawns the mapped program and stores the pid in a process object that both
// returned handles share. GetExitCodeProcess has ReapChild collect the status without blocking and
// keep it in that object, since the system hands it out once. Pids given to ForgetChild wait in a
// locked list that the next CreateProcessW sweeps.
extern char** environ;

namespace {

using namespace tarn::detail::kobj;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Children whose handles were all closed while they ran.
std::mutex& ForgottenLock() {
  static std::mutex m;
  return m;
}
std::vector<pid_t>& Forgotten() {
  static std::vector<pid_t> pids;
  return pids;
}

// Waits for each pid by number, since waitpid(-1) would also take the status of children whose
// handles are still open. A running child stays listed.
void ReapForgotten() {
  std::lock_guard<std::mutex> lock(ForgottenLock());
  auto& pids = Forgotten();
  for (auto it = pids.begin(); it != pids.end();) {
    int status = 0;
    const pid_t r = waitpid(*it, &status, WNOHANG);
    if (r == *it || (r < 0 && errno == ECHILD))
      it = pids.erase(it);
    else
      ++it;
  }
}

// exit(3) gives 3 and death by signal 9 gives 128 + 9 = 137, so a result stays below STILL_ACTIVE
// (259).
DWORD ExitStatus(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
  return 0;
}

}  // namespace

namespace tarn::detail::kobj {

// The signalled check comes first because a second waitpid would get ECHILD and replace the real
// code with 0.
bool ReapChild(State* s) {
  if (s->signalled) return true;
  int status = 0;
  const pid_t r = waitpid(static_cast<pid_t>(s->ownerPid), &status, WNOHANG);
  if (r == 0) return false;
  // ECHILD: somebody else reaped it; it has ended all the same.
  s->reserved = r > 0 ? ExitStatus(status) : 0;
  s->signalled = 1;
  return true;
}

void ForgetChild(std::int32_t pid) {
  std::lock_guard<std::mutex> lock(ForgottenLock());
  Forgotten().push_back(static_cast<pid_t>(pid));
}

}  // namespace tarn::detail::kobj

// The result holds at least the program, even for an empty line; CreateProcessW relies on this
// when it takes args.front().
std::vector<std::u16string> tarn_SplitCommandLine(std::u16string_view line) {
  std::vector<std::u16string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();
  // The program: up to its closing quote, or to the first blank.
  {
    std::u16string program;
    if (i < n && line[i] == u'"') {
      ++i;
      while (i < n && line[i] != u'"') program.push_back(line[i++]);
      if (i < n) ++i;
    } else {
      while (i < n && !IsBlank(line[i])) program.push_back(line[i++]);
    }
    args.push_back(program);
  }
  while (true) {
    while (i < n && IsBlank(line[i])) ++i;
    if (i >= n) break;
    std::u16string arg;
    bool quoted = false;
    // A blank ends the argument only outside quotes. An unclosed quote runs to the end of the
    // line, and a bare pair of quotes gives an empty argument.
    while (i < n && (quoted || !IsBlank(line[i]))) {
      if (line[i] == u'\\') {
        std::size_t slashes = 0;
        while (i < n && line[i] == u'\\') {
          ++slashes;
          ++i;
        }
        // Before a quote, backslashes count in pairs: three give one backslash and a literal
        // quote, four give two and leave the quote to open or close a quoted part on the next
        // pass.
        if (i < n && line[i] == u'"') {
          arg.append(slashes / 2, u'\\');
          if (slashes % 2 == 1) {
            arg.push_back(u'"');
            ++i;
          }
        } else {
          arg.append(slashes, u'\\');
        }
        continue;
      }
      if (line[i] == u'"') {
        // Doubled inside quotes, a quote is literal and the quoted part goes on: "a""b c" is the
        // one argument a"b c.
        if (quoted && i + 1 < n && line[i + 1] == u'"') {
          arg.push_back(u'"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg.push_back(line[i++]);
    }
    args.push_back(arg);
  }
  return args;
}

extern "C" {

BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                           LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory,
                           LPSTARTUPINFOW lpStartupInfo, LPPROCESS_INFORMATION lpProcessInformation) {
  if (!lpStartupInfo || !lpProcessInformation || (!lpApplicationName && !lpCommandLine)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (lpEnvironment || lpCurrentDirectory) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  ReapForgotten();
  const std::u16string line = lpCommandLine ? std::u16string(lpCommandLine) : std::u16string(lpApplicationName);
  std::vector<std::u16string> args = tarn_SplitCommandLine(line);
  const std::u16string program = lpApplicationName ? std::u16string(lpApplicationName) : args.front();
  std::string path;
  if (!tarn::detail::MapForApi(program.c_str(), path)) return FALSE;
  if (access(path.c_str(), X_OK) != 0) {
    tarn::detail::SetLastErrorFromErrno(errno);
    return FALSE;
  }
  std::vector<std::string> utf8;
  utf8.reserve(args.size());
  for (const auto& a : args) utf8.push_back(tarn_ToUtf8(a));
  std::vector<char*> argv;
  // argv points into the strings of utf8, which must neither change nor go away before posix_spawn
  // returns.
  for (auto& a : utf8) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  // Nothing of ours but the standard streams reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // Made before the spawn, so that a failure here starts no child.
  Object* object = NewObject(kProcess);
  if (!object) {
    posix_spawn_file_actions_destroy(&actions);
    return FALSE;
  }
  pid_t pid = 0;
  // posix_spawn returns its error instead of setting errno, hence rc below; it does not search
  // PATH.
  const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    Release(object);
    tarn::detail::SetLastErrorFromErrno(rc);
    return FALSE;
  }
  object->state->ownerPid = static_cast<std::int32_t>(pid);
  // Two handles on one object: the child's process and its only thread.
  HANDLE process = AddHandle(object);
  HANDLE thread = nullptr;
  if (process) {
    // The second handle takes over the reference Acquire adds; it is released only when no handle
    // was made.
    Object* again = Acquire(process, kProcess);
    thread = again ? AddHandle(again) : nullptr;
    if (again && !thread) Release(again);
  }
  if (!process || !thread) {
    if (process) ::CloseHandle(process);
    else Release(object);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  lpProcessInformation->hProcess = process;
  lpProcessInformation->hThread = thread;
  lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
  lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Object* o = Acquire(hProcess, kProcess);
  if (!o) return FALSE;
  // Held across the wait, or a second caller's ECHILD could store 0 over the real code.
  Lock(&o->state->lock);
  const bool ended = ReapChild(o->state);
  *lpExitCode = ended ? o->state->reserved : STILL_ACTIVE;
  Unlock(&o->state->lock);
  Release(o);
  return TRUE;
}

}  // extern "C"

// The start-up record has the size Windows gives it on each word size.
static_assert(sizeof(STARTUPINFOW) == (sizeof(void*) == 8 ? 104 : 68), "STARTUPINFOW layout");
// Two handles and two 32-bit ids: 24 bytes with 8-byte pointers, 16 with 4-byte ones.
static_assert(sizeof(PROCESS_INFORMATION) == 2 * sizeof(void*) + 8, "PROCESS_INFORMATION layout");
