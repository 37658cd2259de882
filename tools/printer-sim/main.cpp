// tarn-printer-sim: a printer on a loopback port for the language monitor's
// tests and for people trying the monitor by hand.
//
//   tarn-printer-sim [--port N] [--ipv6] [--drop-after BYTES] [--drop-connections K]
//                    [--stop-after BYTES] [--state-file FILE] LOGFOLDER
//   tarn-printer-sim --pass-persist STATEFILE ROOT
//
// The first line on stdout is "port N" (the port it listens on; a free one
// unless --port names it); then one line per job that ends ("job NUMBER FILE
// BYTES END"). It runs until SIGINT or SIGTERM; SIGUSR1 lets a printer that
// the stop knob stopped go on. The second form is what
// snmpd runs to serve the cells under ROOT from the state file.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <mutex>
#include <pthread.h>
#include <string>
#include <system_error>
#include <vector>

#include "tarnsim/server.h"
#include "tarnsim/snmp_agent.h"
#include "tarntool/cli.h"
#include "tarntool/numbers.h"
#include "tarntool/used_files.h"
#include "tarnsim/job_log.h"

namespace {

const std::string kUsage = std::string(
    "usage: tarn-printer-sim [--port N] [--ipv6] [--drop-after BYTES] [--drop-connections K]\n"
    "                        [--stop-after BYTES] [--state-file FILE] LOGFOLDER\n"
    "       tarn-printer-sim --pass-persist STATEFILE ROOT\n"
    "  --port N              listen on 127.0.0.1 port N (default: a free port)\n"
    "  --ipv6                listen on [::1] too, same port\n"
    "  --drop-after BYTES    close a job connection once it has sent BYTES bytes\n"
    "  --drop-connections K  drop only the first K such connections (default 1; 0: all)\n"
    "  --stop-after BYTES    hang once a job connection has sent BYTES bytes (0: at once):\n"
    "                        read nothing more, answer nothing (no device ID either),\n"
    "                        until SIGUSR1 lets it go on\n"
    "  --state-file FILE     keep the cells an SNMP agent serves in FILE\n"
    "  --pass-persist        serve the cells under ROOT to snmpd (pass_persist)\n") +
    tarntool::kExitStatusHelp;

int UsageError(const std::string& what) { return tarntool::UsageError("tarn-printer-sim", what, kUsage); }

bool ParseNumber(const char* text, unsigned long long max, unsigned long long* value) {
  const auto high = static_cast<long long>(std::min<unsigned long long>(max, LLONG_MAX));
  return tarntool::ParseNumber(text ? text : "", 0, high, value);
}

}  // namespace

// What the other tools call the state file in their refusals.
constexpr char kStateFileWords[] = "a printer simulator's state file";

int main(int argc, char** argv) {
  if (tarntool::AnyAsksForHelp(argc, argv)) return tarntool::PrintHelp(kUsage);
  if (argc >= 2 && std::string(argv[1]) == "--pass-persist") {
    if (argc != 4) return UsageError("--pass-persist takes STATEFILE ROOT");
    tarnsim::ServePassPersist(std::cin, std::cout, argv[2], argv[3]);
    return 0;
  }
  tarnsim::ServerOptions options;
  bool haveFolder = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    unsigned long long v = 0;
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    const std::string given = next ? tarntool::Quoted(next) : "nothing";
    if (arg == "--port") {
      if (!ParseNumber(next, 65535, &v)) return UsageError("--port takes a port number (0-65535), not " + given);
      options.port = static_cast<std::uint16_t>(v);
      ++i;
    } else if (arg == "--drop-after") {
      if (!ParseNumber(next, std::numeric_limits<std::uint64_t>::max(), &v) || v == 0)
        return UsageError("--drop-after takes a count of bytes above 0, not " + given);
      options.dropAfter = v;
      ++i;
    } else if (arg == "--drop-connections") {
      if (!ParseNumber(next, std::numeric_limits<unsigned>::max(), &v))
        return UsageError("--drop-connections takes a count, not " + given);
      options.dropConnections = static_cast<unsigned>(v);
      ++i;
    } else if (arg == "--stop-after") {
      if (!ParseNumber(next, std::numeric_limits<std::uint64_t>::max(), &v))
        return UsageError("--stop-after takes a count of bytes, not " + given);
      options.stopAfter = v;
      ++i;
    } else if (arg == "--ipv6") {
      options.ipv6 = true;
    } else if (arg == "--state-file") {
      if (!next || !*next) return UsageError("--state-file takes a file name");
      options.stateFile = next;
      ++i;
    } else if (!arg.empty() && arg[0] != '-' && !haveFolder) {
      options.logFolder = arg;
      haveFolder = true;
    } else if (!arg.empty() && arg[0] != '-') {
      return UsageError("one log folder only; " + tarntool::Quoted(arg) + " is one more");
    } else {
      return UsageError("unknown option " + tarntool::Quoted(arg));
    }
  }
  if (!haveFolder) return UsageError("no log folder given");
  // The state file never takes the place of what the log keeps (the job
  // index, a job's log, the name the next job's log takes), of what the
  // platform's data folder keeps, nor of this program.
  const tarntool::UsedFile jobLogs{options.logFolder.string(), "in the log folder (the job logs and their index)",
                                   true};
  std::vector<tarntool::UsedFile> used = tarntool::PlatformFiles();
  // A simulator started again keeps the state file a simulator kept under
  // that very name: its own, from before (another name of it, a link, is
  // refused as the other tools refuse it).
  std::error_code ec;
  const std::string stateAt = std::filesystem::absolute(options.stateFile, ec).lexically_normal().string();
  std::erase_if(used, [&](const tarntool::UsedFile& u) { return u.what == kStateFileWords && u.path == stateAt; });
  used.push_back({(options.logFolder / tarnsim::kJobIndexName).string(), "the log's job index"});
  used.push_back(jobLogs);
  used.push_back(tarntool::ThisProgram());
  if (const std::string clash = tarntool::OutputClash({{options.stateFile.string(), "--state-file"}}, used);
      !clash.empty())
    return UsageError(clash);

  // The signals are taken by sigwait below. They are blocked before the
  // server starts its threads, which inherit the mask: a signal one of them
  // did not block would be delivered there, and SIGUSR1's default action
  // ends the process.
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGINT);
  sigaddset(&waited, SIGTERM);
  sigaddset(&waited, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &waited, nullptr);

  std::mutex outMutex;
  options.trace = [&outMutex](const std::string& line) {
    std::lock_guard<std::mutex> lock(outMutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  };
  tarnsim::Server server(options);
  std::string error;
  if (!server.Start(&error)) {
    std::fprintf(stderr, "tarn-printer-sim: %s\n", error.c_str());
    return 1;
  }
  // The job logs and the state file are kept for good: every tool on the
  // data folder keeps its outputs off them too.
  std::vector<tarntool::UsedFile> kept = {{jobLogs.path, "in a printer simulator's job log folder", true}};
  if (!options.stateFile.empty()) kept.push_back({options.stateFile.string(), kStateFileWords});
  if (const std::string failure = tarntool::RecordKeptFiles(kept); !failure.empty())
    std::fprintf(stderr, "tarn-printer-sim: %s\n", failure.c_str());
  {
    std::lock_guard<std::mutex> lock(outMutex);
    std::printf("port %u\n", static_cast<unsigned>(server.port()));
    std::fflush(stdout);
  }
  for (int received = 0; sigwait(&waited, &received) == 0 && received == SIGUSR1;) server.Resume();
  server.Stop();
  return 0;
}
