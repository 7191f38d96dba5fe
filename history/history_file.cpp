// Reading history files: record count, random access, whole passes in large blocks.
#include "history/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/file_errors.h"
#include "core/files.h"
#include "core/program_messages.h"

// Reads files of fixed-size records in two ways. The count and the reads by index report failure
// through their return value, while the whole pass of CheckHistorySize and HistoryReader hands it
// to UnexpectedFileError. OpenForPass must come first: it sets the record count at which Next
// stops.
std::int64_t HistoryRecordCount(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_size) / static_cast<std::int64_t>(kHistoryRecordSize);
}

int ReadHistoryRecord(int fd, std::int64_t index, HistoryRecord* record) {
  if (fd < 0) return kFileNotOpen;
  if (index < 0) return kReadError;
  std::uint8_t bytes[kHistoryRecordSize];
  std::size_t got = 0;
  // The index is widened to off_t before the multiplication, so the offset is not computed in a
  // narrower type.
  const off_t start = static_cast<off_t>(index) * static_cast<off_t>(kHistoryRecordSize);
  while (got < kHistoryRecordSize) {
    const ssize_t n =
        pread(fd, bytes + got, kHistoryRecordSize - got, start + static_cast<off_t>(got));
    // A signal interrupted the call before any byte arrived, so the same read is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EBADF ? kFileNotOpen : kReadError;
    // The file ends before the record is whole: the index is past the end or points at a partial
    // tail.
    if (n == 0) return kReadError;
    got += static_cast<std::size_t>(n);
  }
  DecodeHistoryRecord(bytes, record);
  return 0;
}

int ReadHistoryRecord(const std::string& path, std::int64_t index, HistoryRecord* record) {
  int fd = -1;
  if (const int code = OpenRegularFile(path, O_RDONLY, &fd); code != 0) return code;
  const int code = ReadHistoryRecord(fd, index, record);
  ::close(fd);
  return code;
}

namespace {

std::int64_t CheckedRecordCount(const std::string& path, off_t size) {
  if (size <= 0 || size % static_cast<off_t>(kHistoryRecordSize) != 0) {
    UnexpectedFileError(kReadError, path, RecordCountReason(size, kHistoryRecordSize));
  }
  return static_cast<std::int64_t>(size / static_cast<off_t>(kHistoryRecordSize));
}

}  // namespace

std::int64_t CheckHistorySize(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    const int code = DosCodeOf(errno, kFileNotFound);
    UnexpectedFileError(code, path, OpenFailureReason(path, code));
  }
  return CheckedRecordCount(path, info.st_size);
}

void HistoryReader::OpenForPass(const std::string& path, bool readAhead) {
  recordsRead_ = 0;
  recordCount_ = 0;
  if (const int code = reader_.Open(path); code != 0) {
    UnexpectedFileError(code, path, OpenFailureReason(path, code));
  }
  struct stat info {};
  // Asks the open descriptor, not the path, so the size belongs to the file being read even if the
  // path is replaced meanwhile.
  if (fstat(reader_.fd(), &info) != 0) {
    UnexpectedFileError(kReadError, path, "cannot be read: " + ErrnoText(errno));
  }
  recordCount_ = CheckedRecordCount(path, info.st_size);
  if (readAhead) reader_.ReadAhead();
}

bool HistoryReader::Next(HistoryRecord* record) {
  const std::uint8_t* bytes = NextBytes();
  if (bytes == nullptr) return false;
  DecodeHistoryRecord(bytes, record);
  return true;
}

const std::uint8_t* HistoryReader::NextBytesAcrossBlocks() {
  // A 65,536-byte block holds 642 records of 102 bytes and 52 bytes of the next. Its other 50 come
  // from the following block, and the member buffer keeps the joined record valid after the
  // return.
  if (!reader_.ReadExact(straddling_, kHistoryRecordSize)) return nullptr;
  ++recordsRead_;
  return straddling_;
}
