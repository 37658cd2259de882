// One window model per process. Every deliverable links its own copy of the
// platform, yet a process has one set of windows, as Windows has one user32:
// a plug-in (libtarnui.so) makes pages that are children of a frame its host
// made, the host sends them messages and closes them, and the UI driver of a
// test sees them all. The first copy that uses the model publishes a table of
// its entry points in a process record (tarn_PublishedTable) and every
// copy's exported functions call through it. The window table underneath
// (tarnplat/window.h) is shared the same way.
//
// The list names every exported function of the model and every test hook
// that reaches its state (scripts, records, the modal idle handler). An
// implementation is `local::<name>Impl` in its file (a name of its own: the
// handle types would bring the exported function into every call by
// argument-dependent lookup); the exported function forwards
// (model_table.cpp). Calls inside the model go through the exported
// functions, so they too reach the one model.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tarnplat/commctrl.h"
#include "tarnplat/commdlg.h"
#include "tarnplat/compstui.h"
#include "tarnplat/htmlhelp.h"
#include "tarnplat/shellapi.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winuser.h"

// X(result, name, (parameters), (arguments)); C entry points.
// clang-format off
#define TARN_WINDOW_MODEL_ENTRIES(X) \
  X(ATOM, RegisterClassW, (const WNDCLASSW* lpWndClass), (lpWndClass)) \
  X(ATOM, RegisterClassExW, (const WNDCLASSEXW* lpwcx), (lpwcx)) \
  X(BOOL, UnregisterClassW, (LPCWSTR lpClassName, HINSTANCE hInstance), (lpClassName, hInstance)) \
  X(BOOL, GetClassInfoExW, (HINSTANCE hInstance, LPCWSTR lpszClass, WNDCLASSEXW* lpwcx), (hInstance, lpszClass, lpwcx)) \
  X(int, GetClassNameW, (HWND hWnd, LPWSTR lpClassName, int nMaxCount), (hWnd, lpClassName, nMaxCount)) \
  X(HWND, CreateWindowExW, (DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y, int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam), (dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight, hWndParent, hMenu, hInstance, lpParam)) \
  X(LONG_PTR, SetWindowLongPtrW, (HWND hWnd, int nIndex, LONG_PTR dwNewLong), (hWnd, nIndex, dwNewLong)) \
  X(LONG, GetWindowLongW, (HWND hWnd, int nIndex), (hWnd, nIndex)) \
  X(LONG, SetWindowLongW, (HWND hWnd, int nIndex, LONG dwNewLong), (hWnd, nIndex, dwNewLong)) \
  X(HWND, GetWindow, (HWND hWnd, UINT uCmd), (hWnd, uCmd)) \
  X(HWND, SetParent, (HWND hWndChild, HWND hWndNewParent), (hWndChild, hWndNewParent)) \
  X(BOOL, IsChild, (HWND hWndParent, HWND hWnd), (hWndParent, hWnd)) \
  X(int, GetDlgCtrlID, (HWND hWnd), (hWnd)) \
  X(HWND, GetDlgItem, (HWND hDlg, int nIDDlgItem), (hDlg, nIDDlgItem)) \
  X(BOOL, EnumChildWindows, (HWND hWndParent, BOOL(CALLBACK* lpEnumFunc)(HWND, LPARAM), LPARAM lParam), (hWndParent, lpEnumFunc, lParam)) \
  X(BOOL, SetWindowTextW, (HWND hWnd, LPCWSTR lpString), (hWnd, lpString)) \
  X(int, GetWindowTextW, (HWND hWnd, LPWSTR lpString, int nMaxCount), (hWnd, lpString, nMaxCount)) \
  X(int, GetWindowTextLengthW, (HWND hWnd), (hWnd)) \
  X(BOOL, GetWindowRect, (HWND hWnd, LPRECT lpRect), (hWnd, lpRect)) \
  X(BOOL, GetClientRect, (HWND hWnd, LPRECT lpRect), (hWnd, lpRect)) \
  X(BOOL, MoveWindow, (HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint), (hWnd, X, Y, nWidth, nHeight, bRepaint)) \
  X(BOOL, SetWindowPos, (HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags), (hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags)) \
  X(int, MapWindowPoints, (HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints), (hWndFrom, hWndTo, lpPoints, cPoints)) \
  X(BOOL, ScreenToClient, (HWND hWnd, LPPOINT lpPoint), (hWnd, lpPoint)) \
  X(BOOL, ClientToScreen, (HWND hWnd, LPPOINT lpPoint), (hWnd, lpPoint)) \
  X(HWND, ChildWindowFromPointEx, (HWND hwnd, POINT pt, UINT flags), (hwnd, pt, flags)) \
  X(BOOL, InvalidateRect, (HWND hWnd, const RECT* lpRect, BOOL bErase), (hWnd, lpRect, bErase)) \
  X(BOOL, UpdateWindow, (HWND hWnd), (hWnd)) \
  X(BOOL, RedrawWindow, (HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags), (hWnd, lprcUpdate, hrgnUpdate, flags)) \
  X(BOOL, ShowWindow, (HWND hWnd, int nCmdShow), (hWnd, nCmdShow)) \
  X(BOOL, IsWindowVisible, (HWND hWnd), (hWnd)) \
  X(BOOL, EnableWindow, (HWND hWnd, BOOL bEnable), (hWnd, bEnable)) \
  X(BOOL, IsWindowEnabled, (HWND hWnd), (hWnd)) \
  X(HWND, SetFocus, (HWND hWnd), (hWnd)) \
  X(HWND, GetFocus, (void), ()) \
  X(HWND, SetActiveWindow, (HWND hWnd), (hWnd)) \
  X(HWND, GetDesktopWindow, (void), ()) \
  X(int, SetScrollInfo, (HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw), (hwnd, nBar, lpsi, redraw)) \
  X(BOOL, GetScrollInfo, (HWND hwnd, int nBar, LPSCROLLINFO lpsi), (hwnd, nBar, lpsi)) \
  X(int, SetScrollPos, (HWND hWnd, int nBar, int nPos, BOOL bRedraw), (hWnd, nBar, nPos, bRedraw)) \
  X(int, GetScrollPos, (HWND hWnd, int nBar), (hWnd, nBar)) \
  X(BOOL, SetScrollRange, (HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw), (hWnd, nBar, nMinPos, nMaxPos, bRedraw)) \
  X(BOOL, GetScrollRange, (HWND hWnd, int nBar, int* lpMinPos, int* lpMaxPos), (hWnd, nBar, lpMinPos, lpMaxPos)) \
  X(BOOL, ShowScrollBar, (HWND hWnd, int wBar, BOOL bShow), (hWnd, wBar, bShow)) \
  X(HICON, CreateIcon, (HINSTANCE hInstance, int nWidth, int nHeight, BYTE cPlanes, BYTE cBitsPixel, const BYTE* lpbANDbits, const BYTE* lpbXORbits), (hInstance, nWidth, nHeight, cPlanes, cBitsPixel, lpbANDbits, lpbXORbits)) \
  X(BOOL, DestroyIcon, (HICON hIcon), (hIcon)) \
  X(HCURSOR, LoadCursorW, (HINSTANCE hInstance, LPCWSTR lpCursorName), (hInstance, lpCursorName)) \
  X(HCURSOR, SetCursor, (HCURSOR hCursor), (hCursor)) \
  X(HCURSOR, GetCursor, (void), ()) \
  X(BOOL, SetPropW, (HWND hWnd, LPCWSTR lpString, HANDLE hData), (hWnd, lpString, hData)) \
  X(HANDLE, GetPropW, (HWND hWnd, LPCWSTR lpString), (hWnd, lpString)) \
  X(HANDLE, RemovePropW, (HWND hWnd, LPCWSTR lpString), (hWnd, lpString)) \
  X(LRESULT, SendMessageW, (HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam), (hWnd, Msg, wParam, lParam)) \
  X(BOOL, PostMessageW, (HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam), (hWnd, Msg, wParam, lParam)) \
  X(UINT_PTR, SetTimer, (HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc), (hWnd, nIDEvent, uElapse, lpTimerFunc)) \
  X(BOOL, KillTimer, (HWND hWnd, UINT_PTR uIDEvent), (hWnd, uIDEvent)) \
  X(void, PostQuitMessage, (int nExitCode), (nExitCode)) \
  X(BOOL, GetMessageW, (LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax), (lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax)) \
  X(BOOL, PeekMessageW, (LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg), (lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg)) \
  X(LRESULT, DispatchMessageW, (const MSG* lpMsg), (lpMsg)) \
  X(BOOL, TranslateMessage, (const MSG* lpMsg), (lpMsg)) \
  X(BOOL, IsDialogMessageW, (HWND hDlg, LPMSG lpMsg), (hDlg, lpMsg)) \
  X(LRESULT, CallWindowProcW, (WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam), (lpPrevWndFunc, hWnd, Msg, wParam, lParam)) \
  X(LRESULT, DefWindowProcW, (HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam), (hWnd, Msg, wParam, lParam)) \
  X(UINT, RegisterWindowMessageW, (LPCWSTR lpString), (lpString)) \
  X(INT_PTR, DialogBoxParamW, (HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam), (hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam)) \
  X(INT_PTR, DialogBoxIndirectParamW, (HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam), (hInstance, hDialogTemplate, hWndParent, lpDialogFunc, dwInitParam)) \
  X(HWND, CreateDialogParamW, (HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam), (hInstance, lpTemplateName, hWndParent, lpDialogFunc, dwInitParam)) \
  X(HWND, CreateDialogIndirectParamW, (HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent, DLGPROC lpDialogFunc, LPARAM dwInitParam), (hInstance, lpTemplate, hWndParent, lpDialogFunc, dwInitParam)) \
  X(BOOL, EndDialog, (HWND hDlg, INT_PTR nResult), (hDlg, nResult)) \
  X(LRESULT, DefDlgProcW, (HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam), (hDlg, Msg, wParam, lParam)) \
  X(BOOL, MapDialogRect, (HWND hDlg, LPRECT lpRect), (hDlg, lpRect)) \
  X(LONG, GetDialogBaseUnits, (void), ()) \
  X(LRESULT, SendDlgItemMessageW, (HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam), (hDlg, nIDDlgItem, Msg, wParam, lParam)) \
  X(BOOL, SetDlgItemTextW, (HWND hDlg, int nIDDlgItem, LPCWSTR lpString), (hDlg, nIDDlgItem, lpString)) \
  X(UINT, GetDlgItemTextW, (HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax), (hDlg, nIDDlgItem, lpString, cchMax)) \
  X(BOOL, SetDlgItemInt, (HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned), (hDlg, nIDDlgItem, uValue, bSigned)) \
  X(UINT, GetDlgItemInt, (HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned), (hDlg, nIDDlgItem, lpTranslated, bSigned)) \
  X(BOOL, CheckDlgButton, (HWND hDlg, int nIDButton, UINT uCheck), (hDlg, nIDButton, uCheck)) \
  X(UINT, IsDlgButtonChecked, (HWND hDlg, int nIDButton), (hDlg, nIDButton)) \
  X(BOOL, CheckRadioButton, (HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton), (hDlg, nIDFirstButton, nIDLastButton, nIDCheckButton)) \
  X(HWND, GetNextDlgTabItem, (HWND hDlg, HWND hCtl, BOOL bPrevious), (hDlg, hCtl, bPrevious)) \
  X(BOOL, WinHelpW, (HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData), (hWndMain, lpszHelp, uCommand, dwData)) \
  X(void, InitCommonControls, (void), ()) \
  X(HPROPSHEETPAGE, CreatePropertySheetPageW, (LPCPROPSHEETPAGEW constPropSheetPagePointer), (constPropSheetPagePointer)) \
  X(BOOL, DestroyPropertySheetPage, (HPROPSHEETPAGE page), (page)) \
  X(INT_PTR, PropertySheetW, (LPCPROPSHEETHEADERW header), (header)) \
  X(BOOL, GetOpenFileNameW, (LPOPENFILENAMEW ofn), (ofn)) \
  X(BOOL, GetSaveFileNameW, (LPOPENFILENAMEW ofn), (ofn)) \
  X(DWORD, CommDlgExtendedError, (void), ()) \
  X(BOOL, ChooseColorW, (LPCHOOSECOLORW cc), (cc)) \
  X(HWND, HtmlHelpW, (HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData), (hwndCaller, pszFile, uCommand, dwData)) \
  X(HINSTANCE, ShellExecuteW, (HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters, LPCWSTR lpDirectory, INT nShowCmd), (hwnd, lpOperation, lpFile, lpParameters, lpDirectory, nShowCmd))

// The same for the functions of namespace tarnplat.
#define TARN_WINDOW_MODEL_HOOKS(X) \
  X(void, SetModalIdleHandler, (std::function<bool(HWND)> handler), (std::move(handler))) \
  X(HWND, CurrentModalWindow, (), ()) \
  X(UINT, TimerInterval, (HWND window, UINT_PTR id), (window, id)) \
  X(void, ResetWindowModel, (), ()) \
  X(bool, GetIconView, (HICON icon, IconView* out), (icon, out)) \
  X(std::size_t, LiveIconCount, (), ()) \
  X(void, PushFileDialogAnswer, (std::u16string path), (std::move(path))) \
  X(std::size_t, PendingFileDialogAnswers, (), ()) \
  X(void, StartRecordingFileDialogs, (), ()) \
  X(std::vector<FileDialogCall>, FileDialogLog, (), ()) \
  X(void, ResetFileDialogs, (), ()) \
  X(void, PushColorDialogAnswer, (COLORREF colour), (colour)) \
  X(void, PushColorDialogCancel, (), ()) \
  X(std::size_t, PendingColorDialogAnswers, (), ()) \
  X(std::vector<ColorDialogCall>, ColorDialogLog, (), ()) \
  X(void, ResetColorDialogs, (), ()) \
  X(std::vector<HelpCall>, HelpCalls, (), ()) \
  X(void, ResetHelpCalls, (), ()) \
  X(std::vector<ShellCall>, ShellCalls, (), ()) \
  X(void, ResetShellCalls, (), ()) \
  X(void, FailShellCalls, (), ()) \
  X(std::vector<ComPropSheetCall>, ComPropSheetCalls, (), ()) \
  X(void, ResetComPropSheetCalls, (), ()) \
  X(LONG, CommonPropertySheetHost, (HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult), (hWndOwner, pfnPropSheetUI, lParam, pResult))
// clang-format on

namespace tarnplat::user::local {
#define TARN_WINDOW_MODEL_DECLARE(result, name, parameters, arguments) result WINAPI name##Impl parameters;
// Row order is also the order of the pointers in the published table. Adding or removing a row
// changes sizeof(Entries), which the table's header carries; swapping two rows or altering a
// signature leaves that size as it was, so kModelMagic has to change instead. The hook rows name
// IconView, HelpCall and the like without qualification, which works because this namespace is
// nested in tarnplat; the C rows use global types and would expand anywhere.
TARN_WINDOW_MODEL_ENTRIES(TARN_WINDOW_MODEL_DECLARE)
TARN_WINDOW_MODEL_HOOKS(TARN_WINDOW_MODEL_DECLARE)
#undef TARN_WINDOW_MODEL_DECLARE
}  // namespace tarnplat::user::local
