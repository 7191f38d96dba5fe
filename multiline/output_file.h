// A file that LINEJOIN writes: built as a new file beside the combined file it replaces,
// written in large blocks, and put in place only when complete.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/temporary_files.h"

/// The new contents of one combined file. They go to a new file in the same folder that has
/// no name (or, where the file system cannot make one, a temporary name that every end of
/// the run removes), so the file in place stays as it was until Install. Every failure is an
/// unexpected file error naming the combined file: 3 when the folder is missing, 5 when the
/// name is taken by something other than a regular file, 101 when a write fails (a full
/// disk too).
class CombinedFileWriter {
 public:
  static constexpr std::size_t kBlockSize = 1 << 16;

  CombinedFileWriter() = default;
  /// A file not installed is dropped: the unnamed file vanishes, a temporary name is removed.
  ~CombinedFileWriter();
  CombinedFileWriter(const CombinedFileWriter&) = delete;
  CombinedFileWriter& operator=(const CombinedFileWriter&) = delete;

  /// Starts the new contents of the POSIX path, with the mode of the file there (a new
  /// one's under the umask). A FIFO, a folder or a device at path is refused at once, never
  /// opened. slot notes a temporary name for removal.
  void Open(const std::string& path, TemporaryFileSlot slot);
  void Write(std::string_view bytes);
  /// Writes what is buffered, flushes the file to the disk, gives it its mode and a
  /// temporary name beside path: all that can fail before Install.
  void Finish();
  /// Renames the finished file over path.
  void Install();
  const std::string& path() const { return path_; }

 private:
  void WriteBuffer();
  /// The unexpected file error of a failed write (errno tells why).
  [[noreturn]] void WriteFailed() const;
  /// Removes the old temporaries of this file that runs ended by kill -9 left in its folder.
  void RemoveOldTemporaries() const;
  int fd_ = -1;
  std::string path_;  ///< the combined file, which a failure names
  std::string temp_;  ///< the temporary name, once there is one
  TemporaryFileSlot slot_ = -1;
  mode_t mode_ = 0;
  std::vector<char> buffer_;
};

/// Renames the finished history and then the finished log (nullptr: none) into place as one
/// step: INT, TERM, HUP and QUIT wait until both are in place, so that they never leave a new
/// history beside the former log, and the files replaced stay open until then, so that the
/// first rename does not free a large history's blocks (milliseconds) between the two.
void InstallCombinedFiles(CombinedFileWriter* history, CombinedFileWriter* log);
