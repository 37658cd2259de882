/*
 * Builds log lines and sends them to standard output or to a size-limited file. One manager per
 * process owns the named sessions and their appenders, and callers reach a session through it,
 * either directly or through a holder that caches the pointer. A print is filtered by the
 * session's level mask, formatted once and passed to its appenders. The root session writes
 * nothing itself: it copies its settings and appenders to the sessions registered with it. Several
 * failed requests are answered with static null objects, which accept calls and do nothing.
 */
#include <tarnsnmp/pmc_log.h>
#include <tarnsnmp/pmc_result.h>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace {

const char kNullMessage[] = "(client was about to output null message...)";

// A null never matches, not even another null, so callers can pass names and ids without testing
// them first.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// --- null objects -----------------------------------------------------------

class CPmcNullLogSession : public IPmcLogSession, public IPmcLogSessionGroup {
 public:
  // The two interfaces are separate bases with their own addresses inside the object, so the
  // pointer is cast to the requested one before it becomes a void*. The caller must cast it back
  // to that same interface. A null argument leaves *out untouched; an unknown id sets it to null.
  LONG query_interface(const char* id, void** out) override {
    if (!id || !out) return PMC_E_INVALIDARG;
    if (same(id, PMC_IID_LOG_OBJECT) || same(id, PMC_IID_LOG_SESSION)) {
      *out = static_cast<IPmcLogSession*>(this);
      return PMC_OK;
    }
    if (same(id, PMC_IID_LOG_SESSION_GROUP) || same(id, PMC_IID_LOG_SESSION_GROUP_ALT)) {
      *out = static_cast<IPmcLogSessionGroup*>(this);
      return PMC_OK;
    }
    *out = nullptr;
    return PMC_E_NOINTERFACE;
  }
  LONG query_interface_2(const char* id, void** out) override { return query_interface(id, out); }
  LONG reserved(void*, void*) override { return PMC_E_NOTSUPPORTED; }
  // The object is static, so this must free nothing.
  void destroy() override {}
  const char* get_name() override { return "null_session"; }
  LONG add_appender(IPmcLogAppender*) override { return 0; }
  LONG set_level_mask(LONG) override { return 0; }
  LONG get_level_mask() override { return 0; }
  void set_indent(ULONG) override {}
  LONG get_indent() override { return 0; }
  LONG set_options(LONG) override { return 0; }
  LONG get_options() override { return 0; }
  LONG set_number_base(LONG) override { return 0; }
  LONG get_number_base() override { return 10; }
  LONG reserved_2(void*, void*) override { return 0; }
  LONG print(LONG, const char*, ...) override { return 0; }
  LONG vprint(LONG, const char*, va_list) override { return 0; }
  LONG register_session(IPmcLogSession*) override { return 0; }
  IPmcLogSession* unregister_session(IPmcLogSession*) override { return nullptr; }
};

// Takes the place of an appender that could not be made. With file set it also answers the file
// appender interface, so setting a path or a size on it still succeeds, while the lines written to
// it are dropped.
class CPmcNullAppender : public IPmcLogFileAppender {
 public:
  explicit CPmcNullAppender(const char* kind, bool file) : kind_(kind), file_(file) {}
  LONG query_interface(const char* id, void** out) override {
    if (!id || !out) return PMC_E_INVALIDARG;
    if (same(id, PMC_IID_LOG_OBJECT) || same(id, PMC_IID_LOG_APPENDER) ||
        (file_ && same(id, PMC_IID_LOG_FILE_APPENDER))) {
      *out = file_ ? static_cast<void*>(static_cast<IPmcLogFileAppender*>(this))
                   : static_cast<void*>(static_cast<IPmcLogAppender*>(this));
      return PMC_OK;
    }
    *out = nullptr;
    return PMC_E_NOINTERFACE;
  }
  LONG query_interface_2(const char* id, void** out) override { return query_interface(id, out); }
  LONG reserved(void*, void*) override { return PMC_E_NOTSUPPORTED; }
  void destroy() override {}
  const char* get_kind() override { return kind_; }
  const char* get_name() override { return kind_; }
  LONG write(const char*) override { return 0; }
  bool set_max_size(ULONG) override { return true; }
  LONG set_file_name(const char*) override { return 0; }

 private:
  const char* kind_;
  bool file_;
};

// The manager hands these three out but keeps them out of its own lists, so clean_up never reaches
// them.
CPmcNullLogSession g_null_session;
CPmcNullAppender g_null_file("null_file", true);
CPmcNullAppender g_null_standard("null_standard", false);

// --- factories ------------------------------------------------------------

class CPmcStandardFactory : public IPmcLogAppenderFactory {
 public:
  // Never answers null. The manager passes a null name on purpose to fetch the static null
  // appender.
  IPmcLogAppender* create(const char* name, IPmcLogOptions*) override {
    if (!name) return &g_null_standard;
    auto* a = new (std::nothrow) CPmcStandardAppender(name);
    return a ? static_cast<IPmcLogAppender*>(a) : &g_null_standard;
  }
  const char* get_kind() override { return "stdout"; }
};

class CPmcFileFactory : public IPmcLogAppenderFactory {
 public:
  // Without options the appender comes back with no path, and its write answers PMC_E_UNAVAILABLE
  // until set_file_name is called. With options, the path must be present under the key exactly as
  // spelled here.
  IPmcLogAppender* create(const char* name, IPmcLogOptions* options) override {
    if (!name) return &g_null_file;
    auto* a = new (std::nothrow) CPmcFileAppender(name);
    if (!a) return &g_null_file;
    if (options) {
      const char* file = options->has_key("ExtentionName") ? options->get_value("ExtentionName") : nullptr;
      if (!file) {
        // Nobody else holds the new appender yet, so it has to be freed here.
        a->destroy();
        return &g_null_file;
      }
      a->set_file_name(file);
    }
    return a;
  }
  const char* get_kind() override { return "file"; }
};

CPmcStandardFactory g_standard_factory;
CPmcFileFactory g_file_factory;

// Built on first use, so the lock is ready even if another file's initializer asks for the manager
// early. It is also built before the exit handler is registered, and therefore outlives it.
std::mutex& creation_lock() {
  static std::mutex m;
  return m;
}
CPmcLogManager* g_manager = nullptr;

// At exit, or when the library is unloaded: the manager goes with everything
// it holds (an unloaded library must leave nothing allocated behind it).
void manager_exit_clean_up() {
  std::lock_guard<std::mutex> g(creation_lock());
  delete g_manager;
  // A later request then builds a new manager instead of returning a freed one.
  g_manager = nullptr;
}

// The kernel's thread id, the number that tools such as ps and top show, unlike the opaque value
// of pthread_self.
LONG thread_id() { return static_cast<LONG>(syscall(SYS_gettid)); }

}  // namespace

// --- CPmcLogSession ---------------------------------------------------------

CPmcLogSession::CPmcLogSession(const char* name) : name_(name) {}
CPmcLogSession::~CPmcLogSession() = default;

LONG CPmcLogSession::query_interface(const char* id, void** out) {
  if (!id || !out) return PMC_E_INVALIDARG;
  if (same(id, PMC_IID_LOG_OBJECT) || same(id, PMC_IID_LOG_SESSION)) {
    *out = static_cast<IPmcLogSession*>(this);
    return PMC_OK;
  }
  if (same(id, PMC_IID_LOG_SESSION_CONTROL)) {
    *out = static_cast<IPmcLogSessionControl*>(this);
    return PMC_OK;
  }
  *out = nullptr;
  return PMC_E_NOINTERFACE;
}

// The call is virtual, so on the root session it reaches the override that knows the group ids.
// get_logger_group depends on this.
LONG CPmcLogSession::query_interface_2(const char* id, void** out) { return query_interface(id, out); }
LONG CPmcLogSession::reserved(void*, void*) { return PMC_E_NOTSUPPORTED; }
// Valid only for a session made with new. The appenders are left alone, since the manager destroys
// those.
void CPmcLogSession::destroy() { delete this; }
const char* CPmcLogSession::get_name() { return name_.c_str(); }

// Keeps the pointer without taking ownership. The name decides what is a duplicate: a second
// appender of the same name is skipped with PMC_OK, so a session does not write a line twice to
// it.
LONG CPmcLogSession::add_appender(IPmcLogAppender* appender) {
  if (!appender) return PMC_E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> g(lock_);
  for (IPmcLogAppender* a : appenders_)
    if (same(a->get_name(), appender->get_name())) return PMC_OK;
  appenders_.push_back(appender);
  return PMC_OK;
}

LONG CPmcLogSession::set_level_mask(LONG mask) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  level_mask_ = mask;
  return mask;
}

LONG CPmcLogSession::get_level_mask() { return level_mask_; }

// Four blanks per level, so 3 levels give 12. The limit is tested by division before the
// multiplication, so a huge level count cannot wrap round to a small one.
void CPmcLogSession::set_indent(ULONG levels) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  indent_ = levels;
  indent_text_.clear();
  // Only the first line's worth of blanks can ever be seen.
  ULONG blanks = levels > PMC_LOG_LINE_MAX / 4 ? PMC_LOG_LINE_MAX : levels * 4;
  for (ULONG i = 0; i < blanks; ++i) indent_text_.append(' ');
}

LONG CPmcLogSession::get_indent() { return static_cast<LONG>(indent_); }

LONG CPmcLogSession::set_options(LONG options) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  options_ = options;
  return PMC_OK;
}

LONG CPmcLogSession::get_options() { return options_; }

LONG CPmcLogSession::set_number_base(LONG base) {
  if (base != 10 && base != 16) return PMC_E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> g(lock_);
  base_ = base;
  return PMC_OK;
}

LONG CPmcLogSession::get_number_base() { return base_; }
LONG CPmcLogSession::reserved_2(void*, void*) { return PMC_E_NOTFOUND; }

LONG CPmcLogSession::print(LONG level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  LONG r = vprint(level, format, args);
  va_end(args);
  return r;
}

// Needs room for PMC_LOG_LINE_MAX + 1 bytes in out and returns the length without the terminator.
// Columns that are switched off are filled with blanks of the same width, so the later ones stay
// aligned. It reads the settings without locking, so the caller must hold lock_.
size_t CPmcLogSession::format_line(char* out, LONG level, const char* format, va_list args) {
  constexpr size_t kMax = PMC_LOG_LINE_MAX;
  size_t len = 0;
  auto put = [&](const char* text) {
    size_t n = std::strlen(text);
    // len never passes kMax, so the subtraction cannot wrap. With 5 bytes left, an 8-byte text is
    // cut to 5, and the extra byte of the buffer takes the terminator.
    if (n > kMax - len) n = kMax - len;
    std::memcpy(out + len, text, n);
    len += n;
    out[len] = 0;
  };
  char field[64];
  if (options_ & PMC_LOG_OPT_DATETIME) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm lt;
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &lt);
    // Ten characters of date, a space, eight of time, a colon and three of milliseconds make 23,
    // the width of the blank field used when the time is off.
    std::snprintf(field, sizeof field, "%04d/%02d/%02d %02d:%02d:%02d:%03d", lt.tm_year + 1900,
                  lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec,
                  static_cast<int>(tv.tv_usec / 1000));
  } else {
    std::snprintf(field, sizeof field, "%23s", "");
  }
  put(field);
  put(", ");
  // Both forms are eight wide: 4660 is padded with blanks in base 10 and becomes 00001234 in base
  // 16.
  const char* id_format = base_ == 16 ? "%08X" : "%8d";
  if (options_ & PMC_LOG_OPT_PROCESS)
    std::snprintf(field, sizeof field, id_format, static_cast<int>(getpid()));
  else
    std::snprintf(field, sizeof field, "%8s", "");
  put(field);
  put(", ");
  if (options_ & PMC_LOG_OPT_THREAD)
    std::snprintf(field, sizeof field, id_format, static_cast<int>(thread_id()));
  else
    std::snprintf(field, sizeof field, "%8s", "");
  put(field);
  put(", ");
  // Pads a short name to 16 characters and cuts a longer one there.
  std::snprintf(field, sizeof field, "%-16.16s", name_.c_str());
  put(field);
  put(", ");
  // Compares whole values, so a level that combines bits without equalling one of these gets no
  // label.
  switch (level) {
    case PMC_LOG_ERROR: put("Error, "); break;
    case PMC_LOG_WARN: put("Warn , "); break;
    case PMC_LOG_INFO: put("Info , "); break;
    case PMC_LOG_DEBUG: put("Debug, "); break;
    case PMC_LOG_TRACE: put("Trace, "); break;
    case PMC_LOG_ALL: put("All  , "); break;
    default: break;
  }
  put(indent_text_.c_str());
  if (len < kMax) {
    if (format) {
      // The size passed includes the terminator, while n is the length the whole text would have
      // had. With room for 10 and a message of 25, n is 25 but only 10 characters are stored,
      // hence the min. A negative n adds nothing.
      int n = std::vsnprintf(out + len, kMax + 1 - len, format, args);
      if (n > 0) len += std::min(static_cast<size_t>(n), kMax - len);
    } else {
      put(kNullMessage);
    }
  }
  // Ends the line at len even if a failed vsnprintf left part of its text behind.
  out[len] = 0;
  return len;
}

// A mask of 0 silences the session, and a filtered line costs no formatting. args can be read only
// once, so the line is built a single time and shared by the appenders. The lock is held through
// the writes, which keeps the session's lines in order and its settings steady within a line.
LONG CPmcLogSession::vprint(LONG level, const char* format, va_list args) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if ((level & level_mask_) == 0) return PMC_OK;
  char line[PMC_LOG_LINE_MAX + 1];
  format_line(line, level, format, args);
  LONG result = PMC_OK;
  for (IPmcLogAppender* a : appenders_) {
    LONG r = a->write(line);
    // A failing appender does not stop the others; the last failure is the one reported.
    if (r != 0) result = r;
  }
  return result;
}

// Forgets the appenders without destroying them. The zero mask keeps the session silent until a
// new one is set.
void CPmcLogSession::reset() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  appenders_.clear();
  level_mask_ = 0;
  indent_ = 0;
  indent_text_.clear();
  options_ = PMC_LOG_OPT_DEFAULT;
  base_ = 10;
}

// --- root ---------------------------------------------------------------

CPmcLogRootSession::CPmcLogRootSession() : CPmcLogSession("All") {}
CPmcLogRootSession::~CPmcLogRootSession() = default;

LONG CPmcLogRootSession::query_interface(const char* id, void** out) {
  if (!id || !out) return PMC_E_INVALIDARG;
  if (same(id, PMC_IID_LOG_SESSION_GROUP) || same(id, PMC_IID_LOG_SESSION_GROUP_ALT)) {
    *out = static_cast<IPmcLogSessionGroup*>(this);
    return PMC_OK;
  }
  return CPmcLogSession::query_interface(id, out);
}

// The root is in the manager's list, where clean_up calls destroy on each entry. Doing nothing
// here keeps it alive for the reset that follows; the manager's destructor deletes it.
void CPmcLogRootSession::destroy() {}

// The root's own list comes first, because register_session copies it to sessions created later;
// the loop then serves those already registered.
LONG CPmcLogRootSession::add_appender(IPmcLogAppender* appender) {
  LONG r = CPmcLogSession::add_appender(appender);
  if (r != 0) return r;
  std::lock_guard<std::recursive_mutex> g(lock_);
  LONG result = PMC_OK;
  for (IPmcLogSession* s : registered_) {
    LONG x = s->add_appender(appender);
    if (x != 0) result = x;
  }
  return result;
}

// The base method locks the same mutex again, which works because it is recursive. The new mask
// overwrites what a registered session had set for itself.
LONG CPmcLogRootSession::set_level_mask(LONG mask) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  CPmcLogSession::set_level_mask(mask);
  for (IPmcLogSession* s : registered_) s->set_level_mask(mask);
  return mask;
}

void CPmcLogRootSession::set_indent(ULONG levels) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  CPmcLogSession::set_indent(levels);
  for (IPmcLogSession* s : registered_) s->set_indent(levels);
}

LONG CPmcLogRootSession::set_options(LONG options) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  options_ = options;
  for (IPmcLogSession* s : registered_) s->set_options(options);
  return PMC_OK;
}

LONG CPmcLogRootSession::set_number_base(LONG base) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  base_ = base;
  for (IPmcLogSession* s : registered_) s->set_number_base(base);
  return PMC_OK;
}

LONG CPmcLogRootSession::reserved_2(void*, void*) { return PMC_E_NOTFOUND; }
// The root only hands settings down, so lines have to be printed through a named session.
LONG CPmcLogRootSession::print(LONG, const char*, ...) { return PMC_E_NOTFOUND; }
LONG CPmcLogRootSession::vprint(LONG, const char*, va_list) { return PMC_E_NOTFOUND; }

void CPmcLogRootSession::reset() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  CPmcLogSession::reset();
  // Only the pointers are dropped. When clean_up calls this the sessions are already freed, so
  // they must not be touched.
  registered_.clear();
}

// Brings the session to the root's present settings before listing it. One that is already listed
// returns early and keeps its own settings. If an appender is refused, the session stays unlisted
// and the caller still has to dispose of it.
LONG CPmcLogRootSession::register_session(IPmcLogSession* session) {
  if (!session) return PMC_E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (std::find(registered_.begin(), registered_.end(), session) != registered_.end()) return PMC_OK;
  session->set_level_mask(level_mask_);
  session->set_options(options_);
  session->set_number_base(base_);
  session->set_indent(indent_);
  for (IPmcLogAppender* a : appenders_) {
    LONG r = session->add_appender(a);
    if (r != 0) return r;
  }
  registered_.push_back(session);
  return PMC_OK;
}

// Null means the session was not registered. Ownership does not change, so the caller decides
// whether to destroy it.
IPmcLogSession* CPmcLogRootSession::unregister_session(IPmcLogSession* session) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  auto it = std::find(registered_.begin(), registered_.end(), session);
  if (it == registered_.end()) return nullptr;
  registered_.erase(it);
  return session;
}

// --- appenders ----------------------------------------------------------

CPmcFileAppender::CPmcFileAppender(const char* name) : name_(name) {}

CPmcFileAppender::~CPmcFileAppender() {
  if (file_) std::fclose(file_);
}

LONG CPmcFileAppender::query_interface(const char* id, void** out) {
  if (!id || !out) return PMC_E_INVALIDARG;
  if (same(id, PMC_IID_LOG_FILE_APPENDER)) {
    *out = static_cast<IPmcLogFileAppender*>(this);
    return PMC_OK;
  }
  if (same(id, PMC_IID_LOG_APPENDER) || same(id, PMC_IID_LOG_OBJECT)) {
    *out = static_cast<IPmcLogAppender*>(this);
    return PMC_OK;
  }
  *out = nullptr;
  return PMC_E_NOINTERFACE;
}

LONG CPmcFileAppender::query_interface_2(const char* id, void** out) { return query_interface(id, out); }
LONG CPmcFileAppender::reserved(void*, void*) { return PMC_E_NOTSUPPORTED; }
void CPmcFileAppender::destroy() { delete this; }
const char* CPmcFileAppender::get_kind() { return "file"; }
const char* CPmcFileAppender::get_name() { return name_.c_str(); }

bool CPmcFileAppender::set_max_size(ULONG bytes) {
  std::lock_guard<std::mutex> g(lock_);
  max_size_ = bytes;
  return true;
}

// Only stores the path; write opens it. A file that is already open goes on receiving lines until
// the next reopening.
LONG CPmcFileAppender::set_file_name(const char* path) {
  if (!path) return PMC_E_INVALIDARG;
  std::lock_guard<std::mutex> g(lock_);
  file_name_.assign(path);
  return PMC_OK;
}

// Expects lock_ held and the file closed. One older generation is kept: x.log becomes x.log.bak,
// replacing the earlier backup. If the current file is missing, the early return leaves that
// backup in place.
void CPmcFileAppender::rotate() {
  struct stat st;
  if (stat(file_name_.c_str(), &st) != 0) return;
  CPmcString backup;
  backup.assign(file_name_);
  backup.append(".bak");
  std::remove(backup.c_str());
  std::rename(file_name_.c_str(), backup.c_str());
}

LONG CPmcFileAppender::write(const char* line) {
  if (!line) return PMC_E_INVALIDARG;
  std::lock_guard<std::mutex> g(lock_);
  if (!file_) {
    if (file_name_.empty()) return PMC_E_UNAVAILABLE;
    file_ = std::fopen(file_name_.c_str(), "a");
    if (!file_) return PMC_E_UNAVAILABLE;
    // An existing file is continued, so its size must count towards the limit. The seek is needed
    // because the position just after opening for append need not be the end.
    std::fseek(file_, 0, SEEK_END);
    long pos = std::ftell(file_);
    bytes_ = pos > 0 ? static_cast<unsigned long long>(pos) : 0;
  }
  // The line end counts two bytes, as a text-mode file on the driver's
  // platform writes it, so the size limit behaves the same everywhere.
  unsigned long long n = std::strlen(line) + 2;
  // Such a line would not fit even in an empty file. Refusing it before the rotation saves the
  // backup from being replaced for nothing.
  if (n > max_size_) return PMC_E_NOVALUE;
  // With a limit of 100 and 90 bytes counted, a line of 10 characters needs 12 and would reach
  // 102, so the file is rotated and the count restarts at 12.
  if (bytes_ + n > max_size_) {
    std::fclose(file_);
    file_ = nullptr;
    rotate();
    file_ = std::fopen(file_name_.c_str(), "w");
    // file_ stays null here, so the next write tries to open the path again.
    if (!file_) return PMC_E_UNAVAILABLE;
    bytes_ = 0;
  }
  std::fprintf(file_, "%s\n", line);
  // Moves the line out of the process's buffer, so a later crash does not lose it.
  std::fflush(file_);
  bytes_ += n;
  return PMC_OK;
}

CPmcStandardAppender::CPmcStandardAppender(const char* name) : name_(name) {}

LONG CPmcStandardAppender::query_interface(const char* id, void** out) {
  if (!id || !out) return PMC_E_INVALIDARG;
  if (same(id, PMC_IID_LOG_APPENDER) || same(id, PMC_IID_LOG_OBJECT)) {
    *out = static_cast<IPmcLogAppender*>(this);
    return PMC_OK;
  }
  *out = nullptr;
  return PMC_E_NOINTERFACE;
}

LONG CPmcStandardAppender::query_interface_2(const char* id, void** out) { return query_interface(id, out); }
LONG CPmcStandardAppender::reserved(void*, void*) { return PMC_E_NOTSUPPORTED; }
void CPmcStandardAppender::destroy() { delete this; }
const char* CPmcStandardAppender::get_kind() { return "stdout"; }
const char* CPmcStandardAppender::get_name() { return name_.c_str(); }

LONG CPmcStandardAppender::write(const char* line) {
  std::printf("%s\n", line ? line : "");
  std::fflush(stdout);
  return PMC_OK;
}

// --- manager --------------------------------------------------------------

CPmcLogManager::CPmcLogManager() : root_(new CPmcLogRootSession()) {
  factories_.push_back(&g_standard_factory);
  factories_.push_back(&g_file_factory);
  // Listed like other loggers, so that a request for "All" finds the root.
  loggers_.push_back(root_);
}

CPmcLogManager::~CPmcLogManager() {
  // This still calls reset on the root, so the delete has to come after it.
  clean_up(false);
  delete root_;
}

IPmcLogSession* CPmcLogManager::root() { return root_; }
IPmcLogSession* CPmcLogManager::null_logger() { return &g_null_session; }

// Never answers null. Search and creation share one lock, so two threads asking for the same new
// name get the same session. The appender is attached only to a newly created session; for an
// existing name it is not used.
IPmcLogSession* CPmcLogManager::get_logger(const char* name, IPmcLogAppender* appender, LONG* error) {
  if (!name) {
    pmc_set_error(error, PMC_E_INVALIDARG);
    return &g_null_session;
  }
  std::lock_guard<std::recursive_mutex> g(lock_);
  for (IPmcLogSession* s : loggers_) {
    if (same(s->get_name(), name)) {
      pmc_set_error(error, PMC_OK);
      return s;
    }
  }
  auto* s = new (std::nothrow) CPmcLogSession(name);
  if (!s) {
    pmc_set_error(error, PMC_E_OUTOFMEMORY);
    return &g_null_session;
  }
  LONG r = root_->register_session(s);
  if (r == 0 && appender) r = s->add_appender(appender);
  if (r != 0) {
    // The root must drop its pointer before the session is freed. If registration itself failed,
    // this call finds nothing and changes nothing.
    root_->unregister_session(s);
    s->destroy();
    pmc_set_error(error, r);
    return &g_null_session;
  }
  loggers_.push_back(s);
  pmc_set_error(error, PMC_OK);
  return s;
}

IPmcLogSession* CPmcLogManager::get_logger(const char* name, LONG* error) {
  return get_logger(name, nullptr, error);
}

// A null name gives the null session's group. An unknown name gives null with PMC_E_NOTFOUND, and
// a session without the group interface, such as a plain CPmcLogSession, gives null with
// PMC_E_FAIL.
IPmcLogSessionGroup* CPmcLogManager::get_logger_group(const char* name, LONG* error) {
  if (!name) {
    pmc_set_error(error, PMC_E_INVALIDARG);
    return &g_null_session;
  }
  std::lock_guard<std::recursive_mutex> g(lock_);
  for (IPmcLogSession* s : loggers_) {
    if (same(s->get_name(), name)) {
      void* p = nullptr;
      s->query_interface_2(PMC_IID_LOG_SESSION_GROUP, &p);
      pmc_set_error(error, p ? PMC_OK : PMC_E_FAIL);
      return static_cast<IPmcLogSessionGroup*>(p);
    }
  }
  pmc_set_error(error, PMC_E_NOTFOUND);
  return nullptr;
}

IPmcLogSessionGroup* CPmcLogManager::get_logger_group_2(const char* name, LONG* error) {
  return get_logger_group(name, error);
}

IPmcLogAppenderFactory* CPmcLogManager::factory_of(const char* kind) {
  for (IPmcLogAppenderFactory* f : factories_)
    if (same(f->get_kind(), kind)) return f;
  return nullptr;
}

// Names are unique across kinds. Asking for a name with its own kind returns the existing
// appender; asking with another kind passes a null name to that kind's factory, which for the
// built-in ones yields a null appender. An unregistered kind gives a null pointer, so callers have
// to test for it.
IPmcLogAppender* CPmcLogManager::get_appender(const char* kind, const char* name) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  if (!kind || !name) {
    IPmcLogAppenderFactory* f = factory_of(kind ? kind : "stdout");
    return f ? f->create(nullptr, nullptr) : nullptr;
  }
  for (IPmcLogAppender* a : appenders_) {
    if (same(a->get_name(), name)) {
      if (same(a->get_kind(), kind)) return a;
      IPmcLogAppenderFactory* f = factory_of(kind);
      return f ? f->create(nullptr, nullptr) : nullptr;
    }
  }
  IPmcLogAppenderFactory* f = factory_of(kind);
  if (!f) return nullptr;
  IPmcLogAppender* a = f->create(name, nullptr);
  // A factory that ran out of memory answers its null appender, which is
  // static and never kept in the list.
  if (a && a != &g_null_file && a != &g_null_standard) appenders_.push_back(a);
  return a;
}

// Creates nothing: an unknown name gives the null appender, with error still set to PMC_OK.
IPmcLogAppender* CPmcLogManager::find_appender(const char* name, LONG* error) {
  if (!name) {
    pmc_set_error(error, PMC_E_INVALIDARG);
    return &g_null_standard;
  }
  std::lock_guard<std::recursive_mutex> g(lock_);
  pmc_set_error(error, PMC_OK);
  for (IPmcLogAppender* a : appenders_)
    if (same(a->get_name(), name)) return a;
  return &g_null_standard;
}

// The manager never frees a factory, so it must stay valid while registered. factory_of takes the
// first match, so a later factory of kind "file" or "stdout" does not replace the built-in one.
LONG CPmcLogManager::add_appender_factory(IPmcLogAppenderFactory* factory) {
  if (!factory) return PMC_E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> g(lock_);
  factories_.push_back(factory);
  return PMC_OK;
}

// Destroys every appender and session handed out so far, so pointers to them end here. The root is
// reset last, which clears its now stale pointers, and goes back in the list only if it is to
// remain in use.
void CPmcLogManager::clean_up(bool keep_root) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  for (IPmcLogAppender* a : appenders_) a->destroy();
  appenders_.clear();
  for (IPmcLogSession* s : loggers_) s->destroy();  // the root's destroy does nothing
  loggers_.clear();
  root_->reset();
  if (keep_root) loggers_.push_back(root_);
}

void CPmcLogManager::reset() { clean_up(true); }

// The lock makes concurrent first calls agree on one manager, and the exit handler is registered
// only when one is made.
CPmcLogManager* pmc_get_log_manager(LONG* error) {
  std::lock_guard<std::mutex> g(creation_lock());
  if (!g_manager) {
    g_manager = new CPmcLogManager();
    std::atexit(manager_exit_clean_up);
  }
  pmc_set_error(error, PMC_OK);
  return g_manager;
}

CPmcLogManager* pmc_log_manager() { return pmc_get_log_manager(nullptr); }

namespace {
// Made as the library loads, so that its end at the process's exit is
// registered before whatever the loading program registers once the
// library is in (the closing of its printer ports, which stops the threads
// that still log): those run first, and no thread logs to a freed session.
[[maybe_unused]] const bool g_manager_made_at_load = pmc_log_manager() != nullptr;
}  // namespace

// --- holders ----------------------------------------------------------------

PmcLogHolder::PmcLogHolder(const char* category) : category_(category) {}

// The acquire load pairs with the release store below, so a thread that sees the pointer also sees
// the finished session. Once it is set, no lock is taken.
IPmcLogSession* PmcLogHolder::get() {
  IPmcLogSession* s = __atomic_load_n(&logger_, __ATOMIC_ACQUIRE);
  if (s) return s;
  std::lock_guard<std::mutex> g(lock_);
  // Tested again because another thread may have stored the pointer while this one waited.
  // get_logger does not return null, so the result can be used directly.
  if (!logger_) __atomic_store_n(&logger_, pmc_log_manager()->get_logger(category_, nullptr), __ATOMIC_RELEASE);
  return logger_;
}

PmcLogHolder& pmc_snmp_log() {
  static PmcLogHolder holder("snmp");
  return holder;
}

PmcLogHolder& pmc_socket_log() {
  static PmcLogHolder holder("socket");
  return holder;
}

// The destructor prints the name again, so the text must live as long as the scope object.
PmcTraceScope::PmcTraceScope(PmcLogHolder& holder, const char* name) : holder_(holder), name_(name) {
  holder_.get()->print(PMC_LOG_TRACE, "[%s] enter.", name_);
}

PmcTraceScope::~PmcTraceScope() { holder_.get()->print(PMC_LOG_TRACE, "[%s] exit.", name_); }

#ifdef TARN_SNMP_LOG_FILE_SETTING
// A build for tests only: loading the library raises every level of the root
// logger and sends every line to the file that the environment variable
// TARN_SNMP_LOG_FILE_SETTING names (nothing is switched on when it is unset
// or empty). It sits at the end of this file so that the factories above
// are built first.
namespace {

bool switch_log_on() {
  const char* path = std::getenv(TARN_SNMP_LOG_FILE_SETTING);
  if (!path || !*path) return false;
  CPmcLogManager* m = pmc_log_manager();
  IPmcLogAppender* file = m->get_appender("file", "test-log-file");
  IPmcLogFileAppender* f = nullptr;
  if (file->query_interface(PMC_IID_LOG_FILE_APPENDER, reinterpret_cast<void**>(&f)) != PMC_OK || !f) return false;
  // The path is set before the appender is attached and the mask raised, since a write without a
  // path fails.
  f->set_file_name(path);
  m->root()->add_appender(file);
  m->root()->set_level_mask(PMC_LOG_ALL);
  return true;
}

[[maybe_unused]] const bool g_log_switched_on = switch_log_on();

}  // namespace
#endif
