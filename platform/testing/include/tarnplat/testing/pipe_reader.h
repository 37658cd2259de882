// A named pipe made at a path, with a reader that collects on a thread of
// its own whatever is written into it. The reader keeps a writer of its own
// open until Collect(), so that a program under test that puts a file in the
// pipe's place instead of writing into it leaves the reader with nothing,
// instead of waiting for ever.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

namespace tarn::testing {

class PipeReader {
 public:
  explicit PipeReader(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0) return;
    read_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (read_ < 0) return;
    write_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (write_ < 0 || fcntl(read_, F_SETFL, fcntl(read_, F_GETFL) & ~O_NONBLOCK) != 0) return;
    thread_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        const ssize_t n = read(read_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got_.append(buffer, static_cast<std::size_t>(n));
      }
    });
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  ~PipeReader() {
    Collect();
    if (read_ >= 0) close(read_);
  }

  bool ok() const { return thread_.joinable() || collected_; }
  // Everything written into the pipe, once every other writer has closed it.
  std::string Collect() {
    if (write_ >= 0) close(write_);
    write_ = -1;
    if (thread_.joinable()) {
      thread_.join();
      collected_ = true;
    }
    return got_;
  }

 private:
  int read_ = -1;
  int write_ = -1;
  std::thread thread_;
  bool collected_ = false;
  std::string got_;
};

}  // namespace tarn::testing
