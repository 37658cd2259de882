// The stand-in port monitor: file, TCP and local (USB-like) ports behind
// MONITOR2 tables, as the spooler and a language monitor call them.
//
// A port handle is a PortState. A job (StartDocPort ... EndDocPort) owns one
// file or connection; the knobs of the port are read when the job starts.
// Sockets are POSIX sockets of our own: the port monitor is the spooler's,
// not a Winsock client.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>

#include "spool_internal.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winsock2.h"

namespace tarn::spool {
namespace {

constexpr DWORD kPortMagic = 0x54504F52;  // "TPOR"
// How long a read waits when no time-outs were set, and how long the
// device-ID peer may take to answer, in milliseconds (all scaled by
// TARN_TIME_SCALE, as the platform's waits are).
constexpr DWORD kDefaultReadTimeout = 100;
constexpr DWORD kDeviceIdTimeout = 5000;
// How long a connection may take to open, and a write to find room when the
// port was given no write time-out (a queue without a language monitor, or
// one that sets none), in milliseconds: a printer that takes nothing for
// that long fails the job.
constexpr DWORD kConnectTimeout = 10000;
constexpr DWORD kDefaultWriteTimeout = 10000;
// How long closing a port waits for the printer to close its side after
// ours, and how much of what it still sends a local port keeps.
constexpr DWORD kCloseTimeout = 2000;
// How often that wait looks whether the printer acknowledged our last bytes
// or reset the connection, and how long a reset may trail the printer's
// close (it leaves with the close; these are network times, not scaled).
constexpr DWORD kAckPollMs = 5;
// How often a write or a close that waits for a stopped printer looks
// whether its job was deleted meanwhile (scaled).
constexpr DWORD kJobLookMs = 500;
// How often a device-ID question looks whether its thread's wait was
// cancelled (CancelSynchronousIo: the port closes; scaled).
constexpr DWORD kCancelLookMs = 50;
constexpr DWORD kResetGraceMs = 50;
constexpr size_t kMaxBackChannel = 0x10000;
// A device ID travels behind a 2-byte length, so it holds at most this much.
constexpr size_t kMaxDeviceId = 0xFFFF - 2;
// The loopback address of local ports' printers.
constexpr const char* kLoopback = "127.0.0.1";
// The printer simulator's side command for its device ID: one line on a
// connection of its own, answered with the ID text (no length), then the
// printer closes the connection. A real USB port gets the ID outside the
// data channel.
constexpr char kDeviceIdRequest[] = "TARNSIM DEVICEID\r\n";

struct PortState {
  DWORD magic = kPortMagic;
  std::mutex lock;
  PortConfig config;
  int fd = -1;  // the job's file or connection
  bool inJob = false;
  DWORD jobId = 0;       // the spooler's job of the port job
  bool dropped = false;  // the connection went away during the job
  // ... and with it bytes the socket had accepted but the printer may not
  // have read (a drop the port's knob makes is exact and loses none).
  bool lost = false;
  // The job was deleted while a write waited for the printer: its
  // connection was reset then, and the job ends cancelled.
  bool cancelled = false;
  DWORD writeCalls = 0;  // WritePort calls of this job
  DWORD sent = 0;        // bytes of this job taken
  COMMTIMEOUTS timeouts{};
  bool timeoutsSet = false;
  // The printer let the port's whole wait pass without taking a byte of a
  // write or answering its device ID, and has not answered since: closing a
  // connection does not wait for it to read to the end again.
  bool unresponsive = false;
  // Opened by a language monitor, which follows the printer while a job
  // waits for it (see PmEndDocPort).
  bool followed = false;
  // Local ports: what the printer sent that no read took before its job's
  // connection ended; the next reads get it first, as a device's back
  // channel outlives a job.
  std::string backChannel;
};

PortState* AsPort(HANDLE h) {
  auto* p = static_cast<PortState*>(h);
  return p && p->magic == kPortMagic ? p : nullptr;
}

// The error a write on a lost connection answers.
DWORD DroppedError(const PortState& p) { return p.config.kind == PortKind::kTcp ? WSAECONNRESET : ERROR_GEN_FAILURE; }

// Whether the printer has already ended or reset its side of the job's
// connection: bytes sent now could only be lost.
bool PeerGone(int fd) {
  pollfd q{fd, POLLRDHUP, 0};
  int r;
  do r = poll(&q, 1, 0);
  while (r < 0 && errno == EINTR);
  return r > 0 && (q.revents & (POLLRDHUP | POLLERR | POLLHUP));
}

// Bytes of ours (the end of stream counting as one) the printer's side has
// not acknowledged; 0 when it has all of them.
int Unacknowledged(int fd) {
  int n = 0;
  return ioctl(fd, SIOCOUTQ, &n) == 0 ? n : 1;
}

void CloseFd(PortState& p) {
  if (p.fd >= 0) close(p.fd);
  p.fd = -1;
}

// Whether closing the connection resets it (discarding what it still
// holds for the printer) or ends it in good order.
void CloseResets(int fd, bool reset) {
  const linger how{reset ? 1 : 0, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &how, sizeof how);
}

// Closes the connection with a reset: whatever it still holds for the
// printer is discarded instead of reaching it later.
void AbortConnection(PortState& p) {
  if (p.fd >= 0) CloseResets(p.fd, true);
  CloseFd(p);
}

// The printer ended the job's connection before the job ended.
void LoseConnection(PortState& p) {
  CloseFd(p);
  p.dropped = true;
  p.lost = true;
}

// A connected stream socket to host:port, or -1 with *error set.
// Waits for fd to become ready for `events`; true when it did in time.
bool WaitFor(int fd, short events, DWORD ms) {
  pollfd p{fd, events, 0};
  int scaled = static_cast<int>(std::min<DWORD>(tarn_ScaleMilliseconds(ms), 0x7FFFFFFF));
  int r;
  do r = poll(&p, 1, scaled);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

// Why a connection failed, as Winsock names it: a host or network that
// cannot be reached is no printer that refused the connection.
DWORD ConnectError(int posixError) {
  switch (posixError) {
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENETUNREACH: return WSAENETUNREACH;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ETIMEDOUT: return WSAETIMEDOUT;
    default: return WSAECONNREFUSED;
  }
}

// Connects fd within kConnectTimeout; false with *error set.
bool ConnectInTime(int fd, const sockaddr* address, socklen_t length, DWORD* error) {
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = connect(fd, address, length);
  int failure = rc != 0 ? errno : 0;
  if (rc != 0 && failure == EINPROGRESS) {
    if (!WaitFor(fd, POLLOUT, kConnectTimeout)) {
      *error = WSAETIMEDOUT;
      return false;
    }
    int soError = 0;
    socklen_t size = sizeof soError;
    failure = getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size) == 0 ? soError : errno;
    rc = failure == 0 ? 0 : -1;
  }
  fcntl(fd, F_SETFL, flags);
  if (rc != 0) *error = ConnectError(failure);
  return rc == 0;
}

// A connected stream socket to host:port, or -1 with *error set.
int Connect(const std::string& host, DWORD port, DWORD* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &res) != 0 || !res) {
    *error = WSAHOST_NOT_FOUND;
    return -1;
  }
  int fd = -1;
  *error = WSAECONNREFUSED;
  for (addrinfo* a = res; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (ConnectInTime(fd, a->ai_addr, a->ai_addrlen, error)) break;
    close(fd);
    fd = -1;
  }
  freeaddrinfo(res);
  return fd;
}

// How the end of a connection waits for a printer that stops reading.
enum class CloseWait {
  kBounded,      // no longer than the wait given
  kUntilJobEnds  // as long as its spooler job is neither deleted nor gone
};
DWORD CloseConnection(PortState& p, DWORD closeWait, CloseWait how = CloseWait::kBounded);

enum class SendResult { kAll, kTimedOut, kGone, kCancelled };

// Sends as much of it as the peer takes within ms; *sent says how much.
// With a spooler job given, a wait for room looks every kJobLookMs whether
// the job was deleted, and nothing more is sent once it was.
SendResult SendInTime(int fd, const BYTE* data, size_t n, DWORD ms, size_t* sent, DWORD jobId = 0) {
  *sent = 0;
  while (*sent < n) {
    if (!WaitFor(fd, POLLOUT, 0)) {
      // No room now: the printer is slow or stopped.
      bool room = false;
      for (DWORD waited = 0; !room && waited < ms;) {
        if (jobId && JobCancelled(jobId)) return SendResult::kCancelled;
        const DWORD step = jobId ? std::min(kJobLookMs, ms - waited) : ms;
        room = WaitFor(fd, POLLOUT, step);
        waited += step;
      }
      if (!room) return SendResult::kTimedOut;
      // It went on: a job deleted during the wait still gets nothing more.
      if (jobId && JobCancelled(jobId)) return SendResult::kCancelled;
    }
    ssize_t k = send(fd, data + *sent, n - *sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (k <= 0) return SendResult::kGone;
    *sent += static_cast<size_t>(k);
  }
  return SendResult::kAll;
}

bool WriteAll(int fd, const BYTE* data, size_t n) {
  while (n > 0) {
    ssize_t k = write(fd, data, n);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    data += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// How long one WritePort may wait for the printer to take bytes.
DWORD WriteTimeout(const PortState& p) {
  return p.timeoutsSet && p.timeouts.WriteTotalTimeoutConstant ? p.timeouts.WriteTotalTimeoutConstant
                                                                : kDefaultWriteTimeout;
}

// How long one ReadPort may wait for its first byte.
DWORD ReadTimeout(const PortState& p, DWORD size) {
  if (!p.timeoutsSet) return kDefaultReadTimeout;
  ULONGLONG ms = p.timeouts.ReadTotalTimeoutConstant;
  // MAXDWORD as the multiplier means: no time per byte asked.
  if (p.timeouts.ReadTotalTimeoutMultiplier != std::numeric_limits<DWORD>::max())
    ms += ULONGLONG(p.timeouts.ReadTotalTimeoutMultiplier) * size;
  return static_cast<DWORD>(std::min<ULONGLONG>(ms, std::numeric_limits<DWORD>::max() - 1));
}

// How long the device may take to answer a device-ID request: no longer
// than a write may wait for it.
DWORD DeviceIdTimeout(const PortState& p) {
  if (p.config.knobs.deviceIdWait) return p.config.knobs.deviceIdWait;
  return p.timeoutsSet && p.timeouts.WriteTotalTimeoutConstant
             ? std::min(kDeviceIdTimeout, p.timeouts.WriteTotalTimeoutConstant)
             : kDeviceIdTimeout;
}

// Waits up to `ms` for the device-ID peer's answer; false when the wait
// passed or the calling thread's wait was cancelled (*cancelled set).
bool WaitForAnswer(int fd, DWORD ms, bool* cancelled) {
  for (DWORD waited = 0; waited < ms;) {
    if (tarn_IoCancelled()) {
      *cancelled = true;
      return false;
    }
    const DWORD step = std::min(kCancelLookMs, ms - waited);
    if (WaitFor(fd, POLLIN, step)) return true;
    waited += step;
  }
  return false;
}

// Asks the local port's device-ID peer for the ID within `wait` ms; false
// with *error set (ERROR_TIMEOUT when the peer let the wait pass unanswered,
// ERROR_OPERATION_ABORTED when another thread cancelled the question).
bool FetchDeviceId(const PortConfig& c, DWORD wait, std::string* id, DWORD* error) {
  int fd = Connect(kLoopback, c.deviceIdPort ? c.deviceIdPort : c.portNumber, error);
  if (fd < 0) {
    *error = ERROR_GEN_FAILURE;
    return false;
  }
  // A peer that answers without reading sees the request end with our side.
  size_t sent = 0;
  SendInTime(fd, reinterpret_cast<const BYTE*>(kDeviceIdRequest), sizeof kDeviceIdRequest - 1, wait, &sent);
  shutdown(fd, SHUT_WR);
  id->clear();
  char buf[4096];
  for (;;) {
    bool cancelled = false;
    if (!WaitForAnswer(fd, wait, &cancelled)) {
      close(fd);
      *error = cancelled ? ERROR_OPERATION_ABORTED : ERROR_TIMEOUT;
      return false;
    }
    ssize_t k = recv(fd, buf, sizeof buf, 0);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    id->append(buf, static_cast<size_t>(k));
    if (id->size() > kMaxDeviceId) {
      close(fd);
      *error = ERROR_INVALID_DATA;
      return false;
    }
  }
  close(fd);
  return true;
}

// --- MONITOR2 members ------------------------------------------------------------------

HANDLE MonitorHandle() {
  static int token;
  return &token;
}

BOOL OpenPortOfKind(HANDLE hMonitor, LPWSTR pName, PHANDLE pHandle, bool tcp, bool followed) {
  if (hMonitor != MonitorHandle() || !pName || !pHandle) return Fail(ERROR_INVALID_PARAMETER);
  *pHandle = nullptr;
  std::optional<PortConfig> c = ReadPortConfig(pName);
  if (!c || (c->kind == PortKind::kTcp) != tcp) return Fail(ERROR_UNKNOWN_PORT);
  auto* p = new PortState;
  p->config = std::move(*c);
  p->followed = followed;
  *pHandle = p;
  return TRUE;
}

// OpenPort of each table: the port kinds, each as the spooler opens it and
// as a language monitor does.
template <bool kTcp, bool kFollowed>
BOOL WINAPI OpenPortAs(HANDLE hMonitor, LPWSTR pName, PHANDLE pHandle) {
  return OpenPortOfKind(hMonitor, pName, pHandle, kTcp, kFollowed);
}

BOOL WINAPI PmStartDocPort(HANDLE hPort, LPWSTR, DWORD JobId, DWORD Level, LPBYTE pDocInfo) {
  PortState* p = AsPort(hPort);
  if (!p || Level < 1 || Level > 3 || !pDocInfo) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(p->lock);
  if (p->inJob) return Fail(ERROR_BUSY);
  // Knobs set since the port was opened hold from this job on.
  if (std::optional<PortConfig> c = ReadPortConfig(p->config.name)) p->config.knobs = c->knobs;
  if (p->config.knobs.startDocError) return Fail(p->config.knobs.startDocError);
  DWORD error = ERROR_SUCCESS;
  switch (p->config.kind) {
    case PortKind::kFile: {
      std::string path;
      if (!tarn_MapPath(p->config.path, path, &error)) return Fail(error);
      // A named pipe nobody reads yet is waited for as long as the job is
      // not deleted.
      struct stat st {};
      if (stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
        p->fd = tarn_OpenPipeForWriting(path, [JobId] { return !JobCancelled(JobId); });
      else
        p->fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (p->fd < 0 && errno == ECANCELED) return Fail(ERROR_PRINT_CANCELLED);
      if (p->fd < 0) return Fail(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
      break;
    }
    case PortKind::kTcp:
      p->fd = Connect(tarn_ToUtf8(p->config.host), p->config.portNumber, &error);
      if (p->fd < 0) return Fail(error);
      break;
    case PortKind::kLocal:
      p->fd = Connect(kLoopback, p->config.portNumber, &error);
      if (p->fd < 0) return Fail(ERROR_GEN_FAILURE);  // no printer behind the port
      break;
  }
  // Until the job's end is confirmed the connection ends with a reset
  // however it is closed, also by the system when the process ends on the
  // way (a second interrupt, a kill): the printer then gets no half job
  // that ends like a whole one, nor what the connection still held.
  if (p->config.kind != PortKind::kFile) CloseResets(p->fd, true);
  p->inJob = true;
  p->jobId = JobId;
  p->dropped = p->lost = p->cancelled = false;
  p->writeCalls = 0;
  p->sent = 0;
  return TRUE;
}

BOOL WINAPI PmWritePort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuf, LPDWORD pcbWritten) {
  PortState* p = AsPort(hPort);
  if (!p || !pcbWritten || (!pBuffer && cbBuf)) return Fail(ERROR_INVALID_PARAMETER);
  *pcbWritten = 0;
  std::lock_guard<std::mutex> lock(p->lock);
  if (!p->inJob) return Fail(ERROR_INVALID_HANDLE);
  const PortKnobs& k = p->config.knobs;
  if (++p->writeCalls <= k.zeroWrites) return TRUE;
  if (p->cancelled) return Fail(ERROR_PRINT_CANCELLED);
  if (p->dropped) return Fail(DroppedError(*p));
  if (p->config.kind != PortKind::kFile && cbBuf && JobCancelled(p->jobId)) {
    // A deleted job gets nothing more; what its connection holds goes too.
    AbortConnection(*p);
    p->dropped = p->cancelled = true;
    return Fail(ERROR_PRINT_CANCELLED);
  }
  DWORD take = cbBuf;
  if (k.writeLimit) take = std::min(take, k.writeLimit);
  bool drop = false;
  if (k.dropAfter && p->config.kind != PortKind::kFile && take >= k.dropAfter - std::min(p->sent, k.dropAfter)) {
    take = k.dropAfter - std::min(p->sent, k.dropAfter);
    drop = true;
  }
  if (p->config.kind == PortKind::kFile) {
    if (!WriteAll(p->fd, pBuffer, take)) return Fail(ERROR_WRITE_FAULT);
  } else {
    if (take && PeerGone(p->fd)) {
      LoseConnection(*p);
      return Fail(DroppedError(*p));
    }
    size_t sent = 0;
    SendResult r = SendInTime(p->fd, pBuffer, take, WriteTimeout(*p), &sent, p->jobId);
    if (r == SendResult::kCancelled) {
      // Deleted while the printer took nothing: the connection is reset at
      // once, so that what it still holds for the printer goes nowhere.
      AbortConnection(*p);
      p->dropped = p->cancelled = true;
      p->sent += static_cast<DWORD>(sent);
      *pcbWritten = static_cast<DWORD>(sent);
      return Fail(ERROR_PRINT_CANCELLED);
    }
    if (r == SendResult::kGone) {
      LoseConnection(*p);
      return Fail(DroppedError(*p));
    }
    p->unresponsive = r == SendResult::kTimedOut;
    if (r == SendResult::kTimedOut) {
      // A printer that stops reading: what it took counts, nothing taken
      // is a time-out.
      p->sent += static_cast<DWORD>(sent);
      *pcbWritten = static_cast<DWORD>(sent);
      return sent ? TRUE : Fail(ERROR_TIMEOUT);
    }
  }
  if (drop) {
    // The knob ends the connection right behind the byte it names, as a
    // printer that closes there would: the printer reads what went out (its
    // replies are kept), then the connection closes in good order. Closed
    // with the replies unread, it would be reset, and the bytes the socket
    // still held would never arrive.
    const DWORD closed = CloseConnection(*p, WriteTimeout(*p));
    p->dropped = true;
    // The knob drops one connection: the next job (a retry) goes through.
    p->config.knobs.dropAfter = 0;
    tarn_SetPortKnob(p->config.name.c_str(), TARN_PORT_KNOB_DROP_AFTER, 0);
    if (closed != ERROR_SUCCESS) {
      // The printer did not confirm that it has every byte: what it got is
      // unknown, so nothing of this write counts as taken.
      p->lost = true;
      return Fail(DroppedError(*p));
    }
  }
  p->sent += take;
  *pcbWritten = take;
  // What went out before the drop counts; a write that moved nothing
  // reports the lost connection.
  if (drop && take == 0) return Fail(DroppedError(*p));
  return TRUE;
}

BOOL WINAPI PmReadPort(HANDLE hPort, LPBYTE pBuffer, DWORD cbBuffer, LPDWORD pcbRead) {
  PortState* p = AsPort(hPort);
  if (!p || !pcbRead || (!pBuffer && cbBuffer)) return Fail(ERROR_INVALID_PARAMETER);
  *pcbRead = 0;
  std::lock_guard<std::mutex> lock(p->lock);
  if (p->config.kind != PortKind::kLocal) return Fail(ERROR_INVALID_FUNCTION);
  if (!p->inJob) return Fail(ERROR_INVALID_HANDLE);
  if (!p->backChannel.empty() && cbBuffer > 0) {
    const size_t n = std::min<size_t>(cbBuffer, p->backChannel.size());
    std::memcpy(pBuffer, p->backChannel.data(), n);
    p->backChannel.erase(0, n);
    *pcbRead = static_cast<DWORD>(n);
    return TRUE;
  }
  ssize_t k = 0;
  if (!p->dropped && cbBuffer > 0 && WaitFor(p->fd, POLLIN, ReadTimeout(*p, cbBuffer))) {
    do k = recv(p->fd, pBuffer, cbBuffer, 0);
    while (k < 0 && errno == EINTR);
    if (k <= 0) {
      // The printer closed the connection. An orderly close came after it
      // read all it was sent; a reset, or bytes it never acknowledged, were
      // lost.
      const bool lost = k < 0 || Unacknowledged(p->fd) > 0;
      LoseConnection(*p);
      p->lost = lost;
      k = 0;
    }
  }
  *pcbRead = static_cast<DWORD>(k);
  if (k == 0 && p->config.knobs.readError) return Fail(p->config.knobs.readError);
  return TRUE;
}

// Ends a job's connection the orderly way: our side first, then whatever
// the printer still sends until it closes too (a local port keeps it). A
// socket closed with unread bytes would be reset, and a printer that had
// not yet read the job's last bytes could lose them.
//
// Bytes the socket accepted are not bytes the printer took: a printer that
// closes or resets before reading the job's end loses what it had not read.
// The job counts as delivered only when the printer acknowledged every
// byte and our end of stream, and closed the connection without a reset. ERROR_SUCCESS then, else the error of the lost connection.
//
// A job that did not reach the printer whole (deleted meanwhile, or the
// printer stopped taking it) must not print later from what the connection
// still holds: its connection is reset instead, which discards that.
// Whether the port job's spooler job is still there and not deleted.
bool JobStillWanted(const PortState& p) {
  tarnplat::SpoolJob job;
  return p.inJob && tarnplat::ReadSpoolJob(p.jobId, &job) && !JobCancelled(p.jobId);
}

DWORD CloseConnection(PortState& p, DWORD closeWait, CloseWait how) {
  if (p.fd < 0 && p.inJob && p.cancelled) return ERROR_PRINT_CANCELLED;
  if (p.fd < 0) return p.inJob && p.lost ? DroppedError(p) : ERROR_SUCCESS;
  DWORD result = ERROR_SUCCESS;
  if (p.config.kind != PortKind::kFile && p.inJob && JobCancelled(p.jobId)) {
    AbortConnection(p);
    return ERROR_PRINT_CANCELLED;
  }
  if (p.config.kind != PortKind::kFile && p.unresponsive) {
    // It already let a whole wait pass taking nothing: it is not waited for
    // again. Bytes sent to it were not all taken.
    if (p.inJob && p.sent) result = ERROR_TIMEOUT;
  } else if (p.config.kind != PortKind::kFile) {
    bool reset = false, closed = false;
    shutdown(p.fd, SHUT_WR);
    char buf[4096];
    // The printer closes once it has read to our end of stream. One that
    // stopped reading (off, out of paper) is waited for, when asked, as long
    // as its job is wanted: it gets the job whole once it goes on.
    // Its job says so meanwhile. Otherwise it gets the wait given from the
    // last byte it took; a job deleted meanwhile ends the wait.
    bool shown = false;
    int unacknowledged = Unacknowledged(p.fd);
    for (DWORD waited = 0;;) {
      const DWORD step = p.inJob ? std::min(kJobLookMs, closeWait) : closeWait;
      if (!WaitFor(p.fd, POLLIN, step)) {
        waited += step;
        if (const int left = Unacknowledged(p.fd); left < unacknowledged) {
          unacknowledged = left;  // it reads, slowly: the wait starts again
          waited = 0;
        }
        const bool wanted = how == CloseWait::kUntilJobEnds && JobStillWanted(p);
        if (wanted && waited >= closeWait && !shown) shown = SetJobStatusText(p.jobId, TARN_JOB_STATUS_PRINTER_STOPPED);
        if (wanted || (waited < closeWait && !JobCancelled(p.jobId))) continue;
        break;
      }
      ssize_t k = recv(p.fd, buf, sizeof buf, 0);
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) reset = true;
      if (k <= 0) {
        closed = true;
        break;
      }
      const size_t room = kMaxBackChannel - std::min(kMaxBackChannel, p.backChannel.size());
      if (p.config.kind == PortKind::kLocal) p.backChannel.append(buf, std::min(static_cast<size_t>(k), room));
    }
    // A printer that closes with bytes it never read resets the connection
    // right behind its close, and the acknowledgements of our last bytes
    // may still be on their way: look for a reset for a moment, and for the
    // acknowledgements a little longer.
    for (DWORD waited = 0; closed && !reset && waited < kCloseTimeout; waited += kAckPollMs) {
      pollfd q{p.fd, 0, 0};
      poll(&q, 1, 0);
      if (q.revents & POLLERR) reset = true;
      if (reset || (waited >= kResetGraceMs && Unacknowledged(p.fd) == 0)) break;
      usleep(kAckPollMs * 1000);
    }
    int soError = 0;
    socklen_t size = sizeof soError;
    if (getsockopt(p.fd, SOL_SOCKET, SO_ERROR, &soError, &size) == 0 && soError != 0) reset = true;
    if (shown) SetJobStatusText(p.jobId, u"");
    if (!closed && p.inJob && JobCancelled(p.jobId)) {
      AbortConnection(p);
      return ERROR_PRINT_CANCELLED;
    }
    if (!closed && !reset) {
      // The printer stopped reading before the job's end.
      result = ERROR_TIMEOUT;
    } else if (reset || Unacknowledged(p.fd) > 0) {
      result = DroppedError(p);
    }
  }
  if (result == ERROR_SUCCESS) {
    if (p.config.kind != PortKind::kFile) CloseResets(p.fd, false);  // confirmed whole: closed in good order
    CloseFd(p);
  } else {
    AbortConnection(p);
  }
  return result;
}

BOOL WINAPI PmEndDocPort(HANDLE hPort) {
  PortState* p = AsPort(hPort);
  if (!p) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(p->lock);
  if (!p->inJob) return Fail(ERROR_INVALID_HANDLE);
  // At a job's end the printer gets as long to read it as a write gets to
  // find room. A network printer's job is waited for as long as it is
  // wanted where its language monitor follows the printer meanwhile (and
  // offers its writes again as long); a local port's printer, and one no
  // monitor follows (a queue whose driver names none), that takes nothing
  // for that long fails the job, as its writes would.
  const CloseWait how =
      p->config.kind == PortKind::kTcp && p->followed ? CloseWait::kUntilJobEnds : CloseWait::kBounded;
  const DWORD error = CloseConnection(*p, WriteTimeout(*p), how);
  p->inJob = false;
  return error == ERROR_SUCCESS ? TRUE : Fail(error);
}

BOOL WINAPI PmClosePort(HANDLE hPort) {
  PortState* p = AsPort(hPort);
  if (!p) return Fail(ERROR_INVALID_PARAMETER);
  {
    std::lock_guard<std::mutex> lock(p->lock);
    CloseConnection(*p, kCloseTimeout);
    p->magic = 0;
  }
  delete p;
  return TRUE;
}

BOOL WINAPI PmGetPrinterDataFromPort(HANDLE hPort, DWORD ControlID, LPWSTR, LPWSTR, DWORD, LPWSTR lpOutBuffer,
                                     DWORD cbOutBuffer, LPDWORD lpcbReturned) {
  PortState* p = AsPort(hPort);
  if (!p || !lpcbReturned || (!lpOutBuffer && cbOutBuffer)) return Fail(ERROR_INVALID_PARAMETER);
  *lpcbReturned = 0;
  PortConfig config;
  DWORD wait = 0;
  {
    std::lock_guard<std::mutex> lock(p->lock);
    config = p->config;
    wait = DeviceIdTimeout(*p);
  }
  if (ControlID == TARN_CONTROL_ID_RESET || ControlID == IOCTL_PAR_SET_INFORMATION) {
    RecordResetControl(config.name, ControlID);
    return Fail(ERROR_NOT_SUPPORTED);
  }
  bool vendor = ControlID == TARN_IOCTL_VENDOR_DEVICE_ID;
  if (config.kind != PortKind::kLocal || (!vendor && ControlID != IOCTL_PAR_QUERY_DEVICE_ID))
    return Fail(ERROR_NOT_SUPPORTED);
  std::string id;
  DWORD error = ERROR_SUCCESS;
  // The question is where a close of the port cuts the wait short.
  tarn_BeginCancellableIo();
  const bool answered = FetchDeviceId(config, wait, &id, &error);
  tarn_EndCancellableIo();
  if (answered || error == ERROR_TIMEOUT) {
    std::lock_guard<std::mutex> lock(p->lock);
    p->unresponsive = !answered;
  }
  if (!answered) return Fail(error);
  std::string answer;
  if (vendor) {
    const size_t total = id.size() + 2;  // the length counts itself
    answer.push_back(static_cast<char>(total >> 8));
    answer.push_back(static_cast<char>(total & 0xFF));
  }
  answer += id;
  if (cbOutBuffer < answer.size()) {
    *lpcbReturned = static_cast<DWORD>(answer.size());
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(lpOutBuffer, answer.data(), answer.size());
  *lpcbReturned = static_cast<DWORD>(answer.size());
  return TRUE;
}

BOOL WINAPI PmSetPortTimeOuts(HANDLE hPort, LPCOMMTIMEOUTS lpCTO, DWORD) {
  PortState* p = AsPort(hPort);
  if (!p || !lpCTO) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(p->lock);
  p->timeouts = *lpCTO;
  p->timeoutsSet = true;
  return TRUE;
}

VOID WINAPI PmShutdown(HANDLE) {}

template <bool kTcp, bool kFollowed>
MONITOR2 MakeTable() {
  constexpr bool tcp = kTcp;
  MONITOR2 t{};
  t.cbSize = sizeof(MONITOR2);
  t.pfnOpenPort = OpenPortAs<kTcp, kFollowed>;
  t.pfnStartDocPort = PmStartDocPort;
  t.pfnWritePort = PmWritePort;
  t.pfnReadPort = tcp ? nullptr : PmReadPort;
  t.pfnEndDocPort = PmEndDocPort;
  t.pfnClosePort = PmClosePort;
  t.pfnGetPrinterDataFromPort = tcp ? nullptr : PmGetPrinterDataFromPort;
  t.pfnSetPortTimeOuts = PmSetPortTimeOuts;
  t.pfnShutdown = PmShutdown;
  return t;
}

}  // namespace

HANDLE PortMonitorHandle() { return MonitorHandle(); }

const MONITOR2* PortMonitorTable(PortKind kind, bool forLanguageMonitor) {
  static const MONITOR2 local = MakeTable<false, false>(), tcp = MakeTable<true, false>();
  static const MONITOR2 followedLocal = MakeTable<false, true>(), followedTcp = MakeTable<true, true>();
  if (forLanguageMonitor) return kind == PortKind::kTcp ? &followedTcp : &followedLocal;
  return kind == PortKind::kTcp ? &tcp : &local;
}

}  // namespace tarn::spool

extern "C" const MONITOR2* tarn_GetPortMonitor(LPCWSTR portName, PHANDLE phMonitor) {
  using namespace tarn::spool;
  std::optional<PortConfig> c = portName ? ReadPortConfig(portName) : std::nullopt;
  if (!c || !phMonitor) {
    SetLastError(phMonitor ? ERROR_UNKNOWN_PORT : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *phMonitor = PortMonitorHandle();
  return PortMonitorTable(c->kind);
}
