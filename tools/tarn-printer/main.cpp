// tarn-printer: installs drivers and printers in the platform's spooler
// stand-in, for the demo and for trying the driver by hand.
//
//   tarn-printer install-driver NAME DIR DRIVER DATAFILE CONFIG [HELP]
//                                           (the files must be in DIR already)
//   tarn-printer monitor DRIVER MONITOR FILE   (names the driver's language monitor,
//                                            whose module must be in the driver's folder,
//                                            load, and have InitializePrintMonitor2)
//   tarn-printer print NAME FILE            (prints FILE's bytes as one raw job; exit 0
//                                            only when the printer's port took it whole;
//                                            otherwise 1, saying why: the port failed it,
//                                            the printer stopped taking data, the job was
//                                            deleted, or the port is none the spooler sends
//                                            to; a printer that takes nothing is waited for,
//                                            and an interrupt deletes the job)
//   tarn-printer query NAME VALUE [TEXT]    (GetPrinterDataW of VALUE; TEXT goes right
//                                            behind the name as 8-bit characters, as
//                                            "GetPJL:" takes its PJL; prints the answer,
//                                            a 2- or 4-byte one as "number: N" too; a
//                                            PJL text, service tag or display language
//                                            the printer did not answer exits 1, saying
//                                            whether the printer is out of reach or the
//                                            text was refused)
//   tarn-printer install-snmp FILE          (copies the SNMP library, libtarnsnmp.so, into
//                                            the spooler's x64 driver folder, where the
//                                            language monitor loads it for network ports,
//                                            with the Winsock and IP Helper stand-ins it
//                                            loads, libws2_32.so and libiphlpapi.so, from
//                                            FILE's folder)
//   tarn-printer monitor-setting [SETTING [VALUE]]
//                                           (shows the language monitor's machine settings,
//                                            or one; with VALUE sets it: milliseconds,
//                                            decimal, 0 or "off" for its default.
//                                            StalledJobLimitMs: a job whose printer takes
//                                            nothing fails once that long passed (at least
//                                            1000; default off: it waits); TcpIpStatusWaitMs: how long a
//                                            network job waits for its printer's SNMP agent
//                                            before it goes out without the monitor's header)
//   tarn-printer add NAME DRIVER PORT [--attributes N] [--admin-only] [PORT-KIND]
//   tarn-printer port NAME PORT-KIND        (adds or replaces a port)
//   tarn-printer knob PORT KNOB VALUE       (WriteLimit, ZeroWrites, StartDocError,
//                                            ReadError, DropAfter; VALUE decimal or 0x
//                                            hex, 0 turns it off; DropAfter is refused
//                                            on a file port, which has no connection)
//   tarn-printer delete-port NAME           (refused while a printer uses the port)
//   tarn-printer devmode NAME FILE       (stores FILE's bytes as the printer's DEVMODE: the
//                                         file is one DEVMODE, dmSize + dmDriverExtra bytes)
//   tarn-printer show NAME
//   tarn-printer default NAME
//   tarn-printer delete NAME
//   tarn-printer delete-driver NAME
//
// PORT-KIND gives the port to the spooler's port monitor, which sends the
// printer's jobs there: --file PATH (each job replaces the file's bytes),
// --tcp HOST:PORT (a standard TCP/IP port), --local PORT[:DEVICE-ID-PORT] (a
// USB-like port whose printer, tarn-printer-sim for one, listens on
// 127.0.0.1:PORT and answers its device ID on 127.0.0.1:DEVICE-ID-PORT, by
// default the same port).
//
// A printer that cannot be added takes the port made for it away again.
// Failures name the error and what it means.
//
// DIR and FILE may be Windows-style (C:\..., Z:\...) or Linux paths. The
// data directory is the platform's ($TARN_ROOT, ...). Before it exits the
// tool closes the printer ports its jobs and queries opened, which stops
// their language monitors' threads.
#include <dlfcn.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lm_commands.h"
#include "lm_snmp.h"
#include "lm_types.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winreg.h"
#include "tarntool/cli.h"
#include "tarntool/devmode_file.h"
#include "tarntool/error_text.h"
#include "tarntool/job_interrupt.h"
#include "tarntool/numbers.h"
#include "tarntool/paths.h"
#include "tarntool/served_port.h"
#include "tarntool/used_files.h"
#include "tarntool/whole_file.h"
#include "tarnplat/windows.h"
#include "tarnplat/winsock2.h"
#include "tarnplat/winreg.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winsplp.h"

namespace {

constexpr char kUsage[] =
      "usage: tarn-printer install-driver NAME DIR DRIVER DATAFILE CONFIG [HELP]\n"
      "       tarn-printer monitor DRIVER MONITOR FILE\n"
      "       tarn-printer install-snmp FILE\n"
      "       tarn-printer print NAME FILE\n"
      "       tarn-printer query NAME VALUE [TEXT]\n"
      "       tarn-printer monitor-setting [SETTING [VALUE]]\n"
      "       tarn-printer add NAME DRIVER PORT [--attributes N] [--admin-only] [PORT-KIND]\n"
      "       tarn-printer port NAME PORT-KIND\n"
      "       tarn-printer knob PORT KNOB VALUE\n"
      "       tarn-printer delete-port NAME\n"
      "       tarn-printer devmode NAME FILE\n"
      "       tarn-printer show NAME\n"
      "       tarn-printer default NAME\n"
      "       tarn-printer delete NAME\n"
      "       tarn-printer delete-driver NAME\n"
      "  add: --attributes N sets the printer's PRINTER_ATTRIBUTE_* bits (decimal or 0x hex); --admin-only lets\n"
      "             only administrators change the printer and its settings (every user may still print)\n"
      "  PORT-KIND: --file PATH | --tcp HOST:PORT | --local PORT[:DEVICE-ID-PORT]\n"
      "  query VALUE: a value the printer's language monitor answers: LM_ServiceTag, LM_DisplayLang,\n"
      "             their LM_ServiceTagStatus and LM_DisplayLangStatus, IsWakeup, or GetPJL: with TEXT,\n"
      "             the PJL it sends the printer (its reply is printed)\n"
      "  monitor-setting: StalledJobLimitMs (a job whose printer takes nothing fails after that many\n"
      "             milliseconds, at least 1000; default off) or TcpIpStatusWaitMs (how long a network job\n"
      "             waits for its printer's SNMP agent, milliseconds); VALUE decimal, or off (0) for the default\n"
      "  knob: makes a port misbehave, for tests; VALUE decimal or 0x hex, 0 turns it off:\n"
      "             WriteLimit     each write takes at most VALUE bytes\n"
      "             ZeroWrites     the first VALUE writes of a job take nothing\n"
      "             StartDocError  a job's start fails with error VALUE\n"
      "             ReadError      a read that finds nothing fails with error VALUE\n"
      "             DropAfter      the connection drops after VALUE bytes of a job (TCP/IP and local\n"
      "                            ports; a file port has no connection, and refuses it)\n"
      "exit status: 0 done, 1 a step failed (named on stderr), 2 a wrong command line\n";

// What is wrong with the command line, and where the usage is (it is long:
// the line that matters would scroll away above it); exits 2.
int Usage(const std::string& what) { return tarntool::UsageErrorPointingToHelp("tarn-printer", what); }

std::u16string W(const char* s) { return tarn_FromUtf8(s); }
std::string U(const WCHAR* s) { return s ? tarn_ToUtf8(s) : std::string(); }

std::u16string WindowsPath(const char* arg) { return tarntool::WindowsPathOfArgument(arg); }

// Whether a driver file named as the driver record names it is in the
// Windows folder `dir`, found as the loader finds modules (a code module as
// its shared library, names without regard to case).
bool DriverFileThere(std::u16string dir, const std::u16string& file) {
  if (!dir.empty() && dir.back() != u'\\') dir.push_back(u'\\');
  const std::u16string path = file.size() >= 2 && file[1] == u':' ? file : dir + file;
  HMODULE found = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (found == nullptr) return false;
  FreeLibrary(found);
  return true;
}


int Failed(const char* what) {
  std::fprintf(stderr, "tarn-printer: %s failed: %s\n", what, tarntool::ErrorWords(GetLastError()).c_str());
  return 1;
}

// A decimal TCP port number (1-65535); 0 when the text is none.
DWORD PortNumber(const std::string& text) {
  DWORD n = 0;
  return tarntool::ParseNumber(text, 1, 65535, &n) ? n : 0;
}

// A DWORD in decimal, or hexadecimal after 0x (a knob's value, attribute
// bits); false for anything else.
bool Number(const char* text, DWORD* value) {
  return tarntool::ParseNumber(text ? text : "", 0, 0xFFFFFFFFLL, value, tarntool::NumberForm::kDecimalOrHex);
}

// Adds the port a PORT-KIND option (argv[i], its value argv[i + 1]) names;
// 2 for a malformed option, 1 when the spooler refused the port.
int AddPort(const std::u16string& port, const char* kind, const char* value) {
  std::string v = value;
  BOOL ok = FALSE;
  if (!std::strcmp(kind, "--file")) {
    // Each job is written there: a file in a folder that is not there would
    // fail every job.
    std::string path;
    std::error_code ec;
    // Nor may the jobs take the place of what every run keeps: the
    // settings store, the spool and driver folders, this program.
    std::vector<tarntool::UsedFile> used = tarntool::PlatformFiles();
    used.push_back(tarntool::ThisProgram());
    if (tarn_MapPath(WindowsPath(value), path))
      if (const std::string clash = tarntool::OutputClash({{path, "the port's file"}}, used); !clash.empty())
        return Usage(clash);
    if (!tarn_MapPath(WindowsPath(value), path) ||
        !std::filesystem::is_directory(std::filesystem::path(path).parent_path(), ec)) {
      std::fprintf(stderr, "tarn-printer: port failed: the folder of %s does not exist\n", value);
      return 1;
    }
    ok = tarn_AddFilePort(port.c_str(), WindowsPath(value).c_str());
  } else if (!std::strcmp(kind, "--tcp")) {
    size_t colon = v.rfind(':');
    DWORD number = colon == std::string::npos ? 0 : PortNumber(v.substr(colon + 1));
    if (!number || colon == 0) return Usage("--tcp takes HOST:PORT (PORT 1-65535), not " + tarntool::Quoted(v));
    ok = tarn_AddTcpPort(port.c_str(), W(v.substr(0, colon).c_str()).c_str(), number);
  } else if (!std::strcmp(kind, "--local")) {
    size_t colon = v.find(':');
    DWORD number = PortNumber(v.substr(0, colon));
    DWORD deviceId = colon == std::string::npos ? 0 : PortNumber(v.substr(colon + 1));
    if (!number || (colon != std::string::npos && !deviceId))
      return Usage("--local takes PORT[:DEVICE-ID-PORT] (1-65535), not " + tarntool::Quoted(v));
    ok = tarn_AddLocalPort(port.c_str(), number, deviceId);
  } else {
    return Usage("not a port kind: " + tarntool::Quoted(kind));
  }
  return ok ? 0 : Failed("port");
}

bool IsPortKind(const char* arg) {
  return !std::strcmp(arg, "--file") || !std::strcmp(arg, "--tcp") || !std::strcmp(arg, "--local");
}

int Show(const std::u16string& name) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr)) return Failed("open");
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> pbuf(needed ? needed : 1);
  if (!GetPrinterW(h, 2, pbuf.data(), needed, &needed)) {
    ClosePrinter(h);
    return Failed("printer information");
  }
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(pbuf.data());
  BOOL adminOnly = FALSE;
  if (!tarn_IsPrinterAdminOnly(name.c_str(), &adminOnly)) {
    ClosePrinter(h);
    return Failed("printer information");
  }
  std::printf("printer: %s\nport: %s\ndriver: %s\nattributes: 0x%08x\nadministered by: %s\ndevmode: %s\n",
              U(p->pPrinterName).c_str(), U(p->pPortName).c_str(), U(p->pDriverName).c_str(),
              static_cast<unsigned>(p->Attributes), adminOnly ? "administrators only (--admin-only)" : "every user",
              p->pDevMode ? "yes" : "no");
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> dbuf(needed ? needed : 1);
  if (!GetPrinterDriverW(h, nullptr, 3, dbuf.data(), needed, &needed)) {
    ClosePrinter(h);
    return Failed("driver information");
  }
  auto* d = reinterpret_cast<DRIVER_INFO_3W*>(dbuf.data());
  std::printf("driver path: %s\ndata file: %s\nconfig file: %s\nhelp file: %s\nmonitor: %s\n",
              U(d->pDriverPath).c_str(), U(d->pDataFile).c_str(), U(d->pConfigFile).c_str(),
              U(d->pHelpFile).c_str(), U(d->pMonitorName).c_str());
  for (const WCHAR* f = d->pDependentFiles; f && *f; f += std::u16string(f).size() + 1)
    std::printf("dependent file: %s\n", U(f).c_str());
  ClosePrinter(h);
  return 0;
}

// The SNMP library beside the drivers of version 3, under the file name the
// module loader gives "tarnsnmp.dll", and the platform modules it loads by
// name ("ws2_32.dll", "iphlpapi.dll"): the loader looks for those in the
// loading module's folder, so they go beside it, taken from the library's
// own folder.
constexpr const char* kSnmpLibraryFile = "libtarnsnmp.so";
constexpr const char* kSnmpStandInFiles[] = {"libws2_32.so", "libiphlpapi.so"};

// Why FILE is not the SNMP library: no program module, or one without the
// library's factories; empty when it is.
std::string WhyNoSnmpLibrary(const std::filesystem::path& file) {
  void* module = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!module) return "is no program module";
  std::string missing;
  for (const char* factory : {tarnlm::kGetDataFactoryName, tarnlm::kPduListFactoryName})
    if (!dlsym(module, factory)) missing += (missing.empty() ? "" : " and ") + std::string(factory);
  dlclose(module);
  return missing.empty() ? std::string() : "is a module without the SNMP library's " + missing;
}

int InstallSnmpLibrary(const char* file) {
  DWORD needed = 0;
  GetPrinterDriverDirectoryW(nullptr, nullptr, 1, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 2);
  if (!GetPrinterDriverDirectoryW(nullptr, nullptr, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed))
    return Failed("driver folder");
  const std::u16string folder = std::u16string(reinterpret_cast<const WCHAR*>(buffer.data())) + u"\\3";
  std::string dir;
  if (!tarn_MapPath(folder, dir)) return Failed("driver folder");
  const std::filesystem::path source(file);
  std::vector<std::pair<std::filesystem::path, std::string>> copies = {{source, kSnmpLibraryFile}};
  for (const char* standIn : kSnmpStandInFiles) copies.emplace_back(source.parent_path() / standIn, standIn);
  std::error_code ec;
  for (const auto& [from, name] : copies) {
    const bool library = name == kSnmpLibraryFile;
    if (std::filesystem::is_regular_file(from, ec)) {
      // Only the SNMP library is taken: a module without its two factories
      // (another of the package's modules, say) would leave every network
      // printer without SNMP, found out only at its first job. Said before
      // what is beside it: a file that is no module needs nothing there.
      if (const std::string why = library ? WhyNoSnmpLibrary(source) : std::string(); !why.empty()) {
        std::fprintf(stderr, "tarn-printer: install-snmp failed: %s %s (give the SNMP library, %s)\n",
                     source.c_str(), why.c_str(), kSnmpLibraryFile);
        return 1;
      }
      continue;
    }
    const std::string what = std::filesystem::is_directory(from, ec) ? "is a folder, not a file"
                             : std::filesystem::exists(from, ec)    ? "is no regular file"
                                                                    : "is missing";
    if (library)
      std::fprintf(stderr, "tarn-printer: install-snmp failed: %s %s (give the SNMP library, %s)\n", from.c_str(),
                   what.c_str(), kSnmpLibraryFile);
    else
      std::fprintf(stderr, "tarn-printer: install-snmp failed: %s %s (the SNMP library loads %s)\n", from.c_str(),
                   what.c_str(), name.c_str());
    return 1;
  }
  std::filesystem::create_directories(dir, ec);
  for (const auto& [from, name] : copies) {
    std::filesystem::copy_file(from, dir + "/" + name, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "tarn-printer: install-snmp failed: %s: %s\n", from.c_str(), ec.message().c_str());
      return 1;
    }
  }
  return 0;
}

using tarntool::PortOfPrinter;

// Whether the job went to the printer: complete, not cancelled, and taken
// whole by its port (or kept in its spool file where the port has no port
// monitor here). Empty when printed, else how it went.
std::string JobOutcome(DWORD id, const std::u16string& printer) {
  const std::string name = "job " + std::to_string(id);
  tarnplat::SpoolJob job;
  if (!tarnplat::ReadSpoolJob(id, &job)) return "the spooler has no record of " + name;
  // A port failure says why the job stopped; a monitor that gave up on it
  // deletes it too, and nobody cancelled it then.
  if (job.port == tarnplat::PortOutcome::kFailed && job.portError == ERROR_PRINT_CANCELLED)
    return name + " was deleted";
  if (job.port == tarnplat::PortOutcome::kFailed)
    return "the printer did not take all of " + name + ": " + tarntool::ErrorWords(job.portError);
  for (DWORD c : job.controls)
    if (c == JOB_CONTROL_DELETE) return name + " was deleted";
    else if (c == JOB_CONTROL_CANCEL) return name + " was cancelled";
  if (job.state != tarnplat::SpoolJob::State::kComplete) return name + " did not complete";
  switch (job.port) {
    case tarnplat::PortOutcome::kSending:
      return name + " is still being sent";
    case tarnplat::PortOutcome::kNone:
      return name + " was not sent: " + tarntool::UnservedPort(PortOfPrinter(printer)) + " (add it with 'port')";
    default:
      return {};
  }
}

// Watches a job while it is printed. Why it waits (its status text: the
// printer stopped taking data, and what the printer reports) is told on
// standard error as it changes. An interrupt (SIGINT, SIGTERM, SIGHUP)
// deletes the job: the spooler stops sending it and its port lets go of what
// it still held, so the printer prints nothing of it later; the tool then
// ends, saying the job was deleted. A second interrupt ends the tool at once.
class JobWatch {
 public:
  explicit JobWatch(const std::u16string& printer)
      : interrupt_("tarn-printer", printer, [this] { TellWhyItWaits(&told_); }) {
    interrupt_.JobStarting();
  }
  JobWatch(const JobWatch&) = delete;
  JobWatch& operator=(const JobWatch&) = delete;

  // Ends the watch: nothing more is told of the job (its outcome follows).
  void Finish() {
    if (finished_) return;
    finished_ = true;
    interrupt_.Finish();
    // A change since the watcher last looked is told now, before the
    // outcome.
    TellWhyItWaits(&told_);
  }

  // The job being printed; deleted at once when an interrupt came first.
  void SetJob(DWORD id) { interrupt_.SetJob(id); }

 private:
  void TellWhyItWaits(std::string* told) {
    tarnplat::SpoolJob job;
    const DWORD id = interrupt_.Job();
    if (!id || !tarnplat::ReadSpoolJob(id, &job)) return;
    const std::string status = U(job.statusText.c_str());
    if (status == *told) return;
    // The bytes the port took: a write that took nothing is no sign of a
    // printer that goes on.
    std::uint64_t taken = 0;
    for (const tarnplat::SpoolWriteCall& w : job.portWrites) taken += w.written;
    const bool deleted = std::count(job.controls.begin(), job.controls.end(), DWORD{JOB_CONTROL_DELETE}) != 0;
    if (!status.empty()) {
      // Once interrupted or deleted (by this program or another), the job
      // waits for nothing: a status still left from its wait is not told.
      if (!interrupt_.Interrupted() && !deleted)
        std::fprintf(stderr, "tarn-printer: job %u waits: %s\n", static_cast<unsigned>(id), status.c_str());
      takenAtWait_ = taken;
    } else if (!told->empty()) {
      // The wait's status is cleared when the job goes on and when it ends
      // failed: only a job whose port took data since (or took it all) goes
      // on. A deleted or failed one says nothing here (its outcome follows);
      // one that shows neither yet is looked at again.
      const bool failed = job.port == tarnplat::PortOutcome::kFailed || job.state == tarnplat::SpoolJob::State::kAborted;
      const bool wentOn = job.port == tarnplat::PortOutcome::kSent || taken > takenAtWait_;
      if (!deleted && !failed && !wentOn) return;
      if (!deleted && !failed) std::fprintf(stderr, "tarn-printer: job %u goes on\n", static_cast<unsigned>(id));
    }
    *told = status;
  }

  std::string told_;  // the status last told; the watcher's until it is joined
  std::uint64_t takenAtWait_ = 0;  // the bytes the port took, when the wait was told
  bool finished_ = false;
  // Last: its watcher runs TellWhyItWaits, which uses the members above.
  tarntool::JobInterrupt interrupt_;
};

int Print(const std::u16string& name, const char* file) {
  std::vector<std::uint8_t> bytes;
  if (const std::string failure = tarntool::ReadWholeFile(file, &bytes); !failure.empty()) {
    std::fprintf(stderr, "tarn-printer: %s\n", failure.c_str());
    return 1;
  }
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr)) return Failed("open");
  // A queue whose port no port monitor here serves cannot print: that is
  // said before anything is spooled, so no job of it is left behind.
  if (const std::string unserved = tarntool::UnservedPort(PortOfPrinter(name)); !unserved.empty()) {
    ClosePrinter(h);
    std::fprintf(stderr, "tarn-printer: print failed: %s (add it with 'port')\n", unserved.c_str());
    return 1;
  }
  std::u16string doc = W(file);
  DOC_INFO_1W info{doc.data(), nullptr, nullptr};
  DWORD written = 0;
  JobWatch watch(name);
  const DWORD job = StartDocPrinterW(h, 1, reinterpret_cast<LPBYTE>(&info));
  watch.SetJob(job);
  const bool ok = job != 0 && WritePrinter(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written) &&
                  written == bytes.size() && EndDocPrinter(h);
  // What the watch tells comes before the outcome, never after it.
  watch.Finish();
  int rc = ok ? 0 : Failed("print");
  ClosePrinter(h);
  if (rc == 0)
    if (const std::string failure = JobOutcome(job, name); !failure.empty()) {
      std::fprintf(stderr, "tarn-printer: print failed: %s\n", failure.c_str());
      rc = 1;
    }
  return rc;
}

// The printer data VALUE (TEXT right behind its name as 8-bit characters)
// into *out; the spooler's answer.
DWORD AskPrinterData(const std::u16string& name, const char* value, const char* text, std::vector<BYTE>* out,
                     DWORD* needed) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name.c_str()), &h, nullptr)) return GetLastError();
  std::u16string valueName = W(value);
  std::vector<char16_t> buffer(valueName.begin(), valueName.end());
  const std::string extra = text ? text : "";
  buffer.resize(buffer.size() + extra.size() / 2 + 2, 0);
  std::memcpy(buffer.data() + valueName.size(), extra.data(), extra.size());
  out->assign(4096, 0);
  DWORD type = 0;
  const DWORD rc = GetPrinterDataW(h, buffer.data(), &type, out->data(), static_cast<DWORD>(out->size()), needed);
  ClosePrinter(h);
  return rc;
}

// The language monitor's query statuses ("LM_...Status"): why a query of the
// printer brought no answer; empty for a query that was answered.
std::string QueryStatusMeaning(DWORD status) {
  switch (status) {
    case 0: return {};
    case 1: return "the port has no back channel to the printer (not a USB or standard TCP/IP port of a monitored "
                   "printer), its connection to the printer could not be opened, or it is held by a job";
    case 1167: return "the printer is not reachable (no communication)";
    case 5: return "the printer's SNMP agent refused the language monitor's SNMPv3 user or pass phrases (an unknown "
                   "user or a wrong pass phrase: see the monitor's SNMPv3 settings); the printer itself is there";
    case 1906: return "the printer did not answer, or a job is being printed";
    case 13: return "the printer's SNMP agent answered, but its reply named another object or request than the one "
                    "asked (not taken)";
    default: return "status " + std::to_string(status);
  }
}

// Whether the printer's port is a standard TCP/IP port: one without a back
// channel through its port monitor.
bool OnStandardTcpIpPort(const std::u16string& printer) {
  const std::u16string port = W(PortOfPrinter(printer).c_str());
  DWORD needed = 0, count = 0;
  EnumPortsW(nullptr, 2, nullptr, 0, &needed, &count);
  std::vector<BYTE> buffer(needed ? needed : 1);
  if (port.empty() || !EnumPortsW(nullptr, 2, buffer.data(), needed, &needed, &count)) return false;
  const auto* ports = reinterpret_cast<const PORT_INFO_2W*>(buffer.data());
  for (DWORD i = 0; i < count; ++i)
    if (ports[i].pPortName && ports[i].pMonitorName && port == ports[i].pPortName)
      return std::u16string(ports[i].pMonitorName) == TARN_TCP_PORT_MONITOR;
  return false;
}

// The queries whose outcome the monitor keeps under a name of its own.
struct StatusQuery {
  const char* query;
  const char* status;
};
constexpr StatusQuery kStatusQueries[] = {{"LM_ServiceTag", "LM_ServiceTagStatus"},
                                          {"LM_DisplayLang", "LM_DisplayLangStatus"}};
// The monitor's name for the PJL pass-through; the text follows the name.
constexpr const char* kGetPjl = "GetPJL:";

// The commands the language monitor passes on in a "GetPJL:" text, and the
// longest text it passes on.
constexpr const auto& kPjlQueries = tarnlm::kPassThroughCommands;
constexpr std::string_view kPjlUel = "\x1B%-12345X";
constexpr std::string_view kPjlPrefix = "@PJL";

// The command word of each non-empty line of a PJL text ("" for a line that
// is no PJL command).
std::vector<std::string> PjlCommands(std::string_view text) {
  std::vector<std::string> commands;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    while (line.substr(0, kPjlUel.size()) == kPjlUel) line.remove_prefix(kPjlUel.size());
    if (line.empty()) continue;
    std::string word;
    if (line.substr(0, 5) == "@PJL " || line.substr(0, 5) == "@PJL\t") {
      line.remove_prefix(5);
      while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.remove_prefix(1);
      word = std::string(line.substr(0, line.find_first_of(" \t")));
    }
    commands.push_back(word);
  }
  return commands;
}

// Whether a PJL text asks for nothing but USTATUS settings, which the
// printer answers later by status messages, never at once.
bool OnlyStatusSettings(const char* text) {
  const std::vector<std::string> commands = PjlCommands(text ? text : "");
  return !commands.empty() && std::all_of(commands.begin(), commands.end(),
                                          [](const std::string& c) { return c == kPjlQueries[3]; });
}

// Why the language monitor refuses a PJL text, by the rules it keeps before
// anything reaches the printer: at most kPassThroughMax bytes; each line
// (UELs may lead it) empty or one "@PJL" command of those it passes on, no
// control character in it but a tab and the UEL's escape. Empty when it
// passes the text on.
std::string MonitorRefusal(std::string_view text) {
  const std::string rule = " (the monitor passes on only INFO, INQUIRE, DINQUIRE, USTATUS and ECHO commands, one a "
                           "line, at most " + std::to_string(tarnlm::kPassThroughMax) + " bytes)";
  if (text.empty()) return "the text is empty" + rule;
  if (text.size() > tarnlm::kPassThroughMax)
    return "the text is " + std::to_string(text.size()) + " bytes long" + rule;
  for (int number = 1; !text.empty(); ++number) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string where = "line " + std::to_string(number);
    for (size_t i = 0; i < line.size(); ++i) {
      const auto c = static_cast<unsigned char>(line[i]);
      if (((c < 0x20 && c != '\t' && c != 0x1B) || c == 0x7F) ||
          (c == 0x1B && line.substr(i, kPjlUel.size()) != kPjlUel))
        return where + " holds a control character" + rule;
    }
    while (line.substr(0, kPjlUel.size()) == kPjlUel) line.remove_prefix(kPjlUel.size());
    if (line.empty()) continue;
    if (line.substr(0, kPjlPrefix.size()) != kPjlPrefix) return where + " is no PJL command" + rule;
    std::string_view rest = line.substr(kPjlPrefix.size());
    if (rest.find(kPjlPrefix) != std::string_view::npos) return where + " holds more than one PJL command" + rule;
    if (rest.empty() || (rest[0] != ' ' && rest[0] != '\t')) return where + " is no PJL command" + rule;
    while (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.remove_prefix(1);
    const std::string_view command = rest.substr(0, rest.find_first_of(" \t"));
    if (std::none_of(std::begin(kPjlQueries), std::end(kPjlQueries), [&](const char* q) { return command == q; }))
      return where + " asks " + std::string(command) + ", which is no query" + rule;
  }
  return {};
}

// Why the printer, which can be reached, gave no reply to a PJL text; `tcp`
// when it went over a raw connection of its own, which may have been refused.
std::string WhyNoPjlReply(const char* text, bool tcp) {
  const std::string t = text ? text : "";
  if (!t.empty() && t.back() != '\n')
    return "no reply to the PJL text: its last line has no line end (\\r\\n), so the printer waits for the rest "
           "of it";
  if (tcp)
    return "no reply to the PJL text: the printer answers SNMP, but its raw TCP port took no connection, or the "
           "printer sent no reply to the text";
  return "no reply to the PJL text: the printer answered none of it";
}

// Why the query of VALUE found no answer at the printer; empty when it did.
std::string WhyNoAnswer(const std::u16string& name, const char* value, const char* text,
                        const std::vector<BYTE>& out) {
  std::vector<BYTE> status;
  DWORD needed = 0;
  for (const StatusQuery& q : kStatusQueries) {
    if (std::strcmp(value, q.query) != 0) continue;
    if (AskPrinterData(name, q.status, nullptr, &status, &needed) != ERROR_SUCCESS || needed != sizeof(DWORD))
      return {};
    DWORD code = 0;
    std::memcpy(&code, status.data(), sizeof code);
    return QueryStatusMeaning(code);
  }
  if (std::strncmp(value, kGetPjl, std::strlen(kGetPjl)) != 0 || out[0] != 0) return {};
  // A text the monitor refuses never reached the printer, whatever state
  // the printer is in.
  if (const std::string refusal = MonitorRefusal(text ? text : ""); !refusal.empty())
    return "the language monitor refused the PJL text, and nothing of it reached the printer: " + refusal;
  // The pass-through answers nothing when it refuses the text and when the
  // printer gives no reply; a query of the printer tells the two apart. A
  // standard TCP/IP port has no back channel for the service tag: the text
  // goes over a raw connection of its own, and the display language, asked
  // by SNMP, tells whether the printer can be reached.
  const bool tcp = OnStandardTcpIpPort(name);
  const char* probe = tcp ? kStatusQueries[1].query : kStatusQueries[0].query;
  if (AskPrinterData(name, probe, nullptr, &status, &needed) != ERROR_SUCCESS) return {};
  const std::string why = WhyNoAnswer(name, probe, nullptr, status);
  if (!why.empty()) return "no reply to the PJL text: " + why;
  // The printer can be reached: USTATUS settings get no reply of their own.
  if (OnlyStatusSettings(text)) return {};
  return WhyNoPjlReply(text, tcp);
}

// The language monitor the printer's driver names; empty when none.
std::u16string DriverMonitorOf(const std::u16string& printer) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr)) return {};
  DWORD needed = 0;
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  std::u16string monitor;
  if (needed >= sizeof(DRIVER_INFO_3W) && GetPrinterDriverW(h, nullptr, 3, buffer.data(), needed, &needed)) {
    const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
    if (info->pMonitorName) monitor = info->pMonitorName;
  }
  ClosePrinter(h);
  return monitor;
}

// Why the language monitor of the printer's driver cannot answer: its module
// does not load (the loader's error, explained); empty when it loads, or the
// driver names no monitor.
std::string MonitorLoadFailure(const std::u16string& printer) {
  const std::u16string monitor = DriverMonitorOf(printer);
  if (monitor.empty()) return {};
  const std::u16string key = std::u16string(TARN_MONITORS_KEY) + u"\\" + monitor;
  WCHAR module[MAX_PATH] = {};
  DWORD size = sizeof module - sizeof(WCHAR);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), TARN_MONITOR_MODULE_VALUE, RRF_RT_REG_SZ, nullptr, module,
                   &size) != ERROR_SUCCESS)
    return {};
  SetLastError(0);
  HMODULE loaded = LoadLibraryExW(module, nullptr, 0);
  if (loaded != nullptr) {
    FreeLibrary(loaded);
    return {};
  }
  return "the driver's language monitor (" + U(monitor.c_str()) + ") cannot be loaded from " + U(module) + ": " +
         tarntool::ErrorWords(GetLastError());
}

// Why the spooler found no value VALUE of the printer to answer (its "not
// found"): the driver names no language monitor, which alone answers such
// names, the monitor knows no such name, or it left the answer empty.
std::string WhyNotFound(const std::u16string& printer, const char* value) {
  if (DriverMonitorOf(printer).empty())
    return "the printer's driver names no language monitor, and only a language monitor answers queries "
           "(set one with 'monitor')";
  const std::u16string name = W(value);
  auto is = [&](const char16_t* command) { return name == command; };
  auto startsWith = [&](const char16_t* command) { return name.rfind(command, 0) == 0; };
  const bool known =
      std::any_of(std::begin(tarnlm::kCmdDeviceConfigNames), std::end(tarnlm::kCmdDeviceConfigNames), is) ||
      is(tarnlm::kCmdIsWakeup) || is(tarnlm::kCmdWakeUp) || is(tarnlm::kCmdStopPolling) ||
      is(tarnlm::kCmdSuspend) || startsWith(tarnlm::kCmdServiceTag) || startsWith(tarnlm::kCmdDisplayLang) ||
      startsWith(tarnlm::kCmdGetPjl) || startsWith(tarnlm::kCmdRefresh) || startsWith(tarnlm::kCmdToolBox2) ||
      startsWith(tarnlm::kCmdToolBox) || startsWith(tarnlm::kCmdToolBoxSession);
  if (!known) {
    std::string names;
    for (const char16_t* n : tarnlm::kCmdDeviceConfigNames) names += U(n) + ", ";
    return "the language monitor answers no value named " + tarntool::Quoted(value) + " (it answers " + names +
           U(tarnlm::kCmdServiceTag) + ", " + U(tarnlm::kCmdDisplayLang) + ", " + U(tarnlm::kCmdGetPjl) +
           " TEXT and the status monitor's commands; the device ID is no value name: " + U(tarnlm::kCmdGetPjl) +
           " with \"@PJL INFO ID\" asks the printer for its model)";
  }
  return "the language monitor gave no answer to " + tarntool::Quoted(value) +
         " (the printer's port has no back channel, or the monitor keeps no such value for it)";
}

// The answer is printed as text up to its first NUL, and as a number when it
// is four or two bytes that are no text. A query the printer did not answer
// fails, saying why.
int Query(const std::u16string& name, const char* value, const char* text) {
  std::vector<BYTE> out;
  DWORD needed = 0;
  const DWORD rc = AskPrinterData(name, value, text, &out, &needed);
  if (rc != ERROR_SUCCESS) {
    // A monitor that does not load answers no query: that, not the
    // spooler's "not found", is the cause.
    std::string why = MonitorLoadFailure(name);
    if (why.empty()) why = rc == ERROR_FILE_NOT_FOUND ? WhyNotFound(name, value) : tarntool::ErrorWords(rc);
    std::fprintf(stderr, "tarn-printer: query failed: %s\n", why.c_str());
    return 1;
  }
  // The service tag is read over the port's back channel, which a standard
  // TCP/IP port does not have.
  if (out[0] == 0 && !std::strcmp(value, kStatusQueries[0].query) && OnStandardTcpIpPort(name)) {
    std::fprintf(stderr,
                 "tarn-printer: query failed: the service tag is read over the printer's back channel, which a "
                 "standard TCP/IP port does not have (GetPJL: with \"@PJL INFO SERVICETAG\" asks the printer "
                 "itself)\n");
    return 1;
  }
  if (const std::string why = WhyNoAnswer(name, value, text, out); !why.empty()) {
    std::fprintf(stderr, "tarn-printer: query failed: %s\n", why.c_str());
    return 1;
  }
  if (out[0] == 0 && OnlyStatusSettings(text)) {
    std::printf("(no reply: the printer answers USTATUS settings later, by status messages)\n");
    return 0;
  }
  // A number's bytes are no text: printed as the number alone.
  if ((needed == sizeof(DWORD) || needed == sizeof(WORD)) && (out[0] < 0x20 || out[0] > 0x7E)) {
    DWORD number = 0;
    std::memcpy(&number, out.data(), needed);
    std::printf("number: %u\n", static_cast<unsigned>(number));
    return 0;
  }
  std::printf("%s\n", reinterpret_cast<const char*>(out.data()));
  return 0;
}

std::string ArgumentsOf(const std::string& cmd);

// The language monitor's machine settings (REG_DWORD, milliseconds, under
// its key; absent or 0: the default), as `monitor-setting` shows and sets
// them. The monitor reads the stall limit at each job's start.
struct MonitorSettingRow {
  const char16_t* name;
  DWORD fallback;  // kStalledJobLimitOff for "off"
  DWORD least;     // the smallest value set
};
constexpr MonitorSettingRow kMonitorSettings[] = {
    // A stall limit below one pause between write attempts would fail a job
    // before the printer had a chance to take anything.
    {tarnlm::kStalledJobLimitValue, tarnlm::kStalledJobLimitOff, tarnlm::kWriteRetryMs},
    {tarnlm::kTcpIpStatusWaitValue, tarnlm::kTcpIpStatusWaitDefault, 1},
};

// The stored value, 0 when there is none (or it is not a REG_DWORD).
DWORD StoredMonitorSetting(const char16_t* name) {
  HKEY key = nullptr;
  DWORD value = 0, type = REG_NONE, size = sizeof value;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, tarnlm::kSettingsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    value = 0;
  RegCloseKey(key);
  return value;
}

void ShowMonitorSetting(const MonitorSettingRow& row) {
  const DWORD stored = StoredMonitorSetting(row.name);
  const DWORD value = stored ? stored : row.fallback;
  const std::string text = value == tarnlm::kStalledJobLimitOff ? "off" : std::to_string(value) + " ms";
  std::printf("%s: %s%s\n", U(row.name).c_str(), text.c_str(), stored ? "" : " (default)");
}

// `monitor-setting [SETTING [VALUE]]`: args are the words after the command.
int MonitorSetting(int argc, char** argv) {
  if (argc == 0) {
    for (const MonitorSettingRow& row : kMonitorSettings) ShowMonitorSetting(row);
    return 0;
  }
  if (argc > 2) return Usage(ArgumentsOf("monitor-setting"));
  const MonitorSettingRow* row = nullptr;
  for (const MonitorSettingRow& r : kMonitorSettings)
    if (CompareStringOrdinal(W(argv[0]).c_str(), -1, r.name, -1, TRUE) == CSTR_EQUAL) row = &r;
  if (!row) {
    std::string names;
    for (const MonitorSettingRow& r : kMonitorSettings) names += (names.empty() ? "" : ", ") + U(r.name);
    return Usage("no monitor setting " + tarntool::Quoted(argv[0]) + " (" + names + ")");
  }
  if (argc == 1) {
    ShowMonitorSetting(*row);
    return 0;
  }
  DWORD value = 0;
  if (std::strcmp(argv[1], "off") != 0 && !tarntool::ParseNumber(argv[1], 0, 0xFFFFFFFFLL, &value))
    return Usage(tarntool::Quoted(argv[1]) + " is not a number of milliseconds (decimal) or off");
  if (value != 0 && value < row->least)
    return Usage(U(row->name) + " takes at least " + std::to_string(row->least) + " ms (or off), not " +
                 tarntool::Quoted(argv[1]));
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, tarnlm::kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr);
  if (rc == ERROR_SUCCESS) {
    // 0 and "off" leave the default: the value goes.
    rc = value ? RegSetValueExW(key, row->name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value)
               : RegDeleteValueW(key, row->name);
    if (rc == ERROR_FILE_NOT_FOUND && !value) rc = ERROR_SUCCESS;
    RegCloseKey(key);
  }
  if (rc != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(rc));
    return Failed("monitor-setting");
  }
  ShowMonitorSetting(*row);
  return 0;
}

// What a command takes, for one given the wrong arguments; an unknown one
// is named so.
std::string ArgumentsOf(const std::string& cmd) {
  static constexpr struct {
    const char* name;
    const char* args;
  } kCommands[] = {
      {"install-driver", "NAME DIR DRIVER DATAFILE CONFIG [HELP]"},
      {"monitor", "DRIVER MONITOR FILE"},
      {"install-snmp", "FILE"},
      {"print", "NAME FILE"},
      {"query", "NAME VALUE [TEXT]"},
      {"monitor-setting", "[SETTING [VALUE]]"},
      {"add", "NAME DRIVER PORT [--attributes N] [--admin-only] [PORT-KIND]"},
      {"port", "NAME PORT-KIND"},
      {"knob", "PORT KNOB VALUE"},
      {"delete-port", "NAME"},
      {"devmode", "NAME FILE"},
      {"show", "NAME"},
      {"default", "NAME"},
      {"delete", "NAME"},
      {"delete-driver", "NAME"},
  };
  for (const auto& c : kCommands)
    if (cmd == c.name) return cmd + " takes " + c.args;
  return "unknown command " + tarntool::Quoted(cmd);
}

}  // namespace

int Run(int argc, char** argv) {
  if (argc >= 2 && tarntool::AsksForHelp(argv[1])) return tarntool::PrintHelp(kUsage);
  if (argc < 2) return Usage("no command given");
  std::string cmd = argv[1];
  if (cmd == "monitor-setting") return MonitorSetting(argc - 2, argv + 2);
  if (argc < 3) return Usage(ArgumentsOf(cmd));
  std::u16string name = W(argv[2]);
  if (cmd == "install-driver" && (argc == 7 || argc == 8)) {
    std::u16string dir = WindowsPath(argv[3]), drv = W(argv[4]), data = W(argv[5]), cfg = W(argv[6]);
    std::u16string help = argc == 8 ? W(argv[7]) : std::u16string();
    // A driver is installed with its files in place: one installed without
    // them fails only later, at every document.
    for (int i = 4; i < argc; ++i) {
      if (DriverFileThere(dir, W(argv[i]))) continue;
      std::fprintf(stderr, "tarn-printer: install-driver failed: %s is not in %s (copy the driver's files there first)\n",
                   argv[i], argv[3]);
      return 1;
    }
    if (!tarn_InstallPrinterDriver(name.c_str(), dir.c_str(), drv.c_str(), data.c_str(), cfg.c_str(),
                                   argc == 8 ? help.c_str() : nullptr))
      return Failed("install-driver");
    return 0;
  }
  if (cmd == "install-snmp" && argc == 3) return InstallSnmpLibrary(argv[2]);
  if (cmd == "print" && argc == 4) return Print(name, argv[3]);
  if (cmd == "query" && (argc == 4 || argc == 5)) return Query(name, argv[3], argc == 5 ? argv[4] : nullptr);
  if (cmd == "monitor" && argc == 5) {
    std::u16string monitor = W(argv[3]), file = W(argv[4]);
    if (!tarn_SetPrinterDriverMonitor(name.c_str(), monitor.c_str(), file.c_str())) {
      const DWORD error = GetLastError();
      // A drive's path or a Linux one names the file itself; a bare name is
      // looked for in the driver's folder.
      const bool fullPath = (file.size() >= 2 && file[1] == u':') || file[0] == u'/';
      std::string onDisk;
      std::error_code ec;
      if (fullPath && tarn_MapPath(file, onDisk) && std::filesystem::is_directory(onDisk, ec))
        std::fprintf(stderr, "tarn-printer: monitor failed: %s is a folder, not the monitor's module\n", argv[4]);
      else if (error == ERROR_MOD_NOT_FOUND)
        std::fprintf(stderr, "tarn-printer: monitor failed: %s is not %s (copy the monitor's module there first)\n",
                     argv[4], fullPath ? "there" : "in the driver's folder");
      else if (error == ERROR_BAD_EXE_FORMAT)
        std::fprintf(stderr,
                     "tarn-printer: monitor failed: %s cannot be loaded as a module (error %u): it is no program "
                     "module, or one it needs is missing\n",
                     argv[4], static_cast<unsigned>(error));
      else if (error == ERROR_PROC_NOT_FOUND)
        std::fprintf(stderr,
                     "tarn-printer: monitor failed: %s is no language monitor: the module has no %s (error %u)\n",
                     argv[4], TARN_MONITOR_INIT_ENTRY, static_cast<unsigned>(error));
      else
        return Failed("monitor");
      return 1;
    }
    return 0;
  }
  if (cmd == "port" && argc == 5)
    return IsPortKind(argv[3]) ? AddPort(name, argv[3], argv[4]) : Usage("not a port kind: " + tarntool::Quoted(argv[3]));
  if (cmd == "knob" && argc == 5) {
    // A knob the spooler does not know, a value that is no number, and a
    // knob that does nothing on the port are wrong command lines alike.
    DWORD value = 0;
    if (!Number(argv[4], &value)) return Usage("knob: " + tarntool::Quoted(argv[4]) + " is not a number (decimal, or hex after 0x)");
    if (tarn_SetPortKnob(name.c_str(), W(argv[3]).c_str(), value)) return 0;
    if (GetLastError() == ERROR_INVALID_PARAMETER)
      return Usage("no knob " + tarntool::Quoted(argv[3]) +
                   " (WriteLimit, ZeroWrites, StartDocError, ReadError, DropAfter)");
    if (GetLastError() == ERROR_NOT_SUPPORTED)
      return Usage("knob " + std::string(argv[3]) + " does nothing on " + argv[2] +
                   ": a file port has no connection to drop");
    return Failed("knob");
  }
  if (cmd == "add" && argc >= 5) {
    DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
    BOOL adminOnly = FALSE;
    const char* portKind = nullptr;
    const char* portValue = nullptr;
    for (int i = 5; i < argc; ++i) {
      if (IsPortKind(argv[i]) && i + 1 < argc && !portKind) {
        portKind = argv[i];
        portValue = argv[++i];
      } else if (!std::strcmp(argv[i], "--admin-only")) {
        adminOnly = TRUE;
      } else if (!std::strcmp(argv[i], "--attributes") && i + 1 < argc) {
        if (!Number(argv[++i], &attributes))
          return Usage("--attributes takes a number, not " + tarntool::Quoted(argv[i]));
      } else {
        return Usage("add does not take " + tarntool::Quoted(argv[i]));
      }
    }
    std::u16string driver = W(argv[3]), port = W(argv[4]);
    HANDLE monitor = nullptr;
    const bool portWasThere = tarn_GetPortMonitor(port.c_str(), &monitor) != nullptr;
    if (portKind) {
      if (int rc = AddPort(port, portKind, portValue)) return rc;
    }
    if (!tarn_AddPrinter(name.c_str(), driver.c_str(), port.c_str(), attributes, adminOnly)) {
      const int rc = Failed("add");
      // A port made for the printer goes with the printer that was not made.
      if (portKind && !portWasThere) {
        const DWORD error = GetLastError();
        tarn_DeletePort(port.c_str());
        SetLastError(error);
      }
      return rc;
    }
    return 0;
  }
  if (cmd == "devmode" && argc == 4) {
    std::string path;
    if (!tarn_MapPath(WindowsPath(argv[3]), path)) return Usage("not a file name: " + tarntool::Quoted(argv[3]));
    std::vector<std::uint8_t> bytes;
    if (const std::string failure = tarntool::ReadDevmodeFile(path, tarntool::DevmodeFileFit::kExact, &bytes);
        !failure.empty()) {
      std::fprintf(stderr, "tarn-printer: %s\n", failure.c_str());
      return 1;
    }
    if (!tarn_SetPrinterDevMode(name.c_str(), reinterpret_cast<const DEVMODEW*>(bytes.data())))
      return Failed("devmode");
    return 0;
  }
  if (argc != 3) return Usage(tarntool::Quoted(cmd) + " is no command, or does not take these arguments");
  if (cmd == "show") return Show(name);
  if (cmd == "default") return SetDefaultPrinterW(name.c_str()) ? 0 : Failed("default");
  if (cmd == "delete") return tarn_DeletePrinter(name.c_str()) ? 0 : Failed("delete");
  if (cmd == "delete-port") return tarn_DeletePort(name.c_str()) ? 0 : Failed("delete-port");
  if (cmd == "delete-driver") return tarn_DeletePrinterDriver(name.c_str()) ? 0 : Failed("delete-driver");
  return Usage(ArgumentsOf(cmd));
}

int main(int argc, char** argv) {
  const int rc = Run(argc, argv);
  // The ports that jobs and queries opened stay open, their language
  // monitors' threads running, until they are closed: before the process
  // ends, and so before its modules go.
  tarn_ClosePrinterPorts();
  return rc;
}
