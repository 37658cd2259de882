// Result codes shared by the SNMP library: 0 success, negative failures.
#pragma once

#include <tarnplat/wintypes.h>

enum : LONG {
  PMC_OK = 0,
  PMC_E_FAIL = -1,
  PMC_E_INVALIDARG = -2,
  PMC_E_OUTOFMEMORY = -3,
  PMC_E_NOINTERFACE = -4,
  PMC_E_NOTSUPPORTED = -5,
  PMC_E_NOTFOUND = -6,
  PMC_E_NOVALUE = -7,      // also: arc index beyond an object identifier, line too long
  PMC_E_EMPTY = -8,        // empty object identifier, no translator selected
  PMC_E_UNAVAILABLE = -10, // library, entry point or log file unavailable
  PMC_E_ENGINE = -200,     // another SNMPv3 engine error
  PMC_E_SOCKET = -201,     // socket cannot be created
  PMC_E_BIND = -202,       // socket cannot be bound
  PMC_E_TIMEOUT = -203,    // no datagram within the time-out
  PMC_E_RECEIVE = -204,    // select or recvfrom failed (an oversized datagram too)
  PMC_E_SEND = -205,       // sendto failed
  PMC_E_TOOBIG_REPLY = -210,
  PMC_E_TOOBIG = -211,
  PMC_E_CANNOT_SPLIT = -212,
  PMC_E_SECURITY = -214,   // SNMPv3 authentication, user, level or time window
  PMC_E_MALFORMED = -250,
  PMC_E_REQID = -251,
  PMC_E_REPLY_NAME = -252,  // a GET or SET reply named another object than its request asked
  PMC_E_WALK_NOT_ADVANCING = -260,  // a walk's agent answered a name not after the one asked
  PMC_E_WALK_TOO_MANY_ROWS = -261,  // a walk reached its row limit with the table going on
  PMC_E_WALK_DEADLINE = -262,       // a walk's deadline passed before its table ended
  PMC_E_BADINDEX = -401,
};

// Writes a result code through an optional pointer.
inline void pmc_set_error(LONG* err, LONG code) {
  if (err) *err = code;
}
