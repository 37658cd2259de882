// The session behind an API handle: discovery and device opening.
#include <tarnmgmt/qrt_device_finder.h>
#include <tarnmgmt/qrt_info_connection.h>
#include <tarnmgmt/qrt_options.h>
#include <tarnmgmt/qrt_printer_info.h>
#include <tarnmgmt/qrt_session.h>
#include <tarnmgmt/qrt_usm.h>
#include <tarnsnmp/pmc_result.h>

#include <cstring>
#include <new>

namespace {

// API transport codes.
constexpr int32_t kTransportUdp = QRT_TRANSPORT_UDP;
constexpr int32_t kTransportIpx = QRT_TRANSPORT_IPX;
constexpr int32_t kTransportUnserved = QRT_TRANSPORT_UNSERVED;
constexpr int32_t kTransportUdp6 = QRT_TRANSPORT_UDP6;

}  // namespace

// An unknown code leaves *out untouched. The unserved transport succeeds here with
// QRT_PROTOCOL_UNSERVED, which find_devices then refuses with PMC_E_NOTSUPPORTED.
LONG qrt_map_transport(int32_t transport, IPmcNetworkAddress::EProtocol* out) {
  switch (transport) {
    case kTransportUdp: *out = IPmcNetworkAddress::PROTOCOL_UDP; return PMC_OK;
    case kTransportIpx: *out = IPmcNetworkAddress::PROTOCOL_IPX; return PMC_OK;
    case kTransportUnserved: *out = static_cast<IPmcNetworkAddress::EProtocol>(QRT_PROTOCOL_UNSERVED); return PMC_OK;
    case kTransportUdp6: *out = IPmcNetworkAddress::PROTOCOL_UDP6; return PMC_OK;
    default: return PMC_E_INVALIDARG;
  }
}

// option_ and info_ may still be null when no device was opened, and create_parts may have stopped
// halfway, hence the checks. usm_ goes last, after the objects it was handed to.
CQRTSession::~CQRTSession() {
  if (option_) option_->destroy();
  delete finder_;
  if (info_) info_->destroy();
  if (usm_) usm_->destroy();
}

// Has to succeed before find_devices or init_device, which use finder_ and usm_ unchecked. When
// the second part fails, the finder stays for the destructor to release.
LONG CQRTSession::create_parts() {
  finder_ = new (std::nothrow) CQRTDeviceFinder();
  if (!finder_) return PMC_E_OUTOFMEMORY;
  LONG e = PMC_OK;
  usm_ = qrt_create_plugin_usm(&e);
  return usm_ ? PMC_OK : PMC_E_OUTOFMEMORY;
}

// Only stores the text: the next find_devices or init_device passes it on. An empty value means
// that no community is passed on there.
LONG CQRTSession::command_string(const char* command, const char* value) {
  if (std::strcmp(command, QRT_CMD_COMMUNITY_GET_OPTION) == 0) {
    qrt_copy_text(read_community_, value);
  } else if (std::strcmp(command, QRT_CMD_COMMUNITY_FIND) == 0) {
    qrt_copy_text(find_community_, value);
  } else if (std::strcmp(command, QRT_CMD_COMMUNITY_WRITE) == 0) {
    qrt_copy_text(write_community_, value);
  } else {
    return PMC_E_NOTSUPPORTED;
  }
  return PMC_OK;
}

LONG CQRTSession::find_devices(IPmcNetworkAddress::EProtocol protocol, const char* broadcast, int version,
                               const QRTUsmParams& params, int timeout_ms, int retries, int* found) {
  *found = 0;
  if (protocol == QRT_PROTOCOL_UNSERVED) return PMC_E_NOTSUPPORTED;
  // An IPX discovery needs the caller's address: the default text is IPv4,
  // which the finder refuses for IPX.
  const char* address = broadcast                                          ? broadcast
                        : protocol == IPmcNetworkAddress::PROTOCOL_UDP6 ? QRT_BROADCAST_IPV6
                                                                          : QRT_BROADCAST_IPV4;
  // set() starts from the defaults again, so nothing of an earlier call's parameters reaches this
  // discovery.
  usm_->set(version, params);
  if (find_community_[0] != '\0') finder_->set_community(find_community_);
  // A failed start ends the call with *found still 0.
  const LONG e = finder_->start(protocol, address, usm_, timeout_ms, retries, 0);
  if (e != PMC_OK) return e;
  return finder_->collect(qrt_supported_models, found);
}

// Opens the option object first and the printer information second, both with the same address and
// parameters; the second is tried only when the first one's Init succeeded.
LONG CQRTSession::init_device(IPmcNetworkAddress::EProtocol protocol, const char* address, int version,
                              const QRTUsmParams& params, int timeout_ms, int retries) {
  // Made before the old one is released, so running out of memory here leaves the earlier device
  // open.
  auto* option = new (std::nothrow) CQRTDerrowSFPQRNOption();
  if (!option) return PMC_E_OUTOFMEMORY;
  if (option_) option_->destroy();
  option_ = option;
  usm_->set(version, params);
  if (read_community_[0] != '\0') option_->SetCommunityStr(read_community_);
  const auto timeout = static_cast<ULONG>(timeout_ms);
  const auto tries = static_cast<ULONG>(retries);
  LONG e = option_->Init(protocol, address, usm_, timeout, tries, 0);
  if (e != PMC_OK) {
    // The option object stays: the model check and the option calls still
    // reach the device that was asked for. The earlier device's information
    // goes, so that no answer is taken for this device's.
    if (info_) info_->destroy();
    info_ = nullptr;
    return e;
  }
  auto* info = new (std::nothrow) CQRTPrinterInfo();
  if (!info) return PMC_E_OUTOFMEMORY;
  if (info_) info_->destroy();
  info_ = info;
  if (read_community_[0] != '\0') info_->set_read_community(read_community_);
  if (write_community_[0] != '\0') info_->set_write_community(write_community_);
  // A failed init leaves the new info_ in place; the returned code is what tells the caller.
  return info_->init(protocol, address, usm_, timeout, tries, 0);
}
