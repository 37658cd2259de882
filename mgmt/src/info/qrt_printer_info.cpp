#include <tarnmgmt/qrt_printer_info.h>
#include <tarnsnmp/pmc_result.h>

#include <cstring>

CQRTPrinterInfo::CQRTPrinterInfo() {
  write_community_error_ = pmc_read_community_setting(QRT_WRITE_COMMUNITY_VALUE_NAME, QRT_BUILTIN_WRITE_COMMUNITY,
                                                      write_community_);
}

CQRTPrinterInfo::~CQRTPrinterInfo() = default;

void CQRTPrinterInfo::destroy() { delete this; }

LONG CQRTPrinterInfo::init(IPmcNetworkAddress::EProtocol protocol, const char* address, IQRTPluginUSM* parameters,
                           ULONG timeout, ULONG retries, ULONG max_size) {
  return connection_.init(protocol, address, parameters, timeout, retries, max_size);
}

void CQRTPrinterInfo::set_read_community(const char* text) { connection_.set_community(text); }

void CQRTPrinterInfo::set_write_community(const char* text) {
  qrt_copy_text(write_community_, text);
  write_community_error_ = PMC_OK;
}

namespace {
template <class T>
LONG copy_record(const std::vector<T>& records, int index, T* out) {
  if (records.empty() || static_cast<unsigned>(index) >= records.size()) return QRT_E_NO_RECORD;
  if (!out) return PMC_E_INVALIDARG;
  *out = records[static_cast<unsigned>(index)];
  return PMC_OK;
}
}  // namespace

LONG CQRTPrinterInfo::get_number_of_storage_info(int*) { return PMC_E_NOTSUPPORTED; }
LONG CQRTPrinterInfo::get_storage_info(int index, QRTStorageInfo* out) const { return copy_record(storage_, index, out); }
LONG CQRTPrinterInfo::get_number_of_device_info(int*) { return PMC_E_NOTSUPPORTED; }
LONG CQRTPrinterInfo::get_device_info(int index, QRTDeviceInfo* out) const { return copy_record(devices_, index, out); }
LONG CQRTPrinterInfo::get_number_of_input_tray_info(int*) { return PMC_E_NOTSUPPORTED; }
LONG CQRTPrinterInfo::get_input_tray_info(int index, QRTInputTrayInfo* out) const {
  return copy_record(input_trays_, index, out);
}
LONG CQRTPrinterInfo::get_number_of_output_tray_info(int*) { return PMC_E_NOTSUPPORTED; }
LONG CQRTPrinterInfo::get_output_tray_info(int index, QRTOutputTrayInfo* out) const {
  return copy_record(output_trays_, index, out);
}
LONG CQRTPrinterInfo::get_number_of_toner_info(int*) { return PMC_E_NOTSUPPORTED; }
LONG CQRTPrinterInfo::get_toner_info(int index, QRTTonerInfo* out) const { return copy_record(toners_, index, out); }
LONG CQRTPrinterInfo::get_number_of_alert_info(int*) { return PMC_E_NOTSUPPORTED; }
LONG CQRTPrinterInfo::get_alert_info(int index, QRTAlertInfo* out) const { return copy_record(alerts_, index, out); }
LONG CQRTPrinterInfo::get_number_of_job_info(int, int*) { return PMC_E_NOTSUPPORTED; }
LONG CQRTPrinterInfo::get_job_info(int index, QRTJobInfo* out) const { return copy_record(jobs_, index, out); }
LONG CQRTPrinterInfo::get_printer_info(LONG values[2]) {
  if (!values) return PMC_E_INVALIDARG;
  values[0] = values[1] = 0;
  return PMC_E_NOTSUPPORTED;
}
LONG CQRTPrinterInfo::cancel_job(const char*) { return PMC_E_NOTSUPPORTED; }
LONG CQRTPrinterInfo::get_char_set(int, int*) { return PMC_E_NOTSUPPORTED; }
