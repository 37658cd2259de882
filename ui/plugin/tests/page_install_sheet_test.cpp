// A page a page library installed opens from a running sheet with its real
// template, and the sheet's page-record table holds its own rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "plugin_fixture.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/compstui.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winuser.h"
#include "tarnui/job_type_dialogs.h"
#include "tarnui/page_tables.h"
#include "tarnui/plugin.h"
#include "tarnui/sheet_session.h"

namespace {

using tarnplat::UiDriver;

// Adds to the sample printer fixture what a running sheet needs: the plug-in has had its printer
// event before the test body, and the window model is reset afterwards.
class InstalledPageSheet : public uiplugintest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    ASSERT_TRUE(DrvPrinterEvent(Name(), PRINTER_EVENT_INITIALIZE, 0, 0));
    ASSERT_NE(std::getenv("TARN_MODULE_PATH"), nullptr) << "compstui is found through the module path";
  }
  void TearDown() override {
    // The windows go first, while the printer that the sheet was opened on is still open; the base
    // class then closes it and removes the driver.
    tarnplat::ResetWindowModel();
    SamplePrinterTest::TearDown();
  }
};

TEST_F(InstalledPageSheet, JobTypeDialogOpensFromTheSheetWithItsOwnRows) {
  std::vector<std::uint8_t> out(tarnui::kDocumentPartBytes, 0);
  DOCUMENTPROPERTYHEADER document{sizeof(DOCUMENTPROPERTYHEADER), 0, printer_, Name(), nullptr,
                                  reinterpret_cast<DEVMODEW*>(out.data()), 0, DM_PROMPT | DM_COPY};
  const tarnui::PageTemplate& dialog = tarnui::kSecurePrintDialog;
  const tarnui::ControlRow* rows = nullptr;
  std::int32_t rowCount = 0;
  bool hasUserField = false;
  // DialogBoxParamW answers -1 when it cannot create the box, so 77 stands for "not returned yet".
  // That the step ran at all is shown by the driver's failure and pending checks.
  INT_PTR closed = 77;
  UiDriver driver;
  // The first step stays inside DialogBoxParamW for as long as the box is up, so the next two run
  // nested within it: one inspects the box, one cancels it. Only then does `closed` get its value,
  // and the last click cancels the sheet itself. Changing the order would leave a modal window
  // waiting.
  driver.Queue({UiDriver::Do("open the secure-print dialog",
                             [&](HWND frame) {
                               HWND page = reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
                               closed = DialogBoxParamW(static_cast<HINSTANCE>(pg_GetResourceModule()),
                                                        MAKEINTRESOURCEW(dialog.templateId), page, dialog.procedure,
                                                        reinterpret_cast<LPARAM>(pg_GetPageData(page)));
                               return true;
                             }),
                UiDriver::Do("look at the dialog",
                             [&](HWND box) {
                               // The rows are looked up through the box's window, so they have to
                               // be fetched while it is open; the comparison can wait until the
                               // sheet is gone.
                               rows = pg_GetPageRows(box, dialog.pageClass);
                               rowCount = pg_GetPageRowCount(box, dialog.pageClass);
                               hasUserField = GetDlgItem(box, tarnui::kIdcJobUserId) != nullptr;
                               return true;
                             }),
                UiDriver::Click(tarnui::kIdCancel), UiDriver::Click(IDCANCEL)});
  LONG result = 0;
  const LONG answer = ui_CallCommonPropertySheet(nullptr, reinterpret_cast<void*>(&DrvDocumentPropertySheets),
                                                 reinterpret_cast<LPARAM>(&document), &result);
  // gtest evaluates the streamed message only when the check fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(driver.Failures().empty()) << driver.Failures().front();
  EXPECT_EQ(driver.Pending(), 0u);
  EXPECT_EQ(answer, 1);
  EXPECT_NE(closed, -1) << "the dialog's template is in the resource file";
  EXPECT_TRUE(hasUserField);
  // The sheet's page-record table holds the dialog's own rows.
  EXPECT_EQ(rows, tarnui::kSecurePrintEntry.controls->rows);
  EXPECT_EQ(rowCount, tarnui::kSecurePrintEntry.controls->rowCount);
  // Equal counts alone would also hold for two empty tables.
  EXPECT_GT(rowCount, 0);
}

}  // namespace
