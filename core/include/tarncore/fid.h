// The driver's settings access by function ID over a DriverDevmode and a
// PrinterData block that the caller holds: pseudo settings, value holders,
// typed shortcuts, comparisons and effective values.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tarncore {

// Eight bytes that receive or carry one setting value. Scalars sit in the low
// bytes (little-endian); strings and log fonts are carried as a pointer.
struct FidValueHolder {
  alignas(8) std::uint8_t bytes[8] = {};

  std::uint64_t Raw() const {
    std::uint64_t v;
    std::memcpy(&v, bytes, 8);
    return v;
  }
  void SetRaw(std::uint64_t v) { std::memcpy(bytes, &v, 8); }
  const void* Pointer() const {
    const void* p;
    std::memcpy(&p, bytes, sizeof p);
    return p;
  }
  void SetPointer(const void* p) { std::memcpy(bytes, &p, sizeof p); }
  std::uint32_t Low32() const {
    std::uint32_t v;
    std::memcpy(&v, bytes, 4);
    return v;
  }
};
static_assert(sizeof(FidValueHolder) == 8);

// One value handed to the set shortcuts: an integer in the low bytes of its
// slot, or a pointer to a text or LOGFONTW. Typed, so that a pointer is never
// read where an integer was passed or the other way round.
class FidArg {
 public:
  template <typename T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
  FidArg(T v) {  // NOLINT(runtime/explicit)
    holder_.SetRaw(static_cast<std::uint64_t>(static_cast<std::int64_t>(v)));
  }
  template <typename T>
  FidArg(const T* p) : isPointer_(true) {  // NOLINT(runtime/explicit)
    holder_.SetPointer(p);
  }
  FidArg(std::nullptr_t) : isPointer_(true) {}  // NOLINT(runtime/explicit)

  const FidValueHolder& Holder() const { return holder_; }
  bool IsPointer() const { return isPointer_; }

 private:
  FidValueHolder holder_;
  bool isPointer_ = false;
};

// Pseudo settings answered without touching any buffer.
inline constexpr std::uint16_t kFidPseudoInt = 0x9029;   // type 1, size 4, value 1
inline constexpr std::uint16_t kFidPseudoWord = 0x9031;  // type 3, size 2, value 4

// Results of fid_GetAvailability.
inline constexpr std::int16_t kFidAvailable = 1;
inline constexpr std::int16_t kFidNotEffective = 2;
inline constexpr std::int16_t kFidDependencyUnreadable = 3;

}  // namespace tarncore

// The table through which the fid_* functions and the core's other lookups
// reach the data model (tarncore/data_model.h). The core carries no data
// model of its own: whoever links one installs its table (the plug-in, tools
// and tests, see tarncore/direct_model.h); the graphics driver installs the
// entries it binds from tarndm64 at run time. Until a table is installed
// every read and set fails and says so in the trace.
namespace tarndm {
struct DriverEntries;  // tarndm/dm_entries.h
}  // namespace tarndm
namespace tarncore {
using DmGetValueFn = std::uint16_t (*)(std::uint16_t id, void* devmode, void* printerData, std::uint16_t* type,
                                       std::int32_t* size, void* value, std::uint16_t* area);
using DmSetValueFn = std::uint16_t (*)(std::uint16_t id, void* devmode, void* printerData, std::uint16_t type,
                                       std::int32_t size, const void* value);
using DataModelEntries = tarndm::DriverEntries;
}  // namespace tarncore
// Installs the table (kept by address: it must outlive its use); null
// removes it, so that every read and set fails again. A null member answers
// every call of its operation with the failing answer.
void fid_InstallDataModel(const tarncore::DataModelEntries* entries);
// The table installed, or null.
const tarncore::DataModelEntries* fid_InstalledDataModel();

// fid_GetValue through the given get entry (null: 16 for every ID but the
// pseudo ones).
std::uint16_t fid_GetValueThrough(tarncore::DmGetValueFn get, std::uint16_t id, void* devmode, void* printerData,
                                  std::uint16_t* type, std::int32_t* size, tarncore::FidValueHolder* holder);

// Get one setting. Strings and log fonts come back as the address of the
// field inside the caller's buffer. Result codes of dma_GetValue.
std::uint16_t fid_GetValue(std::uint16_t id, void* devmode, void* printerData, std::uint16_t* type,
                           std::int32_t* size, tarncore::FidValueHolder* holder);

// Set one setting; for strings and log fonts `value` holds a pointer to the
// caller's text or LOGFONTW.
std::uint16_t fid_SetValue(std::uint16_t id, void* devmode, void* printerData, std::uint16_t type,
                           std::int32_t size, const void* value);

// The holder's 8 bytes when the setting reads with the expected size of
// `type`, else 0 (types 9 and 10 always 0).
std::uint64_t fid_GetValueOfType(void* devmode, void* printerData, std::uint16_t id,
                                 std::uint16_t type);

// Set from one typed value. -1 for a null DEVMODE, else the set's result.
std::int32_t fid_SetValueV(void* devmode, void* printerData, std::uint16_t id, std::uint16_t type,
                           std::int32_t size, tarncore::FidArg value);

// As fid_SetValueV with the size that fid_ValueSize gives for the type.
std::uint16_t fid_SetValueTypedV(void* devmode, void* printerData, std::uint16_t id,
                                 std::uint16_t type, tarncore::FidArg value);

// True when the set succeeds; size -1 is replaced by fid_ValueSize.
bool fid_SetValueSized(std::uint16_t id, void* devmode, void* printerData, std::int32_t size,
                       std::uint16_t type, const void* value);

// Width of a value of `type`; for strings the hint, or the text's bytes with
// its NUL (the buffer holds a pointer to the text).
std::int32_t fid_ValueSize(const void* value, std::uint16_t type, std::int32_t sizeHint);

std::int16_t fid_ValueToShort(std::uint16_t type, const tarncore::FidValueHolder* holder);
std::int32_t fid_ValueToInt(std::uint16_t type, const tarncore::FidValueHolder* holder);
std::uint32_t fid_ValueToDword(std::uint16_t type, const tarncore::FidValueHolder* holder);

bool fid_CopyValueToHolder(std::uint16_t type, tarncore::FidValueHolder* holder, const void* value);

// 0 equal, 1 a greater, -1 a smaller, 2 not comparable.
std::int16_t fid_CompareValues(std::uint16_t type, const tarncore::FidValueHolder* a,
                               const tarncore::FidValueHolder* b);

bool fid_IsStampSettingId(std::uint16_t id);

// Whether two DEVMODEs hold the same document settings.
bool fid_SettingsEqual(void* devmodeA, void* devmodeB, void* printerData);
// The DEVMODE fields that comparison leaves out: sizes, versions, the fields
// mask and other derived or bookkeeping values (where the device part is
// stored, its per-document file...), which differ between DEVMODEs holding
// the same settings.
bool fid_IsLeftOutOfSettingsEquality(std::uint16_t id);

std::int16_t fid_GetAvailability(std::uint16_t id, void* devmode, void* printerData);

// 0 with the value as it takes effect, 3 on failure.
std::int16_t fid_GetEffectiveValue(std::uint16_t id, void* devmode, void* printerData,
                                   std::uint16_t* type, std::int32_t* size,
                                   tarncore::FidValueHolder* holder);

// The holder after fid_GetEffectiveValue, or 0xFFFFFFFF on failure.
std::uint64_t fid_GetEffectiveInt(void* devmode, void* printerData, std::uint16_t id);
