// Ending the process: the temporary files of the run removed, the end hook (the screen leaves
// full-screen mode and prints its closing text), then the message, then the exit. The same
// first steps on a fatal signal.
#include "core/process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace {

std::function<void()>& EndHook() {
  static std::function<void()> hook;
  return hook;
}

std::function<void(int)>& ExitSeam() {
  static std::function<void(int)> seam;
  return seam;
}

std::string& ProgramName() {
  static std::string name = "dialfee";
  return name;
}

std::vector<std::string>& ClosingMessages() {
  static std::vector<std::string> messages;
  return messages;
}

std::vector<std::string>& ClosingOutput() {
  static std::vector<std::string> lines;
  return lines;
}

// Plain static storage, so that a signal handler can read it without locks or allocation.
constexpr std::size_t kTemporaryPathCapacity = 4096;
struct TemporaryFile {
  char path[kTemporaryPathCapacity];
  volatile std::sig_atomic_t noted;
};
TemporaryFile temporaryFiles[kTemporaryFileSlots];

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
  if (ExitSeam()) ExitSeam()(status);
  std::exit(status);
}

void AppendEscaped(unsigned char byte, std::string* out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out->append("\\x");
  out->push_back(kDigits[byte >> 4]);
  out->push_back(kDigits[byte & 15]);
}

}  // namespace

void EndProcess(int status) {
  RunEndHook();
  FinalExit(status);
}

void UnexpectedFileError(int dosCode, std::string_view file, std::string_view reason) {
  RunEndHook();
  const std::string shown = AbsolutePath(file);
  std::string line = ProgramName();
  line.append(": ").append(shown.empty() ? file : shown).append(": ").append(reason);
  std::fprintf(stderr, "%s\nRuntime error %d\n", PrintableLine(line).c_str(), dosCode);
  FinalExit(dosCode);
}

std::string AbsolutePath(std::string_view path) {
  std::error_code ignored;
  return std::filesystem::absolute(std::filesystem::path(path), ignored)
      .lexically_normal()
      .string();
}

void SetProgramName(std::string_view name) { ProgramName() = name; }

std::string ProgramMessage(std::string_view text) {
  std::string line = ProgramName();
  line.append(": ").append(text);
  return line;
}

std::string ErrnoText(int err) { return std::strerror(err); }

void EndWithMessage(std::string_view message, int status) {
  RunEndHook();
  std::fprintf(stderr, "%s\n", PrintableLine(message).c_str());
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

std::string PrintableLine(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const bool c1 = byte == 0xc2 && i + 1 < line.size() &&
                    static_cast<unsigned char>(line[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(line[i + 1]) <= 0x9f;
    if (c1) {
      AppendEscaped(byte, &out);
      AppendEscaped(static_cast<unsigned char>(line[++i]), &out);
    } else if (byte < 0x20 || byte == 0x7f) {
      AppendEscaped(byte, &out);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  return out;
}

void SetEndHook(std::function<void()> hook) { EndHook() = std::move(hook); }
void SetExitForTest(std::function<void(int)> exitFunction) { ExitSeam() = std::move(exitFunction); }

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

void NoteTemporaryFile(TemporaryFileSlot slot, std::string_view path) {
  TemporaryFile& file = temporaryFiles[slot];
  file.noted = 0;
  if (path.size() >= kTemporaryPathCapacity) return;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(file.path, path.data(), path.size());
  file.path[path.size()] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  file.noted = 1;
}

void ForgetTemporaryFile(TemporaryFileSlot slot) { temporaryFiles[slot].noted = 0; }

void RemoveTemporaryFiles() {
  for (TemporaryFile& file : temporaryFiles) {
    if (!file.noted) continue;
    file.noted = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    unlink(file.path);
  }
}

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

int DosCodeOf(int errnoValue, int fallback) {
  switch (errnoValue) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBUSY:
    case ETXTBSY:
      return kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kWriteError;
    case EBADF:
      return kFileNotOpen;
    default:
      return fallback;
  }
}
