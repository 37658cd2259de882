// Device discovery: the find-device request object and the session's finder.
#include <tarnmgmt/qrt_device_finder.h>
#include <tarnmgmt/qrt_info_connection.h>
#include <tarnmgmt/qrt_options.h>
#include <tarnmgmt/qrt_port.h>
#include <tarnmgmt/qrt_trace.h>
#include <tarnmgmt/qrt_usm.h>
#include <tarnsnmp/pmc_request.h>
#include <tarnsnmp/pmc_result.h>
#include <tarnsnmp/pms_session.h>

#include <cstring>
#include <new>
#include <string>

namespace {

// Finds printers by broadcasting a GET for the system object identifier and keeping the replies
// that match a supported model and the caller's filters. The finder's start builds a fresh request
// and an empty result list, collect sends it and fills the list, and get_next_device then hands
// the devices out one by one. The list and its cursor are the shared state, replaced by the next
// start. CPmcFindDeviceSnmp adapts a general request to this use and owns it.
class CPmcFindDeviceSnmp final : public IPmcFindDeviceSnmp {
 public:
  // The object deletes itself, so it must come from new, as in pmc_create_find_device_snmp, and
  // must not be touched after this call.
  void destroy() override { delete this; }
  LONG set_community(const char* text) override { return request_.set_community(text); }
  LONG init(const char* address, IPmcNetworkAddress::EProtocol protocol, USHORT port, int version, const char* user,
            int security_level, int auth_protocol, int priv_protocol, const char* auth_pass_phrase,
            const char* priv_pass_phrase, const char* context_name, int timeout_ms, int retries,
            ULONG max_size) override {
    return request_.init(address, protocol, port, version, user, security_level, auth_protocol, priv_protocol,
                         auth_pass_phrase, priv_pass_phrase, context_name, timeout_ms, retries, max_size);
  }
  LONG add_oid_string(const char* oid) override { return request_.add_oid_string(oid, true); }
  LONG send_broad_cast(IPmsSnmpPacketList** out) override {
    // Without a PDU there is nothing to send, so the missing request is refused before a
    // dispatcher is created.
    if (!out || !request_.pdu()) return PMC_E_INVALIDARG;
    request_.pdu()->set_type(PMS_PDU_GET);
    LONG e = PMC_OK;
    IPmsSnmpSession* dispatcher = pms_create_session_dispatcher(&e);
    if (!dispatcher) return e != PMC_OK ? e : PMC_E_OUTOFMEMORY;
    e = dispatcher->send_broad_cast_sync(request_.pdu(), request_.target(), out);
    // The dispatcher serves one broadcast. It is released on success and failure alike, while the
    // reply list passes to the caller.
    dispatcher->destroy();
    return e;
  }
  LONG get_address_protocol(const char* text, int* protocol) override {
    return pmc_address_protocol(text, protocol);
  }

 private:
  CPmcRequest request_;
};

// The sysObjectID of a reply as text, whole (empty when it has none): models
// and filters are matched on the whole text, the found device keeps it cut.
std::string reply_object_id(IPmsSnmpPacket* packet) {
  std::string out;
  IPmsPdu* pdu = packet->get_pdu();
  if (!pdu) return out;
  IPmsValue* value = nullptr;
  // Just one binding is taken, enough because collect asks for a single identifier. The popped
  // value belongs to this function and is destroyed below.
  pdu->pop_varbind(nullptr, &value);
  if (!value) return out;
  LONG e = PMC_OK;
  if (IPmcString* s = value->to_string(&e)) {
    // The copy ends at the first zero byte or at length(), whichever comes first, so text without
    // a terminator is not read past its end.
    if (s->c_str()) out.assign(s->c_str(), strnlen(s->c_str(), static_cast<std::size_t>(s->length())));
    s->destroy();
  }
  value->destroy();
  return out;
}

void reply_address(IPmsSnmpPacket* packet, char (&out)[QRT_FOUND_TEXT_SIZE]) {
  IPmsSnmpTarget* target = packet->get_target();
  // Target and address are borrowed from the packet and not destroyed here. The text is copied out
  // because the packets go away with the reply list.
  IPmcNetworkAddress* address = target ? target->get_address() : nullptr;
  qrt_copy_text(out, address ? address->get_host_text() : nullptr);
}

}  // namespace

// The caller owns the result and releases it with destroy(). On null, *err holds
// PMC_E_OUTOFMEMORY.
IPmcFindDeviceSnmp* pmc_create_find_device_snmp(LONG* err) {
  auto* f = new (std::nothrow) CPmcFindDeviceSnmp();
  pmc_set_error(err, f ? PMC_OK : PMC_E_OUTOFMEMORY);
  return f;
}

// The supported model's sysObjectID prefixes. Under the matching rule the
// second row adds nothing to the first; both are the model's own.
const QRTSupportedModelTable qrt_supported_models[] = {
    {CQRTDerrowSFPQRNOption::kSupportedModelPrefix, "Venspar TQ820 d"},
    {"1.3.6.1.4.1.297.1.11.93.1.36.7.1.1", "Venspar TQ820 d"},
    {nullptr, nullptr},
};

const char* qrt_match_model(const char* object_id, const QRTSupportedModelTable* table) {
  if (!object_id || !table) return nullptr;
  // The row with a null model ends the table, so a table without one would be read past its end.
  for (const QRTSupportedModelTable* row = table; row->model; ++row) {
    const std::size_t n = std::strlen(row->prefix);
    // A prefix must end at a whole number: one ending in .7.1 accepts .7.1 and .7.1.4 but not
    // .7.12. Reading object_id[n] is in bounds because the first n characters have just compared
    // equal.
    if (std::strncmp(object_id, row->prefix, n) == 0 && (object_id[n] == '\0' || object_id[n] == '.'))
      return row->model;
  }
  return nullptr;
}

CQRTDeviceFinder::~CQRTDeviceFinder() {
  release_results();
  if (find_) find_->destroy();
}

void CQRTDeviceFinder::release_results() {
  if (!results_) return;
  for (QRTFoundDevice* node = results_->first; node;) {
    // The link is read before the node is deleted, since it lives inside the node.
    QRTFoundDevice* next = node->next;
    delete node;
    node = next;
  }
  delete results_;
  // The null lets a second call return at once, and makes get_next_device answer false until a new
  // list exists.
  results_ = nullptr;
}

void CQRTDeviceFinder::set_community(const char* text) {
  // Null keeps the community set earlier.
  if (text) qrt_copy_text(community_, text);
}

void CQRTDeviceFinder::add_filter(const char* prefix) {
  if (!prefix) return;
  // The prefix takes the first free slot. When all slots are taken it is dropped, and an empty
  // prefix leaves its slot free.
  for (auto& slot : filters_)
    if (slot[0] == '\0') {
      qrt_copy_text(slot, prefix);
      return;
    }
}

void CQRTDeviceFinder::clear_filters() {
  for (auto& slot : filters_) slot[0] = '\0';
}

void CQRTDeviceFinder::reset_position() {
  if (results_) results_->cursor = 0;
}

bool CQRTDeviceFinder::get_next_device(char* address, char* model, char* reserved, char* object_id) {
  if (!address || !model || !reserved || !object_id) return false;
  if (!results_ || results_->count < 1 || results_->cursor >= results_->count) return false;
  QRTFoundDevice* node = results_->first;
  // The cursor is a count, not a pointer, so each call walks from the head: cursor 2 gives the
  // third node. A reset is then just a 0.
  for (int i = 0; node && i < results_->cursor; ++i) node = node->next;
  if (!node) return false;
  // The node's fields and the caller's buffers are both 64 bytes.
  std::memcpy(address, node->address, sizeof node->address);
  std::memcpy(model, node->model, sizeof node->model);
  reserved[0] = '\0';
  std::memcpy(object_id, node->object_id, sizeof node->object_id);
  ++results_->cursor;
  return true;
}

bool CQRTDeviceFinder::passes_filters(const char* object_id) const {
  // Slots fill from the front and are cleared together, so an empty first slot means no filter is
  // set and everything passes.
  if (filters_[0][0] == '\0') return true;
  // One matching filter is enough. Unlike the model match this is a plain text prefix, so a filter
  // ending in .29 also lets .297 through.
  for (const auto& slot : filters_)
    if (slot[0] != '\0' && std::strncmp(object_id, slot, std::strlen(slot)) == 0) return true;
  return false;
}

LONG CQRTDeviceFinder::start(IPmcNetworkAddress::EProtocol protocol, const char* address, IQRTPluginUSM* parameters,
                             int timeout_ms, int retries, ULONG max_size) {
  // The old request and results go first, so a start that fails later leaves no devices of an
  // earlier search to hand out.
  if (find_) find_->destroy();
  find_ = nullptr;
  release_results();
  if (!parameters) return PMC_E_INVALIDARG;
  LONG e = PMC_OK;
  find_ = pmc_create_find_device_snmp(&e);
  if (!find_) {
    qrt_trace("pmc_create_find_device_snmp()", e);
    return e;
  }
  int actual = IPmcNetworkAddress::PROTOCOL_NONE;
  if ((e = find_->get_address_protocol(address, &actual)) != PMC_OK) return e;
  // The protocol recognised from the address text must be the one asked for, since the port below
  // is chosen by the requested protocol.
  if (actual != protocol) return PMC_E_INVALIDARG;
  // An empty community is not passed on, which leaves the request its own default.
  if (community_[0] != '\0') find_->set_community(community_);
  e = find_->init(address, protocol, qrt_snmp_port(protocol), parameters->get_version(), parameters->get_user(),
                  parameters->get_security_level(), parameters->get_auth_protocol(), parameters->get_priv_protocol(),
                  parameters->get_auth_pass_phrase(), parameters->get_priv_pass_phrase(),
                  parameters->get_context_name(), timeout_ms, retries, max_size);
  if (e != PMC_OK) {
    qrt_trace("m_pFindDeviceSnmp->init()", e);
    return e;
  }
  // The list is created last. After a failed init it is still null, and collect refuses to run.
  results_ = new (std::nothrow) QRTFoundList{0, 0, nullptr};
  return results_ ? PMC_OK : PMC_E_OUTOFMEMORY;
}

LONG CQRTDeviceFinder::collect(const QRTSupportedModelTable* table, int* found) {
  if (!found) return PMC_E_INVALIDARG;
  *found = 0;
  table_ = table;
  if (!find_ || !results_) return PMC_E_INVALIDARG;
  LONG e = find_->add_oid_string(QRT_SYS_OBJECT_ID_OID);
  if (e != PMC_OK) {
    qrt_trace("m_pFindDeviceSnmp->add_oid_string()", e);
    return e;
  }
  IPmsSnmpPacketList* replies = nullptr;
  e = find_->send_broad_cast(&replies);
  if (e != PMC_OK) {
    qrt_trace("m_pFindDeviceSnmp->send_broad_cast()", e);
    return e;
  }
  IPmcPtrListIterator* it = replies->create_iterator(&e);
  if (!it) {
    replies->destroy();
    return e != PMC_OK ? e : PMC_E_OUTOFMEMORY;
  }
  // A null packet marks the end. The step to the next one sits in the loop header, so the continue
  // below still advances.
  for (IPmsSnmpPacket* packet; (packet = replies->get_at(it)) != nullptr; replies->next(it)) {
    char address[QRT_FOUND_TEXT_SIZE];
    reply_address(packet, address);
    const std::string object_id = reply_object_id(packet);
    const char* model = qrt_match_model(object_id.c_str(), table_);
    // Both tests use the whole identifier; matching the cut copy in the node could lose the end of
    // a long one.
    if (!model || !passes_filters(object_id.c_str())) continue;
    auto* node = new (std::nothrow) QRTFoundDevice{};
    if (!node) {
      e = PMC_E_OUTOFMEMORY;
      // Devices linked so far stay in the list, and the count below reports them along with the
      // error.
      break;
    }
    qrt_copy_text(node->object_id, object_id.c_str());
    qrt_copy_text(node->model, model);
    std::memcpy(node->address, address, sizeof address);
    // Each device goes to the front, so replies A, B, C are handed out as C, B, A. Repeated
    // replies are not merged here.
    node->next = results_->first;
    results_->first = node;
    ++results_->count;
  }
  // The iterator came from the list, so it is released before the list is destroyed.
  replies->release_iterator(it);
  replies->destroy();
  *found = results_->count;
  return e;
}
