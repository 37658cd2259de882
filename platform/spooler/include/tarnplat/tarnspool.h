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
// The default printer: value "Device" ("name,winspool,port") of
// HKEY_CURRENT_USER\Software\Microsoft\Windows NT\CurrentVersion\Windows.
#pragma once

#include <string>
#include <vector>

#include "tarnplat/winspool.h"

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
// Removes a printer with its printer data.
BOOL tarn_DeletePrinter(LPCWSTR printerName);
// Stores the printer's own DEVMODE (dmSize + dmDriverExtra bytes), or
// removes it with NULL.
BOOL tarn_SetPrinterDevMode(LPCWSTR printerName, const DEVMODEW* devMode);
// Comment and location shown in PRINTER_INFO_1/2 (either may be NULL to keep it).
BOOL tarn_SetPrinterComment(LPCWSTR printerName, LPCWSTR comment, LPCWSTR location);

// Whether the calling process counts as an administrator: 1 yes, 0 no,
// -1 back to the environment ($TARN_SPOOLER_ADMIN = 1 means yes; default no).
void tarn_SetSpoolerCallerAdmin(int isAdmin);
BOOL tarn_IsSpoolerCallerAdmin(void);

// Makes one WritePrinter call of each job misbehave, so that tests see how a
// writer copes. The fault is a text:
//   "<n>:fail"          call n of a job fails (ERROR_PRINT_CANCELLED) and
//                       writes nothing;
//   "<n>:short:<bytes>" call n writes at most <bytes> bytes and succeeds
//                       (0 bytes: a call that takes nothing);
// n counts the job's WritePrinter calls from 1, whichever copy of the
// platform makes them; the other calls behave. The fault set here is one per
// process: set in any copy, it holds for the jobs every copy writes.
// $TARN_WRITEPRINTER_FAULT holds the same text for every job of the process
// (and of the processes it starts). NULL returns to the environment's
// choice; "" means no fault whatever the environment says. FALSE (nothing
// changes) for a malformed text.
BOOL tarn_SetWritePrinterFault(LPCSTR fault);

}  // extern "C"

namespace tarnplat {

// One WritePrinter call of a job as the job record keeps it.
struct SpoolWriteCall {
  DWORD asked = 0;    // cbBuf
  DWORD written = 0;  // what *pcWritten answered
  bool ok = false;    // what the call answered
};

// A print job as its record shows it, in this or another process.
struct SpoolJob {
  DWORD id = 0;
  std::u16string printer, document, outputFile, datatype;
  std::u16string spoolFile;  // Windows-style path of the .SPL file
  enum class State { kSpooling, kComplete, kAborted } state = State::kSpooling;
  DWORD pagesStarted = 0, pagesEnded = 0;
  std::vector<SpoolWriteCall> writes;
};

// Ids of the jobs in the spool directory in id order; only those of the
// named printer (case-insensitive) unless printer is null.
std::vector<DWORD> SpoolJobIds(const char16_t* printer = nullptr);
// The job's record; false when there is no such job.
bool ReadSpoolJob(DWORD id, SpoolJob* job);
// The bytes in the job's spool file (empty when it has none).
std::vector<BYTE> SpoolJobBytes(DWORD id);

}  // namespace tarnplat
