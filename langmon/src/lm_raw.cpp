// The raw TCP client: PJL exchanged with a network printer over its raw
// port for the "GetPJL:" and ToolBox commands, the host lookup of the SNMP
// client, and ConnectTime.
#include <tarnplat/winreg.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "lm_clients.h"

namespace tarnlm {

// Winsock bound by name, the module held as long as the binding lives.
struct WinsockApi {
  // A library reference of this binding's own, given back by CloseWinsock; the pointers below are
  // valid only while it is held.
  HMODULE module = nullptr;
  ws::LPFN_WSASTARTUP startup = nullptr;
  ws::LPFN_WSACLEANUP cleanup = nullptr;
  ws::LPFN_WSAGETLASTERROR lastError = nullptr;
  ws::LPFN_SOCKET socket = nullptr;
  ws::LPFN_CONNECT connect = nullptr;
  ws::LPFN_SEND send = nullptr;
  ws::LPFN_RECV recv = nullptr;
  ws::LPFN_IOCTLSOCKET ioctlsocket = nullptr;
  ws::LPFN_SETSOCKOPT setsockopt = nullptr;
  ws::LPFN_GETSOCKOPT getsockopt = nullptr;
  ws::LPFN_SELECT select = nullptr;
  ws::LPFN_CLOSESOCKET closesocket = nullptr;
  ws::LPFN_GETADDRINFO getaddrinfo = nullptr;
  ws::LPFN_GETNAMEINFO getnameinfo = nullptr;
  ws::LPFN_FREEADDRINFO freeaddrinfo = nullptr;
  // Set once WSAStartup has succeeded, since each WSACleanup must answer one successful start.
  bool started = false;
};

namespace {

// Major version in the low byte, minor in the high byte: 2.2.
constexpr WORD kWinsockVersion22 = 0x0202;
constexpr char kWinsockModule[] = "ws2_32.dll";
constexpr DWORD kMsPerSecond = 1000;

// T must be the function's exact type, as the cast hides any mismatch. A missing export stores
// null and returns false.
template <class T>
bool Bind(HMODULE m, const char* name, T* out) {
  *out = reinterpret_cast<T>(GetProcAddress(m, name));
  return *out != nullptr;
}

// Loads and starts Winsock; null when either fails.
WinsockApi* OpenWinsock() {
  void* block = mon_Alloc(sizeof(WinsockApi));
  if (!block) return nullptr;
  auto* api = new (block) WinsockApi();
  api->module = LoadLibraryA(kWinsockModule);
  HMODULE m = api->module;
  // All or nothing: the chain stops at the first missing export, so holders of a WinsockApi need
  // not check single pointers.
  const bool bound = m && Bind(m, "WSAStartup", &api->startup) && Bind(m, "WSACleanup", &api->cleanup) &&
                     Bind(m, "WSAGetLastError", &api->lastError) && Bind(m, "socket", &api->socket) &&
                     Bind(m, "connect", &api->connect) && Bind(m, "send", &api->send) &&
                     Bind(m, "recv", &api->recv) && Bind(m, "ioctlsocket", &api->ioctlsocket) &&
                     Bind(m, "setsockopt", &api->setsockopt) && Bind(m, "getsockopt", &api->getsockopt) &&
                     Bind(m, "select", &api->select) && Bind(m, "closesocket", &api->closesocket) &&
                     Bind(m, "getaddrinfo", &api->getaddrinfo) && Bind(m, "getnameinfo", &api->getnameinfo) &&
                     Bind(m, "freeaddrinfo", &api->freeaddrinfo);
  ws::WSADATA data{};
  if (bound && api->startup(kWinsockVersion22, &data) == 0) {
    api->started = true;
    return api;
  }
  // Startup failed or was not reached here, so there is no WSACleanup to make.
  if (m) FreeLibrary(m);
  api->~WinsockApi();
  mon_Free(api);
  return nullptr;
}

void CloseWinsock(WinsockApi* api) {
  if (!api) return;
  // Must precede FreeLibrary, because the cleanup function lives in that module.
  if (api->started) api->cleanup();
  if (api->module) FreeLibrary(api->module);
  api->~WinsockApi();
  mon_Free(api);
}

// Leaves the address family open, so both IPv4 and IPv6 results come back. Naming the socket type
// and protocol keeps a host from being listed once for each socket type.
ws::addrinfo StreamHints() {
  ws::addrinfo hints{};
  hints.ai_family = WS_AF_UNSPEC;
  hints.ai_socktype = WS_SOCK_STREAM;
  hints.ai_protocol = WS_IPPROTO_TCP;
  return hints;
}

}  // namespace

// Rewrites host in place as the numeric text of its first address and returns that address's
// family. When the lookup fails, host stays as it was and the answer is WS_AF_INET. hostSize
// should leave room for a numeric IPv6 address, since longer text is cut to fit.
int mon_GetHostAddressFamily(char* host, size_t hostSize) {
  if (!host || hostSize == 0) return WS_AF_INET;
  WinsockApi* api = OpenWinsock();
  if (!api) return WS_AF_INET;
  int family = WS_AF_INET;
  const ws::addrinfo hints = StreamHints();
  ws::addrinfo* found = nullptr;
  if (api->getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
    family = found->ai_family;
    char numeric[WS_NI_MAXHOST] = {};
    if (api->getnameinfo(found->ai_addr, static_cast<int>(found->ai_addrlen), numeric, sizeof numeric, nullptr, 0,
                         WS_NI_NUMERICHOST) == 0) {
      std::snprintf(host, hostSize, "%s", numeric);
    }
    api->freeaddrinfo(found);
  }
  CloseWinsock(api);
  return family;
}

// Missing, mistyped and zero values give the default, and larger ones are cut to the maximum. Zero
// must not get through: receiveNonBlocking divides by this value.
DWORD mon_ReadConnectTime() {
  DWORD value = 0, size = sizeof value, type = REG_NONE;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kConnectTimeKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
    if (RegQueryValueExW(key, kConnectTimeValue, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
      value = 0;
    RegCloseKey(key);
  }
  if (value == 0) return kConnectTimeDefault;
  return value > kConnectTimeMax ? kConnectTimeMax : value;
}

// --- RawTcpClient --------------------------------------------------------------------------

RawTcpClient::RawTcpClient(bool blocking, bool keepReceiving)
    : api_(OpenWinsock()), blocking_(blocking), keepAlive_(mon_ReadConnectTime()), keepReceiving_(keepReceiving) {}

// The address list and the socket are released through api_, so the Winsock binding has to go
// last.
RawTcpClient::~RawTcpClient() {
  freeAddresses();
  closeSocket();
  CloseWinsock(api_);
}

// The list was allocated by getaddrinfo and must go back through the same binding, not to
// mon_Free.
void RawTcpClient::freeAddresses() {
  if (addresses_ && api_) api_->freeaddrinfo(addresses_);
  addresses_ = nullptr;
}

// A socket goes back to blocking mode before it is closed.
void RawTcpClient::closeSocket() {
  // Does nothing without an open socket, so connect, the failure paths and the destructor can call
  // it freely.
  if (socket_ == INVALID_SOCKET || !api_) return;
  ULONG blockingMode = 0;
  api_->ioctlsocket(socket_, static_cast<LONG>(WS_FIONBIO), &blockingMode);
  api_->closesocket(socket_);
  socket_ = INVALID_SOCKET;
}

// Tries one address. On true, socket_ is connected and stays in the mode blocking_ asks for; on
// false it is closed again, ready for the next address.
bool RawTcpClient::connectOne(const ws::addrinfo* address) {
  socket_ = api_->socket(address->ai_family, address->ai_socktype, address->ai_protocol);
  if (socket_ == INVALID_SOCKET) {
    setError(api_->lastError());
    return false;
  }
  if (blocking_) {
    // Bounds each recv, not the connect: a blocking connect waits as long as the system lets it.
    const DWORD timeout = kRawReceiveTimeoutMs;
    ULONG blockingMode = 0;
    if (api_->setsockopt(socket_, WS_SOL_SOCKET, WS_SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                         sizeof timeout) != 0 ||
        api_->ioctlsocket(socket_, static_cast<LONG>(WS_FIONBIO), &blockingMode) != 0) {
      setError(api_->lastError());
      closeSocket();
      return false;
    }
  } else {
    ULONG nonBlocking = 1;
    if (api_->ioctlsocket(socket_, static_cast<LONG>(WS_FIONBIO), &nonBlocking) != 0) {
      setError(api_->lastError());
      closeSocket();
      return false;
    }
  }
  if (api_->connect(socket_, address->ai_addr, static_cast<int>(address->ai_addrlen)) == 0) return true;
  const int error = api_->lastError();
  setError(error);
  // Only a non-blocking socket may go on from here, and only when the error says that the connect
  // is still in progress.
  if (blocking_ || error != WSAEWOULDBLOCK) {
    closeSocket();
    return false;
  }
  // The connect is under way: wait, bounded, for it to finish either way.
  ws::fd_set writable{}, failed{};
  writable.fd_count = failed.fd_count = 1;
  writable.fd_array[0] = failed.fd_array[0] = socket_;
  // Splits milliseconds into seconds and microseconds: 2500 would become 2 and 500000.
  const ws::timeval limit{static_cast<LONG>(kRawConnectWaitMs / kMsPerSecond),
                          static_cast<LONG>(kRawConnectWaitMs % kMsPerSecond) * 1000};
  // Windows ignores the first argument. The call rewrites both sets, so their counts afterwards
  // tell which one the socket is in.
  const int ready = api_->select(0, nullptr, &writable, &failed, &limit);
  int soError = 0;
  int soLength = sizeof soError;
  if (ready > 0 && writable.fd_count == 1 && failed.fd_count == 0 &&
      api_->getsockopt(socket_, WS_SOL_SOCKET, WS_SO_ERROR, reinterpret_cast<char*>(&soError), &soLength) == 0 &&
      soError == 0) {
    // The pending connect was passed to setError above; a connection that came up leaves no error
    // behind.
    lastError_ = 0;
    return true;
  }
  // Takes the most telling cause first: the wait ran out, then the socket's own error, then the
  // last Winsock error.
  setError(ready == 0 ? WSAETIMEDOUT : soError ? soError : api_->lastError());
  closeSocket();
  return false;
}

// Drops the current connection, looks the host up and tries its addresses in the order given until
// one connects. When all fail, the error of the last one tried remains.
bool RawTcpClient::connect(LPCSTR host) {
  if (!api_ || !host || !*host) return false;
  closeSocket();
  // Room enough for a port number: 65535 takes five digits and the terminator.
  char service[8];
  std::snprintf(service, sizeof service, "%u", static_cast<unsigned>(mon_RawTcpPort()));
  const ws::addrinfo hints = StreamHints();
  ws::addrinfo* found = nullptr;
  const int rc = api_->getaddrinfo(host, service, &hints, &found);
  if (rc != 0) {
    // getaddrinfo returns its error code directly, so lastError is not asked.
    setError(rc);
    return false;
  }
  // The former list is let go only after the new lookup succeeded; the new one is kept until the
  // next successful lookup or the destructor.
  freeAddresses();
  addresses_ = found;
  for (const ws::addrinfo* a = addresses_; a; a = a->ai_next) {
    if (connectOne(a)) return true;
  }
  return false;
}

// Makes one send call with no retry, so a full send buffer on a non-blocking socket is a failure
// too. Null bytes are accepted only with a count of 0.
bool RawTcpClient::send(const BYTE* bytes, DWORD count) {
  if (!api_ || socket_ == INVALID_SOCKET || (!bytes && count)) return false;
  const int sent = api_->send(socket_, reinterpret_cast<const char*>(bytes), static_cast<int>(count), 0);
  if (sent < 0) {
    setError(api_->lastError());
    return false;
  }
  // A short send leaves the printer with half a command: a failure.
  return static_cast<DWORD>(sent) == count;
}

// Until the printer closes the connection. A printer that answered and then
// keeps the connection open runs into the receive time-out: its answer
// stands; a time-out with nothing received is a failure.
bool RawTcpClient::receiveBlocking(BYTE* buffer, DWORD size, DWORD* length) {
  // New bytes are appended after those already counted in *length, and only new ones excuse a
  // time-out: entering with 100 and timing out still at 100 returns false.
  const DWORD before = *length;
  for (;;) {
    if (*length >= size) return true;  // the caller's buffer is full
    const int n = api_->recv(socket_, reinterpret_cast<char*>(buffer + *length), static_cast<int>(size - *length), 0);
    if (n == 0) return true;  // the printer closed the connection
    if (n < 0) {
      const int error = api_->lastError();
      setError(error);
      return error == WSAETIMEDOUT && *length > before;
    }
    *length += static_cast<DWORD>(n);
  }
}

// Appends to the buffer and returns true when bytes came and no error did. With keepReceiving_ it
// does not stop at the first data but goes on, pausing after each round, until the rounds run out,
// the buffer fills, the printer closes or an error comes. Otherwise it makes one attempt without a
// pause.
bool RawTcpClient::receiveNonBlocking(BYTE* buffer, DWORD size, DWORD* length, bool* sawError) {
  const DWORD rounds = keepReceiving_ ? kRawReceiveRounds : 1;
  bool got = false;
  for (DWORD round = 0; round < rounds && *length < size; ++round) {
    const int n = api_->recv(socket_, reinterpret_cast<char*>(buffer + *length), static_cast<int>(size - *length), 0);
    if (n > 0) {
      *length += static_cast<DWORD>(n);
      got = true;
    } else {
      // A closed connection sets no error code, so a stale one must not be read. It ends the loop
      // with sawError unset, and bytes received before it still count as success.
      const int error = n == 0 ? 0 : api_->lastError();
      if (error != WSAEWOULDBLOCK) {
        // The printer closed the connection, or an error ends the call.
        setError(error);
        if (error != 0) *sawError = true;
        break;
      }
      // Nothing has arrived yet, which is no error for a non-blocking socket.
      lastError_ = 0;
    }
    if (keepReceiving_) {
      // rounds_ belongs to the client and runs on across calls, so the keep-alive rhythm does not
      // restart with each receive. With keepAlive_ at 30 it is sent at rounds 30, 60 and so on,
      // but not at 0. A failed send ends the call as an error even if data had come.
      if (rounds_ != 0 && rounds_ % keepAlive_ == 0 &&
          !send(reinterpret_cast<const BYTE*>(kRawKeepAlive), kRawKeepAliveLength)) {
        *sawError = true;
        break;
      }
      Sleep(kRawReceivePauseMs);
    }
    ++rounds_;
  }
  return got && !*sawError;
}

// The two modes differ in what false means: a blocking client returns it only with sawError set,
// while a non-blocking one also returns it when nothing has arrived yet. Callers therefore have to
// look at sawError.
bool RawTcpClient::receiveOnce(BYTE* buffer, DWORD size, DWORD* length, bool* sawError) {
  *sawError = false;
  if (!api_ || socket_ == INVALID_SOCKET || !buffer || !length) {
    *sawError = true;
    return false;
  }
  if (blocking_) {
    const bool ok = receiveBlocking(buffer, size, length);
    *sawError = !ok;
    return ok;
  }
  return receiveNonBlocking(buffer, size, length, sawError);
}

// --- the client's calls ----------------------------------------------------------------

namespace {

// Hands out a usable client or null, so callers need no check of their own. The caller owns the
// client and ends it with mon_RawClose.
RawTcpClient* NewClient(bool blocking, bool keepReceiving) {
  void* block = mon_Alloc(sizeof(RawTcpClient));
  if (!block) return nullptr;
  auto* client = new (block) RawTcpClient(blocking, keepReceiving);
  if (!client->usable()) {
    mon_RawClose(client);
    return nullptr;
  }
  return client;
}

// Receive attempts a second apart until something arrives, an attempt
// fails or the attempts run out.
BOOL ReceiveAttempts(RawTcpClient* client, BYTE* buffer, DWORD size, DWORD* received, bool pauseFirst) {
  *received = 0;
  for (DWORD attempt = 0; attempt < kRawReceiveAttempts; ++attempt) {
    // Gives the printer time to act on a command just sent; without pauseFirst the wait comes
    // after an empty attempt instead.
    if (pauseFirst) Sleep(kRawReceivePauseMs);
    bool sawError = false;
    // The result is ignored because sawError and *received decide. A connection closed with no
    // data sets neither, so the next attempt follows.
    client->receiveOnce(buffer, size, received, &sawError);
    if (sawError) return FALSE;
    if (*received > 0) return TRUE;
    if (!pauseFirst) Sleep(kRawReceivePauseMs);
  }
  return FALSE;
}

}  // namespace

// The client is non-blocking. When only the connect fails, *out still holds a client although the
// result is FALSE, so the caller must pass it to mon_RawClose either way.
BOOL mon_RawOpen(RawTcpClient** out, LPCSTR host, bool keepReceiving) {
  if (!out) return FALSE;
  *out = NewClient(false, keepReceiving);
  return *out && (*out)->connect(host) ? TRUE : FALSE;
}

BOOL mon_RawSend(RawTcpClient* client, const BYTE* bytes, DWORD count) {
  return client && client->send(bytes, count) ? TRUE : FALSE;
}

// Fills the buffer from its start, with *received reset first. After FALSE, *received can still be
// above 0 if bytes came before the error.
BOOL mon_RawReceive(RawTcpClient* client, BYTE* buffer, DWORD size, DWORD* received) {
  if (!client || !buffer || !received) return FALSE;
  return ReceiveAttempts(client, buffer, size, received, false);
}

// Pairs with the placement new in NewClient: the destructor closes the connection and Winsock,
// then the block returns to the monitor's heap. Null is accepted.
void mon_RawClose(RawTcpClient* client) {
  if (!client) return;
  client->~RawTcpClient();
  mon_Free(client);
}

BOOL mon_RawSendReceiveOnce(LPCSTR host, const BYTE* bytes, DWORD count, BYTE* reply, DWORD size, DWORD* received) {
  if (!reply || !received) return FALSE;
  *received = 0;
  // A blocking client reads until the printer closes, the buffer is full or the receive time-out
  // strikes; its keepReceiving argument plays no part in receiveBlocking.
  RawTcpClient* client = NewClient(true, true);
  if (!client) return FALSE;
  BOOL ok = client->connect(host) && client->send(bytes, count);
  if (ok) ok = ReceiveAttempts(client, reply, size, received, true);
  // Reached whether or not the exchange worked, so the client does not outlive the call.
  mon_RawClose(client);
  return ok;
}

}  // namespace tarnlm
