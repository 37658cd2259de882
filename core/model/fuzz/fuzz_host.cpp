// Host seam for fuzzing: every path opens the current fuzz input, texts are
// converted as Latin-1, and no string-resource module can be loaded (so the
// reader's fallback to stored characters is exercised too).

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "ddd_host.h"

namespace fuzzhost {
const BYTE* g_data = nullptr;
DWORD g_size = 0;
}  // namespace fuzzhost

namespace tarnmodel::host {

void EnterLoadLock() {}
void LeaveLoadLock() {}

WORD ReadWholeFile(LPCWSTR, BYTE** data, DWORD* size) {
  BYTE* copy = static_cast<BYTE*>(std::malloc(fuzzhost::g_size ? fuzzhost::g_size : 1));
  if (!copy) return kDddNoMemory;
  if (fuzzhost::g_size) std::memcpy(copy, fuzzhost::g_data, fuzzhost::g_size);
  *data = copy;
  *size = fuzzhost::g_size;
  return kDddOk;
}

WCHAR* AnsiToWide(const char* bytes, DWORD length) {
  WCHAR* out = static_cast<WCHAR*>(std::malloc((static_cast<std::size_t>(length) + 1) * sizeof(WCHAR)));
  if (!out) return nullptr;
  for (DWORD i = 0; i < length; ++i) out[i] = static_cast<unsigned char>(bytes[i]);
  out[length] = 0;
  return out;
}

BOOL GetModuleDirectory(WCHAR* buffer, DWORD sizeBytes) {
  if (sizeBytes < 2 * sizeof(WCHAR)) return FALSE;
  buffer[0] = u'\\';
  buffer[1] = 0;
  return TRUE;
}

HMODULE LoadStringModule(LPCWSTR) { return nullptr; }
int LoadStringFromModule(HMODULE, WORD, WCHAR*, int) { return 0; }
void FreeStringModule(HMODULE) {}

}  // namespace tarnmodel::host

namespace tarnmodel::host {
BOOL SharedDocumentsFolder(WCHAR*, DWORD) { return FALSE; }
}  // namespace tarnmodel::host
