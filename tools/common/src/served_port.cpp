/*
 * Asks the spooler which port a printer is on and whether a port monitor takes that port, the
 * first answer being the input to the second question.
 */
#include "tarntool/served_port.h"

#include <vector>

#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"

namespace tarntool {

std::string PortOfPrinter(const std::u16string& printer) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(printer.c_str()), &h, nullptr)) return {};
  DWORD needed = 0;
  // Without a buffer this call only reports the size needed; the second one fills it.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed ? needed : 1);
  std::string port;
  if (GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    // pPortName points into the buffer, so the name is copied out.
    if (info->pPortName) port = tarn_ToUtf8(info->pPortName);
  }
  ClosePrinter(h);
  return port;
}

std::string UnservedPort(const std::string& port) {
  HANDLE monitor = nullptr;
  if (tarn_GetPortMonitor(tarn_FromUtf8(port).c_str(), &monitor) != nullptr) return {};
  return "the printer's port (" + port + ") is none the spooler sends to";
}

}  // namespace tarntool
