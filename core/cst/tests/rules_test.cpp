// Setting one value with constraints on the sample model: the hard-wired
// rules, the model layer, evaluation modes, the protected list, the mode-1
// pre-check and carrying out a resolution.

#include <cstdlib>
#include <cstring>

#include <sstream>

#include "cst_fixture.h"
#include "tarncore/core_base.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarncst/cst_messages.h"
#include "tarnplat/com.h"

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

// Hold has one record for each evaluation step, each refusing it on a
// printer without its hard disk: each mode fires only its own records; with
// the disk installed none fires, in any mode.
TEST_F(Rules, EvaluationModesFilterRecords) {
  const WORD hold = 2;
  struct Case {
    int mode;
    std::vector<WORD> fired;
  } cases[] = {
      {0, {FindRecord(7, 334, 0x0102), FindRecord(7, 334, 0x0202), FindRecord(7, 334, 0x4002)}},
      {1, {FindRecord(7, 334, 0x0102)}},
      {2, {FindRecord(7, 334, 0x0202)}},
      {3, {FindRecord(7, 334, 0x4002)}},
  };
  Set(0x1003, 1, 0);  // no hard disk
  for (const Case& c : cases) {
    const Outcome o = Ask(c.mode, 334, 3, &hold);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.fired7, c.fired) << c.mode;
    EXPECT_EQ(o.kind, 2) << c.mode;
    EXPECT_EQ(o.changed, (std::vector<WORD>{0x1003, 334, 0})) << c.mode;
  }
  Set(0x1003, 1, 1);
  for (const Case& c : cases) {
    const Outcome o = Ask(c.mode, 334, 3, &hold);
    EXPECT_EQ(o.rc, 0);
    EXPECT_TRUE(o.fired7.empty()) << c.mode;
    EXPECT_EQ(o.kind, 0) << c.mode;
  }
}

// A rule on a pair of settings judges the pair whichever was chosen first:
// the second choice beside the first is refused with a warning that names
// the first (kind 7), asked about with the change that ends the conflict
// (kind 8) or not offered (kind 1); it is never let through.
TEST_F(Rules, PairsOfFinishingAndPaperAreJudgedInBothOrders) {
  struct Choice {
    WORD id, type;
    std::int64_t value;
  };
  constexpr Choice kFinisher{0x1002, 1, 1}, kNoFinisher{0x1002, 1, 0}, kA5{8, 2, 11}, kDl{8, 2, 27};
  constexpr Choice kStaple{0x0140, 3, 1}, kDualStaple{0x0140, 3, 8}, kTopHoles{0x0155, 3, 2}, kBottomHoles{0x0155, 3, 4};
  constexpr Choice kLongEdge{16, 2, 2}, kShortEdge{16, 2, 3};
  struct Case {
    const char* what;
    Choice device, first, second;
    WORD kind;  // of the second choice
  } cases[] = {
      {"A5, then staple", kFinisher, kA5, kStaple, 7},
      {"staple, then A5", kFinisher, kStaple, kA5, 8},
      {"A5, then dual staple", kFinisher, kA5, kDualStaple, 7},
      {"A5, then punch", kFinisher, kA5, kTopHoles, 7},
      {"punch, then A5", kFinisher, kTopHoles, kA5, 8},
      {"DL, then two-sided", kFinisher, kDl, kLongEdge, 7},
      {"DL, then two-sided on the short edge", kFinisher, kDl, kShortEdge, 7},
      {"two-sided, then DL", kFinisher, kLongEdge, kDl, 7},
      {"no finisher, then holes at the top", kNoFinisher, kA5, kTopHoles, 7},
      {"no finisher, then holes at the bottom", kNoFinisher, kLongEdge, kBottomHoles, 7},
      {"no finisher, then staple", kNoFinisher, kLongEdge, kStaple, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildDefaults();
    Set(c.device.id, c.device.type, c.device.value);
    Set(c.first.id, c.first.type, c.first.value);
    tarncore::FidValueHolder second;
    second.SetRaw(static_cast<std::uint64_t>(c.second.value));
    const Outcome o = Ask(0, c.second.id, c.second.type, second.bytes);
    EXPECT_EQ(o.rc, 0);
    EXPECT_EQ(o.kind, c.kind);
    EXPECT_FALSE(o.fired7.empty());
  }
  // Each choice alone (with the finisher) is free.
  for (const Choice& alone : {kA5, kDl, kStaple, kTopHoles, kLongEdge}) {
    BuildDefaults();
    Set(kFinisher.id, kFinisher.type, kFinisher.value);
    tarncore::FidValueHolder value;
    value.SetRaw(static_cast<std::uint64_t>(alone.value));
    EXPECT_EQ(Ask(0, alone.id, alone.type, value.bytes).kind, 0) << alone.id << "=" << alone.value;
  }
}

TEST_F(Rules, AndClauseAndRankedKinds) {
  const WORD secure = 1;
  Set(16, 2, 1);
  Set(0x010E, TypeOf(0x010E), 1);  // grey
  EXPECT_EQ(Ask(0, 334, 3, &secure).kind, 2);
  Set(0x010E, TypeOf(0x010E), 2);  // colour
  EXPECT_EQ(Ask(0, 334, 3, &secure).kind, 0);
  // Envelopes with duplex on: kind 7 and kind 3 fire, kind 7 stands.
  Set(16, 2, 2);
  const std::int16_t dl = 27;
  const Outcome o = Ask(0, 8, 2, &dl);
  EXPECT_EQ(o.kind, 7);
  EXPECT_EQ(o.fired7, (std::vector<WORD>{FindRecord(7, 8, 7), FindRecord(7, 8, 3)}));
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


// --- hard-rule offers ------------------------------------------------------------------------

std::u16string g_bitmapStamp;  // the stored stamp that is a bitmap stamp

int ReadStamp(HANDLE, const WCHAR* name, BYTE* definition, int, DddContext*) {
  if (name == nullptr || g_bitmapStamp != name) return 99;
  std::memset(definition, 0, tarncst::kStampDefinitionSize);
  const char16_t path[] = u"C:\\stamp.bmp";
  std::memcpy(definition + tarncst::kStampBitmapPathOffset, path, sizeof path);
  return 1;
}

std::u16string Line(UINT name, const std::u16string& value) {
  WCHAR n[256] = {};
  LoadStringW(utl_GetResourceModule(), name, n, 256);
  return std::u16string(n) + u": " + value + u"\n";
}

TEST_F(Rules, HardRuleOffers) {
  const CstSettingsRef s = Settings();
  CstStampStore store;
  store.readStamp = ReadStamp;
  cst_SetStampStore(&store);
  g_bitmapStamp = u"Logo";
  const std::int16_t stampPaper = 308, a4 = 9;
  const std::int16_t one = 1, zero = 0;
  const DWORD on = 1;
  const char16_t logo[] = u"Logo";
  const char16_t text[] = u"Draft";
  struct Case {
    WORD id;
    WORD type;
    const void* value;
    const char16_t* stamp;  // setting 297
    const char16_t* bitmap;  // setting 1857
    DWORD account;
    WORD want;
    int offer;  // 0 none, 1 stamp, 2 account mode
  } cases[] = {
      {8, 2, &stampPaper, u"Confidential", u"", 0, 0, 1},
      {8, 2, &a4, u"Confidential", u"", 0, 0, 0},
      {8, 2, &stampPaper, u"", u"", 0, 0, 0},
      {296, 2, nullptr, u"Confidential", u"", 0, 0, 1},
      {296, 2, nullptr, u"", u"", 0, 0, 0},
      {321, 2, &one, u"Confidential", u"", 0, 0, 1},
      {321, 2, &zero, u"Confidential", u"", 0, 0, 0},
      {298, 6, logo, u"", u"", 1, 0, 2},
      {298, 6, text, u"", u"", 1, 0, 0},  // a text stamp
      {298, 6, logo, u"", u"", 0, 0, 0},
      {1333, 1, &on, u"Confidential", u"C:\\logo.bmp", 0, 0, 1},
      {1333, 1, &on, u"Confidential", u"", 0, 0, 0},
      {1321, 1, &on, u"", u"", 1, 0, 0},  // the document monitor is not in use
      {16, 2, &one, u"Confidential", u"", 0, 1, 0},  // no rule: 1, no offer
  };
  for (const Case& c : cases) {
    SetText(297, c.stamp);
    SetText(1857, c.bitmap);
    Set(1333, TypeOf(1333), c.account);
    const CstItem item{c.id, c.type, c.value};
    CstResolutionOffer offer;
    offer.itemCount = 7;  // cleared on every path
    ASSERT_EQ(cst_GetHardRuleMessage(printer_, &s, &item, &offer), c.want) << c.id;
    if (c.offer == 0) {
      EXPECT_EQ(offer.firstText, nullptr) << c.id;
      EXPECT_EQ(offer.secondText, nullptr);
      EXPECT_EQ(offer.itemCount, 0);
      EXPECT_EQ(offer.items, nullptr);
      continue;
    }
    ASSERT_NE(offer.firstText, nullptr) << c.id;
    if (c.offer == 1) {
      EXPECT_EQ(std::u16string(offer.firstText), Line(kIdsStampSelectName, c.stamp));
      EXPECT_EQ(std::u16string(offer.secondText), Line(kIdsStampSelectName, u"None"));
      ASSERT_EQ(offer.itemCount, 3);
      const WORD ids[] = {297, 299, 1857};
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(offer.items[i].functionId, ids[i]);
        EXPECT_EQ(offer.items[i].type, 6);
        EXPECT_EQ(static_cast<const WCHAR*>(offer.items[i].value)[0], 0);
      }
      // Writing the items clears the stamp.
      CstIdRoom<5> written;
      EXPECT_EQ(cst_SetItems(&s, &written.list, offer.itemCount, offer.items), kCstWritten);
      EXPECT_EQ(GetText(297), u"");
      EXPECT_EQ(GetText(1857), u"");
    } else {
      EXPECT_EQ(Narrow(offer.firstText), "Account mode: On\n");
      EXPECT_EQ(Narrow(offer.secondText), "Account mode: Off\n");
      ASSERT_EQ(offer.itemCount, 1);
      EXPECT_EQ(offer.items[0].functionId, 1333);
      EXPECT_EQ(offer.items[0].type, 1);
      DWORD v = 1;
      std::memcpy(&v, offer.items[0].value, sizeof v);
      EXPECT_EQ(v, 0u);
    }
    cst_FreeResolutionOffer(&offer);
    EXPECT_EQ(offer.firstText, nullptr);
  }
}

TEST_F(Rules, LayoutRuleFollowsTheSystemRelease) {
  std::uint32_t ignored = 0;
  const int later = utl_IsLaterOsRelease(&ignored);
  ASSERT_GE(later, 0);
  const WORD three = 3, two = 2;
  const std::int16_t signedThree = 3;
  EXPECT_EQ(Ask(0, 293, 3, &three).kind, later == 0 ? 1 : 0);
  EXPECT_EQ(Ask(0, 293, 3, &two).kind, 0);
  EXPECT_EQ(Ask(0, 293, 3, nullptr).kind, 0);
  EXPECT_EQ(Ask(0, 293, 2, &signedThree).rc, 1);  // only a type-3 value is compared
}

TEST_F(Rules, StampSelectionWithAccountMode) {
  // Only the rule judges the stamp name here: a model without its record.
  UseModel(tarn::testing::SampleModelSourceWithout({298}));
  CstStampStore store;
  store.readStamp = ReadStamp;
  cst_SetStampStore(&store);
  g_bitmapStamp = u"Logo";
  const char16_t logo[] = u"Logo";
  const char16_t text[] = u"Draft";
  Set(1333, TypeOf(1333), 1);
  Outcome o = Ask(0, 298, 6, logo);
  EXPECT_EQ(o.kind, 3);
  EXPECT_EQ(o.changed, (std::vector<WORD>{1333, 298, 0}));
  // A text stamp: with an entry report of kind 3 the rule clears it to 0,
  // otherwise the rule does not run and the entry report stands.
  CstConflictReport entry;
  entry.kind = 3;
  EXPECT_EQ(Ask(0, 298, 6, text, nullptr, &entry).kind, 0);
  CstConflictReport other;
  other.kind = 5;
  EXPECT_EQ(Ask(0, 298, 6, text, nullptr, &other).kind, 5);
  CstConflictReport stored;
  stored.kind = 5;
  EXPECT_EQ(Ask(0, 298, 6, nullptr, nullptr, &stored).kind, 5);  // no value: no rule
}

// The optional component of settings 5163 and 5186, registered per test.
struct Component final : IUnknown {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

class ComponentRules : public Rules {
 protected:
  void SetUp() override {
    Rules::SetUp();
    // The model asks for the component (feature bit 43: bit 11 of the first word).
    std::string source = tarn::testing::SampleModelSource();
    const std::size_t at = source.find("\nsection 39 ");
    ASSERT_NE(at, std::string::npos);
    const std::size_t end = source.find('\n', at + 1);
    std::istringstream words(source.substr(at + 12, end - at - 12));
    std::string w0, w1;
    words >> w0 >> w1;
    char line[64];
    std::snprintf(line, sizeof line, "section 39 0x%08lX %s", std::stoul(w0, nullptr, 0) | 0x800ul, w1.c_str());
    source.replace(at + 1, end - at - 1, line);
    UseModel(source);
  }
  void TearDown() override {
    tarnplat::UnregisterComClass(tarncore::kProbeComponentClass);
    Rules::TearDown();
  }
  void Install() {
    static Component component;
    tarnplat::RegisterComClass(tarncore::kProbeComponentClass, [](IUnknown*, REFIID, void** ppv) {
      *ppv = &component;
      return S_OK;
    });
  }
};

TEST_F(ComponentRules, SettingsOfTheOptionalComponent) {
  Set(5186, TypeOf(5186), 1);
  struct Case {
    bool present;
    WORD id;
    WORD kind;
    std::vector<WORD> changed;
  } cases[] = {
      {true, 5163, 1, {5186, 5163, 0}},
      {false, 5163, 0, {}},
      {false, 5186, 6, {}},
      {true, 5186, 0, {}},
  };
  for (const Case& c : cases) {
    tarnplat::UnregisterComClass(tarncore::kProbeComponentClass);
    if (c.present) Install();
    const Outcome o = Ask(0, c.id, 0, nullptr);
    EXPECT_EQ(o.rc, 0) << c.id << " " << c.present;
    EXPECT_EQ(o.kind, c.kind) << c.id << " " << c.present;
    EXPECT_EQ(o.changed, c.changed) << c.id << " " << c.present;
  }
  // With the component present, 5163 without 5186 and with a value need nothing.
  Install();
  EXPECT_EQ(Ask(0, 5163, 0, nullptr).kind, 1);
  Set(5186, TypeOf(5186), 0);
  EXPECT_EQ(Ask(0, 5163, 0, nullptr).kind, 0);
  Set(5186, TypeOf(5186), 1);
  const DWORD on = 1;
  EXPECT_EQ(Ask(0, 5163, 1, &on).kind, 0);
  // The report of 5163 names 5186 as involved.
  CstConflictReport report;
  cst_SetValueWithConstraints(0, printer_, model_, devmode_.data(), printerData_.data(), nullptr, 5163, 0, nullptr,
                              &report, nullptr, 0);
  EXPECT_TRUE(cst_ListHasId(&report.involved.list, 5186));
}

}  // namespace
}  // namespace csttest
