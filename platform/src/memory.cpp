// Global, local and private heaps.
//
// Every block comes from malloc and is recorded in its heap, so a handle or
// pointer that is not a live block (double free, stray pointer) is refused
// with an error instead of corrupting memory. Global and local memory is
// always fixed: the handle is the address and GlobalLock answers it. A block
// asked for as moveable may still move when it is re-allocated larger.
//
// Global memory is one heap per process, as on Windows, although every
// deliverable links a copy of the platform of its own: a module may hand a
// GlobalAlloc block to another that frees it (an SNMP extension agent's
// var-bind values). The heap is a process record (tarn_ProcessRecord)
// published in the environment variable TARN_GLOBAL_HEAP; all copies of one
// build compile the same Heap, and its magic number and size are checked
// before adoption all the same.
//
// A heap records its blocks by their addresses inverted, never as the
// pointers themselves: the heaps live until the process ends (the global
// heap is a kept record the leak checker scans), and a table of plain
// pointers would keep every block in it reachable, so a block nobody freed
// would never be reported as leaked.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "tarnplat/tarnplat.h"
#include "internal.h"
#include "tarnplat/memory_count.h"

namespace {

constexpr SIZE_T kMaxBlock = sizeof(void*) == 8 ? (SIZE_T(1) << 40) : SIZE_T(0x7FFFFFFF);

struct Block {
  SIZE_T size;
  bool moveable;
};

constexpr std::uint64_t kHeapMagic = 0x7461726E68656170ull;  // "tarnheap"

// What a heap's table holds for a block: its address, inverted so that the
// leak checker does not read it as a pointer and reports a block nobody
// freed (kLeakedBlocksReported; turned off, the table keeps every block
// reachable).
using BlockKey = std::uintptr_t;
constexpr bool kLeakedBlocksReported = true;
constexpr BlockKey kKeyMask = kLeakedBlocksReported ? ~BlockKey{0} : BlockKey{0};
BlockKey KeyOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p) ^ kKeyMask; }
void* AddressOf(BlockKey key) { return reinterpret_cast<void*>(key ^ kKeyMask); }

class Heap {
 public:
  explicit Heap(SIZE_T maximum = 0) : maximum_(maximum) {}
  ~Heap() {
    for (auto& b : blocks_) std::free(AddressOf(b.first));
  }

  void* Alloc(SIZE_T size, bool zero, bool moveable) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (size > kMaxBlock || (maximum_ && total_ + size > maximum_)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    void* p = zero ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
    if (!p) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    blocks_[KeyOf(p)] = Block{size, moveable};
    total_ += size;
    return p;
  }

  bool Free(void* p) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blocks_.find(KeyOf(p));
    if (it == blocks_.end()) return false;
    total_ -= it->second.size;
    blocks_.erase(it);
    std::free(p);
    return true;
  }

  bool Size(const void* p, SIZE_T& size) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blocks_.find(KeyOf(p));
    if (it == blocks_.end()) return false;
    size = it->second.size;
    return true;
  }

  std::size_t Count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.size();
  }

  bool Contains(const void* p) {
    std::lock_guard<std::mutex> lock(mutex_);
    return blocks_.count(KeyOf(p)) != 0;
  }

  // Answers the block (maybe moved) or null with the last error set.
  void* ReAlloc(void* p, SIZE_T size, bool zero, bool mayMove) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = blocks_.find(KeyOf(p));
    if (it == blocks_.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    SIZE_T old = it->second.size;
    if (size > kMaxBlock || (maximum_ && size > old && total_ + (size - old) > maximum_)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (size <= old) {  // shrinking never moves
      it->second.size = size;
      total_ -= old - size;
      return p;
    }
    if (!mayMove && !it->second.moveable) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    void* q = std::realloc(p, size);
    if (!q) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    if (zero) std::memset(static_cast<BYTE*>(q) + old, 0, size - old);
    Block b{size, it->second.moveable};
    blocks_.erase(it);
    blocks_[KeyOf(q)] = b;
    total_ += size - old;
    return q;
  }

 private:
  // First, so that another copy can check the record before adopting it.
  [[maybe_unused]] const TarnProcessRecordHeader header_{kHeapMagic, sizeof(Heap)};
  std::mutex mutex_;
  std::unordered_map<BlockKey, Block> blocks_;
  SIZE_T maximum_;
  SIZE_T total_ = 0;
};

Heap* ProcessGlobalHeap() {
  return static_cast<Heap*>(tarn_ProcessRecord(
      kTarnRecordGlobalHeap, kHeapMagic, sizeof(Heap), []() -> void* { return new Heap; },
      [](void* heap) { delete static_cast<Heap*>(heap); }));
}

// Never destroyed: blocks may be freed from static destructors of callers,
// and other copies of the platform may use it until the process ends.
Heap& GlobalHeap() {
  static Heap* h = ProcessGlobalHeap();
  return *h;
}
Heap& ProcessHeap() {
  static Heap* h = tarn_Kept(new Heap);
  return *h;
}

std::mutex g_heapsMutex;
std::unordered_set<Heap*>& Heaps() {
  static auto* s = tarn_Kept(new std::unordered_set<Heap*>);
  return *s;
}

Heap* FindHeap(HANDLE h) {
  if (h == static_cast<HANDLE>(&ProcessHeap())) return &ProcessHeap();
  std::lock_guard<std::mutex> lock(g_heapsMutex);
  auto* heap = static_cast<Heap*>(h);
  return Heaps().count(heap) ? heap : nullptr;
}

HGLOBAL MemAlloc(UINT flags, SIZE_T bytes) {
  return GlobalHeap().Alloc(bytes, (flags & GMEM_ZEROINIT) != 0, (flags & GMEM_MOVEABLE) != 0);
}

HGLOBAL MemReAlloc(HGLOBAL h, SIZE_T bytes, UINT flags) {
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (flags & GMEM_MODIFY) {  // only the block's flags change; ours are fixed
    if (!GlobalHeap().Contains(h)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    return h;
  }
  return GlobalHeap().ReAlloc(h, bytes, (flags & GMEM_ZEROINIT) != 0, (flags & GMEM_MOVEABLE) != 0);
}

HGLOBAL MemFree(HGLOBAL h) {
  if (!h) return nullptr;
  if (!GlobalHeap().Free(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return h;
  }
  return nullptr;
}

SIZE_T MemSize(HGLOBAL h) {
  SIZE_T size = 0;
  if (!h || !GlobalHeap().Size(h, size)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return size;
}

LPVOID MemLock(HGLOBAL h) {
  if (!h || !GlobalHeap().Contains(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return h;
}

BOOL MemUnlock(HGLOBAL h) {
  if (!h || !GlobalHeap().Contains(h)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Fixed memory has no lock count: it is "unlocked" after every call.
  SetLastError(NO_ERROR);
  return FALSE;
}

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return MemAlloc(uFlags, dwBytes); }
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) { return MemReAlloc(hMem, dwBytes, uFlags); }
HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) { return MemFree(hMem); }
SIZE_T WINAPI GlobalSize(HGLOBAL hMem) { return MemSize(hMem); }
LPVOID WINAPI GlobalLock(HGLOBAL hMem) { return MemLock(hMem); }
BOOL WINAPI GlobalUnlock(HGLOBAL hMem) { return MemUnlock(hMem); }
UINT WINAPI GlobalFlags(HGLOBAL hMem) { return hMem && GlobalHeap().Contains(hMem) ? 0 : 0x8000; }
HGLOBAL WINAPI GlobalHandle(LPCVOID pMem) {
  if (!pMem || !GlobalHeap().Contains(pMem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return const_cast<LPVOID>(pMem);
}

HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes) { return MemAlloc(uFlags, uBytes); }
HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags) { return MemReAlloc(hMem, uBytes, uFlags); }
HLOCAL WINAPI LocalFree(HLOCAL hMem) { return MemFree(hMem); }
SIZE_T WINAPI LocalSize(HLOCAL hMem) { return MemSize(hMem); }
LPVOID WINAPI LocalLock(HLOCAL hMem) { return MemLock(hMem); }
BOOL WINAPI LocalUnlock(HLOCAL hMem) { return MemUnlock(hMem); }

HANDLE WINAPI HeapCreate(DWORD, SIZE_T, SIZE_T dwMaximumSize) {
  auto* heap = new Heap(dwMaximumSize);
  std::lock_guard<std::mutex> lock(g_heapsMutex);
  Heaps().insert(heap);
  return heap;
}

BOOL WINAPI HeapDestroy(HANDLE hHeap) {
  Heap* heap = static_cast<Heap*>(hHeap);
  {
    std::lock_guard<std::mutex> lock(g_heapsMutex);
    if (!Heaps().erase(heap)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  delete heap;  // frees every block left in it
  return TRUE;
}

HANDLE WINAPI GetProcessHeap(void) { return &ProcessHeap(); }


LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  Heap* heap = FindHeap(hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return heap->Alloc(dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0, false);
}

LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  Heap* heap = FindHeap(hHeap);
  if (!heap || !lpMem) {
    SetLastError(heap ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return heap->ReAlloc(lpMem, dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0,
                       (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) == 0);
}

BOOL WINAPI HeapFree(HANDLE hHeap, DWORD, LPVOID lpMem) {
  Heap* heap = FindHeap(hHeap);
  if (!heap) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!lpMem) return TRUE;
  if (!heap->Free(lpMem)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD, LPCVOID lpMem) {
  Heap* heap = FindHeap(hHeap);
  SIZE_T size = 0;
  if (!heap || !lpMem || !heap->Size(lpMem, size)) {
    SetLastError(heap ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return static_cast<SIZE_T>(-1);
  }
  return size;
}

}  // extern "C"

std::size_t tarn_CountHeaps() {
  std::lock_guard<std::mutex> lock(g_heapsMutex);
  return Heaps().size();
}

std::size_t tarn_CountGlobalBlocks() { return GlobalHeap().Count(); }
