// Installing and removing drivers and printers.
#include <unistd.h>

#include <atomic>
#include <string>

#include "spool_internal.h"
#include "tarnplat/registry_move.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"

using namespace tarn::spool;

namespace {

bool NonEmpty(LPCWSTR s) { return s && *s; }

// A driver file name must not climb out of the driver directory through
// the directory part of a relative name; full paths are taken as given.
bool ValidFileName(LPCWSTR s) {
  if (!NonEmpty(s)) return false;
  std::u16string f(s);
  bool full = (f.size() >= 2 && f[1] == u':');
  if (full) return true;
  return f.find(u'\\') == std::u16string::npos && f.find(u'/') == std::u16string::npos;
}

bool PrinterExists(const std::u16string& name, RegKey* key = nullptr) {
  RegKey local;
  RegKey* k = key ? key : &local;
  return k->Open(HKEY_LOCAL_MACHINE, PrinterKeyPath(name)) == ERROR_SUCCESS;
}

// A key of its own for an object being added: written there while nobody
// looks, then moved whole to its place (a printer or driver half written is
// never seen by another process). A key left by a process that died with the
// same id is cleared first.
class StagingKey {
 public:
  StagingKey() {
    static std::atomic<unsigned> sequence{0};
    name_ = tarn_FromUtf8(std::to_string(::getpid()) + "-" + std::to_string(sequence++));
    DeleteKeyTree(Path());
    status_ = key_.Create(HKEY_LOCAL_MACHINE, Path());
  }
  ~StagingKey() {
    key_.Close();
    if (!moved_) DeleteKeyTree(Path());
  }
  StagingKey(const StagingKey&) = delete;
  StagingKey& operator=(const StagingKey&) = delete;
  LSTATUS status() const { return status_; }
  const RegKey& key() const { return key_; }
  // Moves the written key to `path` (a key of HKEY_LOCAL_MACHINE whose
  // parent exists): ERROR_ALREADY_EXISTS when something is there already.
  LSTATUS MoveTo(const std::u16string& path) {
    const std::size_t cut = path.rfind(u'\\');
    RegKey parent;
    LSTATUS rc = parent.Create(HKEY_LOCAL_MACHINE, path.substr(0, cut));
    if (rc == ERROR_SUCCESS) rc = tarn_RegMoveKey(key_.get(), parent.get(), path.substr(cut + 1).c_str());
    if (rc == ERROR_SUCCESS) moved_ = true;
    return rc;
  }

 private:
  std::u16string Path() const { return std::u16string(kAddingKey) + u"\\" + name_; }
  std::u16string name_;
  RegKey key_;
  LSTATUS status_ = ERROR_SUCCESS;
  bool moved_ = false;
};

// The values a newly installed driver's key holds.
LSTATUS WriteDriverValues(const RegKey& key, const std::u16string& dir, LPCWSTR driverPath, LPCWSTR dataFile,
                          LPCWSTR configFile, LPCWSTR helpFile) {
  const std::pair<const char16_t*, std::u16string> strings[] = {
      {u"Driver Directory", dir},
      {u"Driver", driverPath},
      {u"Data File", dataFile},
      {u"Configuration File", configFile},
      {u"Help File", ToU16(helpFile)},
      {u"Monitor", u""},
      {u"Datatype", u""},
  };
  LSTATUS rc = ERROR_SUCCESS;
  for (const auto& [valueName, value] : strings)
    if ((rc = key.SetString(valueName, value)) != ERROR_SUCCESS) return rc;
  if ((rc = key.SetDword(u"Version", kDriverVersion)) != ERROR_SUCCESS) return rc;
  return key.SetMulti(u"Dependent Files", {});
}

}  // namespace

extern "C" {

BOOL tarn_InstallPrinterDriver(LPCWSTR name, LPCWSTR driverDir, LPCWSTR driverPath, LPCWSTR dataFile,
                               LPCWSTR configFile, LPCWSTR helpFile) {
  if (!IsValidObjectName(name, kMaxPrinterName) || !NonEmpty(driverDir) || !ValidFileName(driverPath) ||
      !ValidFileName(dataFile) || !ValidFileName(configFile) || (NonEmpty(helpFile) && !ValidFileName(helpFile)))
    return Fail(ERROR_INVALID_PARAMETER);
  std::string linuxDir;
  DWORD mapError = 0;
  std::u16string dir(driverDir);
  if (dir.size() < 2 || dir[1] != u':' || !tarn_MapPath(dir, linuxDir, &mapError))
    return Fail(ERROR_INVALID_PARAMETER);  // the directory must be a full Windows-style path
  const std::u16string path = DriverKeyPath(name);
  RegKey key;
  LSTATUS rc = key.Open(HKEY_LOCAL_MACHINE, path);
  if (rc == ERROR_FILE_NOT_FOUND) {
    // A new driver appears whole: a printer added beside it meanwhile never
    // finds a driver without its files.
    StagingKey staged;
    if ((rc = staged.status()) != ERROR_SUCCESS ||
        (rc = WriteDriverValues(staged.key(), dir, driverPath, dataFile, configFile, helpFile)) != ERROR_SUCCESS)
      return Fail(rc);
    rc = staged.MoveTo(path);
    if (rc == ERROR_SUCCESS) return TRUE;
    if (rc != ERROR_ALREADY_EXISTS) return Fail(rc);
    rc = key.Open(HKEY_LOCAL_MACHINE, path);  // installed by another process meanwhile: installed again
  }
  if (rc != ERROR_SUCCESS) return Fail(rc);
  rc = WriteDriverValues(key, dir, driverPath, dataFile, configFile, helpFile);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  return TRUE;
}

BOOL tarn_SetPrinterDriverDependentFiles(LPCWSTR driverName, LPCWSTR dependentFiles) {
  if (!IsValidObjectName(driverName, kMaxPrinterName)) return Fail(ERROR_INVALID_PARAMETER);
  std::vector<std::u16string> files;
  for (const WCHAR* p = dependentFiles; p && *p;) {
    std::u16string f(p);
    if (!ValidFileName(f.c_str())) return Fail(ERROR_INVALID_PARAMETER);
    files.push_back(f);
    p += f.size() + 1;
  }
  RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, DriverKeyPath(driverName)) != ERROR_SUCCESS)
    return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  LSTATUS rc = key.SetMulti(u"Dependent Files", files);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  return TRUE;
}

BOOL tarn_SetPrinterDriverMonitor(LPCWSTR driverName, LPCWSTR monitorName, LPCWSTR monitorFile) {
  if (!IsValidObjectName(driverName, kMaxPrinterName)) return Fail(ERROR_INVALID_PARAMETER);
  RegKey driver;
  if (driver.Open(HKEY_LOCAL_MACHINE, DriverKeyPath(driverName)) != ERROR_SUCCESS)
    return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  LSTATUS rc;
  if (!NonEmpty(monitorName)) {
    rc = driver.SetString(u"Monitor", u"");
    return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
  }
  if (!IsValidObjectName(monitorName, kMaxPrinterName) || !ValidFileName(monitorFile))
    return Fail(ERROR_INVALID_PARAMETER);
  // A module named without a folder is in the driver directory.
  std::u16string file(monitorFile);
  if (file.size() < 2 || file[1] != u':') {
    std::u16string dir = driver.GetString(u"Driver Directory").value_or(u"");
    if (dir.empty()) return Fail(ERROR_INVALID_PARAMETER);
    if (dir.back() != u'\\') dir.push_back(u'\\');
    file = dir + file;
  }
  // As a monitor is installed only when its module loads and has the
  // monitor's entry point, a name that finds no module, a file that is no
  // module (ERROR_BAD_EXE_FORMAT) and a module of something else
  // (ERROR_PROC_NOT_FOUND) are refused here rather than failing every job
  // later.
  if (HMODULE found = LoadLibraryExW(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    FreeLibrary(found);
  } else {
    return Fail(ERROR_MOD_NOT_FOUND);
  }
  HMODULE module = LoadLibraryExW(file.c_str(), nullptr, 0);
  if (module == nullptr) {
    const DWORD error = GetLastError();
    return Fail(error != ERROR_SUCCESS ? error : ERROR_BAD_EXE_FORMAT);
  }
  const bool isMonitor = GetProcAddress(module, TARN_MONITOR_INIT_ENTRY) != nullptr;
  FreeLibrary(module);
  if (!isMonitor) return Fail(ERROR_PROC_NOT_FOUND);
  RegKey monitor;
  rc = monitor.Create(HKEY_LOCAL_MACHINE, std::u16string(kMonitorsKey) + u"\\" + monitorName);
  if (rc == ERROR_SUCCESS) rc = monitor.SetString(kMonitorModuleValue, file);
  if (rc == ERROR_SUCCESS) rc = driver.SetString(u"Monitor", monitorName);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL tarn_DeletePrinterDriver(LPCWSTR name) {
  if (!IsValidObjectName(name, kMaxPrinterName)) return Fail(ERROR_INVALID_PARAMETER);
  RegKey key;
  if (key.Open(HKEY_LOCAL_MACHINE, DriverKeyPath(name)) != ERROR_SUCCESS) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  key.Close();
  RegKey printers;
  if (printers.Open(HKEY_LOCAL_MACHINE, kPrintersKey) == ERROR_SUCCESS) {
    for (const auto& p : printers.SubkeyNames()) {
      RegKey pk;
      if (pk.Open(printers.get(), p) == ERROR_SUCCESS && NameEquals(pk.GetString(u"Printer Driver").value_or(u""), name))
        return Fail(ERROR_PRINTER_DRIVER_IN_USE);
    }
  }
  LSTATUS rc = DeleteKeyTree(DriverKeyPath(name));
  if (rc != ERROR_SUCCESS) return Fail(rc);
  return TRUE;
}

BOOL tarn_IsPrinterAdminOnly(LPCWSTR printerName, BOOL* adminOnly) {
  RegKey key;
  if (!adminOnly || !IsValidObjectName(printerName, kMaxPrinterName) || !PrinterExists(printerName, &key))
    return Fail(ERROR_INVALID_PRINTER_NAME);
  *adminOnly = key.GetDword(u"AdminOnly").value_or(0) != 0 ? TRUE : FALSE;
  return TRUE;
}

BOOL tarn_AddPrinter(LPCWSTR printerName, LPCWSTR driverName, LPCWSTR portName, DWORD attributes, BOOL adminOnly) {
  if (!IsValidObjectName(printerName, kMaxPrinterName)) return Fail(ERROR_INVALID_PRINTER_NAME);
  if (!NonEmpty(portName)) return Fail(ERROR_INVALID_PARAMETER);
  RegKey driver;
  if (!IsValidObjectName(driverName, kMaxPrinterName) ||
      driver.Open(HKEY_LOCAL_MACHINE, DriverKeyPath(driverName)) != ERROR_SUCCESS)
    return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  const std::u16string path = PrinterKeyPath(printerName);
  // Another printer of the same name (in any case) already has this key.
  if (PrinterExists(printerName)) return Fail(ERROR_PRINTER_ALREADY_EXISTS);
  // The printer is written under a key of its own and appears whole: a
  // process that opens it as soon as it exists finds its driver and port.
  StagingKey staged;
  LSTATUS rc = staged.status();
  if (rc != ERROR_SUCCESS) return Fail(rc);
  const RegKey& key = staged.key();
  const std::pair<const char16_t*, std::u16string> strings[] = {
      {u"Name", printerName},      {u"Printer Driver", driverName}, {u"Port", portName},
      {u"Description", u""},       {u"Location", u""},              {u"Share Name", u""},
      {u"Separator File", u""},    {u"Print Processor", u"winprint"}, {u"Datatype", u"RAW"},
      {u"Parameters", u""},
  };
  for (const auto& [valueName, value] : strings)
    if ((rc = key.SetString(valueName, value)) != ERROR_SUCCESS) return Fail(rc);
  const std::pair<const char16_t*, DWORD> dwords[] = {
      {u"Attributes", attributes}, {u"Priority", 1}, {u"Default Priority", 0}, {u"StartTime", 0},
      {u"UntilTime", 0},           {u"Status", 0},   {u"AdminOnly", adminOnly ? 1u : 0u},
      {u"dnsTimeout", kDefaultDeviceNotSelectedTimeout}, {u"txTimeout", kDefaultTransmissionRetryTimeout},
  };
  for (const auto& [valueName, value] : dwords)
    if ((rc = key.SetDword(valueName, value)) != ERROR_SUCCESS) return Fail(rc);
  RegKey data;
  if ((rc = data.Create(key.get(), kPrinterDataKey)) != ERROR_SUCCESS) return Fail(rc);
  data.Close();
  // Another process may have added a printer of this name meanwhile.
  rc = staged.MoveTo(path);
  if (rc == ERROR_ALREADY_EXISTS) return Fail(ERROR_PRINTER_ALREADY_EXISTS);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  DWORD cch = 0;
  if (!GetDefaultPrinterW(nullptr, &cch) && GetLastError() == ERROR_FILE_NOT_FOUND) SetDefaultPrinterW(printerName);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL tarn_DeletePrinter(LPCWSTR printerName) {
  if (!IsValidObjectName(printerName, kMaxPrinterName) || !PrinterExists(printerName))
    return Fail(ERROR_INVALID_PRINTER_NAME);
  WCHAR current[kMaxPrinterName + 1];
  DWORD cch = kMaxPrinterName + 1;
  bool wasDefault = GetDefaultPrinterW(current, &cch) && NameEquals(current, printerName);
  LSTATUS rc = DeleteKeyTree(PrinterKeyPath(printerName));
  if (rc != ERROR_SUCCESS) return Fail(rc);
  // Its jobs go with it.
  DeletePrinterJobs(printerName);
  if (wasDefault) {
    RegKey win;
    if (win.Open(HKEY_CURRENT_USER, kWindowsKey) == ERROR_SUCCESS) win.DeleteValue(u"Device");
  }
  return TRUE;
}

BOOL tarn_SetPrinterDevMode(LPCWSTR printerName, const DEVMODEW* devMode) {
  RegKey key;
  if (!IsValidObjectName(printerName, kMaxPrinterName) || !PrinterExists(printerName, &key))
    return Fail(ERROR_INVALID_PRINTER_NAME);
  LSTATUS rc;
  if (!devMode) {
    rc = key.DeleteValue(u"Default DevMode");
    if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
  } else {
    if (devMode->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return Fail(ERROR_INVALID_PARAMETER);
    DWORD size = DWORD(devMode->dmSize) + devMode->dmDriverExtra;
    rc = key.SetRaw(u"Default DevMode", REG_BINARY, devMode, size);
  }
  if (rc != ERROR_SUCCESS) return Fail(rc);
  return TRUE;
}

BOOL tarn_SetPrinterComment(LPCWSTR printerName, LPCWSTR comment, LPCWSTR location) {
  RegKey key;
  if (!IsValidObjectName(printerName, kMaxPrinterName) || !PrinterExists(printerName, &key))
    return Fail(ERROR_INVALID_PRINTER_NAME);
  LSTATUS rc = ERROR_SUCCESS;
  if (comment) rc = key.SetString(u"Description", comment);
  if (rc == ERROR_SUCCESS && location) rc = key.SetString(u"Location", location);
  if (rc != ERROR_SUCCESS) return Fail(rc);
  return TRUE;
}

}  // extern "C"
