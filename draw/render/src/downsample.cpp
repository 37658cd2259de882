// Down-sampling of photographs: the plan for one image and the area-average
// reducer that its rows pass through while they are copied out of the
// source bitmap.
#include "tarnrender/downsample.h"

#include <algorithm>
#include <cstring>

#include "tarncore/fid.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/winbase.h"

using tarnrender::kDsMaxBufferedRows;
using tarnrender::kDsRowLost;
using tarnrender::kDsWholePixel;

namespace {

// What fid_GetEffectiveInt answers for a setting it cannot read.
constexpr std::uint64_t kSettingUnreadable = 0xFFFFFFFF;

// Sizes are kept in 16 bits.
constexpr std::uint32_t kMaxSide = 0xFFFF;

// Zero-filled memory of the reducer; null without memory.
void* Allocate(std::size_t bytes) { return GlobalAlloc(GPTR, bytes); }
void Release(void* block) {
  if (block != nullptr) GlobalFree(block);
}

// A setting of the settings block alone (no per-printer block); a setting
// that cannot be read counts as 0, which switches reduction off.
std::uint64_t Setting(void* settings, std::uint16_t id) {
  const std::uint64_t value = fid_GetEffectiveInt(settings, nullptr, id);
  return value == kSettingUnreadable ? 0 : value;
}

}  // namespace

// Created zero-filled, so null slots and maps mean "not allocated" and configured starts false.
// Row slots are allocated on first use and kept for later rows of the same configuration.
struct Downsampler {
  std::uint16_t mode;
  std::uint16_t sourceWidth, sourceHeight, targetWidth, targetHeight;
  std::uint16_t resolutionX, resolutionY, limit;
  std::uint8_t* raw[kDsMaxBufferedRows];      // buffered source rows
  std::uint8_t* reduced[kDsMaxBufferedRows];  // the same rows reduced across
  std::uint8_t* output;
  std::uint32_t rawLength;     // bytes of each raw slot (a whole source row)
  std::uint32_t outputLength;  // bytes of the output row
  std::uint16_t buffered, outputRow, received;
  std::uint16_t bitsPerPixel;  // of the rows fed (the first row decides)
  bool configured;
  bool failed;     // a row was lost: nothing more comes out
  bool haveOutput; // the output row holds a completed row
  AxisSpan* xMap;
  AxisSpan* yMap;
};

namespace {

// One reduced value over `span` of the samples at `base` + index x `stride`.
std::uint8_t Reduce(const std::uint8_t* base, std::size_t stride, const AxisSpan& span) {
  // Weighted mean of the samples: the two ends count by their weights and those between count
  // whole. Samples 10, 20 and 30 with a half-weighted end give (10 + 20 + 15) / 2.5 = 18.
  std::uint32_t sum = base[span.first * stride] * static_cast<std::uint32_t>(span.firstWeight);
  std::uint32_t total = span.firstWeight;
  for (std::uint32_t k = span.first + 1u; k < span.last; ++k) {
    sum += base[k * stride] * static_cast<std::uint32_t>(kDsWholePixel);
    total += kDsWholePixel;
  }
  // A span of one sample has the same first and last index; skipping the end keeps it from being
  // counted twice.
  if (span.last != span.first) {
    sum += base[span.last * stride] * static_cast<std::uint32_t>(span.lastWeight);
    total += span.lastWeight;
  }
  // Adding half the total rounds to the nearest value instead of down.
  return static_cast<std::uint8_t>((sum + total / 2) / total);
}

// The row length of `pixels` pixels of `bytes` bytes.
std::uint32_t RowBytes(std::uint32_t pixels, std::uint32_t bytes) { return pixels * bytes; }

// Reduces one buffered row across into `out`.
void ReduceAcross(const Downsampler& d, const std::uint8_t* in, std::uint8_t* out, std::uint32_t bytes) {
  // Samples of a pixel lie side by side, so each is reduced on its own with a stride of one pixel.
  // With 3 bytes per pixel, pixel 2 and sample 1 go to output byte 7.
  for (std::uint32_t x = 0; x < d.targetWidth; ++x)
    for (std::uint32_t c = 0; c < bytes; ++c) out[x * bytes + c] = Reduce(in + c, bytes, d.xMap[x]);
}

// Allocates the reduced-row slots in use and the output row.
bool EnsureWorkRows(Downsampler& d, std::uint32_t rows, std::uint32_t across) {
  // Slots that already exist are kept. After a failed allocation the earlier ones stay in the
  // struct, where ReleaseRows finds them.
  for (std::uint32_t k = 0; k < rows; ++k) {
    if (d.reduced[k] == nullptr) d.reduced[k] = static_cast<std::uint8_t*>(Allocate(across));
    if (d.reduced[k] == nullptr) return false;
  }
  if (d.output == nullptr) d.output = static_cast<std::uint8_t*>(Allocate(across));
  return d.output != nullptr;
}

// The pointers are set to null after the release because the row code allocates only where it
// finds null; a new configuration may need another size.
void ReleaseRows(Downsampler* d) {
  for (std::uint32_t k = 0; k < kDsMaxBufferedRows; ++k) {
    Release(d->raw[k]);
    Release(d->reduced[k]);
    d->raw[k] = d->reduced[k] = nullptr;
  }
  Release(d->output);
  d->output = nullptr;
}

// The failure lasts: later rows are lost too until img_DsConfigure succeeds and clears the flag.
int Lost(Downsampler* d) {
  d->failed = true;
  d->haveOutput = false;
  return kDsRowLost;
}

}  // namespace

// Divides s source samples among n outputs. For 5 to 2, output 0 takes samples 0 and 1 whole and
// half of 2, and output 1 takes the other half of 2 and then 3 and 4 whole.
void img_DsBuildSpans(AxisSpan* spans, std::uint32_t s, std::uint32_t n) {
  // With fewer samples than outputs the spans are left untouched. From s >= n on, each output
  // starts at least one sample after the one before, which the "first - 1" below relies on.
  if (spans == nullptr || n == 0 || s < n) return;
  std::uint32_t r = 0;
  std::uint32_t c = 0;
  for (std::uint32_t i = 0; i < n; ++i) {
    spans[i].first = static_cast<std::uint16_t>(c);
    // r is the part of sample c already used up, in n-ths, and stays below n here, so the weight
    // is at least 1. For 5 to 2, output 1 starts with c = 2 and r = 1, which leaves half of sample
    // 2.
    spans[i].firstWeight = static_cast<std::uint16_t>(kDsWholePixel - r * kDsWholePixel / n);
    r += s;
    while (r >= n) {
      ++c;
      r -= n;
    }
  }
  // The ends follow from the next start, so this needs a second pass. A next start on a whole
  // sample ends this span one sample earlier; otherwise both share the sample and their weights
  // add up to one whole.
  for (std::uint32_t i = 0; i + 1 < n; ++i) {
    const AxisSpan& next = spans[i + 1];
    if (next.firstWeight == kDsWholePixel) {
      spans[i].last = static_cast<std::uint16_t>(next.first - 1);
      spans[i].lastWeight = kDsWholePixel;
    } else {
      spans[i].last = next.first;
      spans[i].lastWeight = static_cast<std::uint16_t>(kDsWholePixel - next.firstWeight);
    }
  }
  // The last output has no successor; n steps of s / n end exactly at the end of the source, so
  // its last sample counts whole.
  spans[n - 1].last = static_cast<std::uint16_t>(s - 1);
  spans[n - 1].lastWeight = kDsWholePixel;
}

Downsampler* img_DsCreate() { return static_cast<Downsampler*>(Allocate(sizeof(Downsampler))); }

// Keeps the mode and the figures for the target size and returns the mode, or 0 when refused. No
// rows can be fed before img_DsConfigure has run as well.
int img_DsInit(Downsampler* reducer, int mode, std::uint32_t resolutionX, std::uint32_t resolutionY,
               std::uint32_t limit) {
  if (reducer == nullptr || mode != tarnrender::kDsAreaAverage || resolutionX == 0 || resolutionY == 0 ||
      limit == 0)
    return 0;
  reducer->mode = static_cast<std::uint16_t>(mode);
  reducer->resolutionX = static_cast<std::uint16_t>(resolutionX);
  reducer->resolutionY = static_cast<std::uint16_t>(resolutionY);
  reducer->limit = static_cast<std::uint16_t>(limit);
  return reducer->mode;
}

namespace {

// One direction of img_DsTargetSize.
std::uint32_t TargetSide(std::uint32_t source, std::uint32_t destination, std::uint32_t limit,
                         std::uint32_t resolution) {
  // For example, 2400 destination pixels at resolution 600 and limit 300 give 1200. The product is
  // formed in 64 bits before the division.
  std::uint32_t t = static_cast<std::uint16_t>(static_cast<std::uint64_t>(destination) * limit / resolution);
  if (t == 0) t = 1;
  // Raises the target where the reduction would exceed the largest factor, which img_DsConfigure
  // would refuse. One more than the quotient is enough to get below that factor.
  if (source / t > tarnrender::kDsMaxFactor) t = source / tarnrender::kDsMaxFactor + 1;
  // A side is not enlarged: a source of 1000 against a computed 1200 stays at 1000.
  return std::min(source, t);
}

}  // namespace

int img_DsTargetSize(Downsampler* reducer, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                     std::uint32_t destinationWidth, std::uint32_t destinationHeight, std::uint32_t* targetWidth,
                     std::uint32_t* targetHeight) {
  if (reducer == nullptr || targetWidth == nullptr || targetHeight == nullptr) return 0;
  if (reducer->mode != tarnrender::kDsAreaAverage || reducer->resolutionX == 0 || reducer->resolutionY == 0)
    return 0;
  if (sourceWidth == 0 || sourceHeight == 0 || destinationWidth == 0 || destinationHeight == 0) return 0;
  *targetWidth = TargetSide(sourceWidth, destinationWidth, reducer->limit, reducer->resolutionX);
  *targetHeight = TargetSide(sourceHeight, destinationHeight, reducer->limit, reducer->resolutionY);
  return 1;
}

// Has to succeed before rows are fed, and starts a new image each time. The argument checks come
// before anything is released, so a call refused by them leaves the earlier configuration in
// force.
int img_DsConfigure(Downsampler* reducer, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                    std::uint32_t targetWidth, std::uint32_t targetHeight) {
  if (reducer == nullptr || reducer->mode != tarnrender::kDsAreaAverage) return 0;
  if (sourceWidth == 0 || sourceHeight == 0 || targetWidth == 0 || targetHeight == 0) return 0;
  if (sourceWidth > kMaxSide || sourceHeight > kMaxSide) return 0;
  if (targetWidth > sourceWidth || targetHeight > sourceHeight) return 0;
  // The factor limit bounds how many source rows one output row spans, and so the number of row
  // slots needed.
  if (sourceWidth / targetWidth > tarnrender::kDsMaxFactor || sourceHeight / targetHeight > tarnrender::kDsMaxFactor)
    return 0;
  // Row buffers are sized for one configuration: a new one starts afresh.
  ReleaseRows(reducer);
  Release(reducer->xMap);
  Release(reducer->yMap);
  reducer->xMap = static_cast<AxisSpan*>(Allocate(sizeof(AxisSpan) * targetWidth));
  reducer->yMap = static_cast<AxisSpan*>(Allocate(sizeof(AxisSpan) * targetHeight));
  // If just one map could be allocated, it stays in the struct and is released by the next
  // configuration or by img_DsFree.
  reducer->configured = reducer->xMap != nullptr && reducer->yMap != nullptr;
  if (!reducer->configured) return 0;
  reducer->sourceWidth = static_cast<std::uint16_t>(sourceWidth);
  reducer->sourceHeight = static_cast<std::uint16_t>(sourceHeight);
  reducer->targetWidth = static_cast<std::uint16_t>(targetWidth);
  reducer->targetHeight = static_cast<std::uint16_t>(targetHeight);
  img_DsBuildSpans(reducer->xMap, sourceWidth, targetWidth);
  img_DsBuildSpans(reducer->yMap, sourceHeight, targetHeight);
  // A bit depth of 0 means that none is fixed yet; the first row fed sets it.
  reducer->buffered = reducer->outputRow = reducer->received = 0;
  reducer->bitsPerPixel = 0;
  reducer->failed = reducer->haveOutput = false;
  return 1;
}

// Unlike a bad argument in a query, a null row here costs the rest of the image: the reducer is
// marked as failed.
int img_DsFeedRow(Downsampler* reducer, const std::uint8_t* row, std::uint32_t rowLength, std::uint32_t /*unused*/,
                  std::uint32_t bitsPerPixel) {
  if (reducer == nullptr) return kDsRowLost;
  if (row == nullptr || reducer->mode != tarnrender::kDsAreaAverage) return Lost(reducer);
  return img_DsAddRow(reducer, row, rowLength, bitsPerPixel);
}

// Returns 0 while more source rows are needed, the byte length of the output row once one is
// complete, or kDsRowLost. Rows have to arrive in source order, each exactly once, since only
// their count tells where they belong.
int img_DsAddRow(Downsampler* reducer, const std::uint8_t* row, std::uint32_t rowLength, std::uint32_t bitsPerPixel) {
  if (reducer == nullptr) return kDsRowLost;
  Downsampler& d = *reducer;
  // The previous output row is given up here, so it has to be fetched with img_DsTakeRow before
  // the next row is fed.
  d.haveOutput = false;
  if (d.failed || !d.configured || row == nullptr) return Lost(reducer);
  if (bitsPerPixel != 8 && bitsPerPixel != 24) return Lost(reducer);
  if (d.bitsPerPixel == 0) d.bitsPerPixel = static_cast<std::uint16_t>(bitsPerPixel);
  // The slots were allocated for the depth of the first row, so a change from 8 to 24 bits would
  // overrun them.
  if (d.bitsPerPixel != bitsPerPixel) return Lost(reducer);
  const std::uint32_t bytes = bitsPerPixel / 8;
  const std::uint32_t sourceBytes = RowBytes(d.sourceWidth, bytes);
  if (rowLength < sourceBytes) return Lost(reducer);
  // Also catches rows beyond the configured height, for which yMap has no entry.
  if (d.buffered >= kDsMaxBufferedRows || d.received >= d.sourceHeight || d.outputRow >= d.targetHeight)
    return Lost(reducer);

  // 1. Buffer the row.
  std::uint8_t*& slot = d.raw[d.buffered];
  // Allocated once per slot and then reused; the size holds because width and depth are fixed for
  // the configuration.
  if (slot == nullptr) slot = static_cast<std::uint8_t*>(Allocate(sourceBytes));
  if (slot == nullptr) return Lost(reducer);
  d.rawLength = sourceBytes;
  std::memcpy(slot, row, sourceBytes);
  ++d.buffered;
  ++d.received;

  // 2. More rows needed?
  const AxisSpan& span = d.yMap[d.outputRow];
  // With 5 rows to 2, rows 0 and 1 return 0, row 2 completes the first output row, row 3 returns 0
  // and row 4 completes the second.
  if (d.received - 1u != span.last) return 0;

  // 3. Work rows.
  const std::uint32_t across = RowBytes(d.targetWidth, bytes);
  d.outputLength = across;
  if (!EnsureWorkRows(d, d.buffered, across)) return Lost(reducer);

  // 4. Across.
  for (std::uint32_t k = 0; k < d.buffered; ++k) {
    // At equal widths a target row is as long as a source row, so a plain copy does.
    if (d.targetWidth < d.sourceWidth)
      ReduceAcross(d, d.raw[k], d.reduced[k], bytes);
    else
      std::memcpy(d.reduced[k], d.raw[k], across);
  }

  // 5. Down: the buffered rows are span.first .. span.last in order.
  if (d.targetHeight < d.sourceHeight) {
    const std::size_t count = d.buffered;
    // The rows as one column per sample: sample c of buffered row k.
    for (std::uint32_t c = 0; c < across; ++c) {
      std::uint8_t column[kDsMaxBufferedRows];
      for (std::size_t k = 0; k < count; ++k) column[k] = d.reduced[k][c];
      // The span counts source rows, but the column holds just the buffered ones, so it is shifted
      // to start at 0. For rows 2 to 4 the local span is 0 to 2 with the same weights.
      const AxisSpan local{0, span.firstWeight, static_cast<std::uint16_t>(span.last - span.first),
                           span.lastWeight};
      d.output[c] = Reduce(column, 1, local);
    }
    // A partial weight means the next span begins with this same row. Swapping the slot pointers
    // moves it to slot 0 without a copy and keeps both buffers for reuse; dropping it would shift
    // the rows out of step with yMap.
    if (span.lastWeight != kDsWholePixel) {
      // The last source row also belongs to the next output row.
      std::swap(d.raw[0], d.raw[d.buffered - 1]);
      d.buffered = 1;
    } else {
      d.buffered = 0;
    }
  } else {
    // At equal heights each source row is an output row of its own, so one buffered row is the
    // whole result.
    std::memcpy(d.output, d.reduced[0], across);
    d.buffered = 0;
  }

  // 6. Done.
  ++d.outputRow;
  d.haveOutput = true;
  return static_cast<int>(across);
}

// Copies at most the length of the finished row; a longer buffer keeps its old bytes at the end.
// The row stays available until the next one is fed.
int img_DsTakeRow(Downsampler* reducer, std::uint8_t* output, std::uint32_t outputLength) {
  if (reducer == nullptr || output == nullptr || !reducer->haveOutput || reducer->output == nullptr) return 0;
  std::memcpy(output, reducer->output, std::min(outputLength, reducer->outputLength));
  return 1;
}

// The rows and maps go first, as their pointers are kept in the reducer itself.
void img_DsFree(Downsampler* reducer) {
  if (reducer == nullptr) return;
  ReleaseRows(reducer);
  Release(reducer->xMap);
  Release(reducer->yMap);
  Release(reducer);
}

// Turns the plan back to an unreduced copy: the target returns to the source size and the reducer
// is freed. Its pointer is cleared so that a repeated call does not free it again.
void img_PlanAbandon(DownsamplePlan* plan) {
  if (plan == nullptr) return;
  img_DsFree(plan->reducer);
  plan->reducer = nullptr;
  plan->active = 0;
  plan->targetWidth = plan->sourceWidth;
  plan->targetHeight = plan->sourceHeight;
  plan->abandoned = 1;
}

// Returns 1 only when at least one side gets smaller. Otherwise active stays 0 and the target
// equals the source size, so the sizes can be used either way.
int img_PlanDownsample(void* settings, DownsamplePlan* plan, const SURFOBJ* source, const SIZEL* extent,
                       const RECTL* destination, int ropMode, int rop) {
  if (plan == nullptr) return 0;
  plan->active = 0;
  plan->abandoned = 0;
  // A missing or non-positive extent becomes 0, which img_DsTargetSize later refuses.
  plan->sourceWidth = extent != nullptr && extent->cx > 0 ? static_cast<std::uint32_t>(extent->cx) : 0;
  plan->sourceHeight = extent != nullptr && extent->cy > 0 ? static_cast<std::uint32_t>(extent->cy) : 0;
  plan->targetWidth = plan->sourceWidth;
  plan->targetHeight = plan->sourceHeight;
  if (settings == nullptr || source == nullptr || extent == nullptr || destination == nullptr) return 0;
  // 1. Plain copies of direct-colour sources only.
  if (ropMode != tarnrender::kDsRopModeRop3 || rop != tarnrender::kDsRopSourceCopy) return 0;
  const ULONG format = source->iBitmapFormat;
  if (format != BMF_16BPP && format != BMF_24BPP && format != BMF_32BPP) return 0;
  // 2. Switched on, with a limit.
  if ((Setting(settings, tarndraw::fid::kDownsampling) & 0xFF) == 0) return 0;
  const auto limit = static_cast<std::uint16_t>(Setting(settings, tarndraw::fid::kDownsampleLimit));
  if (limit == 0) return 0;
  // 3. The reducer.
  plan->reducer = img_DsCreate();
  if (plan->reducer == nullptr) return 0;
  const auto resolutionX = static_cast<std::uint16_t>(Setting(settings, tarndraw::fid::kResolution));
  const auto resolutionY = static_cast<std::uint16_t>(Setting(settings, tarndraw::fid::kResolutionY));
  // A resolution setting that reads as 0 ends the plan here, before it could be used as a divisor.
  if (img_DsInit(plan->reducer, tarnrender::kDsAreaAverage, resolutionX, resolutionY, limit) == 0) return 0;
  // 4. A reversed rectangle gives a large unsigned size: not reduced that way.
  const auto destinationWidth = static_cast<std::uint16_t>(destination->right - destination->left);
  const auto destinationHeight = static_cast<std::uint16_t>(destination->bottom - destination->top);
  // 5. and 6.
  std::uint32_t width = 0, height = 0;
  if (img_DsTargetSize(plan->reducer, plan->sourceWidth, plan->sourceHeight, destinationWidth, destinationHeight,
                       &width, &height) == 0)
    return 0;
  // One shrinking direction is enough; the other may keep its size.
  if (width >= plan->sourceWidth && height >= plan->sourceHeight) return 0;
  // The plan only fixes the sizes. img_DsConfigure still has to be called on the reducer before it
  // accepts rows.
  plan->active = 1;
  plan->targetWidth = width;
  plan->targetHeight = height;
  return 1;
}
