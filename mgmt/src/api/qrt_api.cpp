// The QRT functions: argument checks, then the session or its objects.
#include <tarnmgmt/qrt_api.h>
#include <tarnmgmt/qrt_device_finder.h>
#include <tarnmgmt/qrt_info_connection.h>
#include <tarnmgmt/qrt_options.h>
#include <tarnmgmt/qrt_printer_info.h>
#include <tarnmgmt/qrt_session.h>
#include <tarnsnmp/pmc_network_address.h>
#include <tarnsnmp/pmc_result.h>

#include <cstring>
#include <new>

namespace {

// Exposes the library to C callers as functions that check their arguments, turn the opaque handle
// back into a session and pass the call to that session, its finder, its option object or its
// printer information object. The handle comes from QRTInit and dies in QRTUnInit. Discovery calls
// work from then on, while option and printer information calls need a device opened by
// QRTInitDevice or QRTInitDeviceEx and otherwise answer kNoDevice or, for the yes/no question,
// kNo. Values read through a local variable reach the caller's memory on success, so a failed read
// leaves the old value there.
constexpr int32_t kNoDevice = PMC_E_EMPTY;  // no printer opened
constexpr int16_t kYes = 1;
constexpr int16_t kNo = 0;

// The cast back from void* holds because QRTInit stores a plain CQRTSession pointer in the handle.
// Storing a pointer to another base or derived type there would break every function below.
CQRTSession* session_of(void* handle) { return static_cast<CQRTSession*>(handle); }

// The option object of an opened device, or null.
CQRTDerrowSFPQRNOption* option_of(void* handle) { return handle ? session_of(handle)->option() : nullptr; }
// Null has two causes here, a null handle and a session without an opened device. Callers that
// must tell them apart check the handle first.
CQRTPrinterInfo* info_of(void* handle) { return handle ? session_of(handle)->info() : nullptr; }

// The caller's tray index: its low 16 bits.
int tray_of(int32_t tray) { return static_cast<USHORT>(tray); }

// A count call: null checks, then the printer information object.
template <class Call>
int32_t with_info(void* handle, const void* out, Call call) {
  // Bad arguments win over a missing device: a null out pointer gives PMC_E_INVALIDARG even when
  // no printer is open.
  if (!handle || !out) return PMC_E_INVALIDARG;
  CQRTPrinterInfo* info = info_of(handle);
  return info ? call(info) : kNoDevice;
}

}  // namespace

extern "C" {

int32_t QRTInit(void** handle) {
  if (!handle) return PMC_E_INVALIDARG;
  auto* session = new (std::nothrow) CQRTSession();
  // Out of memory is one code whatever could not be allocated.
  if (!session) return PMC_E_OUTOFMEMORY;
  // A session may exist without its parts, so the handle is given out after create_parts succeeds.
  // The finder calls below rely on this and use finder() without a null check.
  const LONG e = session->create_parts();
  if (e != PMC_OK) {
    // The caller gets no handle on failure and could not free the session, so it is deleted here.
    // *handle stays as it was.
    delete session;
    return e;
  }
  *handle = session;
  return PMC_OK;
}

// A null handle is harmless, since deleting a null pointer does nothing. Any other handle must not
// be used again afterwards.
void QRTUnInit(void* handle) { delete session_of(handle); }

int32_t QRTCommandString(void* handle, const char* command, const char* value) {
  if (!handle || !command || !value) return PMC_E_INVALIDARG;
  return session_of(handle)->command_string(command, value);
}

int32_t QRTCommandInteger(void* handle, const char* command, int32_t* value) {
  (void)command;
  // The arguments are still checked, so a null pointer is reported as such before the general
  // refusal. *value is not written.
  if (!handle || !value) return PMC_E_INVALIDARG;
  return PMC_E_NOTSUPPORTED;
}

int32_t QRTFindDeviceSNMP(void* handle, const char* broadcast, int32_t transport, int32_t timeout_ms,
                          int32_t retries, int32_t* found) {
  // Version 0 is community-based. The value-initialised parameters carry empty texts and zero
  // codes.
  return QRTFindDeviceSNMPEx(handle, broadcast, transport, 0, QRTUsmParams{}, timeout_ms, retries, found);
}

int32_t QRTFindDeviceSNMPEx(void* handle, const char* broadcast, int32_t transport, int32_t version,
                            QRTUsmParams params, int32_t timeout_ms, int32_t retries, int32_t* found) {
  // A null broadcast is let through, unlike the address in QRTInitDeviceEx, because a caller may
  // leave the destination unnamed.
  if (!handle || !found) return PMC_E_INVALIDARG;
  IPmcNetworkAddress::EProtocol protocol{};
  // Transport 3 maps without error and goes on to the session; a code such as 4 is refused here,
  // before *found is touched.
  if (qrt_map_transport(transport, &protocol) != PMC_OK) return PMC_E_INVALIDARG;
  int count = 0;
  // count starts at 0 and is stored whatever the result, so *found is defined even when the search
  // fails.
  const LONG e = session_of(handle)->find_devices(protocol, broadcast, version, params, timeout_ms, retries, &count);
  *found = count;
  return e;
}

int32_t QRTFindAddFilter(void* handle, const char* prefix) {
  if (!handle || !prefix) return PMC_E_INVALIDARG;
  // add_filter returns nothing, so PMC_OK means that the arguments were valid, not that a free
  // slot was found for the prefix.
  session_of(handle)->finder()->add_filter(prefix);
  return PMC_OK;
}

void QRTFindClearFilter(void* handle) {
  if (handle) session_of(handle)->finder()->clear_filters();
}

void QRTFindResetPosition(void* handle) {
  if (handle) session_of(handle)->finder()->reset_position();
}

int16_t QRTGetDeviceNext(void* handle, char* address, char* model, char* reserved, char* object_id) {
  if (!handle) return kNo;
  return session_of(handle)->finder()->get_next_device(address, model, reserved, object_id) ? kYes : kNo;
}

int32_t QRTInitDevice(void* handle, const char* address, int32_t transport, int32_t timeout_ms, int32_t retries) {
  return QRTInitDeviceEx(handle, address, transport, 0, QRTUsmParams{}, timeout_ms, retries);
}

int32_t QRTInitDeviceEx(void* handle, const char* address, int32_t transport, int32_t version, QRTUsmParams params,
                        int32_t timeout_ms, int32_t retries) {
  if (!handle || !address) return PMC_E_INVALIDARG;
  IPmcNetworkAddress::EProtocol protocol{};
  if (qrt_map_transport(transport, &protocol) != PMC_OK) return PMC_E_INVALIDARG;
  return session_of(handle)->init_device(protocol, address, version, params, timeout_ms, retries);
}

int16_t QRTIsSupportedOID(void* handle, const char* prefix) {
  // A null handle has its own answer and must be tested before option_of, which would turn it into
  // the same null as an unopened device.
  if (!handle) return QRT_NULL_HANDLE_ANSWER;
  CQRTDerrowSFPQRNOption* option = option_of(handle);
  if (!option) return kNo;
  // With a device open, a null or empty prefix asks for nothing in particular and is answered yes
  // without consulting the option object.
  if (!prefix || !*prefix) return kYes;
  return option->is_supported_OID(prefix) ? kYes : kNo;
}

int32_t QRTRefreshOptions(void* handle) {
  if (!handle) return PMC_E_INVALIDARG;
  CQRTDerrowSFPQRNOption* option = option_of(handle);
  return option ? option->refresh_options() : kNoDevice;
}

int32_t QRTGetOptionValueBoolean(void* handle, const char* name, int32_t tray, int16_t* value) {
  (void)tray;  // boolean options are not per tray
  if (!handle || !name || !value) return PMC_E_INVALIDARG;
  CQRTDerrowSFPQRNOption* option = option_of(handle);
  if (!option) return kNoDevice;
  bool b = false;
  const LONG e = option->get_option(name, &b, 0);
  if (e == PMC_OK) *value = b ? kYes : kNo;
  return e;
}

int32_t QRTGetOptionValueInteger(void* handle, const char* name, int32_t tray, int32_t* value) {
  if (!handle || !name || !value) return PMC_E_INVALIDARG;
  CQRTDerrowSFPQRNOption* option = option_of(handle);
  if (!option) return kNoDevice;
  LONG v = 0;
  // The tray is narrowed to 16 bits first: 65537 asks for tray 1, and -1 for tray 65535.
  const LONG e = option->get_option(name, &v, tray_of(tray));
  if (e == PMC_OK) *value = v;
  return e;
}

int32_t QRTGetOptionValueUInteger(void* handle, const char* name, int32_t tray, uint32_t* value) {
  (void)tray;
  if (!handle || !name || !value) return PMC_E_INVALIDARG;
  // The missing device is reported ahead of the unsupported type, in the same order as the other
  // option getters.
  if (!option_of(handle)) return kNoDevice;
  return PMC_E_NOTSUPPORTED;  // no option is unsigned
}

int32_t QRTGetOptionValueString(void* handle, const char* name, int32_t tray, char* value) {
  if (!handle || !name || !value) return PMC_E_INVALIDARG;
  CQRTDerrowSFPQRNOption* option = option_of(handle);
  if (!option) return kNoDevice;
  const char* text = nullptr;
  const LONG e = option->get_option(name, &text, tray_of(tray));
  // On an error the caller's buffer is left alone; text is copied only after a successful read.
  if (e != PMC_OK) return e;
  // The caller's buffer holds QRT_OPTION_TEXT_SIZE bytes.
  qrt_copy_text(value, QRT_OPTION_TEXT_SIZE, text);
  return PMC_OK;
}

int16_t QRTTransportAvailable(int32_t transport) {
  IPmcNetworkAddress::EProtocol protocol{};
  // Transport 3 passes the mapping but stands for no served transport, so it needs its own test to
  // be answered no.
  if (qrt_map_transport(transport, &protocol) != PMC_OK || protocol == QRT_PROTOCOL_UNSERVED) return kNo;
  IPmcNameResolver* resolver = nullptr;
  if (pmc_get_name_resolver(&resolver) != PMC_OK || !resolver) return kNo;
  bool usable = false;
  // The && binds tighter than the ?:, so yes needs both a successful check and a usable protocol.
  // A failed check counts as no.
  return resolver->check_protocol(protocol, &usable) == PMC_OK && usable ? kYes : kNo;
}

// Table is pasted into two function names and the record type: StorageInfo yields
// QRTGetNumberOfStorageInfo, QRTGetStorageInfo and the record QRTStorageInfo. A new table
// therefore needs a record struct named to match.
#define QRT_COUNT_AND_RECORD(Table, count_call, record_call)                                 \
  int32_t QRTGetNumberOf##Table(void* handle, int32_t* count) {                             \
    return with_info(handle, count, [&](CQRTPrinterInfo* info) {                             \
      int n = 0;                                                                             \
      const LONG e = info->count_call(&n);                                                   \
      if (e == PMC_OK) *count = n;                                                           \
      return e;                                                                              \
    });                                                                                      \
  }                                                                                          \
  int32_t QRTGet##Table(void* handle, int32_t index, struct QRT##Table* record) {           \
    return with_info(handle, record, [&](CQRTPrinterInfo* info) { return info->record_call(index, record); }); \
  }

QRT_COUNT_AND_RECORD(StorageInfo, get_number_of_storage_info, get_storage_info)
QRT_COUNT_AND_RECORD(DeviceInfo, get_number_of_device_info, get_device_info)
QRT_COUNT_AND_RECORD(InputTrayInfo, get_number_of_input_tray_info, get_input_tray_info)
QRT_COUNT_AND_RECORD(OutputTrayInfo, get_number_of_output_tray_info, get_output_tray_info)
QRT_COUNT_AND_RECORD(TonerInfo, get_number_of_toner_info, get_toner_info)
QRT_COUNT_AND_RECORD(AlertInfo, get_number_of_alert_info, get_alert_info)
#undef QRT_COUNT_AND_RECORD

int32_t QRTGetNumberOfJobInfo(void* handle, int32_t kind, int32_t* count) {
  // The job pair is written out because its count takes a kind, checked even before the handle.
  // Kinds 0 to 2 pass; 3 or -1 is refused without reading the printer.
  if (kind < QRT_JOB_KIND_ALL || kind > QRT_JOB_KIND_MATCHING) return PMC_E_INVALIDARG;
  return with_info(handle, count, [&](CQRTPrinterInfo* info) {
    int n = 0;
    const LONG e = info->get_number_of_job_info(kind, &n);
    if (e == PMC_OK) *count = n;
    return e;
  });
}

int32_t QRTGetJobInfo(void* handle, int32_t index, struct QRTJobInfo* record) {
  return with_info(handle, record, [&](CQRTPrinterInfo* info) { return info->get_job_info(index, record); });
}

int32_t QRTGetPrinterInfo(void* handle, int32_t values[2]) {
  // The caller's array is handed over directly, with no local copy in between, so it must have
  // room for two values.
  return with_info(handle, values, [&](CQRTPrinterInfo* info) { return info->get_printer_info(values); });
}

int32_t QRTCancelJob(void* handle, const char* job_id) {
  // The job identifier takes the place of the out pointer, which gives it the same null check.
  return with_info(handle, job_id, [&](CQRTPrinterInfo* info) { return info->cancel_job(job_id); });
}

int32_t QRTGetCharSet(void* handle, int32_t kind, int32_t* charset) {
  // The range test relies on the two character set codes being adjacent, 0 and 1.
  if (kind < QRT_CHARSET_PRINTER_MIB || kind > QRT_CHARSET_ENTERPRISE) return PMC_E_INVALIDARG;
  return with_info(handle, charset, [&](CQRTPrinterInfo* info) {
    int c = 0;
    const LONG e = info->get_char_set(kind, &c);
    if (e == PMC_OK) *charset = c;
    return e;
  });
}

}  // extern "C"
