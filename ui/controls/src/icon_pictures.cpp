// Icon pictures: a static that shows the icon of its setting's current
// option and realizes that option's palette. The picture is subclassed so
// that every paint takes the current icon; its own window procedure is kept
// in the page's picture list until the page is applied or reset.

#include "tarnplat/commctrl.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winuser.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/control_kit.h"
#include "tarnui/static_texts.h"

using namespace tarnui;

namespace {

// What the picture list keeps for a subclassed picture.
struct SavedPictureProc {
  // The procedure that takes over whatever the subclass does not finish itself;
  // ctl_IconPictureProc answers 0 when it is null.
  WNDPROC proc;
};

// lParam is tested before it is read as an NMHDR, so a notification without one matches no code.
bool IsNotify(UINT message, LPARAM lParam, UINT code) {
  return message == WM_NOTIFY && lParam && reinterpret_cast<const NMHDR*>(lParam)->code == code;
}

// Entries are keyed by page and control id together, so the same id on two pages has two entries.
SavedPictureProc* FindSaved(HWND page, std::int32_t controlId) {
  return static_cast<SavedPictureProc*>(pg_FindPageListData(kIconPictureList, page, controlId, 0));
}

// The row's current option list through the store, or null.
OptionList* RowList(HWND page, const ControlRow* row) {
  const ControlStoreOps* store = ctl_GetControlStore();
  return row && store && store->rowOptionList ? store->rowOptionList(page, row) : nullptr;
}

// The current option of the row: its list and index, or false.
bool CurrentOption(HWND page, const ControlRow* row, OptionList** list, std::int32_t* index) {
  const ControlStoreOps* store = ctl_GetControlStore();
  *list = RowList(page, row);
  // *list may already be set when this returns false, so callers go by the result and not by the
  // pointer. The index must lie inside the list: with 3 entries only 0 to 2 pass.
  if (!*list || !store->rowOptionIndex) return false;
  *index = store->rowOptionIndex(page, row);
  return *index >= 0 && *index < opt_GetEntryCount(*list);
}

}  // namespace

// Returns 1 only when the picture now runs ctl_IconPictureProc. The old procedure goes into the
// page list before the new one is set, because the new one looks it up on its very first message.
// ctl_PalettePictureProc asks FindSaved before calling this, so that a subclassed picture is not
// taken as its own predecessor.
int ctl_SubclassIconPicture(HWND page, const ControlRow* row, const IconPictureFormat* format) {
  if (!page || !row || !format || !pg_GetResourceModule()) return 0;
  OptionList* list = RowList(page, row);
  if (!list || opt_GetEntryCount(list) < 1) return 0;
  HWND control = GetDlgItem(page, row->controlId);
  if (!control) return 0;
  // The client area is made exactly one icon; the picture keeps its place.
  RECT window{}, client{};
  GetWindowRect(control, &window);
  GetClientRect(control, &client);
  // Window size less client size is what the border takes. A 36-pixel window with a 32-pixel
  // client area gives 4, and a 32-pixel icon then needs a window 36 wide.
  const int frameWidth = (window.right - window.left) - (client.right - client.left);
  const int frameHeight = (window.bottom - window.top) - (client.bottom - client.top);
  SetWindowPos(control, nullptr, 0, 0, GetSystemMetrics(SM_CXICON) + frameWidth,
               GetSystemMetrics(SM_CYICON) + frameHeight, SWP_NOMOVE | SWP_NOZORDER);
  auto* saved = static_cast<SavedPictureProc*>(GlobalAlloc(GPTR, sizeof(SavedPictureProc)));
  if (!saved) return 0;
  saved->proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC));
  // From here the list entry points to the block. A non-zero result means it was not taken, so the
  // block is freed here.
  if (pg_AddPageListData(kIconPictureList, page, row->controlId, 0, saved) != 0) {
    GlobalFree(saved);
    return 0;
  }
  if (format->subclass == kIconPictureDraws) {
    SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ctl_IconPictureProc));
    return 1;
  }
  // With another subclass value the procedure stays as it was. The entry leaves the list before
  // its memory goes, so no look-up can reach a freed block; the new size is kept.
  pg_RemovePageListData(kIconPictureList, page, row->controlId, 0);
  GlobalFree(saved);
  return 0;
}

int ctl_UnsubclassPicture(HWND page, std::int32_t controlId) {
  SavedPictureProc* saved = page ? FindSaved(page, controlId) : nullptr;
  if (!saved) return 0;
  // The old procedure goes back only while ours is the one in place, since writing over a later
  // subclass would cut that one off. A control that is already gone does not keep the entry from
  // being freed.
  if (HWND control = GetDlgItem(page, controlId))
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC)) == ctl_IconPictureProc)
      SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(saved->proc));
  pg_RemovePageListData(kIconPictureList, page, controlId, 0);
  GlobalFree(saved);
  return 1;
}

// WM_PAINT leaves the switch by break on purpose: only the icon is set here, and the saved
// procedure still gets the message. WM_SHOWWINDOW ends at the default window procedure and does
// not reach the saved one.
LRESULT CALLBACK ctl_IconPictureProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  const SavedPictureProc* saved = FindSaved(GetParent(control), GetDlgCtrlID(control));
  switch (message) {
    case WM_PAINT:
      ctl_PaintOptionIcon(control);
      break;
    case WM_SHOWWINDOW:
      DefWindowProcW(control, message, wParam, lParam);
      return 0;
    default:
      break;
  }
  return saved && saved->proc ? CallWindowProcW(saved->proc, control, message, wParam, lParam) : 0;
}

namespace {
// The icon of the picture's current option, or null.
HICON CurrentIcon(HWND control) {
  HWND page = GetParent(control);
  if (!page) return nullptr;
  // The start value survives if the page does not answer the query, and without a page class no
  // row can be looked up.
  std::int32_t pageClass = kPageClassOpenerGives;
  SendMessageW(page, UIM_QUERYPAGECLASS, 0, reinterpret_cast<LPARAM>(&pageClass));
  if (pageClass == kPageClassOpenerGives) return nullptr;
  const ControlStoreOps* store = ctl_GetControlStore();
  if (!store || !store->findRowById) return nullptr;
  const ControlRow* row = store->findRowById(page, pageClass, GetDlgCtrlID(control));
  OptionList* list = nullptr;
  std::int32_t index = -1;
  if (!CurrentOption(page, row, &list, &index)) return nullptr;
  return static_cast<HICON>(opt_GetEntryIcon(list, index));
}
}  // namespace

int ctl_PaintOptionIcon(HWND control) {
  if (!control) return 0;
  PAINTSTRUCT paint{};
  // BeginPaint validates the update region, so the pair runs even when there is no icon; otherwise
  // WM_PAINT would keep coming back.
  BeginPaint(control, &paint);
  HICON icon = CurrentIcon(control);
  if (icon) SendMessageW(control, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  EndPaint(control, &paint);
  return icon ? 1 : 0;
}

int ctl_RealizeOptionPalette(HWND page, const ControlRow* row) {
  OptionList* list = nullptr;
  std::int32_t index = -1;
  if (!page || !CurrentOption(page, row, &list, &index)) return 0;
  auto palette = static_cast<HPALETTE>(opt_GetEntryData(list, index));
  HWND control = GetDlgItem(page, row->controlId);
  if (!palette || !control) return 0;
  HDC dc = GetDC(control);
  if (!dc) return 0;
  UINT realized = 0;
  // A palette must be selected before it can be realized. The previous one goes back before the
  // device context is released, so the option's palette does not stay selected in it.
  if (HPALETTE previous = SelectPalette(dc, palette, FALSE)) {
    realized = RealizePalette(dc);
    SelectPalette(dc, previous, FALSE);
  }
  ReleaseDC(control, dc);
  return realized == GDI_ERROR ? 0 : static_cast<int>(realized);
}

int ctl_InvalidatePicture(HWND page, const ControlRow* row, const IconPictureFormat* format) {
  if (!page || !row || !format) return 0;
  // The row's state is applied only when the bit is set in flagsA and clear in flagsB, and only
  // then can a failure stop the repaint.
  if ((format->flagsA & kIconPictureStateBit) && !(format->flagsB & kIconPictureStateBit) &&
      !ctl_ApplyRowState(page, row, nullptr))
    return 0;
  HWND control = GetDlgItem(page, row->controlId);
  if (!control) return 0;
  InvalidateRect(control, nullptr, TRUE);
  return 1;
}

std::int32_t ctl_PalettePictureProc(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam,
                                    const ControlRow* row, const void* extra) {
  HWND page = pg_GetCallWindow(context);
  const auto* format = static_cast<const IconPictureFormat*>(extra);
  if (!page || !format || !row || row->controlId == kNoControl || row->controlId == 0) return 0;
  // Activation subclasses the picture if it is not subclassed yet, then goes on as a refresh by
  // rewriting the message. As apply and reset take the subclass away, the next activation puts it
  // back.
  if (IsNotify(message, lParam, PSN_SETACTIVE)) {
    if (!FindSaved(page, row->controlId) && !ctl_SubclassIconPicture(page, row, format)) return 0;
    message = UIM_REFRESH;
  }
  switch (message) {
    case UIM_REFRESH:
      ctl_RealizeOptionPalette(page, row);
      ctl_InvalidatePicture(page, row, format);
      return 0;
    case WM_NOTIFY:
      if (IsNotify(message, lParam, PSN_RESET) || IsNotify(message, lParam, PSN_APPLY))
        ctl_UnsubclassPicture(page, row->controlId);
      return 0;
    case WM_PALETTECHANGED: {
      // Only another window's palette is answered: realizing our own again
      // would go round in circles.
      const auto from = reinterpret_cast<HWND>(wParam);
      if (from == page || from == GetDlgItem(page, row->controlId)) return 0;
      [[fallthrough]];
    }
    case WM_QUERYNEWPALETTE: {
      const int realized = ctl_RealizeOptionPalette(page, row);
      // Zero means that no colour was mapped anew or that realizing failed; in both cases a
      // repaint would show nothing different.
      if (realized > 0) ctl_InvalidatePicture(page, row, format);
      return realized;
    }
    // Answers 1 when there is nowhere to write the pointer and 0 once it is written.
    case UIM_GETROWEXTRA:
      if (!lParam) return 1;
      *reinterpret_cast<const void**>(lParam) = format;
      return 0;
    default:
      return 0;
  }
}
