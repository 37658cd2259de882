// A module with a copy of the platform and spooler of its own
// (libspoolpeer.so, in a folder of its own), as a graphics driver has: it
// hands out its copy's spooler calls, so that a test makes them through the
// same handles as the host's.
#pragma once

#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"

struct SpoolPeerCalls {
  decltype(&OpenPrinterW) openPrinter;
  decltype(&ClosePrinter) closePrinter;
  decltype(&GetPrinterW) getPrinter;
  decltype(&GetPrinterDriverW) getPrinterDriver;
  decltype(&GetPrinterDataW) getPrinterData;
  decltype(&StartDocPrinterW) startDocPrinter;
  decltype(&WritePrinter) writePrinter;
  decltype(&EndDocPrinter) endDocPrinter;
  decltype(&AbortPrinter) abortPrinter;
  decltype(&tarn_SetWritePrinterFault) setWritePrinterFault;
};

// The module's one export.
inline constexpr char kSpoolPeerEntry[] = "SpoolPeer_Calls";
using PFN_SpoolPeer_Calls = const SpoolPeerCalls* (*)();
