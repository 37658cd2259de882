// The document tarn-print prints: on every page, as an application draws it
// through GDI, a heading and body text in two TrueType faces of the
// machine's fonts and in the printer's resident face (accented and
// non-Latin characters among them), a line in the device's default font,
// ruled and dashed lines, filled shapes
// under a clip, a colour photo, and a footer with the page number and the
// document's name. Everything is laid out inside the page's printable area
// in the device context's own resolution and orientation.
#pragma once

#include <string>

#include "tarnplat/windows.h"
#include "tarnplat/wingdi.h"

namespace tarnprint {

// The faces the document's text is set in.
inline constexpr char16_t kHeadingFace[] = u"DejaVu Sans";
inline constexpr char16_t kBodyFace[] = u"Liberation Serif";
// The printer's resident face (the sample model's device font).
inline constexpr char16_t kResidentFace[] = u"Venspar Sans";

struct DocumentPage {
  int number = 1;
  int count = 1;
  std::u16string documentName;
  // True when the caller places a photo of its own (a JPEG) at the photo's
  // place instead of the drawn one.
  bool photoFromCaller = false;
};

// Where the page's photo goes: the top left corner and the size of its box,
// in device pixels.
struct PhotoPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The size a picture of `width` x `height` pixels is placed at in the box:
// its own size when it fits, else shrunk to the box with its proportions
// kept (never below one pixel).
void FitToBox(const PhotoPlace& box, int width, int height, int* placedWidth, int* placedHeight);

// Draws one page between StartPage and EndPage. Empty when drawn, else the
// drawing call that failed and its error.
std::string DrawDocumentPage(HDC dc, const DocumentPage& page, PhotoPlace* photo);

}  // namespace tarnprint
