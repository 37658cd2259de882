// DEVMODE version migration: the decision between copy, defaults and
// conversion, the conversion of records in the current field order, the lift
// of older records and the favourite form.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "migrate_internal.h"
#include "tarncore/fid.h"
#include "tarncore/utils.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/device_blocks.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/migrate.h"
#include "tarndevmode/printer_data.h"
#include "tarndevmode/printer_info.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnplat/winspool.h"

using namespace tarndevmode;
using namespace tarndevmode::detail;

namespace {

using tarndm::kDocumentPartSize;
using tarndm::kDriverDevmodeSize;

// Reset to its default by the favourite form after an older device part has been copied in,
// because that copy brings the old record's value along.
constexpr std::uint16_t kIdDevicePartVersion = 0x0701;

// Model feature that brings staple value 11 with the booklet tray.
constexpr DWORD kFeatureBookletStaple = FeatureBit(45);

// A whole default DEVMODE for the printer.
Buffer BuildDefaultDevmode(DddContext* ctx, LPCWSTR deviceName) {
  Buffer defaults = NewBuffer(kDriverDevmodeSize);
  // The buffer spans document and device part. Both a failed allocation and a failed build answer
  // null, so callers have one thing to test.
  if (!defaults || !fid_BuildDefaults(ctx, defaults.get(), nullptr, deviceName)) return nullptr;
  return defaults;
}

// Model names compare without regard to case; both are NUL-terminated
// within their 32 characters.
bool SameModelName(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(a, b) == 0; }

// Answer 2 with the model's defaults in dst, or -1 when they cannot be built.
int TakeDefaults(DddContext* ctx, LPCWSTR deviceName, void* dst) {
  Buffer defaults = BuildDefaultDevmode(ctx, deviceName);
  if (!defaults) return kMigrateFailed;
  // The device part of the defaults is dropped here: dst needs room for kDocumentPartSize bytes,
  // and it is left untouched when the defaults cannot be built.
  std::memcpy(dst, defaults.get(), kDocumentPartSize);
  return kMigrateDefaults;
}

// Any nonzero number counts as a set bit. When the read fails, *set keeps what the caller put
// there.
bool ReadSourceBit(const SourceRecord& source, std::uint16_t id, bool* set) {
  std::uint32_t v = 0;
  if (!ReadSourceNumber(source, id, &v)) return false;
  *set = v != 0;
  return true;
}

// --- fix-ups of a conversion ------------------------------------------------------------
// Each answers success; `work` is the whole converted DEVMODE.

// a: models of class 0x20 take the default of 0x010F.
bool FixModelClassDefault(DddContext* ctx, void* work) {
  std::uint16_t code = 0;
  if (!DefaultModelCode(ctx, &code)) return false;
  // Other model classes pass without a change, while a model code that cannot be found fails the
  // whole conversion.
  if (ModelClass(code) != kModelClass20) return true;
  return dm_ApplyDefaultValue(ctx, work, 0x010F, nullptr) != 0;
}

// b: 0x015E of 0 is no value; it takes its default.
bool FixZero015E(DddContext* ctx, const SourceRecord& source, void* work) {
  std::uint32_t v = 0;
  // The test looks at the source record; a nonzero value needs no work because the raw copy has
  // already brought it into `work`.
  if (!ReadSourceNumber(source, 0x015E, &v)) return false;
  return v != 0 || dm_ApplyDefaultValue(ctx, work, 0x015E, nullptr) != 0;
}

// c and d: two bits of older records became one two-bit setting.
bool FixSplitBits(const SourceRecord& source, std::uint16_t version, std::uint16_t first, std::uint16_t second,
                  std::uint16_t target, void* work) {
  // From this version on a record holds the two-bit setting itself, so rebuilding it from the old
  // bits would overwrite the user's value.
  if (version >= kDevmodeVersionSplitBits) return true;
  bool a = false, b = false;
  if (!ReadSourceBit(source, first, &a) || !ReadSourceBit(source, second, &b)) return false;
  // `first` weighs 1 and `second` weighs 2: first alone gives 1, second alone gives 2, both give 3
  // and neither gives 0.
  return WriteNumber(target, work, nullptr, (a ? 1 : 0) + (b ? 2 : 0));
}

// e: booklet stapling of older records becomes staple value 11.
bool FixBookletStaple(DddContext* ctx, const SourceRecord& source, std::uint16_t version, void* work) {
  if (version >= kDevmodeVersionFinishing || !utl_HasModelFeature(&ctx->primary, kFeatureBookletStaple)) return true;
  std::uint32_t booklet = 0;
  if (!ReadSourceNumber(source, 0x0141, &booklet)) return false;
  // Without a booklet value of 2, setting 0x0530 is cleared whatever the record held; the staple
  // bit matters for booklets alone.
  if (booklet != 2) return WriteNumber(0x0530, work, nullptr, 0);
  bool staple = false;
  if (!ReadSourceBit(source, 0x0530, &staple)) return false;
  if (!staple) return true;
  // These four settings change together: the old bit is cleared and its meaning carried by the
  // three others. A failed write stops the chain and fails the conversion.
  return WriteNumber(0x0530, work, nullptr, 0) && WriteNumber(0x0140, work, nullptr, 11) &&
         WriteNumber(0x01C0, work, nullptr, 5) && WriteNumber(0x01D1, work, nullptr, 2);
}

// Byte count of a fax list read from a store: its head and its entries.
DWORD FaxListSize(const void* faxList) {
  // The list comes without a byte length, so the size is worked out from the entry count in its
  // head. The caller has to rule out a null list first.
  std::uint16_t count = 0;
  std::memcpy(&count, static_cast<const std::uint8_t*>(faxList) + kFaxCountOffset, sizeof count);
  return FaxBlockSize(count);
}

// Settings older drivers kept in the printer's settings block, and where the
// DEVMODE keeps them now.
struct MovedSetting {
  // `from` is looked up in the printer's settings block and `to` is written into the DEVMODE, so
  // the two numbers belong to different records.
  std::uint16_t from;
  std::uint16_t to;
};
constexpr MovedSetting kMovedSettings[] = {
    {0x1613, 0x01C8}, {0x1614, kFidBinSyncMode}, {0x1611, 0x0534}, {0x1610, 0x0535},
    {0x1612, 0x0536}, {0x1615, 0x0743},          {0x1616, 0x0744},
};

// --- old-record rules ---------------------------------------------------------------------

// Old records kept these sizes in any unit; the current ones keep tens.
std::int64_t RoundToTens(std::uint16_t v) { return (v + 5) / 10 * 10; }

// The bin of older records by its old number.
bool MapOldBin(std::uint16_t old, std::uint16_t* out) {
  struct Pair {
    std::uint16_t from, to;
  };
  // Old numbers 2 to 11 move up by one, the remaining ones are irregular: 12 becomes 15 and 19
  // becomes 1. A number without a pair, such as 14, answers false and leaves *out alone.
  static constexpr Pair kBins[] = {{2, 3},   {3, 4},   {4, 5},   {5, 6},   {6, 7},  {7, 8},   {8, 9}, {9, 10},
                                   {10, 11}, {11, 12}, {12, 15}, {13, 16}, {15, 2}, {18, 17}, {19, 1}};
  for (const Pair& p : kBins) {
    if (p.from == old) {
      *out = p.to;
      return true;
    }
  }
  return false;
}

// Reads one old-layout row's value from the old record into a holder.
bool ReadOldRow(const SourceRecord& source, const tarndm::FidItemRow& row, tarncore::FidValueHolder* value,
                std::int32_t* size) {
  const auto offset = static_cast<DWORD>(row.offset);
  DWORD width = 0;
  switch (row.type) {
    case tarndm::kTypeString:
    case tarndm::kTypeLogFont:
      // The offset is checked first so that the subtraction cannot wrap below zero; adding offset
      // and size instead could overflow and pass.
      if (offset > source.length || row.size > source.length - offset) return false;
      // Text and fonts are not copied: the holder points into the source record, which must stay
      // alive until the value has been set.
      value->SetPointer(static_cast<const std::uint8_t*>(source.data) + offset);
      *size = static_cast<std::int32_t>(row.size);
      return true;
    case tarndm::kTypeInt32:
    case tarndm::kTypeLong:
    case tarndm::kTypeDword:
    case tarndm::kTypeInt:
      width = 4;
      break;
    case tarndm::kTypeShort:
    case tarndm::kTypeWord:
      width = 2;
      break;
    case tarndm::kTypeByte:
      width = 1;
      break;
    // A row type with no known width fails the read, and with it the whole lift, rather than
    // leaving a setting out.
    default:
      return false;
  }
  if (offset > source.length || width > source.length - offset) return false;
  std::memcpy(value->bytes, static_cast<const std::uint8_t*>(source.data) + offset, width);
  *size = static_cast<std::int32_t>(width);
  return true;
}

}  // namespace

// --- decision -------------------------------------------------------------------------------

int dm_ReadDevmodeHeader(DddContext* ctx, const void* src, DWORD srcSize, DevmodeVersionHeader* input,
                         DevmodeVersionHeader* current) {
  if (!ctx || !src || !input || !current) return 0;
  *input = DevmodeVersionHeader{};
  *current = DevmodeVersionHeader{};
  const SourceRecord source{src, srcSize, false};
  struct Field {
    std::uint16_t id;
    WORD DevmodeVersionHeader::*member;
  };
  // Pairing each setting number with a header member lets one loop fill both headers, the input
  // from the record and the current one from the model's defaults.
  static constexpr Field kFields[] = {{kFidDmSize, &DevmodeVersionHeader::dmSize},
                                      {kFidDmSpecVersion, &DevmodeVersionHeader::dmSpecVersion},
                                      {kFidDmDriverExtra, &DevmodeVersionHeader::dmDriverExtra},
                                      {kFidPrivateVersion, &DevmodeVersionHeader::version},
                                      {kFidLayoutRevision, &DevmodeVersionHeader::revision}};
  for (const Field& f : kFields) {
    std::uint32_t v = 0;
    // A record too short to hold one of these fields answers 0, which dm_MigrateDevmode turns into
    // defaults.
    if (!ReadSourceNumber(source, f.id, &v)) return 0;
    input->*f.member = static_cast<WORD>(v);
    if (!DefaultNumber(ctx, f.id, &v)) return 0;
    current->*f.member = static_cast<WORD>(v);
  }
  if (input->dmDriverExtra <= kMinDriverExtra) return 0;
  // The name's place when the private part starts at dmSize.
  const DWORD nameOffset = static_cast<DWORD>(input->dmSize) + kModelNameOffsetInPrivatePart;
  // dmSize comes from the record itself, so the name's place is checked against the real length,
  // again by subtraction so that nothing wraps.
  if (nameOffset > srcSize || kModelNameBytes > srcSize - nameOffset) return 0;
  std::memcpy(input->modelName, static_cast<const std::uint8_t*>(src) + nameOffset, kModelNameBytes);

  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder value;
  if (fid_GetDefaultValue(ctx, kFidModelName, &type, &size, &value) != 1) return 0;
  const auto* name = static_cast<const WCHAR*>(value.Pointer());
  const bool isText = type == tarndm::kTypeString && name != nullptr;
  // The header was zeroed at the start, so the characters behind a shorter name stay zero.
  if (isText) std::copy_n(name, utl_WideLengthBounded(name, kModelNameChars), current->modelName);
  // `name` points into the value, so the value may be released only after the copy; this runs for
  // a value of the wrong type too.
  fid_FreeDefaultValue(kFidModelName, &value, type);
  return isText ? 1 : 0;
}

// Tests run from the coarsest to the finest: readable header, same sizes and model, then revision.
// An unusable record is no error but ends in defaults; kMigrateFailed is left for a null dst or
// ctx and for defaults that cannot be built. Each other answer means dst holds a document part of
// kDocumentPartSize bytes.
int dm_MigrateDevmode(const void* src, DWORD srcSize, void* dst, LPCWSTR deviceName, DddContext* ctx) {
  if (!dst || !ctx) return kMigrateFailed;
  DevmodeVersionHeader input, current;
  // The short circuit matters: `input` and `current` may be used below only because the header was
  // read in full. A null src is a plain request for defaults.
  if (!src || !dm_ReadDevmodeHeader(ctx, src, srcSize, &input, &current)) return TakeDefaults(ctx, deviceName, dst);
  if (input.dmSize != current.dmSize || input.dmSpecVersion != current.dmSpecVersion ||
      !SameModelName(input.modelName, current.modelName))
    return TakeDefaults(ctx, deviceName, dst);
  // A record from a newer layout is not converted downwards, since the conversion steps here lead
  // from older records to the current one.
  if (input.revision > current.revision) return TakeDefaults(ctx, deviceName, dst);
  if (input.revision == current.revision) {
    // Only a whole document part of this very driver is taken as it is.
    if (input.version != current.version || srcSize < kDocumentPartSize) return TakeDefaults(ctx, deviceName, dst);
    // memmove allows src and dst to overlap, for instance when a caller migrates a DEVMODE in
    // place.
    std::memmove(dst, src, kDocumentPartSize);
    // The input may be longer than the document part (a device context's
    // DEVMODE says 5700 private bytes): what is handed out holds the
    // document part only, and its header must say so, or a caller trusting
    // dmSize + dmDriverExtra reads past the buffer.
    if (!WriteNumber(kFidDmDriverExtra, dst, nullptr, current.dmDriverExtra)) return TakeDefaults(ctx, deviceName, dst);
    return kMigrateCopied;
  }
  int answer = kMigrateFailed;
  // Records from this version on already use the current field order and are converted directly.
  // Older ones are first lifted into a scratch DEVMODE, which is then converted as if it had been
  // the input.
  if (input.version >= kDevmodeVersionLifted) {
    answer = dm_ConvertDevmodeLayout(deviceName, ctx, &input, src, srcSize, dst);
  } else {
    DevmodeVersionHeader lifted = current;
    // The scratch DEVMODE is built from the model's defaults and so has the current sizes, but its
    // content counts as version kDevmodeVersionLifted. That makes the converter run the fix-ups
    // meant for that version.
    lifted.version = kDevmodeVersionLifted;
    Buffer work = NewBuffer(kDriverDevmodeSize);
    if (work && dm_LiftDevmodeVersion(&input, src, srcSize, &lifted, work.get(), deviceName, ctx))
      answer = dm_ConvertDevmodeLayout(deviceName, ctx, &lifted, work.get(), kDriverDevmodeSize, dst);
  }
  // A failed lift or conversion still gives the caller a usable DEVMODE, provided the defaults can
  // be built.
  return answer == kMigrateFailed ? TakeDefaults(ctx, deviceName, dst) : answer;
}

// --- conversion -----------------------------------------------------------------------------

int dm_CopyRawLayout(const DevmodeVersionHeader* srcHeader, const void* src, DWORD srcSize, void* dst) {
  // dst must already hold a full default DEVMODE: its own header values are read before the copy
  // and written back after it, and bytes the source does not cover keep their defaults.
  if (!srcHeader || !src || !dst) return -1;
  std::int64_t driverVersion = 0, size = 0, extra = 0, version = 0, revision = 0;
  if (!ReadNumber(kFidDmDriverVersion, dst, nullptr, &driverVersion) || !ReadNumber(kFidDmSize, dst, nullptr, &size) ||
      !ReadNumber(kFidDmDriverExtra, dst, nullptr, &extra) || !ReadNumber(kFidPrivateVersion, dst, nullptr, &version) ||
      !ReadNumber(kFidLayoutRevision, dst, nullptr, &revision))
    return -1;
  // Each part is cut to the shorter of the two records. With 800 private bytes in the source and
  // 1000 in the destination, 800 are copied and the last 200 stay default.
  const DWORD publicBytes = std::min(static_cast<DWORD>(size), static_cast<DWORD>(srcHeader->dmSize));
  const DWORD privateBytes = std::min(static_cast<DWORD>(extra), static_cast<DWORD>(srcHeader->dmDriverExtra));
  // Neither part may be read beyond the record handed in nor written beyond
  // the destination.
  if (publicBytes > srcSize || srcHeader->dmSize > srcSize || privateBytes > srcSize - srcHeader->dmSize ||
      size + privateBytes > kDriverDevmodeSize)
    return -1;
  auto* out = static_cast<std::uint8_t*>(dst);
  const auto* in = static_cast<const std::uint8_t*>(src);
  std::memcpy(out, in, publicBytes);
  // The public copy has just overwritten these with the source's values; without putting them
  // back, the header would describe the old record's sizes instead of the destination's.
  if (!WriteNumber(kFidDmDriverVersion, dst, nullptr, driverVersion) || !WriteNumber(kFidDmSize, dst, nullptr, size) ||
      !WriteNumber(kFidDmDriverExtra, dst, nullptr, extra))
    return -1;
  // Each private part starts behind its own record's dmSize, so the two offsets can differ when
  // the public parts differ in length.
  std::memcpy(out + size, in + srcHeader->dmSize, privateBytes);
  // Version and revision have to be put back after the private copy, which would otherwise leave
  // the source's numbers in the result.
  if (!WriteNumber(kFidPrivateVersion, dst, nullptr, version) ||
      !WriteNumber(kFidLayoutRevision, dst, nullptr, revision))
    return -1;
  // The caller compares this count with the source's own dmSize + dmDriverExtra to learn whether
  // something was cut off.
  return static_cast<int>(publicBytes + privateBytes);
}

// All changes are made on a copy, so dst changes only when every step, the saving to the printer
// included, has succeeded.
int dm_MovePrinterSettings(LPCWSTR deviceName, DddContext* ctx, void* dst) {
  if (!ctx || !dst) return 0;
  Printer printer(OpenPrinterForWriting(deviceName));
  Buffer devmode = NewBuffer(kDriverDevmodeSize);
  Buffer printerData = NewBuffer(tarndm::kPrinterDataSize);
  if (!printer || !devmode || !printerData) return 0;
  std::memcpy(devmode.get(), dst, kDocumentPartSize);
  if (!pd_LoadPrinterData(printer.get(), printerData.get(), ctx)) return 0;

  // The device part sits directly behind the document part in the same buffer, so settings of
  // either part can be set through the one DEVMODE pointer.
  void* devicePart = devmode.get() + kDocumentPartSize;
  void* faxList = nullptr;
  void* tmbData = nullptr;
  DWORD tmbSize = 0;
  bool ok = pd_LoadDeviceSettings(printer.get(), ctx, nullptr, kStorePrinterData, &faxList, devicePart, &tmbData,
                                  &tmbSize) != 0;
  if (!ok) {
    // Nothing stored (or nothing usable): the model's default device part.
    GlobalFree(faxList);
    GlobalFree(tmbData);
    // Cleared after the release because both pointers are saved and freed again further down; a
    // stale one would be freed twice.
    faxList = tmbData = nullptr;
    tmbSize = 0;
    ok = pd_GetDefaultDevicePart(printer.get(), devicePart) != 0;
  }
  // The first setting that cannot be read or set ends the loop, and then nothing is saved to the
  // printer.
  for (const MovedSetting& m : kMovedSettings) {
    if (!ok) break;
    std::uint16_t type = 0;
    std::int32_t size = 0;
    tarncore::FidValueHolder value;
    ok = fid_GetValue(m.from, nullptr, printerData.get(), &type, &size, &value) == tarndm::kDmaOk &&
         fid_SetValueSized(m.to, devmode.get(), nullptr, size, type, value.bytes);
  }
  // The device part goes back to the printer's store together with the fax list and the other data
  // loaded with it, so that saving does not drop them.
  ok = ok && pd_SaveDeviceSettings(printer.get(), ctx, nullptr, kStorePrinterData, faxList,
                                   faxList ? FaxListSize(faxList) : 0, devicePart, tmbData, tmbSize) != 0;
  GlobalFree(faxList);
  GlobalFree(tmbData);
  if (!ok) return 0;
  // Just the document part is returned; the device part now lives in the printer's store.
  std::memcpy(dst, devmode.get(), kDocumentPartSize);
  return 1;
}

// Works in layers: the model's defaults, the record's bytes over them, then the fix-ups for what
// the raw bytes cannot express. dst is written once at the end, with either the finished result or
// the plain defaults.
int dm_ConvertDevmodeLayout(LPCWSTR deviceName, DddContext* ctx, const DevmodeVersionHeader* srcHeader, const void* src,
                            DWORD srcSize, void* dst) {
  if (!ctx || !srcHeader || !src || !dst) return kMigrateFailed;
  Buffer defaults = BuildDefaultDevmode(ctx, deviceName);
  Buffer work = NewBuffer(kDriverDevmodeSize);
  if (!defaults || !work) return kMigrateFailed;
  std::memcpy(work.get(), defaults.get(), kDriverDevmodeSize);

  const int copied = dm_CopyRawLayout(srcHeader, src, srcSize, work.get());
  // Anything less than a complete copy counts as a failure. If the record has 1000 private bytes
  // and the destination takes 900, the count is 100 short and the defaults are used; the -1 of a
  // refused copy never matches either.
  bool ok = copied == static_cast<int>(srcHeader->dmSize) + static_cast<int>(srcHeader->dmDriverExtra);
  if (ok) {
    const SourceRecord source{src, srcSize, false};
    const std::uint16_t v = srcHeader->version;
    // Every fix-up runs, whatever the one before answered.
    const bool results[] = {
        FixModelClassDefault(ctx, work.get()),
        FixZero015E(ctx, source, work.get()),
        FixSplitBits(source, v, 0x051C, 0x051F, 0x01C6, work.get()),
        FixSplitBits(source, v, 0x051A, 0x051D, 0x01C7, work.get()),
        FixBookletStaple(ctx, source, v, work.get()),
        v >= kDevmodeVersionSplitBits || dm_MovePrinterSettings(deviceName, ctx, work.get()) != 0,
    };
    // Braced initialisers run from left to right, so the printer's settings are moved after the
    // other fix-ups have written to `work`. One failure is enough to discard the result.
    ok = std::all_of(std::begin(results), std::end(results), [](bool r) { return r; });
  }
  // `defaults` was never modified, which is why it can still serve as the answer when a fix-up
  // left `work` half changed.
  std::memcpy(dst, ok ? work.get() : defaults.get(), kDocumentPartSize);
  return ok ? kMigrateConverted : kMigrateDefaults;
}

// --- lift -------------------------------------------------------------------------------

int dm_CopyOldLayout(std::uint16_t version, const void* src, DWORD srcSize, void* buf) {
  const OldDevmodeLayout* layout = dm_FindOldDevmodeLayout(version);
  if (!layout || !src || !buf) return 0;
  const SourceRecord source{src, srcSize, false};
  // The steps must be sorted by rising version, as the walk ends at the first one newer than the
  // record. With steps for 0x0100, 0x2000 and 0x3000, a 0x2000 record takes the first two.
  for (const OldLayoutStep* step = layout->steps; step->rows != nullptr && version >= step->version; ++step) {
    for (const tarndm::FidItemRow* row = step->rows; row->id != 0; ++row) {
      tarncore::FidValueHolder value;
      std::int32_t size = 0;
      // A single row outside the record fails the lift, so a truncated record is not taken over in
      // part.
      if (!ReadOldRow(source, *row, &value, &size)) return 0;
      // buf holds the model's defaults beforehand, so a setting without a row in the old layout
      // keeps its default.
      if (fid_SetValue(static_cast<std::uint16_t>(row->id), buf, nullptr, row->type, size, value.bytes) !=
          tarndm::kDmaOk)
        return 0;
    }
  }
  return 1;
}

// Runs after the rows have been copied and corrects values whose meaning changed. The numbers
// given to the raw reads are places in the old record, not setting numbers, and the version ranges
// overlap, so the order of the blocks decides which write stands.
int dm_ApplyOldRecordRules(std::uint16_t v, std::uint16_t revision, const void* src, DWORD srcSize, void* buf,
                           LPCWSTR deviceName, DddContext* ctx) {
  if (!src || !buf || !ctx) return 0;
  const SourceRecord r{src, srcSize, false};
  std::uint16_t a = 0, b = 0;
  std::uint32_t d = 0;

  if (v == 0x0100) {
    if (!ReadSourceU16(r, 308, &a)) return 0;
    // Read as signed, so 0xFFFF becomes -1 and falls into the first band.
    const auto n = static_cast<std::int16_t>(a);
    // The old number is rounded up to a layout of 2 or 4: 1 and 2 give 2, 3 to 6 give 4. Zero,
    // negative numbers and anything above 6 give 1.
    const int layout = n <= 0 ? 1 : n <= 2 ? 2 : n <= 6 ? 4 : 1;
    if (!WriteNumber(0x0127, buf, nullptr, layout)) return 0;
    if (!ReadSourceU16(r, 342, &a)) return 0;
    if (a == 2 && !WriteNumber(kFidColorMode, buf, nullptr, 0)) return 0;
  }
  if (v == 0x2000) {
    if (!ReadSourceU16(r, 1014, &a)) return 0;
    // Zero in the old record means no booklet value: 0x0128 then takes 514 and 0x0141 takes 0. Any
    // other number is kept in 0x0128 and switches 0x0141 to 1.
    if (!WriteNumber(0x0128, buf, nullptr, a != 0 ? a : 514) || !WriteNumber(0x0141, buf, nullptr, a != 0 ? 1 : 0))
      return 0;
  }
  if (v <= 0x3002) {
    if (!ReadSourceU16(r, 324, &a) || !ReadSourceU16(r, 326, &b)) return 0;
    // Rounds half up: 2104 becomes 2100 and 2105 becomes 2110.
    if (!WriteNumber(0x010C, buf, nullptr, RoundToTens(a)) || !WriteNumber(0x010D, buf, nullptr, RoundToTens(b)))
      return 0;
    if (v >= 0x3000) {
      if (!ReadSourceU16(r, 1364, &a) || !WriteNumber(0x0144, buf, nullptr, RoundToTens(a))) return 0;
    }
    if (!ReadSourceU32(r, 316, &d) || !WriteNumber(0x014B, buf, nullptr, d != 0 ? 1 : 0)) return 0;
    if (!WriteNumber(0x0123, buf, nullptr, 0)) return 0;
    // Old values 3 and 5 are folded into 0; the others are carried over as they are.
    if (!ReadSourceU16(r, 346, &a) || !WriteNumber(0x0186, buf, nullptr, a == 3 || a == 5 ? 0 : a)) return 0;
    // Only two resolutions existed; any other value is no old record.
    if (!ReadSourceU16(r, 344, &a) || (a != 1 && a != 8)) return 0;
    if (!WriteNumber(0x015C, buf, nullptr, a == 1 ? 150 : 200)) return 0;
  }
  if (v >= 0x4000 && v <= 0x4003) {
    if (!ReadSourceU16(r, 88, &a)) return 0;
    if (a == 263 && !WriteNumber(kFidDmDefaultSource, buf, nullptr, 15)) return 0;
  }
  if (v < 0x4005) {
    if (!ReadSourceU32(r, 304, &d) || !WriteNumber(kFidDmCollate, buf, nullptr, d != 0 ? 1 : 0)) return 0;
  }
  if (v >= 0x4000 && v <= 0x4002) {
    if (!ReadSourceU16(r, 342, &a) || !WriteNumber(kFidColorMode, buf, nullptr, a == 3 ? 0 : a)) return 0;
    if (!WriteNumber(0x0509, buf, nullptr, 0)) return 0;
  }
  // Version 0x4004 is split by revision: from 0x180A on it keeps its scaling setting, while an
  // earlier revision takes the default like the other versions below 0x4007.
  if (v < 0x4007 && !(v == 0x4004 && revision >= 0x180A)) {
    if (!dm_ApplyDefaultValue(ctx, buf, kFidScaleEnabled, nullptr)) return 0;
  }
  if (v < 0x4000 || v == 0x4003) {
    // For version 0x4003 this comes after the rule for 263 above, so the default replaces the 15
    // written there.
    if (!dm_ApplyDefaultValue(ctx, buf, kFidDmDefaultSource, nullptr)) return 0;
    if (!ReadSourceU16(r, 310, &a)) return 0;
    if (a == 258 && !dm_ApplyDefaultValue(ctx, buf, kFidBinSetting, nullptr)) return 0;
  }
  std::uint16_t code = 0;
  const bool haveCode = DefaultModelCode(ctx, &code);
  if (haveCode && ModelClass(code) == kModelClass10 && !dm_ApplyDefaultValue(ctx, buf, 0x0516, nullptr)) return 0;
  if (!haveCode) return 0;
  if (ModelClass(code) == kModelClass30) {
    if (!ReadSourceU16(r, 344, &a)) return 0;
    // Records up to 0x3002 were already held to 1 or 8 at this same place, so 257 can only turn up
    // in later ones.
    if (a == 257 && !WriteNumber(0x010F, buf, nullptr, 1)) return 0;
  }

  // Two settings of the printer's settings block moved into the DEVMODE.
  Printer printer(OpenPrinterForWriting(deviceName));
  Buffer printerData = NewBuffer(tarndm::kPrinterDataSize);
  if (!printer || !printerData || !pd_LoadPrinterData(printer.get(), printerData.get(), ctx)) return 0;
  std::int64_t x = 0, y = 0;
  // Only the low byte is carried over, so 0x0102 would arrive as 2. The chain stops at the first
  // failed read or write, and the lift fails with it.
  return ReadNumber(0x140F, nullptr, printerData.get(), &x) && WriteNumber(0x01B8, buf, nullptr, x & 0xFF) &&
                 ReadNumber(0x140C, nullptr, printerData.get(), &y) && WriteNumber(0x01B6, buf, nullptr, y & 0xFF)
             ? 1
             : 0;
}

// Serves two record layouts: `kind` decides where in the raw record the same facts are read, while
// the settings written are the same for both.
int dm_ApplyLiftRules(int kind, std::uint16_t v, const void* src, DWORD srcSize,
                      const DevmodeVersionHeader* liftedHeader, void* buf, LPCWSTR deviceName, DddContext* ctx) {
  if (!src || !liftedHeader || !buf || !ctx || (kind != kLiftOldRecord && kind != kLiftRecord5000)) return 0;
  const SourceRecord r{src, srcSize, false};
  const bool old = kind == kLiftOldRecord;
  if (v <= kDevmodeVersion5000 && !WriteNumber(kFidDmDriverVersion, buf, nullptr, liftedHeader->version)) return 0;
  if (v <= 0x5001) {
    std::uint32_t d = 0;
    bool twoSided = false;
    if (old) {
      if (!ReadSourceU32(r, 1348, &d)) return 0;
      twoSided = d != 0;
    } else {
      if (!ReadSourceU32(r, 288, &d)) return 0;
      // Here the fact is one bit of a flag word: 0x0200 counts as set and 0x01FF does not. The old
      // layout gave it a number of its own.
      twoSided = (d & (1u << 9)) != 0;
    }
    if (!WriteNumber(0x01BE, buf, nullptr, twoSided ? 2 : 0)) return 0;

    std::uint16_t count = 0;
    std::uint8_t byte = 0;
    if (old ? !ReadSourceU16(r, 1352, &count) : !ReadSourceU8(r, 1203, &byte)) return 0;
    if (!old) count = byte;
    // Caps the count at 20: 25 becomes 20, while 20 or less leaves the setting as the earlier
    // steps made it.
    if (count >= 21 && !WriteNumber(0x0143, buf, nullptr, 20)) return 0;

    std::uint16_t bin = 0, mapped = 0;
    if (!ReadSourceU16(r, old ? 312 : 304, &bin)) return 0;
    // A bin without a counterpart is not an error; 0x01BC then keeps its value. Old bin 12, for
    // example, is written as 15.
    if (MapOldBin(bin, &mapped) && !WriteNumber(0x01BC, buf, nullptr, mapped)) return 0;
  }
  // The lifted device part becomes the printer's device settings.
  Printer printer(OpenPrinterForWriting(deviceName));
  if (!printer) return 0;
  void* faxList = nullptr;
  DWORD faxSize = 0;
  // A printer without a readable fax list is no failure; the device settings are then saved with
  // an empty one.
  if (!pd_ReadFaxSendList(printer.get(), &faxList, &faxSize)) {
    faxList = nullptr;
    faxSize = 0;
  }
  // The conversion that follows hands out the document part alone, so the lifted device part would
  // be lost if it were not stored here. A failed save therefore fails the lift.
  const int stored = pd_SaveDeviceSettings(printer.get(), ctx, nullptr, kStorePrinterData, faxList, faxSize,
                                           static_cast<std::uint8_t*>(buf) + kDocumentPartSize, nullptr, 0);
  GlobalFree(faxList);
  return stored ? 1 : 0;
}

// The order is fixed: defaults first, the old rows over them, then the sizes, then the rules. The
// last step saves the device part to the printer, so whatever changes that part has to come before
// it.
int dm_LiftDevmodeVersion(const DevmodeVersionHeader* srcHeader, const void* src, DWORD srcSize,
                          const DevmodeVersionHeader* liftedHeader, void* buf, LPCWSTR deviceName, DddContext* ctx) {
  if (!srcHeader || !src || !liftedHeader || !buf || !ctx) return 0;
  const std::uint16_t v = srcHeader->version;
  if (!fid_BuildDefaults(ctx, buf, nullptr, deviceName)) return 0;
  if (!dm_CopyOldLayout(v, src, srcSize, buf)) return 0;
  // The rows may have brought the old record's sizes along, but buf is laid out like the current
  // record, and the converter finds the private part by the lifted header's dmSize.
  if (!WriteNumber(kFidDmSize, buf, nullptr, liftedHeader->dmSize) ||
      !WriteNumber(kFidDmDriverExtra, buf, nullptr, liftedHeader->dmDriverExtra))
    return 0;
  const bool old = v <= kDevmodeVersionLastOld;
  if (old && !dm_ApplyOldRecordRules(v, srcHeader->revision, src, srcSize, buf, deviceName, ctx)) return 0;
  return dm_ApplyLiftRules(old ? kLiftOldRecord : kLiftRecord5000, v, src, srcSize, liftedHeader, buf, deviceName, ctx);
}

// --- favourites -------------------------------------------------------------------------

int dm_MigrateFavoriteDevmode(HANDLE printer, const void* stored, DWORD storedSize, void* out) {
  // Unlike dm_MigrateDevmode this fills the device part too, so `out` must have room for both
  // parts.
  if (!printer || !out) return kMigrateFailed;
  auto* info = static_cast<PRINTER_INFO_1W*>(pd_GetPrinterInfo(printer, 1));
  if (!info) return kMigrateFailed;
  DddContext* ctx = ddd_OpenContext(printer);
  int answer = kMigrateFailed;
  // The printer's name is borrowed from `info`, which must stay allocated until the migration has
  // returned.
  if (ctx) answer = dm_MigrateDevmode(stored, storedSize, out, info->pName, ctx);
  if (answer != kMigrateFailed) {
    auto* devicePart = static_cast<std::uint8_t*>(out) + kDocumentPartSize;
    const auto* storedBytes = static_cast<const std::uint8_t*>(stored);
    // A stored device part is taken only as far as it was stored; the rest
    // keeps the model's defaults.
    const DWORD storedDevicePart =
        storedSize > kDocumentPartSize ? std::min(storedSize - kDocumentPartSize, tarndm::kDevicePartSize) : 0;
    // The defaults can be skipped only when the stored bytes will cover the complete device part;
    // a shorter one is laid over them below.
    const bool whole = answer == kMigrateCopied && storedDevicePart == tarndm::kDevicePartSize;
    // A failure here also changes the answer, so neither of the copies below runs.
    if (!whole && !pd_GetDefaultDevicePart(printer, devicePart)) answer = kMigrateFailed;
    if (answer == kMigrateCopied) {
      std::memcpy(devicePart, storedBytes + kDocumentPartSize, storedDevicePart);
    } else if (answer == kMigrateConverted) {
      // An older record kept its device part right behind its own end.
      WORD size = 0, extra = 0;
      // Copied out bytewise since a stored blob need not be aligned for a DEVMODEW.
      std::memcpy(&size, storedBytes + offsetof(DEVMODEW, dmSize), sizeof size);
      std::memcpy(&extra, storedBytes + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
      // Widened before adding, because two 16-bit sizes can add up to more than 65535.
      const DWORD end = static_cast<DWORD>(size) + extra;
      if (storedSize > end)
        std::memcpy(devicePart, storedBytes + end, std::min(storedSize - end, tarndm::kDevicePartSize));
      dm_ApplyDefaultValue(ctx, out, kIdDevicePartVersion, nullptr);
    }
  }
  // All paths past the opening meet here, so the context and the printer info are released
  // whatever the answer is.
  if (ctx) ddd_CloseContext(ctx);
  GlobalFree(info);
  return answer;
}
