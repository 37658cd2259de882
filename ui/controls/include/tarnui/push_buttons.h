// Push buttons and what a click on one does: confirm or cancel a modal
// dialog, restore the page's defaults, open a modal dialog or a nested
// property sheet on a copy of the settings, show help, choose a file and
// store its name into settings, or open a document with the shell.
//
// The handlers reach the item store directly, so they live in the assembled
// kit (tarn_uicontrolkit); ctl_InstallControlKit registers ctl_PushButtonProc
// as the push-button kind's default handler.
//
// Sheet thread only. Modal dialogs and nested sheets run their own message
// loops on that thread.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"
#include "tarnui/edit_format.h"
#include "tarnui/page_tables.h"
#include "tarnui/sheet_session.h"

namespace tarnui {

// Actions of a push button (1, 2, 3 and 6 are in page_tables.h, since the
// common rows of every page carry them).
inline constexpr std::int32_t kActionNone = 0;  // rows run by their own handler
inline constexpr std::int32_t kActionModalDialog = 4;
inline constexpr std::int32_t kActionNestedSheet = 5;
inline constexpr std::int32_t kActionNothing = 7;
inline constexpr std::int32_t kActionOpenFile = 8;
inline constexpr std::int32_t kActionSaveFile = 9;
inline constexpr std::int32_t kActionOpenDocument = 10;

// The extra of a push-button row. A row of an action without a target (1,
// 2, 3, 6, 7) may point at the action number alone, as the common rows do:
// the target is read only for the actions that have one.
struct PushButtonAction {
  std::int32_t action;
  const void* target;
};

inline constexpr std::int32_t kPreCheckBeforeOpening = 1;

// Action 4: the dialog and the setting whose constraints may forbid opening.
struct ModalDialogTarget {
  const PageTemplate* dialog;
  std::int32_t preCheck;     // kPreCheckBeforeOpening: ask the engine first
  std::uint16_t preCheckId;  // a pseudo setting (kFirstPseudoId and up)
};

// Action 5: the pages of the sheet in tab order.
struct NestedSheetTarget {
  const PageTemplate* pages;
  std::uint16_t pageCount;
  std::int32_t startTemplate;  // kNoControl: the first page
  std::int32_t preCheck;       // as ModalDialogTarget
  std::uint16_t preCheckId;
  std::int32_t titleString;   // kNoControl: none
  std::int16_t modelTitle;    // a model record whose display name is the caption; 0: none
};

// Action 10: a resource string naming the document, or kModelDocument for
// the document the model file names.
struct DocumentTarget {
  std::int32_t stringId;
};
inline constexpr std::int32_t kModelDocument = -3;

// (context, full path, file-name offset, extension offset) -> nonzero accepts.
using FileNameCheckFn = int (*)(CallContext* context, LPCWSTR fullPath, std::uint16_t fileNameOffset,
                                std::uint16_t extensionOffset);

// Checks of a chosen file name (FileDialogTarget::checks).
inline constexpr std::uint8_t kFileCheckDirectoryChars = 0x01;
inline constexpr std::uint8_t kFileCheckFileNameChars = 0x02;
inline constexpr std::uint8_t kFileCheckDirectoryLength = 0x04;
inline constexpr std::uint8_t kFileCheckFileNameLength = 0x08;
inline constexpr std::uint8_t kFileCheckFullPathLength = 0x10;
inline constexpr std::uint8_t kFileCutExtension = 0x20;  // before anything is checked or stored

// FileDialogTarget::flags asking for the usual set (read-only box hidden,
// the folder must exist, no network button).
inline constexpr std::uint32_t kFileDialogDefaultFlags = 0xFFFFFFFFu;

// The settings of actions 8 and 9. String IDs of kNoControl mean none.
struct FileDialogTarget {
  std::int32_t filterName;
  std::int32_t filterPattern;
  std::uint32_t filterIndex;
  std::int32_t maxFileNameChars;
  std::int32_t maxDirectoryBytes;  // also the path setting's capacity in characters
  std::int32_t maxFullPathBytes;   // also the full-path setting's capacity in characters
  std::int32_t lengthWarning;      // kNoControl: refuse without a message
  std::int32_t checkWarning;       // 0: show the dialog again at once; kNoControl: no message
  std::uint16_t initialFileNameId;       // a setting holding the initial file name; 0 none
  std::int32_t initialDirectoryString;   // kNoControl: none
  std::uint16_t directoryDefaultId;      // a setting whose model default is the folder; 0 none
  std::int32_t title;
  std::uint32_t flags;  // OPENFILENAME flags, or kFileDialogDefaultFlags
  std::int32_t defaultExtension;
  FileNameCheckFn check;  // may be null
  std::uint16_t pathSetting;      // receives folder + file name; its value is also the initial folder
  std::uint16_t fileNameSetting;  // receives the file name
  std::uint16_t fullPathSetting;  // receives the path as the dialog gave it
  std::uint8_t checks;            // kFileCheck*
  const CharRule* directoryRule;
  const CharRule* fileNameRule;
};

// The pseudo setting that stands for the common documents folder.
inline constexpr std::uint16_t kFidSharedDocumentsFolder = 0x9016;
inline constexpr int kSharedDocumentsKind = 2;  // utl_GetSharedDocumentsPath

// Results of ctl_OpenNestedSheet and ctl_FileDialogAction.
inline constexpr int kNestedConfirmed = 1;
inline constexpr int kNestedCancelled = 2;
inline constexpr int kFileStored = 1;
inline constexpr int kFileCancelled = 2;
inline constexpr int kPushFailed = -1;

// Results stored by ctl_RestoreDefaults (pg_SetCallResult).
inline constexpr std::int32_t kDefaultsFailed = 0;
inline constexpr std::int32_t kDefaultsAccepted = 1;
inline constexpr std::int32_t kDefaultsCancelled = 2;

// Strings of the file dialogs' warnings: the length warning (arguments 1,
// the folder limit and three limits whose order depends on the page) and
// the path warning (argument: the path).
inline constexpr UINT kIdsFileNameLength = 448;
inline constexpr UINT kIdsPathTooLong = 4716;
// The page whose length warning names the file-name limit before the folder's.
inline constexpr std::int32_t kPageClassNameLimitFirst = 17;

// Nested sheets: sub-pages are left out under this sheet flag, and a guide
// page makes the sheet a wizard.
inline constexpr DWORD kSheetFlagNoSubPages = 0xFFFF0000u + 57;
inline constexpr std::int32_t kPageClassSubPage = 39;
inline constexpr std::int32_t kPageClassFirstGuide = 58;
inline constexpr std::int32_t kPageClassLastGuide = 60;

// The model file's section holding the document of action 10.
inline constexpr int kSectionDocument = 29;

// Text limits (characters, terminator excluded unless said).
inline constexpr int kDocumentChars = 259;
inline constexpr int kFilterPartChars = 127;
inline constexpr int kFileBufferChars = 261;  // with the terminator
inline constexpr int kSheetTitleChars = 128;
inline constexpr int kExpandedPathChars = 260;

}  // namespace tarnui

// The push-button kind's default row handler.
std::int32_t ctl_PushButtonProc(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                const tarnui::ControlRow* row, const void* extra);
// 0 when the action ran, 1 without a row, 0 without an extra or page window.
std::int32_t ctl_PushButtonAction(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const tarnui::ControlRow* row, const tarnui::PushButtonAction* action);
// 1, or 0 without rows.
int ctl_OnDialogOk(HWND page, tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                   const tarnui::ControlRow* row, const tarnui::PushButtonAction* action);
int ctl_OnDialogCancel(HWND page, tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                       const tarnui::ControlRow* row, const tarnui::PushButtonAction* action);
// 1 when a change was reported (the page refreshes); the call result is a
// kDefaults* value.
int ctl_RestoreDefaults(tarnui::CallContext* context, const tarnui::ControlRow* row);
// Drops from `resolved` (count entries, compacted in place) every ID that is
// also in `applied` and whose value in `afterDefaults` equals its value in
// `current`. The number of IDs kept.
std::int32_t ctl_FilterChangedIds(std::uint16_t* resolved, std::int32_t count, const std::uint16_t* applied,
                                  std::int32_t appliedCount, const tarnui::SettingsCopy* afterDefaults,
                                  const tarnui::SettingsCopy* current);
// Whether a button's action is to open a dialog or sheet that nothing
// builds (a modal dialog without a template, a sheet without pages): such a
// button opens nothing.
bool ctl_ActionDialogMissing(const tarnui::PushButtonAction* action);
// Whether a button with this action opens nothing at all: none given, the
// action that does nothing, or a dialog or sheet that nothing builds. Such a
// button is not offered.
bool ctl_ActionOpensNothing(const tarnui::PushButtonAction* action);
// The lParam of the UIM_ROWMESSAGE a button row posts to itself to take a
// button that opens nothing out of the offer once the page's label update
// (which sets a button that is its own label by its item) is done.
inline constexpr LPARAM kRowMessageNotOffered = 0x4E4F;
// 1 when opened (or the pre-check answered with a message), 0 on failure,
// -1 when the dialog or sheet itself failed. A dialog or sheet that opened
// leaves kNestedConfirmed, kNestedCancelled or kPushFailed as the call's
// result (pg_GetCallResult).
int ctl_OpenNestedDialog(HWND page, tarnui::CallContext* context, const tarnui::ControlRow* row,
                         const tarnui::PushButtonAction* action);
// kNestedConfirmed, kNestedCancelled or kPushFailed.
int ctl_OpenNestedSheet(HWND page, tarnui::CallContext* context, const tarnui::ControlRow* row,
                        const tarnui::PushButtonAction* action, tarnui::SheetSession* session);
// kFileStored, kFileCancelled or kPushFailed.
int ctl_FileDialogAction(HWND page, tarnui::CallContext* context, const tarnui::ControlRow* row,
                         const tarnui::PushButtonAction* action);
// The page procedure a library above the kit installs for a dialog or
// nested page class (a page that overrides some of its messages), used
// wherever a template of that class opens; null puts the template's own
// back. 1 done, 0 for a class outside 0-60.
int ctl_InstallPageProcedure(std::int32_t pageClass, DLGPROC procedure);
// The installed procedure of the template's class, else its own.
DLGPROC ctl_PageProcedure(const tarnui::PageTemplate* entry);
// Expands the first of %SYSTEM%, %ICM% and %DRIVER% into the platform's
// Windows-style system folder (and its colour and driver folders). Text
// before the macro is kept and text after its closing "%" follows the
// folder ("%ICM%\x.icm" names x.icm in the colour folder); only the first
// macro is expanded. A text without "%" is copied. 1 with a new GlobalAlloc text in
// *out; 0 (nothing allocated) for an empty, unknown or unclosed macro or a
// result longer than kExpandedPathChars.
int ctl_ExpandPathMacro(LPCWSTR text, WCHAR** out);
