// The simulated printer's shared state.
#include "tarnsim/printer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "tarnsim/pjl_stream.h"
#include "tarnsim/snmp_agent.h"
#include "tarntool/numbers.h"

namespace tarnsim {
namespace {

// A decimal (a leading 0 too) or 0x-hexadecimal number within [min, max],
// as the tools read theirs.
bool ParseInt(std::string_view text, long long min, long long max, long long* value) {
  return tarntool::ParseNumber(text, min, max, value, tarntool::NumberForm::kDecimalOrHex);
}

// Takes the allowed range from the field's own type: a std::uint32_t accepts 0 to 4294967295. For
// a type whose maximum exceeds long long, the limit is that of long long, because the number is
// parsed as one. A refused text leaves the field as it was.
template <typename T>
bool SetNumber(std::string_view text, T* field) {
  constexpr long long kMax = static_cast<unsigned long long>(std::numeric_limits<T>::max()) >
                                     static_cast<unsigned long long>(std::numeric_limits<long long>::max())
                                 ? std::numeric_limits<long long>::max()
                                 : static_cast<long long>(std::numeric_limits<T>::max());
  long long v = 0;
  if (!ParseInt(text, std::numeric_limits<T>::min(), kMax, &v)) return false;
  *field = static_cast<T>(v);
  return true;
}

// The words match in any case, the digits only as exactly "1" or "0". Any other text is refused
// and leaves the field untouched.
bool SetBool(std::string_view text, bool* field) {
  if (PjlEquals(text, "TRUE") || PjlEquals(text, "ON") || text == "1") {
    *field = true;
  } else if (PjlEquals(text, "FALSE") || PjlEquals(text, "OFF") || text == "0") {
    *field = false;
  } else {
    return false;
  }
  return true;
}

// What one SET name changes: the status, the device ID or the rest.
struct Target {
  // Set points these three at its own copies, so a row may write freely without touching the
  // printer until the whole change is accepted.
  DeviceStatus* status;
  DeviceIdFields* id;
  PrinterInfo* info;
};

// One settable name and the function that applies its value, returning false for a value it
// refuses. The functions are lambdas without captures, which is what lets them convert to a plain
// function pointer.
struct SetRow {
  std::string_view name;
  bool (*apply)(const Target& t, std::string_view value);
};

// FIELD is pasted in as text, so an array element such as toner[0] works too, and SetNumber takes
// the range from that field's type.
#define TARNSIM_STS(NAME, FIELD) \
  {NAME, [](const Target& t, std::string_view v) { return SetNumber(v, &t.id->status.FIELD); }}

// The names Set understands; a new setting needs just a row here. CODE, DISPLAY and ONLINE change
// the status that PJL replies report, while STATUSCODE and the other TARNSIM_STS rows change the
// numbers encoded in the STS part of the device ID.
const SetRow kSetRows[] = {
    {"CODE", [](const Target& t, std::string_view v) { return SetNumber(v, &t.status->code); }},
    {"DISPLAY", [](const Target& t, std::string_view v) { t.status->display = std::string(v); return true; }},
    {"ONLINE", [](const Target& t, std::string_view v) { return SetBool(v, &t.status->online); }},
    {"MFG", [](const Target& t, std::string_view v) { t.id->manufacturer = std::string(v); return true; }},
    {"MDL", [](const Target& t, std::string_view v) { t.id->model = std::string(v); return true; }},
    {"CMD", [](const Target& t, std::string_view v) { t.id->commands = std::string(v); return true; }},
    {"CLS", [](const Target& t, std::string_view v) { t.id->deviceClass = std::string(v); return true; }},
    TARNSIM_STS("STATUSCODE", statusCode),
    TARNSIM_STS("HWERRORHIGH", hwErrorHigh),
    TARNSIM_STS("HWERRORLOW", hwErrorLow),
    TARNSIM_STS("HWERRORDETAIL", hwErrorDetail),
    TARNSIM_STS("REMAPVARIANT", remapVariant),
    TARNSIM_STS("PRINTERSTATE", printerState),
    TARNSIM_STS("MEMORY", memoryUnits),
    TARNSIM_STS("COVER", cover),
    TARNSIM_STS("TONER1", toner[0]),
    TARNSIM_STS("TONER2", toner[1]),
    TARNSIM_STS("TONER3", toner[2]),
    TARNSIM_STS("TONER4", toner[3]),
    TARNSIM_STS("DRUM1", drum[0]),
    TARNSIM_STS("DRUM2", drum[1]),
    TARNSIM_STS("DRUM3", drum[2]),
    TARNSIM_STS("TRAY2001", tray[0]),
    TARNSIM_STS("TRAY1", tray[1]),
    TARNSIM_STS("TRAY2", tray[2]),
    TARNSIM_STS("FEEDER", feeder),
    TARNSIM_STS("OPTIONS", options),
    TARNSIM_STS("PAPERJAM", paperJam),
    TARNSIM_STS("UNITSIZE", bufferUnitSize),
    TARNSIM_STS("FREEUNITS", bufferFreeUnits),
    {"SERVICETAG", [](const Target& t, std::string_view v) { t.info->serviceTag = std::string(v); return true; }},
    {"LANG", [](const Target& t, std::string_view v) { t.info->displayLanguage = std::string(v); return true; }},
    {"PAGECOUNT", [](const Target& t, std::string_view v) { return SetNumber(v, &t.info->pageCount); }},
    {"JOBPAGES",
     [](const Target& t, std::string_view v) {
       std::uint32_t pages = 0;
       // OFF clears the page count, which differs from 0: 0 is stored as a count that has been
       // given.
       if (PjlEquals(v, "OFF")) {
         t.info->jobPages.reset();
         return true;
       }
       if (!SetNumber(v, &pages)) return false;
       t.info->jobPages = pages;
       return true;
     }},
    {"SPLIT", [](const Target& t, std::string_view v) { return SetNumber(v, &t.info->knobs.splitAt); }},
    {"SPLITPAUSE",
     [](const Target& t, std::string_view v) {
       long long ms = 0;
       // The upper bound also ensures that the number fits the int it is cast to.
       if (!ParseInt(v, 0, 60000, &ms)) return false;
       t.info->knobs.splitPauseMs = static_cast<int>(ms);
       return true;
     }},
    {"UNKNOWN", [](const Target& t, std::string_view v) { return SetBool(v, &t.info->knobs.unknownHeader); }},
    {"ENDLESS", [](const Target& t, std::string_view v) { return SetNumber(v, &t.info->knobs.endless); }},
    {"HOLDJOBS", [](const Target& t, std::string_view v) { return SetBool(v, &t.info->holdJobs); }},
};

#undef TARNSIM_STS

}  // namespace

// A config line with a bracketed count is followed by that many lines starting with a tab:
// "USTATUS [3 ENUMERATED]" by DEVICE, JOB and PAGE, so count and entries must change together.
// Each variable has a name, a starting value, a kind and its choices; for RANGE the choices are
// the lowest and highest value, as in TIMEOUT with 15 within 5 to 300.
PrinterInfo::PrinterInfo()
    : configLines{"INTRAY1TYPE=NORMAL", "INTRAY2TYPE=NORMAL", "DUPLEX",
                  "OUT TRAYS [1 ENUMERATED]", "\tOUTTRAY1", "LANGUAGES [2 ENUMERATED]",
                  "\tPCLXL", "\tNPDL", "USTATUS [3 ENUMERATED]", "\tDEVICE", "\tJOB", "\tPAGE",
                  "MEMORY=268435456"},
      variables{{"COPIES", "1", "RANGE", {"1", "999"}},
                {"ORIENTATION", "PORTRAIT", "ENUMERATED", {"PORTRAIT", "LANDSCAPE"}},
                {"RET", "MEDIUM", "ENUMERATED", {"OFF", "MEDIUM"}},
                {"ECONOMODE", "OFF", "ENUMERATED", {"OFF", "ON"}},
                {"INTRAYMTDIR", "SHORT", "ENUMERATED", {"SHORT", "LONG"}},
                {"POWERSAVE", "ON", "ENUMERATED", {"OFF", "ON"}},
                {"PAPERSORT", "OFF", "ENUMERATED", {"OFF", "ON"}},
                {"PAPERTYPE1", "NORMAL", "ENUMERATED", {"NORMAL", "HEAVY", "OHP", "RECYCLE"}},
                {"TIMEOUT", "15", "RANGE", {"5", "300"}},
                {"DUPLEX", "OFF", "ENUMERATED", {"OFF", "ON"}},
                {"BINDPOSITION", "LONGEDGE1", "ENUMERATED", {"LONGEDGE1", "SHORTEDGE1"}},
                {"POWERSAVETIME", "15", "RANGE", {"1", "240"}},
                {"OUTBIN", "OUTTRAY1", "ENUMERATED", {"OUTTRAY1"}}} {}

// The number is the position in kDisplayLanguages counted from 1, which leaves 0 for a name that
// is not in the list. Reordering that array changes the numbers.
int DisplayLanguageId(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kDisplayLanguages); ++i) {
    if (PjlEquals(name, kDisplayLanguages[i])) return static_cast<int>(i + 1);
  }
  return 0;
}

DeviceStatus Printer::Status() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

// Both are read under one lock, so the count belongs to exactly this status. A caller that keeps
// the count can tell later whether the status has changed since.
std::pair<DeviceStatus, std::uint64_t> Printer::StatusAndChanges() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return {status_, statusChanges_};
}

// Setting an equal status is not a change and leaves the count alone. The state file is not
// rewritten either, as it is built from info_ and jobRows_ only.
void Printer::SetStatus(const DeviceStatus& status) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (status == status_) return;
  status_ = status;
  ++statusChanges_;
}

DeviceIdFields Printer::DeviceId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return deviceId_;
}

void Printer::SetDeviceId(const DeviceIdFields& fields) {
  std::lock_guard<std::mutex> lock(mutex_);
  deviceId_ = fields;
}

// DeviceId takes the lock and returns a copy, so the text is built without holding it. Code that
// already holds mutex_ must not call this, since the mutex is not recursive.
std::string Printer::DeviceIdText() const {
  return BuildDeviceId(DeviceId());
}

PrinterInfo Printer::Info() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return info_;
}

// The callback runs with mutex_ held, so it must not call the locking methods of this Printer, or
// it would deadlock. The old holdJobs is noted first, because lifting the hold also has to finish
// the held jobs.
void Printer::UpdateInfo(const std::function<void(PrinterInfo&)>& change) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool held = info_.holdJobs;
    change(info_);
    if (held && !info_.holdJobs) ReleaseHeldJobsLocked();
  }
  // Called after the lock is released, because WriteState takes mutex_ itself.
  Changed();
}

// The caller must hold mutex_. Rows still printing without an EOJ stay as they are, and so do rows
// that have already ended.
void Printer::ReleaseHeldJobsLocked() {
  // Jobs held at their EOJ are done once the hold is lifted.
  for (JobRow& row : jobRows_) {
    if (row.eojSeen && row.state == kJobRowPrinting) row.state = kJobRowDone;
  }
}

// Test and decrement share one lock, so several threads together get no more than the number set:
// with ENDLESS at 3, three calls return true and the fourth returns false.
bool Printer::TakeEndlessReply() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (info_.knobs.endless == 0) return false;
  --info_.knobs.endless;
  return true;
}

// Raises a counter and leaves the job rows alone. A reader that compares CancelRequests with an
// earlier reading learns of requests made in between.
void Printer::CancelJobs() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++cancelRequests_;
}

std::uint64_t Printer::CancelRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelRequests_;
}

unsigned Printer::AddJobRow(const std::string& name) {
  unsigned index;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Indexes start after the initial lastJobIndex_ and are not reused when old rows go, so an
    // index kept by a caller never comes to mean another job.
    index = ++lastJobIndex_;
    jobRows_.push_back({index, name, kJobRowPrinting, false});
    // New rows go to the back, so the first one is the oldest. Later calls for a removed index
    // simply find no row.
    if (jobRows_.size() > kMaxJobRows) jobRows_.erase(jobRows_.begin());
  }
  Changed();
  return index;
}

void Printer::NameJobRow(unsigned index, const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (JobRow& row : jobRows_) {
      if (row.index == index) row.name = name;
    }
  }
  Changed();
}

// Only a row still printing can end, so the first final state stays. While jobs are held, a job
// that is done just has its EOJ noted and goes on showing as printing until ReleaseHeldJobsLocked;
// any other end state takes effect at once, even for a held job.
void Printer::EndJobRow(unsigned index, int state) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (JobRow& row : jobRows_) {
      if (row.index != index || row.state != kJobRowPrinting) continue;
      if (state == kJobRowDone && info_.holdJobs) {
        row.eojSeen = true;
      } else {
        row.state = state;
      }
    }
  }
  Changed();
}

std::vector<JobRow> Printer::JobRows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobRows_;
}

// Runs the matching row on copies of the state and stores them only if the value is accepted, so a
// bad value changes nothing. The lock is held from copying to storing; otherwise a change made by
// another thread in between would be overwritten.
bool Printer::Set(std::string_view name, std::string_view value, std::string* error) {
  for (const SetRow& row : kSetRows) {
    if (!PjlEquals(name, row.name)) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      DeviceStatus status = status_;
      DeviceIdFields id = deviceId_;
      PrinterInfo info = info_;
      if (!row.apply(Target{&status, &id, &info}, value)) {
        *error = "bad value for " + std::string(row.name);
        return false;
      }
      if (!(status == status_)) {
        status_ = status;
        ++statusChanges_;
      }
      deviceId_ = id;
      // Has to be worked out before the next line, which replaces the old info_ and moves the new
      // one away.
      const bool released = info_.holdJobs && !info.holdJobs;
      info_ = std::move(info);
      if (released) ReleaseHeldJobsLocked();
    }
    Changed();
    return true;
  }
  *error = "unknown name " + std::string(name);
  return false;
}

// Writes the file at once, so an unusable path is reported here. On failure the path is forgotten
// again, and later changes do not try to write.
bool Printer::KeepStateFile(const std::filesystem::path& path, std::string* error) {
  {
    std::lock_guard<std::mutex> lock(stateFileMutex_);
    stateFile_ = path;
  }
  if (WriteState()) return true;
  *error = "cannot write " + path.string() + ": " + std::strerror(errno);
  // Taken anew because WriteState locks this mutex itself and so cannot be called with it held.
  std::lock_guard<std::mutex> lock(stateFileMutex_);
  stateFile_.clear();
  return false;
}

// Call this with neither mutex held, as WriteState takes both. A failed write is only reported;
// the change in memory stands.
void Printer::Changed() {
  if (WriteState()) return;
  // Saved right away, since StateFile and the printing could overwrite errno.
  const int error = errno;
  std::fprintf(stderr, "tarn-printer-sim: cannot write %s: %s\n", StateFile().c_str(), std::strerror(error));
}

std::string Printer::StateFile() const {
  std::lock_guard<std::mutex> lock(stateFileMutex_);
  return stateFile_.string();
}

bool Printer::WriteState() {
  // One writer at a time, each writing what the state is when it runs, so
  // the last write holds the newest state.
  std::lock_guard<std::mutex> fileLock(stateFileMutex_);
  // Without a state file there is nothing to do, and that counts as success, so Changed stays
  // quiet.
  if (stateFile_.empty()) return true;
  std::vector<MibCell> cells;
  {
    // Lock order is stateFileMutex_ first, then mutex_; taking them the other way round elsewhere
    // could deadlock. mutex_ is released before the file is written, so slow storage does not hold
    // up status readers.
    std::lock_guard<std::mutex> lock(mutex_);
    cells = PrinterMibCells(info_, jobRows_);
  }
  return WriteMibState(stateFile_, cells);
}

}  // namespace tarnsim
