#include <tarnsnmp/pmc_local_tables.h>
#include <tarnsnmp/pmc_result.h>

LONG pmc_find_source_address(const IPmcNetworkAddress*, IPmcNetworkAddress** out) {
  if (out) *out = nullptr;
  return PMC_E_EMPTY;
}
