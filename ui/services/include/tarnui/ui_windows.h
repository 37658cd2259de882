// Window-side services of the user interface: right-to-left mirroring of a
// sheet frame, telling the sheet a page changed, entry pictures (palettes
// and icons made from packed DIBs) and the font list of the font dialogs.
//
// These sit on the window model and GDI (library tarn_uiwindows), apart from
// the text and option-list services that the graphics driver links as well.
#pragma once

#include <cstdint>
#include <vector>

#include "tarnplat/wingdi.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser.h"

struct DddContext;

namespace tarnui {

// The class of the tab strip in a sheet frame.
inline constexpr const char16_t* kTabControlClass = u"SysTabControl32";
// What uiu_MirrorSheetFrame adds to the frame and its tab strips.
inline constexpr DWORD kMirroredLayout = WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT;

// Icons made from DIBs carry their mask as one 32-bit word a row.
inline constexpr int kMaxDibIconSide = 32;
// The window model's screen is true colour: icons are made with 32 bits a pixel.
inline constexpr BYTE kScreenBitsPixel = 32;
// A logical palette made from a DIB holds at most a 256-colour table.
inline constexpr DWORD kMaxDibPaletteEntries = 256;

// Characters of a face name (with its terminator), as in LOGFONTW.
inline constexpr int kFaceChars = LF_FACESIZE;

// One desktop TrueType face of a font list.
struct FontNode {
  FontNode* next;
  WCHAR* name;        // owned
  LOGFONTW* logFont;  // owned copy, lfWidth 0
};

// The fonts the font dialogs offer: desktop TrueType faces in enumeration
// order, then the model's device fonts.
struct FontList {
  std::uint16_t trueTypeCount;
  FontNode* first;
  FontNode* last;
  std::uint16_t deviceCount;
  WCHAR (*deviceNames)[kFaceChars];  // room for every device-font record
};

// A caller's table of fonts, searched by face name.
struct FontTable {
  std::int32_t count;
  LOGFONTW* records;
};

// uiu_FindFontRecord's status.
inline constexpr int kFontFound = 0;
inline constexpr int kFontBadArgument = 2;
inline constexpr int kFontTableEmpty = 10;
inline constexpr int kFontNoMatch = 11;

// Resource strings of device-font style names: two style texts, the face
// each stands for, and the face for any other style.
inline constexpr UINT kIdsFontStyleFirst = 731;
inline constexpr UINT kIdsFontStyleSecond = 732;
inline constexpr UINT kIdsFontFaceFirst = 733;
inline constexpr UINT kIdsFontFaceSecond = 734;
inline constexpr UINT kIdsFontFaceOther = 735;

}  // namespace tarnui

// Mirrors a sheet frame for a right-to-left interface: the frame (the
// page's parent) and each of its tab strips get kMirroredLayout. Nothing
// changes when the frame's extended style reads as 0 (no frame). 1 when the
// frame was mirrored.
int uiu_MirrorSheetFrame(HWND page);
// When the sheet shows its Apply button, tells it the page changed
// (PSM_CHANGED). 1 when told.
int uiu_MarkPageChanged(HWND page);
// A length in pixels of a 96-dpi layout scaled to the device context's
// logical pixels per inch, rounded to the nearest (halves away from zero):
// horizontal for axis 'X', vertical otherwise. Unchanged without a device
// context or a resolution.
int uiu_ScaleToDpi(HDC dc, int value, char axis);

// A logical palette of the DIB's colour table (version 0x300, flags 0):
// biClrUsed entries, else 2^bits for 1, 4 and 8 bits a pixel; null for a
// DIB without a colour table or one larger than 256 colours.
HPALETTE uiu_CreateDibPalette(const void* packedDib);
// An icon from a packed icon DIB: the colour image with the AND mask below
// it (so the header's height is twice the icon's; the caller's header is
// left as it is). Icons of more than 32 pixels a side are refused. A
// 256-colour DIB also gives its palette in *palette (the caller deletes it).
// Nonzero when *icon was made.
int uiu_CreateIconFromDib(HMODULE module, const void* packedDib, HICON* icon, HPALETTE* palette);

// Font lists.
int CALLBACK uiu_CollectFontProc(const LOGFONTW* logFont, const TEXTMETRICW* metrics, DWORD fontType, LPARAM list);
tarnui::FontList* uiu_BuildFontList(DddContext* model);
// The computer's faces a font box offers, in the order GDI enumerates them:
// the TrueType faces (the ones a printed font is made from), without the
// vertical ("@") ones. Empty when there are none.
std::vector<LOGFONTW> uiu_ListComputerFaces();
void uiu_FreeFontList(tarnui::FontList* list);
// The record whose face name equals `name`; status kFontFound, or null with
// kFontBadArgument, kFontTableEmpty or kFontNoMatch.
LOGFONTW* uiu_FindFontRecord(const tarnui::FontTable* table, const WCHAR* name, int* status);
// The family the platform's font mapper realises `request` with (the
// system's substitute for a face that is not installed: Arial becomes
// Liberation Sans, a request without a face a sans-serif one), as
// GetTextFaceW reports it on the screen's device context. False when no
// font could be realised.
bool uiu_MappedFace(const LOGFONTW& request, WCHAR face[LF_FACESIZE]);
// The face a font whose face is not installed is shown and printed with:
// the table's face that the font mapper takes for `missing` (when given),
// else the resource file's stand-in face (string 735) when the table has
// it, else the table's first face that is not a vertical ("@") one. Null
// when the table has none. The font boxes of the annotations and of new
// stamps take it, so a face that is missing never shows an empty box.
const LOGFONTW* uiu_FaceForMissingFont(HMODULE module, const tarnui::FontTable* table, const LOGFONTW* missing);
// The face for a device font: the explicit name when given, else the face
// of its style text (strings 731-735). 1, 0 when a string is missing.
int uiu_GetFontStyleName(HMODULE module, WCHAR name[tarnui::kFaceChars], const WCHAR* style,
                         const WCHAR* explicitName);
