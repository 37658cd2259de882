// Shared helpers of the spooler stand-in: registry access, handles, and the
// packing of records into callers' buffers.
#pragma once

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tarnplat/tarnplat.h"
#include "tarnplat/spool_folder.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winsplp.h"

namespace tarn::spool {

// Where the spooler keeps its state (under HKEY_LOCAL_MACHINE).
inline constexpr const char16_t* kPrintKey = u"SYSTEM\\CurrentControlSet\\Control\\Print";
inline constexpr const char16_t* kPrintersKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
inline constexpr const char16_t* kDriversKey =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3";
inline constexpr const char16_t* kFormsKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";
inline constexpr const char16_t* kPrinterDataKey = u"PrinterDriverData";
// Where a printer or driver being added is written, under a name of its own,
// before it is moved whole to its place.
inline constexpr const char16_t* kAddingKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Adding";
// The current user's default printer, as "name,winspool,port".
inline constexpr const char16_t* kWindowsKey = u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
inline constexpr DWORD kDriverVersion = 3;
// Where print jobs are spooled: <id>.SPL holds a job's bytes, <id>.SHD its record.
inline constexpr const char16_t* kSpoolDirectory = kTarnSpoolDirectory;
// The x64 driver folder below the system folder, and its environment's name.
inline constexpr const char16_t* kDriverFolderX64 = u"\\spool\\DRIVERS\\x64";
inline constexpr const char16_t* kEnvironmentX64 = u"Windows x64";
// A printer's time-outs (milliseconds) until it is given others: how long
// a device may stay unselected, and how long a transmission is retried.
inline constexpr DWORD kDefaultDeviceNotSelectedTimeout = 15000;
inline constexpr DWORD kDefaultTransmissionRetryTimeout = 45000;
// Longest printer or driver name, in characters.
inline constexpr size_t kMaxPrinterName = 220;
// Monitors live under Monitors\<name>: language monitors (value "Driver",
// their module) and the two port monitors of the stand-in with their ports.
inline constexpr const char16_t* kMonitorsKey = TARN_MONITORS_KEY;
inline constexpr const char16_t* kPortMonitorName = u"Tarn Port Monitor";
inline constexpr const char16_t* kTcpMonitorName = u"Standard TCP/IP Port";
// The name EnumPortsW gives the monitor of standard TCP/IP ports.
inline constexpr const char16_t* kTcpMonitorModule = TARN_TCP_PORT_MONITOR;
inline constexpr const char16_t* kMonitorModuleValue = TARN_MONITOR_MODULE_VALUE;

// A port of the stand-in port monitor as its registry key holds it.
enum class PortKind { kFile, kTcp, kLocal };
struct PortKnobs {
  DWORD writeLimit = 0, zeroWrites = 0, startDocError = 0, readError = 0, dropAfter = 0, deviceIdWait = 0;
};
struct PortConfig {
  std::u16string name;  // as stored
  PortKind kind = PortKind::kFile;
  std::u16string path;  // file: Windows-style path
  std::u16string host;  // TCP: host name or address
  DWORD portNumber = 0;
  DWORD deviceIdPort = 0;  // local
  PortKnobs knobs;
};
// The key of a port (under one of the two port monitors); empty when the
// port was not added.
std::u16string PortKeyPath(const std::u16string& portName);
std::optional<PortConfig> ReadPortConfig(const std::u16string& portName);
// Whether an open handle's name stands for a port's monitor (",XcvPort
// <port>") rather than a printer, and whether that port exists.
bool IsXcvHandleName(const std::u16string& name);
bool XcvPortExists(const std::u16string& name);
// Keeps a reset control code that reached the port monitor.
void RecordResetControl(const std::u16string& portName, DWORD controlId);

// The stand-in port monitor: its handle and table for a port kind (the TCP
// kind has a table of its own, without ReadPort and device ID), as the
// spooler calls it or as it is handed to a language monitor, which follows
// the printer while a job waits for it.
HANDLE PortMonitorHandle();
const MONITOR2* PortMonitorTable(PortKind kind, bool forLanguageMonitor = false);

// Sends a completed job to its printer's port (see tarnspool.h); the
// outcome goes into the job's record.
void SendJobToPort(DWORD jobId);
// A printer-data value name the printer's key does not hold goes to the
// language monitor of the printer's driver, as a command of its port
// (GetPrinterDataFromPort, control id 0). The monitor answers FALSE with
// ERROR_INVALID_PARAMETER also when its command ran: what it wrote into the
// buffer is the answer then. ERROR_FILE_NOT_FOUND when no monitor took it.
DWORD AskPortMonitorData(const std::u16string& printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                         LPDWORD needed);
// The record in the spool folder under the job's number, whatever this
// process kept of an ended job of its own with that number
// (tarnplat::ReadSpoolJob reads that first): what the folder's own
// clean-up and deletes look at before they take files out.
bool ReadSpoolJobInFolder(DWORD id, tarnplat::SpoolJob* job);
// Whether a job was cancelled (JOB_CONTROL_DELETE or _CANCEL).
bool JobCancelled(DWORD jobId);
bool JobCancelled(const tarnplat::SpoolJob& job);
// The spool folder's lock, shared by every process of the installation.
// Taking a job number, and every look at a job's files that ends in taking
// them out (the sweep, a deleted or ended job's files going), happen under
// it: a number another job could take again is never freed between the look
// and the delete. A thread may take it again while it holds it.
class SpoolFolderLock {
 public:
  SpoolFolderLock();
  ~SpoolFolderLock();
  SpoolFolderLock(const SpoolFolderLock&) = delete;
  SpoolFolderLock& operator=(const SpoolFolderLock&) = delete;
};

// Removes the files of a deleted (or cancelled) job once nothing holds it
// any more (its port let go of it, or the process that ran it has ended): the
// spool file goes, and the record with its id, kept by this process for
// what it still reads of the job.
void DropDeletedJob(DWORD jobId);
// Deletes the jobs of a printer: each goes once nothing holds it (at once,
// when its port let go of it or its process ended; else when its port
// lets go or the next sweep after its process ended).
void DeletePrinterJobs(const std::u16string& printer);
// Appends a line to the record of a job, open or not, the one
// tarnplat::ReadSpoolJob reads (`inFolder`: the one in the spool folder,
// never what this process kept of an ended job); false when there is no
// such job.
bool AppendJobRecordLine(DWORD jobId, const std::string& line, bool inFolder = false);
// Sets the text GetJobW answers as the job's status (empty: none).
bool SetJobStatusText(DWORD jobId, const std::u16string& text);
// Takes the record of a job that has ended (delivered or aborted) out of the
// spool directory into the process's table of ended jobs.
void RetireEndedJob(DWORD jobId);

// An open registry key, closed with the object.
class RegKey {
 public:
  RegKey() = default;
  ~RegKey() { Close(); }
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;
  RegKey(RegKey&& o) noexcept : key_(o.key_) { o.key_ = nullptr; }

  // ERROR_SUCCESS or the registry's error.
  LSTATUS Open(HKEY root, const std::u16string& path);
  LSTATUS Create(HKEY root, const std::u16string& path);
  void Close();
  HKEY get() const { return key_; }

  std::optional<std::u16string> GetString(const char16_t* name) const;
  std::optional<DWORD> GetDword(const char16_t* name) const;
  // The value's bytes and type.
  std::optional<std::vector<BYTE>> GetRaw(const char16_t* name, DWORD* type = nullptr) const;
  // A REG_MULTI_SZ as its strings.
  std::vector<std::u16string> GetMulti(const char16_t* name) const;

  LSTATUS SetString(const char16_t* name, const std::u16string& value, DWORD type = REG_SZ) const;
  LSTATUS SetDword(const char16_t* name, DWORD value) const;
  LSTATUS SetRaw(const char16_t* name, DWORD type, const void* data, DWORD size) const;
  LSTATUS SetMulti(const char16_t* name, const std::vector<std::u16string>& values) const;
  LSTATUS DeleteValue(const char16_t* name) const;

  // Names of the subkeys and values, in the registry's order.
  std::vector<std::u16string> SubkeyNames() const;
  std::vector<std::u16string> ValueNames() const;

  // What GetRaw reads at its first call, enough for the paths and names
  // the spooler keeps; a longer value is read at its size.
  static constexpr DWORD kFirstReadBytes = 512;

 private:
  HKEY key_ = nullptr;
};

// Removes a key of HKEY_LOCAL_MACHINE with everything below it (a key
// that is not there counts as removed).
LSTATUS DeleteKeyTree(const std::u16string& path);

// Sets the last error and answers FALSE, as a failing Win32 call does.
inline BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Case-insensitive equality of names, as the spooler compares them.
bool NameEquals(std::u16string_view a, std::u16string_view b);
std::u16string ToU16(LPCWSTR s);

// A printer, driver or form name that may become a registry key name.
bool IsValidObjectName(LPCWSTR name, size_t maxChars);

// The registry key of a printer, by name as given.
std::u16string PrinterKeyPath(const std::u16string& printerName);
std::u16string DriverKeyPath(const std::u16string& driverName);

// --- printer handles and open jobs, one table per process ---------------------------
// A host opens a printer and starts a job, then hands the handle to a
// graphics driver, which links a copy of the platform of its own and queries
// and writes through it. So the handles and their jobs live in one table per
// process, a process record that every copy finds (tarn_ProcessRecord). The
// copy that made an entry may be unloaded while others use it: the record
// holds plain data only (no virtual functions, no library containers),
// allocated with malloc so that any copy frees it, and a job reaches its
// files through descriptors, not through the kernel handle table of one copy.
// The layout is part of the record's magic number: change one, change both.

// A print job open on a handle.
struct SharedJob {
  DWORD id;
  DWORD writeCalls;  // WritePrinter calls so far, counted for the fault
  TarnDetachedFile spool;   // <id>.SPL, the bytes written
  TarnDetachedFile record;  // <id>.SHD, the job record
  WCHAR* outputFile;        // malloc'ed, NUL-ended; empty: none
  // The record's size as the job's own lines made it since it was last read
  // for a delete: a record that is longer holds a line of another caller.
  ULONGLONG recordLooked;
  BOOL deleted;  // found deleted (or cancelled): it takes no more bytes
};

// One WritePrinter call of each job misbehaves (tarn_SetWritePrinterFault).
struct WritePrinterFault {
  DWORD call;  // 0: none
  BOOL fail;
  DWORD limit;  // bytes a short call takes
  DWORD error;  // of a failing call
};

// What an open printer handle stands for, copied out of the table.
struct PrinterHandleInfo {
  std::u16string printerName;  // as stored
  ACCESS_MASK granted = 0;
};

// Holds the process-wide lock of the table for its lifetime; every access to
// a job or the fault goes through one.
class SpoolTableLock {
 public:
  SpoolTableLock();
  ~SpoolTableLock();
  SpoolTableLock(const SpoolTableLock&) = delete;
  SpoolTableLock& operator=(const SpoolTableLock&) = delete;

  // The job slot of an open printer handle (null inside: no job); null when
  // h is not an open printer handle.
  SharedJob** JobOf(HANDLE h);
  // The next job id to try (1 ... maxId, then 1 again).
  DWORD NextJobId(DWORD maxId);
  // The job of that id while it is open on some handle, else null.
  SharedJob* OpenJob(DWORD id);
  // The records of jobs that ended in this process. A job's record leaves
  // the spool directory when the job ends (delivered or aborted), so that
  // the directory holds only jobs that are still there and ids come free;
  // the process that ran the job still reads how it went (ReadSpoolJob).
  // Only the newest are kept. Each is known by the (Linux) path its record
  // had, as a process may print into more than one spool directory. False
  // when memory ran out.
  bool KeepEndedRecord(DWORD id, const std::string& path, const std::string& text);
  bool EndedRecordText(const std::string& path, std::string* text);
  bool AppendEndedRecord(const std::string& path, const std::string& line);
  void ForgetEndedRecord(const std::string& path);
  // The ids of the kept records of the spool directory dir (no slash at the end).
  std::vector<DWORD> EndedJobIds(const std::string& dir);
  // The fault tarn_SetWritePrinterFault set, if one is set (null: the
  // environment's choice).
  const WritePrinterFault* FaultOverride();
  void SetFaultOverride(const WritePrinterFault* fault);
};

// A new handle for the printer (values are counted, never reused); null with
// the last error set when memory runs out.
HANDLE AddHandle(const std::u16string& printerName, ACCESS_MASK granted);
// Looks up a handle; ERROR_INVALID_HANDLE when it is not an open printer.
DWORD LookupHandle(HANDLE h, PrinterHandleInfo* info);
// Removes a handle; *job receives the job still open on it (null: none),
// which the caller then completes. False when h was not an open printer.
bool RemoveHandle(HANDLE h, SharedJob** job);

// Completes the job of a printer handle being closed and frees it.
void EndJobOfClosingHandle(SharedJob* job);

// A malloc'ed copy, which any copy of the platform frees; null without memory.
WCHAR* CopyText(const std::u16string& text);

// Lays out one answer: fixed records first, then strings (and blobs).
// Offsets are counted from the start of the caller's buffer, which is
// assumed aligned like a malloc answer.
class Packer {
 public:
  explicit Packer(size_t fixedBytes) : size_(fixedBytes) {}
  // Reserves room for a string (with its NUL); answers its offset.
  size_t AddString(const std::u16string& s) {
    size_ = Align(size_, alignof(WCHAR));
    size_t off = size_;
    size_ += (s.size() + 1) * sizeof(WCHAR);
    return off;
  }
  // A list of strings, each with its NUL, ended by an empty string.
  size_t AddMultiString(const std::vector<std::u16string>& v) {
    size_ = Align(size_, alignof(WCHAR));
    size_t off = size_;
    for (const auto& s : v) size_ += (s.size() + 1) * sizeof(WCHAR);
    size_ += sizeof(WCHAR);
    return off;
  }
  size_t AddBlob(size_t bytes, size_t align) {
    size_ = Align(size_, align);
    size_t off = size_;
    size_ += bytes;
    return off;
  }
  size_t size() const { return size_; }

  static size_t Align(size_t v, size_t a) { return (v + a - 1) / a * a; }

 private:
  size_t size_;
};

inline LPWSTR PutString(BYTE* base, size_t off, const std::u16string& s) {
  auto* p = reinterpret_cast<WCHAR*>(base + off);
  if (!s.empty()) std::memcpy(p, s.data(), s.size() * sizeof(WCHAR));
  p[s.size()] = 0;
  return p;
}
inline LPWSTR PutMultiString(BYTE* base, size_t off, const std::vector<std::u16string>& v) {
  auto* start = reinterpret_cast<WCHAR*>(base + off);
  WCHAR* p = start;
  for (const auto& s : v) {
    if (!s.empty()) std::memcpy(p, s.data(), s.size() * sizeof(WCHAR));
    p += s.size();
    *p++ = 0;
  }
  *p = 0;
  return start;
}

// Checks the caller's buffer against the answer's size: sets *pcbNeeded,
// and the last error when the answer does not fit. Answers true when the
// record may be written.
bool CheckAnswerBuffer(LPBYTE buffer, DWORD cbBuf, size_t needed, LPDWORD pcbNeeded);

}  // namespace tarn::spool
