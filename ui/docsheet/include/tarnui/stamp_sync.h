// The stamp (watermark) fields of the settings and the user's stamp store:
// the stored form of the chosen stamp built from the settings, a stored or
// built-in stamp put into the settings, and the check that keeps the
// settings' stamp and the store in line when a page starts from settings
// that came from elsewhere (a favourite, an application).
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"
#include "tarnstore/stamps.h"
#include "tarnui/favorites_state.h"  // kFidStampName

namespace tarnui {

// The stamp settings (the name, 297, is favorites_state.h's), in the order
// the stored form keeps them: name, text, colour, transparency, frame,
// alignment, repetition, colour choice, font, bitmap scale and path.
inline constexpr std::uint16_t kFidStampText = 299;          // wide; empty for a bitmap stamp
inline constexpr std::uint16_t kFidStampColour = 301;        // COLORREF
inline constexpr std::uint16_t kFidStampTransparent = 1287;  // bitmap drawn with SRCAND
inline constexpr std::uint16_t kFidStampFrame = 302;         // 0 none, 1 rectangle, 2 circle
inline constexpr std::uint16_t kFidStampAlignment = 303;     // alignment code
inline constexpr std::uint16_t kFidStampRepeat = 1288;       // tile the page
inline constexpr std::uint16_t kFidStampColourChoice = 300;
inline constexpr std::uint16_t kFidStampFont = 304;          // LOGFONTW, sizes in points
inline constexpr std::uint16_t kFidStampScale = 1856;
inline constexpr std::uint16_t kFidStampBitmapPath = 1857;   // wide

// Modes of stp_SelectStamp: clear the stamp (default fields, no name or
// text), load the named stamp from the store, load a built-in stamp only.
inline constexpr int kSelectStampClear = 0;
inline constexpr int kSelectStampStored = 1;
inline constexpr int kSelectStampBuiltin = 2;
// Results of stp_SelectStamp.
inline constexpr int kSelectStampDone = 0;
inline constexpr int kSelectStampUnreadable = -3;
inline constexpr int kSelectStampWriteFailed = -1;

// Messages of the synchronisation (caption 265): a stamp of the settings
// that the store has under its name in another form (OK keeps the
// settings' form), one that was stored again, one that could not be.
inline constexpr UINT kIdsStampDiffers = 429;
inline constexpr UINT kIdsStampStoredAgain = 430;
inline constexpr UINT kIdsStampDropped = 431;

}  // namespace tarnui

// The stored form of the settings' stamp into `out`; 1, or 0 when a setting
// cannot be read (`out` is then left as it was).
int stp_BuildStampDefinition(HWND page, DddContext* model, void* devmode, void* printerData,
                             tarnstore::StampDefinition* out);
// Reads the stamp `name` (null or empty: the default stamp) from the store
// of the page's printer, or from the built-in ones (kSelectStampBuiltin),
// and writes its fields into the settings; kSelectStampClear empties name
// and text. kSelectStamp* results.
int stp_SelectStamp(LPCWSTR name, HWND page, int mode, DddContext* model, void* devmode, void* printerData);
// Brings the store and the settings' stamp in line (see above); the user
// decides through the messages. 1 when nothing needed doing or the user's
// choice was carried out, 0 when the store could not be read or written
// (the settings are then as they were).
int stp_SyncStampList(HWND page, DddContext* model, void* devmode, void* printerData);
