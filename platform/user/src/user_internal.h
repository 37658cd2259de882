// What the pieces of the window model share: the window records, the class
// table, the built-in controls' state and the modal-loop machinery.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarnplat/commctrl.h"
#include "tarnplat/winuser.h"

namespace tarnplat::user {

// The state a built-in control keeps beside its window.
struct ControlState {
  virtual ~ControlState() = default;
};

// The range, page and position of a scroll bar: a scroll-bar control's, or
// one of the two a window has of its own (WS_HSCROLL, WS_VSCROLL).
struct ScrollRange {
  int min = 0, max = 100;
  UINT page = 0;
  int pos = 0;
  // The position kept inside the range (with a page, its last page).
  int Clamp(int p) const;
  // SIF_RANGE, SIF_PAGE and SIF_POS of `info` taken over; the new position.
  int Set(const SCROLLINFO& info);
  // The parts `info->fMask` asks for (the track position is the position).
  void Get(SCROLLINFO* info) const;
};

struct ClassRec {
  std::u16string name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HBRUSH background = nullptr;
  ATOM atom = 0;
  bool builtin = false;
};

struct Wnd {
  HWND self = nullptr;
  HWND parent = nullptr;
  HWND owner = nullptr;
  std::shared_ptr<const ClassRec> cls;
  DWORD style = 0;
  DWORD exStyle = 0;
  LONG_PTR id = 0;
  std::u16string text;
  RECT rect{};  // in the parent's client coordinates (screen for a top-level window)
  WNDPROC proc = nullptr;
  LONG_PTR userData = 0;
  std::vector<BYTE> extra;
  std::vector<std::pair<std::u16string, HANDLE>> props;
  HINSTANCE instance = nullptr;
  HFONT font = nullptr;
  std::vector<HWND> children;  // in creation (tab) order
  std::unique_ptr<ControlState> state;
  ScrollRange hScroll, vScroll;  // the window's own scroll bars
  bool destroying = false;
  // Dialogs.
  bool dialog = false;
  bool ended = false;
  INT_PTR result = 0;
  HWND lastFocus = nullptr;
};

// The record of a live window; null (with ERROR_INVALID_WINDOW_HANDLE) when
// it is not there. The pointer stays valid while the caller holds it.
std::shared_ptr<Wnd> Get(HWND h);
// The children of a window, in order (a copy: procedures may change the tree).
std::vector<HWND> Children(HWND h);

// The state of a built-in control, made on first use.
template <typename T>
T* State(HWND h) {
  auto w = Get(h);
  if (!w) return nullptr;
  if (!w->state) w->state = std::make_unique<T>();
  return dynamic_cast<T*>(w->state.get());
}

// Sends a control's notification to its parent: WM_COMMAND with the id and
// code, or WM_NOTIFY for the common controls.
void NotifyCommand(HWND control, UINT code);
LRESULT NotifyParent(HWND control, UINT code, NMHDR* header);

// What the UI driver asks of a control for a user's gesture (messages
// below WM_USER that the system does not use): pick item wParam (combo box,
// tab; lParam non-zero for a double click), scroll with code wParam to
// lParam, press the up (wParam 1) or down arrow, slide to wParam, and the
// tip text for tool window wParam into the std::u16string at lParam.
constexpr UINT kUserPickItem = 0x03E0;
constexpr UINT kUserScroll = 0x03E1;
constexpr UINT kUserSpin = 0x03E2;
constexpr UINT kUserSlide = 0x03E3;
constexpr UINT kUserHover = 0x03E4;
// The tip text at a point of a window: wParam the window, lParam a HoverAt.
constexpr UINT kUserHoverAt = 0x03E5;
struct HoverAt {
  POINT point;
  std::u16string* text;
};

// Registers the standard classes once.
void RegisterBuiltinClasses();
void RegisterClassInternal(const std::u16string& name, WNDPROC proc, int wndExtra);

// Control procedures.
LRESULT CALLBACK ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ScrollBarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK UpDownProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TrackbarProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TooltipProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TabProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK TreeViewProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogClassProc(HWND, UINT, WPARAM, LPARAM);

// Runs the modal loop of `window` until `done` answers true: posted
// messages one at a time, then the idle handler; when neither has anything
// left, the user is taken to close the window (`close`).
void RunModalLoop(HWND window, const std::function<bool()>& done, const std::function<void()>& close);

// A dialog from template bytes (read within `size`): modeless, made and
// initialised; with `asChild` a child of `parent` at its origin (a sheet's
// page). Null when the template is corrupt or a control cannot be made.
HWND CreateFromTemplate(HINSTANCE instance, const BYTE* bytes, std::size_t size, HWND parent, DLGPROC proc,
                        LPARAM param, bool asChild);
// A dialog template of a module's resources, with its size.
bool FindTemplate(HINSTANCE instance, LPCWSTR name, const BYTE** bytes, DWORD* size);
// The caption of a dialog template (read within `size`); FALSE when the
// template is corrupt.
bool TemplateCaption(const BYTE* bytes, std::size_t size, std::u16string* caption);
// Templates given in memory carry no size; they are the caller's own and
// read up to this bound.
constexpr std::size_t kIndirectTemplateBound = 64 * 1024;

// GDI where the program has it (gdi_reach.cpp): the font dialogs give their
// controls (a real font, or a token without GDI), an icon's or bitmap's
// size (false when it cannot be told), an icon loaded from resources, and
// a font selected into a device context (the one it replaces; null when
// nothing was selected).
HFONT DialogFont();
bool ImageSize(HANDLE image, bool icon, SIZE* size);
// An icon of a module's resources by its name ("#123" names the number):
// with `realSize` the size it is stored in, else the system's icon size, as
// an icon static loads the icon its text names. Null when it cannot be
// loaded; the caller destroys it.
HICON LoadNamedIcon(HINSTANCE instance, const std::u16string& name, bool realSize);
HGDIOBJ SelectFont(HDC dc, HFONT font);

// Case-insensitive comparison of class names.
bool SameName(const std::u16string& a, const std::u16string& b);
// A name or MAKEINTRESOURCE atom as text ("#123" for an atom).
std::u16string NameOf(LPCWSTR name);
// Copies `text` to a caller's buffer of `size` characters, cut and
// terminated; the number of characters copied.
int CopyOut(const std::u16string& text, LPWSTR buffer, int size);

}  // namespace tarnplat::user
