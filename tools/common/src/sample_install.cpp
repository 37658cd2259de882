#include "tarntool/sample_install.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"

namespace tarntool {

namespace {

constexpr char16_t kPort[] = u"LPT1:";

const char* const kModelFiles[] = {"VTQ820D.DDD", "VTQ8FAM.DDD", "vtq820st.jrq", "vtq820s2.jrq"};
const char* const kModuleFiles[] = {"tarnres.jrq", "libtarndraw.so", "libtarndm64.so", "libtarnjob.so",
                                    "libtarnui.so"};

bool SameContents(const std::string& a, const std::string& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                    std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

}  // namespace

std::string InstallSamplePrinter(const std::string& modelDir, const std::string& moduleDir) {
  std::string dir;
  DWORD error = 0;
  if (!tarn_MapPath(kSampleDriverDir, dir, &error)) return "the driver folder has no place in the platform's data folder";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return "cannot create " + dir + ": " + ec.message();
  // Other programs may be printing from this installation: a file they read
  // or have loaded is never rewritten in place. An unchanged file stays; a
  // changed one is copied beside it and renamed over it.
  const auto copy = [&](const std::string& from, const char* name) -> std::string {
    const std::string source = from + "/" + name, target = dir + "/" + name;
    if (SameContents(source, target)) return {};
    const std::string fresh = target + ".new" + std::to_string(getpid());
    std::filesystem::copy_file(source, fresh, std::filesystem::copy_options::overwrite_existing, ec);
    if (!ec) std::filesystem::rename(fresh, target, ec);
    if (ec) {
      std::error_code ignored;
      std::filesystem::remove(fresh, ignored);
    }
    return ec ? "cannot copy " + source + ": " + ec.message() : std::string();
  };
  for (const char* name : kModelFiles)
    if (std::string failure = copy(modelDir, name); !failure.empty()) return failure;
  for (const char* name : kModuleFiles)
    if (std::string failure = copy(moduleDir, name); !failure.empty()) return failure;
  HANDLE printer = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(kSamplePrinterName), &printer, nullptr)) {
    ClosePrinter(printer);
    return {};
  }
  if (!tarn_InstallPrinterDriver(kSampleDriverName, kSampleDriverDir, u"tarndraw.dll", u"VTQ820D.DDD", u"tarnui.dll",
                                 nullptr) ||
      !tarn_AddPrinter(kSamplePrinterName, kSampleDriverName, kPort, PRINTER_ATTRIBUTE_LOCAL, FALSE))
    return "cannot install the driver and the printer (error " + std::to_string(GetLastError()) + ")";
  return {};
}

}  // namespace tarntool
