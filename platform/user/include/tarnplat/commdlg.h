// File and colour dialogs. Nothing is shown: each dialog takes its answer
// from a script that tests set (first in, first out), as message boxes do;
// with an empty script the user cancels. TARN_FILEDLG_ANSWERS ("C:\\a.txt|C:\\b.txt", an
// empty entry cancels; a test switch, read only in a build with the tests)
// seeds the script at first use. Calls are recorded
// for FileDialogLog() while a test has asked for it.
#pragma once

#include <string>
#include <vector>

#include "tarnplat/winuser.h"

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;
  LPWSTR lpstrFile;
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_EXPLORER 0x00080000

// CommDlgExtendedError.
#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_BUFFERTOOSMALL 0x3003

typedef struct tagCHOOSECOLORW {
  DWORD lStructSize;
  HWND hwndOwner;
  HWND hInstance;
  COLORREF rgbResult;
  COLORREF* lpCustColors;
  DWORD Flags;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
} CHOOSECOLORW, *LPCHOOSECOLORW;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002

extern "C" {
// TRUE with the scripted path in lpstrFile (and its name in lpstrFileTitle);
// FALSE when the script cancels (CommDlgExtendedError 0), when the record
// is not this platform's size (CDERR_STRUCTSIZE) or when the buffer is too
// small for the path (FNERR_BUFFERTOOSMALL, the size needed in the first
// two bytes of the buffer, as the system's).
BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW);
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW);
DWORD WINAPI CommDlgExtendedError(void);
// TRUE with the scripted colour in rgbResult; FALSE when the script cancels
// (CommDlgExtendedError 0) or the record is not this platform's size
// (CDERR_STRUCTSIZE) or has no custom colours (CDERR_INITIALIZATION).
BOOL WINAPI ChooseColorW(LPCHOOSECOLORW);
}

namespace tarnplat {

struct FileDialogCall {
  bool save = false;
  HWND owner = nullptr;
  std::u16string title;
  std::u16string initialFile;
  DWORD flags = 0;
  std::u16string answer;  // empty when cancelled
};

// Appends an answer; an empty path cancels.
void PushFileDialogAnswer(std::u16string path);
std::size_t PendingFileDialogAnswers();
void StartRecordingFileDialogs();
std::vector<FileDialogCall> FileDialogLog();
// Clears the script and the record and stops recording.
void ResetFileDialogs();

struct ColorDialogCall {
  HWND owner = nullptr;
  DWORD flags = 0;
  COLORREF initial = 0;            // rgbResult as the caller set it
  std::vector<COLORREF> custom;    // the caller's 16 custom colours
  bool chosen = false;
  COLORREF answer = 0;
};

// Appends an answer: a colour, or a cancel.
void PushColorDialogAnswer(COLORREF colour);
void PushColorDialogCancel();
std::size_t PendingColorDialogAnswers();
// Every call is recorded until the next reset.
std::vector<ColorDialogCall> ColorDialogLog();
void ResetColorDialogs();

}  // namespace tarnplat
