// Block reads, DOS text lines and atomic replacement of whole files.
#include "core/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/process.h"

namespace {

// DOS reports a missing directory on the way as "path not found".
int OpenErrorCode(const std::string& path, int err) {
  if (err == ENOENT) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
      struct stat info {};
      if (stat(path.substr(0, slash).c_str(), &info) != 0) return kPathNotFound;
    }
  }
  return DosCodeOf(err, kFileNotFound);
}

}  // namespace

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

BlockReader::~BlockReader() {
  Close();
  std::free(buffer_);
}

int BlockReader::Open(const std::string& path) {
  Close();
  int fd = -1;
  if (const int code = OpenRegularFile(path, O_RDONLY, &fd); code != 0) return code;
  Adopt(fd);
  return 0;
}

void BlockReader::Adopt(int fd) {
  Close();
  fd_ = fd;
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
    if (errno != EINTR) UnexpectedFileError(kReadError);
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
      UnexpectedFileError(kReadError);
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

void LineReader::Adopt(int fd) {
  ended_ = false;
  reader_.Adopt(fd);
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
  std::string temp = (dir == "." ? std::string() : dir) + "." + base + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return OpenErrorCode(temp, errno);
  int code = 0;
  std::size_t written = 0;
  while (written < contents.size() && code == 0) {
    const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      code = DosCodeOf(errno, kWriteError);
      if (code == kAccessDenied || code == kFileNotFound) code = kWriteError;
    } else {
      written += static_cast<std::size_t>(n);
    }
  }
  // Keep the mode of the file replaced; a new file gets the usual mode under the umask.
  struct stat old {};
  mode_t mode = 0;
  if (stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (code == 0 && fchmod(fd, mode) != 0) code = kWriteError;
  if (code == 0 && fsync(fd) != 0) code = kWriteError;
  if (::close(fd) != 0 && code == 0) code = kWriteError;
  if (code == 0 && std::rename(temp.c_str(), path.c_str()) != 0) {
    code = DosCodeOf(errno, kWriteError);
  }
  if (code != 0) ::unlink(temp.c_str());
  return code;
}
