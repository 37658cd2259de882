// The PCL XL page counter.
#include "tarnsim/pxl_pages.h"

namespace tarnsim {
namespace {

// Bytes of one item of a data type (0 for a tag that is no data type), and
// how many items a scalar, xy pair or box holds.
struct DataType {
  unsigned itemSize = 0;
  unsigned items = 0;
  bool array = false;
};

DataType TypeOf(std::uint8_t tag) {
  static constexpr unsigned kSizes[6] = {1, 2, 4, 2, 4, 4};  // ubyte uint16 uint32 sint16 sint32 real32
  const unsigned low = tag & 0x0F;
  if (tag >= 0xC0 && tag <= 0xC5) return {kSizes[low], 1, false};
  if (tag >= 0xC8 && tag <= 0xCD) return {kSizes[low - 8], 0, true};
  if (tag >= 0xD0 && tag <= 0xD5) return {kSizes[low], 2, false};
  if (tag >= 0xE0 && tag <= 0xE5) return {kSizes[low], 4, false};
  return {};
}

}  // namespace

unsigned PxlPageCounter::Feed(std::string_view bytes) {
  const unsigned before = pages_;
  for (char c : bytes) Step(static_cast<std::uint8_t>(c));
  return pages_ - before;
}

void PxlPageCounter::StartNumber(unsigned bytes, Then then) {
  state_ = State::kNumber;
  numberBytes_ = bytes;
  numberRead_ = 0;
  number_ = 0;
  then_ = then;
}

void PxlPageCounter::Step(std::uint8_t b) {
  switch (state_) {
    case State::kHeader:
      if (!sawBinding_) {
        sawBinding_ = true;
        bigEndian_ = b == static_cast<std::uint8_t>(pxl::kBindingBigEndian);
      }
      if (b == '\n') state_ = State::kToken;
      return;
    case State::kSkip:
      if (--skip_ == 0) state_ = State::kToken;
      return;
    case State::kNumber:
      if (bigEndian_) {
        number_ = number_ << 8 | b;
      } else {
        number_ |= static_cast<std::uint64_t>(b) << (8 * numberRead_);
      }
      if (++numberRead_ < numberBytes_) return;
      skip_ = then_ == Then::kSkipThatTimesElement ? number_ * elementSize_ : number_;
      state_ = skip_ == 0 ? State::kToken : State::kSkip;
      return;
    case State::kArrayLen:
      // The length is a ubyte or uint16 value; anything else cannot be
      // followed, so the counter goes back to reading tokens.
      if (b == pxl::kUByte) {
        StartNumber(1, Then::kSkipThatTimesElement);
      } else if (b == pxl::kUInt16) {
        StartNumber(2, Then::kSkipThatTimesElement);
      } else {
        state_ = State::kToken;
      }
      return;
    case State::kToken:
      break;
  }

  if (b == pxl::kEndPage) {
    ++pages_;
  } else if (const DataType type = TypeOf(b); type.itemSize != 0) {
    if (type.array) {
      elementSize_ = type.itemSize;
      state_ = State::kArrayLen;
    } else {
      skip_ = type.itemSize * type.items;
      state_ = State::kSkip;
    }
  } else if (b == pxl::kAttrIdByte) {
    skip_ = 1;
    state_ = State::kSkip;
  } else if (b == pxl::kAttrIdUInt16) {
    skip_ = 2;
    state_ = State::kSkip;
  } else if (b == pxl::kDataLength) {
    StartNumber(4, Then::kSkipThat);
  } else if (b == pxl::kDataLengthByte) {
    StartNumber(1, Then::kSkipThat);
  }
  // Other operators, white space and unknown bytes are one byte each.
}

}  // namespace tarnsim
