// Helpers shared by the device-configuration sources.
#pragma once

#include <string>

#include "tarnui/devcfg.h"

namespace tarnui::devcfg {

std::u16string ToWide(const char* text);
std::string ToAnsi(LPCWSTR text);
// A text value owning a copy of `text`.
bool MakeTextValue(WORD functionId, const std::u16string& text, ConfigSettingValue* out);

}  // namespace tarnui::devcfg
