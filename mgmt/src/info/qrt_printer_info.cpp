// The printer-information object: table readers, character sets, jobs and
// job cancelling.
#include <tarnmgmt/qrt_printer_info.h>
#include <tarnmgmt/qrt_trace.h>
#include <tarnsnmp/pmc_result.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "qrt_info_mib.h"
#include "qrt_info_request.h"
#include "tarnplat/byte_order.h"

namespace {

// A lookup table: object-identifier texts "prefix.code" for the listed
// codes; a text that is none of them gives 0.
struct CodeTable {
  // Written without a closing dot; lookup tests for the dot itself.
  const char* prefix;
  // A view of one of the constant arrays below, which must outlive the table.
  std::span<const LONG> codes;
};

constexpr LONG kStorageTypeCodes[] = {1, 2, 3, 4, 5, 6, 7, 8};
// The numbers have gaps: 7 to 9 are not listed, so a type ending in one of them gives 0.
constexpr LONG kDeviceTypeCodes[] = {1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
constexpr LONG kEnterpriseDeviceTypeCodes[] = {101, 102, 103, 104, 105, 106, 107, 108, 109, 151,
                                               152, 153, 154, 201, 202, 203, 204, 205, 206, 207};
constexpr LONG kJobStateCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

constexpr CodeTable kStorageTypes[] = {{"1.3.6.1.2.1.25.2.1", kStorageTypeCodes}};
// Two families of device types share one result. Their codes do not overlap, so the number alone
// still tells which prefix matched.
constexpr CodeTable kDeviceTypes[] = {{"1.3.6.1.2.1.25.3.1", kDeviceTypeCodes},
                                      {"1.3.6.1.4.1.253.8.52.2", kEnterpriseDeviceTypeCodes}};
constexpr CodeTable kJobStates[] = {{"1.3.6.1.4.1.253.8.58.2", kJobStateCodes}};

// "1.3.6.1.2.1.25.3.1.5" gives 5 in the device tables and "1.3.6.1.2.1.25.3.1.7" gives 0, as 7 is
// not listed.
LONG lookup(std::span<const CodeTable> tables, const char* text) {
  for (const CodeTable& t : tables) {
    const std::size_t n = std::strlen(t.prefix);
    // The dot keeps a longer arc from passing as the prefix: "1.3.6.1.2.1.25.3.10.5" begins with
    // the same characters as the first device prefix but has a 0 where the dot must be.
    if (std::strncmp(text, t.prefix, n) != 0 || text[n] != '.') continue;
    for (LONG code : t.codes) {
      // Compared as text, so the rest must be exactly one listed number; a further arc such as
      // "5.1" does not match.
      if (std::to_string(code) == text + n + 1) return code;
    }
  }
  return 0;
}

// The code of a value's object-identifier text.
LONG lookup_value(std::span<const CodeTable> tables, IPmsValue* value) {
  char text[QRT_INFO_TEXT_SIZE];
  qrt_value_text(value, text, sizeof text);
  return lookup(tables, text);
}

// The first `size` octets of a value (missing ones 0).
void value_octets(IPmsValue* value, BYTE* out, std::size_t size) {
  // Cleared first, so a null value, a failing read or a short one leaves zeros where octets are
  // missing.
  std::memset(out, 0, size);
  LONG length = 0, e = PMC_OK;
  const BYTE* bytes = value ? value->get_bytes(&length, &e) : nullptr;
  if (!bytes || e != PMC_OK || length <= 0) return;
  // Copies the smaller of the two lengths; octets beyond the requested size are ignored.
  std::memcpy(out, bytes, std::min(size, static_cast<std::size_t>(length)));
}

// The detected error state: up to four octets, the first the lowest.
LONG error_state(IPmsValue* value) {
  BYTE b[4];
  value_octets(value, b, sizeof b);
  // The single octet 0x04 gives 4; the two octets 0x04 0x80 give 4 + 128 * 256 = 32772.
  return static_cast<LONG>(tarnplat::GetLe32(b));
}

// The year takes two octets with the high one first: 0x07 0xE8 gives 2024. The next five octets
// are copied one to a field, and whatever follows is ignored. A missing value gives a date of all
// zeros.
QRTDateTime date_time(IPmsValue* value) {
  BYTE b[7];
  value_octets(value, b, sizeof b);
  return QRTDateTime{static_cast<uint16_t>(b[0] << 8 | b[1]), b[2], b[3], b[4], b[5], b[6]};
}

// The arcs of a row's name after its column, as text; false when the name
// is not under the column.
bool index_text(IPmsOid* name, const char* column, std::string* rest) {
  char text[QRT_INFO_TEXT_SIZE * 2];
  qrt_value_text(name, text, sizeof text);
  const std::size_t n = std::strlen(column);
  // The dot after the column matters as in lookup: without it a column ending in 1 would also
  // accept names from column 10.
  if (std::strncmp(text, column, n) != 0 || text[n] != '.') return false;
  *rest = text + n + 1;
  return true;
}

// The first arc of a row's name after its column; false when there is none.
bool first_index_arc(IPmsOid* name, const char* column, LONG* arc) {
  std::string rest;
  // For the column C, the name "C.1.4" leaves "1.4" and so the arc 1.
  if (!index_text(name, column, &rest) || rest.empty()) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(rest.c_str(), &end, 10);
  // The number must end at the end of the text or at a dot; a text that does not start with a
  // number is refused too.
  if (end == rest.c_str() || (*end != '\0' && *end != '.')) return false;
  *arc = static_cast<LONG>(v);
  return true;
}

// Serves the get_..._info methods from the records of the last count, without asking the printer.
// The copy belongs to the caller and stays valid when the records are read again.
template <class T>
LONG copy_record(const std::vector<T>& records, int index, T* out) {
  // The cast turns a negative index into a very large one, so a single comparison refuses both
  // ends of the range.
  if (records.empty() || static_cast<unsigned>(index) >= records.size()) return QRT_E_NO_RECORD;
  if (!out) return PMC_E_INVALIDARG;
  *out = records[static_cast<unsigned>(index)];
  return PMC_OK;
}

// Runs a table reader into its record array and reports the count.
template <class T, class Reader>
LONG count_records(std::vector<T>& records, int* count, Reader read) {
  // Checked before anything else, so a null count neither clears the records nor sends a request.
  if (!count) return PMC_E_INVALIDARG;
  // The readers only append, so the old records must go first. If a reader then fails, the
  // caller's count is not written, and the rows added before the failure stay in the vector.
  records.clear();
  const LONG e = read();
  if (e != PMC_OK) return e;
  *count = static_cast<int>(records.size());
  return PMC_OK;
}

}  // namespace

// A failure to read the write community is not reported here but kept in write_community_error_;
// cancel_job returns it, while the reading methods work without it.
CQRTPrinterInfo::CQRTPrinterInfo() {
  write_community_error_ =
      pmc_read_community_setting(QRT_WRITE_COMMUNITY_VALUE_NAME, QRT_BUILTIN_WRITE_COMMUNITY, write_community_);
}

CQRTPrinterInfo::~CQRTPrinterInfo() = default;

// Only for an object created with new; it must not be used after this call.
void CQRTPrinterInfo::destroy() { delete this; }

LONG CQRTPrinterInfo::init(IPmcNetworkAddress::EProtocol protocol, const char* address, IQRTPluginUSM* parameters,
                           ULONG timeout, ULONG retries, ULONG max_size) {
  return connection_.init(protocol, address, parameters, timeout, retries, max_size);
}

void CQRTPrinterInfo::set_read_community(const char* text) { connection_.set_community(text); }

void CQRTPrinterInfo::set_write_community(const char* text) {
  qrt_copy_text(write_community_, text);
  // A community set by the caller replaces the stored setting, so an earlier failure to read that
  // setting no longer counts.
  write_community_error_ = PMC_OK;
}

// --- tables ---------------------------------------------------------------------

LONG CQRTPrinterInfo::get_number_of_storage_info(int* count) {
  // Counting is what reads the printer: this call must come before get_storage_info, and a new
  // call replaces the records. The other pairs below work the same way.
  return count_records(storage_, count, [this] { return read_storage(); });
}
LONG CQRTPrinterInfo::get_storage_info(int index, QRTStorageInfo* out) const {
  return copy_record(storage_, index, out);
}

LONG CQRTPrinterInfo::get_number_of_device_info(int* count) {
  return count_records(devices_, count, [this] { return read_devices(); });
}
LONG CQRTPrinterInfo::get_device_info(int index, QRTDeviceInfo* out) const { return copy_record(devices_, index, out); }

LONG CQRTPrinterInfo::get_number_of_input_tray_info(int* count) {
  return count_records(input_trays_, count, [this] { return read_input_trays(); });
}
LONG CQRTPrinterInfo::get_input_tray_info(int index, QRTInputTrayInfo* out) const {
  return copy_record(input_trays_, index, out);
}

LONG CQRTPrinterInfo::get_number_of_output_tray_info(int* count) {
  return count_records(output_trays_, count, [this] { return read_output_trays(); });
}
LONG CQRTPrinterInfo::get_output_tray_info(int index, QRTOutputTrayInfo* out) const {
  return copy_record(output_trays_, index, out);
}

LONG CQRTPrinterInfo::get_number_of_toner_info(int* count) {
  // Counts only the supplies of type toner, as read_toners drops the others; the index is a
  // position in that filtered list, not a row of the printer's table.
  return count_records(toners_, count, [this] { return read_toners(); });
}
LONG CQRTPrinterInfo::get_toner_info(int index, QRTTonerInfo* out) const { return copy_record(toners_, index, out); }

LONG CQRTPrinterInfo::get_number_of_alert_info(int* count) {
  return count_records(alerts_, count, [this] { return read_alerts(); });
}
LONG CQRTPrinterInfo::get_alert_info(int index, QRTAlertInfo* out) const { return copy_record(alerts_, index, out); }

LONG CQRTPrinterInfo::get_number_of_job_info(int kind, int* count) {
  // One vector serves all kinds, so asking for another kind replaces the jobs that get_job_info
  // hands out.
  return count_records(jobs_, count, [this, kind] { return read_jobs(kind); });
}
LONG CQRTPrinterInfo::get_job_info(int index, QRTJobInfo* out) const { return copy_record(jobs_, index, out); }

// The lambda takes the cells in the order of the column list, which is not the order of the fields
// in the record.
LONG CQRTPrinterInfo::read_storage() {
  return qrt_read_table(
      connection_,
      {qrt_mib::kHrStorageType, qrt_mib::kHrStorageAllocationUnits, qrt_mib::kHrStorageSize, qrt_mib::kHrStorageDescr},
      [this](QRTRow& row) {
        QRTStorageInfo r = {};
        // The type is an object identifier, not a number, so the raw cell is fetched and its text
        // translated; an unlisted type is stored as 0.
        QRTVarBind type;
        row.next(&type);
        r.type = lookup_value(kStorageTypes, type.value);
        r.allocation_units = row.next_long();
        r.size = row.next_long();
        row.next_text(r.description);
        storage_.push_back(r);
        return PMC_OK;
      });
}

LONG CQRTPrinterInfo::read_devices() {
  return qrt_read_table(connection_, {qrt_mib::kHrDeviceType, qrt_mib::kHrDeviceStatus, qrt_mib::kHrDeviceDescr},
                        [this](QRTRow& row) {
                          QRTDeviceInfo r = {};
                          QRTVarBind type;
                          row.next(&type);
                          // Searched in both device type tables; 0 means that neither knows the
                          // type.
                          r.type = lookup_value(kDeviceTypes, type.value);
                          r.status = row.next_long();
                          row.next_text(r.description);
                          devices_.push_back(r);
                          return PMC_OK;
                        });
}

// Gives the status in values[0] and the error bits in values[1], and keeps both in the object.
LONG CQRTPrinterInfo::get_printer_info(LONG values[2]) {
  if (!values) return PMC_E_INVALIDARG;
  // A table without rows therefore gives two zeros, not whatever the caller had in the array.
  values[0] = values[1] = 0;
  // Every row overwrites the values: the last row counts.
  return qrt_read_table(connection_, {qrt_mib::kHrPrinterStatus, qrt_mib::kHrPrinterDetectedErrorState},
                        [this, values](QRTRow& row) {
                          printer_status_ = row.next_long();
                          // The error state arrives as a string of octets, so it cannot be taken
                          // with next_long and is put together by error_state.
                          QRTVarBind errors;
                          row.next(&errors);
                          detected_error_state_ = error_state(errors.value);
                          values[0] = printer_status_;
                          values[1] = detected_error_state_;
                          return PMC_OK;
                        });
}

// Keeps the numbers as the printer reports them, with no conversion to size codes or percentages
// as in the option reader.
LONG CQRTPrinterInfo::read_input_trays() {
  return qrt_read_table(
      connection_,
      {qrt_mib::kPrtInputType, qrt_mib::kPrtInputDimUnit, qrt_mib::kPrtInputDimFeedDeclared,
       qrt_mib::kPrtInputDimXFeedDeclared, qrt_mib::kPrtInputDimFeedChosen, qrt_mib::kPrtInputDimXFeedChosen,
       qrt_mib::kPrtInputCapacityUnit, qrt_mib::kPrtInputMaxCapacity, qrt_mib::kPrtInputCurrentLevel,
       qrt_mib::kPrtInputStatus, qrt_mib::kPrtInputMediaName, qrt_mib::kPrtInputName, qrt_mib::kPrtInputDescription,
       qrt_mib::kPrtInputMediaType, qrt_mib::kPrtInputMediaColor},
      [this](QRTRow& row) {
        QRTInputTrayInfo r = {};
        // The fields stand in the order of the first ten columns. A new numeric column has to go
        // into both lists at the same place.
        for (int32_t* field : {&r.type, &r.dim_unit, &r.feed_declared, &r.xfeed_declared, &r.feed_chosen,
                               &r.xfeed_chosen, &r.capacity_unit, &r.max_capacity, &r.current_level, &r.status})
          *field = row.next_long();
        row.next_text(r.media_name);
        row.next_text(r.name);
        row.next_text(r.description);
        row.next_text(r.media_type);
        row.next_text(r.media_color);
        input_trays_.push_back(r);
        return PMC_OK;
      });
}

LONG CQRTPrinterInfo::read_output_trays() {
  return qrt_read_table(
      connection_,
      {qrt_mib::kPrtOutputType, qrt_mib::kPrtOutputStatus, qrt_mib::kPrtOutputName, qrt_mib::kPrtOutputDescription},
      [this](QRTRow& row) {
        QRTOutputTrayInfo r = {};
        r.type = row.next_long();
        r.status = row.next_long();
        row.next_text(r.name);
        row.next_text(r.description);
        output_trays_.push_back(r);
        return PMC_OK;
      });
}

// A row is read completely and only then kept or dropped by its type, which has no field in the
// record.
LONG CQRTPrinterInfo::read_toners() {
  return qrt_read_table(
      connection_,
      {qrt_mib::kPrtMarkerSuppliesType, qrt_mib::kPrtMarkerSuppliesSupplyUnit, qrt_mib::kPrtMarkerSuppliesMaxCapacity,
       qrt_mib::kPrtMarkerSuppliesLevel, qrt_mib::kPrtMarkerSuppliesDescription},
      [this](QRTRow& row) {
        QRTTonerInfo r = {};
        const LONG type = row.next_long();
        r.supply_unit = row.next_long();
        r.max_capacity = row.next_long();
        r.level = row.next_long();
        row.next_text(r.description);
        // A table with four toners and one waste container would give four records.
        if (type == qrt_mib::kSupplyToner) toners_.push_back(r);
        return PMC_OK;
      });
}

LONG CQRTPrinterInfo::read_alerts() {
  return qrt_read_table(connection_,
                        {qrt_mib::kPrtAlertSeverityLevel, qrt_mib::kPrtAlertGroup, qrt_mib::kPrtAlertGroupIndex,
                         qrt_mib::kPrtAlertLocation, qrt_mib::kPrtAlertCode, qrt_mib::kPrtAlertDescription},
                        [this](QRTRow& row) {
                          QRTAlertInfo r = {};
                          // As with the input trays, this list follows the column list; the
                          // description comes last because it is a text.
                          for (int32_t* field : {&r.severity, &r.group, &r.group_index, &r.location, &r.code})
                            *field = row.next_long();
                          row.next_text(r.description);
                          alerts_.push_back(r);
                          return PMC_OK;
                        });
}

// --- character sets ------------------------------------------------------------------

LONG CQRTPrinterInfo::get_char_set(int kind, int* out) {
  if (!out) return PMC_E_INVALIDARG;
  // The starting value is what an unknown kind returns; both known kinds replace it.
  LONG e = PMC_E_INVALIDARG;
  LONG* field = nullptr;
  if (kind == QRT_CHARSET_PRINTER_MIB) {
    field = &printer_mib_char_set_;
    e = read_char_set(qrt_mib::kPrtGeneralCurrentLocalization, qrt_mib::kPrtLocalizationCharacterSet, field);
  } else if (kind == QRT_CHARSET_ENTERPRISE) {
    field = &enterprise_char_set_;
    e = read_char_set(qrt_mib::kEnterpriseCurrentLocalization, qrt_mib::kEnterpriseLocalizationCharSet, field);
  }
  // The caller's value is written only on success, when field is sure to point at one of the two
  // members.
  if (e == PMC_OK) *out = static_cast<int>(*field);
  return e;
}

// Needs two steps. A row of the first column holds the number of the current localization, and its
// index holds the device; together they name the entry to fetch. With device 1 and localization 2
// the entry is "second_column.1.2". The field is 0 until an entry has been read, and with several
// rows the last one read decides.
LONG CQRTPrinterInfo::read_char_set(const char* first_column, const char* second_column, LONG* field) {
  *field = 0;
  return qrt_read_table(connection_, {first_column}, [&](QRTRow& row) {
    QRTVarBind current;
    row.next(&current);
    // A missing value becomes -1 and goes into the instance below as such.
    const LONG localization = current.value ? current.value->to_long(nullptr) : -1;
    LONG device = 0;
    // The cast gives both returns of the lambda the same type, which its deduced return type
    // requires.
    if (!first_index_arc(current.oid, first_column, &device)) return static_cast<LONG>(PMC_E_BADINDEX);
    char oid[QRT_INFO_TEXT_SIZE];
    // The casts make the arguments fit %ld whatever integer type LONG is.
    std::snprintf(oid, sizeof oid, "%s.%ld.%ld", second_column, static_cast<long>(device),
                  static_cast<long>(localization));
    LONG value = 0;
    const LONG r = qrt_get_long(connection_, oid, false, &value);
    *field = r == PMC_OK ? value : 0;
    return r;
  });
}

// --- jobs ------------------------------------------------------------------------------

LONG CQRTPrinterInfo::read_jobs(int kind) {
  // The character set is the last arc of each text's instance, so it must be known before the
  // first row. Once read it is kept, and later calls save the request; a value of 0 counts as not
  // yet read.
  if (enterprise_char_set_ == 0) {
    int ignored = 0;
    const LONG e = get_char_set(QRT_CHARSET_ENTERPRISE, &ignored);
    if (e != PMC_OK) return e;
  }

  // A text of the printer's text table: the row's value is the text's
  // number, the first arc of its index the table's.
  const auto text_of = [this](QRTVarBind& cell, const char* column, char(&field)[QRT_INFO_TEXT_SIZE]) -> LONG {
    // If the row's index starts with table 1, its value is 12 and the character set is 3, the text
    // is fetched from instance 1.12.3 of the text column.
    const LONG number = cell.value ? cell.value->to_long(nullptr) : -1;
    LONG table = 0;
    if (!first_index_arc(cell.oid, column, &table)) return PMC_E_BADINDEX;
    char oid[QRT_INFO_TEXT_SIZE];
    std::snprintf(oid, sizeof oid, "%s.%ld.%ld.%ld", qrt_mib::kEnterpriseText, static_cast<long>(table),
                  static_cast<long>(number), static_cast<long>(enterprise_char_set_));
    return qrt_get_text(connection_, oid, false, field);
  };

  // The lambda below consumes the cells in exactly this order, so the two must be changed
  // together.
  const auto columns = {qrt_mib::kJobState,  qrt_mib::kJobKind,  qrt_mib::kJobKindDetail, qrt_mib::kJobCountA,
                        qrt_mib::kJobCountB, qrt_mib::kJobTextA, qrt_mib::kJobTextB,      qrt_mib::kJobTextC,
                        qrt_mib::kJobName,   qrt_mib::kJobTimeA, qrt_mib::kJobTimeB,      qrt_mib::kJobTimeC};
  return qrt_read_table(connection_, columns, [&](QRTRow& row) -> LONG {
    QRTJobInfo r = {};
    QRTVarBind state;
    row.next(&state);
    r.state = lookup_value(kJobStates, state.value);
    r.kind = row.next_long();
    r.kind_detail = row.next_long();
    r.count_a = row.next_unsigned();
    r.count_b = row.next_unsigned();
    // The three cells are taken together and resolved afterwards, since text_of and job_id_of need
    // the name of the cell as well as its value.
    QRTVarBind text_a, text_b, text_c;
    row.next(&text_a);
    row.next(&text_b);
    row.next(&text_c);
    // The first failure is kept in x and skips the lookups after it; the row is then not added and
    // the error goes back to the table walk.
    LONG x = text_of(text_a, qrt_mib::kJobTextA, r.text_a);
    if (x == PMC_OK) x = text_of(text_b, qrt_mib::kJobTextB, r.text_b);
    if (x == PMC_OK) x = text_of(text_c, qrt_mib::kJobTextC, r.text_c);
    // The identifier is not a column of its own: it is part of the row's index and is taken from
    // the name of the third text cell.
    if (x == PMC_OK) x = job_id_of(text_c.oid, r.job_id);
    if (x != PMC_OK) return x;
    row.next_text(r.name);
    // Same order as the three time columns at the end of the list.
    for (QRTDateTime* t : {&r.time_a, &r.time_b, &r.time_c}) {
      QRTVarBind cell;
      row.next(&cell);
      *t = date_time(cell.value);
    }
    const bool matching = r.kind == QRT_JOB_KIND_VALUE;
    // The kind is tested only after the row is complete, so unwanted jobs cost the same requests.
    // A kind that is none of the three adds no job and still returns success.
    if (kind == QRT_JOB_KIND_ALL || (kind == QRT_JOB_KIND_OTHER && !matching) ||
        (kind == QRT_JOB_KIND_MATCHING && matching))
      jobs_.push_back(r);
    return PMC_OK;
  });
}

// An index of "1.3.65.66.67" means table 1, three bytes, then 65, 66 and 67, which are the letters
// ABC.
LONG CQRTPrinterInfo::job_id_of(IPmsOid* name, char (&field)[QRT_INFO_TEXT_SIZE]) {
  // The index after the column: the table number, the identifier's length,
  // then its bytes.
  std::string rest;
  if (!index_text(name, qrt_mib::kJobTextC, &rest)) return PMC_E_BADINDEX;
  LONG e = PMC_OK;
  IPmsOid* index = pms_create_oid_from_string(rest.c_str(), &e);
  // A null object with no error code is reported as out of memory, so that it cannot pass as
  // success.
  if (!index) return e != PMC_OK ? e : PMC_E_OUTOFMEMORY;
  IPmsValue* id = nullptr;
  // The table number and the length must both be there before they can be removed.
  if (index->get_length() < 2) {
    e = PMC_E_BADINDEX;
  } else if ((e = index->remove_arcs(0, 2)) == PMC_OK) {
    id = pms_create_value(PMS_TYPE_OCTET_STRING, &e);
    // The length arc has just been removed, so what is left in the index is the bytes alone.
    if (id) e = id->from_index(index, true, qrt_mib::kJobIdMaxBytes);
  }
  // Written only when every step succeeded; otherwise the caller's field stays as it was.
  if (e == PMC_OK && id) qrt_value_text(id, field, sizeof field);
  if (id) id->destroy();
  index->destroy();
  return e;
}

// Builds the job's instance as text, releases the helper objects, then sends a single SET to that
// instance.
LONG CQRTPrinterInfo::cancel_job(const char* job_id) {
  // An identifier is at most what a job record holds; a longer one names no job.
  if (!job_id || strnlen(job_id, QRT_INFO_TEXT_SIZE) >= QRT_INFO_TEXT_SIZE) return PMC_E_INVALIDARG;
  // Without a usable write community the SET is not tried; the caller gets the error kept by the
  // constructor until set_write_community clears it.
  if (write_community_error_ != PMC_OK) return write_community_error_;
  // The instance: the table number, then the identifier as a table index
  // (its length, then one arc per byte).
  LONG e = PMC_OK;
  IPmsValue* id = pms_create_value(PMS_TYPE_OCTET_STRING, &e);
  IPmsOid* index = id ? pms_create_oid(&e) : nullptr;
  // Each object is created only if the one before it exists, so a null instance shows that one of
  // the three failed.
  IPmsOid* instance = index ? pms_create_oid_from_string(qrt_mib::kJobCancelTable, &e) : nullptr;
  // The steps run left to right and stop at the first error. The identifier "AB" becomes the index
  // 2.65.66, which is then appended to the table number.
  if (instance && (e = id->from_string(job_id)) == PMC_OK && (e = id->to_index(index, false)) == PMC_OK)
    e = instance->append(index);
  // Room for the table number and up to 255 bytes of three digits and a dot.
  char instance_text[QRT_INFO_TEXT_SIZE * 5] = {};
  if (instance && e == PMC_OK) qrt_value_text(instance, instance_text, sizeof instance_text);
  // The text has been copied out by now, so the three objects can go on success and failure alike;
  // each may be null.
  if (instance) instance->destroy();
  if (index) index->destroy();
  if (id) id->destroy();
  if (e != PMC_OK) return e;

  // The write community replaces the connection's own for this request only; reads go on with the
  // read community.
  QRTRequest request(connection_, write_community_);
  if (request.error() != PMC_OK) return request.error();
  e = request->add_oid_string(qrt_mib::kJobCancel, instance_text, qrt_mib::kJobCancelValue);
  if (e != PMC_OK) {
    qrt_trace(kTraceAddOid, e);
    return e;
  }
  // Any refusal of the printer is a failure of the cancel.
  e = request->set_data();
  if (e != PMC_OK) qrt_trace(kTraceSetData, e);
  return e;
}
