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

// The job attribute that carries the client's id of the job.
constexpr std::string_view kJobAttrOption = "JOBATTR";
constexpr std::string_view kJcidAttribute = "@JCID=";

// The NAME value of a JOB or EOJ command; empty when it has none.
std::string JobName(const PjlCommand& command) {
  const PjlOption* name = command.Find("NAME");
  return name && name->hasValue ? name->value : std::string();
}

// INFO VARIABLES lists a variable as "NAME=VALUE [n KIND]" and its choices,
// one per line begun by a tab.
std::vector<std::string> VariableLines(const std::vector<PjlVariable>& variables) {
  std::vector<std::string> lines;
  for (const PjlVariable& v : variables) {
    lines.push_back(v.name + "=" + v.value + " [" + std::to_string(v.choices.size()) + " " + v.kind + "]");
    for (const std::string& choice : v.choices) lines.push_back("\t" + choice);
  }
  return lines;
}

// What INQUIRE answers for a variable the printer does not have.
constexpr std::string_view kUnknownVariableValue = "?";

}  // namespace

const Session::CommandRow Session::kCommands[] = {
    {"USTATUS", &Session::OnUstatus},
    {"USTATUSOFF", &Session::OnUstatusOff},
    {"INFO", &Session::OnInfo},
    {"INQUIRE", &Session::OnInquire},
    {"DINQUIRE", &Session::OnDinquire},
    {"ECHO", &Session::OnEcho},
    {"ENTER", &Session::OnEnter},
    {"JOB", &Session::OnJob},
    {"EOJ", &Session::OnEoj},
    {"SET", &Session::OnSet},
};

const Session::CommandRow Session::kInfoCategories[] = {
    {"STATUS", &Session::OnInfoStatus},
    {"SERVICETAG", &Session::OnInfoServiceTag},
    {"PAGECOUNT", &Session::OnInfoPageCount},
    {"CONFIG", &Session::OnInfoConfig},
    {"VARIABLES", &Session::OnInfoVariables},
};

Session::Session(Printer& printer) : printer_(printer), stream_(*this) {
  statusChangesSeen_ = printer_.StatusAndChanges().second;
  cancelsSeen_ = printer_.CancelRequests();
}

Session::~Session() {
  // A job whose connection ends before its EOJ did not finish.
  if (inJob_) EndJobRow(kJobRowAborted);
}

void Session::ConnectionEnded(bool complete) {
  if (!inJob_) return;
  // Only a job without EOJ of its own ends with its connection; it printed
  // when all of it came.
  const bool done = withoutPjlJob_ && complete && !canceled_ && !hostCanceled_;
  EndJobRow(done ? kJobRowDone : kJobRowAborted);
  inJob_ = withoutPjlJob_ = canceled_ = hostCanceled_ = false;
  jobId_.clear();
}

std::string Session::Receive(std::string_view bytes) {
  stream_.Feed(bytes);
  return Poll();
}

std::string Session::Poll() {
  const auto [status, changes] = printer_.StatusAndChanges();
  if (changes != statusChangesSeen_) {
    statusChangesSeen_ = changes;
    if (ustatus_.device != UstatusLevel::kOff) Emit(UstatusDeviceReply(status));
  }
  const std::uint64_t cancels = printer_.CancelRequests();
  if (cancels != cancelsSeen_) {
    cancelsSeen_ = cancels;
    if (inJob_ && !canceled_) {
      canceled_ = true;
      pxl_.reset();
      EndJobRow(kJobRowAborted);
      if (ustatus_.job != UstatusLevel::kOff) Emit(UstatusJobCanceledReply(jobName_, pages_));
    }
  }
  std::string out;
  out.swap(replies_);
  return out;
}

void Session::Emit(std::string reply) {
  const ReplyKnobs knobs = printer_.Info().knobs;
  if (knobs.unknownHeader) replies_ += UnknownHeaderReply();
  if (printer_.TakeEndlessReply() && !reply.empty() && reply.back() == kFormFeed) reply.pop_back();
  replies_ += reply;
}

void Session::OnUel() {
  // A reset of a job puts the PostScript end-of-job byte before its UEL.
  if (inJob_ && lastLanguageByte_ == kCtrlD) hostCanceled_ = true;
  // The UEL after the language data of a job without EOJ ends that job.
  if (inJob_ && withoutPjlJob_) {
    EndJobRow(canceled_ || hostCanceled_ ? kJobRowAborted : kJobRowDone);
    inJob_ = withoutPjlJob_ = canceled_ = hostCanceled_ = false;
    jobId_.clear();
  }
  lastLanguageByte_ = 0;
  pxl_.reset();
}

void Session::OnLanguageData(std::string_view bytes) {
  if (bytes.empty()) return;
  // Language data without JOB or ENTER before it (plain text, or a stream
  // sent without PJL) is a job all the same, ended by the next UEL or the
  // end of its connection.
  if (!inJob_) BeginJobWithoutPjlJob();
  lastLanguageByte_ = bytes.back();
  if (!pxl_ || canceled_) return;
  const unsigned ended = pxl_->Feed(bytes);
  if (ended > 0 && !printer_.Info().jobPages) PagesPrinted(ended);
}

void Session::PagesPrinted(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    ++pages_;
    if (ustatus_.page != UstatusLevel::kOff) Emit(UstatusPageReply(pages_));
  }
  printer_.UpdateInfo([count](PrinterInfo& info) { info.pageCount += count; });
}

void Session::EndJobRow(int state) {
  if (jobRow_ != 0) printer_.EndJobRow(jobRow_, state);
  jobRow_ = 0;
}

void Session::OnPjlCommand(const PjlCommand& command) {
  for (const CommandRow& row : kCommands) {
    if (command.name == row.name) {
      (this->*row.handler)(command);
      return;
    }
  }
  // Other commands (SET, COMMENT, ...) ask for no reply.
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

void Session::OnInfoStatus(const PjlCommand&) { Emit(InfoStatusReply(printer_.Status())); }

void Session::OnInfoServiceTag(const PjlCommand&) { Emit(InfoServiceTagReply(printer_.Info().serviceTag)); }

void Session::OnInfoPageCount(const PjlCommand&) { Emit(InfoPageCountReply(printer_.Info().pageCount)); }

void Session::OnInfoConfig(const PjlCommand&) {
  Emit(InfoLinesReply(kReplyInfoConfig, printer_.Info().configLines));
}

void Session::OnInfoVariables(const PjlCommand&) {
  Emit(InfoLinesReply(kReplyInfoVariables, VariableLines(printer_.Info().variables)));
}

void Session::OnInquire(const PjlCommand& command) {
  if (command.options.empty()) return;
  const std::string& name = command.options.front().name;
  const PrinterInfo info = printer_.Info();
  std::string_view value = kUnknownVariableValue;
  for (const PjlVariable& v : info.variables) {
    if (PjlEquals(v.name, name)) value = v.value;
  }
  Emit(InquireReply(command.name == "DINQUIRE" ? kReplyDinquire : kReplyInquire, name, value));
}

void Session::OnDinquire(const PjlCommand& command) {
  if (command.options.empty()) return;
  // The panel's language is the one default the printer keeps apart.
  if (command.options.front().name == "LANG") {
    Emit(InquireReply(kReplyDinquire, "LANG", printer_.Info().displayLanguage));
    return;
  }
  OnInquire(command);
}

void Session::OnEcho(const PjlCommand& command) { Emit(EchoReply(command.text)); }

void Session::OnEnter(const PjlCommand& command) {
  if (!inJob_) BeginJobWithoutPjlJob();
  const PjlOption* language = command.Find("LANGUAGE");
  if (language && language->hasValue && PjlEquals(language->value, "PCLXL")) pxl_.emplace();
}

void Session::BeginJobWithoutPjlJob() {
  pages_ = 0;
  inJob_ = withoutPjlJob_ = true;
  canceled_ = hostCanceled_ = false;
  jobRow_ = printer_.AddJobRow(jobId_);
}

void Session::OnSet(const PjlCommand& command) {
  const PjlOption* attribute = command.Find(kJobAttrOption);
  if (!attribute || !attribute->hasValue || attribute->value.rfind(kJcidAttribute, 0) != 0) return;
  jobId_ = attribute->value.substr(kJcidAttribute.size());
  if (inJob_ && jobRow_ != 0) printer_.NameJobRow(jobRow_, jobId_);
}

void Session::OnJob(const PjlCommand& command) {
  if (inJob_) EndJobRow(kJobRowAborted);  // a JOB without the EOJ of the one before
  jobName_ = JobName(command);
  pages_ = 0;
  inJob_ = true;
  withoutPjlJob_ = false;
  canceled_ = false;
  hostCanceled_ = false;
  jobRow_ = printer_.AddJobRow(jobId_.empty() ? jobName_ : jobId_);
  if (ustatus_.job != UstatusLevel::kOff) Emit(UstatusJobStartReply(jobName_));
}

void Session::OnEoj(const PjlCommand& command) {
  const bool wasCanceled = canceled_;
  if (!canceled_) {
    const std::optional<std::uint32_t> fixed = printer_.Info().jobPages;
    if (fixed && *fixed > pages_) PagesPrinted(*fixed - pages_);
  }
  EndJobRow(hostCanceled_ || canceled_ ? kJobRowAborted : kJobRowDone);
  inJob_ = false;
  canceled_ = false;
  jobId_.clear();
  // A job cancelled at the printer was reported when it was cancelled.
  if (!wasCanceled && ustatus_.job != UstatusLevel::kOff) {
    Emit(UstatusJobEndReply(JobName(command), pages_, hostCanceled_ ? kJobResultHostCanceled : ""));
  }
  hostCanceled_ = false;
}

}  // namespace tarnsim
