// Temporary files of the graphics driver (the page store's file among them):
// a file with its path, its logical size and a read/write position, made
// with the driver's own temporary names. A write that fails asks the user
// whether to retry; after Cancel the file refuses every operation until it is
// deleted or created again.
//
// Every temporary file that exists has a record in the machine's registry:
// the key HKEY_LOCAL_MACHINE\<root>\TempFile\<path, '\' written as '/'>
// whose default value is its local creation time "[yyyy,mm/dd,hh:mm:ss]".
// A job that ends without deleting its files leaves their records, and the
// next stream that opens sweeps them (spl_TempFileInit with the sweep flag).
#pragma once

#include <cstdint>
#include <string>

#include "tarndm/driver_key.h"
#include "tarnplat/windows.h"

namespace tarndraw {
inline constexpr int kTempFilePathChars = 260;
// The registry root of the records (kept in at most this many characters),
// until a model names its own (model section 30, string 0).
inline constexpr int kTempFileRootChars = 127;
// The root is joined to the records' key with one backslash whether or not
// it ends with one.
inline constexpr const WCHAR* kTempFileDefaultRoot = kDriverRegistryKey;
// The key under the root that holds one record per temporary file.
inline constexpr WCHAR kTempFileRecordsKey[] = u"TempFile";
// How often a failed write of a driver's file is tried again where nobody
// can answer the question (a batch tool or service, whose answers come from
// a script): a disk that stays full ends the job there. Where a person
// answers, every OK writes again: they may have freed the disk meanwhile.
inline constexpr int kMaxWriteRetries = 3;
// Whether a write that has already been tried again `retries` times may ask
// the user once more.
bool MayAskToRetryWrite(int retries);
}  // namespace tarndraw

struct TempFile {
  HMODULE messageModule;  // where the write-failure texts come from; may be null
  HANDLE handle;          // INVALID_HANDLE_VALUE when no file is open
  WCHAR path[tarndraw::kTempFilePathChars];  // empty when none
  std::uint32_t size;      // highest byte offset written
  std::uint32_t position;  // current read/write offset
  std::uint32_t usable;    // 1 while the file may be read and written
  // Beyond the record's view: where the handle's file pointer is known to
  // be, -1 when a failed call may have left it anywhere. A seek to where it
  // already is (the page store appends at the end again and again) costs
  // no call then.
  std::int64_t pointer;
};

// No file, empty path, size and position 0, not usable, module kept. The
// sweep flag asks for left-over files of ended jobs to be removed first
// (spl_TempFileSweep; its result does not change this one's).
int spl_TempFileInit(TempFile* file, int sweep, HMODULE messageModule);
// Deletes a file the record still holds, then creates a new one under a
// fresh temporary name (create always, read and write, not shared). 0, or
// -1 with an empty path when no name or no file can be had. The file's
// registry record is added; a file whose record cannot be written still
// serves the job (it is only not swept should the job die).
int spl_TempFileCreate(TempFile* file);
// Closes and deletes the file, then removes its registry record (only when
// the file is gone, so that a file still there is swept later), and
// initialises the record again; 0 when all of it worked.
int spl_TempFileDelete(TempFile* file);
// 1 when a file is open and usable, else -1.
int spl_TempFileIsOpen(const TempFile* file);
// Writes at the position and moves it; the size grows with it. The bytes
// written (all of them), or -1: not open or usable, the file would pass
// 4 GiB - 1 (offsets are 32-bit), or the user cancelled a failed write (or,
// where nobody can answer, it failed again after kMaxWriteRetries retries);
// then the write's error
// (ERROR_DISK_FULL when it gave none) is the last error.
std::int32_t spl_TempFileWrite(TempFile* file, const void* bytes, std::uint32_t length);
// Reads `length` bytes at the position (which must stay within the size)
// and moves it; the bytes read, or -1.
std::int32_t spl_TempFileRead(TempFile* file, void* buffer, std::uint32_t length);
// Sets the position (0 .. size); the new position, or -1.
std::int64_t spl_TempFileSeek(TempFile* file, std::uint32_t offset);
// Sets the position to the end of the file; the new position, or -1.
std::int64_t spl_TempFileSeekEnd(TempFile* file);
std::uint32_t spl_TempFileSize(const TempFile* file);

// Replaces the registry root of the records (process-wide; at most 127
// characters are kept). 0, or -1 for a null root.
int spl_TempFileSetRegistryRoot(const WCHAR* root);
// The key of the record of `path` under the current root, e.g.
// "Software\...\TempFile\C:/TEMP/QVP1A2.tmp" (exactly one backslash
// between the root and "TempFile").
std::u16string spl_TempFileRecordKey(const WCHAR* path);
// Adds (or refreshes) and removes the record of `path`; 0 or -1. Removing a
// record that is already gone (another process swept it) is not an error.
int spl_TempFileAddRecord(const WCHAR* path);
int spl_TempFileRemoveRecord(const WCHAR* path);
// Removes the records of files left over by jobs that ended without deleting
// them. A recorded file that is gone or cannot be opened (another job holds
// it without sharing) loses its record; one that can be opened is deleted
// with its record, unless it is still in use (the delete fails: record and
// file stay for a later sweep). Only the driver's own temporary files are
// ever deleted (directly in the temporary folder, named as the driver names
// them); a record naming any other file is removed and the file left alone.
// 0 when every record was looked at, -1 when the records cannot be opened or
// listed or one cannot be removed.
int spl_TempFileSweep();
