// Windows of this process: a table of window handles with their parent and
// module instance, enough to ask whether a window still exists, which
// top-level window it belongs to and which module made it. Nothing is shown
// and there are no messages; the dialog work builds on this table.
//
// The table belongs to this copy of the platform in this process. A handle
// made by another process (or another copy of the platform) is not in it and
// counts as a window that is gone: IsWindow answers FALSE for it. Handles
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
// The parent of a child window; null for a top-level window (windows have
// no owners here) and, with ERROR_INVALID_WINDOW_HANDLE, for a window that
// is not there.
HWND WINAPI GetParent(HWND hWnd);
// GA_PARENT the parent (null for a top-level window), GA_ROOT and
// GA_ROOTOWNER the top-level window above it (the window itself when it is
// top-level). Null for a window that is not there or another flag.
HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
// GWLP_HINSTANCE: the module instance the window was made with. Other
// indexes answer 0 with ERROR_INVALID_INDEX; a window that is not there 0
// with ERROR_INVALID_WINDOW_HANDLE.
LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
// Destroys the window and its children. FALSE with
// ERROR_INVALID_WINDOW_HANDLE for a window that is not there.
BOOL WINAPI DestroyWindow(HWND hWnd);
}  // extern "C"

namespace tarnplat {

// A new window in the table, top-level when `parent` is null, else a child
// of `parent`. Null with ERROR_INVALID_WINDOW_HANDLE when the parent is not
// there, with ERROR_NOT_ENOUGH_MEMORY when the table is full.
HWND CreateTableWindow(HWND parent, HINSTANCE instance);

}  // namespace tarnplat
