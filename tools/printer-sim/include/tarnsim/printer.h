// The simulated printer's own state, shared by all its connections: the
// device status its PJL replies report, the fields of its device ID, what it
// answers to INFO, INQUIRE and DINQUIRE, the reply knobs, and its job table.
// Thread-safe; a test, the program or a side command changes it while
// connections run.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnsim/device_id.h"
#include "tarnsim/pjl_reply.h"

namespace tarnsim {

// A PJL variable as INFO VARIABLES lists it ("NAME=VALUE [n KIND]" and one
// line per choice, each begun by a tab) and INQUIRE answers it (VALUE).
struct PjlVariable {
  std::string name;
  std::string value;
  std::string kind;                  // "RANGE" or "ENUMERATED"
  std::vector<std::string> choices;  // the range's ends or the enumeration
};

// How replies travel, for the reader's tests.
struct ReplyKnobs {
  // Every reply longer than this is sent in two pieces: its first splitAt
  // bytes, then the rest splitPauseMs later. 0: replies go whole.
  std::size_t splitAt = 0;
  int splitPauseMs = 200;
  // Every reply is preceded by one whose header no reader knows.
  bool unknownHeader = false;
  // The next `endless` replies are sent without the form feed that ends them.
  unsigned endless = 0;
};

// What the printer's panel, memory and settings hold besides the status.
struct PrinterInfo {
  std::string serviceTag = "TQ82001";   // INFO SERVICETAG
  std::string displayLanguage = "ENGLISH";  // DINQUIRE LANG
  std::uint32_t pageCount = 0;          // INFO PAGECOUNT: pages printed so far
  // Set: every job reports this many pages at its EOJ, whatever it holds.
  std::optional<std::uint32_t> jobPages;
  std::vector<std::string> configLines;  // INFO CONFIG body (tab lines included)
  std::vector<PjlVariable> variables;    // INFO VARIABLES and INQUIRE
  ReplyKnobs knobs;
  // Jobs that reach their EOJ stay "printing" in the job table until this is
  // cleared again.
  bool holdJobs = false;

  PrinterInfo();
};

// The job table's state column.
inline constexpr int kJobRowPrinting = 15;
inline constexpr int kJobRowDone = 14;
inline constexpr int kJobRowAborted = 17;  // cancelled, or its connection ended before its EOJ
// The table keeps the newest rows only.
inline constexpr std::size_t kMaxJobRows = 100;

struct JobRow {
  unsigned index = 0;  // 1, 2, ... in the order the jobs started
  // The job's identity as the host gave it: its JOBATTR "@JCID=" value
  // when it carried one, else the name of its PJL JOB command.
  std::string name;
  int state = kJobRowPrinting;
  bool eojSeen = false;  // held at its EOJ by PrinterInfo::holdJobs

  bool operator==(const JobRow&) const = default;
};

// The display languages by their numbers (the index + 1), as the printer's
// panel offers them.
inline constexpr std::string_view kDisplayLanguages[] = {
    "ENGLISH", "FRENCH", "GERMAN", "ITALIAN", "SPANISH", "DANISH", "DUTCH",
    "FINNISH", "NORWEGIAN", "POLISH", "PORTUGUESE", "SWEDISH", "CHINESE", "JAPANESE"};
// The number of a language name, 0 for a name not on the panel.
int DisplayLanguageId(std::string_view name);

class Printer {
 public:
  DeviceStatus Status() const;
  // The status and its change count (which starts at 0 and grows with every
  // SetStatus that changes it), read together.
  std::pair<DeviceStatus, std::uint64_t> StatusAndChanges() const;
  // A change reaches every connection that asked for USTATUS DEVICE.
  void SetStatus(const DeviceStatus& status);

  DeviceIdFields DeviceId() const;
  void SetDeviceId(const DeviceIdFields& fields);
  std::string DeviceIdText() const;

  PrinterInfo Info() const;
  void UpdateInfo(const std::function<void(PrinterInfo&)>& change);
  // True once per reply while PrinterInfo::knobs.endless counts down.
  bool TakeEndlessReply();

  // Cancels the jobs now printing, as the panel's cancel key does: every
  // connection inside a job reports it cancelled and skips it to its EOJ.
  void CancelJobs();
  std::uint64_t CancelRequests() const;

  // The job table. A job's row appears at its PJL JOB command (or, for a job
  // without one, when its language data begins) and is done at its EOJ (or
  // the end of that language data) unless held, or aborted.
  unsigned AddJobRow(const std::string& name);
  // The row takes the identity the job gave itself.
  void NameJobRow(unsigned index, const std::string& name);
  void EndJobRow(unsigned index, int state);
  std::vector<JobRow> JobRows() const;

  // Applies one "NAME=value" of the side command SET; false with a reason.
  bool Set(std::string_view name, std::string_view value, std::string* error);

  // Keeps the SNMP state file (tarnsim/snmp_state.h) up to date from now on,
  // writing it at once. False (with the reason) when that first write fails:
  // the file is then not kept.
  bool KeepStateFile(const std::filesystem::path& path, std::string* error);

 private:
  void ReleaseHeldJobsLocked();
  void Changed();  // after a change of what the state file holds (lock not held)
  // Writes the state file, if one is kept; false (errno set) when it fails.
  bool WriteState();
  std::string StateFile() const;

  mutable std::mutex mutex_;
  DeviceStatus status_;
  std::uint64_t statusChanges_ = 0;
  DeviceIdFields deviceId_;
  PrinterInfo info_;
  std::uint64_t cancelRequests_ = 0;
  std::vector<JobRow> jobRows_;
  unsigned lastJobIndex_ = 0;
  std::filesystem::path stateFile_;
  mutable std::mutex stateFileMutex_;
};

}  // namespace tarnsim
