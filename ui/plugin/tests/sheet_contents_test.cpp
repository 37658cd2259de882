// Every page of both sheets on the sample printer, as a user first sees it:
// each sheet opened through the plug-in with the product's templates and
// walked tab by tab with the UI driver, and the dialogs the pages' buttons
// open. No enabled combo box or list box may be empty (the sample
// model offers every feature its pages show), and no text may be cut: a
// static's, a check box's or radio button's and every entry of a combo
// box, measured with the device context and font the window model gives
// the control, fits the room the window picture gives it. Every picture row
// whose setting has a value draws its picture, whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "tarncore/fid.h"
#include "tarncore/setting_ids.h"
#include "tarncore/utils.h"
#include "tarncst/cst_services.h"
#include "tarndm/dm_core.h"
#include "tarndevmode/printer_data.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/compstui.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/snapshot.h"
#include "tarnplat/testing/msgbox_recorder.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winlocale.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnplat/winuser_gdi.h"
#include "tarnui/item_store.h"
#include "tarnui/job_type_dialogs.h"
#include "tarnui/page_tables.h"
#include "tarnui/paper_page.h"
#include "tarnui/picture_compose.h"
#include "tarnui/picture_window.h"
#include "tarnui/plugin.h"
#include "tarnui/sheet_session.h"
#include "tarnui/tooltips.h"
#include "tarnui/ui_windows.h"
#include "advanced_ids.h"
#include "custompaper_ids.h"
#include "devices_ids.h"
#include "graphics_ids.h"
#include "layout_ids.h"
#include "mainpage_ids.h"
#include "paperpage_ids.h"
#include "stampeditor_ids.h"
#include "pictures_ids.h"
#include "watermark_ids.h"

namespace {

using tarnplat::UiDriver;

// Settings only these tests name (the shared list of setting numbers does
// not hold them yet): the slip sheets' tray and the printer's paper series.
constexpr WORD kSlipSheetSource = 389;
constexpr WORD kPaperSeries = 0x1104;
// The sample printer's finisher (it staples, punches and folds), which the
// printer starts without.
constexpr std::uint16_t kFinisherInstalled = 0x1002;

std::string Ascii(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return out;
}

std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::u16string ClassOf(HWND window) {
  WCHAR name[64] = {};
  GetClassNameW(window, name, 64);
  std::u16string out;
  for (const WCHAR* p = name; *p; ++p) out.push_back(tarn_AsciiToLowerW(*p));
  return out;
}

std::u16string TextOf(HWND window) {
  const int n = GetWindowTextLengthW(window);
  std::u16string text(static_cast<std::size_t>(n) + 1, u'\0');
  text.resize(static_cast<std::size_t>(std::max(0, GetWindowTextW(window, text.data(), n + 1))));
  return text;
}

// The text a static shows: its access-key marks taken out ("&&" shows one).
std::u16string Shown(const std::u16string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'&' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return out;
}

// The pixel size of the texts of window pictures.
constexpr int kPictureTextPixels = 11;
// Where window pictures put a button's text and a closed combo's: a check
// box or radio button draws its 12-pixel box and a gap of 3 before the
// text, a combo its 17-pixel arrow after it; texts start 2 pixels in.
constexpr LONG kPictureCheckRoom = 12 + 3 + 2;
constexpr LONG kPictureComboRoom = 17 + 1 + 2;

// The height of a line of the window pictures' text: a static breaks its
// text only when two such lines fit.
LONG PictureLineHeight() { return std::max(1, tarnplat::PictureLineHeight()); }

// How wide a static's text is in the static's own device context and font,
// and on how many lines it shows. Statics tall enough for two lines break
// their text between words within their width, as Windows draws them.
struct Measure {
  LONG width = 0;
  LONG lines = 1;
};
Measure MeasureStatic(HWND control, const std::u16string& text, LONG clientWidth, LONG clientHeight) {
  Measure out;
  HDC dc = GetDC(control);
  if (!dc) return out;
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  // A font no device context can select is measured in the face and size
  // that window pictures write texts with.
  HFONT stand = nullptr;
  if (!old) {
    LOGFONTW request{};
    request.lfHeight = -kPictureTextPixels;
    request.lfWeight = FW_NORMAL;
    stand = CreateFontIndirectW(&request);
    old = stand ? SelectObject(dc, stand) : nullptr;
  }
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const auto* chars = reinterpret_cast<LPCWSTR>(text.c_str());
  if (metrics.tmHeight > 0 && clientHeight >= 2 * PictureLineHeight()) {
    RECT box{0, 0, clientWidth, 0};
    DrawTextW(dc, chars, static_cast<int>(text.size()), &box, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    out.width = box.right - box.left;
    out.lines = (box.bottom - box.top + metrics.tmHeight / 2) / metrics.tmHeight;
  } else {
    SIZE size{};
    GetTextExtentPoint32W(dc, chars, static_cast<int>(text.size()), &size);
    out.width = size.cx;
  }
  if (old) SelectObject(dc, old);
  if (stand) DeleteObject(stand);
  ReleaseDC(control, dc);
  return out;
}

// What a user would find wrong on one window: every empty enabled list and
// every cut label, one line each, named by `where` and the control's ID; and
// apart, the lists shown dimmed and empty (the sample offers every feature
// its pages show, so there should be none).
struct Looked {
  std::string problems;
  std::string disabled;
  int lists = 0;
  int labels = 0;
  int bound = 0;                // enabled controls with rows that show a setting
  DddContext* model = nullptr;  // the printer's model, to find settings it lacks
  int pictures = 0;
};

// The row of a page's control, from the page's own table; null when the
// control has none (a frame button, a plain label).
const tarnui::ControlRow* RowOf(HWND page, int controlId) {
  std::int32_t pageClass = -1;
  SendMessageW(page, tarnui::UIM_QUERYPAGECLASS, 0, reinterpret_cast<LPARAM>(&pageClass));
  const tarnui::ControlRow* rows = nullptr;
  std::int32_t count = 0;
  if (pageClass < 0 || !pg_GetPageControls(page, pageClass, &rows, &count) || !rows) return nullptr;
  for (std::int32_t i = 0; i < count; ++i)
    if (rows[i].controlId == controlId && rows[i].itemCount > 0 && rows[i].items) return &rows[i];
  return nullptr;
}

// An enabled control must edit something: the setting its row shows (the
// row's active item; pseudo settings aside, which the pages compute) has a
// record in the model.
void CheckSettingOfRow(HWND control, const std::string& name, Looked* looked) {
  if (!looked->model || !IsWindowEnabled(control)) return;
  HWND page = GetParent(control);
  const tarnui::ControlRow* row = RowOf(page, GetDlgCtrlID(control));
  if (!row) return;
  const WORD id = itm_GetRowActiveItem(page, row);
  if (id == 0 || id >= tarnui::kFirstPseudoId) return;
  ++looked->bound;
  if (ddd_HasSetting(looked->model, id)) return;
  looked->problems += name + ": enabled, but the model has no setting " + std::to_string(id) + "\n";
}

// How wide a text is on one line in the control's own device context and
// font.
LONG OneLineWidth(HWND control, const std::u16string& text) { return MeasureStatic(control, text, 0, 0).width; }

// The texts of a combo's entries, in order.
std::vector<std::u16string> EntriesOf(HWND combo) {
  std::vector<std::u16string> out;
  const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    const auto length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) continue;
    std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    out.push_back(text);
  }
  return out;
}

// The place of a control in a window's picture.
RECT PlaceIn(HWND window, HWND control) {
  RECT r{};
  GetClientRect(control, &r);
  MapWindowPoints(control, window, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The pixels of a part of a window picture, row by row.
std::vector<std::uint8_t> PixelsIn(const tarnplat::Picture& p, RECT r) {
  std::vector<std::uint8_t> out;
  for (LONG y = std::max<LONG>(0, r.top); y < std::min<LONG>(p.height, r.bottom); ++y)
    for (LONG x = std::max<LONG>(0, r.left); x < std::min<LONG>(p.width, r.right); ++x) {
      const std::uint8_t* px = &p.rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) +
                                       static_cast<std::size_t>(x)) * 3];
      out.insert(out.end(), px, px + 3);
    }
  return out;
}

// How many colours a part of a window picture holds (in window coordinates).
std::size_t ColoursIn(const tarnplat::Picture& p, RECT r) {
  const std::vector<std::uint8_t> pixels = PixelsIn(p, r);
  std::vector<std::uint32_t> seen;
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    const std::uint32_t c = pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2];
    if (std::find(seen.begin(), seen.end(), c) == seen.end()) seen.push_back(c);
  }
  return seen.size();
}

// What a picture row of `page` shows wrongly: nothing drawn while its
// setting has a value, or a layer that does not fit the control (cut).
std::string PictureProblem(HWND page, HWND control, const tarnui::ControlRow* row, const tarnplat::Picture& picture,
                           HWND window) {
  const auto* data = static_cast<const tarnui::PictureRowData*>(row->extra);
  // The row's setting: the first item that names one.
  void* devmode = nullptr;
  void* printerData = nullptr;
  pg_GetPageSettings(page, &devmode, &printerData);
  bool hasValue = row->itemCount == 0;
  for (std::int32_t i = 0; i < row->itemCount && !hasValue; ++i) {
    if (row->items[i].functionId == tarnui::kItemShowsNothing) continue;
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    hasValue = devmode && fid_GetValue(row->items[i].functionId, devmode, printerData, &type, &size, &holder) ==
                              tarndm::kDmaOk;
  }
  RECT client{};
  GetClientRect(control, &client);
  std::string problem;
  if (hasValue && ColoursIn(picture, PlaceIn(window, control)) <= 1) problem += " draws nothing;";
  // Each layer of the picture lies inside the control.
  tarnui::PictureLayer* layers = nullptr;
  HPALETTE palette = nullptr;
  HMODULE module = pg_GetResourceModule();
  if (data && data->callback) {
    data->callback(module, page, row->controlId, &layers, &palette);
  } else if (data && data->bitmapId) {
    prv_LoadPictureBitmap(module, page, row->controlId, data->bitmapId, &layers, &palette);
  }
  for (const tarnui::PictureLayer* l = layers; l && l->bitmap; ++l) {
    BITMAP bm{};
    if (GetObjectW(l->bitmap, sizeof bm, &bm) &&
        (l->x + bm.bmWidth > client.right || l->y + bm.bmHeight > client.bottom))
      problem += " a layer of " + std::to_string(bm.bmWidth) + " x " + std::to_string(bm.bmHeight) + " at " +
                 std::to_string(l->x) + ", " + std::to_string(l->y) + " is cut to " + std::to_string(client.right) +
                 " x " + std::to_string(client.bottom) + ";";
  }
  prv_FreeGdiObjectList(layers);
  if (palette) DeleteObject(palette);
  return problem;
}

void LookAt(HWND window, const std::string& where, Looked* looked) {
  struct Walk {
    const std::string* where;
    Looked* looked;
    HWND window;
    tarnplat::Picture picture;
  } walk{&where, looked, window, {}};
  if (!tarnplat::DrawWindow(window, &walk.picture)) looked->problems += where + ": no picture\n";
  EnumChildWindows(
      window,
      [](HWND control, LPARAM data) -> BOOL {
        auto* w = reinterpret_cast<Walk*>(data);
        if (!IsWindowVisible(control)) return TRUE;
        const std::u16string cls = ClassOf(control);
        const std::string name = *w->where + " control " + std::to_string(GetDlgCtrlID(control));
        const DWORD style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
        CheckSettingOfRow(control, name, w->looked);
        if (cls == u"combobox" || cls == u"listbox") {
          const UINT count = cls == u"combobox" ? CB_GETCOUNT : LB_GETCOUNT;
          if (!IsWindowEnabled(control)) {
            if (SendMessageW(control, count, 0, 0) <= 0) w->looked->disabled += name + "\n";
            return TRUE;
          }
          ++w->looked->lists;
          if (SendMessageW(control, count, 0, 0) <= 0) w->looked->problems += name + ": enabled and empty\n";
          // A list shows whole rows: rows beyond its room scroll, none is
          // cut by its bottom edge (a list without LBS_NOINTEGRALHEIGHT is
          // shown in whole rows anyway, as Windows shrinks it to them).
          if (cls == u"listbox" && (style & LBS_NOINTEGRALHEIGHT) != 0) {
            RECT client{};
            GetClientRect(control, &client);
            const auto rowHeight = static_cast<LONG>(SendMessageW(control, LB_GETITEMHEIGHT, 0, 0));
            const auto rows = static_cast<LONG>(SendMessageW(control, LB_GETCOUNT, 0, 0));
            if (rowHeight > 0 && rows * rowHeight > client.bottom && client.bottom % rowHeight != 0)
              w->looked->problems += name + ": row " + std::to_string(client.bottom / rowHeight + 1) +
                                     " is cut by the list's bottom edge\n";
          }
          // Every entry fits the closed box (an owner-drawn combo cuts its
          // texts to their columns itself).
          if (cls == u"combobox" && (style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) == 0) {
            RECT client{};
            GetClientRect(control, &client);
            for (const std::u16string& entry : EntriesOf(control)) {
              ++w->looked->labels;
              if (OneLineWidth(control, entry) > client.right - kPictureComboRoom)
                w->looked->problems += name + ": entry \"" + Ascii(entry) + "\" is cut\n";
            }
          }
        } else if (cls == u"button" && ((style & BS_TYPEMASK) == BS_AUTOCHECKBOX ||
                                        (style & BS_TYPEMASK) == BS_CHECKBOX ||
                                        (style & BS_TYPEMASK) == BS_AUTORADIOBUTTON ||
                                        (style & BS_TYPEMASK) == BS_RADIOBUTTON)) {
          // A button whose text is only blanks shows none.
          const std::u16string text = Shown(TextOf(control));
          if (text.find_first_not_of(u' ') == std::u16string::npos) return TRUE;
          ++w->looked->labels;
          RECT client{};
          GetClientRect(control, &client);
          if (OneLineWidth(control, text) > client.right - kPictureCheckRoom)
            w->looked->problems += name + ": \"" + Ascii(text) + "\" is cut\n";
        } else if (const auto* row = static_cast<const tarnui::ControlRow*>(GetPropW(control, tarnui::kPictureRowProperty))) {
          ++w->looked->pictures;
          const std::string problem = PictureProblem(GetParent(control), control, row, w->picture, w->window);
          if (!problem.empty()) w->looked->problems += name + ":" + problem + "\n";
        } else if (cls == u"static" && (style & SS_TYPEMASK) == SS_ICON) {
          // An icon that shows a setting draws it while the setting has a
          // value: an icon on the static, whose picture holds more than the
          // static's own box and background.
          HWND page = GetParent(control);
          const tarnui::ControlRow* row = RowOf(page, GetDlgCtrlID(control));
          const WORD id = row ? itm_GetRowActiveItem(page, row) : 0;
          if (id == 0 || id >= tarnui::kFirstPseudoId) {
            // An icon no setting decides is always there: an icon static
            // without one is an empty square beside its control.
            ++w->looked->pictures;
            if (SendMessageW(control, STM_GETICON, 0, 0) == 0) w->looked->problems += name + ": holds no icon\n";
            return TRUE;
          }
          ++w->looked->pictures;
          void* devmode = nullptr;
          void* printerData = nullptr;
          std::uint16_t type = 0;
          std::int32_t size = 0;
          tarncore::FidValueHolder holder;
          const bool hasValue = pg_GetPageSettings(page, &devmode, &printerData) && devmode &&
                                fid_GetValue(id, devmode, printerData, &type, &size, &holder) == tarndm::kDmaOk;
          if (hasValue && (SendMessageW(control, STM_GETICON, 0, 0) == 0 ||
                           ColoursIn(w->picture, PlaceIn(w->window, control)) <= 2))
            w->looked->problems += name + ": the icon of setting " + std::to_string(id) + " draws nothing\n";
        } else if (cls == u"static" && (style & SS_TYPEMASK) <= SS_RIGHT) {
          const std::u16string text = Shown(TextOf(control));
          if (text.empty()) return TRUE;
          // A range beside a setting's name is a word of its own.
          const tarnui::ControlRow* row = RowOf(GetParent(control), GetDlgCtrlID(control));
          if (const std::size_t open = text.find(u'(');
              row && row->handler == dlg_RangeLabelHandler && open != std::u16string::npos && open > 0 &&
              text[open - 1] != u' ')
            w->looked->problems += name + ": \"" + Ascii(text) + "\" runs the name into its range\n";
          ++w->looked->labels;
          RECT client{};
          GetClientRect(control, &client);
          const Measure m = MeasureStatic(control, text, client.right, client.bottom);
          const LONG lines = std::max<LONG>(1, client.bottom / PictureLineHeight());
          if (m.width > client.right || m.lines > lines)
            w->looked->problems += name + ": \"" + Ascii(text) + "\" needs " + std::to_string(m.width) +
                                   " pixels on " + std::to_string(m.lines) + " lines, has " +
                                   std::to_string(client.right) + " on " + std::to_string(lines) + "\n";
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk));
}

// A step that looks at the current page of a sheet, or at a dialog.
UiDriver::Step LookStep(std::string where, Looked* looked) {
  return UiDriver::Do("look at " + where, [where, looked](HWND window) {
    HWND page = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
    LookAt(page ? page : window, where, looked);
    return true;
  });
}

// The document sheet's dialogs behind the pages' buttons: the tab, the
// buttons that open the dialog (a dialog may open from another), the page
// of a nested sheet to look at, and what closes each dialog again.
struct DialogPath {
  std::string name;
  int tab;
  std::vector<int> buttons;
  int nestedPage;  // -1: the dialog is no sheet
  std::vector<int> closes;
};
const std::vector<DialogPath>& DocumentDialogs() {
  constexpr int kMainTab = 0, kPaperTab = 1, kGraphicsTab = 2, kWatermarkTab = 3;
  static const std::vector<DialogPath> paths = {
      {"booklet layout", kMainTab, {IDC_MAIN_BACK_DIALOG}, -1, {tarnui::kIdCancel}},
      {"slip sheets", kMainTab, {IDC_MAIN_PAPER_DIALOG, IDC_PIC53_MORE}, -1, {tarnui::kIdCancel, tarnui::kIdCancel}},
      {"banner", kMainTab, {IDC_MAIN_PAPER_DIALOG, IDC_PIC53_LEVEL}, -1, {tarnui::kIdCancel, tarnui::kIdCancel}},
      {"page layout", kPaperTab, {IDC_PAPER_DIALOG}, -1, {tarnui::kIdCancel}},
      {"colour adjustment", kGraphicsTab, {IDC_GFX_ADJUST_BUTTON}, 0, {IDCANCEL}},
      {"toner balance", kGraphicsTab, {IDC_GFX_BALANCE_BUTTON}, 1, {IDCANCEL}},
      {"annotations", kWatermarkTab, {IDC_WMK_ANNOTATIONS}, -1, {tarnui::kIdCancel}},
  };
  return paths;
}

// A setting of a DEVMODE the sheet handed back; false when unreadable.
bool ReadSetting(std::vector<std::uint8_t>& devmode, std::uint16_t id, std::uint16_t* type,
                 tarncore::FidValueHolder* holder) {
  std::int32_t size = 0;
  return !devmode.empty() && fid_GetValue(id, devmode.data(), nullptr, type, &size, holder) == tarndm::kDmaOk;
}

// A number setting of a DEVMODE the sheet handed back; -1 when unreadable.
std::int64_t Number(std::vector<std::uint8_t>& devmode, std::uint16_t id) {
  std::uint16_t type = 0;
  tarncore::FidValueHolder holder;
  return ReadSetting(devmode, id, &type, &holder) ? fid_ValueToInt(type, &holder) : -1;
}

class SheetContentsTest : public uiplugintest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    // The installation puts the process in the region of the A4 papers.
    if (region_) utl_SetPaperRegion(region_);
    ASSERT_TRUE(DrvPrinterEvent(Name(), PRINTER_EVENT_INITIALIZE, 0, 0));
    tarn_LoadInstalledFonts(nullptr);
    cst_InstallStoreServices();
  }
  void TearDown() override {
    cst_RemoveStoreServices();
    tarnplat::ResetWindowModel();
    SamplePrinterTest::TearDown();
  }

  // Runs a sheet with `steps`, then Cancel (OK with `returned`, which
  // receives the DEVMODE the document sheet hands back); false when a step
  // failed.
  // `given` is the application's DEVMODE the document sheet opens from.
  bool Run(bool document, std::vector<UiDriver::Step> steps, std::vector<std::uint8_t>* returned = nullptr,
           std::vector<std::uint8_t>* given = nullptr) {
    steps.push_back(UiDriver::Click(returned ? IDOK : IDCANCEL));
    UiDriver driver;
    driver.Queue(std::move(steps));
    DWORD result = 0;
    LONG answer = -1;
    if (document) {
      std::vector<std::uint8_t> out(tarndm::kDriverDevmodeSize, 0);
      const bool from = given && !given->empty();
      DOCUMENTPROPERTYHEADER header{sizeof(DOCUMENTPROPERTYHEADER),
                                    0,
                                    printer_,
                                    Name(),
                                    from ? reinterpret_cast<DEVMODEW*>(given->data()) : nullptr,
                                    reinterpret_cast<DEVMODEW*>(out.data()),
                                    static_cast<DWORD>(out.size()),
                                    static_cast<DWORD>(DM_PROMPT | DM_COPY | (from ? DM_MODIFY : 0))};
      answer = CommonPropertySheetUIW(nullptr, reinterpret_cast<PFNPROPSHEETUI>(&DrvDocumentPropertySheets),
                                      reinterpret_cast<LPARAM>(&header), &result);
      if (returned) *returned = result == CPSUI_OK ? out : std::vector<std::uint8_t>();
    } else {
      DEVICEPROPERTYHEADER header{sizeof(DEVICEPROPERTYHEADER), 0, printer_, Name()};
      answer = CommonPropertySheetUIW(nullptr, reinterpret_cast<PFNPROPSHEETUI>(&DrvDevicePropertySheets),
                                      reinterpret_cast<LPARAM>(&header), &result);
    }
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << "step failed: " << failure;
    tarnplat::ResetWindowModel();
    return answer >= 0 && driver.Failures().empty() && driver.Pending() == 0;
  }

  tarn::testing::MessageBoxRecorder boxes_;
  int region_ = 0;  // the paper region the printer is initialised and used in; 0: the installation's
};

TEST_F(SheetContentsTest, EveryPageOfBothSheetsFillsItsListsAndShowsWholeLabels) {
  Looked looked;
  std::unique_ptr<DddContext, void (*)(DddContext*)> model(ddd_OpenContext(printer_), ddd_CloseContext);
  ASSERT_NE(model, nullptr);
  looked.model = model.get();
  std::vector<UiDriver::Step> document;
  constexpr int kDocumentPages = 5, kDevicePages = 2;
  for (int tab = 0; tab < kDocumentPages; ++tab) {
    document.push_back(UiDriver::TabToPage(tab));
    document.push_back(LookStep("document page " + std::to_string(tab + 1), &looked));
  }
  // The dialogs the main page's buttons open: paper, favourites manager and
  // the details of the job types the sample's printer takes without further
  // options (secure print, mailbox, delayed print), each with the job type's
  // description in its frame.
  document.push_back(UiDriver::TabToPage(0));
  for (const int button : {IDC_MAIN_PAPER_DIALOG, IDC_MAIN_FAVORITE_EDIT}) {
    document.push_back(UiDriver::Click(button));
    document.push_back(LookStep("dialog of button " + std::to_string(button), &looked));
    document.push_back(UiDriver::Click(tarnui::kIdCancel));
  }
  constexpr int kSecurePrint = 1, kMailbox = 3, kDelayedPrint = 4;
  std::vector<std::u16string> descriptions;
  for (const int type : {kSecurePrint, kMailbox, kDelayedPrint}) {
    document.push_back(UiDriver::SelectItem(IDC_MAIN_JOB_TYPE, type));
    document.push_back(UiDriver::Click(IDC_MAIN_JOB_DETAILS));
    document.push_back(LookStep("details of job type " + std::to_string(type), &looked));
    document.push_back(UiDriver::Do("read the description", [&descriptions](HWND dialog) {
      descriptions.push_back(TextOf(UiDriver::FindControl(dialog, tarnui::kIdcJobDescription)));
      return true;
    }));
    document.push_back(UiDriver::Click(tarnui::kIdCancel));
  }
  // The layout, banner, colour and annotation dialogs of the other pages.
  for (const DialogPath& path : DocumentDialogs()) {
    document.push_back(UiDriver::TabToPage(path.tab));
    for (const int button : path.buttons) document.push_back(UiDriver::Click(button));
    if (path.nestedPage >= 0) document.push_back(UiDriver::TabToPage(path.nestedPage));
    document.push_back(LookStep(path.name, &looked));
    for (const int close : path.closes) document.push_back(UiDriver::Click(close));
  }
  // The paper options, a sheet of binding, layout and margin pages.
  constexpr int kPaperTab = 1;
  document.push_back(UiDriver::TabToPage(kPaperTab));
  document.push_back(UiDriver::Click(IDC_PAPER_OPTIONS));
  for (const int page : {0, 1, 2}) {
    document.push_back(UiDriver::TabToPage(page));
    document.push_back(LookStep("paper options page " + std::to_string(page + 1), &looked));
  }
  document.push_back(UiDriver::Click(IDCANCEL));
  document.push_back(UiDriver::TabToPage(0));
  // The summary box lists the current settings.
  std::u16string summary;
  document.push_back(UiDriver::Do("read the summary", [&summary](HWND window) {
    summary = TextOf(UiDriver::FindControl(window, IDC_MAIN_SUMMARY));
    return true;
  }));
  ASSERT_TRUE(Run(true, std::move(document)));
  EXPECT_NE(summary.find(u"Automatic selection"), std::u16string::npos) << Ascii(summary);
  // The description part of each job type's text, never its name.
  EXPECT_EQ(descriptions,
            (std::vector<std::u16string>{
                u"The printer keeps the job until you give your user ID and PIN at its panel.",
                u"The printer keeps the job in the box you name, to print it from its panel later.",
                u"The printer keeps the job and prints it at the time you set."}));
  std::vector<UiDriver::Step> device;
  for (int tab = 0; tab < kDevicePages; ++tab) {
    device.push_back(UiDriver::TabToPage(tab));
    device.push_back(LookStep("device page " + std::to_string(tab + 1), &looked));
  }
  ASSERT_TRUE(Run(false, std::move(device)));
  // The walk saw the pages' controls at all.
  EXPECT_GT(looked.lists, 20);
  EXPECT_GT(looked.labels, 40);
  EXPECT_GT(looked.pictures, 10);
  EXPECT_EQ(looked.problems, "");
  EXPECT_EQ(looked.disabled, "");
}

// The settings that a sheet's pages and dialogs show and the model has no
// record of, one line per row: every page class of the sheet's page table,
// the tabs and every dialog and nested page they open.
std::string SettingsTheModelLacks(HWND window, DddContext* model, const std::string& sheet) {
  HWND page = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
  std::string out;
  for (std::int32_t pageClass = 0; pageClass < tarnui::kPageClassCount; ++pageClass) {
    const tarnui::ControlRow* rows = nullptr;
    std::int32_t count = 0;
    if (!pg_GetPageControls(page, pageClass, &rows, &count) || !rows) continue;
    // Rows that show one setting; a row of several (a list of settings)
    // shows those the model has, and rows of no kind only refresh.
    for (std::int32_t r = 0; r < count; ++r) {
      if (rows[r].controlId == tarnui::kNoControl || rows[r].kind == tarnui::kKindNone ||
          rows[r].kind == tarnui::kKindOwnerPicture || rows[r].itemCount != 1 || !rows[r].items)
        continue;
      const WORD id = rows[r].items[0].functionId;
      if (id < tarnui::kFirstPseudoId && !ddd_HasSetting(model, id))
        out += sheet + " page class " + std::to_string(pageClass) + " control " + std::to_string(rows[r].controlId) +
               ": setting " + std::to_string(id) + "\n";
    }
  }
  return out;
}

// The sample is a whole printer: every setting a row of either sheet reads
// has a record in its model, so no control of the product's pages is shown
// disabled for want of a setting, but for the two that can take no effect
// on this printer, which the model leaves out so that they show dimmed:
// colour pages told from grey ones and the colour count hint, both taken
// only in a colour mode that decides per page, which it does not have.
TEST_F(SheetContentsTest, EverySettingTheSheetsRowsReadIsInTheModel) {
  std::unique_ptr<DddContext, void (*)(DddContext*)> model(ddd_OpenContext(printer_), ddd_CloseContext);
  ASSERT_NE(model, nullptr);
  std::string lacking;
  for (const bool document : {true, false}) {
    const std::string sheet = document ? "document" : "device";
    ASSERT_TRUE(Run(document, {UiDriver::Do("read the page table", [&](HWND window) {
                      lacking += SettingsTheModelLacks(window, model.get(), sheet);
                      return true;
                    })}));
  }
  EXPECT_EQ(lacking,
            "document page class 3 control 1353: setting 1289\n"
            "device page class 5 control 3470: setting 5153\n");
}

// What a user sets on the controls that edit the sample's settings is what
// the sheet hands back: each case acts on one page or dialog, closes what it
// opened with OK, then the sheet, and reads the returned DEVMODE.
TEST_F(SheetContentsTest, WhatIsSetOnEveryControlIsHandedBack) {
  constexpr auto Click = &UiDriver::Click;
  constexpr auto Type = &UiDriver::TypeInto;
  constexpr int kPaperTab = 1, kGraphicsTab = 2, kAdvancedTab = 4;
  constexpr int kColourMatchingPage = 2, kLeftEdge = 1, kDelayedJob = 4;
  struct Stored {
    std::uint16_t id;
    std::int64_t value;
  };
  struct Case {
    std::string what;
    std::vector<UiDriver::Step> steps;
    std::vector<Stored> stored;
  };
  const std::vector<Case> cases = {
      {"page borders and a zoom of the user's",
       {UiDriver::TabToPage(kPaperTab), Click(IDC_PAPER_BORDER), Click(IDC_PAPER_MANUAL_ZOOM),
        Type(IDC_PAPER_ZOOM, u"150"), UiDriver::PressKey(VK_TAB)},
       {{1337, 1}, {1281, 1}, {263, 150}}},
      {"binding margins of the paper options",
       {UiDriver::TabToPage(kPaperTab), Click(IDC_PAPER_OPTIONS), UiDriver::SelectItem(IDC_SHIFT_EDGE, kLeftEdge),
        Click(IDC_SHIFT_BOTH), Type(IDC_SHIFT_FIRST, u"5"), Type(IDC_SHIFT_SECOND, u"7"),
        UiDriver::PressKey(VK_TAB), Click(IDOK)},
       {{1283, 1}, {268, 50}, {269, 70}}},
      {"colour matching",
       {UiDriver::TabToPage(kGraphicsTab), Click(IDC_GFX_ADJUST_BUTTON),
        UiDriver::TabToPage(kColourMatchingPage), Click(IDC_PROFILE_MODE_BUILTIN), Click(IDOK)},
       {{286, 1}}},
      {"blank pages skipped, toner saved and the font settings",
       {UiDriver::TabToPage(kAdvancedTab), Click(IDC_ADV_SPOOL), Click(IDC_ADV_ASYNC), Click(IDC_ADV_FONTS),
        Click(IDC_FNT_SUBST_OFF), Click(tarnui::kIdOk)},
       {{1334, 1}, {1320, 1}, {tarncore::fid::kTrueTypeMode, tarncore::fid::kTrueTypeAsGraphics}}},
      {"the time of a delayed job",
       {UiDriver::SelectItem(IDC_MAIN_JOB_TYPE, kDelayedJob), Click(IDC_MAIN_JOB_DETAILS),
        Type(tarnui::kIdcJobHours, u"21"), Type(tarnui::kIdcJobMinutes, u"45"), UiDriver::PressKey(VK_TAB),
        Click(tarnui::kIdOk)},
       {{451, 21}, {452, 45}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> returned;
    ASSERT_TRUE(Run(true, c.steps, &returned));
    ASSERT_FALSE(returned.empty());
    for (const Stored& s : c.stored) EXPECT_EQ(Number(returned, s.id), s.value) << "setting " << s.id;
  }
}

// The number a page's settings copy holds for a setting; nullopt when it
// cannot be read.
std::optional<std::int64_t> StoredOnPage(HWND page, WORD id) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (!pg_GetPageSettings(page, &devmode, &printerData) || !devmode ||
      fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk)
    return std::nullopt;
  return fid_ValueToInt(type, &holder);
}

// What a user gives a window's check boxes and number fields: each enabled
// one that edits a setting is ticked (or typed into and left) once. What it
// shows then must be what its setting took, or a message must say why not;
// a control that shows the input while its setting stays as it was drops it
// silently. Whatever was taken is given back, so the next control starts
// from the same settings.
void TryEveryInput(HWND window, const std::string& where, std::string* dropped, int* tried) {
  HWND page = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
  if (!page) page = window;
  std::vector<HWND> controls;
  EnumChildWindows(
      page,
      [](HWND control, LPARAM list) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(control);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  for (HWND control : controls) {
    if (!IsWindow(control) || !IsWindowVisible(control) || !IsWindowEnabled(control)) continue;
    HWND parent = GetParent(control);
    const int id = GetDlgCtrlID(control);
    const tarnui::ControlRow* row = RowOf(parent, id);
    const WORD setting = row ? itm_GetRowActiveItem(parent, row) : 0;
    if (setting == 0 || setting >= tarnui::kFirstPseudoId) continue;
    const std::u16string cls = ClassOf(control);
    const auto style = static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE));
    const bool box = row->kind == tarnui::kKindCheckBox && cls == u"button";
    const auto* formats = row->kind == tarnui::kKindEdit ? static_cast<const tarnui::EditFormat* const*>(row->extra)
                                                         : nullptr;
    const bool number = cls == u"edit" && formats && formats[0] && (formats[0]->flags & tarnui::kEditNumber) &&
                        (style & ES_READONLY) == 0;
    if (!box && !number) continue;
    const std::string name = where + " control " + std::to_string(id) + " (setting " + std::to_string(setting) + ")";
    const std::optional<std::int64_t> before = StoredOnPage(parent, setting);
    if (!before) continue;
    ++*tried;
    const std::size_t boxes = tarnplat::MessageBoxLog().size();
    if (box) {
      const LRESULT was = SendMessageW(control, BM_GETCHECK, 0, 0);
      UiDriver::Click(id).act(parent);
      const LRESULT shown = SendMessageW(control, BM_GETCHECK, 0, 0);
      const std::optional<std::int64_t> after = StoredOnPage(parent, setting);
      if (shown != was && after == before && tarnplat::MessageBoxLog().size() == boxes)
        *dropped += name + ": shows the tick, the setting stays " + std::to_string(*before) + ", no message\n";
      if (after != before) UiDriver::Click(id).act(parent);
      continue;
    }
    const std::u16string was = TextOf(control);
    std::size_t end = 0;
    long typed = 0;
    try {
      typed = std::stol(Ascii(was), &end);
    } catch (...) {
      continue;
    }
    if (end != was.size()) continue;  // a number with decimals or a unit: left alone
    typed += typed > 1 ? -1 : 1;
    const std::u16string text = Widen(std::to_string(typed));
    UiDriver::TypeInto(id, text).act(parent);
    const bool shown = TextOf(control) == text;  // the field took the typing
    UiDriver::PressKey(VK_TAB).act(parent);
    // The page is shown again from its settings, as when its tab is
    // brought back: what the setting holds now is what was kept.
    NMHDR activate{GetParent(parent), 0, static_cast<UINT>(PSN_SETACTIVE)};
    SendMessageW(parent, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&activate));
    const std::optional<std::int64_t> after = StoredOnPage(parent, setting);
    if (shown && after == before && tarnplat::MessageBoxLog().size() == boxes)
      *dropped += name + ": shows " + Ascii(text) + ", the setting stays " + std::to_string(*before) +
                  ", no message\n";
    if (after != before && IsWindow(control)) {
      UiDriver::TypeInto(id, was).act(parent);
      UiDriver::PressKey(VK_TAB).act(parent);
    }
  }
}

// Every check box and number field of the document sheet's pages and of the
// dialogs they open either takes what the user gives it or says why not:
// a field whose setting is not in force (the zoom while Manual zoom is off)
// takes no input, and a tick the model refuses (folding and stapling the
// booklet without the finisher) is refused with a message.
TEST_F(SheetContentsTest, EveryCheckBoxAndNumberFieldTakesWhatIsGivenOrSaysWhy) {
  std::string dropped;
  int tried = 0;
  auto tryStep = [&](std::string where) {
    return UiDriver::Do("try the inputs of " + where, [where, &dropped, &tried](HWND window) {
      TryEveryInput(window, where, &dropped, &tried);
      return true;
    });
  };
  std::vector<UiDriver::Step> steps;
  constexpr int kDocumentPages = 5;
  for (int tab = 0; tab < kDocumentPages; ++tab) {
    steps.push_back(UiDriver::TabToPage(tab));
    steps.push_back(tryStep("document page " + std::to_string(tab + 1)));
  }
  for (const DialogPath& path : DocumentDialogs()) {
    steps.push_back(UiDriver::TabToPage(path.tab));
    for (const int button : path.buttons) steps.push_back(UiDriver::Click(button));
    if (path.nestedPage >= 0) steps.push_back(UiDriver::TabToPage(path.nestedPage));
    steps.push_back(tryStep(path.name));
    // The booklet's own choices show once the layout is a booklet.
    if (path.name == "page layout") {
      steps.push_back(UiDriver::Click(IDC_LAYOUT_KIND_SIZED));
      steps.push_back(tryStep("page layout of a booklet"));
    }
    for (const int close : path.closes) steps.push_back(UiDriver::Click(close));
  }
  ASSERT_TRUE(Run(true, std::move(steps)));
  EXPECT_GT(tried, 10) << "the walk found the inputs at all";
  EXPECT_EQ(dropped, "");
}

// The texts of a combo's entries, in order.
std::vector<std::u16string> Entries(HWND window, int id) {
  HWND combo = UiDriver::FindControl(window, id);
  return combo ? EntriesOf(combo) : std::vector<std::u16string>();
}

// Hands each of a setting's options in the printer's model, in order, to
// `each`.
template <class Each>
void ForEachModelOption(HANDLE printer, WORD id, Each each) {
  DddContext* model = ddd_OpenContext(printer);
  if (!model) return;
  BYTE kind = 0;
  DWORD count = 0;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  if (ddd_GetIdRecord(model, id, &kind, &count, nullptr, &record, &error)) {
    ddd_FreeRecord(record);
    for (DWORD n = 1; n <= count; ++n) {
      DddOptionInfo* info = nullptr;
      if (!ddd_GetOptionInfo(model, id, static_cast<WORD>(n), &info, &error) || !info) break;
      each(info);
      ddd_FreeOptionInfo(&info);
    }
  }
  ddd_CloseContext(model);
}

// The names of a setting's options in the printer's model, in order, as a
// list shows them: a description after the last carriage return left out.
std::vector<std::u16string> ModelOptions(HANDLE printer, WORD id) {
  std::vector<std::u16string> out;
  ForEachModelOption(printer, id, [&](DddOptionInfo* info) {
    const WCHAR* name = nullptr;
    ddd_GetOptionInfoFields(info, nullptr, &name, nullptr, nullptr);
    std::u16string text = name ? reinterpret_cast<const char16_t*>(name) : u"";
    if (const std::size_t cr = text.rfind(u'\r'); cr != std::u16string::npos) text.resize(cr);
    out.push_back(text);
  });
  return out;
}

// The settings the sample lists with more than two options show every one
// of them in their combos (a list the model marked two-state would show
// only the first two).
TEST_F(SheetContentsTest, CombosOfSettingsWithManyOptionsListThemAll) {
  struct Row {
    const char* what;
    bool document;
    int tab;
    std::vector<UiDriver::Step> before;  // steps that bring the combo up
    int control;
    WORD setting;
  };
  constexpr int kMainTab = 0, kPaperTab = 1, kGraphicsTab = 2, kDeviceOptionsTab = 1;
  constexpr int kDithering = 1;  // the halftone kind's second option
  const std::vector<Row> rows = {
      {"two-sided printing", true, kMainTab, {}, IDC_MAIN_DUPLEX, 16},
      {"staple", true, kMainTab, {}, IDC_MAIN_STAPLE, 0x0140},
      {"punch", true, kMainTab, {}, IDC_MAIN_PUNCH, 0x0155},
      {"job type", true, kMainTab, {}, IDC_MAIN_JOB_TYPE, 334},
      {"output side", true, kMainTab, {}, IDC_MAIN_SETTING_444, 444},
      {"page order", true, kPaperTab, {}, IDC_PAPER_ORDER, 264},
      {"print quality", true, kGraphicsTab, {}, IDC_GFX_QUALITY, 271},
      {"halftone screen", true, kGraphicsTab, {}, IDC_GFX_TONE, 390},
      {"dithering", true, kGraphicsTab, {UiDriver::SelectItem(IDC_GFX_TONE_KIND, kDithering)}, IDC_GFX_TONE, 23},
      {"tray media", false, kDeviceOptionsTab, {}, IDC_DEVOPT_TRAY_MEDIA, 6175},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::vector<std::u16string> options = ModelOptions(printer_, r.setting);
    ASSERT_GT(options.size(), 2u);
    std::vector<std::u16string> shown;
    std::vector<UiDriver::Step> steps = {UiDriver::TabToPage(r.tab)};
    steps.insert(steps.end(), r.before.begin(), r.before.end());
    steps.push_back(UiDriver::Do("read the combo", [&shown, &r](HWND window) {
      shown = Entries(window, r.control);
      return true;
    }));
    ASSERT_TRUE(Run(r.document, std::move(steps)));
    EXPECT_EQ(shown, options);
  }
}

// What a user picks in each of those dialogs is what the sheet hands back:
// the dialog is left with OK, then the sheet, and the returned DEVMODE holds
// the options picked.
TEST_F(SheetContentsTest, WhatIsPickedInTheLayoutBannerColourAndAnnotationDialogsIsStored) {
  constexpr auto Select = &UiDriver::SelectItem;
  constexpr auto Click = &UiDriver::Click;
  struct Stored {
    std::uint16_t id;
    std::int64_t value;
  };
  struct Case {
    std::string dialog;
    std::vector<UiDriver::Step> picks;
    int ok;  // what accepts the innermost dialog
    std::vector<Stored> stored;
  };
  constexpr int kAllPagesUpsideDown = 3, kNoFold = 0;
  constexpr int kBlankBanner = 1, kBannerTray2 = 1, kThickPaper = 2;
  constexpr int kFourByFour = 2, kLandscapePages = 2;
  constexpr int kImages = 2, kYellow = 3;
  constexpr int kPageNumber = 3, kRed = 2, kTwelvePoints = 3;
  namespace fid = tarncore::fid;
  constexpr auto kPageNumberPrinted = static_cast<std::uint16_t>(fid::kAnnotationValueTakenFirst + kPageNumber);
  constexpr auto kPageNumberPlace = static_cast<std::uint16_t>(fid::kAnnotationValueFirst + kPageNumber);
  const std::vector<Case> cases = {
      // Ticking the booklet box lays the pages out as a booklet and offers
      // its binding edge; bound on the right, it reads from right to left.
      {"booklet layout",
       {Select(IDC_LAY_FOLD, kAllPagesUpsideDown), Select(IDC_LAY_SHEETS, kNoFold), Click(IDC_LAY_ON),
        Click(IDC_LAY_RADIO_C)},
       tarnui::kIdOk,
       {{fid::kRotate180, 3}, {342, 0}, {445, 2}, {fid::kBookletDirection, 1}, {343, 1},
        {fid::kLayout, fid::kLayoutValueBooklet}}},
      {"banner",
       {Select(IDC_BAN_BANNER, kBlankBanner), Select(IDC_BAN_KIND, kBannerTray2),
        Select(IDC_BAN_SOURCE, kThickPaper)},
       tarnui::kIdOk,
       {{fid::kCoverChoice, 2}, {fid::kCoverChoiceTray, 1}, {fid::kBypassGroup, 5}}},
      {"page layout",
       {Select(IDC_LAYOUT_TILES, kFourByFour), Select(IDC_LAYOUT_COMBO_294, kLandscapePages),
        Select(IDC_LAYOUT_COMBO_437, kAllPagesUpsideDown)},
       tarnui::kIdOk,
       {{fid::kPosterTiles, 1028}, {fid::kDocOrientation, 2}, {fid::kRotate180, 3}}},
      {"colour adjustment",
       {Click(IDC_ADJ_PER_OBJECT), Select(IDC_ADJ_OBJECT, kImages)},
       IDOK,
       {{fid::kAdjustPerKind, 1}, {272, 2}}},
      {"toner balance",
       {Click(IDC_BAL_ON), Select(IDC_BAL_TONER, kYellow)},
       IDOK,
       {{1315, 1}, {391, 3}}},
      {"annotations",
       {Select(IDC_ANN_LIST, kPageNumber), Click(IDC_ANN_CHECK), Click(IDC_ANN_POS_6),
        Select(IDC_ANN_COLOUR, kRed), Select(IDC_ANN_SIZE, kTwelvePoints), Click(IDC_ANN_BOLD)},
       tarnui::kIdOk,
       {{kPageNumberPrinted, 1}, {kPageNumberPlace, 0x303}, {373, 0x0000FF}, {359, 12}, {360, 700}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    const auto path = std::find_if(DocumentDialogs().begin(), DocumentDialogs().end(),
                                   [&](const DialogPath& p) { return p.name == c.dialog; });
    ASSERT_NE(path, DocumentDialogs().end());
    std::vector<UiDriver::Step> steps = {UiDriver::TabToPage(path->tab)};
    for (const int button : path->buttons) steps.push_back(Click(button));
    if (path->nestedPage >= 0) steps.push_back(UiDriver::TabToPage(path->nestedPage));
    steps.insert(steps.end(), c.picks.begin(), c.picks.end());
    steps.push_back(Click(c.ok));
    // The dialogs a dialog opened from close with their own OK.
    for (std::size_t i = 1; i < path->buttons.size(); ++i) steps.push_back(Click(tarnui::kIdOk));
    std::vector<std::uint8_t> returned;
    ASSERT_TRUE(Run(true, std::move(steps), &returned));
    ASSERT_FALSE(returned.empty());
    for (const Stored& s : c.stored) EXPECT_EQ(Number(returned, s.id), s.value) << "setting " << s.id;
  }
}

// The page layout dialog's radio groups and check boxes: at the model's
// defaults each group shows its first choice checked and every check box
// clear; what the user picks is stored in the DEVMODE handed back, and the
// dialog opened again from that DEVMODE shows the picks.
TEST_F(SheetContentsTest, ThePageLayoutDialogsChoicesShowTheirSettingsAndKeepAPick) {
  namespace fid = tarncore::fid;
  struct Choice {
    std::uint16_t setting;
    std::vector<int> buttons;  // a radio group's buttons in option order; one control for a check box
    int picked;                // index of the button picked (a check box: 0 checks it); -1 none
    std::int64_t stored;       // the value the pick stores
  };
  const std::vector<Choice> choices = {
      {fid::kLayout, {IDC_LAYOUT_KIND_NONE, IDC_LAYOUT_KIND_TILED, IDC_LAYOUT_KIND_SIZED}, 2, fid::kLayoutValueBooklet},
      {fid::kBookletDirection, {IDC_LAYOUT_ORDER_A, IDC_LAYOUT_ORDER_B}, 1, 1},
      {fid::kBookletSubsetMode, {IDC_LAYOUT_SOURCE_NONE, IDC_LAYOUT_SOURCE_SHEETS, IDC_LAYOUT_SOURCE_VALUE}, 2, 2},
      {fid::kPosterCutMarks, {IDC_LAYOUT_TILE_OPTION}, 0, 1},
      // Folding and stapling the booklet needs the finisher, which the
      // sample's printer starts without: the box stays clear.
      {fid::kBookletSheetsInHeader, {IDC_LAYOUT_TILED_CHECK}, -1, 0},
      {fid::kBookletGutterOn, {IDC_LAYOUT_OPTION_A}, 0, 1},
      {fid::kBookletFitGutter, {IDC_LAYOUT_OPTION_B}, 0, 1},
  };
  const auto path = std::find_if(DocumentDialogs().begin(), DocumentDialogs().end(),
                                 [](const DialogPath& p) { return p.name == "page layout"; });
  ASSERT_NE(path, DocumentDialogs().end());
  // The checked button of each choice, -1 for none (a check box: 0 checked).
  auto readChecks = [&choices](std::vector<std::vector<int>>* checked) {
    return UiDriver::Do("read the check marks", [&choices, checked](HWND dialog) {
      checked->clear();
      for (const Choice& c : choices) {
        std::vector<int> on;
        for (std::size_t i = 0; i < c.buttons.size(); ++i) {
          HWND button = UiDriver::FindControl(dialog, c.buttons[i]);
          if (!button) return false;
          if (SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED) on.push_back(static_cast<int>(i));
        }
        checked->push_back(on);
      }
      return true;
    });
  };
  auto open = [&path]() {
    std::vector<UiDriver::Step> steps = {UiDriver::TabToPage(path->tab)};
    for (const int button : path->buttons) steps.push_back(UiDriver::Click(button));
    return steps;
  };
  std::vector<std::vector<int>> atDefaults, afterPicks, reopened;
  std::vector<UiDriver::Step> steps = open();
  steps.push_back(readChecks(&atDefaults));
  for (const Choice& c : choices)
    if (c.picked >= 0) steps.push_back(UiDriver::Click(c.buttons[static_cast<std::size_t>(c.picked)]));
  steps.push_back(readChecks(&afterPicks));
  steps.push_back(UiDriver::Click(tarnui::kIdOk));
  std::vector<std::uint8_t> returned;
  ASSERT_TRUE(Run(true, std::move(steps), &returned));
  ASSERT_FALSE(returned.empty());
  steps = open();
  steps.push_back(readChecks(&reopened));
  steps.push_back(UiDriver::Click(tarnui::kIdCancel));
  ASSERT_TRUE(Run(true, std::move(steps), nullptr, &returned));
  ASSERT_EQ(atDefaults.size(), choices.size());
  ASSERT_EQ(afterPicks.size(), choices.size());
  ASSERT_EQ(reopened.size(), choices.size());
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const Choice& c = choices[i];
    SCOPED_TRACE("setting " + std::to_string(c.setting));
    const bool radio = c.buttons.size() > 1;
    const std::vector<int> shown = c.picked >= 0 ? std::vector<int>{c.picked} : atDefaults[i];
    EXPECT_EQ(atDefaults[i], radio ? std::vector<int>{0} : std::vector<int>{});
    EXPECT_EQ(afterPicks[i], shown);
    EXPECT_EQ(Number(returned, c.setting), c.stored);
    EXPECT_EQ(reopened[i], shown);
  }
}

// The selected entry's text of a combo; empty when none is selected.
std::u16string SelectedText(HWND window, int id) {
  HWND combo = UiDriver::FindControl(window, id);
  const auto at = combo ? SendMessageW(combo, CB_GETCURSEL, 0, 0) : CB_ERR;
  WCHAR text[128] = {};
  if (at >= 0 && SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0) < 128)
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  return reinterpret_cast<const char16_t*>(text);
}

// The sample's paper defaults follow the user's region: the document's
// paper, the booklet's paper and the paper of each tray start on the
// region's papers, on a printer installed in that region, and the booklet
// dialog offers the document's paper for the booklet's pages.
struct RegionPapers {
  int region;
  LCID user;  // a user locale of the region
  const char16_t* paper;
  const char16_t* booklet;
};
class SheetRegionTest : public SheetContentsTest, public ::testing::WithParamInterface<RegionPapers> {
 protected:
  // The modules the sheets load read the region from the user's locale.
  void SetUp() override {
    tarnplat::SetUserLcid(GetParam().user);
    region_ = GetParam().region;
    SheetContentsTest::SetUp();
  }
  void TearDown() override {
    SheetContentsTest::TearDown();
    tarnplat::ResetLocaleAndOsSettings();
  }
};

TEST_P(SheetRegionTest, ThePaperTheBookletPaperAndTheTrayPapersAreTheRegions) {
  constexpr int kMainTab = 0, kDeviceOptionsTab = 1;
  std::u16string paper, booklet, bookletPages;
  std::vector<UiDriver::Step> document = {
      UiDriver::TabToPage(kMainTab),
      UiDriver::Click(IDC_MAIN_PAPER_DIALOG),
      UiDriver::Do("read the paper",
                   [&paper](HWND dialog) {
                     paper = SelectedText(dialog, IDC_MAIN_PAPER_SIZE);
                     return true;
                   }),
      UiDriver::Click(tarnui::kIdCancel),
      UiDriver::Click(IDC_MAIN_BACK_DIALOG),
      UiDriver::Do("read the booklet paper",
                   [&booklet, &bookletPages](HWND dialog) {
                     HWND cover = UiDriver::FindControl(dialog, IDC_LAY_COVER);
                     if (!cover) return false;
                     booklet = TextOf(cover);
                     bookletPages = SelectedText(dialog, IDC_LAY_PAPER);
                     return true;
                   }),
      UiDriver::Click(tarnui::kIdCancel),
  };
  ASSERT_TRUE(Run(true, std::move(document)));
  EXPECT_EQ(paper, GetParam().paper);
  EXPECT_EQ(booklet, GetParam().booklet);
  EXPECT_EQ(bookletPages, GetParam().paper) << "the booklet's pages are on the document's paper";
  // Each tray of the Device Options list, picked in turn, with the lower
  // tray unit fitted (Tray 3 is listed only then).
  int trays = 0;
  std::vector<std::u16string> trayPapers;
  const std::vector<UiDriver::Step> fitTheUnit = {UiDriver::TabToPage(kDeviceOptionsTab),
                                                  UiDriver::SelectItem(IDC_DEVOPT_OPTION_LIST, 0),
                                                  UiDriver::SelectItem(IDC_DEVOPT_OPTION_VALUE, 1)};
  std::vector<UiDriver::Step> device = fitTheUnit;
  device.push_back(
      UiDriver::Do("count the trays", [&trays](HWND window) {
        HWND list = UiDriver::FindControl(window, IDC_DEVOPT_TRAY_LIST);
        trays = list ? static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0;
        return list != nullptr;
      }));
  ASSERT_TRUE(Run(false, std::move(device)));
  ASSERT_GT(trays, 1);
  device = fitTheUnit;
  for (int i = 0; i < trays; ++i) {
    device.push_back(UiDriver::SelectItem(IDC_DEVOPT_TRAY_LIST, i));
    device.push_back(UiDriver::Do("read the tray's paper", [&trayPapers](HWND window) {
      trayPapers.push_back(SelectedText(window, IDC_DEVOPT_TRAY_PAPER));
      return true;
    }));
  }
  ASSERT_TRUE(Run(false, std::move(device)));
  EXPECT_EQ(trayPapers, std::vector<std::u16string>(static_cast<std::size_t>(trays), GetParam().paper));
}

INSTANTIATE_TEST_SUITE_P(Regions, SheetRegionTest,
                         ::testing::Values(RegionPapers{kPaperRegionLetter, 0x0409, u"Letter", u"Tabloid"},
                                           RegionPapers{kPaperRegionOther, 0x0407, u"A4", u"A4"}),
                         [](const ::testing::TestParamInfo<RegionPapers>& info) {
                           return std::string(info.param.region == kPaperRegionLetter ? "Letter" : "Other");
                         });

// The paper options the Paper tab's button opens: the binding edge lists
// the edges the sample's printer binds on, and the dialog's page shows no
// empty list and no cut label.
TEST_F(SheetContentsTest, ThePaperOptionsListTheBindingEdges) {
  constexpr int kPaperTab = 1;
  std::vector<std::u16string> edges;
  Looked looked;
  std::vector<UiDriver::Step> steps = {
      UiDriver::TabToPage(kPaperTab),
      UiDriver::Click(IDC_PAPER_OPTIONS),
      UiDriver::Do("read the binding edges",
                   [&](HWND dialog) {
                     HWND combo = UiDriver::FindControl(dialog, IDC_SHIFT_EDGE);
                     if (!combo) return false;
                     const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
                     for (int i = 0; i < count; ++i) {
                       WCHAR text[128] = {};
                       SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                       edges.emplace_back(reinterpret_cast<const char16_t*>(text));
                     }
                     return true;
                   }),
      LookStep("paper options", &looked),
      UiDriver::Click(IDCANCEL),  // the options are a sheet of their own
  };
  ASSERT_TRUE(Run(true, std::move(steps)));
  const std::vector<std::u16string> listed = {u"None", u"Left", u"Right", u"Top", u"Bottom"};
  EXPECT_EQ(edges, listed);
  EXPECT_GT(looked.lists, 0);
  EXPECT_EQ(looked.problems, "");
}

// The paper dialog of the main page: its source combo lists the model's
// paper sources, drawn by the tray list drawing; its feature-level button
// opens the banner dialog at the sample's level 0; choosing the
// user-defined size opens the size dialog once the dialog has refreshed.
TEST_F(SheetContentsTest, ThePaperDialogsRowsActAsTheMainPagesRows) {
  std::vector<std::u16string> sources;
  DWORD sourceStyle = 0;
  bool banner = false, customSize = false;
  constexpr int kUserDefinedSize = 7;  // the eighth paper of the sample's list
  std::vector<UiDriver::Step> steps = {
      UiDriver::Click(IDC_MAIN_PAPER_DIALOG),
      UiDriver::Do("read the sources",
                   [&](HWND dialog) {
                     HWND combo = UiDriver::FindControl(dialog, IDC_PIC53_TRAY);
                     if (!combo) return false;
                     sourceStyle = static_cast<DWORD>(GetWindowLongW(combo, GWL_STYLE));
                     const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
                     for (int i = 0; i < count; ++i) {
                       WCHAR text[128] = {};
                       SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
                       sources.emplace_back(reinterpret_cast<const char16_t*>(text));
                     }
                     return true;
                   }),
      UiDriver::Click(IDC_PIC53_LEVEL),
      UiDriver::Do("see the banner dialog",
                   [&](HWND dialog) {
                     banner = UiDriver::FindControl(dialog, IDC_BAN_BANNER) != nullptr;
                     return true;
                   }),
      UiDriver::Click(tarnui::kIdCancel),
      UiDriver::SelectItem(IDC_PIC53_PAPER, kUserDefinedSize),
      UiDriver::Do("see the size dialog",
                   [&](HWND dialog) {
                     customSize = UiDriver::FindControl(dialog, IDC_CSIZE_WIDTH) != nullptr;
                     return true;
                   }),
      UiDriver::Click(tarnui::kIdCancel),
      UiDriver::Click(tarnui::kIdCancel),
  };
  ASSERT_TRUE(Run(true, std::move(steps)));
  // Every tray of the printer but Tray 3: the lower tray unit is not
  // installed.
  const std::vector<std::u16string> listed = {u"Automatic selection", u"Tray 1 (bypass)", u"Tray 2"};
  EXPECT_EQ(sources, listed);
  EXPECT_NE(sourceStyle & CBS_OWNERDRAWFIXED, 0u) << "the sources are drawn with the paper their trays hold";
  EXPECT_TRUE(banner) << "the feature-level button opens the banner dialog";
  EXPECT_TRUE(customSize) << "the user-defined size opens the size dialog";
}

// The source and tray buttons of the paper dialog would open dialogs no
// page builds: they are not offered, so a click on either is a step a user
// cannot do, and the paper source stays as it was.
TEST_F(SheetContentsTest, ThePaperDialogsSourceAndTrayButtonsAreNotOffered) {
  std::vector<std::uint8_t> untouched, after;
  ASSERT_TRUE(Run(true, {UiDriver::Click(IDC_MAIN_PAPER_DIALOG), UiDriver::Click(tarnui::kIdOk)}, &untouched));
  const std::size_t boxes = tarnplat::MessageBoxLog().size();
  int offered = 0;
  ASSERT_TRUE(Run(true,
                  {UiDriver::Click(IDC_MAIN_PAPER_DIALOG), UiDriver::Do("look at the buttons",
                                                                        [&offered](HWND dialog) {
                                                                          for (const int id : {IDC_PIC53_SOURCE_DIALOG,
                                                                                               IDC_PIC53_TRAY_DIALOG}) {
                                                                            HWND b = UiDriver::FindControl(dialog, id);
                                                                            if (b == nullptr) return false;
                                                                            if (IsWindowVisible(b) || IsWindowEnabled(b))
                                                                              ++offered;
                                                                          }
                                                                          return true;
                                                                        }),
                   UiDriver::Click(tarnui::kIdOk)},
                  &after));
  EXPECT_EQ(offered, 0);
  EXPECT_EQ(tarnplat::MessageBoxLog().size(), boxes) << "no question";
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(Number(after, tarncore::fid::kTray), Number(untouched, tarncore::fid::kTray));
}

// The bypass tray picked in the paper dialog: the main page's summary
// names the tray and the media it is set for.
TEST_F(SheetContentsTest, TheSummaryNamesTheBypassTraysMedia) {
  constexpr int kBypassEntry = 1;
  std::u16string summary;
  ASSERT_TRUE(Run(true, {UiDriver::Click(IDC_MAIN_PAPER_DIALOG), UiDriver::SelectItem(IDC_PIC53_TRAY, kBypassEntry),
                         UiDriver::Click(tarnui::kIdOk), UiDriver::Do("read the summary", [&summary](HWND window) {
                           summary = TextOf(UiDriver::FindControl(window, IDC_MAIN_SUMMARY));
                           return true;
                         })}));
  EXPECT_NE(summary.find(u"Tray 1 (bypass) (Plain paper)"), std::u16string::npos) << Ascii(summary);
}

// The device options page's address field is named as the address it
// holds (the queries that follow go to it), so nothing else, such as a tray
// name, is typed there by mistake; an address typed there is taken.
TEST_F(SheetContentsTest, TheDeviceOptionsAddressFieldIsNamedAsTheAddress) {
  constexpr int kDeviceOptionsTab = 1;
  std::u16string label, shown;
  LONG style = 0;
  ASSERT_TRUE(Run(false, {UiDriver::TabToPage(kDeviceOptionsTab),
                          UiDriver::TypeInto(IDC_DEVOPT_ADDRESS, u"printer.example"),
                          UiDriver::Do("read the address row", [&](HWND window) {
                            label = TextOf(UiDriver::FindControl(window, IDC_DEVOPT_ADDRESS_LABEL));
                            HWND field = UiDriver::FindControl(window, IDC_DEVOPT_ADDRESS);
                            shown = TextOf(field);
                            style = GetWindowLongW(field, GWL_STYLE);
                            return field != nullptr;
                          })}));
  EXPECT_NE(Shown(label).find(u"Printer address"), std::u16string::npos) << Ascii(label);
  EXPECT_EQ(Shown(label).find(u"Tray"), std::u16string::npos) << Ascii(label);
  EXPECT_EQ(style & ES_READONLY, 0) << "a user may type the address the printer is reached at";
  EXPECT_EQ(shown, u"printer.example");
}

// A printer set to black and white only in its device sheet shows the
// lock in the document sheet: both colour mode combos show greyscale, and
// picking colour there leaves greyscale.
TEST_F(SheetContentsTest, BlackAndWhiteOnlyShowsAsGreyscaleInBothColourCombos) {
  constexpr int kGraphicsTab = 2;
  std::vector<std::uint8_t> unused;
  ASSERT_TRUE(Run(false, {UiDriver::SelectItem(IDC_DEVSET_PASS, 1)}, &unused));
  std::u16string main, graphics, picked;
  std::vector<std::uint8_t> returned;
  ASSERT_TRUE(Run(true,
                  {UiDriver::Do("read the main page's colour",
                                [&](HWND window) {
                                  main = TextOf(UiDriver::FindControl(window, IDC_MAIN_COLOUR));
                                  return true;
                                }),
                   UiDriver::TabToPage(kGraphicsTab), UiDriver::Do("read the graphics page's colour",
                                                                   [&](HWND window) {
                                                                     graphics = TextOf(UiDriver::FindControl(
                                                                         window, IDC_GFX_COLOR_MODE));
                                                                     return true;
                                                                   }),
                   UiDriver::SelectItem(IDC_GFX_COLOR_MODE, 0), UiDriver::Do("read it again",
                                                                            [&](HWND window) {
                                                                              picked = TextOf(UiDriver::FindControl(
                                                                                  window, IDC_GFX_COLOR_MODE));
                                                                              return true;
                                                                            })},
                  &returned));
  EXPECT_EQ(Ascii(main), "Greyscale");
  EXPECT_EQ(Ascii(graphics), "Greyscale");
  EXPECT_EQ(Ascii(picked), "Greyscale");
  EXPECT_EQ(Number(returned, tarncore::fid::kColourMode), tarncore::fid::kColourModeGray);
}

// A text setting of a DEVMODE the sheet handed back; empty when unreadable.
std::u16string TextSetting(std::vector<std::uint8_t>& devmode, std::uint16_t id) {
  std::uint16_t type = 0;
  tarncore::FidValueHolder holder;
  const auto* text = ReadSetting(devmode, id, &type, &holder) ? static_cast<const WCHAR*>(holder.Pointer()) : nullptr;
  return text ? reinterpret_cast<const char16_t*>(text) : u"";
}

// The face of a LOGFONT setting of a DEVMODE the sheet handed back.
std::u16string FontFace(std::vector<std::uint8_t>& devmode, std::uint16_t id) {
  std::uint16_t type = 0;
  tarncore::FidValueHolder holder;
  const auto* font =
      ReadSetting(devmode, id, &type, &holder) ? static_cast<const LOGFONTW*>(holder.Pointer()) : nullptr;
  return font ? reinterpret_cast<const char16_t*>(font->lfFaceName) : u"";
}


// The banner dialog as a user opens it: the note's icon, which the
// template names, is drawn in its own size (not an empty box), and beside
// it the note's words (the banner page's option has no description line
// that the label could show instead); the preview
// shows the finishing picture's stand-in for a model without finishing
// pictures, the settings icon panel, with an icon in each cell whose
// setting it sums up.
TEST_F(SheetContentsTest, TheBannerDialogDrawsItsNoteIconAndItsPreview) {
  tarnplat::Picture picture;
  RECT icon{}, preview{}, panel{}, words{};
  bool hasIcon = false, drawn = false, wordsShown = false;
  std::u16string noteText;
  std::vector<UiDriver::Step> steps = {
      UiDriver::TabToPage(0), UiDriver::Click(IDC_MAIN_PAPER_DIALOG), UiDriver::Click(IDC_PIC53_LEVEL),
      UiDriver::Do("picture the banner dialog",
                   [&](HWND dialog) {
                     if (HWND text = UiDriver::FindControl(dialog, IDC_BAN_NOTE)) {
                       WCHAR buffer[256] = {};
                       GetWindowTextW(text, buffer, 256);
                       noteText = buffer;
                       wordsShown = IsWindowVisible(text) != 0;
                       words = PlaceIn(dialog, text);
                     }
                     HWND note = UiDriver::FindControl(dialog, IDC_BAN_NOTE_ICON);
                     HWND picturePlace = UiDriver::FindControl(dialog, IDC_BAN_PREVIEW);
                     HWND cells = UiDriver::FindControl(dialog, tarnui::kCtlFinishingPlaceholder);
                     if (!note || !picturePlace || !cells) return false;
                     hasIcon = SendMessageW(note, STM_GETICON, 0, 0) != 0;
                     icon = PlaceIn(dialog, note);
                     preview = PlaceIn(dialog, picturePlace);
                     panel = PlaceIn(dialog, cells);
                     drawn = tarnplat::DrawWindow(dialog, &picture);
                     return true;
                   }),
      UiDriver::Click(tarnui::kIdCancel), UiDriver::Click(tarnui::kIdCancel)};
  ASSERT_TRUE(Run(true, std::move(steps)));
  ASSERT_TRUE(drawn);
  EXPECT_TRUE(hasIcon);
  constexpr LONG kNoteIconSide = 16;  // the size the icon is drawn in
  EXPECT_EQ(icon.right - icon.left, kNoteIconSide);
  EXPECT_EQ(icon.bottom - icon.top, kNoteIconSide);
  EXPECT_GE(ColoursIn(picture, icon), 3u) << "the dialog, the disc and its letter";
  EXPECT_NE(noteText.find(u"banner pages"), std::u16string::npos);
  EXPECT_TRUE(wordsShown);
  EXPECT_GE(ColoursIn(picture, words), 2u) << "the note's words are drawn";
  // The panel lies over the picture; its first cell (the orientation, which
  // every job has) holds an icon.
  EXPECT_EQ(panel.left, preview.left);
  EXPECT_EQ(panel.top, preview.top);
  const RECT firstCell = ctl_IconCellRect(panel, 0, true);
  EXPECT_GE(ColoursIn(picture, firstCell), 3u) << "a page drawn in the cell";
}

// A font box whose stored face is not installed (the annotations' "Arial",
// a new text watermark's) shows the face a job prints with: the listed
// face the font mapper takes for it (a sans face for Arial), else the
// resource file's stand-in face where it is installed.
// Both boxes agree, list only the faces a printed font is made from (not a
// face of another kind installed before them), and what the sheet hands
// back names the face shown.
TEST_F(SheetContentsTest, AFontBoxWhoseFaceIsMissingShowsTheFaceTheJobPrintsWith) {
  constexpr int kWatermarkTab = 3;
  WCHAR standIn[LF_FACESIZE] = {};
  ASSERT_GT(LoadStringW(pg_GetResourceModule(), tarnui::kIdsFontFaceOther, standIn, LF_FACESIZE), 0);
  const std::u16string otherFace = reinterpret_cast<const char16_t*>(standIn);
  std::vector<TarnInstalledFont> saved(tarn_GetInstalledFonts(nullptr, 0));
  if (!saved.empty()) tarn_GetInstalledFonts(saved.data(), static_cast<ULONG>(saved.size()));
  constexpr DWORD kOutlineNotTrueType = 0;
  struct Installed {
    std::u16string family;
    DWORD type;
  };
  struct Case {
    std::vector<Installed> installed;
    std::u16string shown;
  } const cases[] = {
      {{{u"C059", kOutlineNotTrueType}, {u"DejaVu Serif", TRUETYPE_FONTTYPE}, {u"DejaVu Sans", TRUETYPE_FONTTYPE}},
       u"DejaVu Sans"},
      {{{u"DejaVu Serif", TRUETYPE_FONTTYPE}, {otherFace, TRUETYPE_FONTTYPE}}, otherFace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Ascii(c.shown));
    std::vector<TarnInstalledFont> fonts;
    for (const Installed& i : c.installed) {
      TarnInstalledFont f{};
      lstrcpynW(f.family, i.family.c_str(), LF_FACESIZE);
      lstrcpynW(f.style, u"Regular", LF_FACESIZE);
      f.fontType = i.type;
      fonts.push_back(f);
    }
    ASSERT_TRUE(tarn_SetInstalledFonts(fonts.data(), static_cast<ULONG>(fonts.size())));
    std::u16string annotation, watermark;
    LRESULT annotationPick = -1;
    std::vector<UiDriver::Step> steps = {
        UiDriver::TabToPage(kWatermarkTab), UiDriver::Click(IDC_WMK_ANNOTATIONS),
        UiDriver::Do("read the annotations' face",
                     [&](HWND dialog) {
                       HWND box = UiDriver::FindControl(dialog, IDC_ANN_FONT);
                       annotation = box ? TextOf(box) : u"";
                       annotationPick = box ? SendMessageW(box, CB_GETCURSEL, 0, 0) : -1;
                       return box != nullptr;
                     }),
        UiDriver::Click(tarnui::kIdOk), UiDriver::Click(IDC_WMK_NEW_TEXT),
        UiDriver::Do("read the new watermark's face",
                     [&](HWND dialog) {
                       HWND box = UiDriver::FindControl(dialog, IDC_STAMP_FACE);
                       watermark = box ? TextOf(box) : u"";
                       return box != nullptr;
                     }),
        UiDriver::Click(tarnui::kIdCancel)};
    std::vector<std::uint8_t> returned;
    const bool ran = Run(true, std::move(steps), &returned);
    tarn_SetInstalledFonts(saved.data(), static_cast<ULONG>(saved.size()));
    ASSERT_TRUE(ran);
    EXPECT_EQ(annotation, c.shown);
    EXPECT_GE(annotationPick, 0) << "an entry of the list is picked";
    EXPECT_EQ(watermark, c.shown);
    // The annotations print with the face they showed.
    EXPECT_EQ(TextSetting(returned, 358), c.shown);
    EXPECT_EQ(FontFace(returned, 357), c.shown);
  }
}

// The values of a setting's options in the printer's model, in order, and
// the model's default of a setting as a number.
std::vector<std::int64_t> ModelOptionValues(HANDLE printer, WORD id) {
  std::vector<std::int64_t> out;
  ForEachModelOption(printer, id, [&](DddOptionInfo* info) {
    const void* value = nullptr;
    WORD type = 0;
    ddd_GetOptionInfoFields(info, &value, nullptr, &type, nullptr);
    tarncore::FidValueHolder holder;
    std::int64_t number = -1;
    if (value && fid_CopyValueToHolder(type, &holder, value)) number = fid_ValueToInt(type, &holder);
    out.push_back(number);
  });
  return out;
}

// The name of a setting in the printer's model.
std::u16string ModelSettingName(HANDLE printer, WORD id) {
  std::u16string out;
  DddContext* model = ddd_OpenContext(printer);
  if (!model) return out;
  BYTE kind = 0;
  DWORD count = 0;
  const WCHAR* name = nullptr;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  if (ddd_GetIdRecord(model, id, &kind, &count, &name, &record, &error)) {
    if (name) out = reinterpret_cast<const char16_t*>(name);
    ddd_FreeRecord(record);
  }
  ddd_CloseContext(model);
  return out;
}

std::int64_t ModelDefault(HANDLE printer, WORD id) {
  DddContext* model = ddd_OpenContext(printer);
  if (!model) return -1;
  std::uintptr_t value = 0;
  WORD type = 0;
  std::uint16_t error = 0;
  const bool read = ddd_GetIdDefault(model, id, &value, &type, &error) != 0;
  ddd_CloseContext(model);
  return read ? static_cast<std::int64_t>(value) : -1;
}

// The slip-sheet dialog of the main page: with the switch on, its kind and
// paper source boxes are enabled and list the model's options; what the
// user picks is handed back in the DEVMODE, and the dialog opened again
// from that DEVMODE shows the switch on and the picks.
TEST_F(SheetContentsTest, TheSlipSheetDialogsBoxesAreFilledAndKeepAPick) {
  namespace fid = tarncore::fid;
  constexpr int kMainTab = 0;
  constexpr int kPrinted = 1, kSecondTray = 1;  // entries of the kind and source boxes
  struct Box {
    bool enabled = false;
    std::vector<std::u16string> entries;
    std::u16string selected;
  };
  struct Seen {
    bool on = false;
    Box kind, source;
  };
  auto look = [](Seen* seen) {
    return UiDriver::Do("look at the slip-sheet dialog", [seen](HWND dialog) {
      HWND check = UiDriver::FindControl(dialog, IDC_SLIP_ON);
      if (!check) return false;
      seen->on = SendMessageW(check, BM_GETCHECK, 0, 0) == BST_CHECKED;
      for (auto [box, id] : {std::pair{&seen->kind, IDC_SLIP_KIND}, std::pair{&seen->source, IDC_SLIP_SOURCE}}) {
        HWND combo = UiDriver::FindControl(dialog, id);
        if (!combo) return false;
        box->enabled = IsWindowEnabled(combo) != FALSE;
        box->entries = Entries(dialog, id);
        box->selected = SelectedText(dialog, id);
      }
      return true;
    });
  };
  // The dialog opens from the main page's paper dialog.
  const std::vector<UiDriver::Step> open = {UiDriver::TabToPage(kMainTab), UiDriver::Click(IDC_MAIN_PAPER_DIALOG),
                                            UiDriver::Click(IDC_PIC53_MORE)};
  Seen atDefaults, switchedOn, reopened;
  std::vector<UiDriver::Step> steps = open;
  for (UiDriver::Step step : {look(&atDefaults), UiDriver::Click(IDC_SLIP_ON), look(&switchedOn),
                              UiDriver::SelectItem(IDC_SLIP_KIND, kPrinted),
                              UiDriver::SelectItem(IDC_SLIP_SOURCE, kSecondTray), UiDriver::Click(tarnui::kIdOk),
                              UiDriver::Click(tarnui::kIdOk)})
    steps.push_back(step);
  std::vector<std::uint8_t> returned;
  ASSERT_TRUE(Run(true, std::move(steps), &returned));
  ASSERT_FALSE(returned.empty());
  steps = open;
  for (UiDriver::Step step : {look(&reopened), UiDriver::Click(tarnui::kIdCancel), UiDriver::Click(tarnui::kIdCancel)})
    steps.push_back(step);
  ASSERT_TRUE(Run(true, std::move(steps), nullptr, &returned));

  EXPECT_FALSE(atDefaults.on) << "slip sheets start off";
  EXPECT_TRUE(switchedOn.on) << "the switch stays on";
  EXPECT_TRUE(switchedOn.kind.enabled);
  EXPECT_TRUE(switchedOn.source.enabled);
  EXPECT_EQ(switchedOn.kind.entries, ModelOptions(printer_, fid::kSlipSheetKind));
  const std::vector<std::u16string> sources = ModelOptions(printer_, kSlipSheetSource);
  ASSERT_GT(sources.size(), static_cast<std::size_t>(kSecondTray));
  ASSERT_GT(switchedOn.source.entries.size(), static_cast<std::size_t>(kSecondTray));
  // Every source listed is one of the model's (a tray whose unit is not
  // installed may be left out).
  for (const std::u16string& entry : switchedOn.source.entries)
    EXPECT_NE(std::find(sources.begin(), sources.end(), entry), sources.end()) << Ascii(entry);
  EXPECT_FALSE(switchedOn.kind.selected.empty());
  EXPECT_FALSE(switchedOn.source.selected.empty());

  const std::vector<std::int64_t> kinds = ModelOptionValues(printer_, fid::kSlipSheetKind);
  const std::vector<std::int64_t> trays = ModelOptionValues(printer_, kSlipSheetSource);
  ASSERT_GT(kinds.size(), static_cast<std::size_t>(kPrinted));
  EXPECT_EQ(Number(returned, fid::kSlipSheet), 1);
  EXPECT_EQ(Number(returned, fid::kSlipSheetKind), kinds[kPrinted]);
  const auto picked = std::find(sources.begin(), sources.end(), switchedOn.source.entries[kSecondTray]);
  ASSERT_NE(picked, sources.end());
  EXPECT_EQ(Number(returned, kSlipSheetSource), trays[static_cast<std::size_t>(picked - sources.begin())]);

  EXPECT_TRUE(reopened.on);
  EXPECT_EQ(reopened.kind.selected, switchedOn.kind.entries[kPrinted]);
  EXPECT_EQ(reopened.source.selected, switchedOn.source.entries[kSecondTray]);
}

// The page layout dialog's booklet edits: picked as a booklet, the sheets of
// a subset show the model's default, within its range, and the model's range
// beside them; the gutter width shows the model's default in millimetres and
// its range text names the model's range in millimetres, and the text of the
// finisher's subsets names the sheets the printer's finisher folds (not 0).
TEST_F(SheetContentsTest, TheBookletEditsShowTheModelsDefaultsAndRanges) {
  namespace fid = tarncore::fid;
  constexpr int kPaperTab = 1;
  // The gutter is kept in tenths of a millimetre and shown in millimetres.
  constexpr std::int64_t kTenthsPerMm = 10;
  const auto path = std::find_if(DocumentDialogs().begin(), DocumentDialogs().end(),
                                 [](const DialogPath& p) { return p.name == "page layout"; });
  ASSERT_NE(path, DocumentDialogs().end());
  ASSERT_EQ(path->tab, kPaperTab);
  std::u16string sheets, sheetsRange, gutter, gutterRange, finisher;
  std::vector<UiDriver::Step> steps = {UiDriver::TabToPage(path->tab)};
  for (const int button : path->buttons) steps.push_back(UiDriver::Click(button));
  steps.push_back(UiDriver::Click(IDC_LAYOUT_UNIT_MM));
  steps.push_back(UiDriver::Click(IDC_LAYOUT_KIND_SIZED));
  steps.push_back(UiDriver::Do("read the booklet edits", [&](HWND dialog) {
    const std::pair<std::u16string*, int> reads[] = {{&sheets, IDC_LAYOUT_SIZE},
                                                     {&sheetsRange, IDC_LAYOUT_SIZE_RANGE},
                                                     {&gutter, IDC_LAYOUT_SHIFT},
                                                     {&gutterRange, IDC_LAYOUT_SHIFT_RANGE},
                                                     {&finisher, IDC_LAYOUT_SIZE_TEXT}};
    for (const auto& [text, id] : reads) {
      HWND control = UiDriver::FindControl(dialog, id);
      if (!control) return false;
      *text = TextOf(control);
    }
    return true;
  }));
  steps.push_back(UiDriver::Click(tarnui::kIdCancel));
  ASSERT_TRUE(Run(true, std::move(steps)));

  auto contains = [](const std::u16string& text, std::int64_t number) {
    const std::string digits = std::to_string(number);
    return Ascii(text).find(digits) != std::string::npos;
  };
  const std::vector<std::int64_t> sheetRange = ModelOptionValues(printer_, fid::kBookletSubsetSheets);
  const std::vector<std::int64_t> gutterLimits = ModelOptionValues(printer_, fid::kBookletGutter);
  ASSERT_GE(sheetRange.size(), 2u);
  ASSERT_GE(gutterLimits.size(), 2u);
  EXPECT_EQ(Ascii(sheets), std::to_string(ModelDefault(printer_, fid::kBookletSubsetSheets)));
  EXPECT_GE(ModelDefault(printer_, fid::kBookletSubsetSheets), sheetRange[0]);
  EXPECT_LE(ModelDefault(printer_, fid::kBookletSubsetSheets), sheetRange[1]);
  // The sheets are a count: their range is the model's, without a unit.
  EXPECT_TRUE(contains(sheetsRange, sheetRange[0]) && contains(sheetsRange, sheetRange[1])) << Ascii(sheetsRange);
  EXPECT_EQ(Ascii(sheetsRange).find("mm"), std::string::npos) << Ascii(sheetsRange);
  // The gutter in whole millimetres: its tenths divided once.
  EXPECT_EQ(Ascii(gutter), std::to_string(ModelDefault(printer_, fid::kBookletGutter) / kTenthsPerMm));
  EXPECT_TRUE(contains(gutterRange, gutterLimits[0] / kTenthsPerMm) &&
              contains(gutterRange, gutterLimits[1] / kTenthsPerMm))
      << Ascii(gutterRange);
  // Its access key is a letter of the name, so no key text trails the range.
  EXPECT_NE(Ascii(gutterRange).find("&"), std::string::npos) << Ascii(gutterRange);
  EXPECT_EQ(Ascii(gutterRange).find(")("), std::string::npos) << Ascii(gutterRange);
  const std::int64_t folded = ModelDefault(printer_, fid::kBookletSubsetMaxSheets);
  ASSERT_GT(folded, 0);
  EXPECT_TRUE(contains(finisher, folded) && contains(finisher, 4 * folded)) << Ascii(finisher);
}

// The gutter width typed in either unit is stored in tenths of a millimetre
// (to the whole millimetre the field shows), in the DEVMODE the sheet hands
// back, and shown again as typed when the dialog opens again; at the model's
// default the field shows the default in the unit picked.
TEST_F(SheetContentsTest, TheGutterWidthShowsItsUnitAndKeepsWhatIsTyped) {
  namespace fid = tarncore::fid;
  constexpr std::int64_t kTenthsPerMm = 10;
  constexpr std::int64_t kTenthsMmPerInch = 254;
  // The shown default: whole millimetres, or inches to one decimal.
  const std::int64_t byDefault = ModelDefault(printer_, fid::kBookletGutter);
  ASSERT_GT(byDefault, 0);
  const std::int64_t inchTenths = (byDefault * 10 + kTenthsMmPerInch / 2) / kTenthsMmPerInch;
  struct Case {
    int unitButton;
    std::string atDefault;
    std::u16string typed;
    std::int64_t storedTenths;  // what the typed width is, to the whole millimetre
  };
  const Case cases[] = {
      {IDC_LAYOUT_UNIT_MM, std::to_string(byDefault / kTenthsPerMm), u"12", 12 * kTenthsPerMm},
      {IDC_LAYOUT_UNIT_INCH, std::to_string(inchTenths / 10) + "." + std::to_string(inchTenths % 10), u"0.5",
       (5 * kTenthsMmPerInch + 50) / 100 * kTenthsPerMm},
  };
  const auto path = std::find_if(DocumentDialogs().begin(), DocumentDialogs().end(),
                                 [](const DialogPath& p) { return p.name == "page layout"; });
  ASSERT_NE(path, DocumentDialogs().end());
  for (const Case& c : cases) {
    SCOPED_TRACE(Ascii(c.typed));
    auto open = [&]() {
      std::vector<UiDriver::Step> steps = {UiDriver::TabToPage(path->tab)};
      for (const int button : path->buttons) steps.push_back(UiDriver::Click(button));
      steps.push_back(UiDriver::Click(c.unitButton));
      steps.push_back(UiDriver::Click(IDC_LAYOUT_KIND_SIZED));
      return steps;
    };
    auto read = [](std::u16string* text) {
      return UiDriver::Do("read the gutter width", [text](HWND dialog) {
        HWND edit = UiDriver::FindControl(dialog, IDC_LAYOUT_SHIFT);
        if (!edit) return false;
        *text = TextOf(edit);
        return true;
      });
    };
    std::u16string atDefault, afterTyping, reopened;
    std::vector<UiDriver::Step> steps = open();
    for (UiDriver::Step step : {read(&atDefault), UiDriver::TypeInto(IDC_LAYOUT_SHIFT, c.typed),
                                UiDriver::PressKey(VK_TAB), read(&afterTyping), UiDriver::Click(tarnui::kIdOk)})
      steps.push_back(step);
    for (const int button : path->buttons) steps.push_back(UiDriver::Click(button));
    steps.push_back(UiDriver::Click(c.unitButton));
    steps.push_back(read(&reopened));
    steps.push_back(UiDriver::Click(tarnui::kIdCancel));
    std::vector<std::uint8_t> returned;
    ASSERT_TRUE(Run(true, std::move(steps), &returned));
    ASSERT_FALSE(returned.empty());
    EXPECT_EQ(Ascii(atDefault), c.atDefault);
    EXPECT_EQ(afterTyping, c.typed);
    EXPECT_EQ(Number(returned, fid::kBookletGutter), c.storedTenths);
    EXPECT_EQ(reopened, c.typed);
  }
}

// The booklet layout dialog's preview draws the sheet as its settings make
// it, and each setting it shows changes the picture when picked.
TEST_F(SheetContentsTest, TheBookletLayoutPreviewDrawsWhatItsSettingsMake) {
  const auto path = std::find_if(DocumentDialogs().begin(), DocumentDialogs().end(),
                                 [](const DialogPath& p) { return p.name == "booklet layout"; });
  ASSERT_NE(path, DocumentDialogs().end());
  // The combos whose settings the picture shows, and the entry picked.
  struct Pick {
    const char* what;
    int combo;
    int entry;
  };
  const Pick picks[] = {{"upside down", IDC_LAY_FOLD, 1}, {"folding", IDC_LAY_SHEETS, 1}};
  // Folding needs the finisher, which the sample's printer starts without:
  // the printer's settings get one, as the device sheet's options would.
  SetPrinterSetting(kFinisherInstalled, 1);
  if (HasFatalFailure()) return;
  struct Seen {
    tarnplat::Picture picture;
    RECT preview{};
  };
  auto look = [](Seen* seen) {
    return UiDriver::Do("picture the booklet layout dialog", [seen](HWND dialog) {
      HWND preview = UiDriver::FindControl(dialog, IDC_LAY_PREVIEW);
      if (!preview) return false;
      seen->preview = PlaceIn(dialog, preview);
      return tarnplat::DrawWindow(dialog, &seen->picture);
    });
  };
  for (const Pick& pick : picks) {
    SCOPED_TRACE(pick.what);
    Seen before, after;
    std::vector<UiDriver::Step> steps = {UiDriver::TabToPage(path->tab)};
    for (const int button : path->buttons) steps.push_back(UiDriver::Click(button));
    for (UiDriver::Step step : {look(&before), UiDriver::SelectItem(pick.combo, pick.entry), look(&after),
                                UiDriver::Click(tarnui::kIdCancel)})
      steps.push_back(step);
    ASSERT_TRUE(Run(true, std::move(steps)));
    EXPECT_GE(ColoursIn(before.picture, before.preview), 3u) << "the sheet and its pages drawn";
    EXPECT_NE(PixelsIn(before.picture, before.preview), PixelsIn(after.picture, after.preview));
  }
}

// The paper page's preview and the page layout dialog's preview show, on a
// model without finishing pictures, the settings icon panel over the
// picture: its cells follow the settings, so the layout cell (slip sheets,
// covers) is empty until slip sheets are switched on and then drawn.
TEST_F(SheetContentsTest, TheFinishingPreviewsOfThePaperPageAndLayoutDialogFollowTheSettings) {
  constexpr int kMainTab = 0, kPaperTab = 1;
  struct Seen {
    tarnplat::Picture picture;
    RECT preview{}, panel{};
  };
  // The preview of the current page of the sheet, or of a dialog.
  auto look = [](Seen* seen, int previewId, bool page) {
    return UiDriver::Do("picture the preview", [seen, previewId, page](HWND window) {
      HWND at = page ? reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0)) : window;
      HWND preview = at ? UiDriver::FindControl(at, previewId) : nullptr;
      HWND panel = at ? UiDriver::FindControl(at, tarnui::kCtlFinishingPlaceholder) : nullptr;
      if (!preview || !panel) return false;
      seen->preview = PlaceIn(at, preview);
      seen->panel = PlaceIn(at, panel);
      return tarnplat::DrawWindow(at, &seen->picture);
    });
  };
  Seen pageOff, dialogOff, pageOn, dialogOn;
  auto lookAtBoth = [&](Seen* page, Seen* dialog) {
    return std::vector<UiDriver::Step>{UiDriver::TabToPage(kPaperTab), look(page, IDC_PAPER_PREVIEW, true),
                                       UiDriver::Click(IDC_PAPER_DIALOG), look(dialog, IDC_LAYOUT_PREVIEW, false),
                                       UiDriver::Click(tarnui::kIdCancel)};
  };
  std::vector<UiDriver::Step> steps = lookAtBoth(&pageOff, &dialogOff);
  for (UiDriver::Step step : {UiDriver::TabToPage(kMainTab), UiDriver::Click(IDC_MAIN_PAPER_DIALOG),
                              UiDriver::Click(IDC_PIC53_MORE), UiDriver::Click(IDC_SLIP_ON),
                              UiDriver::Click(tarnui::kIdOk), UiDriver::Click(tarnui::kIdOk)})
    steps.push_back(step);
  for (UiDriver::Step step : lookAtBoth(&pageOn, &dialogOn)) steps.push_back(step);
  ASSERT_TRUE(Run(true, std::move(steps)));
  const std::pair<const char*, std::pair<const Seen*, const Seen*>> previews[] = {
      {"paper page", {&pageOff, &pageOn}}, {"page layout dialog", {&dialogOff, &dialogOn}}};
  for (const auto& [where, seen] : previews) {
    SCOPED_TRACE(where);
    const auto& [off, on] = seen;
    EXPECT_EQ(off->panel.left, off->preview.left);
    EXPECT_EQ(off->panel.top, off->preview.top);
    auto cell = [](const Seen* s, int j) { return ctl_IconCellRect(s->panel, j, true); };
    EXPECT_GE(ColoursIn(off->picture, cell(off, tarnui::kCellOrientation)), 3u) << "every job has an orientation";
    EXPECT_EQ(ColoursIn(off->picture, cell(off, tarnui::kCellLayout)), 1u) << "no slip sheets: nothing drawn";
    EXPECT_GE(ColoursIn(on->picture, cell(on, tarnui::kCellLayout)), 3u) << "slip sheets: the layout icon";
  }
}

// The settings icon panel over the paper page's preview sums up what the
// user chose on the main page: each cell is empty until its setting is
// chosen (holes in the finishing cell; the sample's printer punches only
// with its finisher, fitted here), then drawn.
TEST_F(SheetContentsTest, TheIconPanelShowsTheCellOfWhatIsChosen) {
  SetPrinterSetting(kFinisherInstalled, 1);
  if (HasFatalFailure()) return;
  constexpr int kMainTab = 0, kPaperTab = 1;
  constexpr int kFirstPosition = 1;  // the entry after "Off"
  struct Case {
    const char* what;
    int combo;
    int cell;
  } const cases[] = {
      {"holes", IDC_MAIN_PUNCH, tarnui::kCellFinishing},
  };
  struct Seen {
    tarnplat::Picture picture;
    RECT panel{};
  };
  auto look = [](Seen* seen) {
    return UiDriver::Do("picture the paper page", [seen](HWND window) {
      HWND page = reinterpret_cast<HWND>(SendMessageW(window, PSM_GETCURRENTPAGEHWND, 0, 0));
      HWND panel = page ? UiDriver::FindControl(page, tarnui::kCtlFinishingPlaceholder) : nullptr;
      if (!panel) return false;
      seen->panel = PlaceIn(page, panel);
      return tarnplat::DrawWindow(page, &seen->picture);
    });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seen before, after;
    std::vector<UiDriver::Step> steps = {UiDriver::TabToPage(kPaperTab), look(&before),
                                         UiDriver::TabToPage(kMainTab), UiDriver::SelectItem(c.combo, kFirstPosition),
                                         UiDriver::TabToPage(kPaperTab), look(&after)};
    std::vector<std::uint8_t> returned;
    ASSERT_TRUE(Run(true, std::move(steps), &returned));
    EXPECT_EQ(ColoursIn(before.picture, ctl_IconCellRect(before.panel, c.cell, true)), 1u) << "nothing chosen";
    EXPECT_GE(ColoursIn(after.picture, ctl_IconCellRect(after.panel, c.cell, true)), 3u) << "the cell's icon";
  }
}

// The paper sources of the paper, slip-sheet and banner dialogs show, for
// a tray, the paper and the media it holds in the columns after its name;
// every source's name fits its column whole ("Automatic selection" too).
TEST_F(SheetContentsTest, ThePaperSourceCombosShowEachTraysPaperAndMedia) {
  // An entry's text starts past the room of its state mark (20 pixels at 96
  // dots an inch, the screen's).
  constexpr LONG kStateMarkRoom = 20;
  constexpr int kMainTab = 0;
  struct Case {
    const char* what;
    std::vector<int> buttons;  // from the main page
    std::vector<int> before;   // clicks in the dialog before picking
    int combo;
  } const cases[] = {
      {"paper dialog", {IDC_MAIN_PAPER_DIALOG}, {}, IDC_PIC53_TRAY},
      {"slip sheets", {IDC_MAIN_PAPER_DIALOG, IDC_PIC53_MORE}, {IDC_SLIP_ON}, IDC_SLIP_SOURCE},
      {"banner", {IDC_MAIN_PAPER_DIALOG, IDC_PIC53_LEVEL}, {}, IDC_BAN_KIND},
  };
  const std::u16string tray = u"Tray 2";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD style = 0;
    tarnplat::Picture picture;
    RECT box{}, columns{tarnui::kTrayColumnOneDlu, 0, tarnui::kTrayColumnTwoDlu, 0};
    std::string cut;
    std::vector<UiDriver::Step> steps = {UiDriver::TabToPage(kMainTab)};
    for (const int button : c.buttons) steps.push_back(UiDriver::Click(button));
    for (const int click : c.before) steps.push_back(UiDriver::Click(click));
    steps.push_back(UiDriver::Do("pick the tray", [&](HWND dialog) {
      const std::vector<std::u16string> entries = Entries(dialog, c.combo);
      const auto at = std::find(entries.begin(), entries.end(), tray);
      return at != entries.end() && UiDriver::SelectItem(c.combo, static_cast<int>(at - entries.begin())).act(dialog);
    }));
    steps.push_back(UiDriver::Do("picture the dialog", [&](HWND dialog) {
      HWND combo = UiDriver::FindControl(dialog, c.combo);
      if (!combo) return false;
      style = static_cast<DWORD>(GetWindowLongW(combo, GWL_STYLE));
      box = PlaceIn(dialog, combo);
      MapDialogRect(dialog, &columns);
      for (const std::u16string& name : EntriesOf(combo))
        if (OneLineWidth(combo, name) > columns.left - kStateMarkRoom) cut += Ascii(name) + "\n";
      return tarnplat::DrawWindow(dialog, &picture);
    }));
    for (std::size_t i = 0; i < c.buttons.size(); ++i) steps.push_back(UiDriver::Click(tarnui::kIdCancel));
    ASSERT_TRUE(Run(true, std::move(steps)));
    EXPECT_NE(style & CBS_OWNERDRAWFIXED, 0u);
    // The closed box: its name, then the paper column, then the media.
    const LONG top = box.top + 3, bottom = box.top + 17;
    EXPECT_GE(ColoursIn(picture, RECT{box.left + 2, top, box.left + columns.left, bottom}), 2u) << "the name";
    EXPECT_GE(ColoursIn(picture, RECT{box.left + columns.left, top, box.left + columns.right, bottom}), 2u)
        << "the paper";
    EXPECT_GE(ColoursIn(picture, RECT{box.left + columns.right, top, box.right - 18, bottom}), 2u) << "the media";
    EXPECT_EQ(cut, "") << "source names wider than their column";
  }
}

// The Device Options list's paper setting shows the paper series of the
// user's region, in either region.
TEST_P(SheetRegionTest, ThePaperSettingRowShowsTheRegionsSeries) {
  constexpr int kDeviceOptionsTab = 1;
  const std::vector<std::u16string> names = ModelOptions(printer_, kPaperSeries);
  const std::vector<std::int64_t> values = ModelOptionValues(printer_, kPaperSeries);
  ASSERT_EQ(names.size(), values.size());
  const auto series = std::find(values.begin(), values.end(), ModelDefault(printer_, kPaperSeries));
  ASSERT_NE(series, values.end()) << "the region's default is one of the model's options";
  const std::u16string expected = names[static_cast<std::size_t>(series - values.begin())];
  std::u16string entry, chosen;
  std::vector<UiDriver::Step> device = {
      UiDriver::TabToPage(kDeviceOptionsTab),
      UiDriver::Do("pick the paper setting", [&](HWND window) {
        HWND list = UiDriver::FindControl(window, IDC_DEVOPT_OPTION_LIST);
        const int count = list ? static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0)) : 0;
        const std::u16string name = ModelSettingName(printer_, kPaperSeries);
        for (int i = 0; i < count; ++i) {
          WCHAR text[160] = {};
          if (SendMessageW(list, LB_GETTEXTLEN, i, 0) >= 160) continue;
          SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
          const std::u16string line = reinterpret_cast<const char16_t*>(text);
          if (line.compare(0, name.size(), name) != 0) continue;
          entry = line;
          return UiDriver::SelectItem(IDC_DEVOPT_OPTION_LIST, i).act(window);
        }
        return false;
      }),
      UiDriver::Do("read its value", [&](HWND window) {
        chosen = SelectedText(window, IDC_DEVOPT_OPTION_VALUE);
        return true;
      })};
  ASSERT_TRUE(Run(false, std::move(device)));
  EXPECT_NE(entry.find(expected), std::u16string::npos) << Ascii(entry);
  EXPECT_EQ(chosen, expected);
}

}  // namespace
