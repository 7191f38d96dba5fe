// The print command: found on PATH, started with posix_spawnp, fed through a pipe.
#include "screen/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

// Prints by running a command as a child process and writing the text to its standard input
// through a pipe. PrintText makes the pipe, has Spawn start the command, sends the text with
// WriteAll, closes the pipe and only then waits, since a command that reads to the end of its
// input would not finish before. PrinterState looks for an executable file and starts nothing.
// Both take the words held by Command, which SetPrinterCommandForTest replaces.
extern char** environ;

namespace {

std::vector<std::string>& Command() {
  static std::vector<std::string> command{"lp"};
  return command;
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool CanStart(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return IsExecutableFile(program);
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  for (;;) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    // An empty entry, as in ":/bin", stands for the current directory.
    if (dir.empty()) dir = ".";
    if (IsExecutableFile(dir + "/" + program)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd, text.data(), text.size());
    // Interrupted before a byte was written: try again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

/// Starts the command with its input from inputFd and its output to /dev/null.
bool Spawn(int inputFd, pid_t* pid) {
  std::vector<char*> argv;
  for (std::string& word : Command()) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on descriptor 0 does not inherit close-on-exec, so it stays open in the command.
  posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int error = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0;
}

}  // namespace

int PrinterState() { return CanStart(Command().front()) ? 0 : 4; }

bool PrinterOnline() { return PrinterState() == 0; }

bool PrintText(std::string_view text) {
  int fds[2];
  // Close-on-exec keeps the write end out of the command, which would otherwise hold its own input
  // open.
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  pid_t pid = 0;
  if (!Spawn(fds[0], &pid)) {
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  // With a read end still open here, writing to a command that has quit could block for good.
  close(fds[0]);
  // A command that stops reading early must not end this process with SIGPIPE.
  struct sigaction ignore {
  }, previous{};
  // Set after Spawn, because a started command inherits ignored signals.
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &previous);
  const bool written = WriteAll(fds[1], text);
  close(fds[1]);
  sigaction(SIGPIPE, &previous, nullptr);
  int status = 0;
  pid_t done;
  do {
    done = waitpid(pid, &status, 0);
  } while (done < 0 && errno == EINTR);
  return written && done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SetPrinterCommandForTest(std::vector<std::string> argv) {
  if (argv.empty()) argv = {"lp"};
  Command() = std::move(argv);
}
