// The status side of the monitor: the named status variables of a port, their
// delivery to the status managers of the port's printers and the spooler's
// port status derived from them; the job-progress records and their queue;
// the back-channel reader with its PJL reply parser; the device ID with its
// binary status block. Internal to tarnlm.
#pragma once

#include <cstdint>

#include "lm_types.h"

namespace tarnlm {

// --- status variables ------------------------------------------------------------------

inline constexpr uint64_t kAnyModel = ~0ull;
inline constexpr uint64_t kModelsButGroup32 = 0xFFFFFFF0FFFFFFFFull;  // every model but bits 32-35
inline constexpr DWORD kArraySize = 0xFFFFFFFF;  // a count-prefixed array: u32 count, then elements

// Distribution of a variable to the status managers of the port's printers.
enum Distribution : DWORD {
  kDistNone = 0,
  kDistAllNodes = 1,     // every printer of the port
  kDistJobBound = 2,     // the printer of the job the record names
  kDistQueuedJobs = 5,   // the printer of each queued job, once each
  kDistJobPrinter = 6,   // the printer of the current job
  kDistModelSubst = 8,   // every printer; another model gets a stand-in value
  kDistSameModel = 9,    // printers of the port's model only
};
// Row flags.
inline constexpr DWORD kVarSendOnBind = 0x1;
inline constexpr DWORD kVarKeep = 0x2;
inline constexpr DWORD kVarPrinterSide = 0x100;  // a record staged from the printer's job progress
inline constexpr DWORD kVarJobEnd = 0x200;
// Refresh groups: which printer query renews a value.
inline constexpr DWORD kRefreshStatus = 0x1;
inline constexpr DWORD kRefreshConfig = 0x2;
inline constexpr DWORD kRefreshVariables = 0x4;
inline constexpr DWORD kRefreshDisplay = 0x8;
inline constexpr DWORD kRefreshServiceTag = 0x10;
inline constexpr DWORD kRefreshDisplayLang = 0x20;

struct StatusVariable {
  const char* name = nullptr;
  uint64_t mask = 0;
  BYTE* data = nullptr;  // on the monitor's heap; null while there is no value
  DWORD size = 0;        // kArraySize: count-prefixed; 0: name only
  DWORD elementSize = 0;
  DWORD distribution = 0;
  DWORD changed = 0;
  DWORD reserved[2]{};
  DWORD refresh = 0;
  DWORD flags = 0;
};
inline constexpr size_t kStatusVarCount = 50;
// The table every port starts from; a null name ends it.
extern const StatusVariable kStatusVariableTable[kStatusVarCount + 1];

// Variable names the monitor writes itself.
namespace var {
inline constexpr const char* kErrPeriodicChange = "ErrPeriodicChange";
inline constexpr const char* kTonerRemain = "TonerRemain";
inline constexpr const char* kCruRemain = "CRURemain";
inline constexpr const char* kErrHwError = "ErrHWError";
inline constexpr const char* kErrHwErrorDetail = "ErrHWErrorDetail";
inline constexpr const char* kErrSupplies = "ErrSupplies";
inline constexpr const char* kErrPaperJam = "ErrPaperJam";
inline constexpr const char* kErrNoPaper2 = "ErrNoPaper2";
inline constexpr const char* kErrCoverOpen = "ErrCoverOpen";
inline constexpr const char* kCurrentFeeder = "CurrentFeeder";
inline constexpr const char* kPrinterBinConfig = "PrinterBinConfig";
inline constexpr const char* kPrinterStatus = "PrinterStatus";
inline constexpr const char* kFwStatus = "FWStatus";
inline constexpr const char* kPrinterDisplay2 = "PrinterDisplay2";
inline constexpr const char* kPrinterDisplay = "PrinterDisplay";
inline constexpr const char* kServiceTag = "ServiceTag";
inline constexpr const char* kDisplayLang = "DisplayLang";
inline constexpr const char* kPrinterExtStatus = "PrinterExtStatus";
inline constexpr const char* kPrinterManufacturer = "PrinterManufacturer";
inline constexpr const char* kPrinterModel = "PrinterModel";
inline constexpr const char* kJobStatus = "JobStatus";
inline constexpr const char* kSendingJobInfo = "SendingJobInfo";
inline constexpr const char* kPrintingJobInfo2 = "PrintingJobInfo2";
inline constexpr const char* kPrinterQueue = "PrinterQueue";
inline constexpr const char* kPrinterOptConfig = "PrinterOptConfig";
inline constexpr const char* kPrinterMemory = "PrinterMemory";
inline constexpr const char* kEmulationInfo = "EmulationInfo";
inline constexpr const char* kPageCount = "PageCount";
inline constexpr const char* kSpooledFileInfo = "SpooledFileInfo";
inline constexpr const char* kIconState = "IconState";
}  // namespace var

// PrinterStatus: three words.
inline constexpr size_t kStatusWords = 3;
inline constexpr DWORD kWord1Offline = 0x100;
inline constexpr DWORD kWord1OtherModel = 0x200;
inline constexpr DWORD kWord1LocalReset = 0x400;
inline constexpr DWORD kWord1BidiReset = 0x800;
inline constexpr DWORD kWord1NetworkSilent = 0x10000;
inline constexpr DWORD kWord2Printing = 0x8;
// Word 1 bits with which a printer of another model still gets the real
// status (first delivery to a newly bound manager uses the narrower set).
inline constexpr DWORD kWord1SharedBits = 0x11F00;
inline constexpr DWORD kWord1SharedBitsOnBind = 0xF00;
// Word 2 folds for the spooler's port status while the status code mark is
// clear: toner low alone, toner out alone.
inline constexpr DWORD kWord2TonerLow = 0x2;
inline constexpr DWORD kWord2TonerLowFold = 0x800;
inline constexpr DWORD kWord2TonerOut = 0x4000;
inline constexpr DWORD kWord2TonerOutFold = 0x80000;

// PrinterExtStatus bits.
inline constexpr DWORD kExtPortOpen = 0x1;
inline constexpr DWORD kExtBidi = 0x6;
inline constexpr DWORD kExtKindBits = 0x7;
inline constexpr DWORD kExtPolling = 0x10;

// JobStatus bits.
inline constexpr DWORD kJobStatusPaused = 0x2;
inline constexpr DWORD kJobStatusCancelled = 0x4;
inline constexpr DWORD kJobStatusSending = 0x1;  // a job is being sent to the printer
// The bits a job's end takes back (sending, paused, cancelled, and 0x100).
inline constexpr DWORD kJobStatusEndBits = 0x107;

// SendingJobInfo record.
inline constexpr DWORD kSendingJobInfoSize = 292;
inline constexpr size_t kSendingDocAt = 0;
inline constexpr size_t kSendingDocMax = 255;
inline constexpr size_t kSendingUserAt = 256;
inline constexpr size_t kSendingUserMax = 31;
// Both job records carry the spooler job id here; PrintingJobInfo2 its pages next.
inline constexpr size_t kRecordJobIdAt = 288;
inline constexpr size_t kRecordPagesAt = 292;
inline constexpr DWORD kPrintingJobInfoSize = 320;
inline constexpr DWORD kJobRecordPauseMs = 150;
inline constexpr DWORD kGetJobRetryPauseMs = 120;

// Record sizes of the reset supplies.
inline constexpr DWORD kPrinterDisplaySize = 132;
inline constexpr DWORD kPrinterDisplay2Size = 260;

// Tray table entry (PrinterBinConfig) and its default.
inline constexpr size_t kBinEntrySize = 12;

// The publication mutex shared with the status monitor: only ever tried.
inline constexpr const char16_t* kPublishMutexName = u"WQBTMON:OpenPrinterMutex";

// Node flag of the pass: delivered once already.
inline constexpr DWORD kJobNodeDelivered = 0x1;
// Result of a delivery to a printer without a manager.
inline constexpr LONG kNotAvailable = -19;

// Error variables and the status bits that hold them.
struct ErrorVar {
  DWORD words[kStatusWords];
  const char* name;
};
extern const ErrorVar kErrorVarTable[];
// Spooler port status by status bits; the first row that meets the words decides.
struct PortStatusRow {
  DWORD words[kStatusWords];
  DWORD status;
  DWORD severity;
};
inline constexpr size_t kPortStatusRows = 53;
extern const PortStatusRow kPortStatusTable[kPortStatusRows];
// The port status the words give: {status, severity}, {0, 0} when no row meets them.
PortStatusRow mon_LookupPortStatus(const DWORD words[kStatusWords]);

// Job-progress records waiting behind the one being reported.
struct JobInfoEntry {
  BYTE* record = nullptr;
  DWORD changed = 0;
  DWORD flags = 0;
  JobInfoEntry* next = nullptr;
};
struct JobInfoQueue {
  DWORD count = 0;
  JobInfoEntry* first = nullptr;
};

// --- the PJL reply parser --------------------------------------------------------------

struct PjlReplyRow;
struct ReplyParserState {
  bool repeatArmed = false;
  char* heldCopy = nullptr;  // the last incomplete text
  const PjlReplyRow* current = nullptr;
  DWORD lastResult = 5;
  bool skipMode = false;
  bool inquireMode = false;
  BYTE* staged = nullptr;  // PrintingJobInfo2 record being built
  DWORD stagedSize = 0;
  DWORD stagedFlags = 0;
  bool repeatMark = false;
  // The reply reported a job cancelled (CANCELED without a value): the NAME
  // that follows names a job that ends there.
  bool cancelSeen = false;
};

// --- device configuration from the status block -------------------------------------

inline constexpr size_t kSystemNameSize = 32;
inline constexpr size_t kTraySlots = 3;
struct InputTrayRecord {
  DWORD trayNumber, kind, trayNumber2, trayValue, mediaSize, width, length, feed;
};
struct DeviceConfig {
  char systemName[kSystemNameSize]{};
  DWORD memoryKb = 0;
  DWORD memoryMb = 0;
  WORD hardDisk = 0;
  WORD ramDisk = 0;
  WORD duplex = 0;
  DWORD trayCount = 0;
  InputTrayRecord trays[kTraySlots]{};
};

// --- the status side of a port -----------------------------------------------------------

inline constexpr size_t kServiceTagChars = 7;
struct PortStatusSide {
  StatusVariable vars[kStatusVarCount + 1];
  JobInfoQueue jobInfo;
  ReplyParserState parser;
  char* carry = nullptr;  // the reader's incomplete reply text, on the heap
  DWORD lastPage = 0;
  char serviceTag[kServiceTagChars + 1]{};
  DWORD displayLang = 0;
  bool valueAsked = false;     // a command asked for the service tag or the language
  bool cancelPending = false;  // a PostScript job reported CANCELED without a name
  bool jobEndSeen = false;
  DWORD severity = 0;          // of the last port status set
  bool statusCodeMark = false; // the status code is 19 or 43
  bool busyClearDue = false;   // the last followed job ended during a delivery pass
  DWORD noProgressPolls = 0;   // idle-printer polls while jobs are still followed
  DeviceConfig config;
};

PortStatusSide* mon_Status(PortContext* ctx);

// Lookups: the row of that exact name for the port's model (or the node's).
StatusVariable* mon_FindStatusVar(const char* name, PortContext* ctx);
StatusVariable* mon_FindStatusVarForNode(const char* name, PortContext* ctx, const PrinterNode* node);
// With create, a fixed-size row without a value gets a zeroed block.
StatusVariable* mon_GetStatusVar(const char* name, PortContext* ctx, bool create);
DWORD mon_StatusVarSize(const StatusVariable* row);
// Stores value (mon_StatusVarSize bytes, or for an array the count-prefixed
// block of `size` bytes); without force an equal value is not stored. The
// changed mark is the caller's. False when nothing was stored.
bool mon_StoreStatusVar(StatusVariable* row, const void* value, DWORD size, bool force);
// Stores by name and marks the row changed when stored.
bool mon_SetStatusVar(PortContext* ctx, const char* name, const void* value, DWORD size);
bool mon_SetStatusDword(PortContext* ctx, const char* name, DWORD value);
// The three PrinterStatus words (zeros without a value).
void mon_GetPrinterStatusWords(PortContext* ctx, DWORD words[kStatusWords]);
bool mon_SetPrinterStatusWords(PortContext* ctx, const DWORD words[kStatusWords]);

// Delivery to the status managers.
int mon_PushChangedStatusVars(PortContext* ctx);
LONG mon_PushJobBoundVar(PortContext* ctx, StatusVariable* row);
int mon_PushAllToNode(PortContext* ctx, PrinterNode* node);
void mon_MarkModelVarsChanged(PortContext* ctx);

// Defaults.
void mon_ResetPrinterStatus(PortContext* ctx, bool push);
void mon_ResetErrorVars(PortContext* ctx, bool push);
void mon_ResetSupplyVars(PortContext* ctx, bool push);
void mon_ClearJobStatus(PortContext* ctx);

// Job records and bits.
void mon_UpdateSendingJobInfo(PortContext* ctx, bool start);
bool mon_SetPrinterBusyBit(PortContext* ctx, bool on);
bool mon_ChangeJobStatusBits(PortContext* ctx, DWORD bits, bool set);
void mon_UpdatePrinterExtStatus(PortContext* ctx);

// The spooler's port status.
int mon_PublishPrinterStatus(PortContext* ctx);
// words null: clear the port status.
BOOL mon_PublishNodeStatus(PortContext* ctx, PrinterNode* node, const DWORD* words);
BOOL mon_SetPortStatus(PortContext* ctx, const DWORD* words);

// --- back channel (lm_reply.cpp) -------------------------------------------------------

// Dispatch results of a reply: complete (the cursor on its form feed), or
// more text needed.
inline constexpr int kReplyComplete = 5;
inline constexpr int kReplyMore = 6;
// What is kept of an incomplete reply between reads; a reply that outgrows
// it is given up up to its form feed.
inline constexpr size_t kReplyCarryMax = 16384;
inline constexpr const char* kInquireHeader = "@PJL INQUIRE";
inline constexpr const char* kHostCanceled = "HOST_CANCELED";
// A job name the spooler's own PJL gives: the spooler job id follows.
inline constexpr const char* kSpoolerJobNamePrefix = "MSJOB ";
inline constexpr size_t kReplyJcidMax = 24;
inline constexpr size_t kPageCountValueAt = 10;  // behind "PAGECOUNT="
inline constexpr size_t kServiceTagSize = 32;
// Panel text record: u32 tag, 32 UTF-16 characters, zero fill.
inline constexpr DWORD kDisplayRecordTag = 16;
inline constexpr size_t kDisplayChars = 32;
inline constexpr char16_t kCheckMark = u'\u2713';
// Panel icons framing characters 23 to 31 show as blanks.
inline constexpr size_t kDisplayIconFrom = 23;
inline constexpr size_t kDisplayIconTo = 31;
inline constexpr char16_t kIconOpen = u'\uE001';
inline constexpr char16_t kIconClose = u'\uE002';
// Panel languages by name, as DINQUIRE LANG names them.
struct DisplayLang {
  DWORD id;
  const char* name;
};
inline constexpr DisplayLang kDisplayLangTable[] = {
    {1, "ENGLISH"}, {2, "FRENCH"},    {3, "GERMAN"},      {4, "ITALIAN"},  {5, "SPANISH"},
    {6, "DANISH"},  {7, "DUTCH"},     {8, "FINNISH"},     {9, "NORWEGIAN"}, {10, "POLISH"},
    {11, "PORTUGUESE"}, {12, "SWEDISH"}, {13, "CHINESE"}, {14, "JAPANESE"}, {0, nullptr},
};
inline constexpr size_t kDisplayLangCompared = 10;
// Tray classes a configuration reply names.
inline constexpr WORD kTrayClassNormal = 2;
inline constexpr WORD kTrayClassLarge = 3;
inline constexpr const char* kSecondOutTray = "OUTTRAY2";

// Installed options (PrinterOptConfig entries {u16 id, u16 second id, u32 value}).
inline constexpr WORD kOptDuplex = 1;
inline constexpr WORD kOptRemovedOnConfig = 1001;
inline constexpr WORD kOptOption3001 = 3001;
inline constexpr WORD kOptSecondOutTray = 6001;
inline constexpr WORD kOptHardDisk = 7001;
inline constexpr size_t kOptEntrySize = 8;
// True when PrinterOptConfig changed (then marked). Setting an existing
// pair changes nothing.
bool mon_SetOptConfigEntry(PortContext* ctx, WORD id, WORD second, DWORD value);
bool mon_RemoveOptConfigEntry(PortContext* ctx, WORD id, WORD second);
// Gives the PrinterBinConfig entry of a tray its class (marked when changed).
bool mon_SetBinConfigClass(PortContext* ctx, WORD tray, WORD cls);

// --- device ID and its status block (lm_devid.cpp) -------------------------------------

// The STS field: 88 Base64 characters (a 66-byte block) and two characters
// outside the alphabet standing between groups, 90 in all.
inline constexpr size_t kStsFieldChars = 90;
inline constexpr size_t kStsBlockSize = 66;
// Raw codes the status-code remap knows, and its variants; anything beyond
// reads as an unknown status (no status bits, no icon).
inline constexpr DWORD kRawStatusCodes = 216;
inline constexpr BYTE kRemapVariants = 3;
inline constexpr DWORD kUnknownStatusCode = 0;
// Internal status codes the monitor acts on itself.
inline constexpr DWORD kCodeHardwareError = 7;
inline constexpr DWORD kCodeJobCancelled = 4;
inline constexpr DWORD kCodeTonerOut = 19;
inline constexpr DWORD kCodeNoPaper = 22;
inline constexpr DWORD kCodeNoPaperTrayEmpty = 33;
inline constexpr DWORD kCodeStandBy = 39;
inline constexpr DWORD kCodeTonerLow = 43;
inline constexpr BYTE kPrinterStateIdle = 2;
// Polls with the printer idle and jobs still followed before they are cancelled.
inline constexpr DWORD kNoProgressPolls = 2;
inline constexpr DWORD kCancelBitPauseMs = 100;

// The decoded block, multi-byte fields in host order.
struct StsStatusBlock {
  DWORD rawCode;
  WORD hwErrorHigh, hwErrorLow;
  DWORD hwErrorDetail;
  BYTE variant;
  BYTE printerState;
  BYTE memoryUnits;  // of 32 MB
  WORD cover;
  WORD toner[4];
  WORD drum[3];  // words at 25, 27, 29
  WORD tray[kTraySlots];
  WORD feeder;
  WORD options;
  DWORD paperJam;
  BYTE bufferUnitKb;
  int8_t bufferFreeUnits;
};
// Decodes the STS value (length: its characters before the ';'); false
// unless it is exactly a valid field.
bool mon_DecodeStsField(const char* value, size_t length, BYTE block[kStsBlockSize]);
StsStatusBlock mon_ReadStatusBlock(const BYTE block[kStsBlockSize]);
// The internal status code of a raw code under a remap variant.
DWORD mon_RemapStatusCode(DWORD raw, BYTE variant);
struct StatusCodeRow {
  DWORD code;
  DWORD iconState;
  DWORD words[kStatusWords];
};
// The status words and icon state of an internal code (zeros when none).
StatusCodeRow mon_LookupStatusCode(DWORD code);
// One supply's state code from its word (toner, or the drum of word 29).
BYTE mon_TonerState(WORD word, bool supplyIndexed);
BYTE mon_DrumState(WORD word);
void mon_ApplyStatusBlock(PortContext* ctx, const StsStatusBlock& block);
// Stores the manufacturer, model, languages and status block of a device ID.
void mon_ParseDeviceId(PortContext* ctx, const char* id, size_t length);
// Manufacturer and model only, for a printer of another model.
void mon_StoreUnknownDeviceId(PortContext* ctx, const char* id, size_t length);
// PrinterStatus and defaults of a printer that does not answer.
void mon_EnterOfflineState(PortContext* ctx, DWORD offlineBit);
// PrinterStatus says "another model" (once), with error and supply defaults.
void mon_ReportOtherModel(PortContext* ctx);
// Cancels the followed jobs of a printer that stopped answering.
void mon_CancelFollowedJobs(PortContext* ctx);

// Reads and parses everything the printer sent; publish delivers after each
// complete reply. 0 when the read channel cannot be opened.
BOOL mon_ReadBackChannel(PortContext* ctx, bool publish);
// Reads and discards pending back-channel data before a command.
BOOL mon_DrainBackChannel(PortContext* ctx);
// Feeds one read's bytes to the parser as the reader does (carry-over kept).
void mon_ParseBackChannelBytes(PortContext* ctx, const char* bytes, size_t count, bool publish);
void mon_ResetReplyParser(PortContext* ctx, bool release);
// Job-progress staging shared with the network job tracking.
bool mon_StageJobInfoStart(PortContext* ctx);
bool mon_StageJobInfoEnd(PortContext* ctx);
bool mon_CommitJobInfo(PortContext* ctx, DWORD jobId);
void mon_FreeJobInfoQueue(PortContext* ctx);
// Turns a PrintingJobInfo2 value into the end record of the first followed
// job (page count 0) and marks it; false when there is no value or no job.
bool mon_CloseJobProgressRecord(PortContext* ctx);

}  // namespace tarnlm
