// Recognising this driver's DEVMODE, the settings range table, and merging
// an application's DEVMODE: what is taken, in which order, how much of the
// input is read, and the paper and resolution matches.
#include "merge_support.h"
#include "tarncore/setting_ids.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarndm/dm_dictionary.h"
#include "tarnmodelctx/cfg_overrides.h"
#include "tarnplat/winspool.h"

namespace dmtest {
namespace {

using tarndevmode::kMergeForCapabilities;
using tarndevmode::kMergeForDocument;

// --- recognising this driver's DEVMODE ---------------------------------------------

using DriverDevmodeTest = MergeTest;

// Every row changes one header field in a copy of a DEVMODE that is accepted as it stands, so a
// different answer can only come from that field. The model name is tried separately after the
// loop.
TEST_F(DriverDevmodeTest, OwnHeaderAndModelNameMakeItOurs) {
  EXPECT_EQ(dm_IsDriverDevmode(model_, devmode_.data()), 1);
  EXPECT_EQ(dm_IsDriverDevmode(model_, nullptr), 0);
  struct Row {
    const char* what;
    WORD id;
    std::int64_t value;
    int own;
  };
  // The sizes are not tested against a simple minimum. A dmSize of 212 and one of 1604 both pass,
  // while 216, which lies between them, fails. A dmDriverExtra of 5700 passes and 1400 does not.
  const Row rows[] = {
      {"older dmSpecVersion", 0x0002, 0x0400, 0},  {"dmSize 212", 0x0004, 212, 1},
      {"dmSize 1604", 0x0004, 1604, 1},           {"dmSize 216", 0x0004, 216, 0},
      {"dmDriverExtra 5700", 0x0005, 5700, 1},    {"dmDriverExtra 1400", 0x0005, 1400, 0},
      {"other layout revision", 0x0102, 8598, 0},
  };
  for (const Row& r : rows) {
    std::vector<std::uint8_t> dm = devmode_;
    SetNumberIn(&dm, r.id, r.value);
    EXPECT_EQ(dm_IsDriverDevmode(model_, dm.data()), r.own) << r.what;
  }
  // The header keeps its accepted sizes and versions here, so the name alone has to turn the
  // answer to 0.
  std::vector<std::uint8_t> other = devmode_;
  SetSettingText(other.data(), nullptr, 0x0103, u"Venspar TQ640");
  EXPECT_EQ(dm_IsDriverDevmode(model_, other.data()), 0) << "another model";
}

// --- the settings range table ---------------------------------------------------------

TEST(RangeTable, AreasAndItemsOfEachRow) {
  const std::size_t rows = tarndm::dma_RangeCount();
  // The count is pinned because the checks after the loop use 12 as the last row and 13 as the
  // first index past the table.
  ASSERT_EQ(rows, 13u);
  for (std::uint32_t row = 0; row < rows; ++row) {
    std::uint16_t area = 0xFFFF;
    ASSERT_EQ(fid_GetRangeArea(row, &area), 1) << row;
    EXPECT_EQ(area, tarndm::dma_RangeTable()[row].area) << row;
    const tarndm::FidItemRow* items = tarndm::dma_RangeTable()[row].rows;
    std::uint32_t n = 0;
    // Walks the row up to its entry with id 0. Afterwards n is the index of that terminator, which
    // the next two checks build on.
    for (; items[n].id != 0; ++n) ASSERT_EQ(fid_GetRangeItemId(row, n), items[n].id) << row << " " << n;
    EXPECT_EQ(fid_GetRangeItemId(row, n), 0) << "the row's list ends with 0";
    // An index far beyond the terminator must still give 0, so the lookup has to stop at the end
    // of the list and not index straight into memory behind it.
    EXPECT_EQ(fid_GetRangeItemId(row, n + 100), 0) << "past the end stays 0";
  }
  EXPECT_EQ(fid_GetRangeItemId(0, 0), 0x0101);
  EXPECT_EQ(fid_GetRangeItemId(12, 0), 0x0001);
  // The 7 must survive the failed call: a row past the end returns 0 and leaves the caller's
  // variable as it was.
  std::uint16_t area = 7;
  EXPECT_EQ(fid_GetRangeArea(13, &area), 0);
  EXPECT_EQ(area, 7);
  EXPECT_EQ(fid_GetRangeItemId(13, 0), 0);
}

// --- arguments and how much of the input is read ---------------------------------------

TEST_F(MergeTest, NullDestinationOrSettingsFailNullInputChangesNothing) {
  const std::vector<std::uint8_t> own = OwnDocument();
  EXPECT_EQ(dm_MergeDevmode(model_, nullptr, own.data(), 1604, printerData_.data(), printer_, 2), 0);
  EXPECT_EQ(dm_MergeDevmode(model_, devmode_.data(), own.data(), 1604, nullptr, printer_, 2), 0);
  const std::vector<std::uint8_t> before = devmode_;
  // A null input is a success, not an error, even with 1604 bytes vouched for. The comparison of
  // the whole DEVMODE then shows that no later step of the merge changed a byte either.
  EXPECT_EQ(Merge(nullptr, 1604), 1);
  EXPECT_EQ(devmode_, before);
}

// An application's DEVMODE is read no further than the caller vouches for
// and its own sizes state; its private part counts only when the whole
// document part is there.
TEST_F(MergeTest, OwnDevmodeWithShortPublicPartInAnExactBufferGivesNoPrivatePart) {
  std::vector<std::uint8_t> own = OwnDocument();
  SetNumberIn(&own, 0x0004, 212);        // dmSize: the public part ends before dmPanningWidth
  SetNumberIn(&own, 0x000C, 4);          // dmCopies
  SetNumberIn(&own, 0x0006, DM_COPIES);  // dmFields
  SetSettingText(own.data(), nullptr, 0x0129, u"From the application");
  // The two sizes in the header add up to 212 + 1384 = 1596, which is 8 bytes less than the 1604
  // of a whole document part. The buffer ends exactly there, so a merge that assumed a 220-byte
  // public part would read past it.
  ExactBuffer input(own.data(), 212 + tarndm::kDriverExtraSize);  // 1596 bytes, dmSize + dmDriverExtra
  ASSERT_EQ(input.size(), 1596u);
  // Remembered before the merge, because the destination has to keep its own text, whatever the
  // defaults put there.
  const std::u16string destText = GetText(0x0129);
  EXPECT_EQ(Merge(input.data(), input.size()), 1);
  EXPECT_EQ(Get(0x000C), 4) << "the public field is taken";
  EXPECT_EQ(GetText(0x0129), destText) << "no private part";
}

TEST_F(MergeTest, PrivatePartOnlyWithTheWholeDocumentPart) {
  struct Row {
    const char* what;
    DWORD vouched;  // what the caller vouches for
    WORD dmSize;
    WORD driverExtra;
    DWORD buffer;  // bytes really there
    bool privateTaken;
    bool copiesTaken;
  };
  // A whole document part is 220 + 1384 = 1604 bytes. The second row misses it through the vouched
  // count, the third through the header, as 220 + 1383 = 1603 although the caller vouches for
  // 1604. With dmSize 1604 the header states far more than is there, and the vouched 1604 bytes
  // set the limit. At 187 bytes even dmCopies is left, although it lies at bytes 86 and 87.
  const Row rows[] = {
      {"whole document part", 1604, 220, 1384, 1604, true, true},
      {"vouched one byte short", 1603, 220, 1384, 1603, false, true},
      {"dmDriverExtra one short", 1604, 220, 1383, 1603, false, true},
      {"dmSize 1604, the document part vouched", 1604, 1604, 1384, 1604, true, true},
      {"public part only", 220, 220, 1384, 220, false, true},
      {"shorter than the merge needs", 187, 220, 1384, 187, false, false},
      {"header cut off", 40, 220, 1384, 40, false, false},
  };
  for (const Row& r : rows) {
    // Each row needs a fresh destination: the text and the 3 copies taken by the first row would
    // otherwise still be there and spoil the rows that expect nothing to be taken.
    BuildDefaults();
    std::vector<std::uint8_t> own = OwnDocument();
    SetNumberIn(&own, 0x0004, r.dmSize);
    SetNumberIn(&own, 0x0005, r.driverExtra);
    SetNumberIn(&own, 0x000C, 3);
    SetNumberIn(&own, 0x0006, DM_COPIES);
    SetSettingText(own.data(), nullptr, 0x0129, u"Private");
    // Sized by what is really there, not by what is vouched for. In the row with the short
    // dmDriverExtra the caller claims 1604 bytes and 1603 exist, so the merge must take the
    // smaller of the claim and the header's sum.
    ExactBuffer input(own.data(), r.buffer);
    EXPECT_EQ(Merge(input.data(), r.vouched), 1) << r.what;
    // Comparing the outcome with the flag checks both directions: a private part taken when it
    // should not be fails just as a missing one does.
    EXPECT_EQ(GetText(0x0129) == u"Private", r.privateTaken) << r.what;
    EXPECT_EQ(Get(0x000C) == 3, r.copiesTaken) << r.what;
  }
}

TEST_F(MergeTest, InputIsNeverWritten) {
  UseConfig("[DME,1]\nbin.WindowsValue=1\n");
  // The mapping needs this setting as well as the [DME,1] entry above.
  SetNumber(0x1451, 1);  // the form database maps the application's values
  DEVMODEW pub = PublicDevmode(DM_DEFAULTSOURCE);
  pub.dmDefaultSource = 14;
  ExactBuffer input(&pub, sizeof pub);
  const std::vector<std::uint8_t> before = input.Bytes();
  EXPECT_EQ(dm_MergeDevmodeTraced(model_, devmode_.data(), input.data(), input.size(), printerData_.data(), printer_,
                                  kMergeForDocument),
            1);
  EXPECT_EQ(input.Bytes(), before);
  // This shows that the mapping really ran. Without it, the unchanged input above would prove
  // nothing, since a merge that skipped the form database has no reason to write.
  EXPECT_EQ(Get(0x000D), 1) << "source 14 maps to tray 1 on the copy";
}

// --- short, foreign and partial DEVMODEs: which fields a merge takes ---------------------

TEST_F(MergeTest, TooShortInputMergesNothingButEnforcedSettingsHold) {
  UseConfig("[Venspar_TQ820_d]\nduplex.enforced=1\n");
  SetNumber(0x0010, 3);  // dmDuplex: short edge
  // The low 28 bits of dmFields are set, so copies and orientation are marked and can only be left
  // out because the input is too short.
  DEVMODEW pub = PublicDevmode(0x0FFFFFFF);
  pub.dmSize = 156;
  pub.dmCopies = 9;
  pub.dmOrientation = 2;
  // The expected result comes from running the overrides alone on copies of both blocks. If the
  // merge took any field from the short input, the comparison of the whole DEVMODE would differ.
  std::vector<std::uint8_t> expected = devmode_;
  std::vector<std::uint8_t> expectedData = printerData_;
  cfg_ApplyOverrides(model_->overrides, expected.data(), expectedData.data(), 1);
  ExactBuffer input(&pub, 156);
  EXPECT_EQ(Merge(input.data(), input.size()), 1);
  EXPECT_EQ(devmode_, expected);
  // Guards against overrides that do nothing, in which case the comparison above would pass too:
  // the 3 set at the start must have become 2.
  EXPECT_EQ(Get(0x0010), 2) << "the enforced long-edge duplex";
}

TEST_F(MergeTest, IcmMediaAndDitherNeedThe212BytePublicPart) {
  struct Row {
    WORD dmSize;
    DWORD vouched;
    bool taken;
  };
  // In a DEVMODEW dmDitherType ends at byte 204, yet 208 bytes are not enough: both fields are
  // taken only when the public part reaches 212. In the last row dmSize states 220, but the 211
  // vouched bytes decide.
  for (const Row& r : {Row{208, 208, false}, Row{212, 212, true}, Row{220, 220, true}, Row{220, 211, false}}) {
    BuildDefaults();
    // The fields and dmFields start at 0, so a 3, a 5 or the DM_MEDIATYPE bit found afterwards was
    // put there by the merge.
    SetNumber(0x0018, 0);
    SetNumber(0x0019, 0);
    SetNumber(0x0006, 0);
    DEVMODEW pub = PublicDevmode(DM_MEDIATYPE | DM_DITHERTYPE);
    pub.dmSize = r.dmSize;
    pub.dmMediaType = 3;
    pub.dmDitherType = 5;
    ExactBuffer input(&pub, r.vouched);
    EXPECT_EQ(Merge(input.data(), input.size()), 1) << r.dmSize;
    EXPECT_EQ(Get(0x0018) == 3, r.taken) << r.dmSize << " vouched " << r.vouched;
    EXPECT_EQ(Get(0x0019) == 5, r.taken) << r.dmSize << " vouched " << r.vouched;
    EXPECT_EQ((Get(0x0006) & DM_MEDIATYPE) != 0, r.taken) << r.dmSize;
  }
}

TEST_F(MergeTest, ForeignDevmodeKeepsThePrivatePartAndTakesMarkedSupportedFields) {
  // Starts as a complete own document and changes the model name, so sizes and versions cannot be
  // the reason why the private part is refused.
  std::vector<std::uint8_t> foreign = OwnDocument();
  SetSettingText(foreign.data(), nullptr, 0x0103, u"Venspar TQ640");  // another model
  SetSettingText(foreign.data(), nullptr, 0x0129, u"Foreign");
  SetNumberIn(&foreign, 0x0007, 2);                        // dmOrientation, marked
  SetNumberIn(&foreign, 0x000C, 7);                        // dmCopies, not marked
  SetNumberIn(&foreign, 0x0006, DM_ORIENTATION | DM_NUP);  // DM_NUP is never merged
  // The destination starts with the other orientation, so the 2 from the input shows.
  SetNumber(0x0007, 1);
  const std::int64_t copies = Get(0x000C);
  EXPECT_EQ(Merge(foreign.data(), static_cast<DWORD>(foreign.size())), 1);
  EXPECT_EQ(Get(0x0007), 2);
  EXPECT_EQ(Get(0x000C), copies);
  // All bytes of the input are vouched for, so it is the name that keeps this text out.
  EXPECT_NE(GetText(0x0129), u"Foreign");
  // The model name must not be taken over either. It is compared with a newly built own document
  // because the input's copy now names the other model.
  EXPECT_EQ(GetText(0x0103), GetSettingText(OwnDocument().data(), nullptr, 0x0103));
}

TEST_F(MergeTest, OwnDevmodeWithScalingOffDoesNotGiveItsScale) {
  // With 0x052C at 0 the destination keeps its 100, although the input marks DM_SCALE and holds
  // 150. With 1 the 150 is taken.
  for (int enabled : {0, 1}) {
    BuildDefaults();
    std::vector<std::uint8_t> own = OwnDocument();
    SetNumberIn(&own, 0x052C, enabled);
    SetNumberIn(&own, 0x000B, 150);  // dmScale
    SetNumberIn(&own, 0x0006, DM_SCALE);
    SetNumber(0x000B, 100);
    EXPECT_EQ(Merge(own.data(), static_cast<DWORD>(own.size())), 1);
    EXPECT_EQ(Get(0x000B), enabled ? 150 : 100) << enabled;
    // The bit has to be off in the first round although the input sets it: a left-out scale must
    // not be reported as a chosen one.
    EXPECT_EQ((Get(0x0006) & DM_SCALE) != 0, enabled != 0) << "DM_SCALE follows 0x052C";
  }
}

TEST_F(MergeTest, ResolutionByQualityOnlyAbovePositiveValues) {
  // Windows uses negative print qualities as symbols, -3 being DMRES_MEDIUM, so they are no dots
  // per inch. Neither -3 nor 0 may replace the 600 by 600 of the destination.
  for (int quality : {0, -3, 300}) {
    BuildDefaults();
    SetNumber(0x0014, 600);
    SetNumber(0x0015, 600);
    DEVMODEW pub = PublicDevmode(DM_PRINTQUALITY);
    pub.dmPrintQuality = static_cast<SHORT>(quality);
    // Not marked in dmFields, so it must be ignored: quality 300 gives 300 by 300, not 300 by
    // 1200.
    pub.dmYResolution = 1200;
    const DWORD fieldsBefore = static_cast<DWORD>(Get(0x0006));
    // For capabilities 300 is taken as it comes. A document merge, tested next, refuses the same
    // 300 by 300.
    EXPECT_EQ(Merge(&pub, sizeof pub, kMergeForCapabilities), 1) << quality;
    EXPECT_EQ(Get(0x0014), quality > 0 ? quality : 600) << quality;
    EXPECT_EQ(Get(0x0015), quality > 0 ? quality : 600) << "the Y resolution follows the quality";
    // 0x2400 is DM_PRINTQUALITY (0x0400) with DM_YRESOLUTION (0x2000). Taking the quality sets
    // both bits though the input marks one; otherwise the destination's two bits stay as they
    // were.
    EXPECT_EQ(Get(0x0006) & 0x2400, quality > 0 ? 0x2400u : fieldsBefore & 0x2400u) << quality;
  }
}

TEST_F(MergeTest, ResolutionForDocumentsOnlyOneTheModelOffers) {
  struct Row {
    DWORD packed;  // print quality in the high half, Y resolution in the low half
    DWORD expected;
  };
  // 0x04B0 is 1200, 0x012C is 300 and 0x0258 is 600. So 1200 by 1200 is taken, while 300 by 300
  // leaves the destination at the 600 by 600 set below.
  for (const Row& r : {Row{0x04B004B0, 0x04B004B0}, Row{0x012C012C, 0x02580258}}) {
    BuildDefaults();
    // 0x000E holds both resolutions in one number, so this sets 600 for each axis and a single
    // read checks the pair.
    SetNumber(0x000E, 0x02580258);
    DEVMODEW pub = PublicDevmode(DM_PRINTQUALITY | DM_YRESOLUTION);
    pub.dmPrintQuality = static_cast<SHORT>(r.packed >> 16);
    pub.dmYResolution = static_cast<SHORT>(r.packed & 0xFFFF);
    EXPECT_EQ(Merge(&pub, sizeof pub), 1);
    EXPECT_EQ(static_cast<DWORD>(Get(0x000E)), r.expected) << std::hex << r.packed;
  }
  DEVMODEW pub = PublicDevmode(DM_PRINTQUALITY);
  // Calls the resolution step directly, so that its own return value for a mode it does not know
  // is what gets checked.
  EXPECT_EQ(dm_MergeResolution(model_, devmode_.data(), &pub, printerData_.data(), 3), 0) << "unknown mode";
}

// --- merge order --------------------------------------------------------------------------

// The private part comes first, then the public fields it marks, then the
// paper, the resolution and the rules that derive public fields from
// private settings; the enforced site settings come last.
TEST_F(MergeTest, OrderOfPrivatePartFieldsRulesAndOverrides) {
  UseConfig("[Venspar_TQ820_d]\nduplex.enforced=1\n");
  using Settings = std::vector<std::pair<WORD, std::int64_t>>;
  struct Row {
    const char* what;
    Settings input;  // the own input's settings
    DWORD fields;    // its dmFields
    Settings dest;   // the destination's printer settings
    WORD id;         // what is looked at in the destination
    std::int64_t expected;
  };
  // Each row gives a result that another order would change. The first two share an input with
  // 0x0011 = 1 and 0x0124 = 2: marked, the public 1 replaces the private 2, and unmarked the 2
  // stays. Were the private part copied after the public fields, both would end at 2. In the last
  // row the input's duplex 3 is marked and valid, so 2 can only remain if the enforced value is
  // written after it.
  const Row rows[] = {
      {"a public field beats the private setting it stands for",
       {{0x0011, 1}, {0x0124, 2}},
       DM_TTOPTION,
       {},
       0x0124,
       1},
      {"the private TrueType mode stays without the public field", {{0x0011, 1}, {0x0124, 2}}, 0, {}, 0x0124, 2},
      {"the bin setting follows the taken source",
       {{0x01C9, 1}, {0x0109, 1}, {0x000D, 4}},
       DM_DEFAULTSOURCE,
       {},
       0x0109,
       4},
      {"dmColor is derived from the private colour mode",
       {{0x010E, 1}, {0x0159, 1}},
       0,
       {{0x1452, 0}},
       0x000F,
       DMCOLOR_MONOCHROME},
      {"a forced colour mode is forced", {{0x010E, 2}, {0x0159, 1}}, 0, {{0x1452, 1}}, 0x010E, 1},
      {"dmICMMethod is derived from the private ICM mode", {{0x0125, 3}}, 0, {}, 0x0016, DMICMMETHOD_SYSTEM},
      {"the enforced duplex comes last", {{0x0010, 3}}, DM_DUPLEX, {}, 0x0010, 2},
  };
  for (const Row& r : rows) {
    BuildDefaults();
    std::vector<std::uint8_t> own = OwnDocument();
    for (const auto& [id, v] : r.input) SetNumberIn(&own, id, v);
    // Written after the row's settings, so the marks are exactly those of the row when the merge
    // reads them.
    SetNumberIn(&own, 0x0006, r.fields);
    // These go in after BuildDefaults, which would otherwise reset them. The forced colour row
    // depends on it: with 0x1452 at 1 the input's colour mode 2 ends as 1.
    for (const auto& [id, v] : r.dest) SetNumber(id, v);
    EXPECT_EQ(Merge(own.data(), static_cast<DWORD>(own.size())), 1) << r.what;
    EXPECT_EQ(Get(r.id), r.expected) << r.what;
  }
}

TEST_F(MergeTest, FieldsFailingTheirCheckAreSkipped) {
  // Four fields are marked and one of them is valid, so the test also shows that a refused field
  // does not stop the ones after it.
  DEVMODEW pub = PublicDevmode(DM_COPIES | DM_ORIENTATION | DM_DUPLEX | DM_COLLATE);
  pub.dmCopies = 0;       // below 1
  pub.dmOrientation = 3;  // neither portrait nor landscape
  pub.dmDuplex = 2;       // fine
  pub.dmCollate = 5;      // neither 0 nor 1
  // Duplex starts at 1, so the valid 2 is seen to arrive.
  SetNumber(0x0010, 1);
  const std::int64_t copies = Get(0x000C), orientation = Get(0x0007), collate = Get(0x0012);
  // The bits are compared with those from before the merge and not with 0, because the defaults
  // may have some of them set already.
  const std::int64_t fields = Get(0x0006);
  EXPECT_EQ(Merge(&pub, sizeof pub), 1);
  EXPECT_EQ(Get(0x000C), copies);
  EXPECT_EQ(Get(0x0007), orientation);
  EXPECT_EQ(Get(0x0012), collate);
  EXPECT_EQ(Get(0x0010), 2);
  EXPECT_EQ(Get(0x0006) & (DM_COPIES | DM_ORIENTATION | DM_COLLATE), fields & (DM_COPIES | DM_ORIENTATION | DM_COLLATE))
      << "skipped fields add no bits";
  EXPECT_EQ(Get(0x0006) & DM_DUPLEX, DM_DUPLEX);
}

// A private setting of this driver's own DEVMODE holding a number the model
// does not offer keeps the driver's value; offered numbers and the other
// private settings beside it are taken.
TEST_F(MergeTest, PrivateNumbersTheModelDoesNotOfferKeepTheDriversValue) {
  constexpr WORD kPagesPerSheet = tarncore::fid::kPagesPerSheet;
  struct Row {
    std::int64_t pages;
    bool offered;
  };
  // The refused counts 3, 6 and 9 lie among offered ones such as 4 and 16, so a check against a
  // lowest and a highest count would let them through.
  for (const Row r : {Row{3, false}, Row{6, false}, Row{9, false}, Row{4, true}, Row{16, true}}) {
    SCOPED_TRACE(r.pages);
    BuildDefaults();
    const std::int64_t before = Get(kPagesPerSheet);
    // If the default were equal to the row's number, a taken and a kept value would look the same.
    ASSERT_NE(before, r.pages);
    std::vector<std::uint8_t> own = OwnDocument();
    SetNumberIn(&own, kPagesPerSheet, r.pages);
    SetSettingText(own.data(), nullptr, 0x0129, u"Private");
    EXPECT_EQ(Merge(own.data(), static_cast<DWORD>(own.size())), 1);
    EXPECT_EQ(Get(kPagesPerSheet), r.offered ? r.pages : before);
    // A refused number costs that one setting and not the whole private part.
    EXPECT_EQ(GetText(0x0129), u"Private") << "the rest of the private part is taken";
  }
}

// A range setting lists only its lowest, highest and preset values: any
// number between the lowest and the highest is the user's and survives the
// merge of this driver's own DEVMODE; a number outside the range keeps the
// driver's value, as does a number a listed-option setting does not list.
TEST_F(MergeTest, PrivateNumbersInsideTheModelsRangeAreKept) {
  struct Row {
    const char* what;
    WORD id;
    std::int64_t value;
    bool kept;
  };
  // Both ends of a range belong to it: a gutter of 300 is kept and 301 is not, and subset sheets
  // run from 1 to 15. The brightness rows need a signed comparison, as -7 read as unsigned would
  // lie far above the highest value. Five pages per sheet lies between offered counts but is
  // refused, since that setting lists options and has no range.
  const Row rows[] = {
      {"gutter inside the range", tarncore::fid::kBookletGutter, 120, true},
      {"gutter inside the range", tarncore::fid::kBookletGutter, 130, true},
      {"gutter the range's lowest", tarncore::fid::kBookletGutter, 0, true},
      {"gutter the range's highest", tarncore::fid::kBookletGutter, 300, true},
      {"gutter above the range", tarncore::fid::kBookletGutter, 301, false},
      {"subset sheets inside the range", tarncore::fid::kBookletSubsetSheets, 7, true},
      {"subset sheets the range's lowest", tarncore::fid::kBookletSubsetSheets, 1, true},
      {"subset sheets the range's highest", tarncore::fid::kBookletSubsetSheets, 15, true},
      {"subset sheets below the range", tarncore::fid::kBookletSubsetSheets, 0, false},
      {"subset sheets above the range", tarncore::fid::kBookletSubsetSheets, 16, false},
      {"signed range inside, below zero", tarncore::fid::kCommonBrightness, -7, true},
      {"signed range inside", tarncore::fid::kCommonBrightness, 13, true},
      {"signed range below", tarncore::fid::kCommonBrightness, -21, false},
      {"signed range above", tarncore::fid::kCommonBrightness, 21, false},
      {"listed options: a number between two of them", tarncore::fid::kPagesPerSheet, 5, false},
  };
  for (const Row& r : rows) {
    // Setting and number go into the trace because the first two rows share their description.
    SCOPED_TRACE(::testing::Message() << r.what << ": setting " << r.id << " = " << r.value);
    BuildDefaults();
    const std::int64_t before = Get(r.id);
    // Rows that expect the number to be kept would pass without any merge if the default already
    // held it.
    ASSERT_NE(before, r.value);
    std::vector<std::uint8_t> own = OwnDocument();
    SetNumberIn(&own, r.id, r.value);
    EXPECT_EQ(Merge(own.data(), static_cast<DWORD>(own.size())), 1);
    EXPECT_EQ(Get(r.id), r.kept ? r.value : before);
  }
}

// --- paper ------------------------------------------------------------------------------------

struct PaperCase {
  const char* what;
  DWORD fields;
  WORD code;
  const char16_t* name;
  // In tenths of a millimetre, as in a DEVMODE: 2970 by 4200 is A3.
  int width, length;
  int codeFirst;
  // Written to setting 0x1450 before the match.
  int keepUser;
  bool matched;
  // Checked for matched rows only, so the 0 in the others is a filler.
  WORD expectedCode;
  const char16_t* expectedName;  // null: none
};

TEST_F(MergeTest, PaperMatchOrder) {
  const DWORD all = DM_PAPERSIZE | DM_FORMNAME | DM_PAPERLENGTH | DM_PAPERWIDTH;
  // Code, name and size mostly name different papers, so the result shows which one decided. By
  // size, 2970 by 4200 gives A3 (8) despite code 1 and the name A5. Code first gives Letter (1).
  // Code 999 has no form, so the name gives A5 (11), and with an unknown name the size gives A4
  // (9). A size that matches nothing, 5000 by 5000, ends the search without falling back to code 9
  // or the name A4.
  const PaperCase cases[] = {
      {"size first: the size decides", all, 1, u"A5", 2970, 4200, 0, 0, true, 8, u"A3"},
      {"code first", all, 1, u"A5", 2970, 4200, 1, 0, true, 1, u"Letter"},
      {"code first, no such form: the name", all, 999, u"A5", 2970, 4200, 1, 0, true, 11, u"A5"},
      {"code first, name unknown: the size", all, 999, u"Nothing", 2100, 2970, 1, 0, true, 9, u"A4"},
      {"size first without a size: the code", DM_PAPERSIZE | DM_FORMNAME, 5, u"A5", 0, 0, 0, 0, true, 5, u"Legal"},
      {"size first, a size of no form in the custom range", all, 9, u"A4", 1000, 1500, 0, 0, true, 256, nullptr},
      {"size first, a size of nothing decides", all, 9, u"A4", 5000, 5000, 0, 0, false, 0, nullptr},
      {"only the size bits", DM_PAPERLENGTH | DM_PAPERWIDTH, 1, u"", 2100, 2970, 1, 0, true, 9, u"A4"},
      {"no paper bits", DM_COPIES, 9, u"A4", 2100, 2970, 0, 0, false, 0, nullptr},
      {"user size kept with both size bits", all, 256, u"Mine", 1000, 1500, 0, 1, true, 256, u"Mine"},
      {"user size kept after a failed code search", DM_PAPERSIZE, 256, u"", 1000, 1500, 1, 1, true, 256, u""},
      {"user size kept needs a size", DM_PAPERSIZE, 256, u"", 0, 1500, 1, 1, false, 0, nullptr},
      {"user size without keeping: by size", all, 256, u"Letter", 2100, 2970, 1, 0, true, 9, u"A4"},
  };
  for (const PaperCase& c : cases) {
    BuildDefaults();
    SetNumber(0x1450, c.keepUser);
    FidPaper request;
    request.number = c.code;
    request.width = c.width;
    request.length = c.length;
    request.name = utl_DupWide(c.name);
    FidPaper result;
    // Starts with a name so that a match without one has to clear it: the row with a custom size
    // expects none, and a leftover "old" would fail there.
    result.name = utl_DupWide(u"old");
    const int matched =
        dm_MatchPaper(model_, devmode_.data(), printerData_.data(), printer_, &request, &result, c.fields, c.codeFirst);
    EXPECT_EQ(matched, c.matched ? 1 : 0) << c.what;
    if (c.matched) {
      EXPECT_EQ(result.number, c.expectedCode) << c.what;
      EXPECT_EQ(result.name ? Narrow(result.name) : std::string("(none)"),
                c.expectedName ? Narrow(c.expectedName) : std::string("(none)"))
          << c.what;
    }
    // The checks in this loop are EXPECTs, which carry on after a failure, so both names are
    // released in every round.
    fid_FreePaper(&request);
    fid_FreePaper(&result);
  }
}

TEST_F(MergeTest, UserSizeKeptClearsFormNameAndMarksTheSize) {
  SetNumber(0x1450, 1);
  DEVMODEW pub = PublicDevmode(DM_PAPERSIZE | DM_FORMNAME | DM_PAPERLENGTH | DM_PAPERWIDTH);
  // 256 is the Windows code DMPAPER_USER, a size given by its width and length alone.
  pub.dmPaperSize = 256;
  pub.dmPaperWidth = 1000;
  pub.dmPaperLength = 1500;
  EXPECT_EQ(Merge(&pub, sizeof pub), 1);
  EXPECT_EQ(Get(0x0008), 256);
  EXPECT_EQ(Get(0x000A), 1000);
  EXPECT_EQ(Get(0x0009), 1500);
  // The input marks DM_FORMNAME, but a kept user size has no form, so the bit must be gone from
  // the result.
  EXPECT_EQ(Get(0x0006) & DM_FORMNAME, 0);
  EXPECT_EQ(Get(0x0006) & (DM_PAPERLENGTH | DM_PAPERWIDTH), DM_PAPERLENGTH | DM_PAPERWIDTH);
}

// Which DEVMODE decides between the code and the size: the input when it
// is this driver's, else the destination.
TEST_F(MergeTest, OwnInputDecidesThePaperOrderElseTheDestination) {
  struct Row {
    const char* what;
    bool ownInput;
    int inputCodeFirst, destCodeFirst;
    WORD expected;
  };
  // The two flags differ in every row, so the result tells whose was used. Code first gives Letter
  // (1) and size first gives A3 (8), from the same code and size each time.
  const Row rows[] = {
      {"own input, code first", true, 1, 0, 1},
      {"own input, size first", true, 0, 1, 8},
      {"public input, destination code first", false, 0, 1, 1},
      {"public input, destination size first", false, 1, 0, 8},
  };
  const DWORD all = DM_PAPERSIZE | DM_FORMNAME | DM_PAPERLENGTH | DM_PAPERWIDTH;
  for (const Row& r : rows) {
    BuildDefaults();
    std::vector<std::uint8_t> input = OwnDocument();
    // Renaming the model is all that makes the record count as public input; its own 0x0549 is
    // still there and must be ignored.
    if (!r.ownInput) SetSettingText(input.data(), nullptr, 0x0103, u"Another model");
    SetNumberIn(&input, 0x0549, r.inputCodeFirst);
    // 0x0533 is 0 on both sides, so the rows differ in 0x0549 and the model name alone.
    SetNumberIn(&input, 0x0533, 0);
    SetNumberIn(&input, 0x0008, 1);  // Letter
    SetNumberIn(&input, 0x000A, 2970);
    SetNumberIn(&input, 0x0009, 4200);  // the size of A3
    SetNumberIn(&input, 0x0006, all);
    SetNumber(0x0549, r.destCodeFirst);
    SetNumber(0x0533, 0);
    EXPECT_EQ(Merge(input.data(), static_cast<DWORD>(input.size())), 1) << r.what;
    EXPECT_EQ(Get(0x0008), r.expected) << r.what;
  }
}

TEST_F(MergeTest, UnmatchedPaperLeavesTheDestinationsPaper) {
  DEVMODEW pub = PublicDevmode(DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH);
  pub.dmPaperSize = 999;
  pub.dmPaperWidth = 5000;
  pub.dmPaperLength = 5000;
  // In a DEVMODEW dmPaperSize, dmPaperLength and dmPaperWidth follow each other from byte 78, two
  // bytes each, so one comparison covers all three.
  const std::vector<std::uint8_t> paper = Slice(78, 84);
  const std::u16string name = GetText(0x0013);
  EXPECT_EQ(Merge(&pub, sizeof pub), 1);
  EXPECT_EQ(Slice(78, 84), paper);
  EXPECT_EQ(GetText(0x0013), name);
}

// --- traced merge --------------------------------------------------------------------------

TEST_F(MergeTest, TracedMergeDumpsInputAndOutput) {
  // Devmode and dmFields dumps, to the debugger channel.
  ASSERT_TRUE(driver_.Write("tarnz.cfg", "[LOG]\r\nLog=0x8000000D\r\n"));
  // The trace state is reset once the new tarnz.cfg is in place, and again at the end so that this
  // test's logging does not carry over to others.
  tarncore::testing::ResetTrace();
  std::u16string log;
  tarncore::SetTraceDebuggerSink([&log](const std::u16string& line) { log += line; });
  DEVMODEW pub = PublicDevmode(DM_COPIES);
  pub.dmCopies = 3;
  EXPECT_EQ(dm_MergeDevmodeTraced(model_, devmode_.data(), &pub, sizeof pub, printerData_.data(), printer_,
                                  kMergeForDocument),
            1);
  // The sink holds a reference to the local log, so it has to be removed before the test returns.
  tarncore::SetTraceDebuggerSink(nullptr);
  tarncore::testing::ResetTrace();
  std::size_t at = 0;
  for (const char16_t* header :
       {u"Input DEVMODE(Public)", u"dmCopies           =3", u"Input DEVMODE(dmFields)", u"Input DEVMODE(Private)",
        u"Output DEVMODE(Public)", u"Output DEVMODE(dmFields)", u"Output DEVMODE(Private)"}) {
    // Searching from the last hit checks the order as well: a header that appears only before the
    // previous one counts as missing.
    const std::size_t found = log.find(header, at);
    EXPECT_NE(found, std::u16string::npos) << Narrow(header) << " in this order";
    // After a miss the position stays, so one missing header does not fail the ones behind it.
    if (found != std::u16string::npos) at = found;
  }
  EXPECT_EQ(Get(0x000C), 3);
}

TEST_F(MergeTest, FormDatabaseAppliesOnlyWithItsSettingOn) {
  UseConfig("[DME,1]\nbin.WindowsValue=1\nmedia.WindowsValue=1\nmedia.merge=1\n");
  struct Row {
    int setting1451;
    std::int64_t source, media0184;
  };
  // -1 stands for "unchanged". With 0x1451 at 1, bin 14 becomes source 1 and media type 2 becomes
  // 3 in 0x0184. With 0 the same configuration has no effect, the source keeps its default and
  // 0x0184 keeps the 0 set below.
  for (const Row& r : {Row{1, 1, 3}, Row{0, -1, -1}}) {
    BuildDefaults();
    SetNumber(0x1451, r.setting1451);
    SetNumber(0x0184, 0);
    // Read after the defaults are rebuilt, because the unchanged row compares with this value.
    const std::int64_t source = Get(0x000D);
    DEVMODEW pub = PublicDevmode(DM_DEFAULTSOURCE | DM_MEDIATYPE);
    pub.dmDefaultSource = 14;  // a Windows bin number the model does not have
    pub.dmMediaType = 2;       // a Windows media type
    EXPECT_EQ(dm_MergeDevmodeTraced(model_, devmode_.data(), &pub, sizeof pub, printerData_.data(), printer_,
                                    kMergeForDocument),
              1);
    EXPECT_EQ(Get(0x000D), r.source < 0 ? source : r.source) << r.setting1451;
    EXPECT_EQ(Get(0x0184), r.media0184 < 0 ? 0 : r.media0184) << r.setting1451;
  }
}

}  // namespace
}  // namespace dmtest
