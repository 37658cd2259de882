// The tarn-printer-sim program: its first line names the port, a job sent
// there is logged and reported, SIGTERM ends it, bad arguments are refused.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sim_client.h"
#include "tarnsim/job_log.h"

namespace tarnsim {
namespace {

const char* const kProgram = TARN_BINARY_DIR "/tools/printer-sim/tarn-printer-sim";

// The program running with its stdout on a pipe.
class Program {
 public:
  explicit Program(std::vector<std::string> args, bool showErrors = true) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      if (!showErrors) freopen("/dev/null", "w", stderr);
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv{const_cast<char*>(kProgram)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(kProgram, argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = fdopen(out[0], "r");
  }
  ~Program() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_) std::fclose(out_);
  }

  // The next line of its stdout, without the line feed; empty at its end.
  std::string Line() {
    char buf[512];
    if (!out_ || !std::fgets(buf, sizeof buf, out_)) return {};
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }

  void Signal(int sig) { kill(pid_, sig); }

  // The exit code, or -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  bool waited_ = false;
};

std::uint16_t PortOf(const std::string& line) {
  unsigned port = 0;
  char rest = 0;
  if (std::sscanf(line.c_str(), "port %u%c", &port, &rest) != 1 || port == 0 || port > 65535) return 0;
  return static_cast<std::uint16_t>(port);
}

TEST(Program, PrintsItsPortLogsJobsAndStopsOnSigterm) {
  test::ScratchFolder folder;
  const auto log = folder.path() / "jobs";
  Program program({log.string()});
  const std::uint16_t port = PortOf(program.Line());
  ASSERT_NE(0, port);

  const std::string job = "\x1b%-12345X@PJL INFO STATUS\r\n@PJL EOJ\r\n\x1b%-12345X";
  {
    test::Client client(port);
    ASSERT_TRUE(client.Send(job));
    client.EndSending();
    EXPECT_EQ(0u, client.ReadToClose().find("@PJL INFO STATUS\r\nCODE=10001\r\n"));
  }
  EXPECT_EQ("job 1 job-0001.prn " + std::to_string(job.size()) + " closed", program.Line());
  EXPECT_EQ(job, test::ReadFile(log / "job-0001.prn"));
  EXPECT_EQ("1\tjob-0001.prn\t" + std::to_string(job.size()) + "\tclosed\n",
            test::ReadFile(log / kJobIndexName));

  program.Signal(SIGTERM);
  EXPECT_EQ("", program.Line());
  EXPECT_EQ(0, program.Wait());
}

TEST(Program, TheOptionsChooseThePortAndTheDrop) {
  test::ScratchFolder folder;
  // Find a free port, then ask the program for it.
  std::uint16_t wanted = 0;
  {
    Program probe({(folder.path() / "probe").string()});
    wanted = PortOf(probe.Line());
    probe.Signal(SIGTERM);
    ASSERT_EQ(0, probe.Wait());
  }
  ASSERT_NE(0, wanted);
  Program program({"--port", std::to_string(wanted), "--drop-after", "5", "--drop-connections", "1",
                   (folder.path() / "log").string()});
  ASSERT_EQ("port " + std::to_string(wanted), program.Line());
  {
    test::Client client(wanted);
    client.Send("@PJL INFO STATUS\r\n");
    client.ReadToClose();
    EXPECT_TRUE(client.closed());
  }
  EXPECT_EQ("job 1 job-0001.prn 5 dropped", program.Line());
  program.Signal(SIGINT);
  EXPECT_EQ(0, program.Wait());
}

TEST(Program, KeepsTheStateFileAnSnmpAgentServes) {
  test::ScratchFolder folder;
  const auto state = folder.path() / "state.txt";
  Program program({"--state-file", state.string(), (folder.path() / "log").string()});
  const std::uint16_t port = PortOf(program.Line());
  ASSERT_NE(0, port);
  EXPECT_EQ("1.3.6.1.2.1.43.5.1.1.10\tinteger\t1\n", test::ReadFile(state));
  {
    test::Client client(port);
    client.Send("TARNSIM SET LANG=GERMAN\n");
    EXPECT_EQ("OK\n", client.ReadToClose());
  }
  EXPECT_EQ("1.3.6.1.2.1.43.5.1.1.10\tinteger\t3\n", test::ReadFile(state));
  program.Signal(SIGTERM);
  EXPECT_EQ(0, program.Wait());
}

TEST(Program, RefusesBadArguments) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--port"},
      {"--port", "70000", "dir"},
      {"--port", "-1", "dir"},
      {"--drop-after", "0", "dir"},
      {"--drop-after", "12x", "dir"},
      {"--bogus", "dir"},
      {"dir", "other"},
      {"--state-file"},
      {"--pass-persist"},
      {"--pass-persist", "state.txt"},
      {"--pass-persist", "state.txt", "1.3.6", "extra"},
  };
  for (const auto& args : cases) {
    Program program(args, false);  // its usage text would only fill the output
    EXPECT_EQ("", program.Line());
    EXPECT_EQ(2, program.Wait()) << (args.empty() ? "" : args[0]);
  }
}

}  // namespace
}  // namespace tarnsim
