// The simulator on a loopback port: jobs logged byte for byte, replies on
// the job's connection, the device-ID side command and the drop knob.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "pxl_job.h"
#include "sim_client.h"
#include "tarnsim/pjl_reply.h"
#include "tarnsim/pjl_stream.h"
#include "tarnsim/server.h"
#include "tarnsim/sts.h"

namespace tarnsim {
namespace {

using namespace std::chrono_literals;
using test::Client;
using test::ReadFile;

const std::string kServerUelText(kUel);
const std::string kName = "03544553540000BB3D0001E240";

std::string ServerHeader(const std::string& name) {
  return kServerUelText + "@PJL USTATUS DEVICE=ON\r\n@PJL USTATUS JOB=ON\r\n@PJL USTATUS PAGE=ON\r\n" +
         "@PJL INFO STATUS\r\n@PJL JOB NAME=\"" + name + "\"\r\n";
}

std::string ServerTrailer(const std::string& name) {
  return kServerUelText + "@PJL EOJ NAME=\"" + name + "\"\r\n" + kServerUelText;
}

// Language data holding every byte value, some of them several times.
std::string Body(std::size_t size) {
  std::string body = "@PJL ENTER LANGUAGE=PCLXL\r\n";
  for (std::size_t i = 0; body.size() < size; ++i) body += static_cast<char>(i * 7 % 256);
  return body;
}

class ServerTest : public ::testing::Test {
 protected:
  void StartServer(std::uint64_t dropAfter = 0, unsigned dropConnections = 1) {
    ServerOptions options;
    options.logFolder = folder_.path() / "log";
    options.dropAfter = dropAfter;
    options.dropConnections = dropConnections;
    server_ = std::make_unique<Server>(options);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    ASSERT_NE(0, server_->port());
  }

  std::string Logged(const JobRecord& job) { return ReadFile(server_->logFolder() / job.file); }
  std::string Index() { return ReadFile(server_->logFolder() / kJobIndexName); }

  test::ScratchFolder folder_;
  std::unique_ptr<Server> server_;
};

TEST_F(ServerTest, AJobIsLoggedByteForByteAndAnswered) {
  StartServer();
  const std::string job = ServerHeader(kName) + Body(70000) + ServerTrailer(kName);
  Client client(server_->port());
  ASSERT_TRUE(client.connected());
  for (std::size_t at = 0; at < job.size(); at += 3001) ASSERT_TRUE(client.Send(job.substr(at, 3001)));
  client.EndSending();

  const std::string expected =
      InfoStatusReply(DeviceStatus{}) + UstatusJobStartReply(kName) + UstatusJobEndReply(kName, 0);
  EXPECT_EQ(expected, client.ReadToClose());
  EXPECT_TRUE(client.closed());

  const auto jobs = server_->WaitForJobs(1, test::kEventLimit);
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ(1u, jobs[0].number);
  EXPECT_EQ("job-0001.prn", jobs[0].file);
  EXPECT_EQ(job.size(), jobs[0].bytes);
  EXPECT_EQ(JobEnd::kClosed, jobs[0].end);
  EXPECT_TRUE(Logged(jobs[0]) == job) << "the logged job differs from the one sent";
  EXPECT_EQ("1\tjob-0001.prn\t" + std::to_string(job.size()) + "\tclosed\n", Index());
}

TEST_F(ServerTest, JobRepliesComeAtJobStartAndAtItsEnd) {
  StartServer();
  Client client(server_->port());
  ASSERT_TRUE(client.Send(ServerHeader(kName) + Body(1000)));
  // Answered while the job is still open.
  const std::string start = InfoStatusReply(DeviceStatus{}) + UstatusJobStartReply(kName);
  EXPECT_EQ(start, client.Read(start.size()));

  ASSERT_TRUE(client.Send(ServerTrailer(kName)));
  const std::string end = UstatusJobEndReply(kName, 0);
  EXPECT_EQ(end, client.Read(end.size()));
  EXPECT_TRUE(server_->Jobs().empty());  // the connection is still open
  client.EndSending();
  EXPECT_EQ("", client.ReadToClose());
  ASSERT_EQ(1u, server_->WaitForJobs(1, test::kEventLimit).size());
}

TEST_F(ServerTest, DeviceStatusChangesReachConnectionsThatAskedForThem) {
  StartServer();
  Client asked(server_->port());
  Client notAsked(server_->port());
  ASSERT_TRUE(asked.Send("@PJL USTATUS DEVICE=ON\r\n@PJL INFO STATUS\r\n"));
  ASSERT_TRUE(notAsked.Send("@PJL INFO STATUS\r\n"));
  const std::string ready = InfoStatusReply(DeviceStatus{});
  ASSERT_EQ(ready, asked.Read(ready.size()));  // both requests were read
  ASSERT_EQ(ready, notAsked.Read(ready.size()));

  const DeviceStatus offline{10002, "OFFLINE", false};
  server_->printer().SetStatus(offline);
  const std::string reply = UstatusDeviceReply(offline);
  EXPECT_EQ(reply, asked.Read(reply.size()));
  notAsked.EndSending();
  EXPECT_EQ("", notAsked.ReadToClose());
}

TEST_F(ServerTest, DeviceIdSideCommandIsAnsweredAndNotLogged) {
  StartServer();
  DeviceIdFields fields;
  fields.status.statusCode = 42;
  fields.model = "Other Model";
  server_->printer().SetDeviceId(fields);
  struct Case {
    const char* command;
    std::string answer;
  };
  const Case cases[] = {
      {"TARNSIM DEVICEID\r\n", BuildDeviceId(fields)},
      {"TARNSIM DEVICEID\n", BuildDeviceId(fields)},
      {"TARNSIM DEVICEID", BuildDeviceId(fields)},  // ended by the sender's close
      {"TARNSIM STATUS\n", std::string(kSideUnknownAnswer)},
  };
  for (const Case& c : cases) {
    Client client(server_->port());
    ASSERT_TRUE(client.Send(c.command));
    if (std::string_view(c.command).back() != '\n') client.EndSending();
    EXPECT_EQ(c.answer, client.ReadToClose()) << c.command;
    EXPECT_TRUE(client.closed());
  }
  // An over-long command line is not waited for.
  Client longLine(server_->port());
  ASSERT_TRUE(longLine.Send("TARNSIM " + std::string(kMaxSideCommand + 10, 'D')));
  EXPECT_EQ(std::string(kSideUnknownAnswer), longLine.ReadToClose());

  // A job that merely begins like a side command is a job.
  Client job(server_->port());
  ASSERT_TRUE(job.Send("TARNSIX"));
  job.EndSending();
  EXPECT_EQ("", job.ReadToClose());
  const auto jobs = server_->WaitForJobs(1, test::kEventLimit);
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ("TARNSIX", Logged(jobs[0]));
}

TEST_F(ServerTest, ASenderThatNeverReadsItsRepliesStillHasItsJobRead) {
  StartServer();
  std::string job;
  // Its replies are four times its size: more than the bound and the
  // connection's buffers together.
  while (job.size() < 3 * kMaxUnsentReplies / 2) job += "@PJL INFO STATUS\r\n";
  Client client(server_->port());
  ASSERT_TRUE(client.Send(job));
  client.EndSending();
  // Over a megabyte of command lines under the sanitizers on a busy machine:
  // the wait ends as soon as the job is logged.
  const auto jobs = server_->WaitForJobs(1, test::kEventLimit);
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ(job.size(), jobs[0].bytes);
  EXPECT_EQ(JobEnd::kClosed, jobs[0].end);
  const std::string replies = client.ReadToClose();
  EXPECT_EQ(0u, replies.find(InfoStatusReply(DeviceStatus{})));
  EXPECT_LT(replies.size(), job.size() / 18 * InfoStatusReply(DeviceStatus{}).size());
}

// The stop knob: a printer that hangs once a job has sent it N bytes (0: at
// once) reads nothing more and answers nothing, not even its device ID; its
// connections stay open until the simulator stops.
TEST_F(ServerTest, AStoppedPrinterReadsAndAnswersNothingMore) {
  // Within the USTATUS lines: no reply is owed for what it read.
  for (const std::uint64_t n : {std::uint64_t{0}, std::uint64_t{40}}) {
    SCOPED_TRACE(n);
    server_.reset();
    ServerOptions options;
    options.logFolder = folder_.path() / ("stop" + std::to_string(n));
    options.stopAfter = n;
    server_ = std::make_unique<Server>(options);
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
    const std::string job = ServerHeader(kName) + Body(1000);  // fits in the socket buffers
    Client client(server_->port());
    ASSERT_TRUE(client.Send(job));
    EXPECT_TRUE(test::WaitFor([&] { return server_->Stopped(); }));
    Client asking(server_->port());
    ASSERT_TRUE(asking.Send("TARNSIM DEVICEID\n"));
    asking.EndSending();
    server_->Stop();
    EXPECT_EQ("", asking.ReadToClose());
    EXPECT_EQ("", client.ReadToClose());
    const std::vector<JobRecord> jobs = server_->Jobs();
    if (n == 0) {
      EXPECT_TRUE(jobs.empty()) << "it never read a byte";
    } else {
      ASSERT_EQ(1u, jobs.size());
      EXPECT_EQ(JobEnd::kStopped, jobs[0].end);
      EXPECT_EQ(n, jobs[0].bytes);
      EXPECT_TRUE(Logged(jobs[0]) == job.substr(0, n));
    }
  }
}

TEST_F(ServerTest, DropAfterNBytesClosesTheConnectionWithExactlyNLogged) {
  struct Case {
    std::uint64_t n;
    std::string job;
  };
  const std::string big = ServerHeader(kName) + Body(200000) + ServerTrailer(kName);
  const Case cases[] = {
      {1, big}, {9, big}, {100, big}, {150000, big},
      {3, "TARNS and more"},  // dropped while its kind is not known yet
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    server_.reset();
    StartServer(c.n);
    {
      Client client(server_->port());
      client.Send(c.job);  // may fail once the simulator has closed
      client.ReadToClose();  // replies to what came before the drop may arrive
      EXPECT_TRUE(client.closed());
    }
    const auto jobs = server_->WaitForJobs(1, test::kEventLimit);
    ASSERT_EQ(1u, jobs.size());
    EXPECT_EQ(JobEnd::kDropped, jobs[0].end);
    EXPECT_EQ(c.n, jobs[0].bytes);
    EXPECT_TRUE(Logged(jobs[0]) == c.job.substr(0, c.n));
    EXPECT_NE(std::string::npos, Index().find("\tdropped\n"));

    // Only the first connection is dropped.
    Client again(server_->port());
    ASSERT_TRUE(again.Send(c.job));
    again.EndSending();
    again.ReadToClose();
    const auto both = server_->WaitForJobs(2, test::kEventLimit);
    ASSERT_EQ(2u, both.size());
    EXPECT_EQ(JobEnd::kClosed, both[1].end);
    EXPECT_EQ(c.job.size(), both[1].bytes);
  }
}

TEST_F(ServerTest, DropEveryConnectionWhenAsked) {
  StartServer(10, 0);
  for (int i = 0; i < 3; ++i) {
    Client client(server_->port());
    client.Send(ServerHeader(kName));
    client.ReadToClose();
    EXPECT_TRUE(client.closed());
  }
  const auto jobs = server_->WaitForJobs(3, test::kEventLimit);
  ASSERT_EQ(3u, jobs.size());
  for (const JobRecord& j : jobs) {
    EXPECT_EQ(JobEnd::kDropped, j.end);
    EXPECT_EQ(10u, j.bytes);
  }
}

TEST_F(ServerTest, StoppingEndsOpenJobsAndEmptyConnectionsAreJobs) {
  StartServer();
  {
    Client empty(server_->port());
    empty.EndSending();
    EXPECT_EQ("", empty.ReadToClose());
  }
  ASSERT_EQ(1u, server_->WaitForJobs(1, test::kEventLimit).size());
  Client open(server_->port());
  ASSERT_TRUE(open.Send(ServerHeader(kName)));
  const std::string start = InfoStatusReply(DeviceStatus{}) + UstatusJobStartReply(kName);
  ASSERT_EQ(start, open.Read(start.size()));
  server_->Stop();
  EXPECT_EQ("", open.ReadToClose());
  EXPECT_TRUE(open.closed());
  const auto jobs = server_->Jobs();
  ASSERT_EQ(2u, jobs.size());
  EXPECT_EQ(0u, jobs[0].bytes);
  EXPECT_EQ(JobEnd::kClosed, jobs[0].end);
  EXPECT_EQ(JobEnd::kStopped, jobs[1].end);
  EXPECT_EQ(ServerHeader(kName), Logged(jobs[1]));
}


// A side command's answer.
std::string Side(std::uint16_t port, const std::string& line) {
  Client client(port);
  client.Send(line + "\n");
  return client.ReadToClose();
}

TEST_F(ServerTest, AThreePagePclXlJobIsAnsweredPageByPage) {
  StartServer();
  Client client(server_->port());
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.Send(ServerHeader(kName) + "@PJL ENTER LANGUAGE=PCLXL\r\n" + test::PxlStream(3) + ServerTrailer(kName)));
  client.EndSending();
  EXPECT_EQ(InfoStatusReply(DeviceStatus{}) + UstatusJobStartReply(kName) + UstatusPageReply(1) +
                UstatusPageReply(2) + UstatusPageReply(3) + UstatusJobEndReply(kName, 3),
            client.ReadToClose());
  EXPECT_EQ(3u, server_->printer().Info().pageCount);
}

TEST_F(ServerTest, TheSplitKnobSendsEachReplyInTwoPieces) {
  StartServer();
  const std::string ask = kServerUelText + "@PJL INFO STATUS\r\n@PJL INFO SERVICETAG\r\n";
  const std::string status = InfoStatusReply(DeviceStatus{});
  const std::string tag = InfoServiceTagReply("TQ82001");
  {
    // A pause of a minute: only the first piece comes while it looks. The
    // look for more is short, but what it could see would already be there
    // with the first piece when the knob does not hold the rest back.
    ASSERT_EQ(std::string(kSideOk), Side(server_->port(), "TARNSIM SET SPLIT=9 SPLITPAUSE=60000"));
    Client client(server_->port());
    ASSERT_TRUE(client.Send(ask));
    EXPECT_EQ(status.substr(0, 9), client.Read(9));
    EXPECT_EQ("", client.Read(status.size(), 500));
  }
  // With a short pause the rest follows, each reply's pieces in order.
  ASSERT_EQ(std::string(kSideOk), Side(server_->port(), "TARNSIM SET SPLITPAUSE=50"));
  Client client(server_->port());
  ASSERT_TRUE(client.Send(ask));
  EXPECT_EQ(status + tag, client.Read(status.size() + tag.size()));
}

TEST_F(ServerTest, AToolBoxConnectionStaysOpenThroughKeepAlives) {
  StartServer();
  const std::string keepAlive = kServerUelText + "@PJL" + kServerUelText;
  Client client(server_->port());
  ASSERT_TRUE(client.Send(kServerUelText + "@PJL INFO STATUS\r\n" + kServerUelText));
  const std::string status = InfoStatusReply(DeviceStatus{});
  EXPECT_EQ(status, client.Read(status.size()));
  // One at a time, each counted before the next goes.
  for (unsigned i = 1; i <= 3; ++i) {
    ASSERT_TRUE(client.Send(keepAlive));
    EXPECT_TRUE(test::WaitFor([&] { return server_->KeepAlives() >= i; }));
  }
  EXPECT_EQ(3u, server_->KeepAlives());
  // Nothing was answered to them and the session goes on.
  ASSERT_TRUE(client.Send(kServerUelText + "@PJL ECHO still here\r\n" + kServerUelText));
  EXPECT_EQ(EchoReply("still here"), client.Read(EchoReply("still here").size()));
  EXPECT_TRUE(server_->Jobs().empty());
}

TEST_F(ServerTest, ListensOnIpv6LoopbackWhenAsked) {
  ServerOptions options;
  options.logFolder = folder_.path() / "log6";
  options.ipv6 = true;
  server_ = std::make_unique<Server>(options);
  std::string error;
  ASSERT_TRUE(server_->Start(&error)) << error;
  for (bool ipv6 : {false, true}) {
    Client client(server_->port(), ipv6);
    ASSERT_TRUE(client.connected()) << (ipv6 ? "[::1]" : "127.0.0.1");
    ASSERT_TRUE(client.Send(kServerUelText + "@PJL INFO SERVICETAG\r\n"));
    client.EndSending();
    EXPECT_EQ(InfoServiceTagReply("TQ82001"), client.ReadToClose());
  }
  EXPECT_EQ(2u, server_->WaitForJobs(2, test::kEventLimit).size());
  // Without it, [::1] is not served.
  StartServer();
  EXPECT_FALSE(Client(server_->port(), true).connected());
}

TEST_F(ServerTest, AGetPjlExchangeIsAnsweredBeforeTheClientCloses) {
  StartServer();
  server_->printer().UpdateInfo([](PrinterInfo& i) { i.displayLanguage = "JAPANESE"; });
  Client client(server_->port());
  ASSERT_TRUE(client.Send(kServerUelText + "@PJL INFO SERVICETAG\r\n@PJL DINQUIRE LANG\r\n" + kServerUelText));
  const std::string expected = InfoServiceTagReply("TQ82001") + InquireReply(kReplyDinquire, "LANG", "JAPANESE");
  EXPECT_EQ(expected, client.Read(expected.size()));
}

TEST_F(ServerTest, SetSideCommandChangesFieldsFromAnotherProcess) {
  StartServer();
  struct Case {
    std::string line;
    std::string answer;
  };
  const Case cases[] = {
      {"TARNSIM SET CODE=40000 DISPLAY=\"PAPER JAM\" ONLINE=FALSE", "OK\n"},
      {"TARNSIM SET FREEUNITS=2 UNITSIZE=16", "OK\n"},
      {"TARNSIM SET FREEUNITS=300", "ERROR bad value for FREEUNITS\n"},
      {"TARNSIM SET CODE=10001 BOGUS=1", "ERROR unknown name BOGUS\n"},  // nothing of it applied
      {"TARNSIM SET CODE", "ERROR no value for CODE\n"},
      {"TARNSIM SET ", "ERROR nothing to set\n"},
      {"TARNSIM CANCEL", "OK\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, Side(server_->port(), c.line)) << c.line;
  EXPECT_EQ((DeviceStatus{40000, "PAPER JAM", false}), server_->printer().Status());
  const StsFields sts = server_->printer().DeviceId().status;
  EXPECT_EQ(2, sts.bufferFreeUnits);
  EXPECT_EQ(16, sts.bufferUnitSize);
  // The device ID carries the low free units.
  StsFields expected;
  expected.bufferFreeUnits = 2;
  expected.bufferUnitSize = 16;
  EXPECT_NE(std::string::npos, Side(server_->port(), "TARNSIM DEVICEID").find(StsText(EncodeSts(expected))));
  EXPECT_TRUE(server_->Jobs().empty());
}

TEST_F(ServerTest, ACancelFromAnotherProcessReachesTheJobsPrinting) {
  StartServer();
  Client client(server_->port());
  ASSERT_TRUE(client.Send(ServerHeader(kName) + "@PJL ENTER LANGUAGE=PCLXL\r\n" + test::PxlStart() +
                          test::PxlPage(false)));
  const std::string before = InfoStatusReply(DeviceStatus{}) + UstatusJobStartReply(kName) + UstatusPageReply(1);
  EXPECT_EQ(before, client.Read(before.size()));
  EXPECT_EQ(std::string(kSideOk), Side(server_->port(), "TARNSIM CANCEL"));
  EXPECT_EQ(UstatusJobCanceledReply(kName, 1), client.Read(UstatusJobCanceledReply(kName, 1).size()));
}

}  // namespace
}  // namespace tarnsim
