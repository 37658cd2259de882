#include "tarntool/sample_install.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"
#include "tarntool/error_text.h"
#include "tarntool/whole_file.h"

namespace tarntool {

namespace {

constexpr char16_t kPort[] = u"LPT1:";

const char* const kModelFiles[] = {"VTQ820D.DDD", "VTQ8FAM.DDD", "vtq820st.jrq", "vtq820s2.jrq"};
const char* const kModuleFiles[] = {"tarnres.jrq", "libtarndraw.so", "libtarndm64.so", "libtarnjob.so",
                                    "libtarnui.so"};

namespace fs = std::filesystem;

// Whether `to` already is a copy of `from`: the same size and the time of
// the last change the copy was given from its source.
bool SameFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const auto fromSize = fs::file_size(from, ec);
  if (ec) return false;
  const auto toSize = fs::file_size(to, ec);
  if (ec || toSize != fromSize) return false;
  const auto fromTime = fs::last_write_time(from, ec);
  if (ec) return false;
  const auto toTime = fs::last_write_time(to, ec);
  return !ec && toTime == fromTime;
}

// Installs `from` as `to` unless it is there already. A running job may have
// the old file mapped (a module, the model database): the new one is
// written beside it under a name of this process's own and renamed over
// it, so that the old file's bytes never change under its readers. Such
// files of installs that were killed on the way are removed. Empty when
// done, else what failed.
std::string InstallFile(const fs::path& from, const fs::path& to) {
  tarn_RemoveEndedStaging(to.string(), kStagingMarker);
  if (SameFile(from, to)) return {};
  const fs::path fresh = tarn_StagingName(to.string(), kStagingMarker);
  std::error_code ec;
  fs::copy_file(from, fresh, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::last_write_time(fresh, fs::last_write_time(from, ec), ec);
  if (!ec) fs::rename(fresh, to, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(fresh, ignored);
    return "cannot install " + from.string() + " as " + to.string() + ": " + ec.message();
  }
  return {};
}

}  // namespace

std::vector<UsedFile> SampleInstallFiles(const std::string& modelDir, const std::string& moduleDir) {
  std::vector<UsedFile> used = PlatformFiles();
  used.push_back(ThisProgram());
  for (const char* name : kModelFiles)
    used.push_back({(fs::path(modelDir) / name).string(), "the sample model's file"});
  for (const char* name : kModuleFiles)
    used.push_back({(fs::path(moduleDir) / name).string(), "a module the printer is installed from"});
  return used;
}

std::string InstallSamplePrinter(const std::string& modelDir, const std::string& moduleDir) {
  std::string dir;
  DWORD error = 0;
  if (!tarn_MapPath(kSampleDriverDir, dir, &error)) return "the driver folder has no place in the platform's data folder";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return "cannot create " + dir + ": " + ec.message();
  const auto copy = [&](const std::string& from, const char* name) {
    return InstallFile(fs::path(from) / name, fs::path(dir) / name);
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
  // Another tool starting beside this one may install them first.
  if (!tarn_InstallPrinterDriver(kSampleDriverName, kSampleDriverDir, u"tarndraw.dll", u"VTQ820D.DDD", u"tarnui.dll",
                                 nullptr) ||
      (!tarn_AddPrinter(kSamplePrinterName, kSampleDriverName, kPort, PRINTER_ATTRIBUTE_LOCAL, FALSE) &&
       GetLastError() != ERROR_PRINTER_ALREADY_EXISTS))
    return WithErrorWords("cannot install the driver and the printer", GetLastError());
  return {};
}

}  // namespace tarntool
