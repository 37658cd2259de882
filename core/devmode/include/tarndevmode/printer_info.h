// The spooler's printer and driver information in buffers of their own.
#pragma once

#include "tarnplat/windows.h"

// GetPrinterW / GetPrinterDriverW (default environment) into a new zeroed
// buffer of the size the spooler asks for (freed with GlobalFree); null when
// the size query does not fail with ERROR_INSUFFICIENT_BUFFER or the second
// call fails.
void* pd_GetPrinterInfo(HANDLE printer, DWORD level);
void* pd_GetPrinterDriverInfo(HANDLE printer, DWORD level);
