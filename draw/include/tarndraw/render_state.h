// Blocks of the PDEV that the rendering code owns: the page colour table,
// the device fonts, the clip state, the downloaded-font budget and the
// per-job rendering objects. The job and PDEV code only clear, move and hand
// them over; their operations are the rendering library's (draw/render).
#pragma once

#include <cstdint>

// The colours seen on a page (76 bytes, stored whole with each stored page).
struct ColourTable {
  std::uint32_t enabled;  // 1 while colours are tracked
  std::uint16_t count;
  std::uint16_t capacity;  // at most 15
  std::uint32_t mode;
  std::uint32_t colours[16];  // 0xRRGGBB, 0xFFFFFF when unused
};
static_assert(sizeof(ColourTable) == 76, "ColourTable layout");

// The PDEV's device fonts (none until device fonts are built).
struct DeviceFontData {
  std::uint32_t count;
  void* fonts;
  void* glyphData;
};

// The clip the printer holds for the page.
struct ClipState {
  std::int32_t state;  // 0 unknown: the next drawing sets its clip again
  void* cachedPath;    // on the PDEV heap
  std::uint32_t pathPoints;
  std::uint32_t pathBytes;
};

// Budget of font data downloaded for the current page.
struct DownloadBudget {
  std::uint32_t bytesThisPage;
  std::uint32_t fontCount;
  void* fonts;  // fonts downloaded to the printer, forgotten at page end
};

struct ColourState;
struct ImageCache;

// Per-job rendering objects, created at StartDoc, freed with the job.
struct RenderObjects {
  void* imageCacheCompanion;
  ColourState* colourState;
  std::uint32_t* pageColourFlag;
  ImageCache* imageCache;
};
