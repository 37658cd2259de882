// The simulated printer on a loopback TCP port.
//
// Every connection is one of two kinds, told apart by its first bytes:
// - a side command: a line "TARNSIM <command>" (CR LF or LF). "TARNSIM
//   DEVICEID" is answered with the device ID text, then the connection is
//   closed; it is how the stand-in port monitor asks for the device ID, which
//   a real port gets outside the data channel. "TARNSIM SET NAME=value ..."
//   changes the printer's status, device-ID and STS fields, its answers and
//   reply knobs (Printer::Set) from another process; "TARNSIM CANCEL" cancels
//   the jobs printing, as the panel's key does. Both answer "OK" or "ERROR
//   reason" and a line feed; a SET with one bad pair changes nothing. An
//   unknown command is answered "ERROR unknown command" and a line feed. Side
//   commands are not jobs.
// - anything else is a job: every byte is logged (`JobLog`), the PJL in it
//   is followed (`Session`) and the replies go back on the same connection.
//   When the sender ends its side the replies still owed are sent (for up to
//   kFlushTimeoutMs) before the connection is closed.
// The drop knob closes a job connection as soon as it has received a given
// number of bytes (never reading more), for the first K job connections that
// get that far (or for every one).
// The stop knob makes a printer that hangs: once a job connection has
// received a given number of bytes (0: from the start) the printer stops for
// good. It reads no further byte of any connection and answers nothing (no
// reply, no device ID, no side command); its connections stay open until
// Stop(). Its sockets take little into their buffers, so that a sender soon
// finds the printer no longer taking data.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tarnsim/job_log.h"
#include "tarnsim/printer.h"

namespace tarnsim {

inline constexpr std::string_view kSideCommandPrefix = "TARNSIM ";
inline constexpr std::string_view kSideDeviceId = "DEVICEID";
inline constexpr std::string_view kSideCancel = "CANCEL";
inline constexpr std::string_view kSideSet = "SET ";
inline constexpr std::string_view kSideOk = "OK\n";
inline constexpr std::string_view kSideErrorPrefix = "ERROR ";
inline constexpr std::string_view kSideUnknownAnswer = "ERROR unknown command\n";
// A side command line longer than this is answered as unknown.
inline constexpr std::size_t kMaxSideCommand = 256;
// Replies owed beyond this many bytes to a connection that does not read
// them are dropped, so that a sender that never reads cannot stall the
// simulator's reading of its job.
inline constexpr std::size_t kMaxUnsentReplies = 1 << 20;
inline constexpr int kFlushTimeoutMs = 2000;

struct ServerOptions {
  std::uint16_t port = 0;  // 0: a free port
  bool ipv6 = false;       // also listen on [::1], same port
  std::filesystem::path logFolder;
  std::uint64_t dropAfter = 0;   // bytes; 0: never drop
  unsigned dropConnections = 1;  // how many job connections are dropped; 0: every one
  std::optional<std::uint64_t> stopAfter;  // job bytes after which the printer stops; none: never
  // Kept up to date with the cells an SNMP agent serves (tarnsim/snmp_agent.h); "": none.
  std::filesystem::path stateFile;
  // Told one line of text per job that ends (the program prints them).
  std::function<void(const std::string&)> trace;
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the log folder, listens on 127.0.0.1 (and [::1] with the same port
  // when asked) and starts accepting; false
  // with a reason.
  bool Start(std::string* error);
  std::uint16_t port() const { return port_; }
  // Closes the listener and every connection (their jobs end as "stopped")
  // and waits for them.
  void Stop();

  Printer& printer() { return printer_; }
  // The jobs that ended, in the order they ended.
  std::vector<JobRecord> Jobs() const { return log_.Ended(); }
  // Waits until at least `count` jobs have ended or the time is up; returns
  // the jobs that ended.
  std::vector<JobRecord> WaitForJobs(std::size_t count, std::chrono::milliseconds timeout);
  const std::filesystem::path& logFolder() const { return log_.folder(); }
  // Keep-alives ("@PJL" between two UELs) received on all connections so far.
  unsigned KeepAlives() const { return keepAlives_.load(); }
  // Whether the stop knob has stopped the printer.
  bool Stopped() const { return stopped_.load(); }
  // Lets a printer the stop knob stopped go on, as one switched on again or
  // given paper: it reads and answers its connections again and stops no
  // more.
  void Resume();

 private:
  struct Connection;
  struct Worker {
    std::thread thread;
    std::shared_ptr<bool> done;  // set under workersMutex_ when the thread ends
  };

  void AcceptLoop();
  void Serve(int fd);
  bool TakeDrop();
  void JobEnded(const JobRecord& record);

  ServerOptions options_;
  Printer printer_;
  JobLog log_;
  int listenFd_ = -1;
  int listen6Fd_ = -1;
  int stopPipe_[2] = {-1, -1};
  int resumePipe_[2] = {-1, -1};  // readable once Resume() was called
  std::uint16_t port_ = 0;
  std::thread acceptThread_;
  std::mutex workersMutex_;
  std::list<Worker> workers_;
  std::mutex dropMutex_;
  unsigned dropsDone_ = 0;
  std::atomic<unsigned> keepAlives_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<bool> resumed_{false};
  std::mutex jobsMutex_;
  std::condition_variable jobsChanged_;
};

}  // namespace tarnsim
