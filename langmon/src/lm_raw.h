// The raw TCP client of standard TCP/IP ports: PJL to the printer's raw
// port for "GetPJL:" and the ToolBox commands. Internal to tarnlm.
#pragma once

#include <tarnplat/winsock2.h>

#include "lm_types.h"

namespace tarnlm {

// --- raw TCP ----------------------------------------------------------------------------

// "ConnectTime": rounds of receiving between two keep-alives of a ToolBox
// session.
inline constexpr const char16_t* kConnectTimeKey =
    u"SOFTWARE\\Quillon\\Tessaly\\Printers\\Quillon Norwick TQ471XXX PCL 6";
inline constexpr const char16_t* kConnectTimeValue = u"ConnectTime";
inline constexpr DWORD kConnectTimeDefault = 5;
inline constexpr DWORD kConnectTimeMax = 1000;
DWORD mon_ReadConnectTime();

inline constexpr DWORD kRawReceiveTimeoutMs = 10000;  // blocking clients
// A non-blocking connect waits no longer than this for the printer.
inline constexpr DWORD kRawConnectWaitMs = 10000;
inline constexpr DWORD kRawReceiveAttempts = 3;
inline constexpr DWORD kRawReceivePauseMs = 1000;
inline constexpr DWORD kRawReceiveRounds = 5;
inline constexpr DWORD kRawRecvChunk = 1024;
// The keep-alive of a ToolBox session: "@PJL" between two UELs.
inline constexpr char kRawKeepAlive[] = "\x1B%-12345X@PJL\x1B%-12345X";
inline constexpr DWORD kRawKeepAliveLength = sizeof kRawKeepAlive - 1;
static_assert(kRawKeepAliveLength == 22, "UEL, @PJL, UEL");

struct WinsockApi;
class RawTcpClient {
 public:
  RawTcpClient(bool blocking, bool keepReceiving);
  virtual ~RawTcpClient();
  RawTcpClient(const RawTcpClient&) = delete;
  RawTcpClient& operator=(const RawTcpClient&) = delete;

  bool usable() const { return api_ != nullptr; }
  // Resolves host and connects to the first address that answers.
  bool connect(LPCSTR host);
  bool send(const BYTE* bytes, DWORD count);
  // One receive attempt appending to buffer[*length..size); false on an
  // error. *sawError tells an error from a quiet printer.
  bool receiveOnce(BYTE* buffer, DWORD size, DWORD* length, bool* sawError);
  int lastError() const { return lastError_; }
  DWORD rounds() const { return rounds_; }
  DWORD keepAlivePeriod() const { return keepAlive_; }

 private:
  void closeSocket();
  void freeAddresses();
  bool connectOne(const ws::addrinfo* address);
  bool receiveBlocking(BYTE* buffer, DWORD size, DWORD* length);
  bool receiveNonBlocking(BYTE* buffer, DWORD size, DWORD* length, bool* sawError);
  void setError(int error) { lastError_ = error == WSAEWOULDBLOCK ? 0 : error; }

  WinsockApi* api_ = nullptr;
  ws::addrinfo* addresses_ = nullptr;
  int lastError_ = 0;
  bool blocking_ = false;
  DWORD keepAlive_ = kConnectTimeDefault;
  DWORD rounds_ = 0;
  bool keepReceiving_ = false;
  SOCKET socket_ = INVALID_SOCKET;
};

// A non-blocking client (a ToolBox session's or one command's); *out is null
// when none could be made, else the client, connected or not (the answer).
BOOL mon_RawOpen(RawTcpClient** out, LPCSTR host, bool keepReceiving);
BOOL mon_RawSend(RawTcpClient* client, const BYTE* bytes, DWORD count);
// Up to three attempts a second apart while nothing arrives; stops at the
// first error.
BOOL mon_RawReceive(RawTcpClient* client, BYTE* buffer, DWORD size, DWORD* received);
void mon_RawClose(RawTcpClient* client);
// One blocking exchange: connect, send, receive, close.
BOOL mon_RawSendReceiveOnce(LPCSTR host, const BYTE* bytes, DWORD count, BYTE* reply, DWORD size, DWORD* received);

}  // namespace tarnlm
