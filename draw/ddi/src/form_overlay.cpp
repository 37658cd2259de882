// Form overlays in the job: the form file's name, the definition of the form
// streams, their execution on each page and the header comments of a form
// file.
#include "tarndraw/form_overlay.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>

#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncore/trace.h"
#include "tarndraw/draw_strings.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_geometry.h"
#include "tarndraw/page_place.h"
#include "tarndraw/pdev.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_writer.h"

namespace fid = tarndraw::fid;

namespace {

// The copy comes from GlobalAlloc, so whoever receives it must release it with GlobalFree; a
// failed allocation gives null.
WCHAR* DupText(const std::u16string& text) {
  auto* copy = static_cast<WCHAR*>(GlobalAlloc(GPTR, (text.size() + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return nullptr;
  text.copy(copy, text.size());
  copy[text.size()] = 0;
  return copy;
}

// A paper length in tenths of a millimetre as device dots.
std::int32_t TenthsToDots(std::int16_t tenths, std::uint16_t resolution) {
  // The division drops the fraction: at 254 tenths to the inch, a width of 2100 at 600 dpi gives
  // 1260000 / 254 = 4960 dots.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(tenths) * resolution / tarndraw::kTenthsPerInch);
}

// The copier's view of the job: its resolution and, for the rotated stream,
// the page size in dots.
FormCopyState JobView(const DriverPdev* pdev, bool rotated) {
  const PageRecord& record = pdev->pageRecord;
  FormCopyState s;
  s.jobResolutionX = record.resolutionX;
  s.jobResolutionY = record.resolutionY;
  s.rotated = rotated ? 1 : 0;
  s.pageWidth = TenthsToDots(record.mediaPaper.width, record.resolutionX);
  s.pageHeight = TenthsToDots(record.mediaPaper.length, record.resolutionY);
  return s;
}

// The form's length when both passes agree on a usable form, else 0.
std::uint64_t MeasureForm(const DriverPdev* pdev, const WCHAR* name, bool twoStreams, std::uint16_t* colourMode) {
  // Both passes run without a device, only to learn the byte count and colour mode before a stream
  // is declared. The colour mode is stored only when a length is returned.
  FormCopyResult plain;
  if (ovl_CopyFormFile(nullptr, name, JobView(pdev, false), 0, &plain) == 0 || plain.bytesWritten == 0) return 0;
  if (twoStreams) {
    // The rotated stream has the same bytes; a page origin that does not fit
    // once mirrored leaves the whole form out.
    FormCopyResult turned;
    if (ovl_CopyFormFile(nullptr, name, JobView(pdev, true), 0, &turned) == 0 ||
        turned.bytesWritten != plain.bytesWritten)
      return 0;
  }
  // ovl_DefineFormStreams narrows this length to 32 bits; a larger one would be cut there and
  // declare a stream shorter than its data.
  if (plain.bytesWritten > std::numeric_limits<std::uint32_t>::max()) return 0;
  *colourMode = plain.colourMode;
  return plain.bytesWritten;
}

}  // namespace

WCHAR* ovl_ResolveFormPath(const WCHAR* text) {
  if (text == nullptr) return nullptr;
  const std::u16string given(text);
  const std::size_t firstBackslash = given.find(u'\\');
  // A double backslash anywhere, or a colon right before the first backslash, marks a full path.
  // "C:\forms\letter" has its first backslash at index 2 after a colon and stays as given;
  // "forms\letter" goes under the shared folder.
  const bool asGiven = given.find(u"\\\\") != std::u16string::npos ||
                       (firstBackslash != std::u16string::npos && firstBackslash > 0 &&
                        given[firstBackslash - 1] == u':');
  std::u16string path;
  if (asGiven) {
    path = given;
  } else {
    WCHAR* folder = utl_DupSharedFolderPath();  // ends with a backslash
    if (folder == nullptr) return nullptr;
    path = folder;
    GlobalFree(folder);
    // "\forms\letter" lies under the folder too, without a doubled separator.
    path += given.starts_with(u'\\') ? given.substr(1) : given;
  }
  if (path.size() > tarndraw::kFormMaxPath) return nullptr;
  return DupText(path);
}

WCHAR* ovl_ResolveFormSetting(DriverPdev* pdev) {
  if (pdev == nullptr) return nullptr;
  const WCHAR* setting = gd_GetSettingString(pdev, fid::kFormFile);
  if (setting == nullptr) return nullptr;
  std::u16string text;
  // The count limit ends the read even when the setting fills its whole field and has no
  // terminating zero.
  for (std::size_t i = 0; i < fid::kFormFileChars && setting[i] != 0; ++i) text += setting[i];
  if (text.empty()) return nullptr;
  return ovl_ResolveFormPath(text.c_str());
}

int ovl_LoadFormExtension(WCHAR extension[tarndraw::kFormMaxExtension + 1]) {
  extension[0] = 0;
  const HMODULE resources = utl_GetResourceModule();
  if (resources == nullptr ||
      LoadStringW(resources, tarndraw::kIdsFormFileExtension, extension, tarndraw::kFormMaxExtension + 1) <= 0)
    return 0;
  return 1;
}

WCHAR* ovl_GetFormFilePath(DriverPdev* pdev) {
  WCHAR* resolved = ovl_ResolveFormSetting(pdev);
  if (resolved == nullptr) return nullptr;
  std::u16string path = resolved;
  GlobalFree(resolved);
  WCHAR extension[tarndraw::kFormMaxExtension + 1] = {};
  if (ovl_LoadFormExtension(extension) == 0) return nullptr;
  path += u'.';
  path += extension;
  if (path.size() > tarndraw::kFormMaxPath) return nullptr;
  WCHAR shortName[MAX_PATH + 1] = {};
  // GetShortPathNameW returns 0 for a file that does not exist, so a missing form ends here as
  // null. A result above MAX_PATH is the size it would have needed, not a name.
  const DWORD n = GetShortPathNameW(path.c_str(), shortName, MAX_PATH + 1);
  if (n == 0 || n > MAX_PATH) return nullptr;
  return DupText(shortName);
}

int ovl_DefineFormStream(DriverPdev* pdev, const char* streamName, const WCHAR* fileName, std::uint32_t length,
                         int rotated) {
  // Returns 1 for a complete stream, 0 for one that was closed properly but must not be executed,
  // and -1 when output to the job failed.
  if (pdev == nullptr || streamName == nullptr) return -1;
  // The length is declared ahead of the data, so from here on exactly that many bytes must follow,
  // whatever happens to the form file.
  if (xl_BeginStream(pdev, streamName) != 0 || xl_ReadStream(pdev, length) != 0 || xl_PutDataLength(pdev, length) != 0)
    return -1;
  FormCopyResult copy;
  const int ok = ovl_CopyFormFile(pdev, fileName, JobView(pdev, rotated != 0), length, &copy);
  if (copy.writeFailed) return -1;
  const bool whole = ok != 0 && copy.bytesWritten == length;
  if (!whole) {
    trc_Printf(u"Form overlay: the form file changed while it was copied; stream %s is not used",
               streamName);
    static constexpr std::uint8_t kZeros[tarndraw::kFormReadBuffer] = {};
    // Zeros make up the declared length, so that the job data after the stream is not taken as
    // part of it. With 1000 bytes declared and 400 copied, 600 zeros follow, at most one buffer at
    // a time.
    for (std::uint64_t left = length - copy.bytesWritten; left > 0;) {
      const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, sizeof kZeros));
      if (xl_PutBytes(pdev, n, kZeros) != 0) return -1;
      left -= n;
    }
  }
  if (xl_EndStream(pdev) != 0) return -1;
  return whole ? 1 : 0;
}

int ovl_DefineFormStreams(DriverPdev* pdev, int define, std::uint32_t* formLength, std::uint32_t* formColourMode,
                          int twoStreams) {
  // Both results are cleared first and set only at the end, so a caller that reads a length of 0
  // knows there is no form to execute, even when the return value is 0.
  if (formLength != nullptr) *formLength = 0;
  if (formColourMode != nullptr) *formColourMode = 0;
  if (pdev == nullptr || pdev->jobSettings.formOverlayMode == 0) return 0;
  WCHAR* name = ovl_GetFormFilePath(pdev);
  if (name == nullptr) return 0;  // no form: the job prints without it
  std::uint16_t colourMode = 0;
  const auto length = static_cast<std::uint32_t>(MeasureForm(pdev, name, twoStreams != 0, &colourMode));
  int rc = 0;
  bool usable = length != 0;
  // With define at 0 the form is only measured and nothing is written to the job.
  if (usable && define != 0) {
    const char* names[] = {tarndraw::kFormStreamName, tarndraw::kFormStreamRotatedName};
    for (int i = 0; i < (twoStreams != 0 ? 2 : 1) && usable; ++i) {
      const int defined = ovl_DefineFormStream(pdev, names[i], name, length, i == 1 ? 1 : 0);
      if (defined < 0) rc = -1;
      // The first stream that is not whole ends the loop and withdraws the form, even if the plain
      // stream was already defined. Only an output failure also sets rc to -1; a changed file
      // leaves it at 0.
      usable = defined > 0;
    }
  }
  GlobalFree(name);
  if (usable) {
    if (formLength != nullptr) *formLength = length;
    if (formColourMode != nullptr) *formColourMode = colourMode;
  }
  return rc;
}

int ovl_IsRotatedBackSide(const DriverPdev* pdev) {
  if (pdev == nullptr || pdev->jobSettings.manualDuplex == 0 || (pdev->job.sideOnSheet & 1) == 0) return 0;
  // The sum must be exactly 2: binding 1 from the manual tray or binding 2 from another tray.
  // Binding 2 from the manual tray gives 3 and uses the plain stream.
  const std::uint32_t turns = pdev->pageRecord.binding + (pdev->job.currentTray == tarndraw::kManualTray ? 1 : 0);
  return turns == 2 ? 1 : 0;
}

int ovl_ExecFormStream(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  // The rotated name exists in the job only if ovl_DefineFormStreams ran with twoStreams set, so
  // that choice has to cover every job that can reach a rotated back side.
  const char* name = ovl_IsRotatedBackSide(pdev) ? tarndraw::kFormStreamRotatedName : tarndraw::kFormStreamName;
  return xl_PushGS(pdev) | xl_ExecStream(pdev, name) | xl_PopGS(pdev);
}

int ovl_CommentFormHeader(DriverPdev* pdev, std::int32_t colourCode) {
  if (pdev == nullptr) return -1;
  // Only the low four bits select the mode; higher bits of the code are ignored, and a value that
  // is neither gray nor colour is written as the third mode.
  const std::int32_t nibble = colourCode & 0x0F;
  const int mode = nibble == tarndraw::kPageCodeGray     ? tarndraw::kFormColourGray
                   : nibble == tarndraw::kPageCodeColour ? tarndraw::kFormColourColour
                                                         : tarndraw::kFormColourOther;
  const auto comment = [&](const char* key, int value) {
    char text[tarndraw::kFormMaxKeyedComment + 1];
    std::snprintf(text, sizeof text, "%s%d", key, value);
    return xl_Comment(pdev, text);
  };
  if (comment(tarndraw::kFormKeyResolutionX, pdev->pageRecord.resolutionX) != 0 ||
      comment(tarndraw::kFormKeyResolutionY, pdev->pageRecord.resolutionY) != 0 ||
      comment(tarndraw::kFormKeyColourMode, mode) != 0)
    return -1;
  // Success is 1 here, not the 0 that the xl_ calls return.
  return 1;
}
