// Lock slots, module handle and directory, resource-file binding and the UI
// language. Everything here except the slots themselves lives under slot 1.
#include "tarncore/core_base.h"

#include <atomic>

#include "tarncore/utils.h"
#include "tarnplat/win32ext.h"

using tarncore::CoreLayout;

namespace {

// Keeps critical sections addressed by slot number, and under one of them the module handle, the
// module's directory and a counted resource library from which the UI language is read. A layout
// has to be set before the slots are created, because its slot count bounds every slot operation;
// with the initial count of 0, entering and leaving do nothing. Functions that hold the module
// slot call others that take it again, which relies on a Windows critical section being re-entrant
// for its owning thread.
constexpr CoreLayout kUnsetLayout{0, -1, -1, nullptr};

CoreLayout g_layout = kUnsetLayout;
CRITICAL_SECTION g_slots[tarncore::kMaxLockSlots];
std::atomic<bool> g_slotReady[tarncore::kMaxLockSlots];

// State guarded by slot 1.
HMODULE g_module = nullptr;
// An empty string means not looked up yet. Once filled from the module's path, it ends in a
// backslash.
WCHAR g_moduleDirectory[MAX_PATH + 1] = {};
HMODULE g_resourceFile = nullptr;
// Rises only while a file is loaded, so a failed load leaves it at 0.
std::uint32_t g_resourceCount = 0;

bool SlotUsable(std::int32_t slot) {
  return slot >= 0 && slot < g_layout.lockSlotCount && g_slotReady[slot].load();
}

}  // namespace

// Refuses a change once any slot is ready, since live sections could fall outside a new count. The
// two extra slots must lie above the module slot and below the count, so with the module in slot 1
// at least three slots are needed.
bool core_SetLayout(const CoreLayout& layout) {
  if (layout.lockSlotCount < 1 || layout.lockSlotCount > tarncore::kMaxLockSlots) return false;
  auto inRange = [&](std::int32_t slot) { return slot > tarncore::kSlotModuleAndResources && slot < layout.lockSlotCount; };
  if (!inRange(layout.osVersionSlot) || !inRange(layout.localeSlot) || layout.traceFileName == nullptr) return false;
  for (const auto& ready : g_slotReady)
    if (ready.load()) return false;
  g_layout = layout;
  return true;
}

const CoreLayout& core_GetLayout() { return g_layout; }

bool core_CreateLockSlots() {
  bool all = true;
  // The call stands left of && so that the remaining slots are still created after one has failed.
  for (std::int32_t s = 0; s < g_layout.lockSlotCount; ++s) all = utl_InitLock(s) != 0 && all;
  return all;
}

void core_DeleteLockSlots() {
  for (std::int32_t s = 0; s < g_layout.lockSlotCount; ++s) utl_DeleteLock(s);
}

// Calling it again for a ready slot succeeds without initialising the section a second time.
int utl_InitLock(std::int32_t slot) {
  if (slot < 0 || slot >= g_layout.lockSlotCount) return 0;
  if (g_slotReady[slot].load()) return 1;
  const BOOL ok = InitializeCriticalSectionAndSpinCount(&g_slots[slot], tarncore::kLockSpinCount);
  // Set only after the section is initialised, so whoever sees the flag finds a section that can
  // be entered.
  if (ok) g_slotReady[slot].store(true);
  return ok;
}

void utl_EnterLock(std::int32_t slot) {
  if (SlotUsable(slot)) EnterCriticalSection(&g_slots[slot]);
}

void utl_LeaveLock(std::int32_t slot) {
  if (SlotUsable(slot)) LeaveCriticalSection(&g_slots[slot]);
}

void utl_DeleteLock(std::int32_t slot) {
  if (!SlotUsable(slot)) return;
  DeleteCriticalSection(&g_slots[slot]);
  g_slotReady[slot].store(false);
}

void utl_SetModuleHandle(HMODULE module) {
  tarncore::SlotLock lock(tarncore::kSlotModuleAndResources);
  g_module = module;
}

HMODULE utl_GetModuleHandle() {
  tarncore::SlotLock lock(tarncore::kSlotModuleAndResources);
  return g_module;
}

// The size is in bytes, not characters, and anything below 2 * MAX_PATH is refused even if the
// directory would fit.
int utl_GetModuleDirectory(WCHAR* buffer, std::uint32_t sizeBytes) {
  if (buffer == nullptr || sizeBytes < 2 * MAX_PATH) return 0;
  tarncore::SlotLock lock(tarncore::kSlotModuleAndResources);
  if (g_moduleDirectory[0] == 0) {
    WCHAR name[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameW(g_module, name, MAX_PATH + 1);
    // GetModuleFileNameW returns the full buffer size, MAX_PATH + 1, when it had to cut the path,
    // so that result counts as a failure too.
    if (n == 0 || n > MAX_PATH) return 0;  // nothing cached; the next call tries again
    name[n] = 0;
    WCHAR* lastSlash = nullptr;
    for (WCHAR* p = name; *p != 0; ++p)
      if (*p == u'\\') lastSlash = p;
    // Cuts behind the last backslash and keeps it, so a file name can be appended directly.
    if (lastSlash != nullptr) lastSlash[1] = 0;
    std::size_t len = utl_WideLength(name);
    if (len > MAX_PATH) len = MAX_PATH;
    for (std::size_t i = 0; i < len; ++i) g_moduleDirectory[i] = name[i];
    g_moduleDirectory[len] = 0;
  }
  const std::size_t capacity = sizeBytes / 2;
  std::size_t i = 0;
  // Leaves room for the terminator: 520 bytes are 260 units, of which at most 259 are copied.
  for (; i + 1 < capacity && g_moduleDirectory[i] != 0; ++i) buffer[i] = g_moduleDirectory[i];
  buffer[i] = 0;
  buffer[capacity - 1] = 0;
  return 1;
}

// Loads the file on the first reference and only counts after that. If the load fails the count
// stays 0, so the next call tries again.
void utl_AcquireResourceFile() {
  tarncore::SlotLock lock(tarncore::kSlotModuleAndResources);
  if (g_resourceCount == 0 && g_resourceFile == nullptr) {
    WCHAR name[MAX_PATH + 1] = {};
    const int nameLen = LoadStringW(utl_GetModuleHandle(), tarncore::kIdsResourceFileName, name, MAX_PATH + 1);
    WCHAR directory[261] = {};  // 522 bytes
    if (nameLen > 0 && utl_GetModuleDirectory(directory, sizeof directory)) {
      const std::size_t dirLen = utl_WideLength(directory);
      const std::size_t len = utl_WideLength(name);
      // Up to 260 units fit the zeroed 261-unit path and still leave its terminator in place.
      if (dirLen + len <= MAX_PATH) {
        WCHAR path[MAX_PATH + 1] = {};
        for (std::size_t i = 0; i < dirLen; ++i) path[i] = directory[i];
        for (std::size_t i = 0; i < len; ++i) path[dirLen + i] = name[i];
        // Mapped as data: none of its code runs and its imports are not resolved.
        g_resourceFile = LoadLibraryExW(path, nullptr,
                                        LOAD_WITH_ALTERED_SEARCH_PATH | LOAD_LIBRARY_AS_DATAFILE);
      }
    }
  }
  if (g_resourceFile != nullptr) ++g_resourceCount;
}

// The last reference unloads the file; calls beyond that are ignored, so the count cannot wrap
// below 0.
void utl_ReleaseResourceFile() {
  tarncore::SlotLock lock(tarncore::kSlotModuleAndResources);
  if (g_resourceCount == 0) return;
  if (g_resourceCount == 1) {
    if (g_resourceFile != nullptr) {
      FreeLibrary(g_resourceFile);
      g_resourceFile = nullptr;
    }
    g_resourceCount = 0;
    return;
  }
  --g_resourceCount;
}

HMODULE utl_GetResourceModule() {
  tarncore::SlotLock lock(tarncore::kSlotModuleAndResources);
  // A load started here counts as one reference; calls that find the file loaded add none.
  if (g_resourceFile == nullptr) utl_AcquireResourceFile();
  return g_resourceFile;
}

std::uint32_t utl_ResourceFileRefCount() {
  tarncore::SlotLock lock(tarncore::kSlotModuleAndResources);
  return g_resourceCount;
}

// On failure it returns 0 and leaves *out as it was.
int utl_GetUiLanguageId(int* out) {
  if (out == nullptr) return 0;
  HMODULE resources = utl_GetResourceModule();
  if (resources == nullptr) return 0;
  // Five units hold at most four characters, so the value cannot exceed 9999 and the sum below
  // cannot overflow.
  WCHAR text[5] = {};
  if (LoadStringW(resources, tarncore::kIdsUiLanguage, text, 5) <= 0 || text[0] == 0) return 0;
  // Decimal as _wtoi reads it: optional blanks and sign, then digits.
  const WCHAR* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = (*p++ == u'-');
  int value = 0;
  while (*p >= u'0' && *p <= u'9') value = value * 10 + (*p++ - u'0');
  *out = negative ? -value : value;
  return 1;
}

bool utl_IsRightToLeftUi() {
  int language = 0;
  if (!utl_GetUiLanguageId(&language)) return false;
  // The Windows language identifiers for Hebrew and Arabic (Saudi Arabia).
  return language == 1037 || language == 1025;
}

namespace tarncore::testing {
// Fills the cached directory directly. Null or an empty string clears the cache, so the next query
// asks Windows again.
void SetModuleDirectory(const char16_t* directory) {
  tarncore::SlotLock lock(tarncore::kSlotModuleAndResources);
  std::size_t i = 0;
  if (directory != nullptr)
    for (; i < MAX_PATH && directory[i] != 0; ++i) g_moduleDirectory[i] = directory[i];
  g_moduleDirectory[i] = 0;
}
}  // namespace tarncore::testing
