// A TCP peer on 127.0.0.1 for port tests: it accepts connections one after
// another on a thread of its own and keeps what each connection sent until
// the other side closed it. It may greet every connection with fixed bytes
// (a printer's back channel), or answer them (a device ID) at once or after
// the first line it reads, and then close.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarn::testing {

class LoopbackPeer {
 public:
  enum class Mode {
    kGreetAndRead,   // send the greeting, then read until the other side closes
    kGreetAndClose,  // send the greeting and close without reading
    kAnswerLine,     // read one line, send the greeting, close
  };
  explicit LoopbackPeer(std::string greeting = {}, Mode mode = Mode::kGreetAndRead)
      : greeting_(std::move(greeting)), mode_(mode) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd_, 8) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoopbackPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  unsigned port() const { return port_; }

  // What the finished connections sent, in order; waits (up to 5 s) until
  // at least n have finished.
  std::vector<std::string> Received(size_t n = 0) {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait_for(lock, std::chrono::seconds(5), [&] { return received_.size() >= n; });
    return received_;
  }

 private:
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      if (!greeting_.empty() && mode_ != Mode::kAnswerLine) send(c, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
      std::string got;
      if (mode_ != Mode::kGreetAndClose) {
        char buf[4096];
        while (!stop_) {
          pollfd q{c, POLLIN, 0};
          if (poll(&q, 1, 20) <= 0) continue;
          ssize_t k = recv(c, buf, sizeof buf, 0);
          if (k <= 0) break;
          got.append(buf, static_cast<size_t>(k));
          if (mode_ == Mode::kAnswerLine && got.find('\n') != std::string::npos) {
            send(c, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
            break;
          }
        }
      }
      close(c);
      std::lock_guard<std::mutex> lock(mutex_);
      received_.push_back(std::move(got));
      done_.notify_all();
    }
  }

  std::string greeting_;
  Mode mode_;
  int fd_ = -1;
  unsigned port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable done_;
  std::vector<std::string> received_;
};

}  // namespace tarn::testing
