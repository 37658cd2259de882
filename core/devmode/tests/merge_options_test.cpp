// The conflict pass after defaults, and the option lists of settings.
#include <cstdlib>

#include "merge_support.h"
#include "tarncore/core_base.h"
#include "tarnplat/msgbox.h"
#include "tarnplat/testing/msgbox_recorder.h"

namespace dmtest {
namespace {

using tarndevmode::ConflictMemoryEntry;

// The sample model with list kinds for its two text settings (0x0129 and
// 0x0725): the pass fails on a setting whose list has kind 0.
std::string ConsistentModel() {
  // The model source is plain text, so each added line has to land inside the right setting's
  // record, directly after its name line.
  std::string source = tarn::testing::SampleModelSource();
  for (const char* name : {"Stamp name", "Form folder"}) {
    const std::string line = std::string("  name      \"") + name + "\"\n";
    const std::size_t at = source.find(line);
    EXPECT_NE(at, std::string::npos) << name;
    // The function returns a string, so the check above cannot stop it the way an ASSERT would.
    // Without this guard, npos plus the line length wraps: for the 25-character "Stamp name" line
    // it gives 24, and the text would be inserted there.
    if (at != std::string::npos) source.insert(at + line.size(), "  list-kind 3\n");
  }
  return source;
}

// Runs the conflict pass on the fixture's settings and keeps what has to survive from one pass to
// the next: lastId_ and memory_ go back into each call, while changed_ holds just the latest
// answer.
class ConflictPassTest : public MergeTest {
 protected:
  void SetUp() override {
    MergeTest::SetUp();
    UseModel(ConsistentModel());
  }
  int Pass() {
    // The list of the previous pass is released first, so a test may call this repeatedly.
    // Resetting the pointer makes a null afterwards mean that this pass handed nothing back.
    std::free(changed_);
    changed_ = nullptr;
    return dm_ResolveAllConflicts(utl_GetResourceModule(), printer_, model_, devmode_.data(), printerData_.data(),
                                  &changed_, nullptr, memory_, &lastId_);
  }
  // The list ends at a zero ID; a null list reads as empty.
  std::vector<WORD> Changed() const {
    std::vector<WORD> ids;
    for (const WORD* p = changed_; p && *p; ++p) ids.push_back(*p);
    return ids;
  }
  void TearDown() override {
    std::free(changed_);
    MergeTest::TearDown();
  }

  tarn::testing::MessageBoxRecorder boxes_;
  // Allocated by the pass, owned by the fixture and released with free.
  WORD* changed_ = nullptr;
  // Starts zeroed; an entry whose id is 0 remembers no setting.
  ConflictMemoryEntry memory_[tarndevmode::kConflictMemoryEntries] = {};
  WORD lastId_ = 0;
};

TEST_F(ConflictPassTest, DefaultsAreConsistent) {
  EXPECT_EQ(Pass(), tarndevmode::kConflictsResolved);
  EXPECT_EQ(changed_, nullptr);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

TEST_F(ConflictPassTest, SettingWithAListOfKindZeroFailsThePass) {
  // Puts back the plain sample in place of the model from SetUp, so the two text settings have
  // lists of kind 0 again.
  UseModel(tarn::testing::SampleModelSource());
  EXPECT_EQ(Pass(), tarndevmode::kConflictsFailed);
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty()) << "a failure, not a conflict";
}

// Two conflicts of the paper: a hard-wired one (the paper codes 307-310
// and a stamp, named by setting 0x0129) and one of the model's constraint
// records (envelopes print on one side), each with the change that ends it.
struct PaperConflict {
  const char* what;
  std::vector<std::pair<WORD, std::int64_t>> numbers;
  // Set in both cases; an empty text means no stamp.
  const char16_t* stamp;
  std::vector<WORD> changed;          // what the pass hands back, the paper last
  std::pair<WORD, std::int64_t> fix;  // what the caller then sets (0x0129: no stamp)
  // Passes that find the conflict again from its other setting, once the
  // paper's came back (the rule judges the pair whichever was set first).
  int otherSide = 0;
};
const PaperConflict kPaperConflicts[] = {
    {"stamp paper with a stamp", {{0x0008, 308}}, u"Draft", {0x0129, 0x0008}, {0x0129, 0}},
    {"envelope printed on both sides", {{0x0008, 27}, {0x0010, 2}}, u"", {0x0010, 0x0008}, {0x0010, 1}, 2},
};

// The pass names the settings to change but leaves the change to its caller. For the envelope,
// 0x0008 = 27 with 0x0010 = 2 yields the list 0x0010, 0x0008; once the caller sets 0x0010 to 1,
// the second call finds nothing left to do.
TEST_F(ConflictPassTest, ConflictResolvedByTheCallerTakesTwoCalls) {
  for (const PaperConflict& c : kPaperConflicts) {
    BuildDefaults();
    // Both cases conflict on 0x0008. Left over from the first case, that ID would make the second
    // case's first conflict look like a repeat.
    lastId_ = 0;
    for (const auto& [id, v] : c.numbers) SetNumber(id, v);
    SetText(0x0129, c.stamp);
    EXPECT_EQ(Pass(), tarndevmode::kConflictsChanged) << c.what;
    EXPECT_EQ(Changed(), c.changed) << c.what;
    EXPECT_EQ(lastId_, 0x0008) << c.what;
    // The caller applies the change.
    if (c.fix.first == 0x0129)
      SetText(0x0129, u"");
    else
      SetNumber(c.fix.first, c.fix.second);
    EXPECT_EQ(Pass(), tarndevmode::kConflictsResolved) << c.what;
    EXPECT_EQ(changed_, nullptr) << c.what;
  }
  EXPECT_TRUE(tarnplat::MessageBoxLog().empty());
}

// Nothing is fixed between the passes here, so the same conflict keeps returning until the pass
// gives up. The stamp case fails on its third pass; the envelope case takes two more through the
// other setting and fails on its fifth.
TEST_F(ConflictPassTest, ConflictThatComesBackIsReportedOnce) {
  for (const PaperConflict& c : kPaperConflicts) {
    BuildDefaults();
    // Empties the log so that the count of one box below holds for each case by itself.
    tarnplat::ResetMessageBoxes();
    tarnplat::StartRecordingMessageBoxes();
    lastId_ = 0;
    // Both cases end with 0x0008 remembered, so an entry kept from the first would break the check
    // for an empty memory in the second.
    for (ConflictMemoryEntry& e : memory_) e = {};
    for (const auto& [id, v] : c.numbers) SetNumber(id, v);
    SetText(0x0129, c.stamp);
    EXPECT_EQ(Pass(), tarndevmode::kConflictsChanged) << c.what;
    EXPECT_EQ(memory_[0].id, 0) << c.what << ": the first time it is only the last ID";
    EXPECT_EQ(Pass(), tarndevmode::kConflictsChanged) << c.what;
    EXPECT_EQ(memory_[0].id, 0x0008) << c.what << ": the second time in a row it is remembered";
    for (int i = 0; i < c.otherSide; ++i) EXPECT_EQ(Pass(), tarndevmode::kConflictsChanged) << c.what;
    EXPECT_EQ(Pass(), tarndevmode::kConflictsFailed) << c.what;
    EXPECT_EQ(changed_, nullptr) << c.what;
    const std::vector<tarnplat::MessageBoxCall> log = tarnplat::MessageBoxLog();
    ASSERT_EQ(log.size(), 1u) << c.what;
    EXPECT_EQ(Narrow(log[0].text.c_str()),
              "DDMID = 0x8: this setting conflicts with other settings that cannot be changed.");
    EXPECT_EQ(Narrow(log[0].caption.c_str()), "Default Set Err");
    // The type also carries bits for other things such as buttons, so just the icon bits are
    // compared.
    EXPECT_EQ(log[0].type & MB_ICONERROR, static_cast<UINT>(MB_ICONERROR));
  }
}

// --- option lists ---------------------------------------------------------------------

class OptionListTest : public MergeTest {
 protected:
  void TearDown() override {
    opt_FreeOptionList(list_);
    MergeTest::TearDown();
  }
  // The fixture owns the list: the returned pointer is good until the next Create or the
  // tear-down. A setting without a list leaves list_ null, and that null is what gets passed to
  // the next free.
  tarnui::OptionList* Create(WORD id, const void* extra = nullptr, const tarnui::UnitFlags* units = nullptr) {
    opt_FreeOptionList(list_);
    list_ = dm_CreateOptionList(printer_, model_, id, utl_GetResourceModule(), 0, extra, devmode_.data(),
                                printerData_.data(), units);
    return list_;
  }
  // A missing entry and an entry without text both read as "(none)", so a null text never reaches
  // Narrow.
  std::string Text(int n) const {
    const tarnui::OptionEntry* e = opt_GetEntry(list_, n);
    return e && e->text ? Narrow(e->text) : std::string("(none)");
  }
  // A missing entry gives -1, which the callers' 16-bit mask turns into 65535, a value that no row
  // expects.
  std::int64_t Value(int n) const {
    const tarnui::OptionEntry* e = opt_GetEntry(list_, n);
    return e ? static_cast<std::int64_t>(e->value.Raw()) : -1;
  }
  tarnui::OptionList* list_ = nullptr;
};

TEST_F(OptionListTest, PaperListShowsTheCustomSizes) {
  SetNumber(0x1703, 2000);  // slot 2 (code 264) is 200 x 250 mm
  SetNumber(0x1717, 2500);
  SetText(0x172B, u"Invoice");
  SetNumber(0x0747, 1000);  // the user-defined size
  SetNumber(0x0748, 1500);
  ASSERT_NE(Create(0x0008), nullptr);
  EXPECT_EQ(list_->kind, tarndefaults::kListEnumerated);
  // Seven standard papers, the user-defined size 256, twenty custom slots and three papers of the
  // series make 31. The slots' codes come in two runs, 262-266 at entries 8-12 and 287-301 at
  // entries 13-27, so slot 2 is entry 10.
  ASSERT_EQ(list_->count, 31);  // and the papers of the series last: B4, B5, 8.5 x 13 in
  const std::int64_t codes[] = {1, 5, 7, 8, 9, 11, 27, 256, 262, 263, 264, 265, 266, 287};
  for (int n = 0; n < 14; ++n) EXPECT_EQ(Value(n) & 0xFFFF, codes[n]) << n;
  EXPECT_EQ(Value(27) & 0xFFFF, 301);
  EXPECT_EQ(Value(30) & 0xFFFF, 14);
  EXPECT_EQ(Text(0), "Letter");
  EXPECT_EQ(Text(4), "A4");
  EXPECT_EQ(Text(7), "User-defined size (100 x 150 mm)");
  EXPECT_EQ(Text(8), "Custom Paper 1 (90 x 148 mm)");
  EXPECT_EQ(Text(10), "Invoice (200 x 250 mm)");
  EXPECT_EQ(Text(27), "Custom Paper20 (90 x 148 mm)");  // the default user name, within 14 characters
  // Sizes are stored in tenths of a millimetre: 2000 is 200 mm, and 200 / 25.4 gives 7.87 in.
  // Without unit flags the list above came out in millimetres.
  const tarnui::UnitFlags inches{1, 0};
  ASSERT_NE(Create(0x0008, nullptr, &inches), nullptr);
  EXPECT_EQ(Text(10), "Invoice (7.87 x 9.84 in)");
}

TEST_F(OptionListTest, ListsOfEachKind) {
  // 6145 is 0x1801, the tray paper setting. The sample's own record is left out because the text
  // added below defines that ID anew.
  std::string source = tarn::testing::SampleModelSourceWithout({6145});
  // A model may mark a setting of more options as two-state: the punch
  // here, which the sample lists in full.
  const std::string punch = "  name      \"Punch\"\n  list-kind 2\n";
  const std::size_t at = source.find(punch);
  ASSERT_NE(at, std::string::npos);
  source.replace(at, punch.size(), "  name      \"Punch\"\n  list-kind 1\n");
  source +=
      "record option @o_zoom_min\n  name \"Smallest\"\n  value i16 25\nend\n"
      "record option @o_zoom_max\n  name \"Largest\"\n  value i16 400\nend\n"
      "record option @o_zoom_step\n  name \"Step\"\n  value i16 5\nend\n"
      "record setting @s_zoom id 0x010C\n  name \"Zoom\"\n  list-kind 6\n  default 1\n"
      "  option @o_zoom_min @o_zoom_max @o_zoom_step\nend\n"
      "record option @o_tray_a4\n  name \"A4\"\n  value u16 9\nend\n"
      "record option @o_tray_user\n  name \"User paper\"\n  value u16 275\nend\n"
      "record setting @s_tray_paper id 0x1801\n  name \"Tray 1 paper\"\n  list-kind 2\n  default 1\n"
      "  option @o_tray_a4 @o_tray_user\nend\n";
  UseModel(source);
  SetNumber(6190, 1500);  // tray 1's user paper
  SetNumber(6205, 2500);
  struct Row {
    const char* what;
    WORD id;
    const void* extra;
    WORD kind;
    std::vector<std::int64_t> values;
    std::vector<std::string> texts;
  };
  // Names are separated by nulls and the list ends with an empty one, which the literal's own
  // terminator supplies.
  static const char16_t kFaces[] = u"Venspar Sans\0Venspar Mono\0";
  const Row rows[] = {
      {"16-bit range from the model: no step value",
       0x010C,
       nullptr,
       tarndefaults::kListRange16,
       {25, 400, 0},
       {"Smallest", "Largest", "Step"}},
      {"range from the attribute",
       0x000C,
       nullptr,
       tarndefaults::kListRange,
       {1, 9999, 1},
       {"(none)", "(none)", "(none)"}},
      {"two states of a five-option setting: its first two options",
       0x0155,
       nullptr,
       tarndefaults::kListTwoState,
       {0, 1},
       {"Off", "Left"}},
      {"an enumeration of three options: all of them",
       0x0010,
       nullptr,
       tarndefaults::kListEnumerated,
       {1, 2, 3},
       {"Off", "Long edge", "Short edge"}},
      {"tray paper with the tray's user paper",
       0x1801,
       nullptr,
       tarndefaults::kListEnumerated,
       {9, 275},
       {"A4", " (150 x 250 mm)"}},
      {"font faces the caller supplies",
       0x0131,
       kFaces,
       tarndefaults::kListEnumerated,
       {},
       {"Venspar Sans", "Venspar Mono"}},
  };
  for (const Row& r : rows) {
    ASSERT_NE(Create(r.id, r.extra), nullptr) << r.what;
    EXPECT_EQ(list_->kind, r.kind) << r.what;
    // The texts give the expected count, because the font face row lists no values: its entries
    // hold pointers.
    ASSERT_EQ(list_->count, static_cast<std::int32_t>(r.texts.size())) << r.what;
    for (std::size_t n = 0; n < r.values.size(); ++n) EXPECT_EQ(Value(n) & 0xFFFF, r.values[n]) << r.what << n;
    for (std::size_t n = 0; n < r.texts.size(); ++n) EXPECT_EQ(Text(n), r.texts[n]) << r.what << n;
  }
  // Font face entries carry their text as the value, an owned copy.
  ASSERT_NE(Create(0x0131, kFaces), nullptr);
  const auto* face = static_cast<const WCHAR*>(opt_GetEntry(list_, 1)->value.Pointer());
  ASSERT_NE(face, nullptr);
  // "Venspar Sans" and its null take 13 characters, so this is where the second name starts in the
  // caller's block.
  EXPECT_NE(face, kFaces + 13);
  EXPECT_EQ(Narrow(face), "Venspar Mono");
}

TEST_F(OptionListTest, NoListForSettingsWithoutOne) {
  for (WORD id : {WORD{0x0001}, WORD{0x0004}, WORD{0x7FFF}}) EXPECT_EQ(Create(id), nullptr) << std::hex << id;
}

}  // namespace
}  // namespace dmtest
