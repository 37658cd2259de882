// The data model's lookups and tables as the driver core reaches them:
// through the table installed with fid_InstallDataModel, never through a
// copy of the data model linked into the core. With no table installed (or
// a table without the operation) each call traces it and gives the failing
// answer noted beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "tarndm/dm_entries.h"

// tarndm::dma_LookupId; 16 (kDmaFailed) without a table.
std::uint16_t dmr_LookupId(std::uint16_t id, void* devmode, void* printerData, tarndm::LookupResult* out);
// tarndm::dma_TypeSize; false without a table.
bool dmr_TypeSize(std::uint16_t id, std::uint16_t type, std::uint32_t* width);
// The dictionary's range table; without a table an empty one (its end row).
const tarndm::FidRangeRow* dmr_RangeTable();
// Ranges in the range table; 0 without a table.
std::size_t dmr_RangeCount();
// The map of public numbers; without a table an empty one (its end row).
const tarndm::DmaIdRange* dmr_IdMapRanges();
// tarndm::dma_IsWriteOnlyId; false without a table.
bool dmr_IsWriteOnlyId(std::uint16_t dmaId);
// tarndm::dma_OrientMarginRecord; DMA_ERR_FAILED (nothing written) without a table.
int dmr_OrientMarginRecord(int direction, int orientation, const LONG in[4], LONG out[4]);
// The user-setting record's field tables; empty without a table.
std::span<const tarndm::UserSettingField> dmr_UserSettingHeadFields();
std::span<const tarndm::UserSettingField> dmr_UserSettingFirstGroup();
std::span<const tarndm::UserSettingField> dmr_UserSettingSecondGroup();
// tarndm::dma_UpgradeUserSettingInfo; false without a table.
bool dmr_UpgradeUserSettingInfo(const void* record, BYTE* out, bool accountFlag);
// tarndm::dma_WriteAll; false without a table.
bool dmr_WriteAll(HANDLE file, const void* data, DWORD size);
// tarndm::dma_ReadWholeFile; DMA_ERR_FILE_READ (nothing read) without a table.
LONG dmr_ReadWholeFile(LPCWSTR path, DWORD maxSize, BYTE** image, DWORD* size);
