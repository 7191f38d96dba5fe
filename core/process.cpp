// Ending the process: the temporary files of the run removed, the end hook (the screen leaves
// full-screen mode and prints its closing text), then the messages, then the exit. The same
// first steps on a fatal signal. And the start: the standard descriptors and signals.
#include "core/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/os.h"
#include "core/program_messages.h"
#include "core/temporary_files.h"

namespace {

std::function<void()>& EndHook() {
  static std::function<void()> hook;
  return hook;
}

std::vector<std::string>& ClosingMessages() {
  static std::vector<std::string> messages;
  return messages;
}

std::vector<std::string>& ClosingOutput() {
  static std::vector<std::string> lines;
  return lines;
}

void (*volatile signalRestore)() = nullptr;

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction crashPrevious[std::size(kCrashSignals)];

void CleanUpForSignal() {
  static volatile std::sig_atomic_t cleaning = 0;
  if (cleaning) return;
  cleaning = 1;
  if (void (*restore)() = signalRestore) restore();
  RemoveTemporaryFiles();
}

extern "C" void OnEndSignal(int sig) {
  CleanUpForSignal();
  _exit(128 + sig);
}

// The former action is put back and the signal raised again: it is delivered as this
// handler returns (a fault that returns also happens again), so a core dump or a sanitizer's
// report still follows.
extern "C" void OnCrashSignal(int sig) {
  CleanUpForSignal();
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    if (kCrashSignals[i] == sig) sigaction(sig, &crashPrevious[i], nullptr);
  }
  raise(sig);
}

void PrintClosingMessages() {
  for (const std::string& line : ClosingOutput()) {
    std::fprintf(stdout, "%s\n", PrintableLine(line).c_str());
  }
  ClosingOutput().clear();
  for (const std::string& line : ClosingMessages()) {
    std::fprintf(stderr, "%s\n", PrintableLine(line).c_str());
  }
  ClosingMessages().clear();
}

void RunEndHook() {
  static bool running = false;
  if (running) return;
  running = true;
  RemoveTemporaryFiles();
  if (EndHook()) EndHook()();
  PrintClosingMessages();
  running = false;
}

[[noreturn]] void FinalExit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  Os().process->Exit(status);
  std::exit(status);
}

}  // namespace

void EndProcess(int status) {
  RunEndHook();
  FinalExit(status);
}

void EndWithMessage(std::string_view message, int status) { EndWithLines({message}, status); }

void EndWithLines(std::initializer_list<std::string_view> lines, int status) {
  RunEndHook();
  for (const std::string_view line : lines) {
    std::fprintf(stderr, "%s\n", PrintableLine(line).c_str());
  }
  FinalExit(status);
}

void AddClosingMessage(std::string_view line) { ClosingMessages().emplace_back(line); }
void AddClosingOutput(std::string_view line) { ClosingOutput().emplace_back(line); }

void ForgetClosingMessagesForTest() { ClosingMessages().clear(); }
std::vector<std::string> TakeClosingMessages() {
  std::vector<std::string> lines;
  lines.swap(ClosingMessages());
  return lines;
}

void SetEndHook(std::function<void()> hook) { EndHook() = std::move(hook); }

void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is taken, and the ones below are open by now.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void IgnoreFileSizeSignal() { signal(SIGXFSZ, SIG_IGN); }

void InstallFatalSignalHandlers(void (*restore)()) {
  signalRestore = restore;
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // One clean-up at a time: the end signals wait while a handler runs.
  for (int sig : kEndSignals) sigaddset(&action.sa_mask, sig);
  action.sa_handler = OnEndSignal;
  for (int sig : kEndSignals) {
    // A signal ignored from the start stays ignored: nohup's SIGHUP, the SIGINT and SIGQUIT
    // of a job a script started in the background.
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
  action.sa_handler = OnCrashSignal;
  for (std::size_t i = 0; i < std::size(kCrashSignals); ++i) {
    struct sigaction previous {};
    sigaction(kCrashSignals[i], nullptr, &previous);
    // Installed again (a second InitScreen): the former action stays the one kept.
    if (previous.sa_handler != OnCrashSignal) crashPrevious[i] = previous;
    sigaction(kCrashSignals[i], &action, nullptr);
  }
}

EndSignalsHeld::EndSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : kEndSignals) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &former_);
}

// errno stays as the held step left it, for the caller's message.
EndSignalsHeld::~EndSignalsHeld() {
  const int err = errno;
  sigprocmask(SIG_SETMASK, &former_, nullptr);
  errno = err;
}
