// The Winsock stand-in's exports under Winsock's names ("ws2_32.dll"; built
// with TARN_WS_NO_ADDRINFO it is a "wsock32.dll" of the older interface,
// without getaddrinfo, getnameinfo and freeaddrinfo). This file must not
// include the C library's socket headers: their functions have these names.
#include "ws_impl.h"

using namespace tarnnet;

// Like the other exports, this only forwards its arguments; the checks and translation happen in
// the function it calls. Startup answers its error code directly and does not set the last error.
TARN_EXPORT int WINAPI WSAStartup(WORD version, ws::LPWSADATA data) { return Startup(version, data); }
// Balances one successful WSAStartup; the library stays usable until the last one is balanced.
TARN_EXPORT int WINAPI WSACleanup() { return Cleanup(); }
TARN_EXPORT int WINAPI WSAGetLastError() { return GetLastWsaError(); }
TARN_EXPORT void WINAPI WSASetLastError(int code) { SetLastWsaError(code); }
TARN_EXPORT SOCKET WINAPI socket(int af, int type, int protocol) { return Socket(af, type, protocol); }
TARN_EXPORT int WINAPI bind(SOCKET s, const ws::sockaddr* name, int namelen) { return Bind(s, name, namelen); }
TARN_EXPORT int WINAPI connect(SOCKET s, const ws::sockaddr* name, int namelen) { return Connect(s, name, namelen); }
TARN_EXPORT USHORT WINAPI htons(USHORT v) { return HostToNet16(v); }
// Swapping two bytes undoes itself, so one function serves both directions: on a little-endian
// machine 0x1234 becomes 0x3412 and then 0x1234 again.
TARN_EXPORT USHORT WINAPI ntohs(USHORT v) { return HostToNet16(v); }
TARN_EXPORT ULONG WINAPI htonl(ULONG v) { return HostToNet32(v); }
TARN_EXPORT ULONG WINAPI ntohl(ULONG v) { return HostToNet32(v); }
TARN_EXPORT int WINAPI getsockname(SOCKET s, ws::sockaddr* name, int* namelen) { return GetSockName(s, name, namelen); }
TARN_EXPORT int WINAPI gethostname(char* name, int namelen) { return GetHostName(name, namelen); }
// The answer lives in storage of the calling thread that gethostbyaddr also uses. The next
// successful lookup by either overwrites it, and the caller must not free it.
TARN_EXPORT ws::hostent* WINAPI gethostbyname(const char* name) { return GetHostByName(name); }
TARN_EXPORT ws::hostent* WINAPI gethostbyaddr(const char* addr, int len, int type) {
  return GetHostByAddr(addr, len, type);
}
// Kept in a per-thread record apart from the host answers, so a service lookup leaves an earlier
// hostent intact.
TARN_EXPORT ws::servent* WINAPI getservbyname(const char* name, const char* proto) {
  return GetServByName(name, proto);
}
TARN_EXPORT int WINAPI getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  return GetSockOpt(s, level, optname, optval, optlen);
}
TARN_EXPORT int WINAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  return SetSockOpt(s, level, optname, optval, optlen);
}
TARN_EXPORT ULONG WINAPI inet_addr(const char* text) { return InetAddr(text); }
// Returns a per-thread buffer, so two calls in one expression would both show the later address.
TARN_EXPORT char* WINAPI inet_ntoa(ws::in_addr in) { return InetNtoa(in); }
TARN_EXPORT int WINAPI sendto(SOCKET s, const char* buf, int len, int flags, const ws::sockaddr* to, int tolen) {
  return SendTo(s, buf, len, flags, to, tolen);
}
TARN_EXPORT int WINAPI recvfrom(SOCKET s, char* buf, int len, int flags, ws::sockaddr* from, int* fromlen) {
  return RecvFrom(s, buf, len, flags, from, fromlen);
}
// The first argument is ignored because a Winsock fd_set carries its own count of sockets.
TARN_EXPORT int WINAPI select(int, ws::fd_set* readfds, ws::fd_set* writefds, ws::fd_set* exceptfds,
                              const ws::timeval* timeout) {
  return Select(readfds, writefds, exceptfds, timeout);
}
TARN_EXPORT int WINAPI closesocket(SOCKET s) { return CloseSocket(s); }
TARN_EXPORT int WINAPI send(SOCKET s, const char* buf, int len, int flags) { return Send(s, buf, len, flags); }
TARN_EXPORT int WINAPI recv(SOCKET s, char* buf, int len, int flags) { return Recv(s, buf, len, flags); }
TARN_EXPORT int WINAPI ioctlsocket(SOCKET s, LONG cmd, ULONG* argp) { return IoctlSocket(s, cmd, argp); }

#ifndef TARN_WS_NO_ADDRINFO
// Answers the error code itself, not SOCKET_ERROR, so callers must compare the result with 0.
TARN_EXPORT int WINAPI getaddrinfo(const char* node, const char* service, const ws::addrinfo* hints,
                                   ws::addrinfo** result) {
  return GetAddrInfo(node, service, hints, result);
}
TARN_EXPORT int WINAPI getnameinfo(const ws::sockaddr* sa, int salen, char* host, DWORD hostlen, char* serv,
                                   DWORD servlen, int flags) {
  return GetNameInfo(sa, salen, host, hostlen, serv, servlen, flags);
}
// Takes only lists made by getaddrinfo above, since it relies on their one-block-per-entry layout.
TARN_EXPORT void WINAPI freeaddrinfo(ws::addrinfo* ai) { FreeAddrInfo(ai); }
#endif

// Copies the counters out; together with the reset it lets a caller measure a stretch of its own
// calls.
TARN_EXPORT void WINAPI TarnNet_GetStats(TarnNetStats* out) { GetStats(out); }
TARN_EXPORT void WINAPI TarnNet_ResetStats() { ResetStats(); }
