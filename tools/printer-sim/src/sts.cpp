// Encoding of the binary status block and its device-ID text.
#include "tarnsim/sts.h"

#include "tarndm/scrambler.h"
#include "tarnplat/byte_order.h"

namespace tarnsim {
namespace {

namespace off = sts_offset;

// Packs the printer's status fields into a binary block of fixed size, unpacks them again and
// wraps a block as text. EncodeSts and DecodeSts mirror each other through one set of offsets,
// with multi-byte values in big-endian order, so a field changed in one must be changed in the
// other at the same offset and width. StsText takes a finished block and puts its base64 form
// between two frame characters.
void Put16(StsBlock& b, std::size_t at, std::uint16_t v) { tarnplat::PutBe16(b.data() + at, v); }
void Put32(StsBlock& b, std::size_t at, std::uint32_t v) { tarnplat::PutBe32(b.data() + at, v); }
std::uint16_t Get16(const StsBlock& b, std::size_t at) { return tarnplat::GetBe16(b.data() + at); }
std::uint32_t Get32(const StsBlock& b, std::size_t at) { return tarnplat::GetBe32(b.data() + at); }

}  // namespace

StsBlock EncodeSts(const StsFields& f) {
  // Zeroed first, so bytes that no field covers are 0.
  StsBlock b{};
  Put32(b, off::kStatusCode, f.statusCode);
  Put16(b, off::kHwErrorHigh, f.hwErrorHigh);
  Put16(b, off::kHwErrorLow, f.hwErrorLow);
  Put32(b, off::kHwErrorDetail, f.hwErrorDetail);
  b[off::kRemapVariant] = f.remapVariant;
  b[off::kPrinterState] = f.printerState;
  b[off::kMemory] = f.memoryUnits;
  Put16(b, off::kCover, f.cover);
  // Entries are two bytes each: index 1 lands at kToner + 2.
  for (std::size_t i = 0; i < f.toner.size(); ++i) Put16(b, off::kToner + 2 * i, f.toner[i]);
  for (std::size_t i = 0; i < f.drum.size(); ++i) Put16(b, off::kDrum + 2 * i, f.drum[i]);
  // Trays take their offsets from a table instead of a fixed step, so kTraySlot needs an entry for
  // each tray.
  for (std::size_t i = 0; i < f.tray.size(); ++i) Put16(b, off::kTraySlot[i], f.tray[i]);
  Put16(b, off::kFeeder, f.feeder);
  Put16(b, off::kOptions, f.options);
  Put32(b, off::kPaperJam, f.paperJam);
  b[off::kBufferUnitSize] = f.bufferUnitSize;
  // A negative count is stored as its two's complement byte: -1 becomes 0xFF, and the int8_t cast
  // in DecodeSts brings back -1.
  b[off::kBufferFreeUnits] = static_cast<std::uint8_t>(f.bufferFreeUnits);
  return b;
}

StsFields DecodeSts(const StsBlock& b) {
  StsFields f;
  f.statusCode = Get32(b, off::kStatusCode);
  f.hwErrorHigh = Get16(b, off::kHwErrorHigh);
  f.hwErrorLow = Get16(b, off::kHwErrorLow);
  f.hwErrorDetail = Get32(b, off::kHwErrorDetail);
  f.remapVariant = b[off::kRemapVariant];
  f.printerState = b[off::kPrinterState];
  f.memoryUnits = b[off::kMemory];
  f.cover = Get16(b, off::kCover);
  for (std::size_t i = 0; i < f.toner.size(); ++i) f.toner[i] = Get16(b, off::kToner + 2 * i);
  for (std::size_t i = 0; i < f.drum.size(); ++i) f.drum[i] = Get16(b, off::kDrum + 2 * i);
  for (std::size_t i = 0; i < f.tray.size(); ++i) f.tray[i] = Get16(b, off::kTraySlot[i]);
  f.feeder = Get16(b, off::kFeeder);
  f.options = Get16(b, off::kOptions);
  f.paperJam = Get32(b, off::kPaperJam);
  f.bufferUnitSize = b[off::kBufferUnitSize];
  f.bufferFreeUnits = static_cast<std::int8_t>(b[off::kBufferFreeUnits]);
  return f;
}

std::string StsText(const StsBlock& block) {
  // Filling with the closing character puts it at the end already. The opening one then replaces
  // the first, and the encoder overwrites the 88 between, 90 in all.
  std::string text(kStsTextSize, kStsTextClose);
  text[0] = kStsTextOpen;
  std::int32_t written = 0;
  // 66 bytes are 22 whole groups: 88 characters without padding, which fit
  // between the frame characters exactly (so the encoder cannot fail here).
  static_assert(kStsBlockSize % 3 == 0 && kStsBlockSize / 3 * 4 == kStsTextSize - 2);
  tarndm::scr_Base64Encode(block.data(), static_cast<std::int32_t>(block.size()), &text[1],
                           &written, static_cast<std::int32_t>(kStsTextSize - 2));
  return text;
}

}  // namespace tarnsim
