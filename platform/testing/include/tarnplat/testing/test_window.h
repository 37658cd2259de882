// A window of the in-process window table for the length of a test scope.
//
//   tarn::testing::TestWindow top(nullptr, instance);   // a top-level window
//   tarn::testing::TestWindow child(top.get(), instance);
//   top.Destroy();                                      // gone (with its children)
//
// Needs tarn_platform_win32ext (or its _32 twin).
#pragma once

#include "tarnplat/window.h"

namespace tarn::testing {

class TestWindow {
 public:
  TestWindow(HWND parent, HINSTANCE instance) : hwnd_(tarnplat::CreateTableWindow(parent, instance)) {}
  ~TestWindow() { Destroy(); }
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND get() const { return hwnd_; }
  // Destroys the window now (the handle stays readable, as a gone window's).
  void Destroy() {
    if (hwnd_ != nullptr && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  }

 private:
  HWND hwnd_;
};

}  // namespace tarn::testing
