// The StartDoc steps that may stop a job before the graphics driver starts.
#include "tarnui/print_checks.h"

namespace tarnui {

int evt_StartFax(HDC, HANDLE, const void*, DddContext*) { return kCheckGoOn; }

int evt_CheckJobTypeAllowed(HDC, HANDLE) { return kCheckGoOn; }

int auth_PromptAtPrint(HANDLE, HDC, void*, void*, DddContext*) { return kCheckGoOn; }

int evt_LaunchHelperProgram(HANDLE, HDC, DWORD) { return kCheckGoOn; }

}  // namespace tarnui
