// Cutting a text file at line starts.
#include "core/line_parts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

constexpr char kCtrlZ = 26;

/// The offset of the first line start after at - 1's line end or later, read with pread so
/// that the descriptor's position stays; 0 when a Ctrl-Z comes first or no line starts
/// before the end (size), or the file cannot be read.
std::uint64_t LineStartAfter(int fd, std::uint64_t at, std::uint64_t size) {
  char buffer[4096];
  std::uint64_t pos = at - 1;
  while (pos < size) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(pos));
    if (n <= 0) return 0;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      const std::uint64_t here = pos + static_cast<std::uint64_t>(i);
      if (c == kCtrlZ) return 0;
      if (c == '\n') return here + 1 < size ? here + 1 : 0;
      if (c == '\r') {
        char next = 0;
        if (i + 1 < n) {
          next = buffer[i + 1];
        } else if (pread(fd, &next, 1, static_cast<off_t>(here + 1)) != 1) {
          return 0;
        }
        const std::uint64_t start = here + (next == '\n' ? 2 : 1);
        return start < size ? start : 0;
      }
    }
    pos += static_cast<std::uint64_t>(n);
  }
  return 0;
}

}  // namespace

int LineParts::OwnDescriptor(std::uint64_t offset) const {
  // A new open of the same file through /proc (its name may have changed since), checked
  // to be that file: a position of its own, unlike a duplicate.
  const int from = first_->fd();
  const int fd = ::open(("/proc/self/fd/" + std::to_string(from)).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat mine {
  }, theirs{};
  if (fstat(fd, &mine) != 0 || fstat(from, &theirs) != 0 || mine.st_dev != theirs.st_dev ||
      mine.st_ino != theirs.st_ino ||
      lseek(fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int LineParts::Cut(LineReader* first, const std::string& name, int parts,
                   std::uint64_t minimumBytes) {
  first_ = first;
  name_ = name;
  count_ = 1;
  const std::uint64_t size = first->Size();
  starts_[0] = 0;
  starts_[1] = size;
  if (parts > kMaxParts) parts = kMaxParts;
  if (minimumBytes == 0) minimumBytes = 1;
  while (parts > 1 && size / static_cast<std::uint64_t>(parts) < minimumBytes) --parts;
  if (parts < 2 || lseek(first->fd(), 0, SEEK_CUR) != 0) return 1;
  std::uint64_t cuts[kMaxParts] = {0};
  int found = 1;
  for (int i = 1; i < parts; ++i) {
    std::uint64_t at = size / static_cast<std::uint64_t>(parts) * static_cast<std::uint64_t>(i);
    if (at <= cuts[found - 1]) at = cuts[found - 1] + 1;
    const std::uint64_t cut = LineStartAfter(first->fd(), at, size);
    if (cut == 0) break;  // a Ctrl-Z, or a line to the end: the part before reads on
    cuts[found++] = cut;
  }
  for (int i = 1; i < found; ++i) {
    const int fd = OwnDescriptor(cuts[i]);
    if (fd < 0) break;
    others_[i - 1].Adopt(fd, name_);
    count_ = i + 1;
  }
  for (int i = 0; i < count_; ++i) starts_[i] = cuts[i];
  starts_[count_] = size;
  for (int i = 0; i + 1 < count_; ++i) Part(i).StopAfter(starts_[i + 1] - starts_[i]);
  return count_;
}

bool LineParts::ReadToItsEnd(int i) const {
  return starts_[i] + Part(i).Position() >= starts_[i + 1];
}

bool LineParts::Reopen(int i, LineReader* reader) const {
  const int fd = OwnDescriptor(starts_[i]);
  if (fd < 0) return false;
  reader->Adopt(fd, name_);
  if (i + 1 < count_) reader->StopAfter(starts_[i + 1] - starts_[i]);
  return true;
}

int LinePartsFor(int processors, Caller caller) {
  // A part is counted where it is read, one thread each. Measured on two processors, idle
  // and each shared with a busy loop, one part more than processors did best for a caller
  // that waits: the parts end nearer together, and on a shared processor a waiting thread
  // costs nothing. Beside a caller's own pass four parts end before it; more only take
  // processors from it. On two processors beside the pass (which reads the history itself
  // there), two parts did best: a third only took turns with the pass.
  if (processors < 2) return 1;
  if (caller == Caller::kWorksBeside && processors == 2) return 2;
  const int most = caller == Caller::kWorksBeside ? 4 : LineParts::kMaxParts;
  return processors + 1 < most ? processors + 1 : most;
}
