// The folder where the simulator keeps what it received: one file per job
// (every byte of one connection, in order) and an index of the jobs.
//
// Files are "job-0001.prn", "job-0002.prn", ... numbered in the order the
// jobs began. "index.txt" gets one line per job when it ends, with tabs
// between the fields: number, file name, byte count, how it ended
// ("closed" by the sender, "dropped" by the simulator's drop knob, "stopped"
// when the simulator shut down, "failed" when the connection or the file
// failed). A line in the index means the job's file is complete.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace tarnsim {

inline constexpr const char* kJobIndexName = "index.txt";

enum class JobEnd { kClosed, kDropped, kStopped, kFailed };
std::string_view JobEndName(JobEnd end);

struct JobRecord {
  unsigned number = 0;
  std::string file;  // name inside the folder
  std::uint64_t bytes = 0;
  JobEnd end = JobEnd::kClosed;
};

class JobLog;

// One job's file, open while the job runs.
class JobFile {
 public:
  JobFile(const JobFile&) = delete;
  JobFile& operator=(const JobFile&) = delete;
  ~JobFile();

  // Appends and flushes the bytes; false when the file cannot take them.
  bool Append(std::string_view bytes);
  // Closes the file and writes the index line.
  JobRecord Finish(JobEnd end);

 private:
  friend class JobLog;
  JobFile(JobLog& log, unsigned number, std::string name, std::FILE* file);

  JobLog& log_;
  JobRecord record_;
  std::FILE* file_;
  bool finished_ = false;
};

class JobLog {
 public:
  // Makes the folder (and its parents) when missing; false with a reason.
  bool Open(const std::filesystem::path& folder, std::string* error);
  // A new job's file; null with a reason when it cannot be made.
  std::unique_ptr<JobFile> Begin(std::string* error);
  // The jobs that ended, in the order they ended.
  std::vector<JobRecord> Ended() const;
  const std::filesystem::path& folder() const { return folder_; }

 private:
  friend class JobFile;
  void Record(const JobRecord& record);

  std::filesystem::path folder_;
  mutable std::mutex mutex_;
  unsigned lastNumber_ = 0;
  std::vector<JobRecord> ended_;
};

}  // namespace tarnsim
