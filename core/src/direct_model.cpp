// The data model linked into this module, installed as the core's table when
// the module starts. The link option of tarn_core_direct names the anchor
// below, so this file is part of every module that links the library, even
// though no code calls into it.
#include "tarncore/direct_model.h"

#include "tarncore/fid.h"
#include "tarndm/dm_entries.h"

extern "C" const int tarn_DirectDataModelAnchor = 1;

void fid_InstallDirectDataModel() { fid_InstallDataModel(dma_GetDriverEntries()); }

namespace {
[[maybe_unused]] const bool g_installed = (fid_InstallDirectDataModel(), true);
}  // namespace
