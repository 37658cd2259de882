// The polling thread of a port and the network job tracking it runs.
// Internal to tarnlm.
#pragma once

#include "lm_snmp.h"
#include "lm_types.h"

namespace tarnlm {

// --- polling ------------------------------------------------------------------------------

inline constexpr SIZE_T kPollThreadStack = 0x4000;
inline constexpr DWORD kPollIdleMs = 4000;     // nothing listed
inline constexpr DWORD kPollQueuedMs = 3000;   // jobs listed, none active, or during a job
inline constexpr DWORD kOneByteWriteQuietMs = 20000;
inline constexpr DWORD kSuspendAckMs = 4000;
inline constexpr DWORD kPollJoinStepMs = 500;
// How often a polling thread waiting for its job-table walk looks at its
// port's close: the walk is left within this time.
inline constexpr DWORD kWalkCheckMs = 250;
// How long a polling thread that stops gives its walk to end before it
// leaves it waiting for the printer: an answer already on its way, no more,
// since ClosePort waits this long on top of its own settling pauses.
inline constexpr DWORD kWalkLeaveMs = 100;
// How long the process's end waits for the network work its polling threads
// left waiting for a printer: a request's whole tries in both versions.
inline constexpr DWORD kLeftTaskExitWaitMs = 2 * kSnmpTimeoutMs * (kSnmpRetries + 1);
// Status bits that keep USTATUSOFF from being sent.
inline constexpr DWORD kUstatusOffBlockedWord2 = 0x1000 | 0x200;
inline constexpr char kUstatusOff[] = "\x1B%-12345X@PJL USTATUSOFF\r\n\x1B%-12345X";
inline constexpr DWORD kUstatusOffLength = sizeof kUstatusOff - 1;
static_assert(kUstatusOffLength == 35, "UEL, USTATUSOFF line, UEL");

// The printer's job table: the job-name column, and the place in a row's OID
// that names the column (3 the name, 9 the state, 4 the column after).
inline constexpr const char* kSnmpJobNameColumn = "1.3.6.1.4.1.253.8.59.6.1.1.3";
inline constexpr size_t kJobColumnDigitAt = 27;
inline constexpr char kJobNameColumnDigit = '3';
inline constexpr char kJobStateColumnDigit = '9';
inline constexpr char kJobNextColumnDigit = '4';
inline constexpr LONG kJobStateDone = 14;
inline constexpr LONG kJobStateAborted = 17;
// A followed job the printer's job table shows ended.
inline constexpr DWORD kJobNodeFinished = 0x20;

// --- a job's calls that wait on its printer ------------------------------------------------

// One call to the printer (its device-ID question, a job-data write) can
// hold the job for the port's whole answer window or write time-out. The
// port's call watch, a thread that lives from the port's first job until the
// port is freed, times the call in progress and tells the spooler why the
// job waits once that call has run for a polling period: the user hears of a
// printer that stopped as soon as a polling step would have found it, while
// the call keeps the whole time the printer is given to answer. The calling
// thread marks its call with a few atomic stores (no system call, and a
// wake-up only when the watch sleeps for want of a call); the watch touches
// nothing of the port but its waitShown, and tells the job it was given at
// the job's start.
struct JobCallWatch;

// Gives the port's call watch the job now starting (its printer and id),
// starting the watch with the port's first job. Under the port mutex,
// before the job is marked active.
void mon_WatchJobCalls(PortContext* ctx, DWORD jobId);
// Ends the port's call watch and waits for its thread: before the port is
// freed.
void mon_EndCallWatch(PortContext* ctx);

// One call of the job, timed by the port's call watch from its construction
// to its destruction. Only during a job; a call begun while another is timed
// (a question within a write) is covered by that one's time.
class WatchedCall {
 public:
  // reason: as PortContext::waitShown.
  WatchedCall(PortContext* ctx, DWORD reason);
  // Ends the call without an answer: a wait told during it stays.
  ~WatchedCall() { End(false); }
  WatchedCall(const WatchedCall&) = delete;
  WatchedCall& operator=(const WatchedCall&) = delete;
  // The call was answered: a wait told during it is taken back.
  void Answered() { End(true); }

 private:
  void End(bool answered);
  PortContext* ctx_;
  JobCallWatch* watch_ = nullptr;  // while this call is the one timed
};

// Sets the job's status text to why it waits (reason as
// PortContext::waitShown; 0 clears it); true when the spooler took it.
bool mon_TellJobWaits(LPCWSTR printerName, DWORD jobId, DWORD reason);

// 1 when a polling thread was started (USB, COM and standard TCP/IP ports).
BOOL mon_StartPollingThread(PortContext* ctx);
// Clears the run flag, wakes the thread and waits (bounded) until it has
// ended; the port's state stays valid until then.
void mon_StopPollingThread(PortContext* ctx);
bool mon_ShouldStopPolling(PortContext* ctx);
BOOL mon_PollOnce(PortContext* ctx);
BOOL mon_EndPolling(PortContext* ctx);
BOOL mon_SendUstatusOff(PortContext* ctx);
// The bounds of the job-table walk: machine settings of the driver's key
// (REG_DWORD), these defaults when absent. A printer's table holds its recent
// jobs, far fewer rows than the limit; the time bound keeps an agent that
// never ends its table (or answers each row slowly) from holding the port
// mutex, and so the next job, for longer than that. The port's close ends
// the walk at once.
inline constexpr const char16_t* kJobTableRowLimitValue = u"JobTableRowLimit";
inline constexpr const char16_t* kJobTableWalkMsValue = u"JobTableWalkMs";
inline constexpr DWORD kDefaultJobTableRowLimit = 1000;
inline constexpr DWORD kDefaultJobTableWalkMs = 10000;
SnmpWalkLimits mon_JobTableWalkLimits(PortContext* ctx);
// Follows the port's jobs through the printer's job table: a row naming a
// job's identity reports its start, a row in state 14 or 17 its end. A row
// still printing ends the walk, and so do the walk's bounds. The printer is
// asked by a thread of its own, with no lock of the port held; the caller
// leaves it (FALSE) as soon as the port closes or its polling stops. False
// when the walk failed.
BOOL mon_TrackTcpIpJobs(PortContext* ctx);

// The device ID with its status block, as the printer's agent serves it.
inline constexpr const char* kSnmpDeviceIdOid = "1.3.6.1.4.1.253.8.64.4.2.1.7.2.28110202";

}  // namespace tarnlm
