// The module of spool_peer.h.
#include "spool_peer.h"

namespace {

// Entries are matched by position, so their order must follow SpoolPeerCalls.
const SpoolPeerCalls kCalls = {
    OpenPrinterW, ClosePrinter, GetPrinterW,   GetPrinterDriverW, GetPrinterDataW, StartDocPrinterW,
    WritePrinter, EndDocPrinter, AbortPrinter, tarn_SetWritePrinterFault,
};

}  // namespace

// The table lasts while the module stays loaded.
TARN_EXPORT const SpoolPeerCalls* SpoolPeer_Calls() { return &kCalls; }
