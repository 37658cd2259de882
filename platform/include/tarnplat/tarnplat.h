// The platform's own functions: data directory and path mapping, settings
// that tests change, helpers shared by later platform pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnplat/wintypes.h"

// --- data directory and paths -------------------------------------------------------
// <root> is $TARN_ROOT if set, else $XDG_DATA_HOME/tarn, else
// ~/.local/share/tarn. It is read once and cached until tarn_ResetPlatform().
std::string tarn_GetRoot();

// Windows-style path to Linux path. "Z:\a\b" -> "/a/b", "C:\x" ->
// "<root>/drive_c/x"; '\' and '/' both separate; "." and ".." are resolved
// and never climb above the drive; a path rooted without a drive ("\x",
// "/tmp/x") is on Z:, so Linux absolute paths pass through unchanged; a
// relative path stays relative to the current directory.
// Answers false (with *error set to a Win32 code when error is given) for
// other drives, UNC names and embedded NULs. Names are case-sensitive on
// disk: the mapping keeps case as given.
bool tarn_MapPath(std::u16string_view windowsPath, std::string& linuxPath, DWORD* error = nullptr);
// Linux path (made absolute against the current directory) to Windows
// style: under <root>/drive_c -> "C:\...", anything else -> "Z:\...".
std::u16string tarn_UnmapPath(std::string_view linuxPath);

// --- settings tests change ------------------------------------------------------------
// Forgets cached settings and state tied to the data directory: the root,
// the registry connection (open registry key handles become invalid), the
// ANSI code page and time scale read from the environment or set by the
// functions below. Test helpers call it after changing TARN_ROOT.
void tarn_ResetPlatform();

// The ANSI code page ($TARN_ANSI_CODEPAGE, default 1252). Setting 0 returns
// to the environment's choice. Answers FALSE for a code page iconv lacks.
BOOL tarn_SetAnsiCodePage(UINT codePage);

// Time scale ($TARN_TIME_SCALE, a test switch read only in a build with the
// tests; default 1; must be > 0). Setting <= 0
// returns to the environment's choice.
double tarn_GetTimeScale();
void tarn_SetTimeScale(double scale);
// The real duration of a wait of `ms` milliseconds: ms * scale rounded up,
// so a non-zero wait stays non-zero; INFINITE stays INFINITE and a finite
// wait never becomes INFINITE. Every wait of the platform goes through it.
DWORD tarn_ScaleMilliseconds(DWORD ms);

// The platform's own device waits that CancelSynchronousIo can end: the
// wait marks itself with tarn_BeginCancellableIo, looks at tarn_IoCancelled
// between its steps and ends with tarn_EndCancellableIo. Any thread's wait
// can be: one the platform did not make gets its thread object at
// tarn_BeginCancellableIo (see DuplicateHandle).
void tarn_BeginCancellableIo();
bool tarn_IoCancelled();
void tarn_EndCancellableIo();

// A fixed clock for tests: $TARN_FIXED_CLOCK holds a local time
// "YYYY-MM-DDTHH:MM:SS[.mmm]", a tick count ",<ticks>", or both
// ("2026-12-13T18:30:05,1234"). With a time, GetLocalTime answers it and
// GetSystemTime the same moment in UTC (by the local time zone); with a tick
// count, GetTickCount64 answers it and GetTickCount its low 32 bits. The
// variable is read at every call, so every copy of the platform in the
// process (and every program started from it) sees the same clock. A
// malformed value is ignored: the clocks run. Waits, Sleep and file times
// keep running either way. Only a build with the tests (TARN_BUILD_TESTS)
// reads the variable; elsewhere the clocks always run.
// tarn_SetFixedClock sets the variable from `local` and `ticks` (either may
// be null; both null removes it and the clocks run again); FALSE with
// ERROR_INVALID_PARAMETER for an impossible date. Change it only while no
// other thread reads the clock.
BOOL tarn_SetFixedClock(const SYSTEMTIME* local, const ULONGLONG* ticks);

// --- the logged-on user ------------------------------------------------------------------
// The logon name that GetUserNameW answers and whose registry hive
// HKEY_CURRENT_USER opens (HKEY_USERS\<name>; ".DEFAULT" for an empty name):
// $TARN_USER_NAME (a test switch, read only in a build with the tests), else
// the account the process runs as. Setting it lets one
// process act as several users over the same HKEY_LOCAL_MACHINE and printer
// data; an empty name makes GetUserNameW fail. Reset returns to the default.
std::u16string tarn_GetUserName();
void tarn_SetUserName(std::u16string_view name);
void tarn_ResetUserName();

// --- the computer name -------------------------------------------------------------------
// Fixes the name GetComputerNameA/W answer ($TARN_COMPUTER_NAME, which every
// copy of the platform and every program started from this one reads at each
// call; a test switch, read only in a build with the tests); an empty name
// makes them answer an empty name, null returns to the host's name. Change it
// only while no other thread reads it.
void tarn_SetComputerName(const char16_t* name);

// --- modules ---------------------------------------------------------------------------
// Adds an entry-point name tried when a module has no DllMain (for modules
// whose entry point is, for example, "DllInitialize"). A module may instead
// export `extern "C" const char TarnModuleEntryName[] = "...";`.
void tarn_SetModuleEntryName(const char* entryName);

// A module loaded with LOAD_LIBRARY_AS_DATAFILE or LOAD_LIBRARY_AS_IMAGE_RESOURCE
// is the file's bytes, read-only and mapped; no code of it runs. These answer
// the bytes for a resource reader (nullptr for other handles).
bool tarn_IsDataModule(HMODULE module);
const BYTE* tarn_GetDataModuleImage(HMODULE module, SIZE_T* size);
// Which load of a data module `module` is: a number no other load in the
// process has, so that a reader may keep what it read from the file while
// this load lives, even if the handle is later freed and handed out again
// for another file. 0 for other handles.
ULONGLONG tarn_GetDataModuleLoad(HMODULE module);

// --- files every copy of the platform reaches ----------------------------------------------
// A file HANDLE lives in the handle table of the copy of the platform that
// opened it. A file other copies must reach as well (a print job's spool
// file, which a driver writes through the host's printer handle) leaves that
// table: tarn_DetachFile takes a regular file's descriptors out of its handle,
// which is then gone, while the file stays open with its share modes (they
// live in the descriptors' locks). The descriptors are plain numbers, so any
// copy writes and closes the file. Handles of anything but a regular file,
// and delete-on-close handles, are refused (ERROR_NOT_SUPPORTED).
struct TarnDetachedFile {
  int fd;      // -1: none
  int lockFd;  // carries the share-mode locks when fd cannot (it is not open for reading); else -1
};
BOOL tarn_DetachFile(HANDLE file, TarnDetachedFile* out);
// WriteFile at the file's position.
BOOL tarn_WriteDetachedFile(const TarnDetachedFile* file, LPCVOID buffer, DWORD toWrite, LPDWORD written);
// CloseHandle: the descriptors are closed (and set to -1), the share modes end.
BOOL tarn_CloseDetachedFile(TarnDetachedFile* file);

// --- files made beside their place and renamed into it --------------------------------------
// A file that must be whole or absent (a copy, an installed module, a
// saved setting) is written beside its place under a name of its writer's
// own, `path` + `marker` + the writer's process id (+ anything after a
// '-'), and renamed over `path` once whole. A writer that is killed on the
// way leaves that file behind: the next writer of the same path removes the
// ones whose process has ended (those of live writers stay).
std::string tarn_StagingName(const std::string& path, std::string_view marker);
void tarn_RemoveEndedStaging(const std::string& path, std::string_view marker);
// A whole file's new contents on their way to `path`. Only a regular file,
// or a name nothing has yet, is replaced by a file renamed over it: a device
// (such as /dev/null) or a named pipe the path names is written straight
// into, and a symbolic link is followed, so that the file it leads to gets
// the contents and the link stays. The staged file has no name while it is
// written (a writer killed on the way leaves nothing); it is given its
// staging name only to be renamed over the target, and only where the file
// system cannot make nameless files is it written under that name.
struct TarnWholeFile {
  int fd = -1;
  std::string target;  // where the contents end: `path` with its symbolic links followed
  bool inPlace = false;  // written straight into `target`
  bool named = false;    // the staged file already carries `staged` as its name
  bool keepsMode = false;  // it replaces a file and was given that file's mode
  std::string staged;
};
// Opens where `path`'s new contents are written; false with errno set when
// it cannot be (EISDIR for a folder, EACCES for a file the user may not
// write as an open for writing would decide it, or that has no write bit
// for its owner, which is then left as it is). A file replaced keeps its
// owner, group and mode; a new one gets `mode` (as open's). A file of
// another owner that this user may write but cannot give back to its owner
// (only root can) is written straight into instead. A named pipe that nobody reads yet is
// waited for, and the wait is said on standard error ("PROGRAM: waiting for
// a reader of PATH").
// `wanted`, when given, is asked while a pipe waits for its reader: once it
// answers false the wait ends, false with errno ECANCELED.
bool tarn_OpenWholeFile(const std::string& path, std::string_view marker, unsigned mode, TarnWholeFile* file,
                        const std::function<bool()>& wanted = {});
// Opens the named pipe `path` to write into as tarn_OpenWholeFile does: one
// nobody reads yet is waited for while `wanted` (when given) answers true;
// -1 with errno set (ECANCELED: `wanted` gave up).
int tarn_OpenPipeForWriting(const std::string& path, const std::function<bool()>& wanted = {});
// Writes all `size` bytes to `fd`; 0, or the errno of what stopped it
// (ENOSPC for a write that took nothing). A pipe whose reader went away
// gives EPIPE rather than a SIGPIPE that ends the process.
int tarn_WriteAll(int fd, const void* data, std::size_t size);
// Ends the writing begun by tarn_OpenWholeFile. `whole`: the contents are
// complete; a staged file is flushed to the disk (when `flush`), closed and
// renamed over its target. Otherwise it is dropped. 0, or the errno of what
// failed (the target then as it was).
int tarn_CloseWholeFile(TarnWholeFile* file, bool whole, bool flush);
// Whether tarn_OpenWholeFile could put a file at `path` now (its folder
// exists and takes new files; `path` is no folder, nor a file this user may
// not write); false with errno set when not. Nothing is left behind.
bool tarn_CanReplaceWholeFile(const std::string& path);
// The same for CopyFileW and the Windows-style `path`; FALSE with the
// reason as the last error.
BOOL tarn_CanReplaceFile(LPCWSTR path);
// Puts `size` bytes at the Windows-style `path` as CopyFileW (not failing
// for a file there) puts a copy: with the same refusals and last errors, a
// file replaced whole through tarn_OpenWholeFile (flushed before it takes
// the old one's place), a device or pipe written into, a link followed. The
// contents come from memory, so a writer ended at any moment leaves no file
// of its own anywhere but, between the naming and the renaming of the new
// file, that file beside `path` (the next writer of `path` removes it).
// TRUE when written; FALSE with the last error (ERROR_NO_DATA: a pipe's
// reader went away before it had every byte).
BOOL tarn_WriteWholeFile(LPCWSTR path, const void* data, std::size_t size);
// CopyFileW (not failing where newName exists) for a copy its caller may
// give up: `wanted` is asked before each piece and while a named pipe waits
// for its reader, and once it answers false the copy stops (a file being
// replaced stays as it was). ERROR_SUCCESS, ERROR_CANCELLED when `wanted`
// gave up, else CopyFileW's error.
DWORD tarn_CopyFileWhile(LPCWSTR existing, LPCWSTR newName, const std::function<bool()>& wanted);
// True when no process of that id runs any more (false for id 0): none has
// it, or its process ended and waits for its parent, or (with startTicks,
// from tarn_ProcessStartTicks) the id now names one started at another time.
bool tarn_ProcessEnded(DWORD pid, ULONGLONG startTicks = 0);
// When the process of that id started (clock ticks after boot); 0 when
// unknown.
ULONGLONG tarn_ProcessStartTicks(DWORD pid);

// --- text ------------------------------------------------------------------------------
// Private heaps (HeapCreate) of this copy of the platform that are not yet
// destroyed, for leak checks.
std::size_t tarn_CountHeaps();
// Threads, events and mutexes of this process (every copy's) not yet freed:
// an object goes with its last handle, a thread once it has also ended.
std::size_t tarn_CountKernelObjects();

// A command line split into arguments as the C runtime's start-up code
// splits it: blanks (space, tab) separate arguments outside quotes; a quote
// begins or ends a quoted part; inside one, two quotes give one quote; 2n
// backslashes before a quote give n and the quote keeps its meaning, 2n+1
// give n and a literal quote; other backslashes stand as they are. The first
// argument, the program, ends at its closing quote or the first blank and
// takes backslashes literally.
std::vector<std::u16string> tarn_SplitCommandLine(std::u16string_view line);

std::string tarn_ToUtf8(std::u16string_view text);  // invalid UTF-16 becomes U+FFFD
std::u16string tarn_FromUtf8(std::string_view text);  // invalid UTF-8 becomes U+FFFD
// The system's case mapping (what CharUpperW and CharLowerW do): ASCII,
// Latin-1, Latin Extended-A, Greek, Cyrillic, full-width Latin.
WCHAR tarn_ToUpperW(WCHAR c);
WCHAR tarn_ToLowerW(WCHAR c);
// A-Z to a-z (a-z to A-Z); every other unit stays as it is.
constexpr WCHAR tarn_AsciiToLowerW(WCHAR c) {
  return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c;
}
constexpr WCHAR tarn_AsciiToUpperW(WCHAR c) {
  return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - u'a' + u'A') : c;
}

// How two texts compare without regard to case.
//  kSystem: units upper-cased by tarn_ToUpperW, as Windows compares file
//    names, kernel object names, port and monitor names (CompareStringOrdinal
//    with bIgnoreCase).
//  kAscii: only A-Z meet a-z; every other unit must be the same. For protocol
//    keys and names, and for checks that must not let a letter outside ASCII
//    stand for another (a path that must lie under a folder): texts the same
//    under kAscii are the same under kSystem, never the other way round.
enum class TarnCaseRule { kAscii, kSystem };
bool tarn_SameNoCase(std::u16string_view a, std::u16string_view b, TarnCaseRule rule);
// text begins with prefix (an empty prefix begins every text).
bool tarn_StartsWithNoCase(std::u16string_view text, std::u16string_view prefix, TarnCaseRule rule);

// A text in a code page (CP_ACP: the ANSI code page) and back: whole texts
// without a terminator; an empty text gives an empty one. Without strict a
// character the code page lacks becomes its default character (or a best
// fit); with strict it fails the conversion instead (for UTF-8: a lone
// surrogate). False, with out emptied, when the code page is not one the
// platform has or the text does not convert.
bool tarn_ToCodePage(UINT codePage, std::u16string_view text, std::string* out, bool strict = false);
// The code page a caller's number stands for: UTF-8 and the code pages the
// platform has as they are, anything else (0, CP_ACP, one it lacks) the
// ANSI code page.
UINT tarn_ResolveCodePage(UINT codePage);
bool tarn_FromCodePage(UINT codePage, std::string_view bytes, std::u16string* out);

// --- records shared by every copy of the platform in this process ------------------------
// Each deliverable links a copy of the platform of its own, yet some state is
// one per process, as on Windows: global memory, the last error of a thread,
// the graphics engine's object count. It lives in a record in process memory
// that the first copy to need it publishes in an environment variable as
// "<stamp>:<address>"; the other copies adopt it. The stamp is the process's
// AT_RANDOM bytes, which the kernel renews on every exec, so a program this
// one starts (inheriting the variable) never adopts an address of ours; a
// forked child shares the memory and the stamp alike.
//
// Every such record starts with this header; a published record is adopted
// only when both fields match what the adopting copy expects.
struct TarnProcessRecordHeader {
  std::uint64_t magic;
  std::uint64_t size;  // of the whole record
};
// The record published under `variable` for this process, or else the one
// `create` makes (its header filled in), which is then published. Two copies
// publishing at the same moment: the record whose address stayed wins and
// the other goes to `destroy`. Null only when `create` answers null. Records
// are never freed: copies may use them until the process ends.
// Marks a block a copy of the platform keeps until the process ends (a table
// of its own) as meant to stay: once the module whose copy made it is
// unloaded nothing the leak checker can see points at it any more.
void tarn_KeepUntilProcessEnds(const void* block);
template <class T>
T* tarn_Kept(T* block) {
  tarn_KeepUntilProcessEnds(block);
  return block;
}

void* tarn_ProcessRecord(const char* variable, std::uint64_t magic, std::size_t size, void* (*create)(),
                         void (*destroy)(void*));

// The variables the records are published in. The first copy of the
// platform in a process adds them all, empty, when it is loaded (before any
// thread of a program runs, in the program's own copy): a record published
// later then replaces the value of a variable already there. Adding a
// variable can move the environment's table while another thread's getenv
// walks it; replacing a value cannot.
inline constexpr char kTarnRecordGlobalHeap[] = "TARN_GLOBAL_HEAP";
inline constexpr char kTarnRecordLastError[] = "TARN_LAST_ERROR";
inline constexpr char kTarnRecordKernelObjects[] = "TARN_KERNEL_OBJECTS";
inline constexpr char kTarnRecordDataModules[] = "TARN_DATA_MODULES";
inline constexpr char kTarnRecordEngineObjects[] = "TARN_ENGINE_OBJECTS";
inline constexpr char kTarnRecordEngineBlits[] = "TARN_ENGINE_BLITS";
inline constexpr char kTarnRecordInstalledFonts[] = "TARN_INSTALLED_FONTS";
inline constexpr char kTarnRecordGdiFront[] = "TARN_GDI_FRONT";
inline constexpr char kTarnRecordSpoolerHandles[] = "TARN_SPOOLER_HANDLES";
inline constexpr char kTarnRecordNextGuids[] = "TARN_NEXT_GUIDS";
inline constexpr char kTarnRecordWindowTable[] = "TARN_WINDOW_TABLE";
inline constexpr char kTarnRecordWindowModel[] = "TARN_WINDOW_MODEL";
inline constexpr char kTarnRecordLoadHooks[] = "TARN_LOAD_HOOKS";
inline constexpr const char* kTarnRecordVariables[] = {
    kTarnRecordGlobalHeap,     kTarnRecordLastError,     kTarnRecordKernelObjects, kTarnRecordDataModules,
    kTarnRecordEngineObjects,  kTarnRecordEngineBlits,   kTarnRecordInstalledFonts, kTarnRecordGdiFront,
    kTarnRecordSpoolerHandles, kTarnRecordNextGuids,     kTarnRecordWindowTable,   kTarnRecordWindowModel,
    kTarnRecordLoadHooks};

// Calls `hook` after every code module any copy of the platform in this
// process loads for the first time (its static objects made), on the
// loading thread; a hook given twice is kept once. For what must be done
// again whenever modules came in, such as registering a handler of the
// process's end that has to run before theirs. False when no slot is left.
// The hook is forgotten when the module whose code it is goes
// (tarn_ForgetModuleLoadHook from its unload).
bool tarn_CallAfterModuleLoads(void (*hook)());
void tarn_ForgetModuleLoadHook(void (*hook)());
