// Translation between Winsock's numbers and records and the C library's,
// shared by the stand-in modules.
#pragma once

#include <sys/socket.h>

#include <tarnplat/winsock2.h>

namespace tarnnet {

// Address families: Winsock's number for the C library's and back; -1 when
// the family has no counterpart (IPX, which the kernel no longer offers).
int FamilyToPosix(int ws_family);
int FamilyFromPosix(int posix_family);

// A Winsock error code for an errno value.
int WsaErrorFromErrno(int err);

// A Winsock socket address (of len bytes) as the kernel's. False with *wsa_error
// set when the family is unknown or the length too short for it.
bool AddressToPosix(const ws::sockaddr* sa, int len, sockaddr_storage* out, socklen_t* out_len, int* wsa_error);
// The kernel's socket address as Winsock's, into out (of *len bytes; *len
// receives the size written). False with *wsa_error set when it does not fit
// or the family is unknown.
bool AddressFromPosix(const sockaddr* sa, socklen_t sa_len, ws::sockaddr* out, int* len, int* wsa_error);
// The size of the Winsock record for a kernel address family (0 if none).
int WsAddressSize(int posix_family);

}  // namespace tarnnet
