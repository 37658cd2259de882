#pragma once
// The two font dialogs of the driver's settings: the font settings dialog
// (TrueType substitution, font type, the default printer font and its size)
// and the font substitution dialog, which edits the printer's table of
// TrueType faces and the printer fonts that stand for them.
//
// The substitution dialog keeps its working state (the faces found, the
// working table, the printer fonts) on its window from WM_INITDIALOG until
// OK or cancel; only OK stores the table. A printer that this user cannot
// open with full access cannot take the table: the dialog then shows the
// table without letting it be edited, and says why.
//
// Sheet thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "tarnplat/wingdi.h"
#include "tarnplat/winuser.h"
#include "tarnui/page_tables.h"

namespace tarnui {

inline constexpr std::int32_t kDialogFontSettings = 4;
inline constexpr std::int32_t kDialogFontSubstitution = 23;

// A TrueType family as the substitution dialog lists it: by the name an
// application gives the font and the driver finds in the table when it
// prints (every style of the family prints with its substitute).
struct FontFaceNode {
  FontFaceNode* next = nullptr;
  WCHAR* face = nullptr;         // the family's name; owned (GlobalAlloc)
  std::int32_t substitute = 0;   // 0 none, n: the n-th printer font
  // The family's styles by the names the list once gave them ("DejaVu Sans
  // Book"): a table stored then still reads, its pair taken for the family.
  std::vector<std::u16string> styleNames;
};

inline constexpr int kPrinterFontNameChars = 33;  // 32 used, NUL-terminated

struct FontListState {
  HDC dc = nullptr;  // the desktop's, while the faces are enumerated
  std::uint16_t faceCount = 0;
  FontFaceNode* faces = nullptr;
  WCHAR* table = nullptr;  // the working table (GlobalAlloc)
  std::uint16_t printerFontCount = 0;
  WCHAR (*printerFonts)[kPrinterFontNameChars] = nullptr;  // GlobalAlloc
  std::int32_t ok = 1;            // cleared when memory runs out during the enumeration
  std::uint16_t nameBytes = 0;    // the face names' bytes with their terminators
  std::int32_t editable = 0;      // the user may change settings and the printer takes the table
};

extern const WndInfo kFontSettingsEntry;      // dialog 4
extern const WndInfo kFontSubstitutionEntry;  // dialog 23
// What an opening push button names (ModalDialogTarget::dialog).
extern const PageTemplate kFontSettingsDialog;
extern const PageTemplate kFontSubstitutionDialog;

}  // namespace tarnui

INT_PTR CALLBACK fnt_FontSettingsDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK fnt_FontSubstitutionDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR fnt_InitFontSettingsDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                                   tarnui::DispatchFrame* frame);
INT_PTR fnt_InitFontSubstitutionDialog(HWND page, UINT message, WPARAM wParam, LPARAM lParam,
                                       std::int32_t pageClass, tarnui::DispatchFrame* frame);
INT_PTR fnt_FontSubstitutionCommand(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                                    tarnui::DispatchFrame* frame);

// Collects the TrueType faces (each style its own face, named once), the
// working table (the printer's, else the model's) and the model's printer
// fonts into the dialog's state. 1, or 0 with everything freed.
int fnt_CollectTrueTypeFonts(HWND page, tarnui::SheetState* sheet, void* devmode);
// Frees the dialog's state and takes it off the window.
void fnt_FreeFontList(HWND page);
// The dialog's state, null when it has none.
tarnui::FontListState* fnt_GetFontList(HWND page);
int CALLBACK fnt_EnumFontFamilies(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM state);
int CALLBACK fnt_AddFontFamily(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD type, LPARAM state);

std::int32_t fnt_FontListHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                 const tarnui::ControlRow* row, const void* extra);
std::int32_t fnt_DeviceFontComboHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const tarnui::ControlRow* row, const void* extra);
std::int32_t fnt_FontSubstitutionOkHandler(tarnui::CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                           const tarnui::ControlRow* row, const void* extra);
std::int32_t fnt_FontSubstitutionCancelHandler(tarnui::CallContext* context, UINT message, WPARAM wParam,
                                               LPARAM lParam, const tarnui::ControlRow* row, const void* extra);
std::int32_t fnt_FontSubstitutionDefaultsHandler(tarnui::CallContext* context, UINT message, WPARAM wParam,
                                                 LPARAM lParam, const tarnui::ControlRow* row, const void* extra);
