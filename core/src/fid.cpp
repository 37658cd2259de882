// Settings access by function ID: thin wrappers over the data-model core
// that turn field offsets into addresses and add the driver's own rules.
#include "tarncore/fid.h"

#include <atomic>

#include "tarncore/data_model.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarndm/dm_dictionary.h"

using tarncore::FidArg;
using tarncore::FidValueHolder;

namespace {

// Reads, writes, compares and judges settings by ID through an installable table of function
// pointers. Ordinary reads end in fid_GetValueThrough, which answers two pseudo IDs itself and
// turns the offsets given for texts and fonts into addresses inside the caller's blocks. The
// conversion helpers then interpret the holder's raw bytes by type number. The availability and
// effective-value functions read other settings first to decide whether the requested one counts.
// The atomic table pointer is the only state shared between calls.
constexpr std::uint32_t kDevicePartOffset = tarndm::kDocumentPartSize;

bool IsScalar32(std::uint16_t t) { return t == 1 || t == 4 || t == 5 || t == 10; }

// The core has no data model of its own: nothing is installed until the
// module that carries or binds one installs its table.
std::atomic<const tarncore::DataModelEntries*> g_entries{nullptr};

// A read or set while no table (or no such entry) is installed: the failing
// answer, and a trace line that names it.
std::uint16_t Uninstalled(std::uint16_t id, void*, void*, std::uint16_t* type, std::int32_t*, void*,
                          std::uint16_t*) {
  trc_Printf(u"Setting read without a data model installed: wFuncID[0x%04x]", static_cast<unsigned>(id));
  // The type is defined even on failure; size and value stay as the caller left them.
  if (type != nullptr) *type = tarndm::kTypeInt32;
  return tarndm::kDmaFailed;
}

std::uint16_t UninstalledSet(std::uint16_t id, void*, void*, std::uint16_t, std::int32_t, const void*) {
  trc_Printf(u"Setting set without a data model installed: wFuncID[0x%04x]", static_cast<unsigned>(id));
  return tarndm::kDmaFailed;
}

// Never returns null: a missing table or entry yields the function that logs and fails.
tarncore::DmGetValueFn InstalledGet() {
  const tarncore::DataModelEntries* e = g_entries.load();
  return e != nullptr && e->getValue != nullptr ? e->getValue : &Uninstalled;
}

}  // namespace

// Stores only the pointer, so the table must stay alive while it is installed. Null uninstalls it.
void fid_InstallDataModel(const tarncore::DataModelEntries* entries) { g_entries.store(entries); }

const tarncore::DataModelEntries* fid_InstalledDataModel() { return g_entries.load(); }

std::uint16_t fid_GetValue(std::uint16_t id, void* devmode, void* printerData, std::uint16_t* type,
                           std::int32_t* size, FidValueHolder* holder) {
  return fid_GetValueThrough(InstalledGet(), id, devmode, printerData, type, size, holder);
}

// Pseudo IDs yield a fixed 1 (four bytes) or 4 (two bytes) and need no data model, but all three
// outputs. For other IDs type must not be null, nor holder when the value is a text or a font.
std::uint16_t fid_GetValueThrough(tarncore::DmGetValueFn get, std::uint16_t id, void* devmode, void* printerData,
                                  std::uint16_t* type, std::int32_t* size, FidValueHolder* holder) {
  if (id == tarncore::kFidPseudoInt || id == tarncore::kFidPseudoWord) {
    if (type == nullptr || size == nullptr || holder == nullptr) return tarndm::kDmaFailed;
    if (id == tarncore::kFidPseudoInt) {
      *type = tarndm::kTypeInt32;
      *size = 4;
      const std::uint32_t one = 1;
      std::memcpy(holder->bytes, &one, 4);
    } else {
      *type = tarndm::kTypeWord;
      *size = 2;
      const std::uint16_t four = 4;
      std::memcpy(holder->bytes, &four, 2);
    }
    return tarndm::kDmaOk;
  }
  if (get == nullptr) return tarndm::kDmaFailed;
  std::uint16_t area = 0;
  const std::uint16_t r =
      get(id, devmode, printerData, type, size, holder != nullptr ? holder->bytes : nullptr, &area);
  if (r != tarndm::kDmaOk) return r;
  // For these types the holder contains an offset, and area tells which block it counts from.
  // Offset 100 in the device part becomes devmode + kDevicePartOffset + 100. The resulting pointer
  // refers to the caller's own block, so it is valid only as long as that block.
  if (*type == tarndm::kTypeString || *type == tarndm::kTypeLogFont) {
    std::uint8_t* base;
    if (area == tarndm::kAreaDevmode)
      base = static_cast<std::uint8_t*>(devmode);
    else if (area == tarndm::kAreaDevicePart)
      base = static_cast<std::uint8_t*>(devmode) + kDevicePartOffset;
    else
      base = static_cast<std::uint8_t*>(printerData);
    std::intptr_t offset;
    std::memcpy(&offset, holder->bytes, sizeof offset);
    holder->SetPointer(base + offset);
  }
  return r;
}

// The pseudo IDs get no special treatment here; they go to the set entry like any other ID.
std::uint16_t fid_SetValue(std::uint16_t id, void* devmode, void* printerData, std::uint16_t type,
                           std::int32_t size, const void* value) {
  const tarncore::DataModelEntries* e = g_entries.load();
  const tarncore::DmSetValueFn set = e != nullptr && e->setValue != nullptr ? e->setValue : &UninstalledSet;
  return set(id, devmode, printerData, type, size, value);
}

// Returns 0 for a null devmode, an unsupported type, a failed read or a wrong size, so a caller
// cannot tell these from a stored zero. Types 9 and 10 are not supported.
std::uint64_t fid_GetValueOfType(void* devmode, void* printerData, std::uint16_t id,
                                 std::uint16_t type) {
  if (devmode == nullptr) return 0;
  std::int32_t expected;
  if (IsScalar32(type) && type != 10)
    expected = 4;
  else if (type == 2 || type == 3)
    expected = 2;
  else if (type == 8)
    expected = 1;
  else if (type == 6)
    expected = -1;  // any size
  else
    return 0;
  FidValueHolder holder;
  std::uint16_t gotType = 0;
  std::int32_t gotSize = 0;
  if (fid_GetValue(id, devmode, printerData, &gotType, &gotSize, &holder) != tarndm::kDmaOk) return 0;
  // Only the size is compared, not the type the setting reports: asking for type 4 also accepts a
  // four-byte value of type 1.
  if (expected != -1 && gotSize != expected) return 0;
  return holder.Raw();
}

namespace {
// Texts and fonts travel as pointers, everything else as integers; a value of
// the other kind is refused rather than reinterpreted.
bool ArgFitsType(const FidArg& value, std::uint16_t type) {
  const bool pointerType = type == tarndm::kTypeString || type == tarndm::kTypeLogFont;
  return pointerType == value.IsPointer();
}
}  // namespace

// A null devmode gives -1, a value of the wrong kind kDmaBadType; otherwise the set entry's own
// result is returned.
std::int32_t fid_SetValueV(void* devmode, void* printerData, std::uint16_t id, std::uint16_t type,
                           std::int32_t size, FidArg value) {
  if (devmode == nullptr) return -1;
  if (!ArgFitsType(value, type)) return tarndm::kDmaBadType;
  const FidValueHolder slot = value.Holder();
  return fid_SetValue(id, devmode, printerData, type, size, slot.bytes);
}

std::uint16_t fid_SetValueTypedV(void* devmode, void* printerData, std::uint16_t id,
                                 std::uint16_t type, FidArg value) {
  if (devmode == nullptr) return tarndm::kDmaFailed;
  if (!ArgFitsType(value, type)) return tarndm::kDmaBadType;
  const FidValueHolder slot = value.Holder();
  // For texts the slot holds a pointer, which fid_ValueSize follows to measure the string, so the
  // text must be terminated.
  const std::int32_t size = fid_ValueSize(slot.bytes, type, -1);
  return fid_SetValue(id, devmode, printerData, type, size, slot.bytes);
}

bool fid_SetValueSized(std::uint16_t id, void* devmode, void* printerData, std::int32_t size,
                       std::uint16_t type, const void* value) {
  if (value == nullptr) return false;
  // A size of -1 asks for measuring; any other size is passed on unchecked.
  if (size == -1) size = fid_ValueSize(value, type, -1);
  return fid_SetValue(id, devmode, printerData, type, size, value) == tarndm::kDmaOk;
}

// For type 6, value is the address of a pointer to the text, not the text itself. The size
// includes the terminator: "A4" gives (2 + 1) * 2 = 6 bytes. The hint matters for that type only,
// and unknown types give 0.
std::int32_t fid_ValueSize(const void* value, std::uint16_t type, std::int32_t sizeHint) {
  switch (type) {
    case 1: case 4: case 5: case 10: return 4;
    case 2: case 3: return 2;
    case 8: return 1;
    case 9: return 92;
    case 6: {
      if (sizeHint != -1) return sizeHint;
      if (value == nullptr) return 0;
      const char16_t* text;
      std::memcpy(&text, value, sizeof text);
      if (text == nullptr) return 0;
      return static_cast<std::int32_t>((utl_WideLength(text) + 1) * 2);
    }
    default: return 0;
  }
}

// Keeps the low 16 bits, so 70000 comes back as 4464, and 40000 in the unsigned type 3 as -25536.
// Texts and fonts give 0.
std::int16_t fid_ValueToShort(std::uint16_t type, const FidValueHolder* holder) {
  if (holder == nullptr) return 0;
  if ((type >= 1 && type <= 5) || type == 10) {
    std::int16_t v;
    std::memcpy(&v, holder->bytes, 2);
    return v;
  }
  if (type == 8) return holder->bytes[0];
  return 0;
}

// Widens by type: the bytes FF FF become -1 as type 2 but 65535 as type 3. Type 8 stays within
// 0..255, and texts and fonts give 0.
std::int32_t fid_ValueToInt(std::uint16_t type, const FidValueHolder* holder) {
  if (holder == nullptr) return 0;
  if (IsScalar32(type)) {
    std::int32_t v;
    std::memcpy(&v, holder->bytes, 4);
    return v;
  }
  if (type == 2) {
    std::int16_t v;
    std::memcpy(&v, holder->bytes, 2);
    return v;
  }
  if (type == 3) {
    std::uint16_t v;
    std::memcpy(&v, holder->bytes, 2);
    return v;
  }
  if (type == 8) return holder->bytes[0];
  return 0;
}

// Negative numbers wrap: -1 in type 2 becomes 0xFFFFFFFF.
std::uint32_t fid_ValueToDword(std::uint16_t type, const FidValueHolder* holder) {
  return static_cast<std::uint32_t>(fid_ValueToInt(type, holder));
}

// For type 6 only the address is stored, so the text must outlive the holder. Here value is the
// text itself, unlike in fid_ValueSize, which expects a pointer to the pointer. Types it does not
// handle leave the holder unchanged.
bool fid_CopyValueToHolder(std::uint16_t type, FidValueHolder* holder, const void* value) {
  if (holder == nullptr || value == nullptr) return false;
  std::size_t n;
  if (IsScalar32(type))
    n = 4;
  else if (type == 2 || type == 3)
    n = 2;
  else if (type == 8)
    n = 1;
  else if (type == 6)
    n = 0;
  else
    return false;
  // Clears four bytes first so that a one- or two-byte value leaves no old bytes above it.
  std::memset(holder->bytes, 0, 4);
  if (type == 6)
    holder->SetPointer(value);
  else
    std::memcpy(holder->bytes, value, n);
  return true;
}

// Returns -1, 0 or 1 as the order of a against b, and 2 when they cannot be compared: a null
// argument, a null text or a type without a case. A caller testing for nonzero therefore counts
// such pairs as different.
std::int16_t fid_CompareValues(std::uint16_t type, const FidValueHolder* a, const FidValueHolder* b) {
  if (a == nullptr || b == nullptr) return 2;
  auto order = [](auto x, auto y) -> std::int16_t { return x == y ? 0 : (x > y ? 1 : -1); };
  switch (type) {
    case 8: return order(a->bytes[0], b->bytes[0]);
    case 2: {
      std::int16_t x, y;
      std::memcpy(&x, a->bytes, 2);
      std::memcpy(&y, b->bytes, 2);
      return order(x, y);
    }
    case 3: {
      std::uint16_t x, y;
      std::memcpy(&x, a->bytes, 2);
      std::memcpy(&y, b->bytes, 2);
      return order(x, y);
    }
    case 1: case 4: case 10: {
      std::int32_t x, y;
      std::memcpy(&x, a->bytes, 4);
      std::memcpy(&y, b->bytes, 4);
      return order(x, y);
    }
    case 5: return order(a->Low32(), b->Low32());
    case 6: {
      // Text fields may sit at odd offsets of a DEVMODE: read code units bytewise.
      const auto* x = static_cast<const std::uint8_t*>(a->Pointer());
      const auto* y = static_cast<const std::uint8_t*>(b->Pointer());
      if (x == nullptr || y == nullptr) return 2;
      // Ends at the first differing unit or at a common terminator. "A4" sorts before "A40"
      // because its terminator meets the character 0; case matters, as raw units are compared.
      for (std::size_t i = 0;; i += 2) {
        std::uint16_t cx, cy;
        std::memcpy(&cx, x + i, 2);
        std::memcpy(&cy, y + i, 2);
        if (cx != cy || cx == 0) return order(cx, cy);
      }
    }
    default: return 2;
  }
}

// Both ranges include their ends; the first starts with 0x0129, the name that fid_SettingsEqual
// looks at.
bool fid_IsStampSettingId(std::uint16_t id) {
  return (id >= 0x0129 && id <= 0x013F) || (id >= 0x0506 && id <= 0x0508);
}

// Fields that differ between otherwise equal DEVMODEs (sizes, versions,
// derived or bookkeeping values) and do not count.
bool fid_IsLeftOutOfSettingsEquality(std::uint16_t id) {
  switch (id) {
    case 0x0009: case 0x000A: case 0x000D: case 0x000E: case 0x0011: case 0x0018: case 0x0019:
    case 0x0101: case 0x0102: case 0x0104: case 0x0105: case 0x010A: case 0x015D: case 0x0176:
    case 0x01B7: case 0x01BA: case 0x01CF: case 0x050F: case 0x0701:
      return true;
    default: break;
  }
  return (id >= 0x0001 && id <= 0x0006) || (id >= 0x0013 && id <= 0x0016) ||
         (id >= 0x016D && id <= 0x0174) || (id >= 0x0720 && id <= 0x0724);
}

namespace {

// On failure *value keeps its old content; a text or font reads as 0.
bool ReadsAs(std::uint16_t id, void* devmode, void* printerData, std::int32_t* value) {
  FidValueHolder h;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  if (fid_GetValue(id, devmode, printerData, &type, &size, &h) != tarndm::kDmaOk) return false;
  *value = fid_ValueToInt(type, &h);
  return true;
}

}  // namespace

// Compares two DEVMODEs setting by setting against the same printer data. A setting that cannot be
// read in either one makes the answer false, just like a real difference.
bool fid_SettingsEqual(void* devmodeA, void* devmodeB, void* printerData) {
  FidValueHolder nameA, nameB;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  if (fid_GetValue(0x0129, devmodeA, printerData, &type, &size, &nameA) != tarndm::kDmaOk ||
      fid_GetValue(0x0129, devmodeB, printerData, &type, &size, &nameB) != tarndm::kDmaOk)
    return false;
  auto empty = [](const FidValueHolder& h) {
    std::uint16_t first;
    // Copied bytewise because the text may sit at an odd address.
    std::memcpy(&first, h.Pointer(), 2);
    return first == 0;
  };
  // The stamp settings matter as soon as one side names a stamp. If both names are empty,
  // differences in the other stamp fields are ignored.
  const bool stampCounts = !empty(nameA) || !empty(nameB);

  // The dictionary's rows in search order, leaving out the per-printer block:
  // the settings that travel in a DEVMODE.
  for (const tarndm::FidRangeRow* range = dmr_RangeTable(); range->rows != nullptr; ++range) {
    if (range->area != tarndm::kAreaDevmode && range->area != tarndm::kAreaDevicePart) continue;
    for (const tarndm::FidItemRow* row = range->rows; row->id != 0; ++row) {
      const auto id = static_cast<std::uint16_t>(row->id);
      if (fid_IsLeftOutOfSettingsEquality(id)) continue;
      if (fid_IsStampSettingId(id) && !stampCounts) continue;
      // Fonts have to be skipped: fid_CompareValues has no case for them, and its answer 2 would
      // make every pair of DEVMODEs unequal.
      if (row->type == tarndm::kTypeLogFont) continue;
      FidValueHolder a, b;
      std::uint16_t ta = 0, tb = 0;
      std::int32_t sa = 0, sb = 0;
      if (fid_GetValue(id, devmodeA, printerData, &ta, &sa, &a) != tarndm::kDmaOk ||
          fid_GetValue(id, devmodeB, printerData, &tb, &sb, &b) != tarndm::kDmaOk)
        return false;
      if (fid_CompareValues(ta, &a, &b) != 0) return false;
    }
  }
  return true;
}

// Tells whether a setting has any effect given the others. An unreadable dependency gets its own
// answer, apart from not effective, and IDs without a rule count as available.
std::int16_t fid_GetAvailability(std::uint16_t id, void* devmode, void* printerData) {
  using namespace tarncore;
  auto dependsOn = [&](std::uint16_t source, auto rule) -> std::int16_t {
    std::int32_t v = 0;
    if (!ReadsAs(source, devmode, printerData, &v)) return kFidDependencyUnreadable;
    return rule(v);
  };
  auto byPrintMode = [&]() {
    return dependsOn(0x0125, [](std::int32_t v) { return v == 2 || v == 4 ? kFidAvailable : kFidNotEffective; });
  };
  if (id == 0x051B)
    return dependsOn(0x010F, [](std::int32_t v) { return v == 8 ? kFidAvailable : kFidNotEffective; });
  // This group applies only while 0x010E is 1; the next group is the opposite and applies only
  // while it is not.
  if (id == 0x051C || id == 0x051F || id == 0x0526 || id == 0x01C6)
    return dependsOn(0x010E, [](std::int32_t v) { return v == 1 ? kFidAvailable : kFidNotEffective; });
  if (id == 0x0525 || (id >= 0x0188 && id <= 0x0190))
    return dependsOn(0x010E, [](std::int32_t v) { return v == 1 ? kFidNotEffective : kFidAvailable; });
  // Two conditions: 0x010E must differ from 1 and 0x0125 must be 2 or 4. For 0x0117, the values 2
  // and 4 make it available, while 1 in 0x010E settles the matter without reading 0x0125.
  if ((id >= 0x0116 && id <= 0x0119) || id == 0x0123) {
    std::int32_t colour = 0;
    if (!ReadsAs(0x010E, devmode, printerData, &colour)) return kFidDependencyUnreadable;
    if (colour == 1) return kFidNotEffective;
    return byPrintMode();
  }
  if ((id >= 0x0111 && id <= 0x0115) || (id >= 0x011A && id <= 0x0120) || id == 0x0517 ||
      id == 0x0518 || id == 0x0728 || id == 0x0729)
    return byPrintMode();
  return kFidAvailable;
}

// Returns 0 on success and 3 on failure. A setting that is not effective still succeeds, with its
// value cleared and its type and size as read.
std::int16_t fid_GetEffectiveValue(std::uint16_t id, void* devmode, void* printerData,
                                   std::uint16_t* type, std::int32_t* size, FidValueHolder* holder) {
  constexpr std::int16_t kFailed = 3;
  if (type == nullptr || size == nullptr || holder == nullptr) return kFailed;
  if (fid_GetValue(id, devmode, printerData, type, size, holder) != tarndm::kDmaOk) return kFailed;

  // Cleared only if 0x0014 can be read and is not 600; if it cannot be read, the stored value
  // stands.
  if (id == 0x015A) {
    std::int32_t quality = 0;
    if (ReadsAs(0x0014, devmode, printerData, &quality) && quality != 600)
      std::memset(holder->bytes, 0, 4);
    return 0;
  }
  if (id == 0x200D) {
    std::int32_t v = 0;
    // The fixed value replaces the stored one only when 0x0150 reads as 1.
    if (ReadsAs(0x0150, devmode, printerData, &v) && v == 1) {
      const std::uint32_t forced = 0x01010802;
      std::memcpy(holder->bytes, &forced, 4);
    }
    return 0;
  }
  const std::int16_t availability = fid_GetAvailability(id, devmode, printerData);
  if (availability == tarncore::kFidAvailable) return 0;
  // What remains is an unreadable dependency, which is a failure and not a cleared value.
  if (availability != tarncore::kFidNotEffective) return kFailed;

  // The branches differ in how much of the holder they clear: four bytes, two, one, or the whole
  // pointer.
  if (id == 0x0111 || (id >= 0x0188 && id <= 0x0190) || id == 0x0517 || id == 0x0518 ||
      id == 0x051B || id == 0x051C || id == 0x051F || id == 0x0525 || id == 0x0526) {
    std::memset(holder->bytes, 0, 4);
  } else if ((id >= 0x0112 && id <= 0x0120) || id == 0x0123) {
    std::memset(holder->bytes, 0, 2);
  } else if (id == 0x01C6) {
    holder->bytes[0] = 0;
  } else if (id == 0x0728 || id == 0x0729) {
    // Callers get a null pointer here, not an empty text, and must expect it.
    holder->SetPointer(nullptr);
  } else {
    // Each ID that fid_GetAvailability can call not effective has a branch above. An ID added
    // there needs one here as well, or it ends in this failure.
    return kFailed;
  }
  return 0;
}

std::uint64_t fid_GetEffectiveInt(void* devmode, void* printerData, std::uint16_t id) {
  FidValueHolder holder;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  // Failure is 0xFFFFFFFF here, not 0 as in fid_GetValueOfType, so the two are not
  // interchangeable.
  if (fid_GetEffectiveValue(id, devmode, printerData, &type, &size, &holder) == 3) return 0xFFFFFFFFu;
  return holder.Raw();
}
