// The engine's drawing objects as a driver sees them (paths, clips,
// transforms, brushes, strings, fonts), their public fields and the engine
// calls that read them, and the font and glyph records a driver hands back
// to the engine. Included by tarnplat/winddi.h.
//
// Every object is the public record inside a self-describing record of the
// engine (see engine_objects.cpp): the copy of the platform inside a driver
// reads what the host's copy made. A font's glyphs and a
// brush's realisation are asked from whoever made the object, through the
// callbacks it gave (TarnFontSource, TarnBrushSource), so a driver needs no
// rasteriser of its own.
#pragma once

#include <cstddef>
#include <cstdint>

// --- fixed point and geometry -------------------------------------------------------------
// 28.4 fixed-point points and rectangles (device pixels x 16).
typedef struct _POINTFIX {
  FIX x;
  FIX y;
} POINTFIX, *PPOINTFIX;

typedef struct _RECTFX {
  FIX xLeft;
  FIX yTop;
  FIX xRight;
  FIX yBottom;
} RECTFX, *PRECTFX;

typedef struct _POINTE {
  FLOATL x;
  FLOATL y;
} POINTE, *PPOINTE;

typedef struct _POINTQF {
  LONGLONG x;
  LONGLONG y;
} POINTQF, *PPOINTQF;

typedef SHORT FWORD;
typedef std::ptrdiff_t PTRDIFF;

// --- paths -----------------------------------------------------------------------------------
// PATHOBJ::fl
#define PO_BEZIERS 0x00000001
#define PO_ELLIPSE 0x00000002
#define PO_ALL_INTEGERS 0x00000004
#define PO_ENUM_AS_INTEGERS 0x00000008

// PATHDATA::flags
#define PD_BEGINSUBPATH 0x00000001
#define PD_ENDSUBPATH 0x00000002
#define PD_RESETSTYLE 0x00000004
#define PD_CLOSEFIGURE 0x00000008
#define PD_BEZIERS 0x00000010

// One run of a path as PATHOBJ_bEnum gives it: the points stay the path's.
typedef struct _PATHDATA {
  FLONG flags;
  ULONG count;
  POINTFIX* pptfx;
} PATHDATA, *PPATHDATA;

// --- clips --------------------------------------------------------------------------------------
// CLIPOBJ_cEnumStart
#define CT_RECTANGLES 0L
#define CD_RIGHTDOWN 0x00000000
#define CD_LEFTDOWN 0x00000001
#define CD_RIGHTUP 0x00000002
#define CD_LEFTUP 0x00000003
#define CD_ANY 0x00000004

typedef struct _ENUMRECTS {
  ULONG c;
  RECTL arcl[1];
} ENUMRECTS;

// --- transforms --------------------------------------------------------------------------------
typedef struct _XFORML {
  FLOATL eM11;
  FLOATL eM12;
  FLOATL eM21;
  FLOATL eM22;
  FLOATL eDx;
  FLOATL eDy;
} XFORML, *PXFORML;

// XFORMOBJ_iGetXform answers (the transform's complexity); DDI_ERROR for no transform.
#define DDI_ERROR 0xFFFFFFFFu
#define GX_IDENTITY 0L
#define GX_OFFSET 1L
#define GX_SCALE 2L
#define GX_GENERAL 3L

// XFORMOBJ_bApplyXform modes.
#define XF_LTOL 0L      // POINTL to POINTL
#define XF_INV_LTOL 1L  // POINTL to POINTL, inverse transform
#define XF_LTOFX 2L     // POINTL to POINTFIX
#define XF_INV_FXTOL 3L  // POINTFIX to POINTL, inverse transform

// --- brushes -------------------------------------------------------------------------------------
// BRUSHOBJ::iSolidColor of a brush that is not one colour.
#define TARN_NOT_SOLID 0xFFFFFFFFu

// Mix modes (the engine's binary raster operations).
#define R2_BLACK 1
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// --- strings and glyphs ----------------------------------------------------------------------------
// STROBJ::flAccel
#define SO_FLAG_DEFAULT_PLACEMENT 0x00000001
#define SO_HORIZONTAL 0x00000002
#define SO_VERTICAL 0x00000004
#define SO_REVERSED 0x00000008
#define SO_ZERO_BEARINGS 0x00000010
#define SO_CHAR_INC_EQUAL_BM_BASE 0x00000020
#define SO_MAXEXT_EQUAL_BM_SIDE 0x00000040
#define SO_DO_NOT_SUBSTITUTE_DEVICE_FONT 0x00000080
#define SO_GLYPHINDEX_TEXTOUT 0x00000100

// A 1-bit glyph image: rows of (cx + 7) / 8 bytes, top row first, bit 7 the
// leftmost pixel; the origin is the top left pixel's place relative to the
// glyph's reference point (device pixels).
typedef struct _GLYPHBITS {
  POINTL ptlOrigin;
  SIZEL sizlBitmap;
  BYTE aj[1];
} GLYPHBITS;

typedef union _GLYPHDEF {
  GLYPHBITS* pgb;
  PATHOBJ* ppo;
} GLYPHDEF;

struct _GLYPHPOS {
  HGLYPH hg;
  GLYPHDEF* pgdf;  // null unless the engine rendered the glyph for this string
  POINTL ptl;      // the glyph's reference point, device pixels
};
typedef GLYPHPOS* PGLYPHPOS;

struct _GLYPHDATA {
  GLYPHDEF gdf;
  HGLYPH hg;
  FIX fxD;   // advance
  FIX fxA;   // prebearing
  FIX fxAB;  // advance of the ink box
  FIX fxInkTop;
  FIX fxInkBottom;
  RECTL rclInk;
  POINTQF ptqD;  // the advance vector
};

// --- fonts --------------------------------------------------------------------------------------------
// FONTOBJ::flFontType
#define FO_TYPE_RASTER 0x00000001
#define FO_TYPE_DEVICE 0x00000002
#define FO_TYPE_TRUETYPE 0x00000004
#define FO_TYPE_OPENTYPE 0x00000008
#define FO_SIM_BOLD 0x00002000
#define FO_SIM_ITALIC 0x00004000
#define FO_EM_HEIGHT 0x00008000
#define FO_GRAY16 0x00010000
#define FO_NOGRAY16 0x00020000
#define FO_NOHINTS 0x00040000
#define FO_NO_CHOICE 0x00080000

// FONTOBJ_cGetGlyphs modes (also DrvGetGlyphMode's answers, tarnplat/winddi.h).
// FO_HGLYPHS 0, FO_GLYPHBITS 1, FO_PATHOBJ 2.

// DrvQueryFontData modes.
#define QFD_GLYPHANDBITMAP 1L
#define QFD_GLYPHANDOUTLINE 2L
#define QFD_MAXEXTENTS 3L
#define QFD_TT_GLYPHANDBITMAP 4L
#define QFD_GLYPHANDBITMAP_SUBPIXEL 7L
// DrvQueryAdvanceWidths modes.
#define QAW_GETWIDTHS 0L
#define QAW_GETEASYWIDTHS 1L
// DrvQueryFontTree modes.
#define QFT_LIGATURES 1L
#define QFT_KERNPAIRS 2L
#define QFT_GLYPHSET 3L
// DrvQueryFontData's failure.
#define FD_ERROR 0xFFFFFFFFu

// IFIMETRICS::flInfo
#define FM_INFO_TECH_TRUETYPE 0x00000001
#define FM_INFO_TECH_BITMAP 0x00000002
#define FM_INFO_TECH_STROKE 0x00000004
#define FM_INFO_TECH_OUTLINE_NOT_TRUETYPE 0x00000008
#define FM_INFO_ARB_XFORMS 0x00000010
#define FM_INFO_1BPP 0x00000020
#define FM_INFO_4BPP 0x00000040
#define FM_INFO_8BPP 0x00000080
#define FM_INFO_16BPP 0x00000100
#define FM_INFO_24BPP 0x00000200
#define FM_INFO_32BPP 0x00000400
#define FM_INFO_INTEGER_WIDTH 0x00000800
#define FM_INFO_CONSTANT_WIDTH 0x00001000
#define FM_INFO_NOT_CONTIGUOUS 0x00002000
#define FM_INFO_TECH_MM 0x00004000
#define FM_INFO_RETURNS_OUTLINES 0x00008000
#define FM_INFO_RETURNS_STROKES 0x00010000
#define FM_INFO_RETURNS_BITMAPS 0x00020000
#define FM_INFO_DSIG 0x00040000
#define FM_INFO_RIGHT_HANDED 0x00080000
#define FM_INFO_INTEGRAL_SCALING 0x00100000
#define FM_INFO_90DEGREE_ROTATIONS 0x00200000
#define FM_INFO_OPTICALLY_FIXED_PITCH 0x00400000
#define FM_INFO_DO_NOT_ENUMERATE 0x00800000
#define FM_INFO_ISOTROPIC_SCALING_ONLY 0x01000000
#define FM_INFO_ANISOTROPIC_SCALING_ONLY 0x02000000
#define FM_INFO_TECH_CFF 0x04000000
#define FM_INFO_FAMILY_EQUIV 0x08000000
#define FM_INFO_DBCS_FIXED_PITCH 0x10000000
#define FM_INFO_NONNEGATIVE_AC 0x20000000
#define FM_INFO_IGNORE_TC_RA_ABLE 0x40000000
#define FM_INFO_TECH_TYPE1 0x80000000

// IFIMETRICS::fsSelection
#define FM_SEL_ITALIC 0x0001
#define FM_SEL_UNDERSCORE 0x0002
#define FM_SEL_NEGATIVE 0x0004
#define FM_SEL_OUTLINED 0x0008
#define FM_SEL_STRIKEOUT 0x0010
#define FM_SEL_BOLD 0x0020
#define FM_SEL_REGULAR 0x0040

typedef struct _PANOSE {
  BYTE bFamilyType;
  BYTE bSerifStyle;
  BYTE bWeight;
  BYTE bProportion;
  BYTE bContrast;
  BYTE bStrokeVariation;
  BYTE bArmStyle;
  BYTE bLetterform;
  BYTE bMidline;
  BYTE bXHeight;
} PANOSE;

// Offsets (from the IFIMETRICS) of the FONTDIFF records of its simulations;
// 0 where a simulation is not offered.
typedef struct _FONTSIM {
  PTRDIFF dpBold;
  PTRDIFF dpItalic;
  PTRDIFF dpBoldItalic;
} FONTSIM;

typedef struct _FONTDIFF {
  BYTE jReserved1;
  BYTE jReserved2;
  BYTE jReserved3;
  BYTE bWeight;  // panose weight
  USHORT usWinWeight;
  USHORT fsSelection;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  POINTL ptlCaret;
} FONTDIFF;

// A font's metrics in font units (the em is fwdUnitsPerEm). The names are
// wide strings inside the same block, at their offsets from its start; the
// block is cjThis bytes.
struct _IFIMETRICS {
  ULONG cjThis;
  ULONG cjIfiExtra;
  PTRDIFF dpwszFamilyName;
  PTRDIFF dpwszStyleName;
  PTRDIFF dpwszFaceName;
  PTRDIFF dpwszUniqueName;
  PTRDIFF dpFontSim;  // a FONTSIM, 0 for none
  LONG lEmbedId;
  LONG lItalicAngle;  // tenths of a degree
  LONG lCharBias;
  PTRDIFF dpCharSets;
  BYTE jWinCharSet;
  BYTE jWinPitchAndFamily;
  USHORT usWinWeight;
  ULONG flInfo;
  USHORT fsSelection;
  USHORT fsType;
  FWORD fwdUnitsPerEm;
  FWORD fwdLowestPPEm;
  FWORD fwdWinAscender;
  FWORD fwdWinDescender;
  FWORD fwdMacAscender;
  FWORD fwdMacDescender;
  FWORD fwdMacLineGap;
  FWORD fwdTypoAscender;
  FWORD fwdTypoDescender;
  FWORD fwdTypoLineGap;
  FWORD fwdAveCharWidth;
  FWORD fwdMaxCharInc;
  FWORD fwdCapHeight;
  FWORD fwdXHeight;
  FWORD fwdSubscriptXSize;
  FWORD fwdSubscriptYSize;
  FWORD fwdSubscriptXOffset;
  FWORD fwdSubscriptYOffset;
  FWORD fwdSuperscriptXSize;
  FWORD fwdSuperscriptYSize;
  FWORD fwdSuperscriptXOffset;
  FWORD fwdSuperscriptYOffset;
  FWORD fwdUnderscoreSize;
  FWORD fwdUnderscorePosition;
  FWORD fwdStrikeoutSize;
  FWORD fwdStrikeoutPosition;
  BYTE chFirstChar;
  BYTE chLastChar;
  BYTE chDefaultChar;
  BYTE chBreakChar;
  WCHAR wcFirstChar;
  WCHAR wcLastChar;
  WCHAR wcDefaultChar;
  WCHAR wcBreakChar;
  POINTL ptlBaseline;
  POINTL ptlAspect;
  POINTL ptlCaret;
  RECTL rclFontBox;
  BYTE achVendId[4];
  ULONG cKerningPairs;
  ULONG ulPanoseCulture;
  PANOSE panose;
};

typedef struct _FD_KERNINGPAIR {
  WCHAR wcFirst;
  WCHAR wcSecond;
  FWORD fwdKern;
} FD_KERNINGPAIR;

typedef struct _FD_XFORM {
  FLOATL eXX;
  FLOATL eXY;
  FLOATL eYX;
  FLOATL eYY;
} FD_XFORM;

// DrvQueryFontData's QFD_MAXEXTENTS record (124 bytes).
typedef struct _FD_DEVICEMETRICS {
  FLONG flRealizedType;
  POINTE pteBase;
  POINTE pteSide;
  LONG lD;
  FIX fxMaxAscender;
  FIX fxMaxDescender;
  POINTL ptlUnderline1;
  POINTL ptlStrikeOut;
  POINTL ptlULThickness;
  POINTL ptlSOThickness;
  ULONG cxMax;
  ULONG cyMax;
  ULONG cjGlyphMax;
  FD_XFORM fdxQuantized;
  LONG lNonLinearExtLeading;
  LONG lNonLinearIntLeading;
  LONG lNonLinearMaxCharWidth;
  LONG lNonLinearAvgCharWidth;
  LONG lMinA;
  LONG lMinC;
  LONG lMinD;
  LONG alReserved[1];
} FD_DEVICEMETRICS;

static_assert(sizeof(FD_DEVICEMETRICS) == 124, "FD_DEVICEMETRICS layout");
static_assert(sizeof(void*) != 8 || (sizeof(GLYPHPOS) == 24 && sizeof(PATHDATA) == 16), "GLYPHPOS/PATHDATA layout");

// --- how a font object's maker answers for it -----------------------------------------------
// The maker of a FONTOBJ (the GDI front, or a test) gives these; the engine
// calls read them. `glyphs` renders one glyph for FONTOBJ_cGetGlyphs: for
// FO_GLYPHBITS it fills `data` (gdf.pgb pointing at a GLYPHBITS that stays
// valid until the next call on the same font object or its deletion) and
// answers 1; 0 when the glyph cannot be rendered. Null for a font that has
// no glyph images (device fonts).
struct TarnFontSource {
  IFIMETRICS* metrics;     // stays the maker's; null for none
  XFORML transform;        // notional units (y down) to device pixels
  const void* fontFile;    // the untouched font file (TrueType, TTC too); null for none
  ULONG fontFileSize;
  void* context;           // handed to glyphs
  ULONG (*glyphs)(void* context, ULONG mode, HGLYPH glyph, GLYPHDATA* data);
};

// The maker of a BRUSHOBJ that is not one colour gives `realize`: asked by
// BRUSHOBJ_pvGetRbrush the first time, it calls the driver's
// DrvRealizeBrush for the brush and answers TRUE when the driver stored a
// realisation (BRUSHOBJ_pvAllocRbrush).
struct TarnBrushSource {
  void* context;
  BOOL (*realize)(void* context, BRUSHOBJ* brush);
};

extern "C" {

// --- engine calls a driver makes ---------------------------------------------------------------
// Paths: the enumeration gives the path's runs in order, one PATHDATA a
// call; bEnum answers TRUE while more runs follow the one it gave.
void WINAPI PATHOBJ_vEnumStart(PATHOBJ* ppo);
BOOL WINAPI PATHOBJ_bEnum(PATHOBJ* ppo, PATHDATA* ppd);
// The smallest rectangle (28.4) holding every point of the path.
void WINAPI PATHOBJ_vGetBounds(PATHOBJ* ppo, PRECTFX prectfx);
// Frees a path the engine handed out (CLIPOBJ_ppoGetPath).
void WINAPI EngDeletePath(PATHOBJ* ppo);

// Clips: the rectangles of a clip (disjoint, in the order asked; CD_ANY as
// stored); cEnumStart answers their number (when bAll, else 0xFFFFFFFF is
// allowed). bEnum fills the ENUMRECTS of `cj` bytes with as many as fit and
// answers TRUE while more follow.
ULONG WINAPI CLIPOBJ_cEnumStart(CLIPOBJ* pco, BOOL bAll, ULONG iType, ULONG iDirection, ULONG cLimit);
BOOL WINAPI CLIPOBJ_bEnum(CLIPOBJ* pco, ULONG cj, ULONG* pul);
// The clip's area as a path: one closed subpath of 4 line points per
// rectangle (corners in 28.4, clockwise from the top left). Null for a
// trivial clip or without memory. Free it with EngDeletePath.
PATHOBJ* WINAPI CLIPOBJ_ppoGetPath(CLIPOBJ* pco);

// Transforms.
ULONG WINAPI XFORMOBJ_iGetXform(XFORMOBJ* pxo, XFORML* pxform);
BOOL WINAPI XFORMOBJ_bApplyXform(XFORMOBJ* pxo, ULONG iMode, ULONG cPoints, PVOID pvIn, PVOID pvOut);

// Brushes: the driver's realisation of a brush (asked from the brush's maker
// the first time), and the block a driver's DrvRealizeBrush stores it in
// (zero-filled, owned by the brush object).
PVOID WINAPI BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj);
PVOID WINAPI BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo);

// Strings: with pgp set the whole array is the one batch; else the glyphs
// come in batches. bEnum answers TRUE while more batches follow.
void WINAPI STROBJ_vEnumStart(STROBJ* pstro);
BOOL WINAPI STROBJ_bEnum(STROBJ* pstro, ULONG* pc, PGLYPHPOS* ppgpos);

// Fonts.
PIFIMETRICS WINAPI FONTOBJ_pifi(FONTOBJ* pfo);
XFORMOBJ* WINAPI FONTOBJ_pxoGetXform(FONTOBJ* pfo);
PVOID WINAPI FONTOBJ_pvTrueTypeFontFile(FONTOBJ* pfo, ULONG* pcjFile);
// FO_GLYPHBITS: renders `cGlyph` (must be 1) glyph and points *ppvGlyph at a
// GLYPHDATA of the font object; answers 1, or 0 on failure.
ULONG WINAPI FONTOBJ_cGetGlyphs(FONTOBJ* pfo, ULONG iMode, ULONG cGlyph, HGLYPH* phg, PVOID* ppvGlyph);

// --- making the objects (the GDI front and tests) -------------------------------------------------
// A path of the given runs (each with its PD_* flags and points, copied) and
// PATHOBJ::fl flags; null without memory. Free it with EngDeletePath.
PATHOBJ* WINAPI tarn_CreatePath(FLONG fl, ULONG runCount, const PATHDATA* runs);
// A clip of the given complexity over `count` disjoint device rectangles
// (DC_TRIVIAL: none are read; DC_RECT: one), rclBounds their union (the
// page for a trivial clip: `bounds` when given). Null without memory.
CLIPOBJ* WINAPI tarn_CreateClip(BYTE complexity, ULONG count, const RECTL* rects, const RECTL* bounds);
void WINAPI tarn_DeleteClip(CLIPOBJ* pco);
XFORMOBJ* WINAPI tarn_CreateXform(const XFORML* xform);
void WINAPI tarn_DeleteXform(XFORMOBJ* pxo);
// A brush of one colour (`solid` as the driver's colour), or one that is not
// (`solid` TARN_NOT_SOLID, realised through `source`).
BRUSHOBJ* WINAPI tarn_CreateBrush(ULONG solid, FLONG colorType, const TarnBrushSource* source);
void WINAPI tarn_DeleteBrush(BRUSHOBJ* pbo);
// A string of `count` glyphs (copied) with their Unicode text (copied, may
// be null). `batch` 0 gives the whole array in pgp; else pgp is null and
// STROBJ_bEnum gives at most `batch` glyphs a call.
STROBJ* WINAPI tarn_CreateString(ULONG count, const GLYPHPOS* glyphs, const WCHAR* text, FLONG accel, ULONG charInc,
                                 ULONG batch);
void WINAPI tarn_DeleteString(STROBJ* pstro);
// A font object with the given public fields and source (copied; what it
// points at stays the maker's and must outlive the object).
FONTOBJ* WINAPI tarn_CreateFontObject(const FONTOBJ* fields, const TarnFontSource* source);
void WINAPI tarn_DeleteFontObject(FONTOBJ* pfo);

}  // extern "C"
