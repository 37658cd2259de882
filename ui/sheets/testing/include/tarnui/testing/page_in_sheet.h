// Runs one page of a test program in a property sheet of its own, with the
// user's steps played on it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tarnplat/commctrl.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser.h"
#include "tarnui/sheet_session.h"

namespace tarnui::sheet_testing {

// Opens the page (dialog template `templateId` of the test program, dialog
// procedure `proc`, the session as its lParam) in a sheet titled `caption`,
// plays the steps and then a click on `closeWith` (IDOK or IDCANCEL; 0 when
// the steps close the sheet themselves). Steps the driver could not play are
// test failures. Returns how many steps were left unplayed.
inline std::size_t RunPageInSheet(SheetSession* session, int templateId, DLGPROC proc, const char16_t* caption,
                                  std::vector<tarnplat::UiDriver::Step> steps, int closeWith = IDOK) {
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof page;
  page.hInstance = GetModuleHandleW(nullptr);
  page.pszTemplate = MAKEINTRESOURCEW(templateId);
  page.pfnDlgProc = proc;
  page.lParam = reinterpret_cast<LPARAM>(session);
  PROPSHEETHEADERW header{};
  header.dwSize = sizeof header;
  header.dwFlags = PSH_PROPSHEETPAGE;
  header.pszCaption = caption;
  header.nPages = 1;
  header.ppsp = &page;
  if (closeWith != 0) steps.push_back(tarnplat::UiDriver::Click(closeWith));
  tarnplat::UiDriver driver;
  driver.Queue(std::move(steps));
  PropertySheetW(&header);
  for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
  return driver.Pending();
}

}  // namespace tarnui::sheet_testing
