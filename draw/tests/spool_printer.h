// A printer of the spooler stand-in for the graphics driver's tests and
// benchmark: the sample driver installed in the current platform root, a
// local printer of it added, and a handle opened on it.
#pragma once

#include "tarnplat/tarnspool.h"
#include "tarnplat/windows.h"

namespace tarndraw::testing {

// True with *printer open; false at the first step that fails.
inline bool OpenSpoolerPrinter(const char16_t* name, HANDLE* printer) {
  return tarn_InstallPrinterDriver(u"Venspar TQ820 d", u"C:\\drivers", u"tarndraw.dll", u"VTQ820.DDD", u"tarnui.dll",
                                   nullptr) &&
         tarn_AddPrinter(name, u"Venspar TQ820 d", u"LPT1:", PRINTER_ATTRIBUTE_LOCAL, FALSE) &&
         OpenPrinterW(const_cast<LPWSTR>(name), printer, nullptr);
}

}  // namespace tarndraw::testing
