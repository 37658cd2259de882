// The margin check while a margin or a paper dimension is being edited.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"

namespace tarnui {
struct CallContext;
// What is about to change.
inline constexpr int kChangeMarginSide = 0;  // a margin side 0-3 in page order {left, top, right, bottom}
inline constexpr int kChangeDimension = 1;   // a paper dimension: axis 0 width, 1 length
}  // namespace tarnui

// Whether the paper's margins still fit when `value` (0.1 mm) replaces side
// `index` of `pageOrder` (kChangeMarginSide) or the paper's dimension on
// axis `index` (kChangeDimension; `pageOrder` unused, may be null), with the
// call's current settings, the sheet's printer and model and the margin store
// named by setting 463. 1 fits, -1 does not fit, 0 no check possible.
int mrg_ValidateMarginChange(const tarnui::CallContext* context, const LONG* pageOrder, WORD code, int index,
                             LONG value, int mode);
