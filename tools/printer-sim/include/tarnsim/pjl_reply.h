// The PJL replies the printer sends on its read channel.
//
// A reply is a header line beginning "@PJL", body lines of key, "=" and
// value, each line ended by CR LF, and a form feed that ends the reply.
// Every reply the simulator sends is made here, from the builder `PjlReply`,
// so a new kind of reply is one more function over it.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tarnsim {

inline constexpr char kFormFeed = '\f';
inline constexpr std::string_view kPjlLineEnd = "\r\n";

// Reply headers.
inline constexpr std::string_view kReplyInfoStatus = "@PJL INFO STATUS";
inline constexpr std::string_view kReplyUstatusDevice = "@PJL USTATUS DEVICE";
inline constexpr std::string_view kReplyUstatusJob = "@PJL USTATUS JOB";

// PJL status codes of the device status.
inline constexpr int kPjlStatusReady = 10001;

// What the printer's panel and status code say (INFO STATUS, USTATUS DEVICE).
struct DeviceStatus {
  int code = kPjlStatusReady;
  std::string display = "READY";  // UTF-8, shown in double quotes
  bool online = true;

  bool operator==(const DeviceStatus&) const = default;
};

// The header line, the body lines and the form feed. Control characters in a
// body line (a form feed would end the reply early, a line feed split the
// line) are written as "?".
std::string PjlReply(std::string_view header, std::initializer_list<std::string_view> body);

// CODE, DISPLAY and ONLINE lines under "@PJL INFO STATUS".
std::string InfoStatusReply(const DeviceStatus& status);
// The same lines under "@PJL USTATUS DEVICE" (sent unasked on a change).
std::string UstatusDeviceReply(const DeviceStatus& status);
// "@PJL USTATUS JOB", "START", NAME="name" (a job's PJL JOB command).
std::string UstatusJobStartReply(std::string_view name);
// "@PJL USTATUS JOB", "END", NAME="name", PAGES=n (its PJL EOJ command).
std::string UstatusJobEndReply(std::string_view name, std::uint32_t pages);

}  // namespace tarnsim
