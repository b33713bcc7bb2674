// Runs the tsccurve this build made, for tests that compare the window with it.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "tests/ui/FileBytes.h"

extern char** environ;

namespace tsc {

struct TRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// tsccurve with the "." separator of the C locale, whatever the machine's locale; its output goes
// to files in a temporary folder. It is started with posix_spawn rather than QProcess: QProcess
// starts a program through clone(CLONE_VM | CLONE_VFORK), and ThreadSanitizer's runtime takes that
// child for a fork and resets its own records in the memory the child shares with this process,
// after which it reports races between threads that are properly synchronised.
inline TRun RunTsccurve(const QStringList& arguments, const QString& program = QStringLiteral(TSC_TSCCURVE)) {
  TRun run;
  QTemporaryDir outputs;
  if (!outputs.isValid()) return run;
  const std::string outPath = outputs.filePath(QStringLiteral("out")).toStdString();
  const std::string errPath = outputs.filePath(QStringLiteral("err")).toStdString();
  std::vector<std::string> texts = {program.toStdString()};
  for (const QString& argument : arguments) texts.push_back(argument.toStdString());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = {"LC_ALL=C.UTF-8"};
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (std::string_view(*variable).substr(0, 7) != "LC_ALL=") variables.emplace_back(*variable);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return run;
  // A tsccurve that hangs is ended after two minutes rather than holding up the run.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
  if (pidfd >= 0) {
    pollfd ended = {pidfd, POLLIN, 0};
    int ready;
    do ready = ::poll(&ended, 1, 120'000);
    while (ready < 0 && errno == EINTR);
    if (ready == 0) ::kill(child, SIGKILL);
    ::close(pidfd);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) return run;
  run.exitCode = WEXITSTATUS(status);
  run.out = ReadBytes(QString::fromStdString(outPath));
  run.err = ReadBytes(QString::fromStdString(errPath));
  return run;
}

}  // namespace tsc
