// Process-wide base of the driver core: the deliverable's lock slots, its
// module handle and directory, the counted binding of the resource file and
// the user-interface language read from it.
#pragma once

#include <cstdint>

#include "tarnplat/windows.h"

namespace tarncore {

// What differs between the deliverables that carry the core. Each deliverable
// hands its own description to core_SetLayout before it creates its slots.
struct CoreLayout {
  std::int32_t lockSlotCount;  // slots 0 .. count-1
  std::int32_t osVersionSlot;  // guards the operating-system version answers
  std::int32_t localeSlot;     // guards the locale answers and the paper region
  const char16_t* traceFileName;
};

// Slots shared by both deliverables.
inline constexpr std::int32_t kSlotModelDatabase = 0;
inline constexpr std::int32_t kSlotModuleAndResources = 1;

// The printer-interface plug-in: 2 document-event records, 3 first merge,
// 4 the clock, 5 OS version, 6 locale.
inline constexpr CoreLayout kTarnuiLayout{7, 5, 6, u"DDI_PRNUI_TRACE_LOG.txt"};
// The graphics driver: 2 temporary files, 3 font substitution, 4 bit-reversal
// table, 5 data-model binding, 6 the clock, 7 OS version, 8 locale.
inline constexpr CoreLayout kTarndrawLayout{9, 7, 8, u"DDI_UM_TRACE_LOG.txt"};
// Slots only the graphics driver has.
inline constexpr std::int32_t kDrawSlotTempFiles = 2;         // temporary files' registry root
inline constexpr std::int32_t kDrawSlotFontSubst = 3;         // the current font-substitution list
inline constexpr std::int32_t kDrawSlotDataModelBinding = 5;  // the data-model library binding

// Slots only the printer-interface plug-in has.
inline constexpr std::int32_t kUiSlotDocumentEvents = 2;  // the document-event records

inline constexpr std::int32_t kMaxLockSlots = 9;
inline constexpr DWORD kLockSpinCount = 4000;

// String ids in the deliverable's own resources.
inline constexpr UINT kIdsDataModelLibrary = 32766;  // "tarndm64.dll"
inline constexpr UINT kIdsResourceFileName = 32767;  // "tarnres.jrq"
// String id in the resource file.
inline constexpr UINT kIdsUiLanguage = 5146;

}  // namespace tarncore

// Chooses the deliverable's layout. False (nothing changes) while any slot is
// initialised, for a slot count outside 1..9, an OS-version or locale slot
// outside the layout (or on slots 0 and 1), or no trace file name.
bool core_SetLayout(const tarncore::CoreLayout& layout);
const tarncore::CoreLayout& core_GetLayout();
// Creates every slot of the layout in order (at process attach or driver
// enable); false when one could not be created (it then stays unlocked).
bool core_CreateLockSlots();
// Deletes every slot of the layout (at process detach or driver disable).
void core_DeleteLockSlots();

// Lock slots. Out-of-range or uninitialised slots make enter/leave/delete do nothing.
int utl_InitLock(std::int32_t slot);
void utl_EnterLock(std::int32_t slot);
void utl_LeaveLock(std::int32_t slot);
void utl_DeleteLock(std::int32_t slot);

// Module handle and directory (with its trailing backslash). The buffer size
// is in bytes and must be at least 520.
void utl_SetModuleHandle(HMODULE module);
HMODULE utl_GetModuleHandle();
int utl_GetModuleDirectory(WCHAR* buffer, std::uint32_t sizeBytes);

// Counted binding of the resource file, loaded as a data file from the
// module directory under the name in string 32767.
void utl_AcquireResourceFile();
void utl_ReleaseResourceFile();
HMODULE utl_GetResourceModule();
// Current reference count (for diagnostics and tests).
std::uint32_t utl_ResourceFileRefCount();

// The user-interface language from string 5146 of the resource file.
int utl_GetUiLanguageId(int* out);
bool utl_IsRightToLeftUi();

// RAII guard for a lock slot.
namespace tarncore {
class SlotLock {
 public:
  explicit SlotLock(std::int32_t slot) : slot_(slot) { utl_EnterLock(slot_); }
  ~SlotLock() { utl_LeaveLock(slot_); }
  SlotLock(const SlotLock&) = delete;
  SlotLock& operator=(const SlotLock&) = delete;

 private:
  std::int32_t slot_;
};
}  // namespace tarncore

namespace tarncore::testing {
// Replaces the cached module directory (null forgets it, so that the next
// request computes it again), as if the deliverable lived in `directory`.
void SetModuleDirectory(const char16_t* directory);
}  // namespace tarncore::testing
