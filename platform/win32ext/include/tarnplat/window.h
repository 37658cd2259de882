// Windows of this process: a table of window handles with their parent,
// owner and module instance, enough to ask whether a window still exists,
// which top-level window it belongs to and which module made it. The window
// model (platform/user, tarnplat/winuser.h) builds classes, procedures and
// messages on this table.
//
// The table is one per process: every copy of the platform in it calls the
// table of the copy that used it first. A handle made by another process is
// not in it and counts as a window that is gone: IsWindow answers FALSE for it. Handles
// carry the low 16 bits of the process id above a 16-bit serial, so two live
// processes give the same handle only when their ids agree in those bits.
#pragma once

#include "tarnplat/winerror.h"
#include "tarnplat/wintypes.h"

// GetAncestor
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3
// GetWindowLongPtrW
#define GWLP_HINSTANCE (-6)

extern "C" {
// FALSE for null, for a destroyed window and for any handle not made here.
BOOL WINAPI IsWindow(HWND hWnd);
// The parent of a child window, the owner of an owned top-level window;
// null for an unowned top-level window and, with
// ERROR_INVALID_WINDOW_HANDLE, for a window that is not there.
HWND WINAPI GetParent(HWND hWnd);
// GA_PARENT the parent (null for a top-level window), GA_ROOT the top-level
// window above it (the window itself when it is top-level), GA_ROOTOWNER
// that window's first unowned owner. Null for a window that is not there or
// another flag.
HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
// GWLP_HINSTANCE: the module instance the window was made with. Other
// indexes are the window model's (tarnplat/winuser.h) when it is linked, else
// 0 with ERROR_INVALID_INDEX; a window that is not there answers 0 with
// ERROR_INVALID_WINDOW_HANDLE.
LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
// Destroys the window, the windows it owns and its children. FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a window that is not there.
BOOL WINAPI DestroyWindow(HWND hWnd);
}  // extern "C"

namespace tarnplat {

// A new window in the table, top-level when `parent` is null (owned by the
// top-level window of `owner` when that is given), else a child of
// `parent`. Null with ERROR_INVALID_WINDOW_HANDLE when the parent or owner
// is not there, with ERROR_NOT_ENOUGH_MEMORY when the table is full.
HWND CreateTableWindow(HWND parent, HINSTANCE instance, HWND owner = nullptr);

// Moves a window under another parent, or (null) makes it an unowned
// top-level window. FALSE with ERROR_INVALID_WINDOW_HANDLE when either is not
// there, with ERROR_INVALID_PARAMETER when the new parent is the window
// itself or one of its descendants (the tree would close into a loop).
BOOL SetTableParent(HWND window, HWND parent);

// How the window model (platform/user) extends the table: `destroying`
// hears of every window DestroyWindow is about to remove (the window first,
// then what it owns and its descendants) before any is gone; `getLong`
// answers GetWindowLongPtrW indexes other than GWLP_HINSTANCE (TRUE when it
// knows the index); `boxOpening` takes the keyboard focus from whichever
// window has it when a message box opens (it hears WM_KILLFOCUS, as under a
// real box) and answers that window, which `boxClosed` gives the focus back
// to when the box is answered, as a dialog does when it is active again.
// All are called with the table unlocked.
struct WindowHooks {
  void (*destroying)(const HWND* windows, size_t count);
  BOOL (*getLong)(HWND window, int index, LONG_PTR* value);
  HWND (*boxOpening)(void);
  void (*boxClosed)(HWND hadFocus);
};
void SetWindowHooks(const WindowHooks* hooks);

}  // namespace tarnplat
