// dma_GetValue / dma_SetValue: value types, presented types, packed and bit
// settings, texts and fonts, the derived settings and every result code.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "tarndm/dm_core.h"
#include "tarndm/dm_derived.h"

namespace tarndm {
namespace {

// Caller-owned records, zeroed, as the driver passes them.
struct Records {
  alignas(8) std::uint8_t dm[kDriverDevmodeSize] = {};
  alignas(8) std::uint8_t pd[kPrinterDataSize] = {};

  // Area 0 starts at the devmode, area 1 lies kDocumentPartSize bytes further into the same
  // buffer, and any other number means the printer data. Area 1, offset 262 is therefore byte 1866
  // of dm, so the two views overlap and a write through one shows in the other.
  std::uint8_t* Base(std::uint16_t area) { return area == 0 ? dm : area == 1 ? dm + kDocumentPartSize : pd; }

  // Copying bytes keeps the access valid at any offset and for any trivially copyable T. There is
  // no bounds check, so the offset plus sizeof(T) has to stay inside the area.
  template <typename T>
  T Read(std::uint16_t area, std::uint32_t off) {
    T v;
    std::memcpy(&v, Base(area) + off, sizeof v);
    return v;
  }
  template <typename T>
  void Write(std::uint16_t area, std::uint32_t off, T v) {
    std::memcpy(Base(area) + off, &v, sizeof v);
  }
};

// Every scalar output starts with an unlikely value, so a test can tell "not written" from
// "written as zero". The area still being 0xBEEF after a call is such a check.
struct Got {
  std::uint16_t rc = 0xBEEF;
  std::uint16_t type = 0xBEEF;
  std::int32_t size = -12345;
  // Has no initializer of its own: Get() paints it with the fill byte before the call, and that
  // paint shows how many bytes were really written.
  std::uint8_t value[8];
  std::uint16_t area = 0xBEEF;

  // Takes in all eight bytes, including those the call did not write. A word of 9 over the 0xA5
  // fill reads as 0xA5A5A5A5A5A50009, so callers mask or cast down to the reported size.
  std::uint64_t U64() const {
    std::uint64_t v;
    std::memcpy(&v, value, 8);
    return v;
  }
  // For texts and fonts the value is an offset within the area, as wide as a pointer: four bytes
  // in a 32-bit build, eight in a 64-bit one.
  std::intptr_t Ptr() const {
    std::intptr_t v;
    std::memcpy(&v, value, sizeof v);
    return v;
  }
};

// Passing false for withDm or withPd hands a null record to the call. The result code is returned
// inside Got instead of being asserted, so failing calls can be examined the same way.
Got Get(Records& r, std::uint16_t id, bool withDm = true, bool withPd = true, std::uint8_t fill = 0xA5) {
  Got g;
  std::memset(g.value, fill, sizeof g.value);
  g.rc = dma_GetValue(id, withDm ? r.dm : nullptr, withPd ? r.pd : nullptr, &g.type, &g.size, g.value, &g.area);
  return g;
}

// The buffer is eight bytes whatever size is claimed, so a case with a deliberately wrong size
// still points at valid memory. On a little-endian machine the low bytes of value come first,
// which is where a narrower type is read from.
std::uint16_t Set(Records& r, std::uint16_t id, std::uint16_t type, std::int32_t size, std::uint64_t value,
                  bool withDm = true, bool withPd = true) {
  std::uint8_t buf[8];
  std::memcpy(buf, &value, 8);
  return dma_SetValue(id, withDm ? r.dm : nullptr, withPd ? r.pd : nullptr, type, size, buf);
}

// Here the value buffer holds the pointer itself, while size describes the text or font it points
// to. The buffer is zeroed first because a 32-bit pointer fills just half of it.
std::uint16_t SetPointer(Records& r, std::uint16_t id, std::uint16_t type, std::int32_t size, const void* p) {
  std::uint8_t buf[8] = {};
  std::memcpy(buf, &p, sizeof p);
  return dma_SetValue(id, r.dm, r.pd, type, size, buf);
}

// Shifting a 64-bit value by 64 is undefined, hence the separate answer for a width of 8. For a
// width of 2 the mask is (1 << 16) - 1 = 0xFFFF.
std::uint64_t LowBytes(std::uint64_t v, std::uint32_t width) {
  return width >= 8 ? v : v & ((std::uint64_t{1} << (8 * width)) - 1);
}

// --- scalars of every type -------------------------------------------------

struct ScalarCase {
  const char* name;
  std::uint16_t id;
  std::uint16_t area;
  // Counted from the start of the area, not of the record. It must be at least 1, because the test
  // also paints the byte before it.
  std::uint32_t offset;
  std::uint16_t storedType;
  // Bytes the field takes up in the record. It can be smaller than callerSize: the byte shown as a
  // word is stored in 1 byte and reported as 2.
  std::uint32_t storedWidth;
  std::uint16_t callerType;  // also the reported type
  std::int32_t callerSize;   // also the reported size
  std::uint64_t value;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of a raw
// byte dump of the struct.
void PrintTo(const ScalarCase& c, std::ostream* os) { *os << c.name; }

class ScalarTest : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(ScalarTest, RoundTripAtItsPlace) {
  const ScalarCase& c = GetParam();
  Records r;
  // Paints the field plus one guard byte on each side. For the one-byte field at 300 that is bytes
  // 299 to 301, so a store that is too wide or misplaced damages a guard.
  std::memset(r.Base(c.area) + c.offset - 1, 0x5C, c.storedWidth + 2);
  ASSERT_EQ(Set(r, c.id, c.callerType, c.callerSize, c.value), kDmaOk);

  // Stored little-endian at the documented place, neighbours untouched.
  std::uint64_t stored = 0;
  // Copies storedWidth bytes into the low end of a zeroed integer, so the comparison covers
  // exactly the field's own width.
  std::memcpy(&stored, r.Base(c.area) + c.offset, c.storedWidth);
  EXPECT_EQ(stored, LowBytes(c.value, c.storedWidth));
  EXPECT_EQ(r.Base(c.area)[c.offset - 1], 0x5C);
  EXPECT_EQ(r.Base(c.area)[c.offset + c.storedWidth], 0x5C);

  const Got g = Get(r, c.id);
  ASSERT_EQ(g.rc, kDmaOk);
  EXPECT_EQ(g.type, c.callerType);
  EXPECT_EQ(g.size, c.callerSize);
  EXPECT_EQ(g.area, c.area);
  // Zero-extended to the reported size; the rest of the buffer untouched.
  EXPECT_EQ(LowBytes(g.U64(), static_cast<std::uint32_t>(c.callerSize)), LowBytes(c.value, c.storedWidth));
  // For the byte shown as a word, bytes 0 and 1 hold 0x42 and 0x00, and bytes 2 to 7 must still
  // hold the 0xA5 fill.
  for (std::int32_t i = c.callerSize; i < 8; ++i) EXPECT_EQ(g.value[i], 0xA5) << i;
}

INSTANTIATE_TEST_SUITE_P(
    GetSet, ScalarTest,
    ::testing::Values(
        ScalarCase{"int32_type1", 0x1430, 2, 3980, 1, 4, 1, 4, 0x80000001u},
        ScalarCase{"int32_type1_2009", 0x2009, 2, 892, 1, 4, 1, 4, 0x12345678u},
        ScalarCase{"short", 0x0112, 0, 328, 2, 2, 2, 2, 0xFF85u},  // -123
        ScalarCase{"public_short", 0x0007, 0, 76, 2, 2, 2, 2, 2},
        ScalarCase{"word", 0x0101, 0, 220, 3, 2, 3, 2, 21048},
        ScalarCase{"long", 0x0721, 1, 2052, 4, 4, 4, 4, 0xFFFFFFFEu},
        ScalarCase{"dword", 0x0111, 0, 324, 5, 4, 5, 4, 0xCAFEBABEu},
        ScalarCase{"byte", 0x015A, 0, 797, 8, 1, 8, 1, 0xE7},
        ScalarCase{"int", 0x0132, 0, 588, 10, 4, 10, 4, 0xFFFFFFF0u},
        ScalarCase{"byte_shown_as_word", 0x0108, 0, 300, 8, 1, 3, 2, 0x42},
        ScalarCase{"pd_byte", 0x1412, 2, 1196, 8, 1, 8, 1, 7},
        ScalarCase{"pd_word_negative_step", 0x110D, 2, 888, 3, 2, 3, 2, 0xBEEF},
        ScalarCase{"device_short", 0x0756, 1, 4256, 2, 2, 2, 2, 0x7FFF},
        ScalarCase{"last_public", 0x0019, 0, 200, 5, 4, 5, 4, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A setting whose presented type differs from its stored type accepts both on a set, each with its
// own size, but a get reports the presented one.
TEST(GetSet, ByteShownAsWordTakesEitherType) {
  Records r;
  // Type 3, size 2: the low byte is kept.
  EXPECT_EQ(Set(r, 0x0108, kTypeWord, 2, 0x0107), kDmaOk);
  // The high byte 0x01 of 0x0107 is dropped, and the zero in the next byte shows that the store
  // stayed one byte wide.
  EXPECT_EQ(r.dm[300], 0x07);
  EXPECT_EQ(r.dm[301], 0x00);
  // The stored type with its own width works too.
  EXPECT_EQ(Set(r, 0x0108, kTypeByte, 1, 0x09), kDmaOk);
  EXPECT_EQ(r.dm[300], 0x09);
  const Got g = Get(r, 0x0108);
  EXPECT_EQ(g.type, kTypeWord);
  EXPECT_EQ(g.size, 2);
  EXPECT_EQ(g.U64() & 0xFFFF, 9u);
}

// --- result codes ----------------------------------------------------------

struct SetErrorCase {
  const char* name;
  std::uint16_t id;
  std::uint16_t type;
  std::int32_t size;
  // False passes a null pointer for that record, so a case can take away the one its ID lives in.
  bool withDm, withPd;
  std::uint16_t result;
};

void PrintTo(const SetErrorCase& c, std::ostream* os) { *os << c.name; }

class SetErrorTest : public ::testing::TestWithParam<SetErrorCase> {};

// The two records carry different paint, and each byte of the value is 0x01, so even a single
// stray byte would differ from both 0x33 and 0x44.
TEST_P(SetErrorTest, RefusedAndNothingChanged) {
  const SetErrorCase& c = GetParam();
  Records r;
  std::memset(r.dm, 0x33, sizeof r.dm);
  std::memset(r.pd, 0x44, sizeof r.pd);
  EXPECT_EQ(Set(r, c.id, c.type, c.size, 0x0101010101010101ull, c.withDm, c.withPd), c.result);
  for (std::uint8_t b : r.dm) ASSERT_EQ(b, 0x33);
  for (std::uint8_t b : r.pd) ASSERT_EQ(b, 0x44);
}

// The cases separate the result codes: an ID in no known range gives kDmaNoRange, while one inside
// a range but without a row, or whose record is null, gives kDmaFailed. A type that is neither the
// stored nor the presented one is kDmaBadType; an accepted type with another width is kDmaBadSize.
// For 0x0108, type 5 fails on type, but type 3 with size 4 fails on size.
INSTANTIATE_TEST_SUITE_P(
    GetSet, SetErrorTest,
    ::testing::Values(
        SetErrorCase{"no_range", 0x0300, 3, 2, true, true, kDmaNoRange},
        SetErrorCase{"id_zero", 0x0000, 3, 2, true, true, kDmaNoRange},
        SetErrorCase{"no_row", 0x0151, 3, 2, true, true, kDmaFailed},
        SetErrorCase{"no_printer_data", 0x1403, 3, 2, true, false, kDmaFailed},
        SetErrorCase{"no_devmode", 0x0101, 3, 2, false, true, kDmaFailed},
        SetErrorCase{"no_devmode_device_part", 0x0701, 3, 2, false, true, kDmaFailed},
        SetErrorCase{"wrong_type", 0x0101, 5, 4, true, true, kDmaBadType},
        SetErrorCase{"dword_given_to_byte_shown_as_word", 0x0108, 5, 4, true, true, kDmaBadType},
        SetErrorCase{"presented_type_wrong_size", 0x0108, 3, 4, true, true, kDmaBadSize},
        SetErrorCase{"stored_type_wrong_size", 0x0108, 8, 2, true, true, kDmaBadSize},
        SetErrorCase{"word_size_4", 0x0101, 3, 4, true, true, kDmaBadSize},
        SetErrorCase{"dword_size_2", 0x0111, 5, 2, true, true, kDmaBadSize},
        SetErrorCase{"negative_size", 0x0111, 5, -4, true, true, kDmaBadSize},
        SetErrorCase{"bit_wrong_type", 0x0501, 5, 4, true, true, kDmaBadType},
        SetErrorCase{"bit_shown_as_byte_size_2", 0x0510, 8, 2, true, true, kDmaBadSize},
        SetErrorCase{"packed_byte_size_2", 0x0189, 5, 2, true, true, kDmaBadSize},
        SetErrorCase{"quality_pair_as_word", 0x000E, 3, 2, true, true, kDmaBadType}),
    [](const auto& info) { return std::string(info.param.name); });

// The type, size and value pointers are required, whereas the area pointer is optional. The ID and
// records are valid throughout, so the null argument alone causes each failure.
TEST(GetSet, NullArgumentsFail) {
  Records r;
  std::uint16_t t = 0, a = 0;
  std::int32_t s = 0;
  std::uint8_t v[8] = {};
  EXPECT_EQ(dma_GetValue(0x0101, r.dm, r.pd, nullptr, &s, v, &a), kDmaFailed);
  EXPECT_EQ(dma_GetValue(0x0101, r.dm, r.pd, &t, nullptr, v, &a), kDmaFailed);
  EXPECT_EQ(dma_GetValue(0x0101, r.dm, r.pd, &t, &s, nullptr, &a), kDmaFailed);
  EXPECT_EQ(dma_SetValue(0x0101, r.dm, r.pd, kTypeWord, 2, nullptr), kDmaFailed);
  // Without an area out-pointer the value is still handed out.
  r.Write<std::uint16_t>(0, 220, 77);
  EXPECT_EQ(dma_GetValue(0x0101, r.dm, r.pd, &t, &s, v, nullptr), kDmaOk);
  EXPECT_EQ(v[0], 77);
}

// The area is written as soon as the ID's range is found, before the row lookup and the record
// check can fail. So 0x0300 leaves 0xBEEF in place, 0x0151 has no row yet reports area 0, and the
// IDs with a null record still report areas 2 and 1.
TEST(GetSet, GetFailuresHandOutAreaOnceTheRangeIsKnown) {
  Records r;
  Got g = Get(r, 0x0300);
  EXPECT_EQ(g.rc, kDmaNoRange);
  EXPECT_EQ(g.area, 0xBEEF);
  g = Get(r, 0x0151);
  EXPECT_EQ(g.rc, kDmaFailed);
  EXPECT_EQ(g.area, 0);
  g = Get(r, 0x1430, true, false);
  EXPECT_EQ(g.rc, kDmaFailed);
  EXPECT_EQ(g.area, 2);
  g = Get(r, 0x0703, false, true);
  EXPECT_EQ(g.rc, kDmaFailed);
  EXPECT_EQ(g.area, 1);
}

// A missing record matters just when the ID lives in it: 0x1403 needs the printer data alone,
// 0x0704 the devmode alone.
TEST(GetSet, OnlyTheNeededAreaIsRequired) {
  Records r;
  EXPECT_EQ(Set(r, 0x1403, kTypeWord, 2, 5, false, true), kDmaOk);
  EXPECT_EQ(r.Read<std::uint16_t>(2, 884), 5);
  EXPECT_EQ(Set(r, 0x0704, kTypeWord, 2, 6, true, false), kDmaOk);
  EXPECT_EQ(r.Read<std::uint16_t>(1, 262), 6);
  // Reads the same two bytes again by absolute position, which pins the start of the device part
  // at byte 1604.
  EXPECT_EQ(r.Read<std::uint16_t>(0, 1604 + 262), 6);
}

// --- print quality and Y resolution -----------------------------------------

TEST(GetSet, QualityAndYResolutionPackedInOneValue) {
  Records r;
  r.Write<std::int16_t>(0, 90, 600);
  r.Write<std::int16_t>(0, 96, 600);
  Got g = Get(r, 0x000E);
  ASSERT_EQ(g.rc, kDmaOk);
  EXPECT_EQ(g.type, kTypeDword);
  EXPECT_EQ(g.size, 4);
  EXPECT_EQ(g.U64() & 0xFFFFFFFFu, (600u << 16) | 600u);

  ASSERT_EQ(Set(r, 0x000E, kTypeDword, 4, (300u << 16) | 600u), kDmaOk);
  EXPECT_EQ(r.Read<std::int16_t>(0, 90), 300);
  EXPECT_EQ(r.Read<std::int16_t>(0, 96), 600);
  // dmColor between the two fields is not touched.
  EXPECT_EQ(r.Read<std::int16_t>(0, 92), 0);
  EXPECT_EQ(Get(r, 0x0014).U64() & 0xFFFF, 300u);
  EXPECT_EQ(Get(r, 0x0015).U64() & 0xFFFF, 600u);

  // Negative (named) qualities are signed 16-bit values: -3 is "high".
  r.Write<std::int16_t>(0, 90, -3);
  r.Write<std::int16_t>(0, 96, 1200);
  g = Get(r, 0x000E);
  // -3 is 0xFFFD in 16 bits and 1200 is 0x04B0, so the packed value is 0xFFFD04B0.
  EXPECT_EQ(static_cast<std::uint32_t>(g.U64()), 0xFFFD0000u + 1200u);
}

// The low half must not be sign-extended while packing. With quality 0 and resolution -1 the
// result is 0x0000FFFF; a sign-extended -1 would fill the high half too and turn the quality into
// -1 on the way back.
TEST(GetSet, QualityAndYResolutionRoundTripWithEitherSign) {
  struct Case {
    std::int16_t quality;
    std::int16_t yres;
    std::uint32_t packed;  // each half the field's own 16 bits
  } cases[] = {
      {600, 600, 0x02580258u},   {-4, -1, 0xFFFCFFFFu},      {0, -1, 0x0000FFFFu},
      {-1, -1, 0xFFFFFFFFu},     {-3, -600, 0xFFFDFDA8u},    {32767, -32768, 0x7FFF8000u},
      {-32768, 32767, 0x80007FFFu}, {1, -32768, 0x00018000u},
  };
  for (const Case& c : cases) {
    Records r;
    r.Write<std::int16_t>(0, 90, c.quality);
    r.Write<std::int16_t>(0, 96, c.yres);
    const Got g = Get(r, 0x000E);
    ASSERT_EQ(g.rc, kDmaOk);
    EXPECT_EQ(static_cast<std::uint32_t>(g.U64()), c.packed) << c.quality << "/" << c.yres;

    // What a get hands out, set back unchanged, leaves both fields as they were.
    Records back;
    // The mask strips the upper four bytes, which still carry the fill of Get(). Starting from a
    // zeroed record proves that both fields come from the packed value alone.
    ASSERT_EQ(Set(back, 0x000E, kTypeDword, 4, g.U64() & 0xFFFFFFFFu), kDmaOk);
    EXPECT_EQ(back.Read<std::int16_t>(0, 90), c.quality) << c.quality << "/" << c.yres;
    EXPECT_EQ(back.Read<std::int16_t>(0, 96), c.yres) << c.quality << "/" << c.yres;
  }
}

// --- three byte settings per word --------------------------------------------

TEST(GetSet, PackedByteSettingsStayInPlace) {
  Records r;
  r.Write<std::uint32_t>(0, 356, 0x00123456u);
  Got g = Get(r, 0x0189);
  ASSERT_EQ(g.rc, kDmaOk);
  EXPECT_EQ(g.type, kTypeDword);
  EXPECT_EQ(g.size, 4);
  EXPECT_EQ(static_cast<std::uint32_t>(g.U64()), 0x3400u);
  EXPECT_EQ(static_cast<std::uint32_t>(Get(r, 0x0188).U64()), 0x56u);
  EXPECT_EQ(static_cast<std::uint32_t>(Get(r, 0x018A).U64()), 0x120000u);

  ASSERT_EQ(Set(r, 0x0189, kTypeDword, 4, 0xAB00u), kDmaOk);
  EXPECT_EQ(r.Read<std::uint32_t>(0, 356), 0x0012AB56u);
}

// The twelve IDs cover the low three bytes of four consecutive words. No ID maps to a word's top
// byte, so its 0x11 has to survive every set.
TEST(GetSet, EveryPackedByteSettingOwnsOneByte) {
  struct Case {
    std::uint16_t id;
    std::uint32_t word;  // offset of the word
    unsigned shift;
  } cases[] = {{0x0188, 356, 0}, {0x0189, 356, 8}, {0x018A, 356, 16}, {0x018B, 360, 0},
               {0x018C, 360, 8}, {0x018D, 360, 16}, {0x018E, 364, 0}, {0x018F, 364, 8},
               {0x0190, 364, 16}, {0x0191, 368, 0}, {0x0192, 368, 8}, {0x0193, 368, 16}};
  for (const auto& c : cases) {
    Records r;
    for (std::uint32_t w = 356; w <= 368; w += 4) r.Write<std::uint32_t>(0, w, 0x11223344u);
    // Every byte of the caller's value is set: only the ID's own byte may land.
    ASSERT_EQ(Set(r, c.id, kTypeDword, 4, 0xEEDDCCBBu), kDmaOk) << std::hex << c.id;
    const std::uint32_t mask = 0xFFu << c.shift;
    // For shift 8 the mask is 0xFF00: 0x11223344 keeps 0x11220044 and takes 0xCC00 from the
    // caller, which gives 0x1122CC44.
    EXPECT_EQ(r.Read<std::uint32_t>(0, c.word), (0x11223344u & ~mask) | (0xEEDDCCBBu & mask)) << std::hex << c.id;
    for (std::uint32_t w = 356; w <= 368; w += 4) {
      if (w != c.word) {
        EXPECT_EQ(r.Read<std::uint32_t>(0, w), 0x11223344u) << std::hex << c.id;
      }
    }
    EXPECT_EQ(static_cast<std::uint32_t>(Get(r, c.id).U64()), 0xEEDDCCBBu & mask) << std::hex << c.id;
  }
}

// --- single-bit settings ----------------------------------------------------

TEST(GetSet, BitSettingsTouchOnlyTheirBit) {
  struct Case {
    std::uint16_t id;
    std::uint16_t area;
    std::uint32_t word;
    unsigned bit;
  } cases[] = {{0x0501, 0, 288, 0},  {0x0520, 0, 288, 31}, {0x0521, 0, 292, 0},  {0x0541, 0, 1516, 0},
               {0x0560, 0, 1516, 31}, {0x0920, 1, 3960, 31},   {0x0921, 1, 3964, 0},  {0x0A00, 1, 4260, 31},
               {0x1001, 2, 8, 0},    {0x1040, 2, 4444, 31},   {0x1201, 2, 2988, 0},  {0x1210, 2, 2988, 15}};
  for (const auto& c : cases) {
    Records r;
    // The pattern mixes ones and zeros around the tested bit, which starts cleared, so both a lost
    // and a wrongly set neighbour are noticed.
    r.Write<std::uint32_t>(c.area, c.word, 0x5A5A5A5Au & ~(1u << c.bit));
    ASSERT_EQ(Set(r, c.id, kTypeInt32, 4, 1), kDmaOk) << std::hex << c.id;
    EXPECT_EQ(r.Read<std::uint32_t>(c.area, c.word), (0x5A5A5A5Au & ~(1u << c.bit)) | (1u << c.bit)) << std::hex << c.id;
    Got g = Get(r, c.id);
    EXPECT_EQ(g.type, kTypeInt32);
    EXPECT_EQ(g.size, 4);
    // A get answers 0 or 1, not the bit in place: for bit 31 it is 1 and not 0x80000000.
    EXPECT_EQ(static_cast<std::uint32_t>(g.U64()), 1u) << std::hex << c.id;
    ASSERT_EQ(Set(r, c.id, kTypeInt32, 4, 0), kDmaOk);
    EXPECT_EQ(r.Read<std::uint32_t>(c.area, c.word), 0x5A5A5A5Au & ~(1u << c.bit)) << std::hex << c.id;
    EXPECT_EQ(static_cast<std::uint32_t>(Get(r, c.id).U64()), 0u);
  }
}

// Any nonzero low byte sets the bit. 0x100 has a low byte of 0 and clears it although the whole
// value is nonzero; 0x102 has a low byte of 2 and sets it.
TEST(GetSet, BitSetLooksAtTheLowestByteOnly) {
  Records r;
  r.Write<std::uint32_t>(0, 288, 1);
  EXPECT_EQ(Set(r, 0x0501, kTypeInt32, 4, 0x100), kDmaOk);
  EXPECT_EQ(r.Read<std::uint32_t>(0, 288), 0u);
  EXPECT_EQ(Set(r, 0x0501, kTypeInt32, 4, 0x102), kDmaOk);
  EXPECT_EQ(r.Read<std::uint32_t>(0, 288), 1u);
  // Without a presented type the size is not consulted.
  EXPECT_EQ(Set(r, 0x0502, kTypeInt32, 0, 1), kDmaOk);
  // Bit 0 is left from the set before and 0x0502 adds bit 1, which makes 3.
  EXPECT_EQ(r.Read<std::uint32_t>(0, 288), 3u);
}

// This ID stores the opposite of its value in bit 3 (0x0504 - 0x0501), and a get turns it round
// again. The input test differs too: 2 counts as zero here because bit 0 alone is looked at, while
// an ordinary bit setting would take 2 as set.
TEST(GetSet, InvertedBit0504) {
  Records r;
  r.Write<std::uint32_t>(0, 288, 0xFFFFFFFFu);
  EXPECT_EQ(Set(r, 0x0504, kTypeDword, 4, 1), kDmaOk);  // 1 clears bit 3
  EXPECT_EQ(r.Read<std::uint32_t>(0, 288), 0xFFFFFFF7u);
  Got g = Get(r, 0x0504);
  EXPECT_EQ(g.type, kTypeDword);
  EXPECT_EQ(g.size, 4);
  EXPECT_EQ(static_cast<std::uint32_t>(g.U64()), 1u);
  // Bit 0 of the value decides: 2 sets the bit again.
  EXPECT_EQ(Set(r, 0x0504, kTypeDword, 4, 2), kDmaOk);
  EXPECT_EQ(r.Read<std::uint32_t>(0, 288), 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<std::uint32_t>(Get(r, 0x0504).U64()), 0u);
}

// Some bits are shown as a byte or a word. The bit position still follows from the ID: 0x0510 -
// 0x0501 = 15 gives 0x8000 in the word at 288, and 0x052A - 0x0521 = 9 gives 0x200 in the word at
// 292.
TEST(GetSet, BitsWithPresentedTypes) {
  Records r;
  r.Write<std::uint32_t>(0, 288, 1u << (0x0510 - 0x0501));
  Got g = Get(r, 0x0510);
  EXPECT_EQ(g.type, kTypeByte);
  EXPECT_EQ(g.size, 1);
  EXPECT_EQ(g.value[0], 1);
  EXPECT_EQ(Set(r, 0x0510, kTypeByte, 1, 0), kDmaOk);
  EXPECT_EQ(r.Read<std::uint32_t>(0, 288), 0u);
  EXPECT_EQ(Set(r, 0x0510, kTypeInt32, 4, 1), kDmaOk);  // the stored type still works
  EXPECT_EQ(r.Read<std::uint32_t>(0, 288), 1u << (0x0510 - 0x0501));

  g = Get(r, 0x052A);
  EXPECT_EQ(g.type, kTypeWord);
  EXPECT_EQ(g.size, 2);
  EXPECT_EQ(Set(r, 0x052A, kTypeWord, 2, 1), kDmaOk);
  EXPECT_EQ(r.Read<std::uint32_t>(0, 292), 1u << (0x052A - 0x0521));
  EXPECT_EQ(Get(r, 0x052A).U64() & 0xFFFF, 1u);
}

// Type 1 alone does not make a setting a bit. 0x100 is stored whole, where the bit rule would have
// seen a zero low byte, and the size is checked, where a plain bit setting accepts even size 0.
TEST(GetSet, Type1OutsideTheBitRangesIsAWholeValue) {
  Records r;
  ASSERT_EQ(Set(r, 0x1430, kTypeInt32, 4, 0x100), kDmaOk);
  EXPECT_EQ(r.Read<std::uint32_t>(2, 3980), 0x100u);
  EXPECT_EQ(Set(r, 0x1430, kTypeInt32, 2, 1), kDmaBadSize);
}

// --- texts ----------------------------------------------------------------

std::u16string Text(std::size_t n, char16_t c = u'x') { return std::u16string(n, c); }

// The field is 66 bytes at offset 382, room for 32 characters and the NUL. Two limits apply
// together: the text with its NUL must fit in the caller's size, and that size must not exceed the
// field. Ten characters need 22 bytes, so a size of 20 is refused; a size of 68 is refused
// although five characters would fit.
TEST(GetSet, StringSetChecksItsLength) {
  struct Case {
    const char* name;
    std::size_t chars;
    std::int32_t callerSize;  // -1: exactly the text with its NUL
    std::uint16_t result;
  } cases[] = {
      {"fits_exactly", 32, -1, kDmaOk},
      {"one_char_too_many", 33, -1, kDmaTooLarge},
      {"caller_size_below_text", 10, 20, kDmaTooLarge},
      {"caller_size_above_field", 5, 68, kDmaTooLarge},
      {"caller_size_equals_field", 5, 66, kDmaOk},
      {"empty", 0, 2, kDmaOk},
      {"caller_size_zero", 0, 0, kDmaTooLarge},
  };
  for (const auto& c : cases) {
    Records r;
    std::memset(r.dm + 382, 0x77, 66);
    const std::u16string s = Text(c.chars);
    // The computed size includes the NUL: 32 characters give 66 bytes, exactly the field, and 33
    // give 68.
    const std::int32_t size = c.callerSize < 0 ? static_cast<std::int32_t>(2 * (c.chars + 1)) : c.callerSize;
    EXPECT_EQ(SetPointer(r, 0x0129, kTypeString, size, s.c_str()), c.result) << c.name;
    if (c.result != kDmaOk) {
      for (int i = 0; i < 66; ++i) ASSERT_EQ(r.dm[382 + i], 0x77) << c.name;
      continue;
    }
    EXPECT_EQ(std::memcmp(r.dm + 382, s.c_str(), 2 * (c.chars + 1)), 0) << c.name;
    // Bytes after the NUL keep what they held; the field's neighbour too.
    for (std::size_t i = 2 * (c.chars + 1); i < 66; ++i) EXPECT_EQ(r.dm[382 + i], 0x77) << c.name;
    // Byte 448 is 382 + 66, the first one after the field, and the record was zeroed.
    EXPECT_EQ(r.dm[448], 0);
  }
}

// A get copies no text. It hands out where the text starts within its area and how many bytes it
// takes including the NUL, which the caller combines with its own record pointer.
TEST(GetSet, StringGetHandsOutOffsetAndLength) {
  Records r;
  const std::u16string name = u"Confidential";
  // The size given is an upper limit and not the length to copy: the text takes 2 * (12 + 1) = 26
  // bytes, and that is what the gets below report.
  ASSERT_EQ(SetPointer(r, 0x0129, kTypeString, 66, name.c_str()), kDmaOk);
  for (std::uint16_t id : {0x0129, 0x012A}) {  // two IDs share the field
    const Got g = Get(r, id);
    ASSERT_EQ(g.rc, kDmaOk);
    EXPECT_EQ(g.type, kTypeString);
    EXPECT_EQ(g.size, static_cast<std::int32_t>(2 * (name.size() + 1)));
    EXPECT_EQ(g.area, 0);
    EXPECT_EQ(g.Ptr(), 382);
    // In a 64-bit build the offset fills all eight bytes and this loop does not run; in a 32-bit
    // build the upper four must keep the fill.
    for (std::size_t i = sizeof(std::intptr_t); i < 8; ++i) EXPECT_EQ(g.value[i], 0xA5);
  }
  // Device part: the offset is counted from the part's own start.
  const std::u16string path = u"C:\\forms";
  ASSERT_EQ(SetPointer(r, 0x0703, kTypeString, 258, path.c_str()), kDmaOk);
  EXPECT_EQ(std::memcmp(r.dm + 1604 + 4, path.c_str(), 2 * (path.size() + 1)), 0);
  const Got g = Get(r, 0x0703);
  EXPECT_EQ(g.area, 1);
  EXPECT_EQ(g.Ptr(), 4);
  EXPECT_EQ(g.size, static_cast<std::int32_t>(2 * (path.size() + 1)));
}

// Without a NUL the reported size is cut to the whole characters that fit, so it then counts no
// terminator. The 49-byte field of 0x0149 holds 24 characters and reports 48. Whoever uses the
// size cannot assume that the text ends in a NUL.
TEST(GetSet, UnterminatedStringNeverReportsMoreThanItsField) {
  struct Case {
    std::uint16_t id;
    std::uint16_t area;
    std::uint32_t offset, size;
    std::int32_t reported;  // whole characters of the field
  } cases[] = {{0x0103, 0, 224, 64, 64}, {0x0129, 0, 382, 66, 66}, {0x0149, 0, 693, 49, 48},
               {0x073E, 1, 3196, 2, 2},  {0x1401, 2, 18, 66, 66}};
  for (const auto& c : cases) {
    Records r;
    std::memset(r.Base(c.area) + c.offset, 'A', c.size);
    const Got g = Get(r, c.id);
    ASSERT_EQ(g.rc, kDmaOk) << std::hex << c.id;
    EXPECT_EQ(g.size, c.reported) << std::hex << c.id;
    EXPECT_LE(g.size, static_cast<std::int32_t>(c.size));
  }
}

// The sizes match their fields, so the null pointer is the sole reason for failure, for texts and
// fonts alike.
TEST(GetSet, StringWithNullPointerFails) {
  Records r;
  EXPECT_EQ(SetPointer(r, 0x0129, kTypeString, 66, nullptr), kDmaFailed);
  EXPECT_EQ(SetPointer(r, 0x0130, kTypeLogFont, 92, nullptr), kDmaFailed);
}

TEST(GetSet, StringReadsNoMoreOfTheCallersTextThanItsSize) {
  // The caller's buffer has exactly the size it names and holds no NUL.
  Records r;
  // Five characters are exactly the 10 bytes named. Looking for a NUL in a sixth would read past
  // the vector's elements, so the search has to stop at the size and treat the text as too large.
  std::vector<char16_t> text(5, u'z');
  EXPECT_EQ(SetPointer(r, 0x0129, kTypeString, 10, text.data()), kDmaTooLarge);
  EXPECT_EQ(r.dm[382], 0);
}

// --- fonts ----------------------------------------------------------------

TEST(GetSet, LogFontRoundTripAndSizeChecks) {
  // Longer than a font, so the case that claims 93 bytes still names valid memory. The bytes count
  // up from 1 and are all nonzero, which makes a copy running past 92 visible in the zeroed byte
  // after the field.
  std::uint8_t font[100];
  for (int i = 0; i < 100; ++i) font[i] = static_cast<std::uint8_t>(i + 1);
  struct Case {
    std::int32_t size;
    std::uint16_t result;
  } cases[] = {{92, kDmaOk}, {93, kDmaTooLarge}, {91, kDmaTooLarge}, {60, kDmaTooLarge}, {0, kDmaTooLarge},
               {-1, kDmaTooLarge}};
  for (const auto& c : cases) {
    Records r;
    std::memset(r.dm + 816, 0x66, 92);
    EXPECT_EQ(SetPointer(r, 0x0165, kTypeLogFont, c.size, font), c.result) << c.size;
    if (c.result == kDmaOk) {
      EXPECT_EQ(std::memcmp(r.dm + 816, font, 92), 0);
      EXPECT_EQ(r.dm[816 + 92], 0);
      const Got g = Get(r, 0x0165);
      EXPECT_EQ(g.type, kTypeLogFont);
      EXPECT_EQ(g.size, 92);
      EXPECT_EQ(g.Ptr(), 816);
      std::int32_t height;
      std::memcpy(&height, font, 4);
      // 0x0167 reads the first four bytes of the same font, 01 02 03 04, as the little-endian
      // number 0x04030201.
      EXPECT_EQ(static_cast<std::int32_t>(Get(r, 0x0167).U64()), height);
    } else {
      for (int i = 0; i < 92; ++i) ASSERT_EQ(r.dm[816 + i], 0x66) << c.size;
    }
  }
}

// The single-field IDs write straight into the font that starts at 588, so a change through one of
// them is a change of the whole font. The positions are those of LOGFONTW: weight at +16, pitch
// and family at +27, face name at +28.
TEST(GetSet, FontSubFieldsAddressTheFont) {
  Records r;
  ASSERT_EQ(Set(r, 0x0133, kTypeInt, 4, 700), kDmaOk);  // weight
  EXPECT_EQ(r.Read<std::int32_t>(0, 588 + 16), 700);
  ASSERT_EQ(Set(r, 0x013E, kTypeByte, 1, 0x31), kDmaOk);  // pitch and family
  EXPECT_EQ(r.dm[588 + 27], 0x31);
  const std::u16string face = u"Arial";
  ASSERT_EQ(SetPointer(r, 0x0131, kTypeString, 64, face.c_str()), kDmaOk);
  EXPECT_EQ(std::memcmp(r.dm + 588 + 28, face.c_str(), 12), 0);
}

// --- escapement pairs ------------------------------------------------------

TEST(GetSet, FirstFontAngleNeedsBothFieldsInStep) {
  Records r;
  r.Write<std::int32_t>(0, 596, 900);
  r.Write<std::int32_t>(0, 600, 0);
  EXPECT_EQ(Get(r, 0x0137).rc, kDmaFailed);
  EXPECT_EQ(Get(r, 0x0135).rc, kDmaOk);  // the escapement alone is fine

  ASSERT_EQ(Set(r, 0x0137, kTypeInt, 4, 900), kDmaOk);
  EXPECT_EQ(r.Read<std::int32_t>(0, 596), 900);
  EXPECT_EQ(r.Read<std::int32_t>(0, 600), 900);
  const Got g = Get(r, 0x0137);
  ASSERT_EQ(g.rc, kDmaOk);
  EXPECT_EQ(static_cast<std::int32_t>(g.U64()), 900);
}

// 0x016C does the same for the font at 816, with the fields at 824 and 828, while 0x016A writes
// the first of them alone. After the last set they hold 450 and 2700, out of step.
TEST(GetSet, SecondFontAngleWritesOrientationToo) {
  Records r;
  ASSERT_EQ(Set(r, 0x016C, kTypeInt, 4, 2700), kDmaOk);
  EXPECT_EQ(r.Read<std::int32_t>(0, 824), 2700);
  EXPECT_EQ(r.Read<std::int32_t>(0, 828), 2700);
  // Setting only the escapement leaves the orientation alone.
  ASSERT_EQ(Set(r, 0x016A, kTypeInt, 4, 450), kDmaOk);
  EXPECT_EQ(r.Read<std::int32_t>(0, 828), 2700);
}

// --- derived settings ------------------------------------------------------

TEST(Derived, Map0145From010B) {
  const std::uint16_t expected[] = {0, 3, 4, 3, 2, 1, 1, 4, 2};
  for (std::uint16_t v = 0; v < 9; ++v) {
    Records r;
    // 0x7E is not among the expected values, so a derived byte that was not written cannot pass by
    // chance.
    r.dm[686] = 0x7E;
    ASSERT_EQ(Set(r, 0x010B, kTypeWord, 2, v), kDmaOk) << v;
    EXPECT_EQ(r.dm[308], v);
    EXPECT_EQ(r.dm[686], expected[v]) << v;
    std::uint16_t d = 0xFFFF;
    EXPECT_TRUE(dma_MapDerivedSetting(v, &d));
    EXPECT_EQ(d, expected[v]);
  }
  // A one-byte value works the same.
  Records r;
  // The byte after the 07 is 0xFF. The lookup must use the single byte that type and size name;
  // taking two would look up 0xFF07, which has no derived value.
  ASSERT_EQ(Set(r, 0x010B, kTypeByte, 1, 0xFF07), kDmaOk);
  EXPECT_EQ(r.dm[686], 4);
}

TEST(Derived, UnknownSourceValueKeepsTheDerivedOne) {
  Records r;
  r.dm[686] = 0x7E;
  // kDmaFailed does not mean here that the record is unchanged: the source byte is stored before
  // the lookup fails, and it stays stored.
  EXPECT_EQ(Set(r, 0x010B, kTypeWord, 2, 9), kDmaFailed);
  EXPECT_EQ(r.dm[308], 9);  // the main setting is written
  EXPECT_EQ(r.dm[686], 0x7E);
  // A null output pointer is passed for values that have no mapping, so these calls have to fail
  // without writing a result.
  EXPECT_FALSE(dma_MapDerivedSetting(9, nullptr));
  EXPECT_FALSE(dma_MapDerivedSetting(0xFFFF, nullptr));
}

// The finishing tables as a reader of the documentation writes them down.
struct FinishingCase {
  bool punch;
  // Value given to 0x0155 when punch is true, otherwise to 0x0140.
  std::uint16_t v;
  std::int16_t orientation;
  std::uint16_t b;  // value of 0x0127
  std::uint16_t result;
  std::uint16_t position;  // expected 0x0146 / 0x0158 on success
};

// Joins hand-written edge cases with every valid combination of key value, orientation and 0x0127
// value. The edge cases show that staple values 0, 9, 10 and 11 and punch values 0 and 5 have a
// fixed position whatever the other two inputs are; the remaining known values need orientation 1
// or 2 and one of the six listed 0x0127 values.
std::vector<FinishingCase> FinishingCases() {
  std::vector<FinishingCase> cases = {
      {false, 3, 1, 1, kDmaOk, 0x0101},     {false, 3, 2, 1, kDmaOk, 0x0303},
      {false, 3, 1, 0, kDmaFailed, 0},      {false, 3, 3, 1, kDmaFailed, 0},
      {false, 3, 0, 2, kDmaFailed, 0},      {false, 3, 1, 3, kDmaFailed, 0},
      {false, 0, 7, 0, kDmaOk, 0},          {false, 9, 0, 0, kDmaOk, 0x0606},
      {false, 10, 0, 0, kDmaOk, 0x0707},    {false, 11, 2, 99, kDmaOk, 0x0808},
      {false, 12, 1, 1, kDmaFailed, 0},     {true, 5, 1, 1, kDmaOk, 0x0606},
      {true, 5, 2, 8, kDmaOk, 0x0606},      {true, 5, 9, 0, kDmaOk, 0x0606},
      {true, 0, 1, 1, kDmaOk, 0},           {true, 6, 1, 1, kDmaFailed, 0},
      {true, 9, 1, 1, kDmaFailed, 0},       {true, 2, 1, 0, kDmaFailed, 0},
  };
  // Staple: value -> key row; punch likewise. Key rows 1..8 -> index when
  // straight and when crossed; index -> staple and punch results.
  const std::uint16_t stapleKey[][2] = {{3, 1}, {5, 2}, {7, 3}, {1, 4}, {4, 5}, {2, 6}, {6, 7}, {8, 8}};
  const std::uint16_t punchKey[][2] = {{2, 1}, {3, 2}, {4, 3}, {1, 4}};
  // Slot 0 is a filler, since key rows count from 1. In this table and the next, rows 1 to 4 lead
  // to indexes 1 to 4 again, which is what keeps punch lookups inside the five entries of
  // punchResult.
  const std::uint16_t straight[9] = {0, 1, 4, 2, 3, 6, 5, 7, 8};
  const std::uint16_t crossed[9] = {0, 3, 1, 4, 2, 5, 8, 6, 7};
  const std::uint16_t stapleResult[9] = {0, 0x0101, 0x0202, 0x0303, 0x0404, 0x0103, 0x0104, 0x0204, 0x0203};
  const std::uint16_t punchResult[5] = {0, 0x0101, 0x0202, 0x0303, 0x0404};
  for (int punch = 0; punch < 2; ++punch) {
    // Both arrays decay to a pointer to a pair here and lose their length, so nkeys has to match
    // the chosen one.
    const auto* keys = punch ? punchKey : stapleKey;
    const int nkeys = punch ? 4 : 8;
    for (int k = 0; k < nkeys; ++k)
      for (std::int16_t o : {1, 2})
        for (std::uint16_t b : {1, 4, 16, 2, 8, 32}) {
          const bool class1 = b == 1 || b == 4 || b == 16;
          // Orientation 1 with 1, 4 or 16 is straight, and so is orientation 2 with 2, 8 or 32;
          // the other pairings are crossed. Staple value 5 is key row 2: with orientation 2 and 8
          // it takes straight[2] = 4, position 0x0404, but with orientation 2 and 1 it takes
          // crossed[2] = 1, position 0x0101.
          const bool isStraight = (o == 1) == class1;
          const std::uint16_t index = isStraight ? straight[keys[k][1]] : crossed[keys[k][1]];
          cases.push_back({punch != 0, keys[k][0], o, b, kDmaOk,
                           punch ? punchResult[index] : stapleResult[index]});
        }
  }
  return cases;
}

// Orientation and the 0x0127 byte are inputs that the set reads from the record, so they are
// written before it. Changing the order would derive the position from zeros.
TEST(Derived, FinishingPositionsFollowStapleAndPunch) {
  for (const auto& c : FinishingCases()) {
    Records r;
    const std::uint32_t posOffset = c.punch ? 794 : 688;
    // A marker that no case expects. It tells a position of 0, which is a valid result for value
    // 0, from one that was left alone after a failure.
    r.Write<std::uint16_t>(0, posOffset, 0x7777);
    r.Write<std::int16_t>(0, 76, c.orientation);
    r.dm[379] = static_cast<std::uint8_t>(c.b);  // 0x0127
    const std::uint16_t id = c.punch ? 0x0155 : 0x0140;
    const std::uint32_t mainOffset = c.punch ? 790 : 680;
    EXPECT_EQ(Set(r, id, kTypeWord, 2, c.v), c.result)
        << (c.punch ? "punch " : "staple ") << c.v << " o=" << c.orientation << " b=" << c.b;
    EXPECT_EQ(r.dm[mainOffset], static_cast<std::uint8_t>(c.v));  // main setting always written
    EXPECT_EQ(r.Read<std::uint16_t>(0, posOffset), c.result == kDmaOk ? c.position : 0x7777)
        << (c.punch ? "punch " : "staple ") << c.v << " o=" << c.orientation << " b=" << c.b;

    std::uint16_t derived = 0;
    // Asks the same question without a record, so the derivation rule and its wiring into
    // dma_SetValue are checked apart from each other.
    EXPECT_EQ(dma_DeriveFinishingPosition(c.punch ? Finishing::kPunch : Finishing::kStaple, c.v, c.orientation,
                                          c.b, &derived),
              c.result == kDmaOk);
    if (c.result == kDmaOk) {
      EXPECT_EQ(derived, c.position);
    }
  }
}

// Each of the lists 1 to 8 has four rows before its end marker. For orientation 2 and value 8,
// selector 0 gives back the list's own number and selector 1 picks the row's other result. Value 3
// and orientation 0 match no row.
TEST(Derived, RuleListsAnswerBothSelectors) {
  for (int k = 1; k <= 8; ++k) {
    const FinishingRule* rules = dma_FinishingRules(k);
    ASSERT_NE(rules, nullptr);
    int n = 0;
    while (rules[n].cls != kRuleEnd) ++n;
    EXPECT_EQ(n, 4);
    std::uint16_t a = 0, b = 0;
    ASSERT_TRUE(dma_MatchFinishingRule(rules, 2, 8, 0, &a));
    ASSERT_TRUE(dma_MatchFinishingRule(rules, 2, 8, 1, &b));
    EXPECT_EQ(a, k);
    EXPECT_FALSE(dma_MatchFinishingRule(rules, 1, 3, 1, &b));
    EXPECT_FALSE(dma_MatchFinishingRule(rules, 0, 1, 1, &b));
  }
  EXPECT_EQ(dma_FinishingRules(0), nullptr);
  EXPECT_EQ(dma_FinishingRules(9), nullptr);
  // A first row of the orientation with an unusable class ends the search.
  const FinishingRule odd[] = {{1, 5, 1, 1}, {1, 1, 2, 2}, {0, kRuleEnd, 0, 0}};
  std::uint16_t out = 0;
  // The first row has the right orientation but class 5, and the search stops there instead of
  // trying the second row. Starting one row further on, as the next call does, finds the match.
  EXPECT_FALSE(dma_MatchFinishingRule(odd, 1, 1, 1, &out));
  EXPECT_TRUE(dma_MatchFinishingRule(odd + 1, 1, 1, 1, &out));
  EXPECT_EQ(out, 2);
}

// Derivation runs one way. Orientation and the 0x0127 byte are valid here, yet writing the
// position at 688 leaves the staple byte at 680 at zero.
TEST(Derived, SettingThePositionDirectlyDerivesNothing) {
  Records r;
  r.Write<std::int16_t>(0, 76, 1);
  r.dm[379] = 1;
  ASSERT_EQ(Set(r, 0x0146, kTypeWord, 2, 0x0202), kDmaOk);
  EXPECT_EQ(r.dm[680], 0);
  EXPECT_EQ(r.Read<std::uint16_t>(0, 688), 0x0202);
}

}  // namespace
}  // namespace tarndm
