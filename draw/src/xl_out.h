// Collects the tokens of one operator and hands them to the stream in one
// write. Values are encoded little-endian. After a failed write every later
// append is dropped and Flush keeps answering -1, so an operator is never
// written with a hole in it.
//
// While the tokens fit the free part of the stream's buffer they are built
// right there and committed at the end, which buffers them exactly as
// writing them would, without a second copy. Tokens that outgrow that room
// move to a buffer of their own and are written as before. An operator's
// body therefore writes nothing to the stream itself.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "tarndraw/pdev.h"
#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_stream.h"

namespace xlw {

// An image left open between calls is ended before anything else is
// written (see DriverPdev::openImageEnd): 0, or -1 when ending it failed.
inline int EndOpenImage(DriverPdev* pdev) {
  if (pdev->openImageEnd == nullptr) return 0;
  const auto end = pdev->openImageEnd;
  pdev->openImageEnd = nullptr;
  return end(pdev);
}

// The one place that hands bytes to the PDEV's stream.
inline int StreamWrite(DriverPdev* pdev, std::uint32_t length, const void* bytes) {
  if (length == 0) return 0;
  if (EndOpenImage(pdev) != 0) return -1;
  // spl_Write answers the length, or -1; anything else is a failed write too.
  const std::int32_t n = spl_Write(pdev->stream, length, bytes);
  return n >= 0 && static_cast<std::uint32_t>(n) == length ? 0 : -1;
}

class XlOut {
 public:
  explicit XlOut(DriverPdev* pdev) : pdev_(pdev) { Acquire(); }
  XlOut(const XlOut&) = delete;
  XlOut& operator=(const XlOut&) = delete;

  // --- raw bytes
  void Byte(std::uint8_t b) {
    Room(1);
    out_[fill_++] = b;
  }
  void U16(std::uint16_t v) {
    Room(2);
    out_[fill_++] = static_cast<std::uint8_t>(v);
    out_[fill_++] = static_cast<std::uint8_t>(v >> 8);
  }
  void U32(std::uint32_t v) {
    Room(4);
    for (int i = 0; i < 4; ++i) out_[fill_++] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
  void Bytes(std::uint32_t length, const void* bytes) {
    if (length == 0 || failed_) return;
    if (length > cap_ - fill_) LeaveStream();
    if (length <= cap_ - fill_) {
      std::memcpy(out_ + fill_, bytes, length);
      fill_ += length;
      return;
    }
    // Too big for the token buffer: what is pending goes first, then the block.
    if (Flush() != 0) return;
    if (StreamWrite(pdev_, length, bytes) != 0) failed_ = true;
    else Acquire();  // the write moved the stream's free room
  }

  // --- tagged values
  void UByte(std::uint8_t v) { Byte(xltag::kUByte); Byte(v); }
  void UInt16(std::uint16_t v) { Byte(xltag::kUInt16); U16(v); }
  void UInt32(std::uint32_t v) { Byte(xltag::kUInt32); U32(v); }
  void SInt16(std::int16_t v) { Byte(xltag::kSInt16); U16(static_cast<std::uint16_t>(v)); }
  void Real32(float v) { Byte(xltag::kReal32); F32(v); }
  void UByteXy(std::uint8_t x, std::uint8_t y) { Byte(xltag::kUByteXy); Byte(x); Byte(y); }
  void UInt16Xy(std::uint16_t x, std::uint16_t y) { Byte(xltag::kUInt16Xy); U16(x); U16(y); }
  void SInt16Xy(std::int16_t x, std::int16_t y) {
    Byte(xltag::kSInt16Xy);
    U16(static_cast<std::uint16_t>(x));
    U16(static_cast<std::uint16_t>(y));
  }
  void Real32Xy(float x, float y) { Byte(xltag::kReal32Xy); F32(x); F32(y); }
  void UByteBox(std::uint8_t x1, std::uint8_t y1, std::uint8_t x2, std::uint8_t y2) {
    Byte(xltag::kUByteBox); Byte(x1); Byte(y1); Byte(x2); Byte(y2);
  }
  void SInt16Box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    Byte(xltag::kSInt16Box);
    for (std::int16_t v : {x1, y1, x2, y2}) U16(static_cast<std::uint16_t>(v));
  }
  void Xy(std::int32_t x, std::int32_t y) {
    auto ux = static_cast<std::uint16_t>(x), uy = static_cast<std::uint16_t>(y);
    if (ux < 256 && uy < 256) UByteXy(static_cast<std::uint8_t>(ux), static_cast<std::uint8_t>(uy));
    else SInt16Xy(static_cast<std::int16_t>(ux), static_cast<std::int16_t>(uy));
  }
  void Box(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    std::uint16_t u[4] = {static_cast<std::uint16_t>(x1), static_cast<std::uint16_t>(y1),
                          static_cast<std::uint16_t>(x2), static_cast<std::uint16_t>(y2)};
    if (u[0] < 256 && u[1] < 256 && u[2] < 256 && u[3] < 256)
      UByteBox(static_cast<std::uint8_t>(u[0]), static_cast<std::uint8_t>(u[1]),
               static_cast<std::uint8_t>(u[2]), static_cast<std::uint8_t>(u[3]));
    else
      SInt16Box(static_cast<std::int16_t>(u[0]), static_cast<std::int16_t>(u[1]),
                static_cast<std::int16_t>(u[2]), static_cast<std::int16_t>(u[3]));
  }
  // Array tag and its entry count: ubyte below 256, else uint16.
  void ArrayHeader(std::uint8_t tag, std::uint16_t count) {
    Byte(tag);
    if (count < 256) UByte(static_cast<std::uint8_t>(count));
    else UInt16(count);
  }
  void ArrayHeaderLong(std::uint8_t tag, std::uint16_t count) { Byte(tag); UInt16(count); }
  void UByteArray(std::uint16_t count, const void* bytes) {
    ArrayHeader(xltag::kUByteArray, count);
    Bytes(count, bytes);
  }
  void UInt16Array(std::uint16_t count, const std::uint16_t* values) {
    ArrayHeader(xltag::kUInt16Array, count);
    for (std::uint16_t i = 0; i < count && !failed_; ++i) U16(values[i]);
  }
  void SInt16Array(std::uint16_t count, const std::int16_t* values) {
    ArrayHeader(xltag::kSInt16Array, count);
    for (std::uint16_t i = 0; i < count && !failed_; ++i) U16(static_cast<std::uint16_t>(values[i]));
  }

  // --- attribute identifiers, operators, data
  void Attr(std::uint16_t id) {
    if (id < 256) { Byte(xltag::kAttrUByte); Byte(static_cast<std::uint8_t>(id)); }
    else { Byte(xltag::kAttrUInt16); U16(id); }
  }
  void Op(std::uint8_t op) { Byte(op); }
  void DataLength(std::uint32_t length) {
    if (length < 256) { Byte(xltag::kDataLengthByte); Byte(static_cast<std::uint8_t>(length)); }
    else { Byte(xltag::kDataLength); U32(length); }
  }
  void EmbeddedData(std::uint32_t length, const void* bytes) {
    DataLength(length);
    Bytes(length, bytes);
  }

  // Writes what is pending: 0, or -1 when this or an earlier write failed.
  int Flush() {
    if (failed_) return -1;
    if (fill_ != 0) {
      std::uint32_t n = fill_;
      fill_ = 0;
      if (inStream_) spl_BufferCommit(pdev_->stream, n);
      else if (StreamWrite(pdev_, n, buf_) != 0) failed_ = true;
    }
    if (failed_) return -1;
    Acquire();
    return 0;
  }

 private:
  // The most bytes handed to the stream in one write.
  static constexpr std::uint32_t kSize = 256;

  // Builds in the stream's free room when there is any, else in buf_.
  void Acquire() {
    std::uint32_t room = 0;
    std::uint8_t* space = spl_BufferSpace(pdev_->stream, &room);
    inStream_ = space != nullptr && room != 0;
    out_ = inStream_ ? space : buf_;
    cap_ = inStream_ ? std::min(room, kSize) : kSize;
  }
  void Room(std::uint32_t n) {
    if (cap_ - fill_ < n) Overflow(n);
  }
  void Overflow(std::uint32_t n) {
    LeaveStream();
    if (kSize - fill_ < n) {
      Flush();
      fill_ = 0;  // after a failure the pending bytes are dropped
    }
    if (cap_ - fill_ < n) LeaveStream();
  }
  // The stream's room ends here: the bytes so far move to buf_, to be
  // written as one piece when it is full or the operator ends, as if they
  // had been built there from the start.
  void LeaveStream() {
    if (!inStream_) return;
    std::memcpy(buf_, out_, fill_);
    inStream_ = false;
    out_ = buf_;
    cap_ = kSize;
  }

  DriverPdev* pdev_;
  std::uint8_t* out_ = buf_;
  std::uint32_t cap_ = kSize;
  std::uint32_t fill_ = 0;
  bool inStream_ = false;
  bool failed_ = false;
  std::uint8_t buf_[kSize];
};

// Byte comparison and copy that touch no pointer when there is nothing to do
// (a caller may pass none with a length of 0).
inline bool SameBytes(const void* a, const void* b, std::size_t n) {
  return n == 0 || std::memcmp(a, b, n) == 0;
}
inline void CopyBytes(void* to, const void* from, std::size_t n) {
  if (n != 0) std::memcpy(to, from, n);
}

// The source and destination sizes that BeginImage and BeginRastPattern
// open with.
void RasterSizeAttrs(XlOut& o, std::uint8_t colorMapping, std::uint8_t colorDepth,
                     std::uint16_t sourceWidth, std::uint16_t sourceHeight,
                     std::uint16_t destinationWidth, std::uint16_t destinationHeight);

// The header of a ReadImage or ReadRastPattern block, up to its data length.
void ReadBlockHeader(XlOut& o, std::uint8_t op, std::uint16_t startLine, std::uint16_t blockHeight,
                     std::uint8_t compression, std::uint8_t padBytes, std::uint32_t dataLength);

// A page transformation operator was written: a clip other than the page is
// then no longer known to hold.
inline void PageTransformWritten(DriverPdev* pdev) {
  if (pdev->stateCache.clipState != kClipPage) pdev->stateCache.clipState = kClipUnknown;
}

// A short operator (at most 8 bytes) packed into one integer, first byte
// lowest. State operators are a handful of bytes each and are written very
// often; packing them lets the common case be a single store into the
// stream's buffer.
class XlPacked {
 public:
  void Byte(std::uint8_t b) {
    bits_ |= static_cast<std::uint64_t>(b) << (8 * length_);
    ++length_;
  }
  void U16(std::uint16_t v) {
    Byte(static_cast<std::uint8_t>(v));
    Byte(static_cast<std::uint8_t>(v >> 8));
  }
  void UByte(std::uint8_t v) { Byte(xltag::kUByte); Byte(v); }
  void UInt16(std::uint16_t v) { Byte(xltag::kUInt16); U16(v); }
  void Attr(std::uint16_t id) {
    if (id < 256) { Byte(xltag::kAttrUByte); Byte(static_cast<std::uint8_t>(id)); }
    else { Byte(xltag::kAttrUInt16); U16(id); }
  }
  void Op(std::uint8_t op) { Byte(op); }

  std::uint64_t Bits() const { return bits_; }
  std::uint32_t Length() const { return length_; }

 private:
  std::uint64_t bits_ = 0;
  std::uint32_t length_ = 0;
};

// Writes a packed operator. With 8 free bytes in the stream's buffer the
// whole integer is stored there and only its length committed (the bytes
// past it lie in the free part and are overwritten by the next write);
// otherwise the bytes go through spl_Write like any other piece, so the
// stream buffers, flushes and fails exactly as for XlOut.
inline int EmitPacked(DriverPdev* pdev, const XlPacked& packed) {
  if (EndOpenImage(pdev) != 0) return -1;
  std::uint8_t bytes[8];
  const std::uint64_t bits = packed.Bits();
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(bytes, &bits, 8);
  } else {
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
  std::uint32_t room = 0;
  std::uint8_t* space = spl_BufferSpace(pdev->stream, &room);
  if (space != nullptr && room >= sizeof bytes) {
    std::memcpy(space, bytes, sizeof bytes);
    spl_BufferCommit(pdev->stream, packed.Length());
    return 0;
  }
  return StreamWrite(pdev, packed.Length(), bytes);
}

// One operator (or value) built by f and written in one piece.
template <typename F>
int Emit(DriverPdev* pdev, F&& f) {
  if (EndOpenImage(pdev) != 0) return -1;
  XlOut o(pdev);
  f(o);
  return o.Flush();
}

}  // namespace xlw
