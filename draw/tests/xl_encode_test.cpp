// Golden bytes of the writer's edge cases, and the data-type encoders.
#include <gtest/gtest.h>

#include <functional>

#include "tarndraw/xl_codes.h"
#include "tarndraw/xl_writer.h"
#include "xl_test_support.h"

namespace {

using namespace xltest;

// One writer call sequence and the exact bytes it must produce. write returns nothing, so a
// failing call shows up only as missing or different bytes.
struct GoldenCase {
  const char* name;
  std::function<void(DriverPdev*)> write;
  Bytes expected;
  bool fragment = false;  // data-type tokens only, less than an operator
};

// Gives 1, 2, 3 and so on, so palette data stays distinct from the zero padding that follows it.
// Values wrap to 0 at the 256th byte.
Bytes Counting(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i + 1);
  return b;
}

// The shared data is static because the lambdas run after this function has returned; static
// locals can also be used in them without a capture.
const std::vector<GoldenCase>& GoldenCases() {
  // These two sizes sit on either side of the largest length that fits one byte.
  static const Bytes data255 = Repeat(0xAB, 255), data256 = Repeat(0xAB, 256);
  static const Bytes rgb9 = Counting(9), gray3 = Counting(3);
  static const std::vector<std::uint16_t> dash25(25, 7);
  static const std::vector<GoldenCase> cases = {
      {"xy 255,0 is ubyte_xy", [](DriverPdev* p) { xl_PutXy(p, 255, 0); }, Hex("D0 FF 00"), true},
      {"xy 256,0 is sint16_xy", [](DriverPdev* p) { xl_PutXy(p, 256, 0); },
       Hex("D3 00 01 00 00"), true},
      {"xy -1,0 is sint16_xy", [](DriverPdev* p) { xl_PutXy(p, -1, 0); },
       Hex("D3 FF FF 00 00"), true},
      {"array of 255 entries", [](DriverPdev* p) { xl_PutUByteArrayHeader(p, 255); },
       Hex("C8 C0 FF"), true},
      {"array of 256 entries", [](DriverPdev* p) { xl_PutUByteArrayHeader(p, 256); },
       Hex("C8 C1 00 01"), true},
      {"embedded data of 255 bytes",
       [](DriverPdev* p) { xl_PutEmbeddedData(p, 255, data255.data()); },
       Cat({Hex("FB FF"), data255}), true},
      {"embedded data of 256 bytes",
       [](DriverPdev* p) { xl_PutEmbeddedData(p, 256, data256.data()); },
       Cat({Hex("FA 00 01 00 00"), data256}), true},
      {"RGB palette of 9 bytes padded to 48",
       [](DriverPdev* p) { xl_SetColorSpacePalette(p, xlenum::kRGB, 8, 9, rgb9.data()); },
       Cat({Hex("C0 02 F8 03 C0 08 F8 02 C8 C0 30"), rgb9, Repeat(0, 39), Hex("F8 06 6A")})},
      {"gray palette of 3 bytes padded to 16",
       [](DriverPdev* p) { xl_SetColorSpacePalette(p, xlenum::kGray, 8, 3, gray3.data()); },
       Cat({Hex("C0 01 F8 03 C0 08 F8 02 C8 C0 10"), gray3, Repeat(0, 13), Hex("F8 06 6A")})},
      {"same gray brush twice, again after a colour-space change",
       [](DriverPdev* p) {
         xl_SetColorSpace(p, xlenum::kGray);
         xl_SetBrushGray(p, 0x80);
         // Writes nothing: the colour equals the remembered one, so the expected bytes hold a
         // single brush operator before the next colour space.
         xl_SetBrushGray(p, 0x80);
         // A new colour space makes the remembered brush invalid, so the same gray must be written
         // once more.
         xl_SetColorSpace(p, xlenum::kRGB);
         xl_SetBrushGray(p, 0x80);
       },
       Hex("C0 01 F8 03 6A  C0 80 F8 09 63  C0 02 F8 03 6A  C0 80 F8 09 63")},
      {"a dash of 25 entries every time",
       [](DriverPdev* p) {
         xl_SetLineDash(p, 25, dash25.data(), 0);
         // Unlike the repeated brush above, this identical call is written in full again.
         xl_SetLineDash(p, 25, dash25.data(), 0);
       },
       [] {
         // Builds one operator by hand: a 3-byte array header (0x19 is 25 entries), 25 values of 7
         // with the low byte first, and 3 closing bytes. That makes 56 bytes, expected twice.
         Bytes one = Hex("C9 C0 19");
         for (int i = 0; i < 25; ++i) one.insert(one.end(), {7, 0});
         one.insert(one.end(), {0xF8, 0x4A, 0x70});
         return Cat({one, one});
       }()},
      {"miter limit 4.0 as uint16", [](DriverPdev* p) { xl_SetMiterLimitReal(p, 4.0f); },
       Hex("C1 04 00 F8 49 73")},
      {"miter limit 4.5 as real32", [](DriverPdev* p) { xl_SetMiterLimitReal(p, 4.5f); },
       Hex("C5 00 00 90 40 F8 49 73")},
      {"page rotation -450 folds to -90", [](DriverPdev* p) { xl_SetPageRotation(p, -450); },
       Hex("C3 A6 FF F8 29 76")},
      {"page rotation 450 folds to 90", [](DriverPdev* p) { xl_SetPageRotation(p, 450); },
       Hex("C3 5A 00 F8 29 76")},
      {"page rotation 720 folds to 360", [](DriverPdev* p) { xl_SetPageRotation(p, 720); },
       Hex("C3 68 01 F8 29 76")},
      {"cursor at (100000, 5) through origin steps",
       [](DriverPdev* p) { xl_SetCursor(p, {100000, 5}); },
       Hex("D3 FF 7F 05 00 F8 2A 75  D3 FF 7F 00 00 F8 2A 75  D3 FF 7F 00 00 F8 2A 75"
           "  D3 A3 06 00 00 F8 2A 75"
           "  D0 00 00 F8 4C 6B"
           "  D3 00 80 FB FF F8 2A 75  D3 00 80 00 00 F8 2A 75  D3 00 80 00 00 F8 2A 75"
           "  D3 60 F9 00 00 F8 2A 75")},
      {"small polyline steps as LineRelPath of sbyte",
       [](DriverPdev* p) {
         // Steps are taken from the preceding point, not from the start: (100, 100) to (110, 90)
         // is (10, -10), and on to (50, 100) is (-60, 10). Each part fits a signed byte, so the
         // two points need 4 data bytes, 0A F6 C4 0A.
         XlPoint cur{100, 100};
         const XlPoint pts[] = {{110, 90}, {50, 100}};
         xl_LinePathPoints(p, 2, pts, &cur);
       },
       Hex("C1 02 00 F8 4D C0 01 F8 50 9D FB 04 0A F6 C4 0A")},
      {"matrix (0 1 1 0) is a mirror, rotation 90",
       [](DriverPdev* p) {
         // The determinant is 0 * 0 - 1 * 1 = -1, a mirror, so the comment comes first. Both rows
         // have length 1, which gives the scale of 1 by 1.
         const float m[6] = {0, 1, 1, 0, 0, 0};
         xl_SetPageCtm(p, m);
       },
       Cat({Hex("C8 C0 09"), Bytes{'M', 'I', 'R', 'R', 'O', 'R', '!', '!', '!'},
            Hex("F8 81 47"
                "  C3 00 00 F8 29 76  74  D3 00 00 00 00 F8 2A 75"
                "  D5 00 00 80 3F 00 00 80 3F F8 2B 77  C3 5A 00 F8 29 76")})},
      {"media source 240 by name",
       [](DriverPdev* p) {
         // Source 240 goes out as the characters TRAY5 in a byte array instead of a number. The
         // kXlOmit arguments add no attributes.
         xl_BeginPage(p, xlenum::kPortraitOrientation, 240, xlenum::kA4Paper, 0, 0, 0, "",
                      kXlOmit, kXlOmit, kXlOmit, kXlOmit);
       },
       Cat({Hex("C0 00 F8 28 C8 C0 05"), Bytes{'T', 'R', 'A', 'Y', '5'},
            Hex("F8 26 C0 02 F8 25 43")})},
      {"text after invalidation carries every requested attribute",
       [](DriverPdev* p) {
         // The name has no terminating zero; its length of 5 is passed separately to xl_SetFont.
         const std::uint8_t name[] = {'A', 'r', 'i', 'a', 'l'};
         const std::uint8_t sub[] = {0};
         const std::uint16_t text[] = {0x41};
         // Makes the writer forget what it last wrote, so that even neutral settings such as angle
         // 0 and scale 1 by 1 must appear. The seven settings are expected in the order of the
         // calls, before the text.
         xl_InvalidateStateCache(p);
         xl_SetFont(p, 5, name, 12.0f, 277);
         xl_SetCharAngle(p, 0);
         xl_SetCharScale(p, 1, 1);
         xl_SetCharShear(p, 0, 0);
         xl_SetCharBoldValue(p, 0);
         xl_SetCharSubMode(p, 1, sub);
         xl_SetCharAttributes(p, 0);
         // With both flags false and both pointers null, the text operator carries nothing but its
         // character array.
         xl_Text(p, 1, text, false, false, nullptr, nullptr);
       },
       Cat({Hex("C8 C0 05"), Bytes{'A', 'r', 'i', 'a', 'l'},
            Hex("F8 A8 C5 00 00 40 41 F8 A6 C1 15 01 F8 AA 6F"
                "  C1 00 00 F8 A1 64"
                "  D5 00 00 80 3F 00 00 80 3F F8 A4 65"
                "  D5 00 00 00 00 00 00 00 00 F8 A5 66"
                "  C5 00 00 00 00 F8 B1 7D"
                "  C8 C0 01 00 F8 AC 81"
                "  C0 00 F8 AD 56"
                "  C9 C0 01 41 00 F8 AB A8")})},
  };
  return cases;
}

TEST(XlGolden, EdgeCases) {
  for (const GoldenCase& c : GoldenCases()) {
    SCOPED_TRACE(c.name);
    // A new device for each case, so that state remembered in one cannot suppress bytes in the
    // next.
    TestPdev t;
    // Has to be announced before the write, because these cases produce bare values that do not
    // form a complete operator.
    if (c.fragment) t.WritesFragments();
    c.write(t.get());
    // Both sides pass through ToHex, so spacing in the table does not matter and a mismatch is
    // printed readably.
    EXPECT_EQ(ToHex(t.Take()), ToHex(c.expected));
  }
}

// Four origin steps of 8 bytes lead out, the cursor at (0, 0) takes 6, and four steps lead back:
// 32 + 6 + 32 = 70. Outward, 100000 is 3 * 32767 + 1699; the way back is 3 * -32768 - 1696, as the
// negative limit is one larger.
TEST(XlGolden, CursorSequenceIsSeventyBytes) {
  TestPdev t;
  ASSERT_EQ(xl_SetCursor(t.get(), {100000, 5}), 0);
  EXPECT_EQ(t.Take().size(), 70u);
}

TEST(XlEncode, ScalarAndRawEncoders) {
  // Here hex is compared as text with what ToHex returns, so it must be written in the same form:
  // capital letters and single spaces. The return code is checked as well.
  struct Case {
    const char* name;
    std::function<int(DriverPdev*)> write;
    const char* hex;
  };
  // Values go out with the low byte first, so 0x1234 reads 34 12. The general box encoder picks
  // one form for all four values: 0, 1, 255, 2 fit unsigned bytes, while a single -1 moves the
  // whole box to 16-bit values.
  const Case cases[] = {
      {"ubyte", [](DriverPdev* p) { return xl_PutUByte(p, 0x12); }, "C0 12"},
      {"uint16", [](DriverPdev* p) { return xl_PutUInt16(p, 0x1234); }, "C1 34 12"},
      {"uint32", [](DriverPdev* p) { return xl_PutUInt32(p, 0x12345678); }, "C2 78 56 34 12"},
      {"sint16", [](DriverPdev* p) { return xl_PutSInt16(p, -2); }, "C3 FE FF"},
      {"real32", [](DriverPdev* p) { return xl_PutReal32(p, 1.0f); }, "C5 00 00 80 3F"},
      {"ubyte_xy", [](DriverPdev* p) { return xl_PutUByteXy(p, 1, 2); }, "D0 01 02"},
      {"uint16_xy", [](DriverPdev* p) { return xl_PutUInt16Xy(p, 600, 1); }, "D1 58 02 01 00"},
      {"sint16_xy", [](DriverPdev* p) { return xl_PutSInt16Xy(p, -1, 2); }, "D3 FF FF 02 00"},
      {"real32_xy", [](DriverPdev* p) { return xl_PutReal32Xy(p, 1.0f, -2.0f); },
       "D5 00 00 80 3F 00 00 00 C0"},
      {"ubyte_box", [](DriverPdev* p) { return xl_PutUByteBox(p, 1, 2, 3, 4); }, "E0 01 02 03 04"},
      {"sint16_box", [](DriverPdev* p) { return xl_PutSInt16Box(p, -1, 2, 3, 4); },
       "E3 FF FF 02 00 03 00 04 00"},
      {"box of small values", [](DriverPdev* p) { return xl_PutBox(p, 0, 1, 255, 2); },
       "E0 00 01 FF 02"},
      {"box with a negative value", [](DriverPdev* p) { return xl_PutBox(p, 0, -1, 2, 3); },
       "E3 00 00 FF FF 02 00 03 00"},
      {"attribute below 256", [](DriverPdev* p) { return xl_PutAttrId(p, 0x81); }, "F8 81"},
      {"attribute from 256", [](DriverPdev* p) { return xl_PutAttrId(p, 0x0102); }, "F9 02 01"},
      {"operator byte", [](DriverPdev* p) { return xl_PutByte(p, xlop::kNewPath); }, "85"},
      {"data length 255", [](DriverPdev* p) { return xl_PutDataLength(p, 255); }, "FB FF"},
      {"data length 256", [](DriverPdev* p) { return xl_PutDataLength(p, 256); },
       "FA 00 01 00 00"},
      {"uint16 raw", [](DriverPdev* p) { return xl_PutUInt16Raw(p, 0xABCD); }, "CD AB"},
      {"uint32 raw", [](DriverPdev* p) { return xl_PutUInt32Raw(p, 1); }, "01 00 00 00"},
      {"real32 raw", [](DriverPdev* p) { return xl_PutReal32Raw(p, 2.0f); }, "00 00 00 40"},
      {"long array header of 3", [](DriverPdev* p) { return xl_PutUByteArrayHeaderLong(p, 3); },
       "C8 C1 03 00"},
      {"uint16 array header", [](DriverPdev* p) { return xl_PutUInt16ArrayHeader(p, 2); },
       "C9 C0 02"},
      {"sint16 array header of 300", [](DriverPdev* p) { return xl_PutSInt16ArrayHeader(p, 300); },
       "CB C1 2C 01"},
      {"uint16 array", [](DriverPdev* p) {
         const std::uint16_t v[] = {1, 0x0203};
         return xl_PutUInt16Array(p, 2, v);
       }, "C9 C0 02 01 00 03 02"},
      {"sint16 array", [](DriverPdev* p) {
         const std::int16_t v[] = {-1};
         return xl_PutSInt16Array(p, 1, v);
       }, "CB C0 01 FF FF"},
      {"ubyte array, long form", [](DriverPdev* p) {
         // Two entries would fit a one-byte count, but the long form keeps the two-byte count, 02
         // 00.
         const std::uint8_t v[] = {'a', 'b'};
         return xl_PutUByteArrayLong(p, 2, v);
       }, "C8 C1 02 00 61 62"},
      {"bytes as they are", [](DriverPdev* p) { return xl_PutBytes(p, 3, "@PJ"); }, "40 50 4A"},
      {"data bytes", [](DriverPdev* p) { return xl_WriteData(p, 2, "\x01\x02"); }, "01 02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdev t;
    t.WritesFragments();  // single tokens, not operators
    EXPECT_EQ(c.write(t.get()), 0);
    EXPECT_EQ(ToHex(t.Take()), c.hex);
  }
}

// An array longer than a length value can announce is refused, not cut.
TEST(XlEncode, ArrayBeyondSixteenBitsIsRefused) {
  TestPdev t;
  // One entry more than can be announced. The same buffer serves the byte array, the comment and,
  // with one entry fewer, the largest accepted array.
  Bytes big(kXlMaxArrayEntries + 1, 'x');
  std::vector<std::uint16_t> words(kXlMaxArrayEntries + 1);
  // xl_Comment receives no length, so the text needs a terminator; the zero is not part of the
  // kXlMaxArrayEntries + 1 characters.
  big.push_back(0);
  EXPECT_EQ(xl_PutUByteArray(t.get(), kXlMaxArrayEntries + 1, big.data()), -1);
  EXPECT_EQ(xl_PutUInt16Array(t.get(), kXlMaxArrayEntries + 1, words.data()), -1);
  EXPECT_EQ(xl_Comment(t.get(), reinterpret_cast<const char*>(big.data())), -1);
  EXPECT_EQ(xl_Text(t.get(), kXlMaxArrayEntries + 1, words.data(), false, false, nullptr,
                    nullptr), -1);
  // The refusal has to come before the first byte. A header already sent would make the reader
  // take whatever follows as array data.
  EXPECT_TRUE(t.Take().empty());
  // The largest announceable array is written whole (a value token only).
  t.WritesFragments();
  EXPECT_EQ(xl_PutUByteArray(t.get(), kXlMaxArrayEntries, big.data()), 0);
  // The 4 extra bytes are the header: the array tag, the tag of the count's type, and the two-byte
  // count.
  EXPECT_EQ(t.Take().size(), 4u + kXlMaxArrayEntries);
}

// Without a stream every write fails. (A write that fails in the middle of
// an operation is shown against the spooler stand-in, where a stream's flush
// can be made to fail.)
TEST(XlEncode, NoStreamFailsEveryWrite) {
  TestPdev closed;
  closed->stream = nullptr;
  EXPECT_EQ(xl_PutByte(closed.get(), xlop::kNewPath), -1);
  // This cursor needs several operators, and the failure must still come back from the whole
  // sequence as -1.
  EXPECT_EQ(xl_SetCursor(closed.get(), {100000, 5}), -1);
}

}  // namespace
