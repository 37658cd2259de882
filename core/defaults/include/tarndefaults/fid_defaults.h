// Default settings: the group tables, the default of one setting, the
// complete default DriverDevmode and PrinterData block, value checks, the
// reverse of the derived settings and the paper and form helpers.
#pragma once

#include <cstdint>

#include "tarndefaults/fid_groups.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/winspool.h"
#include "tarnplat/wintypes.h"

// --- groups and attributes ---------------------------------------------------------
// The row of a group number. False for a number not in the table (the list
// and area of the end row are still handed out then).
bool fid_GetGroup(std::uint32_t group, const tarndefaults::FidAttribute** entries, std::uint16_t* count,
                  std::uint16_t* area);
// The attribute entry of a setting, or null when it has none.
const tarndefaults::FidAttribute* fid_FindAttribute(std::uint16_t id);

// --- defaults ----------------------------------------------------------------------
// The default of one entry. Result 1 when a default was produced; `status`
// 0 done, 1 failed, 2 no default for this ID. Strings and fonts come in a new
// buffer (`value` holds its address) released with fid_FreeAttributeDefault.
std::int32_t fid_GetAttributeDefault(DddContext* context, void* devmode, void* printerData,
                                     const tarndefaults::FidAttribute* entry, const WCHAR* deviceName,
                                     tarncore::FidValueHolder* value, std::uint16_t* type, std::int32_t* size,
                                     int* status);
bool fid_FreeAttributeDefault(const tarndefaults::FidAttribute* entry, const tarncore::FidValueHolder* value,
                              std::uint16_t type);
// 1 found, 2 not applicable (no default), -1 no attribute entry or failure.
std::int32_t fid_GetDefaultValue(DddContext* context, std::uint16_t id, std::uint16_t* type, std::int32_t* size,
                                 tarncore::FidValueHolder* value);
void fid_FreeDefaultValue(std::uint16_t id, const tarncore::FidValueHolder* value, std::uint16_t type);

// The dmTTOption (DMTT_*) that stands for a TrueType setting (0x0124) value:
// bitmaps for TrueType fonts sent as graphics, else printer fonts
// substituted. The sheets keep the two in step; the default follows it too.
std::int16_t fid_TrueTypeOptionOfMode(std::int64_t mode);

// Zeroes the given buffers and fills them with the defaults of every group
// whose area was given. True only when every group that was built completed.
bool fid_BuildDefaults(DddContext* context, void* devmode, void* printerData, const WCHAR* deviceName);

// Checks the current value of a setting (operation 2 ordinary, 16 strict);
// non-zero when acceptable.
std::int32_t fid_CheckValue(DddContext* context, std::uint16_t id, void* devmode, void* printerData,
                            std::uint16_t operation);

// The range the model gives a setting (list kinds 4 and 6: its first option
// the lowest value, its second the highest); false when it gives none.
bool fid_GetModelRange(DddContext* context, std::uint16_t id, std::int64_t* lowest, std::int64_t* highest);

// The dmFields mask: selector 1 the default fields, 2 the supported fields.
// 1, or 0 when it cannot be worked out.
int fid_DefaultDmFields(DddContext* context, DWORD* mask, int selector);

// --- derived settings -------------------------------------------------------------------
// The value of 0x010B that gives the derived value `v` of 0x0145 under the
// orientation and the value of 0x0127. 0 with the value, 1 failure.
int fid_UndoDerivedSetting(std::int32_t orientation, std::int32_t value0127, std::int32_t v, std::uint16_t* out);
// The staple (0x0140) or punch (0x0155) value that gives the derived value d.
// 0 with the value, 1 failure.
int fid_UndoFinishingPosition(std::uint16_t id, std::int32_t orientation, std::int32_t value0127, std::uint16_t d,
                              std::uint16_t* out);

// --- paper and form helpers ---------------------------------------------------------------
// A paper: number (form number or paper code), size in 0.1 mm and name. A
// name handed out by the helpers is a new buffer (std::free).
struct FidPaper {
  std::uint16_t number = 0;
  std::int32_t width = 0;
  std::int32_t length = 0;
  WCHAR* name = nullptr;
};
void fid_FreePaper(FidPaper* paper);

inline constexpr int kPaperMatchByName = 1;
inline constexpr int kPaperMatchBySize = 2;  // fid_MatchPaperToForms: any form of that size the model knows
inline constexpr int kPaperMatchByNumber = 4;
inline constexpr std::uint16_t kCustomPaperCode = 256;

// A custom paper slot's user name holds at most this many characters.
inline constexpr std::size_t kCustomPaperUserNameChars = 14;
// The default user name of custom paper slot `slot` (0-19): the slot's form
// name ("Custom Paper 7"), without the blanks before its number when the
// whole name would not fit the user name ("Custom Paper10"), so that the
// default is kept as it is wherever a user name is shown or stored. 1, or 0
// without room.
int fid_DefaultCustomPaperUserName(int slot, WCHAR* out, std::size_t capacity);

bool fid_MatchCustomPaperName(void* devmode, void* printerData, const WCHAR* text, int mode);
bool fid_PickSystemForm(DddContext* context, void* devmode, void* printerData, const FORM_INFO_1W* forms,
                        const DWORD* candidates, DWORD count, int mode, const FidPaper* wanted, FidPaper* out);
bool fid_MatchPaperToForms(DddContext* context, void* devmode, void* printerData, HANDLE printer, int flags,
                           const FidPaper* wanted, FidPaper* out);
bool fid_FindFormByNameOrIndex(DddContext* context, void* devmode, void* printerData, HANDLE printer, int mode,
                               const FidPaper* wanted, FidPaper* out);
bool fid_CheckFormAgainstModel(DddContext* context, void* devmode, void* printerData, HANDLE printer,
                               FidPaper* paper);
bool fid_GetCustomSizeRange(DddContext* context, std::int32_t* minWidth, std::int32_t* minLength,
                            std::int32_t* maxWidth, std::int32_t* maxLength);
bool fid_ApplyFormDbColorMode(DddContext* context, void* target, void* source, void* printerData);
bool fid_ApplyFormDbMediaType(DddContext* context, void* devmode, void* printerData);
