// Whole images as one baseline JPEG: libjpeg writes through a destination
// manager of our own into the image cache's temporary file, and the JPEG is
// read back and sent only when it is smaller than the raw rows. libjpeg's
// own error handling ends the process; ours returns to the compressor, and
// that image goes out without JPEG.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
// The library's message codes (the file-write error among them).
#include <jerror.h>

#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/image.h"
#include "tarnrender/render.h"

using namespace tarnrender;

namespace {

struct JpegDestination {
  jpeg_destination_mgr manager;  // first: the library sees only this
  std::uint32_t total;
  TempFile* file;
  std::uint32_t position;
  JOCTET* buffer;
};

struct JpegErrors {
  jpeg_error_mgr manager;  // first: the library sees only this
  std::jmp_buf back;
};

// Only trivially destructible objects live across the jump.
[[noreturn]] void ErrorExit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  std::longjmp(errors->back, 1);
}

// A printer driver has no console: library messages are dropped.
void OutputMessage(j_common_ptr /*info*/) {}

void WriteOut(j_compress_ptr info, std::uint32_t length) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  if (spl_TempFileSeek(dest->file, dest->position) < 0 ||
      spl_TempFileWrite(dest->file, dest->buffer, length) != static_cast<std::int32_t>(length)) {
    info->err->msg_code = JERR_FILE_WRITE;
    (*info->err->error_exit)(reinterpret_cast<j_common_ptr>(info));
  }
  dest->position += length;
  dest->total += length;
}

void DestInit(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  dest->buffer = static_cast<JOCTET*>(
      (*info->mem->alloc_small)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, kJpegBufferBytes));
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kJpegBufferBytes;
  dest->total = 0;
}

boolean DestEmpty(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  WriteOut(info, kJpegBufferBytes);
  dest->manager.next_output_byte = dest->buffer;
  dest->manager.free_in_buffer = kJpegBufferBytes;
  return TRUE;
}

void DestTerm(j_compress_ptr info) {
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  const auto used = static_cast<std::uint32_t>(kJpegBufferBytes - dest->manager.free_in_buffer);
  if (used != 0) WriteOut(info, used);
}

void DestSetup(j_compress_ptr info, TempFile* file) {
  if (info->dest == nullptr) {
    info->dest = static_cast<jpeg_destination_mgr*>((*info->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(JpegDestination)));
  }
  auto* dest = reinterpret_cast<JpegDestination*>(info->dest);
  dest->manager.init_destination = DestInit;
  dest->manager.empty_output_buffer = DestEmpty;
  dest->manager.term_destination = DestTerm;
  dest->file = file;
  dest->position = 0;
  dest->total = 0;
}

// Where the compressor reads its rows: `stride` bytes apart from `first`.
// With a palette, each row of indices is mapped through it into `scanline`
// (width bytes) on the way; the rows themselves are only read.
struct JpegRows {
  const std::uint8_t* first;
  std::ptrdiff_t stride;
  const std::uint8_t* palette;
  std::uint16_t paletteEntries;
  std::uint8_t* scanline;
};

// The library part; everything here is plain data, so the jump back from
// ErrorExit skips no destructor. *total: the JPEG's size.
int Compress(TempFile* file, const JpegJob* job, const JpegRows& rows, std::uint32_t* total) {
  jpeg_compress_struct info;
  JpegErrors errors;
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = ErrorExit;
  errors.manager.output_message = OutputMessage;
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_compress(&info);
    return kJpegLibraryFailed;
  }
  jpeg_create_compress(&info);
  DestSetup(&info, file);
  const bool rgb = job->format == kImageFormatRgb;
  info.image_width = job->width;
  info.image_height = job->rows;
  info.input_components = rgb ? 3 : 1;
  // Pixels are held blue, green, red: the library reads them so.
  info.in_color_space = rgb ? JCS_EXT_BGR : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  info.optimize_coding = TRUE;
  jpeg_set_quality(&info, kJpegQuality, TRUE);
  jpeg_start_compress(&info, TRUE);
  for (std::uint32_t r = 0; r < job->rows; ++r) {
    const std::uint8_t* in = rows.first + rows.stride * static_cast<std::ptrdiff_t>(r);
    JSAMPROW row = const_cast<JSAMPROW>(in);  // the library only reads its rows
    if (rows.palette != nullptr) {
      for (std::uint32_t x = 0; x < job->width; ++x)
        rows.scanline[x] = in[x] < rows.paletteEntries ? rows.palette[in[x]] : 0;
      row = rows.scanline;
    }
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  *total = reinterpret_cast<JpegDestination*>(info.dest)->total;
  jpeg_destroy_compress(&info);
  return kJpegDone;
}

// Compresses the rows into the temporary file; *total: the JPEG's size.
int CompressToFile(TempFile* file, const JpegJob* job, const JpegRows& rows, std::uint32_t* total) {
  if (spl_TempFileIsOpen(file) != 1 && spl_TempFileCreate(file) != 0) return kJpegTempFileFailed;
  const int rc = Compress(file, job, rows, total);
  if (rc != kJpegDone) return rc;
  return *total < job->rawSize ? kJpegDone : kJpegNotSmaller;
}

// Reads the JPEG of `total` bytes back into `out`; the job then describes it.
int ReadBack(TempFile* file, JpegJob* job, std::uint32_t total, std::uint8_t* out) {
  if (spl_TempFileSeek(file, 0) < 0) return kJpegTempFileFailed;
  if (spl_TempFileRead(file, out, total) != static_cast<std::int32_t>(total)) return kJpegReadBackFailed;
  job->rawSize = total;
  job->format = kImageFormatJpeg;
  job->resultKind = kJpegSent;
  return kJpegDone;
}

bool Eligible(const JpegJob& job) {
  if (!job.sourcePresent || job.rawSize < kJpegMinimumBytes) return false;
  return (job.format == kImageFormatRgb && job.bitsPerPixel == 24) ||
         (job.format == kImageFormatGray && job.bitsPerPixel == 8) ||
         (job.format == kImageFormatIndexedGray && job.bitsPerPixel == 8);
}

}  // namespace

int img_JpegCompress(TempFile* file, JpegJob* job, std::uint8_t* buffer) {
  if (file == nullptr || job == nullptr || buffer == nullptr || job->width == 0 || job->rows == 0)
    return kJpegBadArguments;
  const auto stride = static_cast<std::ptrdiff_t>(job->width) * (job->format == kImageFormatRgb ? 3 : 1);
  std::uint32_t total = 0;
  const int rc = CompressToFile(file, job, JpegRows{buffer, stride, nullptr, 0, nullptr}, &total);
  return rc == kJpegDone ? ReadBack(file, job, total, buffer) : rc;
}

namespace {

std::uint64_t RowBytes(const ImageRecord& record) {
  const bool rgb = record.format == kImageFormatRgb;
  return (static_cast<std::uint64_t>(record.width) * record.bitsPerComponent * (rgb ? 3 : 1) + 7) / 8;
}

}  // namespace

int img_WriteJpegImage(DriverPdev* pdev, ImageRecord* record, ImageBlockState* state,
                       const std::uint8_t* rows) {
  if (record == nullptr) return 0;
  return img_WriteJpegImageRows(pdev, record, state, rows, static_cast<std::ptrdiff_t>(RowBytes(*record)));
}

int img_WriteJpegImageRows(DriverPdev* pdev, ImageRecord* record, ImageBlockState* state,
                           const std::uint8_t* rows, std::ptrdiff_t stride) {
  if (pdev == nullptr || record == nullptr || state == nullptr || rows == nullptr) return 0;
  const bool rgb = record->format == kImageFormatRgb;
  const std::uint64_t rowBytes = RowBytes(*record);
  const std::uint64_t rawSize = rowBytes * record->height;
  // The record's data size is what the rows hold; anything else is not
  // compressed from them.
  if (rawSize != record->dataSize || rawSize == 0) return 1;

  JpegJob job;
  job.sourcePresent = record->sourceKind == 2;
  job.bitsPerPixel = rgb ? 24 : record->bitsPerComponent;
  job.width = record->width;
  job.rows = record->height;
  job.format = record->format;
  job.rawSize = static_cast<std::uint32_t>(rawSize);
  if (!Eligible(job)) return 1;
  // The compressor reads the rows where they are. Indexed gray goes as the
  // gray levels its palette names, mapped a row at a time. The state says
  // so only once the JPEG is sent: an image left to the other paths keeps
  // its indexed mapping, or its indices would print as gray levels.
  JpegRows source{rows, stride, nullptr, 0, nullptr};
  std::unique_ptr<std::uint8_t[]> scanline;
  std::uint8_t mapping = state->colorMapping;
  if (record->format == kImageFormatIndexedGray) {
    if (record->palette == nullptr) return 1;
    scanline.reset(new (std::nothrow) std::uint8_t[record->width]);
    if (!scanline) return 0;
    source.palette = record->palette;
    source.paletteEntries = record->paletteEntries;
    source.scanline = scanline.get();
    mapping = xlenum::kDirectPixel;
  }
  if (mapping != xlenum::kDirectPixel) return 1;
  TempFile* file = img_CacheTempFile(pdev->render.imageCache);
  if (file == nullptr) return 1;
  std::uint32_t total = 0;
  if (CompressToFile(file, &job, source, &total) != kJpegDone) return 1;
  std::unique_ptr<std::uint8_t[]> jpeg(new (std::nothrow) std::uint8_t[total]);
  if (!jpeg) return 0;
  if (ReadBack(file, &job, total, jpeg.get()) != kJpegDone) return 1;
  state->colorMapping = mapping;
  record->jpegResult = kJpegSent;
  record->format = kImageFormatJpeg;
  if (xl_SetCursor(pdev, XlPoint{state->cursorX, state->cursorY}) != 0 ||
      xl_SetColorSpace(pdev, state->colorSpace) != 0 ||
      xl_BeginImage(pdev, state->colorMapping, state->colorDepth, record->width, record->height,
                    static_cast<std::uint16_t>(record->destinationWidth),
                    static_cast<std::uint16_t>(record->destinationHeight)) != 0 ||
      xl_ReadImageHeader(pdev, 0, record->height, xlenum::kJPEGCompression, kJpegPadMultiple, job.rawSize) != 0)
    return 0;
  return xl_WriteData(pdev, job.rawSize, jpeg.get()) == 0 ? 1 : 0;
}
