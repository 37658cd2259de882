// Printer descriptions: statements, table rows and their checks, and the
// cells they give an agent's configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tarnsim/printer_description.h"
#include "tarnsim/snmp_agent.h"

namespace tarnsim {
namespace {

// Checks how the text of a printer description becomes MIB cells and what snmpd is told about
// them. The tests parse short texts with ParsePrinterDescription and compare the fields, the cells
// or the error message; one loads description files from the source tree, and the last passes the
// parsed description on to SnmpdConfigText. Fixed and writable cells are kept in separate lists
// throughout.
TEST(PrinterDescription, StatementsGiveCellsInOidOrder) {
  PrinterDescription d;
  std::string error;
  // The text varies what the parser must accept: keywords in either case, OIDs with and without a
  // leading dot, a blank line, and a "#" that starts a comment outside quotes but is plain text in
  // "Lab # 1".
  ASSERT_TRUE(ParsePrinterDescription(
                  "# a printer\n"
                  "name \"p1\"\n"
                  "deviceid \"MFG:A;MDL:B;\"  # its device ID\n"
                  "system objectid=.1.3.6.1.4.1.253.8.62.1 name=\"Lab # 1\" location=\"Room 2\"\n"
                  "memory 65536\n"
                  "ROW prtInput 1.2 TYPE=4 name=\"Tray 1\" max=250\n"
                  "row hrDevice 7 type=1.3.6.1.2.1.25.3.1.5 descr=\"ROM\"\n"
                  "row hrPrinter 1 errors=0x0080\n"
                  "cell 1.3.6.1.4.1.99.1 string \"Text\"\n"
                  "\n"
                  "writable .1.3.6.1.4.1.99.2 5\n",
                  &d, &error))
      << error;
  EXPECT_EQ("p1", d.name);
  EXPECT_EQ("MFG:A;MDL:B;", d.deviceId);
  EXPECT_EQ("1.3.6.1.4.1.253.8.62.1", d.sysObjectId);
  EXPECT_EQ("Lab # 1", d.sysName);
  EXPECT_EQ("Room 2", d.sysLocation);
  using T = MibCell::Type;
  // The order is that of the OIDs, not of the statements: the prtInput row was written before
  // hrDevice but sorts after it, and column 13 follows column 9. A cell's OID is the column's with
  // the row index added, so index 1.2 ends the three prtInput cells.
  EXPECT_EQ((std::vector<MibCell>{
                {"1.3.6.1.2.1.25.2.2.0", T::kInteger, "65536"},
                {"1.3.6.1.2.1.25.3.2.1.1.7", T::kInteger, "7"},  // the index column
                {"1.3.6.1.2.1.25.3.2.1.2.7", T::kObjectId, "1.3.6.1.2.1.25.3.1.5"},
                {"1.3.6.1.2.1.25.3.2.1.3.7", T::kString, "ROM"},
                {"1.3.6.1.2.1.25.3.5.1.2.1", T::kOctets, "0080"},
                {"1.3.6.1.2.1.43.8.2.1.2.1.2", T::kInteger, "4"},
                {"1.3.6.1.2.1.43.8.2.1.9.1.2", T::kInteger, "250"},
                {"1.3.6.1.2.1.43.8.2.1.13.1.2", T::kString, "Tray 1"},
                {"1.3.6.1.4.1.99.1", T::kString, "Text"},
            }),
            d.cells);
  // The writable cell is absent from the fixed cells above, and its leading dot is gone.
  EXPECT_EQ((std::vector<MibCell>{{"1.3.6.1.4.1.99.2", T::kInteger, "5"}}), d.writable);
}

TEST(PrinterDescription, BadStatementsAreRefusedWithTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Unknown names are reported in upper case, as the parser reads them, whatever the text used.
  // "0x008" fails for its odd number of digits, and 99999999999 does not fit a 32-bit integer. A
  // cell given twice is reported by its OID without a line; for job A that OID ends in 1.65, the
  // length of the identifier and the code of "A".
  const Case cases[] = {
      {"name \"a\"\nrow prtNothing 1 a=1\n", "line 2: unknown table PRTNOTHING"},
      {"row prtInput type=4\n", "line 1: a row needs its index"},
      {"row prtInput 1.1 colour=4\n", "line 1: unknown column COLOUR of prtInput"},
      {"row prtInput 1.1 max=many\n", "line 1: bad value for max"},
      {"row prtInput 1.1 max\n", "line 1: no value for MAX"},
      {"row hrDevice 1 index=3\n", "line 1: unknown column INDEX of hrDevice"},  // the index is the row's
      {"row hrDevice 1 type=1..3\n", "line 1: bad value for type"},
      {"row hrPrinter 1 errors=0x008\n", "line 1: bad value for errors"},
      {"cell 1.3.6 counter 5\n", "line 1: a cell is OID, type and value"},
      {"cell 1.3.6 integer 99999999999\n", "line 1: bad value for 1.3.6"},
      {"writable 1.3.6 x\n", "line 1: a writable cell is OID and integer"},
      {"system colour=red\n", "line 1: unknown system value COLOUR"},
      {"memory\n", "line 1: cannot read \"memory\""},
      {"cell 1.3.6 integer 1\ncell 1.3.6 integer 2\n", "cell 1.3.6 given twice"},
      {"cell 1.3.6 gauge -1\n", "line 1: bad value for 1.3.6"},
      {"job\n", "line 1: a job needs an identifier of 1 to 8 bytes"},
      {"job \"123456789\"\n", "line 1: a job needs an identifier of 1 to 8 bytes"},
      {"job A state=13\n", "line 1: a job state is 1 to 12"},
      {"job A colour=4\n", "line 1: unknown job value COLOUR"},
      {"job A counta=-1\n", "line 1: bad value for counta"},
      {"job A timea=2010-13-01T00:00:00\n", "line 1: a job time is YYYY-MM-DDTHH:MM:SS"},
      {"job A\njob A\n", "cell 1.3.6.1.4.1.253.8.59.6.1.1.3.101.1.65 given twice"},
  };
  for (const Case& c : cases) {
    PrinterDescription d;
    // Set beforehand to show that a failure leaves the output alone. The first case has a valid
    // name statement before its bad line, and even that must not get through.
    d.name = "kept";
    std::string error;
    EXPECT_FALSE(ParsePrinterDescription(c.text, &d, &error)) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
    EXPECT_EQ("kept", d.name) << "a refused description changes nothing";
  }
}

TEST(PrinterDescription, AJobIsARowOfEachJobTableWithItsTextsAndCancelCell) {
  using T = MibCell::Type;
  PrinterDescription d;
  std::string error;
  // The count of 4000000000 is above 2147483647, the largest signed 32-bit value, so its cell
  // below must be a gauge.
  ASSERT_TRUE(ParsePrinterDescription("job \"Ab\" state=5 kind=17 counta=4000000000 texta=\"owner\" "
                                      "name=\"Report\" timea=2010-08-24T00:05:07\n",
                                      &d, &error))
      << error;
  // The identifier is part of the index: its length 2, then the character codes 65 and 98 for
  // "Ab". Case therefore matters.
  const std::string i = ".101.2.65.98";
  const std::string job = "1.3.6.1.4.1.253.8.59.";
  // Looks for a cell with the same OID, type and value, so a right value under the wrong type
  // fails too.
  auto has = [&](const std::string& oid, T type, const std::string& value) {
    return std::find(d.cells.begin(), d.cells.end(), MibCell{oid, type, value}) != d.cells.end();
  };
  EXPECT_TRUE(has(job + "6.1.1.4" + i, T::kObjectId, "1.3.6.1.4.1.253.8.58.2.5"));
  EXPECT_TRUE(has(job + "6.1.1.9" + i, T::kInteger, "17"));
  EXPECT_TRUE(has(job + "6.1.1.10" + i, T::kInteger, "0"));
  EXPECT_TRUE(has(job + "16.1.1.5" + i, T::kGauge, "4000000000"));
  EXPECT_TRUE(has(job + "6.1.1.5" + i, T::kInteger, "11"));
  EXPECT_TRUE(has("1.3.6.1.4.1.253.8.51.5.1.1.4.101.11.106", T::kString, "owner"));
  // The cell is there with empty text, although the statement gave no text for it.
  EXPECT_TRUE(has("1.3.6.1.4.1.253.8.51.5.1.1.4.101.12.106", T::kString, ""));
  EXPECT_TRUE(has(job + "6.1.1.3" + i, T::kString, "Report"));
  // The time is packed as hexadecimal bytes: 07DA is 2010, 08 the month, 18 day 24, then 00, 05
  // and 07 for the time of day, and a last 00 for tenths of a second.
  EXPECT_TRUE(has(job + "10.1.1.10" + i, T::kOctets, "07DA08180005070" "0"));
  EXPECT_TRUE(has(job + "16.1.1.4" + i, T::kOctets, "0000000000000000"));
  EXPECT_TRUE(has("1.3.6.1.4.1.253.8.51.3.1.1.1.1", T::kInteger, "1"));
  EXPECT_TRUE(has("1.3.6.1.4.1.253.8.51.4.1.1.7.1.1", T::kInteger, "106"));
  // Compares the whole list: the cancel cell is the only writable one, carries the job's index and
  // starts at 0.
  EXPECT_EQ((std::vector<MibCell>{{"1.3.6.1.4.1.253.8.76.3.2.1.1" + i, T::kInteger, "0"}}), d.writable);
}

TEST(PrinterDescription, TheTestPrintersLoad) {
  for (const char* file : {"tq820.txt", "tq410.txt"}) {
    PrinterDescription d;
    std::string error;
    // The path starts from the source directory, so the test does not depend on where it is run. A
    // failed load does not stop the loop, and the other file is still checked.
    EXPECT_TRUE(LoadPrinterDescription(std::string(TARN_SOURCE_DIR) + "/testdata/printers/" + file, &d, &error))
        << error;
    EXPECT_FALSE(d.deviceId.empty()) << file;
    EXPECT_FALSE(d.writable.empty()) << file;
  }
  PrinterDescription d;
  std::string error;
  EXPECT_FALSE(LoadPrinterDescription("/nonexistent/printer.txt", &d, &error));
  // The message joins the path with the system's text for the error.
  EXPECT_EQ("cannot read /nonexistent/printer.txt: No such file or directory", error);
}

TEST(SnmpdConfig, ADescriptionGivesSystemValuesFixedAndWritableCells) {
  PrinterDescription d;
  std::string error;
  // After C++ escaping the description holds ROM with one backslash before the x. The
  // configuration must show two, because ConfigQuoted escapes it for snmpd. The writable statement
  // gives no value, which makes it 0.
  ASSERT_TRUE(ParsePrinterDescription("system objectid=1.3.6.1.4.1.253.8.62.1 name=\"Lab 1\" location=\"R 2\"\n"
                                      "row hrPrinter 1 status=3 errors=0x0080\n"
                                      "row hrDevice 1 type=1.3.6.1.2.1.25.3.1.5 descr=\"ROM\\x\"\n"
                                      "writable 1.3.6.1.4.1.99.2\n",
                                      &d, &error))
      << error;
  // No read community or user is set, so those parts of the configuration are left out.
  SnmpAgentConfig c;
  c.port = 1;
  c.writeCommunity = "w1";
  // The configuration holds only a pointer, so the description must live until SnmpdConfigText
  // returns.
  c.description = &d;
  const std::string text = SnmpdConfigText(c);
  // Each expected text ends in a line feed, so a longer value cannot pass: "integer 3" does not
  // match "integer 30". The order of the lines is not checked.
  for (const char* line : {"rwcommunity w1 127.0.0.1\n", "rwcommunity6 w1 ::1\n", "sysobjectid .1.3.6.1.4.1.253.8.62.1\n",
                           "sysname Lab 1\n", "syslocation R 2\n", "override .1.3.6.1.2.1.25.3.5.1.1.1 integer 3\n",
                           "override .1.3.6.1.2.1.25.3.5.1.2.1 octet_str 0x0080\n",
                           "override .1.3.6.1.2.1.25.3.2.1.2.1 object_id .1.3.6.1.2.1.25.3.1.5\n",
                           "override .1.3.6.1.2.1.25.3.2.1.3.1 octet_str \"ROM\\\\x\"\n",
                           "override -rw .1.3.6.1.4.1.99.2 integer 0\n"}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line << "\nin:\n" << text;
  }
}

}  // namespace
}  // namespace tarnsim
