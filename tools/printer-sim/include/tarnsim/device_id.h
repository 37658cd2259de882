// The printer's IEEE 1284 device ID: key-value pairs (key, colon, value,
// semicolon) with the binary status block in its STS field.
#pragma once

#include <cstddef>
#include <string>

#include "tarnsim/sts.h"

namespace tarnsim {

// The longest device ID a local port hands up; BuildDeviceId never exceeds it.
inline constexpr std::size_t kMaxDeviceIdSize = 2047;

struct DeviceIdFields {
  std::string manufacturer = "Venspar";  // MFG
  std::string model = "Venspar TQ820 d"; // MDL: the model the monitor recognises
  std::string commands = "PJL,PCLXL,NPDL,NMPS-C";  // CMD: the languages
  std::string deviceClass = "PRINTER";   // CLS
  StsFields status;                      // STS
};

// "MFG:...;MDL:...;CMD:...;CLS:...;STS:...;". A text value holding ":" or
// ";" would change the pairs, so each such character is written as a blank;
// texts are cut so that the whole fits in kMaxDeviceIdSize bytes.
std::string BuildDeviceId(const DeviceIdFields& fields);

}  // namespace tarnsim
