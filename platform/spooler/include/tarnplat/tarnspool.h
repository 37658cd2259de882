// Installing drivers and printers in the spooler stand-in, for tests, the
// demo and the `tarn-printer` tool. The real system installs through INF
// files and the spooler service; here these functions write the same
// registry entries directly.
//
// All answer TRUE or FALSE and set the thread's last error, like the Win32
// installation calls.
//
// Registry layout (HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\Print):
//   Printers\<printer>            "Name", "Printer Driver", "Port", "Attributes",
//                                 "Description", "Location", "Default DevMode"
//                                 (REG_BINARY), "AdminOnly", ...
//   Printers\<printer>\PrinterDriverData   the printer data values
//   Environments\Windows x64\Drivers\Version-3\<driver>
//                                 "Driver Directory", "Driver", "Data File",
//                                 "Configuration File", "Help File",
//                                 "Dependent Files" (REG_MULTI_SZ), "Version"
//   Forms                         one REG_BINARY value per user form
//   Monitors\<language monitor>   "Driver" (full Windows path of its module);
//                                 the monitor's own registry key
//   Monitors\Tarn Port Monitor\Ports\<port>       "Kind" (file, local),
//                                 "Path", "PortNumber", "DeviceIdPort", knobs
//   Monitors\Standard TCP/IP Port\Ports\<port>    "HostName" or "IPAddress",
//                                 "PortNumber", knobs
// The default printer: value "Device" ("name,winspool,port") of
// HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Windows.
//
// Ports: a printer prints through the port monitor of its port when the port
// was added here; its driver's language monitor, when it names one, stands
// between them. EndDocPrinter sends a completed job (StartDocPort, WritePort
// until every byte is taken, EndDocPort) and keeps how it went in the job's
// record. Jobs on ports that were not added here stay in their spool files.
// A port is opened at its first job and stays open, its language monitor
// started, until tarn_ClosePrinterPorts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tarnplat/winspool.h"
#include "tarnplat/winsplp.h"

extern "C" {

// Installs (or replaces) the driver `name` for this platform's environment.
// driverDir is the Windows-style directory that holds the driver's files;
// driverPath, dataFile (the model file, *.DDD), configFile and helpFile are
// file names in it or full Windows-style paths. helpFile may be NULL.
// Errors: ERROR_INVALID_PARAMETER for a missing argument or a name with
// '\' or ','.
BOOL tarn_InstallPrinterDriver(LPCWSTR name, LPCWSTR driverDir, LPCWSTR driverPath, LPCWSTR dataFile,
                               LPCWSTR configFile, LPCWSTR helpFile);
// Sets the driver's dependent files: a NUL-separated list ended by an empty
// string (file names in the driver directory or full paths), or NULL.
BOOL tarn_SetPrinterDriverDependentFiles(LPCWSTR driverName, LPCWSTR dependentFiles);
// Removes a driver that no printer uses (ERROR_PRINTER_DRIVER_IN_USE
// otherwise; ERROR_UNKNOWN_PRINTER_DRIVER when not installed).
BOOL tarn_DeletePrinterDriver(LPCWSTR name);

// Adds a printer that prints with an installed driver on a port.
// attributes are PRINTER_ATTRIBUTE_* bits; adminOnly makes the printer
// grant administration (PRINTER_ACCESS_ADMINISTER) to administrators only.
// The first printer becomes the default printer when there is none.
// Errors: ERROR_INVALID_PRINTER_NAME (empty, longer than 220 characters, or
// holding '\' or ','), ERROR_PRINTER_ALREADY_EXISTS,
// ERROR_UNKNOWN_PRINTER_DRIVER, ERROR_INVALID_PARAMETER.
BOOL tarn_AddPrinter(LPCWSTR printerName, LPCWSTR driverName, LPCWSTR portName, DWORD attributes, BOOL adminOnly);
// Whether the printer was added with adminOnly, in *adminOnly; FALSE with
// ERROR_INVALID_PRINTER_NAME when there is no such printer.
BOOL tarn_IsPrinterAdminOnly(LPCWSTR printerName, BOOL* adminOnly);
// Removes a printer with its printer data and its jobs: they are deleted,
// and each goes once nothing holds it any more.
BOOL tarn_DeletePrinter(LPCWSTR printerName);
// Stores the printer's own DEVMODE (dmSize + dmDriverExtra bytes), or
// removes it with NULL.
BOOL tarn_SetPrinterDevMode(LPCWSTR printerName, const DEVMODEW* devMode);
// Comment and location shown in PRINTER_INFO_1/2 (either may be NULL to keep it).
BOOL tarn_SetPrinterComment(LPCWSTR printerName, LPCWSTR comment, LPCWSTR location);

// Whether the calling process counts as an administrator: 1 yes, 0 no,
// -1 back to the default. By default the system decides
// (tarn_ProcessAdministersPrinters). A build with the tests reads the test
// switch $TARN_SPOOLER_ADMIN instead: "1" yes, "system" the system decides,
// anything else or unset no, so that what a test sees does not depend on
// who runs it.
void tarn_SetSpoolerCallerAdmin(int isAdmin);
BOOL tarn_IsSpoolerCallerAdmin(void);

// The group whose members administer the printers, as Debian gives the
// printing system's administration to "lpadmin".
#define TARN_PRINTER_ADMIN_GROUP "lpadmin"
// Whether a process administers the printers: its effective user is root,
// or one of its groups (effective and supplementary) is the printer
// administration group, whose id is `adminGroup` (-1: the system has no such
// group).
BOOL tarn_AdministersPrinters(unsigned int effectiveUser, const unsigned int* groups, size_t groupCount,
                              long long adminGroup);
// tarn_AdministersPrinters for this process, as the system knows it now.
BOOL tarn_ProcessAdministersPrinters(void);

// Makes every AddFormW and SetFormW of the named form fail with
// ERROR_ACCESS_DENIED (nothing is written), so that tests see how a caller
// copes with a spooler that refuses a form. NULL or "" ends the fault.
BOOL tarn_SetFormWriteFault(LPCWSTR formName);

// Makes one WritePrinter call of each job misbehave, so that tests see how a
// writer copes. The fault is a text:
//   "<n>:fail"          call n of a job fails (ERROR_PRINT_CANCELLED) and
//                       writes nothing;
//   "<n>:full"          call n of a job fails as on a full disk
//                       (ERROR_DISK_FULL) and writes nothing;
//   "<n>:short:<bytes>" call n writes at most <bytes> bytes and succeeds
//                       (0 bytes: a call that takes nothing);
// n counts the job's WritePrinter calls from 1, whichever copy of the
// platform makes them; the other calls behave. The fault set here is one per
// process: set in any copy, it holds for the jobs every copy writes.
// $TARN_WRITEPRINTER_FAULT (a test switch, read only in a build with the
// tests) holds the same text for every job of the process
// (and of the processes it starts). NULL returns to the environment's
// choice; "" means no fault whatever the environment says. FALSE (nothing
// changes) for a malformed text.
BOOL tarn_SetWritePrinterFault(LPCSTR fault);

// Names the language monitor of a driver (DRIVER_INFO_3W.pMonitorName) and
// its module: a file name in the driver directory or a full Windows-style
// path. The spooler loads the module for each job, calls its
// InitializePrintMonitor2 with the key Monitors\<monitorName> as registry
// root and sends the job through it. monitorName NULL or empty: the driver
// has no language monitor. Errors: ERROR_UNKNOWN_PRINTER_DRIVER,
// ERROR_INVALID_PARAMETER (a name with '\' or ','), ERROR_MOD_NOT_FOUND (no
// such file), ERROR_BAD_EXE_FORMAT (a file that is no module that loads
// here), ERROR_PROC_NOT_FOUND (a module without InitializePrintMonitor2).
BOOL tarn_SetPrinterDriverMonitor(LPCWSTR driverName, LPCWSTR monitorName, LPCWSTR monitorFile);

// Ports of the stand-in port monitor, by kind:
//   file   every job is written to the file at path (replacing what it held);
//   TCP    a standard TCP/IP port: each job is one connection to host:port,
//          listed under the monitor "TCPMON.DLL"; no ReadPort, no device ID;
//   local  a USB-like port (USB001, QVUSB...): each job is one connection to
//          a printer on 127.0.0.1:port; ReadPort reads what the printer sent
//          back (what no read took before a job ended comes first in the
//          next job, up to 64 KiB, as a device's back channel outlives the
//          job); the device ID comes from a connection of its own to
//          127.0.0.1:deviceIdPort (0: the printer's port), which is sent the
//          printer simulator's side command "TARNSIM DEVICEID" and answers
//          the ID text and closes. Both device-ID control codes work; the
//          maker's code (TARN_IOCTL_VENDOR_DEVICE_ID) puts the 2-byte length
//          in front.
// A job's connection ends the orderly way: our side is shut first and the
// printer's close is awaited (at most 2 s), so that no unread reply resets
// a connection whose last bytes the printer has yet to read.
// Connecting waits at most 10 s; a write to a TCP or local port waits at
// most the port's write time-out (SetPortTimeOuts' WriteTotalTimeoutConstant,
// else 10 s) for the printer to take bytes: what it took is reported, and
// nothing taken fails with ERROR_TIMEOUT.
// A port name is unique over all kinds; adding an existing name replaces
// its settings. Errors: ERROR_INVALID_PARAMETER.
BOOL tarn_AddFilePort(LPCWSTR portName, LPCWSTR path);
BOOL tarn_AddTcpPort(LPCWSTR portName, LPCWSTR host, DWORD portNumber);
BOOL tarn_AddLocalPort(LPCWSTR portName, DWORD portNumber, DWORD deviceIdPort);
// Removes a port (ERROR_UNKNOWN_PORT when there is none, ERROR_BUSY while a
// printer uses it).
BOOL tarn_DeletePort(LPCWSTR portName);

// Knobs that make a port misbehave, for tests; each value is kept with the
// port (0 turns the knob off) and read when a job starts:
//   TARN_PORT_KNOB_WRITE_LIMIT     each WritePort takes at most that many bytes
//   TARN_PORT_KNOB_ZERO_WRITES     the first n WritePort calls of a job take
//                                  nothing and succeed
//   TARN_PORT_KNOB_START_DOC_ERROR StartDocPort fails with that error
//   TARN_PORT_KNOB_READ_ERROR      a ReadPort that finds nothing fails with
//                                  that error (ERROR_TIMEOUT,
//                                  ERROR_GEN_FAILURE) instead of answering 0
//   TARN_PORT_KNOB_DROP_AFTER      the connection drops once a job sent that
//                                  many bytes; later writes of the job fail
//                                  (WSAECONNRESET on TCP ports,
//                                  ERROR_GEN_FAILURE on local ones). It drops
//                                  one connection and then turns itself off,
//                                  so a job begun again goes through.
//   TARN_PORT_KNOB_DEVICE_ID_WAIT  a local port waits that many ms for its
//                                  device-ID peer's answer, instead of 5 s
//                                  (capped by the write time-out), so that a
//                                  test can hold a question open for as long
//                                  as its steps take on a busy machine
// Errors: ERROR_UNKNOWN_PORT, ERROR_INVALID_PARAMETER (unknown knob),
// ERROR_NOT_SUPPORTED (DropAfter on a file port, which has no connection).
#define TARN_PORT_KNOB_WRITE_LIMIT u"WriteLimit"
#define TARN_PORT_KNOB_ZERO_WRITES u"ZeroWrites"
#define TARN_PORT_KNOB_START_DOC_ERROR u"StartDocError"
#define TARN_PORT_KNOB_READ_ERROR u"ReadError"
#define TARN_PORT_KNOB_DROP_AFTER u"DropAfter"
#define TARN_PORT_KNOB_DEVICE_ID_WAIT u"DeviceIdWait"

// The monitor EnumPortsW names for a standard TCP/IP port.
#define TARN_TCP_PORT_MONITOR u"TCPMON.DLL"

// The registry key (under HKEY_LOCAL_MACHINE) of the monitors, and the value
// of a language monitor's key Monitors\<name> that names its module.
#define TARN_MONITORS_KEY u"SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors"
#define TARN_MONITOR_MODULE_VALUE u"Driver"

// The status text (JOB_INFO_1W pStatus) a job carries while it waits for a
// printer that takes none of its bytes; a monitor may add, after ": ", what
// the printer reports.
#define TARN_JOB_STATUS_PRINTER_STOPPED u"the printer stopped taking data"
// ... and while its port is busy with something else (a status tool's
// session holds it): the job starts once the port is free.
#define TARN_JOB_STATUS_PORT_BUSY u"the printer's port is in use"
BOOL tarn_SetPortKnob(LPCWSTR portName, LPCWSTR knob, DWORD value);

// Holds the port for its holder against every other holder, in this program
// or another that shares the data folder: a job going out through it, or a
// status tool's session (the language monitor's). A lock file of the spool
// folder, let go of by the kernel when the holding program ends however it
// ends. Null when another holder has the port now (or no lock file could be
// made: GetLastError says why); tarn_LetGoOfPort ends a hold.
HANDLE tarn_HoldPort(LPCWSTR portName);
void tarn_LetGoOfPort(HANDLE hold);

// Closes every port this copy of the spooler opened for jobs (ClosePort) and
// shuts their language monitors down (Shutdown, FreeLibrary); answers how
// many ports it closed. A process calls it before it ends, or before it
// unloads the module whose spooler sent the jobs, since a language monitor
// may run threads of its own.
DWORD tarn_ClosePrinterPorts(void);

// For a process about to end at once (without waiting for its jobs' ends):
// takes the files of every job of this process that was deleted out of the
// spool folder now, its record and spool file, rather than leave them to
// the next job's sweep; answers how many jobs it took out. Nothing of a
// deleted job is sent on, so nothing that still sends it needs them.
DWORD tarn_DropDeletedJobsOfEndingProcess(void);

// The stand-in port monitor of a port, as the spooler hands it to a
// language monitor's OpenPortEx: its table (the TCP kind's has no ReadPort
// and no GetPrinterDataFromPort) and, in *phMonitor, its handle for
// OpenPort. Null with ERROR_UNKNOWN_PORT when the port was not added.
const MONITOR2* tarn_GetPortMonitor(LPCWSTR portName, PHANDLE phMonitor);

}  // extern "C"

namespace tarnplat {

// How a job went to its port.
enum class PortOutcome {
  kNone,     // not sent: the printer's port has no port monitor here
  kSending,  // StartDocPort done, not yet ended
  kSent,     // every byte taken, EndDocPort done
  kFailed,   // the port failed (portError says how)
};



// One WritePrinter (or, on the way to the port, WritePort) call of a job as
// the job record keeps it. A record lists the first calls of each kind one
// by one and counts the others, so that it stays small however long the job.
inline constexpr std::size_t kSpoolWriteCallsListed = 4096;
struct SpoolWriteCall {
  DWORD asked = 0;    // cbBuf
  DWORD written = 0;  // what *pcWritten answered
  bool ok = false;    // what the call answered
  DWORD error = 0;    // a failed call's last error (0: none known)
};

// A print job as its record shows it, in this or another process.
struct SpoolJob {
  DWORD id = 0;
  std::u16string printer, document, outputFile, datatype;
  std::u16string spoolFile;  // Windows-style path of the .SPL file
  // kFailed: spooled whole, but not delivered to its output file
  // (deliveryError says why).
  enum class State { kSpooling, kComplete, kAborted, kFailed } state = State::kSpooling;
  DWORD deliveryError = 0;
  DWORD pagesStarted = 0, pagesEnded = 0;
  std::vector<SpoolWriteCall> writes;  // the first kSpoolWriteCallsListed WritePrinter calls
  DWORD writeCalls = 0;                // every WritePrinter call
  DWORD failedWrites = 0;              // of them, those that failed
  DWORD writeError = 0;                // the first failed one's last error (0: none known)
  ULONGLONG submitted = 0;      // system time of StartDocPrinterW, as a FILETIME
  DWORD process = 0;            // id of the process that started the job
  ULONGLONG processStarted = 0;  // when that process started (tarn_ProcessStartTicks); 0: unknown
  std::vector<DWORD> controls;  // SetJobW commands, in order
  std::u16string statusText;    // the latest SetJobW level 1 pStatus (GetJobW's pStatus); empty: none
  PortOutcome port = PortOutcome::kNone;
  DWORD portError = 0;
  // The spooler's WritePort calls on the port (or language monitor), in
  // order (the first kSpoolWriteCallsListed); written is what *pcbWritten
  // answered.
  std::vector<SpoolWriteCall> portWrites;
  DWORD portWriteCalls = 0, failedPortWrites = 0;  // every one, and those that failed
};

// A SetPortW call as the port keeps it.
struct PortStatusCall {
  DWORD status = 0;
  std::u16string text;
  DWORD severity = 0;
};
// Every SetPortW call on the port, in order.
std::vector<PortStatusCall> ReadPortStatusCalls(const char16_t* portName);
// The reset control codes (ControlID 7, IOCTL_PAR_SET_INFORMATION) that
// reached the port monitor of the port, in order. A language monitor must
// never pass them down, so any entry here is a fault.
std::vector<DWORD> ReadPortResetControls(const char16_t* portName);

// Ids of the jobs in the spool directory in id order; only those of the
// named printer (case-insensitive) unless printer is null.
std::vector<DWORD> SpoolJobIds(const char16_t* printer = nullptr);
// The job's record; false when there is no such job. A job of this process
// that has ended is read from what the process kept of it, never from the
// record of another process's job that took its number since.
bool ReadSpoolJob(DWORD id, SpoolJob* job);
// The bytes in the job's spool file (empty when it has none).
std::vector<BYTE> SpoolJobBytes(DWORD id);

}  // namespace tarnplat

namespace tarn::testing {

// Test holds of the spool folder. The calling thread's next sweep of the
// folder runs `hold` (once) between deciding to take a job's files out and
// taking them; the sweep holds the folder's lock meanwhile.
void HoldNextSpoolSweepOfThisThread(std::function<void()>* hold);
// How many threads of this process wait for the spool folder's lock.
int SpoolFolderLockWaiters();

}  // namespace tarn::testing
