#include "tarntool/devmode_file.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tarnplat/windows.h"

namespace tarntool {

namespace {

// The fixed part every DEVMODE has: the device name up to dmFields, which
// holds its sizes.
constexpr std::size_t kFixedPart = offsetof(DEVMODEW, dmFields);

}  // namespace

std::string ReadDevmodeFile(const std::string& path, DevmodeFileFit fit, std::vector<std::uint8_t>* devmode) {
  devmode->clear();
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return "cannot read " + path + ": " + std::strerror(errno);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[4096];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
    bytes.insert(bytes.end(), buffer, buffer + got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file.get())) return "cannot read " + path + ": " + std::strerror(errno);
  if (bytes.size() < kFixedPart)
    return path + " holds no DEVMODE (" + std::to_string(bytes.size()) + " bytes, fewer than a DEVMODE's fixed part)";
  DEVMODEW head{};
  std::memcpy(&head, bytes.data(), kFixedPart);
  if (head.dmSize < kFixedPart || head.dmSize > sizeof(DEVMODEW))
    return path + " holds no DEVMODE (dmSize " + std::to_string(head.dmSize) + ")";
  const std::size_t stated = static_cast<std::size_t>(head.dmSize) + head.dmDriverExtra;
  if (stated > bytes.size())
    return path + " is shorter than the DEVMODE it holds (" + std::to_string(bytes.size()) + " bytes, dmSize + " +
           "dmDriverExtra " + std::to_string(stated) + ")";
  if (fit == DevmodeFileFit::kExact && stated != bytes.size())
    return path + " is longer than the DEVMODE it holds (" + std::to_string(bytes.size()) + " bytes, dmSize + " +
           "dmDriverExtra " + std::to_string(stated) + ")";
  bytes.resize(stated);
  *devmode = std::move(bytes);
  return {};
}

}  // namespace tarntool
