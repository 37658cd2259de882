// Allocation, defaults of single settings and the spooler's information
// records in buffers of their own.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "devmode_fixture.h"
#include "tarncore/data_model.h"
#include "tarncore/fid.h"
#include "tarncore/fid_number.h"
#include "tarndevmode/dc_devmode.h"
#include "tarndevmode/devmode.h"
#include "tarndm/dm_dictionary.h"
#include "tarndevmode/printer_info.h"
#include "tarnplat/winspool.h"

namespace dmtest {
namespace {

TEST(DevmodeAlloc, SizesByKind) {
  struct Row {
    int kind;
    DWORD size;
  };
  for (const Row& r : {Row{1, 1604}, Row{0, 5896}, Row{2, 5896}, Row{-1, 5896}}) {
    EXPECT_EQ(dm_DevmodeSize(r.kind), r.size) << r.kind;
    auto* a = static_cast<std::uint8_t*>(dm_AllocDevmode(r.kind));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GlobalSize(a), r.size);
    for (DWORD i = 0; i < r.size; ++i) ASSERT_EQ(a[i], 0) << i;
    std::memset(a, 0x5A, r.size);
    auto* b = static_cast<std::uint8_t*>(dm_AllocDevmode(r.kind));
    dm_CopyDevmode(b, a, r.kind);
    EXPECT_EQ(std::memcmp(a, b, r.size), 0);
    dm_ZeroDevmode(a, r.kind);
    EXPECT_EQ(a[r.size - 1], 0);
    EXPECT_EQ(a[0], 0);
    GlobalFree(a);
    GlobalFree(b);
  }
}

using DevmodeDefaultTest = DevmodeTest;

TEST_F(DevmodeDefaultTest, ApplyDefaultValueRestoresTheDefault) {
  const std::int64_t copies = Get(0x000C);  // dmCopies
  Set(0x000C, 2, copies + 5);
  EXPECT_EQ(dm_ApplyDefaultValue(model_, devmode_.data(), 0x000C, printerData_.data()), 1);
  EXPECT_EQ(Get(0x000C), copies);
}

TEST_F(DevmodeDefaultTest, ApplyDefaultValueOfASettingWithoutDefaultWritesNothing) {
  const std::vector<std::uint8_t> before = devmode_;
  EXPECT_EQ(dm_ApplyDefaultValue(model_, devmode_.data(), 0x7FFF, printerData_.data()), 1);
  EXPECT_EQ(devmode_, before);
}

TEST_F(DevmodeDefaultTest, PrinterInfoInNewBuffers) {
  auto* info = static_cast<PRINTER_INFO_2W*>(pd_GetPrinterInfo(printer_, 2));
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(Narrow(info->pPrinterName), Narrow(tarn::testing::kSamplePrinterName));
  GlobalFree(info);
  auto* driver = static_cast<DRIVER_INFO_2W*>(pd_GetPrinterDriverInfo(printer_, 2));
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(Narrow(driver->pName), Narrow(tarn::testing::kSampleDriverName));
  GlobalFree(driver);
  EXPECT_EQ(pd_GetPrinterInfo(nullptr, 2), nullptr);
}

// Every number setting of the dictionary takes a value whole or not at all:
// what dm_NumberRange gives is exactly what the setting keeps as the same
// number. Each value is judged against the data model itself: written
// straight into a copy of the defaults and read back, a value that comes
// back as another number (65539 as 3 in two bytes, 300 as 44 in a byte)
// would wrap, and a change to it must be refused, leaving the settings as
// they were; one that comes back as itself and lies in the range is taken.
TEST_F(DevmodeDefaultTest, EveryNumberSettingTakesAValueWholeOrRefusesIt) {
  // Whether `value` written into copies of the defaults reads back as itself
  // (the plain 32-bit integer type counts either reading of its bits).
  const auto readsBackAsItself = [this](WORD id, WORD type, std::int64_t value) {
    std::vector<std::uint8_t> devmode = devmode_, printerData = printerData_;
    tarncore::FidValueHolder holder;
    holder.SetRaw(static_cast<std::uint64_t>(value));
    if (fid_SetValue(id, devmode.data(), printerData.data(), type, fid_ValueSize(holder.bytes, type, -1),
                     holder.bytes) != tarndm::kDmaOk)
      return false;
    std::int64_t held = 0;
    if (!fid_GetNumber(id, devmode.data(), printerData.data(), &held)) return false;
    return held == value || (type == tarndm::kTypeInt32 && static_cast<std::uint32_t>(held) == value);
  };
  int numbers = 0, wraps = 0;
  for (const tarndm::FidRangeRow* range = dmr_RangeTable(); range->rows != nullptr; ++range) {
    for (const tarndm::FidItemRow* row = range->rows; row->id != 0; ++row) {
      const WORD id = static_cast<WORD>(row->id);
      const WORD type = row->presented != 0 ? row->presented : row->type;
      std::int64_t low = 0, high = 0;
      if (type == tarndm::kTypeString || type == tarndm::kTypeLogFont) {
        EXPECT_FALSE(tarndevmode::dm_NumberRange(id, &low, &high)) << id;
        continue;
      }
      ASSERT_TRUE(tarndevmode::dm_NumberRange(id, &low, &high)) << id;
      ++numbers;
      std::int64_t current = 0;
      ASSERT_TRUE(fid_GetNumber(id, devmode_.data(), printerData_.data(), &current)) << id;
      std::vector<std::int64_t> values = {low, high, low - 1, high + 1};
      for (int bits : {8, 16, 32}) {
        values.push_back(current + (std::int64_t{1} << bits));
        values.push_back(current - (std::int64_t{1} << bits));
      }
      for (std::int64_t value : values) {
        SCOPED_TRACE("setting " + std::to_string(id) + " = " + std::to_string(value));
        const bool inRange = value >= low && value <= high;
        const bool whole = readsBackAsItself(id, type, value);
        // Nothing the setting would keep as another number lies in range...
        if (!inRange) {
          EXPECT_FALSE(whole) << "the setting keeps it, but the range " << low << " to " << high << " leaves it out";
          ++wraps;
        }
        EXPECT_EQ(inRange, tarndevmode::dm_NumberFitsSetting(id, value));
        tarndevmode::DcOverride change{};
        ASSERT_TRUE(tarndevmode::dm_OverrideFor(id, value, &change));
        std::vector<std::uint8_t> devmode = devmode_, printerData = printerData_;
        const bool applied = tarndevmode::dm_ApplyOverrides(devmode.data(), printerData.data(), {change});
        // ...and a change is taken exactly when the value comes back whole.
        EXPECT_EQ(inRange && whole, applied);
        if (!inRange) {
          EXPECT_TRUE(devmode == devmode_ && printerData == printerData_) << "changed though refused";
        }
        if (!applied) continue;
        std::int64_t held = 0;
        ASSERT_TRUE(fid_GetNumber(id, devmode.data(), printerData.data(), &held));
        EXPECT_TRUE(held == value || (type == tarndm::kTypeInt32 && static_cast<std::uint32_t>(held) == value));
      }
    }
  }
  EXPECT_GT(numbers, 1000);
  EXPECT_GT(wraps, 0);
}

}  // namespace
}  // namespace dmtest
