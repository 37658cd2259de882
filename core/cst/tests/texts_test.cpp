// Conflict texts from the test program's own strings (each shows its ID and
// where its insertions go) and the message boxes, answered from a script.

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "cst_fixture.h"
#include "tarncore/core_base.h"
#include "tarncst/cst_messages.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/testing/msgbox_recorder.h"

namespace csttest {
namespace {

using namespace tarncst;

// Adds scripted message boxes to the settings fixture. The script of answers and the log are
// shared by the whole process, so they are emptied before and after each test; otherwise an answer
// left by one test would be taken by a box of the next.
class Texts : public CstTest {
 protected:
  void SetUp() override {
    CstTest::SetUp();
    tarnplat::ResetMessageBoxes();
  }
  void TearDown() override {
    tarnplat::ResetMessageBoxes();
    CstTest::TearDown();
  }
  // The test program's strings.
  HMODULE Own() { return GetModuleHandleW(nullptr); }
  // Formats into a fixed buffer of kValueTextChars. A refusal comes back as "<failed>", so that a
  // table row can tell it from an empty text.
  std::string Value(WORD id, const void* value, int withRange = 0, const std::int32_t* units = nullptr) {
    const CstSettingsRef s = Settings();
    WCHAR out[kValueTextChars] = {};
    if (!cst_FormatValueText(withRange, Own(), &s, out, id, value, units)) return "<failed>";
    return Narrow(out);
  }
  std::string Take(WCHAR* text) {
    std::string s = text != nullptr ? Narrow(text) : "<none>";
    std::free(text);
    return s;
  }
};

// Without a value the text is the setting's own name; with one it is the value's name, number or
// string. An empty string in 5129 still gets a text of its own, "Empty5129", instead of a blank.
TEST_F(Texts, ValueTexts) {
  const std::int16_t a4 = 9, custom = 262, tray1 = 4, copies = 3;
  const WORD tenths = 125;
  const BYTE on = 1, off = 0;
  const char16_t stamp[] = u"Draft";
  const char16_t empty[] = u"";
  const char16_t free[] = u"Note";
  // The first element chooses inches, the second a single decimal. A width of 2100 is 8.2677 in:
  // two decimals round it to 8.27, while the short form cuts to 8.2. Likewise 2970 gives 11.69 and
  // 11.6.
  const std::int32_t inch[2] = {1, 0}, inchTens[2] = {1, 1};
  SetText(5929, u"Poster");
  // The custom size is read from the stored settings, not from the value 262. Lengths are in
  // tenths of a millimetre, so 2100 reads 210.0.
  Set(5889, 3, 2100);
  Set(5909, 3, 2970);
  struct Case {
    WORD id;
    const void* value;
    int withRange;
    const std::int32_t* units;
    const char* want;
  } cases[] = {
      {8, nullptr, 0, nullptr, "Paper size"},
      {8, &a4, 0, nullptr, "A4"},
      {8, &custom, 0, nullptr, "Poster (210.0 x 297.0 mm)"},
      {8, &custom, 0, inch, "Poster (8.27 x 11.69 in)"},
      {8, &custom, 0, inchTens, "Poster (8.2 x 11.6 in)"},
      {1296, nullptr, 0, nullptr, "OnOffName"},
      {1299, &on, 0, nullptr, "OnOffOn"},
      {1301, &off, 0, nullptr, "OnOffOff"},
      {286, nullptr, 0, nullptr, "Name286"},
      {298, nullptr, 0, nullptr, "StampName"},
      {298, stamp, 0, nullptr, "Draft"},
      {5129, empty, 0, nullptr, "Empty5129"},
      {5129, free, 0, nullptr, "Note"},
      {12, &copies, 0, nullptr, "3"},
      {268, &tenths, 0, nullptr, "12.5"},
      {327, nullptr, 0, nullptr, "Cover paper size+305"},
      {13, &tray1, 0, nullptr, "Tray 1 (bypass)"},
      {13, &tray1, 1, nullptr, "Tray 1 (bypass) <90.0,148.0..304.8,1200.0>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.id, c.value, c.withRange, c.units), c.want) << c.id;
  const std::int16_t unknown = 999;
  EXPECT_EQ(Value(8, &unknown), "<failed>");  // no model name
}

// A leading "!" in a model name hides the setting. Formatting it still succeeds but gives an empty
// line, and lists pass over it without a gap.
TEST_F(Texts, HiddenSettingsGiveAnEmptyLine) {
  std::string source = tarn::testing::SampleModelSource();
  const std::string name = "name      \"Two-sided printing\"";
  const std::size_t at = source.find(name);
  // std::string::replace throws for a position of npos, so a sample model with a changed name has
  // to stop the test here.
  ASSERT_NE(at, std::string::npos);
  source.replace(at, name.size(), "name      \"!Two-sided\"");
  UseModel(source);
  const CstSettingsRef s = Settings();
  const std::int16_t dup = 2;
  // Starts non-empty, so the check for an empty line proves that the call wrote the terminator.
  WCHAR line[kSettingLineChars] = {u'x'};
  ASSERT_TRUE(cst_FormatSettingLine(0, Own(), &s, line, 16, &dup, nullptr));
  EXPECT_EQ(line[0], 0);
  ASSERT_TRUE(cst_FormatSettingLine(0, Own(), &s, line, 0x010E, nullptr, nullptr));
  EXPECT_NE(line[0], 0);
  WCHAR* text = nullptr;
  const WORD ids[] = {16, 0x0140, 0};
  // The list of IDs ends at 0. Setting 16 is hidden now, so just the staple entry remains;
  // kListAlone gives the entries without a surrounding sentence.
  ASSERT_TRUE(cst_BuildChangedIdsText(&text, Own(), &s, ids, 0, kListAlone, nullptr));
  EXPECT_EQ(Take(text), "<Staple=Off>");
}

TEST_F(Texts, SettingsList) {
  // Made once for the whole test: it refers to the stored settings, so the later write to 5202
  // changes what the same `s` lists.
  const CstSettingsRef s = Settings();
  Set(16, 2, 2);
  Set(5202, 8, 1);
  WCHAR* text = nullptr;
  // Listed once; 346 and, while 5202 is 1, 270 never.
  const WORD ids[] = {16, 270, 346, 16, 0x0140, 0};
  ASSERT_TRUE(cst_BuildChangedIdsText(&text, Own(), &s, ids, 0, kIdsChangedSettings, nullptr));
  EXPECT_EQ(Take(text), "712[<Two-sided printing=Long edge><Staple=Off>]");
  // The 1 limits the list to its first entry; 0, as in the call above, sets no limit.
  ASSERT_TRUE(cst_BuildChangedIdsText(&text, Own(), &s, ids, 1, kListAlone, nullptr));
  EXPECT_EQ(Take(text), "<Two-sided printing=Long edge>");
  const WORD hidden[] = {346, 270, 0};
  ASSERT_TRUE(cst_BuildChangedIdsText(&text, Own(), &s, hidden, 0, kIdsChangedSettings, nullptr));
  EXPECT_EQ(Take(text), "");  // nothing to list: the empty text
  // With 5202 other than 1, 270 (colour mode) is listed.
  Set(5202, 8, 0);
  ASSERT_TRUE(cst_BuildChangedIdsText(&text, Own(), &s, hidden, 0, kIdsChangedSettings, nullptr));
  EXPECT_EQ(Take(text), "712[<Colour mode=Colour>]");
}

// A report of what setting `id` to `value` causes.
struct Asked {
  CstConflictReport report;
  WORD rc = 0;
};

// Reports come from two sources here: Ask lets the rules produce one, MakeReport puts one together
// by hand. Tests then often overwrite its kind or mask to reach a certain text without a setting
// that would cause it.
class Conflicts : public Texts {
 protected:
  void Ask(Asked* a, WORD id, WORD type, const void* value) {
    a->rc = cst_SetValueWithConstraints(0, printer_, model_, devmode_.data(), printerData_.data(), nullptr, id, type,
                                        value, &a->report, nullptr, 0);
  }
  // Builds a kind-8 report from two records: that of 334 supplies the conflict list, that of 8 the
  // change list. Settings 16 and 0x010E are stored first because the texts show their current
  // values. It returns void because ASSERT_EQ needs that; a failed one leaves this helper, not the
  // calling test.
  void MakeReport(Asked* a) {
    Set(16, 2, 1);
    Set(0x010E, TypeOf(0x010E), 1);  // grey
    a->report.kind = 8;
    ASSERT_EQ(cst_AddReportRecordNumber(0, &a->report, FindRecord(7, 334, 2)), 0);
    ASSERT_EQ(cst_AddReportRecordNumber(0, &a->report, FindRecord(7, 8, 8)), 0);
  }
  // `changes` selects the sentence that also lists what would be changed. extra1 is appended to
  // the conflict list and extra2 to the change list, so extra2 shows only with `changes` set.
  std::string Build(bool changes, const CstItem& item, const CstConflictReport& report,
                    const WCHAR* extra1 = nullptr, const WCHAR* extra2 = nullptr) {
    const CstSettingsRef s = Settings();
    WCHAR* text = nullptr;
    if (!cst_BuildRecordConflictText(&text, changes, Own(), &s, &item, nullptr, nullptr, extra1, extra2, &report,
                                     nullptr)) {
      return "<failed>";
    }
    return Take(text);
  }
};

TEST_F(Conflicts, ConflictTextsOfTheSample) {
  // A grey one-sided job whose report holds the secure-print record (its
  // and-clause conflicts) and the small-paper record (staple and punch off).
  const std::int16_t a5 = 11;
  Asked a;
  MakeReport(&a);
  const CstItem item{8, 2, &a5};
  const std::string conflicts = "<Two-sided printing=Off><Colour mode=Greyscale>";
  const std::string changes = "<Staple=Off><Punch=Off>";
  EXPECT_EQ(Build(true, item, a.report), "705[Paper size|A5|" + conflicts + "|" + changes + "]");
  EXPECT_EQ(Build(false, item, a.report), "701[Paper size|A5|" + conflicts + "]");
  EXPECT_EQ(Build(true, item, a.report, u"+one", u"+two"),
            "705[Paper size|A5|" + conflicts + "+one|" + changes + "+two]");
  // Without a value there is nothing to put in the value's place, so sentences 724 and 725 stand
  // in for 701 and 705.
  const CstItem stored{8, 2, nullptr};
  EXPECT_EQ(Build(false, stored, a.report), "724[Paper size|" + conflicts + "]");
  EXPECT_EQ(Build(true, stored, a.report), "725[Paper size|" + conflicts + "|" + changes + "]");
  // For 1333 without a value the sentence is 2000, which names no setting at all and has just the
  // two lists.
  const CstItem account{1333, 1, nullptr};
  EXPECT_EQ(Build(true, account, a.report), "2000[" + conflicts + "|" + changes + "]");
  // Kind 5 names the stored value of the derived finishing setting 320.
  const CstSettingsRef s = Settings();
  WCHAR* text = nullptr;
  ASSERT_TRUE(cst_BuildDerivedChangeText(&text, Own(), &s, &item, nullptr, nullptr, &a.report, nullptr));
  EXPECT_EQ(Take(text), "709[Paper size|A5|Off|" + changes + "]");
  CstConflictReport none;
  // A report without records has no changes to list, and the builder then fails instead of giving
  // a sentence with a hole in it.
  EXPECT_FALSE(cst_BuildDerivedChangeText(&text, Own(), &s, &item, nullptr, nullptr, &none, nullptr));
}

TEST_F(Conflicts, InvolvedSettingsFollowTheSubConditions) {
  // Secure print of a grey one-sided job: the and-clause lists both
  // settings; the involved mask adds the paper source with its range.
  Set(16, 2, 1);
  Set(0x010E, TypeOf(0x010E), 1);  // grey
  Set(13, 2, 4);
  const WORD secure = 1;
  Asked a;
  Ask(&a, 334, 3, &secure);
  ASSERT_EQ(a.report.kind, 2);
  // Overwrites the mask the rules left, to test the text alone. Both paper source and paper size
  // are flagged, yet the size does not appear in the list: it is the item the sentence is about.
  a.report.involvedMask = kInvSource13 | kInvPaper8;
  const CstItem item{8, 3, nullptr};
  EXPECT_EQ(Build(false, item, a.report),
            "724[Paper size|<Two-sided printing=Off><Colour mode=Greyscale>"
            "<Paper source=Tray 1 (bypass) <90.0,148.0..304.8,1200.0>>]");
}

// A corner staple beside "Fold and staple" is refused whichever is chosen
// last, and each message names the other choice by the model's names: the
// fold, which the lists otherwise leave out, when it is the only reason.
TEST_F(Conflicts, AFoldAndStapleRefusalNamesItsReasonInBothOrders) {
  Set(0x1002, 1, 1);  // the finisher
  // Held wide enough for any stored width (little-endian).
  const std::uint64_t corner = 1;
  const std::uint64_t stitch = 2;
  struct Order {
    const char* name;
    WORD first, second;
    std::uint64_t firstValue, secondValue;
    std::string expected;
  } orders[] = {
      {"staple last", 342, 0x0140, stitch, corner, "701[Staple|Top left|<Folding=Fold and staple>]"},
      {"fold last", 0x0140, 342, corner, stitch, "701[Folding|Fold and staple|<Staple=Top left>]"},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.name);
    // Both settings go back to 0 first, or the first choice of the row before would still be
    // stored and conflict as well.
    Set(342, TypeOf(342), 0);
    Set(0x0140, TypeOf(0x0140), 0);
    Set(o.first, TypeOf(o.first), static_cast<std::int64_t>(o.firstValue));
    Asked a;
    Ask(&a, o.second, TypeOf(o.second), &o.secondValue);
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(a.report.kind, 7);
    // The refused choice is named from this item, the reason from the stored settings. That is why
    // the two expected texts swap their halves when the order is swapped.
    const CstItem item{o.second, TypeOf(o.second), &o.secondValue};
    EXPECT_EQ(Build(false, item, a.report), o.expected);
  }
}

// With no finisher the rule gives kind 7, whose text lists the reason. The loop then changes only
// the kind of that report: 10 and 11 share sentence 708, 12 and 13 share 4733, and those name the
// setting and its value without a list.
TEST_F(Conflicts, KindTexts) {
  const CstSettingsRef s = Settings();
  const WORD staple = 1;
  Asked a;
  Ask(&a, 0x0140, 3, &staple);  // no finisher installed
  ASSERT_EQ(a.report.kind, 7);
  const CstItem item{0x0140, 3, &staple};
  WCHAR* text = nullptr;
  ASSERT_TRUE(cst_BuildKindText(&text, Own(), &s, &item, nullptr, nullptr, &a.report, nullptr));
  EXPECT_EQ(Take(text), "710[Staple|<Finisher=None>]");
  struct Case {
    WORD kind;
    const char* want;
  } cases[] = {{10, "708[Staple|Top left]"}, {11, "708[Staple|Top left]"}, {12, "4733[Staple|Top left]"},
               {13, "4733[Staple|Top left]"}};
  for (const Case& c : cases) {
    a.report.kind = c.kind;
    ASSERT_TRUE(cst_BuildKindText(&text, Own(), &s, &item, nullptr, nullptr, &a.report, nullptr)) << c.kind;
    EXPECT_EQ(Take(text), c.want);
  }
  // A name and value given by the caller replace those of the model. The report still has kind 13
  // from the last pass of the loop, hence sentence 4733.
  ASSERT_TRUE(cst_BuildKindText(&text, Own(), &s, &item, u"Name", u"Value", &a.report, nullptr));
  EXPECT_EQ(Take(text), "4733[Name|Value]");
}

// Kinds 16 and 17 name the setting and its value before the list; 18 and 19 show the list alone.
// 20 lies past the last kind and must fail.
TEST_F(Conflicts, MessageKinds16To19) {
  const CstSettingsRef s = Settings();
  const std::int16_t a4 = 9;
  const CstItem item{8, 2, &a4};
  const WORD ids[] = {16, 0};
  struct Case {
    int kind;
    const char* want;
  } cases[] = {{16, "716[Paper size|A4|<Two-sided printing=Off>]"},
               {17, "715[Paper size|A4|<Two-sided printing=Off>]"},
               {18, "714[<Two-sided printing=Off>]"},
               {19, "713[<Two-sided printing=Off>]"}};
  for (const Case& c : cases) {
    WCHAR* text = nullptr;
    ASSERT_TRUE(cst_BuildConflictText(&text, c.kind, Own(), &s, &item, nullptr, nullptr, ids, nullptr)) << c.kind;
    EXPECT_EQ(Take(text), c.want);
  }
  WCHAR* text = nullptr;
  EXPECT_FALSE(cst_BuildConflictText(&text, 20, Own(), &s, &item, nullptr, nullptr, ids, nullptr));
}

TEST_F(Conflicts, ValueRecordsOfKind9) {
  const CstSettingsRef s = Settings();
  Set(0x1002, 1, 1);  // the finisher that punches
  Set(16, 2, 2);
  const WORD topEdge = 2;  // holes along the top turn the second side on the short edge
  Asked a;
  Ask(&a, 0x0155, 3, &topEdge);
  ASSERT_EQ(a.report.kind, 9);
  std::u16string changes;
  // The changes of a kind-9 report come from records that carry a value, and are listed only when
  // kind 9 is asked for. Asking the same report for kind 8 succeeds and appends nothing.
  ASSERT_TRUE(cst_AppendChangeList(&changes, Own(), &s, &a.report, 9, nullptr));
  EXPECT_EQ(Narrow(changes.c_str()), "<Two-sided printing=Short edge>");
  // The call appends to the string, so it has to be emptied for the second check to mean anything.
  changes.clear();
  ASSERT_TRUE(cst_AppendChangeList(&changes, Own(), &s, &a.report, 8, nullptr));
  EXPECT_TRUE(changes.empty());
  tarnplat::PushMessageBoxAnswer(IDOK);
  EXPECT_EQ(cst_ShowValueConflict(nullptr, &s, nullptr, &a.report), kCstValueShown);
  EXPECT_EQ(tarnplat::PendingMessageBoxAnswers(), 0u);  // one box took the answer
}

// Checks both the result and the number of boxes for each kind. The button does not decide alone:
// OK on kind 2 still refuses, OK on kind 7 cancels, and Cancel gives "refused" for kinds 3 and 5
// but "cancelled" for 8.
TEST_F(Conflicts, DispatchWithScriptedAnswers) {
  const CstSettingsRef s = Settings();
  const std::int16_t a5 = 11;
  Asked a;
  MakeReport(&a);
  const CstItem item{8, 2, &a5};
  struct Case {
    WORD kind;
    int answer;  // 0: no box
    WORD want;
  } cases[] = {
      {0, 0, kCstResolveGoOn},       {4, 0, kCstResolveGoOn},           {9, 0, kCstResolveGoOn},
      {2, IDOK, kCstResolveRefused}, {3, IDOK, kCstResolveGoOn},        {3, IDCANCEL, kCstResolveRefused},
      {8, IDOK, kCstResolveGoOn},    {8, IDCANCEL, kCstResolveCancelled}, {8, IDNO, kCstResolveCancelled},
      {7, IDOK, kCstResolveCancelled}, {10, IDOK, kCstResolveRefused},  {13, IDOK, kCstResolveRefused},
      {5, IDOK, kCstResolveGoOn},    {5, IDCANCEL, kCstResolveRefused}, {6, 0, kCstFailed},
  };
  for (const Case& c : cases) {
    a.report.kind = c.kind;
    // Drops the spare answer that the row before left over; it would otherwise be the first one
    // taken in this row.
    tarnplat::ResetMessageBoxes();
    if (c.answer != 0) tarnplat::PushMessageBoxAnswer(c.answer);
    tarnplat::PushMessageBoxAnswer(IDHELP);  // left over unless a second box is shown
    EXPECT_EQ(cst_ShowResolutionMessage(nullptr, &s, &item, nullptr, nullptr, nullptr, nullptr, &a.report), c.want)
        << c.kind;
    // One answer must remain in every row. For kind 3, two are pushed and its box takes one; for
    // kind 0 only the spare is pushed and no box takes it. A missing box would leave two, a second
    // box none.
    EXPECT_EQ(tarnplat::PendingMessageBoxAnswers(), 1u) << c.kind;
  }
}

TEST_F(Conflicts, Kind2WarningHiddenByFeature48) {
  std::string source = tarn::testing::SampleModelSource();
  // The leading newline ties the match to the start of a line, so the line itself begins at at +
  // 1. The newline at its end is not part of the replaced range.
  const std::size_t at = source.find("\nsection 39 ");
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = source.find('\n', at + 1);
  std::string line = source.substr(at + 1, end - at - 1);
  // Feature bits count from 32: bit 48 is bit 16 of the first word.
  std::istringstream words(line.substr(std::string("section 39 ").size()));
  std::string w0, w1;
  words >> w0 >> w1;
  // 48 - 32 = 16, and 1 << 16 is 0x10000. The OR keeps the other features of the sample model, and
  // base 0 lets stoul accept the 0x prefix.
  const unsigned long first = std::stoul(w0, nullptr, 0) | 0x10000ul;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "section 39 0x%08lX %s", first, w1.c_str());
  source.replace(at + 1, end - at - 1, buffer);
  UseModel(source);
  const CstSettingsRef s = Settings();
  CstConflictReport report;
  report.kind = 2;
  const WORD secure = 1;
  const CstItem item{334, 3, &secure};
  tarnplat::PushMessageBoxAnswer(IDOK);
  EXPECT_EQ(cst_ShowResolutionMessage(nullptr, &s, &item, nullptr, nullptr, nullptr, nullptr, &report),
            kCstResolveRefused);
  // The scripted OK is still pending, so no box came up. The feature silences the warning only:
  // the choice is refused all the same.
  EXPECT_EQ(tarnplat::PendingMessageBoxAnswers(), 1u);  // nothing shown
}

TEST_F(Conflicts, DefaultsRangeAndAskBoxes) {
  const CstSettingsRef s = Settings();
  const WORD ids[] = {16, 0x0140, 0};
  struct Case {
    int answer;
    WORD want;
  } defaults[] = {{IDOK, kCstOk}, {IDCANCEL, kCstDefaultsCancelled}};
  for (const Case& c : defaults) {
    tarnplat::PushMessageBoxAnswer(c.answer);
    EXPECT_EQ(cst_ShowDefaultsConflict(nullptr, model_, devmode_.data(), printerData_.data(), ids, 2), c.want);
  }
  const WORD hidden[] = {346, 0};
  tarnplat::PushMessageBoxAnswer(IDCANCEL);
  // 346 is never listed, so there is nothing to ask. The result is kCstOk although a Cancel is
  // waiting, and that Cancel stays in the queue.
  EXPECT_EQ(cst_ShowDefaultsConflict(nullptr, model_, devmode_.data(), printerData_.data(), hidden, 0), kCstOk);
  EXPECT_EQ(tarnplat::PendingMessageBoxAnswers(), 1u);  // nothing to show
  EXPECT_EQ(cst_ShowDefaultsConflict(nullptr, nullptr, devmode_.data(), printerData_.data(), ids, 2), kCstFailed);
  // Removes the unused Cancel, which the next box would otherwise take in place of its own answer.
  tarnplat::ResetMessageBoxes();

  tarnplat::PushMessageBoxAnswer(IDOK);
  // False means that the box was shown, true that it was not. With no name passed in, the model's
  // name for setting 16 is used; 999 below has none, so no box can be built.
  EXPECT_FALSE(cst_ShowIdConflict(nullptr, &s, 10, 0, 16, nullptr, 4, -5, 120, nullptr));  // shown
  EXPECT_EQ(tarnplat::PendingMessageBoxAnswers(), 0u);
  EXPECT_TRUE(cst_ShowIdConflict(nullptr, &s, 10, 0, 999, nullptr, 4, -5, 120, nullptr));  // no name: not shown

  const std::int16_t a4 = 9;
  const CstItem item{8, 2, &a4};
  struct Ask {
    int kind;
    int answer;
    int want;
  } asks[] = {{16, IDOK, 0}, {17, IDCANCEL, 1}, {1, IDOK, 0}, {1, IDCANCEL, 1}};
  // The result is 0 for OK and 1 for Cancel. A kind without a text, such as 4 below, also returns
  // 1, so callers cannot tell it from a Cancel.
  for (const Ask& c : asks) {
    tarnplat::PushMessageBoxAnswer(c.answer);
    EXPECT_EQ(cst_AskConflictMessage(c.kind, nullptr, &s, &item, nullptr, nullptr, nullptr, ids), c.want) << c.kind;
  }
  EXPECT_EQ(cst_AskConflictMessage(4, nullptr, &s, &item, nullptr, nullptr, nullptr, ids), 1);  // no such text
}

TEST_F(Texts, ShownTextsUseTheResourceFile) {
  // The boxes take their texts from tarnres: the range line keeps the sign.
  const CstSettingsRef s = Settings();
  // Has to exist before the call whose box is read back from the log.
  tarn::testing::MessageBoxRecorder boxes;
  tarnplat::PushMessageBoxAnswer(IDOK);
  // The bounds are raw values with divisor 10: -5 reads -0.5 and 120 reads 12.0. The name passed
  // in, "Shift", takes the place of the model's name for 16.
  ASSERT_FALSE(cst_ShowIdConflict(nullptr, &s, 10, 0, 16, u"Shift", 4, -5, 120, nullptr));
  const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(Narrow(log[0].text.c_str()), "Shift can be set from -0.5 to 12.0.");
  EXPECT_EQ(Narrow(log[0].caption.c_str()), "Printer settings");
  // The masks keep the icon and button bits, so other flags of the box may change without failing
  // the test.
  EXPECT_EQ(log[0].type & (MB_ICONMASK | MB_TYPEMASK), static_cast<UINT>(MB_ICONWARNING | MB_OK));
}

}  // namespace
}  // namespace csttest
