// tarn-pxldump [--raw OFFSET:LENGTH]... FILE: lists a PJL + PCL XL job and
// reports what is wrong in it, stepping over the raw spans named (bytes the
// job carries between tokens, such as a fax cover's records).
// Exit status: 0 the job decoded cleanly, 1 it has faults (listed as
// "error at <offset>: <reason>"), 2 the file could not be read or the
// arguments are wrong.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tarnpxl/image.h"
#include "tarntool/cli.h"
#include "tarntool/numbers.h"
#include "tarnpxl/pxldump.h"

namespace {

// "OFFSET:LENGTH", both decimal.
bool ParseSpan(const std::string& text, tarnpxl::RawSpan* span) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  return tarntool::ParseNumber(text.substr(0, colon), 0, LLONG_MAX, &span->offset) &&
         tarntool::ParseNumber(text.substr(colon + 1), 0, LLONG_MAX, &span->length);
}

constexpr char kUsage[] =
    "usage: tarn-pxldump [--raw OFFSET:LENGTH]... FILE\n"
    "  lists a PJL + PCL XL job and reports what is wrong in it\n"
    "  --raw OFFSET:LENGTH  step over LENGTH raw bytes at OFFSET (decimal)\n"
    "exit status: 0 decoded cleanly, 1 the job has faults, 2 unreadable file or bad arguments\n";

// The whole file; empty with *error set when it cannot be read.
std::vector<std::uint8_t> ReadJob(const char* file, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    *error = std::string(file) + " is a folder, not a job file";
    return {};
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "cannot open " + std::string(file) + ": " + std::strerror(errno);
    return {};
  }
  std::vector<std::uint8_t> bytes;
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
  if (in.bad()) *error = "cannot read " + std::string(file) + ": " + std::strerror(errno);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (tarntool::AnyAsksForHelp(argc, argv)) return tarntool::PrintHelp(kUsage);
  std::vector<tarnpxl::RawSpan> raw;
  int at = 1;
  for (; at + 1 < argc && std::strcmp(argv[at], "--raw") == 0; at += 2) {
    tarnpxl::RawSpan span;
    if (!ParseSpan(argv[at + 1], &span))
      return tarntool::UsageError("tarn-pxldump", "--raw takes OFFSET:LENGTH, not " + tarntool::Quoted(argv[at + 1]),
                                  kUsage);
    raw.push_back(span);
  }
  if (at >= argc) return tarntool::UsageError("tarn-pxldump", "no job file given", kUsage);
  if (argv[at][0] == '-' && argv[at][1] != 0)
    return tarntool::UsageError("tarn-pxldump", "unknown option " + tarntool::Quoted(argv[at]), kUsage);
  if (at + 1 != argc)
    return tarntool::UsageError("tarn-pxldump", "one job file only; " + tarntool::Quoted(argv[at + 1]) + " is one more",
                                kUsage);
  const char* file = argv[at];
  std::string error;
  const std::vector<std::uint8_t> bytes = ReadJob(file, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "tarn-pxldump: %s\n", error.c_str());
    return tarntool::kExitUsage;
  }
  tarnpxl::Job job = tarnpxl::DecodeJob(bytes, raw);
  std::fputs(tarnpxl::Listing(job).c_str(), stdout);
  // Image and pattern data that does not decode to its announced rows.
  const tarnpxl::ImageDecode images = tarnpxl::DecodeImages(job.operators);
  for (const tarnpxl::Problem& problem : images.problems)
    std::printf("error at %06zu: %s\n", problem.offset, problem.reason.c_str());
  const std::size_t faults = job.problems.size() + images.problems.size();
  if (faults == 0) return 0;
  std::fprintf(stderr, "tarn-pxldump: %zu fault(s) in %s\n", faults, file);
  return 1;
}
