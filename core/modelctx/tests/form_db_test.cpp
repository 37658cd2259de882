/*
 * Checks the form database, a set of tables read from the [DME,1] section of a configuration file
 * that translate bin, media and other setting values and adjust the DEVMODE field bits. Most tests
 * write a section through the fixture, load it and compare mapped values or resulting bits with
 * the initial tables' behaviour. The last one goes through a model context instead, which loads
 * the same file by itself.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ctx_fixture.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/form_db.h"

using namespace ctxtest;

namespace {

// Setting IDs for Settings::Get and Set, not table positions; the tables are indexed by the
// kFormDb constants.
constexpr std::uint16_t kCollate = 18, kSource = 13, kMedia = 24;

// Holds one database at a time. Load overwrites db_ without releasing the old one, so a test that
// loads twice must call cfg_FreeFormDb in between.
class FormDbTest : public ModelPrinter {
 protected:
  // The form database of a configuration file with this [DME,1] text (none: no section).
  FormDb* Load(const char* dme) {
    std::string text = "[default]\nduplex.default=0\n";
    if (dme) text += std::string("[DME,1]\n") + dme;
    WriteCfg(text);
    // The path repeats the name in kCfgName as a wide literal; both must change together or the
    // load misses the file just written.
    db_ = cfg_LoadFormDb((std::u16string(kDriverDirWin) + u"\\VTQ8FAM.cfg").c_str(), 1);
    return db_;
  }
  void TearDown() override {
    // db_ is still null in tests that never call Load.
    cfg_FreeFormDb(db_);
    ModelPrinter::TearDown();
  }
  std::int32_t Map(int position, std::int32_t input) {
    // An unlikely start value exposes a mapping that reports success without writing its output.
    std::int32_t out = -12345;
    EXPECT_EQ(cfg_FormDbMapValue(&db_->tables[position], input, &out), 1);
    return out;
  }
  FormDb* db_ = nullptr;
};

}  // namespace

// Inputs with no entry, such as 999, pass through unchanged just like the mapped ones.
TEST_F(FormDbTest, WithoutSectionTheInitialTablesChangeNothing) {
  ASSERT_TRUE(Load(nullptr));
  EXPECT_EQ(cfg_FormDbPresent(db_), 0);
  EXPECT_EQ(db_->tableCount, 6);
  EXPECT_EQ(db_->tables[kFormDbBin].mapCount, 20);
  EXPECT_EQ(db_->tables[kFormDbMedia].mapCount, 9);
  EXPECT_EQ(db_->tables[kFormDbFields].mapCount, 18);
  Settings s;
  for (std::int32_t source : {1, 7, 14, 259, 999}) {
    s.Set(kSource, source);
    s.Set(kMedia, 2);
    s.Set(kCollate, 1);
    ASSERT_EQ(cfg_ApplyFormDbMaps(db_, s.devmode.data()), 1);
    EXPECT_EQ(s.Get(kSource), source);
    EXPECT_EQ(s.Get(kMedia), 2);
    EXPECT_EQ(s.Get(kCollate), 1);
  }
}

// A missing file gives null, unlike a file without the section, which still yields the initial
// tables.
TEST_F(FormDbTest, MissingFileGivesNoFormDatabase) {
  EXPECT_EQ(cfg_LoadFormDb(u"C:\\nowhere\\VTQ8FAM.cfg", 1), nullptr);
  EXPECT_EQ(cfg_FormDbPresent(nullptr), 0);
  EXPECT_EQ(cfg_ApplyFormDbMaps(nullptr, nullptr), -1);
}

TEST_F(FormDbTest, WindowsBinMapPrefersDifferingEntries) {
  ASSERT_TRUE(Load("bin.WindowsValue=1\n"));
  EXPECT_EQ(cfg_FormDbPresent(db_), 1);
  EXPECT_EQ(db_->tables[kFormDbBin].found, 1);
  // Six more than the initial 20. Input 14 now gives 1 instead of itself, while 500, which has no
  // entry, still passes through.
  EXPECT_EQ(db_->tables[kFormDbBin].mapCount, 26);
  Settings s;
  const std::pair<std::int32_t, std::int32_t> cases[] = {{14, 1}, {11, 4}, {7, 7}, {3, 3}, {5, 4}, {500, 500}};
  for (auto [in, want] : cases) {
    s.Set(kSource, in);
    ASSERT_EQ(cfg_ApplyFormDbMaps(db_, s.devmode.data()), 1);
    EXPECT_EQ(s.Get(kSource), want) << in;
  }
}

TEST_F(FormDbTest, WindowsMediaMap) {
  ASSERT_TRUE(Load("media.WindowsValue=0x1\n"));
  EXPECT_EQ(Map(kFormDbMedia, 2), 3);
  EXPECT_EQ(Map(kFormDbMedia, 1), 0);
  EXPECT_EQ(Map(kFormDbMedia, 13), 13);
}

// Entry names ignore case, so both TRAY2 lines count. The total is 20 + 2: inputs 15 and 16 are
// new, 7 takes over an existing entry, and the non-numeric x adds nothing.
TEST_F(FormDbTest, RepeatedEntryLinesEachMapToTheEntry) {
  ASSERT_TRUE(Load("bin.TRAY2=15\nbin.tray2=16\nbin.TRAY1=7\nbin.AUTO=x\n"));
  EXPECT_EQ(Map(kFormDbBin, 15), 3);
  EXPECT_EQ(Map(kFormDbBin, 16), 3);
  EXPECT_EQ(Map(kFormDbBin, 7), 1);  // the identity entry of AUTO now answers TRAY1
  EXPECT_EQ(Map(kFormDbBin, 3), 3);
  EXPECT_EQ(db_->tables[kFormDbBin].mapCount, 22);
}

TEST_F(FormDbTest, DefaultAnswersUnknownInputs) {
  ASSERT_TRUE(Load("bin.default=7\nmedia.default=0\n"));
  EXPECT_EQ(Map(kFormDbBin, 999), 7);
  EXPECT_EQ(Map(kFormDbBin, 1), 1);
  // A default of 0 does not replace unknown inputs, unlike the 7 given for bins.
  EXPECT_EQ(Map(kFormDbMedia, 999), 999);
}

TEST_F(FormDbTest, FieldsEntriesClearOrSetBits) {
  ASSERT_TRUE(Load("fields.MEDIATYPE=1\nfields.COPIES=2\nfields.COLOR=3\n"));
  DWORD out = 0;
  ASSERT_EQ(cfg_ApplyFormDbFields(db_, kDmMediaType | 0x800, &out), 1);
  // Value 1 cleared the media type bit and 2 set the copies bit, 0x100. The colour bit 0x800,
  // given 3, stays as it came in.
  EXPECT_EQ(out, 0x800u | 0x100u);
  cfg_FreeFormDb(db_);
  ASSERT_TRUE(Load("fields.MEDIATYPE=1\nfields.MEDIATYPE=2\n"));  // the last line counts
  ASSERT_EQ(cfg_ApplyFormDbFields(db_, 0, &out), 1);
  EXPECT_EQ(out, kDmMediaType);
}

TEST_F(FormDbTest, MergeOfTheInitialTables) {
  ASSERT_TRUE(Load(nullptr));
  DWORD out = 0;
  ASSERT_EQ(cfg_MergeFormDbFields(db_, kDmMediaType | 0x1, 0, &out), 1);
  // The media type bit is cleared, three others are added, and the unrelated bit 0x1 survives.
  EXPECT_EQ(out, 0x1u | kDmCollate | kDmResolutionBits | kDmDefaultSource);
}

// Merge 0 clears a table's bit, 1 sets it, and 2 lets the mapped collate value decide: 5 maps to
// false and sets the bit, 1 clears it.
TEST_F(FormDbTest, CollateMergeTwoFollowsTheMappedValue) {
  ASSERT_TRUE(Load("collate.merge=2\ncollate.COLLATE_FALSE=5\nmedia.merge=1\nbin.merge=0\n"));
  DWORD out = 0;
  ASSERT_EQ(cfg_MergeFormDbFields(db_, 0, 5, &out), 1);  // 5 maps to 0 (false): set
  EXPECT_EQ(out, kDmCollate | kDmResolutionBits | kDmMediaType);
  ASSERT_EQ(cfg_MergeFormDbFields(db_, kDmCollate | kDmDefaultSource, 1, &out), 1);
  EXPECT_EQ(out, kDmResolutionBits | kDmMediaType);
}

TEST_F(FormDbTest, AttributesModeAndAccessors) {
  ASSERT_TRUE(Load("bin.merge=0\nbin.merge=1\nresolution.mode=3\ncolor.mode=0x2\ncollate.mode=9\n"
                   "formdb.mode=0x101\nmedia.merge=two\n"));
  std::int16_t v = -9;
  EXPECT_EQ(cfg_GetFormDbMerge(db_, kFormDbBin, &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(cfg_GetFormDbMerge(db_, kFormDbMedia, &v), 1);
  EXPECT_EQ(v, 0);  // not a whole number: ignored
  // Positions without a merge attribute give -2, a null database -1, so callers can tell the two
  // apart.
  EXPECT_EQ(cfg_GetFormDbMerge(db_, 0, &v), -2);
  EXPECT_EQ(cfg_GetFormDbMerge(db_, 5, &v), -2);
  EXPECT_EQ(cfg_GetFormDbMerge(nullptr, 1, &v), -1);
  EXPECT_EQ(cfg_GetFormDbMode(db_, kFormDbResolution, &v), 1);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(cfg_GetFormDbMode(db_, kFormDbColor, &v), 1);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(cfg_GetFormDbMode(db_, kFormDbCollate, &v), -2);
  EXPECT_EQ(db_->tables[kFormDbCollate].mode, -1);  // collate takes no mode key
  EXPECT_EQ(db_->tables[kFormDbCollate].found, 0);
  EXPECT_EQ(cfg_IsFormDbMode1(db_), 1);  // low byte of 0x101

  const char16_t* name = nullptr;
  // Looked up by setting ID (24 is media), not by table position; setting 8 has no table.
  EXPECT_EQ(cfg_FormDbTableName(24, &name), 1);
  EXPECT_EQ(ToUtf8(name), "media");
  EXPECT_EQ(cfg_FormDbTableName(8, &name), 0);
  WCHAR* key = cfg_MakeDottedKey(u"bin", u"TRAY1");
  // The key includes the trailing equals sign, and the caller frees it.
  EXPECT_EQ(ToUtf8(key), "bin.TRAY1=");
  std::free(key);
}

TEST_F(FormDbTest, ContextLoadsTheFormDatabaseFromTheSameFile) {
  WriteCfg("[DME,1]\nformdb.mode=1\nbin.WindowsValue=1\n");
  ContextHolder c(ddd_OpenContext(Open()));
  ASSERT_TRUE(c.get());
  EXPECT_EQ(c->overrides, nullptr);  // no model or default section
  ASSERT_TRUE(c->formDb);
  EXPECT_EQ(cfg_IsFormDbMode1(c->formDb), 1);
  Settings s;
  s.Set(5201, 1);
  EXPECT_EQ(cfg_GetCatalogSetting(c.get(), s.printerData.data()), 1);
  s.Set(5201, 0);
  // The file still says mode 1, so the printer's own setting 5201 must be on as well.
  EXPECT_EQ(cfg_GetCatalogSetting(c.get(), s.printerData.data()), 0);
}
