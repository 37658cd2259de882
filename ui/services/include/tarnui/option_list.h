// Option lists of settings and the texts of their items: what a control
// shows for one setting (its name, the kind of list and its entries), the
// first step of building a list, the text callback used while entries are
// made, paper size texts and the DEVMODE field-flag synchronisations.
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarndefaults/fid_groups.h"
#include "tarnplat/windows.h"

struct DddContext;

namespace tarnui {

// One entry of an option list (32 bytes on 64-bit builds).
struct OptionEntry {
  tarncore::FidValueHolder value;  // type 6: a pointer to an owned text (not in kind-6 lists)
  WCHAR* text;                     // owned
  void* icon;                      // owned icon handle, or null (no icons are made yet)
  void* extra;                     // caller data (owner-drawn lists), or null
};

// The option list of one setting. The head is allocated zeroed and the
// entry array (GlobalAlloc) is filled by the list builder.
struct OptionList {
  std::uint16_t functionId;
  WCHAR* name;  // owned
  std::uint16_t kind;
  std::int16_t valueType;
  std::int32_t count;
  OptionEntry* entries;
};

#if defined(__x86_64__) || defined(__aarch64__)
static_assert(sizeof(OptionEntry) == 32, "option entry layout");
static_assert(sizeof(OptionList) == 32, "option list layout");
#endif

// What opt_LoadItemText fills for the list builder.
struct ItemTextRequest {
  HMODULE module = nullptr;                         // where resource texts come from
  std::int32_t optionIndex = 0;                     // n of the item being made
  const WCHAR* text = nullptr;                      // out: shared buffer or the fallback
  const tarncore::FidValueHolder* value = nullptr;  // out: shared holder
  std::uint16_t valueType = 0;                      // out
};

// Display units of the sheet (uiu_GetUnitFlags).
struct UnitFlags {
  std::int32_t inch = 0;        // inch units are in use
  std::int32_t oneDecimal = 0;  // one decimal instead of two
};

inline constexpr std::uint16_t kCustomSizePaper = 256;
inline constexpr std::uint16_t kUserPaper = 275;

}  // namespace tarnui

// --- lists --------------------------------------------------------------------------
// Sets the list's kind, entry count, name and FunctionID (entries are filled
// by the caller). Non-zero on success.
int opt_LoadOptionList(DddContext* context, std::uint16_t id, tarndefaults::FidOperationBlock* request,
                       tarnui::OptionList* list, const tarndefaults::FidAttribute* attribute, std::int16_t flags,
                       void* extra);
// 1, or 0 for a null list.
int opt_FreeOptionList(tarnui::OptionList* list);
tarnui::OptionEntry* opt_GetEntry(tarnui::OptionList* list, std::int32_t n);
std::uint16_t opt_GetListKind(const tarnui::OptionList* list);
std::int32_t opt_GetEntryCount(const tarnui::OptionList* list);
// Index of the first entry whose value equals the given one, -1 when none.
std::int32_t opt_FindEntryByValue(tarnui::OptionList* list, const tarncore::FidValueHolder* value,
                                  std::uint16_t valueType);

// Hands an option item its value and text. With a base other than 0 the
// text is resource string (base + the item's option index) from the item's
// module, in a shared 256-character buffer; with base 0 the fallback text.
// Both shared buffers are overwritten by the next call. False when the
// string cannot be loaded.
bool opt_LoadItemText(UINT base, const WCHAR* fallback, const tarncore::FidValueHolder* value,
                      std::uint16_t valueType, tarnui::ItemTextRequest* item);

// Value as text ("%d" / "%ld", strings copied); the buffer holds at least 24
// characters. Null for an unknown type.
WCHAR* opt_FormatValue(std::uint16_t valueType, const tarncore::FidValueHolder* value, WCHAR* buffer,
                       std::size_t capacity);

// "name<joint>size" in millimetres or inches; a new GlobalAlloc text, or null.
WCHAR* opt_FormatPaperSizeText(HMODULE module, void* devmode, void* printerData, std::uint16_t width,
                               std::uint16_t length, const WCHAR* name, const tarnui::UnitFlags* units);
// Rewrites the text of the custom-size entry (value 256) from settings
// 0x0747 and 0x0748. 1 when done or when the list has no such entry.
int opt_SetCustomPaperEntryText(HMODULE module, std::uint16_t valueType, tarnui::OptionList* list, void* devmode,
                                void* printerData, const tarnui::UnitFlags* units);
// DM_SCALE in dmFields follows setting 0x052C. 1, or 0 when a get or set fails.
int opt_SyncScaleFieldFlag(void* devmode);
