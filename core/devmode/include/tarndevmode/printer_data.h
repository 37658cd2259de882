// The per-printer settings block "PrinterData" and the printer's DEVMODE.
#pragma once

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

// Loads the printer's block (user fields laid over, migrated, or defaults)
// into `dst` (at least 6148 bytes). 1 loaded, 0 failure.
int pd_LoadPrinterData(HANDLE printer, void* dst, DddContext* context);
