// Device options: what is installed in a printer (memory, disks, duplex
// module, input and output trays) and a few identity texts, answered by option
// name. CQRTDevCommOption reads any printer; CQRTDerrowSFPQRNOption also
// checks at Init that the device is of the supported model. Both classes are
// exported for outside tools: their virtual slot order and members are part
// of that contract.
#pragma once

#include <tarnmgmt/qrt_info_connection.h>
#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_network_address.h>

#include <cstddef>

class IQRTPluginUSM;

// Option data limits.
constexpr int QRT_MAX_DEVICE_ROWS = 50;
constexpr int QRT_MAX_INPUT_TRAYS = 20;
constexpr int QRT_MAX_OUTPUT_TRAYS = 20;
constexpr std::size_t QRT_SHORT_TEXT_SIZE = 64;  // terminator included
constexpr std::size_t QRT_LONG_TEXT_SIZE = 256;

// Media size code of a tray whose dimensions match no known size, and the
// feed directions.
constexpr LONG QRT_MEDIA_SIZE_NONE = 10000;
constexpr LONG QRT_MEDIA_DIRECTION_NONE = 1;
constexpr LONG QRT_MEDIA_DIRECTION_CROSS_LONGER = 2;  // cross-feed dimension is the longer one
constexpr LONG QRT_MEDIA_DIRECTION_FEED_LONGER = 3;   // feed dimension is the longer one (or equal)

// The option names.
inline constexpr char QRT_OPT_HARD_DISK[] = "HardDisk";
inline constexpr char QRT_OPT_RAM_DISK[] = "RamDisk";
inline constexpr char QRT_OPT_DUPLEX_MODULE[] = "DuplexModule";
inline constexpr char QRT_OPT_IN_TRAY_MSI[] = "InTrayMSI";
inline constexpr char QRT_OPT_MEMORY_KB[] = "MemorySizeInKByte";
inline constexpr char QRT_OPT_MEMORY_MB[] = "MemorySizeInMByte";
inline constexpr char QRT_OPT_NUMBER_OF_INPUT_TRAYS[] = "NumberOfInputTray";
inline constexpr char QRT_OPT_TRAY_INDEX[] = "InputTrayIndex";
inline constexpr char QRT_OPT_TRAY_TYPE[] = "InputTrayType";
inline constexpr char QRT_OPT_TRAY_MAX_CAPACITY[] = "InputTrayMaxCapacityInSheets";
inline constexpr char QRT_OPT_TRAY_LEVEL[] = "InputTrayCurrentLevelInPercent";
inline constexpr char QRT_OPT_TRAY_MEDIA_SIZE[] = "InputTrayMediaSize";
inline constexpr char QRT_OPT_TRAY_MEDIA_DIRECTION[] = "InputTrayMediaDirection";
inline constexpr char QRT_OPT_TRAY_FEED_DIM[] = "InputTrayMediaDimFeedDirChosen";
inline constexpr char QRT_OPT_TRAY_XFEED_DIM[] = "InputTrayMediaDimXFeedDirChosen";
inline constexpr char QRT_OPT_ROM_VERSION[] = "PrinterRomVersion";
inline constexpr char QRT_OPT_SYS_NAME[] = "SysName";
inline constexpr char QRT_OPT_SYS_LOCATION[] = "SysLocation";
inline constexpr char QRT_OPT_NETWARE_UNIT[] = "NetWareSAPUnitName";
inline constexpr char QRT_OPT_TRAY_NAME[] = "InputTrayName";
inline constexpr char QRT_OPT_TRAY_MODEL[] = "InputTrayModelName";
inline constexpr char QRT_OPT_TRAY_DESCRIPTION[] = "InputTrayDescription";
inline constexpr char QRT_OPT_TRAY_MEDIA_TYPE[] = "InputTrayMediaType";

struct QRTOptionDeviceRow {
  LONG index;
  LONG status;
  char description[QRT_SHORT_TEXT_SIZE];
};

struct QRTOptionInputTray {
  LONG ordinal;  // 1 for the first row the device listed
  LONG type;
  LONG media_size;
  LONG media_direction;
  LONG max_capacity;  // sheets; -1 when the device does not count in sheets
  LONG level_percent; // -1 when the device gives none
  LONG feed_dim;      // chosen, as the device reports it
  LONG xfeed_dim;
  char name[QRT_SHORT_TEXT_SIZE];
  char model[QRT_SHORT_TEXT_SIZE];
  char description[QRT_LONG_TEXT_SIZE];
  char media_type[QRT_LONG_TEXT_SIZE];
};

struct QRTOptionOutputTray {
  LONG ordinal;
  LONG type;
  LONG offset_stacking;
};

class __attribute__((visibility("default"))) CQRTDevCommOption {
 public:
  CQRTDevCommOption();
  CQRTDevCommOption(const CQRTDevCommOption& other);
  CQRTDevCommOption& operator=(const CQRTDevCommOption& other);

  // Slot order is part of the exported contract.
  virtual void destroy();
  virtual void SetCommunityStr(const char* community);
  virtual LONG refresh_options();
  virtual LONG Init(IPmcNetworkAddress::EProtocol protocol, const char* address, IQRTPluginUSM* parameters,
                    ULONG timeout, ULONG retries, ULONG max_size);
  virtual bool is_supported_OID(const char* prefix) = 0;
  virtual LONG get_option(const char* name, const char** value, int tray);
  virtual LONG get_option(const char* name, ULONG* value, int tray);
  virtual LONG get_option(const char* name, LONG* value, int tray);
  virtual LONG get_option(const char* name, bool* value, int tray);
  virtual ~CQRTDevCommOption();

 protected:
  // The readers behind refresh_options, in the order it runs them.
  LONG refresh_system_attributes();
  LONG get_sysLocation();
  LONG refresh_hrdevice_table();
  LONG refresh_input_tray_table();
  LONG refresh_output_tray_table();
  LONG refresh_memory_size();
  LONG refresh_storage_info();
  LONG refresh_prt_media_table();
  LONG refresh_netware_attributes();
  // Dimensions in micrometres (unit 4) to a media size code and feed
  // direction; writes nothing when the unit differs or no size matches.
  void MediaDimensionToMediumSize(LONG unit, LONG feed, LONG cross_feed, LONG* size_code, LONG* direction);
  // Capacity in sheets (unit 8) and the level in percent; writes nothing for
  // other units.
  void ConvertMediumLevel(LONG unit, LONG max_capacity, LONG current_level, LONG* capacity, LONG* percent);
  LONG parse_version_value();
  bool has_device_index(LONG index) const;
  void initialize_data();

  // A request object for this device (created, community, init).
  IPmcGetData* open_request(LONG* err) const { return connection_.open_request(err); }

  QRTConnection connection_;
  char rom_version_[QRT_SHORT_TEXT_SIZE];
  char sys_name_[QRT_LONG_TEXT_SIZE];
  char sys_location_[QRT_LONG_TEXT_SIZE];
  char netware_unit_name_[QRT_LONG_TEXT_SIZE];
  bool duplex_module_;
  bool manual_feed_tray_;
  bool offset_stacking_;
  bool device105_running_;
  bool device108_running_;
  bool fixed_disk_;
  bool ram_disk_;
  bool last_output_not_centre_;
  LONG memory_size_kb_;
  LONG version_major_;
  LONG version_minor_;
  LONG version_patch_;
  LONG device_count_;
  QRTOptionDeviceRow devices_[QRT_MAX_DEVICE_ROWS];
  LONG input_tray_count_;
  QRTOptionInputTray input_trays_[QRT_MAX_INPUT_TRAYS];
  LONG output_tray_count_;
  QRTOptionOutputTray output_trays_[QRT_MAX_OUTPUT_TRAYS];
};

class __attribute__((visibility("default"))) CQRTDerrowSFPQRNOption : public CQRTDevCommOption {
 public:
  CQRTDerrowSFPQRNOption();
  CQRTDerrowSFPQRNOption(const CQRTDerrowSFPQRNOption& other);
  CQRTDerrowSFPQRNOption& operator=(const CQRTDerrowSFPQRNOption& other);
  ~CQRTDerrowSFPQRNOption() override;

  LONG Init(IPmcNetworkAddress::EProtocol protocol, const char* address, IQRTPluginUSM* parameters, ULONG timeout,
            ULONG retries, ULONG max_size) override;
  bool is_supported_OID(const char* prefix) override;
  LONG get_option(const char* name, const char** value, int tray) override;
  LONG get_option(const char* name, LONG* value, int tray) override;
  LONG get_option(const char* name, bool* value, int tray) override;
  using CQRTDevCommOption::get_option;

  // The sysObjectID prefix of the supported model.
  static constexpr char kSupportedModelPrefix[] = "1.3.6.1.4.1.297.1.11.93.1.36.7.1";

 private:
  LONG is_supported_device();

  char sys_object_id_[QRT_LONG_TEXT_SIZE];
};
