// Ending the process: the end hook first (the screen leaves full-screen mode and prints its
// closing text), then the message, then the exit.
#include "core/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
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

std::vector<std::string>& ClosingMessages() {
  static std::vector<std::string> messages;
  return messages;
}

void RunEndHook() {
  static bool running = false;
  if (running) return;
  running = true;
  if (EndHook()) EndHook()();
  for (const std::string& line : ClosingMessages()) std::fprintf(stderr, "%s\n", line.c_str());
  ClosingMessages().clear();
  running = false;
}

[[noreturn]] void FinalExit(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  if (ExitSeam()) ExitSeam()(status);
  std::exit(status);
}

}  // namespace

void EndProcess(int status) {
  RunEndHook();
  FinalExit(status);
}

void UnexpectedFileError(int dosCode) {
  RunEndHook();
  std::fprintf(stderr, "Runtime error %d\n", dosCode);
  FinalExit(dosCode);
}

void EndWithMessage(std::string_view message, int status) {
  RunEndHook();
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  FinalExit(status);
}

void AddClosingMessage(std::string_view line) { ClosingMessages().emplace_back(line); }

void SetEndHook(std::function<void()> hook) { EndHook() = std::move(hook); }
void SetExitForTest(std::function<void(int)> exitFunction) { ExitSeam() = std::move(exitFunction); }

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
