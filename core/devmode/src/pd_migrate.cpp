// Version migration of the per-printer settings block: copy, defaults,
// conversion of blocks from driver version 0x5000 on and the lift of older
// ones.
#include <algorithm>
#include <cstring>

#include "migrate_internal.h"
#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/migrate.h"
#include "tarndevmode/printer_data.h"
#include "tarndm/dm_core.h"

using namespace tarndevmode;
using namespace tarndevmode::detail;

namespace {

using tarndm::kPrinterDataSize;

// Model codes and classes with rules of their own.
constexpr std::uint16_t kModelCode55 = 55;
constexpr std::uint16_t kModelCode115 = 115;
constexpr std::uint16_t kClass350 = 0x350;

// User custom sizes of older blocks: ten records {u16 width, u16 length,
// 30-byte name} behind the first 1608 bytes (driver versions 0x4006-0x4FFF),
// or five sizes in three arrays (older ones).
constexpr DWORD kCustomSizeHeadBytes = 1608;
// Two bytes of width, two of length and 30 of name make 34. Ten records behind byte 1608 end at
// byte 1948.
constexpr DWORD kCustomSizeRecordBytes = 34;
constexpr DWORD kCustomSizeRecords = 10;
constexpr DWORD kCustomNameBytes = 30;
// Five two-byte widths fill 896 to 905 and five lengths fill 906 to 915, so the names start at 916
// and end before 1066.
constexpr DWORD kOldCustomWidths = 896;
constexpr DWORD kOldCustomLengths = 906;
constexpr DWORD kOldCustomNames = 916;
constexpr DWORD kOldCustomSizes = 5;
// The slot number is added to these three IDs. Ten slots reach 0x170A, 0x171E and 0x1732, so the
// ranges do not run into each other.
constexpr std::uint16_t kIdCustomWidth = 0x1701;
constexpr std::uint16_t kIdCustomLength = 0x1715;
constexpr std::uint16_t kIdCustomName = 0x1729;

// A default block, or null.
Buffer BuildDefaultBlock(DddContext* ctx) {
  Buffer block = NewBuffer(kPrinterDataSize);
  if (!block || !fid_BuildDefaults(ctx, nullptr, block.get(), kDummyDeviceName)) return nullptr;
  return block;
}

// The common way out when a block cannot be carried over: the caller still gets a usable block,
// and the answer tells that its old settings are gone.
int TakeDefaults(DddContext* ctx, void* dst) {
  return fid_BuildDefaults(ctx, nullptr, dst, kDummyDeviceName) ? kMigrateDefaults : kMigrateFailed;
}

// Any nonzero number counts as set. `*set` is left alone when the setting cannot be read.
bool SourceFlag(const SourceRecord& source, std::uint16_t id, bool* set) {
  std::uint32_t v = 0;
  if (!ReadSourceNumber(source, id, &v)) return false;
  *set = v != 0;
  return true;
}

// One user custom size: width and length from the old block's bytes, the
// name as a text of at most 30 bytes.
bool SetCustomSize(const SourceRecord& source, DWORD widthAt, DWORD lengthAt, DWORD nameAt, DWORD slot, void* buf) {
  std::uint16_t width = 0, length = 0;
  if (!ReadSourceU16(source, widthAt, &width) || !ReadSourceU16(source, lengthAt, &length)) return false;
  // Testing `nameAt` first keeps the subtraction from wrapping. The last of ten records has its
  // name at 1608 + 9 * 34 + 4 = 1918, so a source of 1948 bytes just fits.
  if (nameAt > source.length || kCustomNameBytes > source.length - nameAt) return false;
  const auto id = static_cast<std::uint16_t>(slot);
  tarncore::FidValueHolder name;
  // The holder points into the source block instead of copying, so that block must live until
  // fid_SetValue returns. The 30 passed there bounds a name that fills its field without a NUL.
  name.SetPointer(static_cast<const std::uint8_t*>(source.data) + nameAt);
  return WriteNumber(kIdCustomWidth + id, nullptr, buf, width) &&
         WriteNumber(kIdCustomLength + id, nullptr, buf, length) &&
         fid_SetValue(kIdCustomName + id, nullptr, buf, tarndm::kTypeString, kCustomNameBytes, name.bytes) ==
             tarndm::kDmaOk;
}

// The first byte of option n of setting 0x1103, 0 when there is none.
std::uint8_t OptionFirstByte(DddContext* ctx, WORD n) {
  DddOptionInfo* info = nullptr;
  std::uint16_t error = 0;
  std::uint8_t first = 0;
  if (ddd_GetOptionInfo(ctx, 0x1103, n, &info, &error) && info) {
    const void* value = nullptr;
    const WCHAR* name = nullptr;
    WORD type = 0;
    const DddIconData* icon = nullptr;
    // Only the first byte of the value is used, whatever the option's type.
    if (ddd_GetOptionInfoFields(info, &value, &name, &type, &icon) && value) first = *static_cast<const BYTE*>(value);
    ddd_FreeOptionInfo(&info);
  }
  return first;
}

// --- fix-ups of a conversion --------------------------------------------------------------

bool FixZero110C(DddContext* ctx, std::uint16_t v, void* dst) {
  // Blocks of version 0x5002 alone are corrected: a zero in 0x110C gives way to the model's
  // default, and other values stay.
  if (v != 0x5002) return true;
  std::int64_t x = 0;
  if (!ReadNumber(0x110C, nullptr, dst, &x)) return false;
  return x != 0 || dm_ApplyDefaultValue(ctx, nullptr, 0x110C, dst) != 0;
}

// Turns the on/off flag 0x1005 of older blocks into a kind number in 0x1107 that depends on the
// model class. With the flag clear, 0x1107 keeps its value. A set flag on a class not listed
// fails, and the whole conversion then falls back to defaults.
bool FixFinisherKind(const SourceRecord& source, std::uint16_t v, std::uint16_t code, void* dst) {
  if (v >= 0x5011) return true;
  bool finisher = false;
  if (!SourceFlag(source, 0x1005, &finisher)) return false;
  if (!finisher) return true;
  switch (ModelClass(code)) {
    case kModelClass20:
      return WriteNumber(0x1107, nullptr, dst, 4);
    case kModelClass30:
    case 0x40:
    case 0xA0:
    case 0x110:
      return WriteNumber(0x1107, nullptr, dst, 1);
    case 0x190:
      return WriteNumber(0x1107, nullptr, dst, 2);
    default:
      return false;
  }
}

bool FixTrayCount(DddContext* ctx, const SourceRecord& source, std::uint16_t v, std::uint16_t code, void* dst) {
  if (v >= 0x5005) return true;
  bool second = false, third = false;
  if (!SourceFlag(source, 0x1008, &second) || !SourceFlag(source, 0x1015, &third)) return false;
  // One tray is always counted. With both flags set, `n` is 3, but 2 for model code 55, where the
  // flag 0x1008 does not count. `n` then picks the option of 0x1103 whose first byte is stored.
  const WORD n = static_cast<WORD>(1 + (second && code != kModelCode55 ? 1 : 0) + (third ? 1 : 0));
  return WriteNumber(0x1103, nullptr, dst, OptionFirstByte(ctx, n));
}

// Concerns one model class. Model code 55 always gets 2; for the others the highest flag wins, so
// 0x100B with 0x1009 gives 3 and no flag gives 0. A flag that cannot be read fails the fix-up even
// if a higher one is set.
bool FixMemory(const SourceRecord& source, std::uint16_t v, std::uint16_t code, void* dst) {
  if (v >= 0x5010 || ModelClass(code) != kModelClass30) return true;
  int value = 2;
  if (code != kModelCode55) {
    bool b = false, a = false, n = false;
    if (!SourceFlag(source, 0x100B, &b) || !SourceFlag(source, 0x100A, &a) || !SourceFlag(source, 0x1009, &n))
      return false;
    value = b ? 3 : a ? 2 : n ? 1 : 0;
  }
  return WriteNumber(0x1105, nullptr, dst, value);
}

// Splits the old setting 0x1407. Old 1 becomes 7. Old 5 sets 0x142B to 1, puts 0x1407 back to its
// default and writes 7 to 0x143A. Old 6 sets 0x142B and leaves 0x1407 as it is. Other values just
// clear 0x142B.
bool FixAccountMode(DddContext* ctx, const SourceRecord& source, std::uint16_t v, void* dst) {
  if (v >= 0x5010) return true;
  std::uint32_t x = 0;
  if (!ReadSourceNumber(source, 0x1407, &x)) return false;
  if (!WriteNumber(0x142B, nullptr, dst, x == 5 || x == 6 ? 1 : 0)) return false;
  if (x == 1) return WriteNumber(0x1407, nullptr, dst, 7);
  if (x == 5) return dm_ApplyDefaultValue(ctx, nullptr, 0x1407, dst) && WriteNumber(0x143A, nullptr, dst, 7);
  return true;
}

// Has no version test: values of 0x1021 and 0x1421 from the old block never survive a conversion.
bool FixAlwaysDefaults(DddContext* ctx, void* dst) {
  return dm_ApplyDefaultValue(ctx, nullptr, 0x1021, dst) && dm_ApplyDefaultValue(ctx, nullptr, 0x1421, dst);
}

bool FixTrayUnit(const SourceRecord& source, std::uint16_t v, void* dst) {
  if (v >= 0x5040) return true;
  bool tray = false;
  return SourceFlag(source, 0x1001, &tray) && WriteNumber(0x110A, nullptr, dst, tray ? 1 : 0);
}

// Carries the text of 0x2011 over to 0x2015 with its type and size. The old setting in `dst` is
// not cleared.
bool FixMovedText(const SourceRecord& source, std::uint16_t v, void* dst) {
  if (v >= 0x5140) return true;
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  return ReadSource(source, 0x2011, &type, &size, &value) &&
         fid_SetValueSized(0x2015, nullptr, dst, size, type, value.bytes);
}

}  // namespace

// `current` comes from the model's defaults and `input` from the block itself. On a 0 answer the
// headers may be partly filled and must not be used.
int pd_ReadPrinterDataHeader(DddContext* ctx, const void* src, DWORD srcSize, PrinterDataVersionHeader* input,
                             PrinterDataVersionHeader* current) {
  if (!ctx || !src || !input || !current) return 0;
  *input = PrinterDataVersionHeader{};
  *current = PrinterDataVersionHeader{};
  struct Field {
    std::uint16_t id;
    WORD PrinterDataVersionHeader::*member;
  };
  // Pairs each setting ID with the header member it fills, so the loop below needs no code per
  // field.
  static constexpr Field kFields[] = {{kIdBlockRevision, &PrinterDataVersionHeader::revision},
                                      {kIdBlockVersion, &PrinterDataVersionHeader::version},
                                      {kIdBlockSize, &PrinterDataVersionHeader::blockSize},
                                      {kIdModelCode, &PrinterDataVersionHeader::modelCode}};
  for (const Field& f : kFields) {
    std::uint32_t v = 0;
    if (!DefaultNumber(ctx, f.id, &v)) return 0;
    current->*f.member = static_cast<WORD>(v);
  }
  const SourceRecord source{src, srcSize, true};
  std::uint32_t revision = 0, version = 0, blockSize = 0;
  if (!ReadSourceNumber(source, kIdBlockRevision, &revision) || !ReadSourceNumber(source, kIdBlockVersion, &version) ||
      !ReadSourceNumber(source, kIdBlockSize, &blockSize))
    return 0;
  input->revision = static_cast<WORD>(revision);
  input->version = static_cast<WORD>(version);
  input->blockSize = static_cast<WORD>(blockSize);
  // Some older drivers wrote no model code, or a code that the current
  // model has changed since.
  const WORD code = current->modelCode;
  // For these blocks the current code is taken as the block's own, so the model comparison in
  // pd_MigratePrinterData passes and the old settings are kept instead of being replaced by
  // defaults.
  if ((input->version == 0x4005 && code == kModelCode115) ||
      (input->version == 0x5100 && ModelClass(code) == kClass350) || input->version < 0x4003) {
    input->modelCode = code;
    return 1;
  }
  std::uint32_t inputCode = 0;
  if (!ReadSourceNumber(source, kIdModelCode, &inputCode)) return 0;
  input->modelCode = static_cast<WORD>(inputCode);
  return 1;
}

// Answers the number of bytes copied, or -1. Only the smaller of the two block sizes is copied, so
// `dst` must already hold defaults for whatever lies behind it.
int pd_CopyRawPrinterData(const PrinterDataVersionHeader* srcHeader, const void* src, DWORD srcSize,
                          const PrinterDataVersionHeader* curHeader, void* dst) {
  if (!srcHeader || !src || !curHeader || !dst) return -1;
  const DWORD n = std::min(srcHeader->blockSize, curHeader->blockSize);
  // The size in the header is the block's own claim, so it is checked against the bytes really
  // present and against the destination.
  if (n > srcSize || n > kPrinterDataSize) return -1;
  std::memcpy(dst, src, n);
  // Has to follow the copy, which brought the old header values into `dst`.
  const bool ok = WriteNumber(kIdBlockRevision, nullptr, dst, curHeader->revision) &&
                  WriteNumber(kIdBlockVersion, nullptr, dst, curHeader->version) &&
                  WriteNumber(kIdBlockSize, nullptr, dst, curHeader->blockSize) &&
                  WriteNumber(kIdModelCode, nullptr, dst, curHeader->modelCode);
  return ok ? static_cast<int>(n) : -1;
}

// `src` and `dst` must not overlap, because `dst` is filled with defaults before the source is
// read. The fix-ups read old values from `src` and correct the copied block in `dst`.
int pd_ConvertPrinterDataLayout(const PrinterDataVersionHeader* srcHeader, const void* src, DWORD srcSize,
                                const PrinterDataVersionHeader* curHeader, void* dst, DddContext* ctx) {
  if (!srcHeader || !src || !curHeader || !dst || !ctx) return kMigrateFailed;
  // Kept as a second copy so that a half-converted `dst` can be put back to plain defaults at the
  // end.
  Buffer defaults = BuildDefaultBlock(ctx);
  if (!defaults) return kMigrateFailed;
  std::memcpy(dst, defaults.get(), kPrinterDataSize);
  // Demands that the whole old block was copied. If the old block claims 2400 bytes and the
  // current one has 2000, the copy answers 2000, which differs from 2400, and defaults are used.
  bool ok = pd_CopyRawPrinterData(srcHeader, src, srcSize, curHeader, dst) == static_cast<int>(srcHeader->blockSize);
  if (ok) {
    const SourceRecord source{src, srcSize, true};
    const std::uint16_t v = srcHeader->version;
    const std::uint16_t code = curHeader->modelCode;
    // Every fix-up runs, whatever the one before answered.
    const bool results[] = {
        FixZero110C(ctx, v, dst),        FixFinisherKind(source, v, code, dst), FixTrayCount(ctx, source, v, code, dst),
        FixMemory(source, v, code, dst), FixAccountMode(ctx, source, v, dst),   FixAlwaysDefaults(ctx, dst),
        FixTrayUnit(source, v, dst),     FixMovedText(source, v, dst),
    };
    // One failed fix-up discards the conversion, as the block would otherwise mix old and new
    // meanings.
    ok = std::all_of(std::begin(results), std::end(results), [](bool r) { return r; });
  }
  if (ok) return kMigrateConverted;
  std::memcpy(dst, defaults.get(), kPrinterDataSize);
  return kMigrateDefaults;
}

// Brings a block older than kPrinterDataVersionLifted into a form pd_ConvertPrinterDataLayout
// accepts: defaults first, old bytes on top, then single corrections. `buf` needs kPrinterDataSize
// bytes and is not to be used after a 0 answer.
int pd_LiftPrinterData(const PrinterDataVersionHeader* srcHeader, const void* src, DWORD srcSize,
                       const PrinterDataVersionHeader* liftedHeader, void* buf, DddContext* ctx) {
  if (!srcHeader || !src || !liftedHeader || !buf || !ctx) return 0;
  if (!fid_BuildDefaults(ctx, nullptr, buf, kDummyDeviceName)) return 0;
  const SourceRecord source{src, srcSize, true};
  const std::uint16_t v = srcHeader->version;
  const std::uint16_t code = liftedHeader->modelCode;
  // Before 0x4006 the old bytes are taken over up to the size the block claims. From there on only
  // the head is copied raw, because the custom sizes behind it lie in records and must be written
  // setting by setting.
  if (v < 0x4006) {
    const DWORD n = std::min<DWORD>(srcHeader->blockSize, kPrinterDataSize);
    if (n > srcSize) return 0;
    std::memcpy(buf, src, n);
  } else {
    if (kCustomSizeHeadBytes > srcSize) return 0;
    std::memcpy(buf, src, kCustomSizeHeadBytes);
    for (DWORD i = 0; i < kCustomSizeRecords; ++i) {
      // Record 2 starts at 1608 + 2 * 34 = 1676, with its length at 1678 and its name at 1680.
      const DWORD at = kCustomSizeHeadBytes + i * kCustomSizeRecordBytes;
      if (!SetCustomSize(source, at, at + 2, at + 4, i, buf)) return 0;
    }
  }
  // The raw copy brought the old size along. The version is not rewritten here, since the
  // conversion takes it from the lifted header.
  if (!WriteNumber(kIdBlockSize, nullptr, buf, liftedHeader->blockSize)) return 0;
  if (v == 0x0100 && ddd_TestDeviceOptionBit(&ctx->primary, &ctx->shared, 0x1007) == kDddOk &&
      !WriteNumber(0x1007, nullptr, buf, 1))
    return 0;
  if ((v == 0x4001 || v == 0x4002 || (v == 0x4005 && code == kModelCode115)) &&
      !WriteNumber(kIdModelCode, nullptr, buf, code))
    return 0;
  // Translates 0x110D into 0x200D for one model class: 0 gives 0x01010501 and 1 gives 0x01010702.
  // Other values and classes leave 0x200D alone, yet an unreadable 0x110D fails the lift for every
  // class.
  if (v <= 0x3000) {
    std::int64_t x = 0;
    if (!ReadNumber(0x110D, nullptr, buf, &x)) return 0;
    if (ModelClass(code) == kModelClass10 && (x == 0 || x == 1) &&
        !WriteNumber(0x200D, nullptr, buf, x == 0 ? 0x01010501 : 0x01010702))
      return 0;
  }
  if (v < 0x4005 && !dm_ApplyDefaultValue(ctx, nullptr, 0x200E, buf)) return 0;
  // Runs after the raw copy, which would otherwise overwrite the sizes. They are read from the old
  // block, not from `buf`: slot 4 has its width at 904, its length at 914 and its name at 1036.
  if (v < 0x4006) {
    for (DWORD i = 0; i < kOldCustomSizes; ++i) {
      if (!SetCustomSize(source, kOldCustomWidths + 2 * i, kOldCustomLengths + 2 * i,
                         kOldCustomNames + kCustomNameBytes * i, i, buf))
        return 0;
    }
  }
  return 1;
}

// Compares model code and revision first, then copies, converts, or lifts and converts. Whenever
// the old block cannot be used, `dst` gets the model's defaults.
int pd_MigratePrinterData(const void* src, DWORD srcSize, void* dst, DddContext* ctx) {
  if (!src || !dst || !ctx) return kMigrateFailed;
  PrinterDataVersionHeader input, current;
  if (!pd_ReadPrinterDataHeader(ctx, src, srcSize, &input, &current)) return TakeDefaults(ctx, dst);
  // A block of another model or of a newer revision is not interpreted; there are no rules here
  // for going back.
  if (input.modelCode != current.modelCode || input.revision > current.revision) return TakeDefaults(ctx, dst);
  if (input.revision == current.revision) {
    // The same revision with a different version is a contradiction, and a short block cannot fill
    // the destination; both end in defaults.
    if (input.version != current.version || srcSize < kPrinterDataSize) return TakeDefaults(ctx, dst);
    // memmove allows `src` and `dst` to be the same block in this case.
    std::memmove(dst, src, kPrinterDataSize);
    return kMigrateCopied;
  }
  int answer = kMigrateFailed;
  if (input.version >= kPrinterDataVersionLifted) {
    answer = pd_ConvertPrinterDataLayout(&input, src, srcSize, &current, dst, ctx);
  } else {
    // The current header with its version lowered. Its block size equals the current one, so the
    // full-copy test in the conversion passes, and the lowered version decides which fix-ups run.
    PrinterDataVersionHeader lifted = current;
    lifted.version = kPrinterDataVersionLifted;
    Buffer buf = NewBuffer(kPrinterDataSize);
    if (buf && pd_LiftPrinterData(&input, src, srcSize, &lifted, buf.get(), ctx))
      answer = pd_ConvertPrinterDataLayout(&lifted, buf.get(), kPrinterDataSize, &current, dst, ctx);
  }
  // A failed lift or conversion still ends in defaults, so kMigrateFailed reaches the caller only
  // for null arguments or when the defaults cannot be built.
  return answer == kMigrateFailed ? TakeDefaults(ctx, dst) : answer;
}
