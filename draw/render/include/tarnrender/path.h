// The drawing-call frame every drawing body runs, the clip the printer holds
// for the page (page clip, clip rectangle, clip path with a one-entry cache),
// an engine path copied out as ClipRecords, and the vector path body with its
// pens. The shared entry points (path_ApplyClip, path_ClipForPath,
// path_NormaliseRect, path_DrawPath, path_ResetPageState) are declared in
// tarnrender/render.h.
#pragma once

#include <cstdint>

#include "tarndraw/page_place.h"
#include "tarnrender/render.h"

namespace tarnrender {
// Drawing modes of path_DrawPath.
inline constexpr int kPathStroke = 1;
inline constexpr int kPathFill = 2;
inline constexpr int kPathStrokeAndFill = 3;

// What path_Classify answers.
inline constexpr int kPathEllipse = 1;
inline constexpr int kPathAxisRectangle = 2;
inline constexpr int kPathGeneral = 3;

// path_CaptureClipRecords.
inline constexpr int kCaptureEmpty = 0;
inline constexpr int kCaptureNoMemory = 3;
inline constexpr int kCaptureDone = 4;

// path_UpdateClipCache and path_CacheClipPath.
inline constexpr int kClipCacheFailed = 0;     // empty path or failure
inline constexpr int kClipCacheHit = 1;        // this very path is the clip in force
inline constexpr int kClipCacheStored = 2;     // the path is now in the cache
inline constexpr int kClipCacheNotStored = 3;  // no memory: write it from where it came

// Fill options of the fill entries (the engine's fill rules).
inline constexpr FLONG kFillAlternate = 1;  // even-odd
inline constexpr FLONG kFillWinding = 2;    // non-zero winding

// Line joins and end caps of the engine's line attributes.
inline constexpr ULONG kJoinRound = 0;
inline constexpr ULONG kJoinBevel = 1;
inline constexpr ULONG kJoinMiter = 2;
inline constexpr ULONG kEndCapRound = 0;
inline constexpr ULONG kEndCapSquare = 1;
inline constexpr ULONG kEndCapButt = 2;

// Frame options (path_FrameBegin).
inline constexpr unsigned kFrameFlushMustSucceed = 0x1;  // a failed image flush fails the call
}  // namespace tarnrender

// --- ClipRecords ------------------------------------------------------------------------------
// A path copied out of the engine, so that it can be compared and replayed
// without the engine's path object: a table of one ClipSubpath per run, in
// enumeration order, followed by all points (28.4). A subpath finds its
// points by their byte offset from the start of the buffer, so a copy of the
// bytes is a copy that refers to its own points.
struct ClipSubpath {
  std::uint32_t flags;       // PD_* of the run
  std::uint32_t count;       // points of the run
  std::uint32_t firstPoint;  // byte offset of its first POINTFIX from the buffer start
};
struct ClipRecords;  // a buffer that starts with the ClipSubpath table
// Records with their size and subpath count (the cache's, or those a
// ClipSnapshot keeps for a deferred image).
struct ClipRecordSet {
  const ClipRecords* records;
  std::uint32_t size;
  std::uint32_t subpaths;
};

// The bytes of records of `subpaths` runs with `points` points in all; 0 when
// that does not fit 32 bits.
std::uint32_t path_ClipRecordsSize(std::uint64_t subpaths, std::uint64_t points);
// Runs and points of a live path (runs without points are not counted); the
// records' size, 0 for an empty path (no runs) or one too large to copy.
std::uint32_t path_MeasurePath(PATHOBJ* path, std::uint32_t* subpaths, std::uint32_t* points);
// Copies the live path into `size` bytes measured for it; 0, or -1 when the
// path does not fit what was measured.
int path_ExtractPath(PATHOBJ* path, ClipRecords* records, std::uint32_t size, std::uint32_t subpaths);
// True when every subpath's points lie inside `size` bytes after the table.
bool path_ClipRecordsValid(const ClipRecords* records, std::uint32_t size, std::uint32_t subpaths);
// Same size, same count, same flags and point count per subpath, same points.
bool path_ClipRecordsEqual(const ClipRecords* a, std::uint32_t aSize, std::uint32_t aCount, const ClipRecords* b,
                           std::uint32_t bSize, std::uint32_t bCount);
// Subpath i of valid records.
const ClipSubpath& path_ClipSubpath(const ClipRecords* records, std::uint32_t i);
const POINTFIX* path_ClipSubpathPoints(const ClipRecords* records, const ClipSubpath& subpath);

// The live path copied into a zero-filled GlobalAlloc block (the caller
// frees it): kCaptureDone; kCaptureEmpty for an empty path (records null,
// size and count 0); kCaptureNoMemory (size and count 0).
int path_CaptureClipRecords(PATHOBJ* path, ClipRecords** records, std::uint32_t* size, std::uint32_t* subpaths);

// The PDEV's cached clip path from records, or from a live path; kClipCache*.
int path_UpdateClipCache(DriverPdev* pdev, const ClipRecords* records, std::uint32_t size, std::uint32_t subpaths);
int path_CacheClipPath(DriverPdev* pdev, PATHOBJ* path);

// --- the frame -----------------------------------------------------------------------------------
// Steps 2 to 5 of every drawing body: a valid PDEV (else ERROR_INVALID_PARAMETER),
// not marked failed, the page's deferred images written first (with
// kFrameFlushMustSucceed a failed flush fails the call), the page started. 1
// when the body may draw, 0 when the call fails.
int path_FrameBegin(DriverPdev* pdev, unsigned options);
// The clip step of a body that clips with path_ApplyClip: nothing while the
// clip is ignored (the clip in force stays). 1 or 0.
int path_FrameClip(DriverPdev* pdev, const CLIPOBJ* clip, const RECTL* bounds);

// --- clip ---------------------------------------------------------------------------------------------
// path_ApplyClip, with the snapshot's records (may be null) in place of the
// clip object's live path. 1, or 0 on failure.
int path_SetClip(DriverPdev* pdev, const CLIPOBJ* clip, const RECTL* bounds, const ClipRecordSet* snapshot);
// True when a fill of `bounds` can be intersected with the clip rectangle
// instead of clipping: one clip rectangle that the bounds exceed, and a path
// that is absent or one axis rectangle.
bool path_CanIntersectClipRect(PATHOBJ* path, const CLIPOBJ* clip, const RECTL& bounds);
// A run of 4 line points, closed, whose first edge is horizontal and the
// others alternate (an axis-aligned rectangle).
bool path_IsAxisRect(const PATHDATA& run);

// --- path emission ----------------------------------------------------------------------------------
// 28.4 to device pixels, rounding towards minus infinity.
inline LONG path_FixToDevice(FIX value) { return value >> 4; }
// NewPath and the subpaths of the live path (records null) or of the
// records; `drew` (may be null) becomes 1 when a line or curve run was
// written. 1, or 0 on failure (ERROR_INVALID_PARAMETER for a curve run that
// is not whole curves); records that are empty or do not hold their points
// write nothing.
int path_EmitPath(DriverPdev* pdev, PATHOBJ* path, const ClipRecordSet* records, int* drew);

// --- pens, brushes and drawing ------------------------------------------------------------------------
// A one-point rectangle grows one unit to the right and down.
void path_NormaliseRectNonEmpty(const POINTL& a, const POINTL& b, RECTL* out);
// Unstyled and cosmetic (strict), or unstyled and cosmetic or geometric
// under an identity transform (loose).
bool path_IsSimplePen(const LINEATTRS* line, XFORMOBJ* transform, bool strict);
int path_Classify(PATHOBJ* path, const LINEATTRS* line, XFORMOBJ* transform, int mode);
// Solid line for no style; else the dash of `count` elements times `unit`
// (with the start gap the last element first). 1, or 0 when a write fails.
int path_SetDash(DriverPdev* pdev, ULONG count, const FLOAT_LONG* style, FLOAT_LONG styleState, FLONG flags,
                 std::uint32_t unit);
int path_SetPen(DriverPdev* pdev, const LINEATTRS* line);
int path_SelectPenAndBrush(DriverPdev* pdev, const LINEATTRS* line, BRUSHOBJ* strokeBrush, BRUSHOBJ* fillBrush,
                           POINTL* brushOrigin, MIX mix, FLONG fillOptions, int mode, bool secondPass);
// The world transform reduced by its complexity (identity: false, nothing to do).
bool path_ApplyPenTransform(XFORMOBJ* transform, AffineMatrix* out);
// a (the world transform) followed by b (the page matrix).
inline AffineMatrix path_MultiplyMatrix(const AffineMatrix& a, const AffineMatrix& b) { return job_MatrixThen(a, b); }
