// The core's way to the data model: every lookup goes through the installed
// table. Nothing here falls back on a data model of the core's own.
#include "tarncore/data_model.h"

#include "tarncore/fid.h"
#include "tarncore/trace.h"

namespace {

// Forwards data-model operations to the function table that was last installed. Each wrapper
// fetches its entry through one helper at every call, so a newly installed table takes effect at
// once. If the table or the entry is absent, the wrapper returns a fallback of its own kind: a
// failure code, false, zero, an empty span or a table with nothing but its end row. Output
// parameters are not written in that case, so callers must test the result first.
constexpr tarndm::FidRangeRow kNoRanges[] = {{0, 0, 0, nullptr}};
constexpr tarndm::DmaIdRange kNoPublicNumbers[] = {{nullptr, 0, 0}};

// The installed table's operation, or null after a trace line naming it.
template <typename Fn>
Fn Operation(Fn tarndm::DriverEntries::*member, const char16_t* name) {
  // Fetched once, so the null test and the member access see the same table even if another is
  // installed meanwhile.
  const tarndm::DriverEntries* entries = fid_InstalledDataModel();
  // An entry left null in an installed table is treated just like no table at all.
  const Fn fn = entries != nullptr ? entries->*member : nullptr;
  if (fn == nullptr) trc_Printf(u"%s without a data model installed", name);
  return fn;
}

}  // namespace

std::uint16_t dmr_LookupId(std::uint16_t id, void* devmode, void* printerData, tarndm::LookupResult* out) {
  const auto fn = Operation(&tarndm::DriverEntries::lookupId, u"dma_LookupId");
  return fn != nullptr ? fn(id, devmode, printerData, out) : std::uint16_t{tarndm::kDmaFailed};
}

bool dmr_TypeSize(std::uint16_t id, std::uint16_t type, std::uint32_t* width) {
  const auto fn = Operation(&tarndm::DriverEntries::typeSize, u"dma_TypeSize");
  return fn != nullptr && fn(id, type, width);
}

// Never null when nothing is installed: fid_SettingsEqual walks the rows until one has null rows,
// without testing the table itself, and the fallback's single row ends that walk at once.
const tarndm::FidRangeRow* dmr_RangeTable() {
  const auto fn = Operation(&tarndm::DriverEntries::rangeTable, u"dma_RangeTable");
  return fn != nullptr ? fn() : kNoRanges;
}

// The fallback is 0 although dmr_RangeTable then still returns a row, because that row is only the
// end mark.
std::size_t dmr_RangeCount() {
  const auto fn = Operation(&tarndm::DriverEntries::rangeCount, u"dma_RangeCount");
  return fn != nullptr ? fn() : 0;
}

const tarndm::DmaIdRange* dmr_IdMapRanges() {
  const auto fn = Operation(&tarndm::DriverEntries::idMapRanges, u"dma_IdMapRanges");
  return fn != nullptr ? fn() : kNoPublicNumbers;
}

// False can also mean that no table could be asked, not just that the ID is readable.
bool dmr_IsWriteOnlyId(std::uint16_t dmaId) {
  const auto fn = Operation(&tarndm::DriverEntries::isWriteOnlyId, u"dma_IsWriteOnlyId");
  return fn != nullptr && fn(dmaId);
}

int dmr_OrientMarginRecord(int direction, int orientation, const LONG in[4], LONG out[4]) {
  const auto fn = Operation(&tarndm::DriverEntries::orientMarginRecord, u"dma_OrientMarginRecord");
  return fn != nullptr ? fn(direction, orientation, in, out) : static_cast<int>(DMA_ERR_FAILED);
}

// An empty span lets a caller loop over the fields without a special case.
std::span<const tarndm::UserSettingField> dmr_UserSettingHeadFields() {
  const auto fn = Operation(&tarndm::DriverEntries::userSettingHeadFields, u"dma_UserSettingHeadFields");
  return fn != nullptr ? fn() : std::span<const tarndm::UserSettingField>{};
}

std::span<const tarndm::UserSettingField> dmr_UserSettingFirstGroup() {
  const auto fn = Operation(&tarndm::DriverEntries::userSettingFirstGroup, u"dma_UserSettingFirstGroup");
  return fn != nullptr ? fn() : std::span<const tarndm::UserSettingField>{};
}

std::span<const tarndm::UserSettingField> dmr_UserSettingSecondGroup() {
  const auto fn = Operation(&tarndm::DriverEntries::userSettingSecondGroup, u"dma_UserSettingSecondGroup");
  return fn != nullptr ? fn() : std::span<const tarndm::UserSettingField>{};
}

bool dmr_UpgradeUserSettingInfo(const void* record, BYTE* out, bool accountFlag) {
  const auto fn = Operation(&tarndm::DriverEntries::upgradeUserSettingInfo, u"dma_UpgradeUserSettingInfo");
  return fn != nullptr && fn(record, out, accountFlag);
}

bool dmr_WriteAll(HANDLE file, const void* data, DWORD size) {
  const auto fn = Operation(&tarndm::DriverEntries::writeAll, u"dma_WriteAll");
  return fn != nullptr && fn(file, data, size);
}

// The fallback is the file-read error rather than a general failure, and neither image nor size is
// set with it.
LONG dmr_ReadWholeFile(LPCWSTR path, DWORD maxSize, BYTE** image, DWORD* size) {
  const auto fn = Operation(&tarndm::DriverEntries::readWholeFile, u"dma_ReadWholeFile");
  return fn != nullptr ? fn(path, maxSize, image, size) : DMA_ERR_FILE_READ;
}
