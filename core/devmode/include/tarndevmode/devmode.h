// The driver's DEVMODE: its two parts, allocation, recognising this driver's
// own DEVMODE, merging an application's DEVMODE into it and the consistency
// rules that keep related settings in step.
#pragma once

#include <cstdint>

#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

namespace tarndevmode {

// Allocation kinds: the document part only, or the whole DEVMODE.
inline constexpr int kDocumentPartKind = 1;
inline constexpr int kWholeDevmodeKind = 0;

}  // namespace tarndevmode

// A zeroed buffer of 1604 bytes (kind 1) or 5896 bytes (any other kind), freed
// with GlobalFree; null when out of memory.
void* dm_AllocDevmode(int kind);
DWORD dm_DevmodeSize(int kind);
void dm_CopyDevmode(void* dst, const void* src, int kind);
void dm_ZeroDevmode(void* buffer, int kind);

// Sets one setting to its default. 1 without writing when the setting has no
// default, else 1 when the set succeeded, 0 when it failed.
int dm_ApplyDefaultValue(DddContext* context, void* devmode, std::uint16_t id, void* printerData);

// Sets dmFormName to the name of the paper in dmPaperSize and re-runs the
// paper merge in place. Nonzero on success.
int dm_UpdateFormName(DddContext* context, HANDLE printer, void* devmode, void* printerData);
