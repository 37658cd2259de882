// Listening, connections, side commands and the drop knob.
#include "tarnsim/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

#include "tarnsim/pjl_stream.h"
#include "tarnsim/session.h"

namespace tarnsim {
namespace {

// How often a waiting connection looks for status changes to report.
constexpr int kTickMs = 50;
// The socket receive buffer of a printer that may stop: a stopped printer's
// connections soon take nothing more.
constexpr int kStoppingReceiveBuffer = 4096;
constexpr std::size_t kReadSize = 16384;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

bool CouldBePrefix(std::string_view held) {
  return kSideCommandPrefix.substr(0, held.size()) == held;
}

std::string SideAnswer(std::string_view line, Printer& printer) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line == kSideDeviceId) return printer.DeviceIdText();
  if (line == kSideCancel) {
    printer.CancelJobs();
    return std::string(kSideOk);
  }
  if (line.substr(0, kSideSet.size()) == kSideSet) {
    // Every NAME=value is checked before any is applied, so that a bad one
    // changes nothing.
    const std::vector<PjlOption> options = ParsePjlOptions(line.substr(kSideSet.size()));
    if (options.empty()) return std::string(kSideErrorPrefix) + "nothing to set\n";
    Printer trial;
    trial.SetStatus(printer.Status());
    trial.SetDeviceId(printer.DeviceId());
    for (const PjlOption& o : options) {
      std::string error;
      if (!o.hasValue) return std::string(kSideErrorPrefix) + "no value for " + o.name + "\n";
      if (!trial.Set(o.name, o.value, &error)) return std::string(kSideErrorPrefix) + error + "\n";
    }
    for (const PjlOption& o : options) {
      std::string error;
      printer.Set(o.name, o.value, &error);
    }
    return std::string(kSideOk);
  }
  return std::string(kSideUnknownAnswer);
}

// Why a port cannot be listened on (on 127.0.0.1 unless `ipv6`), with the
// system's reason in brackets.
std::string ListenError(bool ipv6, std::uint16_t port, int error) {
  std::string reason = std::strerror(error);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  const std::string where = ipv6 ? " on [::1]" : "";
  if (error == EADDRINUSE) return "port " + std::to_string(port) + " is in use" + where + " (" + reason + ")";
  return "cannot listen on " + std::string(ipv6 ? "[::1]" : "127.0.0.1") + " port " + std::to_string(port) + " (" +
         reason + ")";
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace

// One connection's state while its thread serves it.
struct Server::Connection {
  enum class Kind { kUndecided, kJob, kSide };

  Server& server;
  int fd;
  Kind kind = Kind::kUndecided;
  std::string held;  // first bytes, until the kind is known
  std::string sideLine;
  std::unique_ptr<JobFile> job;
  Session session;
  std::uint64_t received = 0;
  std::uint64_t limit = kNoLimit;
  std::uint64_t stopAt = kNoLimit;  // the printer stops when the job has this many bytes
  // Replies not sent yet, in order; a piece goes out once its time has come
  // (the split knob holds back the second half of a reply).
  struct Piece {
    std::chrono::steady_clock::time_point notBefore;
    std::string bytes;
  };
  std::deque<Piece> outbox;
  std::size_t unsent = 0;
  bool readDone = false;
  bool sideAnswered = false;
  bool writeFailed = false;
  bool closeNow = false;
  JobEnd end = JobEnd::kClosed;

  Connection(Server& s, int f) : server(s), fd(f), session(s.printer_) {}

  void Queue(const std::string& replies) {
    if (replies.empty() || unsent + replies.size() > kMaxUnsentReplies) return;
    const ReplyKnobs knobs = server.printer_.Info().knobs;
    auto at = std::chrono::steady_clock::now();
    if (!outbox.empty()) at = std::max(at, outbox.back().notBefore);
    const std::string_view all(replies);
    for (std::size_t start = 0; start < all.size();) {
      const std::size_t feed = all.find(kFormFeed, start);
      const std::size_t end = feed == std::string_view::npos ? all.size() : feed + 1;
      const std::string_view reply = all.substr(start, end - start);
      start = end;
      if (knobs.splitAt > 0 && reply.size() > knobs.splitAt) {
        outbox.push_back({at, std::string(reply.substr(0, knobs.splitAt))});
        at += std::chrono::milliseconds(knobs.splitPauseMs);
        outbox.push_back({at, std::string(reply.substr(knobs.splitAt))});
      } else {
        outbox.push_back({at, std::string(reply)});
      }
    }
    unsent += replies.size();
  }

  bool Due() const { return !outbox.empty() && outbox.front().notBefore <= std::chrono::steady_clock::now(); }

  // How many more bytes of the job may be read before a knob acts.
  std::uint64_t Room() const { return std::min(limit, server.resumed_ ? kNoLimit : stopAt) - received; }

  // The bytes of a job: logged, followed, answered; the drop and stop knobs
  // act at its byte count.
  void JobBytes(std::string_view bytes) {
    while (!bytes.empty() && !closeNow && !server.stopped_) {
      const std::string_view piece = bytes.substr(0, std::min<std::uint64_t>(bytes.size(), Room()));
      bytes.remove_prefix(piece.size());
      if (!job->Append(piece)) {
        end = JobEnd::kFailed;
        closeNow = true;
        return;
      }
      received += piece.size();
      const unsigned keepAlivesBefore = session.keepAlives();
      Queue(session.Receive(piece));
      server.keepAlives_ += session.keepAlives() - keepAlivesBefore;
      if (received == stopAt && !server.resumed_) {
        server.stopped_ = true;  // hung: whatever else came is never read
        return;
      }
      if (received == limit) {
        if (server.TakeDrop()) {
          end = JobEnd::kDropped;
          closeNow = true;
        } else {
          limit = kNoLimit;  // the drops were used up by other connections
        }
      }
    }
  }

  void BecomeJob() {
    kind = Kind::kJob;
    std::string error;
    job = server.log_.Begin(&error);
    if (!job) {
      if (server.options_.trace) server.options_.trace("error " + error);
      end = JobEnd::kFailed;
      closeNow = true;
      return;
    }
    if (server.options_.dropAfter > 0) limit = server.options_.dropAfter;
    if (server.options_.stopAfter) stopAt = *server.options_.stopAfter;
    std::string first;
    first.swap(held);
    if (!first.empty()) JobBytes(first);
  }

  void SideBytes(std::string_view bytes) {
    sideLine += bytes;
    const std::size_t lineEnd = sideLine.find('\n');
    if (lineEnd != std::string::npos || sideLine.size() > kMaxSideCommand) {
      AnswerSide(std::string_view(sideLine).substr(0, lineEnd));
    }
  }

  // One command per connection; the connection closes once it is answered.
  void AnswerSide(std::string_view line) {
    sideAnswered = true;
    readDone = true;
    Queue(line.size() > kMaxSideCommand ? std::string(kSideUnknownAnswer)
                                        : SideAnswer(line, server.printer_));
  }

  void Received(std::string_view bytes) {
    switch (kind) {
      case Kind::kUndecided:
        held += bytes;
        if (held == kSideCommandPrefix) {
          kind = Kind::kSide;
          held.clear();
        } else if (!CouldBePrefix(held)) {
          BecomeJob();
        }
        break;
      case Kind::kSide:
        SideBytes(bytes);
        break;
      case Kind::kJob:
        JobBytes(bytes);
        break;
    }
  }

  // The sender ended its side (or the connection failed).
  void ReadEnded() {
    readDone = true;
    if (kind == Kind::kUndecided) {
      BecomeJob();
    } else if (kind == Kind::kSide && !sideAnswered) {
      AnswerSide(sideLine);  // a command without its line feed
    }
  }

  void Run() {
    char buf[kReadSize];
    auto flushDeadline = std::chrono::steady_clock::time_point::max();
    while (!closeNow) {
      // A stopped printer reads and sends nothing more; its connections
      // stay open until the simulator stops. Its threads sleep until told
      // to go on or to end: the socket is not watched then, since a socket
      // the sender reset or closed is always ready and would wake the
      // thread at once, again and again.
      const bool stopped = server.stopped_;
      const short wanted = static_cast<short>((readDone ? 0 : POLLIN) | (Due() ? POLLOUT : 0));
      pollfd fds[3] = {};
      // Watched only for what is wanted: hang-ups and errors are reported
      // whatever the events asked, and are met by the next read or send.
      fds[0].fd = stopped || wanted == 0 ? -1 : fd;
      fds[0].events = wanted;
      fds[1].fd = server.stopPipe_[0];
      fds[1].events = POLLIN;
      fds[2].fd = stopped ? server.resumePipe_[0] : -1;
      fds[2].events = POLLIN;
      const int ready = poll(fds, 3, stopped ? -1 : kTickMs);
      if (ready < 0 && errno != EINTR) {
        end = JobEnd::kFailed;
        break;
      }
      if (fds[1].revents) {
        end = JobEnd::kStopped;
        break;
      }
      if (stopped) continue;
      if (kind == Kind::kJob) Queue(session.Poll());

      if (!readDone && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        // Undecided connections are read a byte at a time, so that no more
        // of a job is taken than its drop or stop limit allows.
        std::size_t want = kind == Kind::kUndecided ? 1 : sizeof buf;
        if (kind == Kind::kJob && Room() < want) want = Room();
        const ssize_t n = recv(fd, buf, want, 0);
        if (n > 0) {
          Received(std::string_view(buf, static_cast<std::size_t>(n)));
        } else if (n == 0) {
          ReadEnded();
        } else if (errno != EINTR && errno != EAGAIN) {
          ReadEnded();
          writeFailed = true;  // the connection is gone both ways
          if (kind == Kind::kJob) end = JobEnd::kFailed;  // the sender did not end it
        }
        if (readDone) {
          flushDeadline =
              std::chrono::steady_clock::now() + std::chrono::milliseconds(kFlushTimeoutMs);
        }
      }
      if (closeNow) break;

      if (Due() && !writeFailed && (fds[0].revents & POLLOUT)) {
        std::string& bytes = outbox.front().bytes;
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
          bytes.erase(0, static_cast<std::size_t>(n));
          unsent -= static_cast<std::size_t>(n);
          if (bytes.empty()) outbox.pop_front();
        } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
          writeFailed = true;
        }
      }
      const bool flushed = outbox.empty() || writeFailed ||
                           std::chrono::steady_clock::now() >= flushDeadline;
      if (readDone && flushed) break;
    }
    // A dropped job's connection is closed as it stands: bytes the sender
    // sent beyond the drop, unread, make the close a reset, as a printer's
    // would. Shutting it down first would end the connection in good order
    // and hide from the sender that its last bytes were never read.
    close(fd);
    if (kind == Kind::kJob) session.ConnectionEnded(end == JobEnd::kClosed);
    // A connection stopped before its kind was known is logged as a job too,
    // unless a stopped printer never read a byte of it.
    if (kind == Kind::kUndecided && !(held.empty() && server.stopped_)) BecomeJob();
    if (job) server.JobEnded(job->Finish(end));
  }
};

Server::Server(ServerOptions options) : options_(std::move(options)) {}

Server::~Server() { Stop(); }

bool Server::Start(std::string* error) {
  if (!log_.Open(options_.logFolder, error)) return false;
  // A state file that cannot be written fails the start: an agent serving
  // it would serve nothing.
  if (!options_.stateFile.empty() && !printer_.KeepStateFile(options_.stateFile, error)) return false;
  if (pipe2(stopPipe_, O_CLOEXEC) != 0 || pipe2(resumePipe_, O_CLOEXEC) != 0) {
    *error = "pipe failed";
    return false;
  }
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    *error = "socket failed";
    Stop();
    return false;
  }
  const int on = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (options_.stopAfter) {
    // Accepted connections inherit it.
    setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &kStoppingReceiveBuffer, sizeof kStoppingReceiveBuffer);
    stopped_ = *options_.stopAfter == 0;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(options_.port);
  socklen_t len = sizeof addr;
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 16) != 0 ||
      getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    *error = ListenError(false, options_.port, errno);
    Stop();
    return false;
  }
  port_ = ntohs(addr.sin_port);
  if (options_.ipv6) {
    listen6Fd_ = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 addr6{};
    addr6.sin6_family = AF_INET6;
    addr6.sin6_addr = in6addr_loopback;
    addr6.sin6_port = htons(port_);
    if (listen6Fd_ >= 0 && options_.stopAfter)
      setsockopt(listen6Fd_, SOL_SOCKET, SO_RCVBUF, &kStoppingReceiveBuffer, sizeof kStoppingReceiveBuffer);
    if (listen6Fd_ < 0 ||
        setsockopt(listen6Fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0 ||
        bind(listen6Fd_, reinterpret_cast<sockaddr*>(&addr6), sizeof addr6) != 0 || listen(listen6Fd_, 16) != 0) {
      *error = ListenError(true, port_, errno);
      Stop();
      return false;
    }
  }
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void Server::Stop() {
  if (stopPipe_[1] >= 0) {
    const char c = 0;
    while (write(stopPipe_[1], &c, 1) < 0 && errno == EINTR) {
    }
  }
  if (acceptThread_.joinable()) acceptThread_.join();
  std::list<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(workersMutex_);
    workers.swap(workers_);
  }
  for (Worker& w : workers) w.thread.join();
  CloseFd(listenFd_);
  CloseFd(listen6Fd_);
  CloseFd(stopPipe_[0]);
  CloseFd(stopPipe_[1]);
  CloseFd(resumePipe_[0]);
  CloseFd(resumePipe_[1]);
}

void Server::AcceptLoop() {
  for (;;) {
    pollfd fds[3] = {};
    fds[0].fd = stopPipe_[0];
    fds[0].events = POLLIN;
    fds[1].fd = listenFd_;
    fds[1].events = POLLIN;
    fds[2].fd = listen6Fd_;  // -1 (ignored by poll) without IPv6
    fds[2].events = POLLIN;
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;
    const int listener = (fds[1].revents & POLLIN) ? listenFd_ : (fds[2].revents & POLLIN) ? listen6Fd_ : -1;
    if (listener < 0) continue;
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;

    std::lock_guard<std::mutex> lock(workersMutex_);
    // Threads of finished connections are joined here, so a long run does
    // not pile them up.
    for (auto it = workers_.begin(); it != workers_.end();) {
      if (*it->done) {
        it->thread.join();
        it = workers_.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<bool>(false);
    workers_.push_back({std::thread([this, fd, done] {
                          Serve(fd);
                          std::lock_guard<std::mutex> l(workersMutex_);
                          *done = true;
                        }),
                        done});
  }
}

void Server::Serve(int fd) {
  Connection connection(*this, fd);
  connection.Run();
}

void Server::Resume() {
  resumed_ = true;
  stopped_ = false;
  // Wakes the stopped connections. The byte is never read: a printer goes
  // on once for good, so the pipe stays readable from now on.
  if (resumePipe_[1] >= 0) {
    const char c = 0;
    while (write(resumePipe_[1], &c, 1) < 0 && errno == EINTR) {
    }
  }
}

bool Server::TakeDrop() {
  std::lock_guard<std::mutex> lock(dropMutex_);
  if (options_.dropConnections != 0 && dropsDone_ >= options_.dropConnections) return false;
  ++dropsDone_;
  return true;
}

void Server::JobEnded(const JobRecord& record) {
  if (options_.trace) {
    options_.trace("job " + std::to_string(record.number) + " " + record.file + " " +
                   std::to_string(record.bytes) + " " + std::string(JobEndName(record.end)));
  }
  std::lock_guard<std::mutex> lock(jobsMutex_);
  jobsChanged_.notify_all();
}

std::vector<JobRecord> Server::WaitForJobs(std::size_t count, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(jobsMutex_);
  jobsChanged_.wait_for(lock, timeout, [&] { return log_.Ended().size() >= count; });
  return log_.Ended();
}

}  // namespace tarnsim
