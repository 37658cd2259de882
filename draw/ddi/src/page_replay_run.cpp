// Writing stored pages: one page with its begin and matrices rewritten, the
// replay of the whole job at its end (copies, covers, reverse order, the two
// passes of manual duplex), booklets imposed two pages a side, and posters
// cut into tiles.
#include <algorithm>
#include <memory>
#include <new>

#include "tarndraw/fax.h"
#include "tarndraw/form_overlay.h"
#include "tarndraw/form_store.h"
#include "tarndraw/job.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_replay.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarndraw/xl_stream.h"
#include "tarndraw/xl_writer.h"
#include "tarnrender/render.h"

namespace {

using namespace tarndraw;

// Values of bookletSubsetMode; with any other value job_ReplayBooklet imposes all stored pages as
// one booklet.
constexpr std::int32_t kSubsetAtMost = 1, kSubsetExactly = 2;
constexpr std::uint32_t kFormColour = 2;      // a form's colour mode: colour
// The low four bits of a page's colour code tell gray from colour; ReplayBeginPage changes them
// and keeps the upper bits.
constexpr std::uint8_t kCodeNibble = 0x0F;

bool StoreOpen(const DriverPdev* p) { return (p->job.storeFlags & kStoreOpen) != 0; }
bool HeaderPrepared(const DriverPdev* p) { return (p->job.jobFlags & kJobHeaderPrepared) != 0; }
// Absence is marked by a bit in the page number itself, so a stored page's number must not carry
// it.
bool IsPage(std::uint16_t page) { return (page & kNoStoredPage) == 0; }
bool Counting(const DriverPdev* p) { return (p->job.manualDuplexPass & kDuplexPassCount) != 0; }
bool FirstPass(const DriverPdev* p) { return (p->job.manualDuplexPass & kDuplexPassFirst) != 0; }
bool ManualDuplex(const DriverPdev* p) { return p->jobSettings.manualDuplex != 0; }
// The reverse order, unless the two passes of manual duplex give the order.
bool Reverse(const DriverPdev* p) { return p->jobSettings.reverseOrder != 0 && !ManualDuplex(p); }

int InfoGet(DriverPdev* pdev, std::uint16_t page, StoredPageInfo* info) {
  return spl_PageInfoGet(pdev->stream, page, sizeof *info, info);
}

// The page-CTM comparison off for a replay, and back as it was after it.
class CompareOff {
 public:
  // The initialisers rely on the declaration order of the members, cache_ before before_. Objects
  // may nest: job_ReplayAll holds one while ReplayPageRecords makes another, and the inner one
  // puts back the off state it found. Copying is deleted since a copy would restore a second time.
  explicit CompareOff(DriverPdev* pdev) : cache_(pdev->pageCtmCache), before_(xl_CtmCacheSetCompare(cache_, 0)) {}
  ~CompareOff() { xl_CtmCacheSetCompare(cache_, before_); }
  CompareOff(const CompareOff&) = delete;
  CompareOff& operator=(const CompareOff&) = delete;

 private:
  PageCtmCache* cache_;
  std::int32_t before_;
};

// The sheet's colour code from the stored colour of the page and its
// partner; the page colour state becomes theirs.
int ReplayColourCode(DriverPdev* pdev, std::uint16_t page, std::uint16_t partner, std::int32_t colourMode,
                     std::uint8_t* code) {
  JobState& job = pdev->job;
  if (!IsPage(page) && !IsPage(partner)) {
    *code = colourMode != 0 ? kPageCodeBlank : kPageCodeGray;
    job.pageColourState = kPageColourGray;
    return 0;
  }
  StoredPageInfo info{};
  // With only the partner stored, its colours alone decide the code of the sheet.
  if (InfoGet(pdev, IsPage(page) ? page : partner, &info) != 0) return -1;
  ColourTable table = info.colourTable;
  std::int32_t state = info.pageColourState;
  if (IsPage(page) && IsPage(partner)) {
    StoredPageInfo other{};
    // The merge goes into the local copy of the table, so the stored page information is
    // unchanged.
    if (InfoGet(pdev, partner, &other) != 0 || clr_ColourTableMerge(&table, &other.colourTable) != 0) return -1;
    // One colour page makes the whole side colour: gray with colour gives colour. Two unset states
    // become gray, whereas a single unset page keeps its unset state below and merely gets the
    // gray code.
    state = state == kPageColourColour || other.pageColourState == kPageColourColour ? kPageColourColour
                                                                                       : kPageColourGray;
  }
  std::uint8_t base;
  if (colourMode != 0) base = kPageCodeBlank;
  else if (state == kPageColourUnset || state == kPageColourGray) base = kPageCodeGray;
  else if (state == kPageColourColour) base = kPageCodeColour;
  else return -1;
  if (clr_ColourSpaceCode(&table, base, code) != 0) return -1;
  // Set last, so that a failure above leaves the job's colour state as it was.
  job.pageColourState = state;
  return 0;
}

// The page begin of a stored page: form comments, the recorded media and
// tray, and (mode kReplayBegin) the page begin itself.
int ReplayBeginPage(DriverPdev* pdev, const PageBeginRecord& record, std::uint32_t mode, std::uint8_t code,
                    std::int32_t sourceOverride) {
  const JobSettings& js = pdev->jobSettings;
  // Stands ahead of the mode test, so the form comment is also written for a booklet half that
  // begins no page of its own.
  if (js.formStoreMode != 0 && ovl_CommentFormHeader(pdev, code) < 0) return -1;
  if ((mode & kReplayBegin) == 0) return 0;
  // The form's streams are defined before the first replayed page that is
  // not a booklet side, once for the job, so that every copy and every
  // later page of a collated, reversed or colour-buffered job executes the
  // same definition; booklet sides define theirs each time, as before.
  JobState& job = pdev->job;
  std::uint32_t formLength = 0, formColour = 0;
  const bool define = js.booklet != 0 || job.formDefined == 0;
  if (ovl_DefineFormStreams(pdev, define ? 1 : 0, &formLength, &formColour, 0) != 0) return -1;
  // Marked as defined only if the form had any length; without one, the next page asks again.
  if (define && js.booklet == 0 && formLength != 0) job.formDefined = 1;
  // The stored page's own media, tray and colour code become the current ones before the begin is
  // written, since settings may have changed between recording and replay.
  pdev->pageRecord.mediaPaper = record.media;
  job.pageTrayValue = record.trayValue;
  job.jobInfoColourCode = record.jobInfoColourCode;
  // While a form is being stored the state above is still brought up to date, but no page begin
  // goes out.
  if (js.formStoreMode != 0) return 0;
  // A colour form on a gray page would need colour, so the low four bits are switched to colour
  // and the upper ones kept. This has to happen before the code is put into the page begin.
  if ((code & kCodeNibble) == kPageCodeGray && formColour == kFormColour)
    code = static_cast<std::uint8_t>((code & ~kCodeNibble) | kPageCodeColour);
  PageBegin begin;
  begin.colourCode = code;
  // A negative override means the tray recorded with the page; booklets pass a real one to take
  // their cover from another tray.
  begin.mediaSource = sourceOverride >= 0 ? static_cast<std::uint8_t>(sourceOverride) : record.mediaSource;
  begin.sizeCode = record.sizeCode;
  begin.customSize = record.sizeCode == kMediaSizeCustom;
  begin.customWidth = record.customWidth;
  begin.customLength = record.customLength;
  begin.blank = record.jobInfoColourCode == 0;
  if (job_EmitBeginPage(pdev, begin) != 0) return -1;
  // The overlay is executed inside the page, hence after its begin. Blank pages, recognised by a
  // recorded colour code of 0, go without it.
  if (js.formOverlayMode != 0 && formLength != 0 && !begin.blank && ovl_ExecFormStream(pdev) != 0) return -1;
  return 0;
}

// A recorded page matrix, followed by the placement with kReplayMatrices.
int ReplayMatrix(DriverPdev* pdev, const float recorded[6], std::uint32_t mode, const AffineMatrix* placement) {
  // Without the flag the recorded matrix is passed over and the call still succeeds, since its
  // body has already been read from the store.
  if ((mode & kReplayMatrices) == 0) return 0;
  AffineMatrix m{recorded[0], recorded[1], recorded[2], recorded[3], recorded[4], recorded[5]};
  // The order matters: the page's own matrix applies first, and the placement then moves the
  // result onto its booklet half or poster tile.
  if (placement != nullptr) m = job_MatrixThen(m, *placement);
  float out[6];
  job_MatrixToArray(m, out);
  return xl_CtmCacheApply(pdev->pageCtmCache, out) != 0 ? -1 : 0;
}

// Copies the page's data to the output, acting on its records.
int ReplayPageRecords(DriverPdev* pdev, std::uint16_t page, std::uint32_t mode, const AffineMatrix* placement,
                      std::uint8_t code, std::int32_t sourceOverride) {
  XlOutputStream* stream = pdev->stream;
  if (spl_PageStoreReadBegin(stream, page) != 0) return -1;
  CompareOff compareOff(pdev);
  const std::unique_ptr<std::uint8_t[]> piece(new (std::nothrow) std::uint8_t[kReplayPiece]);
  if (piece == nullptr) return -1;
  // Alternates between page data and records: data is copied until a read returns 0, and then
  // exactly one record is taken and acted on. The end-of-page result is the one successful way
  // out. On every return the comparison is restored and the buffer freed.
  for (;;) {
    const std::int32_t n = spl_PageStoreReadData(stream, kReplayPiece, piece.get());
    if (n < 0) return -1;
    if (n > 0) {
      // A short write counts as a failure, as the rest of the piece would be missing from the
      // page.
      if (spl_Write(stream, static_cast<std::uint32_t>(n), piece.get()) != n) return -1;
      continue;
    }
    PageStoreRecord header{};
    const int r = spl_PageStoreReadRecord(stream, &header);
    if (r == kPageStoreEndOfPage) return 0;
    if (r != 0) return -1;
    // The length must match the body, since the bytes are read straight into the structure. A
    // record with a known type but another length ends up in the failing branch.
    if (header.type == kRecordPageBegin && header.length == kPageBeginBodySize) {
      PageBeginRecord record{};
      if (spl_PageStoreReadBody(stream, header.length, &record) != header.length ||
          ReplayBeginPage(pdev, record, mode, code, sourceOverride) != 0)
        return -1;
    } else if (header.type == kRecordPageEnd && header.length == 0) {
      // Without the flag the end is swallowed. That is how the first of two booklet pages leaves
      // its side open for the second.
      if ((mode & kReplayEndPage) != 0 && xl_EndPage(pdev, 0) != 0) return -1;
    } else if (header.type == kRecordEndAfterEndPage && header.length == 0) {
      // Nothing to write.
    } else if (header.type == kRecordPageMatrix && header.length == kPageMatrixBodySize) {
      float m[6];
      if (spl_PageStoreReadBody(stream, header.length, m) != header.length ||
          ReplayMatrix(pdev, m, mode, placement) != 0)
        return -1;
    } else {
      // Giving up is needed here, as the body of an unknown record would otherwise be copied to
      // the printer as page data.
      return -1;  // not a record this store writes
    }
  }
}

// --- page sequences ----------------------------------------------------------------------------

int ReplayOnePage(DriverPdev* pdev, std::uint16_t page) {
  if (pdev->jobSettings.poster != 0) return job_ReplayPoster(pdev, page);
  // Plain pages keep their recorded position: no placement, no partner, and the recorded tray.
  return job_ReplayPages(pdev, page, kReplayBegin, nullptr, kNoStoredPage, pdev->jobSettings.colourMode,
                         kRecordedSource);
}

// The stored pages relative to the store's first page, in the order of
// the job (manual duplex: the order of the current pass).
int ReplayPageSequence(DriverPdev* pdev) {
  JobState& job = pdev->job;
  const int n = job.storedPages;
  const std::uint16_t first = job.pageStoreFirst;
  if (ManualDuplex(pdev)) {
    // The reverse order gives way to the order of the two passes.
    if (Counting(pdev)) {
      // Counting adds up the pages and writes nothing; job_CountManualDuplexSides depends on that.
      job.duplexSideCount = static_cast<std::uint16_t>(job.duplexSideCount + n);
      return 0;
    }
    if (FirstPass(pdev)) {
      for (int k = 0; k < n / 2; ++k) {
        // The first pass prints the back sides. With 4 stored pages the manual tray gets pages 1
        // and 3 in rising order, another tray 3 and then 1.
        const int page = job.currentTray == kManualTray ? 2 * k + 1 : n - 1 - 2 * k;
        if (ReplayOnePage(pdev, static_cast<std::uint16_t>(first + page)) != 0) return -1;
      }
      return 0;
    }
    // The second pass prints the fronts, counted from 0 and rounded up: 5 stored pages give 0, 2
    // and 4.
    for (int k = 0; k < (n + 1) / 2; ++k)
      if (ReplayOnePage(pdev, static_cast<std::uint16_t>(first + 2 * k)) != 0) return -1;
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    // Three pages in reverse order come out as 2, 1, 0. An empty store writes nothing and
    // succeeds.
    const int page = Reverse(pdev) ? n - 1 - i : i;
    if (ReplayOnePage(pdev, static_cast<std::uint16_t>(first + page)) != 0) return -1;
  }
  return 0;
}

// --- booklets ----------------------------------------------------------------------------------

// Whether the subsets go from the last to the first.
bool SubsetsFromTheEnd(const DriverPdev* pdev) {
  // In the first pass from a tray other than the manual one the sides run backwards, so the
  // subsets have to do so as well.
  return Reverse(pdev) || (ManualDuplex(pdev) && FirstPass(pdev) && pdev->job.currentTray != kManualTray);
}

// Takes paper and orientation from the page's stored information rather than from the current page
// record, so pages of different sizes in one booklet each get a matrix of their own.
int BookletPageMatrix(DriverPdev* pdev, int page, int half, AffineMatrix* out) {
  StoredPageInfo info{};
  if (InfoGet(pdev, static_cast<std::uint16_t>(page), &info) != 0) return -1;
  return job_BookletSideMatrix(&pdev->pageRecord, &info.docPaper, info.landscape, half, page, out);
}

// The partner is the other page on the same side. It is not replayed here; its number is passed on
// so that the colour code covers both pages. A negative one means that the side has no second
// page.
int ReplayBookletHalf(DriverPdev* pdev, int page, int half, std::uint32_t mode, int partner, std::int32_t source) {
  AffineMatrix placement;
  if (BookletPageMatrix(pdev, page, half, &placement) != 0) return -1;
  return job_ReplayPages(pdev, static_cast<std::uint16_t>(page), mode, &placement,
                         partner < 0 ? kNoStoredPage : static_cast<std::uint16_t>(partner),
                         pdev->jobSettings.colourMode, source);
}

// Pages first..last imposed two a side.
int ImposeBooklet(DriverPdev* pdev, int first, int last) {
  const JobSettings& js = pdev->jobSettings;
  JobState& job = pdev->job;
  const bool coverAlone = js.coverSimplex != 0;
  const int c = job_BookletSides(first, last, coverAlone);
  if (c <= 0) return -1;
  if (ManualDuplex(pdev)) {
    job.duplexSideCount = static_cast<std::uint16_t>(job.duplexSideCount + c);
    // Counting ends here, before anything is placed or written.
    if (Counting(pdev)) return 0;
  }
  // Reversing the job swaps outer and inner first, so two requests for a change cancel each other.
  const bool outerFirst = (js.bookletOuterFirst != 0) != Reverse(pdev);
  for (int e = 0; e < c; ++e) {
    int side = e;
    if (ManualDuplex(pdev)) {
      // Maps the loop to the sides of both passes, backs in the first half and fronts in the
      // second. With 4 sides the manual tray goes through 1, 3, 0, 2 and another tray through 3,
      // 1, 0, 2.
      if (e >= c / 2) side = (e - c / 2) * 2;
      else side = job.currentTray == kManualTray ? 2 * e + 1 : c - 2 * e - 1;
      // Odd sides belong to the first pass and even ones to the second, so each pass skips the
      // half of the loop that is not its own.
      if ((side % 2 == 1) != FirstPass(pdev)) continue;
    }
    // The two positions of a side are asked for separately, and either may be blank. The blank
    // marker is itself negative, so the test below must let it through while it refuses other
    // negative results.
    const int h = job_BookletPageAt(first, last, side, pdev->pageRecord.bookletDirection, 0, outerFirst, coverAlone);
    const int l = job_BookletPageAt(first, last, side, pdev->pageRecord.bookletDirection, 1, outerFirst, coverAlone);
    if ((h < 0 && h != kBookletBlankPage) || (l < 0 && l != kBookletBlankPage)) return -1;
    std::int32_t source = kRecordedSource;
    // Goes by stored page number, so only the subset that holds page 0 or 1 can match. With the
    // cover alone, page 1 is no longer on it and comes from the recorded tray.
    const auto onCover = [&](int page) { return page == 0 || (!coverAlone && page == 1); };
    if (js.coverMode == kCoverModeFirstPage && (onCover(h) || onCover(l))) {
      std::uint8_t coverSource = 0;
      if (job_MediaSourceOf(pdev, js.coverTray, &coverSource) != 0) return -1;
      source = coverSource;
    }
    const bool hBlank = h == kBookletBlankPage, lBlank = l == kBookletBlankPage;
    int rc = 0;
    if (hBlank && lBlank) {
      // A side with no page at all still needs a blank page to keep the sides in step, except when
      // the outer side goes first.
      if (!outerFirst) rc = job_EmitBlankPage(pdev, job.currentTray);
    } else if (hBlank || lBlank) {
      // Position 1 reads first: it takes the first half.
      const int page = hBlank ? l : h;
      // A lone page does everything in one call: it begins the side, sets the matrices and ends
      // it.
      rc = ReplayBookletHalf(pdev, page, hBlank ? 0 : 1, kReplayBegin | kReplayEndPage | kReplayMatrices, -1,
                             source);
    } else {
      const int high = std::max(h, l), low = std::min(h, l);
      // Two pages share one output page: the higher one begins it and the lower one ends it, so
      // the order of the two calls and their modes must stay together. With h = 3 and l = 0, page
      // 3 goes first into half 1, then page 0 into half 0.
      rc = ReplayBookletHalf(pdev, high, high == l ? 0 : 1, kReplayBegin | kReplayMatrices, low, source);
      if (rc == 0)
        rc = ReplayBookletHalf(pdev, low, low == l ? 0 : 1, kReplayEndPage | kReplayMatrices, high, source);
    }
    if (rc != 0) return -1;
  }
  return xl_CtmCacheResetPage(pdev->pageCtmCache) != 0 ? -1 : 0;
}

// Subsets of exactly `sheets` sheets over the stored pages.
int ImposeExactSubsets(DriverPdev* pdev) {
  const JobSettings& js = pdev->jobSettings;
  const int first = pdev->job.pageStoreFirst, n = pdev->job.storedPages;
  // Four pages to a sheet. A sheet count of zero or less is refused next, which also keeps the
  // division below from dividing by zero.
  const int b = 4 * js.bookletSubsetSheets;
  if (b <= 0) return -1;
  const int coverAlone = js.coverSimplex != 0 ? 1 : 0;
  // A single page with the cover alone still makes one subset.
  const int m = std::max(1, (n + b + 2 * (1 - coverAlone) - 3) / b);
  // Only the order of the subsets changes; their boundaries are the same in both directions.
  const bool reverse = SubsetsFromTheEnd(pdev);
  for (int i = 0; i < m; ++i) {
    const int index = reverse ? m - i - 1 : i;
    int j = first + index * b;
    const bool final = index == m - 1;
    // A cover printed alone takes up the room of two pages in the first subset, so the later ones
    // start two pages earlier. With 20 pages from 0, two sheets and the cover alone, the subsets
    // are 0 to 5, 6 to 13 and 14 to 19; without it they are 0 to 7, 8 to 15 and 16 to 19.
    if (coverAlone != 0 && j > 0) j -= 2;
    // The final subset ends at the last stored page.
    int last = final ? first + n - 1 : j + b - 1;
    if (coverAlone != 0 && j == 0 && !final) last = b - 3;
    if (last < j || ImposeBooklet(pdev, j, last) != 0) return -1;
  }
  return 0;
}

// Subsets of at most `sheets` sheets, balanced.
int ImposeBalancedSubsets(DriverPdev* pdev) {
  const int n = pdev->job.storedPages;
  const int sheets = pdev->jobSettings.bookletSubsetSheets;
  const bool reverse = SubsetsFromTheEnd(pdev);
  // Called twice: first without a buffer to learn the number of subsets, then to fill an array of
  // that size. A different count the second time is an error.
  const int count = job_BookletSubsets(n, reverse, sheets, nullptr, 0);
  if (count <= 0) return -1;
  const std::unique_ptr<BookletSubset[]> subsets(new (std::nothrow) BookletSubset[static_cast<std::size_t>(count)]);
  if (subsets == nullptr || job_BookletSubsets(n, reverse, sheets, subsets.get(), count) != count) return -1;
  // The direction was handed to job_BookletSubsets, so the array is walked forwards in both cases.
  // Its page numbers are relative and need the store's first page added.
  for (int i = 0; i < count; ++i)
    if (ImposeBooklet(pdev, pdev->job.pageStoreFirst + subsets[i].first, pdev->job.pageStoreFirst + subsets[i].last) !=
        0)
      return -1;
  return 0;
}

// --- the job's covers around the pages ---------------------------------------------------------

int BlankWithBack(DriverPdev* pdev, std::int16_t tray) {
  if (job_EmitBlankPage(pdev, tray) != 0) return -1;
  return job_BlankBackIfCoverDuplex(pdev, tray);
}

int CoversBefore(DriverPdev* pdev) {
  const JobSettings& js = pdev->jobSettings;
  // Reverse order exchanges the covers: the back cover goes out ahead of the pages and the front
  // cover after them, in CoversAfter.
  if (js.reverseOrder != 0) {
    if (js.backCover == 0) return 0;
    if (job_ResetWriterState(pdev, false) != 0) return -1;
    return BlankWithBack(pdev, js.backCoverTray);
  }
  return js.coverMode == kCoverModeBlankSheet ? BlankWithBack(pdev, js.coverTray) : 0;
}

int CoversAfter(DriverPdev* pdev) {
  const JobSettings& js = pdev->jobSettings;
  // The front cover comes last here and gets no blank back of its own.
  if (js.reverseOrder != 0) return js.coverMode == kCoverModeBlankSheet ? job_EmitBlankPage(pdev, js.coverTray) : 0;
  if (js.backCover == 0) return 0;
  if (job_ResetWriterState(pdev, false) != 0) return -1;
  // The blank back, where needed, goes out ahead of the cover sheet. It is asked for when the back
  // cover comes from the tray in use, or when the driver collates with a cover sheet setting of 1
  // and both covers share a tray.
  const bool withBack = js.backCoverTray == pdev->job.currentTray ||
                        (js.collateByDriver == 1 && gd_GetSettingShort(pdev, fid::kCoverSheets) == 1 &&
                         js.backCoverTray == js.coverTray);
  if (withBack && job_BlankBackIfCoverDuplex(pdev, js.backCoverTray) != 0) return -1;
  return job_EmitBlankPage(pdev, js.backCoverTray);
}

// Used for printing and for counting alike, so that both follow the same page sequence.
int ReplayPagesOrBooklet(DriverPdev* pdev) {
  return pdev->jobSettings.booklet != 0 ? job_ReplayBooklet(pdev) : ReplayPageSequence(pdev);
}

}  // namespace

int job_ReplayPages(DriverPdev* pdev, std::uint16_t page, std::uint32_t mode, const AffineMatrix* placement,
                    std::uint16_t partner, std::int32_t colourMode, std::int32_t sourceOverride) {
  // The job header has to be prepared before any page is replayed. A store that is not open, by
  // contrast, counts as nothing to do and succeeds.
  if (pdev == nullptr || !HeaderPrepared(pdev)) return -1;
  if (!StoreOpen(pdev)) return 0;
  if (IsPage(page) && page == partner) return -1;
  std::uint8_t code = 0;
  if (ReplayColourCode(pdev, page, partner, colourMode, &code) != 0) return -1;
  // Comes after the colour code on purpose: a call without a page of its own still sets the job's
  // colour state, from the partner or to gray.
  if (!IsPage(page)) return 0;
  return ReplayPageRecords(pdev, page, mode, placement, code, sourceOverride);
}

int job_ReplayBooklet(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  const JobSettings& js = pdev->jobSettings;
  // Booklets exclude posters and several pages a side, as the imposition itself puts two pages on
  // each side.
  if (js.booklet == 0 || js.poster != 0 || js.pagesPerSheet != 1 || !StoreOpen(pdev)) return -1;
  if (pdev->job.storedPages == 0) return 0;
  // Exact subsets need the driver's own replay; without it that mode falls through to a single
  // booklet over all pages.
  if (js.driverReplay != 0 && js.bookletSubsetMode == kSubsetExactly) return ImposeExactSubsets(pdev);
  if (js.bookletSubsetMode == kSubsetAtMost) return ImposeBalancedSubsets(pdev);
  return ImposeBooklet(pdev, pdev->job.pageStoreFirst, pdev->job.pageStoreFirst + pdev->job.storedPages - 1);
}

int job_ReplayPoster(DriverPdev* pdev, std::uint16_t page) {
  if (pdev == nullptr) return -1;
  StoredPageInfo info{};
  if (InfoGet(pdev, page, &info) != 0) return -1;
  // Works on a copy of the page record, so the paper and orientation of the stored page shape this
  // layout without changing the PDEV's record.
  PageRecord record = pdev->pageRecord;
  record.docPaper = info.docPaper;
  record.landscape = info.landscape;
  PosterLayout layout;
  if (job_PosterLayout(&record, &layout) != 0) return -1;
  const int tiles = layout.tilesX * layout.tilesY;
  // The whole page is read from the store again for every tile, and only the placement differs.
  // With 2 by 2 tiles in reverse order, the tiles are 3, 2, 1, 0.
  for (int i = 0; i < tiles; ++i) {
    const int tile = pdev->jobSettings.reverseOrder != 0 ? tiles - 1 - i : i;
    AffineMatrix placement;
    if (job_PosterTileMatrix(&layout, tile, &placement) != 0 ||
        job_ReplayPages(pdev, page, kReplayBegin | kReplayMatrices, &placement, kNoStoredPage,
                        pdev->jobSettings.colourMode, kRecordedSource) != 0)
      return -1;
  }
  return xl_CtmCacheResetPage(pdev->pageCtmCache) != 0 ? -1 : 0;
}

int job_ReplayAll(DriverPdev* pdev) {
  if (pdev == nullptr || !StoreOpen(pdev)) return -1;
  const JobSettings& js = pdev->jobSettings;
  JobState& job = pdev->job;
  if (js.manualDuplex != 0 || (job.manualDuplexPass & kDuplexGivenUp) != 0) {
    // The back sides of manual duplex take the turned form of their own.
    std::uint32_t length = 0, colour = 0;
    if (ovl_DefineFormStreams(pdev, 1, &length, &colour, 1) != 0) return -1;
  }
  // Copies are repeated here only when the driver collates; otherwise the pages are written once.
  const int copies = js.collateByDriver == 1 ? js.copies : 1;
  CompareOff compareOff(pdev);
  const int passes = js.manualDuplex != 0 ? 2 : 1;
  const std::uint32_t given = job.manualDuplexPass & kDuplexGivenUp;
  int rc = 0;
  for (int pass = 0; rc == 0 && pass < passes; ++pass) {
    // The pass bits are set even without manual duplex; the code that reads them tests for manual
    // duplex first. The given-up bit is carried along, since the assignment replaces the whole
    // value.
    job.manualDuplexPass = given | (pass == 0 ? kDuplexPassFirst : kDuplexPassSecond);
    for (int j = 0; rc == 0 && j < copies; ++j) {
      // Before a further copy, a back side still pending from the last one is settled, so that the
      // new copy does not start on it. Covers are repeated with each copy and in each pass.
      if (j > 0) rc = job_BlankBackIfPending(pdev);
      if (rc == 0) rc = CoversBefore(pdev);
      if (rc == 0) rc = ReplayPagesOrBooklet(pdev);
      if (rc == 0) rc = CoversAfter(pdev);
    }
  }
  // Reached after a failure as well, so no pass bit is left behind for later callers.
  job.manualDuplexPass = given;
  return rc != 0 ? -1 : 0;
}

// Runs the normal page sequence with the count bit set, so the result matches what printing would
// produce. Nothing is written, and a store that is not open gives 0.
int job_CountManualDuplexSides(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  JobState& job = pdev->job;
  const std::uint32_t given = job.manualDuplexPass & kDuplexGivenUp;
  job.manualDuplexPass = given | kDuplexPassCount;
  job.duplexSideCount = 0;
  const int rc = StoreOpen(pdev) ? ReplayPagesOrBooklet(pdev) : 0;
  job.manualDuplexPass = given;
  job.duplexMediaKept = 0;
  return rc != 0 ? -1 : job.duplexSideCount;
}

int job_ReplayPerRecipient(DriverPdev* pdev) {
  if (pdev == nullptr || !StoreOpen(pdev)) return -1;
  const FaxState& fax = pdev->fax;
  const JobSettings& js = pdev->jobSettings;
  XlOutputStream* stream = pdev->stream;
  // Every recipient's header carries the one-time file's text, which the
  // header before took away.
  FaxOneTimeCopy oneTime;
  if (fax_KeepOneTimeFile(pdev, &oneTime) != 0) return -1;
  CompareOff compareOff(pdev);
  // Writes one complete job per recipient, each with header, optional cover page, all stored pages
  // and trailer. The store is read afresh every time. The first failure ends the loop, and later
  // recipients are not sent.
  for (std::uint16_t i = 0; i < fax.recipientCount; ++i) {
    FaxRecipient recipient;
    if (fax.coverOn != 0 && fax_GetRecipient(pdev, i, &recipient) != 0) return -1;
    // The first recipient's job is the one the application started; every
    // further one is a job of its own on the same printer.
    const bool ownJob = i > 0;
    // Later recipients reuse the same stream under a new raw job, which is why the previous job
    // must have been closed at the end of the round before.
    if (ownJob && spl_StreamOpenRawJob(stream, js.jobData, js.documentName) != 0) return -1;
    // Each job starts from what a fresh printer holds.
    int rc = ownJob ? job_ResetWriterState(pdev, true) : 0;
    // Must precede the job header, which uses the file up.
    if (rc == 0 && ownJob) rc = fax_RestoreOneTimeFile(oneTime);
    if (rc == 0) rc = job_WriteJobHeader(pdev, i);
    if (rc == 0 && fax.coverOn != 0) rc = fax_WriteCoverPage(pdev, recipient);
    if (rc == 0) rc = job_ReplayAll(pdev);
    if (rc == 0) rc = job_WriteJobTrailer(pdev);
    if (ownJob) {
      // A recipient's job that did not come out whole is cancelled: the
      // spooler never sends half a fax as if it were done.
      const int ended = rc == 0 ? spl_CloseRawJob(stream) : spl_AbortRawJob(stream);
      if (ended != 0) rc = -1;
    } else if (spl_StreamClose(stream) != 0) {
      rc = -1;
    }
    // Runs only for a job that was written and closed without error.
    if (rc == 0) rc = job_ReleaseMonitorJob(pdev);
    if (rc != 0) return -1;
  }
  return 0;
}

int job_FinishStoredJob(DriverPdev* pdev) {
  if (pdev == nullptr || !StoreOpen(pdev)) return -1;
  const JobSettings& js = pdev->jobSettings;
  int rc;
  // Storing a form comes before fax, and fax before ordinary printing; the first two write their
  // own output and skip the header logic below.
  if (js.formStoreMode != 0) {
    rc = job_FinishFormStore(pdev);
  } else if (pdev->fax.faxMode != 0) {
    rc = job_ReplayPerRecipient(pdev);
  } else {
    rc = 0;
    // In these cases the header has been held back until the end of the job. It must go out before
    // the replay, as job_ReplayPages refuses to work without a prepared header.
    const bool headerHeld = js.manualDuplex != 0 || (pdev->job.manualDuplexPass & kDuplexGivenUp) != 0 ||
                            js.totalPagesInHeader != 0;
    if (headerHeld) rc = job_WriteJobHeader(pdev, 0);
    if (rc == 0) {
      if (js.driverReplay != 0) rc = job_ReplayAll(pdev);
      else if (js.booklet != 0) rc = job_ReplayBooklet(pdev);
      else rc = -1;
    }
    if (rc == 0) rc = job_WriteJobTrailer(pdev);
  }
  // The store is closed whether or not the replay succeeded, and a failure to close also fails the
  // job.
  const int closed = job_ClosePageStore(pdev);
  return rc != 0 || closed != 0 ? -1 : 0;
}
