// Paper and media checks: size ranges of sources and bins, the custom size
// against a source (straight and turned), size-range records, the check
// kinds and the custom-size limit.

#include "cst_fixture.h"

namespace csttest {
namespace {

using namespace tarncst;

// A source whose range is 100-297 x 148-432 mm and which lists the custom
// sizes, and one that does not list them.
constexpr const char* kMediaExtra = R"(
pair @t_rg 1000 1480 2970 4320
record source @t_src id 9
  name  "Test tray"
  range @t_rg
  value 9
  item  262
end
record source @t_src_nocustom id 10
  name  "Test tray without custom sizes"
  range @t_rg
  value 10
  item  9
end
)";

class Media : public CstTest {
 protected:
  void SetUp() override {
    CstTest::SetUp();
    UseModel(tarn::testing::SampleModelSource() + kMediaExtra);
    // The output paper follows setting 8, which holds custom paper 1; the
    // source is taken from setting 265.
    Set(262, 3, 267);
    Set(8, 2, 262);
    Set(265, 3, 9);
  }
  void Custom(WORD slot, WORD width, WORD length) {
    Set(static_cast<WORD>(5889 + slot), 3, width);
    Set(static_cast<WORD>(5909 + slot), 3, length);
  }
  WORD Check(BYTE comparison, WORD* bits) {
    DddTypedEntry entry;
    entry.comparison = comparison;
    entry.functionId = 13;
    const CstSettingsRef s = Settings();
    return cst_CheckCustomSizeForSource(&s, nullptr, &entry, bits);
  }
};

TEST_F(Media, SourceRanges) {
  CstSizeRange r;
  ASSERT_EQ(cst_GetSourceSizeRange(model_, 5, 9, &r), 0);
  EXPECT_EQ(r.minWidth, 1000);
  EXPECT_EQ(r.maxLength, 4320);
  EXPECT_EQ(cst_GetSourceSizeRange(model_, 5, 10, &r), kCstNoRange);
  EXPECT_EQ(cst_GetSourceSizeRange(model_, 6, 1, &r), 0);  // the main bin lists the custom sizes
  EXPECT_EQ(cst_GetSourceSizeRange(model_, 6, 2, &r), kCstNoRange);
  EXPECT_EQ(cst_GetSourceSizeRange(model_, 5, 77, &r), kCstFailed);
}

TEST_F(Media, CustomSizeAgainstTheSource) {
  struct Case {
    WORD width, length, source;
    BYTE comparison;
    WORD want;
  } cases[] = {
      {2100, 2970, 9, 7, kCstFalse},  {3000, 2000, 9, 7, kCstTrue},  {3000, 2000, 9, 10, kCstTrue},
      {3000, 2000, 9, 11, kCstFalse}, {3000, 2000, 9, 12, kCstFalse}, {2100, 2970, 9, 11, kCstFalse},
      {2100, 2970, 10, 7, kCstTrue},  {2100, 2970, 10, 12, kCstTrue},
  };
  for (const Case& c : cases) {
    Custom(0, c.width, c.length);
    Set(265, 3, c.source);
    WORD bits = 0xFFFF;
    EXPECT_EQ(Check(c.comparison, &bits), c.want) << c.width << "x" << c.length << " " << int(c.comparison);
    EXPECT_EQ(bits, c.want == kCstTrue ? (kInvPaper8 | kInvPaper262 | kInvSource265) : 0) << int(c.comparison);
  }
}

TEST_F(Media, SizeRangeRecordNeedsACustomPaper) {
  const CstSettingsRef s = Settings();
  const std::int16_t custom1 = 262;
  const WORD range = static_cast<const DddOptionRecord*>(ValueRecord(8, &custom1))->sizeRangeId;
  ASSERT_NE(range, 0);
  WORD bits = 0;
  Custom(0, 100, 100);
  EXPECT_EQ(cst_CheckSizeRangeRecord(&s, nullptr, range, &bits), kCstTrue);
  EXPECT_EQ(bits, kInvPaper262);
  Custom(0, 2100, 2970);
  bits = 0;
  EXPECT_EQ(cst_CheckSizeRangeRecord(&s, nullptr, range, &bits), kCstFalse);
  Set(8, 2, 9);  // a standard paper behind 267: not applicable
  Custom(0, 100, 100);
  EXPECT_EQ(cst_CheckSizeRangeRecord(&s, nullptr, range, &bits), kCstFalse);
}

TEST_F(Media, CheckKinds) {
  const CstSettingsRef s = Settings();
  const std::int16_t custom1 = 262;
  const CstItem item{8, 2, &custom1};
  // A special sheet that fits no tray: the sheet's bit and those of the
  // sources that feed it.
  Set(410, 3, 263);
  Custom(1, 100, 100);
  Set(407, 3, 4);
  Set(408, 3, 1);
  Set(409, 3, 4);
  WORD bits = 0;
  EXPECT_EQ(cst_RunMediaCheck(0, &s, &item, Record(7, FindRecord(7, 8, 0x1402)), &bits), 1);
  EXPECT_EQ(bits, kInv410 | kInv407 | kInv409);
  // The inserter check does not apply without setting 332 and clears the word.
  Set(332, TypeOf(332), 0);
  bits = 0xFFFF;
  EXPECT_EQ(cst_RunMediaCheck(0, &s, &item, Record(7, FindRecord(7, 8, 0x2402)), &bits), 0);
  EXPECT_EQ(bits, 0);
  // A fit clears the whole word, also the bits of earlier records.
  Custom(0, 2100, 2970);
  Set(265, 3, 4);
  bits = 0x0F0F;
  EXPECT_EQ(cst_RunMediaCheck(0, &s, &item, Record(7, FindRecord(7, 8, 0x0402)), &bits), 0);
  EXPECT_EQ(bits, 0);
  Custom(0, 100, 100);
  EXPECT_EQ(cst_RunMediaCheck(0, &s, &item, Record(7, FindRecord(7, 8, 0x0402)), &bits), 1);
  EXPECT_EQ(bits, kInvPaper8 | kInvPaper262 | kInvSource265);
  // Filtered by the evaluation mode.
  EXPECT_EQ(cst_RunMediaCheck(3, &s, &item, Record(7, FindRecord(7, 8, 0x0402)), &bits), 0);
}

TEST_F(Media, CustomSizeLimit) {
  const CstSettingsRef s = Settings();
  DddConstraintRecord* limit = Record(7, FindRecord(7, 8, 0x1002));
  ASSERT_NE(limit, nullptr);
  Custom(0, 2100, 2970);
  EXPECT_EQ(cst_RunCustomSizeLimitCheck(0, &s, nullptr, limit), 0);
  Custom(0, 500, 2970);
  EXPECT_EQ(cst_RunCustomSizeLimitCheck(0, &s, nullptr, limit), 1);
  // Custom paper 2 has a paper record of its own, with the same limits.
  Set(8, 2, 263);
  Custom(1, 2100, 2970);
  EXPECT_EQ(cst_RunCustomSizeLimitCheck(0, &s, nullptr, limit), 0);
  Custom(1, 500, 2970);
  EXPECT_EQ(cst_RunCustomSizeLimitCheck(0, &s, nullptr, limit), 1);
  Set(8, 2, 9);  // not a custom paper
  EXPECT_EQ(cst_RunCustomSizeLimitCheck(0, &s, nullptr, limit), 0);
}

TEST_F(Media, CheckKindIds) {
  CstIdRoom<20> ids;
  cst_AddCheckKindIds(0x0402, &ids.list);
  cst_AddCheckKindIds(0x1C00, &ids.list);
  cst_AddCheckKindIds(0x0002, &ids.list);
  EXPECT_EQ(Ids(ids.list), (std::vector<WORD>{262, 8, 265, 13, 411, 266}));
}

}  // namespace
}  // namespace csttest
