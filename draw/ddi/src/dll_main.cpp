// The loader's entry point of libtarndraw.so: it remembers the module, whose
// folder is the driver's (model database, data-model library and resource
// file are found beside it), and chooses the core's layout for this
// deliverable, so that the very first trace line (DrvEnableDriver's entry)
// already goes to the driver's own log. It also points the core's settings
// access at the data-model binding, so that no read of the driver, however
// early, is answered by anything but the bound library. Everything else
// starts with DrvEnableDriver.
#include "tarncore/core_base.h"
#include "tarndraw/data_model_binding.h"
#include "tarnplat/windows.h"

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason,
                                                                       LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    core_SetLayout(tarncore::kTarndrawLayout);
    utl_SetModuleHandle(instance);
    dml_InstallIntoCore();
  }
  return TRUE;
}
