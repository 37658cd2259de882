/*
 * Holds what an SNMP request to one device needs and builds request objects from it. init() stores
 * the address, port, timing and security parameters, set_community() may add a community, and
 * open_request() creates a library request set up from these fields. Each successful
 * open_request() gives a new object that its caller has to destroy.
 */
#include <tarnmgmt/qrt_info_connection.h>
#include <tarnmgmt/qrt_port.h>
#include <tarnmgmt/qrt_trace.h>
#include <tarnmgmt/qrt_usm.h>
#include <tarnsnmp/pmc_get_data.h>
#include <tarnsnmp/pmc_result.h>

#include <cstring>

#include "qrt_info_request.h"


// A size of 5 turns "public" into "publ". A null text gives the empty text.
void qrt_copy_text(char* field, std::size_t size, const char* text) {
  if (size == 0) return;
  const std::size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) std::memcpy(field, text, n);
  field[n] = '\0';
}

LONG QRTConnection::init(IPmcNetworkAddress::EProtocol proto, const char* addr, IQRTPluginUSM* parameters,
                         ULONG timeout_ms, ULONG retry_count, ULONG maximum_size) {
  qrt_copy_text(address, addr);
  protocol = proto;
  const USHORT p = qrt_snmp_port(proto);
  // 0 means that the protocol has no SNMP port; address and protocol are already overwritten by
  // then.
  if (p == 0) return PMC_E_INVALIDARG;
  port = p;
  timeout = timeout_ms;
  retries = retry_count;
  max_size = maximum_size;
  if (parameters) {
    // Copies, not pointers: the parameter object may change or go while this
    // connection is still used.
    version = parameters->get_version();
    security_level = parameters->get_security_level();
    auth_protocol = parameters->get_auth_protocol();
    priv_protocol = parameters->get_priv_protocol();
    qrt_copy_text(user, parameters->get_user());
    qrt_copy_text(auth_pass_phrase, parameters->get_auth_pass_phrase());
    qrt_copy_text(priv_pass_phrase, parameters->get_priv_pass_phrase());
    qrt_copy_text(context_name, parameters->get_context_name());
  }
  return PMC_OK;
}

void QRTConnection::set_community(const char* text) {
  qrt_copy_text(community, text);
  // Kept apart from the text, so that an explicitly empty community is still passed on.
  community_set = true;
}

IPmcGetData* QRTConnection::open_request(LONG* err, const char* community_override) const {
  LONG e = PMC_OK;
  IPmcGetData* get = pmc_create_get_data(&e);
  if (!get) {
    if (e == PMC_OK) e = PMC_E_OUTOFMEMORY;
    qrt_trace(kTraceCreate, e);
    pmc_set_error(err, e);
    return nullptr;
  }
  // The override wins over the connection's own community; with neither, the request object is
  // left as it was created.
  if (community_override)
    get->set_community(community_override);
  else if (community_set)
    get->set_community(community);
  e = get->init(address, protocol, port, version, user, security_level, auth_protocol, priv_protocol,
                auth_pass_phrase, priv_pass_phrase, context_name, static_cast<int>(timeout), static_cast<int>(retries),
                max_size);
  if (e != PMC_OK) {
    qrt_trace(kTraceInit, e);
    // Ownership passes to the caller only on success.
    get->destroy();
    pmc_set_error(err, e);
    return nullptr;
  }
  pmc_set_error(err, PMC_OK);
  return get;
}
