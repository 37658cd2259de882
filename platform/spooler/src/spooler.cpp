// Printer handles, printer and driver information, printer data and the
// default printer.
#include <grp.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "spool_internal.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/test_switch.h"

namespace tarn::spool {
namespace {

// Three states: -1 leaves the decision to tarn_IsSpoolerCallerAdmin's later checks, while 0 and 1
// are final answers. It is atomic because the setter and an OpenPrinterW on another thread may
// touch it at the same time.
std::atomic<int> g_adminOverride{-1};

// Rights that change the printer itself.
constexpr ACCESS_MASK kAdminRights = PRINTER_ACCESS_ADMINISTER | DELETE | WRITE_DAC | WRITE_OWNER;

// Replaces the generic bits by the printer rights they stand for and keeps specific bits as they
// are. MAXIMUM_ALLOWED is dropped without a replacement, so a caller that honours it has to test
// for it before calling this.
ACCESS_MASK MapGenericRights(ACCESS_MASK a) {
  ACCESS_MASK out = a & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
  if (a & GENERIC_READ) out |= PRINTER_READ;
  if (a & GENERIC_WRITE) out |= PRINTER_WRITE;
  if (a & GENERIC_EXECUTE) out |= PRINTER_EXECUTE;
  if (a & GENERIC_ALL) out |= PRINTER_ALL_ACCESS;
  return out;
}

// Opens the key of the printer a handle stands for.
DWORD OpenHandlePrinter(HANDLE h, PrinterHandleInfo* info, RegKey* key) {
  // The handle is resolved first, so a bad handle reports its own error before the registry is
  // touched. What the handle holds is a name, not an open key, so the settings are looked up
  // afresh on each call.
  DWORD rc = LookupHandle(h, info);
  if (rc != ERROR_SUCCESS) return rc;
  // The printer may have been deleted since the handle was opened.
  if (key->Open(HKEY_LOCAL_MACHINE, PrinterKeyPath(info->printerName)) != ERROR_SUCCESS)
    return ERROR_INVALID_PRINTER_NAME;
  return ERROR_SUCCESS;
}

// The checks every Get...W query of a printer handle begins with, in the
// order their errors take precedence; false with the last error set.
bool OpenForQuery(HANDLE h, LPDWORD pcbNeeded, bool levelKnown, PrinterHandleInfo* info, RegKey* key) {
  DWORD rc = OpenHandlePrinter(h, info, key);
  // Each test runs only while no earlier one has failed: a bad handle wins over a null pcbNeeded,
  // and that wins over an unknown level.
  if (rc == ERROR_SUCCESS && !pcbNeeded) rc = ERROR_INVALID_PARAMETER;
  if (rc == ERROR_SUCCESS && !levelKnown) rc = ERROR_INVALID_LEVEL;
  if (rc == ERROR_SUCCESS) return true;
  SetLastError(rc);
  return false;
}

// A key name below the printer's key: one or more non-empty names
// separated by '\'.
bool IsValidDataKeyName(LPCWSTR keyName) {
  if (!keyName || !*keyName) return false;
  // Starting as if a separator had just been read makes a leading '\' fail the same test as a
  // doubled one. "A\B" passes; "\A" and "A\\B" fail in the loop, and "A\" fails at the final
  // return because prev ends as the separator.
  WCHAR prev = u'\\';
  for (const WCHAR* p = keyName; *p; ++p) {
    if (*p == u'\\' && prev == u'\\') return false;
    prev = *p;
  }
  return prev != u'\\';
}

// Also true for a path that begins with a slash of either kind, so a UNC or rooted path counts as
// complete and gets no folder put before it.
bool HasDrive(const std::u16string& p) {
  return (p.size() >= 2 && p[1] == u':') || (!p.empty() && (p[0] == u'\\' || p[0] == u'/'));
}

// A driver file as a full path: names without a folder are in the driver
// directory.
std::u16string DriverFilePath(const std::u16string& dir, const std::u16string& file) {
  // An empty file name stays empty, so a driver without that file is reported with an empty string
  // and not with the bare folder. For the rest, folder "C:\drv" and file "a.dll" give
  // "C:\drv\a.dll", and "D:\a.dll" is returned unchanged.
  if (file.empty() || HasDrive(file) || dir.empty()) return file;
  std::u16string out = dir;
  if (out.back() != u'\\' && out.back() != u'/') out.push_back(u'\\');
  return out + file;
}

// Checks the lengths a DEVMODEW states about itself against the bytes really stored. A blob of 220
// bytes with dmSize 220 and dmDriverExtra 0 passes; with dmDriverExtra 100 the sum is 320 and it
// fails.
bool ValidDevModeBlob(const std::vector<BYTE>& blob) {
  // dmSize and dmDriverExtra both lie before dmFields, so a blob that reaches this offset is long
  // enough for the two reads below.
  if (blob.size() < offsetof(DEVMODEW, dmFields)) return false;
  WORD dmSize = 0, dmExtra = 0;
  // Copied out and not read through a cast pointer, as a byte vector is no DEVMODEW object.
  std::memcpy(&dmSize, blob.data() + offsetof(DEVMODEW, dmSize), 2);
  std::memcpy(&dmExtra, blob.data() + offsetof(DEVMODEW, dmDriverExtra), 2);
  // dmSize is widened to size_t before the addition, so the sum of the two WORDs cannot wrap
  // around and pass by accident.
  return dmSize >= offsetof(DEVMODEW, dmFields) && size_t(dmSize) + dmExtra <= blob.size();
}

// A printer's settings as read from its key, with defaults for values the key lacks. After
// ReadPrinterInfo5 the members it does not read still hold these initial values, so such a record
// is fit for level 5 answers but not for the fuller levels.
struct PrinterRecord {
  std::u16string name, driver, port, comment, location, shareName, sepFile, printProcessor, datatype, parameters;
  DWORD attributes = 0, priority = 1, defaultPriority = 0, startTime = 0, untilTime = 0, status = 0;
  DWORD deviceNotSelectedTimeout = kDefaultDeviceNotSelectedTimeout;
  DWORD transmissionRetryTimeout = kDefaultTransmissionRetryTimeout;
  // Empty when the key holds no DEVMODE or one that failed ValidDevModeBlob; GetPrinterW then
  // answers a null pDevMode.
  std::optional<std::vector<BYTE>> devMode;
};

// What a PRINTER_INFO_5 tells of a printer (name, port, attributes and
// timeouts), without reading the rest of its record.
PrinterRecord ReadPrinterInfo5(const RegKey& key, const std::u16string& fallbackName) {
  // The stored Name is preferred because it keeps the spelling the printer was given; the fallback
  // is the name the caller reached the key by.
  PrinterRecord r;
  r.name = key.GetString(u"Name").value_or(fallbackName);
  r.port = key.GetString(u"Port").value_or(u"");
  r.attributes = key.GetDword(u"Attributes").value_or(0);
  r.deviceNotSelectedTimeout = key.GetDword(u"dnsTimeout").value_or(kDefaultDeviceNotSelectedTimeout);
  r.transmissionRetryTimeout = key.GetDword(u"txTimeout").value_or(kDefaultTransmissionRetryTimeout);
  return r;
}

PrinterRecord ReadPrinter(const RegKey& key, const std::u16string& fallbackName) {
  // Builds on the level 5 reader so that name, port, attributes and time-outs have the same
  // defaults at each level.
  PrinterRecord r = ReadPrinterInfo5(key, fallbackName);
  r.driver = key.GetString(u"Printer Driver").value_or(u"");
  r.comment = key.GetString(u"Description").value_or(u"");
  r.location = key.GetString(u"Location").value_or(u"");
  r.shareName = key.GetString(u"Share Name").value_or(u"");
  r.sepFile = key.GetString(u"Separator File").value_or(u"");
  r.printProcessor = key.GetString(u"Print Processor").value_or(u"winprint");
  r.datatype = key.GetString(u"Datatype").value_or(u"RAW");
  r.parameters = key.GetString(u"Parameters").value_or(u"");
  r.priority = key.GetDword(u"Priority").value_or(1);
  r.defaultPriority = key.GetDword(u"Default Priority").value_or(0);
  r.startTime = key.GetDword(u"StartTime").value_or(0);
  r.untilTime = key.GetDword(u"UntilTime").value_or(0);
  r.status = key.GetDword(u"Status").value_or(0);
  DWORD type = 0;
  auto dm = key.GetRaw(u"Default DevMode", &type);
  // A stored DEVMODE shorter than its own header claims would make callers
  // read past it: such a value counts as no DEVMODE.
  if (dm && type == REG_BINARY && ValidDevModeBlob(*dm)) r.devMode = std::move(dm);
  return r;
}

// One PRINTER_INFO_5W of an answer whose strings were laid out at oName
// and oPort.
void FillPrinterInfo5(BYTE* base, PRINTER_INFO_5W* p5, const PrinterRecord& r, size_t oName, size_t oPort) {
  // Offsets count from the start of the whole buffer, not from this record, so base stays the same
  // for each element when EnumPrintersW fills an array.
  p5->pPrinterName = PutString(base, oName, r.name);
  p5->pPortName = PutString(base, oPort, r.port);
  p5->Attributes = r.attributes;
  p5->DeviceNotSelectedTimeout = r.deviceNotSelectedTimeout;
  p5->TransmissionRetryTimeout = r.transmissionRetryTimeout;
}

// Names that are real printing environments but have no drivers here. GetPrinterDriverW uses this
// to tell "no driver for that environment" from "no such environment".
bool IsKnownEnvironment(const std::u16string& env) {
  static const char16_t* const kOthers[] = {u"Windows NT x86", u"Windows 4.0", u"Windows IA64", u"Windows ARM64"};
  for (const char16_t* e : kOthers)
    if (NameEquals(env, e)) return true;
  return false;
}

// The error for a printer whose key did not open: a settings store that
// cannot be read (a full disk, a damaged file) is said as such, for the
// printer may well be there; anything else is no such printer.
DWORD PrinterKeyError(LSTATUS opened) {
  const bool storeFailed = opened == ERROR_DISK_FULL || opened == ERROR_REGISTRY_IO_FAILED ||
                           opened == ERROR_REGISTRY_CORRUPT || opened == ERROR_NOT_ENOUGH_MEMORY;
  return storeFailed ? static_cast<DWORD>(opened) : ERROR_INVALID_PRINTER_NAME;
}

}  // namespace

}  // namespace tarn::spool

using namespace tarn::spool;

extern "C" {

// Folds the argument to the three states of the override: a negative value withdraws it, zero
// forces a non-administrator, and anything else, such as 5, is stored as 1.
void tarn_SetSpoolerCallerAdmin(int isAdmin) { g_adminOverride = isAdmin < 0 ? -1 : (isAdmin ? 1 : 0); }

// Decides in a fixed order: the override, then the test switch where the build reads switches,
// then the rights of the process itself.
BOOL tarn_IsSpoolerCallerAdmin(void) {
  // Read once into a local, so the test and the returned value agree even if another thread
  // changes the override in between.
  int o = g_adminOverride;
  if (o >= 0) return o;
  if (kTarnReadsTestSwitches) {
    const char* env = tarn_TestSwitch("TARN_SPOOLER_ADMIN");
    // Where switches are read, an unset one means not an administrator, and "1" means
    // administrator. Only "system" goes on to the real user and group check below.
    if (!env || std::strcmp(env, "system") != 0) return env && std::strcmp(env, "1") == 0;
  }
  return tarn_ProcessAdministersPrinters();
}

// The bare rule, kept apart from the system calls that gather its input. User id 0 passes whatever
// the groups are; otherwise one of the groups must equal adminGroup, where a negative value means
// that no such group exists.
BOOL tarn_AdministersPrinters(unsigned int effectiveUser, const unsigned int* groups, size_t groupCount,
                              long long adminGroup) {
  if (effectiveUser == 0) return TRUE;
  if (adminGroup < 0 || !groups) return FALSE;
  // The ids are unsigned and adminGroup is signed, so the comparison is made in long long, which
  // holds both without changing a value.
  for (size_t i = 0; i < groupCount; ++i)
    if (static_cast<long long>(groups[i]) == adminGroup) return TRUE;
  return FALSE;
}

BOOL tarn_ProcessAdministersPrinters(void) {
  // The effective group goes in by hand because POSIX leaves open whether getgroups includes it.
  std::vector<unsigned int> groups(1, static_cast<unsigned int>(getegid()));
  // With a size of 0 getgroups only reports how many groups there are, which sizes the vector for
  // the second call.
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> more(static_cast<size_t>(count));
    const int got = getgroups(count, more.data());
    // If the second call fails, got is -1 and the loop does not run, so the check goes on with the
    // effective group alone.
    for (int i = 0; i < got; ++i) groups.push_back(static_cast<unsigned int>(more[static_cast<size_t>(i)]));
  }
  long long adminGroup = -1;
  group entry{};
  group* found = nullptr;
  std::vector<char> buffer(16384);
  // getgrnam_r answers ERANGE when the entry does not fit, so the buffer is doubled from 16384
  // bytes and the call repeated. Six doublings reach 1048576 bytes, where one last attempt is
  // made. If that fails too, found stays null and adminGroup stays -1, which leaves only user id 0
  // as administrator.
  while (getgrnam_r(TARN_PRINTER_ADMIN_GROUP, &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (found) adminGroup = static_cast<long long>(found->gr_gid);
  return tarn_AdministersPrinters(static_cast<unsigned int>(geteuid()), groups.data(), groups.size(), adminGroup);
}

BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault) {
  if (!phPrinter) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *phPrinter = nullptr;
  // ",XcvPort <port>" opens the port's monitor for XcvDataW.
  if (pPrinterName && IsXcvHandleName(pPrinterName)) {
    // The port is checked here so that a handle is not made for a port that was never added. Such
    // a handle gets SERVER_ACCESS_ENUMERATE, whatever pDefault asked for.
    if (!XcvPortExists(pPrinterName)) {
      SetLastError(ERROR_INVALID_PRINTER_NAME);
      return FALSE;
    }
    *phPrinter = AddHandle(pPrinterName, SERVER_ACCESS_ENUMERATE);
    return *phPrinter != nullptr;
  }
  // The name becomes part of a registry path below, so it has to pass this check before
  // PrinterKeyPath is given it.
  if (!IsValidObjectName(pPrinterName, kMaxPrinterName)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  RegKey key;
  // The key stays open for the rest of the function, which reads AdminOnly and the stored name
  // from it.
  if (const LSTATUS opened = key.Open(HKEY_LOCAL_MACHINE, PrinterKeyPath(pPrinterName)); opened != ERROR_SUCCESS) {
    SetLastError(PrinterKeyError(opened));
    return FALSE;
  }
  ACCESS_MASK wanted = pDefault ? pDefault->DesiredAccess : 0;
  // Noted before MapGenericRights, which removes the MAXIMUM_ALLOWED bit.
  bool maximum = (wanted & MAXIMUM_ALLOWED) != 0;
  wanted = MapGenericRights(wanted);
  // No rights asked for means the right to print. This also happens when MAXIMUM_ALLOWED was the
  // only bit, as it is gone by now.
  if (wanted == 0) wanted = PRINTER_ACCESS_USE;
  bool adminOnly = key.GetDword(u"AdminOnly").value_or(0) != 0;
  // Only a printer marked AdminOnly restricts administration; the caller is not looked up for any
  // other printer.
  bool mayAdminister = !adminOnly || tarn_IsSpoolerCallerAdmin();
  ACCESS_MASK granted;
  if (maximum) {
    granted = wanted | (mayAdminister ? ACCESS_MASK(PRINTER_ALL_ACCESS) : ACCESS_MASK(PRINTER_READ));
    // The rights asked for by name were merged in above, so administrative ones must be taken out
    // again. A request for MAXIMUM_ALLOWED is therefore cut down to what the caller may have,
    // while the branch below refuses an excessive request outright.
    if (!mayAdminister) granted &= ~kAdminRights;
  } else {
    if ((wanted & kAdminRights) && !mayAdminister) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    granted = wanted;
  }
  *phPrinter = AddHandle(key.GetString(u"Name").value_or(pPrinterName), granted);
  if (!*phPrinter) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI ClosePrinter(HANDLE hPrinter) {
  SharedJob* job = nullptr;
  // The handle leaves the table before its job is completed, so no other call can find the job
  // through it meanwhile. From here on this function is responsible for the job, which
  // EndJobOfClosingHandle completes and frees.
  if (!RemoveHandle(hPrinter, &job)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A job still open on the handle is completed, as the spooler does.
  if (job) EndJobOfClosingHandle(job);
  return TRUE;
}

BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded) {
  PrinterHandleInfo info;
  RegKey key;
  if (!OpenForQuery(hPrinter, pcbNeeded, Level == 1 || Level == 2 || Level == 5, &info, &key)) return FALSE;
  if (Level == 5) {
    const PrinterRecord r = ReadPrinterInfo5(key, info.printerName);
    Packer pk(sizeof(PRINTER_INFO_5W));
    // Offsets are fixed before the buffer is looked at, since the total they lead to is the size
    // to report. On a 64-bit build the record takes 32 bytes, so name "Lab" lies at 32 with 8
    // bytes, port "LPT1:" at 40 with 12, and the answer needs 52.
    size_t oName = pk.AddString(r.name), oPort = pk.AddString(r.port);
    if (!CheckAnswerBuffer(pPrinter, cbBuf, pk.size(), pcbNeeded)) return FALSE;
    // Done only after the size check, so a buffer that is too small or null is not written to. It
    // also clears the padding and any member not set afterwards.
    std::memset(pPrinter, 0, pk.size());
    FillPrinterInfo5(pPrinter, reinterpret_cast<PRINTER_INFO_5W*>(pPrinter), r, oName, oPort);
    return TRUE;
  }
  const PrinterRecord r = ReadPrinter(key, info.printerName);
  if (Level == 1) {
    std::u16string description = r.name + u"," + r.driver + u"," + r.location;
    Packer pk(sizeof(PRINTER_INFO_1W));
    size_t oDesc = pk.AddString(description), oName = pk.AddString(r.name), oComment = pk.AddString(r.comment);
    if (!CheckAnswerBuffer(pPrinter, cbBuf, pk.size(), pcbNeeded)) return FALSE;
    std::memset(pPrinter, 0, pk.size());
    auto* p1 = reinterpret_cast<PRINTER_INFO_1W*>(pPrinter);
    p1->Flags = PRINTER_ENUM_ICON8;
    p1->pDescription = PutString(pPrinter, oDesc, description);
    p1->pName = PutString(pPrinter, oName, r.name);
    p1->pComment = PutString(pPrinter, oComment, r.comment);
    return TRUE;
  }
  Packer pk(sizeof(PRINTER_INFO_2W));
  size_t oName = pk.AddString(r.name), oShare = pk.AddString(r.shareName), oPort = pk.AddString(r.port),
         oDriver = pk.AddString(r.driver), oComment = pk.AddString(r.comment), oLocation = pk.AddString(r.location),
         oSep = pk.AddString(r.sepFile), oProc = pk.AddString(r.printProcessor), oType = pk.AddString(r.datatype),
         oParams = pk.AddString(r.parameters);
  // Reserved last and aligned to 8 bytes, because the strings before it may end at any even
  // offset. The 0 is a mere placeholder: without a DEVMODE the offset is not used.
  size_t oDevMode = r.devMode ? pk.AddBlob(r.devMode->size(), 8) : 0;
  if (!CheckAnswerBuffer(pPrinter, cbBuf, pk.size(), pcbNeeded)) return FALSE;
  // Clearing the record first is what makes pDevMode null when the printer has none.
  std::memset(pPrinter, 0, pk.size());
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(pPrinter);
  p2->pServerName = nullptr;
  p2->pPrinterName = PutString(pPrinter, oName, r.name);
  p2->pShareName = PutString(pPrinter, oShare, r.shareName);
  p2->pPortName = PutString(pPrinter, oPort, r.port);
  p2->pDriverName = PutString(pPrinter, oDriver, r.driver);
  p2->pComment = PutString(pPrinter, oComment, r.comment);
  p2->pLocation = PutString(pPrinter, oLocation, r.location);
  if (r.devMode) {
    std::memcpy(pPrinter + oDevMode, r.devMode->data(), r.devMode->size());
    p2->pDevMode = reinterpret_cast<LPDEVMODEW>(pPrinter + oDevMode);
  }
  p2->pSepFile = PutString(pPrinter, oSep, r.sepFile);
  p2->pPrintProcessor = PutString(pPrinter, oProc, r.printProcessor);
  p2->pDatatype = PutString(pPrinter, oType, r.datatype);
  p2->pParameters = PutString(pPrinter, oParams, r.parameters);
  p2->pSecurityDescriptor = nullptr;
  p2->Attributes = r.attributes;
  p2->Priority = r.priority;
  p2->DefaultPriority = r.defaultPriority;
  p2->StartTime = r.startTime;
  p2->UntilTime = r.untilTime;
  p2->Status = r.status;
  p2->cJobs = 0;
  p2->AveragePPM = 0;
  return TRUE;
}

BOOL WINAPI EnumPrintersW(DWORD Flags, LPWSTR Name, DWORD Level, LPBYTE pPrinterEnum, DWORD cbBuf,
                          LPDWORD pcbNeeded, LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pcReturned = 0;
  if (!(Flags & PRINTER_ENUM_LOCAL) || (Name && *Name)) {
    SetLastError(ERROR_INVALID_NAME);  // local printers of this machine only
    return FALSE;
  }
  if (Level != 5) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  std::vector<PrinterRecord> printers;
  RegKey all;
  if (all.Open(HKEY_LOCAL_MACHINE, kPrintersKey) == ERROR_SUCCESS) {
    for (const auto& keyName : all.SubkeyNames()) {
      RegKey k;
      // A printer whose key no longer opens, for example one deleted since the names were listed,
      // is left out and does not fail the whole call.
      if (k.Open(all.get(), keyName) == ERROR_SUCCESS) printers.push_back(ReadPrinterInfo5(k, keyName));
    }
  }
  // The records form one array at the start of the buffer and the strings of all printers follow
  // it. With two printers on a 64-bit build the first name begins at offset 64.
  Packer pk(sizeof(PRINTER_INFO_5W) * printers.size());
  std::vector<std::pair<size_t, size_t>> offsets;
  for (const auto& r : printers) offsets.emplace_back(pk.AddString(r.name), pk.AddString(r.port));
  // On failure the caller has the needed size in pcbNeeded and a count of 0, which was set before
  // the listing began.
  if (!CheckAnswerBuffer(pPrinterEnum, cbBuf, pk.size(), pcbNeeded)) return FALSE;
  // With no printers the answer has no bytes and the caller's buffer may be null, which memset
  // must not be given even for a length of 0.
  if (pk.size()) std::memset(pPrinterEnum, 0, pk.size());
  for (size_t i = 0; i < printers.size(); ++i)
    FillPrinterInfo5(pPrinterEnum, reinterpret_cast<PRINTER_INFO_5W*>(pPrinterEnum) + i, printers[i],
                     offsets[i].first, offsets[i].second);
  *pcReturned = static_cast<DWORD>(printers.size());
  return TRUE;
}

BOOL WINAPI GetPrinterDriverDirectoryW(LPWSTR pName, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverDirectory,
                                       DWORD cbBuf, LPDWORD pcbNeeded) {
  if ((pName && *pName) || Level != 1 || !pcbNeeded) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (pEnvironment && *pEnvironment && !NameEquals(pEnvironment, kEnvironmentX64)) {
    SetLastError(ERROR_INVALID_ENVIRONMENT);
    return FALSE;
  }
  WCHAR system[MAX_PATH];
  const UINT n = GetSystemDirectoryW(system, MAX_PATH);
  // GetSystemDirectoryW returns the length without the NUL on success, but the size it needs when
  // the buffer is too small, so a result of MAX_PATH or more means that system holds no usable
  // path.
  if (n == 0 || n >= MAX_PATH) return FALSE;
  const std::u16string folder = std::u16string(system, n) + kDriverFolderX64;
  // Counted in bytes with the closing NUL, as cbBuf is; the copy below relies on c_str() to supply
  // that NUL.
  const DWORD bytes = static_cast<DWORD>((folder.size() + 1) * sizeof(WCHAR));
  *pcbNeeded = bytes;
  if (!pDriverDirectory || cbBuf < bytes) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(pDriverDirectory, folder.c_str(), bytes);
  return TRUE;
}

BOOL WINAPI GetPrinterDriverW(HANDLE hPrinter, LPWSTR pEnvironment, DWORD Level, LPBYTE pDriverInfo, DWORD cbBuf,
                              LPDWORD pcbNeeded) {
  PrinterHandleInfo info;
  RegKey key;
  if (!OpenForQuery(hPrinter, pcbNeeded, Level == 2 || Level == 3, &info, &key)) return FALSE;
  // A null or empty environment means the platform's own, so it passes without a comparison.
  if (pEnvironment && *pEnvironment && !NameEquals(pEnvironment, TARN_PRINT_ENVIRONMENT)) {
    // Drivers are installed for this platform's environment only.
    SetLastError(IsKnownEnvironment(pEnvironment) ? ERROR_UNKNOWN_PRINTER_DRIVER : ERROR_INVALID_ENVIRONMENT);
    return FALSE;
  }
  std::u16string driverName = key.GetString(u"Printer Driver").value_or(u"");
  RegKey dk;
  // The printer's key only names its driver; the driver's details are in a key of their own, which
  // may be missing although the printer exists.
  if (driverName.empty() || dk.Open(HKEY_LOCAL_MACHINE, DriverKeyPath(driverName)) != ERROR_SUCCESS) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return FALSE;
  }
  std::u16string dir = dk.GetString(u"Driver Directory").value_or(u"");
  std::u16string env = TARN_PRINT_ENVIRONMENT;
  DWORD version = dk.GetDword(u"Version").value_or(kDriverVersion);
  std::u16string driverPath = DriverFilePath(dir, dk.GetString(u"Driver").value_or(u""));
  std::u16string dataFile = DriverFilePath(dir, dk.GetString(u"Data File").value_or(u""));
  std::u16string configFile = DriverFilePath(dir, dk.GetString(u"Configuration File").value_or(u""));
  // What only the third level answers is read for it alone.
  std::u16string helpFile, monitor, datatype;
  std::vector<std::u16string> deps;
  // The condition must match those around the offsets and the filling below: at level 2 these
  // strings are neither counted in the size nor written, and their offsets stay 0.
  if (Level == 3) {
    helpFile = DriverFilePath(dir, dk.GetString(u"Help File").value_or(u""));
    deps = dk.GetMulti(u"Dependent Files");
    for (auto& d : deps) d = DriverFilePath(dir, d);
    monitor = dk.GetString(u"Monitor").value_or(u"");
    datatype = dk.GetString(u"Datatype").value_or(u"");
  }

  // The fixed part must have the size of the level asked for, because the first string is placed
  // directly behind it.
  Packer pk(Level == 2 ? sizeof(DRIVER_INFO_2W) : sizeof(DRIVER_INFO_3W));
  size_t oName = pk.AddString(driverName), oEnv = pk.AddString(env), oPath = pk.AddString(driverPath),
         oData = pk.AddString(dataFile), oConfig = pk.AddString(configFile);
  size_t oHelp = 0, oDeps = 0, oMon = 0, oType = 0;
  if (Level == 3) {
    oHelp = pk.AddString(helpFile);
    oDeps = pk.AddMultiString(deps);
    oMon = pk.AddString(monitor);
    oType = pk.AddString(datatype);
  }
  if (!CheckAnswerBuffer(pDriverInfo, cbBuf, pk.size(), pcbNeeded)) return FALSE;
  std::memset(pDriverInfo, 0, pk.size());
  // DRIVER_INFO_3W begins with the fields of DRIVER_INFO_2W.
  auto* d3 = reinterpret_cast<DRIVER_INFO_3W*>(pDriverInfo);
  auto* d2 = reinterpret_cast<DRIVER_INFO_2W*>(pDriverInfo);
  d2->cVersion = version;
  d2->pName = PutString(pDriverInfo, oName, driverName);
  d2->pEnvironment = PutString(pDriverInfo, oEnv, env);
  d2->pDriverPath = PutString(pDriverInfo, oPath, driverPath);
  d2->pDataFile = PutString(pDriverInfo, oData, dataFile);
  d2->pConfigFile = PutString(pDriverInfo, oConfig, configFile);
  if (Level == 3) {
    d3->pHelpFile = PutString(pDriverInfo, oHelp, helpFile);
    d3->pDependentFiles = PutMultiString(pDriverInfo, oDeps, deps);
    d3->pMonitorName = PutString(pDriverInfo, oMon, monitor);
    d3->pDefaultDataType = PutString(pDriverInfo, oType, datatype);
  }
  return TRUE;
}

DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData,
                               DWORD nSize, LPDWORD pcbNeeded) {
  PrinterHandleInfo info;
  RegKey key;
  DWORD rc = OpenHandlePrinter(hPrinter, &info, &key);
  if (rc != ERROR_SUCCESS) return rc;
  // A null pData is accepted only with nSize 0, which is how a caller asks for the size.
  if (!pcbNeeded || !pValueName || !IsValidDataKeyName(pKeyName) || (!pData && nSize != 0))
    return ERROR_INVALID_PARAMETER;
  RegKey data;
  if (data.Open(key.get(), pKeyName) != ERROR_SUCCESS) return ERROR_FILE_NOT_FOUND;
  DWORD type = 0, size = 0;
  // Asks for type and size without data, so a buffer that is too small is left untouched. For a
  // value of 12 bytes and nSize 4 the caller gets ERROR_MORE_DATA with 12 in pcbNeeded.
  rc = RegQueryValueExW(data.get(), pValueName, nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return rc;
  if (pType) *pType = type;
  *pcbNeeded = size;
  if (nSize < size) return ERROR_MORE_DATA;
  // An empty value is complete at this point. Going on with a null pData would only repeat the
  // size query.
  if (size == 0) return ERROR_SUCCESS;
  // The full buffer size is offered, not the size just found, so a value that grew in between is
  // still read if it fits. Type and size are then reported again from this second read.
  DWORD got = nSize;
  rc = RegQueryValueExW(data.get(), pValueName, nullptr, &type, pData, &got);
  if (pType) *pType = type;
  *pcbNeeded = got;
  return rc;
}

DWORD WINAPI GetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                             LPDWORD pcbNeeded) {
  const DWORD rc = GetPrinterDataExW(hPrinter, kPrinterDataKey, pValueName, pType, pData, nSize, pcbNeeded);
  // ERROR_FILE_NOT_FOUND covers a missing PrinterDriverData key as well as a missing value. The
  // argument tests are repeated because a missing key or value is not the only thing the monitor
  // call depends on: it is handed the same pointers.
  if (rc != ERROR_FILE_NOT_FOUND || !pValueName || !pcbNeeded || (!pData && nSize)) return rc;
  // A name the printer does not hold may be a command of the driver's
  // language monitor.
  PrinterHandleInfo info;
  RegKey key;
  if (OpenHandlePrinter(hPrinter, &info, &key) != ERROR_SUCCESS) return rc;
  return AskPortMonitorData(info.printerName, pValueName, pType, pData, nSize, pcbNeeded);
}

DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type, LPBYTE pData,
                               DWORD cbData) {
  PrinterHandleInfo info;
  RegKey key;
  DWORD rc = OpenHandlePrinter(hPrinter, &info, &key);
  if (rc != ERROR_SUCCESS) return rc;
  // Judged by the rights granted when the handle was opened, not by who calls now. It comes before
  // the argument checks, so a handle without the right gets ERROR_ACCESS_DENIED even for bad
  // arguments.
  if (!(info.granted & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  if (!pValueName || !IsValidDataKeyName(pKeyName) || (!pData && cbData != 0)) return ERROR_INVALID_PARAMETER;
  RegKey data;
  // Creates the key if it is missing, so the first value stored under a new name needs no separate
  // step.
  rc = data.Create(key.get(), pKeyName);
  if (rc != ERROR_SUCCESS) return rc;
  return RegSetValueExW(data.get(), pValueName, 0, Type, pData, cbData);
}

DWORD WINAPI SetPrinterDataW(HANDLE hPrinter, LPWSTR pValueName, DWORD Type, LPBYTE pData, DWORD cbData) {
  return SetPrinterDataExW(hPrinter, kPrinterDataKey, pValueName, Type, pData, cbData);
}

DWORD WINAPI DeletePrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName) {
  PrinterHandleInfo info;
  RegKey key;
  DWORD rc = OpenHandlePrinter(hPrinter, &info, &key);
  if (rc != ERROR_SUCCESS) return rc;
  if (!(info.granted & PRINTER_ACCESS_ADMINISTER)) return ERROR_ACCESS_DENIED;
  if (!pValueName || !IsValidDataKeyName(pKeyName)) return ERROR_INVALID_PARAMETER;
  RegKey data;
  // Opened and not created, so deleting from a key that does not exist leaves no empty key behind.
  if (data.Open(key.get(), pKeyName) != ERROR_SUCCESS) return ERROR_FILE_NOT_FOUND;
  return RegDeleteValueW(data.get(), pValueName);
}

DWORD WINAPI DeletePrinterDataW(HANDLE hPrinter, LPWSTR pValueName) {
  return DeletePrinterDataExW(hPrinter, kPrinterDataKey, pValueName);
}

BOOL WINAPI GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer) {
  if (!pcchBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RegKey win;
  std::u16string device;
  if (win.Open(HKEY_CURRENT_USER, kWindowsKey) == ERROR_SUCCESS) device = win.GetString(u"Device").value_or(u"");
  // Takes the part before the first comma: "Lab,winspool,LPT1:" gives "Lab". Without a comma, find
  // answers npos and substr keeps the whole text.
  std::u16string name = device.substr(0, device.find(u','));
  RegKey pk;
  // The stored default may name a printer deleted since, so its key must still open; otherwise the
  // answer is the same as when no default was set.
  if (name.empty() || pk.Open(HKEY_LOCAL_MACHINE, PrinterKeyPath(name)) != ERROR_SUCCESS) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // Counted in characters with the NUL, unlike the byte counts of the other queries here: "Lab"
  // needs 4. The copy below multiplies by the size of a WCHAR.
  DWORD need = static_cast<DWORD>(name.size() + 1);
  if (*pcchBuffer < need || !pszBuffer) {
    *pcchBuffer = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(pszBuffer, name.c_str(), need * sizeof(WCHAR));
  *pcchBuffer = need;
  return TRUE;
}

BOOL WINAPI SetDefaultPrinterW(LPCWSTR pszPrinter) {
  std::u16string name;
  if (pszPrinter && *pszPrinter) {
    name = pszPrinter;
  } else {
    // No name: keep the current default, or take the first printer.
    DWORD cch = 0;
    // With no buffer, GetDefaultPrinterW fails with ERROR_INSUFFICIENT_BUFFER exactly when a
    // default is set and its printer still exists, so that error means there is nothing to change.
    // Any other error leads on to choosing a printer.
    if (!GetDefaultPrinterW(nullptr, &cch) && GetLastError() == ERROR_INSUFFICIENT_BUFFER) return TRUE;
    RegKey printers;
    if (printers.Open(HKEY_LOCAL_MACHINE, kPrintersKey) == ERROR_SUCCESS) {
      auto names = printers.SubkeyNames();
      // The first name in the registry's order is taken. With no printers the name stays empty and
      // goes to the check below like a given one.
      if (!names.empty()) name = names.front();
    }
  }
  RegKey pk;
  if (!IsValidObjectName(name.c_str(), kMaxPrinterName)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return FALSE;
  }
  if (const LSTATUS opened = pk.Open(HKEY_LOCAL_MACHINE, PrinterKeyPath(name)); opened != ERROR_SUCCESS) {
    SetLastError(PrinterKeyError(opened));
    return FALSE;
  }
  // Read for the stored name and the port: the default is written with the printer's own spelling,
  // not the caller's.
  PrinterRecord r = ReadPrinter(pk, name);
  RegKey win;
  LSTATUS rc = win.Create(HKEY_CURRENT_USER, kWindowsKey);
  // This is the form GetDefaultPrinterW takes apart again: printer "Lab" on port "LPT1:" is stored
  // as "Lab,winspool,LPT1:".
  if (rc == ERROR_SUCCESS) rc = win.SetString(u"Device", r.name + u",winspool," + r.port);
  // One test covers both steps, since rc still holds the error of Create when SetString was
  // skipped.
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return FALSE;
  }
  return TRUE;
}

}  // extern "C"
