// The job-info block: the "@PJL COMMENT QVJOBINFO" lines that summarise a
// job (language, job type, copies, finishing and one line per page). The
// record collects the values while the job renders; the block is emitted
// after the last page, over as many calls as the caller's buffers need.
#pragma once

#include <cstddef>
#include <cstdint>

struct JobInfoPage {
  std::int32_t colourMode;   // MODE; 3 = empty page
  std::int32_t colourCount;  // COLORS
  std::uint32_t inputTray;   // INTRAY
  std::int32_t duplex;       // DUPLEX
  std::int32_t orientation;  // ORIENTATION
  std::uint32_t position;    // POS
  char paperSize[16];        // SIZE, NUL-terminated
};
static_assert(sizeof(JobInfoPage) == 40, "JobInfoPage layout");

struct JobInfoChunk {
  std::uint8_t* entries = nullptr;
  std::uint32_t capacity = 0;  // entries
  std::uint32_t used = 0;
};

// Entries in chunks of at most 64000 bytes each.
struct JobInfoPageList {
  JobInfoChunk* chunks = nullptr;
  std::uint32_t chunkCount = 0;      // chunks with memory
  std::uint32_t chunksAllocated = 0; // slots of the chunk table
  std::uint32_t chunksInUse = 0;
  std::uint32_t capacity = 0;        // entries
  std::uint32_t count = 0;           // entries in use
  std::uint32_t entrySize = 0;
  std::uint32_t growth = 0;
  std::uint32_t current = 0;         // 1-based, 0 none
  std::uint32_t perChunk = 0;
  std::uint32_t currentChunk = 0;
  std::uint32_t currentIndex = 0;
};

inline constexpr int kJinfItems = 36;

// Item numbers of the block (indexes of `present`).
enum JobInfoItem : int {
  kJinfVersion = 1, kJinfBegin, kJinfPdlType, kJinfJobType, kJinfStoredJobType, kJinfJobCopies,
  kJinfPageCopies, kJinfDuplexType, kJinfNup, kJinfPoster, kJinfBookletType, kJinfOutTray,
  kJinfPageOrder, kJinfStaple, kJinfPunch, kJinfFold, kJinfSlipSheet, kJinfTonerSave,
  kJinfPhysicalPages, kJinfLogicalPages, kJinfEstimatedSheets, kJinfPageInfoBegin, kJinfPageInfo,
  kJinfPageInfoEnd, kJinfEnd,
  // sub-items of a PAGEINFO line
  kJinfSize = 26, kJinfMode, kJinfColors, kJinfInTray, kJinfDuplex, kJinfOrientation, kJinfPos,
  // emission state
  kJinfNextItem = 33, kJinfNextPage = 34, kJinfPageTotal = 35,
};

// Indexes of the value words that the job's own code sets.
enum JobInfoPdl : std::int32_t { kJinfPdlUnknown = 0, kJinfPdlPclXl = 3 };
enum JobInfoJobType : std::int32_t { kJinfJobPrint = 0, kJinfJobDirectFax = 1, kJinfJobFormRegistration = 3 };
enum JobInfoStoredJobType : std::int32_t {
  kJinfStoredImmediate = 0, kJinfStoredSecurity = 1, kJinfStoredProof = 2, kJinfStoredDelay = 3,
  kJinfStoredQuickCopy = 4, kJinfStoredPersonalBox = 5,
};
enum JobInfoDuplex : std::int32_t { kJinfSimplex = 0, kJinfDuplexLong = 1, kJinfTumble = 2 };
enum JobInfoBooklet : std::int32_t {
  kJinfNoBooklet = 0, kJinfBookletNoDivide = 1, kJinfBookletAutoDivide = 2, kJinfBookletManualDivide = 3,
};
enum JobInfoMode : std::int32_t { kJinfModeUnknown = 0, kJinfModeColour = 1, kJinfModeMonochrome = 2, kJinfModeEmpty = 3 };
// INTRAY of a page whose tray has no number of its own.
inline constexpr std::uint32_t kJinfTrayUnknown = 0x8000;

struct JobInfoRecord {
  JobInfoPageList* pages = nullptr;
  std::int32_t pdlKind = 0;
  char pdlVersion[65] = {};
  std::int32_t jobType = 0;
  std::int32_t storedJobType = 0;
  std::int32_t jobCopies = 0;
  std::int32_t pageCopies = 0;
  std::int32_t duplexType = 0;
  std::int32_t nup = 0;
  std::int32_t poster = 0;
  std::int32_t bookletType = 0, bookletThreshold = 0;
  std::int32_t outputTray = 0, binNumber = 0;
  std::int32_t pageOrder = 0;
  std::int32_t staple = 0;
  std::int32_t punchHoles = 0, punchPosition = 0;
  std::int32_t fold = 0;
  std::int32_t slipSheet = 0;
  std::int32_t tonerSave = 0;
  std::uint32_t logicalPages = 0;
  std::uint32_t physicalPages = 0;
  std::uint32_t estimatedSheets = 0;
  char lineEnd[2] = {'\n', 0};
  std::uint32_t lineEndLength = 1;
  std::int32_t present[kJinfItems] = {};
  std::uint32_t status = 0;  // bit 0: incomplete
};

JobInfoRecord* jinf_Create(std::uint16_t pageCapacity, std::uint32_t growth);
void jinf_Destroy(JobInfoRecord* record);
void jinf_SetPdlType(JobInfoRecord* record, std::int32_t kind, const char* version);
void jinf_SetJobType(JobInfoRecord* record, std::int32_t type);
void jinf_SetLineEnd(JobInfoRecord* record, int crlf);
// Bytes written; `more` 1 when the block continues in the next call.
std::uint32_t jinf_BuildBlock(JobInfoRecord* record, char* output, std::uint32_t capacity, int* more,
                              std::uint32_t* status);

JobInfoPageList* jinf_CreatePageList(std::uint32_t capacity, std::uint32_t entrySize, std::uint32_t growth);
void jinf_FreePageList(JobInfoPageList* list);
std::uint32_t jinf_PageCount(const JobInfoPageList* list);
std::uint32_t jinf_CurrentPageNo(const JobInfoPageList* list);
std::uint32_t jinf_SeekPage(JobInfoPageList* list, std::uint32_t n);
void* jinf_CurrentPage(const JobInfoPageList* list);
int jinf_CopyCurrentPage(const JobInfoPageList* list, void* out);
// Appends one zeroed entry and makes it current; 0 when memory runs out.
int jinf_AppendPage(JobInfoPageList* list);
