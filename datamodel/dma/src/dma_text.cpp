// ANSI <-> UTF-16 conversion into new buffers.

#include "dma_common.h"

namespace tarndm {

namespace {

UINT EffectiveCodePage(UINT codePage) {
  if (codePage == 0 || !IsValidCodePage(codePage)) return GetACP();
  return codePage;
}

}  // namespace

bool dma_WideToAnsiAlloc(LPCWSTR text, LPSTR* out, int* length, UINT codePage) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (length != nullptr) *length = 0;
  if (text == nullptr) return false;
  const UINT cp = EffectiveCodePage(codePage);
  const int need = WideCharToMultiByte(cp, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (need <= 0) return false;
  auto* buf = static_cast<LPSTR>(GlobalAlloc(GPTR, static_cast<SIZE_T>(need)));
  if (buf == nullptr) return false;
  if (WideCharToMultiByte(cp, 0, text, -1, buf, need, nullptr, nullptr) != need) {
    GlobalFree(buf);
    return false;
  }
  *out = buf;
  if (length != nullptr) *length = need - 1;
  return true;
}

bool dma_AnsiToWideAlloc(LPCSTR text, LPWSTR* out, int* length, UINT codePage) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (length != nullptr) *length = 0;
  if (text == nullptr) return false;
  const UINT cp = EffectiveCodePage(codePage);
  const int need = MultiByteToWideChar(cp, 0, text, -1, nullptr, 0);
  if (need <= 0) return false;
  auto* buf = static_cast<LPWSTR>(GlobalAlloc(GPTR, static_cast<SIZE_T>(need) * sizeof(WCHAR)));
  if (buf == nullptr) return false;
  if (MultiByteToWideChar(cp, 0, text, -1, buf, need) != need) {
    GlobalFree(buf);
    return false;
  }
  *out = buf;
  if (length != nullptr) *length = need - 1;
  return true;
}

}  // namespace tarndm
