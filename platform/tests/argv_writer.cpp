// A small program that tests start as a child: it writes its arguments,
// each followed by a NUL, to the file named by TARN_ARGV_OUT (written under
// another name first and renamed, so a reader never sees half of it) and
// exits with the status named by TARN_ARGV_EXIT (0 when unset). With
// TARN_ARGV_HOLD it first waits (up to 60 s) until the file it names exists.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (const char* hold = std::getenv("TARN_ARGV_HOLD")) {
    for (int i = 0; i < 3000 && access(hold, F_OK) != 0; ++i) usleep(20000);
  }
  const char* out = std::getenv("TARN_ARGV_OUT");
  if (out != nullptr && *out != 0) {
    const std::string part = std::string(out) + ".part";
    std::FILE* f = std::fopen(part.c_str(), "wb");
    if (f == nullptr) return 100;
    for (int i = 0; i < argc; ++i) {
      std::fputs(argv[i], f);
      std::fputc(0, f);
    }
    if (std::fclose(f) != 0 || std::rename(part.c_str(), out) != 0) return 101;
  }
  const char* status = std::getenv("TARN_ARGV_EXIT");
  return status != nullptr ? std::atoi(status) : 0;
}
