// The engine's own blits (EngBitBlt, EngStretchBltROP, EngTransparentBlt),
// which a driver calls for what it cannot draw itself. The stand-in has no
// rasteriser for a driver's surfaces: it records each call with its
// arguments and fails it (ERROR_NOT_SUPPORTED), so that what a driver
// cannot draw is never reported as drawn. A test may script success to
// follow a driver past a hand-back.
//
// The record is one per process (found through the environment like the
// engine's object count), so the calls a driver's copy of the platform
// receives are seen by the host's copy that the tests read.
#include <cstdint>
#include <mutex>
#include <new>

#include "tarnplat/tarnplat.h"
#include "tarnplat/windows.h"
#include "tarnplat/winddi.h"

namespace {

constexpr std::uint64_t kBlitMagic = 0x7461726E626C7431ull;  // "tarnblt1"
constexpr ULONG kKeptCalls = 64;

struct BlitLog {
  TarnProcessRecordHeader header;
  std::mutex lock;
  BOOL result;
  ULONG total;  // calls since the last script; the latest kKeptCalls are kept
  TarnEngineBlit calls[kKeptCalls];
};

BlitLog& Log() {
  static BlitLog* log = [] {
    auto* record = static_cast<BlitLog*>(tarn_ProcessRecord(
        kTarnRecordEngineBlits, kBlitMagic, sizeof(BlitLog),
        []() -> void* {
          auto* made = new (std::nothrow) BlitLog();
          if (made != nullptr) {
            made->header = {kBlitMagic, sizeof(BlitLog)};
            made->result = FALSE;
          }
          return made;
        },
        [](void* p) { delete static_cast<BlitLog*>(p); }));
    if (record != nullptr) return record;
    // Without a process record (no memory) this copy keeps its own.
    auto* own = tarn_Kept(new BlitLog());
    own->result = FALSE;
    return own;
  }();
  return *log;
}

template <class T>
BOOL Copy(const T* from, T* to) {
  if (from == nullptr) return FALSE;
  *to = *from;
  return TRUE;
}

TarnEngineBlit CallOf(ULONG kind, SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate,
                      BRUSHOBJ* brush) {
  TarnEngineBlit call{};
  call.call = kind;
  call.target = target;
  call.source = source;
  call.mask = mask;
  call.clip = clip;
  call.xlate = xlate;
  call.brush = brush;
  return call;
}

BOOL Record(const TarnEngineBlit& call) {
  BlitLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  log.calls[log.total % kKeptCalls] = call;
  ++log.total;
  if (!log.result) SetLastError(ERROR_NOT_SUPPORTED);
  return log.result;
}

}  // namespace

extern "C" {

BOOL WINAPI EngBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                      RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask, BRUSHOBJ* pbo, POINTL* pptlBrush,
                      ROP4 rop4) {
  TarnEngineBlit call = CallOf(TARN_ENGINE_BITBLT, psoTrg, psoSrc, psoMask, pco, pxlo, pbo);
  call.hasTargetRect = Copy(prclTrg, &call.targetRect);
  call.hasSourceOrigin = Copy(pptlSrc, &call.sourceOrigin);
  call.hasMaskOrigin = Copy(pptlMask, &call.maskOrigin);
  call.hasBrushOrigin = Copy(pptlBrush, &call.brushOrigin);
  call.rop4 = rop4;
  return Record(call);
}

BOOL WINAPI EngStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco, XLATEOBJ* pxlo,
                             COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest, RECTL* prclSrc,
                             POINTL* pptlMask, ULONG iMode, BRUSHOBJ* pbo, DWORD rop4) {
  TarnEngineBlit call = CallOf(TARN_ENGINE_STRETCHBLTROP, psoDest, psoSrc, psoMask, pco, pxlo, pbo);
  call.colourAdjustment = pca;
  call.hasBrushOrigin = Copy(pptlHTOrg, &call.brushOrigin);
  call.hasTargetRect = Copy(prclDest, &call.targetRect);
  call.hasSourceRect = Copy(prclSrc, &call.sourceRect);
  call.hasMaskOrigin = Copy(pptlMask, &call.maskOrigin);
  call.mode = iMode;
  call.rop4 = rop4;
  return Record(call);
}

BOOL WINAPI EngTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                              RECTL* prclSrc, ULONG TransColor, ULONG bCalledFromBitBlt) {
  TarnEngineBlit call = CallOf(TARN_ENGINE_TRANSPARENTBLT, psoDst, psoSrc, nullptr, pco, pxlo, nullptr);
  call.hasTargetRect = Copy(prclDst, &call.targetRect);
  call.hasSourceRect = Copy(prclSrc, &call.sourceRect);
  call.transparentColour = TransColor;
  call.mode = bCalledFromBitBlt;
  return Record(call);
}

ULONG WINAPI tarn_GetEngineBlits(TarnEngineBlit* calls, ULONG capacity) {
  BlitLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  const ULONG kept = log.total < kKeptCalls ? log.total : kKeptCalls;
  const ULONG first = log.total - kept;
  for (ULONG i = 0; calls != nullptr && i < kept && i < capacity; ++i) calls[i] = log.calls[(first + i) % kKeptCalls];
  return kept;
}

void WINAPI tarn_ScriptEngineBlits(BOOL result) {
  BlitLog& log = Log();
  std::lock_guard<std::mutex> guard(log.lock);
  log.total = 0;
  log.result = result;
}

}  // extern "C"
