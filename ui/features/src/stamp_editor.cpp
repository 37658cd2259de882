// The stamp editors: the rows of the text and picture stamp dialogs, the
// name a new text stamp takes from its text, the colour choice and the
// colour dialog, the picture file, Defaults and OK with its name check
// against the user's stamp store.
#include "tarnui/stamp_editor.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "page_support.h"
#include "stamp_settings.h"
#include "stampeditor_ids.h"
#include "tarncore/fid.h"
#include "tarncore/typed_format.h"
#include "tarncst/cst_messages.h"
#include "tarndm/dm_core.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/commdlg.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winuser.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnstore/stamps.h"
#include "tarnui/favorites_state.h"
#include "tarnui/option_list.h"
#include "tarnui/push_buttons.h"
#include "tarnui/sheet_session.h"
#include "tarnui/stamp_geometry.h"
#include "tarnui/stamp_preview.h"
#include "tarnui/stamp_sync.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"
#include "tarnui/ui_windows.h"

namespace tarnui {
namespace {

// --- the dialog's own state -------------------------------------------------------------

// What a dialog keeps while it is open: the stamp's name when it opened
// (the new text stamp names itself from its text only while the name is
// still that one; an edit dialog may keep its own name at OK) and the two
// fonts of the bold and italic check boxes.
struct EditorState {
  // Filled from the name setting at the end of WM_INITDIALOG and left alone after that; it stays
  // empty when that read fails. The later comparisons with it are exact, so upper and lower case
  // count as different.
  WCHAR openedName[tarnstore::kStampNameChars] = {};
  // Index 0 is the upright font for the bold box, index 1 the italic one for the italic box; both
  // are bold. This state owns them. Null means not made, and CreateCaptionFonts looks at index 0
  // alone to tell whether there is work to do.
  HFONT captionFonts[2] = {};
  // The installed font faces the face list offers (uiu_ListComputerFaces),
  // in the order GDI gives them (the list shows them sorted; each item keeps
  // its index here).
  std::vector<LOGFONTW> faces;
};

// The window property that ties an EditorState to its dialog. Setting, reading and removing it
// must use the same name, or DropState would not find the state to free.
constexpr const WCHAR* kStateProperty = u"TarnStampEditor";

// Null before the page row has handled WM_INITDIALOG and again once DropState has run, so callers
// have to test the result.
EditorState* StateOf(HWND page) { return page ? static_cast<EditorState*>(GetPropW(page, kStateProperty)) : nullptr; }

// The check boxes' caption fonts: 10 points, weight 700, upright and italic.
constexpr const WCHAR* kCaptionFace = u"Times New Roman";
// A point is 1/72 inch, so a height in pixels is points * dpi / 72.
constexpr int kCaptionPoints = 10;
constexpr int kPointsPerInch = 72;

// WM_SETFONT does not give a control ownership of the font, so the dialog must delete these
// itself. The handles are set to null afterwards, which lets a second call pass over them and lets
// CreateCaptionFonts build new ones at the next activation.
void DeleteCaptionFonts(HWND page, EditorState* state) {
  if (!state) return;
  // The controls go back to the dialog's font before the fonts go.
  const auto dialogFont = static_cast<WPARAM>(SendMessageW(page, WM_GETFONT, 0, 0));
  for (const int id : {IDC_STAMP_BOLD, IDC_STAMP_ITALIC})
    if (HWND box = GetDlgItem(page, id)) SendMessageW(box, WM_SETFONT, dialogFont, FALSE);
  for (HFONT& font : state->captionFonts) {
    if (font) DeleteObject(font);
    font = nullptr;
  }
}

// Runs at each activation; fonts that are still there are kept, so repeated activations do not
// leak handles. The fonts are made for the screen's own resolution and then given to the two check
// boxes.
void CreateCaptionFonts(HWND page, EditorState* state) {
  if (!state || state->captionFonts[0]) return;
  HDC screen = GetDC(nullptr);
  // Without a screen DC the resolution counts as 72 dpi, where one point is one pixel.
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : kPointsPerInch;
  if (screen) ReleaseDC(nullptr, screen);
  // Adding half the divisor rounds to the nearest pixel instead of down: at 120 dpi (1200 + 36) /
  // 72 gives 17, where plain division of 1200 would give 16. At 96 dpi (960 + 36) / 72 gives 13.
  const LONG height = (kCaptionPoints * dpi + kPointsPerInch / 2) / kPointsPerInch;
  for (int italic = 0; italic < 2; ++italic) {
    LOGFONTW lf{};
    // A negative height asks GDI for the character height, which is what a point size means; a
    // positive one would be taken as the cell height, with the internal leading included.
    lf.lfHeight = -height;
    lf.lfWeight = kWeightBold;
    lf.lfItalic = static_cast<BYTE>(italic);
    lstrcpynW(lf.lfFaceName, kCaptionFace, LF_FACESIZE);
    state->captionFonts[italic] = CreateFontIndirectW(&lf);
  }
  const int boxes[] = {IDC_STAMP_BOLD, IDC_STAMP_ITALIC};
  for (int i = 0; i < 2; ++i)
    if (HWND box = GetDlgItem(page, boxes[i]); box && state->captionFonts[i])
      SendMessageW(box, WM_SETFONT, reinterpret_cast<WPARAM>(state->captionFonts[i]), TRUE);
}

// Called on WM_DESTROY. The fonts go first because their handles live in the state, and the
// property goes before the delete so that StateOf cannot return a pointer to freed memory. A
// dialog that has no state is left as it is.
void DropState(HWND page) {
  EditorState* state = StateOf(page);
  if (!state) return;
  DeleteCaptionFonts(page, state);
  RemovePropW(page, kStateProperty);
  delete state;
}

// --- settings ---------------------------------------------------------------------------------

using stamp_settings::ReadFont;
using stamp_settings::ReadNumber;
using stamp_settings::Settings;

// Fails when the call has no settings or no devmode; the printer data pointer is passed on
// untested. The handlers treat a failure as nothing to show or store, except in validation of the
// text rows and at OK, where it keeps the dialog open.
bool SettingsOf(CallContext* context, Settings* out) {
  return pg_GetCallSettings(context, &out->devmode, &out->printerData) && out->devmode;
}

// Copies a string setting into the caller's buffer, cut to capacity - 1 characters and terminated.
// A missing value or one of another type returns false and leaves the buffer as it was, which is
// why callers start with a zeroed array.
bool ReadText(const Settings& s, std::uint16_t id, WCHAR* out, int capacity) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, s.devmode, s.printerData, &type, &size, &holder) != tarndm::kDmaOk ||
      type != tarndm::kTypeString || !holder.Pointer())
    return false;
  // The pointer comes from the holder, a local of this function, so the text is copied out before
  // returning.
  lstrcpynW(out, static_cast<const WCHAR*>(holder.Pointer()), capacity);
  return true;
}

bool WriteText(const Settings& s, std::uint16_t id, const WCHAR* text) {
  // The size is in bytes and includes the terminator: "AB" is (2 + 1) * 2 = 6.
  const auto size = static_cast<std::int32_t>((lstrlenW(text) + 1) * sizeof(WCHAR));
  // A string setting's value is the pointer to the text, so the address of that pointer is passed,
  // not the text itself. WriteFont does the same with its LOGFONT.
  return fid_SetValue(id, s.devmode, s.printerData, tarndm::kTypeString, size, &text) == 0;
}

// Written with the type the setting has.
bool WriteNumber(const Settings& s, std::uint16_t id, std::int64_t value) {
  // The read is made for the type alone; its value is not used. A setting that cannot be read
  // therefore cannot be written through here either.
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, s.devmode, s.printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  return fid_SetValueTypedV(s.devmode, s.printerData, id, type, tarncore::FidArg(value)) == 0;
}

// Writes the whole LOGFONT at once, so a caller that wants to change one part must read the font
// first, as the face row does with ReadFont and ApplyFace.
bool WriteFont(const Settings& s, const LOGFONTW& font) {
  const LOGFONTW* value = &font;
  return fid_SetValue(kFidStampFont, s.devmode, s.printerData, tarndm::kTypeLogFont, sizeof font, &value) == 0;
}

// A face taken from the list brings what belongs to the face (its name,
// character set, precisions, quality, pitch and family); the size, angle,
// weight and slant stay the user's.
void ApplyFace(LOGFONTW* font, const LOGFONTW& face) {
  // Fields not copied here, such as lfHeight, lfEscapement, lfWeight and lfItalic, keep what the
  // stamp had. A font field that belongs to the face has to be added to this list to follow the
  // user's choice.
  font->lfCharSet = face.lfCharSet;
  font->lfOutPrecision = face.lfOutPrecision;
  font->lfClipPrecision = face.lfClipPrecision;
  font->lfQuality = face.lfQuality;
  font->lfPitchAndFamily = face.lfPitchAndFamily;
  std::memcpy(font->lfFaceName, face.lfFaceName, sizeof font->lfFaceName);
}

// Reports the settings as changed (change code 1): the framework refreshes
// the rows that show them once the row handler is done.
void MarkChanged(CallContext* context, const ControlRow* row, std::initializer_list<std::uint16_t> ids) {
  // GPTR gives zeroed memory, and the one extra element stays zero and ends the list, the form
  // RefreshNames walks. If the allocation fails the settings remain written, but no refresh is
  // asked for.
  auto* list = static_cast<std::uint16_t*>(GlobalAlloc(GPTR, (ids.size() + 1) * sizeof(std::uint16_t)));
  if (!list) return;
  std::size_t n = 0;
  for (const std::uint16_t id : ids) list[n++] = id;
  // The list is handed over here and not freed in this function.
  pg_SetChangeResult(context, 1, list, row);
}

// Every stamp setting the dialogs show.
constexpr std::initializer_list<std::uint16_t> kAllStampSettings = {
    kFidStampName,       kFidStampText,        kFidStampColour,       kFidStampTransparent, kFidStampFrame,
    kFidStampAlignment,  kFidStampRepeat,      kFidStampColourChoice, kFidStampFont,        kFidStampScale,
    kFidStampBitmapPath, kFidStampFace,        kFidStampSize,         kFidStampWeight,      kFidStampItalic,
    kFidStampAngle,      kFidStampCustomColour};

// --- messages ---------------------------------------------------------------------------------

bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

// For WM_COMMAND the low word of wParam is the control and the high word its notification code.
// Both must match, because a handler can be called for messages that concern another row's
// control.
bool IsCommand(UINT message, WPARAM wParam, const ControlRow* row, UINT code) {
  return message == WM_COMMAND && row && static_cast<int>(LOWORD(wParam)) == row->controlId && HIWORD(wParam) == code;
}

// The refresh names the changed settings in a zero-ended list.
bool RefreshNames(UINT message, LPARAM lParam, std::uint16_t id) {
  // A refresh that comes without a list names no setting, so the rows keep what they show.
  if (message != UIM_REFRESH || !lParam) return false;
  for (const auto* p = reinterpret_cast<const std::uint16_t*>(lParam); *p; ++p)
    if (*p == id) return true;
  return false;
}

// The row shows its setting: at activation and when a refresh names it.
bool IsShow(UINT message, LPARAM lParam, std::uint16_t id) {
  // Activation fills a row whatever has changed; a refresh fills it only when its own setting is
  // in the list. That keeps a change in one field from rewriting the others while the user works
  // in them.
  return IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE)) || RefreshNames(message, lParam, id);
}

// Returns the control's text at its exact length, empty for a null control. The buffer has one
// place more than the reported length for the terminator, and the final resize follows the count
// really copied, which may be smaller than the length announced.
std::u16string WindowText(HWND control) {
  if (!control) return {};
  const int length = GetWindowTextLengthW(control);
  std::u16string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, u'\0');
  const int got = GetWindowTextW(control, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

// Loads a string of at most 255 characters; a string that is not in the resources comes back
// empty, which the title code tests before it sets anything.
std::u16string LoadText(UINT id) {
  WCHAR text[256] = {};
  const int n = LoadStringW(pg_GetResourceModule(), id, text, 256);
  return n > 0 ? std::u16string(text, static_cast<std::size_t>(n)) : std::u16string();
}

// A message formatted with the stamp's name; the user's answer.
int Tell(HWND page, UINT id, UINT captionId, UINT style, LPCWSTR name) {
  // The formatted text is global memory that this function frees after the box has closed.
  WCHAR* text = nullptr;
  const tarncore::FormatArg args[] = {name ? name : u""};
  // Stays -1 when the text could not be built. That is not IDOK, so the replace question in
  // stp_CheckAndStoreStamp then counts as declined and nothing is overwritten.
  int answer = -1;
  if (uiu_LoadFormattedString(page, &text, 0, id, args) && text)
    answer = uiu_ShowResourceMessage(page, static_cast<int>(captionId), nullptr, style, kTextGiven, text);
  if (text) GlobalFree(text);
  return answer;
}

using tarnui::RunDefault;

std::int32_t PageClassOf(CallContext* context) {
  std::int32_t pageClass = 0;
  return pg_GetCallPageClass(context, &pageClass) ? pageClass : 0;
}

bool IsBitmapDialog(std::int32_t pageClass) {
  return pageClass == kDialogNewBitmapStamp || pageClass == kDialogEditBitmapStamp;
}

bool IsNewDialog(std::int32_t pageClass) {
  return pageClass == kDialogNewTextStamp || pageClass == kDialogNewBitmapStamp;
}

// The text and the picture dialog use different control ids for the same part, so code shared by
// both asks these two helpers instead of naming a control.
int NameEditOf(std::int32_t pageClass) { return IsBitmapDialog(pageClass) ? IDC_BITMAP_NAME : IDC_STAMP_NAME; }
int PreviewOf(std::int32_t pageClass) {
  return IsBitmapDialog(pageClass) ? IDC_BITMAP_PREVIEW : IDC_STAMP_TEXT_PREVIEW;
}

// --- the text fields ---------------------------------------------------------------------------

// A text row: the setting, its room in characters and in ANSI bytes.
struct TextBinding {
  // Rows read the setting into buffers of kStampTextChars characters with this binding's own chars
  // as the limit, so chars must not be larger than kStampTextChars.
  std::uint16_t id;
  int chars;  // with the terminator
  int bytes;
};
// Both limits are needed: in a double-byte code page a character may take two bytes, so a text can
// be within its character count and still be too long once converted.
constexpr TextBinding kNameText{kFidStampName, tarnstore::kStampNameChars, kStampNameBytes};
constexpr TextBinding kStampText{kFidStampText, tarnstore::kStampTextChars, tarnstore::kStampTextChars - 1};

// Keeps the field inside the setting's ANSI room: a change past it is cut
// back (never inside a double-byte character) with the caret at the end.
void KeepInside(HWND edit, const TextBinding& b) {
  // Runs on each EN_CHANGE. Text that already fits returns at once, which also ends the chain when
  // SetWindowTextW below raises another EN_CHANGE for the shortened text.
  std::u16string text = WindowText(edit);
  if (uiu_AnsiByteLength(text.c_str()) <= b.bytes) return;
  if (!uiu_TruncateToAnsiBytes(b.bytes, text.data())) return;
  // The cut was made in place by ending the text earlier, so the string is measured again up to
  // its terminator; otherwise the old length would remain and the caret position below would be
  // wrong.
  text.resize(std::u16string(text.c_str()).size());
  SetWindowTextW(edit, text.c_str());
  const auto end = static_cast<WPARAM>(text.size());
  SendMessageW(edit, EM_SETSEL, end, static_cast<LPARAM>(end));
}

// Stores the field's text into its setting; true when it differs from what
// the setting held.
bool StoreText(CallContext* context, HWND edit, const TextBinding& b, bool* changed) {
  // The return value tells whether the setting holds the field's text at the end; the difference
  // is reported through changed. Equal text returns true without a write, so leaving an untouched
  // field causes no refresh. When there are no settings changed is not assigned, so callers set it
  // to false first.
  Settings s;
  if (!SettingsOf(context, &s)) return false;
  std::u16string text = WindowText(edit);
  if (static_cast<int>(text.size()) >= b.chars) text.resize(static_cast<std::size_t>(b.chars - 1));
  WCHAR old[tarnstore::kStampTextChars] = {};
  const bool had = ReadText(s, b.id, old, b.chars);
  *changed = !had || text != old;
  return !*changed || WriteText(s, b.id, text.c_str());
}

// The common life of the name and text fields: limited at WM_INITDIALOG, filled when shown, kept
// in its byte room while typing, stored on leaving or at validation. leftChanged is set only when
// leaving the field stored a new text, and the two callers hang their follow-up work on it.
std::int32_t TextRow(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                     const TextBinding& b, bool* leftChanged) {
  HWND page = pg_GetCallWindow(context);
  HWND edit = GetDlgItem(page, row->controlId);
  if (!edit) return 0;
  if (message == WM_INITDIALOG) {
    // EM_LIMITTEXT counts characters without the terminator, hence one less than the setting's
    // room. It restrains typing and pasting only; the byte limit is enforced at EN_CHANGE.
    SendMessageW(edit, EM_LIMITTEXT, static_cast<WPARAM>(b.chars - 1), 0);
  } else if (IsShow(message, lParam, b.id)) {
    Settings s;
    WCHAR text[tarnstore::kStampTextChars] = {};
    if (SettingsOf(context, &s) && ReadText(s, b.id, text, b.chars)) SetWindowTextW(edit, text);
  } else if (IsCommand(message, wParam, row, EN_CHANGE)) {
    KeepInside(edit, b);
  } else if (IsCommand(message, wParam, row, EN_KILLFOCUS)) {
    bool changed = false;
    if (StoreText(context, edit, b, &changed) && changed) {
      MarkChanged(context, row, {b.id});
      if (leftChanged) *leftChanged = true;
    }
  } else if (message == UIM_VALIDATE) {
    // Validation stores a pending edit but reports no change, so it neither asks for a refresh nor
    // sets leftChanged. The result 1 refuses and stops the caller, such as OK; 0 lets it go on.
    bool changed = false;
    return StoreText(context, edit, b, &changed) ? 0 : 1;
  }
  return 0;
}

// --- choices bound to a setting ----------------------------------------------------------------

// A check box (value when checked, when not) or a radio (its value).
struct ChoiceBinding {
  // Radio rows that share an id form one group: each holds its own on value and compares it with
  // the common setting. For a radio, off is never written, because the click handler leaves before
  // that when the radio is not checked.
  std::uint16_t id;
  std::int64_t on;
  std::int64_t off;
  bool radio;
};

// The on value here is also a threshold: the button handler shows weights from this value upward
// as checked, while the other bindings need an exact match.
constexpr ChoiceBinding kBold{kFidStampWeight, kWeightBold, kWeightNormal, false};
constexpr ChoiceBinding kItalic{kFidStampItalic, 1, 0, false};
constexpr ChoiceBinding kRepeat{kFidStampRepeat, 1, 0, false};
constexpr ChoiceBinding kLight{kFidStampTransparent, 1, 0, false};
constexpr ChoiceBinding kFrameNoneChoice{kFidStampFrame, kFrameNone, 0, true};
constexpr ChoiceBinding kFrameRectangleChoice{kFidStampFrame, kFrameRectangle, 0, true};
constexpr ChoiceBinding kFrameCircleChoice{kFidStampFrame, kFrameCircle, 0, true};
// The nine positions, row by row from the top left.
constexpr ChoiceBinding kPositions[] = {
    {kFidStampAlignment, kAlignLeft | kAlignTop, 0, true},
    {kFidStampAlignment, kAlignCentre | kAlignTop, 0, true},
    {kFidStampAlignment, kAlignRight | kAlignTop, 0, true},
    {kFidStampAlignment, kAlignLeft | kAlignMiddle, 0, true},
    {kFidStampAlignment, kAlignCentre | kAlignMiddle, 0, true},
    {kFidStampAlignment, kAlignRight | kAlignMiddle, 0, true},
    {kFidStampAlignment, kAlignLeft | kAlignBottom, 0, true},
    {kFidStampAlignment, kAlignCentre | kAlignBottom, 0, true},
    {kFidStampAlignment, kAlignRight | kAlignBottom, 0, true},
};
// Row n pairs control IDC_STAMP_POSITION_FIRST + n with kPositions[n], so the control ids must be
// consecutive and in the same order as the table. Index 4, for instance, is the middle of the
// grid. The count is checked here; the order is not.
static_assert(std::size(kPositions) == IDC_STAMP_POSITION_LAST - IDC_STAMP_POSITION_FIRST + 1);

// A number field: the setting, its range as shown, how many stored units
// one shown unit is, and whether it is stored negated (a font height in
// points is a negative LOGFONT height).
struct NumberBinding {
  // Minimum and maximum are in the units the user sees, so values have to be compared before
  // Stored or after Shown, not in stored form.
  std::uint16_t id;
  std::int64_t minimum;
  std::int64_t maximum;
  std::int64_t perShown;
  bool negated;
};
// Font size in points; angle in degrees (stored in tenths); the picture's
// scale (1000: its own size).
constexpr NumberBinding kSizeNumber{kFidStampSize, 7, 600, 1, true};
// An angle of 45 is stored as 450, and the largest, 359, as 3590.
constexpr NumberBinding kAngleNumber{kFidStampAngle, 0, 359, 10, false};
constexpr NumberBinding kScaleNumber{kFidStampScale, 1, 9999, 1, false};

// Size: a stored -12 shows as 12. Angle: a stored 450 shows as 45. The division is on integers, so
// a remainder is dropped: 455 also shows as 45.
std::int64_t Shown(const NumberBinding& b, std::int64_t stored) { return (b.negated ? -stored : stored) / b.perShown; }
// The way back from the field to the setting: a size of 12 becomes -12, an angle of 45 becomes
// 450, and a scale of 1000 stays 1000.
std::int64_t Stored(const NumberBinding& b, std::int64_t shown) { return (b.negated ? -shown : shown) * b.perShown; }

// A slider or spin over a number field: the field's binding and the edit
// that shows the number.
struct ScrollBinding {
  // Points at the same binding as the edit's row, so the bar and the field cannot disagree about
  // range or units.
  const NumberBinding* number;
  int editId;
};
constexpr ScrollBinding kAngleBar{&kAngleNumber, IDC_STAMP_ANGLE};
constexpr ScrollBinding kScaleBar{&kScaleNumber, IDC_BITMAP_SCALE};

// --- rows ------------------------------------------------------------------------------------

const PushButtonAction kOkAction{kActionOk, nullptr};
// Rows hold a pointer to this flag, so it needs static storage. The preview and OK rows of both
// dialogs refer to it; the others have a null pointer there.
constexpr std::uint8_t kAlwaysEnabled = kRowAlwaysEnabled;

// One index yields both the control id and the binding, so the two stay in step. The rows are the
// same in both dialogs, which is why they come from a macro.
#define STAMP_POSITION_ROW(n)                                                                                     \
  {                                                                                                               \
    IDC_STAMP_POSITION_FIRST + (n), 0, nullptr, kKindRadio, stp_PositionRadioHandler, &kPositions[n], kNoControl, \
        kNoControl, nullptr                                                                                       \
  }

// The first row has no control and stands for the page itself. At WM_INITDIALOG its handler must
// run before the face row's: it creates the EditorState, without which the face row does nothing,
// and for a new stamp it loads the settings whose font the face row then examines.
const ControlRow kTextStampRows[] = {
    {kNoControl, 0, nullptr, kKindNone, stp_StampDialogPageHandler, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_STAMP_TEXT_PREVIEW, 0, nullptr, kKindNone, stp_SubclassPreview, nullptr, kNoControl, kNoControl,
     &kAlwaysEnabled},
    {IDC_STAMP_NAME, 0, nullptr, kKindEdit, stp_StampNameHandler, nullptr, IDC_STAMP_NAME_LABEL, IDS_STAMP_NAME_KEY,
     nullptr},
    {IDC_STAMP_TEXT, 0, nullptr, kKindEdit, stp_StampTextHandler, nullptr, IDC_STAMP_TEXT_LABEL, IDS_STAMP_TEXT_KEY,
     nullptr},
    {IDC_STAMP_FACE, 0, nullptr, kKindCombo, stp_StampFaceHandler, nullptr, IDC_STAMP_FACE_LABEL, kNoControl, nullptr},
    {IDC_STAMP_SIZE, 0, nullptr, kKindEdit, stp_StampNumberEditHandler, &kSizeNumber, IDC_STAMP_SIZE_LABEL,
     IDS_STAMP_SIZE_KEY, nullptr},
    {IDC_STAMP_BOLD, 0, nullptr, kKindCheckBox, stp_StampChoiceButtonHandler, &kBold, kNoControl, kNoControl, nullptr},
    {IDC_STAMP_ITALIC, 0, nullptr, kKindCheckBox, stp_StampChoiceButtonHandler, &kItalic, kNoControl, kNoControl,
     nullptr},
    {IDC_STAMP_REPEAT, 0, nullptr, kKindCheckBox, stp_StampChoiceButtonHandler, &kRepeat, kNoControl,
     IDS_STAMP_REPEAT_KEY, nullptr},
    {IDC_STAMP_LIGHT, 0, nullptr, kKindCheckBox, stp_StampChoiceButtonHandler, &kLight, kNoControl, IDS_STAMP_LIGHT_KEY,
     nullptr},
    {IDC_STAMP_COLOUR, 0, nullptr, kKindCombo, stp_StampColorChoiceHandler, nullptr, IDC_STAMP_COLOUR_LABEL,
     IDS_STAMP_COLOUR_KEY, nullptr},
    {IDC_STAMP_CUSTOM_COLOUR, 0, nullptr, kKindPushButton, stp_ChooseStampColor, nullptr, kNoControl, kNoControl,
     nullptr},
    {IDC_STAMP_FRAME_NONE, 0, nullptr, kKindRadio, stp_StampChoiceButtonHandler, &kFrameNoneChoice, kNoControl,
     kNoControl, nullptr},
    {IDC_STAMP_FRAME_RECTANGLE, 0, nullptr, kKindRadio, stp_StampChoiceButtonHandler, &kFrameRectangleChoice,
     kNoControl, kNoControl, nullptr},
    {IDC_STAMP_FRAME_CIRCLE, 0, nullptr, kKindRadio, stp_StampChoiceButtonHandler, &kFrameCircleChoice, kNoControl,
     kNoControl, nullptr},
    {IDC_STAMP_ANGLE, 0, nullptr, kKindEdit, stp_StampNumberEditHandler, &kAngleNumber, IDC_STAMP_ANGLE_LABEL,
     kNoControl, nullptr},
    {IDC_STAMP_ANGLE_BAR, 0, nullptr, kKindTrackbar, stp_StampNumberScrollHandler, &kAngleBar, kNoControl, kNoControl,
     nullptr},
    {IDC_STAMP_ANGLE_SPIN, 0, nullptr, kKindUpDown, stp_StampNumberScrollHandler, &kAngleBar, kNoControl, kNoControl,
     nullptr},
    STAMP_POSITION_ROW(0),
    STAMP_POSITION_ROW(1),
    STAMP_POSITION_ROW(2),
    STAMP_POSITION_ROW(3),
    STAMP_POSITION_ROW(4),
    STAMP_POSITION_ROW(5),
    STAMP_POSITION_ROW(6),
    STAMP_POSITION_ROW(7),
    STAMP_POSITION_ROW(8),
    {IDC_STAMP_TEXT_OK, 0, nullptr, kKindPushButton, stp_StampDialogOkHandler, &kOkAction, kNoControl, kNoControl,
     &kAlwaysEnabled},
    {IDC_STAMP_TEXT_DEFAULTS, 0, nullptr, kKindPushButton, stp_StampDefaultsHandler, nullptr, kNoControl, kNoControl,
     nullptr},
};

// The picture dialog's rows. Repeat, light and the nine positions use the same control ids and
// bindings as the text dialog; name, preview, OK and Defaults have ids of their own but the same
// handlers, which tell the dialogs apart by page class.
const ControlRow kBitmapStampRows[] = {
    {kNoControl, 0, nullptr, kKindNone, stp_StampDialogPageHandler, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_BITMAP_PREVIEW, 0, nullptr, kKindNone, stp_SubclassPreview, nullptr, kNoControl, kNoControl, &kAlwaysEnabled},
    {IDC_BITMAP_NAME, 0, nullptr, kKindEdit, stp_StampNameHandler, nullptr, IDC_BITMAP_NAME_LABEL, IDS_STAMP_NAME_KEY,
     nullptr},
    {IDC_BITMAP_PATH, 0, nullptr, kKindEdit, stp_BitmapPathHandler, nullptr, IDC_BITMAP_PATH_LABEL, kNoControl,
     nullptr},
    {IDC_BITMAP_BROWSE, 0, nullptr, kKindPushButton, stp_BrowseStampBitmap, nullptr, kNoControl, kNoControl, nullptr},
    {IDC_STAMP_REPEAT, 0, nullptr, kKindCheckBox, stp_StampChoiceButtonHandler, &kRepeat, kNoControl,
     IDS_STAMP_REPEAT_KEY, nullptr},
    {IDC_STAMP_LIGHT, 0, nullptr, kKindCheckBox, stp_StampChoiceButtonHandler, &kLight, kNoControl, IDS_STAMP_LIGHT_KEY,
     nullptr},
    {IDC_BITMAP_SCALE, 0, nullptr, kKindEdit, stp_StampNumberEditHandler, &kScaleNumber, IDC_BITMAP_SCALE_LABEL,
     kNoControl, nullptr},
    {IDC_BITMAP_SCALE_BAR, 0, nullptr, kKindTrackbar, stp_StampNumberScrollHandler, &kScaleBar, kNoControl, kNoControl,
     nullptr},
    {IDC_BITMAP_SCALE_SPIN, 0, nullptr, kKindUpDown, stp_StampNumberScrollHandler, &kScaleBar, kNoControl, kNoControl,
     nullptr},
    STAMP_POSITION_ROW(0),
    STAMP_POSITION_ROW(1),
    STAMP_POSITION_ROW(2),
    STAMP_POSITION_ROW(3),
    STAMP_POSITION_ROW(4),
    STAMP_POSITION_ROW(5),
    STAMP_POSITION_ROW(6),
    STAMP_POSITION_ROW(7),
    STAMP_POSITION_ROW(8),
    {IDC_BITMAP_OK, 0, nullptr, kKindPushButton, stp_StampDialogOkHandler, &kOkAction, kNoControl, kNoControl,
     &kAlwaysEnabled},
    {IDC_BITMAP_DEFAULTS, 0, nullptr, kKindPushButton, stp_StampDefaultsHandler, nullptr, kNoControl, kNoControl,
     nullptr},
};

#undef STAMP_POSITION_ROW

// Both dialogs' help map.
const HelpMapEntry kStampHelp[] = {
    {1453, 7100},  {1365, 7105},  {1385, 7105},  {1386, 7105},  {1387, 7105},  {1367, 7105},  {1437, 7105},
    {1438, 7105},  {1439, 7105},  {1440, 7105},  {1441, 7105},  {1442, 7105},  {1443, 7105},  {1444, 7105},
    {1445, 7105},  {1405, 7115},  {1370, 7120},  {1369, 7120},  {1389, 7125},  {1388, 7125},  {1374, 7130},
    {1393, 7135},  {1371, 7135},  {1394, 7140},  {1390, 7140},  {1435, 7145},  {1436, 7150},  {1447, 7260},
    {1372, 7260},  {1424, 7195},  {1368, 7200},  {1426, 7205},  {1398, 7210},  {1392, 7215},  {1373, 7220},
    {1395, 7225},  {1384, 7225},  {1383, 7225},  {1396, 7225},  {1454, 7225},  {1397, 7225},  {1399, 7225},
    {1400, 7225},  {1401, 7225},  {1402, 7225},  {1403, 7225},  {1404, 7225},  {1471, 17110}, {1472, 17110},
    {1488, 17111}, {1473, 17112}, {1474, 17112}, {1475, 17113}, {1477, 17115}, {1478, 17115}, {1484, 17115},
    {1485, 17115}, {1479, 17115}, {1480, 17115}, {1481, 17115}, {1482, 17115}, {1483, 17115}, {1490, 17115},
    {1470, 7100},  {1486, 1520},  {1487, 1190},  {1408, 1520},  {1091, 1530},  {1406, 1190},  {1341, 7777},
    {0, 0}};

// Controls that read-only mode disables besides the rows.
const std::int32_t kStampReadOnlyExtra[] = {1374, 1400, 1401, 1402, 1403, 1404, 1385, 1367, 1386,
                                            1387, 1365, 1479, 1480, 1481, 1482, 1483, 1490, kNoControl};

// New and edit dialogs of one kind share this description. The row count is taken from the array,
// so a row added to the table is covered without a second change.
const PageControls kTextStampControls{kTextStampRows,        static_cast<std::int32_t>(std::size(kTextStampRows)),
                                      kTextStampHelpContext, kStampHelp,
                                      kStampReadOnlyExtra,   0};
const PageControls kBitmapStampControls{kBitmapStampRows,        static_cast<std::int32_t>(std::size(kBitmapStampRows)),
                                        kBitmapStampHelpContext, kStampHelp,
                                        kStampReadOnlyExtra,     0};

// The dialogs override nothing of the modal kind's defaults; the state a
// dialog keeps goes with its window.
template <std::int32_t kClass>
INT_PTR DialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  // The state is gone before the message is dispatched, so a row handler called for WM_DESTROY
  // gets null from StateOf.
  if (message == WM_DESTROY) DropState(page);
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindModal, &handler, &slot)) return 0;
  // A dialog procedure has no parameter for its page class, so the class is a template argument
  // and each of the four dialogs gets an instance of its own. The handler found by the lookup is
  // passed along as the default for this message.
  return pg_Dispatch(page, message, wParam, lParam, kClass, kPageKindModal, handler);
}

// --- OK -------------------------------------------------------------------------------------------

// The store could not be opened, read or written: the user is told and the
// dialog stays open, so the stamp is not lost without a word.
StampOkResult StoreFailed(HWND page, LPCWSTR name) {
  Tell(page, IDS_STAMP_STORE_FAILED, IDS_STAMP_CAPTION, MB_ICONWARNING | MB_OK, name);
  return StampOkResult::kRefused;
}

// Turns the result of the save into what OK needs to know: only a completed save is kStored. A
// full store has its own message; other failures share the general one, and both keep the dialog
// open.
StampOkResult Store(HWND page, HANDLE printer, DddContext* model, const tarnstore::StampDefinition& stamp) {
  switch (stm_SaveStamp(printer, &stamp, model)) {
    case tarnstore::kStmDone:
      return StampOkResult::kStored;
    case tarnstore::kStmStoreFull:
      uiu_ShowResourceMessage(page, IDS_STAMP_CAPTION, nullptr, MB_ICONWARNING | MB_OK, IDS_STAMP_LIST_FULL, nullptr);
      return StampOkResult::kRefused;
    default:
      return StoreFailed(page, stamp.record.name);
  }
}

}  // namespace

// The new and edit entries of one kind differ only in class. The handlers read that class to
// decide on the title, the starting values, the automatic name and whether the stamp may keep its
// name at OK.
const WndInfo kNewTextStampEntry{kDialogNewTextStamp, &kTextStampControls, nullptr};
const WndInfo kEditTextStampEntry{kDialogEditTextStamp, &kTextStampControls, nullptr};
const WndInfo kNewBitmapStampEntry{kDialogNewBitmapStamp, &kBitmapStampControls, nullptr};
const WndInfo kEditBitmapStampEntry{kDialogEditBitmapStamp, &kBitmapStampControls, nullptr};
// New and edit share one dialog resource too; the title set at WM_INITDIALOG for a new stamp
// replaces the one in the resource.
const PageTemplate kNewTextStampDialog{
    IDD_TEXT_STAMP, stp_NewTextStampDialogProc, kDialogNewTextStamp, kNoControl, 0, nullptr, 0};
const PageTemplate kEditTextStampDialog{
    IDD_TEXT_STAMP, stp_EditTextStampDialogProc, kDialogEditTextStamp, kNoControl, 0, nullptr, 0};
const PageTemplate kNewBitmapStampDialog{
    IDD_BITMAP_STAMP, stp_NewBitmapStampDialogProc, kDialogNewBitmapStamp, kNoControl, 0, nullptr, 0};
const PageTemplate kEditBitmapStampDialog{
    IDD_BITMAP_STAMP, stp_EditBitmapStampDialogProc, kDialogEditBitmapStamp, kNoControl, 0, nullptr, 0};

}  // namespace tarnui

using namespace tarnui;

INT_PTR CALLBACK stp_NewTextStampDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogProc<kDialogNewTextStamp>(page, message, wParam, lParam);
}
INT_PTR CALLBACK stp_EditTextStampDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogProc<kDialogEditTextStamp>(page, message, wParam, lParam);
}
INT_PTR CALLBACK stp_NewBitmapStampDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogProc<kDialogNewBitmapStamp>(page, message, wParam, lParam);
}
INT_PTR CALLBACK stp_EditBitmapStampDialogProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return DialogProc<kDialogEditBitmapStamp>(page, message, wParam, lParam);
}

// Null and empty count as blank. The space character alone is skipped, so a text holding a tab,
// for example, is not blank.
bool stp_IsBlankText(LPCWSTR text) {
  if (!text) return true;
  for (; *text; ++text)
    if (*text != u' ') return false;
  return true;
}

// The output buffer must hold kStampNameChars characters. On a null argument, or when the cut
// fails, the result is 0 and the buffer is left alone. Limiting by bytes comes first, and the copy
// at the end limits by characters.
int stp_NameFromText(LPCWSTR text, WCHAR* out) {
  if (!text || !out) return 0;
  WCHAR name[tarnstore::kStampTextChars] = {};
  lstrcpynW(name, text, tarnstore::kStampTextChars);
  // A text whose ANSI form fits is taken whole; a longer one is cut, never
  // inside a double-byte character.
  if (uiu_AnsiByteLength(name) > kStampNameBytes && !uiu_TruncateToAnsiBytes(kStampNameBytes, name)) return 0;
  lstrcpynW(out, name, tarnstore::kStampNameChars);
  return 1;
}

// Builds the stamp from the settings, refuses a blank name, checks the name against the store and
// then saves, asks or refuses. Messages are shown here; the caller only has to set the focus after
// kRefused. The settings must already hold the fields' contents, since no control is read for them
// here.
StampOkResult stp_CheckAndStoreStamp(HWND page, std::int32_t pageClass, DddContext* model, void* devmode,
                                     void* printerData, LPCWSTR openedName) {
  // Without a sheet state the printer handle is null and is passed on like that; the result of the
  // name check then decides what happens.
  const SheetState* sheet = pg_GetSheetState(page);
  HANDLE printer = sheet ? sheet->printer : nullptr;
  tarnstore::StampDefinition stamp;
  if (!stp_BuildStampDefinition(page, model, devmode, printerData, &stamp)) {
    uiu_ShowResourceMessage(page, IDS_STAMP_ERROR_CAPTION, nullptr, MB_ICONWARNING | MB_OK, IDS_STAMP_ERROR_TEXT,
                            nullptr);
    return StampOkResult::kRefused;
  }
  const LPCWSTR name = stamp.record.name;
  // A stamp without a name would be stored as the store key's unnamed
  // value, which ends the list of names early and hides the stamps after
  // it; a name of blanks is no better.
  if (stp_IsBlankText(name)) {
    uiu_ShowResourceMessage(page, IDS_STAMP_CAPTION, nullptr, MB_ICONWARNING | MB_OK, IDS_STAMP_NAME_EMPTY, nullptr);
    return StampOkResult::kRefused;
  }
  // A picture stamp may not take the name of a text or built-in stamp; a
  // text stamp may not take a picture stamp's.
  const int kind = IsBitmapDialog(pageClass) ? tarnstore::kStampCheckText : tarnstore::kStampCheckBitmap;
  // The check looks for names of the other kind, as explained above, so the codes below say which
  // kind of stamp already has the name.
  const int check = stm_CheckStampName(printer, name, model, kind);
  switch (check) {
    case tarnstore::kStmDone:
      return Store(page, printer, model, stamp);
    case tarnstore::kStmNameInUse:
    case tarnstore::kStmTextStampNameInUse:
    case tarnstore::kStmBitmapNameInUse:
    case tarnstore::kStmBuiltinTextName:
      // An edit dialog keeps its own name.
      if (!IsNewDialog(pageClass) && openedName && std::u16string_view(name) == std::u16string_view(openedName))
        return Store(page, printer, model, stamp);
      // A clash with the other kind is refused outright, because replacing would turn one kind
      // into the other. Only kStmNameInUse goes on to the question whether to replace. The
      // own-name test stands before both, so saving an edited stamp under its old name asks
      // nothing.
      if (check == tarnstore::kStmBitmapNameInUse) {
        Tell(page, IDS_STAMP_NAME_OF_BITMAP, IDS_STAMP_CAPTION, MB_ICONWARNING | MB_OK, name);
        return StampOkResult::kRefused;
      }
      if (check != tarnstore::kStmNameInUse) {
        Tell(page, IDS_STAMP_NAME_OF_TEXT, IDS_STAMP_CAPTION, MB_ICONWARNING | MB_OK, name);
        return StampOkResult::kRefused;
      }
      // Anything but OK, including a message that could not be built, leaves the existing stamp as
      // it is and returns to the dialog.
      if (Tell(page, IDS_STAMP_REPLACE, IDS_STAMP_CAPTION, MB_ICONWARNING | MB_OKCANCEL, name) != IDOK)
        return StampOkResult::kRefused;
      return Store(page, printer, model, stamp);
    case tarnstore::kStmStoreFull:
      uiu_ShowResourceMessage(page, IDS_STAMP_CAPTION, nullptr, MB_ICONWARNING | MB_OK, IDS_STAMP_LIST_FULL, nullptr);
      return StampOkResult::kRefused;
    case tarnstore::kStmNoStore:
    case tarnstore::kStmEnumFailed:
      return StoreFailed(page, name);
    default:
      // Other results neither store the stamp nor refuse it. The OK handler stops only for
      // kRefused, so the dialog goes on to close and hands back its settings without a stored
      // stamp.
      return StampOkResult::kAcceptedOnly;
  }
}

// --- row handlers ----------------------------------------------------------------------------------

std::int32_t stp_StampDialogPageHandler(CallContext* context, UINT message, WPARAM, LPARAM lParam, const ControlRow*,
                                        const void*) {
  HWND page = pg_GetCallWindow(context);
  if (!page) return 0;
  if (message == WM_INITDIALOG) {
    // Made and attached before anything that can return early, so the other rows find it even when
    // the settings cannot be had. It belongs to the window from here on and is deleted by
    // DropState at WM_DESTROY.
    auto* state = new EditorState;
    SetPropW(page, kStateProperty, state);
    const std::int32_t pageClass = PageClassOf(context);
    Settings s;
    if (!SettingsOf(context, &s)) return 0;
    if (IsNewDialog(pageClass)) {
      const bool bitmap = IsBitmapDialog(pageClass);
      const std::u16string title = LoadText(bitmap ? IDS_NEW_BITMAP_STAMP_TITLE : IDS_NEW_TEXT_STAMP_TITLE);
      if (!title.empty()) SetWindowTextW(page, title.c_str());
      // A null name selects the default built-in stamp, so a new stamp starts from known values
      // and not from the stamp last chosen. It replaces the name, text and path, which is why the
      // picture dialog's own values are written after it.
      stp_SelectStamp(nullptr, page, kSelectStampBuiltin, pg_GetCallModel(context), s.devmode, s.printerData);
      if (bitmap) {
        // A new picture stamp starts with the picture-stamp name, no text
        // and no file.
        WriteText(s, kFidStampName, LoadText(IDS_NEW_BITMAP_STAMP_NAME).c_str());
        WriteText(s, kFidStampText, u"");
        WriteText(s, kFidStampBitmapPath, u"");
      }
    }
    // Has to come last: for a new stamp the settings only now hold the starting name. Read
    // earlier, it would be the previous stamp's name, and the text row would no longer recognise
    // the name as untouched.
    ReadText(s, kFidStampName, state->openedName, tarnstore::kStampNameChars);
  } else if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE))) {
    // The fonts exist only while the page is active: made here, deleted when it is deactivated,
    // applied or cancelled. DropState deletes what is left if the window goes without those
    // notices.
    CreateCaptionFonts(page, StateOf(page));
  } else if (IsNotify(message, lParam, static_cast<UINT>(PSN_KILLACTIVE)) ||
             IsNotify(message, lParam, static_cast<UINT>(PSN_APPLY)) ||
             IsNotify(message, lParam, static_cast<UINT>(PSN_RESET))) {
    DeleteCaptionFonts(page, StateOf(page));
  }
  return 0;
}

std::int32_t stp_StampNameHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void*) {
  if (!row) return 0;
  bool changed = false;
  const std::int32_t result = TextRow(context, message, wParam, lParam, row, kNameText, &changed);
  // The preview is redrawn after the field was left with a new name. A name stored by validation
  // does not come through here, since TextRow leaves the flag unset then.
  if (changed) InvalidateRect(GetDlgItem(pg_GetCallWindow(context), PreviewOf(PageClassOf(context))), nullptr, TRUE);
  return result;
}

std::int32_t stp_StampTextHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void*) {
  if (!row) return 0;
  HWND page = pg_GetCallWindow(context);
  bool changed = false;
  const std::int32_t result = TextRow(context, message, wParam, lParam, row, kStampText, &changed);
  if (!changed) return result;
  // A new text stamp is named after its text until the user names it: the
  // name follows while it is still the one the dialog opened with.
  const EditorState* state = StateOf(page);
  // When the field loses the focus to Defaults, no name is derived. That button reloads the stamp
  // but writes the current name back, so a name made from the text here would outlive the text it
  // came from.
  HWND focus = GetFocus();
  Settings s;
  WCHAR name[tarnstore::kStampNameChars] = {};
  WCHAR text[tarnstore::kStampTextChars] = {};
  if (PageClassOf(context) != kDialogNewTextStamp || !state || !SettingsOf(context, &s) ||
      (focus && focus == GetDlgItem(page, IDC_STAMP_TEXT_DEFAULTS)) ||
      !ReadText(s, kFidStampName, name, tarnstore::kStampNameChars) ||
      std::u16string_view(name) != std::u16string_view(state->openedName) ||
      !ReadText(s, kFidStampText, text, tarnstore::kStampTextChars))
    return result;
  // Suppose the dialog opened with the name A. Leaving the text "Draft copy" finds A and makes the
  // name "Draft copy"; a later text "Final" finds a name that is no longer A and leaves it alone.
  // The list reported below names the text again with the name, so it is complete in itself.
  WCHAR derived[tarnstore::kStampNameChars] = {};
  if (stp_NameFromText(text, derived) && WriteText(s, kFidStampName, derived))
    MarkChanged(context, row, {kFidStampText, kFidStampName});
  return result;
}

std::int32_t stp_StampColorChoiceHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                         const ControlRow* row, const void*) {
  if (!row) return 0;
  HWND combo = GetDlgItem(pg_GetCallWindow(context), row->controlId);
  if (!combo) return 0;
  Settings s;
  if (message == WM_INITDIALOG) {
    // Codes run from 1 and are added in order, and the show branch selects item code - 1. The list
    // must therefore keep the order of insertion; code 1 is item 0. The code is stored with the
    // item as well and is what a selection reads back.
    for (int code = 1; code <= kStampColourCustom; ++code) {
      const std::u16string name = LoadText(static_cast<UINT>(IDS_STAMP_COLOUR_FIRST + code - 1));
      const auto at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), code);
    }
  } else if (IsShow(message, lParam, kFidStampColourChoice)) {
    std::int64_t code = 0;
    if (SettingsOf(context, &s) && ReadNumber(s, kFidStampColourChoice, &code))
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(code - 1), 0);
  } else if (IsCommand(message, wParam, row, CBN_SELCHANGE)) {
    const auto at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (at < 0 || !SettingsOf(context, &s)) return 0;
    const auto code = static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    // Two settings are kept in step: the choice and the colour it stands for. The custom entry
    // takes the colour stored from the colour dialog, the others take the fixed colour of their
    // code. A code without a colour changes nothing.
    std::int64_t colour = 0;
    COLORREF fixed = 0;
    if (code == kStampColourCustom) {
      if (!ReadNumber(s, kFidStampCustomColour, &colour)) return 0;
    } else if (opt_GetColorCodeRgb(code, &fixed, kColourByCode)) {
      colour = fixed;
    } else {
      return 0;
    }
    if (WriteNumber(s, kFidStampColourChoice, code) && WriteNumber(s, kFidStampColour, colour))
      MarkChanged(context, row, {kFidStampColourChoice, kFidStampColour});
  }
  return 0;
}

std::int32_t stp_StampFaceHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void*) {
  if (!row) return 0;
  HWND page = pg_GetCallWindow(context);
  HWND combo = GetDlgItem(page, row->controlId);
  // Needed in all branches, as the items hold only indices into state->faces. The list position
  // cannot serve as the index, because the combo may show the faces in another order.
  EditorState* state = StateOf(page);
  Settings s;
  if (!combo || !state || !SettingsOf(context, &s)) return 0;
  LOGFONTW font{};
  if (message == WM_INITDIALOG) {
    state->faces = uiu_ListComputerFaces();
    for (std::size_t i = 0; i < state->faces.size(); ++i) {
      const auto at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(state->faces[i].lfFaceName));
      if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    // A font without a face name has nothing to look up. The comparison that follows is exact, and
    // a face that is installed needs no further preparation, because the selection is made when
    // the row is shown.
    if (!ReadFont(s, &font) || font.lfFaceName[0] == 0) return 0;
    for (const LOGFONTW& face : state->faces)
      if (std::u16string_view(face.lfFaceName) == std::u16string_view(font.lfFaceName)) return 0;
    // A new stamp whose face is not installed starts on the face the font
    // mapper prints that face with, as the annotations' face box does.
    const FontTable table{static_cast<std::int32_t>(state->faces.size()), state->faces.data()};
    if (IsNewDialog(PageClassOf(context))) {
      if (const LOGFONTW* face = uiu_FaceForMissingFont(pg_GetResourceModule(), &table, &font)) {
        ApplyFace(&font, *face);
        // No change is reported: the dialog is still being set up, and the rows read the font when
        // the page is activated.
        WriteFont(s, font);
      }
      return 0;
    }
    // A stored stamp keeps its face, listed by its name: it prints with the
    // mapper's substitute, and OK stores what was opened.
    state->faces.push_back(font);
    // Appending may move the vector's storage, but the items refer to faces by index, so the
    // earlier ones stay valid. The new item gets the last index, size - 1.
    const auto at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font.lfFaceName));
    if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(state->faces.size() - 1));
  } else if (IsShow(message, lParam, kFidStampFont) || RefreshNames(message, lParam, kFidStampFace)) {
    if (!ReadFont(s, &font)) return 0;
    const auto count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      const auto index = static_cast<std::size_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
      // A failed CB_GETITEMDATA gives -1, which as std::size_t is larger than the vector's size,
      // so this test also keeps out items without an index.
      if (index < state->faces.size() &&
          std::u16string_view(state->faces[index].lfFaceName) == std::u16string_view(font.lfFaceName)) {
        SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        break;
      }
    }
  } else if (IsCommand(message, wParam, row, CBN_SELCHANGE)) {
    const auto at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // The current font is read first so that only the parts belonging to the face are replaced;
    // size, angle, weight and slant are written back as they were.
    if (at < 0 || !ReadFont(s, &font)) return 0;
    const auto index = static_cast<std::size_t>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
    if (index >= state->faces.size()) return 0;
    ApplyFace(&font, state->faces[index]);
    if (WriteFont(s, font)) MarkChanged(context, row, {kFidStampFont, kFidStampFace});
  }
  return 0;
}

std::int32_t stp_ChooseStampColor(CallContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow* row,
                                  const void*) {
  if (!IsCommand(message, wParam, row, BN_CLICKED)) return 0;
  HWND page = pg_GetCallWindow(context);
  // Pending edits are taken first; a field that refuses keeps the focus.
  const std::int32_t pageClass = PageClassOf(context);
  // Validation also stores the edits it accepts, so the settings are up to date before the colour
  // dialog opens. A refusal returns 1 and the colour dialog does not appear.
  if (pg_CallRowHandlers(context, UIM_VALIDATE, 0, 0, pg_GetPageRows(page, pageClass),
                         pg_GetPageRowCount(page, pageClass), 0) != 0)
    return 1;
  Settings s;
  std::int64_t custom = 0;
  if (!SettingsOf(context, &s) || !ReadNumber(s, kFidStampCustomColour, &custom)) return 0;
  // The 16 boxes for custom colours that the colour dialog demands. The first shows the stamp's
  // custom colour, the rest are white. The array is local, so colours the user places in other
  // boxes last only for this call.
  COLORREF customs[16];
  for (COLORREF& c : customs) c = kWhite;
  customs[0] = static_cast<COLORREF>(custom);
  CHOOSECOLORW cc{};
  cc.lStructSize = sizeof cc;
  cc.hwndOwner = page;
  cc.rgbResult = static_cast<COLORREF>(custom);
  cc.lpCustColors = customs;
  cc.Flags = CC_RGBINIT | CC_FULLOPEN;
  // False on Cancel as well as on an error; the settings are untouched either way.
  if (!ChooseColorW(&cc)) return 0;
  // The picked colour is kept twice: as the custom colour, which the colour list reads when its
  // custom entry is chosen, and as the stamp's present colour.
  if (WriteNumber(s, kFidStampCustomColour, cc.rgbResult) && WriteNumber(s, kFidStampColour, cc.rgbResult))
    MarkChanged(context, row, {kFidStampCustomColour, kFidStampColour});
  return 0;
}

std::int32_t stp_StampChoiceButtonHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                          const ControlRow* row, const void* extra) {
  const auto* b = static_cast<const ChoiceBinding*>(extra);
  if (!row || !b) return 0;
  HWND page = pg_GetCallWindow(context);
  Settings s;
  // Radios of one group each receive the refresh of their shared setting and check or clear
  // themselves, so a change of choice also clears the one chosen before.
  if (IsShow(message, lParam, b->id)) {
    std::int64_t value = 0;
    if (SettingsOf(context, &s) && ReadNumber(s, b->id, &value)) {
      // A weight is bold from 700 on; other settings match exactly.
      const bool on = b->id == kFidStampWeight ? value >= b->on : value == b->on;
      CheckDlgButton(page, row->controlId, on ? BST_CHECKED : BST_UNCHECKED);
    }
  } else if (IsCommand(message, wParam, row, BN_CLICKED)) {
    if (!SettingsOf(context, &s)) return 0;
    // The state is read after the click, so it is already the new one. A radio that ended up
    // unchecked writes nothing; the radio that is checked writes the group's value.
    const bool checked = IsDlgButtonChecked(page, row->controlId) == BST_CHECKED;
    if (b->radio && !checked) return 0;
    if (WriteNumber(s, b->id, checked ? b->on : b->off)) MarkChanged(context, row, {b->id});
  }
  return 0;
}

std::int32_t stp_PositionRadioHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  // The nine positions are ordinary radio bindings on the alignment setting, so the shared button
  // handler does all the work.
  return stp_StampChoiceButtonHandler(context, message, wParam, lParam, row, extra);
}

// The name a range message gives a number field: its label without the
// access key's mark and the closing colon ("Si&ze:" is "Size").
std::u16string FieldName(HWND page, const ControlRow* row) {
  // Trailing colons and spaces are removed in any mix, so "Si&ze: " also becomes "Size". A row
  // whose label does not exist gives an empty name.
  std::u16string name;
  for (const char16_t c : WindowText(GetDlgItem(page, row->labelId)))
    if (c != u'&') name.push_back(c);
  while (!name.empty() && (name.back() == u':' || name.back() == u' ')) name.pop_back();
  return name;
}

// A number outside its field's range is refused as the other range-checked
// fields refuse one: the field shows the setting again, the range message
// says why, and the field keeps the focus, so OK does not close the dialog
// over it. The field is mended before the message shows, so the focus the
// message box takes finds nothing more to refuse.
void RefuseNumber(HWND page, const ControlRow* row, const NumberBinding& b, std::int64_t value) {
  // The value passed in is in stored units, so it is converted first. If the size field says 700
  // while the setting holds -12, the field goes back to 12.
  SetDlgItemInt(page, row->controlId, static_cast<UINT>(Shown(b, value)), FALSE);
  const std::u16string name = FieldName(page, row);
  const std::string low = std::to_string(b.minimum), high = std::to_string(b.maximum);
  // The numbers consist of ASCII characters, so copying them one by one into 16-bit characters is
  // a correct conversion.
  const std::u16string lowText(low.begin(), low.end()), highText(high.begin(), high.end());
  const tarncore::FormatArg args[] = {name, lowText, highText};
  WCHAR* text = nullptr;
  if (uiu_LoadFormattedString(page, &text, 0, tarncst::kIdsRangeText, args) && text)
    uiu_ShowResourceMessage(page, static_cast<int>(tarncst::kIdsConflictCaption), nullptr, MB_ICONWARNING, kTextGiven,
                            text);
  if (text) GlobalFree(text);
  // Comes after the message, because closing a message box returns the focus to where it was
  // before, which may be the control the user was going to.
  SetFocus(GetDlgItem(page, row->controlId));
}

// Shows the setting in the field and takes the number back on leaving and at validation. Typing
// itself is not checked, so a number may be out of range while it is incomplete, such as the first
// digit of a size.
std::int32_t stp_StampNumberEditHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                        const ControlRow* row, const void* extra) {
  const auto* b = static_cast<const NumberBinding*>(extra);
  if (!row || !b) return 0;
  HWND page = pg_GetCallWindow(context);
  Settings s;
  if (IsShow(message, lParam, b->id)) {
    std::int64_t value = 0;
    if (SettingsOf(context, &s) && ReadNumber(s, b->id, &value))
      SetDlgItemInt(page, row->controlId, static_cast<UINT>(Shown(*b, value)), FALSE);
    return 0;
  }
  const bool leave = IsCommand(message, wParam, row, EN_KILLFOCUS);
  if (!leave && message != UIM_VALIDATE) return 0;
  BOOL parsed = FALSE;
  // Read as unsigned: an empty field, a minus sign or other text leaves parsed false and is
  // refused like a number out of range.
  const UINT shown = GetDlgItemInt(page, row->controlId, &parsed, FALSE);
  std::int64_t value = 0;
  if (!SettingsOf(context, &s) || !ReadNumber(s, b->id, &value)) return 0;
  // The unsigned number is widened to 64 bits for these comparisons, so a large entry cannot wrap
  // round into the range.
  if (!parsed || shown < b->minimum || shown > b->maximum) {
    RefuseNumber(page, row, *b, value);
    // On leaving, the message and the returned focus are the whole refusal. At validation the 1
    // matters, since it stops OK or the colour dialog.
    return leave ? 0 : 1;
  }
  const std::int64_t stored = Stored(*b, static_cast<std::int64_t>(shown));
  // The write happens in both cases, but only leaving the field reports a change so that the
  // slider and spin follow. An unchanged number is not written.
  if (stored != value && WriteNumber(s, b->id, stored) && leave) MarkChanged(context, row, {b->id});
  return 0;
}

std::int32_t stp_StampNumberScrollHandler(CallContext* context, UINT message, WPARAM, LPARAM lParam,
                                          const ControlRow* row, const void* extra) {
  const auto* scroll = static_cast<const ScrollBinding*>(extra);
  if (!row || !scroll || !scroll->number) return 0;
  const NumberBinding& b = *scroll->number;
  HWND page = pg_GetCallWindow(context);
  HWND control = GetDlgItem(page, row->controlId);
  if (!control) return 0;
  // One handler serves both kinds of control; the row's kind decides which messages the control
  // understands.
  const bool slider = row->kind == kKindTrackbar;
  Settings s;
  if (message == WM_INITDIALOG) {
    if (slider) {
      // The first message does not redraw and the second does, so the slider is drawn once with
      // the complete range.
      SendMessageW(control, TBM_SETRANGEMIN, FALSE, static_cast<LPARAM>(b.minimum));
      SendMessageW(control, TBM_SETRANGEMAX, TRUE, static_cast<LPARAM>(b.maximum));
    } else {
      SendMessageW(control, UDM_SETRANGE32, static_cast<WPARAM>(b.minimum), static_cast<LPARAM>(b.maximum));
    }
  } else if (IsShow(message, lParam, b.id)) {
    std::int64_t value = 0;
    if (!SettingsOf(context, &s) || !ReadNumber(s, b.id, &value)) return 0;
    // A setting from elsewhere may lie outside the field's range; the control then stands at the
    // nearest end while the setting keeps its value. With a range of 0 to 359, a shown 400 puts
    // the slider at 359.
    const auto shown = static_cast<LPARAM>(std::clamp(Shown(b, value), b.minimum, b.maximum));
    if (slider)
      SendMessageW(control, TBM_SETPOS, TRUE, shown);
    else
      SendMessageW(control, UDM_SETPOS32, 0, shown);
  } else if ((message == WM_HSCROLL || message == WM_VSCROLL) && reinterpret_cast<HWND>(lParam) == control) {
    // Scroll messages go to the page for its slider and its spin alike; lParam holds the control
    // that sent them, so each row answers for its own. The position is asked from the control
    // because the one in wParam has only 16 bits.
    const auto shown = static_cast<std::int64_t>(slider ? SendMessageW(control, TBM_GETPOS, 0, 0)
                                                        : SendMessageW(control, UDM_GETPOS32, 0, 0));
    std::int64_t value = 0;
    if (shown < b.minimum || shown > b.maximum || !SettingsOf(context, &s) || !ReadNumber(s, b.id, &value)) return 0;
    const std::int64_t stored = Stored(b, shown);
    // A drag sends further messages at the same position; those end here and cause no refresh.
    if (stored == value || !WriteNumber(s, b.id, stored)) return 0;
    // The number is put into the edit directly. The reported change then brings the other control
    // of the pair to the same position.
    SetDlgItemInt(page, scroll->editId, static_cast<UINT>(shown), FALSE);
    MarkChanged(context, row, {b.id});
  }
  return 0;
}

std::int32_t stp_BitmapPathHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                   const ControlRow* row, const void*) {
  if (!row) return 0;
  HWND page = pg_GetCallWindow(context);
  HWND edit = GetDlgItem(page, row->controlId);
  if (!edit) return 0;
  Settings s;
  if (IsShow(message, lParam, kFidStampBitmapPath)) {
    WCHAR path[kStampPathChars] = {};
    if (SettingsOf(context, &s) && ReadText(s, kFidStampBitmapPath, path, kStampPathChars)) SetWindowTextW(edit, path);
  } else if (IsCommand(message, wParam, row, EN_CHANGE)) {
    // A path the ANSI code page cannot hold, or longer than a path may be,
    // is taken back.
    const std::u16string text = WindowText(edit);
    char* ansi = nullptr;
    int length = 0;
    // The strict conversion fails for a character the code page lacks, and the length is counted
    // in ANSI bytes. Both must hold, since a path of few characters may still need more bytes than
    // there is room for.
    const bool fits = uiu_WideToAnsiStrict(text.c_str(), &ansi, &length) && length <= kStampPathBytes;
    if (ansi) GlobalFree(ansi);
    if (!fits) {
      // Undo takes back just the last change, because each accepted change empties the undo buffer
      // below. Emptying it after the undo as well keeps the refused text from being brought back
      // by another undo.
      if (SendMessageW(edit, EM_CANUNDO, 0, 0)) SendMessageW(edit, EM_UNDO, 0, 0);
      SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
      SendMessageW(edit, EM_SETSEL, kStampPathBytes, kStampPathBytes);
    } else {
      SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    }
  } else if (IsCommand(message, wParam, row, EN_KILLFOCUS) ||
             IsNotify(message, lParam, static_cast<UINT>(PSN_KILLACTIVE)) || message == UIM_VALIDATE) {
    // The path is stored on leaving the field, on deactivation and at validation, and this row
    // refuses in none of them: the result is 0. Whether there is a path at all is tested by the OK
    // handler.
    if (!SettingsOf(context, &s)) return 0;
    std::u16string text = WindowText(edit);
    if (text.size() >= kStampPathChars) text.resize(kStampPathChars - 1);
    WCHAR old[kStampPathChars] = {};
    // Unchanged text ends here, so the preview does not load and draw again for nothing.
    if (ReadText(s, kFidStampBitmapPath, old, kStampPathChars) && text == old) return 0;
    WriteText(s, kFidStampBitmapPath, text.c_str());
    InvalidateRect(GetDlgItem(page, IDC_BITMAP_PREVIEW), nullptr, TRUE);
  }
  return 0;
}

std::int32_t stp_BrowseStampBitmap(CallContext* context, UINT message, WPARAM wParam, LPARAM, const ControlRow* row,
                                   const void*) {
  if (!IsCommand(message, wParam, row, BN_CLICKED)) return 0;
  HWND page = pg_GetCallWindow(context);
  Settings s;
  if (!SettingsOf(context, &s)) {
    uiu_ShowResourceMessage(page, IDS_STAMP_ERROR_CAPTION, nullptr, MB_OK, IDS_STAMP_ERROR_TEXT, nullptr);
    return 0;
  }
  // The filter: its name, the pattern, and the list's end.
  std::u16string filter = LoadText(IDS_BITMAP_FILTER);
  // A filter is a list of zero-ended strings closed by an empty one, so in memory it reads name,
  // zero, "*.bmp", zero, zero. The zeros are added with push_back because a literal would stop at
  // its first one.
  filter.push_back(u'\0');
  filter += u"*.bmp";
  filter.push_back(u'\0');
  filter.push_back(u'\0');
  // Goes round again only when the chosen path does not fit in ANSI, after a message that names
  // the file. Cancel and an accepted file both leave the loop.
  for (;;) {
    WCHAR file[kStampPathChars + 1] = {};
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = page;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = static_cast<DWORD>(std::size(file));
    ofn.lpstrInitialDir = u"C:";
    ofn.lpstrDefExt = u"bmp";
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOREADONLYRETURN | OFN_NONETWORKBUTTON;
    if (!GetOpenFileNameW(&ofn)) break;
    char* ansi = nullptr;
    int length = 0;
    const bool fits = uiu_WideToAnsiStrict(file, &ansi, &length) && length <= kStampPathBytes;
    if (ansi) GlobalFree(ansi);
    if (fits) {
      // The setting is written before the edit, so when the path field is left later it finds its
      // text equal to the setting and does nothing.
      if (WriteText(s, kFidStampBitmapPath, file)) {
        SetDlgItemTextW(page, IDC_BITMAP_PATH, file);
        MarkChanged(context, row, {kFidStampBitmapPath});
      }
      break;
    }
    Tell(page, IDS_BITMAP_CANNOT_OPEN, IDS_BITMAP_CAPTION, MB_ICONWARNING | MB_OK, file);
  }
  InvalidateRect(GetDlgItem(page, IDC_BITMAP_PREVIEW), nullptr, TRUE);
  return 0;
}

std::int32_t stp_StampDefaultsHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  // Messages other than the click go to the row's usual handling, which this handler would
  // otherwise cut off.
  if (!IsCommand(message, wParam, row, BN_CLICKED)) return RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = pg_GetCallWindow(context);
  // Taking the focus makes a field that still has it send EN_KILLFOCUS and store its edit before
  // the name and path are read below. It is also what the text row looks for when it decides not
  // to derive a name.
  SetFocus(GetDlgItem(page, row->controlId));
  Settings s;
  if (!SettingsOf(context, &s)) return 0;
  const std::int32_t pageClass = PageClassOf(context);
  const bool bitmap = IsBitmapDialog(pageClass);
  // Saved before a stamp is selected, because stp_SelectStamp writes over the settings they come
  // from.
  WCHAR name[tarnstore::kStampNameChars] = {};
  WCHAR path[kStampPathChars] = {};
  ReadText(s, kFidStampName, name, tarnstore::kStampNameChars);
  if (bitmap) ReadText(s, kFidStampBitmapPath, path, kStampPathChars);
  DddContext* model = pg_GetCallModel(context);
  // The built-in stamp of the name, else the default stamp; a new text
  // stamp always starts again from the default one.
  const bool named =
      pageClass != kDialogNewTextStamp &&
      stp_SelectStamp(name, page, kSelectStampBuiltin, model, s.devmode, s.printerData) == kSelectStampDone &&
      name[0] != 0;
  // Also reached when the name is empty: the selection above has then run already, and this one
  // replaces its result with the default stamp.
  if (!named) stp_SelectStamp(nullptr, page, kSelectStampBuiltin, model, s.devmode, s.printerData);
  // The name the user had is put back in either case, so Defaults resets how the stamp looks and
  // not what it is called. The picture dialog likewise gets its file back and has its text
  // cleared.
  WriteText(s, kFidStampName, name);
  if (bitmap) {
    WriteText(s, kFidStampText, u"");
    WriteText(s, kFidStampBitmapPath, path);
  }
  // A selected stamp can change any of the settings, so the list names them all and each row shows
  // its value again.
  MarkChanged(context, row, kAllStampSettings);
  return 0;
}

std::int32_t stp_StampDialogOkHandler(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                      const ControlRow* row, const void* extra) {
  // As with Defaults, what is not the click is left to the default handler of the button.
  if (!IsCommand(message, wParam, row, BN_CLICKED)) return RunDefault(context, message, wParam, lParam, row, extra);
  HWND page = pg_GetCallWindow(context);
  const std::int32_t pageClass = PageClassOf(context);
  Settings s;
  // The result 1 ends the click here, so the default action that closes the dialog is not reached.
  if (!SettingsOf(context, &s)) return 1;
  // The checks below read settings, not controls, so the fields' pending edits must be stored
  // first. A row that refuses has already told the user why, and the dialog stays open.
  if (pg_CallRowHandlers(context, UIM_VALIDATE, 0, 0, pg_GetPageRows(page, pageClass),
                         pg_GetPageRowCount(page, pageClass), 0) != 0)
    return 1;
  if (!IsBitmapDialog(pageClass)) {
    // A text stamp without its text would print nothing, and stored it
    // could not be told from a picture stamp by what it holds.
    WCHAR text[tarnstore::kStampTextChars] = {};
    // A text that cannot be read is treated like a blank one. The focus goes to the field that
    // needs attention.
    if (!ReadText(s, kFidStampText, text, tarnstore::kStampTextChars) || stp_IsBlankText(text)) {
      uiu_ShowResourceMessage(page, IDS_STAMP_CAPTION, nullptr, MB_ICONWARNING | MB_OK, IDS_STAMP_TEXT_EMPTY,
                              nullptr);
      SetFocus(GetDlgItem(page, IDC_STAMP_TEXT));
      return 1;
    }
  } else {
    WCHAR path[kStampPathChars] = {};
    WCHAR name[tarnstore::kStampNameChars] = {};
    // Read for the message only; if it fails the message is shown with an empty name.
    ReadText(s, kFidStampName, name, tarnstore::kStampNameChars);
    if (!ReadText(s, kFidStampBitmapPath, path, kStampPathChars) || stp_IsBlankText(path)) {
      Tell(page, IDS_STAMP_NO_BITMAP, IDS_STAMP_CAPTION, MB_ICONWARNING | MB_OK, name);
      SetFocus(GetDlgItem(page, IDC_BITMAP_PATH));
      return 1;
    }
  }
  const EditorState* state = StateOf(page);
  // The name from opening lets an edit dialog save under its own name without a question. Without
  // a state null is passed, and a name already in use is then treated as for a new stamp.
  const StampOkResult result = stp_CheckAndStoreStamp(page, pageClass, pg_GetCallModel(context), s.devmode,
                                                      s.printerData, state ? state->openedName : nullptr);
  if (result == StampOkResult::kRefused) {
    // Set for each refusal, because most reasons concern the name; the field is chosen by the kind
    // of dialog.
    SetFocus(GetDlgItem(page, NameEditOf(pageClass)));
    return 1;
  }
  // OK's own action: the rows' last checks, then the dialog closes and
  // hands its settings back.
  return RunDefault(context, message, wParam, lParam, row, extra);
}
