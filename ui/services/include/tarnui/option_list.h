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
  void* icon;                      // owned icon handle (destroyed with the list), or null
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

// The fixed colours of colour codes 1-7 of the colour settings. Code 8 is
// known to the look-up but has no colour of its own.
struct ColourCode {
  std::uint8_t code;
  COLORREF rgb;
};
inline constexpr ColourCode kColourCodeTable[] = {
    {1, RGB(255, 51, 0)},   {2, RGB(255, 153, 51)}, {3, RGB(255, 204, 0)}, {4, RGB(99, 137, 101)},
    {5, RGB(51, 102, 204)}, {6, RGB(141, 81, 147)}, {7, RGB(0, 0, 0)},
};
inline constexpr std::uint8_t kLastColourCode = 8;
// opt_GetColorCodeRgb's index that asks for a look-up by code.
inline constexpr int kColourByCode = -1;

// Colour classes of the model (opt_GetModelColorKind).
inline constexpr std::uint16_t kModelColourClassOther = 1;
inline constexpr std::uint16_t kModelColourClassTwo = 2;
inline constexpr std::uint16_t kModelColourUnknown = 0xFFFF;
// uiu_GetColorKind's answers, and uiu_GetColorModeState's with the
// colour-mode setting they read.
inline constexpr std::uint16_t kColourKindOtherClass = 1;
inline constexpr std::uint16_t kColourKindClassOne = 2;
inline constexpr std::uint16_t kColourModeId = 0x010E;
inline constexpr std::uint16_t kColourStateOne = 1;
inline constexpr std::uint16_t kColourStateTwo = 2;

// The message buffer of the restore-defaults action: 400 wide characters.
inline constexpr std::size_t kTextBufferBytes = 800;

// How the icons of list entries are destroyed. The lists do not depend on
// how icons are made: the icon maker installs its release (the window
// services do when they make their first icon); until one is installed
// icons are left to their maker.
using IconRelease = int (*)(void* icon);
void SetIconRelease(IconRelease release);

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
tarnui::OptionEntry* opt_EntryAt(tarnui::OptionList* list, std::int32_t n);
std::uint16_t opt_GetListKind(const tarnui::OptionList* list);
// 1, 0 for a null list.
int opt_SetListKind(tarnui::OptionList* list, std::uint16_t kind);
std::int32_t opt_GetEntryCount(const tarnui::OptionList* list);
const WCHAR* opt_GetListName(const tarnui::OptionList* list);
// Entry n's display text, icon and extra data; null when there is no entry n.
const WCHAR* opt_GetEntryText(tarnui::OptionList* list, std::int32_t n);
void* opt_GetEntryIcon(tarnui::OptionList* list, std::int32_t n);
void* opt_GetEntryData(tarnui::OptionList* list, std::int32_t n);
// The first entry whose display text begins with `text` (an empty text
// matches the first entry); null when none.
tarnui::OptionEntry* opt_FindEntryByText(tarnui::OptionList* list, const WCHAR* text);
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
// DM_PAPERLENGTH | DM_PAPERWIDTH in dmFields follow setting 0x0533. 1, or 0
// when a get or set fails.
int opt_SyncPaperDimFieldFlags(void* devmode);

// The colour of a colour code. With index kColourByCode the code (1-8) is
// looked up and its position becomes the index; an index outside the seven
// colours (also code 8's) gives 0. 1 with *rgb set.
int opt_GetColorCodeRgb(int code, COLORREF* rgb, int index);
// The model's colour class: 2 stays 2, other classes give 1; 0xFFFF when
// the model does not say.
std::uint16_t opt_GetModelColorKind(DddContext* context);

// A zeroed block of kTextBufferBytes; freed with opt_FreeBlock.
void* opt_AllocTextBuffer();
void opt_FreeBlock(void* block);
