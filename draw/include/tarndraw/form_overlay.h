// Form overlays: a form file (PCL XL pages a form-store job wrote) is copied
// into the job as a stream ("MACRO", and "ROTBK" turned for rotated back
// sides of manual duplex), rescaled to the job's resolution, and executed at
// the start of every page.
#pragma once

#include <cstdint>

struct DriverPdev;

// Defines the form streams when the job's form-overlay mode is set: a
// measuring pass gives the form's length and colour mode; with `define` set
// and a usable form, "MACRO" (and "ROTBK" too with `twoStreams` set) is
// written. The form length (0: no usable form) and its colour mode come back
// through the out values. -1 when the form file name cannot be built, else 0.
int ovl_DefineFormStreams(DriverPdev* pdev, int define, std::uint32_t* formLength, std::uint32_t* formColourMode,
                          int twoStreams);
// Executes the page's form stream between PushGS and PopGS; the writer's
// results ORed.
int ovl_ExecFormStream(DriverPdev* pdev);
// Writes the three form header comments of a form file with the page's
// colour code; 1 when written.
int ovl_CommentFormHeader(DriverPdev* pdev, std::int32_t colourCode);
