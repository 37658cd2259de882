// File dialogs from a script, and the help stand-ins that record calls.
#include "tarnplat/commdlg.h"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>

#include "tarnplat/htmlhelp.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/windows.h"
#include "model_table.h"
#include "tarnplat/test_switch.h"

namespace {

// Answers the file and colour dialogs from queues filled in advance, and notes help calls instead
// of showing anything. GetOpenFileNameWImpl and GetSaveFileNameWImpl share RunFileDialog, which
// takes the next queued path, writes it into the caller's structure and leaves an error code for
// CommDlgExtendedErrorImpl. Three singletons, for files, help and colours, hold the state, each
// behind a mutex of its own; the colour dialog also sets the file dialogs' error code. Answers are
// used in the order they were pushed, and an empty queue means the user cancelled.
struct FileDialogs {
  std::mutex mu;
  bool seeded = false;
  std::deque<std::u16string> script;
  bool recording = false;
  std::vector<tarnplat::FileDialogCall> log;
  DWORD lastError = 0;
};

FileDialogs& F() {
  static FileDialogs* f = tarn_Kept(new FileDialogs);
  return *f;
}

constexpr char kAnswersVariable[] = "TARN_FILEDLG_ANSWERS";
constexpr char16_t kAnswerSeparator = u'|';

// Caller holds the lock.
void SeedFromEnvironment(FileDialogs& f) {
  if (f.seeded) return;
  // Set before the value is looked at, so an unset or empty switch is not asked for again until
  // ResetFileDialogsImpl clears the flag.
  f.seeded = true;
  const char* env = tarn_TestSwitch(kAnswersVariable);
  if (env == nullptr || *env == 0) return;
  const std::u16string all = tarn_FromUtf8(env);
  std::size_t start = 0;
  // Splits at each bar and keeps empty pieces, which later count as a cancel: "a||b" queues a, an
  // empty answer and b. The last piece has no bar after it and ends the loop.
  for (;;) {
    const std::size_t bar = all.find(kAnswerSeparator, start);
    f.script.push_back(all.substr(start, bar == std::u16string::npos ? std::u16string::npos : bar - start));
    if (bar == std::u16string::npos) break;
    start = bar + 1;
  }
}

// lastError starts at 0, so a cancel returns FALSE with 0 and a failure returns FALSE with a code.
// The two argument checks come before the queue is touched, so a call they reject uses up no
// answer.
BOOL RunFileDialog(LPOPENFILENAMEW ofn, bool save) {
  FileDialogs& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  f.lastError = 0;
  if (ofn == nullptr || ofn->lStructSize != sizeof(OPENFILENAMEW)) {
    f.lastError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
    f.lastError = CDERR_INITIALIZATION;
    return FALSE;
  }
  SeedFromEnvironment(f);
  std::u16string answer;
  if (!f.script.empty()) {
    answer = f.script.front();
    f.script.pop_front();
  }
  // Logged before the answer is written, while the buffer still holds the proposed name. The count
  // stops at nMaxFile, so a buffer without a terminator is not read past its end.
  if (f.recording) {
    tarnplat::FileDialogCall call;
    call.save = save;
    call.owner = ofn->hwndOwner;
    if (ofn->lpstrTitle) call.title = ofn->lpstrTitle;
    // The caller's buffer starts with the proposed name.
    std::size_t n = 0;
    while (n < ofn->nMaxFile && ofn->lpstrFile[n] != 0) ++n;
    call.initialFile.assign(ofn->lpstrFile, n);
    call.flags = ofn->Flags;
    call.answer = answer;
    f.log.push_back(call);
  }
  if (answer.empty()) return FALSE;  // the user cancelled
  // The terminator needs a place too: a 10-character path fits a buffer of 11 and fails with one
  // of 10.
  if (answer.size() + 1 > ofn->nMaxFile) {
    f.lastError = FNERR_BUFFERTOOSMALL;
    if (ofn->nMaxFile >= 2) {
      // The size needed, in characters, in the buffer's first two bytes.
      const auto needed = static_cast<WORD>(std::min<std::size_t>(answer.size() + 1, 0xFFFF));
      ofn->lpstrFile[0] = static_cast<WCHAR>(needed);
    }
    return FALSE;
  }
  std::copy(answer.begin(), answer.end(), ofn->lpstrFile);
  ofn->lpstrFile[answer.size()] = 0;
  const std::size_t slash = answer.find_last_of(u"\\/");
  const std::size_t nameAt = slash == std::u16string::npos ? 0 : slash + 1;
  const std::size_t dot = answer.find_last_of(u'.');
  ofn->nFileOffset = static_cast<WORD>(std::min<std::size_t>(nameAt, 0xFFFF));
  // Both offsets count from the start of the path. For C:\docs\a.txt the name starts at 8 and the
  // extension at 10, after the dot at 9. In C:\a.b\c the dot belongs to a folder, so the extension
  // offset is the path's length, 8, where the terminator stands.
  ofn->nFileExtension =
      static_cast<WORD>(dot == std::u16string::npos || dot < nameAt ? answer.size() : std::min<std::size_t>(dot + 1, 0xFFFF));
  if (ofn->lpstrFileTitle != nullptr && ofn->nMaxFileTitle > 0) {
    const std::u16string name = answer.substr(nameAt);
    // A title too long for its buffer is cut, not refused, and one place is kept for the
    // terminator.
    const std::size_t n = std::min<std::size_t>(name.size(), ofn->nMaxFileTitle - 1);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n), ofn->lpstrFileTitle);
    ofn->lpstrFileTitle[n] = 0;
  }
  return TRUE;
}

struct Help {
  std::mutex mu;
  std::vector<tarnplat::HelpCall> calls;
};

Help& H() {
  static Help* h = tarn_Kept(new Help);
  return *h;
}

void RecordHelp(bool html, HWND caller, LPCWSTR file, UINT command, ULONG_PTR data) {
  Help& h = H();
  std::lock_guard<std::mutex> lock(h.mu);
  h.calls.push_back(tarnplat::HelpCall{html, caller, file ? std::u16string(file) : std::u16string(), command, data});
}

// The colour dialog's script: a colour, or no value for a cancel.
struct ColorDialogs {
  std::mutex mu;
  std::deque<std::optional<COLORREF>> script;
  std::vector<tarnplat::ColorDialogCall> log;
};

ColorDialogs& C() {
  static ColorDialogs* c = tarn_Kept(new ColorDialogs);
  return *c;
}

constexpr int kCustomColours = 16;

}  // namespace

namespace tarnplat::user::local {

void PushFileDialogAnswerImpl(std::u16string path) {
  FileDialogs& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  SeedFromEnvironment(f);
  f.script.push_back(std::move(path));
}

// Does not seed the queue, so answers from the switch are counted once a dialog or a push has read
// them.
std::size_t PendingFileDialogAnswersImpl() {
  FileDialogs& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.script.size();
}

void StartRecordingFileDialogsImpl() {
  FileDialogs& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  f.recording = true;
}

std::vector<FileDialogCall> FileDialogLogImpl() {
  FileDialogs& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.log;
}

// Clearing seeded as well means the next dialog or push reads the switch again and queues its
// answers anew.
void ResetFileDialogsImpl() {
  FileDialogs& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  f.script.clear();
  f.log.clear();
  f.recording = false;
  f.seeded = false;
  f.lastError = 0;
}

std::vector<HelpCall> HelpCallsImpl() {
  Help& h = H();
  std::lock_guard<std::mutex> lock(h.mu);
  return h.calls;
}

void ResetHelpCallsImpl() {
  Help& h = H();
  std::lock_guard<std::mutex> lock(h.mu);
  h.calls.clear();
}


BOOL WINAPI GetOpenFileNameWImpl(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, false); }
BOOL WINAPI GetSaveFileNameWImpl(LPOPENFILENAMEW ofn) { return RunFileDialog(ofn, true); }

// The file dialogs' lock is taken and released inside setError before the colour lock is taken, so
// the two are not held together. A call that passes the checks is logged without a recording flag,
// unlike a file dialog.
BOOL WINAPI ChooseColorWImpl(LPCHOOSECOLORW cc) {
  // The extended error is the file dialogs' too, as the system keeps one.
  auto setError = [](DWORD error) {
    FileDialogs& f = F();
    std::lock_guard<std::mutex> lock(f.mu);
    f.lastError = error;
  };
  if (cc == nullptr || cc->lStructSize != sizeof(CHOOSECOLORW)) {
    setError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if (cc->lpCustColors == nullptr) {
    setError(CDERR_INITIALIZATION);
    return FALSE;
  }
  setError(0);
  ColorDialogs& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  std::optional<COLORREF> answer;
  if (!c.script.empty()) {
    answer = c.script.front();
    c.script.pop_front();
  }
  tarnplat::ColorDialogCall call;
  call.owner = cc->hwndOwner;
  call.flags = cc->Flags;
  call.initial = cc->rgbResult;
  // lpCustColors must point to at least 16 colours, since that many are read even when the answer
  // is a cancel.
  call.custom.assign(cc->lpCustColors, cc->lpCustColors + kCustomColours);
  call.chosen = answer.has_value();
  call.answer = answer.value_or(0);
  c.log.push_back(std::move(call));
  if (!answer) return FALSE;  // the user cancelled
  cc->rgbResult = *answer;
  return TRUE;
}

void PushColorDialogAnswerImpl(COLORREF colour) {
  ColorDialogs& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  c.script.emplace_back(colour);
}

void PushColorDialogCancelImpl() {
  ColorDialogs& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  c.script.emplace_back(std::nullopt);
}

std::size_t PendingColorDialogAnswersImpl() {
  ColorDialogs& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  return c.script.size();
}

std::vector<ColorDialogCall> ColorDialogLogImpl() {
  ColorDialogs& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  return c.log;
}

void ResetColorDialogsImpl() {
  ColorDialogs& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  c.script.clear();
  c.log.clear();
}

DWORD WINAPI CommDlgExtendedErrorImpl(void) {
  FileDialogs& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.lastError;
}

BOOL WINAPI WinHelpWImpl(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData) {
  RecordHelp(false, hWndMain, lpszHelp, uCommand, dwData);
  return TRUE;
}

HWND WINAPI HtmlHelpWImpl(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
  RecordHelp(true, hwndCaller, pszFile, uCommand, dwData);
  return hwndCaller;
}

}  // namespace tarnplat::user::local
