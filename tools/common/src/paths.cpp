/*
 * Sorts arguments by their second character: a colon there means a Windows path.
 */
#include "tarntool/paths.h"

#include "tarnplat/tarnplat.h"

namespace tarntool {

std::u16string WindowsPathOfArgument(const char* arg) {
  const std::string a(arg ? arg : "");
  if (a.size() >= 2 && a[1] == ':') return tarn_FromUtf8(a);
  return tarn_UnmapPath(a);
}

}  // namespace tarntool
