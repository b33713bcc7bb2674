// Runs a program this build made (tsccurve, tsccalc) for a test, without Qt: standard input from
// /dev/null, standard output and error captured (or standard output to a named file such as
// /dev/full), a given environment and working folder, and the exit code. Tests of tests/app and
// tests/ui run tsccurve through it alike.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace tsc {

struct TProgramRun {
  // The exit code; -1 when the program could not be started, was killed or ended by a signal.
  int exitCode = -1;
  std::string out;
  std::string err;
};

struct TRunSettings {
  // The environment, one "NAME=value" each; the test process's own without it.
  std::optional<std::vector<std::string>> environment;
  // The folder the program runs in; the test's own without it.
  std::string folder;
  // Standard output goes to this file (/dev/full, say) instead of being captured.
  std::string standardOutput;
  // A program still running after this many seconds is killed (and its run reports -1).
  int timeoutSeconds = 120;
};

// This process's environment with LC_ALL set to `locale`.
inline std::vector<std::string> EnvironmentWithLocale(std::string_view locale) {
  std::vector<std::string> variables = {"LC_ALL=" + std::string(locale)};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with("LC_ALL=")) variables.emplace_back(*variable);
  }
  return variables;
}

// Runs arguments[0] (a path) with the arguments and nothing open but standard input, output and error.
// It is started with posix_spawn rather than QProcess: QProcess starts a program through
// clone(CLONE_VM | CLONE_VFORK), and ThreadSanitizer's runtime takes that child for a fork and
// resets its own records in the memory the child shares with this process, after which it reports
// races between threads that are properly synchronised.
inline TProgramRun RunProgram(std::vector<std::string> arguments, const TRunSettings& settings = {}) {
  namespace fs = std::filesystem;
  TProgramRun run;
  std::string capture = (fs::temp_directory_path() / "tsc-run-XXXXXX").string();
  if (::mkdtemp(capture.data()) == nullptr) return run;
  const std::string outPath = capture + "/out";
  const std::string errPath = capture + "/err";
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables;
  if (settings.environment) variables = *settings.environment;
  else for (char** variable = environ; *variable != nullptr; ++variable) variables.emplace_back(*variable);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const std::string& out = settings.standardOutput.empty() ? outPath : settings.standardOutput;
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!settings.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, settings.folder.c_str());
  pid_t child = 0;
  const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started == 0) {
    // A program that hangs is killed after the timeout rather than holding up the run.
    bool killed = false;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
      pollfd ended = {pidfd, POLLIN, 0};
      int ready;
      do ready = ::poll(&ended, 1, settings.timeoutSeconds * 1000);
      while (ready < 0 && errno == EINTR);
      if (ready == 0) killed = ::kill(child, SIGKILL) == 0;
      ::close(pidfd);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!killed && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    const auto read = [](const std::string& path) {
      std::ifstream in(path, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    if (settings.standardOutput.empty()) run.out = read(outPath);
    run.err = read(errPath);
  }
  std::error_code ignored;
  fs::remove_all(capture, ignored);
  return run;
}

}  // namespace tsc
