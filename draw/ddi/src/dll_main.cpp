// The loader's entry point of libtarndraw.so: it remembers the module, whose
// folder is the driver's (model database, data-model library and resource
// file are found beside it), and chooses the core's layout for this
// deliverable, so that the very first trace line (DrvEnableDriver's entry)
// already goes to the driver's own log. Everything else starts with
// DrvEnableDriver.
#include "tarncore/core_base.h"
#include "tarnplat/windows.h"

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason,
                                                                       LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    core_SetLayout(tarncore::kTarndrawLayout);
    utl_SetModuleHandle(instance);
  }
  return TRUE;
}
