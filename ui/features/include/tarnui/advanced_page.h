// The document sheet's advanced page (page class 13, template 504) and four
// dialogs of the sheet: the banner dialog (21), the slip-sheet dialog (10),
// the layout dialog (20) and the annotation dialog (25, opened from the
// watermark page). Also the two font operations that the watermark editor
// shares: the bold and italic style-button fonts and the copying of a
// resolved font into its companion settings.
//
// Sheet thread only.
#pragma once

#include <cstdint>

#include "tarncore/setting_ids.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"
#include "tarnui/dialog_ids.h"
#include "tarnui/font_dialogs.h"
#include "tarnui/ui_windows.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// Dialog indexes (page classes).
inline constexpr std::int32_t kDialogAbout = 8;
inline constexpr std::int32_t kDialogAnnotations = 25;

// Settings of the advanced page.
inline constexpr std::uint16_t kFidNoteOn = tarncore::fid::kJobNoteOn;  // the job note is asked for
inline constexpr std::uint16_t kFidNoteText = tarncore::fid::kJobNote;  // the job note (text)
inline constexpr std::uint16_t kFidScale = 11;
inline constexpr std::uint16_t kFidScaleOn = 1324;
inline constexpr std::uint16_t kFidMonitorLinked = 1321;  // only with the document monitor
inline constexpr std::uint16_t kFidValueNoteItem = 1854;  // shown as no setting
inline constexpr std::uint16_t kFidAboutButton = 0x9024;
inline constexpr int kAdvancedSettingCount = 41;
extern const std::uint16_t kAdvancedSettings[kAdvancedSettingCount];

// Settings of the banner, layout and annotation dialogs.
inline constexpr std::uint16_t kFidBanner = 332;
inline constexpr std::uint16_t kFidBannerKind = 333;
inline constexpr std::uint16_t kFidBannerSource = 388;
inline constexpr std::uint16_t kFidDuplex = 16;
inline constexpr std::uint16_t kFidBannerRecordPseudo = 0x800B;
inline constexpr std::uint16_t kFidLayoutPaper = 8;
inline constexpr std::uint16_t kFidLayoutOrientation = 7;
inline constexpr std::uint16_t kFidLayoutBinding = 328;
inline constexpr std::uint16_t kFidLayoutFold = 437;
inline constexpr std::uint16_t kFidAdminLock = 5138;
inline constexpr std::uint16_t kFidAnnotationFont = 358;
inline constexpr std::uint16_t kFidWatermarkFont = 305;
inline constexpr std::uint16_t kFidFirstAnnotationItem = 1296;
inline constexpr std::uint16_t kFidFirstAnnotationPosition = 351;
inline constexpr int kAnnotationItemCount = 6;

// Font groups of dlg_ApplyFontRecord.
inline constexpr int kFontGroupWatermark = 1;
inline constexpr int kFontGroupAnnotation = 2;
// The name and its eight companions.
inline constexpr int kFontRecordIds = 9;
// The name setting's capacity in bytes.
inline constexpr std::int32_t kFontNameBytes = 64;

// Resource strings.
inline constexpr UINT kIdsAdvancedCaption = 265;
inline constexpr UINT kIdsRequiredText = 739;
inline constexpr UINT kIdsRequiredTextOn = 742;
inline constexpr UINT kIdsRequiredTextMissing = 740;
inline constexpr UINT kIdsScaleRange = 700;
inline constexpr UINT kIdsNoAnnotations = 391;
inline constexpr UINT kIdsNoValue = 392;

// The layout dialog's pictures (strings shown by the picture static) and
// the model section of papers it offers.
inline constexpr std::int32_t kLayoutPictureA = 441;
inline constexpr std::int32_t kLayoutPictureB = 442;
inline constexpr std::int32_t kLayoutPictureWideA = 748;
inline constexpr std::int32_t kLayoutPictureWideB = 749;
inline constexpr std::int32_t kLayoutNoPicture = -3;
inline constexpr DWORD kSheetFlagWidePictures = 32;
inline constexpr int kSectionLayoutPapers = 34;

// The entries of the page and the dialogs, and the templates that open them.
extern const WndInfo kAdvancedPageEntry;
extern const PageTemplate kAdvancedPageTemplate;
extern const WndInfo kBannerDialogEntry;
extern const WndInfo kSlipSheetsEntry;
extern const WndInfo kDialog20Entry;
extern const WndInfo kAnnotationDialogEntry;
extern const PageTemplate kAnnotationDialogTemplate;

}  // namespace tarnui

// Page procedures.
INT_PTR CALLBACK dlg_AdvancedFeaturePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_BannerDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_Dialog10Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_Dialog20Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK dlg_Dialog25Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The advanced page's rows.
std::int32_t dlg_AdvancedListHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_AdvancedValueHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_RequiredTextEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_ScaleEditHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_FontButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_AboutButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_AdvancedDefaultsHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const tarnui::ControlRow* row, const void* extra);
// Shows or hides the scale controls for the setting selected in the list.
int dlg_UpdateScaleRows(tarnui::CallContext* context);
// False only when the required-text edit is enabled and empty.
bool dlg_IsRequiredTextGiven(HWND page);
// Message 739 (caption 265, warning icon); 1 when it was shown.
int dlg_ShowRequiredTextMessage(tarnui::CallContext* context);
// Push-button handler restoring the settings of a 0-terminated list.
std::int32_t dlg_RestoreItemDefaults(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                     const tarnui::ControlRow* row, const void* extra, const std::uint16_t* ids);

// The banner, slip-sheet and layout dialogs' rows.
std::int32_t dlg_BannerNoteHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_LayoutPaperComboHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_LayoutPictureHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_LayoutPreviewHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const tarnui::ControlRow* row, const void* extra);
// The layout picture for paper size, orientation, binding (328) and fold
// (437) settings: a picture string ID or kLayoutNoPicture.
std::int32_t dlg_ChooseLayoutPicture(std::int64_t paper, std::int64_t orientation, std::int64_t binding,
                                     std::int64_t fold, bool widePictures);

// The annotation dialog's rows and its helpers.
std::int32_t dlg_AnnotationPageHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_AdminListHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_AdminGuardHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_AnnotationCheckHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_AnnotationPositionHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_AnnotationFontHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_AnnotationDefaultsHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const tarnui::ControlRow* row, const void* extra);
// Fills list 1578 with one line per visible annotation item; 1.
int dlg_FillAnnotationList(tarnui::CallContext* context, const tarnui::ControlRow* row);
// -1 (an administrator: nothing is locked), 0 (not asked by the sheet) or
// 1 (the administrator lock setting 5138 is on).
int dlg_ProbeAdminWriteAccess(tarnui::CallContext* context);
// Disables the control when the probe answers 1; 1 when it was disabled.
int dlg_AdminGuardState(tarnui::CallContext* context, HWND control);

// The bold and the bold italic "Times New Roman" fonts of 10 points on the
// two style buttons, kept per page until dlg_DeleteStyleButtonFonts; 1 done.
int dlg_CreateStyleButtonFonts(HWND page, tarnui::SheetState* sheet, std::int32_t boldId, std::int32_t italicId);
int dlg_DeleteStyleButtonFonts(HWND page);
// What a font name stands for (dlg_ResolveFontFace).
inline constexpr int kResolvedNone = 0;         // nothing: the default font stands in
inline constexpr int kResolvedFace = 1;         // a face of the table by that name
inline constexpr int kResolvedStandIn = 2;      // an unknown name: the table's stand-in face
inline constexpr int kResolvedDeviceStyle = 3;  // a device font: the face of its style
inline constexpr int kResolvedDeviceOther = 4;  // a device font: the stand-in face
// Resolves a font name against a table of the computer's faces and the
// model's device fonts (model may be null); *font gets the face's record
// and *deviceFont whether the name is one of the model's device fonts (also
// when nothing resolves). Returns one of the kinds above.
int dlg_ResolveFontFace(DddContext* model, const tarnui::FontTable* table, const WCHAR* name, LOGFONTW* font,
                        bool* deviceFont);
// The character set and the pitch and family (as a LOGFONT holds them) of
// the model's device font of that name, from its record; false when the
// name is no device font or its record is too short.
bool dlg_ReadDeviceFontTraits(DddContext* model, const WCHAR* name, BYTE* charSet, BYTE* pitchAndFamily);
// Writes the group's resolved font into its name setting and its eight
// companions (the name is left alone for a device font, which the face only
// stands for, and a device font's character set and pitch come from its own
// record, not from that face); *ids gets a new GlobalAlloc list of the IDs written (in
// order, *count of them; null when none); 1 when all were handled.
int dlg_ApplyFontRecord(tarnui::CallContext* context, std::uint16_t** ids, std::int32_t* count, void* devmode,
                        void* printerData, int group);
// Installs the page procedures of these dialogs with the push buttons that
// open them; 1.
int adv_InstallPageProcedures();
