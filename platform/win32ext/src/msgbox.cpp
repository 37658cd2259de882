// Message boxes answered from a script, recorded while a test asks for it;
// nothing is shown.
#include "tarnplat/tarnplat.h"
#include "tarnplat/msgbox.h"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "tarnplat/windows.h"
#include "window_table.h"
#include "tarnplat/test_switch.h"

namespace tarnplat {
namespace {

struct State {
  std::mutex mu;
  std::deque<int> script;
  std::vector<MessageBoxCall> log;
  bool recording = false;  // only a test turns it on: nothing else may grow without end
  bool env_read = false;
  bool interactive = true;  // someone can answer a box the script does not
};

State& S() {
  static State* s = tarn_Kept(new State);  // lives past static destructors
  return *s;
}

// Seeds the script once from TARN_MSGBOX_ANSWERS ("6,7,1"); caller holds mu.
void ReadEnvironment(State& s) {
  if (s.env_read) return;
  s.env_read = true;
  const char* v = tarn_TestSwitch("TARN_MSGBOX_ANSWERS");
  if (v == nullptr) return;
  const char* p = v;
  while (*p) {
    char* end = nullptr;
    long answer = std::strtol(p, &end, 10);
    if (end == p) break;  // not a number: the rest is ignored
    if (answer >= IDOK && answer <= IDCONTINUE) s.script.push_back(static_cast<int>(answer));
    p = end;
    while (*p == ',' || *p == ' ') ++p;
  }
}

// The buttons of a box, in order, for MB_TYPEMASK values 0-6.
const int kButtons[7][3] = {
    {IDOK, 0, 0},                     // MB_OK
    {IDOK, IDCANCEL, 0},              // MB_OKCANCEL
    {IDABORT, IDRETRY, IDIGNORE},     // MB_ABORTRETRYIGNORE
    {IDYES, IDNO, IDCANCEL},          // MB_YESNOCANCEL
    {IDYES, IDNO, 0},                 // MB_YESNO
    {IDRETRY, IDCANCEL, 0},           // MB_RETRYCANCEL
    {IDCANCEL, IDTRYAGAIN, IDCONTINUE},  // MB_CANCELTRYCONTINUE
};

// The answer of a box nobody scripted: its default button (the first when
// MB_DEFBUTTONn names a button it does not have).
int DefaultAnswer(UINT type) {
  UINT kind = type & MB_TYPEMASK;
  UINT n = (type & MB_DEFMASK) >> 8;
  int buttons = 0;
  while (buttons < 3 && kButtons[kind][buttons] != 0) ++buttons;
  // MB_HELP adds a Help button after the others.
  if (n == static_cast<UINT>(buttons) && (type & MB_HELP)) return IDHELP;
  if (n >= static_cast<UINT>(buttons)) n = 0;
  return kButtons[kind][n];
}

// The answer of a box nobody can answer: the one that gives up what the box
// would wait for (Cancel where the box has it, Abort, No), never one that
// asks for the same step again; a plain box can only be acknowledged.
int UnattendedAnswer(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;  // every other known set has a Cancel button
  }
}

std::u16string Copy(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

int Show(HWND owner, std::u16string text, std::u16string caption, bool null_caption, UINT type) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  ReadEnvironment(s);
  MessageBoxCall call;
  call.owner = owner;
  call.text = std::move(text);
  call.caption = null_caption ? std::u16string(u"Error") : std::move(caption);
  call.type = type;
  const bool known = (type & MB_TYPEMASK) <= 6;
  if (!known) {
    call.answer = 0;
  } else if (!s.script.empty()) {
    call.answer = s.script.front();
    call.scripted = true;
    s.script.pop_front();
  } else if (s.interactive) {
    call.answer = DefaultAnswer(type);
  } else {
    call.answer = UnattendedAnswer(type);
  }
  const int answer = call.answer;
  if (s.recording) s.log.push_back(std::move(call));
  if (!known) SetLastError(ERROR_INVALID_PARAMETER);
  return answer;
}

std::u16string FromAnsi(LPCSTR s) {
  std::u16string out;
  if (s != nullptr) tarn_FromCodePage(CP_ACP, s, &out);
  return out;
}

}  // namespace

namespace win32ext::local {

void PushMessageBoxAnswers(std::initializer_list<int> answers) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  ReadEnvironment(s);
  for (int a : answers) s.script.push_back(a);
}

std::size_t PendingMessageBoxAnswers() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  ReadEnvironment(s);
  return s.script.size();
}

void SetInteractiveUser(bool present) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.interactive = present;
}

bool HasInteractiveUser() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.interactive;
}

void StartRecordingMessageBoxes() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.recording = true;
}

std::vector<MessageBoxCall> MessageBoxLog() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.log;
}

void ResetMessageBoxes() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.script.clear();
  s.log.clear();
  s.recording = false;
  s.interactive = true;
  s.env_read = false;  // back to the start: TARN_MSGBOX_ANSWERS seeds it again
}

HWND WINAPI GetActiveWindow(void) { return nullptr; }

namespace {

// While a box is open it has the keyboard focus: the window that had it
// hears WM_KILLFOCUS (a button pressed at that moment drops the press) and
// gets the focus back when the box is answered. The script's lock is not
// held meanwhile, since the windows may open boxes of their own.
class BoxFocus {
 public:
  BoxFocus() : hooks_(CurrentWindowHooks()) {
    if (hooks_ != nullptr && hooks_->boxOpening != nullptr) had_ = hooks_->boxOpening();
  }
  ~BoxFocus() {
    if (hooks_ != nullptr && hooks_->boxClosed != nullptr) hooks_->boxClosed(had_);
  }
  BoxFocus(const BoxFocus&) = delete;
  BoxFocus& operator=(const BoxFocus&) = delete;

 private:
  const WindowHooks* hooks_;
  HWND had_ = nullptr;
};

}  // namespace

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
  BoxFocus focus;
  return Show(hWnd, Copy(lpText), Copy(lpCaption), lpCaption == nullptr, uType);
}

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  BoxFocus focus;
  return Show(hWnd, FromAnsi(lpText), FromAnsi(lpCaption), lpCaption == nullptr, uType);
}

}  // namespace win32ext::local

void PushMessageBoxAnswer(int answer) { PushMessageBoxAnswers({answer}); }

}  // namespace tarnplat
