// The annotation dialog: its table, the administrator lock, the style-button
// fonts and the resolved font written into its companion settings.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "advanced_fixture.h"
#include "advanced_ids.h"
#include "tarnplat/wingdi.h"
#include "tarnui/advanced_page.h"
#include "tarnui/ui_text.h"

namespace annotation_dialog_tests {

using namespace tarnui;
using advanced_testing::ModelSheet;

TEST(AnnotationDialogTables, RowsAndTemplate) {
  EXPECT_EQ(kAnnotationDialogEntry.pageClass, kDialogAnnotations);
  EXPECT_EQ(kAnnotationDialogEntry.controls->rowCount, 16);
  EXPECT_EQ(kAnnotationDialogEntry.controls->helpContext, 9260);
  EXPECT_EQ(kAnnotationDialogTemplate.templateId, static_cast<std::uintptr_t>(IDD_ANNOTATIONS));
  EXPECT_EQ(kAnnotationDialogTemplate.procedure, dlg_Dialog25Proc);
  // The list and the check box edit the six items; the radio group their
  // positions, in the same order.
  const ControlRow* list = advanced_testing::FindRow(kAnnotationDialogEntry, IDC_ANN_LIST);
  const ControlRow* radio = advanced_testing::FindRow(kAnnotationDialogEntry, IDC_ANN_POS_4);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(radio, nullptr);
  ASSERT_EQ(list->itemCount, kAnnotationItemCount);
  ASSERT_EQ(radio->itemCount, kAnnotationItemCount);
  for (int i = 0; i < kAnnotationItemCount; ++i) {
    EXPECT_EQ(list->items[i].functionId, kFidFirstAnnotationItem + i);
    EXPECT_EQ(radio->items[i].functionId, kFidFirstAnnotationPosition + i);
  }
}

class AnnotationSheet : public ModelSheet {
 protected:
  std::u16string Text(WORD id) {
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder holder;
    if (fid_GetValue(id, session_->current.devmode, session_->current.printerData, &type, &size, &holder) != 0)
      return u"(unreadable)";
    const auto* text = static_cast<const WCHAR*>(holder.Pointer());
    return text ? text : u"";
  }
  void SetText(WORD id, const char16_t* text) {
    WCHAR field[kFontNameBytes / 2] = {};
    lstrcpynW(field, text, kFontNameBytes / 2);
    const WCHAR* value = field;
    ASSERT_EQ(fid_SetValue(id, session_->current.devmode, session_->current.printerData, 6, kFontNameBytes, &value), 0);
  }
};

// The computer's faces for one test (put back afterwards).
class InstalledFaces {
 public:
  explicit InstalledFaces(std::initializer_list<const char16_t*> families) {
    saved_.resize(tarn_GetInstalledFonts(nullptr, 0));
    if (!saved_.empty()) tarn_GetInstalledFonts(saved_.data(), static_cast<ULONG>(saved_.size()));
    std::vector<TarnInstalledFont> fonts;
    for (const char16_t* family : families) {
      TarnInstalledFont f{};
      lstrcpynW(f.family, family, LF_FACESIZE);
      lstrcpynW(f.style, u"Regular", LF_FACESIZE);
      f.fontType = TRUETYPE_FONTTYPE;
      fonts.push_back(f);
    }
    EXPECT_TRUE(tarn_SetInstalledFonts(fonts.data(), static_cast<ULONG>(fonts.size())));
  }
  ~InstalledFaces() { tarn_SetInstalledFonts(saved_.data(), static_cast<ULONG>(saved_.size())); }

 private:
  std::vector<TarnInstalledFont> saved_;
};

// A face by its name; the sample model's device font "Venspar Sans" (style
// "Sans", for which the resource file names its stand-in face) through
// that face; any other name through the stand-in; nothing without a table.
TEST_F(AnnotationSheet, AFontNameResolvesToAFaceADeviceFontsStyleOrTheStandIn) {
  const std::u16string standIn = String(kIdsFontFaceOther);
  ASSERT_FALSE(standIn.empty());
  LOGFONTW serif{};
  lstrcpynW(serif.lfFaceName, u"DejaVu Serif", LF_FACESIZE);
  serif.lfCharSet = ANSI_CHARSET;
  serif.lfPitchAndFamily = VARIABLE_PITCH | FF_DONTCARE;
  LOGFONTW other{};
  lstrcpynW(other.lfFaceName, standIn.c_str(), LF_FACESIZE);
  other.lfCharSet = SHIFTJIS_CHARSET;
  other.lfPitchAndFamily = FIXED_PITCH | FF_DONTCARE;
  LOGFONTW both[] = {serif, other};
  LOGFONTW onlySerif[] = {serif};
  const FontTable full{2, both};
  const FontTable withoutStandIn{1, onlySerif};
  const FontTable empty{0, nullptr};
  struct Case {
    const FontTable* table;
    const char16_t* name;
    int kind;
    std::u16string face;  // empty: none
    bool deviceFont;
  } const cases[] = {
      {&full, u"DejaVu Serif", kResolvedFace, u"DejaVu Serif", false},
      {&full, u"Nowhere Sans", kResolvedStandIn, standIn, false},
      {&full, u"Venspar Sans", kResolvedDeviceStyle, standIn, true},
      {&withoutStandIn, u"Venspar Sans", kResolvedNone, u"", true},
      {&withoutStandIn, u"Nowhere Sans", kResolvedNone, u"", false},
      {&empty, u"DejaVu Serif", kResolvedNone, u"", false},
  };
  for (const Case& c : cases) {
    LOGFONTW font{};
    bool deviceFont = !c.deviceFont;
    EXPECT_EQ(dlg_ResolveFontFace(model_, c.table, c.name, &font, &deviceFont), c.kind) << c.table->count;
    EXPECT_EQ(deviceFont, c.deviceFont) << c.table->count;
    if (c.face.empty()) continue;
    EXPECT_EQ(std::u16string(font.lfFaceName), c.face);
    const LOGFONTW& expected = c.face == standIn ? other : serif;
    EXPECT_EQ(font.lfCharSet, expected.lfCharSet);
    EXPECT_EQ(font.lfPitchAndFamily, expected.lfPitchAndFamily);
  }
  LOGFONTW font{};
  EXPECT_EQ(dlg_ResolveFontFace(model_, nullptr, u"DejaVu Serif", &font, nullptr), kResolvedNone);
  EXPECT_EQ(dlg_ResolveFontFace(nullptr, &full, u"Venspar Sans", &font, nullptr), kResolvedStandIn);
}

TEST_F(AnnotationSheet, TheResolvedFontGoesIntoTheNameAndItsEightCompanions) {
  InstalledFaces faces({u"DejaVu Serif", u"DejaVu Sans"});
  struct Case {
    int group;
    WORD name;
    WORD first;
  } const cases[] = {{kFontGroupWatermark, kFidWatermarkFont, 312}, {kFontGroupAnnotation, kFidAnnotationFont, 365}};
  for (const Case& c : cases) {
    SetText(c.name, u"DejaVu Serif");
    for (WORD id = c.first; id < c.first + 8; ++id) SetNumber(id, 7);
    std::uint16_t* ids = nullptr;
    std::int32_t count = -1;
    ASSERT_EQ(dlg_ApplyFontRecord(nullptr, &ids, &count, session_->current.devmode, session_->current.printerData,
                                  c.group),
              1);
    ASSERT_NE(ids, nullptr);
    std::vector<std::uint16_t> written(ids, ids + count);
    GlobalFree(ids);
    std::vector<std::uint16_t> expected{c.name};
    for (WORD id = c.first; id < c.first + 8; ++id) expected.push_back(id);
    EXPECT_EQ(written, expected) << c.group;
    EXPECT_EQ(Text(c.name), u"DejaVu Serif");
    // Underline, strike-out, then the face's character set and pitch as the
    // computer reports them, its precisions, quality and width.
    EXPECT_EQ(Number(c.first), 0);
    EXPECT_EQ(Number(c.first + 2), ANSI_CHARSET);
    EXPECT_EQ(Number(c.first + 6), VARIABLE_PITCH | FF_DONTCARE);
    EXPECT_EQ(Number(c.first + 7), 0);
  }
  // Without a name, or with one nothing installed stands for, the face a
  // missing face is shown with is written: the listed face the font mapper
  // prints it with (a plain sans face), else the resource file's stand-in
  // face where it is installed (never a face the font box cannot show).
  const std::u16string standIn = String(kIdsFontFaceOther);
  struct Missing {
    const char16_t* name;
    bool standInInstalled;
    std::u16string written;
  } const missing[] = {
      {u"", false, u"DejaVu Sans"},
      {u"Nowhere Sans", false, u"DejaVu Sans"},
      {u"", true, standIn},
      {u"Nowhere Sans", true, standIn},
  };
  std::uint16_t* ids = nullptr;
  std::int32_t count = 0;
  for (const Missing& m : missing) {
    InstalledFaces installed(m.standInInstalled
                                 ? std::initializer_list<const char16_t*>{u"DejaVu Serif", standIn.c_str()}
                                 : std::initializer_list<const char16_t*>{u"DejaVu Serif", u"DejaVu Sans"});
    SetText(kFidAnnotationFont, m.name);
    EXPECT_EQ(dlg_ApplyFontRecord(nullptr, &ids, &count, session_->current.devmode, session_->current.printerData,
                                  kFontGroupAnnotation),
              1);
    GlobalFree(ids);
    EXPECT_EQ(Text(kFidAnnotationFont), m.written) << (m.name[0] ? "a missing name" : "no name") << ", stand-in installed " << m.standInInstalled;
  }
  // An unknown group writes nothing.
  EXPECT_EQ(dlg_ApplyFontRecord(nullptr, &ids, &count, session_->current.devmode, session_->current.printerData, 3),
            0);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(count, 0);
}

// A device font of the printer keeps its name: only the eight companions are
// written, and its character set and pitch are its own record's, whether a
// computer face stands in for it or none does.
TEST_F(AnnotationSheet, ADeviceFontKeepsItsNameAndTakesItsCharacterSetAndPitchFromItsRecord) {
  const std::u16string standIn = String(kIdsFontFaceOther);
  for (const bool standInInstalled : {true, false}) {
    InstalledFaces faces(standInInstalled ? std::initializer_list<const char16_t*>{u"DejaVu Serif", standIn.c_str()}
                                          : std::initializer_list<const char16_t*>{u"DejaVu Serif"});
    SetText(kFidAnnotationFont, u"Venspar Sans");
    for (WORD id = 365; id < 365 + 8; ++id) SetNumber(id, 7);
    CallContext context;
    context.model = model_;
    std::uint16_t* ids = nullptr;
    std::int32_t count = 0;
    ASSERT_EQ(dlg_ApplyFontRecord(&context, &ids, &count, session_->current.devmode, session_->current.printerData,
                                  kFontGroupAnnotation),
              1);
    ASSERT_NE(ids, nullptr);
    std::vector<std::uint16_t> written(ids, ids + count);
    GlobalFree(ids);
    std::vector<std::uint16_t> expected;
    for (WORD id = 365; id < 365 + 8; ++id) expected.push_back(id);
    EXPECT_EQ(written, expected) << standInInstalled;
    EXPECT_EQ(Text(kFidAnnotationFont), u"Venspar Sans") << standInInstalled;
    EXPECT_EQ(Number(365), 0) << standInInstalled;
    // The sample's "Venspar Sans": character set 0, a proportional Swiss face.
    EXPECT_EQ(Number(367), ANSI_CHARSET) << standInInstalled;
    EXPECT_EQ(Number(371), FF_SWISS | VARIABLE_PITCH) << standInInstalled;
  }
  // Without the model the name is an unknown one: the stand-in replaces it.
  InstalledFaces faces({standIn.c_str()});
  std::uint16_t* ids = nullptr;
  std::int32_t count = 0;
  EXPECT_EQ(dlg_ApplyFontRecord(nullptr, &ids, &count, session_->current.devmode, session_->current.printerData,
                                kFontGroupAnnotation),
            1);
  GlobalFree(ids);
  EXPECT_EQ(count, kFontRecordIds);
  EXPECT_EQ(Text(kFidAnnotationFont), standIn);
}

// A model with a printer font whose record differs from every computer face
// in character set and pitch: a Shift-JIS fixed-pitch face.
class PrinterFontSheet : public AnnotationSheet {
 protected:
  std::string ExtraSource() override {
    return R"(
record font @f_fixture_mincho
  name   "Venspar Mincho"
  family "Mincho"
  device face "Venspar Mincho"
  device id "5A77"
  device charset 128
  device pitch-family 0x30
end
)";
  }
};

// Chosen for the watermark or the annotations, the printer font's companions
// come from its record (Shift-JIS, fixed pitch, modern family), not from the
// proportional ANSI face that stands in for it on the screen.
TEST_F(PrinterFontSheet, APrinterFontsCompanionsComeFromItsOwnRecord) {
  const std::u16string standIn = String(kIdsFontFaceOther);
  InstalledFaces faces({u"DejaVu Serif", standIn.c_str()});
  struct Case {
    int group;
    WORD name;
    WORD first;
  } const cases[] = {{kFontGroupWatermark, kFidWatermarkFont, 312}, {kFontGroupAnnotation, kFidAnnotationFont, 365}};
  for (const Case& c : cases) {
    SetText(c.name, u"Venspar Mincho");
    for (WORD id = c.first; id < c.first + 8; ++id) SetNumber(id, 7);
    CallContext context;
    context.model = model_;
    std::uint16_t* ids = nullptr;
    std::int32_t count = 0;
    ASSERT_EQ(dlg_ApplyFontRecord(&context, &ids, &count, session_->current.devmode, session_->current.printerData,
                                  c.group),
              1);
    GlobalFree(ids);
    EXPECT_EQ(count, kFontRecordIds - 1) << c.group;  // all but the name
    EXPECT_EQ(Text(c.name), u"Venspar Mincho") << c.group;
    EXPECT_EQ(Number(c.first + 2), SHIFTJIS_CHARSET) << c.group;
    EXPECT_EQ(Number(c.first + 6), FF_MODERN | FIXED_PITCH) << c.group;
  }
  BYTE charSet = 0, pitch = 0;
  EXPECT_TRUE(dlg_ReadDeviceFontTraits(model_, u"Venspar Mincho", &charSet, &pitch));
  EXPECT_EQ(charSet, SHIFTJIS_CHARSET);
  EXPECT_EQ(pitch, FF_MODERN | FIXED_PITCH);
  EXPECT_FALSE(dlg_ReadDeviceFontTraits(model_, u"DejaVu Serif", &charSet, &pitch));
}

TEST_F(AnnotationSheet, StyleButtonsGetBoldAndItalicFontsUntilTheDialogCloses) {
  HWND dialog = CreateDialogParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(IDD_ANNOTATIONS), nullptr,
                                   dlg_Dialog25Proc, reinterpret_cast<LPARAM>(session_));
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(dlg_CreateStyleButtonFonts(dialog, &sheet_, IDC_ANN_BOLD, IDC_ANN_ITALIC), 1);
  // A second activation replaces the fonts.
  ASSERT_EQ(dlg_CreateStyleButtonFonts(dialog, &sheet_, IDC_ANN_BOLD, IDC_ANN_ITALIC), 1);
  struct Case {
    int control;
    bool italic;
  } const cases[] = {{IDC_ANN_BOLD, false}, {IDC_ANN_ITALIC, true}};
  for (const Case& c : cases) {
    HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessageW(dialog, c.control, WM_GETFONT, 0, 0));
    LOGFONTW described{};
    ASSERT_TRUE(font && GetObjectW(font, sizeof described, &described)) << c.control;
    EXPECT_EQ(std::u16string(described.lfFaceName), u"Times New Roman");
    EXPECT_EQ(described.lfWeight, FW_BOLD);
    EXPECT_EQ(described.lfItalic != 0, c.italic);
    EXPECT_LT(described.lfHeight, 0);  // a character height of 10 points
  }
  DestroyWindow(dialog);
}

TEST_F(AnnotationSheet, TheLockIsAskedOnlyWhenTheSheetSaysSo) {
  HWND dialog = CreateDialogParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(IDD_ANNOTATIONS), nullptr,
                                   dlg_Dialog25Proc, reinterpret_cast<LPARAM>(session_));
  ASSERT_NE(dialog, nullptr);
  CallContext context;
  ASSERT_TRUE(pg_InitCallContext(&context, dialog, nullptr, kDialogAnnotations, 0, kPageKindModal));
  SetNumber(kFidAdminLock, 1);
  sheet_.sheetFlags = 0;
  EXPECT_EQ(dlg_ProbeAdminWriteAccess(&context), 0);
  sheet_.sheetFlags = 1;
  // An administrator (as the services' check and the host say) is never
  // locked; anyone else follows the setting.
  const int locked = dlg_ProbeAdminWriteAccess(&context);
  SetNumber(kFidAdminLock, 0);
  const int open = dlg_ProbeAdminWriteAccess(&context);
  if (locked == -1) {
    EXPECT_EQ(open, -1);
  } else {
    EXPECT_EQ(locked, 1);
    EXPECT_EQ(open, 0);
  }
  DestroyWindow(dialog);
}

// A model without any annotation item: the list says so in one line.
class AnnotationSheetWithoutItems : public AnnotationSheet {
 protected:
  std::string SampleSource() override {
    return tarn::testing::SampleModelSourceWithout({1296, 1297, 1298, 1299, 1300, 1301});
  }
};

TEST_F(AnnotationSheetWithoutItems, AListWithoutVisibleItemsShowsOneLine) {
  HWND dialog = CreateDialogParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(IDD_ANNOTATIONS), nullptr,
                                   dlg_Dialog25Proc, reinterpret_cast<LPARAM>(session_));
  ASSERT_NE(dialog, nullptr);
  HWND list = GetDlgItem(dialog, IDC_ANN_LIST);
  ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1);
  WCHAR line[256] = {};
  SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(std::u16string(line), String(391));
  // The position buttons' texts were moved off the position picture.
  WCHAR text[256] = {};
  GetDlgItemTextW(dialog, IDC_ANN_POS_1, text, 256);
  EXPECT_EQ(std::u16string(text), std::u16string(100, u' '));
  DestroyWindow(dialog);
}

// An item that is on shows its name, its choice and where it is printed.
class AnnotationItems : public AnnotationSheet {
 protected:
  void SetUp() override {
    ctl_InstallControlKit();
    ASSERT_EQ(feat_InstallFeaturePages(), 1);
    sheet_testing::OpenModelSheet(driver_,
                                  tarn::testing::WithSettings(
                                      tarn::testing::SampleModelSourceWithout({1296, 1297, 1298, 1299, 1300, 1301, 351}),
                                      advanced_testing::kAdvancedSettingsSource + std::string(kItems)),
                                  "MAIN.DDD", "MAINFAM.DDD", {0, 1, kDialogAnnotations},
                                  {pg_PageClassEntry(kDialogAnnotations)}, &model_, &printer_, &sheet_, &session_);
    if (HasFatalFailure()) return;
    prepared_ = true;
  }
  static constexpr const char* kItems = R"(
record option @o_date_on
  name  "Printed"
  value u16 1
end
record option @o_date_off
  name  "Not printed"
  value u16 0
end
record setting @s_date id 1296
  name      "Date"
  list-kind 1
  default   1
  option    @o_date_on @o_date_off
end
record option @o_where_tl
  name  "Top left"
  value u16 1
end
record option @o_where_br
  name  "Bottom right"
  value u16 6
end
record setting @s_date_where id 351
  name      "Date position"
  list-kind 1
  default   2
  option    @o_where_tl @o_where_br
end
)";
};

TEST_F(AnnotationItems, AnItemThatIsOnShowsItsPosition) {
  struct Case {
    std::int64_t on;
    const char16_t* line;
  } const cases[] = {{1, u"Date\tPrinted\tBottom right"}, {0, u"Date\tNot printed\t"}};
  for (const Case& c : cases) {
    SetNumber(1296, c.on);
    HWND dialog = CreateDialogParamW(pg_GetResourceModule(), MAKEINTRESOURCEW(IDD_ANNOTATIONS), nullptr,
                                     dlg_Dialog25Proc, reinterpret_cast<LPARAM>(session_));
    ASSERT_NE(dialog, nullptr);
    HWND list = GetDlgItem(dialog, IDC_ANN_LIST);
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 1) << c.on;
    WCHAR line[256] = {};
    SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(line));
    EXPECT_EQ(std::u16string(line), c.line) << c.on;
    DestroyWindow(dialog);
  }
}

}  // namespace annotation_dialog_tests
