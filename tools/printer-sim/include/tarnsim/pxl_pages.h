// Counting the pages of a PCL XL stream as its bytes arrive.
//
// The stream starts with its header line (the binding character, then text
// up to a line feed); after it come binary tokens: data-type tags with their
// values, attribute identifiers, operators and embedded data blocks. A page
// ends with the EndPage operator. Its byte may also occur inside a value or
// a data block, so the counter follows the tokens and skips values and data
// by their lengths instead of looking for the byte.
//
// The numbers are the simulator's own copy of the protocol's, apart from the
// driver's stream writer and the job decoder.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnsim {

namespace pxl {
inline constexpr std::uint8_t kEndPage = 0x44;
inline constexpr std::uint8_t kFirstOperator = 0x41;
inline constexpr std::uint8_t kLastOperator = 0xBF;
inline constexpr std::uint8_t kAttrIdByte = 0xF8;
inline constexpr std::uint8_t kAttrIdUInt16 = 0xF9;
inline constexpr std::uint8_t kDataLength = 0xFA;      // u32 length, then the data
inline constexpr std::uint8_t kDataLengthByte = 0xFB;  // u8 length, then the data
inline constexpr std::uint8_t kUByte = 0xC0;
inline constexpr std::uint8_t kUInt16 = 0xC1;
inline constexpr char kBindingBigEndian = '(';
inline constexpr char kBindingLittleEndian = ')';
}  // namespace pxl

class PxlPageCounter {
 public:
  // Bytes of the stream, in pieces of any size; returns how many pages
  // ended in them.
  unsigned Feed(std::string_view bytes);
  unsigned pages() const { return pages_; }

 private:
  enum class State {
    kHeader,     // the header line, up to its line feed
    kToken,      // the next token's tag
    kSkip,       // skip_ more bytes (a value, an identifier, data)
    kArrayLen,   // an array's length: its own data-type tag
    kNumber,     // numberBytes_ bytes of a little/big-endian number
  };
  enum class Then { kSkipThat, kSkipThatTimesElement };

  void Step(std::uint8_t b);
  void StartNumber(unsigned bytes, Then then);

  State state_ = State::kHeader;
  bool bigEndian_ = false;
  bool sawBinding_ = false;
  std::uint64_t skip_ = 0;
  unsigned numberBytes_ = 0;
  unsigned numberRead_ = 0;
  std::uint64_t number_ = 0;
  Then then_ = Then::kSkipThat;
  unsigned elementSize_ = 0;
  unsigned pages_ = 0;
};

}  // namespace tarnsim
