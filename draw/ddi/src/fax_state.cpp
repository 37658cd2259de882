// The PDEV's fax state: the recipient list the user interface hands over,
// the fax settings of the moment, the recipient records of the cover
// sheets, and the fax job's one-time file.
#include <cstring>
#include <string>
#include <utility>

#include "tarndm/dm_core.h"
#include "tarndraw/data_model_binding.h"
#include "tarndraw/fax.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnpjl/pjl.h"

namespace fid = tarndraw::fid;
namespace fx = tarndraw::fax;

namespace {

// The job type of a fax job.
constexpr std::int16_t kJobTypeFax = 5;

bool Is(DriverPdev* pdev, std::uint16_t id, std::int16_t value) { return gd_GetSettingShort(pdev, id) == value; }

// The settings a fax job holds for one job only: 16-bit switches and texts.
constexpr std::uint16_t kOneTimeShorts[] = {fid::kFaxCoverSheet, fid::kFaxCoverImage, fid::kFaxCommonRecipient,
                                            fid::kFaxRecipientCount, fid::kFaxCoverOnly};
constexpr std::uint16_t kOneTimeTexts[] = {fid::kDocPropFile, fid::kFaxOneTimeFile};

// Carries one setting from the source settings to the destination through a holder. A text goes to
// the setter as the address of its pointer, a number as the address of a 32-bit value. False when
// the read, the size check or the write fails.
bool CopySetting(std::uint16_t id, void* destination, void* destinationPrinterData, void* source,
                 void* sourcePrinterData, bool text) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (dml_GetValue(id, source, sourcePrinterData, &type, &size, &holder) != tarndm::kDmaOk) return false;
  if (text) {
    const void* p = holder.Pointer();
    if (p == nullptr) return false;
    return dml_SetValue(id, destination, destinationPrinterData, type, size, &p) == tarndm::kDmaOk;
  }
  // Set back in the type and size it was read in (the value little-endian).
  const std::uint32_t value = holder.Low32();
  // The value variable has four bytes, and dml_SetValue is told to take size bytes from it. Sizes
  // 1 to 4 pass; an eight-byte setting would be read past its end, so it is refused.
  if (size <= 0 || size > static_cast<std::int32_t>(sizeof value)) return false;
  return dml_SetValue(id, destination, destinationPrinterData, type, size, &value) == tarndm::kDmaOk;
}

}  // namespace

// Refreshes the derived fax fields from the current settings. The order matters: coverKind needs
// coverOn, and perRecipientJobs needs coverOn, coverOnlyMode and recipientCount, so those are set
// first.
int fax_ReadFaxSettings(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  FaxState& f = pdev->fax;
  f.coverOnlyMode = Is(pdev, fid::kFaxCoverOnly, 1) ? 1 : 0;
  f.coverOn = Is(pdev, fid::kFaxCoverSheet, 1) ? 1 : 0;
  // With the cover off the image setting is not even looked at. With it on, any nonzero image
  // setting chooses the image, zero the template.
  f.coverKind = f.coverOn == 0                                  ? fx::kCoverNone
                : gd_GetSettingShort(pdev, fid::kFaxCoverImage) ? fx::kCoverImage
                                                                : fx::kCoverTemplate;
  f.recipientCount = static_cast<std::uint16_t>(gd_GetSettingShort(pdev, fid::kFaxRecipientCount));
  // Needs all four conditions. Three recipients with a cover, no common recipient and no
  // cover-only mode give 1; the same settings with one recipient give 0.
  f.perRecipientJobs =
      Is(pdev, fid::kFaxCommonRecipient, 0) && f.recipientCount >= 2 && f.coverOn != 0 && f.coverOnlyMode == 0 ? 1
                                                                                                                 : 0;
  return 0;
}

// Replaces the recipient list by one built from the caller's block. The new list is loaded before
// the old one is released, which is what lets a refused block leave the old list in use.
int fax_SetSendList(DriverPdev* pdev, std::uint32_t length, const void* block) {
  if (pdev == nullptr || block == nullptr) return -1;
  // Without a fax model this is a success that does nothing: neither the list nor faxMode changes.
  if (pdev->fax.faxModel == 0) return 0;
  fax_ReadFaxSettings(pdev);
  std::uint16_t count = 0;
  std::uint8_t* list =
      pjl_LoadFaxDestinations(pdev->printerHandle, const_cast<WCHAR*>(gd_GetSettingString(pdev, fid::kDeviceName)),
                              length, static_cast<const std::uint8_t*>(block), &count);
  // A refused block leaves the list before as it was.
  if (list == nullptr) return -1;
  // Releasing clears both the list pointer and faxMode, so the two assignments have to come after
  // this call.
  fax_FreeSendList(pdev);
  pdev->fax.recipients = list;
  // A job is a fax job while it holds a recipient list.
  pdev->fax.faxMode = 1;
  return 0;
}

// For callers with no use for the result; fax_ReleaseSendList does the work and reports a failed
// release.
void fax_FreeSendList(DriverPdev* pdev) { fax_ReleaseSendList(pdev); }

// Ends the fax job even when there is no list to free. The pointer is dropped whatever the free
// call returns, so a second call finds null and frees nothing twice.
int fax_ReleaseSendList(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  pdev->fax.faxMode = 0;
  if (pdev->fax.recipients == nullptr) return 0;
  const int rc = pjl_FreeFaxDestinations(static_cast<std::uint8_t*>(pdev->fax.recipients));
  pdev->fax.recipients = nullptr;
  // pjl_FreeFaxDestinations is taken to have worked on 1, while the functions here report success
  // as 0.
  return rc == 1 ? 0 : -1;
}

// Names the recipients one job header covers, as an inclusive range. With three recipients, one
// job each and copyIndex 2, first and last are both 2; with one common job they are 0 and 2, and
// copyIndex is ignored.
bool fax_HeaderRange(DriverPdev* pdev, std::uint32_t copyIndex, PjlFaxRange* range) {
  if (pdev == nullptr || range == nullptr) return false;
  const FaxState& f = pdev->fax;
  // The zero count has to be refused here: recipientCount - 1 below would otherwise turn into
  // 65535 in the 16-bit field.
  if (f.faxMode == 0 || f.recipients == nullptr || f.coverOnlyMode != 0 || f.recipientCount == 0) return false;
  *range = PjlFaxRange{};
  range->block = static_cast<const std::uint8_t*>(f.recipients);
  // The size is asked of the global heap, so the list must be a GlobalAlloc block. The answer may
  // be larger than the size that was requested.
  range->blockBytes = GlobalSize(f.recipients);
  if (f.perRecipientJobs != 0) {
    // Indexes start at 0, so the recipient count itself is already out of range.
    if (copyIndex >= f.recipientCount) return false;
    range->first = range->last = static_cast<std::uint16_t>(copyIndex);
  } else {
    range->first = 0;
    range->last = static_cast<std::uint16_t>(f.recipientCount - 1);
  }
  return true;
}

// Builds one recipient's record: the entry comes from the given index, subject and comment from
// the block's header, so they are the same for each recipient.
int fax_GetRecipient(DriverPdev* pdev, std::uint16_t index, FaxRecipient* out) {
  if (pdev == nullptr || out == nullptr || pdev->fax.recipients == nullptr) return -1;
  const auto* block = static_cast<const std::uint8_t*>(pdev->fax.recipients);
  FaxAddressHeader header;
  if (!pjl_CopyFaxHeader(block, reinterpret_cast<std::uint8_t*>(&header))) return -1;
  *out = FaxRecipient{};
  // The record was cleared just before, so a failure here costs the caller what it held earlier.
  if (!pjl_CopyFaxDestination(block, index, reinterpret_cast<std::uint8_t*>(&out->entry))) return -1;
  // The copies below take the size of the target fields. A change to either structure that breaks
  // the match stops the build instead of reading past the header's fields.
  static_assert(sizeof out->subject == sizeof header.title && sizeof out->comment == sizeof header.text);
  std::memcpy(out->subject, header.title, sizeof out->subject);
  std::memcpy(out->comment, header.text, sizeof out->comment);
  // Texts from the block end inside their fields.
  out->subject[fx::kSubjectChars - 1] = 0;
  out->comment[fx::kCommentChars - 1] = 0;
  return 0;
}

// Goes on after a setting that fails, so -1 means at least one was not copied while the others may
// already stand in the destination.
int fax_CopyOneTimeSettings(void* destination, void* destinationPrinterData, void* source, void* sourcePrinterData) {
  if (destination == nullptr || source == nullptr) return -1;
  int rc = 0;
  for (std::uint16_t id : kOneTimeShorts)
    if (!CopySetting(id, destination, destinationPrinterData, source, sourcePrinterData, false)) rc = -1;
  for (std::uint16_t id : kOneTimeTexts)
    if (!CopySetting(id, destination, destinationPrinterData, source, sourcePrinterData, true)) rc = -1;
  return rc;
}

// True says only that the job is a fax job with the printer option set. The name handed back may
// still be null or empty, which fax_KeepOneTimeFile has to check.
bool fax_OneTimeFileExpected(DriverPdev* pdev, const WCHAR** name) {
  if (pdev == nullptr) return false;
  if (!Is(pdev, fid::kJobType, kJobTypeFax) || gd_GetSettingInt(pdev, fid::kFaxPrinterOption) == 0) return false;
  const WCHAR* file = gd_GetSettingString(pdev, fid::kFaxOneTimeFile);
  // The one-time name goes first; the job file setting stands in when it is missing or empty.
  if (file == nullptr || file[0] == 0) file = gd_GetSettingString(pdev, fid::kFaxJobFile);
  if (name != nullptr) *name = file;
  return true;
}

int fax_CheckOneTimeFile(const WCHAR* name) {
  // The name is a setting any document may carry: only the driver's own
  // temporary files are looked at.
  if (name == nullptr || name[0] == 0 || !tarnpjl::IsDriverTempFile(name)) return -1;
  // OPEN_EXISTING creates nothing. Sharing for reading only makes the open fail while another
  // handle has the file open for writing.
  HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return -1;
  CloseHandle(file);
  return 0;
}

// Looks at the one-time name alone, not at the job file that fax_OneTimeFileExpected falls back
// on. No name is a success, a name outside the driver's temporary files an error.
int fax_DeleteOneTimeFile(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  const WCHAR* name = gd_GetSettingString(pdev, fid::kFaxOneTimeFile);
  if (name == nullptr || name[0] == 0) return 0;
  if (!tarnpjl::IsDriverTempFile(name)) return -1;
  // The header builder takes the file away once it has read it; a file that
  // is gone is no failure.
  if (DeleteFileW(name)) return 0;
  // Read at once, before another system call can replace the error code.
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : -1;
}

// Takes the file's name and bytes into memory so that fax_RestoreOneTimeFile can write it again.
// When no file is expected or it cannot be opened, the result is 0 with an empty copy; the empty
// name tells the restore to do nothing.
int fax_KeepOneTimeFile(DriverPdev* pdev, FaxOneTimeCopy* copy) {
  if (pdev == nullptr || copy == nullptr) return -1;
  *copy = FaxOneTimeCopy{};
  const WCHAR* name = nullptr;
  if (!fax_OneTimeFileExpected(pdev, &name) || name == nullptr || !tarnpjl::IsDriverTempFile(name)) return 0;
  HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  std::string bytes;
  char piece[fx::kOneTimeReadPiece];
  DWORD got = 0;
  // The read loop ends in two ways: a read of zero bytes leaves ok true at the end of the file, a
  // failed read leaves it false.
  bool ok;
  while ((ok = ReadFile(file, piece, sizeof piece, &got, nullptr) != FALSE) && got > 0) bytes.append(piece, got);
  CloseHandle(file);
  if (!ok) return -1;
  // Filled in only after the whole file was read, so a copy with a name never holds part of a
  // file.
  copy->name = name;
  copy->bytes = std::move(bytes);
  return 0;
}

int fax_RestoreOneTimeFile(const FaxOneTimeCopy& copy) {
  if (copy.name.empty()) return 0;
  // A file still there was not taken: it stays as it is.
  HANDLE file = CreateFileW(copy.name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CREATE_NEW fails when the file exists, and that case counts as success.
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS ? 0 : -1;
  DWORD wrote = 0;
  // For an empty copy, creating the file was the whole job. Otherwise a short write counts as a
  // failure too.
  const bool ok = copy.bytes.empty() ||
                  (WriteFile(file, copy.bytes.data(), static_cast<DWORD>(copy.bytes.size()), &wrote, nullptr) &&
                   wrote == copy.bytes.size());
  CloseHandle(file);
  if (ok) return 0;
  // Removes the partial file, so that it cannot pass for a whole one. The handle was opened
  // without sharing and has to be closed before this.
  DeleteFileW(copy.name.c_str());
  return -1;
}
