// libtarnsnmp.so exports exactly the names of snmp/tarnsnmp.exports
// (TARN_TARNSNMP_EXPORTS): the two factories under their plain names.

#include "tarnplat/testing/exports_check.h"

namespace {

TEST(Exports, Tarnsnmp) { tarn::testing::CheckExports("libtarnsnmp.so", TARN_TARNSNMP_EXPORTS); }

}  // namespace
