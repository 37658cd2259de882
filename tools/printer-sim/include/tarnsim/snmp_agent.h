// The simulated printer on the network: what an SNMP agent beside it answers.
//
// Debian's snmpd is the agent. Its configuration is generated here: the
// device ID as a fixed cell, and the cells that follow the printer (display
// language, job table) served through snmpd's pass_persist protocol by this
// program, which reads them from a state file the running simulator keeps up
// to date. The state file is one cell per line, "OID<TAB>TYPE<TAB>VALUE",
// in OID order, replaced whole (written beside and renamed) on every change.
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnsim/printer.h"

namespace tarnsim {

// The printer's cells.
inline constexpr std::string_view kOidDeviceId = "1.3.6.1.4.1.253.8.64.4.2.1.7.2.28110202";
inline constexpr std::string_view kOidDisplayLanguage = "1.3.6.1.2.1.43.5.1.1.10";
inline constexpr std::string_view kOidJobTable = "1.3.6.1.4.1.253.8.59.6";
inline constexpr std::string_view kOidJobNameColumn = "1.3.6.1.4.1.253.8.59.6.1.1.3";
inline constexpr std::string_view kOidJobStateColumn = "1.3.6.1.4.1.253.8.59.6.1.1.9";
// The subtrees handed to pass_persist: the display language's cell and the job table.
inline constexpr std::string_view kOidPassLanguageRoot = kOidDisplayLanguage;
inline constexpr std::string_view kOidPassJobRoot = kOidJobTable;

struct MibCell {
  // pass_persist and snmpd's override name them integer, string, objectid,
  // octets (written in hex) and gauge (an unsigned 32-bit value).
  enum class Type { kInteger, kString, kObjectId, kOctets, kGauge };
  std::string oid;  // dotted, without a leading dot
  Type type = Type::kInteger;
  std::string value;

  bool operator==(const MibCell&) const = default;
};

// The cells of the printer's state, in OID order.
std::vector<MibCell> PrinterMibCells(const PrinterInfo& info, const std::vector<JobRow>& jobs);
// The state file's text and back (lines that cannot be read are skipped).
std::string MibStateText(const std::vector<MibCell>& cells);
std::vector<MibCell> ParseMibState(std::string_view text);
// Writes the file whole: beside its place, renamed there once written (a
// named pipe or device at `path` is written straight into, a symbolic link
// is followed); false with errno set when it fails.
bool WriteMibState(const std::filesystem::path& path, const std::vector<MibCell>& cells);

// Numeric OID order; -1, 0 or 1. Texts that are not dotted numbers sort by
// what can be read of them.
int CompareOids(std::string_view a, std::string_view b);

// snmpd's pass_persist conversation on `in`/`out`, for the cells under
// `root` in the state file (read again for every request). Returns at the end
// of `in`.
void ServePassPersist(std::istream& in, std::ostream& out, const std::filesystem::path& stateFile,
                      std::string_view root);

struct SnmpV3User {
  std::string name;
  std::string authProtocol = "MD5";  // "MD5" or "SHA"
  std::string authPass;
  std::string privProtocol = "DES";  // "DES", "AES", or "" for authNoPriv
  std::string privPass;
};

struct PrinterDescription;

// snmpd's modules that answer HOST-RESOURCES-MIB from the host it runs on;
// a simulated printer's agent runs without them ("snmpd -I -<these>"), so
// that every value is the generated one.
inline constexpr std::string_view kSnmpdHostModules =
    "hr_system,hrh_storage,hr_storage,hr_device,hr_other,hr_proc,hr_network,hr_print,hr_disk,"
    "hr_partition,hrh_filesys,hr_filesys,hrSWRunTable,hrSWRunPerfTable,hr_swrun,hr_swinst";

struct SnmpAgentConfig {
  std::uint16_t port = 0;           // UDP, on 127.0.0.1 and [::1]
  std::string community;            // "": no SNMPv1/v2c access
  std::string writeCommunity;       // "": no SNMPv1/v2c writes
  std::optional<SnmpV3User> user;   // none: no SNMPv3 access
  std::string engineId = "tarn-sim-engine";
  std::string deviceId;             // the fixed device-ID cell
  std::filesystem::path stateFile;
  std::filesystem::path simProgram;  // tarn-printer-sim, run by snmpd for pass_persist
  const PrinterDescription* description = nullptr;  // the printer's other cells, if any
};

// The snmpd configuration text (for "snmpd -C -c FILE").
std::string SnmpdConfigText(const SnmpAgentConfig& config);

}  // namespace tarnsim
