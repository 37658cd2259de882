// The print spooler as the driver sees it: printers, their drivers, printer
// data and forms, under the Win32 names.
//
// Printers and drivers live in the registry where the spooler keeps them
// (HKLM\SYSTEM\CurrentControlSet\Control\Print\...), so what one process
// installs or sets, every other process sees. Install printers and drivers
// with the functions of "tarnplat/tarnspool.h".
//
// Records answered by GetPrinterW, GetPrinterDriverW, EnumFormsW and GetFormW
// are laid out in the caller's buffer: the record (or array of records)
// first, then the strings (and a printer's DEVMODE) it points to. A buffer
// that is too small gets ERROR_INSUFFICIENT_BUFFER and *pcbNeeded says how
// many bytes the answer takes; buffers are expected to be aligned as malloc
// aligns them.
#pragma once

#include "tarnplat/winerror.h"
#include "tarnplat/wingdi_types.h"
#include "tarnplat/wintypes.h"

typedef void* PSECURITY_DESCRIPTOR;
typedef HANDLE* LPHANDLE;


// --- access rights ------------------------------------------------------------------
#ifndef DELETE
#define DELETE 0x00010000UL
#endif
#ifndef READ_CONTROL
#define READ_CONTROL 0x00020000UL
#endif
#ifndef WRITE_DAC
#define WRITE_DAC 0x00040000UL
#endif
#ifndef WRITE_OWNER
#define WRITE_OWNER 0x00080000UL
#endif
#ifndef STANDARD_RIGHTS_REQUIRED
#define STANDARD_RIGHTS_REQUIRED 0x000F0000UL
#endif
#ifndef MAXIMUM_ALLOWED
#define MAXIMUM_ALLOWED 0x02000000UL
#endif
#ifndef GENERIC_READ
#define GENERIC_READ 0x80000000UL
#define GENERIC_WRITE 0x40000000UL
#define GENERIC_EXECUTE 0x20000000UL
#define GENERIC_ALL 0x10000000UL
#endif

#define SERVER_ACCESS_ADMINISTER 0x00000001
#define SERVER_ACCESS_ENUMERATE 0x00000002
#define PRINTER_ACCESS_ADMINISTER 0x00000004
#define PRINTER_ACCESS_USE 0x00000008
#define PRINTER_ACCESS_MANAGE_LIMITED 0x00000040
#define PRINTER_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE)
#define PRINTER_READ (READ_CONTROL | PRINTER_ACCESS_USE)
#define PRINTER_WRITE (READ_CONTROL | PRINTER_ACCESS_USE)
#define PRINTER_EXECUTE (READ_CONTROL | PRINTER_ACCESS_USE)

// --- printer attributes and status ---------------------------------------------------
#define PRINTER_ATTRIBUTE_QUEUED 0x00000001
#define PRINTER_ATTRIBUTE_DIRECT 0x00000002
#define PRINTER_ATTRIBUTE_DEFAULT 0x00000004
#define PRINTER_ATTRIBUTE_SHARED 0x00000008
#define PRINTER_ATTRIBUTE_NETWORK 0x00000010
#define PRINTER_ATTRIBUTE_HIDDEN 0x00000020
#define PRINTER_ATTRIBUTE_LOCAL 0x00000040
#define PRINTER_ATTRIBUTE_ENABLE_DEVQ 0x00000080
#define PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS 0x00000100
#define PRINTER_ATTRIBUTE_DO_COMPLETE_FIRST 0x00000200
#define PRINTER_ATTRIBUTE_WORK_OFFLINE 0x00000400
#define PRINTER_ATTRIBUTE_ENABLE_BIDI 0x00000800
#define PRINTER_ATTRIBUTE_RAW_ONLY 0x00001000
#define PRINTER_ATTRIBUTE_PUBLISHED 0x00002000

#define PRINTER_ENUM_ICON8 0x00800000

// --- forms -----------------------------------------------------------------------------
#define FORM_USER 0x00000000
#define FORM_BUILTIN 0x00000001
#define FORM_PRINTER 0x00000002

// --- printer data value types are the registry's (REG_SZ, REG_DWORD, REG_BINARY, ...) --

#define SPLREG_DEFAULT_SPOOL_DIRECTORY u"DefaultSpoolDirectory"

#ifndef ERROR_INVALID_USER_BUFFER
#define ERROR_INVALID_USER_BUFFER 1784L
#endif
#ifndef ERROR_UNKNOWN_PRINTER_DRIVER
#define ERROR_UNKNOWN_PRINTER_DRIVER 1797L
#endif
#ifndef ERROR_INVALID_PRINTER_NAME
#define ERROR_INVALID_PRINTER_NAME 1801L
#endif
#ifndef ERROR_PRINTER_ALREADY_EXISTS
#define ERROR_PRINTER_ALREADY_EXISTS 1802L
#endif
#ifndef ERROR_INVALID_ENVIRONMENT
#define ERROR_INVALID_ENVIRONMENT 1805L
#endif
#ifndef ERROR_INVALID_FORM_NAME
#define ERROR_INVALID_FORM_NAME 1902L
#endif
#ifndef ERROR_INVALID_FORM_SIZE
#define ERROR_INVALID_FORM_SIZE 1903L
#endif
#ifndef ERROR_PRINTER_DRIVER_IN_USE
#define ERROR_PRINTER_DRIVER_IN_USE 3001L
#endif
#ifndef ERROR_PRINT_CANCELLED
#define ERROR_PRINT_CANCELLED 63L
#endif
#ifndef ERROR_SPL_NO_STARTDOC
#define ERROR_SPL_NO_STARTDOC 3004L
#endif

// The environment this platform's drivers are installed for.
#define TARN_PRINT_ENVIRONMENT u"Windows x64"

// --- records (field order of the Win32 records) --------------------------------------

typedef struct _PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  ACCESS_MASK DesiredAccess;
} PRINTER_DEFAULTSW, *PPRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

typedef struct _PRINTER_INFO_1W {
  DWORD Flags;
  LPWSTR pDescription;  // "name,driver,location"
  LPWSTR pName;
  LPWSTR pComment;
} PRINTER_INFO_1W, *PPRINTER_INFO_1W, *LPPRINTER_INFO_1W;

typedef struct _PRINTER_INFO_2W {
  LPWSTR pServerName;  // NULL: a local printer
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;  // NULL when the printer has no DEVMODE of its own
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PSECURITY_DESCRIPTOR pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

// A printer's name, port, attributes and its two time-outs in milliseconds.
typedef struct _PRINTER_INFO_5W {
  LPWSTR pPrinterName;
  LPWSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5W, *PPRINTER_INFO_5W, *LPPRINTER_INFO_5W;

typedef struct _DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;  // full Windows-style paths
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
} DRIVER_INFO_2W, *PDRIVER_INFO_2W, *LPDRIVER_INFO_2W;

typedef struct _DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // NUL-separated full paths, ended by an empty string
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
} DRIVER_INFO_3W, *PDRIVER_INFO_3W, *LPDRIVER_INFO_3W;

// Sizes and imageable area in thousandths of a millimetre.
typedef struct _FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
} FORM_INFO_1W, *PFORM_INFO_1W, *LPFORM_INFO_1W;

// A document (print job) as StartDocPrinterW level 1 takes it. pOutputFile
// names a file that receives the job's bytes when it is complete (NULL: none);
// pDatatype NULL means the printer's default, "RAW".
typedef struct _DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W, *LPDOC_INFO_1W;

// The forms of document information a port's StartDocPort may be given:
// level 2 adds how the job is sent and its id, level 3 (the language
// monitor's own jobs) flags.
typedef struct _DOC_INFO_2W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
  DWORD dwMode;
  DWORD JobId;
} DOC_INFO_2W, *PDOC_INFO_2W, *LPDOC_INFO_2W;

typedef struct _DOC_INFO_3W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
  DWORD dwFlags;
} DOC_INFO_3W, *PDOC_INFO_3W, *LPDOC_INFO_3W;

// --- print jobs --------------------------------------------------------------------------
#define JOB_CONTROL_PAUSE 1
#define JOB_CONTROL_RESUME 2
#define JOB_CONTROL_CANCEL 3
#define JOB_CONTROL_RESTART 4
#define JOB_CONTROL_DELETE 5
#define JOB_CONTROL_SENT_TO_PRINTER 6
#define JOB_CONTROL_LAST_PAGE_EJECTED 7

#define JOB_STATUS_PAUSED 0x00000001
#define JOB_STATUS_ERROR 0x00000002
#define JOB_STATUS_DELETING 0x00000004
#define JOB_STATUS_SPOOLING 0x00000008
#define JOB_STATUS_PRINTING 0x00000010
#define JOB_STATUS_OFFLINE 0x00000020
#define JOB_STATUS_PAPEROUT 0x00000040
#define JOB_STATUS_PRINTED 0x00000080
#define JOB_STATUS_DELETED 0x00000100
#define JOB_STATUS_BLOCKED_DEVQ 0x00000200
#define JOB_STATUS_USER_INTERVENTION 0x00000400
#define JOB_STATUS_RESTART 0x00000800
#define JOB_STATUS_COMPLETE 0x00001000

#define JOB_POSITION_UNSPECIFIED 0

typedef struct _JOB_INFO_1W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pDatatype;
  LPWSTR pStatus;  // NULL: Status says it
  DWORD Status;    // JOB_STATUS_* bits
  DWORD Priority;
  DWORD Position;  // 1-based place in the printer's queue
  DWORD TotalPages;
  DWORD PagesPrinted;
  SYSTEMTIME Submitted;
} JOB_INFO_1W, *PJOB_INFO_1W, *LPJOB_INFO_1W;

// --- enumerating printers ----------------------------------------------------------------
#define PRINTER_ENUM_DEFAULT 0x00000001
#define PRINTER_ENUM_LOCAL 0x00000002
#define PRINTER_ENUM_CONNECTIONS 0x00000004
#define PRINTER_ENUM_NAME 0x00000008

// --- ports -------------------------------------------------------------------------------
#define PORT_TYPE_WRITE 0x0001
#define PORT_TYPE_READ 0x0002
#define PORT_TYPE_REDIRECTED 0x0004
#define PORT_TYPE_NET_ATTACHED 0x0008

#define PORT_STATUS_TYPE_ERROR 1
#define PORT_STATUS_TYPE_WARNING 2
#define PORT_STATUS_TYPE_INFO 3

#define PORT_STATUS_OFFLINE 1
#define PORT_STATUS_PAPER_JAM 2
#define PORT_STATUS_PAPER_OUT 3
#define PORT_STATUS_OUTPUT_BIN_FULL 4
#define PORT_STATUS_PAPER_PROBLEM 5
#define PORT_STATUS_NO_TONER 6
#define PORT_STATUS_DOOR_OPEN 7
#define PORT_STATUS_USER_INTERVENTION 8
#define PORT_STATUS_OUT_OF_MEMORY 9
#define PORT_STATUS_TONER_LOW 10
#define PORT_STATUS_WARMING_UP 11
#define PORT_STATUS_POWER_SAVE 12

typedef struct _PORT_INFO_1W {
  LPWSTR pName;
} PORT_INFO_1W, *PPORT_INFO_1W, *LPPORT_INFO_1W;

typedef struct _PORT_INFO_2W {
  LPWSTR pPortName;
  LPWSTR pMonitorName;
  LPWSTR pDescription;
  DWORD fPortType;  // PORT_TYPE_* bits
  DWORD Reserved;
} PORT_INFO_2W, *PPORT_INFO_2W, *LPPORT_INFO_2W;

// A port's status as a monitor reports it: a PORT_STATUS_* code (0 clears
// the status) or a text, and a PORT_STATUS_TYPE_* severity.
typedef struct _PORT_INFO_3W {
  DWORD dwStatus;
  LPWSTR pszStatus;
  DWORD dwSeverity;
} PORT_INFO_3W, *PPORT_INFO_3W, *LPPORT_INFO_3W;

#ifndef ERROR_UNKNOWN_PORT
#define ERROR_UNKNOWN_PORT 1796L
#endif
#ifndef ERROR_INVALID_PRINT_MONITOR
#define ERROR_INVALID_PRINT_MONITOR 3007L
#endif

#if defined(__x86_64__) || defined(__aarch64__)
static_assert(sizeof(DOC_INFO_2W) == 32 && offsetof(DOC_INFO_2W, JobId) == 28, "DOC_INFO_2W layout");
static_assert(sizeof(DOC_INFO_3W) == 32 && offsetof(DOC_INFO_3W, dwFlags) == 24, "DOC_INFO_3W layout");
static_assert(sizeof(JOB_INFO_1W) == 96 && offsetof(JOB_INFO_1W, Status) == 56 &&
                  offsetof(JOB_INFO_1W, Submitted) == 76,
              "JOB_INFO_1W layout");
static_assert(sizeof(PORT_INFO_2W) == 32 && offsetof(PORT_INFO_2W, fPortType) == 24, "PORT_INFO_2W layout");
static_assert(sizeof(PORT_INFO_3W) == 24 && offsetof(PORT_INFO_3W, dwSeverity) == 16, "PORT_INFO_3W layout");
static_assert(sizeof(PRINTER_DEFAULTSW) == 24 && offsetof(PRINTER_DEFAULTSW, DesiredAccess) == 16,
              "PRINTER_DEFAULTSW layout");
static_assert(sizeof(PRINTER_INFO_1W) == 32 && offsetof(PRINTER_INFO_1W, pDescription) == 8,
              "PRINTER_INFO_1W layout");
static_assert(sizeof(PRINTER_INFO_2W) == 136 && offsetof(PRINTER_INFO_2W, pDevMode) == 56 &&
                  offsetof(PRINTER_INFO_2W, Attributes) == 104 && offsetof(PRINTER_INFO_2W, AveragePPM) == 132,
              "PRINTER_INFO_2W layout");
static_assert(sizeof(PRINTER_INFO_5W) == 32 && offsetof(PRINTER_INFO_5W, Attributes) == 16 &&
                  offsetof(PRINTER_INFO_5W, TransmissionRetryTimeout) == 24,
              "PRINTER_INFO_5W layout");
static_assert(sizeof(DRIVER_INFO_2W) == 48 && offsetof(DRIVER_INFO_2W, pDataFile) == 32,
              "DRIVER_INFO_2W layout");
static_assert(sizeof(DRIVER_INFO_3W) == 80 && offsetof(DRIVER_INFO_3W, pDependentFiles) == 56,
              "DRIVER_INFO_3W layout");
static_assert(sizeof(DOC_INFO_1W) == 24 && offsetof(DOC_INFO_1W, pDatatype) == 16, "DOC_INFO_1W layout");
static_assert(sizeof(FORM_INFO_1W) == 40 && offsetof(FORM_INFO_1W, Size) == 16 &&
                  offsetof(FORM_INFO_1W, ImageableArea) == 24,
              "FORM_INFO_1W layout");
#endif

extern "C" {

// Opens a printer by name (case-insensitive). pDefault may be NULL; its
// DesiredAccess (0 means PRINTER_ACCESS_USE; GENERIC_* and MAXIMUM_ALLOWED
// are mapped) is checked against the printer: a printer installed as
// admin-only grants PRINTER_ACCESS_ADMINISTER (and the other rights that
// change it) only to an administrator caller, otherwise ERROR_ACCESS_DENIED.
// Unknown printer: ERROR_INVALID_PRINTER_NAME.
BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
BOOL WINAPI ClosePrinter(HANDLE hPrinter);

// Levels 1, 2 and 5.
BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// Levels 2 and 3; pEnvironment NULL means this platform's environment.
// The spooler's driver folder of an environment (null or "Windows x64":
// C:\Windows\System32\spool\DRIVERS\x64); level 1. Drivers of version 3
// live in its folder "3". The size is in bytes, with the terminator.
BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded);
BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded);

// Printer data: values under the printer's key "PrinterDriverData" (the Ex
// forms name the key below the printer's key). Answers are error codes:
// ERROR_FILE_NOT_FOUND for a missing value, ERROR_MORE_DATA (with
// *pcbNeeded) when nSize is too small, including the size query with
// nSize 0. Setting and deleting need PRINTER_ACCESS_ADMINISTER on the handle
// (ERROR_ACCESS_DENIED otherwise).
DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded);
DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                               DWORD nSize, LPDWORD pcbNeeded);
DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData);
DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                               DWORD cbData);
DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName);
DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName);

// Forms, level 1. The built-in forms come first, form n being paper size n
// (DMPAPER_LETTER = 1 ... DMPAPER_PENV_10_ROTATED = 118), then the user forms
// in the order they were added. Form names compare without case. Adding,
// changing and deleting need PRINTER_ACCESS_ADMINISTER on the handle;
// built-in forms cannot be changed or deleted.
BOOL WINAPI EnumFormsW(HANDLE hPrinter, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned);
BOOL WINAPI GetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL WINAPI AddFormW(HANDLE hPrinter, DWORD Level, LPBYTE pForm);
BOOL WINAPI SetFormW(HANDLE hPrinter, LPWSTR pFormName, DWORD Level, LPBYTE pForm);
BOOL WINAPI DeleteFormW(HANDLE hPrinter, LPWSTR pFormName);

// Print jobs. StartDocPrinterW (level 1 only, datatype "RAW" only) starts a
// job on the handle and answers its id (0 on failure); the job's bytes go to
// its own spool file <spool directory>\<id, 5 digits>.SPL, and a log of the
// calls (the job record) to <id>.SHD beside it, so that other processes see
// both. One job at a time per handle: a second StartDocPrinterW fails with
// ERROR_INVALID_PRINTER_STATE; the other calls without a started job fail
// with ERROR_SPL_NO_STARTDOC. WritePrinter answers in *pcWritten how many
// bytes it took; once the job was deleted (JOB_CONTROL_DELETE or _CANCEL,
// from any process) it fails with ERROR_PRINT_CANCELLED and takes nothing.
// EndDocPrinter completes the job and copies it into the DOC_INFO_1W output
// file when one was named (a deleted job is not copied: ERROR_PRINT_CANCELLED);
// AbortPrinter deletes the spool
// file; ClosePrinter completes a job still open on the handle. Tests read
// jobs and make WritePrinter fail with the functions of "tarnplat/tarnspool.h".
DWORD WINAPI StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
BOOL WINAPI StartPagePrinter(HANDLE hPrinter);
BOOL WINAPI WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL WINAPI EndPagePrinter(HANDLE hPrinter);
BOOL WINAPI EndDocPrinter(HANDLE hPrinter);
BOOL WINAPI AbortPrinter(HANDLE hPrinter);

// The jobs of a printer, level 1. A job is known from StartDocPrinterW until
// it is cancelled (AbortPrinter, or a JOB_CONTROL_DELETE / _CANCEL command
// once it has been sent); its status follows it: JOB_STATUS_SPOOLING while
// it is written, JOB_STATUS_PRINTING while it goes to the port,
// JOB_STATUS_PRINTED once the port took it all (or when the printer's port
// has no monitor), JOB_STATUS_ERROR when the port failed, with
// JOB_STATUS_PAUSED and JOB_STATUS_DELETING after the commands that set
// them. Unknown job: ERROR_INVALID_PARAMETER.
BOOL WINAPI GetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD cbBuf, LPDWORD pcbNeeded);
// Level 0 with a JOB_CONTROL_* command only. Every command is kept in the
// job's record (tarnplat::SpoolJob::controls), so tests see what a monitor
// asked for.
BOOL WINAPI SetJobW(HANDLE hPrinter, DWORD JobId, DWORD Level, LPBYTE pJob, DWORD Command);
// Level 1: jobs FirstJob ... FirstJob + NoJobs - 1 of the printer's queue,
// in id order.
BOOL WINAPI EnumJobsW(HANDLE hPrinter, DWORD FirstJob, DWORD NoJobs, DWORD Level, LPBYTE pJob, DWORD cbBuf,
                      LPDWORD pcbNeeded, LPDWORD pcReturned);

// The local printers (PRINTER_ENUM_LOCAL, with Name NULL or empty), level 5.
BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned);

// The ports of the local server (pName NULL or empty), levels 1 and 2, in
// the order they were added. A standard TCP/IP port names the monitor
// "TCPMON.DLL".
BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned);
// Level 3 only: the port's status as a monitor reports it. Every call is kept
// (tarnplat::ReadPortStatusCalls). Unknown port: ERROR_UNKNOWN_PORT.
BOOL WINAPI SetPortW(LPWSTR pName, LPWSTR pPortName, DWORD dwLevel, LPBYTE pPortInfo);

// Talks to the monitor of a port through a handle of OpenPrinterW(",XcvPort
// <port>"). The standard TCP/IP ports answer "IPAddress": the printer's host
// as a UTF-16 text with its NUL (*pdwStatus ERROR_INSUFFICIENT_BUFFER and
// *pcbOutputNeeded when cbOutputData is too small). Other data names, and
// other ports, answer ERROR_NOT_SUPPORTED in *pdwStatus. FALSE only when the
// call itself is wrong (no Xcv handle, missing arguments).
BOOL WINAPI XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
                     DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus);

// The current user's default printer. *pcchBuffer counts characters with
// the NUL; a short buffer gets ERROR_INSUFFICIENT_BUFFER and the needed
// count; no default printer: ERROR_FILE_NOT_FOUND.
BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter);

}  // extern "C"
