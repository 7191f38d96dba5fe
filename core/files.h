// Files read in large blocks, text lines with DOS line ends, unnamed temporary files and
// atomic replacement.
#pragma once

#include <sys/types.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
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

  /// Opens the POSIX path for reading; returns 0 or the DOS code.
  int Open(const std::string& path);
  /// Takes an open descriptor (closed by this reader).
  void Adopt(int fd);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  /// Bytes available at the current position, refilled when empty; an empty view at the end.
  std::string_view Peek() {
    if (begin_ == end_) Fill();
    return {buffer_ + begin_, end_ - begin_};
  }
  void Consume(std::size_t n) { begin_ += n < end_ - begin_ ? n : end_ - begin_; }
  /// The whole current block, from its first byte (Peek() is its tail).
  std::string_view Block() const { return {buffer_, end_}; }
  /// Copies exactly n bytes; false at a clean end (no byte); a partial record is read error 100.
  bool ReadExact(std::uint8_t* out, std::size_t n);
  /// True when no byte is left.
  bool AtEnd();
  int fd() const { return fd_; }
  /// Changes whenever the buffer is refilled, so that positions found in a Peek() view can
  /// be kept until then.
  std::uint64_t generation() const { return generation_; }
  /// For a reader on a thread of its own: a read error ends the reading as the end of the
  /// file would and is kept (readError()) instead of ending the program.
  void KeepReadErrors() { keepErrors_ = true; }
  /// kReadError after a kept read error, otherwise 0.
  int readError() const { return readError_; }

 private:
  void Fill();
  bool keepErrors_ = false;
  int readError_ = 0;
  std::uint64_t generation_ = 0;
  int fd_ = -1;
  char* buffer_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
};

/// Lines of a text file: CR LF, LF or CR end a line, Ctrl-Z (26) ends the file. The line
/// ends of a block are found once, for the whole block, as a bitmap (with vector
/// instructions where the processor has them), so a line costs a few instructions.
class LineReader {
 public:
  /// Opens the POSIX path; returns 0 or the DOS code.
  int Open(const std::string& path);
  void Adopt(int fd);
  void Close();
  bool IsOpen() const { return reader_.IsOpen(); }
  /// True at the end of the file or at a Ctrl-Z.
  bool AtEnd() {
    if (ended_) return true;
    const std::string_view available = reader_.Peek();
    if (available.empty() || available[0] == 26) ended_ = true;
    return ended_;
  }
  /// The next line as at most maxLength characters (the rest of the line is skipped); at the
  /// end of the file an empty line. The view lasts until the next call.
  std::string_view ReadLine(std::size_t maxLength);
  /// Calls f with every line left, as `while (!AtEnd()) f(ReadLine(maxLength));` does, and
  /// returns how many lines it gave. A line's view lasts until f returns.
  template <class F>
  std::int64_t ForEachLine(std::size_t maxLength, F&& f);
  /// See BlockReader.
  void KeepReadErrors() { reader_.KeepReadErrors(); }
  int readError() const { return reader_.readError(); }

 private:
  static constexpr std::size_t kEndWords = BlockReader::kBlockSize / 64;
  /// Marks the line ends of a block the reader has not marked yet.
  void MarkBlock() {
    if (reader_.generation() != generation_) MarkNewBlock();
  }
  void MarkNewBlock();
  /// The offset in the block of the first line end at or after from; the block's size when
  /// none is left in it.
  std::size_t NextEnd(std::size_t from) const {
    std::size_t word = from / 64;
    std::uint64_t bits = ends_[word] & (~std::uint64_t{0} << (from % 64));
    while (bits == 0) {
      if (++word >= words_) return blockSize_;
      bits = ends_[word];
    }
    return word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
  }

  BlockReader reader_;
  std::string line_;
  bool ended_ = false;
  std::uint64_t generation_ = ~std::uint64_t{0};
  const char* block_ = nullptr;
  std::size_t blockSize_ = 0;
  std::size_t words_ = 0;
  std::unique_ptr<std::uint64_t[]> ends_;  ///< bit i: byte i of the block ends a line
};

template <class F>
std::int64_t LineReader::ForEachLine(std::size_t maxLength, F&& f) {
  std::int64_t lines = 0;
  while (!AtEnd()) {
    const std::string_view available = reader_.Peek();
    MarkBlock();
    // The lines of this block whose end and the byte after it (a LF after a CR) lie in it,
    // with the position kept here and given back to the reader at the end of the block.
    const char* const block = block_;
    const std::size_t size = blockSize_;
    const std::size_t start = static_cast<std::size_t>(available.data() - block);
    std::size_t at = start;
    bool ended = false;
    for (;;) {
      const std::size_t end = NextEnd(at);
      if (end + 1 >= size) break;
      const char c = block[end];
      const std::string_view line(block + at, end - at < maxLength ? end - at : maxLength);
      ++lines;
      if (c == 26) {
        at = end;
        ended = true;
        f(line);
        break;
      }
      at = end + 1 + (c == '\r' && block[end + 1] == '\n' ? 1 : 0);
      f(line);
      if (at >= size) break;
      if (block[at] == 26) {
        ended = true;
        break;
      }
    }
    reader_.Consume(at - start);
    if (ended) {
      ended_ = true;
      break;
    }
    // A line that goes on in the next block, or ends at this one's last byte.
    if (at < size) {
      f(ReadLine(maxLength));
      ++lines;
    }
  }
  return lines;
}

/// Which code finds the line ends: the fastest the processor runs, or the plain loop that
/// every processor runs (tests compare the two).
enum class LineEndScan { kFastest, kPlain };
void SetLineEndScanForTest(LineEndScan scan);

/// Reads a whole small file; returns 0 or the DOS code.
int ReadWholeFile(const std::string& path, std::string* contents);
/// Writes contents to a temporary file beside path, flushes it and renames it over path, so
/// the file holds the old or the new contents at every moment. The temporary file has no
/// name until it is complete where the file system allows (so even kill -9 leaves nothing
/// behind); elsewhere it is a named one that every end of the run removes. The mode of the
/// file replaced is kept where it can be set. Returns 0 or the DOS code.
int ReplaceFileAtomically(const std::string& path, std::string_view contents);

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

/// Test seams (nullptr restores the system call): write(2) for WriteAll and fchmod(2) for
/// the permissions of replaced files; and whether unnamed files are used at all.
void SetWriteForTest(ssize_t (*writeFunction)(int fd, const void* data, std::size_t size));
void SetFchmodForTest(int (*fchmodFunction)(int fd, mode_t mode));
void SetUnnamedFilesForTest(bool allowed);
