/*
 * Takes a DEVMODE from a file only when the sizes it states about itself agree with the bytes that
 * are there. ReadDevmodeFile makes the checks and trims to the stated length;
 * ReadApplicationDevmode calls it in the looser mode and widens a short result.
 */
#include "tarntool/devmode_file.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "tarnplat/windows.h"
#include "tarntool/whole_file.h"

namespace tarntool {

namespace {

// The fixed part every DEVMODE has: the device name up to dmFields, which
// holds its sizes.
constexpr std::size_t kFixedPart = offsetof(DEVMODEW, dmFields);

}  // namespace

std::string ReadDevmodeFile(const std::string& path, DevmodeFileFit fit, std::vector<std::uint8_t>* devmode) {
  devmode->clear();
  std::vector<std::uint8_t> bytes;
  if (std::string failure = ReadWholeFile(path, &bytes); !failure.empty()) return failure;
  if (bytes.size() < kFixedPart)
    return path + " holds no DEVMODE (" + std::to_string(bytes.size()) + " bytes, fewer than a DEVMODE's fixed part)";
  // Only the fixed part is copied, for a file that passes may be shorter than DEVMODEW.
  DEVMODEW head{};
  std::memcpy(&head, bytes.data(), kFixedPart);
  if (head.dmSize < kFixedPart || head.dmSize > sizeof(DEVMODEW))
    return path + " holds no DEVMODE (dmSize " + std::to_string(head.dmSize) + ")";
  // With dmSize 220 and dmDriverExtra 100, 320 bytes are stated: a file of 319 fails, one of 400
  // fails under kExact and is otherwise cut to 320.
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

std::vector<std::uint8_t> ReadApplicationDevmode(const std::string& path, std::string* failure) {
  std::vector<std::uint8_t> bytes;
  *failure = ReadDevmodeFile(path, DevmodeFileFit::kAtLeast, &bytes);
  if (!failure->empty()) return {};
  // Zeros fill a short one up to sizeof(DEVMODEW); max keeps a longer one uncut.
  bytes.resize(std::max(bytes.size(), sizeof(DEVMODEW)), 0);
  return bytes;
}

}  // namespace tarntool
