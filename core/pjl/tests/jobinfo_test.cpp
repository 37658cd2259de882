// The job-info block: its items, page lines and emission over several calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarnpjl/jobinfo.h"

namespace {

JobInfoPage* AddPage(JobInfoRecord* r, std::int32_t mode, std::int32_t colours, std::uint32_t tray, const char* size) {
  EXPECT_EQ(jinf_AppendPage(r->pages), 1);
  auto* p = static_cast<JobInfoPage*>(jinf_CurrentPage(r->pages));
  p->colourMode = mode;
  p->colourCount = colours;
  p->inputTray = tray;
  p->duplex = 0;
  p->orientation = 1;
  p->position = jinf_PageCount(r->pages);
  std::strncpy(p->paperSize, size, 15);
  return p;
}

// A print job of three pages (colour, empty, monochrome) as the graphics
// driver would fill it.
JobInfoRecord* ThreePageJob() {
  JobInfoRecord* r = jinf_Create(2, 2);
  jinf_SetPdlType(r, 3, "2.1");
  jinf_SetJobType(r, 0);
  r->jobCopies = 2;
  r->present[kJinfJobCopies] = 1;
  r->pageCopies = 1;
  r->present[kJinfPageCopies] = 1;
  r->staple = 1;
  r->present[kJinfStaple] = 1;
  r->logicalPages = 3;
  r->present[kJinfLogicalPages] = 1;
  for (int item : {kJinfPageInfo, kJinfSize, kJinfMode, kJinfColors, kJinfInTray, kJinfOrientation, kJinfPos})
    r->present[item] = 1;
  AddPage(r, 1, 5, 1, "A4");
  AddPage(r, 3, 0, 1, "A4");
  AddPage(r, 2, 0, 2, "LETTER");
  return r;
}

const char* const kThreePageLines[] = {
    "@PJL COMMENT QVJOBINFO VERSION=1.1.0\n",
    "@PJL COMMENT QVJOBINFO BEGIN\n",
    "@PJL COMMENT QVJOBINFO PDLTYPE=PDL[PCLXL]:VERSION[2.1]\n",
    "@PJL COMMENT QVJOBINFO JOBTYPE=PRINT\n",
    "@PJL COMMENT QVJOBINFO JOBCOPIES=2\n",
    "@PJL COMMENT QVJOBINFO PAGECOPIES=1\n",
    "@PJL COMMENT QVJOBINFO STAPLE=TOPLEFT\n",
    "@PJL COMMENT QVJOBINFO PHYSICALPAGES=2\n",
    "@PJL COMMENT QVJOBINFO LOGICALPAGES=3\n",
    "@PJL COMMENT QVJOBINFO PAGEINFOBEGIN\n",
    "@PJL COMMENT QVJOBINFO PAGEINFO=SIZE[A4]:MODE[COLOR]:COLORS[5]:INTRAY[1]:ORIENTATION[PORTRAIT]:POS[1]\n",
    "@PJL COMMENT QVJOBINFO PAGEINFO=SIZE[A4]:MODE[EMPTY]:INTRAY[1]:ORIENTATION[PORTRAIT]:POS[2]\n",
    "@PJL COMMENT QVJOBINFO PAGEINFO=SIZE[LETTER]:MODE[MONOCHROME]:INTRAY[2]:ORIENTATION[PORTRAIT]:POS[3]\n",
    "@PJL COMMENT QVJOBINFO PAGEINFOEND\n",
    "@PJL COMMENT QVJOBINFO END\n",
};

TEST(JobInfo, ThreePagesInOneCall) {
  JobInfoRecord* r = ThreePageJob();
  std::string expected;
  for (const char* line : kThreePageLines) expected += line;
  std::string buffer(4096, '\0');
  int more = -1;
  std::uint32_t status = 99;
  const std::uint32_t n = jinf_BuildBlock(r, buffer.data(), 4096, &more, &status);
  EXPECT_EQ(std::string(buffer.data(), n), expected);
  EXPECT_EQ(more, 0);
  EXPECT_EQ(status, 0u);
  jinf_Destroy(r);
}

TEST(JobInfo, ThreePagesSplitOverCalls) {
  JobInfoRecord* r = ThreePageJob();
  // The longest line is the first PAGEINFO (100 bytes); 110 bytes hold one
  // line at a time there and two short ones elsewhere.
  const std::uint32_t capacity = 110;
  std::string all;
  std::vector<std::string> calls;
  int more = 1;
  int guard = 0;
  while (more && guard++ < 40) {
    char buffer[110];
    std::uint32_t status = 0;
    const std::uint32_t n = jinf_BuildBlock(r, buffer, capacity, &more, &status);
    ASSERT_LE(n, capacity);
    calls.emplace_back(buffer, n);
    all += calls.back();
  }
  std::string expected;
  for (const char* line : kThreePageLines) expected += line;
  EXPECT_EQ(all, expected);
  // every call ended on a line end and the PAGEINFO lines came one per call
  for (const std::string& c : calls) {
    ASSERT_FALSE(c.empty());
    EXPECT_EQ(c.back(), '\n');
  }
  EXPECT_EQ(calls[5], std::string(kThreePageLines[10]));
  EXPECT_EQ(calls[6], std::string(kThreePageLines[11]));
  // emitting again starts over from the first item
  char again[4096];
  const std::uint32_t n = jinf_BuildBlock(r, again, sizeof again, &more, nullptr);
  EXPECT_EQ(std::string(again, n), expected);
  jinf_Destroy(r);
}

TEST(JobInfo, CapacityOfExactlyTwoLines) {
  JobInfoRecord* r = jinf_Create(1, 1);
  const std::string v = "@PJL COMMENT QVJOBINFO VERSION=1.1.0\n", b = "@PJL COMMENT QVJOBINFO BEGIN\n",
                    e = "@PJL COMMENT QVJOBINFO END\n";
  char buffer[128];
  int more = 0;
  std::uint32_t status = 0;
  std::uint32_t n = jinf_BuildBlock(r, buffer, static_cast<std::uint32_t>(v.size() + b.size()), &more, &status);
  EXPECT_EQ(std::string(buffer, n), v + b);
  EXPECT_EQ(more, 1);
  EXPECT_EQ(status & 1u, 1u);  // required items of a print job are missing
  n = jinf_BuildBlock(r, buffer, static_cast<std::uint32_t>(v.size() + b.size()), &more, &status);
  EXPECT_EQ(std::string(buffer, n), e);
  EXPECT_EQ(more, 0);
  // a buffer too small for the next line gives nothing and asks again
  n = jinf_BuildBlock(r, buffer, 10, &more, &status);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(more, 1);
  jinf_Destroy(r);
}

TEST(JobInfo, ItemsOutsideTheirTablesAndCrLf) {
  JobInfoRecord* r = jinf_Create(1, 1);
  jinf_SetLineEnd(r, 1);
  jinf_SetJobType(r, 9);  // outside the table: an empty item, no required items
  r->outputTray = 2;
  r->binNumber = 3;
  r->present[kJinfOutTray] = 1;
  r->bookletType = 2;
  r->bookletThreshold = 0;
  r->present[kJinfBookletType] = 1;
  r->punchHoles = 2;
  r->punchPosition = 1;
  r->present[kJinfPunch] = 1;
  r->present[kJinfPageInfo] = 1;
  r->present[kJinfMode] = 1;
  r->present[kJinfDuplex] = 1;
  JobInfoPage* p = AddPage(r, 7, 0, 0, "");
  p->duplex = 2;
  char buffer[1024];
  int more = 0;
  std::uint32_t status = 0;
  const std::uint32_t n = jinf_BuildBlock(r, buffer, sizeof buffer, &more, &status);
  EXPECT_EQ(std::string(buffer, n),
            "@PJL COMMENT QVJOBINFO VERSION=1.1.0\r\n"
            "@PJL COMMENT QVJOBINFO BEGIN\r\n"
            "@PJL COMMENT QVJOBINFO \r\n"
            "@PJL COMMENT QVJOBINFO \r\n"  // booklet type 2 needs a threshold
            "@PJL COMMENT QVJOBINFO OUTTRAY=OUTBIN3\r\n"
            "@PJL COMMENT QVJOBINFO PUNCH=HOLES[TWO]:POSITION[LEFT]\r\n"
            "@PJL COMMENT QVJOBINFO PHYSICALPAGES=1\r\n"
            "@PJL COMMENT QVJOBINFO PAGEINFOBEGIN\r\n"
            "@PJL COMMENT QVJOBINFO PAGEINFO=:DUPLEX[TUMBLE]\r\n"  // mode 7 is empty but keeps its separator
            "@PJL COMMENT QVJOBINFO PAGEINFOEND\r\n"
            "@PJL COMMENT QVJOBINFO END\r\n");
  EXPECT_EQ(status & 1u, 1u);  // the page has no size
  jinf_Destroy(r);
}

// Texts the job hands in are cleaned as header values are: no CR, LF or
// ESC (so no UEL) reaches the block, and every line is one comment line.
TEST(JobInfo, HandedInTextsAreCleaned) {
  struct Case {
    const char* version;
    const char* paper;
    const char* pdlLine;
    const char* pageLine;
  } cases[] = {
      {"2.1\r\n\x1b%-12345X@PJL SET X=1", "A4", "PDLTYPE=PDL[PCLXL]:VERSION[2.1   %-12345X@PJL SET X=1]",
       "PAGEINFO=SIZE[A4]"},
      {"\"3\"\x7f", "A4\r\n\x1b%-12345X", "PDLTYPE=PDL[PCLXL]:VERSION['3' ]", "PAGEINFO=SIZE[A4   %-12345X]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pdlLine);
    JobInfoRecord* r = jinf_Create(1, 1);
    jinf_SetPdlType(r, 3, c.version);
    r->present[kJinfPageInfo] = 1;
    r->present[kJinfSize] = 1;
    AddPage(r, 0, 0, 0, c.paper);
    char buffer[1024];
    int more = 0;
    const std::uint32_t n = jinf_BuildBlock(r, buffer, sizeof buffer, &more, nullptr);
    const std::string block(buffer, n);
    EXPECT_NE(block.find(std::string("@PJL COMMENT QVJOBINFO ") + c.pdlLine + "\n"), std::string::npos) << block;
    EXPECT_NE(block.find(std::string("@PJL COMMENT QVJOBINFO ") + c.pageLine + "\n"), std::string::npos) << block;
    EXPECT_EQ(block.find_first_of("\r\x1b\x7f"), std::string::npos) << block;
    for (std::size_t start = 0; start < block.size();) {
      const std::size_t end = block.find('\n', start);
      ASSERT_NE(end, std::string::npos);
      EXPECT_EQ(block.compare(start, 23, "@PJL COMMENT QVJOBINFO "), 0) << block.substr(start, end - start);
      start = end + 1;
    }
    jinf_Destroy(r);
  }
}

TEST(JobInfo, PageListChunks) {
  JobInfoPageList* list = jinf_CreatePageList(1601, 40, 10);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->perChunk, 1600u);
  EXPECT_EQ(list->chunkCount, 2u);
  EXPECT_EQ(list->chunks[0].capacity, 1600u);
  EXPECT_EQ(list->chunks[1].capacity, 1u);
  for (int i = 0; i < 1601; ++i) ASSERT_EQ(jinf_AppendPage(list), 1);
  EXPECT_EQ(jinf_PageCount(list), 1601u);
  EXPECT_EQ(jinf_SeekPage(list, 1601), 1601u);
  EXPECT_EQ(list->currentChunk, 1u);
  EXPECT_EQ(list->currentIndex, 0u);
  EXPECT_EQ(jinf_CurrentPage(list), list->chunks[1].entries);
  EXPECT_EQ(jinf_SeekPage(list, 1602), 0u);
  EXPECT_EQ(jinf_CurrentPageNo(list), 1601u);
  // growing past the created capacity adds room in growth steps
  ASSERT_EQ(jinf_AppendPage(list), 1);
  EXPECT_EQ(list->chunks[1].capacity, 11u);
  JobInfoPage copy{};
  EXPECT_EQ(jinf_CopyCurrentPage(list, &copy), 1);
  jinf_FreePageList(list);
  jinf_Destroy(nullptr);
}

}  // namespace
