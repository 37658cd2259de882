// Watermarks and annotations the plug-in draws on the printer DC at page and
// document end: the annotation record (built at StartDoc, refreshed per
// page), the text and bitmap stamps, and the stamp geometry the watermark
// editor's preview shares.
//
// The drawing is bracketed by private escapes (watermark 0x5003, annotations
// 0x5008) so the graphics driver treats it as overlay; every copy of a
// repeated stamp is announced (0x5004) so the driver can place it. A bracket
// opened by a call is always closed by the same call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarndraw/escape.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/windows.h"
#include "tarnplat/winspool.h"
#include "tarnui/stamp_geometry.h"
#include "tarnui/stamp_sync.h"

namespace tarnui {

using tarndraw::esc::AnnotationPlacement;

// Settings the drawing reads (settings block unless noted).
inline constexpr std::uint16_t kFidResolution = 20;          // dots per inch
// The stamp's settings: tarnui/stamp_sync.h.
inline constexpr std::uint16_t kFidAnnotateUser = 1296;      // bytes, 1 = on, in record order
inline constexpr std::uint16_t kFidAnnotateHost = 1297;
inline constexpr std::uint16_t kFidAnnotateDocument = 1298;
inline constexpr std::uint16_t kFidAnnotatePage = 1299;
inline constexpr std::uint16_t kFidAnnotateDate = 1300;
inline constexpr std::uint16_t kFidAnnotateTime = 1301;
inline constexpr std::uint16_t kFidAnnotationPositionFirst = 351;  // 351..356, i16
inline constexpr std::uint16_t kFidAnnotationFont = 357;
inline constexpr std::uint16_t kFidAnnotationColour = 373;

// Draws the job's watermark on the page: 1 when there is none, -1 when the
// bracket cannot be opened, else the stamp drawing's result.
int wmk_DrawWatermark(HDC dc, const void* settings, const AnnotationPlacement* placement);

// The watermark settings as read from the settings block.
struct WatermarkSettings {
  std::u16string text;        // empty for a bitmap stamp
  std::u16string bitmapPath;
  COLORREF colour = 0;
  int frame = kFrameNone;
  std::uint16_t alignment = 0;
  LOGFONTW font{};
  bool transparent = false;
  bool repeat = false;
  float scale = 0;
  int resolution = 0;
};
bool wmk_ReadWatermarkSettings(const void* settings, WatermarkSettings* out);
// wmk_DrawWatermark on settings already read.
int wmk_DrawWatermarkWith(HDC dc, const WatermarkSettings& settings, const AnnotationPlacement* placement);

// Draws the annotations: 1 when nothing is to be printed, -1 on failure,
// else the last text drawing's result.
int wmk_DrawAnnotations(HANDLE printer, HDC dc, const void* settings, const AnnotationPlacement* placement);
// The lines of a 768-byte record drawn inside the overlay bracket (opened
// here; the caller clears it) with the annotation font (sizes in points),
// colour and resolution: 1 when the record holds nothing, -1 when the
// bracket cannot be opened, else the last line's result.
int wmk_DrawAnnotationLines(HDC dc, const std::uint8_t* record, const LOGFONTW& font, COLORREF colour, int resolution,
                            const AnnotationPlacement* placement);
// A LOGFONTW setting (sizes in points); false when it cannot be read whole.
bool wmk_ReadFontSetting(const void* settings, std::uint16_t id, LOGFONTW* font);

// Fills the 768-byte record at StartDoc from the current user, computer,
// document name and time (no positions). Always 1.
int evt_BuildAnnotationRecord(void* record, HANDLE printer, HDC dc, const void* settings, const void* printerData,
                              const char16_t* documentName, DddContext* context);

// Builds the record when the graphics driver holds none: 1, or 0 without a
// record buffer, document-event record or job information.
int wmk_BuildAnnotationRecord(HANDLE printer, HDC dc, void* record, const void* settings);

// Parts of the record: 1 (also when the item is off), 0 when their source fails.
int wmk_FillPageNumber(HDC dc, void* record, const void* settings);
int wmk_FillJobTime(void* record, const JOB_INFO_1W* job, const void* settings);
int wmk_FillHostAndOwner(HANDLE printer, HDC dc, void* record, const JOB_INFO_1W* job, const void* settings);

// The stamps: 1, or -1 on a GDI or escape failure. `firstRectangle` picks
// the placement's area inside the margins, else the page area.
int wmk_DrawBitmapStamp(HDC dc, const AnnotationPlacement* placement, int resolution, std::uint16_t alignment,
                        const char16_t* bitmapPath, bool transparent, float scale, bool firstRectangle);
int wmk_DrawTextStamp(HDC dc, const AnnotationPlacement* placement, int resolution, std::uint16_t alignment,
                      const LOGFONTW* font, const char16_t* text, COLORREF colour, int frame, bool firstRectangle);

// Width and height of the chosen rectangle. Always 1.
int wmk_GetStampSize(const AnnotationPlacement* placement, bool firstRectangle, float* width, float* height);

// --- the annotation record's parts (layout in tarndraw/escape.h)

// The six items in record order; their positions follow the u32 flag.
enum AnnotationItem : int { kItemUser, kItemHost, kItemDocument, kItemPage, kItemDate, kItemTime, kItemCount };
// A position that prints nothing (also: "already joined to an earlier line").
inline constexpr std::int16_t kNoPosition = -1;

// Writes `text` into its part of the 768-byte record, cut to the part's room
// with its terminator, the rest of the part zero. Bytes outside the part
// (the reserved two after the time) are not touched.
void wmk_SetRecordText(std::uint8_t* record, tarndraw::esc::AnnotationPart part, const std::u16string& text);
// The text of a part, read no further than the part.
std::u16string wmk_RecordText(const std::uint8_t* record, tarndraw::esc::AnnotationPart part);

// One printed annotation line: the alignment code it is drawn with.
struct AnnotationLine {
  std::uint16_t position;
  std::u16string text;
};
// The record's items joined into lines: items sharing a position go on the
// line of the first of them, joined by " : " (an empty host text is left
// out); the page number is printed with `pageSuffix`.
std::vector<AnnotationLine> wmk_JoinAnnotationLines(const std::uint8_t* record, const std::u16string& pageSuffix);

// --- bitmap stamps

// The printed size of a bitmap stamp in device pixels: the bitmap's own
// size (pixels per metre from its header, 3780 when it gives none) times
// `scale`, at `resolution` dots per inch. False when a side is not positive.
bool wmk_BitmapStampSize(const BITMAPINFOHEADER& header, float scale, int resolution, int* width, int* height);

// Round trip of `text` through the ANSI code page limited to n bytes into
// `out` (room for n + 1 characters): the ANSI length; 0 and no output for n
// above 1023; a text that does not fit comes back empty.
int evt_CopyAnsiLimited(const char16_t* text, char16_t* out, int n);

}  // namespace tarnui
