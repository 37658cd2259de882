// In-process COM over classes registered by stand-ins.
#include "tarnplat/tarnplat.h"
#include "tarnplat/com.h"
#include "tarnplat/hex_digit.h"

#include <pthread.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "tarnplat/windows.h"

namespace tarnplat {
namespace {

// Keeps a list of class factories and creates objects from it, and also parses, prints and
// generates GUIDs. Registration and CoCreateInstance share the list under one mutex, but a factory
// is run from a copy after the lock is released. Creation needs an earlier successful
// CoInitializeEx on the same thread, tracked by a thread-local count. CoCreateGuid hands out GUIDs
// queued through SetNextGuids first and turns to the system's random bytes when none is left.
struct ClassEntry {
  CLSID clsid;
  ComClassFactory factory;
  DWORD contexts;
};

struct Classes {
  std::mutex mu;
  std::vector<ClassEntry> list;
};

Classes& C() {
  static Classes* c = tarn_Kept(new Classes);  // lives past static destructors
  return *c;
}

// Apartment state of this thread.
struct Apartment {
  // Successful initializations not yet balanced by CoUninitialize; `model` has meaning only while
  // this is above zero.
  int count = 0;
  DWORD model = 0;  // COINIT_APARTMENTTHREADED or COINIT_MULTITHREADED
};
thread_local Apartment t_apartment;

// The GUIDs tests queue: one queue per process (a process record, since the
// monitor's copy of the platform makes the GUIDs a test's copy queued).
constexpr std::uint64_t kGuidQueueMagic = 0x6775696471000001ull;  // "guidq" v1

// Copies of the platform share this record, so they must agree on its layout. Entries from `next`
// up to `count` are still to be handed out; equal values mean an empty queue.
struct GuidQueue {
  TarnProcessRecordHeader header;
  pthread_mutex_t lock;
  std::uint32_t count;
  std::uint32_t next;
  GUID guids[kMaxQueuedGuids];
};

GuidQueue* Queue() {
  // Looked up once: a null result is kept too, so callers check for it each time.
  static GuidQueue* const queue = static_cast<GuidQueue*>(tarn_ProcessRecord(
      kTarnRecordNextGuids, kGuidQueueMagic, sizeof(GuidQueue),
      []() -> void* {
        // Zeroed memory makes `count` and `next` 0, so the queue starts empty.
        auto* q = static_cast<GuidQueue*>(std::calloc(1, sizeof(GuidQueue)));
        if (!q) return nullptr;
        q->header = {kGuidQueueMagic, sizeof(GuidQueue)};
        pthread_mutex_init(&q->lock, nullptr);
        return q;
      },
      [](void* p) {
        pthread_mutex_destroy(&static_cast<GuidQueue*>(p)->lock);
        std::free(p);
      }));
  return queue;
}

// Takes the oldest queued GUID; `out` is left untouched when it returns false.
bool TakeQueuedGuid(GUID* out) {
  GuidQueue* q = Queue();
  if (!q) return false;
  pthread_mutex_lock(&q->lock);
  const bool queued = q->next < q->count;
  if (queued) *out = q->guids[q->next++];
  pthread_mutex_unlock(&q->lock);
  return queued;
}

bool RandomBytes(void* out, std::size_t n) {
  auto* p = static_cast<unsigned char*>(out);
  while (n > 0) {
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, hence the loop.
    const ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// Reads `digits` hex digits at s[pos].
bool Hex(LPCOLESTR s, int pos, int digits, std::uint64_t* out) {
  std::uint64_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int h = tarnplat::HexDigitValue(s[pos + i]);
    if (h < 0) return false;
    // Each digit shifts the earlier ones up four bits: "1A" gives 1, then 1 << 4 | 10 = 26.
    v = v << 4 | static_cast<unsigned>(h);
  }
  *out = v;
  return true;
}

// On failure `g` may be partly filled, so callers parse into a local and copy it on success.
bool ParseGuid(LPCOLESTR s, GUID* g) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}: 38 characters.
  if (s == nullptr) return false;
  // Finding no terminator in the first 38 units is what makes reading s[38] below stay inside the
  // string.
  for (int i = 0; i < 38; ++i)
    if (s[i] == 0) return false;
  if (s[38] != 0 || s[0] != u'{' || s[37] != u'}' || s[9] != u'-' || s[14] != u'-' || s[19] != u'-' ||
      s[24] != u'-')
    return false;
  std::uint64_t v;
  if (!Hex(s, 1, 8, &v)) return false;
  g->Data1 = static_cast<DWORD>(v);
  if (!Hex(s, 10, 4, &v)) return false;
  g->Data2 = static_cast<WORD>(v);
  if (!Hex(s, 15, 4, &v)) return false;
  g->Data3 = static_cast<WORD>(v);
  // Where each Data4 byte's two digits start; the step from 22 to 25 skips the hyphen at 24.
  const int at[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!Hex(s, at[i], 2, &v)) return false;
    g->Data4[i] = static_cast<BYTE>(v);
  }
  return true;
}

}  // namespace

// Registering a class again replaces its entry, so the list holds at most one per CLSID.
void RegisterComClass(REFCLSID clsid, ComClassFactory factory, DWORD contexts) {
  Classes& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  for (auto& e : c.list) {
    if (e.clsid == clsid) {
      e.factory = std::move(factory);
      e.contexts = contexts;
      return;
    }
  }
  c.list.push_back({clsid, std::move(factory), contexts});
}

bool UnregisterComClass(REFCLSID clsid) {
  Classes& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  for (auto it = c.list.begin(); it != c.list.end(); ++it) {
    if (it->clsid == clsid) {
      c.list.erase(it);
      return true;
    }
  }
  return false;
}

// Replaces whatever was still queued; a count of 0 empties the queue and permits null `guids`.
bool SetNextGuids(const GUID* guids, std::size_t count) {
  GuidQueue* q = Queue();
  if (!q || count > kMaxQueuedGuids || (count && !guids)) return false;
  pthread_mutex_lock(&q->lock);
  for (std::size_t i = 0; i < count; ++i) q->guids[i] = guids[i];
  q->count = static_cast<std::uint32_t>(count);
  q->next = 0;
  pthread_mutex_unlock(&q->lock);
  return true;
}

void UnregisterAllComClasses() {
  Classes& c = C();
  std::lock_guard<std::mutex> lock(c.mu);
  c.list.clear();
}

}  // namespace tarnplat

using namespace tarnplat;

extern "C" {

HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
  if (pvReserved != nullptr) return E_INVALIDARG;
  DWORD model = (dwCoInit & COINIT_APARTMENTTHREADED) ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED;
  Apartment& a = t_apartment;
  if (a.count > 0) {
    // The count is not raised here, so this failure must not be paired with a CoUninitialize.
    if (a.model != model) return RPC_E_CHANGED_MODE;
    ++a.count;
    return S_FALSE;
  }
  a.count = 1;
  a.model = model;
  return S_OK;
}

HRESULT WINAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void WINAPI CoUninitialize() {
  Apartment& a = t_apartment;
  if (a.count > 0) --a.count;
}

HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (t_apartment.count == 0) return CO_E_NOTINITIALIZED;
  // Copied under the lock and called outside it: a factory may then register classes or create
  // other objects without deadlocking on the mutex.
  ComClassFactory factory;
  {
    Classes& c = C();
    std::lock_guard<std::mutex> lock(c.mu);
    for (const auto& e : c.list) {
      // One shared context bit is enough: contexts 5 match a request for 4, but not one for 2.
      if (e.clsid == rclsid && (e.contexts & dwClsContext) != 0) {
        factory = e.factory;
        break;
      }
    }
  }
  if (!factory) return REGDB_E_CLASSNOTREG;
  // Aggregation asks for IUnknown only.
  if (pUnkOuter != nullptr && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
  HRESULT hr = factory(pUnkOuter, riid, ppv);
  if (FAILED(hr)) {
    *ppv = nullptr;
  } else if (*ppv == nullptr) {
    hr = E_NOINTERFACE;  // a factory that claims success must give an object
  }
  return hr;
}

HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (pclsid == nullptr) return E_INVALIDARG;
  GUID g{};
  if (!ParseGuid(lpsz, &g)) return CO_E_CLASSSTRING;
  *pclsid = g;
  return NOERROR;
}

HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (lpiid == nullptr) return E_INVALIDARG;
  GUID g{};
  if (!ParseGuid(lpsz, &g)) return E_INVALIDARG;
  *lpiid = g;
  return S_OK;
}

int WINAPI StringFromGUID2(REFGUID g, LPOLESTR lpsz, int cchMax) {
  // 38 characters plus the terminator; a shorter buffer is left unwritten.
  if (lpsz == nullptr || cchMax < 39) return 0;
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  for (int i = 0; i < 39; ++i) lpsz[i] = static_cast<WCHAR>(static_cast<unsigned char>(buf[i]));
  return 39;
}

HRESULT WINAPI CoCreateGuid(GUID* pguid) {
  if (pguid == nullptr) return E_INVALIDARG;
  // A queued GUID is returned exactly as given, without the version and variant bits set below.
  if (TakeQueuedGuid(pguid)) return S_OK;
  GUID g;
  if (!RandomBytes(&g, sizeof g)) return HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
  // RFC 4122 version 4, variant 10xx.
  g.Data3 = static_cast<WORD>((g.Data3 & 0x0FFF) | 0x4000);
  // Keeps the low six bits and forces the top two to 10, so 0xFF becomes 0xBF.
  g.Data4[0] = static_cast<BYTE>((g.Data4[0] & 0x3F) | 0x80);
  *pguid = g;
  return S_OK;
}

}  // extern "C"
