// Fonts of font files (TrueType, OpenType, collections) as the engine gives
// them to drivers: a face read with FreeType, its IFIMETRICS from the
// font's own tables, and FONTOBJs that render its glyphs as 1-bpp images
// under a font transform. Used by the GDI front and by
// tarn_CreateTrueTypeFontObject.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tarnplat/windows.h"
#include "tarnplat/winddi.h"

namespace tarn::gdi {

class FreeTypeFace;

// Face `faceIndex` of the font file at `path` (a host path); null when the
// file cannot be read or is not an sfnt font FreeType opens.
std::shared_ptr<FreeTypeFace> OpenFreeTypeFace(const std::string& path, ULONG faceIndex);

// The face's metrics block (names inside it); stays the face's.
IFIMETRICS* FaceMetrics(FreeTypeFace& face);
// FO_TYPE_TRUETYPE for glyf fonts, FO_TYPE_OPENTYPE for others (CFF).
FLONG FaceFontType(const FreeTypeFace& face);
// The glyph of a character (0 when the font has none).
ULONG FaceGlyphIndex(FreeTypeFace& face, ULONG character);
// The glyph's advance in font units; false for a glyph the font lacks.
bool FaceAdvance(FreeTypeFace& face, ULONG glyph, LONG* advance);
// A number that tells faces apart (FONTOBJ::iTTUniq).
ULONG_PTR FaceUniqueness(const FreeTypeFace& face);

// A font object of the face under `transform` (notional units, y down, to
// device pixels) with the simulations FO_SIM_BOLD and FO_SIM_ITALIC in
// `simulations`; `fields` gives the other public fields (may be null).
// Null without memory. Free it with DeleteFreeTypeFontObject.
FONTOBJ* CreateFreeTypeFontObject(std::shared_ptr<FreeTypeFace> face, const XFORML& transform, FLONG simulations,
                                  const FONTOBJ* fields);
// False (nothing done) for a font object CreateFreeTypeFontObject did not make.
bool DeleteFreeTypeFontObject(FONTOBJ* font);

}  // namespace tarn::gdi
