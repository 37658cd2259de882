// What the DDI layer, the PDEV and the job pipeline call of the rendering
// code: driver-wide font data, per-job and per-page set-up and clean-up, the
// page colour bookkeeping, and the bodies of the drawing entry points.
#pragma once

#include <cstdint>

#include "tarndraw/pdev.h"
#include "tarnplat/winddi.h"

struct TempFile;

// --- driver-wide font data ----------------------------------------------------------------
// At DrvEnableDriver: the font critical section and the glyph set of the 256
// single-byte codes; false when the glyph set cannot be made.
bool txt_GlobalInit();
// At DrvDisableDriver.
void txt_GlobalFree();
// The driver-wide glyph set (null outside enable .. disable).
FD_GLYPHSET* txt_GetGlyphSet();

// --- per-PDEV, per-job and per-page set-up ---------------------------------------------------
// Selects one of the three built-in face-substitution lists (kind 0, 1, 2); 0.
int txt_SelectFontSubstSet(int kind);
// The number of rows of the selected list.
int txt_GetFontSubstRowCount();
// Resets the per-page budget of downloaded font data; 0, or -1 without a PDEV.
int txt_ResetPageDownloadBudget(DriverPdev* pdev);
// Removes every font downloaded for the page and forgets them.
void txt_RemoveAllDownloadedFonts(DriverPdev* pdev);
// The clip state becomes unknown and the cached clip path is freed.
void path_ResetPageState(DriverPdev* pdev);

// --- per-job objects --------------------------------------------------------------------------
int clr_ColourStateCreate(ColourState** slot, const void* settings, HMODULE resourceModule, HANDLE printer);
int clr_ColourStateFree(ColourState** slot);
int clr_PageColourFlagCreate(std::uint32_t** slot);
int clr_PageColourFlagFree(std::uint32_t** slot);
int img_CacheCreate(ImageCache** slot, void* tempRecord, int kind, HMODULE resourceModule);
int img_CacheFree(ImageCache** slot, void* tempRecord);
int img_CacheFlush(DriverPdev* pdev, int flag);
void* img_RotateBufferCreate();
int img_RotateBufferFree(void* buffer);
void img_UnloadFilterModule(void* record);

// --- page colour --------------------------------------------------------------------------------
int clr_ColourTableInit(ColourTable* table, std::uint32_t enabled, std::uint16_t capacity, std::uint32_t mode);
int clr_ColourTableStop(ColourTable* table);
int clr_ColourTableAdd(ColourTable* table, std::uint32_t colour);
int clr_ColourTableMerge(ColourTable* target, const ColourTable* source);
int clr_ColourSpaceCode(const ColourTable* table, std::uint8_t code, std::uint8_t* out);
int job_IsPageColourSettled(const DriverPdev* pdev);
int job_MarkPageColour(DriverPdev* pdev);

// --- drawing bodies -----------------------------------------------------------------------------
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
