// Stand-ins for driver parts that are not built yet, so that this program
// links; weak, so that the real ones take over once they are in tarn_ddi.

#include "tarndraw/job.h"

// Counts its calls, so that GDIINFO can be seen to set the escape state up.
int g_extensionStateInits = 0;

__attribute__((weak)) int job_InitExtensionState(DriverPdev* /*pdev*/) {
  ++g_extensionStateInits;
  return 0;
}
