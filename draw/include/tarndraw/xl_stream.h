// The output stream of a print job. Every byte the graphics driver produces
// goes through one stream: buffered (2048 bytes), then to the spooler in
// pieces of at most 1,000,000 bytes, into the page store while a page is
// stored for replay, or into a file. A stream can also open an extra RAW
// job of its own on the same printer.
//
// A spooler send that fails ends the stream's sending for good: nothing is
// sent after it, not even the final flush of an aborted job, so the spooler
// job is cut short but never has a hole in it.
#pragma once

#include <cstdint>

#include "tarndraw/grow_array.h"
#include "tarndraw/page_store.h"
#include "tarndraw/temp_file.h"
#include "tarnplat/windows.h"

namespace tarndraw {

// XlOutputStream::mode.
inline constexpr std::uint16_t kStreamClosed = 0;
inline constexpr std::uint16_t kStreamSpooler = 1;
inline constexpr std::uint16_t kStreamPageStore = 2;
inline constexpr std::uint16_t kStreamFile = 3;

inline constexpr std::uint32_t kStreamBufferSize = 2048;
// Largest WritePrinter call.
inline constexpr std::uint32_t kSpoolerPieceMax = 1000000;
// Longest document name of an extra job, in characters.
inline constexpr int kRawJobNameChars = 256;

// spl_OpenFile flags.
inline constexpr std::uint32_t kFileCreateAlways = 1;  // else open always
inline constexpr std::uint32_t kFileReadOnly = 2;      // else read and write

}  // namespace tarndraw

struct XlOutputStream {
  std::uint16_t mode;            // kStreamClosed .. kStreamFile
  HANDLE destination;            // printer handle the data goes to
  std::uint16_t storeFirstPage;  // page number of the first stored page
  std::uint16_t storePageCount;  // pages completed in the store
  GrowArray pageInfo;            // one caller-defined record per stored page
  std::uint32_t fill;            // bytes in buffer
  std::uint8_t buffer[tarndraw::kStreamBufferSize];
  TempFile storeFile;
  HMODULE messageModule;         // texts of the write-failure messages
  HANDLE file;                   // output file of kStreamFile, INVALID_HANDLE_VALUE when none
  std::uint32_t messageTextId;   // text of the file-write failure message (0, or the form file's)
  GrowArray pageDescriptors;     // one PageDescriptor per stored page
  PageStoreIndex storeIndex;
  // Beyond the job's view of the stream:
  std::uint32_t sendFailed;      // 1 after a failed spooler send: nothing more is sent
  std::uint32_t ownsDestination; // 1 for an extra job opened by the stream itself
};

// A new closed stream (zero-filled), or null without memory.
XlOutputStream* spl_StreamCreate(HMODULE messageModule);
// Opens the stream on a printer handle (whose job the caller started).
int spl_StreamOpen(XlOutputStream* stream, HANDLE printer);
// Opens an extra RAW job named `documentName` on the printer of `printer`
// and makes it the destination. -1 (the stream stays closed) when the
// printer cannot be opened.
int spl_StreamOpenRawJob(XlOutputStream* stream, HANDLE printer, LPCWSTR documentName);
// Writes `length` bytes; the length, 0 for none, or -1 (stream closed, no
// bytes, or a failed flush or write).
std::int32_t spl_Write(XlOutputStream* stream, std::uint32_t length, const void* bytes);
// The free part of the buffer, for a writer that builds its bytes in place:
// `length` bytes placed there and then committed are buffered exactly as
// spl_Write of them would buffer them. Null (room 0) when the stream is
// closed. Nothing else may write to the stream between the two calls.
inline std::uint8_t* spl_BufferSpace(XlOutputStream* stream, std::uint32_t* room) {
  if (stream == nullptr || stream->mode == tarndraw::kStreamClosed) {
    *room = 0;
    return nullptr;
  }
  *room = tarndraw::kStreamBufferSize - stream->fill;
  return stream->buffer + stream->fill;
}
inline void spl_BufferCommit(XlOutputStream* stream, std::uint32_t length) { stream->fill += length; }
// Empties the buffer into the destination; 0 or -1. The buffer is empty
// afterwards whatever happened.
int spl_Flush(XlOutputStream* stream);
// Flushes (a file of kStreamFile is flushed and closed first), forgets the
// destination and closes; the flush's result.
int spl_StreamClose(XlOutputStream* stream);
// Flushes, then ends the extra job's page and document and closes its
// handle (all three are called); -1 when any failed, else the flush's result.
int spl_CloseRawJob(XlOutputStream* stream);
// Cancels the extra job instead: what is buffered is dropped, the job is
// deleted (AbortPrinter) rather than ended, and its handle closed; the
// stream is closed. -1 without an extra job or when a call failed.
int spl_AbortRawJob(XlOutputStream* stream);
// Closes an open stream, frees the page store and the stream.
void spl_StreamFree(XlOutputStream* stream);
// Flushes, then opens `path` (flags above) at its end and writes to it.
int spl_OpenFile(XlOutputStream* stream, LPCWSTR path, std::uint32_t flags);
// Flushes, closes the file and turns back to the spooler.
int spl_CloseFile(XlOutputStream* stream);
// From the spooler only: creates `path` and writes to it.
int spl_SwitchToFile(XlOutputStream* stream, LPCWSTR path);
// Flushes, then sets the mode; the flush's result.
int spl_SetMode(XlOutputStream* stream, std::uint16_t mode);

// Creates every folder level of `path` in turn (a drive "X:" and the server
// and share of "\\server\share" are skipped; '\', '/' and U+00A5 separate
// levels). 0; when a level cannot be made (other than that it exists) the
// user is warned: -1 for OK, -2 for Cancel.
int spl_CreatePathDirectories(HMODULE messageModule, LPCWSTR path);
