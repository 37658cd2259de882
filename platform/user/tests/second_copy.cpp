// The second-copy library of the model tests (second_copy.h). Everything
// here runs on this library's own copy of the platform.
#include "second_copy.h"

#include <mutex>
#include <vector>

#include "data/dialog_ids.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/resource.h"
#include "tarnplat/shellapi.h"
#include "tarnplat/windows.h"

namespace {

// Creates windows and dialogs whose procedures write selected messages into one shared log, which
// the exported calls count and clear under the same lock. The other exports forward a single
// platform call, so that it runs in this library's copy. Log entries outlive the windows that
// caused them, so counts add up across windows until a reset.
struct Heard {
  UINT message;
  int id;
  int code;
};

std::mutex g_lock;
std::vector<Heard> g_heard;

// Only WM_COMMAND packs a control id and notification code into wParam, so other messages are
// stored with zeros for both.
void Note(UINT message, WPARAM wp) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_heard.push_back({message, message == WM_COMMAND ? LOWORD(wp) : 0, message == WM_COMMAND ? HIWORD(wp) : 0});
}

INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM wp, LPARAM) {
  if (message == WM_INITDIALOG || message == WM_COMMAND || message == WM_DESTROY) Note(message, wp);
  // TRUE for WM_INITDIALOG lets the dialog manager set the initial focus. Commands are noted but
  // still reported as unhandled.
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

INT_PTR CALLBACK SampleProc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  // Only commands reach this point, so this dialog adds no WM_INITDIALOG or WM_DESTROY entries to
  // the log.
  Note(message, wp);
  if (LOWORD(wp) == IDOK) {
    BOOL ok = FALSE;
    const UINT value = GetDlgItemInt(dialog, IDC_EDIT, &ok, FALSE);
    // The text "42" ends the dialog with 1042 and "0" with 1000. Text that is no unsigned number
    // leaves ok FALSE and gives -2, which stays distinct from IDCANCEL.
    EndDialog(dialog, ok ? 1000 + static_cast<INT_PTR>(value) : -2);
    return TRUE;
  }
  if (LOWORD(wp) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

LRESULT CALLBACK PeerWindowProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  // With wParam 2 and lParam 3 the answer is 1005. This message is not logged.
  if (message == kPeerAsk) return static_cast<LRESULT>(wp) + lp + kPeerAnswerBase;
  if (message == WM_DESTROY) Note(message, wp);
  return DefWindowProcW(window, message, wp, lp);
}

constexpr const WCHAR kPeerClass[] = u"PeerWindow";

}  // namespace

extern "C" {

TARN_EXPORT HWND peer_CreatePage(HMODULE self, HWND frame) {
  return CreateDialogParamW(self, MAKEINTRESOURCEW(IDD_PAGE), frame, PageProc, 0);
}

TARN_EXPORT HWND peer_CreateChild(HWND parent, int id) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = PeerWindowProc;
  wc.lpszClassName = kPeerClass;
  RegisterClassW(&wc);  // a second registration fails harmlessly
  // WS_CHILD requires a parent, so a null parent needs a top-level style.
  const DWORD style = parent != nullptr ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW;
  return CreateWindowExW(0, kPeerClass, u"peer", style, 0, 0, 50, 20, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

TARN_EXPORT INT_PTR peer_RunSample(HMODULE self, HWND owner) {
  return DialogBoxParamW(self, MAKEINTRESOURCEW(IDD_SAMPLE), owner, SampleProc, 0);
}

TARN_EXPORT int peer_Count(UINT message, int id, int code) {
  std::lock_guard<std::mutex> hold(g_lock);
  int n = 0;
  // Id and code narrow the count for WM_COMMAND only; for WM_DESTROY, whatever the caller passes
  // there is ignored.
  for (const Heard& h : g_heard)
    if (h.message == message && (message != WM_COMMAND || (h.id == id && h.code == code))) ++n;
  return n;
}

TARN_EXPORT void peer_Reset(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_heard.clear();
}

TARN_EXPORT BOOL peer_IsWindow(HWND window) { return IsWindow(window); }

// No success flag is requested, so 0 can mean either the number 0 or text that did not convert.
TARN_EXPORT UINT peer_GetDlgItemInt(HWND dialog, int id) { return GetDlgItemInt(dialog, id, nullptr, FALSE); }

TARN_EXPORT int peer_MessageBox(HWND owner, LPCWSTR text) { return MessageBoxW(owner, text, u"Peer", MB_YESNO); }

TARN_EXPORT HINSTANCE peer_OpenDocument(HWND owner, LPCWSTR file) {
  return ShellExecuteW(owner, u"open", file, u"", u"", SW_SHOW);
}

TARN_EXPORT HMODULE peer_LoadDataFile(LPCWSTR file) { return LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE); }

TARN_EXPORT BOOL peer_FreeLibrary(HMODULE module) { return FreeLibrary(module); }

TARN_EXPORT BOOL peer_HasDialog(HMODULE module, int id) {
  return FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG) != nullptr;
}

}  // extern "C"
