// One connection's conversation with the printer: the PJL it sends and the
// replies it is owed. No sockets here: the server hands in the bytes it
// received and sends what comes back, and tests drive a session directly.
//
// Commands are found in one table (`Session::kCommands`) and INFO categories
// in another, so that a new request is one more row and one handler.
//
// Job identity: a job's row in the job table is named after the client's
// job id it set as a job attribute (@PJL SET JOBATTR="@JCID=<id>"), else
// after its PJL JOB NAME. A job sent without JOB and EOJ (as a raw network
// job is) still gets its row, from the start of its language data to the UEL
// that ends it, or to the end of the connection: done when the sender closed
// it, aborted when the connection broke or was dropped.
//
// Pages: the PCL XL data after "@PJL ENTER LANGUAGE=PCLXL" is followed and
// each EndPage is a page printed (USTATUS PAGE with its number in the job);
// a page count set on the printer (PrinterInfo::jobPages) replaces the
// counting, its pages reported at the job's EOJ. A 0x04 right before a UEL
// is a host's reset of the job: its END reply says HOST_CANCELED. A cancel
// at the printer (Printer::CancelJobs) reports the job CANCELED at once and
// skips the rest of it up to its EOJ.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tarnsim/pjl_stream.h"
#include "tarnsim/printer.h"
#include "tarnsim/pxl_pages.h"

namespace tarnsim {

enum class UstatusLevel { kOff, kOn, kVerbose };

// What the connection asked to be told unasked (PJL USTATUS).
struct UstatusSettings {
  UstatusLevel device = UstatusLevel::kOff;
  UstatusLevel job = UstatusLevel::kOff;
  UstatusLevel page = UstatusLevel::kOff;
};

// The PostScript end-of-job byte that a host's reset puts before its UEL.
inline constexpr char kCtrlD = '\x04';

class Session : private PjlListener {
 public:
  explicit Session(Printer& printer);
  ~Session() override;

  // Bytes of the job as they arrive; returns the replies they call for.
  std::string Receive(std::string_view bytes);
  // Replies owed without new bytes: USTATUS DEVICE after a status change,
  // CANCELED after a cancel at the printer.
  std::string Poll();
  // The connection ended: completely sent (the sender closed it) or not. A
  // job still open ends with it.
  void ConnectionEnded(bool complete);

  const UstatusSettings& ustatus() const { return ustatus_; }
  // The name of the last PJL JOB command ("" before the first or without NAME).
  const std::string& jobName() const { return jobName_; }
  // Pages of the current (or last) job.
  std::uint32_t pages() const { return pages_; }
  // Keep-alives seen: "@PJL" alone between two UELs.
  unsigned keepAlives() const { return keepAlives_; }

 private:
  using Handler = void (Session::*)(const PjlCommand&);
  struct CommandRow {
    std::string_view name;
    Handler handler;
  };
  static const CommandRow kCommands[];
  static const CommandRow kInfoCategories[];

  void OnUel() override;
  void OnKeepAlive() override { ++keepAlives_; }
  void OnPjlCommand(const PjlCommand& command) override;
  void OnLanguageData(std::string_view bytes) override;
  void OnUstatus(const PjlCommand& command);
  void OnUstatusOff(const PjlCommand& command);
  void OnInfo(const PjlCommand& command);
  void OnInfoStatus(const PjlCommand& command);
  void OnInfoServiceTag(const PjlCommand& command);
  void OnInfoPageCount(const PjlCommand& command);
  void OnInfoConfig(const PjlCommand& command);
  void OnInfoVariables(const PjlCommand& command);
  void OnInquire(const PjlCommand& command);
  void OnDinquire(const PjlCommand& command);
  void OnEcho(const PjlCommand& command);
  void OnEnter(const PjlCommand& command);
  void OnJob(const PjlCommand& command);
  void OnSet(const PjlCommand& command);
  void OnEoj(const PjlCommand& command);

  // Adds a reply, shaped by the printer's reply knobs.
  void Emit(std::string reply);
  void PagesPrinted(std::uint32_t count);
  void EndJobRow(int state);
  // A job without JOB command begins with its language data.
  void BeginJobWithoutPjlJob();

  Printer& printer_;
  PjlStream stream_;
  UstatusSettings ustatus_;
  std::uint64_t statusChangesSeen_ = 0;
  std::uint64_t cancelsSeen_ = 0;
  std::string jobName_;
  bool inJob_ = false;         // between JOB and EOJ (or a job without them)
  bool withoutPjlJob_ = false; // the job has no JOB and EOJ of its own
  std::string jobId_;          // its JOBATTR "@JCID=" value
  bool canceled_ = false;      // cancelled at the printer: the rest up to EOJ is skipped
  bool hostCanceled_ = false;  // reset by the host (0x04 before a UEL)
  unsigned jobRow_ = 0;        // its row in the job table, 0 when none
  std::uint32_t pages_ = 0;    // pages of the current job
  std::optional<PxlPageCounter> pxl_;  // while in PCL XL data
  char lastLanguageByte_ = 0;  // of the language data since the last UEL
  unsigned keepAlives_ = 0;
  std::string replies_;
};

}  // namespace tarnsim
