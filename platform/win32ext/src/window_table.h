// One window table per process. Every deliverable links its own copy of the
// platform, yet a process has one set of windows, as Windows has one user32:
// a plug-in's page is a child of a frame its host made. The first copy that
// uses the table publishes its entry points in a process record
// (tarn_PublishedTable) and every copy's exported functions call through it.
// The message-box script goes with it: a test answers the boxes that a
// plug-in shows.
//
// An implementation lives in the namespace `local` of its file
// (window.cpp, msgbox.cpp); the exported function of the same name forwards
// (window_table.cpp).
#pragma once

#include <initializer_list>
#include <vector>

#include "tarnplat/msgbox.h"
#include "tarnplat/window.h"

// X(result, name, (parameters), (arguments)); C entry points.
// clang-format off
#define TARN_WINDOW_TABLE_ENTRIES(X) \
  X(BOOL, IsWindow, (HWND hWnd), (hWnd)) \
  X(HWND, GetParent, (HWND hWnd), (hWnd)) \
  X(HWND, GetAncestor, (HWND hwnd, UINT gaFlags), (hwnd, gaFlags)) \
  X(LONG_PTR, GetWindowLongPtrW, (HWND hWnd, int nIndex), (hWnd, nIndex)) \
  X(BOOL, DestroyWindow, (HWND hWnd), (hWnd)) \
  X(HWND, GetActiveWindow, (void), ()) \
  X(int, MessageBoxW, (HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType), (hWnd, lpText, lpCaption, uType)) \
  X(int, MessageBoxA, (HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType), (hWnd, lpText, lpCaption, uType))

// The same for the functions of namespace tarnplat.
#define TARN_WINDOW_TABLE_HOOKS(X) \
  X(HWND, CreateTableWindow, (HWND parent, HINSTANCE instance, HWND owner), (parent, instance, owner)) \
  X(BOOL, SetTableParent, (HWND window, HWND parent), (window, parent)) \
  X(void, SetWindowHooks, (const WindowHooks* hooks), (hooks)) \
  X(void, PushMessageBoxAnswers, (std::initializer_list<int> answers), (answers)) \
  X(std::size_t, PendingMessageBoxAnswers, (), ()) \
  X(void, SetInteractiveUser, (bool present), (present)) \
  X(bool, HasInteractiveUser, (), ()) \
  X(void, StartRecordingMessageBoxes, (), ()) \
  X(std::vector<MessageBoxCall>, MessageBoxLog, (), ()) \
  X(void, ResetMessageBoxes, (), ())
// clang-format on

namespace tarnplat::win32ext::local {
#define TARN_WINDOW_TABLE_DECLARE(result, name, parameters, arguments) result WINAPI name parameters;
TARN_WINDOW_TABLE_ENTRIES(TARN_WINDOW_TABLE_DECLARE)
TARN_WINDOW_TABLE_HOOKS(TARN_WINDOW_TABLE_DECLARE)
#undef TARN_WINDOW_TABLE_DECLARE
// The hooks the window model installed in this copy's table (null before it
// did); msgbox.cpp moves the focus through them.
const WindowHooks* CurrentWindowHooks();
}  // namespace tarnplat::win32ext::local
