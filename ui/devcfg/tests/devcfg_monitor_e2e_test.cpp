// Device configuration over the real language monitor: a queue on a USB-like
// local port of the spooler's stand-in, whose driver names libtarnlm.so as
// its monitor, and the printer simulator behind the port. The spooler hands
// the "LM_..." value names it does not hold to the monitor, which asks the
// simulated printer for its device ID; what the printer reports (its trays,
// their paper and media, its options, its model) comes back as the query's
// setting values. The outside library is never involved.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tarncore/fid.h"
#include "tarndefaults/fid_defaults.h"
#include "tarndm/dm_core.h"
#include "tarnmodelctx/ddd_context.h"
#include "tarnmodelctx/testing/sample_driver.h"
#include "tarnplat/tarnspool.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/winspool.h"
#include "tarnsim/device_id.h"
#include "tarnsim/server.h"
#include "tarnsim/sts.h"
#include "tarnui/devcfg.h"
#include "tarnui/trays.h"

// The monitor's own test helpers: its driver installed, the simulator started.
#include "tarnplat/tarnplat.h"
#include "monitored_driver.h"
#include "sim_peer.h"

using namespace tarnui;
using tarn::testing::ReadTextFile;

namespace {

constexpr const char16_t* kPrinter = u"Desk TQ820";
constexpr const char16_t* kPort = u"USB001";
constexpr WORD kLangId = 1033;

// Settings the sample model's rules give.
constexpr WORD kFidHardDisk = 0x1003;
constexpr WORD kFidSystemName = 8302;
constexpr WORD kFidCapacityLevel = 8307;
constexpr WORD kFidTrayEx1 = 8308;
// Paper codes and media codes of the sample model.
constexpr std::uint64_t kPaperA4 = 9;
constexpr std::uint64_t kPaperA5 = 11;
constexpr std::uint64_t kMediaStationery = 1;
constexpr std::uint64_t kMediaTransparency = 2;
// The simulator's media key of transparencies (key 1 is plain paper).
constexpr unsigned kSimMediaTransparency = 2;
constexpr unsigned kSimSizeA5 = 3;

std::optional<ConfigSettingValue> Find(const ConfigSettingValue* list, DWORD count, WORD fid) {
  for (DWORD i = 0; i < count; ++i)
    if (list[i].functionId == fid) return list[i];
  return std::nullopt;
}

std::u16string Text(std::uint64_t value) {
  const auto* p = reinterpret_cast<const WCHAR*>(static_cast<std::uintptr_t>(value));
  return p ? std::u16string(p) : std::u16string(u"(null)");
}

class DevConfigRealMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    // The model whose rules and trays the query follows.
    ASSERT_EQ(driver_.Install(), "");
    std::string errors;
    const std::string source = ReadTextFile(TARN_DEVCFG_MODEL_SOURCE);
    ASSERT_FALSE(source.empty());
    ASSERT_TRUE(driver_.Compile(source, "VTQ821N.DDD", "", &errors)) << errors;
    model_ = ddd_OpenContextForFile(driver_.PathWin(u"VTQ821N.DDD").c_str());
    ASSERT_NE(model_, nullptr);
    printerData_.assign(tarndm::kPrinterDataSize, 0);
    ASSERT_TRUE(fid_BuildDefaults(model_, nullptr, printerData_.data(), kPrinter));

    // The queue: the monitored driver on a local port the simulator serves.
    tarn_SetSpoolerCallerAdmin(1);
    std::string dir;
    tarnlm::testing::InstallMonitoredDriver(&dir);
    sim_ = tarnlm::testing::StartPrinterSim();
    ASSERT_TRUE(tarn_AddLocalPort(kPort, sim_->port(), 0));
    ASSERT_TRUE(tarn_AddPrinter(kPrinter, tarnlm::testing::kMonitoredDriver, kPort,
                                PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI, FALSE))
        << GetLastError();
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer_, nullptr));
  }
  void TearDown() override {
    if (printer_) ClosePrinter(printer_);
    tarn_ClosePrinterPorts();
    if (sim_) sim_->Stop();
    tarn_SetSpoolerCallerAdmin(-1);
    if (model_) ddd_CloseContext(model_);
  }

  int Query(DeviceConfigResult* r) {
    DeviceConfigContext c;
    c.printer = printer_;
    c.model = model_;
    c.printerData = printerData_.data();
    c.langId = kLangId;
    return dev_QueryDeviceConfiguration(c, kPort, u"Venspar TQ821 n", kPrinter, 0, nullptr, r);
  }

  tarn::testing::TempRoot root_;
  tarn::testing::SampleDriver driver_{root_, {tarn::testing::kSpoolDriverDir, true, true}};
  std::unique_ptr<tarnsim::Server> sim_;
  DddContext* model_ = nullptr;
  std::vector<BYTE> printerData_;
  HANDLE printer_ = nullptr;
};

TEST_F(DevConfigRealMonitor, WhatThePrinterReportsBecomesTheConfiguration) {
  // The printer: transparencies (A4) in the bypass tray, plain A5 in tray 1,
  // a hard disk fitted.
  tarnsim::DeviceIdFields fields;
  fields.status.tray = {
      tarnsim::StsTrayWord(1, tarnsim::kStsPaperPresent, kSimMediaTransparency, tarnsim::kStsSizeA4),
      tarnsim::StsTrayWord(2, tarnsim::kStsPaperPresent, tarnsim::kStsMediaPlain, kSimSizeA5), 0};
  fields.status.options = tarnsim::kStsOptionDuplex | tarnsim::kStsOptionHardDisk;
  sim_->printer().SetDeviceId(fields);
  ASSERT_TRUE(dev_IsLocalBidiPort(printer_, model_));

  DeviceConfigResult r;
  ASSERT_EQ(Query(&r), 1);
  // No address on this road; the community is empty, the SNMP version the
  // monitor's own.
  EXPECT_EQ(r.address.functionId, 0);
  EXPECT_EQ(r.community.functionId, kFidCommunity);
  EXPECT_EQ(Text(r.community.value), u"");
  EXPECT_EQ(r.snmpVersion.value, kSnmpVersionFromMonitor);

  // Options and other values from the printer's device ID.
  auto disk = Find(r.options, r.optionCount, kFidHardDisk);
  ASSERT_TRUE(disk.has_value());
  EXPECT_EQ(disk->value, 1u);
  auto name = Find(r.others, r.otherCount, kFidSystemName);
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(Text(name->value), u"" + std::u16string(fields.model.begin(), fields.model.end()));
  // Two trays: not three or five, and the second (tray number 2) is of the
  // small class, so its capacity value for index 1 is 0.
  EXPECT_EQ(Find(r.others, r.otherCount, kFidTrayEx1)->value, 0u);
  EXPECT_EQ(Find(r.others, r.otherCount, kFidCapacityLevel)->value, 0u);

  // The trays, in 0.1 mm, mapped onto the model's papers and media.
  std::uint16_t bypass[5], upper[5], lower[5];
  ASSERT_TRUE(dlg_GetTraySettingIds(1, bypass));
  ASSERT_TRUE(dlg_GetTraySettingIds(3, upper));
  ASSERT_TRUE(dlg_GetTraySettingIds(2, lower));
  auto value = [&](WORD fid) {
    auto v = Find(r.trays, r.trayCount, fid);
    EXPECT_TRUE(v.has_value()) << fid;
    return v ? v->value : 0xDEAD;
  };
  EXPECT_EQ(value(bypass[0]), kPaperA4);
  EXPECT_EQ(value(bypass[2]), kMediaTransparency);
  EXPECT_EQ(value(bypass[3]), 2100u);
  EXPECT_EQ(value(bypass[4]), 2970u);
  EXPECT_EQ(value(upper[0]), kPaperA5);
  EXPECT_EQ(value(upper[2]), kMediaStationery);
  EXPECT_EQ(value(upper[3]), 1480u);
  EXPECT_EQ(value(upper[4]), 2100u);
  // The printer reports no third tray: the lower cassette gets nothing.
  EXPECT_FALSE(Find(r.trays, r.trayCount, lower[0]).has_value());
  dev_FreeConfigResult(&r);
}

TEST_F(DevConfigRealMonitor, APrinterThatDoesNotAnswerGivesNoConfiguration) {
  // The simulator is gone: the monitor reports no communication, and the
  // query fails rather than reporting an empty printer.
  sim_->Stop();
  sim_.reset();
  DeviceConfigResult r;
  EXPECT_EQ(Query(&r), 0);
  EXPECT_EQ(r.trayCount, 0u);
  EXPECT_EQ(r.trays, nullptr);
  EXPECT_EQ(r.options, nullptr);
}

}  // namespace
