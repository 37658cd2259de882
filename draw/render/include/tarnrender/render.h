// What the DDI layer, the PDEV and the job pipeline call of the rendering
// code: driver-wide font data, per-job and per-page set-up and clean-up, the
// page colour bookkeeping, and the bodies of the drawing entry points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarndraw/pdev.h"
#include "tarndraw/temp_file.h"
#include "tarnplat/winddi.h"
#include "tarnplat/windows.h"

// Image compression kinds of an ImageCache (from the image compression setting).
namespace tarnrender {
inline constexpr std::uint8_t kImageKindNone = 1;      // setting value 0
inline constexpr std::uint8_t kImageKindJpeg = 4;      // setting value 2
inline constexpr std::uint8_t kImageKindLossless = 7;  // any other value
// Results of img_CacheCreate besides 0.
inline constexpr int kImageCacheSetUpFailed = -1;
inline constexpr int kImageCacheNoMemory = -2;
}  // namespace tarnrender

// A loaded filter module held in the PDEV's filter-module slot: its clean-up
// runs with the user value before the module is unloaded. The record is
// GlobalAlloc'ed.
struct FilterModule {
  HMODULE module;
  void* userValue;
  int (*cleanUp)(void* userValue);
};

// --- driver-wide font data ----------------------------------------------------------------
// At DrvEnableDriver: the font critical section and the glyph set of the 256
// single-byte codes; false (and nothing kept) when the glyph set cannot be made.
bool txt_GlobalInit();
// At DrvDisableDriver: frees the glyph set under the font critical section,
// then deletes the section.
void txt_GlobalFree();
// The driver-wide glyph set (null outside enable .. disable).
FD_GLYPHSET* txt_GetGlyphSet();

// --- per-PDEV, per-job and per-page set-up ---------------------------------------------------
// Makes one of the three built-in lists of equivalent face names current
// (kind 0: 7 groups, 1: 15 groups, 2: 3 groups); 1, or 0 for another kind
// (nothing changes). Until a list is chosen the 15-group list is current.
int txt_SelectFontSubstSet(int kind);
// The number of groups of the current list.
int txt_GetFontSubstRowCount();
// Name `index` of group `group` of the current list; null past the group's
// names or the list's groups.
const WCHAR* txt_GetFontSubstName(int group, int index);
// Resets the per-page budget of downloaded font data; 0, or -1 without a PDEV.
int txt_ResetPageDownloadBudget(DriverPdev* pdev);
// Removes every font downloaded for the page and forgets them; 0, or -1
// without a PDEV.
int txt_RemoveAllDownloadedFonts(DriverPdev* pdev);
// The clip state becomes unknown, the cached rectangle is cleared and the
// cached clip path is freed from the PDEV heap.
void path_ResetPageState(DriverPdev* pdev);
// Makes the printer's clip right for the next object: the page clip for no
// clip object or a trivial one, the clip object's rectangle (normalised), or
// its path (even-odd), written only when it is not in force already; an
// object whose bounds (may be null) lie wholly inside the rectangle gets the
// page clip. 1 when the clip is in force, 0 when a write fails or the clip
// is of another complexity.
int path_ApplyClip(DriverPdev* pdev, const CLIPOBJ* clip, const RECTL* bounds);

// --- per-job objects --------------------------------------------------------------------------
// The job's colour-management state over the job's settings (a DEVMODE copy
// that outlives it); 0, -1 for a missing slot or settings, -2 without memory.
int clr_ColourStateCreate(ColourState** slot, void* settings, HMODULE resourceModule, HANDLE printer);
// Frees the state and clears the slot; 0 (also for an empty slot), -1 for no slot.
int clr_ColourStateFree(ColourState** slot);
// The settings the state was made over (null without a state).
void* clr_ColourStateSettings(const ColourState* state);
// A zero-filled page colour flag; 0, -1 for no slot, -2 without memory.
int clr_PageColourFlagCreate(std::uint32_t** slot);
// Frees the flag and clears the slot; 0 (also for an empty slot), -1 for no slot.
int clr_PageColourFlagFree(std::uint32_t** slot);
// The job's image cache (compression kind from the image compression setting
// `compressionSetting`, its temporary file's messages from `resourceModule`)
// and its empty list of deferred images; 0, kImageCacheSetUpFailed for a
// missing slot or a temporary file that cannot be set up, kImageCacheNoMemory.
// On failure both slots are null.
int img_CacheCreate(ImageCache** cache, ImageCacheList** list, int compressionSetting, HMODULE resourceModule);
// Deletes the cache's temporary file when one is open, frees the cache and
// the list with every entry and clears both slots; 0, -1 for a missing slot.
int img_CacheFree(ImageCache** cache, ImageCacheList** list);
// The compression kind of a cache (tarnrender::kImageKind*), 0 without one.
std::uint8_t img_CacheKind(const ImageCache* cache);
// The temporary file of a cache (null without one).
TempFile* img_CacheTempFile(ImageCache* cache);
// The number of deferred images of a list.
std::uint32_t img_CacheEntryCount(const ImageCacheList* list);
// Flags of img_CacheFlush. Every flush that keeps the drawing order (before
// the next drawing, a placement, the page end) converts the waiting images
// through the outside colour engine; only a flush for want of memory stops
// the collection for the rest of the job, so that the engine takes no part.
namespace tarnrender {
inline constexpr int kFlushForMemory = 0;
inline constexpr int kFlushInOrder = 1;
}  // namespace tarnrender
// Converts the deferred images of the PDEV's job as one set (see the flags
// above), writes them into the page in drawing order and empties the list
// (tarnrender/image_cache.h): 0 when all were written or nothing waited (or
// there is no list); -1 without a PDEV or when the conversion or any write
// failed (the images left are discarded).
int img_CacheFlush(DriverPdev* pdev, int flag);
// The job's image rotation buffer (empty), or null without memory.
void* img_RotateBufferCreate();
// Frees the buffer and its record; 0, or 1 when the record held a capacity
// without a buffer.
int img_RotateBufferFree(void* buffer);
// Calls the record's clean-up with its user value, unloads its module and
// frees the record; the clean-up's result, or 1 for no record.
int img_UnloadFilterModule(FilterModule* record);

// --- page colour --------------------------------------------------------------------------------
// Sets the table up: enabled flag, capacity, mode, count 0, every slot white;
// 0, or -1 for no table or a capacity above 15.
int clr_ColourTableInit(ColourTable* table, std::uint32_t enabled, std::uint16_t capacity, std::uint32_t mode);
// Stops tracking for the page (content of unknown colours); 0, -1 for no table.
int clr_ColourTableStop(ColourTable* table);
// Records a colour (0xRRGGBB) as the table's mode counts it; one colour more
// than the capacity disables the table. 0, or -1 for no table or an unknown mode.
int clr_ColourTableAdd(ColourTable* table, std::uint32_t colour);
// Records the source's colours in the target. A source that is not tracking
// does not know all its colours, so the target stops tracking too. 0, or -1
// for a missing table or a failed add.
int clr_ColourTableMerge(ColourTable* target, const ColourTable* source);
// The colour-space byte of the page: RGB with a tracking table carries the
// colour count in its high nibble; other codes are unchanged. 0, or -1 for a
// missing argument.
int clr_ColourSpaceCode(const ColourTable* table, std::uint8_t code, std::uint8_t* out);
// 0 while a sheet is open in a started job with a prepared header and the
// page colour is not known yet; 1 otherwise, also without a PDEV.
int job_IsPageColourSettled(const DriverPdev* pdev);
// Marks an unsettled page as a colour page; 0, or -1 when it was settled.
int job_MarkPageColour(DriverPdev* pdev);

// --- character-code maps of the model's font records -----------------------------------------
// A view of the value map a resident-font record carries (the record's data
// block): per character code a 16-bit value, for a font the character's
// width in thousandths of an em. All numbers are little-endian and every
// offset counts from the start of the data; nothing is read at or past the
// bound.
struct CodeMap {
  const std::uint8_t* data = nullptr;
  std::uint32_t bound = 0;       // bytes of the data; 0: no bound
  std::uint8_t firstCode = 0;    // the direct table's code range
  std::uint8_t lastCode = 0;
  std::uint16_t direct = 0;      // offset of the direct table; 0: none
  std::uint16_t tableArea = 0;   // offset of the table area; 0: none
  std::uint16_t ranges = 0;      // offsets of the range, secondary and pair tables; 0: none
  std::uint16_t secondary = 0;
  std::uint16_t pairs = 0;
  std::int32_t identifier = -1;  // the record's identifier text as a number; -1: not hexadecimal
  bool inBounds = true;          // cleared by a read the bound refused
};
// Opens the view over `data` (bound 0: none); 0, or -1 for missing data or view.
int txt_OpenCodeMap(const void* data, CodeMap* map, std::uint32_t bound);
// The code's value: the direct table inside its range; outside it the pair
// table (sorted by code; a value with the top bit set counts as absent), the
// range table, then the secondary ranges. -1 when the map has no value.
int txt_MapCharCode(CodeMap* map, std::uint16_t code);

// --- brushes, mixes and page colour (shared by the text, path and blit bodies) ----------------
// Selection kinds of img_SelectBrush and the pattern setters.
namespace tarnrender {
inline constexpr int kSelectPen = 1;
inline constexpr int kSelectBrush = 2;
inline constexpr int kSelectBoth = 3;
inline constexpr int kSelectPenSeeThrough = 255;    // pen, see-through second pass
inline constexpr int kSelectBrushSeeThrough = 254;  // brush, see-through second pass
}  // namespace tarnrender
// ROP4 of a mix: (ROP3 of the background mix, bits 8-15) x 256 + ROP3 of the
// foreground mix (bits 0-7).
ROP4 img_MixToRop4(MIX mix);
// The mixes of a ROP4's two ROP3s: high x 256 + low (13 for an unknown ROP3).
ULONG img_Rop4ToMix(ROP4 rop4);
// Selects pen and/or brush (kind) for the next object: the ROP from `rop4`
// (may be null), the brush's colour or pattern (brush may be null: only the
// ROP and opaque transfer modes). 1, or 0 when a write or conversion fails.
int img_SelectBrush(DriverPdev* pdev, int kind, const POINTL* origin, BRUSHOBJ* brush, const ROP4* rop4);
// Pen and/or brush of one colour (the engine's three bytes); 1 or 0.
int img_SetSolidSource(DriverPdev* pdev, ULONG colour, int kind, int textFlag);
// The see-through mesh of a watermark's two passes (pass 0: black on white
// with ROP 0xA0; pass 1: the colour on black with ROP 0xFA); 1 or 0.
int img_SetSeeThroughPattern(DriverPdev* pdev, int kind, ULONG colour, int pass);
// Records what an object draws for the page's colour decision: pixels of an
// RGB image (kind 4, 24 bits) or indexed pixels (kind 11, 1/4/8 bits with a
// palette of three-byte entries). 0, or -1 when nothing was examined or a
// step failed; the result code goes to `pageColourFlag`.
int clr_TrackColour(std::uint32_t* pageColourFlag, ColourTable* table, DriverPdev* pdev, const void* pixels,
                    ULONG width, ULONG height, const void* palette, ULONG paletteEntries, int imageKind,
                    int bitsPerPixel);
// The same for the rows of a 24-bit RGB image read where they are: `height`
// rows of `width` pixels, `stride` bytes apart from `first` (negative for
// rows stored bottom up).
int clr_TrackColourRows(std::uint32_t* pageColourFlag, ColourTable* table, DriverPdev* pdev, const BYTE* first,
                        std::ptrdiff_t stride, ULONG width, ULONG height);
// 1 when the three bytes count as gray (equal, or within the tolerance of
// their mean).
int clr_IsGray(BYTE a, BYTE b, BYTE c);

// --- clip and path emission (shared by the text, path and blit bodies) ------------------------
// The clip step of the path body for `mode` (1 stroke, 2 fill, 3 both); 1 or 0.
int path_ClipForPath(DriverPdev* pdev, PATHOBJ* path, CLIPOBJ* clip, int mode);
// Orders two corners into a rectangle (left <= right, top <= bottom).
void path_NormaliseRect(const POINTL& a, const POINTL& b, RECTL* out);

// --- device fonts (shared by the text body) ------------------------------------------------------
// One entry of the PDEV's device-font match list: every font record of the
// model, exposed to GDI or not.
struct DeviceFontMatch {
  WCHAR faceName[33];       // at most 32 characters
  char pclName[17];         // the PCL XL font name: 16 bytes, blank padded, terminated
  std::uint16_t symbolSet;  // 590 when the record has none
  std::uint32_t fontId;     // the record's identifier (hexadecimal text)
  std::uint8_t charSet;
  std::uint8_t pitchAndFamily;
  std::uint16_t weight;
  std::uint16_t italic;     // non-zero for an italic face
  std::uint32_t recordNumber;
};
// The match entry `index` of the PDEV, null outside the list.
const DeviceFontMatch* txt_GetDeviceFontMatch(const DriverPdev* pdev, std::uint32_t index);
// The match index of exposed device font `face` (1-based, as GDI numbers
// them): 0, or -1 for a face outside the list or no entry with its identifier.
int txt_MatchIndexOfFace(const DriverPdev* pdev, ULONG face, std::uint32_t* index);
// Whether a run can stay in device font `deviceIndex`: may fix character
// codes in `chars` and sets *kind to 1 or 2 when the run must be downloaded
// instead (kind stays 0 otherwise). 0, or -1 on failure.
// The code of character `c` in a resident font's symbol set, -1 when the set
// lacks it. Roman-8 is mapped; any other set takes the character as it is
// (Unicode, and the sets of symbol and Shift-JIS fonts, whose codes the
// coverage check has fixed).
int txt_SymbolSetCode(std::uint16_t symbolSet, WCHAR c);
// The codes of a run in a resident font: each character in the font's
// symbol set `*symbolSet`; when the set lacks one of them the run goes in
// Unicode instead (*symbolSet changed), which the printer's scalable fonts
// also take.
void txt_ResidentRunCodes(std::uint16_t* symbolSet, const WCHAR* chars, ULONG count, std::uint16_t* codes);
int txt_CheckDeviceFontCoverage(DriverPdev* pdev, FONTOBJ* font, std::uint32_t deviceIndex, WCHAR* chars,
                                ULONG count, int* kind);
// A resident font for a TrueType font (setting 17 = 3): 0 with the match
// index, or 0 with 0xFFFF for none (the run is downloaded); -1 on failure.
int txt_FindSubstituteDeviceFont(DriverPdev* pdev, FONTOBJ* font, std::uint32_t* index);

// --- drawing bodies -----------------------------------------------------------------------------
// Each fails with ERROR_INVALID_PARAMETER when its PDEV (the surface's, or the
// one given) is not valid. img_BltCore and img_TransparentBlt are described
// in tarnrender/image_blt.h. Failures are FALSE,
// null, or -1 for txt_QueryFontData. path_DrawPath (tarnrender/path.h) draws
// a path with mode 1 stroke, 2 fill, 3 both.
// The font queries answer for the PDEV's device fonts (faces 1 to the count
// DEVINFO gave); a face outside them is an invalid parameter.
BOOL img_BltCore(SURFOBJ* target, SURFOBJ* source, SURFOBJ* mask, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                 RECTL* sourceRect, POINTL* sourcePoint, POINTL* maskPoint, BRUSHOBJ* brush, POINTL* brushOrigin,
                 ROP4 rop4, int kind, COLORADJUSTMENT* colourAdjustment, ULONG stretchMode);
BOOL img_TransparentBlt(SURFOBJ* target, SURFOBJ* source, CLIPOBJ* clip, XLATEOBJ* xlate, RECTL* targetRect,
                        RECTL* sourceRect, ULONG transparentColour, ULONG reserved);
BOOL img_RealizeBrush(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern, SURFOBJ* mask, XLATEOBJ* xlate,
                      ULONG hatch);
BOOL path_DrawPath(SURFOBJ* surface, PATHOBJ* path, CLIPOBJ* clip, XFORMOBJ* transform, BRUSHOBJ* brush,
                   POINTL* brushOrigin, LINEATTRS* lineAttributes, BRUSHOBJ* fillBrush, MIX mix, FLONG options,
                   int mode);
BOOL txt_TextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra, RECTL* opaque,
                 BRUSHOBJ* foreground, BRUSHOBJ* background, POINTL* origin, MIX mix);
PIFIMETRICS txt_QueryFont(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG_PTR* id);
PVOID txt_QueryFontTree(DHPDEV pdev, ULONG_PTR file, ULONG face, ULONG mode, ULONG_PTR* id);
LONG txt_QueryFontData(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH glyph, GLYPHDATA* data, PVOID buffer,
                       ULONG size);
BOOL txt_QueryAdvanceWidths(DHPDEV pdev, FONTOBJ* font, ULONG mode, HGLYPH* glyphs, PVOID widths, ULONG count);
