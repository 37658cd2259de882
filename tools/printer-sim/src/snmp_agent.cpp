// The state file, the pass_persist server and the snmpd configuration.
#include "tarnsim/snmp_agent.h"

#include "tarnsim/printer_description.h"
#include "tarnplat/tarnplat.h"
#include "tarntool/whole_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>
#include <system_error>

namespace tarnsim {
namespace {

// Carries the printer's changing values to snmpd by way of a text file. PrinterMibCells builds the
// cells in OID order, WriteMibState stores them one per line, and ServePassPersist reads that file
// afresh for each get or getnext and answers on its output stream. SnmpdConfigText writes the
// configuration that fixes the unchanging cells with override lines and names the helper command
// for two OID roots. A getnext takes the first later cell in the file, so the cells have to be
// stored in OID order.
struct TypeName {
  MibCell::Type type;
  std::string_view state;     // in the state file and pass_persist
  std::string_view override;  // in snmpd's override directive
};
// The state names must stay distinct, because ParseMibState maps them back to a type. The override
// names need not be: strings and octets share "octet_str" and differ just in how OverrideLine
// writes the value.
constexpr TypeName kTypeNames[] = {
    {MibCell::Type::kInteger, "integer", "integer"},
    {MibCell::Type::kString, "string", "octet_str"},
    {MibCell::Type::kObjectId, "objectid", "object_id"},
    {MibCell::Type::kOctets, "octet", "octet_str"},
    {MibCell::Type::kGauge, "gauge", "unsigned"},
};

// A type without a row falls back to the first one, integer.
const TypeName& NameOf(MibCell::Type type) {
  for (const TypeName& t : kTypeNames) {
    if (t.type == type) return t;
  }
  return kTypeNames[0];
}

// A value on one line: control characters (a line feed would end it) become "?".
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // The cast matters where char is signed: bytes of UTF-8 text would be negative there and count
    // as control characters. Tabs are replaced too, which keeps the fields of a state line apart.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return out;
}

// Reads numbers up to the first character that does not fit and keeps those before it: "1.3.x" and
// "1.3..6" both give {1, 3}, and text without a leading number gives an empty list.
std::vector<std::uint64_t> OidParts(std::string_view oid) {
  std::vector<std::uint64_t> parts;
  // snmpd writes OIDs with a leading dot and the cells carry none; dropping it lets the two forms
  // compare equal.
  if (!oid.empty() && oid.front() == '.') oid.remove_prefix(1);
  std::uint64_t v = 0;
  bool any = false;
  for (char c : oid) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<unsigned>(c - '0');
      any = true;
    } else if (c == '.' && any) {
      parts.push_back(v);
      v = 0;
      any = false;
    } else {
      break;
    }
  }
  if (any) parts.push_back(v);
  return parts;
}

// Compares whole numbers, not text, so 1.3.61 is not under 1.3.6. The root counts as under itself.
// The size test must come first, since std::equal reads as many parts of the OID as the root has.
bool IsUnder(std::string_view oid, std::string_view root) {
  const std::vector<std::uint64_t> o = OidParts(oid);
  const std::vector<std::uint64_t> r = OidParts(root);
  return o.size() >= r.size() && std::equal(r.begin(), r.end(), o.begin());
}

// The file's text; empty when there is none yet (or it cannot be read).
std::string ReadWhole(const std::filesystem::path& path) {
  std::vector<std::uint8_t> bytes;
  tarntool::ReadWholeFile(path.string(), &bytes);
  return std::string(bytes.begin(), bytes.end());
}

// Text inside double quotes for snmpd's configuration reader.
std::string ConfigQuoted(std::string_view text) {
  std::string out = "\"";
  for (char c : OneLine(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

}  // namespace

// Orders by number, part by part: 1.3.9 comes before 1.3.10, which a text comparison would turn
// round. An OID comes before those that extend it.
int CompareOids(std::string_view a, std::string_view b) {
  const std::vector<std::uint64_t> x = OidParts(a);
  const std::vector<std::uint64_t> y = OidParts(b);
  if (x < y) return -1;
  return x == y ? 0 : 1;
}

std::vector<MibCell> PrinterMibCells(const PrinterInfo& info, const std::vector<JobRow>& jobs) {
  std::vector<MibCell> cells;
  cells.push_back({std::string(kOidDisplayLanguage), MibCell::Type::kInteger,
                   std::to_string(DisplayLanguageId(info.displayLanguage))});
  for (const JobRow& row : jobs) {
    const std::string index = "." + std::to_string(row.index);
    cells.push_back({std::string(kOidJobNameColumn) + index, MibCell::Type::kString, row.name});
    cells.push_back({std::string(kOidJobStateColumn) + index, MibCell::Type::kInteger,
                     std::to_string(row.state)});
  }
  // The loop adds cells job by job (name.1, state.1, name.2, state.2), while an SNMP walk goes
  // through one column after the other.
  std::sort(cells.begin(), cells.end(),
            [](const MibCell& a, const MibCell& b) { return CompareOids(a.oid, b.oid) < 0; });
  return cells;
}

// Each line is OID, type and value with a tab between them. OneLine takes tabs and line feeds out
// of the OID and the value, so ParseMibState can split the line again.
std::string MibStateText(const std::vector<MibCell>& cells) {
  std::string out;
  for (const MibCell& c : cells) {
    out += OneLine(c.oid);
    out += '\t';
    out += NameOf(c.type).state;
    out += '\t';
    out += OneLine(c.value);
    out += '\n';
  }
  return out;
}

// Skips a line that lacks two tabs, has an unknown type or has no number in its OID, and keeps the
// others in file order.
std::vector<MibCell> ParseMibState(std::string_view text) {
  std::vector<MibCell> cells;
  while (!text.empty()) {
    // The last line may lack its line feed. For "ab" find gives npos, end becomes 2, and the
    // second clamp removes 2 characters instead of running past the text.
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    const std::size_t tab1 = line.find('\t');
    // Without a first tab the second is npos as well, so one test covers both cases.
    const std::size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    const std::string_view type = line.substr(tab1 + 1, tab2 - tab1 - 1);
    MibCell cell;
    cell.oid = std::string(line.substr(0, tab1));
    cell.value = std::string(line.substr(tab2 + 1));
    const TypeName* known = nullptr;
    for (const TypeName& t : kTypeNames) {
      if (t.state == type) known = &t;
    }
    if (!known) continue;
    cell.type = known->type;
    if (OidParts(cell.oid).empty()) continue;
    cells.push_back(std::move(cell));
  }
  return cells;
}

// On a failed write or close it returns false with the cause in errno.
bool WriteMibState(const std::filesystem::path& path, const std::vector<MibCell>& cells) {
  // snmpd's pass_persist helper reads the file at any moment: it must find
  // the old state or the new one whole, never a file being written. The new
  // state goes into a file of this process's own and is renamed over the
  // old one; a named pipe or device the path names is written straight into.
  // Not flushed to the disk: the state is rebuilt at every start.
  const std::string text = MibStateText(cells);
  TarnWholeFile file;
  if (!tarn_OpenWholeFile(path.string(), tarntool::kStagingMarker, 0644, &file)) return false;
  int error = 0;
  for (std::size_t done = 0; done < text.size() && error == 0;) {
    // A write may take only part of the text, so the loop goes on from what is done. An
    // interrupted call is repeated, and a result of 0, which sets no errno, counts as a full disk.
    const ssize_t n = ::write(file.fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : ENOSPC;
    else done += static_cast<std::size_t>(n);
  }
  // Closed after a failure too, with the outcome passed along. An error from writing is kept over
  // one from closing.
  const int closed = tarn_CloseWholeFile(&file, error == 0, false);
  if (error == 0) error = closed;
  // Set last, because the close may have changed errno.
  errno = error;
  return error == 0;
}

// Runs until its input ends. Each answer is flushed at once, since snmpd waits for it before it
// sends the next request.
void ServePassPersist(std::istream& in, std::ostream& out, const std::filesystem::path& stateFile,
                      std::string_view root) {
  std::string command;
  while (std::getline(in, command)) {
    if (!command.empty() && command.back() == '\r') command.pop_back();
    if (command == "PING") {
      out << "PONG\n" << std::flush;
      continue;
    }
    std::string oid;
    if (command == "set") {
      std::string value;
      // The OID and value lines of a set must be read even though it is refused; otherwise they
      // would be taken for the next commands.
      std::getline(in, oid);
      std::getline(in, value);
      out << "not-writable\n" << std::flush;
      continue;
    }
    if (command != "get" && command != "getnext") continue;  // unknown: no answer expected
    if (!std::getline(in, oid)) break;
    if (!oid.empty() && oid.back() == '\r') oid.pop_back();

    // Read again for each request, so a state renamed into place meanwhile is seen by the next
    // one.
    const std::vector<MibCell> cells = ParseMibState(ReadWhole(stateFile));
    const MibCell* found = nullptr;
    for (const MibCell& c : cells) {
      // Helpers for different roots can share one state file, so cells outside this root are
      // passed over.
      if (!IsUnder(c.oid, root)) continue;
      const int order = CompareOids(c.oid, oid);
      // A get needs the same OID, a getnext the first greater one. With cells r.1 and r.2, getnext
      // of r gives r.1, of r.1 gives r.2, and of r.2 NONE.
      if (command == "get" ? order == 0 : order > 0) {
        found = &c;
        break;
      }
    }
    if (!found) {
      out << "NONE\n" << std::flush;
    } else {
      out << '.' << found->oid << '\n'
          << NameOf(found->type).state << '\n'
          << found->value << '\n'
          << std::flush;
    }
  }
}

namespace {

// One override line: a fixed (or writable) cell.
std::string OverrideLine(const MibCell& cell, bool writable) {
  std::string line = writable ? "override -rw ." : "override .";
  line += cell.oid;
  line += ' ';
  line += NameOf(cell.type).override;
  line += ' ';
  // The value's form depends on the type: text is quoted, an object ID gets its leading dot, and
  // octets "0080" become 0x0080.
  switch (cell.type) {
    case MibCell::Type::kString: line += ConfigQuoted(cell.value); break;
    case MibCell::Type::kObjectId: line += "." + OneLine(cell.value); break;
    case MibCell::Type::kOctets: line += "0x" + OneLine(cell.value); break;
    case MibCell::Type::kInteger:
    case MibCell::Type::kGauge: line += OneLine(cell.value); break;
  }
  return line + "\n";
}

}  // namespace

std::string SnmpdConfigText(const SnmpAgentConfig& c) {
  std::ostringstream conf;
  const std::string port = std::to_string(c.port);
  // Listens on the loopback addresses only, with the same port for IPv4 and IPv6.
  conf << "agentaddress udp:127.0.0.1:" << port << ",udp6:[::1]:" << port << "\n"
       << "exactEngineID " << c.engineId << "\n"
       << "dontLogTCPWrappersConnects yes\n"
       << "sysdescr \"tarn printer simulator\"\n";
  if (!c.community.empty()) {
    conf << "rocommunity " << c.community << " 127.0.0.1\n"
         << "rocommunity6 " << c.community << " ::1\n";
  }
  if (c.user) {
    const SnmpV3User& u = *c.user;
    conf << "createUser " << u.name << " " << u.authProtocol << " " << ConfigQuoted(u.authPass);
    if (!u.privProtocol.empty()) conf << " " << u.privProtocol << " " << ConfigQuoted(u.privPass);
    // The user must use encryption when a privacy protocol is set, and authentication alone
    // otherwise.
    conf << "\nrouser " << u.name << (u.privProtocol.empty() ? " auth" : " priv") << "\n";
  }
  if (!c.writeCommunity.empty()) {
    conf << "rwcommunity " << c.writeCommunity << " 127.0.0.1\n"
         << "rwcommunity6 " << c.writeCommunity << " ::1\n";
  }
  conf << OverrideLine({std::string(kOidDeviceId), MibCell::Type::kString, c.deviceId}, false);
  if (const PrinterDescription* d = c.description) {
    if (!d->sysObjectId.empty()) conf << "sysobjectid ." << OneLine(d->sysObjectId) << "\n";
    if (!d->sysName.empty()) conf << "sysname " << OneLine(d->sysName) << "\n";
    if (!d->sysLocation.empty()) conf << "syslocation " << OneLine(d->sysLocation) << "\n";
    for (const MibCell& cell : d->cells) conf << OverrideLine(cell, false);
    for (const MibCell& cell : d->writable) conf << OverrideLine(cell, true);
  }
  // Each root gets a pass_persist line of its own, and both name the same state file.
  for (std::string_view root : {kOidPassLanguageRoot, kOidPassJobRoot}) {
    conf << "pass_persist ." << root << " " << c.simProgram.string() << " --pass-persist "
         << c.stateFile.string() << " " << root << "\n";
  }
  return conf.str();
}

}  // namespace tarnsim
