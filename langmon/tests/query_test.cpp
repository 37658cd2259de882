// The service tag and the display language asked of a USB printer (the
// simulator) over the back channel through the value-name commands, with
// their statuses.
#include <gtest/gtest.h>

#include <tarnplat/tarnspool.h>

#include <cstring>
#include <memory>
#include <string>

#include "lm_clients.h"
#include "monitor_fixture.h"
#include "sim_peer.h"

namespace tarnlm::testing {
namespace {

// Runs the monitor over the real port monitor of a local USB001 port whose other end is the
// printer simulator, so an answer has to travel the whole back channel.
class QueryTest : public MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    sim_ = StartPrinterSim();
    ASSERT_TRUE(tarn_AddLocalPort(u"USB001", sim_->port(), 0));
    HANDLE pmHandle = nullptr;
    const MONITOR2* pm = tarn_GetPortMonitor(u"USB001", &pmHandle);
    ASSERT_NE(pm, nullptr);
    ctx_ = OpenPort(u"USB001", *pm, pmHandle, u"Office TQ820");
    ASSERT_NE(ctx_, nullptr);
  }
  void TearDown() override {
    // The monitor's side is torn down first, while the simulator still runs at the other end of
    // the port.
    MonitorFixture::TearDown();
    sim_->Stop();
  }
  // The command's answer bytes (a 16-byte buffer) and the count returned.
  std::string Ask(const char16_t* command, DWORD* got = nullptr) {
    // A writable copy, because the call takes a non-const name.
    std::u16string name = command;
    char out[16];
    // The filler shows which bytes the monitor wrote: a zero in the answer was put there by the
    // call.
    std::memset(out, 0x5A, sizeof out);
    DWORD n = 0;
    SetLastError(0);
    // These commands report failure with ERROR_INVALID_PARAMETER even when the buffer has been
    // filled, so the outcome must be read with the matching status command.
    EXPECT_FALSE(mon_GetPrinterDataFromPort(ctx_, 0, name.data(), nullptr, 0, reinterpret_cast<LPWSTR>(out),
                                            sizeof out, &n));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    if (got) *got = n;
    return std::string(out, sizeof out);
  }
  DWORD Status(const char16_t* command) {
    DWORD v = 0;
    std::memcpy(&v, Ask(command).data(), sizeof v);
    return v;
  }

  std::unique_ptr<tarnsim::Server> sim_;
  PortContext* ctx_ = nullptr;
};

TEST_F(QueryTest, ServiceTagAndDisplayLanguageFromTheBackChannel) {
  // Must come before the first request, which changes the status.
  EXPECT_EQ(Status(kCmdServiceTagStatus), kQueryNoChannel) << "not asked yet";
  const std::string tag = Ask(kCmdServiceTag);
  EXPECT_EQ(std::string(tag.c_str()), "TQ82001");
  // The tag has seven characters, so index 7 must hold a written terminator, not the filler.
  EXPECT_EQ(tag[7], '\0');
  EXPECT_EQ(Status(kCmdServiceTagStatus), kQueryAnswered);

  const std::string lang = Ask(kCmdDisplayLang);
  WORD id = 0;
  std::memcpy(&id, lang.data(), sizeof id);
  EXPECT_EQ(id, 1) << "English";
  EXPECT_EQ(Status(kCmdDisplayLangStatus), kQueryAnswered);
}

TEST_F(QueryTest, AJobListedAnswersNothing) {
  // One listed job is enough to keep the query from being answered. The tag's eight bytes are then
  // zeroed, and the status differs from the one before a first request.
  ASSERT_NE(mon_AppendJobNode(ctx_, 5), nullptr);
  const std::string tag = Ask(kCmdServiceTag);
  EXPECT_EQ(tag.substr(0, 8), std::string(8, '\0'));
  EXPECT_EQ(Status(kCmdServiceTagStatus), kQueryNoAnswer);
}

}  // namespace
}  // namespace tarnlm::testing
