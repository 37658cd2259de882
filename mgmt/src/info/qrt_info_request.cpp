/*
 * Carries out the readers' requests: single GETs through get_one, and table walks that run()
 * performs and QRTRow then takes apart. Reading a row consumes it, value by value in the order the
 * columns were added, so a reader must take or skip each column before the one it wants.
 */
#include "qrt_info_request.h"

#include <tarnmgmt/qrt_trace.h>
#include <tarnsnmp/pmc_result.h>
#include <tarnsnmp/pmc_walk.h>

#include <algorithm>
#include <cstring>

LONG QRTRequest::add(const char* oid, bool instance0) {
  const LONG e = get_->add_oid_string(oid, instance0);
  if (e != PMC_OK) qrt_trace(kTraceAddOid, e);
  return e;
}

QRTVarBind::~QRTVarBind() {
  if (oid) oid->destroy();
  if (value) value->destroy();
}

void qrt_value_text(IPmsValue* value, char* field, std::size_t size) {
  if (size == 0) return;
  field[0] = '\0';
  if (!value) return;
  LONG ignored = PMC_OK;
  IPmcString* s = value->to_string(&ignored);
  if (s && s->c_str()) {
    // A negative length counts as 0; 300 characters for a 256-byte field are cut to 255.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max<LONG>(s->length(), 0)), size - 1);
    std::memcpy(field, s->c_str(), n);
    field[n] = '\0';
  }
  if (s) s->destroy();
}

void QRTRow::next(QRTVarBind* out) { pdu_->pop_varbind(&out->oid, &out->value); }

LONG QRTRow::next_long() {
  QRTVarBind vb;
  next(&vb);
  // A missing value reads as -1, which a real value can also be.
  return vb.value ? vb.value->to_long(nullptr) : -1;
}

ULONG QRTRow::next_unsigned() {
  QRTVarBind vb;
  next(&vb);
  return vb.value ? vb.value->to_unsigned_long(nullptr) : 0;
}

void QRTRow::next_text(char* field, std::size_t size) {
  QRTVarBind vb;
  next(&vb);
  qrt_value_text(vb.value, field, size);
}

// The value is still popped, or the reads that follow would be one column off.
void QRTRow::skip() {
  QRTVarBind vb;
  next(&vb);
}

ULONG qrt_walk_deadline_ms(const QRTConnection& connection) {
  // Computed in 64 bits, so that long timeouts do not wrap. 2000 ms with 2 retries is 6000 and
  // gives the usual 10000; 5000 ms with 3 retries gives 20000.
  const unsigned long long one_request =
      static_cast<unsigned long long>(connection.timeout) * (static_cast<unsigned long long>(connection.retries) + 1);
  return one_request > kQRTWalkDeadlineMs ? static_cast<ULONG>(std::min<unsigned long long>(one_request, 0xFFFFFFFFu))
                                          : kQRTWalkDeadlineMs;
}

QRTTableWalk::~QRTTableWalk() {
  if (rows_) rows_->destroy();
}

// Needs at least one column, since the first one is handed to the walk, and is meant for one call
// per object: a second would add its columns to the same request.
LONG QRTTableWalk::run(std::initializer_list<const char*> columns) {
  if (request_.error() != PMC_OK) return request_.error();
  for (const char* column : columns) {
    const LONG e = request_.add(column, false);
    if (e != PMC_OK) return e;
  }
  columns_ = columns.size();
  LONG e = PMC_OK;
  rows_ = pms_create_pdu_list(&e);
  if (!rows_) return e != PMC_OK ? e : PMC_E_OUTOFMEMORY;
  // The machine's bounds still hold where they are tighter.
  const PmcWalkBounds machine = pmc_read_walk_bounds();
  request_->set_walk_bounds(std::min<ULONG>(kQRTWalkRowLimit, machine.max_rows),
                            std::min<ULONG>(qrt_walk_deadline_ms(connection_), machine.deadline_ms));
  e = request_->get_data(rows_, *columns.begin());
  if (e != PMC_OK) qrt_trace(kTraceGetData, e);
  return e;
}

bool QRTTableWalk::complete(IPmsPdu* pdu) const {
  IPmsVarBindList* list = pdu->get_varbind_list();
  return list && list->count() >= columns_;
}

namespace {
template <class Out>
LONG get_one(const QRTConnection& connection, const char* oid, bool instance0, Out out) {
  QRTRequest request(connection);
  if (request.error() != PMC_OK) return request.error();
  const LONG e = request.add(oid, instance0);
  return e != PMC_OK ? e : request->get_data(out);
}
}  // namespace

LONG qrt_get_text(const QRTConnection& connection, const char* oid, bool instance0, char (&text)[256]) {
  return get_one(connection, oid, instance0, static_cast<char*>(text));
}

LONG qrt_get_long(const QRTConnection& connection, const char* oid, bool instance0, LONG* value) {
  return get_one(connection, oid, instance0, value);
}
