// Reading a history file of 102-byte records: its record count, random access, and a
// block-buffered reader for whole passes.
#pragma once

#include <cstdint>
#include <string>

#include "core/block_reader.h"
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
  /// file error, raised before the caller has read or written anything. The file is read
  /// ahead (BlockReader::ReadAhead) unless readAhead is false: a caller that reads many
  /// files at once reads them where it uses them, so that its memory and threads do not
  /// grow with their number.
  void OpenForPass(const std::string& path, bool readAhead = true);
  /// The next record; false once the records the file held at the open are read (what is
  /// appended during the pass is left for the next one). A read error is an unexpected file
  /// error.
  bool Next(HistoryRecord* record);
  /// The next record's kHistoryRecordSize bytes, valid until the next call; nullptr after
  /// the records the file held when it was opened, as Next. Mostly a pointer into the block
  /// read, so a pass copies nothing.
  const std::uint8_t* NextBytes() {
    if (recordsRead_ >= recordCount_) return nullptr;
    const std::string_view available = reader_.Peek();
    if (available.size() < kHistoryRecordSize) return NextBytesAcrossBlocks();
    reader_.Consume(kHistoryRecordSize);
    ++recordsRead_;
    return reinterpret_cast<const std::uint8_t*>(available.data());
  }
  /// For a pass that reads the records itself at their offsets (pread) on threads of its
  /// own: the reading ahead stops, and fd() is the file's descriptor, which such reads
  /// leave where it stands. Only before the first NextBytes.
  void ReadInParts() { reader_.StopReadAhead(); }
  /// Reads the file ahead from here on, as OpenForPass with readAhead does: for a caller that
  /// decides only once it knows the record count. Only before the first NextBytes.
  void ReadAhead() { reader_.ReadAhead(); }
  int fd() const { return reader_.fd(); }
  /// The file that a read error names.
  const std::string& path() const { return reader_.name(); }
  void Close() { reader_.Close(); }
  std::int64_t recordCount() const { return recordCount_; }
  std::int64_t recordsRead() const { return recordsRead_; }

 private:
  [[gnu::cold]] const std::uint8_t* NextBytesAcrossBlocks();

  BlockReader reader_;
  std::uint8_t straddling_[kHistoryRecordSize] = {};
  std::int64_t recordCount_ = 0;
  std::int64_t recordsRead_ = 0;
};
