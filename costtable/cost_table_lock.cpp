// The table's lock: one descriptor of .dialfee-table-lock per process, shared by its holds.
#include "costtable/cost_table_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/clock.h"
#include "core/dospath.h"
#include "core/new_files.h"
#include "core/process.h"
#include "run/run_state.h"

namespace {

struct LockState {
  int fd = -1;               ///< open while the process holds the lock
  int holds = 0;             ///< holds sharing it
  bool unavailable = false;  ///< no lock can be taken; said once
};

LockState& State() {
  static LockState state;
  return state;
}

constexpr int kOpenFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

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

/// Opens the lock file at path, created if need be; an existing one is opened for reading
/// where the folder cannot be written. -1 with *why set when it cannot be.
int OpenLockFile(const std::string& path, std::string* why) {
  int fd = open(path.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0666);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    const int first = errno;
    fd = open(path.c_str(), O_RDONLY | kOpenFlags);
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

CostTableLockState Unavailable(const std::string& path, const std::string& why) {
  LockState& s = State();
  if (!s.unavailable) {
    AddClosingMessage(
        ProgramMessage(AbsolutePath(path) + ": " + why +
                       "; changes of DIALFEE.SET at the same time are not kept apart"));
  }
  s.unavailable = true;
  return CostTableLockState::kUnavailable;
}

CostTableLockState TakeLock(int waitMs) {
  LockState& s = State();
  if (s.holds > 0) return CostTableLockState::kHeld;
  if (s.unavailable) return CostTableLockState::kUnavailable;
  const std::string path = CostTableLockPath();
  std::string why;
  const int fd = OpenLockFile(path, &why);
  if (fd < 0) return Unavailable(path, why);
  int taken = TryLock(fd, &why);
  for (int waited = 0; taken == 0 && waited < waitMs; waited += kCostTableLockPollMs) {
    Delay(kCostTableLockPollMs);
    taken = TryLock(fd, &why);
  }
  if (taken != 1) {
    close(fd);
    return taken == 0 ? CostTableLockState::kHeldElsewhere : Unavailable(path, why);
  }
  s.fd = fd;
  return CostTableLockState::kHeld;
}

}  // namespace

CostTableLock::CostTableLock(int waitMs) : state_(TakeLock(waitMs)) {
  if (state_ == CostTableLockState::kHeld) ++State().holds;
}

CostTableLock::~CostTableLock() {
  if (state_ != CostTableLockState::kHeld) return;
  LockState& s = State();
  if (--s.holds == 0) {
    close(s.fd);  // releases the lock
    s.fd = -1;
  }
}

std::string CostTableTarget() { return WrittenPath(ResolvePath(kCostTableFileName)); }

std::string CostTableLockPath() { return BesideFile(CostTableTarget(), kCostTableLockFileName); }

std::string CostTableBusyMessage(int waitedMs, std::string_view consequence) {
  return ProgramMessage(AbsolutePath(CostTableLockPath()) + ": " + kCostTableFileName +
                        " in use by another run for " + std::to_string(waitedMs / 1000) + " s; " +
                        std::string(consequence));
}

void ForgetCostTableLockForTest() { State().unavailable = false; }
