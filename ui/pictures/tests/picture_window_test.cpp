// Picture rows on a sheet page of the window model: subclassing, the hand
// cursor and clicks of pictures with a click value, the row's current value
// choosing the bitmap before it is applied, and a row that shows nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "res/picture_test_ids.h"
#include "pictures_ids.h"
#include "tarncore/fid.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/winlocale.h"
#include "tarncore/utils.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/control_kit_install.h"
#include "tarnui/feature_bitmaps.h"
#include "tarnui/list_controls.h"
#include "tarnui/push_buttons.h"
#include "tarnui/picture_compose.h"
#include "tarnui/picture_sources.h"
#include "tarnui/row_support.h"
#include "tarnui/picture_window.h"
#include "tarnui/testing/model_sheet.h"
#include "tarnui/testing/page_in_sheet.h"
#include "tarnui/tooltips.h"

// A named namespace: the test programs are compiled in batches, where
// another file's helpers share the anonymous namespace.
namespace picture_window_test {

using namespace tarnui;
using tarnplat::UiDriver;

constexpr std::int32_t kTestPageClass = 30;
constexpr WORD kFidStaple = 0x0140;
constexpr WORD kFidOrientation = 7;
constexpr WORD kFidColourMode = 0x010E;
constexpr WORD kFidFinisher = 0x1002;

const ControlItem kStapleItems[] = {{kFidStaple, 3}};
const ControlItem kNothingItems[] = {{kItemShowsNothing, 3}};
const ListFormat kStapleList = {kListModeOptions, 0, 0, kListStateIcons, nullptr, nullptr, nullptr, nullptr};
const PictureRowData kStaplePicture = {prv_StapleBitmap, 0, nullptr, IDC_PIC_TEST_STAPLE, 1, kBackgroundSnapshot, 1};
const PictureRowData kPlainPicture = {nullptr, IDB_LAYOUT_SHEET_P, nullptr, 0, 0, kBackgroundNone, 0};

const ControlRow kRows[] = {
    {IDC_PIC_TEST_STAPLE, 1, kStapleItems, kKindCombo, nullptr, &kStapleList, kNoControl, kNoControl, nullptr},
    {IDC_PIC_TEST_STAPLE_PICTURE, 1, kStapleItems, kKindPreview, nullptr, &kStaplePicture, kNoControl, kNoControl,
     nullptr},
    {IDC_PIC_TEST_PLAIN_PICTURE, 1, kStapleItems, kKindPreview, nullptr, &kPlainPicture, kNoControl, kNoControl,
     nullptr},
    {IDC_PIC_TEST_HIDDEN_PICTURE, 1, kNothingItems, kKindPreview, nullptr, &kPlainPicture, kNoControl, kNoControl,
     nullptr},
};
const ControlItem kOpenItems[] = {{0x9004, 3}};
const ModalDialogTarget kFinishingDialog = {&kDialog54Template, 0, 0};
const PushButtonAction kOpenFinishing = {kActionModalDialog, &kFinishingDialog};
const ModalDialogTarget kPaperDialog = {&kDialog53Template, 0, 0};
const PushButtonAction kOpenPaper = {kActionModalDialog, &kPaperDialog};
const ControlRow kRowsWithDialog[] = {
    kRows[0], kRows[1], kRows[2], kRows[3],
    {IDC_PIC_TEST_OPEN_FINISHING, 1, kOpenItems, kKindPushButton, nullptr, &kOpenFinishing, kNoControl, kNoControl,
     nullptr},
    {IDC_PIC_TEST_OPEN_PAPER, 1, kOpenItems, kKindPushButton, nullptr, &kOpenPaper, kNoControl, kNoControl, nullptr},
};
const PageControls kControls = {kRowsWithDialog, 6, kTabHelpContext, nullptr, nullptr, 0};
// A page whose plain picture is a finishing row.
constexpr std::int32_t kFinishingPageClass = 31;
const ControlRow kFinishingRows[] = {
    {IDC_PIC_TEST_PLAIN_PICTURE, 1, kStapleItems, kKindPreview, &prv_FinishingPictureProc, &kPlainPicture, kNoControl,
     kNoControl, nullptr},
};
const PageControls kFinishingControls = {kFinishingRows, 1, kTabHelpContext, nullptr, nullptr, 0};
const WndInfo kFinishingEntry = {kFinishingPageClass, &kFinishingControls, nullptr};
const WndInfo kEntry = {kTestPageClass, &kControls, nullptr};

template <std::int32_t PageClass>
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  INT_PTR result = 0;
  if (pg_LookupDefaultHandler(message, wParam, lParam, kPageKindSheet, &handler, &slot))
    result = pg_Dispatch(page, message, wParam, lParam, PageClass, kPageKindSheet, handler);
  // The page's fixed picture (the printer with its options), once the page
  // has its session.
  prv_PicturePageHandler(page, message, wParam, lParam, IDC_PIC_TEST_OPTIONS);
  return result;
}

constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(200, 10, 20);
constexpr COLORREF kBlue = RGB(10, 20, 200);
constexpr COLORREF kGreen = RGB(0, 180, 0);
constexpr COLORREF kWhite = RGB(250, 250, 250);

// A 24-bit packed DIB (top row first) as the model compiler's hex.
std::string DibHex(const std::vector<std::vector<COLORREF>>& rows) {
  const std::size_t h = rows.size(), w = rows[0].size(), stride = (w * 3 + 3) / 4 * 4;
  std::vector<BYTE> dib(40 + stride * h);
  const std::uint32_t header[] = {40, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
  std::memcpy(dib.data(), header, sizeof header);
  dib[12] = 1;   // planes
  dib[14] = 24;  // bits
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      BYTE* p = dib.data() + 40 + (h - 1 - y) * stride + x * 3;
      p[0] = static_cast<BYTE>((rows[y][x]) >> 16);
      p[1] = static_cast<BYTE>((rows[y][x]) >> 8);
      p[2] = static_cast<BYTE>(rows[y][x]);
    }
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (BYTE b : dib) {
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  return hex;
}

// Picture records of the illustration: a base always drawn, a mark drawn
// for colour OR stapling, another for colour AND stapling, and a picture
// whose DIB claims more rows than it holds (drawn for staple choice 5).
std::string IllustrationRecords() {
  std::string bad = DibHex({{kRed, kRed}, {kRed, kRed}});
  bad[16] = '9';  // a height of 0x92 rows
  return "record picture @pic_base\n  width 4\n  height 2\n  dib " +
         DibHex({{kWhite, kMagenta, kMagenta, kWhite}, {kWhite, kWhite, kWhite, kWhite}}) +
         "\nend\nrecord picture @pic_or\n  width 2\n  height 1\n  dib " + DibHex({{kRed, kMagenta}}) +
         "\nend\nrecord picture @pic_and\n  width 1\n  height 1\n  dib " + DibHex({{kGreen}}) +
         "\nend\nrecord picture @pic_bad\n  width 2\n  height 2\n  dib " + bad +
         "\nend\n"
         "record placed-picture @pp_base\n  x 0\n  y 0\n  picture @pic_base\nend\n"
         "record placed-picture @pp_or\n  when 0x010E eq u16 2 join or\n  when 0x0140 eq u16 1 join end\n"
         "  x 1\n  y 0\n  picture @pic_or\nend\n"
         "record placed-picture @pp_and\n  when 0x010E eq u16 2 join and\n  when 0x0140 eq u16 1 join end\n"
         "  x 3\n  y 1\n  picture @pic_and\nend\n"
         "record placed-picture @pp_bad\n  when 0x0140 eq u16 5 join end\n  picture @pic_bad\nend\n";
}

HWND PageOf(HWND frame) {
  HWND control = UiDriver::FindControl(frame, IDC_PIC_TEST_STAPLE_PICTURE);
  return control ? GetParent(control) : nullptr;
}

class PictureRows : public ::testing::Test {
 protected:
  void SetUp() override {
    ctl_InstallControlKit();
    prv_RegisterPictureKind();
    sheet_testing::OpenModelSheet(driver_, Source(), "PICW.DDD", "PICWFAM.DDD",
                                  {0, 1, kTestPageClass}, {&kEntry, &kFinishingEntry, &kDialog53Info, &kDialog54Info}, &model_, &printer_, &sheet_,
                                  &session_);
    if (HasFatalFailure()) return;
    Set(kFidStaple, 0);
    Set(kFidOrientation, 1);
    Set(kFidFinisher, 1);  // stapling needs the finisher
  }
  void TearDown() override {
    tarnplat::ResetWindowModel();
    ctl_FreeIconPanelTips(&sheet_);
    tarnui::sheet_testing::CloseModelSheet(driver_, model_, printer_, &sheet_, &session_);
    ctl_UninstallControlKit();
  }

  // The sample's own printer picture makes way for the base above.
  virtual std::string Source() {
    return tarn::testing::WithoutRecords(tarn::testing::SampleModelSource(), {"@pp_printer"}) + IllustrationRecords();
  }

  void Set(WORD id, std::int64_t value) {
    const WORD type = sheet_testing::SettingType(session_, id);
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id, type, value), 0);
  }

  void Run(std::vector<UiDriver::Step> steps, bool finishingPage = false) {
    tarnui::sheet_testing::RunPageInSheet(session_, IDD_PIC_TEST_PAGE,
                                          finishingPage ? PageProc<kFinishingPageClass> : PageProc<kTestPageClass>,
                                          u"Pictures", std::move(steps), IDCANCEL);
  }

  // The staple picture's bitmap ID for the row's current value.
  static UiDriver::Step StapleBitmap(std::int32_t* out) {
    return UiDriver::Do("read the staple picture", [out](HWND frame) {
      *out = prv_MapRowValueToBitmapByOrientation(PageOf(frame), kStapleMap.entries, kStapleMap.count,
                                                  IDC_PIC_TEST_STAPLE_PICTURE);
      return true;
    });
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_;
  SheetSession* session_ = nullptr;
};

TEST_F(PictureRows, PicturesAreSubclassedWithTheirRows) {
  bool subclassed = false, rowKept = false, previousKept = false;
  Run({UiDriver::Do("look at the pictures", [&](HWND frame) {
    HWND picture = UiDriver::FindControl(frame, IDC_PIC_TEST_STAPLE_PICTURE);
    subclassed = GetWindowLongPtrW(picture, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&prv_PictureWindowProc);
    rowKept = GetPropW(picture, kPictureRowProperty) == &kRowsWithDialog[1];
    previousKept = sheet_.picturePreviousProc != nullptr && sheet_.picturePreviousProc != &prv_PictureWindowProc;
    // Subclassing again keeps the control's own procedure as the previous one.
    EXPECT_EQ(prv_SubclassPicture(PageOf(frame), IDC_PIC_TEST_STAPLE_PICTURE), 1);
    EXPECT_NE(sheet_.picturePreviousProc, &prv_PictureWindowProc);
    return true;
  })});
  EXPECT_TRUE(subclassed);
  EXPECT_TRUE(rowKept);
  EXPECT_TRUE(previousKept);
}

TEST_F(PictureRows, ClickValueShowsTheHandAndClickCyclesTheChoice) {
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  ASSERT_NE(hand, nullptr);
  LRESULT withValue = 0, without = 0;
  HCURSOR afterWith = nullptr, afterWithout = nullptr;
  std::int32_t before = 0, after = 0;
  Run({StapleBitmap(&before), UiDriver::Do("point at the pictures", [&](HWND frame) {
         SetCursor(nullptr);
         without = SendMessageW(UiDriver::FindControl(frame, IDC_PIC_TEST_PLAIN_PICTURE), WM_SETCURSOR, 0, 0);
         afterWithout = GetCursor();
         withValue = SendMessageW(UiDriver::FindControl(frame, IDC_PIC_TEST_STAPLE_PICTURE), WM_SETCURSOR, 0, 0);
         afterWith = GetCursor();
         // A click on the plain picture posts nothing; on the staple picture
         // it asks the page to step the staple choice.
         SendMessageW(UiDriver::FindControl(frame, IDC_PIC_TEST_PLAIN_PICTURE), WM_LBUTTONDOWN, 0, 0);
         MSG msg;
         EXPECT_FALSE(PeekMessageW(&msg, PageOf(frame), UIM_PICTURECLICK, UIM_PICTURECLICK, PM_NOREMOVE));
         SendMessageW(UiDriver::FindControl(frame, IDC_PIC_TEST_STAPLE_PICTURE), WM_LBUTTONDOWN, 0, 0);
         EXPECT_TRUE(PeekMessageW(&msg, PageOf(frame), UIM_PICTURECLICK, UIM_PICTURECLICK, PM_NOREMOVE));
         EXPECT_EQ(msg.wParam, static_cast<WPARAM>(IDC_PIC_TEST_STAPLE));
         return true;
       }),
       StapleBitmap(&after)});
  EXPECT_EQ(without, 0);
  EXPECT_EQ(afterWithout, nullptr);
  EXPECT_EQ(withValue, 1);
  EXPECT_EQ(afterWith, hand);
  EXPECT_EQ(before, 5363);  // no staple
  EXPECT_NE(after, before);
  EXPECT_NE(after, kNoBitmap);
}

TEST_F(PictureRows, TheComboChoiceChangesThePictureBeforeApply) {
  std::int32_t before = 0, after = 0;
  Run({StapleBitmap(&before), UiDriver::SelectItem(IDC_PIC_TEST_STAPLE, 1), StapleBitmap(&after)});
  EXPECT_EQ(before, 5363);
  // The sample printer's second staple choice, in portrait.
  EXPECT_NE(after, before);
  bool portraitId = false;
  for (std::int32_t i = 0; i < kStapleMap.count; ++i) portraitId |= kStapleMap.entries[i].portraitId == after;
  EXPECT_TRUE(portraitId);
  // Nothing was applied: the session's settings still say no staple.
  EXPECT_EQ(sheet_testing::SettingValue(session_, kFidStaple), 0);
}

TEST_F(PictureRows, OrientationPicksTheSecondBitmap) {
  Set(kFidOrientation, 2);
  std::int32_t id = 0;
  Run({UiDriver::SelectItem(IDC_PIC_TEST_STAPLE, 1), StapleBitmap(&id)});
  bool otherId = false;
  for (std::int32_t i = 0; i < kStapleMap.count; ++i)
    otherId |= kStapleMap.entries[i].otherId == id && kStapleMap.entries[i].portraitId != id;
  EXPECT_TRUE(otherId) << id;
}

TEST_F(PictureRows, ARowShowingNothingStaysHidden) {
  bool hiddenShown = true, plainShown = false;
  Run({UiDriver::Do("look", [&](HWND frame) {
    hiddenShown = IsWindowVisible(UiDriver::FindControl(frame, IDC_PIC_TEST_HIDDEN_PICTURE)) != FALSE;
    plainShown = IsWindowVisible(UiDriver::FindControl(frame, IDC_PIC_TEST_PLAIN_PICTURE)) != FALSE;
    return true;
  })});
  EXPECT_FALSE(hiddenShown);
  EXPECT_TRUE(plainShown);
}

TEST_F(PictureRows, CallbacksRefuseControlsWithoutRows) {
  int rc = -1;
  PictureLayer* layers = reinterpret_cast<PictureLayer*>(1);
  Run({UiDriver::Do("ask for a picture of no row", [&](HWND frame) {
    HPALETTE palette = nullptr;
    rc = prv_StapleBitmap(pg_GetResourceModule(), PageOf(frame), 4999, &layers, &palette);
    return true;
  })});
  EXPECT_EQ(rc, kPicFailed);
  EXPECT_EQ(layers, nullptr);
}

TEST_F(PictureRows, EraseTakesASnapshotThatTheRecordOwns) {
  struct Seen {
    bool taken = false, bareBitmap = false;
    std::int32_t eraseParent = -1;
  };
  auto look = [](HWND control) {
    Seen seen;
    if (SubclassRecord* r = pg_FindSubclassRecord(control)) {
      seen.taken = true;
      seen.bareBitmap = r->objects[0] == nullptr && r->objects[kSnapshotBitmapSlot] != nullptr;
      seen.eraseParent = r->values[kSnapshotEraseSlot];
    }
    return seen;
  };
  Seen rowFirst, rowAgain, fixedFirst, fixedAgain;
  bool subclassed = false;
  Run({UiDriver::Do("erase the pictures", [&](HWND frame) {
    SheetState* sheet = pg_GetSheetState(PageOf(frame));
    for (int id : {IDC_PIC_TEST_STAPLE_PICTURE, IDC_PIC_TEST_OPTIONS}) {
      HWND control = UiDriver::FindControl(frame, id);
      if (SubclassRecord* old = pg_FindSubclassRecord(control)) pg_RemoveBrushRecord(sheet, old->controlId);
    }
    HWND picture = UiDriver::FindControl(frame, IDC_PIC_TEST_STAPLE_PICTURE);
    HWND options = UiDriver::FindControl(frame, IDC_PIC_TEST_OPTIONS);
    subclassed = GetWindowLongPtrW(options, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&prv_PictureWindowProc);
    // The first erase takes a snapshot; the next one replaces it and, since
    // the old one was not sticky, asks for the page behind to be repainted
    // (the row's snapshot flag and the options picture ask for that).
    EXPECT_EQ(SendMessageW(picture, WM_ERASEBKGND, 0, 0), 1);
    rowFirst = look(picture);
    EXPECT_EQ(SendMessageW(picture, WM_ERASEBKGND, 0, 0), 1);
    rowAgain = look(picture);
    EXPECT_EQ(SendMessageW(options, WM_ERASEBKGND, 0, 0), 1);
    fixedFirst = look(options);
    EXPECT_EQ(SendMessageW(options, WM_ERASEBKGND, 0, 0), 1);
    fixedAgain = look(options);
    // Invalidating takes the flag and keeps it as sticky: the next erase
    // then leaves the page alone.
    EXPECT_EQ(prv_InvalidatePicture(PageOf(frame), IDC_PIC_TEST_OPTIONS), kPicDone);
    if (SubclassRecord* r = pg_FindSubclassRecord(options)) {
      EXPECT_EQ(r->values[kSnapshotEraseSlot], 0);
      EXPECT_EQ(r->values[kSnapshotStickySlot], 1);
    }
    EXPECT_EQ(SendMessageW(options, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(look(options).eraseParent, 0);
    EXPECT_EQ(prv_InvalidatePicture(PageOf(frame), 4999), kPicFailed);
    return true;
  })});
  EXPECT_TRUE(subclassed);
  EXPECT_TRUE(rowFirst.taken);
  EXPECT_TRUE(rowFirst.bareBitmap);
  EXPECT_EQ(rowFirst.eraseParent, 0);
  EXPECT_TRUE(rowAgain.taken);
  EXPECT_EQ(rowAgain.eraseParent, 1);
  EXPECT_TRUE(fixedFirst.taken);
  EXPECT_EQ(fixedFirst.eraseParent, 0);
  EXPECT_EQ(fixedAgain.eraseParent, 1);
}

TEST_F(PictureRows, PreviewIconFollowsTheGutterSettings) {
  Set(267, 1);
  Set(437, 0);
  const std::size_t liveBefore = tarnplat::LiveIconCount();
  HICON shown = nullptr, again = nullptr, cleared = reinterpret_cast<HICON>(1);
  int chosen = -1;
  std::size_t liveWhileShown = 0;
  Run({UiDriver::Do("set the icon", [&](HWND frame) {
    HWND page = PageOf(frame);
    HWND control = UiDriver::FindControl(frame, IDC_PIC_TEST_GUTTER_ICON);
    EXPECT_EQ(prv_PreviewIconId(page, IDC_PIC_TEST_GUTTER_ICON, &chosen), kPicDone);
    uiu_SetStaticIconFromItem(page, UIM_REFRESH, 0, IDC_PIC_TEST_GUTTER_ICON, prv_PreviewIconId);
    shown = reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0));
    // Setting it again replaces (and frees) the first one, and keeps the new.
    uiu_SetStaticIconFromItem(page, UIM_REFRESH, 0, IDC_PIC_TEST_GUTTER_ICON, prv_PreviewIconId);
    again = reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0));
    liveWhileShown = tarnplat::LiveIconCount();
    ICONINFO info{};
    EXPECT_TRUE(GetIconInfo(again, &info));
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    // The sheet closing takes the icon down.
    NMHDR reset{};
    reset.code = static_cast<UINT>(PSN_RESET);
    uiu_SetStaticIconFromItem(page, WM_NOTIFY, reinterpret_cast<LPARAM>(&reset), IDC_PIC_TEST_GUTTER_ICON,
                              prv_PreviewIconId);
    cleared = reinterpret_cast<HICON>(SendMessageW(control, STM_GETICON, 0, 0));
    return true;
  })});
  EXPECT_NE(chosen, 0);
  EXPECT_NE(shown, nullptr);
  EXPECT_NE(again, nullptr);
  EXPECT_EQ(liveWhileShown, liveBefore + 1);  // one icon at a time
  EXPECT_EQ(cleared, nullptr);
  EXPECT_EQ(tarnplat::LiveIconCount(), liveBefore);
}

// The colour-adjustment sample: loaded while its page is active, drawn
// through its colour table adjusted by the settings (grey in grey mode).
TEST_F(PictureRows, ColourSampleFollowsTheAdjustment) {
  constexpr WORD kBrightness = 274, kPerKind = 1314;
  Set(kPerKind, 0);
  Set(kFidColourMode, 2);
  auto pixel = [](PictureLayer* layers) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, layers[0].bitmap);
    const COLORREF c = GetPixel(dc, 5, 3);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
  };
  COLORREF plain = 0, brighter = 0, grey = 0;
  int loaded = -1, withoutSample = -1;
  Run({UiDriver::Do("draw the sample", [&](HWND frame) {
    HWND page = PageOf(frame);
    HMODULE module = pg_GetResourceModule();
    PictureLayer* layers = nullptr;
    HPALETTE palette = nullptr;
    withoutSample = prv_ColourAdjustPicture(module, page, kCtlColourAdjustSample, &layers, &palette);
    loaded = prv_LoadColourSample(page);
    auto draw = [&](COLORREF* out) {
      PictureLayer* l = nullptr;
      HPALETTE p = nullptr;
      EXPECT_EQ(prv_ColourAdjustPicture(module, page, kCtlColourAdjustSample, &l, &p), kPicDone);
      EXPECT_NE(p, nullptr);  // the sample draws through its palette
      if (l) *out = pixel(l);
      prv_FreeGdiObjectList(l);
      if (p) DeleteObject(p);
    };
    draw(&plain);
    Set(kBrightness, 60);
    draw(&brighter);
    Set(kFidColourMode, 1);
    draw(&grey);
    prv_FreeColourSample(page);
    EXPECT_EQ(pg_GetSheetState(page)->colourSample, nullptr);
    return true;
  })});
  EXPECT_EQ(withoutSample, kPicFailed);
  EXPECT_EQ(loaded, kPicDone);
  auto sum = [](COLORREF c) { return (c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF); };
  EXPECT_GT(sum(brighter), sum(plain));
  EXPECT_EQ(grey & 0xFF, (grey >> 8) & 0xFF);
  EXPECT_EQ(grey & 0xFF, (grey >> 16) & 0xFF);
}

// Dialog 54 from the resource file: its staple picture follows the staple
// choice made in the dialog, and a click on it steps the choice; OK hands
// the choice back to the page.
TEST_F(PictureRows, FinishingDialogPictures) {
  std::int32_t before = 0, chosen = 0, clicked = 0;
  auto staple = [](std::int32_t* out) {
    return UiDriver::Do("read the dialog's staple picture", [out](HWND dialog) {
      HWND picture = UiDriver::FindControl(dialog, IDC_PIC54_STAPLE_PICTURE);
      *out = picture ? prv_MapRowValueToBitmapByOrientation(GetParent(picture), kStapleMap.entries,
                                                            kStapleMap.count, IDC_PIC54_STAPLE_PICTURE)
                     : -1;
      return picture != nullptr;
    });
  };
  Run({UiDriver::Click(IDC_PIC_TEST_OPEN_FINISHING), staple(&before), UiDriver::SelectItem(IDC_PIC54_STAPLE, 1),
       staple(&chosen), UiDriver::Do("click the staple picture", [](HWND dialog) {
         SendMessageW(UiDriver::FindControl(dialog, IDC_PIC54_STAPLE_PICTURE), WM_LBUTTONDOWN, 0, 0);
         return true;
       }),
       staple(&clicked), UiDriver::Click(1092)});
  EXPECT_EQ(before, 5363);
  EXPECT_NE(chosen, before);
  EXPECT_NE(chosen, kNoBitmap);
  EXPECT_NE(clicked, chosen);
  EXPECT_NE(clicked, kNoBitmap);
}

// The colour preview, the page layout and the finishing picture read the
// page's settings.
TEST_F(PictureRows, SettingSourcesReadThePage) {
  constexpr WORD kColourClass = 271;
  struct Result {
    int status = -1;
    std::size_t layers = 0;
  };
  auto draw = [](PictureBitmapFn source, std::int32_t control, Result* out) {
    return UiDriver::Do("draw", [source, control, out](HWND frame) {
      PictureLayer* layers = nullptr;
      HPALETTE palette = nullptr;
      out->status = source(pg_GetResourceModule(), PageOf(frame), control, &layers, &palette);
      for (PictureLayer* l = layers; l && l->bitmap; ++l) ++out->layers;
      prv_FreeGdiObjectList(layers);
      if (palette) DeleteObject(palette);
      return true;
    });
  };
  // Grey with colour class 1 has a preview; with 1032 it has none.
  Set(kFidColourMode, 1);
  Set(kColourClass, 1);
  Result grey, photo, layout, finishing;
  Run({draw(prv_ColourPreviewPicture, IDC_PIC_TEST_PLAIN_PICTURE, &grey),
       UiDriver::Do("photo class", [this](HWND) {
         Set(kColourClass, 1032);
         return true;
       }),
       draw(prv_ColourPreviewPicture, IDC_PIC_TEST_PLAIN_PICTURE, &photo),
       draw(prv_PageLayoutPicture, IDC_PIC_TEST_PLAIN_PICTURE, &layout),
       draw(prv_FinishingPicture, IDC_PIC_TEST_PLAIN_PICTURE, &finishing)});
  EXPECT_EQ(grey.status, kPicDone);
  EXPECT_EQ(grey.layers, 1u);
  EXPECT_EQ(photo.status, kPicFailed);
  EXPECT_EQ(photo.layers, 0u);
  // At least the sheet; every layer the tables name is in the resource file.
  EXPECT_EQ(layout.status, kPicDone);
  EXPECT_GE(layout.layers, 1u);
  EXPECT_LE(layout.layers, static_cast<std::size_t>(kLayoutMaxLayers));
  // The sample is no model of kind 3 or 4: it has no finishing pictures.
  EXPECT_EQ(finishing.status, kPicNoResource);
}

// The finishing state as the pictures read it: constrained settings that
// the engine accepts keep their values.
TEST_F(PictureRows, FinishingStateReadsTheSettings) {
  FinishingState state{};
  int read = 0;
  Run({UiDriver::Do("read", [&](HWND frame) {
    read = prv_ReadFinishingState(PageOf(frame), &state);
    return true;
  })});
  ASSERT_EQ(read, 1);
  EXPECT_EQ(state.orientation, 1);
  EXPECT_EQ(state.pagesPerSheet, sheet_testing::SettingValue(session_, 295));
  EXPECT_EQ(state.layout, sheet_testing::SettingValue(session_, 321));
}

// The page's picture: each picture control paints its layers over its
// place (the plain picture copies its bitmap, magenta included; the options
// picture composes the model's illustration with magenta transparent).
TEST_F(PictureRows, PicturesPaintIntoThePagesPicture) {
  Set(kFidColourMode, 2);
  Set(kFidStaple, 1);  // with the finisher the fixture fits: the page opens stapled
  tarnplat::Picture picture;
  POINT plain{}, options{};
  Run({UiDriver::Do("take the page's picture", [&](HWND frame) {
    HWND page = PageOf(frame);
    for (auto [id, at] : {std::pair{IDC_PIC_TEST_PLAIN_PICTURE, &plain}, std::pair{IDC_PIC_TEST_OPTIONS, &options}}) {
      *at = POINT{0, 0};
      MapWindowPoints(UiDriver::FindControl(frame, id), page, at, 1);
    }
    EXPECT_TRUE(tarnplat::DrawWindow(page, &picture));
    if (const char* png = std::getenv("TARN_PICTURES_PNG")) tarnplat::WriteWindowPng(page, png);
    return true;
  })});
  ASSERT_GT(picture.width, 0);
  auto at = [&](POINT origin, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(origin.y + y) * static_cast<std::size_t>(picture.width) +
                           static_cast<std::size_t>(origin.x + x)) * 3;
    return RGB(picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]);
  };
  // The sheet layer: magenta corner, black frame, white paper.
  EXPECT_EQ(at(plain, 0, 0), kMagenta);
  EXPECT_EQ(at(plain, 1, 1), RGB(0, 0, 0));
  EXPECT_EQ(at(plain, 5, 5), RGB(255, 255, 255));
  // The illustration: the base's white, the or-record's red, the and-record's
  // green; where the base is magenta and nothing lies over it, the page shows.
  EXPECT_EQ(at(options, 0, 0), kWhite);
  EXPECT_EQ(at(options, 1, 0), kRed);
  EXPECT_EQ(at(options, 3, 1), kGreen);
  EXPECT_NE(at(options, 2, 0), kMagenta);
}

// Before Windows XP no snapshot is taken: a picture over a snapshot then
// draws without a background.
TEST_F(PictureRows, NoSnapshotBeforeXp) {
  tarnplat::OsVersionSetting old;
  old.major = 5;
  old.minor = 0;
  old.build = 2195;
  tarnplat::SetOsVersion(old);
  tarncore::testing::ResetProcessCaches();
  bool taken = true;
  int saved = -1;
  Run({UiDriver::Do("erase", [&](HWND frame) {
    HWND picture = UiDriver::FindControl(frame, IDC_PIC_TEST_STAPLE_PICTURE);
    if (SubclassRecord* r = pg_FindSubclassRecord(picture))
      pg_RemoveBrushRecord(pg_GetSheetState(PageOf(frame)), r->controlId);
    EXPECT_EQ(SendMessageW(picture, WM_ERASEBKGND, 0, 0), 1);
    saved = prv_SaveBackground(picture, 0, 0);
    taken = pg_FindSubclassRecord(picture) != nullptr;
    return true;
  })});
  tarnplat::ResetLocaleAndOsSettings();
  tarncore::testing::ResetProcessCaches();
  EXPECT_EQ(saved, kPicDone);
  EXPECT_FALSE(taken);
}

// Dialog 53: its paper combo box changes the paper, and OK hands it back.
TEST_F(PictureRows, PaperDialogRows) {
  constexpr WORD kPaperSize = 8;
  const std::int64_t before = sheet_testing::SettingValue(session_, kPaperSize);
  int entries = 0, shown = -1;
  std::int64_t after = before;
  Run({UiDriver::Click(IDC_PIC_TEST_OPEN_PAPER), UiDriver::Do("count the papers", [&](HWND dialog) {
         HWND combo = UiDriver::FindControl(dialog, IDC_PIC53_PAPER);
         entries = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
         shown = static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
         return entries > 2;
       }),
       UiDriver::SelectItem(IDC_PIC53_PAPER, 0), UiDriver::SelectItem(IDC_PIC53_PAPER, 2),
       UiDriver::Click(1092), UiDriver::Do("read the page's paper", [&](HWND) {
         after = sheet_testing::SettingValue(session_, kPaperSize);
         return true;
       })});
  EXPECT_GT(entries, 2);
  EXPECT_GE(shown, 0);  // the dialog shows the current paper
  // Entry 2 differs from entry 0; one of them is not the paper it started with.
  EXPECT_NE(after, before) << "shown " << shown;
}

// A model of kind 3 has finishing pictures: one page a sheet shows the
// first picture of the size rows.
class KindThreePictureRows : public PictureRows {
 protected:
  std::string Source() override {
    std::string source = PictureRows::Source();
    const std::string kind = "section 23 0";
    const std::size_t at = source.find(kind);
    if (at != std::string::npos) source.replace(at, kind.size(), "section 23 2");
    return source;
  }
};

TEST_F(KindThreePictureRows, FinishingPicture) {
  Set(295, 1);
  Set(321, 0);
  int status = -1;
  std::size_t layers = 0;
  Run({UiDriver::Do("draw", [&](HWND frame) {
    PictureLayer* list = nullptr;
    HPALETTE palette = nullptr;
    status = prv_FinishingPicture(pg_GetResourceModule(), PageOf(frame), IDC_PIC_TEST_PLAIN_PICTURE, &list, &palette);
    for (PictureLayer* l = list; l && l->bitmap; ++l) ++layers;
    prv_FreeGdiObjectList(list);
    if (palette) DeleteObject(palette);
    return true;
  })});
  EXPECT_EQ(status, kPicDone);
  EXPECT_EQ(layers, 1u);
}

// The model's linked pictures: the logo (section 1) and the dialog picture
// (section 40), each one layer at (0, 0) of the model's size.
TEST_F(PictureRows, ModelLinkedPictures) {
  struct Got {
    int status = -1;
    std::int32_t w = 0, h = 0;
    std::size_t layers = 0;
  } logo, link, none;
  auto draw = [](PictureBitmapFn source, std::int32_t control, Got* out) {
    return UiDriver::Do("draw", [=](HWND frame) {
      PictureLayer* layers = nullptr;
      HPALETTE palette = nullptr;
      out->status = source(pg_GetResourceModule(), PageOf(frame), control, &layers, &palette);
      for (PictureLayer* l = layers; l && l->bitmap; ++l) {
        ++out->layers;
        BITMAP b{};
        GetObjectW(l->bitmap, sizeof b, &b);
        out->w = b.bmWidth;
        out->h = b.bmHeight;
        EXPECT_EQ(l->x, 0);
        EXPECT_EQ(l->y, 0);
      }
      prv_FreeGdiObjectList(layers);
      if (palette) DeleteObject(palette);
      return true;
    });
  };
  Run({draw(prv_ModelSectionPicture, IDC_PIC_TEST_PLAIN_PICTURE, &logo),
       draw(prv_ModelLinkPicture, IDC_PIC_TEST_PLAIN_PICTURE, &link),
       draw(prv_ModelLinkPicture, kNoControl, &none)});
  EXPECT_EQ(logo.status, kPicDone);
  EXPECT_EQ(logo.layers, 1u);
  EXPECT_EQ(logo.w, 48);
  EXPECT_EQ(logo.h, 32);
  EXPECT_EQ(link.status, kPicDone);
  EXPECT_EQ(link.layers, 1u);
  EXPECT_EQ(link.w, 16);
  EXPECT_EQ(link.h, 12);
  EXPECT_EQ(none.status, kPicFailed);
}

// A finishing row places a static over its picture: centred for a model
// without finishing pictures (where the settings' icons show instead).
TEST_F(PictureRows, FinishingRowPlacesItsStatic) {
  bool placed = false, centred = false, subclassed = false, tips = false;
  Run({UiDriver::Do("look", [&](HWND frame) {
        tips = pg_GetIconPanelTips(pg_GetSheetState(PageOf(frame))) != nullptr;
        HWND placeholder = UiDriver::FindControl(frame, kCtlFinishingPlaceholder);
        placed = placeholder != nullptr;
        centred = placeholder && (GetWindowLongW(placeholder, GWL_STYLE) & SS_CENTERIMAGE) != 0;
        HWND picture = UiDriver::FindControl(frame, IDC_PIC_TEST_PLAIN_PICTURE);
        subclassed = GetWindowLongPtrW(picture, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&prv_PictureWindowProc);
        return true;
      })},
      true);
  EXPECT_TRUE(placed);
  EXPECT_TRUE(centred);  // the sample is of kind 1
  EXPECT_TRUE(subclassed);
  EXPECT_TRUE(tips);  // the settings icon panel's tips instead of a picture
}

// The layers of the illustration for the current settings.
struct Illustration {
  int status = -1;
  std::vector<PictureLayer> layers;
  std::vector<COLORREF> pixels;  // composed over blue, 4 x 2, rows top first
};

TEST_F(PictureRows, ModelIllustrationDrawsTheRecordsWhoseConditionsHold) {
  struct Case {
    std::int64_t colour, staple;
    std::int32_t control;
    int status;
    std::vector<std::pair<std::int32_t, std::int32_t>> positions;
  };
  const Case cases[] = {
      {2, 0, IDC_PIC_TEST_OPTIONS, kPicDone, {{0, 0}, {1, 0}}},          // colour: the or-record
      {1, 1, IDC_PIC_TEST_OPTIONS, kPicDone, {{0, 0}, {1, 0}}},          // stapling: the or-record
      {2, 1, IDC_PIC_TEST_OPTIONS, kPicDone, {{0, 0}, {1, 0}, {3, 1}}},  // both: and-record too
      {1, 0, IDC_PIC_TEST_OPTIONS, kPicDone, {{0, 0}}},
      {2, 1, kCtlOptionsPictureAlt, kPicDone, {{0, 0}}},  // options only: the others count as false
      {1, 5, IDC_PIC_TEST_OPTIONS, kPicRecordUnreadable, {}},  // the DIB does not check
  };
  Set(kFidFinisher, 0);  // the sample's own finisher picture stays out
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "colour " << c.colour << " staple " << c.staple << " control " << c.control);
    Set(kFidColourMode, c.colour);
    Set(kFidStaple, c.staple);
    Illustration got;
    Run({UiDriver::Do("draw the illustration", [&](HWND frame) {
      PictureLayer* layers = nullptr;
      HPALETTE palette = nullptr;
      got.status = prv_ModelIllustration(pg_GetResourceModule(), PageOf(frame), c.control, &layers, &palette);
      for (PictureLayer* l = layers; l && l->bitmap; ++l) got.layers.push_back(*l);
      if (layers) {
        // Composed over blue with magenta as the transparent colour.
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, -2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        HDC dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        HBITMAP target = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, target);
        HBRUSH blue = CreateSolidBrush(kBlue);
        const RECT all{0, 0, 4, 2};
        FillRect(dc, &all, blue);
        DeleteObject(blue);
        EXPECT_EQ(prv_ComposeLayers(nullptr, nullptr, dc, &all, layers, palette, 1, 0, 0), kPicDone);
        for (int y = 0; y < 2; ++y)
          for (int x = 0; x < 4; ++x) got.pixels.push_back(GetPixel(dc, x, y));
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
      }
      prv_FreeGdiObjectList(layers);
      if (palette) DeleteObject(palette);
      return true;
    })});
    EXPECT_EQ(got.status, c.status);
    ASSERT_EQ(got.layers.size(), c.positions.size());
    for (std::size_t i = 0; i < c.positions.size(); ++i) {
      EXPECT_EQ(got.layers[i].x, c.positions[i].first);
      EXPECT_EQ(got.layers[i].y, c.positions[i].second);
    }
    if (c.status != kPicDone) continue;
    // The base's magenta shows the blue below, or the or-record's red.
    const bool orRecord = c.positions.size() >= 2;
    const bool andRecord = c.positions.size() == 3;
    const std::vector<COLORREF> want = {kWhite, orRecord ? kRed : kBlue, kBlue, kWhite,
                                        kWhite, kWhite, kWhite, andRecord ? kGreen : kWhite};
    EXPECT_EQ(got.pixels, want);
  }
}

}  // namespace picture_window_test
