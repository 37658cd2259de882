#include <tarnmgmt/qrt_info_connection.h>
#include <tarnsnmp/pmc_get_data.h>
#include <tarnsnmp/pmc_result.h>

#include <cstring>

void qrt_copy_text(char* field, std::size_t size, const char* text) {
  if (size == 0) return;
  const std::size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memcpy(field, text, n);
  field[n] = '\0';
}

LONG QRTConnection::init(IPmcNetworkAddress::EProtocol proto, const char* addr, IQRTPluginUSM* parameters,
                         ULONG timeout_ms, ULONG retry_count, ULONG maximum_size) {
  (void)parameters;
  qrt_copy_text(address, addr);
  protocol = proto;
  switch (proto) {
    case IPmcNetworkAddress::PROTOCOL_UDP:
    case IPmcNetworkAddress::PROTOCOL_UDP6:
      port = QRT_PORT_UDP;
      break;
    case IPmcNetworkAddress::PROTOCOL_IPX:
      port = QRT_PORT_IPX;
      break;
    default:
      return PMC_E_INVALIDARG;
  }
  timeout = timeout_ms;
  retries = retry_count;
  max_size = maximum_size;
  return PMC_OK;
}

void QRTConnection::set_community(const char* text) {
  qrt_copy_text(community, text);
  community_set = true;
}

IPmcGetData* QRTConnection::open_request(LONG* err) const {
  pmc_set_error(err, PMC_E_NOTSUPPORTED);
  return nullptr;
}
