// Engine objects: device surfaces, palettes, glyph sets and the engine's
// devices.
//
// A handle is the address of a self-describing record in process memory
// (malloc): a magic number, the kind of object and the record's size come
// first, so every copy of the platform in the process (the host's and each
// driver's) can check and free a handle another copy made, with no table of
// its own. The magic is cleared before a record is freed, so a deleted
// handle is refused as long as its memory was not handed out again. Handles
// that do not point at readable memory cannot be told apart and are the
// caller's fault, as on Windows.
//
// The count of live objects is one per process (a process record, found
// through the environment like the global heap), for leak checks.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "tarnplat/asan.h"

#if TARN_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

#include "engine_internal.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/windows.h"

namespace {

constexpr std::uint64_t kObjectMagic = 0x7461726E656E6731ull;  // "tarneng1"

enum class Kind : std::uint32_t { kSurface = 1, kPalette = 2, kGlyphSet = 3, kDevice = 4 };

struct ObjectHeader {
  std::uint64_t magic;
  Kind kind;
  std::uint32_t size;  // the record's fixed part
};

struct SurfaceRecord {
  ObjectHeader header;
  DHSURF dhsurf;
  SIZEL size;
  ULONG format;
  HDEV hdev;
  FLONG hooks;
  ULONG eraseCount;
  ULONG eraseCapacity;
  RECTL* eraseRects;  // malloc, eraseCapacity entries each
  ULONG* eraseColours;
  SURFOBJ object;   // what EngLockSurface hands out
  void* ownedBits;  // a bitmap's pixels the engine allocated (malloc)
};

struct PaletteRecord {
  ObjectHeader header;
  ULONG mode;
  ULONG count;
  FLONG red, green, blue;
  ULONG* colours;  // count entries following the record in its block
};

struct DeviceRecord {
  ObjectHeader header;
};

// A glyph set is handed out as the FD_GLYPHSET itself (the driver reads its
// fields), so its header comes just before it in the same block.
struct GlyphSetPrefix {
  ObjectHeader header;
};
static_assert(sizeof(GlyphSetPrefix) % alignof(FD_GLYPHSET) == 0, "glyph set alignment");

// --- the process-wide object count -----------------------------------------------------
constexpr std::uint64_t kCountMagic = 0x7461726E656E6763ull;  // "tarnengc"

struct ObjectCount {
  TarnProcessRecordHeader header;
  std::atomic<std::int64_t> live;
};

std::atomic<std::int64_t>& LiveObjects() {
  static std::atomic<std::int64_t>* live = [] {
    auto* record = static_cast<ObjectCount*>(tarn_ProcessRecord(
        kTarnRecordEngineObjects, kCountMagic, sizeof(ObjectCount),
        []() -> void* { return new (std::nothrow) ObjectCount{{kCountMagic, sizeof(ObjectCount)}, {0}}; },
        [](void* p) { delete static_cast<ObjectCount*>(p); }));
    // Without a record (no memory) this copy counts its own.
    return record ? &record->live : new std::atomic<std::int64_t>(0);
  }();
  return *live;
}

// --- records -----------------------------------------------------------------------------
// Whether `size` bytes at p may be read. Under the address sanitizer a freed
// record is poisoned memory: ask rather than let the check itself be
// reported as a use after free.
bool Readable(const void* p, std::size_t size) {
#if TARN_ADDRESS_SANITIZER
  return __asan_region_is_poisoned(const_cast<void*>(p), size) == nullptr;
#else
  (void)p;
  (void)size;
  return true;
#endif
}

bool IsObject(const void* p, Kind kind, std::uint32_t size) {
  if (p == nullptr || reinterpret_cast<std::uintptr_t>(p) % alignof(ObjectHeader) != 0 ||
      !Readable(p, sizeof(ObjectHeader)))
    return false;
  const auto* h = static_cast<const ObjectHeader*>(p);
  return h->magic == kObjectMagic && h->kind == kind && h->size == size;
}

template <class R>
R* Live(void* handle, Kind kind) {
  return IsObject(handle, kind, sizeof(R)) ? static_cast<R*>(handle) : nullptr;
}

// A zero-filled block whose record starts with a header of `kind`; counted.
void* NewObject(Kind kind, std::uint32_t recordSize, std::size_t blockSize) {
  void* block = std::calloc(1, blockSize);
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  *static_cast<ObjectHeader*>(block) = ObjectHeader{kObjectMagic, kind, recordSize};
  LiveObjects().fetch_add(1, std::memory_order_relaxed);
  return block;
}

void FreeObject(void* block) {
  static_cast<ObjectHeader*>(block)->magic = 0;
  std::free(block);
  LiveObjects().fetch_sub(1, std::memory_order_relaxed);
}

template <class R>
R* NewRecord(Kind kind, std::size_t extra = 0) {
  return static_cast<R*>(NewObject(kind, sizeof(R), sizeof(R) + extra));
}

// Bits a pixel of a bitmap format; 0 for an unknown format.
ULONG FormatBits(ULONG format) {
  switch (format) {
    case BMF_1BPP: return 1;
    case BMF_4BPP: return 4;
    case BMF_8BPP: return 8;
    case BMF_16BPP: return 16;
    case BMF_24BPP: return 24;
    case BMF_32BPP: return 32;
    default: return 0;
  }
}

// A bitmap's pixels are addressed with 32-bit row offsets (lDelta, cjBits).
constexpr std::uint64_t kMaxBitmapBytes = 0x7FFFFFFF;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

bool AppendErase(SurfaceRecord* s, const RECTL& rect, ULONG colour) {
  if (s->eraseCount == s->eraseCapacity) {
    ULONG capacity = s->eraseCapacity ? s->eraseCapacity * 2 : 8;
    if (capacity <= s->eraseCapacity) return false;
    auto* rects = static_cast<RECTL*>(std::realloc(s->eraseRects, capacity * sizeof(RECTL)));
    if (!rects) return false;
    s->eraseRects = rects;
    auto* colours = static_cast<ULONG*>(std::realloc(s->eraseColours, capacity * sizeof(ULONG)));
    if (!colours) return false;
    s->eraseColours = colours;
    s->eraseCapacity = capacity;
  }
  s->eraseRects[s->eraseCount] = rect;
  s->eraseColours[s->eraseCount] = colour;
  ++s->eraseCount;
  return true;
}

bool ValidPaletteMode(ULONG mode) {
  return mode == PAL_INDEXED || mode == PAL_BITFIELDS || mode == PAL_RGB || mode == PAL_BGR;
}

// The glyph set's FD_GLYPHSET inside a block, and back.
FD_GLYPHSET* GlyphSetOf(GlyphSetPrefix* prefix) { return reinterpret_cast<FD_GLYPHSET*>(prefix + 1); }
GlyphSetPrefix* PrefixOf(FD_GLYPHSET* set) {
  auto* prefix = reinterpret_cast<GlyphSetPrefix*>(reinterpret_cast<BYTE*>(set) - sizeof(GlyphSetPrefix));
  return IsObject(prefix, Kind::kGlyphSet, sizeof(GlyphSetPrefix)) ? prefix : nullptr;
}

}  // namespace

namespace tarn::gdi {

HDEV CreateEngineDevice() { return NewRecord<DeviceRecord>(Kind::kDevice); }

BOOL DeleteEngineDevice(HDEV hdev) {
  auto* d = Live<DeviceRecord>(hdev, Kind::kDevice);
  if (!d) return Fail(ERROR_INVALID_HANDLE);
  FreeObject(d);
  return TRUE;
}

BOOL IsEngineDevice(HDEV hdev) { return Live<DeviceRecord>(hdev, Kind::kDevice) != nullptr; }

}  // namespace tarn::gdi

extern "C" {

HSURF WINAPI EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (sizl.cx < 0 || sizl.cy < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* s = NewRecord<SurfaceRecord>(Kind::kSurface);
  if (!s) return nullptr;
  s->dhsurf = dhsurf;
  s->size = sizl;
  s->format = iFormatCompat;
  s->object.hsurf = s;
  s->object.dhsurf = dhsurf;
  s->object.sizlBitmap = sizl;
  s->object.iBitmapFormat = iFormatCompat;
  s->object.iType = STYPE_DEVICE;
  return s;
}

HBITMAP WINAPI EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  const ULONG bits = FormatBits(iFormat);
  if (bits == 0 || sizl.cx <= 0 || sizl.cy <= 0 || lWidth < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::uint64_t rowBits = static_cast<std::uint64_t>(sizl.cx) * bits;
  const std::uint64_t minimum = (rowBits + 7) / 8;
  const std::uint64_t stride = lWidth == 0 ? (rowBits + 31) / 32 * 4 : static_cast<std::uint64_t>(lWidth);
  // A row width the caller gave must hold a row; the whole bitmap must be
  // addressable with the surface's 32-bit offsets.
  if (stride < minimum || stride * static_cast<std::uint64_t>(sizl.cy) > kMaxBitmapBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::size_t bytes = static_cast<std::size_t>(stride * static_cast<std::uint64_t>(sizl.cy));
  void* owned = nullptr;
  if (pvBits == nullptr) {
    owned = std::calloc(1, bytes);
    if (owned == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  auto* s = NewRecord<SurfaceRecord>(Kind::kSurface);
  if (!s) {
    std::free(owned);
    return nullptr;
  }
  s->size = sizl;
  s->format = iFormat;
  s->ownedBits = owned;
  SURFOBJ& so = s->object;
  so.hsurf = s;
  so.sizlBitmap = sizl;
  so.cjBits = static_cast<ULONG>(bytes);
  so.pvBits = owned != nullptr ? owned : pvBits;
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  so.fjBitmap = static_cast<USHORT>(fl & BMF_TOPDOWN);
  if ((fl & BMF_TOPDOWN) != 0) {
    so.pvScan0 = so.pvBits;
    so.lDelta = static_cast<LONG>(stride);
  } else {
    so.pvScan0 = static_cast<BYTE*>(so.pvBits) + (bytes - static_cast<std::size_t>(stride));
    so.lDelta = -static_cast<LONG>(stride);
  }
  return static_cast<HBITMAP>(s);
}

SURFOBJ* WINAPI EngLockSurface(HSURF hsurf) {
  auto* s = Live<SurfaceRecord>(hsurf, Kind::kSurface);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &s->object;
}

void WINAPI EngUnlockSurface(SURFOBJ*) {}

HDEV WINAPI tarn_CreateEngineDevice(void) { return tarn::gdi::CreateEngineDevice(); }

BOOL WINAPI tarn_DeleteEngineDevice(HDEV hdev) { return tarn::gdi::DeleteEngineDevice(hdev); }

BOOL WINAPI EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  auto* s = Live<SurfaceRecord>(hsurf, Kind::kSurface);
  if (!s || !tarn::gdi::IsEngineDevice(hdev)) return Fail(ERROR_INVALID_HANDLE);
  s->hdev = hdev;
  s->hooks = flHooks;
  return TRUE;
}

BOOL WINAPI EngDeleteSurface(HSURF hsurf) {
  auto* s = Live<SurfaceRecord>(hsurf, Kind::kSurface);
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  std::free(s->eraseRects);
  std::free(s->eraseColours);
  std::free(s->ownedBits);
  FreeObject(s);
  return TRUE;
}

BOOL WINAPI EngEraseSurface(SURFOBJ* pso, RECTL* prcl, ULONG iColor) {
  if (!pso || !prcl) return Fail(ERROR_INVALID_PARAMETER);
  auto* s = Live<SurfaceRecord>(pso->hsurf, Kind::kSurface);
  if (!s) return Fail(ERROR_INVALID_HANDLE);
  if (!AppendErase(s, *prcl, iColor)) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  return TRUE;
}

HPALETTE WINAPI EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                                 FLONG flBlue) {
  if (!ValidPaletteMode(iMode)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ULONG count = iMode == PAL_INDEXED ? cColors : 0;
  auto* p = NewRecord<PaletteRecord>(Kind::kPalette, std::size_t(count) * sizeof(ULONG));
  if (!p) return nullptr;
  p->mode = iMode;
  p->count = count;
  p->colours = reinterpret_cast<ULONG*>(p + 1);
  if (count && pulColors) std::memcpy(p->colours, pulColors, std::size_t(count) * sizeof(ULONG));
  if (iMode == PAL_BITFIELDS) {
    p->red = flRed;
    p->green = flGreen;
    p->blue = flBlue;
  }
  return p;
}

BOOL WINAPI EngDeletePalette(HPALETTE hpal) {
  auto* p = Live<PaletteRecord>(hpal, Kind::kPalette);
  if (!p) return Fail(ERROR_INVALID_HANDLE);
  FreeObject(p);
  return TRUE;
}

FD_GLYPHSET* WINAPI EngComputeGlyphSet(INT codePage, INT iFirstChar, INT cChars) {
  // The codes are single bytes: the set covers at most 0..255.
  constexpr INT kCodes = 256;
  if (codePage < 0 || iFirstChar < 0 || cChars <= 0 || iFirstChar >= kCodes || cChars > kCodes - iFirstChar) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  UINT cp = codePage == 0 ? GetACP() : static_cast<UINT>(codePage);
  if (!IsValidCodePage(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Each code's character; a code the code page does not define (or that
  // only begins a double-byte character) has no glyph.
  std::vector<std::pair<WCHAR, HGLYPH>> glyphs;
  for (INT code = iFirstChar; code < iFirstChar + cChars; ++code) {
    const char byte = static_cast<char>(code);
    WCHAR wc = 0;
    if (MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &byte, 1, &wc, 1) == 1)
      glyphs.emplace_back(wc, static_cast<HGLYPH>(code));
  }
  // By character; a character two codes share keeps its lowest code.
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  glyphs.erase(std::unique(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               glyphs.end());
  ULONG runs = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    if (i == 0 || glyphs[i].first != glyphs[i - 1].first + 1) ++runs;

  // One block: the header, the runs, then every run's glyph handles.
  std::size_t handlesAt = offsetof(FD_GLYPHSET, awcrun) + std::size_t(runs) * sizeof(WCRUN);
  std::size_t size = std::max(handlesAt + glyphs.size() * sizeof(HGLYPH), sizeof(FD_GLYPHSET));
  auto* prefix = static_cast<GlyphSetPrefix*>(
      NewObject(Kind::kGlyphSet, sizeof(GlyphSetPrefix), sizeof(GlyphSetPrefix) + size));
  if (!prefix) return nullptr;
  FD_GLYPHSET* set = GlyphSetOf(prefix);
  set->cjThis = static_cast<ULONG>(size);
  set->flAccel = GS_8BIT_HANDLES;
  set->cGlyphsSupported = static_cast<ULONG>(glyphs.size());
  set->cRuns = runs;
  auto* handles = reinterpret_cast<HGLYPH*>(reinterpret_cast<BYTE*>(set) + handlesAt);
  WCRUN* run = nullptr;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (i == 0 || glyphs[i].first != glyphs[i - 1].first + 1) {
      run = run ? run + 1 : &set->awcrun[0];
      run->wcLow = glyphs[i].first;
      run->cGlyphs = 0;
      run->phg = handles + i;
    }
    handles[i] = glyphs[i].second;
    ++run->cGlyphs;
  }
  return set;
}

void WINAPI EngFreeGlyphSet(FD_GLYPHSET* glyphSet) {
  if (!glyphSet) return;
  if (GlyphSetPrefix* prefix = PrefixOf(glyphSet)) FreeObject(prefix);
}

BOOL WINAPI tarn_GetSurfaceInfo(HSURF hsurf, TarnSurfaceInfo* info) {
  auto* s = Live<SurfaceRecord>(hsurf, Kind::kSurface);
  if (!s || !info) return Fail(s ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
  *info = TarnSurfaceInfo{s->dhsurf, s->size, s->format, s->hdev, s->hooks, s->eraseCount};
  return TRUE;
}

ULONG WINAPI tarn_GetSurfaceErases(HSURF hsurf, RECTL* rects, ULONG* colours, ULONG capacity) {
  auto* s = Live<SurfaceRecord>(hsurf, Kind::kSurface);
  if (!s) return 0;
  ULONG n = std::min(capacity, s->eraseCount);
  if (rects && n) std::memcpy(rects, s->eraseRects, n * sizeof(RECTL));
  if (colours && n) std::memcpy(colours, s->eraseColours, n * sizeof(ULONG));
  return s->eraseCount;
}

ULONG WINAPI tarn_GetPaletteMode(HPALETTE hpal) {
  auto* p = Live<PaletteRecord>(hpal, Kind::kPalette);
  return p ? p->mode : 0;
}

ULONG WINAPI tarn_CountEngineObjects(void) {
  return static_cast<ULONG>(std::max<std::int64_t>(0, LiveObjects().load(std::memory_order_relaxed)));
}

}  // extern "C"
