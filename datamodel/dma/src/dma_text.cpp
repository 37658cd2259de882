// ANSI <-> UTF-16 conversion into new buffers.

#include <cstring>
#include <string>

#include "dma_common.h"
#include "tarnplat/tarnplat.h"

namespace tarndm {

namespace {

// A new GlobalAlloc copy of the text with its terminator.
template <class C>
C* GlobalCopy(const std::basic_string<C>& text) {
  // GPTR zero-fills the block, so the extra element already is the terminator and only the text
  // needs copying; "ab" in UTF-16 takes 6 bytes.
  auto* buffer = static_cast<C*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(C)));
  if (buffer != nullptr) std::memcpy(buffer, text.data(), text.size() * sizeof(C));
  return buffer;
}

}  // namespace

// On success the caller owns *out, a GlobalAlloc block, and *length counts bytes without the
// terminator. Both are cleared up front, so a failed call leaves null and 0.
bool dma_WideToAnsiAlloc(LPCWSTR text, LPSTR* out, int* length, UINT codePage) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (length != nullptr) *length = 0;
  if (text == nullptr) return false;
  std::string bytes;
  if (!tarn_ToCodePage(tarn_ResolveCodePage(codePage), text, &bytes)) return false;
  *out = GlobalCopy(bytes);
  if (*out == nullptr) return false;
  if (length != nullptr) *length = static_cast<int>(bytes.size());
  return true;
}

// Mirror of dma_WideToAnsiAlloc with the same ownership; here *length counts UTF-16 units, so a
// surrogate pair counts as 2.
bool dma_AnsiToWideAlloc(LPCSTR text, LPWSTR* out, int* length, UINT codePage) {
  if (out == nullptr) return false;
  *out = nullptr;
  if (length != nullptr) *length = 0;
  if (text == nullptr) return false;
  std::u16string wide;
  if (!tarn_FromCodePage(tarn_ResolveCodePage(codePage), text, &wide)) return false;
  *out = GlobalCopy(wide);
  if (*out == nullptr) return false;
  if (length != nullptr) *length = static_cast<int>(wide.size());
  return true;
}

}  // namespace tarndm
