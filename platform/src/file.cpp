// Files and directories behind Windows-style paths.
//
// Share modes hold between every handle of every process: a file opened
// without sharing cannot be opened (or deleted) in a way it does not share,
// by this process or another. The read-only attribute is the file's
// owner-write permission bit, checked by us so that it holds even for root.
#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "internal.h"

using tarn::detail::MapForApi;
using tarn::detail::MissingFileError;
using tarn::detail::SetLastErrorFromErrno;
using tarn::detail::WLen;

namespace {

constexpr ULONGLONG kEpochDiff = 116444736000000000ULL;

FILETIME ToFileTime(const timespec& ts) {
  ULONGLONG v = ts.tv_sec < 0 ? 0
                              : static_cast<ULONGLONG>(ts.tv_sec) * 10000000ULL +
                                    static_cast<ULONGLONG>(ts.tv_nsec) / 100 + kEpochDiff;
  return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

struct FileId {
  dev_t dev;
  ino_t ino;
  bool operator<(const FileId& o) const { return dev != o.dev ? dev < o.dev : ino < o.ino; }
};

// What one open handle does with a file and what it lets others do.
struct ShareEntry {
  bool read, write, del;
  DWORD share;
};

std::mutex g_shareMutex;
std::multimap<FileId, ShareEntry*>& ShareTable() {
  static auto* t = [] {
    auto* table = new std::multimap<FileId, ShareEntry*>;
    tarn::detail::KeepUntilProcessEnds(table);
    return table;
  }();
  return *t;
}

// --- share modes across processes ---------------------------------------------
// Each handle of a regular file announces, with shared open-file-description
// locks (F_OFD_SETLK) on single bytes far beyond any data the file could
// hold, what it does with the file and what it does not share:
//   kShareLockBase + 0, 1, 2: it reads, writes, deletes;
//   kShareLockBase + 3, 4, 5: it does not share reading, writing, deleting.
// An open is refused when another handle (of any process) does not share
// what it wants to do, or already does what it will not share. Locks of one
// open file description never conflict with each other, so a test that an
// exclusive lock could be placed (F_OFD_GETLK) sees exactly the others'
// bytes. The test and the announcement run under an exclusive flock of the
// file, so two opens cannot both pass before either announces. The locks go
// with the description when the handle is closed (or its process ends).
// These locks coexist with the in-process table below, which also covers
// handles that cannot carry locks (directories, query-only handles).
constexpr off_t kShareLockBase = off_t(1) << 62;
enum ShareLockByte { kDoesRead = 0, kDeniesRead = 3 };  // + 0 read, + 1 write, + 2 delete

// A lock of `type` on one share byte.
struct flock ShareByte(short type, int byte) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = kShareLockBase + byte;
  l.l_len = 1;
  return l;
}

// True when a handle other than `fd`'s own description holds the byte.
bool OthersHold(int fd, int byte) {
  struct flock l = ShareByte(F_WRLCK, byte);
  return fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

void Announce(int fd, int byte) {
  struct flock l = ShareByte(F_RDLCK, byte);
  fcntl(fd, F_OFD_SETLK, &l);
}

// Tests (and with `announce` takes) the share bytes through `fd`, a
// descriptor open for reading on its own open file description. True on a
// conflict. Where the locks are not available, only the in-process table
// decides.
bool CrossProcessConflict(int fd, bool read, bool write, bool del, DWORD share, bool announce) {
  if (flock(fd, LOCK_EX) != 0) return false;
  const bool does[3] = {read, write, del};
  const bool denies[3] = {!(share & FILE_SHARE_READ), !(share & FILE_SHARE_WRITE), !(share & FILE_SHARE_DELETE)};
  bool conflict = false;
  for (int k = 0; k < 3 && !conflict; ++k)
    conflict = (does[k] && OthersHold(fd, kDeniesRead + k)) || (denies[k] && OthersHold(fd, kDoesRead + k));
  if (!conflict && announce) {
    for (int k = 0; k < 3; ++k) {
      if (does[k]) Announce(fd, kDoesRead + k);
      if (denies[k]) Announce(fd, kDeniesRead + k);
    }
  }
  flock(fd, LOCK_UN);
  return conflict;
}

// Caller holds g_shareMutex.
bool ShareConflict(const FileId& id, bool read, bool write, bool del, DWORD share) {
  auto range = ShareTable().equal_range(id);
  for (auto it = range.first; it != range.second; ++it) {
    const ShareEntry& e = *it->second;
    if ((read && !(e.share & FILE_SHARE_READ)) || (write && !(e.share & FILE_SHARE_WRITE)) ||
        (del && !(e.share & FILE_SHARE_DELETE)) || (e.read && !(share & FILE_SHARE_READ)) ||
        (e.write && !(share & FILE_SHARE_WRITE)) || (e.del && !(share & FILE_SHARE_DELETE)))
      return true;
  }
  return false;
}

// True if some handle of ours stops the file at linuxPath from being opened
// this way (used by delete, move and copy, which open nothing lasting).
bool PathShareConflict(const std::string& linuxPath, bool read, bool write, bool del) {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  struct stat st;
  if (stat(linuxPath.c_str(), &st) != 0) return false;
  {
    std::lock_guard<std::mutex> lock(g_shareMutex);
    if (ShareConflict(FileId{st.st_dev, st.st_ino}, read, write, del, kShareAll)) return true;
  }
  if (!S_ISREG(st.st_mode)) return false;
  const int fd = open(linuxPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  const bool conflict = CrossProcessConflict(fd, read, write, del, kShareAll, false);
  close(fd);
  return conflict;
}

struct FileObject : tarn::detail::KernelObject {
  int fd = -1;
  int lockFd = -1;  // carries the share locks when `fd` cannot (not readable); else -1
  std::string path;
  bool canRead = false, canWrite = false, isDir = false, deleteOnClose = false;
  FileId id{};
  ShareEntry share{};

  // Takes this handle out of the in-process share table.
  void LeaveShareTable() {
    std::lock_guard<std::mutex> lock(g_shareMutex);
    auto range = ShareTable().equal_range(id);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second == &share) {
        ShareTable().erase(it);
        break;
      }
    }
  }

  DWORD OnClose() override {
    LeaveShareTable();
    if (deleteOnClose) unlink(path.c_str());
    if (lockFd >= 0) close(lockFd);
    lockFd = -1;
    int r = close(fd);
    fd = -1;
    return r == 0 ? ERROR_SUCCESS : tarn::detail::ErrnoToWin32(errno);
  }
  ~FileObject() override {
    if (fd >= 0) OnClose();
  }
};

std::shared_ptr<FileObject> FileOf(HANDLE h) {
  auto f = tarn::detail::LookupHandleAs<FileObject>(h);
  if (!f) SetLastError(ERROR_INVALID_HANDLE);
  return f;
}

// The loop behind ReadFile and WriteFile: io(fd, done, left, at) moves up to
// `left` bytes at file offset `at` (-1: the file position) and answers what
// read/write would. Bytes move until all are done, a read reaches the end of
// the file or an error stops it; *done receives the count either way.
template <class Io>
BOOL TransferFd(int fd, bool writing, DWORD count, LPDWORD done, off_t offset, Io io) {
  DWORD total = 0;
  while (total < count) {
    ssize_t n = io(fd, total, count - total, offset >= 0 ? offset + total : off_t(-1));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastErrorFromErrno(errno);
      if (done) *done = total;
      return FALSE;
    }
    if (n == 0 && !writing) break;
    total += static_cast<DWORD>(n);
  }
  if (done) *done = total;
  return TRUE;
}

template <class Io>
BOOL Transfer(HANDLE hFile, bool writing, bool haveBuffer, DWORD count, LPDWORD done, LPOVERLAPPED overlapped,
              Io io) {
  if (done) *done = 0;
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (!(writing ? f->canWrite : f->canRead) || f->isDir) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!haveBuffer && count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  off_t offset = overlapped ? static_cast<off_t>((static_cast<ULONGLONG>(overlapped->OffsetHigh) << 32) |
                                                 overlapped->Offset)
                            : -1;
  DWORD total = 0;
  BOOL ok = TransferFd(f->fd, writing, count, &total, offset, io);
  if (done) *done = total;
  if (ok && overlapped) overlapped->InternalHigh = total;
  return ok;
}

// WriteFile's way of moving bytes, for handles and detached files alike.
auto WriteBytes(const BYTE* from) {
  return [from](int fd, DWORD done, DWORD left, off_t at) {
    return at >= 0 ? pwrite(fd, from + done, left, at) : write(fd, from + done, left);
  };
}

// The error for a path that stat or open could not reach: a missing folder
// answers differently from a missing file.
DWORD PathError(const std::string& linuxPath) {
  return errno == ENOENT ? MissingFileError(linuxPath) : tarn::detail::ErrnoToWin32(errno);
}

bool IsReadOnly(const struct stat& st) { return !S_ISDIR(st.st_mode) && !(st.st_mode & S_IWUSR); }

std::u16string Upper(std::u16string s) {
  for (auto& c : s) c = tarn_ToUpperW(c);
  return s;
}

// '*' any run, '?' one character; both sides already upper-cased.
bool WildMatch(const char16_t* p, const char16_t* s) {
  const char16_t* star = nullptr;
  const char16_t* mark = nullptr;
  while (*s) {
    if (*p == u'?' || *p == *s) {
      ++p, ++s;
    } else if (*p == u'*') {
      star = p++;
      mark = s;
    } else if (star) {
      p = star + 1;
      s = ++mark;
    } else {
      return false;
    }
  }
  while (*p == u'*') ++p;
  return *p == 0;
}

struct FindObject : tarn::detail::KernelObject {
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

void FillFindData(const std::string& dir, const std::string& name, WIN32_FIND_DATAW& fd) {
  std::memset(&fd, 0, sizeof fd);
  struct stat st;
  std::string full = dir + "/" + name;
  if (stat(full.c_str(), &st) == 0) {
    fd.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if (IsReadOnly(st)) fd.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (!fd.dwFileAttributes) fd.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    fd.ftCreationTime = ToFileTime(st.st_ctim);
    fd.ftLastAccessTime = ToFileTime(st.st_atim);
    fd.ftLastWriteTime = ToFileTime(st.st_mtim);
    if (!S_ISDIR(st.st_mode)) {
      auto size = static_cast<ULONGLONG>(st.st_size);
      fd.nFileSizeHigh = static_cast<DWORD>(size >> 32);
      fd.nFileSizeLow = static_cast<DWORD>(size);
    }
  } else {
    fd.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  }
  std::u16string wide = tarn_FromUtf8(name);
  size_t n = std::min<size_t>(wide.size(), MAX_PATH - 1);
  std::memcpy(fd.cFileName, wide.data(), n * sizeof(WCHAR));
}

// `path` with its symbolic links followed to the name they end at (which
// need not exist yet); false with errno set when they loop or cannot be read.
bool FollowLinks(const std::string& path, std::string* target) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    char to[PATH_MAX];
    const ssize_t n = readlink(at.c_str(), to, sizeof to);
    if (n < 0) {
      if (errno != EINVAL && errno != ENOENT) return false;
      *target = at;  // no link (EINVAL) or nothing there yet (ENOENT)
      return true;
    }
    if (static_cast<size_t>(n) >= sizeof to) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::string next(to, static_cast<size_t>(n));
    const size_t slash = at.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = at.substr(0, slash + 1) + next;
    at = std::move(next);
  }
  errno = ELOOP;
  return false;
}

// The folder of `path` ("." for a bare name).
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::atomic<unsigned> g_stagedCount{0};

// A name that nothing has yet, `prefix` (a staging name) and a number, made
// by `make` (which fails with EEXIST when the name is taken).
template <typename Make>
bool MakeStagedName(const std::string& prefix, std::string* name, Make make) {
  for (int tries = 0; tries < 1000; ++tries) {
    *name = prefix + "-" + std::to_string(g_stagedCount.fetch_add(1));
    if (make(*name)) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// A new file beside `target` that will be renamed over it: nameless where
// the file system makes such files, else under a staging name.
bool OpenStaged(const std::string& target, std::string_view marker, unsigned mode, TarnWholeFile* file) {
  tarn_RemoveEndedStaging(target, marker);
  file->target = target;
  file->inPlace = false;
  file->fd = open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, static_cast<mode_t>(mode));
  file->named = file->fd < 0;
  file->staged = tarn_StagingName(target, marker);  // the nameless file's prefix until it is named
  if (file->fd >= 0) return true;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  return MakeStagedName(std::string(file->staged), &file->staged, [&](const std::string& name) {
    file->fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    return file->fd >= 0;
  });
}

// Gives a nameless staged file its staging name.
bool NameStaged(TarnWholeFile* file) {
  const std::string self = "/proc/self/fd/" + std::to_string(file->fd);
  return MakeStagedName(std::string(file->staged), &file->staged, [&](const std::string& name) {
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc the descriptor itself is linked (which needs the right to).
    return errno == ENOENT && linkat(file->fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
  });
}

// How often a wait for a named pipe's reader looks whether one came, and
// asks whether the writer still wants to write (milliseconds).
constexpr int kPipeReaderLookMs = 100;

// Opens a device or named pipe to write into. A pipe nobody reads yet
// keeps the open waiting until someone does (or `wanted` answers false:
// ECANCELED): that wait is said on standard error, so that a writer does
// not hang without a word.
int OpenInPlace(const std::string& target, bool pipe, const std::function<bool()>& wanted) {
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
  if (!pipe) return open(target.c_str(), kFlags);
  for (bool told = false;;) {
    const int fd = open(target.c_str(), kFlags | O_NONBLOCK);
    if (fd >= 0) {
      const int flags = fcntl(fd, F_GETFL);
      if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
      close(fd);
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno != ENXIO) return -1;
    if (!told) std::fprintf(stderr, "%s: waiting for a reader of %s\n", program_invocation_short_name, target.c_str());
    told = true;
    if (wanted && !wanted()) {
      errno = ECANCELED;
      return -1;
    }
    // A reader's open leaves no mark a writer could wait on: the open is
    // tried again.
    poll(nullptr, 0, kPipeReaderLookMs);
  }
}

constexpr std::string_view kCopyMarker = ".tarn-copy-";

// Whether this process may write the existing file `path` (of status `st`)
// as an open for writing would decide it: its effective ids and groups,
// root's rights, a read-only file system. A file without its owner's write
// bit is read-only for root too. False with errno set when not.
bool MayWrite(const std::string& path, const struct stat& st) {
  if (IsReadOnly(st)) {
    errno = EACCES;
    return false;
  }
  return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// Drops a staged file that cannot be finished; false, errno kept.
bool Dropped(TarnWholeFile* file) {
  const int error = errno;
  tarn_CloseWholeFile(file, false, false);
  errno = error;
  return false;
}

// Writes all `size` bytes to `fd` as tarn_WriteAll does. `wanted`, when
// given, is asked while a pipe's reader takes nothing: the writer never
// sits in a write the reader does not end, and once `wanted` answers false
// the write stops with ECANCELED (a deleted job does not wait for a reader
// that opened its pipe but does not read).
int WriteAllWhileWanted(int fd, const void* data, std::size_t size, const std::function<bool()>& wanted) {
  // A pipe whose reader went away answers EPIPE here instead of ending the
  // process: SIGPIPE is held off for this thread while it writes, and the
  // one the write raised is taken before it is let through again.
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  sigset_t pending;
  sigemptyset(&pending);
  const bool alreadyPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
  const auto* bytes = static_cast<const char*>(data);
  int error = 0;
  // Only a pipe or socket can hold a writer for as long as its reader
  // pleases: it is written without blocking and waited on in looks.
  struct stat st {};
  const int flags = wanted && fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) ? fcntl(fd, F_GETFL)
                                                                                                   : -1;
  const bool looking = flags >= 0 && ((flags & O_NONBLOCK) != 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0);
  for (std::size_t done = 0; done < size && error == 0;) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && looking && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wanted()) {
        error = ECANCELED;
        break;
      }
      pollfd ready{fd, POLLOUT, 0};
      poll(&ready, 1, kPipeReaderLookMs);
      continue;
    }
    if (n <= 0) error = n < 0 ? errno : ENOSPC;
    else done += static_cast<std::size_t>(n);
  }
  if (looking && (flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags);
  if (error == EPIPE && !alreadyPending) {
    const timespec none{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return error;
}

// Copies src into dst as tarn_OpenWholeFile places it: dst is either the old
// file or the whole copy (a device or pipe gets the bytes as they come).
// `replaceName`: whatever dst names (a link, a device) is itself replaced, as
// a rename replaces it (a move across file systems).
// `wanted`, when given, is asked before each piece and while a pipe waits
// for its reader: once it answers false the copy stops with
// ERROR_CANCELLED, and a file being replaced stays as it was.
DWORD CopyContents(const std::string& src, const std::string& dst, bool replaceName = false,
                   const std::function<bool()>& wanted = {}) {
  int in = open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return PathError(src);
  struct stat st;
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(in);
    return ERROR_ACCESS_DENIED;
  }
  TarnWholeFile out;
  if (replaceName ? !OpenStaged(dst, kCopyMarker, 0600, &out)
                  : !tarn_OpenWholeFile(dst, kCopyMarker, 0600, &out, wanted)) {
    DWORD e = errno == ENOENT      ? ERROR_PATH_NOT_FOUND
              : errno == ECANCELED ? ERROR_CANCELLED
                                   : tarn::detail::ErrnoToWin32(errno);
    close(in);
    return e;
  }
  DWORD err = ERROR_SUCCESS;
  char buf[65536];
  for (;;) {
    if (wanted && !wanted()) {
      err = ERROR_CANCELLED;
      break;
    }
    ssize_t n = read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = tarn::detail::ErrnoToWin32(errno);
      break;
    }
    if (n == 0) break;
    if (const int error = WriteAllWhileWanted(out.fd, buf, static_cast<size_t>(n), wanted); error != 0) {
      err = error == ECANCELED ? ERROR_CANCELLED : tarn::detail::ErrnoToWin32(error);
      break;
    }
  }
  close(in);
  // A new file gets the mode of its source; a file replaced keeps its own.
  if (!err && !out.inPlace && !out.keepsMode && fchmod(out.fd, st.st_mode & 07777) != 0)
    err = tarn::detail::ErrnoToWin32(errno);
  const int closed = tarn_CloseWholeFile(&out, err == ERROR_SUCCESS, false);
  if (!err && closed != 0) err = tarn::detail::ErrnoToWin32(closed);
  return err;
}

// Why the existing file `dst` (of status `dt`) may not take a copy of the
// file of status `src` (null: contents from memory); ERROR_SUCCESS when it
// may.
DWORD CopyTargetRefusal(const std::string& dst, const struct stat& dt, const struct stat* src) {
  if (S_ISDIR(dt.st_mode) || IsReadOnly(dt)) return ERROR_ACCESS_DENIED;
  if (src && src->st_dev == dt.st_dev && src->st_ino == dt.st_ino) return ERROR_SHARING_VIOLATION;
  if (PathShareConflict(dst, false, true, false)) return ERROR_SHARING_VIOLATION;
  return ERROR_SUCCESS;
}

std::u16string TempFolder() { return u"C:\\temp\\"; }
// Where the system keeps its libraries; the spooler's driver folders are below it.
constexpr const char16_t* kSystemFolder = u"C:\\Windows\\System32";

// A folder's name for the Get...Path/Directory calls: the folder is made
// when missing; the characters written without the terminator, or the size
// needed with it when the buffer is too small; 0 when it cannot be made.
DWORD AnswerFolder(const std::u16string& folder, LPWSTR buffer, DWORD size) {
  std::string linux;
  tarn_MapPath(folder, linux);
  if (!tarn::detail::MakeDirs(linux)) {
    SetLastErrorFromErrno(errno);
    return 0;
  }
  if (!buffer || size < folder.size() + 1) return static_cast<DWORD>(folder.size() + 1);
  std::memcpy(buffer, folder.c_str(), (folder.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(folder.size());
}

}  // namespace

namespace {

// A process's state letter and start time (clock ticks after boot), from
// /proc/<pid>/stat; false when it cannot be read.
bool ReadProcessStat(DWORD pid, char* state, ULONGLONG* started) {
  char path[32];
  std::snprintf(path, sizeof path, "/proc/%u/stat", static_cast<unsigned>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char text[1024];
  ssize_t n;
  do n = read(fd, text, sizeof text - 1);
  while (n < 0 && errno == EINTR);
  close(fd);
  if (n <= 0) return false;
  text[n] = 0;
  // The program's name, in parentheses, may itself hold spaces and ')'.
  const char* p = std::strrchr(text, ')');
  if (p == nullptr || p[1] != ' ') return false;
  p += 2;
  *state = *p;
  // The start time is the 20th field after the name.
  for (int field = 1; field < 20 && p != nullptr; ++field) {
    p = std::strchr(p, ' ');
    if (p != nullptr) ++p;
  }
  if (p == nullptr) return false;
  char* end = nullptr;
  *started = std::strtoull(p, &end, 10);
  return end != p;
}

}  // namespace

ULONGLONG tarn_ProcessStartTicks(DWORD pid) {
  char state = 0;
  ULONGLONG started = 0;
  return pid != 0 && ReadProcessStat(pid, &state, &started) ? started : 0;
}

bool tarn_ProcessEnded(DWORD pid, ULONGLONG startTicks) {
  if (pid == 0 || pid > static_cast<DWORD>(INT32_MAX)) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  char state = 0;
  ULONGLONG started = 0;
  if (!ReadProcessStat(pid, &state, &started)) return false;  // cannot tell: taken as running
  // A process its parent has not yet waited for has ended; an id whose
  // process started at another time now names another process (or thread).
  return state == 'Z' || state == 'X' || (startTicks != 0 && started != startTicks);
}

std::string tarn_StagingName(const std::string& path, std::string_view marker) {
  return path + std::string(marker) + std::to_string(getpid());
}

void tarn_RemoveEndedStaging(const std::string& path, std::string_view marker) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + std::string(marker);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = readdir(d)) {
    const std::string_view name(e->d_name);
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    // The writer's id runs up to a '-' or the end; anything else is not ours.
    const std::string_view rest = name.substr(prefix.size());
    const std::size_t digits = std::min(rest.find('-'), rest.size());
    DWORD pid = 0;
    bool number = digits > 0 && digits <= 10;
    for (std::size_t i = 0; number && i < digits; ++i) {
      number = rest[i] >= '0' && rest[i] <= '9' && pid <= (UINT32_MAX - 9) / 10;
      pid = pid * 10 + static_cast<DWORD>(rest[i] - '0');
    }
    if (number && tarn_ProcessEnded(pid)) unlink((dir + "/" + std::string(name)).c_str());
  }
  closedir(d);
}

bool tarn_OpenWholeFile(const std::string& path, std::string_view marker, unsigned mode, TarnWholeFile* file,
                        const std::function<bool()>& wanted) {
  *file = TarnWholeFile{};
  std::string target;
  if (!FollowLinks(path, &target)) return false;
  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe: renaming a file over it would put a plain file
      // where the device was (and leave a pipe's reader waiting for ever).
      file->target = target;
      file->inPlace = true;
      file->fd = OpenInPlace(target, S_ISFIFO(st.st_mode), wanted);
      if (file->fd < 0) return false;
      if (fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) return true;
      close(file->fd);  // it became a file meanwhile: that is replaced whole
      file->fd = -1;
      file->inPlace = false;
    }
    // A file the user may not write is not replaced behind its back, even
    // where the folder would let a new file be renamed over it: the same
    // rule as for a job's output file.
    if (!MayWrite(target, st)) return false;
  }
  if (!OpenStaged(target, marker, mode, file)) return false;
  if (!exists || !S_ISREG(st.st_mode)) return true;
  // The new contents take the place of the old file with its owner, group
  // and mode, not with those a new file would get (the owner first: a change
  // of owner may clear the mode's set-id bits).
  struct stat staged;
  if (fstat(file->fd, &staged) != 0) return Dropped(file);
  if ((staged.st_uid != st.st_uid || staged.st_gid != st.st_gid) && fchown(file->fd, st.st_uid, st.st_gid) != 0) {
    if (errno != EPERM) return Dropped(file);
    // Only root gives a file away: a file of another owner (or of a group
    // this user is not in) that this user may write is written into, as an
    // open for writing would, and stays its owner's.
    tarn_CloseWholeFile(file, false, false);
    *file = TarnWholeFile{};
    file->target = target;
    file->inPlace = true;
    file->fd = open(target.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    return file->fd >= 0;
  }
  if (fchmod(file->fd, st.st_mode & 07777) != 0) return Dropped(file);
  file->keepsMode = true;
  return true;
}

int tarn_WriteAll(int fd, const void* data, std::size_t size) { return WriteAllWhileWanted(fd, data, size, {}); }

int tarn_CloseWholeFile(TarnWholeFile* file, bool whole, bool flush) {
  if (file->fd < 0) return EBADF;
  int err = 0;
  if (!file->inPlace) {
    if (whole && flush && fsync(file->fd) != 0) err = errno;
    if (whole && err == 0 && !file->named) {
      if (NameStaged(file)) file->named = true;
      else err = errno;
    }
  }
  if (close(file->fd) != 0 && err == 0) err = errno;
  file->fd = -1;
  if (file->inPlace) return err;
  if (whole && err == 0 && rename(file->staged.c_str(), file->target.c_str()) != 0) err = errno;
  if ((!whole || err != 0) && file->named) unlink(file->staged.c_str());
  file->named = false;
  return err;
}

bool tarn_CanReplaceWholeFile(const std::string& path) {
  std::string target;
  if (!FollowLinks(path, &target)) return false;
  struct stat dt;
  const bool exists = stat(target.c_str(), &dt) == 0;
  if (exists && S_ISDIR(dt.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (exists && !MayWrite(target, dt)) return false;
  // Written straight into; opened only then (a pipe would wait for its
  // reader). So is a file this user may write but not give to its owner.
  if (exists && (!S_ISREG(dt.st_mode) || (geteuid() != 0 && dt.st_uid != geteuid()))) return true;
  // A whole file begins with a new file beside the target: make one and let it go.
  TarnWholeFile probe;
  if (!OpenStaged(target, kCopyMarker, 0600, &probe)) return false;
  tarn_CloseWholeFile(&probe, false, false);
  return true;
}

BOOL tarn_CanReplaceFile(LPCWSTR path) {
  std::string dst;
  if (!MapForApi(path, dst)) return FALSE;
  if (tarn_CanReplaceWholeFile(dst)) return TRUE;
  // A missing folder on the way, as CopyFileW names it.
  SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : tarn::detail::ErrnoToWin32(errno));
  return FALSE;
}

BOOL tarn_WriteWholeFile(LPCWSTR path, const void* data, std::size_t size) {
  std::string dst;
  if (!MapForApi(path, dst)) return FALSE;
  struct stat dt;
  if (stat(dst.c_str(), &dt) == 0) {
    if (const DWORD refused = CopyTargetRefusal(dst, dt, nullptr)) {
      SetLastError(refused);
      return FALSE;
    }
  }
  TarnWholeFile out;
  // A new file gets the mode a file made by CreateFileW gets.
  if (!tarn_OpenWholeFile(dst, kCopyMarker, 0666, &out)) {
    SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : tarn::detail::ErrnoToWin32(errno));
    return FALSE;
  }
  int error = tarn_WriteAll(out.fd, data, size);
  const int closed = tarn_CloseWholeFile(&out, error == 0, true);
  if (error == 0) error = closed;
  if (error != 0) {
    SetLastErrorFromErrno(error);
    return FALSE;
  }
  return TRUE;
}

// CopyFileW, asking `wanted` (when given) as CopyContents does.
static BOOL CopyFileGivingUp(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists, const std::function<bool()>& wanted) {
  std::string src, dst;
  if (!MapForApi(existing, src) || !MapForApi(newName, dst)) return FALSE;
  struct stat st;
  if (stat(src.c_str(), &st) != 0) {
    SetLastError(PathError(src));
    return FALSE;
  }
  struct stat dt;
  if (stat(dst.c_str(), &dt) == 0) {
    if (failIfExists) {
      SetLastError(ERROR_FILE_EXISTS);
      return FALSE;
    }
    if (const DWORD refused = CopyTargetRefusal(dst, dt, &st)) {
      SetLastError(refused);
      return FALSE;
    }
  }
  if (PathShareConflict(src, true, false, false)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (failIfExists) {
    // Claim the name first so that a racing creator is not overwritten.
    int fd = open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                                                          : tarn::detail::ErrnoToWin32(errno));
      return FALSE;
    }
    close(fd);
  }
  DWORD err = CopyContents(src, dst, false, wanted);
  if (err) {
    if (failIfExists) unlink(dst.c_str());
    SetLastError(err);
    return FALSE;
  }
  return TRUE;
}

DWORD tarn_CopyFileWhile(LPCWSTR existing, LPCWSTR newName, const std::function<bool()>& wanted) {
  return CopyFileGivingUp(existing, newName, FALSE, wanted) ? ERROR_SUCCESS : GetLastError();
}

int tarn_OpenPipeForWriting(const std::string& path, const std::function<bool()>& wanted) {
  return OpenInPlace(path, true, wanted);
}

extern "C" {

HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                          DWORD disposition, DWORD flags, HANDLE) {
  std::string path;
  if (!MapForApi(lpFileName, path)) return INVALID_HANDLE_VALUE;
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  bool read = (access & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
  bool writeData = (access & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA)) != 0;
  bool append = (access & FILE_APPEND_DATA) != 0 && !writeData;
  bool write = writeData || append;
  bool delOnClose = (flags & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  bool del = (access & (DELETE | GENERIC_ALL)) != 0 || delOnClose;
  if (disposition == TRUNCATE_EXISTING && !writeData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }

  struct stat st;
  bool existed = stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) {
    if (!(flags & FILE_FLAG_BACKUP_SEMANTICS) || disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING) {
      SetLastError(disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
    if (disposition == CREATE_NEW) {
      SetLastError(ERROR_FILE_EXISTS);
      return INVALID_HANDLE_VALUE;
    }
  }
  if (existed && disposition == CREATE_NEW) {
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
  }
  if (existed && write && IsReadOnly(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  if (existed && disposition == CREATE_ALWAYS && IsReadOnly(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }

  int oflags = O_CLOEXEC;
  if (existed && S_ISDIR(st.st_mode)) {
    oflags |= O_RDONLY | O_DIRECTORY;
  } else if (read && write) {
    oflags |= O_RDWR;
  } else if (write) {
    oflags |= O_WRONLY;
  } else if (read) {
    oflags |= O_RDONLY;
  } else {
    oflags |= O_RDONLY;  // query-only handles still need a descriptor
  }
  if (append) oflags |= O_APPEND;
  mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  bool mayCreate = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;

  int fd = -1;
  bool created = false;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    if (mayCreate) {
      fd = open(path.c_str(), oflags | O_CREAT | O_EXCL, mode);
      if (fd >= 0) {
        created = true;
        break;
      }
      if (errno != EEXIST || disposition == CREATE_NEW) break;
    }
    fd = open(path.c_str(), oflags);
    if (fd < 0 && errno == ENOENT && mayCreate) continue;  // removed meanwhile: create it
    if (fd < 0 && (errno == EACCES) && !read && !write) fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    break;
  }
  if (fd < 0) {
    int e = errno;
    if (e == EEXIST) SetLastError(ERROR_FILE_EXISTS);
    else if (e == ENOENT) SetLastError(MissingFileError(path));
    else SetLastErrorFromErrno(e);
    return INVALID_HANDLE_VALUE;
  }

  auto file = std::make_shared<FileObject>();
  file->fd = fd;
  file->path = path;
  file->canRead = read;
  file->canWrite = write;
  file->deleteOnClose = delOnClose;
  file->share = ShareEntry{read, write, del, shareMode};
  struct stat now;
  fstat(fd, &now);
  file->isDir = S_ISDIR(now.st_mode);
  file->id = FileId{now.st_dev, now.st_ino};
  {
    std::lock_guard<std::mutex> lock(g_shareMutex);
    if (ShareConflict(file->id, read, write, del, shareMode)) {
      file->deleteOnClose = false;
      file->id = FileId{0, 0};
      close(fd);
      file->fd = -1;
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
    ShareTable().emplace(file->id, &file->share);
  }
  if (S_ISREG(now.st_mode)) {
    // The share locks need a descriptor open for reading on this handle's own description.
    const bool readable = (oflags & O_ACCMODE) != O_WRONLY && !(fcntl(fd, F_GETFL) & O_PATH);
    int lockFd = readable ? fd : open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!readable) file->lockFd = lockFd;
    if (lockFd >= 0 && CrossProcessConflict(lockFd, read, write, del, shareMode, true)) {
      file->deleteOnClose = false;
      file->OnClose();
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }
  if (!created && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
    if (ftruncate(fd, 0) != 0) {
      DWORD e = tarn::detail::ErrnoToWin32(errno);
      file->OnClose();
      SetLastError(e);
      return INVALID_HANDLE_VALUE;
    }
  }
  HANDLE h = tarn::detail::RegisterHandle(file);
  SetLastError((!created && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) ? ERROR_ALREADY_EXISTS
                                                                                           : ERROR_SUCCESS);
  return h;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID buffer, DWORD toRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  auto* to = static_cast<BYTE*>(buffer);
  return Transfer(hFile, false, to != nullptr, toRead, bytesRead, overlapped,
                  [to](int fd, DWORD done, DWORD left, off_t at) {
                    return at >= 0 ? pread(fd, to + done, left, at) : read(fd, to + done, left);
                  });
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  auto* from = static_cast<const BYTE*>(buffer);
  return Transfer(hFile, true, from != nullptr, toWrite, written, overlapped, WriteBytes(from));
}

BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER distance, PLARGE_INTEGER newPos, DWORD method) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  int whence = method == FILE_BEGIN ? SEEK_SET : method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : -1;
  if (whence < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  off_t base = 0;
  if (whence == SEEK_CUR) base = lseek(f->fd, 0, SEEK_CUR);
  if (whence == SEEK_END) {
    struct stat st;
    base = fstat(f->fd, &st) == 0 ? st.st_size : 0;
  }
  if (static_cast<LONGLONG>(base) + distance.QuadPart < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return FALSE;
  }
  off_t r = lseek(f->fd, static_cast<off_t>(distance.QuadPart), whence);
  if (r < 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (newPos) newPos->QuadPart = r;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE hFile, LONG distance, PLONG distanceHigh, DWORD method) {
  LARGE_INTEGER d;
  d.QuadPart = distanceHigh ? static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                    static_cast<DWORD>(distance))
                            : distance;
  LARGE_INTEGER pos;
  if (!SetFilePointerEx(hFile, d, &pos, method)) return INVALID_SET_FILE_POINTER;
  if (!distanceHigh && pos.QuadPart > 0xFFFFFFFELL) {
    // The new position does not fit the 32-bit answer.
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (distanceHigh) *distanceHigh = pos.HighPart;
  if (pos.LowPart == INVALID_SET_FILE_POINTER) SetLastError(NO_ERROR);
  return pos.LowPart;
}

BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER size) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  struct stat st;
  if (fstat(f->fd, &st) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  if (size) size->QuadPart = S_ISDIR(st.st_mode) ? 0 : st.st_size;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD high) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(hFile, &size)) return INVALID_FILE_SIZE;
  if (high) *high = static_cast<DWORD>(size.HighPart);
  if (size.LowPart == INVALID_FILE_SIZE) SetLastError(NO_ERROR);
  return size.LowPart;
}

BOOL WINAPI SetEndOfFile(HANDLE hFile) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (!f->canWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  off_t pos = lseek(f->fd, 0, SEEK_CUR);
  if (pos < 0 || ftruncate(f->fd, pos) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI FlushFileBuffers(HANDLE hFile) {
  auto f = FileOf(hFile);
  if (!f) return FALSE;
  if (!f->canWrite) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (fsync(f->fd) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR lpFileName) {
  std::string path;
  if (!MapForApi(lpFileName, path)) return FALSE;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    SetLastError(PathError(path));
    return FALSE;
  }
  if (S_ISDIR(st.st_mode) || IsReadOnly(st)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (PathShareConflict(path, false, false, true)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  if (unlink(path.c_str()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CopyFileW(LPCWSTR existing, LPCWSTR newName, BOOL failIfExists) {
  return CopyFileGivingUp(existing, newName, failIfExists, {});
}

BOOL WINAPI MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
  if (!newName || (flags & MOVEFILE_DELAY_UNTIL_REBOOT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string src, dst;
  if (!MapForApi(existing, src) || !MapForApi(newName, dst)) return FALSE;
  struct stat st;
  if (lstat(src.c_str(), &st) != 0) {
    SetLastError(PathError(src));
    return FALSE;
  }
  struct stat dt;
  bool dstExists = lstat(dst.c_str(), &dt) == 0;
  if (dstExists && !(st.st_dev == dt.st_dev && st.st_ino == dt.st_ino)) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
    if (S_ISDIR(dt.st_mode) || IsReadOnly(dt)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (PathShareConflict(dst, false, false, true)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return FALSE;
    }
  }
  if (PathShareConflict(src, false, false, true)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return FALSE;
  }
  int r;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    r = rename(src.c_str(), dst.c_str());
  } else {
    r = renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE);
    if (r != 0 && errno == EINVAL) r = rename(src.c_str(), dst.c_str());  // file system without NOREPLACE
  }
  if (r != 0 && errno == EXDEV && (flags & MOVEFILE_COPY_ALLOWED) && !S_ISDIR(st.st_mode)) {
    DWORD err = CopyContents(src, dst, true);
    if (err) {
      SetLastError(err);
      return FALSE;
    }
    unlink(src.c_str());
    return TRUE;
  }
  if (r != 0) {
    int e = errno;
    SetLastError(e == EEXIST ? ERROR_ALREADY_EXISTS : e == ENOENT ? ERROR_PATH_NOT_FOUND : tarn::detail::ErrnoToWin32(e));
    return FALSE;
  }
  if (flags & MOVEFILE_WRITE_THROUGH) sync();
  return TRUE;
}

BOOL WINAPI MoveFileW(LPCWSTR existing, LPCWSTR newName) {
  return MoveFileExW(existing, newName, MOVEFILE_COPY_ALLOWED);
}

DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName) {
  std::string path;
  if (!MapForApi(lpFileName, path)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(PathError(path));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attrs = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  if (IsReadOnly(st)) attrs |= FILE_ATTRIBUTE_READONLY;
  return attrs ? attrs : FILE_ATTRIBUTE_NORMAL;
}

BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD attributes) {
  std::string path;
  if (!MapForApi(lpFileName, path)) return FALSE;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(PathError(path));
    return FALSE;
  }
  if (S_ISDIR(st.st_mode)) return TRUE;
  mode_t mode = st.st_mode & 07777;
  if (attributes & FILE_ATTRIBUTE_READONLY) mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  else mode |= S_IWUSR;
  if (chmod(path.c_str(), mode) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  std::string path;
  if (!MapForApi(lpPathName, path)) return FALSE;
  if (mkdir(path.c_str(), 0777) != 0) {
    int e = errno;
    SetLastError(e == EEXIST ? ERROR_ALREADY_EXISTS : (e == ENOENT || e == ENOTDIR) ? ERROR_PATH_NOT_FOUND
                                                                                  : tarn::detail::ErrnoToWin32(e));
    return FALSE;
  }
  return TRUE;
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName) {
  std::string path;
  if (!MapForApi(lpPathName, path)) return FALSE;
  if (rmdir(path.c_str()) != 0) {
    int e = errno;
    SetLastError(e == ENOENT ? MissingFileError(path) : e == ENOTDIR ? ERROR_DIRECTORY
                                                       : e == EEXIST ? ERROR_DIR_NOT_EMPTY
                                                                     : tarn::detail::ErrnoToWin32(e));
    return FALSE;
  }
  return TRUE;
}

HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW data) {
  if (!lpFileName || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::u16string request(lpFileName, WLen(lpFileName));
  size_t sep = request.find_last_of(u"\\/");
  std::u16string dirPart = sep == std::u16string::npos ? u"." : request.substr(0, sep + 1);
  std::u16string pattern = sep == std::u16string::npos ? request : request.substr(sep + 1);
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (pattern == u"*.*") pattern = u"*";
  if (dirPart.size() == 2 && dirPart[1] == u':') dirPart += u'\\';  // "C:x" means the drive's top
  std::string dir;
  if (!MapForApi(dirPart.c_str(), dir)) return INVALID_HANDLE_VALUE;
  DIR* d = opendir(dir.c_str());
  if (!d) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : tarn::detail::ErrnoToWin32(errno));
    return INVALID_HANDLE_VALUE;
  }
  std::u16string upperPattern = Upper(pattern);
  std::vector<std::pair<std::u16string, std::string>> names;
  while (dirent* e = readdir(d)) {
    std::u16string wide = tarn_FromUtf8(e->d_name);
    std::u16string upper = Upper(wide);
    if (WildMatch(upperPattern.c_str(), upper.c_str())) names.emplace_back(upper, e->d_name);
  }
  closedir(d);
  if (names.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::sort(names.begin(), names.end());
  auto find = std::make_shared<FindObject>();
  find->entries.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) FillFindData(dir, names[i].second, find->entries[i]);
  *data = find->entries[0];
  find->next = 1;
  return tarn::detail::RegisterHandle(find);
}

BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW data) {
  auto find = tarn::detail::LookupHandleAs<FindObject>(hFindFile);
  if (!find || !data) {
    SetLastError(find ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (find->next >= find->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *data = find->entries[find->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE hFindFile) {
  if (!tarn::detail::LookupHandleAs<FindObject>(hFindFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return CloseHandle(hFindFile);
}

DWORD WINAPI GetTempPathW(DWORD nBufferLength, LPWSTR lpBuffer) {
  return AnswerFolder(TempFolder(), lpBuffer, nBufferLength);
}

UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize) { return AnswerFolder(kSystemFolder, lpBuffer, uSize); }

UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  // The folder's name is ASCII, so the ANSI form is the same characters.
  WCHAR wide[MAX_PATH];
  const UINT n = GetSystemDirectoryW(wide, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  if (!lpBuffer || uSize < n + 1) return n + 1;
  for (UINT i = 0; i <= n; ++i) lpBuffer[i] = static_cast<char>(wide[i]);
  return n;
}

UINT WINAPI GetTempFileNameW(LPCWSTR lpPathName, LPCWSTR lpPrefixString, UINT uUnique, LPWSTR lpTempFileName) {
  if (!lpPathName || !lpTempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string dir(lpPathName, WLen(lpPathName));
  if (!dir.empty() && dir.back() != u'\\' && dir.back() != u'/') dir += u'\\';
  std::u16string prefix = lpPrefixString ? std::u16string(lpPrefixString, std::min<size_t>(WLen(lpPrefixString), 3))
                                         : std::u16string();
  auto nameFor = [&](UINT n) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%X", n);
    std::u16string name = dir + prefix;
    for (const char* p = hex; *p; ++p) name += static_cast<char16_t>(*p);
    return name + u".TMP";
  };
  auto store = [&](const std::u16string& name) {
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return false;
    }
    std::memcpy(lpTempFileName, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
    return true;
  };
  uUnique &= 0xFFFF;
  if (uUnique) return store(nameFor(uUnique)) ? uUnique : 0;

  std::string linuxDir;
  if (!MapForApi(dir.c_str(), linuxDir)) return 0;
  struct stat st;
  if (stat(linuxDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  UINT start = static_cast<UINT>((ts.tv_nsec / 1000) ^ (getpid() * 2654435761u) ^ ts.tv_sec) & 0xFFFF;
  for (UINT i = 0; i < 0xFFFF; ++i) {
    UINT n = (start + i) % 0xFFFF + 1;  // 1..0xFFFF
    std::u16string name = nameFor(n);
    if (name.size() >= MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return 0;
    }
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      store(name);
      SetLastError(ERROR_SUCCESS);
      return n;
    }
    DWORD e = GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS && e != ERROR_ACCESS_DENIED) return 0;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD WINAPI GetFullPathNameW(LPCWSTR lpFileName, DWORD nBufferLength, LPWSTR lpBuffer, LPWSTR* lpFilePart) {
  if (lpFilePart) *lpFilePart = nullptr;
  std::string path;
  if (!MapForApi(lpFileName, path)) return 0;
  size_t len = WLen(lpFileName);
  bool trailing = len > 0 && (lpFileName[len - 1] == u'\\' || lpFileName[len - 1] == u'/');
  std::u16string full = tarn_UnmapPath(path);
  if (trailing && full.back() != u'\\') full += u'\\';
  if (!lpBuffer || nBufferLength < full.size() + 1) return static_cast<DWORD>(full.size() + 1);
  std::memcpy(lpBuffer, full.c_str(), (full.size() + 1) * sizeof(WCHAR));
  if (lpFilePart) {
    size_t sep = full.find_last_of(u'\\');
    *lpFilePart = (sep == std::u16string::npos || sep + 1 == full.size()) ? nullptr : lpBuffer + sep + 1;
  }
  return static_cast<DWORD>(full.size());
}

DWORD WINAPI GetShortPathNameW(LPCWSTR lpszLongPath, LPWSTR lpszShortPath, DWORD cchBuffer) {
  std::string path;
  if (!MapForApi(lpszLongPath, path)) return 0;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    SetLastError(PathError(path));
    return 0;
  }
  const size_t len = WLen(lpszLongPath);
  if (!lpszShortPath || cchBuffer < len + 1) return static_cast<DWORD>(len + 1);
  std::memmove(lpszShortPath, lpszLongPath, (len + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(len);
}

DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR src, LPWSTR dst, DWORD nSize) {
  if (!src) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string in(src, WLen(src)), out;
  for (size_t i = 0; i < in.size();) {
    size_t end = in[i] == u'%' ? in.find(u'%', i + 1) : std::u16string::npos;
    if (end != std::u16string::npos && end > i + 1) {
      std::string name = tarn_ToUtf8(in.substr(i + 1, end - i - 1));
      const char* value = std::getenv(name.c_str());
      if (!value) {
        std::string upper = name;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        value = std::getenv(upper.c_str());
      }
      if (value) {
        out += tarn_FromUtf8(value);
        i = end + 1;
        continue;
      }
      out += in.substr(i, end - i);  // unknown: kept, closing '%' rescanned
      i = end;
      continue;
    }
    out += in[i++];
  }
  if (!dst || nSize < out.size() + 1) return static_cast<DWORD>(out.size() + 1);
  std::memcpy(dst, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(out.size() + 1);
}

}  // extern "C"

BOOL tarn_DetachFile(HANDLE file, TarnDetachedFile* out) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *out = TarnDetachedFile{-1, -1};
  auto f = FileOf(file);
  if (!f) return FALSE;
  // Only a regular file's share modes live in its descriptors' locks; any
  // other handle's live in this copy's table alone and would be lost.
  struct stat st;
  if (f->isDir || f->deleteOnClose || (fcntl(f->fd, F_GETFL) & O_PATH) || fstat(f->fd, &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (tarn::detail::UnregisterHandle(file).get() != f.get()) {  // closed meanwhile
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  f->LeaveShareTable();
  *out = TarnDetachedFile{f->fd, f->lockFd};
  f->fd = f->lockFd = -1;
  return TRUE;
}

BOOL tarn_WriteDetachedFile(const TarnDetachedFile* file, LPCVOID buffer, DWORD toWrite, LPDWORD written) {
  if (written) *written = 0;
  if (!file || file->fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // A file detached for reading takes no writes. The spooler writes a job
  // in many small pieces, so its descriptor's mode is asked only when a
  // write cannot tell (nothing to write) or has failed as writes to it do.
  auto readOnly = [file] { return (fcntl(file->fd, F_GETFL) & O_ACCMODE) == O_RDONLY; };
  if (toWrite == 0 && readOnly()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto* from = static_cast<const BYTE*>(buffer);
  if (!from && toWrite) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (TransferFd(file->fd, true, toWrite, written, -1, WriteBytes(from))) return TRUE;
  if (GetLastError() == ERROR_INVALID_HANDLE && readOnly()) SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

BOOL tarn_CloseDetachedFile(TarnDetachedFile* file) {
  if (!file || file->fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (file->lockFd >= 0) close(file->lockFd);
  const int r = close(file->fd);
  const int err = errno;
  *file = TarnDetachedFile{-1, -1};
  if (r != 0) {
    SetLastErrorFromErrno(err);
    return FALSE;
  }
  return TRUE;
}
