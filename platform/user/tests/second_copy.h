// The calls of the second-copy library (libuserpeer.so): a library shaped
// like a plug-in, with its own copy of the platform and its own dialog
// templates, that makes windows for the model tests of one process.
#pragma once

#include "tarnplat/winuser.h"

// A message the peer's window class answers with wParam + lParam + this.
constexpr UINT kPeerAsk = WM_USER + 7;
constexpr LRESULT kPeerAnswerBase = 1000;

extern "C" {
// Page IDD_PAGE of the peer's own resources (`self`) as a child of `frame`.
typedef HWND (*peer_CreatePage_fn)(HMODULE self, HWND frame);
// A window of the peer's own class, child of `parent` with `id` (or
// top-level when `parent` is null).
typedef HWND (*peer_CreateChild_fn)(HWND parent, int id);
// Dialog IDD_SAMPLE run modally; OK ends it with 1000 + the number in
// IDC_EDIT, Cancel with IDCANCEL.
typedef INT_PTR (*peer_RunSample_fn)(HMODULE self, HWND owner);
// How many times the peer's procedures got `message` (for WM_COMMAND: with
// notification `code` from control `id`); a reset starts counting again.
typedef int (*peer_Count_fn)(UINT message, int id, int code);
typedef void (*peer_Reset_fn)(void);
// The peer's own calls on a window of the process.
typedef BOOL (*peer_IsWindow_fn)(HWND window);
typedef UINT (*peer_GetDlgItemInt_fn)(HWND dialog, int id);
typedef int (*peer_MessageBox_fn)(HWND owner, LPCWSTR text);
// The peer's ShellExecuteW "open" of `file`; its answer.
typedef HINSTANCE (*peer_OpenDocument_fn)(HWND owner, LPCWSTR file);
// A resource file loaded as data by the peer's copy (LOAD_LIBRARY_AS_DATAFILE),
// and freed by it.
typedef HMODULE (*peer_LoadDataFile_fn)(LPCWSTR file);
typedef BOOL (*peer_FreeLibrary_fn)(HMODULE module);
// The peer's copy finds a dialog template in a module.
typedef BOOL (*peer_HasDialog_fn)(HMODULE module, int id);
}
