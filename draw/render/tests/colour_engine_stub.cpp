// A stand-in for the outside colour engine. Every call is appended to
// $TARN_ROOT/colour_engine.log (one line: the entry and its arguments); an
// entry named in TARN_QRE_FAIL (comma-separated) answers 2 (QRE_LoadQRE32:
// no engine); TARN_QRE_SKIP=1 makes QRE_CreateParam_End32 answer 1. The
// conversion inverts every byte, so converted rows are easy to see.
// Built without QRE_ColorConvert32 as the variant lacking an entry point.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define QRE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr std::uint64_t kEngine = 0x5152450000000001ULL;

void Log(const std::string& line) {
  const char* root = std::getenv("TARN_ROOT");
  if (root == nullptr) return;
  const std::string path = std::string(root) + "/colour_engine.log";
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

bool Fails(const char* entry) {
  const char* list = std::getenv("TARN_QRE_FAIL");
  if (list == nullptr) return false;
  const std::string all = std::string(",") + list + ",";
  return all.find(std::string(",") + entry + ",") != std::string::npos;
}

std::uint16_t Answer(const char* entry, const std::string& args) {
  Log(std::string(entry) + args);
  return Fails(entry) ? 2 : 0;
}

std::string Wide(const char16_t* text) {
  std::string out;
  for (; text != nullptr && *text != 0; ++text) out += static_cast<char>(*text < 0x80 ? *text : '?');
  return out;
}

}  // namespace

QRE_EXPORT std::uint64_t QRE_LoadQRE32(const char16_t* path) {
  Log("QRE_LoadQRE32 " + Wide(path));
  return Fails("QRE_LoadQRE32") ? 0 : kEngine;
}
QRE_EXPORT std::uint16_t QRE_FreeQRE32(std::uint64_t engine) { return Answer("QRE_FreeQRE32", engine == kEngine ? "" : " ?"); }
QRE_EXPORT std::uint16_t QRE_CreateParam_Begin32(std::uint64_t, std::uint8_t mode) {
  return Answer("QRE_CreateParam_Begin32", " " + std::to_string(mode));
}
QRE_EXPORT std::uint16_t QRE_CreateParam32(std::uint64_t, const std::uint8_t*, std::uint16_t width,
                                           std::uint16_t height) {
  return Answer("QRE_CreateParam32", " " + std::to_string(width) + "x" + std::to_string(height));
}
QRE_EXPORT std::uint16_t QRE_CreateParam_End32(std::uint64_t) {
  const std::uint16_t rc = Answer("QRE_CreateParam_End32", "");
  const char* skip = std::getenv("TARN_QRE_SKIP");
  return rc == 0 && skip != nullptr && std::strcmp(skip, "1") == 0 ? 1 : rc;
}
QRE_EXPORT std::uint16_t QRE_DeleteParam32(std::uint64_t) { return Answer("QRE_DeleteParam32", ""); }
#ifndef QRE_LACKS_CONVERT
QRE_EXPORT std::uint16_t QRE_ColorConvert32(std::uint64_t, const std::uint8_t* rows, std::uint8_t* out,
                                            std::uint16_t width, std::uint16_t height) {
  const std::uint16_t rc = Answer("QRE_ColorConvert32", " " + std::to_string(width) + "x" + std::to_string(height));
  if (rc == 0)
    for (std::size_t i = 0; i < std::size_t{width} * height * 3; ++i) out[i] = static_cast<std::uint8_t>(255 - rows[i]);
  return rc;
}
#endif
