// The simulated printer on the network: snmpd beside it answers the device-ID
// cell, the display language and a job table that follows the jobs the
// simulator receives; v1-only and v3-only agents take only their version.
// Queried with net-snmp's command-line tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "sim_client.h"
#include "snmpd_peer.h"
#include "tarnsim/pjl_stream.h"
#include "tarnsim/server.h"
#include "tarnsim/snmp_agent.h"

namespace tarnsim {
namespace {

using namespace std::chrono_literals;
using tarntest::PrinterSnmpd;
using tarntest::PrinterSnmpdParams;
using test::Client;

const std::string kUelText(kUel);
// Used from both sides: the agent limited to SNMPv3 must accept this user, and the one limited to
// v1 must ignore it.
const SnmpV3User kShaAes{"shaaes", "SHA", "shaaes-auth-pass", "AES", "shaaes-priv-pass"};

// The standard output of a command (its errors go nowhere).
std::string Output(const std::string& command) {
  // Failure has no channel of its own: the exit status is not looked at, so a command that cannot
  // start, times out or reports an error simply gives "". The refusal tests rely on this.
  std::string out;
  // The command passes through the shell, so its arguments must hold no spaces or shell
  // characters. pclose as the deleter also waits for the tool to end.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>/dev/null").c_str(), "r"), pclose);
  if (!pipe) return out;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  return out;
}

// How long the tools wait for an answer. A question the agent takes is
// waited for far past any busy machine (the tool ends as soon as the answer
// comes); one it refuses is never answered, so a single short attempt
// settles it.
constexpr char kAnswered[] = "-t 30 -r 4";
// -r counts the tries after the first: kAnswered allows five of 30 s each, up to 150 s for a
// request, kRefused one of 1 s.
constexpr char kRefused[] = "-t 1 -r 0";

// Tool arguments for a community or a user.
std::string V1(const std::string& community, const char* wait = kAnswered) {
  return std::string("-v1 ") + wait + " -c " + community;
}
// authPriv makes the request both signed and encrypted, so both passwords must be right for an
// answer.
std::string V3(const SnmpV3User& u, const char* wait = kAnswered) {
  return std::string("-v3 ") + wait + " -l authPriv -u " + u.name + " -a " + u.authProtocol + " -A " + u.authPass +
         " -x " + u.privProtocol + " -X " + u.privPass;
}

class SnmpdTest : public ::testing::Test {
 protected:
  // Returns void because the ASSERT_ macros need it. Takes its parameters by value, so a test can
  // still compare answers with its own copy afterwards.
  void StartBoth(PrinterSnmpdParams params) {
    ServerOptions options;
    options.logFolder = folder_.path() / "log";
    options.stateFile = folder_.path() / "state.txt";
    server_ = std::make_unique<Server>(options);
    std::string why;
    ASSERT_TRUE(server_->Start(&why)) << why;
    // The server has to be running first: the agent takes the printer's device ID from it and
    // otherwise knows it only by the state file they share.
    agent_ = std::make_unique<PrinterSnmpd>(std::move(params), options.stateFile, server_->printer().DeviceIdText());
    ASSERT_TRUE(agent_->Start(&why)) << why;
  }

  // -Oqvn prints the bare value, a string in its quotes, then a line feed, which is why
  // expectations read "\"...\"\n". The leading dot makes the OID absolute.
  std::string Get(const std::string& version, std::string_view oid) {
    return Output("snmpget " + version + " -Oqvn 127.0.0.1:" + std::to_string(agent_->port()) + " ." +
               std::string(oid));
  }
  // Prints one line per cell with its full numeric OID and type, so counting line feeds counts
  // cells.
  std::string Walk(const std::string& version, std::string_view oid) {
    return Output("snmpwalk " + version + " -On 127.0.0.1:" + std::to_string(agent_->port()) + " ." +
               std::string(oid));
  }

  // One complete job on a connection of its own; waiting for the close keeps successive jobs in
  // order.
  void SendJob(const std::string& name) {
    Client client(server_->port());
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.Send(kUelText + "@PJL JOB NAME=\"" + name + "\"\r\n@PJL ENTER LANGUAGE=PCLXL\r\n) HP\n" +
                            kUelText + "@PJL EOJ NAME=\"" + name + "\"\r\n" + kUelText));
    client.EndSending();
    client.ReadToClose();
  }

  // Sends a command line to the port the jobs use and returns the whole reply, up to the server
  // closing the connection.
  std::string Side(const std::string& command) {
    Client client(server_->port());
    client.Send(command + "\n");
    return client.ReadToClose();
  }

  // Destroyed in reverse order: the agent, then the server, then the folder holding the files both
  // were given.
  test::ScratchFolder folder_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<PrinterSnmpd> agent_;
};

TEST_F(SnmpdTest, DeviceIdCellAndDisplayLanguage) {
  StartBoth(PrinterSnmpdParams{});
  const std::string v1 = V1("public");
  EXPECT_EQ("\"" + server_->printer().DeviceIdText() + "\"\n", Get(v1, kOidDeviceId)) << agent_->log();
  EXPECT_EQ("1\n", Get(v1, kOidDisplayLanguage));
  EXPECT_EQ("OK\n", Side("TARNSIM SET LANG=PORTUGUESE"));
  EXPECT_EQ("11\n", Get(v1, kOidDisplayLanguage));
  // The agent's own user answers too.
  EXPECT_EQ("11\n", Get(V3(*agent_->params().user), kOidDisplayLanguage));
}

TEST_F(SnmpdTest, TheJobTableFollowsTheSimulatorsJobs) {
  StartBoth(PrinterSnmpdParams{});
  const std::string v1 = V1("public");
  const std::string names(kOidJobNameColumn);
  const std::string states(kOidJobStateColumn);
  EXPECT_EQ("", Walk(v1, kOidJobNameColumn));

  SendJob("031111");
  ASSERT_EQ("OK\n", Side("TARNSIM SET HOLDJOBS=1"));
  SendJob("032222");
  // A job still open on its connection, then cancelled at the printer.
  Client open(server_->port());
  // No EOJ and no closing exit follow, and `open` lives to the end of the test, so this job stays
  // unfinished.
  ASSERT_TRUE(open.Send(kUelText + "@PJL JOB NAME=\"033333\"\r\n"));
  // Send can return before the server has read the bytes; without this wait the walk might find
  // only two rows.
  ASSERT_TRUE(test::WaitFor([&] { return server_->printer().JobRows().size() >= 3; }));

  EXPECT_EQ("." + names + ".1 = STRING: \"031111\"\n." + names + ".2 = STRING: \"032222\"\n." + names +
                ".3 = STRING: \"033333\"\n",
            Walk(v1, kOidJobNameColumn));
  // The first job ran before HOLDJOBS was set and is done (14); the held one and the open one both
  // still show 15.
  EXPECT_EQ("." + states + ".1 = INTEGER: 14\n." + states + ".2 = INTEGER: 15\n." + states + ".3 = INTEGER: 15\n",
            Walk(v1, kOidJobStateColumn));

  ASSERT_EQ("OK\n", Side("TARNSIM CANCEL"));
  ASSERT_EQ("OK\n", Side("TARNSIM SET HOLDJOBS=0"));
  // JobRows counts from 0 and the table from 1, so [2] is row .3. The cancelled job ends as 17,
  // while the released one ends as 14.
  ASSERT_TRUE(test::WaitFor([&] { return server_->printer().JobRows()[2].state != kJobRowPrinting; }));
  EXPECT_EQ("." + states + ".1 = INTEGER: 14\n." + states + ".2 = INTEGER: 14\n." + states + ".3 = INTEGER: 17\n",
            Walk(v1, kOidJobStateColumn));
  // The walk of the whole table ends at its last column.
  const std::string all = Walk(v1, kOidJobTable);
  // Three jobs times two columns, name and state, make six lines.
  EXPECT_EQ(6u, static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n'))) << all;
}

TEST_F(SnmpdTest, ALongDeviceIdIsServedWhole) {
  PrinterSnmpdParams params;
  // 62 characters before the x's, 240 of them and the last semicolon make 303, more than a
  // one-byte length can express.
  params.deviceId = "MFG:Venspar;MDL:Venspar TQ820 d;CMD:PJL,PCLXL;CLS:PRINTER;DES:" + std::string(240, 'x') + ";";
  ASSERT_GT(params.deviceId.size(), 300u);
  StartBoth(params);
  EXPECT_EQ("\"" + params.deviceId + "\"\n", Get(V1("public"), kOidDeviceId));
}

TEST_F(SnmpdTest, AV1OnlyAgentRefusesSnmpV3) {
  StartBoth(PrinterSnmpdParams::V1Only("sim-v1-only"));
  // An answer here shows that the agent is up, so the empty results below mean refusal.
  EXPECT_EQ("1\n", Get(V1("sim-v1-only"), kOidDisplayLanguage));
  EXPECT_EQ("", Get(V1("public", kRefused), kOidDisplayLanguage));
  EXPECT_EQ("", Get(V3(kShaAes, kRefused), kOidDisplayLanguage));
}

TEST_F(SnmpdTest, AV3OnlyAgentRefusesSnmpV1) {
  StartBoth(PrinterSnmpdParams::V3Only(kShaAes));
  EXPECT_EQ("1\n", Get(V3(kShaAes), kOidDisplayLanguage));
  EXPECT_EQ("", Get(V1("public", kRefused), kOidDisplayLanguage));
  // Name and authentication stay right; only the decryption of the request can fail.
  SnmpV3User wrong = kShaAes;
  wrong.privPass = "not-the-priv-pass";
  EXPECT_EQ("", Get(V3(wrong, kRefused), kOidDisplayLanguage));
}

std::string Printers(const char* file) { return std::string(TARN_SOURCE_DIR) + "/testdata/printers/" + file; }

TEST_F(SnmpdTest, PrintersOfTwoModelsComeFromTheirDescriptions) {
  struct Case {
    const char* file;
    const char* sysName;
    const char* objectId;
    std::size_t inputTrays;
    const char* memory;
    const char* model;
  };
  const Case cases[] = {
      {"tq820.txt", "TQ820 lab", ".1.3.6.1.4.1.297.1.11.93.1.36.7.1.1", 3, "262144", "MDL:Venspar TQ820 d;"},
      {"tq410.txt", "TQ410 desk", ".1.3.6.1.4.1.253.8.62.1.20.1.1.1", 1, "65536", "MDL:Venspar TQ410;"},
  };
  for (const Case& c : cases) {
    PrinterSnmpdParams params;
    params.description = Printers(c.file);
    StartBoth(params);
    const std::string v1 = V1("public");
    EXPECT_EQ(std::string("\"") + c.sysName + "\"\n", Get(v1, "1.3.6.1.2.1.1.5.0")) << agent_->log();
    EXPECT_EQ(std::string(c.objectId) + "\n", Get(v1, "1.3.6.1.2.1.1.2.0"));
    // The cell counts kilobytes: 262144 is 256 MB, 65536 is 64 MB.
    EXPECT_EQ(std::string(c.memory) + "\n", Get(v1, "1.3.6.1.2.1.25.2.2.0"));
    EXPECT_NE(std::string::npos, Get(v1, kOidDeviceId).find(c.model));
    // A column of the input table, with one line for each tray.
    const std::string trays = Walk(v1, "1.3.6.1.2.1.43.8.2.1.2");
    EXPECT_EQ(c.inputTrays, static_cast<std::size_t>(std::count(trays.begin(), trays.end(), '\n'))) << trays;
    // Nothing of the host the agent runs on: only the described devices and storage.
    const std::string host = Walk(v1, "1.3.6.1.2.1.25");
    EXPECT_EQ(std::string::npos, host.find("1.3.6.1.2.1.25.4.")) << "running software of the host";
    EXPECT_EQ(std::string::npos, host.find("1.3.6.1.2.1.25.1.")) << "host system values";
    // The simulator's cells are there beside the described ones.
    EXPECT_EQ("1\n", Get(v1, kOidDisplayLanguage));
    // The agent goes first, and both go before the next pass starts a new pair on the same folder.
    agent_.reset();
    server_.reset();
  }
}

TEST_F(SnmpdTest, TheJobCancelCellTakesAWriteWithTheWriteCommunityOnly) {
  PrinterSnmpdParams params;
  params.description = Printers("tq820.txt");
  params.writeCommunity = "sim-write";
  StartBoth(params);
  const std::string cell = "1.3.6.1.4.1.253.8.76.3.2.1.1.101.3.65.66.67";
  // Shared by both writes, so they differ only in community and wait.
  const std::string where = " 127.0.0.1:" + std::to_string(agent_->port()) + " ." + cell + " i 1414";
  EXPECT_EQ("0\n", Get(V1("public"), cell));
  EXPECT_EQ("", Output("snmpset " + V1("public", kRefused) + " -Oqv" + where));
  // Reading again tells a refused write from one that was carried out but not answered.
  EXPECT_EQ("0\n", Get(V1("public"), cell));
  EXPECT_EQ("1414\n", Output("snmpset " + V1("sim-write") + " -Oqv" + where));
  EXPECT_EQ("1414\n", Get(V1("public"), cell));
}

}  // namespace
}  // namespace tarnsim
