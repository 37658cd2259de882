// What the agent beside the simulator serves: the cells of the printer's
// state, the state file, the pass_persist conversation and the generated
// snmpd configuration.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sim_client.h"
#include "tarnsim/printer.h"
#include "tarnsim/snmp_agent.h"

namespace tarnsim {
namespace {

using test::ReadFile;

// Each job row gives two cells, its name in column 3 and its state in column 9, and the cells are
// ordered by OID, so both names come before both states. Within a column row 9 stands before row
// 10, which sorting the OIDs as text would turn round.
TEST(MibCells, LanguageAndJobRowsInOidOrder) {
  PrinterInfo info;
  info.displayLanguage = "portuguese";
  // A tab separates the fields of a state line and a newline ends it, so either one inside a name
  // would break the format. The text carries a question mark for each.
  const std::vector<JobRow> rows = {{9, "nine", kJobRowDone, false}, {10, "ten\tx\ny", kJobRowPrinting, false}};
  const std::string text = MibStateText(PrinterMibCells(info, rows));
  // Row 10 after row 9 (numeric order), names on one line.
  EXPECT_EQ(
      "1.3.6.1.2.1.43.5.1.1.10\tinteger\t11\n"
      "1.3.6.1.4.1.253.8.59.6.1.1.3.9\tstring\tnine\n"
      "1.3.6.1.4.1.253.8.59.6.1.1.3.10\tstring\tten?x?y\n"
      "1.3.6.1.4.1.253.8.59.6.1.1.9.9\tinteger\t14\n"
      "1.3.6.1.4.1.253.8.59.6.1.1.9.10\tinteger\t15\n",
      text);
  // Parsing gives back the name as it was written: the replaced characters are not restored.
  EXPECT_EQ(PrinterMibCells(info, {{9, "nine", kJobRowDone, false}, {10, "ten?x?y", kJobRowPrinting, false}}),
            ParseMibState(text));
  // A language that is not on the panel reads 0.
  info.displayLanguage = "KLINGON";
  // The language cell comes first and is there even without job rows.
  EXPECT_EQ("0", PrinterMibCells(info, {})[0].value);
}

// OIDs are compared number by number, so 2 sorts before 10 although "10" is the smaller text.
TEST(MibCells, CompareOidsIsNumeric) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // A leading dot makes no difference, and an OID sorts before a longer one that it begins.
  // "1.3.x" compares equal to "1.3", so a part that is no number adds nothing.
  const Case cases[] = {
      {"1.3.6.1.2", "1.3.6.1.10", -1}, {".1.3.6", "1.3.6", 0},  {"1.3.6.1", "1.3.6", 1},
      {"1.3", "1.3.0", -1},            {"1.3.x", "1.3", 0},     {"", "1", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.order, CompareOids(c.a, c.b)) << c.a << " vs " << c.b;
}

// Each rejected line breaks a different rule: no tabs, an unknown type word, an OID that is not
// numeric, and a missing value field. One bad line does not cost the good ones.
TEST(MibCells, UnreadableStateLinesAreSkipped) {
  EXPECT_EQ((std::vector<MibCell>{{"1.2.3", MibCell::Type::kString, "ok"}}),
            ParseMibState("1.2.3\tstring\tok\nno tabs\n1.2.4\tbits\t5\nx.y\tinteger\t1\n1.2.5\tinteger"));
}

// Values travel as text, so the leading zeros of "0080" and a gauge of 4000000000, above the
// signed 32-bit maximum of 2147483647, have to come back unchanged.
TEST(MibCells, EveryTypeGoesThroughTheStateFile) {
  const std::vector<MibCell> cells = {{"1.2.1", MibCell::Type::kInteger, "-5"},
                                      {"1.2.2", MibCell::Type::kString, "text"},
                                      {"1.2.3", MibCell::Type::kObjectId, "1.3.6.1"},
                                      {"1.2.4", MibCell::Type::kOctets, "0080"},
                                      {"1.2.5", MibCell::Type::kGauge, "4000000000"}};
  EXPECT_EQ(cells, ParseMibState(MibStateText(cells)));
}

TEST(PassPersist, AnswersGetAndGetNextUnderItsRoot) {
  test::ScratchFolder folder;
  const auto state = folder.path() / "state.txt";
  PrinterInfo info;
  ASSERT_TRUE(WriteMibState(state, PrinterMibCells(info, {{1, "j1", kJobRowDone, false}})));
  // A request is a command line followed by an OID line, and a set adds a line with type and
  // value. A getnext on the root finds the first cell below it; one on the last cell finds NONE.
  std::istringstream in(
      "PING\n"
      "get\n.1.3.6.1.4.1.253.8.59.6.1.1.3.1\n"
      "getnext\n.1.3.6.1.4.1.253.8.59.6\n"
      "getnext\n.1.3.6.1.4.1.253.8.59.6.1.1.3.1\n"
      "getnext\n.1.3.6.1.4.1.253.8.59.6.1.1.9.1\n"
      "get\n.1.3.6.1.2.1.43.5.1.1.10\n"  // another root's cell
      "set\n.1.3.6.1.4.1.253.8.59.6.1.1.9.1\ninteger 17\n");
  std::ostringstream out;
  ServePassPersist(in, out, state, kOidPassJobRoot);
  EXPECT_EQ(
      "PONG\n"
      ".1.3.6.1.4.1.253.8.59.6.1.1.3.1\nstring\nj1\n"
      ".1.3.6.1.4.1.253.8.59.6.1.1.3.1\nstring\nj1\n"
      ".1.3.6.1.4.1.253.8.59.6.1.1.9.1\ninteger\n14\n"
      "NONE\n"
      "NONE\n"
      "not-writable\n",
      out.str());
  // The refused set must leave the state file as it was.
  EXPECT_EQ(MibStateText(PrinterMibCells(info, {{1, "j1", kJobRowDone, false}})), ReadFile(state));
}

// A state file that cannot be read counts as having no cells: both requests get their NONE and the
// conversation goes on.
TEST(PassPersist, AMissingStateFileAnswersNothing) {
  std::istringstream in("get\n.1.3.6.1.2.1.43.5.1.1.10\ngetnext\n.1\n");
  std::ostringstream out;
  ServePassPersist(in, out, "/nonexistent/state.txt", kOidPassLanguageRoot);
  EXPECT_EQ("NONE\nNONE\n", out.str());
}

TEST(SnmpdConfig, VersionsFollowTheGivenCommunityAndUser) {
  SnmpAgentConfig c;
  c.port = 16161;
  // The quotes and the backslash are there to be escaped: the expected override line has a
  // backslash before each of them.
  c.deviceId = "MFG:A \"q\";MDL:B\\C;";
  c.stateFile = "/s/state.txt";
  c.simProgram = "/b/tarn-printer-sim";
  c.community = "comm1";
  c.user = SnmpV3User{"u1", "SHA", "auth pass", "AES", "priv pass"};
  const std::string both = SnmpdConfigText(c);
  for (const char* line :
       {"agentaddress udp:127.0.0.1:16161,udp6:[::1]:16161\n", "rocommunity comm1 127.0.0.1\n",
        "rocommunity6 comm1 ::1\n", "createUser u1 SHA \"auth pass\" AES \"priv pass\"\nrouser u1 priv\n",
        "override .1.3.6.1.4.1.253.8.64.4.2.1.7.2.28110202 octet_str \"MFG:A \\\"q\\\";MDL:B\\\\C;\"\n",
        "pass_persist .1.3.6.1.2.1.43.5.1.1.10 /b/tarn-printer-sim --pass-persist /s/state.txt 1.3.6.1.2.1.43.5.1.1.10\n",
        "pass_persist .1.3.6.1.4.1.253.8.59.6 /b/tarn-printer-sim --pass-persist /s/state.txt "
        "1.3.6.1.4.1.253.8.59.6\n"}) {
    EXPECT_NE(std::string::npos, both.find(line)) << line << "\nin:\n" << both;
  }

  SnmpAgentConfig v1 = c;
  v1.user.reset();
  EXPECT_EQ(std::string::npos, SnmpdConfigText(v1).find("createUser"));
  EXPECT_EQ(std::string::npos, SnmpdConfigText(v1).find("rouser"));

  // Without a privacy protocol the user line ends after the authentication passphrase, even though
  // a privacy passphrase is still set, and the required level drops from priv to auth.
  SnmpAgentConfig v3 = c;
  v3.community.clear();
  v3.user->privProtocol.clear();
  const std::string text = SnmpdConfigText(v3);
  // This one search covers both rocommunity and rocommunity6.
  EXPECT_EQ(std::string::npos, text.find("community"));
  EXPECT_NE(std::string::npos, text.find("createUser u1 SHA \"auth pass\"\nrouser u1 auth\n"));
}

}  // namespace
}  // namespace tarnsim
