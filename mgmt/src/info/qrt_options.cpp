#include <tarnmgmt/qrt_options.h>
#include <tarnsnmp/pmc_result.h>

#include <cstring>

CQRTDevCommOption::CQRTDevCommOption() { initialize_data(); }

CQRTDevCommOption::CQRTDevCommOption(const CQRTDevCommOption& other) = default;
CQRTDevCommOption& CQRTDevCommOption::operator=(const CQRTDevCommOption& other) = default;
CQRTDevCommOption::~CQRTDevCommOption() = default;

void CQRTDevCommOption::destroy() { delete this; }

void CQRTDevCommOption::SetCommunityStr(const char* community) { connection_.set_community(community); }

LONG CQRTDevCommOption::refresh_options() {
  initialize_data();
  return PMC_E_NOTSUPPORTED;
}

LONG CQRTDevCommOption::Init(IPmcNetworkAddress::EProtocol protocol, const char* address, IQRTPluginUSM* parameters,
                             ULONG timeout, ULONG retries, ULONG max_size) {
  return connection_.init(protocol, address, parameters, timeout, retries, max_size);
}

LONG CQRTDevCommOption::get_option(const char* name, const char** value, int) {
  if (!name || !value) return PMC_E_INVALIDARG;
  return PMC_E_NOTSUPPORTED;
}

LONG CQRTDevCommOption::get_option(const char* name, ULONG* value, int) {
  if (!name || !value) return PMC_E_INVALIDARG;
  return PMC_E_NOTSUPPORTED;
}

LONG CQRTDevCommOption::get_option(const char* name, LONG* value, int) {
  if (!name || !value) return PMC_E_INVALIDARG;
  return PMC_E_NOTSUPPORTED;
}

LONG CQRTDevCommOption::get_option(const char* name, bool* value, int) {
  if (!name || !value) return PMC_E_INVALIDARG;
  return PMC_E_NOTSUPPORTED;
}

LONG CQRTDevCommOption::parse_version_value() { return PMC_E_FAIL; }

bool CQRTDevCommOption::has_device_index(LONG index) const {
  for (LONG i = 0; i < device_count_; ++i)
    if (devices_[i].index == index) return true;
  return false;
}

void CQRTDevCommOption::initialize_data() {
  rom_version_[0] = sys_name_[0] = sys_location_[0] = netware_unit_name_[0] = '\0';
  duplex_module_ = manual_feed_tray_ = offset_stacking_ = device105_running_ = device108_running_ = fixed_disk_ =
      ram_disk_ = last_output_not_centre_ = false;
  memory_size_kb_ = version_major_ = version_minor_ = version_patch_ = 0;
  device_count_ = input_tray_count_ = output_tray_count_ = 0;
  std::memset(devices_, 0, sizeof devices_);
  std::memset(input_trays_, 0, sizeof input_trays_);
  std::memset(output_trays_, 0, sizeof output_trays_);
}

CQRTDerrowSFPQRNOption::CQRTDerrowSFPQRNOption() { sys_object_id_[0] = '\0'; }
CQRTDerrowSFPQRNOption::CQRTDerrowSFPQRNOption(const CQRTDerrowSFPQRNOption& other) = default;
CQRTDerrowSFPQRNOption& CQRTDerrowSFPQRNOption::operator=(const CQRTDerrowSFPQRNOption& other) = default;
CQRTDerrowSFPQRNOption::~CQRTDerrowSFPQRNOption() = default;

LONG CQRTDerrowSFPQRNOption::Init(IPmcNetworkAddress::EProtocol protocol, const char* address,
                                  IQRTPluginUSM* parameters, ULONG timeout, ULONG retries, ULONG max_size) {
  const LONG e = CQRTDevCommOption::Init(protocol, address, parameters, timeout, retries, max_size);
  return e != PMC_OK ? e : is_supported_device();
}

bool CQRTDerrowSFPQRNOption::is_supported_OID(const char* prefix) {
  return !prefix || std::strncmp(sys_object_id_, prefix, std::strlen(prefix)) == 0;
}

LONG CQRTDerrowSFPQRNOption::get_option(const char* name, const char** value, int tray) {
  return !name || !value ? PMC_E_INVALIDARG : CQRTDevCommOption::get_option(name, value, tray);
}

LONG CQRTDerrowSFPQRNOption::get_option(const char* name, LONG* value, int tray) {
  return !name || !value ? PMC_E_INVALIDARG : CQRTDevCommOption::get_option(name, value, tray);
}

LONG CQRTDerrowSFPQRNOption::get_option(const char* name, bool* value, int tray) {
  return !name || !value ? PMC_E_INVALIDARG : CQRTDevCommOption::get_option(name, value, tray);
}

LONG CQRTDerrowSFPQRNOption::is_supported_device() { return PMC_E_NOTSUPPORTED; }
