// A stand-in for the outside fax phonebook library: uiPhonebook notes the
// window and key name it was given in the file TARN_PHONEBOOK_LOG names
// ("window=<nonzero> key=<name>\n"; the name in UTF-8).
#include <cstdio>
#include <cstdlib>

#include "tarnplat/wintypes.h"

// Declared with the caller's own types: a call through a pointer of another
// function type is undefined, whatever the types' sizes.
extern "C" __attribute__((visibility("default"))) int uiPhonebook(HWND owner, LPCWSTR keyName) {
  const char* log = std::getenv("TARN_PHONEBOOK_LOG");
  if (!log) return 0;
  std::FILE* f = std::fopen(log, "ab");
  if (!f) return 0;
  std::fprintf(f, "window=%d key=", owner ? 1 : 0);
  for (const char16_t* c = keyName; c && *c; ++c) {
    const unsigned v = *c;
    if (v < 0x80) {
      std::fputc(static_cast<int>(v), f);
    } else if (v < 0x800) {
      std::fputc(static_cast<int>(0xC0 | (v >> 6)), f);
      std::fputc(static_cast<int>(0x80 | (v & 0x3F)), f);
    } else {
      std::fputc(static_cast<int>(0xE0 | (v >> 12)), f);
      std::fputc(static_cast<int>(0x80 | ((v >> 6) & 0x3F)), f);
      std::fputc(static_cast<int>(0x80 | (v & 0x3F)), f);
    }
  }
  std::fputc('\n', f);
  std::fclose(f);
  return 1;
}
