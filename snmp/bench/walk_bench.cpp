// The 10,000-row walk of one table column: through libtarnsnmp.so as SNMPv1
// and as SNMPv3 (authPriv, SHA and AES; one GETNEXT a row), against
// `snmpwalk -v1`, `snmpwalk -v3` with the same user, and `snmpbulkwalk -v2c`
// (ten rows a GETBULK) on the same snmpd in the same run. After the runs it
// prints the ratios: the library's SNMPv1 walk to snmpwalk's (the target is
// at most 1.2), its SNMPv3 walk to snmpwalk -v3's (at most 2) and its SNMPv1
// walk to snmpbulkwalk's (about 5 by design).
//
// Run by hand in a release build with the tests (the snmpd fixture is
// theirs), as the README says: build/rel/snmp/snmp_walk_bench
#include <benchmark/benchmark.h>

#include "snmpd_fixture.h"

#include <tarnplat/winbase.h>
#include <tarnsnmp/pmc_get_data.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

snmptest::Snmpd* g_agent = nullptr;

using CreateGetData = IPmcGetData* (*)(LONG*);
using CreatePduList = IPmcPtrList<IPmsPdu>* (*)(LONG*);

const snmptest::V3User& kV3 = snmptest::kUserShaAes;

// One walk through a request object (SNMPv1, or SNMPv3 as kV3); the rows it returned.
ULONG walk(CreateGetData create_get_data, CreatePduList create_pdu_list, bool v3, std::string* error) {
  IPmcGetData* g = create_get_data(nullptr);
  IPmcPtrList<IPmsPdu>* rows = create_pdu_list(nullptr);
  g->set_community(snmptest::kReadCommunity);
  LONG e = v3 ? g->init("127.0.0.1", IPmcNetworkAddress::PROTOCOL_UDP, g_agent->port(), 2, kV3.name, kV3.level,
                        kV3.auth, kV3.priv, kV3.auth_pass, kV3.priv_pass, "", 1000, 1, 0)
              : g->init("127.0.0.1", IPmcNetworkAddress::PROTOCOL_UDP, g_agent->port(), 1, nullptr, 0, 0, 0,
                        nullptr, nullptr, nullptr, 1000, 1, 0);
  if (e == 0) e = g->add_oid_string(snmptest::kTableColumn, false);
  if (e == 0) e = g->get_data(rows, snmptest::kTableColumn);
  const ULONG n = rows->count();
  rows->destroy();
  g->destroy();
  if (e != 0) *error = "walk failed with " + std::to_string(e);
  return n;
}

void check_rows(benchmark::State& state, ULONG rows, const std::string& error) {
  if (!error.empty())
    state.SkipWithError(error.c_str());
  else if (rows != snmptest::kTableRows)
    state.SkipWithError(("walked " + std::to_string(rows) + " rows").c_str());
}

void library_walk(benchmark::State& state, bool v3) {
  HMODULE lib = LoadLibraryW(u"tarnsnmp.dll");
  if (!lib) {
    state.SkipWithError("cannot load libtarnsnmp.so");
    return;
  }
  auto create_get_data = reinterpret_cast<CreateGetData>(GetProcAddress(lib, "pmc_create_get_data"));
  auto create_pdu_list = reinterpret_cast<CreatePduList>(GetProcAddress(lib, "pms_create_pdu_list"));
  for (auto _ : state) {
    std::string error;
    const ULONG rows = walk(create_get_data, create_pdu_list, v3, &error);
    check_rows(state, rows, error);
    if (!error.empty()) break;
  }
  FreeLibrary(lib);
}

void BM_LibraryWalk(benchmark::State& state) { library_walk(state, false); }
void BM_LibraryWalkV3(benchmark::State& state) { library_walk(state, true); }

// The tool's credentials: the read community, or the SNMPv3 user (SHA, AES).
std::string credentials(const char* version) {
  if (std::string(version) != "-v3") return std::string(" -c ") + snmptest::kReadCommunity;
  return std::string(" -l authPriv -u ") + kV3.name + " -a SHA -A " + kV3.auth_pass + " -x AES -X " + kV3.priv_pass;
}

void run_tool(benchmark::State& state, const char* tool, const char* version) {
  const std::string cmd = std::string("MIBS= ") + tool + " " + version + credentials(version) +
                          " -On -Oq -r 1 -t 1 127.0.0.1:" + std::to_string(g_agent->port()) + " ." +
                          snmptest::kTableColumn + " | wc -l";
  for (auto _ : state) {
    FILE* p = popen(cmd.c_str(), "r");
    unsigned long rows = 0;
    if (!p || std::fscanf(p, "%lu", &rows) != 1) rows = 0;
    if (p) pclose(p);
    check_rows(state, rows, "");
  }
}

void BM_Snmpwalk(benchmark::State& state) { run_tool(state, "snmpwalk", "-v1"); }
void BM_SnmpwalkV3(benchmark::State& state) { run_tool(state, "snmpwalk", "-v3"); }
void BM_Snmpbulkwalk(benchmark::State& state) { run_tool(state, "snmpbulkwalk", "-v2c"); }

BENCHMARK(BM_LibraryWalk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Snmpwalk)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LibraryWalkV3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SnmpwalkV3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Snmpbulkwalk)->Unit(benchmark::kMillisecond)->Iterations(5);

// Prints as usual and keeps each benchmark's time per walk.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (!r.error_occurred && r.iterations > 0)
        per_walk[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
  }
  std::map<std::string, double> per_walk;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The library loads the socket library from the module folder.
  setenv("TARN_MODULE_PATH", TARN_MODULE_DIR, 1);
  snmptest::Snmpd agent;
  std::string why;
  if (!agent.start(&why)) {
    std::fprintf(stderr, "snmpd did not start: %s\n", why.c_str());
    return 1;
  }
  g_agent = &agent;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& t = reporter.per_walk;
  auto ratio = [&](const char* a, const char* b) {
    if (t.count(a) && t.count(b) && t.at(b) > 0)
      std::printf("%s / %s = %.2f\n", a, b, t.at(a) / t.at(b));
  };
  ratio("BM_LibraryWalk/iterations:5", "BM_Snmpwalk/iterations:5");
  ratio("BM_LibraryWalkV3/iterations:5", "BM_SnmpwalkV3/iterations:5");
  ratio("BM_LibraryWalk/iterations:5", "BM_Snmpbulkwalk/iterations:5");
  benchmark::Shutdown();
  return 0;
}
