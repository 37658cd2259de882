// md5 TEXT: the digest of TEXT's bytes, in lower-case hexadecimal.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "probe.h"
#include "tarnstore/md5.h"

int probe::Md5(int argc, char** argv) {
  if (argc != 1) return UsageError("md5 takes one TEXT");
  std::uint8_t digest[tarnstore::kMd5DigestSize];
  md5_Digest(argv[0], std::strlen(argv[0]), digest);
  for (std::uint8_t b : digest) std::printf("%02x", b);
  std::printf("\n");
  return 0;
}
