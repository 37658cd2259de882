// The decoder's protocol tables (its own copy of the PCL XL numbers) and
// the helpers its parts share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tarnpxl/pxldump.h"

namespace tarnpxl::detail {

// Structure tags of the binary stream.
inline constexpr std::uint8_t kAttrIdByte = 0xF8;     // attribute id, ubyte
inline constexpr std::uint8_t kAttrIdUInt16 = 0xF9;   // attribute id, uint16
inline constexpr std::uint8_t kDataLength = 0xFA;     // embedded data length, uint32
inline constexpr std::uint8_t kDataLengthByte = 0xFB; // embedded data length, ubyte

// White space that interpreters skip between tokens: NUL, HT, LF, VT, FF, CR, space.
bool IsWhiteSpace(std::uint8_t b);

// Stream header line: binding byte, a space, then this text.
inline constexpr std::uint8_t kBindingLowFirst = 0x29;   // ')'
inline constexpr std::uint8_t kBindingHighFirst = 0x28;  // '('
inline constexpr std::uint8_t kBindingAscii = 0x27;      // '\''
inline constexpr std::string_view kStreamHeaderText = "HP-PCL XL;";

// PJL: the universal exit language sequence, and the prefix of the job-info lines.
inline constexpr std::string_view kUel = "\x1b%-12345X";
inline constexpr std::string_view kJobInfoPrefix = "@PJL COMMENT QVJOBINFO ";
// The command that opens a PJL job, and those that end it: the standard one
// and the plain command set's.
inline constexpr std::string_view kJobStart = "@PJL JOB";
inline constexpr std::string_view kJobEnds[] = {"@PJL EOJ", "@EOJO"};

// "0x07", "0xFE", "0x0100": a tag or identifier as the listing and the reasons show it.
std::string HexText(unsigned value);

// A value's items as the listing shows them: a printable ubyte array as a
// quoted text, else the numbers separated by commas.
std::string ValueText(const Value& v);

enum class Elem { kUByte, kUInt16, kUInt32, kSInt16, kSInt32, kReal32 };
std::size_t ElemSize(Elem e);

struct DataTypeInfo {
  std::uint8_t tag;
  const char* name;
  Elem elem;
  int count;  // 1 scalar, 2 xy, 4 box, 0 array (a length value comes first)
};
const DataTypeInfo* FindDataType(std::uint8_t tag);

struct EnumValue {
  int value;
  const char* name;
};

struct AttributeInfo {
  std::uint16_t id;
  const char* name;
  std::span<const EnumValue> values;  // empty: not an enumeration
};
const AttributeInfo* FindAttribute(std::uint16_t id);
const AttributeInfo* FindAttribute(std::string_view name);

// What follows an operator.
enum class DataRule {
  kNone,      // no embedded data
  kRequired,  // always embedded data
  kOptional,  // embedded data may follow
  kPoints,    // embedded points when NumberOfPoints is given, else none
};

struct OperatorInfo {
  std::uint8_t tag;
  const char* name;
  const char* attributes;       // the attributes it takes, by name, space-separated
  DataRule data;
  const char* lengthAttribute;  // attribute that announces the data length, or null
};
const OperatorInfo* FindOperator(std::uint8_t tag);
bool Takes(const OperatorInfo& op, std::string_view attributeName);
std::span<const OperatorInfo> Operators();

// PointType of embedded points: bytes per coordinate (0 when not a point type)
// and whether the coordinates are signed.
std::size_t PointCoordinateSize(std::int64_t pointType);
bool PointCoordinateSigned(std::int64_t pointType);

}  // namespace tarnpxl::detail
