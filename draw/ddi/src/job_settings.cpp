// The job's decision record: what the settings of the job and the model's
// feature words mean for the job and page pipeline.
#include "tarndraw/job_settings.h"

#include <cstring>

#include "tarncore/fid.h"
#include "tarndm/dm_core.h"
#include "tarndraw/setting_ids.h"
#include "tarnpjl/pjl.h"
#include "tarnplat/windows.h"
#include "tarnplat/winlocale.h"

namespace {

using namespace tarndraw::fid;
namespace feature = tarndraw::jobfeature;

// Values of the settings' lists.
using tarndraw::fid::kColourModePerPage;
using tarndraw::fid::kColourModeGray;
using tarndraw::fid::kColourModeColour;
constexpr auto kColourModeAuto = tarndraw::fid::kColourModeAutomatic;
constexpr std::int32_t kJobColourPerPage = 0, kJobColourGray = 1, kJobColourColour = 2;
constexpr std::uint16_t kLayoutNormal = 0, kLayoutPoster = 1, kLayoutBooklet = 2;
constexpr std::uint8_t kSubsetNone = 0, kSubsetAtMost = 1, kSubsetExactly = 2;
constexpr std::uint16_t kFollowDocumentPaper = 267;
constexpr std::uint16_t kFormStore = 1;
constexpr std::uint16_t kColourTableModeBits = 0x0F00;

// Reads over the job's DEVMODE copy and the printer's settings block; a read
// that fails gives 0 (plain reads) or the failure value of fid_GetEffectiveInt
// (effective reads). The settings block is passed with every read: some of
// the job's settings live there.
class Settings {
 public:
  Settings(void* devmode, void* printerData) : devmode_(devmode), printerData_(printerData) {}

  std::uint32_t Int(std::uint16_t id) const { return static_cast<std::uint32_t>(Plain(id, tarndm::kTypeInt32)); }
  bool Flag(std::uint16_t id) const { return Int(id) != 0; }
  std::uint16_t Word(std::uint16_t id) const { return static_cast<std::uint16_t>(Plain(id, tarndm::kTypeWord)); }
  std::int16_t Short(std::uint16_t id) const { return static_cast<std::int16_t>(Plain(id, tarndm::kTypeShort)); }
  std::uint8_t Byte(std::uint16_t id) const { return static_cast<std::uint8_t>(Plain(id, tarndm::kTypeByte)); }
  bool TextEmpty(std::uint16_t id) const {
    const auto* text = reinterpret_cast<const WCHAR*>(static_cast<std::uintptr_t>(Plain(id, tarndm::kTypeString)));
    return text == nullptr || text[0] == 0;
  }

  std::uint32_t Effective(std::uint16_t id) const {
    return static_cast<std::uint32_t>(fid_GetEffectiveInt(devmode_, printerData_, id));
  }
  std::uint16_t EffectiveWord(std::uint16_t id) const { return static_cast<std::uint16_t>(Effective(id)); }
  std::uint8_t EffectiveByte(std::uint16_t id) const { return static_cast<std::uint8_t>(Effective(id)); }

 private:
  std::uint64_t Plain(std::uint16_t id, std::uint16_t type) const {
    return fid_GetValueOfType(devmode_, printerData_, id, type);
  }

  void* devmode_;
  void* printerData_;
};

bool IsKnownVersion(std::uint32_t version) {
  return version >= tarndraw::kXlProtocol20 && version <= tarndraw::kXlProtocol21;
}

std::uint32_t ClampVersion(std::uint32_t version) {
  if (version < tarndraw::kXlProtocol20) return tarndraw::kXlProtocol20;
  if (version > tarndraw::kXlProtocol21) return tarndraw::kXlProtocol21;
  return version;
}

bool ColourModeOf(std::uint16_t setting, bool autoDetect, std::int32_t* mode) {
  switch (setting) {
    case kColourModePerPage:
      *mode = kJobColourPerPage;
      return true;
    case kColourModeGray:
      *mode = kJobColourGray;
      return true;
    case kColourModeColour:
      *mode = kJobColourColour;
      return true;
    case kColourModeAuto:
      *mode = autoDetect ? kJobColourPerPage : kJobColourColour;
      return true;
    default:
      return false;
  }
}

bool IsPagesPerSheet(std::uint16_t n) { return n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32; }

// The poster's tiles per side: the setting holds the count in both bytes.
bool PosterTilesOf(std::uint16_t setting, std::int16_t* tiles) {
  switch (setting) {
    case 0x0202:
      *tiles = 2;
      return true;
    case 0x0303:
      *tiles = 3;
      return true;
    case 0x0404:
      *tiles = 4;
      return true;
    default:
      return false;
  }
}

std::int32_t JobTypeOf(std::uint16_t setting) {
  switch (setting) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 3;
    case 5:
      return 4;
    case 7:
      return 5;
    case 8:
      return 6;
    default:
      return 0;
  }
}

}  // namespace

int job_BuildJobSettings(JobSettings* js, std::uint32_t protocolVersion, void* devmode, void* printerData,
                         const ModelFeatureBits* features) {
  if (js == nullptr || devmode == nullptr || printerData == nullptr || features == nullptr) return -1;
  if (!IsKnownVersion(protocolVersion)) return -1;
  const Settings s(devmode, printerData);
  auto has = [features](DWORD f) { return utl_TestFeatureBit(features, f); };

  js->protocolVersion = protocolVersion;
  OSVERSIONINFOW os{};
  os.dwOSVersionInfoSize = sizeof os;
  if (GetVersionExW(&os)) {
    js->osMajorVersion = static_cast<std::int16_t>(os.dwMajorVersion);
    js->osMinorVersion = static_cast<std::int16_t>(os.dwMinorVersion);
  }

  const bool autoDetect = s.Flag(kAutoColourDetect);
  if (!ColourModeOf(s.Word(kColourMode), autoDetect, &js->colourMode)) return -1;
  js->autoColourDetect = autoDetect ? 1 : 0;
  js->colourTableDetect = s.Effective(kColourTableDetectOption) == 1 && s.Byte(kColourTableDetectDevice) == 1 &&
                                  js->colourMode == kJobColourPerPage
                              ? 1
                              : 0;
  js->colourTableCapacity = 0;
  js->colourTableMode = 0;
  if (js->colourTableDetect) {
    const std::uint16_t table = s.Word(kColourTableSettings);
    const unsigned option = (table & kColourTableModeBits) >> 8;
    js->colourTableCapacity = static_cast<std::int16_t>(table & 0xFF);
    if (option > 1) return -1;
    js->colourTableMode = option != 0 ? 1 : 0;
  }

  switch (s.Short(kDuplex)) {
    case 1:
      js->sidesPerSheet = 1;
      break;
    case 2:
    case 3:
      js->sidesPerSheet = 2;
      break;
    default:
      return -1;
  }
  const std::uint16_t pagesPerSheet = s.Word(kPagesPerSheet);
  if (!IsPagesPerSheet(pagesPerSheet)) return -1;
  js->pagesPerSheet = pagesPerSheet;
  js->dropEmptyPages = s.Flag(kDropEmptyPages) ? 1 : 0;

  const std::uint16_t layout = s.Word(kLayout);
  if (layout != kLayoutNormal && layout != kLayoutPoster && layout != kLayoutBooklet) return -1;
  js->poster = layout == kLayoutPoster ? 1 : 0;
  js->posterTilesX = js->posterTilesY = 0;
  if (js->poster && !PosterTilesOf(s.Word(kPosterTiles), &js->posterTilesX)) return -1;
  js->posterTilesY = js->posterTilesX;
  js->posterCutMarks = js->poster && s.Flag(kPosterCutMarks) ? 1 : 0;

  js->booklet = layout == kLayoutBooklet ? 1 : 0;
  js->bookletSubsetMode = kSubsetNone;
  if (js->booklet) {
    const std::uint8_t mode = s.Byte(kBookletSubsetMode);
    if (mode != kSubsetNone && mode != kSubsetAtMost && mode != kSubsetExactly) return -1;
    js->bookletSubsetMode = mode;
  }
  js->bookletSubsetSheets = 0;
  if (js->bookletSubsetMode == kSubsetAtMost)
    js->bookletSubsetSheets = static_cast<std::int16_t>(s.Word(kBookletSubsetMaxSheets));
  else if (js->bookletSubsetMode == kSubsetExactly)
    js->bookletSubsetSheets = static_cast<std::int16_t>(s.Word(kBookletSubsetSheets));
  js->bookletSheetsInHeader = has(feature::kBookletSheetsInHeader) && js->bookletSubsetMode == kSubsetAtMost &&
                                      s.Int(kBookletSheetsInHeader) == 1
                                  ? 1
                                  : 0;

  const bool annotated = !s.TextEmpty(kStampName) && (!s.TextEmpty(kStampText) || !s.TextEmpty(kStampBitmapPath));
  const bool perSheet = s.Flag(kStampRepeat);
  js->annotatePerSheet = annotated && perSheet ? 1 : 0;
  js->annotatePerPage = annotated && !perSheet ? 1 : 0;
  js->annotateFirstOnly = annotated && s.Flag(kAnnotateFirstOnly) ? 1 : 0;
  js->annotateTextTwice = annotated && s.Flag(kAnnotateTextTwice) ? 1 : 0;

  // Several pages on a sheet share its paper and its tray.
  const bool sheetShared = pagesPerSheet > 1 || js->booklet;
  js->followDocumentPaper = s.Word(kOutputPaper) == kFollowDocumentPaper && !sheetShared ? 1 : 0;
  js->perPageTray = sheetShared ? 0 : 1;
  js->sheetHintFirst = s.Int(kSheetHintFirst) == 1 ? 1 : 0;
  js->sheetHintSecond = s.Int(kSheetHintSecond) == 1 ? 1 : 0;

  const std::uint16_t formMode = s.Word(kFormMode);
  js->formStoreMode = formMode == kFormStore ? 1 : 0;
  js->formOverlayMode = formMode != 0 && formMode != kFormStore ? 1 : 0;

  std::uint16_t coverTraySetting = kCoverChoiceTray;
  if (has(feature::kCoversAndInserts) && s.EffectiveWord(kCoverSheets) == 1) {
    js->coverMode = s.Effective(kCoverFirstPage) != 0 ? tarndraw::kCoverModeFirstPage : tarndraw::kCoverModeBlankSheet;
    coverTraySetting = kCoverSheetsTray;
  } else {
    const std::uint16_t cover = s.EffectiveWord(kCoverChoice);
    if (cover > tarndraw::kCoverModeBlankSheet) return -1;
    js->coverMode = cover;
  }

  js->annotationValuesSet = 0;
  for (int k = 0; k < 6; ++k) {
    js->annotationValues[k] = -1;
    if (s.EffectiveByte(static_cast<std::uint16_t>(kAnnotationValueTakenFirst + k)) == 1) {
      js->annotationValues[k] =
          static_cast<std::int16_t>(s.Word(static_cast<std::uint16_t>(kAnnotationValueFirst + k)));
      js->annotationValuesSet = 1;
    }
  }
  js->feedCodes[0] = static_cast<std::int16_t>(s.EffectiveWord(kFeedCodeFirst));
  js->feedCodes[1] = static_cast<std::int16_t>(s.EffectiveWord(kFeedCodeSecond));
  js->edgeToEdge = s.EffectiveWord(kEdgeToEdge) == 1 ? 1 : 0;
  js->customMargins = s.EffectiveWord(kCustomMargins) == 1 ? 1 : 0;
  js->copies = s.EffectiveWord(kCopies);

  const std::uint16_t jobType = s.EffectiveWord(kJobType);
  // The job header's copy count reads the same decision (1 when the driver
  // writes the copies), so the printer never multiplies them again.
  const std::int32_t collateByDriver = pjl_DriverCollatesCopies(features, devmode, printerData) ? 1 : 0;
  const std::int32_t reverseOrder = s.Effective(kReverseOrder) == 1 ? 1 : 0;
  const std::uint32_t manualDuplex =
      js->sidesPerSheet == 2 && has(feature::kManualDuplex) && s.Flag(kManualDuplex) ? 1 : 0;
  const std::int32_t totalPagesInHeader =
      collateByDriver == 1 && has(feature::kTotalPagesInHeader) && s.Byte(kTotalPagesOption) != 0 ? 1 : 0;
  js->driverReplay = collateByDriver || reverseOrder || manualDuplex || totalPagesInHeader ? 1 : 0;
  js->collateByDriver = collateByDriver;
  js->reverseOrder = reverseOrder;
  js->manualDuplex = manualDuplex;
  js->totalPagesInHeader = totalPagesInHeader;
  js->coverTray = static_cast<std::int16_t>(s.EffectiveWord(coverTraySetting));

  js->informOrientation = s.Byte(kInformOrientation) == 1 && !js->formStoreMode ? 1 : 0;
  js->jobInfoTrailer = has(feature::kJobInfoTrailer) ? 1 : 0;
  js->collateRequested = static_cast<std::int16_t>(s.EffectiveWord(kCollate)) == 1 ? 1 : 0;
  js->tonerSave = s.Effective(kTonerSave) == 1 ? 1 : 0;
  js->jobType = JobTypeOf(jobType);
  js->slipSheet = s.Effective(kSlipSheet) == 0 ? 0 : (s.EffectiveByte(kSlipSheetKind) != 0 ? 2 : 1);

  // Back covers and inserted sheets exist only on models with covers.
  const bool covers = has(feature::kCoversAndInserts);
  js->backCover = covers && s.EffectiveWord(kBackCover) == 1 ? 1 : 0;
  js->insertSheets = covers && s.EffectiveWord(kInsertSheets) == 1 ? 1 : 0;
  js->backCoverTray = covers ? static_cast<std::int16_t>(s.EffectiveWord(kBackCoverTray)) : 0;
  js->insertTray = covers ? static_cast<std::int16_t>(s.EffectiveWord(kInsertTray)) : 0;
  std::memset(js->insertBefore, 0, sizeof js->insertBefore);
  if (covers)
    for (int i = 0; i < 20; ++i)
      js->insertBefore[i] = s.EffectiveWord(static_cast<std::uint16_t>(kInsertBeforeFirst + i));
  return 0;
}

std::uint32_t job_GetProtocolVersion(DriverPdev* pdev, void* devmode, void* printerData) {
  if (pdev == nullptr || devmode == nullptr || printerData == nullptr) return tarndraw::kXlProtocol20;
  return ClampVersion(static_cast<std::uint32_t>(fid_GetEffectiveInt(devmode, printerData, kProtocolVersion)));
}

std::uint32_t job_GetExtensionProtocolVersion(std::uint32_t version, void* devmode, void* printerData) {
  if (!IsKnownVersion(version)) return tarndraw::kXlProtocol20;
  return fid_GetValueOfType(devmode, printerData, kExtensionEscapes, tarndm::kTypeWord) != 0 ? version
                                                                                             : tarndraw::kXlProtocol20;
}
