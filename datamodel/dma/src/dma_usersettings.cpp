// The per-user settings record and its three versions.

#include <cstring>
#include <iterator>

#include "dma_common.h"

using namespace tarndm;
using namespace tarndm::detail;

namespace {

using UserField = UserSettingField;

// Copied out only; these describe the printer's block, not the user.
constexpr UserField kHeadFields[] = {
    {0x200B, kTypeWord, 2, 2},
    {0x200C, kTypeWord, 4, 2},
    {0x1411, kTypeWord, 6, 2},
};

// Each row gives the setting's number, its type, its byte offset in the version-3 record and its
// byte size there. Sizes of texts include the terminator: 50 bytes hold 24 units and a NUL.
constexpr UserField kFirstGroup[] = {
    {0x1409, kTypeString, 74, 50}, {0x140A, kTypeString, 124, 10}, {0x141A, kTypeWord, 134, 2},
    {0x141B, kTypeString, 136, 258}, {0x1427, kTypeString, 394, 34},
};

// Same row layout as the first group. Offsets are not fully packed: the byte at 624 is followed by
// a 4-byte value at 628, so a new row needs its offset worked out with alignment in mind.
constexpr UserField kSecondGroup[] = {
    {0x141E, kTypeString, 432, 66}, {0x141C, kTypeString, 498, 26}, {0x1429, kTypeString, 524, 34},
    {0x142F, kTypeString, 558, 66}, {0x142D, kTypeByte, 624, 1},    {0x1431, kTypeInt32, 628, 4},
    {0x1433, kTypeInt32, 632, 4},   {0x1435, kTypeInt32, 636, 4},   {0x143A, kTypeWord, 640, 2},
    {0x1436, kTypeString, 642, 66}, {0x1437, kTypeString, 708, 34}, {0x1438, kTypeString, 742, 66},
    {0x143C, kTypeString, 808, 50}, {0x143E, kTypeString, 858, 34}, {0x143F, kTypeByte, 892, 1},
    {0x1440, kTypeString, 894, 50}, {0x1441, kTypeString, 944, 34}, {0x1459, kTypeString, 978, 346},
};

// Where the six fields of a version-1 record sit, and where they go.
struct V1Field {
  // Byte offset in the version-1 record; the next field is the byte offset in the version-3
  // record.
  std::uint32_t from;
  std::uint32_t to;
  std::uint32_t size;
};
// The version-1 fields lie back to back from 72 to 484 (72 + 66 = 138, 138 + 26 = 164, and so on).
// Each target offset must equal the offset of the same number in the two group tables, or
// WriteField would pick up the wrong bytes.
constexpr V1Field kVersion1Fields[] = {
    {72, 432, 66},   // 0x141E
    {138, 498, 26},  // 0x141C
    {164, 74, 50},   // 0x1409
    {214, 124, 10},  // 0x140A
    {224, 134, 2},   // 0x141A
    {226, 136, 258}, // 0x141B
};

constexpr std::uint16_t kAccountModeId = 0x142B;
constexpr std::uint16_t kAccountKindForAccountMode = 7;
constexpr std::uint32_t kModelNameOffset = offsetof(UserSettingInfo, modelName);

// Copies one setting from the printer data into the record. No DEVMODE is passed, so the value has
// to come from printerData alone. The record must be zeroed beforehand, because a short text fills
// only the start of its slot.
bool ReadField(const DmaContext* ctx, const UserField& f, BYTE* record) {
  std::uint16_t type = 0, area = 0;
  std::int32_t size = 0;
  BYTE value[8] = {};
  if (dma_GetValue(f.fid, nullptr, ctx->printerData, &type, &size, value, &area) != kDmaOk) return false;
  if (f.type == kTypeString) {
    // For a text, dma_GetValue hands back an offset from the start of printerData instead of the
    // characters. The second lookup is needed for the size of the stored field, which bounds the
    // scan below.
    std::intptr_t offset = 0;
    std::memcpy(&offset, value, sizeof(offset));
    LookupResult row;
    if (dma_LookupId(f.fid, nullptr, ctx->printerData, &row) != kDmaOk) return false;
    const BYTE* field = static_cast<const BYTE*>(ctx->printerData) + offset;
    std::size_t n = 0;
    while (n < row.size / 2 && Load16(field + 2 * n) != 0) ++n;
    // Three characters give 8 bytes with the NUL. A 50-byte field without a NUL gives n = 25 and
    // 52 bytes, which the first limit cuts to 50; the second limit keeps the copy inside the
    // record's slot.
    std::size_t bytes = 2 * (n + 1);
    if (bytes > row.size) bytes = row.size;
    if (bytes > f.size) bytes = f.size;
    std::memcpy(record + f.offset, field, bytes);
    return true;
  }
  std::memcpy(record + f.offset, value, f.size);
  return true;
}

// dma_SetValue takes a text as a pointer stored in the 8-byte holder and a scalar as its bytes.
// The pointer leads into the record, which therefore has to outlive the call.
bool WriteField(DmaContext* ctx, const UserField& f, const BYTE* record) {
  BYTE holder[8] = {};
  if (f.type == kTypeString) {
    const BYTE* ptr = record + f.offset;
    std::memcpy(holder, &ptr, sizeof(ptr));
  } else {
    std::memcpy(holder, record + f.offset, f.size);
  }
  return dma_SetValue(f.fid, nullptr, ctx->printerData, f.type, static_cast<std::int32_t>(f.size), holder) ==
         kDmaOk;
}

// A setting that cannot be read counts as off; of the values that can be read, only 1 in the first
// byte means on.
bool AccountModeOn(const DmaContext* ctx) {
  std::uint16_t type = 0, area = 0;
  std::int32_t size = 0;
  BYTE value[8] = {};
  if (dma_GetValue(kAccountModeId, nullptr, ctx->printerData, &type, &size, value, &area) != kDmaOk) return false;
  return value[0] == 1;
}

}  // namespace

namespace tarndm {

std::span<const UserSettingField> dma_UserSettingHeadFields() { return kHeadFields; }
std::span<const UserSettingField> dma_UserSettingFirstGroup() { return kFirstGroup; }
std::span<const UserSettingField> dma_UserSettingSecondGroup() { return kSecondGroup; }

// Brings a record of version 1, 2 or 3 into the version-3 layout. The version word at offset 0
// selects how much of the input is read. Out must have room for a version-3 record and come in
// zeroed, since the fields an older record lacks are not touched here.
bool dma_UpgradeUserSettingInfo(const void* record, BYTE* out, bool accountFlag) {
  if (record == nullptr || out == nullptr) return false;
  const auto* in = static_cast<const BYTE*>(record);
  const std::uint16_t version = Load16(in);
  switch (version) {
    case 1:
      for (const V1Field& f : kVersion1Fields) std::memcpy(out + f.to, in + f.from, f.size);
      break;
    case 2: std::memcpy(out, in, DMA_USERSETTING_V2_SIZE); break;
    case 3: std::memcpy(out, in, DMA_USERSETTING_V3_SIZE); break;
    default: return false;
  }
  // This has to follow the copy, which for version 2 also brings over the old version word.
  Store16(out, 3);
  // Older records get the value 7 here when the account flag is set; a version-3 record keeps the
  // value it came with.
  if (version < 3 && accountFlag) Store16(out + offsetof(UserSettingInfo, setting143A), kAccountKindForAccountMode);
  return true;
}

}  // namespace tarndm

// A null record with *size 0 asks for the size and gets DMA_ERR_BUFFER along with it. With a
// record, *size must be at least the version-3 size, and a larger one is accepted.
TARN_EXPORT LONG DMA_GetUserSettingInfo(DmaContext* ctx, void* record, DWORD* size) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr || size == nullptr) return DMA_ERR_FAILED;
    if (record == nullptr) {
      if (*size != 0) return DMA_ERR_FAILED;
      *size = DMA_USERSETTING_V3_SIZE;
      return DMA_ERR_BUFFER;
    }
    if (*size < DMA_USERSETTING_V3_SIZE) return DMA_ERR_BUFFER;
    // Build the record aside so that a failed read leaves the tool's copy alone.
    GlobalPtr<BYTE> image(AllocZeroed(DMA_USERSETTING_V3_SIZE));
    if (image.get() == nullptr) return DMA_ERR_FAILED;
    BYTE* out = image.get();
    Store16(out, 3);
    // The context's name may fill its array without a NUL, so the local copy is one byte longer
    // and ends in one.
    char model[sizeof(ctx->modelName) + 1] = {};
    std::memcpy(model, ctx->modelName, strnlen(ctx->modelName, sizeof(ctx->modelName)));
    GlobalPtr<WCHAR> wide;
    int wlen = 0;
    if (!dma_AnsiToWideAlloc(model, wide.out(), &wlen, CP_ACP)) return DMA_ERR_FAILED;
    // The record takes up to 32 units of the name: a 40-unit name is cut to 32 units, 64 bytes. A
    // shorter one is followed by the image's zeros.
    const std::size_t chars = wlen < 32 ? static_cast<std::size_t>(wlen) : 32;
    std::memcpy(out + kModelNameOffset, wide.get(), chars * sizeof(WCHAR));
    for (const UserField& f : kHeadFields)
      if (!ReadField(ctx, f, out)) return DMA_ERR_FAILED;
    for (const UserField& f : kFirstGroup)
      if (!ReadField(ctx, f, out)) return DMA_ERR_FAILED;
    for (const UserField& f : kSecondGroup)
      if (!ReadField(ctx, f, out)) return DMA_ERR_FAILED;
    std::memcpy(record, out, DMA_USERSETTING_V3_SIZE);
    return DMA_OK;
  });
}

// Upgrades the record in a zeroed image first, so that the tables' version-3 offsets hold for an
// older input too. The head fields are not written back. Fields go in table order and the first
// refusal ends the call.
TARN_EXPORT LONG DMA_SetUserSettingInfo(DmaContext* ctx, const void* record) {
  return Guarded([&]() -> LONG {
    if (ctx == nullptr || record == nullptr) return DMA_ERR_FAILED;
    GlobalPtr<BYTE> image(AllocZeroed(DMA_USERSETTING_V3_SIZE));
    if (image.get() == nullptr) return DMA_ERR_FAILED;
    if (!dma_UpgradeUserSettingInfo(record, image.get(), AccountModeOn(ctx))) return DMA_ERR_FAILED;
    for (const UserField& f : kFirstGroup)
      if (!WriteField(ctx, f, image.get())) return DMA_ERR_FAILED;
    for (const UserField& f : kSecondGroup)
      if (!WriteField(ctx, f, image.get())) return DMA_ERR_FAILED;
    return DMA_OK;
  });
}
