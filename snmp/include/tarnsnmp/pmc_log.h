// Diagnostic log of the SNMP library: a process-wide manager hands out named
// loggers; a logger filters by its level mask, builds a fixed-layout line and
// passes it to its appenders. Failed lookups hand out null objects that accept
// every call, so callers never test for null before logging.
#pragma once

#include <tarnplat/wintypes.h>
#include <tarnsnmp/pmc_string.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

// Declares the path of a log message from a caller to its output. CPmcLogManager keeps the
// loggers, appenders and appender factories under one lock; a logger tests the message's level bit
// against its mask, has format_line build the text and gives it to each appender's write. The root
// logger is both a logger and the group others register with, which is how its settings spread.
// Library code comes in through a PmcLogHolder, which keeps the logger it fetched, or through a
// PmcTraceScope built on one.
enum PmcLogLevel : LONG {
  PMC_LOG_ERROR = 1,
  PMC_LOG_WARN = 2,
  PMC_LOG_INFO = 4,
  PMC_LOG_DEBUG = 8,
  PMC_LOG_TRACE = 16,
  // The five level bits together: 1 + 2 + 4 + 8 + 16 = 31. Levels are single bits, so they combine
  // freely; a mask of 3 takes errors and warnings and leaves out the rest.
  PMC_LOG_ALL = 31,
};

enum : LONG {
  PMC_LOG_OPT_DATETIME = 1,
  PMC_LOG_OPT_PROCESS = 2,
  PMC_LOG_OPT_THREAD = 4,
  // All three bits, 1 + 2 + 4, so date and time, process and thread are on unless set_options says
  // otherwise.
  PMC_LOG_OPT_DEFAULT = 7,
};

// Counts the text without its terminator, which is why format_line needs 1025 bytes.
constexpr size_t PMC_LOG_LINE_MAX = 1024;
// 4,194,304 bytes, or 4 MiB.
constexpr ULONG PMC_LOG_FILE_DEFAULT_MAX = 0x400000;

// Interface identifiers (exact, case-sensitive texts).
#define PMC_IID_LOG_OBJECT "004e65c4-5ea3-4055-ab6c-968cba636432"
#define PMC_IID_LOG_SESSION "498ac9c9-357d-4fc8-bbbc-db6c55b4f6b0"
#define PMC_IID_LOG_SESSION_CONTROL "f0ac3333-b055-44e2-b8ce-54050328cd2c"
#define PMC_IID_LOG_SESSION_GROUP "33505b34-837f-4165-9f2f-bc09da2f5251"
#define PMC_IID_LOG_SESSION_GROUP_ALT "82521b4d-ab5e-465a-bedc-eadd9aa81f1b"
#define PMC_IID_LOG_APPENDER "592f2ee7-0de8-4787-8fcc-af52dfabd10b"
#define PMC_IID_LOG_FILE_APPENDER "3a48a1cd-3415-4b91-8bbf-93dd92529d09"

// The protected destructor keeps callers from deleting through an interface; destroy is the way to
// release an object. The virtual methods are called by position, so inserting or reordering one
// breaks code built against the earlier order.
class IPmcLogObject {
 public:
  virtual LONG query_interface(const char* identifier, void** out) = 0;
  // A second entry of the same operation; forwards to the first.
  virtual LONG query_interface_2(const char* identifier, void** out) = 0;
  virtual LONG reserved(void* a, void* b) = 0;  // -5 on every object
  virtual void destroy() = 0;

 protected:
  ~IPmcLogObject() = default;
};

class IPmcLogAppender : public IPmcLogObject {
 public:
  virtual const char* get_kind() = 0;
  virtual const char* get_name() = 0;
  virtual LONG write(const char* line) = 0;

 protected:
  ~IPmcLogAppender() = default;
};

class IPmcLogFileAppender : public IPmcLogAppender {
 public:
  virtual bool set_max_size(ULONG bytes) = 0;
  virtual LONG set_file_name(const char* path) = 0;

 protected:
  ~IPmcLogFileAppender() = default;
};

class IPmcLogSession : public IPmcLogObject {
 public:
  virtual const char* get_name() = 0;
  virtual LONG add_appender(IPmcLogAppender* appender) = 0;
  virtual LONG set_level_mask(LONG mask) = 0;
  virtual LONG get_level_mask() = 0;
  virtual void set_indent(ULONG levels) = 0;
  virtual LONG get_indent() = 0;
  virtual LONG set_options(LONG options) = 0;
  virtual LONG get_options() = 0;
  virtual LONG set_number_base(LONG base) = 0;
  virtual LONG get_number_base() = 0;
  virtual LONG reserved_2(void* a, void* b) = 0;
  // In the format attribute the hidden this counts as argument 1, so the format is 3 and its
  // values start at 4.
  virtual LONG print(LONG level, const char* format, ...)
      __attribute__((format(printf, 3, 4))) = 0;
  // The call may use up args; a caller that needs the list again must va_copy it first.
  virtual LONG vprint(LONG level, const char* format, va_list args) = 0;

 protected:
  ~IPmcLogSession() = default;
};

// Unlike the interfaces above, this one has a public virtual destructor and no destroy.
class IPmcLogSessionControl {
 public:
  virtual ~IPmcLogSessionControl() = default;
  virtual void reset() = 0;
};

// Has neither destroy nor a public destructor, so a caller holding only a group pointer cannot
// release the group.
class IPmcLogSessionGroup {
 public:
  virtual LONG register_session(IPmcLogSession* session) = 0;
  virtual IPmcLogSession* unregister_session(IPmcLogSession* session) = 0;

 protected:
  ~IPmcLogSessionGroup() = default;
};

// Key/value options handed to an appender factory.
class IPmcLogOptions {
 public:
  virtual bool has_key(const char* key) = 0;
  virtual const char* get_value(const char* key) = 0;

 protected:
  ~IPmcLogOptions() = default;
};

class IPmcLogAppenderFactory {
 public:
  virtual IPmcLogAppender* create(const char* name, IPmcLogOptions* options) = 0;
  virtual const char* get_kind() = 0;

 protected:
  ~IPmcLogAppenderFactory() = default;
};

// ---------------------------------------------------------------------------

class CPmcLogSession : public IPmcLogSession, public IPmcLogSessionControl {
 public:
  explicit CPmcLogSession(const char* name);
  // Virtual through IPmcLogSessionControl, so deleting a root logger by a CPmcLogSession pointer
  // still runs the root's destructor.
  ~CPmcLogSession() override;

  // The two bases lie at different addresses inside the object, so the caller must read the void
  // pointer as exactly the interface type that was stored in it.
  LONG query_interface(const char* identifier, void** out) override;
  LONG query_interface_2(const char* identifier, void** out) override;
  LONG reserved(void*, void*) override;
  void destroy() override;

  const char* get_name() override;
  LONG add_appender(IPmcLogAppender* appender) override;
  LONG set_level_mask(LONG mask) override;
  LONG get_level_mask() override;
  void set_indent(ULONG levels) override;
  LONG get_indent() override;
  LONG set_options(LONG options) override;
  LONG get_options() override;
  LONG set_number_base(LONG base) override;
  LONG get_number_base() override;
  LONG reserved_2(void*, void*) override;
  LONG print(LONG level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
  LONG vprint(LONG level, const char* format, va_list args) override;

  void reset() override;

 protected:
  // Builds the line for one message into out (1025 bytes); no level test.
  size_t format_line(char* out, LONG level, const char* format, va_list args);

  // Recursive, so a method holding it may call another that locks it on the same thread, also from
  // the derived root logger.
  std::recursive_mutex lock_;
  // Plain pointers: the end of the vector releases no appender.
  std::vector<IPmcLogAppender*> appenders_;
  CPmcString name_;
  // Zero holds no level bit, so with this value no message passes the filter.
  LONG level_mask_ = 0;
  ULONG indent_ = 0;
  // Goes with indent_, which holds the levels as a number; the two have to change together.
  CPmcString indent_text_;
  LONG options_ = PMC_LOG_OPT_DEFAULT;
  LONG base_ = 10;
};

// The root logger "All": what is set on it reaches every registered logger.
class CPmcLogRootSession : public CPmcLogSession, public IPmcLogSessionGroup {
 public:
  CPmcLogRootSession();
  ~CPmcLogRootSession() override;

  LONG query_interface(const char* identifier, void** out) override;
  void destroy() override;
  // The setters are overridden so that a change can go on to the registered loggers; a setter
  // added to CPmcLogSession needs its override here too. The getters are inherited and answer with
  // the root's own values.
  LONG add_appender(IPmcLogAppender* appender) override;
  LONG set_level_mask(LONG mask) override;
  void set_indent(ULONG levels) override;
  LONG set_options(LONG options) override;
  LONG set_number_base(LONG base) override;
  LONG reserved_2(void*, void*) override;
  LONG print(LONG level, const char* format, ...) override __attribute__((format(printf, 3, 4)));
  LONG vprint(LONG level, const char* format, va_list args) override;
  void reset() override;

  LONG register_session(IPmcLogSession* session) override;
  IPmcLogSession* unregister_session(IPmcLogSession* session) override;

 private:
  // Not owned by the vector. A logger has to leave the list before it is deleted, or the next
  // setting on the root would reach a dead object.
  std::vector<IPmcLogSession*> registered_;
};

class CPmcFileAppender final : public IPmcLogFileAppender {
 public:
  explicit CPmcFileAppender(const char* name);
  // Not virtual, which is sound only because the class is final: it must be deleted as a
  // CPmcFileAppender, never through an interface.
  ~CPmcFileAppender();

  LONG query_interface(const char* identifier, void** out) override;
  LONG query_interface_2(const char* identifier, void** out) override;
  LONG reserved(void*, void*) override;
  void destroy() override;
  const char* get_kind() override;
  const char* get_name() override;
  LONG write(const char* line) override;
  bool set_max_size(ULONG bytes) override;
  LONG set_file_name(const char* path) override;

 private:
  void rotate();
  CPmcString name_;
  CPmcString file_name_;
  // Null while no file is open. A FILE pointer does not close itself, so each path that drops it
  // must close it.
  FILE* file_ = nullptr;
  ULONG max_size_ = PMC_LOG_FILE_DEFAULT_MAX;
  // Wider than max_size_, so adding a line to the count cannot wrap even when the limit is near
  // the top of its range.
  unsigned long long bytes_ = 0;
  // Not recursive, unlike the loggers' lock: a method that holds it must not call another one that
  // takes it.
  std::mutex lock_;
};

// Keeps nothing but its name: no file, size limit or lock of its own.
class CPmcStandardAppender final : public IPmcLogAppender {
 public:
  explicit CPmcStandardAppender(const char* name);
  ~CPmcStandardAppender() = default;

  LONG query_interface(const char* identifier, void** out) override;
  LONG query_interface_2(const char* identifier, void** out) override;
  LONG reserved(void*, void*) override;
  void destroy() override;
  const char* get_kind() override;
  const char* get_name() override;
  LONG write(const char* line) override;

 private:
  CPmcString name_;
};

class CPmcLogManager {
 public:
  CPmcLogManager();
  virtual ~CPmcLogManager();

  // A failed lookup still returns an object that takes calls, so the error code, not the pointer,
  // tells whether the logger was found.
  virtual IPmcLogSession* get_logger(const char* name, IPmcLogAppender* appender, LONG* error);
  virtual IPmcLogSessionGroup* get_logger_group(const char* name, LONG* error);
  virtual IPmcLogSession* get_logger(const char* name, LONG* error);
  virtual IPmcLogSessionGroup* get_logger_group_2(const char* name, LONG* error);
  // Needs the kind as well as the name, because a factory is picked by its get_kind; find_appender
  // goes by name alone.
  virtual IPmcLogAppender* get_appender(const char* kind, const char* name);
  virtual IPmcLogAppender* find_appender(const char* name, LONG* error);
  virtual LONG add_appender_factory(IPmcLogAppenderFactory* factory);
  virtual void reset();

  // The root "All" and the null logger, for callers inside the library.
  IPmcLogSession* root();
  IPmcLogSession* null_logger();

 private:
  void clean_up(bool keep_root);
  IPmcLogAppenderFactory* factory_of(const char* kind);

  std::recursive_mutex lock_;
  std::vector<IPmcLogSession*> loggers_;
  std::vector<IPmcLogAppender*> appenders_;
  std::vector<IPmcLogAppenderFactory*> factories_;
  // Kept as the concrete class, so it converts both to a logger and to a group. It has no initial
  // value here, so the constructor must set it.
  CPmcLogRootSession* root_;
};

CPmcLogManager* pmc_get_log_manager(LONG* error);
CPmcLogManager* pmc_log_manager();

// Holder of one logger category ("snmp", "socket"), fetched on first use.
class PmcLogHolder {
 public:
  // The text is kept by pointer and not copied, so it must outlive the holder, as a string literal
  // does.
  explicit PmcLogHolder(const char* category);
  IPmcLogSession* get();

 private:
  // Null until the first get. The lock beside it is there so that two threads asking at once do
  // not both fill it.
  IPmcLogSession* logger_ = nullptr;
  const char* category_;
  std::mutex lock_;
};

// Returned by reference, since the mutex inside makes a holder impossible to copy.
PmcLogHolder& pmc_snmp_log();
PmcLogHolder& pmc_socket_log();

// Writes "[name] enter." on construction and "[name] exit." on every way out.
class PmcTraceScope {
 public:
  // Needs a named local variable: an unnamed temporary ends at its own semicolon and would write
  // the exit line straight after the enter line.
  PmcTraceScope(PmcLogHolder& holder, const char* name);
  ~PmcTraceScope();
  // A copy would write a second exit line for a single enter.
  PmcTraceScope(const PmcTraceScope&) = delete;
  PmcTraceScope& operator=(const PmcTraceScope&) = delete;

 private:
  PmcLogHolder& holder_;
  // Read again by the destructor, so the text must last as long as the scope.
  const char* name_;
};
