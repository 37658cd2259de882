// Drawing of the job's watermark and annotations on the printer DC.
#include <cstring>

#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarndm/dm_core.h"
#include "tarnui/doc_events.h"
#include "tarnui/watermark.h"

namespace tarnui {
namespace {

namespace esc = tarndraw::esc;

// A text setting read no further than its field.
bool ReadText(const void* settings, std::uint16_t id, std::u16string* text) {
  // The text is replaced only once the field has been found, so on failure the caller's string
  // keeps its content. A field that starts with a null gives an empty text and still counts as
  // read.
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, const_cast<void*>(settings), nullptr, &type, &size, &holder) != tarndm::kDmaOk || size <= 0) return false;
  const auto* field = static_cast<const std::uint8_t*>(holder.Pointer());
  if (!field) return false;
  text->clear();
  // Two bytes are taken at a time and an odd last byte is ignored: a size of 7 yields at most
  // three characters. A field without a terminator ends at its size.
  for (std::int32_t i = 0; i + 1 < size; i += 2) {
    char16_t c;
    // Copied bytewise because the field need not be aligned for a char16_t.
    std::memcpy(&c, field + i, sizeof c);
    if (c == 0) break;
    text->push_back(c);
  }
  return true;
}

}  // namespace

// The size is checked before the copy, so a field shorter than a LOGFONTW is refused instead of
// being read past its end. On failure the font is left as it was; a longer field has its tail
// ignored.
bool wmk_ReadFontSetting(const void* settings, std::uint16_t id, LOGFONTW* font) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, const_cast<void*>(settings), nullptr, &type, &size, &holder) != tarndm::kDmaOk ||
      size < static_cast<std::int32_t>(sizeof(LOGFONTW)) || !holder.Pointer())
    return false;
  std::memcpy(font, holder.Pointer(), sizeof *font);
  return true;
}

namespace {

// Sends one 32-bit value with the escape and drops the answer; only the success of the call is
// passed on.
bool Bracket(HDC dc, std::uint32_t code, std::uint32_t value) {
  std::uint32_t answer = 0;
  return evt_Escape(dc, code, sizeof value, &value, sizeof answer, &answer);
}

}  // namespace

// One setting that cannot be read fails the whole call. The numbers go through locals and reach
// out at the end, but the text, bitmap path and font are written directly, so after a failure out
// may be partly changed and must not be used.
bool wmk_ReadWatermarkSettings(const void* settings, WatermarkSettings* out) {
  if (!settings || !out) return false;
  void* devmode = const_cast<void*>(settings);
  std::int64_t colour = 0, frame = 0, alignment = 0, transparent = 0, repeat = 0, scale = 0, resolution = 0;
  if (!ReadText(settings, kFidStampText, &out->text) || !ReadText(settings, kFidStampBitmapPath, &out->bitmapPath) ||
      !fid_GetNumber(kFidStampColour, devmode, nullptr, &colour) ||
      !fid_GetNumber(kFidStampFrame, devmode, nullptr, &frame) ||
      !fid_GetNumber(kFidStampAlignment, devmode, nullptr, &alignment) ||
      !wmk_ReadFontSetting(settings, kFidStampFont, &out->font) ||
      !fid_GetNumber(kFidStampTransparent, devmode, nullptr, &transparent) ||
      !fid_GetNumber(kFidStampRepeat, devmode, nullptr, &repeat) ||
      !fid_GetNumber(kFidStampScale, devmode, nullptr, &scale) ||
      !fid_GetNumber(kFidResolution, devmode, nullptr, &resolution))
    return false;
  out->colour = static_cast<COLORREF>(colour);
  out->frame = static_cast<int>(frame);
  out->alignment = static_cast<std::uint16_t>(alignment);
  out->transparent = transparent != 0;
  out->repeat = repeat != 0;
  out->scale = static_cast<float>(scale);
  out->resolution = static_cast<int>(resolution);
  return true;
}

// Returns 1 when there is neither text nor bitmap and -1 when the bracket cannot be opened;
// otherwise the result is that of the stamp.
int wmk_DrawWatermarkWith(HDC dc, const WatermarkSettings& s, const AnnotationPlacement* placement) {
  if (s.text.empty() && s.bitmapPath.empty()) return 1;
  if (!Bracket(dc, esc::kAnnotationBracket, esc::kBracketOpen)) return -1;
  // Repeating replaces the chosen alignment altogether, and it also turns off the first-rectangle
  // flag passed to the stamp.
  const std::uint16_t alignment = s.repeat ? kAlignRepeat : s.alignment;
  const bool firstRectangle = !s.repeat;
  int result = 1;
  // Text wins when both a text and a bitmap path are set; the bitmap is then not drawn.
  if (!s.text.empty()) {
    result = wmk_DrawTextStamp(dc, placement, s.resolution, alignment, &s.font, s.text.c_str(), s.colour, s.frame,
                               firstRectangle);
  } else {
    result = wmk_DrawBitmapStamp(dc, placement, s.resolution, alignment, s.bitmapPath.c_str(), s.transparent, s.scale,
                                 firstRectangle);
  }
  // Closed after a failed stamp too, so that the bracket does not stay open on the DC. Its own
  // outcome is ignored to keep the stamp's result.
  Bracket(dc, esc::kAnnotationBracket, 0);
  return result;
}

// Settings that cannot be read count as no watermark: the answer is 1, the same as for an empty
// one, and not the -1 of a bracket that failed.
int wmk_DrawWatermark(HDC dc, const void* settings, const AnnotationPlacement* placement) {
  WatermarkSettings s;
  if (!wmk_ReadWatermarkSettings(settings, &s)) return 1;
  return wmk_DrawWatermarkWith(dc, s, placement);
}

}  // namespace tarnui
