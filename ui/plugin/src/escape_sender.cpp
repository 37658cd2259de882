// The private escapes the plug-in sends the graphics driver, and the
// hand-over of a job's settings as one batch.

#include <cstring>

#include "tarncore/core_base.h"
#include "tarncore/utils.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_format.h"
#include "tarnmodel/ddd_records.h"
#include "tarnpjl/ovm.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/wingdi.h"
#include "tarnplat/winspool.h"
#include "tarndraw/setting_ids.h"
#include "tarnui/doc_events.h"
#include "plugin_internal.h"

namespace esc = tarndraw::esc;

namespace {

// Moves a job's state to the graphics driver through one escape routine, which
// evt_SetEscapeFunction can redirect and which otherwise is ExtEscape. The document record is the
// shared store: evt_RegisterMonitorJobs and evt_BuildPjlHeaderBlocksFor leave their blocks in it,
// evt_SendJobSettingsFor sends the header set with the settings, and evt_FreeDocJobData releases
// the blocks. Job ids have to be registered before the headers are built, because the header step
// reads them from the record.
EscapeFn g_escape = nullptr;

// The monitor's job ids: u16 count, then one 64-byte id per job.
constexpr std::size_t kMonitorListHead = 2;
// Id i starts at byte 2 + 64 * i, so the third job's id is at 130. The header step casts these
// bytes to an array of char[64], so both sizes must agree.
constexpr std::size_t kMonitorJobIdBytes = 64;

// Takes the pointer by reference so that the field is cleared along with the block; a second call
// on the same field does nothing.
void FreeBlock(std::uint8_t*& block) {
  if (block) GlobalFree(block);
  block = nullptr;
}

}  // namespace

// Passing null brings ExtEscape back.
void evt_SetEscapeFunction(EscapeFn fn) { g_escape = fn; }

// ExtEscape answers zero for an escape the driver does not support and a negative number for an
// error; both become false here.
bool evt_Escape(HDC dc, std::uint32_t code, std::uint32_t inSize, const void* in, std::uint32_t outSize, void* out) {
  EscapeFn fn = g_escape ? g_escape : ExtEscape;
  return fn(dc, static_cast<int>(code), static_cast<int>(inSize), static_cast<const char*>(in),
            static_cast<int>(outSize), static_cast<char*>(out)) > 0;
}

// May run repeatedly on one record, since each pointer is nulled once released. The fax list goes
// back through pjl_FreeFaxDestinations, the other blocks through GlobalFree.
int evt_FreeDocJobData(DocEventRecord* record) {
  FreeBlock(record->headerSet);
  record->headerSetBytes = 0;
  FreeBlock(record->monitorJobs);
  if (record->faxList) pjl_FreeFaxDestinations(record->faxList);
  record->faxList = nullptr;
  record->faxListBytes = 0;
  FreeBlock(record->storedJob);
  record->storedJobBytes = 0;
  FreeBlock(record->driverStoredJob);
  record->driverStoredJobBytes = 0;
  return 1;
}

std::uint32_t evt_JobCount(std::uint32_t recipientMode, void* settings, void* printerData) {
  namespace fid = tarndraw::fid;
  auto u16 = [&](std::uint16_t id) { return tarnui::SettingNumber(id, settings, printerData) & 0xFFFF; };
  if (recipientMode == 0) return 1;
  // The graphics driver sends a job per recipient only when each gets a
  // cover of its own (its perRecipientJobs): two or more recipients, not
  // one common job, a cover sheet and more than the cover alone. Any other
  // fax job is one job naming every recipient.
  const std::uint32_t recipients = u16(fid::kFaxRecipientCount);
  const bool perRecipient = u16(fid::kFaxCommonRecipient) == 0 && recipients >= 2 && u16(fid::kFaxCoverSheet) == 1 &&
                            u16(fid::kFaxCoverOnly) != 1;
  // Five recipients with a cover sheet, no common job and more than the cover give 5; the same
  // five without a cover sheet give 1.
  return perRecipient ? recipients : 1;
}

// Returns 1 both when a set was built and when none is called for, so record->headerSet tells
// whether there is one. -1 means that the set was needed and could not be made.
int evt_BuildPjlHeaderBlocksFor(DocEventRecord* record, HDC dc) {
  if (!record || tarnui::SettingNumber(tarncore::fid::kAccountMode, record->settings, record->printerData) == 0) return 1;
  std::uint32_t recipientMode = 0;
  // The recipient mode comes from the driver here, not from the record. A driver that does not
  // answer gets no headers, and that is no error.
  if (!evt_Escape(dc, esc::kFaxModel, 0, nullptr, esc::kU32Size, &recipientMode)) return 1;
  if (!record->context) return -1;

  // The job description only borrows the record's pointers and the local range below, so it must
  // not outlive this call.
  PjlJobContext job;
  job.settings = record->settings;
  job.printerData = record->printerData;
  job.documentName = record->documentName;
  job.printer = record->printer;
  job.attributeGroup = 1;

  const std::uint16_t recipients = static_cast<std::uint16_t>(
      tarnui::SettingNumber(tarncore::fid::kFaxRecipientCount, record->settings, record->printerData));
  const std::uint32_t n = evt_JobCount(recipientMode, record->settings, record->printerData);
  const bool perRecipient = recipientMode != 0 && n > 1;
  std::uint8_t* faxBlock = nullptr;
  PjlFaxRange range;
  if (recipientMode != 0) {
    std::uint16_t count = 0;
    faxBlock = pjl_LoadFaxDestinations(record->printer, nullptr, 0, nullptr, &count);
    range.block = faxBlock;
    // The range ends at a zero-based index: three recipients in one common job give last = 2. The
    // test for zero keeps 0 - 1 from wrapping to 65535.
    if (!perRecipient && recipients > 0) range.last = static_cast<std::uint16_t>(recipients - 1);
    job.faxRange = &range;
  }
  const int stride = pjl_HeaderBufferSize(record->context);
  // This exit comes before the shared release at the end, so the fax block is freed here as well.
  if (stride < 0 || n == 0) {
    if (faxBlock) pjl_FreeFaxDestinations(faxBlock);
    return 1;
  }
  const std::size_t bytes = pjl_HeaderSetSize(n, static_cast<std::uint32_t>(stride));
  auto* set = bytes ? static_cast<std::uint8_t*>(GlobalAlloc(GPTR, bytes)) : nullptr;
  int result = -1;
  if (set) {
    const char(*jobIds)[64] = nullptr;
    if (record->monitorJobs) jobIds = reinterpret_cast<const char(*)[64]>(record->monitorJobs + kMonitorListHead);
    const int built = pjl_BuildHeaderSet(record->context, &job, n, jobIds, perRecipient, faxBlock, set, bytes);
    // The former set is replaced only once the new one is complete. When building fails it is
    // dropped too, so that headers of an earlier state are not sent with this job.
    if (built > 0) {
      FreeBlock(record->headerSet);
      record->headerSet = set;
      record->headerSetBytes = static_cast<std::uint32_t>(built);
      result = 1;
    } else {
      GlobalFree(set);
      FreeBlock(record->headerSet);
      record->headerSetBytes = 0;
    }
  }
  if (faxBlock) pjl_FreeFaxDestinations(faxBlock);
  return result;
}

// Everything between the open and close markers forms one batch. A failed send turns the result to
// -1 but does not end the sequence, so the driver still gets the close marker.
int evt_SendJobSettingsFor(DocEventRecord* record, HDC dc) {
  if (!record) return -1;
  if (record->startDoc == 0) return 1;
  int result = 1;
  auto send = [&](std::uint32_t code, std::uint32_t size, const void* in) {
    if (!evt_Escape(dc, code, size, in)) result = -1;
  };
  // The driver's current settings are fetched first, because the headers are built from them and
  // the batch sends them back. A failure of this escape does not count in the result.
  evt_Escape(dc, esc::kGetSettings, 0, nullptr, esc::kSettingsSize, record->settings);
  // This assignment overwrites the result, so it has to stay ahead of the first send; later it
  // would wipe out a recorded failure.
  result = evt_BuildPjlHeaderBlocksFor(record, dc);
  const std::uint16_t open = esc::kBatchOpen;
  send(esc::kSettingsBatch, esc::kU16Size, &open);
  if (record->context) {
    const bool byLocale =
        (ddd_GetSectionValue(&record->context->primary, tarnmodel::kSectionFeatureWord0, 4, 0) &
         kFeatureRegionPaperDefaults) != 0;
    const auto region =
        static_cast<std::uint8_t>(byLocale ? utl_GetPaperRegion(1) : kPaperRegionOther);
    send(esc::kPaperRegion, esc::kPaperRegionSize, &region);
  } else {
    result = -1;
  }
  // The whole fixed field is sent, not just the characters of the name.
  const std::uint32_t nameBytes = sizeof record->documentName;
  send(esc::kDocumentName, nameBytes, record->documentName);
  send(esc::kSetSettings, esc::kSettingsSize, record->settings);
  send(esc::kSetPrinterData, esc::kPrinterDataSize, record->printerData);
  send(esc::kSetAnnotationRecord, esc::kAnnotationRecordSize, record->annotation);
  send(esc::kSetExtState, esc::kExtStateImageSize, record->extState);
  if (record->warningShown) {
    const std::uint32_t one = 1;
    send(esc::kSkipFormFileWrite, esc::kU32Size, &one);
  }
  if (record->recipientMode) send(esc::kFaxSendList, record->faxListBytes, record->faxList);
  if (record->headerSet) send(esc::kPjlHeaderSet, record->headerSetBytes, record->headerSet);
  send(esc::kDestinationBlock, esc::kDestinationBlockSize, record->jobIdentity);
  const std::uint16_t close = esc::kBatchClose;
  send(esc::kSettingsBatch, esc::kU16Size, &close);
  return result;
}

// Returns a GlobalAlloc block that the caller must free, or null when the driver has no job id or
// the spooler does not give the job.
void* evt_GetCurrentJob(HANDLE printer, HDC dc, DWORD level) {
  DWORD jobId = 0;
  if (!evt_Escape(dc, esc::kJobId, 0, nullptr, esc::kU32Size, &jobId) || jobId == 0) return nullptr;
  DWORD needed = 0;
  // The call without a buffer is expected to fail with ERROR_INSUFFICIENT_BUFFER and report the
  // size; any other outcome is taken as no job.
  if (GetJobW(printer, jobId, level, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER ||
      needed == 0)
    return nullptr;
  void* job = GlobalAlloc(GPTR, needed);
  if (!job) return nullptr;
  // If the job's data grew since the size was asked, this call fails and the block is released.
  if (!GetJobW(printer, jobId, level, static_cast<LPBYTE>(job), needed, &needed)) {
    GlobalFree(job);
    return nullptr;
  }
  return job;
}

int evt_RegisterMonitorJobs(DocEventRecord* record) {
  if (!record) return -1;
  void* settings = record->settings;
  void* printerData = record->printerData;
  // The cheap setting tests stand first, so ovm_ProbePellic runs only when all three settings are
  // on. A job that needs no registration counts as success.
  if (!tarnui::SettingNumber(tarncore::fid::kAccountMode, settings, printerData) ||
      !tarnui::SettingNumber(tarncore::fid::kMonitorJob, settings, printerData) ||
      !tarnui::SettingNumber(tarncore::fid::kMonitorUse, settings, printerData) || !ovm_ProbePellic() ||
      !record->context)
    return 1;
  const std::uint32_t count = evt_JobCount(record->recipientMode, settings, printerData);
  auto* list = static_cast<std::uint8_t*>(GlobalAlloc(GPTR, kMonitorListHead + kMonitorJobIdBytes * count));
  if (!list) return -1;
  const auto count16 = static_cast<std::uint16_t>(count);
  std::memcpy(list, &count16, sizeof count16);
  OvmEventContext context;
  context.printer = record->printer;
  context.model = record->context;
  context.settings = settings;
  context.printerData = printerData;
  context.resources = utl_GetResourceModule();
  context.documentName = record->documentName;
  for (std::uint32_t i = 0; i < count; ++i) {
    char* id = reinterpret_cast<char*>(list + kMonitorListHead + kMonitorJobIdBytes * i);
    HANDLE job = ovm_RegisterJob(&context, id);
    // Registration is all or nothing for the list: one failing job discards the new list and
    // leaves the record's former one in place.
    if (!job || ovm_ExecPellicAndRelease(job) != 1) {
      GlobalFree(list);
      return -1;
    }
  }
  FreeBlock(record->monitorJobs);
  record->monitorJobs = list;
  return 1;
}
