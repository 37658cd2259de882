// The registry, kept in one SQLite database, <root>/registry.db.
//
// keys(id, parent, name, fold, class, written): fold is the upper-cased name
// that lookups and uniqueness use, so names compare without regard to case
// and keep the case they were first written with. vals(key, name, fold,
// type, data, seq): seq keeps the order in which values were first set.
// Every change runs in one IMMEDIATE transaction; WAL and a busy timeout let
// several processes share the file without losing writes. Names only ever
// reach SQL as bound parameters.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "internal.h"
#include "tarnplat/registry_file.h"
#include "tarnplat/registry_move.h"

namespace {

constexpr sqlite3_int64 kRootIds[4] = {1, 2, 3, 4};  // HKCR, HKCU, HKLM, HKU
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
constexpr REGSAM kAllAccess = KEY_ALL_ACCESS;

// Where the last RegEnumValueW through a handle stopped, so that a walk of a
// key's values in index order takes each next value after the last one's
// place instead of counting the key's values up to the index again (which
// made reading all the values of a key cost the square of their number).
struct ValueWalk {
  bool valid = false;
  sqlite3_int64 key = 0;      // the key walked (the current user's hive for HKCU)
  DWORD index = 0;            // the index last answered
  sqlite3_int64 seq = 0;      // that value's place in the key's order
  sqlite3_int64 written = 0;  // the key's last write then: any change since ends the shortcut
};

struct KeyHandle {
  sqlite3_int64 id;
  REGSAM access;
  ValueWalk walk;
};

std::mutex g_regMutex;  // guards everything below
sqlite3* g_db = nullptr;
pid_t g_dbPid = 0;

// Statements of g_db prepared once and kept, by their SQL text: every call
// runs the same few queries, and preparing one costs more than running it.
// A statement in use is taken out, so a nested use of the same text prepares
// its own (and keeps it for later).
std::map<std::string, std::vector<sqlite3_stmt*>>& PreparedStatements() {
  static auto* cache = [] {
    auto* c = new std::map<std::string, std::vector<sqlite3_stmt*>>;
    tarn::detail::KeepUntilProcessEnds(c);
    return c;
  }();
  return *cache;
}

// Finalizes the kept statements; before g_db is closed.
void FinalizeStatements() {
  for (auto& kv : PreparedStatements())
    for (sqlite3_stmt* st : kv.second) sqlite3_finalize(st);
  PreparedStatements().clear();
}

// Closes g_db when this process opened it; forgets it either way (a forked
// child must never touch its parent's connection or statements).
void CloseDb() {
  if (g_db && g_dbPid == static_cast<pid_t>(GetCurrentProcessId())) {
    FinalizeStatements();
    sqlite3_close_v2(g_db);
  } else {
    PreparedStatements().clear();
  }
  g_db = nullptr;
}

// Every deliverable carries its own copy of the platform: when one is
// unloaded (FreeLibrary) its connection must go with it, or each load and
// unload of the module leaves a connection behind.
struct CloseAtUnload {
  ~CloseAtUnload() {
    std::lock_guard<std::mutex> lock(g_regMutex);
    CloseDb();
  }
} g_closeAtUnload;
std::set<KeyHandle*>& Handles() {
  static auto* s = [] {
    auto* handles = new std::set<KeyHandle*>;
    tarn::detail::KeepUntilProcessEnds(handles);
    return handles;
  }();
  return *s;
}

// `db`: the connection the error came from (g_db when not given), whose
// system error tells a full disk apart from other I/O errors: SQLite calls a
// write its shared-memory file or journal had no room for an I/O error.
LSTATUS DbError(int rc, sqlite3* db = nullptr) {
  if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) return ERROR_REGISTRY_CORRUPT;
  if (rc == SQLITE_NOMEM) return ERROR_NOT_ENOUGH_MEMORY;
  if (rc == SQLITE_FULL) return ERROR_DISK_FULL;
  if (sqlite3* at = db ? db : g_db; at && (rc & 0xFF) == SQLITE_IOERR && sqlite3_system_errno(at) == ENOSPC)
    return ERROR_DISK_FULL;
  if (rc == SQLITE_CANTOPEN || rc == SQLITE_PERM || rc == SQLITE_READONLY) return ERROR_ACCESS_DENIED;
  return ERROR_REGISTRY_IO_FAILED;
}

class Stmt {
 public:
  // Statements of g_db come from, and go back to, the kept ones.
  Stmt(sqlite3* db, const char* sql) : kept_(db == g_db) {
    if (kept_) {
      auto it = PreparedStatements().find(sql);
      if (it != PreparedStatements().end() && !it->second.empty()) {
        s_ = it->second.back();
        it->second.pop_back();
        sql_ = &it->first;
        prepared_ = rc_ = SQLITE_OK;
        return;
      }
    }
    prepared_ = rc_ = sqlite3_prepare_v3(db, sql, -1, kept_ ? SQLITE_PREPARE_PERSISTENT : 0, &s_, nullptr);
    if (kept_ && prepared_ == SQLITE_OK) {
      try {
        sql_ = &PreparedStatements().try_emplace(sql).first->first;
      } catch (const std::bad_alloc&) {
        kept_ = false;
      }
    }
  }
  ~Stmt() {
    if (kept_ && sql_ != nullptr && s_ != nullptr) {
      // Reset ends the statement's read of the database, as finalizing did.
      sqlite3_reset(s_);
      sqlite3_clear_bindings(s_);
      try {
        PreparedStatements()[*sql_].push_back(s_);
        return;
      } catch (const std::bad_alloc&) {
      }
    }
    sqlite3_finalize(s_);
  }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  bool ok() const { return prepared_ == SQLITE_OK; }
  int rc() const { return rc_; }
  Stmt& Int(int i, sqlite3_int64 v) {
    if (ok()) sqlite3_bind_int64(s_, i, v);
    return *this;
  }
  Stmt& Text(int i, const std::string& v) {
    if (ok()) sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& Blob(int i, const void* p, size_t n) {
    if (!ok()) return *this;
    if (n == 0) sqlite3_bind_zeroblob(s_, i, 0);
    else sqlite3_bind_blob(s_, i, p, static_cast<int>(n), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() {
    if (!ok()) return rc_;
    rc_ = sqlite3_step(s_);
    return rc_;
  }
  sqlite3_int64 ColInt(int i) { return sqlite3_column_int64(s_, i); }
  std::string ColText(int i) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s_, i))) : std::string();
  }
  std::vector<BYTE> ColBlob(int i) {
    auto* p = static_cast<const BYTE*>(sqlite3_column_blob(s_, i));
    int n = sqlite3_column_bytes(s_, i);
    return p ? std::vector<BYTE>(p, p + n) : std::vector<BYTE>();
  }

 private:
  sqlite3_stmt* s_ = nullptr;
  bool kept_;                       // a statement of g_db, kept when done
  const std::string* sql_ = nullptr;  // its key among the kept ones
  int prepared_;  // result of preparing
  int rc_;        // result of the last step
};

// Runs `sql`: on g_db one kept statement (the transaction verbs), on a
// connection being opened any number of statements.
LSTATUS Exec(sqlite3* db, const char* sql) {
  if (db == g_db) {
    Stmt st(db, sql);
    const int rc = st.Step();
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? ERROR_SUCCESS : DbError(rc);
  }
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  return rc == SQLITE_OK ? ERROR_SUCCESS : DbError(rc, db);
}

class Txn {
 public:
  Txn(sqlite3* db, bool write) : db_(db) { status_ = Exec(db, write ? "BEGIN IMMEDIATE" : "BEGIN"); }
  ~Txn() {
    if (status_ == ERROR_SUCCESS && !done_) Exec(db_, "ROLLBACK");
  }
  LSTATUS status() const { return status_; }
  LSTATUS Commit() {
    done_ = true;
    LSTATUS s = Exec(db_, "COMMIT");
    if (s != ERROR_SUCCESS) Exec(db_, "ROLLBACK");
    return s;
  }

 private:
  sqlite3* db_;
  LSTATUS status_;
  bool done_ = false;
};

sqlite3_int64 Now() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  return static_cast<sqlite3_int64>((static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// True when `sql`, a query of one number, answers 1 on `db` (false when it
// cannot even be made, as before the tables are there).
bool Holds(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return false;
  }
  const bool has = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) == 1;
  sqlite3_finalize(st);
  return has;
}

// True when `db` already holds both tables and the four roots.
bool HasSchema(sqlite3* db) {
  return Holds(db,
               "SELECT (SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals'))"
               " = 2 AND (SELECT count(*) FROM keys WHERE id IN (1, 2, 3, 4) AND parent = 0) = 4");
}

// A key's values in the order they were written (the row id orders an index
// entry among equal keys): RegEnumValueW takes its value from here instead
// of sorting the key's values into a temporary table at every index asked.
// Only speed depends on it.
constexpr const char* kValueOrderIndex = "CREATE INDEX IF NOT EXISTS vals_in_order ON vals(key)";

bool HasValueOrderIndex(sqlite3* db) {
  return Holds(db, "SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = 'vals_in_order')");
}

// Holds a folder's lock (flock, across processes) for its lifetime; without
// the folder, nothing.
class RootFolderLock {
 public:
  explicit RootFolderLock(const std::string& folder) : fd_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0)
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~RootFolderLock() {
    if (fd_ >= 0) close(fd_);
  }
  RootFolderLock(const RootFolderLock&) = delete;
  RootFolderLock& operator=(const RootFolderLock&) = delete;

 private:
  int fd_;
};

// Clears the group and other bits of the user's own file `path`, by its
// name: a descriptor opened and closed on the database would drop the locks
// another connection of this process holds on it.
void TightenMode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) != 0)
    chmod(path.c_str(), st.st_mode & 0700);
}

// Makes `path` a file only its owner may read and write: a new one is
// created so (a file nobody had yet, so no lock of this process is on it);
// one there already, and the journal files beside it, lose their group and
// other bits when they are the user's (a file of another owner is left for
// SQLite to take or refuse).
void MakePrivateFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
  for (const char* suffix : {"", "-wal", "-shm"}) TightenMode(path + suffix);
}

// Opens the database (once per process) and makes the schema. Caller holds g_regMutex.
LSTATUS Db(sqlite3*& out) {
  if (g_db && g_dbPid != static_cast<pid_t>(GetCurrentProcessId())) CloseDb();  // inherited over fork: never touch the parent's connection
  if (g_db) {
    out = g_db;
    return ERROR_SUCCESS;
  }
  std::string root = tarn_GetRoot();
  if (!tarn::detail::MakeDirs(root)) return ERROR_ACCESS_DENIED;
  std::string path = root + "/" + kTarnRegistryFileName;
  // A new database is switched to WAL and given its tables by the first
  // process that opens it. Switching needs the file to itself, and a
  // switch that meets another process's answers busy at once, without the
  // busy wait: so the openings of all processes take turns, under the root
  // folder's lock (not the database's: closing a descriptor of the database
  // would drop the locks SQLite holds on it in this process).
  RootFolderLock opening(root);
  // The registry holds the user's settings, PINs among them: the file is
  // the user's alone (SQLite gives its journal files the same mode), and
  // one left readable by others is made so.
  MakePrivateFile(path);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    const LSTATUS error = DbError(rc, db);
    sqlite3_close_v2(db);
    return error;
  }
  sqlite3_busy_timeout(db, 30000);
  LSTATUS s = Exec(db, "PRAGMA journal_mode=WAL");
  if (s == ERROR_SUCCESS) s = Exec(db, "PRAGMA synchronous=NORMAL");
  // Every module that carries the platform opens its own connection, a
  // driver at every job: a database that already has its tables and roots
  // is only read, not made again under the write lock.
  if (s == ERROR_SUCCESS && !HasSchema(db)) {
    Txn txn(db, true);
    s = txn.status();
    if (s == ERROR_SUCCESS)
      s = Exec(db,
               "CREATE TABLE IF NOT EXISTS keys("
               " id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name TEXT NOT NULL,"
               " fold TEXT NOT NULL, class TEXT NOT NULL DEFAULT '', written INTEGER NOT NULL,"
               " UNIQUE(parent, fold));"
               "CREATE TABLE IF NOT EXISTS vals("
               " seq INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, name TEXT NOT NULL,"
               " fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL, UNIQUE(key, fold));");
    if (s == ERROR_SUCCESS) s = Exec(db, kValueOrderIndex);
    static const char* const kRootNames[4] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
                                              "HKEY_USERS"};
    for (int i = 0; i < 4 && s == ERROR_SUCCESS; ++i) {
      Stmt st(db, "INSERT OR IGNORE INTO keys(id, parent, name, fold, written) VALUES(?, 0, ?, ?, ?)");
      st.Int(1, kRootIds[i]).Text(2, kRootNames[i]).Text(3, kRootNames[i]).Int(4, Now());
      if (st.Step() != SQLITE_DONE) s = DbError(st.rc());
    }
    if (s == ERROR_SUCCESS) s = txn.Commit();
  } else if (s == ERROR_SUCCESS && !HasValueOrderIndex(db)) {
    // A database made before the index gains it once; one this process
    // may not write is used without it, as before.
    Txn txn(db, true);
    if (txn.status() == ERROR_SUCCESS && Exec(db, kValueOrderIndex) == ERROR_SUCCESS) txn.Commit();
  }
  if (s != ERROR_SUCCESS) {
    sqlite3_close_v2(db);
    return s;
  }
  g_db = db;
  g_dbPid = static_cast<pid_t>(GetCurrentProcessId());
  out = db;
  return ERROR_SUCCESS;
}

std::string Fold(std::u16string_view name) {
  std::u16string up(name);
  for (auto& c : up) c = tarn_ToUpperW(c);
  return tarn_ToUtf8(up);
}

// Resolves a handle to its key. Caller holds g_regMutex.
LSTATUS KeyOf(HKEY h, sqlite3_int64& id, REGSAM& access) {
  auto v = static_cast<ULONG_PTR>(reinterpret_cast<ULONG_PTR>(h));
  for (int i = 0; i < 4; ++i) {
    if (h == reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG>(0x80000000u + i)))) {
      id = kRootIds[i];
      access = kAllAccess;
      return ERROR_SUCCESS;
    }
  }
  auto* k = reinterpret_cast<KeyHandle*>(v);
  if (!h || !Handles().count(k)) return ERROR_INVALID_HANDLE;
  id = k->id;
  access = k->access;
  return ERROR_SUCCESS;
}

// Key `id`'s last write time (as Touch keeps it). Inside a transaction.
LSTATUS LastWrite(sqlite3* db, sqlite3_int64 id, sqlite3_int64& written) {
  Stmt st(db, "SELECT written FROM keys WHERE id = ?");
  st.Int(1, id);
  if (st.Step() != SQLITE_ROW) return DbError(st.rc());
  written = st.ColInt(0);
  return ERROR_SUCCESS;
}

// The handle's own record, or null for a predefined key. Caller holds
// g_regMutex and has checked the handle with KeyOf.
KeyHandle* OwnHandle(HKEY h) {
  auto* k = reinterpret_cast<KeyHandle*>(h);
  return h && Handles().count(k) ? k : nullptr;
}

LSTATUS KeyAlive(sqlite3* db, sqlite3_int64 id) {
  Stmt st(db, "SELECT 1 FROM keys WHERE id = ?");
  st.Int(1, id);
  int rc = st.Step();
  if (rc == SQLITE_ROW) return ERROR_SUCCESS;
  return rc == SQLITE_DONE ? ERROR_KEY_DELETED : DbError(rc);
}

// Splits "a\b\c" into components; a trailing '\' is allowed, empty inner parts are not.
LSTATUS SplitPath(LPCWSTR sub, std::vector<std::u16string>& parts) {
  parts.clear();
  if (!sub) return ERROR_SUCCESS;
  std::u16string s(sub, tarn::detail::WLen(sub));
  if (!s.empty() && s[0] == u'\\') return ERROR_BAD_PATHNAME;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(u'\\', i);
    if (j == std::u16string::npos) j = s.size();
    if (j == i) return ERROR_BAD_PATHNAME;
    if (j - i > kMaxKeyName) return ERROR_INVALID_PARAMETER;
    parts.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return ERROR_SUCCESS;
}

LSTATUS FindChild(sqlite3* db, sqlite3_int64 parent, const std::u16string& name, sqlite3_int64& child) {
  Stmt st(db, "SELECT id FROM keys WHERE parent = ? AND fold = ?");
  st.Int(1, parent).Text(2, Fold(name));
  int rc = st.Step();
  if (rc == SQLITE_ROW) {
    child = st.ColInt(0);
    return ERROR_SUCCESS;
  }
  return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : DbError(rc);
}

LSTATUS Walk(sqlite3* db, sqlite3_int64 from, const std::vector<std::u16string>& parts, sqlite3_int64& id) {
  id = from;
  for (const auto& p : parts) {
    LSTATUS s = FindChild(db, id, p, id);
    if (s != ERROR_SUCCESS) return s;
  }
  return ERROR_SUCCESS;
}

constexpr sqlite3_int64 kCurrentUserRoot = 2;
constexpr sqlite3_int64 kUsersRoot = 4;

// HKEY_CURRENT_USER is the hive HKEY_USERS\<user> of the user GetUserNameW
// answers (".DEFAULT" when there is none), made on first use as a logon
// loads it. Caller holds g_regMutex.
LSTATUS CurrentUserHive(sqlite3* db, sqlite3_int64& id) {
  std::u16string user = tarn_GetUserName();
  if (user.empty()) user = u".DEFAULT";
  LSTATUS s = FindChild(db, kUsersRoot, user, id);
  if (s != ERROR_FILE_NOT_FOUND) return s;
  Txn txn(db, true);
  if (txn.status()) return txn.status();
  Stmt st(db, "INSERT OR IGNORE INTO keys(parent, name, fold, written) VALUES(?, ?, ?, ?)");
  st.Int(1, kUsersRoot).Text(2, tarn_ToUtf8(user)).Text(3, Fold(user)).Int(4, Now());
  if (st.Step() != SQLITE_DONE) return DbError(st.rc());
  if ((s = FindChild(db, kUsersRoot, user, id))) return s;
  return txn.Commit();
}

// A handle keeps the access asked for, less the registry-view flags.
HKEY NewHandle(sqlite3_int64 id, REGSAM samDesired) {
  auto* k = new KeyHandle{id, samDesired & ~static_cast<REGSAM>(KEY_WOW64_32KEY | KEY_WOW64_64KEY), ValueWalk{}};
  Handles().insert(k);
  return reinterpret_cast<HKEY>(k);
}

std::u16string NameOf(LPCWSTR name) { return name ? std::u16string(name, tarn::detail::WLen(name)) : std::u16string(); }

// Marks key `id` written now. The time only moves on, even when the clock
// is set back or two writes fall in one tick, so that a key's last write
// time tells every change apart.
LSTATUS Touch(sqlite3* db, sqlite3_int64 id) {
  Stmt st(db, "UPDATE keys SET written = max(?, written + 1) WHERE id = ?");
  st.Int(1, Now()).Int(2, id);
  return st.Step() == SQLITE_DONE ? ERROR_SUCCESS : DbError(st.rc());
}

struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

LSTATUS ReadValue(sqlite3* db, sqlite3_int64 key, const std::u16string& name, Value& v) {
  Stmt st(db, "SELECT type, data FROM vals WHERE key = ? AND fold = ?");
  st.Int(1, key).Text(2, Fold(name));
  int rc = st.Step();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return DbError(rc);
  v.type = static_cast<DWORD>(st.ColInt(0));
  v.data = st.ColBlob(1);
  return ERROR_SUCCESS;
}

// Hands data to a caller's (buffer, size) pair with the Win32 rules.
LSTATUS Deliver(const std::vector<BYTE>& data, LPBYTE buffer, LPDWORD size) {
  if (!size) return ERROR_SUCCESS;
  auto need = static_cast<DWORD>(data.size());
  if (buffer) {
    if (*size < need) {
      *size = need;
      return ERROR_MORE_DATA;
    }
    if (need) std::memcpy(buffer, data.data(), need);
  }
  *size = need;
  return ERROR_SUCCESS;
}

// Copies a name into a character buffer sized in characters including the
// NUL; *cch receives the length without it.
LSTATUS DeliverName(const std::string& utf8, LPWSTR buffer, LPDWORD cch) {
  std::u16string w = tarn_FromUtf8(utf8);
  if (!buffer || !cch) return ERROR_INVALID_PARAMETER;
  if (*cch <= w.size()) return ERROR_MORE_DATA;
  std::memcpy(buffer, w.c_str(), (w.size() + 1) * sizeof(WCHAR));
  *cch = static_cast<DWORD>(w.size());
  return ERROR_SUCCESS;
}

// A key's class: copied when the caller gives a buffer, else only its length
// when the caller asks for it.
LSTATUS DeliverClass(const std::string& utf8, LPWSTR buffer, LPDWORD cch) {
  if (buffer && cch) return DeliverName(utf8, buffer, cch);
  if (cch) *cch = static_cast<DWORD>(tarn_FromUtf8(utf8).size());
  return ERROR_SUCCESS;
}

// Deletes key `id` (if withSelf) and everything below it. Inside a write transaction.
LSTATUS DeleteBelow(sqlite3* db, sqlite3_int64 id, bool withSelf) {
  const char* const sqlVals =
      "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id)"
      " DELETE FROM vals WHERE key IN t";
  const char* const sqlKeys =
      "WITH RECURSIVE t(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN t ON k.parent = t.id)"
      " DELETE FROM keys WHERE id IN t AND (id <> ? OR ?)";
  Stmt v(db, sqlVals);
  v.Int(1, id);
  if (v.Step() != SQLITE_DONE) return DbError(v.rc());
  Stmt k(db, sqlKeys);
  k.Int(1, id).Int(2, id).Int(3, withSelf ? 1 : 0);
  if (k.Step() != SQLITE_DONE) return DbError(k.rc());
  return ERROR_SUCCESS;
}

bool IsRoot(sqlite3_int64 id) { return id >= 1 && id <= 4; }

FILETIME ToFileTime(sqlite3_int64 v) {
  auto u = static_cast<ULONGLONG>(v);
  return FILETIME{static_cast<DWORD>(u), static_cast<DWORD>(u >> 32)};
}

}  // namespace

namespace tarn::detail {
void ResetRegistry() {
  std::lock_guard<std::mutex> lock(g_regMutex);
  CloseDb();
  g_dbPid = 0;
  for (KeyHandle* k : Handles()) delete k;
  Handles().clear();
}
}  // namespace tarn::detail

#define TARN_REG_PROLOGUE(hKey)                  \
  std::lock_guard<std::mutex> lock(g_regMutex); \
  sqlite3_int64 keyId = 0;                       \
  REGSAM keyAccess = 0;                          \
  if (LSTATUS s0 = KeyOf(hKey, keyId, keyAccess)) return s0; \
  sqlite3* db = nullptr;                         \
  if (LSTATUS s1 = Db(db)) return s1;            \
  if (keyId == kCurrentUserRoot)                 \
    if (LSTATUS s3 = CurrentUserHive(db, keyId)) return s3;

// Opens the call's transaction (write: IMMEDIATE) and fails when the key was
// deleted, by this or another process, after its handle was opened.
#define TARN_REG_BEGIN(write)             \
  Txn txn(db, write);                     \
  if (txn.status()) return txn.status(); \
  if (LSTATUS s2 = KeyAlive(db, keyId)) return s2;

extern "C" {

LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR lpClass, DWORD, REGSAM samDesired,
                               const LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
  if (!phkResult || !lpSubKey) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::vector<std::u16string> parts;
  if (LSTATUS s = SplitPath(lpSubKey, parts)) return s;
  TARN_REG_PROLOGUE(hKey)
  TARN_REG_BEGIN(true)
  sqlite3_int64 id = keyId;
  bool created = false;
  std::string cls = lpClass ? tarn_ToUtf8(NameOf(lpClass)) : std::string();
  for (const auto& p : parts) {
    sqlite3_int64 child = 0;
    LSTATUS s = FindChild(db, id, p, child);
    if (s == ERROR_FILE_NOT_FOUND) {
      if (!created && !(keyAccess & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
      Stmt st(db, "INSERT INTO keys(parent, name, fold, class, written) VALUES(?, ?, ?, ?, ?)");
      st.Int(1, id).Text(2, tarn_ToUtf8(p)).Text(3, Fold(p)).Text(4, cls).Int(5, Now());
      if (st.Step() != SQLITE_DONE) return DbError(st.rc());
      child = sqlite3_last_insert_rowid(db);
      created = true;
    } else if (s != ERROR_SUCCESS) {
      return s;
    }
    id = child;
  }
  if (LSTATUS s = txn.Commit()) return s;
  *phkResult = NewHandle(id, samDesired);
  if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (!phkResult) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  std::vector<std::u16string> parts;
  if (LSTATUS s = SplitPath(lpSubKey, parts)) return s;
  TARN_REG_PROLOGUE(hKey)
  TARN_REG_BEGIN(false)
  sqlite3_int64 id = 0;
  if (LSTATUS s = Walk(db, keyId, parts, id)) return s;
  txn.Commit();
  *phkResult = NewHandle(id, samDesired);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  std::lock_guard<std::mutex> lock(g_regMutex);
  sqlite3_int64 id;
  REGSAM access;
  if (LSTATUS s = KeyOf(hKey, id, access)) return s;
  auto* k = reinterpret_cast<KeyHandle*>(hKey);
  if (Handles().erase(k)) delete k;
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegFlushKey(HKEY hKey) {
  std::lock_guard<std::mutex> lock(g_regMutex);
  sqlite3_int64 id;
  REGSAM access;
  return KeyOf(hKey, id, access);
}

LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                              DWORD cbData) {
  if (!lpData && cbData) return ERROR_NOACCESS;
  std::u16string name = NameOf(lpValueName);
  if (name.size() > kMaxValueName) return ERROR_INVALID_PARAMETER;
  TARN_REG_PROLOGUE(hKey)
  if (!(keyAccess & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  TARN_REG_BEGIN(true)
  Stmt st(db,
          "INSERT INTO vals(key, name, fold, type, data) VALUES(?, ?, ?, ?, ?)"
          " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  st.Int(1, keyId).Text(2, tarn_ToUtf8(name)).Text(3, Fold(name)).Int(4, dwType).Blob(5, lpData, cbData);
  if (st.Step() != SQLITE_DONE) return DbError(st.rc());
  if (LSTATUS s = Touch(db, keyId)) return s;
  return txn.Commit();
}

LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                LPDWORD lpcbData) {
  if (lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  TARN_REG_PROLOGUE(hKey)
  if (!(keyAccess & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  TARN_REG_BEGIN(false)
  Value v;
  if (LSTATUS s = ReadValue(db, keyId, NameOf(lpValueName), v)) return s;
  txn.Commit();
  if (lpType) *lpType = v.type;
  return Deliver(v.data, lpData, lpcbData);
}

LSTATUS WINAPI RegGetValueW(HKEY hkey, LPCWSTR lpSubKey, LPCWSTR lpValue, DWORD dwFlags, LPDWORD pdwType,
                            PVOID pvData, LPDWORD pcbData) {
  if ((pvData && !pcbData) || !(dwFlags & RRF_RT_ANY) ||
      ((dwFlags & RRF_RT_REG_EXPAND_SZ) && !(dwFlags & RRF_NOEXPAND)))
    return ERROR_INVALID_PARAMETER;
  DWORD capacity = pcbData ? *pcbData : 0;
  auto fail = [&](LSTATUS s) {
    if ((dwFlags & RRF_ZEROONFAILURE) && pvData && capacity) std::memset(pvData, 0, capacity);
    return s;
  };
  HKEY key = hkey;
  bool opened = false;
  if (lpSubKey && *lpSubKey) {
    if (LSTATUS s = RegOpenKeyExW(hkey, lpSubKey, 0, KEY_QUERY_VALUE, &key)) return fail(s);
    opened = true;
  }
  DWORD type = 0, size = 0;
  LSTATUS s = RegQueryValueExW(key, lpValue, nullptr, &type, nullptr, &size);
  std::vector<BYTE> data(size);
  if (s == ERROR_SUCCESS) s = RegQueryValueExW(key, lpValue, nullptr, &type, data.data(), &size);
  if (opened) RegCloseKey(key);
  if (s != ERROR_SUCCESS) return fail(s);
  data.resize(size);

  if (type == REG_EXPAND_SZ && !(dwFlags & RRF_NOEXPAND)) {
    std::u16string text(data.size() / 2, u'\0');
    std::memcpy(text.data(), data.data(), text.size() * 2);
    text = text.c_str();
    DWORD n = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    std::u16string expanded(n, u'\0');
    ExpandEnvironmentStringsW(text.c_str(), expanded.data(), n);
    data.assign(reinterpret_cast<const BYTE*>(expanded.data()),
                reinterpret_cast<const BYTE*>(expanded.data()) + n * sizeof(WCHAR));
    type = REG_SZ;
  }
  DWORD bit = 0;
  switch (type) {
    case REG_NONE: bit = RRF_RT_REG_NONE; break;
    case REG_SZ: bit = RRF_RT_REG_SZ; break;
    case REG_EXPAND_SZ: bit = RRF_RT_REG_EXPAND_SZ; break;
    case REG_BINARY: bit = RRF_RT_REG_BINARY; break;
    case REG_DWORD: bit = RRF_RT_REG_DWORD; break;
    case REG_MULTI_SZ: bit = RRF_RT_REG_MULTI_SZ; break;
    case REG_QWORD: bit = RRF_RT_REG_QWORD; break;
    default: bit = 0; break;
  }
  bool any = (dwFlags & RRF_RT_ANY) == RRF_RT_ANY;
  if (!any && !(dwFlags & bit)) return fail(ERROR_UNSUPPORTED_TYPE);
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
    // Strings come back terminated (and a list with its closing empty string).
    if (data.size() % 2) data.push_back(0);
    auto nulAt = [&](size_t fromEnd) {
      return data.size() >= 2 * fromEnd && data[data.size() - 2 * fromEnd] == 0 &&
             data[data.size() - 2 * fromEnd + 1] == 0;
    };
    if (!nulAt(1)) data.insert(data.end(), {0, 0});
    if (type == REG_MULTI_SZ && !(data.size() >= 4 && nulAt(2))) data.insert(data.end(), {0, 0});
  }
  if (pdwType) *pdwType = type;
  LSTATUS r = Deliver(data, static_cast<LPBYTE>(pvData), pcbData);
  return r == ERROR_SUCCESS ? r : fail(r);
}

LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  TARN_REG_PROLOGUE(hKey)
  if (!(keyAccess & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  TARN_REG_BEGIN(true)
  Stmt st(db, "DELETE FROM vals WHERE key = ? AND fold = ?");
  st.Int(1, keyId).Text(2, Fold(NameOf(lpValueName)));
  if (st.Step() != SQLITE_DONE) return DbError(st.rc());
  if (sqlite3_changes(db) == 0) return ERROR_FILE_NOT_FOUND;
  if (LSTATUS s = Touch(db, keyId)) return s;
  return txn.Commit();
}

LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  if (!lpSubKey) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> parts;
  if (LSTATUS s = SplitPath(lpSubKey, parts)) return s;
  TARN_REG_PROLOGUE(hKey)
  TARN_REG_BEGIN(true)
  sqlite3_int64 id = 0;
  if (LSTATUS s = Walk(db, keyId, parts, id)) return s;
  if (IsRoot(id)) return ERROR_ACCESS_DENIED;
  Stmt children(db, "SELECT 1 FROM keys WHERE parent = ? LIMIT 1");
  children.Int(1, id);
  int rc = children.Step();
  if (rc == SQLITE_ROW) return ERROR_ACCESS_DENIED;  // only a key without subkeys may go
  if (rc != SQLITE_DONE) return DbError(rc);
  if (LSTATUS s = DeleteBelow(db, id, true)) return s;
  return txn.Commit();
}

LSTATUS WINAPI RegDeleteKeyExW(HKEY hKey, LPCWSTR lpSubKey, REGSAM, DWORD) { return RegDeleteKeyW(hKey, lpSubKey); }

LSTATUS WINAPI RegDeleteTreeW(HKEY hKey, LPCWSTR lpSubKey) {
  std::vector<std::u16string> parts;
  if (LSTATUS s = SplitPath(lpSubKey, parts)) return s;
  TARN_REG_PROLOGUE(hKey)
  TARN_REG_BEGIN(true)
  sqlite3_int64 id = 0;
  if (LSTATUS s = Walk(db, keyId, parts, id)) return s;
  bool withSelf = !parts.empty();
  if (!withSelf && !(keyAccess & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (withSelf && IsRoot(id)) return ERROR_ACCESS_DENIED;
  if (LSTATUS s = DeleteBelow(db, id, withSelf)) return s;
  if (!withSelf) {
    // The key itself stays, emptied of values as well as subkeys.
    Stmt st(db, "DELETE FROM vals WHERE key = ?");
    st.Int(1, id);
    if (st.Step() != SQLITE_DONE) return DbError(st.rc());
    if (LSTATUS s = Touch(db, id)) return s;
  }
  return txn.Commit();
}

LSTATUS WINAPI RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                             LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime) {
  if (!lpName || !lpcchName || lpReserved) return ERROR_INVALID_PARAMETER;
  TARN_REG_PROLOGUE(hKey)
  if (!(keyAccess & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  TARN_REG_BEGIN(false)
  Stmt st(db, "SELECT name, class, written FROM keys WHERE parent = ? ORDER BY fold, id LIMIT 1 OFFSET ?");
  st.Int(1, keyId).Int(2, dwIndex);
  int rc = st.Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return DbError(rc);
  std::string name = st.ColText(0), cls = st.ColText(1);
  sqlite3_int64 written = st.ColInt(2);
  txn.Commit();
  if (LSTATUS s = DeliverName(name, lpName, lpcchName)) return s;
  if (LSTATUS s = DeliverClass(cls, lpClass, lpcchClass)) return s;
  if (lpftLastWriteTime) *lpftLastWriteTime = ToFileTime(written);
  return ERROR_SUCCESS;
}

LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                             LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (!lpValueName || !lpcchValueName || lpReserved || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
  TARN_REG_PROLOGUE(hKey)
  if (!(keyAccess & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  TARN_REG_BEGIN(false)
  sqlite3_int64 written = 0;
  if (LSTATUS s4 = LastWrite(db, keyId, written)) return s4;
  KeyHandle* own = OwnHandle(hKey);
  const ValueWalk* walk = own ? &own->walk : nullptr;
  // The next index of an unchanged key is the first value after the last
  // one answered; any other index is counted from the start.
  const bool next = walk && walk->valid && walk->key == keyId && walk->written == written &&
                    walk->index != 0xFFFFFFFFu && dwIndex == walk->index + 1;
  Stmt st(db, next ? "SELECT name, type, data, seq FROM vals WHERE key = ? AND seq > ? ORDER BY seq LIMIT 1"
                   : "SELECT name, type, data, seq FROM vals WHERE key = ? ORDER BY seq LIMIT 1 OFFSET ?");
  st.Int(1, keyId).Int(2, next ? walk->seq : static_cast<sqlite3_int64>(dwIndex));
  int rc = st.Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return DbError(rc);
  std::string name = st.ColText(0);
  auto type = static_cast<DWORD>(st.ColInt(1));
  std::vector<BYTE> data = st.ColBlob(2);
  if (own) own->walk = {true, keyId, dwIndex, st.ColInt(3), written};
  txn.Commit();
  if (LSTATUS s = DeliverName(name, lpValueName, lpcchValueName)) return s;
  if (lpType) *lpType = type;
  return Deliver(data, lpData, lpcbData);
}

LSTATUS WINAPI RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  if (lpReserved) return ERROR_INVALID_PARAMETER;
  TARN_REG_PROLOGUE(hKey)
  if (!(keyAccess & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  TARN_REG_BEGIN(false)
  DWORD subKeys = 0, maxSub = 0, maxClass = 0, values = 0, maxValueName = 0, maxValue = 0;
  // The counts walk every subkey or value: a caller that asks only for the
  // class or the last write time (as a cache asks whether a key changed)
  // does not pay for them.
  if (lpcSubKeys || lpcbMaxSubKeyLen || lpcbMaxClassLen) {
    Stmt st(db, "SELECT name, class FROM keys WHERE parent = ?");
    st.Int(1, keyId);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
      ++subKeys;
      maxSub = std::max(maxSub, static_cast<DWORD>(tarn_FromUtf8(st.ColText(0)).size()));
      maxClass = std::max(maxClass, static_cast<DWORD>(tarn_FromUtf8(st.ColText(1)).size()));
    }
    if (rc != SQLITE_DONE) return DbError(rc);
  }
  if (lpcValues || lpcbMaxValueNameLen || lpcbMaxValueLen) {
    Stmt st(db, "SELECT name, length(data) FROM vals WHERE key = ?");
    st.Int(1, keyId);
    int rc;
    while ((rc = st.Step()) == SQLITE_ROW) {
      ++values;
      maxValueName = std::max(maxValueName, static_cast<DWORD>(tarn_FromUtf8(st.ColText(0)).size()));
      maxValue = std::max(maxValue, static_cast<DWORD>(st.ColInt(1)));
    }
    if (rc != SQLITE_DONE) return DbError(rc);
  }
  std::string cls;
  sqlite3_int64 written = 0;
  {
    Stmt st(db, "SELECT class, written FROM keys WHERE id = ?");
    st.Int(1, keyId);
    if (st.Step() != SQLITE_ROW) return DbError(st.rc());
    cls = st.ColText(0);
    written = st.ColInt(1);
  }
  txn.Commit();
  if (LSTATUS s = DeliverClass(cls, lpClass, lpcchClass)) return s;
  if (lpcSubKeys) *lpcSubKeys = subKeys;
  if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = maxSub;
  if (lpcbMaxClassLen) *lpcbMaxClassLen = maxClass;
  if (lpcValues) *lpcValues = values;
  if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = maxValueName;
  if (lpcbMaxValueLen) *lpcbMaxValueLen = maxValue;
  if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
  if (lpftLastWriteTime) *lpftLastWriteTime = ToFileTime(written);
  return ERROR_SUCCESS;
}

}  // extern "C"

LSTATUS tarn_RegReadValues(HKEY hKey, std::vector<TarnRegValue>* values, FILETIME* lastWrite) {
  if (!values) return ERROR_INVALID_PARAMETER;
  values->clear();
  TARN_REG_PROLOGUE(hKey)
  if (!(keyAccess & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  TARN_REG_BEGIN(false)
  sqlite3_int64 written = 0;
  if (LSTATUS s4 = LastWrite(db, keyId, written)) return s4;
  std::vector<TarnRegValue> read;
  Stmt st(db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY seq");
  st.Int(1, keyId);
  int rc;
  while ((rc = st.Step()) == SQLITE_ROW)
    read.push_back({tarn_FromUtf8(st.ColText(0)), static_cast<DWORD>(st.ColInt(1)), st.ColBlob(2)});
  if (rc != SQLITE_DONE) return DbError(rc);
  txn.Commit();
  *values = std::move(read);
  if (lastWrite) *lastWrite = ToFileTime(written);
  return ERROR_SUCCESS;
}

LSTATUS tarn_RegMoveKey(HKEY hKey, HKEY hNewParent, LPCWSTR lpNewName) {
  const std::u16string name = NameOf(lpNewName);
  if (name.empty() || name.size() > kMaxKeyName || name.find(u'\\') != std::u16string::npos)
    return ERROR_INVALID_PARAMETER;
  TARN_REG_PROLOGUE(hKey)
  if (!(keyAccess & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  sqlite3_int64 parentId = 0;
  REGSAM parentAccess = 0;
  if (LSTATUS s = KeyOf(hNewParent, parentId, parentAccess)) return s;
  if (!(parentAccess & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  if (parentId == kCurrentUserRoot)
    if (LSTATUS s = CurrentUserHive(db, parentId)) return s;
  TARN_REG_BEGIN(true)
  if (IsRoot(keyId)) return ERROR_ACCESS_DENIED;
  if (LSTATUS s = KeyAlive(db, parentId)) return s;
  // The new parent must not be the key itself or below it.
  for (sqlite3_int64 up = parentId; up != 0;) {
    if (up == keyId) return ERROR_INVALID_PARAMETER;
    Stmt st(db, "SELECT parent FROM keys WHERE id = ?");
    st.Int(1, up);
    if (st.Step() != SQLITE_ROW) return DbError(st.rc());
    up = st.ColInt(0);
  }
  sqlite3_int64 existing = 0;
  const LSTATUS found = FindChild(db, parentId, name, existing);
  if (found == ERROR_SUCCESS) return ERROR_ALREADY_EXISTS;
  if (found != ERROR_FILE_NOT_FOUND) return found;
  Stmt st(db, "UPDATE keys SET parent = ?, name = ?, fold = ?, written = ? WHERE id = ?");
  st.Int(1, parentId).Text(2, tarn_ToUtf8(name)).Text(3, Fold(name)).Int(4, Now()).Int(5, keyId);
  if (st.Step() != SQLITE_DONE) return DbError(st.rc());
  return txn.Commit();
}
