// Helpers of the option and printer-information tests: a parameter object
// of our own, the library pointed at a test agent's port, and a simulated
// printer's MIB for the scripted agent.
#pragma once

#include <gtest/gtest.h>

#include <tarnmgmt/qrt_info_connection.h>
#include <tarnmgmt/qrt_usm.h>

#include "fake_mib.h"
#include "scoped_env.h"

#include <tarnmgmt/qrt_port.h>

#include <cstdlib>
#include <string>

namespace mgbtest {

constexpr auto kUdp = IPmcNetworkAddress::PROTOCOL_UDP;
constexpr auto kUdp6 = IPmcNetworkAddress::PROTOCOL_UDP6;

// The supported model's sysObjectID.
inline constexpr char kSupportedObjectId[] = "1.3.6.1.4.1.297.1.11.93.1.36.7.1";

// SNMPv3 parameters as a session would hand them over.
class TestUsm final : public IQRTPluginUSM {
 public:
  void set(int, QRTUsmParams) override {}
  void destroy() override { delete this; }
  int get_version() override { return version; }
  const char* get_user() override { return user.c_str(); }
  int get_security_level() override { return level; }
  int get_auth_protocol() override { return auth; }
  int get_priv_protocol() override { return priv; }
  const char* get_auth_pass_phrase() override { return auth_pass.c_str(); }
  const char* get_priv_pass_phrase() override { return priv_pass.c_str(); }
  const char* get_context_name() override { return context.c_str(); }

  int version = 0;
  std::string user = "Kovdrive";
  int level = 2, auth = 1, priv = 1;
  std::string auth_pass = "usm-auth-secret";
  std::string priv_pass = "usm-priv-secret";
  std::string context;
};

// Requests of the library go to this port while the object lives.
class SnmpPortForTest : public snmptest::ScopedEnv {
 public:
  explicit SnmpPortForTest(USHORT port) : snmptest::ScopedEnv(QRT_SNMP_PORT_VARIABLE, std::to_string(port)) {}
};

// Printer-MIB entries.
inline std::string input_cell(int column, int row) {
  return "1.3.6.1.2.1.43.8.2.1." + std::to_string(column) + ".1." + std::to_string(row);
}

// A tray row of the Printer-MIB input table.
struct Tray {
  long type = 4;
  long dim_unit = 4;
  long feed = 297000;
  long xfeed = 210000;
  long capacity_unit = 8;
  long max = 250;
  long level = 125;
  std::string name = "Tray";
  std::string model = "PF";
  std::string description = "Paper tray";
  std::string media_type = "stationery";
};

inline void add_tray(FakeMib& mib, int row, const Tray& t) {
  mib.integer(input_cell(2, row), t.type);
  mib.integer(input_cell(3, row), t.dim_unit);
  mib.integer(input_cell(4, row), t.feed);
  mib.integer(input_cell(5, row), t.xfeed);
  mib.integer(input_cell(6, row), t.feed);
  mib.integer(input_cell(7, row), t.xfeed);
  mib.integer(input_cell(8, row), t.capacity_unit);
  mib.integer(input_cell(9, row), t.max);
  mib.integer(input_cell(10, row), t.level);
  mib.integer(input_cell(11, row), 0);
  mib.text(input_cell(12, row), "A4");
  mib.text(input_cell(13, row), t.name);
  mib.text(input_cell(15, row), t.model);
  mib.text(input_cell(18, row), t.description);
  mib.text(input_cell(21, row), t.media_type);
  mib.text(input_cell(22, row), "white");
}

// A small printer for the scripted agent: system group, memory, two device
// rows, a RAM storage row, a media path and the NetWare name; trays are
// added by the test.
inline void add_base_printer(FakeMib& mib, const char* object_id = kSupportedObjectId) {
  mib.object_id("1.3.6.1.2.1.1.2.0", object_id);
  mib.text("1.3.6.1.2.1.1.5.0", "fake name");
  mib.text("1.3.6.1.2.1.1.6.0", "fake location");
  mib.integer("1.3.6.1.2.1.25.2.2.0", 131071);
  mib.integer("1.3.6.1.2.1.25.2.3.1.1.1", 1);
  mib.object_id("1.3.6.1.2.1.25.2.3.1.2.1", "1.3.6.1.2.1.25.2.1.2");
  mib.integer("1.3.6.1.2.1.25.3.2.1.1.1", 1);
  mib.integer("1.3.6.1.2.1.25.3.2.1.1.5", 5);
  mib.text("1.3.6.1.2.1.25.3.2.1.3.1", "Printer Controller v1.2.3 - Processor");
  mib.text("1.3.6.1.2.1.25.3.2.1.3.5", "Network card");
  mib.integer("1.3.6.1.2.1.25.3.2.1.5.1", 2);
  mib.integer("1.3.6.1.2.1.25.3.2.1.5.5", 2);
  mib.integer("1.3.6.1.2.1.43.13.4.1.9.1.1", 2);
  mib.text("1.3.6.1.4.1.253.8.64.4.2.1.7.10.19159104", "fake-nw");
}

}  // namespace mgbtest
