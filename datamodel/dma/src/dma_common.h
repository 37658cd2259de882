// Helpers shared by the DMA API sources (not installed for tools).
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "tarndm/dm_core.h"
#include "tarndm/dma_internal.h"
#include "tarnplat/winbase.h"
#include "tarnplat/winnls.h"

namespace tarndm::detail {

// No exception may leave an exported function: anything unexpected is a
// plain failure for the tool.
template <class F>
LONG Guarded(F&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return DMA_ERR_FAILED;
  }
}

// A block from GlobalAlloc, freed on scope exit.
template <class T>
class GlobalPtr {
 public:
  GlobalPtr() = default;
  explicit GlobalPtr(T* p) : p_(p) {}
  GlobalPtr(const GlobalPtr&) = delete;
  GlobalPtr& operator=(const GlobalPtr&) = delete;
  ~GlobalPtr() { reset(); }
  T* get() const { return p_; }
  T** out() {
    reset();
    return &p_;
  }
  void reset() {
    if (p_ != nullptr) GlobalFree(p_);
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

inline BYTE* AllocZeroed(std::size_t bytes) {
  return static_cast<BYTE*>(GlobalAlloc(GPTR, bytes == 0 ? 1 : bytes));
}

// Little-endian scalar access to records held as bytes (no alignment assumed).
inline std::uint16_t Load16(const BYTE* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline std::uint32_t Load32(const BYTE* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Store16(BYTE* p, std::uint16_t v) { std::memcpy(p, &v, 2); }
inline void Store32(BYTE* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Copies a wide text field of `bytes` bytes into `out` (bytes / 2 + 1 units)
// and ends it with a NUL; returns the characters before the first NUL,
// counting at most bytes / 2. `terminated` tells whether the field had a NUL.
inline std::size_t CopyWideField(const BYTE* field, std::size_t bytes, WCHAR* out, bool* terminated = nullptr) {
  const std::size_t chars = bytes / 2;
  std::memcpy(out, field, chars * 2);
  out[chars] = 0;
  std::size_t n = 0;
  while (n < chars && out[n] != 0) ++n;
  if (terminated != nullptr) *terminated = n < chars;
  return n;
}

// The wide signatures of the file blocks and the fax header.
inline constexpr WCHAR kSigFax[8] = DMA_FAX_SIGNATURE;
inline constexpr WCHAR kSigNdev[8] = DMA_DOCPROP_DEV_SIGNATURE;
inline constexpr WCHAR kSigTmb[8] = DMA_DOCPROP_TMB_SIGNATURE;

inline bool HasSignature(const BYTE* p, const WCHAR (&sig)[8]) { return std::memcmp(p, sig, 16) == 0; }

// A public number resolved to its setting and its place in the context's buffers.
struct Resolved {
  std::uint16_t fid = 0;
  LookupResult row;
};

// DMAID -> function ID -> dictionary row. 1, or -1 / -10.
inline LONG Resolve(const DmaContext* ctx, std::uint16_t dmaId, Resolved* out) {
  out->fid = dma_PublicToInternalId(dmaId);
  if (out->fid == 0) return DMA_ERR_UNKNOWN_ID;
  if (dma_LookupId(out->fid, ctx->devmode, ctx->printerData, &out->row) != kDmaOk) return DMA_ERR_FAILED;
  return DMA_OK;
}

// The current value of a scalar setting, at its presented width, zero-extended.
inline bool GetScalar(const DmaContext* ctx, std::uint16_t fid, std::uint64_t* value) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  std::uint16_t area = 0;
  BYTE buf[8] = {};
  if (dma_GetValue(fid, ctx->devmode, ctx->printerData, &type, &size, buf, &area) != kDmaOk) return false;
  std::memcpy(value, buf, 8);
  return true;
}

// The record list of a kind in the context, or null.
inline RecordList* ListOfKind(DmaContext* ctx, std::uint32_t kind) {
  switch (kind) {
    case DMA_KIND_STAMP: return &ctx->stamps;
    case DMA_KIND_TEXTSET: return &ctx->textSets;
    case DMA_KIND_MARGIN: return &ctx->paperMargins;
    case DMA_KIND_FAXADDRESS: return &ctx->faxAddresses;
    default: return nullptr;
  }
}

}  // namespace tarndm::detail
