// Winsock as the driver's libraries see it: the numbers, flags, error codes
// and record layouts of the Windows socket library. Nothing here is linked:
// callers load "ws2_32.dll" (or "wsock32.dll") at run time and bind the
// entry points by name; the typedefs below are their signatures. The
// stand-in modules in platform/net implement them over BSD sockets and
// translate every number and record at their boundary.
//
// The same names exist in the C library's socket headers with other numbers
// and layouts, and one source may need both (the stand-ins, tests comparing
// with the kernel): so the records live in namespace ws, and the constants
// whose names the C library also defines carry the prefix WS_. The WSA error
// codes, SOCKET, INVALID_SOCKET and SOCKET_ERROR keep their plain names.
#pragma once

#include <tarnplat/wintypes.h>

#include <cstddef>
#include <cstdint>

// --- handles and results ----------------------------------------------------------
typedef UINT_PTR SOCKET;
#define INVALID_SOCKET (static_cast<SOCKET>(~static_cast<SOCKET>(0)))
#define SOCKET_ERROR (-1)

// --- address families, socket types, protocols ------------------------------------
#define WS_AF_UNSPEC 0
#define WS_AF_INET 2
#define WS_AF_IPX 6
#define WS_AF_INET6 23

#define WS_SOCK_STREAM 1
#define WS_SOCK_DGRAM 2

#define WS_IPPROTO_IP 0
#define WS_IPPROTO_TCP 6
#define WS_IPPROTO_UDP 17
#define WS_IPPROTO_IPV6 41
#define WS_NSPROTO_IPX 1000

#define WS_INADDR_ANY 0x00000000u
#define WS_INADDR_NONE 0xFFFFFFFFu

// --- socket options -------------------------------------------------------------------
#define WS_SOL_SOCKET 0xFFFF
#define WS_SO_REUSEADDR 0x0004
#define WS_SO_BROADCAST 0x0020
#define WS_SO_SNDBUF 0x1001
#define WS_SO_RCVBUF 0x1002
#define WS_SO_ERROR 0x1007
#define WS_SO_TYPE 0x1008
#define WS_SO_RCVTIMEO 0x1006  // a DWORD of milliseconds, 0 for none

#define WS_IP_ADD_MEMBERSHIP 12  // ws2_32's number (wsock32's own list numbers it 5)
#define WS_IPV6_ADD_MEMBERSHIP 12
#define WS_IPV6_V6ONLY 27

// --- flags of send/receive --------------------------------------------------------------
#define WS_MSG_PEEK 0x2

// --- ioctlsocket ------------------------------------------------------------------------
#define WS_FIONBIO 0x8004667Eu  // argument: non-zero for non-blocking I/O

// --- start-up -----------------------------------------------------------------------------
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

// The member order differs between 32- and 64-bit Windows.
namespace ws {

typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
#if UINTPTR_MAX > 0xFFFFFFFFu
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
#else
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
#endif
} WSADATA, *LPWSADATA;

}  // namespace ws

// --- error codes (WSAGetLastError) ------------------------------------------------------
#define WSA_NOT_ENOUGH_MEMORY 8
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSATYPE_NOT_FOUND 10109
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

// getaddrinfo answers these instead of errno-style codes.
#define WS_EAI_AGAIN WSATRY_AGAIN
#define WS_EAI_BADFLAGS WSAEINVAL
#define WS_EAI_FAIL WSANO_RECOVERY
#define WS_EAI_FAMILY WSAEAFNOSUPPORT
#define WS_EAI_MEMORY WSA_NOT_ENOUGH_MEMORY
#define WS_EAI_NONAME WSAHOST_NOT_FOUND
#define WS_EAI_SERVICE WSATYPE_NOT_FOUND
#define WS_EAI_SOCKTYPE WSAESOCKTNOSUPPORT

namespace ws {

// --- addresses --------------------------------------------------------------------------------
typedef USHORT ADDRESS_FAMILY;

struct in_addr {
  union {
    struct {
      UCHAR s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    ULONG S_addr;
  } S_un;
};


struct in6_addr {
  union {
    UCHAR Byte[16];
    USHORT Word[8];
  } u;
};

struct sockaddr {
  ADDRESS_FAMILY sa_family;
  CHAR sa_data[14];
};

struct sockaddr_in {
  ADDRESS_FAMILY sin_family;
  USHORT sin_port;  // network byte order
  struct in_addr sin_addr;
  CHAR sin_zero[8];
};

struct sockaddr_in6 {
  ADDRESS_FAMILY sin6_family;
  USHORT sin6_port;  // network byte order
  ULONG sin6_flowinfo;
  struct in6_addr sin6_addr;
  ULONG sin6_scope_id;
};

struct sockaddr_ipx {
  short sa_family;
  char sa_netnum[4];
  char sa_nodenum[6];
  unsigned short sa_socket;  // network byte order
};

// Big enough and aligned for any of the above.
struct sockaddr_storage {
  ADDRESS_FAMILY ss_family;
  CHAR ss_pad1[6];
  LONGLONG ss_align;
  CHAR ss_pad2[112];
};

struct ip_mreq {
  struct in_addr imr_multiaddr;
  struct in_addr imr_interface;
};

struct ipv6_mreq {
  struct in6_addr ipv6mr_multiaddr;
  ULONG ipv6mr_interface;
};

// --- select -----------------------------------------------------------------------------------
#define WS_FD_SETSIZE 64

typedef struct fd_set {
  UINT fd_count;
  SOCKET fd_array[WS_FD_SETSIZE];
} fd_set;

struct timeval {
  LONG tv_sec;
  LONG tv_usec;
};

// --- database records (owned by the socket library, one set per thread) ------------------------
struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};

// The member order differs between 32- and 64-bit Windows.
struct servent {
  char* s_name;
  char** s_aliases;
#if UINTPTR_MAX > 0xFFFFFFFFu
  char* s_proto;
  short s_port;  // network byte order
#else
  short s_port;  // network byte order
  char* s_proto;
#endif
};

// --- getaddrinfo / getnameinfo ------------------------------------------------------------------
#define WS_AI_PASSIVE 0x01
#define WS_AI_CANONNAME 0x02
#define WS_AI_NUMERICHOST 0x04

#define WS_NI_NOFQDN 0x01
#define WS_NI_NUMERICHOST 0x02
#define WS_NI_NAMEREQD 0x04
#define WS_NI_NUMERICSERV 0x08
#define WS_NI_DGRAM 0x10

#define WS_NI_MAXHOST 1025
#define WS_NI_MAXSERV 32

// Unlike the BSD record, the canonical name comes before the address.
typedef struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  SIZE_T ai_addrlen;
  char* ai_canonname;
  struct sockaddr* ai_addr;
  struct addrinfo* ai_next;
} ADDRINFOA;

// --- entry points, as bound by name ---------------------------------------------------------------
typedef int(WINAPI* LPFN_WSASTARTUP)(WORD version, LPWSADATA data);
typedef int(WINAPI* LPFN_WSACLEANUP)();
typedef int(WINAPI* LPFN_WSAGETLASTERROR)();
typedef SOCKET(WINAPI* LPFN_SOCKET)(int af, int type, int protocol);
typedef int(WINAPI* LPFN_BIND)(SOCKET s, const struct sockaddr* name, int namelen);
typedef int(WINAPI* LPFN_CONNECT)(SOCKET s, const struct sockaddr* name, int namelen);
typedef USHORT(WINAPI* LPFN_HTONS)(USHORT value);
typedef USHORT(WINAPI* LPFN_NTOHS)(USHORT value);
typedef int(WINAPI* LPFN_GETSOCKNAME)(SOCKET s, struct sockaddr* name, int* namelen);
typedef int(WINAPI* LPFN_GETHOSTNAME)(char* name, int namelen);
typedef struct hostent*(WINAPI* LPFN_GETHOSTBYNAME)(const char* name);
typedef int(WINAPI* LPFN_GETSOCKOPT)(SOCKET s, int level, int optname, char* optval, int* optlen);
typedef int(WINAPI* LPFN_SETSOCKOPT)(SOCKET s, int level, int optname, const char* optval, int optlen);
typedef ULONG(WINAPI* LPFN_INET_ADDR)(const char* cp);
typedef char*(WINAPI* LPFN_INET_NTOA)(struct in_addr in);
typedef int(WINAPI* LPFN_SENDTO)(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to,
                                 int tolen);
typedef int(WINAPI* LPFN_RECVFROM)(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen);
typedef int(WINAPI* LPFN_SELECT)(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                                 const struct timeval* timeout);
typedef int(WINAPI* LPFN_CLOSESOCKET)(SOCKET s);
typedef int(WINAPI* LPFN_SEND)(SOCKET s, const char* buf, int len, int flags);
typedef int(WINAPI* LPFN_RECV)(SOCKET s, char* buf, int len, int flags);
typedef int(WINAPI* LPFN_IOCTLSOCKET)(SOCKET s, LONG cmd, ULONG* argp);
typedef struct hostent*(WINAPI* LPFN_GETHOSTBYADDR)(const char* addr, int len, int type);
typedef struct servent*(WINAPI* LPFN_GETSERVBYNAME)(const char* name, const char* proto);
typedef int(WINAPI* LPFN_GETADDRINFO)(const char* node, const char* service, const ADDRINFOA* hints,
                                      ADDRINFOA** result);
typedef int(WINAPI* LPFN_GETNAMEINFO)(const struct sockaddr* sa, int salen, char* host, DWORD hostlen, char* serv,
                                      DWORD servlen, int flags);
typedef void(WINAPI* LPFN_FREEADDRINFO)(ADDRINFOA* ai);

}  // namespace ws

// Record sizes callers rely on (the same on 32- and 64-bit Windows).
static_assert(sizeof(ws::sockaddr) == 16 && sizeof(ws::sockaddr_in) == 16, "sockaddr_in layout");
static_assert(sizeof(ws::sockaddr_in6) == 28, "sockaddr_in6 layout");
static_assert(sizeof(ws::sockaddr_ipx) == 14, "sockaddr_ipx layout");
static_assert(sizeof(ws::sockaddr_storage) == 128, "sockaddr_storage layout");
static_assert(sizeof(ws::ip_mreq) == 8 && sizeof(ws::ipv6_mreq) == 20, "multicast request layout");
static_assert(sizeof(ws::timeval) == 8, "timeval layout");
static_assert(offsetof(ws::addrinfo, ai_canonname) == 16 + sizeof(SIZE_T), "addrinfo layout");
