// Driver-wide start and stop: the answer to DrvEnableDriver, the lock slots
// and the core services the driver's copy of the core uses, the font globals.
#include "tarncore/core_base.h"
#include "tarncst/cst_services.h"
#include "tarndraw/data_model_binding.h"
#include "tarndraw/ddi.h"
#include "tarnmodelctx/core_services.h"
#include "tarnrender/render.h"

namespace {
// The smallest DRVENABLEDATA the engine may hand in: version, count, table.
constexpr ULONG kMinEnableDataSize = 16;
}  // namespace

BOOL gd_EnableDriver(ULONG engineVersion, ULONG size, DRVENABLEDATA* data) {
  if (engineVersion < tarndraw::kDdiDriverVersion || size < kMinEnableDataSize || data == nullptr) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  data->iDriverVersion = tarndraw::kDdiDriverVersion;
  data->c = tarndraw::kDrvFnCount;
  data->pdrvfn = const_cast<DRVFN*>(g_DrvFunctionTable);

  // The layout is refused once slots exist (a second enable keeps them).
  core_SetLayout(tarncore::kTarndrawLayout);
  core_CreateLockSlots();
  ctx_InstallCoreServices();
  cst_InstallStoreServices();
  dml_InstallIntoCore();
  return txt_GlobalInit() ? TRUE : FALSE;
}

void gd_DisableDriver() {
  cst_RemoveStoreServices();
  ctx_RemoveCoreServices();
  core_DeleteLockSlots();
  txt_GlobalFree();
}

BOOL gd_QueryDriverInfo(DWORD mode, PVOID buffer, DWORD size, PDWORD needed) {
  if (mode != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (needed != nullptr) *needed = sizeof(DWORD);
  if (buffer == nullptr || size < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // A user-mode driver.
  *static_cast<DWORD*>(buffer) = 1;
  return TRUE;
}
