// Steps of StartDoc that may ask the user something or hand the job to
// outside software before the graphics driver starts: the fax library's
// recipient dialog, the job-type check, the account prompt (through an
// outside COM component) and the helper program started with the job's
// identity.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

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

// --- the texts these steps exchange with outside components

// The fax library's data block: ANSI text of this many bytes.
inline constexpr std::size_t kFaxDataBlockSize = 9600;

// Removes the block's first two lines (each ended by LF) and fills the end
// with zeros. Only the block's own bytes are looked at, up to its first zero:
// a block without two whole lines is left as it is (false).
bool evt_StripFaxLeadingLines(char* block, std::size_t size);

// A fax job's one-time file (named by a setting any document may carry):
// 1 when it is one of the driver's own temporary files (directly inside the
// temporary folder, named as the driver names them) and holds data, else -1.
int evt_CheckOneTimeFaxFile(const char16_t* path);

// The COM prompt's answer buffer and the most entries it carries.
inline constexpr std::size_t kComAnswerSize = 1024;
inline constexpr std::size_t kComAnswerEntries = 3;

// The values of the answer's "key=value" entries (each zero-terminated,
// back to back), in order, reading no byte past `size`: the entries stop at
// an empty one, one without "=", or one the buffer ends inside of.
std::vector<std::string> auth_ParseComAnswer(const char* answer, std::size_t size);

// Character-range list from the joined ANSI range texts ("lo,hi,lo,hi";
// with the double-byte flag "lead,trail" pairs of which the lead bytes
// count): items "lo-hi" separated by ","; an item with lo > hi is left out,
// one with lo = hi becomes the single value.
std::string evt_CharRangeListFromText(const std::string& joined, bool doubleByte);

// The helper program's command line: the program and every argument quoted
// so that no value (a printer name above all) can end its argument early or
// add one of its own.
std::u16string evt_HelperCommandLine(const std::u16string& program, DWORD jobId, const std::u16string& language,
                                     int tray, const std::u16string& printerName, int duplex);

// One argument quoted for the command-line parser of the C runtime.
std::u16string evt_QuoteArgument(const std::u16string& argument);

}  // namespace tarnui
