// The loader's entry point of libtarndraw.so: it only remembers the module,
// whose folder is the driver's (model database, data-model library and
// resource file are found beside it). Everything else starts with
// DrvEnableDriver.
#include "tarncore/core_base.h"
#include "tarnplat/windows.h"

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason,
                                                                       LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) utl_SetModuleHandle(instance);
  return TRUE;
}
