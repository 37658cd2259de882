// The outside tool (a C program that loads libtarnmgmt.so with dlopen) drives
// the whole API against two simulated printers of the supported model and
// one of another model; what it reads is checked here against the printers'
// descriptions, and the job cancel against the agent's cell.
#include <gtest/gtest.h>

#include "snmpd_peer.h"
#include "tarnsim/printer_description.h"

#include <tarnplat/testing/temp_root.h>

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The test starts three simulated SNMP agents, runs the external tool once against the ports of
// all three, and compares the text the tool prints with the descriptions the agents were started
// from. Output captures a command's text, Lines files the tool's lines under "<printer> <kind>",
// and Fields cuts one field out of each of them for comparison with the matching Column of a
// description. The tool must run between the two snmpget reads of the cancel cell, because the
// cancel is shown by the difference between them.
const std::string kPrinters = std::string(TARN_SOURCE_DIR) + "/testdata/printers/";
// The job-cancel cells of a described printer's jobs, and that of "ABC" of tq820.txt.
constexpr char kCancelCells[] = "1.3.6.1.4.1.253.8.76.3.2.1.1.101.";
// The index is the text's length followed by its character codes: 3, then 65, 66 and 67 for "ABC".
// The cell therefore falls under the kCancelCells prefix.
constexpr char kCancelCell[] = "1.3.6.1.4.1.253.8.76.3.2.1.1.101.3.65.66.67";
constexpr char kModel[] = "Venspar TQ820 d";

// The command goes through the shell, so callers quote paths and add 2>&1 themselves when they
// want the error output too. *status receives the raw wait status of pclose, to be decoded with
// WIFEXITED and WEXITSTATUS; if popen fails, it is not written and the text is empty.
std::string Output(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  *status = pclose(pipe);
  return out;
}

// The values of one column of a description's table, in index order.
std::vector<std::string> Column(const tarnsim::PrinterDescription& d, std::string_view table, std::string_view column) {
  // Table and column are looked up by name, and an unknown one gives an empty list. The order of
  // the result is the order of d.cells.
  std::vector<std::string> out;
  for (const tarnsim::MibTable& t : tarnsim::MibTables()) {
    if (t.name != table) continue;
    for (const tarnsim::MibColumn& c : t.columns) {
      if (c.name != column) continue;
      // The closing dot keeps column 1 from also matching column 10: "entry.1." is no prefix of
      // "entry.10.5".
      const std::string prefix = std::string(t.entry) + "." + std::to_string(c.number) + ".";
      for (const tarnsim::MibCell& cell : d.cells)
        if (cell.oid.rfind(prefix, 0) == 0) out.push_back(cell.value);
    }
  }
  return out;
}

// The tool's lines "<printer> <kind> <rest>", by printer and kind.
std::map<std::string, std::vector<std::string>> Lines(const std::string& output) {
  // "a cancel ABC 0" is filed as "ABC 0" under "a cancel". Repeated lines of one kind keep their
  // order, and a line of just two words still adds an empty entry, so sizes count lines.
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string who, kind;
    words >> who >> kind;
    std::string rest;
    std::getline(words, rest);
    // Extraction stops before the blank that follows the kind, so exactly one blank is dropped
    // here and further ones stay part of the text.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    out[who + " " + kind].push_back(rest);
  }
  return out;
}

// The field of a "|"-separated line.
std::string Field(const std::string& line, int index) {
  std::istringstream in(line);
  std::string f;
  // The reading happens in the condition, each pass overwriting f, so index counts from 0: index 1
  // of "x|y|z" gives "y". An index past the end leaves the last field read.
  for (int i = 0; i <= index && std::getline(in, f, '|'); ++i) {
  }
  return f;
}

// One entry per line in the tool's order, so comparing the result with a Column checks the number
// and order of rows as well as their values.
std::vector<std::string> Fields(const std::vector<std::string>& lines, int index) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(Field(l, index));
  return out;
}

class OutsideTool : public ::testing::Test {
 protected:
  // The same file is loaded into *d and handed to the agent, so expected and served values have
  // one source. The state file carries the description's name, which keeps the three agents'
  // states apart. The checks are EXPECT because gtest's ASSERT macros cannot be used in a function
  // that returns a value.
  std::unique_ptr<tarntest::PrinterSnmpd> Start(const std::string& file, tarnsim::PrinterDescription* d) {
    std::string why;
    EXPECT_TRUE(tarnsim::LoadPrinterDescription(kPrinters + file, d, &why)) << why;
    tarntest::PrinterSnmpdParams params;
    params.community = "public";
    params.writeCommunity = "private";
    params.description = kPrinters + file;
    auto agent = std::make_unique<tarntest::PrinterSnmpd>(params, std::string(root_.path()) + "/" + file + ".state", "");
    EXPECT_TRUE(agent->Start(&why)) << why;
    return agent;
  }
  tarn::testing::TempRoot root_;
};

TEST_F(OutsideTool, DrivesTheWholeApiAgainstTwoPrinters) {
  tarnsim::PrinterDescription da, db, dother;
  auto a = Start("tq820.txt", &da);
  auto b = Start("tq820s.txt", &db);
  auto other = Start("tq410.txt", &dother);
  int status = 0;
  const std::string cell_before =
      Output("snmpget -v1 -c public -Oqv 127.0.0.1:" + std::to_string(a->port()) + " " + kCancelCell + " 2>&1",
             &status);
  const std::string output =
      Output(std::string("TARN_MODULE_PATH=") + TARN_MODULE_DIR + " '" + TARN_OUTSIDE_TOOL + "' " + TARN_MODULE_DIR +
                 "/libtarnmgmt.so " + std::to_string(a->port()) + " " + std::to_string(b->port()) + " " +
                 std::to_string(other->port()) + " ABC 2>&1",
             &status);
  SCOPED_TRACE(output);
  // WEXITSTATUS means something only after a normal exit, so a tool killed by a signal has to fail
  // on WIFEXITED first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "every call answered as documented";
  // Looking up a missing key creates an empty list, so a line the tool never printed shows up
  // below as a mismatch.
  auto lines = Lines(output);
  EXPECT_EQ(lines["transport udp"], std::vector<std::string>{"1"});

  const struct {
    const char* who;
    const tarnsim::PrinterDescription* d;
  } printers[] = {{"a", &da}, {"b", &db}};
  for (const auto& p : printers) {
    const std::string w = p.who;
    SCOPED_TRACE("printer " + w);
    const tarnsim::PrinterDescription& d = *p.d;
    EXPECT_EQ(lines[w + " found"], std::vector<std::string>{"1"});
    EXPECT_EQ(lines[w + " device"], std::vector<std::string>{std::string("127.0.0.1|") + kModel + "||" + d.sysObjectId});
    EXPECT_EQ(lines[w + " supported"], std::vector<std::string>{"1"});
    // Ten options are expected whatever the printer, plus one for each named input in its
    // description.
    EXPECT_EQ(lines[w + " option"].size(), 10u + Column(d, "prtInput", "name").size());
    // The two options are searched for among all the lines, so their position does not matter.
    bool name_seen = false, location_seen = false;
    for (const auto& o : lines[w + " option"]) {
      name_seen = name_seen || o == "SysName 0 " + d.sysName;
      location_seen = location_seen || o == "SysLocation 0 " + d.sysLocation;
    }
    EXPECT_TRUE(name_seen) << "SysName";
    EXPECT_TRUE(location_seen) << "SysLocation";
    EXPECT_EQ(Fields(lines[w + " storage"], 3), Column(d, "hrStorage", "descr"));
    EXPECT_EQ(Fields(lines[w + " storage"], 2), Column(d, "hrStorage", "size"));
    EXPECT_EQ(Fields(lines[w + " storage"], 1), Column(d, "hrStorage", "units"));
    EXPECT_EQ(Fields(lines[w + " device-info"], 2), Column(d, "hrDevice", "descr"));
    EXPECT_EQ(Fields(lines[w + " device-info"], 1), Column(d, "hrDevice", "status"));
    EXPECT_EQ(Fields(lines[w + " input"], 3), Column(d, "prtInput", "name"));
    EXPECT_EQ(Fields(lines[w + " input"], 4), Column(d, "prtInput", "description"));
    EXPECT_EQ(Fields(lines[w + " input"], 1), Column(d, "prtInput", "max"));
    EXPECT_EQ(Fields(lines[w + " output"], 1), Column(d, "prtOutput", "name"));
    EXPECT_EQ(Fields(lines[w + " output"], 2), Column(d, "prtOutput", "description"));
    // Toners are the supplies of type toner (3); a waste-toner box is none.
    std::vector<std::string> toner_descriptions, toner_levels;
    const auto types = Column(d, "prtSupply", "type");
    // The index pairs the three columns row by row, which needs a value in every supply row for
    // each of them. With types "3", "4", "3", rows 0 and 2 are taken.
    for (std::size_t i = 0; i < types.size(); ++i)
      if (types[i] == "3") {
        toner_descriptions.push_back(Column(d, "prtSupply", "description")[i]);
        toner_levels.push_back(Column(d, "prtSupply", "level")[i]);
      }
    EXPECT_EQ(Fields(lines[w + " toner"], 2), toner_descriptions);
    EXPECT_EQ(Fields(lines[w + " toner"], 1), toner_levels);
    // One job per job-cancel cell; each job's name is a described text.
    std::size_t jobs = 0;
    // Each comparison adds 1 or 0. The count is taken from the writable cells, not from d.cells.
    for (const tarnsim::MibCell& c : d.writable) jobs += c.oid.rfind(kCancelCells, 0) == 0;
    EXPECT_EQ(lines[w + " jobs"], std::vector<std::string>{std::to_string(jobs)});
    for (const std::string& name : Fields(lines[w + " job"], 1)) {
      bool described = false;
      // The name may match any cell of the description; which job it belongs to is not checked.
      for (const tarnsim::MibCell& c : d.cells) described = described || c.value == name;
      EXPECT_TRUE(described) << name;
    }
    EXPECT_EQ(Fields(lines[w + " alert"], 2), Column(d, "prtAlert", "description"));
    EXPECT_EQ(Fields(lines[w + " alert"], 1), Column(d, "prtAlert", "code"));
    EXPECT_EQ(lines[w + " charset"].size(), 2u);
    EXPECT_EQ(lines[w + " printer"].size(), 1u);
  }
  // The loop compared two derived counts; the fixed number also catches a prefix that matches no
  // cell while the tool reports no jobs.
  EXPECT_EQ(lines["a jobs"], std::vector<std::string>{"2"}) << "tq820.txt describes two jobs";
  EXPECT_EQ(lines["a cancel"], std::vector<std::string>{"ABC 0"});
  int get_status = 0;
  // This repeats the command used before the tool ran, so the two texts can be compared directly.
  // Agent a must still be running here.
  const std::string cell_after =
      Output("snmpget -v1 -c public -Oqv 127.0.0.1:" + std::to_string(a->port()) + " " + kCancelCell + " 2>&1",
             &get_status);
  EXPECT_NE(cell_after, cell_before) << "the agent's job-cancel cell was written";
  EXPECT_EQ(lines["other init"], std::vector<std::string>{"-2"}) << "a printer of another model is refused";
  EXPECT_EQ(lines["other supported"], std::vector<std::string>{"0"});
  EXPECT_EQ(lines["other alerts"], std::vector<std::string>{"-8"});
}

}  // namespace
