// Stand-in of the outside device-configuration library, for the tests.
//
// It answers from a script file (path in TARN_QVZADC_SCRIPT) and appends
// one line per event to a log file (TARN_QVZADC_LOG): "load TAG" and
// "free TAG" as the module comes and goes, then one line per call. Script
// lines:
//   NAME INDEX VALUE   an attribute (numbers for the number getters, the
//                      rest of the line for texts)
//   fail NAME          every getter of NAME answers 1
//   refuse ENTRY       SetAttribute of that attribute name, SelectDevice or
//                      OpenDevice fails
//   long NAME          GetValueString fills all 256 bytes without a NUL
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tarnplat/wintypes.h"

#ifndef STANDIN_TAG
#define STANDIN_TAG "?"
#endif

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

void Log(const std::string& line) {
  const char* path = std::getenv("TARN_QVZADC_LOG");
  if (!path) return;
  std::ofstream out(path, std::ios::app);
  out << line << "\n";
}

// The script line for `name index` (or a control line `word name`).
bool Find(const std::string& first, const std::string& second, std::string* rest) {
  const char* path = std::getenv("TARN_QVZADC_SCRIPT");
  if (!path) return false;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string a, b;
    if (!(s >> a >> b) || a != first || b != second) continue;
    std::string r;
    std::getline(s, r);
    if (!r.empty() && r[0] == ' ') r.erase(0, 1);
    if (rest) *rest = r;
    return true;
  }
  return false;
}

bool Refused(const std::string& what) { return Find("refuse", what, nullptr); }

bool Attribute(const char* name, unsigned short index, std::string* value) {
  if (!name || Find("fail", name, nullptr)) return false;
  return Find(name, std::to_string(index), value);
}

// The library is loaded anew for every call, so its device handle must not
// point into its own image: it is a number that survives the unloading.
void* const g_device = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5eed0));

__attribute__((constructor)) void Loaded() { Log(std::string("load ") + STANDIN_TAG); }
__attribute__((destructor)) void Freed() { Log(std::string("free ") + STANDIN_TAG); }

}  // namespace

STANDIN_EXPORT void* QVZADC_OpenDevice(const char* first, const char* second, int zero) {
  Log(std::string("OpenDevice ") + (first ? first : "-") + " " + (second ? second : "-") + " " +
      std::to_string(zero));
  return Refused("OpenDevice") ? nullptr : g_device;
}

STANDIN_EXPORT int QVZADC_SetAttribute(void* device, const char* name, const void* value) {
  std::string n = name ? name : "-";
  std::string v;
  if (n == "_QVZADC_LangId" || n == "_QVZADC_Mode") {
    unsigned short w = 0;
    std::memcpy(&w, value, 2);
    v = std::to_string(w);
  } else if (n == "_QVZADC_SNMPVersion") {
    std::uint32_t d = 0;
    std::memcpy(&d, value, 4);
    v = std::to_string(d);
  } else {
    v = static_cast<const char*>(value);
  }
  Log("SetAttribute " + n + " " + v + (device == g_device ? "" : " baddevice"));
  return Refused(n) ? 1 : 0;
}

STANDIN_EXPORT int QVZADC_SelectDevice(void* device, HWND, const char* port, const char* model,
                                       const char* deviceModel) {
  Log(std::string("SelectDevice ") + port + " " + model + " " + deviceModel +
      (device == g_device ? "" : " baddevice"));
  return Refused("SelectDevice") ? 1 : 0;
}

STANDIN_EXPORT int QVZADC_GetValueBoolean(void*, const char* name, unsigned short index, std::uint32_t* out) {
  Log(std::string("GetValueBoolean ") + name + " " + std::to_string(index));
  std::string v;
  if (!Attribute(name, index, &v)) return 1;
  *out = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
  return 0;
}

STANDIN_EXPORT int QVZADC_GetValueInteger(void*, const char* name, unsigned short index, std::int32_t* out) {
  Log(std::string("GetValueInteger ") + name + " " + std::to_string(index));
  std::string v;
  if (!Attribute(name, index, &v)) return 1;
  *out = static_cast<std::int32_t>(std::strtol(v.c_str(), nullptr, 0));
  return 0;
}

STANDIN_EXPORT int QVZADC_GetValueUInteger(void*, const char* name, unsigned short index, std::uint32_t* out) {
  Log(std::string("GetValueUInteger ") + name + " " + std::to_string(index));
  std::string v;
  if (!Attribute(name, index, &v)) return 1;
  *out = static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 0));
  return 0;
}

STANDIN_EXPORT int QVZADC_GetValueString(void*, const char* name, unsigned short index, char* out) {
  Log(std::string("GetValueString ") + name + " " + std::to_string(index));
  if (Find("long", name, nullptr)) {
    std::memset(out, 'x', 256);
    return 0;
  }
  std::string v;
  if (!Attribute(name, index, &v)) return 1;
  std::snprintf(out, 256, "%s", v.c_str());
  return 0;
}

STANDIN_EXPORT int QVZADC_CloseDevice(void* device) {
  Log(std::string("CloseDevice") + (device == g_device ? "" : " baddevice"));
  return 0;
}
