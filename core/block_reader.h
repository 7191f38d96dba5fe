// Files read in large blocks, optionally read ahead on a thread of their own.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

/// Reads a file in blocks of kBlockSize; an error while reading is an unexpected file error.
class BlockReader {
 public:
  static constexpr std::size_t kBlockSize = 1 << 17;
  /// Readable bytes after the end of every block, so that vector code may load a little past
  /// the last line (64 characters from a column of it).
  static constexpr std::size_t kPadding = 128;
  BlockReader();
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
  /// The size of the open file now; 0 when it cannot be told.
  std::uint64_t Size() const;
  /// Offset in the file of the current block's first byte.
  std::uint64_t blockOffset() const { return blockOffset_; }
  /// Offset in the file of the first byte Peek() would give.
  std::uint64_t Position() const { return blockOffset_ + begin_; }
  /// Changes whenever the buffer is refilled, so that positions found in a Peek() view can
  /// be kept until then.
  std::uint64_t generation() const { return generation_; }
  /// For a reader on a thread of its own: a read error ends the reading as the end of the
  /// file would and is kept (readError()) instead of ending the program.
  void KeepReadErrors() { keepErrors_ = true; }
  /// kReadError after a kept read error, otherwise 0.
  int readError() const { return readError_; }
  /// Ends the program with the unexpected file error of the kept read error.
  [[noreturn]] void EndWithReadError() const;
  /// For a file read from here to its end: the next blocks are read on a thread of its own
  /// while the caller works through the current one, so that the copy from the system's
  /// cache costs the caller nothing. Only for a regular file of a few blocks or more, before
  /// the first Peek, and where the run may use two processors or more (UsableProcessors:
  /// on one, the reading thread would only take turns with the working one); elsewhere the
  /// file is read as before. Results and errors are those of reading it here.
  void ReadAhead();
  /// True while the next blocks are read on a thread of their own.
  bool ReadsAhead() const { return ahead_ != nullptr; }
  /// Stops the reading ahead, for a caller that reads the file itself at offsets (pread);
  /// only before the first Peek.
  void StopReadAhead();
  /// The file that a read error names.
  const std::string& name() const { return name_; }
  /// Reads no more than bytes from where the descriptor stands, as if the file ended there;
  /// only before the first Peek and before ReadAhead.
  void StopAfter(std::uint64_t bytes);

 private:
  struct Ahead;
  void Fill();
  /// Fill from the reading thread: the next block it has read, the one before given back.
  void TakeBlockAhead();
  /// A read failed with errno err: the end of the reading, and of the program unless the
  /// error is kept.
  void Failed(int err);
  bool keepErrors_ = false;
  int readError_ = 0;
  int readErrno_ = 0;
  std::uint64_t generation_ = 0;
  std::uint64_t blockOffset_ = 0;
  std::uint64_t left_ = ~std::uint64_t{0};  ///< bytes left before the stop
  std::string name_;
  int fd_ = -1;
  std::unique_ptr<Ahead> ahead_;
  char* own_ = nullptr;  ///< the buffer of reads made here
  char* buffer_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool started_ = false;  ///< a block has been asked for since the file was opened
};

/// Reads a whole small file; returns 0 or the DOS code.
int ReadWholeFile(const std::string& path, std::string* contents);
