// The fake printer graphics driver of the front's tests (see fake_driver.h).
#include "fake_driver.h"

#include <cstring>
#include <utility>
#include <mutex>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"

namespace {

struct FakePdev {
  HDEV hdev = nullptr;
  HSURF surface = nullptr;
  ULONG dpi = kFakeDefaultDpi;
};

std::mutex g_lock;
std::vector<FakeDriverCall> g_calls;
// (A vector, not a map: a map's node construction would make the module
// unloadable, through a unique symbol.)
std::vector<std::pair<ULONG, DWORD>> g_failures;  // entry index, last error
ULONG g_options = 0;
ULONG g_livePdevs = 0;

void CopyText(WCHAR* to, size_t capacity, const WCHAR* from) {
  size_t n = 0;
  for (; from && from[n] && n + 1 < capacity; ++n) to[n] = from[n];
  to[n] = 0;
}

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
  for (const auto& [failing, error] : g_failures) {
    if (failing == index) {
      SetLastError(error);
      return true;
    }
  }
  return false;
}

FakePdev* PdevOf(DHPDEV p) { return static_cast<FakePdev*>(p); }

template <class F>
PFN Entry(F f) {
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
  if (cjCaps < sizeof(GDIINFO) || cjDevInfo < sizeof(DEVINFO) || !gdi || !devInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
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
  gdi->ulHorzRes = kFakeHorzSize * pdev->dpi * 10 / 254;
  gdi->ulVertRes = kFakeVertSize * pdev->dpi * 10 / 254;
  gdi->cBitsPixel = 24;
  gdi->cPlanes = 1;
  gdi->ulNumColors = 256;
  gdi->flTextCaps = TC_RA_ABLE | TC_UA_ABLE;
  gdi->ulDACRed = gdi->ulDACGreen = gdi->ulDACBlue = 8;
  gdi->ulAspectX = gdi->ulAspectY = 100;
  gdi->ulAspectXY = 141;
  gdi->ptlPhysOffset = POINTL{kFakeOffsetX, kFakeOffsetY};
  gdi->szlPhysSize = SIZEL{kFakePhysWidth, kFakePhysHeight};
  *devInfo = DEVINFO{};
  devInfo->cFonts = kFakeFonts;
  std::lock_guard<std::mutex> lock(g_lock);
  ++g_livePdevs;
  return pdev;
}

void WINAPI FakeCompletePdev(DHPDEV dhpdev, HDEV hdev) {
  FakeDriverCall call = CallOf(INDEX_DrvCompletePDEV, dhpdev);
  call.hdev = hdev;
  Note(call);
  PdevOf(dhpdev)->hdev = hdev;
}

void WINAPI FakeDisablePdev(DHPDEV dhpdev) {
  Note(CallOf(INDEX_DrvDisablePDEV, dhpdev));
  delete PdevOf(dhpdev);
  std::lock_guard<std::mutex> lock(g_lock);
  --g_livePdevs;
}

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
  SIZEL size{static_cast<LONG>(kFakeHorzSize * pdev->dpi * 10 / 254), static_cast<LONG>(kFakeVertSize * pdev->dpi * 10 / 254)};
  HSURF surface = EngCreateDeviceSurface(dhpdev, size, BMF_24BPP);
  if (!surface) return nullptr;
  if (!EngAssociateSurface(surface, pdev->hdev, HOOK_BITBLT | HOOK_TEXTOUT)) {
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
  if (Fails(INDEX_DrvStartPage)) return FALSE;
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
  if (in && out) std::memcpy(out, in, cjIn < cjOut ? cjIn : cjOut);
  return kFakeEscapeAnswer + escape;
}

}  // namespace

TARN_EXPORT BOOL WINAPI DrvEnableDriver(ULONG engineVersion, ULONG cj, DRVENABLEDATA* data) {
  FakeDriverCall call = CallOf(TARN_DDI_CALL_ENABLE_DRIVER);
  call.value = engineVersion;
  Note(call);
  if (Fails(TARN_DDI_CALL_ENABLE_DRIVER)) return FALSE;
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
      {INDEX_DrvEscape, Entry(&FakeEscape)}};  // last: left out with kFakeNoEscape
  std::lock_guard<std::mutex> lock(g_lock);
  data->iDriverVersion = DDI_DRIVER_VERSION_NT4;
  data->c = sizeof kTable / sizeof kTable[0] - ((g_options & kFakeNoEscape) ? 1 : 0);
  data->pdrvfn = const_cast<DRVFN*>(kTable);
  return TRUE;
}

TARN_EXPORT void WINAPI DrvDisableDriver() { Note(CallOf(TARN_DDI_CALL_DISABLE_DRIVER)); }

TARN_EXPORT void FakeDrv_Reset() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_calls.clear();
  g_failures.clear();
  g_options = 0;
}

TARN_EXPORT void FakeDrv_Fail(ULONG index, DWORD error) {
  std::lock_guard<std::mutex> lock(g_lock);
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
  for (ULONG i = 0; calls && i < g_calls.size() && i < capacity; ++i) calls[i] = g_calls[i];
  return static_cast<ULONG>(g_calls.size());
}

TARN_EXPORT ULONG FakeDrv_LivePdevs() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_livePdevs;
}
