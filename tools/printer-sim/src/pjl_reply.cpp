// Building PJL replies.
#include "tarnsim/pjl_reply.h"

namespace tarnsim {
namespace {

// Builds the texts the printer sends back over PJL, one function for each kind of reply. The
// public functions turn their arguments into KEY=value lines and pass them with a header to Reply,
// directly or through PjlReply, and Reply does the framing: header line, body lines, form feed.
// The lines travel as string views, so the strings behind them must live until Reply has copied
// them, which locals and temporaries of the same call do. Nothing is kept between calls.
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

// Control characters become "?", because a line end or form feed inside a value would look like
// the end of the line or reply: a display text of A, newline, B goes out as "A?B". Tabs survive in
// body lines, where they indent list entries, but not in the header. The cast to unsigned char
// keeps bytes from 0x80 up, such as UTF-8, from counting as negative and being replaced.
template <typename Lines>
std::string Reply(std::string_view header, const Lines& body) {
  std::string out;
  for (char c : header) out += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  out += kPjlLineEnd;
  for (std::string_view line : body) {
    for (char c : line) out += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? '?' : c;
    out += kPjlLineEnd;
  }
  out += kFormFeed;
  return out;
}

std::string Joined(std::string_view a, std::string_view b) {
  std::string out(a);
  out += ' ';
  out += b;
  return out;
}

}  // namespace

std::string PjlReply(std::string_view header, std::initializer_list<std::string_view> body) {
  return Reply(header, body);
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

// An empty result leaves the RESULT line out altogether instead of sending it without a value.
std::string UstatusJobEndReply(std::string_view name, std::uint32_t pages, std::string_view result) {
  const std::string count = "PAGES=" + std::to_string(pages);
  if (result.empty()) return PjlReply(kReplyUstatusJob, {"END", Quoted("NAME", name), count});
  return PjlReply(kReplyUstatusJob, {"END", Quoted("NAME", name), count, "RESULT=" + std::string(result)});
}

std::string UstatusJobCanceledReply(std::string_view name, std::uint32_t pages) {
  return PjlReply(kReplyUstatusJob, {"CANCELED", Quoted("NAME", name), "PAGES=" + std::to_string(pages)});
}

std::string UstatusPageReply(std::uint32_t page) {
  return PjlReply(kReplyUstatusPage, {std::to_string(page)});
}

std::string InfoServiceTagReply(std::string_view tag) { return PjlReply(kReplyInfoServiceTag, {tag}); }

std::string InfoPageCountReply(std::uint32_t pages) {
  return PjlReply(kReplyInfoPageCount, {"PAGECOUNT=" + std::to_string(pages)});
}

std::string InfoLinesReply(std::string_view header, const std::vector<std::string>& lines) {
  return Reply(header, lines);
}

// The queried name becomes part of the header line, and the value stands alone as the single body
// line.
std::string InquireReply(std::string_view header, std::string_view name, std::string_view value) {
  return PjlReply(Joined(header, name), {value});
}

// The echoed text sits on the header line, so the body is empty. The vector is spelled out because
// Reply cannot deduce its Lines type from empty braces.
std::string EchoReply(std::string_view text) {
  return Reply(Joined(kReplyEcho, text), std::vector<std::string>{});
}

std::string UnknownHeaderReply() {
  return PjlReply(kReplyUstatusTimed, {"CODE=40000", "DISPLAY=\"TIMED STATUS\"", "ONLINE=FALSE"});
}

}  // namespace tarnsim
