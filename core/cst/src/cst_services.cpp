// The engine lives below the stores in the link order of the deliverable's
// sources but sees both: the stamp store (tarn_store) and the margin store
// (tarn_uitrays) link nothing of the engine, so the wiring lives here.
#include "tarncst/cst_services.h"

#include "tarncst/cst_engine.h"
#include "tarncst/cst_rules.h"
#include "tarnstore/stamps.h"
#include "tarnui/margins.h"

namespace {

static_assert(tarnstore::kStampDefinitionSize == tarncst::kStampDefinitionSize, "one stamp definition size");

int CountStamps(HANDLE printer, int* count, DddContext* model) { return stm_CountStamps(printer, count, model); }

int ReadStamp(HANDLE printer, const WCHAR* name, BYTE* definition, int builtinsOnly, DddContext* model) {
  return stm_ReadStamp(printer, name, reinterpret_cast<tarnstore::StampDefinition*>(definition), builtinsOnly != 0,
                       model);
}

int UserStampExists(HANDLE printer, const WCHAR* name, DddContext* model) {
  return stm_UserStampExists(printer, name, model);
}

int PaperSize(const tarnui::MarginSettings& s, WORD code, tarnui::PaperDims* out) {
  if (out == nullptr) return 0;
  const CstSettingsRef settings{s.model, s.devmode, s.printerData};
  return cst_GetPaperSize(&settings, code, &out->width, &out->length);
}

}  // namespace

void cst_InstallStoreServices() {
  const CstStampStore stamps{CountStamps, ReadStamp, UserStampExists};
  cst_SetStampStore(&stamps);
  tarnui::SetPaperSizeSource(PaperSize);
}

void cst_RemoveStoreServices() {
  cst_SetStampStore(nullptr);
  tarnui::SetPaperSizeSource(nullptr);
}
