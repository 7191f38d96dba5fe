// The shared-read open: read-only, retried while the file is busy.
#include "core/open_shared.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/clock.h"
#include "core/dospath.h"
#include "core/process.h"

namespace {

std::function<int(const std::string&)>& OpenSeam() {
  static std::function<int(const std::string&)> seam;
  return seam;
}

// One attempt: 0 with *fd set, or the DOS code.
int TryOpen(const std::string& path, int* fd) {
  *fd = OpenSeam() ? OpenSeam()(path) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (*fd < 0) return OpenErrorCode(path, errno);
  struct stat info {};
  if (fstat(*fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(*fd);
    *fd = -1;
    return kAccessDenied;
  }
  return 0;
}

}  // namespace

int OpenShared(LineReader* file, const std::string& dosName, int /*mode*/) {
  file->Close();
  const std::string path = ResolvePath(dosName);
  int fd = -1;
  int code = TryOpen(path, &fd);
  for (int attempt = 1; code == kAccessDenied && attempt < kOpenSharedAttempts; ++attempt) {
    Delay(kOpenSharedRetryMs);
    code = TryOpen(path, &fd);
  }
  if (code != 0) return code;
  file->Adopt(fd);
  return 0;
}

void SetOpenSharedForTest(std::function<int(const std::string& path)> openFunction) {
  OpenSeam() = std::move(openFunction);
}
