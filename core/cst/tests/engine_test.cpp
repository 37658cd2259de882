// Comparisons, conditions, clauses, kind-8 records, the walk and the apply
// step of the constraint engine.

#include <cstring>

#include "cst_fixture.h"

namespace csttest {
namespace {

using namespace tarncst;

// One call of cst_CompareValue and its expected result. The listed value is the left operand: code
// 3 holds for listed 5 against current 4 and fails for 4 against 5.
struct CompareCase {
  BYTE cmp;
  WORD listedType;
  std::int32_t listed;
  WORD currentType;
  std::int32_t current;
  WORD want;
};

TEST(Compare, Table) {
  // The type decides the ordering as well as the codes allowed. Code 5 (listed below current)
  // holds for -1 against 0 in signed type 2, but fails for 0xFFFF against 0 in type 3, which is
  // read as 65535. Type 1 takes codes 1 and 2 and refuses 3, and types 2 and 3 do not compare even
  // when both values are 1.
  const CompareCase cases[] = {
      {3, 2, 5, 2, 4, kCstTrue},        {3, 2, 4, 2, 5, kCstFalse},     {4, 4, 5, 4, 5, kCstTrue},
      {5, 2, -1, 2, 0, kCstTrue},       {5, 3, 0xFFFF, 3, 0, kCstFalse}, {6, 10, -7, 10, -7, kCstTrue},
      {2, 3, 7, 3, 7, kCstFalse},       {0, 5, 9, 5, 9, kCstTrue},       {12, 8, 4, 8, 4, kCstTrue},
      {1, 1, 1, 1, 1, kCstTrue},        {2, 1, 1, 1, 0, kCstTrue},       {3, 1, 1, 1, 0, kCstCodeNotAllowed},
      {13, 2, 1, 2, 1, kCstCodeNotAllowed}, {1, 2, 1, 3, 1, kCstTypeMismatch}, {1, 7, 1, 7, 1, kCstNotComparable},
  };
  for (const CompareCase& c : cases) {
    EXPECT_EQ(cst_CompareValue(c.cmp, c.listedType, &c.listed, c.currentType, &c.current), c.want)
        << int(c.cmp) << " " << c.listedType << " " << c.listed << " " << c.current;
  }
  const std::int32_t v = 1;
  for (WORD type : {1, 2, 3, 4, 5, 8, 10}) EXPECT_EQ(cst_CompareValue(9, type, &v, type, &v), kCstCodeNotAllowed);
  EXPECT_EQ(cst_CompareValue(1, 2, nullptr, 2, &v), kCstValueMissing);
  // Equal text in separate arrays shows that type 6 is compared by content, not by address; an
  // ordering code such as 5 is refused for it.
  const char16_t a[] = u"Draft", b[] = u"Draft", c[] = u"Drafts";
  EXPECT_EQ(cst_CompareValue(1, 6, a, 6, b), kCstTrue);
  EXPECT_EQ(cst_CompareValue(1, 6, a, 6, c), kCstFalse);
  EXPECT_EQ(cst_CompareValue(2, 6, a, 6, c), kCstTrue);
  EXPECT_EQ(cst_CompareValue(5, 6, a, 6, c), kCstCodeNotAllowed);
}

// Records compiled into the sample at test time.
constexpr const char* kExtra = R"(
record value-list @t_vl12
  type    3
  element 1 2
end
record value-list @t_vl123
  type    2
  element 1 2 3
end
record constraint @t_ne_list
  trigger 16 eq i16 1
  flags   2
  text    "t_ne_list"
  when    262 ne vlist @t_vl12 join end
end
record constraint @t_or_skip
  trigger 16 eq i16 1
  flags   2
  text    "t_or_skip"
  when    16 eq i16 1 join or
  when    0x1002 gt bool 1 join end
  when    16 eq i16 3 join and
  when    16 eq i16 1 join end
end
record constraint @t_and_skip
  trigger 16 eq i16 1
  flags   2
  text    "t_and_skip"
  when    16 eq i16 3 join and
  when    0x1002 gt bool 1 join end
  when    16 eq i16 1 join end
end
record constraint @t_last_and
  trigger 16 eq i16 1
  flags   2
  text    "t_last_and"
  when    16 eq i16 1 join and
end
record constraint @t_nocond
  trigger 16 eq i16 3
  flags   4
  text    "t_nocond"
end
record constraint @t_three
  trigger 16 eq vlist @t_vl123
  flags   2
  text    "t_three"
  when    16 le i16 0 join end
end
record follow @t_follow
  trigger 16 eq i16 1
  flags   2
  text    "t_follow"
  when    16 eq i16 1 join end
end
)";

// Runs the engine on the sample model with the kExtra records compiled in. Tests find those
// records by their text, so they do not depend on the positions the compile gives them.
class Engine : public CstTest {
 protected:
  void SetUp() override {
    CstTest::SetUp();
    UseModel(tarn::testing::SampleModelSource() + kExtra);
  }
  // Returns 0 when no record of the kind has the text. The records loaded on the way stay in
  // records_ until the test ends.
  WORD Find(int kind, const char* text) {
    for (WORD p = 1; p < 200; ++p) {
      DddConstraintRecord* r = Record(kind, p);
      if (r == nullptr) return 0;
      if (Narrow(r->text.s) == text) return p;
    }
    return 0;
  }
  // Evaluates one record for the change 16 := value.
  WORD Eval(int kind, const char* text, std::int16_t value, int selector = 0) {
    DddConstraintRecord* r = Record(kind, Find(kind, text));
    EXPECT_NE(r, nullptr) << text;
    if (r == nullptr) return 99;
    const CstSettingsRef s = Settings();
    // The new value travels in the item while the stored 16 stays as the test set it, so a record
    // can be judged against both.
    const CstItem item{16, 2, &value};
    WORD bits = 0;
    return cst_EvaluateRecord(0, 0, selector, printer_, &s, &item, r, nullptr, nullptr, nullptr, &bits);
  }
};

TEST_F(Engine, NotEqualOverAList) {
  DddConstraintRecord* r = Record(7, Find(7, "t_ne_list"));
  ASSERT_NE(r, nullptr);
  const CstSettingsRef s = Settings();
  // Not equal to a list means equal to none of its elements, here 1 and 2: stored 1 differs from 2
  // and still gives 0, while 3 gives 1.
  for (auto [stored, want] : {std::pair{3, 1}, std::pair{2, 0}, std::pair{1, 0}}) {
    Set(262, 3, stored);
    EXPECT_EQ(cst_EvaluateCondition(&s, nullptr, &r->conditions[0].entry, nullptr, nullptr), want) << stored;
  }
}

TEST_F(Engine, Clauses) {
  Set(16, 2, 1);
  EXPECT_EQ(Eval(7, "t_or_skip", 1), kCstFired);    // B (an error when evaluated) is never evaluated
  EXPECT_EQ(Eval(7, "t_and_skip", 1), kCstFired);   // A false: B skipped, C is the next clause
  EXPECT_EQ(Eval(7, "t_last_and", 1), kCstNotFired);  // a last "and" closes no clause
  // The trigger asks for 16 = 3 and the change is to 1, yet a record without conditions reports
  // itself as fired.
  EXPECT_EQ(Eval(7, "t_nocond", 1), kCstFiredUnconditionally);  // before any trigger test
  EXPECT_EQ(Eval(7, "t_ne_list", 2), kCstNotFired);  // the trigger does not match
}

TEST_F(Engine, KindEightFiresWhenItsTriggerIsFalseOnTheStoredSettings) {
  Set(16, 2, 1);
  EXPECT_EQ(Eval(8, "t_follow", 1, 1), kCstNotFired);
  // With 2 stored, the trigger (16 = 1) is false before the change and true for the new value, so
  // the record fires; with 1 stored, nothing has turned true. Its condition, also 16 = 1, holds
  // here only because it reads the new value from the item.
  Set(16, 2, 2);
  EXPECT_EQ(Eval(8, "t_follow", 1, 1), kCstFired);
}

TEST_F(Engine, ThreeElementTriggerFiresOnceAndOnlyForItsValues) {
  const WORD pos = Find(7, "t_three");
  DddOptionRecord value;  // a value record listing the record twice over
  value.type = tarnmodel::kKindOption;
  value.constraints7 = {pos};
  const CstSettingsRef s = Settings();
  // The condition tests listed 0 <= current, so it holds for 2, 3 and 4 alike, and it is the
  // trigger list 1, 2, 3 that keeps 4 out. A trigger with three elements still adds its record to
  // the report just once.
  for (auto [v, fires] : {std::pair<std::int16_t, bool>{2, true}, {3, true}, {4, false}}) {
    CstConflictReport report;
    const CstItem item{16, 2, &v};
    ASSERT_EQ(cst_EvaluateConstraints(0, 1, 0, printer_, &s, &item, &report, &value, nullptr, nullptr), 0);
    EXPECT_EQ(report.fired7.list.count, fires ? 1 : 0) << v;
    EXPECT_EQ(report.kind, fires ? 2 : 0) << v;
  }
}

TEST_F(Engine, ApplyTargetsWithDefaultMarkersAndTheFirstWriteRule) {
  const CstSettingsRef s = Settings();
  // 0x8001 writes the model default of setting 8 (A4, 9) into 262.
  Set(262, 3, 1);
  DddConstraintRecord* env = Record(7, FindRecord(7, 8, 1));
  ASSERT_NE(env, nullptr);
  CstIdRoom<5> list;
  EXPECT_EQ(cst_ApplyRecordTargets(&s, env, &list.list), kCstWritten);
  EXPECT_EQ(Get(262), 9);
  EXPECT_EQ(Get(16), 1);
  EXPECT_EQ(Ids(list.list), (std::vector<WORD>{16, 262}));
  // Flags exactly 3: a target already written stays.
  DddConstraintRecord* keep = Record(7, FindRecord(7, 8, 3));
  ASSERT_NE(keep, nullptr);
  // The shared list already names 16 from the call before, so 16 keeps its 1. The result is
  // kCstWritten all the same, so it does not tell that this target was skipped.
  EXPECT_EQ(cst_ApplyRecordTargets(&s, keep, &list.list), kCstWritten);
  EXPECT_EQ(Get(16), 1);
  EXPECT_EQ(cst_ApplyRecordTargets(&s, keep, nullptr), kCstWritten);  // a private list: written
  EXPECT_EQ(Get(16), 3);
  // 0x8000 writes the model default of the target's own setting.
  Set(13, 2, 2);
  DddConstraintRecord* tray = Record(7, FindRecord(7, 13, 1));
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(cst_ApplyRecordTargets(&s, tray, nullptr), kCstWritten);
  EXPECT_EQ(Get(13), 7);
  DddConstraintRecord* none = Record(7, Find(7, "t_three"));
  EXPECT_EQ(cst_ApplyRecordTargets(&s, none, nullptr), kCstNothingWritten);
}

TEST_F(Engine, ApplyModeWalkWritesTheTargetsOfFiredRecords) {
  Set(16, 2, 2);
  Set(262, 3, 1);
  const std::int16_t dl = 27;
  DddRecord* value = ValueRecord(8, &dl);
  ASSERT_NE(value, nullptr);
  const CstSettingsRef s = Settings();
  const CstItem item{8, 2, &dl};
  CstIdRoom<5> targets;
  ASSERT_EQ(cst_EvaluateConstraints(0, 0, 0, printer_, &s, &item, nullptr, value, &targets.list, nullptr), 0);
  EXPECT_EQ(Get(16), 1);  // the envelope record wrote simplex; the record of flags 3 no longer fires
  EXPECT_EQ(Get(262), 1);  // the output paper stays as chosen
  EXPECT_EQ(Ids(targets.list), (std::vector<WORD>{16}));
  // Apply mode needs a list to collect the written IDs; without one the call returns 1.
  EXPECT_EQ(cst_EvaluateConstraints(0, 0, 0, printer_, &s, &item, nullptr, value, nullptr, nullptr), 1);
}

// The sample's small-paper rule lists its papers in the paper setting's own
// type: a list of another type never matches, whatever its numbers.
TEST_F(Engine, SampleSmallPaperRuleFiresForItsPapersWhenStapling) {
  const WORD pos = Find(7, "Small papers cannot be stapled.");
  ASSERT_NE(pos, 0);
  // This hand-made value record names the rule for all three papers, 9 included, so the outcome
  // rests on the rule's own paper list: 11 and 27 fire, 9 does not. Each round uses a new report,
  // so the counts do not add up.
  DddOptionRecord value;
  value.type = tarnmodel::kKindOption;
  value.constraints7 = {pos};
  const CstSettingsRef s = Settings();
  Set(0x140, 3, 1);
  for (std::int16_t v : {11, 27, 9}) {
    CstConflictReport report;
    const CstItem item{8, 2, &v};
    ASSERT_EQ(cst_EvaluateConstraints(0, 1, 0, printer_, &s, &item, &report, &value, nullptr, nullptr), 0);
    EXPECT_EQ(report.fired7.list.count, v != 9 ? 1 : 0) << v;
  }
}

}  // namespace
}  // namespace csttest
