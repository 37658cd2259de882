// The job's page record: the document and media paper records from the
// PDEV's paper geometry, the placement settings, the page image rotation and
// the base rotation of a sheet.
#include <limits>
#include <utility>

#include "page_place_internal.h"
#include "tarncore/fid.h"
#include "tarncore/gutter_side.h"
#include "tarncore/setting_ranges.h"
#include "tarndraw/driver_only.h"
#include "tarndraw/pdev_settings.h"
#include "tarndraw/setting_ids.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodel/ddd_records.h"

namespace fid = tarndraw::fid;

namespace {

// Settings (FunctionIDs).

// Feature bits of the model.
constexpr DWORD kFeatureNoGutterForJobType3 = FeatureBit(42);
// With this bit set, job_PageRotation turns the image a further 180 degrees on top of the angle
// that the feed direction gives.
constexpr DWORD kFeatureImageTurnedHalf = FeatureBit(61);

// The job type (JobSettings::jobType) that loses its gutter with feature 42.
constexpr std::int32_t kJobTypeWithoutGutter = 3;

// Orientation setting values.
constexpr std::int16_t kPortrait = 1;
constexpr std::int16_t kLandscape = 2;

// A paper record's "paper code" that marks a size changing from page to page.
constexpr WORD kPaperCodeVariable = 0xFFFF;

// Duplex kinds of a model paper record: never, within its duplex sizes;
// any other kind always.
constexpr BYTE kPaperDuplexNever = 0;
constexpr BYTE kPaperDuplexInRange = 2;

// Feed codes (settings 326 and 344).
constexpr std::int16_t kFeedShortEdge1 = 0x0101;
constexpr std::int16_t kFeedShortEdge2 = 0x0202;
constexpr std::int16_t kFeedLongEdge1 = 0x0303;
constexpr std::int16_t kFeedLongEdge2 = 0x0404;
// This code names no edge itself: job_FeedClass then picks the class from the paper code.
constexpr std::int16_t kFeedBySize = 0x0606;

// Units of 1/18432 inch to tenths of a millimetre, rounded to the nearest.
bool UnitsToTenths(std::int32_t units, std::int16_t* out) {
  // The added half makes the truncating cast round: one inch, 18432 units, becomes 254.5 and is
  // cut to 254 tenths. The product is formed in double because 32-bit arithmetic would overflow
  // from about 458 inches.
  const double v = (static_cast<double>(units) * tarndraw::kTenthsPerInch + tarndraw::kUnitsPerInch / 2) /
                   tarndraw::kUnitsPerInch;
  // The range is tested on the double, since casting a value that does not fit into int16_t is
  // undefined. The upper limit leaves room for the fraction: 32767.9 is still cut to 32767, while
  // 32768.0 is refused.
  if (v < std::numeric_limits<std::int16_t>::min() || v >= std::numeric_limits<std::int16_t>::max() + 1.0)
    return false;
  *out = static_cast<std::int16_t>(v);
  return true;
}

// The downcast is valid because the record's type is checked first. Null stands for both no record
// and a record of another kind, and the callers then go on without the model's data.
const DddPaperRecord* ModelPaper(const PageGeometry* geometry) {
  const DddRecord* r = geometry->paperRecord;
  return r != nullptr && r->type == tarnmodel::kKindPaper ? static_cast<const DddPaperRecord*>(r) : nullptr;
}

bool IsFlag(std::int32_t v) { return v != 0; }

// Keeps the low byte, so a setting of 256 would read as 0.
std::uint8_t ByteSetting(DriverPdev* pdev, std::uint16_t id) {
  return static_cast<std::uint8_t>(gd_GetSettingInt(pdev, id) & 0xFF);
}

// Looks the setting up in the devmode together with the printer data, where the other readers here
// ask the PDEV through gd_GetSettingInt and gd_GetSettingShort.
std::uint64_t EffectiveSetting(DriverPdev* pdev, std::uint16_t id) {
  return fid_GetEffectiveInt(pdev->devmode, pdev->printerData, id);
}

}  // namespace

// --- paper records -------------------------------------------------------------------

int job_PaperFromGeometry(const PageGeometry* geometry, std::int16_t code, bool edgeToEdge, PaperRecord* out) {
  // The record is built in a local and copied out at the end, so a measure that does not fit 16
  // bits returns -1 and leaves the caller's record as it was.
  if (geometry == nullptr || out == nullptr) return -1;
  const PageGeometry& g = *geometry;
  PaperRecord p{};
  p.code = code;
  if (!UnitsToTenths(g.paperWidth, &p.width) || !UnitsToTenths(g.paperLength, &p.length) ||
      !UnitsToTenths(g.areaRight - g.areaLeft, &p.printableWidth) ||
      !UnitsToTenths(g.areaBottom - g.areaTop, &p.printableLength))
    return -1;
  // Paper and printable size are swapped together and before the margins are worked out, so that
  // the margins belong to the turned sheet.
  if (g.rotated != 0) {
    std::swap(p.width, p.length);
    std::swap(p.printableWidth, p.printableLength);
  }
  // Must come before the margins below: with the printable size equal to the paper size they all
  // come out as 0.
  if (edgeToEdge) {
    p.printableWidth = p.width;
    p.printableLength = p.length;
  }
  // Only the size of the printable area counts, not its place on the sheet: it is centred, and an
  // odd remainder goes to the left and top. For a width of 2100 and a printable width of 2015, the
  // left margin is (85 + 1) / 2 = 43.
  p.printableLeft = static_cast<std::int16_t>((p.width - p.printableWidth + 1) / 2);
  p.printableTop = static_cast<std::int16_t>((p.length - p.printableLength + 1) / 2);
  p.marginLeft = p.printableLeft;
  p.marginTop = p.printableTop;
  // Taken as the remainder rather than halved again, so that the margins and the printable width
  // add up to the paper width: 2100 - 2015 - 43 = 42.
  p.marginRight = static_cast<std::int16_t>(p.width - p.printableWidth - p.printableLeft);
  p.marginBottom = static_cast<std::int16_t>(p.length - p.printableTop - p.printableLength);
  // Duplex is assumed possible here; job_FillMediaPaper replaces this with the model's answer.
  p.duplex = 1;
  *out = p;
  return 0;
}

// Printable size, margins and duplex are left out of the comparison, so two records that differ in
// those alone count as the same paper.
bool job_SamePaper(const PaperRecord& a, const PaperRecord& b) {
  return a.code == b.code && a.width == b.width && a.length == b.length;
}

// Every check comes before the first write to the record, so a return of -1 leaves the earlier
// document paper, orientation and size flag in place.
int job_FillDocumentPaper(PageRecord* record, const PageGeometry* documentPaper, const DevmodeMarginRecord* margins,
                          std::int16_t orientation, const JobSettings* settings) {
  if (record == nullptr || documentPaper == nullptr || margins == nullptr || settings == nullptr) return -1;
  if (orientation != kPortrait && orientation != kLandscape) return -1;
  PaperRecord p;
  if (job_PaperFromGeometry(documentPaper, static_cast<std::int16_t>(margins->paperSize), settings->edgeToEdge != 0,
                            &p) != 0)
    return -1;
  if (settings->customMargins != 0) {
    // The page-margin record's margins, unless they leave no paper between them.
    const std::int32_t left = margins->margins[0], right = margins->margins[1];
    const std::int32_t top = margins->margins[2], bottom = margins->margins[3];
    // The four margins are taken together or not at all, and the comparison is strict. With a
    // width of 2100, a left margin of 1000 and a right one of 1100 sum to 2100 and are refused, so
    // the top and bottom ones are dropped too and the geometry's margins stay.
    if (left + right < p.width && top + bottom < p.length) {
      p.marginLeft = static_cast<std::int16_t>(left);
      p.marginRight = static_cast<std::int16_t>(right);
      p.marginTop = static_cast<std::int16_t>(top);
      p.marginBottom = static_cast<std::int16_t>(bottom);
    }
  }
  const DddPaperRecord* model = ModelPaper(documentPaper);
  record->docPaper = p;
  record->landscape = orientation == kLandscape ? 1 : 0;
  // Without a paper record of the model the size counts as fixed.
  record->sizeChanged = model != nullptr && ddd_GetPaperValue(model) == kPaperCodeVariable ? 1 : 0;
  return 0;
}

int job_FillMediaPaper(PageRecord* record, const PageGeometry* outputPaper, std::int16_t outputSize,
                       const JobSettings* settings) {
  if (record == nullptr || outputPaper == nullptr || settings == nullptr) return -1;
  const DddPaperRecord* model = ModelPaper(outputPaper);
  std::int16_t code = outputSize;
  // When the output follows the document, the model's paper code is used. Without a model record
  // the code stays kOutputSizeAsDocument, and job_PageRotation then falls back on the document
  // paper's code.
  if (code == tarndraw::kOutputSizeAsDocument && model != nullptr)
    code = static_cast<std::int16_t>(ddd_GetPaperValue(model));
  PaperRecord p;
  if (job_PaperFromGeometry(outputPaper, code, settings->edgeToEdge != 0, &p) != 0) return -1;
  // Makes the margins of the media symmetric by repeating the left and top ones, which hold the
  // rounding: 43 and 42 become 43 and 43.
  p.marginRight = p.marginLeft;
  p.marginBottom = p.marginTop;
  // Whether the printer takes the paper through duplex is the model's word
  // (its paper record's duplex kind); without one the media keeps what it had.
  p.duplex = record->mediaPaper.duplex;
  BYTE kind = 0;
  DddPoint largest{}, smallest{};
  // A failed lookup is treated like a missing model record: the duplex value carried over from the
  // previous media paper stands.
  if (model != nullptr && ddd_GetPaperFourthPair(model, &kind, &largest, &smallest) == 0) {
    if (kind == kPaperDuplexNever) {
      p.duplex = 0;
    } else if (kind == kPaperDuplexInRange) {
      // Both limits are inclusive, and both dimensions must lie within them. The paper is compared
      // as it stands after any swap for a rotated geometry.
      p.duplex = p.width >= smallest.x && p.width <= largest.x && p.length >= smallest.y && p.length <= largest.y ? 1 : 0;
    } else {
      p.duplex = 1;
    }
  }
  record->mediaPaper = p;
  return 0;
}

int job_BuildDocumentPaper(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  // The chosen record supplies the paper code as well as the margins, so the two come from the
  // same source.
  const DevmodeMarginRecord* margins = pdev->pageMarginsSet != 0 ? &pdev->pageMargins : &pdev->marginRecord;
  return job_FillDocumentPaper(&pdev->pageRecord, &pdev->documentPaper, margins,
                               gd_GetSettingShort(pdev, fid::kOrientation), &pdev->jobSettings);
}

int job_BuildMediaPaper(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  return job_FillMediaPaper(&pdev->pageRecord, &pdev->outputPaper, gd_GetSettingShort(pdev, fid::kOutputPaper),
                            &pdev->jobSettings);
}

// --- placement settings ----------------------------------------------------------------

int job_ReadLayoutSettingValues(DriverPdev* pdev, LayoutSettingValues* values) {
  // Collects the raw values without judging them; ranges and combinations are checked in
  // job_FillLayoutSettings, which needs no PDEV.
  if (pdev == nullptr || values == nullptr) return -1;
  LayoutSettingValues v{};
  v.orientation = gd_GetSettingShort(pdev, fid::kOrientation);
  v.resolution = gd_GetSettingShort(pdev, fid::kResolution);
  v.duplex = gd_GetSettingShort(pdev, fid::kDuplex);
  v.zoomPercent = gd_GetSettingShort(pdev, fid::kZoomPercent);
  v.nupOrder = gd_GetSettingShort(pdev, fid::kNupOrder);
  v.gutterEdge = gd_GetSettingShort(pdev, fid::kGutterEdge);
  v.gutterWidth1 = gd_GetSettingShort(pdev, fid::kGutterWidth1);
  v.gutterWidth2 = gd_GetSettingShort(pdev, fid::kGutterWidth2);
  v.docOrientation = gd_GetSettingShort(pdev, fid::kDocOrientation);
  v.nupCount = gd_GetSettingShort(pdev, fid::kPagesPerSheet);
  v.bookletDirection = gd_GetSettingShort(pdev, fid::kBookletDirection);
  v.bookletGutter = gd_GetSettingShort(pdev, fid::kBookletGutter);
  v.alignment = static_cast<std::int16_t>(EffectiveSetting(pdev, fid::kAlignment) & 0xFFFF);
  v.rotate180 = ByteSetting(pdev, fid::kRotate180);
  v.offsetMode = static_cast<std::uint8_t>(EffectiveSetting(pdev, fid::kOffsetMode) & 0xFF);
  v.offsetX = gd_GetSettingShort(pdev, fid::kOffsetX);
  v.offsetY = gd_GetSettingShort(pdev, fid::kOffsetY);
  v.zoomOn = gd_GetSettingInt(pdev, fid::kZoomOn);
  v.fitGutter = gd_GetSettingInt(pdev, fid::kFitGutter);
  v.bookletGutterOn = gd_GetSettingInt(pdev, fid::kBookletGutterOn);
  v.bookletFitGutter = gd_GetSettingInt(pdev, fid::kBookletFitGutter);
  *values = v;
  return 0;
}

int job_FillLayoutSettings(PageRecord* record, const JobSettings* settings, const LayoutSettingValues* values,
                           const ModelFeatureBits* features) {
  // Writes straight into the record as it goes, so a return of -1 from a later check leaves it
  // partly filled and not fit for use. Settings that do not apply are set to neutral values, so
  // nothing remains from an earlier call.
  if (record == nullptr || settings == nullptr || values == nullptr || features == nullptr) return -1;
  PageRecord& r = *record;
  const LayoutSettingValues& v = *values;
  const bool poster = settings->poster != 0;
  const bool booklet = settings->booklet != 0;
  // Poster and booklet arrange the pages themselves: duplex binding, gutter edge, page order and
  // pages per side then keep their defaults, and their setting values are not even checked.
  const bool imposed = poster || booklet;

  if (v.rotate180 > 3) return -1;
  r.rotate180 = v.rotate180;

  r.binding = 0;
  if (!imposed) {
    // The numbering changes on the way: 2 stays 2, but 3 becomes 1 and 1 becomes 0.
    switch (v.duplex) {
      case 1: r.binding = 0; break;
      case 2: r.binding = 2; break;
      case 3: r.binding = 1; break;
      default: return -1;
    }
  }

  r.gutterEdge = 0;
  if (!imposed) {
    switch (fid::GutterSideOf(v.gutterEdge)) {
      case fid::GutterSide::kNone: r.gutterEdge = 0; break;
      case fid::GutterSide::kLeft: r.gutterEdge = 1; break;
      case fid::GutterSide::kRight: r.gutterEdge = 2; break;
      case fid::GutterSide::kBottom: r.gutterEdge = 3; break;
      case fid::GutterSide::kTop: r.gutterEdge = 4; break;
      case fid::GutterSide::kInvalid: return -1;
    }
    // Comes after the switch, so an invalid gutter edge still fails the call for a job type that
    // would lose its gutter anyway.
    if (utl_TestFeatureBit(features, kFeatureNoGutterForJobType3) && settings->jobType == kJobTypeWithoutGutter)
      r.gutterEdge = 0;
  }
  r.gutterWidth1 = r.gutterEdge != 0 ? v.gutterWidth1 : std::int16_t{0};
  r.gutterWidth2 = r.gutterEdge != 0 ? v.gutterWidth2 : std::int16_t{0};

  r.zoomOn = IsFlag(v.zoomOn) ? 1 : 0;
  r.zoomPercent = 100;
  // The percentage is checked only while zoom is on. That happens before the reset for several
  // pages a side at the end, so a percentage out of range fails such a job too.
  if (r.zoomOn != 0) {
    if (v.zoomPercent < fid::kZoomPercentMin || v.zoomPercent > fid::kZoomPercentMax) return -1;
    r.zoomPercent = v.zoomPercent;
  }
  r.fitGutter = r.zoomOn == 0 && IsFlag(v.fitGutter) ? 1 : 0;

  r.nupOrder = 0;
  if (!imposed) {
    if (v.nupOrder < 0 || v.nupOrder > fid::kNupOrderMax) return -1;
    r.nupOrder = static_cast<std::uint32_t>(v.nupOrder);
  }
  r.nupCount = 1;
  r.nupColumns = r.nupRows = 1;
  r.nupRotated = 0;
  if (!imposed) {
    // Columns times rows gives the count. The counts that are not square (2, 8 and 32) have twice
    // as many rows as columns and set nupRotated, which enters cellsTurned below.
    switch (v.nupCount) {
      case 1: break;
      case 2: r.nupColumns = 1, r.nupRows = 2, r.nupRotated = 1; break;
      case 4: r.nupColumns = 2, r.nupRows = 2; break;
      case 8: r.nupColumns = 2, r.nupRows = 4, r.nupRotated = 1; break;
      case 16: r.nupColumns = 4, r.nupRows = 4; break;
      case 32: r.nupColumns = 4, r.nupRows = 8, r.nupRotated = 1; break;
      default: return -1;
    }
    r.nupCount = v.nupCount;
  }

  // A document orientation of 0 means that the page orientation applies.
  const std::int16_t docOrientation = v.docOrientation != 0 ? v.docOrientation : v.orientation;
  if (docOrientation != kPortrait && docOrientation != kLandscape) return -1;
  r.docLandscape = docOrientation == kLandscape ? 1 : 0;
  // An exclusive or: two quarter-turn reasons cancel each other. Portrait with 2 pages a side
  // gives 1, landscape with 2 gives 0, and landscape with 4 gives 1.
  r.cellsTurned = (r.docLandscape != 0) != (r.nupRotated != 0) ? 1 : 0;

  const std::uint16_t resolution =
      v.resolution < 1 ? tarndraw::kDefaultResolution : static_cast<std::uint16_t>(v.resolution);
  r.resolutionX = r.resolutionY = resolution;

  // The three gutter values hang on one another: no booklet means no gutter, and no gutter means
  // neither fitting nor width.
  r.bookletGutterOn = booklet && IsFlag(v.bookletGutterOn) ? 1 : 0;
  r.bookletFitGutter = r.bookletGutterOn != 0 && IsFlag(v.bookletFitGutter) ? 1 : 0;
  r.bookletGutter = r.bookletGutterOn != 0 ? v.bookletGutter : std::int16_t{0};
  r.bookletDirection = 0;
  if (booklet) {
    // Shifted by one so that 0 can stand for no booklet; job_BaseRotation tests for the resulting
    // 2.
    switch (v.bookletDirection) {
      case 0: r.bookletDirection = 1; break;
      case 1: r.bookletDirection = 2; break;
      default: return -1;
    }
  }

  r.posterTilesX = r.posterTilesY = 1;
  if (poster) {
    const std::int16_t tx = settings->posterTilesX, ty = settings->posterTilesY;
    if (tx < 1 || tx > tarndraw::kPosterTilesMax || ty < 1 || ty > tarndraw::kPosterTilesMax) return -1;
    r.posterTilesX = tx;
    r.posterTilesY = ty;
  }

  // An alignment outside 1 to 4 and an unknown offset mode fall back to 0 instead of failing the
  // call. The offsets themselves are kept for mode 1 alone.
  r.alignment = !poster && v.alignment >= 1 && v.alignment <= 4 ? static_cast<std::uint32_t>(v.alignment) : 0;
  r.offsetMode = v.offsetMode == 1 || v.offsetMode == 2 ? v.offsetMode : 0;
  r.offsetX = r.offsetMode == 1 ? v.offsetX : std::int16_t{0};
  r.offsetY = r.offsetMode == 1 ? v.offsetY : std::int16_t{0};

  // Zoom is for one page to a side.
  if (r.nupCount != 1) {
    r.zoomOn = 0;
    r.zoomPercent = 100;
  }
  return 0;
}

int job_BuildLayoutSettings(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  LayoutSettingValues values;
  ModelFeatureBits features;
  // Note the opposite conventions: the setting reader returns 0 for success, the feature reader 0
  // for failure.
  if (job_ReadLayoutSettingValues(pdev, &values) != 0 || utl_GetModelFeatureBits(pdev->modelFile, &features) == 0)
    return -1;
  return job_FillLayoutSettings(&pdev->pageRecord, &pdev->jobSettings, &values, &features);
}

// --- page image rotation ---------------------------------------------------------------

int job_FeedClass(std::int16_t feedCode, std::int16_t paperCode) {
  // Class 2 is feeding by the long edge and class 1 by the short edge; 0 means undecided and sends
  // job_PageRotation to its next source. By size, paper code 9 gives 2, code 8 gives 1, and an
  // unlisted code gives 0.
  switch (feedCode) {
    case kFeedLongEdge1:
    case kFeedLongEdge2:
      return 2;
    case kFeedShortEdge1:
    case kFeedShortEdge2:
      return 1;
    case kFeedBySize:
      switch (paperCode) {
        case 1: case 9: case 13: case 258: case 283: return 2;
        case 3: case 8: case 12: case 257: case 282: return 1;
        default: return 0;
      }
    default:
      return 0;
  }
}

int job_TrayFeedClass(DddFile* primary, DddFile* shared, std::int16_t tray, std::int16_t paperCode,
                      bool manualLongEdge) {
  if (primary == nullptr || tray < 0) return 0;
  DddRecord* record = nullptr;
  if (ddd_LoadRecordAt(0, primary, shared, tarnmodel::kKindSourceList, static_cast<WORD>(tray), 0, &record) != kDddOk)
    return 0;
  WORD feedClass = 0;
  WORD code = 0;
  // List items count from 1, and the loop ends at the first matching paper code or when the list
  // runs out. In the latter case the class stays 0, which means undecided.
  for (WORD n = 1; ddd_GetListRecordItem(record, n, &code) == kDddOk; ++n) {
    if (code != static_cast<WORD>(paperCode)) continue;
    if (ddd_GetListRecordItemValue(record, n, &feedClass) != kDddOk) feedClass = 0;
    break;
  }
  // The record belongs to this function once loaded, so it is released here before any of the
  // returns below; the class was copied out beforehand.
  ddd_FreeRecordOfType(&record, kRecOwnType);
  // The stored class serves only as a test that the tray takes this paper: any of 1 to 3 leads to
  // the same answer, which depends on the tray alone.
  if (feedClass < 1 || feedClass > 3) return 0;
  if (tray == tarndraw::kManualTray) return manualLongEdge ? 2 : 1;
  return 2;
}

int job_PageImageAngle(int feedClass, std::uint32_t landscape, std::uint16_t pagesPerSheet, bool turnHalf) {
  // An undecided feed gives 0 at once, without the half turn.
  if (feedClass != 1 && feedClass != 2) return 0;
  // Pages turned in their cells (2 and 8 to a side) stand the other way.
  const bool turnedCells = pagesPerSheet == 2 || pagesPerSheet == 8;
  const int imageClass = (landscape != 0) != turnedCells ? 2 : 1;
  // A portrait page (class 1) on long-edge feed (class 2) gets 90, a landscape page on short-edge
  // feed 270. The half turn wraps around: 270 + 180 = 450 becomes 90.
  int angle = imageClass == feedClass ? 0 : feedClass == 2 ? 90 : 270;
  if (turnHalf) angle = (angle + 180) % 360;
  return angle;
}

// Reads both papers and the orientation from the page record, so these must be filled first. The
// feed direction comes from the first source that decides: the two feed codes in turn, then the
// model's entry for the current tray.
int job_PageRotation(DriverPdev* pdev, std::int16_t currentTray) {
  if (pdev == nullptr) return -1;
  const PageRecord& r = pdev->pageRecord;
  const JobSettings& s = pdev->jobSettings;
  const std::int16_t code = r.mediaPaper.code == tarndraw::kOutputSizeAsDocument ? r.docPaper.code : r.mediaPaper.code;
  int feedClass = job_FeedClass(s.feedCodes[0], code);
  if (feedClass == 0) feedClass = job_FeedClass(s.feedCodes[1], code);
  if (feedClass == 0)
    feedClass = job_TrayFeedClass(pdev->modelFile, pdev->modelFile2, currentTray, code,
                                  currentTray == tarndraw::kManualTray &&
                                      ByteSetting(pdev, fid::kManualFeedLongEdge) == 1);
  int angle = 0;
  if (feedClass != 0) {
    ModelFeatureBits features;
    // If the model's feature bits cannot be read, the page is left without the half turn rather
    // than failing.
    const bool turnHalf = utl_GetModelFeatureBits(pdev->modelFile, &features) != 0 &&
                          utl_TestFeatureBit(&features, kFeatureImageTurnedHalf);
    // A booklet side holds two pages, so it is turned like 2 pages a side whatever the setting
    // says.
    const std::uint16_t pagesPerSheet = s.booklet != 0 ? 2 : s.pagesPerSheet;
    angle = job_PageImageAngle(feedClass, r.landscape, pagesPerSheet, turnHalf);
  }
  pdev->job.pageRotationAngle = angle;
  // Marks quarter turns only, the ones that exchange width and length; 180 leaves it at 0.
  pdev->job.pageRotated = angle == 90 || angle == 270 ? 1 : 0;
  return angle;
}

// --- base rotation -----------------------------------------------------------------------

std::int32_t job_BaseRotation(const PageRecord* record, std::uint32_t booklet, std::uint16_t pagesPerSheet) {
  // Depends on job_FillLayoutSettings having set bookletDirection and cellsTurned, and on
  // job_FillDocumentPaper for the orientation.
  if (record == nullptr) return kBaseRotationNone;
  const bool landscape = record->landscape != 0;
  if (booklet != 0) {
    // The two booklet directions lie half a turn apart: portrait gives 270 or 90, landscape none
    // or 180.
    if (record->bookletDirection == 2) return landscape ? kBaseRotationNone : kBaseRotation270;
    return landscape ? kBaseRotation180 : kBaseRotation90;
  }
  // For one page a side the page orientation decides, and a count of 0 is treated as one. With
  // several pages, cellsTurned has already combined orientation and grid.
  const bool turned = pagesPerSheet <= 1 ? landscape : record->cellsTurned != 0;
  return turned ? kBaseRotation90 : kBaseRotationNone;
}

int job_SetBaseRotation(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  pdev->pageBaseRotation = job_BaseRotation(&pdev->pageRecord, pdev->jobSettings.booklet,
                                            pdev->jobSettings.pagesPerSheet);
  return 0;
}

int job_SetSheetBaseRotation(DriverPdev* pdev) {
  if (pdev == nullptr) return -1;
  // Sets the rotation again from the current orientation for single pages. For booklets and
  // several pages a side, the value from job_SetBaseRotation stays.
  if (pdev->jobSettings.booklet == 0 && pdev->jobSettings.pagesPerSheet < 2)
    pdev->pageBaseRotation = pdev->pageRecord.landscape != 0 ? kBaseRotation90 : kBaseRotationNone;
  return 0;
}
