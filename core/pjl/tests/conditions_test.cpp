// Record conditions and the repeat filter over records built in memory.
#include <cstring>

#include "pjl_support.h"

using namespace pjltest;

namespace {

// A condition on setting `id` with listed values of one type.
struct Cond {
  // The setting's number, as passed to Job::Set; 12 is the copies setting in these tests.
  std::uint16_t id;
  // Also decides how many bytes each listed value takes in the record.
  std::uint16_t type;
  std::vector<std::int32_t> values;
  std::uint8_t comparison;
  std::uint8_t connector;
};

// Keeps the listed values alive while the record points at them.
struct Record {
  // Holds plain pointers into `storage`, `command` and `fixed` below, so it is only usable while
  // this struct lives.
  DddPjlCommandRecord r;
  std::vector<std::vector<std::uint8_t>> storage;
  std::u16string command, fixed;
  explicit Record(const std::vector<Cond>& conds) {
    storage.reserve(conds.size());
    for (const Cond& c : conds) {
      // The same widths pjl_GetSetting uses for these types: 2 bytes for types 2 and 3, 1 for type
      // 8, 4 for the other numbers.
      const std::uint16_t width = c.type == 2 || c.type == 3 ? 2 : c.type == 8 ? 1 : 4;
      storage.emplace_back(c.values.size() * width + 1);
      // Packs the values without gaps, taking the first `width` bytes of each 32-bit number. On a
      // little-endian machine these are the low ones, so 4 as type 2 is stored as 04 00.
      for (std::size_t i = 0; i < c.values.size(); ++i) std::memcpy(storage.back().data() + i * width, &c.values[i], width);
      DddConditionEntry e;
      e.entry.functionId = c.id;
      e.entry.comparison = c.comparison;
      e.entry.value.type = c.type;
      e.entry.value.length = width;
      e.entry.value.count = static_cast<WORD>(c.values.size());
      // An empty list gets a null pointer along with count 0, which is what the case "a condition
      // without values" feeds in.
      e.entry.value.data = c.values.empty() ? nullptr : storage.back().data();
      e.connector = c.connector;
      r.conditions.push_back(std::move(e));
    }
  }
  // Members are destroyed in reverse order, so both strings are gone before `r` is. Clearing the
  // pointers first keeps `r` from being destroyed while it still refers to text it doesn't own.
  ~Record() {
    r.command.s = nullptr;
    r.fixedValue.s = nullptr;
  }
  // Keeps its own copies, so callers may pass temporaries. Change the texts only through here:
  // assigning to a string can move its buffer and leave the record pointing at the old one. An
  // empty `fix` becomes a null pointer, not an empty text.
  void Texts(const std::u16string& cmd, const std::u16string& fix = u"") {
    command = cmd;
    fixed = fix;
    r.command.s = command.data();
    r.fixedValue.s = fixed.empty() ? nullptr : fixed.data();
  }
};

class ConditionTest : public PjlTest {};

TEST_F(ConditionTest, ConnectorsAndComparisons) {
  Job job;
  job.Set(12, 2, 4);   // copies 4
  job.Set(18, 2, 1);   // collate
  // Setting 1333 is not set here, so the two bool cases rely on its starting value in Job; the
  // equality case needs that to be 0.
  job.Set(16, 2, 2);   // duplex 2
  PjlJobContext ctx = job.Context();
  // Connector 0 is only a placeholder; the table passes both through `with`, which changes a copy
  // and leaves these as they are.
  const Cond copies4{12, 2, {4}, 1, 0}, copies5{12, 2, {5}, 1, 0};
  auto with = [](Cond c, std::uint8_t connector) {
    c.connector = connector;
    return c;
  };
  // In the ordering cases the listed value stands on the left: comparison 3 holds for a listed 5
  // against the setting's 4. Comparison 1 needs one match in the list, while comparison 2 fails as
  // soon as one value matches, so {1, 4, 9} gives 0 and {1, 9} gives 1. In the second connector 5
  // case, the true first test skips the true second condition, and the false third one leaves 0.
  struct Case {
    const char* name;
    std::vector<Cond> conds;
    // 1 when the conditions hold, 0 when they don't, or a kPjlErr code, which is why this is not a
    // bool.
    int expected;
  } cases[] = {
      {"no conditions", {}, 1},
      {"A or B, and C end: A true skips B, C decides (true)",
       {with(copies4, 2), with(copies5, 1), with(Cond{18, 2, {1}, 1, 0}, 3)}, 1},
      {"A or B, and C end: A true skips B, C decides (false)",
       {with(copies4, 2), with(copies5, 1), with(Cond{18, 2, {0}, 1, 0}, 3)}, 0},
      {"A false or B false, C end", {with(copies5, 2), with(Cond{16, 2, {1}, 1, 0}, 1), with(copies4, 3)}, 0},
      {"A false and B end: group false", {with(copies5, 1), with(copies4, 3)}, 0},
      {"single true condition with connector 1 decides nothing", {with(copies4, 1)}, 0},
      {"single condition with connector 6, test false", {with(copies5, 6)}, 1},
      {"single condition with connector 4", {with(copies4, 4)}, 1},
      {"connector 5 inverts: a false test goes on", {with(copies5, 5), with(copies5, 3), with(copies4, 3)}, 1},
      {"connector 5 with a true test skips past the group end", {with(copies4, 5), with(copies4, 3), with(copies5, 3)}, 0},
      {"comparison 3: listed 5 greater than 4", {Cond{12, 2, {5}, 3, 4}}, 1},
      {"comparison 3: listed 4 not greater than 4", {Cond{12, 2, {4}, 3, 4}}, 0},
      {"comparison 6: listed 3 <= 4", {Cond{12, 2, {3}, 6, 4}}, 1},
      {"comparison 2 against a list holding the value", {Cond{12, 2, {1, 4, 9}, 2, 4}}, 0},
      {"comparison 2 against a list without it", {Cond{12, 2, {1, 9}, 2, 4}}, 1},
      {"comparison 1 with any listed value", {Cond{12, 2, {1, 9, 4}, 1, 4}}, 1},
      {"a condition without values", {Cond{12, 2, {}, 1, 4}}, 0},
      {"comparison 9 is invalid", {Cond{12, 2, {4}, 9, 4}}, kPjlErrComparison},
      {"type differs from the setting", {Cond{12, 3, {4}, 1, 4}}, kPjlErrTypeMismatch},
      {"connector 7", {Cond{12, 2, {4}, 1, 7}}, kPjlErrConnector},
      {"setting outside the dictionary", {Cond{0x7777, 2, {4}, 1, 4}}, kPjlErrUnavailable},
      {"ordering comparison on a bool", {Cond{1333, 1, {0}, 3, 4}}, kPjlErrBoolCompare},
      {"bool equality", {Cond{1333, 1, {0}, 1, 4}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Adds the case's name to a failure message, since all cases fail on the same line.
    Record rec(c.conds);
    EXPECT_EQ(pjl_RecordConditionsHold(&rec.r, &ctx), c.expected);
  }
}

// Calls the comparison functions directly, with equal operands where the edge matters: 4 against 4
// passes comparison 4 and fails comparison 5.
TEST_F(ConditionTest, CompareRules) {
  const std::int16_t four = 4;
  const std::uint8_t byte = 200;
  EXPECT_EQ(pjl_CompareConditionValue(2, &four, 2, 4, 2, &four, 2), 1);
  EXPECT_EQ(pjl_CompareConditionValue(2, &four, 2, 5, 2, &four, 2), 0);
  EXPECT_EQ(pjl_CompareConditionValue(8, &byte, 1, 6, 8, &byte, 1), 1);
  // Both pointers are the same, so only the differing sizes, 1 and 2, can cause the error.
  EXPECT_EQ(pjl_CompareConditionValue(8, &byte, 1, 1, 8, &byte, 2), kPjlErrSize);
  EXPECT_EQ(pjl_CompareConditionValue(7, &byte, 1, 1, 7, &byte, 1), kPjlErrValueType);
  // For text the sizes 0 and 6 may differ without an error. Texts can be tested for equal or
  // unequal, but an ordering comparison is refused, as it is for bools.
  EXPECT_EQ(pjl_CompareConditionValue(6, u"A4", 0, 1, 6, u"A4", 6), 1);
  EXPECT_EQ(pjl_CompareConditionValue(6, u"A4", 0, 2, 6, u"A5", 6), 1);
  EXPECT_EQ(pjl_CompareConditionValue(6, u"A4", 0, 3, 6, u"A5", 6), kPjlErrBoolCompare);
  EXPECT_EQ(pjl_CompareSigned(5, -3, 2), 1);
  // The same comparison 5 as in the line above, but the bits of a negative number now count as a
  // very large one, so it is no longer below 2.
  EXPECT_EQ(pjl_CompareUnsigned(5, 0xFFFFFFFFu, 2), 0);
  EXPECT_EQ(pjl_CompareSigned(13, 1, 1), kPjlErrComparison);
}

TEST_F(ConditionTest, RepeatFilter) {
  Job job;
  PjlJobContext ctx = job.Context();
  const std::uint32_t quoted = 0x40000, plain = 0;
  // None of these has conditions, so the results below depend only on the texts, the flag and the
  // filter.
  Record a({}), b({}), flagged({}), attrA({}), attrB({}), noEquals({});
  a.Texts(u"@PJL SET COPIES=");
  b.Texts(u"@PJL SET COPIES=");
  flagged.Texts(u"@PJL SET COPIES=");
  flagged.r.word = 1;
  // Only this value starts with a quote. Both attributes must still come down to the name @OPT=,
  // although their values A and B differ.
  attrA.Texts(u"@PJL SET JOBATTR=", u"\"@OPT=A");
  attrB.Texts(u"@PJL SET JOBATTR=", u"@OPT=B");
  noEquals.Texts(u"@PJL SET JOBATTR=", u"@FLAG");

  // option bit clear: everything is written, nothing remembered
  PjlRecordFilter open;
  // The result reads as "leave this record out": 0 lets it be written, 1 skips it.
  EXPECT_EQ(pjl_IsRecordWritten(&a.r, &ctx, &open, plain), 0);
  EXPECT_EQ(pjl_IsRecordWritten(&b.r, &ctx, &open, plain), 0);
  EXPECT_EQ(open.remembered, 0u);

  // option bit set: the first is remembered and skipped, its twin skipped
  PjlRecordFilter once;
  once.options = 1;
  EXPECT_EQ(pjl_IsRecordWritten(&a.r, &ctx, &once, plain), 1);
  EXPECT_EQ(std::u16string(once.lastCommand), u"@PJL SET COPIES=");
  EXPECT_EQ(pjl_IsRecordWritten(&b.r, &ctx, &once, plain), 1);
  // in the quoted set, attributes count by name up to '=' (without the quote)
  EXPECT_EQ(pjl_IsRecordWritten(&attrA.r, &ctx, &once, quoted), 1);
  EXPECT_EQ(std::u16string(once.lastAttribute), u"@OPT=");
  EXPECT_EQ(pjl_IsRecordWritten(&attrB.r, &ctx, &once, quoted), 1);
  // Without an '=' there is no attribute name to remember, so the record is written even with the
  // option bit set.
  EXPECT_EQ(pjl_IsRecordWritten(&noEquals.r, &ctx, &once, quoted), 0);

  // the exemption flag is read from model format 1280 on
  DddFile file;
  file.formatNumber = 1280;
  flagged.r.file = &file;
  PjlRecordFilter fresh;
  fresh.options = 1;
  EXPECT_EQ(pjl_IsRecordWritten(&flagged.r, &ctx, &fresh, plain), 0);
  // One below the limit the flag is ignored, and the same record is filtered like any other.
  file.formatNumber = 1279;
  EXPECT_EQ(pjl_IsRecordWritten(&flagged.r, &ctx, &fresh, plain), 1);
  // `file` was declared after `flagged` and is destroyed before it, so the pointer is cleared
  // while its target still exists.
  flagged.r.file = nullptr;

  // remembered texts hold at most 127 characters
  Record longCmd({});
  longCmd.Texts(std::u16string(300, u'X'));
  PjlRecordFilter cut;
  cut.options = 1;
  EXPECT_EQ(pjl_IsRecordWritten(&longCmd.r, &ctx, &cut, plain), 1);
  // The string is read up to its NUL, so a size of 127 also shows that the shortened copy is
  // terminated.
  EXPECT_EQ(std::u16string(cut.lastCommand).size(), 127u);
  // The record is static because the lambda returns a reference to it; an ordinary local would be
  // gone before its `r` is used.
  EXPECT_TRUE(pjl_IsMarkerRecord(&([]() -> Record& {
    static Record m({});
    m.Texts(u"%MARK");
    return m;
  }().r)));
}

TEST_F(ConditionTest, SettingAccess) {
  Job job;
  job.Set(12, 2, 7);
  job.SetText(1831, u"Name");
  PjlJobContext ctx = job.Context();
  std::uint16_t copies = 0;
  EXPECT_EQ(pjl_GetSetting(12, &ctx, 2, &copies), 1);
  EXPECT_EQ(copies, 7);
  // Type 6 delivers a pointer and not characters, so the variable handed over is itself a pointer.
  const WCHAR* text = nullptr;
  EXPECT_EQ(pjl_GetSetting(1831, &ctx, 6, &text), 1);
  EXPECT_EQ(std::u16string(text), u"Name");
  EXPECT_EQ(pjl_GetSetting(0x7777, &ctx, 2, &copies), kPjlErrUnavailable);
  // Setting 12 was just read as type 2, so the error comes from type 9, which pjl_GetSetting has
  // no case for.
  EXPECT_EQ(pjl_GetSetting(12, &ctx, 9, &copies), kPjlErrRead);
  const std::uint16_t seven = 7, eight = 8;
  EXPECT_EQ(pjl_SettingDiffers(12, &ctx, 2, &seven), 0);
  EXPECT_EQ(pjl_SettingDiffers(12, &ctx, 2, &eight), 1);
  EXPECT_EQ(pjl_SettingDiffers(1831, &ctx, 6, u"Name"), 0);
  // 102 is expected for a setting holding text, 101 for 1865, which this test never sets, and 103
  // for a setting that is a number.
  EXPECT_EQ(pjl_ProbeTextSetting(1831, &ctx), 102);
  EXPECT_EQ(pjl_ProbeTextSetting(1865, &ctx), 101);
  EXPECT_EQ(pjl_ProbeTextSetting(12, &ctx), 103);
}

}  // namespace
