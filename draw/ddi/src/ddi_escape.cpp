// The body of DrvEscape: the three standard escapes, the hand-off of the
// applications' extension escapes, and the private escapes by which the UI
// plug-in hands the job's settings, texts and data blocks to the driver and
// asks where to draw watermarks and annotations. Every private escape
// answers 1 (done, or ignored while the settings batch is locked), -1
// (refused: a wrong size, a payload whose offsets, counts or texts do not fit
// in what arrived, a failed allocation) or 0 (not supported); a refused
// escape changes nothing.
#include <cstring>

#include "tarncore/utils.h"
#include "tarndraw/ddi.h"
#include "tarndraw/ext_escape.h"
#include "tarndraw/fax.h"
#include "tarndraw/escape.h"
#include "tarndraw/job_pipeline.h"
#include "tarndraw/page_place.h"
#include "tarndraw/setting_ids.h"
#include "tarndraw/xl_ctm_cache.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_records.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/byte_order.h"
#include "tarnplat/wingdi.h"
#include "tarnrender/render.h"

namespace esc = tarndraw::esc;
namespace fid = tarndraw::fid;

namespace {

// The host text of an annotation record holds 31 characters and its 0.
constexpr std::size_t kHostTextChars = esc::kPartSize[esc::kPartHost] / sizeof(WCHAR) - 1;

constexpr std::uint32_t kDone = esc::kDone;
constexpr std::uint32_t kRefused = esc::kRefused;

// The arguments of one escape.
struct Request {
  // gd_Escape has passed this through gd_IsValidPdev before it builds the request, so the handlers
  // use it without a test of their own.
  DriverPdev* pdev;
  ULONG code;
  ULONG inSize;
  // Can be null, and inSize is only what the caller stated, so a handler tests both before it
  // reads.
  const std::uint8_t* in;
  ULONG outSize;
  std::uint8_t* out;
};

// In16 and In32 make no check: the caller must already know that in is not null and that the bytes
// from at onward lie within inSize.
std::uint16_t In16(const Request& r, std::size_t at = 0) { return tarnplat::GetLe16(r.in + at); }

std::uint32_t In32(const Request& r, std::size_t at = 0) { return tarnplat::GetLe32(r.in + at); }

// The input holds exactly `size` bytes.
bool InIs(const Request& r, std::uint32_t size) { return r.in != nullptr && r.inSize == size; }
// The output takes exactly `size` bytes.
bool OutIs(const Request& r, std::uint32_t size) { return r.out != nullptr && r.outSize == size; }

// The type of value decides how many bytes are written, which is why callers cast: a std::uint16_t
// writes two bytes, a std::uint32_t four. The caller must have checked r.out and its size.
template <typename T>
void Out(const Request& r, T value, std::size_t at = 0) {
  // Copied bytewise because the output pointer comes with no promise of alignment.
  std::memcpy(r.out + at, &value, sizeof value);
}

// Settings escapes that arrive while the batch is locked change nothing.
bool Locked(const DriverPdev* pdev) { return (pdev->jobSettings.escapeBatchState & esc::kBatchLocked) != 0; }

// --- the standard escapes ---------------------------------------------------------------------

bool AccountMode(DriverPdev* pdev) { return gd_GetSettingInt(pdev, fid::kAccountMode) != 0; }

// Takes its arguments singly, not as a Request, because gd_Escape also asks it without a valid
// pdev and then passes null.
ULONG QuerySupport(DriverPdev* pdev, ULONG inSize, const void* in) {
  if (in == nullptr || inSize < esc::kU16Size) return kRefused;
  // Only the first two bytes of the input count. A caller that passes a 32-bit code is still
  // understood, as those are its low half on a little-endian machine.
  std::uint16_t code;
  std::memcpy(&code, in, sizeof code);
  switch (code) {
    // Without a pdev the account mode cannot be read, and the copy count is then reported as
    // supported. In account mode the answer is 0, in line with SetCopyCount, which refuses there.
    case SETCOPYCOUNT: return pdev != nullptr && AccountMode(pdev) ? 0 : esc::kCopyCountSupport;
    case GETTECHNOLOGY: return esc::kTechnologySupport;
    default: break;
  }
  // The applications' escape that switches the others on is always there.
  if (gd_IsExtEscape(code)) return code == tarndraw::kEscExtControl ? 1 : gd_ExtEscapeQuery(pdev, code);
  // This list is separate from the switch in PrivateEscape. A new private escape has to be added
  // to both, or callers that ask first will be told it does not exist.
  for (std::uint32_t own : esc::kPrivateCodes)
    if (code == own) return 1;
  return esc::kNotSupported;
}

ULONG SetCopyCount(const Request& r) {
  DriverPdev* pdev = r.pdev;
  if (AccountMode(pdev) || r.in == nullptr || r.inSize < esc::kU32Size) return kRefused;
  const std::uint32_t count = In32(r);
  const DWORD limit = ddd_GetSectionValue(pdev->modelFile, esc::kSectionCopyLimit, esc::kU16Size, 0);
  // The model file's limit caps the count: with a limit of 99, a request for 150 sets 99 and a
  // request for 20 sets 20. A limit of 0 means the request is not taken and the present count
  // stays.
  if (limit != 0) pdev->copyCount = count < limit ? count : limit;
  // A count of 0, whether asked for or left over from before, becomes 1.
  if (pdev->copyCount == 0) pdev->copyCount = 1;
  // The output is optional here. When there is room it receives the count in force, which may
  // differ from the one requested.
  if (r.out != nullptr && r.outSize >= esc::kU32Size) Out(r, pdev->copyCount);
  gd_SetSettingShort(pdev, fid::kCopies, static_cast<std::int16_t>(pdev->copyCount));
  return kDone;
}

ULONG GetTechnology(const Request& r) {
  if (r.out == nullptr || r.outSize <= esc::kU32Size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::memcpy(r.out, esc::kTechnology, sizeof esc::kTechnology);
  return kDone;
}

// The extension escapes of applications are answered by their own entry;
// the codes between them that it does not know, as any unknown escape.
ULONG ExtensionEscape(const Request& r) {
  if (!gd_IsExtEscape(r.code)) return esc::kNotSupported;
  return gd_ExtEscape(r.pdev, r.code, r.inSize, r.in, r.outSize, r.out);
}

// --- annotation placement (0x5001) ------------------------------------------------------------

float Dots(std::int32_t units, std::int32_t dpi) { return static_cast<float>(gd_UnitsToDots(units, dpi)); }

// Paper records hold margins in tenths while the page geometry is in driver units, so a margin
// passes through here before it is added to an edge.
std::int32_t TenthsToUnits(std::int32_t tenths) { return gd_MicronsToUnits(tenths * tarndraw::kMicronsPerTenth); }

// Which overlays are due, from the page and side counts.
void PlacementFlags(DriverPdev* pdev, std::uint32_t atEnd, esc::AnnotationPlacement* p) {
  const JobSettings& js = pdev->jobSettings;
  // Must not be 0, as it is the divisor below; AnnotationPlacement refuses that case before it
  // calls.
  const std::uint32_t perSheet = js.pagesPerSheet;
  const std::uint32_t c = pdev->job.logicalPages;
  const std::uint32_t s = pdev->job.sidesWritten;
  // With dropEmptyPages set, a sheet counts as having content only while a page is open.
  const bool sheetContent = js.dropEmptyPages == 0 || job_HasFlag(pdev, tarndraw::kJobPageOpen);
  // During a page the current one is not yet in logicalPages, so it is added; at the document's
  // end the count is already complete.
  const std::uint32_t pages = atEnd ? c : c + 1;
  std::uint32_t sheetNo = s;
  bool sheet;
  if (!atEnd) {
    // The sheet overlays go with the last page of a sheet. With 4 pages per sheet and 3 pages
    // counted, the current page is the 4th, so the sheet is full and its number is s + 1. With 1
    // counted, the current page is the 2nd and nothing is due for the sheet.
    const bool full = pages % perSheet == 0;
    if (full) sheetNo = s + 1;
    sheet = full && sheetContent;
  } else if (c % perSheet != 0) {
    sheetNo = s + 1;  // a part-filled sheet
    sheet = false;
  } else {
    sheet = sheetContent;
  }
  bool page = !atEnd;
  // At the end the value so far says whether the last sheet was already served with its last page,
  // so the answer is its opposite. With 4 pages per sheet, 6 pages leave a part-filled sheet:
  // false becomes true and its overlays are due now. After 8 pages with content, true becomes
  // false.
  if (atEnd) sheet = !sheet;
  // With annotateFirstOnly the page watermark is due on page 1 only; the sheet watermark below
  // follows the sheet number in the same way.
  if (js.annotatePerPage == 0 || (js.annotateFirstOnly != 0 && pages != 1)) page = false;
  // Taken before the next line narrows sheet: annotatePerSheet and annotateFirstOnly govern the
  // sheet watermark, not the annotations.
  p->annotations = sheet ? static_cast<std::uint32_t>(js.annotationValuesSet) : 0;
  if (js.annotatePerSheet == 0 || (js.annotateFirstOnly != 0 && sheetNo != 1)) sheet = false;
  p->sheetWatermark = sheet ? 1 : 0;
  p->pageWatermark = page ? 1 : 0;
}

// The page area, moved inward by the document paper's margins beyond its
// printable edges when the page watermark is due, and the output paper area.
void PlacementAreas(DriverPdev* pdev, esc::AnnotationPlacement* p) {
  const std::int32_t dpi = gd_GetSettingShort(pdev, fid::kResolution);
  const PageGeometry& doc = pdev->documentPaper;
  std::int32_t left = doc.areaLeft, top = doc.areaTop, right = doc.areaRight, bottom = doc.areaBottom;
  // Reads the flag that PlacementFlags has set, so that function must run first.
  if (p->pageWatermark != 0) {
    const PaperRecord& d = pdev->pageRecord.docPaper;
    // The area already begins at the printable edge, so only the part of a margin beyond it is
    // added. A left margin of 100 tenths with a printable edge at 42 moves the left side by 58
    // tenths. The left and top edges serve for the opposite sides too.
    const std::int32_t edgeX = d.printableLeft, edgeY = d.printableTop;
    const bool landscape = pdev->pageRecord.landscape != 0;
    // The margins belong to the upright paper. In landscape they move round by one side: left
    // takes the bottom margin, top the left, right the top and bottom the right, each with the
    // printable edge of its own axis.
    left += TenthsToUnits((landscape ? d.marginBottom - edgeY : d.marginLeft - edgeX));
    top += TenthsToUnits((landscape ? d.marginLeft - edgeX : d.marginTop - edgeY));
    right -= TenthsToUnits((landscape ? d.marginTop - edgeY : d.marginRight - edgeX));
    bottom -= TenthsToUnits((landscape ? d.marginRight - edgeX : d.marginBottom - edgeY));
  }
  p->pageArea[0] = Dots(left, dpi);
  p->pageArea[1] = Dots(top, dpi);
  p->pageArea[2] = Dots(right, dpi);
  p->pageArea[3] = Dots(bottom, dpi);
  const PageGeometry& out = pdev->outputPaper;
  const float paper[4] = {Dots(out.areaLeft, dpi), Dots(out.areaTop, dpi), Dots(out.areaRight, dpi),
                          Dots(out.areaBottom, dpi)};
  // job_IsSheetLandscape can also answer with a negative value, as OverlayOffset tests for; here
  // that counts as not turned.
  const bool turned = job_IsSheetLandscape(pdev) == 1;
  // For a turned sheet x and y change places within each corner: an area of 10, 20, 500, 700 is
  // reported as 20, 10, 700, 500.
  p->paperArea[0] = turned ? paper[1] : paper[0];
  p->paperArea[1] = turned ? paper[0] : paper[1];
  p->paperArea[2] = turned ? paper[3] : paper[2];
  p->paperArea[3] = turned ? paper[2] : paper[3];
}

ULONG AnnotationPlacement(const Request& r) {
  if (!OutIs(r, esc::kPlacementSize)) return kRefused;
  DriverPdev* pdev = r.pdev;
  // Starts as zeros, so a call outside an open sheet is answered as done with no overlay due and
  // empty areas.
  esc::AnnotationPlacement p{};
  constexpr std::int32_t kOpen = tarndraw::kJobStarted | tarndraw::kJobHeaderPrepared | tarndraw::kJobSheetOpen;
  // The flags are needed together; a job that has started but has no open sheet gets the zero
  // answer.
  if ((pdev->job.jobFlags & kOpen) == kOpen) {
    if (pdev->jobSettings.pagesPerSheet == 0) return kRefused;
    // The input is optional. If it is missing, too short or holds another value, the question is
    // about the current page, not the document's end.
    const std::uint32_t atEnd =
        r.in != nullptr && r.inSize >= esc::kU32Size && In32(r) == esc::kPlacementAtDocumentEnd ? 1 : 0;
    PlacementFlags(pdev, atEnd, &p);
    PlacementAreas(pdev, &p);
  }
  std::memcpy(r.out, &p, sizeof p);
  return kDone;
}

// --- brackets and overlay placement (0x5003, 0x5004, 0x5008) -----------------------------------

ULONG Bracket(const Request& r, bool annotation) {
  DriverPdev* pdev = r.pdev;
  // The state is written out before the input is applied, so one call can fetch the old state and
  // set a new one. An output of another size is passed over without a refusal.
  if (r.out != nullptr && r.outSize == esc::kU32Size)
    Out(r, static_cast<std::uint32_t>(annotation ? job_IsAnnotationPass(pdev) : pdev->job.overlayFlag));
  // Without a four-byte input the call is a plain query and changes nothing.
  if (r.in == nullptr || r.inSize != esc::kU32Size) return kDone;
  // Any value other than kBracketOpen closes the bracket.
  const bool on = In32(r) == esc::kBracketOpen;
  const int rc = annotation ? gd_SetAnnotationMode(pdev, on ? 1 : 0, 0) : gd_SetAnnotationMode(pdev, 0, on ? 1 : 0);
  return rc == 0 ? kDone : kRefused;
}

ULONG OverlayOffset(const Request& r) {
  DriverPdev* pdev = r.pdev;
  // The offset can only be placed in a started job; the input is x followed by y, as two signed
  // 32-bit values.
  if (!InIs(r, esc::kOverlayOffsetSize) || !job_HasFlag(pdev, tarndraw::kJobStarted)) return kRefused;
  std::int32_t x, y;
  std::memcpy(&x, r.in, sizeof x);
  std::memcpy(&y, r.in + sizeof x, sizeof y);
  // The matrix belongs to a page's output, so a page that has not been begun is begun first.
  if (!job_HasFlag(pdev, tarndraw::kJobPageOpen) && job_BeginPageOutput(pdev) != 0) return kRefused;
  // Images waiting for the outside colour engine go out converted, as at
  // the page end, before the drawing moves.
  if (img_CacheFlush(pdev, tarnrender::kFlushInOrder) != 0) return kRefused;
  // A negative answer means the orientation could not be told; it is refused below, before the
  // cast to unsigned would turn it into a large number.
  const int landscape = job_IsSheetLandscape(pdev);
  AffineMatrix matrix;
  if (landscape < 0 || job_OverlayMatrix(pdev, x, y, static_cast<std::uint32_t>(landscape), pdev->job.currentTray,
                                         &matrix) != 0)
    return kRefused;
  float m[6];
  job_MatrixToArray(matrix, m);
  // The clip is set after the matrix, and is not tried if the matrix could not be applied.
  if (xl_CtmCacheApply(pdev->pageCtmCache, m) != 0 || xl_CtmCacheClipToPage(pdev->pageCtmCache) != 0) return kRefused;
  return kDone;
}

// --- the annotation record (0x5006, 0x5007) ---------------------------------------------------

void** AnnotationParts(const DriverPdev* pdev) { return static_cast<void**>(pdev->annotationParts); }

ULONG GetAnnotationRecord(const Request& r) {
  if (!OutIs(r, esc::kAnnotationRecordSize)) return kRefused;
  DriverPdev* pdev = r.pdev;
  const JobSettings& js = pdev->jobSettings;
  // Cleared first, so that a part the job does not have reads as an empty text and no old bytes of
  // the caller's buffer remain.
  std::memset(r.out, 0, esc::kAnnotationRecordSize);
  Out(r, static_cast<std::uint32_t>(js.annotationValuesSet), esc::kRecordValuesSetOffset);
  std::memcpy(r.out + esc::kRecordValuesOffset, js.annotationValues, sizeof js.annotationValues);
  void** parts = AnnotationParts(pdev);
  // No record has been stored yet. The call is refused, but the output still carries the
  // annotation values and, as sheet number, the count of sides written.
  if (parts == nullptr) {
    Out(r, pdev->job.sidesWritten, esc::kRecordSheetNoOffset);
    return kRefused;
  }
  // The document part is skipped because its text comes from the job settings, not from the stored
  // parts.
  for (std::size_t i = 0; i < esc::kPartCount; ++i)
    if (i != esc::kPartDocument && parts[i] != nullptr)
      std::memcpy(r.out + esc::kPartOffset[i], parts[i], esc::kPartSize[i]);
  // The job's document name, cut to its part and always terminated.
  static_assert(sizeof js.documentName == esc::kPartSize[esc::kPartDocument]);
  std::memcpy(r.out + esc::kPartOffset[esc::kPartDocument], js.documentName, sizeof js.documentName);
  Out(r, std::uint16_t{0}, esc::kPartOffset[esc::kPartDocument] + sizeof js.documentName - sizeof(WCHAR));
  Out(r, pdev->job.annotationSheetNo, esc::kRecordSheetNoOffset);
  return kDone;
}

// The owner text a setting puts in place of the record's host text, or null.
// The owner settings come in two sets, chosen by the account mode.
const WCHAR* HostTextSetting(DriverPdev* pdev) {
  // Only the low byte of the setting counts; 0 selects the plain owner settings and other values
  // the account ones.
  const std::int32_t accountMode = gd_GetSettingInt(pdev, fid::kOwnerAccountMode) & 0xFF;
  const bool account = accountMode != 0;
  const bool overrides = utl_HasModelFeature(pdev->modelFile, kPjlFeatureOwnerOverride);
  // Without the override feature, account modes above 1 supply no text at all.
  if (!overrides && accountMode > 1) return nullptr;
  std::uint16_t id = 0;
  // The override goes before the owner mode, and its text is the same setting in both account
  // modes. The owner mode is looked at only when the override does not apply.
  if (overrides && (gd_GetSettingInt(pdev, account ? fid::kAccountOwnerOverride : fid::kOwnerOverride) & 0xFF) == 1) {
    id = fid::kOverrideOwnerText;
  } else if (static_cast<std::uint16_t>(gd_GetSettingShort(pdev, account ? fid::kAccountOwnerMode : fid::kOwnerMode)) ==
             fid::kOwnerModeFromText) {
    id = account ? fid::kAccountOwnerText : fid::kOwnerText;
  }
  if (id == 0) return nullptr;
  const WCHAR* text = gd_GetSettingString(pdev, id);
  // An empty text counts as none, so it does not blank the host text that came with the record.
  return text != nullptr && text[0] != 0 ? text : nullptr;
}

ULONG SetAnnotationRecord(const Request& r) {
  DriverPdev* pdev = r.pdev;
  if (Locked(pdev)) return kDone;
  esc::AnnotationTexts texts;
  // The whole record is checked before any part is touched.
  if (esc::esc_ReadAnnotationRecord(r.in, r.inSize, &texts) != 0) return kRefused;
  const WCHAR* host = HostTextSetting(pdev);
  if (pdev->annotationParts == nullptr) {
    // GPTR gives zeroed memory, so the part pointers start as null, which the loop below and
    // GetAnnotationRecord rely on.
    pdev->annotationParts = GlobalAlloc(GPTR, esc::kPartCount * sizeof(void*));
    if (pdev->annotationParts == nullptr) return kRefused;
  }
  void** parts = AnnotationParts(pdev);
  for (std::size_t i = 0; i < esc::kPartCount; ++i) {
    // A host text from the settings wins over the record's, and is stored even when the record
    // brings no host part.
    const bool fromSetting = i == esc::kPartHost && host != nullptr;
    // A part missing from the record keeps the text of an earlier record.
    if (texts.part[i] == nullptr && !fromSetting) continue;
    if (parts[i] == nullptr) {
      parts[i] = GlobalAlloc(GPTR, esc::kPartSize[i]);
      if (parts[i] == nullptr) return kRefused;
    }
    if (fromSetting) {
      auto* text = static_cast<WCHAR*>(parts[i]);
      // Cleared before the copy because the block may hold a longer earlier text. The loop writes
      // at most 31 characters, so the last one stays 0 and ends the text.
      std::memset(text, 0, esc::kPartSize[i]);
      for (std::size_t k = 0; k < kHostTextChars && host[k] != 0; ++k) text[k] = host[k];
    } else {
      // Copies the whole part, not just its text; the parts the reader accepts are read as
      // full-size blocks.
      std::memcpy(parts[i], texts.part[i], esc::kPartSize[i]);
    }
  }
  return kDone;
}

// --- settings, per-printer block, texts -------------------------------------------------------

ULONG CopyOut(const Request& r, const void* from, std::uint32_t size) {
  // The size must match exactly, so a larger buffer is refused as well as a smaller one.
  if (!OutIs(r, size) || from == nullptr) return kRefused;
  std::memcpy(r.out, from, size);
  return kDone;
}

ULONG CopyIn(const Request& r, void* to, std::uint32_t size) {
  // The lock is tested before the size, so while it holds even an input of the wrong size is
  // answered as done.
  if (Locked(r.pdev)) return kDone;
  if (!InIs(r, size) || to == nullptr) return kRefused;
  std::memcpy(to, r.in, size);
  return kDone;
}

// Callers pass kU16Size or kU32Size. For the two-byte form only the low 16 bits of value are
// reported.
ULONG SmallOut(const Request& r, std::uint32_t size, std::uint32_t value) {
  if (!OutIs(r, size)) return kRefused;
  if (size == esc::kU16Size)
    Out(r, static_cast<std::uint16_t>(value));
  else
    Out(r, value);
  return kDone;
}

ULONG PageMargins(const Request& r) {
  if (!InIs(r, esc::kPageMarginRecordSize)) return kRefused;
  DriverPdev* pdev = r.pdev;
  const std::uint16_t code = In16(r, esc::kMarginCodeOffset);
  // Works on a copy, so marginRecord stays as the settings left it and can be compared again at
  // the next page.
  DevmodeMarginRecord page = pdev->marginRecord;
  page.paperSize = code;
  // The settings' own margins for their own paper; the page's otherwise.
  if (code != pdev->marginRecord.paperId) std::memcpy(page.margins, r.in + esc::kMarginsOffset, sizeof page.margins);
  pdev->pageMargins = page;
  pdev->pageMarginsSet = 1;
  return kDone;
}

// Does not test the lock itself, since closing the batch is what takes the lock away.
ULONG SettingsBatch(const Request& r) {
  if (r.in == nullptr || r.inSize < esc::kU16Size) return kRefused;
  DriverPdev* pdev = r.pdev;
  std::uint16_t& state = pdev->jobSettings.escapeBatchState;
  const std::uint16_t value = In16(r);
  if (value == esc::kBatchOpen) {
    // Settings are taken only between the job's start and the preparation of its header. A batch
    // opened before or after that is locked, and the escapes that test the lock then leave the job
    // alone.
    if (!job_HasFlag(pdev, tarndraw::kJobStarted) || job_HasFlag(pdev, tarndraw::kJobHeaderPrepared))
      state |= esc::kBatchLocked;
  } else if (value == esc::kBatchClose) {
    // Closing clears the lock and marks the batch as received, whether or not an open came before.
    // Values other than open and close change nothing.
    state = static_cast<std::uint16_t>((state & ~esc::kBatchLocked) | esc::kBatchReceived);
  }
  return kDone;
}

ULONG DocumentName(const Request& r) {
  DriverPdev* pdev = r.pdev;
  if (Locked(pdev)) return kDone;
  // The length is in characters without the closing 0, hence the multiplication for the copy and
  // the 0 added after it.
  const int length = esc::esc_DocumentNameLength(r.in, r.inSize);
  if (length < 0) return kRefused;
  WCHAR* name = pdev->jobSettings.documentName;
  std::memcpy(name, r.in, static_cast<std::size_t>(length) * sizeof(WCHAR));
  name[length] = 0;
  return kDone;
}

// --- fax (0x5009, 0x5024) ---------------------------------------------------------------------

ULONG FaxModel(const Request& r) {
  if (r.out == nullptr || r.outSize < esc::kU32Size) {
    // A missing or short output is reported by a last error and 0, not by kRefused.
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Out(r, r.pdev->fax.faxModel);
  return kDone;
}

// The fax send list: a destination block, kept only on a fax model, with the
// fax settings that go with it. A refused block leaves the list as it was.
ULONG FaxSendList(const Request& r) {
  if (Locked(r.pdev)) return kDone;
  // An empty list is answered with 0, apart from the refusal of a block that does not fit.
  if (r.in == nullptr || r.inSize == 0) return 0;
  return fax_SetSendList(r.pdev, r.inSize, r.in) == 0 ? kDone : kRefused;
}

// --- the PJL header set (0x5025) --------------------------------------------------------------

ULONG PjlHeaderSet(const Request& r) {
  DriverPdev* pdev = r.pdev;
  if (Locked(pdev)) return kDone;
  std::size_t bytes = 0;
  // The check also gives the number of bytes the set takes up, which can be less than the input;
  // only those are kept, and what follows them is dropped.
  if (esc::esc_CheckHeaderSet(r.in, r.inSize, &bytes) != 0) return kRefused;
  // The set before is freed only once the copy is made.
  void* set = GlobalAlloc(GMEM_FIXED, bytes);
  if (set == nullptr) return kRefused;
  std::memcpy(set, r.in, bytes);
  if (pdev->pjlHeaderSet != nullptr) GlobalFree(pdev->pjlHeaderSet);
  pdev->pjlHeaderSet = set;
  return kDone;
}

// --- the extension state image (0x5028, 0x5029) -----------------------------------------------

ULONG GetExtState(const Request& r) {
  if (!OutIs(r, esc::kExtStateImageSize)) return kRefused;
  const ExtEscapeState& s = r.pdev->extState;
  // Clears the bytes of the image that belong to none of the three fields.
  std::memset(r.out, 0, esc::kExtStateImageSize);
  Out(r, s.extEnabled, esc::kImageEnabledOffset);
  Out(r, s.extMode, esc::kImageModeOffset);
  Out(r, s.extVariant, esc::kImageVariantOffset);
  return kDone;
}

ULONG SetExtState(const Request& r) {
  if (!InIs(r, esc::kExtStateImageSize)) return kRefused;
  ExtEscapeState& s = r.pdev->extState;
  // Only these three fields are taken over; other bytes of the image are ignored. The batch lock
  // does not apply to this escape.
  s.extEnabled = In32(r, esc::kImageEnabledOffset);
  s.extMode = In32(r, esc::kImageModeOffset);
  s.extVariant = In16(r, esc::kImageVariantOffset);
  return kDone;
}

// --- job state (0x502A, 0x502B, 0x5030) ---------------------------------------------------------

ULONG JobStartState(const Request& r) {
  if (!OutIs(r, esc::kU32Size)) return kRefused;
  DriverPdev* pdev = r.pdev;
  const bool started = job_HasFlag(pdev, tarndraw::kJobStarted);
  // Once kStartDocPre has been seen, the output has the opposite sense: 1 while the job has yet to
  // start, 0 after, and the call succeeds either way.
  if (pdev->startDocPreSeen != 0) {
    Out(r, static_cast<std::uint32_t>(started ? 0 : 1));
    return kDone;
  }
  // Without it the output is 1 for a started job. For one not started, 0 is written and the call
  // is refused as well.
  Out(r, static_cast<std::uint32_t>(started ? 1 : 0));
  return started ? kDone : kRefused;
}

ULONG SkipFormFileWrite(const Request& r) {
  if (!InIs(r, esc::kU32Size)) return kRefused;
  r.pdev->jobSettings.skipFormFileWrite = In32(r);
  return kDone;
}

ULONG StoredJobValue(const Request& r) {
  if (!InIs(r, esc::kU64Size)) return kRefused;
  std::memcpy(&r.pdev->jobSettings.storedJobValue, r.in, esc::kU64Size);
  return kDone;
}

// --- the opaque blocks (0x502C, 0x502D, 0x502E, 0x502F, 0x5031) ---------------------------------

// Replaces a kept block with a copy of the input; the previous block is
// freed only once the copy is made.
ULONG KeepBlock(const Request& r, void** block, std::uint32_t* size) {
  // Unlike CopyIn, a locked batch is a refusal here. An empty input is refused too, so a kept
  // block can be replaced but not removed by this path.
  if (Locked(r.pdev) || r.in == nullptr || r.inSize == 0) return kRefused;
  void* copy = GlobalAlloc(GMEM_FIXED, r.inSize);
  if (copy == nullptr) return kRefused;
  std::memcpy(copy, r.in, r.inSize);
  if (*block != nullptr) GlobalFree(*block);
  *block = copy;
  // The size is optional: blobC is kept without one, while blobB needs its size for GetBlobB.
  if (size != nullptr) *size = r.inSize;
  return kDone;
}

// Meant for two calls: kBlobBSize fetches the size, then kBlobBCopy the bytes into a buffer of
// exactly that size. For a block of 300 bytes an output of 299 or 301 is refused.
ULONG GetBlobB(const Request& r) {
  if (!InIs(r, esc::kU16Size)) return kRefused;
  DriverPdev* pdev = r.pdev;
  switch (In16(r)) {
    case esc::kBlobBSize: return SmallOut(r, esc::kU32Size, pdev->blobBSize);
    case esc::kBlobBCopy: return pdev->blobB != nullptr ? CopyOut(r, pdev->blobB, pdev->blobBSize) : kRefused;
    default: return kRefused;
  }
}

// --- paper region (0x5100) --------------------------------------------------------------------

ULONG PaperRegion(const Request& r) {
  if (r.in == nullptr || r.inSize < esc::kPaperRegionSize) return kRefused;
  DriverPdev* pdev = r.pdev;
  // Read before the new region is set, as it is needed below to tell whether the region changes.
  const int own = utl_GetPaperRegion(utl_HasModelFeature(pdev->modelFile, kFeatureRegionPaperDefaults) ? 1 : 0);
  const int given = r.in[0];
  utl_SetPaperRegion(given);
  // The model's default paper depends on the region.
  if (pdev->outputPaper.defaultPaper != 0 && given != own && gd_ComputePaperGeometry(pdev) != 1) return kRefused;
  return kDone;
}

ULONG PrivateEscape(const Request& r) {
  DriverPdev* pdev = r.pdev;
  switch (r.code) {
    case esc::kAnnotationPlacement: return AnnotationPlacement(r);
    case esc::kGetSettings: return CopyOut(r, pdev->devmode, esc::kSettingsSize);
    case esc::kAnnotationBracket: return Bracket(r, true);
    case esc::kOverlayOffset: return OverlayOffset(r);
    case esc::kSetSettings: return CopyIn(r, pdev->devmode, esc::kSettingsSize);
    case esc::kGetAnnotationRecord: return GetAnnotationRecord(r);
    case esc::kSetAnnotationRecord: return SetAnnotationRecord(r);
    case esc::kOverlayBracket: return Bracket(r, false);
    case esc::kFaxModel: return FaxModel(r);
    case esc::kSidesWritten: return SmallOut(r, esc::kU16Size, pdev->job.sidesWritten);
    case esc::kSetPrinterData: return CopyIn(r, pdev->printerData, esc::kPrinterDataSize);
    case esc::kGetPrinterData: return CopyOut(r, pdev->printerData, esc::kPrinterDataSize);
    case esc::kAnnotationSheetNo: return SmallOut(r, esc::kU16Size, pdev->job.annotationSheetNo);
    case esc::kPageMargins: return PageMargins(r);
    // Needs neither input nor output; its one effect is to switch JobStartState to its other
    // sense.
    case esc::kStartDocPre: pdev->startDocPreSeen = 1; return kDone;
    case esc::kSettingsBatch: return SettingsBatch(r);
    case esc::kDocumentName: return DocumentName(r);
    case esc::kFaxSendList: return FaxSendList(r);
    case esc::kPjlHeaderSet: return PjlHeaderSet(r);
    case esc::kGetExtState: return GetExtState(r);
    case esc::kSetExtState: return SetExtState(r);
    case esc::kJobStartState: return JobStartState(r);
    case esc::kSkipFormFileWrite: return SkipFormFileWrite(r);
    case esc::kDestinationBlock:
      if (!InIs(r, esc::kDestinationBlockSize)) return kRefused;
      // Copied without a test of the batch lock, unlike the blocks that go through CopyIn.
      std::memcpy(pdev->destinationBlock, r.in, esc::kDestinationBlockSize);
      return kDone;
    case esc::kSetBlobA: return KeepBlock(r, &pdev->blobA, &pdev->blobASize);
    case esc::kGetBlobB: return GetBlobB(r);
    case esc::kSetBlobC: return KeepBlock(r, &pdev->blobC, nullptr);
    case esc::kStoredJobValue: return StoredJobValue(r);
    case esc::kSetBlobB: return KeepBlock(r, &pdev->blobB, &pdev->blobBSize);
    case esc::kJobId: return SmallOut(r, esc::kU32Size, pdev->jobId);
    case esc::kPaperRegion: return PaperRegion(r);
    default: return esc::kNotSupported;
  }
}

}  // namespace

ULONG gd_Escape(SURFOBJ* surface, ULONG escape, ULONG inputSize, PVOID input, ULONG outputSize, PVOID output) {
  if (surface == nullptr) return kRefused;
  auto* pdev = static_cast<DriverPdev*>(surface->dhpdev);
  const bool valid = gd_IsValidPdev(pdev) != 0;
  // Comes before the validity test, so that support can be asked for with a surface that has no
  // valid pdev.
  if (escape == QUERYESCSUPPORT) return QuerySupport(valid ? pdev : nullptr, inputSize, input);
  if (!valid) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const Request r{pdev, escape, inputSize, static_cast<const std::uint8_t*>(input), outputSize,
                  static_cast<std::uint8_t*>(output)};
  switch (escape) {
    case SETCOPYCOUNT: return SetCopyCount(r);
    case GETTECHNOLOGY: return GetTechnology(r);
    default: break;
  }
  // Dispatch point of the applications' extension escapes.
  if (escape >= esc::kExtFirst && escape <= esc::kExtLast) return ExtensionEscape(r);
  return PrivateEscape(r);
}
