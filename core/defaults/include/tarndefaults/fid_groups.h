// Setting groups, attributes and value handlers.
//
// Every setting of the driver has an attribute entry in one of twelve groups.
// The entry says where the setting's default comes from (a fixed value, a
// value handler, or the printer's model database) and which operations its
// handler answers: produce a default, check a value, describe the setting's
// option list for the user interface, and give one option's value.
//
// This header holds only the records and the handler contract, so that the
// user-interface services can read an attribute entry without linking the
// defaults library.
#pragma once

#include <cstdint>

#include "tarncore/fid.h"
#include "tarnplat/wintypes.h"

struct DddContext;

namespace tarndefaults {

// Handler operations (also the bits of an attribute's operation mask).
enum FidOperation : std::uint16_t {
  kOpDefault = 1,       // produce the default
  kOpCheck = 2,         // check a value for ordinary use
  kOpOptionKind = 4,    // tell the number and kind of options
  kOpOptionItem = 8,    // give option n (its text and value)
  kOpStrictCheck = 16,  // check a value strictly
};
inline constexpr std::uint16_t kMaskAll = 0xFFFF;

// Option-list kinds.
enum OptionListKind : std::uint16_t {
  kListNone = 0,
  kListTwoState = 1,
  kListEnumerated = 2,
  kListSingle = 3,
  kListRange = 4,
  kListRange16 = 6,
};

// One option item as the option-list code fills it (operation 8).
struct FidOptionItem {
  const WCHAR* text = nullptr;                        // display text (not owned)
  const tarncore::FidValueHolder* value = nullptr;    // the option's value (not owned)
  std::uint16_t valueType = 0;
  std::int32_t count = 0;
};

// The block handed to a value handler. Which parts are read or written
// depends on the operation.
struct FidOperationBlock {
  // Operation 1: in.
  void* devmode = nullptr;
  void* printerData = nullptr;
  const WCHAR* deviceName = nullptr;
  // Operation 1: out. Strings and fonts come in a new GlobalAlloc buffer
  // that the caller frees; `value` then holds its address.
  std::uint16_t outType = 0;
  std::int32_t outSize = 0;
  tarncore::FidValueHolder outValue;
  // Operation 1: set by a handler that has no default for this setting in
  // this model (the field is left as it is, which is not a failure).
  bool noDefault = false;

  // Operations 2 and 16: the value to check and its type (devmode and
  // printerData above are the settings it belongs to).
  const tarncore::FidValueHolder* checkValue = nullptr;
  std::uint16_t checkType = 0;

  // Operations 4 and 8.
  HMODULE resourceModule = nullptr;
  FidOptionItem* item = nullptr;         // operation 8: filled
  std::int32_t optionIndex = 0;          // operation 8: n
  const WCHAR* callerList = nullptr;     // NUL-separated texts held by the caller, ended by an empty text
  std::int32_t callerCount = 0;          // number given by the caller (texts in callerList)
  std::uint16_t listKind = 0;            // operation 4: out
  std::int32_t listCount = 0;            // operation 4: out
};

// (context, operation, FunctionID, block) -> non-zero for success (for
// checks: acceptable), 0 otherwise.
using FidValueHandler = std::int32_t (*)(DddContext* context, std::uint16_t operation, std::uint16_t id,
                                         FidOperationBlock* block);

// A fixed default. Bit 0 of `flags` marks it in use.
struct FidFixedDefault {
  std::uint16_t flags;
  std::uint16_t type;
  std::int32_t length;          // -1: by type; for type 6 the number of characters
  std::int64_t number;          // scalar value
  const char16_t* text;         // type 6 value
};

struct FidAttributeRecord {
  const FidFixedDefault* fixed;  // or null
  FidValueHandler handler;       // or null
  std::uint16_t mask;
};

struct FidAttribute {
  std::uint16_t id;
  const FidAttributeRecord* record;  // null: defaults and checks come from the model database
};

// Status of fid_GetAttributeDefault.
enum FidDefaultStatus : int {
  kDefaultDone = 0,
  kDefaultFailed = 1,
  kDefaultNone = 2,
};

inline constexpr std::uint32_t kGroupCount = 12;  // groups 0-11; 12 ends the tables

}  // namespace tarndefaults
