// The monitor's network clients for standard TCP/IP ports, which have no
// back channel through the port monitor, and the network state of a port:
// SNMP (lm_snmp.h), raw TCP (lm_raw.h), polling (lm_poll.h) and the
// value-name commands (lm_commands.h). Internal to tarnlm.
#pragma once

#include <atomic>

#include "lm_commands.h"
#include "lm_poll.h"
#include "lm_raw.h"
#include "lm_snmp.h"
#include "lm_types.h"

namespace tarnlm {

// Statuses of the on-demand queries ("LM_DisplayLangStatus", ...).
inline constexpr DWORD kQueryAnswered = 0;
inline constexpr DWORD kQueryNoChannel = 1;
inline constexpr DWORD kQueryNoCommunication = 1167;
// A network printer whose agent refused the monitor's SNMPv3 user or pass
// phrases: it is there, but it does not talk to us (ERROR_ACCESS_DENIED).
inline constexpr DWORD kQuerySnmpRefused = 5;
inline constexpr DWORD kQueryNoAnswer = 1906;
// A network printer whose agent answered with a reply that named another
// object or request than asked (ERROR_INVALID_DATA): it is there and talks.
inline constexpr DWORD kQueryWrongReply = 13;

class RawTcpClient;

// The network state of a port.
struct PortClients {
  SnmpSession* snmp = nullptr;
  LPSTR address = nullptr;  // the printer address the session was made for
  // Device-ID answers applied so far (under the port mutex).
  std::atomic<DWORD> deviceIdApplied{0};
  DWORD displayLangStatus = kQueryNoChannel;
  DWORD displayLang = 0;
  DWORD serviceTagStatus = kQueryNoChannel;
  // Polling: the reasons to go on, and the request to end with USTATUSOFF.
  std::atomic<bool> suspendRequest{false};
  std::atomic<bool> wakeUpRequest{false};
  std::atomic<bool> jobReason{false};
  std::atomic<bool> ustatusOffRequest{false};
  HANDLE pollThread = nullptr;  // joined before the port goes
  // The device-configuration answers ("LM_..."): when they were last
  // refreshed from the printer; none yet while stamped is false.
  bool lmStamped = false;
  DWORD lmStamp = 0;
  // A ToolBox session: open from its start to its end; on network ports its
  // raw connection (under the port lock; a read takes it out while it waits
  // for the printer, without the port mutex; closed with the port).
  std::atomic<bool> toolBoxSession{false};
  RawTcpClient* toolBoxClient = nullptr;
  // The session's hold of the port against other programs' jobs and
  // sessions (tarn_HoldPort), from its start to its end or the port's close.
  std::atomic<HANDLE> sessionPortHold{nullptr};
};

}  // namespace tarnlm
