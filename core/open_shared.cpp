// The shared-read open: read-only, retried while the file is busy.
#include "core/open_shared.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/clock.h"
#include "core/dospath.h"
#include "core/file_errors.h"
#include "core/files.h"
#include "core/os.h"

namespace {

// One attempt: 0 with *fd set, or the DOS code. The open never waits, and a name that is
// not a regular file (a FIFO, a device such as /dev/zero, a directory) is never read: no
// retry can change that, so it ends the run as access denied, or is kNotAFile.
constexpr int kNotAFile = -1;

int TryOpen(const std::string& path, NotAFile notAFile, int* fd) {
  *fd = Os().files->OpenShared(path);
  if (*fd < 0) return OpenErrorCode(path, errno);
  struct stat info {};
  if (fstat(*fd, &info) == 0 && !S_ISREG(info.st_mode)) {
    ::close(*fd);
    *fd = -1;
    if (notAFile == NotAFile::kIsRefused) return kNotAFile;
    UnexpectedFileError(kAccessDenied, path, OpenFailureReason(path, kAccessDenied));
  }
  const int status = fcntl(*fd, F_GETFL);
  if (status != -1) fcntl(*fd, F_SETFL, status & ~O_NONBLOCK);
  return 0;
}

}  // namespace

int OpenShared(LineReader* file, const std::string& dosName, int /*mode*/, NotAFile notAFile) {
  file->Close();
  const std::string path = ResolvePath(dosName);
  int fd = -1;
  int code = TryOpen(path, notAFile, &fd);
  for (int attempt = 1; code == kAccessDenied && attempt < kOpenSharedAttempts; ++attempt) {
    Delay(kOpenSharedRetryMs);
    code = TryOpen(path, notAFile, &fd);
  }
  if (code == kNotAFile) return kAccessDenied;
  if (code != 0) return code;
  file->Adopt(fd, path);
  return 0;
}
