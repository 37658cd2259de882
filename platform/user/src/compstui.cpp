// The common property-sheet host: a PROPSHEETUI callback's pages in one
// property sheet.
#include "tarnplat/compstui.h"

#include <mutex>

#include "tarnplat/tarnplat.h"
#include "tarnplat/windows.h"
#include "model_table.h"

namespace {

// Runs a property sheet whose pages come from a callback. CommonPropertySheetHostImpl calls it
// with INIT, during which it adds pages through ComPropSheet, then with GET_INFO_HEADER for the
// title and flags, shows the sheet and ends with DESTROY. The Host lives on that function's stack
// and its address is the handle the callback passes back, so the handle is good only until the
// function returns. Calls to ComPropSheet are also logged in a Record shared by the whole process,
// behind a mutex.
struct Host {
  PFNPROPSHEETUI callback = nullptr;
  LPARAM lParam = 0;
  PROPSHEETUI_INFO info{};
  std::vector<HPROPSHEETPAGE> pages;
  HPROPSHEETPAGE start = nullptr;
};

struct Record {
  std::mutex mu;
  std::vector<tarnplat::ComPropSheetCall> calls;
};

Record& R() {
  static Record* r = tarn_Kept(new Record);
  return *r;
}

// The same info block is passed each time, so what the callback stores in it lasts from INIT to
// DESTROY.
LONG CallBack(Host* host, WORD reason, LPARAM lParam) {
  host->info.Reason = reason;
  return host->callback(&host->info, lParam);
}

LONG_PTR Serve(Host* host, UINT function, LPARAM lParam1, LPARAM lParam2) {
  switch (function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
      auto page = reinterpret_cast<HPROPSHEETPAGE>(lParam1);
      // Null pages are refused on both ways in, so an unset start page matches no entry when the
      // sheet is set up.
      if (page == nullptr) return 0;
      host->pages.push_back(page);
      return reinterpret_cast<LONG_PTR>(page);
    }
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      HPROPSHEETPAGE page = CreatePropertySheetPageW(reinterpret_cast<const PROPSHEETPAGEW*>(lParam1));
      if (page == nullptr) return 0;
      host->pages.push_back(page);
      return reinterpret_cast<LONG_PTR>(page);
    }
    case CPSFUNC_GET_PAGECOUNT:
      return static_cast<LONG_PTR>(host->pages.size());
    case CPSFUNC_SET_HSTARTPAGE:
      for (HPROPSHEETPAGE page : host->pages)
        if (reinterpret_cast<LPARAM>(page) == lParam1) {
          host->start = page;
          return 1;
        }
      return 0;
    case CPSFUNC_SET_RESULT: {
      // The result of a page set travels to the callback that added it.
      SET_RESULT_INFO info{};
      info.cbSize = sizeof info;
      info.hSetResult = reinterpret_cast<HANDLE>(lParam1);
      info.Result = lParam2;
      // Enters the callback again from inside a call it made itself. An answer of 0 or less
      // becomes 1, because 0 is what a request that failed or is not handled gets.
      const LONG answer = CallBack(host, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&info));
      return answer > 0 ? answer : 1;
    }
    default:
      return 0;
  }
}

LONG_PTR CALLBACK ComPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  auto* host = static_cast<Host*>(hComPropSheet);
  const LONG_PTR answer = host != nullptr ? Serve(host, function, lParam1, lParam2) : 0;
  Record& r = R();
  // The lock is taken after Serve, which can call back into ComPropSheet; held earlier, it would
  // be locked twice by one thread. Nested calls are therefore logged before the outer one.
  std::lock_guard<std::mutex> lock(r.mu);
  r.calls.push_back(tarnplat::ComPropSheetCall{function, lParam1, lParam2, answer});
  return answer;
}

}  // namespace

namespace tarnplat::user::local {

std::vector<ComPropSheetCall> ComPropSheetCallsImpl() {
  Record& r = R();
  std::lock_guard<std::mutex> lock(r.mu);
  return r.calls;
}

void ResetComPropSheetCallsImpl() {
  Record& r = R();
  std::lock_guard<std::mutex> lock(r.mu);
  r.calls.clear();
}

LONG WINAPI CommonPropertySheetHostImpl(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult) {
  // Written before the argument check, so a call that fails reads as cancelled.
  if (pResult != nullptr) *pResult = CPSUI_CANCEL;
  if (pfnPropSheetUI == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_GETLASTERROR;
  }
  Host host;
  host.callback = pfnPropSheetUI;
  host.lParam = lParam;
  host.info.cbSize = sizeof(PROPSHEETUI_INFO);
  host.info.Version = PROPSHEETUI_INFO_VERSION;
  host.info.hComPropSheet = &host;
  host.info.pfnComPropSheet = ComPropSheet;
  host.info.lParamInit = lParam;
  // The ways out from INIT onwards go through here, so a callback that refused INIT still gets
  // DESTROY. The pages are destroyed after that call, which still finds them alive.
  auto finish = [&](LONG value, BOOL ok) {
    CallBack(&host, PROPSHEETUI_REASON_DESTROY, ok);
    // Pages the sheet never took are the host's to free.
    for (HPROPSHEETPAGE page : host.pages) DestroyPropertySheetPage(page);
    return value;
  };
  if (CallBack(&host, PROPSHEETUI_REASON_INIT, lParam) <= 0) return finish(ERR_CPSUI_GETLASTERROR, FALSE);
  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof header;
  header.hWndParent = hWndOwner;
  if (CallBack(&host, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)) <= 0 ||
      host.pages.empty())
    return finish(ERR_CPSUI_GETLASTERROR, FALSE);

  PROPSHEETHEADERW sheet{};
  sheet.dwSize = sizeof sheet;
  sheet.dwFlags = ((header.Flags & PSUIHDRF_NOAPPLYNOW) ? PSH_NOAPPLYNOW : 0) |
                  ((header.Flags & PSUIHDRF_PROPTITLE) ? PSH_PROPTITLE : 0);
  sheet.hwndParent = header.hWndParent != nullptr ? header.hWndParent : hWndOwner;
  sheet.hInstance = header.hInst;
  sheet.pszCaption = header.pTitle;
  sheet.nPages = static_cast<UINT>(host.pages.size());
  // Without a start page nStartPage stays 0, the first page.
  for (std::size_t i = 0; i < host.pages.size(); ++i)
    if (host.pages[i] == host.start) sheet.nStartPage = static_cast<UINT>(i);
  // The sheet gets a copy of the list, so that host.pages can be emptied before the sheet runs and
  // finish does not destroy pages that have passed to it.
  std::vector<HPROPSHEETPAGE> pages = host.pages;
  sheet.phpage = pages.data();
  host.pages.clear();  // the sheet owns them now
  const INT_PTR result = PropertySheetW(&sheet);
  if (result < 0) return finish(ERR_CPSUI_GETLASTERROR, FALSE);
  DWORD answer = result == 0 ? CPSUI_CANCEL : CPSUI_OK;
  if (result == ID_PSREBOOTSYSTEM)
    answer = CPSUI_REBOOTSYSTEM;
  else if (result == ID_PSRESTARTWINDOWS)
    answer = CPSUI_RESTARTWINDOWS;
  if (pResult != nullptr) *pResult = answer;
  return finish(1, result > 0 ? TRUE : FALSE);
}

}  // namespace tarnplat::user::local
