/*
 * Reads a printer's or its driver's information structure into one zeroed block of the size the
 * spooler asks for; the caller releases it with GlobalFree, which frees the structure's strings
 * with it.
 */
#include "tarndevmode/printer_info.h"

#include "tarnplat/winspool.h"

namespace {

template <typename Query>
void* QueryIntoNewBuffer(Query query) {
  DWORD needed = 0;
  if (query(nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return nullptr;
  void* buffer = GlobalAlloc(GPTR, needed);
  if (buffer == nullptr) return nullptr;
  // Data that has grown since the sizing call makes this one fail; nothing half-filled is
  // returned.
  if (!query(static_cast<LPBYTE>(buffer), needed, &needed)) {
    GlobalFree(buffer);
    return nullptr;
  }
  return buffer;
}

}  // namespace

void* pd_GetPrinterInfo(HANDLE printer, DWORD level) {
  if (printer == nullptr) return nullptr;
  return QueryIntoNewBuffer(
      [&](LPBYTE buf, DWORD size, DWORD* needed) { return GetPrinterW(printer, level, buf, size, needed) != FALSE; });
}

void* pd_GetPrinterDriverInfo(HANDLE printer, DWORD level) {
  if (printer == nullptr) return nullptr;
  return QueryIntoNewBuffer([&](LPBYTE buf, DWORD size, DWORD* needed) {
    return GetPrinterDriverW(printer, nullptr, level, buf, size, needed) != FALSE;
  });
}
