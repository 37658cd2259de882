// The settings details tree: the outline pass over a scripted source (which
// lines exist, their marks, what is expanded, what is pruned) and the filling
// of a tree-view control.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "res/docsheet_test_ids.h"
#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarnui/job_type_dialogs.h"
#include "tarnstore/stamps.h"
#include "tarncore/utils.h"
#include "tarndevmode/favorites.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/commctrl.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/uidriver.h"
#include "tarnplat/winspool.h"
#include "tarnplat/winuser.h"
#include "tarnui/favorites_state.h"
#include "tarnui/item_store.h"
#include "tarnui/settings_tree.h"
#include "tarnui/sheet_session.h"
#include "tarnui/testing/model_sheet.h"

namespace {

using namespace tarnui;

// Copies the digits one char at a time into UTF-16, which works because std::to_string yields
// nothing but ASCII digits and a minus sign.
std::u16string Num(long v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// Headings read "H<id>", settings are named "S<id>" unless renamed; every
// value and default is 0 unless set.
struct ScriptedSource : SettingsTreeSource {
  // Sparse on purpose: Of() reads an absent id as 0 in both maps, so a test writes down just the
  // ids that leave the baseline. Setting 16 to 2 in values alone makes it differ from its default
  // of 0.
  std::map<std::uint16_t, std::int32_t> values, defaults;
  std::map<std::uint16_t, std::u16string> names;
  // Ids listed here make String() return nullopt, which stands for a text that cannot be loaded. A
  // name starting with "!" is the other way to fail: the name itself resolves, but Line() refuses
  // the row.
  std::set<std::int32_t> missingStrings;
  // The baseline that the outline tests vary one field at a time. The expected paths hold for
  // these values, so a new default here would shift most of them.
  int mode = 1, level = 0, colourKind = 1, modelKind = 1;
  bool stampName = false, stampBitmap = false;
  // Stays empty unless a test fills it, and MarginSubtree() then reports that there is nothing to
  // hang under the margin heading.
  std::optional<OutlineItem> margins;

  std::optional<std::u16string> String(std::int32_t id) override {
    if (missingStrings.count(id)) return std::nullopt;
    return u"H" + Num(id);
  }
  std::optional<std::u16string> DisplayName(std::uint16_t fid) override {
    auto it = names.find(fid);
    return it != names.end() ? it->second : u"S" + Num(fid);
  }
  // Takes the map as a parameter so that values and defaults share one rule for absent ids. That
  // keeps an untouched setting equal to its default.
  std::int32_t Of(const std::map<std::uint16_t, std::int32_t>& m, std::uint16_t fid) {
    auto it = m.find(fid);
    return it == m.end() ? 0 : it->second;
  }
  std::optional<SettingLine> Line(const SettingsTreeNode& row) override {
    // A string id wins over the setting's own name, while the value still comes from the function
    // id. That is how a line can read "H5131 : 0": heading text in front, setting value behind.
    auto label = row.stringId != 0 ? String(row.stringId) : DisplayName(row.functionId);
    // Refuses the row when there is no label or the label starts with "!". The empty check comes
    // first because front() on an empty string is undefined.
    if (!label || (!label->empty() && label->front() == u'!')) return std::nullopt;
    // The second member tells whether value and default differ; no star is put in the text here.
    // With 16 set to 2 this gives "S16 : 2" and true, and the outline then shows "*S16 : 2".
    return SettingLine{*label + u" : " + Num(Of(values, row.functionId)),
                       Of(values, row.functionId) != Of(defaults, row.functionId)};
  }
  std::optional<std::int32_t> Value(std::uint16_t fid) override { return Of(values, fid); }
  int Mode() override { return mode; }
  int FeatureLevel() override { return level; }
  int ColourKind() override { return colourKind; }
  int ModelKind() override { return modelKind; }
  bool HasStampName() override { return stampName; }
  bool HasStampBitmap() override { return stampBitmap; }
  std::optional<OutlineItem> MarginSubtree() override { return margins; }
};

// Converts each UTF-16 unit to a single char, so the result is faithful for ASCII text alone. The
// texts compared through it in these tests are ASCII.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Every item as its path of texts, with the marked and the expanded ones.
struct Walk {
  // Filled parent first, then its children, so the vector also records the order of the outline.
  // Tests that compare order use this and not the sets.
  std::vector<std::string> all;
  // Sets let a test compare against the complete expectation in one step, whatever the order. A
  // surplus mark or open branch then fails as surely as a lacking one.
  std::set<std::string> marked, expanded;
};
void Collect(const std::vector<OutlineItem>& items, const std::string& prefix, Walk* w) {
  for (const auto& item : items) {
    const std::string path = prefix + Narrow(item.text);
    w->all.push_back(path);
    // The mark is read from the first character of the text, since an item carries no separate
    // flag for it in what the tests build. The empty check protects front().
    if (!item.text.empty() && item.text.front() == u'*') w->marked.insert(path);
    if (item.expanded) w->expanded.insert(path);
    Collect(item.children, path + "/", w);
  }
}
// Runs the outline pass from the root of the settings tree and flattens the result. The differs
// pointer may be null for callers that do not care whether anything changed.
Walk Build(ScriptedSource& source, bool* differs = nullptr) {
  Walk w;
  Collect(BuildSettingsOutline(source, SettingsTreeRoot(), differs), "", &w);
  return w;
}
// Compares whole paths, so the value and any star must be given too: "H5317/S334" does not match
// "H5317/S334 : 0".
bool Has(const Walk& w, const std::string& path) {
  for (const auto& p : w.all)
    if (p == path) return true;
  return false;
}
// rfind with position 0 is a starts-with test. The prefix is plain text, not a path segment:
// "H5317/S334 : 0" matches the line itself, and with a trailing "/" just the items below it.
bool HasUnder(const Walk& w, const std::string& prefix) {
  for (const auto& p : w.all)
    if (p.rfind(prefix, 0) == 0) return true;
  return false;
}

TEST(SettingsTreeOutline, DefaultsGiveAFoldedUnmarkedOutline) {
  ScriptedSource source;
  // Starts as true so that the false expected below must have been written by the outline pass.
  bool differs = true;
  const Walk w = Build(source, &differs);
  EXPECT_FALSE(differs);
  EXPECT_TRUE(w.marked.empty());
  EXPECT_TRUE(w.expanded.empty());
  std::vector<std::string> roots;
  // A path without a slash is a root item. Collecting them in a vector checks the order of the top
  // headings along with their presence.
  for (const auto& p : w.all)
    if (p.find('/') == std::string::npos) roots.push_back(p);
  EXPECT_EQ(roots, (std::vector<std::string>{"H5317", "H5104", "H5318", "S36894", "H5120"}));
  EXPECT_TRUE(Has(w, "H5317/S334 : 0"));
  EXPECT_FALSE(HasUnder(w, "H5317/S334 : 0/"));  // job type 0 brings nothing along
  EXPECT_FALSE(HasUnder(w, "S36894/H5121"));     // no stamp name
  EXPECT_FALSE(HasUnder(w, "H5318/S36880/H5110/H5133"));  // margins at their default
  // Setting 267 appears twice in this path: once as the group that takes its name, and once as the
  // value line inside that group.
  EXPECT_TRUE(Has(w, "H5318/S36880/S267/S267 : 0"));
}

TEST(SettingsTreeOutline, ThreeChangedSettingsAreMarkedAndOpenedUpToTheRoot) {
  ScriptedSource source;
  // The three ids lie in different branches and at different depths, which exercises the opening
  // of ancestors over one, two and three levels.
  source.values = {{16, 2}, {274, 5}, {385, 7}};
  bool differs = false;
  const Walk w = Build(source, &differs);
  EXPECT_TRUE(differs);
  EXPECT_EQ(w.marked, (std::set<std::string>{"H5317/*S16 : 2", "H5104/H5117/H5130/*S274 : 5",
                                              "H5120/H5106/*S385 : 7"}));
  // Opening reaches from the parent of a marked line up to the root. For 274 that means
  // H5104/H5117/H5130, H5104/H5117 and H5104; the marked line itself is a leaf and stays out of
  // the set.
  EXPECT_EQ(w.expanded, (std::set<std::string>{"H5317", "H5104", "H5104/H5117", "H5104/H5117/H5130", "H5120",
                                                "H5120/H5106"}));
  // A value equal to a non-zero default is not marked.
  source.values = {{16, 2}};
  // Value and default are now both 2, which shows that the mark comes from the comparison and not
  // from the value being non-zero.
  source.defaults = {{16, 2}};
  EXPECT_TRUE(Build(source).marked.empty());
}

TEST(SettingsTreeOutline, TablesFollowValuesAndModel) {
  struct Case {
    // Goes into SCOPED_TRACE, so a failure in the shared loop names the row it came from.
    const char* name;
    // Changes a fresh baseline source. A setting moved away from 0 also gets a star, which is why
    // the paths of such rows contain "*S334" or "*S321".
    std::function<void(ScriptedSource&)> set;
    std::vector<std::string> present, absent;  // paths, or prefixes ending with "/"
  };
  // The last rows cover pruning. Five refused lines take the heading H5119 with them but leave its
  // sibling H5118, and a refused group does not disturb the lines beside it. When heading text
  // 5318 cannot be had, its branch goes as a whole; "S7 : 0" without a parent is listed as absent
  // to catch a child that moved up to the root.
  const std::vector<Case> cases = {
      {"job type 3", [](ScriptedSource& s) { s.values[334] = 3; }, {"H5317/*S334 : 3/S436 : 0", "H5317/*S334 : 3/S435 : 0"}, {"H5317/*S334 : 3/S5129 : 0"}},
      {"job type 7", [](ScriptedSource& s) { s.values[334] = 7; }, {"H5317/*S334 : 7/S5130 : 0"}, {}},
      {"job type 8", [](ScriptedSource& s) { s.values[334] = 8; }, {"H5317/*S334 : 8/S5129 : 0"}, {"H5317/*S334 : 8/S5130 : 0"}},
      {"job type 9", [](ScriptedSource& s) { s.values[334] = 9; }, {"H5317/*S334 : 9"}, {"H5317/*S334 : 9/"}},
      {"no mode", [](ScriptedSource& s) { s.mode = 0; }, {"H5104"}, {"H5317"}},
      {"mode B", [](ScriptedSource& s) { s.mode = 2; }, {"H5317/H9447/S36868/H5148/S327 : 0"}, {"H5317/S320 : 0"}},
      {"mode C level 0", [](ScriptedSource& s) { s.mode = 3; }, {"H5317/S1349 : 0", "H5317/S36874/S332 : 0"}, {"H5317/H5319"}},
      {"level 1", [](ScriptedSource& s) { s.level = 1; }, {"H5317/H5319/S36874/H5136/S410 : 0"}, {"H5317/H5319/S36874/S332 : 0"}},
      {"level 2", [](ScriptedSource& s) { s.level = 2; }, {"H5317/H5319/S36874/S1340 : 0"}, {"H5317/H5319/S36874/H5136"}},
      {"model kind 4", [](ScriptedSource& s) { s.modelKind = 4; }, {"H9400/S36912/S1866 : 0"}, {}},
      {"model kind 3", [](ScriptedSource& s) { s.modelKind = 3; }, {"H5120"}, {"H9400"}},
      {"short colour table", [](ScriptedSource& s) { s.colourKind = 2; }, {"H5104/S271 : 0", "H5104/H5130/S274 : 0"}, {"H5104/H5117", "H5104/S270 : 0"}},
      {"text stamp", [](ScriptedSource& s) { s.stampName = true; }, {"S36894/H5121/S299 : 0", "S36894/H5121/H5131 : 0", "S36894/H5121/H5132/S301 : 0"}, {"S36894/H5121/S1857 : 0"}},
      {"bitmap stamp", [](ScriptedSource& s) { s.stampName = s.stampBitmap = true; }, {"S36894/H5121/S1857 : 0", "S36894/H5121/S1856 : 0"}, {"S36894/H5121/S299 : 0"}},
      {"321 is 1", [](ScriptedSource& s) { s.values[321] = 1; }, {"H5318/S36891/*S321 : 1/S1285 : 0"}, {}},
      {"321 is 2", [](ScriptedSource& s) { s.values[321] = 2; }, {"H5318/S36891/*S321 : 2/S324 : 0"}, {"H5318/S36891/*S321 : 2/S296 : 0"}},
      {"hidden group", [](ScriptedSource& s) { s.names[36880] = u"!hidden"; }, {"H5318/S263 : 0"}, {"H5318/S36880", "H5318/!hidden"}},
      {"hidden lines prune their heading", [](ScriptedSource& s) { for (std::uint16_t f : {286, 287, 288, 1832, 1833}) s.names[f] = u"!x"; }, {"H5104/H5118"}, {"H5104/H5119"}},
      {"line feeds leave group names", [](ScriptedSource& s) { s.names[36891] = u"Paper\nfeed"; }, {"H5318/Paperfeed/S321 : 0"}, {}},
      {"missing heading text", [](ScriptedSource& s) { s.missingStrings.insert(5318); }, {"H5120"}, {"H5318", "S7 : 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew in each round, so the change of one row cannot leak into the next.
    ScriptedSource source;
    c.set(source);
    const Walk w = Build(source);
    for (const auto& p : c.present) EXPECT_TRUE(Has(w, p)) << p;
    for (const auto& p : c.absent) EXPECT_FALSE(HasUnder(w, p)) << p;  // neither the path nor anything under it
  }
}

TEST(SettingsTreeOutline, MarginSubtreeSitsUnderTheMarginHeadingAndCounts) {
  ScriptedSource source;
  // A changed value for 387 gives the margin heading a marked line of its own beside the subtree.
  source.values[387] = 1;
  // The source hands over a finished branch: stars are already in its texts and the open flags are
  // already set. The outline pass has to take it in as it is.
  OutlineItem margins{u"Paper margins", true, {OutlineItem{u"A4", true, {OutlineItem{u"*Left : 5.0", false, {}}}}}};
  source.margins = margins;
  const Walk w = Build(source);
  EXPECT_TRUE(Has(w, "H5318/S36880/H5110/*S387 : 1"));
  EXPECT_TRUE(Has(w, "H5318/S36880/H5110/Paper margins/A4/*Left : 5.0"));
  EXPECT_TRUE(w.expanded.count("H5318/S36880/H5110"));
  // Shows that the open flag given by the source survives, next to the branches that the outline
  // pass opens itself.
  EXPECT_TRUE(w.expanded.count("H5318/S36880/H5110/Paper margins"));
  EXPECT_TRUE(w.expanded.count("H5318"));
}

TEST(SettingsTreeOutline, SplitLinesReplaceTheirRow) {
  struct ColourSource : ScriptedSource {
    // An empty result leaves a row with its ordinary line. For 301 the three lines returned here
    // take the place of that line.
    std::vector<SettingLine> SplitLines(const SettingsTreeNode& row) override {
      if (row.functionId != 301) return {};
      return {SettingLine{u"R : 1", false}, SettingLine{u"G : 2", true}, SettingLine{u"B : 3", false}};
    }
  } source;
  // Setting 301 sits in the stamp table, and that table is absent from the outline without a stamp
  // name.
  source.stampName = true;
  const Walk w = Build(source);
  // Each split line carries its own mark, so G is starred while R and B stay plain.
  EXPECT_EQ(w.marked, (std::set<std::string>{"S36894/H5121/H5132/*G : 2"}));
  EXPECT_TRUE(Has(w, "S36894/H5121/H5132/R : 1"));
  EXPECT_FALSE(Has(w, "S36894/H5121/H5132/S301 : 0"));
  // A marked split line opens its ancestors just as an ordinary changed line does.
  EXPECT_EQ(w.expanded, (std::set<std::string>{"S36894", "S36894/H5121", "S36894/H5121/H5132"}));
}

// The tree as "text" lines indented by depth, "+" before an expanded item.
std::u16string ReadTree(HWND tree, HTREEITEM first, int depth = 0) {
  // Each item adds its own line first and then the text of its children, so the string reads from
  // top to bottom like the open tree would.
  std::u16string out;
  for (HTREEITEM i = first; i != nullptr;
       i = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(i)))) {
    WCHAR buf[128] = {};
    TVITEMW t{};
    // The control fills in just the members named by the mask. Without TVIF_STATE the expanded bit
    // below would say nothing.
    t.mask = TVIF_TEXT | TVIF_STATE;
    t.hItem = i;
    // Limits the returned state to the one bit that ReadTree looks at.
    t.stateMask = TVIS_EXPANDED;
    t.pszText = buf;
    // The size counts characters including the terminator, so an item text longer than 127
    // characters would come back cut.
    t.cchTextMax = 128;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&t));
    // The indent comes before the plus sign: an open root reads "+Paper", and its marked child
    // reads " *Size : A3" with one leading space.
    out += std::u16string(static_cast<std::size_t>(depth), u' ') + ((t.state & TVIS_EXPANDED) ? u"+" : u"") + buf +
           u"\n";
    // A leaf has no first child, so the recursive call gets a null item, skips its loop and
    // returns an empty string. Collapsed branches are read too, since the child query does not
    // depend on what is visible.
    out += ReadTree(tree,
                    reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(i))),
                    depth + 1);
  }
  return out;
}

TEST(SettingsTreeFill, TreeViewGetsTheOutlineAndLosesTheOldItems) {
  // A window without parent or WS_VISIBLE is enough here, because the test talks to the tree
  // through messages alone.
  HWND tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  const std::vector<OutlineItem> first = {OutlineItem{u"Old", false, {}}};
  // Puts an item into the tree beforehand, so the second fill has something to clear.
  ASSERT_TRUE(FillTreeView(tree, first));
  const std::vector<OutlineItem> items = {
      OutlineItem{u"Paper", true, {OutlineItem{u"*Size : A3", false, {}}, OutlineItem{u"Tray : Auto", false, {}}}},
      OutlineItem{u"Colour", false, {OutlineItem{u"Mode : Auto", false, {}}}}};
  ASSERT_TRUE(FillTreeView(tree, items));
  auto root = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  EXPECT_EQ(ReadTree(tree, root), u"+Paper\n *Size : A3\n Tray : Auto\nColour\n Mode : Auto\n");
  // Two roots with two children and one child make five. A leftover "Old" would make it six.
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 5);
  // After the fill the view must stand at the top, not at an item that was added or opened last.
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0)), root);
  DestroyWindow(tree);
}

// Over the sample model: a favourite (the sheet's settings) that differs
// from the model's defaults in three settings.
class ModelTree : public ::testing::Test {
 protected:
  // Source() is virtual and is called here, not in a constructor, so a derived fixture's model
  // text is the one that gets opened.
  void SetUp() override {
    tarnui::sheet_testing::OpenModelSheet(driver_, Source(), "TREE.DDD", "TREEFAM.DDD",
                                          {0, 1, kPageClass}, {&kEntry}, &model_, &printer_, &sheet_, &session_);
  }
  // Derived fixtures append their own setting records to this base text, which adds lines to the
  // outline without touching the sample model.
  virtual std::string Source() { return tarn::testing::SampleModelSourceWithoutSheetSettings(); }
  // Releases the session and the sheet tables before the model and printer they were opened with,
  // and removes the driver last. The null checks matter when SetUp stopped early, since TearDown
  // still runs then.
  void TearDown() override {
    itm_DestroySheetSession(&session_);
    pg_FreeSheetTables(sheet_.tables);
    if (model_ != nullptr) ddd_CloseContext(model_);
    if (printer_ != nullptr) ClosePrinter(printer_);
    driver_.Remove();
  }
  // Looks up the type that the session has for the setting, so a test passes just a number. The
  // write goes into the session's current settings, which BuildFromModel reads. A failed ASSERT
  // leaves this function but not the calling test.
  void Set(WORD id, std::int64_t value) {
    const WORD type = tarnui::sheet_testing::SettingType(session_, id);
    ASSERT_EQ(fid_SetValueTypedV(session_->current.devmode, session_->current.printerData, id, type, value), 0) << id;
  }
  Walk BuildFromModel() {
    // A new source for each call, over the live session settings, so whatever Set changed since
    // the last call is seen.
    ModelSettingsTreeSource source(model_, session_->current.devmode, session_->current.printerData, &sheet_,
                                   pg_GetResourceModule(), 1);
    Walk w;
    Collect(BuildSettingsOutline(source, SettingsTreeRoot()), "", &w);
    return w;
  }
  static constexpr std::int32_t kPageClass = 30;
  // Static storage keeps both objects alive after SetUp has handed out the address of the entry.
  static inline const PageControls kControls = {nullptr, 0, 0, nullptr, nullptr, 0};
  static inline const WndInfo kEntry = {kPageClass, &kControls, nullptr};
  // Must stay declared before driver_, whose initializer takes it: members are constructed in the
  // order of declaration and destroyed in reverse.
  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {.resourceFile = true}};
  DddContext* model_ = nullptr;
  HANDLE printer_ = nullptr;
  SheetState sheet_{};
  SheetSession* session_ = nullptr;
};

TEST_F(ModelTree, ThreeChangedSettingsOfAFavourite) {
  // The untouched model has to come out without marks, otherwise the marks checked later could not
  // be put down to the three changes.
  const Walk defaults = BuildFromModel();
  EXPECT_TRUE(defaults.marked.empty());
  EXPECT_TRUE(defaults.expanded.empty());
  EXPECT_TRUE(Has(defaults, "Basic settings/Two-sided printing : Off"));

  Set(16, 2);     // long edge
  Set(295, 4);    // four pages per sheet
  Set(1333, 1);   // account mode on
  const Walk changed = BuildFromModel();
  // "Account mode" lies one level deeper than the other two, so its mark must open both "Device
  // functions" and "Other settings".
  EXPECT_EQ(changed.marked, (std::set<std::string>{"Basic settings/*Two-sided printing : Long edge",
                                                    "Paper handling/*Pages per sheet : 4 pages per sheet",
                                                    "Other settings/Device functions/*Account mode : On"}));
  EXPECT_EQ(changed.expanded, (std::set<std::string>{"Basic settings", "Paper handling", "Other settings",
                                                      "Other settings/Device functions"}));
  EXPECT_EQ(changed.all.size(), defaults.all.size());  // the same lines, three of them changed

  // Into the manager's tree view: the same marks and open branches.
  HWND tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_POPUP, 0, 0, 200, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(tree, nullptr);
  // BuildFromModel returns flattened paths, but the tree view needs the items themselves, so the
  // outline is built again from the same settings.
  ModelSettingsTreeSource source(model_, session_->current.devmode, session_->current.printerData, &sheet_,
                                 pg_GetResourceModule(), 1);
  ASSERT_TRUE(FillTreeView(tree, BuildSettingsOutline(source, SettingsTreeRoot())));
  const std::u16string shown =
      ReadTree(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
  // Searching for several lines in one piece checks their order, their indent and that nothing
  // stands between them.
  EXPECT_NE(shown.find(u"+Basic settings\n Job type : Normal print\n Paper and output\n  Paper size : A4\n"
                       u" *Two-sided printing : Long edge\n"),
            std::u16string::npos)
      << Narrow(shown);
  EXPECT_NE(shown.find(u"+Other settings\n +Device functions\n  *Account mode : On\n"), std::u16string::npos);
  DestroyWindow(tree);
}

TEST_F(ModelTree, ACustomPaperShowsTheNameAndSizeTheUserGaveIt) {
  // Returns the last part of the path with its star, if it has one. For a path without a slash
  // rfind gives npos, and adding 1 wraps to 0, so the whole text would be returned.
  auto paperLine = [this] {
    for (const auto& p : BuildFromModel().all)
      if (p.find("Paper size : ") != std::string::npos) return p.substr(p.rfind('/') + 1);
    return std::string("(none)");
  };
  EXPECT_EQ(paperLine(), "Paper size : A4");
  // The first custom slot, named and sized by the user (0.1 mm).
  Set(8, 262);
  // In tenths of a millimetre 3000 is 300 mm, and the 4500 below is 450 mm. The checks look for
  // the digits "300" and "450" alone, so they do not depend on how the size is laid out.
  Set(5889, 3000);
  Set(5909, 4500);
  const std::u16string name = u"Poster";
  const WCHAR* text = name.c_str();
  // A text is passed as a pointer to its pointer, with its size in bytes including the terminator:
  // "Poster" has 6 characters, so (6 + 1) * 2 = 14.
  ASSERT_EQ(fid_SetValue(5929, session_->current.devmode, session_->current.printerData, 6,
                         static_cast<std::int32_t>((name.size() + 1) * sizeof(WCHAR)), &text),
            0);
  const std::string named = paperLine();
  // rfind with position 0 means "starts with", so the star and the user's name must lead the line
  // while the size may follow in any form.
  EXPECT_EQ(named.rfind("*Paper size : Poster", 0), 0u) << named;
  EXPECT_NE(named.find("300"), std::string::npos) << named;
  EXPECT_NE(named.find("450"), std::string::npos) << named;
  // Without a name of its own the slot's name stands.
  ASSERT_EQ(fid_SetValue(5929, session_->current.devmode, session_->current.printerData, 6, sizeof(WCHAR),
                         &(text = u"")),
            0);
  // The star remains because the paper size setting still differs from its default, A4; just the
  // name falls back.
  EXPECT_EQ(paperLine().rfind("*Paper size : Custom Paper 1", 0), 0u) << paperLine();
}

// A model that names the stamp group (36894), so the stamp's and the
// other text font's lines are shown.
class FontTree : public ModelTree {
 protected:
  // The record gives id 36894 a name. It reuses an option of the sample model, since the group
  // needs an entry but its value is not under test.
  std::string Source() override {
    return tarn::testing::SampleModelSourceWithoutSheetSettings() +
           "record setting @s_stamp_group id 36894\n  name \"Stamps and text\"\n  list-kind 1\n"
           "  option @o_stamp_name\nend\n";
  }
  // The size is in bytes and includes the terminator, so "Mine" is stored with (4 + 1) * 2 = 10
  // bytes.
  void SetText(WORD id, const std::u16string& value) {
    const WCHAR* text = value.c_str();
    ASSERT_EQ(fid_SetValue(id, session_->current.devmode, session_->current.printerData, 6,
                           static_cast<std::int32_t>((value.size() + 1) * sizeof(WCHAR)), &text),
              0)
        << id;
  }
  // The font lines (label string 5131), as "<mark><face>" in outline order.
  std::vector<std::string> FontLines() {
    WCHAR label[64] = {};
    // The label is read from the same resource module that the source is given, so the test does
    // not hard-code its wording.
    LoadStringW(pg_GetResourceModule(), 5131, label, 64);
    const std::string joint = Narrow(std::u16string(label) + u" : ");
    std::vector<std::string> out;
    for (const auto& p : BuildFromModel().all) {
      const std::string line = p.substr(p.rfind('/') + 1);
      const bool marked = !line.empty() && line[0] == '*';
      // The label must begin right after the star on a marked line and at position 0 on an
      // unmarked one. Comparing with the exact position keeps out lines that merely contain the
      // label further in.
      if (line.rfind(joint, marked ? 1 : 0) == (marked ? 1u : 0u))
        out.push_back((marked ? "*" : "") + line.substr(joint.size() + (marked ? 1 : 0)));
    }
    return out;
  }
};

TEST_F(FontTree, FontLinesShowTheFaceAndMarkItAgainstTheFaceTheyStartFrom) {
  // The expected faces are loaded through the store's own functions, so the test follows whatever
  // the built-in stamp and the default font specify.
  tarnstore::StampDefinition builtin;
  ASSERT_TRUE(stm_LoadBuiltinStamp(&builtin, 0));
  LOGFONTW textFont{};
  ASSERT_TRUE(stm_LoadDefaultFontSpec(&textFont));
  const std::u16string stampFace = builtin.record.font.lfFaceName, textFace = textFont.lfFaceName;
  // An empty face would leave nothing to tell the text font's line apart by.
  ASSERT_FALSE(textFace.empty());
  SetText(297, u"Mine");  // a stamp, so its table is shown
  SetText(299, u"Draft");
  SetText(305, stampFace);
  SetText(358, textFace);
  // The order is fixed: the stamp's font line comes before that of the other text.
  EXPECT_EQ(FontLines(), (std::vector<std::string>{Narrow(stampFace), Narrow(textFace)}));
  // The test needs both starting faces to differ from this one, because a face equal to its
  // starting face is not marked.
  SetText(305, u"Courier New");
  SetText(358, u"Courier New");
  EXPECT_EQ(FontLines(), (std::vector<std::string>{"*Courier New", "*Courier New"}));
}

// A model with the user-margin switch (387), the four margin settings
// (0.1 mm, preset 46) and the paper-options group (36880) above them.
class MarginTree : public ModelTree {
 protected:
  // Writes three options and a setting that lists them as low, high and preset. "default 3" picks
  // the third of them, so the preset value becomes the model's default.
  static std::string Setting(const std::string& label, int id, const std::string& type, int preset) {
    // The byte type is used for a switch with the range 0 to 1. The margins go up to 500, which is
    // 50.0 mm.
    const std::string highest = type == "u8" ? "1" : "500";
    return "record option @o_" + label + "_lo\n  name \"Low\"\n  value " + type + " 0\nend\n" +
           "record option @o_" + label + "_hi\n  name \"High\"\n  value " + type + " " + highest + "\nend\n" +
           "record option @o_" + label + "_def\n  name \"Preset\"\n  value " + type + " " +
           std::to_string(preset) + "\nend\n" + "record setting @s_" + label + " id " + std::to_string(id) +
           "\n  name \"" + label + "\"\n  list-kind 4\n  default 3\n  option @o_" + label + "_lo @o_" + label +
           "_hi @o_" + label + "_def\nend\n";
  }
  std::string Source() override {
    return tarn::testing::SampleModelSourceWithoutSheetSettings() + Setting("UserMargins", 387, "u8", 0) +
           Setting("Left", 1825, "i16", 46) + Setting("Right", 1826, "i16", 46) + Setting("Top", 1827, "i16", 46) +
           Setting("Bottom", 1828, "i16", 46) +
           "record setting @s_paper_options id 36880\n  name \"Paper options\"\n  list-kind 1\n"
           "  option @o_stamp_name\nend\n";
  }
  // The favourite number is set on the source before the outline is built, because it decides
  // whose stored margins the subtree shows.
  Walk BuildFor(WORD favorite) {
    ModelSettingsTreeSource source(model_, session_->current.devmode, session_->current.printerData, &sheet_,
                                   pg_GetResourceModule(), 1);
    source.SetFavoriteNumber(favorite);
    Walk w;
    Collect(BuildSettingsOutline(source, SettingsTreeRoot()), "", &w);
    return w;
  }
  static constexpr const char* kHeading = "Paper handling/Paper options/Margins/Paper margins";
};

TEST_F(MarginTree, PaperMarginsAreListedOnlyWhenTheFavouriteKeepsUserMargins) {
  const Walk defaults = BuildFor(0);
  // With the switch at 0 the heading itself is absent, not merely empty, while the line of the
  // switch stays.
  EXPECT_FALSE(HasUnder(defaults, kHeading));
  EXPECT_TRUE(Has(defaults, "Paper handling/Paper options/Margins/UserMargins : 0"));

  Set(387, 1);
  const Walk shown = BuildFor(0);
  // Every paper of the paper size setting, each with its four margins at
  // the default: nothing marked below the heading.
  std::vector<std::string> papers;
  // Picks the direct children of the heading. The second search starts behind the heading's own
  // slash, so "A4" is taken and "A4/Left : 4.6" is passed over.
  for (const auto& p : shown.all)
    if (p.rfind(std::string(kHeading) + "/", 0) == 0 && p.find('/', std::strlen(kHeading) + 1) == std::string::npos)
      papers.push_back(p.substr(std::strlen(kHeading) + 1));
  // An ASSERT, since the two index checks that follow would read past the end of a shorter list.
  ASSERT_EQ(papers.size(), 28u);
  EXPECT_EQ(papers[4], "A4");
  EXPECT_EQ(papers[8].rfind("Custom Paper 1", 0), 0u) << papers[8];
  const std::string a4 = std::string(kHeading) + "/A4/";
  // The preset of 46 tenths of a millimetre is shown as 4.6.
  for (const char* side : {"Left", "Right", "Top", "Bottom"})
    EXPECT_TRUE(Has(shown, a4 + side + " : 4.6")) << side;  // millimetres
  // The line of the switch 387 is marked, but it lies beside this heading and not below it.
  for (const auto& p : shown.marked) EXPECT_EQ(p.find(kHeading), std::string::npos) << p;
  EXPECT_FALSE(shown.expanded.count(kHeading));
}

TEST_F(MarginTree, AFavouritesOwnMarginsAreMarkedAndOpened) {
  Set(387, 1);
  Set(7, 1);  // portrait
  // Also used as kFavorite + 1 further down, for a favourite that has nothing stored.
  constexpr WORD kFavorite = 7;
  // Oriented order: top, bottom, right, left.
  const LONG a4[4] = {46, 46, 46, 120};
  // Stored as the manager stores favourites: through a printer opened with full access.
  HANDLE full = nullptr;
  // printer_ from SetUp is left as it is and used again at the end for reading; this second handle
  // serves the two writes.
  PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &full, &access));
  // Both calls report success as 1. The count is written after the margin and is skipped when the
  // margin could not be written.
  const bool written = pd_WriteFavoriteMargin(full, model_, kFavorite, 1, u"9", a4) == 1 &&
                       pd_WriteFavoriteMarginCount(full, model_, kFavorite, 1) == 1;
  // Closed before the ASSERT, so a failed write does not leave the handle open.
  ClosePrinter(full);
  ASSERT_TRUE(written);
  const Walk w = BuildFor(kFavorite);
  const std::string a4Line = std::string(kHeading) + "/A4";
  // Left is the last of the four values: 120 tenths give 12.0, which differs from the preset 4.6.
  // Top keeps 46 and stays unmarked.
  EXPECT_TRUE(w.marked.count(a4Line + "/*Left : 12.0"));
  EXPECT_TRUE(Has(w, a4Line + "/Top : 4.6"));
  EXPECT_TRUE(w.expanded.count(a4Line));
  EXPECT_TRUE(w.expanded.count(kHeading));
  // Only the paper with a margin of its own opens; A5 keeps the defaults and stays folded.
  EXPECT_FALSE(w.expanded.count(std::string(kHeading) + "/A5"));
  // Another favourite keeps none of its own: the defaults.
  const Walk other = BuildFor(kFavorite + 1);
  EXPECT_TRUE(Has(other, a4Line + "/Left : 4.6"));
  // Showing a favourite without margins does not make a margin key for it.
  EXPECT_EQ(pd_ReadFavoriteMarginCount(printer_, model_, kFavorite + 1), 0u);
}

// A model with a PIN (setting 436) that the secure job type brings along.
class SecretTree : public ModelTree {
 protected:
  // The first two options give the shortest and longest length, the third the preset text. The PIN
  // used in the tests has to fit the range of 4 to 8 characters.
  std::string Source() override {
    return tarn::testing::SampleModelSourceWithoutSheetSettings() +
           "record option @o_pin_min\n  name \"Shortest\"\n  value i16 4\nend\n"
           "record option @o_pin_max\n  name \"Longest\"\n  value i16 8\nend\n"
           "record option @o_pin_def\n  name \"Preset\"\n  value text \"0000\"\nend\n"
           "record setting @s_pin id 436\n  name \"PIN\"\n  list-kind 6\n  default 3\n"
           "  option @o_pin_min @o_pin_max @o_pin_def\nend\n";
  }
};

TEST_F(SecretTree, APinShowsItsLengthOnly) {
  // Job type 3 brings the line of setting 436 along; under the default job type there would be no
  // PIN line to look at.
  Set(334, 3);
  const std::u16string pin = u"4711";
  const WCHAR* text = pin.c_str();
  ASSERT_EQ(fid_SetValue(436, session_->current.devmode, session_->current.printerData, 6,
                         static_cast<std::int32_t>((pin.size() + 1) * sizeof(WCHAR)), &text),
            0);
  const Walk w = BuildFromModel();
  bool sawPin = false;
  for (const auto& p : w.all) {
    // Checked on each line of the outline, so the digits may not turn up anywhere, not just on the
    // PIN's own line.
    EXPECT_EQ(p.find("4711"), std::string::npos) << p;
    // The preset "0000" has four characters as well, so the leading star is what tells the changed
    // PIN from the preset.
    sawPin = sawPin || p.find("*PIN : ****") != std::string::npos;
  }
  // The listing is put together only when the expectation fails, because gtest evaluates what is
  // streamed into it in that case alone.
  EXPECT_TRUE(sawPin) << [&w] { std::string all; for (const auto& p : w.all) all += p + "\n"; return all; }();
}

// Under the scrambled-password flag the box PIN's line counts the
// characters of the coded box password (1858), not of the PIN's own text.
class CodedSecretTree : public SecretTree {
 protected:
  // Extends the PIN model, so both settings exist side by side and the test can tell which of them
  // is counted.
  std::string Source() override {
    return SecretTree::Source() +
           "record option @o_boxpw_def\n  name \"Preset\"\n  value text \"\"\nend\n"
           "record setting @s_boxpw id 1858\n  name \"Box password\"\n  list-kind 6\n  default 1\n"
           "  option @o_boxpw_def\nend\n";
  }
  void SetText(WORD id, const std::u16string& value) {
    const WCHAR* text = value.c_str();
    ASSERT_EQ(fid_SetValue(id, session_->current.devmode, session_->current.printerData, 6,
                           static_cast<std::int32_t>((value.size() + 1) * sizeof(WCHAR)), &text),
              0);
  }
  // Returns the first line that contains the PIN label, cut down to its last path part and with
  // its star.
  std::string PinLine() {
    for (const auto& p : BuildFromModel().all)
      if (p.find("PIN : ") != std::string::npos) return p.substr(p.rfind('/') + 1);
    return "(none)";
  }
};

TEST_F(CodedSecretTree, APinUnderScrambledPasswordsCountsTheCodedPassword) {
  Set(334, 3);
  SetText(436, u"4711");
  WCHAR* coded = nullptr;
  ASSERT_TRUE(utl_CodeStoredString(tarncore::kCodeStore, u"open sesame", &coded));
  ASSERT_NE(coded, nullptr);
  // Copied so that the buffer allocated by the coding call can be freed right away.
  const std::u16string stored = coded;
  GlobalFree(coded);
  // Stored before the flag is set, so the next check shows that the flag, and not the mere
  // presence of a coded password, switches the count.
  SetText(1858, stored);
  // Without the flag the PIN's own text counts.
  EXPECT_EQ(PinLine(), "*PIN : ****");
  // The source gets the address of sheet_, so the flag takes effect at the next build without
  // reopening the session.
  sheet_.flags.words[0] |= kSheetFlagLongPasswords;
  EXPECT_EQ(PinLine(), "*PIN : ***********");  // eleven characters, none of them shown
  // An empty password gives no stars for characters at all; the four characters of the PIN do not
  // step in.
  SetText(1858, u"");
  EXPECT_EQ(PinLine(), "*PIN : ");
}

// A model with setting 11, its switch 1324 and setting 23 (a byte each).
class SwitchedTree : public ModelTree {
 protected:
  // Gives the setting a range of 0 to 9 and makes the preset its default, so a test can pick
  // values on either side of it.
  static std::string ByteSetting(const std::string& label, int id, int preset) {
    return "record option @o_" + label + "_lo\n  name \"Low\"\n  value u8 0\nend\n" +
           "record option @o_" + label + "_hi\n  name \"High\"\n  value u8 9\nend\n" +
           "record option @o_" + label + "_def\n  name \"Preset\"\n  value u8 " + std::to_string(preset) + "\nend\n" +
           "record setting @s_" + label + " id " + std::to_string(id) + "\n  name \"" + label +
           "\"\n  list-kind 4\n  default 3\n  option @o_" + label + "_lo @o_" + label + "_hi @o_" + label +
           "_def\nend\n";
  }
  std::string Source() override {
    return tarn::testing::SampleModelSourceWithoutSheetSettings() + ByteSetting("Eleven", 11, 2) + ByteSetting("Switch", 1324, 1) +
           ByteSetting("Later", 23, 0);
  }
};

TEST_F(SwitchedTree, ElevenShowsTheDefaultWhileItsSwitchIsOffAndTwentyThreeFollowsTheSystem) {
  Set(11, 7);
  Set(1324, 1);
  Walk w = BuildFromModel();
  EXPECT_TRUE(Has(w, "Other settings/Device functions/*Eleven : 7"));
  // Turning the switch off does not touch setting 11, which still holds 7. The line shows the
  // default 2 instead and loses its mark.
  Set(1324, 0);
  w = BuildFromModel();
  EXPECT_TRUE(Has(w, "Other settings/Device functions/Eleven : 2"));
  std::uint32_t release = 0;
  // Asks the running system, so the expectation holds in both directions: the line must be there
  // on a later release and must be missing otherwise.
  const bool later = utl_IsLaterOsRelease(&release) == 1;
  EXPECT_EQ(Has(w, "Color/Later : 0"), later);
}

// A model with the two profile lines and their switches.
class ProfileTree : public SwitchedTree {
 protected:
  // Like ByteSetting, but the first two options bound the length of a text and the third is the
  // preset text.
  static std::string TextSetting(const std::string& label, int id) {
    return "record option @o_" + label + "_min\n  name \"Shortest\"\n  value i16 0\nend\n" +
           "record option @o_" + label + "_max\n  name \"Longest\"\n  value i16 64\nend\n" +
           "record option @o_" + label + "_def\n  name \"Preset\"\n  value text \"none.icc\"\nend\n" +
           "record setting @s_" + label + " id " + std::to_string(id) + "\n  name \"" + label +
           "\"\n  list-kind 6\n  default 3\n  option @o_" + label + "_min @o_" + label + "_max @o_" + label +
           "_def\nend\n";
  }
  std::string Source() override {
    return tarn::testing::SampleModelSourceWithoutSheetSettings() + ByteSetting("UseFirst", 1303, 0) + ByteSetting("UseSecond", 1304, 0) +
           ByteSetting("BuiltIn", 1305, 0) + TextSetting("First", 1832) + TextSetting("Second", 1833);
  }
  void SetText(WORD id, const std::u16string& text) {
    const WCHAR* p = text.c_str();
    ASSERT_EQ(fid_SetValue(id, session_->current.devmode, session_->current.printerData, 6,
                           static_cast<std::int32_t>((text.size() + 1) * sizeof(WCHAR)), &p),
              0);
  }
};

TEST_F(ProfileTree, ProfileLinesTakeLabelsAndMarksFromTheirSwitches) {
  // Both texts differ from the preset from the start, yet the lines read "Not used" without a mark
  // as long as their switches are off.
  SetText(1832, u"a.icc");
  SetText(1833, u"b.icc");
  Walk w = BuildFromModel();
  EXPECT_TRUE(Has(w, "Color/Color profiles/UseFirst : Not used"));
  EXPECT_TRUE(Has(w, "Color/Color profiles/UseSecond : Not used"));
  Set(1303, 1);
  Set(1304, 1);
  w = BuildFromModel();
  // The label is the name of the switch, while the text behind the colon is taken from setting
  // 1832.
  EXPECT_TRUE(Has(w, "Color/Color profiles/*UseFirst : a.icc"));
  EXPECT_TRUE(Has(w, "Color/Color profiles/UseSecond : b.icc"));  // marked by 1305 only
  Set(1305, 1);
  w = BuildFromModel();
  // With 1305 on, the built-in profile takes the place of "b.icc" on the line, although 1833 still
  // holds that text.
  EXPECT_TRUE(Has(w, "Color/Color profiles/*UseSecond : Built-in profile"));
}

// A model whose sheet has the first feature level and a finisher option, so
// the level group with the page list is shown.
class PageListTree : public SwitchedTree {
 protected:
  // Adds the finisher option, a name for the group 36874 and the list setting 1834. No records for
  // 1835 and 1836 are added here, although the test sets them as well.
  std::string Source() override {
    return tarn::testing::SampleModelSourceWithoutSheetSettings() + ByteSetting("Finisher", 4359, 0) +
           ByteSetting("Special", 36874, 0) + ByteSetting("Pages", 1834, 0);
  }
};

TEST_F(PageListTree, ThePageListLineListsEveryKeptPage) {
  // Without the feature level the group takes another place or form in the outline, so the flag
  // must be set before the build.
  sheet_.flags.words[0] |= kSheetFlagFeatureLevel;
  Set(1834, 3);
  Set(1835, 5);
  Set(1836, 9);
  const Walk w = BuildFromModel();
  std::string line;
  for (const auto& p : w.all)
    if (p.rfind("Basic settings/Paper and output/Special/", 0) == 0 && p.find("Pages : ") != std::string::npos)
      line = p;
  // The three settings 1834, 1835 and 1836 are joined on one line in the order of their ids, and
  // one star covers them together.
  EXPECT_EQ(line, "Basic settings/Paper and output/Special/*Pages : 3,5,9");
  EXPECT_TRUE(w.expanded.count("Basic settings/Paper and output/Special")) << line;
}

// Lets the library's default handlers run the page. Returning 0 for a message without a handler
// tells the dialog manager to process it itself. The class number 30 matches kPageClass, under
// which the sheet was opened.
INT_PTR CALLBACK TreeTestPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  PageHandler handler = nullptr;
  std::int32_t slot = -1;
  if (!pg_LookupDefaultHandler(message, wParam, lParam, kPageKindSheet, &handler, &slot)) return 0;
  return pg_Dispatch(page, message, wParam, lParam, 30, kPageKindSheet, handler);
}

// The manager's tree, read from the store: a page stands for the manager.
class ManagerTree : public ModelTree {
 protected:
  static constexpr int kTreeId = 1759;
  void SetUp() override {
    ModelTree::SetUp();
    // The favourites store is written through a printer opened for it.
    ClosePrinter(printer_);
    PRINTER_DEFAULTSW full{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(tarn::testing::kSamplePrinterName), &printer_, &full));
    // The sheet still holds the handle that was just closed, so it must get the new one before the
    // favourites state is created from it.
    sheet_.printer = printer_;
    ASSERT_EQ(fav_CreateFavoritesState(&sheet_), 1);
    // Borrowed from the sheet and not owned by the fixture; it is gone after
    // fav_DestroyFavoritesState.
    state_ = static_cast<FavoritesState*>(pg_GetFavoritesState(&sheet_));
    ASSERT_NE(state_, nullptr);
    state_->maxFavorites = fav_GetMaxFavorites(model_);
    // A zeroed buffer of the full driver size, handed over to the state. The test later reads the
    // settings of the last shown favourite from it.
    state_->treeSettings = GlobalAlloc(GPTR, tarndm::kDriverDevmodeSize);
    ASSERT_NE(state_->treeSettings, nullptr);
  }
  // The favourites state goes first because it is reached through sheet_, whose tables the base
  // class frees.
  void TearDown() override {
    fav_DestroyFavoritesState(&sheet_);  // frees the tree settings too
    tarnplat::ResetWindowModel();
    ModelTree::TearDown();
  }
  // Runs `work` with a call context of a page that holds the tree.
  void OnPage(const std::function<void(CallContext*, HWND)>& work) {
    PROPSHEETPAGEW page{};
    page.dwSize = sizeof page;
    page.hInstance = GetModuleHandleW(nullptr);
    page.pszTemplate = MAKEINTRESOURCEW(IDD_SUMMARY_TEST_PAGE);
    page.pfnDlgProc = TreeTestPageProc;
    // Hands the session to the page, as the library's handlers get no other pointer to it from
    // this header.
    page.lParam = reinterpret_cast<LPARAM>(session_);
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.pszCaption = u"Manager";
    header.nPages = 1;
    header.ppsp = &page;
    tarnplat::UiDriver driver;
    // The steps are queued before the sheet opens because PropertySheetW does not return until it
    // is closed. The first step runs the work, the second cancels the sheet and so ends the call.
    driver.Queue({tarnplat::UiDriver::Do("tree",
                                         [&work](HWND frame) {
                                           HWND current = reinterpret_cast<HWND>(
                                               SendMessageW(frame, PSM_GETCURRENTPAGEHWND, 0, 0));
                                           // For a child window the menu argument carries the
                                           // control id, which is how GetDlgItem finds the tree
                                           // later.
                                           CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100,
                                                           current,
                                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTreeId)),
                                                           nullptr, nullptr);
                                           CallContext context;
                                           // The context is made for the live page window, so it
                                           // can exist just inside this step.
                                           pg_InitCallContext(&context, current, nullptr, 30, 0, kPageKindSheet);
                                           work(&context, current);
                                           return true;
                                         }),
                  tarnplat::UiDriver::Click(IDCANCEL)});
    PropertySheetW(&header);
    // Failures inside the sheet are collected by the driver and have to be reported here, or the
    // test would pass without its steps having run.
    for (const std::string& failure : driver.Failures()) ADD_FAILURE() << failure;
  }
  static std::u16string Shown(HWND page) {
    HWND tree = GetDlgItem(page, kTreeId);
    return ReadTree(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
  }
  FavoritesState* state_ = nullptr;
};

TEST_F(ManagerTree, AStoredFavouriteIsShownAndKeptForTheManager) {
  // Favourite 5: the defaults with three settings changed.
  std::vector<BYTE> favourite(static_cast<const BYTE*>(session_->current.devmode),
                              static_cast<const BYTE*>(session_->current.devmode) + tarndm::kDriverDevmodeSize);
  // Changes the copy, not the session's own settings. Those stay at the defaults and serve as the
  // given settings at the end of the test.
  for (auto [id, value] : std::vector<std::pair<WORD, std::int64_t>>{{16, 2}, {295, 4}, {1333, 1}})
    ASSERT_EQ(fid_SetValueTypedV(favourite.data(), session_->current.printerData, id,
                                 tarnui::sheet_testing::SettingType(session_, id), value),
              0);
  const DWORD userFlag = 1;
  ASSERT_EQ(pd_WriteFavorite(printer_, model_, 5, favourite.data(), u"Three", u"", &userFlag), 1);

  // Capturing by reference works because the sheet is modal: the work has finished before OnPage
  // returns.
  OnPage([&](CallContext* context, HWND page) {
    ASSERT_EQ(fav_ShowFavoriteSettings(context, page, model_, nullptr, 5, kTreeId), 1);
    const std::u16string shown = Shown(page);
    std::size_t marks = 0;
    // Counts the stars in the whole tree text, moving one character past each hit so that the
    // search advances.
    for (std::size_t at = shown.find(u"*"); at != std::u16string::npos; at = shown.find(u"*", at + 1)) ++marks;
    EXPECT_EQ(marks, 3u) << Narrow(shown);
    EXPECT_NE(shown.find(u"+Paper handling\n Orientation : Portrait\n *Pages per sheet : 4 pages per sheet\n"),
              std::u16string::npos)
        << Narrow(shown);
    EXPECT_NE(shown.find(u"+Other settings\n +Device functions\n  *Account mode : On\n"), std::u16string::npos);
    // The shown favourite is what the manager keeps (for an export).
    EXPECT_EQ(fid_GetValueOfType(state_->treeSettings, session_->current.printerData, 295,
                                 tarnui::sheet_testing::SettingType(session_, 295)),
              4u);

    // A favourite that is not stored leaves the tree and the kept settings.
    EXPECT_EQ(fav_ShowFavoriteSettings(context, page, model_, nullptr, 9, kTreeId), 0);
    // The earlier text is compared in full, so a tree that was cleared or partly refilled before
    // the lookup failed would be noticed.
    EXPECT_EQ(Shown(page), shown);
    EXPECT_EQ(fid_GetValueOfType(state_->treeSettings, session_->current.printerData, 295,
                                 tarnui::sheet_testing::SettingType(session_, 295)),
              4u);

    // Given settings (the page's own, at the defaults) replace it all.
    EXPECT_EQ(fav_ShowFavoriteSettings(context, page, model_, session_->current.devmode, 0, kTreeId), 1);
    // The given settings equal the model's defaults, so both the stars and the open branches of
    // favourite 5 must be gone.
    EXPECT_EQ(Shown(page).find(u"*"), std::u16string::npos);
    EXPECT_EQ(Shown(page).find(u"+"), std::u16string::npos);
  });
}

}  // namespace
