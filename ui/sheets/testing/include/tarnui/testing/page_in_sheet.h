// Runs one page (of a test program or of the resource file) in a property
// sheet of its own, with the user's steps played on it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tarnplat/commctrl.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/windows.h"
#include "tarnplat/winuser.h"
#include "tarnui/sheet_session.h"

namespace tarnui::sheet_testing {

// Opens the page (dialog template `templateId` of `module`, dialog procedure
// `proc`, the session as its lParam) in a sheet titled `caption`, plays the
// steps and then a click on `closeWith` (IDOK or IDCANCEL; 0 when the steps
// close the sheet themselves). Steps the driver could not play are test
// failures. Returns how many steps were left unplayed.
inline std::size_t RunPageInSheetOf(HINSTANCE module, SheetSession* session, std::uintptr_t templateId, DLGPROC proc,
                                    const char16_t* caption, std::vector<tarnplat::UiDriver::Step> steps,
                                    int closeWith = IDOK) {
  PROPSHEETPAGEW page{};
  page.dwSize = sizeof page;
  page.hInstance = module;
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

// The same with a page of the test program itself.
inline std::size_t RunPageInSheet(SheetSession* session, int templateId, DLGPROC proc, const char16_t* caption,
                                  std::vector<tarnplat::UiDriver::Step> steps, int closeWith = IDOK) {
  return RunPageInSheetOf(GetModuleHandleW(nullptr), session, static_cast<std::uintptr_t>(templateId), proc, caption,
                          std::move(steps), closeWith);
}

// A step that hands the sheet's current page to `look`.
inline tarnplat::UiDriver::Step LookAtPage(std::function<void(HWND)> look) {
  return tarnplat::UiDriver::Do("look", [look](HWND frame) {
    look(reinterpret_cast<HWND>(SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0)));
    return true;
  });
}

}  // namespace tarnui::sheet_testing
