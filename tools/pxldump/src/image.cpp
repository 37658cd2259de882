// Image and raster-pattern data decoded to rows (see tarnpxl/image.h).
#include "tarnpxl/image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <jpeglib.h>

#include "tarnplat/byte_order.h"

namespace tarnpxl {
namespace {

// Operator tags and enumerations this part follows.
constexpr std::uint8_t kSetColorSpace = 0x6A;
constexpr std::uint8_t kBeginImage = 0xB0, kReadImage = 0xB1, kEndImage = 0xB2;
constexpr std::uint8_t kBeginRastPattern = 0xB3, kReadRastPattern = 0xB4, kEndRastPattern = 0xB5;
// The values CompressMode can take in a block; Add picks the decoder by them.
constexpr std::uint8_t kModeNone = 0, kModeRle = 1, kModeJpeg = 2, kModeDeltaRow = 3;
constexpr std::uint8_t kIndexedPixel = 1;
constexpr std::uint8_t kGray = 1;
constexpr std::uint32_t kDefaultPadMultiple = 4;
// Indexed by ColorDepth, so the value must be checked against 0 to 2 first.
constexpr std::uint32_t kDepthBits[] = {1, 4, 8};  // ColorDepth 0, 1, 2

// An attribute that is present but holds no items counts as missing, and the fallback is returned.
std::int64_t AttrInt(const Operator& op, const char* name, std::int64_t fallback) {
  const Attribute* a = op.Find(name);
  return a != nullptr && !a->value.items.empty() ? a->value.Int() : fallback;
}

// Indexed pixels hold one palette index whatever the color space is, so they count as one
// component, like gray. Everything else has three.
std::uint32_t Components(const DecodedImage& image) {
  return image.colorMapping == kIndexedPixel || image.colorSpace == kGray ? 1 : 3;
}

// The manager must stay the first member: libjpeg knows only its address, and JpegFail casts that
// back to the whole struct.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

// Stands in for libjpeg's default error exit, which would end the process. The text is formatted
// before the jump, while the decoder's state is still there.
[[noreturn]] void JpegFail(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  // Lands at the setjmp of the function that started the decoder, so that function must still be
  // running and must have called setjmp before any libjpeg call that can fail.
  std::longjmp(errors->back, 1);
}

// libjpeg would otherwise print its warnings to the standard error stream.
void JpegQuiet(j_common_ptr /*info*/) {}

// The run of fill bytes (0xFF followed by another 0xFF) that the 0xFF at
// `at` belongs to, the marker's own 0xFF after them counted out, and where
// it starts; 0 when the byte is in no such run.
std::size_t FillRunAround(const std::uint8_t* data, std::size_t size, std::size_t at, std::size_t* start) {
  // The start is left untouched here, so the caller has to give it a value beforehand.
  if (at >= size || data[at] != 0xFF) return 0;
  std::size_t first = at, last = at;
  while (first > 0 && data[first - 1] == 0xFF) --first;
  while (last + 1 < size && data[last + 1] == 0xFF) ++last;
  *start = first;
  // One less than the number of 0xFF bytes: FF FF FF D9 gives 2, as the third FF belongs to the
  // marker.
  return last - first;
}

// A source that hands libjpeg what GhostPCL would have in its buffer and
// suspends at its end (see JpegFeedsThrough).
struct FeedSource {
  // First member for the same reason as in JpegErrors: FeedSkip casts libjpeg's source pointer
  // back to this struct.
  jpeg_source_mgr manager;
  const std::uint8_t* data;
  std::size_t size;
  std::size_t end;    // bytes handed over so far
  std::size_t skip;   // bytes libjpeg asked to pass over beyond them
};

void FeedInit(j_decompress_ptr /*info*/) {}
// Returning FALSE tells libjpeg to suspend: the running call backs up to its last restart point
// and returns, and can be repeated once more data is there.
boolean FeedSuspend(j_decompress_ptr /*info*/) { return FALSE; }
// A skip may reach beyond the buffer, and nothing can be refilled from here. With 40 bytes
// buffered, a skip of 100 uses those up and leaves 60 for FeedMore to apply.
void FeedSkip(j_decompress_ptr info, long count) {
  auto* source = reinterpret_cast<FeedSource*>(info->src);
  const auto n = static_cast<std::size_t>(std::max(count, 0L));
  const std::size_t here = std::min(n, source->manager.bytes_in_buffer);
  source->manager.next_input_byte += here;
  source->manager.bytes_in_buffer -= here;
  source->skip += n - here;
}
void FeedTerm(j_decompress_ptr /*info*/) {}

// Hands over more after a suspension: false when nothing more comes
// though the decoder still waits.
bool FeedMore(FeedSource* source, std::size_t streamPosition) {
  // The first byte the decoder still needs, with the outstanding skip added. Bytes from there on
  // are handed over again, since a suspended decoder rereads them.
  std::size_t at = static_cast<std::size_t>(source->manager.next_input_byte - source->data) + source->skip;
  source->skip = 0;
  at = std::min(at, source->size);
  // Pieces are aligned to the stream, not to the JPEG data. Were a piece 1000 bytes, data starting
  // at 300 with 900 bytes used would stand at 1200; that piece ends at 2000, or 1700 counted in
  // the data.
  const std::size_t piece = (streamPosition + at) / kJpegFeedPiece * kJpegFeedPiece + kJpegFeedPiece - streamPosition;
  // The window reaches at least the carried-over amount past the unread byte, even across a piece
  // boundary, but not beyond the data.
  const std::size_t end = std::min(source->size, std::max(piece, at + kJpegFeedCarry));
  // If the window cannot grow, either the data is used up or the decoder waits for more than fits.
  // The caller tells the two apart by comparing the end with the size.
  if (end <= source->end) return false;
  source->end = end;
  source->manager.next_input_byte = source->data + at;
  source->manager.bytes_in_buffer = end - at;
  return true;
}

// Plain data only across the jump. 0, or -1 with errors->message set.
int JpegDecompress(const std::uint8_t* data, std::size_t size, JpegErrors* errors, std::uint8_t* pixels,
                   std::size_t capacity, std::uint32_t* width, std::uint32_t* height,
                   std::uint32_t* components) {
  jpeg_decompress_struct info;
  // Zeroed so that the error path can destroy the struct even if creating it fails.
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&errors->manager);
  errors->manager.error_exit = JpegFail;
  errors->manager.output_message = JpegQuiet;
  // Set before the decoder is created, as creation can already raise an error. Every later libjpeg
  // error comes back here.
  if (setjmp(errors->back) != 0) {
    jpeg_destroy_decompress(&info);
    return -1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  // libjpeg decodes arithmetic coding; a printer's decoder does not.
  if (info.arith_code) {
    std::snprintf(errors->message, sizeof errors->message, "arithmetic-coded, which a printer does not decode");
    jpeg_destroy_decompress(&info);
    return -1;
  }
  *width = info.image_width;
  *height = info.image_height;
  *components = static_cast<std::uint32_t>(info.num_components);
  // A capacity of 0 therefore asks for the dimensions alone. The product is taken in 64 bits so
  // that large dimensions do not wrap.
  if (static_cast<std::uint64_t>(info.image_width) * info.image_height * info.num_components > capacity) {
    // Sizes are compared by the caller; nothing is decoded.
    jpeg_destroy_decompress(&info);
    return 0;
  }
  jpeg_start_decompress(&info);
  const std::size_t stride = static_cast<std::size_t>(info.output_width) * info.output_components;
  while (info.output_scanline < info.output_height) {
    // One row is read per call, straight into its place in the caller's buffer; libjpeg advances
    // output_scanline itself.
    JSAMPROW row = pixels + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  // The image must end the data: a printer's decoder fails on bytes after
  // the end-of-image marker.
  const std::size_t after = info.src->bytes_in_buffer;
  // The count of leftover bytes was copied first because the source manager lives in memory that
  // this call frees.
  jpeg_destroy_decompress(&info);
  if (after != 0) {
    std::snprintf(errors->message, sizeof errors->message, "%zu byte(s) after the end-of-image marker", after);
    return -1;
  }
  return 0;
}

}  // namespace

// Expands PackBits data for a whole block, then cuts it into rows without their padding. Runs may
// cross row boundaries. Nothing is added to the output unless the total length is exactly right.
bool UnpackBitsRows(const std::vector<std::uint8_t>& data, std::uint32_t rows, std::uint32_t rowBytes,
                    std::uint32_t paddedBytes, std::vector<std::vector<std::uint8_t>>* out,
                    std::string* reason) {
  const std::uint64_t want = static_cast<std::uint64_t>(rows) * paddedBytes;
  std::vector<std::uint8_t> bytes;
  std::size_t i = 0;
  while (i < data.size()) {
    // The control byte is signed. In 02 AA BB CC FD 11, the 2 copies three literal bytes and FD,
    // which is -3, repeats 11 four times, for seven bytes in all.
    const auto count = static_cast<std::int8_t>(data[i++]);
    if (count == -128) continue;  // no-op
    if (count >= 0) {
      const std::size_t n = static_cast<std::size_t>(count) + 1;
      if (data.size() - i < n) {
        *reason = "RLE literal of " + std::to_string(n) + " bytes runs past the block";
        return false;
      }
      bytes.insert(bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                   data.begin() + static_cast<std::ptrdiff_t>(i + n));
      i += n;
    } else {
      if (i >= data.size()) {
        *reason = "RLE run without its byte";
        return false;
      }
      bytes.insert(bytes.end(), static_cast<std::size_t>(1 - count), data[i++]);
    }
    // Stops at the first excess so that bad data cannot grow the buffer much further. At exactly
    // the wanted size the loop goes on, so surplus runs are still noticed.
    if (bytes.size() > want) break;
  }
  if (bytes.size() != want) {
    *reason = "RLE data gives " + std::to_string(bytes.size()) + " bytes, " + std::to_string(rows) +
              " rows of " + std::to_string(paddedBytes) + " announced";
    return false;
  }
  // The padded length is the step between rows, and only the first rowBytes of each are kept.
  for (std::uint32_t r = 0; r < rows; ++r) {
    const auto* row = bytes.data() + static_cast<std::size_t>(r) * paddedBytes;
    out->emplace_back(row, row + rowBytes);
  }
  return true;
}

// Each row is coded as changes to the row before it, which the seed holds and carries over to the
// next call. The seed's size is the row width. On failure, earlier rows stay in the output and the
// seed may be partly changed, so the caller must drop the rows.
bool DeltaRows(const std::vector<std::uint8_t>& data, std::uint32_t rows, std::vector<std::uint8_t>* seed,
               std::vector<std::vector<std::uint8_t>>* out, std::string* reason) {
  std::size_t i = 0;
  const std::size_t width = seed->size();
  for (std::uint32_t r = 0; r < rows; ++r) {
    if (data.size() - i < 2) {
      *reason = "delta row " + std::to_string(r) + " lacks its byte count";
      return false;
    }
    // A count of zero is valid: the row has no commands and repeats the one before.
    const std::size_t count = tarnplat::GetLe16(&data[i]);
    i += 2;
    if (data.size() - i < count) {
      *reason = "delta row " + std::to_string(r) + " announces " + std::to_string(count) + " bytes, " +
                std::to_string(data.size() - i) + " left";
      return false;
    }
    const std::size_t end = i + count;
    std::size_t position = 0;
    while (i < end) {
      const std::uint8_t command = data[i++];
      // The top three bits hold the number of replacement bytes less one, the low five the
      // distance from the end of the last replacement. 0x22 skips 2 bytes and replaces the next 2.
      const std::size_t k = (command >> 5) + 1u;
      std::size_t offset = command & 0x1F;
      // An offset of 31 is continued in further bytes until one is below 255: 31, 255, 10 make
      // 296. An offset of exactly 31 needs a following zero byte.
      if (offset == 31) {
        std::uint8_t more;
        do {
          if (i >= end) {
            *reason = "delta row " + std::to_string(r) + ": offset runs past the row's commands";
            return false;
          }
          more = data[i++];
          offset += more;
        } while (more == 255);
      }
      position += offset;
      // The position is compared with the width before the subtraction, which would otherwise wrap
      // around for a position past the row.
      if (end - i < k || position > width || width - position < k) {
        *reason = "delta row " + std::to_string(r) + ": replacement of " + std::to_string(k) + " bytes at " +
                  std::to_string(position) + " outside the row of " + std::to_string(width) +
                  " bytes or its commands";
        return false;
      }
      std::memcpy(seed->data() + position, data.data() + i, k);
      i += k;
      position += k;
    }
    // A copy is stored, since the seed goes on changing with the next row.
    out->push_back(*seed);
  }
  if (i != data.size()) {
    *reason = "delta-row data has " + std::to_string(data.size() - i) + " bytes after its " +
              std::to_string(rows) + " rows";
    return false;
  }
  return true;
}

// Decodes the JPEG through a limited input window, placed by where the data lies in the stream,
// and reports data on which the decoder gets stuck. The pixels are thrown away. Data that cannot
// be decoded at all passes here, as JpegRows reports it.
bool JpegFeedsThrough(const std::vector<std::uint8_t>& data, std::size_t streamPosition, std::string* reason) {
  FeedSource source{};
  source.manager.init_source = FeedInit;
  source.manager.fill_input_buffer = FeedSuspend;
  source.manager.skip_input_data = FeedSkip;
  source.manager.resync_to_restart = jpeg_resync_to_restart;
  source.manager.term_source = FeedTerm;
  source.data = data.data();
  source.size = data.size();
  source.manager.next_input_byte = source.data;
  // Fills the first window. It fails only for empty data, which leaves nothing to check.
  if (!FeedMore(&source, streamPosition)) return true;
  JpegErrors errors{};
  jpeg_decompress_struct info;
  std::memset(&info, 0, sizeof info);
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFail;
  errors.manager.output_message = JpegQuiet;
  // Declared before setjmp so that a jump back does not skip its destructor.
  std::vector<std::uint8_t> row;
  bool through = true;
  if (setjmp(errors.back) != 0) {
    // Not decodable at all: not this check's fault to find.
    jpeg_destroy_decompress(&info);
    return true;
  }
  jpeg_create_decompress(&info);
  // Creating the decoder clears the struct, so the source can be attached only afterwards.
  info.src = &source.manager;
  // A suspended libjpeg call has to be repeated with more data, so the loop keeps the current step
  // and moves on only when its call completes.
  enum { kHeader, kStart, kRows, kFinish, kDone } step = kHeader;
  while (step != kDone) {
    bool suspended = false;
    switch (step) {
      case kHeader:
        suspended = jpeg_read_header(&info, TRUE) == JPEG_SUSPENDED;
        if (!suspended) step = kStart;
        break;
      case kStart:
        suspended = !jpeg_start_decompress(&info);
        if (!suspended) {
          row.resize(static_cast<std::size_t>(info.output_width) * static_cast<std::size_t>(info.output_components));
          step = kRows;
        }
        break;
      case kRows:
        if (info.output_scanline >= info.output_height) {
          step = kFinish;
        } else {
          JSAMPROW out = row.data();
          // Zero rows read means suspension; the same row is asked for again after the refill.
          suspended = jpeg_read_scanlines(&info, &out, 1) == 0;
        }
        break;
      default:
        // Finishing reads on to the end-of-image marker, so it can run out of input as well.
        suspended = !jpeg_finish_decompress(&info);
        if (!suspended) step = kDone;
        break;
    }
    if (suspended && !FeedMore(&source, streamPosition)) {
      through = source.end >= source.size;  // the data ended: JpegRows says what is wrong
      break;
    }
  }
  if (!through) {
    const std::size_t at = static_cast<std::size_t>(source.manager.next_input_byte - source.data);
    // The decoder read all it was handed without getting past what it
    // reads whole: the run it gives up in is the one the last byte handed
    // over belongs to.
    std::size_t start = at;
    // The end is at least 1 here, because the first FeedMore succeeded.
    const std::size_t fill = FillRunAround(source.data, source.size, source.end - 1, &start);
    *reason = "a printer's decoder gives up at byte " + std::to_string(at) + " of the JPEG data: " +
              (fill != 0 ? std::to_string(fill) + " fill bytes (0xFF) in a row at byte " + std::to_string(start) +
                               " do not fit its input buffer (pieces of " + std::to_string(kJpegFeedPiece) +
                               " bytes of the stream, " + std::to_string(kJpegFeedCarry) + " carried over)"
                         : std::string("what it must read whole does not fit its input buffer"));
  }
  jpeg_destroy_decompress(&info);
  return through;
}

// Decodes a block that is one complete JPEG, in two passes: the first reads only the dimensions,
// the second decodes into a buffer of the announced size. Rows are added only after everything
// matched.
bool JpegRows(const std::vector<std::uint8_t>& data, std::uint32_t width, std::uint32_t rows,
              std::uint32_t components, std::vector<std::vector<std::uint8_t>>* out, std::string* reason) {
  const std::size_t stride = static_cast<std::size_t>(width) * components;
  // The header alone first: nothing is allocated for a size the data does
  // not have.
  JpegErrors errors{};
  std::uint32_t w = 0, h = 0, c = 0;
  std::vector<std::uint8_t> pixels;
  // Stays true while only the header has been read. Together with a non-empty message it separates
  // a header that failed from one that was read but has other dimensions.
  bool header = true;
  if (JpegDecompress(data.data(), data.size(), &errors, nullptr, 0, &w, &h, &c) == 0 && w == width &&
      h == rows && c == components) {
    header = false;
    try {
      pixels.resize(stride * rows);
    } catch (const std::bad_alloc&) {
      *reason = "JPEG of " + std::to_string(width) + "x" + std::to_string(rows) + " too large to decode";
      return false;
    }
    // The capacity now equals the announced size, which the first pass found to match, so this
    // call goes on to decode.
    if (JpegDecompress(data.data(), data.size(), &errors, pixels.data(), pixels.size(), &w, &h, &c) != 0) {
      *reason = std::string("JPEG data does not decode: ") + errors.message;
      return false;
    }
  }
  if (header && errors.message[0] != '\0') {
    *reason = std::string("JPEG data does not decode: ") + errors.message;
    return false;
  }
  if (w != width || h != rows || c != components) {
    *reason = "JPEG of " + std::to_string(w) + "x" + std::to_string(h) + " with " + std::to_string(c) +
              " components, " + std::to_string(width) + "x" + std::to_string(rows) + " with " +
              std::to_string(components) + " announced";
    return false;
  }
  for (std::uint32_t r = 0; r < rows; ++r)
    out->emplace_back(pixels.begin() + static_cast<std::ptrdiff_t>(stride * r),
                      pixels.begin() + static_cast<std::ptrdiff_t>(stride * (r + 1)));
  return true;
}

// Keeps the decoded rows. With a false argument to the constructor, the checker collects only the
// problems.
ImageDecode DecodeImages(const std::vector<Operator>& operators, std::size_t streamStart) {
  ImageChecker checker(true);
  for (const Operator& op : operators) checker.Add(op, streamStart);
  return checker.Finish();
}

// Gray applies until a SetColorSpace operator changes it, and a change lasts over the images that
// follow.
ImageChecker::ImageChecker(bool keepImages) : keepImages_(keepImages), colorSpace_(kGray) {}

void ImageChecker::Fail(std::size_t offset, std::string reason) {
  result_.problems.push_back({offset, std::move(reason)});
}

// Reports missing rows, then closes the image. When images are not kept it is removed from the
// list, so pointers to it are invalid afterwards.
void ImageChecker::Close(std::size_t offset) {
  DecodedImage* open = Open();
  if (open != nullptr && open->rows.size() != open->height)
    Fail(offset, (open->pattern ? "raster pattern" : "image") + std::string(" ends after ") +
                     std::to_string(open->rows.size()) + " of " + std::to_string(open->height) + " rows");
  if (open != nullptr) {
    open->ended = true;
    // Only the faults are kept of an image whose rows nobody reads.
    if (!keepImages_) result_.images.pop_back();
  }
  open_ = false;
}

// Hands over the results by moving them out, so it is to be called once, after the last operator.
ImageDecode ImageChecker::Finish() {
  if (DecodedImage* open = Open()) {
    Fail(open->offset, "image or pattern without its end");
    if (!keepImages_) result_.images.pop_back();
    open_ = false;
  }
  return std::move(result_);
}

// Takes the operators one at a time in stream order. The open image, the color space and the seed
// row are carried from call to call; a fault is recorded and does not stop later operators from
// being checked.
void ImageChecker::Add(const Operator& op, std::size_t streamStart) {
  DecodedImage* open = Open();
  auto fail = [&](std::size_t offset, std::string reason) { Fail(offset, std::move(reason)); };
  auto close = [&](std::size_t offset) {
    Close(offset);
    // Close may have removed the image this pointer leads to.
    open = nullptr;
  };
  ImageDecode& result = result_;
  std::uint8_t& colorSpace = colorSpace_;
  std::vector<std::uint8_t>& seed = seed_;
  {
    switch (op.tag) {
      case kSetColorSpace:
        // Without the attribute, the current color space stays.
        colorSpace = static_cast<std::uint8_t>(AttrInt(op, "ColorSpace", colorSpace));
        break;
      case kBeginImage:
      case kBeginRastPattern: {
        // The unfinished image is closed first, so its missing rows are reported as well.
        if (open != nullptr) {
          fail(op.tagOffset, "begins an image inside another");
          close(op.tagOffset);
        }
        DecodedImage image;
        image.offset = op.offset;
        image.pattern = op.tag == kBeginRastPattern;
        image.colorSpace = colorSpace;
        image.colorMapping = static_cast<std::uint8_t>(AttrInt(op, "ColorMapping", 0));
        const std::int64_t depth = AttrInt(op, "ColorDepth", -1);
        image.width = static_cast<std::uint32_t>(AttrInt(op, "SourceWidth", 0));
        image.height = static_cast<std::uint32_t>(AttrInt(op, "SourceHeight", 0));
        if (depth < 0 || depth > 2) {
          fail(op.offset, "image without a known ColorDepth");
        } else {
          // Components looks at the color mapping and color space, so both must be set by now.
          // Depth 2 with three components gives 8 * 3 = 24 bits.
          image.bitsPerPixel = kDepthBits[depth] * Components(image);
        }
        // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes. The product is
        // 64-bit so that a wide image does not overflow it.
        image.rowBytes = static_cast<std::uint32_t>((static_cast<std::uint64_t>(image.width) * image.bitsPerPixel + 7) / 8);
        result.images.push_back(std::move(image));
        open_ = true;
        open = &result.images.back();
        // The first delta row changes a row of zeros. The seed then lasts over all blocks of this
        // image.
        seed.assign(open->rowBytes, 0);
        break;
      }
      case kReadImage:
      case kReadRastPattern: {
        if (open == nullptr || open->pattern != (op.tag == kReadRastPattern)) {
          fail(op.tagOffset, "block data outside its image or pattern");
          break;
        }
        const std::int64_t start = AttrInt(op, "StartLine", -1);
        const std::int64_t block = AttrInt(op, "BlockHeight", -1);
        const std::int64_t mode = AttrInt(op, "CompressMode", kModeNone);
        const std::int64_t padMultiple = AttrInt(op, "PadBytesMultiple", kDefaultPadMultiple);
        open->compressModes.push_back(static_cast<std::uint8_t>(mode));
        // Blocks must follow each other without gap or overlap. A missing StartLine reads as -1
        // and fails here too.
        if (start != static_cast<std::int64_t>(open->rows.size())) {
          fail(op.offset, "StartLine " + std::to_string(start) + " after " + std::to_string(open->rows.size()) +
                              " rows");
          break;
        }
        if (block <= 0 || start + block > static_cast<std::int64_t>(open->height)) {
          fail(op.offset, "BlockHeight " + std::to_string(block) + " at line " + std::to_string(start) +
                              " of an image " + std::to_string(open->height) + " rows high");
          break;
        }
        if (open->bitsPerPixel == 0) break;  // reported at its Begin
        if (padMultiple < 1 || padMultiple > 4) {
          fail(op.offset, "PadBytesMultiple " + std::to_string(padMultiple));
          break;
        }
        const auto pad = static_cast<std::uint32_t>(padMultiple);
        // Each row is padded to a multiple: 30 bytes with a multiple of 4 become 32, and with 1
        // they stay 30.
        const std::uint32_t padded = (open->rowBytes + pad - 1) / pad * pad;
        const auto rows = static_cast<std::uint32_t>(block);
        std::string reason;
        bool ok = true;
        switch (mode) {
          case kModeNone:
            if (op.data.size() != static_cast<std::uint64_t>(padded) * rows) {
              reason = "uncompressed block of " + std::to_string(op.data.size()) + " bytes, " +
                       std::to_string(rows) + " rows of " + std::to_string(padded) + " announced";
              ok = false;
            } else {
              for (std::uint32_t r = 0; r < rows; ++r) {
                const auto* row = op.data.data() + static_cast<std::size_t>(r) * padded;
                open->rows.emplace_back(row, row + open->rowBytes);
              }
            }
            break;
          case kModeRle:
            ok = UnpackBitsRows(op.data, rows, open->rowBytes, padded, &open->rows, &reason);
            break;
          case kModeDeltaRow:
            // Delta rows carry no padding, so the padded length is not passed on.
            ok = DeltaRows(op.data, rows, &seed, &open->rows, &reason);
            break;
          case kModeJpeg:
            // This leaves 8-bit gray and 24-bit color, the two layouts JpegRows can compare with.
            if (open->colorMapping == kIndexedPixel || open->bitsPerPixel % 8 != 0) {
              reason = "JPEG data for an image that is not 8 bits a component";
              ok = false;
            } else {
              // The rows must decode before the feed check runs, so a plain decoding error is the
              // one reported. Its position is counted from the start of the stream.
              ok = JpegRows(op.data, open->width, rows, Components(*open), &open->rows, &reason) &&
                   JpegFeedsThrough(op.data, op.dataStart >= streamStart ? op.dataStart - streamStart : 0, &reason);
            }
            break;
          default:
            reason = "unknown CompressMode " + std::to_string(mode);
            ok = false;
        }
        if (!ok) {
          // Points at the block's data, while faults in the attributes point at the operator.
          // After a bad block the next StartLine no longer matches, so it is reported as well.
          fail(op.dataOffset, reason);
          // The rows of a bad block are unknown: the image stays short.
          open->rows.resize(static_cast<std::size_t>(start));
        }
        break;
      }
      case kEndImage:
      case kEndRastPattern:
        // An end of the wrong kind leaves the open image open.
        if (open == nullptr || open->pattern != (op.tag == kEndRastPattern)) {
          fail(op.tagOffset, "end of an image or pattern that did not begin");
          break;
        }
        close(op.tagOffset);
        break;
      default:
        break;
    }
  }
}

}  // namespace tarnpxl
