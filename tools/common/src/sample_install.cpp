#include "tarntool/sample_install.h"

#include <filesystem>
#include <system_error>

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

}  // namespace

std::string InstallSamplePrinter(const std::string& modelDir, const std::string& moduleDir) {
  std::string dir;
  DWORD error = 0;
  if (!tarn_MapPath(kSampleDriverDir, dir, &error)) return "the driver folder has no place in the platform's data folder";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return "cannot create " + dir + ": " + ec.message();
  const auto copy = [&](const std::string& from, const char* name) -> std::string {
    std::filesystem::copy_file(from + "/" + name, dir + "/" + name, std::filesystem::copy_options::overwrite_existing,
                               ec);
    return ec ? "cannot copy " + from + "/" + name + ": " + ec.message() : std::string();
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
