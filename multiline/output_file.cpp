// Block-buffered output files for the combined history and log.
#include "multiline/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/new_files.h"
#include "core/process.h"

CombinedFileWriter::~CombinedFileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void CombinedFileWriter::Open(const std::string& path, Mode mode) {
  if (fd_ >= 0) Close();
  const int flags = mode == Mode::kCreate ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY | O_APPEND;
  fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  path_ = path;
  if (fd_ < 0) {
    const int err = errno;
    // A file that is created can be missing only because its folder is.
    const int code =
        err == ENOENT && mode == Mode::kCreate ? kPathNotFound : DosCodeOf(err, kFileNotFound);
    UnexpectedFileError(code, path, "cannot be opened for writing: " + ErrnoText(err));
  }
  buffer_.clear();
  buffer_.reserve(kBlockSize);
}

void CombinedFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) UnexpectedFileError(kFileNotOpen, path_, "is not open");
  if (buffer_.size() + bytes.size() > kBlockSize) Flush();
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

void CombinedFileWriter::Flush() {
  if (!WriteAll(fd_, {buffer_.data(), buffer_.size()})) {
    UnexpectedFileError(kWriteError, path_, "cannot be written: " + ErrnoText(errno));
  }
  buffer_.clear();
}

void CombinedFileWriter::Close() {
  if (fd_ < 0) return;
  Flush();
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0)
    UnexpectedFileError(kWriteError, path_, "cannot be written: " + ErrnoText(errno));
}
