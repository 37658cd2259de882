// The about box: texts, notice lines, logo and layout.
#include "tarnui/about_box.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iterator>

#include "advanced_ids.h"
#include "advanced_support.h"
#include "tarncore/typed_format.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_records.h"
#include "tarnmodelctx/cfg_overrides.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnui/advanced_page.h"
#include "tarnui/picture_compose.h"
#include "tarnui/picture_window.h"
#include "tarnui/push_buttons.h"
#include "tarnui/sheet_host.h"

using namespace tarnui;

namespace {

// What one about box holds until it closes.
struct AboutRecord {
  // Both fonts are made by EnsureFonts and owned by the record. The controls only borrow them, so
  // abt_DestroyAboutDialog takes them off the controls before it deletes them. Null means not made
  // yet or not obtainable, and the next EnsureFonts call tries again.
  HFONT titleFont = nullptr;
  HFONT textFont = nullptr;
  // Set by abt_InitAboutDialog when the dialog has a logo control. The dialog procedure reads it
  // to decide whether palette messages need handling.
  bool logo = false;
  HBITMAP logoBitmap = nullptr;
};

// Name of the window property that ties the record to its dialog, so that separate messages find
// the same record.
constexpr const char16_t* kRecordProperty = u"TarnAboutRecord";
// Counts the records that hold at least one font, not the fonts themselves. EnsureFonts adds one
// per record and abt_DestroyAboutDialog takes it back.
std::atomic<int> g_liveFontSets{0};

AboutRecord* RecordOf(HWND dialog) { return static_cast<AboutRecord*>(GetPropW(dialog, kRecordProperty)); }

// Makes the record on first use and hands back the same one afterwards, so init and paint can both
// call it. The result is null when memory runs out or the property cannot be set; in the second
// case the record is deleted, since nothing could find it again.
AboutRecord* EnsureRecord(HWND dialog) {
  if (AboutRecord* record = RecordOf(dialog)) return record;
  auto* record = new (std::nothrow) AboutRecord;
  if (!record) return nullptr;
  if (!SetPropW(dialog, kRecordProperty, record)) {
    delete record;
    return nullptr;
  }
  return record;
}

// Loads up to `chars` characters; LoadStringW cuts a longer string. The buffer has one more place
// for the closing zero, and the resize drops that with the unused rest. A missing string and an
// empty one both come back as an empty text.
std::u16string LoadText(UINT id, int chars) {
  std::u16string text(static_cast<std::size_t>(chars) + 1, u'\0');
  const int n = LoadStringW(pg_GetResourceModule(), id, text.data(), chars + 1);
  if (n <= 0) return {};
  text.resize(static_cast<std::size_t>(n));
  return text;
}

// A number from a resource string, or `fallback` when it is missing.
int LoadNumber(UINT id, int fallback) {
  // Digits only: a single other character, a sign or a blank included, gives `fallback` for the
  // whole string. "18" runs 0 * 10 + 1 = 1, then 1 * 10 + 8 = 18.
  const std::u16string text = LoadText(id, 15);
  if (text.empty()) return fallback;
  int value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return fallback;
    value = value * 10 + (c - u'0');
  }
  return value;
}

// The title or text font: "Arial" of the given points and weight, in the
// dialog font's character set unless it is a double-byte one, then the
// faces, sizes and character set the resource file names.
HFONT MakeFont(HWND dialog, int points, int weight, UINT faceId, UINT pointsId) {
  // The values are laid on in layers: this base, the dialog font's character set, the arguments,
  // then the resource strings, which have the last word. The caller owns the font returned, and it
  // is null if GDI cannot make it.
  LOGFONTW font{};
  font.lfHeight = 12;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = ANSI_CHARSET;
  lstrcpynW(font.lfFaceName, u"Arial", LF_FACESIZE);
  if (HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0))) {
    LOGFONTW current{};
    if (GetObjectW(dialogFont, sizeof current, &current)) {
      const BYTE set = current.lfCharSet;
      // The double-byte sets (Shift-JIS, Hangul, GB2312, Big5) keep the base set.
      constexpr BYTE kDoubleByteSets[] = {128, 129, 134, 136};
      if (std::find(std::begin(kDoubleByteSets), std::end(kDoubleByteSets), set) == std::end(kDoubleByteSets))
        font.lfCharSet = set;
    }
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  font.lfWeight = weight;
  const std::u16string face = LoadText(faceId, LF_FACESIZE - 1);
  if (!face.empty()) lstrcpynW(font.lfFaceName, face.c_str(), LF_FACESIZE);
  points = LoadNumber(pointsId, points);
  // A negative lfHeight asks GDI for the height of the characters rather than of the cell, which
  // is what a point size means. At 96 dpi, 18 points are 18 * 96 / 72 = 24 pixels, stored as -24.
  font.lfHeight = -features::ScaleRounded(points, dpi, 72);
  const std::u16string charset = LoadText(kIdsFontCharset, 15);
  // An empty string or "128" leaves the character set found above. Any other text replaces it, and
  // one that is not a number gives 0, which is ANSI_CHARSET.
  if (!charset.empty() && charset != u"128") font.lfCharSet = static_cast<BYTE>(LoadNumber(kIdsFontCharset, 0));
  return CreateFontIndirectW(&font);
}

// Makes only the fonts still missing, so repeated calls from the paint handler create nothing once
// both are there. `boldText` counts only in the call that makes the text font.
void EnsureFonts(HWND dialog, AboutRecord* record, bool boldText) {
  if (!record) return;
  // Taken before any font is made: the live count goes up on the step from no font to at least
  // one, and not again if the second font comes in a later call.
  const bool had = record->titleFont || record->textFont;
  if (!record->titleFont) record->titleFont = MakeFont(dialog, 18, FW_BOLD, kIdsTitleFace, kIdsTitlePoints);
  if (!record->textFont)
    record->textFont = MakeFont(dialog, 9, boldText ? FW_BOLD : FW_NORMAL, kIdsTextFace, kIdsTextPoints);
  if (!had && (record->titleFont || record->textFont)) ++g_liveFontSets;
}

// The font goes in before the text, so the new words appear in it at once. A null `font` leaves
// the control's own.
void SetTextWithFont(HWND dialog, int controlId, const std::u16string& text, HFONT font) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control) return;
  if (font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SetWindowTextW(control, text.c_str());
}

std::u16string SectionText(DddContext* model, int section) {
  if (!model) return {};
  WCHAR* text = ddd_GetSectionString(&model->primary, section, 0);
  if (!text) return {};
  std::u16string out(text);
  ddd_FreeBuffer(text);
  return out;
}

// Reads a page setting in two steps: fid_GetValue gives its type, then fid_GetValueOfType reads
// the number by that type. `*out` is written only on success, so the caller's preset stays after a
// failure.
bool ReadSetting(HWND dialog, std::uint16_t id, std::int64_t* out) {
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (!pg_GetPageSettings(dialog, &devmode, &printerData) || !devmode) return false;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  *out = static_cast<std::int64_t>(fid_GetValueOfType(devmode, printerData, id, type));
  return true;
}

RECT ClientRectOf(HWND dialog, int controlId) {
  RECT rect{};
  if (HWND control = GetDlgItem(dialog, controlId)) {
    GetWindowRect(control, &rect);
    // A RECT is laid out as two POINTs, so a count of 2 maps both corners from screen to dialog
    // coordinates in one call. A missing control skips this and gives an all-zero rectangle.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  }
  return rect;
}

// All four numbers are changes to the place and size the control has now, so several calls for one
// control add up.
void MoveBy(HWND dialog, int controlId, int dx, int dy, int dw, int dh) {
  HWND control = GetDlgItem(dialog, controlId);
  if (!control) return;
  const RECT rect = ClientRectOf(dialog, controlId);
  // A logo much smaller than the designed one shrinks a control no further
  // than to nothing.
  const int width = std::max(0, static_cast<int>(rect.right - rect.left) + dw);
  const int height = std::max(0, static_cast<int>(rect.bottom - rect.top) + dh);
  MoveWindow(control, rect.left + dx, rect.top + dy, width, height, TRUE);
}

// The height `control` needs to show all its text at its width in its own
// font (0 for an empty or missing control).
int NeededHeight(HWND control) {
  if (!control) return 0;
  const int length = GetWindowTextLengthW(control);
  if (length <= 0) return 0;
  std::u16string text(static_cast<std::size_t>(length) + 1, u'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(control, text.data(), length + 1)));
  RECT client{};
  GetClientRect(control, &client);
  HDC dc = GetDC(control);
  if (!dc) return 0;
  HGDIOBJ previous = nullptr;
  if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0))) previous = SelectObject(dc, font);
  // With DT_CALCRECT nothing is drawn: DrawTextW wraps the words at the width given here and moves
  // the bottom down to fit. DT_NOPREFIX measures an ampersand as an ordinary character.
  RECT needed{0, 0, client.right, 0};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  if (previous) SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return needed.bottom - needed.top;
}

// Shown once the dialog is: the box is laid out before it first shows.
bool Shown(HWND control) { return control && (GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

// Grows `controlId` to the height its text needs; the growth (0 when it fits).
int GrowToText(HWND dialog, int controlId) {
  HWND control = GetDlgItem(dialog, controlId);
  // Hidden controls are passed over: a notice that FillNotice hid must not push the others down.
  if (!Shown(control)) return 0;
  const RECT rect = ClientRectOf(dialog, controlId);
  // A control 40 pixels high whose text needs 52 grows by 12. One that needs 30 gives -10, which
  // the clamp turns into 0, so nothing shrinks here.
  const int growth = std::max(0, NeededHeight(control) - static_cast<int>(rect.bottom - rect.top));
  if (growth) MoveBy(dialog, controlId, 0, 0, 0, growth);
  return growth;
}

// Lays the box out around its logo and texts as they are: the logo keeps
// the top left corner and the title and product text stand beside it
// (moved right when the logo is wider than its planned place), each text
// gets the height its words need, what lies below the logo and the texts
// moves down, and the dialog grows to hold everything. It never shrinks
// below its designed size, so no text loses its room to a small logo.
void LayOutAroundLogo(HWND dialog) {
  // These rectangles are taken before anything moves, because the shifts below are measured
  // against the designed positions.
  const RECT logo = ClientRectOf(dialog, IDC_ABOUT_LOGO);
  const RECT place = ClientRectOf(dialog, IDC_ABOUT_LOGO_PLACE);
  const RECT notice = ClientRectOf(dialog, IDC_ABOUT_NOTICE);
  const RECT textBefore = ClientRectOf(dialog, IDC_ABOUT_TEXT_LOGO);
  const RECT okBefore = ClientRectOf(dialog, kIdOk);
  RECT clientBefore{};
  GetClientRect(dialog, &clientBefore);
  const int marginRight = std::max(0, static_cast<int>(clientBefore.right - okBefore.right));
  const int marginBottom = std::max(0, static_cast<int>(clientBefore.bottom - okBefore.bottom));
  // If the logo's right edge lies at 180 and its planned place ends at 150, the title and product
  // text move by 30. A narrower logo gives 0 and they stay.
  const int dx = std::max(0, static_cast<int>(logo.right - place.right));
  MoveBy(dialog, IDC_ABOUT_TITLE_LOGO, dx, 0, 0, 0);
  // The title's growth has to be known before the product text moves, since the text goes down by
  // just that much.
  const int titleGrowth = GrowToText(dialog, IDC_ABOUT_TITLE_LOGO);
  MoveBy(dialog, IDC_ABOUT_TEXT_LOGO, dx, titleGrowth, 0, 0);
  GrowToText(dialog, IDC_ABOUT_TEXT_LOGO);
  const RECT text = ClientRectOf(dialog, IDC_ABOUT_TEXT_LOGO);
  // The gap the design leaves between the upper block and the notice.
  const int gap = std::max(0, static_cast<int>(notice.top - std::max(place.bottom, textBefore.bottom)));
  const int upperBottom = std::max(logo.bottom, text.bottom);
  // If the upper block now ends at 140, the gap is 10 and the notice starts at 120, the lower
  // controls go down by 140 + 10 - 120 = 30. If the block still ends early enough, they stay.
  const int dy = std::max(0, upperBottom + gap - static_cast<int>(notice.top));
  for (const int id : {IDC_ABOUT_NOTICE, IDC_ABOUT_PICTURE, IDC_ABOUT_LINK, kIdOk}) MoveBy(dialog, id, 0, dy, 0, 0);
  const int noticeGrowth = GrowToText(dialog, IDC_ABOUT_NOTICE);
  for (const int id : {IDC_ABOUT_LINK, kIdOk}) MoveBy(dialog, id, 0, noticeGrowth, 0, 0);
  if (HWND placeholder = GetDlgItem(dialog, IDC_ABOUT_LOGO_PLACE)) ShowWindow(placeholder, SW_HIDE);

  // The client area holds every control shown, with the design's margins
  // around the OK button, which keeps the bottom right corner.
  int right = clientBefore.right, bottom = clientBefore.bottom;
  // The search starts from the old client size, so the box cannot shrink. The placeholder was
  // hidden just before and no longer counts. An OK button that has not moved reaches exactly the
  // old edges with its margins and adds nothing.
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!Shown(child)) continue;
    const RECT r = ClientRectOf(dialog, GetDlgCtrlID(child));
    right = std::max(right, static_cast<int>(r.right) + marginRight);
    bottom = std::max(bottom, static_cast<int>(r.bottom) + marginBottom);
  }
  // If a control now ends at 310 and the right margin is 10 in a client area 300 wide, `right` is
  // 320, the box widens by 20 and the OK button goes 20 to the right.
  const int widen = right - static_cast<int>(clientBefore.right);
  MoveBy(dialog, kIdOk, widen, 0, 0, 0);
  RECT window{};
  GetWindowRect(dialog, &window);
  // Only the growth of the client area is added to the outer size, so the frame and caption keep
  // theirs.
  SetWindowPos(dialog, nullptr, 0, 0, window.right - window.left + widen,
               window.bottom - window.top + bottom - static_cast<int>(clientBefore.bottom), SWP_NOMOVE | SWP_NOZORDER);
}

// The model's logo in the logo control; nothing when the model has none.
void ShowLogo(HWND dialog, HWND logoControl, DddContext* model, AboutRecord* record) {
  if (!model) return;
  WORD width = 0, height = 0;
  DWORD bytes = 0;
  BYTE* dib = ddd_GetSectionPicture(&model->primary, &model->shared, kSectionLogo, &width, &height, &bytes);
  if (!dib) return;
  HPALETTE palette = nullptr;
  HBITMAP bitmap = nullptr;
  const int made = prv_CreateDibBitmap(pg_GetResourceModule(), dialog, dib, bytes, &palette, &bitmap);
  ddd_FreeBuffer(dib);
  if (made != 0 || !bitmap) {
    if (palette) DeleteObject(palette);
    return;
  }
  // The palette is handed to the logo control as a property, where abt_RealizeLogoPalette picks it
  // up and the destroy handler deletes it. If the property cannot be set, nothing would own the
  // palette, so it is deleted here and the logo shows without it.
  if (palette && !SetPropW(logoControl, kLogoPaletteProperty, palette)) {
    DeleteObject(palette);
    palette = nullptr;
  }
  // A static control does not own the image it is given, so the record keeps the bitmap for
  // deletion. The message returns the image shown before, which is deleted unless it is the same
  // one.
  record->logoBitmap = bitmap;
  if (HGDIOBJ previous = reinterpret_cast<HGDIOBJ>(
          SendMessageW(logoControl, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap))))
    if (previous != bitmap) DeleteObject(previous);
}

void FillNotice(HWND dialog, DddContext* model) {
  std::int64_t a = 0, b = 0;
  const bool first = ReadSetting(dialog, kFidAboutNoticeA, &a) && ReadSetting(dialog, kFidAboutNoticeB, &b) && a != 0 &&
                     b != 0;
  const std::u16string second = LoadText(kIdsAboutNoticeSecond, kNoticeLineChars);
  WCHAR* comment = nullptr;
  if (model) {
    std::uint16_t error = 0;
    // The comment is looked up by model name and path and stays null if either is missing.
    // std::free accepts null, so the buffers need no tests.
    WCHAR* name = ddd_GetModelName(model, &error);
    WCHAR* path = cfg_GetModelCfgPath(model);
    if (name && path) comment = cfg_GetModelComment(name, path);
    std::free(name);
    std::free(path);
  }
  const std::u16string notice = abt_BuildNotice(first, second.empty() ? nullptr : second.c_str(), comment);
  std::free(comment);
  HWND control = GetDlgItem(dialog, IDC_ABOUT_NOTICE);
  if (!control) return;
  if (notice.empty()) {
    ShowWindow(control, SW_HIDE);
  } else {
    SetWindowTextW(control, notice.c_str());
  }
}

}  // namespace

// --- texts --------------------------------------------------------------------------------------

std::uint32_t abt_VersionNumber(std::uint16_t major, std::uint16_t minor, std::uint16_t build) {
  // For 2.6 the build alone is the number. Otherwise the parts are packed, major in the top byte,
  // minor in the next and build in the low 16 bits: 3, 1 and 5 give 0x03010005.
  if (major == 2 && minor == 6) return build;
  return (static_cast<std::uint32_t>(major) << 24) | (static_cast<std::uint32_t>(minor) << 16) | build;
}

// Joins up to two fixed lines and a free comment with CR LF. Null and empty arguments are both
// left out and leave no blank line. A fixed line gets at most kNoticeLineChars characters and the
// whole notice at most kNoticeChars.
std::u16string abt_BuildNotice(bool firstLine, LPCWSTR second, LPCWSTR comment) {
  std::u16string lines[3];
  int count = 0;
  if (firstLine) {
    const std::u16string first = LoadText(kIdsAboutNoticeFirst, kNoticeLineChars);
    if (!first.empty()) lines[count++] = first;
  }
  if (second && *second) lines[count++] = std::u16string(second).substr(0, kNoticeLineChars);
  std::u16string notice;
  for (int i = 0; i < count; ++i) {
    if (!notice.empty()) notice += u"\r\n";
    notice += lines[i];
  }
  if (comment && *comment) {
    // The comment takes what the other lines leave.
    const std::size_t joint = notice.empty() ? 0 : 2;
    // Strictly less, so at least one character of the comment fits behind the line break and the
    // subtraction below cannot go under zero. If the limit were 100 with 97 characters taken, the
    // break would bring it to 99 and leave 1 for the comment.
    if (notice.size() + joint < kNoticeChars) {
      if (joint) notice += u"\r\n";
      notice += std::u16string(comment).substr(0, kNoticeChars - notice.size());
    }
  }
  return notice.substr(0, kNoticeChars);
}

// Gives an empty text when the model, its header or any part but the footnote is missing. Both
// callers take that as a sign to leave the control's words alone.
std::u16string abt_BuildAboutText(HWND dialog, DddContext* model) {
  const std::u16string product = SectionText(model, kSectionProductName);
  const std::u16string note = SectionText(model, kSectionProductNote);
  const std::u16string versionFormat = LoadText(kIdsAboutVersion, 255);
  const std::u16string language = LoadText(kIdsAboutLanguage, 63);
  const std::u16string copyright = LoadText(kIdsAboutCopyright, 127);
  if (product.empty() || note.empty() || versionFormat.empty() || language.empty() || copyright.empty() || !model)
    return {};
  DddHeaderRecord* header = nullptr;
  if (ddd_ReadHeader(&model->primary, &header) != kDddOk || !header) return {};
  const std::uint32_t version = abt_VersionNumber(header->major, header->minor, header->build);
  ddd_FreeRecord(header);
  std::u16string versionText = tarncore::Format(versionFormat.c_str(), kVersionParts[0], kVersionParts[1],
                                                kVersionParts[2], kVersionParts[3], version, language);
  const SheetState* sheet = pg_GetSheetState(dialog);
  if (sheet && ui_ClassifySheetHost(dialog, sheet->printerName, sheet->sheetFlags) == 0) versionText += u".";
  const std::u16string footnote = LoadText(kIdsAboutFootnote, 255);
  return tarncore::Format(u"%s %s\n%s\n\n%s\n\n%s", product, versionText, copyright, note, footnote);
}

int abt_LiveFontSets() { return g_liveFontSets.load(); }

// --- messages -----------------------------------------------------------------------------------

INT_PTR abt_InitAboutDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                            DispatchFrame* frame) {
  const INT_PTR result = pg_OnInitModalDialog(dialog, message, wParam, lParam, pageClass, frame);
  DddContext* model = pg_GetModel(dialog);
  FillNotice(dialog, model);
  HWND logoControl = GetDlgItem(dialog, IDC_ABOUT_LOGO);
  if (!logoControl) return result;  // the texts come with the first paint

  AboutRecord* record = EnsureRecord(dialog);
  if (!record) return result;
  record->logo = true;
  EnsureFonts(dialog, record, true);
  SetTextWithFont(dialog, IDC_ABOUT_TITLE_LOGO, SectionText(model, kSectionProductTitle), record->titleFont);
  const std::u16string about = abt_BuildAboutText(dialog, model);
  if (!about.empty()) SetTextWithFont(dialog, IDC_ABOUT_TEXT_LOGO, about, record->textFont);

  ShowLogo(dialog, logoControl, model, record);
  // This comes last because it measures the logo and the texts as they now stand; run earlier, it
  // would work from the sizes in the template.
  LayOutAroundLogo(dialog);
  return result;
}

INT_PTR abt_PaintAboutDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, std::int32_t pageClass,
                             DispatchFrame* frame) {
  // This branch serves the dialog without a logo control; the other kind got its texts at init. If
  // no record could be made, the fonts are null and the texts still appear in the controls' own
  // font.
  if (!GetDlgItem(dialog, IDC_ABOUT_LOGO)) {
    AboutRecord* record = EnsureRecord(dialog);
    EnsureFonts(dialog, record, false);
    DddContext* model = pg_GetModel(dialog);
    const std::u16string title = SectionText(model, kSectionProductTitle);
    WCHAR shown[256] = {};
    // Only a text that changed is set again (setting it repaints the control).
    GetDlgItemTextW(dialog, IDC_ABOUT_TITLE, shown, 256);
    if (title != shown) SetTextWithFont(dialog, IDC_ABOUT_TITLE, title, record ? record->titleFont : nullptr);
    const std::u16string about = abt_BuildAboutText(dialog, model);
    if (!about.empty()) {
      std::u16string current(1024, u'\0');
      current.resize(static_cast<std::size_t>(GetDlgItemTextW(dialog, IDC_ABOUT_TEXT, current.data(), 1024)));
      if (about != current) SetTextWithFont(dialog, IDC_ABOUT_TEXT, about, record ? record->textFont : nullptr);
    }
  }
  pg_OnPaintMessage(dialog, message, wParam, lParam, pageClass, frame);
  return 0;
}

// Realizes the logo's palette on the logo's own DC and repaints the box before the former palette
// goes back. It returns 1 when the mapping of any colour changed, and 0 when none did or when the
// logo, its palette or a DC is missing.
INT_PTR abt_RealizeLogoPalette(HWND dialog, UINT, WPARAM, LPARAM, std::int32_t, DispatchFrame*) {
  HWND logo = GetDlgItem(dialog, IDC_ABOUT_LOGO);
  auto palette = static_cast<HPALETTE>(logo ? GetPropW(logo, kLogoPaletteProperty) : nullptr);
  if (!palette) return 0;
  HDC dc = GetDC(logo);
  if (!dc) return 0;
  HPALETTE previous = SelectPalette(dc, palette, FALSE);
  const UINT changed = RealizePalette(dc);
  InvalidateRect(dialog, nullptr, TRUE);
  UpdateWindow(dialog);
  if (previous) SelectPalette(dc, previous, FALSE);
  ReleaseDC(logo, dc);
  return changed ? 1 : 0;
}

// Frees what the box holds, letting the controls drop each object before it is deleted. The
// property goes first, so later messages to the dialog find no record.
INT_PTR abt_DestroyAboutDialog(HWND dialog, UINT, WPARAM, LPARAM, std::int32_t, DispatchFrame*) {
  AboutRecord* record = static_cast<AboutRecord*>(RemovePropW(dialog, kRecordProperty));
  HWND logo = GetDlgItem(dialog, IDC_ABOUT_LOGO);
  if (logo) {
    HGDIOBJ shown = reinterpret_cast<HGDIOBJ>(SendMessageW(logo, STM_SETIMAGE, IMAGE_BITMAP, 0));
    // The control may show a bitmap other than the record's, and that one is deleted here. The
    // record's own is skipped because it is deleted below, and deleting it twice would be an
    // error.
    if (shown && (!record || shown != record->logoBitmap)) DeleteObject(shown);
    if (HANDLE palette = RemovePropW(logo, kLogoPaletteProperty)) DeleteObject(static_cast<HGDIOBJ>(palette));
  }
  if (!record) return 0;
  if (record->logoBitmap) DeleteObject(record->logoBitmap);
  // The same test as in EnsureFonts, so a record without fonts does not lower the count.
  if (record->titleFont || record->textFont) --g_liveFontSets;
  // The controls let go of the fonts before they are deleted.
  for (const int id : {IDC_ABOUT_TITLE, IDC_ABOUT_TEXT, IDC_ABOUT_TITLE_LOGO, IDC_ABOUT_TEXT_LOGO})
    if (HWND control = GetDlgItem(dialog, id)) SendMessageW(control, WM_SETFONT, 0, FALSE);
  if (record->titleFont) DeleteObject(record->titleFont);
  if (record->textFont) DeleteObject(record->textFont);
  delete record;
  return 0;
}

INT_PTR CALLBACK abt_AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  const AboutRecord* record = RecordOf(dialog);
  const bool logo = record && record->logo;
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindModal, &handler, &slot)) return 0;
  constexpr std::int32_t kSlotInit = 1, kSlotQueryPalette = 17, kSlotPaletteChanged = 18, kSlotPaint = 19,
                         kSlotDestroy = 21;
  // The lookup has filled in the default handler and the slot of this message; these calls offer
  // the box's own handlers for their slots. They have to stand between the lookup and pg_Dispatch,
  // which receives the final choice.
  pg_OverrideHandler(abt_InitAboutDialog, kSlotInit, &handler, slot);
  pg_OverrideHandler(abt_PaintAboutDialog, kSlotPaint, &handler, slot);
  pg_OverrideHandler(abt_DestroyAboutDialog, kSlotDestroy, &handler, slot);
  if (logo) {
    pg_OverrideHandler(abt_RealizeLogoPalette, kSlotQueryPalette, &handler, slot);
    // WM_PALETTECHANGED names in wParam the window that caused the change. Answering the logo's
    // own change would realize the palette again and call forth the same message over and over.
    if (reinterpret_cast<HWND>(wParam) != GetDlgItem(dialog, IDC_ABOUT_LOGO))
      pg_OverrideHandler(abt_RealizeLogoPalette, kSlotPaletteChanged, &handler, slot);
  }
  return pg_Dispatch(dialog, message, wParam, lParam, kDialogAbout, kPageKindModal, handler);
}

// --- the table ----------------------------------------------------------------------------------

namespace tarnui {
namespace {

constexpr std::uint16_t kRefreshAll = kRefreshOnActivate | kRefreshAfterChange;
const ControlItem kLinkItems[] = {{kFidAboutLink, kRefreshAll}};
const DocumentTarget kModelLink = {kModelDocument};
const PushButtonAction kLinkAction = {kActionOpenDocument, &kModelLink};
constexpr std::uint8_t kAlwaysEnabled = kRowAlwaysEnabled;

// The picture code sees the message first, then the default handler runs and gives the result.
// Without a row there is no control id to pass, so only the default runs.
std::int32_t AboutPictureRow(CallContext* context, UINT message, WPARAM wParam, LPARAM lParam, const ControlRow* row,
                             const void* extra) {
  if (row) prv_PicturePageHandler(pg_GetCallWindow(context), message, wParam, lParam, row->controlId);
  return RunDefault(context, message, wParam, lParam, row, extra);
}

const ControlRow kAboutRows[] = {
    {IDC_ABOUT_LINK, 1, kLinkItems, kKindPushButton, nullptr, &kLinkAction, kNoControl, 9154, &kAlwaysEnabled},
    {IDC_ABOUT_PICTURE, 0, nullptr, kKindNone, AboutPictureRow, nullptr, kNoControl, kNoControl, nullptr},
};
// The table is handed on without a length beside it, so the {0, 0} pair has to stay last.
const HelpMapEntry kAboutHelp[] = {{1353, 10000}, {1092, 99010}, {0, 0}};
const PageControls kAboutControls{kAboutRows, static_cast<std::int32_t>(std::size(kAboutRows)), kTabHelpContext,
                                  kAboutHelp, nullptr, 0};

}  // namespace

const WndInfo kAboutBoxEntry{kDialogAbout, &kAboutControls, nullptr};
const PageTemplate kAboutBoxTemplate{IDD_ABOUT_BOX, abt_AboutDialogProc, kDialogAbout, kNoControl, 0, nullptr, 0};

}  // namespace tarnui
