// Stored print files sent again: a file the driver wrote earlier (a form
// file of the overlay settings) goes to the printer as a new spooler job,
// its own PJL header replaced by a fresh one built from the current
// settings, its page data copied unchanged and its end completed with a new
// trailer when it needs one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

namespace tarnui {

// What scanning a stored file found.
enum FormFileKind : int {
  kFormFileUnusable = 0,
  kFormFileOverlay = 1,   // its header ends with a "@PL>" line
  kFormFileLanguage = 2,  // its header ends with a "@PJL ENTER LANGUAGE=" line
  kFormFileJobInfo = 3,   // its tail holds the job-information end line after the last universal exit
};

// The name of the stored file to send (a text of at most 8 characters).
inline constexpr std::uint16_t kFidSubmitFileName = 338;
// Results of evt_SubmitPrintFile.
inline constexpr int kSubmitSent = 0;
inline constexpr int kSubmitFailed = -1;
inline constexpr int kSubmitNoFile = -2;
// Parts written by evt_WriteFileJobHeader.
inline constexpr int kFileJobHeader = 0;
inline constexpr int kFileJobTrailer = 1;

// Limits of the scan: a header line, the tail searched for the last
// universal exit; pieces of the copy; the job identity; the job-information
// block.
inline constexpr std::size_t kPrintFileLineMax = 1024;
inline constexpr std::size_t kPrintFileTailBytes = 1024;
inline constexpr DWORD kPrintFileCopyPiece = 512;
inline constexpr std::size_t kFileJobIdentityBytes = 64;
inline constexpr std::uint32_t kFileJobInfoBlockBytes = 1025;
// The page description the job-information block names for a stored file:
// its kind and version.
inline constexpr std::int32_t kFilePdlKind = 1;
inline constexpr int kFilePdlVersion[3] = {1, 8, 2};

inline constexpr char kOverlayHeaderLine[] = "@PL>";
inline constexpr char kLanguageHeaderLine[] = "@PJL ENTER LANGUAGE=";
inline constexpr char kJobInfoEndLine[] = "@PJL COMMENT QVJOBINFO END";
inline constexpr char kUniversalExit[] = "\x1B%-12345X";

}  // namespace tarnui

// The stored file's path: the form file folder (setting 1829), a backslash
// unless it ends with one, the file name (setting 338), "." and the form
// file extension. False when the name is empty or not a plain file name
// (a separator, a drive, a wildcard, "." or "..", a control character):
// the name comes with the settings and must not lead the path elsewhere.
bool evt_BuildStoredFilePath(void* devmode, void* printerData, std::u16string* path);

// Sends the file as a new job of the printer: kSubmitSent, kSubmitNoFile
// when it cannot be opened, kSubmitFailed otherwise (the job aborted).
int evt_SubmitPrintFile(DddContext* model, void* devmode, void* printerData, LPCWSTR filePath, LPCWSTR printerName,
                        LPCWSTR portName);
// Finds where the file's data starts (after its header line) and ends (its
// last universal exit), and its kind. 1 found, 0 not a usable file.
int evt_ScanPrintFile(HANDLE file, std::uint64_t* fileSize, std::uint64_t* dataStart, std::uint64_t* dataEnd,
                      int* kind);
// Writes the job's header (part kFileJobHeader, with the document monitor's
// job identity when given) or its trailer of the given kind
// (kFormFileJobInfo: the universal exit, a job-information block and the
// end-of-job line; else the standard trailer). 1 when written in full.
int evt_WriteFileJobHeader(DddContext* model, void* devmode, void* printerData, HANDLE printer,
                           const char* jobIdentity, int part, int trailerKind);
// Registers the job with the document monitor; its client handle (the
// identity in `jobIdentity`, kFileJobIdentityBytes) or null.
HANDLE evt_RegisterFileJob(char* jobIdentity, void* devmode, void* printerData, LPCWSTR printerName,
                           LPCWSTR portName);
