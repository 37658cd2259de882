// Message boxes. Nothing is ever shown and no call blocks: each box takes
// its answer from a script that tests set (first in, first out). With an
// empty script a box answers its default button (MB_DEFBUTTONn of its
// buttons; IDOK for a plain box), as a user pressing Enter would. A process
// that has no interactive user (a batch tool, a service) says so
// (SetInteractiveUser(false)): there a box the script does not answer takes
// the answer that ends the wait without going on (Cancel where the box has
// it, else Abort, No, or OK for a plain box), since a default such as
// "Retry" would only bring the same box back. The environment variable
// TARN_MSGBOX_ANSWERS ("6,7,1"; a test switch, read only in a build with the
// tests) seeds the script at first use.
// Boxes are recorded only while a test has asked for it
// (StartRecordingMessageBoxes, or tarnplat/testing/msgbox_recorder.h), so
// a long-running process keeps nothing of the boxes it shows.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "tarnplat/winerror.h"
#include "tarnplat/wintypes.h"

// Buttons.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
// Icons.
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_USERICON 0x00000080L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
// Default button.
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
// Modality and other flags.
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
#define MB_SERVICE_NOTIFICATION 0x00200000L
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L
#define MB_MODEMASK 0x00003000L
#define MB_MISCMASK 0x0000C000L

#include "tarnplat/dialog_ids.h"  // IDOK ... IDCONTINUE

// A null caption is recorded as "Error", as the system's title for untitled
// boxes. An unknown button set (MB_TYPEMASK above 6) fails with 0 and
// ERROR_INVALID_PARAMETER, like the system; such a call is recorded too.
extern "C" {
// The window that has the user's attention. Headless: there is none (null),
// so boxes owned by "the active window" have no owner.
HWND WINAPI GetActiveWindow(void);
int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
// The texts are converted from the ANSI code page and recorded as wide text.
int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
}  // extern "C"

namespace tarnplat {

struct MessageBoxCall {
  HWND owner = nullptr;
  std::u16string text;
  std::u16string caption;
  UINT type = 0;   // the flags as passed
  int answer = 0;  // what the call returned
  bool scripted = false;  // the answer came from the script
};

// Appends answers to the script.
void PushMessageBoxAnswers(std::initializer_list<int> answers);
void PushMessageBoxAnswer(int answer);
// Answers still waiting in the script.
std::size_t PendingMessageBoxAnswers();
// Whether someone can answer boxes the script does not (true until a
// process says otherwise; ResetMessageBoxes makes it true again).
void SetInteractiveUser(bool present);
bool HasInteractiveUser();
// Testing switch: from now on every box is recorded, until the next reset.
void StartRecordingMessageBoxes();
// Every box shown while recording, oldest first.
std::vector<MessageBoxCall> MessageBoxLog();
// Clears the script and the record and stops recording; the next box reads
// TARN_MSGBOX_ANSWERS again.
void ResetMessageBoxes();

}  // namespace tarnplat
