// One connection's conversation with the printer: the PJL it sends and the
// replies it is owed. No sockets here: the server hands in the bytes it
// received and sends what comes back, and tests drive a session directly.
//
// Commands are found in one table (`Session::kCommands`) and INFO categories
// in another, so that a new request is one more row and one handler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tarnsim/pjl_stream.h"
#include "tarnsim/printer.h"

namespace tarnsim {

enum class UstatusLevel { kOff, kOn, kVerbose };

// What the connection asked to be told unasked (PJL USTATUS).
struct UstatusSettings {
  UstatusLevel device = UstatusLevel::kOff;
  UstatusLevel job = UstatusLevel::kOff;
  UstatusLevel page = UstatusLevel::kOff;
};

class Session : private PjlListener {
 public:
  explicit Session(Printer& printer);

  // Bytes of the job as they arrive; returns the replies they call for.
  std::string Receive(std::string_view bytes);
  // Replies owed without new bytes: USTATUS DEVICE after a status change.
  std::string Poll();

  const UstatusSettings& ustatus() const { return ustatus_; }
  // The name of the last PJL JOB command ("" before the first or without NAME).
  const std::string& jobName() const { return jobName_; }

 private:
  using Handler = void (Session::*)(const PjlCommand&);
  struct CommandRow {
    std::string_view name;
    Handler handler;
  };
  static const CommandRow kCommands[];
  static const CommandRow kInfoCategories[];

  void OnPjlCommand(const PjlCommand& command) override;
  void OnUstatus(const PjlCommand& command);
  void OnUstatusOff(const PjlCommand& command);
  void OnInfo(const PjlCommand& command);
  void OnInfoStatus(const PjlCommand& command);
  void OnJob(const PjlCommand& command);
  void OnEoj(const PjlCommand& command);

  Printer& printer_;
  PjlStream stream_;
  UstatusSettings ustatus_;
  std::uint64_t statusChangesSeen_ = 0;
  std::string jobName_;
  std::uint32_t pages_ = 0;  // pages of the current job (not counted yet)
  std::string replies_;
};

}  // namespace tarnsim
