/*
 * Reads settings and raw numbers out of a DEVMODE or PrinterData record whose length the caller
 * states, and fetches the model's defaults for scalar settings. A read by setting id first looks
 * up where the field lies and checks it against the length, and only then asks for the value. Raw
 * reads make the same check on a plain byte offset. The remaining helpers allocate zeroed buffers
 * and open or close the printer.
 */
#include <cstring>

#include "migrate_internal.h"
#include "tarncore/data_model.h"
#include "tarncore/fid_number.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndm/dm_core.h"
#include "tarnplat/winspool.h"

namespace tarndevmode::detail {
namespace {

// Bytes a read of the field touches.
std::size_t FieldExtent(const tarndm::LookupResult& row) {
  // Strings and LOGFONTs are read at their full size, other types at their scalar width.
  return row.type == tarndm::kTypeString || row.type == tarndm::kTypeLogFont ? row.size : row.width;
}

bool FieldInside(const SourceRecord& source, std::uint16_t id) {
  if (source.data == nullptr) return false;
  void* base = const_cast<void*>(source.data);
  tarndm::LookupResult row;
  if (dmr_LookupId(id, source.printerData ? nullptr : base, source.printerData ? base : nullptr, &row) !=
      tarndm::kDmaOk)
    return false;
  const auto* begin = static_cast<const std::uint8_t*>(source.data);
  if (row.address < begin) return false;
  const auto offset = static_cast<std::size_t>(row.address - begin);
  // Comparing with what is left after the offset avoids a sum that could wrap. With a length of
  // 100, a 4-byte field at offset 98 fails because 4 exceeds 2.
  return offset <= source.length && FieldExtent(row) <= source.length - offset;
}

bool BytesInside(const SourceRecord& source, DWORD offset, DWORD n) {
  return source.data != nullptr && offset <= source.length && n <= source.length - offset;
}

}  // namespace

bool ReadSource(const SourceRecord& source, std::uint16_t id, std::uint16_t* type, std::int32_t* size,
                tarncore::FidValueHolder* value) {
  if (!FieldInside(source, id)) return false;
  void* base = const_cast<void*>(source.data);
  return fid_GetValue(id, source.printerData ? nullptr : base, source.printerData ? base : nullptr, type, size,
                      value) == tarndm::kDmaOk;
}

bool ReadSourceNumber(const SourceRecord& source, std::uint16_t id, std::uint32_t* out) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  std::int64_t number = 0;
  if (!ReadSource(source, id, &type, &size, &value) || !fid_ValueToNumber(type, &value, &number)) return false;
  *out = static_cast<std::uint32_t>(number);
  return true;
}

bool ReadSourceU8(const SourceRecord& source, DWORD offset, std::uint8_t* out) {
  if (!BytesInside(source, offset, 1)) return false;
  *out = static_cast<const std::uint8_t*>(source.data)[offset];
  return true;
}

bool ReadSourceU16(const SourceRecord& source, DWORD offset, std::uint16_t* out) {
  if (!BytesInside(source, offset, 2)) return false;
  // Copied bytewise because the offset need not be aligned.
  std::memcpy(out, static_cast<const std::uint8_t*>(source.data) + offset, 2);
  return true;
}

bool ReadSourceU32(const SourceRecord& source, DWORD offset, std::uint32_t* out) {
  if (!BytesInside(source, offset, 4)) return false;
  std::memcpy(out, static_cast<const std::uint8_t*>(source.data) + offset, 4);
  return true;
}

bool DefaultNumber(DddContext* ctx, std::uint16_t id, std::uint32_t* out) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  if (fid_GetDefaultValue(ctx, id, &type, &size, &value) != 1) return false;
  // Text and LOGFONT defaults have no number: they give false and leave the output untouched, but
  // the fetched value is still released below.
  const bool scalar = type != tarndm::kTypeString && type != tarndm::kTypeLogFont;
  if (scalar) *out = fid_ValueToDword(type, &value);
  fid_FreeDefaultValue(id, &value, type);
  return scalar;
}

bool DefaultModelCode(DddContext* ctx, std::uint16_t* out) {
  std::uint32_t code = 0;
  if (!DefaultNumber(ctx, kIdModelCode, &code)) return false;
  *out = static_cast<std::uint16_t>(code);
  return true;
}

// GPTR memory is fixed, so the returned handle is itself the pointer.
Buffer NewBuffer(DWORD size) { return Buffer(static_cast<std::uint8_t*>(GlobalAlloc(GPTR, size))); }

void PrinterClose::operator()(HANDLE printer) const { ClosePrinter(printer); }

HANDLE OpenPrinterForWriting(LPCWSTR name) {
  // OpenPrinterW would take a null name for the local print server.
  if (name == nullptr) return nullptr;
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name), &printer, &defaults)) return nullptr;
  return printer;
}

}  // namespace tarndevmode::detail
