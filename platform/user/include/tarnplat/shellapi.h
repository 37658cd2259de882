// Shell stand-in: ShellExecuteW starts nothing. Each call is recorded (verb,
// file, parameters, directory, show command) for tests to read back, and
// answers as the system's does when the document was opened.
#pragma once

#include <string>
#include <vector>

#include "tarnplat/winuser.h"

// ShellExecuteW answers above this value on success; at or below it is an
// error code.
#define SE_ERR_SUCCESS_LIMIT 32
#define SE_ERR_FNF 2
#define SE_ERR_NOASSOC 31

extern "C" {
// A fake module handle above SE_ERR_SUCCESS_LIMIT when recorded; SE_ERR_FNF
// for a null or empty file, SE_ERR_NOASSOC while a test has asked for
// failures (FailShellCalls). Every call is recorded, failed ones too.
HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                               LPCWSTR lpDirectory, INT nShowCmd);
}

namespace tarnplat {

struct ShellCall {
  HWND owner = nullptr;
  std::u16string verb;  // empty for a null verb (the default one)
  std::u16string file;
  std::u16string parameters;
  std::u16string directory;
  INT show = 0;
  bool succeeded = false;
};

std::vector<ShellCall> ShellCalls();
// Clears the record and the failure setting.
void ResetShellCalls();
// Makes every following call fail with SE_ERR_NOASSOC (no program for the
// document), until ResetShellCalls.
void FailShellCalls();

}  // namespace tarnplat
