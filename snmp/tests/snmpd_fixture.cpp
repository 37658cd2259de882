/*
 * Turns the constants of the header into an snmpd configuration text and hands it to the shared
 * process object, which runs the agent. start() prepares the process before it asks for the text,
 * since config() writes port() into the agent addresses. SnmpdSuite keeps one agent in a static
 * pointer for a whole suite, and usm_target() makes a library target from the same V3User records
 * that config() turns into agent users.
 */
#include "snmpd_fixture.h"

#include <tarnsnmp/pmc_log.h>

#include "snmp_test_util.h"

#include <cstdlib>
#include <sstream>

namespace snmptest {
namespace {

// The library loads the socket library from the module folder; a test program
// run by hand finds it there too.
const bool g_module_path = setenv("TARN_MODULE_PATH", TARN_MODULE_DIR, 0) == 0;

}  // namespace

void log_to_stdout_when_asked() {
  static bool done = false;
  // The flag is set only once logging is on, so several Snmpd objects add the appender a single
  // time; without the variable every call ends here.
  if (done || !std::getenv("TARN_SNMP_TEST_LOG")) return;
  done = true;
  CPmcLogManager* m = pmc_log_manager();
  m->root()->add_appender(m->get_appender("stdout", "test"));
  m->root()->set_level_mask(PMC_LOG_ALL);
}

Snmpd::Snmpd(std::string engine_id, int rows) : engine_id_(std::move(engine_id)), rows_(rows) {
  log_to_stdout_when_asked();
}

Snmpd::~Snmpd() = default;

std::string Snmpd::config() const {
  std::ostringstream conf;
  const std::string p = std::to_string(port());
  conf << "agentaddress udp:127.0.0.1:" << p << ",udp6:[::1]:" << p << "\n"
       << "exactEngineID " << engine_id_ << "\n"
       << "dontLogTCPWrappersConnects yes\n"
       << "sysdescr " << kSysDescr << "\n";
  for (const char* c : {kReadCommunity, kBuiltInCommunity}) {
    conf << "rocommunity " << c << " 127.0.0.1\n"
         << "rocommunity6 " << c << " ::1\n";
  }
  conf << "rwcommunity " << kWriteCommunity << " 127.0.0.1\n"
       << "rwcommunity6 " << kWriteCommunity << " ::1\n";
  for (const V3User& u : {kUserMd5Des, kUserShaAes, kUserMd5Auth}) {
    conf << "createUser " << u.name << " " << (u.auth == 1 ? "MD5" : "SHA") << " \"" << u.auth_pass << "\"";
    if (u.level == 2) conf << " " << (u.priv == 1 ? "DES" : "AES") << " \"" << u.priv_pass << "\"";
    // The level decides the access as well: kUserMd5Auth (level 1) gets no privacy part and a
    // rouser line with "auth", while a level 2 user gets rwuser with "priv", so snmpd takes that
    // user's requests only when encrypted.
    conf << "\n" << (u.level == 2 ? "rwuser " : "rouser ") << u.name << (u.level == 2 ? " priv" : " auth") << "\n";
  }
  conf << "override ." << kReadOnlyCell << " integer " << kReadOnlyValue << "\n"
       << "override -rw ." << kWritableCell << " integer " << kWritableValue << "\n"
       << "override ." << kTextCell << " octet_str \"" << kTextValue << "\"\n";
  for (int i = 1; i <= rows_; ++i) conf << "override ." << kTableColumn << "." << i << " integer " << i << "\n";
  return conf.str();
}

bool Snmpd::start(std::string* why) {
  // The configuration names the port, so the port is chosen first.
  return process_.Prepare(why) && process_.Start(config(), why);
}

void Snmpd::stop() { process_.Stop(); }

Snmpd* SnmpdSuite::agent_ = nullptr;

void SnmpdSuite::SetUpTestSuite() {
  agent_ = new Snmpd();
  std::string why;
  if (!agent_->start(&why)) {
    delete agent_;
    // SetUp() tests this pointer, so it must be null after a failed start. GTEST_FAIL returns from
    // the function and therefore comes last.
    agent_ = nullptr;
    GTEST_FAIL() << why;
  }
}

void SnmpdSuite::TearDownTestSuite() {
  delete agent_;
  agent_ = nullptr;
}

void SnmpdSuite::SetUp() { ASSERT_NE(agent_, nullptr) << "snmpd did not start"; }

IPmsSnmpTarget* usm_target(const V3User& user, USHORT port, const char* host, IPmcNetworkAddress::EProtocol protocol) {
  IPmsSnmpTarget* t = pms_create_usm_target(nullptr);
  t->set_version(PMS_SNMP_V3);
  t->set_timeout(1000);
  t->set_retries(1);
  auto* a = new FakeAddress(host, port);
  a->set_protocol(protocol);
  t->set_address(a);
  // The target has its own clone by now, so this one is released here.
  a->destroy();
  IPmsUsmTarget* u = pms_usm_of(t);
  u->set_user(user.name);
  u->set_security_level(user.level);
  u->set_auth_protocol(user.auth);
  u->set_priv_protocol(user.priv);
  u->set_auth_pass_phrase(user.auth_pass);
  u->set_priv_pass_phrase(user.priv_pass);
  return t;
}

}  // namespace snmptest
