// The simulated printer's own state, shared by all its connections: the
// device status its PJL replies report and the fields of its device ID.
// Thread-safe; a test or the program changes it while connections run.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "tarnsim/device_id.h"
#include "tarnsim/pjl_reply.h"

namespace tarnsim {

class Printer {
 public:
  DeviceStatus Status() const;
  // The status and its change count (which starts at 0 and grows with every
  // SetStatus that changes it), read together.
  std::pair<DeviceStatus, std::uint64_t> StatusAndChanges() const;
  // A change reaches every connection that asked for USTATUS DEVICE.
  void SetStatus(const DeviceStatus& status);

  DeviceIdFields DeviceId() const;
  void SetDeviceId(const DeviceIdFields& fields);
  std::string DeviceIdText() const;

 private:
  mutable std::mutex mutex_;
  DeviceStatus status_;
  std::uint64_t statusChanges_ = 0;
  DeviceIdFields deviceId_;
};

}  // namespace tarnsim
