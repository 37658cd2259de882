// System colours: the classic scheme (the window model draws no themes).
// One table for the window model's GetSysColor and the GDI front's
// GetSysColorBrush, so owner-drawn controls, brushes and pictures agree.
#pragma once

#include "tarnplat/wingdi_types.h"

#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_GRAYTEXT 17

// The colour of a system colour index; 0 (black) for an index the scheme
// does not name.
inline COLORREF tarn_SystemColour(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    default: return 0;
  }
}
