// Test helper: form files made of hand-written PCL XL tokens (values, their
// attribute identifiers and operators, low byte first), written where the
// driver looks for them.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "pxl_bytes.h"
#include "tarndraw/xl_codes.h"
#include "tarnplat/windows.h"

namespace formtest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

using tarnpxl::test::Hex;  // "C0 01 F8 86" → bytes

inline std::string ToHex(const Bytes& bytes) {
  std::string s;
  char buf[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    s += buf;
  }
  return s;
}

inline void Put16(Bytes& b, std::int32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void PutReal(Bytes& b, float v) {
  const auto u = std::bit_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
inline Bytes Attribute(std::uint8_t id, std::uint8_t op) { return {xltag::kAttrUByte, id, op}; }

// The stream header line a form file starts with.
inline Bytes HeaderLine() { return Text(") HP-PCL XL;2;1;Tarn form\n"); }
// Comment with a text (a ubyte length below 256, as the writer's comments have).
inline Bytes Comment(std::string_view text) {
  Bytes b{xltag::kUByteArray};
  if (text.size() < 256) {
    b.push_back(xltag::kUByte);
    b.push_back(static_cast<std::uint8_t>(text.size()));
  } else {
    b.push_back(xltag::kUInt16);
    Put16(b, static_cast<std::int32_t>(text.size()));
  }
  b.insert(b.end(), text.begin(), text.end());
  return Cat({b, Attribute(xlattr::kCommentData, xlop::kComment)});
}
inline Bytes Origin(std::int16_t x, std::int16_t y) {
  Bytes b{xltag::kSInt16Xy};
  Put16(b, x);
  Put16(b, y);
  return Cat({b, Attribute(xlattr::kPageOrigin, xlop::kSetPageOrigin)});
}
inline Bytes OriginUByte(std::uint8_t x, std::uint8_t y) {
  return Cat({Bytes{xltag::kUByteXy, x, y}, Attribute(xlattr::kPageOrigin, xlop::kSetPageOrigin)});
}
inline Bytes Scale(float x, float y) {
  Bytes b{xltag::kReal32Xy};
  PutReal(b, x);
  PutReal(b, y);
  return Cat({b, Attribute(xlattr::kPageScale, xlop::kSetPageScale)});
}
inline Bytes Angle(std::int16_t a) {
  Bytes b{xltag::kSInt16};
  Put16(b, a);
  return Cat({b, Attribute(xlattr::kPageAngle, xlop::kSetPageRotation)});
}
// BeginStream or ExecStream (hex operator) of a name.
inline Bytes Named(std::string_view name, const char* op) {
  Bytes b{xltag::kUByteArray, xltag::kUInt16};
  Put16(b, static_cast<std::int32_t>(name.size()));
  b.insert(b.end(), name.begin(), name.end());
  return Cat({b, Hex("F8 8B"), Hex(op)});
}
// Something to see: the gray colour space, a gray brush and a 2 x 0.5 inch
// bar at 600 units per inch.
inline Bytes FormDrawing() {
  Bytes box{xltag::kUInt16Box};
  for (int v : {0, 0, 1200, 300}) Put16(box, v);
  return Cat({Bytes{xltag::kUByte, xlenum::kGray}, Attribute(xlattr::kColorSpace, xlop::kSetColorSpace), Hex("C0 80"),
              Attribute(xlattr::kGrayLevel, xlop::kSetBrushSource), box,
              Attribute(xlattr::kBoundingBox, xlop::kRectangle)});
}

// The checked-in form fixtures (testdata/forms), made by these helpers; a
// test checks that the files are still what the helpers make.
struct Fixture {
  const char* name;
  Bytes bytes;
};
inline std::vector<Fixture> Fixtures() {
  const Bytes letter = Cat({HeaderLine(), Comment("FormResoX=600"), Comment("FormResoY=600"), Comment("ColorMode=1"),
                            Origin(300, 450), Scale(1, 1), FormDrawing()});
  return {
      {"letter-600.xlf", letter},
      {"letter-trailing-pjl.xlf", Cat({letter, Text("\x1b%-12345X@PJL EOJ\r\n\x1b%-12345X")})},
      {"turned.xlf", Cat({HeaderLine(), Scale(1, 1), Angle(90), Origin(100, 200), Angle(90),
                          Hex("C2 03000000 F8 8C 5C FB 03 01 02 03")})},
  };
}

// Writes a file by its Windows path, making the folders on the way.
inline void WriteForm(const std::u16string& path, const Bytes& bytes) {
  for (std::size_t at = path.find(u'\\', 3); at != std::u16string::npos; at = path.find(u'\\', at + 1))
    CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  EXPECT_TRUE(bytes.empty() || WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr));
  CloseHandle(h);
}

// A file of the machine running the test (a Linux path).
inline void WriteHostFile(const char* path, const std::vector<std::uint8_t>& bytes) {
  if (std::FILE* f = std::fopen(path, "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

}  // namespace formtest
