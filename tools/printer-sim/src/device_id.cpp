// The device ID text.
#include "tarnsim/device_id.h"

#include <algorithm>
#include <string_view>

namespace tarnsim {
namespace {

// The four text values share what is left of kMaxDeviceIdSize after the keys,
// separators and the STS value; each gets at most a quarter of it.
constexpr std::size_t kFixedPart = 4 + 4 + 4 + 4 + 4 + kStsTextSize + 5;  // keys, STS, ";"s
constexpr std::size_t kMaxTextValue = (kMaxDeviceIdSize - kFixedPart) / 4;

void AppendPair(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  value = value.substr(0, std::min(value.size(), kMaxTextValue));
  for (char c : value) out += (c == ':' || c == ';') ? ' ' : c;
  out += ';';
}

}  // namespace

std::string BuildDeviceId(const DeviceIdFields& f) {
  std::string out;
  AppendPair(out, "MFG:", f.manufacturer);
  AppendPair(out, "MDL:", f.model);
  AppendPair(out, "CMD:", f.commands);
  AppendPair(out, "CLS:", f.deviceClass);
  out += "STS:";
  out += StsText(EncodeSts(f.status));
  out += ';';
  return out;
}

}  // namespace tarnsim
