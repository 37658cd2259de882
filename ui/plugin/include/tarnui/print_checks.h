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

#include "tarncore/messages.h"
#include "tarncore/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/com.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/windows.h"

namespace tarnui {

// Answers of these steps: go on, or stop the job.
inline constexpr int kCheckGoOn = 1;
inline constexpr int kCheckStop = -1;

// --- what these steps read and write

// Job type (setting 334, low byte) of a fax job.
inline constexpr std::uint32_t kJobTypeFax = 5;
// Settings of the fax step: the printer sends faxes (printer block), the
// path of a document's one-time recipient file, the send mode of the
// library's dialog and the path of the fax data file the graphics driver reads.
inline constexpr std::uint16_t kFidFaxLibraryEnabled = tarncore::fid::kFaxPrinterOption;
inline constexpr std::uint16_t kFidOneTimeFaxFile = tarncore::fid::kFaxOneTimeFile;
inline constexpr std::uint16_t kFidFaxSendMode = 4113;
inline constexpr std::uint16_t kFidFaxDataFile = tarncore::fid::kFaxJobFile;
// The model's driver file of the fax library (a name in its driver file list).
inline constexpr int kDriverFileFaxLibrary = 14;
// The fax library's entry: (resource module, owner, 9600-byte buffer, mode);
// non-zero when the user confirmed the recipients.
using StartDocFaxFn = int (*)(HMODULE resources, HWND owner, char* block, int mode);
inline constexpr const char* kStartDocFaxEntry = "StartDocFax";
inline constexpr int kFaxModeDefault = 0;
inline constexpr int kFaxModeSend = 2;
// Shared documents folder kind of the fax phone books; the per-user key
// (resource string) that remembers it, in a value of this many bytes.
inline constexpr int kSharedFolderPhoneBooks = 3;
inline constexpr UINT kIdsFaxPhoneBookKey = 9368;
inline constexpr DWORD kPhoneBookValueBytes = 522;
// Prefix of the fax data file's temporary name.
inline constexpr const char16_t* kFaxDataFilePrefix = u"QVF";

// Texts of message boxes are loaded into buffers of this many characters.
inline constexpr int kMessageChars = 256;
inline constexpr UINT kIdsErrorCaption = 6;
inline constexpr UINT kIdsJobNeedsUserName = 9328;
inline constexpr UINT kIdsCharClassLeadIn = 9266;

// The account prompt: the account mode chooses which prompt flag applies;
// the component's answers go to the user, department and PIN texts of the
// printer block, the PIN scrambled on models with that feature.
inline constexpr std::uint16_t kFidAccountPromptMode = tarncore::fid::kOwnerAccountMode;  // byte
inline constexpr std::uint16_t kFidUseComPrompt = 5186;
// A fax job offers the prompt's mode choice only when this setting is 1.
inline constexpr std::uint16_t kFidFaxPromptFree = tarncore::fid::kFaxCoverOnly;
inline constexpr std::uint32_t kFeatureScrambledPin = 0x40000000;
inline constexpr int kCodeStore = tarncore::kCodeStore;
inline constexpr int kCodeShow = tarncore::kCodeShow;

// The helper program: a model feature bit, the model's driver file of the
// program, and what its command line carries.
inline constexpr DWORD kFeatureHelperProgram = FeatureBit(55);
inline constexpr int kDriverFileHelperProgram = 23;
inline constexpr std::size_t kHelperPrinterNameChars = 256;
inline constexpr std::size_t kHelperLanguageChars = 4;

// Starts the fax library for a fax job and stores its data file's path:
// 1 go on, -1 stop the job. `startDocInput` is the STARTDOCPRE input.
int evt_StartFax(HDC dc, HANDLE printer, const void* startDocInput, DddContext* context);

// Refuses job types that need a text the user has not entered: 1 or -1.
int evt_CheckJobTypeAllowed(HDC dc, HANDLE printer);

// Refuses a job whose settings break a rule of the model that only
// refuses (sets nothing), naming it in an error box. 1 go on, -1 stop.
int evt_CheckModelRefusals(HANDLE printer, DddContext* context, void* settings, void* printerData);

// The account prompt at print time: 1 go on, -1 stop.
int auth_PromptAtPrint(HANDLE printer, HDC dc, void* settings, void* printerData, DddContext* context);
// The driver's own prompt (dialog 3550) over copies of the job's blocks (a
// whole driver DEVMODE and a whole printer settings block, as the DC record
// holds them): confirmed, the copies become the job's and the user's
// settings are kept (kCheckGoOn); cancelled or not shown, kCheckStop and the
// job is unchanged.
int auth_RunPromptDialog(HANDLE printer, HWND owner, void* settings, void* printerData, DddContext* context);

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

// The outside account-prompt component (class and interface:
// tarncore::kProbeComponentClass, kProbeComponentInterface): IUnknown, two
// methods this driver does not call, then the field method (ANSI caption,
// field definition: character classes, first and second help text as a
// multi-string) and the prompt method (owner, caption multi-string, answer
// buffer and its size), which fills the buffer with "key=value" entries.
struct IAccountPrompt : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Unused4() = 0;
  virtual HRESULT STDMETHODCALLTYPE Unused5() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddField(const char* caption, const char* definition) = 0;
  virtual HRESULT STDMETHODCALLTYPE Prompt(HWND owner, const char* captions, char* answer, int size) = 0;

 protected:
  ~IAccountPrompt() = default;
};

// The account prompt through the outside COM component: 1 when all three
// answers were stored, -1 otherwise.
int auth_PromptThroughComComponent(HWND owner, void* settings, void* printerData, DddFile* model);
// Stores the component's answers (read within `size` bytes): 1 when all
// three were stored, else 0.
int auth_StoreComPromptResult(const char* answer, std::size_t size, void* settings, void* printerData,
                              DddFile* model);
// A resource string in the ANSI code page (GlobalFree), or null.
char* evt_LoadAnsiString(HMODULE module, UINT id);
// The range list of the resource strings of `ids` (zero-ended); 0 when one
// cannot be loaded.
int evt_BuildCharRangeList(std::string* out, const UINT* ids, bool doubleByte);
// The lead-in text, the single-byte ranges, "," when both are there, and
// the double-byte ranges; 0 when a string cannot be loaded.
int evt_BuildCharClassText(std::string* out, const UINT* singleByte, const UINT* doubleByte);
// Three texts, each ended by a zero, and one more zero.
std::string evt_JoinThreeStrings(const std::string& a, const std::string& b, const std::string& c);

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


}  // namespace tarnui
