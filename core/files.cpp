// Opening regular files without waiting, and why an open failed.
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/file_errors.h"

int OpenErrorCode(const std::string& path, int err) {
  // DOS reports a missing directory on the way as "path not found".
  if (err == ENOENT) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat info {};
      if (stat(path.substr(0, slash).c_str(), &info) != 0) return kPathNotFound;
    }
  }
  // A lock that refuses a non-blocking open is the file being busy.
  if (err == EAGAIN) return kAccessDenied;
  return DosCodeOf(err, kFileNotFound);
}

int OpenRegularFile(const std::string& path, int flags, int* fd) {
  *fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (*fd < 0) {
    // A FIFO without a reader refuses a non-blocking open for writing.
    return errno == ENXIO || errno == EAGAIN ? kAccessDenied : OpenErrorCode(path, errno);
  }
  struct stat info {};
  if (fstat(*fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(*fd);
    *fd = -1;
    return kAccessDenied;
  }
  const int status = fcntl(*fd, F_GETFL);
  if (status != -1) fcntl(*fd, F_SETFL, status & ~O_NONBLOCK);
  return 0;
}

std::string OpenFailureReason(const std::string& path, int dosCode) {
  struct stat info {};
  if (dosCode == kAccessDenied && stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return "is a folder, not a file";
    if (S_ISFIFO(info.st_mode)) return "is a FIFO, not a file";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "is a device, not a file";
    if (S_ISSOCK(info.st_mode)) return "is a socket, not a file";
  }
  switch (dosCode) {
    case kFileNotFound:
      return "does not exist";
    case kPathNotFound:
      return "its folder does not exist";
    case kTooManyOpenFiles:
      return "cannot be opened: too many files are open";
    case kAccessDenied:
      return "access denied";
    default:
      return "cannot be opened";
  }
}

std::string RecordCountReason(long long size, std::size_t recordSize) {
  if (size == 0) return "is empty";
  return std::to_string(size) + " bytes is not a whole number of " + std::to_string(recordSize) +
         "-byte records";
}
