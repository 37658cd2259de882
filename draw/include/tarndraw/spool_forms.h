// The spooler-form lookups the graphics driver makes when it lays out the
// paper: a form by name, the built-in form of a name, a copy of form n, and a
// form's size and imageable area in 0.1 mm. Results use the codes of the
// core's form family (kCfg*, tarnmodelctx/form_db.h).
#pragma once

#include <cstdint>

#include "tarnmodelctx/form_db.h"
#include "tarnplat/winspool.h"

// A lookup by name that failed for another reason than a missing form (the
// printer handle, for one); lookups by position use the number for a
// position beyond the list (kCfgBeyondList).
inline constexpr int kCfgSpoolerError = 2;

namespace tarndraw {
// Characters kept of a form's name, the terminator included.
inline constexpr int kFormNameChars = 32;
}  // namespace tarndraw

// A copy of one spooler form, its name cut to kFormNameChars - 1 characters.
struct SpoolFormInfo {
  DWORD flags;  // FORM_BUILTIN, FORM_PRINTER
  WCHAR name[tarndraw::kFormNameChars];
  SIZEL size;          // 0.001 mm
  RECTL imageableArea;  // 0.001 mm from the top-left corner
};

// A form's size and imageable area in 0.1 mm, each (um + 50) / 100.
struct SpoolFormGeometry {
  std::uint16_t width, length;
  std::uint16_t left, top, right, bottom;
};
static_assert(sizeof(SpoolFormGeometry) == 12, "six 16-bit values");

// The form of that name (GetFormW level 1) in a new buffer (std::free):
// kCfgOk; kCfgFailure when the spooler knows no such form or the read
// fails; kCfgSpoolerError for any other error of the spooler; kCfgNoMemory
// for a missing argument or no memory.
int cfg_GetFormByName(HANDLE printer, LPCWSTR name, FORM_INFO_1W** out);
// The 1-based position of the first form named exactly so (case-sensitive)
// when that form is built in; 0 when there is none or it is not built in.
DWORD cfg_FindBuiltinFormIndex(HANDLE printer, LPCWSTR name);
// A copy of form n (1-based): kCfgOk; kCfgBeyondList for n beyond the list;
// kCfgFailure when there are no forms (or they cannot be listed);
// kCfgNoMemory for a missing argument or no memory.
int cfg_GetFormInfo(HANDLE printer, DWORD n, SpoolFormInfo* out);
// The geometry of the form named `name`, or of form `position` when the name
// is null; the results of cfg_GetFormByName resp. cfg_GetFormInfo.
int cfg_GetFormGeometry(HANDLE printer, LPCWSTR name, DWORD position, SpoolFormGeometry* out);
