// The shell stand-in: documents are never opened, calls are recorded. Like
// the window model, the record is the process's one (model_table.h): a
// plug-in's call is seen by its host's test.
#include <cstdint>
#include <mutex>

#include "model_table.h"
#include "tarnplat/shellapi.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/windows.h"

namespace {

// Any value above the error range tells callers the document opened.
constexpr std::uintptr_t kOpenedAnswer = 42;

struct Shell {
  std::mutex mu;
  std::vector<tarnplat::ShellCall> calls;
  bool failing = false;
};

Shell& S() {
  static Shell* s = tarn_Kept(new Shell);
  return *s;
}

std::u16string Text(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

HINSTANCE Answer(std::uintptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

}  // namespace

namespace tarnplat::user::local {

std::vector<ShellCall> ShellCallsImpl() {
  Shell& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.calls;
}

void ResetShellCallsImpl() {
  Shell& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.calls.clear();
  s.failing = false;
}

void FailShellCallsImpl() {
  Shell& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.failing = true;
}

HINSTANCE WINAPI ShellExecuteWImpl(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                                   LPCWSTR lpDirectory, INT nShowCmd) {
  Shell& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  tarnplat::ShellCall call{hwnd,           Text(lpOperation), Text(lpFile), Text(lpParameters), Text(lpDirectory),
                           nShowCmd,       false};
  std::uintptr_t answer = kOpenedAnswer;
  if (call.file.empty()) {
    answer = SE_ERR_FNF;
  } else if (s.failing) {
    answer = SE_ERR_NOASSOC;
  }
  call.succeeded = answer > SE_ERR_SUCCESS_LIMIT;
  s.calls.push_back(std::move(call));
  return Answer(answer);
}

}  // namespace tarnplat::user::local
