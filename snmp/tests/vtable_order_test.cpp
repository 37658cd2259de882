// Code built against earlier builds of the library calls these interfaces by
// the position of their operations, so the positions are checked here. Under
// the Itanium C++ ABI a pointer to a virtual member holds 1 + the byte offset
// of its slot in the vtable.
#include <gtest/gtest.h>

#include "snmp_test_util.h"

#include <cstdint>
#include <cstring>

namespace {

template <class F>
long slot(F f) {
  static_assert(sizeof(F) == 2 * sizeof(void*), "Itanium member-function pointer");
  std::uintptr_t raw;
  std::memcpy(&raw, &f, sizeof raw);
  if ((raw & 1) == 0) return -1;  // not virtual
  return static_cast<long>((raw - 1) / sizeof(void*));
}

}  // namespace

TEST(VtableOrder, ValueInterface) {
  EXPECT_EQ(slot(&IPmsValue::accept), 0);
  EXPECT_EQ(slot(&IPmsValue::destroy), 1);
  EXPECT_EQ(slot(static_cast<IPmsValue* (IPmsValue::*)(LONG*)>(&IPmsValue::clone)), 2);
  EXPECT_EQ(slot(&IPmsValue::get_type), 5);
  EXPECT_EQ(slot(&IPmsValue::query_interface), 8);
  EXPECT_EQ(slot(&IPmsValue::to_long), 10);
  EXPECT_EQ(slot(&IPmsValue::to_unsigned_long), 11);
  EXPECT_EQ(slot(static_cast<IPmcString* (IPmsValue::*)(LONG*)>(&IPmsValue::to_string)), 12);
  EXPECT_EQ(slot(static_cast<LONG (IPmsValue::*)(IPmcString*)>(&IPmsValue::to_string)), 13);
  EXPECT_EQ(slot(&IPmsValue::get_bytes), 14);
  EXPECT_EQ(slot(static_cast<LONG (IPmsValue::*)(IPmcString*)>(&IPmsValue::from_string)), 23);
  EXPECT_EQ(slot(&IPmsValue::from_index), 34);
}

TEST(VtableOrder, StringsVisitorsAndMessages) {
  EXPECT_EQ(slot(&IPmcString::destroy), 0);
  EXPECT_EQ(slot(&IPmcString::c_str), 2);
  EXPECT_EQ(slot(static_cast<bool (IPmcString::*)(IPmcString*)>(&IPmcString::equals)), 11);
  EXPECT_EQ(slot(&IPmsValueVisitor::visit_oid), 0);
  EXPECT_EQ(slot(&IPmsValueVisitor::visit_exception), 12);
  EXPECT_EQ(slot(&IPmsPdu::destroy), 0);
  EXPECT_EQ(slot(&IPmsPdu::get_varbind_list), 8);
  EXPECT_EQ(slot(static_cast<void (IPmsPdu::*)(IPmsOid**, IPmsValue**)>(&IPmsPdu::pop_varbind)), 15);
  EXPECT_EQ(slot(&IPmsPdu::set_trap_oid), 28);
  EXPECT_EQ(slot(&IPmsVarBindList::at), 11);
  EXPECT_EQ(slot(&IPmsVarBind::get_oid), 8);
  EXPECT_EQ(slot(&IPmcPtrList<IPmsPdu>::create_iterator), 6);
  EXPECT_EQ(slot(&IPmcPtrList<IPmsPdu>::get_at), 9);
  EXPECT_EQ(slot(&IPmcPtrList<IPmsPdu>::next), 10);
  EXPECT_EQ(slot(&IPmcPtrList<IPmsPdu>::destroy), 13);
  EXPECT_EQ(slot(&IPmsSnmpTarget::get_address), 19);
  EXPECT_EQ(slot(&IPmsSnmpPacket::get_pdu), 8);
}
