// The run lock: one descriptor of .dialfee-lock per process, shared by its holds.
#include "run/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/clock.h"
#include "core/process.h"
#include "core/program_messages.h"

namespace {

struct LockState {
  int fd = -1;               ///< open while the process holds the lock
  int holds = 0;             ///< holds sharing it
  bool unavailable = false;  ///< no lock can be taken here; said once
};

LockState& State() {
  static LockState state;
  return state;
}

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

/// Why the lock file could not be opened, for errno err.
std::string OpenProblem(int err) {
  switch (err) {
    case ELOOP:
      return "is a link";
    case EISDIR:
      return "is a folder";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EROFS:
      return "read-only file system";
    default:
      return ErrnoText(err);
  }
}

/// Opens the lock file, created if need be; an existing one is opened for reading where the
/// folder cannot be written (a lock needs no writing). -1 with *why set when it cannot be.
int OpenLockFile(std::string* why) {
  int fd = open(kRunLockFileName, O_RDWR | O_CREAT | kOpenFlags, 0666);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    const int first = errno;
    fd = open(kRunLockFileName, O_RDONLY | kOpenFlags);
    if (fd < 0) errno = first;
  }
  if (fd < 0) {
    *why = OpenProblem(errno);
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *why = "is not a regular file";
    return -1;
  }
  return fd;
}

/// Tries the lock once: 1 taken, 0 held by another run, -1 no lock possible (*why set).
int TryLock(int fd, std::string* why) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return 0;
    *why = "cannot be locked here: " + ErrnoText(errno);
    return -1;
  }
}

/// Notes that no lock can be taken, with one line on standard error for the run.
RunLockState Unavailable(const std::string& why) {
  LockState& s = State();
  if (!s.unavailable) {
    AddClosingMessage(
        ProgramMessage(RunLockPath() + ": " + why + "; runs at the same time are not kept apart"));
  }
  s.unavailable = true;
  return RunLockState::kUnavailable;
}

RunLockState TakeLock() {
  LockState& s = State();
  if (s.holds > 0) return RunLockState::kHeld;
  if (s.unavailable) return RunLockState::kUnavailable;
  std::string why;
  const int fd = OpenLockFile(&why);
  if (fd < 0) return Unavailable(why);
  int taken = TryLock(fd, &why);
  for (int waited = 0; taken == 0 && waited < kRunLockWaitMs; waited += kRunLockPollMs) {
    Delay(kRunLockPollMs);
    taken = TryLock(fd, &why);
  }
  if (taken != 1) {
    close(fd);
    return taken == 0 ? RunLockState::kHeldElsewhere : Unavailable(why);
  }
  s.fd = fd;
  return RunLockState::kHeld;
}

}  // namespace

RunLockHold::RunLockHold() : state_(TakeLock()) {
  if (state_ == RunLockState::kHeld) ++State().holds;
}

RunLockHold::~RunLockHold() {
  if (state_ != RunLockState::kHeld) return;
  LockState& s = State();
  if (--s.holds == 0) {
    close(s.fd);  // releases the lock
    s.fd = -1;
  }
}

std::string RunLockPath() { return AbsolutePath(kRunLockFileName); }

std::string RunLockBusyMessage(std::string_view consequence) {
  return ProgramMessage(RunLockPath() + ": held by another run for " +
                        std::to_string(kRunLockWaitMs / 1000) + " s; " + std::string(consequence));
}

void ForgetRunLockForTest() { State().unavailable = false; }
