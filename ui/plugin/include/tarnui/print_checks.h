// Steps of StartDoc that may ask the user something or hand the job to
// outside software before the graphics driver starts: the fax library's
// recipient dialog, the job-type check, the account prompt (through an
// outside COM component) and the helper program started with the job's
// identity.
#pragma once

#include <cstdint>
#include <string>

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/windows.h"

namespace tarnui {

// Answers of these steps: go on, or stop the job.
inline constexpr int kCheckGoOn = 1;
inline constexpr int kCheckStop = -1;

// Starts the fax library for a fax job and stores its data file's path:
// 1 go on, -1 stop the job. `startDocInput` is the STARTDOCPRE input.
int evt_StartFax(HDC dc, HANDLE printer, const void* startDocInput, DddContext* context);

// Refuses job types that need a text the user has not entered: 1 or -1.
int evt_CheckJobTypeAllowed(HDC dc, HANDLE printer);

// The account prompt at print time: 1 go on, -1 stop.
int auth_PromptAtPrint(HANDLE printer, HDC dc, void* settings, void* printerData, DddContext* context);

// Starts the model's helper program with the job's identity: 1, or -1 when
// the settings, printer data or printer name cannot be read.
int evt_LaunchHelperProgram(HANDLE printer, HDC dc, DWORD jobId);

}  // namespace tarnui
