// Icon pictures on a page of the window model with a small stand-in store:
// the picture is made one icon large and subclassed at activation, every
// paint shows the current option's icon, applying or resetting the page
// gives the picture its own procedure back, and the option's palette is
// realized on the picture's device context when there is one.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "controls_fixture.h"
#include "res/controls_test_ids.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winuser.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/control_kit.h"
#include "tarnui/static_texts.h"

// A named namespace: the test programs are compiled in batches, where
// another file's helpers share the anonymous namespace.
namespace icon_pictures_test {

using namespace tarnui;

constexpr std::int32_t kIconPageClass = 40;
constexpr std::int16_t kHiddenState = kStateHidden;

// The store: one setting with three options, each with its own icon and
// palette, and the index of the current one.
struct IconStore {
  std::array<OptionEntry, 3> entries{};
  OptionList list{};
  std::int32_t current = 0;
  std::int16_t state = kStateEnabled;
};
IconStore& Store() {
  static IconStore store;
  return store;
}

const ControlItem kItems[] = {{271, 3}};
const IconPictureFormat kDraws = {kIconPictureDraws, 0, 0};
const IconPictureFormat kDrawsWithState = {kIconPictureDraws, kIconPictureStateBit, 0};
const IconPictureFormat kKeepsItsOwn = {0, 0, 0};
ControlRow g_rows[] = {
    {IDC_ICON_PICTURE, 1, kItems, kKindPalettePicture, nullptr, &kDraws, kNoControl, kNoControl, nullptr},
    {IDC_ICON_PLAIN, 1, kItems, kKindPalettePicture, nullptr, &kKeepsItsOwn, kNoControl, kNoControl, nullptr},
};

OptionList* RowOptionList(HWND, const ControlRow*) { return &Store().list; }
std::int32_t RowOptionIndex(HWND, const ControlRow*) { return Store().current; }
int RowItemState(HWND, const ControlRow*, std::int16_t* state) {
  *state = Store().state;
  return 1;
}
const ControlRow* FindRowById(HWND, std::int32_t pageClass, std::int32_t controlId) {
  if (pageClass != kIconPageClass) return nullptr;
  for (const ControlRow& row : g_rows)
    if (row.controlId == controlId) return &row;
  return nullptr;
}

ControlStoreOps MakeStore() {
  ControlStoreOps ops{};
  ops.rowItemState = RowItemState;
  ops.rowOptionList = RowOptionList;
  ops.rowOptionIndex = RowOptionIndex;
  ops.findRowById = FindRowById;
  return ops;
}
const ControlStoreOps kStore = MakeStore();

std::int32_t CallRow(HWND page, const ControlRow& row, UINT message, WPARAM wParam, LPARAM lParam) {
  CallContext context;
  pg_InitCallContext(&context, page, nullptr, kIconPageClass, static_cast<std::int32_t>(message), kPageKindModal);
  return ctl_PalettePictureProc(&context, message, wParam, lParam, &row, row.extra);
}

std::int32_t Notify(HWND page, const ControlRow& row, UINT code) {
  NMHDR header{page, 0, code};
  return CallRow(page, row, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}

INT_PTR CALLBACK IconPageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(page, DWLP_USER, lParam);
      return TRUE;
    case UIM_QUERYPAGECLASS:
      *reinterpret_cast<std::int32_t*>(lParam) = kIconPageClass;
      return TRUE;
    default:
      return FALSE;
  }
}

HICON MakeIcon(BYTE shade) {
  std::vector<BYTE> mask(32 * 4, 0x00);
  std::vector<BYTE> colour(32 * 32 * 4, shade);
  return CreateIcon(GetModuleHandleW(nullptr), 32, 32, 1, 32, mask.data(), colour.data());
}

HPALETTE MakePalette(BYTE shade) {
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[3];
  } palette{};
  palette.head.palVersion = 0x300;
  palette.head.palNumEntries = 4;
  for (int i = 0; i < 4; ++i) {
    PALETTEENTRY& e = i == 0 ? palette.head.palPalEntry[0] : palette.more[i - 1];
    e.peRed = e.peGreen = e.peBlue = static_cast<BYTE>(shade + i);
  }
  return CreatePalette(&palette.head);
}

class IconPictures : public tarnui::testing::WithResources {
 protected:
  void SetUp() override {
    WithResources::SetUp();
    tarnplat::ResetWindowModel();
    ctl_SetControlStore(&kStore);
    IconStore& store = Store();
    for (std::size_t i = 0; i < store.entries.size(); ++i) {
      store.entries[i] = OptionEntry{};
      store.entries[i].icon = MakeIcon(static_cast<BYTE>(40 * (i + 1)));
      store.entries[i].extra = MakePalette(static_cast<BYTE>(40 * (i + 1)));
    }
    store.list = OptionList{};
    store.list.functionId = 271;
    store.list.kind = 1;
    store.list.count = static_cast<std::int32_t>(store.entries.size());
    store.list.entries = store.entries.data();
    store.current = 0;
    store.state = kStateEnabled;
    ASSERT_EQ(itm_InitSettingsCopy(&settings_), 1);
    sheet_.permission = 1;
    session_ = itm_CreateSheetSession(nullptr, &sheet_, &settings_, nullptr);
    ASSERT_NE(session_, nullptr);
    page_ = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_ICON_PAGE), nullptr, IconPageProc,
                               reinterpret_cast<LPARAM>(session_));
    ASSERT_NE(page_, nullptr);
    ShowWindow(page_, SW_SHOW);
  }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    itm_DestroySheetSession(&session_);
    itm_FreeSettingsCopy(&settings_);
    for (OptionEntry& e : Store().entries) {
      if (e.icon) DestroyIcon(static_cast<HICON>(e.icon));
      if (e.extra) DeleteObject(static_cast<HPALETTE>(e.extra));
      e = OptionEntry{};
    }
    ctl_SetControlStore(nullptr);
    WithResources::TearDown();
  }
  HWND Picture(int id = IDC_ICON_PICTURE) { return GetDlgItem(page_, id); }
  WNDPROC ProcOf(HWND control) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrW(control, GWLP_WNDPROC)); }
  HICON Shown(HWND control) { return reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0)); }

  SheetState sheet_;
  SettingsCopy settings_;
  SheetSession* session_ = nullptr;
  HWND page_ = nullptr;
};

TEST_F(IconPictures, ActivationSubclassesAndEveryPaintShowsTheCurrentIcon) {
  HWND picture = Picture();
  const WNDPROC own = ProcOf(picture);
  EXPECT_EQ(Notify(page_, g_rows[0], PSN_SETACTIVE), 0);
  EXPECT_EQ(ProcOf(picture), ctl_IconPictureProc);
  RECT client{};
  GetClientRect(picture, &client);
  EXPECT_EQ(client.right - client.left, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(client.bottom - client.top, GetSystemMetrics(SM_CYICON));

  SendMessageW(picture, WM_PAINT, 0, 0);
  EXPECT_EQ(Shown(picture), Store().entries[0].icon);
  Store().current = 2;
  SendMessageW(picture, WM_PAINT, 0, 0);
  EXPECT_EQ(Shown(picture), Store().entries[2].icon);
  // Other messages still reach the picture's own procedure.
  SetWindowTextW(picture, u"x");
  WCHAR text[4] = {};
  GetWindowTextW(picture, text, 4);
  EXPECT_EQ(std::u16string(text), u"x");

  // A second activation keeps the one subclass.
  EXPECT_EQ(Notify(page_, g_rows[0], PSN_SETACTIVE), 0);
  EXPECT_EQ(ProcOf(picture), ctl_IconPictureProc);

  // Applying the page gives the picture its own procedure back.
  Notify(page_, g_rows[0], PSN_APPLY);
  EXPECT_EQ(ProcOf(picture), own);
  EXPECT_EQ(ctl_UnsubclassPicture(page_, IDC_ICON_PICTURE), 0);  // nothing kept any more
  // Reset after another activation does the same.
  Notify(page_, g_rows[0], PSN_SETACTIVE);
  Notify(page_, g_rows[0], PSN_RESET);
  EXPECT_EQ(ProcOf(picture), own);
}

TEST_F(IconPictures, APictureThatKeepsItsOwnDrawingIsNotSubclassed) {
  HWND plain = Picture(IDC_ICON_PLAIN);
  const WNDPROC own = ProcOf(plain);
  EXPECT_EQ(ctl_SubclassIconPicture(page_, &g_rows[1], &kKeepsItsOwn), 0);
  EXPECT_EQ(Notify(page_, g_rows[1], PSN_SETACTIVE), 0);
  EXPECT_EQ(ProcOf(plain), own);
  EXPECT_EQ(ctl_UnsubclassPicture(page_, IDC_ICON_PLAIN), 0);
  // Without options there is nothing to show: no subclass either.
  Store().list.count = 0;
  EXPECT_EQ(ctl_SubclassIconPicture(page_, &g_rows[0], &kDraws), 0);
  EXPECT_NE(ProcOf(Picture()), ctl_IconPictureProc);
}

TEST_F(IconPictures, RowExtraAndArgumentChecks) {
  const void* extra = nullptr;
  EXPECT_EQ(CallRow(page_, g_rows[0], UIM_GETROWEXTRA, IDC_ICON_PICTURE, reinterpret_cast<LPARAM>(&extra)), 0);
  EXPECT_EQ(extra, &kDraws);
  EXPECT_EQ(CallRow(page_, g_rows[0], UIM_GETROWEXTRA, IDC_ICON_PICTURE, 0), 1);
  ControlRow noFormat = g_rows[0];
  noFormat.extra = nullptr;
  EXPECT_EQ(CallRow(page_, noFormat, UIM_GETROWEXTRA, IDC_ICON_PICTURE, 0), 0);
  ControlRow noControl = g_rows[0];
  noControl.controlId = kNoControl;
  EXPECT_EQ(CallRow(page_, noControl, UIM_GETROWEXTRA, IDC_ICON_PICTURE, 0), 0);
}

// With flag bit 1 of A set and of B clear the row state is shown before the
// picture is redrawn.
TEST_F(IconPictures, InvalidationAppliesTheRowStateWhenAsked) {
  Store().state = kHiddenState;
  EXPECT_EQ(ctl_InvalidatePicture(page_, &g_rows[0], &kDraws), 1);
  EXPECT_TRUE(IsWindowVisible(Picture()));
  EXPECT_EQ(ctl_InvalidatePicture(page_, &g_rows[0], &kDrawsWithState), 1);
  EXPECT_FALSE(IsWindowVisible(Picture()));
  const IconPictureFormat stateCleared = {kIconPictureDraws, kIconPictureStateBit, kIconPictureStateBit};
  Store().state = kStateEnabled;
  EXPECT_EQ(ctl_InvalidatePicture(page_, &g_rows[0], &stateCleared), 1);
  EXPECT_FALSE(IsWindowVisible(Picture()));  // B's bit keeps the state as it was
}

// The option's palette goes to the picture's device context; a palette
// change of its own page is not answered, and an option without a palette
// realizes nothing.
TEST_F(IconPictures, PaletteRealizationNeedsTheOptionsPaletteAndADeviceContext) {
  Notify(page_, g_rows[0], PSN_SETACTIVE);
  EXPECT_EQ(ctl_RealizeOptionPalette(page_, &g_rows[0]), 4);  // the palette's four entries
  EXPECT_EQ(CallRow(page_, g_rows[0], WM_QUERYNEWPALETTE, 0, 0), 4);
  EXPECT_EQ(CallRow(page_, g_rows[0], WM_PALETTECHANGED, reinterpret_cast<WPARAM>(GetDesktopWindow()), 0), 4);
  EXPECT_EQ(CallRow(page_, g_rows[0], WM_PALETTECHANGED, reinterpret_cast<WPARAM>(page_), 0), 0);
  DeleteObject(static_cast<HPALETTE>(Store().entries[0].extra));
  Store().entries[0].extra = nullptr;  // the option has no palette
  EXPECT_EQ(ctl_RealizeOptionPalette(page_, &g_rows[0]), 0);
  Notify(page_, g_rows[0], PSN_RESET);  // the sheet closes: the picture is given back its procedure
}

}  // namespace icon_pictures_test
