// Data-type encoders: one tagged value, attribute identifier, operator byte
// or data block per call.
#include "tarndraw/xl_writer.h"
#include "xl_out.h"

using xlw::Emit;
using xlw::XlOut;

// Turns single calls into pieces of the printer stream. Each encoder hands Emit a small body that
// fills an XlOut, and returns what Emit returns; the two plain byte writers pass their block
// straight to StreamWrite. No state is kept here, so the order of calls is the order in the
// stream: a caller building an operator by hand sends a value, then its attribute identifier, and
// the operator byte last.
int xl_PutByte(DriverPdev* pdev, std::uint8_t value) {
  return Emit(pdev, [&](XlOut& o) { o.Byte(value); });
}
// The block skips XlOut and goes on as given, so it must already be in stream form. xl_WriteData
// takes the same path.
int xl_PutBytes(DriverPdev* pdev, std::uint32_t length, const void* bytes) {
  return xlw::StreamWrite(pdev, length, bytes);
}
int xl_WriteData(DriverPdev* pdev, std::uint32_t length, const void* bytes) {
  return xlw::StreamWrite(pdev, length, bytes);
}
int xl_PutUInt16Raw(DriverPdev* pdev, std::uint16_t value) {
  return Emit(pdev, [&](XlOut& o) { o.U16(value); });
}
int xl_PutUInt32Raw(DriverPdev* pdev, std::uint32_t value) {
  return Emit(pdev, [&](XlOut& o) { o.U32(value); });
}
int xl_PutReal32Raw(DriverPdev* pdev, float value) {
  return Emit(pdev, [&](XlOut& o) { o.F32(value); });
}
int xl_PutUByte(DriverPdev* pdev, std::uint8_t value) {
  return Emit(pdev, [&](XlOut& o) { o.UByte(value); });
}
int xl_PutUInt16(DriverPdev* pdev, std::uint16_t value) {
  return Emit(pdev, [&](XlOut& o) { o.UInt16(value); });
}
int xl_PutUInt32(DriverPdev* pdev, std::uint32_t value) {
  return Emit(pdev, [&](XlOut& o) { o.UInt32(value); });
}
// No range test is possible here, since a wider value is narrowed at the call: 40000 passed as x
// would arrive as -25536. Callers check the range first.
int xl_PutSInt16(DriverPdev* pdev, std::int16_t value) {
  return Emit(pdev, [&](XlOut& o) { o.SInt16(value); });
}
int xl_PutReal32(DriverPdev* pdev, float value) {
  return Emit(pdev, [&](XlOut& o) { o.Real32(value); });
}
int xl_PutUByteXy(DriverPdev* pdev, std::uint8_t x, std::uint8_t y) {
  return Emit(pdev, [&](XlOut& o) { o.UByteXy(x, y); });
}
int xl_PutUInt16Xy(DriverPdev* pdev, std::uint16_t x, std::uint16_t y) {
  return Emit(pdev, [&](XlOut& o) { o.UInt16Xy(x, y); });
}
int xl_PutSInt16Xy(DriverPdev* pdev, std::int16_t x, std::int16_t y) {
  return Emit(pdev, [&](XlOut& o) { o.SInt16Xy(x, y); });
}
int xl_PutReal32Xy(DriverPdev* pdev, float x, float y) {
  return Emit(pdev, [&](XlOut& o) { o.Real32Xy(x, y); });
}
int xl_PutUByteBox(DriverPdev* pdev, std::uint8_t x1, std::uint8_t y1, std::uint8_t x2,
                   std::uint8_t y2) {
  return Emit(pdev, [&](XlOut& o) { o.UByteBox(x1, y1, x2, y2); });
}
int xl_PutSInt16Box(DriverPdev* pdev, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                    std::int16_t y2) {
  return Emit(pdev, [&](XlOut& o) { o.SInt16Box(x1, y1, x2, y2); });
}
// Writes the header alone. The caller must send exactly `count` elements next, or a reader would
// take whatever follows for array entries.
int xl_PutUByteArrayHeader(DriverPdev* pdev, std::uint16_t count) {
  return Emit(pdev, [&](XlOut& o) { o.ArrayHeader(xltag::kUByteArray, count); });
}
int xl_PutUInt16ArrayHeader(DriverPdev* pdev, std::uint16_t count) {
  return Emit(pdev, [&](XlOut& o) { o.ArrayHeader(xltag::kUInt16Array, count); });
}
int xl_PutSInt16ArrayHeader(DriverPdev* pdev, std::uint16_t count) {
  return Emit(pdev, [&](XlOut& o) { o.ArrayHeader(xltag::kSInt16Array, count); });
}
int xl_PutUByteArrayHeaderLong(DriverPdev* pdev, std::uint16_t count) {
  return Emit(pdev, [&](XlOut& o) { o.ArrayHeaderLong(xltag::kUByteArray, count); });
}
int xl_PutUByteArray(DriverPdev* pdev, std::uint32_t count, const std::uint8_t* bytes) {
  // Tested while the count still has 32 bits, before anything is written: the cast below would
  // turn 65537 into 1, and the header would no longer match the data.
  if (count > kXlMaxArrayEntries) return -1;
  return Emit(pdev, [&](XlOut& o) { o.UByteArray(static_cast<std::uint16_t>(count), bytes); });
}
int xl_PutUInt16Array(DriverPdev* pdev, std::uint32_t count, const std::uint16_t* values) {
  if (count > kXlMaxArrayEntries) return -1;
  return Emit(pdev, [&](XlOut& o) { o.UInt16Array(static_cast<std::uint16_t>(count), values); });
}
int xl_PutSInt16Array(DriverPdev* pdev, std::uint32_t count, const std::int16_t* values) {
  if (count > kXlMaxArrayEntries) return -1;
  return Emit(pdev, [&](XlOut& o) { o.SInt16Array(static_cast<std::uint16_t>(count), values); });
}
int xl_PutUByteArrayLong(DriverPdev* pdev, std::uint32_t count, const std::uint8_t* bytes) {
  if (count > kXlMaxArrayEntries) return -1;
  // Header and elements go out in one body, so nothing can come between them and the count in the
  // header is the count of bytes sent.
  return Emit(pdev, [&](XlOut& o) {
    o.ArrayHeaderLong(xltag::kUByteArray, static_cast<std::uint16_t>(count));
    o.Bytes(count, bytes);
  });
}
int xl_PutAttrId(DriverPdev* pdev, std::uint16_t id) {
  return Emit(pdev, [&](XlOut& o) { o.Attr(id); });
}
// Writes the length only; the caller sends that many bytes itself, for example with xl_PutBytes.
// xl_PutEmbeddedData does both in one call.
int xl_PutDataLength(DriverPdev* pdev, std::uint32_t length) {
  return Emit(pdev, [&](XlOut& o) { o.DataLength(length); });
}
int xl_PutEmbeddedData(DriverPdev* pdev, std::uint32_t length, const void* bytes) {
  return Emit(pdev, [&](XlOut& o) { o.EmbeddedData(length, bytes); });
}
// Takes 32-bit coordinates without testing them. Points that may lie outside 16 bits go through a
// point frame first, as the point and box operators of the geometry code do.
int xl_PutXy(DriverPdev* pdev, std::int32_t x, std::int32_t y) {
  return Emit(pdev, [&](XlOut& o) { o.Xy(x, y); });
}
int xl_PutBox(DriverPdev* pdev, std::int32_t x1, std::int32_t y1, std::int32_t x2,
              std::int32_t y2) {
  return Emit(pdev, [&](XlOut& o) { o.Box(x1, y1, x2, y2); });
}
