// Child processes: the command-line splitting rules, and CreateProcessW
// starting a program that writes back the argv it was given.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tarnplat/tarnplat.h"
#include "tarnplat/testing/temp_root.h"
#include "tarnplat/windows.h"
#include "scoped_env.h"

namespace {

TEST(SplitCommandLine, FollowsTheRuntimesRules) {
  struct Case {
    std::u16string line;
    std::vector<std::u16string> args;
  } const cases[] = {
      {u"prog a b", {u"prog", u"a", u"b"}},
      {u"prog   a\t b  ", {u"prog", u"a", u"b"}},
      {u"\"C:\\Program Files\\p.exe\" x", {u"C:\\Program Files\\p.exe", u"x"}},
      {u"C:\\dir\\p.exe \"a b\" c", {u"C:\\dir\\p.exe", u"a b", u"c"}},
      {u"p a\\\\b", {u"p", u"a\\\\b"}},                 // backslashes alone stand
      {u"p \"a\\\\\" b", {u"p", u"a\\", u"b"}},          // 2n before a quote: n, quote ends
      {u"p \"a\\\"b\"", {u"p", u"a\"b"}},                // 2n+1: n and a literal quote
      {u"p \"a\"\"b\"", {u"p", u"a\"b"}},                // two quotes inside: one
      {u"p a\"b c\"d", {u"p", u"ab cd"}},                // quotes inside an argument
      {u"p \"\"", {u"p", u""}},                          // an empty quoted argument
      {u"p \"unclosed arg", {u"p", u"unclosed arg"}},
      {u"", {u""}},
  };
  for (const Case& c : cases) EXPECT_EQ(tarn_SplitCommandLine(c.line), c.args) << tarn_ToUtf8(c.line);
}

class ProcessTest : public ::testing::Test {
 protected:
  std::u16string Program() const { return tarn_FromUtf8(TARNPLAT_ARGV_WRITER); }
  std::string OutPath() const { return (std::filesystem::path(root_.path()) / "argv.out").string(); }
  // The argv the child wrote, once it is there (up to 30 s).
  std::vector<std::string> ReadArgv() const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(OutPath()) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(OutPath(), std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == 0) {
        args.push_back(all.substr(start, i - start));
        start = i + 1;
      }
    return args;
  }
  BOOL Start(const char16_t* app, std::u16string line, PROCESS_INFORMATION* pi) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    return CreateProcessW(app, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, pi);
  }

  tarn::testing::TempRoot root_;
};

TEST_F(ProcessTest, StartsTheProgramWithTheSplitArguments) {
  snmptest::ScopedEnv out("TARN_ARGV_OUT", OutPath());
  snmptest::ScopedEnv status("TARN_ARGV_EXIT", "7");
  const std::u16string program = Program();
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(Start(program.c_str(), u"\"helper\" /ID:12 \"/PNAME:Office \\\"A\\\" /X\" $(id) `x` ;ls", &pi));
  EXPECT_NE(pi.dwProcessId, 0u);
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  // The thread handle stands for the same child.
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  // No shell: what a shell would expand arrives as it was written.
  EXPECT_EQ(ReadArgv(), (std::vector<std::string>{"helper", "/ID:12", "/PNAME:Office \"A\" /X", "$(id)", "`x`",
                                                  ";ls"}));
}

// The process handle is signalled only once the child has ended; until
// then its exit code reads STILL_ACTIVE.
TEST_F(ProcessTest, TheHandleIsSignalledWhenTheChildEnds) {
  const std::string release = root_.path() + "/release";
  snmptest::ScopedEnv hold("TARN_ARGV_HOLD", release);
  snmptest::ScopedEnv status("TARN_ARGV_EXIT", "3");
  const std::u16string program = Program();
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(Start(program.c_str(), u"held", &pi));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  std::ofstream(release).put('x');
  ASSERT_EQ(WaitForSingleObject(pi.hProcess, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_FALSE(CloseHandle(pi.hProcess));
}

TEST_F(ProcessTest, WithoutApplicationNameTheFirstArgumentIsTheProgram) {
  snmptest::ScopedEnv out("TARN_ARGV_OUT", OutPath());
  PROCESS_INFORMATION pi{};
  const std::u16string line = u"\"" + Program() + u"\" one";
  ASSERT_TRUE(Start(nullptr, line, &pi));
  // Handles closed at once: the child goes on and is not waited for.
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_EQ(ReadArgv(), (std::vector<std::string>{tarn_ToUtf8(Program()), "one"}));
}

TEST_F(ProcessTest, RefusesWhatItCannotStart) {
  PROCESS_INFORMATION pi{};
  const std::u16string missing = tarn_FromUtf8(root_.path() + "/no-such-program");
  EXPECT_FALSE(Start(missing.c_str(), u"x", &pi));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  EXPECT_FALSE(CreateProcessW(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  const std::u16string program = Program();
  std::u16string line = u"x";
  EXPECT_FALSE(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, u"C:\\", &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeProcess(nullptr, &code));
}

}  // namespace
