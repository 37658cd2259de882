// Allocation, defaults of single settings and the spooler's information
// records in buffers of their own.
#include <cstring>

#include "devmode_fixture.h"
#include "tarndevmode/devmode.h"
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

}  // namespace
}  // namespace dmtest
