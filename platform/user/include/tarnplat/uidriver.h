// Acting as the user in tests. A UiDriver holds a list of steps ("type into
// 1343", "click 1092", "select item 3 of 1040", "tab to page 2", "answer the
// next message box with IDCANCEL", "choose file X") and plays them: each step
// delivers to the controls the messages a user's action gives (mouse down
// and up, characters, a list's pick), so the window procedures, subclasses
// and parents hear what they would hear from a person.
//
// Steps run one at a time whenever a modal loop (a modal dialog, a property
// sheet) has nothing else to do, against the innermost modal window; RunOn
// plays them against a window that is not modal. Controls are found by id
// among the window's descendants, visible ones first (a property sheet's
// current page before the hidden ones). A step whose control is missing,
// hidden or disabled does nothing and is reported in Failures(): a user
// could not have done it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tarnplat/winuser.h"

namespace tarnplat {

// What a modal loop calls when its queue is empty; TRUE when it did
// something. One handler for the process (the UI driver installs itself).
void SetModalIdleHandler(std::function<bool(HWND)> handler);
// The innermost window whose modal loop is running, or null.
HWND CurrentModalWindow();
// The interval in ms of the window's running timer `id`; 0 when none runs.
UINT TimerInterval(HWND window, UINT_PTR id);
// Destroys every window left, empties the queue and drops the idle handler
// (tests call it between cases).
void ResetWindowModel();

// An icon as CreateIcon kept it (rows padded to 16 bits, top row first);
// FALSE for a handle that is not a live icon.
struct IconView {
  int width = 0;
  int height = 0;
  BYTE planes = 0;
  BYTE bitsPixel = 0;
  std::vector<BYTE> andBits;
  std::vector<BYTE> colourBits;
};
bool GetIconView(HICON icon, IconView* out);
// Icons made and not yet destroyed (a leak check for tests).
std::size_t LiveIconCount();

class UiDriver {
 public:
  struct Step {
    std::string what;  // for failure reports: "click 1092"
    std::function<bool(HWND)> act;
  };

  static Step TypeInto(int id, std::u16string text);
  static Step Click(int id);
  static Step DoubleClick(int id);
  // Zero-based, as the controls count.
  static Step SelectItem(int id, int index);
  static Step DoubleClickItem(int id, int index);
  static Step TabToPage(int index);
  static Step AnswerNextMessageBox(int answer);
  static Step ChooseFile(std::u16string path);
  static Step CancelFileDialog();
  // The next colour dialog answers this colour, or is cancelled.
  static Step ChooseColour(COLORREF colour);
  static Step CancelColourDialog();
  static Step Spin(int id, bool up);
  static Step Slide(int id, int position);
  static Step Scroll(int id, UINT code, int position);
  // A key pressed in the window (Tab, Enter, Escape go to the dialog).
  static Step PressKey(UINT vk);
  // Anything else, on the current window.
  static Step Do(std::string what, std::function<bool(HWND)> act);

  UiDriver();   // installs itself as the modal idle handler
  ~UiDriver();  // and goes
  UiDriver(const UiDriver&) = delete;
  UiDriver& operator=(const UiDriver&) = delete;

  void Queue(std::vector<Step> steps);
  // Plays every queued step against `window` now; FALSE when one failed.
  bool RunOn(HWND window);
  std::size_t Pending() const { return steps_.size() - next_; }
  const std::vector<std::string>& Failures() const { return failures_; }

  // The control with this id under `window`, visible ones first; null when
  // there is none.
  static HWND FindControl(HWND window, int id);
  // The text a tooltip would show for a tool window (empty when none).
  static std::u16string TipFor(HWND tooltip, HWND tool);
  // The text a tooltip would show with the pointer at `point` (client
  // coordinates) of `window`, for tools given by rectangle (empty when none).
  static std::u16string TipAt(HWND tooltip, HWND window, POINT point);

 private:
  bool RunOne(HWND window);
  std::vector<Step> steps_;
  std::size_t next_ = 0;
  std::vector<std::string> failures_;
};

}  // namespace tarnplat
