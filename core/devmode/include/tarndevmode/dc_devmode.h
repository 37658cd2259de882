// Building the DEVMODE the printer-interface plug-in hands the graphics
// driver for a device context (DcDevmode, layout in tarndm/dm_core.h), for
// print hosts and tests until the plug-in's document events make it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarndm/dm_core.h"
#include "tarnplat/windows.h"

struct DddContext;

namespace tarndevmode {

// One setting to change after the defaults: FunctionID, value type and value
// (an integer, or a text for type 6), and where the setting lives
// (tarndm::StorageArea: the DEVMODE, or the printer's settings block).
struct DcOverride {
  WORD id;
  WORD type;
  std::int64_t value;
  std::u16string text;
  std::uint16_t area = tarndm::kAreaDevmode;
};

// The change of setting `id` to `value` in the value type the data model
// hands the setting out in (its presented type where it has one), with the
// setting's storage area. False when the data model's dictionary has no
// such setting.
bool dm_OverrideFor(WORD id, std::int64_t value, DcOverride* out);

// The numbers number setting `id` holds as they are: the width and sign of
// the type it is kept in and of the type it is handed out in, both. False
// for a setting the dictionary lacks, a text or a font.
bool dm_NumberRange(WORD id, std::int64_t* low, std::int64_t* high);
// Whether number setting `id` holds `value` as it is (dm_NumberRange).
bool dm_NumberFitsSetting(WORD id, std::int64_t value);

// Applies the changes in order through the data model to a driver DEVMODE
// (at least its 5896 bytes) and a settings block; false at the first change
// the data model refuses or cannot hold as given (9 for an on/off setting).
bool dm_ApplyOverrides(void* devmode, void* printerData, const std::vector<DcOverride>& overrides);

// After the changes are applied: when they set the paper code or the form
// name (not both), every field that names the paper (code, form name,
// width and length) is brought to the paper that one names. 0 when they
// agree, else the ID of the change whose paper cannot be had.
WORD dm_AgreePaperFields(DddContext* context, HANDLE printer, void* devmode, void* printerData,
                         const std::vector<DcOverride>& overrides);

struct DcDevmodeRequest {
  tarndm::DevmodeMarginRecord margins{};
  std::uint32_t catalogueSelector = 0;
  std::uint32_t colourModeLock = 0;
  std::vector<DcOverride> overrides;
};

// A DcDevmode for `printer` (opened with the spooler): the model's default
// settings of the printer's model database, the overrides applied in order
// through the data model, dmDriverExtra 5700, marker 24 and the request's
// record and words. Empty when the model cannot be opened, the defaults
// cannot be built or an override is refused. The caller's process must have
// the data model wired (fid_* reach a data-model core or library).
std::vector<std::uint8_t> dm_BuildDcDevmode(HANDLE printer, const DcDevmodeRequest& request);
// As above, and every override of a setting the model describes must then
// pass the DEVMODE check of its value (fid_CheckValue, ordinary check): a
// value the model does not list is refused when it is set, not when a job
// meets it. Empty, with the refused setting's ID in *refused (0 for any other
// failure), when one does not, or when the data model refuses to set it, or
// (the paper code or form name) the paper it names cannot be had.
std::vector<std::uint8_t> dm_BuildCheckedDcDevmode(HANDLE printer, const DcDevmodeRequest& request, WORD* refused);

}  // namespace tarndevmode
