// The fake printer graphics driver of the front's tests (see fake_driver.h).
#include "fake_driver.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <mutex>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"

namespace {

// What a DHPDEV of this driver points to. It is allocated in FakeEnablePdev and freed in
// FakeDisablePdev; the surface and the palette are the driver's own, while hdev is the engine's
// handle and is only kept.
struct FakePdev {
  // Stored at enable time and again in FakeCompletePdev; FakeEnableSurface needs it to associate
  // the surface.
  HDEV hdev = nullptr;
  HSURF surface = nullptr;
  HPALETTE palette = nullptr;
  // Stays at the default unless the DEVMODE has a positive print quality. Negative values are the
  // DMRES_ codes, not resolutions.
  ULONG dpi = kFakeDefaultDpi;
};

// Guards the g_ variables that record calls and hold settings. It is not recursive: Note, Fails
// and KeepDraw lock it themselves, so none of them may be called while it is held.
std::mutex g_lock;
std::vector<FakeDriverCall> g_calls;
// (A vector, not a map: a map's node construction would make the module
// unloadable, through a unique symbol.)
std::vector<std::pair<ULONG, DWORD>> g_failures;  // entry index, last error
// Read when the driver is enabled (kFakeNoEscape, kFakeNoPaths) and when a PDEV is enabled
// (kFakeBgrPalette); a later change does not affect what exists by then.
ULONG g_options = 0;
// Counts PDEVs that really exist, so FakeDrv_Reset leaves it alone.
ULONG g_livePdevs = 0;
std::vector<FakeDrawCall> g_drawCalls;

// Copies at most capacity - 1 characters and always ends the text, so a 32-character field keeps
// 31. A null source gives an empty text. The capacity must be at least 1.
void CopyText(WCHAR* to, size_t capacity, const WCHAR* from) {
  size_t n = 0;
  for (; from && from[n] && n + 1 < capacity; ++n) to[n] = from[n];
  to[n] = 0;
}

// Takes the record by value. Entries call this before they decide to fail, so a refused call is in
// the list too.
void Note(FakeDriverCall call) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_calls.push_back(call);
}

FakeDriverCall CallOf(ULONG index, DHPDEV pdev = nullptr) {
  FakeDriverCall call{};
  call.index = index;
  call.pdev = pdev;
  return call;
}

// A document call, with what the SURFOBJ says.
FakeDriverCall SurfaceCall(ULONG index, const SURFOBJ* so) {
  // A null surface is still recorded, with a null PDEV and zeros for the rest.
  FakeDriverCall call = CallOf(index, so ? so->dhpdev : nullptr);
  if (so) {
    call.surface = so->hsurf;
    call.dhsurf = so->dhsurf;
    call.size = so->sizlBitmap;
    call.type = so->iType;
  }
  return call;
}

// True when the test made `index` fail (the last error is then set).
bool Fails(ULONG index) {
  std::lock_guard<std::mutex> lock(g_lock);
  // A setting is not used up: the entry keeps failing until FakeDrv_Reset.
  for (const auto& [failing, error] : g_failures) {
    if (failing == index) {
      SetLastError(error);
      return true;
    }
  }
  return false;
}

// A plain cast with no check; the engine must pass back a pointer FakeEnablePdev returned that is
// still alive.
FakePdev* PdevOf(DHPDEV p) { return static_cast<FakePdev*>(p); }

template <class F>
PFN Entry(F f) {
  // The step through void (*)() is the generic function pointer type that compilers accept in such
  // casts without a warning about mismatched signatures.
  return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

// --- the table's entries ------------------------------------------------------------------
DHPDEV WINAPI FakeEnablePdev(DEVMODEW* dm, LPWSTR, ULONG cPat, HSURF* patterns, ULONG cjCaps, GDIINFO* gdi,
                             ULONG cjDevInfo, DEVINFO* devInfo, HDEV hdev, LPWSTR deviceName, HANDLE printer) {
  FakeDriverCall call = CallOf(INDEX_DrvEnablePDEV);
  call.hdev = hdev;
  call.printer = printer;
  CopyText(call.text, 64, deviceName);
  if (dm) CopyText(call.devmodeName, 32, dm->dmDeviceName);
  Note(call);
  if (Fails(INDEX_DrvEnablePDEV)) return nullptr;
  // Checked before anything is allocated, so this refusal leaves nothing to free.
  if (cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO) || !gdi || !devInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // No hatch patterns are supplied; the slots are cleared so the engine does not read leftovers as
  // surfaces.
  for (ULONG i = 0; patterns && i < cPat; ++i) patterns[i] = nullptr;
  auto* pdev = new FakePdev;
  pdev->hdev = hdev;
  if (dm && dm->dmPrintQuality > 0) pdev->dpi = static_cast<ULONG>(dm->dmPrintQuality);
  *gdi = GDIINFO{};
  gdi->ulVersion = kFakeGdiVersion;
  gdi->ulTechnology = DT_RASPRINTER;
  gdi->ulHorzSize = kFakeHorzSize;
  gdi->ulVertSize = kFakeVertSize;
  gdi->ulLogPixelsX = gdi->ulLogPixelsY = pdev->dpi;
  // Millimetres to pixels: times dpi and divided by 25.4, written as 10 / 254 to stay in integers,
  // with the division last to keep precision. At 600 dpi, 254 mm gives 6000 pixels.
  gdi->ulHorzRes = kFakeHorzSize * pdev->dpi * 10 / 254;
  gdi->ulVertRes = kFakeVertSize * pdev->dpi * 10 / 254;
  gdi->cBitsPixel = 24;
  gdi->cPlanes = 1;
  gdi->ulNumColors = 256;
  gdi->flTextCaps = TC_RA_ABLE | TC_UA_ABLE;
  gdi->ulDACRed = gdi->ulDACGreen = gdi->ulDACBlue = 8;
  // Equal steps in x and y, with the diagonal at 100 times the square root of 2, about 141.
  gdi->ulAspectX = gdi->ulAspectY = 100;
  gdi->ulAspectXY = 141;
  gdi->ptlPhysOffset = POINTL{kFakeOffsetX, kFakeOffsetY};
  gdi->szlPhysSize = SIZEL{kFakePhysWidth, kFakePhysHeight};
  *devInfo = DEVINFO{};
  devInfo->cFonts = kFakeFonts;
  // Taken only now because Note and Fails above lock the same mutex.
  std::lock_guard<std::mutex> lock(g_lock);
  // The PDEV remembers the palette as well, since the driver created it and deletes it in
  // FakeDisablePdev. Without the option hpalDefault stays null.
  if (g_options & kFakeBgrPalette) devInfo->hpalDefault = pdev->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  ++g_livePdevs;
  return pdev;
}

void WINAPI FakeCompletePdev(DHPDEV dhpdev, HDEV hdev) {
  FakeDriverCall call = CallOf(INDEX_DrvCompletePDEV, dhpdev);
  call.hdev = hdev;
  Note(call);
  // This handle replaces the one from the enable call, and it is the one FakeEnableSurface uses
  // afterwards.
  PdevOf(dhpdev)->hdev = hdev;
}

void WINAPI FakeDisablePdev(DHPDEV dhpdev) {
  Note(CallOf(INDEX_DrvDisablePDEV, dhpdev));
  // The palette handle is read from the PDEV, so it has to go before the PDEV is deleted.
  if (PdevOf(dhpdev)->palette) EngDeletePalette(PdevOf(dhpdev)->palette);
  delete PdevOf(dhpdev);
  // Locked after Note has released the mutex, just for the counter.
  std::lock_guard<std::mutex> lock(g_lock);
  --g_livePdevs;
}

// Records both PDEVs so a test can see the order of old and new; no state is carried from one to
// the other.
BOOL WINAPI FakeResetPdev(DHPDEV oldPdev, DHPDEV newPdev) {
  FakeDriverCall call = CallOf(INDEX_DrvResetPDEV, oldPdev);
  call.newPdev = newPdev;
  Note(call);
  return !Fails(INDEX_DrvResetPDEV);
}

HSURF WINAPI FakeEnableSurface(DHPDEV dhpdev) {
  Note(CallOf(INDEX_DrvEnableSurface, dhpdev));
  if (Fails(INDEX_DrvEnableSurface)) return nullptr;
  FakePdev* pdev = PdevOf(dhpdev);
  // The same formula as ulHorzRes and ulVertRes in FakeEnablePdev, so the surface is exactly as
  // large as the device said it would be.
  SIZEL size{static_cast<LONG>(kFakeHorzSize * pdev->dpi * 10 / 254), static_cast<LONG>(kFakeVertSize * pdev->dpi * 10 / 254)};
  // The PDEV pointer doubles as the driver's surface handle, so a recorded dhsurf can be compared
  // with the PDEV.
  HSURF surface = EngCreateDeviceSurface(dhpdev, size, BMF_24BPP);
  if (!surface) return nullptr;
  // The hook flags name the drawing calls this driver wants for the surface; an entry in the
  // function table does not by itself say so.
  if (!EngAssociateSurface(surface, pdev->hdev,
                           HOOK_BITBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_FILLPATH | HOOK_STROKEANDFILLPATH |
                               HOOK_COPYBITS | HOOK_STRETCHBLT | HOOK_STRETCHBLTROP | HOOK_TRANSPARENTBLT)) {
    // The surface is not yet stored in the PDEV, so nothing else would delete it after a failed
    // association.
    EngDeleteSurface(surface);
    return nullptr;
  }
  pdev->surface = surface;
  return surface;
}

void WINAPI FakeDisableSurface(DHPDEV dhpdev) {
  Note(CallOf(INDEX_DrvDisableSurface, dhpdev));
  FakePdev* pdev = PdevOf(dhpdev);
  EngDeleteSurface(pdev->surface);
  // Cleared so that the PDEV does not keep a handle that is no longer valid.
  pdev->surface = nullptr;
}

BOOL WINAPI FakeStartDoc(SURFOBJ* so, LPWSTR documentName, DWORD jobId) {
  FakeDriverCall call = SurfaceCall(INDEX_DrvStartDoc, so);
  call.value = jobId;
  CopyText(call.text, 64, documentName);
  Note(call);
  return !Fails(INDEX_DrvStartDoc);
}

// A page starts white.
BOOL WINAPI FakeStartPage(SURFOBJ* so) {
  Note(SurfaceCall(INDEX_DrvStartPage, so));
  // A page made to fail is not erased, so the surface's erase record tells the two cases apart.
  if (Fails(INDEX_DrvStartPage)) return FALSE;
  // The whole surface, with the size taken from the SURFOBJ the engine passed rather than from the
  // PDEV.
  RECTL page{0, 0, so->sizlBitmap.cx, so->sizlBitmap.cy};
  return EngEraseSurface(so, &page, 0xFFFFFF);
}

BOOL WINAPI FakeSendPage(SURFOBJ* so) {
  Note(SurfaceCall(INDEX_DrvSendPage, so));
  return !Fails(INDEX_DrvSendPage);
}

BOOL WINAPI FakeEndDoc(SURFOBJ* so, FLONG flags) {
  FakeDriverCall call = SurfaceCall(INDEX_DrvEndDoc, so);
  call.value = flags;
  Note(call);
  return !Fails(INDEX_DrvEndDoc);
}

// Copies the input to the output.
ULONG WINAPI FakeEscape(SURFOBJ* so, ULONG escape, ULONG cjIn, PVOID in, ULONG cjOut, PVOID out) {
  FakeDriverCall call = SurfaceCall(INDEX_DrvEscape, so);
  call.value = escape;
  Note(call);
  // Copies the shorter of the two lengths, so neither buffer is overrun: 10 bytes in and 4 out
  // copy 4.
  if (in && out) std::memcpy(out, in, cjIn < cjOut ? cjIn : cjOut);
  // The escape number is part of the answer, so a test can tell that the result came from this
  // call and not from a fixed value on the way.
  return kFakeEscapeAnswer + escape;
}

// --- drawing calls: what they were handed ----------------------------------------------
void KeepDraw(const FakeDrawCall& call) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_drawCalls.push_back(call);
}

void ReadPath(PATHOBJ* path, FakeDrawCall* call) {
  if (!path) return;
  call->pathFlags = path->fl;
  PATHOBJ_vEnumStart(path);
  BOOL more = TRUE;
  while (more) {
    PATHDATA run{};
    // The last run comes with FALSE, so the run is handled before the loop looks at more.
    more = PATHOBJ_bEnum(path, &run);
    // The continue goes back to the loop condition. Once the run table is full, the rest of the
    // path is still enumerated but no longer stored.
    if (run.count == 0 || call->runCount == kFakeMaxRuns) continue;
    call->runFlags[call->runCount] = run.flags;
    call->runPoints[call->runCount++] = run.count;
    // The points of all runs lie one after another in a single array, and runPoints tells where
    // each run ends. When the array is full, runPoints still holds the run's real count.
    for (ULONG i = 0; i < run.count && call->pointCount < kFakeMaxPoints; ++i) call->points[call->pointCount++] = run.pptfx[i];
  }
}

void ReadClip(CLIPOBJ* clip, FakeDrawCall* call) {
  if (!clip) return;
  call->clipComplexity = clip->iDComplexity;
  call->clipBounds = clip->rclBounds;
  // A trivial clip has bounds but no rectangles worth listing.
  if (clip->iDComplexity == DC_TRIVIAL) return;
  // A fixed direction makes the recorded order independent of how the clip stores its rectangles.
  CLIPOBJ_cEnumStart(clip, TRUE, CT_RECTANGLES, CD_RIGHTDOWN, 0);
  // Laid out like an ENUMRECTS with room for four rectangles, so a larger clip arrives in several
  // batches.
  struct {
    ULONG c;
    RECTL rects[4];
  } batch;
  BOOL more = TRUE;
  while (more) {
    more = CLIPOBJ_bEnum(clip, sizeof batch, reinterpret_cast<ULONG*>(&batch));
    // Rectangles past kFakeMaxRects are dropped, but the enumeration still runs to its end.
    for (ULONG i = 0; i < batch.c && call->clipCount < kFakeMaxRects; ++i) call->clipRects[call->clipCount++] = batch.rects[i];
  }
}

void ReadLine(LINEATTRS* line, XFORMOBJ* xform, FakeDrawCall* call) {
  if (line) {
    call->hasLine = TRUE;
    call->line = *line;
    // The style array belongs to the caller, so up to 16 entries are copied here. cstyle keeps the
    // original count, which may be larger.
    for (ULONG i = 0; line->pstyle && i < line->cstyle && i < 16; ++i) call->style[i] = line->pstyle[i];
    // The copied structure would otherwise hold a pointer that is stale by the time a test reads
    // it.
    call->line.pstyle = nullptr;
  }
  if (xform) {
    call->hasXform = TRUE;
    call->xformComplexity = XFORMOBJ_iGetXform(xform, &call->xform);
  }
}

FakeDrawCall DrawCall(ULONG index) {
  FakeDrawCall call{};
  call.index = index;
  // Preset so that a call without a brush does not look like solid black, whose colour value is 0.
  call.strokeColour = call.fillColour = call.opaqueColour = TARN_NOT_SOLID;
  return call;
}

// The drawing entries share this pattern: note the call, copy what the arguments hold, keep the
// record, and only then answer with the failure setting. A call made to fail is thus still
// recorded in full.
BOOL WINAPI FakeStrokePath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* brush, POINTL*,
                           LINEATTRS* line, MIX mix) {
  Note(SurfaceCall(INDEX_DrvStrokePath, so));
  FakeDrawCall call = DrawCall(INDEX_DrvStrokePath);
  ReadPath(path, &call);
  ReadClip(clip, &call);
  ReadLine(line, xform, &call);
  if (brush) call.strokeColour = brush->iSolidColor;
  call.mix = mix;
  KeepDraw(call);
  return !Fails(INDEX_DrvStrokePath);
}

// What the fake keeps of a brush it realises.
struct FakeRealized {
  // Filled in by FakeRealizeBrush, in memory obtained from BRUSHOBJ_pvAllocRbrush, and read back
  // by ReadRealized. It must be plain data, since no constructor or destructor runs for it.
  ULONG style, format;
  SIZEL size;
  ULONG colours[2];
  BYTE row[8];
};

void ReadRealized(BRUSHOBJ* brush, FakeDrawCall* call) {
  // A solid brush is described by its colour alone and has no realisation to ask for.
  if (brush == nullptr || brush->iSolidColor != TARN_NOT_SOLID) return;
  // The first request for a brush can make the engine call FakeRealizeBrush, which locks g_lock
  // through Note, so this must not run with the lock held.
  const auto* realized = static_cast<const FakeRealized*>(BRUSHOBJ_pvGetRbrush(brush));
  if (realized == nullptr) return;
  call->realised = TRUE;
  call->brushStyle = realized->style;
  call->brushFormat = realized->format;
  call->brushSize = realized->size;
  std::memcpy(call->brushColours, realized->colours, sizeof call->brushColours);
  std::memcpy(call->brushRow, realized->row, sizeof call->brushRow);
}

BOOL WINAPI FakeRealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ*, XLATEOBJ* xlate,
                             ULONG hatch) {
  Note(SurfaceCall(INDEX_DrvRealizeBrush, target));
  // FALSE leaves the brush without a realisation, and ReadRealized then leaves realised unset.
  if (Fails(INDEX_DrvRealizeBrush) || pattern == nullptr) return FALSE;
  auto* realized = static_cast<FakeRealized*>(BRUSHOBJ_pvAllocRbrush(brush, sizeof(FakeRealized)));
  if (realized == nullptr) return FALSE;
  realized->style = hatch;
  realized->format = pattern->iBitmapFormat;
  realized->size = pattern->sizlBitmap;
  const auto* top = static_cast<const BYTE*>(pattern->pvScan0);
  // lDelta is negative for bottom-up bitmaps, while pvScan0 points at the top row in either case.
  // Only the length of a row is wanted here.
  const LONG rowBytes = pattern->lDelta < 0 ? -pattern->lDelta : pattern->lDelta;
  // At most eight bytes, the size of the row field; a shorter row leaves the rest of the field as
  // it was allocated.
  std::memcpy(realized->row, top, rowBytes < 8 ? static_cast<std::size_t>(rowBytes) : 8);
  for (ULONG i = 0; i < 2; ++i) {
    // For indexed formats the value is the index itself, so the two colours are the translations
    // of entries 0 and 1. For 16, 24 and 32 bits a pixel they are those of the first two pixels in
    // the top row.
    ULONG value = i;
    if (pattern->iBitmapFormat == BMF_16BPP) {
      USHORT pixel;
      std::memcpy(&pixel, top + 2 * i, sizeof pixel);
      value = pixel;
    } else if (pattern->iBitmapFormat == BMF_24BPP) {
      // The first byte is the lowest: 0x11, 0x22, 0x33 become 0x332211.
      value = top[3 * i] | top[3 * i + 1] << 8 | top[3 * i + 2] << 16;
    } else if (pattern->iBitmapFormat == BMF_32BPP) {
      std::memcpy(&value, top + 4 * i, sizeof value);
    }
    // Translated to the device's colours at realisation time, because the XLATEOBJ is only
    // available during this call.
    realized->colours[i] = XLATEOBJ_iXlate(xlate, value);
  }
  return TRUE;
}

// The source of a blit and its pixel at (x, y), read by the bitmap's format.
void ReadSource(SURFOBJ* source, XLATEOBJ* xlate, LONG x, LONG y, FakeDrawCall* call) {
  call->hasSource = source != nullptr;
  if (!source) return;
  call->sourceFormat = source->iBitmapFormat;
  call->sourceSize = source->sizlBitmap;
  // A start point outside the bitmap leaves sourcePixel at 0 instead of reading beyond the rows.
  if (x < 0 || y < 0 || x >= source->sizlBitmap.cx || y >= source->sizlBitmap.cy) return;
  // Computed as a signed, pointer-sized product, so a bottom-up bitmap with a negative lDelta
  // steps the right way.
  const BYTE* row = static_cast<const BYTE*>(source->pvScan0) + static_cast<std::ptrdiff_t>(y) * source->lDelta;
  ULONG value = 0;
  switch (source->iBitmapFormat) {
    // The leftmost pixel is the highest bit: x = 10 is in byte 1, shifted right by 7 - 2 = 5.
    case BMF_1BPP: value = (row[x / 8] >> (7 - x % 8)) & 1; break;
    // Even columns are in the high half of the byte, odd ones in the low half.
    case BMF_4BPP: value = x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0xF; break;
    case BMF_8BPP: value = row[x]; break;
    case BMF_16BPP: value = row[2 * x] | row[2 * x + 1] << 8; break;
    case BMF_24BPP: value = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16; break;
    // Formats not listed are read as four bytes a pixel, the layout of BMF_32BPP.
    default: std::memcpy(&value, row + 4 * x, sizeof value); break;
  }
  call->sourcePixel = XLATEOBJ_iXlate(xlate, value);
}

// DrvStretchBlt and DrvStretchBltROP alike (no brush for the first).
FakeDrawCall StretchCall(ULONG index, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* target,
                         RECTL* sourceRect, ULONG mode) {
  FakeDrawCall call = DrawCall(index);
  ReadClip(clip, &call);
  if (target) call.target = *target;
  if (sourceRect) call.sourceRect = *sourceRect;
  // The one pixel sampled is the top left of the source rectangle; without a rectangle it is the
  // one at (0, 0).
  ReadSource(source, xlate, call.sourceRect.left, call.sourceRect.top, &call);
  call.stretchMode = mode;
  return call;
}

BOOL WINAPI FakeStretchBltRop(SURFOBJ* so, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* xlate, COLORADJUSTMENT*,
                              POINTL*, RECTL* target, RECTL* sourceRect, POINTL*, ULONG mode, BRUSHOBJ* brush,
                              DWORD rop4) {
  Note(SurfaceCall(INDEX_DrvStretchBltROP, so));
  FakeDrawCall call = StretchCall(INDEX_DrvStretchBltROP, source, clip, xlate, target, sourceRect, mode);
  call.rop4 = rop4;
  // Only the colour is kept: unlike FakeBitBlt, this entry does not ask for a pattern brush to be
  // realised, so such a brush shows as TARN_NOT_SOLID.
  if (brush) call.fillColour = brush->iSolidColor;
  KeepDraw(call);
  return !Fails(INDEX_DrvStretchBltROP);
}

BOOL WINAPI FakeStretchBlt(SURFOBJ* so, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* xlate, COLORADJUSTMENT*,
                           POINTL*, RECTL* target, RECTL* sourceRect, POINTL*, ULONG mode) {
  Note(SurfaceCall(INDEX_DrvStretchBlt, so));
  KeepDraw(StretchCall(INDEX_DrvStretchBlt, source, clip, xlate, target, sourceRect, mode));
  return !Fails(INDEX_DrvStretchBlt);
}

BOOL WINAPI FakeTransparentBlt(SURFOBJ* so, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* target,
                               RECTL* sourceRect, ULONG colour, ULONG) {
  Note(SurfaceCall(INDEX_DrvTransparentBlt, so));
  // This call has no stretch mode, so 0 is recorded.
  FakeDrawCall call = StretchCall(INDEX_DrvTransparentBlt, source, clip, xlate, target, sourceRect, 0);
  // Kept as passed, while sourcePixel has been through the XLATEOBJ; the two are not directly
  // comparable unless the translation is an identity.
  call.transparentColour = colour;
  KeepDraw(call);
  return !Fails(INDEX_DrvTransparentBlt);
}

BOOL WINAPI FakeCopyBits(SURFOBJ* so, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* target,
                         POINTL* sourcePoint) {
  Note(SurfaceCall(INDEX_DrvCopyBits, so));
  FakeDrawCall call = DrawCall(INDEX_DrvCopyBits);
  ReadClip(clip, &call);
  if (target) call.target = *target;
  // The call gives only a source point, the size being that of the target. It is stored as an
  // empty rectangle with both corners at that point.
  if (sourcePoint) call.sourceRect = RECTL{sourcePoint->x, sourcePoint->y, sourcePoint->x, sourcePoint->y};
  ReadSource(source, xlate, call.sourceRect.left, call.sourceRect.top, &call);
  KeepDraw(call);
  return !Fails(INDEX_DrvCopyBits);
}

BOOL WINAPI FakeBitBlt(SURFOBJ* so, SURFOBJ* source, SURFOBJ*, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* target,
                       POINTL* sourcePoint, POINTL*, BRUSHOBJ* brush, POINTL*, ROP4 rop4) {
  Note(SurfaceCall(INDEX_DrvBitBlt, so));
  FakeDrawCall call = DrawCall(INDEX_DrvBitBlt);
  ReadClip(clip, &call);
  if (target) call.target = *target;
  call.rop4 = rop4;
  if (sourcePoint) call.sourceRect = RECTL{sourcePoint->x, sourcePoint->y, sourcePoint->x, sourcePoint->y};
  // With no source, as in a plain pattern fill, hasSource stays FALSE and no pixel is read.
  ReadSource(source, xlate, call.sourceRect.left, call.sourceRect.top, &call);
  if (brush) call.fillColour = brush->iSolidColor;
  // Does nothing for a null or solid brush; a pattern brush is realised here if it has not been
  // yet.
  ReadRealized(brush, &call);
  KeepDraw(call);
  return !Fails(INDEX_DrvBitBlt);
}

BOOL WINAPI FakeFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, BRUSHOBJ* brush, POINTL*, MIX mix, FLONG options) {
  Note(SurfaceCall(INDEX_DrvFillPath, so));
  FakeDrawCall call = DrawCall(INDEX_DrvFillPath);
  ReadPath(path, &call);
  ReadClip(clip, &call);
  if (brush) call.fillColour = brush->iSolidColor;
  ReadRealized(brush, &call);
  call.mix = mix;
  call.fillOptions = options;
  KeepDraw(call);
  return !Fails(INDEX_DrvFillPath);
}

BOOL WINAPI FakeStrokeAndFillPath(SURFOBJ* so, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* xform, BRUSHOBJ* stroke,
                                  LINEATTRS* line, BRUSHOBJ* fill, POINTL*, MIX mix, FLONG options) {
  Note(SurfaceCall(INDEX_DrvStrokeAndFillPath, so));
  FakeDrawCall call = DrawCall(INDEX_DrvStrokeAndFillPath);
  ReadPath(path, &call);
  ReadClip(clip, &call);
  ReadLine(line, xform, &call);
  if (stroke) call.strokeColour = stroke->iSolidColor;
  if (fill) call.fillColour = fill->iSolidColor;
  // Only the fill brush is asked for its realisation; of the stroke brush just the colour is
  // recorded.
  ReadRealized(fill, &call);
  call.mix = mix;
  call.fillOptions = options;
  KeepDraw(call);
  return !Fails(INDEX_DrvStrokeAndFillPath);
}

// Reads the string and, for fonts with glyph images, renders every glyph
// as a driver downloading bitmaps does.
BOOL WINAPI FakeTextOut(SURFOBJ* so, STROBJ* string, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                        BRUSHOBJ* fore, BRUSHOBJ* opaqueBrush, POINTL*, MIX mix) {
  Note(SurfaceCall(INDEX_DrvTextOut, so));
  FakeDrawCall call = DrawCall(INDEX_DrvTextOut);
  ReadClip(clip, &call);
  call.mix = mix;
  if (fore) call.strokeColour = fore->iSolidColor;
  if (opaque) {
    call.hasOpaque = TRUE;
    call.opaque = *opaque;
    if (opaqueBrush) call.opaqueColour = opaqueBrush->iSolidColor;
  }
  // The extra rectangles, such as underlines, form an array that ends with an all-zero rectangle.
  // Or-ing the four edges is zero only for that one. At most four are kept.
  for (; extra && call.extraCount < 4 && (extra->left | extra->top | extra->right | extra->bottom) != 0; ++extra)
    call.extra[call.extraCount++] = *extra;
  if (font) {
    call.fontType = font->flFontType;
    call.face = font->iFace;
    XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &call.fontXform);
    // The metrics hold byte offsets from their own start, not pointers, so the face name is found
    // by adding dpwszFaceName to the address of the structure.
    if (IFIMETRICS* ifi = FONTOBJ_pifi(font))
      CopyText(call.fontFace, 64, reinterpret_cast<const WCHAR*>(reinterpret_cast<BYTE*>(ifi) + ifi->dpwszFaceName));
    // Only the size is recorded; the pointer to the file is not kept.
    FONTOBJ_pvTrueTypeFontFile(font, &call.fontFileSize);
  }
  if (string) {
    call.glyphCount = string->cGlyphs;
    call.accel = string->flAccel;
    call.background = string->rclBkGround;
    // One more than the glyph limit, for the terminating zero.
    CopyText(call.text, kFakeMaxGlyphs + 1, string->pwszOrg);
    STROBJ_vEnumStart(string);
    // Counts across batches, so the glyphs of a string given in parts still end up in one
    // continuous list.
    ULONG at = 0;
    BOOL more = TRUE;
    while (more) {
      ULONG n = 0;
      GLYPHPOS* glyphs = nullptr;
      more = STROBJ_bEnum(string, &n, &glyphs);
      for (ULONG i = 0; i < n && at < kFakeMaxGlyphs; ++i, ++at) {
        FakeGlyph& g = call.glyphs[at];
        g.hg = glyphs[i].hg;
        g.ptl = glyphs[i].ptl;
        // Device fonts have no images to fetch; handle and position are recorded already, and
        // rendered stays 0.
        if (!font || (font->flFontType & FO_TYPE_DEVICE)) continue;
        HGLYPH hg = glyphs[i].hg;
        void* out = nullptr;
        // The engine gives one glyph a call. A glyph it refuses is skipped but keeps its place in
        // the list.
        if (FONTOBJ_cGetGlyphs(font, FO_GLYPHBITS, 1, &hg, &out) != 1) continue;
        auto* data = static_cast<GLYPHDATA*>(out);
        const GLYPHBITS* bits = data->gdf.pgb;
        // Rows are padded to whole bytes: an image 3 wide and 7 high takes (3 + 7) / 8 = 1 byte a
        // row, 7 in all.
        const ULONG bytes = (bits->sizlBitmap.cx + 7) / 8 * bits->sizlBitmap.cy;
        // An image that does not fit the record is left out whole, so rendered = 1 means that all
        // its bits are there.
        if (bytes > kFakeMaxGlyphBytes) continue;
        g.rendered = 1;
        g.origin = bits->ptlOrigin;
        g.size = bits->sizlBitmap;
        g.advance = data->fxD;
        // Copied at once because the image is the font's memory, and a request for the next glyph
        // may overwrite it.
        std::memcpy(g.bits, bits->aj, bytes);
      }
    }
  }
  KeepDraw(call);
  return !Fails(INDEX_DrvTextOut);
}

// --- the device font ------------------------------------------------------------------------
struct DeviceFontBlock {
  // Must stay the first member: the name offsets are counted from the start of the block but
  // applied to the address of ifi.
  IFIMETRICS ifi;
  WCHAR names[32];
};

// Static storage: the driver may be unloaded while the test still runs.
DeviceFontBlock g_deviceFont;

// Rebuilds the same static block on each call, so an earlier pointer stays valid and sees the same
// values. The caller has nothing to free.
IFIMETRICS* DeviceMetrics() {
  DeviceFontBlock& b = g_deviceFont;
  b = DeviceFontBlock{};
  IFIMETRICS& ifi = b.ifi;
  // The size covers the names as well, so copying cjThis bytes takes along the text the offsets
  // refer to.
  ifi.cjThis = sizeof b;
  // All four names share one string, the face name.
  ifi.dpwszFamilyName = ifi.dpwszFaceName = ifi.dpwszStyleName = ifi.dpwszUniqueName = offsetof(DeviceFontBlock, names);
  CopyText(b.names, 32, kFakeDeviceFace);
  ifi.fwdUnitsPerEm = kFakeDeviceEm;
  ifi.fwdWinAscender = kFakeDeviceAscent;
  ifi.fwdWinDescender = kFakeDeviceDescent;
  ifi.fwdAveCharWidth = ifi.fwdMaxCharInc = kFakeDeviceWidth;
  ifi.usWinWeight = 400;
  // The same range as the glyph set below: 0x20 to 0x7E.
  ifi.wcFirstChar = 0x20;
  ifi.wcLastChar = 0x7E;
  return &ifi;
}

PIFIMETRICS WINAPI FakeQueryFont(DHPDEV dhpdev, ULONG_PTR, ULONG face, ULONG_PTR* id) {
  Note(CallOf(INDEX_DrvQueryFont, dhpdev));
  if (id) *id = 0;
  // Faces are numbered from 1, and this driver has just one.
  if (face != 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return DeviceMetrics();
}

constexpr WCHAR kFirstDeviceChar = 0x20;
// 0x20 to 0x7E inclusive is 0x7E - 0x20 + 1 = 95. It has to agree with wcLastChar in
// DeviceMetrics.
constexpr USHORT kDeviceChars = 95;

// The set and its handles in one block, so that the run's pointer and cjThis refer to the same
// piece of memory.
struct GlyphSetBlock {
  FD_GLYPHSET set;
  HGLYPH handles[kDeviceChars];
};
GlyphSetBlock g_glyphSet;

PVOID WINAPI FakeQueryFontTree(DHPDEV dhpdev, ULONG_PTR, ULONG face, ULONG mode, ULONG_PTR* id) {
  Note(CallOf(INDEX_DrvQueryFontTree, dhpdev));
  if (id) *id = 0;
  // Other kinds of query, kerning pairs for instance, get null without an error being set.
  if (face != 1 || mode != QFT_GLYPHSET) return nullptr;
  GlyphSetBlock& s = g_glyphSet;
  s = GlyphSetBlock{};
  s.set.cjThis = sizeof s;
  s.set.flAccel = GS_16BIT_HANDLES;
  s.set.cGlyphsSupported = kDeviceChars;
  s.set.cRuns = 1;
  // One run is enough because the characters are consecutive; it fits the single WCRUN the
  // structure already contains.
  s.set.awcrun[0] = WCRUN{kFirstDeviceChar, kDeviceChars, s.handles};
  // Handles are offset from the character codes, so a test notices when a character is passed
  // where a handle belongs: 'A' becomes 0x41 + kFakeHandleBase.
  for (USHORT i = 0; i < kDeviceChars; ++i) s.handles[i] = kFirstDeviceChar + i + kFakeHandleBase;
  return &s.set;
}

// Every glyph is as wide as the font's average, scaled by the font transform.
BOOL WINAPI FakeQueryAdvanceWidths(DHPDEV dhpdev, FONTOBJ* font, ULONG, HGLYPH*, PVOID widths, ULONG count) {
  Note(CallOf(INDEX_DrvQueryAdvanceWidths, dhpdev));
  XFORML x{};
  if (!font || XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &x) == DDI_ERROR) return FALSE;
  // The length of the transformed x unit vector, so turning the font does not change its widths: a
  // quarter turn (0, 1) still gives 1, and a scale of 0.5 gives half. The factor 16 turns pixels
  // into 28.4.
  const double width = kFakeDeviceWidth * std::hypot(double(x.eM11), double(x.eM12)) * 16.0;
  // Widths are 16-bit values here, one for each glyph asked for; the handles are not looked at
  // because the font has a fixed pitch.
  for (ULONG i = 0; i < count; ++i) static_cast<USHORT*>(widths)[i] = static_cast<USHORT>(std::lround(width));
  return TRUE;
}

}  // namespace

// The driver's entry point: records the call, then hands the engine a function table filtered by
// the current options. FakeDrv_SetOptions must therefore come before the driver is enabled to have
// an effect on the table.
TARN_EXPORT BOOL WINAPI DrvEnableDriver(ULONG engineVersion, ULONG cj, DRVENABLEDATA* data) {
  FakeDriverCall call = CallOf(TARN_DDI_CALL_ENABLE_DRIVER);
  call.value = engineVersion;
  Note(call);
  if (Fails(TARN_DDI_CALL_ENABLE_DRIVER)) return FALSE;
  // Refused before data is written, so a short structure is not overrun.
  if (cj < sizeof(DRVENABLEDATA) || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  static const DRVFN kTable[] = {
      {INDEX_DrvEnablePDEV, Entry(&FakeEnablePdev)},       {INDEX_DrvCompletePDEV, Entry(&FakeCompletePdev)},
      {INDEX_DrvDisablePDEV, Entry(&FakeDisablePdev)},     {INDEX_DrvResetPDEV, Entry(&FakeResetPdev)},
      {INDEX_DrvEnableSurface, Entry(&FakeEnableSurface)}, {INDEX_DrvDisableSurface, Entry(&FakeDisableSurface)},
      {INDEX_DrvStartDoc, Entry(&FakeStartDoc)},           {INDEX_DrvStartPage, Entry(&FakeStartPage)},
      {INDEX_DrvSendPage, Entry(&FakeSendPage)},           {INDEX_DrvEndDoc, Entry(&FakeEndDoc)},
      {INDEX_DrvTextOut, Entry(&FakeTextOut)},             {INDEX_DrvQueryFont, Entry(&FakeQueryFont)},
      {INDEX_DrvQueryFontTree, Entry(&FakeQueryFontTree)}, {INDEX_DrvQueryAdvanceWidths, Entry(&FakeQueryAdvanceWidths)},
      {INDEX_DrvStrokePath, Entry(&FakeStrokePath)},       {INDEX_DrvFillPath, Entry(&FakeFillPath)},
      {INDEX_DrvStrokeAndFillPath, Entry(&FakeStrokeAndFillPath)},
      {INDEX_DrvEscape, Entry(&FakeEscape)},               {INDEX_DrvBitBlt, Entry(&FakeBitBlt)},
      {INDEX_DrvRealizeBrush, Entry(&FakeRealizeBrush)},   {INDEX_DrvCopyBits, Entry(&FakeCopyBits)},
      {INDEX_DrvStretchBlt, Entry(&FakeStretchBlt)},       {INDEX_DrvStretchBltROP, Entry(&FakeStretchBltRop)},
      {INDEX_DrvTransparentBlt, Entry(&FakeTransparentBlt)}};
  // The table the options leave (kept while the driver is loaded).
  static DRVFN table[sizeof kTable / sizeof kTable[0]];
  // Covers the static table as well as g_options, since each enable rewrites the table in place.
  std::lock_guard<std::mutex> lock(g_lock);
  ULONG n = 0;
  for (const DRVFN& entry : kTable) {
    if ((g_options & kFakeNoEscape) && entry.iFunc == INDEX_DrvEscape) continue;
    if ((g_options & kFakeNoPaths) && (entry.iFunc == INDEX_DrvStrokePath || entry.iFunc == INDEX_DrvFillPath ||
                                       entry.iFunc == INDEX_DrvStrokeAndFillPath))
      continue;
    // Entries are packed without gaps. After a shorter second run, old entries remain behind n, so
    // readers must go by the count and not by the array size.
    table[n++] = entry;
  }
  data->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  data->c = n;
  data->pdrvfn = table;
  return TRUE;
}

// Nothing is freed here; PDEVs are released through their own entry, and FakeDrv_LivePdevs shows
// any that were not.
TARN_EXPORT void WINAPI DrvDisableDriver() { Note(CallOf(TARN_DDI_CALL_DISABLE_DRIVER)); }

// Clears the records, failures and options between tests. The count of live PDEVs stays, because
// the PDEVs themselves do.
TARN_EXPORT void FakeDrv_Reset() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_calls.clear();
  g_drawCalls.clear();
  g_failures.clear();
  g_options = 0;
}

TARN_EXPORT void FakeDrv_Fail(ULONG index, DWORD error) {
  std::lock_guard<std::mutex> lock(g_lock);
  // A second setting for the same entry replaces the error code, which keeps one failure per index
  // in the list.
  for (auto& [failing, code] : g_failures) {
    if (failing == index) {
      code = error;
      return;
    }
  }
  g_failures.emplace_back(index, error);
}

TARN_EXPORT void FakeDrv_SetOptions(ULONG options) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_options = options;
}

TARN_EXPORT ULONG FakeDrv_GetCalls(FakeDriverCall* calls, ULONG capacity) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Fills no more than capacity records, oldest first, but returns the full count. A null array
  // just asks for the number.
  for (ULONG i = 0; calls && i < g_calls.size() && i < capacity; ++i) calls[i] = g_calls[i];
  return static_cast<ULONG>(g_calls.size());
}

TARN_EXPORT ULONG FakeDrv_LivePdevs() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_livePdevs;
}

TARN_EXPORT ULONG FakeDrv_GetDrawCalls(FakeDrawCall* calls, ULONG capacity) {
  std::lock_guard<std::mutex> lock(g_lock);
  // The same rules as FakeDrv_GetCalls, for the detailed drawing records. Calls that do not draw
  // are absent here, so positions in the two lists do not correspond.
  for (ULONG i = 0; calls && i < g_drawCalls.size() && i < capacity; ++i) calls[i] = g_drawCalls[i];
  return static_cast<ULONG>(g_drawCalls.size());
}
