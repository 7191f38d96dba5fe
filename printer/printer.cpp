// The print command: found on PATH, started with posix_spawnp, fed through a pipe; what it
// writes on standard error is kept in an anonymous file for the message of a refused job.
#include "printer/printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/new_files.h"
#include "core/os.h"
#include "core/process.h"
#include "core/program_messages.h"

extern char** environ;

namespace {

/// The print command through the door, never empty.
std::vector<std::string> Command() {
  std::vector<std::string> command = Os().process->PrintCommand();
  if (command.empty()) command = {"lp"};
  return command;
}

bool missingCommandNoted = false;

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
    if (dir.empty()) dir = ".";
    if (IsExecutableFile(dir + "/" + program)) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

/// Starts the command with its input from inputFd, its output to /dev/null and its error
/// output to errorFd (to /dev/null when errorFd is negative).
bool Spawn(int inputFd, int errorFd, pid_t* pid) {
  std::vector<std::string> command = Command();
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (errorFd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  const int error = posix_spawnp(pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0;
}

/// The first non-empty line of what the command wrote to errorFd, blanks around it cut.
std::string FirstErrorLine(int errorFd) {
  if (errorFd < 0 || lseek(errorFd, 0, SEEK_SET) != 0) return {};
  char buffer[1024];
  const ssize_t n = read(errorFd, buffer, sizeof buffer);
  std::string_view rest(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
  while (!rest.empty()) {
    const std::size_t end = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, end);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty()) return std::string(line);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

/// What went wrong when the command said nothing itself.
std::string FailureText(bool started, bool written, int status) {
  const std::string program = Command().front();
  if (!started) return program + " could not be started";
  if (WIFSIGNALED(status)) return program + " ended by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    return program + " ended with status " + std::to_string(WEXITSTATUS(status));
  }
  if (!written) return program + " did not take the whole text";
  return program + " failed";
}

}  // namespace

int PrinterState() { return CanStart(Command().front()) ? 0 : 4; }

bool PrinterOnline() { return PrinterState() == 0; }

bool PrintText(std::string_view text, std::string* error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = FailureText(false, false, 0);
    return false;
  }
  const int errorFd = memfd_create("print-errors", MFD_CLOEXEC);
  pid_t pid = 0;
  if (!Spawn(fds[0], errorFd, &pid)) {
    close(fds[0]);
    close(fds[1]);
    if (errorFd >= 0) close(errorFd);
    *error = FailureText(false, false, 0);
    return false;
  }
  close(fds[0]);
  // A command that stops reading early must not end this process with SIGPIPE.
  struct sigaction ignore {
  }, previous{};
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
  // The spooler's status decides: one that ends with 0 has taken the job, even when it
  // stopped reading before the end of the text (the rest then met a closed pipe), so the
  // result never hangs on whether it exited before or after our last write.
  const bool printed = done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!printed) {
    *error = FirstErrorLine(errorFd);
    if (error->empty()) *error = FailureText(true, written, done == pid ? status : 0);
  }
  if (errorFd >= 0) close(errorFd);
  return printed;
}

void NoteMissingPrintCommand() {
  if (missingCommandNoted) return;
  missingCommandNoted = true;
  AddClosingMessage(ProgramMessage("no print command '" + Command().front() +
                                   "' found; install cups-client (or a spooler that provides lp)"));
}

void ResetPrinter() { missingCommandNoted = false; }
