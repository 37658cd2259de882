// A sheet for page tests: a model variant compiled into the sample driver's
// folder, opened with the sample printer, a sheet state over both, a session
// over the model's default settings and the sheet tables of the test's pages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/winspool.h"
#include "tarnui/page_tables.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_units.h"

namespace tarnui::sheet_testing {

struct ModelSheetSetup {
  std::int16_t unit = 0;
  std::int32_t permission = 1;
  std::int32_t pageClass = 0;
};

// Compiles `source` as `file` (with its family file `family`), opens it and
// the sample printer into *model and *printer, and fills *sheet and *session.
// The caller frees them with CloseModelSheet.
inline void OpenModelSheet(tarn::testing::SampleDriver& driver, const std::string& source, const std::string& file,
                           const std::string& family, const ModelSheetSetup& setup,
                           std::initializer_list<const WndInfo*> pages, DddContext** model, HANDLE* printer,
                           SheetState* sheet, SheetSession** session) {
  ASSERT_EQ(driver.Install(), "");
  std::string errors;
  ASSERT_FALSE(source.empty());
  ASSERT_TRUE(driver.Compile(source, file, family, &errors)) << errors;
  *model = ddd_OpenContextForFile(driver.PathWin(std::u16string(file.begin(), file.end())).c_str());
  ASSERT_NE(*model, nullptr);
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), printer, nullptr));
  sheet->printer = *printer;
  sheet->model = *model;
  sheet->unit = setup.unit;
  sheet->committedUnit = setup.unit;
  sheet->permission = setup.permission;
  sheet->currentPageClass = setup.pageClass;
  ASSERT_TRUE(pg_LoadSheetFlags(sheet, *model));
  SettingsCopy settings;
  ASSERT_TRUE(itm_InitSettingsCopy(&settings));
  ASSERT_TRUE(fid_BuildDefaults(*model, settings.devmode, settings.printerData, tarn::testing::kSamplePrinterName));
  *session = itm_CreateSheetSession(nullptr, sheet, &settings, nullptr);
  itm_FreeSettingsCopy(&settings);
  ASSERT_NE(*session, nullptr);
  const std::vector<const WndInfo*> entries(pages);
  sheet->tables = pg_CreateSheetTables(entries.data(), static_cast<std::int32_t>(entries.size()));
  ASSERT_NE(sheet->tables, nullptr);
}

// Frees what OpenModelSheet made (the session, the sheet tables, the model
// and the printer), as far as it got, and the records the pages left in the
// sheet state, and removes the sample driver.
inline void CloseModelSheet(tarn::testing::SampleDriver& driver, DddContext* model, HANDLE printer, SheetState* sheet,
                            SheetSession** session) {
  pg_FreeSheetRecords(sheet);
  if (*session != nullptr) itm_DestroySheetSession(session);
  if (sheet->tables != nullptr) pg_FreeSheetTables(sheet->tables);
  sheet->tables = nullptr;
  if (model != nullptr) ddd_CloseContext(model);
  if (printer != nullptr) ClosePrinter(printer);
  driver.Remove();
}

// The value type of a setting in a session's current settings.
inline WORD SettingType(const SheetSession* session, WORD id) {
  WORD type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder h;
  fid_GetValue(id, session->current.devmode, session->current.printerData, &type, &size, &h);
  return type;
}

// A setting's value in a session's current settings.
inline std::int64_t SettingValue(const SheetSession* session, WORD id) {
  return static_cast<std::int64_t>(
      fid_GetValueOfType(session->current.devmode, session->current.printerData, id, SettingType(session, id)));
}

}  // namespace tarnui::sheet_testing
