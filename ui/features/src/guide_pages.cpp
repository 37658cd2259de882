// The guide's three wizard pages and the fax phonebook button.
#include "tarnui/guide_pages.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "advanced_ids.h"
#include "advanced_support.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncst/cst_engine.h"
#include "tarncst/cst_rules.h"
#include "tarnplat/winreg.h"
#include "tarnui/control_kit.h"
#include "tarnui/item_resolution.h"
#include "tarnui/item_store.h"
#include "tarnui/list_controls.h"
#include "tarnui/page_sets.h"
#include "page_set_ids.h"
#include "tarnui/picture_compose.h"
#include "tarnui/picture_window.h"
#include "tarnui/pictures.h"
#include "tarnui/push_buttons.h"
#include "tarnui/static_texts.h"

using namespace tarnui;
using tarnui::features::IsNotify;
using tarnui::RunDefault;

namespace {

// What one guide page shows: its step, its controls and the wizard buttons.
struct GuideLayout {
  // The key LayoutOf searches by; the same value travels through GuideProc to the handlers.
  std::int32_t pageClass;
  // Counts from 1. GuideSetActive stores it as the guide's current step, and step - 1 is the index
  // of the label drawn bold.
  std::int32_t step;
  // The three arrays run in parallel: index i names the picture, label and bitmap of step i + 1.
  std::int32_t stepPictures[3];
  std::int32_t stepLabels[3];
  // Used here for measuring, not painting. The painted bitmap comes from the PICTURE rows further
  // down, so both tables must name the same state for a step or the label is sized for the wrong
  // bitmap.
  std::int32_t stepBitmaps[3];
  std::int32_t texts[3];  // 0 ends the list
  // Goes unchanged as the lParam of PSM_SETWIZBUTTONS when the page becomes active.
  LPARAM buttons;
};

// One entry per page. Steps before the page's own are done and those after it are later: page 2
// has done, current, later.
const GuideLayout kLayouts[] = {
    {kDialogGuide1, 1, {IDC_G1_STEP_1, IDC_G1_STEP_2, IDC_G1_STEP_3}, {IDC_G1_LABEL_1, IDC_G1_LABEL_2, IDC_G1_LABEL_3},
     {IDB_GUIDE_STEP_CURRENT, IDB_GUIDE_STEP_LATER, IDB_GUIDE_STEP_LATER}, {IDC_G1_TEXT_1, IDC_G1_TEXT_2, 0},
     kGuideButtonsFirst},
    {kDialogGuide2, 2, {IDC_G2_STEP_1, IDC_G2_STEP_2, IDC_G2_STEP_3}, {IDC_G2_LABEL_1, IDC_G2_LABEL_2, IDC_G2_LABEL_3},
     {IDB_GUIDE_STEP_DONE, IDB_GUIDE_STEP_CURRENT, IDB_GUIDE_STEP_LATER}, {IDC_G2_TEXT_1, IDC_G2_TEXT_2, 0},
     kGuideButtonsSecond},
    {kDialogGuide3, 3, {IDC_G3_STEP_1, IDC_G3_STEP_2, IDC_G3_STEP_3}, {IDC_G3_LABEL_1, IDC_G3_LABEL_2, IDC_G3_LABEL_3},
     {IDB_GUIDE_STEP_DONE, IDB_GUIDE_STEP_DONE, IDB_GUIDE_STEP_CURRENT}, {IDC_G3_TEXT_1, IDC_G3_NOTE, IDC_G3_TEXT_2},
     kGuideButtonsLast},
};

// Returns a pointer into the static table, so it stays valid and must not be freed. A class
// without a guide layout gives null, which callers have to test.
const GuideLayout* LayoutOf(std::int32_t pageClass) {
  for (const GuideLayout& layout : kLayouts)
    if (layout.pageClass == pageClass) return &layout;
  return nullptr;
}

// The window brush and bold font the guide's pages share: made by the first
// page at its initialisation, kept on the wizard frame, deleted when that
// page goes.
constexpr const char16_t* kBrushProperty = u"TarnGuideBrush";
constexpr const char16_t* kFontProperty = u"TarnGuideFont";
// Holds the window handle of the page that made the brush and font, so that DeleteSharedResources
// can tell that page from its siblings.
constexpr const char16_t* kOwnerProperty = u"TarnGuideOwner";

// Null when no brush is stored on the frame, for instance after the owning page has gone;
// GuideColours then uses a system brush.
HBRUSH SharedBrush(HWND page) { return static_cast<HBRUSH>(GetPropW(GetParent(page), kBrushProperty)); }
HFONT SharedFont(HWND page) { return static_cast<HFONT>(GetPropW(GetParent(page), kFontProperty)); }

// Each guide page calls this at initialisation, but the brush property doubles as the mark that
// the work is done, so later pages return at once and share what the first one made.
void EnsureSharedResources(HWND page) {
  HWND frame = GetParent(page);
  if (!frame || GetPropW(frame, kBrushProperty)) return;
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  LOGFONTW font{};
  // WM_GETFONT gives null when a dialog uses the system font. The default GUI font then fills the
  // LOGFONT, so the bold font still starts from a real face and size.
  HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0));
  if (!dialogFont || !GetObjectW(dialogFont, sizeof font, &font)) GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof font, &font);
  font.lfWeight = FW_BOLD;
  HFONT bold = CreateFontIndirectW(&font);
  // A window property stores just the handle and does not free the object, so whatever is set here
  // has to be removed and deleted by DeleteSharedResources.
  if (brush) SetPropW(frame, kBrushProperty, brush);
  if (bold) SetPropW(frame, kFontProperty, bold);
  SetPropW(frame, kOwnerProperty, page);
}

// Runs as any guide page is destroyed, but returns without touching anything unless the page is
// the recorded owner.
void DeleteSharedResources(HWND page) {
  HWND frame = GetParent(page);
  if (!frame || GetPropW(frame, kOwnerProperty) != page) return;
  RemovePropW(frame, kOwnerProperty);
  // RemovePropW hands back the value it removes, so the handle is off the frame before it is
  // deleted and a second call finds nothing to delete.
  if (HANDLE brush = RemovePropW(frame, kBrushProperty)) DeleteObject(static_cast<HGDIOBJ>(brush));
  if (HANDLE font = RemovePropW(frame, kFontProperty)) DeleteObject(static_cast<HGDIOBJ>(font));
}

// The order matters. The bold font goes in first because centring measures with the control's own
// font, and labels are placed before they are centred because placing resets them to the bitmap's
// full height.
void LayOutGuidePage(HWND page, const GuideLayout& layout) {
  if (HFONT bold = SharedFont(page))
    SendDlgItemMessageW(page, layout.stepLabels[layout.step - 1], WM_SETFONT, reinterpret_cast<WPARAM>(bold), TRUE);
  // On page 2, index 1 pairs IDC_G2_LABEL_2 with IDC_G2_STEP_2 and sizes it from the "current"
  // bitmap.
  for (int i = 0; i < 3; ++i) gde_PlaceStepLabel(page, layout.stepLabels[i], layout.stepPictures[i], layout.stepBitmaps[i]);
  for (int i = 0; i < 3; ++i) gde_CentreStaticText(page, layout.stepLabels[i]);
  gde_CentreStaticText(page, layout.texts[0]);
  // EM_SETMARGINS takes the left margin in the low word and the right one in the high word, hence
  // the same value twice.
  if (layout.pageClass == kDialogGuide3)
    SendDlgItemMessageW(page, IDC_G3_NOTE, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN,
                        MAKELONG(kGuideNoteMargin, kGuideNoteMargin));
}

// A step picture paints, then the label lying on it, so the label stays
// above the picture.
LRESULT CALLBACK StepPictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  // The subclass procedure gets no row argument from Windows, so the row is read from a property
  // on the control itself.
  const auto* row = static_cast<const ControlRow*>(GetPropW(control, kPictureRowProperty));
  // The picture has to finish painting before the label is redrawn, so the shared procedure runs
  // first for every message and its result is what gets returned.
  const LRESULT result = prv_PictureSubclassProc(control, message, wParam, lParam, row);
  if (message != WM_PAINT) return result;
  HWND page = GetParent(control);
  // The page class is not known here, so the page is recognised by which layout's first step
  // picture it contains. This relies on those ids differing between the guide pages, as a later
  // match replaces an earlier one.
  const GuideLayout* layout = nullptr;
  for (const GuideLayout& l : kLayouts)
    if (GetDlgItem(page, l.stepPictures[0]) != nullptr) layout = &l;
  const int id = GetDlgCtrlID(control);
  // Finds the label with the same index as this picture. RDW_UPDATENOW makes it paint before this
  // call returns, and RDW_NOERASE keeps it from erasing the picture below.
  for (int i = 0; layout && i < 3; ++i)
    if (layout->stepPictures[i] == id)
      if (HWND label = GetDlgItem(page, layout->stepLabels[i]))
        RedrawWindow(label, nullptr, nullptr, RDW_UPDATENOW | RDW_NOERASE | RDW_INVALIDATE);
  return result;
}

bool IsStepLabel(const GuideLayout& layout, int id) {
  for (int label : layout.stepLabels)
    if (label == id) return true;
  return false;
}

// Zero is tested separately because GetDlgCtrlID returns 0 on failure, which would otherwise match
// the empty third slot of pages 1 and 2.
bool IsDescription(const GuideLayout& layout, int id) {
  for (int text : layout.texts)
    if (text != 0 && text == id) return true;
  return false;
}

// The default initialisation goes first and supplies the result. The shared font must exist before
// the layout step, which reads it from the frame.
INT_PTR GuideInit(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                  DispatchFrame* frame) {
  const INT_PTR result = pg_OnInitWizardPage(page, message, wParam, lParam, pageClass, frame);
  EnsureSharedResources(page);
  if (const GuideLayout* layout = LayoutOf(pageClass)) LayOutGuidePage(page, *layout);
  return result;
}

// Runs whenever the page comes to the front, by Next or by Back, so the stored step follows the
// visible page. A failure to store it does not change the result.
INT_PTR GuideSetActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                       DispatchFrame* frame) {
  const INT_PTR result = pg_OnSetActiveNotify(page, message, wParam, lParam, pageClass, frame);
  const GuideLayout* layout = LayoutOf(pageClass);
  if (!layout) return result;
  gde_SetGuideStep(page, frame ? frame->context : nullptr, layout->step);
  // Posted, not sent, so the sheet handles it after the activation notification has returned and
  // its own page switch cannot overwrite the button state.
  PostMessageW(GetParent(page), PSM_SETWIZBUTTONS, 0, layout->buttons);
  return result;
}

// Installed for page 3 alone. The step goes back to 0 before the default finish handler runs, so
// that handler already sees the guide as no longer on a step.
INT_PTR GuideFinish(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                    DispatchFrame* frame) {
  gde_SetGuideStep(page, frame ? frame->context : nullptr, 0);
  return pg_IsNotWizFinish(page, message, wParam, lParam, pageClass, frame);
}

// Returns the background brush for step labels and description texts, and 0 for other controls,
// after also setting text colour and background mode on the control's device context.
INT_PTR GuideColours(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass, DispatchFrame*) {
  const GuideLayout* layout = LayoutOf(pageClass);
  // The message is checked before the casts below, since wParam is a device context and lParam a
  // control window just for the colour messages.
  if (!layout || message != WM_CTLCOLORSTATIC) return 0;
  const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lParam));
  HDC dc = reinterpret_cast<HDC>(wParam);
  // Step labels lie on a picture, so they get a hollow brush and a transparent background; a
  // filled one would cover the bitmap.
  if (IsStepLabel(*layout, id)) {
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetStockObject(NULL_BRUSH));
  }
  if (IsDescription(*layout, id)) {
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    // The fallback has the same system colour, but GetSysColorBrush returns a brush the system
    // owns, which must not be deleted.
    HBRUSH brush = SharedBrush(page);
    return reinterpret_cast<INT_PTR>(brush ? brush : GetSysColorBrush(COLOR_WINDOW));
  }
  return 0;
}

INT_PTR GuideDestroy(HWND page, UINT, WPARAM, LPARAM, std::int32_t, DispatchFrame*) {
  DeleteSharedResources(page);
  return 0;
}

// Shared body of the three page procedures. The lookup yields a default handler and its slot, the
// overrides offer the guide's own handlers for particular slots, and pg_Dispatch gets whichever
// handler is left.
INT_PTR GuideProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  // Returning 0 from a dialog procedure leaves the message to the dialog manager's default
  // processing.
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindNested, &handler, &slot)) return 0;
  // These numbers must agree with the slots pg_LookupDefaultHandler reports; a wrong one would
  // attach a handler to some other message.
  constexpr std::int32_t kSlotInit = 1, kSlotSetActive = 2, kSlotWizFinish = 8, kSlotDestroy = 21, kSlotColour = 29;
  pg_OverrideHandler(GuideInit, kSlotInit, &handler, slot);
  pg_OverrideHandler(GuideSetActive, kSlotSetActive, &handler, slot);
  pg_OverrideHandler(GuideDestroy, kSlotDestroy, &handler, slot);
  pg_OverrideHandlerEx(GuideColours, kSlotColour, &handler, slot);
  if (pageClass == kDialogGuide3) pg_OverrideHandler(GuideFinish, kSlotWizFinish, &handler, slot);
  return pg_Dispatch(page, message, wParam, lParam, pageClass, kPageKindNested, handler);
}

}  // namespace

// Windows passes a dialog procedure no page class, so each page has its own entry point that adds
// it.
INT_PTR CALLBACK gde_GuidePage1Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuideProc(page, message, wParam, lParam, kDialogGuide1);
}
INT_PTR CALLBACK gde_GuidePage2Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuideProc(page, message, wParam, lParam, kDialogGuide2);
}
INT_PTR CALLBACK gde_GuidePage3Proc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuideProc(page, message, wParam, lParam, kDialogGuide3);
}

// Stores the step in the page's DEVMODE settings: first the constraint check, then conflict
// resolution, then the write. Returns 1 if the final write succeeds and 0 on any earlier stop,
// including a cancelled resolution.
int gde_SetGuideStep(HWND page, CallContext* context, std::int32_t step) {
  SheetState* sheet = pg_GetSheetState(page);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!sheet || !sheet->model || !pg_GetPageSettings(page, &devmode, &printerData) || !devmode) return 0;
  (void)context;
  // Type tag that goes with the value in all three calls. The first two take the address of a
  // WORD, so step is narrowed before they run.
  constexpr WORD kStepType = 3;
  const auto value = static_cast<WORD>(step);
  CstConflictReport* report = cst_NewConflictReport();
  if (!report) return 0;
  WORD* judged = nullptr;
  const WORD rc = cst_SetValueWithConstraints(tarncst::kCstModeAll, sheet->printer, sheet->model, devmode, printerData,
                                              nullptr, kFidGuideStep, kStepType, &value, report, &judged, 0);
  // Freed whatever rc says, as free accepts null. This list is released with free but the one from
  // itm_ResolveChange with GlobalFree; the two must not be swapped.
  std::free(judged);
  int set = 0;
  if (rc == tarncst::kCstOk) {
    WORD* changed = nullptr;
    const WORD resolved = itm_ResolveChange(page, sheet->printer, 0, sheet->model, devmode, printerData, kFidGuideStep,
                                            kStepType, &value, &changed, report);
    if (changed) GlobalFree(changed);
    if (resolved != kResolveError && resolved != kResolveCancelled) {
      // A change the resolution did not need to write is written here.
      set = fid_SetValueTypedV(devmode, printerData, kFidGuideStep, kStepType, step) == tarndm::kDmaOk ? 1 : 0;
    }
  }
  // Once the report exists there is no early return, so this line is reached on success, conflict
  // and cancel alike.
  cst_FreeConflictReport(report);
  return set;
}

// Lays a label over its step picture, with the bitmap's height and a little less than its width.
// Returns 0 and leaves the label alone if a control or the bitmap is missing.
int gde_PlaceStepLabel(HWND page, std::int32_t labelId, std::int32_t pictureId, std::int32_t bitmapId) {
  HWND label = GetDlgItem(page, labelId);
  HWND picture = GetDlgItem(page, pictureId);
  if (!label || !picture) return 0;
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageW(pg_GetResourceModule(), MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  if (!bitmap) return 0;
  BITMAP size{};
  const int read = GetObjectW(bitmap, sizeof size, &size);
  // The bitmap was loaded for its dimensions alone, now copied into size. Deleting it before the
  // check on read frees it on the failure path too.
  DeleteObject(bitmap);
  if (!read) return 0;
  RECT at{};
  GetWindowRect(picture, &at);
  // GetWindowRect gives screen coordinates while MoveWindow wants the page's client coordinates.
  // The count of 2 converts the rectangle as its two corner points.
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&at), 2);
  // For a bitmap 150 wide the label starts 3 in and is 129 wide, so it ends at 132 and leaves 18
  // free on the right. A bitmap narrower than 21 gives width 0, not a negative one.
  constexpr int kInset = 3, kArrow = 21;
  MoveWindow(label, at.left + kInset, at.top, std::max(0, static_cast<int>(size.bmWidth) - kArrow),
             size.bmHeight, TRUE);
  return 1;
}

// Shows the note's vertical scroll bar if the text needs it. Returns 1 when the bar stays and 0
// when it is hidden or there is no note.
int gde_UpdateNoteScrollBar(HWND page) {
  HWND note = GetDlgItem(page, IDC_G3_NOTE);
  if (!note) return 0;
  ShowScrollBar(note, SB_VERT, TRUE);
  SCROLLINFO range{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
  // nMax is the last position, inclusive, while nPage is a count. With range 0 to 9 and a page of
  // 10, 9 < 10 hides the bar; with range 0 to 10 it stays.
  if (!GetScrollInfo(note, SB_VERT, &range) || range.nMax < static_cast<int>(range.nPage)) {
    ShowScrollBar(note, SB_VERT, FALSE);
    return 0;
  }
  return 1;
}

// Centres text vertically by shrinking the control to the measured height and moving it down by
// half the spare room. Repeating the call with the same text and font finds no spare room and
// moves nothing.
int gde_CentreStaticText(HWND page, std::int32_t controlId) {
  HWND control = GetDlgItem(page, controlId);
  if (!control) return 0;
  RECT at{};
  GetWindowRect(control, &at);
  MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&at), 2);
  // Text beyond 511 characters is cut off here and does not count towards the height.
  WCHAR text[512] = {};
  GetWindowTextW(control, text, 512);
  HDC dc = GetDC(control);
  if (!dc) return 0;
  // A device context from GetDC does not carry the control's font, so it is selected for
  // measuring. If the control reports none, SelectObject returns null and there is nothing to
  // restore.
  HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  // The width is fixed to the control's so that DT_WORDBREAK wraps as on screen; DT_CALCRECT then
  // only fills in the height and draws nothing.
  RECT measure{0, 0, at.right - at.left, 0};
  DrawTextW(dc, text, -1, &measure, DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  if (previous) SelectObject(dc, previous);
  ReleaseDC(control, dc);
  const int d = (at.bottom - at.top) - (measure.bottom - measure.top);
  // A control 40 high with text 26 high gives d = 14: the top moves down 7 and the height becomes
  // 26. Text as tall as the control or taller leaves it in place.
  if (d > 0) MoveWindow(control, at.left, at.top + d / 2, at.right - at.left, at.bottom - at.top - d, TRUE);
  return 1;
}

// --- the fax phonebook --------------------------------------------------------------------------

int pbk_UpdateFaxPageButtons(CallContext* context) {
  HWND page = pg_GetCallWindow(context);
  if (!page) return 0;
  std::int64_t installed = 0, jobType = 0;
  // A value that cannot be read counts as off, because the read has to succeed before the value is
  // looked at.
  const bool phonebook = uiu_GetPageItemValue(context, kFidFaxInstalled, &installed) && installed != 0;
  const bool defaults = uiu_GetPageItemValue(context, kFidFaxJobType, &jobType) && jobType == kJobTypeFax;
  // A page without one of these buttons is fine: that button is skipped and the call still returns
  // 1.
  if (HWND button = GetDlgItem(page, IDC_FAX_PHONEBOOK)) ctl_ShowByState(button, phonebook ? kStateEnabled : kStateDisabled);
  if (HWND button = GetDlgItem(page, kIdDefaults)) ctl_ShowByState(button, defaults ? kStateEnabled : kStateDisabled);
  return 1;
}

// Creates the phonebook folder, records it in the registry, then runs the phonebook library with
// owner as its window. The result tells whether the folder was recorded, not whether the library
// was found or run.
int pbk_PreparePhoneBook(HWND owner) {
  WCHAR folder[kPhoneBookPathChars + 1] = {};
  if (!utl_GetSharedDocumentsPath(kSharedFolderPhoneBooks, folder, kPhoneBookPathChars + 1)) return 0;
  uiu_CreateDirectoryPath(folder);
  WCHAR keyName[kPhoneBookKeyChars + 1] = {};
  if (LoadStringW(pg_GetResourceModule(), kIdsPhoneBookKey, keyName, kPhoneBookKeyChars + 1) <= 0) return 0;
  int made = 0;
#ifdef TARN_HAVE_REGISTRY
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) == ERROR_SUCCESS) {
    // REG_SZ data is measured in bytes and includes the terminator: a 20-character path gives 21 *
    // 2 = 42. The null value name below writes the key's default value.
    const auto bytes = static_cast<DWORD>((lstrlenW(folder) + 1) * sizeof(WCHAR));
    made = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), bytes) == ERROR_SUCCESS;
    RegCloseKey(key);
  }
#else
  // Without a registry there is nothing to record, so this step counts as done and the library is
  // still tried.
  made = 1;
#endif

  // The library lives beside the driver; only a plain file name is taken
  // from the resource file, so it names no other folder.
  WCHAR name[MAX_PATH] = {};
  if (LoadStringW(pg_GetResourceModule(), kIdsPhoneBookLibrary, name, MAX_PATH) <= 0) return made;
  for (const WCHAR* c = name; *c; ++c)
    if (*c == u'\\' || *c == u'/' || *c == u':') return made;
  WCHAR path[MAX_PATH * 2] = {};
  if (!utl_GetModuleDirectory(path, sizeof path) || path[0] == 0) return made;
  std::size_t length = static_cast<std::size_t>(lstrlenW(path));
  // path[0] was checked, so length is at least 1 and length - 1 is a valid index. The backslash
  // may overwrite the terminator; the copy below writes a new one.
  if (path[length - 1] != u'\\') path[length++] = u'\\';
  // Checked before copying because lstrcpynW would silently cut a long name, and LoadLibraryW
  // would then be asked for a different file.
  if (length + static_cast<std::size_t>(lstrlenW(name)) + 1 > std::size(path)) return made;
  lstrcpynW(path + length, name, static_cast<int>(std::size(path) - length));
  HMODULE library = LoadLibraryW(path);
  if (!library) return made;
  using PhonebookFn = int(WINAPI*)(HWND, LPCWSTR);
  // The entry point gets the registry key name, under which it can find the folder written above.
  // It must be finished with its own code when it returns, as the library is released straight
  // afterwards.
  if (auto entry = reinterpret_cast<PhonebookFn>(GetProcAddress(library, kPhoneBookEntry))) entry(owner, keyName);
  FreeLibrary(library);
  return made;
}

// Takes over a click on the row's own button and ignores the result of the preparation. Other
// messages, including clicks from other controls, go to the default handler.
std::int32_t pbk_OpenFaxPhonebook(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                  const ControlRow* row, const void* extra) {
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && row && LOWORD(wParam) == row->controlId) {
    pbk_PreparePhoneBook(pg_GetCallWindow(context));
    return 0;
  }
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// --- the tables ---------------------------------------------------------------------------------

namespace tarnui {
namespace {

// Rows with this flag are reread both when their page is activated and after a setting changes.
constexpr std::uint16_t kRefreshAll = kRefreshOnActivate | kRefreshAfterChange;
const ListFormat kOptionList = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr, nullptr};

// The illustration of the guide's first choice.
int ChoicePicture(HMODULE module, HWND page, std::int32_t controlId, PictureLayer** layers, HPALETTE* palette) {
  // Without settings there is no choice to illustrate, so an error code is returned before
  // anything is loaded.
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetPageSettings(page, &devmode, &printerData) || !devmode) return kPicBadArgument;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  // This first read proves the setting is readable and yields its type, which the second read
  // needs to return the value as a number.
  if (fid_GetValue(kFidGuideChoice, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk)
    return kPicSettingUnreadable;
  const auto choice = fid_GetValueOfType(devmode, printerData, kFidGuideChoice, type);
  static constexpr std::int32_t kBitmaps[] = {IDB_GUIDE_CHOICE_0, IDB_GUIDE_CHOICE_1, IDB_GUIDE_CHOICE_2};
  // Choices 0 to 2 index the table; 3 or more would read past its end and returns kPicFailed
  // instead.
  if (choice >= std::size(kBitmaps)) return kPicFailed;
  return prv_LoadPictureBitmap(module, page, controlId, kBitmaps[choice], layers, palette);
}

// The picture code sees each message the row receives, but its result is dropped; the default
// handler decides the return value.
std::int32_t PictureRow(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                        const void* extra) {
  if (row) prv_PicturePageHandler(pg_GetCallWindow(context), message, wParam, lParam, row->controlId);
  return RunDefault(context, message, wParam, lParam, row, extra);
}

// The note: its text as the default shows it, then its scroll bar.
std::int32_t NoteRow(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                     const void* extra) {
  const std::int32_t result = RunDefault(context, message, wParam, lParam, row, extra);
  // These are the moments the text may have been replaced. The bar is judged after RunDefault
  // because the scroll range depends on the new text.
  if (IsNotify(message, lParam, static_cast<UINT>(PSN_SETACTIVE)) || message == UIM_REFRESH)
    gde_UpdateNoteScrollBar(pg_GetCallWindow(context));
  return result;
}

// Names a loader function and no fixed bitmap, so the image follows the setting. The step pictures
// below do the reverse and add StepPictureProc to keep their labels visible.
const PictureRowData kChoicePicture = {ChoicePicture, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};
#define STEP_PICTURE(name, bitmap) \
  const PictureRowData name = {nullptr, bitmap, StepPictureProc, 0, 1, kBackgroundSnapshot, 1};
STEP_PICTURE(kStepCurrent, IDB_GUIDE_STEP_CURRENT)
STEP_PICTURE(kStepLater, IDB_GUIDE_STEP_LATER)
STEP_PICTURE(kStepDone, IDB_GUIDE_STEP_DONE)
#undef STEP_PICTURE
const PictureRowData kPlainPicture = {nullptr, 0, nullptr, 0, 1, kBackgroundSnapshot, 1};

// Shared by the radio buttons of page 1 and the illustrations on pages 1 and 2, which ties them to
// one setting.
const ControlItem kChoiceItems[] = {{kFidGuideChoice, kRefreshAll}};
const ControlItem kListAItems[] = {{kFidGuideListA, kRefreshAll}};
const ControlItem kListBItems[] = {{kFidGuideListB, kRefreshAll}};
const ControlItem kListCItems[] = {{kFidGuideListC, kRefreshAll}};
const ControlItem kTextItems[] = {{kFidGuideText, kRefreshAll}};
const ControlItem kStatusItems[] = {{kFidGuideStatus, kRefreshAll}};
const std::int32_t kFirstGroup[] = {IDC_G1_RADIO_1, IDC_G1_RADIO_2, IDC_G1_RADIO_3};
const std::int32_t kSecondGroup[] = {IDC_G1_RADIO_4, IDC_G1_RADIO_5, IDC_G1_RADIO_6};
// The leading number is the array's length, written by hand, so it has to change along with the
// array.
const RadioButtonList kFirstRadios = {3, kFirstGroup};
const RadioButtonList kSecondRadios = {3, kSecondGroup};
const StaticFormat kOptionText{kStaticOptionText, kNoControl};
const PushButtonAction kNotifyAction = {kActionNothing, nullptr};

// Takes the data object by name and stores its address, so the object must live as long as the
// table. ROW differs in expecting a ready pointer for extra.
#define PICTURE(control, data) \
  ControlRow { control, 0, nullptr, kKindPreview, PictureRow, &data, kNoControl, kNoControl, nullptr }
#define ROW(control, items, kind, extra, label) \
  ControlRow { control, 1, items, kind, nullptr, extra, label, kNoControl, nullptr }

// The step pictures have no item, as their state is fixed per page, while IDC_G1_PICTURE carries
// kChoiceItems and so depends on the setting the radio buttons change.
const ControlRow kGuide1Rows[] = {
    PICTURE(IDC_G1_STEP_1, kStepCurrent), PICTURE(IDC_G1_STEP_2, kStepLater), PICTURE(IDC_G1_STEP_3, kStepLater),
    ControlRow{IDC_G1_PICTURE, 1, kChoiceItems, kKindPreview, PictureRow, &kChoicePicture, kNoControl, kNoControl,
               nullptr},
    ROW(IDC_G1_RADIO_1, kChoiceItems, kKindRadio, &kFirstRadios, kNoControl),
    ROW(IDC_G1_RADIO_2, kChoiceItems, kKindRadio, &kFirstRadios, kNoControl),
    ROW(IDC_G1_RADIO_3, kChoiceItems, kKindRadio, &kFirstRadios, kNoControl),
    ROW(IDC_G1_RADIO_4, kChoiceItems, kKindRadio, &kSecondRadios, kNoControl),
    ROW(IDC_G1_RADIO_5, kChoiceItems, kKindRadio, &kSecondRadios, kNoControl),
    ROW(IDC_G1_RADIO_6, kChoiceItems, kKindRadio, &kSecondRadios, kNoControl),
};
const ControlRow kGuide2Rows[] = {
    PICTURE(IDC_G2_STEP_1, kStepDone), PICTURE(IDC_G2_STEP_2, kStepCurrent), PICTURE(IDC_G2_STEP_3, kStepLater),
    ControlRow{IDC_G2_PICTURE, 1, kChoiceItems, kKindPreview, PictureRow, &kChoicePicture, kNoControl, kNoControl,
               nullptr},
    ROW(IDC_G2_LIST_1, kListAItems, kKindList, &kOptionList, IDC_G2_LIST_1_LABEL),
    ROW(IDC_G2_LIST_2, kListBItems, kKindList, &kOptionList, IDC_G2_LIST_2_LABEL),
};
// The note is a text row with its own handler, NoteRow, because its scroll bar has to be judged
// again after a refresh. The status row uses the same text format with the default handling.
const ControlRow kGuide3Rows[] = {
    PICTURE(IDC_G3_STEP_1, kStepDone), PICTURE(IDC_G3_STEP_2, kStepDone), PICTURE(IDC_G3_STEP_3, kStepCurrent),
    PICTURE(IDC_G3_PICTURE, kPlainPicture),
    ControlRow{IDC_G3_NOTE, 1, kTextItems, kKindStatic, NoteRow, &kOptionText, kNoControl, kNoControl, nullptr},
    ROW(IDC_G3_LIST, kListCItems, kKindList, &kOptionList, IDC_G3_LIST_LABEL),
    ROW(IDC_G3_STATUS, kStatusItems, kKindStatic, &kOptionText, kNoControl),
    ControlRow{IDC_G3_NOTIFY, 0, nullptr, kKindPushButton, nullptr, &kNotifyAction, kNoControl, kNoControl, nullptr},
};
#undef PICTURE
#undef ROW

// Takes the row count from the array type, so adding a row to a table needs no second edit.
template <std::size_t N>
constexpr std::int32_t Count(const ControlRow (&)[N]) {
  return static_cast<std::int32_t>(N);
}
const PageControls kGuide1Controls{kGuide1Rows, Count(kGuide1Rows), 0, nullptr, nullptr, 0};
const PageControls kGuide2Controls{kGuide2Rows, Count(kGuide2Rows), 0, nullptr, nullptr, 0};
const PageControls kGuide3Controls{kGuide3Rows, Count(kGuide3Rows), 0, nullptr, nullptr, 0};

// --- the fax page ---
const ControlItem kFaxSendItems[] = {{kFidFaxSendMode, kRefreshAll}};
const ControlItem kFaxResolutionItems[] = {{kFidFaxResolution, kRefreshAll}};
const ControlItem kFaxCoverItems[] = {{kFidFaxCover, kRefreshAll}};
const std::int32_t kFaxSendButtons[] = {IDC_FAX_SEND_1, IDC_FAX_SEND_2, IDC_FAX_SEND_3, IDC_FAX_SEND_4};
const std::int32_t kFaxResolutionButtons[] = {IDC_FAX_RES_1, IDC_FAX_RES_2, IDC_FAX_RES_3};
const RadioButtonList kFaxSendGroup = {4, kFaxSendButtons};
const RadioButtonList kFaxResolutionGroup = {3, kFaxResolutionButtons};
// No built-in action is named, because pbk_OpenFaxPhonebook on the button's row does the work
// itself.
const PushButtonAction kPhonebookAction = {kActionNone, nullptr};
// A named object, since the row stores a pointer to the flag and not the flag itself.
constexpr std::uint8_t kAlwaysShown = kRowAlwaysEnabled;

// Just the first radio button of a group is given the group box as its label; the rest pass
// kNoControl.
#define FAX_RADIO(control, items, group, label) \
  ControlRow { control, 1, items, kKindRadio, nullptr, &group, label, kNoControl, nullptr }
// The compact table copies rows by index: 0 to 3 are the send modes, 7 the cover box and 8 the
// phonebook button. Inserting or moving a row here means changing those indexes as well.
const ControlRow kFaxRows[] = {
    FAX_RADIO(IDC_FAX_SEND_1, kFaxSendItems, kFaxSendGroup, IDC_FAX_SEND_GROUP),
    FAX_RADIO(IDC_FAX_SEND_2, kFaxSendItems, kFaxSendGroup, kNoControl),
    FAX_RADIO(IDC_FAX_SEND_3, kFaxSendItems, kFaxSendGroup, kNoControl),
    FAX_RADIO(IDC_FAX_SEND_4, kFaxSendItems, kFaxSendGroup, kNoControl),
    FAX_RADIO(IDC_FAX_RES_1, kFaxResolutionItems, kFaxResolutionGroup, IDC_FAX_RES_GROUP),
    FAX_RADIO(IDC_FAX_RES_2, kFaxResolutionItems, kFaxResolutionGroup, kNoControl),
    FAX_RADIO(IDC_FAX_RES_3, kFaxResolutionItems, kFaxResolutionGroup, kNoControl),
    ControlRow{IDC_FAX_COVER, 1, kFaxCoverItems, kKindCheckBox, nullptr, nullptr, IDC_FAX_COVER, kNoControl, nullptr},
    ControlRow{IDC_FAX_PHONEBOOK, 0, nullptr, kKindPushButton, pbk_OpenFaxPhonebook, &kPhonebookAction, kNoControl,
               kNoControl, &kAlwaysShown},
};
#undef FAX_RADIO
const PageControls kFaxControls{kFaxRows, Count(kFaxRows), kTabHelpContext, nullptr, nullptr, 0};
// The compact page has no resolution choice.
const ControlRow kFaxCompactRows[] = {kFaxRows[0], kFaxRows[1], kFaxRows[2], kFaxRows[3], kFaxRows[7], kFaxRows[8]};
const PageControls kFaxCompactControls{kFaxCompactRows, Count(kFaxCompactRows), kTabHelpContext, nullptr, nullptr, 0};

// The two buttons are set after the default activation so that their states are the last ones
// applied. Without a context the settings cannot be read, and the buttons stay as they are.
INT_PTR FaxSetActive(HWND page, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                     DispatchFrame* frame) {
  const INT_PTR result = pg_OnSetActiveNotify(page, message, wParam, lParam, pageClass, frame);
  if (frame && frame->context) pbk_UpdateFaxPageButtons(frame->context);
  return result;
}

}  // namespace

// Serves both the full and the compact fax page. It follows the same pattern as GuideProc, but
// with the sheet page kind and a single override.
INT_PTR CALLBACK dlg_FaxFeaturePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindSheet, &handler, &slot)) return 0;
  constexpr std::int32_t kSlotSetActive = 2;
  pg_OverrideHandler(FaxSetActive, kSlotSetActive, &handler, slot);
  return pg_Dispatch(page, message, wParam, lParam, PGC_FAX, kPageKindSheet, handler);
}

// The two templates differ in their dialog resource alone; procedure and page class are the same.
const PageTemplate kFaxPageTemplate{IDD_FAX_PAGE, dlg_FaxFeaturePageProc, PGC_FAX, kNoControl, 0, nullptr, 0};
const PageTemplate kFaxCompactPageTemplate{IDD_FAX_PAGE_COMPACT, dlg_FaxFeaturePageProc, PGC_FAX, kNoControl, 0,
                                           nullptr, 0};
// Both fax entries carry PGC_FAX, so the class does not tell them apart; the controls and template
// they point to do.
const WndInfo kFaxPageEntry{PGC_FAX, &kFaxControls, &kFaxPageTemplate};
const WndInfo kFaxCompactPageEntry{PGC_FAX, &kFaxCompactControls, &kFaxCompactPageTemplate};

// Unlike the fax entries, the guide entries carry no template, just the page class and its control
// table.
const WndInfo kGuidePage1Entry{kDialogGuide1, &kGuide1Controls, nullptr};
const WndInfo kGuidePage2Entry{kDialogGuide2, &kGuide2Controls, nullptr};
const WndInfo kGuidePage3Entry{kDialogGuide3, &kGuide3Controls, nullptr};

}  // namespace tarnui
