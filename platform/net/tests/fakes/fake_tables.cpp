/*
 * Keeps one set of tables for the module it is built into, empty until TarnFake_SetTables replaces
 * all three; descriptions are copied as text, a null one as an empty string.
 */
#include "fake_tables.h"

namespace tarnfake {

Tables& Current() {
  static Tables t;
  return t;
}

}  // namespace tarnfake

TARN_EXPORT void WINAPI TarnFake_SetTables(const TarnFakeRoute* routes, ULONG route_count,
                                           const TarnFakeInterface* ifs, ULONG if_count,
                                           const TarnFakeAddress* addrs, ULONG addr_count) {
  tarnfake::Tables& t = tarnfake::Current();
  t.routes.assign(routes, routes + route_count);
  t.ifs.clear();
  for (ULONG i = 0; i < if_count; ++i) t.ifs.push_back({ifs[i].index, ifs[i].type, ifs[i].descr ? ifs[i].descr : ""});
  t.addrs.assign(addrs, addrs + addr_count);
}
