// The combined files, built beside their names and renamed into place when complete.
#include "multiline/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/file_errors.h"
#include "core/files.h"
#include "core/leftovers.h"
#include "core/new_files.h"
#include "core/os.h"
#include "core/process.h"
#include "core/program_messages.h"
#include "core/temporary_files.h"

namespace {

/// The file at path (a link itself, not its target) held open, or -1 when there is none.
int HoldReplacedFile(const std::string& path) {
  return ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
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
    {
      // Created and noted with the end signals held, so that none comes between the two.
      const EndSignalsHeld held;
      fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
      if (fd_ >= 0) NoteTemporaryFile(slot, temp);
    }
    if (fd_ < 0) {
      const int err = errno;
      // A file that is created can be missing only because its folder is.
      const int code = err == ENOENT ? kPathNotFound : DosCodeOf(err, kFileNotFound);
      UnexpectedFileError(code, path, "cannot be opened for writing: " + ErrnoText(err));
    }
    temp_ = temp;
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
  RemoveOldTemporaries();
  if (temp_.empty() && NameUnnamedTemporary(fd_, TemporaryPrefix(path_), slot_, &temp_) != 0) {
    WriteFailed();
  }
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) WriteFailed();
}

// A run ended by kill -9 leaves its temporary (".outbound.his.a1B2c3") behind; the next run
// removes those more than 10 minutes older than the file it has just written.
void CombinedFileWriter::RemoveOldTemporaries() const {
  struct stat written {};
  if (::fstat(fd_, &written) != 0) return;
  const std::size_t slash = path_.rfind('/');
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  RemoveLeftovers(FolderOf(path_), {{"." + name + ".", ""}}, written.st_mtim);
}

void CombinedFileWriter::Install() {
  if (temp_.empty()) UnexpectedFileError(kFileNotOpen, path_, "is not finished");
  if (Os().files->Rename(temp_.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    UnexpectedFileError(DosCodeOf(err, kWriteError), path_,
                        "cannot be renamed into place: " + ErrnoText(err));
  }
  temp_.clear();
  ForgetTemporaryFile(slot_);
}

void InstallCombinedFiles(CombinedFileWriter* history, CombinedFileWriter* log) {
  const int formerHistory = HoldReplacedFile(history->path());
  const int formerLog = log != nullptr ? HoldReplacedFile(log->path()) : -1;
  {
    const EndSignalsHeld held;
    history->Install();
    if (log != nullptr) log->Install();
  }
  // The former pair's blocks are freed here, after the renames.
  if (formerHistory >= 0) ::close(formerHistory);
  if (formerLog >= 0) ::close(formerLog);
}
