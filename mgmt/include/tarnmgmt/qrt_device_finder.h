// Device discovery: one GET of sysObjectID.0 to a broadcast or multicast
// address; every reply of the supported model that passes the caller's
// prefix filters becomes a found device, walked with a cursor.
//
// IPmcFindDeviceSnmp is the request object that sends the broadcast (it
// shares IPmcGetData's init); CQRTDeviceFinder, one per session, keeps the
// filters, the found devices (newest first) and the cursor.
#pragma once

#include <tarnmgmt/qrt_api.h>
#include <tarnmgmt/qrt_info_connection.h>
#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_network_address.h>
#include <tarnsnmp/pms_target.h>

#include <cstddef>

class IQRTPluginUSM;

// The object every discovery asks for.
inline constexpr char QRT_SYS_OBJECT_ID_OID[] = "1.3.6.1.2.1.1.2";

class IPmcFindDeviceSnmp {
 public:
  virtual void destroy() = 0;
  // Copies the community used at the next init; the bytes copied, or -2.
  virtual LONG set_community(const char* text) = 0;
  // As IPmcGetData::init: same arguments, same bounds, same targets.
  virtual LONG init(const char* address, IPmcNetworkAddress::EProtocol protocol, USHORT port, int version,
                    const char* user, int security_level, int auth_protocol, int priv_protocol,
                    const char* auth_pass_phrase, const char* priv_pass_phrase, const char* context_name,
                    int timeout_ms, int retries, ULONG max_size) = 0;
  // Adds the OID with the instance "0" and a NULL value.
  virtual LONG add_oid_string(const char* oid) = 0;
  // Sends the PDU as a GET to the broadcast destination; on success *out is
  // a list of reply packets, one per responder (target: its address).
  virtual LONG send_broad_cast(IPmsSnmpPacketList** out) = 0;
  virtual LONG get_address_protocol(const char* text, int* protocol) = 0;
  virtual ~IPmcFindDeviceSnmp() = default;
};

IPmcFindDeviceSnmp* pmc_create_find_device_snmp(LONG* err);

// One supported model: replies whose sysObjectID is the prefix or continues
// it with "." belong to it. A table ends with a row of two nulls.
struct QRTSupportedModelTable {
  const char* prefix;
  const char* model;
};
extern const QRTSupportedModelTable qrt_supported_models[];

// The model of a sysObjectID text by the table, or null.
const char* qrt_match_model(const char* object_id, const QRTSupportedModelTable* table);

// Texts of a found device and of a filter slot hold 63 characters and the
// terminator; longer ones are cut.
// They are handed to the caller's buffers whole.
constexpr std::size_t QRT_FOUND_TEXT_SIZE = QRT_DEVICE_TEXT_SIZE;
constexpr int QRT_FILTER_SLOTS = 50;

struct QRTFoundDevice {
  char object_id[QRT_FOUND_TEXT_SIZE];
  char model[QRT_FOUND_TEXT_SIZE];
  char address[QRT_FOUND_TEXT_SIZE];
  QRTFoundDevice* next;
};

struct QRTFoundList {
  int count;
  int cursor;
  QRTFoundDevice* first;
};

class CQRTDeviceFinder {
 public:
  CQRTDeviceFinder() = default;
  CQRTDeviceFinder(const CQRTDeviceFinder&) = delete;
  CQRTDeviceFinder& operator=(const CQRTDeviceFinder&) = delete;
  virtual ~CQRTDeviceFinder();

  void set_community(const char* text);
  // Into the first free slot; nothing when all 50 are used.
  void add_filter(const char* prefix);
  void clear_filters();
  void reset_position();
  // The next found device into four 64-byte buffers (address, model, the
  // empty text, sysObjectID); false when none remains.
  bool get_next_device(char* address, char* model, char* reserved, char* object_id);
  // Drops the earlier results and sets up the broadcast request.
  LONG start(IPmcNetworkAddress::EProtocol protocol, const char* address, IQRTPluginUSM* parameters, int timeout_ms,
             int retries, ULONG max_size);
  // Sends it and keeps the replies of the table's models that pass the filters.
  LONG collect(const QRTSupportedModelTable* table, int* found);

 private:
  void release_results();
  bool passes_filters(const char* object_id) const;

  IPmcFindDeviceSnmp* find_ = nullptr;
  QRTFoundList* results_ = nullptr;
  char filters_[QRT_FILTER_SLOTS][QRT_FOUND_TEXT_SIZE] = {};
  const QRTSupportedModelTable* table_ = nullptr;
  char community_[QRT_COMMUNITY_SIZE] = {};
};
