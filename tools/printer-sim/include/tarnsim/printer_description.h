// A simulated network printer's standard MIB face, from one description
// file, so that printers of several models and shapes are files in testdata/.
//
// One statement per line, words separated by blanks, "#" to the end of a
// line a comment. Keywords, table and column names are read in any case; a
// bare word is read in upper case, so a text whose case matters (or that
// holds blanks) is written in double quotes, as are values after "=":
//
//   name tq820                         what tests call it
//   deviceid "MFG:...;MDL:...;"        the device-ID cell's text
//   system objectid=1.3.6.1.4.1.253.8.62.1 name="Lab TQ820" location="Room 2"
//   memory 262144                      hrMemorySize (KB)
//   row TABLE INDEX COLUMN=value ...   one row of a known table (below)
//   cell OID integer|string|objectid|octets|gauge VALUE   any other cell
//   writable OID [VALUE]               a writable INTEGER cell (0 at start)
//   job ID state=N kind=N ...          one job of the enterprise job tables
//
// A job (an identifier of 1 to 8 bytes) is a row of each enterprise job
// table indexed by 101, the identifier's length and its bytes, with
// state=1..12, kind, detail (INTEGER), counta, countb (Gauge32), texta,
// textb, textc (texts of the printer's text table, kept in UTF-8 (106), the
// enterprise character set of localization 1), name (a text) and timea,
// timeb, timec (YYYY-MM-DDTHH:MM:SS, as DateAndTime), and its writable
// job-cancel cell. The simulator's own job rows (tarnsim/snmp_agent.h) share
// the job table's name and state columns under other indexes.
//
// Tables and their columns are rows of `kMibTables`; an octets value is
// written in hex ("0x0080"). Tables with an index column get it from the
// row's index. Every value is checked when the file is read.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnsim/snmp_agent.h"

namespace tarnsim {

struct MibColumn {
  std::string_view name;  // as written in a description (any case)
  unsigned number;
  MibCell::Type type;
};

struct MibTable {
  std::string_view name;
  std::string_view entry;   // the entry's OID; a cell is entry.column.index
  unsigned indexColumn;     // the column that repeats the index, 0: none
  std::span<const MibColumn> columns;
};

// The tables a description may fill (HOST-RESOURCES-MIB and Printer-MIB).
std::span<const MibTable> MibTables();

struct PrinterDescription {
  std::string name;
  std::string deviceId;
  std::string sysObjectId;  // dotted, without a leading dot; "" leaves snmpd's own
  std::string sysName;
  std::string sysLocation;
  std::vector<MibCell> cells;     // fixed cells, in OID order
  std::vector<MibCell> writable;  // writable INTEGER cells with their first values
};

// False with "line N: reason" when a statement cannot be read.
bool ParsePrinterDescription(std::string_view text, PrinterDescription* out, std::string* error);
bool LoadPrinterDescription(const std::filesystem::path& path, PrinterDescription* out, std::string* error);

}  // namespace tarnsim
