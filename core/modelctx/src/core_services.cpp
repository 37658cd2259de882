// The model reader's seams, answered by the driver core.

#include "tarnmodelctx/core_services.h"

#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_records.h"
#include "tarnplat/windows.h"

namespace {

void EnterModelSlot() { utl_EnterLock(tarncore::kSlotModelDatabase); }
void LeaveModelSlot() { utl_LeaveLock(tarncore::kSlotModelDatabase); }

BOOL CoreModuleDirectory(WCHAR* buffer, DWORD sizeBytes) {
  return utl_GetModuleDirectory(buffer, sizeBytes) ? TRUE : FALSE;
}

// The folder the driver keeps its forms in, under the shared documents
// folder, with the trailing backslash the reader's default carries. Nothing
// is written unless the whole path fits.
BOOL CoreSharedDocumentsFolder(WCHAR* buffer, DWORD chars) {
  if (buffer == nullptr) return FALSE;
  WCHAR path[MAX_PATH + 1] = {};
  if (!utl_GetSharedDocumentsPath(1, path, MAX_PATH + 1)) return FALSE;
  const auto n = static_cast<DWORD>(utl_WideLength(path));
  const bool slash = n > 0 && path[n - 1] == u'\\';
  const DWORD total = n + (slash ? 0 : 1);
  if (n == 0 || total + 1 > chars) return FALSE;
  for (DWORD i = 0; i < n; ++i) buffer[i] = path[i];
  if (!slash) buffer[n] = u'\\';
  buffer[total] = 0;
  return TRUE;
}

}  // namespace

void ctx_InstallCoreServices() {
  ddd_SetLoadLock(EnterModelSlot, LeaveModelSlot);
  ddd_SetModuleDirectoryProvider(CoreModuleDirectory);
  DddDefaultEnvironment environment;
  environment.paperRegion = utl_GetPaperRegion;
  environment.countryClass = utl_GetCountryClass;
  environment.countrySubClass = utl_GetCountrySubClass;
  environment.sharedDocumentsFolder = CoreSharedDocumentsFolder;
  environment.uiLanguage = utl_GetUiLanguageId;
  ddd_SetDefaultEnvironment(&environment);
}

void ctx_RemoveCoreServices() {
  ddd_SetDefaultEnvironment(nullptr);
  ddd_SetModuleDirectoryProvider(nullptr);
  ddd_SetLoadLock(nullptr, nullptr);
}
