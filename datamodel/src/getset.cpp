// Get and set one setting by function ID.
//
// All value rules of the data model live here: widths and presented types,
// single-bit settings, the settings packed into one word, the checks of type,
// size and text length, and the derived settings kept in step with their
// source. Nothing is allocated and no state is kept; the caller owns the
// buffers and serialises access to each of them.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tarndm/dm_core.h"
#include "tarndm/dm_derived.h"
#include "tarnplat/wingdi_types.h"
#include "tarnplat/wintypes.h"

namespace tarndm {
namespace {

constexpr std::uint16_t kIdPrintQualityAndYRes = 0x000E;
constexpr std::uint16_t kIdOrientation = 0x0007;
constexpr std::uint16_t kIdFirstPackedByte = 0x0188;
constexpr std::uint16_t kIdLastPackedByte = 0x0193;
constexpr std::uint16_t kIdInvertedBit = 0x0504;
constexpr std::uint16_t kIdFont1Angle = 0x0137;
constexpr std::uint16_t kIdFont2Angle = 0x016C;
constexpr std::uint16_t kIdSourceOf0145 = 0x010B;
constexpr std::uint16_t kIdDerived0145 = 0x0145;
constexpr std::uint16_t kIdStaple = 0x0140;
constexpr std::uint16_t kIdStaplePosition = 0x0146;
constexpr std::uint16_t kIdPunch = 0x0155;
constexpr std::uint16_t kIdPunchPosition = 0x0158;
constexpr std::uint16_t kIdFinishingClass = 0x0127;

constexpr std::uint32_t kOffPrintQuality = 90;
constexpr std::uint32_t kOffYResolution = 96;
constexpr std::uint32_t kOffFont1Escapement = 596;
constexpr std::uint32_t kOffFont1Orientation = 600;
constexpr std::uint32_t kOffFont2Orientation = 828;
constexpr std::uint32_t kLogFontSize = 92;
constexpr std::uint32_t kValueBufferSize = 8;

static_assert(sizeof(LOGFONTW) == kLogFontSize, "a font setting is a whole LOGFONTW");
static_assert(offsetof(DEVMODEW, dmPrintQuality) == kOffPrintQuality &&
                  offsetof(DEVMODEW, dmYResolution) == kOffYResolution,
              "0x000E packs two DEVMODEW fields");
static_assert(kOffFont1Orientation - kOffFont1Escapement == offsetof(LOGFONTW, lfOrientation) -
                                                                 offsetof(LOGFONTW, lfEscapement),
              "escapement and orientation are neighbours in a LOGFONTW");

// Fields of the records are not aligned; every access goes through memcpy.
template <typename T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void Store(void* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

std::uint8_t* DevmodeBytes(void* devmode) { return static_cast<std::uint8_t*>(devmode); }

bool IsPackedByte(std::uint16_t id) { return id >= kIdFirstPackedByte && id <= kIdLastPackedByte; }

// Position (0, 1 or 2) of a packed byte setting within its word.
unsigned PackedBytePosition(std::uint16_t id) { return (id - kIdFirstPackedByte) % 3u; }

// Characters before the first NUL of a UTF-16 text, counting at most `limit`.
std::uint32_t TextLength(const std::uint8_t* text, std::uint32_t limit) {
  std::uint32_t n = 0;
  while (n < limit && Load<std::uint16_t>(text + 2 * n) != 0) ++n;
  return n;
}

// The caller's value as an unsigned number of `width` bytes (at most 8).
std::uint64_t CallerValue(const void* value, std::uint32_t width) {
  std::uint64_t v = 0;
  std::memcpy(&v, value, width < sizeof v ? width : sizeof v);
  return v;
}

std::uint16_t GetValue(std::uint16_t id, void* devmode, void* printerData, std::uint16_t* type,
                       std::int32_t* size, void* value, std::uint16_t* area) {
  if (type == nullptr || size == nullptr || value == nullptr) return kDmaFailed;

  LookupResult row;
  const std::uint16_t found = dma_LookupId(id, devmode, printerData, &row);
  if (found != kDmaNoRange && area != nullptr) *area = row.area;
  if (found != kDmaOk) return found;

  if (id == kIdFont1Angle) {
    const std::uint8_t* dm = DevmodeBytes(devmode);
    if (Load<std::int32_t>(dm + kOffFont1Escapement) != Load<std::int32_t>(dm + kOffFont1Orientation))
      return kDmaFailed;
  }

  // Form the value and its own width.
  std::uint8_t formed[kValueBufferSize] = {};
  std::uint32_t formedWidth = row.width;
  std::uint32_t mask = 0;
  const bool isBit = dma_LookupBitMask(id, &mask);
  if (id == kIdPrintQualityAndYRes) {
    const std::uint8_t* dm = DevmodeBytes(devmode);
    // Each half keeps its own 16 bits: a negative Y resolution must not
    // borrow from the quality above it, or a get then set changes both.
    const std::uint32_t quality = Load<std::uint16_t>(dm + kOffPrintQuality);
    const std::uint32_t yres = Load<std::uint16_t>(dm + kOffYResolution);
    Store<std::uint32_t>(formed, (quality << 16) | yres);
    formedWidth = 4;
  } else if (IsPackedByte(id)) {
    const std::uint32_t byteMask = 0xFFu << (8 * PackedBytePosition(id));
    Store<std::uint32_t>(formed, Load<std::uint32_t>(row.address) & byteMask);
    formedWidth = 4;
  } else if (isBit) {
    const bool set = (Load<std::uint32_t>(row.address) & mask) != 0;
    Store<std::uint32_t>(formed, (id == kIdInvertedBit ? !set : set) ? 1u : 0u);
    formedWidth = 4;
  } else if (row.type == kTypeString || row.type == kTypeLogFont) {
    Store<std::intptr_t>(formed, row.offset);
    formedWidth = sizeof(std::intptr_t);
  } else {
    std::memcpy(formed, row.address, row.width);
    formedWidth = row.width;
  }

  std::uint32_t handOut = row.width;
  if (row.presented != 0 && !dma_TypeSize(id, row.presented, &handOut)) return kDmaFailed;

  // Zero the hand-out width, then place the value at its own width, so the
  // caller sees it zero-extended whichever of the two is wider.
  auto* out = static_cast<std::uint8_t*>(value);
  std::memset(out, 0, handOut);
  std::memcpy(out, formed, formedWidth);

  *type = row.presented != 0 ? row.presented : row.type;
  if (row.type == kTypeString) {
    // A field without a terminator is reported as whole characters of the
    // field, never more than the field holds.
    const std::uint32_t chars = row.size / 2;
    const std::uint32_t n = TextLength(row.address, chars);
    *size = static_cast<std::int32_t>(n < chars ? 2 * (n + 1) : 2 * chars);
  } else if (row.type == kTypeLogFont) {
    *size = static_cast<std::int32_t>(kLogFontSize);
  } else {
    *size = static_cast<std::int32_t>(handOut);
  }
  return kDmaOk;
}

// Writes a derived setting after its source was written.
std::uint16_t SetDerived(std::uint16_t id, void* devmode, void* printerData, std::uint16_t v) {
  std::uint8_t buf[kValueBufferSize] = {};
  Store<std::uint16_t>(buf, v);
  return dma_SetValue(id, devmode, printerData, kTypeWord, 2, buf);
}

std::uint16_t SetFinishingPosition(Finishing kind, void* devmode, void* printerData, std::uint16_t v) {
  std::uint8_t buf[kValueBufferSize] = {};
  std::uint16_t t = 0;
  std::int32_t s = 0;
  std::uint16_t a = 0;
  if (GetValue(kIdFinishingClass, devmode, printerData, &t, &s, buf, &a) != kDmaOk) return kDmaFailed;
  const std::uint16_t b = Load<std::uint16_t>(buf);

  std::memset(buf, 0, sizeof buf);
  const std::uint16_t got = GetValue(kIdOrientation, devmode, printerData, &t, &s, buf, &a);
  if (got != kDmaOk) return got;
  const std::int32_t o = Load<std::int16_t>(buf);

  std::uint16_t derived = 0;
  if (!dma_DeriveFinishingPosition(kind, v, o, b, &derived)) return kDmaFailed;
  return SetDerived(kind == Finishing::kStaple ? kIdStaplePosition : kIdPunchPosition, devmode,
                    printerData, derived);
}

std::uint16_t SetValue(std::uint16_t id, void* devmode, void* printerData, std::uint16_t type,
                       std::int32_t size, const void* value) {
  if (value == nullptr) return kDmaFailed;

  LookupResult row;
  const std::uint16_t found = dma_LookupId(id, devmode, printerData, &row);
  if (found != kDmaOk) return found;

  // Type check.
  std::uint32_t expected = 0;
  if (type == row.type) {
    expected = row.width;
  } else if (row.presented != 0 && type == row.presented) {
    if (!dma_TypeSize(id, row.presented, &expected)) return kDmaFailed;
  } else {
    return kDmaBadType;
  }

  std::uint32_t mask = 0;
  const bool isBit = dma_LookupBitMask(id, &mask);
  const std::uint8_t* source = nullptr;  // caller's text or font
  std::uint32_t textBytes = 0;           // bytes of the text with its NUL

  // Size check.
  if (type == kTypeString) {
    source = Load<const std::uint8_t*>(value);
    if (source == nullptr) return kDmaFailed;
    // Never read the caller's text beyond the size it gave.
    const std::uint32_t callerChars = size > 0 ? static_cast<std::uint32_t>(size) / 2 : 0;
    const std::uint32_t fieldChars = row.size / 2;
    const std::uint32_t limit = callerChars < fieldChars ? callerChars : fieldChars;
    const std::uint32_t n = TextLength(source, limit);
    textBytes = 2 * (n + 1);
    if (row.presented == 0 && size > static_cast<std::int64_t>(row.size)) return kDmaTooLarge;
    if (textBytes > row.size) return kDmaTooLarge;
    if (static_cast<std::int64_t>(textBytes) > size) return kDmaTooLarge;
  } else if (type == kTypeLogFont) {
    source = Load<const std::uint8_t*>(value);
    if (source == nullptr) return kDmaFailed;
    // The whole LOGFONTW is copied, so a smaller one is refused too.
    const auto fontSize = static_cast<std::int32_t>(kLogFontSize);
    if (row.presented == 0 && size > fontSize) return kDmaTooLarge;
    if (size < fontSize) return kDmaTooLarge;
  } else if (!(isBit && row.presented == 0)) {
    if (size < 0 || static_cast<std::uint32_t>(size) != expected) return kDmaBadSize;
  }

  // Main write.
  std::uint8_t* field = row.address;
  if (row.type == kTypeString) {
    std::memcpy(field, source, textBytes);
  } else if (row.type == kTypeLogFont) {
    std::memcpy(field, source, kLogFontSize);
  } else if (id == kIdPrintQualityAndYRes) {
    const auto v = static_cast<std::uint32_t>(CallerValue(value, 4));
    Store<std::uint16_t>(DevmodeBytes(devmode) + kOffPrintQuality, static_cast<std::uint16_t>(v >> 16));
  } else if (IsPackedByte(id)) {
    const unsigned shift = 8 * PackedBytePosition(id);
    const auto v = static_cast<std::uint32_t>(CallerValue(value, 4));
    const std::uint32_t byteMask = 0xFFu << shift;
    Store<std::uint32_t>(field, (Load<std::uint32_t>(field) & ~byteMask) | (v & byteMask));
  } else if (isBit) {
    const std::uint8_t low = static_cast<const std::uint8_t*>(value)[0];
    const bool set = id == kIdInvertedBit ? (low & 1u) == 0 : low != 0;
    const std::uint32_t word = Load<std::uint32_t>(field);
    Store<std::uint32_t>(field, set ? (word | mask) : (word & ~mask));
  } else {
    std::memcpy(field, value, row.width);
  }

  // Settings written together with the main one.
  switch (id) {
    case kIdPrintQualityAndYRes: {
      const auto v = static_cast<std::uint32_t>(CallerValue(value, 4));
      Store<std::uint16_t>(DevmodeBytes(devmode) + kOffYResolution, static_cast<std::uint16_t>(v));
      break;
    }
    case kIdFont1Angle:
      std::memcpy(DevmodeBytes(devmode) + kOffFont1Orientation, value, 4);
      break;
    case kIdFont2Angle:
      std::memcpy(DevmodeBytes(devmode) + kOffFont2Orientation, value, 4);
      break;
    case kIdSourceOf0145: {
      // Read the caller's value at the width it named, so a one-byte value
      // never picks up whatever follows it in the buffer.
      const auto v = static_cast<std::uint16_t>(CallerValue(value, expected));
      std::uint16_t derived = 0;
      if (!dma_MapDerivedSetting(v, &derived)) return kDmaFailed;
      return SetDerived(kIdDerived0145, devmode, printerData, derived);
    }
    case kIdStaple:
    case kIdPunch: {
      const auto v = static_cast<std::uint16_t>(CallerValue(value, expected));
      return SetFinishingPosition(id == kIdStaple ? Finishing::kStaple : Finishing::kPunch, devmode,
                                  printerData, v);
    }
    default:
      break;
  }
  return kDmaOk;
}

}  // namespace
}  // namespace tarndm

// The exported entry points: nothing may escape them but a result code.
TARN_EXPORT std::uint16_t dma_GetValue(std::uint16_t id, void* devmode, void* printerData,
                                       std::uint16_t* type, std::int32_t* size, void* value,
                                       std::uint16_t* area) {
  try {
    return tarndm::GetValue(id, devmode, printerData, type, size, value, area);
  } catch (...) {
    return tarndm::kDmaFailed;
  }
}

TARN_EXPORT std::uint16_t dma_SetValue(std::uint16_t id, void* devmode, void* printerData,
                                       std::uint16_t type, std::int32_t size, const void* value) {
  try {
    return tarndm::SetValue(id, devmode, printerData, type, size, value);
  } catch (...) {
    return tarndm::kDmaFailed;
  }
}
