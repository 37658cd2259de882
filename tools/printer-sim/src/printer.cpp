// The simulated printer's shared state.
#include "tarnsim/printer.h"

namespace tarnsim {

DeviceStatus Printer::Status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

std::pair<DeviceStatus, std::uint64_t> Printer::StatusAndChanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {status_, statusChanges_};
}

void Printer::SetStatus(const DeviceStatus& status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status == status_) return;
  status_ = status;
  ++statusChanges_;
}

DeviceIdFields Printer::DeviceId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deviceId_;
}

void Printer::SetDeviceId(const DeviceIdFields& fields) {
  std::lock_guard<std::mutex> lock(mutex_);
  deviceId_ = fields;
}

std::string Printer::DeviceIdText() const {
  return BuildDeviceId(DeviceId());
}

}  // namespace tarnsim
