// The readers that fill the option data, and the conversions of tray
// dimensions and levels.
#include <strings.h>
#include <tarnmgmt/qrt_options.h>
#include <tarnmgmt/qrt_trace.h>
#include <tarnsnmp/pmc_result.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "qrt_info_mib.h"
#include "qrt_info_request.h"

namespace {

// Fills an option object from a printer over SNMP and turns raw tray numbers into size codes and
// fill levels. refresh_options clears the object, then runs the readers in a fixed order and stops
// at the first that fails. Scalar readers store one text or number. Table readers give
// qrt_read_table a list of columns and a lambda, which takes the cells of a row in the order of
// that list and updates the object's arrays, counts and flags. The input tray reader also passes
// its raw cells through the two conversions at the end, one of which searches a table of these
// entries.
struct MediaSize {
  LONG short_edge;  // micrometres
  LONG long_edge;
  // Handed out unchanged as a tray's media_size; the position of an entry in the table matters
  // only for the search.
  LONG code;
};

// Searched in this order; the first size within the tolerance wins.
constexpr MediaSize kMediaSizes[] = {
    {215900, 279400, 1},     {215900, 355600, 2},     {254000, 330200, 3},     {228600, 304800, 4},
    {104775, 241300, 5},     {177800, 228600, 6},     {228600, 279400, 7},     {254000, 355600, 8},
    {152400, 228600, 10},    {254000, 381000, 11},    {431800, 558800, 15},    {558800, 863600, 16},
    {863600, 1117600, 17},   {841000, 1189000, 21},   {594000, 841000, 22},    {420000, 594000, 23},
    {297000, 420000, 24},    {210000, 297000, 25},    {148000, 210000, 26},    {105000, 148000, 27},
    {74000, 105000, 28},     {52000, 74000, 29},      {37000, 52000, 30},      {26000, 37000, 31},
    {1000000, 1414000, 41},  {707000, 1000000, 42},   {500000, 707000, 43},    {353000, 500000, 44},
    {250000, 353000, 45},    {176000, 250000, 46},    {125000, 176000, 47},    {88000, 125000, 48},
    {62000, 88000, 49},      {44000, 62000, 50},      {31000, 44000, 51},      {917000, 1297000, 61},
    {648000, 917000, 62},    {458000, 648000, 63},    {324000, 458000, 64},    {229000, 324000, 65},
    {162000, 229000, 66},    {114000, 162000, 67},    {81000, 114000, 68},     {57000, 81000, 69},
    {110000, 220000, 70},    {1030000, 1456000, 81},  {728000, 1030000, 82},   {515000, 728000, 83},
    {364000, 515000, 84},    {257000, 364000, 85},    {182000, 257000, 86},    {128000, 182000, 87},
    {91000, 128000, 88},     {64000, 91000, 89},      {45000, 64000, 90},      {32000, 45000, 91},
    {279400, 431800, 10001}, {215900, 330200, 10002}, {100000, 148000, 10003}, {267000, 388000, 10005},
    {194000, 267000, 10006}, {140000, 215900, 10007}, {203200, 254000, 10008}, {304800, 457200, 10009},
    {304800, 482600, 10010}, {320000, 457200, 10011}, {320000, 450000, 10012}, {120000, 235000, 10013},
    {184200, 266700, 10014}, {270000, 390000, 10015}, {195000, 270000, 10016}, {223000, 297000, 10018},
    {226000, 310000, 10019}, {328000, 453000, 10020}, {148000, 200000, 10021}, {320000, 487700, 10022},
    {330200, 457200, 10023}, {330200, 482600, 10024}, {215000, 351000, 10025},
};
// Adding or dropping a size fails the build until this count is changed with it.
static_assert(std::size(kMediaSizes) == 79);

// How far a reported edge may be from a known size's edge (inclusive).
constexpr LONG kMediaToleranceMicrometres = 2000;

// The subtraction cannot overflow for two non-negative lengths, and MediaDimensionToMediumSize
// turns negative ones away before it gets here.
LONG distance(LONG a, LONG b) { return a > b ? a - b : b - a; }

}  // namespace

// After a failure the values read so far stay in the object, and those of the readers not yet run
// keep their cleared state.
LONG CQRTDevCommOption::refresh_options() {
  // The table readers append at the current counts and turn flags such as duplex_module_ on but
  // not off, so without this a second refresh would add its rows behind the old ones and keep
  // flags that no longer hold.
  initialize_data();
  using Reader = LONG (CQRTDevCommOption::*)();
  // The order decides what is still filled when a reader fails: an error in the storage table, for
  // example, leaves the trays filled but the duplex flag and the NetWare name unread.
  static constexpr Reader kReaders[] = {
      &CQRTDevCommOption::refresh_system_attributes,  &CQRTDevCommOption::get_sysLocation,
      &CQRTDevCommOption::refresh_hrdevice_table,     &CQRTDevCommOption::refresh_input_tray_table,
      &CQRTDevCommOption::refresh_output_tray_table,  &CQRTDevCommOption::refresh_memory_size,
      &CQRTDevCommOption::refresh_storage_info,       &CQRTDevCommOption::refresh_prt_media_table,
      &CQRTDevCommOption::refresh_netware_attributes,
  };
  for (Reader reader : kReaders) {
    const LONG e = (this->*reader)();
    if (e != PMC_OK) return e;
  }
  return PMC_OK;
}

namespace {

// One GET of a scalar text into a field of QRT_LONG_TEXT_SIZE; a failing GET
// is traced only when asked.
LONG get_text(const QRTConnection& connection, const char* oid, bool instance0, bool trace_get,
              char (&field)[QRT_LONG_TEXT_SIZE]) {
  // The field is an array reference of fixed size, so a buffer of another size does not compile.
  const LONG e = qrt_get_text(connection, oid, instance0, field);
  if (e != PMC_OK && trace_get) qrt_trace(kTraceGetData, e);
  return e;
}

}  // namespace

// A failure here is left out of the trace but still returned, and so ends refresh_options.
LONG CQRTDevCommOption::refresh_system_attributes() {
  return get_text(connection_, qrt_mib::kSysName, true, false, sys_name_);
}

LONG CQRTDevCommOption::get_sysLocation() {
  return get_text(connection_, qrt_mib::kSysLocation, true, false, sys_location_);
}

// Unlike the two system texts, this one asks for no instance 0 and traces a failing GET.
LONG CQRTDevCommOption::refresh_netware_attributes() {
  return get_text(connection_, qrt_mib::kNetWareSapUnitName, false, true, netware_unit_name_);
}

LONG CQRTDevCommOption::refresh_memory_size() {
  // Read into a local first, so that a failing GET leaves memory_size_kb_ at its cleared 0.
  LONG kb = 0;
  const LONG e = qrt_get_long(connection_, qrt_mib::kHrMemorySize, true, &kb);
  if (e != PMC_OK) {
    qrt_trace(kTraceGetData, e);
    return e;
  }
  memory_size_kb_ = kb;
  return PMC_OK;
}

LONG CQRTDevCommOption::refresh_hrdevice_table() {
  return qrt_read_table(connection_, {qrt_mib::kHrDeviceIndex, qrt_mib::kHrDeviceDescr, qrt_mib::kHrDeviceStatus},
                        [this](QRTRow& row) {
                          QRTOptionDeviceRow device = {};
                          // The calls on the row must follow the column list above: index,
                          // description, status. Swapping two of them would put a cell into the
                          // wrong field.
                          device.index = row.next_long();
                          row.next_text(device.description);
                          device.status = row.next_long();
                          // Both flags need the device to be listed and running; a unit that is
                          // listed with another status leaves its flag false.
                          if (device.status == qrt_mib::kDeviceRunning) {
                            if (device.index == qrt_mib::kDeviceUnit105) device105_running_ = true;
                            if (device.index == qrt_mib::kDeviceUnit108) device108_running_ = true;
                          }
                          // The controller's description is the text that parse_version_value
                          // later takes the version from. If several rows carry this index, the
                          // last one stays.
                          if (device.index == qrt_mib::kDeviceController)
                            qrt_copy_text(rom_version_, device.description);
                          // Rows past the array's end are dropped without an error, but the checks
                          // above have already seen them, so they still count for the flags and
                          // the version text.
                          if (device_count_ < QRT_MAX_DEVICE_ROWS) devices_[device_count_++] = device;
                          return PMC_OK;
                        });
}

LONG CQRTDevCommOption::refresh_input_tray_table() {
  // Counts the rows from 1 in the order they arrive; the tray kept at position 0 therefore has
  // ordinal 1.
  LONG ordinal = 0;
  return qrt_read_table(
      connection_,
      {qrt_mib::kPrtInputType, qrt_mib::kPrtInputDimUnit, qrt_mib::kPrtInputDimFeedChosen,
       qrt_mib::kPrtInputDimXFeedChosen, qrt_mib::kPrtInputCapacityUnit, qrt_mib::kPrtInputMaxCapacity,
       qrt_mib::kPrtInputCurrentLevel, qrt_mib::kPrtInputName, qrt_mib::kPrtInputModel, qrt_mib::kPrtInputDescription,
       qrt_mib::kPrtInputMediaType},
      [this, &ordinal](QRTRow& row) {
        QRTOptionInputTray tray = {};
        tray.ordinal = ++ordinal;
        tray.type = row.next_long();
        const LONG dim_unit = row.next_long();
        tray.feed_dim = row.next_long();
        tray.xfeed_dim = row.next_long();
        const LONG capacity_unit = row.next_long();
        const LONG max_capacity = row.next_long();
        const LONG level = row.next_long();
        row.next_text(tray.name);
        row.next_text(tray.model);
        row.next_text(tray.description);
        row.next_text(tray.media_type);
        // MediaDimensionToMediumSize writes nothing when it finds no size, so the "none" values
        // must be set before the call.
        tray.media_size = QRT_MEDIA_SIZE_NONE;
        tray.media_direction = QRT_MEDIA_DIRECTION_NONE;
        MediaDimensionToMediumSize(dim_unit, tray.feed_dim, tray.xfeed_dim, &tray.media_size, &tray.media_direction);
        // Preset for the same reason: ConvertMediumLevel leaves both values alone when the
        // capacity is not counted in sheets, and -1 then stands for unknown.
        tray.max_capacity = -1;
        tray.level_percent = -1;
        ConvertMediumLevel(capacity_unit, max_capacity, level, &tray.max_capacity, &tray.level_percent);
        // Tested before the limit below, so a manual feed tray is noticed even if its row no
        // longer fits.
        if (tray.type == qrt_mib::kInputManualSheetFeed) manual_feed_tray_ = true;
        if (input_tray_count_ < QRT_MAX_INPUT_TRAYS) input_trays_[input_tray_count_++] = tray;
        return PMC_OK;
      });
}

LONG CQRTDevCommOption::refresh_output_tray_table() {
  LONG ordinal = 0;
  return qrt_read_table(
      connection_,
      {qrt_mib::kPrtOutputType, qrt_mib::kPrtOutputName, qrt_mib::kPrtOutputModel, qrt_mib::kPrtOutputOffsetStacking},
      [this, &ordinal](QRTRow& row) {
        QRTOptionOutputTray tray = {};
        tray.ordinal = ++ordinal;
        tray.type = row.next_long();
        // Skipping still uses up the cell; without it the model would be read from the name
        // column.
        row.skip();  // the name
        char model[QRT_LONG_TEXT_SIZE];
        row.next_text(model);
        // Overwritten by each row, so the last row decides, whatever the case of its letters. With
        // no rows it stays false from initialize_data.
        last_output_not_centre_ = strcasecmp(model, qrt_mib::kCentreTrayModel) != 0;
        tray.offset_stacking = row.next_long();
        if (tray.offset_stacking == qrt_mib::kOffsetStackingOn) offset_stacking_ = true;
        if (output_tray_count_ < QRT_MAX_OUTPUT_TRAYS) output_trays_[output_tray_count_++] = tray;
        return PMC_OK;
      });
}

LONG CQRTDevCommOption::refresh_storage_info() {
  return qrt_read_table(connection_, {qrt_mib::kHrStorageIndex, qrt_mib::kHrStorageType}, [this](QRTRow& row) {
    row.skip();  // the index
    char type[QRT_LONG_TEXT_SIZE];
    row.next_text(type);
    // The whole type text must match. Several disks of one type set the same flag again without
    // effect.
    if (std::strcmp(type, qrt_mib::kHrStorageFixedDisk) == 0) fixed_disk_ = true;
    if (std::strcmp(type, qrt_mib::kHrStorageRamDisk) == 0) ram_disk_ = true;
    return PMC_OK;
  });
}

LONG CQRTDevCommOption::refresh_prt_media_table() {
  return qrt_read_table(connection_, {qrt_mib::kPrtMediaPathType}, [this](QRTRow& row) {
    const LONG type = row.next_long();
    // One row with either duplex type is enough; later rows of other types do not clear the flag.
    if (type == qrt_mib::kMediaPathLongEdgeDuplex || type == qrt_mib::kMediaPathShortEdgeDuplex) duplex_module_ = true;
    return PMC_OK;
  });
}

// Sorts the two edges, then searches the table for a size near both. A feed of 210000 and a cross
// feed of 297000 give code 25 with the cross edge longer; swapped, they give code 25 with the feed
// edge longer. The results are left untouched for another unit, a negative edge or no match.
void CQRTDevCommOption::MediaDimensionToMediumSize(LONG unit, LONG feed, LONG cross_feed, LONG* size_code,
                                                   LONG* direction) {
  if (unit != qrt_mib::kDimUnitMicrometres || feed < 0 || cross_feed < 0) return;
  // The table stores the short edge first, so sorting lets one entry serve both orientations.
  const LONG short_edge = std::min(feed, cross_feed);
  const LONG long_edge = std::max(feed, cross_feed);
  for (const MediaSize& m : kMediaSizes) {
    // Both edges must be near. A sheet of 194500 by 268500 lies within the tolerance of codes
    // 10006 and 10016 alike and gets 10006, which comes first.
    if (distance(m.short_edge, short_edge) <= kMediaToleranceMicrometres &&
        distance(m.long_edge, long_edge) <= kMediaToleranceMicrometres) {
      if (size_code) *size_code = m.code;
      if (direction)
        *direction = feed >= cross_feed ? QRT_MEDIA_DIRECTION_FEED_LONGER : QRT_MEDIA_DIRECTION_CROSS_LONGER;
      return;
    }
  }
}

void CQRTDevCommOption::ConvertMediumLevel(LONG unit, LONG max_capacity, LONG current_level, LONG* capacity,
                                           LONG* percent) {
  if (unit != qrt_mib::kCapacityUnitSheets) return;
  // Passed on as reported, even when it is zero or negative; only the percentage depends on a
  // usable maximum.
  if (capacity) *capacity = max_capacity;
  if (!percent) return;
  // A negative level is no sheet count, and a maximum of zero would divide by zero below.
  if (current_level < 0 || max_capacity <= 0) {
    *percent = -1;
    return;
  }
  // Nearest whole percent, worked out in 64 bits so that a large level
  // cannot overflow; a level far above the maximum stops at the largest value.
  const long long p = (static_cast<long long>(current_level) * 100 + 50) / max_capacity;
  *percent = static_cast<LONG>(std::min<long long>(p, std::numeric_limits<LONG>::max()));
}
