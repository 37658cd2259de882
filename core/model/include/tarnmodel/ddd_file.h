// Model file reader: loads a model database file (.DDD) and its shared model
// file into private memory copies and offers cursor-based, bounds-checked
// access to the header, the sections, the display texts and the record
// indexes. Record parsing sits on top of this (ddd_records.h).
#pragma once

#include <cstdint>

#include "tarnmodel/ddd_format.h"
#include "tarnplat/wintypes.h"

// Result codes of the reader.
enum DddResult : std::uint16_t {
  kDddOk = 0,
  kDddFailed = 1,    // missing argument, file not loaded, unreadable or invalid data
  kDddNotFound = 2,  // no such record, position or item
  kDddNoMemory = 4,
};

struct DddTextPool;

// One model file held in memory.
struct DddFile {
  BOOL loaded = FALSE;
  BYTE* data = nullptr;
  DWORD size = 0;
  DWORD cursor = 0;
  WORD tag = 0;  // 2 primary, 1 shared
  DWORD packedVersion = 0;
  DWORD formatNumber = 0;
  DddFile* primary = nullptr;  // for the shared file: the owner of the text pool
  DddTextPool* pool = nullptr;
  BOOL ownsPool = FALSE;
};

struct DddLiveRecords;

// Every record handed out starts with this head. Records are made with new
// and released with ddd_FreeRecordOfType; the reader keeps track of the
// records alive, so that its free never takes a plain buffer for a record
// or a record for a buffer.
struct DddRecord {
  WORD id = 0;
  WORD type = 0;
  WORD source = 0;  // file byte of the index entry that located it
  DddFile* file = nullptr;
  DddRecord();
  DddRecord(const DddRecord& o);
  DddRecord& operator=(const DddRecord& o);
  virtual ~DddRecord();

 private:
  friend struct DddLiveRecords;
  DddRecord* prevLive_ = nullptr;
  DddRecord* nextLive_ = nullptr;
};

// Record type 1: the header of a model file.
struct DddHeaderRecord : DddRecord {
  WCHAR* title = nullptr;
  WORD major = 0;
  WORD minor = 0;
  WORD build = 0;
  DWORD formatNumber = 0;
  WCHAR* modelName = nullptr;
  WCHAR* sharedName = nullptr;
  ~DddHeaderRecord() override;
};

// --- files ----------------------------------------------------------------
WORD ddd_LoadFile(LPCWSTR path, DddFile* file, DddFile* primary);
WORD ddd_OpenModelFiles(LPCWSTR dataFile, DddFile* primary, DddFile* shared);
WORD ddd_CloseFile(DddFile* file);
WORD ddd_CloseFilePair(DddFile* primary, DddFile* shared);

// Process-wide model-format number of the most recently opened primary file.
DWORD ddd_CurrentFormatNumber();
void ddd_SetCurrentFormatNumber(DWORD value);

// --- header ---------------------------------------------------------------
WORD ddd_ReadHeader(DddFile* file, DddHeaderRecord** out);
WORD ddd_ReadVersion(DddFile* file);
// Parses "prefix:MAJOR.MINOR.BUILD" within `length` bytes (or up to a NUL).
WORD ddd_ParseVersionText(const char* text, DWORD length, WORD* major, WORD* minor, WORD* build);
DWORD ddd_PackVersion(WORD major, WORD minor, WORD build);
WORD ddd_ReadFormatNumber(const BYTE* bytes, DWORD* out);

// --- cursor ---------------------------------------------------------------
WORD ddd_Seek(DddFile* file, int mode, LONG n);
WORD ddd_Read(DddFile* file, void* destination, DWORD n);
WORD ddd_SeekSectionArea(DddFile* file, DWORD n);
WORD ddd_SeekRecordDirectory(DddFile* file);

// --- sections -------------------------------------------------------------
const tarnmodel::SectionShape* ddd_FindSection(DddFile* file, int k);
WORD ddd_GetSectionCount(DddFile* file, int k);
WORD ddd_ReadSectionItem(DddFile* file, int k, DWORD itemSize, DWORD index, void* destination);
DWORD ddd_GetSectionValue(DddFile* file, int k, DWORD itemSize, DWORD index);
WORD ddd_ReadSectionArray(DddFile* file, int k, DWORD itemSize, WORD* count, BYTE** buffer);
WORD ddd_ReadSectionString(DddFile* file, int k, DWORD index, WCHAR** text);
WCHAR* ddd_GetSectionString(DddFile* file, int k, DWORD index);
WORD ddd_GetDriverFileName(DddFile* file, int selector, WCHAR** text);
WORD ddd_GetRegistryPath(DddFile* file, int selector, WCHAR** text);
WORD ddd_TestDeviceOptionBit(DddFile* primary, DddFile* shared, WORD functionId);

// --- record location ------------------------------------------------------
WORD ddd_GetRecordCount(DddFile* file, int kind);
WORD ddd_SeekKindIndex(DddFile* file, int kind, DWORD base);
WORD ddd_FindIndexEntryById(DddFile* file, int kind, WORD id);
WORD ddd_FindIndexEntryByPosition(DddFile* file, int kind, WORD position);
WORD ddd_LocateRecord(int mode, DddFile* primary, DddFile* shared, int indexFile, int kind, WORD key,
                      BYTE* fileByte);
WORD ddd_LocateRecordById(DddFile* primary, DddFile* shared, int indexFile, int kind, WORD id, WORD subIndex,
                          BYTE* fileByte);

// --- display texts --------------------------------------------------------
// `count` holds the stored byte count on entry and the byte length of the new
// string (terminator included) on success.
WORD ddd_ReadDisplayText(DddFile* file, DWORD* count, WCHAR** text);
void* ddd_AcquireTextBuffer(DddFile* file, DWORD bytes);
void ddd_ReleaseTextBuffer(DddFile* file, void* buffer);

// Strings, arrays and default values handed out by the reader and the record
// queries are plain buffers released with this (or ddd_FreeRecordOfType with
// type 0).
void ddd_FreeBuffer(void* buffer);

// --- host seams -----------------------------------------------------------
// Where the string-resource modules named by a model file are looked for: the
// deliverable's own directory. The deliverable installs its answer (with the
// trailing backslash); a test may point it at a folder of its own.
typedef BOOL (*DddModuleDirectoryFn)(WCHAR* buffer, DWORD sizeBytes);
void ddd_SetModuleDirectoryProvider(DddModuleDirectoryFn fn);
// Lock guarding file loading and the process-wide format number; the
// deliverable may route it to its own lock slot.
typedef void (*DddLockFn)();
void ddd_SetLoadLock(DddLockFn enter, DddLockFn leave);
