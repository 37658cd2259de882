// The Winsock stand-in's functions under names of their own. ws2_32.cpp
// exports them under Winsock's names; it must not see the C library's socket
// declarations (same names, other signatures), so the work is done here in
// ws_impl.cpp, which sees both.
#pragma once

#include <tarnnet/standin.h>
#include <tarnplat/winsock2.h>

namespace tarnnet {

int Startup(WORD version, ws::LPWSADATA data);
int Cleanup();
int GetLastWsaError();
void SetLastWsaError(int code);
SOCKET Socket(int af, int type, int protocol);
int Bind(SOCKET s, const ws::sockaddr* name, int namelen);
int Connect(SOCKET s, const ws::sockaddr* name, int namelen);
int GetSockName(SOCKET s, ws::sockaddr* name, int* namelen);
int GetHostName(char* name, int namelen);
ws::hostent* GetHostByName(const char* name);
ws::hostent* GetHostByAddr(const char* addr, int len, int type);
ws::servent* GetServByName(const char* name, const char* proto);
int GetSockOpt(SOCKET s, int level, int optname, char* optval, int* optlen);
int SetSockOpt(SOCKET s, int level, int optname, const char* optval, int optlen);
ULONG InetAddr(const char* text);
char* InetNtoa(ws::in_addr in);
int SendTo(SOCKET s, const char* buf, int len, int flags, const ws::sockaddr* to, int tolen);
int RecvFrom(SOCKET s, char* buf, int len, int flags, ws::sockaddr* from, int* fromlen);
int Select(ws::fd_set* readfds, ws::fd_set* writefds, ws::fd_set* exceptfds, const ws::timeval* timeout);
int CloseSocket(SOCKET s);
int Send(SOCKET s, const char* buf, int len, int flags);
int Recv(SOCKET s, char* buf, int len, int flags);
int IoctlSocket(SOCKET s, LONG cmd, ULONG* argp);
int GetAddrInfo(const char* node, const char* service, const ws::addrinfo* hints, ws::addrinfo** result);
int GetNameInfo(const ws::sockaddr* sa, int salen, char* host, DWORD hostlen, char* serv, DWORD servlen, int flags);
void FreeAddrInfo(ws::addrinfo* ai);
USHORT HostToNet16(USHORT v);
ULONG HostToNet32(ULONG v);
void GetStats(TarnNetStats* out);
void ResetStats();

}  // namespace tarnnet
