// tarn-pxldump [--raw OFFSET:LENGTH]... FILE: lists a PJL + PCL XL job and
// reports what is wrong in it, stepping over the raw spans named (bytes the
// job carries between tokens, such as a fax cover's records).
// Exit status: 0 the job decoded cleanly, 1 it has faults (listed as
// "error at <offset>: <reason>"), 2 the file could not be read or the
// arguments are wrong.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tarnpxl/image.h"
#include "tarnpxl/pxldump.h"

namespace {

// "OFFSET:LENGTH", both decimal.
bool ParseSpan(const std::string& text, tarnpxl::RawSpan* span) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  const std::string offset = text.substr(0, colon), length = text.substr(colon + 1);
  if (offset.find_first_not_of("0123456789") != std::string::npos ||
      length.find_first_not_of("0123456789") != std::string::npos || offset.size() > 18 || length.size() > 18)
    return false;
  span->offset = std::stoull(offset);
  span->length = std::stoull(length);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<tarnpxl::RawSpan> raw;
  int at = 1;
  for (; at + 1 < argc && std::strcmp(argv[at], "--raw") == 0; at += 2) {
    tarnpxl::RawSpan span;
    if (!ParseSpan(argv[at + 1], &span)) {
      std::fprintf(stderr, "tarn-pxldump: bad raw span %s (OFFSET:LENGTH)\n", argv[at + 1]);
      return 2;
    }
    raw.push_back(span);
  }
  if (at + 1 != argc) {
    std::fprintf(stderr, "usage: tarn-pxldump [--raw OFFSET:LENGTH]... FILE\n");
    return 2;
  }
  const char* file = argv[at];
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tarn-pxldump: cannot open %s\n", file);
    return 2;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "tarn-pxldump: cannot read %s\n", file);
    return 2;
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
