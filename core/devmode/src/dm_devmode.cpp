/*
 * Sizes, allocates, copies and clears DEVMODE buffers by kind, and writes one setting's default
 * into a buffer.
 */
#include <cstring>

#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"

// GPTR zero-fills the block; the caller checks for null and releases it with GlobalFree.
void* dm_AllocDevmode(int kind) { return GlobalAlloc(GPTR, dm_DevmodeSize(kind)); }

DWORD dm_DevmodeSize(int kind) {
  // Any other kind, even an unknown one, gets the full driver size.
  return kind == tarndevmode::kDocumentPartKind ? tarndm::kDocumentPartSize : tarndm::kDriverDevmodeSize;
}

void dm_CopyDevmode(void* dst, const void* src, int kind) { std::memcpy(dst, src, dm_DevmodeSize(kind)); }

void dm_ZeroDevmode(void* buffer, int kind) { std::memset(buffer, 0, dm_DevmodeSize(kind)); }

int dm_ApplyDefaultValue(DddContext* context, void* devmode, std::uint16_t id, void* printerData) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  // Without a default the devmode stays as it was and the call still reports success; 0 means a
  // failed write.
  if (fid_GetDefaultValue(context, id, &type, &size, &value) != 1) return 1;
  const bool set = fid_SetValueSized(id, devmode, printerData, size, type, value.bytes);
  // Freed whether or not the write succeeded, hence the saved result.
  fid_FreeDefaultValue(id, &value, type);
  return set ? 1 : 0;
}
