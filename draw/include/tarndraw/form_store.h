// The end of a form-store job: its first stored page becomes a form file
// (the stream header line, the three form header comments and the page's
// body, without PJL, session or page begin and end) that later jobs print
// under their pages as an overlay.
#pragma once

#include <string>

struct DriverPdev;

namespace tarndraw {

// Where the form of a form-store job goes (job_FormStorePath).
enum class FormStoreTarget {
  kFile,     // the form file named by the path
  kSpooler,  // its folder could not be made and the user chose to go on
  kFailed,   // no usable name, or the user cancelled
};

}  // namespace tarndraw

// The form file a form-store job writes: the form-file setting resolved as
// for overlays, its folder made level by level (the user is asked when a
// level cannot be made) and shortened, then the file name, a dot and the
// form extension. The path comes back in `path` for kFile.
tarndraw::FormStoreTarget job_FormStorePath(DriverPdev* pdev, std::u16string* path);
// Writes the form at the job end: the header line, the first stored page
// with its form header comments, the trailer; into the form file unless the
// application asked for no file (then, and when the user went on without a
// form file, into the job). A form file that could not be written whole is
// removed. 0, or -1 (the job end fails).
int job_FinishFormStore(DriverPdev* pdev);
