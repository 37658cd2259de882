// Settings dictionary and get/set of one setting by function ID.
//
// Every driver setting is named by a 16-bit function ID and lives at a fixed
// place in the driver's DEVMODE (document part then device part) or in the
// per-printer settings block. These declarations are shared by the data-model
// library, the driver core and the DMA API.
#pragma once

#include <cstdint>

#include "tarnplat/wintypes.h"

namespace tarndm {

// Fixed record sizes.
inline constexpr std::uint32_t kDriverDevmodeSize = 5896;  // document part + device part
inline constexpr std::uint32_t kDocumentPartSize = 1604;   // public DEVMODEW (220) + private fields
inline constexpr std::uint32_t kDevicePartSize = 4292;     // starts at byte 1604 of the DEVMODE
inline constexpr std::uint32_t kPrinterDataSize = 6148;    // per-printer settings block
inline constexpr std::uint32_t kPublicDevmodeSize = 220;   // dmSize of a current DEVMODE
inline constexpr std::uint32_t kDriverExtraSize = kDocumentPartSize - kPublicDevmodeSize;  // dmDriverExtra

// The DEVMODE the printer-interface plug-in hands the graphics driver for a
// device context (DcDevmode): the settings block, then a 16-bit marker, the
// paper-margin record and two 32-bit words of the plug-in's state.
inline constexpr std::uint32_t kDcDevmodeSize = 5920;
inline constexpr std::uint16_t kDcDevmodeMarker = 24;
inline constexpr std::uint32_t kDcDriverExtra = kDcDevmodeSize - kPublicDevmodeSize;  // 5700
inline constexpr std::uint32_t kDcMarkerOffset = kDriverDevmodeSize;                  // 5896
inline constexpr std::uint32_t kDcMarginRecordOffset = 5898;
inline constexpr std::uint32_t kDcCatalogueSelectorOffset = 5912;
inline constexpr std::uint32_t kDcColourModeLockOffset = 5916;

// The margin record of a DcDevmode: paper size and id, then the margins
// left, right, top, bottom in 0.1 mm.
struct DevmodeMarginRecord {
  std::uint16_t paperSize;
  std::uint16_t paperId;
  std::uint16_t margins[4];
};
static_assert(sizeof(DevmodeMarginRecord) == 12, "DevmodeMarginRecord layout");

// Version of the current layouts: the private driver version (also
// dmDriverVersion and the settings block's driver version) and the layout
// revision, the same in the DEVMODE and in the settings block.
inline constexpr std::uint16_t kDriverVersion = 21048;
inline constexpr std::uint16_t kLayoutRevision = 8599;

// Storage areas.
enum StorageArea : std::uint16_t {
  kAreaDevmode = 0,     // offsets from the first byte of the DriverDevmode
  kAreaDevicePart = 1,  // offsets from byte 1604 of the DriverDevmode
  kAreaPrinterData = 2, // offsets from the first byte of the PrinterData block
};

// Value types.
enum SettingValueType : std::uint16_t {
  kTypeInt32 = 1,  // also the type of every bit ID
  kTypeShort = 2,
  kTypeWord = 3,
  kTypeLong = 4,
  kTypeDword = 5,
  kTypeString = 6,  // UTF-16, NUL-terminated, in a field of `size` bytes
  kTypeByte = 8,
  kTypeLogFont = 9,  // LOGFONTW, 92 bytes
  kTypeInt = 10,
};

// Result codes of dma_GetValue / dma_SetValue (and of the lookup).
enum DmaResult : std::uint16_t {
  kDmaOk = 0,
  kDmaNoRange = 1,    // the ID lies in no range of the dictionary
  kDmaBadType = 2,    // caller's type is neither the stored nor the presented type
  kDmaTooLarge = 4,   // string or font larger than its field or the caller's size
  kDmaBadSize = 8,    // scalar size differs from its type's width
  kDmaFailed = 16,    // no row, missing area, null argument, failed derivation, ...
};

// One row of the dictionary as found by a lookup.
struct LookupResult {
  std::uint16_t type = 0;       // stored type
  std::uint16_t presented = 0;  // presented type (0 = the stored type)
  std::uint32_t width = 0;      // width of the stored type in bytes
  std::uint32_t size = 0;       // field size of a string or font, 0 for scalars
  std::uint16_t area = 0;
  std::intptr_t offset = 0;     // bytes from the area's base
  std::uint8_t* address = nullptr;  // base + offset (computed even when the base is null)
};

// Width of a value type as copied in and out; false for a type without one.
bool dma_TypeSize(std::uint16_t id, std::uint16_t type, std::uint32_t* width);

// 0 found, 1 in no range, 16 no row / no base / no width. `out->area` is set
// as soon as the range is known, even when a later step fails.
std::uint16_t dma_LookupId(std::uint16_t id, void* devmode, void* printerData, LookupResult* out);

// Mask of a single-bit setting; false for an ID outside the bit ranges.
bool dma_LookupBitMask(std::uint16_t id, std::uint32_t* mask);

}  // namespace tarndm

// Get one setting. `value` is an 8-byte buffer; for strings and fonts it
// receives the field's byte offset from its area's base.
extern "C" std::uint16_t dma_GetValue(std::uint16_t id, void* devmode, void* printerData,
                                      std::uint16_t* type, std::int32_t* size, void* value,
                                      std::uint16_t* area);

// Set one setting. `value` is an 8-byte buffer; for strings and fonts it
// holds a pointer to the caller's text or LOGFONTW.
extern "C" std::uint16_t dma_SetValue(std::uint16_t id, void* devmode, void* printerData,
                                      std::uint16_t type, std::int32_t size, const void* value);
