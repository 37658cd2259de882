// The sample driver ("Venspar TQ820 d") and its printer ("Office TQ820")
// installed in the platform's data folder ($TARN_ROOT), as the tools that
// print or open the printer's sheets need them.
#pragma once

#include <string>
#include <vector>

#include "tarntool/used_files.h"

namespace tarntool {

inline constexpr char16_t kSampleDriverName[] = u"Venspar TQ820 d";
inline constexpr char16_t kSamplePrinterName[] = u"Office TQ820";
inline constexpr char kSamplePrinterNameUtf8[] = "Office TQ820";
// Where the spooler keeps the files of a version-3 x64 driver.
inline constexpr char16_t kSampleDriverDir[] = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3";

// Installs the compiled sample (model, shared file, string modules) from
// `modelDir`, the resource file and the driver's modules (graphics driver,
// data-model library, job-monitor module, printer-interface plug-in) from
// `moduleDir` in the spooler's driver folder, then the driver and the
// printer unless the printer is there already. Only files that are missing
// or differ from their source (size, time of the last change) are copied,
// each written under a new name and renamed over the old one, so that the
// jobs and sheets of other processes on the same installation never see a
// file change under them; several tools may start at once. Empty when done,
// else what failed.
std::string InstallSamplePrinter(const std::string& modelDir, const std::string& moduleDir);

// The files InstallSamplePrinter installs from, and what the run that
// installs them uses: the platform's files and this program.
std::vector<UsedFile> SampleInstallFiles(const std::string& modelDir, const std::string& moduleDir);

}  // namespace tarntool
