// Reading a history file of 102-byte records: its record count, random access, and a
// block-buffered reader for whole passes.
#pragma once

#include <cstdint>
#include <string>

#include "core/files.h"
#include "history/history_record.h"

/// Records in the file at path: its size divided by kHistoryRecordSize; 0 when it is missing.
std::int64_t HistoryRecordCount(const std::string& path);
/// Reads record index (from 0) of the open file fd. Returns 0 or the DOS code (100 when the
/// file has no whole record at that index).
int ReadHistoryRecord(int fd, std::int64_t index, HistoryRecord* record);
/// The same on the file at path, opened and closed for this one read.
int ReadHistoryRecord(const std::string& path, std::int64_t index, HistoryRecord* record);

/// Checks the size of a file about to be read in a whole pass: a size of 0 or one that ends
/// in a partial record is an unexpected read error (100), a missing file file-not-found (2).
/// Returns the record count.
std::int64_t CheckHistorySize(const std::string& path);

/// Reads a history file from start to end in large blocks, one decoded record at a time.
class HistoryReader {
 public:
  /// Opens path and checks its size as CheckHistorySize does; any failure is an unexpected
  /// file error, raised before the caller has read or written anything.
  void OpenForPass(const std::string& path);
  /// The next record; false once the records the file held at the open are read (what is
  /// appended during the pass is left for the next one). A read error is an unexpected file
  /// error.
  bool Next(HistoryRecord* record);
  void Close() { reader_.Close(); }
  std::int64_t recordCount() const { return recordCount_; }
  std::int64_t recordsRead() const { return recordsRead_; }

 private:
  BlockReader reader_;
  std::int64_t recordCount_ = 0;
  std::int64_t recordsRead_ = 0;
};
