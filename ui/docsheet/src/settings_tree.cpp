// The outline tables of the settings details tree and the pass that turns
// them into items for one favourite.
#include "tarnui/settings_tree.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarncore/messages.h"
#include "tarncore/utils.h"
#include "tarndm/dm_core.h"
#include "tarndevmode/favorites.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/form_db.h"
#include "tarndevmode/devmode.h"
#include "tarnui/option_list.h"
#include "tarnstore/stamps.h"
#include "tarnplat/winbase.h"
#include "tarnplat/winuser.h"
#include "tarnui/favorites_state.h"
#include "tarnui/job_type_dialogs.h"
#include "tarnui/margins.h"
#include "tarnui/page_list.h"
#include "tarnui/sheet_session.h"
#include "tarnui/ui_text.h"
#include "tarnui/ui_units.h"

namespace tarnui {
namespace {

using Row = SettingsTreeNode;
// The walk gets no table size and stops at this row's stringId, so a table without it would be
// read past its end.
constexpr Row End{kSettingsTreeEnd, 0, nullptr};
// A plain setting: with no string of its own, its label comes from the model's display name for
// fid.
constexpr Row S(std::uint16_t fid) { return Row{0, fid, nullptr}; }
// A setting whose label is a string resource instead of the model's name. It has a stringId but is
// no heading, because the walk tells them apart by functionId alone.
constexpr Row L(std::uint16_t fid, std::int32_t label) { return Row{label, fid, nullptr}; }
// A heading is a row with functionId 0, titled by a string resource. Null children are normal for
// the headings whose table or subtree BuildSettingsOutline picks at run time.
constexpr Row H(std::int32_t id, const Row* children = nullptr) { return Row{id, 0, children}; }
// A group is titled by the model's name for fid, so the model can hide it together with all its
// rows. It shows no value itself.
constexpr Row G(std::uint16_t fid, const Row* children) { return Row{0, fid, children}; }

// Strings and pseudo settings that only the tables name.
constexpr std::int32_t kLabelFontName = 5131;
// Written with S and so without children. The walk still treats it as a group and gives it
// kLevel0, kLevel1 or kLevel2 by the source's feature level.
constexpr std::uint16_t kGroupLevel = settings_tree::kGroupLevel;

// --- the mode tables ---
constexpr Row kLevel0[] = {S(332), S(333), S(388), End};
constexpr Row kLevel1Heading5136[] = {S(410), S(414), S(412), End};
constexpr Row kLevel1Heading5137[] = {S(411), S(447), S(413), End};
// Row 1834 stands for the whole page list: Line reads the settings that follow it too, so they
// need no rows of their own.
constexpr Row kLevel1[] = {S(404), S(407), S(405), S(408), S(406), S(409), S(1834),
                           H(5136, kLevel1Heading5136), H(5137, kLevel1Heading5137), End};
constexpr Row kLevel2[] = {S(404), S(1340), S(407), S(405), S(408), S(406), S(409), S(1834), End};

constexpr Row kGroup36898[] = {S(388), S(438), End};
constexpr Row kGroup36899[] = {S(453), End};
constexpr Row kGroup36882[] = {S(1313), S(441), S(389), S(388), End};
constexpr Row kHeading5319[] = {S(8),        S(265), G(36898, kGroup36898), G(36899, kGroup36899),
                                S(kGroupLevel), G(36882, kGroup36882), End};
constexpr Row kHeading5147[] = {S(8), S(7), End};
constexpr Row kHeading5148[] = {S(327), S(328), End};
// Shared by the trees of modes 1 and 2, so a row changed here changes both.
constexpr Row kGroup36868[] = {H(5147, kHeading5147), H(5148, kHeading5148), S(437), S(342), S(343), S(445),
                               S(1329), End};
constexpr Row kModeA[] = {S(334), H(5319, kHeading5319), S(16),  S(320), S(18),  S(341), S(445),
                          G(36868, kGroup36868),         S(444), S(331), S(270), S(12),  End};
constexpr Row kHeading9447[] = {S(320), S(18), S(341), S(445), G(36868, kGroup36868), S(448), S(449), S(450), End};
constexpr Row kModeB[] = {S(334), H(5319, kHeading5319), S(16), H(9447, kHeading9447), S(444), S(331), S(270),
                          S(12),  End};
constexpr Row kModeC[] = {S(334), S(16),  S(270), S(12),          S(18),  S(1349), S(8), S(265),
                          S(453), S(388), S(438), S(kGroupLevel), G(36882, kGroup36882), End};

// --- the colour tables ---
constexpr Row kHeading5130[] = {S(274), S(282), S(278), End};
constexpr Row kHeading5127[] = {S(275), S(283), S(279), End};
constexpr Row kHeading5128[] = {S(276), S(284), S(280), End};
constexpr Row kHeading5129[] = {S(277), S(285), S(281), End};
constexpr Row kHeading5117[] = {S(1314),
                                H(5130, kHeading5130),
                                H(5127, kHeading5127),
                                H(5128, kHeading5128),
                                H(5129, kHeading5129),
                                End};
constexpr Row kHeading5123[] = {S(401), S(402), S(403), End};
constexpr Row kHeading5124[] = {S(392), S(393), S(394), End};
constexpr Row kHeading5125[] = {S(395), S(396), S(397), End};
constexpr Row kHeading5126[] = {S(398), S(399), S(400), End};
constexpr Row kHeading5118[] = {S(1315),
                                H(5123, kHeading5123),
                                H(5124, kHeading5124),
                                H(5125, kHeading5125),
                                H(5126, kHeading5126),
                                End};
constexpr Row kHeading5119[] = {S(286), S(287), S(288), S(1832), S(1833), End};
constexpr Row kColourFull[] = {S(270), S(1289), S(271), S(293), S(390), S(23), S(291), S(1346),
                               H(5117, kHeading5117), H(5118, kHeading5118), H(5119, kHeading5119), End};
constexpr Row kColourShort[] = {S(271),
                                S(1314),
                                S(1346),
                                H(5130, kHeading5130),
                                H(5127, kHeading5127),
                                H(5128, kHeading5128),
                                H(5129, kHeading5129),
                                End};

// --- paper ---
constexpr Row kGroup36891[] = {S(settings_tree::kSetting321), S(437), S(294), S(1330), End};
// The same number serves twice: G(267) uses only its name as the group title, while S(267) inside
// is the line that shows the value. Group 383 works the same way.
constexpr Row kGroup267[] = {S(267), S(1283), S(268), S(269), End};
constexpr Row kGroup36881[] = {S(382), S(459), S(460), S(461), End};
// The margins heading has no rows here because MarginSubtree builds the heading and all below it
// in one piece.
constexpr Row kHeading5110[] = {S(387), H(settings_tree::kHeadingMargins), End};
constexpr Row kGroup383[] = {S(383), End};
constexpr Row kGroup36880[] = {G(267, kGroup267), G(36881, kGroup36881), H(5110, kHeading5110), G(383, kGroup383),
                               End};
constexpr Row kHeading5318[] = {S(7),   S(295),  S(264), S(1337), G(36891, kGroup36891),
                                S(262), S(1281), S(263), G(36880, kGroup36880), End};

// --- stamps ---
constexpr Row kStampBitmap[] = {S(297), S(1857), S(1287), S(303), S(1288), S(1856), End};
constexpr Row kHeading5132[] = {S(301), End};
// Used for a stamp without a bitmap. Row 301 comes out as three lines, one per colour component,
// and row 303 only while 1288 is 0.
constexpr Row kStampText[] = {S(297), S(299),  L(305, kLabelFontName), S(306), S(307), S(308), S(300),
                              H(5132, kHeading5132), S(1287), S(302), S(303), S(1288), S(311), End};
constexpr Row kHeading5122[] = {S(1296), S(1297), S(1298), S(1299), S(1300), S(1301),
                                S(351),  S(352),  S(353),  S(354),  S(355),  S(356),
                                L(358, kLabelFontName), S(359), S(360), S(361), S(373), End};
// Only the first heading depends on a stamp name being set. The other rows are judged on their
// own, so the group can appear without a stamp heading.
constexpr Row kGroup36894[] = {H(settings_tree::kHeadingStamp), S(1286), S(336), S(339), S(1829),
                               H(5122, kHeading5122), End};

// --- other settings ---
constexpr Row kHeading5177[] = {S(457),  S(1332), S(1324), S(11),   S(1333), S(440),  S(1331), S(1336), S(1344),
                                S(1341), S(1350), S(1357), S(1880), S(1854), S(1318), S(1307), S(1310), S(1316),
                                S(454),  S(455),  S(1293), S(1294), S(1302), S(330),  S(1319), S(443),  S(345),
                                S(1325), S(386),  S(1342), S(464),  S(1343), S(1861), S(1348), S(1345), S(1862),
                                S(1351), S(1355), S(471),  End};
constexpr Row kHeading5106[] = {S(292), S(1335), S(384), S(385), End};
// String ids and setting numbers are separate number spaces: S(5147) here is a setting, while
// H(5147) in the mode tables is a heading's string.
constexpr Row kHeading5120[] = {S(1334), S(1320), S(458), S(5146), S(5147), S(456),
                                H(5177, kHeading5177), H(5106, kHeading5106), End};
constexpr Row kGroup36912[] = {S(1866), S(1867), S(1868), End};
constexpr Row kHeading9400[] = {S(1803), S(1860), S(1859), G(36912, kGroup36912), End};

// The order here is the order on screen. The mode and colour headings have no children in the
// table, since the source's mode and colour kind choose them during the walk.
constexpr Row kRoot[] = {H(settings_tree::kHeadingMode),
                         H(settings_tree::kHeadingColour),
                         H(5318, kHeading5318),
                         G(36894, kGroup36894),
                         H(5120, kHeading5120),
                         H(settings_tree::kHeadingModelKind4, kHeading9400),
                         End};

// --- children by a line's own value ---
constexpr Row kJobType1[] = {S(5129), S(5130), S(335), S(1831), End};
constexpr Row kJobType2[] = {S(5129), S(335), S(1831), End};
constexpr Row kJobType3[] = {S(435), S(436), S(335), S(1831), End};
constexpr Row kJobType4[] = {S(451), S(452), S(335), S(1831), End};
// Rows that hang under the line of setting 321 while its value is 1; the next table serves value
// 2, and other values add nothing.
constexpr Row k321Value1[] = {S(296), S(1285), End};
constexpr Row k321Value2[] = {S(322), S(446), S(323), S(1291), S(1292), S(324), S(1328), S(465), End};

// The digits are plain ASCII, so widening them one by one gives correct UTF-16.
std::u16string Num(std::uint32_t v) {
  const std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

// The end row has functionId 0 as well, so the loop must test for the end before it asks this.
bool IsHeading(const Row& row) { return row.functionId == 0; }

// Joins the parts of a group title instead of cutting it: "Paper\nsize" becomes "Papersize".
// Label, which serves the setting lines, keeps only "Paper".
std::u16string WithoutLineFeeds(std::u16string text) {
  text.erase(std::remove(text.begin(), text.end(), u'\n'), text.end());
  return text;
}

}  // namespace

const SettingsTreeNode* SettingsTreeRoot() { return kRoot; }

// An unknown mode gives null, and the walk then leaves out the mode heading altogether.
const SettingsTreeNode* SettingsTreeModeTable(int mode) {
  switch (mode) {
    case 1: return kModeA;
    case 2: return kModeB;
    case 3: return kModeC;
    default: return nullptr;
  }
}

// An unknown level gives null, which leaves the group without children, so it is pruned.
const SettingsTreeNode* SettingsTreeLevelTable(int level) {
  switch (level) {
    case 0: return kLevel0;
    case 1: return kLevel1;
    case 2: return kLevel2;
    default: return nullptr;
  }
}

// Any kind other than the short one gets the full table, so unlike the mode lookup this never
// returns null.
const SettingsTreeNode* SettingsTreeColourTable(int colourKind) {
  return colourKind == settings_tree::kColourKindShort ? kColourShort : kColourFull;
}

const SettingsTreeNode* SettingsTreeStampTable(bool bitmapStamp) { return bitmapStamp ? kStampBitmap : kStampText; }

// Types 1 and 7 share a table, as do 2 and 8. For any type not listed the job type line stands
// alone.
const SettingsTreeNode* SettingsTreeJobTypeTable(std::int32_t jobType) {
  switch (jobType) {
    case 1:
    case 7: return kJobType1;
    case 2:
    case 8: return kJobType2;
    case 3: return kJobType3;
    case 4: return kJobType4;
    default: return nullptr;
  }
}

const SettingsTreeNode* SettingsTree321Table(std::int32_t value) {
  switch (value) {
    case 1: return k321Value1;
    case 2: return k321Value2;
    default: return nullptr;
  }
}

// Walks one table in order and calls itself for the children of each row, asking the source for
// texts and values. A row the source cannot supply is left out with all below it. The result
// reports through differs, which may be null, whether a shown line at this level or deeper is
// starred; the caller uses that to open the parent. A null table gives an empty list.
std::vector<OutlineItem> BuildSettingsOutline(SettingsTreeSource& source, const SettingsTreeNode* table,
                                              bool* differs) {
  namespace st = settings_tree;
  std::vector<OutlineItem> items;
  bool anyDiffers = false;
  // A star in front of the text marks a value that differs from its default.
  auto mark = [](const SettingLine& line) { return (line.differs ? u"*" : u"") + line.text; };
  for (const Row* row = table; row != nullptr && row->stringId != kSettingsTreeEnd; ++row) {
    OutlineItem item;
    const Row* children = row->children;
    bool prunable = true;  // headings and groups go when nothing is under them
    if (IsHeading(*row)) {
      switch (row->stringId) {
        case st::kHeadingMode:
          children = SettingsTreeModeTable(source.Mode());
          // Skips the row before its title is loaded, so no empty mode heading is left behind.
          if (children == nullptr) continue;
          break;
        case st::kHeadingStamp:
          // The name decides whether there is a stamp to describe; only then does the bitmap
          // choose between the two tables.
          if (!source.HasStampName()) continue;
          children = SettingsTreeStampTable(source.HasStampBitmap());
          break;
        case st::kHeadingModelKind4:
          if (source.ModelKind() != st::kModelKindWithExtras) continue;
          break;
        case st::kHeadingColour:
          children = SettingsTreeColourTable(source.ColourKind());
          break;
        case st::kHeadingMargins: {
          // The margin lines make their own heading, papers and marks.
          auto margins = source.MarginSubtree();
          if (!margins) continue;
          // The subtree is expanded exactly when one of its margins is starred, so that flag
          // doubles as its difference. It has to be read before the move on the next line.
          anyDiffers = anyDiffers || margins->expanded;
          items.push_back(std::move(*margins));
          continue;
        }
        default:
          break;
      }
      auto text = source.String(row->stringId);
      // A heading without a title takes its whole branch with it, even if settings below it
      // differ.
      if (!text) continue;
      item.text = text->substr(0, st::kMaxHeadingChars);
    } else if (children != nullptr || row->functionId == st::kGroupLevel) {
      // The model hides a group by a name that is missing, empty or starts with an exclamation
      // mark.
      auto name = source.DisplayName(row->functionId);
      if (!name || name->empty() || name->front() == u'!') continue;  // hidden with everything under it
      item.text = WithoutLineFeeds(*name);
      // This group's table row has no children, so they are always chosen here.
      if (row->functionId == st::kGroupLevel) children = SettingsTreeLevelTable(source.FeatureLevel());
    } else {
      // A non-empty answer replaces the row by several sibling lines, already complete. An empty
      // one means the row is an ordinary line.
      if (auto split = source.SplitLines(*row); !split.empty()) {
        for (const auto& line : split) {
          items.push_back(OutlineItem{mark(line), false, {}});
          anyDiffers = anyDiffers || line.differs;
        }
        continue;
      }
      auto line = source.Line(*row);
      // No line also means no dependent lines, since the children are chosen further down.
      if (!line) continue;
      item.text = mark(*line);
      anyDiffers = anyDiffers || line->differs;
      // A line stays even when none of its dependent lines is shown.
      prunable = false;
      // For these two settings the value itself picks the rows below. With job type 3, for
      // example, the line gets 435, 436, 335 and 1831 under it.
      if (row->functionId == st::kSettingJobType || row->functionId == st::kSetting321) {
        auto value = source.Value(row->functionId);
        children = !value ? nullptr
                   : row->functionId == st::kSettingJobType ? SettingsTreeJobTypeTable(*value)
                                                             : SettingsTree321Table(*value);
      }
    }
    // The recursion has its own flag so that only differences below open this item. A line that
    // differs itself is starred but not opened, while its parents are. If only the red part of
    // colour 301 differs, heading 5132 and each heading above it open, so the starred line is in
    // view.
    if (children != nullptr) {
      bool below = false;
      item.children = BuildSettingsOutline(source, children, &below);
      if (below) {
        item.expanded = true;
        anyDiffers = true;
      }
    }
    // Runs after the recursion, because only then is it known whether any child was shown. No
    // difference is lost here, as only shown lines can set the flag.
    if (prunable && item.children.empty()) continue;
    items.push_back(std::move(item));
  }
  if (differs != nullptr) *differs = anyDiffers;
  return items;
}

namespace {
// Inserts depth first, since a child needs the handle its parent got on insertion. It stops at the
// first failure and leaves the items inserted so far in the control.
bool InsertItems(HWND tree, HTREEITEM parent, const std::vector<OutlineItem>& items) {
  for (const auto& item : items) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    // Appending keeps the outline's order among siblings.
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    // The structure wants a writable pointer, but an insertion only reads the text and the control
    // keeps its own copy, so the outline may go away afterwards.
    ins.item.pszText = const_cast<LPWSTR>(item.text.c_str());
    auto made = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
    if (made == nullptr) return false;
    if (!InsertItems(tree, made, item.children)) return false;
    // Must follow the children: an item that has none yet cannot be expanded.
    if (item.expanded) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(made));
  }
  return true;
}
}  // namespace

// Empties the control and fills it again, so a failure in between leaves the tree empty or partly
// filled. An empty outline is a success.
bool FillTreeView(HWND tree, const std::vector<OutlineItem>& items) {
  if (!SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT))) return false;
  if (!InsertItems(tree, TVI_ROOT, items)) return false;
  auto first = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  // Scrolls the first root item to the top, so the tree is shown from its beginning whatever was
  // expanded; the selection is not changed.
  if (first != nullptr) SendMessageW(tree, TVM_SELECTITEM, TVGN_FIRSTVISIBLE, reinterpret_cast<LPARAM>(first));
  return true;
}

// --- the source over a model --------------------------------------------------

namespace {
// Settings the lines treat on their own.
constexpr std::uint16_t kFidStampBitmap = 1857;
// One number holding three components, which SplitLines turns into the R, G and B lines.
constexpr std::uint16_t kFidStampColour = 301;
constexpr std::uint16_t kFidStampRotation = 303;  // shown only while 1288 is 0
constexpr std::uint16_t kFidStampRotationOff = 1288;
// Shown by its label alone, without a value and never starred.
constexpr std::uint16_t kFidNameOnly = 1854;
// Face names of two fonts, each compared with the face it starts from: the
// stamp's with the built-in default stamp's font, the other with the
// default font of new stamps.
constexpr std::uint16_t kFidStampFaceName = 305, kFidTextFaceName = 358;
// The page list: one line for the pages kept in settings 1834 to 1853.
constexpr std::uint16_t kFidPageListFirst = 1834;
constexpr std::int32_t kPageListSettings = 20;
// Counted in characters, while ctl_FormatPageList is given the size in bytes, 512.
constexpr std::size_t kPageListChars = 256;
// Two profile lines: each is labelled and marked by switches of its own.
constexpr std::uint16_t kFidProfilePath = 1832, kFidProfilePathSwitch = 1303;
// The built-in switch is looked at before the other one: while it is on, neither the path nor 1304
// affects the text shown.
constexpr std::uint16_t kFidSecondProfilePath = 1833, kFidSecondProfileSwitch = 1304, kFidSecondProfileBuiltIn = 1305;
constexpr std::int32_t kIdsProfileNotUsed = 79;
constexpr std::int32_t kIdsProfileBuiltIn = 80;
constexpr std::uint16_t kFidShownAsDefault = 11;     // the model's default while 1324 is 0
constexpr std::uint16_t kFidShownAsDefaultSwitch = 1324;
constexpr std::uint16_t kFidLaterOsOnly = 23;        // only on the later system releases
constexpr std::uint16_t kFidSecrets[] = {kFidBoxPin, kFidJobPin};
// Under the scrambled-password flag a secret's length is that of the coded
// password kept beside it (job_type_dialogs.h): the box password for the
// box PIN, the job password for the job PIN.
constexpr std::uint16_t kFidAlwaysNumbers[] = {306, 359, 385};
// Lengths that follow the sheet's unit: they are converted when it shows inches, and their decimal
// places depend on the unit.
constexpr std::uint16_t kFidUnitDimensions[] = {268, 269, 324, 460, 461};
// The line is left out at zero and otherwise has one decimal. The setting is also in
// kFidAlwaysNumbers, so it reaches the number branch whatever kind the model gives it.
constexpr std::uint16_t kFidOneDecimalUnlessZero = 385;
// The kinds that Line can turn into text. A setting of another kind gets no line.
constexpr BYTE kKindOptionList = 1, kKindOptionListWide = 2, kKindFirstOption = 3, kKindNumber = 4, kKindText = 6;
// Indexed by byte position from the lowest byte up, so the order must stay R, G, B.
const char16_t* const kColourLabels[] = {u"R", u"G", u"B"};
const char16_t kLabelJoint[] = u" : ";

template <std::size_t N>
bool OneOf(std::uint16_t fid, const std::uint16_t (&list)[N]) {
  return std::find(std::begin(list), std::end(list), fid) != std::end(list);
}

// The type has to travel with the holder, because comparing or converting the value needs both.
struct ReadValue {
  std::uint16_t type = 0;
  tarncore::FidValueHolder holder;
};

// Gives nullopt for a null devmode or a failed read, which callers take as a reason to leave the
// line out.
std::optional<ReadValue> Read(void* devmode, void* printerData, std::uint16_t fid) {
  ReadValue v;
  std::int32_t size = 0;
  if (devmode == nullptr || fid_GetValue(fid, devmode, printerData, &v.type, &size, &v.holder) != tarndm::kDmaOk)
    return std::nullopt;
  return v;
}

// Whether the favourite's value differs from the model's default; nullopt
// when the default cannot be read.
std::optional<bool> DiffersFromDefault(DddContext* model, std::uint16_t fid, const ReadValue& value) {
  std::uintptr_t def = 0;
  WORD type = 0;
  std::uint16_t error = 0;
  if (!ddd_GetIdDefault(model, fid, &def, &type, &error)) return std::nullopt;
  tarncore::FidValueHolder holder;
  // The holder gets only the raw word, which can refer to memory behind the default, so the
  // comparison must come before ddd_FreeIdDefault.
  holder.SetRaw(static_cast<std::uint64_t>(def));
  const bool differs = fid_CompareValues(value.type, &value.holder, &holder) != 0;
  ddd_FreeIdDefault(def, type);
  return differs;
}

// Cuts at the last c and drops it too: "A4\rTray" becomes "A4", and "A\rB\rC" becomes "A\rB". Null
// gives an empty text, and a text without c stays whole.
std::u16string CutAtLast(const WCHAR* text, char16_t c) {
  std::u16string s = text == nullptr ? u"" : text;
  if (auto at = s.rfind(c); at != std::u16string::npos) s.resize(at);
  return s;
}

// Takes over a block from GlobalAlloc, so the caller must not use or free the pointer afterwards.
// Null, a formatter's failure, becomes nullopt.
std::optional<std::u16string> TakeGlobal(WCHAR* text) {
  if (text == nullptr) return std::nullopt;
  std::u16string s = text;
  GlobalFree(text);
  return s;
}

// The paper settings whose value names a paper the model's options do not
// name well: the document paper (8) by the site's paper catalogue when the
// model has one, and either paper (8, 262) when it is one of the user's
// custom sizes, by the name and size the user gave it.
constexpr std::uint16_t kFidDocumentPaper = 8, kFidOutputPaper = 262;
// kCommon sends the caller on to its general formatting, kMade means the text is ready, and
// kUnreadable means that no text can be given, which makes Line drop the row.
enum class PaperText { kCommon, kMade, kUnreadable };

// Tries the catalogue first, then the user's custom sizes. The text is written to out only when
// the result is kMade.
PaperText PaperValueText(DddContext* model, void* devmode, void* printerData, const SheetState* sheet,
                         HINSTANCE resources, std::uint16_t fid, const ReadValue& value, std::u16string* out) {
  if (fid != kFidDocumentPaper && fid != kFidOutputPaper) return PaperText::kCommon;
  const auto code = static_cast<std::uint16_t>(fid_ValueToDword(value.type, &value.holder));
  // With a catalogue the answer is final for setting 8: a code missing from it is unreadable, and
  // the custom sizes are not tried.
  if (fid == kFidDocumentPaper && cfg_HasPaperCatalog(model) == 1) {
    CatalogKey key;
    key.number = code;
    CatalogAnswer answer;
    if (cfg_FindCatalogPaper(model, kCatalogByCode, &key, kCatalogName, &answer) != 1) return PaperText::kUnreadable;
    *out = answer.name;
    return PaperText::kMade;
  }
  if (!utl_IsCustomPaperCode(code)) return PaperText::kCommon;
  tarndevmode::CustomPaperText paper;
  // Sized from the paper record's own name field, so the two stay the same length. It receives the
  // name that is used when the record's name is empty.
  WCHAR slotName[std::size(tarndevmode::CustomPaperText{}.name)] = {};
  if (!dm_GetCustomPaperByName(devmode, printerData, &value.holder, value.type, &paper, slotName,
                               std::size(slotName)))
    return PaperText::kUnreadable;
  std::int32_t unitFlags[2] = {};
  UnitFlags units;
  // If the sheet's flags cannot be read, units keeps its initial state and the size is still
  // formatted.
  if (uiu_GetUnitFlags(sheet, unitFlags)) units = UnitFlags{unitFlags[0], unitFlags[1]};
  auto text = TakeGlobal(opt_FormatPaperSizeText(resources, devmode, printerData, paper.width, paper.length,
                                                 paper.name[0] != 0 ? paper.name : slotName, &units));
  if (!text) return PaperText::kUnreadable;
  *out = *text;
  return PaperText::kMade;
}
}  // namespace

// Only stores the raw pointers it is given, so the settings, the model and the sheet must stay
// valid while the source is in use. The favourite's number is not among the arguments; it is set
// separately.
ModelSettingsTreeSource::ModelSettingsTreeSource(DddContext* model, void* devmode, void* printerData,
                                                 const SheetState* sheet, HINSTANCE resources, int modelKind)
    : model_(model),
      devmode_(devmode),
      printerData_(printerData),
      sheet_(sheet),
      resources_(resources),
      modelKind_(modelKind) {}

// LoadStringW returns 0 for a missing string and for an empty one, so both give nullopt. A string
// longer than the buffer is cut to kMaxHeadingChars characters.
std::optional<std::u16string> ModelSettingsTreeSource::String(std::int32_t stringId) {
  WCHAR buffer[settings_tree::kMaxHeadingChars + 1] = {};
  if (LoadStringW(resources_, static_cast<UINT>(stringId), buffer, static_cast<int>(std::size(buffer))) <= 0)
    return std::nullopt;
  return std::u16string(buffer);
}

// Returns the name as the model has it, with line feeds and a leading exclamation mark still in
// it; Label and BuildSettingsOutline interpret those.
std::optional<std::u16string> ModelSettingsTreeSource::DisplayName(std::uint16_t functionId) {
  BYTE kind = 0;
  DWORD count = 0;
  const WCHAR* name = nullptr;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  if (!ddd_GetIdRecord(model_, functionId, &kind, &count, &name, &record, &error) || name == nullptr) {
    // A record can have been handed out although the name is null, so this path has to release it
    // as well.
    if (record != nullptr) ddd_FreeRecord(record);
    return std::nullopt;
  }
  // The name came with the record, so it is copied before the record is released.
  std::u16string text = name;
  ddd_FreeRecord(record);
  return text;
}

// The row's own string wins over the model's name. A name that is empty or starts with an
// exclamation mark hides the line, and a name of several lines is cut at its first line feed.
std::optional<std::u16string> ModelSettingsTreeSource::Label(const SettingsTreeNode& row) {
  auto label = row.stringId != 0 ? String(row.stringId) : DisplayName(row.functionId);
  if (!label || label->empty() || label->front() == u'!') return std::nullopt;
  if (auto at = label->find(u'\n'); at != std::u16string::npos) label->resize(at);
  return label;
}

// Makes the text "label : value" and the star for one setting. Settings with rules of their own
// are handled first, and the rest are formatted by the kind the model gives them. Nullopt leaves
// the line out, which happens when a needed part cannot be read, not because a value equals its
// default.
std::optional<SettingLine> ModelSettingsTreeSource::Line(const SettingsTreeNode& row) {
  const std::uint16_t fid = row.functionId;
  if (fid == kFidStampRotation) {
    auto off = Value(kFidStampRotationOff);
    if (!off || *off != 0) return std::nullopt;
  }
  // Goes before Label, since a profile line takes its label from its switch and not from the path
  // setting.
  if (fid == kFidProfilePath || fid == kFidSecondProfilePath) return ProfileLine(fid);
  auto label = Label(row);
  if (!label) return std::nullopt;
  if (fid == kFidNameOnly) return SettingLine{*label, false};
  // The star here comes from comparing face names, so a change of size or weight in the font does
  // not count.
  if (fid == kFidStampFaceName || fid == kFidTextFaceName) {
    auto face = Text(fid);
    if (!face) return std::nullopt;
    LOGFONTW font{};
    if (fid == kFidStampFaceName) {
      tarnstore::StampDefinition stamp;
      if (!stm_LoadBuiltinStamp(&stamp, 0)) return std::nullopt;
      font = stamp.record.font;
    } else if (!stm_LoadDefaultFontSpec(&font)) {
      return std::nullopt;
    }
    return SettingLine{*label + kLabelJoint + *face, *face != std::u16string(font.lfFaceName)};
  }
  if (fid == kFidPageListFirst) {
    std::uint16_t pages[kPageListSettings] = {};
    // One unreadable entry drops the whole line, so a partial list is never shown.
    for (std::int32_t i = 0; i < kPageListSettings; ++i) {
      auto page = Value(static_cast<std::uint16_t>(kFidPageListFirst + i));
      if (!page) return std::nullopt;
      pages[i] = static_cast<std::uint16_t>(*page);
    }
    auto first = Read(devmode_, printerData_, fid);
    auto differs = first ? DiffersFromDefault(model_, fid, *first) : std::nullopt;
    WCHAR list[kPageListChars] = {};
    if (!differs || !ctl_FormatPageList(list, sizeof list, pages, kPageListSettings)) return std::nullopt;
    return SettingLine{*label + kLabelJoint + list, *differs};
  }
  if (fid == kFidLaterOsOnly) {
    std::uint32_t release = 0;
    // The release number is required by the call but not used; only the result decides whether the
    // line appears.
    if (utl_IsLaterOsRelease(&release) != 1) return std::nullopt;
  }
  auto value = Read(devmode_, printerData_, fid);
  if (!value) return std::nullopt;
  if (fid == kFidShownAsDefault) {
    auto on = Value(kFidShownAsDefaultSwitch);
    if (!on) return std::nullopt;
    if (*on == 0) {
      // A number setting: the default's value stands in for the favourite's.
      std::uintptr_t def = 0;
      WORD type = 0;
      std::uint16_t error = 0;
      if (!ddd_GetIdDefault(model_, fid, &def, &type, &error)) return std::nullopt;
      // Replaced before the comparison below, so the line is also unstarred. With 1324 at 0, a
      // stored 3 and a default of 1, it shows 1 without a star.
      value->holder.SetRaw(static_cast<std::uint64_t>(def));
      ddd_FreeIdDefault(def, type);
    }
  }
  auto differs = DiffersFromDefault(model_, fid, *value);
  if (!differs) return std::nullopt;
  SettingLine line{*label + kLabelJoint, *differs};

  std::u16string paper;
  // Comes before the option list, whose names do not cover catalogue papers and custom sizes.
  switch (PaperValueText(model_, devmode_, printerData_, sheet_, resources_, fid, *value, &paper)) {
    case PaperText::kMade:
      line.text += paper;
      return line;
    case PaperText::kUnreadable:
      return std::nullopt;
    case PaperText::kCommon:
      break;
  }

  // Handled before the kinds, so that the text itself can never reach the line through the text
  // branch.
  if (OneOf(fid, kFidSecrets)) {
    // A secret shows its length only.
    std::size_t length = 0;
    if (sheet_ != nullptr && utl_TestFeatureBit(&sheet_->flags, kSheetFlagLongPasswords)) {
      auto coded = Text(fid == kFidBoxPin ? kFidBoxPassword : kFidJobPassword);
      if (!coded) return std::nullopt;
      WCHAR* plain = nullptr;
      // An empty coded password is not decoded: the length stays 0 and the line ends after the
      // label.
      if (!coded->empty()) {
        if (!utl_CodeStoredString(tarncore::kCodeShow, coded->c_str(), &plain) || plain == nullptr)
          return std::nullopt;
        // The length must be taken before the wipe, because afterwards the text starts with a
        // zero.
        length = std::char_traits<char16_t>::length(plain);
        // The plain password does not outlive its count.
        std::fill_n(plain, length, u'\0');
        GlobalFree(plain);
      }
    } else {
      const auto* text = static_cast<const WCHAR*>(value->holder.Pointer());
      length = text == nullptr ? 0 : std::char_traits<char16_t>::length(text);
    }
    // A four-character PIN is shown as four stars. The star in front of the label, if any, still
    // means that the value differs.
    line.text.append(length, u'*');
    return line;
  }
  BYTE kind = 0;
  DWORD count = 0;
  const WCHAR* name = nullptr;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  if (!ddd_GetIdRecord(model_, fid, &kind, &count, &name, &record, &error)) {
    if (record != nullptr) ddd_FreeRecord(record);
    return std::nullopt;
  }
  // Only the kind and the option count are used from here on, and both were returned by value, so
  // the record can go at once.
  ddd_FreeRecord(record);
  if (OneOf(fid, kFidAlwaysNumbers)) kind = kKindNumber;

  switch (kind) {
    case kKindOptionList:
    case kKindOptionListWide:
    case kKindFirstOption: {
      // Options are numbered from 1. For kKindFirstOption at most one is looked at, and with a
      // count of 0 the loop does not run.
      const DWORD last = kind == kKindFirstOption ? std::min<DWORD>(count, 1) : count;
      for (DWORD n = 1; n <= last; ++n) {
        DddOptionInfo* info = nullptr;
        // An option that cannot be fetched drops the line, since it might have been the matching
        // one.
        if (!ddd_GetOptionInfo(model_, fid, static_cast<WORD>(n), &info, &error) || info == nullptr)
          return std::nullopt;
        const void* optionValue = nullptr;
        const WCHAR* optionName = nullptr;
        WORD optionType = 0;
        const DddIconData* icon = nullptr;
        bool take = ddd_GetOptionInfoFields(info, &optionValue, &optionName, &optionType, &icon) != 0;
        // kKindFirstOption takes its option's name without comparing values; the list kinds need
        // an equal value.
        if (take && kind != kKindFirstOption) {
          tarncore::FidValueHolder option;
          take = fid_CopyValueToHolder(optionType, &option, optionValue) &&
                 fid_CompareValues(value->type, &value->holder, &option) == 0;
        }
        // The name belongs to info, so it is copied before the release. Releasing before the break
        // covers the matching option as well.
        if (take) line.text += CutAtLast(optionName, u'\r');
        ddd_FreeOptionInfo(&info);
        if (take) break;
      }
      return line;  // no matching option: the label alone
    }
    case kKindNumber: {
      std::int32_t shown = 0;
      // Works on a copy in shown; the comparison with the default was made earlier on the stored
      // value.
      uiu_ConvertDisplayValue(kStoredToShown, fid, value->type, value->holder.bytes, &shown);
      int decimals = 0;
      if (OneOf(fid, kFidUnitDimensions)) {
        std::int32_t unitFlags[2] = {};
        const int unit = uiu_GetUnitFlags(sheet_, unitFlags) && unitFlags[0] ? kUnitInch : 0;
        // Only inches need this step. Other units keep the converted number and differ only in
        // their decimal places.
        if (unit == kUnitInch) shown = uiu_StoredToDisplay(shown, fid);
        uiu_GetDecimalPlaces(fid, unit, &decimals);
      } else if (fid == kFidOneDecimalUnlessZero) {
        if (shown == 0) return std::nullopt;
        decimals = 1;
      }
      WCHAR* text = nullptr;
      if (!uiu_FormatItemValue(&text, decimals, true, value->type, shown)) return std::nullopt;
      auto formatted = TakeGlobal(text);
      if (!formatted) return std::nullopt;
      line.text += *formatted;
      return line;
    }
    case kKindText: {
      const auto* text = static_cast<const WCHAR*>(value->holder.Pointer());
      // A null text gives the label with nothing after it, not a missing line.
      line.text += text == nullptr ? u"" : text;
      return line;
    }
    default:
      return std::nullopt;
  }
}

// Takes the holder's content as a pointer without looking at the type, so it may be asked only for
// settings that hold text. A null pointer counts as empty text, and nullopt means that the read
// failed.
std::optional<std::u16string> ModelSettingsTreeSource::Text(std::uint16_t functionId) {
  auto value = Read(devmode_, printerData_, functionId);
  if (!value) return std::nullopt;
  const auto* text = static_cast<const WCHAR*>(value->holder.Pointer());
  return std::u16string(text == nullptr ? u"" : text);
}

// Label and star come from the switches, not from the path, so another path under an unchanged
// switch is not starred. The first profile is labelled and marked by 1303, the second labelled by
// 1304 and marked by 1305.
std::optional<SettingLine> ModelSettingsTreeSource::ProfileLine(std::uint16_t fid) {
  const bool first = fid == kFidProfilePath;
  const std::uint16_t markFid = first ? kFidProfilePathSwitch : kFidSecondProfileBuiltIn;
  auto label = Label(SettingsTreeNode{0, first ? kFidProfilePathSwitch : kFidSecondProfileSwitch, nullptr});
  auto mark = Read(devmode_, printerData_, markFid);
  if (!label || !mark) return std::nullopt;
  auto differs = DiffersFromDefault(model_, markFid, *mark);
  if (!differs) return std::nullopt;
  std::optional<std::u16string> shown;
  if (first) {
    auto on = Value(kFidProfilePathSwitch);
    if (!on) return std::nullopt;
    // With 1303 on, the line shows the path kept in 1832; with it off, string 79.
    shown = *on != 0 ? Text(kFidProfilePath) : String(kIdsProfileNotUsed);
  } else {
    auto builtIn = Value(kFidSecondProfileBuiltIn);
    auto on = Value(kFidSecondProfileSwitch);
    if (!builtIn || !on) return std::nullopt;
    // The order gives the built-in switch precedence. With 1305 at 1 string 80 is shown even if
    // 1304 is on; with 1305 at 0 and 1304 at 1 the path appears, and with both at 0 string 79.
    shown = *builtIn != 0 ? String(kIdsProfileBuiltIn)
            : *on != 0    ? Text(kFidSecondProfilePath)
                          : String(kIdsProfileNotUsed);
  }
  if (!shown) return std::nullopt;
  return SettingLine{*label + kLabelJoint + *shown, *differs};
}

// An empty result sends the builder on to Line. For 301 that happens when the value or its default
// cannot be read, and Line then fails the same way, so no line is shown.
std::vector<SettingLine> ModelSettingsTreeSource::SplitLines(const SettingsTreeNode& row) {
  if (row.functionId != kFidStampColour) return {};
  auto value = Read(devmode_, printerData_, kFidStampColour);
  std::uintptr_t def = 0;
  WORD type = 0;
  std::uint16_t error = 0;
  if (!value || !ddd_GetIdDefault(model_, kFidStampColour, &def, &type, &error)) return {};
  // A colour is held in the word itself, so def can still be used after this call.
  ddd_FreeIdDefault(def, type);
  const std::uint32_t colour = fid_ValueToDword(value->type, &value->holder);
  const auto defColour = static_cast<std::uint32_t>(def);
  std::vector<SettingLine> lines;
  for (int byte = 0; byte < 3; ++byte) {
    // The components are compared one by one, so only the changed ones are starred. A colour of
    // 0x0000FF80 against a default of 0 gives "*R : 128", "*G : 255" and "B : 0".
    const std::uint32_t mine = (colour >> (8 * byte)) & 0xFF, theirs = (defColour >> (8 * byte)) & 0xFF;
    lines.push_back(SettingLine{kColourLabels[byte] + std::u16string(kLabelJoint) + Num(mine), mine != theirs});
  }
  return lines;
}

// Converts by the stored type. Nullopt means unreadable and is different from a value of 0, which
// callers rely on for switches.
std::optional<std::int32_t> ModelSettingsTreeSource::Value(std::uint16_t functionId) {
  auto value = Read(devmode_, printerData_, functionId);
  if (!value) return std::nullopt;
  return fid_ValueToInt(value->type, &value->holder);
}

namespace {
// The margin subtree: shown while the user-margin switch differs from its
// default; one line per paper of the paper-size setting, and under it the
// left, right, top and bottom margins (stored in 0.1 mm).
constexpr std::uint16_t kFidUserMargins = 387;
constexpr std::uint16_t kFidMarginLeft = 1825, kFidMarginRight = 1826, kFidMarginTop = 1827, kFidMarginBottom = 1828;
constexpr std::uint16_t kFidPaperOrientation = 7;
// The oriented order of a margin quadruple is top, bottom, right, left.
constexpr struct {
  std::uint16_t fid;
  // Index into the margin quadruple. The rows stand in display order, so the left margin comes
  // first here but is read from element 3.
  int oriented;
} kMarginLines[] = {{kFidMarginLeft, 3}, {kFidMarginRight, 2}, {kFidMarginTop, 0}, {kFidMarginBottom, 1}};
}  // namespace

// Builds the margins heading with one item per document paper and up to four margin lines under
// each. It is absent while the user-margin switch has its default value. A missing heading,
// orientation, label or default drops the whole subtree, while a single unreadable paper is only
// skipped.
std::optional<OutlineItem> ModelSettingsTreeSource::MarginSubtree() {
  auto userMargins = Read(devmode_, printerData_, kFidUserMargins);
  auto differs = userMargins ? DiffersFromDefault(model_, kFidUserMargins, *userMargins) : std::nullopt;
  if (!differs || !*differs) return std::nullopt;
  auto heading = String(settings_tree::kHeadingMargins);
  auto orientation = Value(kFidPaperOrientation);
  if (!heading || !orientation) return std::nullopt;

  // The four labels and defaults, and the sheet's unit.
  struct MarginColumn {
    std::u16string label;
    std::int32_t def = 0;
    WORD type = 0;
  } columns[std::size(kMarginLines)];
  // Labels and defaults are the same for every paper, so they are fetched once before the loop.
  for (std::size_t i = 0; i < std::size(kMarginLines); ++i) {
    auto label = Label(SettingsTreeNode{0, kMarginLines[i].fid, nullptr});
    std::uintptr_t def = 0;
    std::uint16_t error = 0;
    if (!label || !ddd_GetIdDefault(model_, kMarginLines[i].fid, &def, &columns[i].type, &error)) return std::nullopt;
    tarncore::FidValueHolder holder;
    holder.SetRaw(static_cast<std::uint64_t>(def));
    // The default is reduced to a number before it is freed, and it stays in stored units for the
    // comparison later.
    columns[i].def = fid_ValueToInt(columns[i].type, &holder);
    ddd_FreeIdDefault(def, columns[i].type);
    columns[i].label = *label;
  }
  std::int32_t unitFlags[2] = {};
  const int unit = uiu_GetUnitFlags(sheet_, unitFlags) && unitFlags[0] ? kUnitInch : 0;

  // The favourite's own margins, when it keeps any; reading never creates
  // the margin key.
  HANDLE printer = sheet_ != nullptr ? sheet_->printer : nullptr;
  HKEY key = nullptr;
  // The count is asked before the key is opened, and a source without a favourite number asks for
  // neither. A failed open resets key to null, so the null test below is enough to tell whether
  // there are stored margins.
  if (favorite_ != 0 && pd_ReadFavoriteMarginCount(printer, model_, favorite_) > 0 &&
      !pd_OpenFavoriteMarginKey(printer, model_, &key, favorite_))
    key = nullptr;

  OutlineItem subtree{*heading, false, {}};
  BYTE kind = 0;
  DWORD count = 0;
  const WCHAR* name = nullptr;
  DddRecord* record = nullptr;
  std::uint16_t error = 0;
  const bool listed = ddd_GetIdRecord(model_, kFidDocumentPaper, &kind, &count, &name, &record, &error) != 0;
  // Released here whether or not the lookup worked; the loop needs only the count.
  if (record != nullptr) ddd_FreeRecord(record);
  for (DWORD n = 1; listed && n <= count; ++n) {
    DddOptionInfo* info = nullptr;
    if (!ddd_GetOptionInfo(model_, kFidDocumentPaper, static_cast<WORD>(n), &info, &error) || info == nullptr)
      continue;
    const void* optionValue = nullptr;
    const WCHAR* optionName = nullptr;
    WORD optionType = 0;
    const DddIconData* icon = nullptr;
    ReadValue paper;
    const bool read = ddd_GetOptionInfoFields(info, &optionValue, &optionName, &optionType, &icon) != 0 &&
                      fid_CopyValueToHolder(optionType, &paper.holder, optionValue);
    paper.type = optionType;
    // The name and the value are both copied out before info is released on the next line. The
    // test of read comes after that, so a failed read releases it too.
    std::u16string paperText = CutAtLast(optionName, u'\r');
    ddd_FreeOptionInfo(&info);
    if (!read) continue;
    const auto code = static_cast<std::uint16_t>(fid_ValueToDword(paper.type, &paper.holder));
    std::u16string custom;
    // Passing the output paper's number skips the catalogue branch, which applies to setting 8
    // only. If no text can be made, the option's own name stays.
    if (utl_IsCustomPaperCode(code) &&
        PaperValueText(model_, devmode_, printerData_, sheet_, resources_, kFidOutputPaper, paper, &custom) ==
            PaperText::kMade)
      paperText = custom;

    LONG margins[4] = {};
    // Stored margins are filed under the paper's code in decimal digits, so code 9 is looked up as
    // "9".
    const std::u16string valueName = Num(code);
    // A paper without stored margins gets the default ones for this orientation, so each paper
    // still shows values.
    if (key == nullptr || !pd_ReadMarginValue(printer, key, valueName.c_str(), *orientation, margins))
      mrg_SetDefaultMargins(margins, *orientation);
    OutlineItem paperItem{paperText, false, {}};
    for (std::size_t i = 0; i < std::size(kMarginLines); ++i) {
      std::int32_t shown = margins[kMarginLines[i].oriented];
      // Compared before the conversion to inches below, because the default is in stored units.
      const bool marked = shown != columns[i].def;
      int decimals = 0;
      if (unit == kUnitInch) shown = uiu_StoredToDisplay(shown, kMarginLines[i].fid);
      uiu_GetDecimalPlaces(kMarginLines[i].fid, unit, &decimals);
      // The lambda turns a failed format into null, which TakeGlobal reports as nullopt.
      auto value = TakeGlobal([&] {
        WCHAR* text = nullptr;
        return uiu_FormatItemValue(&text, decimals, true, columns[i].type, shown) ? text : nullptr;
      }());
      // Only this margin is left out. The paper keeps its other lines, and a margin that is not
      // shown does not open it.
      if (!value) continue;
      paperItem.children.push_back(
          OutlineItem{(marked ? u"*" : u"") + columns[i].label + kLabelJoint + *value, false, {}});
      paperItem.expanded = paperItem.expanded || marked;
    }
    subtree.expanded = subtree.expanded || paperItem.expanded;
    subtree.children.push_back(std::move(paperItem));
  }
  // There is no return between opening the key and this point; one added there would have to close
  // the key itself.
  if (key != nullptr) RegCloseKey(key);
  if (subtree.children.empty()) return std::nullopt;
  return subtree;
}

int ModelSettingsTreeSource::Mode() {
  return uiu_GetModeFromItem4359(1, devmode_, printerData_, sheet_);
}

// An unreadable level counts as 0, which selects the shortest of the level tables.
int ModelSettingsTreeSource::FeatureLevel() {
  int level = 0;
  return uiu_GetFeatureLevel(sheet_, &level) ? level : 0;
}

int ModelSettingsTreeSource::ColourKind() { return uiu_GetColorKind(model_); }

namespace {
// False both for an unreadable setting and for an empty text.
bool TextSet(void* devmode, void* printerData, std::uint16_t fid) {
  auto value = Read(devmode, printerData, fid);
  const auto* text = value ? static_cast<const WCHAR*>(value->holder.Pointer()) : nullptr;
  return text != nullptr && text[0] != 0;
}
}  // namespace

bool ModelSettingsTreeSource::HasStampName() { return TextSet(devmode_, printerData_, kFidStampName); }
bool ModelSettingsTreeSource::HasStampBitmap() { return TextSet(devmode_, printerData_, kFidStampBitmap); }

}  // namespace tarnui

// Shows one favourite in the tree control of the manager window. The settings come from the caller
// if given, otherwise from the store under number. Returns 1 when the tree was filled and 0 when
// something needed was missing, the favourite could not be read or the control refused an item.
int fav_ShowFavoriteSettings(tarnui::CallContext* context, HWND manager, DddContext* model, const void* settings,
                             WORD number, int treeControlId) {
  // A null context leads to a null sheet and then a null state, so the single test below covers
  // the whole chain.
  tarnui::SheetState* sheet = context != nullptr ? pg_GetSheetState(pg_GetCallWindow(context)) : nullptr;
  auto* state = sheet != nullptr ? static_cast<tarnui::FavoritesState*>(pg_GetFavoritesState(sheet)) : nullptr;
  HWND tree = GetDlgItem(manager, treeControlId);
  void* devmode = nullptr;
  void* printerData = nullptr;
  if (state == nullptr || state->treeSettings == nullptr || tree == nullptr || model == nullptr ||
      !pg_GetCallSettings(context, &devmode, &printerData))
    return 0;
  // Read aside first: a favourite that cannot be read leaves what is shown.
  std::vector<BYTE> shown(tarndm::kDriverDevmodeSize, 0);
  if (settings != nullptr) {
    // Copies a full kDriverDevmodeSize bytes, so a caller that passes settings must supply at
    // least that many.
    std::memcpy(shown.data(), settings, shown.size());
  } else if (!pd_ReadFavorite(sheet->printer, model, devmode, printerData, number, shown.data(), nullptr, 0, nullptr,
                              0, nullptr, state->maxFavorites)) {
    return 0;
  }
  // From here on treeSettings holds the favourite being shown, and the source reads from it, not
  // from the temporary buffer. It must have room for kDriverDevmodeSize bytes.
  std::memcpy(state->treeSettings, shown.data(), shown.size());
  tarnui::ModelSettingsTreeSource source(model, state->treeSettings, printerData, sheet, pg_GetResourceModule(),
                                         utl_GetModelKind(&model->primary));
  // Only a favourite read from the store is tied to its stored margins. For settings handed in,
  // the number is not passed on to the source.
  if (settings == nullptr) source.SetFavoriteNumber(number);
  return tarnui::FillTreeView(tree, tarnui::BuildSettingsOutline(source, tarnui::SettingsTreeRoot())) ? 1 : 0;
}
