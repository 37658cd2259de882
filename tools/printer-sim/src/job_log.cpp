// The job files and their index.
#include "tarnsim/job_log.h"

#include <cstdio>
#include <system_error>

namespace tarnsim {

// Gives each print job its own numbered file in one folder and adds a line to an index when the
// job ends. JobLog::Open has to succeed first; then Begin hands out a JobFile, whose Append writes
// and flushes bytes and whose Finish closes the file and passes its record to JobLog::Record. A
// JobFile refers back to its JobLog, so the log must outlive it. One mutex guards the number
// counter, the index file and the list of ended jobs.
std::string_view JobEndName(JobEnd end) {
  switch (end) {
    case JobEnd::kClosed: return "closed";
    case JobEnd::kDropped: return "dropped";
    case JobEnd::kStopped: return "stopped";
    case JobEnd::kFailed: return "failed";
  }
  return "failed";
}

JobFile::JobFile(JobLog& log, unsigned number, std::string name, std::FILE* file)
    : log_(log), file_(file) {
  record_.number = number;
  record_.file = std::move(name);
}

// A job let go without Finish, say by an early return, still gets its index line, as failed.
JobFile::~JobFile() {
  if (!finished_) Finish(JobEnd::kFailed);
}

bool JobFile::Append(std::string_view bytes) {
  if (!file_) return false;
  if (bytes.empty()) return true;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() &&
                  std::fflush(file_) == 0;
  // What went to the file counts either way, so the index tells the truth
  // about the file; the caller ends the job as failed.
  if (ok) record_.bytes += bytes.size();
  return ok;
}

// The first call closes the file and records the job; later calls return the same record and leave
// the index alone. A close that fails overrides the end passed in with kFailed.
JobRecord JobFile::Finish(JobEnd end) {
  if (finished_) return record_;
  finished_ = true;
  if (file_ && std::fclose(file_) != 0) end = JobEnd::kFailed;
  file_ = nullptr;
  record_.end = end;
  log_.Record(record_);
  return record_;
}

bool JobLog::Open(const std::filesystem::path& folder, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec || !std::filesystem::is_directory(folder, ec)) {
    *error = "cannot make the log folder " + folder.string() + ": " + ec.message();
    return false;
  }
  folder_ = folder;
  return true;
}

std::unique_ptr<JobFile> JobLog::Begin(std::string* error) {
  unsigned number;
  {
    // The lock covers just the counter, so numbers stay unique while the files are opened outside
    // it. A failed open leaves a gap in the numbers.
    std::lock_guard<std::mutex> lock(mutex_);
    number = ++lastNumber_;
  }
  char name[32];
  std::snprintf(name, sizeof name, "job-%04u.prn", number);
  const std::filesystem::path path = folder_ / name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    *error = "cannot create " + path.string();
    return nullptr;
  }
  return std::unique_ptr<JobFile>(new JobFile(*this, number, name, file));
}

std::vector<JobRecord> JobLog::Ended() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ended_;
}

// The lock is held across the file write, so jobs ending together cannot mix their lines and
// ended_ keeps the order of the index.
void JobLog::Record(const JobRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (std::FILE* index = std::fopen((folder_ / kJobIndexName).c_str(), "ab")) {
    std::fprintf(index, "%u\t%s\t%llu\t%s\n", record.number, record.file.c_str(),
                 static_cast<unsigned long long>(record.bytes),
                 std::string(JobEndName(record.end)).c_str());
    std::fclose(index);
  } else {
    std::fprintf(stderr, "tarn-printer-sim: cannot write %s\n", (folder_ / kJobIndexName).c_str());
  }
  ended_.push_back(record);
}

}  // namespace tarnsim
