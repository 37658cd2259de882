// The about box: its version number and notice, its texts over the sample
// model and that they can be seen, and two boxes open at once, closed in
// either order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "advanced_fixture.h"
#include "advanced_ids.h"
#include "tarncore/typed_format.h"
#include "tarnplat/wingdi.h"
#include "tarnui/about_box.h"
#include "tarnui/advanced_page.h"

namespace about_box_tests {

using namespace tarnui;
using advanced_testing::ModelSheet;

TEST(AboutBoxTexts, VersionNumberOfTheModelData) {
  struct Case {
    std::uint16_t major, minor, build;
    std::uint32_t number;
  } const cases[] = {
      {2, 14, 1042, (2u << 24) | (14u << 16) | 1042u},
      {2, 6, 1042, 1042u},  // a 2.6 database shows its build only
      {3, 6, 7, (3u << 24) | (6u << 16) | 7u},
      {0, 0, 0, 0u},
  };
  for (const Case& c : cases)
    EXPECT_EQ(abt_VersionNumber(c.major, c.minor, c.build), c.number) << c.major << "." << c.minor;
}

class AboutBox : public ModelSheet {
 protected:
  // An about box of the session, open until it is destroyed.
  HWND Open(UINT templateId, HINSTANCE module) {
    return CreateDialogParamW(module, MAKEINTRESOURCEW(templateId), nullptr, abt_AboutDialogProc,
                              reinterpret_cast<LPARAM>(session_));
  }
  static std::u16string Text(HWND dialog, int id) {
    WCHAR text[1024] = {};
    GetDlgItemTextW(dialog, id, text, 1024);
    return text;
  }
  static bool FontAlive(HWND dialog, int id) {
    HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, id, WM_GETFONT, 0, 0));
    LOGFONTW described{};
    return font && GetObjectW(font, sizeof described, &described) == sizeof described;
  }
};

TEST_F(AboutBox, NoticeLinesFollowTheSettingsAndAreBounded) {
  const std::u16string first = String(kIdsAboutNoticeFirst);
  const std::u16string second = String(kIdsAboutNoticeSecond);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(abt_BuildNotice(true, second.c_str(), u"Site A"), first + u"\r\n" + second + u"\r\nSite A");
  EXPECT_EQ(abt_BuildNotice(false, second.c_str(), nullptr), second);
  EXPECT_EQ(abt_BuildNotice(false, nullptr, nullptr), u"");
  // A long comment is cut so that the notice stays within its room.
  const std::u16string comment(600, u'c');
  const std::u16string notice = abt_BuildNotice(true, second.c_str(), comment.c_str());
  EXPECT_EQ(notice.size(), kNoticeChars);
  EXPECT_EQ(notice.rfind(first + u"\r\n" + second + u"\r\n", 0), 0u);
}

TEST_F(AboutBox, TheLogoVariantShowsTitleTextAndLogo) {
  HWND dialog = Open(IDD_ABOUT_BOX, pg_GetResourceModule());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(dialog, IDC_ABOUT_TITLE_LOGO), u"Color laser printer, 45 pages per minute");
  const std::u16string about = Text(dialog, IDC_ABOUT_TEXT_LOGO);
  // Product, version line (the sample is model data 2.14.1042), copyright,
  // note and footnote.
  const std::u16string version = u"version 2.6.23.0, model data " + tarncore::Format(u"%u", abt_VersionNumber(2, 14, 1042)) +
                                 u", language " + String(kIdsAboutLanguage);
  EXPECT_EQ(about.rfind(u"Venspar TQ820 d printer driver " + version, 0), 0u)
      << std::string(about.begin(), about.end());
  EXPECT_NE(about.find(u"\n" + String(kIdsAboutCopyright) + u"\n\nVersion 2.14 for the TQ800 family\n\n" +
                       String(kIdsAboutFootnote)),
            std::u16string::npos);
  EXPECT_TRUE(FontAlive(dialog, IDC_ABOUT_TITLE_LOGO));
  EXPECT_TRUE(SendDlgItemMessageW(dialog, IDC_ABOUT_LOGO, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, IDC_ABOUT_LOGO_PLACE)));
  // Notices: the second line only, since the sample's switches are off.
  EXPECT_EQ(Text(dialog, IDC_ABOUT_NOTICE), String(kIdsAboutNoticeSecond));
  DestroyWindow(dialog);
  EXPECT_EQ(abt_LiveFontSets(), 0);
}

TEST_F(AboutBox, ThePlainVariantGetsItsTextsAtTheFirstPaint) {
  HWND dialog = Open(IDD_PLAIN_ABOUT_TEST, GetModuleHandleW(nullptr));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Text(dialog, IDC_ABOUT_TITLE), u"");
  SendMessageW(dialog, WM_PAINT, 0, 0);
  EXPECT_EQ(Text(dialog, IDC_ABOUT_TITLE), u"Color laser printer, 45 pages per minute");
  EXPECT_EQ(Text(dialog, IDC_ABOUT_TEXT).rfind(u"Venspar TQ820 d printer driver version ", 0), 0u);
  HFONT text = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, IDC_ABOUT_TEXT, WM_GETFONT, 0, 0));
  LOGFONTW described{};
  ASSERT_TRUE(text && GetObjectW(text, sizeof described, &described));
  EXPECT_EQ(described.lfWeight, FW_NORMAL);
  DestroyWindow(dialog);
}

// Relative luminance of a colour (sRGB weights on a linear scale, close
// enough for telling light from dark).
double Luminance(COLORREF colour) {
  auto channel = [](int v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  // A COLORREF holds red in its low byte, then green, then blue.
  const int red = static_cast<int>(colour & 0xFF);
  const int green = static_cast<int>((colour >> 8) & 0xFF);
  const int blue = static_cast<int>((colour >> 16) & 0xFF);
  return 0.2126 * channel(red) + 0.7152 * channel(green) + 0.0722 * channel(blue);
}

// Contrast ratio of two colours, 1 (none) to 21 (black on white).
double Contrast(COLORREF a, COLORREF b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Every text of the box can be seen: shown, with a rectangle of its own
// inside the dialog's client area, and drawn in a colour that stands out
// from the background the dialog gives it.
TEST_F(AboutBox, EveryTextIsInsideTheBoxAndStandsOutFromItsBackground) {
  struct Variant {
    UINT templateId;
    bool ownModule;
    std::vector<int> texts;
  };
  const Variant variants[] = {
      {IDD_ABOUT_BOX, false, {IDC_ABOUT_TITLE_LOGO, IDC_ABOUT_TEXT_LOGO, IDC_ABOUT_NOTICE}},
      {IDD_PLAIN_ABOUT_TEST, true, {IDC_ABOUT_TITLE, IDC_ABOUT_TEXT, IDC_ABOUT_NOTICE}},
  };
  for (const Variant& v : variants) {
    HWND dialog = Open(v.templateId, v.ownModule ? GetModuleHandleW(nullptr) : pg_GetResourceModule());
    ASSERT_NE(dialog, nullptr);
    SendMessageW(dialog, WM_PAINT, 0, 0);  // the plain variant fills its texts here
    RECT client{};
    ASSERT_TRUE(GetClientRect(dialog, &client));
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    for (const int id : v.texts) {
      SCOPED_TRACE(id);
      HWND control = GetDlgItem(dialog, id);
      ASSERT_NE(control, nullptr);
      // Shown (the box itself is not on screen in the test, so the style).
      EXPECT_NE(GetWindowLongW(control, GWL_STYLE) & WS_VISIBLE, 0);
      EXPECT_FALSE(Text(dialog, id).empty());
      RECT r{};
      ASSERT_TRUE(GetWindowRect(control, &r));
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
      EXPECT_LT(r.left, r.right);
      EXPECT_LT(r.top, r.bottom);
      EXPECT_GE(r.left, client.left);
      EXPECT_GE(r.top, client.top);
      EXPECT_LE(r.right, client.right);
      EXPECT_LE(r.bottom, client.bottom);
      // The colours the text is drawn in: the system's ink on the dialog
      // face unless the dialog answers WM_CTLCOLORSTATIC with colours of
      // its own, as a static control asks before it paints.
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      const auto brush = reinterpret_cast<HBRUSH>(
          SendMessageW(dialog, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
      COLORREF background = GetBkColor(dc);
      LOGBRUSH described{};
      if (brush && GetObjectW(brush, sizeof described, &described) == sizeof described && described.lbStyle == BS_SOLID)
        background = described.lbColor;
      EXPECT_GE(Contrast(GetTextColor(dc), background), 4.5)
          << std::hex << GetTextColor(dc) << " on " << background;
    }
    DeleteDC(dc);
    DestroyWindow(dialog);
  }
  EXPECT_EQ(abt_LiveFontSets(), 0);
}

// Each box keeps its own fonts and logo: closing one leaves the other whole,
// whichever closes first.
TEST_F(AboutBox, TwoBoxesCloseInEitherOrder) {
  for (const bool firstClosesFirst : {true, false}) {
    HWND first = Open(IDD_ABOUT_BOX, pg_GetResourceModule());
    HWND second = Open(IDD_ABOUT_BOX, pg_GetResourceModule());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(abt_LiveFontSets(), 2);
    HWND closing = firstClosesFirst ? first : second;
    HWND staying = firstClosesFirst ? second : first;
    DestroyWindow(closing);
    EXPECT_EQ(abt_LiveFontSets(), 1);
    EXPECT_TRUE(FontAlive(staying, IDC_ABOUT_TITLE_LOGO)) << firstClosesFirst;
    EXPECT_TRUE(FontAlive(staying, IDC_ABOUT_TEXT_LOGO)) << firstClosesFirst;
    // The staying box still paints its texts and logo.
    SendMessageW(staying, WM_PAINT, 0, 0);
    EXPECT_NE(SendDlgItemMessageW(staying, IDC_ABOUT_LOGO, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    DestroyWindow(staying);
    EXPECT_EQ(abt_LiveFontSets(), 0);
  }
}

}  // namespace about_box_tests
