// Help stand-ins: no help viewer opens. WinHelpW (tarnplat/winuser.h) and
// HtmlHelpW record each call, for tests to read back.
#pragma once

#include <string>
#include <vector>

#include "tarnplat/winuser.h"

#define HH_DISPLAY_TOPIC 0x0000
#define HH_HELP_FINDER 0x0000
#define HH_DISPLAY_TOC 0x0001
#define HH_DISPLAY_INDEX 0x0002
#define HH_DISPLAY_SEARCH 0x0003
#define HH_HELP_CONTEXT 0x000F
#define HH_TP_HELP_CONTEXTMENU 0x0010
#define HH_TP_HELP_WM_HELP 0x0011
#define HH_CLOSE_ALL 0x0012

extern "C" {
// Answers the caller's window (a stand-in for the viewer's), null for none.
HWND WINAPI HtmlHelpW(HWND hwndCaller, LPCWSTR pszFile, UINT uCommand, DWORD_PTR dwData);
}

namespace tarnplat {

struct HelpCall {
  bool html = false;  // HtmlHelpW, else WinHelpW
  HWND caller = nullptr;
  std::u16string file;
  UINT command = 0;
  ULONG_PTR data = 0;
};

std::vector<HelpCall> HelpCalls();
void ResetHelpCalls();

}  // namespace tarnplat
