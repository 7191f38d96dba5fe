// The combined files, built beside their names and renamed into place when complete.
#include "multiline/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/files.h"
#include "core/new_files.h"

namespace {

/// Names tried for the finished file before a failure is given up.
constexpr int kNameAttempts = 100;

/// ".outbound.his." beside path: a name that no program reads as a combined file.
std::string TemporaryPrefix(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "." + path + ".";
  return path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".";
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

CombinedFileWriter::~CombinedFileWriter() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    ForgetTemporaryFile(slot_);
  }
}

void CombinedFileWriter::Open(const std::string& path, TemporaryFileSlot slot) {
  path_ = path;
  slot_ = slot;
  // Only a regular file is replaced; a FIFO would block the open of today's writers.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) {
      UnexpectedFileError(kAccessDenied, path, OpenFailureReason(path, kAccessDenied));
    }
    mode_ = old.st_mode & 07777;
  } else {
    mode_ = NewFileMode();
  }
  fd_ = OpenUnnamedFile(FolderOf(path), mode_ & 0777);
  if (fd_ < 0) {
    std::string temp = TemporaryPrefix(path) + "XXXXXX";
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) {
      const int err = errno;
      // A file that is created can be missing only because its folder is.
      const int code = err == ENOENT ? kPathNotFound : DosCodeOf(err, kFileNotFound);
      UnexpectedFileError(code, path, "cannot be opened for writing: " + ErrnoText(err));
    }
    temp_ = temp;
    NoteTemporaryFile(slot_, temp_);
  }
  buffer_.clear();
  buffer_.reserve(kBlockSize);
}

void CombinedFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) UnexpectedFileError(kFileNotOpen, path_, "is not open");
  if (buffer_.size() + bytes.size() > kBlockSize) WriteBuffer();
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void CombinedFileWriter::WriteBuffer() {
  if (!WriteAll(fd_, {buffer_.data(), buffer_.size()})) WriteFailed();
  buffer_.clear();
}

void CombinedFileWriter::WriteFailed() const {
  UnexpectedFileError(kWriteError, path_, "cannot be written: " + ErrnoText(errno));
}

void CombinedFileWriter::Finish() {
  if (fd_ < 0) UnexpectedFileError(kFileNotOpen, path_, "is not open");
  WriteBuffer();
  // FAT and CIFS folders refuse modes; the contents matter more than the mode.
  Fchmod(fd_, mode_);
  if (::fsync(fd_) != 0) WriteFailed();
  const std::string prefix = TemporaryPrefix(path_) + std::to_string(::getpid()) + "-";
  for (int attempt = 0; temp_.empty(); ++attempt) {
    const std::string name = prefix + std::to_string(attempt);
    NoteTemporaryFile(slot_, name);
    const int err = NameUnnamedFile(fd_, name);
    if (err == 0) {
      temp_ = name;
    } else if (err != EEXIST || attempt == kNameAttempts) {
      ForgetTemporaryFile(slot_);
      errno = err;
      WriteFailed();
    }
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) WriteFailed();
}

void CombinedFileWriter::Install() {
  if (temp_.empty()) UnexpectedFileError(kFileNotOpen, path_, "is not finished");
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    UnexpectedFileError(DosCodeOf(err, kWriteError), path_,
                        "cannot be renamed into place: " + ErrnoText(err));
  }
  temp_.clear();
  ForgetTemporaryFile(slot_);
}
