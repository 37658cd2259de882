// The annotation dialog: its table, the administrator lock, the style-button
// fonts and the resolved font written into its companion settings.

#include <gtest/gtest.h>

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

TEST_F(AnnotationSheet, TheResolvedFontGoesIntoTheNameAndItsEightCompanions) {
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
    // Underline, strike-out, then the character set of a plain font, its
    // precisions, quality, pitch and width.
    EXPECT_EQ(Number(c.first), 0);
    EXPECT_EQ(Number(c.first + 2), DEFAULT_CHARSET);
    EXPECT_EQ(Number(c.first + 7), 0);
  }
  // Without a name the resource file's default face is written.
  SetText(kFidAnnotationFont, u"");
  std::uint16_t* ids = nullptr;
  std::int32_t count = 0;
  EXPECT_EQ(dlg_ApplyFontRecord(nullptr, &ids, &count, session_->current.devmode, session_->current.printerData,
                                kFontGroupAnnotation),
            1);
  GlobalFree(ids);
  EXPECT_EQ(Text(kFidAnnotationFont), String(735));
  // An unknown group writes nothing.
  EXPECT_EQ(dlg_ApplyFontRecord(nullptr, &ids, &count, session_->current.devmode, session_->current.printerData, 3),
            0);
  EXPECT_EQ(ids, nullptr);
  EXPECT_EQ(count, 0);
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

}  // namespace annotation_dialog_tests
