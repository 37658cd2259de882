// The language monitor's shared types: the process-wide state, the state of
// one opened port (PortContext) and the small heap helpers every part of the
// monitor uses. Internal to tarnlm.
#pragma once

#include <tarnplat/windows.h>
#include <tarnplat/winsplp.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tarnlm {

// --- numbers of the monitor ------------------------------------------------------------

inline constexpr SIZE_T kHeapInitialSize = 0x8000;
inline constexpr uint16_t kPortSignature = 0x4F50;  // "PO"
// Every wait for a port mutex is bounded, so a port stuck in a driver call
// never stops the spooler for good.
inline constexpr DWORD kPortWaitMs = 30000;
inline constexpr WORD kWinsockVersion = 0x0101;
inline constexpr DWORD kCloseSettleMs = 300;
// How often a closing port cancels the device-ID question still open on it
// until the asking thread has left it.
inline constexpr DWORD kQuestionCancelStepMs = 10;

// The spooler's placeholder port of a printer that has none yet.
inline constexpr const char16_t* kPlaceholderPort = u"NExx:";
inline constexpr DWORD kErrorInvalidPrintMonitor = 3007;

// MyPortMode: where it lives, and its flow-control bit.
inline constexpr const char16_t* kSettingsKey = u"SOFTWARE\\Tamber Quillon\\Stelvane-AP\\Printers";
inline constexpr const char16_t* kPortModeValue = u"MyPortMode";
inline constexpr DWORD kPortModeDefault = 1;
inline constexpr DWORD kPortModeFlowControl = 0x2;

// The standard TCP/IP port monitor, as EnumPortsW names it.
inline constexpr const char16_t* kTcpMonitorName = u"TCPMON.DLL";

// Job-status bits that do not make a spooler job a waiting one.
inline constexpr DWORD kJobIgnoreMaskXp = 0x1195;
inline constexpr DWORD kJobIgnoreMaskPreXp = 0x195;

// Port kind bits.
enum PortKind : DWORD {
  kKindClassified = 0x1,
  kKindUsbBit = 0x2,
  kKindBidi = 0x4,
  kKindUsb = kKindUsbBit | kKindBidi,  // 6
  kKindCom = 0x10,
  kKindOther = 0x20,
  kKindShare = 0x40,
  kKindTcpBit = 0x100,
  kKindTcp = kKindTcpBit | kKindBidi,  // 0x104
  kKindPolled = 0x112,                 // USB, COM, standard TCP/IP
};

// Port state flags.
enum PortFlag : DWORD {
  kFlagJobActive = 0x1,
  kFlagPollRun = 0x2,
  kFlagPollAlive = 0x4,
  kFlagHeaderWritten = 0x10,
  kFlagHeaderDue = 0x20,
  kFlagPortJobOpen = 0x40,
  kFlagModelKnown = 0x80,
  kFlagDeleting = 0x200,
  kFlagNoDocument = 0x1000,
  kFlagNoComm = 0x2000,
  kFlagStatusDue = 0x8000,
  kFlagJobEndHandled = 0x40000,
  kFlagDiscardRest = 0x100000,
  kFlagResetSent = 0x800000,
  kFlagTerminate = 0x4000000,
  kFlagNoSpoolerJob = 0x10000000,
  kFlagClosing = 0x40000000,
};
// The flags a status reset keeps: the polling thread's state, the port-job
// and document bits, the terminate request and the closing bit.
inline constexpr DWORD kFlagsKeptByStatusReset = 0xF4401D4E;

inline constexpr size_t kJcidSize = 81;
inline constexpr size_t kTailSize = 81;
inline constexpr size_t kTailBytes = kTailSize - 1;

// Port I/O.
inline constexpr DWORD kComPauseMs = 100;
inline constexpr DWORD kFlowPauseMs = 300;
inline constexpr DWORD kFlowDeviceIdPauseMs = 200;
inline constexpr DWORD kWriteAttempts = 50;
inline constexpr DWORD kWriteRetryMs = 1000;
inline constexpr DWORD kFlowChunk = 4096;
inline constexpr DWORD kTailWindow = 4096;  // the tail is taken from the first 4 KiB of a write
inline constexpr BYTE kFlowThresholdBound = 2;
inline constexpr BYTE kFlowThresholdUnbound = 5;
inline constexpr DWORD kUsbReadChunk = 1024;
inline constexpr DWORD kOtherReadChunk = 1023;
inline constexpr DWORD kReadGrowStep = 4096;
// A read loop stops after this many reads however much keeps coming, so a
// port that never runs dry cannot hold the port for good.
inline constexpr DWORD kMaxReadsPerDrain = 1024;
inline constexpr DWORD kResetRetryPauseMs = 4000;
inline constexpr DWORD kResetSettleMs = 1000;
inline constexpr WORD kVendorIdLengthBytes = 2;
inline constexpr DWORD kErrorPrintCancelled = 63;
inline constexpr DWORD kErrorWriteFault = 29;
inline constexpr DWORD kOwnJobId = 0xFFFFFFFF;
inline constexpr const char16_t* kOwnDocName = u"WBTMON Doc";
inline constexpr const char16_t* kVendorUsbPrefix = u"QVUSB";
// USB ports: reads return at once, writes wait at most 10 s.
inline constexpr COMMTIMEOUTS kUsbTimeouts{0xFFFFFFFF, 0xFFFFFFFF, 10, 0, 10000};
// Other ports, before reading the back channel.
inline constexpr COMMTIMEOUTS kBackChannelTimeouts{10, 0, 100, 0, 0};

struct PortContext;

// Job wrapping.
inline constexpr char kUel[] = "\x1B%-12345X";
inline constexpr DWORD kUelLength = 9;
inline constexpr size_t kHeaderSize = 1024;
inline constexpr size_t kTrailerSize = 1024;
inline constexpr size_t kJcidMax = kJcidSize - 1;
inline constexpr const char* kJcidPrefix = "03";
inline constexpr size_t kJcidNameBytes = 5;
inline constexpr const char* kNamelessHost = "********";
inline constexpr const char* kPostScriptMagic = "%!PS-Adobe";
inline constexpr const char* kJcidAttribute = "@PJL SET JOBATTR=\"@JCID=";
inline constexpr size_t kJcidAttributeNameAt = 18;  // "@JCID=" within that line
inline constexpr size_t kJcidAttributeNameLength = 6;
inline constexpr const char* kEnterLanguage = "@PJL ENTER";
inline constexpr size_t kEnterLanguageNameAt = 20;  // behind "@PJL ENTER LANGUAGE="
inline constexpr BYTE kPostScriptEot = 0x04;
enum JobLanguage : int8_t { kLangUnknown = 0, kLangPostScript = 1, kLangPclXl = 2, kLangOther = -1 };

// A job followed until the printer reports its end.
struct PrinterNode;
struct JobNode {
  DWORD jobId = 0;
  char jcid[kJcidSize]{};
  char eojName[kJcidSize]{};
  PrinterNode* printerNode = nullptr;
  DWORD flags = 0;
  JobNode* next = nullptr;
};
inline constexpr DWORD kJobNodeEjectedReported = 0x10;
// A job name of the printer's job table shorter than this never names a job.
inline constexpr size_t kJobTableNameMin = 10;
inline constexpr DWORD kSetJobTwice = 255;
inline constexpr DWORD kFlushLimitMs = 60000;
inline constexpr DWORD kNoCommPauseMs = 4000;
inline constexpr DWORD kNoCommRetryMs = 10000;
// A job whose printer takes none of its bytes (no communication, a
// port-monitor job that cannot be opened, a printer that stops reading)
// waits for it: the spooler offers the data again until the printer takes it
// or the job is deleted. A machine setting under kSettingsKey (REG_DWORD, ms)
// can make such a job fail once the printer has taken nothing for that long;
// absent or 0, the limit is off.
inline constexpr const char16_t* kStalledJobLimitValue = u"StalledJobLimitMs";
inline constexpr DWORD kStalledJobLimitOff = 0;
// The stall limit in force (the setting, else off), read at each job's
// start into the port's stallLimitMs. When set it bounds every wait of a job
// on a printer that takes nothing: no single write waits longer, and a
// printer that has not answered is not waited for past it.
DWORD mon_StalledJobLimit();
// The longest a single write waits for the printer to take a byte (the USB
// ports' write time-out): a job waiting for its printer comes back to the
// spooler this often, which then sees whether it was deleted meanwhile.
inline constexpr DWORD kLongestWriteWaitMs = kUsbTimeouts.WriteTotalTimeoutConstant;
// The longest a single write of the current job waits: kLongestWriteWaitMs,
// or the stall limit when that is shorter.
DWORD mon_WriteWaitMs(const PortContext* ctx);
// While a job waits for its printer, its pauses look this often whether the
// spooler is deleting it, so that a deleted job ends within seconds.
inline constexpr DWORD kDeletionLookMs = 500;
inline constexpr DWORD kWaitNoAnswer = 0xFFFFFFFF;
inline constexpr DWORD kWaitUnreachable = 0xFFFFFFFE;
// A standard TCP/IP job held back before any of it went out, because the
// printer's SNMP agent does not answer, or refused the monitor's SNMPv3
// user or pass phrases: the printer itself may well take data.
inline constexpr DWORD kWaitAgentSilent = 0xFFFFFFFD;
inline constexpr DWORD kWaitAgentRefused = 0xFFFFFFFC;
// On a standard TCP/IP port the printer's status comes by SNMP, its data by
// the raw port: a printer whose agent does not answer is waited for this long
// at the job's start (the job's header needs the model), then the job goes
// out without header and its status stays unknown.
inline constexpr const char16_t* kTcpIpStatusWaitValue = u"TcpIpStatusWaitMs";
inline constexpr DWORD kTcpIpStatusWaitDefault = 10000;
// How often a held-back header asks the printer again.
inline constexpr DWORD kTcpIpHoldBackStepMs = 250;
DWORD mon_ReadWaitSetting(const char16_t* name, DWORD fallback);
inline constexpr DWORD kCommBackPauseMs = 2000;
inline constexpr DWORD kOneByteWriteWindowMs = 20000;
inline constexpr DWORD kBufferDrainPauseMs = 3000;
// Between clearing the queue indicator and delivering it.
inline constexpr DWORD kQueueSettleMs = 200;
inline constexpr const char16_t* kPrintingPriorityValue = u"PrintingPriority";

// Device ID.
inline constexpr DWORD kDeviceIdSize = 2047;
inline constexpr DWORD kDeviceIdPollPauseMs = 1000;
inline constexpr DWORD kDeviceIdTriesEager = 3;
inline constexpr size_t kDeviceIdMaxBlankRun = 258;
struct DeviceModel {
  const char* deviceIdModel;
  const char16_t* driverName;
  uint64_t mask;
};
// The models the monitor wraps jobs for; a zero row ends the table.
inline constexpr DeviceModel kDeviceModelTable[] = {
    {"Venspar TQ820 d", u"QV Venspar TQ820 d PCL 6", 0x8000000000ull},
    {nullptr, nullptr, 0},
};
// Whether a device ID text is well formed (ends with ';' once trailing
// blanks are dropped, no run of kDeviceIdMaxBlankRun blanks).
bool mon_DeviceIdValid(const char* id, size_t length);
// Sets the port's model mask from the ID's model; true when recognised.
bool mon_CheckDeviceModel(PortContext* ctx, const char* id, size_t length);

// The outside status manager's entry points, bound by name in this order.
typedef LONG(WINAPI* PFN_OpenManagerExW)(LPCWSTR printer, LPCWSTR monitor, DWORD version, HANDLE* handle);
typedef LONG(WINAPI* PFN_CloseManager)(HANDLE handle);
typedef LONG(WINAPI* PFN_GetPrinterStatusA)(HANDLE handle, LPCSTR item, LPVOID buffer, DWORD size, LPDWORD got);
typedef LONG(WINAPI* PFN_GetPrinterStatusW)(HANDLE handle, LPCWSTR item, LPVOID buffer, DWORD size, LPDWORD got);
typedef LONG(WINAPI* PFN_UpdatePrinterStatusA)(HANDLE handle, LPCSTR item, LPCVOID data, DWORD size);
typedef LONG(WINAPI* PFN_SetNotificationEventExA)(HANDLE handle, DWORD count, LPCSTR items, HANDLE* events,
                                                  LPDWORD registration);
typedef LONG(WINAPI* PFN_KillNotificationEvent)(HANDLE handle, DWORD registration);
typedef LONG(WINAPI* PFN_Unused)();
struct StatusManagerApi {
  PFN_OpenManagerExW OpenManagerExW;
  PFN_CloseManager CloseManager;
  PFN_GetPrinterStatusA GetPrinterStatusA;
  PFN_GetPrinterStatusW GetPrinterStatusW;
  PFN_Unused SetReqPrinterStatusEventA;
  PFN_Unused ResSetPrinterStatus;
  PFN_UpdatePrinterStatusA UpdatePrinterStatusA;
  PFN_Unused SetNotificationEventA;
  PFN_SetNotificationEventExA SetNotificationEventExA;
  PFN_KillNotificationEvent KillNotificationEvent;
  PFN_Unused SetNotificationCallbackExA;
  PFN_Unused KillNotificationCallback;
};
inline constexpr const char* kStatusManagerEntries[12] = {
    "OpenManagerExW",        "CloseManager",          "GetPrinterStatusA",       "GetPrinterStatusW",
    "SetReqPrinterStatusEventA", "ResSetPrinterStatus", "UpdatePrinterStatusA",  "SetNotificationEventA",
    "SetNotificationEventExA", "KillNotificationEvent", "SetNotificationCallbackExA", "KillNotificationCallback"};
inline constexpr const char16_t* kStatusManagerModule = u"tarnstat.DLL";
inline constexpr const char16_t* kManagerMonitorName = u"\\\\.\\wbtmon";
inline constexpr DWORD kManagerVersion = 1;
inline constexpr DWORD kPortItemSize = 516;
inline constexpr size_t kPortItemNameChars = 128;
inline constexpr const char* kNotifyItems = "Port;PrinterName;TerminateManager;PrinterExtStatus";
inline constexpr DWORD kNotifyItemCount = 4;
inline constexpr const char16_t* kPrintersKey = u"System\\CurrentControlSet\\control\\Print\\Printers";
inline constexpr const char16_t* kStatusVariablesSubkey = u"Status Variables";
inline constexpr size_t kNotifyThreadStack = 0x4000;
inline constexpr const char16_t* kDeletedPrinterEventPrefix = u"QVLQRVHNV:DEL_PRN:";
inline constexpr size_t kDeletedPrinterEventMaxChars = 256;
inline constexpr DWORD kPrinterNameItemSize = 520;

// A printer queue of a port with its status-manager binding.
// Node flags.
inline constexpr DWORD kNodePushed = 0x1;
inline constexpr DWORD kNodeBidiDisabled = 0x2;  // the queue has bidirectional support off: no pushes
inline constexpr DWORD kNodeSeen = 0x10000;      // found by the refresh under way
// Named events shared with the status monitor.
inline constexpr const char16_t* kStartStatusEventName = u"Global\\QVLQRVYTV:START_STATUS";
inline constexpr const char16_t* kJobEventPrefix = u"Global\\HNVJOBEVENT:";
inline constexpr size_t kJobEventMaxChars = 261;
// The monitor name looked for when the port's own printer cannot be read.
inline constexpr const char16_t* kDefaultMonitorName = u"Stelvane Language Monitor for QV Venspar TQ820 d PCL 6";
// Every third pass of the polling loop refreshes the printer nodes.
inline constexpr DWORD kNodeRefreshPeriod = 3;
// The idle job-wait thread: its pause between looks, and how long a job
// start waits for it to end.
inline constexpr DWORD kJobWaitPauseMs = 3000;
inline constexpr DWORD kJobWaitStopMs = 4000;
inline constexpr DWORD kEnumJobsAttempts = 3;

struct PrinterNode {
  PrinterNode* next = nullptr;
  LPWSTR printerName = nullptr;
  bool bound = false;  // the status manager took the printer
  HMODULE module = nullptr;
  HANDLE manager = nullptr;
  HANDLE printer = nullptr;  // OpenPrinterW handle: jobs, SetJob, EnumJobs
  StatusManagerApi api{};
  DWORD threadId = 0;
  HANDLE nodeEvent = nullptr;
  HANDLE printerOpenEvent = nullptr;  // signalled once the printer handle is open
  DWORD flags = 0;                    // kNode*; changed under the port lock
  HANDLE thread = nullptr;            // joined before the node is freed
  // A registration the notification thread left for the port's close to end
  // (with the item events it names).
  bool registered = false;
  DWORD registration = 0;
  HANDLE items[kNotifyItemCount] = {};
  uint64_t modelMask = 0;
  PortContext* port = nullptr;
  // Set by the notification thread when the printer went away or the
  // manager let go; the node is freed by whoever next walks the list (a
  // thread cannot join itself).
  std::atomic<bool> removed{false};
};

// A queue whose bidirectional support is switched off gets no status and
// no command answers written to its manager (the node refresh keeps the
// flag from the queue's attributes).
inline bool mon_NodeBidiDisabled(const PrinterNode* node) { return node && (node->flags & kNodeBidiDisabled); }

// --- the state of one opened port ------------------------------------------------------

struct JobCallWatch;  // lm_poll.h

struct PortContext {
  uint16_t signature = 0;
  uint32_t allocSize = 0;
  PortContext* next = nullptr;
  LPWSTR portName = nullptr;  // inside this block, behind the fixed part
  // Changed by the spooler's threads, the polling threads and the nodes'
  // notification threads, not all of them under the port lock: every change
  // is one atomic read-modify-write, so none is lost to another.
  std::atomic<DWORD> flags{0};
  LPWSTR printerName = nullptr;
  DWORD jobId = 0;
  DWORD docInfoLevel = 0;
  LPBYTE docInfo = nullptr;
  HANDLE portHandle = nullptr;  // the port monitor's
  DWORD kind = 0;
  HANDLE portMutex = nullptr;
  HANDLE closeEvent = nullptr;
  HANDLE threadAckEvent = nullptr;
  HANDLE pollStopEvent = nullptr;
  DWORD lastJobEndTick = 0;
  DWORD oneByteWriteTick = 0;
  uint64_t modelMask = 0;
  MONITOR2 portMonitor{};  // full copy; every port-monitor call goes through it
  DWORD portMode = 0;
  CRITICAL_SECTION portLock{};
  LONG portLockCount = 0;
  DWORD pendingLength = 0;
  LPBYTE pending = nullptr;
  char jcid[kJcidSize]{};
  bool portBusy = false;
  int8_t jobLanguage = 0;  // 0 not sniffed, 1 PostScript, 2 PCL XL, -1 other
  PrinterNode* nodes = nullptr;
  PrinterNode* jobNode = nullptr;
  // Write results and the printer buffer as the printer last reported it.
  DWORD lastWriteError = 0;
  bool writeIncomplete = false;
  DWORD bufferFreeBytes = 0;
  BYTE bufferUnitKb = 0;
  int8_t bufferFreeUnits = 0;
  bool bufferRoom = false;
  bool deviceIdSkipped = false;
  bool resetIssued = false;
  bool tailHeld = false;
  char tail[kTailSize]{};
  DWORD tailLength = 0;
  // The last bytes of job data the printer took: the end-of-job line needs
  // a UEL of its own unless the job's data ended in one.
  BYTE jobEnd[kUelLength]{};
  DWORD jobEndLength = 0;
  // The job stream as the sniffer found it.
  bool jobIsPostScript = false;
  bool leadingUel = false;
  bool sniffStop = false;
  bool jcidFromJob = false;
  char eojName[kJcidSize]{};
  JobNode* jobsHead = nullptr;
  JobNode* jobsTail = nullptr;
  // Per-job state of a wrapped job.
  bool writePortEntered = false;
  bool endOfJobDone = false;
  uint64_t streamOffset = 0;   // job bytes consumed so far
  int64_t blankAt = -1;        // stream offset of an empty job attribute's name
  DWORD setJobCounter = 0;
  DWORD failedWrites = 0;  // job-data writes in a row that moved nothing
  // Since when the job's writes move nothing (stalled), and whether the last
  // WritePort of the job left its bytes untaken or failed: then the printer
  // did not get the whole job.
  bool stalled = false;
  // The job's data that went out on the current port-monitor job, and
  // whether the last write of it was short (the port took fewer bytes than
  // offered, telling where the printer stopped).
  uint64_t dataOnConnection = 0;
  bool lastDataWriteShort = false;
  bool headerWholeOnConnection = false;  // our header went out in one piece on it
  DWORD stalledSince = 0;
  // Why the job waits, as its status text last told the spooler: 0 not
  // waiting, else 1 + the port status the printer reports, or
  // kWaitNoAnswer when it does not answer.
  // Atomic: the port's call watch tells it while a call waits on the
  // printer (callWatch).
  std::atomic<DWORD> waitShown{0};
  // The port's call watch (lm_poll.h): started with the port's first job
  // under the port mutex, ended when the port is freed.
  std::atomic<JobCallWatch*> callWatch{nullptr};
  // A device-ID question to a local port's printer is open (it holds the
  // port mutex for up to the port's answer window): a job starting meanwhile
  // waits for that printer's answer.
  std::atomic<bool> deviceIdAsked{false};
  // The device-ID question inside the port monitor (under the port lock):
  // whether one is open and a handle of the thread that asks it (null when
  // that thread has none here), so that a closing port can cut it short
  // rather than wait out the printer's answer window. The lock is never
  // held across the question.
  std::mutex questionLock;
  bool questionOpen = false;
  HANDLE questionThread = nullptr;
  // The latest device poll could not even open a port-monitor job: nothing
  // answers at the printer's port (it cannot be reached), as against a
  // printer that does not answer its device ID.
  bool portUnreachable = false;
  DWORD stallLimitMs = kStalledJobLimitOff;  // mon_StalledJobLimit at the job's start
  bool jobShort = false;
  DWORD jobError = 0;  // why the job's writes stopped (kept for EndDocPort)
  bool priorityChanged = false;
  int savedPriority = 0;
  // The idle job-wait thread: its own stop event and run request, and the
  // mark the notification thread sets when it starts it.
  HANDLE jobWaitThread = nullptr;
  HANDLE jobWaitStop = nullptr;
  std::atomic<bool> jobWaitRun{false};
  std::atomic<bool> jobWaitRunning{false};
  DWORD nodeRefreshCounter = 0;
  // A USB write the port took only in part: the bytes the spooler still had
  // to give.
  bool usbPartial = false;
  DWORD usbRemaining = 0;
  struct PortStatusSide* status = nullptr;  // status variables and reply parser (lm_status.h)
  struct PortClients* clients = nullptr;  // network clients and polling state (lm_clients.h)
  // The spooler's calls inside the port (under the global lock): a closed
  // port is freed only once the last of them has left. Once a ClosePort has
  // claimed the port, no other call enters it.
  LONG callsInside = 0;
  bool closeClaimed = false;
  bool freeWhenIdle = false;
};

// --- process-wide state ------------------------------------------------------------------

struct MonitorHandle {
  PMONITORINIT init;
};

// Creates the private heap and the global lock (once); destroyed by
// mon_ProcessDetach. InitializePrintMonitor2 attaches when nothing did.
void mon_ProcessAttach();
void mon_ProcessDetach();
HANDLE mon_Heap();

// Zero-filled blocks of the private heap.
void* mon_Alloc(size_t bytes);
void mon_Free(void* block);

void mon_EnterLock(PortContext* ctx);  // null: the global lock
void mon_LeaveLock(PortContext* ctx);

// Asks the platform for the Windows version (GetVersionExW) and keeps it.
void mon_ReadOsVersion();
inline constexpr DWORD kOsXpMajor = 5;
inline constexpr DWORD kOsXpMinor = 1;
inline constexpr DWORD kOsVistaMajor = 6;
bool mon_IsOsXpOrLater();
bool mon_IsOsVistaOrLater();
void mon_InitJobIgnoreMask();
DWORD mon_JobIgnoreMask();

// The port list, under the global lock.
PortContext* mon_PortList();
PortContext* mon_FindPortContextByName(PortContext* list, LPCWSTR name);
bool mon_IsInPortList(const PortContext* ctx);
PortContext* mon_CreatePortContext(LPCWSTR portName, LPCWSTR printerName);
void mon_FreePortContext(PortContext* ctx);

void mon_ClassifyPort(PortContext* ctx);
bool mon_IsUsbPort(LPCWSTR name);
bool mon_IsComPort(LPCWSTR name);
bool mon_IsStandardTcpIpPort(LPCWSTR name);
bool mon_IsBidiPort(const PortContext* ctx);
void mon_ReadMyPortMode(PortContext* ctx);
void mon_ResetPortStatusState(PortContext* ctx);

// Winsock: started with the first open port, cleaned up with the last.
bool mon_WinsockStart();
void mon_WinsockStop();

// Model masks (all ones: any model).
bool mon_MasksIntersect(uint64_t a, uint64_t b);
bool mon_MasksDiffer(uint64_t a, uint64_t b);
void mon_SetMask(uint64_t* target, uint64_t value);

// Strings and buffers on the private heap.
LPSTR mon_DupStringA(LPCSTR s);
LPWSTR mon_DupStringW(LPCWSTR s);
void mon_FreeStringA(LPSTR s);
void mon_FreeStringW(LPWSTR s);
// Grows *buffer by count bytes (nothing for none); false when out of memory,
// the buffer then unchanged.
bool mon_AppendBuffer(LPBYTE* buffer, DWORD* length, const BYTE* bytes, DWORD count);
// Removes the first n bytes (all of them when n is the length or more).
void mon_DropBufferHead(LPBYTE* buffer, DWORD* length, DWORD n);
LPSTR mon_AppendStringA(LPCSTR s, LPCSTR text);
LPSTR mon_WideToAnsi(LPCWSTR s);
LPWSTR mon_Utf8ToWide(LPCSTR s);
const char* mon_FindChar(LPCSTR s, char c);
int mon_CompareChars(const void* a, const void* b, size_t n);

// Port I/O: the port-monitor wrappers, the monitor's own port-monitor job,
// the write engine and the job-data strategies. Callers hold the port mutex.
BOOL mon_PortMonitorStartDoc(PortContext* ctx, LPWSTR printer, DWORD jobId, DWORD level, LPBYTE docInfo);
BOOL mon_PortMonitorEndDoc(PortContext* ctx);
BOOL mon_PortMonitorWrite(PortContext* ctx, const BYTE* bytes, DWORD count, DWORD* written);
BOOL mon_PortMonitorRead(PortContext* ctx, LPBYTE buffer, DWORD size, DWORD* read);
void mon_SetBackChannelTimeouts(PortContext* ctx);
// Before a USB job's end on a port the monitor passes jobs through: the
// port's wait for the printer to take the job's last bytes is the stall
// limit when one is set (not one write's time-out), so that the limit the
// user set is the job's bound there too.
void mon_SetJobEndTimeouts(PortContext* ctx);
// Opens a port-monitor job on the monitor's own account unless one is open;
// *opened tells whether this call opened it.
BOOL mon_OpenOwnJob(PortContext* ctx, bool* opened);
// Ends the port-monitor job when `opened`; answers the port monitor's error
// when it could not vouch that the printer took every byte, else 0. The
// caller's last error is kept.
DWORD mon_CloseOwnJob(PortContext* ctx, bool opened);
BOOL mon_WriteToPort(PortContext* ctx, const BYTE* bytes, DWORD count, DWORD* written, bool keepUnsent,
                     bool recognisedOnly);
BOOL mon_WriteRememberingTail(PortContext* ctx, const BYTE* bytes, DWORD count, DWORD* written);
BOOL mon_WriteChunkRememberingTail(PortContext* ctx, const BYTE* bytes, DWORD count, DWORD* written);
BOOL mon_ReadBackChannelGrowing(PortContext* ctx, LPBYTE* buffer, DWORD* capacity, DWORD* length);
void mon_DropPendingData(PortContext* ctx);
BOOL mon_PortIoControl(PortContext* ctx, DWORD controlId, LPWSTR valueName, LPWSTR in, DWORD inSize, LPWSTR out,
                       DWORD outSize, LPDWORD returned);
// Cuts short the device-ID question open on a port whose closing bit is
// set: the asking thread's wait is cancelled (the question then fails with
// ERROR_OPERATION_ABORTED) and this returns once the question has ended.
void mon_AbandonDeviceIdQuestion(PortContext* ctx);
bool mon_FlowControlOn(const PortContext* ctx);
// Whether a port write failed because the printer's connection is gone (a
// TCP/IP port's reset, a local port's lost connection): nothing more goes
// over it.
bool mon_ConnectionGone(DWORD error);
bool mon_TakePortMutex(PortContext* ctx);
void mon_GivePortMutex(PortContext* ctx);

// Asks the printer for its device ID, which refreshes the printer-buffer
// counters.
BOOL mon_PollDeviceId(PortContext* ctx);
// Ends the followed jobs of the port: their records are closed and every
// job the printer will no longer report is reported ejected (the current
// one, during a job, through the SetJob counter of EndDocPort). With cancel
// the current job is deleted in the spooler and the rest of its data is
// discarded; true when that happened.
bool mon_FinishJob(PortContext* ctx, bool cancel);

// Job identity and wrapping.
uint16_t mon_Crc16Arc(const BYTE* bytes, size_t count);
// Writes the local form from a computer name (null or empty: nameless).
void mon_FormatLocalJcid(char* out, LPCSTR computerName, DWORD tick);
void mon_MakeLocalJcid(char* out);
bool mon_MakeGuidJcid(char* out);
struct HeaderOptions {
  bool statusRequests = false;
  bool jobLine = false;
  bool name = false;
};
// Length of the built header (0: nothing to send); out holds kHeaderSize.
DWORD mon_BuildJobHeader(char* out, const HeaderOptions& options, const PortContext* ctx);
// The end-of-job trailer naming `name` on bidirectional ports; with
// psReset the PostScript end-of-transmission and a UEL go first, and so
// does a UEL after job data that did not end in one (a plain text job):
// without it the printer would print the line and never report the end.
DWORD mon_BuildJobTrailer(char* out, LPCSTR name, bool psReset, const PortContext* ctx);
// Notes the job data the printer took, for the trailer's UEL.
void mon_NoteJobBytes(PortContext* ctx, const BYTE* bytes, DWORD count);
// Sniffs the first bytes of a job. Never writes to `bytes`: an empty job
// attribute is blanked in *rewritten (a copy, empty when nothing changed).
int mon_SniffJobStream(PortContext* ctx, const BYTE* bytes, DWORD count, std::string* rewritten);
JobNode* mon_AppendJobNode(PortContext* ctx, DWORD jobId);
void mon_StoreJobNodeIds(PortContext* ctx, LPCSTR text, int which);
JobNode* mon_FindJobNodeById(PortContext* ctx, LPCSTR text, int which);
// Reports the job ejected (once) and stops following it, wherever it is in
// the list; the printing bit goes with the last followed job.
void mon_EndJobNode(PortContext* ctx, JobNode* node);
void mon_FreeJobNodes(PortContext* ctx);

PrinterNode* mon_FindOrCreatePrinterNode(PortContext* ctx, LPCWSTR printerName);
JobNode* mon_FindJobNodeByJcid(PortContext* ctx, LPCSTR name);
// SetJob LAST_PAGE_EJECTED for the node's job unless it was reported.
void mon_ReportJobEjected(HANDLE printer, DWORD jobId, JobNode* node);
// Reports every followed job ejected and closes the job records.
void mon_FlushJobNodes(PortContext* ctx);
// JobStatus bit 2 from the current spooler job's paused state.
void mon_CheckJobPaused(PortContext* ctx);
bool mon_JobExists(PortContext* ctx);
// The current spooler job's JOB_INFO_1 status; false when there is no such job.
bool mon_SpoolerJobStatus(PortContext* ctx, DWORD* status);
// Spooler jobs of the job printer with no bit of the job-ignore mask.
DWORD mon_CountPendingJobs(PortContext* ctx);
// Waiting jobs (no job-ignore bit) on a printer handle; 0 when none or unreadable.
DWORD mon_CountWaitingJobs(HANDLE printer);
// Where tarnstat is loaded from: the folder of the monitor's own module.
void mon_SetModuleFolder(LPCWSTR folder);
// This module's own file, and a reference to it kept for the life of the
// process (taken once, the first time a thread of ours may outlive a port:
// the module must not be unloaded under it).
void mon_SetModulePath(LPCWSTR path);
void mon_PinModule();
// The network work of polling steps left waiting for a printer because the
// port closed or its polling stopped (lm_poll.cpp): how many were left so
// far, and how many of those still run.
DWORD mon_StepTasksLeft();
DWORD mon_StepTasksRunningLeft();
bool mon_MatchPrinterDriverModel(LPCWSTR printerName, PrinterNode* node);
bool mon_IsRegisteredPrinter(LPCWSTR printerName);
// push: the new bound node gets every status variable at once.
PrinterNode* mon_CreatePrinterNode(PortContext* ctx, LPCWSTR printerName, bool push = true);
PrinterNode* mon_FindPrinterNode(PortContext* ctx, LPCWSTR printerName);
// The models registered with the status monitor (empty when the key is missing).
std::vector<std::u16string> mon_ListRegisteredModels();
// Opens the node's printer handle and signals its printer-open event.
void mon_OpenPrinterNodeHandle(PrinterNode* node);
BOOL mon_StartManagerNotifyThread(PortContext* ctx, PrinterNode* node);
DWORD WINAPI mon_ManagerNotifyThread(LPVOID node);
// The node's printer handle, once open (null when it could not be opened).
HANDLE mon_NodePrinterHandle(PrinterNode* node);
// Opens the printer again after a call on the old handle failed.
HANDLE mon_ReopenNodePrinterHandle(PortContext* ctx, PrinterNode* node);
void mon_BindStatusManagers(PortContext* ctx);
void mon_RefreshPrinterNodes(PortContext* ctx);
struct PortPrinter {
  std::u16string name;
  DWORD attributes = 0;
};
std::vector<PortPrinter> mon_EnumPortPrinters(PortContext* ctx);
// The idle job-wait thread (started by a node's notification thread).
BOOL mon_StartJobWaitThread(PortContext* ctx);
// Asks it to end and waits (bounded by waitMs) until it has.
void mon_StopJobWaitThread(PortContext* ctx, DWORD waitMs);
// PrinterExtStatus bit 0x10 (polling) set or cleared and delivered.
void mon_SetPollingExtBit(PortContext* ctx, bool on);
void mon_RemovePrinterNode(PortContext* ctx, PrinterNode* node);
// Frees the nodes their notification threads gave up (the threads have ended).
void mon_ReapRemovedNodes(PortContext* ctx);
void mon_FreePrinterNodes(PortContext* ctx);
bool mon_NodeBound(const PortContext* ctx);

// The MONITOR2 members.
BOOL WINAPI mon_OpenPortEx(HANDLE hMonitor, HANDLE hMonitorPort, LPWSTR pPortName, LPWSTR pPrinterName,
                           PHANDLE pHandle, MONITOR2* pMonitor2);
BOOL WINAPI mon_ClosePort(HANDLE hPort);
VOID WINAPI mon_Shutdown(HANDLE hMonitor);
BOOL WINAPI mon_StartDocPort(HANDLE hPort, LPWSTR pPrinterName, DWORD JobId, DWORD Level, LPBYTE pDocInfo);
BOOL WINAPI mon_WritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten);
BOOL WINAPI mon_ReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead);
BOOL WINAPI mon_EndDocPort(HANDLE hPort);
BOOL WINAPI mon_GetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, LPWSTR pValueName, LPWSTR lpInBuffer,
                                       DWORD cbInBuffer, LPWSTR lpOutBuffer, DWORD cbOutBuffer,
                                       LPDWORD lpcbReturned);

LPMONITOR2 mon_InitializePrintMonitor2(PMONITORINIT init, PHANDLE phMonitor);

}  // namespace tarnlm

// --- status side ---
namespace tarnlm {
// The status variables, the reply parser and the device-ID state of a port
// (lm_status.h); made with the port context and freed with it.
struct PortStatusSide;
bool mon_CreateStatusSide(PortContext* ctx);
void mon_FreeStatusSide(PortContext* ctx);
// The defaults of an opened port: error and supply variables, job status,
// port state and printer status.
void mon_InitPortStatus(PortContext* ctx);
}  // namespace tarnlm

// --- threads and clients ---
namespace tarnlm {
// The SNMP session, printer address and polling state of a port
// (lm_clients.h); made with the port context and freed with it.
struct PortClients;
bool mon_CreateClientsSide(PortContext* ctx);
void mon_FreeClientsSide(PortContext* ctx);
// Standard TCP/IP ports: looks up the printer address and makes the SNMP
// session for it (none when the SNMP library cannot be bound).
void mon_OpenPortSnmp(PortContext* ctx);
// The device ID of a standard TCP/IP port, by SNMP; non-zero when the
// printer answered.
BOOL mon_PollDeviceIdBySnmp(PortContext* ctx);
// Takes the port mutex (bounded; false without it) with the printer's device
// ID polled: on a standard TCP/IP port the printer is asked before the mutex
// is taken, so no caller waits for the network while holding it, and the
// answer is applied under it.
bool mon_TakePortMutexPolled(PortContext* ctx);
// A spooler's call leaves the port; the last one out of a closed port frees it.
void mon_LeavePort(PortContext* ctx);
// Takes the port off the port list (under the global lock) without freeing it.
void mon_UnlinkPortContext(PortContext* ctx);
// Takes the first followed job off the port's list and frees it.
void mon_PopJobNode(PortContext* ctx);
// Whether a ToolBox session of the status monitor holds the port (no job
// may start until it ends).
bool mon_ToolBoxSessionOpen(const PortContext* ctx);
}  // namespace tarnlm
