// The wrapped operations of image_block_faults.h. The linker sends the
// image code's calls of the mangled names here (--wrap); the real ones stay
// reachable as __real_<name>.
#include "image_block_faults.h"

#include <cstdint>

#include "tarndraw/temp_file.h"
#include "tarndraw/xl_writer.h"

namespace imgtest {
namespace {
// One count shared by the writer wrappers and WriterCallFails, so a call number means its place in
// the whole sequence, whichever operation it is.
int g_calls = 0;
int g_failAt = 0;
bool g_tempFails = false;

// Counts before comparing, so the first call is 1 and a g_failAt of 0 does not match it. Equality
// makes the failure a single one: with 3, calls 1 and 2 pass, 3 fails and 4 passes again.
bool Fails() { return ++g_calls == g_failAt; }
}  // namespace

void FailWriterCall(int n) {
  g_calls = 0;
  g_failAt = n;
}
int WriterCalls() { return g_calls; }
bool WriterCallFails() { return Fails(); }
void FailTempFileWrites(bool on) { g_tempFails = on; }

}  // namespace imgtest

extern "C" {
// C linkage keeps these already mangled names from being mangled again. It also means the linker
// does not compare parameter types, so each declaration must be kept in step with the real
// function by hand.
int __real__Z12xl_SetCursorP10DriverPdev7XlPoint(DriverPdev*, XlPoint);
int __real__Z16xl_SetColorSpaceP10DriverPdevh(DriverPdev*, std::uint8_t);
int __real__Z13xl_BeginImageP10DriverPdevhhtttt(DriverPdev*, std::uint8_t, std::uint8_t, std::uint16_t,
                                                std::uint16_t, std::uint16_t, std::uint16_t);
int __real__Z18xl_ReadImageHeaderP10DriverPdevtthhj(DriverPdev*, std::uint16_t, std::uint16_t, std::uint8_t,
                                                    std::uint8_t, std::uint32_t);
int __real__Z12xl_WriteDataP10DriverPdevjPKv(DriverPdev*, std::uint32_t, const void*);
std::int32_t __real__Z17spl_TempFileWriteP8TempFilePKvj(TempFile*, const void*, std::uint32_t);

// An injected failure returns before the real operation runs, so that call writes nothing, yet it
// has been counted.
int __wrap__Z12xl_SetCursorP10DriverPdev7XlPoint(DriverPdev* p, XlPoint point) {
  return imgtest::Fails() ? -1 : __real__Z12xl_SetCursorP10DriverPdev7XlPoint(p, point);
}
int __wrap__Z16xl_SetColorSpaceP10DriverPdevh(DriverPdev* p, std::uint8_t space) {
  return imgtest::Fails() ? -1 : __real__Z16xl_SetColorSpaceP10DriverPdevh(p, space);
}
int __wrap__Z13xl_BeginImageP10DriverPdevhhtttt(DriverPdev* p, std::uint8_t mapping, std::uint8_t depth,
                                                std::uint16_t w, std::uint16_t h, std::uint16_t dw,
                                                std::uint16_t dh) {
  return imgtest::Fails() ? -1 : __real__Z13xl_BeginImageP10DriverPdevhhtttt(p, mapping, depth, w, h, dw, dh);
}
int __wrap__Z18xl_ReadImageHeaderP10DriverPdevtthhj(DriverPdev* p, std::uint16_t start, std::uint16_t rows,
                                                    std::uint8_t mode, std::uint8_t pad, std::uint32_t length) {
  return imgtest::Fails() ? -1
                          : __real__Z18xl_ReadImageHeaderP10DriverPdevtthhj(p, start, rows, mode, pad, length);
}
// The image data counts as a call of its own, apart from the header of xl_ReadImageHeader.
int __wrap__Z12xl_WriteDataP10DriverPdevjPKv(DriverPdev* p, std::uint32_t length, const void* bytes) {
  return imgtest::Fails() ? -1 : __real__Z12xl_WriteDataP10DriverPdevjPKv(p, length, bytes);
}
// Follows a switch, not the count: writes fail for as long as it is on, and WriterCalls does not
// move.
std::int32_t __wrap__Z17spl_TempFileWriteP8TempFilePKvj(TempFile* file, const void* bytes, std::uint32_t length) {
  return imgtest::g_tempFails ? -1 : __real__Z17spl_TempFileWriteP8TempFilePKvj(file, bytes, length);
}
}
