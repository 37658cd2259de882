// The watermark tab of the document sheet (page class 17): the stamp list
// with the buttons that open the stamp editors and the annotation dialog,
// deleting a user stamp, the face lists the editors offer, and, on models
// with form overlays, the form mode, the form file and the button that sends
// a stored form file to the printer as a job of its own.
//
// The stamp fields themselves and their store live in tarnui/stamp_sync.h.
// Sending a stored file lives above the page libraries (ui/plugin); the
// plug-in installs it with wmk_SetSubmitHook, and until then the button
// sends nothing.
//
// Sheet thread only.
#pragma once

#include <cstdint>
#include <string>

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"
#include "tarnui/page_tables.h"

namespace tarnui {

// Model feature word 0: the model prints form overlays (the form rows are
// shown only then).
inline constexpr DWORD kFeatureFormOverlay = 0x200;

// Settings of the page beyond the stamp fields (the face settings of the
// stamp and annotation fonts are the editors': tarnui/stamp_editor.h,
// tarnui/advanced_page.h).
inline constexpr std::uint16_t kFidChosenStamp = 298;      // the stamp list; the same text as the name (297)
inline constexpr std::uint16_t kFidFormBrowse = 336;       // the browse button's setting
inline constexpr std::uint16_t kFidStampFontFirstMember = 305;
inline constexpr std::uint16_t kFidStampFontLastMember = 319;
// Pseudo settings whose states the constraint rules give the new, edit and
// delete buttons.
inline constexpr std::uint16_t kFidNewStampButton = 0x9001;
inline constexpr std::uint16_t kFidEditStampButton = 0x9002;
inline constexpr std::uint16_t kFidDeleteStampButton = 0x9003;

// Help context of the page's controls.
inline constexpr std::int32_t kWatermarkHelpContext = kTabHelpContext;

// Messages: the delete question (the stamp's name), the stored file that
// cannot be opened; their caption.
inline constexpr UINT kIdsDeleteStamp = 485;
inline constexpr UINT kIdsStoredFileMissing = 458;
inline constexpr int kIdsWatermarkCaption = 265;

// The list-box notification of a double click.
inline constexpr WORD kListDoubleClick = 2;

// The name of the stored form file the button sends (at most 8 characters;
// no row edits it, it comes with the settings).
inline constexpr std::uint16_t kFidStoredFileName = 338;
// Results of WatermarkSubmitHook::submit.
inline constexpr int kStoredFileSent = 0;
inline constexpr int kStoredFileFailed = -1;
inline constexpr int kStoredFileMissing = -2;

// The wait cursor the page shows while a stored file is sent.
inline constexpr WORD kWaitCursor = 32514;

// What sending a stored file needs from above the page libraries.
struct WatermarkSubmitHook {
  // The stored file's path from the settings; false when there is none to
  // send (no name, or a name that is not a plain file name).
  bool (*buildPath)(void* devmode, void* printerData, std::u16string* path) = nullptr;
  // Sends the file as a new job: a kStoredFile* result.
  int (*submit)(DddContext* model, void* devmode, void* printerData, LPCWSTR filePath, LPCWSTR printerName,
                LPCWSTR portName) = nullptr;
};
// Installs the hook (copied); null removes it.
void wmk_SetSubmitHook(const WatermarkSubmitHook* hook);

// The faces the stamp editors offer while the page is active (the computer's
// fonts, vertical ones left out); null with *count 0 when none are built.
const LOGFONTW* opt_GetStampFonts(const SheetState* sheet, std::int32_t* count);

// The page's entry, installed for its tab template.
extern const WndInfo kWatermarkPageEntry;

}  // namespace tarnui

INT_PTR CALLBACK dlg_WatermarkPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR stp_WatermarkPageInit(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                              tarnui::DispatchFrame* frame);
INT_PTR stp_WatermarkPageActivate(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                                  tarnui::DispatchFrame* frame);
INT_PTR stp_WatermarkPageKillActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                                    tarnui::DispatchFrame* frame);
INT_PTR stp_WatermarkPageReset(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                               tarnui::DispatchFrame* frame);
INT_PTR stp_WatermarkPageApply(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                               tarnui::DispatchFrame* frame);

// Builds the face lists of the stamp (305) and annotation (358) fonts from
// the computer's fonts and the model's device fonts ("@" faces left out,
// device faces only when no computer font has the name). 1 built; 0 when a
// list cannot be made (nothing is kept then).
int opt_BuildStampFontLists(HWND page, tarnui::CallContext* context);
// Gives both lists back and frees the faces.
void opt_FreeStampFontLists(HWND page, tarnui::CallContext* context);

// Adds every stamp setting to the call's changed IDs (the page refreshes
// them after the handler).
int itm_MarkStampItemsChanged(tarnui::CallContext* context);
// Takes the stamp list again from the store, reports a change and marks the
// name and the chosen stamp changed. 1 when the list was rebuilt.
int stp_RefreshStampList(HWND page, tarnui::CallContext* context, const tarnui::ControlRow* row);

// Row handlers of the stamp rows.
std::int32_t stp_StampListHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_TextStampButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_BitmapStampButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                          const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_DeleteStampHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const tarnui::ControlRow* row, const void* extra);
std::int32_t stp_AnnotationButtonHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const tarnui::ControlRow* row, const void* extra);

// Row handlers of the form overlay rows. Without kFeatureFormOverlay the
// rows' controls (and their labels) are hidden and their settings get the
// hidden state at every activation and refresh; always 1.
std::int32_t dlg_HideWithoutFormOverlay(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row);
std::int32_t dlg_FormOverlayRowHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);
std::int32_t dlg_SubmitFormFileHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                       const tarnui::ControlRow* row, const void* extra);
