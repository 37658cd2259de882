// A small in-process COM: GUIDs, IUnknown, apartment initialisation per
// thread and CoCreateInstance over classes that stand-ins register here.
// Nothing is read from the registry; a class nobody registered is
// REGDB_E_CLASSNOTREG.
#pragma once

#include <functional>

#include "tarnplat/winerror.h"
#include "tarnplat/wintypes.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID layout");

typedef GUID IID;
typedef GUID CLSID;
typedef GUID* LPGUID;
typedef CLSID* LPCLSID;
typedef IID* LPIID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

inline bool IsEqualGUID(REFGUID a, REFGUID b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

#define STDMETHODCALLTYPE

#define NOERROR 0
#define CLASS_E_NOAGGREGATION ((HRESULT)0x80040110L)
#define CLASS_E_CLASSNOTAVAILABLE ((HRESULT)0x80040111L)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154L)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0L)
#define CO_E_CLASSSTRING ((HRESULT)0x800401F3L)
#define RPC_E_CHANGED_MODE ((HRESULT)0x80010106L)

// Class contexts.
#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)

// CoInitializeEx models.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

// An object deletes itself in Release; nobody deletes through IUnknown, so
// the destructor is protected and not virtual (mark implementations final).
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Per thread: the first call gives S_OK, later calls with the same model
// S_FALSE (each needs its CoUninitialize), a different model RPC_E_CHANGED_MODE.
// pvReserved must be null (E_INVALIDARG otherwise).
extern "C" {
HRESULT WINAPI CoInitialize(LPVOID pvReserved);
HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
void WINAPI CoUninitialize();
// CO_E_NOTINITIALIZED on a thread without CoInitialize(Ex); E_POINTER for a null
// ppv; REGDB_E_CLASSNOTREG for a class not registered in the asked context;
// otherwise what the class's factory answers. *ppv is null on every failure.
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                LPVOID* ppv);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (either case); CO_E_CLASSSTRING otherwise.
HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid);
HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid);
// Writes the braced upper-case form; returns its length with the NUL, 0 when
// cchMax is below 39.
int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax);
// A new random (version 4) GUID, or the next one a test queued with
// tarnplat::SetNextGuids. E_INVALIDARG for a null pointer.
HRESULT WINAPI CoCreateGuid(GUID* pguid);
}  // extern "C"

namespace tarnplat {

// Creates an object of a class: (outer, interface asked, out pointer).
using ComClassFactory = std::function<HRESULT(IUnknown* outer, REFIID riid, void** ppv)>;

// Registers (or replaces) a class for the given contexts.
void RegisterComClass(REFCLSID clsid, ComClassFactory factory, DWORD contexts = CLSCTX_INPROC_SERVER);
// True when the class was registered.
bool UnregisterComClass(REFCLSID clsid);
void UnregisterAllComClasses();

// The GUIDs the next CoCreateGuid calls answer, in order, before random ones
// come again; replaces what was queued (count 0 empties the queue). One queue
// per process, which every copy of the platform takes from. At most
// kMaxQueuedGuids; false (nothing queued) for more.
inline constexpr std::size_t kMaxQueuedGuids = 64;
bool SetNextGuids(const GUID* guids, std::size_t count);

}  // namespace tarnplat
