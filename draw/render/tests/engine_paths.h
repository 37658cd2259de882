// Engine objects for the path and clip tests, made with the platform's
// constructors and deleted with the test: paths of subpaths given in device
// pixels, clips over rectangles, solid brushes and transforms.
#pragma once

#include <vector>

#include "tarnplat/winddi.h"

namespace pathtest {

inline constexpr FLONG kClosedFigure = PD_BEGINSUBPATH | PD_ENDSUBPATH | PD_CLOSEFIGURE;

// 28.4 from device pixels.
inline POINTFIX Fix(LONG x, LONG y) { return POINTFIX{x * 16, y * 16}; }

// A subpath: its PD_* flags and points.
struct Sub {
  FLONG flags;
  std::vector<POINTFIX> points;
};

// A closed axis rectangle, first edge horizontal.
inline Sub Box(LONG l, LONG t, LONG r, LONG b) {
  return Sub{kClosedFigure, {Fix(l, t), Fix(r, t), Fix(r, b), Fix(l, b)}};
}

struct Path {
  PATHOBJ* object;
  explicit Path(const std::vector<Sub>& subs, FLONG fl = 0) {
    std::vector<PATHDATA> data;
    for (const Sub& s : subs)
      data.push_back(PATHDATA{s.flags, static_cast<ULONG>(s.points.size()), const_cast<POINTFIX*>(s.points.data())});
    object = tarn_CreatePath(fl, static_cast<ULONG>(data.size()), data.data());
  }
  ~Path() { EngDeletePath(object); }
  Path(const Path&) = delete;
  Path& operator=(const Path&) = delete;
};

struct Clip {
  CLIPOBJ* object;
  Clip(BYTE complexity, const std::vector<RECTL>& rects)
      : object(tarn_CreateClip(complexity, static_cast<ULONG>(rects.size()), rects.data(), nullptr)) {}
  ~Clip() { tarn_DeleteClip(object); }
  Clip(const Clip&) = delete;
  Clip& operator=(const Clip&) = delete;
};

struct Brush {
  BRUSHOBJ* object;
  explicit Brush(ULONG colour) : object(tarn_CreateBrush(colour, 0, nullptr)) {}
  ~Brush() { tarn_DeleteBrush(object); }
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
};

struct Xform {
  XFORMOBJ* object;
  explicit Xform(const XFORML& x) : object(tarn_CreateXform(&x)) {}
  ~Xform() { tarn_DeleteXform(object); }
  Xform(const Xform&) = delete;
  Xform& operator=(const Xform&) = delete;
};

}  // namespace pathtest
