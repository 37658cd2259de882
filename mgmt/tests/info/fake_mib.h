// A printer MIB served by the SNMP library's scripted agent: GET answers a
// cell (noSuchName when there is none), GETNEXT the first cell after each
// name asked. For what a real agent will not do: rows with fewer values than
// asked, texts longer than the MIB allows, error statuses on given walks.
#pragma once

#include "fake_agent.h"
#include "snmp_test_util.h"

#include <tarnsnmp/pms_pdu.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace mgbtest {

using Arcs = std::vector<std::uint32_t>;

inline Arcs arcs(const std::string& text) {
  Arcs out;
  std::stringstream s(text);
  std::string part;
  while (std::getline(s, part, '.'))
    if (!part.empty()) out.push_back(static_cast<std::uint32_t>(std::stoul(part)));
  return out;
}

inline std::string dotted(const Arcs& a) {
  std::string out;
  for (std::uint32_t x : a) out += (out.empty() ? "" : ".") + std::to_string(x);
  return out;
}

class FakeMib {
 public:
  struct Cell {
    LONG type;
    std::string text;  // integer in decimal, bytes, or dotted for OID values
  };

  explicit FakeMib(snmptest::FakeAgent& agent) {
    agent.set_responder([this](int type, IPmsPdu* reply) { answer(type, reply); });
  }

  void integer(const std::string& oid, long value) { set(oid, {PMS_TYPE_INTEGER, std::to_string(value)}); }
  void counter(const std::string& oid, unsigned long value) { set(oid, {PMS_TYPE_COUNTER32, std::to_string(value)}); }
  void text(const std::string& oid, const std::string& value) { set(oid, {PMS_TYPE_OCTET_STRING, value}); }
  void object_id(const std::string& oid, const std::string& value) { set(oid, {PMS_TYPE_OID, value}); }
  void bytes(const std::string& oid, const std::vector<unsigned char>& value) {
    set(oid, {PMS_TYPE_OCTET_STRING, std::string(value.begin(), value.end())});
  }
  // GETNEXT replies whose first name is this cell carry only one value.
  void short_row_at(const std::string& oid) {
    std::lock_guard<std::mutex> hold(lock_);
    short_rows_.insert(arcs(oid));
  }
  // A table under this entry that never ends: a GETNEXT asking a column
  // (entry.c) or a cell of it (entry.c.k) gets the column's next cell
  // (entry.c.k+1) with an INTEGER, however far it goes.
  void endless_under(const std::string& entry) {
    std::lock_guard<std::mutex> hold(lock_);
    endless_.push_back(arcs(entry));
  }
  // GETNEXT requests asking under this name get genErr.
  void fail_walk_of(const std::string& oid) {
    std::lock_guard<std::mutex> hold(lock_);
    failing_.push_back(arcs(oid));
  }

 private:
  void set(const std::string& oid, Cell cell) {
    std::lock_guard<std::mutex> hold(lock_);
    cells_[arcs(oid)] = std::move(cell);
  }

  static IPmsValue* make(const Cell& c) {
    if (c.type == PMS_TYPE_INTEGER) return pms_create_value_from_long(std::stol(c.text), PMS_TYPE_INTEGER, nullptr);
    if (c.type == PMS_TYPE_COUNTER32) {
      IPmsValue* v = pms_create_value(PMS_TYPE_COUNTER32, nullptr);
      v->from_unsigned_long(static_cast<ULONG>(std::stoul(c.text)));
      return v;
    }
    if (c.type == PMS_TYPE_OID) return pms_create_oid_from_string(c.text.c_str(), nullptr);
    IPmsValue* v = pms_create_value(PMS_TYPE_OCTET_STRING, nullptr);
    v->from_bytes(reinterpret_cast<const BYTE*>(c.text.data()), static_cast<LONG>(c.text.size()));
    return v;
  }

  void answer(int type, IPmsPdu* reply) {
    std::lock_guard<std::mutex> hold(lock_);
    IPmsVarBindList* list = reply->get_varbind_list();
    if (type == PMS_PDU_SET) return;  // the default reply echoes the values
    bool first_short = false;
    for (ULONG i = 0; list && i < list->count(); ++i) {
      IPmsVarBind* vb = list->at(i);
      const Arcs asked = arcs(snmptest::oid_text(vb->get_oid()));
      if (type == PMS_PDU_GETNEXT) {
        for (const Arcs& f : failing_) {
          if (asked.size() >= f.size() && std::equal(f.begin(), f.end(), asked.begin())) {
            reply->set_error_status(5);
            reply->set_error_index(static_cast<int>(i + 1));
            return;
          }
        }
        if (const Arcs* e = endless_entry(asked)) {
          Arcs name = asked;
          if (name.size() == e->size() + 1)
            name.push_back(1);
          else
            ++name.back();
          vb->set_oid(pms_create_oid_from_string(dotted(name).c_str(), nullptr));
          vb->set_value(pms_create_value_from_long(2, PMS_TYPE_INTEGER, nullptr));
          continue;
        }
        auto next = cells_.upper_bound(asked);
        if (next == cells_.end()) {
          reply->set_error_status(PMS_ERROR_STATUS_NOSUCHNAME);
          reply->set_error_index(static_cast<int>(i + 1));
          return;
        }
        vb->set_oid(pms_create_oid_from_string(dotted(next->first).c_str(), nullptr));
        vb->set_value(make(next->second));
        if (i == 0 && short_rows_.count(next->first)) first_short = true;
      } else {
        auto at = cells_.find(asked);
        if (at == cells_.end()) {
          vb->set_value(pms_create_value(PMS_TYPE_NULL, nullptr));
          reply->set_error_status(PMS_ERROR_STATUS_NOSUCHNAME);
          reply->set_error_index(static_cast<int>(i + 1));
        } else {
          vb->set_value(make(at->second));
        }
      }
    }
    if (first_short) {
      while (list->count() > 1) {
        IPmsVarBind* gone = nullptr;
        list->remove(list->count() - 1, &gone);
        if (gone) gone->destroy();
      }
    }
  }

  const Arcs* endless_entry(const Arcs& asked) const {
    for (const Arcs& e : endless_)
      if (asked.size() > e.size() && std::equal(e.begin(), e.end(), asked.begin())) return &e;
    return nullptr;
  }

  std::mutex lock_;
  std::map<Arcs, Cell> cells_;
  std::vector<Arcs> endless_;
  std::set<Arcs> short_rows_;
  std::vector<Arcs> failing_;
};

}  // namespace mgbtest
