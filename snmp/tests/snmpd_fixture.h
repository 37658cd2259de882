// Debian's snmpd as a test peer: on loopback only (a free port of 127.0.0.1
// and the same port of [::1]), with a generated configuration, its own
// persistent folder under a temporary directory, no MIBs, and killed when the
// object goes (also when a test fails; and by the kernel when the test
// program dies). The process is run by the shared fixture
// (tarntest::SnmpdProcess); this file holds the library tests' configuration.
#pragma once

#include <gtest/gtest.h>

#include <tarnplat/wintypes.h>
#include <tarnsnmp/pms_target.h>

#include <string>

#include "snmpd_peer.h"

namespace snmptest {

// What the generated configuration holds.
inline constexpr char kReadCommunity[] = "public";
inline constexpr char kWriteCommunity[] = "private";
// The library's built-in read community is accepted too.
inline constexpr char kBuiltInCommunity[] = "mirdak";
inline constexpr char kSysDescr[] = "tarn test agent";
inline constexpr char kSysDescrOid[] = "1.3.6.1.2.1.1.1.0";
// Fixed cells: a read-only INTEGER 42, a writable INTEGER 7 and a read-only text.
inline constexpr char kReadOnlyCell[] = "1.3.6.1.4.1.99999.1.1.0";
inline constexpr long kReadOnlyValue = 42;
inline constexpr char kWritableCell[] = "1.3.6.1.4.1.99999.1.2.0";
inline constexpr long kWritableValue = 7;
inline constexpr char kTextCell[] = "1.3.6.1.4.1.99999.1.3.0";
inline constexpr char kTextValue[] = "cell text";
// A one-column table: row i holds INTEGER i.
inline constexpr char kTableColumn[] = "1.3.6.1.4.1.99999.2.1.1";
inline constexpr int kTableRows = 10000;

struct V3User {
  const char* name;
  int level;  // library security level: 0 noAuthNoPriv, 1 authNoPriv, 2 authPriv
  int auth;   // 1 MD5, 2 SHA
  int priv;   // 1 DES, 2 AES
  const char* auth_pass;
  const char* priv_pass;
};
inline constexpr V3User kUserMd5Des{"md5des", 2, 1, 1, "md5des-auth-pass", "md5des-priv-pass"};
inline constexpr V3User kUserShaAes{"shaaes", 2, 2, 2, "shaaes-auth-pass", "shaaes-priv-pass"};
inline constexpr V3User kUserMd5Auth{"md5auth", 1, 1, 0, "md5auth-auth-pass", ""};

inline constexpr char kEngineId[] = "tarn-engine-1";

class Snmpd {
 public:
  // An agent with the given engine ID and table rows.
  explicit Snmpd(std::string engine_id = kEngineId, int rows = kTableRows);
  ~Snmpd();
  Snmpd(const Snmpd&) = delete;
  Snmpd& operator=(const Snmpd&) = delete;

  // Writes the configuration (first start), starts snmpd and waits until it
  // answers; false with the reason when it does not.
  bool start(std::string* why);
  void stop();
  bool restart(std::string* why) {
    stop();
    return start(why);
  }
  bool running() const { return process_.running(); }
  USHORT port() const { return process_.port(); }
  const std::string& dir() const { return process_.dir(); }
  const std::string& engine_id() const { return engine_id_; }
  // The agent's own log (for a failing test's message).
  std::string log() const { return process_.log(); }

 private:
  std::string config() const;

  std::string engine_id_;
  int rows_;
  tarntest::SnmpdProcess process_;
};

// Test suites sharing one agent: started before the suite's first test,
// stopped after its last; a test fails at once when it did not start.
class SnmpdSuite : public ::testing::Test {
 public:
  static Snmpd* agent() { return agent_; }

 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

 private:
  static Snmpd* agent_;
};

// A USM target for the user at host:port (1000 ms, one retry).
IPmsSnmpTarget* usm_target(const V3User& user, USHORT port, const char* host = "127.0.0.1",
                           IPmcNetworkAddress::EProtocol protocol = IPmcNetworkAddress::PROTOCOL_UDP);

// With TARN_SNMP_TEST_LOG set, the library's log goes to stdout with every
// level raised (for a failing test's story).
void log_to_stdout_when_asked();

// A UDP port free on both 127.0.0.1 and [::1] now (0 when none was found).
inline USHORT free_udp_port() { return tarntest::FreeUdpPort(); }

}  // namespace snmptest
