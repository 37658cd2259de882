// The job's decision record over the sample model's default settings: each
// case writes a few settings by FunctionID and checks what the job makes of
// them.

#include "tarndraw/job_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "devmode_fixture.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnplat/winlocale.h"

namespace {

using namespace tarndraw::fid;
namespace feature = tarndraw::jobfeature;
using tarndraw::kXlProtocol20;
using tarndraw::kXlProtocol21;

// One setting to store before a build. The type goes to Set together with the id, so a table row
// has to name the type its setting is stored with.
struct Write {
  WORD id;
  WORD type;
  std::int64_t value;
};

// Short names for the setting types keep the table rows below on one line; kBit stands for the
// 32-bit integer type, so on/off settings are written as whole integers.
constexpr WORD kBit = tarndm::kTypeInt32, kWord = tarndm::kTypeWord, kShort = tarndm::kTypeShort,
               kByte = tarndm::kTypeByte, kDword = tarndm::kTypeDword;

// Turns a list of features into the bit set that the build reads. Values below kFeatureBitBase are
// masks and go into word 0 as they are; values from the base up are bit numbers counted from it.
// Order and repeats make no difference, as bits are only ORed in, and an empty list leaves every
// word zero.
ModelFeatureBits Features(std::initializer_list<DWORD> features) {
  ModelFeatureBits bits{};
  for (DWORD f : features) {
    if (f >= kFeatureBitBase) {
      const unsigned n = f - kFeatureBitBase;
      // A feature of kFeatureBitBase + 37 gives n = 37 and sets bit 5 of words[1]. The index is
      // not checked, so a feature has to lie within the words of ModelFeatureBits.
      bits.words[n / 32] |= 1u << (n % 32);
    } else {
      bits.words[0] |= f;
    }
  }
  return bits;
}

// Adds a decision record and a short way to build it to the devmode fixture, whose devmode_ and
// printerData_ hold the settings. A test changes settings with Set or SetText, calls Build, then
// reads js_.
class JobSettingsTest : public dmtest::DevmodeTest {
 protected:
  // The base fixture is set up first, so that the one page a sheet is written over its defaults
  // and not lost under them.
  void SetUp() override {
    dmtest::DevmodeTest::SetUp();
    // The sample model has no pages-per-sheet setting; a job prints one page a sheet.
    Set(kPagesPerSheet, kWord, 1);
  }

  // Returns what the build returns: 0 when it succeeds, -1 when it refuses an argument or a
  // setting. Without arguments it stands for a model with no optional features and protocol 2.1.
  // It does not clear js_ first, which the tests of kept fields depend on.
  int Build(const ModelFeatureBits& features = {}, std::uint32_t version = kXlProtocol21) {
    return job_BuildJobSettings(&js_, version, devmode_.data(), printerData_.data(), &features);
  }

  // Starts zeroed for each test, so a zero read after a single Build may be a field that was
  // stored as 0 or one that was left alone.
  JobSettings js_{};
};

TEST_F(JobSettingsTest, DefaultsOfTheSampleMakeAPlainJob) {
  // The OS version is pinned so that the major and minor numbers checked below, 6 and 1, do not
  // depend on the host. The settings are reset after the variable is set and again after it is
  // removed, so that neither this build nor a later one works from a version read earlier.
  setenv("TARN_OS_VERSION", "6.1.7601", 1);
  tarnplat::ResetLocaleAndOsSettings();
  ASSERT_EQ(0, Build());
  unsetenv("TARN_OS_VERSION");
  tarnplat::ResetLocaleAndOsSettings();
  EXPECT_EQ(kXlProtocol21, js_.protocolVersion);
  EXPECT_EQ(6, js_.osMajorVersion);
  EXPECT_EQ(1, js_.osMinorVersion);
  EXPECT_EQ(2, js_.colourMode);  // the sample prints in colour by default
  EXPECT_EQ(1, js_.sidesPerSheet);
  EXPECT_EQ(1, js_.pagesPerSheet);
  EXPECT_EQ(0, js_.poster);
  EXPECT_EQ(0u, js_.booklet);
  EXPECT_EQ(1, js_.perPageTray);
  EXPECT_EQ(0, js_.coverMode);
  EXPECT_EQ(1, js_.copies);
  EXPECT_EQ(0, js_.collateByDriver);
  EXPECT_EQ(0u, js_.driverReplay);
  EXPECT_EQ(0, js_.annotationValuesSet);
  // -1 marks an annotation value that was not taken, which keeps it apart from a taken value of 0.
  for (std::int16_t v : js_.annotationValues) EXPECT_EQ(-1, v);
  EXPECT_EQ(0, js_.jobType);
}

// One row of the table: the settings to write over the defaults, the model's features, the
// expected return value and a look at the finished record.
struct Case {
  const char* name;
  std::vector<Write> writes;
  ModelFeatureBits features;
  int result;
  std::function<void(const JobSettings&)> check;  // null: nothing beyond the result
  // Text settings go through SetText, not Set, so they have a list of their own. The default lets
  // rows without texts leave it out.
  std::vector<std::pair<WORD, std::u16string>> texts = {};
};

// Walks a table in which each row starts again from the defaults. Many rows come in pairs that
// differ in one setting or feature, so that the pair shows what the decision hangs on; when a row
// changes, its partner should be read too.
TEST_F(JobSettingsTest, EachSettingMeansWhatTheJobBranchesOn) {
  const std::vector<Case> cases = {
      {"automatic colour with detection decides per page",
       {{kColourMode, kWord, 3}, {kAutoColourDetect, kBit, 1}},
       {},
       0,
       [](const JobSettings& j) {
         // Setting 3 becomes mode 0 here, where colour is decided page by page. The next row
         // writes the same 3 with detection off and gets 2, plain colour.
         EXPECT_EQ(0, j.colourMode);
         EXPECT_EQ(1u, j.autoColourDetect);
       }},
      {"automatic colour without detection is colour",
       {{kColourMode, kWord, 3}, {kAutoColourDetect, kBit, 0}},
       {},
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(2, j.colourMode);
         EXPECT_EQ(0u, j.autoColourDetect);
       }},
      {"colour", {{kColourMode, kWord, 2}}, {}, 0, [](const JobSettings& j) { EXPECT_EQ(2, j.colourMode); }},
      {"short-edge duplex is two sides like long-edge",
       {{kDuplex, kShort, 3}},
       {},
       0,
       [](const JobSettings& j) { EXPECT_EQ(2, j.sidesPerSheet); }},
      {"long-edge duplex", {{kDuplex, kShort, 2}}, {}, 0, [](const JobSettings& j) { EXPECT_EQ(2, j.sidesPerSheet); }},
      {"four pages a sheet share paper and tray",
       {{kPagesPerSheet, kWord, 4}, {kOutputPaper, kWord, 267}},
       {},
       0,
       [](const JobSettings& j) {
         // The output paper 267 is written here as in the row for one page a sheet. With four
         // pages on a sheet they cannot each have their own paper or tray, so both per-page
         // choices are off.
         EXPECT_EQ(4, j.pagesPerSheet);
         EXPECT_EQ(0, j.followDocumentPaper);
         EXPECT_EQ(0, j.perPageTray);
       }},
      {"one page a sheet follows the document's paper",
       {{kOutputPaper, kWord, 267}},
       {},
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(1, j.followDocumentPaper);
         EXPECT_EQ(1, j.perPageTray);
       }},
      {"poster of three by three with cut marks",
       {{kLayout, kWord, 1}, {kPosterTiles, kWord, 0x0303}, {kPosterCutMarks, kBit, 1}},
       {},
       0,
       [](const JobSettings& j) {
         // 0x0303 packs the two tile counts, one to a byte. Both are 3, so this row does not show
         // which byte is across and which is down.
         EXPECT_EQ(1, j.poster);
         EXPECT_EQ(3, j.posterTilesX);
         EXPECT_EQ(3, j.posterTilesY);
         EXPECT_EQ(1, j.posterCutMarks);
         EXPECT_EQ(0u, j.booklet);
       }},
      {"booklet in subsets of at most N sheets",
       {{kLayout, kWord, 2},
        {kBookletSubsetMode, kByte, 1},
        {kBookletSubsetMaxSheets, kWord, 5},
        {kBookletSubsetSheets, kWord, 9},
        {kBookletSheetsInHeader, kBit, 1}},
       Features({feature::kBookletSheetsInHeader}),
       0,
       [](const JobSettings& j) {
         // Both sheet counts are written, 5 as the maximum and 9 as the exact number, and the
         // subset mode picks one: mode 1 takes 5, mode 2 in the next row takes 9.
         EXPECT_EQ(1u, j.booklet);
         EXPECT_EQ(1, j.bookletSubsetMode);
         EXPECT_EQ(5, j.bookletSubsetSheets);
         EXPECT_EQ(1, j.bookletSheetsInHeader);
         EXPECT_EQ(0, j.perPageTray);
       }},
      {"booklet in subsets of exactly N sheets",
       {{kLayout, kWord, 2},
        {kBookletSubsetMode, kByte, 2},
        {kBookletSubsetMaxSheets, kWord, 5},
        {kBookletSubsetSheets, kWord, 9},
        {kBookletSheetsInHeader, kBit, 1}},
       Features({feature::kBookletSheetsInHeader}),
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(9, j.bookletSubsetSheets);
         // The setting and its feature are both on, as in the row before, yet the count stays out
         // of the header: subset mode 2 alone makes the difference.
         EXPECT_EQ(0, j.bookletSheetsInHeader);
       }},
      {"copies 1 never collate in the driver",
       {{kCopies, kShort, 1}, {kCollate, kShort, 1}, {kCollateOptionC, kBit, 0}},
       Features({feature::kDriverCollates}),
       0,
       [](const JobSettings& j) {
         // Collation is asked for and the driver could do it, but a single copy has nothing to
         // collate. The request itself is still recorded.
         EXPECT_EQ(0, j.collateByDriver);
         EXPECT_EQ(0u, j.driverReplay);
         EXPECT_EQ(1u, j.collateRequested);
       }},
      {"three collated copies the printer cannot collate",
       {{kCopies, kShort, 3}, {kCollate, kShort, 1}, {kCollateOptionC, kBit, 0}},
       Features({feature::kDriverCollates}),
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(3, j.copies);
         // Driver collation takes all of these together: more than one copy, collation requested,
         // the kDriverCollates feature and a printer option that is off. The rows after this one
         // take away the feature, then turn the options on, and the result falls to 0. Collating
         // in the driver also means replaying the pages.
         EXPECT_EQ(1, j.collateByDriver);
         EXPECT_EQ(1u, j.driverReplay);
       }},
      {"three collated copies on a model whose driver does not collate",
       {{kCopies, kShort, 3}, {kCollate, kShort, 1}, {kCollateOptionC, kBit, 0}},
       {},
       0,
       [](const JobSettings& j) { EXPECT_EQ(0, j.collateByDriver); }},
      {"the printer collates when option C and option A are on",
       {{kCopies, kShort, 3}, {kCollate, kShort, 1}, {kCollateOptionC, kBit, 1}, {kCollateOptionA, kBit, 1}},
       Features({feature::kDriverCollates}),
       0,
       [](const JobSettings& j) { EXPECT_EQ(0, j.collateByDriver); }},
      {"by job type, option A gives way to the job-type option",
       {{kCopies, kShort, 3},
        {kCollate, kShort, 1},
        {kCollateOptionC, kBit, 1},
        {kCollateOptionA, kBit, 1},
        {kCollateOptionB, kBit, 0},
        {kCollateByJobType, kByte, 1},
        {kJobType, kWord, 3}},
       Features({feature::kDriverCollates, feature::kCollateByJobType}),
       0,
       [](const JobSettings& j) {
         // Options C and A are both on, which left collation to the printer in the row before.
         // With the by-job-type setting and its feature, option B is looked at in place of A, and
         // since it is off the driver collates.
         EXPECT_EQ(1, j.collateByDriver);
         // Job type 3 is kept as 3. Further down, setting 7 becomes 5 and the unknown 4 becomes 0
         // without failing the build.
         EXPECT_EQ(3, j.jobType);
       }},
      {"total pages in the header with driver collation",
       {{kCopies, kShort, 2}, {kCollate, kShort, 1}, {kTotalPagesOption, kByte, 1}},
       Features({feature::kDriverCollates, feature::kTotalPagesInHeader}),
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(1, j.collateByDriver);
         EXPECT_EQ(1, j.totalPagesInHeader);
       }},
      {"manual duplex prints the sides in two passes",
       {{kDuplex, kShort, 2}, {kManualDuplex, kBit, 1}},
       Features({feature::kManualDuplex}),
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(1u, j.manualDuplex);
         // Printing the sides in two passes needs the pages a second time, hence the replay.
         EXPECT_EQ(1u, j.driverReplay);
       }},
      {"manual duplex needs its feature",
       {{kDuplex, kShort, 2}, {kManualDuplex, kBit, 1}},
       {},
       0,
       [](const JobSettings& j) { EXPECT_EQ(0u, j.manualDuplex); }},
      {"reverse order replays",
       {{kReverseOrder, kBit, 1}},
       {},
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(1, j.reverseOrder);
         EXPECT_EQ(1u, j.driverReplay);
       }},
      {"without covers, cover settings are ignored",
       {{kCoverSheets, kWord, 1},
        {kBackCover, kWord, 1},
        {kInsertSheets, kWord, 1},
        {kCoverSheetsTray, kWord, 4},
        {kBackCoverTray, kWord, 5},
        {kInsertTray, kWord, 6},
        {kInsertBeforeFirst, kWord, 3},
        {kCoverChoice, kWord, 2},
        {kCoverChoiceTray, kWord, 7}},
       {},
       0,
       [](const JobSettings& j) {
         // The cover and insert settings are all written, but without kCoversAndInserts they leave
         // no trace, not even their trays.
         EXPECT_EQ(0u, j.backCover);
         EXPECT_EQ(0u, j.insertSheets);
         EXPECT_EQ(0, j.backCoverTray);
         EXPECT_EQ(0, j.insertTray);
         EXPECT_EQ(0, j.insertBefore[0]);
         // Mode and tray come from kCoverChoice and kCoverChoiceTray on such a model; the 1 and 4
         // written for the cover sheets are passed over.
         EXPECT_EQ(2, j.coverMode);
         EXPECT_EQ(7, j.coverTray);
       }},
      {"with covers, covers and inserted sheets",
       {{kCoverSheets, kWord, 1},
        {kCoverFirstPage, kBit, 1},
        {kBackCover, kWord, 1},
        {kInsertSheets, kWord, 1},
        {kCoverSheetsTray, kWord, 4},
        {kBackCoverTray, kWord, 5},
        {kInsertTray, kWord, 6},
        {kInsertBeforeFirst, kWord, 3},
        {kInsertBeforeFirst + 19, kWord, 40},
        {kCoverChoiceTray, kWord, 7}},
       Features({feature::kCoversAndInserts}),
       0,
       [](const JobSettings& j) {
         // With the feature the sources swap: the mode follows kCoverSheets and kCoverFirstPage,
         // and the tray is 4 from kCoverSheetsTray, not 7 from kCoverChoiceTray. With
         // kCoverFirstPage off, the next row gets mode 2, a blank cover.
         EXPECT_EQ(1, j.coverMode);
         EXPECT_EQ(4, j.coverTray);
         EXPECT_EQ(1u, j.backCover);
         EXPECT_EQ(1u, j.insertSheets);
         EXPECT_EQ(5, j.backCoverTray);
         EXPECT_EQ(6, j.insertTray);
         EXPECT_EQ(3, j.insertBefore[0]);
         EXPECT_EQ(0, j.insertBefore[1]);
         // The insert positions are settings with consecutive ids, so kInsertBeforeFirst + 19
         // lands in element 19. Those between that were not written stay 0, as element 1 shows.
         EXPECT_EQ(40, j.insertBefore[19]);
       }},
      {"a blank cover sheet",
       {{kCoverSheets, kWord, 1}, {kCoverFirstPage, kBit, 0}},
       Features({feature::kCoversAndInserts}),
       0,
       [](const JobSettings& j) { EXPECT_EQ(2, j.coverMode); }},
      {"annotation values taken one by one",
       {{kAnnotationValueTakenFirst + 2, kBit, 1},
        {kAnnotationValueFirst + 2, kWord, 77},
        {kAnnotationValueFirst + 3, kWord, 88}},
       {},
       0,
       [](const JobSettings& j) {
         // One taken value is enough to set this flag. Value 3 is written as 88 but its taken flag
         // is not, so it stays -1.
         EXPECT_EQ(1, j.annotationValuesSet);
         EXPECT_EQ(77, j.annotationValues[2]);
         EXPECT_EQ(-1, j.annotationValues[3]);
       }},
      {"colour table on a page-by-page job",
       {{kColourMode, kWord, 0},
        {kColourTableDetectOption, kBit, 1},
        {kColourTableDetectDevice, kByte, 1},
        {kColourTableSettings, kWord, 0x0105}},
       {},
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(1, j.colourTableDetect);
         // 0x0105 splits into a capacity of 5 at the low end and a mode of 1 above it. The mode is
         // checked against a list: 0x0205 fails the build in a later row.
         EXPECT_EQ(5, j.colourTableCapacity);
         EXPECT_EQ(1, j.colourTableMode);
       }},
      {"no colour table on a gray job",
       {{kColourMode, kWord, 1},
        {kColourTableDetectOption, kBit, 1},
        {kColourTableDetectDevice, kByte, 1},
        {kColourTableSettings, kWord, 0x0105}},
       {},
       0,
       [](const JobSettings& j) {
         // The same colour table settings as in the row before, but colour mode 1 prints gray, so
         // detection is off and the capacity is not taken over either.
         EXPECT_EQ(0, j.colourTableDetect);
         EXPECT_EQ(0, j.colourTableCapacity);
       }},
      {"form store",
       {{kFormMode, kWord, 1}, {kInformOrientation, kByte, 1}},
       {},
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(1, j.formStoreMode);
         EXPECT_EQ(0, j.formOverlayMode);
         // The orientation setting is 1 in both form rows and counts only for the overlay, where
         // it comes out as 1.
         EXPECT_EQ(0, j.informOrientation);
       }},
      {"form overlay",
       {{kFormMode, kWord, 2}, {kInformOrientation, kByte, 1}},
       {},
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(0, j.formStoreMode);
         EXPECT_EQ(1, j.formOverlayMode);
         EXPECT_EQ(1, j.informOrientation);
       }},
      {"job types", {{kJobType, kWord, 7}}, {}, 0, [](const JobSettings& j) { EXPECT_EQ(5, j.jobType); }},
      {"an unknown job type", {{kJobType, kWord, 4}}, {}, 0, [](const JobSettings& j) { EXPECT_EQ(0, j.jobType); }},
      {"slip sheets of a kind",
       {{kSlipSheet, kBit, 1}, {kSlipSheetKind, kByte, 3}},
       {},
       0,
       [](const JobSettings& j) { EXPECT_EQ(2, j.slipSheet); }},
      {"plain slip sheets",
       {{kSlipSheet, kBit, 1}, {kSlipSheetKind, kByte, 0}},
       {},
       0,
       [](const JobSettings& j) { EXPECT_EQ(1, j.slipSheet); }},
      {"job-info trailer and toner save",
       {{kTonerSave, kBit, 1}},
       Features({feature::kJobInfoTrailer}),
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(1u, j.jobInfoTrailer);
         EXPECT_EQ(1u, j.tonerSave);
       }},
      {"annotation per sheet",
       {{kStampRepeat, kBit, 1}, {kAnnotateFirstOnly, kBit, 1}},
       {},
       0,
       [](const JobSettings& j) {
         // kStampRepeat chooses between the two kinds of annotation: 1 gives one per sheet, 0
         // gives one per page as in the next row. They exclude each other.
         EXPECT_EQ(1, j.annotatePerSheet);
         EXPECT_EQ(0, j.annotatePerPage);
         EXPECT_EQ(1, j.annotateFirstOnly);
       },
       {{kStampName, u"CONFIDENTIAL"}, {kStampText, u"Arial"}}},
      {"annotation per page with the other font",
       {{kStampRepeat, kBit, 0}, {kAnnotateTextTwice, kBit, 1}},
       {},
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(0, j.annotatePerSheet);
         EXPECT_EQ(1, j.annotatePerPage);
         EXPECT_EQ(1, j.annotateTextTwice);
       },
       {{kStampName, u"DRAFT"}, {kStampBitmapPath, u"Arial"}}},
      {"no annotation without a font",
       {{kStampRepeat, kBit, 1}, {kAnnotateFirstOnly, kBit, 1}},
       {},
       0,
       [](const JobSettings& j) {
         EXPECT_EQ(0, j.annotatePerSheet);
         EXPECT_EQ(0, j.annotatePerPage);
         // The flags are written as in the per-sheet row. Without a font there is no annotation at
         // all, so the first-only flag is dropped along with it.
         EXPECT_EQ(0, j.annotateFirstOnly);
       },
       {{kStampName, u"DRAFT"}, {kStampText, u""}, {kStampBitmapPath, u""}}},
      // Values outside their lists fail the build.
      {"colour mode 4", {{kColourMode, kWord, 4}}, {}, -1, nullptr},
      {"colour table option nibble 2",
       {{kColourMode, kWord, 0},
        {kColourTableDetectOption, kBit, 1},
        {kColourTableDetectDevice, kByte, 1},
        {kColourTableSettings, kWord, 0x0205}},
       {},
       -1,
       nullptr},
      {"duplex 4", {{kDuplex, kShort, 4}}, {}, -1, nullptr},
      {"three pages a sheet", {{kPagesPerSheet, kWord, 3}}, {}, -1, nullptr},
      {"layout 3", {{kLayout, kWord, 3}}, {}, -1, nullptr},
      {"poster of six by six", {{kLayout, kWord, 1}, {kPosterTiles, kWord, 0x0606}}, {}, -1, nullptr},
      {"booklet subset mode 3", {{kLayout, kWord, 2}, {kBookletSubsetMode, kByte, 3}}, {}, -1, nullptr},
      {"cover choice 3", {{kCoverChoice, kWord, 3}}, {}, -1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the writes of the row before. This also loses the one page a sheet from SetUp, so it
    // is written again, and before the row's own writes so that a row can still choose 4 or 3.
    BuildDefaults();
    Set(kPagesPerSheet, kWord, 1);
    for (const Write& w : c.writes) Set(w.id, w.type, w.value);
    for (const auto& [id, text] : c.texts) SetText(id, text);
    // The build leaves some fields as it finds them, so the record is cleared to keep one row's
    // results out of the next.
    js_ = JobSettings{};
    ASSERT_EQ(c.result, Build(c.features));
    // Rows that expect -1 have no check, because a failed build leaves the record only partly
    // filled.
    if (c.check) c.check(js_);
  }
}

// Poster tiles with no poster, and booklet subsets without a booklet, are not
// looked at.
TEST_F(JobSettingsTest, ListsOfLayoutSettingsCountOnlyForTheirLayout) {
  // Both values fail the build when their layout is chosen, as the table shows. Here neither a
  // poster nor a booklet is on, so the build succeeds and the zeros show that nothing was taken
  // from them.
  Set(kPosterTiles, kWord, 0x0606);
  Set(kBookletSubsetMode, kByte, 3);
  ASSERT_EQ(0, Build());
  EXPECT_EQ(0, js_.posterTilesX);
  EXPECT_EQ(0, js_.bookletSubsetMode);
}

// Pins the order in which the build fills the record: version, colour mode and sides come before
// pages per sheet, and booklet comes after. Moving a step in the build across the failing one
// breaks this test.
TEST_F(JobSettingsTest, AFailedBuildKeepsTheFieldsBeforeTheFailingOne) {
  Set(kColourMode, kWord, 2);
  Set(kPagesPerSheet, kWord, 3);
  // A pattern that the build would not store by itself tells untouched fields from fields set to
  // 0. An untouched 16-bit field reads 0xABAB, a 32-bit one 0xABABABAB.
  std::memset(&js_, 0xAB, sizeof js_);
  ASSERT_EQ(-1, Build());
  EXPECT_EQ(kXlProtocol21, js_.protocolVersion);
  EXPECT_EQ(2, js_.colourMode);
  EXPECT_EQ(1, js_.sidesPerSheet);
  EXPECT_EQ(0xABAB, js_.pagesPerSheet);
  EXPECT_EQ(0xABABABABu, js_.booklet);
}

// The rebuild at the first page leaves what the job and its escapes own.
TEST_F(JobSettingsTest, ARebuildKeepsNamesJobDataAndEscapeValues) {
  // 14 bytes are the six UTF-16 letters of the name and its terminator, which the comparison below
  // needs to find the end.
  std::memcpy(js_.documentName, u"Report", 14);
  // Only the value of the handle is compared, so it need not refer to anything.
  js_.jobData = reinterpret_cast<HANDLE>(0x1234);
  js_.escapeBatchState = 0x11;
  js_.skipFormFileWrite = 1;
  js_.firstTray = 3;
  js_.coverSimplex = 1;
  js_.bookletOuterFirst = 1;
  ASSERT_EQ(0, Build());
  EXPECT_EQ(std::u16string(u"Report"), std::u16string(js_.documentName));
  EXPECT_EQ(reinterpret_cast<HANDLE>(0x1234), js_.jobData);
  EXPECT_EQ(0x11, js_.escapeBatchState);
  EXPECT_EQ(1u, js_.skipFormFileWrite);
  EXPECT_EQ(3, js_.firstTray);
  EXPECT_EQ(1, js_.coverSimplex);
  EXPECT_EQ(1, js_.bookletOuterFirst);
}

TEST_F(JobSettingsTest, MissingArgumentsAndVersionsOutsideTwoZeroToTwoOneFail) {
  const ModelFeatureBits f{};
  // Two of these sit right at the edges: 0x01FFFFFF is the last value below 2.0 and 0x02010001 the
  // first above 2.1.
  for (std::uint32_t version : {0x01010000u, 0x01FFFFFFu, 0x02010001u, 0x03000000u}) {
    // A refused version must leave the record alone, and the 7 would show a write. This is
    // stricter than a bad setting, which fails only after earlier fields are stored.
    js_.protocolVersion = 7;
    EXPECT_EQ(-1, Build(f, version)) << std::hex << version;
    EXPECT_EQ(7u, js_.protocolVersion) << std::hex << version;
  }
  EXPECT_EQ(0, Build(f, kXlProtocol20));
  // Each pointer is null in turn with the others valid, so that every one of the four checks is
  // reached.
  EXPECT_EQ(-1, job_BuildJobSettings(nullptr, kXlProtocol21, devmode_.data(), printerData_.data(), &f));
  EXPECT_EQ(-1, job_BuildJobSettings(&js_, kXlProtocol21, nullptr, printerData_.data(), &f));
  EXPECT_EQ(-1, job_BuildJobSettings(&js_, kXlProtocol21, devmode_.data(), nullptr, &f));
  EXPECT_EQ(-1, job_BuildJobSettings(&js_, kXlProtocol21, devmode_.data(), printerData_.data(), nullptr));
}

TEST_F(JobSettingsTest, ProtocolVersionIsClampedToTwoZeroToTwoOne) {
  // The record is lent as a PDEV just to have a pointer that is not null. This holds only while
  // job_GetProtocolVersion does not read through it; once it does, the test needs a real PDEV.
  auto* pdev = reinterpret_cast<DriverPdev*>(&js_);  // only its presence counts
  struct VersionCase {
    std::int64_t setting;
    std::uint32_t version;
  } cases[] = {{0, kXlProtocol20},         {0x01010802, kXlProtocol20}, {0x02000000, kXlProtocol20},
               {0x02000500, 0x02000500},   {0x02010000, kXlProtocol21}, {0x02020000, kXlProtocol21},
               {0x7FFFFFFF, kXlProtocol21}};
  // Values inside the range pass unchanged and are not rounded to one of the ends: 0x02000500
  // stays as it is, while 0x01010802 rises to 2.0 and 0x7FFFFFFF drops to 2.1.
  for (const VersionCase& c : cases) {
    Set(kProtocolVersion, kDword, c.setting);
    EXPECT_EQ(c.version, job_GetProtocolVersion(pdev, devmode_.data(), printerData_.data())) << std::hex << c.setting;
  }
  // A missing argument gives 2.0, not an error. The loop leaves 0x7FFFFFFF as the setting, which
  // would give 2.1, so the 2.0 here can come only from the null.
  EXPECT_EQ(kXlProtocol20, job_GetProtocolVersion(nullptr, devmode_.data(), printerData_.data()));
  EXPECT_EQ(kXlProtocol20, job_GetProtocolVersion(pdev, nullptr, printerData_.data()));
  EXPECT_EQ(kXlProtocol20, job_GetProtocolVersion(pdev, devmode_.data(), nullptr));
}

// The given version is returned only when the extension setting is on and the version lies in the
// range. Unlike job_GetProtocolVersion this does not clamp: 0x02030000 is above the range and
// falls back to 2.0, not to 2.1.
TEST_F(JobSettingsTest, ExtensionVersionNeedsTheExtensionSetting) {
  struct VersionCase {
    std::int64_t setting;
    std::uint32_t version;
    std::uint32_t result;
  } cases[] = {{0, kXlProtocol21, kXlProtocol20},
               {1, kXlProtocol21, kXlProtocol21},
               {1, kXlProtocol20, kXlProtocol20},
               {1, 0x02030000, kXlProtocol20},
               {1, 0x01000000, kXlProtocol20}};
  for (const VersionCase& c : cases) {
    Set(kExtensionEscapes, kWord, c.setting);
    EXPECT_EQ(c.result, job_GetExtensionProtocolVersion(c.version, devmode_.data(), printerData_.data()))
        << c.setting << " " << std::hex << c.version;
  }
  // The same fallback covers missing settings: version 2.1 is valid by itself, but without a
  // devmode and printer data the extension cannot be found on.
  EXPECT_EQ(kXlProtocol20, job_GetExtensionProtocolVersion(kXlProtocol21, nullptr, nullptr));
}

}  // namespace
