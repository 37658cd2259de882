// Running a tool as a user does, for the tools' tests: a program with its
// arguments and an environment of the test's choosing, its output and exit
// status kept.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace tarntool::testing {

struct ToolRun {
  int status = -1;  // the exit status; 128 + the signal when a signal ended it; -1 when it did not run
  std::string out;
  std::string err;
};

// The program's environment: this process's, with `set` set and `unset`
// removed (std::nullopt values remove a variable).
using EnvChanges = std::map<std::string, std::optional<std::string>>;

inline std::vector<std::string> EnvironmentWith(const EnvChanges& changes) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (changes.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
  }
  for (const auto& [name, value] : changes)
    if (value) env.push_back(name + "=" + *value);
  return env;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A started program; Wait() collects it.
class StartedTool {
 public:
  StartedTool(const std::string& program, const std::vector<std::string>& args, const EnvChanges& env,
              const std::filesystem::path& outputStem)
      : outPath_(outputStem.string() + ".out"), errPath_(outputStem.string() + ".err") {
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = EnvironmentWith(env);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~StartedTool() {
    if (pid_ > 0) Wait();
  }
  StartedTool(const StartedTool&) = delete;
  StartedTool& operator=(const StartedTool&) = delete;

  // The running program's process id; -1 when it did not start or was collected.
  pid_t pid() const { return pid_; }

  ToolRun Wait() {
    ToolRun run;
    if (pid_ > 0) {
      int status = 0;
      if (waitpid(pid_, &status, 0) == pid_)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
      pid_ = -1;
    }
    run.out = ReadText(outPath_);
    run.err = ReadText(errPath_);
    return run;
  }

 private:
  pid_t pid_ = -1;
  std::string outPath_, errPath_;
};

// Runs the program to its end.
inline ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const EnvChanges& env,
                       const std::filesystem::path& outputStem) {
  return StartedTool(program, args, env, outputStem).Wait();
}

// Runs `script` (sh) in a mount namespace of its own, where it may mount a
// small tmpfs that vanishes with it; its arguments follow as $1, $2, ...
// Empty when such a namespace cannot be had here (the caller skips).
inline std::optional<ToolRun> InMountNamespace(const std::string& script, const std::vector<std::string>& args,
                                               const EnvChanges& env, const std::filesystem::path& stem) {
  std::vector<std::string> all = {"-r", "-m", "sh", "-c", script, "sh"};
  all.insert(all.end(), args.begin(), args.end());
  // A namespace that cannot be made fails before the script runs.
  const ToolRun probe = RunTool("/usr/bin/unshare", {"-r", "-m", "true"}, env, stem.string() + "-probe");
  if (probe.status != 0) return std::nullopt;
  return RunTool("/usr/bin/unshare", all, env, stem);
}

}  // namespace tarntool::testing
