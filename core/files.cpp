// Block reads, DOS text lines and atomic replacement of whole files.
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core/process.h"

namespace {

std::function<ssize_t(int, const void*, std::size_t)>& WriteSeam() {
  static std::function<ssize_t(int, const void*, std::size_t)> seam;
  return seam;
}
std::function<int(int, mode_t)>& FchmodSeam() {
  static std::function<int(int, mode_t)> seam;
  return seam;
}
bool unnamedAllowed = true;

/// Names tried for a finished unnamed replacement before giving up.
constexpr int kNameAttempts = 100;

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int WriteErrorCode(int err) {
  const int code = DosCodeOf(err, kWriteError);
  return code == kAccessDenied || code == kFileNotFound ? kWriteError : code;
}

// prefix and six letters or digits, in the form mkstemp gives.
std::string TemporaryName(const std::string& prefix) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t state = 0;
  if (state == 0) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    state = (static_cast<std::uint64_t>(getpid()) << 32 ^ static_cast<std::uint64_t>(ticks)) | 1;
  }
  std::string name = prefix;
  for (int i = 0; i < 6; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    name.push_back(kChars[state % 62]);
  }
  return name;
}

}  // namespace

int Fchmod(int fd, mode_t mode) { return FchmodSeam() ? FchmodSeam()(fd, mode) : fchmod(fd, mode); }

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

BlockReader::~BlockReader() {
  Close();
  std::free(buffer_);
}

int BlockReader::Open(const std::string& path) {
  Close();
  int fd = -1;
  if (const int code = OpenRegularFile(path, O_RDONLY, &fd); code != 0) return code;
  Adopt(fd, path);
  return 0;
}

void BlockReader::Adopt(int fd, std::string name) {
  Close();
  fd_ = fd;
  name_ = std::move(name);
  if (buffer_ == nullptr) buffer_ = static_cast<char*>(std::malloc(kBlockSize));
  begin_ = end_ = 0;
  eof_ = false;
}

void BlockReader::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  begin_ = end_ = 0;
  eof_ = false;
}

void BlockReader::Fill() {
  if (fd_ < 0 || eof_) return;
  ++generation_;
  begin_ = end_ = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_, kBlockSize);
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return;
    }
    if (n == 0) {
      eof_ = true;
      return;
    }
    if (errno != EINTR)
      UnexpectedFileError(kReadError, name_, "cannot be read: " + ErrnoText(errno));
  }
}

std::string_view BlockReader::Peek() {
  if (begin_ == end_) Fill();
  return {buffer_ + begin_, end_ - begin_};
}

void BlockReader::Consume(std::size_t n) { begin_ += n < end_ - begin_ ? n : end_ - begin_; }

bool BlockReader::ReadExact(std::uint8_t* out, std::size_t n) {
  std::size_t copied = 0;
  while (copied < n) {
    const std::string_view available = Peek();
    if (available.empty()) {
      if (copied == 0) return false;
      UnexpectedFileError(kReadError, name_, "ends in a partial record");
    }
    const std::size_t take = available.size() < n - copied ? available.size() : n - copied;
    std::memcpy(out + copied, available.data(), take);
    Consume(take);
    copied += take;
  }
  return true;
}

bool BlockReader::AtEnd() { return Peek().empty(); }

int LineReader::Open(const std::string& path) {
  ended_ = false;
  return reader_.Open(path);
}

void LineReader::Adopt(int fd, std::string name) {
  ended_ = false;
  reader_.Adopt(fd, std::move(name));
}

void LineReader::Close() { reader_.Close(); }

bool LineReader::AtEnd() {
  if (ended_) return true;
  const std::string_view available = reader_.Peek();
  if (available.empty() || available[0] == 26) ended_ = true;
  return ended_;
}

const char* LineReader::Next(int which, char c, std::string_view available) {
  if (reader_.generation() != generation_) {
    generation_ = reader_.generation();
    next_[0] = next_[1] = next_[2] = nullptr;
  }
  const char* position = next_[which];
  if (position == nullptr || position < available.data()) {
    const void* found = std::memchr(available.data(), c, available.size());
    position = found ? static_cast<const char*>(found) : available.data() + available.size();
    next_[which] = position;
  }
  return position;
}

std::string_view LineReader::ReadLine(std::size_t maxLength) {
  line_.clear();
  if (ended_) return {};
  for (;;) {
    const std::string_view available = reader_.Peek();
    if (available.empty()) {
      ended_ = true;
      break;
    }
    const char* stop = Next(0, '\n', available);
    if (const char* cr = Next(1, '\r', available); cr < stop) stop = cr;
    if (const char* eof = Next(2, 26, available); eof < stop) stop = eof;
    const std::size_t i = static_cast<std::size_t>(stop - available.data());
    if (line_.size() < maxLength) {
      const std::size_t room = maxLength - line_.size();
      line_.append(available.data(), i < room ? i : room);
    }
    if (i == available.size()) {
      reader_.Consume(i);
      continue;
    }
    const char end = available[i];
    if (end == 26) {
      reader_.Consume(i);
      ended_ = true;
      break;
    }
    reader_.Consume(i + 1);
    if (end == '\r') {
      const std::string_view next = reader_.Peek();
      if (!next.empty() && next[0] == '\n') reader_.Consume(1);
    }
    break;
  }
  return line_;
}

int ReadWholeFile(const std::string& path, std::string* contents) {
  contents->clear();
  BlockReader reader;
  if (const int code = reader.Open(path); code != 0) return code;
  for (;;) {
    const std::string_view block = reader.Peek();
    if (block.empty()) break;
    contents->append(block);
    reader.Consume(block.size());
  }
  return 0;
}

int ReplaceFileAtomically(const std::string& path, std::string_view contents) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string prefix = (dir == "." ? std::string() : dir) + "." + base + ".";
  // Keep the mode of the file replaced; a new file, or one that replaces something other
  // than a file (a link to /dev/null), gets the usual mode under the umask.
  struct stat old {};
  const bool regular = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = regular ? old.st_mode & 07777 : NewFileMode();

  std::string temp;
  int fd = OpenUnnamedFile(dir, mode & 0777);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    temp = prefix + "XXXXXX";
    fd = mkstemp(temp.data());
    if (fd < 0) return OpenErrorCode(temp, errno);
    NoteTemporaryFile(kReplacementTemporary, temp);
  }
  int code = 0;
  if (!WriteAll(fd, contents)) code = WriteErrorCode(errno);
  // FAT and CIFS folders refuse modes; the contents matter more than the mode.
  if (code == 0) Fchmod(fd, mode);
  if (code == 0 && fsync(fd) != 0) code = kWriteError;
  for (int attempt = 0; code == 0 && unnamed && temp.empty(); ++attempt) {
    const std::string name = TemporaryName(prefix);
    NoteTemporaryFile(kReplacementTemporary, name);
    const int err = NameUnnamedFile(fd, name);
    if (err == 0) {
      temp = name;
    } else if (err != EEXIST || attempt == kNameAttempts) {
      code = WriteErrorCode(err);
    }
  }
  if (::close(fd) != 0 && code == 0) code = kWriteError;
  if (code == 0 && std::rename(temp.c_str(), path.c_str()) != 0) {
    code = DosCodeOf(errno, kWriteError);
  }
  const int failure = errno;  // why it failed, for the caller's message
  if (code != 0 && !temp.empty()) ::unlink(temp.c_str());
  ForgetTemporaryFile(kReplacementTemporary);
  errno = failure;
  return code;
}

int CreateFileWhole(const std::string& path, std::string_view contents) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const mode_t mode = NewFileMode();
  std::string temp;
  int fd = OpenUnnamedFile(dir, mode);
  const bool unnamed = fd >= 0;
  if (!unnamed) {
    temp = (dir == "." ? std::string() : dir) + "." + base + ".XXXXXX";
    fd = mkstemp(temp.data());
    if (fd < 0) return OpenErrorCode(temp, errno);
    NoteTemporaryFile(kReplacementTemporary, temp);
    Fchmod(fd, mode);
  }
  int code = 0;
  if (!WriteAll(fd, contents)) code = WriteErrorCode(errno);
  if (code == 0 && fsync(fd) != 0) code = kWriteError;
  if (code == 0) {
    // The name is given only where no file has it; one that another program created
    // meanwhile stands.
    int err =
        unnamed ? NameUnnamedFile(fd, path) : (link(temp.c_str(), path.c_str()) == 0 ? 0 : errno);
    if (err != 0 && err != EEXIST && !unnamed) {
      // Where hard links are refused (FAT, network shares): the name is reserved with an
      // exclusive create and the file renamed over the empty reservation.
      const int reserved = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
      err = reserved < 0 ? errno : 0;
      if (reserved >= 0) {
        ::close(reserved);
        if (std::rename(temp.c_str(), path.c_str()) != 0) {
          err = errno;
          ::unlink(path.c_str());
        }
      }
    }
    if (err != 0 && err != EEXIST) code = WriteErrorCode(err);
  }
  const int failure = errno;  // why it failed, for the caller's message
  ::close(fd);                // flushed already: what is named is complete
  if (!temp.empty()) ::unlink(temp.c_str());
  ForgetTemporaryFile(kReplacementTemporary);
  errno = failure;
  return code;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = WriteSeam() ? WriteSeam()(fd, bytes.data(), bytes.size())
                                  : ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int OpenUnnamedFile(const std::string& dir, mode_t mode) {
#ifdef O_TMPFILE
  if (!unnamedAllowed) return -1;
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  // The name is given through /proc; without it the file could never be named.
  struct stat info {};
  if (stat(ProcPath(fd).c_str(), &info) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)dir;
  (void)mode;
  return -1;
#endif
}

int NameUnnamedFile(int fd, const std::string& path) {
  if (linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  return errno;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void SetWriteForTest(std::function<ssize_t(int, const void*, std::size_t)> write) {
  WriteSeam() = std::move(write);
}
void SetFchmodForTest(std::function<int(int, mode_t)> fchmod) { FchmodSeam() = std::move(fchmod); }
void SetUnnamedFilesForTest(bool allowed) { unnamedAllowed = allowed; }
