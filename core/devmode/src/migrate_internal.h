// Shared between the migration and printer-data files: reads of records
// handed in, bounded by the byte count their caller vouches for, the model's
// defaults, and the printer opened for writing.
#pragma once

#include <cstdint>
#include <memory>

#include "dm_internal.h"
#include "tarncore/fid.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/windows.h"

namespace tarndevmode::detail {

// The version fields of a PrinterData block and the model code.
inline constexpr std::uint16_t kIdBlockSize = 0x200A;
inline constexpr std::uint16_t kIdBlockRevision = 0x200B;
inline constexpr std::uint16_t kIdBlockVersion = 0x200C;
inline constexpr std::uint16_t kIdModelCode = 0x1411;

// A record handed in: readable only within its first `length` bytes. The
// record is a DEVMODE or, with `printerData` set, a PrinterData block.
struct SourceRecord {
  const void* data = nullptr;
  DWORD length = 0;
  bool printerData = false;
};

// One setting of a record handed in. False when the setting's field does not
// lie wholly inside the record or the read fails.
bool ReadSource(const SourceRecord& source, std::uint16_t id, std::uint16_t* type, std::int32_t* size,
                tarncore::FidValueHolder* value);
// The same for a scalar setting, zero-extended from its width.
bool ReadSourceNumber(const SourceRecord& source, std::uint16_t id, std::uint32_t* out);
// Raw little-endian numbers at a byte offset of a record; false beyond it.
bool ReadSourceU8(const SourceRecord& source, DWORD offset, std::uint8_t* out);
bool ReadSourceU16(const SourceRecord& source, DWORD offset, std::uint16_t* out);
bool ReadSourceU32(const SourceRecord& source, DWORD offset, std::uint32_t* out);

// The model's default of a scalar setting, and of the model code 0x1411.
bool DefaultNumber(DddContext* ctx, std::uint16_t id, std::uint32_t* out);
bool DefaultModelCode(DddContext* ctx, std::uint16_t* out);
// Class of a model code: the code without its low four bits; the classes
// with rules of their own.
constexpr std::uint16_t ModelClass(std::uint16_t code) { return code & 0xFFF0; }
inline constexpr std::uint16_t kModelClass10 = 0x10;
inline constexpr std::uint16_t kModelClass20 = 0x20;
inline constexpr std::uint16_t kModelClass30 = 0x30;

// Buffers from GlobalAlloc and printer handles that close themselves.
using Buffer = std::unique_ptr<std::uint8_t, GlobalDeleter>;
// A zeroed buffer, or null.
Buffer NewBuffer(DWORD size);

struct PrinterClose {
  void operator()(HANDLE printer) const;
};
using Printer = std::unique_ptr<void, PrinterClose>;

// Opens a printer by name with full access; null when that is refused.
HANDLE OpenPrinterForWriting(LPCWSTR name);

}  // namespace tarndevmode::detail
