// Ports of the stand-in port monitor: adding and removing them, their
// knobs, EnumPortsW, SetPortW (kept for tests) and XcvDataW.
//
// A port's key is its name with every '\' turned into ',' (a port may be a
// share, \\server\printer; port names hold no commas, since commas separate
// the ports of a printer), with the name itself in the value "Name".
#include <charconv>
#include <mutex>

#include "spool_internal.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/tarnspool.h"

namespace tarn::spool {
namespace {

constexpr const char16_t* kPortsSubkey = u"Ports";
constexpr const char16_t* kNameValue = u"Name";
constexpr const char16_t* kKindValue = u"Kind";
constexpr const char16_t* kPathValue = u"Path";
constexpr const char16_t* kHostNameValue = u"HostName";
constexpr const char16_t* kIpAddressValue = u"IPAddress";
constexpr const char16_t* kPortNumberValue = u"PortNumber";
constexpr const char16_t* kDeviceIdPortValue = u"DeviceIdPort";
constexpr const char16_t* kStatusCallsValue = u"StatusCalls";
constexpr const char16_t* kResetControlsValue = u"ResetControls";
constexpr const char16_t* kKindFile = u"file";
constexpr const char16_t* kKindLocal = u"local";
// The data name of XcvDataW that standard TCP/IP ports answer.
constexpr const char16_t* kXcvIpAddress = u"IPAddress";
constexpr const char16_t* kXcvPortPrefix = u",XcvPort ";
// What EnumPortsW says of each kind.
constexpr const char16_t* kFileDescription = u"Local Port";
constexpr const char16_t* kLocalDescription = u"Virtual printer port for USB";
constexpr const char16_t* kTcpDescription = u"Standard TCP/IP Port";
constexpr size_t kMaxPortName = 220;

// Records kept in a port's key are read, changed and written back; one
// process-wide lock keeps this process's writers from losing each other's.
std::mutex& RecordLock() {
  // Made on first use, which C++ guarantees happens once even with several threads, and not
  // deleted here, so code running late in process exit can still lock it.
  static auto* m = tarn_Kept(new std::mutex);
  return *m;
}

// The length is tested per character: a name of 220 characters passes, while a 221st is met with n
// at 220 and fails, so an overlong name is refused without walking to its end. Null and empty
// names fail too.
bool IsValidPortName(LPCWSTR name) {
  if (!name || !*name) return false;
  size_t n = 0;
  for (const WCHAR* p = name; *p; ++p, ++n)
    if (*p == u',' || *p < 0x20 || n >= kMaxPortName) return false;
  return true;
}

// A backslash left in would nest keys below "Ports" instead of naming one. "\\server\printer"
// becomes ",,server,printer"; since valid names hold no comma, the replacement cannot make two of
// them collide.
std::u16string PortKeyName(const std::u16string& portName) {
  std::u16string key = portName;
  for (auto& c : key)
    if (c == u'\\') c = u',';
  return key;
}

std::u16string PortsKeyOf(const char16_t* monitor) {
  return std::u16string(kMonitorsKey) + u"\\" + monitor + u"\\" + kPortsSubkey;
}

// Creates the key of a new port (replacing any port of that name) under the
// monitor of its kind; every value the kind uses is written by the caller.
LSTATUS CreatePortKey(const char16_t* monitor, const std::u16string& portName, RegKey* key) {
  // The old port may sit under the other monitor, so it is looked up by name under both. Deleting
  // its whole key also drops its knobs and recorded lists, which would otherwise pass to the new
  // port.
  std::u16string old = PortKeyPath(portName);
  LSTATUS rc = old.empty() ? ERROR_SUCCESS : DeleteKeyTree(old);
  if (rc != ERROR_SUCCESS) return rc;
  rc = key->Create(HKEY_LOCAL_MACHINE, PortsKeyOf(monitor) + u"\\" + PortKeyName(portName));
  if (rc == ERROR_SUCCESS) rc = key->SetString(kNameValue, portName);
  return rc;
}

// A backward search from position 0 can match only at the start, so this is a case-sensitive
// prefix test. The final space is part of the prefix: ",XcvPort LPT1:" passes, ",XcvPort" alone
// does not.
bool IsXcvName(const std::u16string& name) { return name.rfind(kXcvPortPrefix, 0) == 0; }

struct PortEntry {
  std::u16string name;
  PortKind kind;
};

// Every port, the stand-in monitor's first, each monitor's in the
// registry's order.
std::vector<PortEntry> AllPorts() {
  std::vector<PortEntry> out;
  for (const char16_t* monitor : {kPortMonitorName, kTcpMonitorName}) {
    RegKey ports;
    // A monitor whose key cannot be opened adds no ports, and neither does a port key that cannot
    // be opened; neither stops the listing.
    if (ports.Open(HKEY_LOCAL_MACHINE, PortsKeyOf(monitor)) != ERROR_SUCCESS) continue;
    for (const auto& keyName : ports.SubkeyNames()) {
      RegKey k;
      if (k.Open(ports.get(), keyName) != ERROR_SUCCESS) continue;
      // Without a "Name" value the key name stands in, so a share's backslashes would then show as
      // commas.
      std::u16string name = k.GetString(kNameValue).value_or(keyName);
      // Compares pointers, not text, which works because the loop walks these very constants. A
      // missing or unknown "Kind" counts as a file port, the same choice ReadPortConfig makes.
      PortKind kind = monitor == kTcpMonitorName ? PortKind::kTcp
                      : NameEquals(k.GetString(kKindValue).value_or(u""), kKindLocal) ? PortKind::kLocal
                                                                                        : PortKind::kFile;
      out.push_back({name, kind});
    }
  }
  return out;
}

// Whether a printer sends its jobs to the port (a printer's "Port" may name
// several, separated by commas).
bool PortInUse(const std::u16string& portName) {
  RegKey printers;
  // No printers key means no printer can hold the port.
  if (printers.Open(HKEY_LOCAL_MACHINE, kPrintersKey) != ERROR_SUCCESS) return false;
  for (const auto& p : printers.SubkeyNames()) {
    RegKey pk;
    if (pk.Open(printers.get(), p) != ERROR_SUCCESS) continue;
    const std::u16string ports = pk.GetString(u"Port").value_or(u"");
    // For "LPT1:,FILE:" (11 characters) the first piece ends at the comma at 5 and the second
    // starts at 6; no further comma is found, so it ends at 11, and at becomes 12, which ends the
    // loop. An empty "Port" value gives one empty piece, which no valid port name equals.
    for (size_t at = 0; at <= ports.size();) {
      size_t comma = ports.find(u',', at);
      if (comma == std::u16string::npos) comma = ports.size();
      if (NameEquals(ports.substr(at, comma - at), portName)) return true;
      at = comma + 1;
    }
  }
  return false;
}

}  // namespace

std::u16string PortKeyPath(const std::u16string& portName) {
  if (!IsValidPortName(portName.c_str())) return {};
  for (const char16_t* monitor : {kPortMonitorName, kTcpMonitorName}) {
    std::u16string path = PortsKeyOf(monitor) + u"\\" + PortKeyName(portName);
    RegKey k;
    if (k.Open(HKEY_LOCAL_MACHINE, path) == ERROR_SUCCESS) return path;
  }
  return {};
}

std::optional<PortConfig> ReadPortConfig(const std::u16string& portName) {
  std::u16string path = PortKeyPath(portName);
  RegKey k;
  // An unknown or malformed name has an empty path and is stopped here, before a key is opened.
  if (path.empty() || k.Open(HKEY_LOCAL_MACHINE, path) != ERROR_SUCCESS) return std::nullopt;
  PortConfig c;
  c.name = k.GetString(kNameValue).value_or(portName);
  if (path.rfind(PortsKeyOf(kTcpMonitorName), 0) == 0) {
    c.kind = PortKind::kTcp;
    c.host = k.GetString(kIpAddressValue).value_or(u"");
    // tarn_AddTcpPort leaves "IPAddress" empty for a name, so an empty address has to fall through
    // to "HostName" just like a missing one.
    if (c.host.empty()) c.host = k.GetString(kHostNameValue).value_or(u"");
  } else {
    c.kind = NameEquals(k.GetString(kKindValue).value_or(u""), kKindLocal) ? PortKind::kLocal : PortKind::kFile;
    c.path = k.GetString(kPathValue).value_or(u"");
  }
  // A value that is absent or not a REG_DWORD reads as 0, so a file port, written without port
  // numbers, gets 0 for both, and a knob never set reads the same as one set to 0.
  c.portNumber = k.GetDword(kPortNumberValue).value_or(0);
  c.deviceIdPort = k.GetDword(kDeviceIdPortValue).value_or(0);
  c.knobs.writeLimit = k.GetDword(TARN_PORT_KNOB_WRITE_LIMIT).value_or(0);
  c.knobs.zeroWrites = k.GetDword(TARN_PORT_KNOB_ZERO_WRITES).value_or(0);
  c.knobs.startDocError = k.GetDword(TARN_PORT_KNOB_START_DOC_ERROR).value_or(0);
  c.knobs.readError = k.GetDword(TARN_PORT_KNOB_READ_ERROR).value_or(0);
  c.knobs.dropAfter = k.GetDword(TARN_PORT_KNOB_DROP_AFTER).value_or(0);
  c.knobs.deviceIdWait = k.GetDword(TARN_PORT_KNOB_DEVICE_ID_WAIT).value_or(0);
  return c;
}

void RecordResetControl(const std::u16string& portName, DWORD controlId) {
  // Held from the read to the write: two threads that both read a 4-byte list would each write
  // back 8 bytes, and one control would be lost.
  std::lock_guard<std::mutex> lock(RecordLock());
  RegKey k;
  if (k.Open(HKEY_LOCAL_MACHINE, PortKeyPath(portName)) != ERROR_SUCCESS) return;
  std::vector<BYTE> list = k.GetRaw(kResetControlsValue).value_or(std::vector<BYTE>());
  // Lowest byte first, the order ReadPortResetControls reads: 0x102 is appended as 02 01 00 00.
  for (int i = 0; i < 4; ++i) list.push_back(BYTE(controlId >> (8 * i)));
  k.SetRaw(kResetControlsValue, REG_BINARY, list.data(), static_cast<DWORD>(list.size()));
}

}  // namespace tarn::spool

using namespace tarn::spool;

extern "C" {

BOOL tarn_AddFilePort(LPCWSTR portName, LPCWSTR path) {
  if (!IsValidPortName(portName) || !path || !*path) return Fail(ERROR_INVALID_PARAMETER);
  std::string linuxPath;
  // Only whether the path can be mapped matters here; the mapped form is dropped and the key keeps
  // the path as the caller gave it.
  if (!tarn_MapPath(path, linuxPath)) return Fail(ERROR_INVALID_PARAMETER);
  RegKey k;
  LSTATUS rc = CreatePortKey(kPortMonitorName, portName, &k);
  if (rc == ERROR_SUCCESS) rc = k.SetString(kKindValue, kKindFile);
  if (rc == ERROR_SUCCESS) rc = k.SetString(kPathValue, path);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL tarn_AddTcpPort(LPCWSTR portName, LPCWSTR host, DWORD portNumber) {
  if (!IsValidPortName(portName) || !host || !*host || portNumber == 0 || portNumber > 65535)
    return Fail(ERROR_INVALID_PARAMETER);
  // The standard TCP/IP monitor keeps an address in "IPAddress" and a name
  // in "HostName"; readers take the address first.
  std::u16string h(host);
  bool numeric = h.find_first_not_of(u"0123456789.") == std::u16string::npos;
  RegKey k;
  LSTATUS rc = CreatePortKey(kTcpMonitorName, portName, &k);
  if (rc == ERROR_SUCCESS) rc = k.SetString(kIpAddressValue, numeric ? h : u"");
  if (rc == ERROR_SUCCESS) rc = k.SetString(kHostNameValue, numeric ? u"" : h);
  if (rc == ERROR_SUCCESS) rc = k.SetDword(kPortNumberValue, portNumber);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL tarn_AddLocalPort(LPCWSTR portName, DWORD portNumber, DWORD deviceIdPort) {
  // The device ID port may be 0 while the port number may not; ReadPortConfig also answers 0 when
  // the value is missing, so the two cases look alike to its callers.
  if (!IsValidPortName(portName) || portNumber == 0 || portNumber > 65535 || deviceIdPort > 65535)
    return Fail(ERROR_INVALID_PARAMETER);
  RegKey k;
  LSTATUS rc = CreatePortKey(kPortMonitorName, portName, &k);
  if (rc == ERROR_SUCCESS) rc = k.SetString(kKindValue, kKindLocal);
  if (rc == ERROR_SUCCESS) rc = k.SetDword(kPortNumberValue, portNumber);
  if (rc == ERROR_SUCCESS) rc = k.SetDword(kDeviceIdPortValue, deviceIdPort);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL tarn_DeletePort(LPCWSTR portName) {
  // The null test comes first because a std::u16string must not be built from a null pointer. A
  // null, malformed or unknown name all end as ERROR_UNKNOWN_PORT.
  std::u16string path = portName ? PortKeyPath(portName) : std::u16string();
  if (path.empty()) return Fail(ERROR_UNKNOWN_PORT);
  // A printer's jobs would have nowhere to go.
  if (PortInUse(portName)) return Fail(ERROR_BUSY);
  LSTATUS rc = DeleteKeyTree(path);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL tarn_SetPortKnob(LPCWSTR portName, LPCWSTR knob, DWORD value) {
  std::u16string path = portName ? PortKeyPath(portName) : std::u16string();
  if (path.empty()) return Fail(ERROR_UNKNOWN_PORT);
  bool known = false;
  // Knobs share the key with "Name", "Kind", "Path" and the port numbers, so only these six names
  // are let through; any other would let a caller overwrite the port's own settings. A null knob
  // matches none.
  for (const char16_t* k : {TARN_PORT_KNOB_WRITE_LIMIT, TARN_PORT_KNOB_ZERO_WRITES, TARN_PORT_KNOB_START_DOC_ERROR,
                            TARN_PORT_KNOB_READ_ERROR, TARN_PORT_KNOB_DROP_AFTER, TARN_PORT_KNOB_DEVICE_ID_WAIT})
    known = known || (knob && NameEquals(knob, k));
  if (!known) return Fail(ERROR_INVALID_PARAMETER);
  // A file port has no connection to drop: the knob would do nothing there.
  if (value != 0 && NameEquals(knob, TARN_PORT_KNOB_DROP_AFTER)) {
    const std::optional<PortConfig> config = ReadPortConfig(portName);
    if (config && config->kind == PortKind::kFile) return Fail(ERROR_NOT_SUPPORTED);
  }
  RegKey k;
  LSTATUS rc = k.Open(HKEY_LOCAL_MACHINE, path);
  if (rc == ERROR_SUCCESS) rc = k.SetDword(knob, value);
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

BOOL WINAPI EnumPortsW(LPWSTR pName, DWORD Level, LPBYTE pPort, DWORD cbBuf, LPDWORD pcbNeeded,
                       LPDWORD pcReturned) {
  if (!pcbNeeded || !pcReturned) return Fail(ERROR_INVALID_PARAMETER);
  *pcReturned = 0;
  if (pName && *pName) return Fail(ERROR_INVALID_NAME);  // the local server only
  if (Level != 1 && Level != 2) return Fail(ERROR_INVALID_LEVEL);
  // The list is taken once and both passes below use it, so the sizes counted and the strings
  // written agree even if a port is added meanwhile.
  std::vector<PortEntry> ports = AllPorts();
  const size_t recordSize = Level == 1 ? sizeof(PORT_INFO_1W) : sizeof(PORT_INFO_2W);
  // The fixed records come first in the answer, as an array, so the strings' offsets start behind
  // all of them. The first pass only reserves room and notes offsets; nothing is written until the
  // buffer has proved large enough.
  Packer pk(recordSize * ports.size());
  struct Offsets {
    size_t name, monitor, description;
  };
  std::vector<Offsets> offsets;
  auto monitorOf = [](PortKind k) {
    return std::u16string(k == PortKind::kTcp ? kTcpMonitorModule : kPortMonitorName);
  };
  auto descriptionOf = [](PortKind k) {
    return std::u16string(k == PortKind::kTcp     ? kTcpDescription
                          : k == PortKind::kLocal ? kLocalDescription
                                                  : kFileDescription);
  };
  for (const auto& p : ports) {
    Offsets o{pk.AddString(p.name), 0, 0};
    if (Level == 2) {
      // Both passes must get the same text from monitorOf and descriptionOf, since the second
      // writes into the room the first measured.
      o.monitor = pk.AddString(monitorOf(p.kind));
      o.description = pk.AddString(descriptionOf(p.kind));
    }
    offsets.push_back(o);
  }
  if (!CheckAnswerBuffer(pPort, cbBuf, pk.size(), pcbNeeded)) return FALSE;
  // Clears the fields not set below. With no ports there may be no buffer at all, hence the test
  // of the size.
  if (pk.size()) std::memset(pPort, 0, pk.size());
  for (size_t i = 0; i < ports.size(); ++i) {
    if (Level == 1) {
      reinterpret_cast<PORT_INFO_1W*>(pPort)[i].pName = PutString(pPort, offsets[i].name, ports[i].name);
      continue;
    }
    auto& p2 = reinterpret_cast<PORT_INFO_2W*>(pPort)[i];
    p2.pPortName = PutString(pPort, offsets[i].name, ports[i].name);
    p2.pMonitorName = PutString(pPort, offsets[i].monitor, monitorOf(ports[i].kind));
    p2.pDescription = PutString(pPort, offsets[i].description, descriptionOf(ports[i].kind));
    // Every kind can be written to; only local ports are also reported as readable.
    p2.fPortType = PORT_TYPE_WRITE | (ports[i].kind == PortKind::kLocal ? PORT_TYPE_READ : 0);
  }
  *pcReturned = static_cast<DWORD>(ports.size());
  return TRUE;
}

BOOL WINAPI SetPortW(LPWSTR pName, LPWSTR pPortName, DWORD dwLevel, LPBYTE pPortInfo) {
  if (pName && *pName) return Fail(ERROR_INVALID_NAME);
  if (dwLevel != 3) return Fail(ERROR_INVALID_LEVEL);
  if (!pPortInfo) return Fail(ERROR_INVALID_PARAMETER);
  const auto* info = reinterpret_cast<const PORT_INFO_3W*>(pPortInfo);
  // A status needs a severity the spooler knows; 0 clears the status.
  bool hasStatus = info->dwStatus != 0 || (info->pszStatus && *info->pszStatus);
  // The severity is checked only when there is a status or a text, so a clearing call may leave it
  // at any value.
  if (hasStatus && (info->dwSeverity < PORT_STATUS_TYPE_ERROR || info->dwSeverity > PORT_STATUS_TYPE_INFO))
    return Fail(ERROR_INVALID_PARAMETER);
  std::u16string path = pPortName ? PortKeyPath(pPortName) : std::u16string();
  if (path.empty()) return Fail(ERROR_UNKNOWN_PORT);
  // Taken after all checks and held until the list is written back, so calls from several threads
  // each keep their entry.
  std::lock_guard<std::mutex> lock(RecordLock());
  RegKey k;
  LSTATUS rc = k.Open(HKEY_LOCAL_MACHINE, path);
  if (rc == ERROR_SUCCESS) {
    // Entries are never empty, even when clearing: status 0, severity 0 and a null text give "0 0
    // ". An empty entry would end the list for GetMulti and hide those after it.
    std::vector<std::u16string> calls = k.GetMulti(kStatusCallsValue);
    // "status severity text": the text is last, so it may hold spaces.
    calls.push_back(tarn_FromUtf8(std::to_string(info->dwStatus) + " " + std::to_string(info->dwSeverity) + " ") +
                    ToU16(info->pszStatus));
    rc = k.SetMulti(kStatusCallsValue, calls);
  }
  return rc == ERROR_SUCCESS ? TRUE : Fail(rc);
}

// Has two levels of result: FALSE with a last error for a bad handle or arguments, and TRUE with
// the outcome in *pdwStatus once the request itself is judged. Callers must look at both.
BOOL WINAPI XcvDataW(HANDLE hXcv, LPCWSTR pszDataName, PBYTE pInputData, DWORD cbInputData, PBYTE pOutputData,
                     DWORD cbOutputData, PDWORD pcbOutputNeeded, PDWORD pdwStatus) {
  (void)pInputData;
  (void)cbInputData;
  PrinterHandleInfo info;
  if (LookupHandle(hXcv, &info) != ERROR_SUCCESS || !IsXcvName(info.printerName))
    return Fail(ERROR_INVALID_HANDLE);
  if (!pszDataName || !pcbOutputNeeded || !pdwStatus || (!pOutputData && cbOutputData))
    return Fail(ERROR_INVALID_PARAMETER);
  *pcbOutputNeeded = 0;
  std::optional<PortConfig> port = ReadPortConfig(info.printerName.substr(std::u16string(kXcvPortPrefix).size()));
  // A port deleted since the handle was opened, a port of another kind and an unknown data name
  // all get the same answer, with *pcbOutputNeeded left at 0.
  if (!port || port->kind != PortKind::kTcp || !NameEquals(pszDataName, kXcvIpAddress)) {
    *pdwStatus = ERROR_NOT_SUPPORTED;
    return TRUE;
  }
  const DWORD bytes = static_cast<DWORD>((port->host.size() + 1) * sizeof(WCHAR));
  *pcbOutputNeeded = bytes;
  if (cbOutputData < bytes) {
    *pdwStatus = ERROR_INSUFFICIENT_BUFFER;
    return TRUE;
  }
  PutString(pOutputData, 0, port->host);
  *pdwStatus = ERROR_SUCCESS;
  return TRUE;
}

}  // extern "C"

namespace tarn::spool {

// Whether an open handle stands for a port's monitor (",XcvPort <port>")
// rather than a printer.
bool IsXcvHandleName(const std::u16string& name) { return IsXcvName(name); }

// The port an ",XcvPort <port>" name opens, when that port exists.
bool XcvPortExists(const std::u16string& name) {
  // The prefix alone leaves an empty port name, which PortKeyPath refuses, so it counts as no
  // port.
  return IsXcvName(name) && ReadPortConfig(name.substr(std::u16string(kXcvPortPrefix).size())).has_value();
}

}  // namespace tarn::spool

namespace tarnplat {

std::vector<PortStatusCall> ReadPortStatusCalls(const char16_t* portName) {
  std::vector<PortStatusCall> out;
  RegKey k;
  if (!portName || k.Open(HKEY_LOCAL_MACHINE, tarn::spool::PortKeyPath(portName)) != ERROR_SUCCESS) return out;
  for (const auto& line : k.GetMulti(kStatusCallsValue)) {
    PortStatusCall call;
    // Only the first two spaces split the line. In "5 1 Out of paper" a is 1 and b is 3, so the
    // status is "5", the severity "1" and the text everything from position 4. If there is no
    // first space, b takes npos too and the line is skipped.
    size_t a = line.find(u' '), b = a == std::u16string::npos ? a : line.find(u' ', a + 1);
    if (b == std::u16string::npos) continue;
    std::string status = tarn_ToUtf8(line.substr(0, a)), severity = tarn_ToUtf8(line.substr(a + 1, b - a - 1));
    std::from_chars(status.data(), status.data() + status.size(), call.status);
    std::from_chars(severity.data(), severity.data() + severity.size(), call.severity);
    call.text = line.substr(b + 1);
    out.push_back(call);
  }
  return out;
}

std::vector<DWORD> ReadPortResetControls(const char16_t* portName) {
  std::vector<DWORD> out;
  RegKey k;
  if (!portName || k.Open(HKEY_LOCAL_MACHINE, tarn::spool::PortKeyPath(portName)) != ERROR_SUCCESS) return out;
  std::vector<BYTE> list = k.GetRaw(kResetControlsValue).value_or(std::vector<BYTE>());
  // Takes whole groups of four bytes, one per recorded control in the order of the calls; a
  // shorter rest at the end is ignored.
  for (size_t i = 0; i + 4 <= list.size(); i += 4)
    out.push_back(tarnplat::GetLe32(list.data() + i));
  return out;
}

}  // namespace tarnplat
