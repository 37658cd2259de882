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
#include <vector>

namespace tarnsim {

inline constexpr char kFormFeed = '\f';
inline constexpr std::string_view kPjlLineEnd = "\r\n";

// Reply headers.
inline constexpr std::string_view kReplyInfoStatus = "@PJL INFO STATUS";
inline constexpr std::string_view kReplyUstatusDevice = "@PJL USTATUS DEVICE";
inline constexpr std::string_view kReplyUstatusJob = "@PJL USTATUS JOB";
inline constexpr std::string_view kReplyUstatusPage = "@PJL USTATUS PAGE";
inline constexpr std::string_view kReplyInfoServiceTag = "@PJL INFO SERVICETAG";
inline constexpr std::string_view kReplyInfoPageCount = "@PJL INFO PAGECOUNT";
inline constexpr std::string_view kReplyInfoConfig = "@PJL INFO CONFIG";
inline constexpr std::string_view kReplyInfoVariables = "@PJL INFO VARIABLES";
inline constexpr std::string_view kReplyInquire = "@PJL INQUIRE";
inline constexpr std::string_view kReplyDinquire = "@PJL DINQUIRE";
inline constexpr std::string_view kReplyEcho = "@PJL ECHO";
// A kind of unsolicited reply that readers do not know (the unknown-header knob).
inline constexpr std::string_view kReplyUstatusTimed = "@PJL USTATUS TIMED";

// How a job ended, in the RESULT line of its END reply.
inline constexpr std::string_view kJobResultHostCanceled = "HOST_CANCELED";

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
// line) are written as "?", except a tab, which begins the continuation
// lines of a listed item.
std::string PjlReply(std::string_view header, std::initializer_list<std::string_view> body);

// CODE, DISPLAY and ONLINE lines under "@PJL INFO STATUS".
std::string InfoStatusReply(const DeviceStatus& status);
// The same lines under "@PJL USTATUS DEVICE" (sent unasked on a change).
std::string UstatusDeviceReply(const DeviceStatus& status);
// "@PJL USTATUS JOB", "START", NAME="name" (a job's PJL JOB command).
std::string UstatusJobStartReply(std::string_view name);
// "@PJL USTATUS JOB", "END", NAME="name", PAGES=n (its PJL EOJ command), and
// RESULT=result when a result is given.
std::string UstatusJobEndReply(std::string_view name, std::uint32_t pages,
                               std::string_view result = {});
// "@PJL USTATUS JOB", "CANCELED", NAME="name", PAGES=n (cancelled at the panel).
std::string UstatusJobCanceledReply(std::string_view name, std::uint32_t pages);
// "@PJL USTATUS PAGE" and the page's number within its job.
std::string UstatusPageReply(std::uint32_t page);
// "@PJL INFO SERVICETAG" and the tag.
std::string InfoServiceTagReply(std::string_view tag);
// "@PJL INFO PAGECOUNT", PAGECOUNT=n.
std::string InfoPageCountReply(std::uint32_t pages);
// "@PJL INFO CONFIG" or "@PJL INFO VARIABLES" over the given lines.
std::string InfoLinesReply(std::string_view header, const std::vector<std::string>& lines);
// "@PJL INQUIRE NAME" or "@PJL DINQUIRE NAME", then the value.
std::string InquireReply(std::string_view header, std::string_view name, std::string_view value);
// "@PJL ECHO text", the header alone.
std::string EchoReply(std::string_view text);
// A reply under kReplyUstatusTimed whose lines would change a reader's state
// if it took them for a known reply.
std::string UnknownHeaderReply();

}  // namespace tarnsim
