// Page tests of the feature pages: one page of the driver's resource file in
// a property sheet of its own, and a step that looks at the sheet's page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tarnplat/uidriver.h"
#include "tarnplat/winuser.h"
#include "tarnui/sheet_session.h"
#include "tarnui/testing/page_in_sheet.h"

namespace tarnui::feature_testing {

// The page `templateId` of the resource file run in a sheet of its own (see
// RunPageInSheetOf); feature pages' tests close it with Cancel by default.
inline std::size_t RunResourcePage(SheetSession* session, std::uintptr_t templateId, DLGPROC proc,
                                   const char16_t* caption, std::vector<tarnplat::UiDriver::Step> steps,
                                   int closeWith = IDCANCEL) {
  return sheet_testing::RunPageInSheetOf(pg_GetResourceModule(), session, templateId, proc, caption, std::move(steps),
                                         closeWith);
}

using sheet_testing::LookAtPage;

}  // namespace tarnui::feature_testing
