// A file that LINEJOIN writes: created or appended to, written in large blocks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Collects writes in a 64 KiB buffer and writes it whole. Every failure (open, write,
/// close) is an unexpected file error: 3 when the folder is missing, 101 when a write fails
/// (a full disk too).
class CombinedFileWriter {
 public:
  static constexpr std::size_t kBlockSize = 1 << 16;
  enum class Mode { kCreate, kAppend };

  CombinedFileWriter() = default;
  ~CombinedFileWriter();
  CombinedFileWriter(const CombinedFileWriter&) = delete;
  CombinedFileWriter& operator=(const CombinedFileWriter&) = delete;

  /// Opens the POSIX path: kCreate makes it or empties it, kAppend adds at the end of a
  /// file that exists.
  void Open(const std::string& path, Mode mode);
  void Write(std::string_view bytes);
  /// Writes what is buffered, so that it is on disk if the program ends now.
  void Flush();
  /// Flushes and closes.
  void Close();

 private:
  int fd_ = -1;
  std::string path_;  ///< the file a failure names
  std::vector<char> buffer_;
};
