// An engine path, live or copied out as ClipRecords, written as PCL XL path
// operators: NewPath, then per subpath the cursor, the line or curve run in
// device pixels and the closing of a closed figure.
#include <new>
#include <vector>

#include "tarndraw/xl_writer.h"
#include "tarnrender/path.h"

namespace {

struct Emitter {
  DriverPdev* pdev;
  XlPoint current{};
  bool haveCurrent = false;  // NewPath leaves no current point until a cursor is set
  bool drew = false;

  // One run: 1 written, 0 failed.
  int Run(FLONG flags, ULONG count, const POINTFIX* points) {
    ULONG at = 0;
    if ((flags & PD_BEGINSUBPATH) != 0 && count != 0) {
      const XlPoint start{path_FixToDevice(points[0].x), path_FixToDevice(points[0].y)};
      if (xl_SetCursor(pdev, start) != 0) return 0;
      current = start;
      haveCurrent = true;
      at = 1;
    }
    const ULONG remaining = count - at;
    const bool bezier = (flags & PD_BEZIERS) != 0;
    if (bezier && remaining % 3 != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (remaining != 0) {
      std::vector<XlPoint> device;
      try {
        device.resize(remaining);
      } catch (const std::bad_alloc&) {
        return 0;
      }
      for (ULONG i = 0; i < remaining; ++i)
        device[i] = XlPoint{path_FixToDevice(points[at + i].x), path_FixToDevice(points[at + i].y)};
      // Relative coordinates need a current point to start from.
      XlPoint* reference = haveCurrent ? &current : nullptr;
      const int rc = bezier ? xl_BezierPathPoints(pdev, remaining, device.data(), reference)
                            : xl_LinePathPoints(pdev, remaining, device.data(), reference);
      if (rc != 0) return 0;
      current = device.back();
      haveCurrent = true;
      drew = true;
    }
    constexpr FLONG kClosed = PD_ENDSUBPATH | PD_CLOSEFIGURE;
    if ((flags & kClosed) == kClosed && xl_CloseSubPath(pdev) != 0) return 0;
    return 1;
  }
};

}  // namespace

int path_EmitPath(DriverPdev* pdev, PATHOBJ* path, const ClipRecordSet* records, int* drew) {
  if (drew != nullptr) *drew = 0;
  if (pdev == nullptr) return 0;
  if (records != nullptr ? records->subpaths == 0 ||
                               !path_ClipRecordsValid(records->records, records->size, records->subpaths)
                         : path == nullptr)
    return 0;
  if (xl_NewPath(pdev) != 0) return 0;
  Emitter out{pdev};
  if (records != nullptr) {
    for (std::uint32_t i = 0; i < records->subpaths; ++i) {
      const ClipSubpath& s = path_ClipSubpath(records->records, i);
      if (out.Run(s.flags, s.count, path_ClipSubpathPoints(records->records, s)) == 0) return 0;
    }
  } else {
    PATHOBJ_vEnumStart(path);
    PATHDATA run{};
    BOOL more;
    do {
      more = PATHOBJ_bEnum(path, &run);
      if (run.count != 0 && run.pptfx != nullptr && out.Run(run.flags, run.count, run.pptfx) == 0) return 0;
    } while (more);
  }
  if (drew != nullptr) *drew = out.drew ? 1 : 0;
  return 1;
}
