/*
 * Publishes a constant table of the library's functions, which callers reach through one exported
 * getter.
 */
#include "tarndm/dm_entries.h"

#include "tarnplat/wintypes.h"

namespace {

// The initialisers are positional, so their order must match the members of DriverEntries. The
// table is constant and lives as long as the library is loaded.
constexpr tarndm::DriverEntries kEntries{
    sizeof(tarndm::DriverEntries),
    &dma_GetValue,
    &dma_SetValue,
    &tarndm::dma_LookupId,
    &tarndm::dma_TypeSize,
    &tarndm::dma_RangeTable,
    &tarndm::dma_RangeCount,
    &tarndm::dma_IdMapRanges,
    &tarndm::dma_IsWriteOnlyId,
    &tarndm::dma_OrientMarginRecord,
    &tarndm::dma_UserSettingHeadFields,
    &tarndm::dma_UserSettingFirstGroup,
    &tarndm::dma_UserSettingSecondGroup,
    &tarndm::dma_UpgradeUserSettingInfo,
    &tarndm::dma_WriteAll,
    &tarndm::dma_ReadWholeFile,
};

}  // namespace

TARN_EXPORT const tarndm::DriverEntries* dma_GetDriverEntries() { return &kEntries; }
