// The PJL requests a connection makes and the replies they get.
#include "tarnsim/session.h"

namespace tarnsim {
namespace {

// "ON", "OFF" or "VERBOSE"; anything else leaves the setting as it was.
bool ParseLevel(const PjlOption& option, UstatusLevel* level) {
  if (!option.hasValue) return false;
  if (PjlEquals(option.value, "ON")) {
    *level = UstatusLevel::kOn;
  } else if (PjlEquals(option.value, "OFF")) {
    *level = UstatusLevel::kOff;
  } else if (PjlEquals(option.value, "VERBOSE")) {
    *level = UstatusLevel::kVerbose;
  } else {
    return false;
  }
  return true;
}

// The NAME value of a JOB or EOJ command; empty when it has none.
std::string JobName(const PjlCommand& command) {
  const PjlOption* name = command.Find("NAME");
  return name && name->hasValue ? name->value : std::string();
}

}  // namespace

const Session::CommandRow Session::kCommands[] = {
    {"USTATUS", &Session::OnUstatus},
    {"USTATUSOFF", &Session::OnUstatusOff},
    {"INFO", &Session::OnInfo},
    {"JOB", &Session::OnJob},
    {"EOJ", &Session::OnEoj},
};

const Session::CommandRow Session::kInfoCategories[] = {
    {"STATUS", &Session::OnInfoStatus},
};

Session::Session(Printer& printer) : printer_(printer), stream_(*this) {
  statusChangesSeen_ = printer_.StatusAndChanges().second;
}

std::string Session::Receive(std::string_view bytes) {
  stream_.Feed(bytes);
  std::string out = Poll();
  out.insert(0, replies_);
  replies_.clear();
  return out;
}

std::string Session::Poll() {
  const auto [status, changes] = printer_.StatusAndChanges();
  if (changes == statusChangesSeen_) return {};
  statusChangesSeen_ = changes;
  return ustatus_.device == UstatusLevel::kOff ? std::string() : UstatusDeviceReply(status);
}

void Session::OnPjlCommand(const PjlCommand& command) {
  for (const CommandRow& row : kCommands) {
    if (command.name == row.name) {
      (this->*row.handler)(command);
      return;
    }
  }
  // Other commands (SET, ENTER, COMMENT, ...) ask for no reply.
}

void Session::OnUstatus(const PjlCommand& command) {
  for (const PjlOption& option : command.options) {
    UstatusLevel* level = option.name == "DEVICE" ? &ustatus_.device
                          : option.name == "JOB"  ? &ustatus_.job
                          : option.name == "PAGE" ? &ustatus_.page
                                                  : nullptr;
    if (!level) continue;
    const UstatusLevel before = *level;
    if (ParseLevel(option, level) && level == &ustatus_.device && before == UstatusLevel::kOff) {
      // Only changes from now on are reported.
      statusChangesSeen_ = printer_.StatusAndChanges().second;
    }
  }
}

void Session::OnUstatusOff(const PjlCommand&) { ustatus_ = UstatusSettings{}; }

void Session::OnInfo(const PjlCommand& command) {
  if (command.options.empty()) return;
  const std::string& category = command.options.front().name;
  for (const CommandRow& row : kInfoCategories) {
    if (category == row.name) {
      (this->*row.handler)(command);
      return;
    }
  }
  // A category the printer does not know gets no reply.
}

void Session::OnInfoStatus(const PjlCommand&) { replies_ += InfoStatusReply(printer_.Status()); }

void Session::OnJob(const PjlCommand& command) {
  jobName_ = JobName(command);
  pages_ = 0;
  if (ustatus_.job != UstatusLevel::kOff) replies_ += UstatusJobStartReply(jobName_);
}

void Session::OnEoj(const PjlCommand& command) {
  if (ustatus_.job != UstatusLevel::kOff) replies_ += UstatusJobEndReply(JobName(command), pages_);
}

}  // namespace tarnsim
