// A stand-in for the outside fax library: StartDocFax answers and fills the
// block as the test scripts it through the environment, and notes each call.
//   TARN_FAX_ANSWER  the answer (default 1)
//   TARN_FAX_BLOCK   the text put into the block (bounded by its size)
//   TARN_FAX_LOG     a file each call appends "mode=<mode>\n" to
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tarnplat/wintypes.h"

// Declared with the caller's own types: a call through a pointer of another
// function type is undefined, whatever the types' sizes.
extern "C" __attribute__((visibility("default"))) int StartDocFax(HMODULE resources, HWND owner, char* block,
                                                                  int mode) {
  (void)resources;
  (void)owner;
  if (const char* log = std::getenv("TARN_FAX_LOG")) {
    if (std::FILE* f = std::fopen(log, "ab")) {
      std::fprintf(f, "mode=%d\n", mode);
      std::fclose(f);
    }
  }
  constexpr std::size_t kBlockSize = 9600;
  if (const char* text = std::getenv("TARN_FAX_BLOCK")) {
    const std::size_t n = std::strlen(text);
    std::memcpy(block, text, n < kBlockSize ? n : kBlockSize);
  }
  const char* answer = std::getenv("TARN_FAX_ANSWER");
  return answer ? std::atoi(answer) : 1;
}
