// The binding of the outside colour engine a model may name: the library
// and its seven entry points, the image sequences collected for it, and
// the conversion of collected images at the cache flush.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "colour_state_block.h"
#include "tarncore/color_adjust.h"
#include "tarndevmode/printer_data.h"
#include "tarnrender/colour_state.h"

namespace {
using namespace tarnrender;

// Model driver-file selectors: the engine library and the file the engine opens.
constexpr int kSelectorEngineFile = 1;
constexpr int kSelectorEngineLibrary = 4;
// Images the engine converts: copied with SRCCOPY at 16, 24 or 32 bits.
constexpr int kRopModeSource = 2;
constexpr int kRopSourceCopy = 0xCC;
constexpr ULONG kMaxBandSide = 0xFFFF;
constexpr std::size_t kBytesPerPixel = 3;

bool EngineImage(int bitsPerPixel, int ropMode, int rop) {
  return (bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32) && ropMode == kRopModeSource &&
         rop == kRopSourceCopy;
}

template <typename T>
bool Resolve(HMODULE module, const char* name, T* slot) {
  *slot = reinterpret_cast<T>(GetProcAddress(module, name));
  return *slot != nullptr;
}

}  // namespace

// The count is in pixels of 3 bytes. 2500 pixels go through the buffer in runs of 1024, 1024 and
// 452.
void clr_ApplyMatrixInPlace(const tarncore::ColorAdjustMatrix* matrix, BYTE* pixels, std::size_t count) {
  if (pixels == nullptr) return;
  // A row of pixels at a time through a small buffer: the matrix reads
  // and writes separate pixels.
  constexpr std::size_t kChunk = 1024;
  BYTE row[kChunk * kBytesPerPixel];
  for (std::size_t done = 0; done < count; done += kChunk) {
    const std::size_t n = std::min(kChunk, count - done);
    BYTE* p = pixels + done * kBytesPerPixel;
    adj_ApplyColorMatrix(matrix, p, row, static_cast<std::uint32_t>(n));
    std::memcpy(p, row, n * kBytesPerPixel);
  }
}

// Refuses an empty name, separators, a drive colon and the names . and .., since each could lead
// to something other than a file in the folder.
bool clr_IsPlainFileName(const WCHAR* name) {
  if (name == nullptr || name[0] == 0) return false;
  for (const WCHAR* p = name; *p != 0; ++p)
    if (*p == u'\\' || *p == u'/' || *p == u':') return false;
  const bool dots = name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
  return !dots;
}

// Returns -1 while a module is held, so after a failure past LoadLibraryW, clr_ReleaseColourEngine
// must run before another attempt can succeed.
int clr_BindColourEngine(ColourState* state, const WCHAR* libraryPath, const WCHAR* enginePath) {
  if (state == nullptr || libraryPath == nullptr || state->engineModule != nullptr) return -1;
  state->engineModule = LoadLibraryW(libraryPath);
  if (state->engineModule == nullptr) return -1;
  // The entries are gathered in a local copy and reach the state only when all seven are found, so
  // a partial set is not stored.
  ColourEngineEntries e{};
  const HMODULE m = state->engineModule;
  const bool all = Resolve(m, "QRE_LoadQRE32", &e.load) && Resolve(m, "QRE_FreeQRE32", &e.free) &&
                   Resolve(m, "QRE_CreateParam_Begin32", &e.begin) && Resolve(m, "QRE_CreateParam32", &e.add) &&
                   Resolve(m, "QRE_CreateParam_End32", &e.end) && Resolve(m, "QRE_DeleteParam32", &e.remove) &&
                   Resolve(m, "QRE_ColorConvert32", &e.convert);
  // A library without every entry point stays loaded, unused, until the
  // state is freed.
  if (!all) return -1;
  state->engine = e;
  state->engineHandle = e.load(enginePath);
  return state->engineHandle != 0 ? 0 : -1;
}

int clr_LoadColourEngine(ColourState* state, HANDLE printer) {
  if (state == nullptr || (state->options & kOptColourEngine) == 0 || state->engineHandle != 0) return -1;
  WCHAR* directory = utl_GetDriverDirectory(printer);
  WCHAR* library = utl_GetDriverFilePath(printer, kSelectorEngineLibrary);
  WCHAR* engineFile = utl_GetDriverFilePath(printer, kSelectorEngineFile);
  int rc = -1;
  if (directory != nullptr && library != nullptr) {
    // The model names a file of the driver's folder, never a path of its own.
    const std::size_t length = std::char_traits<WCHAR>::length(directory);
    // The directory has to end in a separator; otherwise the rest of the library path would begin
    // with one and be refused.
    if (std::char_traits<WCHAR>::compare(library, directory, length) == 0 && clr_IsPlainFileName(library + length))
      rc = clr_BindColourEngine(state, library, engineFile);
  }
  // The three strings are owned here and are freed on success and failure alike, even when only
  // some of them were obtained.
  for (WCHAR* p : {directory, library, engineFile})
    if (p != nullptr) GlobalFree(p);
  return rc;
}

void clr_ReleaseColourEngine(ColourState* state) {
  if (state == nullptr) return;
  // The engine's functions live in the library, so the handle is given back before FreeLibrary.
  // Clearing the fields afterwards makes a second call do nothing and lets clr_BindColourEngine
  // load again.
  if (state->engineHandle != 0) {
    if (state->engine.remove != nullptr) state->engine.remove(state->engineHandle);
    if (state->engine.free != nullptr) state->engine.free(state->engineHandle);
  }
  if (state->engineModule != nullptr) FreeLibrary(state->engineModule);
  state->engineModule = nullptr;
  state->engine = ColourEngineEntries{};
  state->engineHandle = 0;
}

// The handle is the test, not the module: a library can be loaded while an entry point is missing
// or its load call gave no handle.
bool clr_HasColourEngine(const ColourState* state) { return state != nullptr && state->engineHandle != 0; }

// The key remembers kind, depth and size; a 0 there marks the side that varies within the
// sequence. After 600 x 100, an image of 600 x 80 sets the height to 0 and only the width counts:
// 600 x 40 continues, 500 x 80 starts a new sequence.
int clr_TrackImageSequence(ImageSequenceKey* key, ULONG width, ULONG height, int bitsPerPixel, int ropMode, int rop,
                           int kind) {
  if (key == nullptr) return -1;
  if (!EngineImage(bitsPerPixel, ropMode, rop)) {
    *key = ImageSequenceKey{};
    return kNotASequenceImage;
  }
  if (key->kind == kind && key->bitsPerPixel == bitsPerPixel) {
    const bool sameWidth = key->width == width, sameHeight = key->height == height;
    if (key->width != 0 && key->height != 0) {
      if (sameWidth && !sameHeight) key->height = 0;
      if (!sameWidth && sameHeight) key->width = 0;
      if (sameWidth || sameHeight) return kSequenceContinues;
    } else if (key->width != 0) {
      if (sameWidth) return kSequenceContinues;
    } else if (sameHeight) {
      return kSequenceContinues;
    }
  }
  *key = ImageSequenceKey{static_cast<std::uint16_t>(kind), static_cast<std::uint16_t>(bitsPerPixel), width, height};
  return kSequenceStarts;
}

int clr_DecideCollecting(ColourState* state, ImageSequenceKey* key, ULONG width, ULONG height, int bitsPerPixel,
                         int ropMode, int rop, int kind, int (*flush)(void* context, int flag), void* context) {
  if (state == nullptr || state->engineMode == 0 || state->engineHandle == 0) return 0;
  const int answer = clr_TrackImageSequence(key, width, height, bitsPerPixel, ropMode, rop, kind);
  if (answer < 0) return -1;
  // The flush runs before the collecting bit changes, so the callback still sees the state the
  // earlier images left. If it fails, the bit stays as it was.
  if (answer != kSequenceContinues && flush != nullptr && flush(context, 1) != 0) return -1;
  if (answer == kNotASequenceImage)
    state->imageSteps &= static_cast<std::uint16_t>(~kStepCollecting);
  else
    state->imageSteps |= kStepCollecting;
  return 0;
}

int clr_ImageRoute(const ColourState* state) {
  if (state == nullptr) return -1;
  // clr_PrepareImageSteps keeps this bit when it plans the other steps, so planning an image
  // doesn't change the route.
  return (state->imageSteps & kStepCollecting) != 0 ? kRouteCollect : kRouteDirect;
}

// Works in two passes, because the engine converts only after it has been given the whole set. The
// first applies monitor and profile and adds each image, the second converts and applies the
// matrix. Rows change in place, so a failure part-way leaves the earlier changes standing.
int clr_ConvertCachedImages(ColourState* state, CachedImageRows* entries, std::size_t count, int flag) {
  if (state == nullptr) return kCachedEntryFailed;
  if (count == 0) return 0;
  if (entries == nullptr) return kCachedEntryFailed;
  if (flag == 0) state->imageSteps &= static_cast<std::uint16_t>(~kStepCollecting);
  // Kept apart from collecting, which may be dropped after the engine's end call: the guard has to
  // discard the set even then.
  const bool collectingAtStart = (state->imageSteps & kStepCollecting) != 0 && state->engineHandle != 0;
  bool collecting = collectingAtStart;
  const std::uint64_t engine = state->engineHandle;
  // This return comes before the guard exists, so a set the engine refused to begin is not
  // removed.
  if (collecting && state->engine.begin(engine, state->engineMode) != 0) return kEngineRefused;
  // Whatever happens below, a set that was begun is discarded at the end.
  struct SetGuard {
    ColourState* s;
    bool active;
    ~SetGuard() {
      if (active) s->engine.remove(s->engineHandle);
    }
  } guard{state, collectingAtStart};
  const std::uint16_t steps = state->imageSteps & static_cast<std::uint16_t>(~kStepCollecting);
  if (steps == 0 && !collecting) return 0;
  for (std::size_t i = 0; i < count; ++i) {
    CachedImageRows& e = entries[i];
    // The engine takes 16-bit sizes; this limit keeps the casts below from cutting them.
    if (e.rows == nullptr || e.width > kMaxBandSide || e.height > kMaxBandSide) return kCachedEntryFailed;
    const std::size_t pixels = static_cast<std::size_t>(e.width) * e.height;
    if ((steps & kStepMonitor) != 0) clr_ApplyTransform(state->monitor, e.rows, e.rows, pixels);
    if ((steps & kStepProfile) != 0) clr_ApplyTransform(state->profile2, e.rows, e.rows, pixels);
    if (collecting && state->engine.add(engine, e.rows, static_cast<std::uint16_t>(e.width),
                                        static_cast<std::uint16_t>(e.height)) != 0)
      return kEngineRefused;
  }
  if (collecting) {
    const std::uint16_t end = state->engine.end(engine);
    // The engine asks for no conversion: its convert call is skipped, the matrix step still runs,
    // and clr_ImageRoute answers kRouteDirect until the bit is set again.
    if (end == kEngineSkipConvert) {
      collecting = false;
      state->imageSteps &= static_cast<std::uint16_t>(~kStepCollecting);
    } else if (end != 0) {
      return kEngineRefused;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    CachedImageRows& e = entries[i];
    const std::size_t bytes = static_cast<std::size_t>(e.width) * e.height * kBytesPerPixel;
    // The added byte keeps the request above zero for an image without pixels.
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[bytes + 1]);
    if (buffer == nullptr) return kCachedNoMemory;
    if (collecting) {
      if (state->engine.convert(engine, e.rows, buffer.get(), static_cast<std::uint16_t>(e.width),
                                static_cast<std::uint16_t>(e.height)) != 0)
        return kEngineRefused;
      std::memcpy(e.rows, buffer.get(), bytes);
    }
    // The matrix works on the engine's result, after monitor and profile, which is also its place
    // in clr_ConvertImage.
    if ((steps & kStepMatrix) != 0)
      clr_ApplyMatrixInPlace(state->imageMatrix, e.rows, static_cast<std::size_t>(e.width) * e.height);
  }
  return 0;
}
