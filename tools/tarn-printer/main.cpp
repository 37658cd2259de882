// tarn-printer: installs drivers and printers in the platform's spooler
// stand-in, for the demo and for trying the driver by hand.
//
//   tarn-printer install-driver NAME DIR DRIVER DATAFILE CONFIG [HELP]
//   tarn-printer add NAME DRIVER PORT [--attributes N] [--admin-only]
//   tarn-printer devmode NAME FILE       (stores FILE's bytes as the printer's DEVMODE)
//   tarn-printer show NAME
//   tarn-printer default NAME
//   tarn-printer delete NAME
//   tarn-printer delete-driver NAME
//
// DIR and FILE may be Windows-style (C:\..., Z:\...) or Linux paths. The
// data directory is the platform's ($TARN_ROOT, ...).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tarnplat/tarnspool.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"

namespace {

int Usage() {
  std::fputs(
      "usage: tarn-printer install-driver NAME DIR DRIVER DATAFILE CONFIG [HELP]\n"
      "       tarn-printer add NAME DRIVER PORT [--attributes N] [--admin-only]\n"
      "       tarn-printer devmode NAME FILE\n"
      "       tarn-printer show NAME\n"
      "       tarn-printer default NAME\n"
      "       tarn-printer delete NAME\n"
      "       tarn-printer delete-driver NAME\n",
      stderr);
  return 2;
}

std::u16string W(const char* s) { return tarn_FromUtf8(s); }
std::string U(const WCHAR* s) { return s ? tarn_ToUtf8(s) : std::string(); }

// A directory or file argument as a Windows-style path.
std::u16string WindowsPath(const char* arg) {
  std::string a(arg);
  if (a.size() >= 2 && a[1] == ':') return W(arg);
  return tarn_UnmapPath(a);
}

int Failed(const char* what) {
  std::fprintf(stderr, "tarn-printer: %s failed: error %u\n", what, static_cast<unsigned>(GetLastError()));
  return 1;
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
  std::printf("printer: %s\nport: %s\ndriver: %s\nattributes: 0x%08x\ndevmode: %s\n", U(p->pPrinterName).c_str(),
              U(p->pPortName).c_str(), U(p->pDriverName).c_str(), static_cast<unsigned>(p->Attributes),
              p->pDevMode ? "yes" : "no");
  GetPrinterDriverW(h, nullptr, 3, nullptr, 0, &needed);
  std::vector<BYTE> dbuf(needed ? needed : 1);
  if (!GetPrinterDriverW(h, nullptr, 3, dbuf.data(), needed, &needed)) {
    ClosePrinter(h);
    return Failed("driver information");
  }
  auto* d = reinterpret_cast<DRIVER_INFO_3W*>(dbuf.data());
  std::printf("driver path: %s\ndata file: %s\nconfig file: %s\nhelp file: %s\n", U(d->pDriverPath).c_str(),
              U(d->pDataFile).c_str(), U(d->pConfigFile).c_str(), U(d->pHelpFile).c_str());
  for (const WCHAR* f = d->pDependentFiles; f && *f; f += std::u16string(f).size() + 1)
    std::printf("dependent file: %s\n", U(f).c_str());
  ClosePrinter(h);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string cmd = argv[1];
  std::u16string name = W(argv[2]);
  if (cmd == "install-driver" && (argc == 7 || argc == 8)) {
    std::u16string dir = WindowsPath(argv[3]), drv = W(argv[4]), data = W(argv[5]), cfg = W(argv[6]);
    std::u16string help = argc == 8 ? W(argv[7]) : std::u16string();
    if (!tarn_InstallPrinterDriver(name.c_str(), dir.c_str(), drv.c_str(), data.c_str(), cfg.c_str(),
                                   argc == 8 ? help.c_str() : nullptr))
      return Failed("install-driver");
    return 0;
  }
  if (cmd == "add" && argc >= 5) {
    DWORD attributes = PRINTER_ATTRIBUTE_LOCAL;
    BOOL adminOnly = FALSE;
    for (int i = 5; i < argc; ++i) {
      if (!std::strcmp(argv[i], "--admin-only")) {
        adminOnly = TRUE;
      } else if (!std::strcmp(argv[i], "--attributes") && i + 1 < argc) {
        char* end = nullptr;
        attributes = static_cast<DWORD>(std::strtoul(argv[++i], &end, 0));
        if (!end || *end) return Usage();
      } else {
        return Usage();
      }
    }
    std::u16string driver = W(argv[3]), port = W(argv[4]);
    if (!tarn_AddPrinter(name.c_str(), driver.c_str(), port.c_str(), attributes, adminOnly)) return Failed("add");
    return 0;
  }
  if (cmd == "devmode" && argc == 4) {
    std::string path;
    if (!tarn_MapPath(WindowsPath(argv[3]), path)) return Usage();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DEVMODEW head{};
    if (!in.eof() || bytes.size() < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) {
      std::fprintf(stderr, "tarn-printer: %s is not a DEVMODE\n", argv[3]);
      return 1;
    }
    std::memcpy(&head, bytes.data(), std::min(bytes.size(), sizeof head));
    if (size_t(head.dmSize) + head.dmDriverExtra != bytes.size()) {
      std::fprintf(stderr, "tarn-printer: %s: size does not match dmSize + dmDriverExtra\n", argv[3]);
      return 1;
    }
    if (!tarn_SetPrinterDevMode(name.c_str(), reinterpret_cast<const DEVMODEW*>(bytes.data())))
      return Failed("devmode");
    return 0;
  }
  if (argc != 3) return Usage();
  if (cmd == "show") return Show(name);
  if (cmd == "default") return SetDefaultPrinterW(name.c_str()) ? 0 : Failed("default");
  if (cmd == "delete") return tarn_DeletePrinter(name.c_str()) ? 0 : Failed("delete");
  if (cmd == "delete-driver") return tarn_DeletePrinterDriver(name.c_str()) ? 0 : Failed("delete-driver");
  return Usage();
}
