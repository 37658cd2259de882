// Sending a completed job to its port: through the driver's language
// monitor when it names one, else straight to the port monitor.
//
// As the system does, the spooler opens a port at its first job and keeps
// it open, with the language monitor in front of it, for the jobs that
// follow; tarn_ClosePrinterPorts closes every port and shuts the monitors
// down. The ports and monitors belong to the copy of the spooler that
// opened them. A port whose driver now names another monitor, or opened
// under another platform root, is closed before the next job opens it anew.
#include <fcntl.h>
#include <link.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>

#include "spool_internal.h"
#include "tarnplat/tarnspool.h"

namespace tarn::spool {
namespace {

// WritePort may take nothing and succeed (a busy printer, flow control):
// the spooler calls again after a pause, but not for ever.
constexpr DWORD kZeroWritePause = 100;     // milliseconds, scaled
constexpr DWORD kMaxZeroWritesInARow = 600;  // one minute of pauses
constexpr const char16_t* kRawDatatype = u"RAW";
// The spool file goes to the port in pieces of this size.
constexpr DWORD kSendPiece = 0x10000;
constexpr DWORD kBusyRetryMs = 1000;  // scaled

// --- MONITORREG: the registry below a monitor's own key --------------------------------
// A monitor's key handles are registry keys.
HKEY K(HANDLE h) { return static_cast<HKEY>(h); }

LONG WINAPI MrCreateKey(HANDLE hcKey, LPCWSTR pszSubKey, DWORD dwOptions, REGSAM samDesired,
                        PSECURITY_ATTRIBUTES pSecurityAttributes, PHANDLE phckResult, PDWORD pdwDisposition, HANDLE) {
  if (!phckResult) return ERROR_INVALID_PARAMETER;
  HKEY out = nullptr;
  LONG rc = RegCreateKeyExW(K(hcKey), pszSubKey, 0, nullptr, dwOptions, samDesired, pSecurityAttributes, &out,
                            pdwDisposition);
  *phckResult = out;
  return rc;
}

LONG WINAPI MrOpenKey(HANDLE hcKey, LPCWSTR pszSubKey, REGSAM samDesired, PHANDLE phkResult, HANDLE) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  HKEY out = nullptr;
  LONG rc = RegOpenKeyExW(K(hcKey), pszSubKey, 0, samDesired, &out);
  *phkResult = out;
  return rc;
}

LONG WINAPI MrCloseKey(HANDLE hcKey, HANDLE) { return RegCloseKey(K(hcKey)); }

LONG WINAPI MrDeleteKey(HANDLE hcKey, LPCWSTR pszSubKey, HANDLE) { return RegDeleteKeyW(K(hcKey), pszSubKey); }

LONG WINAPI MrEnumKey(HANDLE hcKey, DWORD dwIndex, LPWSTR pszName, PDWORD pcchName, PFILETIME pftLastWriteTime,
                      HANDLE) {
  return RegEnumKeyExW(K(hcKey), dwIndex, pszName, pcchName, nullptr, nullptr, nullptr, pftLastWriteTime);
}

LONG WINAPI MrQueryInfoKey(HANDLE hcKey, PDWORD pcSubKeys, PDWORD pcbKey, PDWORD pcValues, PDWORD pcbValue,
                           PDWORD pcbData, PDWORD pcbSecurityDescriptor, PFILETIME pftLastWriteTime, HANDLE) {
  return RegQueryInfoKeyW(K(hcKey), nullptr, nullptr, nullptr, pcSubKeys, pcbKey, nullptr, pcValues, pcbValue,
                          pcbData, pcbSecurityDescriptor, pftLastWriteTime);
}

LONG WINAPI MrSetValue(HANDLE hcKey, LPCWSTR pszValue, DWORD dwType, const BYTE* pData, DWORD cbData, HANDLE) {
  return RegSetValueExW(K(hcKey), pszValue, 0, dwType, pData, cbData);
}

LONG WINAPI MrDeleteValue(HANDLE hcKey, LPCWSTR pszValue, HANDLE) { return RegDeleteValueW(K(hcKey), pszValue); }

LONG WINAPI MrEnumValue(HANDLE hcKey, DWORD dwIndex, LPWSTR pszValue, PDWORD pcbValue, PDWORD pType, PBYTE pData,
                        PDWORD pcbData, HANDLE) {
  return RegEnumValueW(K(hcKey), dwIndex, pszValue, pcbValue, nullptr, pType, pData, pcbData);
}

LONG WINAPI MrQueryValue(HANDLE hcKey, LPCWSTR pszValue, PDWORD pType, PBYTE pData, PDWORD pcbData, HANDLE) {
  return RegQueryValueExW(K(hcKey), pszValue, nullptr, pType, pData, pcbData);
}

MONITORREG g_monitorReg = {sizeof(MONITORREG), MrCreateKey, MrOpenKey,  MrCloseKey,    MrDeleteKey, MrEnumKey,
                           MrQueryInfoKey,     MrSetValue,  MrDeleteValue, MrEnumValue, MrQueryValue};

// The spooler handle monitors get; only its being there matters to them.
HANDLE SpoolerHandle() {
  static int token;
  return &token;
}

// The language monitor of a job, loaded and started for it.
class LanguageMonitor {
 public:
  ~LanguageMonitor() {
    // A monitor that was started is shut down, also when its table was
    // refused, so that it frees what it holds.
    if (started_ && started_->cbSize >= kShutdownEnd && started_->pfnShutdown) started_->pfnShutdown(handle_);
    if (module_) FreeLibrary(module_);
    if (root_) RegCloseKey(root_);
  }
  // ERROR_SUCCESS, or why the monitor cannot be used.
  DWORD Load(const std::u16string& name) {
    RegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, std::u16string(kMonitorsKey) + u"\\" + name) != ERROR_SUCCESS)
      return ERROR_INVALID_PRINT_MONITOR;
    std::u16string file = key.GetString(kMonitorModuleValue).value_or(u"");
    if (file.empty()) return ERROR_INVALID_PRINT_MONITOR;
    module_ = LoadLibraryW(file.c_str());
    if (!module_) return GetLastError() ? GetLastError() : ERROR_MOD_NOT_FOUND;
    auto init = reinterpret_cast<PFN_InitializePrintMonitor2>(GetProcAddress(module_, TARN_MONITOR_INIT_ENTRY));
    if (!init) return ERROR_PROC_NOT_FOUND;
    LONG rc = RegOpenKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kMonitorsKey) + u"\\" + name).c_str(), 0,
                            KEY_ALL_ACCESS, &root_);
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    init_ = MONITORINIT{sizeof(MONITORINIT), SpoolerHandle(), root_, &g_monitorReg, TRUE, nullptr};
    SetLastError(ERROR_SUCCESS);
    LPMONITOR2 table = init(&init_, &handle_);
    started_ = table;
    // A table too short for the members the spooler calls, or without
    // them, cannot be used.
    if (!table || table->cbSize < kShutdownEnd || !table->pfnOpenPortEx || !table->pfnStartDocPort ||
        !table->pfnWritePort || !table->pfnEndDocPort || !table->pfnClosePort) {
      DWORD error = GetLastError();
      return error ? error : ERROR_INVALID_PRINT_MONITOR;
    }
    table_ = table;
    return ERROR_SUCCESS;
  }
  const MONITOR2* table() const { return table_; }
  HANDLE handle() const { return handle_; }

 private:
  HMODULE module_ = nullptr;
  HKEY root_ = nullptr;
  MONITORINIT init_{};
  // A table reaches as far as Shutdown when its cbSize says so.
  static constexpr DWORD kShutdownEnd = offsetof(MONITOR2, pfnShutdown) + sizeof(MONITOR2::pfnShutdown);
  const MONITOR2* started_ = nullptr;  // what InitializePrintMonitor2 answered
  const MONITOR2* table_ = nullptr;    // the same, once found usable
  HANDLE handle_ = nullptr;
};

// The monitor named by the printer's driver; empty when it names none.
std::u16string DriverMonitorName(const std::u16string& printerName) {
  RegKey printer, driver;
  if (printer.Open(HKEY_LOCAL_MACHINE, PrinterKeyPath(printerName)) != ERROR_SUCCESS) return {};
  std::u16string driverName = printer.GetString(u"Printer Driver").value_or(u"");
  if (driverName.empty() || driver.Open(HKEY_LOCAL_MACHINE, DriverKeyPath(driverName)) != ERROR_SUCCESS) return {};
  return driver.GetString(u"Monitor").value_or(u"");
}

// Writes one piece of the job with WritePort until the port took it all;
// ERROR_SUCCESS or why the sending stops.
DWORD WritePiece(DWORD jobId, const MONITOR2& t, HANDLE port, BYTE* bytes, DWORD size) {
  DWORD done = 0, zeroInARow = 0;
  while (done < size) {
    const DWORD asked = size - done;
    DWORD written = 0;
    SetLastError(ERROR_SUCCESS);
    BOOL ok = t.pfnWritePort(port, bytes + done, asked, &written);
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    AppendJobRecordLine(jobId, "portwrite " + std::to_string(asked) + " " + std::to_string(written) +
                                   (ok ? " 1" : " 0"));
    if (!ok) return error ? error : ERROR_WRITE_FAULT;
    // A port that claims more than it was given is not believed.
    if (written > asked) return ERROR_INVALID_DATA;
    if (written == 0) {
      if (++zeroInARow >= kMaxZeroWritesInARow) return ERROR_TIMEOUT;
      if (JobCancelled(jobId)) return ERROR_PRINT_CANCELLED;
      Sleep(kZeroWritePause);
      continue;
    }
    zeroInARow = 0;
    done += written;
    // A cancelled job is not sent on.
    if (done < size && JobCancelled(jobId)) return ERROR_PRINT_CANCELLED;
  }
  return ERROR_SUCCESS;
}

// Sends the job's spool file in pieces of kSendPiece bytes, as a print
// processor reads it; ERROR_SUCCESS or why the sending stopped.
DWORD WriteJob(DWORD jobId, const std::u16string& spoolFile, const MONITOR2& t, HANDLE port) {
  std::string path;
  if (!tarn_MapPath(spoolFile, path)) return ERROR_FILE_NOT_FOUND;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ERROR_FILE_NOT_FOUND;
  std::vector<BYTE> piece(kSendPiece);
  for (;;) {
    in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<DWORD>(in.gcount());
    if (got == 0) return in.eof() ? ERROR_SUCCESS : ERROR_READ_FAULT;
    if (DWORD error = WritePiece(jobId, t, port, piece.data(), got)) return error;
    if (JobCancelled(jobId)) return ERROR_PRINT_CANCELLED;
  }
}

}  // namespace

namespace {

// A port this copy of the spooler opened: through the language monitor
// named when it was opened, or through the port monitor alone.
struct OpenedPort {
  std::u16string name, monitor, root;
  std::shared_ptr<LanguageMonitor> lm;  // null: no language monitor
  const MONITOR2* table = nullptr;      // the table the spooler calls
  HANDLE handle = nullptr;
  MONITOR2 pmForMonitor{};  // the language monitor's copy of the port monitor's table
  std::mutex jobs;          // one job at a time goes to a port
};

// The ports and language monitors in use, kept from a port's first job
// until tarn_ClosePrinterPorts, as the system keeps ports open between jobs.
struct PortTable {
  std::mutex lock;
  std::vector<std::shared_ptr<OpenedPort>> ports;
  std::vector<std::pair<std::u16string, std::shared_ptr<LanguageMonitor>>> monitors;  // by name, with their root
};

PortTable& Ports() {
  static PortTable* const table = tarn_Kept(new PortTable);
  return *table;
}

// The platform root's drive, which tells one data directory from another:
// what was opened under another root (a test's) is not used under this one.
std::u16string CurrentRoot() {
  std::string root;
  return tarn_MapPath(u"C:\\", root) ? tarn_FromUtf8(root) : std::u16string();
}

void ClosePortOf(OpenedPort& p) {
  std::lock_guard<std::mutex> job(p.jobs);
  if (p.handle) p.table->pfnClosePort(p.handle);
  p.handle = nullptr;
}

// Closes the ports and shuts down the monitors that match; the caller holds
// the table's lock. The monitors go once no port uses them.
size_t CloseMatching(PortTable& t, const std::function<bool(const OpenedPort&)>& match) {
  size_t closed = 0;
  for (auto it = t.ports.begin(); it != t.ports.end();) {
    if (!match(**it)) {
      ++it;
      continue;
    }
    ClosePortOf(**it);
    it = t.ports.erase(it);
    ++closed;
  }
  for (auto it = t.monitors.begin(); it != t.monitors.end();) {
    bool used = false;
    for (const auto& p : t.ports) used = used || p->lm == it->second;
    it = used ? std::next(it) : t.monitors.erase(it);
  }
  return closed;
}

// A program may end (return from main, call exit) with its ports open,
// knowing nothing of tarn_ClosePrinterPorts: they are closed as the process
// ends, so a language monitor's threads (its polling) stop before anything
// they read is freed. The process's end runs what was registered last
// first: this is registered again whenever modules were loaded since (a
// monitor, the status manager it loads for a job), so it runs before their
// static objects are destroyed (and when a copy of the spooler is unloaded,
// before it goes). The modules a monitor loads in the middle of a job
// (while the program's main may be returning on another thread) count too:
// the platform calls this after every module's load, whichever thread and
// copy of the platform loaded it. Closing waits for a job still going out
// to its port, so that job's thread has left the monitor first.
void ClosePortsAtExit() { tarn_ClosePrinterPorts(); }

void CloseAtExitBeforeLoadedModules();

void ForgetLoadHook() { tarn_ForgetModuleLoadHook(CloseAtExitBeforeLoadedModules); }

void CloseAtExitBeforeLoadedModules() {
  // Once per copy: the platform calls this after every load from now on,
  // until this copy goes (its exit handlers then run).
  static const bool hooked = [] {
    std::atexit(ForgetLoadHook);
    return tarn_CallAfterModuleLoads(CloseAtExitBeforeLoadedModules);
  }();
  (void)hooked;
  static std::mutex lock;
  static std::size_t registeredAt = 0;  // the loaded modules then
  std::size_t loaded = 0;
  dl_iterate_phdr(
      [](dl_phdr_info*, std::size_t, void* count) {
        ++*static_cast<std::size_t*>(count);
        return 0;
      },
      &loaded);
  std::lock_guard<std::mutex> hold(lock);
  if (loaded == registeredAt) return;
  registeredAt = loaded;
  std::atexit(ClosePortsAtExit);
}

// The port opened for the job's printer (opening it, and starting its
// language monitor, on first use); null with *error set.
std::shared_ptr<OpenedPort> OpenForJob(const PortConfig& port, const std::u16string& printer,
                                       const std::u16string& monitor, DWORD* error) {
  PortTable& t = Ports();
  std::lock_guard<std::mutex> lock(t.lock);
  const std::u16string root = CurrentRoot();
  // A port opened under another root, or through another monitor than the
  // driver names now, is closed first.
  CloseMatching(t, [&](const OpenedPort& p) {
    return p.root != root || (NameEquals(p.name, port.name) && !NameEquals(p.monitor, monitor));
  });
  for (const auto& p : t.ports)
    if (NameEquals(p->name, port.name)) return p;
  auto opened = std::make_shared<OpenedPort>();
  opened->name = port.name;
  opened->monitor = monitor;
  opened->root = root;
  const MONITOR2& pm = *PortMonitorTable(port.kind);
  opened->pmForMonitor = *PortMonitorTable(port.kind, /*forLanguageMonitor=*/true);
  std::u16string portName = port.name, printerName = printer;
  BOOL ok;
  SetLastError(ERROR_SUCCESS);
  if (monitor.empty()) {
    opened->table = &pm;
    ok = pm.pfnOpenPort(PortMonitorHandle(), portName.data(), &opened->handle);
  } else {
    for (const auto& [name, lm] : t.monitors)
      if (NameEquals(name, monitor)) opened->lm = lm;
    if (!opened->lm) {
      auto lm = std::make_shared<LanguageMonitor>();
      if ((*error = lm->Load(monitor)) != ERROR_SUCCESS) return nullptr;
      t.monitors.emplace_back(monitor, lm);
      opened->lm = lm;
    }
    opened->table = opened->lm->table();
    SetLastError(ERROR_SUCCESS);
    ok = opened->table->pfnOpenPortEx(opened->lm->handle(), PortMonitorHandle(), portName.data(), printerName.data(),
                                      &opened->handle, &opened->pmForMonitor);
  }
  if (!ok) {
    *error = GetLastError() ? GetLastError() : ERROR_INVALID_PRINT_MONITOR;
    opened->handle = nullptr;
    CloseMatching(t, [](const OpenedPort&) { return false; });  // a monitor no port uses goes
    return nullptr;
  }
  t.ports.push_back(opened);
  if (opened->lm) CloseAtExitBeforeLoadedModules();
  return opened;
}

}  // namespace

// The folder of the ports' lock files, beside the spool folder.
constexpr const char16_t* kPortLockDirectory = u"C:\\Windows\\System32\\spool\\PORTS";

// The lock file of a port: its name's UTF-8 bytes, upper-cased as port names
// ignore case, in hexadecimal, so that no name reaches outside the folder.
std::string PortLockFile(const std::u16string& port) {
  std::string dir;
  if (!tarn_MapPath(kPortLockDirectory, dir)) return {};
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string file = dir + "/";
  for (char c : tarn_ToUtf8(port)) {
    const auto b = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    file += kHex[b >> 4];
    file += kHex[b & 15];
  }
  return file + ".lock";
}

// Opens the port's job. A port that is busy (a ToolBox session of the
// language monitor holds it, say) is asked again every kBusyRetryMs as long
// as the job is wanted, as the system's spooler retries a port that failed
// to start a job; the job's status says why it waits meanwhile. A job
// deleted while it waits ends deleted: the port being busy is only why it
// had not started.
//
// The port is held for the job (tarn_HoldPort) from before StartDocPort
// until the caller lets go of *hold after EndDocPort: a port another
// program holds (its job, its status tool's session) is busy the same way.
BOOL StartDocRetryingBusy(DWORD jobId, const MONITOR2& t, HANDLE port, LPWSTR printer, DOC_INFO_1W* info,
                          const std::u16string& portName, HANDLE* hold) {
  bool shown = false;
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    if (!*hold) *hold = tarn_HoldPort(portName.c_str());
    // A lock file that cannot be made holds nothing back: the job goes on.
    const bool heldElsewhere = !*hold && GetLastError() == ERROR_BUSY;
    SetLastError(ERROR_BUSY);
    if (!heldElsewhere) {
      SetLastError(ERROR_SUCCESS);
      if (t.pfnStartDocPort(port, printer, jobId, 1, reinterpret_cast<LPBYTE>(info))) break;
    }
    DWORD error = GetLastError();
    tarnplat::SpoolJob job;
    const bool wanted = tarnplat::ReadSpoolJob(jobId, &job) && !JobCancelled(job);
    if (error != ERROR_BUSY || !wanted) {
      if (shown) SetJobStatusText(jobId, u"");
      if (error == ERROR_BUSY) error = ERROR_PRINT_CANCELLED;
      SetLastError(error);
      return FALSE;
    }
    if (!shown) shown = SetJobStatusText(jobId, TARN_JOB_STATUS_PORT_BUSY);
    Sleep(kBusyRetryMs);
  }
  if (shown) SetJobStatusText(jobId, u"");
  return TRUE;
}

void SendJobToPort(DWORD jobId) {
  tarnplat::SpoolJob job;
  if (!tarnplat::ReadSpoolJob(jobId, &job)) return;
  // A job deleted before it was spooled whole (its printer with it, maybe)
  // is never handed to its port.
  const bool deleted = JobCancelled(job);
  RegKey printer;
  std::optional<PortConfig> port;
  if (!deleted) {
    if (printer.Open(HKEY_LOCAL_MACHINE, PrinterKeyPath(job.printer)) != ERROR_SUCCESS) return;
    port = ReadPortConfig(printer.GetString(u"Port").value_or(u""));
    if (!port) return;  // no port monitor here: the job stays in its spool file
  }
  const DWORD saved = GetLastError();
  DWORD error = ERROR_SUCCESS;
  std::shared_ptr<OpenedPort> opened =
      deleted ? nullptr : OpenForJob(*port, job.printer, DriverMonitorName(job.printer), &error);
  if (!opened && error == ERROR_SUCCESS) error = ERROR_PRINT_CANCELLED;
  if (opened) {
    std::lock_guard<std::mutex> one(opened->jobs);
    const MONITOR2& t = *opened->table;
    std::u16string printerName = job.printer, doc = job.document, datatype = kRawDatatype;
    DOC_INFO_1W info{doc.data(), nullptr, datatype.data()};
    // Nor is one deleted while it waited for the port.
    const bool deletedMeanwhile = JobCancelled(jobId);
    // The job is printing from StartDocPort on: a monitor that looks the
    // job up there finds it so.
    if (!deletedMeanwhile) AppendJobRecordLine(jobId, "printing");
    SetLastError(ERROR_SUCCESS);
    if (deletedMeanwhile) {
      error = ERROR_PRINT_CANCELLED;
    } else if (!opened->handle) {
      error = ERROR_INVALID_HANDLE;  // closed meanwhile
    } else if (HANDLE hold = nullptr;
               !StartDocRetryingBusy(jobId, t, opened->handle, printerName.data(), &info, opened->name, &hold)) {
      error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
      tarn_LetGoOfPort(hold);
    } else {
      error = WriteJob(jobId, job.spoolFile, t, opened->handle);
      // The port is ended also after a failed write, so that it is free
      // for the next job.
      SetLastError(ERROR_SUCCESS);
      if (!t.pfnEndDocPort(opened->handle) && error == ERROR_SUCCESS)
        error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
      tarn_LetGoOfPort(hold);
    }
  }
  if (opened && opened->lm) CloseAtExitBeforeLoadedModules();
  AppendJobRecordLine(jobId, error == ERROR_SUCCESS ? std::string("printed") : "portfailed " + std::to_string(error));
  // The port let go of the job: delivered, failed or deleted, it has ended
  // (nothing sends a job again), so its spool file goes and its record
  // leaves the folder, with its number; this process keeps the record for
  // what it still tells of the job.
  DeleteFileW(job.spoolFile.c_str());
  RetireEndedJob(jobId);
  SetLastError(saved);
}

DWORD AskPortMonitorData(const std::u16string& printer, LPWSTR valueName, LPDWORD type, LPBYTE data, DWORD size,
                         LPDWORD needed) {
  const std::u16string monitor = DriverMonitorName(printer);
  RegKey key;
  if (monitor.empty() || key.Open(HKEY_LOCAL_MACHINE, PrinterKeyPath(printer)) != ERROR_SUCCESS)
    return ERROR_FILE_NOT_FOUND;
  std::optional<PortConfig> port = ReadPortConfig(key.GetString(u"Port").value_or(u""));
  if (!port) return ERROR_FILE_NOT_FOUND;
  const DWORD saved = GetLastError();
  DWORD error = ERROR_SUCCESS;
  std::shared_ptr<OpenedPort> opened = OpenForJob(*port, printer, monitor, &error);
  if (!opened || !opened->handle || !opened->table->pfnGetPrinterDataFromPort) {
    SetLastError(saved);
    return ERROR_FILE_NOT_FOUND;
  }
  DWORD returned = 0;
  SetLastError(ERROR_SUCCESS);
  const BOOL ok = opened->table->pfnGetPrinterDataFromPort(opened->handle, 0, valueName, nullptr, 0,
                                                           reinterpret_cast<LPWSTR>(data), size, &returned);
  const DWORD last = GetLastError();
  SetLastError(saved);
  if (!ok && last == ERROR_INSUFFICIENT_BUFFER) {
    *needed = returned > size ? returned : size + 1;
    return ERROR_MORE_DATA;
  }
  if (!ok && (last != ERROR_INVALID_PARAMETER || returned == 0)) return ERROR_FILE_NOT_FOUND;
  *needed = returned;
  if (type) *type = REG_BINARY;
  return ERROR_SUCCESS;
}

}  // namespace tarn::spool

extern "C" HANDLE tarn_HoldPort(LPCWSTR portName) {
  if (!portName || !*portName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string file = tarn::spool::PortLockFile(portName);
  const int fd = file.empty() ? -1 : open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    SetLastError(ERROR_BUSY);
    return nullptr;
  }
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd) + 1);
}

extern "C" void tarn_LetGoOfPort(HANDLE hold) {
  if (hold) close(static_cast<int>(reinterpret_cast<intptr_t>(hold) - 1));  // which lets the lock go
}

extern "C" DWORD tarn_ClosePrinterPorts(void) {
  using namespace tarn::spool;
  PortTable& t = Ports();
  std::lock_guard<std::mutex> lock(t.lock);
  return static_cast<DWORD>(CloseMatching(t, [](const OpenedPort&) { return true; }));
}
