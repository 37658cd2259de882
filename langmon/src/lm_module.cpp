// The module's loader entry and its one export. The loader entry makes the
// private heap and the global lock when the module is loaded and destroys
// them when it is unloaded.
#include "lm_types.h"

extern "C" __attribute__((visibility("default"))) BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason,
                                                                       LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    tarnlm::mon_ProcessAttach();
    // tarnstat is loaded from this module's own folder.
    char16_t path[1024] = {};
    DWORD n = GetModuleFileNameW(reinterpret_cast<HMODULE>(instance), path, 1023);
    tarnlm::mon_SetModulePath(path);
    while (n > 0 && path[n - 1] != u'/' && path[n - 1] != u'\\') --n;
    if (n > 1) {
      path[n - 1] = 0;
      tarnlm::mon_SetModuleFolder(path);
    }
    DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(instance));
  } else if (reason == DLL_PROCESS_DETACH) {
    tarnlm::mon_ProcessDetach();
  }
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) LPMONITOR2 WINAPI InitializePrintMonitor2(PMONITORINIT init,
                                                                                             PHANDLE phMonitor) {
  return tarnlm::mon_InitializePrintMonitor2(init, phMonitor);
}
