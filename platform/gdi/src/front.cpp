// The GDI front for printer device contexts: loads the printer's graphics
// driver, enables it once per loaded module, and drives each device
// context's PDEV and surface through the driver's DRVFN table in the order
// the graphics engine does.
//
// Device contexts and loaded drivers are this copy's own (the host's): a
// driver never calls the front. Their tables are behind one lock each; the
// calls on one device context come from one thread at a time, as with GDI.
// The driver lock is held while a driver is enabled or disabled, so that two
// device contexts opening at once enable it once.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine_internal.h"
#include "front_internal.h"
#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winspool.h"

namespace tarn::gdi::front {
namespace {

// The entries a printer driver's table must have: without them a device
// context could be neither made nor taken down.
constexpr ULONG kRequiredEntries[] = {INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisablePDEV,
                                      INDEX_DrvEnableSurface, INDEX_DrvDisableSurface};

std::mutex g_driverLock;
std::map<HMODULE, LoadedDriver> g_drivers;

std::mutex g_stateLock;  // device contexts and the call record
std::unordered_set<DeviceContext*> g_deviceContexts;
bool g_recording = false;
std::vector<ULONG> g_calls;


// Keeps the last error of a failure while the steps before it are undone.
class KeepLastError {
 public:
  KeepLastError() : error_(GetLastError()) {}
  ~KeepLastError() { SetLastError(error_); }
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;

 private:
  DWORD error_;
};

template <class F>
F ExportAs(FARPROC p) {
  return reinterpret_cast<F>(p);
}

// --- drivers -------------------------------------------------------------------------------
// The answer of a spooler query `query(buffer, size, &needed)` in a buffer
// of the size it asks for (aligned for its records); empty, with the last
// error set, when it fails.
template <class Query>
std::vector<std::uint64_t> SpoolerAnswer(Query query) {
  DWORD needed = 0;
  query(nullptr, 0, &needed);
  if (needed == 0) return {};
  std::vector<std::uint64_t> buffer((needed + 7) / 8);
  if (!query(reinterpret_cast<LPBYTE>(buffer.data()), needed, &needed)) return {};
  return buffer;
}

// The driver file of the printer (a Windows path) and its plug-in (the
// configuration file; empty when the record names none), from its driver
// record.
bool DriverFilesOf(HANDLE printer, std::u16string* path, std::u16string* plugin) {
  std::vector<std::uint64_t> answer = SpoolerAnswer([printer](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterDriverW(printer, nullptr, 2, buffer, size, needed);
  });
  if (answer.empty()) return false;
  auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(answer.data());
  if (!info->pDriverPath || !*info->pDriverPath) {
    SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
    return false;
  }
  *path = info->pDriverPath;
  *plugin = info->pConfigFile ? info->pConfigFile : u"";
  return true;
}

// Loads the printer's plug-in for the device context when it has a
// document-event entry; a printer without one prints without events.
void LoadPlugin(DeviceContext& dc, const std::u16string& file) {
  if (file.empty()) return;
  HMODULE module = LoadLibraryW(file.c_str());
  if (!module) return;
  auto entry = ExportAs<PFN_DrvDocumentEvent>(GetProcAddress(module, "DrvDocumentEvent"));
  if (!entry) {
    FreeLibrary(module);
    return;
  }
  dc.plugin = module;
  dc.documentEvent = entry;
}

// One document event to the plug-in; success without a plug-in, and for
// the plug-in's own calls on the device context inside an event.
int DocumentEvent(DeviceContext& dc, HDC hdc, int event, ULONG inSize, PVOID in, ULONG outSize = 0,
                  PVOID out = nullptr) {
  if (!dc.documentEvent || dc.inEvent) return DOCUMENTEVENT_SUCCESS;
  dc.inEvent = true;
  const int result = dc.documentEvent(dc.printer, hdc, event, inSize, in, outSize, out);
  dc.inEvent = false;
  return result;
}
int DocumentEvent(DeviceContext& dc, int event, ULONG inSize = 0, PVOID in = nullptr) {
  return DocumentEvent(dc, static_cast<HDC>(&dc), event, inSize, in);
}

void DisableDriver(LoadedDriver& driver) {
  if (auto disable = ExportAs<PFN_DrvDisableDriver>(GetProcAddress(driver.module, "DrvDisableDriver"))) {
    RecordCall(TARN_DDI_CALL_DISABLE_DRIVER);
    disable();
  }
}

// The loaded driver of `module` (which this device context loaded once
// more), enabled on its first device context; null with the driver's last
// error when it cannot be enabled.
LoadedDriver* AttachDriver(HMODULE module) {
  std::lock_guard<std::mutex> lock(g_driverLock);
  auto it = g_drivers.find(module);
  if (it != g_drivers.end()) {
    ++it->second.deviceContexts;
    return &it->second;
  }
  auto enable = ExportAs<PFN_DrvEnableDriver>(GetProcAddress(module, "DrvEnableDriver"));
  if (!enable) return nullptr;
  LoadedDriver driver;
  driver.module = module;
  DRVENABLEDATA data{};
  RecordCall(TARN_DDI_CALL_ENABLE_DRIVER);
  if (!enable(DDI_DRIVER_VERSION_NT4, sizeof data, &data)) return nullptr;
  for (ULONG i = 0; data.pdrvfn && i < data.c; ++i)
    if (data.pdrvfn[i].iFunc <= INDEX_LAST) driver.table[data.pdrvfn[i].iFunc] = data.pdrvfn[i].pfn;
  for (ULONG index : kRequiredEntries) {
    if (!driver.table[index]) {
      DisableDriver(driver);
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
  }
  driver.deviceContexts = 1;
  return &g_drivers.emplace(module, driver).first->second;
}

// Lets go of the driver for one device context: the last one disables it.
// Either way the device context's load of the module is undone.
void DetachDriver(LoadedDriver* driver) {
  std::lock_guard<std::mutex> lock(g_driverLock);
  HMODULE module = driver->module;
  if (--driver->deviceContexts == 0) {
    DisableDriver(*driver);
    g_drivers.erase(module);
  }
  FreeLibrary(module);
}

// --- PDEVs ---------------------------------------------------------------------------------
// A DEVMODE the driver may read and write: the caller's dmSize +
// dmDriverExtra bytes, at least a whole public part (zeros beyond).
std::vector<std::uint64_t> CopyDevmode(const DEVMODEW* dm) {
  if (!dm) return {};
  std::size_t size = std::size_t(dm->dmSize) + dm->dmDriverExtra;
  std::vector<std::uint64_t> copy((std::max(size, sizeof(DEVMODEW)) + 7) / 8);
  std::memcpy(copy.data(), dm, size);
  return copy;
}

// The printer's own DEVMODE from the spooler; empty when it has none.
bool PrinterDevmode(HANDLE printer, std::vector<std::uint64_t>* devmode) {
  std::vector<std::uint64_t> answer = SpoolerAnswer([printer](LPBYTE buffer, DWORD size, LPDWORD needed) {
    return GetPrinterW(printer, 2, buffer, size, needed);
  });
  if (answer.empty()) return false;
  *devmode = CopyDevmode(reinterpret_cast<const PRINTER_INFO_2W*>(answer.data())->pDevMode);
  return true;
}

DEVMODEW* DevmodeOf(std::vector<std::uint64_t>& devmode) {
  return devmode.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode.data());
}

// DrvEnablePDEV for a new engine device; null with the driver's last error.
std::unique_ptr<Pdev> EnablePdev(DeviceContext& dc, DEVMODEW* devmode) {
  auto pdev = std::make_unique<Pdev>();
  pdev->hdev = tarn::gdi::CreateEngineDevice();
  if (!pdev->hdev) return nullptr;
  HSURF patterns[HS_DDI_MAX] = {};
  pdev->dhpdev = Call<PFN_DrvEnablePDEV>(dc, INDEX_DrvEnablePDEV, devmode, static_cast<LPWSTR>(nullptr),
                                         static_cast<ULONG>(HS_DDI_MAX), patterns,
                                         static_cast<ULONG>(sizeof(GDIINFO)), &pdev->gdiInfo,
                                         static_cast<ULONG>(sizeof(DEVINFO)), &pdev->devInfo, pdev->hdev,
                                         dc.printerName.data(), dc.printer);
  if (!pdev->dhpdev) {
    KeepLastError keep;
    tarn::gdi::DeleteEngineDevice(pdev->hdev);
    return nullptr;
  }
  return pdev;
}

// Disables what of the PDEV is enabled: surface, PDEV, engine device.
void DisablePdev(DeviceContext& dc, Pdev& pdev) {
  KeepLastError keep;
  if (pdev.surface) Call<PFN_DrvDisableSurface>(dc, INDEX_DrvDisableSurface, pdev.dhpdev);
  pdev.surface = nullptr;
  if (pdev.dhpdev) Call<PFN_DrvDisablePDEV>(dc, INDEX_DrvDisablePDEV, pdev.dhpdev);
  pdev.dhpdev = nullptr;
  if (pdev.hdev) tarn::gdi::DeleteEngineDevice(pdev.hdev);
  pdev.hdev = nullptr;
}


// DrvCompletePDEV and DrvEnableSurface; false with the driver's last error
// (the PDEV then still needs disabling).
bool CompletePdev(DeviceContext& dc, Pdev& pdev) {
  Call<PFN_DrvCompletePDEV>(dc, INDEX_DrvCompletePDEV, pdev.dhpdev, pdev.hdev);
  pdev.surface = Call<PFN_DrvEnableSurface>(dc, INDEX_DrvEnableSurface, pdev.dhpdev);
  if (!pdev.surface) return false;
  TarnSurfaceInfo info{};
  if (!tarn_GetSurfaceInfo(pdev.surface, &info)) {
    SetLastError(ERROR_INVALID_HANDLE);  // not a surface of the engine
    return false;
  }
  SurfaceObject(pdev);
  return true;
}

bool StartDriverDocument(DeviceContext& dc, Pdev& pdev) {
  if (!Has(dc, INDEX_DrvStartDoc)) return true;
  return Call<PFN_DrvStartDoc>(dc, INDEX_DrvStartDoc, SurfaceObject(pdev), dc.documentName.data(), dc.jobId);
}

bool EndDriverDocument(DeviceContext& dc, FLONG flags) {
  if (!Has(dc, INDEX_DrvEndDoc)) return true;
  return Call<PFN_DrvEndDoc>(dc, INDEX_DrvEndDoc, SurfaceObject(*dc.pdev), flags);
}

void EndDocumentState(DeviceContext& dc) {
  dc.inDocument = false;
  dc.inPage = false;
  dc.jobId = 0;
  dc.documentName.clear();
}

// The spooler's step that follows the driver's, taken whatever the driver
// answered; true when both succeeded. The driver's failure keeps its last
// error.
bool ThenSpooler(bool driverOk, BOOL(WINAPI* step)(HANDLE), HANDLE printer) {
  if (driverOk) return step(printer);
  KeepLastError keep;
  step(printer);
  return false;
}

// Ends the running document as aborted; false when the driver or the
// spooler failed.
bool AbortDocument(DeviceContext& dc) {
  bool ok = ThenSpooler(EndDriverDocument(dc, ED_ABORTDOC), AbortPrinter, dc.printer);
  EndDocumentState(dc);
  return ok;
}

// The device context of a running document; null with the last error set
// when it is unknown or no document runs.
DeviceContext* FindDocument(HDC hdc) {
  DeviceContext* dc = FindDc(hdc);
  if (dc && !dc->inDocument) {
    SetLastError(ERROR_SPL_NO_STARTDOC);
    return nullptr;
  }
  return dc;
}

// Takes down a device context that holds what it holds: PDEV, driver,
// printer.
void Destroy(std::unique_ptr<DeviceContext> dc) {
  KeepLastError keep;
  if (dc->pdev) DisablePdev(*dc, *dc->pdev);
  if (dc->driver) DetachDriver(dc->driver);
  if (dc->plugin) {
    DocumentEvent(*dc, nullptr, DOCUMENTEVENT_DELETEDC, 0, nullptr);
    FreeLibrary(dc->plugin);
  }
  if (dc->printer) ClosePrinter(dc->printer);
}

}  // namespace

void RecordCall(ULONG index) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  if (g_recording) g_calls.push_back(index);
}

DeviceContext* FindDc(HDC hdc) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  auto* dc = static_cast<DeviceContext*>(hdc);
  if (hdc && g_deviceContexts.count(dc)) return dc;
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

bool IsSelected(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  for (const DeviceContext* dc : g_deviceContexts)
    if (dc->draw.pen == object || dc->draw.brush == object || dc->draw.font == object) return true;
  return false;
}

// The SURFOBJ of the PDEV's device surface, as the engine describes it.
SURFOBJ* SurfaceObject(Pdev& pdev) {
  SURFOBJ& so = pdev.surfaceObject;
  so = SURFOBJ{};
  so.hsurf = pdev.surface;
  so.dhpdev = pdev.dhpdev;
  so.iType = STYPE_DEVICE;
  TarnSurfaceInfo info{};
  if (tarn_GetSurfaceInfo(pdev.surface, &info)) {
    so.dhsurf = info.dhsurf;
    so.hdev = info.hdev;
    so.sizlBitmap = info.size;
    so.iBitmapFormat = info.format;
  }
  return &so;
}

}  // namespace tarn::gdi::front

using namespace tarn::gdi::front;

namespace tarn::gdi::front::local {

HDC WINAPI CreateDCW(LPCWSTR, LPCWSTR pwszDevice, LPCWSTR, const DEVMODEW* pdm) {
  if (!pwszDevice || !*pwszDevice) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto dc = std::make_unique<DeviceContext>();
  dc->printerName = pwszDevice;
  dc->draw.pen = StockPen();
  dc->draw.brush = StockBrush();
  dc->draw.font = StockFont();
  if (!OpenPrinterW(dc->printerName.data(), &dc->printer, nullptr)) {
    dc->printer = nullptr;
    return nullptr;
  }
  std::u16string driverFile;
  std::u16string pluginFile;
  std::vector<std::uint64_t> devmode = CopyDevmode(pdm);
  if (!DriverFilesOf(dc->printer, &driverFile, &pluginFile) || (!pdm && !PrinterDevmode(dc->printer, &devmode))) {
    Destroy(std::move(dc));
    return nullptr;
  }
  // The plug-in replaces the application's DEVMODE by the one its driver
  // is enabled with; it gets its block back once the copy is taken.
  LoadPlugin(*dc, pluginFile);
  const DEVMODEW* application = pdm;
  DEVMODEW* handedOut = nullptr;
  if (DocumentEvent(*dc, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof application, &application, sizeof handedOut,
                    &handedOut) == DOCUMENTEVENT_FAILURE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    Destroy(std::move(dc));
    return nullptr;
  }
  if (handedOut) {
    devmode = CopyDevmode(handedOut);
    DocumentEvent(*dc, nullptr, DOCUMENTEVENT_CREATEDCPOST, sizeof handedOut, &handedOut);
  }
  HMODULE module = LoadLibraryW(driverFile.c_str());
  if (!module) {
    Destroy(std::move(dc));
    return nullptr;
  }
  dc->driver = AttachDriver(module);
  if (!dc->driver) {
    KeepLastError keep;
    FreeLibrary(module);
    Destroy(std::move(dc));
    return nullptr;
  }
  dc->pdev = EnablePdev(*dc, DevmodeOf(devmode));
  if (!dc->pdev || !CompletePdev(*dc, *dc->pdev)) {
    Destroy(std::move(dc));
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_stateLock);
  g_deviceContexts.insert(dc.get());
  return dc.release();
}

BOOL WINAPI DeleteDC(HDC hdc) {
  if (DeleteMemoryDc(hdc)) return TRUE;
  std::unique_ptr<DeviceContext> dc;
  {
    std::lock_guard<std::mutex> lock(g_stateLock);
    auto* found = static_cast<DeviceContext*>(hdc);
    if (!hdc || !g_deviceContexts.erase(found)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    dc.reset(found);
  }
  ForgetSavedStates(dc.get());
  if (dc->inDocument) AbortDocument(*dc);
  Destroy(std::move(dc));
  return TRUE;
}

int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return SP_ERROR;
  if (!lpdi) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  const DOCINFOW* docInfo = lpdi;
  if (DocumentEvent(*dc, DOCUMENTEVENT_STARTDOCPRE, sizeof docInfo, &docInfo) == DOCUMENTEVENT_FAILURE) return SP_ERROR;
  std::u16string name = lpdi->lpszDocName ? lpdi->lpszDocName : u"";
  std::u16string output = lpdi->lpszOutput ? lpdi->lpszOutput : u"";
  std::u16string datatype = lpdi->lpszDatatype ? lpdi->lpszDatatype : u"";
  DOC_INFO_1W doc{name.data(), lpdi->lpszOutput ? output.data() : nullptr,
                  lpdi->lpszDatatype ? datatype.data() : nullptr};
  DWORD job = StartDocPrinterW(dc->printer, 1, reinterpret_cast<LPBYTE>(&doc));
  if (job == 0) return SP_ERROR;
  dc->documentName = name;
  dc->jobId = job;
  if (!StartDriverDocument(*dc, *dc->pdev)) {
    KeepLastError keep;
    AbortPrinter(dc->printer);
    EndDocumentState(*dc);
    return SP_ERROR;
  }
  dc->inDocument = true;
  DWORD jobId = job;
  if (DocumentEvent(*dc, DOCUMENTEVENT_STARTDOCPOST, sizeof jobId, &jobId) == DOCUMENTEVENT_FAILURE) {
    AbortDocument(*dc);
    SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  return static_cast<int>(job);
}

int WINAPI StartPage(HDC hdc) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return SP_ERROR;
  if (DocumentEvent(*dc, DOCUMENTEVENT_STARTPAGE) == DOCUMENTEVENT_FAILURE || !StartPagePrinter(dc->printer))
    return SP_ERROR;
  if (Has(*dc, INDEX_DrvStartPage) &&
      !Call<PFN_DrvStartPage>(*dc, INDEX_DrvStartPage, SurfaceObject(*dc->pdev)))
    return SP_ERROR;
  dc->inPage = true;
  return 1;
}

int WINAPI EndPage(HDC hdc) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return SP_ERROR;
  if (!dc->inPage) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  // The plug-in draws its overlays on the page before it goes out.
  DocumentEvent(*dc, DOCUMENTEVENT_ENDPAGE);
  dc->inPage = false;
  bool sent = !Has(*dc, INDEX_DrvSendPage) ||
              Call<PFN_DrvSendPage>(*dc, INDEX_DrvSendPage, SurfaceObject(*dc->pdev));
  return ThenSpooler(sent, EndPagePrinter, dc->printer) ? 1 : SP_ERROR;
}

int WINAPI EndDoc(HDC hdc) {
  DeviceContext* dc = FindDocument(hdc);
  if (!dc) return SP_ERROR;
  DocumentEvent(*dc, DOCUMENTEVENT_ENDDOCPRE);
  // A driver that failed to end the document left the job incomplete: the
  // spooler drops it rather than send a printer half a job.
  const bool driverOk = EndDriverDocument(*dc, 0);
  bool ok = ThenSpooler(driverOk, driverOk ? EndDocPrinter : AbortPrinter, dc->printer);
  EndDocumentState(*dc);
  return ok ? 1 : SP_ERROR;
}

int WINAPI AbortDoc(HDC hdc) {
  DeviceContext* dc = FindDocument(hdc);
  return dc && AbortDocument(*dc) ? 1 : SP_ERROR;
}

HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return nullptr;
  if (!lpdm) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const DEVMODEW* application = lpdm;
  DEVMODEW* handedOut = nullptr;
  if (DocumentEvent(*dc, hdc, DOCUMENTEVENT_RESETDCPRE, sizeof application, &application, sizeof handedOut,
                    &handedOut) == DOCUMENTEVENT_FAILURE)
    return nullptr;
  std::vector<std::uint64_t> devmode = CopyDevmode(handedOut ? handedOut : lpdm);
  std::unique_ptr<Pdev> next = EnablePdev(*dc, DevmodeOf(devmode));
  if (!next) {
    if (handedOut) DocumentEvent(*dc, hdc, DOCUMENTEVENT_RESETDCPOST, sizeof handedOut, &handedOut);
    return nullptr;
  }
  Pdev& old = *dc->pdev;
  bool moved = !Has(*dc, INDEX_DrvResetPDEV) ||
               Call<PFN_DrvResetPDEV>(*dc, INDEX_DrvResetPDEV, old.dhpdev, next->dhpdev);
  if (!moved || !CompletePdev(*dc, *next) || (dc->inDocument && !StartDriverDocument(*dc, *next))) {
    DisablePdev(*dc, *next);
    return nullptr;
  }
  DisablePdev(*dc, old);
  dc->pdev = std::move(next);
  if (DocumentEvent(*dc, hdc, DOCUMENTEVENT_RESETDCPOST, sizeof handedOut, &handedOut) == DOCUMENTEVENT_FAILURE)
    return nullptr;
  return hdc;
}

int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return -1;
  if (cjInput < 0 || cjOutput < 0 || (cjInput > 0 && !lpInData) || (cjOutput > 0 && !lpOutData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!Has(*dc, INDEX_DrvEscape)) return 0;
  ULONG answer = Call<PFN_DrvEscape>(*dc, INDEX_DrvEscape, SurfaceObject(*dc->pdev), static_cast<ULONG>(iEscape),
                                     static_cast<ULONG>(cjInput), const_cast<PVOID>(static_cast<const void*>(lpInData)),
                                     static_cast<ULONG>(cjOutput), static_cast<PVOID>(lpOutData));
  return static_cast<int>(answer);
}

int WINAPI GetDeviceCaps(HDC hdc, int index) {
  if (IsMemoryDc(hdc)) return MemoryDeviceCaps(hdc, index);
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return 0;
  const GDIINFO& g = dc->pdev->gdiInfo;
  auto value = [](auto v) { return static_cast<int>(v); };
  switch (index) {
    case DRIVERVERSION: return value(g.ulVersion);
    case TECHNOLOGY: return value(g.ulTechnology);
    case HORZSIZE: return value(g.ulHorzSize);
    case VERTSIZE: return value(g.ulVertSize);
    case HORZRES: return value(g.ulHorzRes);
    case VERTRES: return value(g.ulVertRes);
    case BITSPIXEL: return value(g.cBitsPixel);
    case PLANES: return value(g.cPlanes);
    case NUMCOLORS: return value(g.ulNumColors);
    case NUMFONTS: return value(dc->pdev->devInfo.cFonts);
    case TEXTCAPS: return value(g.flTextCaps);
    case ASPECTX: return value(g.ulAspectX);
    case ASPECTY: return value(g.ulAspectY);
    case ASPECTXY: return value(g.ulAspectXY);
    case LOGPIXELSX: return value(g.ulLogPixelsX);
    case LOGPIXELSY: return value(g.ulLogPixelsY);
    case SIZEPALETTE: return 0;  // no palette device
    case COLORRES: return value(g.ulDACRed + g.ulDACGreen + g.ulDACBlue);
    case PHYSICALWIDTH: return value(g.szlPhysSize.cx);
    case PHYSICALHEIGHT: return value(g.szlPhysSize.cy);
    case PHYSICALOFFSETX: return value(g.ptlPhysOffset.x);
    case PHYSICALOFFSETY: return value(g.ptlPhysOffset.y);
    default: return 0;
  }
}

BOOL WINAPI tarn_GetDcInfo(HDC hdc, TarnDcInfo* info) {
  DeviceContext* dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *info = TarnDcInfo{};
  info->driver = dc->driver->module;
  info->pdev = dc->pdev->dhpdev;
  info->surface = dc->pdev->surface;
  info->printer = dc->printer;
  info->jobId = dc->jobId;
  info->gdiInfo = dc->pdev->gdiInfo;
  info->devInfo = dc->pdev->devInfo;
  info->inDocument = dc->inDocument;
  info->inPage = dc->inPage;
  return TRUE;
}

void WINAPI tarn_StartRecordingDdiCalls(void) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  g_calls.clear();
  g_recording = true;
}

ULONG WINAPI tarn_StopRecordingDdiCalls(ULONG* indexes, ULONG capacity) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  ULONG count = static_cast<ULONG>(g_calls.size());
  for (ULONG i = 0; indexes && i < count && i < capacity; ++i) indexes[i] = g_calls[i];
  g_calls.clear();
  g_recording = false;
  return count;
}

}  // namespace tarn::gdi::front::local
