// Assembles the dialog framework: the item store behind the pages and the
// control kit, the edit rows' number format for the store's messages, and
// the kit's default handler of every kind it runs.
//
// Sheet thread; called once by whoever loads the user interface.
#pragma once

#include "tarnui/control_kit.h"

namespace tarnui {
// The control kit's view of the item store.
const ControlStoreOps* ControlStoreOperations();
}  // namespace tarnui

void ctl_InstallControlKit();
// Takes back what ctl_InstallControlKit installed (tests, unloading).
void ctl_UninstallControlKit();
