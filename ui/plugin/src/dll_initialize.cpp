// The loader's entry point of libtarnui.so. At process attach it wires the
// driver core for this deliverable (its seven lock slots and trace file,
// the module whose folder holds the model database and the resource file,
// the model reader's services and the stores' services); at process detach
// it undoes that in reverse order. Every other export assumes it ran.
#include "tarncore/core_base.h"
#include "tarncst/cst_services.h"
#include "tarnmodelctx/core_services.h"
#include "tarnui/plugin.h"

TARN_EXPORT BOOL WINAPI DllInitialize(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    core_SetLayout(tarncore::kTarnuiLayout);
    core_CreateLockSlots();
    utl_SetModuleHandle(module);
    ctx_InstallCoreServices();
    cst_InstallStoreServices();
  } else if (reason == DLL_PROCESS_DETACH) {
    cst_RemoveStoreServices();
    ctx_RemoveCoreServices();
    core_DeleteLockSlots();
  }
  return TRUE;
}
