// Down-sampling of photographs: plain copies of 16-, 24- and 32-bit source
// bitmaps that carry more pixels than the printer resolves at their printed
// size are reduced, row by row while they are copied out of the source, to
// at most the configured resolution. The reduction is an area average with
// weights in 1/256 of a pixel, holding at most 16 source rows at a time.
//
// How a blit uses it:
//   DownsamplePlan plan;
//   if (img_PlanDownsample(settings, &plan, source, &extent, &rect, mode, rop) == 1 &&
//       img_DsConfigure(plan.reducer, extent.cx, extent.cy, plan.targetWidth, plan.targetHeight) != 1)
//     img_PlanAbandon(&plan);  // written at source size
//   ... per source row: n = img_DsFeedRow(plan.reducer, row, length, 0, 24);
//       n > 0: img_DsTakeRow(plan.reducer, out, n) gives the next output row;
//       n == -1: the reducer lost a row (no memory): img_PlanAbandon(&plan)
//                and copy the whole image again unreduced. Rows already
//                produced must not be sent: a missing row would shift every
//                row after it.
//   img_DsFree(plan.reducer) when the blit ends (also for an inactive plan).
#pragma once

#include <cstdint>

#include "tarnplat/winddi.h"

namespace tarnrender {
// The reducer's only mode: area average.
inline constexpr std::uint16_t kDsAreaAverage = 1;
// A whole source pixel's weight.
inline constexpr std::uint16_t kDsWholePixel = 256;
// Largest reduction per direction, and source rows held at a time (the
// factor plus the rows shared with the neighbouring output rows).
inline constexpr std::uint32_t kDsMaxFactor = 14;
inline constexpr std::uint32_t kDsMaxBufferedRows = 16;
// Only plain copies are reduced: a ROP3 (mode 2) that copies the source.
inline constexpr int kDsRopModeRop3 = 2;
inline constexpr int kDsRopSourceCopy = 0xCC;
// img_DsFeedRow / img_DsAddRow: the row could not be taken.
inline constexpr int kDsRowLost = -1;
}  // namespace tarnrender

// One target pixel's run of source pixels (columns or rows): the first and
// last source index and their weights in 1/256 of a pixel; pixels strictly
// between weigh a whole pixel.
struct AxisSpan {
  std::uint16_t first;
  std::uint16_t firstWeight;
  std::uint16_t last;
  std::uint16_t lastWeight;
};

struct Downsampler;  // one image's reducer (img_DsCreate)

// Whether and to what size one image is reduced.
struct DownsamplePlan {
  std::uint32_t active = 0;            // 1: the rows are reduced to the target size
  Downsampler* reducer = nullptr;      // freed with img_DsFree, active or not
  std::uint32_t targetWidth = 0;       // the size the rows come out at
  std::uint32_t targetHeight = 0;
  std::uint32_t sourceWidth = 0;       // the source extent the plan was made for
  std::uint32_t sourceHeight = 0;
  // 1 when reduction was given up after the reducer had started (a row lost
  // to memory): the image goes out at source size.
  std::uint32_t abandoned = 0;
};

// Plans one image: starts the plan inactive with the target equal to the
// source extent; for a plain copy (ROP mode 2, ROP 0xCC) of a 16-, 24- or
// 32-bit source, with down-sampling on (setting 1302) and a resolution
// limit (setting 350) against the device resolution (settings 20 and 21)
// read from the settings block `settings` (a DEVMODE), sizes the target.
// 1 when the image is to be reduced (active, target set, reducer made and
// initialised); 0 otherwise (a reducer may already be in the plan: free it).
int img_PlanDownsample(void* settings, DownsamplePlan* plan, const SURFOBJ* source, const SIZEL* extent,
                       const RECTL* destination, int ropMode, int rop);
// Gives reduction up: the reducer is freed, the plan inactive with the
// target back at the source extent and marked abandoned.
void img_PlanAbandon(DownsamplePlan* plan);

// A new zero-filled reducer, or null without memory.
Downsampler* img_DsCreate();
// Sets mode, device resolution and limit: the mode (1), or 0 when any
// argument is 0 or the mode is not area average.
int img_DsInit(Downsampler* reducer, int mode, std::uint32_t resolutionX, std::uint32_t resolutionY,
               std::uint32_t limit);
// The target size of a source drawn destinationWidth x destinationHeight
// device pixels: at most the limit's pixels per inch, at most 14 times
// smaller, never larger than the source. 1, or 0 for a missing or zero
// argument or a reducer not initialised.
int img_DsTargetSize(Downsampler* reducer, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                     std::uint32_t destinationWidth, std::uint32_t destinationHeight, std::uint32_t* targetWidth,
                     std::uint32_t* targetHeight);
// Accepts a reduction (all sizes non-zero and at most 65,535, target not
// larger than source, at most 14 times smaller each way) and builds both
// axis maps: 1, or 0 (the reducer is then unusable for rows).
int img_DsConfigure(Downsampler* reducer, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                    std::uint32_t targetWidth, std::uint32_t targetHeight);
// The spans of n target pixels over s source pixels (s >= n >= 1) into
// spans[0 .. n - 1].
void img_DsBuildSpans(AxisSpan* spans, std::uint32_t s, std::uint32_t n);
// One source row (top first; `rowLength` bytes, at least the source width
// of `bitsPerPixel` pixels, which is 8 or 24 and the same for every row):
// the output row's length when this row completed one (take it with
// img_DsTakeRow before the next feed), 0 when more rows are needed, or
// tarnrender::kDsRowLost for a missing reducer or row, a reducer not
// configured, a row too short or past the source height, or no memory. Once
// a row was lost every later row is lost too: the output would miss a row.
int img_DsFeedRow(Downsampler* reducer, const std::uint8_t* row, std::uint32_t rowLength, std::uint32_t unused,
                  std::uint32_t bitsPerPixel);
// img_DsFeedRow without its argument checks.
int img_DsAddRow(Downsampler* reducer, const std::uint8_t* row, std::uint32_t rowLength, std::uint32_t bitsPerPixel);
// Copies min(outputLength, the output row's length) bytes of the last
// completed output row; 1, or 0 for a missing argument or no output row.
int img_DsTakeRow(Downsampler* reducer, std::uint8_t* output, std::uint32_t outputLength);
// Frees the rows, both maps and the reducer (null: nothing).
void img_DsFree(Downsampler* reducer);
