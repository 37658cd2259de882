/*
 * Opens a printer with its model database and words the checks on setting numbers. The
 * OpenedPrinter constructor reports failure through error_ alone, so a caller looks at error()
 * before it uses the handle or the model. The two number checks are separate questions: whether
 * the setting can store the value, and whether the value lies in the setting's own range.
 */
#include "tarntool/tool_printer.h"

#include <cstdio>

#include "tarncore/setting_ranges.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/dc_devmode.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/winspool.h"
#include "tarntool/error_text.h"

namespace tarntool {

OpenedPrinter::OpenedPrinter(const char* name) : name_(tarn_FromUtf8(name)) {
  // Full access is tried first, then the right to use the printer; when both fail, the message
  // carries the error of the second try.
  for (ACCESS_MASK access : {ACCESS_MASK(PRINTER_ALL_ACCESS), ACCESS_MASK(PRINTER_ACCESS_USE)}) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    if (OpenPrinterW(const_cast<LPWSTR>(name_.c_str()), &handle_, &defaults)) break;
    handle_ = nullptr;
  }
  if (!handle_) {
    error_ = WithErrorWords("cannot open the printer \"" + std::string(name) + "\"", GetLastError());
    return;
  }
  model_ = ddd_OpenContext(handle_);
  if (!model_) error_ = "cannot open the model database of \"" + std::string(name) + "\"";
}

// The model goes before the handle it was opened from. After a failed constructor either may be
// null.
OpenedPrinter::~OpenedPrinter() {
  if (model_) ddd_CloseContext(model_);
  if (handle_) ClosePrinter(handle_);
}

std::string OpenedPrinter::BuildDefaults(std::vector<std::uint8_t>* devmode,
                                         std::vector<std::uint8_t>* printerData) const {
  // Both buffers get their full size before anything can fail, so their length does not tell
  // success; the returned string does.
  devmode->assign(tarndm::kDriverDevmodeSize, 0);
  printerData->assign(tarndm::kPrinterDataSize, 0);
  if (model_ && fid_BuildDefaults(model_, devmode->data(), printerData->data(), name_.c_str())) return {};
  return "the default settings of \"" + Utf8(name_.c_str()) + "\" cannot be built";
}

std::string NumberOutsideSetting(WORD id, long long value) {
  std::int64_t low = 0, high = 0;
  const std::string setting = "setting " + std::to_string(id);
  // Such a setting is refused whatever the value.
  if (!tarndevmode::dm_NumberRange(id, &low, &high)) return setting + " takes no number";
  if (value >= low && value <= high) return {};
  return setting + " holds " + std::to_string(low) + " to " + std::to_string(high) + ", not " + std::to_string(value);
}

std::string NumberOutsideOwnRange(WORD id, long long value) {
  const tarncore::fid::SettingRange* own = tarncore::fid::FindSettingRange(id);
  if (own == nullptr || (value >= own->low && value <= own->high)) return {};
  return "setting " + std::to_string(id) + " cannot be " + std::to_string(value) + ": it takes " +
         RangeBound(own->low) + " to " + RangeBound(own->high);
}

std::string RangeBound(std::int64_t value) {
  // Negative bounds stay decimal too: -1 gives "-1", 65535 gives "65535", and 65536 gives
  // "0x00010000".
  if (value <= 0xFFFF) return std::to_string(value);
  char text[24];
  std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(value));
  return text;
}

int Fail(const char* tool, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", tool, what.c_str());
  return 1;
}

std::string Utf8(const WCHAR* text) { return text ? tarn_ToUtf8(text) : std::string(); }

}  // namespace tarntool
