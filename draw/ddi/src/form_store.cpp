// The end of a form-store job: the form file's name and folder, and the
// stored page written into it.
#include "tarndraw/form_store.h"

#include "tarncore/trace.h"
#include "tarndraw/draw_strings.h"
#include "tarndraw/form_overlay.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_replay.h"
#include "tarndraw/pdev.h"
#include "tarndraw/xl_stream.h"

using tarndraw::FormStoreTarget;

namespace {

// spl_CreatePathDirectories: a level could not be made, the user chose OK.
constexpr int kFolderGoOn = -1;

}  // namespace

FormStoreTarget job_FormStorePath(DriverPdev* pdev, std::u16string* path) {
  // The path is written only together with kFile; on the other results the caller's string stays
  // as it was.
  if (pdev == nullptr || path == nullptr) return FormStoreTarget::kFailed;
  WCHAR* resolved = ovl_ResolveFormSetting(pdev);
  if (resolved == nullptr) return FormStoreTarget::kFailed;
  const std::u16string full = resolved;
  GlobalFree(resolved);
  // A resolved path always has a folder: a drive or share path, or the form
  // folder in front of a bare name.
  const std::size_t slash = full.rfind(u'\\');
  // "C:\forms\letter" splits into "C:\forms" and "letter"; a setting that ends in a backslash
  // leaves no file name and fails.
  if (slash == std::u16string::npos || slash + 1 == full.size()) return FormStoreTarget::kFailed;
  const std::u16string folder = full.substr(0, slash), name = full.substr(slash + 1);
  const HMODULE messages = pdev->stream != nullptr ? pdev->stream->messageModule : nullptr;
  // The folder has to exist before GetShortPathNameW below, which fails on a missing path.
  const int made = spl_CreatePathDirectories(messages, folder.c_str());
  if (made == kFolderGoOn) return FormStoreTarget::kSpooler;
  if (made != 0) return FormStoreTarget::kFailed;
  WCHAR extension[tarndraw::kFormMaxExtension + 1] = {};
  if (ovl_LoadFormExtension(extension) == 0) return FormStoreTarget::kFailed;
  WCHAR shortFolder[MAX_PATH + 1] = {};
  // Only the folder is shortened, because the form file itself may not exist yet;
  // ovl_GetFormFilePath can shorten the whole path since it needs an existing file.
  const DWORD n = GetShortPathNameW(folder.c_str(), shortFolder, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return FormStoreTarget::kFailed;
  std::u16string file = shortFolder;
  file += u'\\';
  file += name;
  file += u'.';
  file += extension;
  if (file.size() > tarndraw::kFormMaxPath) return FormStoreTarget::kFailed;
  *path = std::move(file);
  return FormStoreTarget::kFile;
}

int job_FinishFormStore(DriverPdev* pdev) {
  if (pdev == nullptr || pdev->stream == nullptr || (pdev->job.storeFlags & tarndraw::kStoreOpen) == 0) return -1;
  JobState& job = pdev->job;
  const JobSettings& js = pdev->jobSettings;
  // A page still being stored is closed first, under the number after those already counted: with
  // first page 5 and 2 stored, that is 7. The count is checked only afterwards.
  if (job_StoringPage(pdev) && job_EndStoredPage(pdev, job.pageStoreFirst + job.storedPages) != 0) return -1;
  if (job.storedPages == 0) return -1;
  XlOutputStream* stream = pdev->stream;
  std::u16string path;
  bool toFile = false;
  // With skipFormFileWrite set no path is worked out, and the stored page is replayed into the
  // job's current output.
  if (js.skipFormFileWrite == 0) {
    switch (job_FormStorePath(pdev, &path)) {
      case FormStoreTarget::kFile:
        toFile = true;
        break;
      case FormStoreTarget::kSpooler:
        trc_Printf(u"Form store: the form file's folder was not made; the form goes to the job");
        break;
      case FormStoreTarget::kFailed:
        trc_Printf(u"Form store: no form file");
        return -1;
    }
  }
  const std::uint32_t messageBefore = stream->messageTextId;
  if (toFile) {
    if (spl_SwitchToFile(stream, path.c_str()) != 0) {
      trc_Printf(u"Form store: the form file cannot be opened");
      return -1;
    }
    stream->messageTextId = tarndraw::kIdsFormFileNotWritten;
  }
  // Each step runs only if the one before succeeded, but the file is closed below in either case.
  int rc = job_WriteJobHeader(pdev, 0);
  if (rc == 0)
    rc = job_ReplayPages(pdev, job.pageStoreFirst, tarndraw::kReplayBegin, nullptr, tarndraw::kNoStoredPage,
                         js.colourMode, tarndraw::kRecordedSource);
  if (rc == 0) rc = job_WriteJobTrailer(pdev);
  if (toFile) {
    // A failed close counts as a failed form too. The message text is put back only after the
    // close, and the file is deleted last, once the stream no longer holds it open.
    if (spl_CloseFile(stream) != 0) rc = -1;
    stream->messageTextId = messageBefore;
    // Half a form would later be taken for the whole one.
    if (rc != 0) DeleteFileW(path.c_str());
  }
  return rc != 0 ? -1 : 0;
}
