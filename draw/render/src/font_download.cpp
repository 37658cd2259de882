// The fonts downloaded to the printer during a page: the list starts empty at
// every page and is emptied when the page is sent or the job ends.
#include "tarnrender/render.h"

int txt_ResetPageDownloadBudget(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  pdev->downloadBudget.bytesThisPage = 0;
  pdev->downloadBudget.fontCount = 0;
  pdev->downloadBudget.fonts = nullptr;
  return 0;
}

int txt_RemoveAllDownloadedFonts(DriverPdev* pdev) {
  // Nothing downloads fonts yet, so the list is always empty here and no
  // RemoveFont is due: forgetting the list is all there is to do.
  return txt_ResetPageDownloadBudget(pdev);
}
