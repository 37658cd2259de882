// The services on windows and GDI: the mirrored sheet frame, the Apply
// button's state, palettes and icons from DIBs, font lists and font look-ups.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarncore/core_base.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/win32ext.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/option_list.h"
#include "tarnui/ui_windows.h"

namespace {

// The dialog template is looked up in this program's own module, so the test binary has to carry a
// template with this id that contains the edit field below.
constexpr int kPageTemplate = 201;
constexpr int kPageEdit = 1001;
// Both bits have to be set together: the first mirrors the window itself, the second keeps its
// children from inheriting the mirroring. The checks therefore compare the masked value with the
// whole constant.
constexpr DWORD kMirrored = WS_EX_LAYOUTRTL | WS_EX_NOINHERITLAYOUT;

// Shared by the window procedures and the tests. The procedures are plain callbacks without a
// place for test data, so they report here; the fixture empties the log before each test.
std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Resets the simulated windows before and after each test, so windows or classes left by a test
// that stopped early do not reach the next one.
class WindowServices : public ::testing::Test {
 protected:
  void SetUp() override {
    tarnplat::ResetWindowModel();
    Log().clear();
  }
  void TearDown() override { tarnplat::ResetWindowModel(); }
};

// --- the sheet frame ----------------------------------------------------------------

// The page mirrors its frame when it is made, as the pages of a
// right-to-left interface do, and marks itself changed on every edit.
INT_PTR CALLBACK MirroringPage(HWND h, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) {
    // The return value goes into the log because the sheet runs inside PropertySheetW, where the
    // test body cannot see it.
    Log().push_back("mirrored " + std::to_string(uiu_MirrorSheetFrame(h)));
    return TRUE;
  }
  // An edit field sends its notifications as WM_COMMAND with its id in the low word and the code
  // in the high word. Only a change of this one field may mark the page.
  if (msg == WM_COMMAND && LOWORD(wp) == kPageEdit && HIWORD(wp) == EN_CHANGE)
    Log().push_back("marked " + std::to_string(uiu_MarkPageChanged(h)));
  // FALSE leaves the message to the dialog's default handling.
  return FALSE;
}

// What the sheet looked like while it was open. The windows no longer exist when the checks run,
// so the styles are copied out and no handles are kept.
struct SheetLook {
  DWORD frameEx = 0;
  DWORD tabEx = 0;
  DWORD okEx = 0;
  bool applyEnabled = false;
};

TEST_F(WindowServices, PagesMirrorTheirSheetFrameAndItsTabs) {
  SheetLook look;
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof page;
  page.hInstance = GetModuleHandleW(nullptr);
  page.pszTemplate = MAKEINTRESOURCEW(kPageTemplate);
  page.pfnDlgProc = MirroringPage;
  PROPSHEETHEADERW h{};
  h.dwSize = sizeof h;
  // Says that ppsp points to page structures. Without it the header would be read as holding page
  // handles.
  h.dwFlags = PSH_PROPSHEETPAGE;
  h.hInstance = page.hInstance;
  h.pszCaption = u"Printer";
  h.nPages = 1;
  h.ppsp = &page;
  tarnplat::UiDriver driver;
  // Queued before the sheet is opened, because PropertySheetW does not return until the sheet
  // closes. Typing comes first, so the Apply button is looked at after the edit.
  driver.Queue({tarnplat::UiDriver::TypeInto(kPageEdit, u"x"), tarnplat::UiDriver::Do("look", [&](HWND frame) {
                  look.frameEx = static_cast<DWORD>(GetWindowLongW(frame, GWL_EXSTYLE));
                  // Walks the direct children of the frame, where both the tab control and the OK
                  // button sit. The tab control is known by its class, the button by its id.
                  for (HWND c = GetWindow(frame, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                    WCHAR cls[64] = {};
                    GetClassNameW(c, cls, 64);
                    const auto ex = static_cast<DWORD>(GetWindowLongW(c, GWL_EXSTYLE));
                    if (std::u16string(cls) == tarnui::kTabControlClass) look.tabEx = ex;
                    if (GetDlgCtrlID(c) == IDOK) look.okEx = ex;
                  }
                  look.applyEnabled = IsWindowEnabled(GetDlgItem(frame, IDC_PS_APPLYNOW)) != 0;
                  return true;
                })});
  PropertySheetW(&h);
  EXPECT_TRUE(driver.Failures().empty());
  // The page mirrors the frame in WM_INITDIALOG, before any typing, so this has to be the first
  // entry.
  EXPECT_EQ(Log().front(), "mirrored 1");
  EXPECT_EQ(look.frameEx & kMirrored, kMirrored);
  EXPECT_EQ(look.tabEx & kMirrored, kMirrored);
  // The OK button is the counter-check: a service that marked each child of the frame would fail
  // here.
  EXPECT_EQ(look.okEx & WS_EX_NOINHERITLAYOUT, 0u);  // only the tab strips are marked
  // The edit told the sheet through its visible Apply button.
  EXPECT_NE(std::find(Log().begin(), Log().end(), "marked 1"), Log().end());
  EXPECT_TRUE(look.applyEnabled);
}

LRESULT CALLBACK FrameProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  // Records that the change message reached the frame, so the test can compare it with what
  // uiu_MarkPageChanged returned.
  if (msg == PSM_CHANGED) Log().push_back("changed");
  return DefWindowProcW(h, msg, wp, lp);
}

TEST_F(WindowServices, FramesWithoutStyleOrApplyAreLeftAlone) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = u"ServicesFrame";
  ASSERT_NE(RegisterClassW(&wc), 0);
  // A row describes a bare frame and the two return values it must produce, so that mirroring and
  // marking are tested apart from a real property sheet.
  struct Case {
    DWORD frameEx;
    DWORD applyStyle;  // 0: no Apply button
    int mirrored;
    int marked;
  };
  // A frame whose extended style is 0 is not mirrored, and WS_EX_CONTROLPARENT merely makes the
  // style nonzero. In the last row WS_CHILD only makes applyStyle nonzero: the button exists but
  // is not visible, and then the page is not marked.
  const Case cases[] = {{0, WS_VISIBLE, 0, 1},
                        {WS_EX_CONTROLPARENT, 0, 1, 0},
                        {WS_EX_CONTROLPARENT, WS_CHILD, 1, 0}};  // Apply hidden (PSH_NOAPPLYNOW)
  for (const Case& c : cases) {
    // Emptied for each row, since the size of the log is compared with that row alone.
    Log().clear();
    HWND frame = CreateWindowExW(c.frameEx, u"ServicesFrame", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    // The page is a child of the frame, and the services get only the page's handle, so they have
    // to find the frame from it.
    HWND page = CreateWindowExW(0, u"ServicesFrame", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 50, frame, nullptr,
                                nullptr, nullptr);
    if (c.applyStyle)
      CreateWindowExW(0, WC_BUTTONW, u"Apply", WS_CHILD | c.applyStyle, 0, 60, 40, 14, frame,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PS_APPLYNOW)), nullptr, nullptr);
    EXPECT_EQ(uiu_MirrorSheetFrame(page), c.mirrored);
    // Mirroring adds its bits to the style already there. The old bits must survive, and a refused
    // frame must keep its style unchanged.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(frame, GWL_EXSTYLE)), c.frameEx | (c.mirrored ? kMirrored : 0));
    EXPECT_EQ(uiu_MarkPageChanged(page), c.marked);
    // A return of 1 must go with exactly one message to the frame, and a return of 0 with none.
    EXPECT_EQ(Log().size(), static_cast<std::size_t>(c.marked));
    // Destroying the frame destroys its page and button with it, so each row starts with new
    // windows.
    DestroyWindow(frame);
  }
  EXPECT_EQ(uiu_MirrorSheetFrame(nullptr), 0);
  EXPECT_EQ(uiu_MarkPageChanged(nullptr), 0);
  // A class can be unregistered only when no window of it is left, which holds because each row
  // destroyed its frame.
  UnregisterClassW(u"ServicesFrame", nullptr);
}

// --- palettes and icons -------------------------------------------------------------

// A packed DIB: the header, `colours` colour-table entries, then `rows`
// (each already padded to 4 bytes, bottom row first).
std::vector<BYTE> PackedDib(std::int32_t width, std::int32_t height, WORD bits, DWORD clrUsed,
                            const std::vector<RGBQUAD>& colours, const std::vector<BYTE>& rows) {
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = BI_RGB;
  h.biClrUsed = clrUsed;
  // The three parts follow each other without gaps. With two colours and 16 row bytes that is 40 +
  // 8 + 16 = 64 bytes.
  std::vector<BYTE> dib(sizeof h + colours.size() * sizeof(RGBQUAD) + rows.size());
  std::memcpy(dib.data(), &h, sizeof h);
  // An empty vector may return a null pointer, and memcpy must not be given one even for zero
  // bytes.
  if (!colours.empty()) std::memcpy(dib.data() + sizeof h, colours.data(), colours.size() * sizeof(RGBQUAD));
  if (!rows.empty()) std::memcpy(dib.data() + sizeof h + colours.size() * sizeof(RGBQUAD), rows.data(), rows.size());
  return dib;
}

std::vector<PALETTEENTRY> EntriesOf(HPALETTE palette) {
  // Asked without a buffer, the call returns the number of entries, which sizes the vector for the
  // second call.
  const UINT n = GetPaletteEntries(palette, 0, 0, nullptr);
  std::vector<PALETTEENTRY> entries(n);
  if (n) GetPaletteEntries(palette, 0, n, entries.data());
  return entries;
}

TEST_F(WindowServices, DibPalettesCarryTheColourTable) {
  std::vector<RGBQUAD> colours(16);
  // The members are blue, green, red and a reserved byte. Using i, 2i and 3i makes swapped
  // channels visible, and the 99 must not turn up in the palette's flags.
  for (BYTE i = 0; i < 16; ++i) colours[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(2 * i), static_cast<BYTE>(3 * i), 99};
  struct Case {
    WORD bits;
    DWORD clrUsed;
    std::size_t entries;  // 0: no palette
  };
  // The colour count comes from clrUsed, or from the depth when that is 0: 4 bits give 16 entries
  // and 1 bit gives 2. True colour has no table, and 300 is more than the 256 colours that 8 bits
  // can name.
  for (const Case& c : {Case{4, 3, 3}, Case{4, 0, 16}, Case{1, 0, 2}, Case{24, 0, 0}, Case{8, 300, 0}}) {
    std::vector<BYTE> dib = PackedDib(1, 1, c.bits, c.clrUsed, colours, {});
    // 256 entries of four bytes are 1024. The table built above is shorter, so the extra room
    // keeps a read of a full one inside the buffer.
    dib.resize(dib.size() + 1024);  // room for the largest table read
    HPALETTE palette = uiu_CreateDibPalette(dib.data());
    if (c.entries == 0) {
      EXPECT_EQ(palette, nullptr) << c.bits;
      continue;
    }
    ASSERT_NE(palette, nullptr) << c.bits;
    const std::vector<PALETTEENTRY> got = EntriesOf(palette);
    ASSERT_EQ(got.size(), c.entries);
    for (std::size_t i = 0; i < std::min<std::size_t>(got.size(), colours.size()); ++i) {
      EXPECT_EQ(got[i].peRed, colours[i].rgbRed);
      EXPECT_EQ(got[i].peGreen, colours[i].rgbGreen);
      EXPECT_EQ(got[i].peBlue, colours[i].rgbBlue);
      EXPECT_EQ(got[i].peFlags, 0);
    }
    DeleteObject(palette);
  }
  // An older header's table holds three-byte entries.
  BITMAPCOREHEADER core{sizeof core, 1, 1, 1, 1};
  // A depth of 1 bit means two colours, so two entries of three bytes follow the header.
  std::vector<BYTE> dib(sizeof core + 6);
  std::memcpy(dib.data(), &core, sizeof core);
  const BYTE triples[6] = {1, 2, 3, 4, 5, 6};  // blue, green, red twice
  std::memcpy(dib.data() + sizeof core, triples, 6);
  HPALETTE palette = uiu_CreateDibPalette(dib.data());
  ASSERT_NE(palette, nullptr);
  const std::vector<PALETTEENTRY> got = EntriesOf(palette);
  ASSERT_EQ(got.size(), 2u);
  // The second entry is 4, 5, 6 in the order blue, green, red. Reading four-byte entries would
  // take the wrong bytes for it.
  EXPECT_EQ(got[1].peRed, 6);
  EXPECT_EQ(got[1].peBlue, 4);
  DeleteObject(palette);
  EXPECT_EQ(uiu_CreateDibPalette(nullptr), nullptr);
}

// A 4 by 2 icon in 8 bits a pixel (two colours used) with its mask: the
// icon is made top row first in the screen's 32 bits, and the DIB's own
// palette comes back.
TEST_F(WindowServices, IconsFromDibsAreTurnedTopDownWithTheirMask) {
  // Written in the order blue, green, red, which is also the byte order of the 32-bit pixels
  // expected below.
  const std::vector<RGBQUAD> colours{{10, 20, 30, 0}, {40, 50, 60, 0}};
  // Colour rows (4 bytes each), bottom row first: bottom 1,1,1,1; top 0,1,0,0.
  // Mask rows (one word each), bottom first: bottom 0xF0; top 0x00.
  const std::vector<BYTE> rows{1, 1, 1, 1, 0, 1, 0, 0, 0xF0, 0, 0, 0, 0x00, 0, 0, 0};
  // The height is 4 for an icon of 2 rows, because it counts the colour rows and the mask rows
  // together.
  std::vector<BYTE> dib = PackedDib(4, 4, 8, 2, colours, rows);
  const std::vector<BYTE> before = dib;
  // Taken before the icon is made, so the later counts do not depend on icons that other code
  // keeps.
  const std::size_t live = tarnplat::LiveIconCount();
  HICON icon = nullptr;
  HPALETTE palette = nullptr;
  ASSERT_NE(uiu_CreateIconFromDib(nullptr, dib.data(), &icon, &palette), 0);
  EXPECT_EQ(dib, before);  // the caller's DIB is not touched
  tarnplat::IconView view;
  ASSERT_TRUE(tarnplat::GetIconView(icon, &view));
  EXPECT_EQ(view.width, 4);
  EXPECT_EQ(view.height, 2);
  EXPECT_EQ(view.bitsPixel, tarnui::kScreenBitsPixel);
  // Top row first, the indices are 0,1,0,0 and then 1,1,1,1, each replaced by the four bytes of
  // its colour. Rows left in the DIB's order would start with four pixels of colour 1.
  const std::vector<BYTE> expectedColour{10, 20, 30, 0, 40, 50, 60, 0, 10, 20, 30, 0, 10, 20, 30, 0,
                                         40, 50, 60, 0, 40, 50, 60, 0, 40, 50, 60, 0, 40, 50, 60, 0};
  EXPECT_EQ(view.colourBits, expectedColour);
  // Mask rows are padded to four bytes in the DIB but to two in the icon, so besides the order the
  // row length changes too.
  EXPECT_EQ(view.andBits, (std::vector<BYTE>{0x00, 0, 0xF0, 0}));
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(EntriesOf(palette).size(), 2u);
  DeleteObject(palette);

  // A list that holds the icon destroys it with itself.
  auto* list = static_cast<tarnui::OptionList*>(GlobalAlloc(GPTR, sizeof(tarnui::OptionList)));
  list->count = 1;
  list->entries = static_cast<tarnui::OptionEntry*>(GlobalAlloc(GPTR, sizeof(tarnui::OptionEntry)));
  // The list now owns the icon, so the test does not destroy it itself.
  list->entries[0].icon = icon;
  // Shows that the icon is still alive just before the list is freed, so the drop in the count
  // comes from opt_FreeOptionList.
  EXPECT_EQ(tarnplat::LiveIconCount(), live + 1);
  opt_FreeOptionList(list);
  EXPECT_EQ(tarnplat::LiveIconCount(), live);

  // Without an 8-bit table there is no palette.
  const std::vector<BYTE> trueColour(4 * 3 * 2 + 4 * 2, 0x7F);
  // Four pixels of three bytes make 12, already a multiple of four, so two colour rows and two
  // mask rows of four bytes fill the 32 bytes exactly.
  std::vector<BYTE> rgb = PackedDib(4, 4, 24, 0, {}, trueColour);
  ASSERT_NE(uiu_CreateIconFromDib(nullptr, rgb.data(), &icon, &palette), 0);
  // The variable still held the palette deleted above, so the call itself must have set it to
  // null.
  EXPECT_EQ(palette, nullptr);
  DestroyIcon(icon);
}

TEST_F(WindowServices, IconsOfOtherShapesAreRefused) {
  struct Case {
    std::int32_t width, height;
    WORD bits;
  };
  // The shapes are too wide, too high, without width, without a full icon row and of an
  // unsupported depth. The height covers colour and mask, so 66 means 33 icon rows and 1 halves to
  // none.
  for (const Case& c : {Case{33, 8, 24}, Case{8, 66, 24}, Case{0, 8, 24}, Case{8, 1, 24}, Case{8, 8, 12}}) {
    // 3200 bytes are more than any of these shapes needs, so a refusal comes from the header and
    // not from short data.
    std::vector<BYTE> dib = PackedDib(c.width, c.height, c.bits, 0, {}, std::vector<BYTE>(40 * 80, 0));
    // Both outputs start as dummy values, to show that a refusal sets them to null.
    HICON icon = reinterpret_cast<HICON>(1);
    HPALETTE palette = reinterpret_cast<HPALETTE>(1);
    EXPECT_EQ(uiu_CreateIconFromDib(nullptr, dib.data(), &icon, &palette), 0) << c.width << "x" << c.height;
    EXPECT_EQ(icon, nullptr);
    EXPECT_EQ(palette, nullptr);
  }
  HICON icon = nullptr;
  EXPECT_EQ(uiu_CreateIconFromDib(nullptr, nullptr, &icon, nullptr), 0);
}

// --- fonts --------------------------------------------------------------------------

class FontServices : public WindowServices {
 protected:
  void SetUp() override {
    WindowServices::SetUp();
    ASSERT_EQ(driver_.Install(), "");
    // The first call only asks for the number of fonts, the second fills the vector made to that
    // size.
    ULONG n = tarn_GetInstalledFonts(nullptr, 0);
    saved_.resize(n);
    if (n) tarn_GetInstalledFonts(saved_.data(), n);
  }
  void TearDown() override {
    tarn_SetInstalledFonts(saved_.data(), static_cast<ULONG>(saved_.size()));
    // Closed before the driver is removed, since the context was opened on one of the driver's
    // files.
    if (context_) ddd_CloseContext(context_);
    driver_.Remove();
    WindowServices::TearDown();
  }
  // Opens the context on first use and keeps it, so further calls in one test share it and
  // TearDown has a single one to close. Tests that need no model never open it.
  DddContext* Model() {
    if (!context_) context_ = ddd_OpenContextForFile(driver_.PathWin(u"VTQ820D.DDD").c_str());
    return context_;
  }
  static TarnInstalledFont Font(const char16_t* family, DWORD type) {
    // Zeroed first, so the members not set here have a defined value. lstrcpynW cuts a long name
    // and still ends it with a zero.
    TarnInstalledFont f{};
    lstrcpynW(f.family, family, LF_FACESIZE);
    lstrcpynW(f.style, u"Regular", LF_FACESIZE);
    f.fontType = type;
    return f;
  }
  tarn::testing::TempRoot root_;
  // Built from root_ and therefore declared after it.
  tarn::testing::SampleDriver driver_{root_, {.driverDir = u"C:\\Driver", .resourceFile = true, .installPrinter = false}};
  DddContext* context_ = nullptr;
  std::vector<TarnInstalledFont> saved_;
};

TEST_F(FontServices, ListHoldsTheDesktopsTrueTypeFacesAndTheModelsDeviceFonts) {
  // Given out of alphabetical order and with a raster font between them, so the test sees both the
  // sorting and the filtering.
  const TarnInstalledFont fonts[] = {Font(u"Bravo Sans", TRUETYPE_FONTTYPE), Font(u"Old Raster", RASTER_FONTTYPE),
                                     Font(u"Alpha Serif", TRUETYPE_FONTTYPE)};
  ASSERT_TRUE(tarn_SetInstalledFonts(fonts, 3));
  ASSERT_NE(Model(), nullptr);
  tarnui::FontList* list = uiu_BuildFontList(Model());
  ASSERT_NE(list, nullptr);
  std::vector<std::u16string> faces;
  // The TrueType faces form a linked list, while the device fonts further down are an array with
  // its own count.
  for (tarnui::FontNode* n = list->first; n; n = n->next) {
    faces.emplace_back(n->name);
    EXPECT_EQ(std::u16string(n->logFont->lfFaceName), n->name);
    // A width of 0 lets GDI choose the width that suits the height, so a font made from this
    // record is not stretched.
    EXPECT_EQ(n->logFont->lfWidth, 0);
  }
  // In enumeration order, which lists the families by name.
  EXPECT_EQ(faces, (std::vector<std::u16string>{u"Alpha Serif", u"Bravo Sans"}));
  // Two of the three installed fonts: the raster font is not counted.
  EXPECT_EQ(list->trueTypeCount, 2);
  // ASSERT here, because the two lines below index the array and must not run with fewer names.
  ASSERT_EQ(list->deviceCount, 2);
  EXPECT_EQ(std::u16string(list->deviceNames[0]), u"Venspar Sans");
  EXPECT_EQ(std::u16string(list->deviceNames[1]), u"Venspar Mono");
  uiu_FreeFontList(list);
  EXPECT_EQ(uiu_BuildFontList(nullptr), nullptr);
  uiu_FreeFontList(nullptr);
}

TEST_F(FontServices, FontTableLookUpAndStyleFaces) {
  LOGFONTW records[2] = {};
  lstrcpynW(records[0].lfFaceName, u"Arial", LF_FACESIZE);
  lstrcpynW(records[1].lfFaceName, u"Courier New", LF_FACESIZE);
  const tarnui::FontTable table{2, records};
  const tarnui::FontTable empty{0, nullptr};
  struct Case {
    const tarnui::FontTable* table;
    const char16_t* name;
    // The expected address and not just an equal record: the look-up returns a pointer into the
    // table, so the result lives only as long as the table and is not freed by the caller.
    const LOGFONTW* found;
    int status;
  };
  // The null results are told apart only by the status: an unknown name, a table without records
  // and a missing argument each have their own.
  const Case cases[] = {{&table, u"Courier New", &records[1], tarnui::kFontFound},
                        {&table, u"arial", nullptr, tarnui::kFontNoMatch},  // exact names only
                        {&empty, u"Arial", nullptr, tarnui::kFontTableEmpty},
                        {nullptr, u"Arial", nullptr, tarnui::kFontBadArgument},
                        {&table, nullptr, nullptr, tarnui::kFontBadArgument}};
  for (const Case& c : cases) {
    // Starts at -1 so that a status the call does not write is noticed.
    int status = -1;
    EXPECT_EQ(uiu_FindFontRecord(c.table, c.name, &status), c.found);
    EXPECT_EQ(status, c.status);
  }
  HMODULE module = utl_GetResourceModule();
  ASSERT_NE(module, nullptr);
  struct Style {
    const char16_t* style;
    const char16_t* explicitName;
    const char16_t* face;
  };
  // The first three rows look up a face for the style, and no style at all gives Courier New. An
  // explicit name wins over the style and is cut to 31 characters, which together with the end
  // makes 32.
  const Style styles[] = {{u"Serif", nullptr, u"Times New Roman"},
                          {u"Sans Serif", nullptr, u"Arial"},
                          {u"Script", nullptr, u"Courier New"},
                          {nullptr, nullptr, u"Courier New"},
                          {u"Serif", u"A face name longer than thirty-one characters", u"A face name longer than thirty-"}};
  for (const Style& s : styles) {
    WCHAR name[tarnui::kFaceChars];
    ASSERT_EQ(uiu_GetFontStyleName(module, name, s.style, s.explicitName), 1);
    EXPECT_EQ(std::u16string(name), s.face);
  }
}

}  // namespace

// Lengths of the 96-dpi layout follow the device context's resolution on
// the axis asked for, round symmetrically, and stay as they are without a
// device context.
TEST(ScaleToDpi, FollowsTheAxisResolutionAndRoundsSymmetrically) {
  // Without a window this is the device context of the screen, whose resolution depends on the
  // machine. The expected values are therefore taken from it and not written as constants.
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  const int dpiX = GetDeviceCaps(dc, LOGPIXELSX);
  const int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
  // With a resolution of 0 the scaled lengths would all be 0 and the comparisons would prove
  // nothing.
  ASSERT_GT(dpiX, 0);
  ASSERT_GT(dpiY, 0);
  // 96 units are one inch of the layout, so they must come out as exactly the number of dots per
  // inch.
  EXPECT_EQ(uiu_ScaleToDpi(dc, 96, 'X'), dpiX);
  EXPECT_EQ(uiu_ScaleToDpi(dc, 96, 'Y'), dpiY);
  EXPECT_EQ(uiu_ScaleToDpi(dc, 192, 'V'), 2 * dpiY);  // any other letter is vertical
  // At 144 dpi, for example, 3 becomes 4.5. Rounding halves upward would give 5 but -4 for the
  // negative length, and a mirrored offset would be one dot off.
  for (const int value : {0, 1, 3, 13, 16, 27, 1000})
    EXPECT_EQ(uiu_ScaleToDpi(dc, -value, 'X'), -uiu_ScaleToDpi(dc, value, 'X')) << value;
  ReleaseDC(nullptr, dc);
  for (const int value : {-5, 0, 16}) EXPECT_EQ(uiu_ScaleToDpi(nullptr, value, 'X'), value);
}
