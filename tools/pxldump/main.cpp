// tarn-pxldump FILE: lists a PJL + PCL XL job and reports what is wrong in it.
// Exit status: 0 the job decoded cleanly, 1 it has faults (listed as
// "error at <offset>: <reason>"), 2 the file could not be read.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "tarnpxl/pxldump.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarn-pxldump FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "tarn-pxldump: cannot open %s\n", argv[1]);
    return 2;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "tarn-pxldump: cannot read %s\n", argv[1]);
    return 2;
  }
  tarnpxl::Job job = tarnpxl::DecodeJob(bytes);
  std::fputs(tarnpxl::Listing(job).c_str(), stdout);
  if (job.Ok()) return 0;
  std::fprintf(stderr, "tarn-pxldump: %zu fault(s) in %s\n", job.problems.size(), argv[1]);
  return 1;
}
