// Lock files shared by the holds of a process.
#include "core/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/clock.h"
#include "core/program_messages.h"

namespace {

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

/// Opens the lock file, created if need be; -1 with *why set when it cannot be.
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

}  // namespace

FileLockState SharedFileLock::Hold(const std::string& path, int waitMs, int pollMs,
                                   std::string* why) {
  if (holds_ > 0) {
    ++holds_;
    return FileLockState::kHeld;
  }
  const int fd = OpenLockFile(path, why);
  if (fd < 0) return FileLockState::kUnavailable;
  int taken = TryLock(fd, why);
  for (int waited = 0; taken == 0 && waited < waitMs; waited += pollMs) {
    Delay(pollMs);
    taken = TryLock(fd, why);
  }
  if (taken != 1) {
    close(fd);
    return taken == 0 ? FileLockState::kHeldElsewhere : FileLockState::kUnavailable;
  }
  fd_ = fd;
  holds_ = 1;
  return FileLockState::kHeld;
}

void SharedFileLock::Release() {
  if (holds_ == 0 || --holds_ > 0) return;
  close(fd_);  // releases the lock
  fd_ = -1;
}
