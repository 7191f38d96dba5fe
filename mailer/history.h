// The mailer's outbound history: the 102-byte record, the values derived from it, the file's
// name, size check, random access, a block-buffered reader for whole passes and the progress
// bar those passes draw.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/counted.h"
#include "core/files.h"

constexpr std::size_t kHistoryRecordSize = 102;
inline constexpr const char* kHistoryFileName = "OUTBOUND.HIS";

/// One session of OUTBOUND.HIS. The reserved fields are kept as read so that encoding a
/// decoded record gives its bytes back (the bytes past a counted string's length are written
/// as zeros).
struct HistoryRecord {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t reserved10 = 0;  ///< bytes 10-11, never interpreted
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  Counted<30> systemName;
  Counted<37> location;
  std::uint8_t taskNumber = 0;
  std::uint16_t secondsOnline = 0;
  std::int32_t receivedBytes = 0;
  std::int32_t sentBytes = 0;
  std::uint16_t reserved100 = 0;  ///< bytes 100-101, never interpreted
};

/// Reads the record from kHistoryRecordSize bytes at p.
void DecodeHistoryRecord(const std::uint8_t* p, HistoryRecord* record);
/// Writes the record as kHistoryRecordSize bytes at p.
void EncodeHistoryRecord(const HistoryRecord& record, std::uint8_t* p);

/// day "/" month "/" year, e.g. 5/3/1998.
std::string ShortDateText(const HistoryRecord& record);
/// Day and month as at least two digits: 05/03/1998.
std::string PaddedDateText(const HistoryRecord& record);
/// hour + minute / 100: 19:05 gives 19.05.
double ClockValue(const HistoryRecord& record);
/// hour * 100 + minute, the clock value in whole hundredths for the day/night decision.
int ClockHundredths(const HistoryRecord& record);
/// zone ":" net "/" node "." point, the point also when 0: 2:236/100.0.
std::string NodeKey(const HistoryRecord& record);
/// zone ":" net "/" node.
std::string ShortNodeKey(const HistoryRecord& record);

/// The four numbers of a node key, the form the cost table index is keyed by.
struct NodeNumbers {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
  friend bool operator==(const NodeNumbers&, const NodeNumbers&) = default;
};
NodeNumbers NodeNumbersOf(const HistoryRecord& record);
/// The numbers packed into one value; equal values mean equal node keys.
inline std::uint64_t PackedNodeNumbers(const NodeNumbers& n) {
  return (std::uint64_t{n.zone} << 48) | (std::uint64_t{n.net} << 32) |
         (std::uint64_t{n.node} << 16) | std::uint64_t{n.point};
}
/// True when text is exactly the NodeKey of some record (decimal numbers up to 65535 without
/// leading zeros or signs, separated by ":", "/" and "."), and gives its numbers.
bool ParseNodeKey(std::string_view text, NodeNumbers* numbers);

/// The settings' historyDir followed directly by OUTBOUND.HIS (a DOS-style name).
std::string HistoryFileName();
/// HistoryFileName() as a POSIX path, matched without regard to case.
std::string HistoryFilePath();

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
  /// The next record; false at the end of the file. A read error is an unexpected file error.
  bool Next(HistoryRecord* record);
  void Close() { reader_.Close(); }
  std::int64_t recordCount() const { return recordCount_; }
  std::int64_t recordsRead() const { return recordsRead_; }

 private:
  BlockReader reader_;
  std::int64_t recordCount_ = 0;
  std::int64_t recordsRead_ = 0;
};

/// Full blocks of the progress bar after recordsRead of recordCount: recordsRead /
/// recordCount * 40 rounded half away from zero, at most 40; 0 when recordCount is 0.
int HistoryBarBlocks(std::int64_t recordsRead, std::int64_t recordCount);
/// Writes HistoryBarBlocks full blocks (219) at x, y in the given colours.
void DrawHistoryBar(std::int64_t recordsRead, std::int64_t recordCount, int x, int y, int fore,
                    int back);

/// The bar of one pass: draws only when the block count changes, so a pass of a million
/// records writes the screen 40 times.
class HistoryBar {
 public:
  HistoryBar(int x, int y, int fore, int back) : x_(x), y_(y), fore_(fore), back_(back) {}
  void Update(std::int64_t recordsRead, std::int64_t recordCount);

 private:
  int x_, y_, fore_, back_;
  int blocks_ = -1;
};
