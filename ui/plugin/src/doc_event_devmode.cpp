// The DEVMODE a printer DC is created with, and the adjustments the job
// settings get at print time.

#include <cstring>

#include "tarncore/fid.h"
#include "tarncore/trace.h"
#include "tarncore/utils.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_data.h"
#include "tarnmodel/ddd_file.h"
#include "tarnmodel/ddd_format.h"
#include "tarnui/doc_events.h"
#include "tarnui/watermark.h"
#include "plugin_internal.h"

namespace {

// Smallest public DEVMODE that carries dmColor.
constexpr WORD kColourRequestMinDmSize = 212;
constexpr std::uint32_t kMonochrome = 1;  // dmColor and setting 270

// A null context or one without overrides counts as not enforced, so the callers below are then
// free to write the setting.
bool Enforced(DddContext* context, std::uint16_t id) {
  return context && context->overrides && cfg_IsSettingEnforced(id, context->overrides) == 1;
}

// A value that cannot be read counts as empty, just like a null pointer or a lone terminator.
bool TextIsEmpty(std::uint16_t id, void* settings, void* printerData) {
  std::uint16_t type = 0;
  std::int32_t size = 0;
  tarncore::FidValueHolder holder;
  if (fid_GetValue(id, settings, printerData, &type, &size, &holder) != tarndm::kDmaOk) return true;
  const auto* text = static_cast<const WCHAR*>(holder.Pointer());
  return text == nullptr || text[0] == 0;
}

// Settings that cannot go with an accounted job: a typed job, an owner
// override, secure or held output, a shared queue or a proof.
bool AccountingExcluded(DddContext* context, void* settings, void* printerData) {
  // Without a context the feature word is 0, which takes the owner override out of the test below.
  const std::uint32_t features =
      context ? ddd_GetSectionValue(&context->primary, tarnmodel::kSectionFeatureWord0, 4, 0) : 0;
  // Some settings exclude accounting at any nonzero value, others at one value only:
  // kColourMatching at 2 excludes the job, at 1 it does not. The job type is judged by its low 16
  // bits alone.
  return (tarnui::SettingNumber(tarnui::kFidJobType, settings, printerData) & 0xFFFF) != 0 ||
         ((features & tarnui::kFeatureOwnerOverride) &&
          tarnui::SettingNumber(tarnui::kFidOwnerOverride, settings, printerData)) ||
         tarnui::SettingNumber(tarncore::fid::kInsertSheets, settings, printerData) == 1 ||
         tarnui::SettingNumber(tarncore::fid::kColourMatching, settings, printerData) == 2 ||
         tarnui::SettingNumber(tarncore::fid::kExtensionEscapes, settings, printerData) == 1 ||
         tarnui::SettingNumber(tarncore::fid::kPrintFileJob, settings, printerData) != 0 ||
         tarnui::SettingNumber(tarncore::fid::kFormMode, settings, printerData) != 0;
}

}  // namespace

bool evt_IsDcDevmode(const DEVMODEW* devmode) {
  // The size must match exactly before the marker is read, because a shorter block may end before
  // kDcMarkerOffset.
  if (!devmode || tarnui::CallerDevmodeBytes(devmode) != tarndm::kDcDevmodeSize) return false;
  std::uint16_t marker = 0;
  std::memcpy(&marker, reinterpret_cast<const std::uint8_t*>(devmode) + tarndm::kDcMarkerOffset, sizeof marker);
  return marker == tarndm::kDcDevmodeMarker;
}

// Works in one direction only: a request for monochrome is taken over, while one for colour
// (dmColor 2) leaves the settings alone. Returns 1 also when there is nothing to do, and 0 only
// when a write fails.
int evt_ApplyAppColorRequestOn(bool windows8OrLater, const DEVMODEW* app, void* settings) {
  if (!windows8OrLater || !app) return 1;
  if (tarnui::SettingNumber(tarncore::fid::kColourMode, settings, nullptr) == kMonochrome) return 1;
  if (app->dmSize < kColourRequestMinDmSize || !(app->dmFields & DM_COLOR) || app->dmColor != kMonochrome) return 1;
  if (!tarnui::WriteSettingNumber(tarncore::fid::kColourMode, settings, nullptr, kMonochrome)) return 0;
  // The second setting is changed along with the colour mode only where kFidMonoFollowsColour is
  // 1.
  if (tarnui::SettingNumber(tarnui::kFidMonoFollowsColour, settings, nullptr) == 1 &&
      !tarnui::WriteSettingNumber(tarncore::fid::kColor, settings, nullptr, kMonochrome))
    return 0;
  return 1;
}

int evt_ApplyAppColorRequest(const DEVMODEW* app, void* settings) {
  return evt_ApplyAppColorRequestOn(utl_IsWindows8OrLater(), app, settings);
}

// Layers the settings in a fixed order: the printer's own, the application's merged over them, its
// colour request, then the resolution limit. The margin record is read from the result, so it must
// come after them. On -1 the block may be half filled; evt_PrepareDcDevmode frees it.
int evt_BuildDcDevmode(HANDLE printer, DddContext* context, void* printerData, const DEVMODEW* app,
                       tarnui::DcDevmode* out) {
  if (!context || !printerData || !out) return -1;
  void* settings = out->settings;
  DWORD size = tarndm::kDocumentPartSize;
  int converted = 0;
  void* info = dm_GetPrinterInfoWithDevmode(printer, context, settings, &size, &converted);
  if (!info) return -1;
  // The call is made for what it puts into settings; the returned block only shows success and is
  // released here.
  GlobalFree(info);
  if (app) {
    if (!dm_MergeDevmodeTraced(context, settings, app, tarnui::CallerDevmodeBytes(app), printerData, printer,
                               tarndevmode::kMergeForDocument) ||
        !evt_ApplyAppColorRequest(app, settings))
      return -1;
  }
  if (utl_LimitResolutionForPaperLength(settings) == 1) {
    evt_NormaliseJobSettings(context, settings, printerData);
    trc_DumpPublicDevmode(u"<INPUT  DEVMODE>", app);
    trc_DumpPublicDevmode(u"<OUTPUT DEVMODE>", static_cast<const DEVMODEW*>(settings));
  }
  // A result of 0 is no failure: custom margins are off or the paper is no model paper, and the
  // record keeps the zeros evt_PrepareDcDevmode allocated it with.
  evt_FillMarginRecord(printer, settings, printerData, &out->margin);
  out->catalogueSetting = static_cast<std::uint32_t>(cfg_GetCatalogSetting(context, printerData));
  out->colourEnforced = Enforced(context, tarncore::fid::kColourMode) ? 1 : 0;
  out->marker = tarndm::kDcDevmodeMarker;
  // Set after the merge so that no earlier value survives. A DEVMODE is copied by dmSize plus
  // dmDriverExtra, and a smaller count would cut off the fields behind the settings.
  reinterpret_cast<DEVMODEW*>(settings)->dmDriverExtra = static_cast<WORD>(tarndm::kDcDriverExtra);
  return 1;
}

// Acts only on accounted jobs. With account mode 2 and kPrintFileJob 1 the job is excluded and the
// mode becomes 0, the other settings staying as they are; with nothing excluding it, the mode
// stays 2 and the conflicting settings are cleared instead.
int evt_NormaliseJobSettings(DddContext* context, void* settings, void* printerData) {
  const std::uint32_t account = tarnui::SettingNumber(tarncore::fid::kAccountMode, settings, printerData);
  if (account == 0) return 1;
  const bool excluded = AccountingExcluded(context, settings, printerData);
  if (!excluded) {
    if ((tarnui::SettingNumber(tarnui::kFidPromptAtPrint, settings, printerData) & 0xFFFF) == 1 &&
        !Enforced(context, tarnui::kFidPromptAtPrint))
      tarnui::WriteSettingNumber(tarnui::kFidPromptAtPrint, settings, printerData, 0);
    if (tarnui::SettingNumber(tarncore::fid::kMonitorJob, settings, printerData) && tarnui::SettingNumber(tarncore::fid::kMonitorUse, settings, printerData))
      tarnui::WriteSettingNumber(tarncore::fid::kMonitorUse, settings, printerData, 0);
    // A bitmap path is kept only beside a stamp text; without the text it is emptied.
    if (TextIsEmpty(tarnui::kFidStampText, settings, printerData) &&
        !TextIsEmpty(tarnui::kFidStampBitmapPath, settings, printerData)) {
      const WCHAR* empty = u"";
      // A string is handed over as the address of its pointer, and the size covers just the
      // terminator.
      fid_SetValue(tarnui::kFidStampBitmapPath, settings, printerData, tarndm::kTypeString, sizeof(WCHAR), &empty);
    }
  }
  // An enforced account mode stays even for an excluded job.
  if (!Enforced(context, tarncore::fid::kAccountMode))
    tarnui::WriteSettingNumber(tarncore::fid::kAccountMode, settings, printerData, excluded ? 0 : account);
  return 1;
}
