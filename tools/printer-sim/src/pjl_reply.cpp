// Building PJL replies.
#include "tarnsim/pjl_reply.h"

namespace tarnsim {
namespace {

std::string StatusLines(std::string_view header, const DeviceStatus& s) {
  const std::string code = "CODE=" + std::to_string(s.code);
  const std::string display = "DISPLAY=\"" + s.display + "\"";
  return PjlReply(header, {code, display, s.online ? "ONLINE=TRUE" : "ONLINE=FALSE"});
}

std::string Quoted(std::string_view key, std::string_view value) {
  std::string line(key);
  line += "=\"";
  line += value;
  line += '"';
  return line;
}

}  // namespace

std::string PjlReply(std::string_view header, std::initializer_list<std::string_view> body) {
  std::string out(header);
  out += kPjlLineEnd;
  for (std::string_view line : body) {
    for (char c : line) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    out += kPjlLineEnd;
  }
  out += kFormFeed;
  return out;
}

std::string InfoStatusReply(const DeviceStatus& status) {
  return StatusLines(kReplyInfoStatus, status);
}

std::string UstatusDeviceReply(const DeviceStatus& status) {
  return StatusLines(kReplyUstatusDevice, status);
}

std::string UstatusJobStartReply(std::string_view name) {
  return PjlReply(kReplyUstatusJob, {"START", Quoted("NAME", name)});
}

std::string UstatusJobEndReply(std::string_view name, std::uint32_t pages) {
  return PjlReply(kReplyUstatusJob, {"END", Quoted("NAME", name), "PAGES=" + std::to_string(pages)});
}

}  // namespace tarnsim
