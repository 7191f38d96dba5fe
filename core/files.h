// Files read in large blocks, text lines with DOS line ends, unnamed temporary files and
// atomic replacement.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/// Reads a file in blocks of kBlockSize; an error while reading is an unexpected file error.
class BlockReader {
 public:
  static constexpr std::size_t kBlockSize = 1 << 16;
  BlockReader() = default;
  ~BlockReader();
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  /// Opens the POSIX path for reading as OpenRegularFile does; returns 0 or the DOS code.
  int Open(const std::string& path);
  /// Takes an open descriptor (closed by this reader); name is the file that a read error
  /// names.
  void Adopt(int fd, std::string name);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  /// Bytes available at the current position, refilled when empty; an empty view at the end.
  std::string_view Peek();
  void Consume(std::size_t n);
  /// Copies exactly n bytes; false at a clean end (no byte); a partial record is read error 100.
  bool ReadExact(std::uint8_t* out, std::size_t n);
  /// True when no byte is left.
  bool AtEnd();
  int fd() const { return fd_; }
  /// Changes whenever the buffer is refilled, so that positions found in a Peek() view can
  /// be kept until then.
  std::uint64_t generation() const { return generation_; }

 private:
  void Fill();
  std::uint64_t generation_ = 0;
  std::string name_;
  int fd_ = -1;
  char* buffer_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
};

/// Opens the POSIX path with flags (O_RDONLY, O_WRONLY | O_APPEND, ...) for a file the program
/// reads or writes through: the open never waits (on a FIFO, a device, a lock), and anything
/// but a regular file (a directory, /dev/zero, a FIFO) is refused as access denied (5), so a
/// run never hangs on it nor reads it for ever. Returns 0 with *fd set (a blocking
/// descriptor), or the DOS code with *fd -1.
int OpenRegularFile(const std::string& path, int flags, int* fd);

/// Why path could not be opened, the open's DOS code given: "is a folder, not a file", "is a
/// FIFO, not a file", "does not exist", "access denied", ...
std::string OpenFailureReason(const std::string& path, int dosCode);
/// Why a file of size bytes is no file of recordSize-byte records: "is empty", or "961 bytes
/// is not a whole number of 74-byte records".
std::string RecordCountReason(long long size, std::size_t recordSize);

/// Lines of a text file: CR LF, LF or CR end a line, Ctrl-Z (26) ends the file.
class LineReader {
 public:
  /// Opens the POSIX path; returns 0 or the DOS code.
  int Open(const std::string& path);
  void Adopt(int fd, std::string name);
  void Close();
  bool IsOpen() const { return reader_.IsOpen(); }
  /// True at the end of the file or at a Ctrl-Z.
  bool AtEnd();
  /// The next line as at most maxLength characters (the rest of the line is skipped); at the
  /// end of the file an empty line. The view lasts until the next call.
  std::string_view ReadLine(std::size_t maxLength);

 private:
  /// Where c next stands in the current block (its end when nowhere), found with memchr
  /// once and kept until the reader consumes past it or refills.
  const char* Next(int which, char c, std::string_view available);

  BlockReader reader_;
  std::string line_;
  bool ended_ = false;
  std::uint64_t generation_ = ~std::uint64_t{0};
  const char* next_[3] = {nullptr, nullptr, nullptr};
};

/// The DOS code of a failed open of the POSIX path (errno err): a missing folder on the way
/// is path not found (3), a missing file file not found (2), a busy or refused one access
/// denied (5).
int OpenErrorCode(const std::string& path, int err);
/// Reads a whole small file; returns 0 or the DOS code.
int ReadWholeFile(const std::string& path, std::string* contents);
/// Writes contents to a temporary file beside path, flushes it and renames it over path, so
/// the file holds the old or the new contents at every moment. The temporary file has no
/// name until it is complete where the file system allows (so even kill -9 leaves nothing
/// behind); elsewhere it is a named one that every end of the run removes. The mode of the
/// file replaced is kept where it can be set. Returns 0 or the DOS code (errno then tells
/// why).
int ReplaceFileAtomically(const std::string& path, std::string_view contents);

/// Creates the file path holding contents, whole or not at all: they are written to a
/// temporary file beside it (unnamed where the file system allows), flushed, and given the
/// name only where no file has it yet. Returns 0 when path then holds a complete file (this
/// one, or one that another program created meanwhile), else the DOS code (errno then
/// tells why), with nothing left behind.
int CreateFileWhole(const std::string& path, std::string_view contents);

/// Writes all of bytes, going on after short writes and interruptions. False (errno set)
/// when a write fails.
bool WriteAll(int fd, std::string_view bytes);

/// A new file for writing in the POSIX directory dir that has no name yet (O_TMPFILE), or -1
/// where the file system cannot make one or cannot give it a name later.
int OpenUnnamedFile(const std::string& dir, mode_t mode);
/// Gives the unnamed file fd the name path; an existing file is never replaced. Returns 0 or
/// the errno (EEXIST when the name is taken).
int NameUnnamedFile(int fd, const std::string& path);
/// The mode a new file gets: 0666 less the umask.
mode_t NewFileMode();
/// fchmod(2), or the test seam in its place. FAT and CIFS folders refuse modes; callers
/// that replace a file keep the old mode only where it can be set.
int Fchmod(int fd, mode_t mode);

/// Test seams (empty restores the system call): write(2) for WriteAll and fchmod(2) for
/// the permissions of replaced files; and whether unnamed files are used at all.
void SetWriteForTest(std::function<ssize_t(int fd, const void* data, std::size_t size)> write);
void SetFchmodForTest(std::function<int(int fd, mode_t mode)> fchmod);
void SetUnnamedFilesForTest(bool allowed);
