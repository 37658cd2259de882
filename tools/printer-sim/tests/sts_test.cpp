// The binary status block: golden bytes of chosen fields, decoded back field
// by field, its Base64 text with the frame at group boundaries, the word
// helpers, and the device ID that carries it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarndm/scrambler.h"
#include "tarnsim/device_id.h"
#include "tarnsim/sts.h"

namespace tarnsim {
namespace {

StsFields ChosenFields() {
  StsFields f;
  f.statusCode = 123;
  f.hwErrorHigh = 0x1234;
  f.hwErrorLow = 0x5678;
  f.hwErrorDetail = 0x9ABCDEF0;
  f.remapVariant = 2;
  f.printerState = 2;
  f.memoryUnits = 16;
  f.cover = 0x0005;  // one cover open
  f.toner = {StsSupplyWord(80, 1), StsSupplyWord(kStsLevelNotReported, 0),
             StsSupplyWord(5, 0x42, true), StsSupplyWord(100, 0x80)};
  f.drum = {0x3203, 0x6401, 0x0A04};
  f.tray = {StsTrayWord(1, 3, 1, 2), StsTrayWord(2, 2, 5, 6), StsTrayWord(3, 0, 31, 17)};
  f.feeder = StsFeederWord(2, 3, 9);
  f.options = kStsOptionDuplex | kStsOptionRamDisk;
  f.paperJam = 0x00010002;
  f.bufferUnitSize = 32;
  f.bufferFreeUnits = -3;
  return f;
}

// The block of ChosenFields, written out by hand.
const StsBlock kGolden = {
    0x00, 0x00, 0x00, 0x7B,              // 0 status code 123
    0x12, 0x34, 0x56, 0x78,              // 4 hardware error high, low
    0x9A, 0xBC, 0xDE, 0xF0,              // 8 hardware error detail
    0x02, 0x02, 0x10,                    // 12 variant, state, memory
    0x00, 0x05,                          // 15 covers
    0x50, 0x01, 0x77, 0x00, 0x85, 0x42, 0x64, 0x80,  // 17 toners
    0x32, 0x03, 0x64, 0x01, 0x0A, 0x04,  // 25 drums
    0x00, 0x00, 0x00, 0x00, 0x00,        // 31 not used
    0x70, 0x82, 0x00, 0x00, 0x00, 0x00,  // 36 tray slot 0
    0xA2, 0x86, 0x00, 0x00, 0x00, 0x00,  // 42 tray slot 1
    0xCF, 0x91, 0x00, 0x00, 0x00, 0x00,  // 48 tray slot 2
    0x43, 0x09,                          // 54 feeder
    0x40, 0x01,                          // 56 options
    0x00, 0x01, 0x00, 0x02,              // 58 paper jam
    0x20, 0xFD,                          // 62 buffer unit size, free units
    0x00, 0x00,                          // 64 not used
};

const char kGoldenText[] =
    "<AAAAexI0VniavN7wAgIQAAVQAXcAhUJkgDIDZAEKBAAAAAAAcIIAAAAAooYAAAAAz5EAAAAAQwlAAQABAAIg/QAA>";

std::uint32_t Be(const StsBlock& b, std::size_t at, int width) {
  std::uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | b[at + i];
  return v;
}

TEST(StsBlock, ChosenFieldsGiveTheGoldenBytes) {
  EXPECT_EQ(kGolden, EncodeSts(ChosenFields()));
}

TEST(StsBlock, GoldenBytesDecodeBackFieldByField) {
  const StsFields f = DecodeSts(kGolden);
  EXPECT_EQ(123u, f.statusCode);
  EXPECT_EQ(0x1234u, f.hwErrorHigh);
  EXPECT_EQ(0x5678u, f.hwErrorLow);
  EXPECT_EQ(0x9ABCDEF0u, f.hwErrorDetail);
  EXPECT_EQ(2u, f.remapVariant);
  EXPECT_EQ(2u, f.printerState);
  EXPECT_EQ(16u, f.memoryUnits);
  EXPECT_EQ(0x0005u, f.cover);
  EXPECT_EQ((std::array<std::uint16_t, 4>{0x5001, 0x7700, 0x8542, 0x6480}), f.toner);
  EXPECT_EQ((std::array<std::uint16_t, 3>{0x3203, 0x6401, 0x0A04}), f.drum);
  EXPECT_EQ((std::array<std::uint16_t, 3>{0x7082, 0xA286, 0xCF91}), f.tray);
  EXPECT_EQ(0x4309u, f.feeder);
  EXPECT_EQ(0x4001u, f.options);
  EXPECT_EQ(0x00010002u, f.paperJam);
  EXPECT_EQ(32u, f.bufferUnitSize);
  EXPECT_EQ(-3, f.bufferFreeUnits);
  EXPECT_EQ(ChosenFields(), f);
}

TEST(StsBlock, FieldsStandAtTheirOffsetsBigEndian) {
  namespace o = sts_offset;
  const StsBlock b = EncodeSts(ChosenFields());
  struct Case {
    std::size_t offset;
    int width;
    std::uint32_t value;
  };
  const Case cases[] = {
      {o::kStatusCode, 4, 123},          {o::kHwErrorHigh, 2, 0x1234},
      {o::kHwErrorLow, 2, 0x5678},       {o::kHwErrorDetail, 4, 0x9ABCDEF0},
      {o::kRemapVariant, 1, 2},          {o::kPrinterState, 1, 2},
      {o::kMemory, 1, 16},               {o::kCover, 2, 5},
      {o::kToner + 6, 2, 0x6480},        {o::kDrum + 4, 2, 0x0A04},
      {o::kTraySlot[1], 2, 0xA286},      {o::kFeeder, 2, 0x4309},
      {o::kOptions, 2, 0x4001},          {o::kPaperJam, 4, 0x00010002},
      {o::kBufferUnitSize, 1, 32},       {o::kBufferFreeUnits, 1, 0xFD},
  };
  for (const Case& c : cases) EXPECT_EQ(c.value, Be(b, c.offset, c.width)) << "offset " << c.offset;
}

TEST(StsBlock, WordHelpersPlaceTheirBits) {
  struct Case {
    std::uint16_t word;
    std::uint16_t expected;
  };
  const Case cases[] = {
      {StsSupplyWord(100, 0), 0x6400},
      {StsSupplyWord(0x77, 3, true), 0xF703},
      {StsSupplyWord(0xFF, 0), 0x7F00},  // the level has 7 bits
      {StsTrayWord(1, 3, 1, 2), 0x7082},
      {StsTrayWord(3, 3, 31, 31), 0xFF9F},
      {StsTrayWord(0, 0, 0, 0x3F), 0x001F},  // the size code has 5 bits
      {StsFeederWord(7, 15, 255), 0xEFFF},
      {StsFeederWord(1, 1, 2), 0x2102},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, c.word);
}

TEST(StsBlock, DefaultsDescribeAReadyPrinter) {
  const StsFields f = DecodeSts(EncodeSts(StsFields{}));
  EXPECT_EQ(kStsCodeReady, f.statusCode);
  EXPECT_EQ(kStsCoversClosed, f.cover);
  EXPECT_EQ(StsTrayWord(2, kStsPaperPresent, kStsMediaPlain, kStsSizeA4), f.tray[1]);
  EXPECT_EQ(0u, f.tray[2]);  // slot 2 empty
  EXPECT_GT(f.bufferFreeUnits, 0);
}

TEST(StsText, IsTheGoldenBase64BetweenTheFrame) {
  const std::string text = StsText(kGolden);
  EXPECT_EQ(kGoldenText, text);
  ASSERT_EQ(kStsTextSize, text.size());

  std::uint8_t decoded[kStsBlockSize + 3] = {};
  std::int32_t written = 0;
  ASSERT_EQ(tarndm::kScrOk, tarndm::scr_Base64Decode(text.data() + 1, 88, decoded, &written,
                                                      sizeof decoded));
  ASSERT_EQ(66, written);
  EXPECT_EQ(0, std::memcmp(kGolden.data(), decoded, kStsBlockSize));
}

// A reader walks the value by position: a character outside the Base64
// alphabet where a group would start is passed over, every group must be
// four alphabet characters. The frame must therefore stand at group
// boundaries and the value hold exactly 22 groups.
TEST(StsText, FrameStandsAtGroupBoundaries) {
  const std::string text = StsText(EncodeSts(ChosenFields()));
  auto inAlphabet = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  };
  std::string groups;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!inAlphabet(text[pos])) {
      ++pos;
      continue;
    }
    ASSERT_LE(pos + 4, text.size());
    for (std::size_t i = pos; i < pos + 4; ++i) ASSERT_TRUE(inAlphabet(text[i])) << i;
    groups.append(text, pos, 4);
    pos += 4;
  }
  EXPECT_EQ(88u, groups.size());
  EXPECT_NE(';', text.front());
  EXPECT_NE(';', text.back());
}

TEST(DeviceId, CarriesTheModelLanguagesAndStatusBlock) {
  DeviceIdFields fields;
  fields.status = ChosenFields();
  const std::string id = BuildDeviceId(fields);
  EXPECT_EQ("MFG:Venspar;MDL:Venspar TQ820 d;CMD:PJL,PCLXL,NPDL,NMPS-C;CLS:PRINTER;STS:" +
                std::string(kGoldenText) + ";",
            id);
}

TEST(DeviceId, ValuesCannotBreakThePairsOrTheSize) {
  DeviceIdFields fields;
  fields.model = "A:B;C";
  fields.manufacturer = std::string(5000, 'M');
  const std::string id = BuildDeviceId(fields);
  EXPECT_NE(std::string::npos, id.find("MDL:A B C;"));
  EXPECT_LE(id.size(), kMaxDeviceIdSize);
  EXPECT_EQ(';', id.back());
  EXPECT_EQ(kStsTextSize + 1, id.size() - id.find("STS:") - 4);  // value and ";"
}

}  // namespace
}  // namespace tarnsim
