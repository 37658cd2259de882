// Blocks of the PDEV that the rendering code owns: the page colour table,
// the device fonts, the clip state, the downloaded-font budget and the
// per-job rendering objects. The job and PDEV code only clear, move and hand
// them over; their operations are the rendering library's (draw/render).
#pragma once

#include <cstdint>

namespace tarndraw {
// ColourTable: at most this many distinct colours are tracked (one slot of
// the 16 stays unused); an unused slot holds white.
inline constexpr std::uint16_t kColourTableMaxCapacity = 15;
inline constexpr std::uint32_t kColourTableSlots = 16;
inline constexpr std::uint32_t kColourWhite = 0xFFFFFF;
inline constexpr std::uint32_t kColourBlack = 0;
// ColourTable::mode: which colours count.
inline constexpr std::uint32_t kColourCountAllButWhite = 0;
inline constexpr std::uint32_t kColourCountNoBlackOrWhite = 1;
inline constexpr std::uint32_t kColourCountGraysAsBlack = 2;

// ClipState::state.
inline constexpr std::int32_t kClipPage = 0;       // the page clip is in force
inline constexpr std::int32_t kClipRectangle = 1;  // the cached rectangle is in force
inline constexpr std::int32_t kClipPath = 2;       // the cached path is in force
inline constexpr std::int32_t kClipUnknown = 3;    // page start: the next drawing sets its clip again
}  // namespace tarndraw

// The colours seen on a page (76 bytes, stored whole with each stored page).
struct ColourTable {
  std::uint32_t enabled;  // 1 while colours are tracked
  std::uint16_t count;
  std::uint16_t capacity;  // at most 15
  std::uint32_t mode;
  std::uint32_t colours[16];  // 0xRRGGBB, 0xFFFFFF when unused
};
static_assert(sizeof(ColourTable) == 76, "ColourTable layout");

// The PDEV's device fonts (none until device fonts are built): the fonts
// given to GDI and the match list of every font record of the model, which
// text output picks resident fonts from. The blocks and lists are the
// rendering code's (GlobalAlloc'ed); the PDEV only clears and frees them
// through it.
struct DeviceFontData {
  std::uint32_t count;   // fonts given to GDI
  void** fonts;          // their blocks, `count` of them
  std::uint32_t matchCount;
  void* matches;         // DeviceFontMatch[matchCount]
  std::uint32_t recordCount;
  std::uint32_t* recordNumbers;  // every font record, in model order
};

// The clip the printer holds for the page.
struct ClipState {
  std::int32_t state;  // tarndraw::kClip*
  void* cachedPath;    // on the PDEV heap
  std::uint32_t pathPoints;
  std::uint32_t pathBytes;
  std::int32_t rectangle[4];  // left, top, right, bottom of the cached rectangle (kClipRectangle)
};

// Budget of font data downloaded for the current page.
struct DownloadBudget {
  std::uint32_t bytesThisPage;
  std::uint32_t fontCount;
  void* fonts;  // fonts downloaded to the printer, forgotten at page end
};

struct ColourState;
struct ImageCache;
struct ImageCacheList;

// Per-job rendering objects, created at StartDoc, freed with the job.
struct RenderObjects {
  ImageCacheList* imageCacheCompanion;  // the images whose output is deferred
  ColourState* colourState;
  std::uint32_t* pageColourFlag;
  ImageCache* imageCache;
};
