// The tarn-printer-sim program: its first line names the port, a job sent
// there is logged and reported, SIGTERM ends it, bad arguments are refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim_client.h"
#include "tarnsim/job_log.h"

namespace tarnsim {
namespace {

const char* const kProgram = TARN_BINARY_DIR "/tools/printer-sim/tarn-printer-sim";

// The program running with its stdout on a pipe (and its stderr too, when
// asked).
class Program {
 public:
  enum class Errors { kShown, kHidden, kKept };
  explicit Program(std::vector<std::string> args, bool showErrors = true)
      : Program(std::move(args), showErrors ? Errors::kShown : Errors::kHidden) {}
  Program(std::vector<std::string> args, Errors errors) {
    int out[2];
    int err[2] = {-1, -1};
    if (pipe(out) != 0) return;
    if (errors == Errors::kKept && pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      if (errors == Errors::kHidden) freopen("/dev/null", "w", stderr);
      if (errors == Errors::kKept) {
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        close(err[1]);
      }
      close(out[0]);
      close(out[1]);
      std::vector<char*> argv{const_cast<char*>(kProgram)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      // On a data folder that is not there: the simulator names its kept
      // files in the data folder it runs beside, and none is the user's.
      setenv("TARN_ROOT", "/nonexistent/tarn-printer-sim-test-root", 1);
      execv(kProgram, argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = fdopen(out[0], "r");
    if (err[1] >= 0) {
      close(err[1]);
      err_ = fdopen(err[0], "r");
    }
  }
  ~Program() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_) std::fclose(out_);
    if (err_) std::fclose(err_);
  }

  // Everything it wrote on stderr, once it has ended (Errors::kKept).
  std::string ErrorText() {
    std::string text;
    char buf[512];
    while (err_ && std::fgets(buf, sizeof buf, err_)) text += buf;
    return text;
  }

  pid_t pid() const { return pid_; }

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
  FILE* err_ = nullptr;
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

// The processor time a process has used so far, in clock ticks (user and
// system); -1 when it cannot be read.
long long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name = stat.rfind(')');
  if (name == std::string::npos) return -1;
  std::istringstream fields(stat.substr(name + 1));
  std::string field;
  long long utime = -1, stime = -1;
  // After the command's name: state (3rd field) ... utime (14th), stime (15th).
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime < 0 || stime < 0 ? -1 : utime + stime;
}

TEST(Program, SaysWhyAPortInUseCannotBeHad) {
  test::ScratchFolder folder;
  const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr));
  ASSERT_EQ(0, listen(holder, 1));
  ASSERT_EQ(0, getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len));
  const std::string port = std::to_string(ntohs(addr.sin_port));
  Program program({"--port", port, (folder.path() / "log").string()}, Program::Errors::kKept);
  EXPECT_EQ("", program.Line());
  EXPECT_EQ(1, program.Wait());
  EXPECT_EQ("tarn-printer-sim: port " + port + " is in use (address already in use)\n", program.ErrorText());
  close(holder);
}

// A printer the stop knob stopped whose sender then resets its connection
// sleeps: it does not look at that connection again until it is told to go
// on, and then it serves again.
TEST(Program, AStoppedPrinterSleepsUntilItIsToldToGoOn) {
  test::ScratchFolder folder;
  Program program({"--stop-after", "0", (folder.path() / "log").string()});
  const std::uint16_t port = PortOf(program.Line());
  ASSERT_NE(0, port);
  {
    test::Client client(port);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.Send("@PJL INFO STATUS\r\n"));
    const linger reset{1, 0};  // closed with a reset, not in good order
    ASSERT_EQ(0, setsockopt(client.fd(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset));
  }
  // A process that only sleeps takes no processor time. One that spins
  // takes all it gets: even beside a heavy load, a good share of the
  // watched seconds; so the bound is a tenth of them.
  constexpr int kWatchedSeconds = 3;
  const long long before = CpuTicks(program.pid());
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(std::chrono::seconds(kWatchedSeconds));
  const long long used = CpuTicks(program.pid()) - before;
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) * kWatchedSeconds / 10) << "clock ticks used while stopped";

  program.Signal(SIGUSR1);
  test::Client client(port);
  ASSERT_TRUE(client.Send("@PJL INFO STATUS\r\n"));
  client.EndSending();
  // Answered only once the printer goes on.
  EXPECT_EQ(0u, client.ReadToClose().find("@PJL INFO STATUS\r\nCODE=10001\r\n"));
  program.Signal(SIGTERM);
  EXPECT_EQ(0, program.Wait());
}

// The state file is replaced whole, or written straight into a named pipe;
// nothing is written through a name of its own beside it that someone else
// could have put there.
TEST(Program, WritesItsStateFileWhole) {
  test::ScratchFolder folder;
  const auto state = folder.path() / "state.txt";
  const auto other = folder.path() / "other.txt";
  {
    std::ofstream(other) << "someone else's\n";
  }
  std::filesystem::create_symlink(other, folder.path() / "state.txt.new");
  const auto pipePath = folder.path() / "state.pipe";
  ASSERT_EQ(0, mkfifo(pipePath.c_str(), 0600));
  // Opened before the program runs, so that its writer does not wait for a
  // reader; read once the program says its port, after its first write.
  const int pipeFd = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipeFd, 0);
  auto readPipe = [pipeFd] {
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(pipeFd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
  };

  const std::string english = "1.3.6.1.2.1.43.5.1.1.10\tinteger\t1\n";
  const std::string german = "1.3.6.1.2.1.43.5.1.1.10\tinteger\t3\n";
  for (const auto& path : {state, pipePath}) {
    SCOPED_TRACE(path.string());
    const bool pipe = path == pipePath;
    Program program({"--state-file", path.string(), (folder.path() / ("log-" + path.filename().string())).string()});
    const std::uint16_t port = PortOf(program.Line());
    ASSERT_NE(0, port);
    EXPECT_EQ(english, pipe ? readPipe() : test::ReadFile(state));
    {
      test::Client client(port);
      client.Send("TARNSIM SET LANG=GERMAN\n");
      EXPECT_EQ("OK\n", client.ReadToClose());
    }
    EXPECT_EQ(german, pipe ? readPipe() : test::ReadFile(state));
    program.Signal(SIGTERM);
    EXPECT_EQ(0, program.Wait());
  }
  close(pipeFd);
  struct stat st {};
  ASSERT_EQ(0, stat(pipePath.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the named pipe is still one";
  EXPECT_EQ("someone else's\n", test::ReadFile(other));
  EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "state.txt.new"));
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.insert(entry.path().filename());
  EXPECT_EQ((std::set<std::string>{"state.txt", "state.txt.new", "other.txt", "state.pipe", "log-state.txt",
                                   "log-state.pipe"}),
            names)
      << "no staged file is left behind";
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
