// Until form overlays are built: no job has a usable form.
#include "tarndraw/form_overlay.h"

int ovl_DefineFormStreams(DriverPdev*, int, std::uint32_t* formLength, std::uint32_t* formColourMode, int) {
  if (formLength != nullptr) *formLength = 0;
  if (formColourMode != nullptr) *formColourMode = 0;
  return 0;
}

int ovl_ExecFormStream(DriverPdev*) { return -1; }

int ovl_CommentFormHeader(DriverPdev*, std::int32_t) { return 0; }
