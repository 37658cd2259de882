// The SNMP client of standard TCP/IP ports: the printer address from the
// port monitor, the SNMP library bound from the spooler's driver folder, and
// GET and walk over the library's request object with the per-port choice of
// SNMPv1 or SNMPv3.
#include <tarnplat/winreg.h>
#include <tarnplat/winspool.h>
#include <tarnsnmp/pmc_result.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "lm_clients.h"
#include "tarnplat/test_switch.h"

namespace tarnlm {
namespace {

// ",XcvPort <port>" opens the port's own monitor; its answer fits this buffer.
constexpr char16_t kXcvPortPrefix[] = u",XcvPort ";
constexpr size_t kXcvPortPrefixLength = sizeof kXcvPortPrefix / sizeof(char16_t) - 1;
constexpr const char16_t* kXcvIpAddress = u"IPAddress";
constexpr DWORD kXcvAnswerBytes = 260;

USHORT PortSetting(const char* name, USHORT fallback) {
  const char* text = tarn_TestSwitch(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (*end != '\0' || v == 0 || v > 0xFFFF) return fallback;
  return static_cast<USHORT>(v);
}

// Copies at most kSnmpTextSize - 1 characters and the terminator.
void CopyText(char* out, const char* text) {
  size_t n = 0;
  while (text && text[n] && n < kSnmpTextSize - 1) {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

template <size_t N>
void CopyInto(char (&out)[N], const char* text) {
  std::strncpy(out, text, N - 1);
  out[N - 1] = '\0';
}

// The SNMPv3 parameters from the machine's settings; false when one is set
// but unreadable, so that no request goes out with parameters nobody chose.
bool ReadV3Settings(SnmpV3Params* v3) {
  struct Text {
    const char16_t* name;
    const char* builtin;
    char* out;
  } texts[] = {
      {kSnmpV3UserValue, kDefaultSnmpV3User, v3->user},
      {kSnmpV3AuthPassPhraseValue, kDefaultSnmpV3AuthPassPhrase, v3->authPassPhrase},
      {kSnmpV3PrivPassPhraseValue, kDefaultSnmpV3PrivPassPhrase, v3->privPassPhrase},
      {kSnmpV3ContextNameValue, kDefaultSnmpV3ContextName, v3->contextName},
  };
  for (const Text& t : texts) {
    char value[PMC_COMMUNITY_MAX + 1];
    if (pmc_read_community_setting(t.name, t.builtin, value) != 0) return false;
    std::memcpy(t.out, value, sizeof value);
    explicit_bzero(value, sizeof value);
  }
  struct Number {
    const char16_t* name;
    DWORD builtin;
    DWORD* out;
  } numbers[] = {
      {kSnmpV3SecurityLevelValue, kDefaultSnmpV3SecurityLevel, &v3->securityLevel},
      {kSnmpV3AuthProtocolValue, kDefaultSnmpV3AuthProtocol, &v3->authProtocol},
      {kSnmpV3PrivProtocolValue, kDefaultSnmpV3PrivProtocol, &v3->privProtocol},
  };
  for (const Number& n : numbers) {
    if (pmc_read_number_setting(n.name, n.builtin, n.out) != 0) return false;
  }
  return true;
}

// Before Windows Vista the port monitor keeps the port's address in the
// registry: "IPAddress", or "HostName" when that is empty. Null when the port
// or both values are missing.
LPSTR TcpIpPortAddressFromRegistry(LPCWSTR portName) {
  std::u16string key(kTcpIpPortsKey);
  key += portName;
  HKEY k = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &k) != ERROR_SUCCESS) return nullptr;
  LPSTR out = nullptr;
  for (const char16_t* name : {kTcpIpPortAddressValue, kTcpIpPortHostNameValue}) {
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(k, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) size = kTcpIpPortValueBytes;
    if (size > kTcpIpPortValueMaxBytes) size = kTcpIpPortValueMaxBytes;
    // One character more than asked for, so the text always ends.
    auto* value = static_cast<LPWSTR>(mon_Alloc(size + sizeof(WCHAR)));
    if (!value) break;
    const LSTATUS r = RegQueryValueExW(k, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size);
    const bool text = r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ);
    if (text && value[0]) {
      mon_Free(out);
      out = mon_WideToAnsi(value);
      mon_Free(value);
      break;
    }
    // An empty address still answers (empty) when no host name follows.
    if (text && !out) out = mon_WideToAnsi(value);
    mon_Free(value);
  }
  RegCloseKey(k);
  return out;
}

// The library from the system folder's x64 driver folder.
HMODULE LoadSnmpLibrary() {
  char path[kSystemDirectoryChars + 64] = {};
  const UINT n = GetSystemDirectoryA(path, kSystemDirectoryChars);
  if (n == 0 || n >= kSystemDirectoryChars) return nullptr;
  std::strcat(path, kSnmpDriverFolder);
  std::strcat(path, kSnmpLibraryFile);
  HMODULE library = LoadLibraryA(path);
  // The platform copy inside the library keeps its loader tables for the
  // life of the process, so each unload would leave them behind; one
  // reference is therefore kept from the first load on, and sessions load
  // and free theirs on top of it.
  static std::once_flag pinned;
  if (library) std::call_once(pinned, [&path] { LoadLibraryA(path); });
  return library;
}

void FreeSession(SnmpSession* s) {
  if (!s) return;
  mon_SnmpClearWalkResults(s);
  if (s->library) FreeLibrary(s->library);
  // The community and the pass phrases go with the session.
  explicit_bzero(s->community, sizeof s->community);
  explicit_bzero(&s->v3, sizeof s->v3);
  s->~SnmpSession();
  mon_Free(s);
}

}  // namespace

std::atomic<int>& mon_SnmpVersionToggle() {
  static std::atomic<int> toggle{kSnmpVersionNone};
  return toggle;
}

namespace {

// Picks the version of an attempt from the process's toggle and tells the
// request object: a first attempt keeps SNMPv3 when the toggle holds it, else
// SNMPv1; a retry takes the other version than the toggle's. The toggle
// itself changes only when a version answers (RememberVersion): a printer
// that answered neither must not leave a version nobody answered for every
// other printer's next request.
bool ChooseVersion(SnmpSession* s, IPmcGetData* request, bool retry, int* version) {
  int v = mon_SnmpVersionToggle().load();
  if (!retry)
    v = v == kSnmpVersion3 ? kSnmpVersion3 : kSnmpVersion1;
  else
    v = v == kSnmpVersion3 ? kSnmpVersion1 : kSnmpVersion3;
  if (v == kSnmpVersion1 && request->set_community(s->community) < 0) return false;
  *version = v;
  return true;
}

void RememberVersion(int version) { mon_SnmpVersionToggle().store(version); }

// The time and tries of one request.
struct Tries {
  int timeoutMs = kSnmpTimeoutMs;
  int retries = kSnmpRetries;
};

// The tries of an attempt that must end within `left` ms (0: no budget);
// false when not even a short try fits.
bool TriesWithin(DWORD budgetMs, DWORD spentMs, Tries* tries) {
  *tries = Tries{};
  if (budgetMs == 0) return true;
  const DWORD left = spentMs >= budgetMs ? 0 : budgetMs - spentMs;
  const DWORD whole = left / kSnmpTimeoutMs;
  if (whole >= 1) {
    tries->retries = static_cast<int>(whole - 1 < static_cast<DWORD>(kSnmpRetries) ? whole - 1 : kSnmpRetries);
    return true;
  }
  if (left < kSnmpShortestTryMs) return false;
  tries->timeoutMs = static_cast<int>(left);
  tries->retries = 0;
  return true;
}

bool InBackoff(const std::atomic<bool>& flag, const std::atomic<DWORD>& since) {
  return flag.load() && GetTickCount() - since.load() < kSnmpSilentBackoffMs;
}

// The tries of a request to a printer in its back-off: one short try, so a
// printer that is back is seen at once and one still silent costs little.
Tries BackoffTries() {
  Tries t;
  t.timeoutMs = static_cast<int>(kSnmpShortestTryMs);
  t.retries = 0;
  return t;
}

void MarkSilent(std::atomic<bool>& flag, std::atomic<DWORD>& since) {
  since = GetTickCount();
  flag = true;
}

// A request object made ready for one OID, or null.
IPmcGetData* OpenRequest(SnmpSession* s, LPCSTR oid, bool retry, int* version, const Tries& tries = Tries{}) {
  LONG err = 0;
  IPmcGetData* request = s->createGetData(&err);
  if (!request) return nullptr;
  if (!ChooseVersion(s, request, retry, version)) {
    request->destroy();
    return nullptr;
  }
  const auto protocol = s->addressFamily == WS_AF_INET6 ? IPmcNetworkAddress::PROTOCOL_UDP6
                                                        : IPmcNetworkAddress::PROTOCOL_UDP;
  const SnmpV3Params& v3 = s->v3;
  if (request->init(s->host, protocol, mon_SnmpPort(), *version, v3.user, static_cast<int>(v3.securityLevel),
                    static_cast<int>(v3.authProtocol), static_cast<int>(v3.privProtocol), v3.authPassPhrase,
                    v3.privPassPhrase, v3.contextName, tries.timeoutMs, tries.retries, kSnmpMaxSize) != 0 ||
      request->add_oid_string(oid, false) != 0) {
    request->destroy();
    return nullptr;
  }
  return request;
}

// One attempt; the library's code, or 1 when no request could be made.
LONG SnmpGetOnce(SnmpSession* s, char* text, LONG* value, LPCSTR oid, bool retry, const Tries& tries) {
  int version = kSnmpVersionNone;
  IPmcGetData* request = OpenRequest(s, oid, retry, &version, tries);
  if (!request) return 1;
  LONG rc;
  if (text) {
    char answer[kSnmpTextSize] = {};
    std::memset(text, 0, kSnmpTextSize);
    rc = request->get_data(answer);
    answer[kSnmpTextSize - 1] = '\0';
    if (rc == 0) CopyText(text, answer);
  } else {
    rc = request->get_data(value);
  }
  request->destroy();
  if (rc == 0) RememberVersion(version);
  return rc;
}

BOOL SnmpGet(SnmpSession* s, char* text, LONG* value, LPCSTR oid, DWORD budgetMs) {
  if (!s || !s->createGetData || !oid || (text == nullptr) == (value == nullptr)) return FALSE;
  const bool backoff = InBackoff(s->silent, s->silentSince);
  const DWORD start = GetTickCount();
  bool timedOut = true, asked = false, refused = false, misanswered = false;
  for (bool retry : {false, true}) {
    Tries tries;
    if (!TriesWithin(budgetMs, GetTickCount() - start, &tries)) break;
    asked = true;
    if (backoff) {
      const Tries brief = BackoffTries();
      tries.retries = brief.retries;
      if (tries.timeoutMs > brief.timeoutMs) tries.timeoutMs = brief.timeoutMs;
    }
    const LONG rc = SnmpGetOnce(s, text, value, oid, retry, tries);
    if (rc == 0) {
      s->silent = false;
      s->refused = false;
      s->misanswered = false;
      return TRUE;
    }
    timedOut = timedOut && rc == PMC_E_TIMEOUT;
    refused = refused || rc == PMC_E_SECURITY;
    misanswered = misanswered || rc == PMC_E_REPLY_NAME || rc == PMC_E_REQID;
  }
  s->refused = refused;
  s->misanswered = misanswered && !refused;
  // Nobody answered either version: the printer has no agent, or none that
  // takes our community or user. It gets short tries for the back-off.
  if (timedOut && asked && !backoff) MarkSilent(s->silent, s->silentSince);
  return FALSE;
}

// One WalkResult from one reply PDU; null when the PDU holds no row.
WalkResult* ResultFromPdu(IPmsPdu* pdu) {
  IPmsVarBindList* list = pdu ? pdu->get_varbind_list() : nullptr;
  IPmsVarBind* first = list && list->count() > 0 ? list->at(0) : nullptr;
  IPmsOid* name = first ? first->get_oid() : nullptr;
  if (!name) return nullptr;
  auto* r = static_cast<WalkResult*>(mon_Alloc(sizeof(WalkResult)));
  if (!r) return nullptr;
  LONG length = 0, err = 0;
  const BYTE* bytes = name->get_bytes(&length, &err);
  if (bytes && err == 0 && length > 0) {
    const size_t n = static_cast<size_t>(length) < kSnmpTextSize - 1 ? static_cast<size_t>(length) : kSnmpTextSize - 1;
    std::memcpy(r->oid, bytes, n);
    r->oid[n] = '\0';
  }
  // The OID text is copied first: popping frees the var-bind it lives in.
  IPmsOid* poppedOid = nullptr;
  IPmsValue* popped = nullptr;
  pdu->pop_varbind(&poppedOid, &popped);
  if (poppedOid) poppedOid->destroy();
  if (popped) {
    r->asLong = popped->to_long(&err);
    r->asUnsignedLong = popped->to_unsigned_long(&err);
    if (IPmcString* t = popped->to_string(&err)) {
      CopyText(r->text, t->c_str());
      t->destroy();
    }
    popped->destroy();
  }
  return r;
}

void AppendResult(SnmpSession* s, WalkResult* r) {
  if (s->walkTail)
    s->walkTail->next = r;
  else
    s->walkHead = r;
  s->walkTail = r;
}

// The walk's list as the library fills it: each row it offers is kept only
// while the walk's bounds hold; the first row refused ends the walk (the
// library stops at a list that takes no more).
class BoundedPduList final : public IPmcPtrList<IPmsPdu> {
 public:
  BoundedPduList(IPmcPtrList<IPmsPdu>* rows, const SnmpWalkLimits* limits)
      : rows_(rows), limits_(limits), start_(GetTickCount()) {}
  bool cut() const { return cut_; }
  LONG add_tail(IPmsPdu* row) override {
    if (!cut_ && limits_) {
      cut_ = rows_->count() >= limits_->rowLimit || GetTickCount() - start_ >= limits_->deadlineMs ||
             (limits_->stop && limits_->stop(limits_->stopArg));
    }
    return cut_ ? PMC_E_FAIL : rows_->add_tail(row);
  }
  LONG add_head(IPmsPdu* row) override { return rows_->add_head(row); }
  LONG remove_head() override { return rows_->remove_head(); }
  LONG remove_tail() override { return rows_->remove_tail(); }
  LONG remove_all() override { return rows_->remove_all(); }
  ULONG count() override { return rows_->count(); }
  IPmcPtrListIterator* create_iterator(LONG* err) override { return rows_->create_iterator(err); }
  void rewind(IPmcPtrListIterator* it) override { rows_->rewind(it); }
  void release_iterator(IPmcPtrListIterator* it) override { rows_->release_iterator(it); }
  IPmsPdu* get_at(IPmcPtrListIterator* it) override { return rows_->get_at(it); }
  IPmcPtrListIterator* next(IPmcPtrListIterator* it) override { return rows_->next(it); }
  void remove_at(IPmcPtrListIterator* it) override { rows_->remove_at(it); }
  IPmcPtrListPolicy<IPmsPdu>* get_container() override { return rows_->get_container(); }
  void destroy() override { rows_->destroy(); }

 private:
  IPmcPtrList<IPmsPdu>* rows_;
  const SnmpWalkLimits* limits_;
  DWORD start_;
  bool cut_ = false;
};

BOOL SnmpWalk(SnmpSession* s, LPCSTR root, const SnmpWalkLimits* limits, bool* cut, bool retry) {
  if (!s || !s->createGetData || !s->createPduList || !root) return FALSE;
  const bool backoff = InBackoff(s->silent, s->silentSince) || InBackoff(s->walkSilent, s->walkSilentSince);
  int version = kSnmpVersionNone;
  IPmcGetData* request = OpenRequest(s, root, retry, &version, backoff ? BackoffTries() : Tries{});
  if (!request) return FALSE;
  LONG err = 0;
  IPmcPtrList<IPmsPdu>* rows = s->createPduList(&err);
  if (!rows) {
    request->destroy();
    return FALSE;
  }
  BoundedPduList pdus(rows, limits);
  const LONG rc = request->get_data(&pdus, root);
  // A walk cut at its bounds answered: its rows stand, and asking again in
  // the other version would only spend the bounds twice. So did a walk that
  // brought rows and then stopped: the printer took this version.
  if (rc != 0 && !pdus.cut()) {
    const bool midway = pdus.count() > 0;
    pdus.destroy();
    request->destroy();
    if (midway) {
      RememberVersion(version);
      if ((rc == PMC_E_TIMEOUT || rc == PMC_E_WALK_DEADLINE) && !backoff) MarkSilent(s->walkSilent, s->walkSilentSince);
      return FALSE;
    }
    if (retry) {
      if (rc == PMC_E_TIMEOUT && !backoff) MarkSilent(s->silent, s->silentSince);
      return FALSE;
    }
    return SnmpWalk(s, root, limits, cut, true);
  }
  RememberVersion(version);
  s->silent = false;
  s->walkSilent = false;
  if (cut) *cut = pdus.cut();
  if (IPmcPtrListIterator* it = pdus.create_iterator(&err)) {
    for (IPmcPtrListIterator* at = it; at; at = pdus.next(at)) {
      IPmsPdu* pdu = pdus.get_at(at);
      if (!pdu) break;
      if (WalkResult* r = ResultFromPdu(pdu)) AppendResult(s, r);
    }
    pdus.release_iterator(it);
  }
  request->destroy();
  pdus.destroy();
  return TRUE;
}

}  // namespace

USHORT mon_RawTcpPort() { return PortSetting(kRawTcpPortSetting, kDefaultRawTcpPort); }
USHORT mon_SnmpPort() { return PortSetting(kSnmpPortSetting, kDefaultSnmpPort); }

LPSTR mon_GetTcpIpPortAddress(LPCWSTR portName) {
  if (!portName) return nullptr;
  if (!mon_IsOsVistaOrLater()) return TcpIpPortAddressFromRegistry(portName);
  size_t n = 0;
  while (portName[n]) ++n;
  const size_t prefix = kXcvPortPrefixLength;
  auto* name = static_cast<LPWSTR>(mon_Alloc((prefix + n + 1) * sizeof(WCHAR)));
  if (!name) return nullptr;
  std::memcpy(name, kXcvPortPrefix, prefix * sizeof(WCHAR));
  std::memcpy(name + prefix, portName, (n + 1) * sizeof(WCHAR));
  HANDLE xcv = nullptr;
  const BOOL opened = OpenPrinterW(name, &xcv, nullptr);
  mon_Free(name);
  if (!opened) return nullptr;
  // One character more than the answer may use, so it always ends.
  WCHAR answer[kXcvAnswerBytes / sizeof(WCHAR) + 1] = {};
  DWORD needed = 0, status = 0;
  LPSTR out = nullptr;
  if (XcvDataW(xcv, kXcvIpAddress, nullptr, 0, reinterpret_cast<PBYTE>(answer), kXcvAnswerBytes, &needed,
               &status) &&
      status == ERROR_SUCCESS)
    out = mon_WideToAnsi(answer);
  ClosePrinter(xcv);
  return out;
}

SnmpSession* mon_CreateSnmpSession(LPCSTR host, LPCSTR community) {
  void* block = mon_Alloc(sizeof(SnmpSession));
  if (!block) return nullptr;
  auto* s = new (block) SnmpSession();
  bool ok = ReadV3Settings(&s->v3);
  s->library = LoadSnmpLibrary();
  if (s->library) {
    s->createPduList = reinterpret_cast<PFN_PmsCreatePduList>(GetProcAddress(s->library, kPduListFactoryName));
    s->createGetData = reinterpret_cast<PFN_PmcCreateGetData>(GetProcAddress(s->library, kGetDataFactoryName));
  }
  ok = ok && host && *host && s->createPduList && s->createGetData && std::strlen(host) < kSnmpHostSize;
  if (ok) {
    CopyInto(s->host, host);
    s->addressFamily = mon_GetHostAddressFamily(s->host, sizeof s->host);
    if (community) {
      ok = std::strlen(community) < kSnmpCommunitySize;
      if (ok) CopyInto(s->community, community);
    } else {
      char setting[PMC_COMMUNITY_MAX + 1];
      ok = pmc_read_community_setting(setting) == 0;
      if (ok) CopyInto(s->community, setting);
      explicit_bzero(setting, sizeof setting);
    }
  }
  if (!ok) {
    FreeSession(s);
    return nullptr;
  }
  return s;
}

SnmpSession* mon_SnmpAddRef(SnmpSession* session) {
  if (session) ++session->refs;
  return session;
}

void mon_SnmpClose(SnmpSession* session) {
  if (session && --session->refs == 0) FreeSession(session);
}

BOOL mon_SnmpGet(SnmpSession* session, char* text, LONG* value, LPCSTR oid, DWORD budgetMs) {
  return SnmpGet(session, text, value, oid, budgetMs);
}

BOOL mon_SnmpWalk(SnmpSession* session, LPCSTR root, const SnmpWalkLimits* limits, bool* cut) {
  if (cut) *cut = false;
  return SnmpWalk(session, root, limits, cut, false);
}

BOOL mon_SnmpNextWalkResult(SnmpSession* session, char* text, LONG* value, ULONG* unsignedValue, char* oid) {
  const int wanted = (text != nullptr) + (value != nullptr) + (unsignedValue != nullptr);
  if (!session || wanted != 1 || !session->walkHead) return FALSE;
  WalkResult* r = session->walkHead;
  session->walkHead = r->next;
  if (!session->walkHead) session->walkTail = nullptr;
  if (text) CopyText(text, r->text);
  if (value) *value = r->asLong;
  if (unsignedValue) *unsignedValue = r->asUnsignedLong;
  if (oid) CopyText(oid, r->oid);
  mon_Free(r);
  return TRUE;
}

void mon_SnmpClearWalkResults(SnmpSession* session) {
  if (!session) return;
  while (WalkResult* r = session->walkHead) {
    session->walkHead = r->next;
    mon_Free(r);
  }
  session->walkTail = nullptr;
}

}  // namespace tarnlm
