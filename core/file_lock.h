// An exclusive lock on a file of its own, shared by every hold within the process: the run
// lock and the cost table's lock. The lock file is opened without following a link, without
// blocking and only as a regular file, and is never replaced, so the flock on it holds.
#pragma once

#include <string>

enum class FileLockState {
  kHeld,           ///< this process holds the lock
  kHeldElsewhere,  ///< another run held it all the time waited
  kUnavailable,    ///< no lock can be taken there
};

/// One lock file's holds within the process. The first hold opens the file (created if need
/// be; an existing one is opened for reading where its folder cannot be written, as a lock
/// needs no writing) and waits for the lock waitMs at most, looking every pollMs through
/// Delay; a hold taken while the process holds the lock shares it, as a second open of the
/// file would wait for ever on the first. The last hold to end releases the lock.
class SharedFileLock {
 public:
  /// Takes a hold on the lock of path; kUnavailable with *why set (e.g. "is a link",
  /// "cannot be locked here: ...") where no lock can be taken.
  FileLockState Hold(const std::string& path, int waitMs, int pollMs, std::string* why);
  /// Ends a hold that Hold gave as kHeld.
  void Release();

 private:
  int fd_ = -1;    ///< open while the process holds the lock
  int holds_ = 0;  ///< holds sharing it
};
