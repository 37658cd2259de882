/*
 * Translates address families, error numbers and socket addresses between Winsock's form and the C
 * library's, and keeps no state of its own. The two address converters choose by family, check the
 * lengths and copy field by field into cleared storage; on failure they answer false and leave a
 * Winsock code in *wsa_error. Ports and addresses are copied without swapping bytes, since both
 * sides hold them in network order. WsAddressSize tells AddressFromPosix how much room the answer
 * needs and, by answering 0, which families it must refuse.
 */
#include "netconv.h"

#include <netinet/in.h>

#include <cerrno>
#include <cstring>

namespace tarnnet {

int FamilyToPosix(int ws_family) {
  switch (ws_family) {
    case WS_AF_UNSPEC: return AF_UNSPEC;
    case WS_AF_INET: return AF_INET;
    case WS_AF_INET6: return AF_INET6;
    // AF_UNSPEC is 0 and counts as known, so callers must test for a negative result, not for
    // zero.
    default: return -1;
  }
}

int FamilyFromPosix(int posix_family) {
  switch (posix_family) {
    case AF_UNSPEC: return WS_AF_UNSPEC;
    case AF_INET: return WS_AF_INET;
    case AF_INET6: return WS_AF_INET6;
    default: return -1;
  }
}

// Convert only after a call has failed: an err of 0 also falls to the default and would come out
// as WSAEINVAL.
int WsaErrorFromErrno(int err) {
  switch (err) {
    case EINTR: return WSAEINTR;
    // A SOCKET is a descriptor here, so a closed one gives EBADF, which Winsock callers know as
    // WSAENOTSOCK.
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
    // EWOULDBLOCK has the same value on Linux, so a second label for it would not compile.
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

int WsAddressSize(int posix_family) {
  switch (posix_family) {
    case AF_INET: return sizeof(ws::sockaddr_in);
    case AF_INET6: return sizeof(ws::sockaddr_in6);
    default: return 0;
  }
}

bool AddressToPosix(const ws::sockaddr* sa, int len, sockaddr_storage* out, socklen_t* out_len, int* wsa_error) {
  std::memset(out, 0, sizeof *out);
  // The family field must lie within the caller's len bytes before it may be read.
  if (!sa || len < static_cast<int>(sizeof(ws::ADDRESS_FAMILY))) {
    *wsa_error = WSAEFAULT;
    return false;
  }
  if (sa->sa_family == WS_AF_INET) {
    if (len < static_cast<int>(sizeof(ws::sockaddr_in))) {
      *wsa_error = WSAEFAULT;
      return false;
    }
    const auto* in = reinterpret_cast<const ws::sockaddr_in*>(sa);
    auto* p = reinterpret_cast<sockaddr_in*>(out);
    p->sin_family = AF_INET;
    p->sin_port = in->sin_port;
    p->sin_addr.s_addr = in->sin_addr.S_un.S_addr;
    *out_len = sizeof(sockaddr_in);
    return true;
  }
  if (sa->sa_family == WS_AF_INET6) {
    // The scope id may be left off (the record's first, 24-byte form).
    if (len < static_cast<int>(offsetof(ws::sockaddr_in6, sin6_scope_id))) {
      *wsa_error = WSAEFAULT;
      return false;
    }
    const auto* in6 = reinterpret_cast<const ws::sockaddr_in6*>(sa);
    auto* p = reinterpret_cast<sockaddr_in6*>(out);
    p->sin6_family = AF_INET6;
    p->sin6_port = in6->sin6_port;
    p->sin6_flowinfo = in6->sin6_flowinfo;
    std::memcpy(&p->sin6_addr, &in6->sin6_addr, 16);
    // A 24-byte record ends just before this field, so reading it would run past the caller's
    // memory; the scope becomes 0. With 28 bytes it is copied.
    p->sin6_scope_id = len >= static_cast<int>(sizeof(ws::sockaddr_in6)) ? in6->sin6_scope_id : 0;
    *out_len = sizeof(sockaddr_in6);
    return true;
  }
  *wsa_error = WSAEAFNOSUPPORT;
  return false;
}

bool AddressFromPosix(const sockaddr* sa, socklen_t sa_len, ws::sockaddr* out, int* len, int* wsa_error) {
  // The family is read before any check, so sa must not be null and its family must be set.
  int need = WsAddressSize(sa->sa_family);
  if (need == 0 || sa_len < (sa->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6))) {
    *wsa_error = WSAEAFNOSUPPORT;
    return false;
  }
  // *len is the room on entry and the size used on success; a failure leaves it unchanged. An IPv6
  // answer needs 28 bytes, so room for 16 is refused.
  if (!out || !len || *len < need) {
    *wsa_error = WSAEFAULT;
    return false;
  }
  std::memset(out, 0, static_cast<size_t>(need));
  if (sa->sa_family == AF_INET) {
    const auto* p = reinterpret_cast<const sockaddr_in*>(sa);
    auto* in = reinterpret_cast<ws::sockaddr_in*>(out);
    in->sin_family = WS_AF_INET;
    in->sin_port = p->sin_port;
    in->sin_addr.S_un.S_addr = p->sin_addr.s_addr;
  } else {
    const auto* p = reinterpret_cast<const sockaddr_in6*>(sa);
    auto* in6 = reinterpret_cast<ws::sockaddr_in6*>(out);
    in6->sin6_family = WS_AF_INET6;
    in6->sin6_port = p->sin6_port;
    in6->sin6_flowinfo = p->sin6_flowinfo;
    std::memcpy(&in6->sin6_addr, &p->sin6_addr, 16);
    in6->sin6_scope_id = p->sin6_scope_id;
  }
  *len = need;
  return true;
}

}  // namespace tarnnet
