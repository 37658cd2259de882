// Standard TCP/IP ports opened through the monitor: the SNMP session made
// for the port's printer address, the device-ID poll by SNMP that recognises
// the printer (so its jobs are wrapped), another model, a printer that stops
// answering, and an address that changes.
#include <gtest/gtest.h>

#include <tarnplat/tarnspool.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>
#include <string>

#include "clients_fixture.h"
#include "lm_status.h"
#include "monitor_fixture.h"
#include "snmpd_peer.h"
#include "tarnsim/server.h"

namespace tarnlm::testing {
namespace {

using tarntest::PrinterSnmpd;
using tarntest::PrinterSnmpdParams;

constexpr char kPortCommunity[] = "port-community";

class SnmpPortTest : public MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    InstallSnmpLibrary(root_);
    SetTextSetting(PMC_READ_COMMUNITY_VALUE_NAME, kPortCommunity);
  }
  void StartPrinter(const std::string& deviceId = "") {
    PrinterSnmpdParams params = PrinterSnmpdParams::V1Only(kPortCommunity);
    params.deviceId = deviceId;
    net_.Start(root_, params);
  }
  PortContext* OpenTcp(const char16_t* host) {
    EXPECT_TRUE(tarn_AddTcpPort(u"IP_sim", host, 9100));
    return OpenPort(u"IP_sim", NullPortMonitor::Table());
  }
  static std::vector<DWORD> Words(PortContext* ctx) {
    DWORD w[kStatusWords];
    mon_GetPrinterStatusWords(ctx, w);
    return {w[0], w[1], w[2]};
  }

  NetworkPrinter net_;
};

TEST_F(SnmpPortTest, RecognisedPrinterIsKnownByItsDeviceId) {
  StartPrinter();
  PortContext* ctx = OpenTcp(u"127.0.0.1");
  ASSERT_NE(ctx, nullptr);
  ASSERT_NE(ctx->clients, nullptr);
  ASSERT_NE(ctx->clients->snmp, nullptr) << "made when the port was classified";
  EXPECT_STREQ(ctx->clients->address, "127.0.0.1");
  ctx->flags |= kFlagNoComm;
  EXPECT_TRUE(mon_PollDeviceId(ctx));
  EXPECT_TRUE(ctx->flags & kFlagModelKnown);
  EXPECT_FALSE(ctx->flags & kFlagNoComm);
  EXPECT_NE(ctx->modelMask, 0u);
  // The device ID was parsed: the model is a status variable now.
  StatusVariable* model = mon_FindStatusVar(var::kPrinterModel, ctx);
  ASSERT_TRUE(model && model->data);
  EXPECT_STREQ(reinterpret_cast<const char*>(model->data), "Venspar TQ820 d");
}

TEST_F(SnmpPortTest, AnotherModelIsNotRecognisedAndSaysSo) {
  StartPrinter("MFG:Other;MDL:Other Printer 9;CMD:PJL;");
  PortContext* ctx = OpenTcp(u"127.0.0.1");
  ASSERT_NE(ctx, nullptr);
  EXPECT_TRUE(mon_PollDeviceId(ctx)) << "the printer answered";
  EXPECT_FALSE(ctx->flags & kFlagModelKnown);
  EXPECT_EQ(ctx->modelMask, 0u);
  EXPECT_EQ(Words(ctx)[1], kWord1OtherModel);
  StatusVariable* model = mon_FindStatusVar(var::kPrinterModel, ctx);
  EXPECT_TRUE(!model || !model->data || std::string(reinterpret_cast<const char*>(model->data)) != "Other Printer 9")
      << "another model's name is not taken over";
}

TEST_F(SnmpPortTest, APrinterThatStopsAnsweringIsNoLongerCommunicating) {
  StartPrinter();
  PortContext* ctx = OpenTcp(u"127.0.0.1");
  ASSERT_NE(ctx, nullptr);
  ASSERT_TRUE(mon_PollDeviceId(ctx));
  net_.agent->Stop();
  EXPECT_FALSE(mon_PollDeviceId(ctx));
  EXPECT_TRUE(ctx->flags & kFlagNoComm);
  EXPECT_FALSE(ctx->flags & kFlagModelKnown);
  EXPECT_EQ(ctx->portMode, 0u) << "no job was active";
  EXPECT_EQ(Words(ctx), (std::vector<DWORD>{0, kWord1NetworkSilent, 0}));
}

TEST_F(SnmpPortTest, ANewAddressGetsANewSession) {
  StartPrinter();
  PortContext* ctx = OpenTcp(u"127.0.0.1");
  ASSERT_NE(ctx, nullptr);
  SnmpSession* first = ctx->clients->snmp;
  ASSERT_TRUE(mon_PollDeviceId(ctx));
  EXPECT_EQ(ctx->clients->snmp, first) << "same address (case aside): same session";

  tarn_DeletePort(u"IP_sim");
  ASSERT_TRUE(tarn_AddTcpPort(u"IP_sim", u"::1", 9100));
  EXPECT_TRUE(mon_PollDeviceId(ctx));
  EXPECT_STREQ(ctx->clients->address, "::1");
  ASSERT_NE(ctx->clients->snmp, nullptr);
  EXPECT_EQ(ctx->clients->snmp->addressFamily, WS_AF_INET6);
  EXPECT_TRUE(ctx->flags & kFlagModelKnown);
}

TEST_F(SnmpPortTest, WithoutTheLibraryTheTcpPrinterIsNotCommunicating) {
  std::filesystem::remove(std::filesystem::path(root_.drive_c()) / "Windows/System32/spool/DRIVERS/x64/3/libtarnsnmp.so");
  PortContext* ctx = OpenTcp(u"127.0.0.1");
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->clients->snmp, nullptr);
  EXPECT_FALSE(mon_PollDeviceId(ctx));
  EXPECT_TRUE(ctx->flags & kFlagNoComm);
}

// The printer's job table, by SNMP: rows in state 14 or 17 close their jobs
// in order; a row still printing (15) reports its job's start and ends the
// walk, so the rows behind it wait for the next pass.
TEST_F(SnmpPortTest, JobTableRowsCloseTheirJobsAndAPrintingRowEndsTheWalk) {
  StartPrinter();
  PortContext* ctx = OpenTcp(u"127.0.0.1");
  ASSERT_NE(ctx, nullptr);
  tarnsim::Printer& printer = net_.server->printer();
  struct Row {
    const char* jcid;
    DWORD jobId;
    int state;
  } rows[] = {{"JOB-A-0001", 11, tarnsim::kJobRowDone},
              {"JOB-B-0002", 12, tarnsim::kJobRowAborted},
              {"JOB-C-0003", 13, tarnsim::kJobRowPrinting},
              {"JOB-D-0004", 14, tarnsim::kJobRowDone}};
  unsigned indexC = 0;
  for (const Row& r : rows) {
    ASSERT_NE(mon_AppendJobNode(ctx, r.jobId), nullptr);
    mon_StoreJobNodeIds(ctx, r.jcid, 1);
    const unsigned index = printer.AddJobRow(r.jcid);
    if (r.state != tarnsim::kJobRowPrinting) printer.EndJobRow(index, r.state);
    if (std::string(r.jcid) == "JOB-C-0003") indexC = index;
  }
  ASSERT_TRUE(mon_TrackTcpIpJobs(ctx));
  ASSERT_NE(ctx->jobsHead, nullptr);
  EXPECT_EQ(ctx->jobsHead->jobId, 13u) << "A and B closed";
  EXPECT_STREQ(ctx->jobsHead->jcid, "") << "C has started";
  ASSERT_NE(ctx->jobsHead->next, nullptr);
  EXPECT_EQ(ctx->jobsHead->next->jobId, 14u);
  EXPECT_STREQ(ctx->jobsHead->next->jcid, "JOB-D-0004") << "the walk ended at C";

  printer.EndJobRow(indexC, tarnsim::kJobRowDone);
  ASSERT_TRUE(mon_TrackTcpIpJobs(ctx));
  EXPECT_EQ(ctx->jobsHead, nullptr) << "C and then D closed";
}

// Every change of the port's flags word is atomic: two threads each turning
// their own bit on and off never lose the other's change.
TEST_F(SnmpPortTest, FlagChangesFromTwoThreadsAreNeverLost) {
  ASSERT_TRUE(tarn_AddFilePort(u"FILE_A", u"C:\\a.prn"));
  PortContext* ctx = OpenPort(u"FILE_A", NullPortMonitor::Table());
  ASSERT_NE(ctx, nullptr);
  const DWORD before = ctx->flags;
  constexpr int kRounds = 2000000;
  // Only its own thread changes a bit, so it must read back as just written;
  // a change the other thread's write overwrote shows as a mismatch.
  std::atomic<int> lost{0};
  auto toggle = [ctx, &lost](DWORD bit) {
    for (int i = 0; i < kRounds; ++i) {
      ctx->flags |= bit;
      if (!(ctx->flags & bit)) ++lost;
      ctx->flags &= ~bit;
      if (ctx->flags & bit) ++lost;
    }
    ctx->flags |= bit;
  };
  std::thread a(toggle, kFlagDiscardRest), b(toggle, kFlagResetSent);
  a.join();
  b.join();
  EXPECT_EQ(lost.load(), 0);
  EXPECT_EQ(ctx->flags.load(), before | kFlagDiscardRest | kFlagResetSent);
}

}  // namespace
}  // namespace tarnlm::testing
