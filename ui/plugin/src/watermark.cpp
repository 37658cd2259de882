// Drawing of the job's watermark and annotations on the printer DC.
#include "tarnui/watermark.h"

namespace tarnui {

int wmk_DrawWatermark(HDC, const void*, const AnnotationPlacement*) {
  return 1;  // nothing drawn yet
}

int wmk_DrawAnnotations(HANDLE, HDC, const void*, const AnnotationPlacement*) {
  return 1;  // nothing to print yet
}

int evt_BuildAnnotationRecord(void*, HANDLE, HDC, const void*, const void*, const char16_t*, DddContext*) {
  return 1;
}

}  // namespace tarnui
