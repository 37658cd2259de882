// Image and raster-pattern data of a decoded PCL XL stream, decoded to rows.
//
// Each BeginImage ... EndImage and BeginRastPattern ... EndRastPattern
// becomes one DecodedImage: its ReadImage / ReadRastPattern blocks are
// decompressed (none, RLE (PackBits), JPEG, delta row) and their rows
// collected. Every announced length is checked: a block whose data does not
// decompress to exactly its BlockHeight rows, a start line that does not
// follow the rows so far, rows beyond SourceHeight, a delta-row command past
// its row, a JPEG whose size or components differ from the image, an image
// that ends short of its rows: each is a Problem at the offset of the block
// (or operator) concerned, never a crash.
//
// Use:
//   tarnpxl::ImageDecode d = tarnpxl::DecodeImages(job.operators);
//   d.images[0].rows[y]   // row y, unpadded (RGB or gray as the data says)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarnpxl/pxldump.h"

namespace tarnpxl {

struct DecodedImage {
  std::size_t offset = 0;          // the Begin operator
  bool pattern = false;            // a raster pattern, else an image
  std::uint8_t colorSpace = 1;     // of the SetColorSpace in force (1 gray by default)
  std::uint8_t colorMapping = 0;   // 0 direct, 1 indexed
  std::uint32_t bitsPerPixel = 0;  // of the rows
  std::uint32_t width = 0;         // SourceWidth
  std::uint32_t height = 0;        // SourceHeight
  std::uint32_t rowBytes = 0;      // unpadded bytes of a row
  std::vector<std::uint8_t> compressModes;     // of each block, in order
  std::vector<std::vector<std::uint8_t>> rows; // decoded so far, top first
  bool ended = false;              // its End operator was seen
};

struct ImageDecode {
  std::vector<DecodedImage> images;
  std::vector<Problem> problems;
  bool Ok() const { return problems.empty(); }
};

ImageDecode DecodeImages(const std::vector<Operator>& operators, std::size_t streamStart = 0);

// The same, an operator at a time as a job is decoded (DecodeJobFile).
// Without `keepImages` only the faults are kept: an image's rows go when it
// ends, so the memory does not grow with the job.
class ImageChecker {
 public:
  explicit ImageChecker(bool keepImages);
  // `streamStart`: where the PCL XL stream (its header line) starts in the
  // job, which decides how a printer's decoder is fed the image data.
  void Add(const Operator& op, std::size_t streamStart = 0);
  // The images (when kept) and the faults, an image left open among them.
  ImageDecode Finish();

 private:
  DecodedImage* Open() { return open_ ? &result_.images.back() : nullptr; }
  void Close(std::size_t offset);
  void Fail(std::size_t offset, std::string reason);

  bool keepImages_;
  ImageDecode result_;
  bool open_ = false;
  std::uint8_t colorSpace_;  // of the SetColorSpace in force
  std::vector<std::uint8_t> seed_;
};

// The decompressors on their own. Each answers false with a reason when the
// data does not give exactly `rows` rows.
// RLE (PackBits) into rows of `paddedBytes`, kept `rowBytes` long.
bool UnpackBitsRows(const std::vector<std::uint8_t>& data, std::uint32_t rows, std::uint32_t rowBytes,
                    std::uint32_t paddedBytes, std::vector<std::vector<std::uint8_t>>* out,
                    std::string* reason);
// Delta row against `seed` (rowBytes long; it becomes the last row).
bool DeltaRows(const std::vector<std::uint8_t>& data, std::uint32_t rows, std::vector<std::uint8_t>* seed,
               std::vector<std::vector<std::uint8_t>>* out, std::string* reason);
// Whether a printer's decoder, fed the JPEG data the way GhostPCL feeds it
// (the stream in pieces of kJpegFeedPiece bytes counted from the stream's
// start; where the decoder stops at a piece's end without finishing what it
// reads, a marker with its fill bytes or a unit of coded data being read
// whole or not at all, the bytes from there are carried over and the buffer
// is topped up to kJpegFeedCarry bytes), reads it to its end: false with a
// reason when it can go no further though data is left, which a printer
// answers by printing nothing more of the job. `streamPosition`: where the
// data's first byte lies in the stream. Data that does not decode at all is
// JpegRows' to fault, not this.
inline constexpr std::size_t kJpegFeedPiece = 2048, kJpegFeedCarry = 1024;
bool JpegFeedsThrough(const std::vector<std::uint8_t>& data, std::size_t streamPosition, std::string* reason);
// A baseline JPEG of `width` x `rows` with `components` components.
bool JpegRows(const std::vector<std::uint8_t>& data, std::uint32_t width, std::uint32_t rows,
              std::uint32_t components, std::vector<std::vector<std::uint8_t>>* out, std::string* reason);

}  // namespace tarnpxl
