// Reading a printer description.
#include "tarnsim/printer_description.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <sstream>
#include <vector>

#include "tarnsim/pjl_stream.h"
#include "tarntool/numbers.h"
#include "tarntool/whole_file.h"

namespace tarnsim {
namespace {

using T = MibCell::Type;

// Each column has the name used in a ROW statement, its number in the MIB table and the type its
// value must have. ReadRow looks the name up, puts the number into the cell's OID and has
// CellValue check the text against the type.
constexpr MibColumn kHrDevice[] = {
    {"index", 1, T::kInteger}, {"type", 2, T::kObjectId}, {"descr", 3, T::kString},
    {"id", 4, T::kObjectId},   {"status", 5, T::kInteger}, {"errors", 6, T::kInteger}};
constexpr MibColumn kHrStorage[] = {
    {"index", 1, T::kInteger}, {"type", 2, T::kObjectId}, {"descr", 3, T::kString},
    {"units", 4, T::kInteger}, {"size", 5, T::kInteger},  {"used", 6, T::kInteger}};
// The errors column holds octets, so a description gives it as hexadecimal digits.
constexpr MibColumn kHrPrinter[] = {{"status", 1, T::kInteger}, {"errors", 2, T::kOctets}};
constexpr MibColumn kPrtGeneral[] = {{"localization", 2, T::kInteger}};
constexpr MibColumn kPrtLocalization[] = {
    {"language", 2, T::kString}, {"country", 3, T::kString}, {"charset", 4, T::kInteger}};
// Column 1, the row index, is left out here because kTables marks this table as having no index
// column to fill; the index appears only at the end of each cell's OID.
constexpr MibColumn kPrtInput[] = {
    {"type", 2, T::kInteger},          {"dimunit", 3, T::kInteger},     {"dimfeed", 4, T::kInteger},
    {"dimxfeed", 5, T::kInteger},      {"feed", 6, T::kInteger},        {"xfeed", 7, T::kInteger},
    {"capunit", 8, T::kInteger},       {"max", 9, T::kInteger},         {"level", 10, T::kInteger},
    {"status", 11, T::kInteger},       {"mediumname", 12, T::kString},  {"name", 13, T::kString},
    {"vendor", 14, T::kString},        {"model", 15, T::kString},       {"version", 16, T::kString},
    {"serial", 17, T::kString},        {"description", 18, T::kString}, {"security", 19, T::kInteger},
    {"mediaweight", 20, T::kInteger},  {"mediatype", 21, T::kString},   {"mediacolor", 22, T::kString},
    {"mediaformparts", 23, T::kInteger}};
// The numbers are those of the MIB and not positions in this list, hence the jump from 13 to 24.
constexpr MibColumn kPrtOutput[] = {
    {"type", 2, T::kInteger},     {"capunit", 3, T::kInteger},     {"max", 4, T::kInteger},
    {"remaining", 5, T::kInteger}, {"status", 6, T::kInteger},     {"name", 7, T::kString},
    {"vendor", 8, T::kString},    {"model", 9, T::kString},        {"version", 10, T::kString},
    {"serial", 11, T::kString},   {"description", 12, T::kString}, {"security", 13, T::kInteger},
    {"offset", 24, T::kInteger}};
constexpr MibColumn kPrtSupply[] = {
    {"marker", 2, T::kInteger},      {"colorant", 3, T::kInteger}, {"class", 4, T::kInteger},
    {"type", 5, T::kInteger},        {"description", 6, T::kString}, {"unit", 7, T::kInteger},
    {"max", 8, T::kInteger},         {"level", 9, T::kInteger}};
constexpr MibColumn kPrtMediaPath[] = {{"type", 9, T::kInteger}};
constexpr MibColumn kPrtAlert[] = {
    {"severity", 2, T::kInteger}, {"training", 3, T::kInteger},    {"group", 4, T::kInteger},
    {"groupindex", 5, T::kInteger}, {"location", 6, T::kInteger},  {"code", 7, T::kInteger},
    {"description", 8, T::kString}, {"time", 9, T::kInteger}};

// Each table has its name, the OID of its entry, the number of its index column and its columns.
// An index column of 0 means that no index cell is made. The statement row hrDevice 1 descr="X"
// gives the cell 1.3.6.1.2.1.25.3.2.1.3.1 with value X and, as the index column is 1, the cell
// 1.3.6.1.2.1.25.3.2.1.1.1 with value 1.
constexpr MibTable kTables[] = {
    {"hrDevice", "1.3.6.1.2.1.25.3.2.1", 1, kHrDevice},
    {"hrStorage", "1.3.6.1.2.1.25.2.3.1", 1, kHrStorage},
    {"hrPrinter", "1.3.6.1.2.1.25.3.5.1", 0, kHrPrinter},
    {"prtGeneral", "1.3.6.1.2.1.43.5.1.1", 0, kPrtGeneral},
    {"prtLocalization", "1.3.6.1.2.1.43.7.1.1", 0, kPrtLocalization},
    {"prtInput", "1.3.6.1.2.1.43.8.2.1", 0, kPrtInput},
    {"prtOutput", "1.3.6.1.2.1.43.9.2.1", 0, kPrtOutput},
    {"prtSupply", "1.3.6.1.2.1.43.11.1.1", 0, kPrtSupply},
    {"prtMediaPath", "1.3.6.1.2.1.43.13.4.1", 0, kPrtMediaPath},
    {"prtAlert", "1.3.6.1.2.1.43.18.1.1", 0, kPrtAlert},
};

constexpr std::string_view kMemoryOid = "1.3.6.1.2.1.25.2.2.0";  // hrMemorySize.0

// The enterprise job tables. A job's row in each is indexed by the table
// number, the identifier's length and its bytes; its texts are numbers into
// the printer's text table, which holds them per character set.
constexpr std::string_view kJobColumnRoot = "1.3.6.1.4.1.253.8.59.";
// Ends in a dot because the state number is appended directly: state 3 becomes
// 1.3.6.1.4.1.253.8.58.2.3.
constexpr std::string_view kJobStateValue = "1.3.6.1.4.1.253.8.58.2.";
// This and the cancel column have no dot at the end; ReadJob adds it with the index.
constexpr std::string_view kJobTextTable = "1.3.6.1.4.1.253.8.51.5.1.1.4";
constexpr std::string_view kJobCancelColumn = "1.3.6.1.4.1.253.8.76.3.2.1.1";
constexpr unsigned kJobTableNumber = 101;
// ReadJob's error texts spell out this limit and the number of states, so they have to change
// together.
constexpr std::size_t kJobIdMaxBytes = 8;
constexpr int kJobStates = 12;
// The printer's enterprise localization (device 1 uses localization 1) and
// its character set, UTF-8 by its MIBenum: the set the job texts are kept in.
constexpr std::string_view kEnterpriseLocalization = "1.3.6.1.4.1.253.8.51.3.1.1.1.1";
constexpr std::string_view kEnterpriseCharSet = "1.3.6.1.4.1.253.8.51.4.1.1.7.1.1";
constexpr unsigned kJobTextCharSet = 106;

// What a job value is and how its column holds it.
enum class JobValue {
  kState,   // 1 to 12: the column holds the state's object identifier
  kNumber,  // INTEGER
  kCount,   // Gauge32
  kText,    // the column holds the text's number in the text table
  kName,    // the text itself
  kTime,    // "YYYY-MM-DDTHH:MM:SS": a DateAndTime
};
struct JobColumn {
  std::string_view name;    // as written in a description
  std::string_view column;  // under kJobColumnRoot
  JobValue kind;
  std::string_view initial;
};
// The values a JOB statement can give, with what is used when one is missing. ReadJob numbers the
// texts in the order of this table and not of the statement, so moving a text row changes its
// number.
constexpr JobColumn kJobColumns[] = {
    {"state", "6.1.1.4", JobValue::kState, "3"},   {"kind", "6.1.1.9", JobValue::kNumber, "3"},
    {"detail", "6.1.1.10", JobValue::kNumber, "0"}, {"counta", "16.1.1.5", JobValue::kCount, "0"},
    {"countb", "16.1.1.6", JobValue::kCount, "0"},  {"texta", "6.1.1.5", JobValue::kText, ""},
    {"textb", "6.1.1.6", JobValue::kText, ""},      {"textc", "10.1.1.7", JobValue::kText, ""},
    {"name", "6.1.1.3", JobValue::kName, ""},       {"timea", "10.1.1.10", JobValue::kTime, ""},
    {"timeb", "16.1.1.4", JobValue::kTime, ""},     {"timec", "16.1.1.7", JobValue::kTime, ""},
};

// Accepts digits with single dots between them and one optional leading dot: ".1.3.6" and "5"
// pass, "1..3" and "1.3." do not. An empty text is refused.
bool IsDottedNumber(std::string_view s) {
  if (!s.empty() && s.front() == '.') s.remove_prefix(1);
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Looking at s[i - 1] is in bounds, because a dot at position 0 was ruled out above.
    if (s[i] == '.' ? s[i - 1] == '.' : (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

// Cells keep their OIDs without the leading dot, so both spellings in a description lead to the
// same cell.
std::string WithoutDot(std::string_view s) {
  if (!s.empty() && s.front() == '.') s.remove_prefix(1);
  return std::string(s);
}

// The range runs from the lowest signed to the highest unsigned 32-bit number, so one check serves
// both kinds. Negative numbers matter because Printer MIB levels use them as codes, such as -2 for
// unknown.
bool IsInteger(std::string_view s, long long low = -2147483648LL) {
  return tarntool::ParseNumber(s, low, 4294967295LL).has_value();
}

// A value of the type, as the cell keeps it; false when it is not one.
bool CellValue(T type, std::string_view text, std::string* value) {
  switch (type) {
    case T::kInteger:
      if (!IsInteger(text)) return false;
      break;
    case T::kGauge:
      // A gauge is unsigned, so the lower bound rises to 0.
      if (!IsInteger(text, 0)) return false;
      break;
    case T::kObjectId:
      if (!IsDottedNumber(text)) return false;
      *value = WithoutDot(text);
      return true;
    case T::kOctets: {
      // Both spellings occur: an unquoted word in a CELL statement arrives in upper case as 0X,
      // while a value after "=" keeps its 0x. The cell stores the digits alone, so "0x4000"
      // becomes "4000".
      if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") text.remove_prefix(2);
      // Two digits make one octet, so an odd count is refused, and so is a value without digits.
      if (text.empty() || text.size() % 2 != 0 ||
          !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
      break;
    }
    // Any text will do, the empty one included.
    case T::kString:
      break;
  }
  *value = std::string(text);
  return true;
}

bool TypeNamed(std::string_view name, T* type) {
  static constexpr std::pair<std::string_view, T> kNames[] = {
      {"INTEGER", T::kInteger}, {"STRING", T::kString}, {"OBJECTID", T::kObjectId}, {"OCTETS", T::kOctets},
      {"GAUGE", T::kGauge}};
  for (const auto& [n, t] : kNames) {
    if (PjlEquals(name, n)) {
      *type = t;
      return true;
    }
  }
  return false;
}

// The words of a statement: a word or a quoted text is a name without a
// value; NAME=value is a pair.
class Statement {
 public:
  // The line is split by the PJL option parser, so an unquoted word arrives in upper case and a
  // quoted one as written. Texts whose case matters need quotes in the description.
  explicit Statement(std::string_view line) : options_(ParsePjlOptions(line)) {}
  std::size_t size() const { return options_.size(); }
  const PjlOption& operator[](std::size_t i) const { return options_[i]; }
  // Word i without a value, else "".
  std::string Word(std::size_t i) const {
    // A position past the end and a NAME=value pair both give "", so callers can ask for a word
    // without checking the size first.
    return i < options_.size() && !options_[i].hasValue ? options_[i].name : std::string();
  }

 private:
  std::vector<PjlOption> options_;
};

// Returns false so that a reader can report and give up in one return statement.
bool Fail(std::size_t line, const std::string& reason, std::string* error) {
  *error = "line " + std::to_string(line) + ": " + reason;
  return false;
}

// Cells are added as the columns are read, so a failure can leave part of a row in *out.
// ParsePrinterDescription passes a local description and discards it on failure, so no caller sees
// the partial row.
bool ReadRow(const Statement& s, std::size_t line, PrinterDescription* out, std::string* error) {
  const std::string tableName = s.Word(1);
  const MibTable* table = nullptr;
  for (const MibTable& t : kTables) {
    if (PjlEquals(t.name, tableName)) table = &t;
  }
  if (!table) return Fail(line, "unknown table " + tableName, error);
  const std::string index = s.Word(2);
  // The index may have several parts: with 1.2, the description column of prtSupply becomes
  // 1.3.6.1.2.1.43.11.1.1.6.1.2.
  if (!IsDottedNumber(index)) return Fail(line, "a row needs its index", error);
  auto add = [&](const MibColumn& column, std::string_view text) {
    MibCell cell;
    cell.oid = std::string(table->entry) + "." + std::to_string(column.number) + "." + WithoutDot(index);
    cell.type = column.type;
    if (!CellValue(column.type, text, &cell.value)) {
      return Fail(line, "bad value for " + std::string(column.name), error);
    }
    out->cells.push_back(std::move(cell));
    return true;
  };
  // In tables that list their index as a column, the row's index is also a cell, filled in here
  // without being asked for.
  if (table->indexColumn != 0) {
    for (const MibColumn& c : table->columns) {
      if (c.number == table->indexColumn && !add(c, WithoutDot(index))) return false;
    }
  }
  for (std::size_t i = 3; i < s.size(); ++i) {
    if (!s[i].hasValue) return Fail(line, "no value for " + s[i].name, error);
    const MibColumn* column = nullptr;
    for (const MibColumn& c : table->columns) {
      // The index column is skipped, so writing index= in a statement is an unknown column and
      // cannot contradict the row's own index.
      if (PjlEquals(c.name, s[i].name) && c.number != table->indexColumn) column = &c;
    }
    if (!column) return Fail(line, "unknown column " + s[i].name + " of " + std::string(table->name), error);
    // A column given twice makes two cells with the same OID, which the duplicate check in
    // ParsePrinterDescription reports.
    if (!add(*column, s[i].value)) return false;
  }
  return true;
}

// "YYYY-MM-DDTHH:MM:SS" as the octets of a DateAndTime (deci-seconds 0, no
// zone); false when it is no such text.
bool DateAndTimeOctets(std::string_view text, std::string* hex) {
  unsigned year = 0, month = 0, day = 0, hour = 0, minutes = 0, seconds = 0;
  char tail = 0;
  // The trailing %c catches extra text: with anything after the seconds sscanf returns 7 instead
  // of 6. Seconds may be 60, for a leap second.
  if (std::sscanf(std::string(text).c_str(), "%4u-%2u-%2uT%2u:%2u:%2u%c", &year, &month, &day, &hour, &minutes,
                  &seconds, &tail) != 6 ||
      year > 65535 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minutes > 59 || seconds > 60)
    return false;
  // Eight octets make 16 hexadecimal digits, plus the closing zero byte. The time 14:07:09 fills
  // the last four octets as 0E070900.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%04X%02X%02X%02X%02X%02X00", year, month, day, hour, minutes, seconds);
  *hex = buf;
  return true;
}

// job ID [state=N] [kind=N] [detail=N] [counta=N] [countb=N] [texta=T]
//   [textb=T] [textc=T] [name=T] [timea=D] [timeb=D] [timec=D]
// One row of each enterprise job table, the texts in the text table, and the
// job's writable cancel cell.
bool ReadJob(const Statement& s, std::size_t line, std::size_t ordinal, PrinterDescription* out,
             std::string* error) {
  const std::string id = s.Word(1);
  if (id.empty() || id.size() > kJobIdMaxBytes) return Fail(line, "a job needs an identifier of 1 to 8 bytes", error);
  std::string index = std::to_string(kJobTableNumber) + "." + std::to_string(id.size());
  // The identifier enters the index by its byte values: AB gives 101.2.65.66. An unquoted
  // identifier is in upper case by now, so ab gives the same index. The loop variable is unsigned
  // so that bytes from 0x80 up do not turn negative.
  for (unsigned char c : id) index += "." + std::to_string(c);

  // Runs parallel to kJobColumns, starting from the initial values. If a statement gives a value
  // twice, the last one counts.
  std::string values[std::size(kJobColumns)];
  for (std::size_t c = 0; c < std::size(kJobColumns); ++c) values[c] = std::string(kJobColumns[c].initial);
  for (std::size_t i = 2; i < s.size(); ++i) {
    std::size_t c = 0;
    while (c < std::size(kJobColumns) && !PjlEquals(kJobColumns[c].name, s[i].name)) ++c;
    if (c == std::size(kJobColumns) || !s[i].hasValue) return Fail(line, "unknown job value " + s[i].name, error);
    values[c] = s[i].value;
  }
  // These two cells serve all jobs, so only the first job adds them; a second copy would fail the
  // duplicate check.
  if (ordinal == 1) {
    out->cells.push_back({std::string(kEnterpriseLocalization), T::kInteger, "1"});
    out->cells.push_back({std::string(kEnterpriseCharSet), T::kInteger, std::to_string(kJobTextCharSet)});
  }
  // Each job has its own block of ten: the first job's texts are 11, 12 and 13, the second's 21,
  // 22 and 23. More than nine text columns would run into the next job's block.
  unsigned textNumber = static_cast<unsigned>(ordinal) * 10;
  for (std::size_t c = 0; c < std::size(kJobColumns); ++c) {
    const JobColumn& column = kJobColumns[c];
    const std::string oid = std::string(kJobColumnRoot) + std::string(column.column) + "." + index;
    const std::string& v = values[c];
    MibCell cell{oid, T::kInteger, v};
    switch (column.kind) {
      case JobValue::kState:
        // IsInteger comes first so that stoll is only given a text already accepted as a number;
        // stoll throws on text it cannot read.
        if (!IsInteger(v, 1) || std::stoll(v) > kJobStates) return Fail(line, "a job state is 1 to 12", error);
        cell = {oid, T::kObjectId, std::string(kJobStateValue) + v};
        break;
      case JobValue::kNumber:
      case JobValue::kCount:
        cell.type = column.kind == JobValue::kCount ? T::kGauge : T::kInteger;
        if (!CellValue(cell.type, v, &cell.value)) return Fail(line, "bad value for " + std::string(column.name), error);
        break;
      case JobValue::kText:
        // The text goes into its own cell and the column holds only its number. For the first job
        // texta gets number 11, stored in the text table under 101.11.106. An empty text gets an
        // entry as well, so the number always leads somewhere.
        cell.value = std::to_string(++textNumber);
        out->cells.push_back({std::string(kJobTextTable) + "." + std::to_string(kJobTableNumber) + "." + cell.value +
                                  "." + std::to_string(kJobTextCharSet),
                              T::kString, v});
        break;
      case JobValue::kName:
        cell.type = T::kString;
        break;
      case JobValue::kTime:
        cell.type = T::kOctets;
        // A time that was not given becomes eight zero octets, the same length as a real one.
        if (v.empty()) {
          cell.value = "0000000000000000";
        } else if (!DateAndTimeOctets(v, &cell.value)) {
          return Fail(line, "a job time is YYYY-MM-DDTHH:MM:SS", error);
        }
        break;
    }
    out->cells.push_back(std::move(cell));
  }
  // The cancel cell goes into the separate list of writable cells and starts at 0.
  out->writable.push_back({std::string(kJobCancelColumn) + "." + index, T::kInteger, "0"});
  return true;
}

// Reads one statement, its keyword in any case. A known keyword with the wrong number of words
// falls through to the last branch and is reported as unreadable. The counter behind jobs lasts
// for the whole description, as it gives each job its text numbers.
bool ReadStatement(std::string_view text, std::size_t line, std::size_t* jobs, PrinterDescription* out,
                   std::string* error) {
  const Statement s(text);
  const std::string keyword = s.Word(0);
  if (PjlEquals(keyword, "NAME") && s.size() == 2) {
    out->name = s.Word(1);
  } else if (PjlEquals(keyword, "DEVICEID") && s.size() == 2) {
    // A device ID with blanks has to be quoted, or it would split into several words and fail the
    // size check.
    out->deviceId = s.Word(1);
  } else if (PjlEquals(keyword, "SYSTEM")) {
    for (std::size_t i = 1; i < s.size(); ++i) {
      const PjlOption& o = s[i];
      // The exact comparison works because unquoted names arrive in upper case. A malformed object
      // identifier matches no branch and is reported as an unknown system value.
      if (o.name == "OBJECTID" && o.hasValue && IsDottedNumber(o.value)) {
        out->sysObjectId = WithoutDot(o.value);
      } else if (o.name == "NAME" && o.hasValue) {
        out->sysName = o.value;
      } else if (o.name == "LOCATION" && o.hasValue) {
        out->sysLocation = o.value;
      } else {
        return Fail(line, "unknown system value " + o.name, error);
      }
    }
  } else if (PjlEquals(keyword, "MEMORY") && s.size() == 2 && IsInteger(s.Word(1))) {
    out->cells.push_back({std::string(kMemoryOid), T::kInteger, s.Word(1)});
  } else if (PjlEquals(keyword, "ROW")) {
    return ReadRow(s, line, out, error);
  } else if (PjlEquals(keyword, "JOB")) {
    // Incremented before use, so the first job has ordinal 1, the one that adds the shared cells.
    return ReadJob(s, line, ++*jobs, out, error);
  } else if (PjlEquals(keyword, "CELL") && s.size() == 4) {
    MibCell cell;
    if (!IsDottedNumber(s.Word(1)) || !TypeNamed(s.Word(2), &cell.type)) {
      return Fail(line, "a cell is OID, type and value", error);
    }
    cell.oid = WithoutDot(s.Word(1));
    if (!CellValue(cell.type, s.Word(3), &cell.value)) return Fail(line, "bad value for " + cell.oid, error);
    out->cells.push_back(std::move(cell));
  } else if (PjlEquals(keyword, "WRITABLE") && (s.size() == 2 || s.size() == 3)) {
    // The starting value may be left out and is then 0.
    const std::string value = s.size() == 3 ? s.Word(2) : "0";
    if (!IsDottedNumber(s.Word(1)) || !IsInteger(value)) return Fail(line, "a writable cell is OID and integer", error);
    out->writable.push_back({WithoutDot(s.Word(1)), T::kInteger, value});
  } else {
    return Fail(line, "cannot read \"" + std::string(text) + "\"", error);
  }
  return true;
}

}  // namespace

std::span<const MibTable> MibTables() { return kTables; }

// Collects everything in a local description and moves it to *out at the very end, so *out is
// untouched when anything fails.
bool ParsePrinterDescription(std::string_view text, PrinterDescription* out, std::string* error) {
  PrinterDescription d;
  std::size_t lineNumber = 0;
  std::size_t jobs = 0;
  while (!text.empty()) {
    // The two min calls cover a last line without a newline: find then returns npos, which is cut
    // to the rest of the text, and the removal stops at its end.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++lineNumber;
    // A "#" outside quotes begins a comment.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      // The state starts afresh on each line, so an unclosed quote hides a "#" only up to the end
      // of its own line.
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == '#' && !quoted) {
        line = line.substr(0, i);
        break;
      }
    }
    // Blank and comment lines are skipped only after being counted, so error messages name the
    // true line.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    if (!ReadStatement(line, lineNumber, &jobs, &d, error)) return false;
  }
  // Sorting puts cells with equal OIDs side by side, so the loop below only has to compare
  // neighbours. The writable cells are neither sorted nor checked.
  std::stable_sort(d.cells.begin(), d.cells.end(),
                   [](const MibCell& a, const MibCell& b) { return CompareOids(a.oid, b.oid) < 0; });
  for (std::size_t i = 1; i < d.cells.size(); ++i) {
    if (CompareOids(d.cells[i - 1].oid, d.cells[i].oid) == 0) {
      *error = "cell " + d.cells[i].oid + " given twice";
      return false;
    }
  }
  *out = std::move(d);
  return true;
}

bool LoadPrinterDescription(const std::filesystem::path& path, PrinterDescription* out, std::string* error) {
  std::vector<std::uint8_t> bytes;
  // ReadWholeFile returns a failure text, and an empty one means that the file was read.
  if (const std::string failure = tarntool::ReadWholeFile(path.string(), &bytes); !failure.empty()) {
    *error = failure;
    return false;
  }
  if (!ParsePrinterDescription(std::string(bytes.begin(), bytes.end()), out, error)) {
    *error = path.string() + ": " + *error;
    return false;
  }
  return true;
}

}  // namespace tarnsim
