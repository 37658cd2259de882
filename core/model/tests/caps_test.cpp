// Model capability checks: model kind, feature words and bits, custom paper
// codes, and the checks that read job settings.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model_fixture.h"
#include "tarndm/dm_core.h"
#include "tarnmodel/ddd_caps.h"

using namespace modeltest;

namespace {

// Puts the four header lines in front of the given sections, so a test spells out only the
// sections it depends on. The default format, 5632, is the first above 5631, so section 39 counts
// in these models; at 5631 its words read as zero.
std::string ModelSource(const std::string& sections, unsigned format = 5632) {
  return "title \"t\"\nversion \"T:1.0.0\"\nformat " + std::to_string(format) + "\nmodel \"M\"\n" + sections;
}

TEST(ModelCaps, ModelKindFromSection23) {
  // Bytes 0 to 3 give the kind one higher, so byte 2 is kind 3. Bytes beyond that, here 4 and 255,
  // give kind 0 rather than byte + 1.
  struct Case {
    int byte;
    int kind;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {255, 0}};
  for (const auto& c : cases) {
    ScratchDir dir;
    ASSERT_EQ(Compile(ModelSource("section 23 " + std::to_string(c.byte) + "\n"), dir.file("M.DDD")).status, 0);
    OpenModel m(dir.file("M.DDD"));
    ASSERT_EQ(m.rc, kDddOk);
    EXPECT_EQ(utl_GetModelKind(&m.primary), c.kind) << c.byte;
    EXPECT_EQ(utl_IsModelKind3Or4(&m.primary), c.kind == 3 || c.kind == 4) << c.byte;
  }
  // A file object that was never opened and a null pointer both give 0, the same answer as a byte
  // out of range.
  DddFile none;
  EXPECT_EQ(utl_GetModelKind(&none), 0);
  EXPECT_EQ(utl_GetModelKind(nullptr), 0);
}

TEST(ModelCaps, FeatureWordsOfTheSample) {
  OpenModel m(SamplePath("VTQ820D.DDD"));
  ASSERT_EQ(m.rc, kDddOk);
  ModelFeatureBits bits;
  ASSERT_EQ(utl_GetModelFeatureBits(&m.primary, &bits), 1);
  EXPECT_EQ(bits.words[0], 0x0045001Eu);
  EXPECT_EQ(bits.words[1], 0x00004583u);
  EXPECT_EQ(bits.words[2], 0x00000001u);
  // Plain masks are tested against word 0 and match when at least one of their bits is set: 0x2 |
  // 0x1 holds although 0x1 alone does not. FeatureBit(n) picks bit n % 32 of word n / 32, so 42 is
  // bit 10 of word 1 (0x4583 has 0x400 set). Number 96 would fall after words[2] and reads as
  // clear.
  struct Case {
    DWORD feature;
    bool set;
  } cases[] = {{0x2, true},           {0x1, false},          {0x400000, true},      {0x40000, true},
               {0x20000, false},      {0x2 | 0x1, true},     {FeatureBit(1), true}, {FeatureBit(0), false},
               {FeatureBit(22), true}, {FeatureBit(32), true}, {FeatureBit(33), true}, {FeatureBit(34), false},
               {FeatureBit(39), true}, {FeatureBit(40), true}, {FeatureBit(42), true}, {FeatureBit(43), false}, {FeatureBit(46), true}, {FeatureBit(64), true},
               {FeatureBit(65), false}, {FeatureBit(96), false}};
  for (const auto& c : cases) {
    // The same question goes to words already fetched and to the model itself; both must agree.
    EXPECT_EQ(utl_TestFeatureBit(&bits, c.feature), c.set) << std::hex << c.feature;
    EXPECT_EQ(utl_HasModelFeature(&m.primary, c.feature), c.set) << std::hex << c.feature;
  }
  EXPECT_FALSE(utl_TestFeatureBit(nullptr, 0x2));
  EXPECT_FALSE(utl_HasModelFeature(nullptr, 0x2));
  EXPECT_EQ(utl_GetModelFeatureBits(nullptr, &bits), 0);
  EXPECT_EQ(utl_GetModelFeatureBits(&m.primary, nullptr), 0);
}

TEST(ModelCaps, Section39CountsOnlyAbove5631) {
  OpenModel old(SamplePath("VTQ820D_F5631.DDD"));
  ASSERT_EQ(old.rc, kDddOk);
  ModelFeatureBits bits;
  ASSERT_EQ(utl_GetModelFeatureBits(&old.primary, &bits), 1);
  EXPECT_EQ(bits.words[0], 0x0045001Eu);
  EXPECT_EQ(bits.words[1], 0u);
  EXPECT_EQ(bits.words[2], 0u);

  ScratchDir dir;
  ASSERT_EQ(Compile(ModelSource("section 39 0x00000002\n"), dir.file("M.DDD")).status, 0);
  OpenModel one(dir.file("M.DDD"));
  ASSERT_EQ(one.rc, kDddOk);
  ASSERT_EQ(utl_GetModelFeatureBits(&one.primary, &bits), 1);
  EXPECT_EQ(bits.words[1], 2u);
  // A section 39 with a single item fills word 1 only; word 2 stays zero.
  EXPECT_EQ(bits.words[2], 0u);
  EXPECT_TRUE(utl_TestFeatureBit(&bits, 0xFFFF0021));  // bit 1 of word 1
}

TEST(ModelCaps, CustomPaperCodes) {
  // The 20 slots lie in two separate code ranges: 262 to 266 are slots 0 to 4 (code - 262), and
  // 287 to 301 are slots 5 to 19 (code - 282). The cases sit on both sides of each edge, and
  // 0xFFFF means no slot.
  struct Case {
    DWORD code;
    bool custom;
    WORD slot;
  } cases[] = {{256, false, 0xFFFF}, {261, false, 0xFFFF}, {262, true, 0}, {266, true, 4},
               {267, false, 0xFFFF}, {286, false, 0xFFFF}, {287, true, 5}, {301, true, 19},
               {302, false, 0xFFFF}};
  for (const auto& c : cases) {
    EXPECT_EQ(utl_IsCustomPaperCode(c.code), c.custom) << c.code;
    // Code 256 passes this wider check although it has no custom slot.
    EXPECT_EQ(utl_IsUserOrCustomPaperCode(c.code), c.custom || c.code == 256) << c.code;
    EXPECT_EQ(utl_CustomPaperSlot(c.code), c.slot) << c.code;
    // Only custom codes can be turned back from their slot, because the others share 0xFFFF.
    if (c.custom) {
      EXPECT_EQ(utl_CustomPaperCode(c.slot), c.code);
    }
  }
  EXPECT_EQ(utl_CustomPaperCode(20), 0xFFFF);
  // The range is inclusive at both ends: 5889 to 5928 is 40 IDs.
  EXPECT_TRUE(utl_IsCustomSizeDimensionId(5889));
  EXPECT_TRUE(utl_IsCustomSizeDimensionId(5928));
  EXPECT_FALSE(utl_IsCustomSizeDimensionId(5888));
  EXPECT_FALSE(utl_IsCustomSizeDimensionId(5929));
}

// The job's settings: a DEVMODE and a printer settings block.
struct Settings {
  std::vector<std::uint8_t> devmode = std::vector<std::uint8_t>(tarndm::kDriverDevmodeSize);
  std::vector<std::uint8_t> printer = std::vector<std::uint8_t>(tarndm::kPrinterDataSize);
  // Looks up the setting's row to learn its type and width, then stores the value through
  // dma_SetValue. A failed ASSERT returns from Set only, so the calling test carries on.
  void Set(WORD id, WORD value) {
    tarndm::LookupResult row;
    ASSERT_EQ(tarndm::dma_LookupId(id, devmode.data(), printer.data(), &row), 0) << id;
    // The value fills the first two bytes and the rest stay zero, so a wider type does not pick up
    // stray bytes.
    std::uint8_t v[8] = {};
    std::memcpy(v, &value, 2);
    // A nonzero presented type takes precedence over the row's own type.
    WORD type = row.presented ? row.presented : row.type;
    std::uint32_t width = 0;
    ASSERT_TRUE(tarndm::dma_TypeSize(id, type, &width));
    ASSERT_EQ(dma_SetValue(id, devmode.data(), printer.data(), type, static_cast<std::int32_t>(width), v), 0) << id;
  }
};

TEST(ModelCaps, FaxAndMailboxJobs) {
  // The fax answer needs model kind and job type together: kind 2 is fax with job type 0, kind 4
  // with 5 but not 4, and kinds 1 and 3 are not fax even with 5.
  struct Case {
    int sectionByte;  // model kind - 1
    WORD jobType;
    bool fax;
  } cases[] = {{1, 0, true}, {3, 5, true}, {3, 4, false}, {0, 5, false}, {2, 5, false}};
  for (const auto& c : cases) {
    ScratchDir dir;
    ASSERT_EQ(Compile(ModelSource("section 23 " + std::to_string(c.sectionByte) + "\n"), dir.file("M.DDD")).status, 0);
    OpenModel m(dir.file("M.DDD"));
    ASSERT_EQ(m.rc, kDddOk);
    Settings s;
    s.Set(334, c.jobType);
    EXPECT_EQ(utl_IsFaxJob(&m.primary, s.devmode.data(), s.printer.data()), c.fax) << c.sectionByte << "/" << c.jobType;
  }
  OpenModel m(SamplePath("VTQ820D.DDD"));  // feature bit 42 set
  ModelFeatureBits bits;
  utl_GetModelFeatureBits(&m.primary, &bits);
  Settings s;
  s.Set(334, 3);
  EXPECT_TRUE(pjl_IsMailboxJob(&bits, s.devmode.data(), s.printer.data()));
  s.Set(334, 2);
  EXPECT_FALSE(pjl_IsMailboxJob(&bits, s.devmode.data(), s.printer.data()));
  // Job type 3 is put back first, so the cleared feature bit is the only difference from the
  // passing check. Bit 42 is bit 42 - 32 = 10 of word 1, cleared in the local copy alone.
  s.Set(334, 3);
  bits.words[1] &= ~(1u << 10);
  EXPECT_FALSE(pjl_IsMailboxJob(&bits, s.devmode.data(), s.printer.data()));
}

TEST(ModelCaps, CustomPaperSizeSettings) {
  Settings s;
  s.Set(1863, 2100);  // custom width
  s.Set(1864, 2970);  // custom length
  WORD w = 0, l = 0;
  ASSERT_EQ(utl_GetCustomPaperSize(s.devmode.data(), s.printer.data(), &w, &l), 1);
  EXPECT_EQ(w, 2100);
  EXPECT_EQ(l, 2970);
  // Direction 0 copies the custom size out and direction 1 brings it back. Zeroing both settings
  // in between shows that the restored numbers come from the copy.
  ASSERT_EQ(utl_SyncCustomPaperSize(0, s.devmode.data(), s.printer.data()), 1);
  s.Set(1863, 0);
  s.Set(1864, 0);
  ASSERT_EQ(utl_SyncCustomPaperSize(1, s.devmode.data(), s.printer.data()), 1);
  ASSERT_EQ(utl_GetCustomPaperSize(s.devmode.data(), s.printer.data(), &w, &l), 1);
  EXPECT_EQ(w, 2100);  // went to the DEVMODE's paper width and came back
  EXPECT_EQ(l, 2970);
  // A direction other than 0 or 1, here 2, is refused with 0.
  EXPECT_EQ(utl_SyncCustomPaperSize(2, s.devmode.data(), s.printer.data()), 0);
  s.Set(5200, 7);
  EXPECT_EQ(utl_GetSetting5200(s.devmode.data(), s.printer.data()), 7);
}

}  // namespace
