// tarn-print: prints a document of empty pages through the GDI front into
// the graphics driver, the way an application prints, and leaves the job in
// a file.
//
//   tarn-print [--pages N] [--doc NAME] [--set ID=VALUE]... OUTPUT
//
// The sample driver ("Venspar TQ820 d") and its printer ("Office TQ820") are
// installed in the platform's data folder ($TARN_ROOT) first: the compiled
// model files, the resource file and the driver's modules are copied into
// the spooler's driver folder. --set changes a setting (FunctionID, decimal
// or 0x hex) of the device context's DEVMODE after the model's defaults.
// Exit status: 0 printed; 1 a step failed (it is named on stderr); 2 usage.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tarncore/core_base.h"
#include "tarncore/utils.h"
#include "tarndevmode/dc_devmode.h"
#include "tarnmodelctx/core_services.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winspool.h"

namespace {

constexpr char16_t kDriverName[] = u"Venspar TQ820 d";
constexpr char16_t kPrinterName[] = u"Office TQ820";
constexpr char16_t kPort[] = u"LPT1:";
// Where the spooler keeps the files of a version-3 x64 driver.
constexpr char16_t kDriverDir[] = u"C:\\Windows\\System32\\spool\\DRIVERS\\x64\\3";
constexpr int kMaxPages = 9999;

struct Source {
  const char* dir;
  const char* name;
};
// The compiled sample (model, shared file, string modules), the driver's
// resource file and its modules: the graphics driver, the data-model library
// and the job-monitor module it loads.
const Source kFiles[] = {
    {TARN_MODEL_DIR, "VTQ820D.DDD"},     {TARN_MODEL_DIR, "VTQ8FAM.DDD"},   {TARN_MODEL_DIR, "vtq820st.jrq"},
    {TARN_MODEL_DIR, "vtq820s2.jrq"},    {TARN_MODULE_DIR, "tarnres.jrq"},  {TARN_MODULE_DIR, "libtarndraw.so"},
    {TARN_MODULE_DIR, "libtarndm64.so"}, {TARN_MODULE_DIR, "libtarnjob.so"},
};

struct Options {
  int pages = 1;
  std::u16string document = u"tarn-print";
  std::vector<tarndevmode::DcOverride> overrides;
  std::string output;
};

int Usage() {
  std::fputs("usage: tarn-print [--pages N] [--doc NAME] [--set ID=VALUE]... OUTPUT\n", stderr);
  return 2;
}

int Failed(const char* what, DWORD error = GetLastError()) {
  std::fprintf(stderr, "tarn-print: %s failed: error %u\n", what, static_cast<unsigned>(error));
  return 1;
}

bool ParseNumber(const char* text, long long low, long long high, long long* out) {
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, 0);
  if (errno != 0 || end == text || *end != 0 || v < low || v > high) return false;
  *out = v;
  return true;
}

// "ID=VALUE" as a setting change in the type the data model hands it out in.
bool ParseSetting(const char* text, tarndevmode::DcOverride* out) {
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr) return false;
  const std::string id(text, eq);
  long long number = 0;
  long long value = 0;
  if (!ParseNumber(id.c_str(), 1, 0xFFFF, &number) || !ParseNumber(eq + 1, INT32_MIN, UINT32_MAX, &value)) return false;
  if (!tarndevmode::dm_OverrideFor(static_cast<WORD>(number), value, out)) {
    std::fprintf(stderr, "tarn-print: no setting %s\n", id.c_str());
    return false;
  }
  return true;
}

bool ParseArguments(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    long long n = 0;
    if (a == "--pages" && i + 1 < argc) {
      if (!ParseNumber(argv[++i], 1, kMaxPages, &n)) return false;
      o->pages = static_cast<int>(n);
    } else if (a == "--doc" && i + 1 < argc) {
      o->document = tarn_FromUtf8(argv[++i]);
    } else if (a == "--set" && i + 1 < argc) {
      tarndevmode::DcOverride change{};
      if (!ParseSetting(argv[++i], &change)) return false;
      o->overrides.push_back(change);
    } else if (!a.empty() && a[0] != '-' && o->output.empty()) {
      o->output = a;
    } else {
      return false;
    }
  }
  return !o->output.empty();
}

// Copies the driver's files into the driver folder and installs the driver
// and the printer, unless the printer is there already.
bool Install(std::string* failure) {
  std::string dir;
  DWORD error = 0;
  if (!tarn_MapPath(kDriverDir, dir, &error)) {
    *failure = "the driver folder has no place in the platform's data folder";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *failure = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  for (const Source& f : kFiles) {
    std::filesystem::copy_file(std::string(f.dir) + "/" + f.name, dir + "/" + f.name,
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      *failure = std::string("cannot copy ") + f.dir + "/" + f.name + ": " + ec.message();
      return false;
    }
  }
  HANDLE printer = nullptr;
  if (OpenPrinterW(const_cast<LPWSTR>(kPrinterName), &printer, nullptr)) {
    ClosePrinter(printer);
    return true;
  }
  if (!tarn_InstallPrinterDriver(kDriverName, kDriverDir, u"tarndraw.dll", u"VTQ820D.DDD", u"tarnui.dll", nullptr) ||
      !tarn_AddPrinter(kPrinterName, kDriverName, kPort, PRINTER_ATTRIBUTE_LOCAL, FALSE)) {
    *failure = "cannot install the driver and the printer (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

// The device context's DEVMODE: the model's defaults with the changes, built
// by this process's own driver core reading the model from the driver folder.
std::vector<std::uint8_t> BuildDevmode(const Options& o) {
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(kPrinterName), &printer, nullptr)) return {};
  tarndevmode::DcDevmodeRequest request;
  request.overrides = o.overrides;
  std::vector<std::uint8_t> devmode = tarndevmode::dm_BuildDcDevmode(printer, request);
  ClosePrinter(printer);
  return devmode;
}

int Print(const Options& o, const std::vector<std::uint8_t>& devmode) {
  HDC dc = CreateDCW(nullptr, kPrinterName, nullptr, reinterpret_cast<const DEVMODEW*>(devmode.data()));
  if (dc == nullptr) return Failed("CreateDC");
  std::error_code ec;
  const std::u16string output = tarn_UnmapPath(std::filesystem::absolute(o.output, ec).string());
  DOCINFOW doc{sizeof(DOCINFOW), o.document.c_str(), output.c_str(), nullptr, 0};
  const int job = StartDocW(dc, &doc);
  if (job <= 0) {
    const DWORD error = GetLastError();
    DeleteDC(dc);
    return Failed("StartDoc", error);
  }
  for (int page = 1; page <= o.pages; ++page) {
    if (StartPage(dc) <= 0 || EndPage(dc) <= 0) {
      const DWORD error = GetLastError();
      AbortDoc(dc);
      DeleteDC(dc);
      std::fprintf(stderr, "tarn-print: page %d failed: error %u\n", page, static_cast<unsigned>(error));
      return 1;
    }
  }
  if (EndDoc(dc) <= 0) {
    const DWORD error = GetLastError();
    DeleteDC(dc);
    return Failed("EndDoc", error);
  }
  if (!DeleteDC(dc)) return Failed("DeleteDC");
  std::printf("printed %d page(s) as job %d to %s\n", o.pages, job, o.output.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseArguments(argc, argv, &options)) return Usage();
  std::string failure;
  if (!Install(&failure)) {
    std::fprintf(stderr, "tarn-print: %s\n", failure.c_str());
    return 1;
  }
  // This process's own core reads the model as the plug-in does: its module
  // folder is the driver folder, its strings name the resource file.
  utl_SetModuleHandle(GetModuleHandleW(nullptr));
  const std::u16string moduleDir = std::u16string(kDriverDir) + u"\\";
  tarncore::testing::SetModuleDirectory(moduleDir.c_str());
  ctx_InstallCoreServices();
  utl_AcquireResourceFile();
  const std::vector<std::uint8_t> devmode = BuildDevmode(options);
  int rc = 0;
  if (devmode.empty()) {
    std::fprintf(stderr, "tarn-print: cannot build the device context's DEVMODE (a setting refused?)\n");
    rc = 1;
  } else {
    rc = Print(options, devmode);
  }
  utl_ReleaseResourceFile();
  ctx_RemoveCoreServices();
  return rc;
}
