// How every command-line tool of the package answers its command line:
// "--help" (or "-h") prints the usage to standard output and exits 0; an
// argument the tool refuses is named on standard error, the usage (or, for
// a long one, where it is) follows, and the tool exits 2; a run that fails
// exits 1.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

namespace tarntool {

inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// The usage's last line where a tool's statuses are these alone.
inline constexpr char kExitStatusHelp[] = "exit status: 0 done, 1 a failure (named on stderr), 2 a wrong command line\n";

inline bool AsksForHelp(const char* arg) {
  return arg != nullptr && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0);
}

// Whether any argument asks for the usage (an argument of an option, such
// as a document named "--help", counts too: the usage is always harmless).
inline bool AnyAsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (AsksForHelp(argv[i])) return true;
  return false;
}

// Prints the usage text to standard output (or `to`); answers 0.
inline int PrintHelp(const std::string& usage, std::FILE* to = stdout) {
  std::fputs(usage.c_str(), to);
  return 0;
}

// "<tool>: <what>" and the usage on standard error (or `to`); answers
// kExitUsage.
inline int UsageError(const char* tool, const std::string& what, const std::string& usage,
                      std::FILE* to = stderr) {
  std::fprintf(to, "%s: %s\n%s", tool, what.c_str(), usage.c_str());
  return kExitUsage;
}

// "<tool>: <what>" and where the usage is on standard error; answers
// kExitUsage: for a tool whose usage is too long to follow every mistake.
inline int UsageErrorPointingToHelp(const char* tool, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n%s --help shows the usage\n", tool, what.c_str(), tool);
  return kExitUsage;
}

// "option X": how a refused option and its value are named.
inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace tarntool
