// tarn-pxldump [--raw OFFSET:LENGTH]... FILE: lists a PJL + PCL XL job and
// reports what is wrong in it, stepping over the raw spans named (bytes the
// job carries between tokens, such as a fax cover's records).
// Exit status: 0 the job decoded cleanly, 1 it has faults (listed as
// "error at <offset>: <reason>") or the file could not be read, 2 the
// arguments are wrong.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <filesystem>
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
    "  --raw OFFSET:LENGTH  step over LENGTH raw bytes at OFFSET (decimal) between PCL XL tokens\n"
    "  FILE may be a pipe or device (/dev/stdin): it is read to its end\n"
    "exit status: 0 decoded cleanly, 1 the job has faults or cannot be read (named on stderr),\n"
    "             2 a wrong command line\n";

// The job file opened for reading and its size; null with *error set when
// it cannot be read.
std::FILE* OpenJob(const char* file, std::size_t* size, std::string* error) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    *error = std::string(file) + " is a folder, not a job file";
    return nullptr;
  }
  std::FILE* in = std::fopen(file, "rb");
  if (in == nullptr) {
    *error = "cannot open " + std::string(file) + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (fstat(fileno(in), &info) != 0) {
    *error = "cannot read " + std::string(file) + ": " + std::strerror(errno);
    std::fclose(in);
    return nullptr;
  }
  if (S_ISREG(info.st_mode)) {
    *size = static_cast<std::size_t>(info.st_size);
    return in;
  }
  // A pipe or device has no size to go by, nor can it be read twice: what
  // it gives up to its end is kept in a nameless file of its own and
  // decoded from there, in the memory a file takes.
  std::FILE* kept = std::tmpfile();
  if (kept == nullptr) {
    *error = "cannot keep what " + std::string(file) + " gives: " + std::strerror(errno);
    std::fclose(in);
    return nullptr;
  }
  std::vector<char> chunk(1 << 16);
  *size = 0;
  for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0; *size += got)
    if (std::fwrite(chunk.data(), 1, got, kept) != got) {
      *error = "cannot keep what " + std::string(file) + " gives: " + std::strerror(errno);
      break;
    }
  if (error->empty() && std::ferror(in)) *error = "cannot read " + std::string(file) + ": " + std::strerror(errno);
  std::fclose(in);
  if (error->empty() && (std::fflush(kept) != 0 || std::fseek(kept, 0, SEEK_SET) != 0))
    *error = "cannot keep what " + std::string(file) + " gives: " + std::strerror(errno);
  if (error->empty()) return kept;
  std::fclose(kept);
  return nullptr;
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
  std::size_t size = 0;
  std::FILE* in = OpenJob(file, &size, &error);
  if (in == nullptr) {
    std::fprintf(stderr, "tarn-pxldump: %s\n", error.c_str());
    return tarntool::kExitFailed;
  }
  // The job is read, listed and checked an operator at a time: its size
  // never decides the memory taken.
  tarnpxl::Job job;
  tarnpxl::ListingWriter listing;
  tarnpxl::ImageChecker images(false);
  std::string lines;
  tarnpxl::DecodeJobFile(
      in, size, raw,
      [&](tarnpxl::Operator&& op, const tarnpxl::Job& sofar) {
        listing.Add(op, sofar, &lines);
        std::fputs(lines.c_str(), stdout);
        lines.clear();
        // Image and pattern data that does not decode to its announced rows.
        images.Add(op, sofar.streamHeader ? sofar.streamHeader->offset : 0);
      },
      &job);
  const bool readFailed = std::ferror(in) != 0;
  std::fclose(in);
  if (readFailed) {
    std::fprintf(stderr, "tarn-pxldump: cannot read %s: %s\n", file, std::strerror(errno));
    return tarntool::kExitFailed;
  }
  listing.Finish(job, &lines);
  std::fputs(lines.c_str(), stdout);
  const tarnpxl::ImageDecode checked = images.Finish();
  for (const tarnpxl::Problem& problem : checked.problems)
    std::printf("error at %06zu: %s\n", problem.offset, problem.reason.c_str());
  const std::size_t faults = job.problems.size() + checked.problems.size();
  if (faults == 0) return 0;
  std::fprintf(stderr, "tarn-pxldump: %zu fault(s) in %s\n", faults, file);
  return 1;
}
