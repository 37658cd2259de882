// The help of a benchmark program: its own usage, then Google Benchmark's
// flags, then the exit statuses.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarntool/cli.h"

namespace tarnbench {

// True when the arguments ask for the help.
inline bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

// Prints `usage` (which ends with a line that introduces Google Benchmark's
// flags) and Google Benchmark's help; the exit statuses end it.
inline int ShowHelp(const char* argv0, const char* usage) {
  std::fputs(usage, stdout);
  std::fflush(stdout);
  // Google Benchmark's help ends the process itself: the exit statuses end
  // the usage, after its flags, either way.
  std::atexit([] {
    std::fputs(tarntool::kExitStatusHelp, stdout);
    std::fflush(stdout);
  });
  char* help[] = {const_cast<char*>(argv0), const_cast<char*>("--help"), nullptr};
  int helpCount = 2;
  benchmark::Initialize(&helpCount, help);
  return 0;
}

}  // namespace tarnbench
