// Pictures of windows for tests and notes: a window and its visible
// descendants drawn as plain, readable boxes per class (buttons with their
// check, edits with their text, lists with their selection, tabs, sliders)
// with text through FreeType in DejaVu Sans, written as a PNG. The windows'
// own painting shows too: each gets WM_CTLCOLOR* (a brush answered fills
// its background, the text colour set becomes its ink), WM_DRAWITEM goes to
// the parent of owner-drawn buttons, statics, lists and combo boxes, bitmap
// and icon statics show their pictures, and every window gets WM_PAINT, its
// device contexts drawing into its place in the picture (GDI raster,
// tarnplat/winuser_gdi.h). 64-bit only (libtarn_platform_user_snapshot),
// since libpng and GDI are there for 64-bit only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarnplat/winuser.h"

namespace tarnplat {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // rows top to bottom, three bytes a pixel
};

// The window's picture, its size the window's. FALSE when the window is not
// there, has no area or the font cannot be loaded ($TARN_SNAPSHOT_FONT names
// another TrueType file).
bool DrawWindow(HWND window, Picture* out);
// The height of a line of text in window pictures (a static breaks its text
// into lines only when two of them fit); 0 when the font cannot be loaded.
int PictureLineHeight();
// The same, written to a PNG file (a Linux path). FALSE when drawing fails or
// the file cannot be written.
bool WriteWindowPng(HWND window, const std::string& path);

}  // namespace tarnplat
