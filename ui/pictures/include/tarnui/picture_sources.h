// The sources of preview pictures: bitmap callbacks that read the page's
// current settings and hand back the layers to draw, and the preview icons.
// Statuses are the picture statuses of tarnui/pictures.h.
//
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarnplat/wingdi.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser.h"
#include "tarnui/pictures.h"

// The bitmap whose ID is the first value of the control's row data.
int prv_RowBitmapPicture(HMODULE module, HWND page, std::int32_t controlId, tarnui::PictureLayer** layers,
                         HPALETTE* palette);
// The printer with its options: one layer per picture record of the model
// whose conditions hold (control 1310 judges options only). A setting that
// cannot be read gives kPicSettingUnreadable, a record or picture that
// cannot be read (or a DIB that does not check) kPicRecordUnreadable.
int prv_ModelIllustration(HMODULE module, HWND page, std::int32_t controlId, tarnui::PictureLayer** layers,
                          HPALETTE* palette);
// The DIB the model links to section 1.
int prv_ModelSectionPicture(HMODULE module, HWND page, std::int32_t controlId, tarnui::PictureLayer** layers,
                            HPALETTE* palette);
// The colour preview chosen by colour mode, colour class, matching target
// and method; kPicFailed when the settings choose none.
int prv_ColourPreviewPicture(HMODULE module, HWND page, std::int32_t controlId, tarnui::PictureLayer** layers,
                             HPALETTE* palette);
// The page layout: one layer from each of the eight tables.
int prv_PageLayoutPicture(HMODULE module, HWND page, std::int32_t controlId, tarnui::PictureLayer** layers,
                          HPALETTE* palette);
// The finishing picture (models of kind 3 or 4 only, else kPicNoResource).
int prv_FinishingPicture(HMODULE module, HWND page, std::int32_t controlId, tarnui::PictureLayer** layers,
                         HPALETTE* palette);
int prv_ReadFinishingState(HWND page, tarnui::FinishingState* state);
// A setting as stored (1 read).
int prv_ReadPrinterSetting(HWND page, WORD id, std::int32_t* out);
// A setting as stored unless the constraint engine, judging it on a
// scratch copy, reports a conflict of kind 1, 6 or 7 or fails: then
// `neutral`. 1 read.
int prv_ReadConstrainedSetting(HWND page, WORD id, std::int32_t neutral, std::int32_t* out);
// Appends a layer made of the packed DIB to a layer list of
// prv_ModelIllustration (kPicBadArgument for a DIB that does not check).
int prv_AppendDibLayer(HMODULE module, HWND page, const void* dib, std::size_t bytes, std::int32_t x,
                       std::int32_t y, HPALETTE* palette, void* list);
// The preview icon of control 1199, 1205, 1508 or 1531 for the page's
// current settings, as uiu_SetStaticIconFromItem asks for it: kPicDone with
// the icon's ID (0 when they have no icon), kPicFailed without the control,
// kPicSettingUnreadable.
int prv_PreviewIconId(HWND page, std::int32_t controlId, int* iconId);
