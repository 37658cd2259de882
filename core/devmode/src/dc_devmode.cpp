#include "tarndevmode/dc_devmode.h"

#include <algorithm>
#include <cstring>

#include "dm_internal.h"
#include "tarncore/data_model.h"
#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarncore/setting_ids.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndevmode/devmode.h"
#include "tarndevmode/printer_info.h"
#include "tarndm/dm_dictionary.h"
#include "tarnmodel/ddd_caps.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnplat/winspool.h"

namespace tarndevmode {

namespace {

// The dictionary's row of setting `id` (and its range of IDs), or null.
const tarndm::FidItemRow* FindRow(WORD id, const tarndm::FidRangeRow** range) {
  for (const tarndm::FidRangeRow* r = dmr_RangeTable(); r->rows != nullptr; ++r) {
    if (id < r->first || id > r->last) continue;
    for (const tarndm::FidItemRow* row = r->rows; row->id != 0; ++row)
      if (static_cast<WORD>(row->id) == id) {
        if (range != nullptr) *range = r;
        return row;
      }
  }
  return nullptr;
}

bool ApplyOverride(void* devmode, void* printerData, const DcOverride& o) {
  if (o.type == tarndm::kTypeString) {
    const char16_t* text = o.text.c_str();
    const auto size = static_cast<std::int32_t>((o.text.size() + 1) * sizeof(char16_t));
    return fid_SetValue(o.id, devmode, printerData, o.type, size, &text) == 0;
  }
  // A number is taken whole or not at all: 65539 is no 3 in two bytes.
  if (!dm_NumberFitsSetting(o.id, o.value)) return false;
  tarncore::FidValueHolder h;
  h.SetRaw(static_cast<std::uint64_t>(o.value));
  const std::int32_t size = fid_ValueSize(h.bytes, o.type, -1);
  if (size <= 0 || fid_SetValue(o.id, devmode, printerData, o.type, size, h.bytes) != 0) return false;
  // A value the setting cannot hold is refused, not stored as another: an
  // on/off setting keeps 9 as 1, a byte keeps 300 as 44.
  WORD type = 0;
  std::int32_t heldSize = 0;
  tarncore::FidValueHolder held;
  return fid_GetValue(o.id, devmode, printerData, &type, &heldSize, &held) == 0 &&
         std::memcmp(held.bytes, h.bytes, static_cast<std::size_t>(size)) == 0;
}

}  // namespace

bool dm_OverrideFor(WORD id, std::int64_t value, DcOverride* out) {
  const tarndm::FidRangeRow* range = nullptr;
  const tarndm::FidItemRow* row = FindRow(id, &range);
  if (row == nullptr) return false;
  *out = {id, static_cast<WORD>(row->presented != 0 ? row->presented : row->type), value, {}, range->area};
  return true;
}

bool dm_NumberRange(WORD id, std::int64_t* low, std::int64_t* high) {
  const tarndm::FidItemRow* row = FindRow(id, nullptr);
  if (row == nullptr) return false;
  // Handed out in one type and kept in another: what both hold.
  std::int64_t lo = 0, hi = 0, presentedLow = 0, presentedHigh = 0;
  if (!fid_NumberRangeOfType(row->type, &lo, &hi)) return false;
  if (row->presented != 0 && !fid_NumberRangeOfType(row->presented, &presentedLow, &presentedHigh)) return false;
  if (row->presented != 0) {
    lo = std::max(lo, presentedLow);
    hi = std::min(hi, presentedHigh);
  }
  if (low != nullptr) *low = lo;
  if (high != nullptr) *high = hi;
  return true;
}

bool dm_NumberFitsSetting(WORD id, std::int64_t value) {
  std::int64_t low = 0, high = 0;
  return dm_NumberRange(id, &low, &high) && value >= low && value <= high;
}

bool dm_ApplyOverrides(void* devmode, void* printerData, const std::vector<DcOverride>& overrides) {
  for (const DcOverride& o : overrides)
    if (!ApplyOverride(devmode, printerData, o)) return false;
  return true;
}

WORD dm_AgreePaperFields(DddContext* context, HANDLE printer, void* devmode, void* printerData,
                         const std::vector<DcOverride>& overrides) {
  // The code or the form name set alone brings the other (and the size)
  // along, as a merge does; both set are taken as they are.
  bool code = false, form = false;
  for (const DcOverride& o : overrides) {
    code = code || o.id == tarncore::fid::kPaperSize;
    form = form || o.id == tarncore::fid::kFormName;
  }
  if (code == form) return 0;
  // A custom paper slot chosen by the model's code of it is named by its
  // form, as the sheet names the paper its list chose.
  std::int64_t chosen = 0;
  if (code && ReadNumber(tarncore::fid::kPaperSize, devmode, printerData, &chosen) &&
      utl_IsCustomPaperCode(static_cast<DWORD>(chosen)))
    return dm_UpdateFormName(context, printer, devmode, printerData) ? 0 : tarncore::fid::kPaperSize;
  if (dm_MergePaper(context, nullptr, devmode, printerData, printer, code ? DM_PAPERSIZE : DM_FORMNAME)) return 0;
  return code ? tarncore::fid::kPaperSize : tarncore::fid::kFormName;
}

std::vector<std::uint8_t> dm_BuildDcDevmode(HANDLE printer, const DcDevmodeRequest& request) {
  return dm_BuildCheckedDcDevmode(printer, request, nullptr);
}

std::vector<std::uint8_t> dm_BuildCheckedDcDevmode(HANDLE printer, const DcDevmodeRequest& request, WORD* refused) {
  if (refused != nullptr) *refused = 0;
  auto* info = static_cast<PRINTER_INFO_2W*>(pd_GetPrinterInfo(printer, 2));
  if (info == nullptr) return {};
  std::u16string name = info->pPrinterName != nullptr ? info->pPrinterName : u"";
  GlobalFree(info);

  DddContext* context = ddd_OpenContext(printer);
  if (context == nullptr) return {};
  std::vector<std::uint8_t> dc(tarndm::kDcDevmodeSize, 0);
  std::vector<std::uint8_t> printerData(tarndm::kPrinterDataSize, 0);
  bool ok = fid_BuildDefaults(context, dc.data(), printerData.data(), name.c_str());
  // A change the data model refuses is named like one the model does not offer.
  for (const DcOverride& o : request.overrides) {
    if (!ok) break;
    ok = ApplyOverride(dc.data(), printerData.data(), o);
    if (!ok && refused != nullptr) *refused = o.id;
  }
  if (ok) {
    const WORD paper = dm_AgreePaperFields(context, printer, dc.data(), printerData.data(), request.overrides);
    ok = paper == 0;
    if (!ok && refused != nullptr) *refused = paper;
  }
  // Checked once all are set: a value may be listed only beside another.
  // Texts are free; numbers must be among the model's options, or inside
  // the range of a range setting.
  for (const DcOverride& o : request.overrides) {
    if (!ok || refused == nullptr) break;
    if (o.type != tarndm::kTypeString &&
        !dm_ValueOfferedOnPrinter(printer, context, o.id, dc.data(), printerData.data(), kMergeForDocument)) {
      *refused = o.id;
      ok = false;
    }
  }
  ddd_CloseContext(context);
  if (!ok) return {};

  auto* pub = reinterpret_cast<DEVMODEW*>(dc.data());
  pub->dmDriverExtra = static_cast<WORD>(tarndm::kDcDriverExtra);
  const std::uint16_t marker = tarndm::kDcDevmodeMarker;
  std::memcpy(dc.data() + tarndm::kDcMarkerOffset, &marker, sizeof marker);
  std::memcpy(dc.data() + tarndm::kDcMarginRecordOffset, &request.margins, sizeof request.margins);
  std::memcpy(dc.data() + tarndm::kDcCatalogueSelectorOffset, &request.catalogueSelector,
              sizeof request.catalogueSelector);
  std::memcpy(dc.data() + tarndm::kDcColourModeLockOffset, &request.colourModeLock, sizeof request.colourModeLock);
  return dc;
}

}  // namespace tarndevmode
