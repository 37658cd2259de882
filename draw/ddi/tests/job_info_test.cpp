// The job-info values of a job (page entries and totals), the header values
// written over the placeholders of a header set built by the PJL builder, the
// physical page count, and the trace comments as the decoder reads them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pjl_support.h"
#include "tarncore/core_base.h"
#include "tarndm/dm_core.h"
#include "tarndraw/data_model_binding.h"
#include "tarndraw/job_info.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/xl_codes.h"
#include "tarnplat/tarnplat.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/winspool.h"
#include "xl_test_support.h"

namespace {

using tarndraw::kTraceElapsed;
using tarndraw::kTraceStartTick;
using tarndraw::kTraceTimeAndNames;

// A zeroed PDEV with its printer settings block.
struct HeapPdev {
  // The settings buffer is a member of its own, because the PDEV only points at it. Both members
  // live exactly as long as this object, and each test case builds a new one so that nothing
  // carries over between cases.
  std::unique_ptr<DriverPdev> pdev = std::make_unique<DriverPdev>();
  std::vector<std::uint8_t> printerData = std::vector<std::uint8_t>(tarndm::kPrinterDataSize);
  HeapPdev() {
    // This is a raw pointer into the vector, so the vector must not be resized or replaced while
    // the PDEV is in use.
    pdev->printerData = printerData.data();
    // These defaults matter to tests that fill the PDEV by hand. JobFacts::ApplyTo overwrites all
    // three with its own values.
    pdev->jobSettings.copies = 1;
    pdev->jobSettings.sidesPerSheet = 1;
    pdev->jobSettings.protocolVersion = 0x02010000;
  }
  // The destructor body runs before the members are destroyed, so pdev is still valid here. In a
  // PDEV for which no record was created, the pointer passed is the zeroed one.
  ~HeapPdev() { jinf_Destroy(pdev->jobInfo); }
  DriverPdev* operator->() { return pdev.get(); }
  DriverPdev* get() { return pdev.get(); }
};

// The block's lines without their "@PJL COMMENT QVJOBINFO " lead.
std::vector<std::string> BlockLines(DriverPdev* pdev) {
  std::vector<std::string> lines;
  std::string all;
  char piece[tarndraw::kJobInfoPieceSize];
  int more = 1;
  // Each call continues where the previous one stopped, so the loop asks until more becomes 0. The
  // guard ends the test after 100 calls if that flag stays set.
  for (int guard = 0; more != 0 && guard < 100; ++guard) {
    const int n = job_JobInfoPiece(pdev, piece, &more);
    EXPECT_GE(n, 0);
    // EXPECT_GE records the failure but does not leave the function. Without this break, -1 would
    // become a huge length in the append below.
    if (n < 0) break;
    EXPECT_LE(static_cast<std::uint32_t>(n), job_JobInfoPieceSize());
    all.append(piece, static_cast<std::size_t>(n));
  }
  // The pieces are joined before splitting, because a piece may end in the middle of a line.
  const std::string lead = "@PJL COMMENT QVJOBINFO ";
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t end = all.find('\n', at);
    // Text after the last line end is dropped, so an unfinished line does not show up in the
    // result.
    if (end == std::string::npos) break;
    std::string line = all.substr(at, end - at);
    EXPECT_EQ(line.compare(0, lead.size(), lead), 0) << line;
    lines.push_back(line.substr(lead.size()));
    at = end + 1;
  }
  return lines;
}

// Searching with rfind from position 0 is a prefix test. The 9 characters cut off are "PAGEINFO=",
// and the pages stay in the order in which the block lists them.
std::vector<std::string> PageLines(DriverPdev* pdev) {
  std::vector<std::string> pages;
  for (const std::string& l : BlockLines(pdev))
    if (l.rfind("PAGEINFO=", 0) == 0) pages.push_back(l.substr(9));
  return pages;
}

// The item lines by their keyword ("JOBCOPIES" -> "1").
std::map<std::string, std::string> Items(DriverPdev* pdev) {
  std::map<std::string, std::string> items;
  for (const std::string& l : BlockLines(pdev)) {
    const std::size_t eq = l.find('=');
    // The split is at the first '=', so a value may itself contain one, and a line without any,
    // such as END, is skipped. A repeated keyword keeps its last value: all PAGEINFO lines fall
    // into one entry here, which is why page checks use PageLines instead.
    if (eq != std::string::npos) items[l.substr(0, eq)] = l.substr(eq + 1);
  }
  return items;
}

// --- page entries ------------------------------------------------------------------------

TEST(JobInfoEntry, PaperSizeTextsShorterSideFirst) {
  // Sizes are in tenths of a millimetre: 1485 gives "148.5". The sides are swapped when the width
  // is the longer one, so 2970 x 2100 reads the same as 2100 x 2970, and a custom size gets a
  // leading '*'.
  struct {
    std::int32_t width, length;
    bool custom;
    const char* text;
  } cases[] = {
      {2100, 2970, false, "210.0X297.0"},  {2100, 2970, true, "*210.0X297.0"},
      {2970, 2100, false, "210.0X297.0"},  {1485, 2100, false, "148.5X210.0"},
      {32767, 32767, true, "*3276.7X3276.7"}, {0, 0, false, "0.0X0.0"},
  };
  for (const auto& c : cases) {
    char text[tarndraw::kJobInfoPaperChars + 1];
    // The buffer starts full of 'x', so a text written without its terminating zero would fail the
    // comparison instead of passing by luck on a zeroed buffer.
    std::memset(text, 'x', sizeof text);
    job_JobInfoPaperText(c.width, c.length, c.custom, text);
    EXPECT_STREQ(text, c.text) << c.width << " x " << c.length;
  }
}

TEST(JobInfoEntry, TrayNumbers) {
  // Each pair is a tray value and its INTRAY number. Several tray values share one number, as 1
  // and 272 both give 1, while 265 to 267 give 201 to 203. A value with no mapping gives 0x8000,
  // which the page entry prints as 32768.
  const std::pair<std::int32_t, std::uint32_t> cases[] = {
      {7, 0},     {1, 1},     {272, 1},   {3, 2},     {271, 2},   {2, 3},     {261, 3},   {257, 4}, {262, 4},
      {4, 5},     {260, 5},   {265, 201}, {266, 202}, {267, 203}, {9, 0x8000}, {0, 0x8000}, {258, 0x8000},
  };
  for (const auto& [tray, number] : cases) EXPECT_EQ(job_JobInfoInTray(tray), number) << tray;
}

TEST(JobInfoEntry, EntriesOfWrittenPages) {
  struct Case {
    const char* name;
    // Colour code 0 gives EMPTY even in a colour job. Otherwise mode 2 gives COLOR and mode 1
    // gives MONOCHROME, whatever the page state says. In mode 0 the page state decides: 2 gives
    // COLOR and 1 gives MONOCHROME. COLORS appears with COLOR alone, and its count is 0 unless
    // tableDetect is set.
    std::int32_t colourMode, pageColourState, colourCode, tableDetect;
    std::uint16_t colours;
    // Binding 0 prints SIMPLEX, 1 TUMBLE and 2 DUPLEX. A booklet prints TUMBLE even with binding
    // 0.
    std::uint32_t booklet, binding;
    std::int16_t tray;
    int custom;
    const char* line;
  } cases[] = {
      {"colour job, colours counted", 2, 0, 2, 1, 3, 0, 0, 1, 0,
       "SIZE[210.0X297.0]:MODE[COLOR]:COLORS[3]:INTRAY[1]:DUPLEX[SIMPLEX]"},
      {"colour job, colours not counted", 2, 0, 2, 0, 3, 0, 2, 261, 0,
       "SIZE[210.0X297.0]:MODE[COLOR]:COLORS[0]:INTRAY[3]:DUPLEX[DUPLEX]"},
      {"gray job on a custom size", 1, 2, 2, 1, 3, 0, 1, 265, 1,
       "SIZE[*210.0X297.0]:MODE[MONOCHROME]:INTRAY[201]:DUPLEX[TUMBLE]"},
      {"auto colour, page with colour", 0, 2, 2, 1, 5, 0, 0, 7, 0,
       "SIZE[210.0X297.0]:MODE[COLOR]:COLORS[5]:INTRAY[0]:DUPLEX[SIMPLEX]"},
      {"auto colour, gray page", 0, 1, 2, 1, 5, 0, 0, 7, 0,
       "SIZE[210.0X297.0]:MODE[MONOCHROME]:INTRAY[0]:DUPLEX[SIMPLEX]"},
      {"blank page of a booklet, unknown tray", 2, 2, 0, 1, 5, 1, 0, 9, 0,
       "SIZE[210.0X297.0]:MODE[EMPTY]:INTRAY[32768]:DUPLEX[TUMBLE]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeapPdev p;
    ASSERT_EQ(job_CreateJobInfo(p.get()), 0);
    p->jobSettings.colourMode = c.colourMode;
    p->jobSettings.colourTableDetect = c.tableDetect;
    p->jobSettings.booklet = c.booklet;
    p->job.pageColourState = c.pageColourState;
    p->job.jobInfoColourCode = c.colourCode;
    p->job.pageColourTable.count = c.colours;
    p->job.pageTrayValue = c.tray;
    // The page is passed with its longer side as the width, so each expected line also checks that
    // the entry puts the shorter side first.
    const JobInfoLayout layout{2970, 2100, c.binding, 1};
    ASSERT_EQ(job_AddJobInfoPage(p.get(), c.custom, layout), 0);
    const std::vector<std::string> pages = PageLines(p.get());
    // This must be an ASSERT, since the next line indexes the first element.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], c.line);
  }
}

TEST(JobInfoEntry, FormStoreKeepsTheFirstPageAndANewRecordGrows) {
  HeapPdev p;
  EXPECT_EQ(job_AddJobInfoPage(p.get(), 0, JobInfoLayout{}), -1);  // no record yet
  ASSERT_EQ(job_CreateJobInfo(p.get()), 0);
  JobInfoRecord* record = p->jobInfo;
  ASSERT_EQ(job_CreateJobInfo(p.get()), 0);
  EXPECT_EQ(p->jobInfo, record);  // one record per job
  EXPECT_EQ(record->pages->growth, tarndraw::kJobInfoPageGrowth);
  EXPECT_EQ(record->pages->capacity, tarndraw::kJobInfoPageCapacity);
  // One line-end character matches the single '\n' at which BlockLines splits the block.
  EXPECT_EQ(record->lineEndLength, 1u);
  p->job.jobInfoColourCode = 2;
  for (int i = 0; i < 25; ++i) ASSERT_EQ(job_AddJobInfoPage(p.get(), 0, JobInfoLayout{2100, 2970, 0, 1}), 0);
  EXPECT_EQ(jinf_PageCount(record->pages), 25u);
  EXPECT_EQ(record->pages->capacity, 30u);  // grown by 10 at a time
  EXPECT_EQ(PageLines(p.get()).size(), 25u);

  HeapPdev form;
  ASSERT_EQ(job_CreateJobInfo(form.get()), 0);
  form->jobSettings.formStoreMode = 1;
  // In form store mode the second and third page still return 0. They are ignored rather than
  // refused, so the caller sees no error although the count stays at 1.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(job_AddJobInfoPage(form.get(), 0, JobInfoLayout{2100, 2970, 0, 1}), 0);
  EXPECT_EQ(jinf_PageCount(form->jobInfo->pages), 1u);
}

TEST(JobInfoEntry, TheBlockGoesOutInPiecesOfItsSize) {
  HeapPdev p;
  char piece[tarndraw::kJobInfoPieceSize];
  // The flag starts nonzero so that the failing call can be seen to clear it. A caller looping on
  // the flag therefore stops after an error too.
  int more = 7;
  EXPECT_EQ(job_JobInfoPiece(p.get(), piece, &more), -1);  // no record
  EXPECT_EQ(more, 0);
  EXPECT_EQ(job_JobInfoPieceSize(), 513u);
  ASSERT_EQ(job_CreateJobInfo(p.get()), 0);
  p->job.jobInfoColourCode = 2;
  for (int i = 0; i < 40; ++i) ASSERT_EQ(job_AddJobInfoPage(p.get(), 0, JobInfoLayout{2100, 2970, 0, 1}), 0);
  // 40 page lines do not fit one piece: several pieces, each within its size.
  std::string all;
  int pieces = 0;
  do {
    const int n = job_JobInfoPiece(p.get(), piece, &more);
    ASSERT_GT(n, 0);
    all.append(piece, static_cast<std::size_t>(n));
    ++pieces;
  } while (more != 0 && pieces < 100);
  // A page line holds at least the 23-character lead, the 9 of "PAGEINFO=" and the 17 of
  // "SIZE[210.0X297.0]". Forty lines thus need at least 1960 bytes, which is more than three
  // pieces of 513 can carry.
  EXPECT_GT(pieces, 3);
  // The END line is 27 characters with its line end, so finding it at size - 27 proves that it
  // closes the block and that nothing follows.
  EXPECT_EQ(all.rfind("@PJL COMMENT QVJOBINFO END\n"), all.size() - 27);
  // A null buffer is refused even though the record exists.
  EXPECT_EQ(job_JobInfoPiece(p.get(), nullptr, &more), -1);
}

// --- totals ------------------------------------------------------------------------------

// A PDEV whose settings are read through the bound data-model library, in a
// fresh root with the module folder of the build (the PJL tests' base).
class JobInfoSettings : public pjltest::PjlTest {
 protected:
  void SetUp() override {
    PjlTest::SetUp();
    utl_SetModuleHandle(GetModuleHandleW(nullptr));  // this program carries the driver's strings
    ASSERT_EQ(dml_LoadLibrary(GetModuleHandleW(nullptr)), 1);
  }
  // The references are released until the count is 0, not just once, so a reference taken during a
  // test cannot leave the library bound for the next one. This happens before the base class takes
  // down its own set-up.
  void TearDown() override {
    while (dml_GetBinding().refCount != 0) dml_FreeLibrary();
    PjlTest::TearDown();
  }
  // A 16-bit setting of the PDEV, checked by reading it back.
  static void Set(DriverPdev* pdev, std::uint16_t id, std::int16_t value) {
    // A failing ASSERT returns from Set alone. The calling test goes on, so a refused setting
    // shows up here first and may be followed by a wrong total.
    ASSERT_EQ(dml_SetValue(id, pdev->devmode, pdev->printerData, 3, 2, &value), 0) << id;
    ASSERT_EQ(gd_GetSettingShort(pdev, id), value) << id;
  }
};

// The job's facts a case sets (the rest stays as a zeroed PDEV has it).
struct JobFacts {
  // The cases name these fields in designated initializers, which must follow the declaration
  // order. Moving a field can stop the case tables below from compiling.
  std::uint16_t copies = 1;
  std::int32_t collateByDriver = 0;
  std::uint32_t collateRequested = 0;
  std::int32_t reverseOrder = 0;
  std::uint32_t tonerSave = 0;
  std::int32_t slipSheet = 0;
  // The version is packed from the high byte down: 0x02010000 is printed as 2.1.0 and 0x02000000
  // as 2.0.0.
  std::uint32_t protocolVersion = 0x02010000;
  std::int32_t jobType = 0;
  std::uint32_t booklet = 0;
  std::int32_t subsetMode = 0;
  std::int16_t subsetSheets = 0;
  std::int16_t tilesX = 0, tilesY = 0;  // a poster when set
  std::int32_t formStoreMode = 0;
  std::uint32_t faxMode = 0;
  std::uint16_t sidesPerSheet = 1;
  std::uint16_t logicalPages = 0, sheetsDone = 0, sidesWritten = 0;
  std::int16_t currentTray = 0, coverTray = 0;
  std::uint32_t backCover = 0;
  std::int16_t backCoverTray = 0;
  std::vector<std::uint16_t> insertBefore = {};
  std::map<std::uint16_t, std::int16_t> settings = {};  // 16-bit settings by number

  void ApplyTo(DriverPdev* p) const {
    // Every field listed here is overwritten, also with its default. The settings map is not
    // applied, because those values go through the data-model library: a test has to pass them to
    // Set itself.
    JobSettings& js = p->jobSettings;
    js.copies = copies;
    js.collateByDriver = collateByDriver;
    js.collateRequested = collateRequested;
    js.reverseOrder = reverseOrder;
    js.tonerSave = tonerSave;
    js.slipSheet = slipSheet;
    js.protocolVersion = protocolVersion;
    js.jobType = jobType;
    js.booklet = booklet;
    js.bookletSubsetMode = subsetMode;
    js.bookletSubsetSheets = subsetSheets;
    // The tile count along X alone switches the poster on, so a case that sets tilesY without
    // tilesX gets no poster.
    js.poster = tilesX != 0 ? 1 : 0;
    js.posterTilesX = tilesX;
    js.posterTilesY = tilesY;
    js.formStoreMode = formStoreMode;
    js.sidesPerSheet = sidesPerSheet;
    js.coverTray = coverTray;
    js.backCover = backCover;
    js.backCoverTray = backCoverTray;
    js.insertSheets = insertBefore.empty() ? 0 : 1;
    // std::copy does not check the room, so a case's list must fit the array in the job settings.
    // Entries behind the list keep the zeros of a new PDEV.
    std::copy(insertBefore.begin(), insertBefore.end(), js.insertBefore);
    p->fax.faxMode = faxMode;
    p->job.logicalPages = logicalPages;
    p->job.sheetsDone = sheetsDone;
    p->job.sidesWritten = sidesWritten;
    p->job.currentTray = currentTray;
  }
};

TEST_F(JobInfoSettings, TotalsOfTheJob) {
  struct Case {
    // Job types 0 to 3 give the stored types IMMEDIATE, SECURITY, PROOF and PERSONALBOX. Setting
    // 456 turns type 0 into QUICKCOPY but leaves type 1 alone. Type 4 reports DIRECTFAX as
    // JOBTYPE, unless form store mode is on, which takes precedence and gives FORMREGISTRATION. A
    // fax with settings 376 and 381 both set reports PRINT.
    const char* name;
    // Copies show up in one place at most. Collated by the driver, both counts are 1, since the
    // copies are already in the data. Collated by the printer, or in a proof job, JOBCOPIES takes
    // the number. Otherwise PAGECOPIES takes it.
    JobFacts facts;
    // The third member selects DUPLEXTYPE and the fourth becomes NUP. A booklet reports TUMBLE
    // even with an empty layout.
    JobInfoLayout layout;
    // Only the keywords listed are compared. ESTIMATEDSHEETS multiplies the sheets by copies and
    // tiles: 3 sheets in 3 copies give 9, and 1 sheet in 2 copies of 2 x 3 tiles gives 12. A
    // booklet counts four sides to a sheet, rounded up: 9 sides make 3 sheets, so 2 copies give 6.
    // A fax cover sheet adds one, and a form store job reports 0.
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"three 2-up copies collated by the driver, 5 pages, simplex",
       {.copies = 3, .collateByDriver = 1, .logicalPages = 5, .sheetsDone = 3},
       {2100, 2970, 0, 2},
       {{"PDLTYPE", "PDL[PCLXL]:VERSION[2.1.0]"},
        {"JOBTYPE", "PRINT"},
        {"STOREDJOBTYPE", "IMMEDIATE"},
        {"JOBCOPIES", "1"},
        {"PAGECOPIES", "1"},
        {"DUPLEXTYPE", "SIMPLEX"},
        {"NUP", "2"},
        {"POSTER", "1"},
        {"BOOKLETTYPE", "TYPE[NOBOOKLET]"},
        {"PAGEORDER", "1TON"},
        {"SLIPSHEET", "NOSLIPSHEET"},
        {"TONERSAVE", "OFF"},
        {"LOGICALPAGES", "5"},
        {"ESTIMATEDSHEETS", "9"}}},
      {"copies collated by the printer, long-edge binding",
       {.copies = 4, .collateRequested = 1, .reverseOrder = 1, .tonerSave = 1, .slipSheet = 2,
        .protocolVersion = 0x02000000, .sheetsDone = 2},
       {2100, 2970, 2, 1},
       {{"PDLTYPE", "PDL[PCLXL]:VERSION[2.0.0]"},
        {"JOBCOPIES", "4"},
        {"PAGECOPIES", "1"},
        {"DUPLEXTYPE", "DUPLEX"},
        {"PAGEORDER", "NTO1"},
        {"SLIPSHEET", "COPY"},
        {"TONERSAVE", "ON"},
        {"ESTIMATEDSHEETS", "8"}}},
      {"uncollated copies of a proof job", {.copies = 4, .jobType = 2}, {},
       {{"STOREDJOBTYPE", "PROOF"}, {"JOBCOPIES", "4"}, {"PAGECOPIES", "1"}}},
      {"a normal job the printer also keeps", {.settings = {{456, 1}}}, {}, {{"STOREDJOBTYPE", "QUICKCOPY"}}},
      {"a secure job is not made a quick copy by print and keep", {.jobType = 1, .settings = {{456, 1}}}, {},
       {{"STOREDJOBTYPE", "SECURITY"}}},
      {"uncollated copies", {.copies = 4, .jobType = 1}, {},
       {{"STOREDJOBTYPE", "SECURITY"}, {"JOBCOPIES", "1"}, {"PAGECOPIES", "4"}}},
      {"booklet in subsets of at most 5 sheets",
       {.copies = 2, .jobType = 3, .booklet = 1, .subsetMode = 1, .subsetSheets = 5, .sidesWritten = 9}, {},
       {{"BOOKLETTYPE", "TYPE[AUTODIVIDE]:THRESHOLD[5]"},
        {"DUPLEXTYPE", "TUMBLE"},
        {"STOREDJOBTYPE", "PERSONALBOX"},
        {"ESTIMATEDSHEETS", "6"}}},
      {"booklet in subsets of exactly 3 sheets", {.booklet = 1, .subsetMode = 2, .subsetSheets = 3}, {},
       {{"BOOKLETTYPE", "TYPE[MANUALDIVIDE]:THRESHOLD[3]"}}},
      {"one booklet", {.booklet = 1}, {}, {{"BOOKLETTYPE", "TYPE[NONEDIVIDE]"}}},
      {"poster of 2 x 3 tiles", {.copies = 2, .tilesX = 2, .tilesY = 3, .sheetsDone = 1}, {},
       {{"POSTER", "6"}, {"ESTIMATEDSHEETS", "12"}}},
      {"form store", {.jobType = 4, .formStoreMode = 1, .sheetsDone = 4}, {},
       {{"JOBTYPE", "FORMREGISTRATION"}, {"ESTIMATEDSHEETS", "0"}}},
      {"fax job type without fax mode", {.jobType = 4, .sheetsDone = 2}, {},
       {{"JOBTYPE", "DIRECTFAX"}, {"STOREDJOBTYPE", "IMMEDIATE"}, {"ESTIMATEDSHEETS", "2"}}},
      {"fax with a cover sheet, sent later", {.faxMode = 1, .sheetsDone = 2, .settings = {{376, 1}, {1800, 1}}}, {},
       {{"JOBTYPE", "DIRECTFAX"}, {"STOREDJOBTYPE", "DELAY"}, {"ESTIMATEDSHEETS", "3"}}},
      {"fax of the cover sheet only", {.faxMode = 1, .sheetsDone = 2, .settings = {{376, 1}, {381, 1}}}, {},
       {{"JOBTYPE", "PRINT"}, {"STOREDJOBTYPE", "IMMEDIATE"}, {"ESTIMATEDSHEETS", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeapPdev p;
    // The record has to exist before the totals are set, because they are stored in it. The PDEV
    // without a record after this loop gets -1.
    ASSERT_EQ(job_CreateJobInfo(p.get()), 0);
    c.facts.ApplyTo(p.get());
    for (const auto& [id, value] : c.facts.settings) Set(p.get(), id, value);
    ASSERT_EQ(job_SetJobInfoTotals(p.get(), c.layout), 0);
    const auto items = Items(p.get());
    for (const auto& [key, value] : c.expected) {
      auto it = items.find(key);
      // This stops the case before the iterator is dereferenced below when the keyword is missing.
      ASSERT_NE(it, items.end()) << key;
      EXPECT_EQ(it->second, value) << key;
    }
    // The items nobody sets here stay out of the block.
    for (const char* absent : {"OUTTRAY", "STAPLE", "PUNCH", "FOLD"}) EXPECT_EQ(items.count(absent), 0u) << absent;
  }
  HeapPdev none;
  EXPECT_EQ(job_SetJobInfoTotals(none.get(), JobInfoLayout{}), -1);
}

// --- the physical page count -----------------------------------------------------------

// Stand-ins of the page placement's and the page pipeline's answers for these tests.
int g_pending = 0;
// Counts the questions of either kind, so a test can tell an answer of 0 from a question that was
// not asked.
int g_pendingAsked = 0;
// Four pages share a sheet of two sides, rounded up by integer division. Pages 0 to 5 give 2 · ⌊9
// / 4⌋ = 4 sides. With the cover alone, the same range gives 2 · ⌊11 / 4⌋ - 1 = 3.
int BookletSidesForTest(int first, int last, bool coverAlone) {
  if (coverAlone && first == 0) return 2 * ((last + 6) / 4) - 1;
  return 2 * ((last - first + 4) / 4);
}
int BackSidePendingForTest(DriverPdev*, int kind) {
  ++g_pendingAsked;
  // Only kind 2 gets the case's answer. If the count asked with another kind it would receive 0,
  // and the totals that include a due back side would come out one short.
  return kind == 2 ? g_pending : 0;
}

TEST_F(JobInfoSettings, PhysicalPageCount) {
  struct Case {
    const char* name;
    // With the cover switched off the kind is ignored, so kind 2 adds nothing. With it on, an
    // unknown kind makes the whole count -1. Kind 3 is accepted for a booklet, where the total
    // then depends on whether the cover tray is the current one.
    std::int16_t cover, coverKind;  // settings 404 and 332
    int pending;                    // the cover tray's back side is due
    JobFacts facts;
    // A poster multiplies the sides by the tiles, 2 · 2 · 3 = 12, and ignores the cover. Otherwise
    // extras are added to the sides written: a front cover on both sides adds 1, or 2 in duplex
    // when the back is due, so 5 becomes 6 or 7. A back cover adds 1, and 1 more when it comes
    // from the current tray or the collated job's cover tray with a side due. Inserted sheets add
    // two sides each in duplex and one in simplex: 8 + 3 · 2 = 14 and 3 + 2 = 5.
    int total;
  } cases[] = {
      {"plain", 0, 0, 0, {.sidesWritten = 5}, 5},
      {"poster of 2 x 3", 1, 2, 1, {.tilesX = 2, .tilesY = 3, .sidesWritten = 2}, 12},
      {"front cover on both sides, simplex", 1, 2, 1, {.sidesWritten = 5}, 6},
      {"front cover on both sides, duplex, back due", 1, 2, 1, {.sidesPerSheet = 2, .sidesWritten = 5}, 7},
      {"front cover on both sides, duplex, no back", 1, 2, 0, {.sidesPerSheet = 2, .sidesWritten = 5}, 6},
      {"cover switched off", 0, 2, 1, {.sidesWritten = 5}, 5},
      {"unknown cover kind", 1, 7, 0, {.sidesWritten = 5}, -1},
      {"back cover from the current tray, back due", 0, 0, 1,
       {.sidesWritten = 4, .currentTray = 3, .backCover = 1, .backCoverTray = 3}, 6},
      {"back cover from another tray", 0, 0, 1, {.sidesWritten = 4, .currentTray = 1, .backCover = 1, .backCoverTray = 3},
       5},
      {"back cover from the cover tray, collated by the driver", 1, 0, 1,
       {.collateByDriver = 1, .sidesWritten = 4, .currentTray = 1, .coverTray = 2, .backCover = 1, .backCoverTray = 2},
       6},
      // 4 sheets: the sheet numbers 1, 3 and 4 count, 9 does not; each is a sheet of two sides.
      {"inserted sheets of a duplex job", 0, 0, 1, {.sidesPerSheet = 2, .sidesWritten = 8, .insertBefore = {1, 9, 0, 3, 4}},
       14},
      {"inserted sheets of a simplex job", 0, 0, 1, {.sidesWritten = 3, .insertBefore = {1, 3}}, 5},
      {"booklet of 6 pages", 0, 0, 0, {.booklet = 1, .sidesWritten = 6}, 4},
      {"booklet with a cover on both sides, back due", 1, 2, 1, {.booklet = 1, .sidesWritten = 6}, 6},
      {"booklet with a cover on both sides, no back", 1, 2, 0, {.booklet = 1, .sidesWritten = 6}, 5},
      {"booklet with a front-only cover from another tray", 1, 3, 1,
       {.booklet = 1, .sidesWritten = 6, .currentTray = 1, .coverTray = 2}, 3},
      {"booklet with a front-only cover from the current tray", 1, 3, 1,
       {.booklet = 1, .sidesWritten = 6, .currentTray = 2, .coverTray = 2}, 4},
      {"booklet with an unknown cover kind", 1, 4, 0, {.booklet = 1, .sidesWritten = 6}, -1},
  };
  const PhysicalPageQueries queries{BookletSidesForTest, BackSidePendingForTest};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeapPdev p;
    Set(p.get(), 404, c.cover);
    Set(p.get(), 332, c.coverKind);
    c.facts.ApplyTo(p.get());
    // The query function takes no case data, so the answer travels through this global and must be
    // set before the count is asked for.
    g_pending = c.pending;
    EXPECT_EQ(job_TotalPhysicalPages(p.get(), queries), c.total);
  }
}

TEST_F(JobInfoSettings, PhysicalPageCountFailsWithoutTheAnswersItNeeds) {
  HeapPdev p;
  p->job.sidesWritten = 4;
  // A plain job asks nothing.
  g_pendingAsked = 0;
  EXPECT_EQ(job_TotalPhysicalPages(p.get(), PhysicalPageQueries{}), 4);
  p->jobSettings.backCover = 1;
  p->jobSettings.backCoverTray = 1;
  p->job.currentTray = 1;
  // A back cover from the current tray needs the back-side answer. With no function to ask, the
  // count fails instead of taking the answer as 0.
  EXPECT_EQ(job_TotalPhysicalPages(p.get(), PhysicalPageQueries{}), -1);
  // The 5 is the 4 sides written plus the back cover. g_pending keeps whatever an earlier test
  // left in it, so it is added here to make the result independent of the order of the tests. The
  // booklet function may be null, as this job does not need it.
  EXPECT_EQ(job_TotalPhysicalPages(p.get(), PhysicalPageQueries{nullptr, BackSidePendingForTest}), 5 + g_pending);
  // The failed call above could not ask, so the one question comes from the call just made.
  EXPECT_EQ(g_pendingAsked, 1);
  p->jobSettings.backCover = 0;
  p->jobSettings.booklet = 1;
  // For a booklet it is the other function that is required, and the back-side answer does not
  // replace it.
  EXPECT_EQ(job_TotalPhysicalPages(p.get(), PhysicalPageQueries{nullptr, BackSidePendingForTest}), -1);
  EXPECT_EQ(job_TotalPhysicalPages(nullptr, PhysicalPageQueries{}), -1);
}

TEST(JobInfoHeader, ManualDuplexStart) {
  HeapPdev p;
  p->jobSettings.copies = 2;
  p->jobSettings.collateByDriver = 1;
  EXPECT_EQ(job_ManualDuplexStart(p.get(), 4), 5);  // 2 · ⌊4 / 2⌋ + 1
  // Five sides still start at 5, because the half is rounded down: 2 · ⌊5 / 2⌋ + 1.
  EXPECT_EQ(job_ManualDuplexStart(p.get(), 5), 5);
  p->jobSettings.collateByDriver = 0;
  // Without collation by the driver the copies do not count: ⌊4 / 2⌋ + 1 = 3, although copies is
  // still 2. With no sides written the start is 1.
  EXPECT_EQ(job_ManualDuplexStart(p.get(), 4), 3);
  EXPECT_EQ(job_ManualDuplexStart(p.get(), 0), 1);
}

// --- the header values over a header set -------------------------------------------------

class JobInfoHeaderSet : public pjltest::PjlTest {
 protected:
  // A set of `copies` headers for a duplex booklet job with several copies,
  // whose settings ask for every placeholder the model has.
  static std::vector<std::uint8_t> BuildSet(DddContext* model, std::uint32_t copies) {
    pjltest::Job job;
    job.Set(410, 3, 9);
    job.Set(16, 2, 2);     // duplex: the second-side start
    job.Set(1365, 1, 1);
    job.Set(4359, 8, 1);   // the total page count of collated copies
    job.Set(18, 2, 1);
    job.Set(12, 2, 2);
    job.Set(321, 3, 2);    // the booklet side count
    job.Set(446, 8, 1);
    job.Set(1328, 1, 1);
    PjlJobContext base = job.Context();
    const int stride = pjl_HeaderBufferSize(model);
    EXPECT_GT(stride, 0);
    // EXPECT_GT does not stop the function, so a failed size query falls back to a positive stride
    // and the set can still be allocated.
    std::vector<std::uint8_t> set(pjl_HeaderSetSize(copies, static_cast<std::uint32_t>(stride > 0 ? stride : 8)));
    EXPECT_EQ(pjl_BuildHeaderSet(model, &base, copies, nullptr, false, nullptr, set.data(), set.size()),
              static_cast<int>(set.size()));
    return set;
  }
};

TEST_F(JobInfoHeaderSet, ThePlaceholdersOfOneCopyTakeTheValues) {
  // The JOBATTR command set with the booklet and total-page features, and
  // feature bits 55 and 62: every placeholder is written.
  pjltest::Model m(pjltest::SampleVariant({{26, "0x0445001E"}, {39, "0x40800483 0x00000001"}}), scratch_ + "/set");
  ASSERT_TRUE(m.ok()) << m.errors;
  std::vector<std::uint8_t> set = BuildSet(m.get(), 2);
  // This copy is the reference for the byte-by-byte comparison at the end, since the patches work
  // in place.
  const std::vector<std::uint8_t> built = set;

  PjlHeaderView v;
  ASSERT_TRUE(pjl_HeaderSetEntry(set.data(), set.size(), 1, &v));
  ASSERT_NE(v.bookletOffset, 0u);
  ASSERT_NE(v.side2StartOffset, 0u);
  ASSERT_NE(v.hcpnOffset, 0u);
  // The view exposes the text as const, but it points into the vector above, which is writable.
  // The set must not be resized while the view or this pointer is used.
  char* header = const_cast<char*>(v.text);
  const std::string before(v.text, v.length);

  // Manual duplex kept, 4 sides counted, 2 copies collated by the driver.
  HeapPdev p;
  p->jobSettings.copies = 2;
  p->jobSettings.collateByDriver = 1;
  const std::uint16_t start = job_ManualDuplexStart(p.get(), 4);
  DddFile* model = &m.get()->primary;
  // The functions return the number of characters written. "@PJL SET IWASIDE2START=" has 23 and
  // the value is right-aligned in 5, which makes 28.
  EXPECT_EQ(job_PatchDuplexStart(start, v.side2StartOffset, header, v.length), 28);
  EXPECT_EQ(job_PatchTotalPages(model, 12, v.hcpnOffset, header, v.length), 30);
  // The booklet value is not padded, so the length depends on its digits: 26 for the single digit
  // 8. The total page count above is padded to 5, which keeps its text at 30.
  EXPECT_EQ(job_PatchBookletSides(model, 8, v.bookletOffset, header, v.length), 26);

  // Each replacement has the length of what it replaces, so the offsets from the built header stay
  // valid and the order of the three does not matter.
  std::string expected = before;
  expected.replace(v.side2StartOffset, 28, "@PJL SET IWASIDE2START=    5");
  expected.replace(v.hcpnOffset, 30, "@PJL SET JOBATTR=\"@HCPN=   12\"");
  expected.replace(v.bookletOffset, 26, "@PJL SET JOBATTR=\"@BKTP=8\"");
  EXPECT_EQ(std::string(v.text, v.length), expected);
  // The booklet text is shorter than its placeholder. The remaining blanks and the line end must
  // survive, or the next header line would run into this one.
  EXPECT_NE(expected.find("\n@PJL SET JOBATTR=\"@BKTP=8\"            \n"), std::string::npos);

  // Nothing outside copy 1's header changed. Copy 0 still reads; copy 1's
  // booklet line is no line of blanks any more, so the receiver no longer
  // takes it for a placeholder (an entry is read, patched, then written).
  const std::size_t first = static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(v.text) - set.data());
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (i < first || i >= first + v.length) {
      ASSERT_EQ(set[i], built[i]) << "byte " << i;
    }
  }
  PjlHeaderView again;
  EXPECT_TRUE(pjl_HeaderSetEntry(set.data(), set.size(), 0, &again));
  EXPECT_FALSE(pjl_HeaderSetEntry(set.data(), set.size(), 1, &again));
}

TEST_F(JobInfoHeaderSet, PlainCommandSetAndAModelWithoutTheTotalPageAttribute) {
  // The plain command set without the total-page feature: the booklet goes
  // into 20 blanks as "@BKTP=", the total page count is not written.
  pjltest::Model m(pjltest::SampleVariant({{26, "0x0400001E"}, {39, "0x40800483 0x00000001"}}), scratch_ + "/plain");
  ASSERT_TRUE(m.ok()) << m.errors;
  std::vector<std::uint8_t> set = BuildSet(m.get(), 1);
  PjlHeaderView v;
  ASSERT_TRUE(pjl_HeaderSetEntry(set.data(), set.size(), 0, &v));
  ASSERT_NE(v.bookletOffset, 0u);
  EXPECT_EQ(v.hcpnOffset, 0u);
  char* header = const_cast<char*>(v.text);
  const std::string before(v.text, v.length);
  DddFile* model = &m.get()->primary;
  // Offset 0 means that the header has no such placeholder. The call then returns 0 and writes
  // nothing, so a caller can pass the offset on without testing it.
  EXPECT_EQ(job_PatchTotalPages(model, 12, v.hcpnOffset, header, v.length), 0);
  // This command set takes neither quotes nor padding: "@BKTP=" and the three digits make 9
  // characters, which leaves 11 of the 20 blanks.
  EXPECT_EQ(job_PatchBookletSides(model, 301, v.bookletOffset, header, v.length), 9);
  std::string expected = before;
  expected.replace(v.bookletOffset, 9, "@BKTP=301");
  EXPECT_EQ(std::string(v.text, v.length), expected);
  EXPECT_NE(expected.find("\n@BKTP=301           \n"), std::string::npos);

  // The quoted booklet text of another command set does not fit the plain
  // set's 20 blanks: nothing is written over the line end.
  pjltest::Model quoted(pjltest::SampleVariant({{26, "0x0445001E"}}), scratch_ + "/quoted");
  ASSERT_TRUE(quoted.ok()) << quoted.errors;
  // The header itself is already patched, so this attempt works on a copy of the text as it was
  // built, with its blanks still in place.
  std::string fresh = before;
  EXPECT_EQ(job_PatchBookletSides(&quoted.get()->primary, 8, v.bookletOffset, fresh.data(),
                                  static_cast<std::uint32_t>(fresh.size())),
            kPjlErrNoRoom);
  // The 26 characters of the quoted form are refused before the first one is written, so a failed
  // patch leaves no partial text behind.
  EXPECT_EQ(fresh, before);
}

// --- trace comments ----------------------------------------------------------------------

class TraceComments : public ::testing::Test {
 protected:
  void SetUp() override {
    pdev_->jobSettings = JobSettings{};
    pdev_->job = JobState{};
    pdev_->printerHandle = nullptr;
  }
  void TearDown() override {
    // The fixed clock outlives the fixture object, so it has to be removed here or later tests
    // would run with a stopped time.
    tarn_SetFixedClock(nullptr, nullptr);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  // A printer on port USB001 in the writer's root, its handle in the PDEV.
  void UsePrinterOnUsb() {
    // A printer left by an earlier test is accepted. Any other error ends the set-up.
    if (!tarn_AddPrinter(u"Trace TQ820", u"Venspar TQ820 d", u"USB001", PRINTER_ATTRIBUTE_LOCAL, FALSE)) {
      ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_ALREADY_EXISTS));
    }
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Trace TQ820"), &printer_, nullptr));
    // The PDEV borrows the handle. The fixture keeps it in printer_ and closes it in TearDown.
    pdev_->printerHandle = printer_;
  }
  // At most the 260 characters a document name holds.
  void Document(const std::u16string& name) {
    // The field is cleared first, so a short name after a longer one leaves no old characters
    // behind, and the copy is cut one character short of the field to keep the terminating zero.
    std::memset(pdev_->jobSettings.documentName, 0, sizeof pdev_->jobSettings.documentName);
    const std::size_t chars = std::min(name.size(), tarndraw::kDocumentNameChars - 1);
    std::memcpy(pdev_->jobSettings.documentName, name.data(), chars * sizeof(WCHAR));
  }
  static void Clock(ULONGLONG ticks) {
    // The fields of SYSTEMTIME are year, month, day of week and day, so the 0 is the weekday and
    // 13 the day. The wall time is the same in every call, and just the tick count varies.
    const SYSTEMTIME at = {2026, 12, 0, 13, 18, 30, 5, 0};
    ASSERT_TRUE(tarn_SetFixedClock(&at, &ticks));
  }
  // The texts of the comments written since the last call.
  std::vector<std::string> Comments() {
    std::vector<std::string> texts;
    for (const xltest::Operator& op : xltest::Decode(pdev_.Take())) {
      EXPECT_EQ(op.tag, xlop::kComment);
      const tarnpxl::Attribute* a = xltest::Attr(op, xlattr::kCommentData);
      // A comment without its data attribute is left out, so it shows up as a missing text when
      // the caller compares the list.
      if (a != nullptr) texts.push_back(a->value.Text());
    }
    return texts;
  }
  xltest::TestPdev pdev_;
  HANDLE printer_ = nullptr;
};

TEST_F(TraceComments, JobStartAndPageStartWithAFixedClock) {
  UsePrinterOnUsb();
  Document(u"Report");
  Clock(1000);
  // With the start flag and no text, the call stores the tick count and writes no comment. It has
  // to come before the events, whose times are counted from that tick.
  ASSERT_EQ(xl_CommentTrace(pdev_.get(), nullptr, kTraceStartTick), 0);  // StartDoc
  EXPECT_EQ(pdev_->job.traceStartTick, 1000u);
  EXPECT_TRUE(Comments().empty());
  ASSERT_EQ(xl_CommentTrace(pdev_.get(), u"", kTraceTimeAndNames), 0);  // the job's start
  Clock(2234);
  ASSERT_EQ(job_TraceEvent(pdev_.get(), tarndraw::kTraceStartPage), 0);
  // The elapsed time is 2234 - 1000 = 1234 ms. The first comment has no elapsed part, because its
  // flag asks for the time and the names alone.
  EXPECT_EQ(Comments(), (std::vector<std::string>{"\"[2026,12/13,18:30:05][Report][USB001]\"",
                                                  "\"[1234ms]StartPage\""}));
}

TEST_F(TraceComments, EventsAndTheirTexts) {
  Clock(500);
  ASSERT_EQ(xl_CommentTrace(pdev_.get(), nullptr, kTraceStartTick), 0);
  Clock(520);
  const std::pair<int, const char*> events[] = {
      {tarndraw::kTraceStartPage, "StartPage"},
      {tarndraw::kTraceEndPhysicalPage, "EndPage of Physical"},
      {tarndraw::kTraceEndLogicalPage, "EndPage of Logical"},
      {tarndraw::kTraceEndJob, "EndJob"},
      {tarndraw::kTraceEndJobWithoutEndPage, "EndJob without EndPage"},
      {tarndraw::kTraceEndJobWithLeftNup, "EndJob with left Nup"},
      {tarndraw::kTraceSkipBackface, "skip backface of duplex"},
  };
  std::vector<std::string> expected;
  for (const auto& [event, text] : events) {
    ASSERT_EQ(job_TraceEvent(pdev_.get(), event), 0) << event;
    expected.push_back(std::string("\"[20ms]") + text + "\"");
  }
  // These numbers stand for no event. The list compared next also shows that none of them left a
  // comment.
  for (int other : {0, 5, 9, -1}) EXPECT_EQ(job_TraceEvent(pdev_.get(), other), -1) << other;
  EXPECT_EQ(Comments(), expected);
}

TEST_F(TraceComments, NamesAndTextsStayWithinTheirRoom) {
  // No printer: the port's part is left out. A tick count that wrapped since
  // the start still counts the time between.
  Document(std::u16string(260, u'D'));
  // The tick count is kept in 32 bits. From 0xFFFFFF00 to 0x100000010, whose low half is 0x10, the
  // unsigned difference is 0x110, or 272 ms.
  Clock(0xFFFFFF00ULL);
  ASSERT_EQ(xl_CommentTrace(pdev_.get(), nullptr, kTraceStartTick), 0);
  Clock(0x100000010ULL);
  // The 400 characters are cut to 260, and that limit does not include the names or the elapsed
  // part in front of them.
  ASSERT_EQ(xl_CommentTrace(pdev_.get(), std::u16string(400, u'T').c_str(), kTraceTimeAndNames | kTraceElapsed), 0);
  // A text given with the start flag is written.
  ASSERT_EQ(xl_CommentTrace(pdev_.get(), u"Start", kTraceStartTick | kTraceElapsed), 0);
  // The start flag stores the new tick before the elapsed time is worked out, which is why the
  // second comment reads 0ms and not 272ms.
  EXPECT_EQ(pdev_->job.traceStartTick, 0x10u);
  const std::vector<std::string> texts = Comments();
  ASSERT_EQ(texts.size(), 2u);
  // The limit of 260 covers the brackets too, so a long document name loses characters but the
  // closing bracket is kept.
  const std::string names = "[" + std::string(258, 'D') + "]";  // 260 bytes with the brackets
  EXPECT_EQ(texts[0], "\"[2026,12/13,18:30:05]" + names + "[272ms]" + std::string(260, 'T') + "\"");
  EXPECT_EQ(texts[1], "\"[0ms]Start\"");
}

}  // namespace
