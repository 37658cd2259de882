// The job-info record, its chunked page list and the block text.
#include "tarnpjl/jobinfo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tarnpjl/pjl.h"

namespace {

// With the 40-byte JobInfoPage this gives 64000 / 40 = 1600 entries per chunk.
constexpr std::uint32_t kChunkBytes = 64000;

// An index outside the list gives null, which the callers turn into an empty text. The pointer
// outlives the temporary list because it points to a string literal, so only literals may be
// passed in.
const char* Word(std::int32_t index, std::initializer_list<const char*> words) {
  if (index < 0 || static_cast<std::size_t>(index) >= words.size()) return nullptr;
  return words.begin()[index];
}

// The position of a word is its code, so the order has to match the enums in the header:
// kJinfPdlPclXl is 3 and selects "PCLXL". The same holds for the job type, stored job, duplex,
// booklet and mode words below.
const char* PdlWord(std::int32_t i) { return Word(i, {"UNKNOWN", "OLMIN", "POSTSCRIPT", "PCLXL", "GORV"}); }
const char* JobTypeWord(std::int32_t i) { return Word(i, {"PRINT", "DIRECTFAX", "INTERNETFAX", "FORMREGISTRATION"}); }
const char* StoredWord(std::int32_t i) {
  return Word(i, {"IMMEDIATE", "SECURITY", "PROOF", "DELAY", "QUICKCOPY", "PERSONALBOX"});
}
const char* DuplexWord(std::int32_t i) { return Word(i, {"SIMPLEX", "DUPLEX", "TUMBLE"}); }
const char* BookletWord(std::int32_t i) { return Word(i, {"NOBOOKLET", "NONEDIVIDE", "AUTODIVIDE", "MANUALDIVIDE"}); }
// Code 2, "OUTBIN", is the one word that ItemText completes with a bin number.
const char* OutTrayWord(std::int32_t i) {
  return Word(i, {"MAINTRAY", "SIDETRAY", "OUTBIN", "BOOKLETTRAY", "FOLDERTRAY"});
}
const char* PageOrderWord(std::int32_t i) { return Word(i, {"1TON", "NTO1"}); }
const char* StapleWord(std::int32_t i) {
  return Word(i, {"NOSTAPLE", "TOPLEFT", "TOPDUAL", "TOPRIGHT", "RIGHTDUAL", "BOTTOMRIGHT", "BOTTOMDUAL",
                  "BOTTOMLEFT", "LEFTDUAL", "SADDLE"});
}
// From 2 on the code equals the number of holes; 0 also tells ItemText to leave out the position.
const char* HolesWord(std::int32_t i) { return Word(i, {"NOPUNCH", "UNKNOWN", "TWO", "THREE", "FOUR"}); }
const char* PunchPosWord(std::int32_t i) { return Word(i, {"TOP", "LEFT", "RIGHT", "BOTTOM"}); }
const char* FoldWord(std::int32_t i) {
  return Word(i, {"NOFOLD", "BIFOLDINSIDE", "BIFOLDOUTSIDE", "ZFOLDLEFT", "ZFOLDRIGHT", "TRIZFOLDINSIDE",
                  "TRIZFOLDOUTSIDE", "TRICFOLDINSIDE", "TRICFOLDOUTSIDE"});
}
const char* SlipWord(std::int32_t i) { return Word(i, {"NOSLIPSHEET", "EMPTY", "COPY"}); }
const char* TonerWord(std::int32_t i) { return Word(i, {"OFF", "ON"}); }
const char* ModeWord(std::int32_t i) { return Word(i, {"UNKNOWN", "COLOR", "MONOCHROME", "EMPTY"}); }
const char* OrientationWord(std::int32_t i) {
  return Word(i, {"UNKNOWN", "PORTRAIT", "LANDSCAPE", "REVPORTRAIT", "REVLANDSCAPE"});
}

std::string Fmt(const char* format, const char* word) {
  if (word == nullptr) return {};
  char text[160];
  std::snprintf(text, sizeof text, format, word);
  return text;
}

// The texts the job hands in go into PJL lines: cleaned as header values
// are, so that none can end its line or start a command.
std::string Cleaned(std::string text) {
  // The cleaning works in place and swaps characters one for one, so the string keeps its length.
  pjl_CleanAnsiValue(text.data());
  return text;
}

// The format must hold exactly one %lld. Widening to long long lets the signed fields and the
// unsigned 32-bit ones share this helper, without a large unsigned value turning negative.
std::string FmtInt(const char* format, long long v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// Page numbers start at 1. With 1600 entries per chunk, page 1601 is chunk 1, index 0. The
// division relies on each chunk before the last being filled to perChunk, which jinf_AppendPage
// keeps true. Null for page 0, a page past the count or a null list.
JobInfoPage* PageAt(const JobInfoPageList* list, std::uint32_t n) {
  if (list == nullptr || n == 0 || n > list->count) return nullptr;
  const std::uint32_t chunk = (n - 1) / list->perChunk;
  const std::uint32_t index = (n - 1) % list->perChunk;
  if (chunk >= list->chunkCount) return nullptr;
  return reinterpret_cast<JobInfoPage*>(list->chunks[chunk].entries + static_cast<std::size_t>(index) * list->entrySize);
}

// Joins the pieces whose `present` flags are set with colons, for example
// PAGEINFO=SIZE[A4]:MODE[COLOR]:COLORS[4]. The flags belong to the record, so they apply to all
// its pages alike, while the values come from the single page.
std::string PageInfoText(JobInfoRecord* r, const JobInfoPage& p) {
  std::string text = "PAGEINFO=";
  bool any = false;
  auto add = [&](const std::string& piece, bool counts) {
    if (!counts) return;
    if (any) text += ':';
    text += piece;
    any = true;
  };
  const bool size = r->present[kJinfSize] && p.paperSize[0] != 0;
  if (size) {
    // One byte longer than the field, so that a name filling all 16 bytes still ends in a NUL.
    char paper[17] = {};
    std::memcpy(paper, p.paperSize, 16);
    add("SIZE[" + Cleaned(paper) + "]", true);
  } else {
    // A page without a paper size still gets its line, but the block is marked incomplete. Because
    // this happens while lines are built, the status is final only once the last page line is out.
    r->status |= 1u;
  }
  if (r->present[kJinfMode]) {
    const char* mode = ModeWord(p.colourMode);
    add(mode ? std::string("MODE[") + mode + "]" : std::string(), true);
    // The colour count is written for colour pages alone and only behind a MODE piece; a negative
    // count suppresses it.
    if (r->present[kJinfColors] && p.colourMode == kJinfModeColour && p.colourCount >= 0)
      add(FmtInt("COLORS[%lld]", p.colourCount), true);
  }
  if (r->present[kJinfInTray]) add(FmtInt("INTRAY[%lld]", p.inputTray), true);
  if (r->present[kJinfDuplex]) {
    const char* w = DuplexWord(p.duplex);
    add(w ? std::string("DUPLEX[") + w + "]" : std::string(), true);
  }
  if (r->present[kJinfOrientation]) {
    const char* w = OrientationWord(p.orientation);
    add(w ? std::string("ORIENTATION[") + w + "]" : std::string(), true);
  }
  if (r->present[kJinfPos]) add(FmtInt("POS[%lld]", p.position), true);
  return text;
}

// Gives the text after the line prefix; `page` matters to the PAGEINFO item alone. A code without
// a word, or a count that must be positive and is not, yields an empty text. The caller has
// already checked the item's `present` flag.
std::string ItemText(JobInfoRecord* r, int item, std::uint32_t page) {
  switch (item) {
    case kJinfVersion: return "VERSION=1.1.0";
    case kJinfBegin: return "BEGIN";
    case kJinfPdlType: {
      const char* w = PdlWord(r->pdlKind);
      if (w == nullptr) return {};
      return std::string("PDLTYPE=PDL[") + w + "]:VERSION[" + Cleaned(r->pdlVersion) + "]";
    }
    case kJinfJobType: return Fmt("JOBTYPE=%s", JobTypeWord(r->jobType));
    case kJinfStoredJobType: return Fmt("STOREDJOBTYPE=%s", StoredWord(r->storedJobType));
    case kJinfJobCopies: return r->jobCopies > 0 ? FmtInt("JOBCOPIES=%lld", r->jobCopies) : std::string();
    case kJinfPageCopies: return r->pageCopies > 0 ? FmtInt("PAGECOPIES=%lld", r->pageCopies) : std::string();
    case kJinfDuplexType: return Fmt("DUPLEXTYPE=%s", DuplexWord(r->duplexType));
    case kJinfNup: return r->nup > 0 ? FmtInt("NUP=%lld", r->nup) : std::string();
    case kJinfPoster: return r->poster > 0 ? FmtInt("POSTER=%lld", r->poster) : std::string();
    case kJinfBookletType: {
      const char* w = BookletWord(r->bookletType);
      if (w == nullptr) return {};
      // Both dividing types, 2 and 3, need a positive threshold; types 0 and 1 are written without
      // one.
      if (r->bookletType >= 2) {
        if (r->bookletThreshold <= 0) return {};
        return std::string("BOOKLETTYPE=TYPE[") + w + "]:THRESHOLD[" + std::to_string(r->bookletThreshold) + "]";
      }
      return std::string("BOOKLETTYPE=TYPE[") + w + "]";
    }
    case kJinfOutTray: {
      const char* w = OutTrayWord(r->outputTray);
      if (w == nullptr) return {};
      // Bin 3 gives OUTTRAY=OUTBIN3; a bin number of 0 or less gives no text.
      if (r->outputTray == 2) return r->binNumber > 0 ? std::string("OUTTRAY=") + w + std::to_string(r->binNumber) : std::string();
      return std::string("OUTTRAY=") + w;
    }
    case kJinfPageOrder: return Fmt("PAGEORDER=%s", PageOrderWord(r->pageOrder));
    case kJinfStaple: return Fmt("STAPLE=%s", StapleWord(r->staple));
    case kJinfPunch: {
      const char* holes = HolesWord(r->punchHoles);
      if (holes == nullptr) return {};
      // Without punching there is no position to report. Otherwise both words are needed, as in
      // PUNCH=HOLES[TWO]:POSITION[LEFT] for holes 2 and position 1.
      if (r->punchHoles == 0) return std::string("PUNCH=HOLES[") + holes + "]";
      const char* pos = PunchPosWord(r->punchPosition);
      if (pos == nullptr) return {};
      return std::string("PUNCH=HOLES[") + holes + "]:POSITION[" + pos + "]";
    }
    case kJinfFold: return Fmt("FOLD=%s", FoldWord(r->fold));
    case kJinfSlipSheet: return Fmt("SLIPSHEET=%s", SlipWord(r->slipSheet));
    case kJinfTonerSave: return Fmt("TONERSAVE=%s", TonerWord(r->tonerSave));
    case kJinfPhysicalPages: return FmtInt("PHYSICALPAGES=%lld", r->physicalPages);
    case kJinfLogicalPages: return FmtInt("LOGICALPAGES=%lld", r->logicalPages);
    case kJinfEstimatedSheets: return FmtInt("ESTIMATEDSHEETS=%lld", r->estimatedSheets);
    case kJinfPageInfoBegin: return "PAGEINFOBEGIN";
    case kJinfPageInfo: {
      const JobInfoPage* p = PageAt(r->pages, page);
      return p ? PageInfoText(r, *p) : std::string();
    }
    case kJinfPageInfoEnd: return "PAGEINFOEND";
    case kJinfEnd: return "END";
    default: return {};
  }
}

// Prepares the record for emission: checks the required items, counts the pages and sets the
// resume point. jinf_BuildBlock calls it only while the next item is still 0, and nothing sets
// that back to 0, so it runs once per record. All values and pages must therefore be in place
// before the first build call.
void Complete(JobInfoRecord* r) {
  // Item numbers from JobInfoItem: PDL type, job type, job copies, page copies, page info and
  // paper size. Fax and form jobs need no copy counts. A missing item only sets the incomplete
  // bit; the block is still written.
  static constexpr int kPrint[] = {3, 4, 6, 7, 23, 26};
  static constexpr int kFax[] = {3, 4, 23, 26};
  if (r->jobType == 0) {
    for (int i : kPrint)
      if (!r->present[i]) r->status |= 1u;
  } else if (r->jobType >= 1 && r->jobType <= 3) {
    for (int i : kFax)
      if (!r->present[i]) r->status |= 1u;
  }
  const std::uint32_t pages = jinf_PageCount(r->pages);
  std::uint32_t empty = 0;
  for (std::uint32_t n = 1; n <= pages; ++n) {
    const JobInfoPage* p = PageAt(r->pages, n);
    if (p && p->colourMode == kJinfModeEmpty) ++empty;
  }
  r->present[kJinfPageTotal] = static_cast<std::int32_t>(pages);
  // Empty pages have entries and PAGEINFO lines but do not count as physical: 5 pages with 1 empty
  // give 4. This replaces any value stored earlier.
  r->physicalPages = pages - empty;
  // The flag of the PAGEINFO item itself is not set here; without it the begin and end lines
  // appear with no page lines between them.
  if (pages > 0) {
    r->present[kJinfPhysicalPages] = 1;
    r->present[kJinfPageInfoBegin] = 1;
    r->present[kJinfPageInfoEnd] = 1;
  }
  r->present[kJinfNextItem] = 1;
  r->present[kJinfNextPage] = 1;
}

}  // namespace

JobInfoPageList* jinf_CreatePageList(std::uint32_t capacity, std::uint32_t entrySize, std::uint32_t growth) {
  // A size of 0 would divide by zero below, and one above the chunk size would make perChunk 0 and
  // break every later division.
  if (entrySize == 0 || entrySize > kChunkBytes) return nullptr;
  auto* list = static_cast<JobInfoPageList*>(std::calloc(1, sizeof(JobInfoPageList)));
  if (list == nullptr) return nullptr;
  list->entrySize = entrySize;
  list->growth = growth;
  list->perChunk = kChunkBytes / entrySize;
  list->capacity = capacity;
  // For 2000 entries of 40 bytes, full is 1 and rest is 400, so two chunks are made, of 1600 and
  // 400 entries.
  const std::uint32_t full = capacity / list->perChunk;
  const std::uint32_t rest = capacity % list->perChunk;
  const std::uint32_t chunks = full + (rest ? 1 : 0);
  // A capacity of 0 still gets one table slot, without entry memory; the first append fills it.
  list->chunksAllocated = chunks ? chunks : 1;
  list->chunks = static_cast<JobInfoChunk*>(std::calloc(list->chunksAllocated, sizeof(JobInfoChunk)));
  if (list->chunks == nullptr) {
    std::free(list);
    return nullptr;
  }
  for (std::uint32_t i = 0; i < chunks; ++i) {
    const std::uint32_t n = i < full ? list->perChunk : rest;
    list->chunks[i].entries = static_cast<std::uint8_t*>(std::calloc(n, entrySize));
    if (list->chunks[i].entries == nullptr) {
      jinf_FreePageList(list);
      return nullptr;
    }
    list->chunks[i].capacity = n;
    // Counted only after its memory exists, so that jinf_FreePageList, called when a later chunk
    // fails, frees exactly the chunks made so far.
    list->chunkCount = i + 1;
  }
  return list;
}

void jinf_FreePageList(JobInfoPageList* list) {
  if (list == nullptr) return;
  for (std::uint32_t i = 0; i < list->chunkCount; ++i) std::free(list->chunks[i].entries);
  std::free(list->chunks);
  std::free(list);
}

std::uint32_t jinf_PageCount(const JobInfoPageList* list) { return list ? list->count : 0; }
std::uint32_t jinf_CurrentPageNo(const JobInfoPageList* list) { return list ? list->current : 0; }

// Returns n, or 0 when there is no such page, in which case the current page stays as it was.
std::uint32_t jinf_SeekPage(JobInfoPageList* list, std::uint32_t n) {
  if (list == nullptr || n == 0 || n > list->count) return 0;
  list->current = n;
  list->currentChunk = (n - 1) / list->perChunk;
  list->currentIndex = (n - 1) % list->perChunk;
  return n;
}

// Looks the entry up by number on each call, so it finds it even after its chunk has moved. A
// pointer obtained earlier may dangle after jinf_AppendPage, which can replace the chunk's memory.
void* jinf_CurrentPage(const JobInfoPageList* list) {
  if (list == nullptr || list->current == 0) return nullptr;
  return PageAt(list, list->current);
}

// `out` must have room for entrySize bytes, the size given when the list was created.
int jinf_CopyCurrentPage(const JobInfoPageList* list, void* out) {
  const void* p = jinf_CurrentPage(list);
  if (p == nullptr || out == nullptr) return 0;
  std::memcpy(out, p, list->entrySize);
  return 1;
}

// Fills the last chunk up to perChunk before starting another, which keeps PageAt's arithmetic
// valid. When memory runs out, the count, the current page and the existing entries stay
// unchanged.
int jinf_AppendPage(JobInfoPageList* list) {
  if (list == nullptr) return 0;
  const std::uint32_t n = list->count + 1;
  const std::uint32_t chunk = (n - 1) / list->perChunk;
  const std::uint32_t index = (n - 1) % list->perChunk;
  const std::uint32_t step = list->growth ? list->growth : 1;
  if (chunk >= list->chunksAllocated) {
    // The zeroed new slot has no entries and capacity 0, so the growth step below treats it like a
    // chunk that is full.
    auto* table = static_cast<JobInfoChunk*>(std::calloc(chunk + 1, sizeof(JobInfoChunk)));
    if (table == nullptr) return 0;
    if (list->chunkCount) std::memcpy(table, list->chunks, list->chunkCount * sizeof(JobInfoChunk));
    std::free(list->chunks);
    list->chunks = table;
    list->chunksAllocated = chunk + 1;
  }
  JobInfoChunk& c = list->chunks[chunk];
  if (chunk >= list->chunkCount || index >= c.capacity) {
    // A chunk of 400 with growth 100 becomes 500, and never exceeds perChunk.
    std::uint32_t want = c.capacity + step;
    if (want > list->perChunk) want = list->perChunk;
    // Catches a very large growth whose sum wraps around: capacity 400 plus 0xFFFFFFFF gives 399,
    // which is raised to 401 so that index 400 fits.
    if (want <= index) want = index + 1;
    auto* grown = static_cast<std::uint8_t*>(std::calloc(want, list->entrySize));
    if (grown == nullptr) return 0;
    if (c.entries) std::memcpy(grown, c.entries, static_cast<std::size_t>(c.capacity) * list->entrySize);
    std::free(c.entries);
    list->capacity += want - c.capacity;
    c.entries = grown;
    c.capacity = want;
    if (chunk >= list->chunkCount) list->chunkCount = chunk + 1;
  }
  std::memset(c.entries + static_cast<std::size_t>(index) * list->entrySize, 0, list->entrySize);
  c.used = index + 1;
  list->count = n;
  list->chunksInUse = chunk + 1;
  // Must follow the update of the count, since jinf_SeekPage refuses a number above it.
  jinf_SeekPage(list, n);
  return 1;
}

// The page list comes from calloc and the record from new, so both have to be released through
// jinf_Destroy.
JobInfoRecord* jinf_Create(std::uint16_t pageCapacity, std::uint32_t growth) {
  auto* r = new (std::nothrow) JobInfoRecord();
  if (r == nullptr) return nullptr;
  r->pages = jinf_CreatePageList(pageCapacity, sizeof(JobInfoPage), growth);
  if (r->pages == nullptr) {
    delete r;
    return nullptr;
  }
  // These three frame the block, so it has its version, begin and end lines even when no value was
  // set.
  r->present[kJinfVersion] = r->present[kJinfBegin] = r->present[kJinfEnd] = 1;
  return r;
}

void jinf_Destroy(JobInfoRecord* record) {
  if (record == nullptr) return;
  jinf_FreePageList(record->pages);
  delete record;
}

void jinf_SetPdlType(JobInfoRecord* record, std::int32_t kind, const char* version) {
  if (record == nullptr) return;
  record->pdlKind = kind;
  // Clearing all 65 bytes and copying at most 64 leaves a terminating NUL even when a longer
  // version is cut. A null version gives an empty VERSION[].
  std::memset(record->pdlVersion, 0, sizeof record->pdlVersion);
  if (version) std::strncpy(record->pdlVersion, version, 64);
  record->present[kJinfPdlType] = 1;
}

void jinf_SetJobType(JobInfoRecord* record, std::int32_t type) {
  if (record == nullptr) return;
  record->jobType = type;
  record->present[kJinfJobType] = 1;
}

void jinf_SetLineEnd(JobInfoRecord* record, int crlf) {
  if (record == nullptr) return;
  if (crlf) {
    record->lineEnd[0] = '\r';
    record->lineEnd[1] = '\n';
    // With CR LF both bytes are used and no NUL follows, so the line end must be taken by its
    // length, never as a C string.
    record->lineEndLength = 2;
  } else {
    record->lineEnd[0] = '\n';
    record->lineEnd[1] = 0;
    record->lineEndLength = 1;
  }
}

// Writes whole lines only and adds no NUL, so the caller must go by the returned length. Call
// again while `more` is 1; the resume point is kept in the record. A buffer too small for the next
// line returns 0 with `more` 1, so it must hold at least the longest line.
std::uint32_t jinf_BuildBlock(JobInfoRecord* r, char* output, std::uint32_t capacity, int* more,
                              std::uint32_t* status) {
  if (more) *more = 0;
  if (r == nullptr || output == nullptr) return 0;
  if (r->present[kJinfNextItem] == 0) Complete(r);
  std::uint32_t written = 0;
  int item = r->present[kJinfNextItem];
  for (; item <= kJinfEnd; ++item) {
    if (!r->present[item]) continue;
    const std::uint32_t pages = static_cast<std::uint32_t>(r->present[kJinfPageTotal]);
    do {
      // The loop body runs before its condition is tested, so a flagged PAGEINFO item without
      // pages has to be left here.
      if (item == kJinfPageInfo && pages == 0) break;
      const auto page = static_cast<std::uint32_t>(r->present[kJinfNextPage]);
      std::string line = "@PJL COMMENT QVJOBINFO " + ItemText(r, item, page);
      line.append(r->lineEnd, r->lineEndLength);
      if (written + line.size() > capacity) {
        // The line that did not fit is dropped and built again next time. If page 1 of 3 was
        // written and page 2 did not fit, the next item is 23 and the next page already 2.
        r->present[kJinfNextItem] = item;
        if (more) *more = 1;
        if (status) *status = r->status;
        return written;
      }
      std::memcpy(output + written, line.data(), line.size());
      written += static_cast<std::uint32_t>(line.size());
      // Advanced only after the line is copied, so that no page is lost or written twice across
      // calls.
      if (item == kJinfPageInfo) ++r->present[kJinfNextPage];
    } while (item == kJinfPageInfo && static_cast<std::uint32_t>(r->present[kJinfNextPage]) <= pages);
  }
  // Back to 1 and not 0: another call repeats the block from the version line without running
  // Complete again.
  r->present[kJinfNextItem] = 1;
  r->present[kJinfNextPage] = 1;
  if (status) *status = r->status;
  return written;
}
