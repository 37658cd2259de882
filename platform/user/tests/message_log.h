// What a test dialog heard: the notifications of its controls, in order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnplat/commctrl.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"

namespace tarn::testing {

inline std::string Cmd(int id, int code) { return "cmd " + std::to_string(id) + " " + std::to_string(code); }
inline std::string Note(int id, UINT code) {
  return "notify " + std::to_string(id) + " " + std::to_string(static_cast<int>(code));
}
inline std::string Scroll(UINT msg, int code, int pos) {
  return std::string(msg == WM_HSCROLL ? "hscroll " : "vscroll ") + std::to_string(code) + " " + std::to_string(pos);
}

// One log for the running test; the dialog procedure below writes it.
inline std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Records notifications; OK and Cancel end the dialog with their id.
inline INT_PTR CALLBACK LoggingDialogProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_INITDIALOG:
      Log().push_back("init");
      return TRUE;
    case WM_COMMAND:
      Log().push_back(Cmd(LOWORD(wp), HIWORD(wp)));
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) EndDialog(h, LOWORD(wp));
      return TRUE;
    case WM_NOTIFY: {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
      Log().push_back(Note(static_cast<int>(hdr->idFrom), hdr->code));
      return TRUE;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      Log().push_back(Scroll(msg, LOWORD(wp), static_cast<short>(HIWORD(wp))));
      return TRUE;
    default:
      return FALSE;
  }
}

// Each test starts from an empty window model.
class WindowModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarnplat::ResetWindowModel();
    tarnplat::ResetMessageBoxes();
    Log().clear();
  }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    tarnplat::ResetMessageBoxes();
  }
};

}  // namespace tarn::testing
