// Rows that show rather than edit: static value texts, option descriptions
// and icon pictures with palettes; the paper summary of the main pages with
// the paper geometry and fit-to-paper scale behind it; the removal of
// decorations from option and label texts; a bitmap static made at run time.
//
// Sheet thread only; the icon picture's subclass procedure runs there too.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/page_tables.h"
#include "tarnui/sheet_session.h"

struct DddContext;

namespace tarnui {

// What a static row shows (its extra).
struct StaticFormat {
  std::uint16_t mode;    // kStatic*
  std::intptr_t value;   // mode kStaticString: the string ID (kNoControl: none)
};
inline constexpr std::uint16_t kStaticOptionText = 1;  // the current option's text
inline constexpr std::uint16_t kStaticString = 2;      // a fixed string of the resource file
inline constexpr std::uint16_t kStaticStateOnly = 3;   // only the row state; the page fills the text

// Strings static rows of the pages show.
inline constexpr std::int16_t kIdsStaticNote = 1813;
inline constexpr std::int16_t kIdsStaticHintA = 5053;
inline constexpr std::int16_t kIdsStaticHintB = 5054;
// A fixed string is shown up to this many characters.
inline constexpr int kStaticStringChars = 256;

// The extra of an option-description row, or null: the row whose active
// item the description follows.
struct LabelSource {
  std::int32_t controlId;  // kNoControl: none
};

// The extra of an icon-picture row.
struct IconPictureFormat {
  std::int16_t subclass;  // kIconPictureDraws: the picture draws the current option's icon
  std::uint8_t flagsA;
  std::uint8_t flagsB;    // kIconPictureStateBit of A set and of B clear: apply the row state first
};
inline constexpr std::int16_t kIconPictureDraws = 1;
inline constexpr std::uint8_t kIconPictureStateBit = 1;
// The page list that keeps the icon pictures' saved window procedures.
inline constexpr int kIconPictureList = 2;

// Modes of ctl_StripLabelText.
inline constexpr std::uint16_t kStripCut = 0;           // cut at the last "(" and then at the last "["
inline constexpr std::uint16_t kStripCutSeparator = 1;  // the same, and the separator before the cut
inline constexpr std::uint16_t kStripParenthesis = 2;   // remove "(...)", keep what follows
// The separator removed in kStripCutSeparator mode, and its size.
inline constexpr UINT kIdsLabelSeparator = 2009;
inline constexpr int kLabelSeparatorChars = 127;

// The paper summary: the joint before the output paper, the scale pattern
// (one number) and the text shown instead of a scale.
inline constexpr UINT kIdsSummaryOutputJoint = 9242;
inline constexpr UINT kIdsSummaryScale = 9243;
inline constexpr UINT kIdsSummaryNoScale = 9244;
inline constexpr int kSummaryJointChars = 7;
inline constexpr int kSummaryPatternChars = 15;
// The summary text's buffer, in characters with the NUL.
inline constexpr int kPaperSummaryChars = 256;

// The tooltip of the paper summary.
inline constexpr UINT kSummaryTooltipFlags = 16;

// Values the summary and the scale read.
inline constexpr std::int32_t kScaleBasisWholePaper = 1;  // else the printable area
inline constexpr std::int32_t kOnePagePerSheet = 1;       // only then is a scale shown
inline constexpr std::int32_t kLayoutPoster = 1;          // one page spread over several sheets
inline constexpr std::int32_t kLayoutBooklet = 2;         // never shows a scale
// Poster tiles: columns in the high byte, rows in the low byte; two tiles
// lie side by side on the turned sheet.
inline constexpr std::int32_t kPosterTwoSheets = 0x0102;
// Binding positions: which edge the binding margin widens.
inline constexpr std::int32_t kBindingNone = 0;

// The paper code of the user-defined size.
inline constexpr std::uint16_t kUserDefinedPaper = 256;
// Codes from this one on are papers of the paper catalogue.
inline constexpr std::uint16_t kFirstCatalogPaper = 512;

// The parts of a paper's geometry, 0.1 mm, width first.
struct PaperGeometry {
  SIZEL size{};
  SIZEL printable{};
  SIZEL leftBottom{};
  SIZEL rightTop{};
};

}  // namespace tarnui

// --- static texts, option descriptions ---------------------------------------------------
std::int32_t ctl_StaticProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                            const tarnui::ControlRow* row, const void* extra);
std::int32_t ctl_ShowStaticString(HWND page, tarnui::CallContext* context, UINT message, WPARAM wParam,
                                  LPARAM lParam, const tarnui::ControlRow* row, std::int16_t stringId);
// A new copy of a mode-2 format showing `value` (1), freed with
// ctl_FreeActionRecord; 0 with *out null for other modes or no memory.
int ctl_CloneStaticFormat(const tarnui::StaticFormat* format, std::intptr_t value, tarnui::StaticFormat** out);
// GlobalFree of a record the kit made: 1, or 0 for null.
int ctl_FreeActionRecord(void* block);
std::int32_t ctl_LabelProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                           const tarnui::ControlRow* row, const void* extra);

// --- icon pictures -------------------------------------------------------------------------
std::int32_t ctl_PalettePictureProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const tarnui::ControlRow* row, const void* extra);
int ctl_SubclassIconPicture(HWND page, const tarnui::ControlRow* row, const tarnui::IconPictureFormat* format);
int ctl_UnsubclassPicture(HWND page, std::int32_t controlId);
LRESULT CALLBACK ctl_IconPictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
int ctl_PaintOptionIcon(HWND control);
int ctl_RealizeOptionPalette(HWND page, const tarnui::ControlRow* row);
int ctl_InvalidatePicture(HWND page, const tarnui::ControlRow* row, const tarnui::IconPictureFormat* format);

// --- texts ---------------------------------------------------------------------------------
// Removes decorations from `text` in place (kStrip* modes; others leave it).
void ctl_StripLabelText(WCHAR* text, std::uint16_t mode);
// A child "STATIC" bitmap window: at the reference control's normal
// placement, or at the given position and size. 1 when it was made.
int ctl_CreateStaticAt(HWND page, std::int32_t controlId, std::int32_t referenceId, POINT position, SIZE size,
                       DWORD exStyle);

// --- paper summary, geometry and scale ---------------------------------------------------------
std::int32_t ctl_PaperSummaryProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const void* extra);
// The summary line into `out` (kPaperSummaryChars). 1, or 0 (out unchanged).
int ctl_FormatPaperSummary(tarnui::CallContext* context, WCHAR* out);
int ctl_GetEffectiveZoom(tarnui::CallContext* context, std::int32_t* percent);
int ctl_ComputeFitScale(DddContext* model, void* devmode, void* printerData, std::uint16_t paper,
                        std::uint16_t outputPaper, std::uint16_t valueType, std::int32_t* percent);
// Each out pointer may be null; 1 when every requested part was read.
int ctl_GetPaperGeometry(DddContext* model, void* devmode, void* printerData, std::uint16_t paper,
                         std::uint16_t valueType, SIZEL* size, SIZEL* printable, SIZEL* leftBottom, SIZEL* rightTop);
// The size of a user custom-size slot whose paper code is `paper`: 1 when
// both its width and its length were read.
int uiu_GetPaperDims(void* devmode, void* printerData, std::uint16_t paper, std::int32_t* width,
                     std::int32_t* length, std::uint16_t valueType);
