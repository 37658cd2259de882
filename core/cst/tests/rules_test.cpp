// Setting one value with constraints on the sample model: the hard-wired
// rules, the model layer, evaluation modes, the protected list, the mode-1
// pre-check and carrying out a resolution.

#include <cstdlib>
#include <cstring>

#include "cst_fixture.h"

namespace csttest {
namespace {

using namespace tarncst;

int g_storedStamps = 0;

int CountStamps(HANDLE, int* count, DddContext*) {
  *count = g_storedStamps;
  return 1;
}

struct Outcome {
  WORD rc = 0;
  WORD kind = 0;
  std::vector<WORD> fired7, fired8, changed;
};

class Rules : public CstTest {
 protected:
  Outcome Ask(int mode, WORD id, WORD type, const void* value, const WORD* protectedIds = nullptr,
              CstConflictReport* report = nullptr) {
    CstConflictReport own;
    CstConflictReport* r = report != nullptr ? report : &own;
    WORD* changed = nullptr;
    Outcome o;
    o.rc = cst_SetValueWithConstraints(mode, printer_, model_, devmode_.data(), printerData_.data(), protectedIds, id,
                                       type, value, r, &changed, 0);
    o.kind = r->kind;
    o.fired7 = Ids(r->fired7.list);
    o.fired8 = Ids(r->fired8.list);
    for (WORD* p = changed; p != nullptr; ++p) {
      o.changed.push_back(*p);
      if (*p == 0) break;
    }
    std::free(changed);
    return o;
  }
};

TEST_F(Rules, SourceNeedingAnInstalledOption) {
  const std::int16_t tray3 = 2;
  const WORD rec = FindRecord(7, 13, 1);
  Outcome o = Ask(0, 13, 2, &tray3);
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.kind, 1);
  EXPECT_EQ(o.fired7, std::vector<WORD>{rec});
  EXPECT_EQ(o.changed, (std::vector<WORD>{0x1001, 13, 0}));
  Set(0x1001, 1, 1);  // the lower tray unit is installed
  o = Ask(0, 13, 2, &tray3);
  EXPECT_EQ(o.kind, 0);
  EXPECT_TRUE(o.changed.empty());
}

TEST_F(Rules, EvaluationModesFilterRecords) {
  const BYTE hold = 2;
  const WORD hold16 = 2;
  struct Case {
    int mode;
    std::vector<WORD> fired;
  } cases[] = {
      {0, {FindRecord(7, 334, 0x0102), FindRecord(7, 334, 0x0202), FindRecord(7, 334, 0x4002)}},
      {1, {FindRecord(7, 334, 0x0102)}},
      {2, {FindRecord(7, 334, 0x0202)}},
      {3, {FindRecord(7, 334, 0x4002)}},
  };
  (void)hold;
  for (const Case& c : cases) {
    const Outcome o = Ask(c.mode, 334, 3, &hold16);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.fired7, c.fired) << c.mode;
    EXPECT_EQ(o.kind, 2) << c.mode;
  }
}

TEST_F(Rules, AndClauseAndRankedKinds) {
  const WORD secure = 1;
  Set(16, 2, 1);
  Set(0x010E, TypeOf(0x010E), 2);
  EXPECT_EQ(Ask(0, 334, 3, &secure).kind, 2);
  Set(0x010E, TypeOf(0x010E), 1);
  EXPECT_EQ(Ask(0, 334, 3, &secure).kind, 0);
  // Envelopes with duplex on: kind 1 and kind 3 fire, kind 1 stands.
  Set(16, 2, 2);
  const std::int16_t dl = 27;
  const Outcome o = Ask(0, 8, 2, &dl);
  EXPECT_EQ(o.kind, 1);
  EXPECT_EQ(o.fired7, (std::vector<WORD>{FindRecord(7, 8, 1), FindRecord(7, 8, 3)}));
  EXPECT_EQ(o.changed, (std::vector<WORD>{16, 8, 0}));
}

TEST_F(Rules, StampRulesOfSettingEight) {
  const std::int16_t stampPaper = 308;
  SetText(297, u"Confidential");
  Outcome o = Ask(0, 8, 2, &stampPaper);
  EXPECT_EQ(o.kind, 3);
  EXPECT_EQ(o.changed, (std::vector<WORD>{297, 8, 0}));
  SetText(297, u"");
  o = Ask(0, 8, 2, &stampPaper);
  EXPECT_EQ(o.kind, 0);
  EXPECT_TRUE(o.changed.empty());
}

TEST_F(Rules, StampCountPseudoSetting) {
  CstStampStore store;
  store.countStamps = CountStamps;
  cst_SetStampStore(&store);
  Set(321, TypeOf(321), 0);
  g_storedStamps = 32;
  Outcome o = Ask(0, 0x9001, 0, nullptr);
  EXPECT_EQ(o.kind, 8);
  EXPECT_EQ(o.changed, (std::vector<WORD>{297, 0x9001, 0}));
  g_storedStamps = 31;
  EXPECT_EQ(Ask(0, 0x9001, 0, nullptr).kind, 0);
  cst_SetStampStore(nullptr);  // no store: the count cannot be read
  EXPECT_EQ(Ask(0, 0x9001, 0, nullptr).rc, 1);
}

TEST_F(Rules, AccountModeAndMonitorRules) {
  const DWORD on = 1;
  const WORD secure = 1;
  Set(334, TypeOf(334), secure);
  Outcome o = Ask(0, 1333, 1, &on);  // no hard rule applies: the model's record decides
  EXPECT_EQ(o.kind, 2);
  EXPECT_EQ(o.fired7, std::vector<WORD>{FindRecord(7, 1333, 2)});
  o = Ask(0, 1321, 1, &on);  // reads 1333 and leaves it to the model
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.kind, 0);
  EXPECT_EQ(Ask(0, 1284, 0, nullptr).kind, 6);
}

TEST_F(Rules, ProtectedListSkipsTheModelLayer) {
  const WORD guard[] = {16, 0};
  const std::int16_t tray3 = 2;
  CstConflictReport report;
  report.kind = 5;
  ASSERT_EQ(cst_AddReportRecordNumber(0, &report, 3), 0);
  const Outcome o = Ask(0, 13, 2, &tray3, guard, &report);
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.kind, 5);  // as it was on entry
  EXPECT_EQ(o.fired7, std::vector<WORD>{3});
}

TEST_F(Rules, ModeOnePreCheckOfAConflictingStoredState) {
  // The stored state is judged on the setting's own record: let it list the
  // record of tray 3 too.
  std::string source = tarn::testing::SampleModelSource();
  const std::string head = "record setting @s_source id 13\n";
  const std::size_t at = source.find(head);
  ASSERT_NE(at, std::string::npos);
  source.insert(at + head.size(), "  constraint @c_tray3_needs_unit\n");
  UseModel(source);
  Set(13, 2, 2);  // tray 3 without its unit: a kind-1 conflict stored
  const std::int16_t tray1 = 4;
  const Outcome o = Ask(1, 13, 2, &tray1);
  EXPECT_EQ(o.rc, 0);
  EXPECT_EQ(o.kind, 0);
  EXPECT_EQ(o.fired7, std::vector<WORD>{FindRecord(7, 13, 1)});
  EXPECT_TRUE(o.changed.empty());
}

TEST_F(Rules, WithoutAPrinterNothingIsEvaluated) {
  CstConflictReport report;
  const std::int16_t tray3 = 2;
  EXPECT_EQ(cst_SetValueWithConstraints(0, nullptr, model_, devmode_.data(), printerData_.data(), nullptr, 13, 2,
                                        &tray3, &report, nullptr, 0),
            1);
  EXPECT_EQ(cst_SetValueWithConstraints(0, printer_, nullptr, devmode_.data(), printerData_.data(), nullptr, 13, 2,
                                        &tray3, &report, nullptr, 0),
            1);
}

TEST_F(Rules, ApplyRecordListAndItems) {
  const CstSettingsRef s = Settings();
  Set(13, 2, 2);
  Set(16, 2, 2);
  CstIdRoom<5> list;
  const WORD positions[] = {FindRecord(7, 13, 1), FindRecord(7, 8, 1)};
  EXPECT_EQ(cst_ApplyRecordList(1, &s, &list.list, 2, positions), kCstWritten);
  EXPECT_EQ(Get(13), 7);
  EXPECT_EQ(Get(16), 1);
  EXPECT_EQ(Ids(list.list), (std::vector<WORD>{13, 16, 262}));
  const WORD none[] = {FindRecord(7, 8, 0x0402)};
  EXPECT_EQ(cst_ApplyRecordList(1, &s, &list.list, 1, none), kCstNothingWritten);
  const WORD missing[] = {999};
  EXPECT_EQ(cst_ApplyRecordList(1, &s, &list.list, 1, missing), kCstFailed);

  const std::int16_t simplex = 1, duplex = 3;
  const char16_t name[] = u"Draft";
  const CstItem items[] = {{16, 2, &duplex}, {297, 6, name}, {13, 2, &simplex}};
  CstIdRoom<5> written;
  EXPECT_EQ(cst_SetItems(&s, &written.list, 3, items), kCstWritten);
  EXPECT_EQ(Get(16), 3);
  EXPECT_EQ(GetText(297), u"Draft");
  EXPECT_EQ(Ids(written.list), (std::vector<WORD>{16, 297, 13}));
  EXPECT_EQ(cst_SetItems(&s, &written.list, 0, nullptr), kCstNothingWritten);
  const CstItem bad[] = {{16, 9, &duplex}};
  EXPECT_EQ(cst_SetItems(&s, &written.list, 1, bad), kCstFailed);
}

}  // namespace
}  // namespace csttest
