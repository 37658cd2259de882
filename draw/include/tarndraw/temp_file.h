// Temporary files of the graphics driver (the page store's file among them):
// a file with its path, its logical size and a read/write position, made
// with the driver's own temporary names. A write that fails asks the user
// whether to retry; after Cancel the file refuses every operation until it is
// deleted or created again.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"

namespace tarndraw {
inline constexpr int kTempFilePathChars = 260;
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
// sweep flag asks for left-over files of ended jobs to be removed first.
int spl_TempFileInit(TempFile* file, int sweep, HMODULE messageModule);
// Deletes a file the record still holds, then creates a new one under a
// fresh temporary name (create always, read and write, not shared). 0, or
// -1 with an empty path when no name or no file can be had.
int spl_TempFileCreate(TempFile* file);
// Closes and deletes the file and initialises the record again; 0 when
// both worked.
int spl_TempFileDelete(TempFile* file);
// 1 when a file is open and usable, else -1.
int spl_TempFileIsOpen(const TempFile* file);
// Writes at the position and moves it; the size grows with it. The bytes
// written (all of them), or -1: not open or usable, the file would pass
// 4 GiB - 1 (offsets are 32-bit), or the user cancelled a failed write.
std::int32_t spl_TempFileWrite(TempFile* file, const void* bytes, std::uint32_t length);
// Reads `length` bytes at the position (which must stay within the size)
// and moves it; the bytes read, or -1.
std::int32_t spl_TempFileRead(TempFile* file, void* buffer, std::uint32_t length);
// Sets the position (0 .. size); the new position, or -1.
std::int64_t spl_TempFileSeek(TempFile* file, std::uint32_t offset);
// Sets the position to the end of the file; the new position, or -1.
std::int64_t spl_TempFileSeekEnd(TempFile* file);
std::uint32_t spl_TempFileSize(const TempFile* file);
