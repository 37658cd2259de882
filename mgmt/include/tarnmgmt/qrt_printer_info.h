// Printer information: storage, devices, printer status, input and output
// trays, toner supplies, alerts and jobs read from a printer as fixed-size
// records, plus its character sets and job cancelling. The records are handed
// to outside tools as they are: their layouts are fixed (32-bit little-endian
// integers, zero-terminated texts in fixed fields).
#pragma once

#include <tarnmgmt/qrt_info_connection.h>
#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_network_address.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class IQRTPluginUSM;
class IPmsOid;

constexpr std::size_t QRT_INFO_TEXT_SIZE = 256;
constexpr std::size_t QRT_INFO_SHORT_TEXT_SIZE = 64;

// The community that job cancelling writes with: a machine setting beside
// the read community, this built-in one when the machine names none.
inline constexpr char QRT_BUILTIN_WRITE_COMMUNITY[] = "soventa";
inline constexpr char16_t QRT_WRITE_COMMUNITY_VALUE_NAME[] = u"WriteCommunity";

// Result of a copy operation beyond the records read.
constexpr LONG QRT_E_NO_RECORD = -11;

// Job kinds of the job reader: every job, or only those whose kind value is
// or is not QRT_JOB_KIND_VALUE.
enum : int { QRT_JOB_KIND_ALL = 0, QRT_JOB_KIND_OTHER = 1, QRT_JOB_KIND_MATCHING = 2 };
constexpr LONG QRT_JOB_KIND_VALUE = 17;

// Character sets of get_char_set.
enum : int { QRT_CHARSET_PRINTER_MIB = 0, QRT_CHARSET_ENTERPRISE = 1 };

#pragma pack(push, 1)
struct QRTStorageInfo {
  int32_t type;  // storage type code, 0 when unknown
  int32_t allocation_units;
  int32_t size;
  char description[QRT_INFO_TEXT_SIZE];
};

struct QRTDeviceInfo {
  int32_t type;  // device type code, 0 when unknown
  int32_t status;
  char description[QRT_INFO_TEXT_SIZE];
};

struct QRTInputTrayInfo {
  int32_t type;
  int32_t dim_unit;
  int32_t feed_declared;
  int32_t xfeed_declared;
  int32_t feed_chosen;
  int32_t xfeed_chosen;
  int32_t capacity_unit;
  int32_t max_capacity;
  int32_t current_level;
  int32_t status;
  char media_name[QRT_INFO_SHORT_TEXT_SIZE];
  char name[QRT_INFO_SHORT_TEXT_SIZE];
  char description[QRT_INFO_TEXT_SIZE];
  char media_type[QRT_INFO_SHORT_TEXT_SIZE];
  char media_color[QRT_INFO_SHORT_TEXT_SIZE];
};

struct QRTOutputTrayInfo {
  int32_t type;
  int32_t status;
  char name[QRT_INFO_SHORT_TEXT_SIZE];
  char description[QRT_INFO_TEXT_SIZE];
};

struct QRTTonerInfo {
  int32_t supply_unit;
  int32_t max_capacity;
  int32_t level;
  char description[QRT_INFO_TEXT_SIZE];
};

struct QRTAlertInfo {
  int32_t severity;
  int32_t group;
  int32_t group_index;
  int32_t location;
  int32_t code;
  char description[QRT_INFO_TEXT_SIZE];
};

// The first fields of an SNMPv2 DateAndTime.
struct QRTDateTime {
  uint16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minutes;
  uint16_t seconds;
};

struct QRTJobInfo {
  int32_t state;  // job state code, 0 when unknown
  int32_t kind;   // compared with QRT_JOB_KIND_VALUE by the kind filter
  int32_t kind_detail;
  uint32_t count_a;
  uint32_t count_b;
  char text_a[QRT_INFO_TEXT_SIZE];
  char text_b[QRT_INFO_TEXT_SIZE];
  char text_c[QRT_INFO_TEXT_SIZE];
  char job_id[QRT_INFO_TEXT_SIZE];  // what cancel_job takes
  char name[QRT_INFO_TEXT_SIZE];
  QRTDateTime time_a;
  QRTDateTime time_b;
  QRTDateTime time_c;
};
#pragma pack(pop)

static_assert(sizeof(QRTStorageInfo) == 268 && offsetof(QRTStorageInfo, description) == 12);
static_assert(sizeof(QRTDeviceInfo) == 264 && offsetof(QRTDeviceInfo, description) == 8);
static_assert(sizeof(QRTInputTrayInfo) == 552 && offsetof(QRTInputTrayInfo, status) == 36 &&
              offsetof(QRTInputTrayInfo, media_name) == 40 && offsetof(QRTInputTrayInfo, name) == 104 &&
              offsetof(QRTInputTrayInfo, description) == 168 && offsetof(QRTInputTrayInfo, media_type) == 424 &&
              offsetof(QRTInputTrayInfo, media_color) == 488);
static_assert(sizeof(QRTOutputTrayInfo) == 328 && offsetof(QRTOutputTrayInfo, name) == 8 &&
              offsetof(QRTOutputTrayInfo, description) == 72);
static_assert(sizeof(QRTTonerInfo) == 268 && offsetof(QRTTonerInfo, description) == 12);
static_assert(sizeof(QRTAlertInfo) == 276 && offsetof(QRTAlertInfo, code) == 16 &&
              offsetof(QRTAlertInfo, description) == 20);
static_assert(sizeof(QRTDateTime) == 12);
static_assert(sizeof(QRTJobInfo) == 1336 && offsetof(QRTJobInfo, count_b) == 16 &&
              offsetof(QRTJobInfo, text_a) == 20 && offsetof(QRTJobInfo, text_b) == 276 &&
              offsetof(QRTJobInfo, text_c) == 532 && offsetof(QRTJobInfo, job_id) == 788 &&
              offsetof(QRTJobInfo, name) == 1044 && offsetof(QRTJobInfo, time_a) == 1300 &&
              offsetof(QRTJobInfo, time_b) == 1312 && offsetof(QRTJobInfo, time_c) == 1324);

class CQRTPrinterInfo {
 public:
  CQRTPrinterInfo();
  CQRTPrinterInfo(const CQRTPrinterInfo&) = delete;
  CQRTPrinterInfo& operator=(const CQRTPrinterInfo&) = delete;
  ~CQRTPrinterInfo();

  void destroy();
  // Stores the connection; sends nothing. -2 for a protocol without an SNMP port.
  LONG init(IPmcNetworkAddress::EProtocol protocol, const char* address, IQRTPluginUSM* parameters, ULONG timeout,
            ULONG retries, ULONG max_size);
  void set_read_community(const char* text);
  void set_write_community(const char* text);

  // Count operations read their table anew; copy operations hand out one
  // record of the last reading (-11 beyond it).
  LONG get_number_of_storage_info(int* count);
  LONG get_storage_info(int index, QRTStorageInfo* out) const;
  LONG get_number_of_device_info(int* count);
  LONG get_device_info(int index, QRTDeviceInfo* out) const;
  LONG get_number_of_input_tray_info(int* count);
  LONG get_input_tray_info(int index, QRTInputTrayInfo* out) const;
  LONG get_number_of_output_tray_info(int* count);
  LONG get_output_tray_info(int index, QRTOutputTrayInfo* out) const;
  LONG get_number_of_toner_info(int* count);
  LONG get_toner_info(int index, QRTTonerInfo* out) const;
  LONG get_number_of_alert_info(int* count);
  LONG get_alert_info(int index, QRTAlertInfo* out) const;
  LONG get_number_of_job_info(int kind, int* count);
  LONG get_job_info(int index, QRTJobInfo* out) const;

  // Printer status and detected error state (values[0], values[1]).
  LONG get_printer_info(LONG values[2]);
  // Cancels the job by its identifier text through the write community.
  LONG cancel_job(const char* job_id);
  LONG get_char_set(int kind, int* out);

 private:
  LONG read_storage();
  LONG read_devices();
  LONG read_input_trays();
  LONG read_output_trays();
  LONG read_toners();
  LONG read_alerts();
  LONG read_jobs(int kind);
  LONG read_char_set(const char* first_column, const char* second_column, LONG* field);
  // The job identifier text of a job row's name.
  static LONG job_id_of(IPmsOid* name, char (&field)[QRT_INFO_TEXT_SIZE]);

  QRTConnection connection_;
  char write_community_[QRT_COMMUNITY_SIZE];
  LONG write_community_error_;  // the setting could not be read: nothing to send
  std::vector<QRTStorageInfo> storage_;
  std::vector<QRTDeviceInfo> devices_;
  LONG printer_status_ = 0;
  LONG detected_error_state_ = 0;
  std::vector<QRTInputTrayInfo> input_trays_;
  std::vector<QRTOutputTrayInfo> output_trays_;
  std::vector<QRTTonerInfo> toners_;
  std::vector<QRTAlertInfo> alerts_;
  std::vector<QRTJobInfo> jobs_;
  LONG printer_mib_char_set_ = 0;
  LONG enterprise_char_set_ = 0;
};
