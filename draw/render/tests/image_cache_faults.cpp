// Further writer operations of the image cache's output, wrapped like those
// of image_block_faults.cpp and failing on the same count.
#include <cstdint>

#include "image_block_faults.h"
#include "tarndraw/xl_writer.h"

extern "C" {
// Every wrapper asks imgtest::WriterCallFails first and answers -1 without calling the writer when
// it says so, and otherwise passes its arguments on unchanged.
int __real__Z9xl_SetRopP10DriverPdevh(DriverPdev*, std::uint8_t);
int __real__Z11xl_EndImageP10DriverPdev(DriverPdev*);
int __real__Z18xl_SetPageRotationP10DriverPdevi(DriverPdev*, std::int32_t);
int __real__Z16xl_SetClipToPageP10DriverPdev(DriverPdev*);

// With the linker's --wrap scheme calls to the plain name land here, so the mangled names must
// follow the writer's signatures: the trailing h and i encode the uint8_t and int32_t parameters.
int __wrap__Z9xl_SetRopP10DriverPdevh(DriverPdev* p, std::uint8_t rop) {
  return imgtest::WriterCallFails() ? -1 : __real__Z9xl_SetRopP10DriverPdevh(p, rop);
}
int __wrap__Z11xl_EndImageP10DriverPdev(DriverPdev* p) {
  return imgtest::WriterCallFails() ? -1 : __real__Z11xl_EndImageP10DriverPdev(p);
}
int __wrap__Z18xl_SetPageRotationP10DriverPdevi(DriverPdev* p, std::int32_t angle) {
  return imgtest::WriterCallFails() ? -1 : __real__Z18xl_SetPageRotationP10DriverPdevi(p, angle);
}
int __wrap__Z16xl_SetClipToPageP10DriverPdev(DriverPdev* p) {
  return imgtest::WriterCallFails() ? -1 : __real__Z16xl_SetClipToPageP10DriverPdev(p);
}
}
