// The driver's DDI entry points. Each one traces its entry with its own name,
// runs its body and traces its exit with the result, which it returns
// unchanged. The drawing entries check their arguments here before the
// rendering code gets them; text, brush and font queries go straight on.
#include "tarncore/trace.h"
#include "tarndraw/ddi.h"
#include "tarnrender/path.h"
#include "tarnrender/render.h"

// The engine's calls enter here and leave through a few shared routines: the gd_ and job_
// functions for the device and its job, img_BltCore for four of the blits, path_DrawPath for the
// three path calls and the txt_ functions for text and fonts. The thread's last error is the state
// that entries and bodies share, so an entry that promises a reason clears it before the body runs
// and fills it in afterwards if it is still 0. The table at the end pairs DDI indexes with these
// functions. A new DDI function needs an entry point, a table line and a matching table size.
#define TARN_DDI_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Blit kinds of img_BltCore.
constexpr int kBltCopyBits = 0;
// Both stretch kinds pass on the caller's colour adjustment and stretch mode, while the copy and
// BitBlt kinds pass null and 0. Copy and plain stretch use the fixed source-copy ROP4, the other
// two the caller's.
constexpr int kBltStretch = 1;
constexpr int kBltBitBlt = 2;
constexpr int kBltStretchRop = 3;
using tarnrender::kPathFill;
using tarnrender::kPathStroke;
using tarnrender::kPathStrokeAndFill;
// Source copy in both halves of a ROP4.
constexpr ROP4 kRop4SourceCopy = 0xCCCC;
// White for EngEraseSurface.
constexpr ULONG kEraseWhite = 0xFFFFFFFF;

// Returns FALSE as well as setting the error, so that it can stand as one branch of a conditional
// expression whose other branch is the rendering call.
BOOL Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// A failing entry always says why. The last error is cleared on entry, so
// that a failure reports neither an error left from an earlier call nor
// error 0: the error its failure path set, else the entry's own reason.
class FailureReason {
 public:
  // Must be constructed before the body is called, since it wipes the last error. The entries
  // create it after their entry trace, so an error left by tracing is wiped too.
  explicit FailureReason(DWORD reason) : reason_(reason) { SetLastError(ERROR_SUCCESS); }
  FailureReason(const FailureReason&) = delete;
  FailureReason& operator=(const FailureReason&) = delete;
  // The caller says what counts as failure, because a null pointer or handle has no common test
  // with FALSE. The result passes through untouched; only the last error may change.
  template <typename T>
  T Answer(T result, bool failed) const {
    // With ERROR_GEN_FAILURE (31) as the reason, a failed body that left 0 yields 31, while one
    // that left ERROR_INVALID_PARAMETER (87) keeps 87. On success the last error stays as the body
    // left it, even when it is not 0.
    if (failed && GetLastError() == ERROR_SUCCESS) SetLastError(reason_);
    return result;
  }
  // For BOOL bodies only FALSE is failure; any other value, negative ones included, counts as
  // success.
  BOOL Answer(BOOL result) const { return Answer(result, result == FALSE); }

 private:
  DWORD reason_;
};

// An escape's answer: 0 is "not supported", below 0 a refusal.
ULONG EscapeAnswer(ULONG result) {
  // The sign carries the meaning, so the unsigned result is read as signed: 0xFFFFFFFF becomes -1
  // and counts as a refusal, not as a large success.
  const auto answer = static_cast<LONG>(result);
  if (answer > 0) return result;
  // Relies on DrvEscape having cleared the last error before the call; otherwise an old error
  // would pass for the reason of this one. An error set by the escape itself wins over both
  // defaults.
  if (GetLastError() == ERROR_SUCCESS) SetLastError(answer == 0 ? ERROR_NOT_SUPPORTED : ERROR_INVALID_PARAMETER);
  return result;
}

// Reads through the pointer without a null test, so callers must test the attributes first in the
// same condition.
bool IsGeometric(const LINEATTRS* attributes) { return (attributes->fl & LA_GEOMETRIC) != 0; }

}  // namespace

// This entry, DrvDisableDriver and DrvQueryDriverInfo are not in the function table, so they
// depend on their exported names. Renaming one would hide it from the engine.
TARN_DDI_EXPORT BOOL WINAPI DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
  trc_TraceEnter(u"DrvEnableDriver");
  BOOL result = gd_EnableDriver(iEngineVersion, cj, pded);
  trc_TraceLeave(u"DrvEnableDriver RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT void WINAPI DrvDisableDriver() {
  trc_TraceEnter(u"DrvDisableDriver");
  gd_DisableDriver();
  trc_TraceLeave(u"DrvDisableDriver");
}

TARN_DDI_EXPORT BOOL WINAPI DrvQueryDriverInfo(DWORD dwMode, PVOID pBuffer, DWORD cbBuf, PDWORD pcbNeeded) {
  trc_TraceEnter(u"DrvQueryDriverInfo");
  BOOL result = gd_QueryDriverInfo(dwMode, pBuffer, cbBuf, pcbNeeded);
  trc_TraceLeave(u"DrvQueryDriverInfo RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT DHPDEV WINAPI DrvEnablePDEV(DEVMODEW* pdm, LPWSTR pwszLogAddress, ULONG cPat, HSURF* phsurfPatterns,
                                            ULONG cjCaps, GDIINFO* pdevcaps, ULONG cjDevInfo, DEVINFO* pdi, HDEV hdev,
                                            LPWSTR pwszDeviceName, HANDLE hDriver) {
  // Tracing may have been switched on since the last device context.
  trc_ReloadSettings();
  // Traced after the reload, so that this entry line already follows the new trace settings.
  trc_TraceEnter(u"DrvEnablePDEV");
  const FailureReason reason(ERROR_GEN_FAILURE);
  // The pointer obtained here becomes the DHPDEV that the engine hands back, and the later device
  // entries cast it to DriverPdev again. The type returned here and the type in those casts must
  // therefore stay the same.
  DriverPdev* pdev = gd_EnablePdev(pdm, pwszLogAddress, cPat, phsurfPatterns, cjCaps,
                                   pdevcaps, cjDevInfo, pdi, hdev, pwszDeviceName, hDriver);
  // Called only for its effect on the last error; the returned copy is not needed.
  reason.Answer(pdev, pdev == nullptr);
  // Only the low 32 bits are traced: 0x00007F1234567890 appears as 0x34567890. The value returned
  // to the engine is complete.
  trc_TraceLeave(u"DrvEnablePDEV RetValue = 0x%08X", static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pdev)));
  return pdev;
}

TARN_DDI_EXPORT BOOL WINAPI DrvResetPDEV(DHPDEV dhpdevOld, DHPDEV dhpdevNew) {
  trc_TraceEnter(u"DrvResetPDEV");
  const FailureReason reason(ERROR_GEN_FAILURE);
  BOOL result = reason.Answer(gd_ResetPdev(static_cast<DriverPdev*>(dhpdevOld), static_cast<DriverPdev*>(dhpdevNew)));
  trc_TraceLeave(u"DrvResetPDEV RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT void WINAPI DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  trc_TraceEnter(u"DrvCompletePDEV");
  gd_CompletePdev(static_cast<DriverPdev*>(dhpdev), hdev);
  trc_TraceLeave(u"DrvCompletePDEV");
}

TARN_DDI_EXPORT void WINAPI DrvDisablePDEV(DHPDEV dhpdev) {
  trc_TraceEnter(u"DrvDisablePDEV");
  gd_DisablePdev(static_cast<DriverPdev*>(dhpdev));
  trc_TraceLeave(u"DrvDisablePDEV");
}

TARN_DDI_EXPORT HSURF WINAPI DrvEnableSurface(DHPDEV dhpdev) {
  trc_TraceEnter(u"DrvEnableSurface");
  const FailureReason reason(ERROR_GEN_FAILURE);
  HSURF surface = gd_EnableSurface(static_cast<DriverPdev*>(dhpdev));
  // A null surface handle is the failure value here, so the test is spelled out instead of using
  // the BOOL overload.
  reason.Answer(surface, surface == nullptr);
  trc_TraceLeave(u"DrvEnableSurface RetValue = 0x%08X",
                 static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(surface)));
  return surface;
}

TARN_DDI_EXPORT void WINAPI DrvDisableSurface(DHPDEV dhpdev) {
  trc_TraceEnter(u"DrvDisableSurface");
  gd_DisableSurface(static_cast<DriverPdev*>(dhpdev));
  trc_TraceLeave(u"DrvDisableSurface");
}

TARN_DDI_EXPORT ULONG WINAPI DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  trc_TraceEnter(u"DrvEscape");
  // Cleared directly rather than through FailureReason, because the default error depends on the
  // answer: 0 and negative results get different ones.
  SetLastError(ERROR_SUCCESS);
  ULONG result = EscapeAnswer(gd_Escape(pso, iEsc, cjIn, pvIn, cjOut, pvOut));
  // Traced as signed, so that a refusal reads as -1 and not as 4294967295.
  trc_TraceLeave(u"DrvEscape RetValue = %ld", static_cast<long>(static_cast<LONG>(result)));
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvStartDoc(SURFOBJ* pso, LPWSTR pwszDocName, DWORD dwJobId) {
  trc_TraceEnter(u"DrvStartDoc");
  const FailureReason reason(ERROR_GEN_FAILURE);
  // If job setup fails, job_StartDoc also marks the job as failed in the PDEV, and later
  // DrvStartPage calls on it are then refused. After a reset that continues a job, it returns TRUE
  // without creating the job objects again.
  BOOL result = reason.Answer(job_StartDoc(pso, pwszDocName, dwJobId));
  trc_TraceLeave(u"DrvStartDoc RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvStartPage(SURFOBJ* pso) {
  trc_TraceEnter(u"DrvStartPage");
  // The fallback matters here: job_StartPage returns FALSE without setting an error when the job
  // is already marked failed, and the caller then sees ERROR_GEN_FAILURE. A repeated call while
  // the page is open simply succeeds.
  const FailureReason reason(ERROR_GEN_FAILURE);
  BOOL result = reason.Answer(job_StartPage(pso));
  trc_TraceLeave(u"DrvStartPage RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvSendPage(SURFOBJ* pso) {
  trc_TraceEnter(u"DrvSendPage");
  const FailureReason reason(ERROR_GEN_FAILURE);
  // job_SendPage flushes the cached images, removes the downloaded fonts and then ends the page
  // output. A failed flush aborts the job, and either failure marks it failed, which blocks the
  // next DrvStartPage.
  BOOL result = reason.Answer(job_SendPage(pso));
  trc_TraceLeave(u"DrvSendPage RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvEndDoc(SURFOBJ* pso, FLONG fl) {
  trc_TraceEnter(u"DrvEndDoc");
  const FailureReason reason(ERROR_GEN_FAILURE);
  // With ED_ABORTDOC the job is aborted and the answer is still TRUE. Otherwise FALSE means that
  // finishing the job failed. For a valid PDEV the job state is freed in both cases, so the
  // document is over even after a failure.
  BOOL result = reason.Answer(job_EndDoc(pso, fl));
  trc_TraceLeave(u"DrvEndDoc RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvCopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                                        RECTL* prclDest, POINTL* pptlSrc) {
  trc_TraceEnter(u"DrvCopyBits");
  BOOL result;
  // The order of the tests decides the outcome. Null arguments are refused first, then a source
  // that is not a bitmap whitens the destination whatever type that has, and only then must the
  // destination be a device surface.
  if (psoDest == nullptr || psoSrc == nullptr || prclDest == nullptr) {
    result = Refuse();
  } else if (psoSrc->iType != STYPE_BITMAP) {
    // Nothing can be read back from a device surface: the area is whitened.
    result = EngEraseSurface(psoDest, prclDest, kEraseWhite);
  } else if (psoDest->iType == STYPE_DEVICE) {
    // This call has no source rectangle, so the core gets a copy of the destination's, which means
    // equal size and no scaling. A 100 by 50 destination gives a 100 by 50 source; its coordinates
    // are still the destination's, and the place to read from is pptlSrc.
    RECTL source = *prclDest;
    result = img_BltCore(psoDest, psoSrc, nullptr, pco, pxlo, prclDest, &source, pptlSrc, nullptr, nullptr, nullptr,
                         kRop4SourceCopy, kBltCopyBits, nullptr, 0);
  } else {
    // Reached when a bitmap source is to be copied to something other than a device surface.
    result = Refuse();
  }
  trc_TraceLeave(u"DrvCopyBits RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvStretchBlt(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                          XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg, RECTL* prclDest,
                                          RECTL* prclSrc, POINTL* pptlMask, ULONG iMode) {
  trc_TraceEnter(u"DrvStretchBlt");
  BOOL result;
  if (psoDest == nullptr || prclDest == nullptr || prclSrc == nullptr) {
    result = Refuse();
  } else {
    // The source rectangle's top-left corner is the source origin.
    POINTL origin{prclSrc->left, prclSrc->top};
    // The halftone origin travels in the argument that DrvBitBlt uses for the brush origin. There
    // is no brush in this call, so null goes in its place.
    result = img_BltCore(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, &origin, pptlMask, nullptr,
                         pptlHTOrg, kRop4SourceCopy, kBltStretch, pca, iMode);
  }
  trc_TraceLeave(u"DrvStretchBlt RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvBitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                      XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                                      BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
  trc_TraceEnter(u"DrvBitBlt");
  BOOL result;
  // The source surface is not required, because a ROP4 may use only the brush or the target, as in
  // a pattern fill.
  if (psoTrg == nullptr || prclTrg == nullptr) {
    result = Refuse();
  } else {
    // As in DrvCopyBits, the source rectangle is a copy of the target's, so the blit is 1:1. A
    // separate variable keeps the two rectangle arguments from pointing at the same memory.
    RECTL target = *prclTrg;
    result = img_BltCore(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, &target, pptlSrc, pptlMask, pbo, pptlBrush,
                         rop4, kBltBitBlt, nullptr, 0);
  }
  trc_TraceLeave(u"DrvBitBlt RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvStretchBltROP(SURFOBJ* psoDest, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                                             XLATEOBJ* pxlo, COLORADJUSTMENT* pca, POINTL* pptlHTOrg,
                                             RECTL* prclDest, RECTL* prclSrc, POINTL* pptlMask, ULONG iMode,
                                             BRUSHOBJ* pbo, DWORD rop4) {
  trc_TraceEnter(u"DrvStretchBltROP");
  BOOL result;
  if (psoDest == nullptr || prclDest == nullptr || prclSrc == nullptr) {
    result = Refuse();
  } else {
    // A source rectangle from (30, 40) to (130, 90) gives the origin (30, 40), so the rectangle
    // and the origin agree as in DrvStretchBlt.
    POINTL origin{prclSrc->left, prclSrc->top};
    // Unlike DrvStretchBlt, this passes on the caller's brush and ROP4, and the halftone origin
    // serves as the brush origin too.
    result = img_BltCore(psoDest, psoSrc, psoMask, pco, pxlo, prclDest, prclSrc, &origin, pptlMask, pbo, pptlHTOrg,
                         rop4, kBltStretchRop, pca, iMode);
  }
  trc_TraceLeave(u"DrvStretchBltROP RetValue = %d", result);
  return result;
}

// Reached through the function table only.
BOOL WINAPI DrvTransparentBlt(SURFOBJ* psoDst, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDst,
                              RECTL* prclSrc, ULONG iTransColor, ULONG ulReserved) {
  trc_TraceEnter(u"DrvTransparentBlt");
  // Does not go through img_BltCore: the transparent colour has its own routine, which is called
  // only when destination surface and rectangle are both given.
  BOOL result = psoDst == nullptr || prclDst == nullptr
                    ? Refuse()
                    : img_TransparentBlt(psoDst, psoSrc, pco, pxlo, prclDst, prclSrc, iTransColor, ulReserved);
  trc_TraceLeave(u"DrvTransparentBlt RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvStrokePath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo, BRUSHOBJ* pbo,
                                          POINTL* pptlBrushOrg, LINEATTRS* plineattrs, MIX mix) {
  trc_TraceEnter(u"DrvStrokePath");
  // The null test on plineattrs must stay before IsGeometric, which reads through it. Geometric
  // lines have their width in world units and so need the transform; cosmetic lines are accepted
  // without one.
  BOOL result = pso == nullptr || ppo == nullptr || plineattrs == nullptr ||
                        (IsGeometric(plineattrs) && pxo == nullptr)
                    ? Refuse()
                    : path_DrawPath(pso, ppo, pco, pxo, pbo, pptlBrushOrg, plineattrs, nullptr, mix, 0, kPathStroke);
  trc_TraceLeave(u"DrvStrokePath RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, BRUSHOBJ* pbo, POINTL* pptlBrushOrg,
                                        MIX mix, FLONG flOptions) {
  trc_TraceEnter(u"DrvFillPath");
  // path_DrawPath takes two brushes, the stroke brush before the origin and the fill brush after
  // the line attributes. A fill leaves the stroke brush, transform and line attributes null;
  // swapping the brushes would still compile.
  BOOL result = pso == nullptr || ppo == nullptr
                    ? Refuse()
                    : path_DrawPath(pso, ppo, pco, nullptr, nullptr, pptlBrushOrg, nullptr, pbo, mix, flOptions,
                                    kPathFill);
  trc_TraceLeave(u"DrvFillPath RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvStrokeAndFillPath(SURFOBJ* pso, PATHOBJ* ppo, CLIPOBJ* pco, XFORMOBJ* pxo,
                                                 BRUSHOBJ* pboStroke, LINEATTRS* plineattrs, BRUSHOBJ* pboFill,
                                                 POINTL* pptlBrushOrg, MIX mixFill, FLONG flOptions) {
  trc_TraceEnter(u"DrvStrokeAndFillPath");
  // Same rule as in DrvStrokePath, since the outline is stroked here too. One brush origin and one
  // mix serve both the fill and the stroke.
  BOOL result = pso == nullptr || ppo == nullptr || plineattrs == nullptr ||
                        (IsGeometric(plineattrs) && pxo == nullptr)
                    ? Refuse()
                    : path_DrawPath(pso, ppo, pco, pxo, pboStroke, pptlBrushOrg, plineattrs, pboFill, mixFill,
                                    flOptions, kPathStrokeAndFill);
  trc_TraceLeave(u"DrvStrokeAndFillPath RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvTextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                                       RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                                       MIX mix) {
  trc_TraceEnter(u"DrvTextOut");
  BOOL result = txt_TextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg, mix);
  trc_TraceLeave(u"DrvTextOut RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvRealizeBrush(BRUSHOBJ* pbo, SURFOBJ* psoTarget, SURFOBJ* psoPattern, SURFOBJ* psoMask,
                                            XLATEOBJ* pxlo, ULONG iHatch) {
  trc_TraceEnter(u"DrvRealizeBrush");
  BOOL result = img_RealizeBrush(pbo, psoTarget, psoPattern, psoMask, pxlo, iHatch);
  trc_TraceLeave(u"DrvRealizeBrush RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT PIFIMETRICS WINAPI DrvQueryFont(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG_PTR* pid) {
  trc_TraceEnter(u"DrvQueryFont");
  PIFIMETRICS result = txt_QueryFont(dhpdev, iFile, iFace, pid);
  trc_TraceLeave(u"DrvQueryFont RetValue = 0x%08X", static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(result)));
  return result;
}

TARN_DDI_EXPORT PVOID WINAPI DrvQueryFontTree(DHPDEV dhpdev, ULONG_PTR iFile, ULONG iFace, ULONG iMode,
                                              ULONG_PTR* pid) {
  trc_TraceEnter(u"DrvQueryFontTree");
  PVOID result = txt_QueryFontTree(dhpdev, iFile, iFace, iMode, pid);
  trc_TraceLeave(u"DrvQueryFontTree RetValue = 0x%08X",
                 static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(result)));
  return result;
}

TARN_DDI_EXPORT LONG WINAPI DrvQueryFontData(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH hg, GLYPHDATA* pgd,
                                             PVOID pv, ULONG cjSize) {
  trc_TraceEnter(u"DrvQueryFontData");
  LONG result = txt_QueryFontData(dhpdev, pfo, iMode, hg, pgd, pv, cjSize);
  // Traced as signed, so that an error result of -1 is readable as such.
  trc_TraceLeave(u"DrvQueryFontData RetValue = %ld", static_cast<long>(result));
  return result;
}

TARN_DDI_EXPORT BOOL WINAPI DrvQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* pfo, ULONG iMode, HGLYPH* phg,
                                                  PVOID pvWidths, ULONG cGlyphs) {
  trc_TraceEnter(u"DrvQueryAdvanceWidths");
  BOOL result = txt_QueryAdvanceWidths(dhpdev, pfo, iMode, phg, pvWidths, cGlyphs);
  trc_TraceLeave(u"DrvQueryAdvanceWidths RetValue = %d", result);
  return result;
}

TARN_DDI_EXPORT ULONG WINAPI DrvGetGlyphMode(DHPDEV /*dhpdev*/, FONTOBJ* /*pfo*/) {
  trc_TraceEnter(u"DrvGetGlyphMode");
  // The answer is the same for every device and font, glyph bitmaps, which is why both arguments
  // are ignored.
  ULONG result = FO_GLYPHBITS;
  trc_TraceLeave(u"DrvGetGlyphMode RetValue = %ld", static_cast<long>(result));
  return result;
}

// Index and address come from the same name, so an entry cannot pair one function's index with
// another's address. The casts drop the signature, so the compiler will not notice here if a
// parameter list stops matching the DDI.
#define TARN_DRVFN(name) {INDEX_##name, reinterpret_cast<PFN>(reinterpret_cast<void*>(&name))}
// The engine finds a function by its index, so the order of the entries is free. The 26 lines must
// match kDrvFnCount: a smaller constant does not compile, while a larger one silently leaves
// entries with index 0 and a null address at the end.
const DRVFN g_DrvFunctionTable[tarndraw::kDrvFnCount] = {
    TARN_DRVFN(DrvEnablePDEV),        TARN_DRVFN(DrvResetPDEV),          TARN_DRVFN(DrvCompletePDEV),
    TARN_DRVFN(DrvDisablePDEV),       TARN_DRVFN(DrvEnableSurface),      TARN_DRVFN(DrvDisableSurface),
    TARN_DRVFN(DrvBitBlt),            TARN_DRVFN(DrvStretchBlt),         TARN_DRVFN(DrvCopyBits),
    TARN_DRVFN(DrvTextOut),           TARN_DRVFN(DrvQueryFont),          TARN_DRVFN(DrvQueryFontTree),
    TARN_DRVFN(DrvQueryFontData),     TARN_DRVFN(DrvQueryAdvanceWidths), TARN_DRVFN(DrvSendPage),
    TARN_DRVFN(DrvStrokePath),        TARN_DRVFN(DrvFillPath),           TARN_DRVFN(DrvStrokeAndFillPath),
    TARN_DRVFN(DrvRealizeBrush),      TARN_DRVFN(DrvStartPage),          TARN_DRVFN(DrvStartDoc),
    TARN_DRVFN(DrvEscape),            TARN_DRVFN(DrvEndDoc),             TARN_DRVFN(DrvGetGlyphMode),
    TARN_DRVFN(DrvStretchBltROP),     TARN_DRVFN(DrvTransparentBlt),
};
#undef TARN_DRVFN
