/*
 * Typed access to settings for a device: each call takes the devmode and printer data from the
 * DriverPdev and passes them to the data-model binding. Reads share ReadSlot, which turns a null
 * device or a failed read into false. The accessors do not check the signatures; that is left to
 * gd_IsValidPdev.
 */
#include "tarndraw/pdev_settings.h"

#include "tarndm/dm_core.h"
#include "tarndraw/data_model_binding.h"

namespace {

bool ReadSlot(DriverPdev* pdev, std::uint16_t id, tarncore::FidValueHolder* holder) {
  if (pdev == nullptr) return false;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  return dml_GetValue(id, pdev->devmode, pdev->printerData, &type, &size, holder) == 0;
}

}  // namespace

int gd_IsValidPdev(const DriverPdev* pdev) {
  return pdev != nullptr && pdev->signature == tarndraw::kPdevSignature &&
                 pdev->signature2 == tarndraw::kPdevSignature
             ? 1
             : 0;
}

// A failed read also gives 0, so callers cannot tell it from a stored 0.
std::int32_t gd_GetSettingInt(DriverPdev* pdev, std::uint16_t id) {
  tarncore::FidValueHolder h;
  return ReadSlot(pdev, id, &h) ? static_cast<std::int32_t>(h.Low32()) : 0;
}

std::int16_t gd_GetSettingShort(DriverPdev* pdev, std::uint16_t id) {
  tarncore::FidValueHolder h;
  // Keeps the low 16 bits and reads them as signed: 0xFFFF becomes -1.
  return ReadSlot(pdev, id, &h) ? static_cast<std::int16_t>(h.Low32() & 0xFFFF) : 0;
}

// The text is not copied here; the caller gets the pointer held in the slot, or null on failure.
const WCHAR* gd_GetSettingString(DriverPdev* pdev, std::uint16_t id) {
  tarncore::FidValueHolder h;
  return ReadSlot(pdev, id, &h) ? static_cast<const WCHAR*>(h.Pointer()) : nullptr;
}

int gd_SetSettingShort(DriverPdev* pdev, std::uint16_t id, std::int16_t value) {
  if (pdev == nullptr) return -1;
  return dml_SetValue(id, pdev->devmode, pdev->printerData, tarndm::kTypeShort, sizeof value, &value);
}
